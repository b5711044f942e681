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
//
// The stand-in is itself the player's control act (a DolphCtrl whose own
// step never runs): while active it is also the creature's main act
// (m_pMainAct of its TRActor), with the control fields that creatures read
// set from its properties at activation: "m_SongsFriends" (the songs word),
// "m_PowerSonar", "m_Poison", "m_Dead", "m_nChargeCnt" and the top speed
// "m_maxspeedinfo" (default 0). Its velocity m_v
// is the last frame's step along the path (0 while it stands).
// "m_nState" (default 0) sets the control act's swimming state at
// activation (2: charging).
// Also at activation, when not 0: "m_Invisible" (an int) becomes the
// creature's invisibility count, "m_Air" (a real) the air.
#pragma once
#include "support/acts/playerstub.h"

class VKTestStandIn : public VKTestPlayer {
 public:
  float m_Time = 0;  // the path parameter, 0 to 1
  VKActFactory *GetActFactory() override;
  ~VKTestStandIn() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  void ReleaseMainAct();
};

class VKTestStandInProps : public VKTestPlayerProps {
 public:
  VKPropID m_idPath;
  VKPropInt m_nStep;
  VKPropInt m_bLoop;
  VKPropInt m_SongsFriends, m_PowerSonar, m_Dead, m_nChargeCnt;
  VKPropReal m_Poison, m_maxspeedinfo;
  VKPropInt m_nState;
  VKPropInt m_Invisible;
  VKPropReal m_Air;
  VKTestStandInProps() { m_nStep = 100; }
};

extern VKActFactoryOf<VKTestStandIn, VKTestStandInProps> VKTestStandInFactoryInstance;
