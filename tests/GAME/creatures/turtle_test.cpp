// Sea turtles: wandering in zigzags inside the shrinking home box, the
// shell after a charge (sinking, five seconds on the floor, coming out),
// the power sonar, the turtle song that chains big and small turtles behind
// the player, the small turtle that joins a big one, and chains that lose a
// member or meet stale ids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/creatures/trturtle.h"
#include "GAME/core/trutil.h"
#include "VK/vkhandle.h"
#include "VK/vkskel.h"
#include "platform/ee/trace.h"
#include "support/acts/standinplayer.h"

namespace {
namespace turtle_test {

namespace {

std::string N(float v) { return std::to_string(v); }
VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0}; }

// A turtle: home brick `id` at (x, 0, 50 + z) with the home box (away from
// the origin: a home lying inside its own box would hand its brick back to
// the engine, which removes it in a level without sectors), its controller
// id + 1 (`props`), its moving model id + 2 (attack primitive of group
// 0x800, `model` lines) and its sprite id + 3.
std::string Turtle(int id, float x, float z, const std::string &props = "", const std::string &model = "") {
  std::string s = std::to_string(id);
  return "  child TRHomeReference " + s + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " 0 " + N(50 + z) +
         "\n    prop TRHomeReference.m_HomeBox box -10 -5 -10 10 5 10\n"
         "    act TRTurtleCtrl " + std::to_string(id + 1) + "\n      flags 0x2\n      prop TRLODAct.m_ModelID id " +
         std::to_string(id + 2) + "\n      prop TRLODAct.m_SpriteID id " + std::to_string(id + 3) + "\n" + props +
         "    end\n    child VKMovingModel " + std::to_string(id + 2) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"shell\" \"\"\n" + model +
         "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0x800\n        prop VKPrimSphere.r real 1\n"
         "      end\n    end\n    child VK3dSprite " + std::to_string(id + 3) + "\n      flags 0x32\n    end\n  end\n";
}

// The camera at (0, 2, cz) (8 in front of the first home), the stand-in player 10/11 at (px, 0, pz)
// knowing the songs, and the turtles.
std::string TurtleWorld(const std::string &turtles, float cz = 42, float px = 0, float pz = 30) {
  return "mesh shell box size 1 0.5 1\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 2 " + N(cz) + "\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(px) + " 0 " + N(pz) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n"
         "      prop VKTestStandIn.m_SongsFriends int 0x40\n      prop VKTestStandIn.m_nChargeCnt int 6\n"
         "    end\n  end\n" +
         turtles + "end\n";
}

class Turtles : public Game {
 protected:
  VKTestStandIn *player = nullptr;
  void Start(const std::string &world) {
    Play(world);
    Frame();
    player = Obj<VKTestStandIn>(11);
    ASSERT_NE(player, nullptr);
  }
  TRTurtleCtrl *Ctrl(int home) { return Obj<TRTurtleCtrl>(home + 1); }
  // An ordinary (or power) sonar pulse striking the turtle's model.
  int32_t Sonar(int home, int power = 0) {
    float w[TRSONR_WORDS] = {};
    VKArgSetInt(w[TRSONR_TYPE], power);
    VKArgSetObj(w[TRSONR_SHOOTER], Obj<VKBrick>(10));
    VKArgSetObj(w[TRSONR_TARGET], Obj<VKBrick>(home + 2));
    player->m_PowerSonar = power;
    return Obj<VKBrick>(home + 2)->Message(TRMSG_SONR, w);
  }
  // The player's charge reaching the turtle through the collision pass.
  void Charge(int home) {
    VKColiInfo ci;
    ci.common_group = 0x80000;
    ci.attack.brick = Obj<VKBrick>(10);
    ci.sensor.brick = Obj<VKBrick>(home + 2);
    ci.my = &ci.sensor;
    ci.other = &ci.attack;
    Ctrl(home)->OnAutoCollision(&ci, 1);
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
};

}  // namespace

TEST_F(Turtles, WandersInZigzagsInsideTheShrunkHomeBox) {
  Start(TurtleWorld(Turtle(20, 0, 0)));
  TRTurtleCtrl *t = Ctrl(20);
  auto *home = Obj<TRHomeReference>(20);
  ASSERT_NE(home, nullptr);
  ASSERT_NE(t, nullptr);
  auto *box = static_cast<TRHomeReferenceProps *>(home->GetProps());
  EXPECT_EQ(home->m_Act, t);
  // The template's box shrank to 0.6 of its extent, and the act copied it.
  EXPECT_FLOAT_EQ(box->m_HomeBox.m_Value.minx, -6.0f);
  EXPECT_FLOAT_EQ(box->m_HomeBox.m_Value.maxy, 3.0f);
  EXPECT_FLOAT_EQ(t->m_HomeBox.maxz, 6.0f);
  EXPECT_EQ(t->m_LODStatus, 1);
  // 15 degrees a second at the activation's frame time, truncated.
  EXPECT_EQ(t->m_AngSpeed, (ANGLE)(int64_t)(15.0f * vkActFrameTime * (4294967296.0f / 360.0f)));
  // 2 units a second turning 15 degrees a second: circles of radius r at
  // most beyond the targets.
  const float r = 2.0f / (15.0f * 3.1415927f / 180.0f), bound = 6.0f + 2.0f * r * 1.3f;
  int legs = 0, side = -1;
  bool alternates = true;
  VKVect last = t->m_Posf;
  for (int i = 0; i < 3000; i++) {
    Frame();
    ASSERT_NE(t->m_Status, TRTurtleCtrl::SHELL);
    if (!Near(t->m_Posf, last, 1e-6f) && t->m_Status == TRTurtleCtrl::WANDER) {
      // A new target: in the upper quarter after a lower one and back.
      int s = t->m_Posf.x > 0 && t->m_Posf.z > 0 ? 1 : t->m_Posf.x <= 0 && t->m_Posf.z <= 0 ? 0 : -2;
      if (side >= 0 && s == side) alternates = false;
      if (s >= 0) side = s;
      legs++;
      EXPECT_LE(std::fabs(t->m_Posf.x), 6.0f);
      EXPECT_LE(std::fabs(t->m_Posf.z), 6.0f);
    }
    last = t->m_Posf;
    ASSERT_LT(std::fabs(t->m_Posi.x - t->m_Posw.x), bound) << i;
    ASSERT_LT(std::fabs(t->m_Posi.z - t->m_Posw.z), bound) << i;
  }
  EXPECT_GE(legs, 3);
  EXPECT_TRUE(alternates);
  // The model follows the turtle, turned to its heading.
  VKModel *model = Obj<VKModel>(22);
  EXPECT_TRUE(Near(model->mtx.m_Value.t + t->m_Posw, t->m_Posi, 0.5f));
  // Every activation shrinks the template's box again.
  t->Deactivate(0);
  t->Activate(0);
  EXPECT_FLOAT_EQ(box->m_HomeBox.m_Value.minx, -3.6f);
}

TEST_F(Turtles, ChargedTurtleShellsRestsFiveSecondsAndComesOut) {
  // The rest is timed in seconds: at a fixed step every frame is as long,
  // whatever the level's load did to the clock's phase.
  vkGame.SetFlag(VKGAME_FIXEDSTEP);
  Start(TurtleWorld(Turtle(20, 0, 0)));
  TRTurtleCtrl *t = Ctrl(20);
  Run(3);
  ASSERT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
  Charge(20);
  EXPECT_EQ(player->m_nChargeCnt, 4);  // the turtle stops the charge
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::SHELL);
  EXPECT_EQ(t->m_Attacker, 10);
  EXPECT_EQ(t->m_Beg, 3);
  // A second charge while in the shell changes nothing.
  Charge(20);
  EXPECT_EQ(t->m_Beg, 3);
  int frames = 0;
  while (t->m_Status == TRTurtleCtrl::SHELL && frames < 400) {
    Frame();
    frames++;
  }
  // Three frames of sinking, the landing, then five seconds less one frame
  // on the floor.
  const int rest = (int)(vkActFrameRate * 5.0f);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::RISING);
  EXPECT_GE(frames, rest);
  EXPECT_LE(frames, rest + 4);
  EXPECT_EQ(t->m_AtGround, 0);
  Run(5);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
}

