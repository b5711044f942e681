// The steering record: the approach step and the speed laws, angle words
// and folding, turning a brick by TurnToDir2 under the braking law,
// TurnToDir the short way, the axis rotation and wall tilting, the curves,
// and the push-outs of BgrExclude against walls.
#include "GAME/creatures/movclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "GAME/gametest.h"
#include "GAME/fx/qvglow.h"
#include "VK/vkgame.h"
#include "support/acts/motionkit.h"

namespace {
namespace movclass_test {

namespace {
constexpr float kPi = 3.1415927f;

MovClass Record(float rotaccel = 0.01f, float accel = 0.1f, float maxspeed = 1.0f) {
  MovClass m{};
  m.Init();
  m.rotaccel = rotaccel;
  m.accel = accel;
  m.maxspeed = maxspeed;
  m.maxrotspeed = 1.0f;
  return m;
}

VKVect Dir(float pitch, float heading) {
  VKVect v{};
  v.x = -sinf(heading) * cosf(pitch);
  v.y = sinf(pitch);
  v.z = cosf(heading) * cosf(pitch);
  return v;
}

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }
}  // namespace

// A record made without an initializer (as an act's member when the act
// is made by its factory) starts with every field 0, whatever the memory
// held before; Init then sets only rotmul among them.
TEST(MovClass, FieldsStartAtZero) {
  alignas(MovClass) unsigned char store[sizeof(MovClass)];
  std::memset(store, 0xA5, sizeof store);
  MovClass *m = new (store) MovClass;
  const float fields[] = {m->speed,    m->maxspeed, m->rotxspeed, m->rotyspeed, m->rotzspeed, m->maxrotspeed,
                          m->accel,    m->rotaccel, m->xang,      m->yang,      m->zang,      m->xangdist,
                          m->yangdist, m->rotmul,   m->v.x,       m->v.y,       m->v.z,       m->v.w};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) EXPECT_EQ(fields[i], 0.0f) << i;
  EXPECT_EQ(m->flags, 0);
  m->Init();
  EXPECT_FLOAT_EQ(m->rotmul, 0.97f);
  EXPECT_EQ(m->maxspeed, 0.0f);
  m->~MovClass();
}

TEST(MovClass, ApproachStepAndSpeedLaws) {
  float v = 4;
  EXPECT_EQ(Kozelit(5, v, 1), 1);
  EXPECT_EQ(v, 5);
  v = 3;
  EXPECT_EQ(Kozelit(5, v, 1), 0);
  EXPECT_EQ(v, 4);
  v = 3;
  EXPECT_EQ(Kozelit(-5, v, 2), 0);
  EXPECT_EQ(v, 1);

  MovClass m = Record(0.01f, 0.1f, 1.0f);
  float out = 7;
  m.CalcOptRotSpeed(0, out);
  EXPECT_EQ(out, 0);
  m.CalcOptRotSpeed(0.03f, out);
  EXPECT_NEAR(out, 0.02f, 1e-6f);  // two braking frames
  m.CalcOptRotSpeed(-0.03f, out);
  EXPECT_NEAR(out, -0.02f, 1e-6f);
  m.CalcOptSpeed(0, 0.25f, out);
  EXPECT_EQ(out, 0.25f);
  m.CalcOptSpeed(0, 3.0f, out);  // the end speed capped too
  EXPECT_EQ(out, 1.0f);
  m.CalcOptSpeed(1000, 0, out);
  EXPECT_EQ(out, 1.0f);
  m.CalcOptSpeed(0.3f, 0, out);  // 0.1 + 0.2 covered by two braking frames
  EXPECT_NEAR(out, 0.2f, 1e-6f);
  m.rotaccel = 0.5f;
  m.CalcOptRotSpeed2(0.4f, out);
  EXPECT_NEAR(out, 0.2f, 1e-6f);
  // A rotation step of 0 turns nothing instead of dividing by it.
  m.rotaccel = 0;
  m.CalcOptRotSpeed(1.0f, out);
  EXPECT_EQ(out, 0);
}

