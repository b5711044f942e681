// The tentacles of the crystal-core stage.
//
// QVTentacleAct sits on a skinned model (VKSkeletonModel) hanging under a
// brick that a spline mover drives; the model's child bricks are its
// segments, whose collision primitives report to the act and whose first
// children are particle emitters. The tentacle looks for a flying crystal
// among the children of m_crystallink (nearer than 104, not 30 or more
// below it, on the far side of the line toward the mover's target), reaches
// for it, draws it down to its base where the crystal feeds the core, and
// destroys it. A sonar hit on the held crystal, or a hit of attack group
// 0x20 on a segment while it pulls, makes it let go. 'DAMG' hurts it
// outside its pain window; the third hurt kills it: it sways, fades and is
// gone 360 frames later.
//
// The shape: 26 centre-line points in the model's own space, moved each
// frame by the motion programs of the bits of m_control (1 reach, 2 pull,
// 4 idle sway, 8 roll out, 0x20 pain shake, 0x40 dying sway), run in bit
// order over the bits set after the state step. Each program but the shake
// pulls the points toward a chain of 4-long segments built from the
// model's origin, bent about their x axes. The bones of the chain below
// the skeleton's root (25 at most) then take the frames of the points and
// the mesh is re-skinned and its bounding box recomputed, every frame.
//
// Without a mover under it (the first act of the model's parent is no
// spline mover, or its target is gone) the side test is left out. On a
// brick that is no skinned model the act refuses (creaturekit.h).
//
// Trace: the state changes (statetrace.h) and the messages (gamemsg.h).
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class QVDoomsCrystalAct;
class VKSkeletonModel;

#define QV_TENTACLE_FIELDS(X) \
  X(VKPropID, m_crystallink)  \
  X(VKPropReal, m_bendlenadd)

class QVTentacleAct : public VKAct {
 public:
  // States (m_substate).
  enum : int32_t { LOOKING = 0, REACHING = 1, FEEDING = 2, HURT = 3, KILLED = 4, DYING = 5 };
  // Motion programs (m_control).
  enum : uint32_t { REACH = 1, PULL = 2, IDLE = 4, ROLLOUT = 8, PAIN = 0x20, DEATH = 0x40 };
  static constexpr int kPoints = 26;
  static constexpr int kBones = 25;
  // The squared reach of the search.
  static constexpr float kReach2 = 10816.0f;

  QV_TENTACLE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = LOOKING;
  uint32_t m_control = 0;
  uint32_t m_adc = 0;
  uint32_t m_painad = 0;
  VKVect m_points[kPoints];
  float m_rotstartlen = 0;
  float m_angle = 0;
  float m_startrot = 0;
  float m_painshift = 0;
  VKHandleRef<VKAct> m_gunact;  // the first act of the parent (the mover)
  QVDeathTest m_death;          // the held crystal
  float m_alpha = 1.0f;
  float m_sinlimrnd = 0;
  float m_hp = 0;

  QVTentacleAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void OnRestore(int arg) override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
  void Execute() override;

  // The nearest crystal that may be taken, into m_death; 1 when one was.
  int FindTarget();
  // Squared distance from the tentacle to the held crystal (0 without one).
  float GetTargetDist();

  // The held crystal's act; null once it is gone.
  QVDoomsCrystalAct *Held();
  // Lets go: the crystal (when it lives) back to orbiting, the roll out and
  // the shake.
  void Release();

 private:
  VKSkeletonModel *Model() const;
  // 1 when the frame ends here (the tentacle is gone).
  int StateStep();
  void Programs();
  void Reach();
  void Pull();
  void Skin();
  // The emitters of the segments that are not running, started.
  void StartEmitters(bool dying);
  // Bends the chain: see the header.
  template <class Bend>
  void Walk(float basePitch, float ease, float grow, Bend bend);
  // The grip point in the world: a point beside point 23, `side` away.
  VKVect Grip(float side);
};

class QVTentacleActProps : public VKActProps {
 public:
  QV_TENTACLE_FIELDS(VK_FIELD_DECLARE)
  QVTentacleActProps();
};

// 'DAMG' only (other codes -1): -1 inside the pain window, else 1.
int32_t QVTentacleMessageHandler(VKBrick *brick, int32_t code, float *args);

using QVTentacleActFactory = VKActFactoryOf<QVTentacleAct, QVTentacleActProps>;
extern QVTentacleActFactory QVTentacleActFactoryInstance;
