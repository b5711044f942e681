// The tile map: block lists read from the level, their order along x, the
// run-time additions and removals, and the block cursors.
#include "VK/vktilemap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkbrick.h"
#include "VK/vkprim.h"
#include "support/debug_exit.h"
#include "tools/lib/levelchunks.h"

namespace {
namespace tilemap_test {

namespace {

class TileMap : public ObjModel {
 protected:
  VKTileMap &map = GlobalTileMap;

  // Reads a "Tile" chunk (flags: the file's load flags).
  void LoadTile(const std::array<float, 3> &origin, const std::array<float, 3> &block,
                const std::array<int32_t, 3> &dims, const std::vector<std::vector<int32_t>> &lists,
                int32_t entries, int32_t version = levelchunks::kTileMapVersion, unsigned flags = 0) {
    ChunkWriter w;
    levelchunks::tile_map(w, origin, block, dims, lists, entries, version);
    LoadChunk(w, flags);
  }
  void LoadChunk(ChunkWriter &w, unsigned flags = 0) {
    TestFile f(w.bytes());
    f.m_bFlags = flags;
    int32_t id = 0;
    ASSERT_TRUE(f.ReadChunkID(id));
    map.Load(f);
    EXPECT_EQ(f.ReadChunkID(id), 0);  // read to its end
  }
  static std::vector<int32_t> Ids(const VKBlockEntry *e) {
    std::vector<int32_t> v;
    for (; e; e = e->pNext) v.push_back(e->id);
    return v;
  }
  std::vector<int32_t> List(int block) { return Ids(map.FirstInBlock(block)); }
  std::vector<int32_t> Diff(int block) { return Ids(map.DiffHead(block)); }
  // A template with the given id (owned by the test).
  VKBrickProps *Template(int32_t id) {
    templates.push_back(std::make_unique<VKBrickProps>());
    templates.back()->m_nID = id;
    return templates.back().get();
  }
  static std::vector<int> Walk(BlockCursor &c) {
    std::vector<int> v;
    c.Init();
    for (int b = c.First(); b != -1; b = c.Next()) v.push_back(b);
    return v;
  }

  std::vector<std::unique_ptr<VKBrickProps>> templates;
};

}  // namespace

TEST_F(TileMap, BlockIndicesComeFromPositionsClampedToTheGrid) {
  LoadTile({0, 0, 0}, {100, 50, 100}, {4, 2, 3}, {}, 0);
  struct {
    VKVect p;
    int block;
  } cases[] = {
      {{150, 60, 250, 0}, 1 + 4 * (2 + 3 * 1)},
      {{-30, 0, 0, 0}, 0},
      {{1000, 1000, 1000, 0}, 3 + 4 * (2 + 3 * 1)},
      {{99.9f, 49.9f, 99.9f, 0}, 0},
      {{100, 50, 100, 0}, 1 + 4 * (1 + 3 * 1)},
  };
  for (auto &c : cases) EXPECT_EQ(map.BlockFromPos(c.p), c.block) << c.p.x << " " << c.p.y << " " << c.p.z;
  VKBox box;
  map.GetBlockBox(1, 1, 2, box);
  EXPECT_EQ(std::vector<float>({box.minx, box.miny, box.minz, box.maxx, box.maxy, box.maxz}),
            std::vector<float>({100, 50, 200, 200, 100, 300}));
  VKTileBox r;
  map.GetTileBox(VKBox{-500, 20, 150, 250, 500, 150}, r);
  EXPECT_EQ(std::vector<int>({r.x0, r.y0, r.z0, r.x1, r.y1, r.z1}), std::vector<int>({0, 0, 1, 2, 1, 1}));
  EXPECT_EQ(map.Index(3, 1, 2), 23);
}

TEST_F(TileMap, ListsAreReadInReverseAndSortedAlongX) {
  // Blocks in file order (x, then y, then z): 2 x 1 x 2.
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 2},
           {
               {7, 9},     // x 0, z 0
               {6, 5},     // x 0, z 1
               {1, 2, 3},  // x 1, z 0: nothing shared with (0, 0, 0)
               {6, 8},     // x 1, z 1
           },
           0);
  EXPECT_EQ(map.m_nNextMapEntry, 9);
  EXPECT_EQ(map.Capacity(), VKTileMap::kSpareEntries);  // none announced
  EXPECT_EQ(List(map.Index(0, 0, 0)), (std::vector<int32_t>{9, 7}));
  EXPECT_EQ(Diff(map.Index(0, 0, 0)), std::vector<int32_t>{});  // x = 0 has no left neighbour
  EXPECT_EQ(List(map.Index(1, 0, 0)), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(Diff(map.Index(1, 0, 0)), (std::vector<int32_t>{3, 2, 1}));
  // 5 -> 6 beside 8 -> 6: the shared 6 comes first, the diff pointer at 8.
  EXPECT_EQ(List(map.Index(0, 0, 1)), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(List(map.Index(1, 0, 1)), (std::vector<int32_t>{6, 8}));
  EXPECT_EQ(Diff(map.Index(1, 0, 1)), (std::vector<int32_t>{8}));
}

TEST_F(TileMap, SortingPutsEveryEntryOfTheLeftNeighbourFirst) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {3, 1, 1},
           {
               {1, 2, 3},
               {4, 1, 5, 2},  // read as 2 5 1 4
               {5, 2},        // everything is in the left neighbour
           },
           0);
  EXPECT_EQ(List(1), (std::vector<int32_t>{1, 2, 5, 4}));
  EXPECT_EQ(Diff(1), (std::vector<int32_t>{5, 4}));
  EXPECT_EQ(List(2), (std::vector<int32_t>{5, 2}));
  EXPECT_EQ(Diff(2), std::vector<int32_t>{});
}

