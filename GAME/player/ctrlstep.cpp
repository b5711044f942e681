// The player's frame step: input, the swimming state machine, water
// physics and propulsion, steering, the bending of the body and the turning
// and moving of the player brick. Velocities are world units per 1/30 s;
// dt is the frame-time ratio vkActDTimeDiff.
#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"

// The values of one frame step.
struct DolphCtrl::Step {
  TRActor *actor = nullptr;
  VKInput *in = nullptr;
  VKVect Z;            // the body's back axis at the start of the step
  float vz = 0;        // velocity along Z (negative forwards)
  // Length of m_v. Execute measures speed and vz at the start of the step and again after Anim and
  // WaterPhysics, so the state methods see the old pair while Steering, Body and ChargeBrickPlace
  // see the new one. Z is not refreshed.
  float speed = 0;
  bool surface = false;  // a water volume gives the level a surface here
  float surfaceY = 0;
  // Taken before the step turns anything. Body builds the tail-walk rotation anew from these
  // angles, so they have to stay unchanged during the step.
  float x = 0, y = 0, z = 0;  // rotation angles of the brick at the start
  // Turn accumulators (radians per 1/30 s).
  float swimPitch = 0, swimYaw = 0, roll = 0, airPitch = 0, airYaw = 0;
  VKQuaternion A, B;   // rest-animation turns of the two flippers

  bool Held(uint32_t b) const { return in && (in->button & b); }
  // An edge test against the last button word. When the player has no control, SetInput clears the
  // DC_ACTIONS bits from in->button first, so those buttons then read as neither held nor pressed.
  bool Pressed(uint32_t b) const { return in && (in->button & b) && !(in->buttonold & b); }
  bool Released(uint32_t b) const { return in && !(in->button & b) && (in->buttonold & b); }
};

namespace {
constexpr float kStill = 0.02f;  // slower than this counts as not moving
bool InStrokeSet(int32_t first) { return first == 6 || first == 38 || first == 70; }
// The swimming speed a stroke of loop speed s sustains against drag d.
float Sustained(float s, float ar, float d) { return d != 0 ? s * ar * (1 - d) / d : 0; }
}  // namespace

// The position is in the skeleton's space, so callers put it through the actor's matrix. A missing
// skeleton or bone gives the zero vector.
VKVect DolphCtrl::BonePos(int32_t bone) const {
  VKBone *b = m_pSkel ? m_pSkel->GetBone(bone) : nullptr;
  return b ? b->m_mGlobal.t : VKVect{};
}

void DolphCtrl::BlendToPose(int32_t k, float w) { m_pSkel->InterpolateTo(k, w); }

// The turn is multiplied in front of the bone's current local rotation, so it adds to what the
// animation and pose blends have set. It must therefore run after them and before SetMatrices in
// Execute.
void DolphCtrl::PreRotateBone(int32_t bone, const VKVect &v) {
  VKBone *b = m_pSkel->GetBone(bone);
  if (!b) return;
  VKQuaternion q(v);
  b->m_qLocal = q * b->m_qLocal;
}

void DolphCtrl::Vibrate(int priority, int flag, int power, int freq, int frames) const {
  VKInput *in = Input();
  if (in && vkGame.m_RumblePack && !ZuvoGame::IsDemoGame() && !vkGame.IsMovie())
    in->SetVibration(priority, flag, power, freq, frames);
}

// --- input ----------------------------------------------------------------------------

namespace {
// A stick axis as a direction (-1, 0, 1) and a deflection of the opposite
// sign, 0 inside the dead zone.
void Deflection(int a, int32_t &b, float &r) {
  // Leaves b and r untouched inside the dead zone, so the caller has to zero them first. An axis
  // of 10240 gives b = 1 and r = -(10240 - 4096) / 12288 = -0.5; full deflection at 16384 gives
  // -1.
  if (a < -4096) {
    b = -1;
    r = -(float)(a + 4096) / 12288.0f;
  } else if (a > 4096) {
    b = 1;
    r = -(float)(a - 4096) / 12288.0f;
  }
}
}  // namespace

// Fills the direction signs (bUD, bLR, bRL) and deflections (rUD, rLR, rRL) from one of three
// sources: the pad when the player has control, the movement of the brick when a script moves it,
// or the values of a steering message.
void DolphCtrl::SetInput() {
  VKInput *in = Input();
  // Kept because the code below may clear action bits in the shared input object; the end of
  // Execute puts this word back.
  m_OriginalButtons = in ? in->button : 0;
  m_bCamCtrl = 0;
  auto axis = [in](int i) { return in && i < in->m_nNumAxes ? in->axis[i] : 0; };
  if (m_flags & DF_CONTROLLABLE) {
    rUD = rLR = rRL = 0;
    bUD = bLR = bRL = 0;
    if (m_nState != DS_QUICKTURN) {
      int a0 = axis(0), a1 = axis(1), a2 = axis(2);
      uint32_t button = in ? in->button : 0;
      // A roll button replaces the analogue roll with full deflection. With both held the right
      // one wins, being tested last.
      if (button & DC_LROLL) a2 = -16384;
      if (button & DC_RROLL) a2 = 16384;
      if (m_flags & DF_INVERT) {
        a0 = -a0;
        a1 = -a1;
      }
      Deflection(a0, bLR, rLR);
      Deflection(a1, bUD, rUD);
      Deflection(a2, bRL, rRL);
      // In the side view the direction buttons act as a fully deflected stick and override it. Out
      // of the water left and right are dropped, because StateJump turns the body along a fixed
      // arc there.
      if (prop->m_bSS) {
        if (m_AirFlg != 0) {
          bLR = 0;
          rLR = 0;
        } else {
          if (button & CC_MENU_LEFT) bLR = -1, rLR = 1;
          if (button & CC_MENU_RIGHT) bLR = 1, rLR = -1;
          if (button & CC_MENU_UP) bUD = -1, rUD = 1;
          if (button & CC_MENU_DOWN) bUD = 1, rUD = -1;
        }
      }
    }
    m_bCamCtrl = axis(3) != 0 || axis(4) != 0;
  } else {
    if (in) in->button &= ~DC_ACTIONS;
    if (m_flags & (DF_AUTOMOVE | DF_TAKEN)) {
      // Steering read back from the scripted movement itself.
      bool local = (m_flags & DF_AUTOMOVE) && m_am_local;
      VKMatrix A = local ? m_am_oldloc : m_RealOldMatrix;
      VKMatrix B = local ? m_am_locmtx : trZuvo ? trZuvo->GetAbsMatrix() : m_RealOldMatrix;
      // The copy into A above has to come first: this overwrites the old matrix with the new one
      // for the next step.
      if (local) m_am_oldloc = m_am_locmtx;
      float q = vkActDRateDiff;
      // The product of the old back axis with the new side axis is the sine of the turn between
      // them, close to the angle for small turns. A sine of 0.02 with q = 1 gives 0.64, which
      // makes scripted movement bend the body as a stick would.
      rLR = std::clamp(32 * (A.vz * B.vx) * q, -1.0f, 1.0f);
      rUD = std::clamp(-32 * (A.vz * B.vy) * q, -2.0f, 2.0f);
      rRL = std::clamp(32 * (A.vx * B.vy) * q, -0.5f, 0.5f);
      m_v = (B.t - A.t) * q;
      AutoMoveInput();
    } else if (m_flags & DF_NOSCRIPT) {
      rUD = rLR = rRL = 0;
      bUD = bLR = bRL = 0;
    } else {
      // TRMSG_STEER clears this flag when it writes its values. The first pass here keeps them and
      // sets the flag, the next pass zeroes them, so a script has to repeat the message to go on
      // steering.
      m_flags |= DF_NOSCRIPT;
    }
  }
  // Recorded after the read-back above, which still needs the matrix of the previous step.
  if (trZuvo) {
    const VKMatrix &w = trZuvo->GetAbsMatrix();
    m_RealOldSpeed = (w.t - m_RealOldMatrix.t) * vkActDRateDiff;
    m_RealOldMatrix = w;
  }
  // These counters hold back the automatic levelling in Steering. A direction or a collision
  // restarts both, and swimming keeps the second at 0. TRMSG_LEVEL sets them past the delay so
  // that levelling can start at once.
  if (bUD || bLR || bRL || m_LastCollis) {
    m_nNoDir = 0;
    m_nNoDirSwim = 0;
  } else {
    m_nNoDir++;
    m_nNoDirSwim = m_nState == DS_SWIM ? 0 : m_nNoDirSwim + 1;
  }
}

// --- swimming physics -----------------------------------------------------------------

void DolphCtrl::WaterPhysics(Step &s) {
  float f = 0;
  if (s.actor->m_depth != TR_NO_WATER) {
    // Height of the surface relative to the actor's origin. The two bone positions are rotated but
    // not moved, so they can be compared with it directly. Without a surface f stays 0, which
    // means full drag and no gravity.
    float e = -s.actor->m_depth;
    VKVect p10, p22;
    const VKMatrix &m = s.actor->mtx.m_Value;
    m.Trf3x3(BonePos(10), p10);
    m.Trf3x3(BonePos(22), p22);
    float y10 = p10.y, y22 = p22.y;
    // f is the share of the body above the surface, measured between bones 10 and 22. With y10 =
    // 0.5, y22 = -0.3 and e = 0.1 it is 0.4 / 0.8 = 0.5. The two partial cases cover either bone
    // being the higher one, and neither can divide by zero.
    if (e < y10 && e < y22)
      f = 1;
    else if (e < y10)
      f = (y10 - e) / (y10 - y22);
    else if (e < y22)
      f = (y22 - e) / (y22 - y10);
  }
  // A jump keeps at least a tenth of gravity even while the body is still under the surface.
  if (m_nState == DS_JUMP && f < 0.1f) f = 0.1f;
  float dt = vkActDTimeDiff;
  m_v.y -= f * prop->m_rGravity * dt;
  float drag = (1 - f) * prop->m_rWaterDrag;
  // Sliding sideways brakes harder: motion along the body axis keeps the factor at 1, motion
  // straight across it raises it to 6.
  if (s.speed != 0) drag *= 1 + 5 * (1 - std::fabs(s.vz) / s.speed);
  // The power makes the loss independent of the frame rate: drag 0.1 over dt = 2 leaves 0.9
  // squared, or 0.81. A drag of 1 or more would give powf a base of zero or less, so it stops the
  // dolphin outright.
  if (drag < 1)
    m_v *= powf(1 - drag, dt);
  else
    m_v = VKVect{};
}

