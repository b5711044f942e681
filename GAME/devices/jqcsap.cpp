// The valve wheel and its gas clouds.
#include "GAME/devices/jqcsap.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/dialog/dialog.h"
#include "GAME/player/player.h"
#include "VK/vkres.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vksfx.h"

JQCsapActFactory JQCsapActFactoryInstance("JQCsapAct", TRActor::Factory);
JQ3dSpriteFactory JQ3dSpriteFactoryInstance("JQ3dSprite", &VK3dSpriteFactoryInstance);
JQGazActFactory JQGazActFactoryInstance("JQGazAct", JQ3dSprite::Factory);

// The copied fields take their defaults in both the act and its props, from one macro, so the two
// cannot drift apart; the template fields exist in the props alone and are reached through the
// template.
VK_REGISTER_FIELDS(JQCsapAct, JQ_CSAP_COPIED_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQCsapAct, JQ_CSAP_TEMPLATE_FIELDS)
VK_REGISTER_FIELDS(JQGazAct, JQ_GAZ_COPIED_FIELDS)
VK_PROP_TEMPLATE(JQGazAct, VKPropInt, m_damagefreq)

JQCsapAct::JQCsapAct() { JQ_CSAP_COPIED_FIELDS(VK_FIELD_DEFAULT) }
JQCsapActProps::JQCsapActProps() {
  JQ_CSAP_COPIED_FIELDS(VK_FIELD_DEFAULT)
  JQ_CSAP_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}
JQGazAct::JQGazAct() { JQ_GAZ_COPIED_FIELDS(VK_FIELD_DEFAULT) }
JQGazActProps::JQGazActProps() {
  JQ_GAZ_COPIED_FIELDS(VK_FIELD_DEFAULT)
  m_damagefreq = 30;
}

VKActFactory *JQCsapAct::GetActFactory() { return &JQCsapActFactoryInstance; }
VKActFactory *JQCsapAct::Factory() { return &JQCsapActFactoryInstance; }
VKActFactory *JQGazAct::GetActFactory() { return &JQGazActFactoryInstance; }
VKActFactory *JQGazAct::Factory() { return &JQGazActFactoryInstance; }
VKBrickFactory *JQ3dSprite::GetBrickFactory() { return &JQ3dSpriteFactoryInstance; }
VKBrickFactory *JQ3dSprite::Factory() { return &JQ3dSpriteFactoryInstance; }

namespace {

constexpr float kDegree = 0.0174533f;
constexpr float kFullTurn = 6.28319f;
constexpr int kCloudsPerGrate = 3;


// A resource ID of 0 or a missing cache gives null, which callers take as "no material to change".
VKMaterial *MaterialOf(const VKPropResource &r) {
  const int32_t id = r.GetID();
  return id && vkCache ? VKMaterialOf(vkCache->GetRes(id)) : nullptr;
}

}  // namespace

// `n` counts from the level's first dialogue: with m_firstdialact at 40, n = 10 starts dialogue
// 50. Without a game state the base is 0, and without a dialogue act nothing starts.
void JQStartLevelDialog(int32_t n, bool trace) {
  const int32_t first = gamestatep ? (int32_t)gamestatep->m_firstdialact : 0;
  if (!dlgactptr) {
    if (trace) TRTrace("dialogue %d (level %d) -> none", (int)(first + n), (int)n);
    return;
  }
  dlgactptr->showtime = 0;
  const int r = dlgactptr->StartDlg(first + n);
  if (trace) TRTrace("dialogue %d (level %d) -> %d", (int)(first + n), (int)n, r);
}

// --- the valve --------------------------------------------------------------------------

int32_t JQCsapMsgHnd(VKBrick *brick, int32_t code, float *) {
  // The touch is only latched here. The next Execute that reaches the wheel step consumes it, so
  // several touches before that step count as one.
  if (code == TRMSG_TOUCH)
    if (auto *a = TRMainActAs<JQCsapAct>(brick, JQCsapActFactoryInstance.m_nType)) a->m_fcolli = 1;
  return 0;
}

void JQCsapAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(TRActor::Factory()->m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  TRLinkMainAct(owner, this, JQCsapMsgHnd);
  m_ncount = 0;
  flags = 0;
  const JQCsapActProps &t = VKTemplateOf<JQCsapActProps>(this, JQCsapActFactoryInstance);
  // The state lives in the template, unlike the counters reset above, so a valve already closed
  // stays silent when activated again.
  if (t.m_state == 0)
    if (VKSound *s = TRSoundOf(t.m_buggy)) s->PlaySound(1);
}

void JQCsapAct::OnDeactivate() {
  const JQCsapActProps &t = VKTemplateOf<JQCsapActProps>(this, JQCsapActFactoryInstance);
  if (t.m_state == 0)
    if (VKSound *s = TRSoundOf(t.m_buggy)) s->StopSound();
}

