// The lake stage's controller (TRFoeLake) and the moving-part watcher
// (TRCheckMovingPartSate).
//
// TRFoeLake runs the stage in three phases, kept in its template
// ("m_Phase") so that a controller made again resumes where it stood:
//  - 0, holes open: every frame, for every active hole of "m_holelist" in
//    list order and every rock of "m_rocklist" (a rock's index is its task
//    number): a rock whose horizontal squared distance to the hole is below
//    0.5 and whose squared height difference is below 0.5 plugs it (the
//    hole's sound, its first child, stops; the hole loses its active flag;
//    the rock's first act is deactivated; "m_covered" in the template
//    counts it; the rock's task is done). A player lower than the hole's
//    height + 1 and nearer than 10 to an open hole gets 'DIEM' every frame.
//    The second hole is guarded by the worm foe "m_wormguard": the worm
//    state goes 0 -> 1 once a rock with a moving part is compared with that
//    hole, 1 -> 2 when a rock is farther than sqrt 160 (or the hole is
//    plugged), 2 -> 1 when a rock comes nearer than sqrt 150; each change
//    sends message 34 to the worm (only to a TRWormFoe: the id names the
//    worm act or a brick whose first act it is).
//    When "m_covered" equals the number of holes (at once for an empty
//    list), the holes' and rocks' templates are fixed as they stand (holes
//    inactive, not resident, not automatic; rocks at their place, their
//    first acts inactive), "m_surface_low" is activated, the waterfall
//    shrinks (its Y row times 0.643, its height 27.7, in the template and
//    in a live instance, which is marked out of date) and phase 1 starts
//    with the next frame.
//  - 1, rising: the water brick "m_waterenvir" rises 0.1 a frame above its
//    height at activation; on the first frame above 20 it is put at exactly
//    +20, its template takes its matrix, phase 2 is stored and the surface
//    "m_surface_high" becomes live (resident, active, not automatic, in the
//    brick and its template).
//  - 2: only the music.
// The stage music "m_Music" plays once per activation, the first frame the
// player is within a horizontal 70.7 of (25, 0, -16). A controller
// deactivated in phase 0 clears the template's count.
// Missing objects (ids without a brick, a hole without a sound child, no
// water brick, no task manager, no player) skip the step that needs them.
// Trace ("game:" lines): the plugs, the worm state and the phases:
//   TRFoeLake ID: hole H plugged by rock R (N covered) in frame F
//   TRFoeLake ID: worm state S in frame F
//   TRFoeLake ID: phase P in frame F
//
// TRCheckMovingPartSate keeps the act "m_Activate" active (persisting)
// while its owner's moving part is slowing or moving, inactive while it
// rests; an id without an act, or an owner without a moving part, leaves
// it alone.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

class VKBrick;

#define TR_FOELAKE_FIELDS(X)        \
  X(VKPropIDList, m_holelist)       \
  X(VKPropIDList, m_rocklist)       \
  X(VKPropInt, m_Phase, 0)          \
  X(VKPropID, m_waterenvir, 0)      \
  X(VKPropInt, m_covered, 0)        \
  X(VKPropID, m_wormguard, 0)       \
  X(VKPropID, m_surface_low, 0)     \
  X(VKPropID, m_surface_high, 0)    \
  X(VKPropID, m_Music, 0)           \
  X(VKPropID, m_waterfall, 0)

class TRFoeLakeProps;

class TRFoeLake : public VKAct {
 public:
  enum : int32_t { HOLES_OPEN = 0, RISING = 1, DONE = 2 };

  int32_t m_Phase = HOLES_OPEN;
  int32_t m_WormState = 0;
  int32_t m_IsStartedMusic = 0;
  float m_waterinity = 0;  // the water brick's world height at activation
  float m_watery = 0;      // the rise so far

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  void Music();
  void WatchHoles(TRFoeLakeProps &t);
  void EndHoles(TRFoeLakeProps &t);
  void Rise(TRFoeLakeProps &t);
  // The worm guard's state change with message 34 to the worm.
  void SetWormState(const TRFoeLakeProps &t, int32_t state);
  void SetPhase(int32_t phase);
};

class TRFoeLakeProps : public VKActProps {
 public:
  TR_FOELAKE_FIELDS(VK_FIELD_DECLARE)
  TRFoeLakeProps();
};

#define TR_CHECKMOVING_FIELDS(X) X(VKPropID, m_Activate, 0)

class TRCheckMovingPartSate : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRCheckMovingPartSateProps : public VKActProps {
 public:
  TR_CHECKMOVING_FIELDS(VK_FIELD_DECLARE)
  TRCheckMovingPartSateProps();
};

using TRFoeLakeFactory = VKActFactoryOf<TRFoeLake, TRFoeLakeProps>;
using TRCheckMovingPartSateFactory = VKActFactoryOf<TRCheckMovingPartSate, TRCheckMovingPartSateProps>;
extern TRFoeLakeFactory TRFoeLakeFactoryInstance;
extern TRCheckMovingPartSateFactory TRCheckMovingPartSateFactoryInstance;
