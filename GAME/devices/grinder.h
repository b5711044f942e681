// The crystal stage's devices: free crystals, crystal bricks, the energy
// beam that jumps from crystal to crystal, the grinders, the brick cloners
// and the cloned crystals.
//
//  - JQCrystalModel, a moving model brick, is the crystal: its handler
//    records the code and the first payload word (truncated, 0 without a
//    payload) of every message it gets, so that acts without a handler of
//    their own (JQCrystal2Act) react to the records; 19 sets whether the
//    held sonar (25) may pull it. It carries the beam mark and the glow
//    effects the beam put on it, and drops them in the first frame it is no
//    longer beamed.
//  - JQCrystalAct drives a free crystal on a model: drift, bounce on
//    floors, spin, riding moving floors, heat in a beam (14), a wobble, and
//    three crack looks through grinder contacts (at most one per 30
//    frames), each of which makes the grinder shake. 15 removes it, 19
//    changes its braking or releases it to its TRInertia act.
//  - JQCrystalBeamAct on a source crystal links, every frame, its crystal
//    to the nearest crystal in reach, that one to the next, ... (at most 128
//    links, the chain rebuilt from scratch each frame; only the current end
//    is left out of each search) until the end crystal. Each link is drawn
//    as a red ribbon turned toward the camera; a creature across a link gets
//    'DAMG' 1; the air-hammer act named by the beam is told that the beam is
//    on and whether it reached its end. Lasers are kept by link index,
//    effects by crystal; links and effects are handles, so a deleted
//    crystal is skipped.
//  - JQGrinderAct lifts and lowers a grinding trap while the game state's
//    bit 0 says the grinders run; its state lives in its template (4, off,
//    when the template is made); the blades hurt and push the player.
//  - JQClone makes batches of clones; JQAreaClone one clone, or one per
//    period of the game clock.
//  - JQCrystal2Act drives a cloned crystal on carriers and filters and
//    flies it to its energy targets on the records of 14 on its brick.
//
// Game-wide effects: a free crystal's activation sets the automatic
// collision to 2 rounds of at most 8 collisions (the game object puts back
// 4 and 16 at every level start); jqclone_livecount counts the live cloned
// crystals (emptied at level start and never below 0).
//
// Trace ("game:" lines): the state lines (statetrace.h) of JQCrystalAct
// m_state (look) and m_inlaser, JQGrinderAct m_state, JQCrystal2Act
// m_state; the message lines (gamemsg.h); and
//   JQCrystalBeamAct ID links C1 C2 ... in frame N     (when the chain changes)
//   JQClone ID clones BRICK in frame N
//   JQAreaClone ID clones BRICK in frame N
//   JQGrinderAct ID shakes in frame N                  (a crystal's hit)
//   JQCrystal2Act ID sinks at load L of F in frame N   (the first sinking frame)
#pragma once
#include <cstdint>
#include <string>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkmoving.h"

class QVFlare;
class QVParticle2000;
class QVVirtualModel;
class TRInertia;
class VKPrim;
class VKSound;
class JQLegKalapacsAct;

// --- the crystal brick ------------------------------------------------------------------

#define JQ_CRYSTALMODEL_FIELDS(X) X(VKPropIntList, m_forceenable, 0)

class JQCrystalModel : public VKMovingModel {
 public:
  JQ_CRYSTALMODEL_FIELDS(VK_FIELD_DECLARE)
  VKVect m_force;              // pull target; 0 none
  int32_t m_lastmessage = 0;   // code of the last message
  int32_t m_lastmesdata = 0;   // its first word truncated; 0 without payload
  int32_t m_beamed = 0;        // -1 source, -2 end, 1.. place in the chain, 0 not beamed
  VKHandleRef<QVParticle2000> m_fx1;  // the beam's particle effect
  VKHandleRef<QVFlare> m_fx2;         // the beam's flare

  JQCrystalModel();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Execute() override;
};

class JQCrystalModelProps : public VKMovingModelProps {
 public:
  JQ_CRYSTALMODEL_FIELDS(VK_FIELD_DECLARE)
  JQCrystalModelProps();
};