TEST_F(TileMap, VersionsEntryCountsAndStorageLimits) {
  // The old version has no entry count and implies 22,528.
  LoadTile({0, 0, 0}, {10, 10, 10}, {1, 1, 1}, {{4}}, 0, levelchunks::kTileMapOldVersion);
  EXPECT_EQ(map.m_nNumEntries, 22528);
  EXPECT_EQ(map.Capacity(), 22528 + 2048);
  EXPECT_EQ(List(0), std::vector<int32_t>{4});
  // Lists longer than the storage (announced 1, so 2,049 entries) keep what
  // fits; the rest of the chunk is still read.
  std::vector<int32_t> many(3000);
  for (size_t i = 0; i < many.size(); i++) many[i] = (int32_t)i + 1;
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {many, {77}}, 1);
  EXPECT_EQ(map.m_nNextMapEntry, 2049);
  EXPECT_EQ(List(0).size(), 2049u);
  EXPECT_EQ(List(0).front(), 2049);
  EXPECT_EQ(List(1), std::vector<int32_t>{});
  // A count beyond both what the chunk holds and the run-time limit gets
  // only the storage that can ever be used, in ordinary and merging loads.
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {{5}, {6}}, INT32_MAX);
  EXPECT_EQ(map.Capacity(), 22528 + 2048);
  EXPECT_EQ(List(1), std::vector<int32_t>{6});
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {{7}}, INT32_MAX, levelchunks::kTileMapVersion, 1);
  EXPECT_EQ(map.Capacity(), 2 * 22528 + 2048);
  EXPECT_EQ(List(0), (std::vector<int32_t>{7, 5}));
  // A larger count that the chunk's ids need is kept.
  many.resize(30000);
  for (size_t i = 0; i < many.size(); i++) many[i] = (int32_t)i + 1;
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {many}, 25000);
  EXPECT_EQ(map.Capacity(), 25000 + 2048);
  EXPECT_EQ(List(0).size(), 25000u + 2048u);
}

TEST_F(TileMap, RunTimeAdditionsStopAt22527EntriesInUse) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {}, 30000);
  VKBrickProps *t = Template(12), *u = Template(13);
  map.m_nNextMapEntry = 22526;
  map.AddToBlock(0, t);
  EXPECT_EQ(List(0), std::vector<int32_t>{12});
  map.AddToBlock(0, u);
  map.AddToBlockEnd(1, u);
  EXPECT_EQ(List(0), std::vector<int32_t>{12});
  EXPECT_EQ(List(1), std::vector<int32_t>{});
  map.m_nNextMapEntry = 22526;
  map.AddToBlockEnd(1, u);
  EXPECT_EQ(List(1), std::vector<int32_t>{13});
  // Blocks outside the grid and missing templates are refused.
  map.m_nNextMapEntry = 0;
  map.AddToBlock(2, t);
  map.AddToBlock(-1, t);
  map.AddToBlockEnd(0, nullptr);
  EXPECT_EQ(map.m_nNextMapEntry, 0);
  // A storage smaller than the limit refuses when it is full.
  LoadTile({0, 0, 0}, {10, 10, 10}, {1, 1, 1}, {}, 0);
  map.m_nNextMapEntry = map.Capacity();
  map.AddToBlockEnd(0, t);
  EXPECT_EQ(List(0), std::vector<int32_t>{});
}

