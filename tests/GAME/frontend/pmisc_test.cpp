// The level gating and small menu acts, the controller warning, the
// per-language switch and the collectible rewards, each on a small level
// driven frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlconfig.h"
#include "GAME/gametest.h"
#include "GAME/core/octhelp.h"
#include "GAME/frontend/pmenuacts.h"
#include "GAME/frontend/pmisc.h"
#include "GAME/frontend/pwarning.h"
#include "GAME/dialog/textmodel.h"
#include "PS2/ps2pad.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

namespace {
namespace pmisc_test {

namespace {

class SmallActs : public Game {
 protected:
  void TearDown() override {
    ZuvoGame::ClrEasyAccess();
    vkGame.m_Language = 0;
    trZuvo = nullptr;
    Game::TearDown();
  }
  static std::string Board(int id) {
    return "  child JQTextModel " + std::to_string(id) +
           "\n    flags 0x12\n    prop JQTextModel.text text \"x\"\n    prop JQTextModel.dispw int 16\n"
           "    prop JQTextModel.disph int 1\n    prop JQTextModel.charw int 16\n"
           "    prop JQTextModel.charh int 16\n  end\n";
  }
  std::string BoardText(int id) {
    return PMenuBoardText(Obj<JQTextModel>(id));
  }
  void Rewards(uint8_t byte, uint8_t bits) {
    uint8_t r[TR_REWARD_BYTES] = {};
    r[byte] = bits;
    vkStorage.Backup("GeneralReward", TR_REWARD_FLAGS, TR_REWARD_BYTES, r);
  }
};

}  // namespace

// Levels map to reward bytes by ranges; the gaps have none.
TEST(LevelRewards, LevelNumbersMapToRewardBytes) {
  const int32_t cases[][2] = {{0, -1}, {1, 0}, {9, 8}, {10, -1}, {11, -1}, {12, 9},  {15, 12}, {16, 14},
                              {18, 16}, {19, -1}, {20, 17}, {28, 25}, {29, -1}, {30, 26}, {34, 30}, {35, -1}};
  for (auto &c : cases) EXPECT_EQ(PLevelRewardIndex(c[0]), c[1]) << c[0];
}

// The gate fires enabled or disabled and writes the level's reward count
// ("VITALID" in Spanish), a blank for levels without rewards or without
// the record, and goes off after one frame.
TEST_F(SmallActs, LevelGateShowsRewardsOfAccessibleLevels) {
  struct Case {
    int level, language;
    bool record, easy;
    const char *text, *mark;
  } cases[] = {
      {3, 0, true, false, "VITALIT 3/5", "on"},  {3, 3, true, false, "VITALID 3/5", "on"},
      {3, 2, true, false, "VITALIT 3/5", "on"},  {10, 0, true, false, " ", "on"},
      {3, 0, false, false, " ", "on"},           {40, 0, true, false, " ", "off"},
      {40, 0, true, true, " ", "on"},
  };
  Play(std::string("world VKWorld 1\n  flags 0x12\n  act PIsLevelEnabled 10\n    flags 0\n") +
       "    prop PIsLevelEnabled.m_OnEnabled id 20\n    prop PIsLevelEnabled.m_OnDisabled id 21\n"
       "    prop PIsLevelEnabled.m_JQTextModel id 30\n  end\n" +
       MarkAct(20, "on") + MarkAct(21, "off") + Board(30) + "end\n");
  std::string levels = "#start\nplay\n#levels\n";
  for (int i = 0; i < 12; i++) levels += "!L" + std::to_string(i) + ":play\n";
  Config(levels);
  auto *gate = Obj<VKAct>(10);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level * 10 + c.language);
    static_cast<PIsLevelEnabledProps *>(gate->GetProps())->m_Level = c.level;
    vkGame.m_Language = c.language;
    c.easy ? ZuvoGame::SetEasyAccess() : ZuvoGame::ClrEasyAccess();
    vkStorage.Backup("GeneralReward", 0, 0, nullptr);
    if (c.record) Rewards((uint8_t)PLevelRewardIndex(3), 0x16);
    gate->Activate(1);
    Frame();
    EXPECT_TRUE(Marked(c.mark));
    EXPECT_FALSE(Marked(std::string(c.mark) == "on" ? "off" : "on"));
    EXPECT_EQ(BoardText(30), c.text);
    EXPECT_FALSE(gate->IsOnFlag(VKF_ACTIVE));
  }
}