// Puts a batch of gas copies at one grate. A failed clone ends the batch for this grate only.
void JQCsapAct::Emit(VKBrick *gas, const VKVect &at, int32_t mirror) {
  for (int i = 0; i < kCloudsPerGrate; i++) {
    VKBrick *c = gas->Clone(gas, 3, 0);
    if (!c) return;
    if (c->IsDerivedFrom(VK3dSprite::Factory()->m_nType)) {
      auto *sp = static_cast<VK3dSprite *>(c);
      if (VKMaterial *m = MaterialOf(sp->m_MaterialID)) {
        // Each cloud needs a material of its own, because fading writes into the material and
        // would otherwise show on every sprite sharing it. The second lookup fetches the clone
        // through the changed ID.
        sp->m_MaterialID.m_ID.Change(m->CreateClone());
        if (VKMaterial *own = MaterialOf(sp->m_MaterialID)) own->transparency = 0.0f;
      }
    }
    c->Activate();
    c->mtx.m_Value.t = VKVect{at.x, at.y, at.z, 1.0f};
    c->InvalidatePos(0);
    if (auto *g = TRFirstActAs<JQGazAct>(c, JQGazActFactoryInstance.m_nType)) g->valami = mirror;
  }
}

// Runs once per valve: setting m_state to 1 makes later Execute calls return early, which ends
// emission and turning.
void JQCsapAct::Close() {
  JQCsapActProps *t = TROwnProps<JQCsapActProps>(this, JQCsapActFactoryInstance);
  TRTrace("JQCsapAct %d closes at %g", (int)GetID(), t ? (float)t->m_rAngleSum : 0.0f);
  if (taskmanp) {
    taskmanp->TaskDone(1, -1);
    taskmanp->TaskDone(0, -1);
  }
  JQStartLevelDialog(10);
  if (gamestatep) gamestatep->m_csapzarva = 1;
  if (!t) return;
  t->m_state = 1;
  VKSound *creak = TRSoundOf(t->m_nyikk);
  if ((flags & 1) && creak) creak->StopSound();
  if (VKSound *click = TRSoundOf(t->m_katt)) click->PlaySound(0);
  if (VKSound *bubble = TRSoundOf(t->m_buggy)) bubble->StopSound();
}

void JQCsapAct::Execute() {
  JQCsapActProps *t = TROwnProps<JQCsapActProps>(this, JQCsapActFactoryInstance);
  VKBrick *gas = TRBrickOf(m_idGaz);
  VKBrick *wheel = TRBrickOf(m_idNyit);
  VKBrick *g1 = TRBrickOf(m_idRacs1);
  VKBrick *g2 = TRBrickOf(m_idRacs2);
  if (!t || t->m_state != 0) return;
  if (!gas || !wheel || !g1 || !g2) {
    if (!m_told) TRTrace("JQCsapAct %d: the gas, the wheel or a grate is missing: emission skipped", (int)GetID());
    m_told = true;
    return;
  }
  // The clouds are copies of the gas brick: the act's own brick or a parent
  // of it would copy the act along and emit without end.
  if (!TRCopyAllowed(this, "m_idGaz", gas->GetProps())) return;
  const VKVect p1 = g1->GetAbsMatrix().t, p2 = g2->GetAbsMatrix().t;
  VKSound *creak = TRSoundOf(t->m_nyikk);
  // The creak changes only when the wheel starts or stops, with bit 0 of flags remembering which
  // was last done. It looks at the speed left by the previous frame, as this frame's is computed
  // further down.
  if (m_rAngSp != 0.0f && !(flags & 1)) {
    if (creak) creak->PlaySound(1);
    flags |= 1;
  } else if (m_rAngSp == 0.0f && (flags & 1)) {
    if (creak) creak->StopSound();
    flags &= ~1;
  }
  m_ncount++;
  // The period is cut to whole frames, and one below 1 emits nothing, which also keeps the
  // remainder from dividing by zero.
  const int32_t period = VKTruncToInt(m_nbuggyfreq);
  if (period >= 1 && m_ncount % period == 0) {
    Emit(gas, p1, 0);
    Emit(gas, p2, 1);
    TRTrace("JQCsapAct %d: %d clouds", (int)GetID(), 2 * kCloudsPerGrate);
  }
  // Turning speed is negative, in radians per frame, and m_rMaxAngSp is its lower bound. With an
  // acceleration of 0.01 and a limit of -0.05, touched frames go 0, -0.01, -0.02 and on down to
  // -0.05; untouched ones climb back by 0.01. The clamp yields exactly 0, which the equality tests
  // on the speed rely on.
  if (m_fcolli) {
    const float s = m_rAngSp - m_rAngAccel;
    m_rAngSp = s > m_rMaxAngSp ? s : (float)m_rMaxAngSp;
    m_fcolli = 0;
  } else {
    const float s = m_rAngSp + m_rAngAccel;
    m_rAngSp = s < 0.0f ? s : 0.0f;
  }
  if (m_rAngSp == 0.0f) return;
  wheel->mtx.m_Value.ZRot(m_rAngSp);
  wheel->InvalidatePos(0);
  t->m_rAngleSum = t->m_rAngleSum + m_rAngSp;
  // Gas thins out as the wheel turns: each turning frame whose whole degree is a multiple of 5
  // lengthens the period by 0.03. A sum of -15.4 degrees counts, -12.4 does not. About 34 such
  // frames add one frame to the period.
  if (VKTruncToInt(t->m_rAngleSum * 57.2958f) % 5 == 0) m_nbuggyfreq = m_nbuggyfreq + 0.03f;
  if (fabsf(t->m_rAngleSum) > kFullTurn) Close();
}

