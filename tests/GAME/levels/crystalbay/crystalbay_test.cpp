// Crystal Bay: the level script's chapters, quest keys, radar icons and
// quake gate; the whales' talks; the teacher; the volume fade; and the
// fish-fetching game between the player, the coach and the fishers.
#include "GAME/levels/crystalbay/cbaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "GAME/core/dclasses.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trschool.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/dialog/dialog.h"
#include "GAME/gametest.h"
#include "GAME/levels/crystalbay/cbacts.h"
#include "GAME/levels/crystalbay/kjgame.h"
#include "GAME/levels/crystalbay/whales.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksstor.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"
#include "support/crystalbayworld.h"

namespace {
namespace crystalbay_test {

namespace {

using cb::I;

// A sound system holding a master volume and logging StopAll (and the
// plays of sound bricks).
class VolumeLog : public PlacedSoundLog {
 public:
  int volume = 100;
  int SetMasterVolume(int v) override {
    volume = v;
    return 1;
  }
  int GetMasterVolume() override { return volume; }
  int StopAll() override {
    log.push_back("stop all");
    return 1;
  }
};

class CrystalBay : public TracedGame {
 protected:
  VolumeLog sound;
  std::string lines;
  HeldButton *swim = nullptr;
  int levels = 0;
  void Start(const cb::Bay &b) { Start(cb::BayWorld(b)); }
  void Start(const std::string &world) {
    if (levels++ == 0) {
      swim = new HeldButton;
      vkGame.GetInputSystem()->AddDevice(swim);
      Play(world);
      In()->AssignDD(swim, 0, 0x1);
    } else {
      swim->held = 0;
      Level("next" + I(levels), world);
      StartLevel("next" + I(levels));
    }
    Frame();
    lines = Take();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    lines += Take();
  }
  CrystalBayAction *Script() { return Obj<CrystalBayAction>(61); }
  CrystalBayActionProps *ScriptT() { return static_cast<CrystalBayActionProps *>(Script()->GetProps()); }
  void Sonar(int brick) { TRSend(Obj<VKBrick>(brick), TRMSG_SONR); }
  // The dialogues written for an actor since the last Clear.
  std::vector<int> Talks(int actor) {
    lines += Take();
    std::vector<int> out;
    const std::regex re("cb talk actor " + I(actor) + " dialogue (-?[0-9]+) in frame");
    for (std::sregex_iterator it(lines.begin(), lines.end(), re), end; it != end; ++it)
      out.push_back(std::stoi((*it)[1]));
    return out;
  }
  void Clear() {
    Take();
    lines.clear();
  }
  VKBrick *pulse = nullptr;
  int Count(const std::string &s) {
    lines += Take();
    return testutil::count_of(lines, s);
  }
  std::string Keys() {
    std::string k;
    for (const char *key : kCBKeys) k += CBKey(key);
    return k;
  }
  int32_t Icon(int id) { return static_cast<TRActorProps *>(vkGame.GetMapObj(id))->m_SonarMap; }
  // Puts a brick at a place; a creature brick keeps it (its position too).
  void Place(int id, float x, float y, float z) {
    VKBrick *b = Obj<VKBrick>(id);
    TRSetLocalPos(b, VKVect{x, y, z, 0});
    if (b->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActor *>(b)->m_Pos = VKVect{x, y, z, 0};
    b->InvalidatePos(0);
  }
  bool Active(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
};

// --- the level script ---------------------------------------------------------------------

// Chapters -1 -> 0 -> 1: every activation raises the chapter and writes '0'
// to the six keys; chapter 0 takes the helper's and the listed creatures'
// radar icons, chapter 1 gives the helper's back; a deactivation in
// chapter 0 before the quake opens chapter 0 again next time; after the
// quake an activation raises the chapter and ends at once.
TEST_F(CrystalBay, ChaptersKeysAndIcons) {
  Start(cb::Bay{});
  EXPECT_EQ(CBChapter(61), -1);
  EXPECT_EQ(CBChapter(0), 0);  // no template: chapter 0
  EXPECT_EQ(Keys(), "000000");
  EXPECT_FALSE(vkStorage.HasKey(CB_MW_DIAL));
  Script()->Activate(1);
  EXPECT_EQ(CBChapter(61), 0);
  EXPECT_EQ(Count("cb key "), 6);
  VKStorageItem item;
  for (const char *key : kCBKeys) {
    ASSERT_TRUE(vkStorage.Find(key, item)) << key;
    EXPECT_EQ(item.flags, 4);
    EXPECT_EQ(item.size, 1);
  }
  EXPECT_EQ(Icon(66), 0);
  EXPECT_EQ(Icon(67), 0);
  EXPECT_EQ(ScriptT()->helpMap, 8);
  Script()->Deactivate(1);
  EXPECT_EQ(CBChapter(61), -1);
  Script()->Activate(1);
  EXPECT_EQ(CBChapter(61), 0);
  EXPECT_EQ(ScriptT()->helpMap, 8);  // the taken icon is not taken twice
  // The quake has happened: the next activation opens chapter 1 and ends.
  ScriptT()->quakeFlag = 1;
  CBSetKey(CB_KJ_WON, '1');
  Script()->Deactivate(1);
  EXPECT_EQ(CBChapter(61), 0);
  Script()->Activate(1);
  EXPECT_EQ(CBChapter(61), 1);
  EXPECT_FALSE(Active(61));
  EXPECT_EQ(Keys(), "000000");
  EXPECT_EQ(Icon(66), 8);
  EXPECT_EQ(Icon(67), 0);
}

// A new chapter ends the fishers' parts: a fisher in a game stops fishing,
// a following fisher stops following.
TEST_F(CrystalBay, NewChapterEndsFishingAndFollowing) {
  Start(cb::Bay{});
  auto *f1 = Obj<KJGameFisher>(132), *f2 = Obj<KJGameFisher>(142);
  f1->StartFishingChat();
  f2->StartFollowZuvo();
  ASSERT_EQ(f1->status, 2);
  ASSERT_EQ(f2->status, 3);
  Script()->Activate(1);
  EXPECT_EQ(f1->status, 0);
  EXPECT_EQ(f2->status, 0);
  EXPECT_EQ(Obj<DelfinAnim>(141)->status, DelfinAnim::IDLE);
}

// The quake: not within 9000 frames of the activation, then at once with
// every gate open; it marks task 1, makes the quake act active and ends
// the script for good.
TEST_F(CrystalBay, QuakeWaitsItsFrames) {
  cb::Bay b;
  b.pz = 40;
  Start(b);
  Script()->Activate(1);
  CBSetKey(CB_MW_DIAL, '1');
  Run(8999);
  EXPECT_FALSE(Active(64));
  EXPECT_TRUE(Active(61));
  Run(1);
  EXPECT_TRUE(Active(64));
  EXPECT_FALSE(Active(61));
  EXPECT_EQ(ScriptT()->quakeFlag, 1);
  EXPECT_EQ(Count("task 1 done"), 1);
  EXPECT_EQ(Count("crystal bay 61 quake starts 64 in frame"), 1);
}

// Each gate closed keeps the quake off; with it open again the quake
// starts. The player exactly quakeLength from the target may start it.
TEST_F(CrystalBay, QuakeGates) {
  enum Gate { kControl, kAir, kMother, kFisher, kNear, kPulse };
  const char *names[] = {"no control", "in the air", "mother silent", "fisher fishing", "near the target",
                         "pulse flying"};
  for (int g = kControl; g <= kPulse; g++) {
    SCOPED_TRACE(names[g]);
    cb::Bay b;
    b.py = 0;
    b.pz = g == kNear ? 29.9f : 40;
    b.quakeWait = 3;
    Start(b);
    Script()->Activate(1);
    CBSetKey(CB_MW_DIAL, g == kMother ? '0' : '1');
    switch (g) {
      case kControl: trZuvoAct->m_flags &= ~(uint64_t)1; break;
      case kAir: trZuvoAct->m_AirFlg = 1; break;
      case kFisher: Obj<KJGameFisher>(132)->status = 11; break;
      case kPulse:
        pulse = new VKBrick;
        vkGame.GetRoot()->AddChild(pulse);
        pulse->AddAct(QVSonarAct::Factory()->Create());
        break;
      default: break;
    }
    Run(10);
    EXPECT_FALSE(Active(64));
    switch (g) {
      case kControl: trZuvoAct->m_flags |= 1; break;
      case kAir: trZuvoAct->m_AirFlg = 0; break;
      case kMother: CBSetKey(CB_MW_DIAL, '1'); break;
      case kFisher: Obj<KJGameFisher>(132)->status = 0; break;
      case kNear: Place(10, 0, 0, 30); break;
      case kPulse:
        VKBrick::DeleteTree(pulse);
        pulse = nullptr;
        break;
      default: break;
    }
    Run(2);
    EXPECT_TRUE(Active(64));
  }
}

// A talk holds the quake off for actionWait frames.
TEST_F(CrystalBay, TalkHoldsTheQuakeOff) {
  cb::Bay b;
  b.pz = 40;
  b.quakeWait = 3;
  Start(b);
  Script()->Activate(1);
  Run(5);
  Sonar(100);  // the mother's first talk: "CB_MW_Dial" '1', hold-off 30
  EXPECT_EQ(Script()->actionTimer, 30);
  Run(29);
  EXPECT_FALSE(Active(64));
  Run(2);
  EXPECT_TRUE(Active(64));
}

// --- the whales --------------------------------------------------------------------------

// Chapter 0: the mother D+0, D+1; the baby D+0; the mother D+3 once, then
// D+4; task 0 at the mother's first talk, the chatter sounds 37 and 36.
// Chapter 1: the baby D+7, D+8, D+9, D+8 and task 2.
TEST_F(CrystalBay, WhaleTalksFollowTheKeys) {
  Start(cb::Bay{});
  Script()->Activate(1);
  Clear();
  const int talk = 6;
  auto hit = [&](int brick) {
    Sonar(brick);
    Run(talk);
  };
  hit(100);
  EXPECT_EQ(dlgactptr->changesound, 37);
  hit(100);
  EXPECT_EQ(Count("task 0 done"), 1);
  hit(110);
  EXPECT_EQ(dlgactptr->changesound, 36);
  EXPECT_EQ(CBKey(CB_BW_DIAL_NOW), '1');
  hit(100);
  EXPECT_EQ(CBKey(CB_BW_DIAL_NOW), '0');
  hit(100);
  EXPECT_EQ(Talks(cb::kMotherA),
            (std::vector<int>{cb::kMotherD + 0, cb::kMotherD + 1, cb::kMotherD + 3, cb::kMotherD + 4}));
  EXPECT_EQ(Talks(cb::kBabyA), (std::vector<int>{cb::kBabyD + 0}));
  EXPECT_GE(Count("talk actor 5 dialogue 13 in frame"), 1);  // the driver started it
  // Chapter 1.
  ScriptT()->quakeFlag = 1;
  Script()->Deactivate(1);
  Script()->Activate(1);
  ASSERT_EQ(CBChapter(61), 1);
  Clear();
  talkZuvo = 0;
  for (int i = 0; i < 4; i++) hit(110);
  EXPECT_EQ(Talks(cb::kBabyA),
            (std::vector<int>{cb::kBabyD + 7, cb::kBabyD + 8, cb::kBabyD + 9, cb::kBabyD + 8}));
  EXPECT_EQ(talkZuvo, 1);
  EXPECT_EQ(Count("task 2 done"), 4);
}

// The mother's first word in chapter 0 after the baby has spoken: D+2,
// task 0, "CB_MW_Dial" '1'; her handler answers 'SONR' with 0.
TEST_F(CrystalBay, MotherWhaleFirstWordAfterTheBaby) {
  Start(cb::Bay{});
  Script()->Activate(1);
  ASSERT_EQ(CBChapter(61), 0);
  CBSetKey(CB_BW_DIAL, '1');
  Clear();
  EXPECT_EQ(TRSend(Obj<VKBrick>(100), TRMSG_SONR), 0);
  EXPECT_EQ(Talks(cb::kMotherA), (std::vector<int>{cb::kMotherD + 2}));
  EXPECT_EQ(CBKey(CB_MW_DIAL), '1');
  EXPECT_EQ(Count("task 0 done"), 1);
}

// The mother in chapter 1, by the keys: D+5 while the baby has not spoken,
// else D+6 at her first word in the chapter and D+7 after it; "CB_MW_Dial"
// becomes '1'. The chapter's talks leave the other keys, the quake's
// hold-off and task 0 alone.
TEST_F(CrystalBay, MotherWhaleChapterOneTalks) {
  struct Row {
    char bw, mw;
    int k;
  } rows[] = {{'0', '0', 5}, {'0', '1', 5}, {'1', '0', 6}, {'2', '0', 6}, {'1', '1', 7}, {'2', '1', 7}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(1, r.bw) + r.mw);
    Start(cb::Bay{});
    ScriptT()->status = 1;
    ASSERT_EQ(CBChapter(61), 1);
    CBSetKey(CB_BW_DIAL, r.bw);
    CBSetKey(CB_MW_DIAL, r.mw);
    CBSetKey(CB_BW_DIAL_NOW, '1');
    const int32_t timer = Script()->actionTimer;
    Clear();
    Sonar(100);
    EXPECT_EQ(Talks(cb::kMotherA), (std::vector<int>{cb::kMotherD + r.k}));
    EXPECT_EQ(dlgactptr->changesound, 37);
    EXPECT_EQ(CBKey(CB_MW_DIAL), '1');
    EXPECT_EQ(CBKey(CB_BW_DIAL), r.bw);
    EXPECT_EQ(CBKey(CB_BW_DIAL_NOW), '1');
    EXPECT_EQ(Script()->actionTimer, timer);
    EXPECT_EQ(Count("task 0 done"), 0);
    EXPECT_EQ(Obj<MotherWhaleDialog>(101)->status, 0);
  }
}

// The baby whale by chapter and keys: chapter 0 D+0 then D+1 (the key
// '0' -> '1' -> '2', "CB_BW_Dial_Now" '1'); chapter 1 D+10 while the
// tested dolphin follows the player (keys as they were); chapter 2 D+11
// while the path act runs, else D+12 before the mother spoke, D+13 after.
// Codes other than 'SONR' are left to others (-1).
TEST_F(CrystalBay, BabyWhaleTalkTable) {
  struct Row {
    int32_t chapter;
    char bw, mw;
    bool follows, path;
    int k;
    char bwAfter;
  } rows[] = {{0, '0', '0', false, false, 0, '1'}, {0, '1', '0', false, false, 1, '2'},
              {1, '1', '0', true, false, 10, '1'}, {2, '0', '0', false, true, 11, '0'},
              {2, '0', '0', false, false, 12, '0'}, {2, '0', '1', false, false, 13, '0'}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.chapter) + r.bw + r.mw);
    Start(cb::Bay{});
    ScriptT()->status = r.chapter;
    CBSetKey(CB_BW_DIAL, r.bw);
    CBSetKey(CB_MW_DIAL, r.mw);
    CBSetKey(CB_BW_DIAL_NOW, '0');
    if (r.follows) Obj<DelfinAnim>(131)->status = DelfinAnim::IMITATE;
    if (r.path) Obj<VKAct>(112)->Activate(1);
    Clear();
    EXPECT_EQ(TRSend(Obj<VKBrick>(110), TRMSG_CHRG), -1);
    EXPECT_EQ(TRSend(Obj<VKBrick>(100), TRMSG_CHRG), -1);
    EXPECT_TRUE(Talks(cb::kBabyA).empty());
    EXPECT_EQ(TRSend(Obj<VKBrick>(110), TRMSG_SONR), 0);
    EXPECT_EQ(Talks(cb::kBabyA), (std::vector<int>{cb::kBabyD + r.k}));
    EXPECT_EQ(dlgactptr->changesound, 36);
    EXPECT_EQ(CBKey(CB_BW_DIAL), r.bwAfter);
    EXPECT_EQ(CBKey(CB_BW_DIAL_NOW), r.chapter == 0 ? '1' : '0');
  }
}

// The baby's third and later chapter-0 talks: 2 + r mod 5, one draw each.
TEST_F(CrystalBay, BabyWhalePicksAtRandomWithOneDraw) {
  Start(cb::Bay{});
  Script()->Activate(1);
  CBSetKey(CB_BW_DIAL, '2');
  for (uint32_t seed : {1u, 77u, 12345u}) {
    __vkrnd = seed;
    uint32_t x = seed * 214013u + 2531011u;
    const int expect = cb::kBabyD + 2 + (int)((x >> 16) & 0x7FFF) % 5;
    Clear();
    Obj<BabyWhaleDialog>(111)->GetSonar();
    EXPECT_EQ(__vkrnd, x);
    EXPECT_EQ(Talks(cb::kBabyA), (std::vector<int>{expect}));
    Run(6);
  }
}

// Chapter 2: the mother's farewell starts the exit act only after the
// talk has ended; later hits give D+9.
TEST_F(CrystalBay, MotherFarewellStartsTheExitAfterTheTalk) {
  Start(cb::Bay{});
  ScriptT()->status = 1;
  ScriptT()->quakeFlag = 1;
  Script()->Activate(1);
  ASSERT_EQ(CBChapter(61), 2);
  Clear();
  // The farewell makes the whale's parent (the world) resident and not
  // automatic.
  VKBrick *parent = Obj<VKBrick>(100)->GetParent();
  ASSERT_NE(parent, nullptr);
  parent->ClrFlag(VKF_RESIDENT);
  parent->SetFlag(VKF_AUTOMATIC);
  Sonar(100);
  EXPECT_TRUE(parent->IsOnFlag(VKF_RESIDENT));
  EXPECT_FALSE(parent->IsOnFlag(VKF_AUTOMATIC));
  EXPECT_EQ(Talks(cb::kMotherA), (std::vector<int>{cb::kMotherD + 8}));
  EXPECT_EQ(Obj<MotherWhaleDialog>(101)->status, 1);
  Run(3);
  EXPECT_FALSE(Active(104));
  EXPECT_GE(Count("task 5 done"), 1);  // marked while the talk runs
  Run(5);
  EXPECT_TRUE(Active(104));
  EXPECT_TRUE(vkGame.GetMapObj(104)->IsOnFlag(VKF_ACTIVE));  // and its template
  EXPECT_EQ(Obj<MotherWhaleDialog>(101)->status, 0);
  Clear();
  Sonar(100);
  EXPECT_EQ(Talks(cb::kMotherA), (std::vector<int>{cb::kMotherD + 9}));
}

// The freeing scene with every duration 0: one frame per state, state 12
// waiting for the spline act; the fishers swim out and back; control comes
// back at the end, and task 4 is marked.
TEST_F(CrystalBay, SmallWhaleFreeRunsItsScene) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n    act SmallWhaleFree 161\n"
           "      prop SmallWhaleFree.gospline id 112\n      prop SmallWhaleFree.swimOutTarget ints 103 135 136\n"
           "      prop SmallWhaleFree.fishers ints 132 142\n      prop SmallWhaleFree.cameraDuration int 0\n"
           "      prop SmallWhaleFree.swimOutDuration int 0\n      prop SmallWhaleFree.swimInDuration int 0\n"
           "      prop SmallWhaleFree.splineDuration int 0\n    end\n  end\n";
  Start(b);
  auto *w = Obj<SmallWhaleFree>(161);
  w->Activate(1);
  std::vector<int> states;
  for (int i = 0; i < 5; i++) {
    Run(1);
    states.push_back(w->status);
  }
  EXPECT_EQ(states, (std::vector<int>{10, 0, 11, 12, 12}));
  EXPECT_EQ((int)Obj<DelfinAnim>(131)->props->target, 10);  // back toward the player
  EXPECT_EQ(Obj<DelfinAnim>(141)->status, DelfinAnim::IDLE);
  Obj<VKAct>(112)->Activate(1);
  Run(3);  // 12 -> 1 -> 3 -> 4
  EXPECT_EQ(w->status, 4);
  EXPECT_FALSE(trZuvoAct->m_flags & 1);  // control still taken (the 'CTL0' after the auto-move)
  Run(1);
  EXPECT_FALSE(Active(161));
  EXPECT_EQ(Count("task 4 done"), 1);
  EXPECT_TRUE(trZuvoAct->m_flags & 1);  // control given back
  // Started again, the scene runs from its beginning.
  w->Activate(1);
  Run(1);
  EXPECT_EQ(w->status, 10);
}

// Switched off during the swim-out, the scene gives the player back its
// control and stops the auto-move, and the camera point stops drawing.
TEST_F(CrystalBay, SmallWhaleFreeOffGivesControlBack) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n    act SmallWhaleFree 161\n"
           "      prop SmallWhaleFree.gospline id 112\n      prop SmallWhaleFree.swimOutTarget ints 103 135 136\n"
           "      prop SmallWhaleFree.fishers ints 132 142\n      prop SmallWhaleFree.cameraPoint id 172\n"
           "      prop SmallWhaleFree.cameraDuration int 0\n      prop SmallWhaleFree.swimOutDuration int 50\n"
           "    end\n  end\n"
           "  child TRCamDrawPoint 172\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
  Start(b);
  auto *w = Obj<SmallWhaleFree>(161);
  w->Activate(1);
  Run(3);
  ASSERT_EQ(w->status, 0);
  ASSERT_EQ(trZuvoAct->m_am_req, 1);
  ASSERT_EQ((int32_t)Obj<TRCamDrawPoint>(172)->m_Drawing, 1);
  Clear();
  w->Deactivate(1);
  EXPECT_EQ(trZuvoAct->m_am_req, 0);
  EXPECT_TRUE(trZuvoAct->m_flags & 1);
  EXPECT_EQ(Count("player message 'CTL1'"), 1);
  EXPECT_EQ(Count("player message 'STOP'"), 1);
  EXPECT_EQ((int32_t)Obj<TRCamDrawPoint>(172)->m_Drawing, 0);
}

