// The radar map: the "GRMP" resource (version, last block wins, skipped
// chunks), the map-info block resolved into its side table (and refused when
// broken), the layout of the boxes on a 4 x 4 atlas over an 8 x 8 level, the
// level offsets, the rewritten template values and the radar switch.
#include "GAME/maps/radarmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "GAME/maps/jqpause.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "support/debug_exit.h"
#include "support/resourceload.h"
#include "tools/lib/radarmapwriter.h"

namespace {
namespace radarmap_test {

namespace {

// The 8 x 8 level: tile 0 in cell 0, tiles 1..15 elsewhere.
std::vector<int32_t> LevelCells() {
  std::vector<int32_t> c(64);
  for (int i = 1; i < 64; i++) c[(size_t)i] = 1 + (i * 7) % 15;
  return c;
}

// A 4 x 4 atlas of 48-pixel tiles and the 8 x 8 level.
radarmap::Block Block(int32_t offsx = radarmap::kNoOffset, int32_t offsy = 0) {
  radarmap::Block b;
  b.dataoffs = 0x1000;
  b.tgaw = b.tgah = 192;
  b.charw = b.charh = 48;
  b.levels.push_back({offsx, offsy, 8, 8, LevelCells()});
  return b;
}

std::string CellWords() {
  std::string s;
  for (int32_t c : LevelCells()) s += " " + std::to_string(c);
  return s;
}

// A camera with the radar map under it; the radar map's own lines (children
// and properties) come in `inner`.
std::string RadarWorld(const std::string &inner, const std::string &resources = "") {
  return resources + "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x12\n"
                     "    child JQRadarMap 3\n      flags 0x12\n" +
         inner + "    end\n  end\nend\n";
}

const std::string kMapResource = "radarmap map atlas 192 192 tile 48 48 level 8 8 cells" + CellWords() + "\n";
const char kMapChild[] =
    "      child VKRadarMap 4\n        flags 0x12\n"
    "        prop VKRadarMap.rmapinfoid resource GRMP \"map\" \"\"\n      end\n";

// The texture corners of a box: u0, u1, v0, v1.
struct Uv {
  float u0, u1, v0, v1;
};
Uv UvOf(const JQRadarMap *m, int box) {
  const VKTexPos *t = m->tlist + 4 * box;
  return {t[2].u, t[3].u, t[2].v, t[0].v};
}

class Radar : public Game {
 protected:
  void TearDown() override {
    radarmapison = 0;
    Game::TearDown();
  }
};

}  // namespace

// A body with another chunk before two "RMPI" chunks keeps the second
// block, also when a sub-chunk follows the block inside its chunk; the
// block is resolved into the side table and left as it was read.
TEST_F(Radar, ResourceKeepsTheLastBlockAndSkipsOtherChunks) {
  radarmap::Block first = Block(), second = Block(3, 4);
  second.levels[0].cells[0] = 9;
  const std::vector<uint8_t> a = radarmap::block_bytes(first), b = radarmap::block_bytes(second);
  const int32_t id = testres::Load("GRMP", "two", [&](ChunkWriter &w) {
    w.i32(radarmap::kVersion);
    w.begin("JUNK").i32(7).end();
    w.begin("RMPI").i32((int32_t)a.size()).raw(a.data(), a.size()).end();
    w.begin("RMPI").i32((int32_t)b.size()).raw(b.data(), b.size());
    w.begin("SUBC").i32(1).end();
    w.end();
  });
  ASSERT_NE(id, 0);
  VKRMapInfo *r = VKRMapInfoOf(vkCache->GetRes(id));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->bufsize, (int32_t)b.size());
  EXPECT_EQ(std::vector<uint8_t>(r->buf, r->buf + r->bufsize), b);
  ASSERT_EQ(r->info.valid, 1);
  ASSERT_EQ(r->info.levels.size(), 1u);
  EXPECT_EQ(r->info.levels[0].offsx, 3);
  EXPECT_EQ(r->info.levels[0].offsy, 4);
  EXPECT_EQ(r->info.Cell(r->info.levels[0], 0, 0), 9);
  EXPECT_EQ(r->info.Cell(r->info.levels[0], 7, 7), LevelCells()[63]);
  EXPECT_EQ(r->info.Cell(r->info.levels[0], -1, 3), 9);
  EXPECT_EQ(r->info.Cell(r->info.levels[0], 2, 8), 9);
}

TEST_F(Radar, AWrongVersionIsAFatalLoadError) {
  auto body = [](ChunkWriter &w) { radarmap::write_body(w, radarmap::block_bytes(Block()), 19991119); };
  EXPECT_DEBUG_EXIT(testres::Load("GRMP", "bad", body), 1, "Load error: Invalid Radar Map version.");
}

// Broken blocks count as no map info.
TEST(RadarMapInfo, BrokenBlocksResolveToNone) {
  using Spoil = void (*)(radarmap::Block &, std::vector<uint8_t> &);
  struct Case {
    const char *what;
    Spoil spoilBlock, spoilBytes;
    int valid;
  } cases[] = {
      {"good", nullptr, nullptr, 1},
      {"no level", [](radarmap::Block &b, std::vector<uint8_t> &) { b.levels.clear(); }, nullptr, 0},
      {"tile width 0", [](radarmap::Block &b, std::vector<uint8_t> &) { b.charw = 0; }, nullptr, 0},
      {"tile height below 0", [](radarmap::Block &b, std::vector<uint8_t> &) { b.charh = -4; }, nullptr, 0},
      {"cells past the end", nullptr, [](radarmap::Block &, std::vector<uint8_t> &x) { x.resize(x.size() - 4); }, 0},
      {"header only", nullptr, [](radarmap::Block &, std::vector<uint8_t> &x) { x.resize(20); }, 0},
      // The level's cell reference 8 bytes before the block.
      {"cells before the block", nullptr,
       [](radarmap::Block &, std::vector<uint8_t> &x) { x[40] = 0xF8, x[41] = 0x0F; }, 0},
  };
  for (const Case &c : cases) {
    radarmap::Block b = Block();
    std::vector<uint8_t> none;
    if (c.spoilBlock) c.spoilBlock(b, none);
    std::vector<uint8_t> bytes = radarmap::block_bytes(b);
    if (c.spoilBytes) c.spoilBytes(b, bytes);
    RadarMapInfo info;
    info.Resolve(bytes.data(), (int32_t)bytes.size());
    EXPECT_EQ(info.valid, c.valid) << c.what;
  }
}

// The layout on a 480-line screen: the map is 240 pixels in radius, one map
// pixel one screen pixel, so 48-pixel boxes, 5 each way from the centre
// cell (4, 4): a 10 x 10 grid from map cell (-1, -1). Cell 0's box shows the
// atlas's top-left tile, cells outside the level show cells[0] (the same
// tile), every box is black; the north sign is box 399 (a kite without a
// texture, black); the map hangs 0.1 in front of the camera and is hidden.
TEST_F(Radar, LaysOutTheAtlasBoxesBlackAroundTheLevelCentre) {
  Play(RadarWorld("      prop JQRadarMap.mapbright real 0.9\n      prop JQRadarMap.mapsize real 0.3\n" +
                      std::string(kMapChild),
                  kMapResource));
  Frame();
  auto *m = Obj<JQRadarMap>(3);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->mapinfo, nullptr);
  ASSERT_EQ(m->screensizey, 480);
  EXPECT_EQ(m->activated, 1);
  EXPECT_EQ(m->dispsize, 240);
  EXPECT_FLOAT_EQ(m->scale, 1.0f);
  EXPECT_EQ(m->laid, 100);
  EXPECT_EQ(m->tgamapw, 4);
  EXPECT_EQ(m->northsignbox, 399);
  EXPECT_EQ(radmap, m);
  EXPECT_TRUE(m->m_nFlags & VKF_HIDDEN);