void DolphCtrl::Accelerate(const VKVect &z) {
  // TRMSG_SLOW sets this count. While it runs there is no thrust, and Execute skips WaterPhysics
  // as well, so the slowed velocity is neither driven nor damped. Execute clears the count outside
  // DS_SWIM.
  if (m_nNoAccel != 0) {
    m_nNoAccel--;
    return;
  }
  // Thrust follows the clip being played, taking the second clip while m_nAnimState is 1. Strokes
  // push in proportion to their loop speed, but the burst loop while swimming uses the target
  // m_sda, and the clip at 286 pushes from frame 310 on.
  int32_t f = m_nAnimState == 1 ? m_nf2Frame : m_nfFrame;
  float a = 0;
  if (f == 70 && m_nState == DS_SWIM)
    a = prop->m_rS1ar * m_sda;
  else if (InStrokeSet(f))
    a = prop->m_rS1ar * m_rsFrame;
  else if (f == 166 || (f == 286 && m_rFrame >= 310))
    a = prop->m_rS1ar * prop->m_rS1max * prop->m_rChargeAccelRatio * m_rMobility;
  if (m_nState == DS_QUICKTURN) a *= 3;
  m_v -= z * (a * vkActDTimeDiff);
}

void DolphCtrl::SwimKeepSpeed(float v, int clear) {
  if (clear) m_flags &= ~(uint64_t)DF_STROKEADJ;
  float d = prop->m_rWaterDrag;
  SwimKeepAccel(d != 1 ? v * d / (1 - d) : 0);
}

// Turns a thrust into a stroke speed, capped at the top speed, and starts the matching loop. Up to
// 0.05 the dolphin goes still; above that the speed is raised to the minimum stroke. m_sda and
// m_sdv keep the stroke speed and the swimming speed it sustains.
void DolphCtrl::SwimKeepAccel(float a) {
  float mob = m_rMobility;
  float s = prop->m_rS1ar != 0 ? a / prop->m_rS1ar : 0;
  s = std::min(s, prop->m_rS1max * mob);
  if (s > 2 * mob) {
    AnimNow(50, 38, 69, s);
  } else if (s <= 0.05f) {
    GoStill();
    m_sda = m_sdv = 0;
    return;
  } else {
    s = std::max(s, prop->m_rS1min * mob);
    AnimNow(15, 6, 37, s);
  }
  m_sda = s;
  m_sdv = Sustained(s, prop->m_rS1ar, prop->m_rWaterDrag);
}

void DolphCtrl::SetSpeedVector(VKVect v, int swim, int clear) {
  m_v = v;
  bool local = (m_flags & DF_AUTOMOVE) && m_am_local;
  const VKMatrix &ref = local || !GetOwner() ? m_am_locmtx : GetOwner()->mtx.m_Value;
  // The body axis points backwards, so a negative product means forward motion. Moving backwards
  // or sideways asks for speed 0, which ends the stroke though m_v keeps the given velocity.
  SwimKeepSpeed(v * ref.vz < 0 ? v.GetLength() : 0, clear);
  if (swim && m_nState != DS_SWIM) {
    m_nState = DS_SWIM;
    m_nState2 = 0;
    // A new charge needs this count at 0. Cutting it to 4 lets the dolphin charge again a few
    // steps after its speed was set from outside.
    if (m_nChargeCnt >= 5) m_nChargeCnt = 4;
  }
}

// Without `zero` the velocity stays, so the dolphin coasts on in the rest state under drag.
void DolphCtrl::Stop(VKBrick *, bool zero) {
  GoStill();
  if (zero) m_v = VKVect{};
  m_nState = DS_REST;
}

// Stores the grip that Pull works from: the brick's present matrix with its origin shifted by v.
// It must come before the first Pull.
void DolphCtrl::Drag(VKBrick *brick, const VKVect &v) {
  m_mDrag = brick->mtx.m_Value;
  m_mDrag.t += v;
}

// Turns the stored grip about the Y axis and sets it down at p->v. m_mDrag itself is not changed,
// so repeated pulls are measured from the same grip and do not add up.
void DolphCtrl::Pull(VKBrick *brick, PullData *p) {
  VKMatrix r;
  VKQuaternion(VKVect{0, p->q, 0, 0}).ToMatrix(r, VKVect{});
  VKMatrix &m = brick->mtx.m_Value;
  m.Multiply3x3(m_mDrag, r);
  VKVect t;
  r.Trf3x3(m_mDrag.t, t);
  m.t = p->v + t;
  brick->InvalidatePos(0);
}

void DolphCtrl::SetForcing(float rate, VKVect dir, float angle, float strafe) {
  m_ForceRate = rate;
  dir.Normalize();
  m_ForceDir = dir;
  m_ForceAngle = angle;
  m_ForceStrafe = strafe;
}

// Keeps the heading within a cone of m_ForceAngle around m_ForceDir by turning it back in
// proportion to how far its cosine falls short. With a 60 degree cone, a heading at right angles
// and rate 0.2, a = (0.5 - 0) * 0.2 = 0.1 radians.
void DolphCtrl::ForcingStep() {
  VKBrick *owner = GetOwner();
  VKVect n = -owner->mtx.m_Value.vz;
  n.Normalize();
  float c = n * m_ForceDir;
  float a = (cosf(m_ForceAngle) - c) * m_ForceRate;
  if (a <= 0) return;
  // At most 15 degrees for one step.
  a = std::min(a, 0.261799f);
  VKVect axis;
  axis.CrossProduct(m_ForceDir, n);
  owner->mtx.m_Value.RotR(axis, a);
  owner->InvalidatePos(0);
  if (c > 0) {
    VKVect side = n - m_ForceDir * c;
    side.Normalize();
    // Execute has already used and cleared m_Current when this runs, so the sideways push moves
    // the dolphin in the next step.
    m_Current += side * (a * c * m_ForceStrafe);
  }
}

// --- states ---------------------------------------------------------------------------

void DolphCtrl::StateDispatch(Step &s) {
  switch (m_nState) {
    case DS_REST: StateRest(s); break;
    case DS_SWIM: StateSwim(s); break;
    case DS_CHARGE: StateCharge(s); break;
    case DS_JUMP: StateJump(s); break;
    case DS_TAILWALK: StateTailWalk(s); break;
    case DS_QUICKTURN: StateQuickTurn(s); break;
    case DS_SROLL: StateSRoll(s); break;
    default: break;
  }
}

void DolphCtrl::StateRest(Step &s) {
  float mob = m_rMobility;
  if (!(m_flags & DF_AUTOMOVE) && m_nAnimState == 0) {
    if (InStrokeSet(m_nfFrame)) GoStill();
    if (m_nfFrame == 197 && m_rFrame >= 213 - m_rsFrame) GoStill();
  }
  // The backward push of the 197..213 clip: added along the back axis while the clip is in frame
  // 205.
  if ((int32_t)m_rFrame == 205) m_v += s.Z * (prop->m_rBackSpeed * mob);
  bool braking = false;
  if (s.Held(DC_BREAK)) {
    // m_BrakeBtnDir was fixed when the button went down: 1 means the dolphin was not moving
    // forwards then, so the button swims backwards instead of braking. A new back stroke starts
    // only below three times the back speed.
    if (m_BrakeBtnDir == 1 && (s.speed < kStill || (m_nDir == 1 && s.speed <= 3 * prop->m_rBackSpeed)) &&
        m_nAnimState == 0 && m_nlFrame == 0)
      AnimNow(197, 197, 213, 0.5f * mob);
    if (m_nDir == 0 && m_BrakeBtnDir == 0) {
      // The first step chooses the brake pose by forward speed, and later steps keep the sign of
      // m_rBrake. Otherwise the body would flip to the other pose as it slows past 0.2.
      float target = m_rBrake == 0 ? (s.vz < -0.2f ? 1.0f : -1.0f) : (m_rBrake > 0 ? 1.0f : -1.0f);
      m_v -= s.Z * (s.vz * prop->m_rBrakeSlowdown * mob);
      PullValue(m_rBrake, target, 0.2f * mob, 0.01f * mob, 0.1f * mob, 1);
      braking = true;
    }
  }
  if (!braking) PullValue(m_rBrake, 0, 0.2f * mob, 0.01f * mob, 0.1f * mob, 1);
  bool swim = s.Held(DC_SWIM) || (prop->m_bSS && (bUD || bLR));
  if (swim) {
    bool pressed = s.Pressed(DC_SWIM);
    // A press while the count is below 10 is a double press. The first step of a rest sets the
    // count to 30 further down, so a single press after that does not pass for one.
    bool twice = pressed && m_nPushCount < 10;
    if (pressed) m_nPushCount = 0;
    if (!twice && m_nDir == 1) m_v -= s.Z * (s.vz * prop->m_rBrakeSlowdown);
    // A single press while drifting backwards only damps the drift above. Swimming starts on a
    // double press, once the drift is over, or when nearly still. Substate 13 makes StateSwim
    // begin with a stroke at once if the button is still down.
    if (twice || m_nDir == 0 || s.speed < kStill) {
      m_nState = DS_SWIM;
      float minimal = Sustained(0.05f, prop->m_rS1ar, prop->m_rWaterDrag);
      m_nState2 = pressed && s.speed < minimal ? 13 : 0;
    }
    m_nPushCount++;
  } else if (s.Held(DC_KEEP) && !s.Held(DC_BREAK) && m_nDir == 0 && s.speed > kStill) {
    m_nState = DS_SWIM;
    m_nState2 = 0;
  } else if (s.Pressed(DC_CHARGE) && m_nChargeCnt == 0) {
    m_nState = DS_CHARGE;
    m_nState2 = 0;
    // Runs the new state in this same step, so the charge clip and its counters start without a
    // step of delay.
    StateDispatch(s);
    return;
  }
  if (!(m_flags & DF_AUTOMOVE)) {
    // A dolphin that turns on the spot plays the 134..165 loop. The side view has no turn amounts
    // here and goes by its turn counter instead.
    bool turning = prop->m_bSS ? m_SideTurn != 0
                               : std::fabs(m_rBackBoneTurn) > 0.1f || std::fabs(m_rSideTurn) > 0.1f ||
                                     std::fabs(m_rVertTurn) > 0.1f;
    if (s.speed < kStill && turning) {
      if (m_nfFrame != 134) AnimNow(152, 134, 165, 1);
    } else if (m_nState == DS_REST && m_nfFrame == 134) {
      GoStill();
    }
  }
  if (m_nIdleFor == 0) {
    m_nIdleFlipper = 90 + VKNextRandom() % 150;
    m_nPushCount = 30;
  }
  m_nIdleFor++;
}

