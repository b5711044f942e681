/*
 * Turns a camera and pixel or depth callbacks into the bytes of map pictures. MapPicture and
 * MapDepth fill fixed-size buffers row by row, and MapExportFile joins such buffers;
 * WriteMapPicture instead sends its bytes through the caller's ChunkWriter, asking MapCameraText
 * for the text when none is given.
 */
#include "tools/lib/mappicwriter.h"

#include <cstdio>

namespace tools {

std::string MapCameraText(const MapCamera &c) {
  // Fifteen %g numbers of at most 12 characters each, plus the labels, fit well within 512.
  char text[512];
  std::snprintf(text, sizeof text,
                "Camera:\r%g,%g,%g \r%g,%g,%g \r%g,%g,%g \r(%g,%g,%g)\rFOV: %g \rNear: %g, Far: %g \r",
                c.axes[0][0], c.axes[0][1], c.axes[0][2], c.axes[1][0], c.axes[1][1], c.axes[1][2], c.axes[2][0],
                c.axes[2][1], c.axes[2][2], c.pos[0], c.pos[1], c.pos[2], c.fovDegrees, c.nearPlane, c.farPlane);
  return text;
}

void WriteMapPicture(ChunkWriter &w, const MapCamera &cam, const std::vector<uint8_t> &picture, bool withPicture,
                     bool withText, int32_t version, const std::string &text) {
  w.i32(version);
  if (withPicture) {
    // The length goes first, so an empty picture still yields a chunk, holding just a zero count.
    w.begin("TIFF").i32((int32_t)picture.size());
    if (!picture.empty()) w.raw(picture.data(), picture.size());
    w.end();
  }
  if (withText) {
    std::string t = text.empty() ? MapCameraText(cam) : text;
    w.begin("TIFE").i32((int32_t)t.size()).raw(t).end();
  }
}

uint16_t MapTexel(int r, int g, int b) {
  // MapTexel(255, 128, 0) gives 31 | 16 << 5 | 0x8000 = 0x821F. Components must stay within
  // 0..255: a red of 256 would spill into green's lowest bit.
  return (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | 0x8000);
}

std::vector<uint8_t> MapPicture(const std::function<std::array<int, 3>(int, int)> &rgb) {
  std::vector<uint8_t> out((size_t)kMapPictureBytes);
  size_t at = 0;
  for (int y = 0; y < kMapPicH; y++)
    for (int x = 0; x < kMapPicW; x++) {
      std::array<int, 3> c = rgb(x, y);
      uint16_t t = MapTexel(c[0], c[1], c[2]);
      // Low byte first by shifting, whatever the host's byte order.
      out[at++] = (uint8_t)t;
      out[at++] = (uint8_t)(t >> 8);
    }
  return out;
}

std::vector<uint8_t> MapDepth(const std::function<uint32_t(int, int)> &depth) {
  std::vector<uint8_t> out((size_t)kMapDepthBytes);
  size_t at = 0;
  for (int y = 0; y < kMapPicH; y++)
    for (int x = 0; x < kMapPicW; x++) {
      uint32_t d = depth(x, y);
      // Bits 24 and up are dropped, so a depth of 0x1000000 would wrap to 0.
      out[at++] = (uint8_t)d;
      out[at++] = (uint8_t)(d >> 8);
      out[at++] = (uint8_t)(d >> 16);
    }
  return out;
}

std::vector<uint8_t> MapExportFile(const std::vector<std::vector<uint8_t>> &pictures,
                                   const std::vector<std::vector<uint8_t>> &depths) {
  std::vector<uint8_t> out;
  out.reserve(pictures.size() * kMapPictureBytes + depths.size() * kMapDepthBytes);
  for (const std::vector<uint8_t> &p : pictures) {
    std::vector<uint8_t> part = p;
    // Padding short pictures with zeros and cutting long ones keeps every later entry at its fixed
    // offset.
    part.resize((size_t)kMapPictureBytes);
    out.insert(out.end(), part.begin(), part.end());
  }
  for (const std::vector<uint8_t> &d : depths) {
    std::vector<uint8_t> part = d;
    part.resize((size_t)kMapDepthBytes);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace tools