TEST(MovClass, AngleWordsAndFolding) {
  EXPECT_EQ(RadToANGLE(0), 0u);
  EXPECT_EQ(RadToANGLE(kPi / 2), 0x40000000u);
  EXPECT_EQ(RadToANGLE(-kPi / 2), 0xC0000000u);
  EXPECT_EQ(RadToANGLE(2 * kPi + kPi / 2), 0x40000000u);  // wrapped through 64 bits
  EXPECT_EQ(RadToANGLE(NAN), 0u);
  EXPECT_EQ(RadToANGLE(1e30f), 0u);
  // Folded into [-pi, pi): pi itself is -pi.
  EXPECT_NEAR(WrapAngle(kPi), -kPi, 1e-6f);
  EXPECT_NEAR(WrapAngle(20.0f * kPi / 180), 20.0f * kPi / 180, 1e-6f);
  EXPECT_NEAR(WrapAngle(-350.0f * kPi / 180), 10.0f * kPi / 180, 1e-5f);
  EXPECT_NEAR(WrapAngle(13.0f * kPi), -kPi, 1e-5f);
  // 175 to -175 degrees: 10 degrees the short way, in TurnToDir and TurnToDir3.
  MovClass m = Record();
  VKVect from = Dir(0, 175.0f * kPi / 180), to = Dir(0, -175.0f * kPi / 180);
  m.yang = 175.0f * kPi / 180;
  m.TurnToDir(from, to);
  EXPECT_NEAR(m.yangdist, 10.0f * kPi / 180, 1e-5f);
  EXPECT_GT(m.rotyspeed, 0);
  MovClass m3 = Record(0.5f);
  m3.yang = 175.0f * kPi / 180;
  m3.TurnToDir3(to);
  EXPECT_NEAR(m3.yangdist, 10.0f * kPi / 180, 1e-5f);
  EXPECT_GT(m3.yang, 175.0f * kPi / 180);
  EXPECT_EQ(m3.flags & 1, 0);
}

// Snapping: within 2 rotaccel (strictly) an axis takes the target angle at
// once; at exactly 2 rotaccel it turns by the law. TurnToDir with nothing
// to turn sets the angles to the target's.
TEST(MovClass, TurningSnapsCloseToTheTarget) {
  MovClass m = Record(0.01f);
  VKVect close = Dir(0.015f, -0.015f);
  m.flags = 6;
  m.TurnToDir2(close);
  EXPECT_EQ(m.flags, 7);
  EXPECT_FLOAT_EQ(m.xang, atan2f(close.y, sqrtf(close.x * close.x + close.z * close.z)));
  EXPECT_EQ(m.rotxspeed, 0);

  MovClass e = Record(0.25f);
  VKVect edge = Dir(0, 0.5f);  // heading exactly 2 rotaccel away
  e.TurnToDir2(edge);
  EXPECT_NE(e.rotyspeed, 0);
  EXPECT_EQ(e.flags & 1, 0);

  MovClass t = Record();
  VKVect a = Dir(0.2f, 0.3f);
  t.TurnToDir(a, a);
  EXPECT_EQ(t.rotxspeed, 0);
  EXPECT_EQ(t.rotyspeed, 0);
  EXPECT_FLOAT_EQ(t.yang, atan2f(-a.x, a.z));
}

