// Bone-chain motion: the trailing chain, its reaching, and the act that
// drives a skeleton model with it.
#include "GAME/creatures/jxsnake.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxmotion.h"
#include "VK/diag.h"
#include "VK/vkskel.h"

// Makes a row of skeleton bones trail its head like a rope. Each spine bone has an element frame
// kept in the head's space and without the model's scale, so a straight chain runs from the origin
// along -Z. Init has to run first, on a posed skeleton, because it measures the bone lengths. A
// step or a reach then reshapes the frames, and Move3 or MoveNotAnimate writes them into the
// bones. The act repeats the step and the write in each Execute, between posing the model and
// skinning it.
JXSnakeActFactory JXSnakeActFactoryInstance("JXSnakeAct", VKBrick::Factory);

VK_REGISTER_FIELDS(JXSnakeAct, JX_SNAKE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JXSnakeAct, JX_SNAKE_TEMPLATE_FIELDS)

namespace {

// Leaves the row's w alone, so a translation row keeps its own w even when v is a direction.
void SetRow(VKVect &row, const VKVect &v) {
  row.x = v.x;
  row.y = v.y;
  row.z = v.z;
}


const VKVect kUp{0, 1, 0, 0};

}  // namespace

// --- JXSnakeMove ------------------------------------------------------------------------

JXSnakeMove::~JXSnakeMove() { Release(); }

// The null pointers double as the mark of an unset chain: the motion methods test bonematrices and
// return, and Init can call this before each new setup without freeing twice.
void JXSnakeMove::Release() {
  delete[] bonelen;
  delete[] bonematrices;
  delete[] angles;
  bonelen = nullptr;
  bonematrices = nullptr;
  angles = nullptr;
}

bool JXSnakeMove::SpineValid(VKSkeletonModel *m, const int32_t *spine, int32_t count) {
  if (!m || !spine || count < 2 || !m->m_pBones) return false;
  for (int32_t i = 0; i < count; i++)
    if (spine[i] < 0 || spine[i] >= m->m_nBoneNum) return false;
  return true;
}

// Distance from element i to the one ahead of it. A forward element uses the entry before its own,
// a reversed one its own entry: with lengths 2, 3, 4 and direction 2, Seg(1) is 2 and Seg(2) is 4.
float JXSnakeMove::Seg(int32_t i) const {
  if (i <= 0) return bonelen[0];
  return i < direction ? bonelen[i - 1] : bonelen[i];
}

void JXSnakeMove::Init(VKSkeletonModel *m, const int32_t *spine, const int32_t *elbows, int32_t count, float maxang,
                       int32_t firstrev, int32_t rootflag, int32_t elbowcount) {
  Release();
  // A refused setup leaves null arrays, so later steps and reaches return without writing their
  // out frame.
  if (!SpineValid(m, spine, count)) {
    bonecount = 0;
    model = nullptr;
    bones = nullptr;
    return;
  }
  root = rootflag;
  model = m;
  bones = m->m_pBones;
  bonecount = count;
  maxangle = maxang;
  bonenums = spine;
  elbbonenums = elbows;
  elbcount = 0;
  if (elbows && elbowcount >= 0)
    elbcount = elbowcount;
  else if (elbows)
    while (elbows[elbcount] >= 0) elbcount++;
  direction = firstrev;
  bonelen = new float[count]();
  angles = new JXSnakeAngle[count]();
  const VKMatrix &w = m->GetAbsMatrix();
  sclx = w.vx.GetLength();
  scly = w.vy.GetLength();
  sclz = w.vz.GetLength();
  // The model is shifted by minus this bone's position, which puts the head of the chain at the
  // model's parent origin. The shift is scaled per axis because bone positions are unscaled.
  int32_t ref = firstrev != 0 ? spine[0] : spine[1];
  htrans = -bones[ref].m_mGlobal.t;
  htrans.w = 0;
  VKVect &t = m->mtx.m_Value.t;
  t.x = htrans.x * sclx;
  t.y = htrans.y * scly;
  t.z = htrans.z * sclz;
  m->InvalidatePos(0);
  bonematrices = new VKMatrix[count];
  for (int32_t i = 0; i < count; i++) bonematrices[i].MakeIdentity();
  // The last entry stays 0, as no bone follows it. Processed leaves out the last element of a
  // chain with reversed elements, since that entry would be its length.
  for (int32_t i = 0; i + 1 < count; i++)
    bonelen[i] = (bones[spine[i + 1]].m_mGlobal.t - bones[spine[i]].m_mGlobal.t).GetLength();
  float sum = 0;
  // Lays the elements out straight behind the head. With no reversed element and lengths 2 and 3
  // they land at z 0, -2 and -5.
  for (int32_t i = 0; i < Processed(); i++) {
    if (i < firstrev) {
      bonematrices[i].t.z = -sum;
      sum += bonelen[i];
    } else {
      sum += bonelen[i];
      bonematrices[i].t.z = -sum;
    }
  }
}

