// The level's load wrapper: the fade in at the level start, the fade out of
// a load request, the auto-save with its dialogue, and the end of a
// playback.
#include "GAME/frontend/pexithandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GAME/flowlevel.h"
#include "VK/vksprite.h"

namespace {
namespace pexithandler_test {

namespace {

using flow::Act;
using flow::Brick;

// The black sprite 20, the saving message 21 (with its child 22), the
// error 23, the auto-save question 24 and the wrong-card message 25; the
// handler is act 10 on the root.
std::string ExitLevel(const std::string &more = "", bool sprite = true) {
  std::string s =
      "texture t solid size 8 8 color 0 0 0\nmaterial m texture t transparency 0.5\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  act PExitHandler 10\n    flags 2\n"
      "    prop PExitHandler.m_BlackSprite id 20\n    prop PExitHandler.m_SaveSprite id 21\n"
      "    prop PExitHandler.m_ErrorSprite id 23\n    prop PExitHandler.m_AutoSaveOffSprite id 24\n"
      "    prop PExitHandler.m_NotSameCard id 25\n" +
      more + "  end\n";
  if (sprite)
    s += "  child VKSprite 20\n    flags 0x112\n    prop VKSprite.m_MaterialID resource GMAT \"m\" \"\"\n  end\n";
  s += Brick("VKBrick", 21, 0, 0, 0, "    child VKBrick 22\n      flags 0x110\n    end\n") + Brick("VKBrick", 23, 0, 0, 0) +
       Brick("VKBrick", 24, 0, 0, 0) + Brick("VKBrick", 25, 0, 0, 0);
  return s + "end\n";
}

class Exit : public Flow {
 protected:
  void SetUp() override {
    Flow::SetUp();
    Level("two", "world VKWorld 1\n  flags 0x12\nend\n");
    ZuvoGame::ClrDemoGame();
    ZuvoGame::SetAutoSave();
    vkGame.SetPlayer("");
  }
  void TearDown() override {
    ZuvoGame::ClrDemoGame();
    ZuvoGame::ClrAutoSave();
    vkGame.m_ScreenFade = 0;
    vkGame.SetPlayer("");
    Flow::TearDown();
  }
  PExitHandler *Handler() { return Obj<PExitHandler>(10); }
  float Alpha() { return Obj<VKSprite>(20)->m_SpriteAlpha; }
  bool Shown(int id) {
    VKBase *b = VKBase::GetObj(id);
    return b && b->IsOnFlag(VKF_ACTIVE) && !b->IsOnFlag(VKF_HIDDEN);
  }
  // Frames until the handler asked for a load (at most n); -1 when it did not.
  int StepsToLoad(int n) {
    for (int i = 1; i <= n; i++) {
      Step();
      if (Traced("exit handler 10 loads")) return i;
    }
    return -1;
  }
  void Press(uint32_t bits) {
    In()->buttonold = 0;
    In()->button = bits;
  }
  // Presses a button for one drawn frame, then lets it go.
  void Tap(uint32_t bits) {
    Press(bits);
    vkGame.Draw();
    trace += plat::trace_take();
    Press(0);
  }
  // The handler's state after the level start with a load of "two" asked
  // for once the fade in is over.
  void RequestTwo() {
    for (int i = 0; i < 51; i++) Step();
    ASSERT_FALSE(Handler()->IsOnFlag(VKF_ACTIVE));
    vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
    ASSERT_EQ(vkGame.m_DelayedFlags & VKDELAY_LOAD, 0);
  }
};

}  // namespace

// The fade in takes 50 frames of 0.02 from black, then the handler ends and
// stays registered; a load asked for then reaches it, takes the player's
// control, fades out from clear and, with no player name, loads unsaved.
TEST_F(Exit, FadeInThenALoadFadesOutAndLoads) {
  Play(ExitLevel());
  Step();  // activated with the level: black, then the first step
  EXPECT_EQ(vkGame.m_LoadWrapperID, 10);
  EXPECT_TRUE(Shown(20));
  EXPECT_EQ((int)Obj<VKSprite>(20)->m_Priority, 8);
  EXPECT_NEAR(Alpha(), 0.98f, 1e-4f);
  for (int i = 2; i <= 25; i++) Step();
  EXPECT_NEAR(Alpha(), 0.5f, 1e-4f);
  EXPECT_EQ(vkGame.m_ScreenFade, 1);
  for (int i = 26; i <= 50; i++) Step();
  EXPECT_TRUE(Handler()->IsOnFlag(VKF_ACTIVE));  // the sum of 0.02 steps is just short of 1
  Step();
  EXPECT_TRUE(Traced("exit handler 10 faded in in frame 51")) << trace;
  EXPECT_FALSE(Handler()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(vkGame.m_ScreenFade, 0);
  EXPECT_EQ(vkGame.m_LoadWrapperID, 10);
  EXPECT_TRUE(Shown(20));

  vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
  EXPECT_EQ(vkGame.m_DelayedFlags & VKDELAY_LOAD, 0);
  EXPECT_TRUE(Handler()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Handler()->status, PExitHandler::kFadeOut);
  EXPECT_EQ(vkGame.m_ScreenFade, 1);
  EXPECT_EQ(StepsToLoad(60), 51) << trace;  // the load is drawn in the frame the fade ends
  EXPECT_NEAR(Alpha(), 1.0f, 1e-4f);
  EXPECT_EQ(vkGame.m_LoadWrapperID, 0);
  EXPECT_STREQ(vkGame.m_szDelayedName, "two");
  EXPECT_TRUE(vkGame.IsPaused());
  EXPECT_FALSE(Handler()->IsOnFlag(VKF_ACTIVE));
}

// A load asked for during the fade in turns it around from where it is; a
// demo game loads at once; m_Mode loads after the fade without saving.
TEST_F(Exit, TurnAroundDemoGameAndNoSaveMode) {
  Play(ExitLevel());
  vkGame.SetPlayer("ABC");
  for (int i = 0; i < 10; i++) Step();
  vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
  Step();  // the state turns
  EXPECT_EQ(Handler()->status, PExitHandler::kFadeOut);
  Step();
  EXPECT_NEAR(Handler()->backtransp, 0.18f, 1e-4f);

  Level("again", ExitLevel());
  StartLevel("again");
  trace.clear();
  Step();
  ZuvoGame::SetDemoGame();
  vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
  EXPECT_EQ(StepsToLoad(3), 2) << trace;
  ZuvoGame::ClrDemoGame();

  Level("nosave", ExitLevel("    prop PExitHandler.m_Mode id 1\n"));
  StartLevel("nosave");
  trace.clear();
  RequestTwo();
  EXPECT_EQ(StepsToLoad(60), 51) << trace;
  EXPECT_FALSE(Traced("saved")) << trace;
}

// With a player and auto-save on: the saving message for 10 drawn frames,
// then the game state and the settings on the card, then the load.
TEST_F(Exit, SavesBeforeTheLoad) {
  Play(ExitLevel());
  vkGame.SetPlayer("ABC");
  ASSERT_EQ(vkGame.SaveGameState(), 1);
  std::filesystem::remove(SaveFile("ZAVURE-27381"));
  RequestTwo();
  for (int i = 0; i < 50; i++) Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kFadeOut);
  Step();  // black: the save starts in the same frame, paused, the message shown
  EXPECT_EQ(Handler()->status, PExitHandler::kSaveShown);
  EXPECT_TRUE(vkGame.IsPaused());
  EXPECT_TRUE(Shown(21));
  EXPECT_TRUE(Shown(22));
  for (int i = 0; i < 9; i++) Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kSaveShown);
  Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kSave);
  EXPECT_FALSE(Traced("saved")) << trace;
  EXPECT_EQ(StepsToLoad(4), 3) << trace;  // save, hide, load
  EXPECT_TRUE(Traced("exit handler 10 saved")) << trace;
  EXPECT_FALSE(Shown(21));
  EXPECT_TRUE(std::filesystem::exists(SaveFile("ZAVURE-27381")));
}