// The freeing scene with durations (camera 3, swim-out 4, swim-in 5,
// spline 6): each waiting state takes its duration plus one frame, state
// 12 as long as the spline act is off, state 3 one frame and state 4 one
// more; the player is stopped, moved out (mode 3) and in (mode 1) to the
// first target, whose parent shows from the swim-in to state 3; the
// fishers swim out at twice their speed to their targets, in again at
// their template's speed, then idle around the player.
TEST_F(CrystalBay, SmallWhaleFreeWaitsItsDurations) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n    act SmallWhaleFree 161\n"
           "      prop SmallWhaleFree.gospline id 112\n      prop SmallWhaleFree.swimOutTarget ints 171 135 136\n"
           "      prop SmallWhaleFree.fishers ints 132 142\n      prop SmallWhaleFree.cameraDuration int 3\n"
           "      prop SmallWhaleFree.swimOutDuration int 4\n      prop SmallWhaleFree.swimInDuration int 5\n"
           "      prop SmallWhaleFree.splineDuration int 6\n    end\n  end\n"
           "  child VKBrick 170\n    flags 0x10\n    child VKBrick 171\n      flags 0x12\n"
           "      prop VKBrick.mtx at 5 -5 5\n    end\n  end\n"
           "  child TRCamDrawPoint 172\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
  b.more.insert(b.more.find("      prop SmallWhaleFree.gospline"), "      prop SmallWhaleFree.cameraPoint id 172\n");
  Start(b);
  auto *w = Obj<SmallWhaleFree>(161);
  auto *d1 = Obj<DelfinAnim>(131), *d2 = Obj<DelfinAnim>(141);
  ASSERT_NE(Obj<VKBrick>(171), nullptr);
  auto *point = Obj<TRCamDrawPoint>(172);
  Obj<KJGameFisher>(132)->utkozes = 1;  // following till the scene
  Obj<KJGameFisher>(142)->status = 2;
  w->Activate(1);
  int ended = 0;
  std::vector<std::pair<int, int>> changes;  // (frame, new state)
  int last = w->status;
  for (int f = 1; f <= 40 && Active(161); f++) {
    if (f == 21) Obj<VKAct>(112)->Activate(1);  // the spline act starts
    Run(1);
    if (w->status != last) changes.push_back({f, last = w->status});
    if (!Active(161)) ended = f;
    if (f < 30) {
      EXPECT_EQ((int32_t)point->m_Drawing, 1) << f;
    }
    switch (f) {
      case 1:
        EXPECT_FALSE(trZuvoAct->m_flags & 1);
        EXPECT_EQ(Count("player message 'STOP'"), 1);
        EXPECT_EQ(Count("player message 'CTL0'"), 1);
        EXPECT_EQ(Obj<KJGameFisher>(132)->utkozes, 0);
        break;
      case 5:
        EXPECT_EQ(trZuvoAct->m_am_mode, 3);
        EXPECT_EQ(trZuvoAct->m_am_brick, 171);
        EXPECT_EQ(trZuvoAct->m_am_local, 0);
        EXPECT_EQ(trZuvoAct->m_am_colli, 0);
        EXPECT_EQ(trZuvoAct->m_am_movie, 1);
        EXPECT_EQ(Obj<KJGameFisher>(142)->status, 0);
        EXPECT_EQ(d1->status, DelfinAnim::TOTARGET);
        EXPECT_EQ((int)d1->props->target, 135);
        EXPECT_EQ((int)d2->props->target, 136);
        EXPECT_FLOAT_EQ(d1->maxspeed, 0.6f);
        EXPECT_EQ(Obj<KJGameFisher>(142)->setPrim, 1);
        EXPECT_FALSE(Obj<VKBrick>(170)->IsOnFlag(VKF_ACTIVE));
        break;
      case 10:
        EXPECT_EQ(trZuvoAct->m_am_req, 1);
        EXPECT_EQ(trZuvoAct->m_am_mode, 1);
        EXPECT_EQ(trZuvoAct->m_am_local, 0);
        EXPECT_EQ(trZuvoAct->m_am_colli, 0);
        EXPECT_EQ(trZuvoAct->m_am_movie, 1);
        EXPECT_EQ(d2->status, DelfinAnim::RIDE);
        EXPECT_EQ((int)d2->props->target, 136);
        EXPECT_FLOAT_EQ(d2->maxspeed, 0.3f);
        EXPECT_TRUE(Obj<VKBrick>(170)->IsOnFlag(VKF_ACTIVE));
        break;
      case 16:
        EXPECT_EQ(d1->status, DelfinAnim::IDLE);
        EXPECT_EQ(d1->kerulFlag, 1);
        EXPECT_EQ((int)d2->props->target, 10);
        break;
      case 28:
        // The auto-move is off (the stand-in, never started as the
        // player's own step, keeps it as a request), then control taken again.
        EXPECT_EQ(trZuvoAct->m_am_req, 0);
        EXPECT_EQ(Count("player message 'CTL0'"), 2);
        break;
      case 29:
        EXPECT_FALSE(Obj<VKBrick>(170)->IsOnFlag(VKF_ACTIVE));
        EXPECT_EQ(Count("player message 'STOP'"), 2);
        break;
      default:
        break;
    }
  }
  const std::vector<std::pair<int, int>> want = {{1, 10}, {5, 0}, {10, 11}, {16, 12}, {21, 1}, {28, 3}, {29, 4}};
  EXPECT_EQ(changes, want);
  EXPECT_EQ(ended, 30);
  EXPECT_EQ(Count("task 4 done"), 1);
  EXPECT_TRUE(trZuvoAct->m_flags & 1);
  EXPECT_EQ(Count("player message 'STOP'"), 3);  // and once more at the end
  EXPECT_EQ((int32_t)point->m_Drawing, 0);
}

