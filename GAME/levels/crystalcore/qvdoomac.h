// The crystal-core stage: the glowing core wrapped in rotating shells of
// twelve panels, the crystals that fly around it and smash the panels open,
// the generator that keeps crystals coming, and the place that heals.
//
// QVDoomsDayAct is the first act of a shell brick (a creature brick, so
// that crystals find it from a panel). The brick's first twelve children
// are its panels, in a ring about the shell's y axis (panel i centred on
// i * 30 degrees plus the shell's spin), the thirteenth the burst effect
// cloned when a crystal smashes a panel. Each frame it fades switching
// panels in or out, closes panels whose open time ran out, then spins and
// scales the shell. Its holes (m_holes) are the runs of open panels as
// pairs of angles in [0, 2pi) ended by -1; (0, -1) is the whole ring open,
// a leading -1 no hole. 'ROCK' on the shell brick carries the struck panel
// as an object in word 0: it answers 0 for a brick that is none of the
// panels, 2 for a panel still fading, else 1 (the panel opens at once with
// a burst).
//
// QVOrigoAct runs the stage from the brick that holds the whole set-up as
// its ten children: standard fog, bright fog, the rays' parent, shells 0
// (inner), 1 (outer) and 2 (idle), an unused brick, the sky's parent, the
// globe, the flares' parent. The core's energy drains each frame; where
// the holes of shells 0 and 1 line up the core shines through: rays, hurt
// tentacles ('DAMG'), a brighter view when the camera looks through and a
// hurt player in that sight. Both shells wholly open at once start the win
// sequence. The player is carried around the core on a circular current.
// A missing child ends the set-up where it is missing (one trace line);
// what was found runs, and without the acts of shells 0 and 1 nothing does.
//
// QVDoomsCrystalAct is the first act of a crystal brick: it settles to an
// orbit height, circles the core under a growing pull, smashes solid shell
// panels (sensor group 0x8000: 'ROCK' to the panel's creature ancestor),
// bounces off walls and other crystals (shattering after 16 hits or at a
// speed of 4.8), hurts the player, answers the sonar ('SONR' knocks it
// away, 25 pulls it) and is held, fed into the core or destroyed by a
// tentacle (states 2, 3, 4).
//
// QVDoomsCrystalGenAct clones crystals at random points of a path under a
// link brick, one every m_delay (+ random) frames while fewer than
// m_maxcrystals live. QVHealingPlace heals the player ('HEAL' 0.088) in
// each frame its sensors touch it.
//
// Local sound k is entry k of the level's positional-sound list
// (qvlocalsfx.h). Frame stamps are unsigned executed-frame counts.
//
// Trace: the state changes of the crystals (statetrace.h), the messages
// (gamemsg.h), and
//   QVDoomsDayAct ID panel P opens in frame N        (a 'ROCK' accepted)
//   QVOrigoAct ID win sequence starts in frame N
//   QVDoomsCrystalGenAct ID spawns crystal C at point K in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class VKFog;
class QVFlare;
class QVDoomsCrystalGenAct;

// The angular intersection of two hole lists (pairs in [0, 2pi) ended by a
// negative value, (0, -1) the whole ring): a, b or out, which holds
// kHoleUnioSize floats. An empty list (or a whole ring) in a or b returns
// the other side at once.
constexpr int kHoleUnioSize = 26;
float *HoleUnio(float *a, float *b, float *out);
// Whether an angle lies in an arc of a hole list (s <= x < e; for a
// wrapping arc x >= s or x < e); never for an empty list.
bool QVInHoles(const float *holes, float x);

// --- the shell --------------------------------------------------------------------------

#define QV_DOOMSDAY_FIELDS(X)  \
  X(VKPropReal, m_rotxadd, 0.0f) \
  X(VKPropReal, m_rotyadd, 0.0f) \
  X(VKPropReal, m_rotzadd, 0.0f) \
  X(VKPropReal, m_scalex)        \
  X(VKPropReal, m_scaley)        \
  X(VKPropReal, m_scalez)

