// The text board: its layout, its glyph quads, its wave-and-fade states,
// the text it writes back to its template, and the two acts that change
// its text. Boards come from small levels run in the game object.
#include "GAME/dialog/textmodel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GAME/dialog/textacts.h"
#include "GAME/core/zuvogame.h"
#include "VK/memfsys.h"
#include "VK/vkalloc.h"
#include "VK/vkexec.h"
#include "VK/vkmesh.h"
#include "platform/ee/launcher.h"
#include "GAME/gametest.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/templatewriter.h"

namespace {
namespace textmodel_test {

namespace {

struct Lines {
  std::vector<std::string> text;
  std::vector<int32_t> len;
};

// The layout of a text on a board of w x h cells: each line's characters
// and the lengths of all h records; the rest returned.
Lines Layout(const char *in, int w, int h, std::string *rest = nullptr, std::string *rewritten = nullptr) {
  JQTextModel b;
  b.dispw = w;
  b.disph = h;
  b.charw = b.charh = 16;
  std::vector<char> buf(in, in + std::strlen(in) + 1);
  std::vector<LINETEXT> l((size_t)h, LINETEXT{nullptr, 0});
  char *r = b.FormatText(buf.data(), l.data());
  if (rest) *rest = r ? r : "(null)";
  if (rewritten) *rewritten = buf.data();
  Lines out;
  for (const LINETEXT &x : l) {
    out.len.push_back(x.len);
    if (x.start) out.text.emplace_back(x.start, (size_t)x.len);
  }
  return out;
}

class Board : public Game {
 protected:
  // World [1], camera [2], a level board [10] of w x h cells (16-pixel cells
  // on the 512-pixel default sheet) with `text` (and `text1`), a counter
  // act [11] (add, min, max) and a text act [12] ("NEW", "NEU").
  void Start(const std::string &text, int w, int h, int style = 0, int add = 1, int max = 100,
             const std::string &text1 = "", bool font = false) {
    VKClassTable classes;
    ChunkWriter trees;
    TemplateWriter t(trees, classes);
    t.brick("BRTR", "VKWorld", 1).prop("VKBrick", "m_nFlags").i32(0x32).body();
    t.brick("CHBR", "VKCamera", 2).prop("VKBrick", "m_nFlags").i32(0x32).body().end();
    if (font) {
      // Widths for the characters up to 'B' only: ' ' .. 'A' 10 pixels, 'B' 20.
      std::vector<int32_t> starts(35, 3), widths(35, 10);
      widths[34] = 20;
      t.brick("CHBR", "VKPptFont", 5).prop("VKBrick", "m_nFlags").i32(0);
      t.prop("VKPptFont", "m_Starts").ints(starts).prop("VKPptFont", "m_Widths").ints(widths).body().end();
    }
    t.brick("CHBR", "JQTextModel", 10).prop("VKBrick", "m_nFlags").i32(0x32);
    t.prop("JQTextModel", "text").text(text);
    if (font) t.prop("JQTextModel", "m_Font").i32(5);
    if (!text1.empty()) t.prop("JQTextModel", "text1").text(text1);
    t.prop("JQTextModel", "dispw").i32(w).prop("JQTextModel", "disph").i32(h);
    t.prop("JQTextModel", "charw").i32(16).prop("JQTextModel", "charh").i32(16).body();
    t.act("JQCounterText", 11).prop("VKAct", "m_nFlags").i32(0).prop("JQCounterText", "add").i32(add);
    t.prop("JQCounterText", "max").i32(max).end();
    t.act("JQChangeText", 12).prop("VKAct", "m_nFlags").i32(0).prop("JQChangeText", "text").text("NEW");
    t.prop("JQChangeText", "text1").text("NEU").end();
    t.end().end();
    ChunkWriter w2;
    w2.header("VKED", 2, 1, 12, 1);
    classes.write(w2);
    w2.raw(trees.bytes().data(), trees.bytes().size());
    Level("board", w2.bytes());
    StartLevel("board");
    Get()->style = style;
    vkGame.Execute();
  }
  JQTextModel *Get() { return static_cast<JQTextModel *>(VKBase::GetObj(10)); }
  JQTextModelProps *Props() { return static_cast<JQTextModelProps *>(Get()->GetProps()); }
  // The centre of quad q.
  VKVect Centre(int q) {
    const VKVect *p = Get()->m_pVertPos + 4 * q;
    return {(p[0].x + p[3].x) / 2, (p[0].y + p[3].y) / 2, 0, 0};
  }
  // The glyph index quad q shows (from its texture corner at (u, v)).
  int Glyph(int q) {
    const VKTexPos *t = Get()->m_pVertUV + 4 * q;
    JQTextModel *b = Get();
    int col = (int)(t[2].u / b->ustep + 0.5f), row = (int)(t[2].v / b->vstep + 0.5f);
    return row * b->tgacharcolumns + col;
  }
};

}  // namespace

// Layout by words: lines end at the last blank that fits, a word longer
// than a line is cut hard, blank lines collapse, "\n" is rewritten in place
// to a line feed and a blank, a blank right after a line's first character
// is no break point, the record after the last line counts 1 when the text
// ends between lines, and the text past the last row comes back.
TEST(BoardLayout, WordsLinesAndPages) {
  struct Case {
    const char *in;
    int w, h;
    std::vector<std::string> lines;
    std::vector<int32_t> len;
    const char *rest;
  } cases[] = {
      {"Hello world", 5, 3, {"Hello", "world"}, {5, 5, 0}, "(null)"},
      {"abcdefg", 5, 3, {"abcde", "fg"}, {5, 2, 0}, "(null)"},
      {"Hi there you", 5, 3, {"Hi", "there", "you"}, {2, 5, 3}, "(null)"},
      {"A word", 5, 3, {"A wor", "d"}, {5, 1, 0}, "(null)"},
      {"one\n\n\r\n  two", 8, 3, {"one", "two"}, {3, 3, 0}, "(null)"},
      {"Hello\n", 8, 3, {"Hello"}, {5, 1, 0}, "(null)"},
      {"", 8, 2, {}, {1, 0}, "(null)"},
      {"one two three four", 5, 2, {"one", "two"}, {3, 3}, " three four"},
      {"ab\ncd", 5, 1, {"ab"}, {2}, "cd"},
      {"abcdef", 5, 1, {"abcde"}, {5}, "f"},
      {"\tx\ty", 8, 2, {"x y"}, {3, 0}, "(null)"},
  };
  for (const Case &c : cases) {
    std::string rest;
    Lines l = Layout(c.in, c.w, c.h, &rest);
    EXPECT_EQ(l.text, c.lines) << c.in;
    EXPECT_EQ(l.len, c.len) << c.in;
    EXPECT_EQ(rest, c.rest) << c.in;
  }
  std::string rewritten;
  Lines l = Layout("x\\ny", 5, 2, nullptr, &rewritten);
  EXPECT_EQ(rewritten, "x\n y");
  EXPECT_EQ(l.text, (std::vector<std::string>{"x", "y"}));
  // Nothing to lay out on a board without cells.
  std::string rest;
  EXPECT_EQ(Layout("abc", 0, 2, &rest).len, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(rest, "(null)");
}

// The first row of the text by alignment, with integer divisions.
TEST(BoardLayout, TheFirstRowByAlignment) {
  struct Case {
    int align, disph, nl, row;
  } cases[] = {
      {0, 13, 3, 5}, {0, 13, 2, 5}, {0, 7, 1, 3},    {9, 13, 4, 4},  {1, 13, 2, 10},
      {1, 13, 12, 1}, {2, 13, 2, 10}, {3, 13, 1, 11}, {3, 7, 7, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(JQTextModel::FirstRow(c.align, c.disph, c.nl), c.row) << c.align << " " << c.disph << " " << c.nl;
}

// "HELLO WORLD" on a 5 x 13 level board: HELLO fills row 5 and WORLD row 6,
// centred (odd width, odd length: the half-cell offset 1), one quad per
// character with its glyph; level boards have cells of 1.
TEST_F(Board, TheTextFillsItsRowsCellByCell) {
  Start("HELLO WORLD", 5, 13);
  JQTextModel *b = Get();
  ASSERT_EQ(b->dispcharnum, 10);
  EXPECT_EQ(b->m_NumVert, 40);
  EXPECT_EQ(b->tgacharcolumns, 32);
  EXPECT_FLOAT_EQ(b->csizex, 1.0f);
  const char *word = "HELLOWORLD";
  for (int q = 0; q < 10; q++) {
    VKVect c = Centre(q);
    EXPECT_FLOAT_EQ(c.x, (float)(q % 5 - 2)) << q;
    EXPECT_FLOAT_EQ(c.y, q < 5 ? 0.5f : -0.5f) << q;  // rows 5 and 6 of 13
    EXPECT_EQ(Glyph(q), word[q] - 32) << q;
    EXPECT_EQ(b->m_pTriSet[q].m_nFirstVert, 4 * q);
    EXPECT_EQ(b->m_pTri[2 * q].v2, 4 * q + 2);
  }
  // '@' shows the blank glyph, and '~' in a text the '@' glyph.
  EXPECT_EQ(b->SetBox(0, (unsigned char)'@'), 0);
  EXPECT_EQ(Glyph(0), 0);
  EXPECT_EQ(b->SetBox(1, (unsigned char)'A'), 32);  // sheet row 1
  EXPECT_EQ(Glyph(1), 'A' - 32);
  EXPECT_EQ(b->SetBox(10, (unsigned char)'A'), 0);  // outside the board: ignored
  Start("~", 5, 13);
  EXPECT_EQ(Glyph(0), '@' - 32);
}

// A line beginning "@tb@" fills the whole grid with random capitals, one
// draw of the generator per cell.
TEST_F(Board, TheTestGridDrawsOneLetterPerCell) {
  Start("@tb@", 4, 2);
  JQTextModel *b = Get();
  ASSERT_EQ(b->dispcharnum, 8);
  for (int q = 0; q < 8; q++) {
    int g = Glyph(q) + 32;
    EXPECT_GE(g, 'A') << q;
    EXPECT_LE(g, 'X') << q;
  }
  // The same draws again from the same generator word.
  uint32_t x = __vkrnd;
  b->BuildModell();
  std::vector<int> first;
  for (int q = 0; q < 8; q++) first.push_back(Glyph(q));
  __vkrnd = x;
  b->BuildModell();
  for (int q = 0; q < 8; q++) EXPECT_EQ(Glyph(q), first[q]);
  uint32_t y = x;
  for (int i = 0; i < 8; i++) y = y * 214013u + 2531011u;
  EXPECT_EQ(__vkrnd, y);
}

// Style 0: a level board fades in over 30 frames and settles; Reset(null)
// fades it out within 30 frames and it stays hidden. Style 2: no wave, 7
// frames of fade, and it stays in the fading-in state while shown (its
// phase does not move; a level board starts it at 0).
TEST_F(Board, FadeInAndOutByStyle) {
  Start("HI", 5, 3);
  JQTextModel *b = Get();
  EXPECT_EQ(b->state, 2);  // the first frame: state 1 turned into fading in
  int frames = 1;
  while (b->fade < 1.0f && frames < 100) {
    vkGame.Execute();
    frames++;
  }
  EXPECT_EQ(frames, 30);
  for (int i = 0; i < 60 && b->state != 4; i++) vkGame.Execute();
  EXPECT_EQ(b->state, 4);
  EXPECT_NEAR(b->waveamp, 0.03f, 0.03f * 0.2f);
  b->Reset(nullptr);
  int out = 0;
  while (b->state != 0 && out < 100) {
    vkGame.Execute();
    out++;
    EXPECT_GE(b->wavephase, -4.0f * 3.14159265f);
    EXPECT_LE(b->wavephase, 4.0f * 3.14159265f);
  }
  EXPECT_LE(out, 32);  // start, fade-out start, 30 frames of fading, hidden
  for (int i = 0; i < 5; i++) vkGame.Execute();
  EXPECT_EQ(b->state, 0);

  Start("HI", 5, 3, 2);
  b = Get();
  for (int i = 0; i < 20; i++) vkGame.Execute();
  EXPECT_EQ(b->state, 2);
  EXPECT_FLOAT_EQ(b->fade, 1.0f);
  EXPECT_FLOAT_EQ(b->wavephase, 0.0f);
}

// A new text writes the template's text of the current language (which the
// front end reads back); "" shows the template's own text.
TEST_F(Board, ANewTextIsWrittenToTheTemplate) {
  Start("HELLO", 5, 3, 0, 1, 100, "HALLO");
  EXPECT_EQ(Get()->Reset((char *)"FIRST PAGE OF TEXT THAT RUNS LONG"), std::string(" TEXT THAT RUNS LONG"));
  EXPECT_STREQ(Props()->text.GetText(), "FIRST PAGE OF TEXT THAT RUNS LONG");
  vkGame.m_Language = 1;
  Get()->Reset((char *)"ZWEI");
  EXPECT_STREQ(Props()->text1.GetText(), "ZWEI");
  Get()->Reset((char *)"");
  EXPECT_STREQ(Props()->text1.GetText(), "ZWEI");
  EXPECT_EQ(Get()->dispcharnum, 4);
  vkGame.m_Language = 0;
}

// The counter act adds to the first number of the board's text, held by
// its bounds; a text without digits is left alone. The text act shows the
// text of the current language.
TEST_F(Board, CounterAndTextActs) {
  struct Case {
    const char *text;
    int add, max;
    const char *want;
  } cases[] = {
      {"LEVEL 12", 1, 100, "LEVEL 13"},
      {"LEVEL 12", 1, 12, "LEVEL 12"},
      {"12 OF 20", 1, 100, "13 OF 20"},
      {"X5Y", -10, 100, "X0Y"},
      {"99999999999 UP", 1, 100, "100 UP"},
  };
  for (const Case &c : cases) {
    Start(c.text, 10, 3, 0, c.add, c.max);
    VKRequest(11, 1, 0);
    EXPECT_STREQ(Props()->text.GetText(), c.want) << c.text;
    EXPECT_EQ(VKBase::GetObj(11)->m_nFlags & VKF_ACTIVE, 0);
  }
  Start("NO DIGITS", 10, 3);
  VKRequest(11, 1, 0);
  EXPECT_STREQ(Props()->text.GetText(), "NO DIGITS");
  EXPECT_NE(VKBase::GetObj(11)->m_nFlags & VKF_ACTIVE, 0);

  vkGame.m_Language = 1;
  VKRequest(12, 1, 0);
  EXPECT_STREQ(Props()->text1.GetText(), "NEU");
  EXPECT_EQ(Get()->dispcharnum, 3);
  vkGame.m_Language = 0;
}

// Boards without cells stay inert through activation, animation and new
// texts.
TEST_F(Board, ABoardWithoutCellsIsInert) {
  Start("HELLO", 0, 3);
  JQTextModel *b = Get();
  EXPECT_TRUE(b->Inert());
  EXPECT_EQ(b->GetMesh(), nullptr);
  EXPECT_EQ(b->Reset((char *)"AGAIN"), nullptr);
  for (int i = 0; i < 5; i++) vkGame.Execute();
  EXPECT_EQ(b->SetBox(0, (unsigned char)'A'), 0);
}

// A proportional font places the glyphs at running positions: the line's
// width is the sum of its glyphs' widths and 4 pixels each, centred; a
// glyph's quad is its width wide and its texture window starts at its
// start in the cell; characters the font has no width for are left out.
TEST_F(Board, AProportionalFontPlacesGlyphsByTheirWidths) {
  Start("AB Z", 8, 1, 0, 1, 100, "", true);
  JQTextModel *b = Get();
  ASSERT_EQ(b->dispcharnum, 4);
  const VKVect *p = b->m_pVertPos;
  const float unit = 1.0f / 16.0f;  // a pixel of a 16-pixel cell on a level board
  float x = -(14 + 24 + 14) * unit / 2.0f;  // A, B and the blank (Z has no width)
  EXPECT_FLOAT_EQ(p[0].x, x);
  EXPECT_FLOAT_EQ(p[1].x, x + 10 * unit);
  EXPECT_FLOAT_EQ(p[4].x, x + 14 * unit);
  EXPECT_FLOAT_EQ(p[5].x, x + 14 * unit + 20 * unit);
  EXPECT_FLOAT_EQ(p[0].y, -0.5f);
  EXPECT_FLOAT_EQ(p[2].y, 0.5f);
  const VKTexPos *t = b->m_pVertUV;
  EXPECT_FLOAT_EQ(t[0].u, (1 + 3.0f / 16.0f) * b->ustep);  // 'A' in column 1, from 3 pixels in
  EXPECT_FLOAT_EQ(t[1].u - t[0].u, 10.0f / 16.0f * b->ustep);
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(p[12 + k].x, 0.0f);  // Z: left out
}

// Style 3 and above take their constants from the template; frame counts
// below 1 are held at 1.
TEST_F(Board, StylesFromTheTemplateHoldTheirFrameCounts) {
  Start("HI", 5, 3);
  JQTextModel *b = Get();
  b->style = 3;
  Props()->param1 = 0.5f;
  Props()->param14 = 0;
  Props()->param16 = -3;
  b->Reset((char *)"HO");
  EXPECT_FLOAT_EQ(b->V_TMWAVESPEEDST, 0.5f);
  EXPECT_EQ(b->V_FADEONTIME, 1);
  EXPECT_EQ(b->V_FADEOFFTIME, 30);
  EXPECT_EQ(b->V_FADEOFFTIMEREST, 1);
  vkGame.Execute();
  vkGame.Execute();
  EXPECT_FLOAT_EQ(b->fade, 1.0f);
}

// A board taken down and shown again (as a menu's marks are) lays its text
// out anew.
TEST_F(Board, ABoardShownAgainAfterItsDeactivateKeepsItsText) {
  Start("HELLO", 5, 1);
  JQTextModel *b = Get();
  for (int round = 0; round < 2; round++) {
    b->Deactivate();
    vkGame.Execute();
    b->Activate();
    vkGame.Execute();
    ASSERT_NE(b->linetext, nullptr) << round;
    for (int q = 0; q < 5; q++) EXPECT_EQ(Glyph(q), "HELLO"[q] - 32) << round << " " << q;
  }
}

}  // namespace textmodel_test
}  // namespace
