// The container stage's machines: the dozer, the containers it pushes, the
// loading-bay door, the crane that delivers the dozer, and the pusher that
// keeps current paths in step with the machines carrying them.
//
// JQDozerAct (on a TRActor) drives a tracked machine on a grid of 15 world
// units: sonar on the idle dozer turns it to the player's heading plus half
// a turn, snapped to a quarter turn, and sets it driving; a second sonar
// stops it at the next cell centre. When its blade meets a container that
// slides along its axis it lowers its arms and couples; sonar then pushes
// the container forward or pulls it back along the grid until it is
// blocked, stopped, or reaches the goal point (-7.5, -200, 180); a pull
// whose rear meets something ends there, the dozer driving forward from
// rest to the next cell centre and coupling again; at the goal the
// dozer gives up sonar control, releases, backs to its cell centre and
// retires (game-state flag 0x20). Message 10 wakes it (the crane sends it).
// Its state lives in its template; the whole act state is kept at a
// checkpoint under "LYDOZER" (448 bytes, flags 2).
//
// JQContainerAct answers the dozer's message 4 (the block of TRDOZER_WORDS
// words, GAME/core/gamemsg.h) with its handle, its model's box, its slide
// axis (the longer horizontal side; equal sides slide along z) and whether
// its way along the dozer's axis is free (0) or blocked (2). It keeps its
// pose at a checkpoint under "LYCNT<colour>" (128 bytes, flags 2).
//
// JQLYDoorAct opens a two-leaf door once (2 degrees a frame to 90) when the
// dozer, coupled to a container, comes within 20 units in x and 50 in z,
// and marks task 1 done. Its state and angle live in the template; after a
// restore the rebuilt leaves are posed at that angle at activation. JQQVWhirl2000ToszogatoAct rewrites the world
// control points of current paths (the owner and "m_whirllist") from their
// world matrices every frame.
//
// JQCraneAct waits for its switch combination, travels to the dozer, grips
// and lifts it, carries it to x 60, lowers it to -173.5 with the current
// "m_whirlid" on, releases it, wakes it with message 10 (asked again every
// frame until accepted), lifts the empty hook and deactivates. Game-state
// flags 1|2 at the start, 4 while carrying, 8 once delivered, 2 cleared at
// the end; task 0 done at the start. Kept under "LYCRANE" (704 bytes).
//
// Records are written field by field at fixed offsets; pointer slots stay
// zero. The dozer's saved message block keeps the container as its object
// id; a restore resolves it with a checked lookup, so a push saved in
// progress goes on with the container of the same id.
//
// Trace ("game:" lines, besides the state lines of statetrace.h):
//   JQDozerAct ID: sonar hit, state S in frame N  (an accepted hit)
//   JQDozerAct ID: stops at X Z in frame N        (on a cell centre)
//   JQDozerAct ID: goal in frame N; JQDozerAct ID: retired in frame N
//   JQDozerAct|JQCraneAct ID: flags 0xF in frame N (game-state flags set)
//   JQDozerAct ID: restored in frame N
//   JQContainerAct ID: message 4 without a block|with W words: -1 in frame N
//   JQContainerAct ID: no model: -1 in frame N
//   JQLYDoorAct ID: opens|open in frame N
//   JQCraneAct ID: hook at Y in frame N, JQCraneAct ID: at x X in frame N
//   JQCraneAct ID: dozer woken: A in frame N
//   JQCraneAct ID: no wire, hook or big drum: deactivated  (TRRefuse)
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class TRActor;
class VKBrick;
class VKSound;
class VKMatAnim;
class QVBubble2000;
class TREmitter;
class JQFixLight;
class QVWhirl2000;

// --- dozer ------------------------------------------------------------------------------

#define JQ_DOZER_FIELDS(X)         \
  X(VKPropReal, m_maxspeed, 0.5f)  \
  X(VKPropID, m_dozerid, 0)        \
  X(VKPropID, m_shieldid, 0)       \
  X(VKPropID, m_turb1, 0)          \
  X(VKPropID, m_turb2, 0)          \
  X(VKPropID, m_bubid1, 0)         \
  X(VKPropID, m_bubid2, 0)         \
  X(VKPropID, m_arm, 0)            \
  X(VKPropID, m_szirena, 0)        \
  X(VKPropID, m_szlight, 0)        \
  X(VKPropID, m_pore1, 0)          \
  X(VKPropID, m_pore2, 0)          \
  X(VKPropID, m_pors, 0)           \
  X(VKPropID, m_blanc, 0)          \
  X(VKPropID, m_jlanc, 0)          \
  X(VKPropID, m_brklight, 0)       \
  X(VKPropID, m_maparea, 0)