// A test act turns its brick 90 degrees by TurnToDir2: the heading speed
// follows the braking law frame by frame (up by rotaccel while the optimal
// speed is higher, then down along it), the brick's Z axis follows the
// heading, and bit 0 of the flags comes in the frame the law predicts.
TEST_F(Game, SteeringTurnsABrickByTheBrakingLaw) {
  Play(World(
      "  child VKBrick 2\n    flags 0x12\n"
      "    act JXTestSteer 3\n      flags 0x2\n      prop JXTestSteer.m_Dir vect 1 0 0\n"
      "      prop JXTestSteer.m_RotAccel real 0.01\n    end\n  end\n"));
  auto *act = Obj<JXTestSteer>(3);
  auto *brick = Obj<VKBrick>(2);
  ASSERT_NE(act, nullptr);
  // The law on its own: the heading from 0 to -pi/2.
  const float target = atan2f(-1.0f, 0.0f), rotaccel = 0.01f;
  float yang = 0, speed = 0;
  int predicted = -1;
  std::vector<float> headings;
  for (int f = 0; f < 100 && predicted < 0; f++) {
    float dist = target - yang;
    if (std::fabs(dist) < 2 * rotaccel) {
      yang = target;
      speed = 0;
      predicted = f;
    } else {
      float opt = -(sqrtf(8 * std::fabs(dist) / rotaccel + 1) - 1) * 0.5f * rotaccel;
      if (std::fabs(opt - speed) <= rotaccel)
        speed = opt;
      else
        speed += opt > speed ? rotaccel : -rotaccel;
      yang += speed;
    }
    headings.push_back(yang);
  }
  ASSERT_GT(predicted, 10);
  for (int f = 0; f <= predicted; f++) {
    Frame();
    SCOPED_TRACE(f);
    EXPECT_NEAR(act->m_Mov.yang, headings[f], 1e-4f);
    EXPECT_EQ(act->m_Mov.flags & 1, f == predicted ? 1 : 0);
  }
  const VKVect &z = brick->GetAbsMatrix().vz;
  EXPECT_NEAR(z.x, 1.0f, 1e-3f);  // facing the direction asked for
  EXPECT_NEAR(z.z, 0.0f, 1e-3f);
  // Where it stays.
  Frame();
  EXPECT_EQ(act->m_Mov.flags & 1, 1);
  EXPECT_FLOAT_EQ(act->m_Mov.yang, target);
}

TEST(MovClass, AxisRotationAndCurves) {
  VKVect y{0, 1, 0, 0};
  VKMatrix r = MovClass::SetAxisRot(y, kPi / 2);
  VKVect x{1, 0, 0, 0}, out;
  r.Trf3x3(x, out);
  EXPECT_NEAR(out.z, -1.0f, 1e-5f);  // right-hand rule about +y
  EXPECT_NEAR(out.x, 0.0f, 1e-5f);
  EXPECT_EQ(r.t.x, 0);

  VKVect p0{0, 0, 0, 0}, p1{1, 0, 0, 0}, p2{2, 1, 0, 0}, p3{3, 1, 0, 0};
  VKVect q{9, 9, 9, 42};
  MovClass::GetSplinePosition(p0, p1, p2, p3, 0, q);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.w, 42);  // only x, y, z are written
  MovClass::GetSplinePosition(p0, p1, p2, p3, 1, q);
  EXPECT_EQ(q.x, 2);
  EXPECT_EQ(q.y, 1);
  MovClass::GetSplineSpeed(p0, p1, p2, p3, 0, q);
  EXPECT_NEAR(q.x, 1.0f, 1e-6f);  // (p2 - p0) / 2
  EXPECT_NEAR(q.y, 0.5f, 1e-6f);
  VKVect m0{1, 0, 0, 0}, m1{0, 1, 0, 0};
  MovClass::GetHermiteSplinePosition(p0, m0, p2, m1, 1, q);
  EXPECT_EQ(q.x, 2);
  MovClass::GetHermiteSplineSpeed(p0, m0, p2, m1, 0, q);
  EXPECT_EQ(q.x, 1);
  MovClass::GetHermiteSplineSpeed(p0, m0, p2, m1, 1, q);
  EXPECT_EQ(q.y, 1);
  MovClass::GetHermiteSplineAccel(p0, m0, p2, m1, 0, q);
  EXPECT_NEAR(q.x, -6 * 0 - 4 * 1 + 6 * 2 - 2 * 0, 1e-6f);
  float len = 5;
  MovClass::GetHerimteSplineLength(p0, m0, p2, m1, 0, 1, len);
  EXPECT_EQ(len, 5);
}

