// The six-wing iris shutter.
#include "GAME/creatures/pupilla.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"

// Opens and closes a ring of wing models with a four-state machine. Touches and sonar messages
// only raise m_flash; Execute reads it, moves m_rot toward open or closed, turns the wings and
// clears the flag at the end. The state sits in the template's props, while the angle, timer and
// wing handles belong to the act and are set up by OnActivate.
JQPupillaActFactory JQPupillaActFactoryInstance("JQPupillaAct", TRActor::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQPupillaAct, JQ_PUPILLA_FIELDS)

VKActFactory *JQPupillaAct::GetActFactory() { return &JQPupillaActFactoryInstance; }
VKActFactory *JQPupillaAct::Factory() { return &JQPupillaActFactoryInstance; }

JQPupillaActProps::JQPupillaActProps() { JQ_PUPILLA_FIELDS(VK_FIELD_DEFAULT) }

namespace {

JQPupillaActProps *TemplateOf(const VKAct *act) {
  VKActProps *t = act ? act->GetProps() : nullptr;
  return t && t->IsDerivedFrom(JQPupillaActFactoryInstance.m_nType) ? static_cast<JQPupillaActProps *>(t) : nullptr;
}

void Loop(VKBrick *sound, bool on) {
  if (!sound || !sound->IsDerivedFrom(VKSound::Factory()->m_nType)) return;
  if (on)
    static_cast<VKSound *>(sound)->PlaySound(1);
  else
    static_cast<VKSound *>(sound)->StopSound();
}

}  // namespace

int32_t JQMesPupilla(VKBrick *owner, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  if (JQPupillaAct *p = TRMainActAs<JQPupillaAct>(owner, JQPupillaActFactoryInstance.m_nType)) p->m_flash = 1;
  return 0;
}

void JQPupillaAct::OnActivate() {
  VKBrick *owner = GetOwner();
  JQPupillaActProps *t = TemplateOf(this);
  if (!owner || !t) return;
  TRLinkMainAct(owner, this, JQMesPupilla);
  TRSetState(this, t->m_state, 0, "m_state");
  int n = 0;
  VKBrick *frame = owner->GetFirstChild();
  // Only models advance n, so other children leave no gaps in m_wings. The matrix saved here is
  // the base of each later turn.
  for (VKBrick *c = frame ? frame->GetFirstChild() : nullptr; c && n < kWings; c = c->GetNext()) {
    if (!c->IsDerivedFrom(VKModelFactoryInstance.m_nType)) continue;
    m_wings[n] = c;
    m_mtxback[n] = c->mtx.m_Value;
    n++;
  }
  for (; n < kWings; n++) m_wings[n] = nullptr;
  m_rot = m_lastrot = 0;
  m_flash = 0;
  m_sfx = TRBrickOf(t->m_sfx);
}

void JQPupillaAct::Execute() {
  JQPupillaActProps *t = TemplateOf(this);
  if (!t) return;
  switch ((int32_t)t->m_state) {
    case 0:
      if (m_flash) {
        TRSetState(this, t->m_state, 1, "m_state");
        Loop(m_sfx, true);
      }
      break;
    case 1:
      // The state changes on exact equality, so AIMER has to land on kOpen itself. Its last
      // argument is half a degree in radians.
      AIMER(kOpen, m_rot, 8, 0.008726646f);
      if (m_rot == kOpen) {
        TRSetState(this, t->m_state, 2, "m_state");
        m_timer = vkpGame ? vkpGame->GetTime() : 0;
        Loop(m_sfx, false);
      }
      break;
    case 2: {
      const int32_t now = vkpGame ? vkpGame->GetTime() : 0;
      // A touch does not restart m_timer. Opened at 1000 with m_opentime 900, the iris closes at
      // 1900 at the earliest; if touched until 2500, it starts closing in the first frame without
      // m_flash.
      if (now >= m_timer + (int32_t)t->m_opentime && !m_flash) {
        TRSetState(this, t->m_state, 3, "m_state");
        Loop(m_sfx, true);
      }
      break;
    }
    case 3:
      AIMER(0.0f, m_rot, 8, 0.008726646f);
      if (m_rot == 0.0f) {
        TRSetState(this, t->m_state, 0, "m_state");
        Loop(m_sfx, false);
      }
      if (m_flash) TRSetState(this, t->m_state, 1, "m_state");
      break;
    default:
      break;
  }
  if (m_rot != m_lastrot) {
    for (int i = 0; i < kWings; i++) {
      VKBrick *w = m_wings[i];
      if (!w) continue;
      // Starting from the closed matrix keeps the turns from adding up, and at m_rot 0 the wing
      // gets exactly that matrix back.
      w->mtx.m_Value = m_mtxback[i];
      if (m_rot != 0.0f) w->mtx.m_Value.YRot(m_rot);
      w->InvalidatePos(0);
    }
    if (VKBrick *owner = GetOwner()) owner->InvalidatePos(0);
  }
  m_lastrot = m_rot;
  m_flash = 0;
}

void JQPupillaAct::OnAutoCollision(VKColiInfo *, int side) {
  if (side == 2) m_flash = 1;
}