TEST_F(TileMap, AddingAndRemovingTemplatesOverABox) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {3, 1, 2}, {{}, {}, {}, {5}}, 100);
  VKBrickProps *t = Template(9), *u = Template(11);
  VKBox b{12, 0, 0, 25, 5, 15};  // x 1..2, z 0..1
  map.AddToMap(t, b);
  for (int x = 1; x <= 2; x++)
    for (int z = 0; z <= 1; z++) EXPECT_EQ(List(map.Index(x, 0, z)).back(), 9) << x << z;
  EXPECT_EQ(List(map.Index(0, 0, 0)), std::vector<int32_t>{});
  // Appending: an empty block takes the entry as head and diff pointer; a
  // block with a diff pointer keeps it.
  EXPECT_EQ(Diff(map.Index(1, 0, 0)), std::vector<int32_t>{9});
  EXPECT_EQ(List(map.Index(1, 0, 1)), (std::vector<int32_t>{5, 9}));
  // Removing a template not listed changes nothing.
  map.RemoveFromMap(u, b);
  EXPECT_EQ(List(map.Index(1, 0, 1)), (std::vector<int32_t>{5, 9}));
  // Removing the diff entry moves the diff pointer on.
  map.AddToBlockEnd(map.Index(2, 0, 0), u);
  EXPECT_EQ(Diff(map.Index(2, 0, 0)), (std::vector<int32_t>{9, 11}));
  map.RemoveFromMap(t, b);
  EXPECT_EQ(List(map.Index(2, 0, 0)), std::vector<int32_t>{11});
  EXPECT_EQ(Diff(map.Index(2, 0, 0)), std::vector<int32_t>{11});
  EXPECT_EQ(List(map.Index(1, 0, 1)), std::vector<int32_t>{5});
  // Cleared, every list is empty and the storage free again.
  map.ClearMap();
  EXPECT_EQ(map.m_nNextMapEntry, 0);
  EXPECT_EQ(List(map.Index(1, 0, 1)), std::vector<int32_t>{});
}

TEST_F(TileMap, AMergingLoadKeepsTheGridAndGrowsTheStorage) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {{1, 2}, {2, 3}}, 4);
  int32_t capacity = map.Capacity();
  LoadTile({50, 50, 50}, {1, 1, 1}, {2, 1, 1}, {{4}, {5}}, 100, levelchunks::kTileMapVersion, 1);
  EXPECT_EQ(map.m_Extent.minx, 0.0f);
  EXPECT_EQ(map.Capacity(), capacity + 100);
  EXPECT_EQ(List(0), (std::vector<int32_t>{4, 2, 1}));
  // Sorted again: the shared 2 first.
  EXPECT_EQ(List(1), (std::vector<int32_t>{2, 5, 3}));
  EXPECT_EQ(Diff(1), (std::vector<int32_t>{5, 3}));
}

TEST_F(TileMap, WorldDimensionsAloneLeaveNoLists) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {2, 1, 1}, {{1}, {2}}, 2);
  ChunkWriter w;
  levelchunks::world_dim(w, {0, 0, 0}, {5, 5, 5}, {8, 8, 8});
  TestFile f(w.bytes());
  int32_t id = 0;
  ASSERT_TRUE(f.ReadChunkID(id));
  map.LoadWorldDim(f);
  EXPECT_EQ(map.m_DimX, 8);
  for (int b : {0, 1, 511, 512, -1}) EXPECT_EQ(map.FirstInBlock(b), nullptr) << b;
  TileBoxBlockCursor c(&map, &map.m_Extent, 0);
  EXPECT_EQ(Walk(c), std::vector<int>{});
  // Positions are placed on the new grid (blocks of 5).
  EXPECT_EQ(map.BlockFromPos(VKVect{12, 7, 3, 0}), map.Index(2, 1, 0));
  // However many blocks a grid without lists has, a cursor is done at once.
  ChunkWriter big;
  levelchunks::world_dim(big, {0, 0, 0}, {1, 1, 1}, {1000000, 1, 1000000});
  TestFile g(big.bytes());
  ASSERT_TRUE(g.ReadChunkID(id));
  map.LoadWorldDim(g);
  TileBoxBlockCursor all(&map, &map.m_Extent, 0);
  EXPECT_EQ(Walk(all), std::vector<int>{});
}

