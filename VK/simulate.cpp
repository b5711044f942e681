// The actor brick and the generic act library.
#include "VK/simulate.h"

#include <cmath>
#include <cstring>

#include "PS2/ps2timer.h"
#include "PS2/ps2vu0.h"
#include "VK/geometry.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkcounter.h"
#include "VK/vkfile.h"
#include "VK/vkmap.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"
#include "platform/ee/clock.h"

// --- shared helpers -----------------------------------------------------------

int32_t VKRandomMod(int32_t m) {
  // The number is drawn before m is looked at, so a call with 0 still advances the random
  // sequence. It then returns 0 instead of dividing by zero.
  int32_t r = VKNextRandom();
  return m != 0 ? r % m : 0;
}

// Both tests must pass before the cast: the object has to be a brick, and its class has to be
// VKCounter or derived from it. Callers treat null as "no such operand" and skip that part of
// their work.
VKCounter *VKGetCounter(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK || !o->IsDerivedFrom(VKCounter::Factory()->m_nType)) return nullptr;
  return static_cast<VKCounter *>(o);
}

// Linear search in list order, so the first factory with a matching name wins. The name goes
// straight to strcmp and must not be null.
VKBrickFactory *VKFindBrickFactoryByName(const char *name) {
  for (VKBrickFactory *f = vkBrickFactoryList; f; f = f->next)
    if (!strcmp(f->GetClassName(), name)) return f;
  return nullptr;
}

// The same search as for bricks, over the separate list of act factories. An act and a brick of
// the same name therefore cannot be confused.
VKActFactory *VKFindActFactoryByName(const char *name) {
  for (VKActFactory *f = vkActFactoryList; f; f = f->next)
    if (!strcmp(f->GetClassName(), name)) return f;
  return nullptr;
}

namespace {

// The brick of an id, or null.
VKBrick *GetBrick(int32_t id) {
  VKBase *o = VKBase::GetObj(id);
  return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
}

// The sound brick of an id, or null.
VKSound *SoundOf(int32_t id) {
  VKBrick *b = GetBrick(id);
  return b && b->IsDerivedFrom(VKSound::Factory()->m_nType) ? static_cast<VKSound *>(b) : nullptr;
}

// The owner as a brick of the class of factory f, or null.
template <class T>
T *OwnerAs(VKAct *a, VKBrickFactory *f) {
  // A missing factory, or one whose m_nType is still 0, matches no brick at all. The cast is made
  // only after the class test has passed.
  VKBrick *o = a->GetOwner();
  return o && f && f->m_nType && o->IsDerivedFrom(f->m_nType) ? static_cast<T *>(o) : nullptr;
}

// Requests with a second argument of 1 start the id; VKActivate::Execute passes 0 there for its
// deactivation list. FireAndStop differs from Fire only in the fourth argument, the one
// VKCount::Execute fills from m_bOnce.
void Fire(VKAct *a, int32_t id) { a->Request(id, 1, 0, 0, 1); }
void FireAndStop(VKAct *a, int32_t id) { a->Request(id, 1, 0, 1, 1); }
void Stop(VKAct *a) { a->Deactivate(1); }

// A float as an integer truncated toward zero, limited to the int range;
// not-a-number gives 0.
int32_t TruncInt(float v) {
  // The limits are tested before the cast, because converting an out-of-range float or a
  // not-a-number to int is undefined in C++. 2147483648.0f is exactly 2 to the 31st, while
  // INT32_MAX itself has no exact float. Examples: 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return (int32_t)v;
}

// The day, hour, minute and second fields of a time brick, found by their
// property names; all four or none.
struct ClockFields {
  // The pointers lead into the property storage of the brick, so a write through them changes the
  // brick itself, as VKFromNow::Execute does. They must not outlive the brick.
  int32_t *day = nullptr, *hour = nullptr, *min = nullptr, *sec = nullptr;
  explicit operator bool() const { return day && hour && min && sec; }
};

// Name and property class must both match before the cast to VKPropInt. A property of the same
// name but another class is passed over and the search goes on.
int32_t *IntField(VKBrick *b, const char *name) {
  for (VKPropInfo *d = b->GetFirstProperty(); d; d = d->m_pNext) {
    if (strcmp(d->m_szName, name) || d->m_pPropClass != &VKPropIntFactoryInstance) continue;
    VKProperty *p = b->GetProperty(d);
    return p ? &static_cast<VKPropInt *>(p)->m_Value : nullptr;
  }
  return nullptr;
}

// A null brick gives empty fields, so callers can pass GetOwner() unchecked and test the result
// once. The brick's class is not tested, only the presence of the four integer properties.
ClockFields TimeOf(VKBrick *b) {
  ClockFields f;
  if (!b) return f;
  f.day = IntField(b, "m_Day");
  f.hour = IntField(b, "m_Hour");
  f.min = IntField(b, "m_Min");
  f.sec = IntField(b, "m_Sec");
  return f;
}

// Looked up by name at each call, and null when no such factory is in the list. The act factories
// below are handed these functions themselves, not their results, as the order of static
// construction across source files is not fixed.
VKBrickFactory *TimeFactory() { return VKFindBrickFactoryByName("VKTime"); }
VKBrickFactory *CameraFactory() { return VKCamera::Factory(); }
VKBrickFactory *CounterFactory() { return VKCounter::Factory(); }

// A load or restore request of the level named by text.
void DelayedLevelAction(VKAct *a, const VKPropText &name, int32_t action) {
  // The level is not changed here: the game gets the action and the name to carry out later. The
  // act stops even when there is no name or no game, so it does not stay active with nothing to
  // do.
  if (name.m_pText && vkpGame) vkpGame->SetDelayedAction(action, name.m_pText);
  Stop(a);
}

}  // namespace

// --- registration, in factory order --------------------------------------------

VKActorFactory VKActorFactoryInstance;
VK_PROP(VKActor, VKPropReal, m_Mass)

VKCountFactory VKCountFactoryInstance("VKCount", CounterFactory);
VK_PROP(VKCount, VKPropReal, m_nMultiply)
VK_PROP(VKCount, VKPropReal, m_nStep)
VK_PROP(VKCount, VKPropInt, m_nRandom)
VK_PROP(VKCount, VKPropIntList, m_bOnce)

VKAlarmFactory VKAlarmFactoryInstance("VKAlarm", TimeFactory);
VK_PROP(VKAlarm, VKPropID, m_OnAlarm)
VK_PROP(VKAlarm, VKPropID, m_OnDuring)
VK_PROP(VKAlarm, VKPropID, m_OnBefore)
VK_PROP(VKAlarm, VKPropID, m_OnAfter)

VKFromNowFactory VKFromNowFactoryInstance("VKFromNow", TimeFactory);
VK_PROP(VKFromNow, VKPropInt, m_Day)
VK_PROP(VKFromNow, VKPropInt, m_Hour)
VK_PROP(VKFromNow, VKPropInt, m_Min)
VK_PROP(VKFromNow, VKPropInt, m_Sec)

VKGameTimeFactory VKGameTimeFactoryInstance("VKGameTime", TimeFactory);

VKThrowFactory VKThrowFactoryInstance("VKThrow");
VK_PROP(VKThrow, VKPropReal, m_vx)
VK_PROP(VKThrow, VKPropReal, m_vy)
VK_PROP(VKThrow, VKPropReal, m_vz)
VK_PROP(VKThrow, VKPropAngle, m_rotx)
VK_PROP(VKThrow, VKPropReal, m_grav)
VK_PROP(VKThrow, VKPropAngle, m_turn)
VK_PROP(VKThrow, VKPropInt, m_timeout)
VK_PROP(VKThrow, VKPropInt, m_timeoutframe)
VK_PROP(VKThrow, VKPropInt, m_destroy)
VK_PROP(VKThrow, VKPropReal, m_randx)
VK_PROP(VKThrow, VKPropReal, m_randy)
VK_PROP(VKThrow, VKPropReal, m_randz)
VK_PROP(VKThrow, VKPropID, m_idSound)
VK_PROP(VKThrow, VKPropID, m_OnColli1)
VK_PROP(VKThrow, VKPropID, m_OnColli2)
VK_PROP(VKThrow, VKPropID, m_OnColli3)
VK_PROP(VKThrow, VKPropID, m_OnFinish)

VKCloneFactory VKCloneFactoryInstance("VKClone");
VK_PROP(VKClone, VKPropID, m_idBrick)
VK_PROP(VKClone, VKPropIntList, m_nPos)
VK_PROP(VKClone, VKPropIntList, m_prims)
VK_PROP(VKClone, VKPropID, m_idSound)
VK_PROP(VKClone, VKPropID, m_idCnt)
VK_PROP(VKClone, VKPropInt, m_period)
VK_PROP(VKClone, VKPropInt, m_rand)

VKCheckRunToFactory VKCheckRunToFactoryInstance("VKCheckRunTo", VKModel::Factory);
VK_PROP(VKCheckRunTo, VKPropID, m_idTarget)
VK_REGISTER_FIELDS(VKCheckRunTo, VK_CHECKCOLLI_FIELDS)
VKCheckHitMeFactory VKCheckHitMeFactoryInstance("VKCheckHitMe", VKModel::Factory);
VK_PROP(VKCheckHitMe, VKPropID, m_idObject)
VK_REGISTER_FIELDS(VKCheckHitMe, VK_CHECKCOLLI_FIELDS)

VKCreateFactory VKCreateFactoryInstance("VKCreate");
VK_PROP(VKCreate, VKPropID, m_Target)
VK_PROP(VKCreate, VKPropIntList, m_bRecursive)

VKActivateFactory VKActivateFactoryInstance("VKActivate");
// One registration for each numbered field. VK_ACTIVATE_IDS applies the macro to the whole series,
// first for the actions and then for the deactivations. ActivateLists names the same fields by
// hand and has to be kept in step.
#define VK_ACTIVATE_ACTION(k) VK_PROP(VKActivate, VKPropID, m_Action##k)
#define VK_ACTIVATE_DEACT(k) VK_PROP(VKActivate, VKPropID, m_Deact##k)
VK_ACTIVATE_IDS(VK_ACTIVATE_ACTION)
VK_ACTIVATE_IDS(VK_ACTIVATE_DEACT)
VK_PROP(VKActivate, VKPropInt, m_Timer)
VK_PROP_TEMPLATE(VKActivate, VKPropIntList, m_Keep)

