// The debug text sprite, the spin, watch and music fade-out acts.
#include "GAME/core/dmisc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vksound.h"

namespace {
namespace dmisc_test {

namespace {

std::string Queue() {
  std::string s;
  for (int i = 0; i < linenum; i++)
    s += std::to_string(str[i].x) + "," + std::to_string(str[i].y) + ":" + str[i].szoveg + "|";
  return s;
}

class MusicLog : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  int fading = 0;
  int Init() override { return 1; }
  void Exit() override {}
  int FadeOutMusic(int v) override {
    log.push_back("fade " + std::to_string(v));
    return 1;
  }
  int IsMusicFading() override { return fading; }
  int StopMusic() override {
    log.push_back("stop");
    return 1;
  }
};

}  // namespace

// The first sprite made is the debug sprite, coloured by the last template
// made; the queue holds 100 texts of at most 59 characters; the formats.
TEST(DebugSprite, QueueFormatsAndLimits) {
  {
    VKShowSpriteProps props;
    props.m_ColR = 200;
    props.m_ColG = 10;
    props.m_ColB = 300;
    EXPECT_EQ(debugpropsptr, &props);
    VKShowSprite first;
    EXPECT_EQ(debugptr, &first);
    EXPECT_EQ(first.m_r, 200);
    {
      VKShowSprite second;
      EXPECT_EQ(debugptr, &first);
      EXPECT_EQ(second.m_r, 0);
    }
    EXPECT_EQ(debugptr, nullptr);  // destroying either one clears it
  }
  EXPECT_EQ(debugpropsptr, nullptr);
  VKShowSprite s;
  ASSERT_EQ(debugptr, &s);
  EXPECT_EQ(s.m_r, 255);  // no template: white
  s.ShowHex(1, 2, 26);
  s.ShowNum(1, 2, 255);
  s.ShowDec(1, 2, -5);
  s.ShowReal(1, 2, 1.5f);
  s.ShowSetColor(1, 2, 0x180);
  s.ShowAsc(3, 4, std::string(70, 'a').c_str());
  EXPECT_EQ(Queue(), "1,2:0000001A|1,2:ff|1,2:-5|1,2:1.50|3,4:" + std::string(59, 'a') + "|");
  EXPECT_EQ(str[4].b, (int8_t)-128);
  EXPECT_EQ(str[4].r, 1);
  for (int i = linenum; i < 100; i++) s.ShowDec(0, 0, i);
  EXPECT_EQ(linenum, 100);
  s.ShowAsc(0, 0, "dropped");
  EXPECT_EQ(linenum, 100);
  EXPECT_STREQ(str[99].szoveg, "99");
  VKMatrix m;
  m.MakeIdentity();
  s.Render(m);
  EXPECT_EQ(linenum, 0);
  s.ShowAsc(0, 0, "again");
  EXPECT_EQ(linenum, 1);
}

// JQRotAct turns the axes it found at activation by the accumulated angles
// and leaves the translation to others; JQBrickWatchAct queues the world
// position through the debug sprite at x 64, y 64, 80 and 96.
TEST_F(Game, SpinAndWatch) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  child VKBrick 2\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 1.5 -2 3\n"
       "    act JQRotAct 3\n      flags 0x2\n      prop JQRotAct.m_ry real 0.5\n    end\n"
       "    act JQBrickWatchAct 4\n      flags 0x2\n    end\n  end\n"
       "  child VKShowSprite 51\n    flags 0x12\n  end\nend\n");
  ASSERT_NE(debugptr, nullptr);
  linenum = 0;
  vkGame.Execute();
  EXPECT_EQ(Queue(), "64,64:X    1.50|64,80:Y   -2.00|64,96:Z    3.00|");
  auto *b = Obj<VKBrick>(2);
  VKMatrix expected;
  expected.MakeIdentity();
  expected.YRot(0.5f);
  EXPECT_EQ(b->mtx.m_Value.vx.x, expected.vx.x);
  b->mtx.m_Value.t.x = 7;
  vkGame.Draw();
  EXPECT_EQ(linenum, 0);
  vkGame.Execute();
  expected.MakeIdentity();
  expected.YRot(1.0f);
  EXPECT_EQ(b->mtx.m_Value.vz.z, expected.vz.z);
  EXPECT_EQ(b->mtx.m_Value.t.x, 7.0f);
}

// The fade-out asks for the fade, waits while the music fades, then stops
// it and ends.
TEST_F(Game, MusicFadeOut) {
  Play("world VKWorld 1\n  flags 0x12\n  act JQMusicFadeOut 2\n  end\nend\n");
  VKSoundSystem *saved = vkSoundSystem;
  {
    MusicLog music;
    vkSoundSystem = &music;
    auto *act = Obj<VKAct>(2);
    music.fading = 1;
    act->Activate(0);
    act->Execute();
    EXPECT_TRUE(act->IsOnFlag(VKF_ACTIVE));
    music.fading = 0;
    act->Execute();
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(music.log, (std::vector<std::string>{"fade 0", "stop"}));
  }
  vkSoundSystem = saved;
}

}  // namespace dmisc_test
}  // namespace
