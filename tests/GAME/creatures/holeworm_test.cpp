// The hole worm: its template (defaults, registration order, "hitc" kept
// from level start and put back by a checkpoint restore), its refusals, its
// handler that swallows every message, the camera rocking through the last
// 100 waiting frames, the door it opens and its head coming out, the bite
// ('DAMG' "damage" every frame) and its escape (the 31st frame at the
// earliest, charging at hitc 30, 15 and 0), the move to another hole, and
// the twenty charges that send its head to blow up "robmodel" and end at
// "vegcel".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/fxzq.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqferegact.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace holeworm_test {

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

// A worm of 18 bones one unit apart along +z, each hanging from bone 0.
std::string Assets(int bones) {
  return "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n"
         "mesh worm chain bones " + I(bones) + " length 1 material skin\n"
         "skeleton worm chain bones " + I(bones) + " length 1 keys 2 star 1\n"
         "mesh cube box size 1 1 1 material skin\n";
}

struct Opt {
  VKVect player{30, 0, 60, 0};
  std::string props;       // more template lines of the worm
  bool playerSensor = false;  // the player's sphere of group 0x10
  bool noPlayer = false;      // a level without the player brick
  int holes = 4, doors = 4;
  bool robmodel = true, vegcam = true;
  int bones = 18;
  std::string robAt = "0 0 45";  // the charge's place
  bool camera = false;           // the player camera 3 (its camera 2 on brick 4)
  std::string more;              // more bricks of the world
};

std::string WProp(const std::string &name, const std::string &v) { return "      prop JQFeregAct." + name + " " + v + "\n"; }

// The player 10/11; the worm 50/51 (body 52, head brick 53) in hole 0 at
// the origin facing +z; holes 60..63 40 apart along x; doors 70..77 (acts
// 71, 73, 75, 77, inactive: the test plays their part); the charge 80 and
// the camera point 81.
std::string HoleLevel(const Opt &o) {
  std::string s = Assets(o.bones) + "world VKWorld 1\n  flags 0x12\n";
  if (!o.noPlayer) {
    s += "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + N(o.player.x) + " " + N(o.player.y) + " " +
         N(o.player.z) + "\n";
    if (o.playerSensor)
      s += "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1.5\n    end\n";
    s += "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n";
  }
  if (o.camera)
    s += "  child VKBrick 4\n    flags 0x12\n    act TRDaroderCamera 3\n      flags 0x2\n    end\n"
         "    child VKCamera 2\n      flags 0x32\n      prop VKBrick.mtx at 0 5 -60\n    end\n  end\n";
  std::string hely, ajtok;
  for (int i = 0; i < 4; i++) {
    if (i < o.holes) {
      s += "  child VKBrick " + I(60 + i) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(40.0f * i) + " 0 0\n  end\n";
      hely += " " + I(60 + i);
    }
    if (i < o.doors) {
      s += "  child VKBrick " + I(70 + 2 * i) + "\n    flags 0x12\n    act JQAjtoNyitAct " + I(71 + 2 * i) +
           "\n      flags 0\n    end\n  end\n";
      ajtok += " " + I(71 + 2 * i);
    }
  }
  if (o.robmodel)
    s += "  child VKModel 80\n    flags 0x12\n    prop VKBrick.mtx at " + o.robAt + "\n"
         "    prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n  end\n";
  s += o.more;
  if (o.vegcam) s += "  child TRCamDrawPoint 81\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
  s += "  child TRActor 50\n    flags 0x12\n    act JQFeregAct 51\n      flags 0x2\n" +
       WProp("farokmax", "vect 0 0 20") + WProp("fejkint", "vect 0 0 24") + WProp("vegcel", "vect 0 0 70") +
       (hely.empty() ? "" : WProp("hely", "ints" + hely)) + (ajtok.empty() ? "" : WProp("ajtok", "ints" + ajtok)) +
       WProp("robmodel", "id 80") + WProp("vegcam", "id 81") + o.props +
       "    end\n    child VKSkeletonModel 52\n      flags 0x12\n"
       "      prop VKModel.m_3dModelID resource GMDL \"worm\" \"\"\n"
       "      prop VKSkeletonModel.m_idSkel resource SKEL \"worm\" \"\"\n"
       "      child VKBrick 53\n        flags 0x12\n      end\n    end\n  end\nend\n";
  return s;
}

class HoleWorm : public TraceLinesGame {
 protected:
  JQFeregAct *w = nullptr;
  JQFeregActProps *t = nullptr;
  DolphCtrl *pl = nullptr;
  void Start(const Opt &o) {
    PlayNext(HoleLevel(o));
    Frame();
    w = Obj<JQFeregAct>(51);
    t = w ? static_cast<JQFeregActProps *>(w->GetProps()) : nullptr;
    pl = Obj<DolphCtrl>(11);
    trace = Take();
  }
  // A frame in which the doors do what the worm asks of them: a door told
  // to open (state 1) is open from the next frame (flag 1), one told to
  // close (state 3) is shut.
  void Step() {
    for (int i = 0; i < 4; i++) {
      auto *d = Obj<JQAjtoNyitAct>(71 + 2 * i);
      if (!d) continue;
      if (d->state == 1) {
        d->flag = 1;
        d->state = -1;
      }
      if (d->state == 3) {
        d->flag = 0;
        d->state = -1;
      }
    }
    Frame();
  }
  VKVect Head() {
    auto *m = Obj<VKSkeletonModel>(52);
    VKMatrix wm;
    wm.Multiply(m->m_pBones[13].m_mGlobal, m->GetAbsMatrix());
    return VKVect{wm.t.x, wm.t.y, wm.t.z, 0};
  }
  // A frame with the player charging on the tail's outer sphere.
  void ChargeTheTail() {
    auto *m = Obj<VKSkeletonModel>(52);
    VKVect c;
    m->GetAbsMatrix().Trf(VKVect{w->outer[0]->c.m_Value.x, w->outer[0]->c.m_Value.y, w->outer[0]->c.m_Value.z, 1}, c);
    auto *p = Obj<VKBrick>(10);
    p->mtx.m_Value.t = VKVect{c.x, c.y, c.z, 1};
    p->InvalidatePos(0);
    pl->m_nState = DS_CHARGE;
    Step();
  }
  // Frames until the worm's state is s (at most n); the count run.
  int Until(int32_t s, int n) {
    int i = 0;
    while (w->m_state != s && i < n) {
      Step();
      i++;
    }
    return i;
  }
};

}  // namespace

