// The air-hammer machine of a machine stage and the spinning crystal.
//
// JQLegKalapacsAct moves level-placed bricks named by id: a rotating part,
// a sliding part, a turntable floor with a ring of six platforms, three
// hammers and three weights. A motor drive eases up, runs at full speed and
// eases down; near the end of each slow-down the hammers strike one after
// another and lift again, and the drive starts over (a cycle of 258 frames
// with the default times). Its timed motions run on the class-wide clock
// legkaltimer, which every executing instance advances by 33.3333 ms and
// every activation of any instance resets to 0. Two inputs that only the
// crystal beam sets: m_padanglestop brings the floor to rest, m_enable lets
// the platforms tip over once the machine has run long enough (the hammers
// then strike no more). A drive, slide or hammer time or an easing divisor
// of 0 leaves the machine idle (one "game:" line at activation).
//
// KZCristalAct spins its owner at a constant rate, from a random offset
// added at each activation.
//
// Trace ("game:" lines): the state lines of "state", "kalapstate" and
// "kiuritstate", and
//   JQLegKalapacsAct ID: a time of 0: idle in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKSound;

class JQLegKalapacsAct : public VKAct {
 public:
  // The parts, resolved at activation (null when an id names none).
  enum : int32_t { FORGO, TILITOLI, PADLO, KALAPACS1, KALAPACS2, KALAPACS3, SULY1, SULY2, SULY3, kSaved };
  VKHandleRef<VKBrick> m_parts[kSaved];
  VKHandleRef<VKBrick> forgopadmodell[6];
  VKMatrix m_save[kSaved];  // local matrices at activation

  float prevtime = 0, mytime = 0, kalaptime = 0, lassit = 0, expn = 0;
  uint32_t count = 0;
  int32_t state = 0;
  float kalapacs[3] = {}, suly[3] = {};
  int32_t kalapstate = 0;
  int32_t m_kalapsfx = 0;
  float padangle = 0, m_padanglemax = 0;
  int32_t m_padanglestop = 0, m_enable = 0;  // set by the crystal beam
  float kiurit = 0;
  int32_t kiuritcount = 0, kiuritstate = 0;
  VKHandleRef<VKSound> m_sfx[5];
  bool m_idle = false;  // a time or divisor of 0

  // The machines' shared clock, milliseconds.
  static float legkaltimer;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}

 private:
  void Hammers(float h);
  void Drive();
  void Emptying();
  void Pose(float slide, float turn);
  void Play(int slot, int loop);
};

#define JQ_LEGKALAPACS_FIELDS(X)        \
  X(VKPropID, forgoid)                  \
  X(VKPropID, tilitoliid)               \
  X(VKPropID, forgopadloid)             \
  X(VKPropID, kalapacs1id)              \
  X(VKPropID, kalapacs2id)              \
  X(VKPropID, kalapacs3id)              \
  X(VKPropID, forgopad1id)              \
  X(VKPropID, forgopad2id)              \
  X(VKPropID, forgopad3id)              \
  X(VKPropID, forgopad4id)              \
  X(VKPropID, forgopad5id)              \
  X(VKPropID, forgopad6id)              \
  X(VKPropID, suly1id)                  \
  X(VKPropID, suly2id)                  \
  X(VKPropID, suly3id)                  \
  X(VKPropReal, forgotime, 18000.0f)    \
  X(VKPropReal, tilitoliamp, 18.0f)     \
  X(VKPropReal, tilitolitime, 11000.0f) \
  X(VKPropReal, kalapacsamp, 30.0f)     \
  X(VKPropReal, kalapacstime, 3000.0f)  \
  X(VKPropReal, sulyamp, 6.0f)          \
  X(VKPropReal, expfact, 20.0f)         \
  X(VKPropReal, expfact2, 4.0f)         \
  X(VKPropID, m_sensorid)

class JQLegKalapacsActProps : public VKActProps {
 public:
  JQ_LEGKALAPACS_FIELDS(VK_FIELD_DECLARE)
  JQLegKalapacsActProps();
};

class KZCristalAct : public VKAct {
 public:
  VKHandleRef<VKBrick> cristalmodel;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override {}
};

class KZCristalActProps : public VKActProps {
 public:
  VKPropID cristalid;
};

using JQLegKalapacsActFactory = VKActFactoryOf<JQLegKalapacsAct, JQLegKalapacsActProps>;
using KZCristalActFactory = VKActFactoryOf<KZCristalAct, KZCristalActProps>;
extern JQLegKalapacsActFactory JQLegKalapacsActFactoryInstance;
extern KZCristalActFactory KZCristalActFactoryInstance;