// --- the free crystal -------------------------------------------------------------------

#define JQ_CRYSTAL_FIELDS(X)    \
  X(VKPropReal, m_spx, 0.0f)    \
  X(VKPropReal, m_spz, 0.0f)    \
  X(VKPropIDList, m_modells)

class JQCrystalAct : public VKAct {
 public:
  // Bit of m_restrict: resting on something this frame.
  static constexpr int32_t RESTING = 0x20;

  int32_t m_state = -1;      // crack stage 0..2 (the look shown); -1 before the first look
  float m_zizz = 0;          // wobble amplitude, degrees
  int32_t m_drop = 16;       // divisor of the wobble's decay
  int32_t m_tcolltimer = 0;  // frames until the next crack may happen
  int32_t m_inlaser = 0;     // beam heat: frames left; -1 cooled down
  int32_t m_restrict = 0;
  VKVect m_v;                // velocity per frame
  VKVect m_r;                // spin: axis times radians per frame
  VKHandleRef<VKBrick> m_model;  // the brick showing the look
  int32_t m_collstate = 0;   // 0 drifting; other: braking (1: spin follows the velocity)
  float m_spx = 0, m_spz = 0;
  VKHandleRef<TRInertia> m_inertia;
  int32_t m_coll = 0;        // last frame's grinder contact result

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int mode) override;

  // Clones look n (entry n of m_modells) under the owner when n is not the
  // look shown; m_state is left to the caller.
  void setcrystalmodel(int n);
  // One contact of the game's collision record.
  void HandleCollision(VKColiInfo *ci, int side);
  // Code 19 with -1: the crystal goes to its inertia act, or away when far
  // from the player.
  void Release();
};

class JQCrystalActProps : public VKActProps {
 public:
  JQ_CRYSTAL_FIELDS(VK_FIELD_DECLARE)
  JQCrystalActProps();
};

// The free crystal's handler (14 heat, 15 removal, 19 braking and
// release; -1 for other codes) and the crystal brick's own.
int32_t JQCrystalMes(VKBrick *brick, int32_t code, float *args);
int32_t JQCrystalModelMes(VKBrick *brick, int32_t code, float *args);

// The brick moved back along its last-frame motion to 0.01 before the time
// t of a contact (to last frame's place for t <= 0.01).
void SimpleExclude(VKBrick *brick, float t);
// The attack and sensor groups of every primitive of a model.
void setprimgroups(VKModel *model, int attack, int sensor);

// --- the beam ---------------------------------------------------------------------------

class JQCrystalBeamAct : public VKAct {
 public:
  static constexpr int32_t kLinks = 128;
  struct Link {
    VKHandleRef<JQCrystalModel> crystal;
    VKHandleRef<QVVirtualModel> laser;
  };

  VKPropReal m_range;
  Link m_links[kLinks];

  JQCrystalBeamAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // The crystal to link next from `position` (previous: the chain end,
  // left out of the search); null when none qualifies.
  JQCrystalModel *GetNearest(VKBrick *previous, const VKVect &position);
  // The marks of the crystals linked last frame back to 0.
  void Clearlist();
  // The links in use (those with a laser).
  int32_t Used() const;

 private:
  JQLegKalapacsAct *Hammer() const;
  std::string m_lastchain;  // the chain traced last
};

// Level data always sets the search heights (m_maxy, m_miny); without them
// nothing is left out.
#define JQ_CRYSTALBEAM_FIELDS(X)                      \
  X(VKPropSet, m_targetgroup)                         \
  X(VKPropColor, m_color, VKColorRGB{128, 0, 0, 128}) \
  X(VKPropID, m_sfxid)                                \
  X(VKPropInt, m_maxy, 1000000)                       \
  X(VKPropInt, m_miny, -1000000)                      \
  X(VKPropID, m_otherid)                              \
  X(VKPropID, m_legkalid)                             \
  X(VKPropID, m_particle)                             \
  X(VKPropID, m_flare)

