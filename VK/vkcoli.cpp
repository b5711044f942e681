// The pair-test table, the swept test of two primitive lists, and the
// collision record's sides.
#include "VK/vkcoli.h"

#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "VK/vkpairs.h"
#include "VK/vkprim.h"
#include "VK/vkquat.h"

// Tests two chained primitive lists against each other over one step of motion. Each pair is
// brought into the local frame of one of its primitives and handed to the function that a table
// holds for the two types, so the table must be filled first. The pair functions report through
// flags in the shared VKColiInfo; the loop completes the record, and the contact is carried to
// world space at the end if asked. SetBrickSides comes after that, since it reads the primitives,
// motion and time stored by the hit.
int32_t VKPrim::m_PrimTypeNum = 0;
int32_t VKPrim::m_PrimTypes[VKPRIM_TYPES];
VKPrimCheckFunc *VKPrim::m_PrimFuncs[VKPRIM_TYPES][VKPRIM_TYPES];

// --- the table -----------------------------------------------------------------

int VKPrim::RegisterNewType(int32_t type) {
  // A full table refuses the type, and AddCheckFunc then drops the function without storing it.
  if (m_PrimTypeNum >= VKPRIM_TYPES) return -1;
  int n = m_PrimTypeNum;
  m_PrimTypes[n] = type;
  // Clears only the new row and column, up to n: for n = 2 the cells (2,0), (2,1), (2,2) and their
  // mirrors. Later types clear their own cells.
  for (int i = 0; i <= n; i++) m_PrimFuncs[n][i] = m_PrimFuncs[i][n] = nullptr;
  m_PrimTypeNum = n + 1;
  return n;
}

int VKPrim::GetTypeIndex(int32_t type) {
  for (int i = 0; i < m_PrimTypeNum; i++)
    if (m_PrimTypes[i] == type) return i;
  return -1;
}

// Fills one direction only; the mirrored cell stays as it was. The first type is registered before
// the second is looked up, so a pair of equal types gets one index, not two.
void VKPrim::AddCheckFunc(int32_t first, int32_t second, VKPrimCheckFunc *func) {
  int i = GetTypeIndex(first);
  if (i < 0) i = RegisterNewType(first);
  int j = GetTypeIndex(second);
  if (j < 0) j = RegisterNewType(second);
  if (i >= 0 && j >= 0) m_PrimFuncs[i][j] = func;
}

// The first type of a pair is the one whose frame is used, the second the one that is transformed,
// so the order must agree with GetPrimPriority. Pairs not listed, such as section with section or
// box with section, have no function here and CheckIntersection passes over them.
void VKPrim::AddDefaultPrimChecks() {
  const int32_t point = VKPrimPointFactoryInstance.m_nType, sphere = VKPrimSphereFactoryInstance.m_nType,
                section = VKPrimSectionFactoryInstance.m_nType, tri = VKPrimTriangleFactoryInstance.m_nType,
                box = VKPrimBoxFactoryInstance.m_nType, faces = VKPrimFacesFactoryInstance.m_nType,
                regs = VKPrimRegionsFactoryInstance.m_nType;
  AddCheckFunc(point, point, VKCP_PointXPoint);
  AddCheckFunc(sphere, point, VKCP_SphereXPointSphere);
  AddCheckFunc(sphere, sphere, VKCP_SphereXPointSphere);
  AddCheckFunc(section, point, VKCP_SectionXPoint);
  AddCheckFunc(section, sphere, VKCP_SectionXSphere);
  AddCheckFunc(tri, point, VKCP_TriangleXPointSection);
  AddCheckFunc(tri, sphere, VKCP_TriangleXSphere);
  AddCheckFunc(tri, section, VKCP_TriangleXPointSection);
  AddCheckFunc(box, point, VKCP_BoxXPointSphere);
  AddCheckFunc(box, sphere, VKCP_BoxXPointSphere);
  AddCheckFunc(box, box, VKCP_BoxXBox);
  AddCheckFunc(faces, point, VKCP_ModelfacesXPointSection);
  AddCheckFunc(faces, sphere, VKCP_ModelfacesXSphere);
  AddCheckFunc(faces, section, VKCP_ModelfacesXPointSection);
  AddCheckFunc(regs, point, VKCP_ModelregsXPointSection);
  AddCheckFunc(regs, sphere, VKCP_ModelregsXSphere);
  AddCheckFunc(regs, section, VKCP_ModelregsXPointSection);
}

