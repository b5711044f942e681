// The laser beams of the machine-country stage and what lights them up:
//  - JQCsapModel, a beam: a model brick with attack primitives, shown
//    (hidden bit 0x100 cleared) for 450 executed frames each time
//    something lights it, then hidden again. Whether it starts hidden is
//    the level's choice.
//  - JQKoponovenyAct, the spitting plant (a compressed morph on the
//    owner's first child, which is the plant model): a sonar of type 5
//    starts its spitting sequence; on the frame whose whole morph time is
//    47 it spits: the third level sound at the plant, the particle emitter
//    "m_emitter" restarted, the sound brick "m_sound" played, every beam
//    whose attack primitives of group 16 lie within the reach of the
//    plant's light shown, and that light (a JQFixLight, the first act of
//    the owner's second child) rises by "m_lightup" a frame to "m_maxcol"
//    and fades by "m_lightdown" to 0, its green flickering to 1.5 times
//    every fourth frame. The plant is ready again once the morph has gone
//    on to sequence 1.
//  - JQLaserCsapAct, the beams' collision act: a brick touching a beam is
//    sent 'DAMG' 1.5; when it took the damage (answer 0) it is pushed away
//    (message 12, the beam's contact normal times 0.3), the beam is shown
//    and the light act "m_tblight" flashes at the contact point.
// Nothing here scales by the frame time.
//
// Values the level leaves out ("m_maxcol", "m_lightup", "m_lightdown")
// are 0: the light then peaks at once at 0 and goes out. A plant without
// a light (no second child, or no JQFixLight as its first act) has no
// reach and shows no beam. A laser contact whose attacking brick is not a
// JQCsapModel does the damage, the push and the flash but shows nothing.
//
// Trace ("game:" lines):
//   JQKoponovenyAct ID spits, N beams shown in frame F
//   JQLaserCsapAct ID: hit brick B in frame F
//   JQCsapModel ID hidden in frame F
//   JQKoponovenyAct ID: no plant model: deactivated (refusal: the owner's
//     first child is no model)
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"

class JQFixLight;
class VKBrick;
struct VKColiInfo;

// Frames a beam stays visible after it was lit.
constexpr int32_t JQ_CSAP_SHOWN = 450;

class JQCsapModel : public VKModel {
 public:
  int32_t m_licou = 0;  // frames left before the beam hides; 0 none

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override { m_licou = 0; }
  void OnDeactivate() override {}
  void Execute() override;
  // Shown for JQ_CSAP_SHOWN frames from now.
  void Show();
};

class JQCsapModelProps : public VKModelProps {};

// The rise of the light cycle that the plant and the laser act share
// (state 1: the value up by the step, the frame counted; at the peak the
// value is the peak and the state 2 fades by `down`), and the colour write
// of a rising or fading step (green 1.5 times on every fourth frame).
void JQLightRise(float &col, float &dcol, int32_t &count, int32_t &state, float peak, float down);
void JQLightPaint(JQFixLight *light, float col, int32_t count);

#define JQ_KOPONOVENY_FIELDS(X) \
  X(VKPropID, m_emitter, 0)     \
  X(VKPropID, m_sound, 0)       \
  X(VKPropID, m_light, 0)       \
  X(VKPropReal, m_maxcol)       \
  X(VKPropReal, m_lightup)      \
  X(VKPropReal, m_lightdown)

class JQKoponovenyAct : public VKCompMorph {
 public:
  int32_t m_state = 0;       // 0 ready, 1 spitting
  int32_t m_count = 0;       // frames of the light cycle since the last hit
  int32_t m_lightstate = 0;  // 0 idle, 1 rising, 2 fading
  VKBox m_cbox;              // the reach of the light
  float m_col = 0, m_dcol = 0;
  bool m_hasbox = false;     // the reach was set (the plant has a light)

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  // The light: the first act of the owner's second child when it is a
  // JQFixLight; null otherwise.
  JQFixLight *Light() const;
  void Spit();
};

class JQKoponovenyActProps : public VKCompMorphProps {
 public:
  JQ_KOPONOVENY_FIELDS(VK_FIELD_DECLARE)
};

#define JQ_LASERCSAP_FIELDS(X) \
  X(VKPropReal, m_maxcol)      \
  X(VKPropReal, m_lightup)     \
  X(VKPropReal, m_lightdown)   \
  X(VKPropID, m_tblight, 0)

class JQLaserCsapAct : public VKAct {
 public:
  int32_t m_lightstate = 0;
  float m_col = 0, m_dcol = 0;
  int32_t m_count = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

class JQLaserCsapActProps : public VKActProps {
 public:
  JQ_LASERCSAP_FIELDS(VK_FIELD_DECLARE)
};

using JQCsapModelFactory = VKBuiltinBrickFactory<JQCsapModel, JQCsapModelProps>;
using JQKoponovenyActFactory = VKActFactoryOf<JQKoponovenyAct, JQKoponovenyActProps>;
using JQLaserCsapActFactory = VKActFactoryOf<JQLaserCsapAct, JQLaserCsapActProps>;
extern JQCsapModelFactory JQCsapModelFactoryInstance;
extern JQKoponovenyActFactory JQKoponovenyActFactoryInstance;
extern JQLaserCsapActFactory JQLaserCsapActFactoryInstance;

int JQKoponovenyHnd(VKBrick *owner, int code, float *args);
