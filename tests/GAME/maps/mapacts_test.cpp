// The map acts: the move act's frames and easing and its chain, and the
// compass placing indicators in its sphere.
#include "GAME/maps/mapacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvring.h"
#include "GAME/maps/radarmap.h"
#include "GAME/maps/show3dmap.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"

namespace {
namespace mapacts_test {

namespace {

std::string At(float x, float y, float z) {
  return "    prop VKBrick.mtx at " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
}

// Brick 10 at the origin with the move act 11 (to brick 20 at x 8) and the
// inactive move act 12 after it (to brick 30).
std::string MoveWorld(int destination, int frames, float rate) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -100\n  end\n"
         "  child VKBrick 10\n    flags 0x12\n"
         "    act JQKZMoveTo 11\n      flags 2\n      prop JQKZMoveTo.destination id " +
         std::to_string(destination) + "\n      prop JQKZMoveTo.aproxtime int " + std::to_string(frames) +
         "\n      prop JQKZMoveTo.physicrate real " + std::to_string(rate) +
         "\n    end\n"
         "    act JQKZMoveTo 12\n      prop JQKZMoveTo.destination id 30\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n" + At(8, 0, 0) + "  end\n"
         "  child VKBrick 30\n    flags 0x12\n" + At(0, 4, 0) + "  end\nend\n";
}

class MapActs : public Game {
 protected:
  void TearDown() override {
    trZuvo = nullptr;
    Game::TearDown();
  }
  float X(int id) { return Obj<VKBrick>(id)->GetAbsMatrix().t.x; }
  bool Active(int id) { return VKBase::GetObj(id)->IsOnFlag(VKF_ACTIVE); }
};

}  // namespace

// Linear over 4 frames: 1/4, 1/3, 1/2 and then all of the remaining way;
// the fifth frame ends the act and starts the next move act of the brick.
TEST_F(MapActs, MoveArrivesInNFramesAndStartsTheNextOneAfter) {
  Play(MoveWorld(20, 4, 0.0f));
  const float want[] = {2, 4, 6, 8};  // the first frame activates and moves
  for (float x : want) {
    Frame();
    EXPECT_FLOAT_EQ(X(10), x);
    EXPECT_TRUE(Active(11));
  }
  EXPECT_FALSE(Active(12));
  Frame();
  EXPECT_FALSE(Active(11));
  // The next act starts at once and takes its first step in this frame.
  EXPECT_TRUE(Active(12));
  EXPECT_LT(X(10), 8.0f);
  EXPECT_GT(Obj<VKBrick>(10)->GetAbsMatrix().t.y, 0.0f);
}

// Easing in and out: the first step is 0.5 - 0.5 cos(pi / 4) of the way.
TEST_F(MapActs, PositiveRateEasesTheSteps) {
  Play(MoveWorld(20, 4, 1.0f));
  Frame();
  EXPECT_NEAR(X(10), 8.0f * (0.5f - 0.5f * 0.70710678f), 2e-3f);
}

// A destination that names no object: nothing moves and the act never ends.
TEST_F(MapActs, MoveWithoutDestinationNeverFinishes) {
  Play(MoveWorld(99, 2, 0.0f));
  for (int i = 0; i < 6; i++) Frame();
  EXPECT_FLOAT_EQ(X(10), 0.0f);
  EXPECT_TRUE(Active(11));
  EXPECT_FALSE(Active(12));
}

// The compass (mapscale 0.001, radius 0.1, inner 0.08, rim scale 0.2): the
// creature 150 units away sits on the rim at scale 0.2, the one 50 units
// away inside the inner sphere at its own distance and scale 1; the compass
// keeps the world's orientation under a turned parent.
TEST_F(MapActs, CompassPlacesIndicatorsInItsSphere) {
  Play(
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x12\n  end\n"
      "  child VKBrick 50\n    flags 0x12\n  end\n"
      "  child VKBrick 90\n    flags 0x12\n  end\n"
      "  child TRActor 60\n    flags 0x12\n" +
      At(150, 0, 0) +
      "    prop TRActor.m_SonarMap id 90\n  end\n"
      "  child TRActor 61\n    flags 0x12\n" +
      At(0, 0, 50) +
      "    prop TRActor.m_SonarMap id 90\n  end\n"
      "  child VKBrick 70\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0 0 90 0\n"
      "    child VKBrick 71\n      flags 0x12\n"
      "      act JQCompassTurn 72\n        flags 2\n      end\n"
      "      child VKBrick 73\n        flags 0x12\n"
      "        child VK3dSprite 74\n          flags 0x12\n        end\n      end\n"
      "      child VKBrick 75\n        flags 0x12\n      end\n"
      "    end\n  end\nend\n");
  trZuvo = Obj<VKBrick>(50);
  Frame();
  Frame();
  auto *c = Obj<JQCompassTurn>(72);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->passive.size(), 2u);
  ASSERT_EQ(c->indicatornum, 2);
  auto *rim = static_cast<VKBrick *>(VKHandleGet(c->indicators[0]));
  auto *near = static_cast<VKBrick *>(VKHandleGet(c->indicators[1]));
  ASSERT_NE(rim, nullptr);
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(rim->GetParent(), Obj<VKBrick>(71));
  EXPECT_NEAR(rim->mtx.m_Value.t.x, 0.1f, 1e-6f);
  EXPECT_NEAR(rim->mtx.m_Value.vx.GetLength(), 0.2f, 1e-5f);
  auto *sprite = static_cast<VK3dSprite *>(rim->GetFirstChild());
  ASSERT_NE(sprite, nullptr);
  EXPECT_NEAR((float)sprite->m_Scale, 0.2f * 0.035f, 1e-6f);
  EXPECT_NEAR(near->mtx.m_Value.t.z, 0.05f, 1e-6f);
  EXPECT_NEAR(near->mtx.m_Value.vx.GetLength(), 1.0f, 1e-5f);
  // Level in the world although the parent is turned by 90 degrees.
  const VKMatrix &w = Obj<VKBrick>(71)->GetAbsMatrix();
  EXPECT_NEAR(w.vx.x, 1.0f, 1e-5f);
  EXPECT_NEAR(w.vz.z, 1.0f, 1e-5f);
}

