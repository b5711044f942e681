// The giant octopus and the helper dolphin: refusals, the arm solver's
// shift and limits, the catch reach, the whip's steps and its messages,
// the lunge ring, the ink, the helper's story and its capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/creatures/octopus.h"
#include "GAME/creatures/trhelper.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"
#include "support/companionworld.h"
#include "support/testutil.h"

namespace {
namespace octopus_test {

namespace {

using cw::I;
using cw::N;

const char kAssets[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\nskeleton octo octopus\nskeleton short chain bones 20\nmesh ink box size 4 4 4\n";

std::string OctoProp(const std::string &text) { return "      prop Octopus." + text + "\n"; }

// The octopus 20 at `at` (act 21, skinned model 22 with the skeleton
// `skel`), the gate 25 with its act 26 (`gate`, a mark by default) on brick
// 27, the ink mark 28.
std::string OctopusAt(const std::string &props, const std::string &skel = "octo", const std::string &at = "0 0 0",
                      const std::string &gate = MarkAct(26, "gateact")) {
  return "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at " + at + "\n    act Octopus 21\n      flags 0x2\n" +
         props +
         OctoProp("kapu id 25") + OctoProp("kapuact id 26") + OctoProp("ink id 28") +
         "    end\n    child VKSkeletonModel 22\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"" + skel + "\" \"\"\n    end\n  end\n"
         "  child VKBrick 25\n    flags 0x12\n  end\n"
         "  child VKBrick 27\n    flags 0x12\n" + gate + MarkAct(28, "ink") + "  end\n";
}

// A gate act that keeps running once started.
const std::string kRunningGate = "  act VKWait 26\n    prop VKWait.m_FlyBack int 100000\n  end\n";

// The octopus's five sounds (bricks 61 to 65, named after them).
const char kSoundAssets[] =
    "soundbank oc\n  sound s synth ping seconds 0.05\nend\n"
    "sfx moraj oc s\nsfx monster oc s\nsfx elkap oc s\nsfx eldob oc s\nsfx ink oc s\n";
std::string Sounds() {
  std::string s;
  const char *names[5] = {"moraj", "monster", "elkap", "eldob", "ink"};
  for (int i = 0; i < 5; i++)
    s += "  child VKSound " + I(61 + i) + "\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"" + names[i] +
         "\" \"\"\n    prop VKSound.m_Range real 100000\n  end\n";
  return s;
}
std::string SoundProps() {
  return OctoProp("morajsnd id 61") + OctoProp("monstersnd id 62") + OctoProp("elkapsnd id 63") +
         OctoProp("eldobsnd id 64") + OctoProp("inksnd id 65");
}

std::string World(const std::string &body) {
  return std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n"
         "    prop VKBrick.mtx at 0 5 -60\n  end\n" + body + "end\n";
}

// Frozen arms (no solver turn) with a ring that never lunges.
const std::string kStill = OctoProp("maxax int 0") + OctoProp("maxay int 0");

class OctopusFixture : public TracedGame {
 protected:
  std::string trace;
  VoiceNameLog voices;  // the sound system of the tests
  VKSoundSystem *was = nullptr;
  void SetUp() override {
    TracedGame::SetUp();
    was = vkSoundSystem;
    vkSoundSystem = &voices;
  }
  void TearDown() override {
    vkSoundSystem = was;
    TracedGame::TearDown();
  }
  // A bone's world position (the octopus's matrix as it stands).
  VKVect BoneAt(int k) {
    VKVect out;
    const VKVect b = Bone(k);
    B(20)->mtx.m_Value.Trf(VKVect{b.x, b.y, b.z, 1.0f}, out);
    return VKVect{out.x, out.y, out.z, 0};
  }
  // The level started and its first frame run (the acts come up in it).
  void Start(const std::string &text) {
    PlayNext(text);
    Frame();
  }
  Octopus *O() { return Obj<Octopus>(21); }
  VKBrick *B(int id) { return Obj<VKBrick>(id); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  std::string All() {
    trace += Take();
    return trace;
  }
  int Count(const std::string &s) { return testutil::count_of(All(), s); }
  // The rest position of a bone (the model at the origin, unturned).
  VKVect Bone(int k) {
    VKBone *b = Obj<VKSkeletonModel>(22)->GetBone(k);
    return b ? b->m_mGlobal.t : VKVect{};
  }
  void Put(int id, const VKVect &p) {
    B(id)->mtx.m_Value.t = VKVect{p.x, p.y, p.z, B(id)->mtx.m_Value.t.w};
    B(id)->InvalidatePos(0);
  }
  // The new values of a state field ("CLASS ID FIELD"), in order, from the
  // kit's state lines.
  std::vector<int> States(const std::string &field) {
    std::vector<int> out;
    const std::string all = All(), key = field + " ";
    for (size_t at = all.find(key); at != std::string::npos; at = all.find(key, at + 1)) {
      size_t arrow = all.find("-> ", at);
      out.push_back(std::atoi(all.c_str() + arrow + 3));
    }
    return out;
  }
  int32_t StoredSongs() {
    VKStorageItem item;
    int32_t v = 0;
    if (vkStorage.Find("Songs", item) && item.size == 4) std::memcpy(&v, item.buf, 4);
    return v;
  }
};

}  // namespace

// Refused without the arm bones (a 20-bone skeleton) or with a published
// arm that is none of 0 to 7.
TEST_F(OctopusFixture, RefusedWithoutBonesOrArm) {
  struct Case {
    std::string skel, props, why;
  } cases[] = {{"short", "", "the skeleton lacks the arm bones"},
               {"octo", OctoProp("pilview int 8"), "pilview is no arm"},
               {"octo", OctoProp("pilview int -1"), "pilview is no arm"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(c.props, c.skel)));
    EXPECT_FALSE(O()->IsOnFlag(VKF_ACTIVE));
    EXPECT_NE(All().find("Octopus 21: " + c.why), std::string::npos);
  }
  Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(OctoProp("pilview int 7"))));
  EXPECT_TRUE(O()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<VKSkeletonModel>(22)->m_nBoneNum, 133);
  // An accepted octopus opens its gate.
  B(25)->Deactivate();
  O()->Deactivate(1);
  O()->Activate(1);
  EXPECT_TRUE(B(25)->IsOnFlag(VKF_ACTIVE));
}

// The monster calls in every 512th watching frame (global 511, 1023, ..).
TEST_F(OctopusFixture, MonsterCallsEvery512Frames) {
  Start(std::string(kAssets) + kSoundAssets + "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n" +
        cw::Player(100, 0, 0, 0) + Sounds() + OctopusAt(kStill + SoundProps()) + "end\n");
  voices.Take();
  const struct {
    int32_t global;
    bool calls;
  } rows[] = {{509, false}, {510, true}, {511, false}, {1022, true}, {1534, true}, {766, false}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.global);
    O()->global = r.global;
    Frame();
    EXPECT_EQ(voices.Take(), r.calls ? std::vector<std::string>{"play monster loop 0"} : std::vector<std::string>{});
  }
}

// One solver step: the pitch error of the tip segment (45 degrees, 2^29
// angle units) shifted right by the solver shift: 1/16 with 4, 1/64 with
// 6; the bone angle never passes the limit, whatever the target.
TEST_F(OctopusFixture, SolverShiftAndLimits) {
  struct Case {
    int shift, maxax;
    float up;        // the aim point's height above the tip's base
    float behind;    // the aim point moved back along the arm
    int32_t pitch;   // expected aax of the tip
  } cases[] = {{4, 4000, 1, 0, 1 << 25}, {6, 4000, 1, 0, 1 << 23}, {4, 10, 1, 0, 655360}, {4, 10, -1, 0, -655360}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.maxax));
    Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(kStill)));  // the first frame keeps the rest pose
    Octopus *o = O();
    o->maxaxi = c.maxax * 65536;
    o->maxayi = 4000 * 65536;
    o->dp = VKVect{500, 0, 0, 0};
    const VKVect base = Bone(131), tip = Bone(132);
    const VKVect dir = tip - base;
    octopusModule.pilot[1] = VKVect{base.x + dir.x, base.y + c.up, base.z + dir.z, 0};
    o->accangle = c.shift;
    o->Tentacle(1);
    EXPECT_NEAR((double)octopusModule.aax[132], (double)c.pitch, 64.0);
    EXPECT_NEAR((double)octopusModule.aay[132], 0.0, 64.0);
  }
  // A target behind the arm: the yaw error is half a turn; five steps stay
  // within the limits.
  Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(kStill)));
  Octopus *o = O();
  o->maxaxi = 10 * 65536;
  o->maxayi = 20 * 65536;
  o->dp = VKVect{500, 0, 0, 0};
  for (int step = 0; step < 5; step++) {
    const VKVect base = Bone(131), tip = Bone(132);
    octopusModule.pilot[1] = base - (tip - base) * 3.0f + VKVect{0, 5, 0, 0};
    o->accangle = 4;
    o->Tentacle(1);
    for (int k = 111; k <= 132; k++) {
      EXPECT_LE(std::abs(octopusModule.aax[k]), 10 * 65536);
      EXPECT_LE(std::abs(octopusModule.aay[k]), 20 * 65536);
    }
  }
  EXPECT_EQ(std::abs(octopusModule.aay[132]), 20 * 65536);
}

