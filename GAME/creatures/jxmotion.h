// The motion kit's small pieces: the vector rotations (Forgat about an angle,
// RotateVector about a cosine), the orientation smoothing JXSmoothMatrix,
// the rigid-body integrator JXMove with its force laws, the acts that turn a
// brick toward a target (JXTurnToTarget) or move it by a constant step
// (JXSzro), the screen-fade model without effect, and the push-out of a
// brick from what the last collision test found (JXColli).
#pragma once
#include <cstdint>

#include "GAME/creatures/movclass.h"
#include "GAME/fx/qvmodel.h"
#include "VK/actlib.h"
#include "VK/vkmath.h"

// acos with its argument limited to [-1, 1].
float JXAcos(float c);

// v rotated about the unit axis by the angle (table sine and cosine) into
// out; out may be v.
void Forgat(VKVect &axis, VKVect &v, VKVect &out, float angle);
// v rotated about the unit axis by the angle whose cosine is c (limited to
// [-1, 1]; the angle lies in 0..pi). A v along the axis comes back as it is.
void RotateVector(VKVect &axis, VKVect &v, VKVect &out, float c);
// out's X and Y axes turned from a's toward b's by the fraction t (Z their
// cross product); out's translation is not touched, and nothing changes when
// a and b have the same orientation.
void JXSmoothMatrix(VKMatrix &a, VKMatrix &b, VKMatrix &out, float t);

// --- rigid-body motion --------------------------------------------------------------

class JXMove {
 public:
  void *object = nullptr;    // the owner's, for the force function's use
  VKMatrix orientation;      // axes (Z forward) and position
  VKVect velocity;
  VKVect rotvelocity;        // axis times radians per time unit
  float mass = 1.0f;
  float inertia = 1.0f;
  VKVect acceleration;
  VKVect rotacceleration;
  float dumpz = 1.0f, dumpx = 1.0f, dumpy = 1.0f;  // kept for the caller
  float maxforce = 10.0f;                          // kept for the caller

  // One midpoint step of length dt: the force function runs once on a
  // record standing for the middle of the step. Modes other than 0 and 1 do
  // nothing; so does a mass or inertia of 0 or less.
  void UpdateObject(float dt, void (*forces)(JXMove &), int mode);

  void ForceSpeed(VKVect &target, float k);
  void ForcePos(VKVect &target, float k);
  // A pull along the forward axis toward a point ahead only.
  void ForcePos2(VKVect &target, float k);
  void ForceSpeedDamp(float k);
  void ForceSpeedDampZO(float kz, float ko);
  void ForceRollDamp(float k);
  // A torque turning the forward axis toward the unit direction.
  void ForceDir(VKVect &dir, float k);
  // Sets the torque from the heading difference (about the world Y axis)
  // and the pitch difference (about the own X axis).
  void ForceDirXY(VKVect &dir, float k);
  void ForceRollSpeed(VKVect &target, float k);
  // A torque about the forward axis that keeps the object upright.
  void SpinUp(float k);
  // The ready-made steering toward a point; g0 has no effect; the linear
  // acceleration is limited to maxacc.
  void MoveToPos(VKVect &target, float g0, float kpos, float kdampz, float kdampo, float kdir, float kroll,
                 float maxacc);
  void ColliResponse() {}
};

// --- acts ---------------------------------------------------------------------------------

// Turns its owner toward the "target" brick by "turnrate" of the remaining
// turn each frame.
class JXTurnToTarget : public VKAct {
 public:
  ~JXTurnToTarget() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};

#define JX_TURNTOTARGET_FIELDS(X) \
  X(VKPropReal, turnrate, 1.0f)   \
  X(VKPropID, target, 0)

class JXTurnToTargetProps : public VKActProps {
 public:
  JX_TURNTOTARGET_FIELDS(VK_FIELD_DECLARE)
  JXTurnToTargetProps();
};

// Moves its owner every frame by a constant step along its own axes.
class JXSzro : public VKAct {
 public:
  ~JXSzro() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};

#define JX_SZRO_FIELDS(X)       \
  X(VKPropReal, m_speedx, 0.0f) \
  X(VKPropReal, m_speedy, 0.0f) \
  X(VKPropReal, m_speedz, 0.0f)

class JXSzroProps : public VKActProps {
 public:
  JX_SZRO_FIELDS(VK_FIELD_DECLARE)
  JXSzroProps();
};

// A screen-fade model that does nothing.
class JXScreenFadeModel : public QVVirtualModel {
 public:
  VKPropInt lifespan;
  int32_t timecounter = 0;
  JXScreenFadeModel();
  ~JXScreenFadeModel() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
};

class JXScreenFadeModelProps : public QVVirtualModelProps {
 public:
  VKPropInt lifespan;
  JXScreenFadeModelProps();
};

// The screen-fade trigger; no effect.
void JXScreenFade(int);

// Push-outs from the game's last collision record.
class JXColli {
 public:
  // Moves the brick out of the contact the game's own attack test of the
  // brick recorded (the attack side is the brick's), then along its
  // movement reflected by the bounce factor (0 slides, 1 reflects).
  static void Exclude(VKBrick *brick, float bounce);
  // Up to `tries` attack tests of the brick against the world, each hit
  // followed by Exclude; 1 when at least one push was made.
  static int BgrExclude(VKBrick *brick, float bounce, int tries);
};

using JXTurnToTargetFactory = VKActFactoryOf<JXTurnToTarget, JXTurnToTargetProps>;
using JXSzroFactory = VKActFactoryOf<JXSzro, JXSzroProps>;
using JXScreenFadeModelFactory = VKBuiltinBrickFactory<JXScreenFadeModel, JXScreenFadeModelProps>;
extern JXTurnToTargetFactory JXTurnToTargetFactoryInstance;
extern JXSzroFactory JXSzroFactoryInstance;
extern JXScreenFadeModelFactory JXScreenFadeModelFactoryInstance;
