// The actor brick and the generic act library: counters, clocks, delays,
// random triggers, the frame-rate limiter, creation, activation and level
// acts, and the control timeline.
//
// Notation of the comments: "fire T" is Request(T, 1, 0, 0, 1); "fire T and
// stop" the same with the self-deactivation flag; "stop" is Deactivate(1).
// An executed frame is one call of the act's Execute by the frame loop.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkquat.h"

class VKCounter;

// The next random number of the engine generator, taken modulo m with
// signed division (0 .. |m| - 1). A modulus of 0 still draws and gives 0.
int32_t VKRandomMod(int32_t m);

// The counter brick of an id, or null when the id names none.
VKCounter *VKGetCounter(int32_t id);

// The brick factory registered under a class name, found in the factory
// list (usable before the registry is loaded); null when there is none.
VKBrickFactory *VKFindBrickFactoryByName(const char *name);
// The same for an act class.
VKActFactory *VKFindActFactoryByName(const char *name);

// --- actor brick ------------------------------------------------------------

// The plain brick kind is not part of the program yet; the actor derives
// from VKBrick, and its factory names the plain brick factory as its base
// once that is registered.
class VKActor : public VKBrick {
 public:
  VKPropReal m_Mass;
  float m_Speed = 0, m_SpeedMax = 0, m_SpeedMin = 0, m_Accel = 0;
  VKAngle m_rotx = 0, m_roty = 0, m_rotz = 0;  // turn rates per move call
  VKAngle m_dirx = 0, m_diry = 0, m_dirz = 0;  // direction as Euler angles
  VKVect m_Pos, m_PosOld;
  VKAngle m_DirXOld = 0, m_DirYOld = 0, m_DirZOld = 0;
  VKAngle m_DirXBias = 0, m_DirYBias = 0, m_DirZBias = 0;
  VKMatrix mtxOld;  // kept for derived classes

  VKActor();
  ~VKActor() override;
  float GetMass() override { return m_Mass; }
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();

  // Takes the motion state from the local matrix: speed and turn rates 0,
  // position and direction from the matrix, the old values equal to them.
  void Init();
  using VKBrick::Init;
  // One step along the forward axis of the last orientation, then the turn.
  virtual void Move();
  // Move with the forward axis first turned about X by ax, then about Y by ay.
  void Movedir(float ax, float ay);
  // Turn by the rates with the angles wrapped into (-pi, pi], then one step
  // along the new forward axis (no acceleration or limits).
  void Move2();
  // Clamps the local translation into the world map's extent; nothing
  // without a map.
  void LimitPosition();

 private:
  void Step(const VKVect &forward);
};

class VKActorProps : public VKBrickProps {
 public:
  VKPropReal m_Mass;
  VKActorProps();
};

class VKActorFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKActor"; }
  VKBrick *Create() override { return new VKActor; }
  VKBrickProps *CreateProps() override { return new VKActorProps; }
  VKBrickFactory *GetBase() override;
};

// --- timing and counter acts -------------------------------------------------

