// The lake boss's arms: the single-arm routines (rest roll, propping,
// strike, claw, sand, splash) and the arm state machine with the set
// sequences of phases 5, 6 and 7.
#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/fx/tremitter.h"
#include "GAME/levels/lake/foehead.h"
#include "GAME/levels/lake/foeheadkit.h"
#include "GAME/core/ctrlmisc.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

using namespace foeheadkit;

namespace {

// All in radians. The rest band of about 1.51 degrees is slightly wider than the 1.5-degree roll
// step, so a step toward rest cannot jump across it and swing back and forth.
constexpr float kHalfDeg = Deg(0.5), kOneDeg = Deg(1.0), kOneHalfDeg = 0.0261799f, kBand = 0.0263545f,
                kTwoDeg = 0.0349066f, kThreeDeg = 0.0523599f, kFourDeg = Deg(4.0), kTenDeg = Deg(10.0),
                kDeg20 = Deg(20.0), kDeg22 = Deg(22.0), kDeg24 = Deg(24.0), kDeg29 = Deg(29.0),
                kDeg30 = Deg(30.0), kDeg31 = Deg(31.0), kDeg45b = Deg(45.0);

// An angle moved toward the band [lo, hi] by 2 degrees, snapped to s inside
// it; true once inside.
bool ToBand(float &a, float lo, float hi, float s) {
  // The bands passed in are 4 degrees wide, so a 2-degree step from outside cannot leap over one.
  // For the band 20 to 24 with snap 22, an angle of 19 becomes 21 and reports false; the next call
  // sets 22 and reports true.
  if (a < lo) {
    a += kTwoDeg;
    return false;
  }
  if (a > hi) {
    a -= kTwoDeg;
    return false;
  }
  a = s;
  return true;
}

// The first joint one 2-degree step toward 0; true once there.
bool JointHome(float &a1) {
  // The call that makes the last step still reports false: from 5 degrees the joint goes to 3,
  // then 1, and only the third call sets 0 and returns true.
  if (a1 > kTwoDeg) {
    a1 -= kTwoDeg;
    return false;
  }
  if (a1 < -kTwoDeg) {
    a1 += kTwoDeg;
    return false;
  }
  a1 = 0;
  return true;
}

// The arm's roll one 1.5-degree step toward none; at rest the rest
// orientation is set again; true then.
bool RollHome(VKSkeletonModel *arm) {
  float x, y, z;
  LocalAngles(arm, x, y, z);
  // The roll is read back from the matrix and not kept in a field, so this works from whatever
  // roll a strike or sweep left behind. It is negated, so a positive r calls for a positive ZRot.
  const float r = TRTongueAct::LimitAng(-z);
  VKMatrix &m = arm->mtx.m_Value;
  bool done = false;
  if (r > kBand) {
    m.ZRot(kOneHalfDeg);
  } else if (r < -kBand) {
    m.ZRot(-kOneHalfDeg);
  } else {
    // Setting the whole orientation, not just the last bit of roll, also clears the rounding error
    // gathered by many small ZRot steps.
    m.SetRotation(-kHalfPi, 0, 0);
    done = true;
  }
  // Each direct edit of an arm's matrix in these routines is followed by this call; a new edit
  // needs it too.
  arm->InvalidatePos(0);
  return done;
}

// A probe of the propping routines: only for a point more than 20 below the
// arm's base.
bool PropProbe(VKSkeletonModel *arm, const VKVect &w, float h, float &gy) {
  // The ray runs from h above the point down to the point itself, so it hits only a floor the
  // point has reached or sunk into. On a hit, gy minus w.y is therefore a depth between 0 and h.
  if (!(TRWorldPos(arm).y - w.y > 20.0f)) return false;
  return Probe(w + VKVect{0, h, 0, 0}, w, gy);
}

}  // namespace

// --- the kit -------------------------------------------------------------------------------

