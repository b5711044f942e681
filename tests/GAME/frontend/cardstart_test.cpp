// The memory-card acts of the start-up levels: the first check, the card
// problem pages and the save directory with its icon.
#include "GAME/frontend/cardstart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/padframes.h"
#include "VK/vkinput.h"
#include "platform/ee/trace.h"

namespace {
namespace cardstart_test {

namespace {

class Card : public Game {
 protected:
  // The card in a state, as the driver sees it after its next check.
  void Put(const std::string &state, int64_t failWrite = 0) {
    Game::Card(state, failWrite);
    PS2C_Poll();
    PS2C_ForceCheck();
  }
  // Whether the object's active flag is set, clearing it.
  bool Fired(int id) {
    VKBase *o = VKBase::GetObj(id);
    if (!o || !o->IsOnFlag(VKF_ACTIVE)) return false;
    o->ClrFlag(VKF_ACTIVE);
    return true;
  }
  // The ids among 20..33 whose objects were set active.
  std::string FiredIds() {
    std::string s;
    for (int id = 20; id <= 33; id++)
      if (Fired(id)) s += std::to_string(id) + " ";
    return s;
  }
  static std::string Targets(int from, int to) {
    std::string s;
    for (int id = from; id <= to; id++) s += "  act VKAct " + std::to_string(id) + "\n  end\n";
    return s;
  }
  void Press(uint32_t bits) {
    In()->buttonold = 0;
    In()->button = bits;
  }
};

// The problem-page act: slots 1..9 are ids 21..29, ready at once 30, the
// first-time object 31, ready 32, skipped 33; its deactivation target 34.
std::string MemCardLevel(bool withSlot8) {
  std::string s = "world VKWorld 1\n  flags 0x12\n  act InitMemCard 10\n    prop VKAct.m_OnDeactivate id 34\n";
  for (int i = 1; i <= 9; i++)
    if (i != 8 || withSlot8)
      s += "    prop InitMemCard.m_Slot" + std::to_string(i) + " id " + std::to_string(20 + i) + "\n";
  s += "    prop InitMemCard.m_StartOK_Imm id 30\n    prop InitMemCard.m_DoItFirst id 31\n"
       "    prop InitMemCard.m_StartOK id 32\n    prop InitMemCard.m_StartNOTOK id 33\n  end\n";
  for (int id = 21; id <= 34; id++)
    if (id != 28 || withSlot8) s += "  act VKAct " + std::to_string(id) + "\n  end\n";
  return s + "end\n";
}

}  // namespace

// The first check takes the start branch only for a formatted card with the
// save directory, and ends at once.
TEST_F(Card, FirstCheckNeedsAFormattedCardWithTheDirectory) {
  Play("world VKWorld 1\n  flags 0x12\n  act CheckMCFirst 10\n    prop CheckMCFirst.m_Start id 20\n"
       "    prop CheckMCFirst.m_CheckMC id 21\n  end\n" + Targets(20, 21) + "end\n");
  auto *act = Obj<VKAct>(10);
  struct Case {
    const char *state;
    bool dir;
    const char *fired;
  } cases[] = {{"", true, "20 "}, {"", false, "21 "}, {"removed", true, "21 "}, {"unformatted", true, "21 "}};
  for (const Case &c : cases) {
    std::filesystem::remove_all(card + "/ZAVURE-27381");
    if (c.dir) std::filesystem::create_directories(card + "/ZAVURE-27381");
    Put(c.state);
    act->Activate(0);
    act->Execute();
    EXPECT_EQ(FiredIds(), c.fired) << c.state << " " << c.dir;
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  }
}

// A ready card starts at once; without the not-formatted message the format
// and space tests are off.
TEST_F(Card, AReadyCardStartsAtOnce) {
  for (bool slot8 : {true, false}) {
    Play(MemCardLevel(slot8));
    Put(slot8 ? "" : "full");
    auto *act = Obj<VKAct>(10);
    act->Activate(0);
    EXPECT_EQ(FiredIds(), "30 ");
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(Fired(34));  // ended through its deactivation
    vkGame.Stop();
  }
}

// Without a card: the first-time and no-card messages; the skip bit is
// deaf until the 61st frame, then ends the act with the skipped object one
// frame later, without the deactivation target.
TEST_F(Card, TheSkipBitIsDeafDuringTheWait) {
  Play(MemCardLevel(true));
  Put("removed");
  auto *act = Obj<VKAct>(10);
  act->Activate(0);
  EXPECT_EQ(FiredIds(), "27 31 ");
  for (int frame = 1; frame <= 60; frame++) {
    Press(0x80000);
    act->Execute();
  }
  EXPECT_EQ(FiredIds(), "");
  Press(0x80000);
  act->Execute();  // frame 61: the press is taken
  EXPECT_EQ(FiredIds(), "");
  act->Execute();
  EXPECT_EQ(FiredIds(), "33 ");
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(act->IsOnOldFlag(VKF_ACTIVE));
  EXPECT_FALSE(Fired(34));
}

// The card changing while the pages wait: no card -> not formatted shows
// the no-card leave object and the not-formatted message; 62 frames later a
// ready card ends the act with the ready object.
TEST_F(Card, TheStateFollowsTheCardAfterEachWait) {
  Play(MemCardLevel(true));
  Put("removed");
  auto *act = Obj<VKAct>(10);
  act->Activate(0);
  FiredIds();
  Put("unformatted");
  for (int frame = 1; frame <= 61; frame++) act->Execute();
  EXPECT_EQ(FiredIds(), "");
  act->Execute();  // enters state 2
  EXPECT_EQ(FiredIds(), "22 23 ");
  Put("");
  for (int frame = 2; frame <= 62; frame++) act->Execute();
  EXPECT_EQ(FiredIds(), "");  // state 2 waits one frame longer
  act->Execute();
  EXPECT_EQ(FiredIds(), "32 ");
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
}

namespace {

// The problem pages run through the frame loop: the act 10 of
// MemCardLevel runs from the level's start; the card changes between
// frames as a test case says.
class CardPages : public PadFrames {
 protected:
  void Put(const std::string &state) {
    Game::Card(state);
    PS2C_Poll();
    PS2C_ForceCheck();
  }
  // The card with `units` free: a file on it takes the rest (its entry
  // and one unit a started 1,024 bytes; the file holds no data).
  void Free(int units) {
    std::filesystem::remove(card + "/FILLER");
    Put("");
    int space = 0;
    PS2C_GetState(nullptr, nullptr, &space, nullptr, nullptr);
    ASSERT_GT(space, units + 1);
    std::ofstream(card + "/FILLER").close();
    std::filesystem::resize_file(card + "/FILLER", (uintmax_t)(space - units - 1) * 1024);
    Put("");
    PS2C_GetState(nullptr, nullptr, &space, nullptr, nullptr);
    ASSERT_EQ(space, units);
  }
  void TearDown() override {
    std::filesystem::remove(card + "/FILLER");
    PadFrames::TearDown();
  }
};

std::string RunningMemCardLevel() {
  std::string s = MemCardLevel(true);
  const std::string act = "  act InitMemCard 10\n";
  s.replace(s.find(act), act.size(), act + "    flags 0x2\n");
  return s;
}

}  // namespace

// Each problem state with its objects: the first-time object 31 and the
// state's first message when the act starts in it (no card 27, not
// formatted 28, too little space 29); entering a state later shows the
// leave object of the state before (no card 22, not formatted 24, too
// little space 26) and the state's later message (21, 23, 25). The card is
// looked at again once the wait is over: in the 61st frame of the no-card
// state, the 62nd of the others (the act starts in the level's first
// frame); a ready card then ends the act in the next frame with 32 (no
// leave object), the skip bit pressed anew with 33.
TEST_F(CardPages, TheProblemStatesAndTheirObjects) {
  struct Case {
    const char *start;
    std::vector<std::pair<int, const char *>> changes;  // the card put in that state after the frame
    std::vector<std::pair<int, uint32_t>> presses;
    const char *fired;
  } cases[] = {
      {"full", {}, {}, "1+29 1+31 "},
      {"full", {{1, ""}}, {}, "1+29 1+31 63+32 "},
      {"full", {}, {{62, 0x80000}}, "1+29 1+31 63+33 "},
      {"full", {}, {{61, 0x80000}}, "1+29 1+31 "},  // still in the wait: the press is lost
      {"removed", {}, {{61, 0x80000}}, "1+27 1+31 62+33 "},
      {"removed", {}, {{60, 0x80000}}, "1+27 1+31 "},
      {"full", {{1, "removed"}}, {}, "1+29 1+31 63+21 63+26 "},
      {"full", {{1, "unformatted"}}, {}, "1+29 1+31 63+23 63+26 "},
      {"removed", {{1, "full"}}, {}, "1+27 1+31 62+22 62+25 "},
      {"unformatted", {{1, "full"}}, {}, "1+28 1+31 63+24 63+25 "},
      {"removed", {{1, "full"}, {62, ""}}, {}, "1+27 1+31 62+22 62+25 124+32 "},
      {"removed", {{1, "unformatted"}, {62, "removed"}}, {}, "1+27 1+31 62+22 62+23 124+21 124+24 "},
  };
  std::vector<int> watch;
  for (int id = 21; id <= 33; id++) watch.push_back(id);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.fired);
    Put(c.start);
    Start(RunningMemCardLevel());
    std::string fired = RunFrames(130, c.presses, watch, [&](int f) {
      for (const auto &ch : c.changes)
        if (ch.first == f) Put(ch.second);
    });
    EXPECT_EQ(fired, c.fired);
    vkGame.Stop();
  }
  Put("");
}