// PCheat switches easy access, PSetFlag hides and shows its owner, and the
// random activator picks from the shared generator: the same seed, the same
// pick.
TEST_F(SmallActs, CheatFlagAndRandomPick) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKStdBrick 5\n    flags 0x12\n"
       "    act PSetFlag 11\n      prop PSetFlag.m_Render int 2\n    end\n  end\n"
       "  act PCheat 10\n    flags 0\n    prop PCheat.m_Cheat int 0\n  end\n"
       "  act PRandomActivator 12\n    flags 0\n    prop PRandomActivator.m_Actions ints 20 21 22\n  end\n" +
       MarkAct(20, "a") + MarkAct(21, "b") + MarkAct(22, "c") + "end\n");
  Obj<VKAct>(11)->Activate(1);
  EXPECT_TRUE(Obj<VKBrick>(5)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKAct>(11)->IsOnFlag(VKF_ACTIVE));
  Obj<VKAct>(10)->Activate(1);
  EXPECT_TRUE(ZuvoGame::IsEasyAccess());
  for (uint32_t seed : {1u, 77u, 1234u}) {
    __vkrnd = seed;
    uint32_t x = seed * 214013u + 2531011u;
    const char *want[] = {"a", "b", "c"};
    Obj<VKAct>(12)->Activate(1);
    Obj<VKAct>(12)->Deactivate(1);
    EXPECT_TRUE(Marked(want[((x >> 16) & 0x7FFF) % 3])) << seed;
    EXPECT_EQ(__vkrnd, x);
  }
}

// The shake: one phase applies the full amplitude on each axis and stops;
// the default shake ends after 60 frames with the brick turned back by the
// last frame's offset only; no phases stops at once.
TEST_F(SmallActs, RotationShakeFadesAndStops) {
  EXPECT_EQ(PRotExplosion::Offset(0, 1.0f, 0.01f), 0.0f);
  EXPECT_NEAR(PRotExplosion::Offset(90, 1.0f, 0.5f), 0.5f, 1e-6f);
  Play("world VKWorld 1\n  flags 0x12\n  child VKStdBrick 5\n    flags 0x12\n"
       "    act PRotExplosion 10\n      flags 0\n      prop PRotExplosion.m_XMult real 90\n"
       "      prop PRotExplosion.m_Phases int 2\n    end\n  end\n"
       "  child VKStdBrick 7\n    flags 0x12\n  end\nend\n");
  auto *shake = Obj<PRotExplosion>(10);
  shake->Activate(1);
  Frame();  // counter 0: sine 0
  EXPECT_TRUE(shake->IsOnFlag(VKF_ACTIVE));
  EXPECT_FLOAT_EQ(shake->xamp, 0.005f);
  Frame();  // counter 1 at 90 degrees: the halved amplitude, then the end
  EXPECT_FALSE(shake->IsOnFlag(VKF_ACTIVE));
  EXPECT_NEAR(shake->orx, 0.005f, 1e-6f);
  VKMatrix m;
  Obj<VKBrick>(5)->GetRelMatrix(m);
  float ax, ay, az;
  m.GetRotation(ax, ay, az);
  EXPECT_NEAR(ax, -0.005f, 1e-4f);

  // A camera id naming another brick shakes that one.
  auto *t = static_cast<PRotExplosionProps *>(shake->GetProps());
  t->m_CameraID = 7;
  t->m_ZMult = 90;
  t->m_ZAmp = 0.25f;
  shake->Activate(1);
  Frame();
  Frame();
  EXPECT_FALSE(shake->IsOnFlag(VKF_ACTIVE));
  Obj<VKBrick>(7)->GetRelMatrix(m);
  m.GetRotation(ax, ay, az);
  EXPECT_NEAR(az, -0.125f, 1e-3f);  // the table steps by 2 pi / 16384
  Obj<VKBrick>(5)->GetRelMatrix(m);
  m.GetRotation(ax, ay, az);
  EXPECT_NEAR(ax, -0.005f, 1e-4f);  // the owner is left as it was
  EXPECT_NEAR(az, 0.0f, 1e-6f);

  t->m_Phases = 0;
  shake->Activate(1);
  EXPECT_FALSE(shake->IsOnFlag(VKF_ACTIVE));
}

