// The swept pair tests of the simple kinds and their root finders, called
// directly with primitives in the frame primitive's coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VK/colitest.h"

namespace {
namespace pairs_test {

namespace {

// NaN never compares equal, not even to itself, so RunCases has to recognise this marker with
// std::isnan; a plain == would send such rows down the wrong branch. An ordinary number could not
// serve as the marker as safely, since 0.0 is a real expected rate for the zero-length section.
const float kNoRate = NAN;  // the test writes no position along a segment

// One table row, filled by position, so reordering the fields silently changes what the rows mean.
// frame stays put while the other primitive moves from old to cur during a step timed 0 to 1; a
// null old means there is no previous position. spos and snorm are expected on the frame
// primitive's side of the contact, apos and anorm on the moving one's.
struct PairCase {
  const char *name;
  VKPrimCheckFunc *test;
  PrimPtr frame, old, cur;
  bool hit;
  float time;
  VKVect spos, snorm, apos, anorm;
  float rate;
};

// A case that records nothing.
PairCase Miss(const char *name, VKPrimCheckFunc *test, PrimPtr frame, PrimPtr old, PrimPtr cur) {
  // The zero time and empty vectors are only fillers: RunCases leaves the row before reading them
  // when hit is false.
  return PairCase{name, test, frame, old, cur, false, 0, {}, {}, {}, {}, kNoRate};
}

// Runs each case on a record whose untouched fields carry markers.
void RunCases(const std::vector<PairCase> &cases) {
  for (const PairCase &c : cases) {
    SCOPED_TRACE(c.name);
    VKColiInfo info = Fresh();
    // A test replaces only a later recorded hit, so the starting time must lie beyond the step's
    // end at 1; with 0 here no contact could be recorded.
    info.time = 5.0f;
    // A hit is expected to reset material_type and triangle_num to 0. Starting both at 99 makes
    // that reset visible, and on a miss shows that the material was left alone.
    info.material_type = 99;
    info.triangle_num = 99;
    // Positions along a segment run from 0 to 1, so -7 cannot be mistaken for a written one. Rows
    // with kNoRate expect exactly this value back.
    info.section_rate = -7.0f;
    c.test(c.frame.get(), c.old.get(), c.cur.get(), &info);
    // A miss must leave the record as it was, because the same record may already hold a hit from
    // another pair. The expected contact fields of the row mean nothing here, hence the continue.
    if (!c.hit) {
      EXPECT_EQ(info.flags, 0);
      EXPECT_EQ(info.time, 5.0f);
      EXPECT_EQ(info.material_type, 99);
      continue;
    }
    EXPECT_EQ(info.flags, VKCOLI_RECORDED);
    EXPECT_NEAR(info.time, c.time, 1e-5f);
    ExpectVec(info.sensor.cpos, c.spos.x, c.spos.y, c.spos.z);
    ExpectVec(info.sensor.cnorm, c.snorm.x, c.snorm.y, c.snorm.z);
    ExpectVec(info.attack.cpos, c.apos.x, c.apos.y, c.apos.z);
    ExpectVec(info.attack.cnorm, c.anorm.x, c.anorm.y, c.anorm.z);
    EXPECT_EQ(info.material_type, 0);
    EXPECT_EQ(info.triangle_num, 0);
    if (std::isnan(c.rate))
      EXPECT_EQ(info.section_rate, -7.0f);
    else
      EXPECT_NEAR(info.section_rate, c.rate, 1e-5f);
  }
}

// These double as positions and directions: a contact on the unit sphere's top along z has both
// its point and its normal equal to Z.
const VKVect X = V(1, 0, 0), Y = V(0, 1, 0), Z = V(0, 0, 1), O = V(0, 0, 0);
VKVect Neg(const VKVect &v) { return V(-v.x, -v.y, -v.z); }

}  // namespace

// Two points give no direction to derive a normal from, so the hits expect the fixed normal X,
// even for motion along z. The zero step has equal old and cur and must give the same result as a
// null old: time 0, with no division by the step's length.
TEST(PairTests, PointAgainstPoint) {
  RunCases({
      {"through it at half the step", VKCP_PointXPoint, Pt(1, 1, 0), Pt(0, 0, 0), Pt(2, 2, 0), true, 0.5f,
       V(1, 1, 0), X, V(1, 1, 0), X, kNoRate},
      Miss("passing 0.001 beside it", VKCP_PointXPoint, Pt(1, 1.001f, 0), Pt(0, 0, 0), Pt(2, 2, 0)),
      Miss("not reaching it", VKCP_PointXPoint, Pt(5, 5, 0), Pt(0, 0, 0), Pt(2, 2, 0)),
      {"resting on it", VKCP_PointXPoint, Pt(3, 4, 5), nullptr, Pt(3, 4, 5), true, 0, V(3, 4, 5), X, V(3, 4, 5), X,
       kNoRate},
      Miss("resting elsewhere", VKCP_PointXPoint, Pt(3, 4, 5), nullptr, Pt(3, 4, 6)),
      {"a zero step on it", VKCP_PointXPoint, Pt(3, 4, 5), Pt(3, 4, 5), Pt(3, 4, 5), true, 0, V(3, 4, 5), X,
       V(3, 4, 5), X, kNoRate},
      {"along z", VKCP_PointXPoint, Pt(0, 0, 3), Pt(0, 0, 0), Pt(0, 0, 4), true, 0.75f, V(0, 0, 3), X, V(0, 0, 3), X,
       kNoRate},
      Miss("a sphere is no point", VKCP_PointXPoint, Pt(0, 0, 0), nullptr, Sph(0, 0, 0, 1)),
  });
}

// Contact comes when the centre distance equals the sum of the radii: from z = 5 to -5 with radii
// 1 and 1 that is (5 - 2) / 10 = 0.3. The radius may change during the step too: growing from 0 to
// 4 at distance 3 from a radius of 0.5 gives 4t + 0.5 = 3, so t = 0.625. An overlap at the start
// counts, at time 0, if it still exists at the end; a pair that separates is a miss.
TEST(PairTests, SphereAgainstSphereOrPoint) {
  RunCases({
      {"head-on through the sphere", VKCP_SphereXPointSphere, Sph(0, 0, 0, 1), Sph(0, 0, 5, 1), Sph(0, 0, -5, 1),
       true, 0.3f, Z, Z, Z, Neg(Z), kNoRate},
      {"overlapping at both ends", VKCP_SphereXPointSphere, Sph(0, 0, 0, 2), Sph(0.5f, 0, 0, 1), Sph(0, 0.5f, 0, 1),
       true, 0, V(2, 0, 0), X, V(-0.5f, 0, 0), Neg(X), kNoRate},
      Miss("overlapping and leaving", VKCP_SphereXPointSphere, Sph(0, 0, 0, 1), Sph(1, 0, 0, 1), Sph(10, 0, 0, 1)),
      Miss("passing beside", VKCP_SphereXPointSphere, Sph(0, 0, 0, 1), Sph(-5, 3, 0, 1), Sph(5, 3, 0, 1)),
      {"a point coming in", VKCP_SphereXPointSphere, Sph(0, 0, 0, 2), Pt(5, 0, 0), Pt(-5, 0, 0), true, 0.3f,
       V(2, 0, 0), X, V(2, 0, 0), Neg(X), kNoRate},
      {"a growing sphere reaching it", VKCP_SphereXPointSphere, Sph(0, 0, 0, 0.5f), Sph(3, 0, 0, 0),
       Sph(3, 0, 0, 4), true, 0.625f, V(0.5f, 0, 0), X, V(0.5f, 0, 0), Neg(X), kNoRate},
      Miss("a section is not tested", VKCP_SphereXPointSphere, Sph(0, 0, 0, 5), nullptr, Sec(O, X)),
  });
}

TEST(PairTests, SectionAgainstPointOrSphere) {
  // The section is two units long and starts at x = -1, so the expected rate of a contact at x is
  // (x + 1) / 2: x = 0.5 gives 0.75 and x = 0.25 gives 0.625.
  VKVect a = V(-1, 0, 0), b = V(1, 0, 0);
  RunCases({
      {"a point crossing it", VKCP_SectionXPoint, Sec(a, b), Pt(0.5f, 1, 0), Pt(0.5f, -1, 0), true, 0.5f,
       V(0.5f, 0, 0), X, V(0.5f, 0, 0), X, 0.75f},
      Miss("a point crossing its line beyond the end", VKCP_SectionXPoint, Sec(a, b), Pt(2, 1, 0), Pt(2, -1, 0)),
      Miss("a point passing at another depth", VKCP_SectionXPoint, Sec(a, b), Pt(0, 1, 1), Pt(0, -1, 1)),
      {"a point resting on it", VKCP_SectionXPoint, Sec(a, b), nullptr, Pt(0.25f, 0, 0), true, 0, V(0.25f, 0, 0), X,
       V(0.25f, 0, 0), X, 0.625f},
      {"a sphere falling across it", VKCP_SectionXSphere, Sec(a, b), Sph(0, 5, 0, 1), Sph(0, -5, 0, 1), true, 0.4f,
       O, Y, O, Y, 0.5f},
      // The end is flat: the sphere touches when its centre reaches the end
      // plane, not when it first comes within its radius of the end point.
      {"a sphere sliding onto its flat end", VKCP_SectionXSphere, Sec(a, b), Sph(3, 0.5f, 0, 1),
       Sph(-3, 0.5f, 0, 1), true, 1.0f / 3.0f, V(1, 0, 0), Y, V(1, 0, 0), Y, 1.0f},
      Miss("a sphere overlapping and leaving", VKCP_SectionXSphere, Sec(a, b), Sph(0, 0.5f, 0, 1), Sph(0, 5, 0, 1)),
      {"a sphere against a zero-length section", VKCP_SectionXSphere, Sec(O, O), Sph(0, 5, 0, 1), Sph(0, -5, 0, 1),
       true, 0.4f, O, Y, O, Y, 0.0f},
      Miss("a point is not tested as a sphere", VKCP_SectionXSphere, Sec(a, b), Pt(0, 1, 0), Pt(0, -1, 0)),
  });
}

// The segment tested is the path from old to cur for a point, but the section's own two ends for a
// section. In the hits time and rate are therefore the same number: from y = 3 to y = -1 the plane
// is crossed at 3 / 4 = 0.75. The normal stays Y even for the section that starts below the face,
// unlike in the sphere test, where it turns to the side the sphere comes from.
TEST(PairTests, TriangleAgainstSegments) {
  RunCases({
      {"a point falling through", VKCP_TriangleXPointSection, FlatTri(), Pt(0, 1, 0), Pt(0, -1, 0), true, 0.5f, O,
       Y, O, Y, 0.5f},
      Miss("a point that did not move", VKCP_TriangleXPointSection, FlatTri(), nullptr, Pt(0, 0, 0)),
      // A section's own motion is not used; the time is where it pierces.
      {"a section piercing it", VKCP_TriangleXPointSection, FlatTri(), Sec(V(9, 9, 9), V(9, 8, 9)),
       Sec(V(0, 3, 0), V(0, -1, 0)), true, 0.75f, O, Y, O, Y, 0.75f},
      {"a section without a previous copy", VKCP_TriangleXPointSection, FlatTri(), nullptr,
       Sec(V(0, -1, 0), V(0, 1, 0)), true, 0.5f, O, Y, O, Y, 0.5f},
      Miss("beside the corner", VKCP_TriangleXPointSection, FlatTri(), Pt(0.9f, 1, 0.9f), Pt(0.9f, -1, 0.9f)),
      Miss("parallel to the plane", VKCP_TriangleXPointSection, FlatTri(), Pt(0, 0, 0), Pt(0.5f, 0, 0)),
      Miss("not reaching the plane", VKCP_TriangleXPointSection, FlatTri(), Pt(0, 3, 0), Pt(0, 1, 0)),
      // On an edge: inside for the winding whose inner side has positive
      // edge products, outside for the reverse winding.
      {"through an edge", VKCP_TriangleXPointSection, FlatTri(), Pt(0, 1, -1), Pt(0, -1, -1), true, 0.5f,
       V(0, 0, -1), Y, V(0, 0, -1), Y, 0.5f},
      Miss("through an edge of the reversed triangle", VKCP_TriangleXPointSection, Tri(V(0, 0, 1), V(1, 0, -1), V(-1, 0, -1)), Pt(0, 1, -1), Pt(0, -1, -1)),
  });
}

TEST(PairTests, TriangleAgainstSphere) {
  // Height of a unit sphere's centre above the plane when it touches a corner or edge 0.5 away
  // horizontally: sqrt(1 - 0.25), about 0.866. Falling from 5 to -5 it gets there at (5 - c) / 10,
  // about 0.413, later than the 0.4 of a face contact.
  const float c = std::sqrt(0.75f);
  RunCases({
      {"falling onto the face", VKCP_TriangleXSphere, FlatTri(), Sph(0, 5, 0, 1), Sph(0, -5, 0, 1), true, 0.4f, O, Y,
       O, Neg(Y), kNoRate},
      {"coming from below", VKCP_TriangleXSphere, FlatTri(), Sph(0, -5, 0, 1), Sph(0, 5, 0, 1), true, 0.4f, O,
       Neg(Y), O, Y, kNoRate},
      // Beside the face, past the first corner: the corner is hit when the
      // sphere comes within its radius.
      {"falling onto a corner", VKCP_TriangleXSphere, FlatTri(), Sph(0, 5, 1.5f, 1), Sph(0, -5, 1.5f, 1), true,
       (5 - c) / 10, V(0, 0, 1), V(0, c, 0.5f), V(0, 0, 1), V(0, -c, -0.5f), kNoRate},
      {"falling onto an edge", VKCP_TriangleXSphere, FlatTri(), Sph(0, 5, -1.5f, 1), Sph(0, -5, -1.5f, 1), true,
       (5 - c) / 10, V(0, 0, -1), V(0, c, -0.5f), V(0, 0, -1), V(0, -c, 0.5f), kNoRate},
      // Resting on the face: the attack side's point is on the sphere,
      // towards the contact.
      {"resting on the face", VKCP_TriangleXSphere, FlatTri(), nullptr, Sph(0, 0.5f, 0, 1), true, 0, O, Y,
       V(0, -0.5f, 0), Neg(Y), kNoRate},
      Miss("lifting off the face", VKCP_TriangleXSphere, FlatTri(), Sph(0, 0.5f, 0, 1), Sph(0, 5, 0, 1)),
      Miss("passing beside", VKCP_TriangleXSphere, FlatTri(), Sph(5, 5, 0, 1), Sph(5, -5, 0, 1)),
      Miss("a point is not a sphere", VKCP_TriangleXSphere, FlatTri(), Pt(0, 5, 0), Pt(0, -5, 0)),
  });
}

// The contact time is when the last axis starts to overlap. Sliding in, the near face goes from x
// = 3 to -1 and meets x = 1 after 2 of 4 units, at 0.5; rising, the top goes from z = -3 to 0 and
// meets -1 after 2 of 3. With an overlap from the start no face was entered, and the rows expect
// time 0 and the frame box's -x face.
TEST(PairTests, BoxAgainstBox) {
  RunCases({
      {"sliding in from +x", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), Bx(3, -0.5f, -0.5f, 5, 0.5f, 0.5f),
       Bx(-1, -0.5f, -0.5f, 1, 0.5f, 0.5f), true, 0.5f, X, X, X, X, kNoRate},
      {"rising in from -z", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), Bx(-0.5f, -0.5f, -5, 0.5f, 0.5f, -3),
       Bx(-0.5f, -0.5f, -2, 0.5f, 0.5f, 0), true, 2.0f / 3.0f, V(0, 0, -1), Neg(Z), V(0, 0, -1), Neg(Z), kNoRate},
      {"overlapping all the step", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), Bx(0, 0, 0, 0.5f, 0.5f, 0.5f),
       Bx(0.2f, 0, 0, 0.7f, 0.5f, 0.5f), true, 0, V(-1, 0, 0), Neg(X), V(-1, 0, 0), Neg(X), kNoRate},
      {"resting inside", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), nullptr, Bx(0, 0, 0, 0.5f, 0.5f, 0.5f), true, 0,
       V(-1, 0, 0), Neg(X), V(-1, 0, 0), Neg(X), kNoRate},
      Miss("leaving", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), Bx(0, 0, 0, 0.5f, 0.5f, 0.5f), Bx(3, 0, 0, 3.5f, 0.5f, 0.5f)),
      Miss("passing above", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), Bx(3, 2, 0, 5, 3, 1), Bx(-5, 2, 0, -3, 3, 1)),
      // Touching the top face only while sliding in is not an overlap.
      Miss("grazing the top face", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), Bx(3, 1, -0.5f, 5, 2, 0.5f),
       Bx(-1, 1, -0.5f, 1, 2, 0.5f)),
      Miss("a point is no box", VKCP_BoxXBox, Bx(-1, -1, -1, 1, 1, 1), nullptr, Pt(0, 0, 0)),
  });
}

