// The custom controls page through the program: fourteen boards in front
// of the camera drawn with the fixture font, edited with a pad script, read
// back from the trace and the screenshot.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/boardshot.h"
#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/dialogfixture.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace custompage_test {

using namespace e2e;

namespace {

constexpr uint16_t kPadTriangle = 0x10, kPadCross = 0x40, kPadUp = 0x1000, kPadRight = 0x2000, kPadDown = 0x4000,
                   kPadLeft = 0x8000;
const char *const kRowProps[14] = {"m_DirID",   "m_LookID",  "m_SwimID",    "m_ChargeID",  "m_SonarID",
                                   "m_LRollID", "m_RRollID", "m_NextObjID", "m_ManCorrID", "m_ChCamID",
                                   "m_BreakID", "m_L180ID",  "m_R180ID",    "m_SRollID"};

// World [1], camera [2], boards [100] .. [113] one above the other (row 0
// at the top), the page [50] (active from the start) and its read-only
// twin [51] on the same boards, which the page starts when it ends; marks
// [60] and [61] trace the frames in which they end.
std::string PageDisc(const std::string &name) {
  std::string dir = testutil::scratch_dir(name);
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  ResourceWriter r(w);
  r.begin();
  tools::write_font(r);
  r.end();
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t(trees, classes);
  t.brick("BRTR", "VKWorld", 1).prop("VKBrick", "m_nFlags").i32(0x32).body();
  t.brick("CHBR", "VKCamera", 2).prop("VKBrick", "m_nFlags").i32(0x32).body().end();
  for (int row = 0; row < 14; row++) {
    t.brick("CHBR", "JQTextModel", 100 + row).prop("VKBrick", "m_nFlags").i32(0x32);
    t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1.25f * (6.5f - (float)row), 40});
    t.prop("JQTextModel", "text").text("-").prop("JQTextModel", "dispw").i32(20);
    t.prop("JQTextModel", "disph").i32(1).prop("JQTextModel", "charw").i32(tools::kFontCell);
    t.prop("JQTextModel", "charh").i32(tools::kFontCell).prop("JQTextModel", "colb").real(1.0f);
    t.prop("JQTextModel", "forematerial").resource("GMAT", "font", "").body().end();
  }
  for (int page = 50; page <= 51; page++) {
    t.act("Custom", page).prop("VKAct", "m_nFlags").i32(page == 50 ? 2 : 0);
    t.prop("VKAct", "m_OnDeactivate").i32(page == 50 ? 51 : 61);
    for (int row = 0; row < 14; row++) t.prop("Custom", kRowProps[row]).i32(100 + row);
    if (page == 51) t.prop("Custom", "m_bOnlyRead").i32(1);
    t.end();
  }
  t.act("TRTestMark", 61).end();
  t.end();
  classes.write(w);
  w.raw(trees.bytes().data(), trees.bytes().size());
  DiscWriter disc(dir);
  disc.level("custom", w.bytes());
  disc.config("#start\ncustom\n#loader\ncustom\n#levels\n!Custom:custom\n");
  return dir;
}

}  // namespace

// Row 3 takes row 2's cross button (row 2 shows "???"), row 2 then takes
// it back (row 3 shows "???"), the look row takes the right stick (which
// clears the four rows on right-stick directions); triangle
// writes the fourteen codes and the read-only twin, started in the same
// frame, reads the table back and ends there: the look row shows "RIGHT
// ANALOG STICK" and row 3 "???".
TEST(CustomPageRun, EditsAreShownWrittenAndReadBack) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string disc = PageDisc("custom_page");
  Presses p(20);
  p.Tap(kPadDown, 3).Tap(kPadCross).Tap(kPadLeft).Tap(kPadCross);               // row 3: b -> a, row 2 cleared
  p.Tap(kPadUp).Tap(kPadCross).Tap(kPadLeft).Tap(kPadRight, 4).Tap(kPadCross);  // row 2: none -> a, row 3 cleared
  p.Tap(kPadUp).Tap(kPadCross).Tap(kPadLeft, 2).Tap(kPadCross);                 // row 1: L2+R2 -> right stick
  p.Tap(kPadTriangle);
  const int64_t end = p.Frame() + 40;
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc, {"--input", p.Save(disc), "--shot-dir", shots, "--shot-frames", std::to_string(end)},
                      (int)end + 2);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  const std::vector<std::string> &g = r.game;
  std::vector<std::string> cleared;
  for (const std::string &l : Select(g, "custom row "))
    if (l.size() > 8 && l.compare(l.size() - 8, 8, " cleared") == 0) cleared.push_back(l);
  EXPECT_EQ(cleared, (std::vector<std::string>{"2 cleared", "3 cleared", "10 cleared", "11 cleared", "12 cleared",
                                               "13 cleared"}))
      << Lines(g);
  EXPECT_EQ(Select(g, "custom writes "), (std::vector<std::string>{"4 3 7 0 8 11 14 13 16 10 0 0 0 0"}))
      << Lines(g);
  // The twin reads the table back and ends at once: its mark follows the
  // write with nothing between.
  int writes = Find(g, "custom writes "), twin = Find(g, "custom page (read only)"), mark = Find(g, "mark 61 in frame ");
  EXPECT_TRUE(writes >= 0 && twin == writes + 1 && mark == twin + 1) << Lines(g);
  Png png;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06lld.png", (long long)end);
  ASSERT_TRUE(ReadPng(shots + name, png)) << name;
  // The boards' text lines, top to bottom, in the middle column.
  std::vector<int> rows;
  for (int y = 0; y < png.height; y++)
    if (Lit(png, 320, y) && (y == 0 || !Lit(png, 320, y - 1))) rows.push_back(y);
  ASSERT_EQ(rows.size(), 14u);
  ExpectCells(png, LitBox(png, 320, rows[1] + 4), {"RIGHT ANALOG STICK"});
  ExpectCells(png, LitBox(png, 320, rows[3] + 4), {"???"});
  ExpectCells(png, LitBox(png, 320, rows[5] + 4), {"L1 BUTTON"});
  ExpectCells(png, LitBox(png, 320, rows[12] + 4), {"???"});
}

}  // namespace custompage_test
}  // namespace
