// The laser beams, the spitting plant and the beams' collision act.
#include "GAME/levels/mcountry/mclaser.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/fx/qvlocalsfx.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Runs the plant, the beams it shows and the act that handles contact with a beam, coupled through
// Show and two shared light functions. A type 5 sonar reaches JQKoponovenyHnd, which starts the
// morph; Execute calls Spit when the time reads 47, and Spit shows the beams found in the box
// OnActivate measured from the light. A contact goes to OnAutoCollision instead, which shows just
// the beam that was touched. Each act runs the same light cycle on its own m_col, m_dcol, m_count
// and m_lightstate, so one never disturbs the other's numbers.
JQCsapModelFactory JQCsapModelFactoryInstance("JQCsapModel", &VKModelFactoryInstance);
JQKoponovenyActFactory JQKoponovenyActFactoryInstance("JQKoponovenyAct", TRActor::Factory,
                                                      &VKCompMorphFactoryInstance);
JQLaserCsapActFactory JQLaserCsapActFactoryInstance("JQLaserCsapAct");
VK_REGISTER_TEMPLATE_FIELDS(JQKoponovenyAct, JQ_KOPONOVENY_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQLaserCsapAct, JQ_LASERCSAP_FIELDS)

VKBrickFactory *JQCsapModel::GetBrickFactory() { return &JQCsapModelFactoryInstance; }
VKBrickFactory *JQCsapModel::Factory() { return &JQCsapModelFactoryInstance; }
VKActFactory *JQKoponovenyAct::GetActFactory() { return &JQKoponovenyActFactoryInstance; }
VKActFactory *JQKoponovenyAct::Factory() { return &JQKoponovenyActFactoryInstance; }
VKActFactory *JQLaserCsapAct::GetActFactory() { return &JQLaserCsapActFactoryInstance; }
VKActFactory *JQLaserCsapAct::Factory() { return &JQLaserCsapActFactoryInstance; }

namespace {

// The plant's spit: every sound of the level's list from the third on is
// reached by index; the third plays at the plant.
constexpr int32_t kSpitSfx = 2;
constexpr int32_t kBeamGroup = 16;

// Null for a null brick or another kind of brick, because the cast is made only after the type
// test.
JQCsapModel *AsBeam(VKBrick *b) {
  return b && b->IsDerivedFrom(JQCsapModel::Factory()->m_nType) ? static_cast<JQCsapModel *>(b) : nullptr;
}

}  // namespace

void JQLightRise(float &col, float &dcol, int32_t &count, int32_t &state, float peak, float down) {
  col += dcol;
  count++;
  // With a step of 0.4 and a peak of 1 the value goes 0.4, 0.8, then 1.2 cut back to 1. From here
  // dcol holds the fade step as a positive number that the callers subtract.
  if (peak <= col) {
    col = peak;
    state = 2;
    dcol = down;
  }
}

void JQLightPaint(JQFixLight *light, float col, int32_t count) {
  if (!light) return;
  light->colr = col;
  // At counts 4, 8 and so on a value of 0.8 gives green 1.2, while red and blue stay at 0.8.
  light->colg = count % 4 == 0 ? 1.5f * col : col;
  light->colb = col;
}

// --- the beam -----------------------------------------------------------------------------

void JQCsapModel::Show() {
  ClrFlag(VKF_HIDDEN);
  // Overwrites instead of adding: a beam lit again with 100 frames left gets 450, not 550.
  m_licou = JQ_CSAP_SHOWN;
}

void JQCsapModel::Execute() {
  // Zero means no countdown is running, so a beam that starts visible and was never lit is left
  // alone instead of being hidden.
  if (m_licou < 1) return;
  if (--m_licou == 0) {
    SetFlag(VKF_HIDDEN);
    TRTrace("JQCsapModel %d hidden", (int)GetID());
  }
}

// --- the plant ----------------------------------------------------------------------------