TEST_F(Turtles, DenseTurtleSinksInItsShellAndAttackerlessOneStays) {
  Start(TurtleWorld(Turtle(20, 0, 0, "", "      prop VKModel.m_PhysicDef id 90\n") +
                    "  child VKPhysicDef 90\n    flags 0x12\n    prop VKPhysicDef.m_Density real 2\n  end\n"));
  TRTurtleCtrl *t = Ctrl(20);
  Run(3);
  Charge(20);
  // The charge came from a brick that goes away: nothing counts the rest
  // down, only the song would bring it out.
  t->m_Attacker = 12345;
  float y0 = t->m_Posi.y;
  Run(60);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::SHELL);
  EXPECT_LT(t->m_Posi.y, y0 - 0.3f);
  // Toward the speed 0.981 (1 - d) a second.
  EXPECT_NEAR(Obj<VKMovingModel>(22)->m_MovingPart.m_ModelSpeed.y, -0.981f, 0.05f);
}

TEST_F(Turtles, PowerSonarHurtsAndAFatalHitKeepsItInTheShell) {
  Start(TurtleWorld(Turtle(20, 0, 0, "      prop TRTurtleCtrl.m_Damaged real 0.6\n")));
  TRTurtleCtrl *t = Ctrl(20);
  auto *props = static_cast<TRTurtleCtrlProps *>(t->GetProps());
  Run(3);
  EXPECT_EQ(Sonar(20, 1), 0);
  EXPECT_EQ(t->m_Sonar, 1);
  Frame();  // handled in the next frame
  EXPECT_EQ(t->m_Sonar, 0);
  EXPECT_NEAR((float)props->m_Health, 0.4f, 1e-6f);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
  EXPECT_GT(t->m_AngSpeedAdd, 0u);
  Sonar(20, 1);
  Frame();
  EXPECT_EQ(t->m_Death, 1);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::SHELL);
  // In the shell the power sonar does nothing, and the turtle never comes
  // out by itself.
  Sonar(20, 1);
  Frame();
  EXPECT_NEAR((float)props->m_Health, -0.2f, 1e-6f);
  Run(300);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::SHELL);
  ASSERT_NE(t->m_AtGround, 0);
  // The turtle song brings it out (and, not having sunk, it is at once at
  // its home height and wandering).
  Sonar(20, 0);
  Frame();
  EXPECT_EQ(t->m_AtGround, 0);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
}