namespace {
// The stroke loop for a stroke speed: slow below 2 x mob, fast above.
void StrokeLoop(DolphCtrl &c, float choose, float speed) {
  if (choose < 2 * c.m_rMobility)
    c.AnimNow(15, 6, 37, speed);
  else
    c.AnimNow(50, 38, 69, speed);
}
}  // namespace

// Substates: 0 and 13 match the loop to the current speed on entry, 2 adds one stroke, 1 holds the
// speed, 3 coasts after the buttons are released. m_sda is the wanted stroke speed and m_sdv the
// swimming speed it should lead to.
void DolphCtrl::StateSwim(Step &s) {
  float mob = m_rMobility;
  float top = prop->m_rS1max * mob;
  auto sustained = [this](float v) { return Sustained(v, prop->m_rS1ar, prop->m_rWaterDrag); };
  switch (m_nState2) {
    case 0:
    case 13: {
      bool entered = m_nState2 == 13;
      SwimKeepSpeed(s.speed, 1);
      m_nPushCount = 0;
      m_flags &= ~(uint64_t)DF_STROKEADJ;
      m_nState2 = (entered && s.Held(DC_SWIM)) || (prop->m_bSS && (bUD || bLR)) ? 2 : 1;
      break;
    }
    case 2: {
      // During an adjustment the clip runs faster or slower than wanted to close the gap, so the
      // target m_sda is the right base then, not the clip's speed. From 1.0 with a stroke gain of
      // 0.2 the next target is 1.7.
      float cur = (m_flags & DF_STROKEADJ) ? m_sda : AnimSpeed();
      m_sda = std::min(1.5f * cur + prop->m_rS1aa * mob, top);
      m_sdv = sustained(m_sda);
      // The stroke that crosses from the slow to the fast range plays the burst loop first;
      // m_nAnimCnt times it further down.
      if (m_sda >= 2 * mob && cur < 2 * mob) {
        AnimNow(82, 70, 101, m_sda);
        m_flags &= ~(uint64_t)DF_STROKEADJ;
        m_nAnimCnt = 0;
      } else {
        m_nPushCount = 0;
        StrokeLoop(*this, m_sda, m_sda);
        m_flags |= DF_STROKEADJ;
      }
      m_nState2 = 1;
    }
      [[fallthrough]];
    case 1:
      if (m_sda > top) {
        m_sda = top;
        m_sdv = sustained(m_sda);
        m_flags |= DF_STROKEADJ;
      }
      if ((m_flags & DF_STROKEADJ) && m_nAnimState == 0) {
        // Near the target speed the loop settles at m_sda and the adjustment ends. Until then it
        // over- or undershoots by four times the gap: with mobility 1, m_sda 1.5 and a gap of 0.2
        // it runs at 2.3, if the limits allow.
        if (std::fabs(m_sdv - s.speed) < 0.05f * mob) {
          StrokeLoop(*this, m_sda, m_sda);
          m_flags &= ~(uint64_t)DF_STROKEADJ;
        } else {
          float x = VKClamp(m_sda + (m_sdv - s.speed) * 4 * mob, prop->m_rS1min * mob, top);
          StrokeLoop(*this, m_sda, x);
        }
      }
      m_nPushCount++;
      if (s.Held(DC_BREAK)) {
        Stop(s.actor, false);
      } else if (!s.Held(DC_SWIM) && !s.Held(DC_KEEP)) {
        m_nState2 = 3;
        m_nRelCount = 10;
      }
      break;
    case 3:
      if (s.Held(DC_SWIM)) {
        m_nState2 = 2;
      } else if (s.Held(DC_BREAK)) {
        Stop(s.actor, false);
      } else if (s.Held(DC_KEEP)) {
        m_nState2 = 1;
      } else {
        // After release the stroke goes on for ten steps, then a loop faster than 1 fades by a
        // tenth per step, and then the dolphin stops. From 1.5 it runs 1.35, 1.22, 1.09, 0.98. In
        // the side view a held direction prevents the stop.
        if (m_nRelCount > 0)
          m_nRelCount--;
        else if (prop->m_bSS && (bUD || bLR))
          ;
        else if (m_nAnimState == 0 && (m_nfFrame == 6 || m_nfFrame == 38) && m_rsFrame > 1)
          m_rsFrame *= 0.9f;
        else
          Stop(s.actor, false);
        m_nPushCount++;
      }
      break;
    default:
      break;
  }
  if (s.Held(DC_SROLL)) {
    m_nState = DS_SROLL;
    m_nState2 = 0;
    return;
  }
  if (s.Pressed(DC_CHARGE) && m_nChargeCnt == 0) {
    m_nState = DS_CHARGE;
    m_nState2 = 0;
    StateDispatch(s);
    return;
  }
  // After 30 steps of the burst loop the fast loop takes over at 4 x mobility, and DF_BURST then
  // eases it down to m_sda.
  if (m_nAnimState == 0 && m_nfFrame == 70) {
    m_nAnimCnt++;
    if (m_nAnimCnt == 30) {
      AnimNow(50, 38, 69, 4 * mob);
      m_flags |= DF_BURST;
      StartCharger();
    } else if (m_nAnimCnt < 30) {
      SetValue(m_rsFrame, 4 * mob, 0.08f * mob, 1);
    }
  } else if (m_flags & DF_BURST) {
    // While a blend is running the speed belongs to the second clip, so that one is eased.
    int done = m_nAnimState == 0 ? SetValue(m_rsFrame, m_sda, 0.08f * mob, 1)
                                 : SetValue(m_rs2Frame, m_sda, 0.08f * mob, 1);
    if (done) m_flags &= ~(uint64_t)DF_BURST;
  }
}

// The bubble trail of the charge: the tuning's charge bubbler, when it is a
// bubble system, starts a full emitting period.
void DolphCtrl::StartCharger() const {
  VKBase *o = prop ? VKBase::GetObj(prop->m_idChargeBubbler) : nullptr;
  if (o && o->IsDerivedFrom(QVBubble2000::Factory()->m_nType)) static_cast<QVBubble2000 *>(o)->Start();
}

// Substate 0 picks the kind of dash and starts its clip, 4 runs the clip and pushes, 5 holds the
// last frame for the glide. m_nChargeCnt, counted down by Execute, times the glide and also blocks
// a new charge until it reaches 0.
void DolphCtrl::StateCharge(Step &s) {
  float mob = m_rMobility;
  float dt = vkActDTimeDiff;
  switch (m_nState2) {
    case 0:
      if (m_nChargeCnt != 0) {
        GoStill();
        m_nState = DS_REST;
        break;
      }
      SelectTarget(s.actor);
      if (s.speed < kStill || m_nDir == 1) {
        AnimNow(286, 286, 318, prop->m_rSupChargeAnimSpeed * mob);
        m_nChargeCnt = prop->m_nSupChargePeriod;
        // The state ends once the count drops below this mark. With a period of 60 and a glide of
        // 20 the mark is 40, so the charge lasts about 20 steps and the rest is waiting time.
        m_nChargeGld = prop->m_nSupChargePeriod - prop->m_nSupChargeGlide;
        m_bSupCharge = 1;
        m_fChargeAccel = 310;
      } else {
        AnimNow(166, 166, 196, prop->m_rChargeLoopAnimSpeed * mob);
        m_nChargeCnt = prop->m_nChargePeriod;
        m_nChargeGld = prop->m_nChargePeriod - prop->m_nChargeGlide;
        m_bSupCharge = 0;
        m_fChargeAccel = 175;
      }
      m_nState2 = 4;
      break;
    case 4:
      if (m_nAnimState != 0) break;
      if (m_rFrame >= m_fChargeAccel) {
        // The velocity is replaced, not added to, and is set again in the following steps, so the
        // dash follows the nose while Steering turns it toward the target.
        m_v = -s.Z * (m_maxspeedinfo * prop->m_rChargeAccelRatio * mob);
        // True for the first animation step past the push frame, so bubbles, sound and vibration
        // start once for a dash.
        if (m_rFrame < m_fChargeAccel + m_rsFrame * dt) {
          StartCharger();
          m_hsCharge = TRPlayStaticSound(prop->m_idsCharge, 0, 1000);
          Vibrate(10, 0, 180, 0, 3);
        }
      }
      // Stops one animation step early and pins the last frame, so the clip does not run past its
      // end while the glide holds the pose.
      if (m_rFrame >= (float)m_nlFrame - m_rsFrame * dt) {
        m_rFrame = (float)m_nlFrame;
        m_rsFrame = 0;
        m_nState2 = 5;
      }
      break;
    case 5:
      if (m_nChargeCnt < m_nChargeGld) {
        GoStill();
        m_nState = DS_REST;
      } else {
        m_v = -s.Z * (m_maxspeedinfo * prop->m_rChargeAccelRatio * mob);
      }
      break;
    default:
      break;
  }
}

