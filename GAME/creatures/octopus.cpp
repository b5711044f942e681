// The giant octopus: body placement, the arm solver, the sway, the ink, the
// catch, the whip and the throw; and its pilot.
#include "GAME/creatures/octopus.h"

#include <bit>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trhelper.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkbox.h"
#include "VK/vkgame.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"

// Animates a giant octopus whose skinned model is the first child of the owner brick. In each
// frame Execute moves the ink cloud on, reads the victim's matrix, lets Rear or Watch set aim
// points and bend three arms toward them, and ends with Tail, which skins the model and places the
// body. Solve bends a free arm and notices a catch; from then on Whip plays the holding arm while
// Hold carries the victim, until the release. Arm angles, aim points and the catch live in one
// global module, from which OctopusPilot also takes its position.
OctopusFactory OctopusFactoryInstance("Octopus", TRActor::Factory);
OctopusPilotFactory OctopusPilotFactoryInstance("OctopusPilot", TRActor::Factory);
VK_REGISTER_FIELDS(Octopus, OCTOPUS_FIELDS)

OctopusProps::OctopusProps() { OCTOPUS_FIELDS(VK_FIELD_DEFAULT) }
Octopus::Octopus() { OCTOPUS_FIELDS(VK_FIELD_DEFAULT) }
Octopus::~Octopus() = default;

VKActFactory *Octopus::GetActFactory() { return &OctopusFactoryInstance; }
VKActFactory *Octopus::Factory() { return &OctopusFactoryInstance; }
VKActFactory *OctopusPilot::GetActFactory() { return &OctopusPilotFactoryInstance; }
VKActFactory *OctopusPilot::Factory() { return &OctopusPilotFactoryInstance; }

// In each row the first number is the bone from which the chain's matrices are recomputed; the
// other two are the first and last bone that are posed.
const int32_t OctopusModule::bones[kChains][3] = {
    {4, 54, 75}, {1, 110, 132}, {3, 76, 99}, {5, 44, 53}, {7, 24, 33},
    {8, 14, 23}, {6, 34, 43},   {2, 100, 109}, {9, 10, 12},
};
const float OctopusModule::halften[kArms][2] = {
    {-9.2f, -3.8f}, {-3.8f, 9.2f}, {-3.8f, -9.2f}, {-9.2f, 3.8f},
    {3.8f, 9.2f},   {9.2f, 3.8f},  {9.2f, -3.8f},  {3.8f, -9.2f},
};
OctopusModule octopusModule;

namespace {

// One object serves each Octopus and the pilot, so the arm and catch state assumes a single active
// octopus.
OctopusModule &M = octopusModule;

// Radians, degrees and angle words.
constexpr float kRadToAngle = 683565248.0f;
// A full turn is 2^32 angle words, so unsigned sums wrap at 360 degrees and a difference cast to
// int32_t is the shorter way round: from 350 to 10 degrees it is +20.
constexpr float kDegToAngle = 11930465.0f;
constexpr ANGLE kQuarter = 0x40000000u;   // 90 degrees
constexpr int32_t kItaxStep = 8388608;     // 2^23, about 0.70 degrees
// The body's greatest turn in a frame, about 1.65 degrees of heading and 5.5 degrees of tilt.
constexpr int32_t kDayLimit = 19660800, kDaxLimit = 65536000;
constexpr float kCatch2 = 4.0f;            // squared reach of a catch
constexpr float kLungeHeight = 20.0f;
constexpr float kInkStep = 0.033333f;

ANGLE AngleOf(float radians) { return TRTruncAngle(radians * kRadToAngle); }
float Elevation(const VKVect &v) { return std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)); }
float Heading(const VKVect &v) { return std::atan2(v.z, v.x); }
int32_t Clamp(int32_t v, int32_t lim) { return v > lim ? lim : v < -lim ? -lim : v; }

// p carried by m.
VKVect Apply(const VKMatrix &m, const VKVect &p) {
  VKVect out;
  m.Trf(VKVect{p.x, p.y, p.z, 1.0f}, out);
  return TRPoint(out);
}

}  // namespace