// A player 1.99 above the tip of arm 1 is caught (the catch frame sends
// 'DAMG' 3, 'CTL0', 'STOP' and takes the camera); at 2.0 nothing happens.
TEST_F(OctopusFixture, CatchReach) {
  struct Case {
    float above;
    bool caught;
  } cases[] = {{1.99f, true}, {2.0f, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.above);
    Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(kStill)));
    Put(10, Bone(132) + VKVect{0, c.above, 0, 0});
    Take();
    trace.clear();
    Frame();
    EXPECT_EQ(octopusModule.tamad, c.caught ? 49 : 0);
    EXPECT_EQ(Count("player message 'DAMG' args 3 "), c.caught ? 1 : 0);
    EXPECT_EQ(Count("player message 'CTL0'"), c.caught ? 1 : 0);
    EXPECT_EQ(Count("player message 'STOP'"), c.caught ? 1 : 0);
    EXPECT_EQ(Count("catches the player with arm 1 bone 132"), c.caught ? 1 : 0);
  }
}

// The whip runs its steps in order: coil, squeeze, lift, the three shakes,
// the wait, letting go, straightening, the throw and the end; 'CTL1' goes
// to the player in the frame the throw reaches 110, and the arm is free in
// the next frame. The step that ends the whip (110 -> 0) recomputes the arm
// from its root bone: its bones already stand where their rotations put
// them.
TEST_F(OctopusFixture, WhipStepsInOrder) {
  Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(kStill + OctoProp("skubi1 real 0.5") +
                                                        OctoProp("skubi2 real 0.05"))));
  Put(10, Bone(132) + VKVect{0, 1.0f, 0, 0});
  int frames = 0;
  Frame();
  ASSERT_EQ(octopusModule.rantstate, 1);
  Put(10, VKVect{100, 0, 0, 0});  // the hold moves it; keep the next catch away
  while (octopusModule.rantstate != 0 && frames < 400) {
    Frame();
    frames++;
  }
  ASSERT_EQ(octopusModule.rantstate, 0);
  std::vector<VKVect> before;
  for (int k = 110; k <= 132; k++) before.push_back(Bone(k));
  Obj<VKSkeletonModel>(22)->GetBone(1)->SetMatrix();
  for (int k = 110; k <= 132; k++) {
    const VKVect now = Bone(k);
    EXPECT_EQ(now.x, before[k - 110].x) << k;
    EXPECT_EQ(now.y, before[k - 110].y) << k;
    EXPECT_EQ(now.z, before[k - 110].z) << k;
  }
  std::vector<int> named;
  for (int s : States("Octopus 21 rantstate"))
    if (!(s > 40 && s < 50) && !(s > 100 && s < 110)) named.push_back(s);
  EXPECT_EQ(named, (std::vector<int>{1, 3, 10, 11, 12, 13, 40, 50, 5, 100, 110, 0}));
  // 'CTL1' in the frame of "109 -> 110".
  const std::string all = All();
  const size_t at110 = all.find("rantstate 109 -> 110"), ctl1 = all.find("player message 'CTL1'");
  ASSERT_NE(at110, std::string::npos);
  ASSERT_NE(ctl1, std::string::npos);
  const std::string stamp = all.substr(all.rfind("frame ", at110), all.find(' ', all.rfind("frame ", at110) + 6) -
                                                                         all.rfind("frame ", at110));
  const size_t eol = all.find('\n', ctl1);
  EXPECT_NE(all.substr(ctl1, eol - ctl1).find("in " + stamp), std::string::npos) << stamp;
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(octopusModule.tamad, 0);
  EXPECT_EQ(O()->maxaxi, 0);
}

// The hold and the throw, with the player camera (the brick 4 with its
// act 3 over the camera 2) or a camera point 29 named by the octopus:
//  - the catch takes the camera: without a point the player camera's mode
//    is kept, set to 1 and unblocked; with one the point draws and the
//    player camera is left alone;
//  - while the arm holds (steps 1 to 99) the player stands at the mean of
//    bones r11, r11 - 3, - 5, - 7 and - 9 of the arm, facing along the hold's
//    normal, and is sent the body bend that swings by 0.7 each frame;
//  - the throw (steps 101 to 110) carries it 1.7 a frame away from the
//    octopus, level, and 0.2 down;
//  - the release gives the camera back (the kept mode, unblocked; or the
//    point off) with 'CTL1'.
TEST_F(OctopusFixture, HoldAndThrowPlaceThePlayerAndTakeTheCamera) {
  for (bool point : {false, true}) {
    SCOPED_TRACE(point ? "camera point" : "player camera");
    trace.clear();
    Start(std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n  child VKBrick 4\n    flags 0x12\n"
          "    act TRDaroderCamera 3\n      flags 0x2\n    end\n"
          "    child VKCamera 2\n      flags 0x32\n      prop VKBrick.mtx at 0 5 -60\n    end\n  end\n"
          "  child TRCamDrawPoint 29\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n" +
          cw::Player(100, 0, 0, 0) +
          OctopusAt(kStill + (point ? OctoProp("camerapoint id 29") : "") + OctoProp("dist_back real 2000"), "octo",
                    "3 2 -4") +
          "end\n");
    auto *cam = Obj<TRDaroderCamera>(3);
    ASSERT_EQ(trZuvoCameraControl, cam);
    auto *cp = Obj<TRCamDrawPoint>(29);
    ASSERT_EQ(cam->m_State, 0);
    cam->m_Blocking = 1;
    const VKMatrix body = B(20)->mtx.m_Value;
    const VKVect p0 = TRPoint(body.t);
    ASSERT_EQ(p0.x, 3.0f);
    Put(10, BoneAt(132) + VKVect{0, 1.0f, 0, 0});
    Frame();
    ASSERT_EQ(octopusModule.tamad, 49);
    EXPECT_EQ(cam->m_State, point ? 0 : 1);
    EXPECT_EQ(cam->m_Blocking, point ? 1 : 0);
    EXPECT_EQ((int32_t)cp->m_Drawing, point ? 1 : 0);
    cam->m_Blocking = 1;  // the release unblocks it again
    float bx = 2.0f, by = -2.0f;
    std::vector<std::string> bends;
    VKVect last = B(10)->mtx.m_Value.t, facing;
    int holds = 0, throws = 0;
    for (int f = 0; f < 400 && octopusModule.rantstate != 0; f++) {
      const int32_t rs = octopusModule.rantstate;
      const VKMatrix &m = B(10)->mtx.m_Value;
      const VKVect at = TRPoint(m.t);
      SCOPED_TRACE("step " + std::to_string(rs) + " frame " + std::to_string(f));
      if (f == 0) {
        // The catch frame: held where the catching bone is (the whip has
        // not run yet).
        VKVect bone;
        body.Trf(VKVect{Bone(132).x, Bone(132).y, Bone(132).z, 1.0f}, bone);
        EXPECT_NEAR(at.x, bone.x, 1e-4f);
        EXPECT_NEAR(at.y, bone.y, 1e-4f);
        EXPECT_NEAR(at.z, bone.z, 1e-4f);
      } else if (rs < Octopus::kThrow) {
        const int32_t r = octopusModule.r11;
        VKVect sum = Bone(r) + Bone(r - 3) + Bone(r - 5) + Bone(r - 7) + Bone(r - 9), mean;
        body.Trf(VKVect{sum.x * 0.2f, sum.y * 0.2f, sum.z * 0.2f, 1.0f}, mean);
        EXPECT_NEAR(at.x, mean.x, 1e-4f);
        EXPECT_NEAR(at.y, mean.y, 1e-4f);
        EXPECT_NEAR(at.z, mean.z, 1e-4f);
        holds++;
      } else if (rs == Octopus::kThrow) {
        EXPECT_EQ(at.x, last.x);  // straightened, not yet thrown
        EXPECT_EQ(at.y, last.y);
        EXPECT_EQ(at.z, last.z);
      } else {
        VKVect v = last - p0;
        v.Normalize();
        v = v * 1.7f;
        EXPECT_NEAR(at.x - last.x, v.x, 1e-4f);
        EXPECT_NEAR(at.y - last.y, -0.2f, 1e-4f);
        EXPECT_NEAR(at.z - last.z, v.z, 1e-4f);
        EXPECT_NEAR(O()->v.x, v.x, 1e-5f);
        EXPECT_EQ(O()->v.y, -0.2f);
        EXPECT_NEAR(O()->v.z, v.z, 1e-5f);
        throws++;
      }
      EXPECT_EQ(at.x, octopusModule.rantpos.x);
      EXPECT_EQ(at.y, octopusModule.rantpos.y);
      EXPECT_EQ(at.z, octopusModule.rantpos.z);
      // The hold's normal: half the victim's facing as the frame began, half
      // the normal of the arm's bones r11, r11 - 3 and r11 - 2 while it
      // holds, or the way from the victim back to the octopus once thrown.
      if (f > 0) {
        VKVect bones, face = facing;
        if (rs < Octopus::kThrow) {
          const int32_t r = octopusModule.r11;
          const VKVect P0 = BoneAt(r), P1 = BoneAt(r - 3), P2 = BoneAt(r - 2);
          bones.CrossProduct(P1 - P2, P0 - P2);
        } else {
          bones = p0 - last;
        }
        bones.Normalize();
        face.Normalize();
        const VKVect want = face * 0.5f + bones * 0.5f;
        EXPECT_NEAR(octopusModule.rantnormal.x, want.x, 1e-5f);
        EXPECT_NEAR(octopusModule.rantnormal.y, want.y, 1e-5f);
        EXPECT_NEAR(octopusModule.rantnormal.z, want.z, 1e-5f);
      }
      // Facing along the normal of the hold (its heading and elevation
      // turned by the engine's angle words and sine table).
      VKVect n = octopusModule.rantnormal;
      n.Normalize();
      if (f > 0) {
        EXPECT_NEAR(m.vz.x, n.x, 2e-3f);
        EXPECT_NEAR(m.vz.y, n.y, 2e-3f);
        EXPECT_NEAR(m.vz.z, n.z, 2e-3f);
      }
      bx += 0.7f * by;
      by -= 0.7f * bx;
      char w[64];
      std::snprintf(w, sizeof w, "player message 8 args %g %g ", (double)bx, (double)by);
      bends.push_back(w);
      if (rs != Octopus::kRelease) {
        EXPECT_EQ(cam->m_State, point ? 0 : 1);
        EXPECT_EQ((int32_t)cp->m_Drawing, point ? 1 : 0);
      }
      EXPECT_EQ(O()->state, (int)Octopus::WATCH);  // no lunge while it holds, though in the ring
      last = at;
      const VKVect &vz = B(10)->GetAbsMatrix().vz;
      facing = VKVect{vz.x, vz.y, vz.z, 0};
      Frame();
    }
    ASSERT_EQ(octopusModule.rantstate, 0);
    EXPECT_GT(holds, 100);
    EXPECT_EQ(throws, 10);
    EXPECT_EQ(cam->m_State, 0);
    EXPECT_EQ(cam->m_Blocking, point ? 1 : 0);
    EXPECT_EQ((int32_t)cp->m_Drawing, 0);
    EXPECT_EQ(Count("player message 'CTL1'"), 1);
    EXPECT_FALSE(Marked("gateact"));  // the gate's act runs for a held helper only
    // The bends, in order, one a frame of the hold.
    const std::string all = All();
    std::vector<std::string> sent;
    for (size_t at = all.find("player message 8 args"); at != std::string::npos;
         at = all.find("player message 8 args", at + 1))
      sent.push_back(all.substr(at, all.find('(', at) - at));
    ASSERT_EQ(sent.size(), bends.size());
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(sent[i], bends[i]) << i;
    EXPECT_EQ(sent.back(), bends.back());
  }
}

