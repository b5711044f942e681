// The game layer's fixture acts: stand-ins and probes that game-layer tests
// place in their levels, linked into the test programs and into
// zuvo-fixture (never into zuvo). Each says what it did on the device trace
// as a "game:" line (GameTrace), which end-to-end tests read back from
// e2e::ZuvoRun::game; new acts of the kit join this header and
// gameacts.cpp and report the same way. Their properties are template-only.
//
//  - TRTestCard: once the running level has executed m_nFrame frames, runs
//    the card operation m_Operation of the game object and traces
//    "card OPERATION [PLAYER] -> RESULT", then deactivates itself. Operations:
//    "save", "load" and "original" (with m_Player, when given, made the
//    player first), "savesettings", "loadsettings", "update" (the reserve
//    files), "delete" and "used" (of the player m_Player), and "players"
//    (the player list: "-> COUNT NAME NAME ..."), and "replace": the
//    current player's file overwritten by a valid game of other progress,
//    as another console would save it, leaving the record of the last load
//    or save as it was.
//  - TRTestExit: the level-exit handler without its fade and dialogue. It
//    registers itself as the game's load wrapper when it activates; when a
//    load request activates it, it does what the handler does once the
//    screen is black: in a demo level or with m_Mode set it only loads;
//    otherwise it records the progress (OnExitSaveGameState) and, with a
//    player and auto-save on, saves the game state and then the settings
//    when the card is the original one. It traces "exit to NAME: RESULT"
//    (RESULT "loaded", "no save", "not the original card" or
//    "saved PLAYER -> 0/1"), gives up its registration and repeats the
//    load request.
//  - TRTestMark: a target that traces "mark ID in frame N" each time it is
//    activated and then deactivates itself (its template stays active, so
//    a request activates it again).
#pragma once
#include <cstdint>

#include "GAME/core/zuvogame.h"  // GameTrace
#include "VK/actlib.h"

class TRTestCard : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestCardProps : public VKActProps {
 public:
  VKPropInt m_nFrame;
  VKPropText m_Operation;
  VKPropText m_Player;
};

class TRTestExit : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class TRTestExitProps : public VKActProps {
 public:
  VKPropInt m_Mode;
};

class TRTestMark : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

extern VKActFactoryOf<TRTestCard, TRTestCardProps> TRTestCardFactoryInstance;
extern VKActFactoryOf<TRTestExit, TRTestExitProps> TRTestExitFactoryInstance;
extern VKActFactoryOf<TRTestMark, VKActProps> TRTestMarkFactoryInstance;