class JQCrystalBeamActProps : public VKActProps {
 public:
  VKPropReal m_range;
  JQ_CRYSTALBEAM_FIELDS(VK_FIELD_DECLARE)
  JQCrystalBeamActProps();
};

// The ribbon of a beam link: a QVVirtualModel of 10 vertices and 8
// triangles, 100 long along x and 0.2 high, dark edges, sides of the colour
// and a white core, linked to `source` (mode `mode` when linkflag is set,
// else under the world root with the source's world matrix). Null when no
// brick could be made.
QVVirtualModel *CreateLaser2(int mode, VKBrick *source, float r, float g, float b, int linkflag);

// --- the grinder ------------------------------------------------------------------------

#define JQ_GRINDER_FIELDS(X)          \
  X(VKPropIntList, m_mode, 0)         \
  X(VKPropIntList, m_offmode, 0)      \
  X(VKPropReal, m_length, 10.0f)      \
  X(VKPropInt, m_delay, 0)            \
  X(VKPropInt, m_opentime, 0)         \
  X(VKPropID, m_hitidcnt, 0)          \
  X(VKPropReal, m_zizz, 3.0f)

class JQGrinderAct : public VKAct {
 public:
  enum : int32_t { DOWN = 0, RISING = 1, UP = 2, LOWERING = 3, OFF = 4 };

  float m_posy0 = 0, m_posy1 = 0, m_backy = 0;
  int32_t m_crystal = 0;   // shake frames left
  int32_t m_timer = 0;     // frames until the next move
  float m_hit = 1;         // damage per hit
  int32_t m_lastzuvo = 0;  // frames until the player can be hit again
  VKHandleRef<VKSound> m_sfx[4];  // 0 running loop, 1 rising, 2 lowering, 3 grinding

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *ci, int mode) override;
  void On(int now);
  void Off(int now);
  // The state in the template (OFF without one).
  int32_t State() const;

 private:
  void SetState(int32_t s);
  // The sensor group of the parent's first two primitives (the passage).
  void SetPrimSensors(int32_t group);
  void SetY(float y);
  void Play(int slot, int loop);
};

class JQGrinderActProps : public VKActProps {
 public:
  JQ_GRINDER_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = JQGrinderAct::OFF;  // the grinder's state; no property
  JQGrinderActProps();
};

// --- the cloners ------------------------------------------------------------------------

#define JQ_CLONE_FIELDS(X)     \
  X(VKPropID, m_idBrick)       \
  X(VKPropIntList, m_nPos, 1)  \
  X(VKPropIntList, m_prims, 0) \
  X(VKPropID, m_idSound)       \
  X(VKPropID, m_idSound2)

#define JQ_CLONE_TEMPLATE_FIELDS(X) \
  X(VKPropInt, m_pcnt)              \
  X(VKPropInt, m_pperiod)           \
  X(VKPropInt, m_ptimer)

#define JQ_CLONE_FIELDS2(X) \
  X(VKPropInt, m_rand)      \
  X(VKPropReal, m_zuvodist) \
  X(VKPropInt, m_maxlive)

class JQClone : public VKAct {
 public:
  JQ_CLONE_FIELDS(VK_FIELD_DECLARE)
  JQ_CLONE_FIELDS2(VK_FIELD_DECLARE)
  int32_t m_cnt = 0, m_period = 0, m_timer = 0;

  JQClone();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQCloneProps : public VKActProps {
 public:
  JQ_CLONE_FIELDS(VK_FIELD_DECLARE)
  JQ_CLONE_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  JQ_CLONE_FIELDS2(VK_FIELD_DECLARE)
  JQCloneProps();
};

#define JQ_AREACLONE_FIELDS(X)   \
  X(VKPropID, m_idBrick, 0)      \
  X(VKPropIntList, m_nPos, 1)    \
  X(VKPropIntList, m_prims, 0)   \
  X(VKPropInt, m_Cnt, 0)         \
  X(VKPropInt, m_period, 0)      \
  X(VKPropInt, m_rand, 0)        \
  X(VKPropID, m_next, 0)

class JQAreaClone : public VKAct {
 public:
  JQ_AREACLONE_FIELDS(VK_FIELD_DECLARE)
  int32_t m_lasttime = 0;  // game clock of the last clone, ms

