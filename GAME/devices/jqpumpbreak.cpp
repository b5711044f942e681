// Breakables, the pump propeller and the small movers.
#include "GAME/devices/jqpumpbreak.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include <vector>

#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Supplies five independent acts, driven by the engine's callbacks, and a recursive hide helper.
// The breakable is reached by two routes, a message handler for charges and sonar and a frame test
// for blasts, and both can end in Break, which marks the owner for deletion. The propeller's
// callbacks share rotspeed and szam: a collision sets the brake factor, and Execute applies it
// until the blade is slow enough to lose its attack group. The two movers edit the owner's local
// matrix in place and then call InvalidatePos.
JQTorCsigActFactory JQTorCsigActFactoryInstance("JQTorCsigAct", TRActor::Factory);
JQPumpPropActFactory JQPumpPropActFactoryInstance("JQPumpPropAct", VKBrick::Factory);
TurnToCamActFactory TurnToCamActFactoryInstance("TurnToCamAct", VKBrick::Factory);
JXLissaActFactory JXLissaActFactoryInstance("JXLissaAct", VKBrick::Factory);
JXExplodeKillActFactory JXExplodeKillActFactoryInstance("JXExplodeKillAct", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQTorCsigAct, JQ_TORCSIG_FIELDS)
VK_PROP_TEMPLATE(JQPumpPropAct, VKPropAngle, rotspeed)
VK_REGISTER_TEMPLATE_FIELDS(JXLissaAct, JX_LISSA_FIELDS)

JQTorCsigActProps::JQTorCsigActProps() { JQ_TORCSIG_FIELDS(VK_FIELD_DEFAULT) }
JQPumpPropActProps::JQPumpPropActProps() {
  // 0.0261799 radians is 1.5 degrees a frame, so a full turn takes 240 frames.
  rotspeed = 0.0261799f;
  damage = 1.0f;
}
JXLissaActProps::JXLissaActProps() { JX_LISSA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQTorCsigAct::GetActFactory() { return &JQTorCsigActFactoryInstance; }
VKActFactory *JQTorCsigAct::Factory() { return &JQTorCsigActFactoryInstance; }
VKActFactory *JQPumpPropAct::GetActFactory() { return &JQPumpPropActFactoryInstance; }
VKActFactory *JQPumpPropAct::Factory() { return &JQPumpPropActFactoryInstance; }
VKActFactory *TurnToCamAct::GetActFactory() { return &TurnToCamActFactoryInstance; }
VKActFactory *TurnToCamAct::Factory() { return &TurnToCamActFactoryInstance; }
VKActFactory *JXLissaAct::GetActFactory() { return &JXLissaActFactoryInstance; }
VKActFactory *JXLissaAct::Factory() { return &JXLissaActFactoryInstance; }
VKActFactory *JXExplodeKillAct::GetActFactory() { return &JXExplodeKillActFactoryInstance; }
VKActFactory *JXExplodeKillAct::Factory() { return &JXExplodeKillActFactoryInstance; }

namespace {

constexpr float kHarmless = 0.00087266f;  // 0.05 degrees a frame

const JQTorCsigActProps &Tpl(const JQTorCsigAct *a) {
  return VKTemplateOf<JQTorCsigActProps>(a, JQTorCsigActFactoryInstance);
}
const JQPumpPropActProps &Tpl(const JQPumpPropAct *a) {
  return VKTemplateOf<JQPumpPropActProps>(a, JQPumpPropActFactoryInstance);
}
const JXLissaActProps &Tpl(const JXLissaAct *a) { return VKTemplateOf<JXLissaActProps>(a, JXLissaActFactoryInstance); }

}  // namespace

// Recursion goes as deep as the subtree; siblings of the brick passed in are left alone.
void NemRender(VKBrick *brick) {
  if (!brick) return;
  brick->SetFlag(VKF_HIDDEN);
  for (VKBrick *c = brick->GetFirstChild(); c; c = c->GetNext()) NemRender(c);
}

// --- the breakable ----------------------------------------------------------------------

int32_t JQTorCsigMsgHnd(VKBrick *brick, int32_t code, float *args) {
  // A dying brick answers 0 rather than the -1 used below for messages that are not taken, and
  // Break cannot run a second time through this route.
  if (!brick || brick->IsOnFlag(VKF_DELETE)) return 0;
  auto *a = TRMainActAs<JQTorCsigAct>(brick, JQTorCsigActFactoryInstance.m_nType);
  if (!a) return -1;
  if (code == TRMSG_CHRG) {
    if (Tpl(a).tajp != 0) return -1;
    a->Break(true, "charge");
    if (trZuvoAct) trZuvoAct->m_v *= -0.5f;
    return TRCHRG_STILL;
  }
  // The block length is tested before the type word is read, so a block too short to hold it falls
  // through to -1. Only sonar type 1 breaks the object.
  if (code == TRMSG_SONR && TRBlockWords(code, args) > TRSONR_TYPE && VKArgGetInt(args[TRSONR_TYPE]) == 1) {
    a->Break(true, "sonar");
    return 0;
  }
  return -1;
}

// Does not test for an earlier break itself: both callers check VKF_DELETE first, which keeps the
// sound and debris to one occurrence. The debris act is started while the owner still has its
// children, and the delete flag comes last.
void JQTorCsigAct::Break(bool sound, const char *why) {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  TRTrace("JQTorCsigAct %d breaks by %s", (int)GetID(), why);
  VKBrick *debris = owner->GetFirstChild();
  if (VKAct *d = debris ? debris->GetFirstAct() : nullptr) d->Activate(0);
  // These flags are cleared on the brick's props, while the delete flag below goes on the brick
  // itself.
  if (VKBrickProps *bt = owner->GetProps()) bt->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  if (sound)
    if (auto *s = TRBrickAs<VKSound>(Tpl(this).soundid, VKSoundFactoryInstance.m_nType)) s->PlaySound(0);
  owner->SetFlag(VKF_DELETE);
}

void JQTorCsigAct::OnActivate() {
  VKBrick *owner = GetOwner();
  // The handler looks the act up as the brick's main act, so the link below is made only on a
  // brick of the creature type.
  if (!owner || !owner->IsDerivedFrom(TRActor::Factory()->m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  TRLinkMainAct(owner, this, JQTorCsigMsgHnd);
}

void JQTorCsigAct::Execute() {
  VKBrick *owner = GetOwner();
  // A message may already have broken the object before this call; the flag test prevents a second
  // break by a blast.
  if (!owner || owner->IsOnFlag(VKF_DELETE) || !vkpGame) return;
  if (vkpGame->CheckColliSensing(owner, 0x400, VKCOLI_SEARCH, 14)) Break(false, "blast");
}

// --- the pump propeller -----------------------------------------------------------------

void JQPumpPropAct::OnActivate() {
  if (!GetOwner() || !GetOwner()->GetFirstPrim()) {
    TRRefuse(this, "no collision primitive");
    return;
  }
  // Each activation starts again from the template speed without braking, but an attack group
  // already cleared by Execute is not put back here.
  rotspeed = Tpl(this).rotspeed;
  szam = 1.0f;
}

void JQPumpPropAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  owner->mtx.m_Value.YRot(rotspeed);
  // With szam at 1 the speed stays constant. At 0.95 the default 1.5 degrees falls below the 0.05
  // degree limit after 67 frames, since 0.95 to the 67th power is just under 1/30.
  rotspeed *= szam;
  owner->InvalidatePos(0);
  if (rotspeed < kHarmless) {
    VKPrim *p = owner->GetFirstPrim();
    // The nonzero test limits the group update and the trace to one time, although the speed stays
    // below the limit on later frames.
    if (p && (int32_t)p->m_AttackGroup != 0) {
      p->m_AttackGroup = 0;
      owner->CalcPrimGroups();
      TRTrace("JQPumpPropAct %d harmless", (int)GetID());
    }
  }
}

// Kind 1 hurts the player and leaves the speed alone; other kinds start the brake. The exact
// comparison with 1.0f works because szam is only ever assigned 1.0f or 0.95f, so later strikes
// change nothing.
void JQPumpPropAct::OnAutoCollision(VKColiInfo *, int kind) {
  if (kind == 1) {
    if (trZuvo) TRSendDamage(trZuvo, Tpl(this).damage);
  } else if (szam == 1.0f) {
    szam = 0.95f;
    TRTrace("JQPumpPropAct %d struck", (int)GetID());
  }
}

// --- small movers -----------------------------------------------------------------------

void TurnToCamAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame) return;
  VKMatrix cam;
  vkpGame->GetCameraMatrix(cam);
  VKMatrix &m = owner->mtx.m_Value;
  VKVect Z = cam.vz, X, Y;
  Z.w = 0.0f;
  Z.Normalize();
  // The owner's own Y axis from the previous frame serves as the up hint. It must not be parallel
  // to Z, or the cross product has no direction. Y is then rebuilt from Z and X, both unit and
  // perpendicular, so it needs no normalizing. With Y (0,1,0) and Z (0,0,1) the result is the
  // identity.
  X.CrossProduct(m.vy, Z);
  X.Normalize();
  Y.CrossProduct(Z, X);
  m.vx = X;
  m.vy = Y;
  m.vz = Z;
  m.vx.w = m.vy.w = m.vz.w = 0.0f;
  owner->InvalidatePos(0);
}

