// The companion creatures' scripts and the small level acts around them:
// the stand-in dialogue driver of the fixtures, placement and capability
// tests, the bone follower, the turtle rescue with its two dolphins, the
// catchable fish with the fisher dolphin, and the barracuda trigger.
#include <gtest/gtest.h>

#include <string>

#include "GAME/dialog.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "support/acts/dialogstandin.h"

namespace {

class Companions : public Game {
 protected:
  template <class T>
  T *Act(int id) {
    return Obj<T>(id);
  }
};

// The stand-in driver: a talk started through StartDlg runs its set
// frames and ends by itself; an actor outside its table starts nothing.
TEST_F(Companions, StandInDialogueEndsTalksAfterItsFrames) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n"
       "    act TRTestDialog 3\n      flags 0x2\n      prop TRTestDialog.m_Actors int 4\n"
       "      prop TRTestDialog.m_Frames int 3\n    end\n  end\nend\n");
  Frame();
  auto *d = Obj<TRTestDialog>(3);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsDerivedFrom(JQDialogAct::Factory()->m_nType));
  ASSERT_EQ(dlgactptr, d);
  d->m_actndlg[2] = 5;
  EXPECT_EQ(d->StartDlg(2), 5);
  EXPECT_EQ(d->StartDlg(1), -1);  // one talk at a time
  EXPECT_EQ(d->StartDlg(4), 0);   // no such actor
  int frames = 0;
  while (d->GetDlgState(2) && frames < 10) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(d->StartDlg(1), 0);
}

}  // namespace