VKCalculateFactory VKCalculateFactoryInstance("VKCalculate", CounterFactory);
VK_PROP(VKCalculate, VKPropID, m_idMultiply)
VK_PROP(VKCalculate, VKPropID, m_idDivide)
VK_PROP(VKCalculate, VKPropID, m_idModule)
VK_PROP(VKCalculate, VKPropID, m_idAdd)
VK_PROP(VKCalculate, VKPropID, m_idSub)
VK_PROP(VKCalculate, VKPropIntList, m_bStore)
VK_PROP(VKCalculate, VKPropID, m_OnZero)
VK_PROP(VKCalculate, VKPropID, m_OnPositive)
VK_PROP(VKCalculate, VKPropID, m_OnNegative)

VKLinkFactory VKLinkFactoryInstance("VKLink");
VK_PROP(VKLink, VKPropID, m_idParent)

VKDestroyFactory VKDestroyFactoryInstance("VKDestroy");

VKSetCameraFactory VKSetCameraFactoryInstance("VKSetCamera", CameraFactory);

VKNextChildFactory VKNextChildFactoryInstance("VKNextChild");
VK_PROP(VKNextChild, VKPropInt, m_begin)
VK_PROP(VKNextChild, VKPropInt, m_end)
VK_PROP(VKNextChild, VKPropInt, m_count)
VK_PROP(VKNextChild, VKPropInt, m_last)
VK_PROP(VKNextChild, VKPropID, m_OnFinish)

VKLookAtFactory VKLookAtFactoryInstance("VKLookAt");
VK_PROP(VKLookAt, VKPropID, m_idTarget)

VKFollowFactory VKFollowFactoryInstance("VKFollow");
VK_REGISTER_FIELDS(VKFollow, VK_FOLLOW_FIELDS)
VK_PROP_TEMPLATE(VKFollow, VKPropReal, m_RotSpeed)

VKFollowXYZFactory VKFollowXYZFactoryInstance("VKFollowXYZ");
VK_PROP(VKFollowXYZ, VKPropIntList, m_Type)
VK_REGISTER_FIELDS(VKFollowXYZ, VK_FOLLOW_FIELDS)

VKCheckDistFactory VKCheckDistFactoryInstance("VKCheckDist");
VK_PROP(VKCheckDist, VKPropID, m_idTarget)
VK_PROP(VKCheckDist, VKPropReal, m_Dist)
VK_PROP(VKCheckDist, VKPropID, m_OnEnter)
VK_PROP(VKCheckDist, VKPropID, m_OnLeave)
VK_PROP(VKCheckDist, VKPropID, m_OnClose)
VK_PROP(VKCheckDist, VKPropID, m_OnFar)

VKCheckGroundFactory VKCheckGroundFactoryInstance("VKCheckGround");
VK_PROP(VKCheckGround, VKPropID, m_idGround)
VK_PROP(VKCheckGround, VKPropReal, m_Range)
VK_PROP(VKCheckGround, VKPropID, m_OnAbove)
VK_PROP(VKCheckGround, VKPropID, m_OnCross)
VK_PROP(VKCheckGround, VKPropID, m_OnBelow)

VKHarmonicFactory VKHarmonicFactoryInstance("VKHarmonic");
VK_REGISTER_FIELDS(VKHarmonic, VK_HARMONIC_FIELDS)

VKTieFactory VKTieFactoryInstance("VKTie");
VK_REGISTER_FIELDS(VKTie, VK_TIE_FIELDS)

VKRandomFactory VKRandomFactoryInstance("VKRandom");
VK_PROP(VKRandom, VKPropInt, m_AvgPeriod)
VK_PROP(VKRandom, VKPropID, m_OnRandom)
VK_PROP(VKRandom, VKPropID, m_idCounter)
VK_PROP(VKRandom, VKPropReal, m_From)
VK_PROP(VKRandom, VKPropReal, m_To)

VKLoadFactory VKLoadFactoryInstance("VKLoad");
VK_PROP(VKLoad, VKPropText, m_FileName)

VKRestoreFactory VKRestoreFactoryInstance("VKRestore");
VK_PROP(VKRestore, VKPropText, m_FileName)

VKWaitFactory VKWaitFactoryInstance("VKWait");
// Fields registered with VK_PROP_TEMPLATE are read through VKTemplateOf in the act code, so acts
// made from one template share them. Fields registered with VK_PROP are read from the act itself.
VK_PROP_TEMPLATE(VKWait, VKPropInt, m_FlyBack)
VK_PROP_TEMPLATE(VKWait, VKPropID, m_OnEnd)
VK_PROP_TEMPLATE(VKWait, VKPropID, m_OffEnd)

const char *VKPropControlFactory::GetClassName() { return "VKPropControl"; }
VKProperty *VKPropControlFactory::Create() { return new VKPropControl; }
VKPropFactory *VKPropControl::GetFactory() { return &VKPropControlFactoryInstance; }
VKPropControlFactory VKPropControlFactoryInstance;

