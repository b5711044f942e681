// The cone creators: the view pyramid's block range and culling, the row
// scan with the diff lists, and the objects created in view frame by frame.
#include "VK/vkconecrt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkbrick.h"
#include "tools/lib/levelsource.h"

namespace {
namespace conecrt_test {

namespace {

class Cones : public ObjModel {
 protected:
  void SetUp() override {
    ObjModel::SetUp();
    game->m_pMap = &GlobalTileMap;
  }
  void Load(const std::string &text) {
    auto levels = compile_levels("level test\n" + text);
    ASSERT_EQ(LoadLevel(levels.at(0).bytes), 1);
  }
  static bool Exists(int32_t id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->GetMainType() == VK_MAINTYPE_BRICK;
  }
  static std::vector<int32_t> Ids(const VKBlockEntry *e) {
    std::vector<int32_t> v;
    for (; e; e = e->pNext) v.push_back(e->id);
    return v;
  }
};

// Automatic templates: id 20 + n in block n of the list below.
std::string Automatic(const std::vector<int> &ids) {
  std::string s;
  for (int id : ids) s += "  child VKBrick " + std::to_string(id) + "\n    flags 0x42\n  end\n";
  return s;
}

// A grid of 8 x 1 x 8 blocks of 10 units; the owner at (35, 5, 5) looks
// along +z with a pyramid of length 40 (slopes 0.42 and 0.315 for 40 degrees
// on a 640 x 480 screen): it reaches x 18.2 .. 51.8 at its far end, z 45.
const char kGrid[] =
    "tilemap 0 0 0 10 10 10 8 1 8\n"
    "block 3 0 2 20\n"   // in view
    "block 0 0 2 21\n"   // beside the pyramid's range
    "block 3 0 6 23\n"   // beyond the far end
    "block 5 0 2 25\n"   // in the range, outside the right plane
    "block 6 0 2 24\n";  // beside the range

}  // namespace

TEST_F(Cones, FactoriesAndDefaults) {
  EXPECT_EQ(vkObjWizard.FindActFactory("VKConeCreator"), &VKConeCreatorFactoryInstance);
  EXPECT_EQ(vkObjWizard.FindActFactory("VKConeLevelCrt"), &VKConeLevelCrtFactoryInstance);
  for (VKActFactory *f : {static_cast<VKActFactory *>(&VKConeCreatorFactoryInstance),
                          static_cast<VKActFactory *>(&VKConeLevelCrtFactoryInstance)}) {
    EXPECT_EQ(f->GetBase(), &VKActFactoryInstance);
    EXPECT_EQ(f->GetOwner(), &VKBrickFactoryInstance);
  }
  std::vector<std::string> names;
  for (VKPropInfo *p = VKConeLevelCrtFactoryInstance.GetPropList();
       p && p->m_pOwner == &VKConeLevelCrtFactoryInstance; p = p->GetNext())
    names.push_back(p->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"m_LengthHI", "m_LengthLO", "m_Level", "m_Angle"}));
  VKConeCreator c;
  EXPECT_EQ((float)c.m_Length, 0.0f);
  EXPECT_EQ((float)c.m_Angle, 0.6981317f);
  c.SetCreationLength(12.5f);
  EXPECT_EQ((float)c.m_Length, 12.5f);
  VKConeLevelCrt l;
  l.SetCreationLength(1, 2, 3);
  EXPECT_EQ(std::vector<float>({l.m_LengthLO, l.m_LengthHI, l.m_Level}), std::vector<float>({1, 2, 3}));
  EXPECT_EQ((float)l.m_Angle, 0.6981317f);
}