void JXLissaAct::OnActivate() { x = y = z = 0.0f; }

void JXLissaAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JXLissaActProps &t = Tpl(this);
  // The sine is a step, not a position, so the steps add up. At the default speed of 6 degrees a
  // frame and max 0.3, the owner drifts about 5.7 units to one side in 30 frames and is back at
  // the start after 60.
  owner->mtx.m_Value.TransR(VKVect{VKSin(x) * t.maxx, VKSin(y) * t.maxy, VKSin(z) * t.maxz, 0.0f});
  owner->InvalidatePos(0);
  x += t.speedx;
  y += t.speedy;
  z += t.speedz;
}

void JXExplodeKillAct::OnAutoCollision(VKColiInfo *, int) {
  VKBrick *owner = GetOwner();
  // Several collisions can arrive before the brick is gone; the delete flag set at the end lets
  // only the first one explode.
  if (!owner || owner->IsOnFlag(VKF_DELETE)) return;
  TRTrace("JXExplodeKillAct %d explodes", (int)GetID());
  for (int n = 0; n < 16; n++) {
    QVExplosionManager(n, owner, 3, 0);
    QVExplosionManager(n, owner, 3, 0);
  }
  // The plain models first: throwing one apart may move bricks about.
  std::vector<VKHandleRef<VKModel>> models;
  // The factory comparison is exact, so children of types derived from the plain model are not
  // collected.
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext())
    if (c->GetBrickFactory() == &VKModelFactoryInstance) models.emplace_back(static_cast<VKModel *>(c));
  // The handle is tested at its turn, because an earlier explosion may have removed the model
  // since it was collected.
  for (VKModel *m : models)
    if (m) ExplodeToParts(m, &defexp);
  owner->SetFlag(VKF_DELETE);
}