class VKCount : public VKAct {
 public:
  VKPropReal m_nStep, m_nMultiply;
  VKPropInt m_nRandom;
  VKPropIntList m_bOnce;
  VKCount();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCountProps : public VKActProps {
 public:
  VKPropReal m_nStep, m_nMultiply;
  VKPropInt m_nRandom;
  VKPropIntList m_bOnce;
  VKCountProps();
};

class VKCalculate : public VKAct {
 public:
  VKPropID m_idAdd, m_idSub, m_idMultiply, m_idDivide, m_idModule;
  VKPropIntList m_bStore;
  VKPropID m_OnZero, m_OnPositive, m_OnNegative;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCalculateProps : public VKActProps {
 public:
  VKPropID m_idAdd, m_idSub, m_idMultiply, m_idDivide, m_idModule;
  VKPropIntList m_bStore;
  VKPropID m_OnZero, m_OnPositive, m_OnNegative;
};

class VKAlarm : public VKAct {
 public:
  VKPropID m_OnAlarm, m_OnDuring, m_OnBefore, m_OnAfter;
  int32_t m_lastd = -1, m_lasth = -1, m_lastm = -1, m_lasts = -1;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKAlarmProps : public VKActProps {
 public:
  VKPropID m_OnAlarm, m_OnDuring, m_OnBefore, m_OnAfter;
};

class VKFromNow : public VKAct {
 public:
  VKPropInt m_Day, m_Hour, m_Min, m_Sec;  // negative: the field is not used
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKFromNowProps : public VKActProps {
 public:
  VKPropInt m_Day, m_Hour, m_Min, m_Sec;
};

class VKGameTime : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class VKWaitProps : public VKActProps {
 public:
  VKPropInt m_FlyBack;  // executed frames to wait
  VKPropID m_OnEnd, m_OffEnd;
  VKWaitProps();
};
class VKWait : public VKAct {
 public:
  int32_t counter = 0;
  const VKWaitProps *PT = nullptr;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class VKSlowDownProps : public VKActProps {
 public:
  VKPropInt m_FPS;
  VKSlowDownProps();
};
class VKSlowDown : public VKAct {
 public:
  int32_t m_Times[32] = {};  // millisecond time stamps of the last 32 frames
  int32_t m_Pos = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // As if the last 32 frames had run at exactly m_FPS.
  void Reset();
};

class VKRandom : public VKAct {
 public:
  VKPropInt m_AvgPeriod;
  VKPropID m_idCounter, m_OnRandom;
  VKPropReal m_From, m_To;
  int32_t m_startclk = 0;  // game clock at activation
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKRandomProps : public VKActProps {
 public:
  VKPropInt m_AvgPeriod;
  VKPropID m_idCounter, m_OnRandom;
  VKPropReal m_From, m_To;
};

// --- creation, activation and level acts ---------------------------------------

class VKCreate : public VKAct {
 public:
  VKPropID m_Target;
  VKPropIntList m_bRecursive;
  VKCreate();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  // Builds t's brick (and, recursively, its child templates' bricks).
  void Create(VKBrickProps *t);
};
class VKCreateProps : public VKActProps {
 public:
  VKPropID m_Target;
  VKPropIntList m_bRecursive;
  VKCreateProps();
};

class VKClone : public VKAct {
 public:
  VKPropID m_idBrick;
  VKPropIntList m_nPos, m_prims;
  VKPropID m_idSound, m_idCnt;
  VKPropInt m_period, m_rand;
  int32_t m_lasttime = 0;
  VKClone();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKCloneProps : public VKActProps {
 public:
  VKPropID m_idBrick;
  VKPropIntList m_nPos, m_prims;
  VKPropID m_idSound, m_idCnt;
  VKPropInt m_period, m_rand;
  VKCloneProps();
};

#define VK_ACTIVATE_IDS(X) X(1) X(2) X(3) X(4) X(5) X(6)
#define VK_ACTIVATE_DECLARE(k) VKPropID m_Action##k, m_Deact##k;

class VKActivate : public VKAct {
 public:
  VK_ACTIVATE_IDS(VK_ACTIVATE_DECLARE)
  VKPropInt m_Timer;
  int32_t timer = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKActivateProps : public VKActProps {
 public:
  VK_ACTIVATE_IDS(VK_ACTIVATE_DECLARE)
  VKPropInt m_Timer;
  VKPropIntList m_Keep;  // persist flag of every request
  VKActivateProps();
};

class VKDestroy : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class VKNextChild : public VKAct {
 public:
  VKPropInt m_begin, m_end, m_count, m_last;
  VKPropID m_OnFinish;
  int32_t m_current = 0, m_max = 0;
  VKNextChild();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKNextChildProps : public VKActProps {
 public:
  VKPropInt m_begin, m_end, m_count, m_last;
  VKPropID m_OnFinish;
  VKNextChildProps();
};

class VKLink : public VKAct {
 public:
  VKPropID m_idParent;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKLinkProps : public VKActProps {
 public:
  VKPropID m_idParent;
};

// Load (delayed action 1) or restore (delayed action 2) the level file
// named.
class VKLoad : public VKAct {
 public:
  VKPropText m_FileName;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class VKLoadProps : public VKActProps {
 public:
  VKPropText m_FileName;
};
class VKRestore : public VKAct {
 public:
  VKPropText m_FileName;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class VKRestoreProps : public VKActProps {
 public:
  VKPropText m_FileName;
};

class VKSetCamera : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

// --- proximity and collision tests ------------------------------------------------

// Distance from the owner to a target brick: close and far every executed
// frame, enter and leave once per crossing of m_Dist.
class VKCheckDist : public VKAct {
 public:
  VKPropID m_idTarget, m_OnEnter, m_OnLeave, m_OnClose, m_OnFar;
  VKPropReal m_Dist;
  VKVect m_LastBrick, m_LastTarget;  // world positions at the previous executed frame
  int32_t m_First = 1;               // 1 until the first executed frame
  VKCheckDist();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCheckDistProps : public VKActProps {
 public:
  VKPropID m_idTarget, m_OnEnter, m_OnLeave, m_OnClose, m_OnFar;
  VKPropReal m_Dist;
  VKCheckDistProps();
};

// A vertical segment of 2 m_Range through the owner against a ground
// brick's sensor primitives: above, crossing or below.
class VKCheckGround : public VKAct {
 public:
  VKPropID m_idGround;
  VKPropReal m_Range;
  VKPropID m_OnAbove, m_OnCross, m_OnBelow;
  VKCheckGround();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCheckGroundProps : public VKActProps {
 public:
  VKPropID m_idGround;
  VKPropReal m_Range;
  VKPropID m_OnAbove, m_OnCross, m_OnBelow;
  VKCheckGroundProps();
};

#define VK_CHECKCOLLI_FIELDS(X)                                                                      \
  X(VKPropID, m_idDepend) X(VKPropID, m_OnColli1) X(VKPropID, m_OnColli2) X(VKPropID, m_OnColli3) \
  X(VKPropID, m_OnColli4) X(VKPropID, m_OnElse)

// The owner model's attack primitives against a target model's sensors.
class VKCheckRunTo : public VKAct {
 public:
  VKPropID m_idTarget;
  VK_CHECKCOLLI_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCheckRunToProps : public VKActProps {
 public:
  VKPropID m_idTarget;
  VK_CHECKCOLLI_FIELDS(VK_FIELD_DECLARE)
};

// An object model's attack primitives against the owner model's sensors.
class VKCheckHitMe : public VKAct {
 public:
  VKPropID m_idObject;
  VK_CHECKCOLLI_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKCheckHitMeProps : public VKActProps {
 public:
  VKPropID m_idObject;
  VK_CHECKCOLLI_FIELDS(VK_FIELD_DECLARE)
};

// --- motion and following ------------------------------------------------------

class VKSound;

// The start velocity of a throw: each component spread at random by up to
// half its range (one draw, in x, y, z order, per component whose range
// reaches a hundredth), then turned by the parent's world rotation.
void VKThrowStartVelocity(VKBrick *parent, VKPropReal &vx, VKPropReal &vy, VKPropReal &vz, float rx, float ry,
                          float rz);
// One frame of a throw's flight: the owner and the velocity's x and z turn
// by `turn` about y; an actor moves its m_Pos by the velocity, another
// brick its local matrix, and then loses `grav` of its vertical velocity.
void VKThrowFlight(VKBrick *owner, float turn, float grav, VKPropReal &vx, VKPropReal &vy, VKPropReal &vz);

// Ballistic flight: start velocity with random spread, gravity, turning,
// collision and time-outs.
class VKThrow : public VKAct {
 public:
  VKPropReal m_vx, m_vy, m_vz;  // velocity per executed frame
  VKPropReal m_randx, m_randy, m_randz;
  VKPropAngle m_rotx;  // loaded, not used
  VKPropReal m_grav;
  VKPropAngle m_turn;
  VKPropInt m_timeout, m_timeoutframe, m_destroy;
  VKPropID m_idSound, m_OnColli1, m_OnColli2, m_OnColli3, m_OnFinish;
  int32_t m_timeframe = 0;  // executed frames of flight
  int32_t m_startclk = 0;   // game clock at activation
  VKSound *m_pSound = nullptr;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKThrowProps : public VKActProps {
 public:
  VKPropReal m_vx, m_vy, m_vz;
  VKPropReal m_randx, m_randy, m_randz;
  VKPropAngle m_rotx;
  VKPropReal m_grav;
  VKPropAngle m_turn;
  VKPropInt m_timeout, m_timeoutframe, m_destroy;
  VKPropID m_idSound, m_OnColli1, m_OnColli2, m_OnColli3, m_OnFinish;
};

#define VK_FOLLOW_FIELDS(X)                                                                         \
  X(VKPropID, m_idTarget) X(VKPropReal, m_Near) X(VKPropReal, m_Range) X(VKPropReal, m_Speed) \
  X(VKPropID, m_OnNear) X(VKPropID, m_OnFar)

// Moves toward a target by at most m_Speed per executed frame, turning from
// its own orientation to the target's over 1 / m_RotSpeed frames. The turn
// is taken at an activation that finds the target; without one there is no
// turn (the owner only moves).
class VKFollow : public VKAct {
 public:
  VK_FOLLOW_FIELDS(VK_FIELD_DECLARE)
  float m_Time = 0;  // rotation progress 0..1
  VKQuaternion m_qSource, m_qTarget;
  VKVect m_vScale;  // lengths of the owner's axes
  bool m_bTurnTaken = false;  // m_qSource, m_qTarget and m_vScale were taken
  VKFollow();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKFollowProps : public VKActProps {
 public:
  VK_FOLLOW_FIELDS(VK_FIELD_DECLARE)
  VKPropReal m_RotSpeed;
  VKFollowProps();
};

// VKFollow without turning, restricted to a plane or an axis by m_Type.
class VKFollowXYZ : public VKAct {
 public:
  VKPropIntList m_Type;
  VK_FOLLOW_FIELDS(VK_FIELD_DECLARE)
  VKFollowXYZ();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKFollowXYZProps : public VKActProps {
 public:
  VKPropIntList m_Type;
  VK_FOLLOW_FIELDS(VK_FIELD_DECLARE)
  VKFollowXYZProps();
};

// Keeps the owner at the target's (or the camera's) position clamped into
// a box fixed in the world at activation.
class VKFollowBoxProps : public VKActProps {
 public:
  VKPropID m_Target;
  VKPropBox m_Box;
  VKPropIntList m_Rotate;
};
class VKFollowBox : public VKAct {
 public:
  VKBox m_Box;  // the box in world coordinates
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// Turns the owner to face a target (heading, then pitch).
class VKLookAt : public VKAct {
 public:
  VKPropID m_idTarget;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKLookAtProps : public VKActProps {
 public:
  VKPropID m_idTarget;
};

#define VK_HARMONIC_FIELDS(X)                                                                      \
  X(VKPropAngle, m_AngleX) X(VKPropAngle, m_AngleY) X(VKPropAngle, m_AngleZ) X(VKPropAngle, m_StepX) \
  X(VKPropAngle, m_StepY) X(VKPropAngle, m_StepZ) X(VKPropReal, m_ScaleX) X(VKPropReal, m_ScaleY)   \
  X(VKPropReal, m_ScaleZ)

// Sets p to centre + (sin ax * sx, sin ay * sy, sin az * sz), the sines
// from the table; w is left as it is.
void VKPlaceHarmonic(VKVect &p, const VKVect &centre, float ax, float ay, float az, float sx, float sy, float sz);

// Oscillates the local translation around its value at activation.
class VKHarmonic : public VKAct {
 public:
  VKVect m_Pos;  // centre
  VK_HARMONIC_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};
class VKHarmonicProps : public VKActProps {
 public:
  VK_HARMONIC_FIELDS(VK_FIELD_DECLARE)
};

// --- camera tie ----------------------------------------------------------------

// (m_StrZ is loaded, not used.)
#define VK_TIE_FIELDS(X)     \
  X(VKPropID, m_idTarget)    \
  X(VKPropReal, m_StrX)      \
  X(VKPropAngle, m_MaxX)     \
  X(VKPropReal, m_StrY)      \
  X(VKPropAngle, m_MaxY)     \
  X(VKPropReal, m_StrZ)      \
  X(VKPropReal, m_MinDist)   \
  X(VKPropReal, m_MaxDist)   \
  X(VKPropReal, m_CamPosX)   \
  X(VKPropReal, m_CamPosY)   \
  X(VKPropReal, m_AccelMax)

// Places its owner, as a camera, behind an actor: farther when the actor
// speeds up, leading its turns, and swung aside when the view is blocked.
class VKTie : public VKAct {
 public:
  VK_TIE_FIELDS(VK_FIELD_DECLARE)
  float m_SpeedOld = 0;
  float m_Dist = 8.0f;  // wanted distance
  float m_Speed = 0;    // smoothed speed
  float m_Accel = 0;
  int32_t m_AccelCount = 0;  // frames until the acceleration may turn
  VKAngle m_ViewAngleX = 0, m_ViewAngleY = 0;  // obstacle swing of pitch and heading
  VKTie();
  VKActFactory *GetActFactory() override;
  void Execute() override;