// The charge brick at the nose is switched on in the charge once the dash
// pushes (at once for the normal charge).
void DolphCtrl::ChargeBrickOn() {
  VKBrick *charge = ColBrick(5);
  if (m_nState != DS_CHARGE || !charge || charge->IsOnFlag(VKF_ACTIVE)) return;
  if (m_bSupCharge && !(m_nAnimState == 0 && m_rFrame >= m_fChargeAccel)) return;
  charge->Activate();
  PlaceColBrick(charge, 14, 0, 1);
}

// Both nose bricks follow the nose; the charge brick stays on while the
// charge runs or the dolphin is faster than it can swim.
void DolphCtrl::ChargeBrickPlace(Step &s) {
  if (VKBrick *charge = ColBrick(5)) {
    if (m_nState == DS_CHARGE || s.speed > 1.1f * m_maxspeedinfo)
      PlaceColBrick(charge, 14, 0, 0);
    else if (charge->IsOnFlag(VKF_ACTIVE))
      charge->Deactivate();
  }
  PlaceColBrick(ColBrick(6), 14, 0, 0);
}


// Called after the move with a surface present; a positive depth is above it. Chooses between a
// tail walk and a jump and sets up the side view's arc.
void DolphCtrl::LeaveWater(Step &s) {
  float depth = s.actor->m_depth;
  if (m_nState == DS_SROLL) {
    // In a side roll the skeleton is carried away from the brick, so its own height decides.
    // AbortSRoll then moves the brick to where the body is seen.
    if (m_pSkel->GetAbsMatrix().t.y < s.surfaceY) return;
    AbortSRoll(s.actor);
  } else if (m_nState == DS_CHARGE && m_bSupCharge && m_nAnimState == 0 && m_rFrame < m_fChargeAccel + 4) {
    return;
  } else if (depth < 0) {
    return;
  }
  GoStill();
  StopSound(m_hsBubbles);
  StopSound(m_hsTurn180);
  StopSound(m_hsCharge);
  // A tail walk needs nearly full mobility, a rise no faster than the limit and a pitch within the
  // range. Everything else that gets here becomes a jump.
  if (!prop->m_bSS && m_rMobility > 0.9f && m_v.y <= prop->m_rOverridedTWMaxYSpeed &&
      prop->m_rOverridedTWAngleMin < s.x && s.x < prop->m_rOverridedTWAngleMax) {
    m_nState = DS_TAILWALK;
    m_nState2 = 0;
    return;
  }
  m_nState = DS_JUMP;
  if (prop->m_bSS) {
    float g = prop->m_rGravity;
    // An odd number of steps for the arc: twice the steps of the climb, plus one. With a vertical
    // speed of 0.5 and gravity 0.2 it is 2 * (int32_t)(2.5 + 1) + 1 = 7.
    m_nssjl = g > 0 ? 2 * (int32_t)(std::fabs(m_v.y) / g + 1) + 1 : 1;
    m_nssjt = 0;
    // Folds a pitch beyond the vertical back into the quarter turn, then spreads twice the angle
    // over the arc so the nose comes down as steeply as it went up. A pitch of 0.7 over 7 steps
    // gives a = -0.7 and -0.2 for a step.
    float a = s.x > TR_PI / 2 ? TR_PI - s.x : s.x < -TR_PI / 2 ? -(s.x + TR_PI) : -s.x;
    m_assjr = 2 * a / (float)m_nssjl;
  }
  m_AirFlg |= 2;
  // The splash of leaving: a small one at the fin (bone 19), spraying up.
  if (VKAct *splish = SplashAct(m_pSplish)) {
    const VKMatrix &m = s.actor->mtx.m_Value;
    VKVect fin;
    m.Trf3x3(BonePos(19), fin);
    fin.y = 0;
    VKVect up = m_v;
    up.y = -up.y;
    GlobalMakeSplash(splish->GetOwner(), VKVect{m.t.x, s.surfaceY, m.t.z}, up, s.Z, fin, 0.05f,
                     fin + VKVect{0.01f, 0, 0.01f}, 0.05f);
  }
  Vibrate(9, 0, 169, 0, 3);
}

void DolphCtrl::StateJump(Step &s) {
  TRActor *actor = s.actor;
  if (actor->m_depth <= 0) {
    bool swim = s.Held(DC_SWIM);
    m_nState = swim ? DS_SWIM : DS_REST;
    if (swim) m_nState2 = 0;
    if (prop->m_bSS) {
      actor->m_SideOctX0 = actor->m_dirx = -s.x;
      actor->m_SideOctY0 = actor->m_diry = -s.y;
      m_SideTurn = 0;
      m_v *= 0.25f;
      // 8 is no octant and so differs from m_LastOct. With m_AirFlg cleared, SideSteer then turns
      // from the real re-entry angles stored above toward octant 0 instead of snapping to a table
      // angle.
      m_SideOct = 8;
      m_LastOct = 0;
    }
    m_AirFlg = 0;
    // The splash of re-entry: a long one along the body's heading.
    if (VKAct *splash = SplashAct(m_pSplash)) {
      const VKMatrix &m = actor->mtx.m_Value;
      VKVect h{s.Z.x, 0, s.Z.z};
      // A vertical dive has almost no horizontal heading, so a small fixed direction stands in to
      // give the splash a length.
      if (h * h < 0.0002f) h = VKVect{0.01f, 0, 0.01f};
      GlobalMakeSplash(splash->GetOwner(), VKVect{m.t.x, s.surfaceY, m.t.z}, m_v, -s.Z, h * 0.8f, 0.32f,
                       h * -0.9f, 0.4f);
    }
    Vibrate(10, 0, 169, 0, 11);
    return;
  }
  if (prop->m_bSS) {
    if (m_assjr == 0) return;
    int32_t t = m_nssjt++;
    if (t <= m_nssjl) actor->m_dirx -= m_assjr;
    if (m_nssjt > m_nssjl) {
      m_rJumpVert = 0;
    } else {
      int32_t half = m_nssjl / 2;
      // The bend rises to its peak at half the arc and falls again. For 7 steps half is 3, so the
      // first three steps give 1/3, 2/3 and the whole of m_rVertBend.
      m_rJumpVert = half ? prop->m_rVertBend * (1 - std::fabs((float)(m_nssjt - half)) / (float)half) : 0;
      m_flags |= DF_BENDSET;
    }
    if (m_assjr < 0) m_rJumpVert = -m_rJumpVert;
    return;
  }
  bool steering = bUD || bLR;
  // From here the body is turned toward its line of flight. A held direction switches this off
  // unless the swim button is down as well, so that it does not work against the player's own
  // turning.
  if (!(m_flags & DF_AIRSTEER) || s.speed <= kStill || (steering && !s.Held(DC_SWIM))) return;
  const VKVect &v = m_v;
  float dx = AngleDist(s.x, atan2f(-v.y, sqrtf(v.x * v.x + v.z * v.z)));
  float dy = AngleDist(s.y, -atan2f(-v.x, -v.z));
  float sum = std::fabs(dx) + std::fabs(dy);
  float ratio = s.Held(DC_SWIM)     ? prop->m_rOverridedJumpSlowRatio
                : s.Held(DC_CHARGE) ? prop->m_rOverridedJumpFastRatio
                : s.Held(DC_KEEP)   ? prop->m_rOverridedJumpDisRatio
                                    : prop->m_rOverridedJumpSlowRatio;
  float limit = ratio * prop->m_aOverridedJumpCorrSpeed;
  // Pitch and yaw share one limit and shrink together, which keeps the direction of the turn.
  // Errors of 0.3 and 0.1 under a limit of 0.2 become 0.15 and 0.05.
  if (limit < sum) {
    dx *= limit / sum;
    dy *= limit / sum;
  }
  float x = s.x + dx * vkActDTimeDiff, y = s.y + dy * vkActDTimeDiff;
  float k = limit > 0 ? (dx + dy) / limit : 0;
  PullValue(m_rJumpVert, cosf(s.z) * prop->m_rOverridedJumpVertBend * k, 0.2f, 0.01f, 0.1f, 1);
  PullValue(m_rJumpSide, sinf(s.z) * prop->m_rOverridedJumpSideBend * k, 0.2f, 0.01f, 0.1f, 1);
  m_flags |= DF_BENDSET;
  actor->mtx.m_Value.SetRotation(x, y, s.z);
  actor->InvalidatePos(0);
}

