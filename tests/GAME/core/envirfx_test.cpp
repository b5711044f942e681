// Environment volumes: the water level at a point, and the act that gives a
// creature, a camera or a plain brick the depth and the push of the
// currents around it.
#include "GAME/core/envirfx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

namespace {
namespace envirfx_test {

namespace {

// A volume: position, range (negative: the box), effect bits, shape, flow
// strength and brick flags.
std::string Volume(int id, float x, float y, float z, float range, int effect, int shape = 0, float strength = 1,
                   int flags = 0x12, const char *box = "") {
  char text[512];
  std::snprintf(text, sizeof text,
                "  child TREnvirDef %d\n    flags 0x%x\n    prop VKBrick.mtx at %g %g %g\n"
                "    prop TREnvirDef.m_Range real %g\n    prop TREnvirDef.m_Effect int %d\n"
                "    prop TREnvirDef.m_Param int %d\n    prop TREnvirDef.m_Strng real %g\n%s  end\n",
                id, flags, x, y, z, range, effect, shape, strength, box);
  return text;
}

// A brick of a class at a position feeling the currents.
std::string Feeler(const char *cls, int id, float x, float y, float z) {
  char text[320];
  std::snprintf(text, sizeof text,
                "  child %s %d\n    flags 0x12\n    prop VKBrick.mtx at %g %g %g\n"
                "    act TREnvirFX %d\n      flags 0x2\n      prop TREnvirFX.m_Effect int 4\n    end\n  end\n",
                cls, id, x, y, z, id + 1);
  return text;
}

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

std::vector<VKVect> pushes;
int32_t Record(VKBrick *, int32_t code, float *args) {
  if (code == TRMSG_CURR) pushes.push_back(VKVect{args[0], args[1], args[2], 0});
  return 0;
}

}  // namespace

// The nearest containing centre gives the level; a sphere's edge is in
// the water, a box's face is not; volumes without the water bit do not
// count, inactive ones do.
TEST_F(Game, WaterLevelAtAPoint) {
  Play(World(Volume(10, 0, 0, 0, 10, 1) + Volume(11, 0, 5, 0, 3, 1) + Volume(12, 0, 40, 0, 50, 4) +
             Volume(13, 20, 1, 0, -1, 1, 0, 1, 0x10, "    prop TREnvirDef.m_Box box -2 -2 -2 2 2 2\n")));
  Frame();
  float level = -1;
  EXPECT_EQ(TREnvirDef::GetWaterLevel(VKVect{0, 4, 0, 0}, level), 1);
  EXPECT_EQ(level, 5.0f);
  EXPECT_EQ(TREnvirDef::GetWaterLevel(VKVect{10, 0, 0, 0}, level), 1);
  EXPECT_EQ(level, 0.0f);
  EXPECT_EQ(TREnvirDef::GetWaterLevel(VKVect{21, 1, 0, 0}, level), 1);
  EXPECT_EQ(level, 1.0f);
  level = -1;
  EXPECT_EQ(TREnvirDef::GetWaterLevel(VKVect{22, 1, 0, 0}, level), 0);
  EXPECT_EQ(TREnvirDef::GetWaterLevel(VKVect{0, 30, 0, 0}, level), 0);
  EXPECT_EQ(level, -1.0f);
  auto *box = Obj<TREnvirDef>(13);
  EXPECT_EQ(InBox(box, VKVect{22, 1, 0, 0}), 1);
  EXPECT_EQ(InBox(box, VKVect{22.01f, 1, 0, 0}), 0);
  box->m_Box = VKBox{};  // never set: empty
  EXPECT_EQ(InBox(box, VKVect{20, 1, 0, 0}), 0);
}

// A creature in two waters gets the depth of the one later in the list
// and one push, the mean of its currents; shape 3 counts only the first
// two containing currents; a current without flow pushes nothing; an
// inactive current is not felt. Outside all water the depth is "none"
// again, and a paused game keeps it.
TEST_F(Game, CreatureFeelsWaterAndCurrents) {
  Play(World(Volume(10, 0, 0, 0, 20, 1) + Volume(11, 0, 2, 0, 20, 5, 3, 2) + Volume(12, 0, 0, 0, 20, 4, 3, 4) +
             Volume(13, 0, 0, 0, 20, 4, 3, 8) + Volume(14, 0, 0, 0, 20, 4, 0, 9, 0x10) +
             Feeler("TRActor", 50, 1, -3, 0)));
  auto *actor = Obj<TRActor>(50);
  actor->SetMessageHandler(Record);
  pushes.clear();
  Frame();
  // The list runs from the newest volume: 14 (inactive), 13, 12, 11, 10.
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_FLOAT_EQ(pushes[0].z, (8 + 4) / 2.0f);
  EXPECT_EQ(pushes[0].x, 0.0f);
  // The walk ended at the second current: neither 11 nor 10 gave a depth.
  EXPECT_EQ(actor->m_depth, TR_NO_WATER);

  for (int id : {11, 12, 13}) Obj<TREnvirDef>(id)->m_Param = 0;
  Obj<TREnvirDef>(12)->m_Strng = 0;
  pushes.clear();
  Frame();
  ASSERT_EQ(pushes.size(), 1u);
  // 13: the flow 8 less the pull along its axis (none: the actor is level
  // with the centre on z); 12: nothing; 11: 2. The depth is 10's, later in
  // the list than 11's surface at 2.
  EXPECT_FLOAT_EQ(pushes[0].z, (8 + 0 + 2) / 3.0f);
  EXPECT_FLOAT_EQ(actor->m_depth, -3.0f);

  actor->mtx.m_Value.t.y = 100;
  actor->InvalidatePos(0);
  pushes.clear();
  Frame();
  EXPECT_TRUE(pushes.empty());
  EXPECT_EQ(actor->m_depth, TR_NO_WATER);
  actor->m_depth = 7;
  vkGame.Pause();
  Frame();
  vkGame.Resume();
  EXPECT_EQ(actor->m_depth, 7.0f);
}

// A camera keeps the last water level written; a plain brick is moved by
// the push itself.
TEST_F(Game, CameraAndPlainBrickInTheWater) {
  Play(World(Volume(10, 0, 0, 0, 20, 5, 3, 0.5f) + Feeler("VKCamera", 20, 0, -2, 0) +
             Feeler("VKBrick", 30, 0, -4, 0)));
  Frame();
  auto *camera = Obj<VKCamera>(20);
  EXPECT_FLOAT_EQ(camera->m_WaterLevel, -2.0f);
  auto *brick = Obj<VKBrick>(30);
  EXPECT_FLOAT_EQ(brick->mtx.m_Value.t.z, 0.5f);
  camera->mtx.m_Value.t.y = 100;
  camera->InvalidatePos(0);
  Frame();
  EXPECT_FLOAT_EQ(camera->m_WaterLevel, -2.0f);
}

}  // namespace envirfx_test
}  // namespace