namespace foeheadkit {

VKVect BoneWorld(VKSkeletonModel *m, int32_t bone) {
  // A bone that does not exist yields the model's own world position instead of failing.
  VKBone *b = m->GetBone(bone);
  return Apply(m->GetAbsMatrix(), b ? b->m_mGlobal.t : VKVect{});
}

void TurnBone(VKSkeletonModel *m, int32_t bone, float a, float b, float c) {
  VKBone *bn = m ? m->GetBone(bone) : nullptr;
  if (!bn) return;
  // The turn is multiplied onto the present local rotation, so calls add up. A caller that wants
  // to undo them must count them, as the claw routines do.
  bn->m_qLocal = VKQuaternion(VKVect{a, b, c, 0}) * bn->m_qLocal;
}

void LocalAngles(VKBrick *b, float &x, float &y, float &z) { b->mtx.m_Value.GetRotation(x, y, z); }

bool Probe(const VKVect &from, const VKVect &to, float &gy, VKVect *pos, VKVect *normal) {
  // On a miss none of the outputs is written, so callers may read gy, pos and normal only after a
  // true result.
  if (!vkpGame || !vkpGame->CheckLineAttacking(from, to, 1, nullptr, VKCOLI_SEARCH, 14)) return false;
  const VKColiInfo *ci = vkpGame->GetLastColiInfo();
  gy = ci->sensor.cpos.y;
  if (pos) *pos = ci->sensor.cpos;
  if (normal) *normal = ci->sensor.cnorm;
  return true;
}

}  // namespace foeheadkit

// --- single-arm routines ---------------------------------------------------------------------

void TRFoeHead::GasRelease(VKSkeletonModel *arm) {
  TRFoeHeadProps &p = Tpl();
  // An arm that is not the right one is taken for the left.
  const bool right = arm == RArm.Get();
  const int32_t gas = right ? p.m_GasRight : p.m_GasLeft;
  if (!gas) return;
  auto *ps = TRBrickAs<JXParticle>(gas, JXParticle::Factory()->m_nType);
  if (!ps) return;
  PlayIf(right ? p.m_GasRSound : p.m_GasLSound);
  ps->Activate();
  ps->NewInit();
}

int TRFoeHead::ArmBack(VKSkeletonModel *arm, float &a1) {
  // A missing arm counts as finished, so steps that wait for both arms do not stall. Joint and
  // roll move in the same frame, and 1 comes back only when both are home.
  if (!arm) return 1;
  int n = JointHome(a1) ? 1 : 0;
  if (RollHome(arm)) n += 1;
  return n == 2 ? 1 : 0;
}

// The wrist and finger steps shared by the two propping routines. n counts
// the parts already in place; the wrist, probed, adds one when it rests on
// the floor; without a probe hit a wrist with nothing in place swings its
// second joint toward the first joint's side of `centre`, else lets it
// sink. The finger, probed, settles onto the floor and reports the arm
// propped once all `need` parts are in place; without a hit `spread`
// chooses the wrist's own correction (toward a pitch of -30 degrees).
int TRFoeHead::PropStep(VKSkeletonModel *arm, float a1, float centre, float &a3, float &a4, int n, int need,
                        bool spread) {
  const VKVect w4 = BoneWorld(arm, 4);
  float gy = 0;
  if (PropProbe(arm, w4, 6.0f, gy)) {
    const float dy = gy - w4.y;
    // The correction is a 32nd of the depth, in radians: a wrist 4 units deep changes the second
    // joint by 0.125. Below 1 unit the wrist counts as placed, but the correction still goes on.
    a3 += dy * 0.03125f;
    if (dy < 1.0f) n += 1;
  } else if (n == 0) {
    if (a1 > centre) a3 += kThreeDeg;
    if (a1 < centre) a3 -= kThreeDeg;
  } else if (a3 > 0.0f) {
    a3 -= 0.02f;
  }
  const VKVect w11 = BoneWorld(arm, 11);
  if (PropProbe(arm, w11, 10.0f, gy)) {
    const float dy = gy - w11.y;
    a4 += dy * 0.0625f;
    // The count must match exactly: `need` is 2 for first joint and wrist, and 3 when the roll has
    // to be home as well.
    return dy < 1.0f && n == need ? 1 : 0;
  }
  if (n == need) {
    // Everything else is in place but the finger does not touch yet, so the wrist keeps turning 1
    // degree a frame until the finger's probe hits.
    a4 -= kOneDeg;
    return 0;
  }
  VKVect z;
  arm->GetAbsMatrix().Trf3x3(arm->GetBone(4)->m_mGlobal.vz, z);
  const float p = Pitch(z);
  if (spread) {
    // A fifth of the error each frame, so it slows as it closes in: at a pitch of -10 degrees the
    // wrist angle drops by 4. The other branch moves by a fixed degree and rests between -31 and
    // -29.
    a4 -= LimitAng(p + kDeg30) * 0.2f;
  } else {
    if (p > -kDeg29) a4 -= kOneDeg;
    if (p < -kDeg31) a4 += kOneDeg;
  }
  return 0;
}

