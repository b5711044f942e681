// The lock-stone pile, JQZaroko, the first act of the pile's brick. Its
// children, in order: the keystone, the broken keystone (hidden until the
// collapse; follower 0), the rocks (moving models, each with its silt
// particle system as its first child), then the small-stone particle
// systems (JXModelParticle). The followers run from the broken keystone up
// to the first JXModelParticle.
//
// Every sonar on the keystone or a follower marks task 2 done and records
// the sonar type on that brick; the next Execute consumes it. A power sonar
// (type 1) on a follower stirs its silt; on follower 1 or 5 or on the
// keystone it brings the pile down: the rumble plays (again 37 frames
// later), the broken keystone is shown and thrown apart, the rocks' inertia
// acts start, the small stones start, game-state flag 0x80000 is set. The
// rocks knock (one of four sounds, at most every 20 frames plus a growing
// random delay per rock), fade from alpha 1 to 0 in frames 52 to 76 and
// stop; the pile is done in frame 77. With flag 0x80000 already set at
// activation the pile falls at once. A 'SONR' without payload still marks
// the task but records no hit.
//
// Layout limits: silt systems are kept for the first 20 followers and knock
// timers for the first 16; further rocks fall and fade but neither stir
// silt nor knock (one "game:" line at activation says so).
//
// Trace:
//   JQZaroko ID: N followers: silt for 20, knocks for 16 in frame N
//   JQZaroko ID: collapse in frame N;  JQZaroko ID: done in frame N
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

class VKModel;
class VKSound;
class JXParticle;

#define JQ_ZAROKO_FIELDS(X)        \
  X(VKPropID, keyrockid, 0)        \
  X(VKPropID, hinareltuntetoid, 0)

#define JQ_ZAROKO_TEMPLATE_FIELDS(X) \
  X(VKPropID, robajid, 0)            \
  X(VKPropID, utodikid, 0)           \
  X(VKPropID, aprokoid, 0)           \
  X(VKPropID, utodikid2, 0)          \
  X(VKPropID, utodikid3, 0)          \
  X(VKPropID, utodikid4, 0)

class JQZaroko : public VKAct {
 public:
  static constexpr int kSilt = 20, kKnocks = 16;
  struct Entry {
    VKHandleRef<VKBrick> brick;
    int32_t type = -1;  // sonar type of the last unconsumed hit; -1 none
  };
  JQ_ZAROKO_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKBrick> keyrockmodel, keyrockrobmodel;
  VKHandleRef<VKAct> hinareltuntetoact;
  int32_t counter = 0;
  int32_t state = 0;  // 0 intact, 1 falling, 2 finished
  VKHandleRef<JXParticle> iszap[kSilt];
  int32_t counters[kKnocks] = {};
  int32_t forcefall = 0;
  std::vector<Entry> colli;
  float rockfade = 1.0f;

  JQZaroko();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  // The recorded type of the brick's hit, consumed: 0 none, 1 any hit for a
  // negative type, else whether it equals the type.
  int SonarisedBy(VKBrick *brick, int type);
  Entry *EntryOf(VKBrick *brick);
  int CheckFalledRocks(VKBrick *firstfollower);
};

class JQZarokoProps : public VKActProps {
 public:
  JQ_ZAROKO_FIELDS(VK_FIELD_DECLARE)
  JQ_ZAROKO_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  JQZarokoProps();
};

int32_t JQZarokoHnd(VKBrick *brick, int32_t code, float *args);
// The walks over the keystone and its following moving models (up to the
// first JXModelParticle or other brick).
void JQSwitchInertiaActs(VKBrick *first, int on);
void JQShakeRocks(VKBrick *first, int on);
void JQStartLittleRockFall(VKBrick *first);
void JQFadeRocks(VKBrick *first, float alpha);

using JQZarokoFactory = VKActFactoryOf<JQZaroko, JQZarokoProps>;
extern JQZarokoFactory JQZarokoFactoryInstance;