// The unit direction of v, turned toward z so that it stays within the
// angle whose cosine is c (maxangle) of it; a zero v or one exactly opposite
// z gives z.
VKVect LimitedDirection(VKVect d, VKVect z, float c, float maxangle) {
  d.w = 0;
  if (d.Normalize() == 0.0f) d = z;
  d.w = 0;
  // Both vectors have unit length, so the product is the cosine of the angle between them and a
  // smaller value means too sharp a bend. With maxangle 0.26 and d 0.7 away from z, the result
  // lies 0.26 from z in the same plane.
  if (d * z < c) {
    VKVect axis = TRCross(z, d);
    if (axis.Normalize() == 0.0f) {
      d = z;
    } else {
      axis.w = 0;
      Forgat(axis, z, d, maxangle);
    }
  }
  return d;
}


void JXSnakeMove::MakeaStep(VKMatrix &newm, VKMatrix &oldm, int32_t limit, int32_t orient) {
  if (!bonematrices) return;
  float c = VKCos(maxangle);
  VKMatrix inv, D;
  // D takes a point from the old head's space to the new one's, which holds the body still in the
  // world while the head moves. Its translation loses the scale because the elements have none.
  inv.Invert(newm);
  D.Multiply(oldm, inv);
  if (sclx != 0.0f) D.t.x /= sclx;
  if (scly != 0.0f) D.t.y /= scly;
  if (sclz != 0.0f) D.t.z /= sclz;
  int32_t n = Processed();
  for (int32_t i = 1; i < n; i++) {
    VKMatrix &e = bonematrices[i];
    e.Multiply(e, D);
    // Elements past the limit are carried over by D but not pulled, so they hold their place.
    if (limit != -1 && i > limit) continue;
    const VKMatrix &prev = bonematrices[i - 1];
    VKVect zp = prev.vz;
    zp.w = 0;
    VKVect d = LimitedDirection(prev.t - e.t, zp, c, maxangle);
    // prev was already placed in this pass, so the pull has to run from head to tail. With prev at
    // the origin, Seg 2 and the element 3 behind it on Z, the element ends at z -2.
    VKVect pos = prev.t - d * Seg(i);
    SetRow(e.t, pos);
    SetRow(e.vz, d);
    if (orient) {
      // Roll comes from the predecessor's Y axis, so neighbours do not twist against each other.
      VKVect x = TRUnitW0(TRCross(prev.vy, d));
      SetRow(e.vx, x);
      SetRow(e.vy, TRCross(d, x));
    }
  }
}

void JXSnakeMove::Rebase(VKMatrix &out, bool rigid) {
  // Copied because the loop overwrites element 0, which ends as the identity. The rigid path uses
  // a transpose as the inverse and so needs perpendicular unit axes; MakeaStepBackward rebuilds
  // them just before the call.
  VKMatrix m0 = bonematrices[0];
  out = m0;
  out.t.x *= sclz;
  out.t.y *= sclz;
  out.t.z *= sclz;
  VKMatrix inv;
  if (rigid)
    inv.Transpose2(m0);
  else
    inv.Invert(m0);
  for (int32_t k = 0; k < bonecount; k++) bonematrices[k].Multiply(bonematrices[k], inv);
}

void JXSnakeMove::MakeaStepBackward(VKMatrix &, VKMatrix &tail, VKMatrix &out, int32_t limit) {
  if (!bonematrices) return;
  float c = VKCos(maxangle);
  // Element k is pinned to the tail frame and the rest is solved from there to the head; -1 picks
  // the last element.
  int32_t k = limit == -1 ? bonecount - 1 : limit;
  if (k < 0) k = 0;
  if (k > bonecount - 1) k = bonecount - 1;
  bonematrices[k] = tail;
  for (int32_t i = k - 1; i >= 0; i--) {
    VKMatrix &e = bonematrices[i];
    const VKMatrix &nx = bonematrices[i + 1];
    VKVect zn = nx.vz;
    zn.w = 0;
    // F is the front end of element i where it stands, J the front end of the element behind it.
    // Element i moves to J and points at F, as far as the bend limit lets it.
    VKVect F = e.t + e.vz * Seg(i);
    VKVect J = nx.t + nx.vz * Seg(i + 1);
    VKVect d = LimitedDirection(F - J, zn, c, maxangle);
    SetRow(e.t, J);
    SetRow(e.vz, d);
  }
  SetMatricesFromZAxes(kUp);
  Rebase(out, true);
}