VKControlFactory VKControlFactoryInstance("VKControl");
// Each slot is split in two: the control word and its frames belong to the template, while the
// list of ids belongs to the act. VKControl::Execute brings the two together again by slot number.
#define VK_CONTROL_REGISTER(k)                                  \
  VK_PROP_TEMPLATE(VKControl, VKPropControl, m_Ctrl##k)         \
  VK_PROP(VKControl, VKPropIDList, m_List##k)
VK_CONTROL_SLOTS(VK_CONTROL_REGISTER)
VK_PROP_TEMPLATE(VKControl, VKPropIntList, m_DeactProps)

VKSlowDownFactory VKSlowDownFactoryInstance("VKSlowDown");
VK_PROP_TEMPLATE(VKSlowDown, VKPropInt, m_FPS)

VKFollowBoxFactory VKFollowBoxFactoryInstance("VKFollowBox");
VK_PROP_TEMPLATE(VKFollowBox, VKPropID, m_Target)
VK_PROP_TEMPLATE(VKFollowBox, VKPropBox, m_Box)
VK_PROP_TEMPLATE(VKFollowBox, VKPropIntList, m_Rotate)

VKActFactory *VKCount::GetActFactory() { return &VKCountFactoryInstance; }
VKActFactory *VKCalculate::GetActFactory() { return &VKCalculateFactoryInstance; }
VKActFactory *VKAlarm::GetActFactory() { return &VKAlarmFactoryInstance; }
VKActFactory *VKFromNow::GetActFactory() { return &VKFromNowFactoryInstance; }
VKActFactory *VKGameTime::GetActFactory() { return &VKGameTimeFactoryInstance; }
VKActFactory *VKWait::GetActFactory() { return &VKWaitFactoryInstance; }
VKActFactory *VKSlowDown::GetActFactory() { return &VKSlowDownFactoryInstance; }
VKActFactory *VKRandom::GetActFactory() { return &VKRandomFactoryInstance; }
VKActFactory *VKCreate::GetActFactory() { return &VKCreateFactoryInstance; }
VKActFactory *VKClone::GetActFactory() { return &VKCloneFactoryInstance; }
VKActFactory *VKActivate::GetActFactory() { return &VKActivateFactoryInstance; }
VKActFactory *VKDestroy::GetActFactory() { return &VKDestroyFactoryInstance; }
VKActFactory *VKNextChild::GetActFactory() { return &VKNextChildFactoryInstance; }
VKActFactory *VKLink::GetActFactory() { return &VKLinkFactoryInstance; }
VKActFactory *VKLoad::GetActFactory() { return &VKLoadFactoryInstance; }
VKActFactory *VKRestore::GetActFactory() { return &VKRestoreFactoryInstance; }
VKActFactory *VKSetCamera::GetActFactory() { return &VKSetCameraFactoryInstance; }
VKActFactory *VKControl::GetActFactory() { return &VKControlFactoryInstance; }
VKActFactory *VKCheckDist::GetActFactory() { return &VKCheckDistFactoryInstance; }
VKActFactory *VKCheckGround::GetActFactory() { return &VKCheckGroundFactoryInstance; }
VKActFactory *VKCheckRunTo::GetActFactory() { return &VKCheckRunToFactoryInstance; }
VKActFactory *VKCheckHitMe::GetActFactory() { return &VKCheckHitMeFactoryInstance; }
VKActFactory *VKThrow::GetActFactory() { return &VKThrowFactoryInstance; }
VKActFactory *VKFollow::GetActFactory() { return &VKFollowFactoryInstance; }
VKActFactory *VKFollowXYZ::GetActFactory() { return &VKFollowXYZFactoryInstance; }
VKActFactory *VKFollowBox::GetActFactory() { return &VKFollowBoxFactoryInstance; }
VKActFactory *VKLookAt::GetActFactory() { return &VKLookAtFactoryInstance; }
VKActFactory *VKHarmonic::GetActFactory() { return &VKHarmonicFactoryInstance; }
VKActFactory *VKTie::GetActFactory() { return &VKTieFactoryInstance; }

// --- actor brick ----------------------------------------------------------------

VKBrickFactory *VKActorFactory::GetBase() {
  // The preferred base is found by name at call time. When it is not in the factory list, the
  // actor is based on the plain brick factory instead.
  VKBrickFactory *plain = VKFindBrickFactoryByName("VKStdBrick");
  return plain ? plain : &VKBrickFactoryInstance;
}

VKActor::VKActor() {
  m_Mass = 1.0f;
  mtx.m_Value.MakeIdentity();
}
VKActor::~VKActor() = default;
VKActorProps::VKActorProps() { m_Mass = 1.0f; }
VKBrickFactory *VKActor::GetBrickFactory() { return &VKActorFactoryInstance; }
VKBrickFactory *VKActor::Factory() { return &VKActorFactoryInstance; }

// Takes position and angles out of the matrix the brick was placed with. The move methods rebuild
// the matrix from m_Pos and the angles, so without this step the first move would throw the
// placement away. The old pose is set equal to the new one, so the first comparison shows no
// movement.
void VKActor::Init() {
  const VKMatrix &m = mtx.m_Value;
  m_Speed = 0;
  m_rotx = m_roty = m_rotz = 0;
  m_Pos = m.t;
  m.GetRotation(m_dirx, m_diry, m_dirz);
  m_PosOld = m_Pos;
  m_DirXOld = m_dirx;
  m_DirYOld = m_diry;
  m_DirZOld = m_dirz;
}

// The direction is the z axis of the present matrix, so the step goes along the heading from
// before this step's turn, bias angles included. It is normalized because a scaled matrix would
// otherwise change the distance covered.
void VKActor::Move() {
  VKVect forward = mtx.m_Value.vz;
  forward.Normalize();
  Step(forward);
}

// The two angles bend the direction of this one step only; the actor's own heading is not changed
// by them. The turn about x comes before the one about y.
void VKActor::Movedir(float ax, float ay) {
  VKVect forward = mtx.m_Value.vz;
  forward.Normalize();
  if (ax != 0.0f) forward.RotX(ax);
  if (ay != 0.0f) forward.RotY(ay);
  Step(forward);
}

// Speed is updated and limited first, then used for the move. With m_Speed 9, m_Accel 3 and
// m_SpeedMax 10, the sum 12 is cut to 10 and the actor advances 10 units.
void VKActor::Step(const VKVect &forward) {
  m_Speed += m_Accel;
  if (m_SpeedMax < m_Speed)
    m_Speed = m_SpeedMax;
  else if (m_Speed < m_SpeedMin)
    m_Speed = m_SpeedMin;
  // The old pose has to be saved before position and angles change, so that it describes the state
  // before this step.
  m_PosOld = m_Pos;
  m_DirXOld = m_dirx;
  m_DirYOld = m_diry;
  m_DirZOld = m_dirz;
  m_Pos.x += forward.x * m_Speed;
  m_Pos.y += forward.y * m_Speed;
  m_Pos.z += forward.z * m_Speed;
  // The turn rates are combined with the present angles as rotations, not added angle by angle as
  // Move2 does. The three direction angles serve as input and output at once.
  VKCombineRot(m_dirx, m_diry, m_dirz, m_rotx, m_roty, m_rotz, m_dirx, m_diry, m_dirz);
  VKMatrix &m = mtx.m_Value;
  // The matrix is rebuilt from nothing, so a scale it held before is gone afterwards. The bias
  // turns come last and act in the actor's already turned frame. They are not added to m_dirx,
  // m_diry or m_dirz, which keep the plain heading.
  m.MakeIdentity();
  m.Trans(m_Pos);
  m.YRot(m_diry);
  m.XRot(m_dirx);
  m.ZRot(m_dirz);
  m.YRot(m_DirYBias);
  m.XRot(m_DirXBias);
  m.ZRot(m_DirZBias);
  // The local matrix was written directly, so the world matrix derived from it is out of date and
  // must be marked so.
  InvalidatePos();
}

namespace {

// One angle advanced by its rate and kept in (-pi, pi], with the constants
// one unit in the last place below the floats nearest to pi and 2 pi.
void TurnWrapped(VKAngle &a, VKAngle rate) {
  // A single correction is enough as long as the rate stays within one full turn. Example: 3.1
  // plus 0.1 gives 3.2, which is above pi and becomes about -3.083.
  a += rate;
  if (a > VK_PI_LOW)
    a -= VK_2PI_LOW;
  else if (a <= -VK_PI_LOW)
    a += VK_2PI_LOW;
}

}  // namespace

// Unlike Step, this turns first and then moves along the new heading. It uses m_Speed as it
// stands, without acceleration or speed limits, and leaves the bias angles out of the matrix.
void VKActor::Move2() {
  m_PosOld = m_Pos;
  m_DirXOld = m_dirx;
  m_DirYOld = m_diry;
  m_DirZOld = m_dirz;
  TurnWrapped(m_dirx, m_rotx);
  TurnWrapped(m_diry, m_roty);
  TurnWrapped(m_dirz, m_rotz);
  VKMatrix &m = mtx.m_Value;
  m.MakeIdentity();
  m.YRot(m_diry);
  m.XRot(m_dirx);
  m.ZRot(m_dirz);
  // The direction is read after the three rotations and before the translation is stored, so it
  // already contains this step's turn.
  VKVect forward = m.vz;
  forward.Normalize();
  m_Pos.x += forward.x * m_Speed;
  m_Pos.y += forward.y * m_Speed;
  m_Pos.z += forward.z * m_Speed;
  m.t = m_Pos;
  InvalidatePos();
}

// Clamps the translation of the local matrix to the map's extent, each axis by itself. m_Pos is
// not touched, so the clamp belongs after a move, which writes the matrix from m_Pos. Without a
// game or a map there is no limit.
void VKActor::LimitPosition() {
  if (!vkpGame || !vkpGame->m_pMap) return;
  const VKBox &e = vkpGame->m_pMap->m_Extent;
  VKVect &t = mtx.m_Value.t;
  VKVect before = t;
  if (t.x < e.minx) t.x = e.minx;
  if (t.x > e.maxx) t.x = e.maxx;
  if (t.y < e.miny) t.y = e.miny;
  if (t.y > e.maxy) t.y = e.maxy;
  if (t.z < e.minz) t.z = e.minz;
  if (t.z > e.maxz) t.z = e.maxz;
  // Cached world positions are dropped only when the clamp really moved the brick, which spares an
  // update for each actor that is inside the map.
  if (t.x != before.x || t.y != before.y || t.z != before.z) InvalidatePos();
}

// --- timing and counter acts ---------------------------------------------------

VKCount::VKCount() {
  m_nMultiply = 1.0f;
  m_bOnce = 1;
}
// An act and its props class each set the same defaults in their own constructor. A changed
// default has to be entered in both, here and in the other pairs below.
VKCountProps::VKCountProps() {
  m_nMultiply = 1.0f;
  m_bOnce = 1;
}

// The new value is old times m_nMultiply plus m_nStep, plus a random whole number if m_nRandom is
// set. An owner that is not a counter leaves the act without effect.
void VKCount::Execute() {
  VKCounter *c = OwnerAs<VKCounter>(this, VKCounter::Factory());
  if (!c) return;
  float old = c->m_nValue;
  float now = old * m_nMultiply + m_nStep;
  if (m_nRandom != 0) now += (float)VKRandomMod(m_nRandom);
  c->m_nValue = now;
  float t = c->m_nTerminal;
  // The terminal counts as reached when it lies between the old and the new value, in either
  // direction and with both ends included. Example: old 9, step 1 and terminal 10 give 9 <= 10 <=
  // 10, so m_OnOver is requested. A step from 7 to 8 requests m_OnElse.
  int32_t target = ((old <= t && t <= now) || (now <= t && t <= old)) ? c->m_OnOver : c->m_OnElse;
  Request(target, 1, 0, m_bOnce != 0, 1);
}

// The operands are applied in a fixed order, and an id that names no counter is skipped. Example:
// value 7, multiply 3, divide 2, modulus 4, add 1, subtract 5 runs 21, 10.5, 2, 3, -2 and ends in
// m_OnNegative.
void VKCalculate::Execute() {
  VKCounter *c = OwnerAs<VKCounter>(this, VKCounter::Factory());
  if (!c) return;
  float v = c->m_nValue;
  if (VKCounter *m = VKGetCounter(m_idMultiply)) v = v * m->m_nValue;
  // A divisor or modulus of 0 leaves the value as it is.
  if (VKCounter *d = VKGetCounter(m_idDivide))
    if (d->m_nValue != 0.0f) v = v / d->m_nValue;
  if (VKCounter *m = VKGetCounter(m_idModule)) {
    // The remainder is taken on whole numbers, so 10.5 counts as 10. A modulus of -1 is answered
    // with 0 directly, because INT32_MIN % -1 overflows. A modulus such as 0.5 truncates to 0 and
    // leaves the value alone, fraction included.
    int32_t a = TruncInt(v), b = TruncInt(m->m_nValue);
    if (b != 0) v = (float)(b == -1 ? 0 : a % b);
  }
  if (VKCounter *a = VKGetCounter(m_idAdd)) v = v + a->m_nValue;
  if (VKCounter *s = VKGetCounter(m_idSub)) v = v - s->m_nValue;
  // Without m_bStore the act only tests: the result picks the request below but the counter keeps
  // its value.
  if (m_bStore != 0) c->m_nValue = v;
  if (v == 0.0f)
    Fire(this, m_OnZero);
  else if (v > 0.0f)
    Fire(this, m_OnPositive);
  else if (v < 0.0f)
    Fire(this, m_OnNegative);
  Stop(this);
}

// A negative field of the time brick means "any" and takes no part in the comparison. With only
// the minute set to 30, minute 29 fires m_OnBefore, minute 30 fires m_OnDuring, and minute 31
// fires m_OnAfter and ends the act.
void VKAlarm::Execute() {
  ClockFields b = TimeOf(GetOwner());
  if (!b || !vkpGame) return;
  const VKGame &g = *vkpGame;
  int32_t d = *b.day, h = *b.hour, m = *b.min, s = *b.sec;
  bool mismatch = (d >= 0 && g.m_Day != d) || (h >= 0 && g.m_Hour != h) || (m >= 0 && g.m_Min != m) ||
                  (s >= 0 && g.m_Sec != s);
  if (mismatch) {
    if ((d >= 0 && g.m_Day < d) || (h >= 0 && g.m_Hour < h) || (m >= 0 && g.m_Min < m) || (s >= 0 && g.m_Sec < s))
      Fire(this, m_OnBefore);
    else
      FireAndStop(this, m_OnAfter);
    return;
  }
  // m_OnAlarm fires once for each distinct game time that matches, while m_OnDuring fires at each
  // execution. If the seconds are left open, each new second within the matching minute counts as
  // a new time.
  if (m_lastd != g.m_Day || m_lasth != g.m_Hour || m_lastm != g.m_Min || m_lasts != g.m_Sec) Fire(this, m_OnAlarm);
  Fire(this, m_OnDuring);
  m_lastd = g.m_Day;
  m_lasth = g.m_Hour;
  m_lastm = g.m_Min;
  m_lasts = g.m_Sec;
}

// Turns an offset from the present game time into an absolute time in the owner brick, which a
// VKAlarm can then wait for. A negative offset leaves its field as it was.
void VKFromNow::Execute() {
  ClockFields b = TimeOf(GetOwner());
  if (b && vkpGame) {
    const VKGame &g = *vkpGame;
    if (m_Sec >= 0) *b.sec = m_Sec + g.m_Sec;
    if (m_Min >= 0) *b.min = m_Min + g.m_Min;
    if (m_Hour >= 0) *b.hour = m_Hour + g.m_Hour;
    if (m_Day >= 0) *b.day = m_Day + g.m_Day;
    // Carries run from seconds up to days and must come before the remainders below, which discard
    // what is carried. Example: day 2, 23:59:50 plus 20 seconds, the other offsets 0, gives 70
    // seconds, minute 60, hour 24 and day 3, and after the remainders 00:00:10 on day 3.
    if (m_Min >= 0) *b.min += *b.sec / 60;
    if (m_Hour >= 0) *b.hour += *b.min / 60;
    if (m_Day >= 0) *b.day += *b.hour / 24;
    if (m_Sec >= 0) *b.sec %= 60;
    if (m_Min >= 0) *b.min %= 60;
    if (m_Day >= 0) *b.hour %= 24;
  }
  Stop(this);
}

// The reverse of VKFromNow: the brick's fields set the game clock. Negative fields leave their
// part of the clock running as it is.
void VKGameTime::Execute() {
  ClockFields b = TimeOf(GetOwner());
  if (b && vkpGame) {
    VKGame &g = *vkpGame;
    if (*b.day >= 0) g.m_Day = *b.day;
    if (*b.hour >= 0) g.m_Hour = *b.hour;
    if (*b.min >= 0) g.m_Min = *b.min;
    if (*b.sec >= 0) g.m_Sec = *b.sec;
  }
  Stop(this);
}

VKWaitProps::VKWaitProps() { m_FlyBack = 30; }

// Keeps a pointer to the template for the later executions and loads the countdown from it, so
// each activation waits the full time again.
void VKWait::OnActivate() {
  PT = &VKTemplateOf<VKWaitProps>(this, VKWaitFactoryInstance);
  counter = PT->m_FlyBack;
}

void VKWait::Execute() {
  // Covers an execution that no OnActivate came before. Only the pointer is fetched; the countdown
  // is not reloaded here.
  if (!PT) PT = &VKTemplateOf<VKWaitProps>(this, VKWaitFactoryInstance);
  counter--;
  // The act fires on the execution that takes the counter from 0 to -1, so an m_FlyBack of 30
  // fires on the 31st and an m_FlyBack of 0 on the first. The exact comparison keeps it from
  // firing again if it were executed further.
  if (counter != -1) return;
  // The stop request goes out before the start request, so an id named by both is asked to stop
  // first and to start afterwards.
  Request(PT->m_OffEnd, 0, 0, 0, 1);
  FireAndStop(this, PT->m_OnEnd);
}

VKSlowDownProps::VKSlowDownProps() { m_FPS = 25; }

// Fills the ring as if the 32 frames before had run exactly at the wanted rate, so the first
// executions neither stall nor rush. At 25 frames per second the stamps run from now - 1280 up to
// now - 40 milliseconds.
void VKSlowDown::Reset() {
  int32_t fps = VKTemplateOf<VKSlowDownProps>(this, VKSlowDownFactoryInstance).m_FPS;
  int32_t now = (int32_t)VKTimer::GetTime();
  for (int32_t i = 0; i < 32; i++) m_Times[i] = fps > 0 ? now + (i - 32) * 1000 / fps : now;
  m_Pos = 0;
}

void VKSlowDown::OnActivate() { Reset(); }

// Limits the frame rate by waiting until 32 frames have taken at least their due time. Since the
// limit covers a window and not each frame alone, frames after a slow one may run faster and catch
// up.
void VKSlowDown::Execute() {
  int32_t fps = VKTemplateOf<VKSlowDownProps>(this, VKSlowDownFactoryInstance).m_FPS;
  int64_t now = (int64_t)VKTimer::GetTime();
  // A rate of 0 or below sets no limit.
  if (fps > 0) {
    int64_t window = 32000 / fps;
    // The slot at m_Pos holds the oldest stamp, the one written 32 executions ago. The sum is made
    // in 64 bits so that it cannot overflow near the end of the 32-bit range.
    int64_t due = (int64_t)m_Times[m_Pos] + window;
    // A stamp from a clock that has since started again never makes the
    // wait longer than one window.
    if (due > now + window) due = now + window;
    // The clock is read anew in each round, and the last reading becomes the stamp for this frame.
    // The time spent waiting is thus part of the record.
    while (now < due) {
      plat::idle();
      now = (int64_t)VKTimer::GetTime();
    }
  }
  m_Times[m_Pos] = (int32_t)now;
  // The mask wraps the index from 31 to 0. It relies on the ring having 32 entries, a power of
  // two, the same size Reset fills.
  m_Pos = (m_Pos + 1) & 31;
}

void VKRandom::OnActivate() { m_startclk = vkpGame ? vkpGame->m_Time : 0; }

void VKRandom::Execute() {
  // A period of 0 still draws its number but never fires.
  int32_t r = VKRandomMod(m_AvgPeriod);
  int32_t elapsed = (vkpGame ? vkpGame->m_Time : 0) - m_startclk;
  bool go = m_AvgPeriod != 0 && r >= elapsed;
  // A counter whose value lies within m_From and m_To replaces the decision made from the period.
  // Outside these bounds, or without a counter, that decision stands.
  if (VKCounter *c = VKGetCounter(m_idCounter)) {
    float v = c->m_nValue;
    // Equal bounds are excluded because the next line divides by their difference.
    if (m_From <= v && v <= m_To && m_From != m_To) {
      int32_t n = TruncInt((v - m_From) / (m_To - m_From));
      // n is 0 below the upper bound: the number is drawn, nothing fires.
      int32_t k = VKRandomMod(n);
      go = n != 0 && k == 0;
    }
  }
  if (go) Fire(this, m_OnRandom);
}

// --- creation, activation and level acts ------------------------------------------

VKCreate::VKCreate() { m_bRecursive = 1; }
VKCreateProps::VKCreateProps() { m_bRecursive = 1; }

// All the work is done at activation, and the act stops even if the id names no template. It is
// therefore active for one activation only.
void VKCreate::OnActivate() {
  if (VKBrickProps *t = VKGetBrickProps(m_Target)) Create(t);
  Stop(this);
}

// The parent is created before its children, and each child brings its own subtree, so creation
// runs from the top down. m_bRecursive 0 limits it to the one brick.
void VKCreate::Create(VKBrickProps *t) {
  if (!vkpGame) return;
  vkpGame->Create(t);
  if (m_bRecursive == 0) return;
  for (VKBrickProps *c = t->GetFirstChild(); c; c = c->GetNext()) Create(c);
}

VKClone::VKClone() { m_nPos = 1; }
VKCloneProps::VKCloneProps() { m_nPos = 1; }

// The first wait is counted from activation, so a periodic clone does not appear at once.
void VKClone::OnActivate() { m_lasttime = vkpGame ? vkpGame->m_Time : 0; }

// With m_period 0 one clone is made and the act ends. Otherwise it stays active and clones again
// whenever the period has passed.
void VKClone::Execute() {
  int32_t clock = vkpGame ? vkpGame->m_Time : 0;
  if (m_period != 0) {
    int32_t wait = m_period;
    // The random part is drawn again at each execution, not once for each period. With m_rand 20
    // it adds at most 19 to the wait.
    if (m_rand != 0) wait += VKRandomMod(m_rand);
    if (wait >= clock - m_lasttime) return;
    // The time is noted before the template and the counter are tested, so an attempt that fails
    // there also uses up its period.
    m_lasttime = clock;
  }
  VKBrickProps *t = VKGetBrickProps(m_idBrick);
  if (!t) return;
  if (VKCounter *c = VKGetCounter(m_idCnt)) {
    // The counter works as a stock. While it is at 0 or below, no clone is made and the act stays
    // active, so it goes on as soon as the counter is refilled.
    if (c->m_nValue <= 0.0f) return;
    c->Count(1.0f, -1.0f, 0);
  }
  if (VKBrick *owner = GetOwner()) owner->Clone(t, m_nPos, m_prims != 0 ? VKCREATE_OWNPRIMS : 0);
  if (m_period == 0) Stop(this);
  if (VKSound *sound = SoundOf(m_idSound)) sound->PlaySound(0);
}

VKActivateProps::VKActivateProps() { m_Keep = 1; }

namespace {

// The six action and the six deactivation ids of an act, in order.
template <class A>
void ActivateLists(A &a, const VKPropID *(&action)[6], const VKPropID *(&deact)[6]) {
  // Gathers the numbered fields so that Execute can loop over them. The pointers lead into the act
  // and are good only as long as it exists.
  const VKPropID *act[6] = {&a.m_Action1, &a.m_Action2, &a.m_Action3, &a.m_Action4, &a.m_Action5, &a.m_Action6};
  const VKPropID *de[6] = {&a.m_Deact1, &a.m_Deact2, &a.m_Deact3, &a.m_Deact4, &a.m_Deact5, &a.m_Deact6};
  for (int k = 0; k < 6; k++) {
    action[k] = act[k];
    deact[k] = de[k];
  }
}

}  // namespace

// The delay comes from the template if it is the act's own props object, otherwise from the act's
// m_Timer. A negative delay is raised to 0, because Execute counts down until it meets exactly 0.
void VKActivate::OnActivate() {
  const VKActivateProps &t = VKTemplateOf<VKActivateProps>(this, VKActivateFactoryInstance);
  timer = GetProps() == &t ? (int32_t)t.m_Timer : (int32_t)m_Timer;
  if (timer < 0) timer = 0;
}

void VKActivate::Execute() {
  // With a delay of 2, two executions only count and the third sends the requests.
  if (timer != 0) {
    timer--;
    return;
  }
  int32_t keep = VKTemplateOf<VKActivateProps>(this, VKActivateFactoryInstance).m_Keep;
  // The act ends itself before it sends its requests, so a request that names this act comes after
  // its own stop.
  Stop(this);
  const VKPropID *action[6], *deact[6];
  ActivateLists(*this, action, deact);
  // Deactivations are sent before actions. An id in both lists is thus asked to stop and then to
  // start again.
  for (const VKPropID *id : deact) Request(*id, 0, 0, 0, keep);
  for (const VKPropID *id : action) Request(*id, 1, 0, 0, keep);
}

// The brick is only flagged for deletion, since this act still runs on its behalf and calls Stop
// afterwards. For an automatic brick the template also loses its resident and automatic flags, the
// same state VKCTRL_CONTROLLED gives in DoCtrlControl.
void VKDestroy::OnActivate() {
  if (VKBrick *owner = GetOwner()) {
    if (owner->IsOnFlag(VKF_AUTOMATIC) && owner->GetProps()) owner->GetProps()->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
    owner->SetFlag(VKF_DELETE);
  }
  Stop(this);
}

namespace {

// -1 stands for "not set". The first index then becomes 0, m_end and m_last become the number of
// children, and the count of passes has no limit.
template <class N>
void NextChildDefaults(N &n) {
  n.m_begin = -1;
  n.m_end = -1;
  n.m_count = -1;
  n.m_last = -1;
}

}  // namespace

VKNextChild::VKNextChild() { NextChildDefaults(*this); }
VKNextChildProps::VKNextChildProps() { NextChildDefaults(*this); }

// The number of children is taken once, here. Execute limits its indices by this number, even if
// children are added or removed meanwhile.
void VKNextChild::OnActivate() {
  VKBrick *owner = GetOwner();
  m_max = owner ? owner->GetNumChildren() : 0;
  if (m_begin < 0)
    m_begin = 0;
  else if (m_begin > m_max)
    m_begin = m_max;
  m_current = m_begin;
}

// Each execution shows one child of the range and then moves on by one. Children from m_last on
// stay active throughout. Example: 5 children, m_begin 0, m_end 3, m_last 4 activate child 0, 1
// and 2 in turn, keep child 4 active and keep child 3 inactive.
void VKNextChild::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  if (m_current < 0) m_current = 0;
  if (m_current > m_max) m_current = m_max;
  if (m_end < 0 || m_end > m_max) m_end = m_max;
  if (m_last < 0 || m_last > m_max) m_last = m_max;
  int32_t i = 0;
  for (VKBrick *c = owner->GetFirstChild(); c; c = c->GetNext(), i++) {
    if (i == m_current || i >= m_last)
      c->Activate();
    else
      c->Deactivate();
  }
  m_current++;
  if (m_current < m_end) return;
  // A count of 0 or 1 means the pass just ended was the last one. A larger count goes down by one
  // for each pass, so 3 gives three passes, and a negative count repeats without end.
  if (m_count >= 0 && m_count < 2) {
    m_current = m_end;
    FireAndStop(this, m_OnFinish);
    return;
  }
  m_current = m_begin;
  if (m_count >= 2) m_count--;
}

// Without the parent or the owner the act returns without stopping, so it tries again at each
// execution until both exist. Once linked it stops.
void VKLink::Execute() {
  VKBrick *parent = GetBrick(m_idParent);
  VKBrick *owner = GetOwner();
  if (!parent || !owner) return;
  owner->Link(parent);
  Stop(this);
}

void VKLoad::OnActivate() { DelayedLevelAction(this, m_FileName, VKDELAY_LOAD); }
void VKRestore::OnActivate() { DelayedLevelAction(this, m_FileName, VKDELAY_RESTORE); }

// The camera is handed over by id, and the act stops whether or not the change was possible.
void VKSetCamera::Execute() {
  if (vkpGame && GetOwner()) vkpGame->SetActiveCamera(GetOwner()->GetID());
  Stop(this);
}

// --- control timeline ----------------------------------------------------------

int VKPropControl::Load(VKFile &file) {
  // The order of the three reads is the layout in the file, so it must not be changed by itself.
  file.ReadInt(i);
  file.ReadInt(timer);
  file.ReadInt(timer2);
  return 1;
}

int VKPropControl::Copy(VKProperty *src) {
  // The source must be a VKPropControl as well: the cast is not checked.
  const VKPropControl *c = static_cast<VKPropControl *>(src);
  i = c->i;
  timer = c->timer;
  timer2 = c->timer2;
  return 1;
}

VKControlProps::VKControlProps() { m_DeactProps = 1; }

// k runs from 0 to 7 and stands for the fields numbered 1 to 8. It is not checked, and the same
// holds for List and TimerOf below, so all three must use the same slot order.
const VKPropControl &VKControlProps::Ctrl(int k) const {
  const VKPropControl *c[8] = {&m_Ctrl1, &m_Ctrl2, &m_Ctrl3, &m_Ctrl4, &m_Ctrl5, &m_Ctrl6, &m_Ctrl7, &m_Ctrl8};
  return *c[k];
}

const VKPropIDList &VKControl::List(int k) const {
  const VKPropIDList *l[8] = {&m_List1, &m_List2, &m_List3, &m_List4, &m_List5, &m_List6, &m_List7, &m_List8};
  return *l[k];
}

int32_t &VKControl::TimerOf(int k) {
  int32_t *t[8] = {&m_Timer1, &m_Timer2, &m_Timer3, &m_Timer4, &m_Timer5, &m_Timer6, &m_Timer7, &m_Timer8};
  return *t[k];
}

// Fixes the frame at which each slot fires. If timer2 is above timer, the frame is drawn from the
// range with both ends included: 10 and 14 give 10 + VKRandomMod(5), at most 14. Otherwise the
// slot fires at timer exactly.
void VKControl::OnActivate() {
  const VKControlProps &t = VKTemplateOf<VKControlProps>(this, VKControlFactoryInstance);
  m_TimerMax = 0;
  for (int k = 0; k < 8; k++) {
    const VKPropControl &c = t.Ctrl(k);
    int32_t &frame = TimerOf(k);
    frame = c.timer;
    if (c.timer2 - c.timer > 0) frame = c.timer + VKRandomMod(c.timer2 - c.timer + 1);
    // The largest frame decides when the timeline is over, so Execute need not look at the slots
    // again for that.
    if (frame > m_TimerMax) m_TimerMax = frame;
  }
  m_Timer = 0;
}

// Slots that share a frame run in slot order within the same execution. The frame counter goes up
// after the slots have run, so with a latest frame of 14 the act ends in the 15th execution, once
// frame 14 has been handled.
void VKControl::Execute() {
  const VKControlProps &t = VKTemplateOf<VKControlProps>(this, VKControlFactoryInstance);
  for (int k = 0; k < 8; k++)
    if (m_Timer == TimerOf(k)) DoControl(t.Ctrl(k), List(k));
  m_Timer++;
  if (m_Timer > m_TimerMax) Deactivate(t.m_DeactProps);
}

namespace {

// Runs f on x and, with tree, on all its descendants (runtime children or
// child templates).
template <class X, class F>
void ForTree(X *x, bool tree, const F &f) {
  // The function is applied to a node before its children. Brothers of the starting node are not
  // visited, because only child lists are walked.
  f(x);
  if (!tree) return;
  for (X *c = x->GetFirstChild(); c; c = c->GetNext()) ForTree(c, tree, f);
}

template <class X>
void DoCtrlControl(int32_t c, X *x) {
  // The first matching bit decides, in the order automatic, resident, controlled. The result holds
  // at most one of the two flags, and a control without any of these bits leaves the flags alone.
  ForTree(x, c & VKCTRL_CTRLTREE, [c](X *y) {
    if (c & VKCTRL_AUTOMATIC)
      y->m_nFlags = (y->m_nFlags & ~VKF_RESIDENT) | VKF_AUTOMATIC;
    else if (c & VKCTRL_RESIDENT)
      y->m_nFlags = (y->m_nFlags | VKF_RESIDENT) & ~VKF_AUTOMATIC;
    else if (c & VKCTRL_CONTROLLED)
      y->m_nFlags = y->m_nFlags & ~(VKF_RESIDENT | VKF_AUTOMATIC);
  });
}

template <class X>
void DoRenderControl(int32_t c, X *x) {
  // Showing takes precedence when both bits are set.
  ForTree(x, c & VKCTRL_RENDERTREE, [c](X *y) {
    if (c & VKCTRL_SHOW)
      y->m_nFlags = y->m_nFlags & ~VKF_HIDDEN;
    else if (c & VKCTRL_HIDE)
      y->m_nFlags = y->m_nFlags | VKF_HIDDEN;
  });
}

// The activation part of a control on the object o and the template p.
void ControlActivation(int32_t c, VKBase *o, VKBaseProps *p) {
  // If both the activate and the deactivate bit are set, activation wins.
  bool on = c & VKCTRL_ACTIVATE;
  if (!on && !(c & VKCTRL_DEACTIVATE)) return;
  if ((c & VKCTRL_ACT_OBJECT) && o) {
    // Without VKCTRL_CALLACTIVATE only the flag is changed and no activation method is called.
    // With it, acts and bricks go through their own Activate or Deactivate, and an object of
    // another main type is left alone.
    if (!(c & VKCTRL_CALLACTIVATE)) {
      on ? o->SetFlag(VKF_ACTIVE) : o->ClrFlag(VKF_ACTIVE);
    } else if (o->GetMainType() == VK_MAINTYPE_ACT) {
      VKAct *a = static_cast<VKAct *>(o);
      on ? a->Activate(1) : a->Deactivate(1);
    } else if (o->GetMainType() == VK_MAINTYPE_BRICK) {
      VKBrick *b = static_cast<VKBrick *>(o);
      on ? b->Activate() : b->Deactivate();
    }
  }
  if ((c & VKCTRL_ACT_TEMPLATE) && p) on ? p->SetFlag(VKF_ACTIVE) : p->ClrFlag(VKF_ACTIVE);
}

}  // namespace

// An id may name a live object, a template, both or neither, so each part below tests the one it
// needs. The steps run in the order activation, then create, delete or clone, then the flag
// changes.
void VKControl::DoControl(const VKPropControl &ctrl, const VKPropIDList &list) {
  if (!vkpGame) return;
  const int32_t c = ctrl.i;
  for (int32_t n = 0; n < list.m_nCount && list.m_pArray; n++) {
    int32_t id = list.m_pArray[n];
    VKBase *o = VKBase::GetObj(id);
    VKBaseProps *p = vkpGame->GetMapObj(id);
    VKBrickProps *pb = p && p->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrickProps *>(p) : nullptr;

    ControlActivation(c, o, p);

    // At most one of create, delete and clone is carried out for an id: the first whose bit is set
    // and whose object or template exists.
    if ((c & VKCTRL_CREATE) && p) {
      if (pb && (c & VKCTRL_RECURSIVE)) {
        VKBrickProps *pp = pb->GetParentProps();
        // The parent's template is handed to Create first, and the resulting brick is passed on as
        // the parent for the tree. A template without a parent is created with null.
        vkpGame->CreateRecursive(pb, pp ? vkpGame->Create(pp) : nullptr);
      } else {
        vkpGame->Create(id);
      }
    } else if ((c & VKCTRL_DELETE) && o) {
      if (o->GetMainType() == VK_MAINTYPE_BRICK) {
        if (c & VKCTRL_DELETENOW) {
          VKBrick::DeleteTree(static_cast<VKBrick *>(o));
          // The pointer is cleared because the object is gone and the brick step further down
          // would otherwise use it. A brick that is only flagged for deletion still exists, so
          // there the pointer stays.
          o = nullptr;
        } else {
          o->SetFlag(VKF_DELETE);
        }
      } else if (o->GetMainType() == VK_MAINTYPE_ACT) {
        VKAct::DeleteAct(static_cast<VKAct *>(o));
        o = nullptr;
      }
    } else if ((c & VKCTRL_CLONE) && pb && GetOwner()) {
      if (c & VKCTRL_RECURSIVE) {
        // The copied tree is not in any child list yet, so it is added to the owner here. Its
        // world position now depends on that new parent and has to be worked out again.
        if (VKBrick *copy = pb->Clone(0)) {
          GetOwner()->AddChildLast(copy);
          copy->InvalidatePos();
        }
      } else {
        GetOwner()->Clone(pb, 0, 0);
      }
    }

    // The object was looked up before the create step, so a brick that came into being in this
    // pass is not changed here. The template bits below do not depend on a live brick.
    if (o && o->GetMainType() == VK_MAINTYPE_BRICK) {
      VKBrick *b = static_cast<VKBrick *>(o);
      if (c & VKCTRL_CTRL_OBJECT) DoCtrlControl(c, b);
      if (c & VKCTRL_RENDER_OBJECT) DoRenderControl(c, b);
    }
    if (pb) {
      if (c & VKCTRL_CTRL_TEMPLATE) DoCtrlControl(c, pb);
      if (c & VKCTRL_RENDER_TEMPLATE) DoRenderControl(c, pb);
    }
  }
}

// --- proximity and collision tests ---------------------------------------------------

namespace {

// The world position of a brick (its world matrix brought up to date).
VKVect WorldPos(VKBrick *b) { return b->GetAbsMatrix().t; }

float Distance(const VKVect &a, const VKVect &b) { return sqrtf((b - a).GetLength2()); }

// The brick of an id when it is a model, else null.
VKBrick *ModelOf(VKBrick *b) { return b && b->IsModel() ? b : nullptr; }

// Whether a brick is an actor (VKActor or derived).
VKActor *ActorOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKActor::Factory()->m_nType) ? static_cast<VKActor *>(b) : nullptr;
}