// The moving primitive is treated as a box of half-size equal to its radius, zero for a point. In
// the corner case the cube's near x face goes from 2.5 to 0.5 and meets 1 at 0.75, while y already
// overlaps from 0.5 on; x comes last and so supplies the normal.
TEST(PairTests, BoxAgainstPointOrSphereAsCubes) {
  RunCases({
      {"a point falling in", VKCP_BoxXPointSphere, Bx(-1, -1, -1, 1, 1, 1), Pt(0, 5, 0), Pt(0, 0, 0), true, 0.8f,
       Y, Y, Y, Y, kNoRate},
      {"a point resting inside", VKCP_BoxXPointSphere, Bx(-1, -1, -1, 1, 1, 1), nullptr, Pt(0, 0, 0), true, 0,
       V(-1, 0, 0), Neg(X), V(-1, 0, 0), Neg(X), kNoRate},
      // At t = 0.75 the sphere's centre (1.5, 1.25) is still 0.56 from the
      // corner (1, 1): a true sphere of radius 0.5 has not arrived, the cube has.
      {"a sphere near a corner", VKCP_BoxXPointSphere, Bx(-1, -1, -1, 1, 1, 1), Sph(3, 2, 0, 0.5f),
       Sph(1, 1, 0, 0.5f), true, 0.75f, X, X, X, X, kNoRate},
      Miss("a sphere passing", VKCP_BoxXPointSphere, Bx(-1, -1, -1, 1, 1, 1), Sph(3, 3, 0, 0.5f), Sph(-3, 3, 0, 0.5f)),
      Miss("a section is not tested", VKCP_BoxXPointSphere, Bx(-1, -1, -1, 1, 1, 1), nullptr, Sec(O, X)),
  });
}