// Blends axes only; positions stay. A k of 0 keeps the direction and 1 gives the head's Z, while
// 0.5 turns a Z of (1, 0, 0) into about (0.71, 0, 0.71).
void JXSnakeMove::Egyenesit(float k) {
  for (int32_t i = 0; bonematrices && i < bonecount; i++) {
    VKMatrix &e = bonematrices[i];
    VKVect z = TRUnitW0(e.vz + (VKVect{0, 0, 1, 0} - e.vz) * k);
    VKVect y = e.vy + (kUp - e.vy) * k;
    VKVect x = TRUnitW0(TRCross(y, z));
    SetRow(e.vz, z);
    SetRow(e.vx, x);
    SetRow(e.vy, TRCross(z, x));
  }
}

// Goes from the head back, since each element takes its up reference from the Y axis just built
// for its predecessor.
void JXSnakeMove::SetMatricesFromZAxes(const VKVect &up) {
  for (int32_t i = 0; bonematrices && i < bonecount; i++) {
    VKMatrix &e = bonematrices[i];
    VKVect u = i == 0 ? up : bonematrices[i - 1].vy;
    VKVect x = TRUnitW0(TRCross(u, e.vz));
    SetRow(e.vx, x);
    SetRow(e.vy, TRUnitW0(TRCross(e.vz, x)));
  }
}

void JXSnakeMove::SetAnglesFromZAxes() {
  for (int32_t i = 0; angles && bonematrices && i < bonecount; i++)
    bonematrices[i].vz.GetAngle(angles[i].pitch, angles[i].heading);
}

void JXSnakeMove::SetZAxesFromAngles() {
  for (int32_t i = 0; angles && bonematrices && i < bonecount; i++)
    bonematrices[i].vz.SetAngle(angles[i].pitch, angles[i].heading);
}

void JXSnakeMove::WriteBones(bool animated) {
  if (!bonematrices || !model || model->m_pBones != bones) return;
  int32_t n = Processed();
  // Bone i's animated offset is measured against its predecessor's pose from before this pass
  // overwrote it, hence the copy.
  VKMatrix gPrevOld = bones[bonenums[0]].m_mGlobal;
  int32_t e = 0;
  for (int32_t i = 1; i < n; i++) {
    VKBone &b = bones[bonenums[i]];
    VKMatrix gi = b.m_mGlobal;
    bool elbow = e < elbcount && bonenums[i] == elbbonenums[e];
    const VKMatrix &gPrev = bones[bonenums[i - 1]].m_mGlobal;
    const VKMatrix &mi = bonematrices[i];
    VKMatrix g;
    if (animated) {
      VKMatrix inv, off, mPrevInv, rel;
      inv.Invert(gPrevOld);
      off.Multiply(gi, inv);
      mPrevInv.Invert(bonematrices[i - 1]);
      // rel is the turn from element i - 1 to element i. Elements with equal rotation give no
      // turn, so a straight chain lets the animated pose through.
      rel.Multiply(mPrevInv, mi);
      g.Multiply(off, gPrev);
      g.Multiply(g, rel);
    } else {
      g = mi;
      if (i >= direction) {
        g.vx = -g.vx;
        g.vz = -g.vz;
      }
    }
    // Joint positions come from bone axes and measured lengths, not from the element translations,
    // so the bones keep their spacing.
    if (i < direction)
      SetRow(g.t, gPrev.t - g.vz * bonelen[i - 1]);
    else if (i > direction)
      SetRow(g.t, gPrev.t + gPrev.vz * bonelen[i - 1]);
    else
      SetRow(g.t, gPrev.t);
    b.m_mGlobal = g;
    if (elbow) {
      VKMatrix giInv, E;
      // E is the change this bone went through, passed on to its direct children. The spine
      // neighbour is left out because the loop places it itself. An elbow entry out of spine order
      // would block every match after it.
      giInv.Transpose2(gi);
      E.Multiply(giInv, g);
      VKBone *except = i < direction ? &bones[bonenums[i - 1]] : i < n - 1 ? &bones[bonenums[i + 1]] : nullptr;
      for (VKBone *c = b.m_pChild; c; c = c->m_pBro)
        if (c != except) c->m_mGlobal.Multiply(c->m_mGlobal, E);
      if (root && i == direction) {
        VKBone *prev = &bones[bonenums[i - 1]];
        for (VKBone *c = bones[0].m_pChild; c; c = c->m_pBro)
          if (c != prev && c != &b) c->m_mGlobal.Multiply(c->m_mGlobal, E);
      }
      e++;
    }
    gPrevOld = gi;
  }
}