int TRFoeHead::KarTamaszt(VKSkeletonModel *arm, float &a1, float &a3, float &a4) {
  if (!arm) return 1;
  // The roll is left alone here; in arm phase 0 ArmBack brings it home alongside.
  const int n = JointHome(a1) ? 1 : 0;
  return PropStep(arm, a1, 0.0f, a3, a4, n, 2, false);
}

int TRFoeHead::KarTamaszt2(VKSkeletonModel *arm, float &a1, float &a3, float &a4) {
  if (!arm) return 1;
  // Unlike KarTamaszt, this props with the first joint at 22 degrees and waits for the roll too,
  // hence three parts.
  int n = ToBand(a1, kDeg20, kDeg24, kDeg22) ? 1 : 0;
  if (RollHome(arm)) n += 1;
  return PropStep(arm, a1, kDeg22, a3, a4, n, 3, true);
}

void TRFoeHead::Megut(VKVect target, VKSkeletonModel *arm, float &a1, float &a3, float &a4, float &sweep) {
  // This ends the strike but does not leave the routine: the steps below still run in this frame
  // and may call it again.
  auto end = [&]() {
    SetArmPhase(0);
    sweep = 0;
    justcount1 = 0;
    tirany = 0;
  };
  if (!arm) {
    end();
    return;
  }
  target.w = 0;
  // 1. The angle of the target from straight down, with the knee's share
  // when it is nearer than the arm is long.
  const VKVect A = TRWorldPos(arm);
  const VKVect D = target - A;
  const float d = D.GetLength();
  float theta = a1;
  if (d > 0.0f) {
    // Straight below gives 0 and level with the arm's base gives 90 degrees. At distance 0 theta
    // stays at a1, so the joint holds still.
    theta = std::acos(std::clamp(-D.y / d, -1.0f, 1.0f));
    // 51 is the stretched arm, 21 plus 30, and 441 and 900 are their squares. The law of cosines
    // gives the angle at the base to subtract: at d = 40, c is about 0.68 and the angle about 47
    // degrees. At d = 51 it reaches 0, so there is no jump. The clamp covers targets nearer than
    // 9.
    if (d < 51.0f) {
      const float c = ((d * d - 900.0f + 441.0f) / (2.0f * d)) / 21.0f;
      theta = LimitAng(theta - std::acos(std::clamp(c, -1.0f, 1.0f)));
    }
  }
  // 2. The first joint.
  const float e = LimitAng(theta - a1);
  // The threshold lies just above the 0.02 step, so a full step cannot overshoot; closer in, half
  // the remaining error is taken.
  if (std::fabs(e) > 0.021f) {
    if (theta < a1) a1 -= 0.02f;
    if (theta > a1) a1 += 0.02f;
  } else {
    a1 += e * 0.5f;
    // During a strike tirany is a progress mark: 0 aiming the first joint, 1 first joint on
    // target, 2 sweeping. In arm phases 0 to 2 the same field holds the turn direction, so it must
    // be 0 before a strike starts.
    if (tirany == 0) tirany = 1;
  }
  // 3. The second joint, aimed in bone 2's world frame.
  {
    const VKMatrix &aw = arm->GetAbsMatrix();
    const VKMatrix &g = arm->GetBone(2)->m_mGlobal;
    const VKVect b2 = Apply(aw, g.t);
    VKVect rx, ry, rz;
    aw.Trf3x3(g.vx, rx);
    aw.Trf3x3(g.vy, ry);
    aw.Trf3x3(g.vz, rz);
    // The dot products with the bone's three world axes express the target in the bone's own
    // frame, where its pitch is the error left for this joint.
    const VKVect v = target - b2;
    const float p = Pitch(VKVect{v * rx, v * ry, v * rz, 0});
    if (std::fabs(p) > 0.061f) {
      a3 += p > 0.0f ? 0.03f : -0.03f;
    } else {
      a3 += p * 0.5f;
      // Moving on to 2 makes the gas come once per strike, at the moment both joints are on
      // target.
      if (tirany == 1) {
        tirany = 2;
        GasRelease(arm);
      }
    }
  }
  // 4. The wrist a quarter of the way to -30 degrees.
  a4 -= (a4 + kDeg30) * 0.25f;
  // 5. Roll outward while aiming.
  const bool right = arm == RArm.Get();
  float x, y, z;
  // Half a degree a frame up to about 10 degrees, to the left arm's negative and the right arm's
  // positive side, so the sweep starts from the outside.
  if (tirany < 2) {
    LocalAngles(arm, x, y, z);
    if (!right && z > -kTenDeg) arm->mtx.m_Value.ZRot(-kHalfDeg);
    if (right && z < kTenDeg) arm->mtx.m_Value.ZRot(kHalfDeg);
    arm->InvalidatePos(0);
  }
  // 6. The sweep toward the target.
  if (tirany == 2) {
    const float h1 = Heading(arm->GetAbsMatrix().vy);
    const float h2 = Heading(target - BoneWorld(arm, 1));
    const float e2 = LimitAng(h1 - h2);
    // The error changes the speed, not the angle, so the arm swings like a pendulum: it gathers
    // speed toward the target, passes it and slows on the far side.
    sweep += e2 / 20.0f;
    arm->mtx.m_Value.ZRot(sweep);
    arm->InvalidatePos(0);
    LocalAngles(arm, x, y, z);
    // True at the far end of the swing, when the next pull would reverse it. With sweep 0.01 and
    // e2 -0.3, the pull of -0.015 outweighs the speed.
    const bool turning = sweep * e2 < 0.0f && std::fabs(sweep) < std::fabs(e2 / 20.0f);
    // A blinded boss flails on until four such turning points or a roll beyond 45 degrees;
    // otherwise the first turning point ends the strike.
    if (m_blinded) {
      if (turning) justcount1 += 1;
      if (std::fabs(LimitAng(-z)) > kDeg45b || justcount1 >= 4) end();
    } else if (turning) {
      end();
    }
  }
  // 7. The target left the front or the tongue is out.
  VKBrick *root = froot;
  const VKVect rz = root ? root->GetAbsMatrix().vz : Zp;
  // LimitAng wraps the difference of the two headings, so the comparison also holds where a
  // heading jumps by a full turn.
  if (std::fabs(LimitAng(Heading(target - Pp) - Heading(rz))) > kDeg45b || NyelvPhase != 0) end();
  // 8. The arm struck its own head.
  if (VKModel *head = ffej; head && vkpGame) {
    head->SetChain(nullptr);
    if (vkpGame->CheckColliAttacking(arm, 0x1000, head, 12)) end();
  }
}

