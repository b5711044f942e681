// The level's load wrapper through the program: the level fades in from
// black, and a level exit takes the player's control, fades out, shows the
// saving message and writes the player's game and the settings to the card
// before the next level starts; a card whose game was replaced, a failed
// write and a demo game take their own ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"

namespace {
namespace exithandler_test {

using namespace e2e;

namespace {

// A card operation of the fixture act once the level has run some frames.
struct CardOp {
  int frame;
  const char *operation, *player;
};

// Level one (or another name): the exit handler 10 with its black sprite 20 over the red
// sprite 19 and its message bricks (saving 21, error 22, auto-save off 23,
// not the same card 24), the card operations, and after 70 frames a load
// of level two.
std::string Levels(const std::vector<CardOp> &ops, const std::string &one) {
  std::string cards;
  int id = 30;
  for (const CardOp &op : ops)
    cards += "  act TRTestCard " + std::to_string(id++) + "\n    flags 0x2\n    prop TRTestCard.m_nFrame int " +
             std::to_string(op.frame) + "\n    prop TRTestCard.m_Operation text \"" + op.operation +
             "\"\n    prop TRTestCard.m_Player text \"" + op.player + "\"\n  end\n";
  std::string messages;
  for (int m = 21; m <= 24; m++) messages += "  child VKBrick " + std::to_string(m) + "\n    flags 0x112\n  end\n";
  return "level " + one + "\n" +
         "texture red solid size 256 256 color 1 0 0\nmaterial red texture red\n"
         "texture black solid size 256 256 color 0 0 0\nmaterial black texture black\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  act PExitHandler 10\n    flags 0x2\n    prop PExitHandler.m_BlackSprite id 20\n"
         "    prop PExitHandler.m_SaveSprite id 21\n    prop PExitHandler.m_ErrorSprite id 22\n"
         "    prop PExitHandler.m_AutoSaveOffSprite id 23\n    prop PExitHandler.m_NotSameCard id 24\n  end\n" +
         cards +
         "  act VKWait 12\n    flags 0x2\n    prop VKWait.m_FlyBack int 70\n    prop VKWait.m_OnEnd id 13\n  end\n"
         "  act VKLoad 13\n    prop VKLoad.m_FileName text \"two\"\n  end\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n"
         "  child VKSprite 19\n    flags 0x12\n    prop VKSprite.m_MaterialID resource GMAT \"red\" \"\"\n"
         "    prop VKSprite.m_Priority int 1\n  end\n"
         "  child VKSprite 20\n    flags 0x112\n    prop VKSprite.m_MaterialID resource GMAT \"black\" \"\"\n  end\n" +
         messages +
         "  child TRPlayer 50\n    flags 0x12\n    act VKTestPlayer 51\n      flags 0x2\n    end\n  end\n"
         "end\n"
         "level two\nworld VKWorld 1\n  flags 0x12\nend\n";
}

std::string Disc(const std::string &name, const std::vector<CardOp> &ops, const std::string &one = "one") {
  return MakeDisc(name, "#start\n" + one + "\n#loader\n" + one + "\n#levels\nOne:" + one + "\nTwo:two\n", Levels(ops, one));
}

// A new card (the folder `name`) on which a first run saved the game of
// player ABC, and that game's file as it was written.
std::vector<unsigned char> CardWithAGame(const std::string &name, std::string &card) {
  std::string disc = Disc(name + "_first", {{2, "save", "ABC"}});
  card = NewCard(name);
  ZuvoRun first = RunZuvo(disc, {"--card", card}, 10);
  EXPECT_EQ(first.result.status, 0) << first.result.out << first.result.err;
  return testutil::read_file(SavePath(card, "ZUVO_ABC"));
}

// A run on the card of CardWithAGame that loads player ABC's game, whose
// first write to the card fails, with the presses given: the index of the
// game line that shows the error notice (before frame 150), -1 when the
// run did not get there.
int RunWithAFailedWrite(const std::string &name, const std::string &card, const Presses &in, ZuvoRun &r) {
  std::string disc = Disc(name, {{2, "load", "ABC"}});
  r = RunZuvo(disc, {"--card", card, "--card-fail-write", "1", "--input", in.Save(disc)}, 190);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  EXPECT_GE(Find(g, "card load ABC -> 1"), 0) << Lines(g);
  EXPECT_LT(FrameOf(g, "exit handler 10 status 9 in frame "), 150) << Lines(g);
  return Find(g, "exit handler 10 status 9 in frame ");
}

}  // namespace

TEST(ExitHandler, FadesInThenSavesOnTheWayToTheNextLevel) {
  std::string disc = Disc("exithandler", {{2, "save", "ABC"}});
  std::string card = NewCard("exithandler");
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc, {"--card", card, "--shot-dir", shots, "--shot-frames", "5,25,45"}, 170);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  EXPECT_GE(Find(g, "card save ABC -> 1"), 0) << Lines(g);
  int in = Find(g, "exit handler 10 faded in in frame 51");
  ASSERT_GE(in, 0) << Lines(g);
  int request = Find(g, "exit handler 10 status 1 in frame ", in);
  ASSERT_GE(request, 0) << Lines(g);
  int frame = 0;
  ASSERT_EQ(std::sscanf(g[request].c_str(), "exit handler 10 status 1 in frame %d", &frame), 1);
  EXPECT_GE(FindInFrame(g, "player message 'CTL0'", frame, request - 2), 0) << Lines(g);
  int shown = Find(g, "exit handler 10 status 7 ", request);
  int saved = Find(g, "exit handler 10 saved in frame ", request);
  int loads = Find(g, "exit handler 10 loads two", request);
  int start = Find(g, "start two.VKE", request);
  ASSERT_GE(shown, 0) << Lines(g);
  EXPECT_GT(saved, shown) << Lines(g);
  EXPECT_GT(loads, saved) << Lines(g);
  EXPECT_GT(start, loads) << Lines(g);
  EXPECT_TRUE(std::filesystem::exists(SavePath(card, "ZUVO_ABC")));
  EXPECT_TRUE(std::filesystem::exists(SavePath(card, kCardSaveDir)));

