// The player's life in a level: the message handler's codes and their
// refusals, damage with immunity, pain and immortality, the air and
// suffocation steps with their warnings, gifts (learning, using, the gift
// brick's hiding, fading and removal), the model bricks' handlers, the
// automatic collisions (harm, bumps and their sound, the charge's replies),
// carrying and the collision record as message words.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/gamestate.h"
#include "GAME/gametest.h"
#include "GAME/playerworld.h"
#include "GAME/core/trutil.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkact.h"
#include "VK/vkhandle.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"
#include "VK/vksstor.h"
#include "VK/vktex.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"

namespace {
namespace ctrllife_test {

namespace {

// The tuning brick (70) with the player's sound ids: hurt 90, death 91,
// yelps 92, 93, 94, the bump 95.
const char kConfig[] =
    "  child DolphConfig 70\n    flags 0x12\n"
    "    prop DolphConfig.m_idsHurt id 90\n    prop DolphConfig.m_idsDeath id 91\n"
    "    prop DolphConfig.m_idsAirYelp id 92\n    prop DolphConfig.m_idsAirDYelp id 93\n"
    "    prop DolphConfig.m_idsAirLDYelp id 94\n    prop DolphConfig.m_idsAutoColli id 95\n  end\n";
const char kUseConfig[] = "      prop DolphCtrl.m_idCfg id 70\n";

// A gift (brick ID) of the code, with a sphere, at x.
std::string Gift(int id, int code, float x = 20) {
  return "  child TRGift " + std::to_string(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    prop TRGift.m_nCode int " + std::to_string(code) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x100\n      prop VKPrimSphere.r real 1\n"
         "    end\n  end\n";
}

class Life : public PlayerAct {
 protected:
  TRActor *owner = nullptr;
  void SetUp() override {
    PlayerAct::SetUp();
    plat::trace_capture(true);
    plat::trace_take();
  }
  void TearDown() override {
    plat::trace_capture(false);
    vkGame.m_nFlags = vkGame.m_nFlags & ~VKGAME_IMMORTALITY;
    PlayerAct::TearDown();
  }
  void Begin(const std::string &more = "") {
    Start(PlayerWorld(kUseConfig, "", std::string(kConfig) + more));
    owner = Obj<TRActor>(50);
    plat::trace_take();
  }
  int32_t Send(int32_t code, float *args = nullptr) { return owner->Message(code, args); }
  // Payloads are as long as the longest a sender writes: the message trace
  // reads every word of the code's layout.
  int32_t Send1(int32_t code, float value) {
    float w[20] = {value};
    return Send(code, w);
  }
  // The "game:" lines traced since the last call, without the prefix.
  std::vector<std::string> Events(const std::string &prefix = "player ") {
    std::vector<std::string> out;
    std::string t = plat::trace_take();
    for (size_t at = 0; at < t.size();) {
      size_t nl = t.find('\n', at);
      std::string l = t.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (l.rfind("game: " + prefix, 0) == 0 && l.rfind("game: player dt ", 0) != 0) out.push_back(l.substr(6));
      at = nl == std::string::npos ? t.size() : nl + 1;
    }
    return out;
  }
  static bool Has(const std::vector<std::string> &ev, const std::string &line) {
    for (const auto &l : ev)
      if (l == line) return true;
    return false;
  }
};

std::string Join(const std::vector<std::string> &v) {
  std::string s;
  for (const auto &l : v) s += l + "\n";
  return s;
}

}  // namespace

// Code 22 reads the world root as the game-state brick: with its
// m_csapzarva at 12 the live game state (the last one made) gets flag 0x8;
// at another value, or with a root of another class, nothing changes.
TEST_F(Life, GateMessageSetsTheGameStatesFlagByTheRoot) {
  struct Case {
    const char *root;
    int32_t csapzarva;
    bool child;          // a second game-state brick under the root (the live one)
    int32_t rootFlags;   // the root's m_flags after the message
    int32_t childFlags;  // the child's
  } cases[] = {
      {"JQGameState", 12, false, 0x1 | 0x8, 0},
      {"JQGameState", 11, false, 0x1, 0},
      {"JQGameState", 0, false, 0x1, 0},
      {"JQGameState", 12, true, 0x1, 0x4 | 0x8},
      {"VKWorld", 12, true, 0, 0x4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.root << " " << c.csapzarva << " child " << c.child);
    std::string world = PlayerWorld(kUseConfig, "",
                                    std::string(kConfig) + (c.child ? "  child JQGameState 60\n    flags 0x12\n"
                                                                      "    prop JQGameState.m_csapzarva int 12\n"
                                                                      "    prop JQGameState.m_flags int 4\n  end\n"
                                                                    : ""));
    std::string rootLine = "world VKWorld 1\n  flags 0x12\n";
    std::string mine = std::string("world ") + c.root + " 1\n  flags 0x12\n";
    if (std::string(c.root) == "JQGameState")
      mine += "  prop JQGameState.m_csapzarva int " + std::to_string(c.csapzarva) + "\n  prop JQGameState.m_flags int 1\n";
    world.replace(world.find(rootLine), rootLine.size(), mine);
    PlayNext(world);
    Frame();
    owner = Obj<TRActor>(50);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(gamestatep, nullptr);
    EXPECT_EQ(Send(TRMSG_GATE), 0);
    VKBrick *root = vkGame.GetRoot();
    if (root->IsDerivedFrom(JQGameStateFactoryInstance.m_nType)) {
      EXPECT_EQ((int32_t)static_cast<JQGameState *>(root)->m_flags, c.rootFlags);
    }
    if (c.child) {
      EXPECT_EQ((int32_t)Obj<JQGameState>(60)->m_flags, c.childFlags);
    }
  }
}

// The simple codes: each changes its own field and answers 0; unknown
// codes and payload codes without a payload answer -1; while everything
// is suspended every code answers -1 and changes nothing.
TEST_F(Life, MessageCodes) {
  Begin();
  EXPECT_EQ(Send(TRMSG_AIN0), 0);
  EXPECT_FALSE(act->m_flags & DF_AIRUSE);
  EXPECT_EQ(Send(TRMSG_AIN1), 0);
  EXPECT_TRUE(act->m_flags & DF_AIRUSE);
  EXPECT_EQ(Send(TRMSG_CTL0), 0);
  float curr[20] = {1, 2, 3, 0};
  EXPECT_EQ(Send(TRMSG_CURR, curr), 0);
  EXPECT_EQ(act->m_Current.GetLength2(), 0.0f);  // ignored without control
  EXPECT_EQ(Send(TRMSG_CTL1), 0);
  EXPECT_EQ(Send(TRMSG_CURR, curr), 0);
  EXPECT_FLOAT_EQ(act->m_Current.z, 3);
  EXPECT_EQ(Send(TRMSG_TAKE), 0);
  EXPECT_EQ(act->m_flags & (DF_CONTROLLABLE | DF_TAKEN), (uint64_t)DF_TAKEN);
  EXPECT_EQ(Send(TRMSG_GIVE), 0);
  EXPECT_EQ(act->m_flags & (DF_CONTROLLABLE | DF_TAKEN), (uint64_t)DF_CONTROLLABLE);
  EXPECT_EQ(Send(TRMSG_MOBI), 0);
  EXPECT_FLOAT_EQ(act->m_rMobilMsg, 1);
  EXPECT_EQ(Send1(TRMSG_MOBI, 0.25f), 0);
  EXPECT_FLOAT_EQ(act->m_rMobilMsg, 0.25f);
  // Poison twice: the strength, then only the interval.
  EXPECT_EQ(Send1(TRMSG_POON, 2), 0);
  EXPECT_FLOAT_EQ(act->m_Poison, 2);
  EXPECT_EQ(act->m_Poison_Frame_Counter, 0);
  EXPECT_EQ(Send1(TRMSG_POON, 3), 0);
  EXPECT_FLOAT_EQ(act->m_Poison, 2);
  EXPECT_FLOAT_EQ(act->m_Poison_Time, 3);
  EXPECT_EQ(Send(TRMSG_REDY), 0);
  EXPECT_EQ(act->m_Poison, 0.0f);
  EXPECT_EQ(Send(TRMSG_LEVEL), 0);
  EXPECT_TRUE(act->m_flags & DF_LEVELLING);
  EXPECT_EQ(act->m_nNoDir, 151);
  float steer[20] = {0.5f, 0, -0.25f};
  EXPECT_EQ(Send(TRMSG_STEER, steer), 0);
  EXPECT_FALSE(act->m_flags & DF_NOSCRIPT);
  EXPECT_EQ(act->bUD, 1);
  EXPECT_EQ(act->bLR, 0);
  EXPECT_EQ(act->bRL, -1);
  act->m_v = VKVect{1, 2, 3, 0};
  float slow[20] = {0.5f, 0};
  VKArgSetInt(slow[1], 7);
  EXPECT_EQ(Send(TRMSG_SLOW, slow), 0);
  EXPECT_FLOAT_EQ(act->m_v.z, 1.5f);
  EXPECT_EQ(act->m_nNoAccel, 7);
  EXPECT_EQ(Send(TRMSG_PUSH, curr), 0);
  EXPECT_FLOAT_EQ(act->m_Push.y, 2);
  EXPECT_EQ(Send(TRMSG_CHIR), 0);
  EXPECT_EQ(act->m_nIdle2ChirpCnt, 30);
  EXPECT_EQ(Send(TRMSG_COL0), 0);
  EXPECT_EQ(act->m_ColliOff, 1);
  EXPECT_TRUE(act->m_pColBrick[0]->m_nFlags & VKF_NOSEARCH);
  EXPECT_EQ(Send(TRMSG_COL1), 0);
  EXPECT_FALSE(act->m_pColBrick[0]->m_nFlags & VKF_NOSEARCH);
  EXPECT_EQ(Send(TRMSG_GATE), 0);

  for (int32_t code : {9, 10, 11, 14, 15, 19, 25, 26, VKFourCC("XXXX")}) EXPECT_EQ(Send1(code, 1), -1) << code;
  for (int32_t code : {TRMSG_DAMG, TRMSG_HEAL, TRMSG_AIRF, TRMSG_CURR, TRMSG_SONR, 23, 24})
    EXPECT_EQ(Send(code), -1) << code;

  act->m_flags |= DF_SUSPENDED;
  float health = act->m_Health;
  for (int32_t code : {TRMSG_CTL0, TRMSG_DAMG, TRMSG_DIEM, TRMSG_STOP, 27}) EXPECT_EQ(Send1(code, 5), -1) << code;
  EXPECT_TRUE(act->m_flags & DF_CONTROLLABLE);
  EXPECT_EQ(act->m_Health, health);
  act->m_flags &= ~(uint64_t)DF_SUSPENDED;
}

// 'DAMG' 1 from full health leaves 87.5 and plays the hurt sound; another
// inside the 12 immunity frames is refused; after them it counts again. A
// tenth of a unit plays nothing and pains 0.125; a forced hit ignores the
// immunity and restarts it; without control every hit is refused; with
// immortality 100 units leave 10 and 'DIEM' leaves 10.
TEST_F(Life, DamageImmunityAndImmortality) {
  Begin();
  EXPECT_EQ(act->m_Health, 100.0f);
  EXPECT_EQ(Send1(TRMSG_DAMG, 1), 0);
  EXPECT_EQ(act->m_Health, 87.5f);
  EXPECT_FLOAT_EQ(act->m_rPain, 1.0f);
  EXPECT_EQ(act->m_Immunity, 12);
  EXPECT_TRUE(Has(Events(), "player sound 90 volume 1000"));
  EXPECT_EQ(Send1(TRMSG_DAMG, 1), -1);
  EXPECT_EQ(act->m_Health, 87.5f);
  for (int i = 0; i < 11; i++) Frame();
  EXPECT_EQ(Send1(TRMSG_DAMG, 1), -1);
  Frame();
  EXPECT_EQ(act->m_Immunity, 0);
  EXPECT_EQ(Send1(TRMSG_DAMG, 1), 0);
  EXPECT_EQ(act->m_Health, 75.0f);

  act->m_Immunity = 0;
  Events();
  EXPECT_EQ(act->Hurt(owner, 0.1f, 0), 1);
  EXPECT_FLOAT_EQ(act->m_Health, 73.75f);
  EXPECT_FLOAT_EQ(act->m_rPain, 0.125f);
  EXPECT_FALSE(Has(Events(), "player sound 90 volume 1000"));
  EXPECT_EQ(act->Hurt(owner, 0.5f, 1), 1);
  EXPECT_EQ(act->m_Immunity, 12);
  EXPECT_TRUE(act->m_flags & DF_FORCEDHIT);
  Send(TRMSG_CTL0);
  EXPECT_EQ(act->Hurt(owner, 1, 1), 0);
  Send(TRMSG_CTL1);

  vkGame.m_nFlags = vkGame.m_nFlags | VKGAME_IMMORTALITY;
  act->m_Immunity = 0;
  EXPECT_EQ(Send1(TRMSG_DAMG, 100), 0);
  EXPECT_EQ(act->m_Health, 10.0f);
  EXPECT_EQ(act->m_Dead, 0);
  EXPECT_EQ(Send(TRMSG_DIEM), 0);
  EXPECT_EQ(act->m_Health, 10.0f);
  vkGame.m_nFlags = vkGame.m_nFlags & ~VKGAME_IMMORTALITY;
  EXPECT_EQ(Send(TRMSG_DIEM), 0);
  Frame();
  EXPECT_EQ(act->m_Dead, 1);
  EXPECT_TRUE(Has(Events(), "player sound 91 volume 1000"));
  // Dead: the step no longer runs the life steps; revival restores them.
  act->Revive(owner);
  EXPECT_EQ(act->m_Dead, 0);
  EXPECT_EQ(act->m_Health, 100.0f);
}

// The air step: the warnings at 50, 25, 10 and 5 crossed downward, an
// 'AIRF' that suppresses the frame's drain, the refill at the surface, and
// suffocation with its alarms at the crossing and at 75, 50 and 25.
TEST_F(Life, AirWarningsAndSuffocation) {
  Begin();
  owner->m_depth = -5;
  vkActFrameTime = 1.0f / 30;
  struct Cross {
    float from, to;
    const char *sound;
  };
  for (Cross c : {Cross{51, 49, "player sound 92 volume 1000"}, Cross{26, 24, "player sound 93 volume 1000"},
                  Cross{11, 9, "player sound 94 volume 1000"}, Cross{6, 4, "player sound 94 volume 1000"},
                  Cross{49, 47, nullptr}}) {
    act->m_OldAir = c.from;
    act->m_Air = c.to + vkActFrameTime * 100 / 60;
    Events();
    act->Air(owner);
    EXPECT_NEAR(act->m_Air, c.to, 1e-4) << c.from;
    std::vector<std::string> ev = Events();
    if (c.sound)
      EXPECT_TRUE(Has(ev, c.sound)) << c.from << "\n" << Join(ev);
    else
      EXPECT_TRUE(ev.empty()) << Join(ev);
  }
  // An air increase earlier in the frame: no drain.
  act->m_Air = act->m_OldAir = 40;
  float plus[20] = {1};
  EXPECT_EQ(Send(TRMSG_AIRF, plus), 0);
  act->Air(owner);
  EXPECT_FLOAT_EQ(act->m_Air, 41);
  act->Air(owner);
  EXPECT_LT(act->m_Air, 41);
  // At the surface the air rises 4 per 1/30 s; nose straight up needs
  // more than 1.4 above the surface.
  owner->m_depth = 0.5f;
  act->m_Air = 40;
  act->Air(owner);
  EXPECT_FLOAT_EQ(act->m_Air, 44);
  owner->mtx.m_Value.vz = VKVect{0, 1, 0, 0};
  owner->mtx.m_Value.vy = VKVect{0, 0, -1, 0};
  owner->InvalidatePos(0);
  act->Air(owner);
  EXPECT_LT(act->m_Air, 44);
  // Out of air: 0.25 health a frame, alarms when the air runs out and at
  // 75, 50 and 25.
  owner->m_depth = -5;
  act->m_Air = 0.01f;
  act->m_OldAir = 1;
  act->m_Health = 80;
  Events();
  int alarms = 0;
  for (int i = 0; i < 250; i++) {
    float before = act->m_Health;
    act->Air(owner);
    EXPECT_FLOAT_EQ(act->m_Health, std::max(before - 0.25f, 0.0f));
    alarms += (int)Events().size();
  }
  EXPECT_EQ(act->m_Air, 0.0f);
  EXPECT_EQ(alarms, 4);
  EXPECT_EQ(act->m_Health, 17.5f);
}

// Gifts: a use gift before its power is learned does nothing; learning
// stores "Gifts" and fades the gift out for good; the use then runs its
// effect for its time, stores the first use and hides the gift until the
// effect time less 1665 ms, fading back in over 50 frames.
TEST_F(Life, GiftsLearnUseHideAndRemove) {
  Begin(Gift(60, 4) + Gift(61, 5, 30));
  auto *learn = Obj<TRGift>(60);
  auto *use = Obj<TRGift>(61);
  ASSERT_NE(learn, nullptr);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(act->IsNeededGift(4), 1);
  EXPECT_EQ(act->IsActiveGift(5), 0);
  EXPECT_EQ(act->IsAvailableGift(10), 1);
  Frame();
  EXPECT_EQ(use->m_ActiveGift, 0);

  use->OnDaroderHit(owner, 6);  // not learned: refused
  EXPECT_EQ(act->m_ExtraStrength, 0);
  EXPECT_FALSE(use->m_nFlags & VKF_NOSEARCH);

  int32_t gifts = 0;
  learn->OnDaroderHit(owner, 6);
  EXPECT_EQ(act->m_Gifts, 0x10);
  ASSERT_TRUE(vkStorage.Restore("Gifts", 0, &gifts, 4));
  EXPECT_EQ(gifts, 0x10);
  EXPECT_TRUE(learn->m_nFlags & VKF_NOSEARCH);
  int frames = 0;
  while (Obj<TRGift>(60) && frames < 20) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 12);  // faded out over 10 frames, let go in the next, gone in the one after
  EXPECT_EQ(act->IsNeededGift(4), 0);
  EXPECT_EQ(use->m_ActiveGift, 1);

