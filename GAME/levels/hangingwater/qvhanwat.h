// The hanging-water stage: bodies of water floating in air, and the devices
// around them.
//
// Water bodies are level geometry: bricks whose sensor primitives in group
// 0x2000000 form each body's closed surface, normals pointing out. Bits of a
// surface primitive's sensor groups: 0x400000 the body is switched off (the
// player's surface probes pass it by), 0x1000000 crossing it makes no sound,
// and, on the primitive of the player's last collision, 0x800000 a deadly
// surface.
//
//  - QVHangingZuvoAct, the last act of the player brick: whether the player
//    is inside a body (a water definition, TREnvirDef, follows the player
//    while it is, 25 above it once settled), the push back from the inside
//    of a surface, crossings with their sounds and splash turning, death by
//    a fast fall or a deadly surface (a screen fade, then 'DIEM' until the
//    player is dead) and the return after revival. Without its water
//    definition it refuses (creaturekit.h).
//  - QVHangingWaterCamera, the stage's chase camera behind and above the
//    player, eased with gains that adapt to the error.
//  - QVBubbleCarrierGenAct releases copies of its brick's first child (a
//    bubble) at the points of a path; QVBubbleCarrierAct drives one bubble:
//    it rises to the water level, floats, flies up with the wind and
//    carries the player inside it as its water body, and bursts, leaving
//    its particle emitter behind. QVJumpingBubbleAct is a wobbling bubble
//    that throws the player up and forward or bounces it back.
//  - QVHangingWaterSwitch (sonar-operated: toggle, one-shot of a row of
//    three with lamps, the row's master, sonar trigger) and QVWaterTubeFall
//    (a tube body that falls and forms again). They count the row's pending
//    one-shots in the stage store's m_state0 (QVStageProcess).
//  - QVStateCheck tests or writes a value of the stage store and branches
//    the level by id lists, once; QVZuvoChirp makes the player chirp near
//    it; QVAbyss throws the player back from a wall and swells the wall's
//    vertex wave (the act after it).
//  - QVMutaEgg and QVMutaDizzy: eggs that make the player dizzy when touched
//    and break under two rams, and the shield whose opacity follows the
//    share of whole eggs and that fades away after the last one. In such a
//    level the store's m_state0 counts the dizziness (never both uses of
//    m_state0 in one level).
//
// Acts that a handler finds at the head of the brick's act list: the
// switch (QVHangingWaterSwitch) and the egg (QVMutaEgg).
//
// Trace (as "game:" lines): state changes through TRSetState
// (statetrace.h), and
//   QVHangingZuvoAct ID crosses BODY in|out|within|grazes in frame N
//     (entering, leaving, inward while inside, outward while outside)
//   QVBubbleCarrierGenAct ID releases BUBBLE at point K in frame N
//   QVBubbleCarrierAct ID bursts in frame N
//   QVWaterTubeFall ID falls|forms in frame N
//   QVHangingWaterSwitch ID operated in frame N
//   QVStateCheck ID VALUE true|false in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkprim.h"

class DolphCtrl;
class TREnvirDef;

// --- the player in hanging water -----------------------------------------------------

#define QV_HANGINGZUVO_FIELDS(X)                                                                      \
  X(VKPropID, m_WaterLevelID, 0) X(VKPropID, m_FadeID, 0) X(VKPropInt, m_inside, 1)                   \
  X(VKPropInt, m_hangingwaters, 1) X(VKPropIDList, m_SplashID)

class QVHangingZuvoAct : public VKAct {
 public:
  QV_HANGINGZUVO_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;           // 0 waiting for a living player, 1 running
  VKVect m_vres[3] = {};         // smoothed push-back of each surface probe
  float m_depth = 0.0f;          // 0..1: how far the water has risen since the entry
  int32_t m_inlake = 0;          // 1 while the player's depth says water
  int32_t m_current = 0;         // 1 while the current sounds play
  uint32_t m_currentad = 0;      // executed frame of the next current check
  VKHandleRef<VKBrick> m_pfade;  // the death fade (a QVFade), or none
  int32_t m_die = 0;             // death sequence 0..4
  float m_diefade = 0.0f;        // 0..1: progress of the death fade
  VKHandleRef<DolphCtrl> m_pZuvoAct;      // the owner's first act
  VKVect m_vprev = {};                    // the player position of the previous frame
  VKHandleRef<TREnvirDef> m_pWaterLevel;  // the water around the player
  int32_t m_WaterBodyID = 0;              // the body last crossed inward; 0 outside
  // The probe line and the crossing segment, the act's own.
  VKPrimSection m_probe, m_cross;