// The rock gives way only to a ram while the first fisher's dolphin follows
// the player; every ram by the player fires the emitter.
TEST_F(CrystalBay, SmallWhaleRockNeedsWingmen) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n    act SmallWhaleRock 161\n      flags 0x2\n"
           "      prop SmallWhaleRock.fishers ints 131\n      prop SmallWhaleRock.emitterAct id 104\n"
           "      prop SmallWhaleRock.moveAct id 112\n    end\n  end\n";
  Start(b);
  VKColiInfo info;
  info.attack.root = Obj<VKBrick>(12);
  auto *rock = Obj<SmallWhaleRock>(161);
  rock->OnAutoCollision(&info, 0);
  EXPECT_TRUE(Active(104));
  EXPECT_FALSE(Active(112));
  EXPECT_TRUE(Active(161));
  Obj<DelfinAnim>(131)->status = DelfinAnim::IMITATE;
  info.attack.root = Obj<VKBrick>(100);  // not the player's
  rock->OnAutoCollision(&info, 0);
  EXPECT_FALSE(Active(112));
  info.attack.root = Obj<VKBrick>(12);
  rock->OnAutoCollision(&info, 0);
  EXPECT_TRUE(Active(112));
  EXPECT_FALSE(Active(161));
}

// A speaker change gives a dolphin a new dialogue actor, makes it speak at
// once and writes the new actor's next dialogue.
TEST_F(CrystalBay, DialogChangeActorMakesADolphinSpeak) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n    act TRDialogChangeActor 161\n"
           "      prop TRDialogChangeActor.dialog ints 151\n      prop TRDialogChangeActor.actor int 1\n"
           "      prop TRDialogChangeActor.m_Speak int 1\n      prop TRDialogChangeActor.m_Dialog int 77\n"
           "    end\n  end\n";
  Start(b);
  Obj<VKAct>(161)->Activate(1);
  EXPECT_EQ((int)Obj<DelfinAnim>(151)->props->dialogact, 1);
  EXPECT_EQ(Obj<DelfinAnim>(151)->status, DelfinAnim::TALK);
  EXPECT_EQ(dlgactptr->m_actndlg[1], 77);
  EXPECT_FALSE(Active(161));
}