class JQDozerActProps : public VKActProps {
 public:
  JQ_DOZER_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;     // 0..9
  int32_t m_reqstate = 0;  // state after the next stop at a cell centre; -1 none
  float m_desty = 0;       // kept in the saved record only
  JQDozerActProps();
};

// The words of message 4's block (TRDOZER_WORDS floats, see gamemsg.h).
struct JQDozerBlock {
  float w[16] = {};
};

class JQDozerAct : public VKAct {
 public:
  static constexpr int kSounds = 9;
  int32_t m_time = 0, m_flash = 0, m_ftrig = 0, m_restrict = 0;
  float m_desty = 0;
  VKVect m_vd{0, 0, 1, 0};
  int32_t m_lastmsg = -1;
  JQDozerBlock m_bmsg;
  int32_t m_connected = 0;
  VKHandleRef<TRActor> m_lastcont;
  int32_t m_connectstate = 0, m_sonarcnt = 0, m_lastflash = 0;
  VKHandleRef<VKSound> m_sfx[kSounds];
  int32_t m_sfxstate[kSounds] = {};
  float m_lastdiry = 0;
  VKHandleRef<VKBrick> m_dozerm, m_shieldm, m_turbm1, m_turbm2, m_armp;
  VKHandleRef<QVBubble2000> m_bgen1, m_bgen2;
  VKHandleRef<TREmitter> m_porep1, m_porep2;
  VKHandleRef<VKMatAnim> m_blancp, m_jlancp;
  VKHandleRef<JQFixLight> m_brklightp;
  float m_simi = 0, m_kar = 0;
  VKVect m_vbub;
  int32_t m_needstop = 0;
  float m_br = 255, m_bg = 0, m_bb = 0;
  float m_rotdir = 0;
  int32_t m_gombflash = 0;
  float m_trackl = 0, m_trackr = 0;  // this frame's track speeds

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnBackup() override;
  virtual int CheckGround(TRActor *, int) { return 0; }
  virtual int CheckShield(TRActor *owner, JQDozerActProps *props, int group);
  int CheckBack(TRActor *owner, JQDozerActProps *props, int group);

  void getdir(TRActor *owner);
  void start(TRActor *owner, float accel);
  void stop(TRActor *owner);
  void setarms();
  // The player's heading rounded to a quarter turn and turned by half a
  // turn, in radians.
  float TargetHeading();
  // The 448-byte record and back.
  void Save(uint8_t *rec);
  void Load(const uint8_t *rec);
};

// The dozer's handler: 10 wakes it (template state 1, answer 0); 'SONR'
// latches a hit unless dormant (answer 0; -1 in state 0); else -1.
int32_t JQMesDozer(VKBrick *brick, int32_t code, float *args);
// The cell centre of a coordinate on the 15-unit grid.
float JQDozerCentre(float c);
// The quarter-turn target, in degrees, of a player heading in whole degrees.
int32_t JQDozerTargetDegrees(int32_t d);

// --- container --------------------------------------------------------------------------

#define JQ_CONTAINER_FIELDS(X) X(VKPropIntList, m_color, 0)

class JQContainerAct : public VKAct {
 public:
  VKHandleRef<VKBrick> m_model;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override {}
  void OnActivate() override;
  void OnBackup() override;
};

class JQContainerActProps : public VKActProps {
 public:
  JQ_CONTAINER_FIELDS(VK_FIELD_DECLARE)
  JQContainerActProps();
};

int32_t JQMesContainer(VKBrick *brick, int32_t code, float *args);

// --- loading-bay door -------------------------------------------------------------------

#define JQ_LYDOOR_FIELDS(X)  \
  X(VKPropID, m_doorlid, 0)  \
  X(VKPropID, m_doorrid, 0)  \
  X(VKPropID, m_moverid, 0)