  // Sound entries of the level's sound manager and their user ids.
  enum : int32_t { SFX_AIR = 16, SFX_OUT = 17, SFX_IN = 18, SFX_CURRENT1 = 19, SFX_CURRENT2 = 20,
                   SFX_CURRENT3 = 21 };
  enum : int32_t { USER_AIR = 45389, USER_CURRENT1 = 49338, USER_CURRENT2 = 49339, USER_CURRENT3 = 49340 };

  QVHangingZuvoAct();
  ~QVHangingZuvoAct() override;
  VKActFactory *GetActFactory() override;
  void OnRestore(int arg) override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}

  // The player put outside when `id` is the body it is in.
  void SwitchOffWaterBody(int id);
  // Every splash object, last to first: its Y axis becomes n.
  void UpdateSplash(VKVect &n);
  // Puts the player outside of any body: no body, no water around it.
  void PutOutside();

  // The act on the player brick (trZuvo): its last act when it is one.
  static QVHangingZuvoAct *OfPlayer();

 private:
  // The first candidate (chain order) whose surface the segment a..b hits,
  // passing over hits on switched-off bodies when `skipOff` is set; the
  // record holds the hit.
  VKBrick *FirstHit(VKBrick *chain, VKPrimSection &line, const VKVect &a, const VKVect &b, bool skipOff,
                    VKColiInfo &ci);
  // The death trigger and sequence; false when the frame ends there.
  bool Dying(DolphCtrl *pl);
  void PushBack(VKBrick *chain, const VKVect &P, const VKMatrix &W);
  void Cross(VKBrick *chain, const VKVect &P, DolphCtrl *pl);
  void CurrentSounds(DolphCtrl *pl);
  void WaterRange(float range);
};

class QVHangingZuvoActProps : public VKActProps {
 public:
  QV_HANGINGZUVO_FIELDS(VK_FIELD_DECLARE)
  QVHangingZuvoActProps();
};

class QVHangingWaterCamera : public VKAct {
 public:
  float m_accelparam0 = 0.0f, m_accelparam1 = 0.0f, m_accelparam2 = 0.0f;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class QVHangingWaterCameraProps : public VKActProps {};

// --- bubble carriers and jumping bubbles ---------------------------------------------

#define QV_CARRIERGEN_FIELDS(X)                                                                       \
  X(VKPropID, m_pathid, 0) X(VKPropID, m_waterlevelid, 0) X(VKPropInt, m_delay, 400)                  \
  X(VKPropInt, m_delayrnd, 400) X(VKPropReal, m_height, 250.0f) X(VKPropVect, m_wind, (VKVect{}))      \
  X(VKPropReal, m_windforce, 0.001f) X(VKPropReal, m_windrnd, 0.001f)

class QVBubbleCarrierGenAct : public VKAct {
 public:
  QV_CARRIERGEN_FIELDS(VK_FIELD_DECLARE)
  int32_t m_pathindex = 0;  // the next path point
  uint32_t m_ad = 0;        // executed frame of the next release

  QVBubbleCarrierGenAct();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class QVBubbleCarrierGenActProps : public VKActProps {
 public:
  QV_CARRIERGEN_FIELDS(VK_FIELD_DECLARE)
  QVBubbleCarrierGenActProps();
};

class QVBubbleCarrierAct : public VKAct {
 public:
  enum : int32_t { RISING = 0, FLOATING = 1, FLYING = 2 };
  int32_t m_state = RISING;
  uint32_t m_ad = 0;     // executed frame at which floating ends
  VKVect m_v = {};       // velocity per frame
  VKVect m_wind = {};    // added per frame high up (set by the generator)
  VKVect m_bornat = {};  // release position
  float m_waterlevel = 0.0f, m_maxscale = 0.0f, m_midscale = 0.0f, m_scale = 0.0f, m_scaley = 0.0f;
  float m_height = 0.0f, m_maxheight = 0.0f, m_anglernd = 0.0f, m_maxrad = 0.0f, m_coloradd = 0.0f;
  int32_t m_inside = 0;  // 1 while the player is inside this bubble

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

 private:
  // The player's step: the push while inside, leaving, and (with `enter`)
  // being taken in; a bursting bubble takes no one in, since the player
  // would stay inside a water body that no longer exists.
  void Player(const VKVect &D, QVHangingZuvoAct *hz, bool enter = true);
  void Burst(const VKVect &Q, QVHangingZuvoAct *hz);
};

class QVBubbleCarrierActProps : public VKActProps {};

#define QV_JUMPINGBUBBLE_FIELDS(X) X(VKPropReal, m_jumpspeed, 2.0f) X(VKPropInt, m_noaccel, 16)

class QVJumpingBubbleAct : public VKAct {
 public:
  QV_JUMPINGBUBBLE_FIELDS(VK_FIELD_DECLARE)
  float m_rad = 0.0f;  // squared touch radius
  float m_basescale = 0.0f, m_scale = 0.0f, m_anglernd = 0.0f;