// --- helpers ---------------------------------------------------------------------------

VKVect Octopus::BoneModel(int32_t k) const {
  VKSkeletonModel *s = csont;
  VKBone *b = s ? s->GetBone(k) : nullptr;
  return b ? TRPoint(b->m_mGlobal.t) : VKVect{};
}

VKVect Octopus::BoneWorld(int32_t k) const { return BMat ? Apply(*BMat, BoneModel(k)) : BoneModel(k); }

// Changes the local rotation alone. BoneModel and BoneWorld go on returning the old place until
// RecomputeFrom has run on the chain.
void Octopus::SetBone(int32_t k, float x, float y, float z) {
  VKSkeletonModel *s = csont;
  if (VKBone *b = s ? s->GetBone(k) : nullptr) b->m_qLocal.FromRot(x, y, z);
}

void Octopus::RecomputeFrom(int32_t k) {
  VKSkeletonModel *s = csont;
  if (VKBone *b = s ? s->GetBone(k) : nullptr) b->SetMatrix();
}

// --- activation ------------------------------------------------------------------------

void Octopus::OnActivate() {
  M.viewpar = VKVect{};
  VKBrick *owner = GetOwner();
  VKBrick *first = owner ? owner->GetFirstChild() : nullptr;
  VKSkeletonModel *skel = VKSkeletonModelOf(first);
  if (!skel) {
    TRRefuse(this, "no skinned model under the owner");
    return;
  }
  if (skel->m_nBoneNum < OctopusModule::kBones) {
    TRRefuse(this, "the skeleton lacks the arm bones");
    return;
  }
  // pilview indexes the aim points in Execute.
  if (pilview < 0 || pilview >= OctopusModule::kArms) {
    TRRefuse(this, "pilview is no arm");
    return;
  }
  // 1.
  kapubrick = TRBrickOf(kapu);
  if (kapubrick) kapubrick->Activate();
  M.ezaz = trZuvo;
  // 2.
  BMat = &owner->mtx.m_Value;
  const VKMatrix &om = owner->mtx.m_Value;
  o_t = trans = TRPoint(om.t);
  o_ay = ay = tay = AngleOf(std::atan2(om.vy.x, om.vy.z));
  o_ax = o_az = ax = tax = 0;
  dax = day = itax = itay = 0;
  o_m = om;
  // 3.
  M.rantstate = 0;
  c0 = 0;
  TRSetState(this, state, WATCH, "state");
  abs = v = acc = VKVect{};
  global = 0;
  TRLinkMainAct(owner, this, nullptr);
  // 4.
  for (int i = 1; i < OctopusModule::kAngles; i++) M.aax[i] = M.aay[i] = 0;
  // 5.
  csont = skel;
  skel->m_npKey2 = 0;
  skel->m_rpFract = 0;
  skel->BeginSkel();
  skel->InterpolateTime(0, 0, 0.0f);
  // The bone matrices must exist before the rest aim points are read from them below.
  skel->SetMatrices();
  // 6.
  for (int i = 0; i < OctopusModule::kArms; i++)
    M.opilot[i] = VKVect{OctopusModule::halften[i][0] * 0.3f, 0, OctopusModule::halften[i][1] * 0.3f, 0};
  // The first three arms replace the table's point with their middle bone in model space: for arm
  // 0, (54 + 75) / 2 = bone 64.
  for (int i = 0; i < 3; i++) M.opilot[i] = BoneModel((OctopusModule::bones[i][1] + OctopusModule::bones[i][2]) / 2);
  // 7.
  M.tamad = M.tamadkar = 0;
  M.rantidx = M.rantbase = M.r11 = 0;
  // 8.
  const float freq[OctopusModule::kChains] = {freq0, freq1, freq2, freq3, freq4, freq5, freq6, freq7, freq8};
  // The integer fields hold the bits of floats, so they are reinterpreted and not converted:
  // 0x3F800000 reads as 1.0.
  const VKVect rot{std::bit_cast<float>((int32_t)tekrotx), std::bit_cast<float>((int32_t)tekroty),
                   std::bit_cast<float>((int32_t)tekrotz), 0};
  for (int i = 0; i < OctopusModule::kChains; i++) {
    teker[i] = VKVect{};
    tekampl[i] = VKVect{tekmx, tekmy, tekmz, 0};
    teki[i][0] = teki[i][1] = teki[i][2] = 0;
    tekfreq[i] = rot * freq[i];
    tekfreq[i].w = 0;
  }
  // 9.
  maxaxi = maxax * 65536;
  maxayi = maxay * 65536;
  accangle = acamin;
  // A reach of 0 pulls no aim point, so its ratio is never used.
  epdist_att = VKRecip(dist_att);
  // accangle is a shift, so a larger value means a slower arm. It runs linearly from acamax at
  // distance 0 to acamin at dist_att: with 2, 6 and 8 the ratio is 0.5, and a distance of 4 gives
  // a shift of 4.
  acadiv = dist_att != 0.0f ? (float)(acamin - acamax) / dist_att : 0.0f;
  helper = 0;
  // 10.
  TRPlaySound(morajsnd, 1);
  inkfact = 0;
  M.ranttarg = 0;
  M.rantpos = M.rantnormal = M.bend = VKVect{};
}