TEST_F(TileMap, BoxCursorsWalkXThenYThenZ) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {3, 2, 2}, {}, 10);
  VKBox box{5, 5, 5, 15, 15, 15};  // x 0..1, y 0..1, z 0..1
  TileBoxBlockCursor all(&map, &box, 1);
  std::vector<int> expect;
  for (int x = 0; x <= 1; x++)
    for (int y = 0; y <= 1; y++)
      for (int z = 0; z <= 1; z++) expect.push_back(map.Index(x, y, z));
  EXPECT_EQ(Walk(all), expect);
  EXPECT_EQ(all.Next(), -1);  // stays at the end
  // Without flag bit 0 only blocks with entries.
  TileBoxBlockCursor listed(&map, &box, 0);
  EXPECT_EQ(Walk(listed), std::vector<int>{});
  map.AddToBlock(map.Index(1, 0, 1), Template(3));
  map.AddToBlock(map.Index(0, 1, 0), Template(4));
  EXPECT_EQ(Walk(listed), (std::vector<int>{map.Index(0, 1, 0), map.Index(1, 0, 1)}));
  // The cursor follows the box it was given.
  box = VKBox{25, 0, 0, 100, 0, 0};
  EXPECT_EQ(Walk(all), std::vector<int>{map.Index(2, 0, 0)});
  // A box whose minimum lies above its maximum covers no block.
  box = VKBox{15, 0, 0, 5, 0, 0};
  EXPECT_EQ(Walk(all), std::vector<int>{});
}

TEST_F(TileMap, NewCursorsFollowThePrimitiveKind) {
  LoadTile({0, 0, 0}, {10, 10, 10}, {4, 1, 1}, {{1}, {2}, {3}, {4}}, 4);
  VKPrimBox box;
  box.bound.m_Value = VKBox{12, 0, 0, 35, 5, 5};
  std::unique_ptr<BlockCursor> c(map.GetNewCursor(&box));
  ASSERT_NE(dynamic_cast<TileBoxBlockCursor *>(c.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TileColiBlockCursor *>(c.get()), nullptr);
  EXPECT_EQ(c->flg, 0);
  EXPECT_EQ(Walk(*c), (std::vector<int>{1, 2, 3}));
  VKPrimSphere sphere;
  sphere.c.m_Value = VKVect{5, 5, 5, 0};
  sphere.r = 4.0f;
  std::unique_ptr<BlockCursor> s(map.GetNewCursor(&sphere));
  ASSERT_NE(dynamic_cast<TileColiBlockCursor *>(s.get()), nullptr);
  EXPECT_EQ(Walk(*s), (std::vector<int>{0}));
  std::unique_ptr<BlockCursor> none(map.GetNewCursor(nullptr));
  EXPECT_EQ(Walk(*none), std::vector<int>{});
}

TEST_F(TileMap, BadChunksAreFatal) {
  ChunkWriter bad;
  levelchunks::tile_map(bad, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {}, 0, 19990428);
  EXPECT_DEBUG_EXIT(LoadChunk(bad), 1, "Load error: Invalid TileMap chunk version.");
  // Grids far larger than the lists the chunk holds, also one whose block
  // count does not fit in 64 bits.
  for (int32_t d : {100000, 0x7FFFFFFF}) {
    ChunkWriter huge;
    huge.begin("Tile").i32(levelchunks::kTileMapVersion);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) huge.real(v);
    huge.i32(d).i32(d).i32(d).i32(0).i32(0).end();
    EXPECT_DEBUG_EXIT(LoadChunk(huge), 1, "Load error: Bad integer value.") << d;
  }
  // Lists cut short.
  ChunkWriter cut;
  cut.begin("Tile").i32(levelchunks::kTileMapVersion);
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) cut.real(v);
  cut.i32(1).i32(1).i32(1).i32(5).i32(3).end();
  EXPECT_DEBUG_EXIT(LoadChunk(cut), 1, "Load error: Bad integer value.");
}

}  // namespace tilemap_test
}  // namespace
