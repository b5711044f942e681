#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VK/vkpath.h"
#include "VK/vectest.h"

namespace {
namespace path_test {

namespace {

VKPathShape Shape(const std::vector<VKVect> &p, bool closed) {
  return VKPathShape{p.data(), (int32_t)p.size(), closed};
}

const std::vector<VKVect> kDefault = {V(0, 0, 0), V(0, 0, 10)};
const std::vector<VKVect> kBend = {V(0, 0, 0), V(10, 0, 0), V(10, 0, 10)};
const std::vector<VKVect> kSquare = {V(0, 0, 0), V(10, 0, 0), V(10, 0, 10), V(0, 0, 10)};
const std::vector<VKVect> kLine = {V(0, 0, 0), V(10, 0, 0), V(20, 0, 0), V(30, 0, 0)};

}  // namespace

TEST(PathShape, PositionAlongThePolyline) {
  struct Case {
    const char *what;
    const std::vector<VKVect> *pts;
    bool closed;
    VKMatrix W;
    float t;
    VKVect pos, dir;
  } cases[] = {
      {"default path, half way, moved", &kDefault, false, Moved(1, 2, 3), 0.5f, V(1, 2, 8), V(0, 0, 10)},
      {"open end at exactly 1", &kBend, false, Identity(), 1.0f, V(10, 0, 10), V(0, 0, 10)},
      {"open, half way along the last segment", &kBend, false, Identity(), 0.75f, V(10, 0, 5), V(0, 0, 10)},
      {"open, blended direction", &kBend, false, Identity(), 0.25f, V(5, 0, 0), V(5, 0, 5)},
      {"open start", &kBend, false, Identity(), 0.0f, V(0, 0, 0), V(10, 0, 0)},
      {"closed, back to the first point", &kSquare, true, Identity(), 0.9f, V(0, 0, 4), V(6, 0, -4)},
      {"closed, wraps after one lap", &kSquare, true, Identity(), 1.125f, V(5, 0, 0), V(5, 0, 5)},
      {"open looping past the end wraps segment-wise", &kBend, false, Identity(), 1.25f, V(5, 0, 0), V(5, 0, 5)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKVect pos{0, 0, 0, 9}, dir;
    Shape(*c.pts, c.closed).Position(c.t, c.W, pos, dir);
    ExpectVec(pos, c.pos.x, c.pos.y, c.pos.z, 1e-4f);
    ExpectVec(dir, c.dir.x, c.dir.y, c.dir.z, 1e-4f);
    EXPECT_EQ(pos.w, 9);  // w untouched
  }
}

TEST(PathShape, PositionWithoutASegment) {
  std::vector<VKVect> one = {V(1, 2, 3)};
  VKVect pos, dir = V(1, 1, 1);
  Shape(one, false).Position(0.5f, Moved(1, 0, 0), pos, dir);
  ExpectVec(pos, 2, 2, 3);
  ExpectVec(dir, 0, 0, 0);
  Shape({}, true).Position(-3.0f, Moved(1, 0, 0), pos, dir);
  ExpectVec(pos, 1, 0, 0);
}

TEST(PathShape, SplinePositionWrapsAndClamps) {
  struct Case {
    const char *what;
    const std::vector<VKVect> *pts;
    bool closed;
    float t;
    VKVect out;
    float tAfter;
    int flag;
  } cases[] = {
      {"open, through a point", &kSquare, false, 1.0f, V(10, 0, 0), 1.0f, 0},
      // Points 1 to 3 (the last repeated) at the middle of segment 2.
      {"open, the segment's own neighbours", &kSquare, false, 2.5f, V(5, 0, 10.625f), 2.5f, 0},
      {"open, past the end", &kSquare, false, 5.5f, V(0, 0, 10), 4.0f, 1},
      {"open, collinear points give the straight line", &kLine, false, 1.5f, V(15, 0, 0), 1.5f, 0},
      {"open, just below 0", &kLine, false, -0.5f, V(-0.625f, 0, 0), -0.5f, 1},
      {"open, far below 0", &kLine, false, -3.0f, V(0, 0, 0), -1.0f, 1},
      {"closed, wrapped forward", &kLine, true, 5.0f, V(10, 0, 0), 1.0f, 1},
      {"closed, -1 lands at the end of segment 2", &kSquare, true, -1.0f, V(0, 0, 10), 3.0f, 1},
      {"closed, inside", &kSquare, true, 2.0f, V(10, 0, 10), 2.0f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    float t = c.t;
    VKVect out{0, 0, 0, 5};
    EXPECT_EQ(Shape(*c.pts, c.closed).SplinePosition(t, out), c.flag);
    ExpectVec(out, c.out.x, c.out.y, c.out.z, 1e-4f);
    EXPECT_FLOAT_EQ(t, c.tAfter);
    EXPECT_EQ(out.w, 5);
  }
  // -1.0 exactly: the integer part is taken toward zero and then lowered, so
  // the segment is -2 and the parameter is clamped.
  float t = -1.0f;
  VKVect out;
  EXPECT_EQ(Shape(kLine, false).SplinePosition(t, out), 1);
  EXPECT_FLOAT_EQ(t, -1.0f);
  ExpectVec(out, 0, 0, 0);
  // Without points nothing is written; huge and not-a-number parameters are safe.
  out = V(7, 7, 7);
  t = 1.0f;
  EXPECT_EQ(Shape({}, false).SplinePosition(t, out), 0);
  ExpectVec(out, 7, 7, 7);
  for (float bad : {1e30f, -1e30f, NAN}) {
    float u = bad;
    Shape(kSquare, true).SplinePosition(u, out);
    Shape(kSquare, false).SplinePosition(u = bad, out);
  }
}

TEST(PathShape, ClosestPointAndBound) {
  VKPathShape s = Shape(kSquare, true);
  float d2 = 0;
  int32_t index = 9;
  VKVect q = s.Closest(Moved(100, 0, 0), V(109, 0, 1), &d2, &index);
  ExpectVec(q, 110, 0, 0);
  EXPECT_EQ(index, 1);
  EXPECT_FLOAT_EQ(d2, 2);
  // Equal distances keep the lower index.
  s.Closest(Identity(), V(5, 0, 0), &d2, &index);
  EXPECT_EQ(index, 0);
  // Nothing within the search radius: the first point.
  q = s.Closest(Identity(), V(10000, 0, 0), &d2, &index);
  EXPECT_EQ(index, 0);
  ExpectVec(q, 0, 0, 0);
  EXPECT_FLOAT_EQ(d2, 1e8f);
  q = Shape({}, false).Closest(Moved(1, 2, 3), V(0, 0, 0), nullptr, &index);
  EXPECT_EQ(index, -1);
  ExpectVec(q, 1, 2, 3);

  VKBox box{9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(s.Bound(Moved(1, 2, 3), box));
  EXPECT_FLOAT_EQ(box.minx, 1);
  EXPECT_FLOAT_EQ(box.maxx, 11);
  EXPECT_FLOAT_EQ(box.miny, 2);
  EXPECT_FLOAT_EQ(box.maxy, 2);
  EXPECT_FLOAT_EQ(box.minz, 3);
  EXPECT_FLOAT_EQ(box.maxz, 13);
  EXPECT_FALSE(Shape({}, false).Bound(Identity(), box));
  EXPECT_FLOAT_EQ(box.minx, 1);
  // One point: it is the closest, and the bound is a point box there.
  const std::vector<VKVect> one = {V(4, 5, 6)};
  q = Shape(one, false).Closest(Moved(1, 0, 0), V(0, 0, 0), &d2, &index);
  EXPECT_EQ(index, 0);
  ExpectVec(q, 5, 5, 6);
  EXPECT_FLOAT_EQ(d2, 86);
  EXPECT_TRUE(Shape(one, false).Bound(Moved(1, 0, 0), box));
  EXPECT_FLOAT_EQ(box.minx, 5);
  EXPECT_FLOAT_EQ(box.maxx, 5);
  EXPECT_FLOAT_EQ(box.maxz, 6);
}

TEST(PathShape, DistanceStepAlongTheSpline) {
  // On evenly spaced collinear points the spline is the straight line, so a
  // step of 2 from x = 10 at parameter 1 lands on x = 12 at parameter 1.2.
  float t = 1.0f;
  VKVect out = V(10, 0, 0);
  EXPECT_EQ(Shape(kLine, false).SplineStep(t, 2.0f, out, Identity()), 0);
  ExpectVec(out, 12, 0, 0, 1e-3f);
  EXPECT_NEAR(t, 1.2f, 1e-5f);
  // Placed by the matrix.
  t = 1.0f;
  out = V(15, 0, 0);
  Shape(kLine, false).SplineStep(t, 2.0f, out, Moved(5, 0, 0));
  ExpectVec(out, 17, 0, 0, 1e-3f);
  // Beyond the open end indices are clamped: flag 1; the short chords there
  // stretch the step until it lands past the end, where all four indices
  // are the last point.
  t = 3.0f;
  out = V(30, 0, 0);
  EXPECT_EQ(Shape(kLine, false).SplineStep(t, 2.0f, out, Identity()), 1);
  ExpectVec(out, 30, 0, 0);
  EXPECT_GT(t, 3.0f);
  EXPECT_LT(t, 4.0f);
  // Chords of length 0 keep the first step.
  const std::vector<VKVect> same(4, V(3, 3, 3));
  t = 1.0f;
  out = V(3, 3, 3);
  EXPECT_EQ(Shape(same, false).SplineStep(t, 2.0f, out, Identity()), 0);
  ExpectVec(out, 3, 3, 3);
  EXPECT_NEAR(t, 1.1f, 1e-5f);
}

TEST(PathShape, ResampleSpacesPointsEvenly) {
  std::vector<VKVect> pts = Shape(kLine, false).Resample(0.01f, 7.0f, false);
  // Length 30, spacing 7: 4 whole spacings, 5 segments of 6.
  ASSERT_EQ(pts.size(), 6u);
  ExpectVec(pts[0], 0, 0, 0);
  for (size_t i = 1; i + 1 < pts.size(); i++) {
    EXPECT_GE(pts[i].x - pts[i - 1].x, 6.0f);
    EXPECT_LE(pts[i].x - pts[i - 1].x, 6.2f);
  }
  EXPECT_NEAR(pts[5].x, 30, 0.1f);  // the last one stops at the end
  // A closed path counts one point fewer after the first.
  std::vector<VKVect> loop = Shape(kSquare, true).Resample(0.05f, 5.0f, true);
  size_t n = (size_t)std::floor(Shape(kSquare, true).SplineLength(0.05f) / 5.0f);
  EXPECT_EQ(loop.size(), n + 1);
  ExpectVec(loop[0], 0, 0, 0);
  // Nothing to do.
  EXPECT_TRUE(Shape(kDefault, false).Resample(0.0f, 1.0f, false).empty());
  EXPECT_TRUE(Shape(kDefault, false).Resample(0.1f, -1.0f, false).empty());
  EXPECT_TRUE(Shape(std::vector<VKVect>{V(1, 1, 1)}, false).Resample(0.1f, 1.0f, false).empty());
  // A spacing far below the step ends, with at most the capped count.
  EXPECT_LE(Shape(kLine, false).Resample(0.5f, 1e-9f, false).size(), 65538u);
}

}  // namespace path_test
}  // namespace