// The space the saves need is 89 units: 88 free is the too-little-space
// state, 89 a ready card.
TEST_F(CardPages, EightyNineUnitsAreEnough) {
  struct Case {
    int free;
    const char *fired;
  } cases[] = {{88, "1+29 1+31 "}, {89, "1+30 "}, {0, "1+29 1+31 "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.free);
    Free(c.free);
    Start(RunningMemCardLevel());
    std::vector<int> watch;
    for (int id = 21; id <= 33; id++) watch.push_back(id);
    EXPECT_EQ(RunFrames(1, {}, watch), c.fired);
    vkGame.Stop();
  }
}

// The icon description record: 964 bytes in the card's layout.
TEST(IconSys, TheRecordLayout) {
  uint8_t b[PS2C_ICONSYS_SIZE];
  PS2C_PackIconSys(ZuvoIconSys(), b);
  EXPECT_EQ(std::string((char *)b, 4), "PS2D");
  EXPECT_EQ(b[6], 32);
  EXPECT_EQ(b[12], 96);
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(b[16 + 16 * c + 8], 128);
    EXPECT_EQ(b[16 + 16 * c], 0);
  }
  for (int i = 80; i < 176; i++) EXPECT_EQ(b[i], 0) << i;  // light directions and colours
  EXPECT_EQ(b[176 + 2], 0x40);                              // 0.75f = 0x3F400000
  EXPECT_EQ(b[176 + 3], 0x3F);
  EXPECT_EQ(b[176 + 15], 0);
  EXPECT_EQ(b[192], 0x82);
  EXPECT_EQ(b[193], 0x79);  // full-width Z
  EXPECT_EQ(b[200], 0x81);
  EXPECT_EQ(b[201], 0x40);  // full-width space
  EXPECT_EQ(b[224], 0);
  for (int at : {260, 324, 388}) EXPECT_EQ(std::string((char *)b + at), "zuvo1.ico");
  for (int i = 452; i < PS2C_ICONSYS_SIZE; i++) EXPECT_EQ(b[i], 0) << i;
}