class QVDoomsDayAct : public VKAct {
 public:
  static constexpr int kPanels = 12;
  static constexpr int kHoleWords = 13;
  // One panel of the ring.
  struct QVPenta {
    int32_t on = 1;          // 1 solid, 0 open
    int32_t sw = 0;          // 1 fading
    int32_t dir = 0;         // <= 0 closing; 1 opening with a burst; >= 2 opening gradually
    uint32_t adc = 0;        // frame at which an open panel starts closing again
    float transparency = 0;  // 0 opaque .. 1 invisible
    VKHandleRef<VKBrick> addr;  // the panel brick
  };

  QV_DOOMSDAY_FIELDS(VK_FIELD_DECLARE)
  float m_holes[kHoleWords] = {-1.0f};
  QVPenta pentas[kPanels];
  VKHandleRef<VKBrick> m_exploding;  // the burst effect (the thirteenth child)
  float m_rotx = 0, m_roty = 0, m_rotz = 0;

  QVDoomsDayAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  // m_holes from the open panels.
  void CalculateHoles();
  // The centre angle of the border k (0..12) of the ring: k * pi/6 - pi/12
  // plus the spin, reduced into [0, 2pi).
  float PanelAngle(int k) const;
  // The panels the act has.
  int32_t PanelCount() const;

  // A panel's collision groups, render setting and first material.
  static void SetSensor(VKBrick *panel, int32_t set, int32_t clear);
  static void SetTransparency(VKBrick *panel, float t);

 private:
  void SwitchPanel(int i);
};

class QVDoomsDayActProps : public VKActProps {
 public:
  QV_DOOMSDAY_FIELDS(VK_FIELD_DECLARE)
  QVDoomsDayActProps();
};

// 'ROCK' with the struck panel in word 0; every other code -1.
int32_t QVDoomsDayMessageHandler(VKBrick *brick, int32_t code, float *args);

// --- the stage controller ------------------------------------------------------------------

class QVOrigoAct : public VKAct {
 public:
  static constexpr int kRays = 12, kSky = 19;

  VKPropIDList m_tentacles;  // the tentacles' bricks (the first three)
  VKHandleRef<QVDoomsDayAct> m_acts[3];
  VKHandleRef<VKBrick> m_rays[kRays];
  VKHandleRef<VKFog> m_fogstd;
  VKHandleRef<VKFog> m_fogbright;
  VKHandleRef<VKBrick> m_sky[kSky];
  VKHandleRef<VKBrick> m_globe;
  VKHandleRef<QVFlare> m_flare;
  VKHandleRef<VKBrick> m_flaregroup;  // the flares' parent
  int32_t m_substate = -1;
  int32_t m_growswitch = 0;  // 0 idle, 1 the inner shell growing, -1 grown
  int32_t m_insight = 0;
  int32_t m_winseq = 0;      // 0 playing, 1 won, 2 slowing down, 3 finished
  int32_t m_leak = 40;
  float m_origoenergy = 1.0f;
  float m_finalslowdown = 1.0f;

  QVOrigoAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnRestore(int arg) override;
  void Execute() override;

  // The shell operations of the renewal cycle.
  void InitPanels(int i);
  void DestroyPanels(int i);
  void CopyPanels(int from, int to);
  void CheckEmptyPanels();

 private:
  void Light(float f);
  void Rays(const float *h, bool aligned);
  void View(int insight);
  // 1 when the frame ends after the win sequence.
  int WinSequence();
  void PlayerCurrent(int insight);
};

class QVOrigoActProps : public VKActProps {
 public:
  VKPropIDList m_tentacles;
};

// --- the crystals -----------------------------------------------------------------------

#define QV_DOOMSCRYSTAL_FIELDS(X)   \
  X(VKPropID, m_center)             \
  X(VKPropReal, m_speed, 0.0f)      \
  X(VKPropReal, m_speedrnd, 0.1f)   \
  X(VKPropReal, m_rotxaddrnd, 0.0f) \
  X(VKPropReal, m_rotyaddrnd, 0.0f) \
  X(VKPropReal, m_rotzaddrnd, 0.0f) \
  X(VKPropReal, m_scale, 1.0f)      \
  X(VKPropReal, m_scalernd, 0.0f)   \
  X(VKPropReal, m_gravityrate, 5.0f)

