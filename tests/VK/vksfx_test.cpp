/*
 * Checks how sound effects, samples and music entries are read from chunk data. The tests build
 * records in memory with a chunk writer, load them through a memory file and compare the resulting
 * fields. The direct loads also require the reader to arrive at a marker chunk after the record,
 * so a loader that stops short or reads too far fails even if its fields look right. The last test
 * takes the longer path through the global resource cache and must leave that cache empty for
 * whatever runs next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "VK/vkfile.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "support/debug_exit.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/resourcewriter.h"

namespace {
namespace vksfx_test {

namespace {

struct MemFile : VKMemFile {
  explicit MemFile(const std::vector<uint8_t> &data) {
    // The bytes are copied so the reader does not depend on the vector's lifetime. An empty vector
    // still gets a one-byte buffer, while the size passed on stays 0.
    char *buf = new char[data.size() ? data.size() : 1];
    if (!data.empty()) std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

// A sound system that hands back the effect it is given.
struct EchoSound : VKSoundSystem {
  int Init() override { return 1; }
  void Exit() override {}
  // Returning the effect itself lets a test recognise the created sound by address: GetHwSfx()
  // must equal the effect that was loaded.
  void *CreateSound(VKSfx *sfx) override { return sfx; }
};

struct SoundResources : ::testing::Test {
  void SetUp() override {
    // The allocators are shared by the whole process, so they are set up only if no earlier test
    // has done it.
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
  }
  // A record chunk around the body, followed by a chunk "NEXT"; `body` writes
  // the fields and any nested chunks.
  static std::vector<uint8_t> Record(const std::function<void(ChunkWriter &)> &body) {
    ChunkWriter w;
    w.begin("GSFX");
    body(w);
    w.end();
    w.begin("NEXT").i32(7).end();
    return w.bytes();
  }
  // Enters the record chunk, loads, and checks the reader went on to NEXT.
  template <class Res>
  static void Load(Res &res, const std::vector<uint8_t> &bytes) {
    MemFile f(bytes);
    int id = 0;
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ(res.Load(f), 1);
    ASSERT_EQ(f.ReadChunkID(id), 1);
    EXPECT_EQ((uint32_t)id, ChunkWriter::fourcc("NEXT"));
  }
};

TEST_F(SoundResources, EffectDefaults) {
  VKSfx s;
  EXPECT_EQ(s.hwSfx, nullptr);
  EXPECT_EQ(s.priority, 0);
  EXPECT_EQ(s.freq, 22050);
  EXPECT_EQ(s.volume, 1000);
  EXPECT_EQ(s.filter, 1000);
  EXPECT_EQ(s.bankno, -1);
  EXPECT_EQ(s.fxno, -1);
  for (int v : s.fxsend) EXPECT_EQ(v, 0);
}

TEST_F(SoundResources, EffectBodyKeepsSixteenListEntriesAndSkipsChunks) {
  EchoSound echo;
  VKSfx s;
  Load(s, Record([](ChunkWriter &w) {
         w.i32(VKSFX_VERSION).i32(2).i32(7);
         // Distinct values, 10 for priority up to 80 for mode, make two swapped fields show up.
         for (int v = 1; v <= 8; v++) w.i32(v * 10);  // priority .. mode
         // The count exceeds the 16 entries kept. The last four, 116 to 119, must still be
         // consumed, or they would be taken for the header of the nested chunk that follows.
         w.i32(20);
         for (int i = 0; i < 20; i++) w.i32(100 + i);
         w.begin("EXTR").i32(1).i32(2).end();
         w.begin("MORE").end();
       }));
  EXPECT_EQ(s.bankno, 2);
  EXPECT_EQ(s.fxno, 7);
  EXPECT_EQ(s.priority, 10);
  EXPECT_EQ(s.freq, 20);
  EXPECT_EQ(s.volume, 30);
  EXPECT_EQ(s.pan, 40);
  EXPECT_EQ(s.filter, 50);
  EXPECT_EQ(s.variance, 60);
  EXPECT_EQ(s.loop, 70);
  EXPECT_EQ(s.mode, 80);
  for (int i = 0; i < 16; i++) EXPECT_EQ(s.fxsend[i], 100 + i);
  EXPECT_EQ(s.GetHwSfx(), &s);
  VKSfx empty;
  Load(empty, Record([](ChunkWriter &w) {
         w.i32(VKSFX_VERSION);
         // The ten ones fill bank, effect number and the eight settings; the list count after them
         // is zero.
         for (int i = 0; i < 10; i++) w.i32(1);
         w.i32(0);
       }));
  for (int v : empty.fxsend) EXPECT_EQ(v, 0);
}

TEST_F(SoundResources, SampleDataAreReadAndDropped) {
  VKSample s;
  std::vector<uint8_t> data(5000, 0xAB);
  Load(s, Record([&data](ChunkWriter &w) {
         w.i32(VKSAMPLE_VERSION).i32(3).i32((int)data.size());
         w.raw(data.data(), data.size());
         // The loop points follow the sample data, so they read as 11 and 99 only if exactly 5000
         // bytes were passed over.
         w.i32(11).i32(99);
       }));
  EXPECT_EQ(s.GetFormat(), 3);
  EXPECT_EQ(s.GetSize(), 5000);
  EXPECT_EQ(s.GetBuf(), nullptr);
  EXPECT_EQ(s.GetLoopBegin(), 11);
  EXPECT_EQ(s.GetLoopEnd(), 99);
  s.SetLoop(1, 2);
  s.SetFormat(4);
  EXPECT_EQ(s.GetLoopBegin(), 1);
  EXPECT_EQ(s.GetLoopEnd(), 2);
  EXPECT_EQ(s.GetFormat(), 4);
  VKMusicRes m;
  Load(m, Record([](ChunkWriter &w) { w.i32(VKMUSIC_VERSION); }));
  EXPECT_EQ(m.bufsize, 0);
  EXPECT_EQ(m.buf, nullptr);
}

TEST_F(SoundResources, WrongVersionsStopTheLoad) {
  auto body = [](int version) { return Record([version](ChunkWriter &w) { w.i32(version).i32(0).i32(0).i32(0); }); };
  VKSfx s;
  VKSample smp;
  VKMusicRes mus;
  EXPECT_DEBUG_EXIT(Load(s, body(19990412)), 1, "Load error: Invalid sound-fx version.\n");
  EXPECT_DEBUG_EXIT(Load(smp, body(19980414)), 1, "Load error: Invalid sample version.\n");
  EXPECT_DEBUG_EXIT(Load(mus, body(19990413)), 1, "Load error: Invalid sound-fx version.\n");
}

TEST_F(SoundResources, TheCacheCreatesTheThreeClassesFromTheResourceChunk) {
  EchoSound echo;
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin();
  r.record("GSFX", "splash", "", ResourceWriter::kCreate);
  // The resource writer writes into w, so values put there directly land in the record that is
  // open.
  w.i32(VKSFX_VERSION).i32(1).i32(4);
  for (int i = 0; i < 8; i++) w.i32(0);
  w.i32(0);
  r.end_record();
  r.record("GSMP", "splash", "raw", ResourceWriter::kCreate);
  // Format 0 and size 4, then one integer serving as the four data bytes, then both loop points.
  w.i32(VKSAMPLE_VERSION).i32(0).i32(4).i32(0x01020304).i32(0).i32(0);
  r.end_record();
  r.record("GMUS", "theme", "", ResourceWriter::kCreate);
  w.i32(VKMUSIC_VERSION);
  r.end_record();
  r.end();
  MemFile f(w.bytes());
  int id = 0;
  ASSERT_EQ(f.ReadChunkID(id), 1);
  vkCache->LoadResources(f);
  auto *sfx = dynamic_cast<VKSfx *>(vkCache->FindResource(VKSFX_CLASSID, "splash", ""));
  ASSERT_NE(sfx, nullptr);
  EXPECT_EQ(sfx->bankno, 1);
  EXPECT_EQ(sfx->fxno, 4);
  EXPECT_EQ(sfx->GetHwSfx(), sfx);
  auto *smp = dynamic_cast<VKSample *>(vkCache->FindResource(VKSAMPLE_CLASSID, "splash", "raw"));
  ASSERT_NE(smp, nullptr);
  EXPECT_EQ(smp->GetSize(), 4);
  EXPECT_NE(dynamic_cast<VKMusicRes *>(vkCache->FindResource(VKMUSIC_CLASSID, "theme", "")), nullptr);
  VKCacheID ref;
  ref.Change(sfx->GetCacheID());
  EXPECT_EQ(VKGetSfx(ref), sfx);
  // Moving the handle drops the effect's only reference, which destroys it, so sfx must not be
  // used from here on. The same happens to smp when the handle is cleared.
  ref.Change(smp->GetCacheID());
  EXPECT_EQ(VKGetSfx(ref), nullptr);
  ref.Change(0);
  vkCache->EraseCache();
}

}  // namespace

}  // namespace vksfx_test
}  // namespace
