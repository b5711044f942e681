// The object maps: the tile map's grid, block lists and the creation regions.
#include "VK/vkmap.h"

#include <gtest/gtest.h>

#include <map>

#include "VK/objtest.h"
#include "VK/vkbrick.h"
#include "VK/vkbricks.h"
#include "VK/vkcamera.h"
#include "VK/vkprim.h"
#include "VK/vktilemap.h"
#include "support/debug_exit.h"
#include "tools/lib/levelchunks.h"
#include "tools/lib/levelsource.h"

namespace {
namespace vkmap_test {

namespace {

// A map kind of the tests: blocks of 100 units along x only (block b covers
// x from 100 b - 500 to 100 b - 400, b = 0..9), lists set by the test, and
// a cursor over the blocks the primitive's bounding box touches.
class TestMap : public VKMap {
 public:
  std::map<int, std::vector<VKBlockEntry>> blocks;
  std::vector<int> visited;

  void LoadWorldDim(VKFile &file) override { file.SkipChunk(); }
  void Load(VKFile &file) override { file.SkipChunk(); }
  int32_t GetClassId() override { return VKChunkTag("TMAP"); }
  VKBlockEntry *FirstInBlock(int block) override {
    visited.push_back(block);
    auto it = blocks.find(block);
    return it == blocks.end() || it->second.empty() ? nullptr : it->second.data();
  }
  int BlockFromPos(const VKVect &p) override {
    int b = (int)((p.x + 500.0f) / 100.0f);
    return b < 0 ? 0 : b > 9 ? 9 : b;
  }
  void ClearMap() override {}
  BlockCursor *GetNewCursor(VKPrim *prim) override { return new Cursor(this, prim); }
  int IsAutomatic() override { return 1; }

  // Links a block's entries.
  void Set(int block, std::vector<int32_t> ids) {
    auto &v = blocks[block];
    v.clear();
    for (int32_t id : ids) v.push_back(VKBlockEntry{id, nullptr});
    for (size_t i = 0; i + 1 < v.size(); i++) v[i].pNext = &v[i + 1];
  }

