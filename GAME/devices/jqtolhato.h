// The pushable floating object, JQTolhatoValami: a linear velocity and a
// spin (a rotation applied once a frame), both damped every frame by
// "vasszerell"; "gravity" is taken from the vertical velocity each frame.
// What its attack spheres (group 1) hit bounces it with the factor
// 1 + "param12" along the contact normal and turns the off-centre part of
// the bounce into spin (0.03 degrees per unit of impulse times lever);
// what touches it (the automatic-collision pass) pushes it out of itself by
// half the overlap and spins it by 10 degrees per unit of its own sideways
// movement. Degenerate vectors skip: a zero lever skips the push and spin
// of a bounce, a zero spin axis the spin; an attacking primitive that is
// no sphere skips the bounce. State is reset at every activation.
//
// The rotation helpers: Forgat (rotation of a vector about a unit axis) is
// the motion kit's (GAME/creatures/jxmotion.h); JQSmoothMatrix moves from
// one matrix toward another by a fraction, the rotation through its
// rotation angles.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

#define JQ_TOLHATO_FIELDS(X)         \
  X(VKPropReal, gravity, 0.0f)       \
  X(VKPropReal, vasszerell, 0.99f)   \
  X(VKPropReal, param12, 1.1f)

class JQTolhatoValami : public VKAct {
 public:
  VKVect v{0, 0, 0, 0};      // linear velocity, added to the position once a frame
  VKVect force{0, 0, 0, 0};  // push from the collision pass, added by the next Execute
  VKMatrix mat;              // spin (3x3 part)
  VKVect ang{0, 0, 0, 0};

  JQTolhatoValami() { mat.MakeIdentity(); }
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int kind) override;
  // mat followed by the rotation of angle about the unit axis, made
  // orthonormal again.
  void Spin(VKVect axis, float angle);
};

class JQTolhatoValamiProps : public VKActProps {
 public:
  JQ_TOLHATO_FIELDS(VK_FIELD_DECLARE)
  JQTolhatoValamiProps();
};

using JQTolhatoValamiFactory = VKActFactoryOf<JQTolhatoValami, JQTolhatoValamiProps>;
extern JQTolhatoValamiFactory JQTolhatoValamiFactoryInstance;

// out := a moved toward b by the fraction t (translation linearly, the
// rotation by t times the rotation angles of b relative to a).
void JQSmoothMatrix(VKMatrix &a, VKMatrix &b, float t, VKMatrix &out);
