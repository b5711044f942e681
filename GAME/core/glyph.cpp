// The glyph.
#include "GAME/core/glyph.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/player.h"

JQGlyphActFactory JQGlyphActFactoryInstance("JQGlyphAct", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQGlyphAct, JQ_GLYPH_TEMPLATE_FIELDS)
VK_REGISTER_FIELDS(JQGlyphAct, JQ_GLYPH_FIELDS)

JQGlyphActProps::JQGlyphActProps() {
  JQ_GLYPH_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQGlyphAct::GetActFactory() { return &JQGlyphActFactoryInstance; }
VKActFactory *JQGlyphAct::Factory() { return &JQGlyphActFactoryInstance; }

// A null template, a template without children or a first child without acts gives false. Only the
// first act is tested, so a glyph act standing second is not found.
bool JQIsGlyphCreature(const VKBrickProps *t) {
  const VKBrickProps *child = t ? t->GetFirstChild() : nullptr;
  const VKActProps *act = child ? child->GetFirstAct() : nullptr;
  return act && act->IsDerivedFrom(JQGlyphActFactoryInstance.m_nType);
}

namespace {

constexpr int32_t kIgnoreSonar = 0x400000;  // game-state bit: glyphs do not read
constexpr int32_t kCutOff = 0x800000;       // game-state bit: a reading is cut off

// While there is no game-state record both bits read as clear, so glyphs can be read and nothing
// cuts them off.
bool StateBit(int32_t bit) { return gamestatep && ((int32_t)gamestatep->m_flags & bit); }

// Every flare among the brick's children gets the transparency.
void SetFlares(int32_t id, float transparency) {
  // Only direct children are visited. A brick that does not exist gives an empty loop, so callers
  // need not check the id.
  VKBrick *b = TRBrickOf(id);
  for (VKBrick *c = b ? b->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    if (!c->IsDerivedFrom(QVFlare::Factory()->m_nType)) continue;
    auto *f = static_cast<QVFlare *>(c);
    f->m_transparency = transparency;
    f->SetTransparency();
  }
}

const JQGlyphActProps &Props(const JQGlyphAct *a) {
  return VKTemplateOf<JQGlyphActProps>(a, JQGlyphActFactoryInstance);
}

}  // namespace

VKBrick *JQGlyphAct::DrawPoint() const {
  VKBrick *owner = GetOwner();
  return owner ? owner->GetFirstChild() : nullptr;
}

void JQGlyphAct::SetDrawing(int32_t on) const { TRSetCamPointDrawing(DrawPoint(), on); }

// The message counts as handled even when Read refuses it or the owner's first act is no glyph
// act: the answer is 0 in those cases too.
int32_t JQGlyphHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  if (JQGlyphAct *a = TRFirstActAs<JQGlyphAct>(brick, JQGlyphActFactoryInstance.m_nType)) a->Read();
  return 0;
}

void JQGlyphAct::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(JQGlyphHnd);
  if (VKBrick *f0 = TRBrickOf(m_flareid0)) ActivateRenderTree(f0);
  if (VKBrick *f1 = TRBrickOf(m_flareid1)) DeActivateNoRenderTree(f1);
  m_flarestate = 0;
  m_flaretransparency = 0.0f;
  TRSetState(this, m_state, 0, "m_state");
}