void TRFoeHead::KaromZar(VKSkeletonModel *arm, int32_t &counter) {
  if (!arm) return;
  // The counter mirrors the turns already applied, 0.01 radians each and 0.3 when closed. It must
  // change only together with these bones, or the claw drifts. The state flips on the call after
  // the last step.
  if (counter < 30) {
    TurnBone(arm, 8, 0.01f, 0, 0);
    TurnBone(arm, 10, 0, 0.01f, 0);
    TurnBone(arm, 12, 0, -0.01f, 0);
    counter += 1;
  } else {
    (arm == RArm.Get() ? m_KaromStateRight : m_KaromStateLeft) = 0;
  }
}

void TRFoeHead::KaromNyit(VKSkeletonModel *arm, int32_t &counter) {
  if (!arm) return;
  if (counter < 1) {
    (arm == RArm.Get() ? m_KaromStateRight : m_KaromStateLeft) = 1;
    return;
  }
  TurnBone(arm, 8, -0.01f, 0, 0);
  TurnBone(arm, 10, 0, -0.01f, 0);
  TurnBone(arm, 12, 0, 0.01f, 0);
  counter -= 1;
  // The gas comes one step before the claw is fully open, and only on the way down, so once per
  // opening.
  if (counter == 1) GasRelease(arm);
}

