// Water currents along paths (the displacement, the control points, the
// player, moved and told objects, the force read each frame), whirl fields
// (refusal, the pushes of the player and of a touched brick's parent, the
// extra-strength protection, the guide value, one hit a frame, bubbles) and
// the particles that follow currents; the bubble emitters under a field
// marker.
#include "GAME/core/qvwhirl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/qvbubblesprite.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace qvwhirl_test {

namespace {

std::string F(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// A current path brick 20 with its points and property lines.
std::string Current(const std::string &points, const std::string &props = "", const std::string &at = "0 0 0") {
  return "  child QVWhirl2000 20\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    prop VKPath.m_Points vects " + points + "\n" + props + "  end\n";
}

std::string P(const std::string &name, const std::string &kind, const std::string &v) {
  return "    prop QVWhirl2000." + name + " " + kind + " " + v + "\n";
}

// The stand-in player 10 at a position (its act 11 traces three words).
std::string Player(float x, float y, float z, const std::string &prims = "") {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + F(x) + " " + F(y) + " " + F(z) +
         "\n    act VKTestPlayer 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n" + prims +
         "  end\n";
}

// A plain brick at a position.
std::string Plain(int id, float x, float y, float z, const std::string &inside = "") {
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + F(x) + " " + F(y) +
         " " + F(z) + "\n" + inside + "  end\n";
}

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

::testing::AssertionResult Near3(const VKVect &a, float x, float y, float z, float eps = 1e-5f) {
  if (std::fabs(a.x - x) <= eps && std::fabs(a.y - y) <= eps && std::fabs(a.z - z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << x << ", " << y
                                       << ", " << z << ")";
}

class Currents : public TracedGame {
 protected:
  QVWhirl2000 *W() { return Obj<QVWhirl2000>(20); }
  // The displacement at a point: (1, vector) or (0, the point).
  int At(float x, float y, float z, VKVect &out) {
    out = VKVect{x, y, z, 0};
    return W()->CalculateDisplacement(out);
  }
};

}  // namespace

// The properties in their order with their defaults, and the path's
// absolute flag set by default.
TEST_F(Game, CurrentPathPropertiesAndDefaults) {
  const char *names[] = {"m_targets", "m_movetargets", "m_nozuvo", "m_moveit", "m_traverseall", "m_centerpull",
                         "m_rad",     "m_grad",        "m_force",  "m_turntodir", "m_turnrate"};
  int k = 0;
  for (VKPropInfo *p : PropsOf(&QVWhirl2000FactoryInstance)) {
    ASSERT_LT(k, 11);
    EXPECT_STREQ(p->m_szName, names[k]);
    EXPECT_NE(p->m_Inst, nullptr) << names[k];
    k++;
  }
  EXPECT_EQ(k, 11);
  QVWhirl2000Props t;
  EXPECT_EQ((int)t.m_bAbsolute, 1);
  EXPECT_EQ((int)t.m_grad, 1);
  EXPECT_EQ((int)t.m_turntodir, 1);
  EXPECT_FLOAT_EQ((float)t.m_rad, 1.0f);
  EXPECT_FLOAT_EQ((float)t.m_force, 0.1f);
  EXPECT_FLOAT_EQ((float)t.m_turnrate, 0.125f);
  EXPECT_EQ(QVWhirl2000FactoryInstance.GetBase(), &VKPathFactoryInstance);
}

// The straight current from (0,0,0) to (0,0,10), R 1, F 0.1: full strength
// on the line, half at half the radius (full with m_grad 0), fading over
// one radius beyond the end, nothing before the start's reach or outside.
TEST_F(Currents, DisplacementAcrossAndAlongTheCurrent) {
  struct Case {
    float x, z;
    int grad;
    int found;
    float dz;
  } cases[] = {
      {0, 5, 1, 1, 0.1f},     {0.5f, 5, 1, 1, 0.05f}, {0.5f, 5, 0, 1, 0.1f},  {1.0f, 5, 1, 0, 0},
      {1.01f, 5, 1, 0, 0},   {0, 10.5f, 1, 1, 0.05f}, {0, -0.5f, 1, 1, 0.05f}, {0, -1.0f, 1, 0, 0},
      {0, -1.5f, 1, 0, 0},   {0, 11.0f, 1, 0, 0},    {0, 10.5f, 0, 1, 0.05f},
  };
  Play(World(Player(0, 0, 5) + Current("0 0 0 0 0 10")));
  Frame();
  // The player on the line half-way along.
  const std::string t = Take();
  EXPECT_NE(t.find("player message 'CURR' args 0 0 0.1 ("), std::string::npos) << t;
  for (const Case &c : cases) {
    W()->m_grad = c.grad;
    VKVect d;
    const int found = At(c.x, 0, c.z, d);
    // On the rim the weight is 0: the sum of the weights is 0 and nothing
    // is found; at the start's reach the along-weight is 0 as well.
    EXPECT_EQ(found, c.found) << c.x << " " << c.z << " grad " << c.grad;
    if (found) EXPECT_TRUE(Near3(d, 0, 0, c.dz)) << c.x << " " << c.z << " grad " << c.grad;
    else EXPECT_TRUE(Near3(d, c.x, 0, c.z));
  }
}

// Two segments: the control points of an open path mirror its ends, those
// of a closed one wrap; n - 1 segments either way, and the points are
// taken in the brick's space (absolute by default).
TEST_F(Currents, ControlPointsOpenAndClosed) {
  Play(World(Current("0 0 0 0 0 4 3 0 4", "", "1 2 3")));
  Frame();
  QVWhirl2000 *w = W();
  ASSERT_EQ(w->m_buffer.size(), 2u);
  ASSERT_EQ(w->m_points.size(), 6u);
  EXPECT_TRUE(Near3(w->m_points[0], 1, 2, -1));
  EXPECT_TRUE(Near3(w->m_points[1], 1, 2, 3));
  EXPECT_TRUE(Near3(w->m_points[3], 4, 2, 7));
  EXPECT_TRUE(Near3(w->m_points[4], 7, 2, 7));
  EXPECT_FLOAT_EQ(w->m_buffer[0].l, 4.0f);
  EXPECT_TRUE(Near3(w->m_buffer[1].v, 1, 0, 0));
  // Closed: the closing segment carries nothing.
  w->Deactivate();
  EXPECT_TRUE(w->m_buffer.empty());
  EXPECT_TRUE(w->m_points.empty());
  w->m_bClosed = 1;
  w->Activate();
  Frame();
  ASSERT_EQ(w->m_buffer.size(), 2u);
  EXPECT_TRUE(Near3(w->m_points[0], 4, 2, 7));
  EXPECT_TRUE(Near3(w->m_points[4], 1, 2, 3));
  VKVect d;
  EXPECT_EQ(At(2.5f, 2, 5, d), 0);  // on the closing segment's line
}

// A path of one point or a radius of 0 carries nothing; a force of 0 gives
// a zero displacement and turns nothing.
TEST_F(Currents, DegenerateCurrents) {
  Play(World(Current("0 0 0") + Plain(30, 0, 0, 5) +
             "  child QVWhirl2000 21\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 0 0 10\n"
             "    prop QVWhirl2000.m_movetargets ints 30\n    prop QVWhirl2000.m_force real 0\n  end\n"));
  Frame();
  VKVect d;
  EXPECT_EQ(At(0, 0, 0, d), 0);
  EXPECT_TRUE(W()->m_buffer.empty());
  auto *w2 = Obj<QVWhirl2000>(21);
  VKVect p{0, 0, 5, 0};
  EXPECT_EQ(w2->CalculateDisplacement(p), 1);
  EXPECT_TRUE(Near3(p, 0, 0, 0));
  w2->m_rad = 0.0f;
  p = VKVect{0, 0, 5, 0};
  EXPECT_EQ(w2->CalculateDisplacement(p), 0);
  w2->m_rad = 1.0f;
  Frame();
  const VKMatrix &m = Obj<VKBrick>(30)->mtx.m_Value;
  EXPECT_TRUE(Near3(m.vz, 0, 0, 1));
  EXPECT_TRUE(Near3(m.t, 0, 0, 5));
}

// With m_traverseall 0 only the first run of containing segments counts;
// with 1 a later stretch of the path that also holds the point joins in.
TEST_F(Currents, FirstRunOrEverySegment) {
  Play(World(Current("0 0 0 0 0 10 1.5 0 10 1.5 0 0")));
  Frame();
  VKVect first, all;
  ASSERT_EQ(At(0.75f, 0, 5, first), 1);
  EXPECT_GT(first.z, 0.0f);
  W()->m_traverseall = 1;
  ASSERT_EQ(At(0.75f, 0, 5, all), 1);
  // The two stretches flow against each other.
  EXPECT_LT(std::fabs(all.z), 0.2f * first.z);
}

// The centre pull bends the flow toward the line, on the side given by the
// sign of the force.
TEST_F(Currents, CentrePullBySignOfTheForce) {
  Play(World(Current("0 0 0 0 0 10", P("m_centerpull", "int", "1"))));
  Frame();
  VKVect d;
  ASSERT_EQ(At(0.5f, 0, 5, d), 1);
  const float c = 0.05f / std::sqrt(2.0f);
  EXPECT_TRUE(Near3(d, -c, 0, c));
  W()->m_force = -0.1f;
  ASSERT_EQ(At(0.5f, 0, 5, d), 1);
  EXPECT_TRUE(Near3(d, -c, 0, -c));
  // On the line the pull is 0.
  ASSERT_EQ(At(0, 0, 5, d), 1);
  EXPECT_TRUE(Near3(d, 0, 0, -0.1f));
}

// The player gets 'CURR' and turns its forward axis (-Z) toward the flow;
// told objects get 'CURR', moved ones move and turn by |D| / F of the
// rate; m_moveit swaps the two lists; m_force is read from the brick in
// every frame.
TEST_F(Currents, PlayerMovedAndToldObjects) {
  Play(World(Player(5, 0, 0) +
             Current("0 0 0 10 0 0", P("m_targets", "ints", "30") + P("m_movetargets", "ints", "31 99")) +
             Plain(30, 4, 0, 0) + Plain(31, 4, 0, 0.5f)));
  Frame();
  std::string t = Take();
  EXPECT_NE(t.find("player message 'CURR' args 0.1 ("), std::string::npos) << t;
  EXPECT_NE(t.find("'CURR' to 30 by none words 0.1 0 0"), std::string::npos) << t;
  VKVect z{-0.125f, 0, 0.875f, 0};
  z.Normalize();
  EXPECT_TRUE(Near3(trZuvo->mtx.m_Value.vz, z.x, z.y, z.z));
  EXPECT_TRUE(Near3(trZuvo->mtx.m_Value.vx, z.z, 0, -z.x));
  EXPECT_EQ(trZuvoAct->m_nNoDir, 0);
  const VKMatrix &m = Obj<VKBrick>(31)->mtx.m_Value;
  EXPECT_TRUE(Near3(m.t, 4.05f, 0, 0.5f));
  z = VKVect{-0.0625f, 0, 0.9375f, 0};
  z.Normalize();
  EXPECT_TRUE(Near3(m.vz, z.x, z.y, z.z));
  // Written between frames, the force is used in the next one.
  W()->m_force = 0.2f;
  Frame();
  t = Take();
  EXPECT_NE(t.find("player message 'CURR' args 0.2 ("), std::string::npos) << t;
  // Swapped roles: 30 moves, 31 is told.
  W()->m_moveit = 1;
  const VKVect before = Obj<VKBrick>(30)->mtx.m_Value.t;
  Frame();
  t = Take();
  EXPECT_NEAR(Obj<VKBrick>(30)->mtx.m_Value.t.x, before.x + 0.2f, 1e-5f);
  EXPECT_NE(t.find("'CURR' to 31 by none"), std::string::npos) << t;
}

// m_nozuvo -1 adds 0.08 of the displacement to the player's velocity and
// sends that; other values leave the player alone; no turn with
// m_turntodir 0.
TEST_F(Currents, PlayerVelocityPushOrNothing) {
  Play(World(Player(0, 0, 5) + Current("0 0 0 0 0 10", P("m_nozuvo", "int", "-1") + P("m_turntodir", "int", "0"))));
  Frame();
  ASSERT_NE(trZuvoAct, nullptr);
  std::string t = Take();
  EXPECT_NE(t.find("player message 'CURR' args 0 0 0.008"), std::string::npos) << t;
  const VKVect v0 = trZuvoAct->m_v;
  Frame();
  EXPECT_NEAR(trZuvoAct->m_v.z - v0.z, 0.008f, 1e-6f);
  EXPECT_TRUE(Near3(trZuvo->mtx.m_Value.vz, 0, 0, 1));
  W()->m_nozuvo = 1;
  Take();
  Frame();
  EXPECT_EQ(Take().find("'CURR'"), std::string::npos);
}

// --- whirl fields ------------------------------------------------------------------------

namespace {

// A whirl brick 40 with the axis (0, 0, 10), its act 41 and an attack
// sphere of the groups given; the act's property lines.
std::string Field(int type, const std::string &props, int groups = 0x80030, const std::string &at = "0 0 0") {
  return "  child QVWhirlBrick 40\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    prop QVWhirlBrick.m_vect vect 0 0 10\n"
         "    act QVWhirlAct 41\n      flags 0x2\n      prop QVWhirlAct.m_whirltype int " +
         std::to_string(type) + "\n" + props + "    end\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " +
         std::to_string(groups) + "\n      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 1\n    end\n  end\n";
}

std::string A(const std::string &name, const std::string &kind, const std::string &v) {
  return "      prop QVWhirlAct." + name + " " + kind + " " + v + "\n";
}

std::string Sensor(int groups) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0\n      prop VKPrim.m_SensorGroup int " +
         std::to_string(groups) + "\n      prop VKPrimSphere.r real 0.5\n    end\n";
}

}  // namespace

TEST_F(Currents, FieldWithoutReachRefuses) {
  Play(World(Field(1, A("m_maxdist", "real", "0"))));
  Frame();
  const std::string t = Take();
  EXPECT_NE(t.find("game: QVWhirlAct 41: m_maxdist not above 0: deactivated"), std::string::npos) << t;
  EXPECT_FALSE(Obj<QVWhirlAct>(41)->m_nFlags & VKF_ACTIVE);
}

// Activation: the values of each type and the sphere fitted to the field.
TEST_F(Currents, FieldActivationFitsTheSphere) {
  Play(World(Field(1, A("m_maxdist", "real", "2") + A("m_strength", "real", "0.5"))));
  Frame();
  auto *a = Obj<QVWhirlAct>(41);
  EXPECT_FLOAT_EQ(a->m_len, 10.0f);
  EXPECT_FLOAT_EQ(a->m_maxdistmul, 0.5f);
  EXPECT_TRUE(Near3(a->m_normvect, 0, 0, 1));
  auto *s = static_cast<VKPrimSphere *>(Obj<VKBrick>(40)->GetFirstPrim());
  EXPECT_TRUE(Near3(s->c.m_Value, 0, 0, 5));
  EXPECT_FLOAT_EQ((float)s->r, 7.0f);
  EXPECT_FLOAT_EQ((float)QVWhirlActProps().m_bubblestrength, 0.7f);
}

// Type 1 pushes the touching player by the squared weight along the axis;
// the extra-strength gift protects unless the field says it does not; type
// 2 with the guide value 0 pushes nothing.
TEST_F(Currents, FieldPushesThePlayer) {
  Play(World(Player(1, 0, 5, Sensor(0x10)) + Field(1, A("m_maxdist", "real", "2") + A("m_strength", "real", "0.5"))));
  Frame();
  // f = 2 - (|P-A| + |P-B| - 10) with P 1 off the middle: sqrt(26) twice.
  const float f = 2.0f - (2.0f * std::sqrt(26.0f) - 10.0f), u = f * 0.5f;
  EXPECT_NEAR(trZuvo->mtx.m_Value.t.z, 5.0f + u * u * 0.5f, 1e-4f);
  EXPECT_NEAR(trZuvo->mtx.m_Value.t.x, 1.0f, 1e-6f);
  trZuvoAct->m_ExtraStrength = 1;
  float z = trZuvo->mtx.m_Value.t.z;
  Frame();
  EXPECT_EQ(trZuvo->mtx.m_Value.t.z, z);
  static_cast<QVWhirlActProps *>(Obj<QVWhirlAct>(41)->GetProps())->m_extrastr = 1;
  Frame();
  EXPECT_GT(trZuvo->mtx.m_Value.t.z, z);
}

TEST_F(Currents, GuideValueScalesTheSecondType) {
  Play(World("  child JQGameState 60\n    flags 0x12\n  end\n" + Player(0, 0, 5, Sensor(0x10)) +
             Field(2, A("m_maxdist", "real", "2") + A("m_strength", "real", "0.5") +
                          A("m_guidestrength", "real", "1") + A("m_guidemaxstrength", "real", "0.5"))));
  ASSERT_NE(gamestatep, nullptr);
  gamestatep->m_kalauztav = 0.0f;
  Frame();
  EXPECT_EQ(trZuvo->mtx.m_Value.t.z, 5.0f);
  // Capped at the maximum: u = 1 on the axis.
  gamestatep->m_kalauztav = 100.0f;
  Frame();
  EXPECT_NEAR(trZuvo->mtx.m_Value.t.z, 5.0f + 0.5f * 0.5f, 1e-5f);
}

// Group 0x20: the parent of the touched brick moves along the axis (4 u
// strength); of two touched bricks only the last hit's parent moves.
TEST_F(Currents, OneHitAFrameMovesAParent) {
  Play(World(Field(1, A("m_maxdist", "real", "2") + A("m_strength", "real", "0.5"), 0x20) +
             Plain(70, 0, 0, 3, "  child VKBrick 71\n    flags 0x12\n" + Sensor(0x20) + "  end\n") +
             Plain(72, 0, 0, 6, "  child VKBrick 73\n    flags 0x12\n" + Sensor(0x20) + "  end\n")));
  Frame();
  const float z70 = Obj<VKBrick>(70)->mtx.m_Value.t.z, z72 = Obj<VKBrick>(72)->mtx.m_Value.t.z;
  const int moved = (z70 != 3.0f) + (z72 != 6.0f);
  EXPECT_EQ(moved, 1) << z70 << " " << z72;
  // On the axis u = 1: a step of 4 x 0.5.
  EXPECT_TRUE(z70 == 5.0f || z72 == 8.0f) << z70 << " " << z72;
}

// --- particles that follow currents -------------------------------------------------------

// A current's pushes go into the emitter's particle velocity (in its own
// axes, on top of the template's), and the emission rate eases toward
// full while pushes come, back toward 0 two frames after the last one;
// message 33 raises the rate factor.
TEST_F(Currents, ParticlesFollowTheCurrent) {
  Play(World(Current("0 0 0 0 0 10", P("m_nozuvo", "int", "1") + P("m_targets", "ints", "50")) +
             "  child QVParticle2000 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n"
             "    prop QVParticle2000.m_vy real 1\n    prop QVParticle2000.m_rate real 2\n"
             "    prop QVParticle2000.m_ratemul real 1\n"
             "    act QVWhirlBubblesAct 51\n      flags 0x2\n      prop QVWhirlBubblesAct.m_raterate real 0.5\n"
             "    end\n  end\n"));
  Frame();  // the act comes up after the current's first push: no handler yet
  auto *e = Obj<QVParticle2000>(50);
  auto *a = Obj<QVWhirlBubblesAct>(51);
  EXPECT_EQ(e->GetMessageHandler(), &QVWhirlBubblesMessageHandler);
  EXPECT_EQ(a->m_state, 0);
  EXPECT_FLOAT_EQ(a->m_rate, 0.5f);
  Frame();
  EXPECT_FLOAT_EQ((float)e->m_vz, 0.1f);
  EXPECT_FLOAT_EQ((float)e->m_vy, 1.0f);
  EXPECT_FLOAT_EQ(a->m_rate, 0.75f);
  EXPECT_FLOAT_EQ(e->m_actrate, 0.1f * 0.75f * 2.0f);
  Frame();
  EXPECT_FLOAT_EQ(a->m_rate, 0.875f);
  // No more pushes: the target falls to 0 two frames after the last one.
  Obj<QVWhirl2000>(20)->Deactivate();
  Frame();
  EXPECT_FLOAT_EQ(a->m_rate, 0.9375f);
  EXPECT_FLOAT_EQ((float)e->m_vz, 0.0f);
  Frame();
  EXPECT_FLOAT_EQ(a->m_rate, 0.46875f);
  float w[1] = {3.0f};
  EXPECT_EQ(e->Message(TRMSG_FIELD, w), 0);
  EXPECT_EQ(e->Message(TRMSG_DAMG, w), -1);
  Frame();
  EXPECT_FLOAT_EQ(a->m_rate, 0.734375f);
  EXPECT_FLOAT_EQ(e->m_actrate, 3.0f * 0.734375f * 2.0f);
  EXPECT_EQ(a->m_field, 0.0f);
}

// --- bubble emitters under a field marker -------------------------------------------------

// A type-1 bubble system under a whirl brick streams along the axis: its
// spread grows by the reach, its velocity follows the axis and its life is
// the trip's; with a negative strength it starts at the far end. Another
// type stays plain.
TEST_F(Currents, BubbleSystemUnderAWhirlBrick) {
  auto level = [](float strength, int type) {
    return World("  child QVWhirlBrick 40\n    flags 0x12\n    prop QVWhirlBrick.m_vect vect 0 0 10\n"
                 "    act QVWhirlAct 41\n      flags 0x2\n      prop QVWhirlAct.m_whirltype int 0\n"
                 "      prop QVWhirlAct.m_maxdist real 2\n      prop QVWhirlAct.m_strength real " +
                 F(strength) + "\n    end\n    child QVBubble2000 42\n      flags 0x12\n"
                 "      prop QVBubble2000.m_bubbletype int " +
                 std::to_string(type) + "\n    end\n  end\n");
  };
  Play(level(0.5f, 1));
  Frame();  // level data links the system below its marker after its Init
  auto *b = Obj<QVBubble2000>(42);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ((float)b->m_pxrnd, 0.4f);
  EXPECT_FLOAT_EQ((float)b->m_vz, 0.5f * 0.7f);
  EXPECT_FLOAT_EQ((float)b->m_vx, 0.0f);
  EXPECT_EQ((int)b->m_lifespan, 22);
  EXPECT_EQ((int)b->m_lifespanrnd, 5);
  EXPECT_TRUE(Near3(b->mtx.m_Value.t, 0, 0, 0));
  PlayNext(level(-0.5f, 1));
  Frame();
  b = Obj<QVBubble2000>(42);
  EXPECT_TRUE(Near3(b->mtx.m_Value.t, 0, 0, 10));
  EXPECT_FLOAT_EQ((float)b->m_vz, -0.35f);
  PlayNext(level(0.5f, 0));
  Frame();
  b = Obj<QVBubble2000>(42);
  EXPECT_FLOAT_EQ((float)b->m_pxrnd, 0.2f);
  EXPECT_EQ((int)b->m_lifespan, 80);
}

// A type-4 bubble generator under a whirl model takes the same flow.
TEST_F(Currents, BubbleGeneratorUnderAWhirlModel) {
  Play(World("  child QVWhirlModell 40\n    flags 0x12\n    prop QVWhirlModell.m_vect vect 0 0 10\n"
             "    act QVWhirlAct 41\n      flags 0x2\n      prop QVWhirlAct.m_whirltype int 0\n"
             "      prop QVWhirlAct.m_maxdist real 2\n      prop QVWhirlAct.m_strength real 0.5\n    end\n"
             "    child QVBubble3dSprite 42\n      flags 0x12\n      act QVBubbleGenAct 43\n        flags 0x2\n"
             "        prop QVBubbleGenAct.m_bubbletype int 4\n        prop QVBubbleGenAct.m_bubblestate int 0\n"
             "      end\n    end\n  end\n"));
  Frame();
  auto *g = Obj<QVBubbleGenAct>(43);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ((float)g->m_pxrnd, 0.4f);
  EXPECT_FLOAT_EQ((float)g->m_vz, 0.35f);
  EXPECT_EQ((int)g->m_lifespan, 22);
  EXPECT_EQ((int)g->m_lifespanrnd, 5);
}

// A type-1 field gives the bubbles of a touched bubble-sprite carrier an
// acceleration along its axis, growing linearly with the weight.
TEST_F(Currents, FieldAcceleratesBubbleSprites) {
  Play(World("  child VKCamera 2\n    flags 0x32\n  end\n" +
             Field(1, A("m_maxdist", "real", "2") + A("m_strength", "real", "0.5"), 0x80000) +
             "  child QVBubble3dSprite 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 5\n"
             "    act QVBubbleGenAct 51\n      flags 0x2\n      prop QVBubbleGenAct.m_rate real 1\n"
             "      prop QVBubbleGenAct.m_bubblestate int 1\n      prop QVBubbleGenAct.m_bubbletype int 0\n"
             "      prop QVBubbleGenAct.m_ratemul real 1\n      prop QVBubbleGenAct.m_lifespan int 1000\n"
             "      prop QVBubbleGenAct.m_workingdist real 0\n      prop QVBubbleGenAct.m_pxrnd real 0\n"
             "      prop QVBubbleGenAct.m_pzrnd real 0\n      prop QVBubbleGenAct.m_vyrnd real 0\n"
             "    end\n    prim VKPrimBox\n      prop VKPrim.m_AttackGroup int 0\n"
             "      prop VKPrim.m_SensorGroup int 0x80000\n      prop VKPrimBox.bound box -1 -1 -1 1 1 1\n"
             "    end\n  end\n"));
  for (int i = 0; i < 4; i++) Frame();
  auto *g = Obj<QVBubbleGenAct>(51);
  ASSERT_NE(g->m_chain, nullptr);
  int pushed = 0;
  for (QVBubble3dSprite *b = g->m_chain; b; b = b->m_right) {
    EXPECT_EQ(b->m_va.x, 0.0f);
    EXPECT_EQ(b->m_va.y, 0.0f);
    pushed += b->m_va.z > 0.0f;
  }
  EXPECT_GT(pushed, 0);
}

}  // namespace qvwhirl_test
}  // namespace
