/*
 * Emits the leading word, an optional extra chunk and, when phases are given, their counted
 * references.
 */
#include "tools/lib/texanimwriter.h"

void WriteTexAnim(ChunkWriter &w, const TexAnimBody &t) {
  w.i32(t.word);
  if (t.otherChunk) w.begin("XTRA").i32(7).end();
  // An absent list ends the body here, while an empty one still writes "TXAN", by default with
  // count 0.
  if (!t.phases) return;
  w.begin("TXAN");
  w.i32(t.count ? *t.count : (int32_t)t.phases->size());
  for (const GfxRef &r : *t.phases) WriteRef(w, r);
  if (t.nestedChunk) w.begin("NEST").i32(1).i32(2).end();
  w.end();
}
