// The bird flock (JXMadarRaj).
//
// The owner brick's first child is the bird model with its animation act
// first in its act list. The model itself is the flock's leader, hidden:
// it wanders toward a wanted heading that changes every 60 frames (100 the
// first time) and turns back beyond "mrange" (squared) from the owner's
// origin. Birds 1 .. "mnum" - 1 are copies of the model, made as the
// owner's last children: each flies toward its fixed offset from the
// leader (not turned with it), 10 % faster than "maxspeed" while more than
// 2 units away, and banks into its turns ("ybiasrate"). Every
// "zajfreq" + r mod "zajfreqrnd" frames the flock calls through the local
// sound store (its fourth sound, faded in and out on the leader).
//
// The copies are made once per act: an activation after a deactivation
// takes the copies of the first one again (a copy deleted in between is
// made anew), draws new offsets and animation speeds for them and leaves
// them where they are. The birds are the act's own copies, kept by handle.
//
// Properties are template-only and read on every use. An owner without a
// first child, or "mnum" below 1, refuses (creaturekit.h).
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

#define JX_MADARRAJ_FIELDS(X)              \
  X(VKPropInt, mnum, 20)                   \
  X(VKPropReal, mrange, 50.0f)             \
  X(VKPropReal, frange, 10.0f)             \
  X(VKPropReal, maxspeed, 0.8f)            \
  X(VKPropAngle, rotaccel, 0.001745329f)   \
  X(VKPropReal, ybiasrate, 20.0f)          \
  X(VKPropReal, animspeed, 1.0f)           \
  X(VKPropReal, animspeedrnd, 0.2f)        \
  X(VKPropInt, zajfreq, 30)                \
  X(VKPropInt, zajfreqrnd, 60)             \
  X(VKPropReal, zajrange, 500.0f)

class JXMadarRaj : public VKAct {
 public:
  int32_t count = 0;          // frames to the leader's next heading change
  std::vector<MovClass> mov;  // one per bird, 0 the leader
  std::vector<VKVect> pos;    // each bird's offset from the leader (0 not read)
  VKVect irany;               // the leader's wanted heading
  int32_t zajfreq = 0;        // frames to the next call
  // The birds 1 .. n - 1 (entry i - 1 for bird i), kept across activations.
  std::vector<VKHandleRef<VKBrick>> birds;

  // The user id of the flock's call.
  static constexpr int32_t kCallUser = (int32_t)0xAAAABBBBu;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class JXMadarRajProps : public VKActProps {
 public:
  JX_MADARRAJ_FIELDS(VK_FIELD_DECLARE)
  JXMadarRajProps();
};

using JXMadarRajFactory = VKActFactoryOf<JXMadarRaj, JXMadarRajProps>;
extern JXMadarRajFactory JXMadarRajFactoryInstance;
