// The menu's chained acts through the program: a pad-reader options page
// (cross, a stick held from a reader's activation, the volume from a board,
// the settings saved, the picture moved and widened) and the card watch
// while the card is pulled and put back at set frames. Read back from the
// acts' "game:" lines, the display registers and the card folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/zuvorun.h"
#include "GAME/core/vkmcard.h"
#include "platform/pad/pad.h"
#include "tools/lib/padscript.h"

namespace {
namespace menuacts_test {

using namespace e2e;

namespace {

// Reader 10 runs from the start: cross fires A, PSetBGMVolume 31 on the
// board "VOL 7" (Select 40 is wired too); its end saves the settings (32)
// and starts reader 12, whose Up runs five PSetScreenOffset acts (33..37,
// type 0, value 10) in a chain and then PSetScreenSize 38 (16:9).
std::string OptionsLevel() {
  std::string s = "world VKWorld 1\n  flags 0x12\n"
                  "  act PCheckJoy 10\n    flags 0x2\n    prop PCheckJoy.m_Action_A id 31\n"
                  "    prop PCheckJoy.m_Action_Select id 40\n  end\n"
                  "  act PCheckJoy 12\n    prop PCheckJoy.m_Action_Up id 33\n  end\n"
                  "  act VKAct 40\n  end\n"
                  "  child JQTextModel 30\n    flags 0x12\n    prop JQTextModel.text text \"VOL 7\"\n"
                  "    prop JQTextModel.dispw int 8\n    prop JQTextModel.disph int 1\n"
                  "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n"
                  "    act PSetBGMVolume 31\n      prop VKAct.m_OnDeactivate id 32\n    end\n  end\n"
                  "  act PSaveSettings 32\n    prop VKAct.m_OnDeactivate id 12\n  end\n";
  for (int id = 33; id <= 37; id++)
    s += "  act PSetScreenOffset " + std::to_string(id) + "\n    prop PSetScreenOffset.m_Value int 10\n" +
         "    prop VKAct.m_OnDeactivate id " + std::to_string(id + 1) + "\n  end\n";
  s += "  act PSetScreenSize 38\n    prop PSetScreenSize.m_Size int 1\n  end\n";
  return s + "end\n";
}

// The y field of the last DISPLAY2 register write.
int LastDisplayY(const ZuvoRun &r) {
  int y = -1;
  for (const std::string &l : r.lines)
    if (l.rfind("gs: priv 00a0 ", 0) == 0) y = (int)((std::stoull(l.substr(14), nullptr, 16) >> 12) & 0x7FF);
  return y;
}

}  // namespace

TEST(MenuActs, APadReaderOptionsPage) {
  const std::string card = NewCard("menuacts_opts");
  std::string disc = MakeDisc("menuacts_opts", "#start\nmenu\n", "level menu\n" + OptionsLevel());
  tools::PadScriptWriter pad;
  pad.Connect(0).LeftStick(15, 128, 0).Buttons(30, plat::PAD_CROSS).Buttons(31, 0);
  ASSERT_TRUE(pad.Save(disc + "/pad.txt"));
  ZuvoRun r = RunZuvo(disc, {"--input", disc + "/pad.txt", "--card", card}, 75);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  int a = Find(r.game, "pad 10 fires A -> 31");
  int up = Find(r.game, "pad 12 fires Up -> 33");
  ASSERT_GE(a, 0) << Lines(r.game);
  ASSERT_GT(up, a) << Lines(r.game);
  EXPECT_EQ(Find(r.game, "pad 10 fires Select"), -1);
  EXPECT_GE(Find(r.game, "PSetBGMVolume 31 volume 7", a), 0);
  EXPECT_GE(Find(r.game, "PSaveSettings 32 result 1", a), 0);
  EXPECT_GE(Find(r.game, "PSetScreenOffset 37 offset 0 -40", up), 0) << Lines(r.game);
  EXPECT_GE(Find(r.game, "PSetScreenSize 38 size 1", up), 0);
  // The stick held from reader 12's activation fires in its 10th frame.
  auto frameOf = [&](int line) { return std::stoi(r.game[line].substr(r.game[line].rfind(' ') + 1)); };
  EXPECT_EQ(frameOf(up) - frameOf(a), 9) << Lines(r.game);
  // The picture 40 lines up: the display's y start 40 below the first one written.
  int first = -1;
  for (const std::string &l : r.lines)
    if (first < 0 && l.rfind("gs: priv 00a0 ", 0) == 0) first = (int)((std::stoull(l.substr(14), nullptr, 16) >> 12) & 0x7FF);
  EXPECT_EQ(LastDisplayY(r), first - 40);
  // The settings record on the card holds the music volume level 7 (word 28).
  std::vector<unsigned char> settings = testutil::read_file(SavePath(card, "ZAVURE-27381"));
  uint32_t cks = 0;
  ASSERT_GE(settings.size(), 32u);
  ASSERT_EQ(VKMemoryCard::CheckFile(settings.data(), (int)settings.size(), &cks), 1);
  EXPECT_EQ(settings[28] | settings[29] << 8 | settings[30] << 16 | settings[31] << 24, 7);
}

// The card watch reports the card in its first frame, then its removal and
// its return, once each, as --card-pull takes it out and puts it back.
TEST(MenuActs, TheCardWatchSeesTheCardPulledAndPutBack) {
  const std::string card = NewCard("menuacts_card");
  std::string disc = MakeDisc("menuacts_card", "#start\nmenu\n",
                              "level menu\nworld VKWorld 1\n  flags 0x12\n"
                              "  act PCheckMemoryCard 10\n    flags 0x2\n    prop PCheckMemoryCard.m_Inserted int 20\n"
                              "    prop PCheckMemoryCard.m_Removed id 21\n  end\n"
                              "  act VKAct 20\n  end\n  act VKAct 21\n  end\nend\n");
  ZuvoRun r = RunZuvo(disc, {"--card", card, "--card-pull", "30,60"}, 90);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  // The driver finds the card only after its first polls: the first frame
  // reports no card, the next change the card with its save directory.
  EXPECT_EQ(Select(r.game, "PCheckMemoryCard 10 "),
            (std::vector<std::string>{"removed -> 21", "inserted -> 20", "removed -> 21", "inserted -> 20"}))
      << Lines(r.game);
  std::vector<int64_t> blanks = BlankOfLines(r);
  std::vector<int64_t> at;
  for (size_t i = 0; i < r.lines.size(); i++)
    if (r.lines[i].rfind("game: PCheckMemoryCard", 0) == 0) at.push_back(blanks[i]);
  ASSERT_EQ(at.size(), 4u);
  EXPECT_LT(at[1], at[2]);
  EXPECT_GE(at[2], 30);  // not before the pull
  EXPECT_GE(at[3], 60);
}

}  // namespace menuacts_test
}  // namespace
