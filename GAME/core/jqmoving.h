// JQMoving, the steering record that creature acts embed: it steers the
// act's owner (a VKActor) through its turn rates and speed - to a point
// with braking in time, toward or away from a point, backing off, rolling
// toward an angle, calming the turn rates, a damped push, and keeping the
// owner under the water surface. Every call is one executed frame's step.
#pragma once
#include <cstdint>

#include "VK/simulate.h"
#include "VK/vkact.h"

class JQMoving {
 public:
  uint16_t m_myflags = 0;  // bit 0: Turntopos is in level mode
  VKAct *m_father;         // the owning act; its owner is the actor moved
  VKVect m_base;           // home position
  VKVect m_force;          // push added to the position by ForceHandle
  int16_t m_kerulcou = 0;  // while not 0 Gotopos and Goaway leave the actor alone
  int16_t m_fordoszto = 4; // divisor of the turning steps
  float m_forcelass = 0.99f;  // damping of the push per ForceHandle

  explicit JQMoving(VKAct *father) : m_father(father) {}

  void SetBase(VKVect p) { m_base = p; }
  float GetDist(VKVect p);
  // Turns toward the point (flag bit 0: level out near it); dist gets the
  // distance. 1 when both turn rates reached their targets.
  int Turntopos(float x, float y, float z, float &dist, unsigned short flags, float arrive, float pitchStep,
                float yawStep);
  // Steers to the point, braking in time unless flag bit 1 asks for
  // acceleration only; 1 when within 2 x arrive.
  int Gotopos(float x, float y, float z, unsigned short flags, float arrive, float pitchStep, float yawStep,
              float accel, float brake);
  // Steers away from the point; 1 once farther than dist.
  int Goaway(float x, float y, float z, unsigned short flags, float dist, float pitchStep, float yawStep,
             float accel, float);
  // Backs off by `amount` of speed with the turn rates stopped.
  void Goback(float, float, float amount);
  // Roll rate toward the roll angle target, at most maxStep.
  void ZRot(float target, float maxStep);
  // Turn rates toward 0 through the turning helper; 1 when both landed on
  // their wanted values in this call (always so once both are 0).
  int SmoothRotZero(float pitchStep, float yawStep);
  // Adds the push to the position, then damps it.
  void ForceHandle();
  // Keeps the owner at or below the water surface; 1 when it clamped.
  int Vizszint();

 private:
  VKActor *Owner() const { return static_cast<VKActor *>(m_father->GetOwner()); }
  // Turns the rates toward the pitch and heading of dir in the owner's frame.
  int TurnRates(const VKVect &dir, float pitchStep, float yawStep);
};