// Substate 0 waits for the tail-walk clip at frame 102, 6 walks, 7 tips back into the water. The
// clip's speed is the energy of the walk: button presses raise it, time lowers it, and it sets the
// height and pace.
void DolphCtrl::StateTailWalk(Step &s) {
  float mob = m_rMobility;
  if (m_nState2 == 0) {
    if (m_nfFrame == 102) {
      m_nRelCount = 0;
      m_nState2 = 6;
    } else if (m_neFrame == -1) {
      AnimNow(102, 102, 133, prop->m_rTWAnimStartSp);
    }
    return;
  }
  if (m_nState2 == 6) {
    // A reference, so the changes below alter the running clip directly.
    float &sp = AnimSpeed();
    float maxSp = prop->m_rOverridedTWAnimMaxSp, minSp = prop->m_rOverridedTWAnimMinSp;
    if (s.Pressed(DC_SWIM))
      sp = std::min(sp + prop->m_rTWAnimAccel, maxSp);
    else if (s.Released(DC_SWIM))
      m_nRelCount = 10;
    // Puts the speed over the maximum on purpose; the test below answers that with the leap.
    if (s.Pressed(DC_CHARGE)) sp = maxSp + prop->m_rTWAnimAccel;
    if (!s.Held(DC_SWIM)) {
      if (m_nRelCount == 0)
        sp -= prop->m_rTWSlowdown;
      else
        m_nRelCount--;
    }
    if (sp < minSp || mob < 0.9f) {
      GoStill();
      m_nState2 = 7;
      return;
    }
    VKMatrix &m = s.actor->mtx.m_Value;
    if (sp > maxSp) {
      // The leap off the tail; the exit test of a later step makes it a jump.
      m_v = m.vz.y != 0 ? s.Z * (2 * prop->m_rOverridedTWMaxYSpeed / s.Z.y) : VKVect{};
      GoStill();
      m_nState = DS_REST;
      return;
    }
    // The mean height of three bones is drawn toward a level that rises with the clip's speed. The
    // difference becomes the vertical velocity, which replaces gravity and drag for this step.
    float y0 = 0;
    for (int32_t bone : {3, 5, 7}) {
      VKVect p;
      m.Trf(BonePos(bone), p);
      y0 += p.y;
    }
    y0 /= 3;
    float y1 = y0;
    PullValue(y1, s.surfaceY + (sp - minSp) * m_rTWMA, 0.1f, 0.01f, 0.1f, 1);
    m_v = VKVect{s.Z.x * prop->m_rTWSpeed * sp, y1 - y0, s.Z.z * prop->m_rTWSpeed * sp, 0};
    if (s.x < prop->m_rOverridedTWAngleMin || s.x > prop->m_rOverridedTWAngleMax) {
      if (s.Held(DC_SWIM)) {
        m_nState = DS_SWIM;
        m_nState2 = 0;
      } else {
        GoStill();
        (m_ne2Frame == -1 ? m_rmFrame : m_rm2Frame) *= 0.2f;
        m_nState = DS_REST;
      }
      return;
    }
    m_AirFlg = 1;
    TailWalkWake(s);
    return;
  }
  if (m_nState2 == 7) {
    m_AirFlg &= ~1;
    m_v += s.Z * (std::fabs(s.x) * prop->m_rTWDescendSpeed / TR_PI);
    // Steering leaves m_rVertTurn alone in substate 7, so the value set here survives until Body,
    // which applies the swim turns in reverse if the dolphin is moving backwards.
    SetValue(m_rVertTurn, -1, 0.2f, 1);
    // Ends within 5 degrees of level, or as soon as the player presses or steers. The rest state
    // then handles that same input in this step.
    if (std::fabs(s.x) < 0.0872665f || s.Pressed(DC_SWIM) || s.Pressed(DC_CHARGE) || bUD || bLR) {
      m_nState = DS_REST;
      StateDispatch(s);
    }
  }
}

// The tail-walk's wake: a ring every few steps, fewer the higher and the
// faster the dolphin walks, and from high up a splash with its sound. Each
// ring draws two random fractions (its height and its size).
void DolphCtrl::TailWalkWake(Step &s) {
  VKBrick *morph = Morph();
  // The count goes down by one for each call in which there is a ring model to copy; a ring is
  // made when it has run out.
  if (!morph || m_MorphCnt-- > 0) return;
  VKBrick *owner = s.actor;
  const VKMatrix &m = owner->mtx.m_Value;
  VKBrick *clone = owner->Clone(morph, 0, 0);
  if (clone) {
    clone->Activate();
    clone->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  }
  const float h = std::max(m.t.y - s.surfaceY, 0.01f);
  const float r1 = TRRandFrac();
  const float r2 = TRRandFrac();
  const VKVect p{m.t.x, s.surfaceY + r1 * 0.09f, m.t.z, 0};
  if (clone) {
    const float k = r2 * 0.2f - 0.1f + 0.4f;
    const float a = VKClosedAngle(VKVect{1, 0, 0, 0}, VKVect{m_v.x, 0, m_v.z, 0});
    VKMatrix &c = clone->mtx.m_Value;
    c.ScaleR(k * (1 + 3 * s.speed), k, k);
    c.YRotR(-(a - TR_PI / 2));
    c.t = VKVect{p.x, p.y, p.z, c.t.w};
    clone->InvalidatePos(0);
    TRSplash::MakeZld(clone, 0.5f * h + 0.9f);
    // A ring the list does not take would have nothing to run it, so it is marked for deletion.
    if (!m_MorMan.Add(clone)) clone->SetFlag(VKF_DELETE);
  }
  const float high = std::min(1.0f, h * 1.17647f);
  // The wait before the next ring falls from 15 steps to 10 as height or speed grows, and the
  // shorter of the two counts. A height of 0.425 gives high = 0.5 and a wait of 12.
  m_MorphCnt = std::min((int32_t)(15 - 5 * high), (int32_t)(15 - 5 * std::min(1.0f, s.speed * 3.57143f)));
  VKAct *splish = SplashAct(m_pSplishTW);
  if (!splish || !(high > 0.68f)) return;
  TRPlayStaticSound(prop->m_idSoundTW, 0, 1000);
  VKVect speed = m_v * h;
  speed.y = -0.4f * s.speed;
  VKVect front = s.Z * 0.1f, back = s.Z * -0.3f;
  front.y = back.y = 0;
  GlobalMakeSplash(splish->GetOwner(), p, speed, s.Z, front, 0.32f, back, 0.4f);
}

void DolphCtrl::StateQuickTurn(Step &s) {
  auto start = [this] {
    if (m_flags & DF_TURNRIGHT)
      AnimNow(250, 250, 285, 1);
    else
      AnimNow(214, 214, 249, 1);
    m_rAnimCnt = 0;
    m_nState2 = 12;
  };
  switch (m_nState2) {
    case 0:
      m_mvlTurn180Begin = s.speed;
      // Too slow for the turn: the burst stroke builds up speed first, with Accelerate tripling
      // its thrust in this state, and substate 11 waits until the dolphin moves forwards faster
      // than 0.2.
      if (s.vz >= -0.2f) {
        AnimNow(82, 70, 101, prop->m_rS1max);
        m_nState2 = 11;
      } else if (ZuvoGame::IsDemoGame()) {
        m_nState2 = 11;
      } else {
        start();
      }
      break;
    case 11:
      if (s.vz < -0.2f) start();
      break;
    case 12: {
      if (m_nAnimState == 0 && (m_nfFrame == 214 || m_nfFrame == 250) && m_rAnimCnt < 34) {
        float n = std::min(34.0f, m_rAnimCnt + vkActFrameTime * 30);
        // The integral of the step table from m_rAnimCnt to n.
        float yaw = 0;
        // Sums the table entries covered by this step, cutting the first and last to the part
        // covered. From 3.5 to 5 it takes half of entry 3 and the whole of entry 4, so the total
        // turn does not depend on the frame rate.
        for (int32_t i = (int32_t)m_rAnimCnt; i < 34 && (float)i < n; i++) {
          float lo = std::max((float)i, m_rAnimCnt), hi = std::min((float)(i + 1), n);
          yaw += m_aTurn180Rot[i] * (hi - lo);
        }
        // Body multiplies its turns by dt. This converts the angle of the step into a rate, so
        // that the angle comes out whole.
        yaw *= vkActDRateDiff;
        if (m_flags & DF_TURNRIGHT)
          s.airYaw -= yaw;
        else
          s.airYaw += yaw;
        // True in the step that crosses count 5, so the sound starts once for a turn.
        if (m_rAnimCnt <= 5 && 5 < n) m_hsTurn180 = TRPlayStaticSound(prop->m_idsTurn180, 0, 1000);
        m_rAnimCnt = n;
      }
      float end = (m_flags & DF_TURNRIGHT) ? 285.0f : 249.0f;
      if (m_rFrame > end - m_rsFrame) {
        if (s.Held(DC_SWIM) && m_mvlTurn180Begin > kStill) {
          m_nState = DS_SWIM;
          // This call clears DF_STROKEADJ, so the flag is set again after it to let the swim state
          // correct the speed from here.
          SwimKeepSpeed(0.9f * m_mvlTurn180Begin, 1);
          m_nPushCount = 0;
          m_flags |= DF_STROKEADJ;
          m_nState2 = 1;
        } else {
          GoStill();
          m_nState = DS_REST;
        }
      }
      break;
    }
    default:
      break;
  }
}

// Moves the body round a circle beside its path: substate 8 widens the radius while the button is
// held, 9 holds it, 10 narrows it again and finishes the turn. The offset stays on the skeleton
// while the brick keeps to the straight line.
void DolphCtrl::StateSRoll(Step &s) {
  switch (m_nState2) {
    case 0:
      m_rsr = 0;
      m_asr = TR_PI;
      m_nState2 = 8;
      [[fallthrough]];
    case 8:
      if (s.Held(DC_SROLL)) {
        m_rsr += prop->m_rsrg;
        if (m_rsr >= prop->m_rsrr) m_nState2 = 9;
      } else {
        m_nState2 = 10;
      }
      break;
    case 9:
      if (!s.Held(DC_SROLL)) m_nState2 = 10;
      break;
    case 10:
      if (m_rsr > 0) {
        m_rsr -= prop->m_rsrg;
      } else if (m_asr <= 2 * prop->m_asra - TR_PI) {
        // The roll may end only when the angle is almost back at a full turn; stopping earlier
        // would make the body jump upright. The margin is two angle steps because this substate
        // lowers the angle twice, here and below.
        GoStill();
        m_nState = DS_REST;
        m_SRollAngle = 0;
        m_SRollTrans = VKVect{};
        StateDispatch(s);
        return;
      } else {
        m_rsr = 0;
        m_asr -= prop->m_asra;
      }
      break;
    default:
      break;
  }
  m_SRollAngle = TR_PI - m_asr;
  m_SRollTrans = VKVect{cosf(m_asr) * m_rsr, sinf(m_asr) * m_rsr, 0, 0};
  m_asr -= prop->m_asra;
  if (m_asr < -TR_PI) m_asr += 2 * TR_PI;
  m_flags |= DF_BENDSET;
  PullValue(m_rJumpSide, 0.13f * m_rsr, 0.2f, 0.01f, 0.1f, 1);
  PullValue(m_rJumpBBone, -2, 0.2f, 0.01f, 0.1f, 1);
}