// The whip's steps as they set the holding arm's bones (Euler angles in
// radians): the coil (ranttarg, 0.3, 0), the squeeze half that on odd
// frames, the lift (ranttarg less skubi2 each frame, 0, 0) from skubi1 on,
// the shakes (0, 0, 0.02 per step) on the arm's 7th and 8th bones, the
// straightening four bones a frame at (0.1, 0, 0); the arm's angle limits
// halved while it holds; the squeeze ends with the monster's sound, the
// let-go with its own, the catch with its own.
TEST_F(OctopusFixture, WhipSetsTheArmsBones) {
  Start(std::string(kAssets) + kSoundAssets + "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n" +
        cw::Player(100, 0, 0, 0) + Sounds() +
        OctopusAt(OctoProp("maxax int 100") + OctoProp("maxay int 100") + OctoProp("skubi1 real 0.5") +
                  OctoProp("skubi2 real 0.05") + SoundProps()) +
        "end\n");
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play moraj loop 1"}));
  Put(10, BoneAt(132) + VKVect{0, 1.0f, 0, 0});
  Frame();
  ASSERT_EQ(octopusModule.rantstate, 1);
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play elkap loop 0"}));
  Put(10, VKVect{100, 0, 0, 0});
  const int first = 110, last = 132;
  auto bone = [&](int k) { return Obj<VKSkeletonModel>(22)->GetBone(k)->m_qLocal; };
  auto expect = [&](int k, float x, float y, float z, const std::string &what) {
    VKQuaternion q;
    q.FromRot(x, y, z);
    const VKQuaternion b = bone(k);
    EXPECT_NEAR(b.x, q.x, 1e-6f) << what << " bone " << k;
    EXPECT_NEAR(b.y, q.y, 1e-6f) << what << " bone " << k;
    EXPECT_NEAR(b.z, q.z, 1e-6f) << what << " bone " << k;
    EXPECT_NEAR(b.w, q.w, 1e-6f) << what << " bone " << k;
  };
  std::vector<int> steps;
  std::map<int, std::pair<int, int>> span;  // step: lowest and highest bone index it started a frame at
  std::map<int, int> frames;                // step: its frames
  for (int f = 0; f < 400 && octopusModule.rantstate != 0; f++) {
    const int32_t rs = octopusModule.rantstate, idx = octopusModule.rantidx;
    const float targ = octopusModule.ranttarg;
    if (!span.count(rs)) span[rs] = {idx, idx};
    span[rs] = {std::min(span[rs].first, idx), std::max(span[rs].second, idx)};
    frames[rs]++;
    Frame();
    const bool odd = (O()->global & 1) != 0;
    const int32_t now = octopusModule.rantstate;
    const std::string what = "step " + std::to_string(rs) + " frame " + std::to_string(f);
    if (steps.empty() || steps.back() != rs) steps.push_back(rs);
    switch (rs) {
      case 1:
        expect(idx, targ, 0.3f, 0, what);
        EXPECT_EQ(octopusModule.tamad, 1);
        break;
      case 3:
        expect(idx, odd ? targ * 0.5f : targ, 0.3f, 0, what);
        EXPECT_EQ(octopusModule.rantidx, now == 10 ? first : (odd ? idx : idx - 1)) << what;
        if (now == 10) {
          EXPECT_EQ(octopusModule.ranttarg, 0.5f);
          EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play monster loop 0"}));
        }
        break;
      case 10:
        EXPECT_EQ(octopusModule.ranttarg, targ - 0.05f);
        expect(idx, targ - 0.05f, 0, 0, what);
        break;
      case 11:
      case 12:
      case 13:
        expect(first + 6, 0, 0, (float)idx * 0.02f, what);
        expect(first + 7, 0, 0, (float)idx * 0.02f, what);
        EXPECT_EQ(octopusModule.rantidx, rs == 12 ? idx - 1 : idx + 1) << what;
        break;
      case 50:
        EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play eldob loop 0"}));
        EXPECT_EQ(octopusModule.rantidx, first);
        break;
      case 5:
        for (int k = idx; k < idx + 4 && k <= last; k++) expect(k, 0.1f, 0, 0, what);
        EXPECT_EQ(octopusModule.rantidx, std::min(idx + 4, last + 1)) << what;
        break;
      default:
        break;
    }
    if (now != 0) {
      EXPECT_EQ(O()->maxaxi, 100 * 32768) << what;
      EXPECT_EQ(O()->maxayi, 100 * 32768) << what;
    }
    if (rs != 3 && rs != 50) {
      EXPECT_TRUE(voices.Take().empty()) << what;
    }
  }
  ASSERT_EQ(octopusModule.rantstate, 0);
  EXPECT_EQ(O()->maxaxi, 100 * 65536);
  EXPECT_EQ(O()->maxayi, 100 * 65536);
  // The squeeze ran from the bone before the catch down to the arm's 9th
  // bone, the lift to its 7th, the shakes to 15 and -16 and back past 0.
  const std::vector<int> named = [&] {
    std::vector<int> out;
    for (int v : steps)
      if (!(v > 40 && v < 50) && !(v > 100 && v < 110)) out.push_back(v);
    return out;
  }();
  EXPECT_EQ(named, (std::vector<int>{1, 3, 10, 11, 12, 13, 40, 50, 5, 100, 110}));
  // Caught at the last bone: the coil runs over bones 131 and 132, the
  // squeeze back from 130 to the 9th bone, the lift up from the 1st to the
  // 6th (one bone every other frame), the shakes over 0 .. 15, 16 .. -15
  // and -16 .. 0, the straightening from the 1st bone four a frame.
  const struct {
    int step, lo, hi, frames;
  } runs[] = {{1, 131, 132, 2},     {3, first + 8, 130, 0}, {10, first, first + 5, 0}, {11, 0, 15, 16},
              {12, -15, 16, 32},    {13, -16, 0, 17},       {5, first, first + 20, 6}};
  for (const auto &r : runs) {
    SCOPED_TRACE(r.step);
    EXPECT_EQ(span[r.step].first, r.lo);
    EXPECT_EQ(span[r.step].second, r.hi);
    if (r.frames) {
      EXPECT_EQ(frames[r.step], r.frames);
    }
  }
  EXPECT_GE(frames[10], 11);  // two frames a bone
  EXPECT_EQ(octopusModule.r11, last);
}