// Every test keeps an earlier hit and replaces a later one.
TEST(PairTests, OnlyAStrictlyEarlierHitReplacesTheRecordedOne) {
  PrimPtr frame = Sph(0, 0, 0, 1), old = Sph(0, 0, 5, 1), cur = Sph(0, 0, -5, 1);  // contact at 0.3
  struct Case {
    float recorded;
    bool replaced;
  } cases[] = {{0.2f, false}, {0.3f, false}, {0.6f, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.recorded);
    // Starting from VKCOLI_HIT rather than 0 lets the flags tell a kept record from a rewritten
    // one. In the 0.3 row the time would look the same either way, so only the flags show that an
    // equal time does not replace.
    VKColiInfo info = Fresh(VKCOLI_HIT);
    info.time = c.recorded;
    VKCP_SphereXPointSphere(frame.get(), old.get(), cur.get(), &info);
    EXPECT_NEAR(info.time, c.replaced ? 0.3f : c.recorded, 1e-6f);
    EXPECT_EQ(info.flags, c.replaced ? VKCOLI_RECORDED : VKCOLI_HIT);
  }
}

// --- root finders ---------------------------------------------------------------

TEST(RootFinders, FindRoots) {
  // The roots are those of |a * t + b| = ra * t + rb, with a and ra the change over the step and b
  // and rb the values at its start. For a = (0, 0, -10), b = (0, 0, 5) and radius 2 this gives 0.3
  // and 0.7. Where a and ra have equal length the squared terms cancel, which makes the "linear"
  // rows. Squaring also admits roots with a negative radius: the shrinking row has one at 2.5 that
  // must not count.
  struct Case {
    const char *name;
    VKVect a, b;
    float ra, rb;
    int found;
    float tmin, tmax;
  } cases[] = {
      {"standing inside", O, V(0.5f, 0, 0), 0, 1, 1, 0, 1},
      {"standing outside", O, V(2, 0, 0), 0, 1, 0, 0, 1},
      {"linear, leaving at a quarter", X, V(0.5f, 0, 0), -1, 1, 1, 0, 0.25f},
      {"linear, never inside", X, V(0.5f, 0, 0), 1, 0, 0, 0, -0.25f},
      {"linear, inside all along", X, V(-0.5f, 0, 0), 1, 1, 1, 0, 1},
      {"approaching and passing", V(0, 0, -10), V(0, 0, 5), 0, 2, 1, 0.3f, 0.7f},
      {"missing the sphere", V(-10, 0, 0), V(5, 3, 0), 0, 2, 0, 0, 1},
      {"arriving after the step", V(-1, 0, 0), V(5, 0, 0), 0, 1, 0, 4, 1},
      {"overlapping and leaving", V(0, 4.5f, 0), V(0, 0.5f, 0), 0, 1, 1, 0, 1.0f / 9},
      {"a growing radius catching up", O, V(3, 0, 0), 4, 0.5f, 1, 0.625f, 1},
      // Radius passing through zero: inside at first, out from t2 on.
      {"a shrinking radius letting go", X, O, -1.2f, 0.5f, 1, 0, 0.2272727f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs start at -9 because they are compared even when nothing is found: the row
    // arriving after the step still expects 4 and 1.
    float tmin = -9, tmax = -9;
    EXPECT_EQ(HF_FindRoots(c.a, c.b, c.ra, c.rb, tmin, tmax), c.found);
    EXPECT_NEAR(tmin, c.tmin, 1e-5f);
    EXPECT_NEAR(tmax, c.tmax, 1e-5f);
  }
}

TEST(RootFinders, PointAndSectionHelpers) {
  float tmin, tmax, u = -1;
  VKVect centre, offset;
  // The arguments run the other way round from HF_FindRoots: start before step, and start radius
  // before its change. ASSERT_EQ stops the test on failure, since tmin and tmax are uninitialised
  // until a call fills them. Here |5 - 10t| = 1 gives 0.4 and 0.6; offset leads from the fixed
  // point to the moving centre at 0.4, which is (1, 2, 1).
  ASSERT_EQ(HF_PointSpheres(V(1, 1, 1), V(1, 6, 1), V(0, -10, 0), 1, 0, tmin, tmax, centre, offset), 1);
  EXPECT_NEAR(tmin, 0.4f, 1e-6f);
  EXPECT_NEAR(tmax, 0.6f, 1e-6f);
  ExpectVec(centre, 1, 1, 1);
  ExpectVec(offset, 0, 1, 0);
  EXPECT_EQ(HF_PointSpheres(V(1, 1, 1), V(9, 6, 1), V(0, -10, 0), 1, 0, tmin, tmax, centre, offset), 0);

  VKVect pos, norm;
  ASSERT_EQ(HF_SectionSpheres(V(-1, 0, 0), V(1, 0, 0), V(0.5f, 5, 0), V(0, -10, 0), 1, 0, tmin, tmax, pos, norm, u),
            1);
  EXPECT_NEAR(tmin, 0.4f, 1e-6f);
  EXPECT_NEAR(u, 0.75f, 1e-6f);
  ExpectVec(pos, 0.5f, 0, 0);
  ExpectVec(norm, 0, 1, 0);  // not normalised: its length is the radius here
  // Both ends of the contact beyond the same end: nothing.
  EXPECT_EQ(HF_SectionSpheres(V(-1, 0, 0), V(1, 0, 0), V(3, 5, 0), V(0, -10, 0), 1, 0, tmin, tmax, pos, norm, u), 0);

  VKVect n;
  // The corner order decides the sign: the result is +Y although the right-hand product (b - a) x
  // (c - a) points along -Y. Swapping two corners would flip it.
  HF_CalcTriNormal(n, V(0, 0, 1), V(-1, 0, -1), V(1, 0, -1));
  ExpectVec(n, 0, 1, 0);
  // n still holds (0, 1, 0) from the call above, so the expected zero proves that the function
  // writes its output for collinear corners too, without dividing by a zero length.
  HF_CalcTriNormal(n, V(0, 0, 0), V(1, 0, 0), V(2, 0, 0));  // degenerate: stays zero
  ExpectVec(n, 0, 0, 0);
}

}  // namespace pairs_test
}  // namespace
