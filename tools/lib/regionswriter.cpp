// Writer of the mesh-regions body.
#include "tools/lib/regionswriter.h"

void WriteRegions(ChunkWriter &w, const RegionsBody &b) {
  WriteRef(w, b.mesh);
  w.i32(b.withTree);
  if (b.unknownChunk) w.begin("XTRA").i32(7).end();
  if (b.boxes) {
    // An override changes only the count word: with boxCount 5 and one box, the chunk says 5 but
    // still holds just that box's six floats.
    w.begin("BREG").i32(b.boxCount ? *b.boxCount : (int32_t)b.boxes->size());
    for (const auto &x : *b.boxes)
      for (float f : x) w.real(f);
    w.end();
  }
  if (b.perfection) w.begin("PERF").real(*b.perfection).end();
  if (b.order) {
    w.begin("STRI").i32(b.orderCount ? *b.orderCount : (int32_t)b.order->size());
    for (int32_t i : *b.order) w.i32(i);
    w.end();
  }
}