// --- the teacher ---------------------------------------------------------------------------

// D+0 greets, D+1 starts lesson 1; a hit before the lesson is done repeats
// it; lessons 2 and 3 follow; D+4 closes the teaching (status -1), after
// which hits write no dialogue.
TEST_F(CrystalBay, TeacherGivesItsLessons) {
  Start(cb::Bay{});
  auto *t = static_cast<TeacherActionProps *>(Obj<VKAct>(152)->GetProps());
  auto hit = [&] {
    Obj<DelfinAnim>(151)->status = DelfinAnim::IDLE;
    Sonar(150);
    Run(1);
  };
  Clear();
  hit();
  hit();
  hit();  // lesson 1 not done yet
  EXPECT_EQ(Talks(cb::kTeacherA), (std::vector<int>{cb::kTeacherD + 0, cb::kTeacherD + 1, cb::kTeacherD + 1}));
  swim->held = 1;
  Run(2);
  swim->held = 0;
  EXPECT_EQ(t->flag, 1);
  Clear();
  hit();
  trZuvoAct->m_nState = 2;
  Run(1);
  hit();
  trZuvoAct->m_nState = 5;
  Run(1);
  hit();
  EXPECT_EQ(Talks(cb::kTeacherA), (std::vector<int>{cb::kTeacherD + 2, cb::kTeacherD + 3, cb::kTeacherD + 4}));
  EXPECT_EQ((int)t->status, -1);
  Clear();
  hit();
  EXPECT_TRUE(Talks(cb::kTeacherA).empty());
}

// After lesson 4 comes lesson 6 (when maxteach allows it).
TEST_F(CrystalBay, TeacherSkipsLessonFive) {
  Start(cb::Bay{});
  auto *t = static_cast<TeacherActionProps *>(Obj<VKAct>(152)->GetProps());
  t->maxteach = 6;
  t->status = 4;
  t->flag = 1;
  Clear();
  Obj<TeacherAction>(152)->GetSonar();
  EXPECT_EQ((int)t->status, 6);
  EXPECT_EQ(Talks(cb::kTeacherA), (std::vector<int>{cb::kTeacherD + 6}));
}

// --- small acts ----------------------------------------------------------------------------

// VolumeFadeDown 30 from 100: a step of 4, 0 at the 25th frame and still at
// the 30th; the 31st ends the act, stops all sounds and gives 100 back.
TEST_F(CrystalBay, VolumeFadeDownAndBack) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n    act VolumeFadeDown 161\n    end\n  end\n";
  Start(b);
  sound.volume = 100;
  Obj<VKAct>(161)->Activate(1);
  std::vector<int> v;
  for (int f = 1; f <= 31; f++) {
    Run(1);
    v.push_back(sound.volume);
  }
  EXPECT_EQ(v[0], 96);
  EXPECT_EQ(v[23], 4);
  EXPECT_EQ(v[24], 0);
  EXPECT_EQ(v[29], 0);
  EXPECT_EQ(v[30], 100);
  EXPECT_FALSE(Active(161));
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "stop all"), 1);
}

// The small acts of the script: swapping two radar icons (nothing with one
// template missing), clearing start links, a group meeting, the skip
// button on a new press only.
TEST_F(CrystalBay, SmallScriptActs) {
  cb::Bay b;
  b.more = "  child VKBrick 160\n    flags 0x12\n"
           "    act MapIconChange 161\n      prop MapIconChange.actor1 id 66\n      prop MapIconChange.actor2 id 67\n"
           "    end\n    act MapIconChange 162\n      prop MapIconChange.actor1 id 66\n"
           "      prop MapIconChange.actor2 id 99\n    end\n"
           "    act TRClearOnactivate 163\n      prop TRClearOnactivate.actions ints 164\n    end\n"
           "    act VKWait 164\n      prop VKAct.m_OnActivate id 104\n      prop VKWait.m_FlyBack int 1000\n    end\n"
           "    act TRGroupCheckDist 165\n      prop TRGroupCheckDist.bricks ints 100 110\n"
           "      prop TRGroupCheckDist.dist real 15\n      prop TRGroupCheckDist.activate id 112\n    end\n"
           "    act VKCheckXButton 166\n      prop VKCheckXButton.m_OnSkip id 112\n    end\n"
           "  end\n";
  Start(b);
  Obj<VKAct>(161)->Activate(1);
  EXPECT_EQ(Icon(66), 9);
  EXPECT_EQ(Icon(67), 8);
  Obj<VKAct>(162)->Activate(1);
  EXPECT_EQ(Icon(66), 9);
  Obj<VKAct>(163)->Activate(1);
  Obj<VKAct>(164)->Activate(1);
  EXPECT_FALSE(Active(104));  // its start link was cleared
  EXPECT_FALSE(vkGame.GetMapObj(163)->IsOnFlag(VKF_ACTIVE));
  // The group: the whales are 40 and 30 units off the brick 160 at the origin.
  Obj<VKAct>(165)->Activate(1);
  Run(2);
  EXPECT_FALSE(Active(112));
  Place(100, 0, 0, 10);
  Place(110, 10, 0, 0);
  Run(1);
  EXPECT_TRUE(Active(112));
  EXPECT_FALSE(Active(165));
  // The skip button: held while it becomes active does nothing; a new press requests.
  Run(1);
  Obj<VKAct>(112)->Deactivate(1);
  ASSERT_FALSE(Active(112));
  swim->held = 1;
  Run(1);
  Obj<VKAct>(166)->Activate(1);
  EXPECT_FALSE(Active(112));
  Run(1);
  Run(3);
  EXPECT_FALSE(Active(112));
  EXPECT_TRUE(Active(166));
  swim->held = 0;
  Run(1);
  swim->held = 1;
  Run(1);
  EXPECT_TRUE(Active(112));
  EXPECT_FALSE(Active(166));
}

