/*
 * Moves a body through one frame and resolves the contacts it meets. StepInit saves the velocities
 * of the start of the step, the speed or spin may then change, and Step integrates between both
 * ends, queries contacts and updates the rest state. OnCollision enters the same solver from a
 * reported contact. SolveCollision rewinds the mover, works out new velocities and replays the
 * remaining time, so it needs old and new speeds that belong to the current step.
 */
#include "VK/vkmoving.h"

#include <algorithm>
#include <cmath>

#include "VK/vkanim.h"
#include "VK/vkgame.h"

VKMovingModelFactory VKMovingModelFactoryInstance;
VK_PROP(VKMovingModel, VKPropReal, m_Mass)

int VKMovingAttackQuery(VKBrick *owner) { return vkpGame->CheckColliAttacking(owner, 1, VKCOLI_SEARCH, 14); }

// Contact query used by Recheck; a null pointer here turns rechecking off.
int (*vkMovingAttackTest)(VKBrick *owner) = VKMovingAttackQuery;

VKMovingModel::VKMovingModel() { m_Mass = 1.0f; }
VKMovingModel::~VKMovingModel() = default;
VKMovingModelProps::VKMovingModelProps() { m_Mass = 1.0f; }
VKBrickFactory *VKMovingModel::GetBrickFactory() { return &VKMovingModelFactoryInstance; }
VKBrickFactory *VKMovingModel::Factory() { return &VKMovingModelFactoryInstance; }

VKPhysicDefProps *VKPhysicDefOf(VKBrick *b) {
  VKModel *m = VKAnimObjAs<VKModel>(b, VKModel::Factory());
  return m ? m->GetPhysicDef() : &DefPhysicDef;
}

namespace {
float HalfFrame() { return vkActFrameTime * 0.5f; }
VKVect Cross(const VKVect &a, const VKVect &b) {
  VKVect c;
  c.CrossProduct(a, b);
  return c;
}
}  // namespace

void VKMovingPart::MovingInit(VKBrick *owner, VKBrick *mover, VKVect speed, VKVect spin, int32_t state) {
  m_pOwner = owner;
  m_pMover = mover;
  m_ModelState = state;
  m_ModelSpeed = m_OldModelSpeed = speed;
  m_ModelSpin = m_OldModelSpin = spin;
}

void VKMovingPart::StepInit() {
  m_OldModelSpeed = m_ModelSpeed;
  m_OldModelSpin = m_ModelSpin;
}

// Old plus new velocity times half the frame time: speeds 2 and 4 over 0.04 s give 6 * 0.02 =
// 0.12. A negative part moves back, and extra is a plain displacement, not scaled by time.
void VKMovingPart::Advance(float part, const VKVect &extra) {
  float h = HalfFrame() * part;
  VKMatrix &m = m_pMover->mtx.m_Value;
  if (!(m_MMFlags & VKMM_NOTRANS)) m.TransR((m_OldModelSpeed + m_ModelSpeed) * h + extra);
  if (!(m_MMFlags & VKMM_NOROT)) {
    VKVect s = (m_OldModelSpin + m_ModelSpin) * h;
    float a = s.GetLength();
    if (a != 0) m.RotR(s, a);
  }
  m_pMover->InvalidatePos(0);
}

// Solving a contact moves the body, which can cause another, so the query repeats up to
// m_MaxColChk times.
void VKMovingPart::Recheck() {
  for (int32_t i = 0; i < m_MaxColChk; i++) {
    if (!vkMovingAttackTest || !vkpGame || !vkMovingAttackTest(m_pOwner)) break;
    m_MMFlags |= VKMM_SOLVED;
    SolveCollision(vkpGame->GetLastColiInfo(), 1, 0);
  }
}

void VKMovingPart::Step() {
  m_MMFlags &= ~VKMM_SOLVED;
  if (!m_pMover) return;
  Advance(1.0f, VKVect{});
  if (m_pOwner) Recheck();
  const float kSlow = 0.002f;
  if (m_ModelSpeed.GetLength2() <= kSlow && m_ModelSpin.GetLength2() <= kSlow && !(m_MMFlags & VKMM_NOSETTLE)) {
    if (m_ModelState == VKMM_MOVING) {
      m_ModelState = VKMM_SLOWING;
      m_SlowingNum = 0;
    } else if (m_ModelState == VKMM_SLOWING) {
      // The count settles on the seventh slow step after entering this state: values 0 to 5 only
      // increment, 6 rests.
      if (m_SlowingNum++ >= 6) m_ModelState = VKMM_REST;
    }
  } else {
    m_ModelState = VKMM_MOVING;
  }
}