// Glyph creatures (a first child whose first act is a glyph act) are listed
// with flag 1 like gifts, other creatures with 0, by the compass, the radar
// map and the 3D map alike; the compass gives flag-1 entries the second
// plate's sprite material.
TEST_F(MapActs, GlyphCreaturesAreMarkedLikeGifts) {
  Play(
      "texture t solid size 8 8 color 1 1 1\nmaterial plain texture t\nmaterial grey texture t\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x12\n  end\n"
      "  child VKBrick 50\n    flags 0x12\n  end\n"
      "  child VKBrick 90\n    flags 0x12\n  end\n"
      "  child TRActor 60\n    flags 0x12\n" +
      At(0, 0, 20) +
      "    prop TRActor.m_SonarMap id 90\n"
      "    child VKBrick 62\n      flags 0x12\n      act JQGlyphAct 63\n      end\n    end\n  end\n"
      "  child TRActor 61\n    flags 0x12\n" +
      At(0, 0, 30) +
      "    prop TRActor.m_SonarMap id 90\n"
      "    child VKBrick 64\n      flags 0x12\n      act TRTestMark 65\n      end\n      act JQGlyphAct 66\n"
      "      end\n    end\n  end\n"
      "  child TRGift 67\n    flags 0x12\n" +
      At(0, 0, 40) +
      "    prop TRGift.m_SonarMap id 90\n  end\n"
      "  child VKBrick 71\n    flags 0x12\n"
      "    act JQCompassTurn 72\n      flags 2\n    end\n"
      "    child VKBrick 73\n      flags 0x12\n"
      "      child VK3dSprite 74\n        flags 0x12\n"
      "        prop VK3dSprite.m_MaterialID resource GMAT \"plain\" \"\"\n      end\n    end\n"
      "    child VKBrick 75\n      flags 0x12\n"
      "      child VK3dSprite 76\n        flags 0x12\n"
      "        prop VK3dSprite.m_MaterialID resource GMAT \"grey\" \"\"\n      end\n    end\n"
      "  end\nend\n");
  trZuvo = Obj<VKBrick>(50);
  Frame();
  Frame();
  // 60 the glyph creature, 61 a creature whose glyph act is not its first
  // act, 67 a gift.
  auto *c = Obj<JQCompassTurn>(72);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->passive, (std::vector<int32_t>{60, 61, 67}));
  EXPECT_EQ(c->passiveflags, (std::vector<int32_t>{1, 0, 1}));
  std::vector<int32_t> ids, flags;
  RadarMapObjectList(ids, flags);
  EXPECT_EQ(ids, c->passive);
  EXPECT_EQ(flags, c->passiveflags);
  JQShow3dMap map;
  map.BuildPassiveList();
  EXPECT_EQ(map.passive[0], vkGame.GetMapObj(60));
  EXPECT_EQ(map.passive[1], vkGame.GetMapObj(61));
  EXPECT_EQ(map.passive[2], vkGame.GetMapObj(67));
  EXPECT_EQ(map.passive[3], nullptr);
  EXPECT_EQ(map.passiveflags[0], 1);
  EXPECT_EQ(map.passiveflags[1], 0);
  EXPECT_EQ(map.passiveflags[2], 1);
  // The compass's indicators: the second plate's material for 60 and 67.
  ASSERT_EQ(c->indicatornum, 3);
  const int32_t plain = Obj<VK3dSprite>(74)->m_MaterialID.GetID(), grey = Obj<VK3dSprite>(76)->m_MaterialID.GetID();
  ASSERT_NE(plain, grey);
  const int32_t want[3] = {grey, plain, grey};
  for (int i = 0; i < 3; i++) {
    auto *ind = static_cast<VKBrick *>(VKHandleGet(c->indicators[i]));
    ASSERT_NE(ind, nullptr);
    auto *sprite = static_cast<VK3dSprite *>(ind->GetFirstChild());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_MaterialID.GetID(), want[i]) << i;
  }
}

