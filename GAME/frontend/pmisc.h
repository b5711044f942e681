// Level gating and the small menu acts: PIsLevelEnabled (may a level of the
// level list be chosen, and the rewards collected in it), PCheat (easy
// access), PSetFlag (hide or show the owner), PRandomActivator (fires one of
// several acts at random) and PRotExplosion (shakes a brick by rotating it
// back and forth with a fading amplitude).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbrick.h"

// The reward index (byte of "GeneralReward") of a level number of the level
// list; -1 for a level without rewards.
int32_t PLevelRewardIndex(int32_t level);

#define P_ISLEVELENABLED_FIELDS(X) \
  X(VKPropIntList, m_Level)        \
  X(VKPropID, m_OnEnabled)         \
  X(VKPropID, m_OnDisabled)        \
  X(VKPropID, m_JQTextModel)

class PIsLevelEnabledProps : public VKActProps {
 public:
  P_ISLEVELENABLED_FIELDS(VK_FIELD_DECLARE)
};

class PIsLevelEnabled : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class PCheatProps : public VKActProps {
 public:
  VKPropIntList m_Cheat;
};

class PCheat : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class PSetFlagProps : public VKActProps {
 public:
  VKPropIntList m_Render;
};

class PSetFlag : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class PRandomActivatorProps : public VKActProps {
 public:
  VKPropIDList m_Actions;
};

class PRandomActivator : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define P_ROTEXPLOSION_FIELDS(X) \
  X(VKPropReal, m_XAmp, 0.01f)   \
  X(VKPropReal, m_YAmp, 0.01f)   \
  X(VKPropReal, m_ZAmp, 0.01f)   \
  X(VKPropReal, m_XMult, 1.0f)   \
  X(VKPropReal, m_YMult, 1.0f)   \
  X(VKPropReal, m_ZMult, 1.0f)   \
  X(VKPropInt, m_Phases, 60)

class PRotExplosionProps : public VKActProps {
 public:
  VKPropID m_CameraID;  // registered with the real kind; its 32 bits are the id
  P_ROTEXPLOSION_FIELDS(VK_FIELD_DECLARE)
  PRotExplosionProps();
};

class PRotExplosion : public VKAct {
 public:
  int32_t xcounter = 0, ycounter = 0, zcounter = 0;
  int32_t phasecounter = 0;
  float xamp = 0, yamp = 0, zamp = 0;
  VKAngle orx = 0, ory = 0, orz = 0;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // The offset of one axis for a counter: sin(counter * mult degrees) * amp
  // through the sine table.
  static float Offset(int32_t counter, float mult, float amp);
};

using PIsLevelEnabledFactory = VKActFactoryOf<PIsLevelEnabled, PIsLevelEnabledProps>;
using PCheatFactory = VKActFactoryOf<PCheat, PCheatProps>;
using PSetFlagFactory = VKActFactoryOf<PSetFlag, PSetFlagProps>;
using PRandomActivatorFactory = VKActFactoryOf<PRandomActivator, PRandomActivatorProps>;
using PRotExplosionFactory = VKActFactoryOf<PRotExplosion, PRotExplosionProps>;
extern PIsLevelEnabledFactory PIsLevelEnabledFactoryInstance;
extern PCheatFactory PCheatFactoryInstance;
extern PSetFlagFactory PSetFlagFactoryInstance;
extern PRandomActivatorFactory PRandomActivatorFactoryInstance;
extern PRotExplosionFactory PRotExplosionFactoryInstance;