// --- the fish-fetching game ------------------------------------------------------------------

class FishFetch : public CrystalBay {
 protected:
  KJGameCoach *Coach() { return Obj<KJGameCoach>(122); }
  KJGameCoachProps *CoachT() { return static_cast<KJGameCoachProps *>(Coach()->GetProps()); }
  TRFishCtrlProps *SchoolT(int id) { return static_cast<TRFishCtrlProps *>(vkGame.GetMapObj(id)); }
  // Chapter 0, the coach hit: the game is announced, then runs.
  void Announce() {
    Script()->Activate(1);
    Clear();
    Sonar(120);
    Obj<DelfinAnim>(121)->status = DelfinAnim::STILL;  // the announcement's talk is over
    Run(1);
  }
  // A model of the sonar group for a mouth.
  TRModel *FishOf(int group) {
    auto *m = static_cast<TRModel *>(TRModelFactoryInstance.Create());
    vkGame.GetRoot()->AddChild(m);
    m->m_SonarGroup = group;
    return m;
  }
};

// The player brings a fish of the requested kind within the coach's reach
// (4.9 < dist 5): key '2', the kind cleared, the school's death count back,
// the fishers free, the quake held off; then 301 tail-walking frames within
// distReward place the reward at distRewardY.
TEST_F(FishFetch, PlayerWinsAndTailWalksForTheReward) {
  struct Case {
    float z;
    bool wins;
  };
  for (const Case &c : {Case{44.9f, true}, Case{45.0f, false}}) {
    SCOPED_TRACE(c.z);
    cb::Bay b;
    b.fishcolor = 0;
    Start(b);
    Announce();
    EXPECT_EQ(Talks(cb::kCoachA), (std::vector<int>{cb::kCoachD + 0}));
    ASSERT_EQ(Coach()->status, 1);
    EXPECT_EQ(CBKey(CB_KJ_STATUS), '1');
    EXPECT_EQ(Coach()->oldDiecount, 0x10u);
    EXPECT_EQ((int)SchoolT(223)->m_DieCnt, -1);
    EXPECT_EQ(Obj<KJGameFisher>(132)->status, 1);
    EXPECT_EQ((int)Obj<DelfinAnim>(131)->props->target, 135);
    trZuvoAct->SetInMouth(FishOf(0x10), 1);
    Place(10, 0, -5, c.z);
    Run(1);
    if (!c.wins) {
      EXPECT_EQ(Coach()->status, 1);
      EXPECT_EQ(CBKey(CB_KJ_STATUS), '1');
      continue;
    }
    EXPECT_EQ(Coach()->status, 0);
    EXPECT_EQ(CBKey(CB_KJ_STATUS), '2');
    EXPECT_EQ((int)CoachT()->fishcolor, -1);
    EXPECT_EQ((int)SchoolT(223)->m_DieCnt, 7);
    EXPECT_EQ(Obj<KJGameFisher>(132)->status, 0);
    EXPECT_EQ(Script()->actionTimer, 30);  // the script ran before the coach this frame
    EXPECT_EQ(Talks(cb::kCoachA), (std::vector<int>{cb::kCoachD + 0, cb::kCoachD + 11}));
    EXPECT_EQ(Coach()->waitTailwalk, 1);
    // Tail-walking: one frame out restarts the count.
    trZuvoAct->m_nState = 4;
    Run(200);
    trZuvoAct->m_nState = 0;
    Run(1);
    trZuvoAct->m_nState = 4;
    Run(300);
    EXPECT_FALSE(vkGame.GetMapObj(125)->IsOnFlag(VKF_ACTIVE));
    Run(1);
    auto *rt = static_cast<VKBrickProps *>(vkGame.GetMapObj(125));
    EXPECT_TRUE(rt->IsOnFlag(VKF_ACTIVE));
    EXPECT_FLOAT_EQ(rt->mtx.m_Value.t.y, 10.0f);
    EXPECT_FLOAT_EQ(rt->mtx.m_Value.t.z, c.z);
    // Leaving distReward ends the offer.
    Place(10, 0, -5, 200);
    Run(1);
    EXPECT_EQ(Coach()->waitTailwalk, 0);
  }
}

// A fisher hands a matching fish over within half the reach (2.5), not
// while its dolphin talks: key '3', the player's mouth emptied too.
TEST_F(FishFetch, FisherWinsWithinHalfTheReach) {
  struct Case {
    float dz;
    bool talking, wins;
  };
  for (const Case &c : {Case{2.4f, false, true}, Case{2.6f, false, false}, Case{2.4f, true, false}}) {
    SCOPED_TRACE(std::to_string(c.dz) + (c.talking ? " talking" : ""));
    cb::Bay b;
    b.fishcolor = 1;
    Start(b);
    Announce();
    EXPECT_EQ(Coach()->oldDiecount, 0x20u);
    auto *d = Obj<DelfinAnim>(131);
    d->SetInMouth(FishOf(0x20), -1);
    if (c.talking) d->status = DelfinAnim::TALK;
    Place(130, 0, -5, 40 + c.dz);
    Run(1);
    EXPECT_EQ(CBKey(CB_KJ_STATUS), c.wins ? '3' : '1');
    EXPECT_EQ(Count("player message 23 args 0 1.4013e-45 "), c.wins ? 1 : 0);
  }
}

// Missing or broken schools start no game: one line, no talk.
TEST_F(FishFetch, NoGameWithoutASchool) {
  struct Case {
    std::string fishes;
    int fishcolor;
  };
  for (const Case &c : {Case{"", -1}, Case{"230 250", 2}, Case{"65", 0}}) {
    SCOPED_TRACE(c.fishes + " " + std::to_string(c.fishcolor));
    cb::Bay b;
    b.fishes = c.fishes;
    b.fishcolor = c.fishcolor;
    Start(b);
    Script()->Activate(1);
    Clear();
    Sonar(120);
    EXPECT_EQ(Coach()->status, 0);
    EXPECT_EQ(Count("kj coach 122: no school for kind "), 1);
    EXPECT_TRUE(Talks(cb::kCoachA).empty());
    EXPECT_EQ(Obj<KJGameFisher>(132)->status, 0);
  }
}

// A sonar hit while the player has no control does nothing; the coach
// ignores the mouth messages.
TEST_F(FishFetch, CoachNeedsAControllablePlayer) {
  Start(cb::Bay{});
  Script()->Activate(1);
  trZuvoAct->m_flags &= ~(uint64_t)1;
  Sonar(120);
  EXPECT_EQ(Coach()->status, 0);
  EXPECT_EQ(TRSendInt(Obj<VKBrick>(120), TRMSG_CARRIED, 0x10), -1);
  EXPECT_EQ(TRSend(Obj<VKBrick>(120), TRMSG_MOUTH), -1);
}