void Octopus::OnDeactivate() {
  if (VKSkeletonModel *s = csont) s->EndSkel();
  if (VKBrick *owner = GetOwner(); owner && owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    auto *a = static_cast<TRActor *>(owner);
    // The link is cleared only if it still names this act, so an act linked later keeps its place.
    if ((VKAct *)a->m_pMainAct == this) a->m_pMainAct = nullptr;
  }
  M.viewpar = VKVect{};
}

// --- sway ------------------------------------------------------------------------------

void Octopus::Teker(int i) {
  float *out = &teker[i].x;
  const float *f = &tekfreq[i].x;
  const float *amp = &tekampl[i].x;
  for (int c = 0; c < 3; c++) {
    // The phase wraps by itself at a full turn. A frequency of 1024 adds 2^26 a frame, which makes
    // a sway of 64 frames.
    teki[i][c] += (ANGLE)TRTruncAngle(f[c]) * 65536u;
    out[c] = TRAngleSin(teki[i][c]) * amp[c];
  }
}

// Puts the chain back to its stored rotation 0. Tail multiplies the wobble into the pose, which
// would add up from frame to frame without this.
void Octopus::Tenzero(int i) {
  VKSkeletonModel *s = csont;
  if (!s) return;
  for (int32_t k = OctopusModule::bones[i][1]; k <= OctopusModule::bones[i][2]; k++)
    if (VKBone *b = s->GetBone(k)) b->m_qLocal = b->m_pData->Rot(0);
  RecomputeFrom(OctopusModule::bones[i][0]);
}

// --- the arm ---------------------------------------------------------------------------

void Octopus::Tentacle(int i) {
  // The holding arm alone is whipped. The others go on following their aim points, but cannot
  // catch while tamad is not 0.
  if (M.rantstate != 0 && M.tamadkar == i)
    Whip(i);
  else
    Solve(i);
}

void Octopus::Catch(int i, int32_t k, bool byHelper) {
  const int32_t last = OctopusModule::bones[i][2];
  M.tamad = kCatchFrame;
  M.tamadkar = i;
  // Starting one bone before the tip leaves the coil at least two bones to bend.
  M.rantidx = k == last ? k - 1 : k;
  M.rantbase = M.rantidx;
  TRSetState(this, M.rantstate, 1, "rantstate");
  M.rantpos = BoneWorld(k);
  VKBrick *hb = trHelper;
  const float victimY = byHelper ? (hb ? hb->mtx.m_Value.t.y : 0.0f) : dp.y;
  // The sign makes the arm curl toward the side on which the victim lies, above or below the
  // catching bone.
  M.ranttarg = M.rantpos.y < victimY ? 0.8f : -0.8f;
  TRTrace("octopus %d catches the %s with arm %d bone %d", (int)GetID(), byHelper ? "helper" : "player", i, (int)k);
  if (byHelper) {
    TRSetState(this, state, HELPER_HELD, "state");
    sv = VKVect{};
    M.ezaz = hb;
  } else {
    M.ezaz = trZuvo;
  }
}