// The curves inside their span, where every term of the formulas counts:
// points and tangents that differ on each axis, at several t.
TEST(MovClass, CurvesInsideTheSpan) {
  VKVect p0{0.5f, -1, 2, 0}, p1{1, 3, -2, 0}, p2{4, 0.5f, 1, 0}, p3{-2, 5, 3, 0};
  auto blend = [](float a, const VKVect &A, float b, const VKVect &B, float c, const VKVect &C, float d,
                  const VKVect &D, float k) {
    return VKVect{(a * A.x + b * B.x + c * C.x + d * D.x) * k, (a * A.y + b * B.y + c * C.y + d * D.y) * k,
                  (a * A.z + b * B.z + c * C.z + d * D.z) * k, 0};
  };
  auto expectNear = [](const VKVect &got, const VKVect &want, const char *what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  };
  for (float t : {0.25f, 0.5f, 0.75f, 0.3f}) {
    SCOPED_TRACE(t);
    const float t2 = t * t, t3 = t2 * t;
    VKVect q;
    MovClass::GetSplinePosition(p0, p1, p2, p3, t, q);
    expectNear(q, blend(-t3 + 2 * t2 - t, p0, 3 * t3 - 5 * t2 + 2, p1, -3 * t3 + 4 * t2 + t, p2, t3 - t2, p3, 0.5f),
               "Catmull-Rom position");
    MovClass::GetSplineSpeed(p0, p1, p2, p3, t, q);
    expectNear(q, blend(-3 * t2 + 4 * t - 1, p0, 9 * t2 - 10 * t, p1, -9 * t2 + 8 * t + 1, p2, 3 * t2 - 2 * t, p3, 0.5f),
               "Catmull-Rom speed");
    // Hermite: point, tangent, point, tangent.
    MovClass::GetHermiteSplinePosition(p0, p1, p2, p3, t, q);
    expectNear(q, blend(2 * t3 - 3 * t2 + 1, p0, t3 - 2 * t2 + t, p1, -2 * t3 + 3 * t2, p2, t3 - t2, p3, 1),
               "Hermite position");
    MovClass::GetHermiteSplineSpeed(p0, p1, p2, p3, t, q);
    expectNear(q, blend(6 * t2 - 6 * t, p0, 3 * t2 - 4 * t + 1, p1, -6 * t2 + 6 * t, p2, 3 * t2 - 2 * t, p3, 1),
               "Hermite speed");
    MovClass::GetHermiteSplineAccel(p0, p1, p2, p3, t, q);
    expectNear(q, blend(12 * t - 6, p0, 6 * t - 4, p1, -12 * t + 6, p2, 6 * t - 2, p3, 1), "Hermite acceleration");
  }
  // A hand-worked point: the Catmull-Rom curve of 0, 1, 2, 3 on a line is
  // the line (t = 0.5 gives 1.5), the Hermite curve from 0 to 1 with zero
  // tangents passes 0.5 at t = 0.5 and 0.15625 at t = 0.25.
  VKVect a{0, 0, 0, 0}, b{1, 0, 0, 0}, c{2, 0, 0, 0}, d{3, 0, 0, 0}, zero{0, 0, 0, 0}, q;
  MovClass::GetSplinePosition(a, b, c, d, 0.5f, q);
  EXPECT_FLOAT_EQ(q.x, 1.5f);
  MovClass::GetHermiteSplinePosition(a, zero, b, zero, 0.25f, q);
  EXPECT_FLOAT_EQ(q.x, 0.15625f);
}

