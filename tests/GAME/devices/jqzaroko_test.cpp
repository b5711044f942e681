// The lock-stone pile: which power-sonar hits bring it down, the weaker
// ones and those without payload, the collapse's timeline (fade in frames
// 52 to 76, done in frame 77, flag 0x80000), the fall at activation after a
// restore, and a pile larger than its layout holds.
#include "GAME/devices/jqzaroko.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "support/testutil.h"

namespace {
namespace jqzaroko_test {

namespace {

std::string I(int v) { return std::to_string(v); }

const char kResources[] =
    "texture grey solid size 8 8 color 0.5 0.5 0.5\nmaterial plain texture grey\n"
    "mesh rock box size 1 1 1 material plain\n";

// A moving model `id` at x with an inertia act id + 100 (inactive).
std::string Rock(int id, int x) {
  return "    child VKMovingModel " + I(id) + "\n      flags 0x12\n      prop VKBrick.mtx at " + I(x) +
         " 0 0\n      prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n      act TRInertia " + I(id + 100) +
         "\n        flags 0x0\n      end\n    end\n";
}

// The pile 70 (act 71) with the keystone 72, the broken keystone 73 and
// `rocks` rocks (74 to 78, then from 205 on), then a small-stone system 69; the game state 5
// (flags `flags`) with a task manager 6; knock sounds 91..94, rumble 90.
std::string Pile(int rocks, int flags = 0) {
  std::string s = std::string(kResources) + "world VKWorld 1\n  flags 0x12\n  child JQGameState 5\n    flags 0x12\n" +
                  "    prop JQGameState.m_flags int " + I(flags) +
                  "\n    act XQTaskMan 6\n      flags 0x2\n      prop XQTaskMan.m_posbrick ints 5 5 5\n    end\n  end\n"
                  "  child VKBrick 70\n    flags 0x12\n    act JQZaroko 71\n      flags 0x2\n"
                  "      prop JQZaroko.robajid id 90\n      prop JQZaroko.utodikid id 91\n"
                  "      prop JQZaroko.utodikid2 id 92\n      prop JQZaroko.utodikid3 id 93\n"
                  "      prop JQZaroko.utodikid4 id 94\n    end\n" +
                  Rock(72, 0) + Rock(73, 0);
  for (int i = 0; i < rocks; i++) s += Rock(i < 5 ? 74 + i : 200 + i, 2 * (i + 1));
  s += "    child JXModelParticle 69\n      flags 0x10\n    end\n  end\n";
  for (int i = 90; i <= 94; i++) s += "  child VKSound " + I(i) + "\n    flags 0x12\n  end\n";
  return s + "end\n";
}

class LockStonePiles : public TraceLinesGame {
 protected:
  bool m_played = false;
  // The level: the first one played, later ones loaded after it.
  void Load(const std::string &text) {
    if (m_played) {
      PlayNext(text);
    } else {
      Play(text);
      m_played = true;
    }
  }
  JQZaroko *Z() { return Obj<JQZaroko>(71); }
  int Power(int id, int type = 1) {
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(Obj<VKBrick>(id), 1.0f, type, nullptr, Obj<VKBrick>(id), m);
  }
};

}  // namespace

// Power sonar on follower 0 (the broken keystone 73), 2, 3 or 4 (75..77)
// only stirs;
// on follower 1 or 5 or on the keystone it brings the pile down. A weaker
// sonar and one without payload mark task 2 but change nothing.
TEST_F(LockStonePiles, WhichHitsBringItDown) {
  const struct {
    int brick, type;
    bool falls;
  } cases[] = {{73, 1, false}, {74, 1, true}, {75, 1, false}, {76, 1, false}, {77, 1, false},
               {78, 1, true},  {72, 1, true}, {72, 0, false}, {74, 2, false}};
  for (const auto &c : cases) {
    Load(Pile(5));
    Frame();
    EXPECT_EQ(Power(c.brick, c.type), 0);
    EXPECT_EQ(TRSend(Obj<VKBrick>(c.brick), TRMSG_CHRG), -1);
    Frame();
    EXPECT_EQ(Z()->state, c.falls ? 1 : 0) << c.brick << " " << c.type;
    EXPECT_EQ(((int32_t)gamestatep->m_flags & 0x80000) != 0, c.falls) << c.brick;
    EXPECT_NE(Lines().find("task 2 done"), std::string::npos);
    trace.clear();
  }
  Load(Pile(5));
  Frame();
  EXPECT_EQ(TRSend(Obj<VKBrick>(72), TRMSG_SONR), 0);
  Frame();
  EXPECT_EQ(Z()->state, 0);
  EXPECT_NE(Lines().find("task 2 done"), std::string::npos);
}

// The collapse: the broken keystone shows, the keystone hides, the rocks'
// inertia acts start; the fade runs in frames 52 to 76, the pile is done in
// frame 77 with the rocks at alpha 0, inactive, their inertia stopped.
TEST_F(LockStonePiles, CollapseTimeline) {
  Load(Pile(5));
  Frame();
  Power(72);
  Frame();
  ASSERT_EQ(Z()->state, 1);
  EXPECT_FALSE(Obj<VKBrick>(73)->IsOnFlag(0x100));
  EXPECT_TRUE(Obj<VKBrick>(72)->IsOnFlag(0x100));
  EXPECT_TRUE(Obj<VKAct>(175)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(69)->IsOnFlag(VKF_ACTIVE));
  for (int f = 1; f <= 77; f++) {
    Frame();
    const float alpha = Obj<VKModel>(75)->m_ModelAlpha;
    if (f < 52) {
      EXPECT_EQ(alpha, 1.0f) << f;
    } else if (f == 52) {
      EXPECT_FLOAT_EQ(alpha, 0.96f);
    } else if (f == 76) {
      EXPECT_NEAR(alpha, 0.0f, 1e-5f);
    }
    if (f < 77) {
      EXPECT_EQ(Z()->state, 1) << f;
    }
  }
  EXPECT_EQ(Z()->state, 2);
  EXPECT_EQ(Obj<VKModel>(75)->m_ModelAlpha, 0.0f);
  EXPECT_FALSE(Obj<VKBrick>(75)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKAct>(175)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Count("JQZaroko 71: collapse"), 1);
  EXPECT_EQ(Count("JQZaroko 71: done"), 1);
}

// With the collapse already recorded the pile falls in its first frame; a
// pile of 25 followers says what its layout leaves out and still falls and
// ends.
TEST_F(LockStonePiles, RecordedCollapseAndALargePile) {
  Load(Pile(5, 0x80000));
  Frame();
  EXPECT_EQ(Z()->state, 1);
  Load(Pile(24));
  Frame();
  EXPECT_EQ(Count("JQZaroko 71: 25 followers: silt for 20, knocks for 16"), 1);
  Power(74);
  for (int i = 0; i < 80; i++) Frame();
  EXPECT_EQ(Z()->state, 2);
  Z()->Deactivate(0);
  EXPECT_TRUE(Z()->colli.empty());
  EXPECT_EQ(Power(75), 0);
}

}  // namespace jqzaroko_test
}  // namespace