// The compass (parent 70 at z 5) in its modes: with turn90 the parent is
// turned while the compass is levelled and turned back after, so the
// compass stands a quarter turn about x; in a cinema sequence it is hidden
// with its models and indicators inactive, except in a demo game; after
// the sequence all is shown again.
TEST_F(MapActs, CompassTurn90AndCinemaModes) {
  struct Case {
    int turn90;
    int32_t movie;
    bool demo;
    bool hidden;
    float vyz;  // the z of the compass's local y axis
  } cases[] = {
      {0, 0, false, false, 0.0f},
      {1, 0, false, false, 1.0f},
      {0, VKGAME_MOVIE, false, true, 0.0f},
      {0, VKGAME_MOVIE, true, false, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.turn90) + " " + std::to_string(c.movie) + " " + std::to_string(c.demo));
    PlayNext("world VKWorld 1\n  flags 0x12\n"
             "  child VKCamera 2\n    flags 0x12\n  end\n"
             "  child VKBrick 50\n    flags 0x12\n  end\n"
             "  child VKBrick 90\n    flags 0x12\n  end\n"
             "  child TRActor 60\n    flags 0x12\n" +
             At(0, 0, 50) +
             "    prop TRActor.m_SonarMap id 90\n  end\n"
             "  child VKBrick 70\n    flags 0x12\n" +
             At(0, 0, 5) +
             "    child VKBrick 71\n      flags 0x12\n"
             "      act JQCompassTurn 72\n        flags 2\n        prop JQCompassTurn.turn90 int " +
             std::to_string(c.turn90) +
             "\n      end\n"
             "      child VKBrick 73\n        flags 0x12\n"
             "        child VK3dSprite 74\n          flags 0x12\n        end\n      end\n"
             "      child VKModel 76\n        flags 0x12\n      end\n"
             "    end\n  end\nend\n");
    trZuvo = Obj<VKBrick>(50);
    Frame();  // the act's activation, the first indicator
    ASSERT_EQ(Obj<JQCompassTurn>(72)->indicatornum, 1);
    if (c.demo) ZuvoGame::SetDemoGame();
    vkGame.m_nFlags = vkGame.m_nFlags | c.movie;
    Frame();
    auto *compass = Obj<JQCompassTurn>(72);
    VKBrick *owner = Obj<VKBrick>(71);
    auto *indicator = static_cast<VKBrick *>(VKHandleGet(compass->indicators[0]));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ((owner->m_nFlags & VKF_HIDDEN) != 0, c.hidden);
    EXPECT_EQ(Active(76), !c.hidden) << "the model";
    EXPECT_EQ(Active(indicator->GetID()), !c.hidden) << "the indicator";
    // The parent is back where it was; the compass stands as its mode puts it.
    const VKMatrix &p = Obj<VKBrick>(70)->mtx.m_Value;
    EXPECT_NEAR(p.vy.y, 1.0f, 1e-5f);
    EXPECT_NEAR(p.vz.z, 1.0f, 1e-5f);
    EXPECT_NEAR(p.t.z, 5.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(owner->mtx.m_Value.vy.z), c.vyz, 1e-5f);
    vkGame.m_nFlags = vkGame.m_nFlags & ~VKGAME_MOVIE;
    ZuvoGame::ClrDemoGame();
    Frame();
    EXPECT_EQ(owner->m_nFlags & VKF_HIDDEN, 0);
    EXPECT_TRUE(Active(76));
  }
}