// Where the catch holds: the bone before the arm's last when the last one
// caught, else the bone that caught; the whip turns up (0.8) when the bone
// is lower than the player, else down (-0.8).
TEST_F(OctopusFixture, CatchBoneAndWhipSense) {
  struct Row {
    int bone;
    float above;
    int32_t idx;
    float targ;
  } rows[] = {{132, 1.5f, 131, 0.8f}, {132, -1.5f, 131, -0.8f}, {125, 1.95f, 125, 0.8f}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.bone) + " " + std::to_string(r.above));
    Start(World(cw::Player(100, 0, 0, 0) + OctopusAt(kStill)));
    Put(10, BoneAt(r.bone) + VKVect{0, r.above, 0, 0});
    Frame();
    ASSERT_EQ(octopusModule.tamad, 49);
    EXPECT_EQ(octopusModule.rantidx, r.idx);
    EXPECT_EQ(octopusModule.rantbase, r.idx);
    EXPECT_EQ(octopusModule.ranttarg, r.targ);
    EXPECT_EQ(octopusModule.tamadkar, 1);
  }
}

// The rear-up frame by frame: the body rises by (0, 0.1, 0.2) a frame for
// 15 frames and sinks back over the next 15; its tilt speed grows by 2^23
// a frame for 7 frames, falls for 14, grows for 9; the ink sound at frame
// 5; after frame 31 the octopus stands as it stood.
TEST_F(OctopusFixture, RearUpRisesAndTilts) {
  Start(std::string(kAssets) + kSoundAssets + "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n" +
        cw::Player(100, 0, 0, 0) + Sounds() +
        OctopusAt(kStill + OctoProp("dist_forw real 100") + OctoProp("dist_back real 400") + SoundProps() +
                      OctoProp("tekmx real 0") + OctoProp("tekmy real 0") + OctoProp("tekmz real 0"),
                  "octo", "3 2 -4") +
        "end\n");
  const VKMatrix before = B(20)->mtx.m_Value;
  Put(10, VKVect{3 + 15, 2, -4, 0});
  Frame();  // the lunge
  ASSERT_EQ(O()->state, (int)Octopus::REAR);
  voices.Take();
  const ANGLE tax0 = O()->tax;
  int32_t itax = 0;
  ANGLE tax = tax0;
  float ay = 0, az = 0;
  for (int c = 1; c <= 30; c++) {
    SCOPED_TRACE(c);
    const VKMatrix body = B(20)->mtx.m_Value;
    Frame();
    // The arms aim at their middle bones of the rest pose, 3 lower while
    // the body rises, carried by the body as it stood, at the fast shift.
    for (int arm = 0; arm < 3; arm++) {
      const VKVect b = Bone((OctopusModule::bones[arm][1] + OctopusModule::bones[arm][2]) / 2);
      VKVect want;
      body.Trf(VKVect{b.x, b.y - (c <= 15 ? 3.0f : 0.0f), b.z, 1.0f}, want);
      EXPECT_NEAR(octopusModule.pilot[arm].x, want.x, 1e-4f) << arm;
      EXPECT_NEAR(octopusModule.pilot[arm].y, want.y, 1e-4f) << arm;
      EXPECT_NEAR(octopusModule.pilot[arm].z, want.z, 1e-4f) << arm;
    }
    EXPECT_EQ(O()->accangle, 4);
    EXPECT_EQ(octopusModule.pilot[3].GetLength(), 0.0f);  // three arms only
    EXPECT_EQ(O()->abs.x, 0.0f);
    if (c <= 15) {
      ay += 0.1f;
      az += 0.2f;
      itax += c <= 7 ? 8388608 : -8388608;
    } else {
      ay -= 0.1f;
      az -= 0.2f;
      itax += c <= 21 ? -8388608 : 8388608;
    }
    tax += (ANGLE)itax;
    EXPECT_EQ(O()->itax, itax);
    EXPECT_EQ(O()->tax, tax);
    EXPECT_NEAR(O()->abs.y, ay, 1e-5f);
    EXPECT_NEAR(O()->abs.z, az, 1e-5f);
    const VKVect at = B(20)->mtx.m_Value.t;
    EXPECT_NEAR(at.y, 2 + ay, 1e-5f);
    EXPECT_NEAR(at.z, -4 + az, 1e-5f);
    EXPECT_EQ(voices.Take(), c == 5 ? std::vector<std::string>{"play ink loop 0"} : std::vector<std::string>{});
  }
  EXPECT_EQ(O()->state, (int)Octopus::REAR);
  Frame();
  EXPECT_EQ(O()->state, (int)Octopus::WATCH);
  EXPECT_EQ(O()->c0, 0);
  EXPECT_EQ(O()->tax, tax0);
  EXPECT_EQ(O()->abs.y, 0.0f);
  EXPECT_EQ(O()->global, 0);
  const VKVect at = B(20)->mtx.m_Value.t;
  EXPECT_EQ(at.y, before.t.y);
  EXPECT_EQ(at.z, before.t.z);
}

// A catch while the octopus rears: the arm holds and whips, but the catch
// frame's messages never go (by the time it watches again the whip's first
// step has set the catch counter to 1).
TEST_F(OctopusFixture, CatchWhileRearingSendsNoCatchFrame) {
  Start(World(cw::Player(15, 0, 0, 0) +
              OctopusAt(kStill + OctoProp("dist_forw real 100") + OctoProp("dist_back real 400"))));
  ASSERT_EQ(O()->state, (int)Octopus::REAR);
  Put(10, BoneAt(132) + VKVect{0, 1.0f, 0, 0});
  Frame();
  EXPECT_EQ(octopusModule.rantstate, 1);
  EXPECT_EQ(octopusModule.tamad, 50);
  Frames(40);
  EXPECT_EQ(O()->state, (int)Octopus::WATCH);
  EXPECT_GT(octopusModule.rantstate, 1);
  EXPECT_EQ(Count("player message 'DAMG'"), 0);
  EXPECT_EQ(Count("player message 'CTL0'"), 0);
}

// The ink cloud grows along z around the sector's middle, by 1/30 of its
// depth a frame from the frame after the rear-up's fifth: a player 0.9, 1.9
// along z from the middle of a sector 4 deep is hurt in the cloud's 14th,
// 29th frame; 2.1 away never; the middle at once.
TEST_F(OctopusFixture, InkCloudGrowsAlongZ) {
  struct Row {
    float dz;
    int hit;     // the cloud's frame of the hit, 0 never
    float z = 0;  // the sector's middle
  } rows[] = {{0, 1}, {0.9f, 14}, {1.9f, 29}, {2.1f, 0}, {0.9f, 14, 10}, {-1.9f, 29, 10}};
  for (const Row &r : rows) {
    SCOPED_TRACE(N(r.z) + " " + N(r.dz));
    trace.clear();
    Start(World(cw::Player(15, 0, r.z + r.dz, 0) +
                OctopusAt(kStill + OctoProp("dist_forw real 100") + OctoProp("dist_back real 400") +
                          OctoProp("inksector id 30") + OctoProp("inkfreq int 1000")) +
                "  child VKModel 30\n    flags 0x12\n    prop VKBrick.mtx at 15 0 " + N(r.z) + "\n"
                "    prop VKModel.m_3dModelID resource GMDL \"ink\" \"\"\n  end\n"));
    O()->global = 2000;  // past inkfreq: one rear-up
    Frame();
    ASSERT_EQ(O()->state, (int)Octopus::REAR);
    for (int k = 1; k <= 4; k++) Frame();
    All();
    trace.clear();
    int hit = 0;
    for (int k = 1; k <= 40; k++) {
      Frame();
      if (!hit && Count("player message 'DAMG' args 1 ") > 0) hit = k - 1;  // the cloud starts the frame after
    }
    EXPECT_EQ(hit, r.hit);
    EXPECT_LE(Count("player message 'DAMG'"), 1);
    EXPECT_EQ(O()->inkfact, 0.0f);
  }
}

// The lunge turns the body toward the victim (its heading less 90
// degrees), from wherever the octopus stands, once the frames since the
// last rear-up (global) exceed inkfreq: not at inkfreq itself.
TEST_F(OctopusFixture, LungeAimsAfterItsWait) {
  struct Row {
    float x, z;  // the player from the octopus
    ANGLE tay;
  } rows[] = {{15, 0, (ANGLE)0 - 0x40000000u}, {0, 15, 0}, {0, -15, 0x80000000u}, {10, 10, (ANGLE)0 - 0x20000000u}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + " " + std::to_string(r.z));
    Start(World(cw::Player(3 + r.x, 2, -4 + r.z, 0) +
                OctopusAt(kStill + OctoProp("dist_forw real 100") + OctoProp("dist_back real 400") +
                              OctoProp("inkfreq int 5"),
                          "octo", "3 2 -4")));
    // Watching frames so far: 1 (global 1); frames 2 .. 5 bring it to 5.
    for (int f = 0; f < 4; f++) {
      Frame();
      ASSERT_EQ(O()->state, (int)Octopus::WATCH) << O()->global;
    }
    EXPECT_EQ(O()->global, 5);
    Frame();
    ASSERT_EQ(O()->state, (int)Octopus::REAR);
    EXPECT_NEAR((double)(int32_t)(O()->tay - r.tay), 0.0, 4096.0);
  }
}

