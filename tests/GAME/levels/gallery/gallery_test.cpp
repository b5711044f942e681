// The gallery's acts: what it opens by level access and collected rewards,
// the player's safety while it runs, and the trip to a movie and back.
#include "GAME/levels/gallery/gallery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/zuvogame.h"
#include "GAME/gametest.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"
#include "support/acts/standinplayer.h"

namespace {
namespace gallery_test {

namespace {

std::string I(int v) { return std::to_string(v); }

std::string Template(int id) { return "  child VKBrick " + I(id) + "\n    flags 0x10\n  end\n"; }

// The player 10/11 at (1, 2, 3); gates 20..27, movies 30..34, pictures
// 40..70 (all inactive), the entry 80 at the origin; GalleryAction 91 and
// MovieLoad 92 (movie level "movie") on brick 90, both inactive.
std::string GalleryWorld() {
  std::string w = "world VKWorld 1\n  flags 0x12\n"
                  "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n"
                  "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";
  std::string kapu, movie, kep;
  for (int i = 0; i < 8; i++) w += Template(20 + i), kapu += " " + I(20 + i);
  for (int i = 0; i < 5; i++) w += Template(30 + i), movie += " " + I(30 + i);
  for (int i = 0; i < 31; i++) w += Template(40 + i), kep += " " + I(40 + i);
  w += "  child VKBrick 80\n    flags 0x12\n  end\n"
       "  child VKBrick 90\n    flags 0x12\n    act GalleryAction 91\n"
       "      prop GalleryAction.kapuObj ints" + kapu + "\n      prop GalleryAction.movieObj ints" + movie +
       "\n      prop GalleryAction.kepObj ints" + kep + "\n      prop GalleryAction.entry id 80\n    end\n"
       "    act MovieLoad 92\n      prop VKLoad.m_FileName text \"movie\"\n    end\n  end\nend\n";
  return w;
}

class GalleryActs : public TracedGame {
 protected:
  void SetUp() override {
    TracedGame::SetUp();
    Play(GalleryWorld());
    std::string levels = "#start\nplay\n#levels\n";
    for (int i = 0; i < 36; i++) levels += "L" + I(i) + ":play\n";
    Config(levels);
    ZuvoGame::ClrEasyAccess();
    for (uint32_t &w : vkGame.m_AccessMap) w = 0;
    Frame();
  }
  bool Open(int id) { return vkGame.GetMapObj(id)->IsOnFlag(VKF_ACTIVE) != 0; }
  std::vector<int> Opened(int from, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++)
      if (Open(from + i)) out.push_back(from + i);
    return out;
  }
};

// Gates by pairs, movies by screens: only those of accessible levels; the
// running screens open too.
TEST_F(GalleryActs, OpensGatesAndMoviesOfAccessibleLevels) {
  for (int level : {12, 19, 35, 5}) SetBit(vkGame.m_AccessMap, 36, level);
  Obj<VKAct>(91)->Activate(1);
  EXPECT_EQ(Opened(20, 8), (std::vector<int>{22, 23}));
  EXPECT_EQ(Opened(30, 5), (std::vector<int>{32, 34}));
  EXPECT_TRUE(Obj<VKBrick>(32)->IsOnFlag(VKF_ACTIVE));
}

// Which level opens what: levels 1, 12, 20 and 30 each a pair of gates,
// levels 10, 11, 19, 29 and 35 each a movie screen; other levels nothing.
TEST_F(GalleryActs, GateAndMovieLevels) {
  struct Row {
    int level;
    std::vector<int> gates, movies;
  } rows[] = {
      {1, {20, 21}, {}}, {12, {22, 23}, {}}, {20, {24, 25}, {}}, {30, {26, 27}, {}}, {10, {}, {30}},
      {11, {}, {31}},    {19, {}, {32}},     {29, {}, {33}},     {35, {}, {34}},     {2, {}, {}},
      {13, {}, {}},      {21, {}, {}},       {31, {}, {}},       {0, {}, {}},
  };
  auto *g = Obj<GalleryAction>(91);
  for (const Row &r : rows) {
    for (uint32_t &w : vkGame.m_AccessMap) w = 0;
    for (int i = 0; i < 8; i++) vkGame.GetMapObj(20 + i)->ClrFlag(VKF_ACTIVE);
    for (int i = 0; i < 5; i++) vkGame.GetMapObj(30 + i)->ClrFlag(VKF_ACTIVE);
    SetBit(vkGame.m_AccessMap, 36, r.level);
    g->Activate(1);
    EXPECT_EQ(Opened(20, 8), r.gates) << r.level;
    EXPECT_EQ(Opened(30, 5), r.movies) << r.level;
    g->Deactivate(1);
  }
}

// Pictures: a group opens when its count of collected items equals what it
// offers; group 13 always; without the block only group 13.
TEST_F(GalleryActs, PicturesOpenOnCompleteGroups) {
  struct Case {
    bool block;
    std::vector<std::pair<int, uint8_t>> bytes;
    std::vector<int> open;
  };
  const Case cases[] = {
      {false, {}, {53}},
      {true, {{0, 0x1F}, {1, 0x3F}, {2, 0xF0}, {16, 0x40}, {23, 0x3}}, {40, 53, 56}},
      {true, {{15, 0x1F}, {30, 0xF8}, {17, 0x0F}}, {53, 55, 70}},
  };
  for (const Case &c : cases) {
    vkStorage.Delete("GeneralReward");
    if (c.block) {
      uint8_t r[32] = {};
      for (auto &b : c.bytes) r[b.first] = b.second;
      vkStorage.Backup("GeneralReward", 2, 32, r);
    }
    for (int i = 0; i < 31; i++) vkGame.GetMapObj(40 + i)->ClrFlag(VKF_ACTIVE);
    auto *g = Obj<GalleryAction>(91);
    g->Activate(1);
    EXPECT_EQ(Opened(40, 31), c.open);
    g->Deactivate(1);
  }
}

// While active the player is immortal and uses no air; afterwards not.
TEST_F(GalleryActs, KeepsThePlayerSafeWhileActive) {
  Take();
  Obj<VKAct>(91)->Activate(1);
  EXPECT_TRUE(vkGame.GetFlags() & 4);
  EXPECT_NE(Take().find("player message 'AIN0'"), std::string::npos);  // at once
  Frame();
  Frame();
  std::string t = Take();
  EXPECT_NE(t.find("player message 'AIN0'"), std::string::npos);
  Obj<VKAct>(91)->Deactivate(1);
  EXPECT_FALSE(vkGame.GetFlags() & 4);
  EXPECT_NE(Take().find("player message 'AIN1'"), std::string::npos);
}

// A movie request stores the player's matrix and arms the return; back in
// the gallery (galeryLoad 2) the entry stands at the stored matrix; without
// a pending return it stays where the level put it.
TEST_F(GalleryActs, MovieTripStoresAndRestoresThePlace) {
  galeryLoad = 0;
  Obj<VKAct>(92)->Activate(1);
  EXPECT_EQ(galeryLoad, 1);
  float words[16] = {};
  VKStorageItem item;
  ASSERT_TRUE(vkStorage.Find("GalleryMtx", item));
  EXPECT_EQ(item.flags, 1);
  EXPECT_EQ(item.size, 64);
  vkStorage.Restore("GalleryMtx", 1, words, 64);
  EXPECT_FLOAT_EQ(words[12], 1.0f);
  EXPECT_FLOAT_EQ(words[13], 2.0f);
  EXPECT_FLOAT_EQ(words[14], 3.0f);
  galeryLoad = 0;
  Obj<VKAct>(91)->Activate(1);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(80)->GetAbsMatrix().t.x, 0.0f);
  Obj<VKAct>(91)->Deactivate(1);
  galeryLoad = 2;
  Obj<VKAct>(91)->Activate(1);
  EXPECT_EQ(galeryLoad, 0);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(80)->GetAbsMatrix().t.z, 3.0f);
  EXPECT_FLOAT_EQ(static_cast<VKBrickProps *>(vkGame.GetMapObj(80))->mtx.m_Value.t.y, 2.0f);
}

}  // namespace
}  // namespace gallery_test
}  // namespace