// The ripple moves each vertex along its direction by the wave's height;
// a vertex on the y axis moves along y; a wave without length moves nothing.
TEST(MapWave, RippleMovesVerticesAlongTheirDirection) {
  VKMesh mesh;
  auto *v = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * 2));
  v[0] = VKVect{2, 0, 0, 0};
  v[1] = VKVect{0, 3, 0, 0};
  mesh.SetVertPos(v, 2, 0);
  EXPECT_EQ(KZWaveMesh(&mesh, 0.5f, 4.0f, 0.0f), 2);
  EXPECT_NEAR(mesh.m_pVertPos[0].x, 2.0f + 0.5f * std::cos(3.14159265f), 1e-5f);
  EXPECT_NEAR(mesh.m_pVertPos[1].y, 3.0f + 0.5f * std::cos(1.5f * 3.14159265f), 1e-5f);
  EXPECT_EQ(KZWaveMesh(&mesh, 0.5f, 0.0f, 0.0f), 2);
  EXPECT_NEAR(mesh.m_pVertPos[0].x, 1.5f, 1e-5f);
}

// The map parameters brick is the module's while it lives.
TEST_F(MapActs, MapParamsBrickIsKnownWhileItLives) {
  Play("world VKWorld 1\n  flags 0x12\n  child JQMapParams 5\n    flags 0x12\n  end\nend\n");
  Frame();
  EXPECT_EQ(mapparams, Obj<VKBrick>(5));
  Level("empty", kWorld);
  StartLevel("empty");
  Frame();
  EXPECT_EQ(mapparams, nullptr);
}

// A burst of kind 101 without a radar map: seven looping rings of radius
// 1/9, 3/9 .. 13/9 (size 1), held in mainring, each flown to the camera in
// 16 frames; with a radar map (kind 102) a second, waiting move act takes
// the ring on to the map. KZSonarReflection forgets the rings.
TEST_F(MapActs, SonarReflectionBurstFliesSevenRingsToTheCamera) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n"
       "    child JQRadarMap 3\n      flags 0x12\n    end\n  end\nend\n");
  Frame();
  JQRadarMap *map = radmap;
  ASSERT_NE(map, nullptr);
  radmap = nullptr;
  KZSonarReflectionBorn(101);
  for (int i = 0; i < 7; i++) {
    auto *ring = static_cast<KZPulseRingAct *>(mainring[i]);
    ASSERT_NE(ring, nullptr) << i;
    EXPECT_NEAR((float)ring->m_outerrad, (1.0f + 2.0f * (float)i) / 9.0f, 1e-6f) << i;
    EXPECT_EQ(ring->m_loop, -1);
    EXPECT_EQ(ring->m_duration, 212);
    EXPECT_FLOAT_EQ(ring->m_expansionrate, 0.004f);
    EXPECT_FLOAT_EQ(ring->m_expphase, (float)i / 7.0f);
    auto *move = static_cast<JQKZMoveTo *>(ring->GetNext());
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(move->timeleft, 16);
    EXPECT_EQ(move->GetNext(), nullptr) << "no radar map, no second move";
  }
  VKBrick *first = mainring[0] ? static_cast<VKAct *>(mainring[0])->GetOwner() : nullptr;
  ASSERT_NE(first, nullptr);
  for (int f = 0; f < 17; f++) Frame();
  const VKVect at = first->GetAbsMatrix().t;
  EXPECT_NEAR(at.x, 1.0f, 1e-4f);
  EXPECT_NEAR(at.y, 2.0f, 1e-4f);
  EXPECT_NEAR(at.z, 3.0f, 1e-4f);
  KZSonarReflection();
  EXPECT_EQ(mainring[0], nullptr);

  radmap = map;
  KZSonarReflectionBorn(102);
  auto *ring = static_cast<KZPulseRingAct *>(mainring2[0]);
  ASSERT_NE(ring, nullptr);
  auto *toMap = static_cast<JQKZMoveTo *>(ring->GetNext()->GetNext());
  ASSERT_NE(toMap, nullptr);
  EXPECT_FALSE(toMap->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(toMap->timeleft, 12);
  EXPECT_FLOAT_EQ(toMap->cameraoffset, -0.0005f);
  EXPECT_EQ(VKHandleGet(toMap->destbrick), map);
  EXPECT_EQ(ring->m_duration, 500 - 35 + 12);
  KZSonarReflection();
}

}  // namespace mapacts_test
}  // namespace
