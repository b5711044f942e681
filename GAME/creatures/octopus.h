// The giant octopus that guards a passage: one skinned skeleton (the first
// child of its creature brick) whose arms are chains of bones, driven by the
// act Octopus without animation data:
//  - every arm sways with three sine oscillators; three arms (0 to 2) aim at
//    points in front of the body and bend toward them a little each frame
//    (a bone's pitch and yaw error, as angle words, shifted right by the
//    solver shift, tip to base, on the previous frame's matrices);
//  - a bone of those arms within 2 units of the victim catches it: the arm
//    coils, squeezes, lifts and shakes it and throws it away (the whip);
//  - a victim inside the ring of squared distances dist_forw .. dist_back
//    makes it rear up and spit ink (an ink cloud that hurts once);
//  - the helper dolphin, while it waits near, can be caught instead, which
//    opens the gate the octopus guards.
// OctopusPilot lets a brick follow the published aim point of one arm.
//
// The octopus and its pilot are one of a kind: the arm solver's angles, the
// catch and whip data and the published aim point are module data shared
// by whichever octopus is active (octopusModule).
//
// The act refuses at activation (a "game:" line) without a skinned model
// as its owner's first child, with a skeleton of fewer than 133 bones (the
// bone numbers of the arm table), or with a published arm outside 0 to 7.
//
// Trace ("game:" lines, besides the kit's state lines for "state" and
// "rantstate"):
//   octopus ID catches the player|helper with arm A bone K in frame F
//   octopus ID lunges in frame F
//   octopus ID ink hits in frame F
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKSkeletonModel;
class TRHelperDaroder;

// tekrotx/y/z hold the bits of a float (4.0 by default).
constexpr int32_t kOctopusTekrotDefault = 0x40800000;

#define OCTOPUS_FIELDS(X)                        \
  X(VKPropInt, acamin, 6)                        \
  X(VKPropInt, acamax, 4)                        \
  X(VKPropInt, maxax, 4000)                      \
  X(VKPropInt, maxay, 4000)                      \
  X(VKPropReal, pilmul)                          \
  X(VKPropReal, pilang)                          \
  X(VKPropInt, pilview)                          \
  X(VKPropInt, tekrotx, kOctopusTekrotDefault)   \
  X(VKPropInt, tekroty, kOctopusTekrotDefault)   \
  X(VKPropInt, tekrotz, kOctopusTekrotDefault)   \
  X(VKPropReal, tekmx, 1.0f)                     \
  X(VKPropReal, tekmy, 1.0f)                     \
  X(VKPropReal, tekmz, 1.0f)                     \
  X(VKPropReal, tekay, -1.0f)                    \
  X(VKPropReal, dist_forw)                       \
  X(VKPropReal, dist_back)                       \
  X(VKPropReal, dist_att)                        \
  X(VKPropInt, inkfreq)                          \
  X(VKPropID, ink, 0)                            \
  X(VKPropID, inksector, 0)                      \
  X(VKPropID, camerapoint, 0)                    \
  X(VKPropReal, freq0)                           \
  X(VKPropReal, freq1)                           \
  X(VKPropReal, freq2)                           \
  X(VKPropReal, freq3)                           \
  X(VKPropReal, freq4)                           \
  X(VKPropReal, freq5)                           \
  X(VKPropReal, freq6)                           \
  X(VKPropReal, freq7)                           \
  X(VKPropReal, freq8)                           \
  X(VKPropReal, skubi1)                          \
  X(VKPropReal, skubi2)                          \
  X(VKPropID, morajsnd, 0)                       \
  X(VKPropID, monstersnd, 0)                     \
  X(VKPropID, elkapsnd, 0)                       \
  X(VKPropID, eldobsnd, 0)                       \
  X(VKPropID, inksnd, 0)                         \
  X(VKPropID, kapu, 0)                           \
  X(VKPropID, kapuact, 0)

class OctopusProps : public VKActProps {
 public:
  OCTOPUS_FIELDS(VK_FIELD_DECLARE)
  OctopusProps();
};