// The lunge ring: within 20 of the octopus's height and inside the ring of
// squared distances (dist_forw 100, dist_back 400 or 1000): strict bounds.
TEST_F(OctopusFixture, LungeRingAndHeight) {
  struct Case {
    float x, y;
    int back;
    bool lunges;
    float at = 0;  // the octopus's height
  } cases[] = {{10, 0, 400, false}, {10.5f, 0, 400, true}, {19.9f, 0, 400, true}, {20, 0, 400, false},
               {1, 19.9f, 1000, true}, {1, 20, 1000, false}, {15, 15, 400, true, 15},
               {1, 34.9f, 1000, true, 15}, {1, -5, 1000, false, 15}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    Start(World(cw::Player(c.x, c.y, 0, 0) +
                OctopusAt(kStill + OctoProp("dist_forw real 100") + OctoProp("dist_back real " + I(c.back)), "octo",
                          "0 " + N(c.at) + " 0")));
    Frame();
    EXPECT_EQ(O()->state, c.lunges ? (int)Octopus::REAR : (int)Octopus::WATCH);
  }
}

// The body turns toward its target yaw by at most 19,660,800 angle units
// a frame (about 1.65 degrees) and toward its target pitch by at most
// 65,536,000, either way.
TEST_F(OctopusFixture, BodyTurnLimits) {
  struct Row {
    int32_t dy, dx;      // target minus current
    int32_t stepy, stepx;
  } rows[] = {{100000000, 0, 19660800, 0},   {-100000000, 0, -19660800, 0}, {19660800, 0, 19660800, 0},
              {1000, 0, 1000, 0},           {0, 200000000, 0, 65536000},   {0, -200000000, 0, -65536000},
              {0, 65536001, 0, 65536000}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.dy) + " " + std::to_string(r.dx));
    Start(World(cw::Player(0, 0, 200, 0) + OctopusAt(kStill)));
    Octopus *o = O();
    const ANGLE ay = o->ay, ax = o->ax;
    o->tay = (ANGLE)(ay + (ANGLE)r.dy);
    o->tax = (ANGLE)(ax + (ANGLE)r.dx);
    Frame();
    EXPECT_EQ(o->day, r.stepy);
    EXPECT_EQ(o->dax, r.stepx);
    EXPECT_EQ(o->ay, (ANGLE)(ay + (ANGLE)r.stepy));
    EXPECT_EQ(o->ax, (ANGLE)(ax + (ANGLE)r.stepx));
  }
}

// The rear-up: ink at frame 5 (the ink act fires, the cloud grows), the
// player inside the cloud is hurt once by 1.0; back to watching after 31
// frames.
TEST_F(OctopusFixture, RearUpAndInkOnce) {
  Start(World(cw::Player(15, 0, 0, 0) +
                 OctopusAt(kStill + OctoProp("dist_forw real 100") + OctoProp("dist_back real 400") +
                           OctoProp("inksector id 30") + OctoProp("inkfreq int 1000")) +
                 "  child VKModel 30\n    flags 0x12\n    prop VKBrick.mtx at 15 0 0\n"
                 "    prop VKModel.m_3dModelID resource GMDL \"ink\" \"\"\n  end\n"));
  O()->global = 2000;  // past inkfreq
  Frame();  // the lunge
  ASSERT_EQ(O()->state, (int)Octopus::REAR);
  Frames(4);
  EXPECT_FALSE(Marked("ink"));
  Frame();  // frame 5 of the rear-up
  EXPECT_TRUE(Marked("ink"));
  EXPECT_EQ(Count("player message 'DAMG'"), 0);
  Frame();
  EXPECT_EQ(Count("player message 'DAMG' args 1 "), 1);
  Frames(24);
  EXPECT_EQ(O()->state, (int)Octopus::REAR);
  Frame();
  EXPECT_EQ(O()->state, (int)Octopus::WATCH);
  EXPECT_EQ(O()->global, 0);
  EXPECT_EQ(Count("player message 'DAMG'"), 1);
}

// The aim points of the three watching arms, without sway (amplitudes 0):
// the arm's middle bone at rest scaled by pilmul, tekay lower, carried by
// the body's matrix turned about its y axis by +pilang degrees for arm 1
// and -pilang for arm 2. An aim point nearer than dist_att to the victim
// (the helper's place while the helper is near) is drawn toward it in
// proportion, dist / dist_att, and its solver shift runs from acamax up by
// dist x (acamin - acamax) / dist_att; farther, the shift is acamin. The
// published arm's point moves the pilot brick, its own turn kept.
TEST_F(OctopusFixture, AimPointsOfTheWatchingArms) {
  const VKVect t0{3, 2, -4, 0};
  auto aim = [&](int arm) {
    const int mid[3] = {(54 + 75) / 2, (110 + 132) / 2, (76 + 99) / 2};
    const VKVect b = Bone(mid[arm]);
    VKMatrix m;
    m.MakeIdentity();
    if (arm == 1) m.YRot(1.5707963f);
    if (arm == 2) m.YRot(-1.5707963f);
    VKVect out;
    m.Trf(VKVect{b.x * 3.0f, b.y * 3.0f - 0.5f, b.z * 3.0f, 1.0f}, out);
    return VKVect{out.x + t0.x, out.y + t0.y, out.z + t0.z, 0};
  };
  struct Row {
    const char *what;
    bool helper;     // the near one is the helper (the player stays far)
    float near;      // distance of the victim from arm 2's aim point (0: far from all)
    int shift;       // the solver shift of arm 2
  } rows[] = {{"far", false, 0, 14}, {"player at 5", false, 5, 9}, {"player at 7.5", false, 7.5f, 11},
              {"helper at 5", true, 5, 9}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Start(World(cw::Player(200, 0, 0, 0) +
                OctopusAt(kStill + OctoProp("pilmul real 3") + OctoProp("pilang real 90") + OctoProp("tekay real -0.5") +
                              OctoProp("tekmx real 0") + OctoProp("tekmy real 0") + OctoProp("tekmz real 0") +
                              OctoProp("dist_att real 10") + OctoProp("acamin int 14") + OctoProp("acamax int 4") +
                              OctoProp("pilview int 1"),
                          "octo", "3 2 -4") +
                "  child TRActor 50\n    flags 0x12\n    prop VKBrick.mtx at 7 7 7 0 30 0\n"
                "    act OctopusPilot 51\n      flags 0x2\n    end\n  end\n"));
    const VKVect a2 = aim(2), off{0.6f * r.near, 0, 0.8f * r.near, 0};
    if (r.near > 0 && !r.helper) Put(10, a2 + off);
    if (r.helper) {
      O()->helper = 1;
      O()->helper_pos = a2 + off;
    }
    Frames(2);
    for (int arm = 0; arm < 3; arm++) {
      SCOPED_TRACE(arm);
      VKVect want = aim(arm);
      if (arm == 2 && r.near > 0) want = a2 + off - off * (r.near / 10.0f);
      EXPECT_NEAR(octopusModule.pilot[arm].x, want.x, 1e-3f);
      EXPECT_NEAR(octopusModule.pilot[arm].y, want.y, 1e-3f);
      EXPECT_NEAR(octopusModule.pilot[arm].z, want.z, 1e-3f);
    }
    EXPECT_EQ(O()->accangle, r.shift);
    EXPECT_EQ(octopusModule.tamad, 0);
    EXPECT_EQ(octopusModule.viewpar.x, octopusModule.pilot[1].x);
    EXPECT_EQ(octopusModule.viewpar.y, octopusModule.pilot[1].y);
    EXPECT_EQ(octopusModule.viewpar.z, octopusModule.pilot[1].z);
    const VKMatrix &pm = B(50)->mtx.m_Value;
    EXPECT_EQ(pm.t.x, octopusModule.viewpar.x);
    EXPECT_EQ(pm.t.y, octopusModule.viewpar.y);
    EXPECT_EQ(pm.t.z, octopusModule.viewpar.z);
    EXPECT_NEAR(pm.vx.x, 0.8660254f, 1e-4f);  // its own turn of 30 degrees kept
    EXPECT_NEAR(pm.vz.z, 0.8660254f, 1e-4f);
    EXPECT_NEAR(std::fabs(pm.vx.z), 0.5f, 1e-4f);
  }
}

// --- the helper dolphin -----------------------------------------------------------------