JQFixLight *JQKoponovenyAct::Light() const {
  // Walked afresh on each call and not stored; a missing owner, child or act at any link gives
  // null, which the callers must expect.
  VKBrick *o = GetOwner();
  VKBrick *first = o ? o->GetFirstChild() : nullptr;
  VKBrick *second = first ? static_cast<VKBrick *>(first->GetNext()) : nullptr;
  return second ? TRFirstActAs<JQFixLight>(second, JQFixLight::Factory()->m_nType) : nullptr;
}

void JQKoponovenyAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o) return;
  const VKVect w = TRWorldPos(o);  // brings the world matrix up to date
  if (o->IsDerivedFrom(VKActor::Factory()->m_nType)) static_cast<VKActor *>(o)->m_Pos = w;
  VKBrick *model = o->GetFirstChild();
  if (!model || !model->IsModel()) {
    TRRefuse(this, "no plant model");
    return;
  }
  OnActivate2(static_cast<VKModel *>(model));
  // The morph stands still until a sonar makes the handler set the speed to 1.
  m_Speed = 0;
  TRLinkMainAct(o, this, JQKoponovenyHnd);
  m_state = 0;
  m_lightstate = 0;
  // Cleared first, so that a box from an earlier activation is not used when the light is gone.
  m_hasbox = false;
  if (JQFixLight *l = Light()) {
    // The box is a cube around the plant, not around the light: with w.x 10 and maxdist 50 it runs
    // from -40 to 60 in x.
    const float d = l->maxdist;
    m_cbox.minx = w.x - d;
    m_cbox.miny = w.y - d;
    m_cbox.minz = w.z - d;
    m_cbox.maxx = w.x + d;
    m_cbox.maxy = w.y + d;
    m_cbox.maxz = w.z + d;
    m_hasbox = true;
  }
}

void JQKoponovenyAct::OnDeactivate() {
  VKCompMorph::OnDeactivate();
  if (JQFixLight *l = Light()) {
    JQLightPaint(l, 0, 1);
    l->Execute();
  }
}

int JQKoponovenyHnd(VKBrick *owner, int code, float *args) {
  if (code != TRMSG_SONR) return -1;
  auto *a = TRMainActAs<JQKoponovenyAct>(owner, JQKoponovenyAct::Factory()->m_nType);
  // The block must be longer than the index of the type word before that word may be read.
  if (!a || TRBlockWords(code, args) <= TRSONR_TYPE) return 0;
  // Only a ready plant reacts, so a second sonar during a run does not restart the morph.
  if (VKArgGetInt(args[TRSONR_TYPE]) == 5 && a->m_state == 0) {
    a->m_count = 0;
    a->m_Time = 0;
    a->m_Speed = 1.0f;
    a->m_state = 1;
  }
  return 0;
}

void JQKoponovenyAct::Spit() {
  const auto &t = *static_cast<const JQKoponovenyActProps *>(GetProps());
  VKBrick *o = GetOwner();
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  // A count above 2 is what makes index 2 valid; a shorter sound list leaves the spit silent.
  if (s && s->m_sfx.m_nCount > kSpitSfx && o && o->IsDerivedFrom(VKActor::Factory()->m_nType)) {
    VKVect p = static_cast<VKActor *>(o)->m_Pos;
    s->Sfx(s->m_sfx.m_pArray[kSpitSfx], 0, p, 200.0f, 1.0f, 0, 0);
  }
  if (VKBrick *e = TRBrickOf(t.m_emitter)) {
    e->Activate();
    if (e->IsDerivedFrom(JXParticle::Factory()->m_nType)) static_cast<JXParticle *>(e)->NewInit();
  }
  if (VKSound *snd = TRBrickAs<VKSound>(t.m_sound, VKSound::Factory()->m_nType)) snd->PlaySound(0);
  int shown = 0;
  if (m_hasbox && vkpGame && vkpGame->m_pRoot)
    for (VKBrick *b = vkpGame->m_pRoot->AttackPrimsWithin(m_cbox, kBeamGroup, nullptr, nullptr); b; b = b->m_pChain)
      if (JQCsapModel *beam = AsBeam(b)) {
        beam->Show();
        shown++;
      }
  TRTrace("JQKoponovenyAct %d spits, %d beams shown", (int)GetID(), shown);
  // A light still glowing from the last spit rises on from its present value instead of dropping
  // to black first.
  if (m_lightstate == 0) m_col = 0;
  m_lightstate = 1;
  // Set anew each time, since after a peak m_dcol holds the fade step.
  m_dcol = t.m_lightup;
}