void VKMovingPart::OnCollision(VKColiInfo *ci, int side) {
  if (!ci || (!ci->attack.state && !ci->sensor.state)) return;
  m_MMFlags |= VKMM_SOLVED;
  SolveCollision(ci, side, 1);
  if (m_pOwner && m_pMover) Recheck();
}

// The share of the response this body takes: mass 1 against 3 gives 3 / 4. Equality is tested
// first, so two zero masses give 0.5 instead of 0 / 0.
float VKCalcMassRate(VKColiInfo *ci) {
  if (!ci || !ci->my || !ci->other) return 0;
  float m = ci->my->mass, o = ci->other->mass;
  if (m == o) return 0.5f;
  if (o == 0) return 1.0f;
  if (m == 0) return 0.0f;
  return o / (m + o);
}

float SpeedRate(float a, float b, float c) {
  if (c <= 0) return 0;
  float d = std::fabs(a - b);
  return c < d ? c / d : 1.0f;
}

void VKMovingPart::SolveCollision(VKColiInfo *ci, int, int mode) {
  if (!ci || !ci->my || !ci->other) return;
  VKColiSide &M = *ci->my, &O = *ci->other;
  float t = ci->time;
  VKVect dV = m_ModelSpeed - m_OldModelSpeed;
  VKVect N = O.cnorm, n = N;
  VKVect p = O.cpos - M.cpos;
  VKVect Vo = O.speed, Wo = O.spin;
  VKVect ro = O.cpos - O.rori;
  VKVect Wm = M.spin;
  VKVect rm = M.cpos - M.rori;
  if (!O.root || !m_pOwner || !m_pMover) return;

  VKPhysicDefProps *A = VKPhysicDefOf(m_pOwner), *B = VKPhysicDefOf(O.root);
  int32_t flags = A->GetFlags() & B->GetFlags();
  float flex = (A->GetFlexibility() + B->GetFlexibility()) / 2;
  float fric = std::min(A->GetFriction(), B->GetFriction());
  if ((flags & VKPHYS_NOBOUNCE) || flex < 0) flex = 0;
  if ((flags & VKPHYS_NOBOUNCE) && n * Vo > 0) {
    n = Vo;
    n.Normalize();
  }

  // Back to the moment of contact.
  VKVect none{};
  float rest = 1 - t;
  Advance(-rest, none);
  m_pMover->SetOldMatrix(nullptr);
  // Speed at the moment of contact, t being the fraction of the step already done.
  m_OldModelSpeed += dV * t;

  float rate = VKCalcMassRate(ci);
  float vn = n * m_OldModelSpeed, vo = n * Vo;
  // Push loss drives the shares further apart: rate 0.25, loss 0.5 and a speed difference of 3
  // give SpeedRate 1.5 / 3 = 0.5, so rate drops to 0.125. Rates 0 and 1 are excluded because they
  // would divide by zero.
  if (rate > 0 && rate < 0.5f)
    rate -= rate * SpeedRate(vn, vo, A->GetPushSpdLoss() * (1 - rate) / rate);
  else if (rate > 0.5f && rate < 1)
    rate += (1 - rate) * SpeedRate(vn, vo, B->GetPushSpdLoss() * rate / (1 - rate));

  // With rate 0.5, flex 0.5, vn -4 and vo 0, c is -2 and the bodies part at -1 and -3.
  float c = (1 - rate) * vn + rate * vo;
  float vn2 = (flex + 1) * c - flex * vn;
  float vo2 = (flex + 1) * c - flex * vo;

  VKVect u = (m_OldModelSpeed + Cross(rm, Wm)) - (Vo + Cross(ro, Wo));
  VKVect ut = u - n * (n * u);
  VKVect F = ut * (rate * fric);
  VKVect R = F * A->GetRolling();
  // The rolling share of the friction turns into spin; only the remainder slows the body.
  VKVect L = F - R;
  float rm2 = rm.GetLength2();
  VKVect dW = rm2 > 0 ? Cross(rm, R) / rm2 : none;

  m_OldModelSpeed += n * (vn2 - vn) - L;
  m_ModelSpin += dW;
  m_OldModelSpin = m_ModelSpin;
  m_ModelSpeed = m_OldModelSpeed + dV * rest;
  float d = N * m_ModelSpeed;
  // Uses N, since n may have been turned into the other body's direction of travel.
  if (d < vo2) m_ModelSpeed -= N * ((d - vo2) * rate);
  if (m_MMFlags & VKMM_NOROT) m_ModelSpin = m_OldModelSpin = none;

  // The rest of the step with the new velocity, pushed out by this side's
  // share of the penetration and a margin along the normal.
  Advance(rest, (p + N * 0.001f) * rate);
  if ((mode & 1) && rate > 0) m_ModelState = VKMM_MOVING;
}
