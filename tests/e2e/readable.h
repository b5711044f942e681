// Reading text off the program's pictures: the lines of light letters in a
// part of a picture and how well each stands out from what lies behind it,
// as the contrast ratio of relative luminances (1 for none, 21 for white
// on black; 4.5 is what ordinary text needs to read easily).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "e2e/zuvorun.h"

namespace e2e {

// The relative luminance of a pixel (sRGB, 0 to 1).
inline double Luminance(uint32_t c) {
  auto linear = [](uint32_t v) {
    double x = (double)(v & 0xFF) / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c >> 16);
}

inline double ContrastRatio(double lighter, double darker) { return (lighter + 0.05) / (darker + 0.05); }

struct TextLine {
  int top = 0, bottom = 0;  // rows, both inside the line
  double contrast = 0;
};

// The lines of text in the box [x0, x1) x [y0, y1): rows with at least
// three pixels clearly lighter (by 0.04) than the box's background, its
// median luminance, make a line, rows less than four apart the same line.
// A line's contrast is that of its letters (the brightest half per cent of
// the pixels of its rows and three rows around them) to its background
// (their median).
inline std::vector<TextLine> TextLines(const Png &p, int x0, int y0, int x1, int y1) {
  x1 = std::min(x1, p.width);
  y1 = std::min(y1, p.height);
  std::vector<double> box;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) box.push_back(Luminance(p.at(x, y)));
  std::vector<TextLine> lines;
  if (box.empty()) return lines;
  std::vector<double> sorted = box;
  std::nth_element(sorted.begin(), sorted.begin() + (long)sorted.size() / 2, sorted.end());
  const double background = sorted[sorted.size() / 2];
  const int w = x1 - x0;
  for (int y = y0; y < y1; y++) {
    int lit = 0;
    for (int x = 0; x < w; x++) lit += box[(size_t)(y - y0) * w + x] > background + 0.04;
    if (lit < 3) continue;
    if (!lines.empty() && y - lines.back().bottom < 4)
      lines.back().bottom = y;
    else
      lines.push_back({y, y, 0});
  }
  for (TextLine &l : lines) {
    std::vector<double> v;
    for (int y = std::max(y0, l.top - 3); y < std::min(y1, l.bottom + 4); y++)
      v.insert(v.end(), box.begin() + (long)(y - y0) * w, box.begin() + (long)(y - y0 + 1) * w);
    std::sort(v.begin(), v.end());
    l.contrast = ContrastRatio(v[std::min(v.size() - 1, v.size() * 995 / 1000)], v[v.size() / 2]);
  }
  return lines;
}

}  // namespace e2e