void VKPrim::CheckIntersection(VKPrim *first, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  if (!first || !cur || !info) return;
  int i = GetTypeIndex(first->GetPrimFactory()->m_nType);
  int j = GetTypeIndex(cur->GetPrimFactory()->m_nType);
  if (i < 0 || j < 0) return;
  if (VKPrimCheckFunc *f = m_PrimFuncs[i][j]) f(first, old, cur, info);
}

// --- the swept test of two lists -------------------------------------------------

namespace {

const VKVect kZero{0.0f, 0.0f, 0.0f, 0.0f};

VKVect Point3(const VKVect &v) { return VKVect{v.x, v.y, v.z, 0.0f}; }

// One side's motion over the step and its origin at the contact.
void SetMotion(VKColiSide &side, const VKMatrix *old, const VKMatrix *cur, float time) {
  // A side without an old matrix did not move. Otherwise the origin is taken along the way: from x
  // = 0 to x = 8 at time 0.25 it is 2.
  side.move = old && cur ? Point3(cur->t - old->t) : kZero;
  if (old)
    side.cori = Point3(old->t + side.move * time);
  else if (cur)
    side.cori = Point3(cur->t);
  else
    side.cori = kZero;
}

// p at the moment `time` between its placements under old and cur.
VKVect AtTime(const VKMatrix *old, const VKMatrix &cur, const VKVect &p, float time, bool direction) {
  // Directions use only the 3x3 part, so translation does not affect them. The two transformed
  // results are blended, not the matrices, so a point on a turning body follows the chord, not the
  // arc.
  VKVect now = p, before = p;
  if (direction)
    cur.Trf3x3(p, now);
  else
    cur.Trf(p, now);
  if (!old) return now;
  if (direction)
    old->Trf3x3(p, before);
  else
    old->Trf(p, before);
  return before + (now - before) * time;
}

// The transformed copies of one primitive, reused while the same primitive
// is needed in the same direction again.
struct Moved {
  // Null matches no primitive, so the first pair always fills the copies.
  VKPrim *src = nullptr;
  bool inverse = false;
  VKPrim *old = nullptr, *cur = nullptr;
};

}  // namespace