// A non-fatal power-sonar hit ends the leg (so a new one starts in the same
// frame) and boosts the turtle: m_SpeedAdd = 5 x the old leg speed, less
// 2 x the new leg speed each frame while above 0 (then 0), the frame's
// step being m_Speed + m_SpeedAdd; m_AngSpeedAdd = 2 x m_AngSpeed, less
// m_AngSpeed / 2 a frame while above 0.
TEST_F(Turtles, PowerSonarBoostSteps) {
  Start(TurtleWorld(Turtle(20, 0, 0, "      prop TRTurtleCtrl.m_Damaged real 0.1\n")));
  TRTurtleCtrl *t = Ctrl(20);
  Run(3);
  ASSERT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
  const float old = t->m_Speed;
  const int32_t a = (int32_t)t->m_AngSpeed;
  Sonar(20, 1);
  const VKVect p0 = t->m_Posi;
  Frame();
  const float leg = t->m_Speed;
  EXPECT_NE(leg, old);  // a new leg
  EXPECT_FLOAT_EQ(t->m_SpeedAdd, 5 * old - 2 * leg);
  EXPECT_EQ((int32_t)t->m_AngSpeedAdd, 2 * a - a / 2);
  const VKVect d = t->m_Posi - p0;
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), leg + 5 * old, 1e-3f);
  float add = 5 * old - 2 * leg;
  int32_t angAdd = 2 * a - a / 2;
  for (int f = 0; f < 6; f++) {
    SCOPED_TRACE(f);
    Frame();
    add = add > 0 ? add - 2 * leg : 0;
    if (angAdd > 0) angAdd -= a / 2;
    EXPECT_FLOAT_EQ(t->m_SpeedAdd, add);
    EXPECT_EQ((int32_t)t->m_AngSpeedAdd, angAdd);
    if (t->m_Speed != leg) break;  // a new leg (arrival): the rest would use its speed
  }
}