// --- the gas cloud ----------------------------------------------------------------------

void JQ3dSprite::Render(VKMatrix &m) {
  // Written just before drawing, so the material carries this sprite's own value.
  if (VKMaterial *mat = MaterialOf(m_MaterialID)) mat->transparency = m_rTransparency;
  VK3dSprite::Render(m);
}

void JQGazAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(VK3dSprite::Factory()->m_nType)) {
    TRRefuse(this, "not on a sprite");
    return;
  }
  auto *sp = static_cast<VK3dSprite *>(owner);
  sp->m_Scale = 3.0f + 2.0f * ((float)VKNextRandom() / 32768.0f);
  m_pdir = VKVect{0, 0, 1, 0};
  m_ncount = m_nLifeTime;
  // Start angles are -5 to 44 degrees about x and -45 to 44 about y. The divisions below then
  // reuse them as small turns per frame: 30 degrees about x becomes 1 degree a frame.
  xang = (float)(VKNextRandom() % 50 - 5) * kDegree;
  yang = (float)(VKNextRandom() % 90 - 45) * kDegree;
  m_pdir.RotX(xang);
  m_pdir.RotY(yang);
  xang /= 30.0f;
  yang /= 100.0f;
  m_yacc = 0.01f;
  // The mirrored cloud leaves the opposite way with the same rise. With z negated, the x turn must
  // change sign too, or it would bend the path vertically the other way.
  if (valami != 0) {
    m_pdir.x = -m_pdir.x;
    m_pdir.z = -m_pdir.z;
    xang = -xang;
  }
}

void JQGazAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || owner->IsOnFlag(VKF_DELETE)) return;
  auto *sp = static_cast<VK3dSprite *>(owner);
  const VKVect me = TRWorldPos(owner);
  const VKVect pl = trZuvo ? TRWorldPos(trZuvo) : VKVect{0, 0, 0, 0};
  sp->m_Angle = sp->m_Angle + kDegree;
  const int32_t freq = VKTemplateOf<JQGazActProps>(this, JQGazActFactoryInstance).m_damagefreq;
  // The sprite's scale doubles as its damage radius. The frame counter is shared, so clouds with
  // the same frequency hurt the player on the same frames, each adding its own damage.
  if (trZuvo && freq >= 1 && (uint32_t)TRExecFrame() % (uint32_t)freq == 0 && (pl - me).GetLength() < sp->m_Scale)
    TRSendDamage(trZuvo, m_rDamage);
  // A lifetime of 1 or less ends here on the first step, before the fade below could divide by
  // zero.
  if (--m_ncount <= 0) {
    owner->SetFlag(VKF_DELETE);
    TRTrace("JQGazAct %d gone", (int)GetID());
    return;
  }
  owner->mtx.m_Value.TransR(m_pdir * m_rSpeed);
  m_pdir.y += m_yacc;
  m_pdir.RotX(xang);
  m_pdir.RotY(yang);
  xang = xang * 99.0f / 100.0f;
  // Keeps the cloud from sinking on its next step.
  if (m_pdir.y < 0.0f) m_pdir.y = 0.0f;
  auto *js = owner->IsDerivedFrom(JQ3dSprite::Factory()->m_nType) ? static_cast<JQ3dSprite *>(owner) : nullptr;
  // Runs from near 0 towards 1: with a lifetime of 100, the first step gives 0.01 and the last
  // before removal 0.99. A plain VK3dSprite moves the same way but does not fade.
  if (js) js->m_rTransparency = 1.0f - (float)m_ncount / (float)(int32_t)m_nLifeTime;
  owner->InvalidatePos(0);
}