// Every byte of the icon description: the header, the line break of the
// title at byte 32, the background's transparency 96, the four corner
// colours (0, 0, 128, 0) as words, no lights, the ambient 0.75 grey, the
// title "Zuvo Seawanderer" in full-width Shift-JIS characters (capitals
// from 0x8260, small letters from 0x8281, the space 0x8140) and the icon's
// name three times; every other byte zero.
TEST(IconSys, EveryByteOfTheRecord) {
  uint8_t want[PS2C_ICONSYS_SIZE] = {};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) want[at + i] = (uint8_t)(v >> (8 * i));
  };
  std::memcpy(want, "PS2D", 4);
  want[6] = 32;
  put32(12, 96);
  for (int c = 0; c < 4; c++) put32(16 + 16 * c + 8, 128);
  for (int i = 0; i < 3; i++) put32(176 + 4 * i, 0x3F400000u);  // 0.75f
  const char *title = "Zuvo Seawanderer";
  for (int i = 0; title[i]; i++) {
    const char c = title[i];
    const int code = c == ' ' ? 0x8140 : c >= 'a' ? 0x8281 + (c - 'a') : 0x8260 + (c - 'A');
    want[192 + 2 * i] = (uint8_t)(code >> 8);
    want[192 + 2 * i + 1] = (uint8_t)code;
  }
  for (int at : {260, 324, 388}) std::memcpy(want + at, "zuvo1.ico", 9);
  uint8_t b[PS2C_ICONSYS_SIZE];
  PS2C_PackIconSys(ZuvoIconSys(), b);
  for (int i = 0; i < PS2C_ICONSYS_SIZE; i++) EXPECT_EQ(b[i], want[i]) << i;
}