// A failed write shows the error: cross tries again and saves. A card whose
// game-state file was replaced shows the wrong-card message: triangle asks
// whether to switch auto-save off, triangle again loads without saving and
// switches it off.
TEST_F(Exit, SaveErrorAndSwappedCardDialogues) {
  Play(ExitLevel());
  vkGame.SetPlayer("ABC");
  ASSERT_EQ(vkGame.SaveGameState(), 1);
  Card("", 1);
  RequestTwo();
  for (int i = 0; i < 62; i++) Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kSaveError) << trace;
  EXPECT_TRUE(Shown(23));
  EXPECT_FALSE(Shown(21));
  Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kSaveError);  // waits for a button
  Tap(PExitHandler::kCross);
  EXPECT_EQ(Handler()->status, PExitHandler::kSaveShown);
  EXPECT_FALSE(Shown(23));
  EXPECT_TRUE(Shown(21));
  EXPECT_GT(StepsToLoad(20), 0) << trace;
  EXPECT_TRUE(Traced("exit handler 10 saved")) << trace;

  Level("swap", ExitLevel());
  StartLevel("swap");
  trace.clear();
  ZuvoGame::SetAutoSave();
  {
    std::ofstream f(SaveFile("ZUVO_ABC"), std::ios::binary | std::ios::trunc);
    f << "another card";
  }
  RequestTwo();
  for (int i = 0; i < 62; i++) Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kWrongCard) << trace;
  EXPECT_TRUE(Shown(25));
  Tap(PExitHandler::kTriangle);
  EXPECT_EQ(Handler()->status, PExitHandler::kAutoSaveOffAsked);
  EXPECT_FALSE(Shown(25));
  EXPECT_TRUE(Shown(24));
  Tap(PExitHandler::kTriangle);
  EXPECT_TRUE(Traced("exit handler 10 loads two")) << trace;
  EXPECT_FALSE(ZuvoGame::IsAutoSave());
  EXPECT_FALSE(Traced("saved")) << trace;
}