 private:
  class Cursor : public BlockCursor {
   public:
    Cursor(TestMap *m, VKPrim *p) : map(m), prim(p) {}
    void Init() override {
      VKBox b;
      prim->GetBoundingBox(b);
      first = map->BlockFromPos(VKVect{b.minx, 0, 0, 0});
      last = map->BlockFromPos(VKVect{b.maxx, 0, 0, 0});
    }
    int First() override { return at = first; }
    int Next() override { return ++at <= last ? at : -1; }
    TestMap *map;
    VKPrim *prim;
    int first = 0, last = -1, at = 0;
  };
};

TestMap testMap;

class Maps : public ObjModel {
 protected:
  void SetUp() override {
    ObjModel::SetUp();
    game->m_pMap = &testMap;
    testMap.blocks.clear();
    testMap.visited.clear();
  }
  void Load(const std::string &text) {
    auto levels = compile_levels("level test\n" + text);
    ASSERT_EQ(LoadLevel(levels.at(0).bytes), 1);
  }
  VKBrick *Brick(int32_t id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(o) : nullptr;
  }
};

// A world with automatic templates 3 (active), 4 (active, resident, under a
// brick that is not), 5 (active, kept) and 6 (not active), and the
// creator's owner brick 2.
const char kWorld[] =
    "world VKBrick 1\n"
    "  flags 0x12\n"
    "  child VKBrick 2\n"
    "    flags 0x12\n"
    "    act VKCreator 10\n"
    "      flags 0x2\n"
    "      prop VKCreator.funselect int 1\n"
    "    end\n"
    "  end\n"
    "  child VKBrick 3\n"
    "    flags 0x42\n"
    "  end\n"
    "  child VKBrick 7\n"
    "    flags 0x2\n"
    "    child VKBrick 4\n"
    "      flags 0x52\n"
    "    end\n"
    "  end\n"
    "  child VKBrick 5\n"
    "    flags 0xC2\n"
    "  end\n"
    "  child VKBrick 6\n"
    "    flags 0x40\n"
    "  end\n"
    "end\n";

}  // namespace

TEST_F(Maps, TheTileMapReadsTheWorldDimensionsAndAnswersTheExtent) {
  EXPECT_EQ(VKMap::GetMap(VKChunkTag("Tile")), &GlobalTileMap);
  EXPECT_EQ(VKMap::GetMap(VKChunkTag("None")), nullptr);
  ChunkWriter w;
  levelchunks::world_dim(w, {-100, 0, -50}, {50, 20, 25}, {4, 2, 4});
  TestFile f(w.bytes());
  int32_t id = 0;
  ASSERT_TRUE(f.ReadChunkID(id));
  GlobalTileMap.LoadWorldDim(f);
  EXPECT_EQ(f.ReadChunkID(id), 0);  // the chunk was read to its end
  const VKBox &e = GlobalTileMap.m_Extent;
  EXPECT_EQ(std::vector<float>({e.minx, e.miny, e.minz, e.maxx, e.maxy, e.maxz}),
            std::vector<float>({-100, 0, -50, 100, 40, 50}));
  EXPECT_EQ(GlobalTileMap.Init(), 1);
  EXPECT_EQ(GlobalTileMap.BlockFromPos(VKVect{-100, 0, -50, 0}), 0);
  EXPECT_EQ(GlobalTileMap.BlockFromPos(VKVect{60, 25, 0, 0}), 3 + 4 * (2 + 4 * 1));
  EXPECT_EQ(GlobalTileMap.BlockFromPos(VKVect{1e30f, -1e30f, 1e9f, 0}), 3 + 4 * 3);  // clamped
  // The world brick answers the extent of the game's map.
  game->m_pMap = &GlobalTileMap;
  VKBox box;
  std::unique_ptr<VKBrick> world(VKWorldFactoryInstance.Create());
  world->GetBoundingBox(box);
  EXPECT_EQ(box.maxy, 40.0f);
  // A merging load keeps the grid.
  ChunkWriter w2;
  levelchunks::world_dim(w2, {0, 0, 0}, {1, 1, 1}, {1, 1, 1});
  TestFile f2(w2.bytes());
  f2.m_bFlags = 1;
  ASSERT_TRUE(f2.ReadChunkID(id));
  GlobalTileMap.LoadWorldDim(f2);
  EXPECT_EQ(GlobalTileMap.m_Extent.maxx, 100.0f);
  ChunkWriter bad;
  levelchunks::world_dim(bad, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 19980305);
  EXPECT_DEBUG_EXIT(
      {
        TestFile f3(bad.bytes());
        f3.ReadChunkID(id);
        GlobalTileMap.LoadWorldDim(f3);
      },
      1, "Load error: Invalid world-dimension chunk version.");
  ChunkWriter tile;
  tile.begin("Tile").i32(19990107).end();
  EXPECT_DEBUG_EXIT(
      {
        TestFile f4(tile.bytes());
        f4.ReadChunkID(id);
        GlobalTileMap.Load(f4);
      },
      1, "Load error: Invalid TileMap chunk version.");
}

TEST_F(Maps, BlockListsCreateOrKeepOnlyActiveAutomaticBricks) {
  Load(kWorld);
  game->Start();
  ASSERT_NE(Brick(2), nullptr);
  for (int32_t id : {3, 4, 5, 6}) EXPECT_EQ(Brick(id), nullptr) << id;
  VKBlockEntry e6{6, nullptr}, e5{5, &e6}, e4{4, &e5}, e3{3, &e4}, e99{99, &e3};
  testMap.CreateList(&e99);
  ASSERT_NE(Brick(3), nullptr);
  EXPECT_NE(Brick(3)->m_nFlags & VKF_KEPT, 0);
  EXPECT_EQ(Brick(4), nullptr);  // resident: never made by a map
  ASSERT_NE(Brick(5), nullptr);
  EXPECT_EQ(Brick(6), nullptr);  // not active
  // A kept brick that was switched off comes back on; an existing one is
  // only marked.
  VKBrick *b5 = Brick(5);
  b5->m_nFlags = (b5->m_nFlags & ~(VKF_ACTIVE | VKF_KEPT));
  VKBrick *b3 = Brick(3);
  b3->ClrFlag(VKF_KEPT);
  testMap.CreateList(&e3);
  EXPECT_EQ(Brick(3), b3);
  EXPECT_NE(b3->m_nFlags & VKF_KEPT, 0);
  EXPECT_EQ(Brick(5), b5);
  EXPECT_NE(b5->m_nFlags & VKF_ACTIVE, 0);
  EXPECT_NE(b5->m_nFlags & VKF_KEPT, 0);
  game->Stop();
}

TEST_F(Maps, TheCreatorWalksTheBlocksItsRegionTouches) {
  Load(kWorld);
  game->Start();
  testMap.Set(5, {3});
  testMap.Set(7, {5});
  game->Execute();  // box of 100 around x = 0: blocks 4 to 6
  EXPECT_EQ(testMap.visited, (std::vector<int>{4, 5, 6}));
  ASSERT_NE(Brick(3), nullptr);
  EXPECT_EQ(Brick(5), nullptr);
  auto *creator = static_cast<VKCreator *>(VKBase::GetObj(10));
  auto *box = static_cast<VKPrimBox *>(creator->obj);
  ASSERT_EQ(creator->obj->GetPrimFactory(), &VKPrimBoxFactoryInstance);
  EXPECT_EQ(box->bound.m_Value.minx, -100.0f);
  EXPECT_EQ(box->bound.m_Value.maxz, 100.0f);
  // Brick 3 stays while its block is in the region and goes when it is not.
  game->Execute();
  EXPECT_NE(Brick(3), nullptr);
  Brick(2)->mtx.m_Value.t.x = 200.0f;
  Brick(2)->InvalidatePos(0);
  testMap.visited.clear();
  game->Execute();
  EXPECT_EQ(testMap.visited, (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(Brick(3), nullptr);
  EXPECT_NE(Brick(5), nullptr);
  game->Stop();
}

TEST_F(Maps, RegionKindsAndTheirFallback) {
  VKBrick owner;
  owner.mtx.m_Value.MakeIdentity();
  owner.mtx.m_Value.t = VKVect{1, 2, 3, 0};
  owner.InvalidatePos(0);
  VKPrim *obj = nullptr;
  GetCreationSphere(obj, &owner, 5.0f);
  ASSERT_NE(obj, nullptr);
  VKBox b;
  obj->GetBoundingBox(b);
  EXPECT_EQ(std::vector<float>({b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz}),
            std::vector<float>({-4, -3, -2, 6, 7, 8}));
  EXPECT_EQ(static_cast<VKPrimSphere *>(obj)->GetPrimPriority(), 200);
  GetCreationBox(obj, &owner, 1.0f);  // the slot takes the other kind
  EXPECT_EQ(obj->GetPrimFactory(), &VKPrimBoxFactoryInstance);
  obj->GetBoundingBox(b);
  EXPECT_EQ(b.maxz, 4.0f);
  delete obj;
  for (int32_t kind : {-1, 3, 100}) EXPECT_EQ(VKCreator::RegionOf(kind, &owner), GetCreationSphere) << kind;
  EXPECT_EQ(VKCreator::RegionOf(2, &owner), GetCreationSphere);  // the view box needs a camera
  EXPECT_EQ(VKCreator::RegionOf(1, &owner), GetCreationBox);
  // A camera's view: its position and the far corners.
  VKCamera cam;
  cam.mtx.m_Value.MakeIdentity();
  cam.m_FarPlane = 10.0f;
  cam.m_RatioX = 0.5f;
  cam.m_RatioY = 0.25f;
  cam.InvalidatePos(0);
  EXPECT_EQ(VKCreator::RegionOf(2, &cam), GetCameraViewBox);
  obj = nullptr;
  GetCameraViewBox(obj, &cam, 0.0f);
  obj->GetBoundingBox(b);
  EXPECT_EQ(std::vector<float>({b.minx, b.miny, b.minz, b.maxx, b.maxy, b.maxz}),
            std::vector<float>({-5, -2.5f, 0, 5, 2.5f, 10}));
  delete obj;
}

TEST_F(Maps, ACameraOwnerUsesItsFarPlane) {
  Load("world VKBrick 1\n"
       "  flags 0x12\n"
       "  child VKCamera 2\n"
       "    flags 0x12\n"
       "    prop VKCamera.m_FarPlane real 250\n"
       "    act VKCreator 10\n"
       "      flags 0x2\n"
       "      prop VKCreator.funselect int 1\n"
       "    end\n"
       "  end\n"
       "end\n");
  game->Start();
  game->Execute();
  auto *creator = static_cast<VKCreator *>(VKBase::GetObj(10));
  EXPECT_EQ((float)creator->r, 250.0f);
  EXPECT_EQ(testMap.visited, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  game->Stop();
}

}  // namespace vkmap_test
}  // namespace
