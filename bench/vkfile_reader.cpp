// Reading speed of the chunked file reader over a memory file: a large
// vertex chunk and a deep tree of small chunks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "VK/vkfile.h"
#include "tools/lib/chunkwriter.h"

namespace {

// Both benchmarks write an image once with ChunkWriter, then on each timed pass open a copy of it,
// parse it and delete the file object. Allocating and copying the image here is therefore part of
// the measured time. The caller must delete the returned file.
VKMemFile *open_image(const std::vector<uint8_t> &bytes) {
  auto *f = new VKMemFile;
  char *buf = new char[bytes.size()];
  std::memcpy(buf, bytes.data(), bytes.size());
  f->SetBuffer(buf, (int)bytes.size());
  return f;
}

void BM_ReadVertPos(benchmark::State &state) {
  VKAllocator__InitAll();
  const int n = (int)state.range(0);
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1).begin("VERT").i32(n);
  for (int i = 0; i < n; i++) w.vector((float)i, 1.0f, 2.0f);
  w.end();
  std::vector<VKVect> out((size_t)n);
  for (auto _ : state) {
    VKMemFile *f = open_image(w.bytes());
    int kind, version, id, count;
    f->ReadHeader(kind, version);
    f->ReadChunkID(id);
    f->ReadInt(count);
    // The count comes from the image and must not exceed n, the room in out.
    f->ReadVertPos(out.data(), count);
    f->ReadChunkID(id);
    benchmark::DoNotOptimize(out.data());
    delete f;
  }
  // Counts only the vertex data, three 4-byte floats each: 65,536 vertices make 786,432 bytes a
  // pass.
  state.SetBytesProcessed(state.iterations() * (int64_t)n * 12);
}
BENCHMARK(BM_ReadVertPos)->Arg(1 << 16);

// Relies on each chunk holding one int before its children. ReadChunkID returning false ends a
// level and resumes the parent's loop; in a leaf that happens on the first call.
void walk(VKFile &f) {
  int id, v;
  while (f.ReadChunkID(id)) {
    f.ReadInt(v);
    walk(f);
  }
}

void BM_WalkChunkTree(benchmark::State &state) {
  VKAllocator__InitAll();
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  for (int top = 0; top < 1000; top++) {
    w.begin("BRCK").i32(top);
    for (int k = 0; k < 4; k++) w.begin("PROP").i32(k).end(k % 4);
    w.end();
  }
  for (auto _ : state) {
    VKMemFile *f = open_image(w.bytes());
    int kind, version;
    f->ReadHeader(kind, version);
    walk(*f);
    delete f;
  }
  // 1000 BRCK chunks with four PROP children each make 5000 chunks.
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_WalkChunkTree);

}  // namespace

BENCHMARK_MAIN();