// The collision test of the two model acts: attacker against sensor; all
// four collision targets on a hit, else m_OnElse. A counter named by
// m_idDepend that holds 0 switches the test off.
template <class A>
void CheckColli(A *a, VKBrick *attacker, VKBrick *sensor) {
  // If either brick is not a model the test does not take place, and not even m_OnElse fires. The
  // same goes for a counter at 0 below.
  if (!ModelOf(attacker) || !ModelOf(sensor)) return;
  if (VKCounter *c = VKGetCounter(a->m_idDepend))
    if (c->m_nValue == 0.0f) return;
  VKColiInfo ci;
  // The flags are used both ways: they say what is wanted before the call, and afterwards they
  // carry VKCOLI_HIT if the bricks met.
  ci.flags = VKCOLI_ALL;
  VKBrick::CheckCollision(attacker, sensor, &ci, -1);
  if (ci.flags & VKCOLI_HIT) {
    Fire(a, a->m_OnColli1);
    Fire(a, a->m_OnColli2);
    Fire(a, a->m_OnColli3);
    Fire(a, a->m_OnColli4);
  } else {
    Fire(a, a->m_OnElse);
  }
}

}  // namespace

VKCheckDist::VKCheckDist() { m_Dist = 20.0f; }
VKCheckDistProps::VKCheckDistProps() { m_Dist = 20.0f; }