// A fisher swims to the requested school and catches its first live fish
// when it is of the kind; a school whose first live fish is of another
// kind is passed over, as is a school with no fish; it looks only while
// its dolphin swims to its target. The catch needs the fish nearer than
// the square root of 0.5: the fish becomes resident, loses its place and
// turn (its scale kept) and leaves the school, and the dolphin swims on
// to the coach.
TEST_F(FishFetch, FisherCatchesTheFirstLiveFish) {
  enum First { kMatch, kOtherKind, kFirstEmpty, kAllEmpty, kNotSwimming };
  for (First first : {kMatch, kOtherKind, kFirstEmpty, kAllEmpty, kNotSwimming}) {
    SCOPED_TRACE(first);
    cb::Bay b;
    b.fishcolor = 0;
    b.more = "  child VKSound 190\n    flags 0x12\n    prop VKSound.m_Range real 100000\n  end\n";
    Start(b);
    SchoolT(223)->m_DieSndID = 190;  // the school's death sound
    Announce();
    auto *school = Obj<TRFishCtrl>(223);
    ASSERT_NE(school, nullptr);
    ASSERT_NE(school->m_Clones, nullptr);
    ASSERT_NE(school->m_Clones[0].modelp, nullptr);
    if (first == kOtherKind) static_cast<TRModel *>(school->m_Clones[0].modelp)->m_SonarGroup = 0x99;
    const int slot = first == kFirstEmpty ? 1 : 0;
    if (first == kFirstEmpty) school->m_Clones[0].modelp = nullptr;
    if (first == kAllEmpty)
      for (int i = 0; i < school->m_Number; i++) school->m_Clones[i].modelp = nullptr;
    auto *d = Obj<DelfinAnim>(131);
    if (first == kNotSwimming) d->status = DelfinAnim::STILL;
    Place(130, 28, -5, 38);
    Run(1);
    auto *f = Obj<KJGameFisher>(132);
    if (first == kOtherKind || first == kAllEmpty || first == kNotSwimming) {
      EXPECT_EQ(f->status, 1);
      EXPECT_EQ((int)d->props->target, 135);
      continue;
    }
    ASSERT_EQ(f->status, 11);
    VKModel *fish = school->m_Clones[slot].modelp;
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ((int)d->props->target, (int)fish->GetID());
    EXPECT_EQ(f->fishModelNum, slot);
    // Not yet at 0.72 (0.5184 squared).
    VKVect at = fish->GetAbsMatrix().t;
    Place(130, at.x + 0.72f, at.y, at.z);
    sound.log.clear();
    Run(1);
    ASSERT_EQ(f->status, 11);
    EXPECT_TRUE(sound.log.empty());
    fish->ClrFlag(VKF_RESIDENT);
    fish->SetFlag(VKF_AUTOMATIC);
    // Turned a quarter about y and scaled by 2.
    fish->mtx.m_Value.vx = VKVect{0, 0, -2, 0};
    fish->mtx.m_Value.vy = VKVect{0, 2, 0, 0};
    fish->mtx.m_Value.vz = VKVect{2, 0, 0, 0};
    fish->InvalidatePos(0);
    d->status = DelfinAnim::STILL;
    at = fish->GetAbsMatrix().t;
    Place(130, at.x + 0.7f, at.y, at.z);  // 0.49 squared, below 0.5: caught
    Run(1);
    EXPECT_EQ(f->status, 2);
    EXPECT_EQ(sound.log, (std::vector<std::string>{"play placed loop 0"}));
    EXPECT_EQ(school->m_Clones[slot].modelp, nullptr);
    EXPECT_EQ(d->GetInMouth(), fish);
    EXPECT_EQ(d->m_inMouthCounter, -1);  // held until taken
    EXPECT_TRUE(fish->IsOnFlag(VKF_RESIDENT));
    EXPECT_FALSE(fish->IsOnFlag(VKF_AUTOMATIC));
    // The quarter turn is gone, the scale of 2 kept (the mouth carries the
    // fish on from there).
    const VKMatrix &m = fish->mtx.m_Value;
    EXPECT_NEAR(m.vx.x, 2.0f, 0.01f);
    EXPECT_NEAR(m.vy.y, 2.0f, 0.01f);
    EXPECT_NEAR(m.vz.z, 2.0f, 0.01f);
    EXPECT_NEAR(m.vx.z, 0.0f, 0.1f);
    EXPECT_NEAR(m.vz.x, 0.0f, 0.1f);
    EXPECT_EQ(d->status, DelfinAnim::TOTARGET);
    EXPECT_EQ((int)d->props->target, 120);
    EXPECT_EQ(TRSendInt(Obj<VKBrick>(130), TRMSG_CARRIED, 0x10), -3);
    EXPECT_EQ(TRSend(Obj<VKBrick>(130), TRMSG_MOUTH), 1);
  }
}

// Wingmen: a sonar hit on a following fisher stops both; talkZuvo makes a
// free fisher near the player talk D+9 and both follow.
TEST_F(FishFetch, WingmenFollowAndStop) {
  Start(cb::Bay{});
  Script()->Activate(1);
  auto *f1 = Obj<KJGameFisher>(132), *f2 = Obj<KJGameFisher>(142);
  Clear();
  talkZuvo = 1;
  Place(130, 0, -5, 10);
  Run(1);
  EXPECT_EQ(talkZuvo, 0);
  EXPECT_EQ(f1->status, 31);
  EXPECT_EQ(f2->status, 3);
  EXPECT_EQ(Talks(cb::kFisher1A), (std::vector<int>{cb::kFisher1D + 9}));
  Obj<DelfinAnim>(131)->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(f1->status, 3);
  Sonar(130);
  EXPECT_EQ(f1->status, 0);
  EXPECT_EQ(f2->status, 0);
  EXPECT_EQ(Obj<DelfinAnim>(131)->kerulFlag, 1);
}

// The bay with the first fisher's model 133 given two primitives: A
// attacks group 1 and senses 0x200; B attacks 0x80001 and senses 0x201.
std::string BayWithFisherPrims(const cb::Bay &b) {
  std::string w = cb::BayWorld(b);
  const std::string skel = "prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n";
  const size_t at = w.find(skel, w.find("child VKSkeletonModel 133\n"));
  if (at == std::string::npos) return w;
  w.insert(at + skel.size(),
           "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 1\n        prop VKPrim.m_SensorGroup int 0x200\n"
           "        prop VKPrimSphere.r real 1\n      end\n"
           "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0x80001\n"
           "        prop VKPrim.m_SensorGroup int 0x201\n        prop VKPrimSphere.r real 1\n      end\n");
  return w;
}

// The sensor groups of the first fisher's model primitives.
std::vector<int32_t> SensorGroups(VKBrick *model) {
  std::vector<int32_t> out;
  for (VKPrim *p = model ? model->GetFirstPrim() : nullptr; p; p = p->GetNext()) out.push_back(p->m_SensorGroup);
  return out;
}