// Transfers the roll and its offset from the skeleton to the brick, so the body stays where it is
// seen. The fields must be zeroed afterwards, or Offsets would apply them a second time.
void DolphCtrl::ClearSRoll(VKBrick *brick) {
  VKMatrix m, local = brick->mtx.m_Value;
  m.MakeIdentity();
  m.SetRotation(0, 0, m_SRollAngle);
  m.t = m_SRollTrans;
  m.t.w = 1;
  brick->mtx.m_Value.Multiply(m, local);
  brick->InvalidatePos(0);
  m_SRollAngle = 0;
  m_SRollTrans = VKVect{};
}

void DolphCtrl::AbortSRoll(VKBrick *brick) {
  ClearSRoll(brick);
  GoStill();
  m_nState = DS_REST;
}

// --- steering -------------------------------------------------------------------------

int DolphCtrl::TurnTo(VKVect &d, float x, float y, float z, int roll) {
  float p = 0, h = 0;
  d.GetAngle(p, h);
  // Expects d to point from the goal to the dolphin, since the body axis points backwards. The
  // commands are twice the angle errors, so they saturate from half a radian on. The heading error
  // shrinks with the cosine of the pitch, as heading means little when the nose points straight
  // up.
  float a = std::clamp(2 * AngleDist(x, p), -1.0f, 1.0f);
  float b = std::clamp(2 * AngleDist(y, h) * cosf(p), -1.0f, 1.0f);
  float c = std::clamp(-2 * z, -1.0f, 1.0f);
  // Turns the pitch and heading errors into the rolled body's own axes. At a roll of 90 degrees a
  // pure pitch error becomes a side command.
  rUD = cosf(z) * a - sinf(z) * b;
  rLR = sinf(z) * a + cosf(z) * b;
  if (roll) rRL = c;
  // Nonzero when the aim is reached. With `roll` 0 the test still includes rRL as the input left
  // it.
  return std::fabs(rUD) < 0.05f && std::fabs(rLR) < 0.05f && std::fabs(rRL) < 0.05f;
}

namespace {
// The levelling command: g x angle held within the limit and raised to at
// least 0.02 (0 counts as positive).
float LevelCommand(float g, float angle, float limit) {
  float v = VKClamp(g * angle, -limit, limit);
  // The floor keeps the correction from fading out before the angle is level: g = -2 with an angle
  // of 0.005 gives -0.01, which becomes -0.02.
  if (std::fabs(v) < 0.02f) v = v < 0 ? -0.02f : 0.02f;
  return v;
}
}  // namespace

void DolphCtrl::Steering(Step &s) {
  VKBrick *owner = GetOwner();
  float mob = m_rMobility;
  // 1. Wriggle reset.
  if (!(bUD && m_nState == DS_JUMP)) m_bUDWriggle = 0;
  if (!(bLR && m_nState == DS_JUMP)) m_bLRWriggle = 0;
  // 2. Bends and turn speeds.
  float bv, bs, br, sv, ss, sr;
  if (m_flags & (DF_AUTOMOVE | DF_TAKEN)) {
    bv = bs = br = 1;
    sv = ss = sr = 0.0523599f;
    m_rJumpVert = m_rJumpSide = m_rJumpBBone = 0;
    m_flags &= ~(uint64_t)DF_BENDSET;
  } else if (m_nState == DS_JUMP && m_LastCollis != 0) {
    // Struggling after a collision in the air: the turn builds up to 1.1 times the command, the
    // flag drops the target to 0, and at a tenth of the command it starts over. The two thresholds
    // make the body swing back and forth while the stick is held.
    bv = m_bUDWriggle ? 0 : 1.2f;
    bs = m_bLRWriggle ? 0 : 1.2f;
    br = 2;
    sv = ss = 0.0349066f;
    sr = 0.10472f;
    if (!m_bUDWriggle && std::fabs(m_rVertTurn) >= 1.1f * std::fabs(rUD)) {
      m_bUDWriggle = 1;
      sv = 0;
    }
    if (m_bUDWriggle && std::fabs(m_rVertTurn) <= 0.1f * std::fabs(rUD)) m_bUDWriggle = 0;
    if (!m_bLRWriggle && std::fabs(m_rSideTurn) >= 1.1f * std::fabs(rLR)) {
      m_bLRWriggle = 1;
      ss = 0;
    }
    if (m_bLRWriggle && std::fabs(m_rSideTurn) <= 0.1f * std::fabs(rLR)) m_bLRWriggle = 0;
  } else if (m_nState == DS_JUMP) {
    float ratio = s.Held(DC_SWIM)     ? prop->m_rOverridedJumpDisRatio
                  : s.Held(DC_CHARGE) ? prop->m_rOverridedJumpFastRatio
                  : s.Held(DC_KEEP)   ? prop->m_rOverridedJumpDisRatio
                                      : prop->m_rOverridedJumpSlowRatio;
    bv = prop->m_rOverridedJumpVertBend;
    bs = prop->m_rOverridedJumpSideBend;
    br = prop->m_rOverridedJumpRollBend;
    sv = ratio * prop->m_aOverridedJumpVertSpeed;
    ss = ratio * prop->m_aOverridedJumpSideSpeed;
    sr = ratio * prop->m_aOverridedJumpRollSpeed;
  } else {
    // The side view gets no vertical bend from the stick here, as SideSteer sets its bends through
    // the m_rJump fields.
    bv = prop->m_bSS ? 0.0f : (float)prop->m_rVertBend;
    bs = prop->m_rSideBend;
    br = prop->m_rRollBend;
    sv = s.speed * prop->m_aVertSpeedRel + prop->m_aVertSpeedBase;
    ss = s.speed * prop->m_aSideSpeedRel + prop->m_aSideSpeedBase;
    sr = s.speed * prop->m_aRollSpeedRel + prop->m_aRollSpeedBase;
  }
  sv *= mob;
  ss *= mob;
  sr *= mob;
  if (!prop->m_bSS) {
    VKVect pos = owner->mtx.m_Value.t;
    // 4. The idle look at the player camera.
    TRDaroderCamera *cam = trZuvoCameraControl;
    bool idle = m_nState == DS_REST && !(m_flags & (DF_NOIDLELOOK | DF_AUTOMOVE | DF_TAKEN)) &&
                (m_flags & DF_CONTROLLABLE) && m_nNoDir != 0 && !(s.in && s.in->button) && !m_bCamCtrl && cam;
    if (!idle) {
      m_nIdle2State = m_nIdle2Cnt = 0;
      if (cam) cam->TempStateFix(0);
    } else {
      IdleLook(s, cam);
    }
    if (m_bAutoTurnTo) {
      // 5. The scripted turn toward a point.
      VKVect d = pos - m_vAutoTurnTo;
      // Counts the aligned steps in total, not in a row, and drops the order after the eighth.
      // TRMSG_TURN resets the count. Within 2 units of the point no turning is done.
      if (d.GetLength() > 2 && TurnTo(d, s.x, s.y, s.z, 1) && ++m_nAutoTurnToCnt >= 8) m_bAutoTurnTo = 0;
    } else if (s.Held(DC_NEXTOBJ)) {
      // 6. Toward the current objective.
      VKVect p;
      if (taskmanp && taskmanp->GetPos(p)) {
        VKVect d = pos - p;
        TurnTo(d, s.x, s.y, s.z, 1);
        m_nNoDirSwim = 0;
      }
    } else if (m_nState == DS_CHARGE) {
      // 7. Homing on the charge target.
      VKBase *target = VKBase::GetObj(m_idTarget);
      // The serial number is compared because the id alone could by now name another object. A
      // direction from the player takes precedence over homing.
      if (target && target->GetSerialNum() == m_TargetSerial && target->GetMainType() == VK_MAINTYPE_BRICK &&
          !bUD && !bLR) {
        VKVect w;
        static_cast<VKBrick *>(target)->GetAbsMatrix().Trf(m_TargetCenter, w);
        VKVect d = pos - w;
        // Homing stops close to the target and once it lies behind the nose, where it would swing
        // the dolphin around.
        if (d.GetLength() > 3 && s.Z * d > 0) TurnTo(d, s.x, s.y, s.z, 0);
      }
    } else {
      // 8. Levelling of pitch and roll.
      bool tilted = std::fabs(s.x) > 0.0872665f || std::fabs(s.z) > 0.0872665f;
      bool man = s.Held(DC_MANCORR);
      if (m_nState == DS_JUMP || m_nState == DS_TAILWALK || m_nIdle2State != 0)
        m_flags &= ~(uint64_t)DF_LEVELLING;
      else if (prop->m_bTurnUp && m_nNoDir > prop->m_nTurnUpDelayZ && std::fabs(s.Z.y) < 0.965992f && tilted)
        m_flags |= DF_LEVELLING;
      else if (man)
        m_flags |= DF_LEVELLING;
      else if (!((m_flags & DF_LEVELLING) && m_nNoDir != 0))
        m_flags &= ~(uint64_t)DF_LEVELLING;
      if (m_flags & DF_LEVELLING) {
        float g = man ? -4.0f : -2.0f, limit = man ? 1.0f : 0.7f;
        rRL = LevelCommand(g, s.z, limit);
        if (!prop->m_bVolleyCtrl && ((prop->m_bTurnUp && m_nNoDirSwim > prop->m_nTurnUpDelayXY) || man)) {
          float p = LevelCommand(g, s.x, limit);
          // Small pitch errors are left to the roll correction. The command is split over both
          // axes because a rolled body needs some side turn to level its pitch.
          if (std::fabs(p) > 0.04f) {
            rUD = cosf(s.z) * p;
            rLR = sinf(s.z) * p;
          }
        }
        // Done once pitch and roll are both within about 1.2 degrees, tighter than the 5 degrees
        // that start it, so levelling does not switch on and off around one angle.
        if (!(std::fabs(s.x) > 0.020944f || std::fabs(s.z) > 0.020944f)) m_flags &= ~(uint64_t)DF_LEVELLING;
      }
    }
    // 9. Turn amounts.
    if (!(m_nState == DS_TAILWALK && m_nState2 == 7)) PullValue(m_rVertTurn, bv * rUD, 0.1f * mob, 0.1f * mob, mob, 1);
    PullValue(m_rSideTurn, bs * rLR, 0.1f * mob, 0.1f * mob, mob, 1);
    PullValue(m_rBackBoneTurn, br * rRL, 0.1f * mob, 0.1f * mob, mob, 1);
  }
  // 10. Turn rates.
  PullValue(m_aVertSpin, sv * m_rVertTurn, 0.1f, 0.025f, 0.1f, 1);
  PullValue(m_aSideSpin, ss * m_rSideTurn, 0.1f, 0.025f, 0.1f, 1);
  PullValue(m_aBackBoneSpin, sr * m_rBackBoneTurn, 0.1f, 0.025f, 0.1f, 1);
}

