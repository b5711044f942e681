// The stand-in player of the game-layer fixtures: the act VKTestPlayer,
// placed on the brick that plays the player. While active it is the
// player's control act (trZuvoAct) and its brick the player brick (trZuvo);
// the brick answers every message with 0 and writes a "game:" trace line
// for each ("player message 'CODE' ... in frame N" with the first
// m_ArgWords argument words up to the last non-zero one, and the game's
// dialogue flag; senders give no count, so the act reads only as many words as its
// level says they send), and 'CTL0' /
// 'CTL1' clear and set bit 0 of its flags as the player's control does.
// Its tuning record carries the song ids of its template. Its class is
// registered as a kind of DolphCtrl, so class tests for the player's
// control act accept it. With "m_idSkel" naming a skeleton model, that
// model is the player's skeleton (m_pSkel), which carries what the player
// takes into its mouth. With "m_Mouth" set (default 0) the brick answers
// the mouth messages 23, 24 and 27 as the player's own handler does (an
// object put into the mouth, the held object's sonar group compared, a
// full mouth), still tracing them.
#pragma once
#include "GAME/player/ctrl.h"
#include "VK/actlib.h"

class VKTestPlayer : public DolphCtrl {
 public:
  VKPropInt m_Flags;     // the control flags at activation (default 0x2023)
  VKPropInt m_ArgWords;  // argument words traced, 0 to 16
  VKPropInt m_Mouth;     // 1: the mouth messages answered as the player does
  DolphConfigProps m_Config;

  VKTestPlayer();
  ~VKTestPlayer() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  static int32_t Handler(VKBrick *brick, int32_t code, float *args);
  void Release();
};

class VKTestPlayerProps : public DolphCtrlProps {
 public:
  VKPropInt m_Flags, m_ArgWords;
  VKPropID m_idsFishSong, m_idsTurtleSong, m_idsSharkSong, m_idsRaySong;
  VKPropID m_idSkel;
  VKPropInt m_Mouth;
  VKTestPlayerProps();
};

extern VKActFactoryOf<VKTestPlayer, VKTestPlayerProps> VKTestPlayerFactoryInstance;
