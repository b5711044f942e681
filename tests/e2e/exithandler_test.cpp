// The level's load wrapper through the program: the level fades in from
// black, and a level exit takes the player's control, fades out, shows the
// saving message and writes the player's game and the settings to the card
// before the next level starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/zuvorun.h"

using namespace e2e;

TEST(ExitHandler, FadesInThenSavesOnTheWayToTheNextLevel) {
  std::string levels =
      "level one\n"
      "texture red solid size 256 256 color 1 0 0\nmaterial red texture red\n"
      "texture black solid size 256 256 color 0 0 0\nmaterial black texture black\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  act PExitHandler 10\n    flags 0x2\n    prop PExitHandler.m_BlackSprite id 20\n"
      "    prop PExitHandler.m_SaveSprite id 21\n  end\n"
      "  act TRTestCard 11\n    flags 0x2\n    prop TRTestCard.m_nFrame int 2\n"
      "    prop TRTestCard.m_Operation text \"save\"\n    prop TRTestCard.m_Player text \"ABC\"\n  end\n"
      "  act VKWait 12\n    flags 0x2\n    prop VKWait.m_FlyBack int 70\n    prop VKWait.m_OnEnd id 13\n  end\n"
      "  act VKLoad 13\n    prop VKLoad.m_FileName text \"two\"\n  end\n"
      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n"
      "  child VKSprite 19\n    flags 0x12\n    prop VKSprite.m_MaterialID resource GMAT \"red\" \"\"\n"
      "    prop VKSprite.m_Priority int 1\n  end\n"
      "  child VKSprite 20\n    flags 0x112\n    prop VKSprite.m_MaterialID resource GMAT \"black\" \"\"\n  end\n"
      "  child VKBrick 21\n    flags 0x112\n  end\n"
      "  child TRPlayer 50\n    flags 0x12\n    act VKTestPlayer 51\n      flags 0x2\n    end\n  end\n"
      "end\n"
      "level two\nworld VKWorld 1\n  flags 0x12\nend\n";
  std::string disc = MakeDisc("exithandler", "#start\none\n#levels\nOne:one\nTwo:two\n", levels);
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
  EXPECT_GE(Find(g, "f" + std::to_string(frame) + " player message 'CTL0'", request - 2), 0) << Lines(g);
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