// m_OnClose and m_OnFar fire at each execution for as long as their condition holds, while
// m_OnEnter and m_OnLeave fire only at the crossing. At exactly m_Dist neither of the first two
// fires.
void VKCheckDist::Execute() {
  VKBrick *target = GetBrick(m_idTarget);
  VKBrick *owner = GetOwner();
  if (!target || !owner) return;
  VKVect b = WorldPos(owner), t = WorldPos(target);
  float d = Distance(b, t);
  if (d < m_Dist)
    Fire(this, m_OnClose);
  else if (m_Dist < d)
    Fire(this, m_OnFar);
  // The first execution has no earlier positions to compare with. Taking the present ones makes
  // both distances equal, so no crossing is reported.
  if (m_First) {
    m_LastBrick = b;
    m_LastTarget = t;
    m_First = 0;
  }
  if (m_OnEnter == 0 && m_OnLeave == 0) return;
  // The distance of the execution before is worked out from the stored positions. Example with
  // m_Dist 20: 25 before and 18 now fire m_OnEnter, and 18 before and 25 now fire m_OnLeave.
  float d0 = Distance(m_LastBrick, m_LastTarget);
  if (d < m_Dist && m_Dist < d0)
    Fire(this, m_OnEnter);
  else if (d0 < m_Dist && m_Dist < d)
    Fire(this, m_OnLeave);
  m_LastBrick = b;
  m_LastTarget = t;
}

