// The pushable floating object and the matrix smoothing.
#include "GAME/devices/jqtolhato.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/tropical.h"
#include "GAME/creatures/movclass.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"

// Moves a floating body by a velocity and a spin matrix that persist between frames. Execute
// integrates and damps both, moves the owner, then tests the owner's attack spheres and turns a
// hit into new velocity and spin. OnAutoCollision handles contacts from outside: it leaves its
// push in force for the next Execute to consume, but changes the spin at once. Both split an
// effect into a part along the lever from contact to centre and a part across it.
JQTolhatoValamiFactory JQTolhatoValamiFactoryInstance("JQTolhatoValami");
VK_REGISTER_TEMPLATE_FIELDS(JQTolhatoValami, JQ_TOLHATO_FIELDS)
JQTolhatoValamiProps::JQTolhatoValamiProps() { JQ_TOLHATO_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQTolhatoValami::GetActFactory() { return &JQTolhatoValamiFactoryInstance; }
VKActFactory *JQTolhatoValami::Factory() { return &JQTolhatoValamiFactoryInstance; }

namespace {
constexpr float kDegToRad = VK_PI / 180.0f;
const VKVect kZero{0, 0, 0, 0};

}  // namespace

void JQTolhatoValami::OnActivate() {
  v = kZero;
  force = kZero;
  mat.MakeIdentity();
}

void JQTolhatoValami::Spin(VKVect axis, float angle) {
  const VKMatrix r = MovClass::SetAxisRot(axis, angle);
  mat.Multiply3x3(mat, r);
  // Execute multiplies mat into the owner each frame, so rounding errors left here would build up
  // as stretch and shear.
  mat.Normalize2();
}

void JQTolhatoValami::Execute() {
  VKBrick *o = GetOwner();
  if (!o) return;
  const JQTolhatoValamiProps &t = VKTemplateOf<JQTolhatoValamiProps>(this, JQTolhatoValamiFactoryInstance);
  const float damp = t.vasszerell;
  // Push and gravity go in before damping, so they are damped as well. A constant gravity g
  // therefore levels off at g * damp / (1 - damp), which is 99 g at the default 0.99.
  v += force;
  v.y -= t.gravity;
  float ax = 0, ay = 0, az = 0;
  mat.GetRotation(ax, ay, az);
  // Spin is damped by scaling its angles: a turn of 10 degrees a frame about one axis becomes 9.9.
  mat.SetRotation(ax * damp, ay * damp, az * damp);
  v *= damp;
  // Cleared after use, so one contact pushes for one frame only.
  force = kZero;
  VKMatrix &local = o->mtx.m_Value;
  local.t.x += v.x;
  local.t.y += v.y;
  local.t.z += v.z;
  local.Multiply3x3(local, mat);
  o->InvalidatePos(0);
  if (!vkpGame || !vkpGame->CheckColliAttacking(o, 1, VKCOLI_SEARCH, 14)) return;
  const VKColiInfo ci = *vkpGame->GetLastColiInfo();
  VKPrim *p = ci.attack.prim;
  if (!p || !p->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType)) return;
  const VKVect c = static_cast<VKPrimSphere *>(p)->c.m_Value;
  VKVect now, before;
  local.Trf(c, now);
  const VKMatrix old = o->m_pOldMtx ? *o->m_pOldMtx : o->GetAbsMatrix();
  old.Trf(c, before);
  // Movement of the sphere's centre over this frame, which includes what the rotation contributed.
  const VKVect D = now - before;
  local.t += ci.attack.move * ci.time;
  o->InvalidatePos(0);
  const VKVect n = ci.sensor.cnorm;
  // D * n is a dot product. With param12 at 1.1 and an approach of -2 along n, J is 4.2 n,
  // pointing away from the surface.
  const VKVect J = n * (-(1.0f + t.param12) * (D * n));
  VKVect r = local.t - ci.sensor.cpos;
  r.w = 0;
  const float L = r.GetLength();
  if (L == 0.0f) return;  // no lever: neither push nor spin
  const VKVect rh = r / L;
  // The component of J along the lever changes the velocity; the remainder, J - Jp, goes into the
  // spin below.
  const VKVect Jp = rh * (rh * J);
  v += Jp;
  v.w = 0;
  VKVect axis = TRCross(D, rh);
  if (axis.GetLength2() == 0.0f) return;  // head-on: no spin axis
  axis.Normalize();
  Spin(axis, (J - Jp).GetLength() * L * -0.03f * kDegToRad);
  o->InvalidatePos(0);
}

void JQTolhatoValami::OnAutoCollision(VKColiInfo *cinfo, int kind) {
  VKBrick *o = GetOwner();
  if (kind == 2 || !cinfo || !o) return;
  SphereExclude(&force);
  force *= 0.5f;
  VKVect r = o->mtx.m_Value.t - cinfo->sensor.cpos;
  r.w = 0;
  const float L = r.GetLength();
  if (L == 0.0f) return;
  const VKVect rh = r / L;
  VKVect M = cinfo->sensor.move;
  M.w = 0;
  VKVect axis = TRCross(rh, M);
  if (axis.GetLength2() == 0.0f) return;
  axis.Normalize();
  // Sideways part of the toucher's movement. A sideways movement of 2 units gives a spin step of
  // 20 degrees; a movement straight along the lever has already returned above.
  const VKVect Mp = M - rh * (M * rh);
  Spin(axis, Mp.GetLength() * -10.0f * kDegToRad);
}

void JQSmoothMatrix(VKMatrix &a, VKMatrix &b, float t, VKMatrix &out) {
  VKMatrix ainv, d;
  // The transpose stands in for the inverse, which holds only if a's 3x3 part is orthonormal. d
  // then turns a into b, so t = 0 gives a's rotation and t = 1 gives b's.
  ainv.Transpose(a);
  d.Multiply3x3(b, ainv);
  float dx = 0, dy = 0, dz = 0;
  d.GetRotation(dx, dy, dz);
  // Computed before out is written, so out may be the same matrix as b.
  const VKVect tr = a.t + (b.t - a.t) * t;
  VKMatrix r;
  r.MakeIdentity();
  r.SetRotation(t * dx, t * dy, t * dz);
  out.Multiply3x3(r, a);
  out.t = tr;
  out.t.w = a.t.w;
}