namespace {

// The helper dolphin 40 (DelfinAnim 41, actor 1, its one-point path 44;
// TRHelperDaroder 42 with first dialogue 10): entry 45, cave 46, catch
// point 47, stone 48, stone act 49.
std::string Helper(float x, float z, const VKVect &cave, const std::string &octo = "") {
  return "  child TRActor 40\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " 0 " + N(z) +
         "\n    child VKSkeletonModel 43\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n"
         "    act DelfinAnim 41\n      flags 0x2\n" + cw::Prop("DelfinAnim", "dialogact int 1") +
         cw::Prop("DelfinAnim", "model id 43") + cw::Prop("DelfinAnim", "maxspeed real 0.3") +
         cw::Prop("DelfinAnim", "maxford real 0.2") +
         cw::Prop("DelfinAnim", "path id 44") + cw::Prop("DelfinAnim", "boxx real 0") +
         cw::Prop("DelfinAnim", "boxy real 0") + cw::Prop("DelfinAnim", "boxz real 0") +
         "    end\n    act TRHelperDaroder 42\n      flags 0x2\n" +
         cw::Prop("TRHelperDaroder", "m_Entry id 45") + cw::Prop("TRHelperDaroder", "m_Cave id 46") +
         cw::Prop("TRHelperDaroder", "m_Catch id 47") + cw::Prop("TRHelperDaroder", "m_Stone id 48") +
         cw::Prop("TRHelperDaroder", "m_StoneAct id 49") + cw::Prop("TRHelperDaroder", "m_DaroderAct id 41") +
         cw::Prop("TRHelperDaroder", "m_Dialog1 int 10") + octo + "    end\n  end\n"
         "  child VKPath 44\n    flags 0x12\n    prop VKPath.m_Points vects " + N(x) + " 0 " + N(z) + "\n  end\n"
         "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 0 25 0\n  end\n"
         "  child VKBrick 46\n    flags 0x12\n    prop VKBrick.mtx at " + N(cave.x) + " " + N(cave.y) + " " +
         N(cave.z) + "\n  end\n  child VKBrick 47\n    flags 0x12\n  end\n"
         "  child VKBrick 48\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -30\n" + MarkAct(49, "stone") + "  end\n";
}

class HelperFixture : public OctopusFixture {
 protected:
  TRHelperDaroder *H() { return Obj<TRHelperDaroder>(42); }
  DelfinAnim *D() { return Obj<DelfinAnim>(41); }
  int32_t Songs() { return trZuvoAct ? trZuvoAct->m_SongsFriends : 0; }
  int32_t Next() { return dlgactptr && dlgactptr->m_actndlg ? dlgactptr->m_actndlg[1] : -1; }
  // Frames run until the predicate holds, at most `most`: how many ran;
  // -1 when it never held.
  template <class F>
  int FramesUntil(F holds, int most) {
    for (int n = 0; n < most; n++) {
      if (holds()) return n;
      Frame();
    }
    return holds() ? most : -1;
  }
};

}  // namespace

// The story from the start: nothing before the tank is cleared; a talk
// after it starts the guide along its path; at its end the dolphin follows
// a player near the entry, and at the cave it stays: the cave bit stored,
// the next dialogue the sixth.
TEST_F(HelperFixture, StoryWaitGuideFollowCave) {
  Start(World(cw::Player(3, 0, 0, 0x80000) + cw::Driver(5) + Helper(0, 0, VKVect{200, 0, 0, 0})));
  Frames(3);
  EXPECT_EQ(H()->m_Status, 0);
  EXPECT_EQ(Next(), 0);  // no dialogue chosen before the tank is cleared
  // A talk that ends before the tank is cleared starts nothing.
  TRSend(B(40), TRMSG_SONR);
  ASSERT_NE(FramesUntil([&] { return D()->status == DelfinAnim::TALK; }, 60), -1);
  ASSERT_NE(FramesUntil([&] { return D()->status != DelfinAnim::TALK; }, 900), -1);
  Frames(2);
  trZuvoAct->m_SongsFriends |= TRSTORY_SHARKTANK;
  Frames(3);
  EXPECT_EQ(H()->m_Status, 0);
  EXPECT_EQ(Next(), 13);
  TRSend(B(40), TRMSG_SONR);  // the player talks to it
  ASSERT_NE(FramesUntil([&] { return D()->status == DelfinAnim::TALK; }, 5), -1);
  // The guide starts once the talk is over (its five frames), not while it
  // runs.
  int talking = 0;
  ASSERT_NE(FramesUntil(
                [&] {
                  if (D()->status == DelfinAnim::TALK) {
                    EXPECT_EQ(H()->m_Status, 0);
                    talking++;
                  }
                  return H()->m_Status == 1;
                },
                900),
            -1)
      << All();
  EXPECT_GE(talking, 4);
  EXPECT_EQ(D()->status, DelfinAnim::PATH);
  // The path's one point is where the dolphin is: the path ends, the
  // player is within 10 of the point 25 below the entry: it follows. Not
  // while the dolphin is on its path.
  ASSERT_NE(FramesUntil(
                [&] {
                  if (D()->status == DelfinAnim::PATH) {
                    EXPECT_EQ(H()->m_Status, 1);
                  }
                  return H()->m_Status == 2;
                },
                300),
            -1);
  EXPECT_EQ(D()->status, DelfinAnim::TOTARGET);
  EXPECT_EQ(Next(), 15);
  EXPECT_TRUE(Songs() & TRSTORY_HELPER_SHOWN);
  EXPECT_FALSE(StoredSongs() & TRSTORY_HELPER_SHOWN);  // in memory only
  // At the cave (within 50): stays, stores the cave bit, task 1 done.
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_FALSE(taskmanp->TaskGetDone(1));
  // 50.5 from the cave: not yet (it swims toward the player, away from it).
  B(40)->mtx.m_Value.t = VKVect{149.5f, 0, 0, B(40)->mtx.m_Value.t.w};
  Obj<TRActor>(40)->m_Pos = VKVect{149.5f, 0, 0, 0};
  B(40)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(H()->m_Status, 2);
  B(40)->mtx.m_Value.t = VKVect{160, 0, 0, B(40)->mtx.m_Value.t.w};
  Obj<TRActor>(40)->m_Pos = VKVect{160, 0, 0, 0};
  B(40)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(H()->m_Status, 3);
  EXPECT_EQ(Next(), 16);
  EXPECT_EQ(StoredSongs() & (TRSTORY_HELPER_CAVE | TRSTORY_HELPER_SHOWN), TRSTORY_HELPER_CAVE | TRSTORY_HELPER_SHOWN);
  EXPECT_EQ(D()->status, DelfinAnim::IDLE);
  EXPECT_EQ(D()->move.m_base.x, 200.0f);  // its home the cave
  EXPECT_EQ(D()->move.m_base.z, 0.0f);
  EXPECT_TRUE(taskmanp->TaskGetDone(1));
  EXPECT_EQ(Count("task 1 done"), 1);
  EXPECT_FALSE(taskmanp->TaskGetDone(2));
  EXPECT_EQ(States("TRHelperDaroder 42 m_Status"), (std::vector<int>{1, 2, 3}));
}

// Resuming from the songs word: shown but not at the cave, the dolphin
// waits at the entry (2); at the cave, at the cave (3). The stone goes
// once the octopus is opened.
TEST_F(HelperFixture, ResumesFromTheSongs) {
  struct Case {
    int32_t songs;
    int status, next;
    float x;
  } cases[] = {{TRSTORY_HELPER_SHOWN, 2, 15, 0}, {TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE, 3, 16, 70},
               {TRSTORY_OCTOPUS, 0, 0, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.songs);
    Start(World(cw::Player(0, 0, 50, c.songs) + cw::Driver(5) + Helper(5, 0, VKVect{70, 0, 0, 0})));
    EXPECT_EQ(H()->m_Status, c.status);
    EXPECT_EQ(Next(), c.next);
    EXPECT_NEAR(B(40)->mtx.m_Value.t.x, c.x, 0.5f);
    EXPECT_NEAR(Obj<TRActor>(40)->m_Pos.x, c.x, 0.5f);
    EXPECT_EQ(Marked("stone"), (c.songs & TRSTORY_OCTOPUS) != 0);
    Frame();
    EXPECT_EQ(B(48) == nullptr, (c.songs & TRSTORY_OCTOPUS) != 0);  // the stone goes
  }
}

