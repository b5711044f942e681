// The level's load wrapper: the fade in at the level start, the fade out of
// a load request, the auto-save with its dialogue, and the end of a
// playback.
#include "GAME/frontend/pexithandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GAME/flowlevel.h"
#include "VK/vkexec.h"
#include "VK/vkmat.h"
#include "VK/vkres.h"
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

namespace {

// The handler 10 with its black sprite 20 (off and hidden until the
// handler shows it) and its messages, every one off and hidden: saving 21
// (with its child 22), error 23, auto-save question 24, wrong card 25; the
// stand-in player 50. The level list holds this level ("one") and "two".
std::string DialogueLevel() {
  std::string s = ExitLevel("", false);
  std::string messages =
      "  child VKSprite 20\n    flags 0x110\n    prop VKSprite.m_MaterialID resource GMAT \"m\" \"\"\n  end\n"
      "  child VKBrick 21\n    flags 0x110\n    child VKBrick 22\n      flags 0x110\n    end\n  end\n";
  for (int id = 23; id <= 25; id++) messages += "  child VKBrick " + std::to_string(id) + "\n    flags 0x110\n  end\n";
  s = s.substr(0, s.find("  child VKBrick 21")) + messages + flow::StubPlayer(0) + "end\n";
  return s;
}

}  // namespace