// Goes from the tip to the root and turns each joint part of the way to the aim. The places read
// are those of the last recompute, as the matrices are renewed once after the loop, so the arm
// closes in over several frames.
void Octopus::Solve(int i) {
  VKSkeletonModel *s = csont;
  if (!s) return;
  const int32_t b = OctopusModule::bones[i][1], c = OctopusModule::bones[i][2];
  for (int32_t k = c; k >= b + 1; k--) {
    const VKVect tip = BoneWorld(k), base = BoneWorld(k - 1);
    // Tested again for each bone: the first catch sets tamad, so a second one cannot follow. The
    // helper is tried before the player.
    if (M.tamad == 0) {
      if (helper && TRDist2(tip, helper_pos) < kCatch2)
        Catch(i, k, true);
      else if (TRDist2(tip, dp) < kCatch2)
        Catch(i, k, false);
    }
    const VKVect u = tip - base, w = M.pilot[i] - base;
    const int32_t pitch = (int32_t)(AngleOf(Elevation(w)) - AngleOf(Elevation(u)));
    // Covers 1 / 2^accangle of the error, an eighth for a shift of 3. The stored joint angle is
    // limited, not the step, so an aim out of reach cannot wind the arm up.
    M.aax[k] = Clamp(M.aax[k] + (pitch >> accangle), maxaxi);
    const int32_t yaw = (int32_t)(AngleOf(Heading(w)) - AngleOf(Heading(u)));
    M.aay[k] = Clamp(M.aay[k] + (yaw >> accangle), maxayi);
    // The rotation goes to bone k - 1, because turning the base is what moves bone k.
    SetBone(k - 1, TRAngleRad((ANGLE)M.aax[k]), TRAngleRad((ANGLE)M.aay[k]), 0.0f);
  }
  RecomputeFrom(b);
}