void JQKoponovenyAct::Execute() {
  if (!GetProps()) return;
  VKCompMorph::Execute();
  const auto &t = *static_cast<const JQKoponovenyActProps *>(GetProps());
  if (m_state == 1) {
    if ((int32_t)m_Time == 47) Spit();
    if ((int32_t)m_Sequence == 1) {
      m_Sequence = 0;
      m_Speed = 0;
      m_state = 0;
    }
  }
  if (m_lightstate == 1) {
    JQLightRise(m_col, m_dcol, m_count, m_lightstate, t.m_maxcol, t.m_lightdown);
  } else if (m_lightstate == 2) {
    m_col -= m_dcol;
    m_count++;
    // The clamped 0 is still painted below in this frame; from the next one the idle branch
    // returns before painting.
    if (m_col <= 0) {
      m_col = 0;
      m_lightstate = 0;
    }
  } else {
    return;
  }
  JQLightPaint(Light(), m_col, m_count);
}

// --- the beams' collision act -------------------------------------------------------------

void JQLaserCsapAct::OnActivate() {
  m_lightstate = 0;
  m_count = 0;
}

void JQLaserCsapAct::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !info->sensor.brick) return;
  const auto &t = *static_cast<const JQLaserCsapActProps *>(GetProps());
  VKBrick *hit = info->sensor.brick;
  const int32_t r = TRSendDamage(hit, 1.5f);
  TRTrace("JQLaserCsapAct %d: hit brick %d -> %d", (int)GetID(), (int)hit->GetID(), (int)r);
  // Only an answer of 0 goes on to the push, the beam and the flash.
  if (r != 0) return;
  TRSendVector(hit, TRMSG_PUSH, info->attack.cnorm * 0.3f);
  if (JQCsapModel *beam = AsBeam(info->attack.brick)) beam->Show();
  if (auto *l = TRActAs<JQFixLight>(t.m_tblight, JQFixLight::Factory()->m_nType)) {
    if (VKBrick *lb = l->GetOwner()) {
      TRSetLocalPos(lb, info->attack.cpos);
      lb->InvalidatePos(0);
    }
    l->Activate(1);
  }
  // Unlike the plant's light, this one starts again from 0 at each hit, even in the middle of a
  // cycle.
  m_col = 0;
  m_lightstate = 1;
  m_dcol = t.m_lightup;
}

void JQLaserCsapAct::Execute() {
  const auto &t = *static_cast<const JQLaserCsapActProps *>(GetProps());
  auto *l = TRActAs<JQFixLight>(t.m_tblight, JQFixLight::Factory()->m_nType);
  if (m_lightstate == 1) {
    JQLightRise(m_col, m_dcol, m_count, m_lightstate, t.m_maxcol, t.m_lightdown);
  } else if (m_lightstate == 2) {
    // Tested before the subtraction, so black is painted one frame before the light goes off. From
    // 0.5 with a step of 0.3 the value goes 0.2, then 0, and the next call deactivates. The exact
    // comparison works because the value is clamped to 0 below.
    if (m_col == 0) {
      m_lightstate = 0;
      if (l) l->Deactivate(1);
      m_count = 0;
      return;
    }
    m_col -= m_dcol;
    m_count++;
    if (m_col < 0) m_col = 0;
  } else {
    return;
  }
  JQLightPaint(l, m_col, m_count);
}
