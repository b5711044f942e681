// Acts for trying out motion and effects, registered like every other
// class so that level files may hold them:
//  - XKTest, a bone chain that chases the player on the steering record,
//    wobbles on three sines and trails its body bones behind the anchor
//    bone "lastbone"; it times itself on stopwatch kTestMeter of the
//    performance meters (pmeters) and shows the sum of the first 1,000
//    readings (microseconds) on the debug text sprite at (100, 100);
//  - JXShowMatrix, the owner's world matrix as four debug text lines;
//  - JXPTest restarts a particle brick "kapcsfreq" frames after it last went
//    inactive (the count starts at "kapcsfreq" at activation; a count that
//    has run out restarts it on every frame it is found inactive);
//  - JXWKiiro and JXWOlvaso do nothing.
// XKTest refuses (creaturekit.h) without a skeleton model as its owner's
// first child, with fewer than two spine bones ("gerinc") that the model
// holds, or with a "lastbone" that is no element of the chain.
#pragma once
#include <cstdint>

#include "GAME/creatures/jxsnake.h"
#include "GAME/creatures/movclass.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKSkeletonModel;

// --- XKTest -----------------------------------------------------------------------------

#define XK_TEST_FIELDS(X)                   \
  X(VKPropReal, speed, 0.5f)                \
  X(VKPropAngle, rotaccel, 0.003490658f)    \
  X(VKPropAngle, maxangle, 0.8726646f)      \
  X(VKPropAngle, maxrotspeed, 0.1047198f)   \
  X(VKPropIntArray, gerinc)                 \
  X(VKPropReal, maxx, 1.0f)                 \
  X(VKPropReal, maxy, 1.0f)                 \
  X(VKPropReal, maxz, 1.0f)                 \
  X(VKPropReal, freqx, 0.01f)               \
  X(VKPropReal, freqy, 0.01f)               \
  X(VKPropReal, freqz, 0.01f)               \
  X(VKPropInt, lastbone, 12)                \
  X(VKPropReal, smoothi, 0.95f)             \
  X(VKPropReal, smoothm, 0.85f)

class XKTestProps : public VKActProps {
 public:
  XK_TEST_FIELDS(VK_FIELD_DECLARE)
  XKTestProps();
};

class XKTest : public VKAct {
 public:
  // The performance meter the act times itself on.
  static constexpr int kTestMeter = 8;
  // Frames whose readings are summed.
  static constexpr int32_t kTimedFrames = 1000;

  MovClass mov;
  VKVect speed;             // velocity
  JXSnakeMove smove;
  float wavx = 0, wavy = 0, wavz = 0;  // wobble phases, turns
  int32_t count = 0;        // frames timed so far
  int32_t ido = 0;          // summed readings
  int32_t m_bReady = 0;     // 1 once activation found the chain

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  VKSkeletonModel *Model() const;
};

// --- JXShowMatrix -----------------------------------------------------------------------

#define JX_SHOWMATRIX_FIELDS(X)  \
  X(VKPropInt, m_px, 100)        \
  X(VKPropInt, m_py, 100)        \
  X(VKPropInt, m_lineheight, 16)

class JXShowMatrixProps : public VKActProps {
 public:
  JX_SHOWMATRIX_FIELDS(VK_FIELD_DECLARE)
  JXShowMatrixProps();
};

class JXShowMatrix : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

// --- JXPTest ----------------------------------------------------------------------------

#define JX_PTEST_FIELDS(X)      \
  X(VKPropInt, kapcsfreq, 40)   \
  X(VKPropID, particle, 0)

class JXPTestProps : public VKActProps {
 public:
  JX_PTEST_FIELDS(VK_FIELD_DECLARE)
  JXPTestProps();
};

class JXPTest : public VKAct {
 public:
  int32_t count = 0;  // frames left to the restart
  int32_t act = 0;    // read by nothing

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// --- the placeholders -------------------------------------------------------------------

#define JX_WOLVASO_FIELDS(X) X(VKPropIntList, m_fajta, 0)

class JXWKiiro : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};

class JXWOlvasoProps : public VKActProps {
 public:
  JX_WOLVASO_FIELDS(VK_FIELD_DECLARE)
  JXWOlvasoProps();
};

class JXWOlvaso : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};

using XKTestFactory = VKActFactoryOf<XKTest, XKTestProps>;
using JXShowMatrixFactory = VKActFactoryOf<JXShowMatrix, JXShowMatrixProps>;
using JXPTestFactory = VKActFactoryOf<JXPTest, JXPTestProps>;
using JXWKiiroFactory = VKActFactoryOf<JXWKiiro, VKActProps>;
using JXWOlvasoFactory = VKActFactoryOf<JXWOlvaso, JXWOlvasoProps>;
extern XKTestFactory XKTestFactoryInstance;
extern JXShowMatrixFactory JXShowMatrixFactoryInstance;
extern JXPTestFactory JXPTestFactoryInstance;
extern JXWKiiroFactory JXWKiiroFactoryInstance;
extern JXWOlvasoFactory JXWOlvasoFactoryInstance;
