// The energy beam: its owner (a model, the source) turns toward a crystal
// within a cube around the place where it was activated and draws a glowing
// strip to it. The crystal is the extreme one in the direction "m_tdir"
// (0/1 largest/smallest X offset, 2/3 Y, 4/5 Z; others choose nothing)
// among the crystal models whose attack primitives of "m_targetgroup"
// overlap the cube of edge |"m_trange"|; on a tie the earlier one in the
// engine's collection order stays. While the beam stands, a looping sound
// plays, any creature whose sensor primitive crosses it (group 0x10) gets a
// 'DAMG' of 1.0 each frame, and with "m_message" set the crystal is told
// message 14 each frame (and gets the particle and flare effects when the
// beam starts). Losing every crystal deletes the beam in the same frame;
// the source keeps its last orientation.
//
// Trace ("game:" lines):
//   JQEnergyBeamAct ID beams at CRYSTAL in frame N   (a beam is built)
//   JQEnergyBeamAct ID turns to CRYSTAL in frame N   (another crystal, same beam)
//   JQEnergyBeamAct ID beam off in frame N
//   JQEnergyBeamAct ID burns ACTOR in frame N        (each 'DAMG' sent)
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbox.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"

#define JQ_ENERGYBEAM_FIELDS(X)     \
  X(VKPropReal, m_r, 255.0f)        \
  X(VKPropReal, m_g, 0.0f)          \
  X(VKPropReal, m_b, 0.0f)          \
  X(VKPropReal, m_trange, 30.0f)    \
  X(VKPropSet, m_targetgroup, 0)    \
  X(VKPropIntList, m_tdir, 4)       \
  X(VKPropIntList, m_message, 1)    \
  X(VKPropID, m_particle, 0)        \
  X(VKPropID, m_flare, 0)           \
  X(VKPropID, m_sfxid, 0)

class JQEnergyBeamAct : public VKAct {
 public:
  VKBox m_cbox;                          // the target cube, fixed at activation
  VKHandleRef<VKBrick> m_target;         // this frame's crystal
  VKHandleRef<VKBrick> m_lasttarget;     // the previous frame's crystal
  VKHandleRef<VKBrick> m_beam;           // the strip, child of the owner

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  void StopBeam();
  void StartEffects(VKBrick *crystal);
};

class JQEnergyBeamActProps : public VKActProps {
 public:
  JQ_ENERGYBEAM_FIELDS(VK_FIELD_DECLARE)
  JQEnergyBeamActProps();
};

using JQEnergyBeamActFactory = VKActFactoryOf<JQEnergyBeamAct, JQEnergyBeamActProps>;
extern JQEnergyBeamActFactory JQEnergyBeamActFactoryInstance;