// The leg ends when the squared distance to the target is at most the
// template's speed (2: at sqrt 2), or after more than 6.28319 radians of
// turning; the height follows the home height by 0.005 of the difference
// a frame.
TEST_F(Turtles, ArrivalAndFullTurnTable) {
  struct Case {
    float dx;     // the target this far in x from the turtle
    float sumAng;
    bool newLeg;
  };
  const Case cases[] = {
      {1.4142f, 0, true}, {1.4143f, 0, false}, {5, 6.2832f, true}, {5, 6.2831f, false},
  };
  Start(TurtleWorld(Turtle(20, 0, 0)));
  TRTurtleCtrl *t = Ctrl(20);
  Run(3);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << " " << c.sumAng);
    ASSERT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
    VKBrick *model = Obj<VKBrick>(22);
    model->mtx.m_Value.t.y = -2.0f;
    model->InvalidatePos(0);
    const VKVect at = model->mtx.m_Value.t + t->m_Posw;  // where the frame will find the turtle
    t->m_Posf = VKVect{at.x - t->m_Posw.x + c.dx, at.y - t->m_Posw.y, at.z - t->m_Posw.z, 0};
    t->m_SumAng = c.sumAng;
    const int upDown = t->m_UpDown;
    Frame();
    EXPECT_EQ(t->m_UpDown != upDown, c.newLeg);
    if (c.newLeg)
      EXPECT_LT(t->m_SumAng, 0.1f);
    else
      EXPECT_GT(t->m_SumAng, c.sumAng - 1e-4f);
    EXPECT_NEAR(t->m_Posi.y, -2.0f + 2.0f * 0.005f, 1e-5f);
  }
}

// Contacts: the player's charge stops at charge counter 4 (5 or more
// become 4); a solid contact scares the turtle only when the player swims
// at a squared speed of 0.08 or more, not while it comes out, nor for
// another creature.
TEST_F(Turtles, ChargeCounterAndBumpTable) {
  struct Case {
    int32_t group, charge;
    float v2;
    bool creature, rising;
    int32_t chargeAfter;
    bool scared;
  };
  const Case cases[] = {
      {0x80000, 5, 0, false, false, 4, true},  {0x80000, 4, 0, false, false, 4, true},
      {0x80000, 3, 0, false, false, 3, true},  {0x200, 6, 0.08f, false, false, 6, true},
      {0x200, 6, 0.0799f, false, false, 6, false}, {0x200, 6, 0.5f, true, false, 6, false},
      {0x200, 6, 0.5f, false, true, 6, false},
  };
  // A turtle for each case (homes 20, 40, ..), and one more whose model
  // is the other creature.
  std::string turtles;
  const int count = (int)(sizeof cases / sizeof cases[0]);
  for (int i = 0; i < count; i++) turtles += Turtle(20 + 20 * i, 30.0f * (float)i, 0);
  Start(TurtleWorld(turtles + Turtle(300, 5, 3)));  // near the camera: its model is in the tree
  Run(3);
  const int creature = 302;
  for (int i = 0; i < count; i++) {
    const Case &c = cases[i];
    SCOPED_TRACE(::testing::Message() << std::hex << c.group << std::dec << " " << c.charge << " " << c.v2);
    TRTurtleCtrl *t = Ctrl(20 + 20 * i);
    t->m_Status = c.rising ? TRTurtleCtrl::RISING : TRTurtleCtrl::WANDER;
    player->m_nChargeCnt = c.charge;
    const float h = std::sqrt(c.v2 / 2);  // 0.2 for 0.08: 0.04 + 0.04 is not below 0.08 in floats
    player->m_v = VKVect{h, h, 0, 0};
    VKColiInfo ci;
    ci.common_group = c.group;
    ci.attack.brick = Obj<VKBrick>(c.creature ? creature : 10);  // the other turtle's model, or the player
    ci.sensor.brick = Obj<VKBrick>(20 + 20 * i + 2);
    ci.my = &ci.sensor;
    ci.other = &ci.attack;
    t->OnAutoCollision(&ci, 1);
    EXPECT_EQ(player->m_nChargeCnt, c.chargeAfter);
    EXPECT_EQ(t->m_Status == TRTurtleCtrl::SHELL, c.scared);
    EXPECT_EQ(t->m_Attacker, c.scared ? 10 : 0);
  }
}