  const std::vector<int32_t> cells = LevelCells();
  for (int box = 0; box < 100; box++) {
    const int i = box % 10 - 1, j = box / 10 - 1;
    const bool inside = i >= 0 && i < 8 && j >= 0 && j < 8;
    const int tile = inside ? cells[(size_t)(j * 8 + i)] : cells[0];
    const Uv uv = UvOf(m, box);
    EXPECT_FLOAT_EQ(uv.u0, (float)(tile % 4) * 0.25f) << box;
    EXPECT_FLOAT_EQ(uv.u1, (float)(tile % 4) * 0.25f + 0.25f) << box;
    EXPECT_FLOAT_EQ(uv.v0, (float)(3 - tile / 4) * 0.25f) << box;
    EXPECT_FLOAT_EQ(uv.v1, (float)(3 - tile / 4) * 0.25f + 0.25f) << box;
  }
  // Cell 0 is box 11: u 0..0.25, v 0.75..1.0.
  const Uv c0 = UvOf(m, 11);
  EXPECT_FLOAT_EQ(c0.u0, 0.0f);
  EXPECT_FLOAT_EQ(c0.u1, 0.25f);
  EXPECT_FLOAT_EQ(c0.v0, 0.75f);
  EXPECT_FLOAT_EQ(c0.v1, 1.0f);
  int lit = 0;
  for (int v = 0; v < 1600; v++) lit += m->clist[v].r || m->clist[v].g || m->clist[v].b;
  EXPECT_EQ(lit, 0);