  // Black at the start, half dark after 25 steps of 0.02, clear by then.
  int reds[3] = {};
  const char *names[3] = {"/frame000005.png", "/frame000025.png", "/frame000045.png"};
  for (int i = 0; i < 3; i++) {
    Png p;
    ASSERT_TRUE(ReadPng(shots + names[i], p)) << names[i];
    reds[i] = (int)(p.at(100, 100) & 0xFF);
  }
  EXPECT_LT(reds[0], reds[1]);
  EXPECT_LT(reds[1], reds[2]);
  EXPECT_NEAR(reds[1], reds[2] / 2, reds[2] / 8) << reds[0] << " " << reds[1] << " " << reds[2];
}

// The player's game on the card was replaced after this game loaded it:
// the handler shows the card notice instead of saving; triangle asks
// whether to switch auto-save off, triangle again switches it off and the
// next level loads without a save (the other game and no settings stay).
TEST(ExitHandler, AReplacedGameOnTheCardIsNotOverwritten) {
  std::string disc = Disc("notsamecard", {{2, "save", "ABC"}, {3, "load", "ABC"}, {4, "replace", ""}});
  std::string card = NewCard("notsamecard");
  Presses in(150);
  in.Tap(plat::PAD_TRIANGLE).Switch(10).Tap(plat::PAD_TRIANGLE);
  ZuvoRun r = RunZuvo(disc, {"--card", card, "--input", in.Save(disc)}, 190);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  for (const char *line : {"card save ABC -> 1", "card load ABC -> 1", "card replace -> 1"})
    ASSERT_GE(Find(g, line), 0) << line << "\n" << Lines(g);
  std::vector<unsigned char> other = testutil::read_file(SavePath(card, "ZUVO_ABC"));
  int notice = Find(g, "exit handler 10 status 13 in frame ");
  ASSERT_GE(notice, 0) << Lines(g);
  EXPECT_GT(Find(g, "exit handler 10 status 8 in frame "), Find(g, "exit handler 10 status 7 in frame ")) << Lines(g);
  EXPECT_LT(FrameOf(g, "exit handler 10 status 13 in frame "), 150) << Lines(g);
  int asked = Find(g, "exit handler 10 status 11 in frame ", notice);
  ASSERT_GE(asked, 0) << Lines(g);
  int off = Find(g, "exit handler 10 auto-save off", asked);
  ASSERT_GE(off, 0) << Lines(g);
  int loads = Find(g, "exit handler 10 loads two", off);
  EXPECT_GT(Find(g, "start two.VKE", loads), loads) << Lines(g);
  EXPECT_EQ(Find(g, "exit handler 10 saved"), -1) << Lines(g);
  EXPECT_EQ(testutil::read_file(SavePath(card, "ZUVO_ABC")), other);
  EXPECT_FALSE(std::filesystem::exists(SavePath(card, kCardSaveDir)));
}

// The first write to the card fails: the error notice shows; cross tries
// again, the saving message shows its ten frames once more and this time
// the game and the settings are written before level two starts.
TEST(ExitHandler, CrossRetriesAFailedSave) {
  std::string card;
  const std::vector<unsigned char> before = CardWithAGame("failwrite", card);
  ASSERT_FALSE(before.empty());

  Presses in(150);
  in.Tap(plat::PAD_CROSS);
  ZuvoRun r;
  int error = RunWithAFailedWrite("failwrite", card, in, r);
  const std::vector<std::string> &g = r.game;
  ASSERT_GE(error, 0) << Lines(g);
  int again = Find(g, "exit handler 10 status 7 in frame ", error);
  ASSERT_GE(again, 0) << Lines(g);
  int saved = Find(g, "exit handler 10 saved in frame ", again);
  ASSERT_GE(saved, 0) << Lines(g);
  int loads = Find(g, "exit handler 10 loads two", saved);
  EXPECT_GT(Find(g, "start two.VKE", loads), loads) << Lines(g);
  EXPECT_NE(testutil::read_file(SavePath(card, "ZUVO_ABC")), before);
  EXPECT_TRUE(std::filesystem::exists(SavePath(card, kCardSaveDir)));
}

// The first write to the card, the game's, fails: the error notice shows
// and the settings are not written after it; triangle asks whether to
// switch auto-save off and triangle again loads level two, the card
// holding the game as it was and no settings.
TEST(ExitHandler, AFailedSaveWritesNoSettings) {
  std::string card;
  const std::vector<unsigned char> before = CardWithAGame("failnosettings", card);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(std::filesystem::exists(SavePath(card, kCardSaveDir)));

  Presses in(150);
  in.Tap(plat::PAD_TRIANGLE).Switch(10).Tap(plat::PAD_TRIANGLE);
  ZuvoRun r;
  int error = RunWithAFailedWrite("failnosettings", card, in, r);
  const std::vector<std::string> &g = r.game;
  ASSERT_GE(error, 0) << Lines(g);
  int asked = Find(g, "exit handler 10 status 11 in frame ", error);
  ASSERT_GE(asked, 0) << Lines(g);
  int loads = Find(g, "exit handler 10 loads two", asked);
  ASSERT_GE(loads, 0) << Lines(g);
  EXPECT_GT(Find(g, "start two.VKE", loads), loads) << Lines(g);
  EXPECT_EQ(Find(g, "exit handler 10 saved"), -1) << Lines(g);
  EXPECT_EQ(Find(g, "exit handler 10 status 7 in frame ", error), -1) << Lines(g);
  EXPECT_EQ(testutil::read_file(SavePath(card, "ZUVO_ABC")), before);
  EXPECT_FALSE(std::filesystem::exists(SavePath(card, kCardSaveDir)));
}

// A demo game (a level whose name ends in "demo", played back in the
// attract loop) never saves: the load request goes through in the frame
// after it came, without the fade and without touching the card.
TEST(ExitHandler, ADemoGameLoadsAtOnce) {
  std::string disc = Disc("demogame", {}, "onedemo");
  std::string card = NewCard("demogame");
  auto before = Contents(card);
  ZuvoRun r = RunZuvo(disc, {"--card", card}, 90);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  int request = FrameOf(g, "exit handler 10 status 1 in frame ");
  ASSERT_GT(request, 0) << Lines(g);
  EXPECT_EQ(FrameOf(g, "exit handler 10 status 5 in frame "), request + 1) << Lines(g);
  EXPECT_EQ(FrameOf(g, "exit handler 10 loads two in frame "), request + 1) << Lines(g);
  EXPECT_GE(Find(g, "start two.VKE"), 0) << Lines(g);
  EXPECT_EQ(Find(g, "exit handler 10 status 7 "), -1) << Lines(g);
  EXPECT_EQ(Contents(card), before);
}

}  // namespace exithandler_test
}  // namespace
