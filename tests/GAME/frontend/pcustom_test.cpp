// The custom controls page: fourteen rows on their boards, edit mode,
// wrap-around, conflict clearing and the configuration table written on
// leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/ctrlconfig.h"
#include "GAME/gametest.h"
#include "GAME/frontend/pcustom.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "PS2/ps2pad.h"
#include "VK/vkinput.h"

namespace {
namespace pcustom_test {

namespace {

enum : int {
  kPage = 50,
  kBoard0 = 200,  // boards 200..213, each with the acts 300 + 2 row (current) and 301 + 2 row (not current)
};

const char *const kRowProps[Custom::kRows] = {"m_DirID",    "m_LookID",    "m_SwimID",  "m_ChargeID", "m_SonarID",
                                              "m_LRollID",  "m_RRollID",   "m_NextObjID", "m_ManCorrID",
                                              "m_ChCamID",  "m_BreakID",   "m_L180ID",  "m_R180ID",   "m_SRollID"};

std::string PageLevel(bool onlyRead) {
  std::string s = "world VKWorld 1\n  flags 0x12\n";
  for (int r = 0; r < Custom::kRows; r++) {
    s += "  child JQTextModel " + std::to_string(kBoard0 + r) +
         "\n    flags 0x12\n    prop JQTextModel.text text \"-\"\n    prop JQTextModel.dispw int 20\n"
         "    prop JQTextModel.disph int 1\n    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n";
    for (int k = 0; k < 2; k++) s += "    act VKAct " + std::to_string(300 + 2 * r + k) + "\n    end\n";
    s += "  end\n";
  }
  s += "  act Custom " + std::to_string(kPage) + "\n";
  for (int r = 0; r < Custom::kRows; r++)
    s += "    prop Custom." + std::string(kRowProps[r]) + " id " + std::to_string(kBoard0 + r) + "\n";
  if (onlyRead) s += "    prop Custom.m_bOnlyRead id 1\n";
  return s + "  end\nend\n";
}

class CustomPage : public Game {
 protected:
  Custom *page = nullptr;

