// The pump stage: its controller and the grate the player knocks loose.
//
// StgPump1MainAct is the stage's controller and the first act of the
// game-state brick (gamestatep); the stage's other acts (the colour-iris
// panels, the pump water, the iris doors) reach it there through
// JQPumpStage. It holds the stage's one shared record: the current water
// level (in steps), the target level the panels write, and the iris bits
// the panels toggle (1 red, 2 blue, 4 green, 8 yellow). Every executed
// frame the current level moves toward the target by at most "waterspeed"
// steps, and the air brick (the first brick of the game state's "m_air"
// list, the water surface) stands at level x 20 + "wcorrection". At
// activation it resets the crab counter (kapasz) and gives the player the
// sonar type 2; at a checkpoint backup the target level (truncated) and the
// iris bits go into its template, so a restored stage starts with the
// water at rest where the player left it.
//
// JXPump3Racs is the grate: each power-sonar hit, while the template's hit
// count "db" lasts, replaces the grate's turning speed about all three
// rotation angles by "szog", which dies away by "smooth" each frame; the
// grate wobbles a little about X and Z meanwhile. Its pose is rebuilt from
// the three angles each frame, and written into its template when the act
// stops, so a re-created grate starts where this one stopped. The handler
// works on the first act of its brick: the grate belongs there.
//
// The stage's memory lives in templates: "waterlevel" and "iriszstate" of
// the controller (at backup), "db" and the pose of the grate.
//
// Trace ("game:" lines):
//   StgPump1MainAct ID: no air brick: the surface stays in frame N
//     (activation without a game state or an "m_air" entry; the level and
//     the iris bits still work)
//   StgPump1MainAct ID: water at L in frame N   (the level reached the target)
//   CLASS ID: no pump stage controller: step skipped in frame N
//     (once per act: an act that needs the controller and finds none)
//   JXPump3Racs ID: hit, H left in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

// A mutable template of an act's own class; null when the act has none (or
// one of another class).
template <class Props>
Props *JQTemplate(const VKAct *act, const VKActFactory &factory) {
  VKActProps *t = act ? act->GetProps() : nullptr;
  return t && factory.m_nType && t->IsDerivedFrom(factory.m_nType) ? static_cast<Props *>(t) : nullptr;
}

#define STG_PUMP1_FIELDS(X)              \
  X(VKPropInt, waterlevel, 1)            \
  X(VKPropInt, iriszstate, 0)            \
  X(VKPropReal, waterspeed, 0.0333333f)  \
  X(VKPropReal, wcorrection, 15.0f)

class StgPump1MainAct : public VKAct {
 public:
  float waterlevel = 0;      // current level, steps
  int32_t iriszstate = 0;    // iris bits: 1 red, 2 blue, 4 green, 8 yellow
  float waterlevelcopy = 0;  // target level, steps
  VKHandleRef<VKBrick> air;  // the water surface's air brick

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBackup() override;
};

class StgPump1MainActProps : public VKActProps {
 public:
  STG_PUMP1_FIELDS(VK_FIELD_DECLARE)
  StgPump1MainActProps();
};

// The pump stage's controller: the first act of the game-state brick when
// it is a StgPump1MainAct, else null. With `who` given, a miss is reported
// once per act (its `told` flag), as the act skips its step.
StgPump1MainAct *JQPumpStage();
StgPump1MainAct *JQPumpStage(VKAct *who, bool &told);

#define JX_PUMP3_RACS_FIELDS(X)        \
  X(VKPropAngle, szog, 0.0872665f)     \
  X(VKPropReal, smooth, 0.95f)         \
  X(VKPropInt, db, 4)                  \
  X(VKPropAngle, xamp, 0.0174533f)     \
  X(VKPropAngle, yamp, 0.0174533f)     \
  X(VKPropAngle, zamp, 0.0174533f)     \
  X(VKPropReal, xfreq, 0.05f)          \
  X(VKPropReal, yfreq, 0.05f)          \
  X(VKPropReal, zfreq, 0.05f)

class JXPump3Racs : public VKAct {
 public:
  float dirx = 0, diry = 0, dirz = 0;  // base orientation: SetRotation's angles
  float rx = 0, ry = 0, rz = 0;        // turning speeds, radians per frame
  float wx = 0, wy = 0, wz = 0;        // wobble phases, radians

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class JXPump3RacsProps : public VKActProps {
 public:
  JX_PUMP3_RACS_FIELDS(VK_FIELD_DECLARE)
  JXPump3RacsProps();
};

// The grate's handler: a power-sonar 'SONR' while the template's "db" is
// above 0 takes one hit off it, kicks the grate and answers 0; everything
// else answers -1.
int32_t JXPump3Hnd(VKBrick *brick, int32_t code, float *args);

using StgPump1MainActFactory = VKActFactoryOf<StgPump1MainAct, StgPump1MainActProps>;
using JXPump3RacsFactory = VKActFactoryOf<JXPump3Racs, JXPump3RacsProps>;
extern StgPump1MainActFactory StgPump1MainActFactoryInstance;
extern JXPump3RacsFactory JXPump3RacsFactoryInstance;
