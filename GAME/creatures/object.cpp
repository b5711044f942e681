// The drifting rock cluster and the homing shot.
#include "GAME/creatures/object.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"

namespace {
// Runs two acts that sit on moving-model bricks: a rock cluster that breaks into flying pieces,
// and a shot that steers toward its target until it explodes. Messages and contacts just record a
// hit, in m_Sonared or by setting m_LifeTime to 0, and Execute later acts on it. Both leave the
// flying to TRInertia: the cluster fills in the start speed of the act behind each piece, while
// the shot derives from it and turns the velocity before the base step.
VKBrickFactory *MovingOwner() { return VKMovingModel::Factory(); }

// The attack group of a brick's first collision primitive (its own copies
// when it has them, else its template's); 0 without one.
int32_t FirstAttackGroup(VKBrick *b) {
  VKPrim *p = b ? b->GetFirstPrim() : nullptr;
  return p ? (int32_t)p->m_AttackGroup : 0;
}
void SetFirstAttackGroup(VKBrick *b, int32_t groups) {
  VKPrim *p = b ? b->GetFirstPrim() : nullptr;
  if (!p) return;
  p->m_AttackGroup = groups;
  // Has to follow the change, so that the brick's groups are worked out again from the new value.
  b->CalcPrimGroups();
}

// Collision group the shot's contacts ignore, and the attack group a
// freed piece lacks for its first frames.
constexpr int32_t kSonarGroup = 0x20, kPieceGroup = 0x200;
}  // namespace

// One turn is enough for the difference of two angles that are each within -pi..pi: 4.0 becomes
// about -2.28. An input of 10.0 would come back as about 3.72, still outside the range.
float ObjLimitAng(float a) {
  if (std::fabs(a) > VK_PI_LOW) return a > 0 ? a + -VK_2PI_LOW : a + VK_2PI_LOW;
  return a;
}

// --- the drifting rock cluster ---------------------------------------------------------

TRAsteriodFactory TRAsteriodFactoryInstance("TRAsteriod", MovingOwner);
VK_REGISTER_TEMPLATE_FIELDS(TRAsteriod, TR_ASTERIOD_FIELDS)

TRAsteriodProps::TRAsteriodProps() {
  // m_ExpFrame has no default in the field list, so it is set separately to the number of frames
  // in vkActFrameRate.
  TR_ASTERIOD_FIELDS(VK_FIELD_DEFAULT)
  m_ExpFrame = (int32_t)vkActFrameRate;
}

VKActFactory *TRAsteriod::GetActFactory() { return &TRAsteriodFactoryInstance; }
VKActFactory *TRAsteriod::Factory() { return &TRAsteriodFactoryInstance; }

VKAct *GetActByType(VKAct *first, int32_t type) {
  for (VKAct *a = first; a; a = a->GetNext())
    if (a->IsDerivedFrom(type)) return a;
  return nullptr;
}

int32_t TRAsteroidHnd(VKBrick *brick, int32_t code, float *args) {
  // A charge counts without its arguments being looked at; TRPowerSonar is asked for other codes,
  // and not at all when the first act is of another type.
  auto *a = TRFirstActAs<TRAsteriod>(brick, TRAsteriodFactoryInstance.m_nType);
  if (a && (code == TRMSG_CHRG || TRPowerSonar(a, code, args))) a->m_Sonared += 1;
  return 0;
}

// Leaves m_State and m_ExpCnt alone, because Explode sets both on a piece before it activates the
// act.
void TRAsteriod::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(TRAsteroidHnd);
  m_Sonared = 0;
}

bool TRAsteriod::CheckDist() const {
  VKBrick *owner = GetOwner();
  if (!trZuvo || !owner) return false;
  const float r = VKTemplateOf<TRAsteriodProps>(this, TRAsteriodFactoryInstance).m_Dist;
  // Compares squares to save the root. The test is strict, so an m_Dist of 0 never starts the
  // drift.
  return (TRWorldPos(trZuvo) - TRWorldPos(owner)).GetLength2() < r * r;
}