  // Box 0 at pixel (-240, -240), box 11 at (-192, -192) .. (-144, -144).
  const float px = m->pixelsizex;
  EXPECT_FLOAT_EQ(m->vlist[0].x, -240.0f * px);
  EXPECT_FLOAT_EQ(m->vlist[44 + 3].x, -144.0f * px);
  EXPECT_FLOAT_EQ(m->vlist[44 + 3].y, -144.0f * px);
  // Unused boxes stay parked on the 480-unit frame at (-500, -500).
  EXPECT_FLOAT_EQ(m->vlist[4 * 200].x, (2.0f * -500.0f / 480.0f - 1.0f) * 0.1f);
  // The north-sign kite: s = 512, placed at (32, -144) with size 16 x 64 halved.
  const float W = 8 * px, H = 32 * px, X = 32 * px - W, Y = -144 * px - H;
  EXPECT_FLOAT_EQ(m->vlist[4 * 399].x, X);
  EXPECT_FLOAT_EQ(m->vlist[4 * 399].y, Y - 2 * H);
  EXPECT_FLOAT_EQ(m->vlist[4 * 399 + 2].x, X - W);

  // The atlas set draws boxes 0..398, the north-sign set box 399.
  ASSERT_NE(m->m_pTriSet, nullptr);
  EXPECT_EQ(m->m_pTriSet[0].m_nMaterial, 1);
  EXPECT_EQ(m->m_pTriSet[0].m_nNumTri, 798);
  EXPECT_EQ(m->m_pTriSet[1].m_nMaterial, 0);
  EXPECT_EQ(m->m_pTriSet[1].m_nFirstVert, 1596);
  EXPECT_EQ(m->m_pTriSet[1].m_nFirstTri, 798);
  EXPECT_EQ(m->m_pTri[2 * 5].v2, 22);

  const VKMatrix &l = m->mtx.m_Value;
  EXPECT_FLOAT_EQ(l.t.x, 0.0f);
  EXPECT_FLOAT_EQ(l.t.y, 0.0f);
  EXPECT_FLOAT_EQ(l.t.z, 0.1f);
  // The level's values of the five rewritten properties never count.
  auto *t = static_cast<JQRadarMapProps *>(m->GetProps());
  EXPECT_FLOAT_EQ((float)t->mapbright, 0.4f);
  EXPECT_FLOAT_EQ((float)t->mapsize, 1.0f);
  EXPECT_FLOAT_EQ((float)t->mapposy, 0.0f);
  EXPECT_EQ((int)t->viewtime, 500);
  EXPECT_EQ(m->ctime, 500);
}