void TRFoeHead::HomokKavar(VKSkeletonModel *arm, int bone) {
  if (!arm) return;
  const VKVect w = BoneWorld(arm, bone);
  float gy;
  VKVect pos, normal;
  // Sand is stirred only while the bone is at most 6 units under the surface hit by the probe.
  if (!Probe(w + VKVect{0, 6, 0, 0}, w, gy, &pos, &normal)) return;
  VKBrickProps *t = TRBrickTemplateOf(Tpl().m_HomokPhys, TRPhysicDef::Factory()->m_nType);
  if (!t || !static_cast<TRPhysicDefProps *>(t)->m_Particle) return;
  pos.w = normal.w = 0;
  TRColliParticle(pos, normal, static_cast<TRPhysicDefProps *>(t), 0.2f);
}

int TRFoeHead::UjjCsobban(VKSkeletonModel *arm) {
  if (!arm) return 0;
  TRFoeHeadProps &p = Tpl();
  VKBrick *water = TRBrickOf(p.m_waterheight);
  if (!water) return 0;
  VKVect w = BoneWorld(arm, 9);
  const float h = TRLocalPos(water).y;
  if (w.y >= h) return 0;
  // Without a splash brick the contact is still reported, so callers count the finger as having
  // touched the water.
  if (!p.m_CsobbID) return 1;
  w.y = h;
  VKVect a = TRWorldPos(arm);
  a.y = h;
  VKVect d = a - w;
  d.Normalize();
  d = d * 4.0f;
  d.z = 4.0f;
  d.w = 0;
  GlobalMakeSplash(TRBrickOf(p.m_CsobbID), w, VKVect{0, -3, 0, 0}, VKVect{0, -1, 0, 0}, VKVect{}, 2.0f, d, 4.0f);
  return 1;
}

// --- the arm state machine -------------------------------------------------------------------

float TRFoeHead::RootBearing() {
  VKBrick *root = froot;
  const VKVect rz = root ? root->GetAbsMatrix().vz : Zp;
  // Positive bearings are answered with the left arm and negative ones with the right, here and in
  // the choice of turn direction.
  return LimitAng(Heading(P - Pp) - Heading(rz));
}

void TRFoeHead::ArmStep() {
  // Each sequence knows only its own arm phases: 6 and 7 slam, 8 and 9 sweep, 10 and 11 splash, 0
  // to 5 and 12 the attack. Phase and ArmPhase must therefore be set as a matching pair, or the
  // arms stand still.
  if (Phase == SLAM)
    SlamStep();
  else if (Phase == SWEEP)
    SweepStep();
  else if (Phase == SPLASH)
    SplashStep();
  else
    AttackStep();
}

void TRFoeHead::SequenceEnd() {
  // The template's phase decides where to return: 0 goes back to watching the lake, any other
  // value to the fight. The sequences share fcounter, so it is cleared for the next one.
  SetPhase(Tpl().m_Phase != 0 ? FIGHT : WATCH);
  SetArmPhase(0);
  fcounter = 0;
}