  int32_t now = vkGame.GetTime();
  use->OnDaroderHit(owner, 6);
  EXPECT_EQ(act->m_ExtraStrength, (int)(30 * vkActFrameRate));
  EXPECT_EQ(act->m_Gifts, 0x30);
  ASSERT_TRUE(vkStorage.Restore("Gifts", 0, &gifts, 4));
  EXPECT_EQ(gifts, 0x30);
  EXPECT_EQ(act->m_GiftDialogEnd, 0x20);
  auto *t = static_cast<TRGiftProps *>(use->GetProps());
  EXPECT_EQ(t->m_InvisibleTo, now + 28335);
  EXPECT_TRUE(use->m_nFlags & VKF_NOSEARCH);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(use->m_Invisible, 1.0f);
  EXPECT_EQ(use->m_ModelAlpha, 0.0f);
  // The clock passes the hide time: 50 frames back in.
  t->m_InvisibleTo = vkGame.GetTime();
  for (int i = 0; i < 49; i++) Frame();
  EXPECT_NEAR(use->m_Invisible, 0.02f, 1e-5);
  EXPECT_TRUE(use->m_nFlags & VKF_NOSEARCH);
  // Fifty steps of 0.02 leave a rounding rest in single precision: the
  // fifty-first ends the fade.
  Frame();
  EXPECT_NEAR(use->m_Invisible, 0.0f, 1e-6);
  Frame();
  EXPECT_EQ(use->m_Invisible, 0.0f);
  EXPECT_FALSE(use->m_nFlags & VKF_NOSEARCH);
  EXPECT_EQ(Obj<TRGift>(61), use);  // a use gift stays
  // A hide time further away than one effect time is cut back to now.
  t->m_InvisibleTo = vkGame.GetTime() + 100000;
  Frame();
  EXPECT_LE(t->m_InvisibleTo, vkGame.GetTime());
}

// The gift codes' effects and queries, and the sonar on gifts: the gift's
// handler turns 'SONR' into message 5 to the player and passes other codes
// to its parent; a sonar hit on a use gift whose power is unknown asks for
// the hint only.
TEST_F(Life, GiftCodesAndQueries) {
  Begin(Gift(60, 1) + Gift(61, 9) + Gift(62, 7));
  act->m_Gifts = 0x155;
  act->m_Health = 50;
  act->m_Poison = 2;
  float w[20] = {};
  VKArgSetObj(w[0], Obj<VKBrick>(60));
  EXPECT_EQ(Send(TRMSG_TOUCHGIFT, w), 0);
  EXPECT_EQ(act->m_Health, 200.0f);
  EXPECT_EQ(act->m_Poison, 0.0f);
  EXPECT_EQ(act->m_Gifts, 0x157);
  act->m_SonarType = 3;
  VKArgSetObj(w[0], Obj<VKBrick>(61));
  EXPECT_EQ(Send(TRMSG_CHARGEGIFT, w), 0);
  EXPECT_EQ(act->m_SonarType, 1);
  EXPECT_EQ(act->m_OldSonarType, 3);
  EXPECT_EQ(Send(TRMSG_CHARGEGIFT, w), 0);
  EXPECT_EQ(act->m_OldSonarType, 3);  // already the power sonar: kept
  VKArgSetObj(w[0], Obj<VKBrick>(62));
  EXPECT_EQ(Send(TRMSG_TOUCHGIFT, w), 0);
  EXPECT_EQ(act->m_Air, 200.0f);
  act->AirIncrease(owner, 5);
  EXPECT_EQ(act->m_Air, 200.0f);
  // Wrong class or a gift that is gone: refused.
  VKArgSetObj(w[0], owner);
  EXPECT_EQ(Send(TRMSG_TOUCHGIFT, w), -1);
  VKArgSetInt(w[0], 0);
  EXPECT_EQ(Send(TRMSG_SONARGIFT, w), -1);

  struct Query {
    int code, needed, active;
  };
  act->m_Gifts = 0x4;
  for (Query q : {Query{-1, 1, 1}, Query{0, 1, 1}, Query{1, 1, 0}, Query{2, 0, 1}, Query{3, 1, 1}, Query{9, 1, 0},
                  Query{10, 1, 1}, Query{11, 1, 1}}) {
    EXPECT_EQ(act->IsNeededGift(q.code), q.needed) << q.code;
    EXPECT_EQ(act->IsActiveGift(q.code), q.active) << q.code;
  }
  act->m_GiftMorph = 1;
  EXPECT_EQ(act->IsAvailableGift(10), 0);

  // The gift's handler.
  Events();
  EXPECT_EQ(Obj<VKBrick>(62)->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(Obj<VKBrick>(62)->Message(TRMSG_CHRG, w), -1);  // on to the world root: nobody
}

// TRModel: 'SONR' activates its sonar act (the power-sonar act while the
// player has the power sonar), 'CHRG' its charge act; every message ends
// at the model.
TEST_F(Life, ModelHandler) {
  const std::string model =
      "  child VKBrick 80\n    flags 0x12\n    act TRTestMark 81\n    end\n    act TRTestMark 82\n    end\n"
      "    act TRTestMark 83\n    end\n"
      "    child TRModel 84\n      flags 0x12\n      prop TRModel.m_OnSonarHit id 81\n"
      "      prop TRModel.m_OnPowerSonarHit id 82\n      prop TRModel.m_OnCharge id 83\n"
      "      prop TRModel.m_SonarGroup int 0x30\n    end\n  end\n";
  Begin(model);
  auto *m = Obj<TRModel>(84);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->GetMass(), 0.0001f);
  Events("mark ");
  for (int i = 0; i < 3; i++) EXPECT_EQ(m->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(Events("mark ").size(), 3u);
  act->m_PowerSonar = 5;
  m->Message(TRMSG_SONR, nullptr);
  m->Message(TRMSG_CHRG, nullptr);
  std::vector<std::string> ev = Events("mark ");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].rfind("mark 82", 0), 0u) << Join(ev);
  EXPECT_EQ(ev[1].rfind("mark 83", 0), 0u) << Join(ev);
  EXPECT_EQ(m->Message(1234, nullptr), 0);