void JXSnakeMove::Move3() { WriteBones(true); }
void JXSnakeMove::MoveNotAnimate() { WriteBones(false); }

VKVect JXSnakeMove::LocalTarget(const VKVect &target) {
  VKVect T = target;
  if (VKBrick *parent = model ? model->GetParent() : nullptr) {
    VKMatrix inv;
    inv.Invert(parent->GetAbsMatrix());
    inv.Trf(target, T);
  }
  if (sclz != 0.0f) T = T / sclz;
  T.w = 0;
  return T;
}

void JXSnakeMove::IKMoveXY(VKVect &target, float step, float gain, VKMatrix &out) {
  if (!bonematrices) return;
  if (!(gain > 0.0f)) {
    out = bonematrices[0];
    out.t = out.t * sclz;
    return;
  }
  VKVect T = LocalTarget(target);
  SetAnglesFromZAxes();
  for (int32_t i = 0; i + 1 < bonecount; i++) {
    VKVect Pi = bonematrices[i].t;
    Pi.w = 0;
    float tp, th;
    (T - Pi).GetAngle(tp, th);
    float dp = WrapAngle(tp - angles[i].pitch), dh = WrapAngle(th - angles[i].heading);
    VKVect V = bonematrices[0].t - Pi;
    V.w = 0;
    // Turns by the fraction gain of the error, capped at step. With step 0.05 and gain 0.5, an
    // error of 0.06 gives 0.03 and one of 0.4 gives 0.05.
    float hs = std::fabs(dh) < step / gain ? dh * gain : (dh < 0 ? -step : step);
    // The joint turns only while its bend to the next element stays under maxangle. Everything
    // ahead turns by the same angle, so the bends there do not change.
    if (std::fabs(WrapAngle(angles[i + 1].heading - (angles[i].heading + hs))) < maxangle) {
      for (int32_t k = 0; k <= i; k++) angles[k].heading += hs;
      VKVect up = kUp;
      Forgat(up, V, V, -hs);
    }
    float ps = std::fabs(dp) < step / gain ? dp * gain : (dp < 0 ? -step : step);
    if (std::fabs(WrapAngle(angles[i + 1].pitch - (angles[i].pitch + ps))) < maxangle) {
      for (int32_t k = 0; k <= i; k++) angles[k].pitch += ps;
      VKVect axis = TRUnitW0(TRCross(kUp, V));
      Forgat(axis, V, V, -ps);
    }
    SetRow(bonematrices[0].t, Pi + V);
  }
  SetZAxesFromAngles();
  SetMatricesFromZAxes(kUp);
  Rebase(out, false);
}

void JXSnakeMove::IKMove(VKVect &target, float step, float gain, float decay, int32_t, VKMatrix &out) {
  if (!bonematrices) return;
  if (!(gain > 0.0f)) {
    out = bonematrices[0];
    out.t = out.t * sclz;
    return;
  }
  VKVect T = LocalTarget(target);
  VKVect U = kUp;
  if (VKBrick *parent = model ? model->GetParent() : nullptr) {
    VKMatrix inv;
    inv.Invert(parent->GetAbsMatrix());
    inv.Trf3x3(kUp, U);
  }
  VKVect u0 = kUp + (U - kUp) * 0.16f;
  u0.w = 0;
  float c = VKCos(maxangle);
  float theta = step / gain;
  for (int32_t i = 0; i + 1 < bonecount; i++) {
    VKMatrix &e = bonematrices[i];
    VKVect Pi = e.t;
    Pi.w = 0;
    VKVect a = TRUnitW0(T - Pi);
    // Taken slightly ahead of the head, because joint 0 is the head's origin and would otherwise
    // have no direction to compare.
    VKVect tip = bonematrices[0].t + bonematrices[0].vz * 0.1f;
    VKVect b = TRUnitW0(tip - Pi);
    VKVect axis = TRCross(b, a);
    float ba = b * a;
    if (axis.Normalize() != 0.0f) {
      axis.w = 0;
      // theta falls with each joint, so the cap does too: step 0.05, gain 0.5 and decay 0.8 allow
      // 0.05 at joint 0 and 0.04 at joint 1. Smaller errors are closed by the fraction gain.
      float turn = cosf(theta) < ba ? JXAcos(ba) * gain : theta * gain;
      VKVect z = e.vz;
      z.w = 0;
      Forgat(axis, z, z, turn);
      z = TRUnitW0(z);
      if (bonematrices[i + 1].vz * z > c) {
        VKVect u = i == 0 ? u0 : bonematrices[i - 1].vy;
        VKVect x = TRUnitW0(TRCross(u, z));
        SetRow(e.vx, x);
        SetRow(e.vy, TRUnitW0(TRCross(z, x)));
        SetRow(e.vz, z);
        // The part ahead swings about Pi as one rigid piece, positions and Z axes alike; X and Y
        // are rebuilt after the sweep.
        for (int32_t k = 0; k < i; k++) {
          VKMatrix &ek = bonematrices[k];
          VKVect zk = ek.vz;
          zk.w = 0;
          Forgat(axis, zk, zk, turn);
          SetRow(ek.vz, zk);
          VKVect r = ek.t - Pi;
          r.w = 0;
          Forgat(axis, r, r, turn);
          SetRow(ek.t, Pi + r);
        }
      }
    }
    theta *= decay;
  }
  for (int32_t i = 0; i < bonecount; i++) {
    VKMatrix &e = bonematrices[i];
    VKVect u = i == 0 ? u0 : bonematrices[i - 1].vy;
    VKVect x = TRUnitW0(TRCross(u, e.vz));
    SetRow(e.vx, x);
    SetRow(e.vy, TRUnitW0(TRCross(e.vz, x)));
  }
  Rebase(out, false);
}