TEST_F(Cones, ThePyramidsRangeAndOutcodes) {
  Load(std::string(kGrid) + "world VKBrick 1\n  flags 0x12\nend\n");
  VKBrick owner;
  owner.mtx.m_Value.t = VKVect{35, 5, 5, 0};
  owner.InvalidatePos(0);
  float sx = 0, sy = 0;
  VKConeSlopes(0.6981317f, sx, sy);
  EXPECT_NEAR(sx, 0.4203f, 1e-4f);
  EXPECT_NEAR(sy, 0.3152f, 1e-4f);
  VKConeView cone;
  cone.Setup(&owner, 40, sx, sy, GlobalTileMap);
  const VKTileBox &r = cone.range;
  EXPECT_EQ(std::vector<int>({r.x0, r.y0, r.z0, r.x1, r.y1, r.z1}), std::vector<int>({1, 0, 0, 5, 0, 4}));
  EXPECT_EQ(cone.ex.x, 10.0f);
  struct {
    VKVect p;
    int code;
  } cases[] = {
      {{0, 0, 10, 0}, 0},         {{0, 0, 0, 0}, 0x01 | 0x04 | 0x08 | 0x20 | 0x10},
      {{0, 0, 40, 0}, 0x02},      {{-5, 0, 10, 0}, 0x04},
      {{5, 0, 10, 0}, 0x08},      {{0, -4, 10, 0}, 0x20},
      {{0, 4, 10, 0}, 0x10},      {{0, 0, -1, 0}, 0x01 | 0x04 | 0x08 | 0x20 | 0x10},
  };
  for (auto &c : cases) EXPECT_EQ(cone.Outcode(c.p, 40), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
  // Length 0: the five points coincide, the range is the owner's block.
  cone.Setup(&owner, 0, sx, sy, GlobalTileMap);
  EXPECT_EQ(std::vector<int>({r.x0, r.y0, r.z0, r.x1, r.y1, r.z1}), std::vector<int>({3, 0, 0, 3, 0, 0}));
  // Turned about y, the pyramid looks along -x.
  owner.mtx.m_Value.YRot(-1.5707964f);
  owner.InvalidatePos(0);
  cone.Setup(&owner, 40, sx, sy, GlobalTileMap);
  EXPECT_TRUE((r.x0 == 0 && r.x1 == 3) || (r.x0 == 3 && r.x1 == 7)) << r.x0 << " " << r.x1;
  EXPECT_EQ(r.z0, 0);
  EXPECT_EQ(r.z1, 2);
}

TEST_F(Cones, RowsUseTheDiffListsAfterTheirFirstAcceptedBlock) {
  // Row z = 3: 5 in blocks 2 and 3, 6 in block 3, 7 in block 4 (x 20..50).
  Load("tilemap 0 0 0 10 10 10 8 1 8\n"
       "block 2 0 3 5\n"
       "block 3 0 3 5 6\n"
       "block 4 0 3 7\n"
       "world VKBrick 1\n  flags 0x12\nend\n");
  VKBrick owner;
  owner.mtx.m_Value.t = VKVect{35, 5, 5, 0};
  owner.InvalidatePos(0);
  float sx = 0, sy = 0;
  VKConeSlopes(0.6981317f, sx, sy);
  VKConeView cone;
  cone.Setup(&owner, 40, sx, sy, GlobalTileMap);
  std::vector<int> blocks;
  std::vector<std::vector<int32_t>> lists;
  cone.Row(GlobalTileMap, 0, 3, 0, 7, 40, [&](int b, VKBlockEntry *list) {
    blocks.push_back(b);
    lists.push_back(Ids(list));
  });
  // x from 35 - 0.42 * 30 = 22.4 to 47.6 at z = 35: blocks 2 to 4.
  EXPECT_EQ(blocks, (std::vector<int>{2 + 8 * 3, 3 + 8 * 3, 4 + 8 * 3}));
  // 5 comes once, from block 2; block 3 adds only 6.
  EXPECT_EQ(lists, (std::vector<std::vector<int32_t>>{{5}, {6}, {7}}));
  // A row that starts inside the pyramid reports its first block whole.
  blocks.clear();
  lists.clear();
  cone.Row(GlobalTileMap, 0, 3, 3, 7, 40, [&](int b, VKBlockEntry *list) {
    blocks.push_back(b);
    lists.push_back(Ids(list));
  });
  EXPECT_EQ(lists, (std::vector<std::vector<int32_t>>{{5, 6}, {7}}));
  // Rows behind the apex or past the far end report nothing.
  blocks.clear();
  cone.Row(GlobalTileMap, 0, 6, 0, 7, 40, [&](int b, VKBlockEntry *) { blocks.push_back(b); });
  EXPECT_EQ(blocks, std::vector<int>{});
}

TEST_F(Cones, TheConeCreatorMakesWhatIsInViewAndDropsWhatLeavesIt) {
  Load(std::string(kGrid) +
       "world VKBrick 1\n"
       "  flags 0x12\n"
       "  child VKBrick 2\n"
       "    flags 0x12\n"
       "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 35 5 5\n"
       "    act VKConeCreator 10\n"
       "      flags 0x2\n"
       "      prop VKConeCreator.m_Length real 40\n"
       "    end\n"
       "  end\n" +
       Automatic({20, 21, 23, 24, 25}) + "end\n");
  game->Start();
  game->Execute();
  EXPECT_TRUE(Exists(20));
  for (int32_t id : {21, 23, 24, 25}) EXPECT_FALSE(Exists(id)) << id;
  VKBase *made = VKBase::GetObj(20);
  game->Execute();  // kept, not made again
  EXPECT_EQ(VKBase::GetObj(20), made);
  // Turned away: gone at the end of the next frame.
  auto *owner = static_cast<VKBrick *>(VKBase::GetObj(2));
  owner->mtx.m_Value.YRot(3.1415927f);
  owner->InvalidatePos(0);
  game->Execute();
  EXPECT_FALSE(Exists(20));
  // A longer pyramid set at run time reaches further.
  owner->mtx.m_Value.YRot(3.1415927f);
  owner->InvalidatePos(0);
  static_cast<VKConeCreator *>(VKBase::GetObj(10))->SetCreationLength(70);
  game->Execute();
  EXPECT_TRUE(Exists(20));
  EXPECT_TRUE(Exists(23));
  game->Stop();
}

TEST_F(Cones, AGridWithoutListsIsNotScanned) {
  // World dimensions alone: a million by a million blocks that list nothing.
  // The pyramid covers all of them; the creator does not walk them.
  Load("worlddim 0 0 0 1 1 1 1000000 1 1000000\n"
       "world VKBrick 1\n"
       "  flags 0x12\n"
       "  child VKBrick 2\n"
       "    flags 0x12\n"
       "    act VKConeCreator 10\n"
       "      flags 0x2\n"
       "      prop VKConeCreator.m_Length real 10000000\n"
       "    end\n"
       "  end\n"
       "end\n");
  EXPECT_EQ(GlobalTileMap.m_DimX, 1000000);
  game->Start();
  game->Execute();
  EXPECT_TRUE(Exists(2));
  game->Stop();
}

// One column of blocks along z (100 units each); the template in block z = 2
// is reached by the long pyramid only. The layer's place against the level
// (10, shifted by 0.04 towards the longer length) decides.
struct LayerCase {
  float y0, height, lo, hi;
  bool made;
};

// The case as its test's name shows it (the framework would print the bytes,
// padding included, and the name would change from build to build).
void PrintTo(const LayerCase &c, std::ostream *os) {
  *os << c.y0 << ' ' << c.height << ' ' << c.lo << ' ' << c.hi << (c.made ? " made" : " not made");
}

class ConeLayers : public Cones, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(ConeLayers, TheLevelCreatorChoosesItsPyramidPerLayer) {
  const LayerCase &c = GetParam();
  char grid[200];
  snprintf(grid, sizeof grid, "tilemap 0 %g 0 10 %g 100 1 1 5\nblock 0 0 2 20\n", c.y0, c.height);
  char owner[200];
  snprintf(owner, sizeof owner, "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 5 %g 5\n", c.y0 + c.height / 2);
  char act[200];
  snprintf(act, sizeof act,
           "      prop VKConeLevelCrt.m_LengthLO real %g\n"
           "      prop VKConeLevelCrt.m_LengthHI real %g\n"
           "      prop VKConeLevelCrt.m_Level real 10\n",
           c.lo, c.hi);
  Load(std::string(grid) +
       "world VKBrick 1\n"
       "  flags 0x12\n"
       "  child VKBrick 2\n"
       "    flags 0x12\n" +
       owner +
       "    act VKConeLevelCrt 10\n"
       "      flags 0x2\n" +
       act + "    end\n  end\n" + Automatic({20}) + "end\n");
  game->Start();
  game->Execute();
  EXPECT_EQ(Exists(20), c.made);
  game->Stop();
}

INSTANTIATE_TEST_SUITE_P(Layers, ConeLayers,
                         ::testing::Values(LayerCase{0, 10.03f, 50, 400, false},  // 0 .. 10.03 lies below 10.04
                                           LayerCase{10.5f, 9.5f, 50, 400, true},  // 10.5 .. 20 lies above
                                           LayerCase{5, 10, 50, 400, true},        // across: the longer one
                                           LayerCase{0, 10.03f, 400, 50, true},    // level 9.96: across
                                           LayerCase{0, 9.9f, 400, 50, true}));    // below, the long one

}  // namespace conecrt_test
}  // namespace
