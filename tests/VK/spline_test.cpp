#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VK/vkfile.h"
#include "VK/vkspline.h"
#include "VK/vectest.h"
#include "support/debug_exit.h"

namespace {
namespace spline_test {

namespace {

struct Key {
  VKVect pos;
  float time;
  float t = 0, c = 0, b = 0;
  VKQuaternion rot = {};
};

void Fill(VKPropSpline &s, bool closed, const std::vector<Key> &keys) {
  s.closed = closed;
  for (const Key &k : keys) {
    int i = s.AddPoint(k.pos, -1);
    s.p[i].time = k.time;
    s.p[i].tension = k.t;
    s.p[i].continuity = k.c;
    s.p[i].bias = k.b;
    s.p[i].rot = k.rot;
  }
}

struct Bytes {
  std::vector<uint8_t> b;
  void i32(int32_t v) {
    uint8_t x[4];
    std::memcpy(x, &v, 4);
    b.insert(b.end(), x, x + 4);
  }
  void f32(float v) {
    int32_t i;
    std::memcpy(&i, &v, 4);
    i32(i);
  }
};

struct MemFile : VKMemFile {
  explicit MemFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size() + 1];
    std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

}  // namespace

TEST(Spline, TimeToIndex) {
  VKPropSpline s;
  Fill(s, false, {{V(0, 0, 0), 0.0f}, {V(1, 0, 0), 0.4f}, {V(2, 0, 0), 0.8f}});
  struct Case {
    bool closed;
    float t;
    int index;
    float frac;
  } cases[] = {
      {false, 0.0f, 0, 0.0f},
      {false, 0.2f, 0, 0.5f},
      {false, 0.4f, 0, 1.0f},  // a key's own time ends the segment before it
      {false, 0.6f, 1, 0.5f},
      {false, 0.9f, 2, 0.5f},  // past the last key: toward 1.0
      {false, 1.0f, 2, 1.0f},  // open: 1.0 stays 1.0
      {true, 1.0f, 0, 0.0f},   // closed: the fraction part
      {false, 1.6f, 1, 0.5f},
      {false, -0.2f, 0, -0.5f},
  };
  for (const Case &c : cases) {
    s.closed = c.closed;
    int index = -1;
    float frac = -9;
    s.TimeToIndex(c.t, index, frac);
    EXPECT_EQ(index, c.index) << c.t;
    EXPECT_NEAR(frac, c.frac, 1e-5f) << c.t;
  }
  // Equal key times give fraction 0.
  s.p[1].time = 0.0f;
  int index;
  float frac;
  s.closed = false;
  s.TimeToIndex(0.0f, index, frac);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(frac, 0.0f);
  VKPropSpline empty;
  empty.TimeToIndex(0.5f, index, frac);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(frac, 0.0f);
}

TEST(Spline, PositionFollowsTheHermiteCurve) {
  VKPropSpline s;
  Fill(s, false, {{V(0, 0, 0), 0.0f}, {V(10, 0, 0), 0.5f}, {V(20, 10, 0), 1.0f}});
  VKMatrix out;
  // At the keys exactly.
  s.GetPosition(0.5f, Identity(), out);
  ExpectVec(out.t, 10, 0, 0);
  s.GetPosition(1.0f, Identity(), out);
  ExpectVec(out.t, 20, 10, 0);
  // Open start: no outgoing tangent at key 0; the incoming tangent at key 1
  // is the Catmull-Rom one, 0.5 (P2 - P0) = (10, 5, 0). At s = 0.5:
  // 0.5 P1 - 0.125 (10, 5, 0).
  s.GetPosition(0.25f, Identity(), out);
  ExpectVec(out.t, 3.75f, -0.625f, 0);
  // The base matrix places the keys.
  VKMatrix base = Identity();
  base.TransR(V(1, 2, 3));
  s.GetPosition(0.25f, base, out);
  ExpectVec(out.t, 4.75f, 1.375f, 3);
  // Closed: the first key gets its outgoing tangent 0.5 (P1 - P2).
  s.closed = true;
  s.GetPosition(0.25f, Identity(), out);
  // D0 = 0.5 ((P0 - P2) + (P1 - P0)) = (-5, -5, 0); S1 = (10, 5, 0).
  ExpectVec(out.t, 5 + 0.125f * -5 - 0.125f * 10, 0.125f * -5 - 0.125f * 5, 0);
  // Tension 1 flattens the tangents.
  s.p[0].tension = 1;
  s.p[1].tension = 1;
  s.GetPosition(0.25f, Identity(), out);
  ExpectVec(out.t, 5, 0, 0);
}

TEST(Spline, OrientationAndShortSplines) {
  VKPropSpline s;
  VKQuaternion turn;
  turn.FromRot(0, 1.0f, 0);
  Fill(s, true, {{V(0, 0, 0), 0.0f}, {V(0, 0, 10), 0.5f, 0, 0, 0, turn}, {V(5, 0, 5), 0.75f}});
  VKMatrix out, expected;
  s.GetPosition(0.25f, Identity(), out);
  VKQuaternion half = VKQuaternion::Step(VKQuaternion(), turn, VKQuaternion(), 0.5f);
  half.ToMatrix(expected, out.t);
  for (const VKVect *r : {&out.vx, &out.vy, &out.vz}) {
    const VKVect &e = r == &out.vx ? expected.vx : r == &out.vy ? expected.vy : expected.vz;
    ExpectVec(*r, e.x, e.y, e.z, 1e-6f);
  }
  // Fewer than 3 keys: out is left as it was.
  VKPropSpline two;
  Fill(two, false, {{V(1, 1, 1), 0.0f}, {V(2, 2, 2), 1.0f}});
  VKMatrix keep = Identity();
  keep.t = V(7, 8, 9);
  two.GetPosition(0.5f, Identity(), keep);
  ExpectVec(keep.t, 7, 8, 9);
}

TEST(Spline, EditingHelpers) {
  VKPropSpline s;
  VKQuaternion turn;
  turn.FromRot(0.5f, 0, 0);
  Fill(s, true, {{V(0, 0, 0), 0.0f}, {V(10, 0, 0), 0.3f, 0, 0, 0, turn}, {V(10, 10, 0), 0.6f}});
  // Catmull-Rom tangents 0.5 (Pn - Pp) on both sides, neighbours cyclic.
  VKVect a, b;
  s.GetControlPoint(1, a, b);
  ExpectVec(a, 15, 5, 0);
  ExpectVec(b, 5, -5, 0);
  s.GetControlPoint(0, a, b);  // neighbours 2 and 1
  ExpectVec(a, 0, -5, 0);
  ExpectVec(b, 0, 5, 0);

  EXPECT_EQ(s.AddPoint(V(5, 5, 5), 2), 2);
  ASSERT_EQ(s.num, 4);
  ExpectVec(s.p[2].pos, 5, 5, 5);
  EXPECT_FLOAT_EQ(s.p[2].rot.x, turn.x);  // the rotation of the key before
  ExpectVec(s.p[3].pos, 10, 10, 0);
  EXPECT_EQ(s.AddPoint(V(1, 0, 0), 0), 0);
  EXPECT_FLOAT_EQ(s.p[0].rot.w, 1.0f);
  EXPECT_EQ(s.AddPoint(V(2, 0, 0), 99), 5);
  ASSERT_EQ(s.num, 6);

  s.DeletePoint(0);
  ASSERT_EQ(s.num, 5);
  ExpectVec(s.p[0].pos, 0, 0, 0);
  s.DeletePoint(9);  // out of range: nothing
  s.DeletePoint(4);
  s.DeletePoint(0);
  ASSERT_EQ(s.num, 3);
  s.DeletePoint(0);  // never below 3 keys
  EXPECT_EQ(s.num, 3);
}

TEST(Spline, LoadAndCopy) {
  Bytes d;
  d.i32(0);  // open
  d.i32(2);
  for (int k = 0; k < 2; k++)
    for (int f = 0; f < 12; f++) d.f32((float)(k * 100 + f));
  MemFile file(d.b);
  VKPropSpline s;
  Fill(s, true, {{V(1, 1, 1), 0.0f}});  // an old array is freed first
  EXPECT_EQ(s.Load(file), 1);
  EXPECT_EQ(s.closed, 0);
  ASSERT_EQ(s.num, 2);
  const VKSplineControl &k = s.p[1];
  EXPECT_EQ(k.rot.x, 100);
  EXPECT_EQ(k.rot.w, 103);
  ExpectVec(k.pos, 104, 105, 106);
  EXPECT_EQ(k.tension, 107);
  EXPECT_EQ(k.continuity, 108);
  EXPECT_EQ(k.bias, 109);
  EXPECT_EQ(k.time, 110);
  EXPECT_EQ(k.keyframe, 111);

  VKPropSpline c;
  EXPECT_EQ(c.Copy(&s), 1);
  EXPECT_EQ(c.closed, 0);
  ASSERT_EQ(c.num, 2);
  EXPECT_NE(c.p, s.p);
  EXPECT_EQ(c.p[1].keyframe, 111);
  EXPECT_STREQ(c.GetFactory()->GetClassName(), "VKPropSpline");

  // A count below 1 keeps no array.
  Bytes e;
  e.i32(1);
  e.i32(-4);
  MemFile empty(e.b);
  EXPECT_EQ(c.Load(empty), 1);
  EXPECT_EQ(c.num, -4);
  EXPECT_EQ(c.p, nullptr);
  VKPropSpline fresh;
  EXPECT_EQ(fresh.closed, 1);
  EXPECT_EQ(fresh.num, 0);
}

TEST(Spline, CorruptCountIsAFatalLoadError) {
  Bytes d;
  d.i32(1);
  d.i32(1000000000);
  d.f32(0);
  EXPECT_DEBUG_EXIT(
      {
        MemFile file(d.b);
        VKPropSpline s;
        s.Load(file);
      },
      1, "Load error: Bad spline.");
  Bytes shortKey;
  shortKey.i32(1);
  shortKey.i32(1);
  for (int f = 0; f < 12; f++) shortKey.f32(0);
  shortKey.b.resize(shortKey.b.size() - 4);
  EXPECT_DEBUG_EXIT(
      {
        MemFile file(shortKey.b);
        VKPropSpline s;
        s.Load(file);
      },
      1, "Load error: Bad spline.");
}

}  // namespace spline_test
}  // namespace
