// Text boards through the program, read from the screenshots: level boards
// in front of the camera drawn with the fixture font, each glyph cell of
// which has a colour of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/boardshot.h"
#include "e2e/zuvorun.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/dialogfixture.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace board_test {

using namespace e2e;

namespace {

struct BoardSpec {
  std::string text;
  int w, h;
  float y;                 // placement: (0, y, 20) in front of the camera
  int add = 0, max = 100;  // a counter act when add is not 0
};

// World [1], camera [2] at the origin, the boards [10], [20] ... (white
// characters with the fixture font), each with its counter act [11] ...
std::string BoardDisc(const std::string &name, const std::vector<BoardSpec> &boards) {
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
  int id = 10;
  for (const BoardSpec &b : boards) {
    t.brick("CHBR", "JQTextModel", id).prop("VKBrick", "m_nFlags").i32(0x32);
    t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, b.y, 20});
    t.prop("JQTextModel", "text").text(b.text).prop("JQTextModel", "dispw").i32(b.w);
    t.prop("JQTextModel", "disph").i32(b.h).prop("JQTextModel", "charw").i32(tools::kFontCell);
    t.prop("JQTextModel", "charh").i32(tools::kFontCell).prop("JQTextModel", "colb").real(1.0f);
    t.prop("JQTextModel", "forematerial").resource("GMAT", "font", "").body();
    if (b.add) {
      t.act("JQCounterText", id + 1).prop("VKAct", "m_nFlags").i32(2).prop("JQCounterText", "add").i32(b.add);
      t.prop("JQCounterText", "max").i32(b.max).end();
    }
    t.end();
    id += 10;
  }
  t.end();
  classes.write(w);
  w.raw(trees.bytes().data(), trees.bytes().size());
  DiscWriter disc(dir);
  disc.level("board", w.bytes());
  disc.config("#start\nboard\n#loader\nboard\n#levels\n!Board:board\n");
  return dir;
}

Png Shot(const std::string &disc, int frame) {
  std::string shots = disc + "/shots";
  ZuvoRun r = RunZuvo(disc, {"--shot-dir", shots, "--shot-frames", std::to_string(frame)}, frame + 2);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  Png p;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", frame);
  EXPECT_TRUE(ReadPng(shots + name, p)) << name;
  return p;
}

}  // namespace

// "HELLO WORLD" on a 5 x 13 level board: after its 30-frame fade-in HELLO
// fills row 5 and WORLD row 6, the two middle rows: the lit rectangle is
// five cells by two, centred on the screen, each cell the colour of its
// glyph, nothing else of the board drawn.
TEST(Board, TheTextFillsTheMiddleRowsGlyphByGlyph) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  Png p = Shot(BoardDisc("hello", {{"HELLO WORLD", 5, 13, 0}}), 35);
  ASSERT_EQ(p.width, 640);
  std::array<int, 4> box = LitBox(p, 320, 256);
  int w = box[1] - box[0] + 1, h = box[3] - box[2] + 1;
  EXPECT_NEAR((box[0] + box[1]) / 2.0, 319.5, 2.0);
  EXPECT_NEAR((box[2] + box[3]) / 2.0, 255.5, 2.0);
  EXPECT_NEAR((double)w / h, 2.5, 0.3);  // five square cells by two (the pixels are nearly square)
  ExpectCells(p, box, {"HELLO", "WORLD"});
  EXPECT_FALSE(Lit(p, 320, box[2] - 20));  // rows 0 to 4 empty
  EXPECT_FALSE(Lit(p, 320, box[3] + 20));  // rows 7 to 12 empty
}

// The counter act adds 1 to the board's number: "LEVEL 12" shows "LEVEL
// 13"; with its maximum at 12 it keeps 12.
TEST(Board, TheCounterActCountsWithinItsBounds) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  Png p = Shot(BoardDisc("counter", {{"LEVEL 12", 8, 1, 3, 1, 100}, {"LEVEL 12", 8, 1, -3, 1, 12}}), 35);
  ASSERT_EQ(p.width, 640);
  int upper = 0, lower = 0;
  for (int y = 0; y < 256 && !upper; y++)
    if (Lit(p, 320, y)) upper = y + 4;
  for (int y = p.height - 1; y > 256 && !lower; y--)
    if (Lit(p, 320, y)) lower = y - 4;
  ASSERT_GT(upper, 0);
  ASSERT_GT(lower, 0);
  ExpectCells(p, LitBox(p, 320, upper), {"LEVEL 13"});
  ExpectCells(p, LitBox(p, 320, lower), {"LEVEL 12"});
}

// The dialogue driver's own board hangs on the camera: nothing shows
// before the conversation; once its first line has faded in the board
// covers the middle of the screen, centred.
TEST(Board, TheDialogueLineAppearsOnTheCamerasBoard) {
#ifndef ZUVO_HAVE_PNG
  GTEST_SKIP() << "built without libpng";
#endif
  std::string dir = testutil::scratch_dir("dlgboard");
  tools::DialogLevel level;
  level.font = true;
  level.boardw = 10;
  level.boardh = 2;
  tools::write_dialog_disc(DiscWriter(dir), level);
  std::string shots = dir + "/shots";
  ZuvoRun r = RunZuvo(dir, {"--shot-dir", shots, "--shot-frames", "4,45"}, 47);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  Png before, shown;
  ASSERT_TRUE(ReadPng(shots + "/frame000004.png", before));
  ASSERT_TRUE(ReadPng(shots + "/frame000045.png", shown));
  int lit = 0;
  for (int y = 0; y < before.height; y += 4)
    for (int x = 0; x < before.width; x += 4) lit += Lit(before, x, y);
  EXPECT_EQ(lit, 0);
  int left = -1, right = -1;
  for (int x = 0; x < shown.width; x++)
    if (Lit(shown, x, 256)) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GE(left, 0);
  EXPECT_NEAR((left + right) / 2.0, 319.5, 12.0);
  EXPECT_GT(right - left, 320);
}

}  // namespace board_test
}  // namespace