// The box operations refuse boxes from 400 on; the north-sign box stays
// black whatever colour it is given; a negative colour fade keeps a brighter
// corner.
TEST_F(Radar, BoxOperationsRefuseBoxesPastTheMeshAndKeepTheNorthSignBlack) {
  Play(RadarWorld(kMapChild, kMapResource));
  Frame();
  auto *m = Obj<JQRadarMap>(3);
  ASSERT_NE(m, nullptr);
  for (int box : {400, 1000, -1}) {
    EXPECT_EQ(m->SetBox(box, 0, 0, 1, 1), 0) << box;
    EXPECT_EQ(m->SetBox(box, 0.0f, 0.0f, 1, 1, 0, 0), 0) << box;
    EXPECT_EQ(m->SetBoxColor(box, 255, 255, 255), 0) << box;
    EXPECT_EQ(m->SetBoxCell(box, 1), 0) << box;
  }
  EXPECT_EQ(m->SetBoxColor(399, 255, 255, 255), 1);
  EXPECT_EQ(m->clist[4 * 399].r, 0);
  EXPECT_EQ(m->SetBoxColor(5, 256, 128, 512), 1);
  EXPECT_EQ(m->clist[20].r, 128);
  EXPECT_EQ(m->clist[21].g, 64);
  EXPECT_EQ(m->clist[23].b, 1);  // 2.0 x 0.502

  // Brightness 0.4 inside r0: 51 (0.4 x 128); with a negative fade a corner
  // at 60 keeps its colour, one at 0 takes the new level.
  m->colorfade = 1.0f;
  m->SetBox(6, 0.0f, 0.0f, 2, 2, 100, 200);
  EXPECT_EQ(m->clist[24].r, 51);
  m->colorfade = -1.0f;
  m->clist[24].r = 60;
  m->clist[25].r = 0;
  m->SetBox(6, 0.0f, 0.0f, 2, 2, 100, 200);
  EXPECT_EQ(m->clist[24].r, 60);
  EXPECT_EQ(m->clist[25].r, 51);
}

// A level record with the offset 999999 takes ofsx1/ofsy1; explicit offsets
// stay unless both properties are set.
TEST_F(Radar, LevelOffsetsComeFromTheRecordOrTheProperties) {
  struct Case {
    int32_t offsx, offsy, propx, propy, x, y;
  } cases[] = {
      {radarmap::kNoOffset, 0, 5, 6, 5, 6},
      {radarmap::kNoOffset, 0, 0, 0, 0, 0},
      {3, 4, 5, 0, 3, 4},
      {3, 4, 5, 6, 5, 6},
  };
  for (const Case &c : cases) {
    std::vector<int32_t> words = radarmap::block_words(radarmap::block_bytes(Block(c.offsx, c.offsy)));
    std::string ints;
    for (int32_t w : words) ints += " " + std::to_string(w);
    const std::string name = "offsets" + std::to_string(&c - cases);
    Level(name, RadarWorld("      prop JQRadarMap.mapinfo ints" + ints + "\n      prop JQRadarMap.ofsx1 int " +
                           std::to_string(c.propx) + "\n      prop JQRadarMap.ofsy1 int " + std::to_string(c.propy) +
                           "\n"));
    StartLevel(name);
    Frame();
    auto *m = Obj<JQRadarMap>(3);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mapinfo, nullptr) << "the inline block is read";
    EXPECT_EQ(m->mapoffsx, c.x) << c.offsx << " " << c.propx;
    EXPECT_EQ(m->mapoffsy, c.y) << c.offsy << " " << c.propy;
  }
}

// Without map info (a VKRadarMap without resource, no inline block, or a
// broken block) the grid stays as built, the map stays shown.
TEST_F(Radar, WithoutMapInfoTheGridStaysAsBuiltAndShown) {
  const std::string broken = "radarmap map atlas 192 192 tile 0 48 level 1 1 cells 0\n";
  int n = 0;
  for (const std::string &world :
       {RadarWorld("      child VKRadarMap 4\n        flags 0x12\n      end\n"), RadarWorld(kMapChild, broken)}) {
    const std::string name = "none" + std::to_string(n++);
    Level(name, world);
    StartLevel(name);
    Frame();
    auto *m = Obj<JQRadarMap>(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mapinfo, nullptr);
    EXPECT_FALSE(m->m_nFlags & VKF_HIDDEN);
    EXPECT_EQ(m->northsignbox, -1);
    EXPECT_FLOAT_EQ(m->vlist[4 * 7 + 3].x, 1.0f);
    EXPECT_EQ(m->tlist[4 * 7].v, 1.0f);
  }
}