// The axis rotation about an axis that is none of the three: every entry
// of the three rows, against the rows written out (the engine table's
// sine and cosine differ from the exact ones by a little).
TEST(MovClass, AxisRotationAboutAnyAxis) {
  for (float angle : {0.7f, -1.9f, 2.5f}) {
    SCOPED_TRACE(angle);
    VKVect axis{1, 2, 3, 0};
    const float len = sqrtf(14.0f);
    axis.x /= len, axis.y /= len, axis.z /= len;
    const float x = axis.x, y = axis.y, z = axis.z, c = cosf(angle), s = sinf(angle), k = 1 - c;
    const VKMatrix m = MovClass::SetAxisRot(axis, angle);
    const float want[3][3] = {{c + x * x * k, x * y * k + z * s, x * z * k - y * s},
                              {x * y * k - z * s, c + y * y * k, y * z * k + x * s},
                              {x * z * k + y * s, y * z * k - x * s, c + z * z * k}};
    const VKVect rows[3] = {m.vx, m.vy, m.vz};
    for (int r = 0; r < 3; r++) {
      EXPECT_NEAR(rows[r].x, want[r][0], 2e-3f) << r;
      EXPECT_NEAR(rows[r].y, want[r][1], 2e-3f) << r;
      EXPECT_NEAR(rows[r].z, want[r][2], 2e-3f) << r;
    }
    EXPECT_EQ(m.t.x, 0);
    EXPECT_EQ(m.t.y, 0);
    EXPECT_EQ(m.t.z, 0);
  }
}

// One frame of TurnToDir on the heading (rotaccel 0.01, maxrotspeed 1):
// the braking distance |s| / rotaccel x |s| / 2 against the distance
// (strictly smaller: speed up toward the side of the distance; turning
// the wrong way: the same; else slow down), then the damping rotmul, then
// the snap when the speed reaches the target in this frame.
TEST(MovClass, TurnToDirBrakingTable) {
  struct Case {
    float speed, dist, rotmul;
    float newSpeed, yang;
  };
  const Case cases[] = {
      {0.1f, 1.0f, 1, 0.11f, 0.11f},          // braking 0.5 < 1: faster
      {0.1f, 0.5f, 1, 0.09f, 0.09f},          // braking 0.5 not below 0.5: slower
      {0.1f, 0.6f, 1, 0.11f, 0.11f},          // braking 0.5 < 0.6
      {0.005f, -0.3f, 1, -0.005f, -0.005f},   // the other way: toward -maxrotspeed
      {-0.005f, 0.3f, 1, 0.005f, 0.005f},     // and toward +maxrotspeed
      {0.1f, 0.08f, 1, 0, 0.08f},             // 0.09 passes 0.08: snap
      {0.1f, 1.0f, 0.5f, 0.055f, 0.055f},     // damped
      {0.1f, 0.095f, 1, 0.09f, 0.09f},        // 0.09 short of 0.095: no snap
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.speed << " " << c.dist << " " << c.rotmul);
    MovClass m = Record(0.01f);
    m.rotmul = c.rotmul;
    m.rotyspeed = c.speed;
    VKVect from = Dir(0, 0), to = Dir(0, c.dist);
    m.TurnToDir(from, to);
    EXPECT_NEAR(m.yangdist, c.dist, 1e-6f);
    EXPECT_NEAR(m.rotyspeed, c.newSpeed, 1e-6f);
    EXPECT_NEAR(m.yang, c.yang, 1e-6f);
    EXPECT_EQ(m.rotxspeed, 0);
    EXPECT_NEAR(m.xang, 0, 1e-7f);
  }
}