VKCheckGround::VKCheckGround() { m_Range = 5000.0f; }
VKCheckGroundProps::VKCheckGroundProps() { m_Range = 5000.0f; }

// Tests a vertical line through the owner, from m_Range above it to m_Range below it, against the
// ground brick alone. The owner sits in the middle, at time 0.5. If the line misses the ground
// nothing fires.
void VKCheckGround::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKVect p = WorldPos(owner);
  VKVect a = p, b = p;
  a.y = p.y + m_Range;
  b.y = p.y - m_Range;
  VKBrick *ground = GetBrick(m_idGround);
  if (!ground || !vkpGame) return;
  // The result goes into the game's shared collision record and replaces what was there, so
  // requests fired from here can find the details of this hit.
  VKColiInfo &ci = *vkpGame->GetLastColiInfo();
  ci.flags = VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM;
  ground->CheckLineAttacking(a, b, &ci, -1);
  if (!(ci.flags & VKCOLI_HIT)) return;
  // The band around 0.5 counts as touching. With the default range of 5000 the line is 10000 units
  // long, so 0.49 to 0.51 covers 100 units on either side of the owner.
  if (ci.time < 0.49f)
    Fire(this, m_OnAbove);
  else if (ci.time > 0.51f)
    Fire(this, m_OnBelow);
  else
    Fire(this, m_OnCross);
}

// The owner is the attacker and the target the sensor; VKCheckHitMe uses the same test with the
// roles exchanged.
void VKCheckRunTo::Execute() {
  if (VKBrick *target = GetBrick(m_idTarget)) CheckColli(this, GetOwner(), target);
}

void VKCheckHitMe::Execute() {
  if (VKBrick *object = GetBrick(m_idObject)) CheckColli(this, object, GetOwner());
}

// --- motion and following -----------------------------------------------------------

