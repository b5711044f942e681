// The stand-in dialogue act of the game-layer fixtures: TRTestDialog, a
// dialogue driver (a JQDialogAct, so class tests for the driver accept it)
// without a board and without a script file. Activated, it becomes the
// level's driver (dlgactptr) with a script of its own made in memory:
// "m_Actors" actors (default 8), each variable 0, and "m_Dialogs" dialogues
// (default 32) of one line each, so that StartDlg of any actor whose
// variable names one of them starts a talk as the real driver does. A
// talk ends by itself once it has run "m_Frames" executed frames (default
// 30): the driver's state drops to 0 and no actor talks any more; with
// "m_After" 0 or more (default -1) the talking actor's variable then
// becomes that number, as a script line that moves an actor on would. It
// traces
//   dialog stand-in ID actors A
//   talk actor A dialogue D in frame N
//   talk actor A ends in frame N
// as "game:" lines. Properties are template-only.
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/dialog/dialog.h"

class TRTestDialog : public JQDialogAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  std::vector<uint8_t> m_Image;  // the script, followed by a zero byte
  int32_t m_Start = -1;          // frame the running talk was first seen, -1 none
  int32_t m_Actor = 0;
};

class TRTestDialogProps : public JQDialogActProps {
 public:
  VKPropInt m_Actors, m_Dialogs, m_Frames, m_After;
  TRTestDialogProps();
};

extern VKActFactoryOf<TRTestDialog, TRTestDialogProps> TRTestDialogFactoryInstance;