// TurnToDir3 eases each speed a tenth of the way to the proportional law
// angle x (1 - rotaccel); CalcRotSpeedR takes a direction in the
// creature's frame: within 2 rotaccel the speed is the angle itself,
// else one rotaccel step toward the braking law; only the pitch advances.
TEST(MovClass, TurnToDir3AndRelativeRotSpeeds) {
  MovClass m = Record(0.5f);
  VKVect d = Dir(0.2f, -0.4f);
  m.rotxspeed = 0.01f;
  m.TurnToDir3(d);
  EXPECT_NEAR(m.rotxspeed, 0.01f + (0.2f * 0.5f - 0.01f) * 0.1f, 1e-6f);
  EXPECT_NEAR(m.xang, m.rotxspeed, 1e-7f);
  EXPECT_NEAR(m.rotyspeed, -0.4f * 0.5f * 0.1f, 1e-6f);
  EXPECT_NEAR(m.yang, m.rotyspeed, 1e-7f);
  EXPECT_EQ(m.flags & 1, 0);

  struct Case {
    float pitch, heading, rx0, ry0;
    float rx, ry, xang;
  };
  const Case cases[] = {
      {0.015f, -0.015f, 0.3f, 0.3f, 0.015f, -0.015f, 0},  // both close: the angles themselves
      {0.5f, -0.5f, 0, 0, 0.01f, -0.01f, 0.01f},          // one step toward the law
      {0.5f, 0.5f, 0.2f, 0, 0.19f, 0.01f, 0.19f},         // the law (0.0951) is below 0.2
      {-0.5f, 0.015f, 0, 0, -0.01f, 0.015f, -0.01f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pitch << " " << c.heading);
    MovClass r = Record(0.01f);
    r.rotxspeed = c.rx0;
    r.rotyspeed = c.ry0;
    VKVect dir = Dir(c.pitch, c.heading);
    r.CalcRotSpeedR(dir);
    EXPECT_NEAR(r.xangdist, c.pitch, 1e-6f);
    EXPECT_NEAR(r.yangdist, c.heading, 1e-6f);
    EXPECT_NEAR(r.rotxspeed, c.rx, 1e-6f);
    EXPECT_NEAR(r.rotyspeed, c.ry, 1e-6f);
    EXPECT_NEAR(r.xang, c.xang, 1e-6f);
    EXPECT_EQ(r.yang, 0);
  }
}

// GoToPosDir's speed by the braking distance (end speed + speed) x n / 2,
// n = |speed - end speed| / accel (accel 0.1, top speed 1), toward a
// target straight ahead or behind; the result 1 within 2 accel.
TEST(MovClass, GoToPosDirSpeedTable) {
  struct Case {
    float speed, endspeed, ahead;
    float newSpeed;
    int arrived;
  };
  const Case cases[] = {
      {0.5f, 0, 2, 0.6f, 0},       // braking 1.25 < 2: faster
      {0.5f, 0, 1.25f, 0.4f, 0},   // braking 1.25 not below 1.25: slower
      {0.5f, 0, 1.3f, 0.6f, 0},
      {0.05f, 0, 0.2f, 0, 1},      // 2 accel not below 0.2: toward the end speed; arrived
      {0.05f, 0, 0.21f, 0.15f, 0}, // beyond 2 accel: toward the top speed
      {0.5f, 0, -2, 0.4f, 0},      // behind: slows down
      {0.5f, 0.2f, 1.0f, 0.4f, 0}, // braking (0.2 + 0.5) x 3 / 2 = 1.05
      {0.5f, 0.2f, 1.2f, 0.6f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.speed << " " << c.endspeed << " " << c.ahead);
    MovClass m = Record(0.01f, 0.1f, 1.0f);
    m.speed = c.speed;
    VKVect pos{0, 0, 0, 0}, dir{0, 0, 1, 0}, target{0, 0, c.ahead, 0};
    EXPECT_EQ(m.GoToPosDir(pos, dir, target, c.endspeed), c.arrived);
    EXPECT_NEAR(m.speed, c.newSpeed, 1e-6f);
  }
}