// A card that holds a file under the save directory's name: the act says
// so and ends, writing nothing (the start-up goes on without saves).
TEST_F(Card, SaveInitEndsWithoutADirectoryItCannotMake) {
  File("zuvo.ico", std::string(kIconSize, 'i'));
  Play("world VKWorld 1\n  flags 0x12\n  act PS2SaveInit 10\n    prop VKAct.m_OnDeactivate id 11\n  end\n" +
       Targets(11, 11) + "end\n");
  std::filesystem::remove_all(card + "/ZAVURE-27381");
  { std::ofstream(card + "/ZAVURE-27381") << "a file"; }
  Put("");
  plat::trace_capture(true);
  plat::trace_take();
  auto *act = Obj<VKAct>(10);
  act->Activate(0);
  int frames = 0;
  while (act->IsOnFlag(VKF_ACTIVE) && frames < 10) {
    Frame();
    frames++;
  }
  const std::string t = plat::trace_take();
  plat::trace_capture(false);
  EXPECT_EQ(frames, 2);
  EXPECT_TRUE(Fired(11));
  EXPECT_NE(t.find("game: card save directory missing\n"), std::string::npos) << t;
  EXPECT_TRUE(std::filesystem::is_regular_file(card + "/ZAVURE-27381"));
  std::filesystem::remove(card + "/ZAVURE-27381");
  std::filesystem::create_directories(card + "/ZAVURE-27381");
}

namespace {
std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

// The save directory: made, the icon copied, the description written, the
// game-state files kept at six; a missing or short icon writes neither.
TEST_F(Card, SaveInitWritesTheIconAndItsDescription) {
  std::string icon(kIconSize, '\0');
  for (int i = 0; i < kIconSize; i++) icon[i] = (char)(i * 7 + 3);
  struct Case {
    std::string icon;
    bool written;
  } cases[] = {{icon, true}, {icon.substr(0, 100), false}, {"", false}};
  for (const Case &c : cases) {
    files.clear();
    if (!c.icon.empty()) File("zuvo.ico", c.icon);
    Play("world VKWorld 1\n  flags 0x12\n  act PS2SaveInit 10\n  end\nend\n");
    std::filesystem::remove_all(card + "/ZAVURE-27381");
    Put("");
    auto *act = Obj<VKAct>(10);
    act->Activate(0);
    int frames = 0;
    while (act->IsOnFlag(VKF_ACTIVE) && frames < 100) {
      Frame();
      frames++;
    }
    EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(std::filesystem::is_directory(card + "/ZAVURE-27381"));
    EXPECT_EQ(std::filesystem::exists(SaveFile("zuvo1.ico")), c.written);
    EXPECT_EQ(std::filesystem::exists(SaveFile("icon.sys")), c.written);
    if (c.written) {
      EXPECT_TRUE(ReadAll(SaveFile("zuvo1.ico")) == icon);
      std::string sys = ReadAll(SaveFile("icon.sys"));
      uint8_t want[PS2C_ICONSYS_SIZE];
      PS2C_PackIconSys(ZuvoIconSys(), want);
      EXPECT_TRUE(sys == std::string((char *)want, PS2C_ICONSYS_SIZE));
    }
    int states = 0;
    for (auto &e : std::filesystem::directory_iterator(card + "/ZAVURE-27381")) {
      std::string n = e.path().filename().string();
      if (n.rfind("ZUVO_", 0) == 0 || n.rfind("TEMP_", 0) == 0) states++;
    }
    EXPECT_EQ(states, 6);
    vkGame.Stop();
  }
}

}  // namespace cardstart_test
}  // namespace