// Plays one step of the whip a frame, in the order 1, 3, 10, 11, 12, 13, waits, 50, 5, kThrow,
// waits, kRelease, 0. idx walks along the bones, except in the shake, where it is the swing. next
// is stored in one place after the switch, so the code below it already sees the new state.
void Octopus::Whip(int i) {
  const int32_t first = OctopusModule::bones[i][1], last = OctopusModule::bones[i][2];
  int32_t &idx = M.rantidx;
  if (idx >= OctopusModule::kBones) idx = last;
  const bool odd = (global & 1) != 0;
  int32_t next = M.rantstate;
  switch (M.rantstate) {
    case 1:  // coil
      // The limits are shared with Solve, so the free arms too bend within half their range until
      // kRelease restores them.
      maxaxi = maxax * 32768;
      maxayi = maxay * 32768;
      M.r11 = idx;
      SetBone(idx, M.ranttarg, 0.3f, 0.0f);
      idx += 1;
      M.tamad = 1;
      if (idx > last) {
        // The squeeze walks back toward the root from just before the bone where the coil began.
        idx = M.rantbase - 1;
        M.r11 = last;
        next = 3;
      }
      break;
    case 3:  // squeeze
      // Each bone takes two frames, half bent on odd ones and fully on even ones. A catch close to
      // the root starts below first + 8 and ends this state at once.
      if (odd) {
        SetBone(idx, M.ranttarg * 0.5f, 0.3f, 0.0f);
      } else {
        SetBone(idx, M.ranttarg, 0.3f, 0.0f);
        idx -= 1;
      }
      if (idx < first + 8) {
        idx = first;
        M.ranttarg = skubi1;
        TRPlaySound(monstersnd, 0);
        next = 10;
      }
      break;
    case 10:  // lift
      M.ranttarg -= skubi2;
      SetBone(idx, M.ranttarg, 0.0f, 0.0f);
      if (odd) idx += 1;
      if (idx > first + 5) {
        idx = 0;
        next = 11;
      }
      break;
    case 11:
    case 12:
    case 13:  // shake
      // idx runs 0 to 16, down to -16 and back to 0, a twist of up to 0.32 rad either way over 65
      // frames. It ends on 0, which leaves the two bones straight.
      SetBone(first + 6, 0.0f, 0.0f, (float)idx * 0.02f);
      SetBone(first + 7, 0.0f, 0.0f, (float)idx * 0.02f);
      if (M.rantstate == 12) {
        idx -= 1;
        if (idx < -15) next = 13;
      } else {
        idx += 1;
        if (M.rantstate == 11 && idx >= 16) next = 12;
        if (M.rantstate == 13 && idx > 0) next = 40;
      }
      break;
    case 50:  // let go
      idx = first;
      TRPlaySound(eldobsnd, 0);
      next = 5;
      break;
    case 5:  // straighten
      // Four bones a frame: the 22 to 24 bones of the three arms in use take 6 frames.
      for (int n = 0; n < 4 && idx <= last; n++) {
        SetBone(idx, 0.1f, 0.0f, 0.0f);
        idx += 1;
      }
      if (idx > last) next = kThrow;
      break;
    case kRelease:  // end
      maxaxi = maxax * 65536;
      maxayi = maxay * 65536;
      M.tamad = 0;
      next = 0;
      break;
    default:  // the waits (40 to 49, 100 to 109) and any other value
      // Counting the state up is the timer: from 40 it takes ten frames to reach 50.
      next = M.rantstate + 1;
      break;
  }
  TRSetState(this, M.rantstate, next, "rantstate");
  // Below 100 (also the 0 that ends the whip) the arm is recomputed from
  // its root bone and the hold placed; from 100 on the arm stays.
  const VKVect row3 = TRPoint(dmat.vz);  // the victim's world matrix of this frame
  VKVect n;
  if (M.rantstate < kThrow) {
    // Must come before the bones are read, so that the hold follows the rotations just set. The
    // hold point is the mean of five bones of the coil, and the plane of three of them gives the
    // victim's direction.
    RecomputeFrom(OctopusModule::bones[i][0]);
    VKVect sum = BoneModel(M.r11);
    for (int32_t d : {3, 5, 7, 9}) sum += BoneModel(M.r11 - d);
    M.rantpos = BMat ? Apply(*BMat, sum * 0.2f) : TRPoint(sum * 0.2f);
    const VKVect P0 = BoneWorld(M.r11), P1 = BoneWorld(M.r11 - 3), P2 = BoneWorld(M.r11 - 2);
    n.CrossProduct(P1 - P2, P0 - P2);
  } else {
    n = trans + abs - dp;
  }
  VKVect a = row3, b = TRPoint(n);
  a.Normalize();
  b.Normalize();
  // The sum of two unit vectors points halfway between them, so the victim turns toward n by half
  // the remaining angle a frame. Hold uses only its direction, so its length does not matter.
  M.rantnormal = TRPoint(a * 0.5f + b * 0.5f);
}

// --- the frame -------------------------------------------------------------------------

void Octopus::InkCloud() {
  // The cloud fills the sector's box in x and y and grows in z from the middle, over about 30
  // frames. A hit sets inkfact to 0, so one cloud hurts the player at most once.
  VKBrick *sector = TRBrickOf(inksector);
  if (inkfact > 0 && inkfact < 1 && sector) {
    VKBox box;
    sector->GetBoundingBox(box);
    const float cz = (box.minz + box.maxz) * 0.5f, half = (box.maxz - box.minz) * 0.5f * inkfact;
    box.minz = cz - half;
    box.maxz = cz + half;
    inkfact += kInkStep;
    if (trZuvo && box.Inside(TRWorldPos(trZuvo))) {
      TRTrace("octopus %d ink hits", (int)GetID());
      TRSendDamage(trZuvo, 1.0f);
      inkfact = 0;
    }
  }
  if (!(inkfact > 0 && inkfact < 1)) inkfact = 0;
}