TEST_F(HoleWorm, TemplateDefaultsAndRegistrationOrder) {
  JQFeregActProps p;
  EXPECT_EQ((int32_t)p.hitc, 20);
  EXPECT_FLOAT_EQ(p.damage, 0.5f);
  EXPECT_EQ((int32_t)p.counter, 1000);
  EXPECT_EQ((int32_t)p.kint, 300);
  EXPECT_FLOAT_EQ(p.tamadspeed, 0.7f);
  EXPECT_FLOAT_EQ(p.menetspeed, 0.4f);
  EXPECT_FLOAT_EQ(p.visszaspeed, 1.0f);
  EXPECT_FLOAT_EQ(p.accel, 0.1f);
  EXPECT_FLOAT_EQ(p.fordang, 0.05235988f);
  EXPECT_FLOAT_EQ(p.maxang, 0.6108652f);
  EXPECT_FLOAT_EQ(p.xfreq, 20.0f);
  EXPECT_FLOAT_EQ(p.xspeed, 2.0f);
  EXPECT_FLOAT_EQ(p.xmaxtav, 5.0f);
  EXPECT_EQ((int32_t)p.robmodel + p.vegcam + p.lite1 + p.lite2 + p.zuvocameraact, 0);
  std::vector<std::string> names;
  for (VKPropInfo *d : PropsOf(&JQFeregActFactoryInstance)) names.push_back(d->m_szName);
  const std::vector<std::string> want = {"hitc", "damage", "farokmax", "fejkint", "vegcel", "hely", "ajtok",
                                         "lite1", "lite2", "robmodel", "vegcam", "counter", "kint",
                                         "zuvocameraact", "tamadspeed", "menetspeed", "visszaspeed", "accel",
                                         "fordang", "maxang", "xfreq", "xspeed", "xmaxtav"};
  EXPECT_EQ(names, want);
  EXPECT_FLOAT_EQ(defexp2.speedx, 0.15f);
  EXPECT_FLOAT_EQ(defexp2.speedy, 1.3f);
  EXPECT_FLOAT_EQ(defexp2.grav, 0.05f);
  EXPECT_EQ(defexp2.life, 6000);
  EXPECT_FLOAT_EQ(defexp2.rot, 0.1745329f);
  EXPECT_EQ(defexp2.nocolli, 1);
  EXPECT_EQ(defexp2.explink, 1);
  EXPECT_EQ(defexp2.exptype + defexp2.rootremains + defexp2.putprim + defexp2.collieff + defexp2.flags, 0);
}

// Activation: the handler answers 1 to everything (sonar too), the worm
// is the brick's main act, the player's sonar type 2, fourteen chain
// spheres and six outer ones on the body (once, however often it is
// activated), segments one unit long, the wait from "counter".
TEST_F(HoleWorm, ActivationSpheresAndHandler) {
  Opt o;
  o.props = WProp("counter", "int 500");
  Start(o);
  ASSERT_TRUE(w && (w->m_nFlags & VKF_ACTIVE));
  EXPECT_EQ(w->m_state, JQFeregAct::WAIT);
  EXPECT_EQ((int32_t)w->counter, 499);
  EXPECT_EQ(pl->m_SonarType, 2);
  auto *owner = Obj<TRActor>(50);
  EXPECT_EQ(TRSend(owner, TRMSG_SONR), 1);
  EXPECT_EQ(TRSend(owner, TRMSG_DAMG), 1);
  EXPECT_EQ(TRSend(owner, 12345), 1);
  auto *m = Obj<VKSkeletonModel>(52);
  auto prims = [&]() {
    int n = 0;
    for (VKPrim *p = m->GetFirstPrim(); p; p = p->GetNext()) n++;
    return n;
  };
  EXPECT_EQ(prims(), 20);
  for (int i = 0; i < 13; i++) EXPECT_FLOAT_EQ(w->bonlen[i], 1.0f) << i;
  ASSERT_NE(w->fejsphere, nullptr);
  EXPECT_FLOAT_EQ(w->fejsphere->r, 0.25f);
  EXPECT_EQ((int32_t)w->fejsphere->m_AttackGroup, 0x401);
  EXPECT_FLOAT_EQ(w->sph[0]->r, 0.5f);
  EXPECT_FLOAT_EQ(w->outer[0]->r, 0.55f);
  EXPECT_EQ((int32_t)w->outer[5]->m_AttackGroup, 0x10);
  EXPECT_EQ((int32_t)w->sph[12]->m_SensorGroup, 1);
  // The mesh box was widened once; a second activation adds nothing.
  const VKBox box = m->GetMesh()->m_Extent;
  w->ClrFlag(VKF_ACTIVE);
  Frame();
  w->SetFlag(VKF_ACTIVE);
  Frame();
  EXPECT_EQ(prims(), 20);
  EXPECT_FLOAT_EQ(m->GetMesh()->m_Extent.minx, box.minx);
  EXPECT_FLOAT_EQ(m->GetMesh()->m_Extent.maxy, box.maxy);
}

// What the worm needs: four holes, a door act for each, the charge model
// and the camera point; without one of them one line and no worm.
TEST_F(HoleWorm, RefusesWithoutHolesDoorsOrTargets) {
  struct Case {
    int holes, doors;
    bool rob, cam;
    const char *why;
    int bones = 18;
  } cases[] = {
      {3, 4, true, true, "hole 3 missing"},
      {4, 2, true, true, "door 2 missing"},
      {4, 4, false, true, "no robmodel"},
      {4, 4, true, false, "no vegcam"},
      {4, 4, true, true, "skeleton needs 18 bones and a head brick", 17},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Opt o;
    o.holes = c.holes;
    o.doors = c.doors;
    o.robmodel = c.rob;
    o.vegcam = c.cam;
    o.bones = c.bones;
    Start(o);
    EXPECT_EQ(Count(std::string("game: JQFeregAct 51: ") + c.why + ": deactivated"), 1);
    EXPECT_FALSE(w->m_nFlags & VKF_ACTIVE);
    EXPECT_EQ(w->m_Ready, 0);
    Frame();
  }
}

