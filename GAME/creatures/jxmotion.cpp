// The motion kit's small pieces: vector rotations, orientation smoothing,
// the rigid-body integrator, the turn-to-target and constant-step acts, the
// screen-fade model and the collision push-outs.
#include "GAME/creatures/jxmotion.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"

// Rotates vectors and matrices, steps rigid bodies, turns or shifts bricks and pushes them out of
// collisions. The free rotation functions keep no state. JXMove's force methods change its
// acceleration fields; UpdateObject runs the caller's force function on a temporary midpoint
// record and applies the resulting accelerations to the real one. The acts write into their
// owner's local matrix and then invalidate its position. JXColli does the same from the contact in
// vkpGame->m_cinfo, so an attack test must have filled that record before Exclude runs.
JXTurnToTargetFactory JXTurnToTargetFactoryInstance("JXTurnToTarget", VKBrick::Factory);
JXSzroFactory JXSzroFactoryInstance("JXSzro", VKBrick::Factory);
JXScreenFadeModelFactory JXScreenFadeModelFactoryInstance("JXScreenFadeModel", &QVVirtualModelFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(JXTurnToTarget, JX_TURNTOTARGET_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXSzro, JX_SZRO_FIELDS)
VK_PROP(JXScreenFadeModel, VKPropInt, lifespan)

JXTurnToTarget::~JXTurnToTarget() = default;
JXSzro::~JXSzro() = default;
JXScreenFadeModel::~JXScreenFadeModel() = default;
VKActFactory *JXTurnToTarget::GetActFactory() { return &JXTurnToTargetFactoryInstance; }
VKActFactory *JXTurnToTarget::Factory() { return &JXTurnToTargetFactoryInstance; }
VKActFactory *JXSzro::GetActFactory() { return &JXSzroFactoryInstance; }
VKActFactory *JXSzro::Factory() { return &JXSzroFactoryInstance; }
VKBrickFactory *JXScreenFadeModel::GetBrickFactory() { return &JXScreenFadeModelFactoryInstance; }
VKBrickFactory *JXScreenFadeModel::Factory() { return &JXScreenFadeModelFactoryInstance; }

JXTurnToTargetProps::JXTurnToTargetProps() {
  JX_TURNTOTARGET_FIELDS(VK_FIELD_DEFAULT)
}
JXSzroProps::JXSzroProps() {
  JX_SZRO_FIELDS(VK_FIELD_DEFAULT)
}
JXScreenFadeModel::JXScreenFadeModel() { lifespan = 40; }
JXScreenFadeModelProps::JXScreenFadeModelProps() { lifespan = 40; }

void JXScreenFade(int) {}

// --- angles and rotations ----------------------------------------------------------------


float JXAcos(float c) { return acosf(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c); }

void Forgat(VKVect &axis, VKVect &v, VKVect &out, float angle) {
  float s, c;
  VKSinCos(angle, s, c);
  // Between two vectors * is the dot product, so p is the part of v along the axis, which the turn
  // leaves alone; the rest w turns in its plane. A non-unit axis would scale p by its squared
  // length.
  VKVect p = axis * (axis * v);
  VKVect w = v - p;
  VKVect aw;
  aw.CrossProduct(axis, w);
  VKVect r = p + w * c + aw * s;
  out.x = r.x;
  out.y = r.y;
  out.z = r.z;
}

void RotateVector(VKVect &axis, VKVect &v, VKVect &out, float c) {
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  float s = sqrtf(1.0f - c * c);
  VKVect p = axis * (v * axis);
  VKVect q = v - p;
  float r = q.GetLength();
  // A v on the axis has no perpendicular part, and dividing by its zero length would spoil the
  // result.
  if (r == 0.0f) {
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    return;
  }
  VKVect qn = q / r;
  VKVect aq;
  aq.CrossProduct(axis, qn);
  VKVect res = p + qn * (c * r) + aq * (s * r);
  out.x = res.x;
  out.y = res.y;
  out.z = res.z;
}

void JXSmoothMatrix(VKMatrix &a, VKMatrix &b, VKMatrix &out, float t) {
  VKMatrix at;
  at.Transpose(a);
  VKMatrix r;
  // r holds b's axes measured in a's frame. With axes stored as rows, its antisymmetric part v
  // points against the turn from a to b, which is why Forgat gets -angle below.
  r.Multiply3x3(b, at);
  // Rij: row i, column j.
  VKVect v{r.vz.y - r.vy.z, r.vx.z - r.vz.x, r.vy.x - r.vx.y, 0};
  // A symmetric r gives no axis to turn about, so out keeps what the caller had in it.
  if (v.GetLength2() == 0.0f) return;
  VKVect axis;
  a.Trf3x3(v, axis);
  axis.Normalize();
  // An X axis equal in both matrices is itself the turning axis and would project to nothing
  // below, so the angle is then measured on Y.
  bool sameX = a.vx.x == b.vx.x && a.vx.y == b.vx.y && a.vx.z == b.vx.z;
  VKVect pa = sameX ? a.vy : a.vx;
  VKVect pb = sameX ? b.vy : b.vx;
  pa = pa - axis * (pa * axis);
  pb = pb - axis * (pb * axis);
  pa.Normalize();
  pb.Normalize();
  // The factor keeps the cosine short of 1 and -1; even equal projections give about 0.0045
  // radians.
  float angle = JXAcos((pa * pb) * 0.99999f);
  VKVect x, y;
  Forgat(axis, a.vx, x, -angle * t);
  Forgat(axis, a.vy, y, -angle * t);
  out.vx.x = x.x, out.vx.y = x.y, out.vx.z = x.z;
  out.vy.x = y.x, out.vy.y = y.y, out.vy.z = y.z;
  out.vz.CrossProduct(x, y);
}

// --- JXMove ---------------------------------------------------------------------------------

void JXMove::UpdateObject(float dt, void (*forces)(JXMove &), int mode) {
  if (mode != 0 && mode != 1) return;
  // A mass or inertia that divides by zero or flips the forces voids the step.
  if (!(mass > 0.0f) || !(inertia > 0.0f)) return;
  float h = dt / 2.0f;
  VKVect &X = orientation.vx, &Z = orientation.vz, &p = orientation.t;
  // Position and axes go half a step ahead, while the velocities stay those at the start. The
  // forces gather in this fresh record, so the caller's own acceleration fields take no part in
  // the step.
  JXMove mid;
  mid.orientation = orientation;
  mid.orientation.t = p + velocity * h;
  VKVect wh = rotvelocity * h;
  mid.orientation.vz = Z + TRCross(wh, Z);
  mid.orientation.vx = X + TRCross(wh, X);
  mid.orientation.Normalize2();
  mid.velocity = velocity;
  mid.rotvelocity = rotvelocity;
  mid.mass = mass;
  mid.inertia = inertia;
  mid.object = object;
  if (forces) forces(mid);
  const VKVect a = mid.acceleration, al = mid.rotacceleration;
  // Position must be advanced before velocity. From rest with a = 2 and dt = 1 it moves (0 + 2 *
  // 0.5) * 1 = 1; with velocity updated first it would move 3.
  p += (velocity + a * h) * dt;
  velocity += a * dt;
  VKVect w2 = (rotvelocity + al * h) * dt;
  VKVect nz = Z + TRCross(w2, Z), nx = X + TRCross(w2, X);
  Z = nz;
  X = nx;
  orientation.Normalize2();
  rotvelocity += al * dt;
}

void JXMove::ForceSpeed(VKVect &target, float k) { acceleration += (target - velocity) * k / mass; }

void JXMove::ForcePos(VKVect &target, float k) { acceleration += (target - orientation.t) * k / mass; }

void JXMove::ForcePos2(VKVect &target, float k) {
  VKVect d = target - orientation.t;
  // Signed distance ahead: a target 3 in front and 4 to the side gives 3, so the pull is 3 * k /
  // mass along Z.
  float dz = d * orientation.vz;
  if (dz <= 0.0f) return;
  acceleration += orientation.vz * (k * dz) / mass;
}

void JXMove::ForceSpeedDamp(float k) { acceleration -= velocity * k / mass; }

void JXMove::ForceSpeedDampZO(float kz, float ko) {
  VKVect vz = orientation.vz * (velocity * orientation.vz);
  VKVect vo = velocity - vz;
  acceleration -= (vz * kz + vo * ko) / mass;
}

void JXMove::ForceRollDamp(float k) { rotacceleration -= rotvelocity * k / inertia; }

void JXMove::ForceRollSpeed(VKVect &target, float k) { rotacceleration += (target - rotvelocity) * k / inertia; }

void JXMove::ForceDir(VKVect &dir, float k) {
  VKVect axis = TRCross(orientation.vz, dir);
  axis.Normalize();
  // The half-angle sine grows up to a half turn, where the sine of the full angle would fall back
  // to 0. Inertia is not divided in here, so k scales the angular acceleration directly.
  float angle = JXAcos(0.999f * (orientation.vz * dir));
  rotacceleration += axis * (VKSin(angle / 2.0f) * k);
}

void JXMove::ForceDirXY(VKVect &dir, float k) {
  float pz, hz, pd, hd;
  orientation.vz.GetAngle(pz, hz);
  dir.GetAngle(pd, hd);
  float dh = WrapAngle(hz - hd), dp = WrapAngle(pz - pd);
  VKVect t = VKVect{0, VKSin(dh / 2.0f), 0, 0} + orientation.vx * VKSin(dp / 2.0f);
  // Assigns instead of adding, so torques gathered earlier in the same force function are lost;
  // call this one first.
  rotacceleration.x = t.x * k;
  rotacceleration.y = t.y * k;
  rotacceleration.z = t.z * k;
}

void JXMove::SpinUp(float k) {
  const VKVect &Z = orientation.vz, &Y = orientation.vy;
  // World up without its part along Z is the best upright Y this heading allows. The turn back to
  // it is purely about Z, so the heading is left alone.
  VKVect u = VKVect{0, 1, 0, 0} - Z * Z.y;
  u.Normalize();
  float angle = JXAcos(0.998f * (u * Y));
  float s = VKSin(angle / 2.0f);
  VKVect axis = Z * (TRCross(u, Y) * Z);
  axis.Normalize();
  rotacceleration += axis * (-s * k);
}

void JXMove::MoveToPos(VKVect &target, float, float kpos, float kdampz, float kdampo, float kdir, float kroll,
                       float maxacc) {
  ForcePos2(target, kpos);
  ForceSpeedDampZO(kdampz, kdampo);
  VKVect dir = target - orientation.t;
  dir.Normalize();
  ForceDir(dir, kdir);
  ForceRollDamp(kroll);
  float len = acceleration.GetLength();
  // Limits the whole gathered acceleration, including what was there before the call; the torque
  // is not limited.
  if (len > maxacc) acceleration *= maxacc / len;
}

// --- acts ------------------------------------------------------------------------------------

void JXTurnToTarget::Execute() {
  const auto &t = VKTemplateOf<JXTurnToTargetProps>(this, JXTurnToTargetFactoryInstance);
  VKBrick *owner = GetOwner();
  VKBase *obj = VKBase::GetObj(t.target);
  if (!owner || !obj || obj->GetMainType() != VK_MAINTYPE_BRICK) return;
  VKBrick *target = static_cast<VKBrick *>(obj);
  VKMatrix &ow = owner->GetAbsMatrix();
  VKVect Z = target->GetAbsMatrix().t - ow.t;
  Z.Normalize();
  VKVect X = TRCross(ow.vy, Z), Y = TRCross(Z, X);
  VKMatrix W;
  W.Create(X, Y, Z);
  VKMatrix L = W;
  // The wanted frame is in world space but m is relative to the parent, so it is brought into the
  // parent's space before blending.
  if (VKBrick *parent = owner->GetParent()) {
    VKMatrix inv;
    inv.Invert(parent->GetAbsMatrix());
    L.Multiply(W, inv);
  }
  VKMatrix &m = owner->mtx.m_Value;
  float rate = t.turnrate;
  // A straight blend loses length and right angles, so z2 is normalised and X and Y are rebuilt
  // around it. At rate 1 the owner faces the target at once.
  VKVect z2 = m.vz + (L.vz - m.vz) * rate;
  z2.Normalize();
  VKVect y2 = m.vy + (L.vy - m.vy) * rate;
  VKVect x2 = TRCross(y2, z2);
  x2.Normalize();
  VKVect y3 = TRCross(z2, x2);
  m.vx.x = x2.x, m.vx.y = x2.y, m.vx.z = x2.z;
  m.vy.x = y3.x, m.vy.y = y3.y, m.vy.z = y3.z;
  m.vz.x = z2.x, m.vz.y = z2.y, m.vz.z = z2.z;
  owner->InvalidatePos(0);
}

void JXSzro::Execute() {
  const auto &t = VKTemplateOf<JXSzroProps>(this, JXSzroFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKMatrix &m = owner->mtx.m_Value;
  m.t += m.vx * (float)t.m_speedx + m.vy * (float)t.m_speedy + m.vz * (float)t.m_speedz;
  owner->InvalidatePos(0);
}

// --- push-outs ---------------------------------------------------------------------------------

void JXColli::Exclude(VKBrick *brick, float bounce) {
  if (!brick || !vkpGame) return;
  // The record of the brick's own attack test: the attack side is the
  // brick's, the sensor side what it hit.
  const VKColiInfo &ci = vkpGame->m_cinfo;
  const VKColiSide &my = ci.attack, &other = ci.sensor;
  float rest = 1.0f - ci.time;
  VKVect d = other.cpos - my.cpos;
  VKVect m = my.move;
  VKVect n = other.cnorm;
  VKMatrix &local = brick->mtx.m_Value;
  // Takes back the part of the move after the contact. With move (4, -4, 0), time 0.75 and normal
  // (0, 1, 0), that is (1, -1, 0); bounce 0 then goes on by (1, 0, 0), bounce 1 by (1, 1, 0), d
  // aside.
  local.t += d - m * rest;
  brick->InvalidatePos(0);
  brick->SetOldMatrix(nullptr);
  VKVect m2 = m - n * ((bounce + 1.0f) * (m * n));
  local.t += m2 * rest + d;
  brick->InvalidatePos(0);
}

int JXColli::BgrExclude(VKBrick *brick, float bounce, int tries) {
  if (!brick || !vkpGame) return 0;
  int pushed = 0;
  // A push can lead into another surface, so the test is repeated until it finds nothing or the
  // tries run out.
  for (int i = 0; i < tries; i++) {
    if (!vkpGame->CheckColliAttacking(brick, 1, VKCOLI_SEARCH, 14)) break;
    Exclude(brick, bounce);
    pushed = 1;
  }
  return pushed;
}