// RadarMapHnd turns the switch on (returning 1 also when it is on already);
// a radar map's activation turns it off; the switch lives across levels.
TEST_F(Radar, TheSwitchIsClearedByActivationAndLivesAcrossLevels) {
  radarmapison = 0;
  EXPECT_EQ(RadarMapHnd(), 1);
  EXPECT_EQ(RadarMapHnd(), 1);
  EXPECT_EQ(radarmapison, 1);
  Play(RadarWorld(kMapChild, kMapResource));
  Frame();
  EXPECT_EQ(radarmapison, 0);
  RadarMapHnd();
  Frame();
  EXPECT_EQ(radarmapison, 1) << "the radar map itself never clears it";
  Level("other", kWorld);
  StartLevel("other");
  Frame();
  EXPECT_EQ(radarmapison, 1);
  EXPECT_EQ(radmap, nullptr);
}

// With a radar map up, RadarMapHnd is seen by a check button on the radar
// request (code 6) in the next frame: it fires its target and clears the
// switch.
TEST_F(Radar, ACheckButtonOnTheRadarRequestFiresTheNextFrameAndClearsIt) {
  Level("check", kMapResource + "world VKWorld 1\n  flags 0x12\n"
                                "  act JQCheckButton 10\n    flags 2\n    prop JQCheckButton.m_Button int 6\n"
                                "    prop JQCheckButton.m_OnPressed id 20\n  end\n"
                                "  act VKAct 20\n  end\n"
                                "  child VKCamera 2\n    flags 0x12\n    child JQRadarMap 3\n      flags 0x12\n" +
                                std::string(kMapChild) + "    end\n  end\nend\n");
  StartLevel("check");
  Frame();
  ASSERT_NE(Obj<JQRadarMap>(3), nullptr);
  Frame();
  EXPECT_FALSE(VKBase::GetObj(20)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(RadarMapHnd(), 1);
  Frame();
  EXPECT_TRUE(VKBase::GetObj(20)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(radarmapison, 0);
}

// The marker pass (run here with the reveal phase forced to 1, which the
// game itself never raises): the player's marker pulses its brightness by
// 0.1 a frame between 0.3 and 1.0, turning back at the ends; the pulse is
// module state and goes on in the next level.
TEST_F(Radar, ThePlayerMarkerPulsesAndThePulseLivesAcrossLevels) {
  Level("pulse", kMapResource + "world VKWorld 1\n  flags 0x12\n"
                                "  child TRActor 50\n    flags 0x12\n    prop VKBrick.mtx at 10 0 10\n"
                                "    prop TRActor.m_SonarMap id 91\n  end\n"
                                "  child VKSprite 91\n    flags 0x12\n  end\n"
                                "  child VKCamera 2\n    flags 0x12\n    child JQRadarMap 3\n      flags 0x12\n"
                                "      prop JQRadarMap.always int 1\n" +
                                std::string(kMapChild) + "    end\n  end\nend\n");
  StartLevel("pulse");
  trZuvo = Obj<VKBrick>(50);
  Frame();
  auto *m = Obj<JQRadarMap>(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->passive.size(), 1u);
  EXPECT_FALSE(m->m_nFlags & VKF_HIDDEN);
  zuvocolor = 0.5f;
  zuvocoloradd = 0.1f;
  m->fadephase = 1.0f;
  RadarMapHnd();
  float seen[8];
  for (float &s : seen) {
    Frame();
    s = zuvocolor;
  }
  // From 0.5 in float steps the sum after 0.9 lies just above 1.0: the step
  // is undone there and the pulse falls.
  const float want[8] = {0.6f, 0.7f, 0.8f, 0.9f, 0.9f, 0.8f, 0.7f, 0.6f};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(seen[i], want[i], 1e-5f) << i;
  Level("other", kWorld);
  StartLevel("other");
  Frame();
  EXPECT_NEAR(zuvocolor, 0.6f, 1e-5f);
  EXPECT_FLOAT_EQ(zuvocoloradd, -0.1f);
  trZuvo = nullptr;
  zuvocolor = 1.0f;
  zuvocoloradd = 0.1f;
}

}  // namespace radarmap_test
}  // namespace