void TRFoeHead::SlamStep() {
  TRFoeHeadProps &p = Tpl();
  if (ArmPhase == 6) {
    KaromZar(LArm, m_KaromNyitL);
    KaromZar(RArm, m_KaromNyitR);
    int reached = 0;
    reached += ToBand(R1x, Deg(43), Deg(47), Deg(45));
    reached += ToBand(L1x, Deg(43), Deg(47), Deg(45));
    reached += ToBand(R3x, Deg(38), Deg(42), Deg(42));
    reached += ToBand(L3x, Deg(38), Deg(42), Deg(42));
    reached += ToBand(R4x, Deg(8), Deg(12), Deg(10));
    reached += ToBand(L4x, Deg(8), Deg(12), Deg(10));
    // A joint inside its band keeps reporting true, so the early ones wait at their snap angle
    // until all six are there.
    if (reached == 6) SetArmPhase(7);
  } else if (ArmPhase == 7) {
    // From 45 degrees the arms drop 4 a frame and land at 9 after nine frames.
    if (R1x > kTenDeg) R1x -= kFourDeg;
    if (L1x > kTenDeg) L1x -= kFourDeg;
    if (R1x <= kTenDeg && L1x <= kTenDeg) {
      RequestIf(p.m_ShakeCam);
      if (m_Health1 + m_Health2 < 2) RequestIf(p.m_ShakeFoeCam);
      fcounter += 1;
      // Three landings raise the arms again; the fourth falls through to the end of the sequence
      // and its follow-up events.
      if (fcounter < 4) {
        SetArmPhase(6);
        return;
      }
      SequenceEnd();
      if (p.m_StartRockMove && m_Health1 + m_Health2 == 1) {
        VKRequest(p.m_StartRockMove, 1, 1);
        m_foecam = 0;
      }
      if (m_HeadPhase >= 4 && m_HeadPhase <= 6 && p.m_StartRockFall && p.m_Health3 != 0) {
        VKRequest(p.m_StartRockFall, 1, 1);
        if (taskmanp) taskmanp->TaskDone(4, -1);
        // Clearing the third health, which lives in the template, keeps the rock fall from being
        // requested again by a later slam.
        p.m_Health3 = 0;
        m_foecam = 0;
        TRTrace("TRFoeHead %d: rock fall", (int)GetID());
      }
    }
  }
}

void TRFoeHead::SweepStep() {
  TRFoeHeadProps &p = Tpl();
  if (ArmPhase == 8) {
    // Both results are fetched before the test, so one arm keeps settling while the other is
    // already propped.
    const int r = KarTamaszt2(RArm, R1x, R3x, R4x);
    const int l = KarTamaszt2(LArm, L1x, L3x, L4x);
    if (r == 1 && l == 1) {
      SetArmPhase(9);
      m_VakarR = m_VakarL = 0.0698132f;
      PlayIf(p.m_FoeHomok);
      RequestIf(p.m_ShakeCam2);
      RequestIf(p.m_ShakeFoeCamS);
    }
  } else if (ArmPhase == 9) {
    VKSkeletonModel *r = RArm, *l = LArm;
    VKSkeletonModel *lead = r ? r : l;
    // The roll of one arm steers both with the same speed, which keeps them in step.
    float a = 0;
    if (lead) {
      float x, y, z;
      LocalAngles(lead, x, y, z);
      a = LimitAng(-z);
    }
    m_VakarR += a / 50.0f;
    m_VakarL = m_VakarR;
    if (r) {
      r->mtx.m_Value.ZRot(m_VakarR);
      r->InvalidatePos(0);
    }
    if (l) {
      l->mtx.m_Value.ZRot(m_VakarL);
      l->InvalidatePos(0);
    }
    // The same turning-point test as in the strike, here about a roll of 0 and with a 50th of the
    // roll as the pull. Each hit is one half swing, and the fifth ends the sweep.
    if (m_VakarR * a < 0.0f && std::fabs(m_VakarR) < std::fabs(a / 50.0f)) {
      PlayIf(p.m_FoeHomok);
      fcounter += 1;
      if (fcounter == 5) {
        SequenceEnd();
        m_VakarR = m_VakarL = 0;
        if (p.m_Start3Eye && m_Health1 == 0 && m_Health2 == 0) {
          VKRequest(p.m_Start3Eye, 1, 1);
          m_foecam = 0;
          TRTrace("TRFoeHead %d: third eye event", (int)GetID());
        }
      }
    }
  }
}