// The shell animation's key ranges with a skeleton animation act (speed
// 2): activation plays 31..57 backwards at half speed from 57 (coming
// out); once played, the swim loop 0..31 at the act's speed; a charge
// withdraws at ten times the speed, and in the shell a finished swim loop
// is replaced by 31..57 once at ten times the speed from 31.
TEST_F(Turtles, ShellAnimationKeyRanges) {
  Start(TurtleWorld(Turtle(20, 0, 0, "",
                           "      act VKSkeletonAnim 25\n        flags 0x2\n"
                           "        prop VKSkeletonAnim.m_rSpeed real 2\n      end\n")));
  TRTurtleCtrl *t = Ctrl(20);
  auto *a = Obj<VKSkeletonAnim>(25);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(t->m_rSpeed, 2.0f);
  EXPECT_FLOAT_EQ(t->m_AniSpeed, -1.0f);
  auto expectAnim = [&](int first, int last, int loops, float speed) {
    EXPECT_EQ((int)a->m_nFirst, first);
    EXPECT_EQ((int)a->m_nLast, last);
    EXPECT_EQ((int)a->m_nLoop, loops);
    EXPECT_FLOAT_EQ((float)a->m_rSpeed, speed);
  };
  expectAnim(31, 57, 1, -1.0f);
  EXPECT_LE(a->m_rTime, 57.0f);
  EXPECT_GT(a->m_rTime, 50.0f);
  a->m_nLoopsToGo = 0;  // the come-out played
  Frame();
  expectAnim(0, 31, -1, 2.0f);
  Charge(20);
  EXPECT_EQ(a->m_nLoopsToGo, 1);
  EXPECT_FLOAT_EQ((float)a->m_rSpeed, 20.0f);
  a->m_nLoopsToGo = 0;  // the swim loop ends in the shell
  a->m_nFirst = 0;
  Frame();
  expectAnim(31, 57, 1, 20.0f);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::SHELL);
}

// One follow step behind the player: the place 5 short of the player,
// e = d - 5 n normalised beyond 1, v += 0.1 e, slowed by 0.2 x |e| within
// 5, capped at 0.25; the wanted yaw set beyond 0.2; the yaw limit grows by
// 6,553,600 up to 65,536,000 while the error exceeds 393,216,000, else
// shrinks by that down to 6,553,600; the turtle moves |v| along its yaw.
// A player faster than squared 0.049 is let go.
TEST_F(Turtles, FollowStepTable) {
  struct Case {
    VKVect d;       // the player from the turtle
    float v0;       // v before, along x
    int32_t ay0, anglim0;
    float pv2;      // the player's squared speed
    VKVect v;       // v after
    int32_t ay, anglim;
    bool follows;
  };
  const int32_t q = 1 << 30;  // a quarter turn
  const Case cases[] = {
      {V(20, 0, 0), 0, 0, 0, 0, V(0.1f, 0, 0), 0, 0, true},
      {V(20, 0, 0), 0.3f, 0, 0, 0, V(0.25f, 0, 0), 0, 0, true},       // capped
      {V(7, 0, 0), 0, 0, 0, 0, V(0.04f, 0, 0), 0, 0, true},           // |e| 2: slowed by 0.4
      {V(5.1f, 0, 0), 0, 0, 0, 0, V(0.0002f, 0, 0), 0, 0, true},      // |e| 0.1: not normalised
      {V(0, 0, 20), 0, 0, 0, 0, V(0, 0, 0.1f), 6553600, 6553600, true},  // 90 degrees: the limit grows
      {V(0, 0, 20), 0, 0, 65535999, 0, V(0, 0, 0.1f), 72089599, 72089599, true},
      {V(0, 0, 20), 0, 0, 65536000, 0, V(0, 0, 0.1f), 65536000, 65536000, true},
      {V(0, 0, 20), 0, q - 393216000, 13107200, 0, V(0, 0, 0.1f), q - 393216000 + 6553600, 6553600, true},
      {V(0, 0, 20), 0, q - 393216001, 13107200, 0, V(0, 0, 0.1f), q - 393216001 + 19660800, 19660800, true},
      {V(0, 0, 20), 0, q - 1000, 6553600, 0, V(0, 0, 0.1f), q, 6553600, true},
      {V(20, 0, 0), 0, 0, 0, 0.049f, V(0.1f, 0, 0), 0, 0, true},
      {V(20, 0, 0), 0, 0, 0, 0.0491f, V(0, 0, 0), 0, 0, false},
  };
  Start(TurtleWorld(Turtle(20, 0, 0)));
  TRTurtleCtrl *t = Ctrl(20);
  Run(3);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.d.x << " " << c.d.z << " v0 " << c.v0 << " ay " << c.ay0 << " lim "
                                      << c.anglim0 << " pv2 " << c.pv2);
    t->m_Status = TRTurtleCtrl::FOLLOW;
    t->m_ChainPrevID = 10;
    t->m_Posi = V(0, 0, 50);
    t->v = V(c.v0, 0, 0);
    t->ay = (ANGLE)c.ay0;
    t->tay = (ANGLE)c.ay0;
    t->m_Anglim = c.anglim0;
    const float h = std::sqrt(c.pv2 / 2);
    // 0.2 and 0.0948683098 square to 0.049 exactly in floats.
    player->m_v = c.pv2 == 0.049f ? VKVect{0.2f, 0.0948683098f, 0, 0} : VKVect{h, h, 0, 0};
    Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{c.d.x, c.d.y, 50 + c.d.z, 1};
    Obj<VKBrick>(10)->InvalidatePos(0);
    t->FollowStep(Obj<VKBrick>(10));
    EXPECT_EQ(t->m_Status == TRTurtleCtrl::FOLLOW, c.follows);
    if (!c.follows) {
      EXPECT_EQ(t->m_ChainPrevID, 0);
      continue;
    }
    EXPECT_NEAR(t->v.x, c.v.x, 1e-6f);
    EXPECT_NEAR(t->v.z, c.v.z, 1e-6f);
    EXPECT_EQ((int32_t)t->ay, c.ay);
    EXPECT_EQ((int32_t)t->m_CrtAng, c.ay);
    EXPECT_EQ(t->m_Anglim, c.anglim);
    const float vl = std::sqrt(c.v.x * c.v.x + c.v.z * c.v.z);
    const float a = (float)c.ay * 3.14159265f / 2147483648.0f;
    EXPECT_NEAR(t->m_Posi.x, vl * std::cos(a), 1e-3f * vl + 1e-7f);
    EXPECT_NEAR(t->m_Posi.z - 50, vl * std::sin(a), 1e-3f * vl + 1e-7f);
  }
}

