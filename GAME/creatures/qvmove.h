// The steering record and the key-range animation player of the boss
// family and the flying cameras.
//
// QVMove is a plain record that an act embeds to steer the brick it moves:
// a position, a frame of three axes (VZ facing, VY up, VX side), a target,
// a speed along a direction of motion (VN), thrust, braking, drag along and
// across the facing, gravity out of water, and a collision probe that
// pushes the brick out of the level and can start an avoiding manoeuvre.
// Nothing is scaled by the frame time: every operation is one call's step.
// The owner calls, each frame, UpdatePosition, UpdateTarget,
// UpdateTargetDir, its steering operations, a thrust choice (Thrust, Fly or
// MaintainAcceleration), Accel, Go, and where it needs them CheckBackground,
// CheckWater and CalculateTurnCos.
//
// The record has no constructor: Init leaves VX, Scale and (without a
// target) the target fields alone, so the owner value-initialises the
// record (`QVMove m_move = {};`) to start from zeros.
//
// Go writes the brick's local matrix while P0 is read from its world
// matrix: the steered brick hangs under a parent with an identity world
// matrix.
//
// QVAnim plays a key range of a skeleton model: loop, once or ping-pong at
// a speed the owner usually sets from its steering speed; any other type
// stands still. QVTurnPoses then bends every bone additively toward the
// heading and pitch poses by the record's smoothed turn measures.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKBrick;
class VKSkeletonModel;
struct VKColiSide;

struct QVMove {
  int32_t Flags;  // bit 0: in water; the other bits are the owner's
  VKVect P0;
  VKVect VZ;
  VKVect VY;
  VKVect VX;
  float Scale;
  VKVect PrevP0;
  VKVect PrevVZ;
  VKVect PTarget;
  VKVect VTargetY;
  VKVect VTargetZ;
  VKVect VTargetDir;
  float TargetDist;
  float TargetDirTargetZCos;
  float TargetDirVNCos;
  float TargetDirVZCos;
  VKVect VN;  // direction of motion
  float Velocity;
  float MaxVelocity;
  float Acceleration;
  float Brake;
  float ActualAcceleration;
  float SlowDownZ;   // in-water factor kept of the speed along VZ
  float SlowDownXY;  // in-water factor kept of the speed across VZ
  float ActualSlowDownZ;
  float ActualSlowDownXY;
  VKVect Gravity;
  VKVect ActualGravity;
  float TurnRate;
  float HeadingCos;  // smoothed sideways turn (positive toward +VX)
  float PitchCos;    // smoothed up/down turn (positive toward +VY)
  float Avoid;       // -1 .. 1; 1 is no avoidance
  VKVect AvoidNorm;

  enum : int32_t { INWATER = 1 };

  void Init(VKBrick *self, VKBrick *target, int flags, float maxvelocity, float acceleration, float brake,
            float slowdownz, float slowdownxy, float turnrate, float gravity, float velocity);
  void UpdatePosition(VKBrick *brick);
  void UpdatePosition(VKVect vPosition);
  void UpdateTarget(VKBrick *pTarget);
  void UpdateTarget(VKVect vTarget);
  void UpdateTargetDir();

  // Steering: each turns by TurnRate of the gap.
  void TurnToTarget();
  void AvoidTurnToTarget(float avoidrate, float avoidmul);
  void AvoidTarget(float avoidrate, float avoidmul);
  void TurnAhead();
  // Curves toward the target so as to arrive along its facing.
  void LineUpToTarget(float timefactor, float startfactor, float endfactor);
  void SpinUp();
  void SpinToTarget();

  // Thrust choice.
  void Thrust() { ActualAcceleration = Acceleration; }
  void Fly() { ActualAcceleration = 0.0f; }
  // Accelerates while the braking distance to reach v_end stays short of
  // the target, else brakes (-Brake). A Brake of 0 takes the braking
  // branch without the division: no thrust.
  void MaintainAcceleration(float v_end);

  void Push(VKVect &vPush);
  void Accel();
  void Go(VKBrick *brick);
  void GoScale(VKBrick *brick);
  void CalculateTurnCos();
  // Switches the in-water state against the water level at P0.
  void CheckWater();
  // Pushes the brick out of sensor primitives of colligroup (at most three
  // tests against candidates gathered once in the brick's bounding box
  // grown by Velocity; a plain brick's box is its position); with avoid set
  // and Avoid above 0.9 starts an avoiding manoeuvre toward the hit's
  // normal, randomised by three draws. 1 when the brick touched the level;
  // coliside (when given) gets the sensor side of the first hit.
  int CheckBackground(VKBrick *brick, int colligroup, VKColiSide *coliside, int avoid);

  // Tests on the values of the last UpdateTargetDir.
  int CheckTargetDist(float neardist) const { return TargetDist <= neardist; }
  int CheckTargetDist(float mindist, float maxdist) const { return mindist < TargetDist && TargetDist <= maxdist; }
  int CheckTargetDirDist(float neardist, float coslim) const {
    return TargetDist <= neardist && coslim <= TargetDirVZCos;
  }
  int CheckTargetDirDist(float maxdist, float mindist, float coslim) const {
    return TargetDist <= maxdist && mindist < TargetDist && coslim <= TargetDirVZCos;
  }

 private:
  // VZ turned toward dir by TurnRate of the gap.
  void TurnTo(const VKVect &dir);
  // Avoid relaxed toward 1 and the thrust that goes with it.
  void RelaxAvoid(float avoidrate, float avoidmul);
  void WriteAxes(VKBrick *brick, float scale);
};

// The key-range animation player.
struct QVAnim {
  float Min;    // first key
  float Max;    // one past the last key
  float Frame;  // current key time
  float Speed;  // keys per step (negative plays backward)
  float SpeedRate;
  int32_t Type;  // LOOP, ONCE, PINGPONG; anything else stands still

  enum : int32_t { LOOP = 0, ONCE = 1, PINGPONG = 2 };

  // One step: Frame advances by Speed and is folded back into the range by
  // the type's rule; 1 when a fold applied.
  int Step();
  // Poses the skeleton at Frame over the keys (int)Min .. (int)Max - 1.
  void Interpolate(VKSkeletonModel *model) const;
};

// The turning poses over a posed skeleton, applied after QVAnim::Interpolate
// and before SetMatrices: every bone turned by its rotation from key 0 to a
// pose key, scaled by a weight, on top of its current rotation. Heading
// first (headKey, weight -20 x HeadingCos clamped to [-1, 1]), then pitch
// (upKey with min(20 x PitchCos, 1) while PitchCos >= 0, else downKey with
// min(-20 x PitchCos, 1)). A weight of 0 leaves the bones as they are.
void QVTurnPoses(VKSkeletonModel *model, const QVMove &move, int32_t headKey, int32_t upKey, int32_t downKey);
// The two weights QVTurnPoses lays (pitch signed: negative on downKey).
float QVHeadingWeight(const QVMove &move);
float QVPitchWeight(const QVMove &move);
