// The performance meter: box placement in meter units, the bar of a sample,
// the held and falling peak, the camera placement, the game object's timing.
#include "GAME/core/ddpmeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"

namespace {
namespace ddpmeter_test {

namespace {

std::string World(const std::string &children) {
  return "worlddim -100 -100 -100 50 50 50 4 4 4\nworld VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

const char kUnderCamera[] =
    "  child VKCamera 2\n    flags 0x12\n    prop VKCamera.m_nFOV real 1.5707964\n"
    "    child JQPerformanceMeter 3\n      flags 0x12\n    end\n  end\n";

// The ticks of a sample that reads as `ms` milliseconds.
uint64_t Ticks(double ms) { return (uint64_t)std::llround(ms * VKTimer::m_FreqMilli); }

// The left edge of a box in meter units, and its width.
int Left(JQPerformanceMeter *m, int box) { return (int)std::lround((m->vlist[4 * box].x / 0.1f + 1) * 512); }
int Width(JQPerformanceMeter *m, int box) {
  return (int)std::lround((m->vlist[4 * box + 1].x - m->vlist[4 * box].x) / 0.1f * 512);
}

// The meter's timings measure the host's own time.
class MeterClock : public Game {
 protected:
  MeterClock() { realClock = true; }
};

}  // namespace

// The mesh of 64 boxes and 16 materials; under a camera the meter sits in
// front of it at 0.12 / tan(fov / 2), widened by 1.3; names of meters 0 to 2.
TEST_F(MeterClock, PerformanceMeterBuildsItsBoxesInFrontOfTheCamera) {
  Play(World(kUnderCamera));
  Frame();
  auto *m = Obj<JQPerformanceMeter>(3);
  ASSERT_NE(m->m_pMesh, nullptr);
  EXPECT_EQ(m->m_pMesh->GetMaterialNum(), 16);
  EXPECT_FLOAT_EQ(m->m_pMesh->GetMaterial(5)->GetTransparency(), 5.0f / 16.0f);
  EXPECT_EQ(m->m_pTriSet[7].m_nFirstTri, 14);
  EXPECT_EQ(m->m_pTri[15].v1, 29);
  EXPECT_EQ((int)m->m_RenderSetting, 0x2000062);
  const VKMatrix &l = m->mtx.m_Value;
  EXPECT_NEAR(l.t.z, 0.12f, 1e-6f);
  EXPECT_FLOAT_EQ(l.vx.x, 1.3f);
  EXPECT_STREQ(pmeters[0].name, "Full");
  EXPECT_STREQ(pmeters[2].name, "Draw");
  EXPECT_STREQ(pmeters[3].name, "");
  // Unused boxes keep their places on the frame around the meter: box 50
  // on the top side at x 64 * 16, box 10 below the meter, box 60 left of it.
  EXPECT_EQ(Left(m, 50), 1024);
  EXPECT_EQ(Width(m, 50), 63);
  auto bottom = [&](int box) { return (int)std::lround((m->vlist[4 * box].y / 0.1f + 1) * 512); };
  EXPECT_EQ(bottom(50), 1124);
  EXPECT_EQ(Left(m, 10), 640);
  EXPECT_EQ(bottom(10), -163);
  EXPECT_EQ(Left(m, 60), -163);
  EXPECT_EQ(bottom(60), 576);
  // The guide lines' material: transparency 0.2 is the fourth sixteenth.
  EXPECT_EQ(m->m_pTriSet[61].m_nMaterial, 3);
  EXPECT_EQ(m->clist[4 * 61].r, 127);
  EXPECT_EQ(m->clist[4 * 61].g, 0);
  // The game object timed its world step and the meter the whole frame.
  EXPECT_GT(pmeters[1].watch.m_Samples[pmeters[1].watch.m_Index], 0u);
  Frame();
  EXPECT_GT(pmeters[0].lastmicro + pmeters[0].watch.m_Samples[pmeters[0].watch.m_Index], 0u);
}

// 33 ms is half the meter, 100 ms is cut at its end; a peak of 800 over
// bars of 400 holds 20 frames, then falls by an eighth of the distance.
TEST_F(Game, PerformanceMeterBarsAndFallingPeak) {
  Play(World(kUnderCamera));
  Frame();
  auto *m = Obj<JQPerformanceMeter>(3);
  pmeters[5].watch.Record(Ticks(33.0));
  pmeters[6].watch.Record(Ticks(100.0));
  Frame();
  EXPECT_EQ(Left(m, 5), 0);
  EXPECT_EQ(Width(m, 5), 512);
  EXPECT_EQ(Width(m, 6), 1024);
  EXPECT_EQ(pmeters[5].lastmicro, 33000u);
  // The guide lines are 32 units a row up to the last shown one, plus 12.
  EXPECT_EQ((int)std::lround((m->vlist[4 * 63 + 2].y - m->vlist[4 * 63].y) / 0.1f * 512), 32 * 6 + 12);

  pmeters[7].watch.Record(Ticks(51.57));  // 800 units
  Frame();
  EXPECT_EQ(pmeters[7].max, 800);
  pmeters[7].watch.Record(Ticks(25.79));  // 400 units
  for (int i = 0; i < 20; i++) {
    Frame();
    EXPECT_EQ(pmeters[7].max, 800) << i;
  }
  for (int expect : {750, 707, 669}) {
    Frame();
    EXPECT_EQ(pmeters[7].max, expect);
  }
  EXPECT_EQ(Left(m, 16 + 7), 669);
}

// Box setters refuse boxes beyond 63; full transparency takes the last
// material; names keep seven characters; a meter without samples leaves its
// boxes alone; without a camera parent the level's placement stays.
TEST_F(Game, PerformanceMeterSettersAndQuietMeters) {
  Play(World("  child JQPerformanceMeter 3\n    flags 0x12\n"
             "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 4 5 6\n  end\n"));
  Frame();
  auto *m = Obj<JQPerformanceMeter>(3);
  EXPECT_FLOAT_EQ(m->mtx.m_Value.t.x, 4.0f);
  EXPECT_EQ(m->SetBox(64, 0, 0, 1, 1), 0);
  EXPECT_EQ(m->SetBoxColor(64, 0, 0, 0), 0);
  EXPECT_EQ(m->SetBoxTrans(64, 0.5f), 0);
  EXPECT_EQ(m->SetBoxTrans(10, 1.0f), 1);
  EXPECT_EQ(m->m_pTriSet[10].m_nMaterial, 15);
  m->SetName(9, "ElevenChars");
  EXPECT_STREQ(pmeters[9].name, "ElevenC");
  VKVect before = m->vlist[4 * 12];
  Frame();
  EXPECT_EQ(m->vlist[4 * 12].x, before.x);
  EXPECT_EQ(m->vlist[4 * 12].y, before.y);
}

}  // namespace ddpmeter_test
}  // namespace