TEST_F(Turtles, SongChainsPlayerBigAndSmallAndAFastPlayerLetsGo) {
  Start(TurtleWorld(Turtle(20, 0, 0) + Turtle(40, 30, 0, "      prop TRTurtleCtrl.m_IsSmall int 1\n") +
                    Turtle(60, -30, 0, "      prop TRTurtleCtrl.m_IsSmall int 1\n")));
  TRTurtleCtrl *big = Ctrl(20), *small = Ctrl(40), *small2 = Ctrl(60);
  Run(3);
  // The big turtle first: it heads the player's chain.
  Sonar(20);
  Frame();
  EXPECT_EQ(big->m_Status, TRTurtleCtrl::FOLLOW);
  EXPECT_EQ(player->m_ChainHeadID, 21);
  EXPECT_EQ(big->m_ChainPrevID, 10);
  EXPECT_TRUE(Obj<VKBrick>(20)->IsOnFlag(VKF_RESIDENT));
  EXPECT_EQ(big->m_AutoCount, 30 * 60 + 1);  // counted down from the next frame
  // A small one joins behind it, then the other small one behind that.
  Sonar(40);
  Frame();
  Sonar(60);
  Frame();
  EXPECT_EQ(big->m_ChainNextID, 41);
  EXPECT_EQ(small->m_ChainPrevID, 21);
  EXPECT_EQ(small->m_ChainNextID, 61);
  EXPECT_EQ(small2->m_ChainPrevID, 41);
  // A follower ignores the song altogether.
  Sonar(40);
  Frame();
  EXPECT_EQ(small->m_ChainPrevID, 21);
  // Following: the big turtle closes in on the player.
  float d0 = (Obj<VKBrick>(10)->GetAbsMatrix().t - big->m_Posi).GetLength();
  Run(100);
  float d1 = (Obj<VKBrick>(10)->GetAbsMatrix().t - big->m_Posi).GetLength();
  EXPECT_LT(d1, d0);
  EXPECT_LE(big->v.GetLength(), 0.25f + 1e-6f);
  // The player swims fast: the first lets go and all behind it are free.
  player->m_v = VKVect{0.3f, 0, 0};
  Frame();
  Frame();
  EXPECT_EQ(player->m_ChainHeadID, 0);
  for (TRTurtleCtrl *t : {big, small, small2}) {
    EXPECT_EQ(t->m_ChainPrevID, 0);
    EXPECT_EQ(t->m_ChainNextID, 0);
    EXPECT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
  }
  // A small turtle heading the chain is replaced by the next small one.
  player->m_v = VKVect{};
  Sonar(40);
  Frame();
  EXPECT_EQ(player->m_ChainHeadID, 41);
  Sonar(60);
  Frame();
  EXPECT_EQ(player->m_ChainHeadID, 61);
  EXPECT_EQ(small->m_ChainPrevID, 0);
}

