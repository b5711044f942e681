// The pause and game-over screen through the program: START pauses the
// level and opens the menu (its pages read back from the trace and the
// picture), the player's death runs the continue countdown, and a pulled
// pad shows the controller warning and pauses the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/padscript.h"

namespace {
namespace pause_test {

using namespace e2e;
using namespace plat;

namespace {

std::string Id(int id) { return std::to_string(id); }

// A record of the pause screen: made when the screen opens, its resident
// children with it.
std::string Rec(const char *cls, int id, const std::string &props = "", const std::string &inside = "") {
  return "      child " + std::string(cls) + " " + Id(id) + "\n        flags 0x402\n" + props + inside + "      end\n";
}

std::string Text(const std::string &text) { return "        prop VKTextSprite.m_szText text \"" + text + "\"\n"; }

// The level: camera 2, rumble brick 70, an entry point giving the first and
// the fourth gift, the dolphin 50 with a watch act 59, the kept brick 90 with
// the screen's brick 100 (act 101) and the continue camera 160, and `more`.
// The menu's title 110 is a red square at (64, 64); its entries are 112 ..
// 117; the gifts 136 .. 140; the statistics page 143 with the scores 144 ..
// 147; the tiled back 120.
std::string Level(const std::string &more) {
  std::string props;
  const char *p[][2] = {{"m_Text5", "110"},  {"m_Text6", "112"},       {"m_Text8", "113"},     {"m_Text10", "114"},
                        {"m_Text9", "116"},  {"m_Text7", "117"},       {"m_TiledBack", "120"}, {"m_InventoryBack", "130"},
                        {"m_InvGift1", "136"}, {"m_InvGift2", "137"},  {"m_InvGift3", "138"},  {"m_InvGift4", "139"},
                        {"m_InvGift5", "140"}, {"m_InvEmpty", "141"},  {"m_AreYouSure", "142"}, {"m_StatScreen", "143"},
                        {"m_Score1", "144"},   {"m_Score2", "145"},    {"m_Score3", "146"},    {"m_Score4", "147"},
                        {"m_ContinueCamera", "160"}};
  for (auto &e : p) props += "        prop PGameOver." + std::string(e[0]) + " id " + e[1] + "\n";
  std::string screen = "      act PGameOver 101\n        flags 0x2\n" + props + "      end\n";
  screen += Rec("VKSprite", 110,
                "        prop VKSprite.m_MaterialID resource GMAT \"red\" \"\"\n        prop VKSprite.m_PosX int 64\n"
                "        prop VKSprite.m_PosY int 64\n        prop VKSprite.m_Priority int 5\n");
  screen += Rec("VKTextSprite", 112, Text("RESUME")) + Rec("VKTextSprite", 113, Text("INVENTORY")) +
            Rec("VKTextSprite", 114, Text("HINTS")) + Rec("VKTextSprite", 116, Text("STATS 0/0")) +
            Rec("VKTextSprite", 117, Text("QUIT"));
  screen += "      child VKSprite 120\n        flags 0x110\n"
            "        prop VKSprite.m_MaterialID resource GMAT \"tiled\" \"\"\n      end\n";
  screen += Rec("VKBrick", 130);
  for (int i = 0; i < 5; i++) screen += Rec("VKTextSprite", 136 + i, Text("GIFT"));
  screen += Rec("VKTextSprite", 141, Text("EMPTY")) + Rec("VKBrick", 142);
  std::string scores;
  for (int i = 0; i < 4; i++)
    scores += "        child VKTextSprite " + Id(144 + i) + "\n          flags 0x110\n  " + Text("-- / --") +
              "        end\n";
  screen += Rec("VKBrick", 143, "", scores);
  return "level first\ngeneral\nworlddim -64 -64 -64 64 64 64 8 2 8\n"
         "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\n"
         "texture red solid size 32 32 color 1 0 0\nmaterial red texture red\n"
         "texture black solid size 8 8 color 0 0 0\nmaterial tiled texture black transparency 1\n"
         "world VKWorld 1\n  flags 0x12\n  act TRWorld 3\n    flags 0x2\n    prop TRWorld.m_StageNo int 1\n  end\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n"
         "  child KXTrembo 70\n    flags 0x12\n  end\n"
         "  child VKBrick 40\n    flags 0x12\n    act TREntryPoint 41\n      flags 0x2\n"
         "      prop TREntryPoint.m_Entry int -1\n      prop TREntryPoint.m_Gifts int 0x41\n    end\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    act DolphCtrl 51\n      flags 0x2\n    end\n"
         "    act VKTestWatch 59\n      flags 0x2\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n"
         "  child VKBrick 90\n    flags 0x12\n    child VKBrick 100\n      flags 0x12\n" +
         screen +
         "    end\n    child VKCamera 160\n      flags 0x402\n      prop VKBrick.mtx at 0 5 -20\n    end\n  end\n" +
         more + "end\nlevel 000_End\nworld VKWorld 1\n  flags 0x12\nend\n";
}

std::string Disc(const std::string &name, const std::string &more) {
  return MakeDisc(name, "#start\nfirst\n#levels\nFirst:first\nEnd:000_End\n", Level(more));
}

}  // namespace

// START: the menu opens (children made, game paused, rumble brick told 7)
// and the world stands still; the inventory holds the two gifts from slot
// 5 on and refuses to go up; the statistics show the seeded record; resume
// tells the rumble brick 0 and the world goes on where it stood; a second
// START and "quit, yes" leave for "000_End".
TEST(PauseScreen, StartPausesAndTheMenuRuns) {
  std::string disc = Disc("pausemenu",
                          "  act VKSetStorage 80\n    flags 0x2\n    prop VKSetStorage.m_Key text \"GeneralReward\"\n"
                          "    prop VKSetStorage.m_Type int 2\n    prop VKSetStorage.m_Value int 0x0301\n  end\n");
  Presses in(30);
  in.Tap(PAD_START).Switch(10);                                   // frame 30: open; shot at 40
  in.Tap(PAD_DOWN).Tap(PAD_CROSS).Switch(5);                      // inventory
  in.Tap(PAD_UP).Tap(PAD_TRIANGLE).Switch(5);                     // refused; back
  in.Tap(PAD_DOWN, 3).Tap(PAD_CROSS).Switch(5).Tap(PAD_TRIANGLE);  // statistics; back
  in.Switch(5).Tap(PAD_CROSS).Switch(20);                         // resume
  int64_t resumed = in.Frame();
  in.Tap(PAD_START).Switch(10).Tap(PAD_DOWN, 4).Tap(PAD_CROSS).Switch(5).Tap(PAD_CROSS);  // quit, yes
  std::string pad = in.Save(disc);
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc, {"--input", pad, "--shot-dir", shots, "--shot-frames", "40," + std::to_string(resumed)},
                      (int)in.Frame() + 30);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  int open = Find(g, "game over 101 pause 102 in frame ");
  ASSERT_GE(open, 0) << Lines(g);
  int frozen = FrameOf(g, "game over 101 pause 102 in frame ");
  EXPECT_GE(Find(g, "trembo 70: request 32 (7)", open - 3), 0) << Lines(g);
  EXPECT_GE(Find(g, "game over 101 world 1 rewards 03 / 45", open - 3), 0) << Lines(g);
  EXPECT_GE(Find(g, "game over 101 world 2 rewards 00 / 31", open - 3), 0) << Lines(g);
  int inv = Find(g, "game over 101 pause 105", open);
  ASSERT_GE(inv, 0) << Lines(g);
  int slot = Find(g, "game over 101 inventory slot ", inv);
  ASSERT_GE(slot, 0) << Lines(g);
  EXPECT_EQ(g[slot], "game over 101 inventory slot 5");
  int back = Find(g, "game over 101 pause 103", inv);
  ASSERT_GT(back, slot) << Lines(g);
  for (int i = slot + 1; i < back; i++) EXPECT_EQ(g[i].find("inventory slot"), std::string::npos) << g[i];
  int stats = Find(g, "game over 101 pause 107", back);
  EXPECT_GE(stats, 0) << Lines(g);
  int closing = Find(g, "game over 101 pause 104", stats);
  ASSERT_GE(closing, 0) << Lines(g);
  EXPECT_GE(Find(g, "trembo 70: request 32 (0)", closing), 0) << Lines(g);
  // No executed frame while the menu ran: the watch's next frame follows on.
  for (int i = open; i < closing; i++) EXPECT_NE(g[i].rfind("watch 59 frame ", 0), 0u) << g[i];
  int next = Find(g, "watch 59 frame ", closing);
  ASSERT_GE(next, 0) << Lines(g);
  int watched = 0;
  ASSERT_EQ(std::sscanf(g[next].c_str(), "watch 59 frame %d", &watched), 1);
  EXPECT_EQ(watched, frozen + 1) << g[next];
  EXPECT_GE(Find(g, "game over 101 pause 106", closing), 0) << Lines(g);
  int quit = Find(g, "game over 101 quits", closing);
  ASSERT_GE(quit, 0) << Lines(g);
  EXPECT_GE(Find(g, "start 000_End.VKE", quit), 0) << Lines(g);