// A lunge of 30 frames counted by c0: 15 up and forward, 15 back by the same steps, and a reset in
// the 31st that removes what the tilt and the rounding left over.
void Octopus::Rear() {
  c0 += 1;
  float lift = 0;
  const VKVect rise{0, 0.1f, 0.2f, 0};
  if (c0 >= 1 && c0 <= 15) {
    lift = 3.0f;
    abs += rise;
    // itax is the tilt's rate: it climbs to 7 steps at frame 7 and is back at 0 at frame 14, when
    // tax has gained 28 + 21 = 49 steps, about 34 degrees.
    itax += c0 <= 7 ? kItaxStep : -kItaxStep;
    tax += (ANGLE)itax;
    if (c0 == 5) {
      TRPlaySound(inksnd, 0);
      inkfact = kInkStep;
      if (ink) Request(ink, 1, 0, 0, 1);
    }
  } else if (c0 >= 16 && c0 <= 30) {
    tay = o_ay;
    itax += c0 <= 21 ? -kItaxStep : kItaxStep;
    tax += (ANGLE)itax;
    abs -= rise;
  } else if (c0 >= 31) {
    c0 = 0;
    tax = o_ax;
    if (VKBrick *owner = GetOwner()) owner->mtx.m_Value = o_m;
    // LungeTrigger waits for global to pass inkfreq, so this sets the pause before the next lunge.
    global = 0;
    abs = VKVect{};
    TRSetState(this, state, WATCH, "state");
  }
  for (int i = 0; i < 3; i++) {
    Teker(i);
    teker[i].y -= lift;
    accangle = acamax;
    M.pilot[i] = BMat ? Apply(*BMat, M.opilot[i] + teker[i]) : TRPoint(M.opilot[i] + teker[i]);
    Tentacle(i);
  }
}

void Octopus::Watch() {
  global += 1;
  // Once in 512 frames, first at 511.
  if ((global & 0x1FF) == 0x1FF) TRPlaySound(monstersnd, 0);
  VKBrick *owner = GetOwner();
  for (int i = 0; i < 3; i++) {
    Teker(i);
    teker[i].y += tekay;
    VKMatrix m = owner ? owner->mtx.m_Value : VKMatrix{};
    if (i == 1) m.YRot(TRAngleRad(TRTruncAngle(pilang * kDegToAngle)));
    if (i == 2) m.YRot(TRAngleRad(TRTruncAngle(-pilang * kDegToAngle)));
    M.pilot[i] = Apply(m, M.opilot[i] * pilmul + teker[i]);
    const VKVect r = helper ? helper_pos : dp;
    const VKVect d = M.pilot[i] - r;
    const float dist = d.GetLength();
    if (dist < dist_att) {
      // Pulls the aim to the victim, more strongly the closer it is: with dist_att 10, a distance
      // of 5 becomes 2.5 and one of 2 becomes 0.4. At dist_att itself nothing changes, so there is
      // no jump at the border.
      M.pilot[i] = TRPoint(r + d * (dist / dist_att));
      accangle = acamax + (int32_t)(dist * acadiv);
    } else {
      accangle = acamin;
    }
    Tentacle(i);
  }
  // Must follow the arms, since Solve sets this value, and precede Hold, which needs the starting
  // bend.
  if (M.tamad == kCatchFrame) CatchFrame();
  if (M.rantstate != 0) Hold();
  LungeTrigger();
}