void JQGlyphAct::Read() {
  // A further hit during a reading is ignored, but one during the camera's return is accepted and
  // starts the dialogue again.
  if (StateBit(kIgnoreSonar) || m_state == 1) return;
  const JQGlyphActProps &t = Props(this);
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  TRSendPlayer(TRMSG_LEVEL);
  if (dlgactptr) {
    dlgactptr->changecolorr = 60;
    dlgactptr->changecolorg = 255;
    dlgactptr->changecolorb = 60;
    dlgactptr->changesound = 34;
    dlgactptr->showtime = 0;
    dlgactptr->log = 1;
    dlgactptr->StartDlg(t.m_dialact);
  }
  if (TRHasPlayerCamera()) {
    // A reading that starts during the return keeps the rates saved first.
    if (m_state != 2) {
      m_pi = TRPlayerCameraPosInflex();
      m_ai = TRPlayerCameraAngInflex();
    }
    float d = 0.0f;
    if (VKBrick *owner = GetOwner(); owner && trZuvo) d = (trZuvo->mtx.m_Value.t - owner->GetAbsMatrix().t).GetLength();
    d = VKClamp(d, 5.0f, 100.0f);
    // The clamp also covers a missing owner or player, where d is still 0. At d = 40 the return
    // lasts 80 frames and m_ai is multiplied by (105 - 40) / 5 = 13; at the limits it is 10 frames
    // and 20 times for 5, 200 frames and once for 100.
    m_count = VKTruncToInt(2.0f * d);
    TRSetPlayerCameraInflex((float)t.m_pi, (105.0f - d) / 5.0f * t.m_ai);
    if (TRSetCamPointDrawing(DrawPoint(), 1)) TRPlayerCameraSearchPoints();
  } else {
    // With 0 here the return ends on its first frame.
    m_count = 0;
  }
  TRSetState(this, m_state, 1, "m_state");
  if (VKBrick *f1 = TRBrickOf(m_flareid1)) ActivateRenderTree(f1);
  SetFlares(m_flareid1, 1.0f);
  m_flarestate = 1;
  m_flaretransparency = 0.0f;
}

// Undoes what Read did to control and camera, so it relies on the rates Read saved. Execute calls
// it when the return is over, OnDeactivate when the act stops earlier.
void JQGlyphAct::GiveBack() {
  // Without a player brick the two sends reach nobody.
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
  TRSetPlayerCameraInflex(m_pi, m_ai);
}

void JQGlyphAct::Execute() {
  const JQGlyphActProps &t = Props(this);
  if (m_state == 1) {
    if (StateBit(kCutOff)) {
      // Cut off: control stays with whoever cut the reading.
      TRSetState(this, m_state, 0, "m_state");
      m_flarestate = 2;
      SetDrawing(0);
      if (dlgactptr) {
        dlgactptr->stopdialog = 1;
        dlgactptr->showtime = 0;
      }
    } else if (!dlgactptr || dlgactptr->GetDlgState(t.m_dialact) == 0) {
      TRSetState(this, m_state, 2, "m_state");
      m_flarestate = 2;
      SetDrawing(0);
    }
  } else if (m_state == 2) {
    if (StateBit(kCutOff)) {
      TRSetState(this, m_state, 0, "m_state");
    } else if (--m_count < 1) {
      TRSetState(this, m_state, 0, "m_state");
      GiveBack();
    }
  }
  float &f = m_flaretransparency;
  if (m_flarestate == 1 || m_flarestate == 2) {
    // Each frame covers a share of the remaining way, 0.8% going in and 5% coming back. Going in,
    // f runs 0.008, 0.0159 and so on; coming back from near 1 it drops below 0.01 after about 90
    // frames.
    f += m_flarestate == 1 ? (1.0f - f) * 0.008f : (0.0f - f) * 0.05f;
    SetFlares(m_flareid0, f);
    SetFlares(m_flareid1, 1.0f - f);
    // The fade only creeps toward 0, so a threshold decides when the second flare brick is
    // switched off.
    if (m_flarestate == 2 && f < 0.01f)
      if (VKBrick *f1 = TRBrickOf(m_flareid1)) DeActivateNoRenderTree(f1);
  }
}

void JQGlyphAct::OnDeactivate() {
  // In state 0 there is nothing to return: control was never taken, was already given back, or was
  // left with the script that cut the reading. In the other two states the player would stay
  // without control if this were skipped.
  if (m_state != 1 && m_state != 2) return;
  SetDrawing(0);
  GiveBack();
}
