// Text boards read back from screenshots: each glyph cell of the fixture
// font has a colour of its own, so a board's laid-out characters can be
// checked cell by cell.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "tools/lib/dialogfixture.h"

namespace e2e {

inline bool Lit(const Png &p, int x, int y) { return (p.at(x, y) & 0xFFFFFF) != 0; }

// The lit rectangle around a point: its left, right, top and bottom rows
// and columns (inclusive).
inline std::array<int, 4> LitBox(const Png &p, int cx, int cy) {
  std::array<int, 4> b{cx, cx, cy, cy};
  while (b[0] > 0 && Lit(p, b[0] - 1, cy)) b[0]--;
  while (b[1] < p.width - 1 && Lit(p, b[1] + 1, cy)) b[1]++;
  while (b[2] > 0 && Lit(p, cx, b[2] - 1)) b[2]--;
  while (b[3] < p.height - 1 && Lit(p, cx, b[3] + 1)) b[3]++;
  return b;
}

// The colour at a point matches a glyph's cell within one step of the frame
// buffer's 5-bit components.
inline ::testing::AssertionResult IsGlyph(const Png &p, int x, int y, char c) {
  uint32_t got = p.at(x, y);
  std::array<uint8_t, 3> want = tools::font_colour(c - 32);
  for (int k = 0; k < 3; k++)
    if (std::abs((int)(got >> (8 * k) & 0xFF) - (int)(want[k] & 0xF8)) > 8)
      return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << std::hex << (got & 0xFFFFFF)
                                           << ", not the glyph of '" << c << "'";
  return ::testing::AssertionSuccess();
}

// The glyph cells of a lit box of `cols` x `rows` cells hold these rows of
// characters.
inline void ExpectCells(const Png &p, const std::array<int, 4> &box, const std::vector<std::string> &rows) {
  int cols = (int)rows[0].size();
  float cw = (float)(box[1] - box[0] + 1) / (float)cols, ch = (float)(box[3] - box[2] + 1) / (float)rows.size();
  for (size_t r = 0; r < rows.size(); r++)
    for (int c = 0; c < cols; c++)
      EXPECT_TRUE(IsGlyph(p, box[0] + (int)(cw * ((float)c + 0.5f)), box[2] + (int)(ch * ((float)r + 0.5f)), rows[r][c]))
          << "row " << r << " column " << c;
}

}  // namespace e2e