// The last 100 frames of the wait turn the camera by half a degree about
// its own X axis, one way and the other in turn; none before.
TEST_F(HoleWorm, CameraRocksInTheLast100WaitingFrames) {
  Opt o;
  o.props = WProp("counter", "int 151");
  Start(o);  // the first frame: counter 150
  VKMatrix one;
  one.MakeIdentity();
  one.XRot(0.008726646f);
  const float plus = one.vy.z;  // +half a degree about X (table sine)
  const float half = std::fabs(plus);
  int rocked = 0, before = 0;
  float last = 0;
  for (int f = 0; f < 150; f++) {
    Step();
    const float s = vkGame.mtxCamera.vy.z;
    if ((int32_t)w->counter >= 100 || (f < 50 && w->m_state == JQFeregAct::WAIT)) {
      if (std::fabs(s) > 1e-6f) before++;
      continue;
    }
    ASSERT_NEAR(std::fabs(s), half, 1e-7f) << f;
    // Odd counters one way, even ones the other.
    if (w->m_state == JQFeregAct::WAIT) {
      EXPECT_EQ((s > 0) == (plus > 0), ((int32_t)w->counter & 1) != 0) << f;
    }
    if (rocked > 0) {
      EXPECT_NE(s > 0, last > 0) << f;
    }
    last = s;
    rocked++;
  }
  EXPECT_EQ(before, 0);
  EXPECT_EQ(rocked, 100);
  EXPECT_EQ(w->m_state, JQFeregAct::OUT);
  EXPECT_EQ((int32_t)w->count, 300);
  // ShakeCamera itself: odd turns by +0.5 degree, even by -0.5 degree.
  vkGame.mtxCamera.MakeIdentity();
  JQFeregAct::ShakeCamera(3);
  EXPECT_NEAR(vkGame.mtxCamera.vy.z, plus, 1e-7f);
  JQFeregAct::ShakeCamera(4);
  EXPECT_NEAR(vkGame.mtxCamera.vy.z, 0.0f, 1e-7f);
  JQFeregAct::ShakeCamera(0);
  EXPECT_NEAR(vkGame.mtxCamera.vy.z, -plus, 1e-7f);
}

// The jaws swing while nothing is held: from -1 they open 5 degrees a
// frame, turn back once the angle is 71 or more and open again once it is
// below 0.
TEST_F(HoleWorm, JawsSwing) {
  Opt o;
  o.props = WProp("counter", "int 500");
  Start(o);
  int32_t jaw = w->csapall;
  bool open = (w->flags & 0x40) != 0;
  int32_t most = jaw, least = jaw;
  for (int f = 0; f < 70; f++) {
    Step();
    if (jaw >= 71) open = false;
    if (jaw < 0) open = true;
    const int32_t next = jaw + (open ? 5 : -5);
    ASSERT_EQ(w->csapall, next) << "frame " << f;
    jaw = next;
    most = std::max(most, jaw);
    least = std::min(least, jaw);
  }
  EXPECT_EQ(most, 74);
  EXPECT_EQ(least, -1);
}

// The rope's bend limit: out and wiggling toward the player, no two
// neighbouring chain bones (1..13) are bent by more than "maxang" (here 10
// degrees), the limit is reached, and bones that need no bend get none.
TEST_F(HoleWorm, BendLimit) {
  Opt o;
  o.props = WProp("counter", "int 2") + WProp("maxang", "real 0.1745329");
  Start(o);
  auto *m = Obj<VKSkeletonModel>(52);
  float most = 0, least = 180;
  int frames = 0;
  for (int f = 0; f < 300; f++) {
    Step();
    if (w->m_state != JQFeregAct::OUT) continue;
    frames++;
    for (int b = 1; b < 13; b++) {
      VKVect a = m->m_pBones[b].m_mGlobal.vz, c = m->m_pBones[b + 1].m_mGlobal.vz;
      a.w = c.w = 0;
      const float cosang = std::fmin(1.0f, (a * c) / std::sqrt(a.GetLength2() * c.GetLength2()));
      const float deg = std::acos(cosang) * 57.29578f;
      most = std::max(most, deg);
      least = std::min(least, deg);
    }
  }
  ASSERT_GT(frames, 20);
  EXPECT_LE(most, 10.05f);
  EXPECT_GE(most, 9.9f);
  EXPECT_LT(least, 5.0f);
}

// Out of the hole: the head swims to the point outside; within 4 x
// "tamadspeed" of it the door of the hole is told to open (state 1), and
// within "tamadspeed" the head is out; the player camera's distance is
// 3 while waiting, 10 once out.
TEST_F(HoleWorm, OpensItsDoorAndComesOut) {
  Opt o;
  o.props = WProp("counter", "int 3");
  Start(o);
  EXPECT_FLOAT_EQ(w->counter, 2);
  Step();
  Step();
  ASSERT_EQ(w->m_state, JQFeregAct::OUT);
  auto *door = Obj<JQAjtoNyitAct>(71);
  int opened = -1, out = -1;
  for (int f = 0; f < 60 && out < 0; f++) {
    const float dh = (Head() - VKVect{0, 0, 24, 0}).GetLength();
    Frame();
    if (opened < 0 && door->state == 1) {
      opened = f;
      EXPECT_LT(dh, 4 * 0.7f + 0.71f) << f;
      door->flag = 1;
    }
    if (w->flags & JQFeregAct::HEADOUT) out = f;
  }
  EXPECT_GE(opened, 0);
  EXPECT_GT(out, opened);
  EXPECT_EQ(Count("game: JQFeregAct 51 head out"), 1);
  // The other doors stay shut.
  for (int i = 1; i < 4; i++) EXPECT_EQ(Obj<JQAjtoNyitAct>(71 + 2 * i)->state, 0) << i;
}

