// Writer of the mesh-regions body ("MREG"): the mesh reference, the word
// that says whether a tree follows, and the tree's chunks. Each part is
// written only when set, in the order given, so tests can write bad bodies.
//
//   ResourceWriter r(w);
//   r.begin().record("MREG", "rock", "", ResourceWriter::kCreate);
//   RegionsBody body;
//   body.mesh = {"GMDL", "rock", ""};
//   body.boxes = {{0, 0, 0, 1, 1, 1}};
//   body.order = {0};
//   WriteRegions(w, body);
//   r.end_record().end();
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/lib/chunkwriter.h"
#include "tools/lib/gfxwriter.h"

struct RegionsBody {
  GfxRef mesh;              // class id "": no mesh
  int32_t withTree = -1;    // negative: the chunks below follow
  std::optional<std::vector<std::array<float, 6>>> boxes;  // "BREG": min x, y, z, max x, y, z
  std::optional<int32_t> boxCount;                         // a count other than the boxes' (bad bodies)
  std::optional<float> perfection;                         // "PERF"
  std::optional<std::vector<int32_t>> order;               // "STRI": triangle indices
  std::optional<int32_t> orderCount;
  bool unknownChunk = false;                               // an extra "XTRA" chunk first
};
void WriteRegions(ChunkWriter &w, const RegionsBody &b);