// Tilting toward a surface normal: half a degree off or less changes
// nothing, more turns by the angle up to three degrees, keeping Z and the
// translation.
TEST_F(Game, TiltingTowardTheWall) {
  Play(World("  child VKBrick 2\n    flags 0x12\n  end\n"));
  auto *b = Obj<VKBrick>(2);
  MovClass m = Record();
  struct Case {
    float degrees, turned;
  } cases[] = {{0.4f, 0}, {0.53f, 0.53f}, {2.9f, 2.9f}, {3.1f, 3}, {10, 3}};
  for (const Case &c : cases) {
    b->mtx.m_Value.MakeIdentity();
    b->mtx.m_Value.t = VKVect{1, 2, 3, 1};
    float a = c.degrees * kPi / 180;
    VKVect n{sinf(a), cosf(a), 0, 0};
    m.Tart(b, n);
    const VKMatrix &M = b->mtx.m_Value;
    // Within a step of the engine's sine table (360 / 16384 degrees).
    EXPECT_NEAR(acosf(std::fmin(1.0f, M.vy.y)) * 180 / kPi, c.turned, 0.025f) << c.degrees;
    EXPECT_GT(M.vy.x, c.turned > 0 ? 0.0f : -1e-6f);
    EXPECT_NEAR(M.vz.z, 1.0f, 1e-6f);
    EXPECT_EQ(M.t.y, 2);
  }
}

// A brick driven into a wall at 0.3 a frame is pushed out after its move in
// every frame: it never stands inside, and BgrExclude says when it pushed.
TEST_F(Game, PushOutKeepsADrivenBrickOutOfAWall) {
  Play(World(
      "  child VKBrick 2\n    flags 0x12\n"
      "    act JXSzro 3\n      flags 0x2\n      prop JXSzro.m_speedx real 0.3\n    end\n"
      "    act JXTestSteer 4\n      flags 0x2\n      prop JXTestSteer.m_Mode int 1\n    end\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
      "      prop VKPrimSphere.r real 0.5\n    end\n  end\n"
      "  child VKBrick 10\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimBox.bound box 5 -5 -5 6 5 5\n    end\n  end\n"));
  auto *b = Obj<VKBrick>(2);
  int pushed = 0;
  for (int f = 0; f < 40; f++) {
    float before = b->mtx.m_Value.t.x;
    Frame();
    float x = b->mtx.m_Value.t.x;
    EXPECT_LE(x, 4.5f + 1e-4f) << f;
    if (x < before + 0.3f - 1e-5f) pushed++;
  }
  EXPECT_NEAR(b->mtx.m_Value.t.x, 4.5f, 0.01f);
  EXPECT_GT(pushed, 20);
}

// A lasting overlap: the attack sphere sits on a child that the push does
// not carry (its matrix is its world matrix), so every test hits again;
// BgrExclude pushes exactly four times, each by the same separation twice
// over (the shift and the slide of Exclude), and reports the hit.
TEST_F(Game, PushOutStopsAfterFourPushes) {
  Play(World(
      "  child VKBrick 2\n    flags 0x12\n"
      "    child VKBrick 3\n      flags 0x20000012\n"
      "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 1\n        prop VKPrim.m_SensorGroup int 0\n"
      "        prop VKPrimSphere.r real 0.5\n      end\n    end\n  end\n"
      "  child VKBrick 10\n    flags 0x12\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0.8 0 0\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimSphere.r real 0.5\n"
      "    end\n  end\n"));
  auto *b = Obj<VKBrick>(2);
  auto *c = Obj<VKBrick>(3);
  ASSERT_NE(c, nullptr);
  b->SetOldMatrix(nullptr);
  c->SetOldMatrix(nullptr);
  EXPECT_EQ(MovClass::BgrExclude(b, 0.0f), 1);
  EXPECT_NEAR(b->mtx.m_Value.t.x, 4 * 2 * -0.2f, 1e-4f);
  EXPECT_EQ(c->GetAbsMatrix().t.x, 0.0f);
  // Nothing in reach: no push.
  c->mtx.m_Value.t.x = -5;
  c->InvalidatePos(0);
  c->SetOldMatrix(nullptr);
  b->mtx.m_Value.t.x = 0;
  b->InvalidatePos(0);
  EXPECT_EQ(MovClass::BgrExclude(b, 0.0f), 0);
  EXPECT_EQ(b->mtx.m_Value.t.x, 0);
}