namespace {

// Table sine.

// The inverse of the parent's world matrix (identity without parent).
VKMatrix ParentInverse(VKBrick *b) {
  VKMatrix inv;
  inv.MakeIdentity();
  if (VKBrick *parent = b->GetParent()) inv.Invert(parent->GetAbsMatrix());
  return inv;
}

// One component of the start velocity with its random spread: none when
// the spread's hundredfold truncates to 0.
void Spread(VKPropReal &v, float spread) {
  if (spread == 0.0f) return;
  // The spread is handled in steps of a hundredth. A spread of 0.5 gives n = 50, and draws from 0
  // to 49 change the component by -0.25 to 0.24.
  int32_t n = TruncInt(spread * 100.0f);
  if (n == 0) return;
  v = v + (float)(VKRandomMod(n) - n / 2) / 100.0f;
}

// The follow step shared by VKFollow and VKFollowXYZ: near and far tests on
// d (already restricted by the caller), then a step of at most m_Speed in
// the parent's frame. Returns whether the caller is to move (dl set, I the
// parent's inverse world matrix); an actor owner takes the step itself.
template <class F>
bool FollowStep(F *a, VKBrick *owner, VKVect d, VKVect &dl, VKMatrix &I) {
  float dist = sqrtf(d.GetLength2());
  // Both bounds are inclusive, and at either of them no step is taken. The owner therefore rests
  // within m_Near and gives up from m_Range on, with the request repeated at each execution.
  if (dist <= a->m_Near) {
    Fire(a, a->m_OnNear);
    return false;
  }
  if (a->m_Range <= dist) {
    Fire(a, a->m_OnFar);
    return false;
  }
  I = ParentInverse(owner);
  // Only the 3x3 part is used, because a difference of positions must be turned and scaled but not
  // shifted.
  I.Trf3x3(d, dl);
  // The length is measured again after the change of frame, since a scaled parent alters it. With
  // a length of 50 and m_Speed 20 the step is multiplied by 0.4. A shorter way is covered whole,
  // so the step does not overshoot.
  float len = sqrtf(dl.GetLength2());
  if (len > a->m_Speed) {
    float k = a->m_Speed / len;
    dl.x *= k;
    dl.y *= k;
    dl.z *= k;
  }
  // The move methods of an actor write the matrix from m_Pos, so a step made in the matrix alone
  // would be lost at the next move.
  if (VKActor *actor = ActorOf(owner)) {
    actor->m_Pos.x += dl.x;
    actor->m_Pos.y += dl.y;
    actor->m_Pos.z += dl.z;
    return false;
  }
  return true;
}

// The owner, the target and the owner's parent brought up to date; the
// difference of the target's and owner's world positions.
VKVect FollowDelta(VKBrick *owner, VKBrick *target) {
  if (VKBrick *parent = owner->GetParent()) parent->GetAbsMatrix();
  VKVect o = WorldPos(owner), t = WorldPos(target);
  VKVect d = t - o;
  d.w = 0;
  return d;
}

void MoveLocal(VKBrick *owner, const VKVect &dl) {
  VKVect step = dl;
  step.w = 0;
  owner->mtx.m_Value.TransR(step);
  owner->InvalidatePos();
}

}  // namespace

// The spread is added in the parent's frame, and the sum is then turned into world axes. The
// result overwrites the three components, because the throw flies on without the parent.
void VKThrowStartVelocity(VKBrick *parent, VKPropReal &vx, VKPropReal &vy, VKPropReal &vz, float rx, float ry,
                          float rz) {
  Spread(vx, rx);
  Spread(vy, ry);
  Spread(vz, rz);
  VKVect v{vx, vy, vz, 0}, w = v;
  if (parent) parent->GetAbsMatrix().Trf3x3(v, w);
  vx = w.x;
  vy = w.y;
  vz = w.z;
}

// One step of the flight. The turn is applied to the brick and to its horizontal velocity alike,
// so it keeps flying the way it faces.
void VKThrowFlight(VKBrick *owner, float turn, float grav, VKPropReal &vx, VKPropReal &vy, VKPropReal &vz) {
  if (turn != 0.0f) {
    owner->mtx.m_Value.YRot(turn);
    float s, c;
    VKSinCos(turn, s, c);
    // Both values are copied first, because vx is overwritten before vz is worked out. Example: a
    // quarter turn takes the velocity x 0, z 1 to x 1, z 0.
    float x = vx, z = vz;
    vx = c * x + s * z;
    vz = c * z - s * x;
  }
  if (VKActor *actor = ActorOf(owner)) {
    actor->m_Pos.x += vx;
    actor->m_Pos.y += vy;
    actor->m_Pos.z += vz;
  } else {
    // The brick moves before gravity is taken off, so the first step uses the full start velocity.
    // An actor's vertical velocity is not changed by this function.
    owner->mtx.m_Value.TransR(VKVect{vx, vy, vz, 0});
    owner->InvalidatePos();
    vy = vy - grav;
  }
}

void VKThrow::OnActivate() {
  m_startclk = vkpGame ? vkpGame->m_Time : 0;
  VKBrick *owner = GetOwner();
  VKBrick *parent = owner ? owner->GetParent() : nullptr;
  // Under a parent flagged VKF_CHILDLOCAL the brick stays where it is and keeps its velocity
  // without spread or conversion. Otherwise the velocity is converted first, since that needs the
  // parent, and only then is the brick linked to the root.
  if (owner && !(parent && parent->IsOnFlag(VKF_CHILDLOCAL))) {
    VKThrowStartVelocity(parent, m_vx, m_vy, m_vz, m_randx, m_randy, m_randz);
    VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
    if (root && root != owner) owner->Link(root);
  }
  m_pSound = SoundOf(m_idSound);
  if (m_pSound) m_pSound->PlaySound(1);
}

void VKThrow::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKThrowFlight(owner, m_turn, m_grav, m_vx, m_vy, m_vz);
  int32_t clock = vkpGame ? vkpGame->m_Time : 0;
  // The time limit is passed only when more than m_timeout has gone by, and 0 means no limit.
  // Collision and frame count below can end the flight as well.
  bool done = m_timeout != 0 && clock - m_startclk > m_timeout;
  if (vkpGame && vkpGame->CheckColliAttacking(owner, -1, VKCOLI_SEARCH,
                                              VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM)) {
    Fire(this, m_OnColli1);
    Fire(this, m_OnColli2);
    Fire(this, m_OnColli3);
    done = true;
  }
  if (m_timeoutframe != 0) {
    // Counts executions, not clock time, so with m_timeoutframe 5 the flight ends in the fifth
    // counted execution.
    m_timeframe++;
    if (m_timeframe == m_timeoutframe) done = true;
  }
  if (!done) return;
  FireAndStop(this, m_OnFinish);
  // The sound is stopped only while the id still names the brick found at
  // activation: it may have been deleted since.
  if (m_pSound && SoundOf(m_idSound) == m_pSound) m_pSound->StopSound();
  // The owner is flagged last, after the requests and the sound are dealt with, and it is not
  // deleted on the spot while its act is still running.
  if (m_destroy != 0) owner->SetFlag(VKF_DELETE);
}

namespace {

template <class F>
void FollowDefaults(F &f) {
  f.m_Near = 20.0f;
  f.m_Range = 1000.0f;
  f.m_Speed = 20.0f;
}

}  // namespace

VKFollow::VKFollow() { FollowDefaults(*this); }
VKFollowProps::VKFollowProps() { FollowDefaults(*this); }
VKFollowXYZ::VKFollowXYZ() { FollowDefaults(*this); }
VKFollowXYZProps::VKFollowXYZProps() { FollowDefaults(*this); }

// Records both ends of the turn in world space. The target's orientation is taken once, so the
// owner turns toward the way the target faced at activation and does not track it later.
void VKFollow::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrick *target = GetBrick(m_idTarget);
  if (!owner || !target) return;
  if (!(VKTemplateOf<VKFollowProps>(this, VKFollowFactoryInstance).m_RotSpeed > 0.0f)) return;
  m_Time = 0;
  float ax, ay, az;
  owner->GetAbsMatrix().GetRotation(ax, ay, az);
  m_qSource.FromRot(ax, ay, az);
  // The scale is kept apart because the turn in Execute rebuilds the rotation from a quaternion,
  // which carries no scale.
  owner->mtx.m_Value.GetScale(m_vScale.x, m_vScale.y, m_vScale.z);
  m_qTarget.FromMatrix(target->GetAbsMatrix());
  m_bTurnTaken = true;
}

void VKFollow::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *target = GetBrick(m_idTarget);
  if (!owner || !target) return;
  VKVect dl;
  VKMatrix I;
  // On near, on far and for actor owners FollowStep returns false, so the turn below also pauses
  // or does not take place in these cases.
  if (!FollowStep(this, owner, FollowDelta(owner, target), dl, I)) return;
  float rot = VKTemplateOf<VKFollowProps>(this, VKFollowFactoryInstance).m_RotSpeed;
  // No turn before an activation took its source and target: the untaken
  // axis lengths (zero) would flatten the owner for good.
  if (rot > 0.0f && m_bTurnTaken && m_Time < 1.0f) {
    VKQuaternion q;
    // m_Time is the fraction of the turn done, raised by m_RotSpeed at each step. With 0.25 it
    // passes 0.25, 0.5 and 0.75, and the fourth step takes the target itself, so the turn ends
    // exactly and not on a rounded value.
    if (m_Time + rot >= 1.0f) {
      q = m_qTarget;
      m_Time = 1.0f;
    } else {
      m_Time += rot;
      q = vu0_quat_interpolate(m_qSource, m_qTarget, m_qSource, m_Time);
    }
    VKMatrix R;
    q.ToMatrix(R, VKVect{0, 0, 0, 0});
    VKMatrix &m = owner->mtx.m_Value;
    // The interpolated rotation is in world space, so the parent's inverse brings it into the
    // local frame. After that the kept scale is put back.
    m.Multiply3x3(R, I);
    m.Scale(m_vScale.x, m_vScale.y, m_vScale.z);
  }
  MoveLocal(owner, dl);
}

void VKFollowXYZ::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *target = GetBrick(m_idTarget);
  if (!owner || !target) return;
  // The unused axes are cleared in world space before the step is made, so the near and far tests
  // see only the remaining ones. With m_Type 3 and a difference of 30, 400, 0 the distance counts
  // as 30.
  VKVect d = FollowDelta(owner, target);
  switch (m_Type) {
    case 1: d.z = 0; break;
    case 2: d.x = 0; break;
    case 3: d.y = d.z = 0; break;
    case 4: d.x = d.z = 0; break;
    case 5: d.x = d.y = 0; break;
    default: d.y = 0; break;
  }
  VKVect dl;
  VKMatrix I;
  if (FollowStep(this, owner, d, dl, I)) MoveLocal(owner, dl);
}

// The template's box is relative to the owner and becomes a world box here, once. With the owner
// at x 100, bounds of -10 and 10 become 90 and 110, and they stay there however the owner moves
// later.
void VKFollowBox::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKVect p = WorldPos(owner);
  const VKBox &b = VKTemplateOf<VKFollowBoxProps>(this, VKFollowBoxFactoryInstance).m_Box;
  m_Box = VKBox{b.minx + p.x, b.miny + p.y, b.minz + p.z, b.maxx + p.x, b.maxy + p.y, b.maxz + p.z};
}