// Runs once for a catch, as it moves tamad on at its end. What it changes, the control, the gate
// and the camera, is undone by Hold in the kRelease frame, so the two must be kept in step.
void Octopus::CatchFrame() {
  VKBrick *victim = M.ezaz;
  TRSendDamage(victim, 3.0f);
  TRSend(victim, TRMSG_CTL0);
  TRPlaySound(elkapsnd, 0);
  M.bend = VKVect{2.0f, -2.0f, 0.0f, 0};
  DolphCtrl *pl = trZuvoAct;
  const int32_t songs = pl ? pl->m_SongsFriends : 0;
  TRHelperDaroder *h = octHelper;
  if (state == HELPER_HELD) {
    if ((songs & TRSTORY_HELPER_CAVE) && h) TRSetState(h, h->m_Status, 4, "m_Status");
    if (VKBrick *gate = kapubrick) gate->Deactivate();
    if (pl) {
      pl->m_SongsFriends |= TRSTORY_OCTOPUS_SCENE;
      TRStoreSongs(pl);
    }
  } else if (state == WATCH) {
    if ((songs & TRSTORY_HELPER_CAVE) && h) TRSetState(h, h->m_Status, 5, "m_Status");
    if (camerapoint) {
      if (auto *cp = TRBrickAs<TRCamDrawPoint>(camerapoint, TRCamDrawPoint::Factory()->m_nType)) cp->m_Drawing = 1;
    } else if (trZuvoCameraControl) {
      // Kept for Hold, which puts the camera back at the release.
      oldkamerastate = trZuvoCameraControl->m_State;
      trZuvoCameraControl->m_State = 1;
      trZuvoCameraControl->m_Blocking = 0;
    }
  }
  TRSend(victim, TRMSG_STOP);
  M.tamad = 49;
}

void Octopus::Hold() {
  VKBrick *victim = M.ezaz;
  VKAct *gateAct = TRActOf(kapuact);
  if (M.rantstate > kThrow) {
    if (VKBrick *gate = kapubrick) gate->Activate();
    if (gateAct) gateAct->Deactivate(1);
    VKVect p0 = GetOwner() ? TRWorldPos(GetOwner()) : VKVect{};
    VKVect dir = dp - p0;
    dir.Normalize();
    v = TRPoint(dir * 1.7f);
    v.y = -0.2f;
    // From kThrow on Whip leaves rantpos alone, so these steps add up into the flight: 1.7 units a
    // frame away from the body, with the height replaced by a fixed fall of 0.2.
    M.rantpos += v;
  } else if (M.rantstate >= 1 && M.rantstate <= kThrow) {
    if (victim != trZuvo && gateAct) gateAct->Activate(1);
  }
  if (victim) {
    VKMatrix m;
    m.MakeIdentity();
    m.YRot(TRAngleRad(AngleOf(Heading(M.rantnormal)) - kQuarter));
    m.XRot(Elevation(M.rantnormal));
    m.t = VKVect{M.rantpos.x, M.rantpos.y, M.rantpos.z, 1.0f};
    victim->mtx.m_Value = m;
  }
  // An undamped swing. y must use the x just changed, or the swing would grow: from (2, -2) it
  // goes to (0.6, -2.42) and then to about (-1.09, -1.65).
  M.bend.x += 0.7f * M.bend.y;
  M.bend.y -= 0.7f * M.bend.x;
  TRSendVector(victim, TRMSG_JUMPBEND, M.bend);
  if (victim) victim->InvalidatePos(0);
  // Whip leaves kRelease in the next frame, so the clearing up below is done once.
  if (M.rantstate != kRelease) return;
  TRSend(victim, TRMSG_CTL1);
  DolphCtrl *pl = trZuvoAct;
  if (state == WATCH) {
    if (camerapoint) {
      if (auto *cp = TRBrickAs<TRCamDrawPoint>(camerapoint, TRCamDrawPoint::Factory()->m_nType)) cp->m_Drawing = 0;
    } else if (trZuvoCameraControl) {
      trZuvoCameraControl->m_State = oldkamerastate;
      trZuvoCameraControl->m_Blocking = 0;
    }
  } else if (state == HELPER_HELD) {
    if (VKBrick *gate = kapubrick) gate->Activate();
    if (gateAct) gateAct->Deactivate(1);
    if (pl) {
      pl->m_SongsFriends &= ~TRSTORY_OCTOPUS_SCENE;
      if (TRHelperDaroder *h = octHelper; h && (pl->m_SongsFriends & TRSTORY_HELPER_CAVE))
        TRSetState(h, h->m_Status, 5, "m_Status");
    }
    TRSetState(this, state, WATCH, "state");
  }
}