// Approaching a point: with the target behind only braking; within twice
// accel of it the answer is 1. The debug drawers make n arrows, none for n
// below 1 (the parameter never passes 1 for a negative count).
TEST_F(Game, ApproachAndDebugArrows) {
  Play(World(""));
  MovClass m = Record(0.01f, 0.1f, 1.0f);
  m.speed = 0.5f;
  VKVect pos{0, 0, 0, 0}, facing{0, 0, 1, 0}, behind{0, 0, -10, 0}, close{0, 0, 0.15f, 0};
  EXPECT_EQ(m.GoToPosDir(pos, facing, behind, 0.0f), 0);
  EXPECT_FLOAT_EQ(m.speed, 0.4f);
  EXPECT_EQ(m.GoToPosDir(pos, facing, close, 0.0f), 1);
  MovClass g = Record(0.01f, 0.1f, 1.0f);
  VKVect ahead{0, 0, 10, 0};
  g.GoToPosDir(pos, facing, ahead, 0.0f);
  EXPECT_FLOAT_EQ(g.speed, 0.1f);  // accelerating toward a far target

  auto arrows = [] {
    int n = 0;
    for (VKBrick *b = vkGame.GetRoot()->GetFirstChild(); b; b = b->GetNext())
      if (b->IsDerivedFrom(QVShowVect::Factory()->m_nType)) n++;
    return n;
  };
  VKVect p0{0, 0, 0, 0}, p1{1, 0, 0, 0}, p2{2, 1, 0, 0}, p3{3, 1, 0, 0};
  const int before = arrows();
  SHOSPLINE(p0, p1, p2, p3, 4);
  EXPECT_EQ(arrows(), before + 4);
  SHOSPLINE(p0, p1, p2, p3, 0);
  SHOSPLINE(p0, p1, p2, p3, -3);
  SHOHERMITESPLINE(p0, p1, p2, p3, 2);
  EXPECT_EQ(arrows(), before + 6);
}

// Walking on the ground: a step forward finds the floor below (1) and the
// brick stands on it; a wall ahead stops the step (0) and tilts the brick's
// up axis toward the wall's normal by three degrees.
TEST_F(Game, WalkingOnTheWall) {
  const std::string walker =
      "  child VKBrick 2\n    flags 0x12\n    prop VKBrick.mtx at 0 0.5 0\n"
      "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 1\n      prop VKPrim.m_SensorGroup int 0\n"
      "      prop VKPrimSphere.r real 0.5\n    end\n  end\n";
  const std::string floor =
      "  child VKBrick 10\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
      "      prop VKPrimBox.bound box -10 -1 -10 10 0 10\n    end\n  end\n";
  Play(World(walker + floor));
  auto *b = Obj<VKBrick>(2);
  b->SetOldMatrix(nullptr);
  MovClass m = Record();
  m.maxspeed = 0.25f;
  EXPECT_EQ(m.WalkOnTheWall(b), 1);
  EXPECT_NEAR(b->mtx.m_Value.t.z, 0.25f, 1e-5f);
  EXPECT_NEAR(b->mtx.m_Value.t.y, 0.5f, 0.01f);
  EXPECT_NEAR(b->mtx.m_Value.vy.y, 1.0f, 1e-6f);

  vkGame.Stop();
  Play(World(walker + floor +
             "  child VKBrick 11\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
             "      prop VKPrimBox.bound box -10 0.2 0.6 10 5 10\n    end\n  end\n"));
  b = Obj<VKBrick>(2);
  b->SetOldMatrix(nullptr);
  EXPECT_EQ(m.WalkOnTheWall(b), 0);
  EXPECT_LT(b->mtx.m_Value.t.z, 0.11f);
  EXPECT_NEAR(std::acos(b->mtx.m_Value.vy.y) * 180 / kPi, 3.0f, 0.03f);  // the sine table's steps
  EXPECT_LT(b->mtx.m_Value.vy.z, 0.0f);
}

}  // namespace movclass_test
}  // namespace