// Resumed after the helper has shown the way, its tasks are undone unless
// the player holds the power-sonar star: tasks 1 and 2 before the cave,
// task 2 at the cave; a helper that has not shown the way undoes nothing.
TEST_F(HelperFixture, ResumingUndoesTheTasks) {
  struct Row {
    int32_t songs, gifts;
    bool one, two;  // tasks 1 and 2 still done afterwards
    int status;     // the story state it resumes at
  } rows[] = {{TRSTORY_HELPER_SHOWN, 0, false, false, 2},
              {TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE, 0, true, false, 3},
              {TRSTORY_HELPER_SHOWN, 0x100, true, true, 2},
              {TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE, 0x100, true, true, 3},
              {TRSTORY_HELPER_SHOWN, 0x1, false, false, 2},
              {0, 0, true, true, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.songs) + " gifts " + std::to_string(r.gifts));
    Start(World(cw::Player(0, 0, 50, r.songs) + cw::Driver(5) + Helper(5, 0, VKVect{70, 0, 0, 0})));
    ASSERT_NE(taskmanp, nullptr);
    taskmanp->TaskDone(1, -1);
    taskmanp->TaskDone(2, -1);
    trZuvoAct->m_Gifts = r.gifts;
    H()->m_Status = TRHelperDaroder::HELD;
    H()->Deactivate(1);
    H()->Activate(1);
    EXPECT_EQ(H()->m_Status, r.status);
    EXPECT_EQ(taskmanp->TaskGetDone(1) != 0, r.one);
    EXPECT_EQ(taskmanp->TaskGetDone(2) != 0, r.two);
  }
}

// Without the octopus opened, the helper at the end of its path waits and
// names its fourth dialogue, whether or not the player is near; once the
// octopus is open it follows a player near the point 25 below the entry.
TEST_F(HelperFixture, WaitsAtTheEntryTillTheOctopusIsOpen) {
  Start(World(cw::Player(0, 0, 0, TRSTORY_SHARKTANK) + cw::Driver(5) + Helper(0, 0, VKVect{200, 0, 0, 0})));
  Frames(2);
  TRSend(B(40), TRMSG_SONR);
  ASSERT_NE(FramesUntil([&] { return H()->m_Status == TRHelperDaroder::GUIDING; }, 900), -1);
  ASSERT_NE(FramesUntil([&] { return D()->status != DelfinAnim::PATH; }, 300), -1);
  Frames(3);
  EXPECT_EQ(H()->m_Status, TRHelperDaroder::GUIDING);
  EXPECT_EQ(Next(), 14);
  EXPECT_TRUE(Songs() & TRSTORY_HELPER_SHOWN);
  trZuvoAct->m_SongsFriends |= TRSTORY_OCTOPUS;
  TRSetLocalPos(B(10), VKVect{50, 0, 0, 0});  // far from the entry
  B(10)->InvalidatePos(0);
  Frames(2);
  EXPECT_EQ(H()->m_Status, TRHelperDaroder::GUIDING);
  EXPECT_EQ(Next(), 15);
  TRSetLocalPos(B(10), VKVect{0, 0, 0, 0});
  B(10)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(H()->m_Status, TRHelperDaroder::FOLLOWING);
  EXPECT_EQ(Next(), 15);
}

// Waiting at the entry with the sixth dialogue already next, the helper
// follows at once, the octopus closed and the player far.
TEST_F(HelperFixture, SixthDialogueFollowsAtOnce) {
  Start(World(cw::Player(0, 0, 0, TRSTORY_SHARKTANK) + cw::Driver(5) + Helper(0, 0, VKVect{200, 0, 0, 0})));
  Frames(2);
  TRSend(B(40), TRMSG_SONR);
  ASSERT_NE(FramesUntil([&] { return H()->m_Status == TRHelperDaroder::GUIDING; }, 900), -1);
  ASSERT_NE(FramesUntil([&] { return D()->status != DelfinAnim::PATH; }, 300), -1);
  TRSetLocalPos(B(10), VKVect{50, 0, 0, 0});
  B(10)->InvalidatePos(0);
  Frames(2);
  ASSERT_EQ(H()->m_Status, TRHelperDaroder::GUIDING);
  dlgactptr->m_actndlg[1] = 16;
  Frame();
  EXPECT_EQ(H()->m_Status, TRHelperDaroder::FOLLOWING);
  EXPECT_EQ(Next(), 15);
}