  QVJumpingBubbleAct();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class QVJumpingBubbleActProps : public VKActProps {
 public:
  QV_JUMPINGBUBBLE_FIELDS(VK_FIELD_DECLARE)
  QVJumpingBubbleActProps();
};

// --- tube switches and falling water tubes -------------------------------------------

#define QV_HWSWITCH_FIELDS(X)                                                                         \
  X(VKPropID, m_switchid, 0) X(VKPropInt, m_type, 0) X(VKPropInt, m_maxswitches, -1)                  \
  X(VKPropInt, m_active, 0) X(VKPropInt, m_timer, 0) X(VKPropIDList, m_watertubefallacts)

class QVHangingWaterSwitch : public VKAct {
 public:
  enum : int32_t { TOGGLE = 0, ONESHOT = 1, MASTER = 2, SONAR = 3 };
  QV_HWSWITCH_FIELDS(VK_FIELD_DECLARE)
  int32_t m_swstate = 0;   // 1 while on
  int32_t m_state = 0;     // the type in use
  uint32_t m_sonarad = 0;  // executed frame until which a sonar hit counts
  uint32_t m_ad = 0;       // executed frame of the automatic switch-off

  QVHangingWaterSwitch();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  void SwitchOffTubes();
  void SwitchOnTubes();
  // The row's lamps by the store's pending count.
  void SetLamps();

 private:
  void Toggle();
};

class QVHangingWaterSwitchProps : public VKActProps {
 public:
  QV_HWSWITCH_FIELDS(VK_FIELD_DECLARE)
  QVHangingWaterSwitchProps();
};

// The switch's handler: 'SONR' marks a hit for the brick's first act; every
// code is answered 0.
int32_t QVHangingWaterSwitchMessageHandler(VKBrick *brick, int32_t code, float *args);

#define QV_TUBEFALL_FIELDS(X) X(VKPropInt, m_active, 1) X(VKPropInt, m_type, 0)

class QVWaterTubeFall : public VKAct {
 public:
  enum : int32_t { STANDING = 0, FALLING = 1, FALLEN = 2, FORMING = 3 };
  QV_TUBEFALL_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;     // the type in use
  int32_t m_substate = 0;  // STANDING .. FORMING
  uint32_t m_ad = 0;       // start of the fade-in
  float m_transparency = 0.0f;
  int32_t m_swstate = 0;   // not used
  uint32_t m_timerad = 0;  // not used

  QVWaterTubeFall();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  void Fall();
  void Create();

 private:
  void SetAlpha(float a);
  void SetSurface(int32_t groups);
};

class QVWaterTubeFallProps : public VKActProps {
 public:
  QV_TUBEFALL_FIELDS(VK_FIELD_DECLARE)
  QVWaterTubeFallProps();
};

// --- stage-state check, chirp spot and abyss wall ------------------------------------

#define QV_STATECHECK_FIELDS(X)                                                                       \
  X(VKPropIntList, m_type, 0) X(VKPropInt, m_statenum, 0) X(VKPropInt, m_mask, 0)                     \
  X(VKPropIDList, m_activatetrue) X(VKPropIDList, m_activatefalse) X(VKPropIDList, m_deactivatetrue)  \
  X(VKPropIDList, m_deactivatefalse) X(VKPropIDList, m_killtrue) X(VKPropIDList, m_killfalse)

class QVStateCheck : public VKAct {
 public:
  QV_STATECHECK_FIELDS(VK_FIELD_DECLARE)

  QVStateCheck();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class QVStateCheckProps : public VKActProps {
 public:
  QV_STATECHECK_FIELDS(VK_FIELD_DECLARE)
  QVStateCheckProps();
};

class QVZuvoChirp : public VKAct {
 public:
  uint32_t m_ad = 0;  // executed frame from which the next chirp may come

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class QVZuvoChirpProps : public VKActProps {};

#define QV_ABYSS_FIELDS(X) X(VKPropReal, m_force, 2.0f)

class QVAbyss : public VKAct {
 public:
  QV_ABYSS_FIELDS(VK_FIELD_DECLARE)
  uint32_t m_ad = 0;        // executed frame before which contacts are ignored
  float m_bounce = 1.0f;    // the wave's swell: 1 at rest

