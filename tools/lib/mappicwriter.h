// Writers of the 3D map's picture data:
//  - the body of a picture resource (class "TIFF"): version 20010606, then a
//    "TIFF" chunk with the picture bytes and a "TIFE" chunk with the text
//    of the camera the picture was taken with;
//  - the export file a level's picture library names: picture i (640 x 480
//    16-bit texels, rows from the top) at i * 614400, then depth picture j
//    (640 x 480 24-bit little-endian depths) at N * 614400 + j * 921600.
//
//   ChunkWriter &w = ...;                 // inside a resource record "TIFF"
//   tools::WriteMapPicture(w, cam);       // the body
//   std::vector<uint8_t> f = tools::MapExportFile({pic}, {depth});
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"

namespace tools {

constexpr int32_t kMapPictureVersion = 20010606;
constexpr int kMapPicW = 640, kMapPicH = 480;
constexpr int kMapPictureBytes = kMapPicW * kMapPicH * 2;  // 614400
constexpr int kMapDepthBytes = kMapPicW * kMapPicH * 3;    // 921600

// The camera a picture was taken with: rows 0-2 the axes (the camera looks
// along row 2), the position, the field of view in degrees, near and far.
struct MapCamera {
  std::array<std::array<float, 3>, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<float, 3> pos{0, 0, 0};
  float fovDegrees = 40.0f;
  float nearPlane = 1.0f, farPlane = 1000.0f;
};

// The camera text as the resource carries it (lines ended by '\r').
std::string MapCameraText(const MapCamera &cam);

// A picture resource's body: the version, the "TIFF" chunk with `picture`
// (any bytes; the program keeps them) when `withPicture`, the "TIFE" chunk
// with `text` (the camera text of `cam` when empty) when `withText`.
void WriteMapPicture(ChunkWriter &w, const MapCamera &cam, const std::vector<uint8_t> &picture = {},
                     bool withPicture = true, bool withText = true, int32_t version = kMapPictureVersion,
                     const std::string &text = "");

// One 16-bit texel from 8-bit colour: 5 bits each, red low, alpha bit set.
uint16_t MapTexel(int r, int g, int b);
// A picture from a function of (x, y) giving r, g, b (0..255), row 0 on top.
std::vector<uint8_t> MapPicture(const std::function<std::array<int, 3>(int, int)> &rgb);
// A depth picture from a function of (x, y) giving a 24-bit depth.
std::vector<uint8_t> MapDepth(const std::function<uint32_t(int, int)> &depth);
// The export file of the pictures and depth pictures, in order.
std::vector<uint8_t> MapExportFile(const std::vector<std::vector<uint8_t>> &pictures,
                                   const std::vector<std::vector<uint8_t>> &depths);

}  // namespace tools
