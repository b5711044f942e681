// The game's switches: the bit-array helpers, the switch groups with their
// clearing points and names, and the acts TRFlag and TRCheckButton.
#include "GAME/core/switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GAME/gametest.h"
#include "VK/vkact.h"
#include "VK/vkinput.h"
#include "VK/vksstor.h"

namespace {
namespace switches_test {

namespace {

// A TRFlag with its key, type and targets.
std::string Flag(int id, int key, int type, int onTrue = 0, int onFalse = 0, int onDeactivate = 0) {
  std::string s = "  act TRFlag " + std::to_string(id) + "\n    prop TRFlag.m_Key int " + std::to_string(key) +
                  "\n    prop TRFlag.m_Type int " + std::to_string(type) + "\n";
  if (onTrue) s += "    prop TRFlag.m_OnTrue id " + std::to_string(onTrue) + "\n";
  if (onFalse) s += "    prop TRFlag.m_OnFalse id " + std::to_string(onFalse) + "\n";
  if (onDeactivate) s += "    prop VKAct.m_OnDeactivate id " + std::to_string(onDeactivate) + "\n";
  return s + "  end\n";
}


bool TemplateActive(int id) { return vkGame.GetMapObj(id)->IsOnFlag(VKF_ACTIVE); }

}  // namespace

TEST(BitArrays, SetClearTestCountAndFind) {
  uint32_t bits[2] = {};
  for (int i : {0, 5, 31, 32, 63}) SetBit(bits, 64, i);
  SetBit(bits, 64, 64);  // outside: ignored
  SetBit(bits, 64, -1);
  SetBit(bits, 40, 45);  // beyond the given length
  EXPECT_EQ(bits[0], 0x80000021u);
  EXPECT_EQ(bits[1], 0x80000001u);
  EXPECT_EQ(TestBit(bits, 64, 63), 1);
  EXPECT_EQ(TestBit(bits, 63, 63), 0);
  EXPECT_EQ(TestBit(bits, 64, -3), 0);
  EXPECT_EQ(CountBits(bits, 64), 5);
  EXPECT_EQ(CountBits(bits, 32), 3);
  EXPECT_EQ(CountBits(bits, 0), 0);
  struct Case {
    int length, rank, index;
  } cases[] = {{64, 0, 0}, {64, 2, 31}, {64, 4, 63}, {64, 5, -1}, {32, 3, -1}, {0, 0, -1}, {64, -1, -1}};
  for (const Case &c : cases) EXPECT_EQ(FindBit(bits, c.length, c.rank), c.index) << c.length << " " << c.rank;
  ClrBit(bits, 64, 31);
  ClrBit(bits, 64, 99);
  EXPECT_EQ(bits[0], 0x21u);
}

// Switch n is bit n % 32 of word n / 32. A new game clears 0-255, a level
// start 192-255; the boot group (263 among it) stays.
TEST_F(Game, SwitchGroupsAndTheirClearingPoints) {
  Level("plain", kWorld);
  Config("#start\nplain\n");
  for (int n : {5, 130, 200, 263}) vkGame.SetSwitch(n, 1);
  EXPECT_EQ(vkGame.m_GameSwitches[0], 0x20u);
  EXPECT_EQ(vkGame.m_GameSwitches[4], 0x4u);
  EXPECT_EQ(vkGame.m_GameSwitches[6], 0x100u);
  EXPECT_EQ(vkGame.m_GameSwitches[8], 0x80u);
  vkGame.LoadGame("plain");
  vkGame.Start();
  EXPECT_EQ(vkGame.TestSwitch(200), 0);
  EXPECT_EQ(vkGame.TestSwitch(130), 1);
  vkGame.InitGameState();
  EXPECT_EQ(vkGame.TestSwitch(5), 0);
  EXPECT_EQ(vkGame.TestSwitch(130), 0);
  EXPECT_EQ(vkGame.TestSwitch(263), 1);
  vkGame.SetSwitch(200, 1);
  vkGame.ClearTempSwitches();
  EXPECT_EQ(vkGame.TestSwitch(200), 0);
  EXPECT_EQ(vkGame.TestSwitch(263), 1);
}

TEST(SwitchNames, NamesAndStandardNames) {
  struct Case {
    int number;
    const char *name, *standard;
  } cases[] = {
      {0, "MazeRay", "B#0"},       {10, "SoccerEnabled", "B#10"}, {11, "", "B#11"},  {127, "", "B#127"},
      {128, "", "S#0"},            {200, "", "T#8"},              {256, "TitleQS", "R#0"},
      {262, "Demo6", "R#6"},       {263, "AttractMode", "R#7"},   {300, "", "R#44"}, {383, "", "R#127"},
  };
  for (const Case &c : cases) {
    const char *name = ZuvoGame::GetSwitchName(c.number);
    ASSERT_NE(name, nullptr) << c.number;
    EXPECT_STREQ(name, c.name) << c.number;
    char standard[8];
    ZuvoGame::PrintStandardSwitchName(standard, c.number);
    EXPECT_STREQ(standard, c.standard);
  }
  for (int outside : {-1, 384}) {
    EXPECT_EQ(ZuvoGame::GetSwitchName(outside), nullptr);
    char standard[8];
    ZuvoGame::PrintStandardSwitchName(standard, outside);
    EXPECT_STREQ(standard, "<none>");
  }
}

// Keys count from 1. Setting, clearing and toggling end the act with its
// template (which fires its own target); a test ends it without its
// template and fires the target of the switch's state.
TEST_F(Game, TRFlagSetsClearsTogglesAndTests) {
  Level("flags", std::string("world VKWorld 1\n  flags 0x12\n") + Flag(10, 6, 1, 0, 0, 40) + Flag(11, 6, 3) +
                     Flag(12, 6, 2) + Flag(13, 6, 0, 30, 31) + Flag(14, 0, 1) + Flag(15, 385, 1) +
                     Flag(16, 384, 7) + Flag(17, 6, 0) + MarkAct(30, "True") + MarkAct(31, "False") +
                     MarkAct(40, "Chained") + "end\n");
  Config("#start\nflags\n");
  vkGame.LoadGame("flags");
  vkGame.Start();
  VKRequest(10, 1, 1);  // set switch 5
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
  EXPECT_FALSE(TemplateActive(10));
  EXPECT_TRUE(Marked("Chained"));
  VKRequest(13, 1, 1);  // test: on
  EXPECT_TRUE(Marked("True"));
  EXPECT_FALSE(Marked("False"));
  EXPECT_TRUE(TemplateActive(13));
  EXPECT_FALSE(VKBase::GetObj(13)->IsOnFlag(VKF_ACTIVE));
  VKRequest(11, 1, 1);  // toggle: off
  EXPECT_EQ(vkGame.TestSwitch(5), 0);
  VKRequest(13, 1, 1);
  EXPECT_TRUE(Marked("False"));
  VKRequest(11, 1, 1);  // toggle twice: back on
  EXPECT_EQ(vkGame.TestSwitch(5), 1);
  VKRequest(12, 1, 1);  // clear
  EXPECT_EQ(vkGame.TestSwitch(5), 0);
  VKRequest(17, 1, 1);  // a test without targets only ends
  EXPECT_FALSE(VKBase::GetObj(17)->IsOnFlag(VKF_ACTIVE));
  // Keys 0 and 385 do nothing but end the act; any other type sets.
  uint32_t before[ZuvoGame::kSwitches / 32];
  std::memcpy(before, vkGame.m_GameSwitches, sizeof before);
  VKRequest(14, 1, 1);
  VKRequest(15, 1, 1);
  EXPECT_EQ(std::memcmp(before, vkGame.m_GameSwitches, sizeof before), 0);
  EXPECT_FALSE(TemplateActive(14));
  EXPECT_FALSE(TemplateActive(15));
  VKRequest(16, 1, 1);
  EXPECT_EQ(vkGame.TestSwitch(383), 1);
}

// Only a press made while the act waits fires it; a button outside the
// table never does.
TEST_F(Game, TRCheckButtonFiresOnANewPressOnly) {
  Level("button", "world VKWorld 1\n  flags 0x12\n"
                  "  act TRCheckButton 10\n    prop TRCheckButton.m_Button int 2\n"
                  "    prop TRCheckButton.m_OnPressed id 30\n  end\n"
                  "  act TRCheckButton 11\n    prop TRCheckButton.m_Button int 4\n"
                  "    prop TRCheckButton.m_OnPressed id 30\n  end\n" +
                      MarkAct(30, "Pressed") + "end\n");
  Config("#start\nbutton\n");
  vkGame.LoadGame("button");
  vkGame.Start();
  VKRequest(10, 1, 1);
  VKRequest(11, 1, 1);
  auto *start = static_cast<VKAct *>(VKBase::GetObj(10));
  auto *outside = static_cast<VKAct *>(VKBase::GetObj(11));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(outside, nullptr);
  VKInput *in = In();
  in->button = in->buttonold = 0x400000;  // held from before
  start->Execute();
  EXPECT_FALSE(Marked("Pressed"));
  in->button = 0x4000000;  // another button
  in->buttonold = 0;
  start->Execute();
  EXPECT_FALSE(Marked("Pressed"));
  in->button = 0xFFFFFFFF;
  outside->Execute();
  EXPECT_FALSE(Marked("Pressed"));
  in->button = 0x400000;
  start->Execute();
  EXPECT_TRUE(Marked("Pressed"));
  EXPECT_FALSE(start->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(TemplateActive(10));
}

}  // namespace switches_test
}  // namespace
