// Writer of the texture-animation body ("GTAN"): the unused leading word,
// then a "TXAN" chunk with the phase count and the texture references (and
// any extra chunks, which the program skips). It follows a resource
// record's header like the other graphics bodies (see gfxwriter.h):
//
//   TexAnimBody t;
//   t.phases = {{"GTEX", "water0.tga", ""}, {"GTEX", "water1.tga", ""}};
//   WriteTexAnim(w, t);
//
// Nothing is checked, so tests can also write bad bodies (a count that
// does not match the references).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/gfxwriter.h"

struct TexAnimBody {
  int32_t word = 0;                          // the unused leading int32
  std::optional<std::vector<GfxRef>> phases;  // "TXAN"; none: no such chunk
  std::optional<int32_t> count;              // stored count (default: the number of phases)
  bool nestedChunk = false;                  // a small chunk after the references inside "TXAN"
  bool otherChunk = false;                   // an unknown chunk before "TXAN"
};
void WriteTexAnim(ChunkWriter &w, const TexAnimBody &t);