// A name beginning with '#' fades out and loads the end level; without a
// black sprite it loads it at once (in the handler's first frame, rather
// than ending without a load and leaving the finished playback running); a
// real name arriving during that fade turns it into the normal fade out.
TEST_F(Exit, PlaybackEndLoadsTheEndLevel) {
  Play(ExitLevel());
  RequestTwo();  // leaves a load of "two" in the wrapper
  Level("hash", ExitLevel());
  StartLevel("hash");
  trace.clear();
  for (int i = 0; i < 51; i++) Step();
  vkGame.SetDelayedAction(VKDELAY_LOAD, "#demo");
  EXPECT_EQ(Handler()->status, PExitHandler::kEndFade);
  EXPECT_STREQ(vkGame.m_WrapperName, "");
  for (int i = 0; i < 51; i++) Step();
  EXPECT_TRUE(Traced("exit handler 10 loads 000_END")) << trace;
  EXPECT_STREQ(vkGame.m_szDelayedName, "000_END");

  Level("nosprite", ExitLevel("", false));
  StartLevel("nosprite");
  trace.clear();
  Step();
  EXPECT_FALSE(Handler()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(vkGame.m_LoadWrapperID, 10);
  vkGame.SetDelayedAction(VKDELAY_LOAD, "#demo");
  EXPECT_EQ(Handler()->status, PExitHandler::kEndFade);
  Step();
  EXPECT_TRUE(Traced("exit handler 10 loads 000_END")) << trace;
  EXPECT_STREQ(vkGame.m_szDelayedName, "000_END");

  Level("turn", ExitLevel());
  StartLevel("turn");
  trace.clear();
  for (int i = 0; i < 51; i++) Step();
  vkGame.SetDelayedAction(VKDELAY_LOAD, "#demo");
  for (int i = 0; i < 5; i++) Step();
  vkGame.SetWrapperName("two");
  Step();
  EXPECT_EQ(Handler()->status, PExitHandler::kFadeOut);
  EXPECT_EQ(StepsToLoad(60), 46) << trace;
}

}  // namespace pexithandler_test
}  // namespace