// The bite: the player straight ahead within 3 is caught; 'DAMG' 0.5 every
// frame of the bite; the escape count falls each frame, on the 15-frame
// marks only while the player charges: charging at hitc 30, 15 and 0 the
// player is free on the bite's 31st frame, missing one of them keeps it.
TEST_F(HoleWorm, BiteAndTheEarliestEscape) {
  struct Case {
    const char *name;
    std::vector<int> chargeAt;  // the hitc values at which the player charges
    int freedAt;                // bite frame of the escape, 0: not within 31
  } cases[] = {
      {"always", {}, 31},
      {"at the marks", {30, 15, 0}, 31},
      {"not at 0", {30, 15}, 0},
      {"not at 30", {15, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opt o;
    o.player = VKVect{0, 0, 26.5f, 0};
    o.props = WProp("counter", "int 2");
    Start(o);
    ASSERT_LT(Until(JQFeregAct::BITE, 200), 200);
    EXPECT_EQ(w->hitc, 30);
    EXPECT_EQ(w->count2, 50);
    EXPECT_TRUE(w->flags & JQFeregAct::HELD);
    Take();
    trace.clear();
    int freed = 0;
    for (int f = 1; f <= 31; f++) {
      const bool charge = c.chargeAt.empty() ||
                          std::find(c.chargeAt.begin(), c.chargeAt.end(), w->hitc) != c.chargeAt.end();
      pl->m_nState = charge ? DS_CHARGE : 0;
      Step();
      if (!freed && !(w->flags & JQFeregAct::HELD)) freed = f;
    }
    pl->m_nState = 0;
    EXPECT_EQ(freed, c.freedAt);
    EXPECT_EQ(Count("player message 'DAMG' args 0.5 ("), 31);
    if (c.freedAt) {
      EXPECT_EQ(w->m_state, JQFeregAct::RETREAT);
      EXPECT_EQ(Count("game: JQFeregAct 51 lets go"), 1);
    } else {
      EXPECT_EQ(w->m_state, JQFeregAct::BITE);
    }
  }
}

// A value moved toward a target by at most a step.
float Approach(float v, float target, float step) {
  return v < target ? std::min(target, v + step) : std::max(target, v - step);
}

// The bite, frame by frame: the head turns 6 degrees about its own y axis
// (the count by 6 the same way) and flips at 41 and below -40; the hold's
// height moves toward -0.5 by at most 0.4 and the player sits at the hold
// followed by the head; the jaws open 10 degrees a frame while the angle
// stays below 70.
TEST_F(HoleWorm, BiteThrashHoldAndJaws) {
  Opt o;
  o.player = VKVect{0, 0, 26.5f, 0};
  o.props = WProp("counter", "int 2");
  Start(o);
  ASSERT_LT(Until(JQFeregAct::BITE, 200), 200);
  auto *m = Obj<VKSkeletonModel>(52);
  VKBrick *player = Obj<VKBrick>(10);
  bool flippedDown = false, flippedUp = false, jawsHeld = false;
  for (int f = 0; f < 49; f++) {
    const int32_t count = w->count;
    const float rc = w->m_rcount, y = w->mtxsave.t.y;
    const int8_t jaw = w->csapall;
    const VKVect z0 = TRPoint(m->m_pBones[13].m_mGlobal.vz);
    Step();
    ASSERT_EQ(w->m_state, JQFeregAct::BITE) << f;
    const int32_t want = count + (rc < 0 ? 6 : -6);
    ASSERT_EQ(w->count, want) << f;
    float rwant = rc;
    if (want >= 41) rwant = 0.5f;
    if (want < -40) rwant = -0.5f;
    ASSERT_EQ(w->m_rcount, rwant) << f;
    flippedDown |= rc > 0 && rwant < 0;
    flippedUp |= rc < 0 && rwant > 0;
    const VKVect z1 = TRPoint(m->m_pBones[13].m_mGlobal.vz);
    EXPECT_NEAR(z0 * z1, std::cos(0.1047198f), 2e-4f) << f;
    EXPECT_FLOAT_EQ(w->mtxsave.t.y, Approach(y, -0.5f, 0.4f)) << f;
    VKMatrix hw, held;
    hw.Multiply(m->m_pBones[13].m_mGlobal, m->GetAbsMatrix());
    held.Multiply(w->mtxsave, hw);
    EXPECT_LT((TRPoint(player->mtx.m_Value.t) - TRPoint(held.t)).GetLength(), 1e-4f) << f;
    ASSERT_EQ(w->csapall, jaw + 10 < 70 ? jaw + 10 : jaw) << f;
    jawsHeld |= jaw + 10 >= 70;
  }
  EXPECT_TRUE(flippedDown && flippedUp && jawsHeld);
}

// Out of the hole, frame by frame: the speed moves toward "tamadspeed"
// (once the tail is at its limit "menetspeed") by at most "accel"; each
// steering angle turns by at most "fordang" and the head takes them; the
// head brick takes the head's matrix; the chain spheres sit half a segment
// along their bones (the outer ones on the first six); the mesh box's z
// range follows bone 1. Retreating, the speed moves toward "visszaspeed".
TEST_F(HoleWorm, OutAndBackFrameByFrame) {
  Opt o;
  o.props = WProp("counter", "int 2") + WProp("kint", "int 150") + WProp("accel", "real 0.03");
  Start(o);
  auto *m = Obj<VKSkeletonModel>(52);
  VKBrick *headBrick = Obj<VKBrick>(53);
  VKMesh *mesh = m->GetMesh();
  ASSERT_NE(mesh, nullptr);
  int out = 0, back = 0, limited = 0, full = 0;
  for (int f = 0; f < 600 && (out == 0 || w->m_state != JQFeregAct::WAIT); f++) {
    const int32_t s0 = w->m_state;
    const float speed = w->speed, fx = w->fangx, fy = w->fangy, fz = w->fangz;
    Step();
    if (s0 == JQFeregAct::OUT && w->m_state == JQFeregAct::OUT) {
      out++;
      const bool tail = (w->flags & JQFeregAct::TAILLIMIT) != 0;
      limited += tail;
      ASSERT_FLOAT_EQ(w->speed, Approach(speed, tail ? 0.4f : 0.7f, 0.03f)) << f;
      for (float dv : {w->fangx - fx, w->fangy - fy, w->fangz - fz}) {
        ASSERT_LE(std::fabs(dv), 0.05235988f + 1e-6f) << f;
        full += std::fabs(dv) > 0.0523f;
      }
      ASSERT_LE(std::fabs(w->fangz), std::fabs(fz) + 1e-7f) << f;
      VKMatrix r;
      r.SetRotation(w->fangx, w->fangy, w->fangz);
      const VKMatrix &h = m->m_pBones[13].m_mGlobal;
      ASSERT_LT((TRPoint(h.vz) - TRPoint(r.vz)).GetLength(), 1e-4f) << f;
      ASSERT_LT((TRPoint(h.vx) - TRPoint(r.vx)).GetLength(), 1e-4f) << f;
    }
    if (s0 == JQFeregAct::RETREAT && w->m_state == JQFeregAct::RETREAT) {
      back++;
      ASSERT_FLOAT_EQ(w->speed, Approach(speed, 1.0f, 0.03f)) << f;
    }
    const VKMatrix &h = m->m_pBones[13].m_mGlobal;
    ASSERT_LT((TRPoint(headBrick->mtx.m_Value.t) - TRPoint(h.t)).GetLength(), 1e-5f) << f;
    ASSERT_LT((TRPoint(headBrick->mtx.m_Value.vz) - TRPoint(h.vz)).GetLength(), 1e-5f) << f;
    for (int i = 0; i < 13; i++) {
      const VKMatrix &b = m->m_pBones[i + 1].m_mGlobal;
      const VKVect c = TRPoint(b.t) + TRPoint(b.vz) * (w->bonlen[i] / 2.0f);
      ASSERT_LT((TRPoint(w->sph[i]->c) - c).GetLength(), 1e-5f) << f << " sphere " << i;
      if (i < 6) {
        ASSERT_LT((TRPoint(w->outer[i]->c) - c).GetLength(), 1e-5f) << f << " outer " << i;
      }
    }
    ASSERT_FLOAT_EQ(mesh->m_Extent.minz, m->m_pBones[1].m_mGlobal.t.z + w->bbox.minz) << f;
    ASSERT_FLOAT_EQ(mesh->m_Extent.maxz, m->m_pBones[1].m_mGlobal.t.z + w->bbox.maxz) << f;
  }
  EXPECT_GT(out, 100);
  EXPECT_GT(limited, 0);
  EXPECT_LT(limited, out);
  EXPECT_GT(full, 0);
  EXPECT_GT(back, 10);
}

// Held and not let go, the worm retreats when the bite's 50 frames are up
// and sets the player down 4 units in front of its head when its head
// passes the hole mouth with the door open, and tells the door to close.
TEST_F(HoleWorm, RetreatSetsThePlayerDown) {
  Opt o;
  o.player = VKVect{0, 0, 26.5f, 0};
  o.props = WProp("counter", "int 2");
  Start(o);
  ASSERT_LT(Until(JQFeregAct::BITE, 200), 200);
  ASSERT_LT(Until(JQFeregAct::RETREAT, 60), 60);
  EXPECT_TRUE(w->flags & JQFeregAct::HELD);
  int f = 0;
  auto *door = Obj<JQAjtoNyitAct>(71);
  while ((w->flags & JQFeregAct::HELD) && f < 300) {
    Frame();
    f++;
  }
  EXPECT_LT(f, 300);
  EXPECT_EQ(Count("game: JQFeregAct 51 sets the player down"), 1);
  EXPECT_EQ(door->state, 3);
  EXPECT_EQ((int32_t)w->counter, 2);
  // 4 units in front of the head (the y of the hold eased toward -0.5).
  VKMatrix hw;
  auto *m = Obj<VKSkeletonModel>(52);
  hw.Multiply(m->m_pBones[13].m_mGlobal, m->GetAbsMatrix());
  VKMatrix inv, rel;
  inv.Invert(hw);
  rel.Multiply(Obj<VKBrick>(10)->mtx.m_Value, inv);
  EXPECT_GT(rel.t.z, 3.0f);
}

// Out for "kint" frames, then back tail first into the hole; home, it waits
// "counter" frames again, in another hole each time (never the one it
// left), the owner placed at that hole.
TEST_F(HoleWorm, ComesBackAndMovesToAnotherHole) {
  Opt o;
  o.props = WProp("counter", "int 2") + WProp("kint", "int 1");
  Start(o);
  int last = 0;
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    ASSERT_LT(Until(JQFeregAct::RETREAT, 300), 300);
    ASSERT_LT(Until(JQFeregAct::WAIT, 300), 300);
    EXPECT_EQ(w->flags, 0);
    EXPECT_EQ((int32_t)w->counter, 2);
    EXPECT_NE(w->szam, last);
    // The frame's one draw r mod 3, past the hole it left.
    const int r = (int)(((__vkrnd >> 16) & 0x7FFF) % 3);
    EXPECT_EQ(w->szam, r < last ? r : r + 1);
    EXPECT_EQ(Count("game: JQFeregAct 51 moves to hole "), round + 1);
    const VKVect at = TRWorldPos(Obj<VKBrick>(50));
    EXPECT_FLOAT_EQ(at.x, 40.0f * w->szam);
    last = w->szam;
  }
}

// Twenty charge hits of the outer spheres while the player charges: each
// takes one from the template's "hitc" and hurts the worm for 24 frames
// (hits then do not count); the last sends the head to the charge, which
// blows up, and on to "vegcel", where the owner goes inactive, the body is
// hidden and the camera point off again.
TEST_F(HoleWorm, TwentyChargesDefeatIt) {
  Opt o;
  o.playerSensor = true;
  o.props = WProp("counter", "int 2");
  o.robAt = "10 0 40";
  Start(o);
  auto *m = Obj<VKSkeletonModel>(52);
  auto *cam = Obj<TRCamDrawPoint>(81);
  int hits = 0, frames = 0;
  while (hits < 20 && frames < 3000) {
    const int32_t before = t->hitc;
    const int32_t s = w->m_state;
    ChargeTheTail();
    frames++;
    if ((int32_t)t->hitc != before) {
      hits++;
      EXPECT_NE(s, JQFeregAct::HURT);
      EXPECT_EQ(before - 1, (int32_t)t->hitc);
      if (hits < 20) {
        EXPECT_EQ(w->m_state, JQFeregAct::HURT);
      }
    }
  }
  ASSERT_EQ(hits, 20);
  EXPECT_EQ(w->m_state, JQFeregAct::DEFEATED);
  EXPECT_EQ((int32_t)cam->m_Drawing, 1);
  EXPECT_EQ(Count("charged, hitc"), 20);
  // Away from the worm: the head swims on.
  pl->m_nState = 0;
  Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{100, 0, 0, 1};
  Obj<VKBrick>(10)->InvalidatePos(0);
  // Each frame the head turns toward its goal by at most "fordang" about
  // its own y and x axes and swims "menetspeed" along its new z axis.
  int f = 0, turnedFully = 0;
  while ((Obj<VKBrick>(50)->m_nFlags & VKF_ACTIVE) && f < 1500) {
    const VKMatrix h0 = m->m_pBones[13].m_mGlobal;
    Step();
    f++;
    const VKMatrix &h1 = m->m_pBones[13].m_mGlobal;
    const float turn = std::acos(std::min(1.0f, TRPoint(h0.vz) * TRPoint(h1.vz)));
    ASSERT_LE(turn, 0.05235988f * 1.4143f + 1e-4f) << f;
    turnedFully += turn > 0.0523f;
    ASSERT_NEAR(h1.t.z - h0.t.z, 0.4f * h1.vz.z, 1e-4f) << f;
  }
  EXPECT_GT(turnedFully, 0);
  EXPECT_EQ(Count("game: JQFeregAct 51 blows up the charge"), 1);
  int throws = 0;
  for (VKAct *a = Obj<VKBrick>(80)->GetFirstAct(); a; a = a->GetNext())
    throws += a->GetActFactory() == &JQThrowFactoryInstance;
  EXPECT_EQ(throws, 1);
  EXPECT_EQ(Count("game: JQFeregAct 51 gone"), 1);
  EXPECT_FALSE(Obj<VKBrick>(50)->m_nFlags & VKF_ACTIVE);
  EXPECT_TRUE(m->m_nFlags & VKF_HIDDEN);
  EXPECT_EQ((int32_t)cam->m_Drawing, 0);
  EXPECT_LT((Head() - VKVect{0, 0, 70, 0}).GetLength(), 0.7f + 0.41f);
  EXPECT_EQ((int32_t)t->hitc, 0);
}

// The hits live in the template for as long as the level is loaded: a
// checkpoint restore (the game's restore of its running acts) heals none
// of them, and the worm counts on from there.
TEST_F(HoleWorm, CheckpointRestoreKeepsTheHits) {
  Opt o;
  o.playerSensor = true;
  o.props = WProp("counter", "int 2");
  Start(o);
  for (int f = 0; (int32_t)t->hitc > 17 && f < 1000; f++) ChargeTheTail();
  ASSERT_EQ((int32_t)t->hitc, 17);
  pl->m_nState = 0;
  auto *p = Obj<VKBrick>(10);
  p->mtx.m_Value.t = VKVect{100, 0, 0, 1};
  p->InvalidatePos(0);
  vkGame.DelayedOnRestore();
  Frame();
  Frame();
  EXPECT_EQ((int32_t)t->hitc, 17);
  EXPECT_EQ((int32_t)JQFeregActProps().hitc, 20);
}

// Without a player brick the worm's frame does nothing: in a level
// without the player it stays in its hole with its wait untouched (no
// rocking, no door, no head out); when the player's control act goes
// off during a bite (the player brick gone), the bite holds still, sends
// no 'DAMG' and counts nothing until the player is back, then goes on.
TEST_F(HoleWorm, DoesNothingWithoutThePlayer) {
  Opt o;
  o.noPlayer = true;
  o.props = WProp("counter", "int 2");
  Start(o);
  ASSERT_EQ(trZuvo, nullptr);
  const VKVect head = Head();
  for (int f = 0; f < 300; f++) Step();
  EXPECT_EQ(w->m_state, JQFeregAct::WAIT);
  EXPECT_EQ((int32_t)w->counter, 2);
  EXPECT_EQ(w->flags, 0);
  EXPECT_EQ(Obj<JQAjtoNyitAct>(71)->state, 0);
  EXPECT_FLOAT_EQ((Head() - head).GetLength(), 0.0f);
  EXPECT_EQ(Count("JQFeregAct 51"), 0) << Lines();

  Opt b;
  b.player = VKVect{0, 0, 26.5f, 0};
  b.props = WProp("counter", "int 2");
  Start(b);
  ASSERT_LT(Until(JQFeregAct::BITE, 200), 200);
  Step();
  const int32_t hitc = w->hitc, count2 = w->count2;
  pl->Deactivate(1);
  ASSERT_EQ(trZuvo, nullptr);
  Take();
  trace.clear();
  for (int f = 0; f < 30; f++) Step();
  EXPECT_EQ(Count("'DAMG'"), 0);
  EXPECT_EQ(w->m_state, JQFeregAct::BITE);
  EXPECT_EQ(w->hitc, hitc);
  EXPECT_EQ(w->count2, count2);
  EXPECT_TRUE(w->flags & JQFeregAct::HELD);
  pl->Activate(1);
  ASSERT_EQ(trZuvo, Obj<VKBrick>(10));
  Step();
  EXPECT_EQ(Count("player message 'DAMG' args 0.5 ("), 1);
  EXPECT_EQ(w->count2, count2 - 1);
}

// The player camera: distance 3 while the worm waits and once it is
// defeated, 10 otherwise; its enemy the head brick while the player is
// held, none otherwise.
TEST_F(HoleWorm, PlayerCameraDistanceAndEnemy) {
  Opt o;
  o.camera = true;
  o.player = VKVect{0, 0, 26.5f, 0};
  o.props = WProp("counter", "int 3");
  Start(o);
  auto *cam = Obj<TRDaroderCamera>(3);
  ASSERT_EQ(trZuvoCameraControl, cam);
  EXPECT_FLOAT_EQ(cam->m_Distance, 3.0f);
  ASSERT_LT(Until(JQFeregAct::OUT, 10), 10);
  EXPECT_FLOAT_EQ(cam->m_Distance, 3.0f);  // set before the step that came out
  Step();
  EXPECT_FLOAT_EQ(cam->m_Distance, 10.0f);
  EXPECT_EQ((int32_t)cam->m_idEnemy, 0);
  ASSERT_LT(Until(JQFeregAct::BITE, 200), 200);
  EXPECT_EQ((int32_t)cam->m_idEnemy, 53);
  EXPECT_FLOAT_EQ(cam->m_Distance, 10.0f);
  for (int f = 0; f < 40; f++) {
    pl->m_nState = DS_CHARGE;
    Step();
    if (!(w->flags & JQFeregAct::HELD)) break;
    ASSERT_EQ((int32_t)cam->m_idEnemy, 53) << f;
  }
  pl->m_nState = 0;
  ASSERT_FALSE(w->flags & JQFeregAct::HELD);
  EXPECT_EQ((int32_t)cam->m_idEnemy, 0);

  Opt b;
  b.camera = true;
  b.playerSensor = true;
  b.props = WProp("counter", "int 500");
  Start(b);
  cam = Obj<TRDaroderCamera>(3);
  t->hitc = 2;
  cam->m_idEnemy = 99;
  for (int f = 0; f < 10 && w->m_state != JQFeregAct::HURT; f++) ChargeTheTail();
  ASSERT_EQ(w->m_state, JQFeregAct::HURT);
  EXPECT_FLOAT_EQ(cam->m_Distance, 10.0f);
  EXPECT_EQ((int32_t)cam->m_idEnemy, 0);
  for (int f = 0; f < 200 && w->m_state != JQFeregAct::DEFEATED; f++) ChargeTheTail();
  ASSERT_EQ(w->m_state, JQFeregAct::DEFEATED);
  EXPECT_FLOAT_EQ(cam->m_Distance, 3.0f);
  EXPECT_EQ((int32_t)cam->m_idEnemy, 0);
  t->hitc = 20;
}

// The jaw bones turn about their own y axes, 16 one way and 17 the other,
// 5 degrees a frame while nothing is held (the head standing still in the
// hole).
TEST_F(HoleWorm, JawBonesTurnEachTheirWay) {
  Opt o;
  o.props = WProp("counter", "int 500");
  Start(o);
  auto *m = Obj<VKSkeletonModel>(52);
  for (int f = 0; f < 30; f++) {
    const VKMatrix b16 = m->m_pBones[16].m_mGlobal, b17 = m->m_pBones[17].m_mGlobal;
    const bool opening = (w->csapall < 0) || ((w->flags & 0x40) && w->csapall < 71);
    Step();
    VKMatrix w16 = b16, w17 = b17;
    w16.YRot(opening ? 0.08726646f : -0.08726646f);
    w17.YRot(opening ? -0.08726646f : 0.08726646f);
    const VKMatrix &a16 = m->m_pBones[16].m_mGlobal, &a17 = m->m_pBones[17].m_mGlobal;
    ASSERT_LT((TRPoint(a16.vz) - TRPoint(w16.vz)).GetLength(), 1e-4f) << f;
    ASSERT_LT((TRPoint(a16.vx) - TRPoint(w16.vx)).GetLength(), 1e-4f) << f;
    ASSERT_LT((TRPoint(a17.vz) - TRPoint(w17.vz)).GetLength(), 1e-4f) << f;
    ASSERT_LT((TRPoint(a17.t) - TRPoint(b17.t)).GetLength(), 1e-4f) << f;
  }
}

// Hurt, the worm twitches for 24 frames (its count 1..24, the hit's frame
// the first), then retreats with its tail limit cleared.
TEST_F(HoleWorm, HurtTwitchesFor24Frames) {
  Opt o;
  o.playerSensor = true;
  o.props = WProp("counter", "int 500");
  Start(o);
  for (int f = 0; f < 10 && w->m_state != JQFeregAct::HURT; f++) ChargeTheTail();
  ASSERT_EQ(w->m_state, JQFeregAct::HURT);
  EXPECT_EQ((int32_t)w->counter, 1);
  pl->m_nState = 0;
  Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{100, 0, 0, 1};
  Obj<VKBrick>(10)->InvalidatePos(0);
  w->flags |= JQFeregAct::TAILLIMIT;
  int f = 1;
  while (w->m_state == JQFeregAct::HURT && f < 40) {
    const int32_t c = w->counter;
    Step();
    f++;
    if (w->m_state == JQFeregAct::HURT) {
      ASSERT_EQ((int32_t)w->counter, c + 1);
    }
  }
  EXPECT_EQ(f, 24);
  EXPECT_EQ(w->m_state, JQFeregAct::RETREAT);
  EXPECT_FALSE(w->flags & JQFeregAct::TAILLIMIT);
  t->hitc = 20;
}

// Out with its tail at the hole mouth, the worm keeps its tail end where
// it reached the limit (the whole chain shifted after it).
TEST_F(HoleWorm, TailHeldAtTheMouth) {
  Opt o;
  o.props = WProp("counter", "int 2") + WProp("kint", "int 150");
  Start(o);
  auto *m = Obj<VKSkeletonModel>(52);
  int held = 0;
  for (int f = 0; f < 200 && w->m_state != JQFeregAct::RETREAT; f++) {
    Step();
    if (w->m_state != JQFeregAct::OUT || !(w->flags & JQFeregAct::TAILLIMIT)) continue;
    held++;
    ASSERT_LT((TRPoint(m->m_pBones[1].m_mGlobal.t) - TRPoint(w->origf)).GetLength(), 1e-5f) << f;
    ASSERT_GT(w->origf.z, 20.0f) << f;
  }
  EXPECT_GT(held, 5);
}

// Coming out, the camera rocks half a degree a frame about its own x axis
// the same way (its flag's value is even either way) until the head is
// out, not after. Caught, the player keeps its place at the bite's
// start and is hurt every frame it is held, retreating too.
TEST_F(HoleWorm, RockingOutAndTheHeldPlayer) {
  Opt o;
  o.player = VKVect{0, 0, 26.5f, 0};
  o.props = WProp("counter", "int 2");
  Start(o);
  ASSERT_LT(Until(JQFeregAct::OUT, 10), 10);
  VKMatrix one;
  one.MakeIdentity();
  one.XRot(-0.008726646f);
  int rocked = 0, still = 0;
  for (int f = 0; f < 200 && w->m_state == JQFeregAct::OUT; f++) {
    const bool out = w->flags & JQFeregAct::HEADOUT;
    vkGame.mtxCamera.MakeIdentity();
    auto *m = Obj<VKSkeletonModel>(52);
    const VKMatrix Wh = [&] {
      VKMatrix r;
      r.Multiply(m->m_pBones[13].m_mGlobal, m->GetAbsMatrix());
      return r;
    }();
    const VKMatrix pm = Obj<VKBrick>(10)->mtx.m_Value;
    Step();
    if (w->m_state == JQFeregAct::BITE) {
      // The hold: the player's matrix relative to the head at the frame's
      // start (its height eased toward -0.5 by at most 0.4).
      VKMatrix inv, want;
      inv.Invert(Wh);
      want.Multiply(pm, inv);
      EXPECT_NEAR(w->mtxsave.t.x, want.t.x, 1e-4f);
      EXPECT_NEAR(w->mtxsave.t.z, want.t.z, 1e-4f);
      EXPECT_NEAR(w->mtxsave.t.y, Approach(want.t.y, -0.5f, 0.4f), 1e-4f);
      EXPECT_FLOAT_EQ(w->speed, 0.0f);
      EXPECT_FLOAT_EQ(w->m_rcount, 0.5f);
      break;
    }
    if (!out) {
      ASSERT_NEAR(vkGame.mtxCamera.vy.z, one.vy.z, 1e-7f) << f;
      rocked++;
    } else {
      ASSERT_NEAR(vkGame.mtxCamera.vy.z, 0.0f, 1e-7f) << f;
      still++;
    }
  }
  ASSERT_EQ(w->m_state, JQFeregAct::BITE);
  EXPECT_GT(rocked, 3);
  ASSERT_LT(Until(JQFeregAct::RETREAT, 60), 60);
  int held = 0;
  while ((w->flags & JQFeregAct::HELD) && held < 300) {
    const int n = Count("player message 'DAMG' args 0.5 (");
    Frame();
    if (w->flags & JQFeregAct::HELD) {
      ASSERT_EQ(Count("player message 'DAMG' args 0.5 ("), n + 1) << held;
    }
    held++;
  }
  EXPECT_GT(held, 1);
}

// The head carries bone 15 (with the jaws) through the chain's rebuilds,
// head first coming out and tail first backing into the hole: each frame
// bone 15 keeps its pose relative to the head.
TEST_F(HoleWorm, HeadCarriesItsBonesInEveryRebuild) {
  Opt o;
  o.props = WProp("counter", "int 2") + WProp("kint", "int 150");
  Start(o);
  auto *m = Obj<VKSkeletonModel>(52);
  auto rel = [&] {
    VKMatrix inv, r;
    inv.Invert(m->m_pBones[13].m_mGlobal);
    r.Multiply(m->m_pBones[15].m_mGlobal, inv);
    return r;
  };
  int back = 0, out = 0;
  for (int f = 0; f < 600 && !(back > 0 && w->m_state == JQFeregAct::WAIT); f++) {
    const VKMatrix r0 = rel();
    Step();
    const bool tailHold = w->m_state == JQFeregAct::OUT && (w->flags & JQFeregAct::TAILLIMIT);
    if (tailHold || w->m_state == JQFeregAct::WAIT) continue;
    const VKMatrix r = rel();
    ASSERT_LT((TRPoint(r.t) - TRPoint(r0.t)).GetLength(), 1e-3f) << f << " state " << w->m_state;
    ASSERT_LT((TRPoint(r.vz) - TRPoint(r0.vz)).GetLength(), 1e-3f) << f;
    ASSERT_LT((TRPoint(r.vx) - TRPoint(r0.vx)).GetLength(), 1e-3f) << f;
    (w->m_state == JQFeregAct::RETREAT ? back : out)++;
  }
  EXPECT_GT(out, 10);
  EXPECT_GT(back, 10);
}

// The rope rebuilt head first from bones 1..13 as they stand: each bone
// turns its z axis toward its leader, bent at most "maxang" from the
// leader's z axis, its x axis the leader's y axis across its z, and sits
// one segment behind the leader; the first bone inside the hole mouth
// (z 20), counted from the tail, goes onto the hole's axis with all the
// bones ahead of it.
void Rope(VKMatrix *b, const float *len, float maxang) {
  auto unit = [](VKVect v) {
    v.w = 0;
    const float l = std::sqrt(v.GetLength2());
    return VKVect{v.x / l, v.y / l, v.z / l, 0};
  };
  auto cross = [](const VKVect &a, const VKVect &c) {
    return VKVect{a.y * c.z - a.z * c.y, a.z * c.x - a.x * c.z, a.x * c.y - a.y * c.x, 0};
  };
  int m = 0;
  for (int i = 12; i >= 0; i--)
    if (b[i + 1].t.z < 20.0f) {
      m = i + 1;
      break;
    }
  for (int k = 11; k >= 0; k--) {
    VKMatrix &A = b[k + 2], &B = b[k + 1];
    const VKVect u = unit(TRPoint(A.t) - TRPoint(B.t));
    const VKVect az = unit(A.vz);
    VKVect z = u;
    const float c = az * u;
    if (c < std::cos(maxang)) z = unit(az * std::cos(maxang) + unit(u - az * c) * std::sin(maxang));
    const VKVect x = unit(cross(TRPoint(A.vy), z));
    B.vz = z;
    B.vx = x;
    B.vy = cross(z, x);
    const VKVect p = TRPoint(A.t) - z * len[k];
    B.t = VKVect{p.x, p.y, p.z, 1};
    if (k == m) {
      const float ox = B.t.x, oy = B.t.y;
      for (int i = k; i <= 12; i++) {
        b[i + 1].t.x -= ox;
        b[i + 1].t.y -= oy;
      }
    }
  }
}

// Hurt while out, frame by frame: with the count c before the frame, the
// chain bones 0..c/2 (bones 1..c/2+1) are put at their own y axis, +1 when
// c plus the index is odd and -1 otherwise, and the head-led rope is then
// rebuilt from there: every bone's place
// and axes, the bends limited by "maxang" and the hole-axis shift included.
TEST_F(HoleWorm, HurtTwitchPlacesEveryBone) {
  struct Case {
    const char *name;
    float maxang;
  } cases[] = {{"35 degrees", 0.6108652f}, {"10 degrees", 0.1745329f}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    Opt o;
    o.playerSensor = true;
    o.props = WProp("counter", "int 2") + WProp("maxang", "real " + N(cs.maxang));
    Start(o);
    auto *m = Obj<VKSkeletonModel>(52);
    for (int f = 0; f < 200 && !(w->flags & JQFeregAct::HEADOUT); f++) Step();
    for (int f = 0; f < 10; f++) Step();
    ASSERT_EQ(w->m_state, JQFeregAct::OUT);
    for (int f = 0; f < 10 && w->m_state != JQFeregAct::HURT; f++) ChargeTheTail();
    ASSERT_EQ(w->m_state, JQFeregAct::HURT);
    pl->m_nState = 0;
    Obj<VKBrick>(10)->mtx.m_Value.t = VKVect{100, 0, 0, 1};
    Obj<VKBrick>(10)->InvalidatePos(0);
    int shifted = 0, bent = 0, frames = 0;
    while (w->m_state == JQFeregAct::HURT && frames < 30) {
      const int32_t c = w->counter;
      VKMatrix b[14];
      for (int i = 0; i < 14; i++) b[i] = m->m_pBones[i].m_mGlobal;
      for (int i = 0; i <= c / 2; i++) {
        const float s = ((c + i) & 1) ? 1.0f : -1.0f;
        b[i + 1].t = VKVect{b[i + 1].vy.x * s, b[i + 1].vy.y * s, b[i + 1].vy.z * s, 1};
      }
      for (int i = 12; i >= 0; i--)
        if (b[i + 1].t.z < 20.0f) {
          shifted += i < 11;
          break;
        }
      Rope(b, w->bonlen, cs.maxang);
      Step();
      frames++;
      if (c + 1 >= 24) break;  // then backing into the hole, tail first
      for (int i = 1; i <= 13; i++) {
        const VKMatrix &g = m->m_pBones[i].m_mGlobal;
        ASSERT_LT((TRPoint(g.t) - TRPoint(b[i].t)).GetLength(), 2e-4f) << "count " << c << " bone " << i;
        ASSERT_LT((TRPoint(g.vz) - TRPoint(b[i].vz)).GetLength(), 2e-4f) << "count " << c << " bone " << i;
        ASSERT_LT((TRPoint(g.vx) - TRPoint(b[i].vx)).GetLength(), 2e-4f) << "count " << c << " bone " << i;
        if (i < 13) {
          VKVect a = TRPoint(g.vz), n = TRPoint(m->m_pBones[i + 1].m_mGlobal.vz);
          bent += std::acos(std::fmin(1.0f, a * n)) > cs.maxang - 1e-3f;
        }
      }
    }
    EXPECT_EQ(frames, 23);
    EXPECT_EQ(w->m_state, JQFeregAct::RETREAT);
    EXPECT_GT(shifted, 0);
    EXPECT_GT(bent, 0);
    t->hitc = 20;
  }
}

// The head's sweep against a wall (a box of sensor group 1 whose lower
// face is at z 28, across the way to the player): the head is put back to
// where its sphere (radius a quarter of the last segment) touches the wall,
// so it presses against it, its z never past 27.75, and slides along it
// toward the player, across x or across y.
TEST_F(HoleWorm, HeadStopsAtAWall) {
  for (const VKVect &at : {VKVect{30, 0, 60, 0}, VKVect{0, -30, 60, 0}}) {
    SCOPED_TRACE(at.x);
    Opt o;
    o.player = at;
    o.props = WProp("counter", "int 2") + WProp("kint", "int 200");
    o.more = "  child VKBrick 90\n    flags 0x12\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
             "      prop VKPrimBox.bound box -60 -60 28 60 60 40\n    end\n  end\n";
    Start(o);
    float most = 0, slid = 0;
    int pressed = 0, out = 0;
    for (int f = 0; f < 200 && w->m_state != JQFeregAct::RETREAT; f++) {
      Step();
      if (w->m_state != JQFeregAct::OUT || !(w->flags & JQFeregAct::HEADOUT)) continue;
      out++;
      const VKVect h = Head();
      most = std::max(most, h.z);
      slid = std::max(slid, at.x > 0 ? h.x : -h.y);
      pressed += h.z > 27.74f;
    }
    ASSERT_GT(out, 100);
    EXPECT_NEAR(most, 27.75f, 1e-4f);
    EXPECT_GT(pressed, 100);
    EXPECT_GT(slid, 0.5f);
  }
}

}  // namespace holeworm_test
}  // namespace
