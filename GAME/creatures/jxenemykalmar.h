// JXKalmar, the squid fixed in place that lashes at the player with its
// tentacles. Which ranges of its skeleton it plays follows the stage's
// progress value, the stage store's m_state0 (QVStageProcess), 1 to 3; when
// that value is 0 the squid dies: it plays its fall, sinks under "gravity",
// fades out over "zuhanido" frames and deletes its brick, its template no
// longer resident nor automatic so that it never comes back. A squid
// activated while the value is 0 or below falls at once; a running one falls
// only at 0. Without a stage store the squid stays alive: it watches and
// strikes without ever falling, and no range of the three sets matches.
//
// While watching (state 0) it picks its next range when one ends (an idle
// one while the player is out of reach, "range2" squared, else a strike
// chosen by the player's side in the squid's own frame) and strikes (state
// 1, the strike range blended in over "framecount" frames) as the player
// comes within reach; the strike sound plays once per strike, 22 keys into
// the strike range. Idle noises come every "zajfreq" + r % "zajfreqrnd"
// frames. Every contact reported to the act sends 'DAMG' "damage" to the
// player. Sounds are local sounds 4 (the fall), 5 (the idle loop, user id
// 0x1234), 6 (the idle noise) and 7 (the strike). Counts are executed
// frames. The owner's first child must be its skeleton model, else the act
// refuses (creaturekit.h). Without a player brick the squid only animates.
//
// Trace: the state changes of "state" (statetrace.h) and the messages.
#pragma once
#include <cstdint>

#include "GAME/creatures/jxskel.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKSkeletonModel;

#define JX_KALMAR_FIELDS(X)              \
  X(VKPropReal, range2, 2500.0f)         \
  X(VKPropReal, gravity, 0.01f)          \
  X(VKPropIntArray, bones)               \
  X(VKPropInt, zuhanido, 60)             \
  X(VKPropReal, sphereradius, 2.0f)      \
  X(VKPropReal, damage, 4.0f)            \
  X(VKPropReal, animspeed, 1.5f)         \
  X(VKPropInt, framecount, 10)           \
  X(VKPropInt, zajfreq, 90)              \
  X(VKPropInt, zajfreqrnd, 90)           \
  X(VKPropInt, csapasframe, 11)

class JXKalmarProps : public VKActProps {
 public:
  JX_KALMAR_FIELDS(VK_FIELD_DECLARE)
  int32_t kapasz = 3;  // read by nothing
  JXKalmarProps();
};

class JXKalmar : public VKAct {
 public:
  enum : int32_t { WATCH = 0, STRIKE = 1, FALL = 2 };
  // The local sounds.
  enum : int32_t { SFX_FALL = 4, SFX_IDLELOOP = 5, SFX_NOISE = 6, SFX_STRIKE = 7 };
  static constexpr int32_t kIdleUser = 0x1234;

  int32_t state = WATCH;
  int32_t count = 0;     // frames of the fall left
  int32_t an = 0;        // 1 when the last Animate finished its range
  float speed = 0;       // vertical speed of the fall
  JXSkelAnim anim;
  int32_t zajfreq = 0;   // frames to the next idle noise
  int32_t csapflag = 0;  // the strike sound of this strike has played
  int32_t m_bReady = 0;  // 1 once activation found the body

  JXKalmar();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // The next range for the player at p in the squid's frame: the idle set
  // out of reach, else a strike by side, blended over blendmul times
  // "framecount" frames; a combination the stage's set lacks leaves the
  // running range.
  void AnimCsere(VKVect &p, int blendmul);
  // The body: the owner's first child as a skeleton model.
  VKSkeletonModel *Model() const;

 private:
  // The idle-noise delay: "zajfreq" plus a draw below "zajfreqrnd" (none
  // when that is 0 or less).
  int32_t NoiseDelay() const;
  void IdleNoise();
  void StartFall(int32_t blend);
};

// The stage's progress value; `known` is false without a stage store.
int32_t JXStageProgress(bool &known);

using JXKalmarFactory = VKActFactoryOf<JXKalmar, JXKalmarProps>;
extern JXKalmarFactory JXKalmarFactoryInstance;
