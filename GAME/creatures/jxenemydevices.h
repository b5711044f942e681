// Devices of the jx family that levels place around their currents and
// lamps.
//
// JXGyorsito, a current booster on any brick, switches two water currents
// (QVWhirl2000 bricks, whose "m_force" it writes; bricks of another class
// are left alone) when the player passes through it: its owner's first
// primitive is the entry gate, any other primitive the exit gate; "vect"
// is its direction in the owner's axes. Entering along "vect" starts
// current 1 toward "curforce", entering against it starts current 2 toward
// -"curforce" (each with one play of the "sgyorsit" sound when it was not
// already ramping); leaving through the exit gate against "vect" stops
// current 1, otherwise current 2. A force eases toward its target by
// "smoothgyors" while it shrinks in magnitude and by "smoothlass" while it
// grows, and is written exactly once within 0.005 of it. The "salap" sound
// loops while the booster is active. The player is moved only by the
// currents.
//
// JXBogyovillanto, on a model, makes it a lamp the sonar lights: its
// handler (installed on the model at activation and left there) answers
// 'SONR' with 0, writes the bright and dim colours into the template of
// the flashing light "m_fixlightid" names (when it names one) and sets
// bit 0x8000 of the model's render setting; every other code is answered
// with -1. A checkpoint restore clears the bit again.
// JXBogyoVisszaAllitoBerendezes, the reset device, writes its own colours
// back into the templates of the flashing lights of "m_flashlist" at a
// checkpoint restore (ids that name no flashing light are skipped).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"
#include "VK/vkprop.h"

// --- the current booster ----------------------------------------------------------------

#define JX_GYORSITO_FIELDS(X)         \
  X(VKPropReal, curforce, 0.5f)       \
  X(VKPropID, current1id, 0)          \
  X(VKPropID, current2id, 0)          \
  X(VKPropReal, smoothgyors, 0.2f)    \
  X(VKPropReal, smoothlass, 0.07f)    \
  X(VKPropVect, vect)                 \
  X(VKPropID, salap, 0)               \
  X(VKPropID, sgyorsit, 0)

class JXGyorsitoProps : public VKActProps {
 public:
  JX_GYORSITO_FIELDS(VK_FIELD_DECLARE)
  JXGyorsitoProps();
};

class JXGyorsito : public VKAct {
 public:
  VKPrim *sphstart = nullptr;  // the entry gate: the owner's first primitive
  VKVect vect = {};            // the booster's direction in world space
  float curforce1 = 0, curend1 = 0;
  float curforce2 = 0, curend2 = 0;
  int32_t state1 = 0, state2 = 0;  // 1 while the current ramps

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

using JXGyorsitoFactory = VKActFactoryOf<JXGyorsito, JXGyorsitoProps>;
extern JXGyorsitoFactory JXGyorsitoFactoryInstance;

// --- the sonar-lit lamp and its reset device ----------------------------------------------

#define JX_BOGYOVILLANTO_FIELDS(X)  \
  X(VKPropID, m_fixlightid, 0)      \
  X(VKPropInt, m_red, 255)          \
  X(VKPropInt, m_green, 255)        \
  X(VKPropInt, m_blue, 255)         \
  X(VKPropInt, m_minred, 128)       \
  X(VKPropInt, m_mingreen, 128)     \
  X(VKPropInt, m_minblue, 128)

class JXBogyovillantoProps : public VKActProps {
 public:
  JX_BOGYOVILLANTO_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;  // not a property; read by nothing
  JXBogyovillantoProps();
};

class JXBogyovillanto : public VKAct {
 public:
  static constexpr uint32_t kLitBit = 0x8000;  // of the model's render setting

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnRestore(int) override;
};

using JXBogyovillantoFactory = VKActFactoryOf<JXBogyovillanto, JXBogyovillantoProps>;
extern JXBogyovillantoFactory JXBogyovillantoFactoryInstance;

// The lamp's handler (see above).
int32_t JXBogyoHnd(VKBrick *brick, int32_t code, float *args);

#define JX_BOGYOVISSZA_FIELDS(X)     \
  X(VKPropIDList, m_flashlist)       \
  X(VKPropReal, m_minred, 0.0f)      \
  X(VKPropReal, m_mingreen, 0.0f)    \
  X(VKPropReal, m_minblue, 0.0f)     \
  X(VKPropReal, m_red, 0.0f)         \
  X(VKPropReal, m_green, 0.0f)       \
  X(VKPropReal, m_blue, 0.0f)

class JXBogyoVisszaAllitoBerendezesProps : public VKActProps {
 public:
  JX_BOGYOVISSZA_FIELDS(VK_FIELD_DECLARE)
  JXBogyoVisszaAllitoBerendezesProps();
};

class JXBogyoVisszaAllitoBerendezes : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnRestore(int) override;
};

using JXBogyoVisszaAllitoBerendezesFactory =
    VKActFactoryOf<JXBogyoVisszaAllitoBerendezes, JXBogyoVisszaAllitoBerendezesProps>;
extern JXBogyoVisszaAllitoBerendezesFactory JXBogyoVisszaAllitoBerendezesFactoryInstance;