// Pad pulled during play: the warning shows and the pause is asked for;
// plugged back while paused: the warning goes. Not watched during a fade
// or a demo game.
TEST_F(SmallActs, ControllerWarningAsksForThePause) {
  ASSERT_NE(pPad, nullptr);
  Play("world VKWorld 1\n  flags 0x12\n  child VKStdBrick 5\n    flags 0x110\n"
       "    child VKStdBrick 6\n      flags 0x110\n    end\n  end\n"
       "  act PGameControllerWarning 10\n    flags 0x10\n    prop PGameControllerWarning.m_RootSprite int 5\n  end\nend\n");
  auto *warn = Obj<PGameControllerWarning>(10);
  ASSERT_TRUE(warn && Obj<VKBrick>(5) && Obj<VKBrick>(6));
  int phase = pPad->phase;
  pPad->phase = 0;
  vkGame.m_ScreenFade = 1;
  warn->OnRender();
  EXPECT_EQ(warn->status, 0);
  vkGame.m_ScreenFade = 0;
  ZuvoGame::SetDemoGame();
  warn->OnRender();
  EXPECT_EQ(warn->status, 0);
  ZuvoGame::ClrDemoGame();
  warn->OnRender();
  EXPECT_EQ(warn->status, 1);
  EXPECT_EQ(vkGame.QueryShowPaused(), 1);
  EXPECT_FALSE(Obj<VKBrick>(5)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(6)->IsOnFlag(VKF_HIDDEN));
  vkGame.AcceptShowPaused();
  vkGame.Pause();
  pPad->phase = PS2PAD_READY;
  ASSERT_TRUE(pPad->QueryAttached());
  warn->OnRender();
  EXPECT_EQ(warn->status, 0);
  EXPECT_TRUE(Obj<VKBrick>(5)->IsOnFlag(VKF_HIDDEN));
  EXPECT_TRUE(Obj<VKBrick>(6)->IsOnFlag(VKF_HIDDEN));
  EXPECT_TRUE(vkGame.IsPaused());
  // Lost while paused: status 2, no new pause request.
  pPad->phase = 0;
  warn->OnRender();
  EXPECT_EQ(warn->status, 2);
  EXPECT_EQ(vkGame.QueryShowPaused(), 0);
  pPad->phase = phase;
  vkGame.Resume();
}

// The brick of the game's language shows, the others hide; the active flag
// is not touched and a language outside 0-4 changes nothing.
TEST_F(SmallActs, LanguageBrickFollowsTheLanguage) {
  std::string level = "world VKWorld 1\n  flags 0x12\n";
  for (int i = 0; i < 5; i++) level += "  child VKStdBrick " + std::to_string(20 + i) + "\n    flags 0x10\n  end\n";
  level += "  act LanguageSetRender 10\n    flags 0x12\n    prop LanguageSetRender.m_English id 20\n"
           "    prop LanguageSetRender.m_German id 21\n    prop LanguageSetRender.m_French id 22\n"
           "    prop LanguageSetRender.m_Spain id 23\n    prop LanguageSetRender.m_Italiano id 24\n  end\nend\n";
  Play(level);
  for (int lang : {2, 4, 9}) {
    vkGame.m_Language = lang;
    Frame();
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(Obj<VKBrick>(20 + i)->IsOnFlag(VKF_HIDDEN) == 0, i == (lang == 9 ? 4 : lang)) << lang << " " << i;
      EXPECT_FALSE(Obj<VKBrick>(20 + i)->IsOnFlag(VKF_ACTIVE));
    }
  }
}

namespace {

// A stand-in player 2 with a part 3 and its touching brick 4, a camera
// point 40 and a reward 10 (byte 34 = 2, bit 9 = 1, four quarter seconds)
// with its act 11.
const char kRewardLevel[] =
    "world VKWorld 1\n  flags 0x12\n"
    "  child VKStdBrick 2\n    flags 0x12\n    child VKStdBrick 3\n      flags 0x12\n"
    "      child VKStdBrick 4\n        flags 0x12\n      end\n    end\n  end\n"
    "  child TRCamDrawPoint 40\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n"
    "  child TRRewardReference 10\n    flags 0x10\n    prop TRRewardReference.m_Bit int 9\n"
    "    prop TRRewardReference.m_Byte int 34\n    prop TRRewardReference.m_Campos id 40\n"
    "    prop TRRewardReference.m_Period int 4\n"
    "    act TRGeneralReward 11\n      flags 0x10\n    end\n  end\nend\n";

}  // namespace