  QVAbyss();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
};

class QVAbyssProps : public VKActProps {
 public:
  QV_ABYSS_FIELDS(VK_FIELD_DECLARE)
  QVAbyssProps();
};

// --- charged eggs, dizziness and the egg shield --------------------------------------

class QVMutaEgg : public VKAct {
 public:
  enum : int32_t { WHOLE = 0, CRACKED = 1, BROKEN = 2 };
  int32_t m_state = WHOLE;
  uint32_t m_ad = 0;      // executed frame before which a ram is not taken
  int32_t m_charged = 0;  // 1 when a ram has arrived since the last look

  VKActFactory *GetActFactory() override;
  // Counts the egg among the whole ones; only a break takes it out again
  // (a deactivated egg stays counted).
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;
};

class QVMutaEggProps : public VKActProps {};

// The egg's handler: 'CHRG' throws the player back (by the crack's Y axis,
// twice as fast from a cracked egg) and answers 26; other codes -1.
int32_t QVMutaEggMessageHandler(VKBrick *brick, int32_t code, float *args);

#define QV_MUTADIZZY_FIELDS(X) X(VKPropID, m_dizzyid, 0) X(VKPropID, m_shieldid, 0)

class QVMutaDizzy : public VKAct {
 public:
  enum : int32_t { WAITING = 0, FOLLOWING = 1, FADING = 2, DONE = 3 };
  QV_MUTADIZZY_FIELDS(VK_FIELD_DECLARE)
  int32_t m_dizzystate = 0;
  int32_t m_wavestate = WAITING;
  int32_t m_maxeggs = 0;
  float m_waveangle = 0.0f;

  // The player control act's flag of reversed steering.
  static constexpr uint64_t kDizzyFlag = 0x800;

  QVMutaDizzy();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *cinfo, int side) override;

 private:
  void Dizziness();
  void Shield();
};

class QVMutaDizzyProps : public VKActProps {
 public:
  QV_MUTADIZZY_FIELDS(VK_FIELD_DECLARE)
  QVMutaDizzyProps();
};

using QVHangingZuvoActFactory = VKActFactoryOf<QVHangingZuvoAct, QVHangingZuvoActProps>;
using QVHangingWaterCameraFactory = VKActFactoryOf<QVHangingWaterCamera, QVHangingWaterCameraProps>;
using QVBubbleCarrierGenActFactory = VKActFactoryOf<QVBubbleCarrierGenAct, QVBubbleCarrierGenActProps>;
using QVBubbleCarrierActFactory = VKActFactoryOf<QVBubbleCarrierAct, QVBubbleCarrierActProps>;
using QVJumpingBubbleActFactory = VKActFactoryOf<QVJumpingBubbleAct, QVJumpingBubbleActProps>;
using QVHangingWaterSwitchFactory = VKActFactoryOf<QVHangingWaterSwitch, QVHangingWaterSwitchProps>;
using QVWaterTubeFallFactory = VKActFactoryOf<QVWaterTubeFall, QVWaterTubeFallProps>;
using QVStateCheckFactory = VKActFactoryOf<QVStateCheck, QVStateCheckProps>;
using QVZuvoChirpFactory = VKActFactoryOf<QVZuvoChirp, QVZuvoChirpProps>;
using QVAbyssFactory = VKActFactoryOf<QVAbyss, QVAbyssProps>;
using QVMutaEggFactory = VKActFactoryOf<QVMutaEgg, QVMutaEggProps>;
using QVMutaDizzyFactory = VKActFactoryOf<QVMutaDizzy, QVMutaDizzyProps>;
extern QVHangingZuvoActFactory QVHangingZuvoActFactoryInstance;
extern QVHangingWaterCameraFactory QVHangingWaterCameraFactoryInstance;
extern QVBubbleCarrierGenActFactory QVBubbleCarrierGenActFactoryInstance;
extern QVBubbleCarrierActFactory QVBubbleCarrierActFactoryInstance;
extern QVJumpingBubbleActFactory QVJumpingBubbleActFactoryInstance;
extern QVHangingWaterSwitchFactory QVHangingWaterSwitchFactoryInstance;
extern QVWaterTubeFallFactory QVWaterTubeFallFactoryInstance;
extern QVStateCheckFactory QVStateCheckFactoryInstance;
extern QVZuvoChirpFactory QVZuvoChirpFactoryInstance;
extern QVAbyssFactory QVAbyssFactoryInstance;
extern QVMutaEggFactory QVMutaEggFactoryInstance;
extern QVMutaDizzyFactory QVMutaDizzyFactoryInstance;