// --- body -----------------------------------------------------------------------------

void DolphCtrl::Body(Step &s) {
  VKBrick *owner = GetOwner();
  float dt = vkActDTimeDiff;
  bool sinking = m_nState == DS_TAILWALK && m_nState2 == 7 && m_nDir == 1;
  // 1. Jump-bend decay.
  if (!(m_flags & DF_BENDSET)) {
    PullValue(m_rJumpVert, 0, 0.2f, 0.01f, 0.1f, 1);
    PullValue(m_rJumpSide, 0, 0.2f, 0.01f, 0.1f, 1);
    PullValue(m_rJumpBBone, 0, 0.2f, 0.01f, 0.1f, 1);
  } else {
    // The flag vouches for one step: whoever sets a jump bend must raise it again each time, or
    // the bend decays here in the next step.
    m_flags &= ~(uint64_t)DF_BENDSET;
  }
  // 2. Vertical bend.
  float b = m_rVertTurn + m_rJumpVert;
  if (std::fabs(b) > 0.02f || std::fabs(m_rVertTurn) > 0.02f) {
    if (m_nState == DS_JUMP)
      s.airPitch += m_aVertSpin;
    else if (sinking)
      s.swimPitch -= m_aVertSpin;
    else
      s.swimPitch += m_aVertSpin;
    if (b > 0)
      BlendToPose(3, b);
    else
      BlendToPose(2, -b);
  }
  // 3. Side bend.
  float side = m_rSideTurn + m_rJumpSide;
  if (std::fabs(side) > 0.02f || std::fabs(m_rSideTurn) > 0.02f) {
    BlendToPose(1, side);
    if (m_nState == DS_JUMP)
      s.airYaw += m_aSideSpin;
    else if (sinking)
      s.swimYaw -= m_aSideSpin;
    else
      s.swimYaw += m_aSideSpin;
  }
  // 4. Banking.
  bool bank = false, quick = false;
  float a = 0;
  if (m_nState != DS_JUMP && std::fabs(m_rSideTurn) > 0.02f) {
    a = s.speed * m_rSideTurn * prop->m_rTurnFall;
    bank = true;
  } else if (m_nState == DS_QUICKTURN && m_nState2 == 12) {
    // Rises to 17 and falls back by 34, so the lean is greatest halfway through the turn, at 17 *
    // 0.0588 or almost the full m_aTurn180Fall.
    float n = m_rAnimCnt < 17 ? m_rAnimCnt : 34 - m_rAnimCnt;
    a = n * 0.0588f * prop->m_aTurn180Fall;
    bank = quick = true;
  }
  if (bank) {
    float sn = sinf(a);
    if (quick && (m_flags & DF_TURNRIGHT)) sn = -sn;
    PreRotateBone(1, VKVect{0, 0, sn, 0});
    PreRotateBone(2, VKVect{0, 0, -sn, 0});
    PreRotateBone(4, VKVect{-sn, 0, 0, 0});
    PreRotateBone(3, VKVect{sn, 0, 0, 0});
  }
  // 5. Roll bend.
  float r = m_rBackBoneTurn + m_rJumpBBone;
  if (std::fabs(r) > 0.02f || std::fabs(m_rBackBoneTurn) > 0.02f) {
    BlendToPose(4, -2 * r);
    s.roll += m_aBackBoneSpin;
  }
  // 6. Hit spins.
  if (m_nState == DS_JUMP) {
    s.airPitch += m_arx;
    s.airYaw += m_ary;
  } else {
    s.swimPitch += m_arx;
    s.swimYaw += m_ary;
  }
  if (std::fabs(m_arx) > 0.02f || std::fabs(m_ary) > 0.02f) {
    // Keeps the bend of a hit from decaying in the next step while the spin still lasts.
    m_flags |= DF_BENDSET;
    float hit = prop->m_aHitMax;
    if (hit != 0) {
      PullValue(m_rJumpSide, m_arx / hit, 0.2f, 0.01f, 0.1f, 1);
      PullValue(m_rJumpVert, -m_ary / hit, 0.2f, 0.01f, 0.1f, 1);
    }
  }
  float fade = powf(0.7f, dt);
  m_arx *= fade;
  m_ary *= fade;
  // 7. Brake pose.
  if (m_rBrake > 0.005f) BlendToPose(5, m_rBrake);
  // 8. Turning the brick.
  VKMatrix &m = owner->mtx.m_Value;
  if (m_nState == DS_TAILWALK && m_nState2 == 6) {
    s.airPitch += s.swimPitch;
    float yaw = s.airYaw + s.swimYaw;
    if (s.airPitch != 0 || yaw != 0 || s.roll != 0) {
      m.SetRotation(s.x, s.y + yaw * dt, s.z - s.roll * dt);
      m.XRot(s.airPitch * dt);
    }
  } else if (!prop->m_bSS) {
    bool hasP = s.swimPitch != 0, hasQ = s.swimYaw != 0;
    if (hasP || hasQ) {
      // Quaternions given as axis times the sine of half the angle, built on the brick's axes
      // before it is turned below. The velocity has to be rotated first for the same reason.
      VKQuaternion P(m.vx * sinf(s.swimPitch * dt / 2)), Q(m.vy * sinf(s.swimYaw * dt / 2));
      VKQuaternion R = hasP && hasQ ? P * Q : hasP ? P : Q;
      VKMatrix rm;
      R.ToMatrix(rm, VKVect{});
      VKVect v = m_v;
      rm.Trf(v, m_v);
    }
    m.YRot((s.airYaw + s.swimYaw) * dt);
    m.XRot((s.airPitch + s.swimPitch) * dt);
    m.ZRot(s.roll * dt);
  }
  owner->InvalidatePos(0);
}

// Splits the movement inside the animation between the brick and the skeleton, then gives the
// skeleton the sum of its stroke, idle and roll offsets.
void DolphCtrl::Offsets(Step &) {
  VKBrick *owner = GetOwner();
  VKMatrix &m = owner->mtx.m_Value;
  const VKVect &trans = m_pSkel->m_vTrans;
  if (m_nState == DS_SWIM) {
    m_SkelTrans += trans;
  } else {
    VKVect o = m_SkelTrans;
    // The offset gathered while swimming is faded out, and the brick moves by just the amount it
    // loses, so the body does not slide back visibly. The idle offset below works the same way.
    PullVect(m_SkelTrans, VKVect{}, 0.1f, 0.001f, 0.1f, 1);
    m.Trans(trans + o - m_SkelTrans);
  }
  if (m_nState != DS_REST) {
    VKVect o = m_IdleTrans;
    PullVect(m_IdleTrans, VKVect{}, 0.1f, 0.001f, 0.1f, 1);
    m.TransR(o - m_IdleTrans);
  }
  // Catches a side roll left by way of another state, whose offset would otherwise stay on the
  // skeleton.
  if (m_nState != DS_SROLL && (m_SRollTrans.GetLength2() != 0 || m_SRollAngle != 0)) ClearSRoll(owner);
  VKMatrix &sk = m_pSkel->mtx.m_Value;
  sk.SetRotation(0, 0, m_SRollAngle);
  VKVect t = m_SkelTrans + m_IdleTrans + m_SRollTrans;
  t.w = sk.t.w;
  sk.t = t;
  m_pSkel->InvalidatePos(0);
  owner->InvalidatePos(0);
}

// Runs while the player leaves the controls alone: after a wait the dolphin either rolls or turns
// to the camera and then chirps or blinks, and state 5 brings it back to its old heading. Steering
// resets it to state 0 on any input.
void DolphCtrl::IdleLook(Step &s, TRDaroderCamera *cam) {
  const VKVect pos = GetOwner()->mtx.m_Value.t;
  // The end of a chirp, blink or roll: the turn back starts from count 0.
  auto turnBack = [this](int32_t end) {
    if (++m_nIdle2Cnt >= end) {
      m_nIdle2State = 5;
      m_nIdle2Cnt = 0;
    }
  };
  switch (m_nIdle2State) {
    case 0:
      // Waiting.
      if (m_Air > 0 && m_nIdle2Cnt++ >= 601) {
        m_nIdle2State = VKNextRandom() % 100 > 65 ? 4 : 1;
        m_nIdle2Cnt = 0;
      }
      break;
    case 1: {
      // Facing the camera.
      if (m_nIdle2Cnt == 0) {
        m_vIdle2OriZ = s.Z;
        cam->TempStateFix(1);
        m_nIdle2Cnt++;
      }
      VKBrick *cb = cam->GetOwner();
      VKVect d = pos - (cb ? cb->GetAbsMatrix().t : pos);
      if (d.GetLength() > 0.1f && TurnTo(d, s.x, s.y, s.z, 1) && ++m_nIdle2Cnt >= 9) {
        // With something in the mouth it always blinks instead of chirping.
        m_nIdle2State = GetInMouth() ? 3 : VKNextRandom() % 100 > 65 ? 3 : 2;
        m_nIdle2Cnt = 0;
      }
      break;
    }
    case 2:
      // A chirp.
      if (m_nIdle2Cnt == 0) m_nIdle2ChirpCnt = 30;
      turnBack(91);
      break;
    case 3:
      // Blinks.
      if (m_nIdle2Cnt < 60 && m_nIdle2Cnt % 10 == 0) m_nBlink = 0;
      turnBack(91);
      break;
    case 4: {
      // A roll there and back.
      if (m_nIdle2Cnt == 0) {
        m_vIdle2OriZ = s.Z;
        cam->TempStateFix(1);
        m_rIdle2RollMul = TRRandFrac() * 0.02f + 0.03f;
        if (VKNextRandom() % 100 < 50) m_rIdle2RollMul = -m_rIdle2RollMul;
      }
      const int32_t n = m_nIdle2Cnt;
      // The roll command climbs for 75 steps and falls for 75. At a factor of 0.04 it peaks at 3.
      rRL = (float)(n < 75 ? n : 150 - n) * m_rIdle2RollMul;
      turnBack(151);
      break;
    }
    case 5:
      // Turning back to the heading of before.
      if (TurnTo(m_vIdle2OriZ, s.x, s.y, s.z, 1) && ++m_nIdle2Cnt >= 9) {
        m_nIdle2State = 0;
        // Starting at 150 makes the next wait about 450 steps instead of 600.
        m_nIdle2Cnt = 150;
        cam->TempStateFix(0);
      }
      break;
    default:
      break;
  }
}