  JQAreaClone();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
};

class JQAreaCloneProps : public VKActProps {
 public:
  JQ_AREACLONE_FIELDS(VK_FIELD_DECLARE)
  JQAreaCloneProps();
};

// The clone of a brick template under `owner` by link mode `pos` (with
// automatic collision when `prims`); null when the template is missing.
VKBrick *JQCloneBrick(VKBrick *owner, int32_t templateId, int32_t pos, int32_t prims);

// --- the cloned crystal -----------------------------------------------------------------

#define JQ_CRYSTAL2_FIELDS(X)          \
  X(VKPropReal, m_spx, 0.0f)           \
  X(VKPropReal, m_spz, 0.0f)           \
  X(VKPropIDList, m_modells)           \
  X(VKPropID, m_primmodel, 0)          \
  X(VKPropIDList, m_filters)           \
  X(VKPropID, m_energypos, 0)          \
  X(VKPropID, m_energypos2, 0)         \
  X(VKPropIntList, m_contmove, 0)

class JQCrystal2Act : public VKAct {
 public:
  enum : int32_t { CARRIED = 0, TO_FIRST = 1, TO_SECOND = 2 };

  int32_t m_state = CARRIED;
  int32_t m_tcolltimer = 0;  // frames of contact with a carrier
  int32_t m_onfilter = 0;    // filter load
  VKVect m_v, m_r, m_epos;
  int32_t m_collstate = 0;
  float m_spx = 0, m_spz = 0;
  VKHandleRef<TRInertia> m_inertia;
  VKPrim *m_prim = nullptr;  // the contact probe (a primitive of another brick)
  VKHandleRef<VKBrick> m_primbrick;  // the brick holding the probe
  int32_t m_filtercount = 0;  // filter load at which the crystal sinks
  bool m_counted = false;     // counted in jqclone_livecount
  bool m_sinking = false;     // the first sinking frame was traced

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  ~JQCrystal2Act() override;

 private:
  VKPrim *Probe() const;
};

class JQCrystal2ActProps : public VKActProps {
 public:
  JQ_CRYSTAL2_FIELDS(VK_FIELD_DECLARE)
  JQCrystal2ActProps();
};

// 15 marks the brick for deletion (0), 19 answers 0, others -1. No act
// installs it.
int32_t JQCrystal2Mes(VKBrick *brick, int32_t code, float *args);

// The live cloned crystals.
extern int32_t jqclone_livecount;
// The level start's reset of the crystal stage's game-wide values: the
// automatic collision's 4 rounds and 16 collisions, no live cloned crystal.
void JQCrystalStageReset();

using JQCrystalModelFactory = VKBuiltinBrickFactory<JQCrystalModel, JQCrystalModelProps>;
using JQCrystalActFactory = VKActFactoryOf<JQCrystalAct, JQCrystalActProps>;
using JQCrystalBeamActFactory = VKActFactoryOf<JQCrystalBeamAct, JQCrystalBeamActProps>;
using JQGrinderActFactory = VKActFactoryOf<JQGrinderAct, JQGrinderActProps>;
using JQCloneFactory = VKActFactoryOf<JQClone, JQCloneProps>;
using JQAreaCloneFactory = VKActFactoryOf<JQAreaClone, JQAreaCloneProps>;
using JQCrystal2ActFactory = VKActFactoryOf<JQCrystal2Act, JQCrystal2ActProps>;
extern JQCrystalModelFactory JQCrystalModelFactoryInstance;
extern JQCrystalActFactory JQCrystalActFactoryInstance;
extern JQCrystalBeamActFactory JQCrystalBeamActFactoryInstance;
extern JQGrinderActFactory JQGrinderActFactoryInstance;
extern JQCloneFactory JQCloneFactoryInstance;
extern JQAreaCloneFactory JQAreaCloneFactoryInstance;
extern JQCrystal2ActFactory JQCrystal2ActFactoryInstance;