// --- JXSnakeAct ------------------------------------------------------------------------------

JXSnakeAct::JXSnakeAct() {
  JX_SNAKE_FIELDS(VK_FIELD_DEFAULT)
  oldmtx.MakeIdentity();
}

JXSnakeAct::~JXSnakeAct() = default;

JXSnakeActProps::JXSnakeActProps() {
  JX_SNAKE_FIELDS(VK_FIELD_DEFAULT)
  JX_SNAKE_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JXSnakeAct::GetActFactory() { return &JXSnakeActFactoryInstance; }
VKActFactory *JXSnakeAct::Factory() { return &JXSnakeActFactoryInstance; }

VKSkeletonModel *JXSnakeAct::Model() const {
  VKBrick *owner = GetOwner();
  return owner ? VKSkeletonModelOf(owner->GetFirstChild()) : nullptr;
}

void JXSnakeAct::OnActivate() {
  m_Ready = 0;
  const auto &t = VKTemplateOf<JXSnakeActProps>(this, JXSnakeActFactoryInstance);
  VKSkeletonModel *model = Model();
  VKBrick *owner = GetOwner();
  if (!owner || !JXSnakeMove::SpineValid(model, t.gerinc.m_pArray, t.gerinc.m_nCount)) {
    GameTrace("JXSnakeAct %d no spine: deactivated", (int)m_nID);
    Deactivate(0);
    return;
  }
  oldmtx = owner->mtx.m_Value;
  anim.InitAnim(model, animfirst, animlast, animspeed, 0, animrate);
  model->m_vTrans = VKVect{};
  model->m_rpFract = 0;
  model->m_npKey2 = 0;
  // The rest pose is built before Init, which measures lengths and the head offset from it.
  for (int32_t i = 0; i < model->m_nBoneNum; i++) model->m_pBones[i].m_qLocal = model->m_pBones[i].m_pData->Rot(0);
  model->SetMatrices();
  // A negative count would make Init search the array for an end mark, so it is raised to 0.
  smove.Init(model, t.gerinc.m_pArray, t.snakelb.m_pArray, t.gerinc.m_nCount, t.maxboneangle, t.firstrev, t.root,
             t.snakelb.m_nCount > 0 ? t.snakelb.m_nCount : 0);
  m_Ready = 1;
}

void JXSnakeAct::Execute() {
  VKSkeletonModel *model = Model();
  VKBrick *owner = GetOwner();
  // The chain holds pointers into the bones of the model seen at activation, so another model is
  // not driven.
  if (!m_Ready || !owner || !model || model != smove.model) return;
  const auto &t = VKTemplateOf<JXSnakeActProps>(this, JXSnakeActFactoryInstance);
  anim.Animate();
  model->SetMatrices();
  VKMatrix m = owner->mtx.m_Value;
  // The chain is stepped as if the head were basespeed further along its Z, though the owner
  // itself is not moved. The body therefore streams out behind even a standing creature.
  VKVect step = m.vz * (float)t.basespeed;
  SetRow(m.t, m.t + step);
  smove.MakeaStep(m, oldmtx, -1, 1);
  // Has to sit between its neighbours: SetMatrices builds the pose it reads, and SetVertices uses
  // the bones it writes.
  smove.Move3();
  model->SetVertices();
  oldmtx = owner->mtx.m_Value;
}