class QVDoomsCrystalAct : public VKAct {
 public:
  // States (m_substate).
  enum : int32_t { SETTLING = 0, ORBITING = 1, HELD = 2, FEEDING = 3, DESTROYED = 4, PULLED = 5 };
  // The speed at which a hit shatters; the hits a crystal takes.
  static constexpr float kShatter = 4.8f;
  static constexpr float kMaxHits = 16.0f;

  QV_DOOMSCRYSTAL_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = SETTLING;
  float m_ydist = 0;
  float m_maxcolli = 0;
  VKHandleRef<QVDoomsCrystalGenAct> m_parentact;  // the generator (none for a placed crystal)
  VKHandleRef<VKBrick> m_energyparticles;
  uint32_t m_ad = 0;        // frame until which the sonar pull holds
  VKVect m_v;               // velocity per frame
  float m_rotx = 0, m_roty = 0, m_rotz = 0;
  float m_rotxadd = 0, m_rotyadd = 0, m_rotzadd = 0;
  uint32_t m_sonaradc = 0;  // frame of the last sonar hit plus 2

  QVDoomsCrystalAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // The crystal's brick moved by v in its parent's frame.
  void Move(const VKVect &v);
  // Rotation and scale of this frame on the local matrix.
  void Place();

 private:
  // The shell test of the orbiting states; 1 when the crystal smashed a panel.
  int SmashPanel(float r);
  void Collide();
  void Spark();
  void FeedCore(const VKVect &u);
  void Orbit(const VKVect &u, float r);
};

class QVDoomsCrystalActProps : public VKActProps {
 public:
  QV_DOOMSCRYSTAL_FIELDS(VK_FIELD_DECLARE)
  QVDoomsCrystalActProps();
};

// 'SONR' and 25 on the crystal brick (its first act); other codes 0.
int32_t QVDoomsCrystalActMessageHandler(VKBrick *brick, int32_t code, float *args);

// --- the generator and the healing place --------------------------------------------------

#define QV_DOOMSCRYSTALGEN_FIELDS(X) \
  X(VKPropID, m_crystal)             \
  X(VKPropID, m_crystallink)         \
  X(VKPropID, m_genpath)             \
  X(VKPropInt, m_maxcrystals, 20)    \
  X(VKPropInt, m_delay, 100)         \
  X(VKPropInt, m_delayrnd, 50)

class QVDoomsCrystalGenAct : public VKAct {
 public:
  QV_DOOMSCRYSTALGEN_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = 0;
  int32_t m_numofcrystals = 0;
  uint32_t m_adc = 0;

  QVDoomsCrystalGenAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class QVDoomsCrystalGenActProps : public VKActProps {
 public:
  QV_DOOMSCRYSTALGEN_FIELDS(VK_FIELD_DECLARE)
  QVDoomsCrystalGenActProps();
};

class QVHealingPlace : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
};

class QVHealingPlaceProps : public VKActProps {};

using QVDoomsDayActFactory = VKActFactoryOf<QVDoomsDayAct, QVDoomsDayActProps>;
using QVOrigoActFactory = VKActFactoryOf<QVOrigoAct, QVOrigoActProps>;
using QVDoomsCrystalActFactory = VKActFactoryOf<QVDoomsCrystalAct, QVDoomsCrystalActProps>;
using QVDoomsCrystalGenActFactory = VKActFactoryOf<QVDoomsCrystalGenAct, QVDoomsCrystalGenActProps>;
using QVHealingPlaceFactory = VKActFactoryOf<QVHealingPlace, QVHealingPlaceProps>;
extern QVDoomsDayActFactory QVDoomsDayActFactoryInstance;
extern QVOrigoActFactory QVOrigoActFactoryInstance;
extern QVDoomsCrystalActFactory QVDoomsCrystalActFactoryInstance;
extern QVDoomsCrystalGenActFactory QVDoomsCrystalGenActFactoryInstance;
extern QVHealingPlaceFactory QVHealingPlaceFactoryInstance;