void VKPrim::CheckPrimCollision(VKPrim *attack, VKMatrix *attackOld, VKMatrix *attackCur, VKPrim *sensor,
                                VKMatrix *sensorOld, VKMatrix *sensorCur, VKColiInfo *info, int32_t mask) {
  if (!attack || !sensor || !info) return;
  // An old placement without a current one gives a motion with no end; such a call is refused.
  if ((attackOld && !attackCur) || (sensorOld && !sensorCur)) return;

  const bool anyOld = attackOld || sensorOld;
  const bool anyCur = attackCur || sensorCur;
  VKMatrix identity;
  identity.MakeIdentity();
  // A side without matrices counts as given in world space, and one without an old matrix as
  // standing still.
  const VKMatrix &aCur = attackCur ? *attackCur : identity;
  const VKMatrix &aOld = attackOld ? *attackOld : aCur;
  const VKMatrix &sCur = sensorCur ? *sensorCur : identity;
  const VKMatrix &sOld = sensorOld ? *sensorOld : sCur;

  // R maps the sensor's local frame into the attacker's; its inverse back.
  VKMatrix rCur, rOld, rCurInv, rOldInv, inv;
  if (anyCur) {
    // With the sensor at x = 12 and the attacker at x = 10, rCur puts the sensor's origin at 2 in
    // the attacker's frame.
    inv.Invert(aCur);
    rCur.Multiply(sCur, inv);
    rCurInv.Invert(rCur);
  }
  if (anyOld) {
    inv.Invert(aOld);
    rOld.Multiply(sOld, inv);
    rOldInv.Invert(rOld);
  }

  Moved moved;
  bool stop = false;
  for (VKPrim *s = sensor; s && !stop; s = s->GetNext()) {
    for (VKPrim *a = attack; a && !stop; a = a->GetNext()) {
      if (!(a->m_AttackGroup & s->m_SensorGroup & mask)) continue;
      // The primitive of higher priority gives the frame; on a tie it is the sensor's.
      const bool attackerIsFrame = s->GetPrimPriority() < a->GetPrimPriority();
      VKPrim *frame = attackerIsFrame ? a : s;
      VKPrim *other = attackerIsFrame ? s : a;
      const bool inverse = !attackerIsFrame;
      // When the attackers give the frame, one transformed sensor serves the whole inner loop. The
      // direction is compared too, since the other direction needs the other matrix.
      if (moved.src != other || moved.inverse != inverse) {
        moved.src = other;
        moved.inverse = inverse;
        moved.cur = anyCur ? other->GetTransformedPrimitive(inverse ? &rCurInv : &rCur, 0) : other;
        moved.old = anyOld && moved.cur ? other->GetTransformedPrimitive(inverse ? &rOldInv : &rOld, 1) : nullptr;
      }
      if (!moved.cur) continue;
      CheckIntersection(frame, moved.old, moved.cur, info);

      if (!(info->flags & VKCOLI_TESTHIT)) continue;
      info->common_group = a->m_AttackGroup & s->m_SensorGroup & mask;
      info->attack.prim = a;
      info->sensor.prim = s;
      SetMotion(info->attack, attackOld, attackCur, info->time);
      SetMotion(info->sensor, sensorOld, sensorCur, info->time);
      // Cleared for the next pair, which would otherwise be taken for a hit even if its test finds
      // nothing.
      info->flags &= ~VKCOLI_TESTHIT;
      // The pair functions write the transformed primitive's contact to the attack side and the
      // frame's to the sensor side. Here the transformed one is the sensor, so the two are
      // exchanged.
      if (attackerIsFrame) {
        VKVect p = info->attack.cpos, n = info->attack.cnorm;
        info->attack.cpos = info->sensor.cpos;
        info->attack.cnorm = info->sensor.cnorm;
        info->sensor.cpos = p;
        info->sensor.cnorm = n;
        info->flags |= VKCOLI_SWAPPED;
      } else {
        info->flags &= ~VKCOLI_SWAPPED;
      }
      // Without VKCOLI_ALL the first hit ends both loops; with it the remaining pairs are tested
      // as well.
      stop = !(info->flags & VKCOLI_ALL);
    }
  }
  // Leaving here keeps an earlier contact in info, already in world space, from being transformed
  // a second time.
  if (!(info->flags & VKCOLI_NEWHIT)) return;
  if (info->time < 1.0f) {
    // Moves the contact slightly earlier: 0.5 becomes 0.49999, and anything below 0.00001 becomes
    // 0. A time of 1 is left alone.
    info->time -= 0.00001f;
    if (info->time < 0.0f) info->time = 0.0f;
  }
  // Both contact points are still in the frame primitive's local space, so the matrices of that
  // side carry both of them.
  const bool swapped = info->flags & VKCOLI_SWAPPED;
  VKMatrix *old = swapped ? attackOld : sensorOld;
  VKMatrix *cur = swapped ? attackCur : sensorCur;
  if ((info->flags & VKCOLI_WORLDPOS) && cur) {
    info->attack.cpos = AtTime(old, *cur, info->attack.cpos, info->time, false);
    info->sensor.cpos = AtTime(old, *cur, info->sensor.cpos, info->time, false);
  }
  if (info->flags & VKCOLI_WORLDNORM) {
    if (cur) {
      // The inverse transpose keeps normals perpendicular to their surface under uneven scaling.
      // It can change their length, as can the blend over time, hence the Normalize calls below.
      VKMatrix curIT, oldIT;
      curIT.InvTranspose(*cur);
      if (old) oldIT.InvTranspose(*old);
      info->attack.cnorm = AtTime(old ? &oldIT : nullptr, curIT, info->attack.cnorm, info->time, true);
      info->sensor.cnorm = AtTime(old ? &oldIT : nullptr, curIT, info->sensor.cnorm, info->time, true);
    }
    info->attack.cnorm.Normalize();
    info->sensor.cnorm.Normalize();
  }
  info->flags &= ~VKCOLI_NEWHIT;
}