// The module data of the one octopus.
struct OctopusModule {
  static constexpr int kChains = 9, kArms = 8, kAngles = 140, kBones = 133;
  // Root, first and last bone of each chain (arms 0 to 7, chain 8).
  static const int32_t bones[kChains][3];
  // Rest positions (x, z) of arms 0 to 7 in model space.
  static const float halften[kArms][2];

  VKVect opilot[kArms];  // rest aim offsets of the arms
  VKVect pilot[kArms];   // current world aim points
  int32_t aax[kAngles] = {}, aay[kAngles] = {};  // accumulated pitch and yaw per bone (angle units)
  VKVect viewpar;        // the published aim point
  VKHandleRef<VKBrick> ezaz;  // the current victim
  int32_t tamad = 0;     // catch counter: 50 at the catch, 1 after the first whip step, 0 free
  int32_t tamadkar = 0;  // the arm that caught
  int32_t rantstate = 0, rantidx = 0, rantbase = 0, r11 = 0;
  float ranttarg = 0;    // the whip angle (radians)
  VKVect rantpos, rantnormal;
  VKVect bend;           // body bend sent to the held victim
};
extern OctopusModule octopusModule;

class Octopus : public VKAct {
 public:
  OCTOPUS_FIELDS(VK_FIELD_DECLARE)

  enum : int32_t { REAR = 0, HELPER_HELD = 5, WATCH = 9 };
  static constexpr int32_t kCatchFrame = 50, kRelease = 110, kThrow = 100;

  VKMatrix o_m;
  VKVect o_t, trans;
  ANGLE o_ax = 0, o_ay = 0, o_az = 0;
  ANGLE ax = 0, ay = 0, tax = 0, tay = 0;
  int32_t dax = 0, day = 0, itax = 0, itay = 0;
  VKVect abs, v, acc, sv;
  VKMatrix *BMat = nullptr;
  VKMatrix dmat;
  VKVect dp;
  int32_t state = WATCH, c0 = 0, cs = 0, global = 0;
  ANGLE teki[OctopusModule::kChains][3] = {};
  VKVect tekfreq[OctopusModule::kChains], teker[OctopusModule::kChains], tekampl[OctopusModule::kChains];
  VKVect jakt;
  int32_t maxaxi = 0, maxayi = 0, accangle = 0;
  VKHandleRef<VKSkeletonModel> csont;
  float epdist_att = 0, acadiv = 0;
  // Written by the helper dolphin's act.
  int32_t helper = 0;
  VKVect helper_pos;
  VKHandleRef<TRHelperDaroder> octHelper;
  VKHandleRef<VKBrick> trHelper;
  VKHandleRef<VKBrick> kapubrick;
  float inkfact = 0;
  int32_t oldkamerastate = 0;

  Octopus();
  ~Octopus() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  // One step of arm i: its whip step while it holds the victim, else the
  // solver.
  void Tentacle(int i);
  // Chain i's bones back to their rest rotations.
  void Tenzero(int i);
  // Advances chain i's sway.
  void Teker(int i);

 private:
  void InkCloud();
  void Rear();
  void Watch();
  void CatchFrame();
  void Hold();
  void LungeTrigger();
  void Tail();
  void Solve(int i);
  void Whip(int i);
  void Catch(int i, int32_t k, bool byHelper);
  VKVect BoneWorld(int32_t k) const;
  VKVect BoneModel(int32_t k) const;
  void SetBone(int32_t k, float x, float y, float z);
  void RecomputeFrom(int32_t k);
};

// OctopusPilot: its owner follows the published aim point of the octopus.
class OctopusPilot : public VKAct {
 public:
  VKMatrix o_m;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

using OctopusFactory = VKActFactoryOf<Octopus, OctopusProps>;
using OctopusPilotFactory = VKActFactoryOf<OctopusPilot, VKActProps>;
extern OctopusFactory OctopusFactoryInstance;
extern OctopusPilotFactory OctopusPilotFactoryInstance;