// At the cave with the sixth dialogue next, the helper calls the player
// (a 'SONR' to itself, which starts its talk) only while the player is
// nearer than 20 to the catch point (0, 0, 0), lower than 10 above it and
// turned more than 150 degrees away from the stone at (0, 0, -30).
TEST_F(HelperFixture, CatchPointCallsThePlayer) {
  struct Row {
    float x, y, z, yaw;  // the player, turned by yaw degrees about y
    bool talks;
  } rows[] = {
      {0, 0, 10, 0, true},     {0, 0, 19.9f, 0, true}, {0, 0, 20, 0, false},  {14.2f, 0, 14.2f, 0, false},
      {0, 9.9f, 5, 0, true},   {0, 10, 5, 0, false},   {0, 0, 10, 29, true},  {0, 0, 10, 31, false},
      {0, 0, 10, -29, true},   {0, 0, 10, 180, false},  {10, 0, 0, 15, false}, {10, 0, 0, -15, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(N(r.x) + " " + N(r.y) + " " + N(r.z) + " yaw " + N(r.yaw));
    std::string player = cw::Player(r.x, r.y, r.z, TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE);
    const std::string at = "at " + N(r.x) + " " + N(r.y) + " " + N(r.z) + "\n";
    player.replace(player.find(at), at.size(), "at " + N(r.x) + " " + N(r.y) + " " + N(r.z) + " 0 " + N(r.yaw) + " 0\n");
    Start(World(player + cw::Driver(5) + Helper(5, 0, VKVect{70, 0, 0, 0})));
    ASSERT_EQ(Next(), 16);
    const int n = FramesUntil([&] { return D()->status == DelfinAnim::TALK; }, 4);
    EXPECT_EQ(n != -1, r.talks) << n;
  }
  // Another dialogue next: no call.
  Start(World(cw::Player(0, 0, 50, TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE) + cw::Driver(5) +
              Helper(5, 0, VKVect{70, 0, 0, 0})));
  dlgactptr->m_actndlg[1] = 15;
  TRSetLocalPos(B(10), VKVect{0, 0, 10, 0});
  B(10)->InvalidatePos(0);
  EXPECT_EQ(FramesUntil([&] { return D()->status == DelfinAnim::TALK; }, 4), -1);
}

// The talk at the cave (6): nothing while the dolphin talks; after it the
// helper is back at the cave (3) with the stone (0, 0, -30) as the
// dolphin's resting place and its dialogue actor 0, so that it no longer
// calls the player; with an octopus act named, the octopus learns of the
// helper and that it is near, and where; without one nothing else changes.
TEST_F(HelperFixture, TalkAtTheCaveEndsAtTheStone) {
  for (bool octopus : {false, true}) {
    SCOPED_TRACE(octopus ? "with the octopus" : "alone");
    Start(World(cw::Player(0, 0, 10, TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE) + cw::Driver(5) +
                (octopus ? OctopusAt(kStill) : "") +
                Helper(5, 0, VKVect{70, 0, 0, 0}, octopus ? cw::Prop("TRHelperDaroder", "m_OctoAct id 21") : "")));
    ASSERT_EQ(H()->m_Status, 3);
    ASSERT_EQ(D()->move.m_base.x, 70.0f);
    ASSERT_NE(FramesUntil([&] { return H()->m_Status == TRHelperDaroder::TALKING; }, 5), -1);
    EXPECT_EQ(D()->status, DelfinAnim::TALK);
    const int talking = FramesUntil([&] { return H()->m_Status != TRHelperDaroder::TALKING; }, 900);
    ASSERT_NE(talking, -1);
    EXPECT_EQ(H()->m_Status, TRHelperDaroder::AT_CAVE);
    EXPECT_NE(D()->status, DelfinAnim::TALK);
    const VKVect base = D()->move.m_base;
    EXPECT_EQ(base.x, 0.0f);
    EXPECT_EQ(base.y, 0.0f);
    EXPECT_EQ(base.z, -30.0f);
    EXPECT_EQ(D()->gx, 0.0f);  // its goal its new home
    EXPECT_EQ(D()->gz, -30.0f);
    EXPECT_EQ((int32_t)D()->props->dialogact, 0);
    Frames(5);  // the player still stands at the catch point: no further call
    EXPECT_EQ(H()->m_Status, TRHelperDaroder::AT_CAVE);
    EXPECT_NE(D()->status, DelfinAnim::TALK);
    if (octopus) {
      EXPECT_EQ(O()->octHelper.Get(), H());
      EXPECT_EQ(O()->trHelper.Get(), B(40));
      EXPECT_EQ(O()->helper, 1);
      const VKVect at = B(40)->GetAbsMatrix().t;
      EXPECT_EQ(O()->helper_pos.x, at.x);
      EXPECT_EQ(O()->helper_pos.z, at.z);
    }
    // Off, the dolphin gets its dialogue actor back.
    H()->Deactivate(1);
    EXPECT_EQ((int32_t)D()->props->dialogact, 1);
  }
  EXPECT_EQ(States("TRHelperDaroder 42 m_Status"), (std::vector<int>{3, 6, 3, 3, 6, 3}));
}

// A player caught while the helper waits at the cave sets the helper free
// (5): it stands at the cave again (3), its dolphin running, and the
// octopus no longer counts it near.
TEST_F(HelperFixture, PlayerCaughtWhileTheHelperWaits) {
  Start(World(cw::Player(100, 0, 0, TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE) + cw::Driver(5) + OctopusAt(kStill) +
              Helper(0, 0, VKVect{70, 0, 0, 0}, cw::Prop("TRHelperDaroder", "m_OctoAct id 21"))));
  ASSERT_EQ(H()->m_Status, TRHelperDaroder::AT_CAVE);
  ASSERT_EQ(O()->helper, 1);
  D()->move.SetBase(VKVect{0, 0, -30, 0});  // resting at the stone, not to be talked to
  D()->gx = 0;
  D()->gz = -30;
  D()->props->dialogact = 0;
  Put(10, BoneAt(132) + VKVect{0, 1.0f, 0, 0});
  Frame();
  ASSERT_EQ(octopusModule.tamad, 49);
  EXPECT_EQ(O()->state, (int)Octopus::WATCH);
  EXPECT_EQ(H()->m_Status, TRHelperDaroder::AT_CAVE);
  EXPECT_EQ(States("TRHelperDaroder 42 m_Status"), (std::vector<int>{3, 5, 3}));
  EXPECT_EQ(O()->helper, 0);  // set free: not near until its next frame at the cave
  EXPECT_TRUE(D()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(D()->move.m_base.x, 70.0f);
  EXPECT_EQ(D()->move.m_base.z, 0.0f);
  EXPECT_EQ(D()->gx, 70.0f);  // its goal its home
  EXPECT_EQ(D()->gz, 0.0f);
  EXPECT_EQ((int32_t)D()->props->dialogact, 1);
  EXPECT_TRUE(B(25)->IsOnFlag(VKF_ACTIVE));  // the gate stays: the player is no helper
}

// Following to the cave (2), the helper gives up once the player is more
// than 100 from the entry (0, 25, 0) (squared 10000, strict): back to the
// entry (1), the fifth dialogue next. It follows again once the player is
// nearer than 10 to the point 25 below the entry (squared 100, strict).
TEST_F(HelperFixture, LeaveAndFollowRanges) {
  Start(World(cw::Player(0, 25, 100, TRSTORY_HELPER_SHOWN | TRSTORY_OCTOPUS) + cw::Driver(5) +
              Helper(5, 0, VKVect{70, 0, 0, 0})));
  auto playerAt = [&](float x, float y, float z) {
    TRSetLocalPos(B(10), VKVect{x, y, z, 0});
    B(10)->InvalidatePos(0);
    Frame();
  };
  EXPECT_EQ(H()->m_Status, 2);  // exactly 100 away
  D()->move.SetBase(VKVect{70, 0, 0, 0});
  dlgactptr->m_actndlg[1] = 99;
  playerAt(0, 25, 100.5f);
  EXPECT_EQ(H()->m_Status, 1);
  EXPECT_EQ(Next(), 15);
  EXPECT_EQ(D()->status, DelfinAnim::IDLE);
  EXPECT_EQ(D()->move.m_base.x, 0.0f);  // back to idle at the entry (0, 25, 0)
  EXPECT_EQ(D()->move.m_base.y, 25.0f);
  EXPECT_EQ(D()->move.m_base.z, 0.0f);
  EXPECT_EQ(D()->gx, 0.0f);  // its goal its home
  EXPECT_EQ(D()->gz, 0.0f);
  const struct {
    float x, y, z;
    int status;
  } rows[] = {{0, 0, 10, 1}, {0, 25, 5, 1}, {7.1f, 0, 7.1f, 1}, {0, 0, 9.9f, 2}};
  for (const auto &r : rows) {
    SCOPED_TRACE(N(r.x) + " " + N(r.y) + " " + N(r.z));
    playerAt(r.x, r.y, r.z);
    EXPECT_EQ(H()->m_Status, r.status);
    EXPECT_EQ(Next(), 15);
  }
  EXPECT_EQ(D()->status, DelfinAnim::TOTARGET);
}

// The octopus catches the helper waiting at the cave above an arm's tip:
// the helper is taken (4, then 7, its dolphin act stopped), the gate
// closes and the songs word is stored with 0x100000; at the release the
// helper is set free (5, then 3) and the bit is cleared in memory only.
TEST_F(HelperFixture, OctopusCatchesTheHelper) {
  // The rest place of arm 1's tip: its base bone near the root, 23 bones out.
  const float bx = -1.14f, bz = 2.76f, len = std::sqrt(bx * bx + bz * bz);
  VKVect tip{bx, 0, bz, 0};
  for (int i = 0; i < 23; i++) tip += VKVect{bx / len, 0, bz / len, 0};
  const VKVect cave = tip + VKVect{0, 1.5f, 0, 0};
  Start(World(cw::Player(100, 0, 0, TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE | TRSTORY_SHARKTANK) + cw::Driver(5) +
                 OctopusAt(kStill, "octo", "0 0 0", kRunningGate) +
                 Helper(0, 0, cave, cw::Prop("TRHelperDaroder", "m_OctoAct id 21"))));
  EXPECT_NEAR((Bone(132) - tip).GetLength(), 0.0f, 1e-3f);
  ASSERT_EQ(H()->m_Status, 3);
  ASSERT_NE(taskmanp, nullptr);
  EXPECT_FALSE(taskmanp->TaskGetDone(2));
  ASSERT_NE(FramesUntil([&] { return H()->m_Status == TRHelperDaroder::HELD; }, 10), -1);
  EXPECT_TRUE(taskmanp->TaskGetDone(2));
  EXPECT_EQ(O()->state, (int)Octopus::HELPER_HELD);
  EXPECT_FALSE(D()->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(B(25)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(StoredSongs() & TRSTORY_OCTOPUS_SCENE);
  EXPECT_EQ(Count("catches the helper"), 1);
  EXPECT_EQ(Count("player message 'DAMG'"), 0);  // the player is not the victim
  // Held, the helper's brick is where the octopus holds it, every frame
  // after the catch (in the catch frame its dolphin act, still running,
  // moved it after the hold); the gate's act runs while the arm holds, and
  // the throw opens the gate and stops the act.
  int held = 0, checks = 0, thrown = 0;
  ASSERT_NE(FramesUntil(
                [&] {
                  const int32_t rs = octopusModule.rantstate;
                  if (checks++ > 0 && rs != 0) {
                    const VKVect at = B(40)->mtx.m_Value.t, hold = octopusModule.rantpos;
                    EXPECT_EQ(at.x, hold.x);
                    EXPECT_EQ(at.y, hold.y);
                    EXPECT_EQ(at.z, hold.z);
                    held++;
                    SCOPED_TRACE(rs);
                    EXPECT_EQ(Obj<VKAct>(26)->IsOnFlag(VKF_ACTIVE) != 0, rs <= Octopus::kThrow);
                    EXPECT_EQ(B(25)->IsOnFlag(VKF_ACTIVE) != 0, rs > Octopus::kThrow);
                    thrown += rs > Octopus::kThrow;
                  }
                  return H()->m_Status == TRHelperDaroder::AT_CAVE;
                },
                400),
            -1);
  EXPECT_GT(held, 100);
  EXPECT_EQ(thrown, 10);
  EXPECT_EQ(O()->state, (int)Octopus::WATCH);
  EXPECT_TRUE(D()->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(B(25)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Songs() & TRSTORY_OCTOPUS_SCENE);
  EXPECT_TRUE(StoredSongs() & TRSTORY_OCTOPUS_SCENE);
  EXPECT_EQ(States("TRHelperDaroder 42 m_Status"), (std::vector<int>{3, 4, 7, 5, 3}));
}

// Without the cave bit in the songs word, a caught and released helper is
// left in its own story state: the octopus writes the helper's state only
// once the helper has reached the cave.
TEST_F(HelperFixture, HelperStateLeftAloneWithoutTheCaveBit) {
  const float bx = -1.14f, bz = 2.76f, len = std::sqrt(bx * bx + bz * bz);
  VKVect tip{bx, 0, bz, 0};
  for (int i = 0; i < 23; i++) tip += VKVect{bx / len, 0, bz / len, 0};
  Start(World(cw::Player(100, 0, 0, TRSTORY_HELPER_SHOWN | TRSTORY_HELPER_CAVE | TRSTORY_SHARKTANK) + cw::Driver(5) +
              OctopusAt(kStill, "octo", "0 0 0", kRunningGate) +
              Helper(0, 0, tip + VKVect{0, 1.5f, 0, 0}, cw::Prop("TRHelperDaroder", "m_OctoAct id 21"))));
  ASSERT_EQ(H()->m_Status, 3);
  trZuvoAct->m_SongsFriends &= ~TRSTORY_HELPER_CAVE;
  ASSERT_NE(FramesUntil([&] { return O()->state == (int)Octopus::HELPER_HELD; }, 10), -1);
  ASSERT_NE(FramesUntil([&] { return O()->state == (int)Octopus::WATCH; }, 400), -1);
  EXPECT_EQ(States("TRHelperDaroder 42 m_Status"), (std::vector<int>{3}));
  EXPECT_EQ(H()->m_Status, TRHelperDaroder::AT_CAVE);
}

}  // namespace octopus_test
}  // namespace