class JQLYDoorActProps : public VKActProps {
 public:
  JQ_LYDOOR_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 3;  // 3 closed, 0 opening, 1 open
  float m_ang = 0;
  JQLYDoorActProps();
};

class JQLYDoorAct : public VKAct {
 public:
  VKHandleRef<VKSound> m_sfx;
  VKHandleRef<TRActor> m_mover;
  VKHandleRef<VKBrick> m_doorl, m_doorr;
  bool m_leaves = false;  // the leaves' rest poses were taken
  VKMatrix m_dlback, m_drback;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  // The leaves turned from their rest poses by +ang (left) and -ang (right).
  void PoseLeaves(float ang);
};

// --- whirl pusher -----------------------------------------------------------------------

#define JQ_WHIRLPUSH_FIELDS(X) X(VKPropIDList, m_whirllist)

class JQQVWhirl2000ToszogatoAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};

class JQQVWhirl2000ToszogatoActProps : public VKActProps {
 public:
  JQ_WHIRLPUSH_FIELDS(VK_FIELD_DECLARE)
  JQQVWhirl2000ToszogatoActProps();
};

// Rewrites the whirl's world control points from its template path and
// world matrix (nothing without a point buffer or with fewer than 2 points).
void JQWhirlUpdatePos(QVWhirl2000 *whirl);

// --- crane ------------------------------------------------------------------------------

#define JQ_CRANE_FIELDS(X)          \
  X(VKPropID, m_dozerid, 0)         \
  X(VKPropID, m_craneid, 0)         \
  X(VKPropID, m_smallid, 0)         \
  X(VKPropID, m_bigid, 0)           \
  X(VKPropID, m_leftid, 0)          \
  X(VKPropID, m_rightid, 0)         \
  X(VKPropID, m_wireid, 0)          \
  X(VKPropID, m_handleid, 0)        \
  X(VKPropID, m_mypropid, 0)        \
  X(VKPropIDList, m_wheels)         \
  X(VKPropInt, m_switchmask, 0)     \
  X(VKPropID, m_whirlid, 0)

class JQCraneActProps : public VKActProps {
 public:
  JQ_CRANE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;
  JQCraneActProps();
};

class JQCraneAct : public VKAct {
 public:
  int32_t m_timer = 0;
  float m_wireh0 = 0, m_handley = 0, m_targety = 0, m_targetx = 0;
  VKMatrix m_wiremtx0, m_leftmtx, m_rightmtx;
  VKVect m_reldozer;
  VKHandleRef<VKSound> m_sfx[4];
  int32_t m_sfxstate[4] = {};
  VKHandleRef<TRActor> m_mover;
  // crane body, small drum, big drum, left and right claw, wire, hook, propeller
  VKHandleRef<VKBrick> m_cranep, m_smallp, m_bigp, m_leftp, m_rightp, m_wirep, m_handlep, m_mypropp;
  int32_t m_withdozer = 0;  // 0 empty, 1 carrying, 2 delivered
  float m_armrot = 0, m_speed = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnBackup() override;
  void setwire(float y);
  int openhandle(float dir);
  void Save(uint8_t *rec);
  void Load(const uint8_t *rec);
};

using JQDozerActFactory = VKActFactoryOf<JQDozerAct, JQDozerActProps>;
using JQContainerActFactory = VKActFactoryOf<JQContainerAct, JQContainerActProps>;
using JQLYDoorActFactory = VKActFactoryOf<JQLYDoorAct, JQLYDoorActProps>;
using JQQVWhirl2000ToszogatoActFactory = VKActFactoryOf<JQQVWhirl2000ToszogatoAct, JQQVWhirl2000ToszogatoActProps>;
using JQCraneActFactory = VKActFactoryOf<JQCraneAct, JQCraneActProps>;
extern JQDozerActFactory JQDozerActFactoryInstance;
extern JQContainerActFactory JQContainerActFactoryInstance;
extern JQLYDoorActFactory JQLYDoorActFactoryInstance;
extern JQQVWhirl2000ToszogatoActFactory JQQVWhirl2000ToszogatoActFactoryInstance;
extern JQCraneActFactory JQCraneActFactoryInstance;

// Record sizes.
constexpr int32_t JQ_DOZER_RECORD = 448, JQ_CONTAINER_RECORD = 128, JQ_CRANE_RECORD = 704;