// A free fisher near the player after the baby whale's chapter-1 talk
// talks D+9 and both fishers follow (task 3), only with the player in
// control, in the water and nearer than 20 (strict); talkZuvo is used up.
TEST_F(FishFetch, TalkZuvoCallsTheWingmen) {
  struct Row {
    const char *what;
    int talk;        // talkZuvo
    bool control;
    int air;
    float dz;        // the fisher this far from the player
    bool follows;
    bool otherFollowing;  // the other one follows already (and keeps its old target)
  } rows[] = {
      {"near", 1, true, 0, 19.9f, true, false},       {"at 20", 1, true, 0, 20.0f, false, false},
      {"no control", 1, false, 0, 10, false, false},  {"in the air", 1, true, 1, 10, false, false},
      {"no talk", 0, true, 0, 10, false, false},      {"other following", 1, true, 0, 10, true, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Start(cb::Bay{});
    Script()->Activate(1);
    auto *f1 = Obj<KJGameFisher>(132), *f2 = Obj<KJGameFisher>(142);
    if (r.otherFollowing) {
      Obj<DelfinAnim>(141)->props->target = 135;
      f2->StartFollowZuvo();
      ASSERT_EQ((int32_t)f2->oldPath, 135);
    }
    Clear();
    talkZuvo = r.talk;
    if (!r.control) trZuvoAct->m_flags &= ~(uint64_t)1;
    trZuvoAct->m_AirFlg = r.air;
    Place(130, 0, -5, r.dz);
    Place(140, 0, -5, 200);  // the other one out of reach
    Run(1);
    EXPECT_EQ(f1->status, r.follows ? 31 : 0);
    EXPECT_EQ(f2->status, r.follows ? 3 : 0);
    EXPECT_EQ(talkZuvo, r.follows ? 0 : r.talk);
    EXPECT_EQ(Talks(cb::kFisher1A), r.follows ? std::vector<int>{cb::kFisher1D + 9} : std::vector<int>{});
    EXPECT_EQ(Count("task 3 done"), r.follows ? 1 : 0);
    if (r.otherFollowing) {
      EXPECT_EQ((int32_t)f2->oldPath, 135);  // not started again
    }
    if (!r.follows) continue;
    // About to follow: it waits while its dolphin talks.
    Obj<DelfinAnim>(131)->status = DelfinAnim::TALK;
    Run(2);
    EXPECT_EQ(f1->status, 31);
    Obj<DelfinAnim>(131)->status = DelfinAnim::IDLE;
    Run(1);
    EXPECT_EQ(f1->status, 3);
  }
}

// Following: the dolphin imitates the player (status 6, status2 0), its
// target the player with the old one kept, the sensor bit 0x200 off on
// its model's primitives; out of view it appears behind the player
// (the player's matrix, 5 ahead along the player's axes plus the
// template's offsets), in view it swims there. Stopping (a sonar hit on a
// following fisher stops both): idle, kerulFlag, the old target back, and
// the sensor bit back (not on a primitive attacking 0x80000) once the
// dolphin is more than 5 from the player, each time in the brick's own
// groups too (as the collision pass reads them).
TEST_F(FishFetch, WingmanFollowsAndStops) {
  for (bool inView : {false, true}) {
    SCOPED_TRACE(inView ? "in view" : "out of view");
    Start(BayWithFisherPrims(cb::Bay{}));
    Clear();
    auto *f1 = Obj<KJGameFisher>(132);
    auto *d1 = Obj<DelfinAnim>(131);
    VKBrick *model = Obj<VKBrick>(133);
    ASSERT_EQ(SensorGroups(model), (std::vector<int32_t>{0x200, 0x201}));
    d1->props->target = 136;
    d1->props->targetVect = VKVect{1.5f, 0.5f, 0, 0};
    d1->status2 = 2;
    if (inView) Place(130, 0, -5, 40);
    const VKVect before = TRWorldPos(Obj<VKBrick>(130));
    f1->status = 31;  // about to follow: it starts once its dolphin is not talking
    Run(1);
    ASSERT_EQ(f1->status, 3);
    EXPECT_EQ(f1->utkozes, 1);
    EXPECT_EQ(d1->status, DelfinAnim::IMITATE);
    EXPECT_EQ((int)d1->props->target, 10);
    EXPECT_EQ((int32_t)f1->oldPath, 136);
    EXPECT_EQ(SensorGroups(model), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(model->m_PrimSensors, 1);  // what the collision pass sees of the brick
    const std::string teleported = "kj fisher 132 teleports to 1.5 -4.5 5 ";
    EXPECT_EQ(Count(teleported), inView ? 0 : 1);
    EXPECT_EQ(d1->status2, 0);
    if (inView) {
      EXPECT_LT((TRWorldPos(Obj<VKBrick>(130)) - before).GetLength(), 1.0f);
    } else {
      const VKVect at = TRWorldPos(Obj<VKBrick>(130)), pos = Obj<TRActor>(130)->m_Pos;
      EXPECT_NEAR(at.x, 1.5f, 1e-5f);
      EXPECT_NEAR(at.y, -4.5f, 1e-5f);
      EXPECT_NEAR(at.z, 5.0f, 1e-5f);
      EXPECT_NEAR(pos.z, 5.0f, 1e-5f);
    }
    // A sonar hit stops the following, the bit comes back when it is away.
    Place(130, 0, -5, 3);
    Clear();
    Sonar(130);
    EXPECT_EQ(Count("DelfinAnim 131 goal "), 1);  // a new idle goal at once
    EXPECT_EQ(f1->status, 0);
    EXPECT_EQ(f1->utkozes, 0);
    EXPECT_EQ(f1->setPrim, 1);
    EXPECT_EQ(d1->status, DelfinAnim::IDLE);
    EXPECT_EQ(d1->kerulFlag, 1);
    EXPECT_EQ((int)d1->props->target, 136);
    Place(130, 0, -5, 3);
    Run(1);
    EXPECT_EQ(SensorGroups(model), (std::vector<int32_t>{0, 1}));  // within 5
    EXPECT_EQ(f1->setPrim, 1);
    Place(130, 0, -5, 5.1f);
    Run(1);
    EXPECT_EQ(SensorGroups(model), (std::vector<int32_t>{0x200, 1}));
    EXPECT_EQ(model->m_PrimSensors, 0x201);
    EXPECT_EQ(f1->setPrim, 0);
  }
}

// A following fisher whose model touches a sensor (group 1) ends the
// following of both, gives the player control and stops the talk on the
// screen; not while either dolphin is in the air, nor without a touch,
// nor for a fisher without another.
TEST_F(FishFetch, WingmanBumpEndsTheFollowing) {
  struct Row {
    const char *what;
    bool wall;
    int air1, air2;
    bool ends;
    int other;  // the other fisher's status before (3 following, 31 about to, 0 free)
  } rows[] = {{"bump", true, 0, 0, true, 3},
              {"no wall", false, 0, 0, false, 3},
              {"in the air", true, 1, 0, false, 3},
              {"the other in the air", true, 0, 1, false, 3},
              {"the other about to follow", true, 0, 0, true, 31},
              {"the other free", true, 0, 0, true, 0},
              {"no other fisher", true, 0, 0, false, -1}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    cb::Bay b;
    // A wall of group 1 around the place behind the player (0, -5, 5).
    b.more = std::string("  child VKBrick 180\n    flags ") + (r.wall ? "0x12" : "0x10") +
             "\n    prop VKBrick.mtx at 0 -5 5\n    prim VKPrimBox\n      prop VKPrim.m_SensorGroup int 1\n"
             "      prop VKPrimBox.bound box -4 -4 -4 4 4 4\n    end\n  end\n";
    Start(BayWithFisherPrims(b));
    auto *f1 = Obj<KJGameFisher>(132), *f2 = Obj<KJGameFisher>(142);
    if (r.other < 0) static_cast<KJGameFisherProps *>(f1->GetProps())->otherFisher = 0;
    f1->StartFollowZuvo();
    if (r.other == 3) f2->StartFollowZuvo();
    if (r.other == 31) f2->status = 31;
    Obj<DelfinAnim>(141)->props->target = 136;
    if (r.other == 31) Obj<DelfinAnim>(141)->status = DelfinAnim::TALK;  // it waits for its talk
    ASSERT_EQ(f1->status, 3);
    Obj<DelfinAnim>(131)->airstatus = r.air1;
    Obj<DelfinAnim>(141)->airstatus = r.air2;
    Place(130, 0, -5, 5);
    trZuvoAct->m_flags &= ~(uint64_t)1;
    dlgactptr->showtime = 7;
    dlgactptr->stopdialog = 0;
    Clear();
    if (r.air1) {
      // In the frame loop the dolphin's own act, running first, would bring
      // its air status back to 0 here, where there is no water: the
      // fisher's step runs on its own.
      f1->Execute();
    } else {
      Run(1);
    }
    EXPECT_EQ(f1->status, r.ends ? 0 : 3);
    EXPECT_EQ(f2->status, r.ends || r.other < 0 ? 0 : r.other);
    if (r.other < 0) {
      // Alone, a sonar hit still ends its following.
      Sonar(130);
      EXPECT_EQ(f1->status, 0);
      continue;
    }
    if (r.other == 0) {
      EXPECT_EQ((int)Obj<DelfinAnim>(141)->props->target, 136);  // a free one is left alone
    }
    EXPECT_EQ((trZuvoAct->m_flags & 1) != 0, r.ends);
    EXPECT_EQ(dlgactptr->stopdialog, r.ends ? 1 : 0);
    EXPECT_EQ(dlgactptr->showtime, r.ends ? 0 : 7);
    EXPECT_EQ(Count("kj fisher 132 bumps"), r.ends ? 1 : 0);
  }
}

// The fishing cycle as the fisher steers its dolphin: at the
// announcement it keeps the dolphin's target radius and sets 6 (target
// none, swimming to it); when the game starts radius 0 and the school's
// point of the requested kind; ending it (here by switching the fisher
// off) clears the target, gives the radius back, lets the held fish go at
// the next frame (counter 1) and idles the dolphin (with a new goal),
// after its talk when it is talking; the dolphin gets its act and handler
// back.
TEST_F(FishFetch, FishingCycleSteersTheDolphin) {
  cb::Bay b;
  b.fishcolor = 1;
  Start(b);
  auto *d1 = Obj<DelfinAnim>(131), *d2 = Obj<DelfinAnim>(141);
  d1->props->targetr = 2.5f;
  d2->props->targetr = 2.5f;
  d1->props->target = 99;
  Script()->Activate(1);
  Sonar(120);
  auto *f1 = Obj<KJGameFisher>(132), *f2 = Obj<KJGameFisher>(142);
  EXPECT_EQ(f1->status, 2);
  EXPECT_EQ(f1->oldtr, 2.5f);
  EXPECT_EQ((float)d1->props->targetr, 6.0f);
  EXPECT_EQ(d1->status, DelfinAnim::TOTARGET);
  EXPECT_EQ((int)d1->props->target, 0);
  Obj<DelfinAnim>(121)->status = DelfinAnim::STILL;  // the announcement's talk is over
  d1->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(f1->status, 1);
  EXPECT_EQ(d1->status, DelfinAnim::TOTARGET);
  EXPECT_EQ((float)d1->props->targetr, 0.0f);
  EXPECT_EQ((int)d1->props->target, 136);
  EXPECT_EQ((int)d2->props->target, 136);
  d1->SetInMouth(FishOf(0x20), -1);
  d1->status = DelfinAnim::TALK;
  Clear();
  f1->Deactivate(1);
  f2->Deactivate(1);
  EXPECT_EQ(Count("DelfinAnim 141 goal "), 1);  // the idle one picks a goal at once
  EXPECT_EQ(f1->status, 0);
  EXPECT_EQ((int)d1->props->target, 0);
  EXPECT_EQ((float)d1->props->targetr, 2.5f);
  EXPECT_EQ(d1->status, DelfinAnim::TALK);
  EXPECT_EQ(d1->oldstatus, DelfinAnim::IDLE);
  EXPECT_EQ(d1->GetInMouthCounter(), 1);
  EXPECT_EQ(d2->status, DelfinAnim::IDLE);
  auto *owner = Obj<TRActor>(130);
  EXPECT_EQ(owner->m_pMainAct.Get(), d1);
  EXPECT_EQ(owner->GetMessageHandler(), &DelfinAnimHnd);
}

// Switched off, a following fisher stops following (the dolphin idles,
// its old target back); a free one leaves its dolphin as it is.
TEST_F(FishFetch, FisherOffStopsFollowing) {
  Start(cb::Bay{});
  auto *f1 = Obj<KJGameFisher>(132), *f2 = Obj<KJGameFisher>(142);
  auto *d1 = Obj<DelfinAnim>(131), *d2 = Obj<DelfinAnim>(141);
  d1->props->target = 135;
  f1->StartFollowZuvo();
  d2->props->target = 136;
  d2->status = DelfinAnim::TOTARGET;
  d2->props->targetr = 4.0f;
  f1->Deactivate(1);
  f2->Deactivate(1);
  EXPECT_EQ(f1->status, 0);
  EXPECT_EQ(d1->status, DelfinAnim::IDLE);
  EXPECT_EQ((int)d1->props->target, 135);
  EXPECT_EQ(d2->status, DelfinAnim::TOTARGET);
  EXPECT_EQ((int)d2->props->target, 136);
  EXPECT_EQ((float)d2->props->targetr, 4.0f);
}

// The jump behind the player, for a dolphin out of view, waits while it
// is out of the water or landing (status2 3 and on). The player
// turned a quarter about y carries the offsets (1.5, 0.5, 5) with it.
TEST_F(FishFetch, TeleportBehindTheTurnedPlayer) {
  for (int s2 : {2, 3}) {
    SCOPED_TRACE(s2);
    Start(cb::Bay{});
    auto *f1 = Obj<KJGameFisher>(132);
    auto *d1 = Obj<DelfinAnim>(131);
    d1->props->targetVect = VKVect{1.5f, 0.5f, 0, 0};
    VKMatrix &pm = Obj<VKBrick>(10)->mtx.m_Value;
    pm.vx = VKVect{0, 0, -1, 0};
    pm.vz = VKVect{1, 0, 0, 0};
    Obj<VKBrick>(10)->InvalidatePos(0);
    const VKVect before = TRWorldPos(Obj<VKBrick>(130));
    d1->status2 = s2;
    Clear();
    f1->Teleport2Zuvo();
    const VKVect at = TRWorldPos(Obj<VKBrick>(130));
    if (s2 >= 3) {
      EXPECT_EQ(Count("teleports"), 0);
      EXPECT_EQ(at.z, before.z);
      continue;
    }
    // x' = 1.5 (0, 0, -1) + 5 (1, 0, 0): (5, 0, -1.5) from the player.
    EXPECT_NEAR(at.x, 5.0f, 1e-5f);
    EXPECT_NEAR(at.y, -4.5f, 1e-5f);
    EXPECT_NEAR(at.z, -1.5f, 1e-5f);
    const VKMatrix &dm = Obj<VKBrick>(130)->mtx.m_Value;
    EXPECT_NEAR(dm.vx.z, -1.0f, 1e-6f);  // the player's turn
    EXPECT_NEAR(dm.vz.x, 1.0f, 1e-6f);
  }
}

// Switched on again, a fisher is free, without a bump pending or a
// sensor bit to give back, and the call of the wingmen is spent; the
// fisher's handler answers on the dolphin's brick again.
TEST_F(FishFetch, FisherOnStartsFree) {
  Start(cb::Bay{});
  auto *f1 = Obj<KJGameFisher>(132);
  f1->Deactivate(1);
  f1->status = 2;
  f1->utkozes = 1;
  f1->setPrim = 1;
  talkZuvo = 1;
  f1->Activate(1);
  EXPECT_EQ(f1->status, 0);
  EXPECT_EQ(f1->utkozes, 0);
  EXPECT_EQ(f1->setPrim, 0);
  EXPECT_EQ(talkZuvo, 0);
  auto *owner = Obj<TRActor>(130);
  EXPECT_EQ(owner->m_pMainAct.Get(), f1);
  EXPECT_EQ(owner->GetMessageHandler(), &KJGameFisherHnd);
}

// The fisher's answers on its brick: 23 puts a model in the dolphin's
// mouth for a count of frames (0), 24 compares the held model's sonar
// group (-3 when equal), 27 whether it holds one, the sonar 0; other
// codes -1.
TEST_F(FishFetch, FisherMouthMessages) {
  Start(cb::Bay{});
  VKBrick *b = Obj<VKBrick>(130);
  TRModel *fish = FishOf(0x40);
  EXPECT_EQ(TRSend(b, TRMSG_MOUTH), 0);
  EXPECT_EQ(TRSendCarry(b, fish, 25), 0);
  EXPECT_EQ(Obj<DelfinAnim>(131)->GetInMouth(), fish);
  EXPECT_EQ(Obj<DelfinAnim>(131)->m_inMouthCounter, 25);
  EXPECT_EQ(TRSend(b, TRMSG_MOUTH), 1);
  EXPECT_EQ(TRSendInt(b, TRMSG_CARRIED, 0x40), -3);
  EXPECT_EQ(TRSendInt(b, TRMSG_CARRIED, 0x41), 0);
  EXPECT_EQ(TRSend(b, TRMSG_CHRG), -1);
  EXPECT_EQ(TRSend(b, TRMSG_SONR), 0);
}

// A fisher's answer to the sonar, row by row: the chapter and the keys
// choose the talk (D + k of the fisher hit, or none), the fisher's status
// after it and the other fisher's, and the key it writes.
TEST_F(FishFetch, FisherSonarTable) {
  struct Row {
    int32_t chapter;
    char bw, mw, kj, won, wing;
    int brick;   // 130 the first fisher, 140 the second
    bool holds;  // the player holds a fish of the requested kind
    int talk;    // k of D + k, -1 none
    int32_t status, other;
    const char *key;
    char value;
  } rows[] = {
      {1, '1', '0', '0', '0', '0', 130, false, 9, 31, 3, CB_BW_DIAL, '1'},
      {1, '0', '1', '0', '0', '0', 130, false, 8, 0, 0, CB_MW_DIAL, '1'},
      {1, '0', '0', '0', '0', '0', 130, false, 6, 0, 0, CB_MW_DIAL, '0'},
      {1, '0', '0', '0', '0', '0', 140, false, 7, 0, 0, CB_MW_DIAL, '0'},
      {0, '0', '0', '0', '0', '0', 130, false, 0, 0, 0, CB_KJ_STATUS, '0'},
      {0, '0', '0', '1', '0', '0', 130, true, 3, 0, 0, CB_KJ_STATUS, '1'},
      {0, '0', '0', '1', '0', '0', 130, false, 2, 0, 0, CB_KJ_STATUS, '1'},
      {2, '0', '0', '1', '0', '0', 140, true, 3, 0, 0, CB_WINGMEN_STATUS, '0'},
      {2, '0', '0', '1', '0', '0', 130, false, 2, 0, 0, CB_WINGMEN_STATUS, '0'},
      {0, '0', '0', '2', '0', '0', 130, false, 4, 0, 0, CB_KJ_WON, '1'},
      {0, '0', '0', '2', '1', '0', 130, false, 5, 3, 3, CB_KJ_WON, '1'},
      {0, '0', '0', '3', '0', '0', 130, false, 1, 0, 0, CB_KJ_STATUS, '3'},
      {0, '0', '0', '4', '0', '0', 130, false, -1, 0, 0, CB_KJ_STATUS, '4'},
      {2, '0', '0', '0', '0', '0', 130, false, 10, 0, 0, CB_WINGMEN_STATUS, '1'},
      {2, '0', '0', '2', '0', '1', 140, false, 11, 31, 3, CB_WINGMEN_STATUS, '2'},
      {2, '0', '0', '3', '0', '2', 130, false, -1, 31, 3, CB_WINGMEN_STATUS, '2'},
      {3, '1', '1', '1', '1', '1', 130, false, -1, 0, 0, CB_KJ_WON, '1'},
  };
  int n = 0;
  for (const Row &r : rows) {
    SCOPED_TRACE("row " + std::to_string(n++));
    Start(cb::Bay{});
    ScriptT()->status = r.chapter;
    CBSetKey(CB_BW_DIAL, r.bw);
    CBSetKey(CB_MW_DIAL, r.mw);
    CBSetKey(CB_KJ_STATUS, r.kj);
    CBSetKey(CB_KJ_WON, r.won);
    CBSetKey(CB_WINGMEN_STATUS, r.wing);
    if (r.holds) trZuvoAct->SetInMouth(FishOf((int)Coach()->oldDiecount), 1);
    Clear();
    Sonar(r.brick);
    const bool first = r.brick == 130;
    const int actor = first ? cb::kFisher1A : cb::kFisher2A, d = first ? cb::kFisher1D : cb::kFisher2D;
    EXPECT_EQ(Talks(actor), r.talk < 0 ? std::vector<int>{} : std::vector<int>{d + r.talk});
    EXPECT_TRUE(Talks(first ? cb::kFisher2A : cb::kFisher1A).empty());
    EXPECT_EQ(Obj<KJGameFisher>(r.brick + 2)->status, r.status);
    EXPECT_EQ(Obj<KJGameFisher>(first ? 142 : 132)->status, r.other);
    EXPECT_EQ(CBKey(r.key), r.value);
  }
}

}  // namespace
}  // namespace crystalbay_test
}  // namespace