  Png menu, after;
  ASSERT_TRUE(ReadPng(shots + "/frame000040.png", menu));
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", (int)resumed);
  ASSERT_TRUE(ReadPng(shots + name, after));
  uint32_t red = menu.at(64 + 16, 64 + 16);
  EXPECT_GT(red & 0xFF, 200u) << std::hex << red;
  EXPECT_LT((red >> 8) & 0xFF, 40u) << std::hex << red;
  uint32_t gone = after.at(64 + 16, 64 + 16);
  EXPECT_LT(gone & 0xFF, 200u) << std::hex << gone;
}

namespace {

// A message to the player at a frame.
std::string SendAt(int frame, const char *code) {
  return "  child VKBrick 85\n    flags 0x12\n    act TRTestSend 86\n      flags 0x2\n"
         "      prop TRTestSend.m_nFrame int " +
         Id(frame) + "\n      prop TRTestSend.m_Code text \"" + code + "\"\n    end\n  end\n";
}

}  // namespace

// 'DIEM': the tiled back fades in, the continue camera takes over, the
// countdown shows '8' down to '0' 60 frames apart and the end level
// follows 60 frames after '0'.
TEST(PauseScreen, DeathRunsTheCountdownToTheEndLevel) {
  std::string disc = Disc("gameover", SendAt(20, "DIEM"));
  ZuvoRun r = RunZuvo(disc, {}, 800);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  int sent = Find(g, "send DIEM to 50 in frame 20");
  ASSERT_GE(sent, 0) << Lines(g);
  int dies = Find(g, "player dies", sent);
  ASSERT_GE(dies, 0) << Lines(g);
  int faded = FrameOf(g, "game over 101 status 8 in frame ", dies);
  int fadeStart = FrameOf(g, "game over 101 status 7 in frame ", dies);
  ASSERT_GT(fadeStart, 0) << Lines(g);
  EXPECT_EQ(faded - fadeStart, 51) << Lines(g);
  int camera = FrameOf(g, "game over 101 status 9 in frame ", dies);
  EXPECT_EQ(camera, faded + 1) << Lines(g);
  int cue = FrameOf(g, "game over 101 status 11 in frame ", dies);
  ASSERT_GT(cue, camera) << Lines(g);
  for (int d = 8; d >= 0; d--) {
    std::string digit = "game over 101 shows " + std::to_string(d) + " in frame ";
    EXPECT_EQ(FrameOf(g, digit, dies), cue + 60 * (9 - d)) << digit << Lines(g);
  }
  int off = Find(g, "game over 101 status 15 in frame " + std::to_string(cue + 600), dies);
  ASSERT_GE(off, 0) << Lines(g);
  EXPECT_GE(Find(g, "start 000_End.VKE", off), 0) << Lines(g);
}

// With a checkpoint, START in the countdown accepts: the level comes back
// from the checkpoint, the player camera is shown again, the player lives
// and START later pauses the game again.
TEST(PauseScreen, StartInTheCountdownRestartsAtTheCheckpoint) {
  std::string disc =
      Disc("continue", SendAt(20, "DIEM") +
                           "  child VKBrick 62\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
                           "    act TRCheckPoint 63\n      flags 0x2\n      prop TRCheckPoint.m_Priority int 5\n"
                           "    end\n  end\n");
  tools::PadScriptWriter pad;
  pad.Connect(0).Buttons(200, PAD_START).Buttons(201, 0).Buttons(400, PAD_START).Buttons(401, 0);
  ASSERT_TRUE(pad.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvo(disc, {"--input", disc + "/pad.txt"}, 420);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  int taken = Find(g, "checkpoint 63 priority 5 taken");
  ASSERT_GE(taken, 0) << Lines(g);
  int dies = Find(g, "player dies", taken);
  ASSERT_GE(dies, 0) << Lines(g);
  int accepted = FrameOf(g, "game over 101 status 16 in frame ", dies);
  ASSERT_GT(accepted, 0) << Lines(g);
  EXPECT_EQ(FrameOf(g, "game over 101 status 17 in frame ", dies), accepted + 30) << Lines(g);
  int restart = Find(g, "game over 101 restarts with camera 2 in frame ", dies);
  ASSERT_GE(restart, 0) << Lines(g);
  EXPECT_GE(Find(g, "game over 101 status 0 in frame ", restart), 0) << Lines(g);
  int step = Find(g, "player dt ", restart);
  ASSERT_GE(step, 0) << Lines(g);
  size_t at = g[step].find(" health ");
  ASSERT_NE(at, std::string::npos) << g[step];
  EXPECT_GT(std::atof(g[step].c_str() + at + 8), 0.0) << g[step];
  EXPECT_EQ(Find(g, "player dies", restart), -1) << Lines(g);
  EXPECT_GE(Find(g, "game over 101 pause 102", restart), 0) << Lines(g);
}

// The pad pulled during play: the warning shows and the pause screen opens
// in the next frame; plugged back, the warning goes and the pause stays.
// (The pad is not ready in the first frames either: the same happens at
// the start, and CROSS resumes once it is.)
TEST(PauseScreen, APulledPadShowsTheWarningAndPauses) {
  std::string disc = Disc("padpulled",
                          "  child VKBrick 95\n    flags 0x12\n    act PGameControllerWarning 97\n      flags 0x2\n"
                          "      prop PGameControllerWarning.m_RootSprite int 96\n    end\n"
                          "    child VKSprite 96\n      flags 0x112\n"
                          "      prop VKSprite.m_MaterialID resource GMAT \"red\" \"\"\n    end\n  end\n");
  tools::PadScriptWriter pad;
  pad.Connect(0).Buttons(30, PAD_CROSS).Buttons(31, 0).Disconnect(50).Connect(80);
  ASSERT_TRUE(pad.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvo(disc, {"--input", disc + "/pad.txt"}, 120);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  int resumed = Find(g, "game over 101 pause 100");
  ASSERT_GE(resumed, 0) << Lines(g);
  int shown = Find(g, "PGameControllerWarning 97 shown status 1", resumed);
  ASSERT_GE(shown, 0) << Lines(g);
  int frame = -1;
  for (int i = shown; i >= 0 && frame < 0; i--)
    if (std::sscanf(g[i].c_str(), "watch 59 frame %d", &frame) != 1) frame = -1;
  ASSERT_GT(frame, 0) << Lines(g);
  int opened = Find(g, "game over 101 pause 101 in frame " + std::to_string(frame + 1), shown);
  ASSERT_GE(opened, 0) << Lines(g);
  int hidden = Find(g, "PGameControllerWarning 97 hidden", opened);
  ASSERT_GE(hidden, 0) << Lines(g);
  for (size_t i = (size_t)hidden; i < g.size(); i++) EXPECT_EQ(g[i].find("game over 101 pause"), std::string::npos) << g[i];
}

}  // namespace pause_test
}  // namespace