void TRFoeHead::SplashStep() {
  TRFoeHeadProps &p = Tpl();
  Recentre();
  if (ArmPhase == 10) {
    int reached = 0;
    reached += ToBand(R1x, Deg(108), Deg(112), Deg(110));
    reached += ToBand(L1x, Deg(108), Deg(112), Deg(110));
    reached += ToBand(R3x, Deg(43), Deg(47), Deg(45));
    reached += ToBand(L3x, Deg(43), Deg(47), Deg(45));
    if (reached == 4) SetArmPhase(11);
  } else if (ArmPhase == 11) {
    // The first joints need eight frames from 110 to 78 degrees, the second joints eleven from 45
    // to 1, so the second joints decide when the swing ends.
    if (R1x > kDeg80) R1x -= kFourDeg;
    if (L1x > kDeg80) L1x -= kFourDeg;
    if (R3x > Deg(4)) R3x -= kFourDeg;
    if (L3x > Deg(4)) L3x -= kFourDeg;
    // Each arm splashes at most once per swing; the marks are cleared when the swing ends. The
    // swing does not wait for them.
    if (justcount1 == 0 && UjjCsobban(RArm) == 1) justcount1 = 1;
    if (justcount2 == 0 && UjjCsobban(LArm) == 1) justcount2 = 1;
    if (R1x <= kDeg80 && L1x <= kDeg80 && R3x <= Deg(4) && L3x <= Deg(4)) {
      RequestIf(p.m_ShakeCam3);
      fcounter += 1;
      if (fcounter < 3)
        SetArmPhase(10);
      else
        SequenceEnd();
      justcount1 = justcount2 = 0;
    }
  }
}