void TRAsteriod::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  switch (m_State) {
    case WAITING:
      if (CheckDist()) {
        TRSetState(this, m_State, DRIFTING, "m_State");
        // The world matrix is read while the brick still hangs on its parent's placement and then
        // becomes its own matrix. Setting VKF_ABSOLUTE first could change what GetAbsMatrix
        // returns, and the cluster would jump.
        owner->mtx.m_Value = owner->GetAbsMatrix();
        owner->SetFlag(VKF_ABSOLUTE);
        owner->InvalidatePos();
        if (VKAct *inertia = GetActByType(owner->GetFirstAct(), TRInertiaFactoryInstance.m_nType))
          inertia->Activate(1);
      }
      break;
    case DRIFTING:
      if (m_Sonared != 0) {
        // The children are moved out before the brick is marked for deletion, so they do not go
        // with it.
        Explode();
        owner->SetFlag(VKF_DELETE);
      } else {
        AvoidCamera();
      }
      break;
    case PIECE:
      // The test is for exactly 0, so the bit is put back once and the count then runs on below
      // zero. A start value of 30 restores it in the 30th Execute; the count has to start at 1 or
      // more.
      if (--m_ExpCnt == 0) Disintegrate();
      if (m_Sonared != 0)
        owner->SetFlag(VKF_DELETE);
      else
        AvoidCamera();
      break;
    default:
      break;
  }
  // Cleared in every state, after the switch, so a hit is seen by one Execute at most.
  m_Sonared = 0;
}

void TRAsteriod::Explode() {
  VKBrick *owner = GetOwner();
  VKBrick *world = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (!owner || !world) return;
  // Frame count and speed factor come from the cluster's template, not from the pieces' own.
  const TRAsteriodProps &t = VKTemplateOf<TRAsteriodProps>(this, TRAsteriodFactoryInstance);
  VKMovingPart *mp = owner->GetMovingPart();
  const VKVect speed = mp ? mp->GetModelSpeed() : VKVect{};
  const VKVect spin = mp ? mp->GetModelSpin() : VKVect{};
  const VKVect P = TRWorldPos(owner);
  const int32_t A = FirstAttackGroup(owner);
  VKBrick *next = nullptr;
  for (VKBrick *c = owner->GetFirstChild(); c; c = next) {
    // Fetched before Link, which moves the child into the world's list and changes what GetNext
    // returns.
    next = c->GetNext();
    if (!c->IsDerivedFrom(VKMovingModelFactoryInstance.m_nType)) continue;
    // Taken while the child is still part of the cluster, before Link gives it a new parent.
    VKVect dir = TRWorldPos(c) - P;
    dir.Normalize();
    c->Link(world);
    c->SetFlag(VKF_AUTOCOLLI);
    // The piece takes the cluster's attack group instead of its own, less the piece bit: 0x601
    // becomes 0x401.
    SetFirstAttackGroup(c, A & ~kPieceGroup);
    c->InvalidatePos();
    auto *a = TRFirstActAs<TRAsteriod>(c, TRAsteriodFactoryInstance.m_nType);
    // A child without the act first on its brick is freed all the same, but gets no state, count
    // or start speed.
    if (!a) continue;
    a->m_State = PIECE;
    a->m_ExpCnt = t.m_ExpFrame;
    a->Activate(1);
    VKAct *next_act = a->GetNext();
    if (!next_act || !next_act->IsDerivedFrom(TRInertiaFactoryInstance.m_nType)) continue;
    auto *b = static_cast<TRInertia *>(next_act);
    // Start speed and spin are written before Activate, so the flight begins with them. With a
    // factor of 5, a piece lying along x from a cluster moving at (0,0,2) starts at (5,0,2).
    b->m_InitSpeed.m_Value = dir * t.m_ExpSpdMuler + speed;
    b->m_InitSpin.m_Value = spin;
    b->Activate(1);
  }
}

void TRAsteriod::Disintegrate() {
  VKBrick *owner = GetOwner();
  SetFirstAttackGroup(owner, FirstAttackGroup(owner) | kPieceGroup);
}