// The camera show runs N + 2 executed frames with N = (int)(period * fps / 4),
// the owner made resident for it and automatic again after; a touch by the
// player's brick sets the reward's bit (high bits of byte and bit ignored),
// removes the reward and keeps its template from coming back; a touch by
// anything else does nothing; a later activation removes a collected reward
// at once.
TEST_F(SmallActs, RewardShowAndPickUp) {
  vkStorage.Backup("GeneralReward", 0, 0, nullptr);
  Play(kRewardLevel);
  trZuvo = Obj<VKBrick>(2);
  auto *reward = Obj<TRGeneralReward>(11);
  auto *owner = Obj<VKBrick>(10);
  auto *cam = Obj<TRCamDrawPoint>(40);
  ASSERT_TRUE(reward && owner && cam);
  auto *t = static_cast<TRRewardReferenceProps *>(owner->GetProps());
  owner->ClrFlag(VKF_RESIDENT);
  owner->SetFlag(VKF_AUTOMATIC);
  reward->Activate(0);
  EXPECT_EQ(cam->m_Drawing, 1);
  EXPECT_EQ(reward->m_ToResid, 1);
  EXPECT_TRUE(owner->IsOnFlag(VKF_RESIDENT));
  int frames = 0, n = (int)(4.0f * vkActFrameRate * 0.25f);
  while (cam->m_Drawing && frames < 1000) {
    reward->Execute();
    frames++;
  }
  EXPECT_EQ(frames, n + 2);
  EXPECT_EQ((int)t->m_Campos, 0);
  EXPECT_TRUE(owner->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_FALSE(owner->IsOnFlag(VKF_RESIDENT));

  VKColiInfo info;
  info.attack.brick = Obj<VKBrick>(3);  // its grandparent is the world
  reward->OnAutoCollision(&info, 0);
  uint8_t bits[TR_REWARD_BYTES] = {};
  EXPECT_EQ(vkStorage.Restore("GeneralReward", TR_REWARD_FLAGS, bits, TR_REWARD_BYTES), 0);
  info.attack.brick = Obj<VKBrick>(4);
  reward->OnAutoCollision(&info, 0);
  ASSERT_EQ(vkStorage.Restore("GeneralReward", TR_REWARD_FLAGS, bits, TR_REWARD_BYTES), 1);
  for (int i = 0; i < TR_REWARD_BYTES; i++) EXPECT_EQ(bits[i], i == 2 ? 0x02 : 0) << i;
  EXPECT_TRUE(owner->IsOnFlag(VKF_DELETE));
  EXPECT_FALSE(t->IsOnFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC));

  owner->ClrFlag(VKF_DELETE);
  reward->Deactivate(0);
  reward->Activate(0);
  EXPECT_TRUE(owner->IsOnFlag(VKF_DELETE));
}

// A reward taken while its show runs ends the show first: the camera point
// off and the owner automatic again.
TEST_F(SmallActs, RewardTakenDuringItsShowEndsIt) {
  vkStorage.Backup("GeneralReward", 0, 0, nullptr);
  Play(kRewardLevel);
  trZuvo = Obj<VKBrick>(2);
  auto *reward = Obj<TRGeneralReward>(11);
  auto *owner = Obj<VKBrick>(10);
  ASSERT_TRUE(reward && owner);
  owner->ClrFlag(VKF_RESIDENT);
  owner->SetFlag(VKF_AUTOMATIC);
  reward->Activate(0);
  reward->Execute();
  VKColiInfo info;
  info.attack.brick = Obj<VKBrick>(4);
  reward->OnAutoCollision(&info, 0);
  EXPECT_EQ(Obj<TRCamDrawPoint>(40)->m_Drawing, 0);
  EXPECT_EQ(reward->m_ToResid, 0);
  EXPECT_TRUE(owner->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_TRUE(owner->IsOnFlag(VKF_DELETE));
}

}  // namespace pmisc_test
}  // namespace