  // The page on the table given (the codes of rows 0..13).
  void Open(const std::vector<int32_t> &table, bool onlyRead = false) {
    for (int r = 0; r < Custom::kRows; r++) pControllerConfig->m_Table[r] = table[r];
    Play(PageLevel(onlyRead));
    page = Obj<Custom>(kPage);
    ASSERT_NE(page, nullptr);
    page->Activate(1);
  }
  // One frame with the buttons newly pressed.
  void Press(uint32_t bits) {
    In()->buttonold = 0;
    In()->button = bits;
    page->Execute();
    In()->buttonold = bits;
    In()->button = 0;
  }
  std::string Text(int row) {
    auto *t = static_cast<JQTextModelProps *>(Obj<JQTextModel>(kBoard0 + row)->GetProps());
    const char *s = t->TextOf(vkGame.m_Language).m_pText;
    return s ? s : "";
  }
  bool Active(int id) { return Obj<VKBase>(id)->IsOnFlag(VKF_ACTIVE); }
};

const std::vector<int32_t> kDefault = {4, 6, 7, 9, 8, 11, 14, 13, 16, 10, 26, 27, 28, 25};
constexpr uint32_t kUp = 0x2000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x10000, kCross = 0x20000,
                   kTriangle = 0x40000;

}  // namespace

// The default table reads back as every row's default input; leaving at
// once writes the same fourteen codes, activates the current row's second
// act and ends the page.
TEST_F(CustomPage, TheDefaultTableReadsBackAndIsWrittenUnchanged) {
  Open(kDefault);
  const char *names[Custom::kRows] = {"DPAD+LSTICK", "L2+R2 BUTTONS", "a BUTTON",    "b BUTTON",   "c BUTTON",
                                      "L1 BUTTON",   "R1 BUTTON",     "L3 BUTTON",   "R3 BUTTON",  "d BUTTON",
                                      "RSTICK DOWN", "RSTICK LEFT",   "RSTICK RIGHT", "RSTICK UP"};
  for (int r = 0; r < Custom::kRows; r++) EXPECT_EQ(Text(r), names[r]) << r;
  EXPECT_TRUE(Active(kPage));
  for (int r = 0; r < Custom::kRows; r++) pControllerConfig->m_Table[r] = -1;
  Press(kTriangle);
  for (int r = 0; r < Custom::kRows; r++) EXPECT_EQ(pControllerConfig->m_Table[r], kDefault[r]) << r;
  EXPECT_TRUE(Active(301));
  EXPECT_FALSE(Active(kPage));
}

// The names follow the language; codes outside the rows' lists read as no
// input; a stick on the look row reads back as that stick and is written
// back unchanged.
TEST_F(CustomPage, NamesByLanguageAndCodesReadBack) {
  vkGame.m_Language = 3;
  std::vector<int32_t> table = kDefault;
  table[1] = 3;    // the right stick on the look row
  table[2] = 0;    // no input
  table[5] = 20;   // a direction button: offered by the roll rows
  table[6] = 21;   // a stick direction: not offered by the roll rows
  table[7] = 0x105;  // only the low byte counts: 5 is not offered by a button row
  Open(table);
  EXPECT_EQ(Text(2), "???");
  EXPECT_EQ(Text(3), "BOT\xD3N b");
  EXPECT_EQ(Text(5), "DPAD RIGHT");
  EXPECT_EQ(Text(6), "???");
  EXPECT_EQ(Text(7), "???");
  EXPECT_EQ(Text(1), "RSTICK");
  vkGame.m_Language = 0;
  page->Deactivate(1);
  page->Activate(1);
  EXPECT_EQ(Text(1), "RIGHT ANALOG STICK");
  Press(kTriangle);
  EXPECT_EQ(pControllerConfig->m_Table[1], 3);
  EXPECT_EQ(pControllerConfig->m_Table[2], 0);
  EXPECT_EQ(pControllerConfig->m_Table[6], 0);
}

// Edit mode on a row without input shows "e ??? f"; left then takes the
// first position and right from none the last; positions wrap; leaving
// edit mode still without input clears nothing.
TEST_F(CustomPage, EditModeWrapsAroundTheRowsChoices) {
  std::vector<int32_t> table = kDefault;
  table[2] = 0;
  table[5] = 0;
  Open(table);
  Press(kDown);
  Press(kDown);
  Press(kCross);
  EXPECT_EQ(page->m_bEdit, 1);
  EXPECT_EQ(Text(2), "e ??? f");
  Press(kLeft);
  EXPECT_EQ(Text(2), "e DPAD UP f");
  Press(kLeft);
  EXPECT_EQ(Text(2), "e RSTICK RIGHT f");
  Press(kRight);
  EXPECT_EQ(Text(2), "e DPAD UP f");
  Press(kCross);
  EXPECT_EQ(page->m_bEdit, 0);
  EXPECT_EQ(Text(2), "DPAD UP");
  EXPECT_EQ(page->m_nRowState[2], 0);
  // Row 5 (a roll row, 14 choices) from no input: right gives its last, then wraps.
  for (int i = 0; i < 3; i++) Press(kDown);
  Press(kCross);
  Press(kRight);
  EXPECT_EQ(Text(5), "e R3 BUTTON f");
  Press(kRight);
  EXPECT_EQ(Text(5), "e DPAD UP f");
  // Committing DPAD UP clears row 2, which had it.
  Press(kCross);
  EXPECT_EQ(page->m_nRowState[5], 0);
  EXPECT_EQ(page->m_nRowState[2], Custom::kNone);
  EXPECT_EQ(Text(2), "???");
  // Row 2 again: entering and leaving edit mode without input clears nothing.
  for (int i = 0; i < 3; i++) Press(kUp);
  std::vector<int8_t> before(page->m_nRowState, page->m_nRowState + Custom::kRows);
  Press(kCross);
  Press(kCross);
  EXPECT_EQ(std::vector<int8_t>(page->m_nRowState, page->m_nRowState + Custom::kRows), before);
  EXPECT_EQ(Text(2), "???");
}

// Committing a choice clears the rows it conflicts with: the row with the
// same input, and the rows of overlapping inputs (one-directional: a single
// button does not clear a pair that contains it). More than eight
// overlapping rows clear none of them.
TEST_F(CustomPage, ConflictingRowsAreCleared) {
  struct Case {
    const char *what;
    std::vector<int32_t> table;
    int row;
    std::vector<uint32_t> keys;  // after moving to the row and entering edit mode
    std::vector<int> cleared, kept;
  } cases[] = {
      {"same input", {4, 6, 9, 7, 8, 11, 14, 13, 16, 10, 26, 27, 28, 25}, 2, {kLeft}, {3}, {2, 4}},
      {"dpad and left stick over 8 rows", {1, 6, 17, 18, 19, 11, 14, 20, 21, 22, 23, 24, 28, 25}, 0,
       {kRight, kRight, kRight}, {2, 3, 4, 7, 8, 9, 10, 11}, {1, 5, 6, 12, 13}},
      {"dpad and left stick over 9 rows", {1, 6, 17, 18, 19, 11, 14, 20, 21, 22, 23, 24, 17, 25}, 0,
       {kRight, kRight, kRight}, {}, {2, 3, 4, 7, 8, 9, 10, 11, 12}},
      {"look on L1 and R1", {4, 6, 7, 9, 8, 11, 14, 13, 16, 10, 26, 27, 28, 25}, 1, {kLeft}, {5, 6}, {2, 3, 4}},
      {"L1 beside a look on L1 and R1", {4, 5, 7, 9, 8, 0, 0, 13, 16, 10, 26, 27, 28, 25}, 2,
       {kRight, kRight, kRight, kRight}, {}, {1}},
  };
  for (const Case &c : cases) {
    Open(c.table);
    for (int i = 0; i < c.row; i++) Press(kDown);
    Press(kCross);
    for (uint32_t k : c.keys) Press(k);
    Press(kCross);
    EXPECT_NE(page->m_nRowState[c.row], Custom::kNone) << c.what;
    for (int r : c.cleared) {
      EXPECT_EQ(page->m_nRowState[r], Custom::kNone) << c.what << " row " << r;
      EXPECT_EQ(Text(r), "???") << c.what << " row " << r;
    }
    for (int r : c.kept) EXPECT_NE(page->m_nRowState[r], Custom::kNone) << c.what << " row " << r;
    vkGame.Stop();
  }
}

// Moving to another row while editing commits the edited choice with its
// conflicts cleared, marks the rows through their acts and goes on editing
// the new row; triangle while editing keeps the edited input even when
// another row has it.
TEST_F(CustomPage, RowChangesCommitAndTriangleKeepsTheEdit) {
  const std::vector<int32_t> table = {4, 6, 9, 7, 8, 11, 14, 13, 16, 10, 26, 27, 28, 25};
  Open(table);
  Press(kDown);
  Press(kDown);
  Press(kCross);
  Press(kLeft);  // a BUTTON, which row 3 has
  Press(kDown);
  EXPECT_EQ(page->m_bEdit, 1);
  EXPECT_EQ(Text(2), "a BUTTON");
  EXPECT_EQ(Text(3), "e ??? f");
  EXPECT_EQ(page->m_nRowState[3], Custom::kNone);
  EXPECT_TRUE(Active(305));  // row 2 no longer current
  EXPECT_TRUE(Active(306));  // row 3 current
  Press(kLeft);
  Press(kCross);
  EXPECT_EQ(Text(3), "DPAD UP");

  // Triangle while editing: row 4 takes row 2's a BUTTON unchecked.
  Press(kDown);
  Press(kCross);
  for (int i = 0; i < 2; i++) Press(kLeft);  // c BUTTON -> a BUTTON
  EXPECT_EQ(Text(4), "e a BUTTON f");
  Press(kTriangle);
  EXPECT_EQ(pControllerConfig->m_Table[2], 7);
  EXPECT_EQ(pControllerConfig->m_Table[4], 7);
  EXPECT_EQ(pControllerConfig->m_Table[3], 17);
  EXPECT_EQ(Text(4), "a BUTTON");
  EXPECT_TRUE(Active(309));
  EXPECT_FALSE(Active(kPage));
}

// Cross pressed in the frame that changes rows leaves edit mode on the row
// left: that row keeps the edited choice (checked), the new row its own.
TEST_F(CustomPage, CrossWithARowChangeCommitsTheRowLeft) {
  Open({4, 6, 9, 7, 8, 11, 14, 13, 16, 10, 26, 27, 28, 25});
  Press(kDown);
  Press(kDown);
  Press(kCross);
  Press(kLeft);
  Press(kDown | kCross);
  EXPECT_EQ(page->m_bEdit, 0);
  EXPECT_EQ(page->m_nPos, 3);
  EXPECT_EQ(page->m_nRowState[2], 4);
  EXPECT_EQ(page->m_nRowState[3], Custom::kNone);
  EXPECT_EQ(Text(2), "a BUTTON");
  EXPECT_EQ(Text(3), "???");
  // And entering edit mode with a row change frames the new row's own input.
  Press(kDown | kCross);
  EXPECT_EQ(page->m_bEdit, 1);
  EXPECT_EQ(Text(4), "e c BUTTON f");
  EXPECT_EQ(page->m_nRowState[3], Custom::kNone);
}

// With m_bOnlyRead the rows are filled and the page ends in its first frame.
TEST_F(CustomPage, ReadOnlyShowsAndEnds) {
  Open(kDefault, true);
  EXPECT_FALSE(Active(kPage));
  EXPECT_EQ(Text(0), "DPAD+LSTICK");
  EXPECT_EQ(Text(13), "RSTICK UP");
}

// The table written is what the custom scheme assigns at the next level
// start: swim moved to R1 (clearing the right roll that had it).
TEST_F(CustomPage, TheWrittenTableDrivesTheNextLevel) {
  Open(kDefault);
  Press(kDown);
  Press(kDown);
  Press(kCross);
  for (int i = 0; i < 7; i++) Press(kRight);  // a BUTTON -> R1 BUTTON
  Press(kCross);
  EXPECT_EQ(Text(6), "???");
  Press(kTriangle);
  EXPECT_EQ(pControllerConfig->m_Table[2], 14);
  EXPECT_EQ(pControllerConfig->m_Table[6], 0);
  vkGame.m_ZuvoControl = 2;
  StartLevel("play");
  auto bits = [](int channel) {
    uint32_t mask = 0;
    for (VKInputChannel *c = pPad->m_pChList; c; c = c->m_pNext)
      if (c->m_Input == 0 && c->m_nDevChannel == channel)
        if (auto *dd = dynamic_cast<VKInputDDChannel *>(c)) mask |= dd->m_nMask;
    return mask;
  };
  EXPECT_TRUE(bits(0x8) & CC_SWIM);    // R1
  EXPECT_FALSE(bits(0x40) & CC_SWIM);  // cross
  EXPECT_FALSE(bits(0x8) & CC_RROLL);
}

}  // namespace pcustom_test
}  // namespace