 private:
  // The view at heading h and pitch p behind the point P at distance dist,
  // offset by (ox, oy) in the view frame.
  static void View(VKMatrix &m, const VKVect &P, VKAngle h, VKAngle p, float ox, float oy, float dist);
};
class VKTieProps : public VKActProps {
 public:
  VK_TIE_FIELDS(VK_FIELD_DECLARE)
  VKTieProps();
};

// --- control timeline ---------------------------------------------------------

// One control: the word, the frame at which it runs and the end of a random
// range for the frame.
class VKPropControl : public VKPropButton {
  VK_PROPKIND_BODY(VKPropControl)
  int32_t i = 0, timer = 0, timer2 = 0;
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;
};
VK_PROPKIND_FACTORY(VKPropControl)

#define VK_CONTROL_SLOTS(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8)
#define VK_CONTROL_LIST(k) VKPropIDList m_List##k;
#define VK_CONTROL_CTRL(k) VKPropControl m_Ctrl##k;
#define VK_CONTROL_TIMER(k) int32_t m_Timer##k = 0;

class VKControlProps : public VKActProps {
 public:
  VK_CONTROL_SLOTS(VK_CONTROL_CTRL)
  VK_CONTROL_SLOTS(VK_CONTROL_LIST)
  VKPropIntList m_DeactProps;  // persist flag of the final deactivation
  VKControlProps();
  const VKPropControl &Ctrl(int k) const;  // k = 0..7
};
class VKControl : public VKAct {
 public:
  VK_CONTROL_SLOTS(VK_CONTROL_LIST)
  int32_t m_Timer = 0;     // executed frames since activation
  int32_t m_TimerMax = 0;  // frame of the last control
  VK_CONTROL_SLOTS(VK_CONTROL_TIMER)  // the frame chosen for each control
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // Carries out control c on the objects and templates of the ids in list.
  void DoControl(const VKPropControl &c, const VKPropIDList &list);
  const VKPropIDList &List(int k) const;  // k = 0..7
  int32_t &TimerOf(int k);                // k = 0..7
};

// Control word bits.
enum : int32_t {
  VKCTRL_ACTIVATE = 0x1,
  VKCTRL_DEACTIVATE = 0x2,
  VKCTRL_CREATE = 0x4,
  VKCTRL_DELETE = 0x8,
  VKCTRL_AUTOMATIC = 0x10,
  VKCTRL_RESIDENT = 0x20,
  VKCTRL_CONTROLLED = 0x40,
  VKCTRL_SHOW = 0x80,
  VKCTRL_HIDE = 0x100,
  VKCTRL_CLONE = 0x200,
  VKCTRL_CALLACTIVATE = 0x10000,
  VKCTRL_DELETENOW = 0x20000,
  VKCTRL_RECURSIVE = 0x200000,
  VKCTRL_CTRLTREE = 0x400000,
  VKCTRL_RENDERTREE = 0x800000,
  VKCTRL_ACT_OBJECT = 0x1000000,
  VKCTRL_CTRL_OBJECT = 0x4000000,
  VKCTRL_RENDER_OBJECT = 0x8000000,
  VKCTRL_ACT_TEMPLATE = 0x10000000,
  VKCTRL_CTRL_TEMPLATE = 0x40000000,
  VKCTRL_RENDER_TEMPLATE = (int32_t)0x80000000,
};

using VKCountFactory = VKActFactoryOf<VKCount, VKCountProps>;
using VKAlarmFactory = VKActFactoryOf<VKAlarm, VKAlarmProps>;
using VKFromNowFactory = VKActFactoryOf<VKFromNow, VKFromNowProps>;
using VKGameTimeFactory = VKActFactoryOf<VKGameTime, VKActProps>;
using VKCloneFactory = VKActFactoryOf<VKClone, VKCloneProps>;
using VKCreateFactory = VKActFactoryOf<VKCreate, VKCreateProps>;
using VKActivateFactory = VKActFactoryOf<VKActivate, VKActivateProps>;
using VKCalculateFactory = VKActFactoryOf<VKCalculate, VKCalculateProps>;
using VKLinkFactory = VKActFactoryOf<VKLink, VKLinkProps>;
using VKDestroyFactory = VKActFactoryOf<VKDestroy, VKActProps>;
using VKSetCameraFactory = VKActFactoryOf<VKSetCamera, VKActProps>;
using VKNextChildFactory = VKActFactoryOf<VKNextChild, VKNextChildProps>;
using VKRandomFactory = VKActFactoryOf<VKRandom, VKRandomProps>;
using VKLoadFactory = VKActFactoryOf<VKLoad, VKLoadProps>;
using VKRestoreFactory = VKActFactoryOf<VKRestore, VKRestoreProps>;
using VKWaitFactory = VKActFactoryOf<VKWait, VKWaitProps>;
using VKControlFactory = VKActFactoryOf<VKControl, VKControlProps>;
using VKSlowDownFactory = VKActFactoryOf<VKSlowDown, VKSlowDownProps>;

using VKCheckDistFactory = VKActFactoryOf<VKCheckDist, VKCheckDistProps>;
using VKCheckGroundFactory = VKActFactoryOf<VKCheckGround, VKCheckGroundProps>;
using VKCheckRunToFactory = VKActFactoryOf<VKCheckRunTo, VKCheckRunToProps>;
using VKCheckHitMeFactory = VKActFactoryOf<VKCheckHitMe, VKCheckHitMeProps>;
using VKThrowFactory = VKActFactoryOf<VKThrow, VKThrowProps>;
using VKFollowFactory = VKActFactoryOf<VKFollow, VKFollowProps>;
using VKFollowXYZFactory = VKActFactoryOf<VKFollowXYZ, VKFollowXYZProps>;
using VKFollowBoxFactory = VKActFactoryOf<VKFollowBox, VKFollowBoxProps>;
using VKLookAtFactory = VKActFactoryOf<VKLookAt, VKLookAtProps>;
using VKHarmonicFactory = VKActFactoryOf<VKHarmonic, VKHarmonicProps>;
using VKTieFactory = VKActFactoryOf<VKTie, VKTieProps>;

extern VKActorFactory VKActorFactoryInstance;
extern VKCountFactory VKCountFactoryInstance;
extern VKAlarmFactory VKAlarmFactoryInstance;
extern VKFromNowFactory VKFromNowFactoryInstance;
extern VKGameTimeFactory VKGameTimeFactoryInstance;
extern VKCloneFactory VKCloneFactoryInstance;
extern VKCreateFactory VKCreateFactoryInstance;
extern VKActivateFactory VKActivateFactoryInstance;
extern VKCalculateFactory VKCalculateFactoryInstance;
extern VKLinkFactory VKLinkFactoryInstance;
extern VKDestroyFactory VKDestroyFactoryInstance;
extern VKSetCameraFactory VKSetCameraFactoryInstance;
extern VKNextChildFactory VKNextChildFactoryInstance;
extern VKRandomFactory VKRandomFactoryInstance;
extern VKLoadFactory VKLoadFactoryInstance;
extern VKRestoreFactory VKRestoreFactoryInstance;
extern VKWaitFactory VKWaitFactoryInstance;
extern VKPropControlFactory VKPropControlFactoryInstance;
extern VKControlFactory VKControlFactoryInstance;
extern VKSlowDownFactory VKSlowDownFactoryInstance;
extern VKCheckDistFactory VKCheckDistFactoryInstance;
extern VKCheckGroundFactory VKCheckGroundFactoryInstance;
extern VKCheckRunToFactory VKCheckRunToFactoryInstance;
extern VKCheckHitMeFactory VKCheckHitMeFactoryInstance;
extern VKThrowFactory VKThrowFactoryInstance;
extern VKFollowFactory VKFollowFactoryInstance;
extern VKFollowXYZFactory VKFollowXYZFactoryInstance;
extern VKFollowBoxFactory VKFollowBoxFactoryInstance;
extern VKLookAtFactory VKLookAtFactoryInstance;
extern VKHarmonicFactory VKHarmonicFactoryInstance;
extern VKTieFactory VKTieFactoryInstance;
