// The VU0 programs: the box clip test and the quaternion step.
#include <gtest/gtest.h>

#include <cmath>

#include "PS2/ps2vu0.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"

namespace {
namespace ps2vu0_test {

namespace {

VKMatrix clip_identity() {
  VKMatrix m;
  m.vx = {1, 0, 0, 0};
  m.vy = {0, 1, 0, 0};
  m.vz = {0, 0, 1, 0};
  m.t = {0, 0, 0, 1};
  return m;
}

}  // namespace

TEST(Vu0Preselect, CornerFlagsAndedAndOred) {
  struct Case {
    const char *what;
    VKVect lo, hi;
    int32_t fand, fuse;
  } cases[] = {
      {"inside", {-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, 0, 0},
      {"straddles the near plane", {-0.5f, -0.5f, -2.0f, 0}, {0.5f, 0.5f, 0.5f, 0}, 0, VU0_CLIP_MZ},
      {"wholly beyond the far plane", {-0.5f, -0.5f, 2.0f, 0}, {0.5f, 0.5f, 3.0f, 0}, VU0_CLIP_PZ, VU0_CLIP_PZ},
      {"left of and above the volume", {-3, 2, 0, 0}, {-2, 4, 0.5f, 0}, VU0_CLIP_MX | VU0_CLIP_PY,
       VU0_CLIP_MX | VU0_CLIP_PY},
      {"crossing x on both sides", {-2, 0, 0, 0}, {2, 0.5f, 0.5f, 0}, 0, VU0_CLIP_MX | VU0_CLIP_PX},
      {"below", {0, -5, 0, 0}, {0.5f, -2, 0.5f, 0}, VU0_CLIP_MY, VU0_CLIP_MY},
  };
  VKMatrix m = clip_identity();
  for (const Case &c : cases) {
    int32_t a = -1, o = -1;
    vu0_preselect(c.lo, c.hi, m, &a, &o);
    EXPECT_EQ(a, c.fand) << c.what;
    EXPECT_EQ(o, c.fuse) << c.what;
  }
  // Far plane ignored (mask 0x2F): a box beyond it is not culled.
  int32_t a, o;
  vu0_preselect({0, 0, 2, 0}, {0.5f, 0.5f, 3, 0}, m, &a, &o);
  EXPECT_EQ(a & 0x2F, 0);
}

TEST(Vu0Preselect, CornersGoThroughTheWholeMatrixAgainstTheirOwnW) {
  // w = z: a perspective volume; a point at z = 10 is inside while |x| <= 10.
  VKMatrix m = clip_identity();
  m.vz.w = 1;
  m.t.w = 0;
  int32_t a, o;
  vu0_preselect({-9, -9, 10, 0}, {9, 9, 10, 0}, m, &a, &o);
  EXPECT_EQ(o, 0);
  vu0_preselect({11, -1, 10, 0}, {12, 1, 10, 0}, m, &a, &o);
  EXPECT_EQ(a, VU0_CLIP_PX);
  // A translation row moves the box.
  m = clip_identity();
  m.t.x = 5;
  vu0_preselect({-0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}, m, &a, &o);
  EXPECT_EQ(a, VU0_CLIP_PX);
  // A negative w counts by its magnitude.
  EXPECT_EQ(vu0_clip_flags(0.5f, 0, 0, -1), 0);
  EXPECT_EQ(vu0_clip_flags(1.5f, -1.5f, 0, -1), VU0_CLIP_PX | VU0_CLIP_MY);
}

TEST(Vu0QuatInterpolate, StepScalesTheRelativeVectorPartLinearly) {
  const float s45 = std::sqrt(0.5f);
  VKQuaternion id, quarter(0, 0, s45, s45);
  // From the identity halfway to a quarter turn about z: v = 0.5 * sin 45.
  VKQuaternion r = vu0_quat_interpolate(id, quarter, id, 0.5f);
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.z, 0.5f * s45, 1e-6);
  EXPECT_NEAR(r.w, std::sqrt(1.0f - 0.125f), 1e-6);
  // t = 0 gives c; with a = c, t = 1 gives b (up to sign).
  VKQuaternion c(0.6f, 0, 0, 0.8f);
  r = vu0_quat_interpolate(quarter, id, c, 0.0f);
  EXPECT_NEAR(std::fabs(r.x), 0.6f, 1e-6);
  EXPECT_NEAR(std::fabs(r.w), 0.8f, 1e-6);
  r = vu0_quat_interpolate(c, quarter, c, 1.0f);
  EXPECT_NEAR(std::fabs(r.z), s45, 1e-5);
  EXPECT_NEAR(std::fabs(r.w), s45, 1e-5);
  // A scaled vector part longer than 1 becomes a half turn about its axis.
  r = vu0_quat_interpolate(id, VKQuaternion(0, 0, 0.8f, 0.6f), id, 2.0f);
  EXPECT_NEAR(r.z, 1.0f, 1e-6);
  EXPECT_NEAR(r.w, 0.0f, 1e-6);
  // The shorter arc: b and -b give the same step; w stays non-negative.
  VKQuaternion a1 = vu0_quat_interpolate(id, quarter, id, 0.3f);
  VKQuaternion a2 = vu0_quat_interpolate(id, VKQuaternion(0, 0, -s45, -s45), id, 0.3f);
  EXPECT_FLOAT_EQ(a1.z, a2.z);
  EXPECT_GE(a2.w, 0.0f);
  VKQuaternion e = VKQuaternion::Step(c, quarter, id, 0.7f);
  r = vu0_quat_interpolate(c, quarter, id, 0.7f);
  EXPECT_EQ(r.x, e.x);
  EXPECT_EQ(r.w, e.w);
}

TEST(Vu0Chain, StartUpChainIsAcceptedOnChannelZero) {
  sceDmaReset(1);
  void *chain = vu0_dma_start();
  EXPECT_NE(plat::bus_addr(chain), 0u);
  EXPECT_EQ(sceDmaSend(sceDmaGetChan(0), chain), 0);
  EXPECT_FALSE(plat::dma_busy(0));
}

}  // namespace ps2vu0_test
}  // namespace