// Puts the owner at the target's position, held within the box taken at activation. Without a
// valid target id it follows the active camera instead.
void VKFollowBox::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const VKFollowBoxProps &t = VKTemplateOf<VKFollowBoxProps>(this, VKFollowBoxFactoryInstance);
  VKBrick *target = GetBrick(t.m_Target);
  if (!target && vkpGame) target = vkpGame->GetActiveCamera();
  if (!target) return;
  // A copy is edited, so whatever the target does not provide stays as the owner had it. Since it
  // is a world matrix, it goes back through SetAbsMatrix.
  VKMatrix M = owner->GetAbsMatrix();
  const VKMatrix &tw = target->GetAbsMatrix();
  auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
  VKVect p = tw.t;
  p.x = clamp(p.x, m_Box.minx, m_Box.maxx);
  p.y = clamp(p.y, m_Box.miny, m_Box.maxy);
  p.z = clamp(p.z, m_Box.minz, m_Box.maxz);
  if (t.m_Rotate != 0) M.CopyRotation(tw);
  M.t.x = p.x;
  M.t.y = p.y;
  M.t.z = p.z;
  owner->SetAbsMatrix(M);
}

// The orientation is worked out in world space from the line between the two positions, then
// brought into the owner's frame if it has one.
void VKLookAt::Execute() {
  VKBrick *owner = GetOwner();
  VKBrick *target = GetBrick(m_idTarget);
  if (!owner || !target) return;
  VKVect t = WorldPos(target), o = WorldPos(owner);
  VKMatrix M;
  M.MakeIdentity();
  M.ClearRotation();
  VKVect dir = t - o;
  dir.w = 0;
  M.LookAt(dir);
  VKBrick *parent = owner->GetParent();
  // For an absolute brick, one without a parent, or one whose parent is at the top of the tree,
  // the world rotation is used directly as the local one, and the position is left untouched.
  if (owner->IsOnFlag(VKF_ABSOLUTE) || !parent || !parent->GetParent()) {
    owner->mtx.m_Value.CopyRotation(M);
  } else {
    // Here the whole local matrix is replaced by the product, so the owner's world position has to
    // be part of it or the brick would jump.
    M.t = o;
    owner->mtx.m_Value.Multiply(M, ParentInverse(owner));
  }
  owner->InvalidatePos();
}

// Each axis swings by itself around the centre: an angle of a quarter turn with a scale of 10 puts
// that axis 10 units beyond it.
void VKPlaceHarmonic(VKVect &p, const VKVect &centre, float ax, float ay, float az, float sx, float sy, float sz) {
  p.x = centre.x + VKSin(ax) * sx;
  p.y = centre.y + VKSin(ay) * sy;
  p.z = centre.z + VKSin(az) * sz;
}

void VKHarmonic::OnActivate() {
  // The rest position is taken in the parent's frame. Execute computes each place from it and not
  // from the last place, so errors do not add up over time.
  if (VKBrick *owner = GetOwner()) m_Pos = owner->mtx.m_Value.t;
}

void VKHarmonic::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKPlaceHarmonic(owner->mtx.m_Value.t, m_Pos, m_AngleX, m_AngleY, m_AngleZ, m_ScaleX, m_ScaleY, m_ScaleZ);
  owner->InvalidatePos();
  m_AngleX += m_StepX;
  m_AngleY += m_StepY;
  m_AngleZ += m_StepZ;
}

// --- camera tie ---------------------------------------------------------------------

namespace {

template <class T>
void TieDefaults(T &t) {
  t.m_StrX = 0.5f;
  t.m_MaxX = VK_HALF_PI;
  t.m_StrY = 0.5f;
  t.m_MaxY = VK_HALF_PI;
  t.m_StrZ = 0.8f;
  t.m_MinDist = 2.0f;
  t.m_MaxDist = 14.0f;
  t.m_AccelMax = 1.0f;
}

// An angle moved toward 0 by at most step.
void Decay(VKAngle &a, float step) {
  // The change is limited to the angle's own size, so it stops at 0 and does not swing past it.
  // With a step of about 0.098, an angle of 0.05 becomes 0 and -0.3 becomes about -0.202.
  float m = fabsf(a) < step ? fabsf(a) : step;
  a = a > 0 ? a - m : a + m;
}

}  // namespace

VKTie::VKTie() { TieDefaults(*this); }
VKTieProps::VKTieProps() { TieDefaults(*this); }

// Places the view behind P: the offset is given in the turned frame, with dist along negative z.
// With both angles and both offsets 0 and a distance of 8, it stands at P plus 0, 0, -8. The
// position is stored last, after the rotation has been used.
void VKTie::View(VKMatrix &m, const VKVect &P, VKAngle h, VKAngle p, float ox, float oy, float dist) {
  m.MakeIdentity();
  m.YRot(h);
  m.XRot(p);
  VKVect off;
  m.Trf3x3(VKVect{ox, oy, -dist, 0}, off);
  VKVect c = P;
  c.x += off.x;
  c.y += off.y;
  c.z += off.z;
  m.t = c;
}

// Hangs the owner behind an actor. Distance and angles are derived from the actor's speed and turn
// rates, the view is set, and if something blocks the line to the actor other angles are tried.
void VKTie::Execute() {
  VKBrick *owner = GetOwner();
  // A target that is not an actor is left alone.
  VKActor *A = ActorOf(GetBrick(m_idTarget));
  if (!owner || !A) return;
  const float s0 = 0.09817477f;
  float mid = (m_MinDist + m_MaxDist) / 2;

  // The change since the last execution starts a catch-up of m_Speed toward the actor's speed.
  // After a start, m_AccelCount keeps further changes from being looked at until it has counted
  // down from 10.
  float dv = A->m_Speed - m_SpeedOld;
  if (m_AccelCount == 0) {
    if (dv > 0) {
      m_AccelCount = 10;
      m_Accel = m_AccelMax;
    } else if (dv < 0) {
      m_AccelCount = 10;
      m_Accel = -m_AccelMax;
    }
  } else {
    m_AccelCount--;
  }
  // m_Speed trails the actor's speed, and the gap is added to the distance. Example with the
  // defaults: the actor goes from 0 to 3, m_Speed runs 1, 2, 3, and the distance runs 10, 9, 8,
  // where 8 is the middle of 2 and 14.
  m_Speed += m_Accel;
  if ((m_Accel > 0 && m_Speed > A->m_Speed) || (m_Accel < 0 && m_Speed < A->m_Speed)) {
    m_Speed = A->m_Speed;
    m_Accel = 0;
  }
  m_Dist = mid + A->m_Speed - m_Speed;
  // When the actor slows down the gap turns negative; the distance then stays at the middle
  // instead of shrinking.
  if (m_Dist < mid) m_Dist = mid;

  // The view swings against the actor's turn, in whole numbers only. With m_StrY 0.5 and a turn
  // rate of 0.6 the product is 1.2, which gives -1; the limits below then apply.
  float heading = -(float)TruncInt((1.0f - m_StrY) * A->m_roty * 4.0f);
  float pitch = -(float)TruncInt((1.0f - m_StrX) * A->m_rotx * 4.0f);
  m_SpeedOld = A->m_Speed;
  if (heading > m_MaxY)
    heading = m_MaxY;
  else if (heading < -m_MaxY)
    heading = -m_MaxY;
  if (pitch > m_MaxX)
    pitch = m_MaxX;
  else if (pitch < -m_MaxX)
    pitch = -m_MaxX;
  float dist = m_Dist;
  if (dist < m_MinDist)
    dist = m_MinDist;
  else if (dist > m_MaxDist)
    dist = m_MaxDist;

  // The angles left from an earlier evasion fade by one step at each execution, which brings the
  // view back gradually once the way is clear.
  Decay(m_ViewAngleX, s0);
  Decay(m_ViewAngleY, s0);
  pitch += m_ViewAngleX;
  heading += m_ViewAngleY;

  const VKVect P = A->mtx.m_Value.t;
  VKMatrix M;
  View(M, P, heading + A->m_diry, pitch + A->m_dirx, m_CamPosX, m_CamPosY, dist);
  // The regular view is set before the line test, so it stands if there is no game or nothing is
  // in the way.
  owner->SetRelMatrix(M);
  owner->InvalidatePos();
  if (!vkpGame) return;
  const int32_t flags = VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM;
  if (!vkpGame->CheckLineAttacking(P, M.t, -1, A, VKCOLI_SEARCH, flags)) return;

  // Probes: pitch up, pitch down, heading up, heading down, each a step
  // farther per round; the first clear one is kept a step beyond.
  float s = s0, last = s0;
  for (; s < VK_HALF_PI_LOW; s += s0) {
    last = s;
    const float probes[4][2] = {{0, s}, {0, -s}, {s, 0}, {-s, 0}};  // heading, pitch offsets
    for (const auto &o : probes) {
      View(M, P, heading + o[0] + A->m_diry, pitch + o[1] + A->m_dirx, 0, 0, dist);
      if (vkpGame->CheckLineAttacking(P, M.t, -1, A, VKCOLI_SEARCH, flags)) continue;
      // One step more than the probe is stored because the next execution takes one step off
      // before using it. A view found at two steps is stored as three and comes out as two again,
      // so it holds still.
      m_ViewAngleX = o[1] > 0 ? s + s0 : (o[1] < 0 ? -(s + s0) : 0);
      m_ViewAngleY = o[0] > 0 ? s + s0 : (o[0] < 0 ? -(s + s0) : 0);
      owner->SetRelMatrix(M);
      owner->InvalidatePos();
      return;
    }
  }
  // With no clear view found, M still holds the last probe, the one with the heading lowered by
  // the largest step. The stored angles are set to match it, and that view is used.
  m_ViewAngleX = 0;
  m_ViewAngleY = -last;
  owner->SetRelMatrix(M);
  owner->InvalidatePos();
}