// With the messages off until shown: the level starts black with the
// sprite shown and its material opaque, and ends the fade clear; a load
// takes the player's control, fades to black, records the level to come
// and shows the saving message. After a failed save the error shows alone
// and the settings are not written; every retry (cross on the error, on
// the auto-save question or on the wrong-card notice) shows the saving
// message again for exactly 10 drawn frames before the next attempt.
TEST_F(Exit, TheSaveDialoguesAndTheWaitAfterARetry) {
  auto state = [&]() { return (int)Handler()->status; };
  auto flags = [&](int id) {
    VKBase *b = VKBase::GetObj(id);
    return std::string(b->IsOnFlag(VKF_ACTIVE) ? "on" : "off") + (b->IsOnFlag(VKF_HIDDEN) ? " hidden" : "");
  };
  // Drawn frames until the handler reaches the state (at most n; -1 if not).
  auto framesTo = [&](int want, int n) {
    for (int i = 1; i <= n; i++) {
      Step();
      if (state() == want) return i;
    }
    return -1;
  };
  struct Case {
    const char *name;
    std::vector<uint32_t> answers;  // after the first failed attempt
    int dialogue;                   // the state the first attempt ends in
    int after;                      // the state the attempt after the retry ends in
  } cases[] = {
      {"error, cross", {PExitHandler::kCross}, PExitHandler::kSaveError, PExitHandler::kSaved},
      {"error, triangle, cross", {PExitHandler::kTriangle, PExitHandler::kCross}, PExitHandler::kSaveError,
       PExitHandler::kSaved},
      {"wrong card, cross", {PExitHandler::kCross}, PExitHandler::kWrongCard, PExitHandler::kWrongCard},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    Level("one", DialogueLevel());
    Config("#start\none\n#levels\nOne:one\nTwo:two\n");
    StartLevel("one");
    ZuvoGame::SetAutoSave();
    vkGame.SetPlayer("ABC");
    ASSERT_EQ(vkGame.SaveGameState(), 1);
    if (c.dialogue == PExitHandler::kWrongCard) {
      std::ofstream f(SaveFile("ZUVO_ABC"), std::ios::binary | std::ios::trunc);
      f << "another card";
    }
    const std::vector<unsigned char> game = testutil::read_file(SaveFile("ZUVO_ABC"));
    std::filesystem::remove(SaveFile("ZAVURE-27381"));
    Card("", c.dialogue == PExitHandler::kSaveError ? 1 : 0);
    // The level start: black, shown, opaque.
    Step();
    EXPECT_EQ(flags(20), "on");
    EXPECT_NEAR(Alpha(), 0.98f, 1e-4f);
    const int32_t slot = Obj<VKSprite>(20)->m_MaterialID.GetID();
    EXPECT_EQ(VKMaterialOf(vkCache->GetRes(slot))->GetTransparency(), 0.0f);
    for (int i = 0; i < 50; i++) Step();
    EXPECT_FALSE(Handler()->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(Alpha(), 0.0f);  // clear, not past it
    EXPECT_EQ(flags(20), "on");

    vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
    trace += plat::trace_take();
    EXPECT_TRUE(Traced("player message 'CTL0'")) << trace;
    EXPECT_EQ(framesTo(PExitHandler::kSaveShown, 60), 51);
    EXPECT_NEAR(Alpha(), 1.0f, 1e-4f);
    EXPECT_EQ(vkGame.m_CurrentGame, (int32_t)VKExecScript::MakeHash("two"));
    EXPECT_EQ(flags(21) + "|" + flags(22), "on|on");
    EXPECT_EQ(framesTo(PExitHandler::kSave, 20), 10);
    EXPECT_EQ(framesTo(c.dialogue, 2), 1);
    const int shown = c.dialogue == PExitHandler::kSaveError ? 23 : 25;
    EXPECT_EQ(flags(21) + "|" + flags(22) + "|" + flags(shown), "off hidden|off hidden|on");
    EXPECT_FALSE(std::filesystem::exists(SaveFile("ZAVURE-27381")));  // no settings after a failed save
    EXPECT_EQ(testutil::read_file(SaveFile("ZUVO_ABC")), game);
    for (int i = 0; i < 5; i++) Step();
    EXPECT_EQ(state(), c.dialogue);  // waits for a button

    for (uint32_t answer : c.answers) {
      const int before = state();
      Tap(answer);
      if (answer == PExitHandler::kTriangle) {
        EXPECT_EQ(state(), PExitHandler::kAutoSaveOffAsked);
        EXPECT_EQ(flags(shown) + "|" + flags(24), "off hidden|on");
        continue;
      }
      EXPECT_EQ(state(), PExitHandler::kSaveShown);
      const int asked = before == PExitHandler::kAutoSaveOffAsked ? 24 : shown;
      EXPECT_EQ(flags(asked) + "|" + flags(21) + "|" + flags(22), "off hidden|on|on");
    }
    // The retry's wait: the attempt in the 10th drawn frame, not before.
    EXPECT_EQ(framesTo(PExitHandler::kSave, 20), 10);
    EXPECT_EQ(framesTo(c.after, 2), 1);
    if (c.after == PExitHandler::kSaved) {
      EXPECT_TRUE(std::filesystem::exists(SaveFile("ZAVURE-27381")));
      EXPECT_EQ(StepsToLoad(3), 2) << trace;
      EXPECT_EQ(flags(21), "off hidden");
    }
    vkGame.Stop();
    Card("");
    ZuvoGame::SetAutoSave();
  }
}

// Without a black sprite a load is decided at once, without a fade: no
// player name, so straight to the load.
TEST_F(Exit, WithoutABlackSpriteALoadGoesAtOnce) {
  Play(ExitLevel("", false));
  Step();
  EXPECT_FALSE(Handler()->IsOnFlag(VKF_ACTIVE));
  vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
  EXPECT_EQ(StepsToLoad(3), 1) << trace;
}

// The end of a playback asked for while the level still fades in: the
// fade turns around from where it is (the name cleared at once), the
// picture darkens step by step and the end level loads when it is black.
TEST_F(Exit, APlaybackEndDuringTheFadeInTurnsItAround) {
  Level("000_END", kWorld);
  Play(ExitLevel());
  for (int i = 0; i < 10; i++) Step();
  EXPECT_NEAR(Handler()->backtransp, 0.2f, 1e-4f);
  vkGame.SetDelayedAction(VKDELAY_LOAD, "#demo");
  Step();  // the state turns
  EXPECT_EQ(Handler()->status, PExitHandler::kEndFade);
  EXPECT_STREQ(vkGame.m_WrapperName, "");
  Step();
  EXPECT_NEAR(Alpha(), 0.82f, 1e-4f);
  for (int i = 0; i < 5; i++) Step();
  EXPECT_NEAR(Alpha(), 0.92f, 1e-4f);
  for (int i = 0; i < 3; i++) Step();
  EXPECT_NEAR(Alpha(), 0.98f, 1e-4f);
  EXPECT_FALSE(Traced("exit handler 10 loads")) << trace;
  EXPECT_EQ(StepsToLoad(3), 1) << trace;  // black: the end level
  EXPECT_TRUE(Traced("exit handler 10 loads 000_END")) << trace;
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