// Does nothing without a camera, so rocks are then kept however low they sink.
void TRAsteriod::AvoidCamera() {
  VKBrick *owner = GetOwner();
  VKBrick *camera = trZuvoCameraControl ? trZuvoCameraControl->GetOwner() : nullptr;
  if (!owner || !camera) return;
  const VKVect d = TRWorldPos(owner) - TRWorldPos(camera);
  // Nearer than 1.2 the rock is left where it is: a push written into the
  // world matrix would be undone by the next recomputation from the local
  // one.
  if (d.GetLength2() < 1.44f) return;
  if (d.y < 0.0f) owner->SetFlag(VKF_DELETE);
}

// --- the homing shot -------------------------------------------------------------------

TRTracerBulletFactory TRTracerBulletFactoryInstance("TRTracerBullet", MovingOwner, &TRInertiaFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(TRTracerBullet, TR_TRACER_TEMPLATE_FIELDS)
VK_REGISTER_FIELDS(TRTracerBullet, TR_TRACER_FIELDS)

TRTracerBullet::TRTracerBullet() { TR_TRACER_FIELDS(VK_FIELD_DEFAULT) }
TRTracerBulletProps::TRTracerBulletProps() {
  TR_TRACER_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
  TR_TRACER_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *TRTracerBullet::GetActFactory() { return &TRTracerBulletFactoryInstance; }
VKActFactory *TRTracerBullet::Factory() { return &TRTracerBulletFactoryInstance; }

namespace {
const TRTracerBulletProps &Tpl(const TRTracerBullet *a) {
  return VKTemplateOf<TRTracerBulletProps>(a, TRTracerBulletFactoryInstance);
}
// Distance to the target at which the shot explodes.
constexpr float kProximity = 0.64f;
}  // namespace

int32_t TRTracerBulletHnd(VKBrick *brick, int32_t code, float *args) {
  auto *a = TRFirstActAs<TRTracerBullet>(brick, TRTracerBulletFactoryInstance.m_nType);
  // Ends the life instead of exploding at once, so that the explosion happens in Execute. A value
  // of 0 also ends the first-frame wait of a shot with a target.
  if (a && TRPowerSonar(a, code, args)) a->m_LifeTime = 0;
  return 0;
}

void TRTracerBullet::OnActivate() {
  const TRTracerBulletProps &t = Tpl(this);
  m_LifeTime = t.m_LifeTime;
  // Aim and launch speed have to be in place before the base activation starts the flight. A shot
  // with a target skips this and keeps the heading and m_InitSpeed it was given.
  if (m_Target == 0) SetSpeed();
  TRInertia::OnActivate();
  // Degrees a second become an index into tables of 16384 entries a turn. At 90 degrees a second
  // and 1/30 s a frame the turn is 3 degrees, or 136.5, cut to entry 136. The mask wraps larger
  // values.
  const int i = (int)(t.m_HomingRate * 0.0174533f * vkActFrameTime * 2607.5945f);
  m_CosHa = VKCosTable[i & 0x3FFF];
  m_SinHa = VKSinTable[i & 0x3FFF];
  if (VKBrick *owner = GetOwner()) owner->SetMessageHandler(TRTracerBulletHnd);
}

void TRTracerBullet::SetSpeed() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const TRTracerBulletProps &t = Tpl(this);
  m_InitSpeed.m_Value.z += t.m_Speed;
  // Without a player the shot keeps its placed heading.
  if (!trZuvo) return;
  const VKVect D = TRWorldPos(trZuvo) - TRWorldPos(owner);
  VKVect V = TRPlayerSpeed();
  V.w = 0;
  // The shot's speed per frame, to match the player's velocity in the equation below.
  const float s = t.m_Speed * vkActFrameTime;
  const float a = D * D, b = V * V, c = D * V;
  const float disc = c * c + (s * s - b) * a;
  VKVect aim = D;
  // A shot placed on the player (a = 0) aims straight.
  if (disc >= 0.0f && a > 0.0f) {
    // Solves |V + D * k| = s for k, where 1 / k is the number of frames until the meeting. With D
    // = (0,0,10), V = (0.3,0,0) and s = 0.5, disc is 16, k is 0.04 and aim is (0.3,0,0.4), a
    // meeting after 25 frames. A negative disc or k means the player cannot be met, and the aim
    // stays on the present position.
    const float k = (sqrtf(disc) - c) / a;
    if (k >= 0.0f) aim = V + D * k;
  }
  float pitch, heading;
  aim.GetAngle(pitch, heading);
  VKMatrix &m = owner->mtx.m_Value;
  // The rotation is rebuilt from nothing, heading before pitch, so a placed roll is lost.
  m.ClearRotation();
  m.YRot(heading);
  m.XRot(pitch);
  owner->InvalidatePos();
}

void TRTracerBullet::DoHoming(VKBrick *owner) {
  VKMovingPart *part = owner->GetMovingPart();
  VKBrick *target = m_Target != 0 ? TRBrickOf(m_Target) : nullptr;
  if (!target) {
    // With nobody to follow, the shot flies straight on and the proximity test is skipped too.
    if (!trZuvo || TRPlayerInvisible()) return;
    target = trZuvo;
  }
  VKVect D = TRWorldPos(target) - TRWorldPos(owner);
  const float dist = D.Normalize();
  if (dist < kProximity) {
    m_LifeTime = 0;
    return;
  }
  // Tested after the distance, so proximity ends the shot even when its brick has no moving part.
  if (!part) return;
  VKVect v = part->GetModelSpeed();
  const float sp = v.Normalize();
  const float c = D * v;
  // Both vectors have unit length, so c is the cosine of the angle between them. A larger cosine
  // than m_CosHa means the remaining angle fits into one frame's turn, and the shot points
  // straight at the target.
  if (c > m_CosHa) {
    v = D;
  } else {
    // The part of D at right angles to v, which keeps the turn in the plane of the two. With D
    // square to v and a 3 degree limit, the new direction is 0.9986 v + 0.0523 D.
    VKVect w = D - v * c;
    w.Normalize();
    v = v * m_CosHa + w * m_SinHa;
  }
  // Only the direction was turned; the speed sp measured before goes back unchanged.
  part->SetSpeed(v * sp);
}

void TRTracerBullet::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const TRTracerBulletProps &t = Tpl(this);
  // OnActivate sets both values equal, so this holds in the first Execute; the subtraction then
  // breaks the tie.
  if (m_Target != 0 && m_LifeTime >= t.m_LifeTime) {
    m_LifeTime -= vkActFrameTime;
    return;
  }
  // A rate of 0 switches off the proximity explosion along with the turning.
  if (t.m_HomingRate > 0.0f) DoHoming(owner);
  TRInertia::Execute();
  VKMovingPart *part = owner->GetMovingPart();
  // Tested after the move and before the subtraction, so a life set to 0 by DoHoming explodes the
  // shot in the same frame.
  if (m_LifeTime <= 0.0f || (part && part->IsOnMMFlag(VKMM_SOLVED))) OnExplosion();
  m_LifeTime -= vkActFrameTime;
}

void TRTracerBullet::OnAutoCollision(VKColiInfo *info, int) {
  if (info && !(info->common_group & kSonarGroup)) m_LifeTime = 0;
}

void TRTracerBullet::OnExplosion() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const TRTracerBulletProps &t = Tpl(this);
  if (t.m_Explos != 0)
    if (VKBrickProps *tpl = TRBrickTemplateOf(t.m_Explos))
      if (VKBrick *copy = owner->Clone(tpl, 0, VKCREATE_OWNPRIMS)) {
        // The world position is written as the local one, which fits a copy placed directly under
        // the world.
        TRSetLocalPos(copy, TRWorldPos(owner));
        copy->InvalidatePos();
      }
  TRTrace("TRTracerBullet %d explodes", (int)m_nID);
  // The shot goes even when there is no explosion template or the copy fails.
  owner->SetFlag(VKF_DELETE);
}