void Octopus::LungeTrigger() {
  if (M.tamad != 0 || M.rantstate != 0) return;
  VKBrick *owner = GetOwner();
  const VKVect p0 = owner ? TRWorldPos(owner) : VKVect{};
  const float d2 = TRDist2(p0, dp);
  // d2 is a squared distance, so dist_forw and dist_back are squares as well: a range of 10 to 30
  // units is 100 and 900.
  if (!(std::fabs(dp.y - p0.y) < kLungeHeight && dist_forw < d2 && d2 < dist_back && global > inkfreq)) return;
  TRTrace("octopus %d lunges", (int)GetID());
  tax = o_ax;
  itax = itay = 0;
  c0 = 0;
  TRSetState(this, state, REAR, "state");
  acc = TRPoint(dp - p0);
  tay = AngleOf(Heading(acc)) - kQuarter;
  v = VKVect{};
}

// Comes last in the frame: the arms are bent by then, so one SetVertices skins them together with
// the wobble of chain 8, which doubles from bone to bone.
void Octopus::Tail() {
  VKSkeletonModel *s = csont;
  // Chain 8's wobble.
  Teker(8);
  jakt = teker[8];
  jakt.Normalize();
  jakt = TRPoint(jakt * 0.05f);
  Tenzero(8);
  if (s) {
    const float scale[3] = {1.0f, 2.0f, 4.0f};
    for (int j = 0; j < 3; j++)
      if (VKBone *b = s->GetBone(10 + j)) b->m_qLocal *= VKQuaternion(TRPoint(jakt * scale[j]));
    RecomputeFrom(9);
    s->SetVertices();
  }
  // The body.
  day = Clamp((int32_t)(tay - ay), kDayLimit);
  dax = Clamp((int32_t)(tax - ax), kDaxLimit);
  ay += (ANGLE)day;
  ax += (ANGLE)dax;
  if (VKBrick *owner = GetOwner()) {
    // Starts from the matrix kept at activation, so the angles and offsets are totals and no error
    // builds up.
    VKMatrix m = o_m;
    m.t = VKVect{trans.x + abs.x, trans.y + abs.y, trans.z + abs.z, 1.0f};
    m.YRot(TRAngleRad(ay + o_ay));
    m.ZRot(TRAngleRad(ax + o_ax));
    owner->mtx.m_Value = m;
    owner->InvalidatePos(0);
  }
}

void Octopus::Execute() {
  InkCloud();
  VKBrick *victim = state == HELPER_HELD ? (VKBrick *)trHelper : trZuvo;
  M.ezaz = victim;
  // Without a victim dmat and dp keep their last values, and the arms go on aiming by them.
  if (victim) {
    dmat = victim->GetAbsMatrix();
    dp = TRPoint(dmat.t);
  }
  if (state == REAR)
    Rear();
  else if (state == WATCH || state == HELPER_HELD)
    Watch();
  Tail();
  M.viewpar = M.pilot[pilview >= 0 && pilview < OctopusModule::kArms ? (int)pilview : 0];
}

// --- OctopusPilot ----------------------------------------------------------------------

void OctopusPilot::OnActivate() {
  if (VKBrick *owner = GetOwner()) o_m = owner->mtx.m_Value;
}

// Follows the aim point that Octopus::Execute published and keeps its own starting rotation. If it
// runs before the octopus in a frame, it shows the point of the frame before.
void OctopusPilot::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKMatrix m = o_m;
  m.t = VKVect{octopusModule.viewpar.x, octopusModule.viewpar.y, octopusModule.viewpar.z, 1.0f};
  owner->mtx.m_Value = m;
  owner->InvalidatePos(0);
}