// --- the frame step -------------------------------------------------------------------

void DolphCtrl::TraceStep(Step &) const {
  const VKMatrix &m = GetOwner()->mtx.m_Value;
  float x = 0, y = 0, z = 0;
  m.GetRotation(x, y, z);
  GameTrace(
      "player dt %.4f state %d/%d pos %.5f %.5f %.5f v %.6f %.6f %.6f rot %.5f %.5f %.5f loop %d %d..%d frame %.4f "
      "sda %.4f health %.4f air %.4f immunity %d gifts 0x%x sonar %d/%d/%d ad %u %u",
      (double)vkActDTimeDiff, (int)m_nState, (int)m_nState2, (double)m.t.x, (double)m.t.y, (double)m.t.z,
      (double)m_v.x, (double)m_v.y, (double)m_v.z, (double)x, (double)y, (double)z, (int)m_nAnimState,
      (int)m_nfFrame, (int)m_nlFrame, (double)m_rFrame, (double)m_sda, (double)m_Health, (double)m_Air,
      (int)m_Immunity, (unsigned)m_Gifts, (int)m_SonarType, (int)m_SonarHold, (int)m_SonarDoubleClick,
      (unsigned)m_SonarAD, (unsigned)m_SonarDoubleClickAD);
}

// The order matters throughout: input, state, animation, physics, turning, moving, then effects
// and skinning. States leave their wishes in m_v, the turn fields and DF_BENDSET, and the later
// stages carry them out.
void DolphCtrl::Execute() {
  // 1. Suspension (and a control whose skeleton could not be posed).
  if (!m_bActivated || !m_pSkel || (m_flags & DF_SUSPENDED)) return;
  GetInMouth();  // a carried model deleted elsewhere is let go
  VKBrick *owner = GetOwner();
  Step s;
  s.actor = Actor();
  if (!s.actor) return;
  s.in = Input();
  VKMovingPart *part = m_pSkel->GetMovingPart();
  float dt = vkActDTimeDiff;
  // 2. Collision speed take-over.
  if (m_flags & DF_TAKESPEED) {
    // The moving part keeps its speed per second, m_v is per 1/30 s. The length is capped at 1.1
    // so that a hard knock cannot fling the dolphin away.
    VKVect v = part->m_ModelSpeed * (1.0f / 30.0f);
    float l = v.GetLength();
    if (l > 1.1f) v *= 1.1f / l;
    SetSpeedVector(v, 1, 0);
    m_flags &= ~(uint64_t)DF_TAKESPEED;
  }
  // 3. Control change: the letterbox follows.
  int32_t c = (int32_t)(m_flags & DF_CONTROLLABLE);
  if (c != m_OldControlled) {
    if (!(m_flags & DF_NOLETTERBOX) && !((m_flags & DF_AUTOMOVE) && m_am_movie == 0)) {
      if (c)
        vkGame.ClrFlag(VKGAME_MOVIE);
      else
        vkGame.SetFlag(VKGAME_MOVIE);
    }
    m_OldControlled = c;
  }
  // 4. Frame-start values.
  const VKMatrix &m = owner->mtx.m_Value;
  s.Z = m.vz;
  s.vz = s.Z * m_v;
  s.speed = m_v.GetLength();
  s.surface = s.actor->m_depth != TR_NO_WATER;
  s.surfaceY = m.t.y - s.actor->m_depth;
  m.GetRotation(s.x, s.y, s.z);
  // 5.-7.
  if (!prop->m_bVolleyCtrl) SetInput();
  // Decided at the press and kept while the button is held, so braking to a halt does not run on
  // into swimming backwards.
  if (s.Pressed(DC_BREAK)) m_BrakeBtnDir = s.vz < -0.02f ? 0 : 1;
  if (m_Dead) return;
  // 8. Poison.
  if (m_Poison != 0 && m_Poison_Frame_Counter == 0) {
    Hurt(s.actor, m_Poison, 0);
    Vibrate(4, 0, 120, 0, 40);
    // Steps until the next dose: a time of 2 gives 60. TRMSG_POON zeroes this counter for a first
    // poisoning, so that dose falls due in the next step that gets here.
    m_Poison_Frame_Counter = (int32_t)(m_Poison_Time * 30);
  } else if (m_Poison_Frame_Counter != 0) {
    m_Poison_Frame_Counter--;
  }
  // Poison takes mobility down to half in small steps. While it is changing, the stroke has to be
  // matched again to the new limits.
  if (!SetValue(m_rMobilPoi, m_Poison != 0 ? 0.5f : 1.0f, 0.04f, 1)) m_flags |= DF_STROKEADJ;
  // 9.-10.
  m_rMobility = m_rMobilPoi * m_rMobilMsg;
  StateDispatch(s);
  // 11. Side view.
  if (prop->m_bSS) SideSteer(s.actor, s.speed);
  // 12. Quick-turn start.
  if (s.in && (s.in->button & ~s.in->buttonold & (DC_L180 | DC_R180)) && m_nState != DS_JUMP && m_nState != DS_TAILWALK &&
      m_nState != DS_QUICKTURN && m_ForceRate == 0 && !prop->m_bSS) {
    m_nState = DS_QUICKTURN;
    m_nState2 = 0;
    if (s.Held(DC_R180))
      m_flags |= DF_TURNRIGHT;
    else
      m_flags &= ~(uint64_t)DF_TURNRIGHT;
  }
  // 13. Bookkeeping.
  if (m_nState != DS_REST) {
    m_nIdleFor = 0;
    SetValue(m_rBrake, 0, 0.1f, 1);
  }
  if (m_nState != DS_SWIM) m_nNoAccel = 0;
  if (m_nChargeCnt != 0) m_nChargeCnt--;
  // 14.-17.
  Anim();
  if (m_nNoAccel == 0) WaterPhysics(s);
  SurfaceEffects();
  // The body axis is still the one from the start; only the velocity has changed since.
  s.vz = s.Z * m_v;
  s.speed = m_v.GetLength();
  if (m_nState == DS_JUMP || (m_nState == DS_TAILWALK && m_nState2 == 6))
    m_nDir = 0;
  else
    m_nDir = s.vz > 0.02f ? 1 : 0;
  // 18.-20.
  ChargeBrickOn();
  Steering(s);
  Body(s);
  // 21. Offsets and the move.
  Offsets(s);
  // A push becomes part of the velocity and wears off through drag. A current only shifts the
  // brick in this step, which is why both are cleared below and must be given anew.
  m_v += m_Push;
  owner->mtx.m_Value.TransR((m_v + m_Current) * dt);
  owner->InvalidatePos(0);
  m_OldCurr = m_Current;
  m_Current = m_Push = VKVect{};
  SwimSound(s.speed);
  // 23.-25.
  if (m_nState != DS_JUMP && m_nState != DS_TAILWALK && s.surface) LeaveWater(s);
  if (prop->m_bSS) owner->mtx.m_Value.t.z = 0;
  // After the move, so this thrust shows in the position from the next step on.
  Accelerate(s.Z);
  // 26. Rest animation and blink.
  {
    VKQuaternion q1, q2, q3, q4;
    IdleAnim(q1, q2);
    IdleMoves(q3, q4);
    s.A = q3 * q1;
    s.B = q4 * q2;
    Blink();
  }
  // 27. Chirp.
  Chirp();
  // 28.-30.
  ChargeBrickPlace(s);
  Interact(s.actor);
  if (prop->m_bCollEnv && !((m_flags & DF_AUTOMOVE) && m_am_colli)) StaticExclude();
  owner->InvalidatePos(0);
  // 31. The moving part's speed from this frame's movement.
  VKVect now = owner->GetAbsMatrix().t;
  // Measured from the real change of place, so it includes currents and scripted moves as well as
  // m_v. Without an old matrix there is nothing to compare and the speed is zero.
  part->m_ModelSpeed = owner->m_pOldMtx ? (now - owner->m_pOldMtx->t) * vkActFrameRate : VKVect{};
  part->StepInit();
  // 32. Forcing.
  if (m_ForceRate != 0) ForcingStep();
  if (m_flags & DF_AUTOMOVE) {
    StepAutoMove();
    // Tested again because StepAutoMove may have ended the movement.
    if ((m_flags & DF_AUTOMOVE) && m_am_colli) StaticExclude();
  }
  // 33. Fin spread.
  PreRotateBone(5, VKVect{s.A.x + (-0.3f - s.A.x) * m_rCFSl, s.A.y, s.A.z, 0});
  PreRotateBone(7, VKVect{s.B.x + (-0.3f - s.B.x) * m_rCFSr, s.B.y, s.B.z, 0});
  // 34. Skinning.
  m_pSkel->SetMatrices();
  m_pSkel->SetVertices();
  m_pSkel->SetNormals();
  if (m_MorMan.m_n) m_MorMan.Actualize();
  PlaceCarried();
  TraceStep(s);
  // 36. The button word as it came in.
  if (s.in) s.in->button = m_OriginalButtons;
}
