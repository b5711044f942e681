// The level loader's top-level chunks: resources and the sweep of what
// nothing references, world dimensions, render properties, map chunks, the
// game's chunks, and the storage acts in a running level.
#include <gtest/gtest.h>

#include "VK/vkrender.h"
#include "VK/objtest.h"
#include "VK/testresource.h"
#include "VK/vkres.h"
#include "VK/vksstor.h"
#include "support/acts/testobj.h"
#include "VK/vktilemap.h"
#include "support/debug_exit.h"
#include "tools/lib/levelsource.h"

namespace {
namespace loadgame_test {

namespace {


// A game that takes the chunk "GAME" and counts what it was offered.
class ChunkGame : public VKGame {
 public:
  std::vector<int32_t> offered;
  int LoadChunk(VKFile &file, int32_t id) override {
    offered.push_back(id);
    if (id != VKChunkTag("GAME")) return 0;
    file.ReadUnknownChunks();
    return 1;
  }
};

// A render system of another class than the one the test level names.
struct OtherRenderSystem : VKRenderSystem {
  int32_t GetClassId() override { return VKFourCC("XXRS"); }
};

class LoadGame : public ObjModel {
 protected:
  OtherRenderSystem render;
  void SetUp() override {
    ObjModel::SetUp();
    game.reset();
    game = std::make_unique<ChunkGame>();
    game->m_pMap = &GlobalTileMap;
    game->m_pRender = &render;
  }
  void TearDown() override {
    vkCache->EraseCache();
    ObjModel::TearDown();
  }
  ChunkGame &Game() { return static_cast<ChunkGame &>(*game); }
  int Load(const std::string &text, unsigned int flags = 0) {
    return LoadLevel(compile_levels("level test\n" + text).at(0).bytes, flags);
  }
};

const char kTree[] =
    "world TestBrick 1\n"
    "  prop TestBrick.m_Res resource TTXT \"kept\" \"?\"\n"
    "end\n";

}  // namespace

TEST_F(LoadGame, ChunksGoToTheirOwnersAndUnreferencedResourcesGo) {
  ASSERT_EQ(Load("general\n"
                 "resource TTXT kept sub en text \"a\"\n"
                 "resource TTXT spare text \"b\"\n"
                 "worlddim 0 0 0 10 10 10 2 2 2\n"
                 "renderprops XXRS 640 448\n"
                 "chunk GAME\n"
                 "chunk ODDS\n" +
                 std::string(kTree)),
            1);
  EXPECT_NE(vkCache->FindResource(kTTXT, "kept", "en"), nullptr);
  EXPECT_EQ(vkCache->FindResource(kTTXT, "spare", nullptr), nullptr);
  EXPECT_EQ(GlobalTileMap.m_Extent.maxx, 20.0f);
  EXPECT_EQ(game->m_ScreenWidth, 640);  // the render properties reached the render system
  EXPECT_EQ(game->m_ScreenHeight, 448);
  // Only chunks nobody else owns reach the game; one it does not take is
  // skipped whole.
  EXPECT_EQ(Game().offered, (std::vector<int32_t>{VKChunkTag("GAME"), VKChunkTag("ODDS")}));
  EXPECT_EQ(game->m_pMapScreen, nullptr);
  ASSERT_NE(game->m_pMapRoot, nullptr);
}

TEST_F(LoadGame, AMapChunkIsReadOnlyInAnOrdinaryLoad) {
  // The tile map's chunk with a wrong version is fatal when read, so a
  // merge that passes it over loads fine.
  const std::string level = "resource TTXT kept text \"a\"\nchunk Tile\n" + std::string(kTree);
  EXPECT_EQ(Load(level, 1), 1);
  EXPECT_EQ(VKBase::m_nLoadFlags & ~VKLOAD_SKIPPED, VKLOAD_MERGE);
  EXPECT_EQ(Game().offered, std::vector<int32_t>{});
  VKBrickProps::DeleteTree(game->m_pMapRoot);
  game->m_pMapRoot = nullptr;
  EXPECT_DEBUG_EXIT(Load(level), 1, "Load error: Invalid TileMap chunk version.");
}

TEST_F(LoadGame, StorageActsStoreAndTestOnActivation) {
  vkStorage.DeleteByFlags(-1);
  const int32_t nine = 9;
  vkStorage.Backup("Old", 1, 4, &nine);
  ASSERT_EQ(Load("world VKBrick 1\n"
                 "  flags 0x12\n"
                 "  act VKSetStorage 2\n"
                 "    flags 0x2\n"
                 "    prop VKSetStorage.m_Key text \"Lvl\"\n"
                 "    prop VKSetStorage.m_Value int 5\n"
                 "  end\n"
                 // any scope, value 9: holds
                 "  act VKTestStorage 3\n"
                 "    flags 0x2\n"
                 "    prop VKTestStorage.m_Key text \"Old\"\n"
                 "    prop VKTestStorage.m_Value int 9\n"
                 "    prop VKTestStorage.m_OnTested id 10\n"
                 "  end\n"
                 // level scope required but the item has flag 1: missing, value 9: fails
                 "  act VKTestStorage 4\n"
                 "    flags 0x2\n"
                 "    prop VKTestStorage.m_Key text \"Old\"\n"
                 "    prop VKTestStorage.m_Type int 1\n"
                 "    prop VKTestStorage.m_Value int 9\n"
                 "    prop VKTestStorage.m_OnTested id 11\n"
                 "  end\n"
                 // missing with value -1: holds
                 "  act VKTestStorage 5\n"
                 "    flags 0x2\n"
                 "    prop VKTestStorage.m_Key text \"None\"\n"
                 "    prop VKTestStorage.m_OnTested id 12\n"
                 "  end\n"
                 "  act TestAct 10\n"
                 "  end\n"
                 "  act TestAct 11\n"
                 "  end\n"
                 "  act TestAct 12\n"
                 "  end\n"
                 "end\n"),
            1);
  game->Start();
  game->Execute();
  auto active = [](int32_t id) { return (VKBase::GetObj(id)->m_nFlags & VKF_ACTIVE) != 0; };
  int32_t value = 0;
  EXPECT_EQ(vkStorage.Restore("Lvl", VKStaticStorage::kLevelScoped, &value), 1);
  EXPECT_EQ(value, 5);
  for (int32_t id : {2, 3, 4, 5}) EXPECT_FALSE(active(id)) << id;  // each deactivated itself
  EXPECT_TRUE(active(10));
  EXPECT_FALSE(active(11));
  EXPECT_TRUE(active(12));
  game->Stop();
  EXPECT_EQ(vkStorage.HasKey("Lvl"), 0);  // level-scoped: gone with the level
  EXPECT_NE(vkStorage.HasKey("Old"), 0);
}

}  // namespace loadgame_test
}  // namespace