void TRFoeHead::AttackStep() {
  switch (ArmPhase) {
    case 0: {
      KaromZar(LArm, m_KaromNyitL);
      KaromZar(RArm, m_KaromNyitR);
      // The result is latched, so an arm once propped is not moved by this routine again while the
      // other catches up.
      if (m_tamasztR == 0 && KarTamaszt(RArm, R1x, R3x, R4x) == 1) m_tamasztR = 1;
      if (m_tamasztL == 0 && KarTamaszt(LArm, L1x, L3x, L4x) == 1) m_tamasztL = 1;
      const int b1 = ArmBack(RArm, R1x);
      const int b2 = ArmBack(LArm, L1x);
      if (m_tamasztR + m_tamasztL + b1 + b2 == 4) {
        // 0.795398 is just above 45 degrees (0.785398), so a blinded boss goes into the turn, in
        // the positive direction, wherever the player is.
        const float a = m_blinded ? 0.795398f : RootBearing();
        m_tamasztR = m_tamasztL = 0;
        if (a > kDeg45b) {
          tirany = 1;
          SetArmPhase(1);
          taszit = 1;
        } else if (a < -kDeg45b) {
          tirany = -1;
          SetArmPhase(1);
          taszit = 1;
        } else {
          SetArmPhase(2);
          tirany = 0;
          R3vx = L3vx = kTwoDeg;
        }
      }
      break;
    }
    case 1: {
      va += 0.005f;
      // The arms roll at 0.6 of the turn speed va, which carries no sign; tirany supplies it.
      const float s = va * 0.6f;
      const float turn = tirany > 0 ? s : -s;
      for (VKSkeletonModel *arm : {RArm.Get(), LArm.Get()}) {
        if (!arm) continue;
        arm->mtx.m_Value.ZRot(turn);
        arm->InvalidatePos(0);
      }
      // The second joint takes back what the first gives, so the sum of the two angles stays the
      // same in each arm while the first joints move in opposite directions.
      R1x -= turn;
      R3x += turn;
      L1x += turn;
      L3x -= turn;
      taszit += 1;
      // taszit starts at 1, so the push lasts 24 frames.
      if (taszit == 25) {
        taszit = 0;
        SetArmPhase(2);
        R3vx = L3vx = kTwoDeg;
      }
      break;
    }
    case 2: {
      // Four parts must be ready in the same frame: both arms home and both wrists near enough. A
      // missing arm supplies its two at once.
      int n = ArmBack(RArm, R1x) + ArmBack(LArm, L1x);
      // Each arm lifts while its wrist is far out; the arm on the side of
      // the turn accelerates its lift.
      auto lift = [&](VKSkeletonModel *arm, float &v3, float &a3, float &a4, int side) {
        if (!arm) {
          n += 1;
          return;
        }
        const float zb = arm->GetBone(4)->m_mGlobal.t.z;
        if (zb > 19.0f) {
          if (tirany == side) {
            // Half of the gap to 5 degrees is closed each frame: 2, 3.5, 4.25. Without a turn no
            // side matches, and both arms lift at a steady 2 degrees.
            if (v3 < Deg(5))
              v3 += (Deg(5) - v3) * 0.5f;
            else
              v3 = Deg(5);
          }
          a3 += v3;
          a4 -= a4 * 0.0625f;
        } else {
          n += 1;
          if (tirany == side) {
            // Once near enough the arm already counts as ready, but its lift fades by a quarter a
            // frame instead of stopping dead.
            v3 -= v3 * 0.25f;
            a3 += v3;
          }
        }
      };
      lift(RArm, R3vx, R3x, R4x, -1);
      lift(LArm, L3vx, L3x, L4x, 1);
      if (n == 4) ReadyEnd();
      break;
    }
    case 3:
      Megut(P, RArm, R1x, R3x, R4x, m_VakarR);
      break;
    case 4:
      Megut(P, LArm, L1x, L3x, L4x, m_VakarL);
      break;
    case 5: {
      // While waiting, each claw opens and closes in turn; the claw routines flip the state at
      // either end.
      if (m_KaromStateLeft == 0)
        KaromNyit(LArm, m_KaromNyitL);
      else
        KaromZar(LArm, m_KaromNyitL);
      if (m_KaromStateRight == 0)
        KaromNyit(RArm, m_KaromNyitR);
      else
        KaromZar(RArm, m_KaromNyitR);
      const float a = RootBearing();
      if (std::fabs(a) > kDeg45b) {
        SetArmPhase(0);
      } else if ((P - Pp).GetLength() < 61.2f) {
        tirany = 0;
        SetArmPhase(a < 0.0f ? 3 : 4);
      }
      break;
    }
    case 12:
      Megut(m_kamuposr, RArm, R1x, R3x, R4x, m_VakarR);
      Megut(m_kamuposl, LArm, L1x, L3x, L4x, m_VakarL);
      break;
    default:
      break;
  }
}

void TRFoeHead::ReadyEnd() {
  if (m_blinded) {
    // With no sight of the player, both arms strike at once at points around a spot 30 in front of
    // the pivot, 10 to either side.
    const VKVect p0 = Pp + Zp * 30.0f;
    VKVect xp = fpivot ? fpivot->GetAbsMatrix().vx : VKVect{1, 0, 0, 0};
    xp.w = 0;
    m_kamuposr = p0 + xp * 10.0f;
    m_kamuposl = p0 - xp * 10.0f;
    m_kamuposr.y -= 10.0f;
    tirany = 0;
    SetArmPhase(12);
    return;
  }
  const float a = RootBearing();
  if (std::fabs(a) > kDeg45b) {
    // The player has left the front in the meantime, so the cycle starts over and can turn toward
    // him again.
    SetArmPhase(0);
  } else if ((P - Pp).GetLength() > 51.0f || NyelvPhase != 0) {
    SetArmPhase(5);
    tirany = 0;
  } else {
    tirany = 0;
    SetArmPhase(a < 0.0f ? 3 : 4);
  }
}