// --- the record's sides ------------------------------------------------------------

void VKColiSide::SetBrick(VKBrick *b, VKColiInfo *info) {
  // Climbs while a brick reports to its parent; brick itself stays the one that was hit.
  brick = root = b;
  while (root && root->IsOnFlag(VKF_REPORTPARENT)) root = root->GetParent();

  const float t = info ? info->time : 1.0f;
  if (root) {
    // m_CurMtx is read directly below, so it must be brought up to date first.
    if (root->IsOnFlag(VKF_MTXDIRTY)) root->CalcAbsMatrix();
    const VKVect &now = root->m_CurMtx.t;
    const VKVect &before = root->m_pOldMtx ? root->m_pOldMtx->t : now;
    rori = Point3(now * t + before * (1.0f - t));
  } else {
    rori = kZero;
  }

  // The handler must be an act that is active now and was active in the old flags; the type check
  // comes first because the cast relies on it.
  handler = nullptr;
  if (VKBase *o = prim ? VKBase::GetObj(prim->m_Handler) : nullptr)
    if (o->GetMainType() == VK_MAINTYPE_ACT && o->IsOnFlag(VKF_ACTIVE) && o->IsOnOldFlag(VKF_ACTIVE))
      handler = static_cast<VKAct *>(o);

  VKBrick *body = root ? root : brick;
  // Without such a handler the mass is 0, whatever the brick's own mass is.
  mass = handler && body ? body->GetMass() : 0.0f;

  if (VKMovingPart *part = root ? root->GetMovingPart() : nullptr) {
    state = part->m_ModelState;
    speed = part->m_ModelSpeed;
    spin = part->m_ModelSpin;
    // A moving part that reports no speed gets the step's motion over the frame time: a move of 2
    // in 0.5 gives 4.
    if (speed.x == 0.0f && speed.y == 0.0f && speed.z == 0.0f) speed = Point3(move / vkActFrameTime);
    return;
  }
  state = VKCOLI_STATE_MOVING;
  speed = Point3(move / vkActFrameTime);
  spin = kZero;
  if (!brick || brick->IsOnFlag(VKF_NOSWEEP) || !brick->m_pOldMtx) return;
  const VKMatrix &now = brick->GetAbsMatrix();
  const VKMatrix &before = *brick->m_pOldMtx;
  const VKVect *rows[4] = {&now.vx, &now.vy, &now.vz, &now.t};
  const VKVect *oldRows[4] = {&before.vx, &before.vy, &before.vz, &before.t};
  bool differs = false;
  // The comparison is exact, so a brick that did not move keeps a spin of exactly zero, free of
  // rounding noise from the quaternions.
  for (int i = 0; i < 4 && !differs; i++)
    differs = rows[i]->x != oldRows[i]->x || rows[i]->y != oldRows[i]->y || rows[i]->z != oldRows[i]->z;
  if (!differs) return;
  VKQuaternion q0, q1, dq;
  q0.FromMatrix(before);
  q1.FromMatrix(now);
  dq.GetDiff(q0, q1);
  // The vector part of a unit quaternion is the axis times the sine of half the angle, so twice
  // that is close to the angle in radians for small turns: 0.1 gives about 0.09996. Large turns
  // come out too small, half a turn as 2.
  spin = VKVect{2.0f * dq.x, 2.0f * dq.y, 2.0f * dq.z, 0.0f};
}

// Mode 2 takes the sensor's view and every other value the attacker's; the side returned is the
// opposite one.
VKColiSide *VKColiInfo::SetBrickSides(VKBrick *attacker, VKBrick *sensorBrick, int mode) {
  attack.SetBrick(attacker, this);
  sensor.SetBrick(sensorBrick, this);
  if (mode == 2) {
    my = &sensor;
    other = &attack;
  } else {
    my = &attack;
    other = &sensor;
  }
  return other;
}