  // Carrying the model: code 24 compares its sonar group's bits.
  float w[20] = {};
  VKArgSetObj(w[0], m);
  VKArgSetInt(w[1], 9);
  EXPECT_EQ(Send(27), 0);
  EXPECT_EQ(Send(23, w), 0);
  EXPECT_EQ(Send(27), 1);
  EXPECT_EQ(act->GetInMouthCounter(), 9);
  EXPECT_EQ(m->GetParent(), Obj<VKBrick>(52));
  float g[20] = {};
  VKArgSetInt(g[0], 0x30);
  EXPECT_EQ(Send(24, g), -3);
  VKArgSetInt(g[0], 0x31);
  EXPECT_EQ(Send(24, g), 0);
  // A second model is refused; a null one only sets the counter.
  EXPECT_EQ(act->SetInMouth(Obj<TRModel>(84), 3), 0);
  EXPECT_EQ(act->SetInMouth(nullptr, 4), 0);
  EXPECT_EQ(act->GetInMouthCounter(), 4);
  // Deleted elsewhere: let go.
  VKBrick::DeleteTree(m);
  Frame();
  EXPECT_EQ(Send(27), 0);
  EXPECT_EQ(act->GetInMouthCounter(), 0);
  EXPECT_EQ(Send(23, w), -1);  // the word names a model that is gone
}

// Automatic collisions: a harmful sphere of damage 3 costs 3 units once in
// the immunity; a solid bump of 0.3 per frame plays the bump sound at 270
// and a second within 15 frames is silent, one of 0.2 never; the charge's
// replies stop the dolphin, still it, or cut the charge to 4 frames.
TEST_F(Life, AutomaticCollisions) {
  const std::string target =
      "  child TRActor 90\n    flags 0x12\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x40000\n"
      "      prop VKPrimSphere.r real 1\n      prop VKPrimSphere.damage real 3\n    end\n  end\n";
  Begin(target);
  auto *other = Obj<VKBrick>(90);
  VKColiInfo ci;
  ci.attack.brick = act->m_pColBrick[0];
  ci.attack.prim = act->m_pColBrick[0]->GetFirstPrim();
  ci.sensor.brick = other;
  ci.sensor.prim = other->GetFirstPrim();
  ci.my = &ci.attack;
  ci.other = &ci.sensor;
  ci.common_group = 0x10;
  act->OnAutoCollision(&ci, 1);
  EXPECT_EQ(act->m_Health, 62.5f);
  act->OnAutoCollision(&ci, 1);
  EXPECT_EQ(act->m_Health, 62.5f);

  ci.sensor.prim = nullptr;
  ci.common_group = 0x2;
  ci.sensor.cnorm = VKVect{0, 0, 1, 0};
  ci.sensor.speed = VKVect{0, 0, 9, 0};  // 0.3 per frame at 30 frames a second
  auto bump = [&] {
    vkActFrameTime = 1.0f / 30;
    act->OnAutoCollision(&ci, 1);
  };
  Events();
  bump();
  EXPECT_TRUE(act->m_flags & DF_TAKESPEED);
  EXPECT_TRUE(Has(Events(), "player sound 95 volume 270"));
  for (int i = 0; i < 14; i++) {
    Frame();
    bump();
  }
  EXPECT_FALSE(Has(Events(), "player sound 95 volume 270"));
  Frame();
  bump();
  EXPECT_TRUE(Has(Events(), "player sound 95 volume 270"));
  for (int i = 0; i < 16; i++) Frame();
  ci.sensor.speed = VKVect{0, 0, 5.9f, 0};
  bump();
  for (const std::string &l : Events()) EXPECT_NE(l.rfind("player sound 95 ", 0), 0u) << l;

  // The charge: the answer of the brick hit decides.
  struct Reply {
    int32_t answer, state, charge;
    float speed;
  };
  ci.common_group = 0x80000;
  ci.attack.brick = act->m_pChargeBrick;
  static int32_t answer = 0;
  other->SetMessageHandler([](VKBrick *b, int32_t code, float *w) -> int32_t {
    EXPECT_EQ(code, TRMSG_CHRG);
    EXPECT_EQ(VKArgGetInt(w[TRCHRG_PLAYER_FLAG]), 1);
    EXPECT_EQ(VKArgGetObj(w[TRCHRG_PLAYER]), trZuvo);
    EXPECT_EQ(VKArgGetObj(w[TRCHRG_TARGET]), b);
    EXPECT_EQ(VKArgGetInt(w[TRCHRG_ZERO]), 0);
    EXPECT_FLOAT_EQ(w[TRCHRG_VECTOR + 2], -1);  // forward, the speed long
    return answer;
  });
  for (Reply r : {Reply{1, 0, 20, 0}, Reply{26, 0, 20, 1}, Reply{35, 0, 4, 0}, Reply{7, 2, 20, 1}}) {
    answer = r.answer;
    act->m_nState = 2;
    act->m_nChargeCnt = 20;
    act->m_v = VKVect{0, 0, -1, 0};
    act->OnAutoCollision(&ci, 1);
    EXPECT_EQ(act->m_nState, r.state) << r.answer;
    EXPECT_EQ(act->m_nChargeCnt, r.charge) << r.answer;
    EXPECT_FLOAT_EQ(act->m_v.GetLength(), r.speed) << r.answer;
  }
}

// Poison: the first frame step after 'POON' hurts by its strength, then
// one hit each time m_Poison_Time x 30 frames have passed.
TEST_F(Life, PoisonHits) {
  Begin();
  Send1(TRMSG_POON, 0.5f);
  Send1(TRMSG_POON, 0.5f);  // poisoned already: the interval
  Frame();
  EXPECT_FLOAT_EQ(act->m_Health, 93.75f);
  for (int i = 0; i < 15; i++) Frame();
  EXPECT_FLOAT_EQ(act->m_Health, 93.75f);
  Frame();
  EXPECT_FLOAT_EQ(act->m_Health, 87.5f);
}

// The collision record survives its trip through message words: numbers
// and vectors as they were, objects while they live, null once gone.
TEST_F(Life, CollisionRecordWords) {
  Begin();
  VKColiInfo ci;
  ci.flags = 0x15;
  ci.common_group = 0x800000;
  ci.time = 0.25f;
  ci.triangle_num = 7;
  ci.attack.brick = act->m_pColBrick[1];
  ci.attack.prim = act->m_pColBrick[1]->GetFirstPrim();
  ci.attack.handler = act;
  ci.attack.cpos = VKVect{1, 2, 3, 1};
  ci.sensor.brick = owner;
  ci.sensor.cnorm = VKVect{0, 1, 0, 0};
  ci.sensor.state = 3;
  ci.my = &ci.sensor;
  ci.other = &ci.attack;
  float w[TRCOLI_WORDS];
  TRColiToWords(ci, w);
  VKColiInfo back;
  TRColiFromWords(w, back);
  EXPECT_EQ(back.flags, 0x15);
  EXPECT_EQ(back.common_group, 0x800000);
  EXPECT_EQ(back.time, 0.25f);
  EXPECT_EQ(back.triangle_num, 7);
  EXPECT_EQ(back.attack.brick, ci.attack.brick);
  EXPECT_EQ(back.attack.prim, ci.attack.prim);
  EXPECT_EQ(back.attack.handler, act);
  EXPECT_EQ(back.attack.cpos.z, 3.0f);
  EXPECT_EQ(back.sensor.brick, owner);
  EXPECT_EQ(back.sensor.state, 3);
  EXPECT_EQ(back.sensor.cnorm.y, 1.0f);
  EXPECT_EQ(back.my, &back.sensor);
  EXPECT_EQ(back.other, &back.attack);
  act->Deactivate(1);  // the collision bricks go
  Frame();
  TRColiFromWords(w, back);
  EXPECT_EQ(back.attack.brick, nullptr);
  EXPECT_EQ(back.attack.prim, nullptr);
  EXPECT_EQ(back.sensor.brick, owner);
}

// JXEnvModel: a material whose reflection texture is set (and whose first
// phase is not another texture) becomes environment-mapped in the model's
// own copy of the mesh: the reflection is its only phase, and before each
// draw its vertices get coordinates from the reflected view (type 0: u
// from the reflection's x, v from its z, so a normal facing the eye maps
// to the middle of the top edge); the shared mesh keeps its material.
TEST_F(Life, EnvironmentMappedModel) {
  const std::string more =
      "  child JXEnvModel 86\n    flags 0x2\n    prop VKBrick.mtx at 0 0 10\n"
      "    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n  end\n";
  Start("material shiny\nmesh ball sphere radius 1 material shiny\n" +
        PlayerWorld("", "", more));
  auto *mat = static_cast<VKMaterial *>(vkCache->FindResource(VKCLASS_GMAT, "shiny", ""));
  int32_t sky = vkCache->FindEntry(VKCLASS_GTEX, "skin", "");  // the dolphin's
  ASSERT_NE(mat, nullptr);
  ASSERT_GT(sky, 0);
  mat->SetIdRefl(sky);
  VKRequest(86, 1, 1);
  Frame();
  auto *m = Obj<JXEnvModel>(86);
  ASSERT_NE(m, nullptr);
  VKMesh *mesh = m->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_NE(mesh->GetMorphParentID(), 0);
  ASSERT_GT(m->m_nEnvNum, 0);
  EXPECT_EQ(m->m_pEnvList[1], mesh->m_nNumVert);
  VKMaterial *own = mesh->GetMaterial(0);
  ASSERT_NE(own, mat);
  EXPECT_EQ(own->GetNumPhases(), 1);
  EXPECT_EQ(own->GetIdText(0), sky);
  EXPECT_EQ(mat->GetNumPhases(), 0);
  // Seen from the camera at the origin, the vertex nearest it (normal
  // towards the eye) reflects straight back.
  vkGame.mtxCamera.MakeIdentity();
  m->CalcUV();
  int32_t nearest = 0;
  for (int32_t v = 0; v < mesh->m_nNumVert; v++)
    if (mesh->m_pVertPos[v].z < mesh->m_pVertPos[nearest].z) nearest = v;
  EXPECT_NEAR(mesh->m_pVertUV[nearest].u, 0.5f, 1e-3);
  EXPECT_NEAR(mesh->m_pVertUV[nearest].v, 0.0f, 1e-3);
}

}  // namespace ctrllife_test
}  // namespace
