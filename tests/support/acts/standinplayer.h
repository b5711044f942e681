// The stand-in player of the creature tests: VKTestStandIn, placed on a
// creature brick (TRActor). While active its brick is the player brick
// (trZuvo) and the act the player's control act (trZuvoAct); the brick
// answers every message with 0 and traces it as the stand-in player of the
// game-layer fixtures does (VKTestPlayer, "f<frame> player message ...").
// In every executed frame it moves its brick along the path "m_idPath"
// (a VKPath; the whole path in "m_nStep" frames, default 100, looping
// when "m_bLoop" is set, else stopping at its end), placing it at the
// path's position (the actor's m_Pos too) and turning it along the path,
// and traces
//   standin ID frame N pos X Y Z
// On an owner that is no TRActor it traces "standin ID: no creature" and
// deactivates itself. Path properties are template-only.
#pragma once
#include "support/acts/playerstub.h"

class VKTestStandIn : public VKTestPlayer {
 public:
  float m_Time = 0;  // the path parameter, 0 to 1
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class VKTestStandInProps : public VKTestPlayerProps {
 public:
  VKPropID m_idPath;
  VKPropInt m_nStep;
  VKPropInt m_bLoop;
  VKTestStandInProps() { m_nStep = 100; }
};

extern VKActFactoryOf<VKTestStandIn, VKTestStandInProps> VKTestStandInFactoryInstance;