TEST_F(Turtles, MemberDeletedMidChainAndStaleIdsDoNoHarm) {
  Start(TurtleWorld(Turtle(20, 0, 0) + Turtle(40, 10, 0, "      prop TRTurtleCtrl.m_IsSmall int 1\n") +
                    Turtle(60, -10, 0, "      prop TRTurtleCtrl.m_IsSmall int 1\n")));
  Run(3);
  Sonar(20);
  Frame();
  Sonar(40);
  Frame();
  Sonar(60);
  Frame();
  ASSERT_EQ(Ctrl(40)->m_ChainNextID, 61);
  // The middle turtle's home goes at once, its acts not deactivated: the
  // chain is cut behind the big turtle and the last one wanders off.
  VKBrick::DeleteTree(Obj<VKBrick>(40));
  Run(3);
  EXPECT_EQ(Obj<VKBase>(41), nullptr);
  EXPECT_EQ(Ctrl(20)->m_ChainNextID, 0);
  EXPECT_EQ(Ctrl(60)->m_ChainPrevID, 0);
  EXPECT_EQ(Ctrl(60)->m_Status, TRTurtleCtrl::WANDER);
  EXPECT_EQ(Ctrl(20)->m_Status, TRTurtleCtrl::FOLLOW);
  // An id that names no turtle ends a walk and is cleared: the small one
  // is appended behind the big head.
  Ctrl(20)->m_ChainNextID = 11;  // the stand-in player act
  Sonar(60);
  Frame();
  EXPECT_EQ(player->m_ChainHeadID, 21);
  EXPECT_EQ(Ctrl(20)->m_ChainNextID, 61);
  EXPECT_EQ(Ctrl(60)->m_ChainPrevID, 21);
  // Sonar with no arguments or with a dead struck brick is answered 0.
  EXPECT_EQ(Obj<VKBrick>(62)->Message(TRMSG_SONR, nullptr), 0);
  float w[TRSONR_WORDS] = {};
  VKArgSetInt(w[TRSONR_TARGET], 0x7FFF1234);
  EXPECT_EQ(Obj<VKBrick>(62)->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(Obj<VKBrick>(62)->Message(TRMSG_DAMG, w), -1);
  Run(2);
  // Deleting the head brick releases the whole chain and the player's head.
  VKBrick::DeleteTree(Obj<VKBrick>(20));
  Run(2);
  EXPECT_EQ(player->m_ChainHeadID, 0);
  EXPECT_EQ(Ctrl(60)->m_Status, TRTurtleCtrl::WANDER);
}

TEST_F(Turtles, SmallTurtleJoinsABigOneItMeets) {
  Start(TurtleWorld(Turtle(20, 0, 0) + Turtle(40, 3, 0, "      prop TRTurtleCtrl.m_IsSmall int 1\n") +
                    Turtle(60, 60, 60, "      prop TRTurtleCtrl.m_IsSmall int 1\n")));
  Run(6);
  EXPECT_EQ(Ctrl(40)->m_ChainPrevID, 21);
  EXPECT_EQ(Ctrl(20)->m_ChainNextID, 41);
  EXPECT_EQ(Ctrl(40)->m_Status, TRTurtleCtrl::FOLLOW);
  EXPECT_EQ(Ctrl(20)->m_Status, TRTurtleCtrl::WANDER);  // a big one leads whatever it does
  EXPECT_EQ(Ctrl(60)->m_ChainPrevID, 0);
  EXPECT_NE(Ctrl(60)->m_Status, TRTurtleCtrl::FOLLOW);
}

TEST_F(Turtles, FollowerStaysResidentThenLeavesOnceOutOfView) {
  Start(TurtleWorld(Turtle(20, 0, 0)));
  TRTurtleCtrl *t = Ctrl(20);
  Run(2);
  Sonar(20);
  Frame();
  ASSERT_EQ(t->m_Status, TRTurtleCtrl::FOLLOW);
  VKBrick *home = Obj<VKBrick>(20);
  EXPECT_TRUE(home->IsOnFlag(VKF_RESIDENT));
  // Down by 2 a frame to -1, then waiting while the model is in view.
  t->m_AutoCount = 3;
  Frame();
  EXPECT_EQ(t->m_AutoCount, 1);
  Frame();
  EXPECT_EQ(t->m_AutoCount, -1);
  Run(3);
  EXPECT_EQ(t->m_AutoCount, -1);
  EXPECT_TRUE(home->IsOnFlag(VKF_RESIDENT));
  // The camera turns away: the home is handed back to the engine, which
  // removes it in this level without sectors; the player's chain is empty.
  VKBrick *cam = Obj<VKBrick>(2);
  cam->mtx.m_Value.YRot(3.1415927f);
  cam->InvalidatePos(0);
  Run(3);
  EXPECT_EQ(Obj<VKBase>(20), nullptr);
  EXPECT_EQ(Obj<VKBase>(21), nullptr);
  EXPECT_EQ(player->m_ChainHeadID, 0);
}

TEST_F(Turtles, ComingOutOfTheShellHoldsTheTurtleStill) {
  // A skinned turtle whose first act plays its skeleton: coming out runs
  // keys 57 down to 31 at half speed, and only then does it swim.
  const std::string skin =
      "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
      "skeleton dolphin dolphin\n";
  std::string turtle =
      "  child TRHomeReference 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 50\n"
      "    prop TRHomeReference.m_HomeBox box -10 -5 -10 10 5 10\n"
      "    act TRTurtleCtrl 21\n      flags 0x2\n      prop TRLODAct.m_ModelID id 22\n"
      "      prop TRLODAct.m_SpriteID id 23\n    end\n"
      "    child VKSkeletonModel 22\n      flags 0x12\n"
      "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
      "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
      "      act VKSkeletonAnim 24\n        flags 0x2\n        prop VKSkeletonAnim.m_nLast int 31\n"
      "        prop VKSkeletonAnim.m_rSpeed real 1\n        prop VKSkeletonAnim.m_nLoop int -1\n"
      "      end\n    end\n"
      "    child VK3dSprite 23\n      flags 0x32\n    end\n  end\n";
  Start(skin + TurtleWorld(turtle));
  TRTurtleCtrl *t = Ctrl(20);
  auto *anim = Obj<VKSkeletonAnim>(24);
  ASSERT_NE(anim, nullptr);
  EXPECT_FLOAT_EQ(t->m_rSpeed, 1.0f);
  EXPECT_FLOAT_EQ(t->m_AniSpeed, -0.5f);
  const VKVect start = t->m_Posi;
  Run(20);
  EXPECT_EQ(anim->m_nFirst, 31);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::RISING);
  EXPECT_TRUE(Near(t->m_Posi, start, 1e-6f));
  EXPECT_EQ(t->m_CrtAng, 0u);
  Run(60);
  // The come-out has played: the swim loop runs and the turtle moves.
  EXPECT_EQ(anim->m_nFirst, 0);
  EXPECT_EQ(anim->m_nLast, 31);
  EXPECT_EQ(anim->m_nLoopsToGo, -1);
  EXPECT_EQ(t->m_Status, TRTurtleCtrl::WANDER);
  EXPECT_FALSE(Near(t->m_Posi, start, 1e-3f));
  // A charge withdraws it ten times faster.
  Charge(20);
  EXPECT_FLOAT_EQ((float)anim->m_rSpeed, 10.0f);
  EXPECT_EQ(anim->m_nLoopsToGo, 1);
}

}  // namespace turtle_test
}  // namespace
