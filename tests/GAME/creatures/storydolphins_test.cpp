// The story dolphins of the open levels: the pillar race, the
// hide-and-seek quest and the hint dolphins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/trhideseek.h"
#include "GAME/creatures/trhint.h"
#include "GAME/creatures/trlod.h"
#include "GAME/creatures/trspinner.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/dialog/dialog.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vksstor.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"
#include "support/companionworld.h"

namespace {
namespace storydolphins_test {

namespace {

using cw::I;
using cw::N;
using cw::Prop;

const char *kAssets =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
    "skeleton dolphin dolphin\nmesh fish box size 1 0.5 2\n"
    "soundbank race\n  sound beep synth ping seconds 0.05\nend\nsfx radio1 race beep\nsfx radio2 race beep\n"
    "sfx go race beep\nsfx won race beep\nsfx lost race beep\nsfx music race beep\n";

// The player 10/11 (mouth answers on, skeleton 12) at p.
std::string Player(float x, float y, float z) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    child VKSkeletonModel 12\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
         "      prop VKTestPlayer.m_Mouth int 1\n      prop VKTestPlayer.m_idSkel id 12\n    end\n  end\n";
}

std::string Driver() {
  return "  child VKBrick 90\n    flags 0x12\n    act TRTestDialog 91\n      flags 0x2\n" +
         Prop("TRTestDialog", "m_Frames int 5") + "    end\n  end\n";
}

std::string Sector(int id, float x, float z) {
  return "  child VKSector " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " -5 " + N(z) +
         "\n    prop VKSector.minx real -5\n    prop VKSector.miny real -5\n    prop VKSector.minz real -5\n"
         "    prop VKSector.maxx real 5\n    prop VKSector.maxy real 5\n    prop VKSector.maxz real 5\n  end\n";
}

std::string Mark(int id, float x, float z, int flags = 0x12) {
  return "  child VKBrick " + I(id) + "\n    flags " + I(flags) + "\n    prop VKBrick.mtx at " + N(x) + " -5 " +
         N(z) + "\n  end\n";
}

class StoryDolphins : public TracedGame {
 protected:
  std::string lines;
  HeldButton *swim = nullptr;
  int levels = 0;
  void Start(const std::string &world) {
    const std::string text = std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" + world + "end\n";
    if (levels++ == 0) {
      swim = new HeldButton;
      vkGame.GetInputSystem()->AddDevice(swim);
      Play(text);
      In()->AssignDD(swim, 0, 0x1);
    } else {
      swim->held = 0;
      Level("next" + I(levels), text);
      StartLevel("next" + I(levels));
    }
    Frame();
    lines = Take();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    lines += Take();
  }
  int Count(const std::string &s) {
    lines += Take();
    return testutil::count_of(lines, s);
  }
  // The frames of the lines holding s.
  std::vector<int> Frames(const std::string &s) {
    lines += Take();
    std::vector<int> out;
    for (size_t at = lines.find(s); at != std::string::npos; at = lines.find(s, at + 1)) {
      size_t f = lines.find(" in frame ", at);
      if (f != std::string::npos) out.push_back(std::stoi(lines.substr(f + 10)));
    }
    return out;
  }
  // Puts a brick at a place; a creature brick keeps it (its position too).
  void Place(int id, const VKVect &p) {
    VKBrick *b = Obj<VKBrick>(id);
    TRSetLocalPos(b, p);
    if (b->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActor *>(b)->m_Pos = VKVect{p.x, p.y, p.z, 0};
    b->InvalidatePos(0);
  }
  DelfinAnim *D(int id) { return Obj<DelfinAnim>(id); }
  void SetVar(int actor, int v) { dlgactptr->m_actndlg[actor] = v; }
  int Var(int actor) { return dlgactptr->m_actndlg[actor]; }
  bool Active(int id) { return vkGame.GetMapObj(id) && vkGame.GetMapObj(id)->IsOnFlag(VKF_ACTIVE); }
};

// --- the pillar race --------------------------------------------------------------------

// Dolphins A 40 (actor 2, the race act 42) and B 50 (actor 3); sectors:
// start 60 at the origin, pillars 61 (0, 50), 62 (50, 50), 63 (50, 0);
// start positions 64 (A), 65 (B), 66 (the player); the fish group 70 of
// two fish (act 73, model 71, sprite 72); the camera point 86; the reward
// template 85; the sounds: radio 80 and 81, start 82, the player's win 83,
// a dolphin's win 84, the race music 87.
std::string RaceSound(int id, const std::string &sfx) {
  return "  child VKSound " + I(id) + "\n    flags 0x12\n    prop VKSound.m_SfxID resource GSFX \"" + sfx +
         "\" \"\"\n    prop VKSound.m_Range real 100000\n  end\n";
}

std::string RaceWorld() {
  std::string race = "    act TRSpinnerDaroder 42\n      flags 0x2\n";
  const std::pair<const char *, int> ids[] = {
      {"m_DaroderAct", 41}, {"m_DaroderActB", 51}, {"m_Dialog1", 10}, {"m_StartPillar", 60}, {"m_Pillar1", 61},
      {"m_Pillar2", 62},    {"m_Pillar3", 63},     {"m_StartPos", 66}, {"m_StartSPos", 64},  {"m_StartBPos", 65},
      {"m_Campos", 86},     {"m_FishRef", 70},     {"m_Reward", 85},      {"m_RadioSnd1", 80},
      {"m_RadioSnd2", 81},  {"m_StartSnd", 82},      {"m_WinnerSndE", 83}, {"m_WinnerSndS", 84},  {"m_RaceMusic", 87}};
  for (auto &p : ids) race += Prop("TRSpinnerDaroder", std::string(p.first) + " int " + I(p.second));
  race += "    end\n";
  std::string fish = "  child TRMultiReference 70\n    flags 0x32\n    prop VKBrick.mtx at 0 -5 -30\n" +
                     Prop("TRMultiReference", "m_Number int 2", 4) +
                     Prop("TRMultiReference", "m_Box box -1 -1 -1 1 1 1", 4) +
                     "    act TRMultiLODAct 73\n      flags 0x2\n" + Prop("TRLODAct", "m_ModelID id 71") +
                     Prop("TRLODAct", "m_SpriteID id 72") +
                     "    end\n    child VKModel 71\n      flags 0x12\n"
                     "      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n    end\n"
                     "    child VK3dSprite 72\n      flags 0x32\n    end\n  end\n";
  return Player(0, -5, -40) + Driver() + cw::Dolphin(40, -10, -5, 0, 2, race) + cw::Dolphin(50, 10, -5, 0, 3, "") +
         Sector(60, 0, 0) + Sector(61, 0, 50) + Sector(62, 50, 50) + Sector(63, 50, 0) + Mark(64, -2, 0) +
         Mark(65, 2, 0) + Mark(66, 0, -2) + fish + "  child TRCamDrawPoint 86\n    flags 0x12\n  end\n" +
         Mark(85, 0, 0, 0x10) + RaceSound(80, "radio1") + RaceSound(81, "radio2") + RaceSound(82, "go") +
         RaceSound(83, "won") + RaceSound(84, "lost") + RaceSound(87, "music");
}

class PillarRace : public StoryDolphins {
 protected:
  TRSpinnerDaroder *R() { return Obj<TRSpinnerDaroder>(42); }
  TRMultiLODAct *Group() { return Obj<TRMultiLODAct>(73); }
  // Runs the fetching: each dolphin is put on its chosen fish, B on its
  // start; returns the frame B reached its start.
  int Fetch() {
    for (int i = 0; i < 20 && R()->m_Status != 41; i++) {
      if (R()->m_FishIx >= 0 && Group()->m_Clones[R()->m_FishIx].modelp) {
        const VKVect f = Group()->m_Clones[R()->m_FishIx].modelp->GetAbsMatrix().t;
        Place(R()->m_Status == 2 ? 40 : 50, VKVect{f.x, f.y, f.z, 0});
      }
      if (R()->m_Status == 4) Place(50, VKVect{2, -5, 0, 0});
      Run(1);
    }
    return (int)vkGame.GetExecFrames();
  }
  // The player joins: it talks to A in the idle state and carries a fish
  // near the group; its auto-move arrives at once.
  void Join() {
    D(41)->status = DelfinAnim::TALK;
    Run(1);
    D(41)->status = DelfinAnim::IDLE;
    auto *m = static_cast<VKModel *>(VKModelFactoryInstance.Create());
    vkGame.GetRoot()->AddChild(m);
    trZuvoAct->SetInMouth(m, 1);
    Place(10, VKVect{0, -5, -28, 0});
  }
};

// The player joins, reaches the start, passes start -> pillar 1 -> pillar 2
// -> start and wins: radio sounds one and two seconds after B's arrival,
// the start at three; the winner's talk, then the reward.
TEST_F(PillarRace, PlayerWinsTheRace) {
  Start(RaceWorld());
  ASSERT_TRUE(R()->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Var(2), 10);  // the first lines of both
  Join();
  EXPECT_EQ(R()->m_ZuvoToo, 1);
  EXPECT_EQ(R()->m_Status, 1);
  const int arrived = Fetch();
  ASSERT_EQ(R()->m_Status, 41);
  EXPECT_EQ(R()->m_Auto, 1);
  trZuvoAct->SetAutoMoveEffect(1);
  const int fps = (int)vkActFrameRate;
  Run(3 * fps + 2);
  EXPECT_EQ(R()->m_Status, 5);
  EXPECT_EQ(R()->m_Auto, 0);
  EXPECT_EQ(Frames("spinner 42 countdown 2"), (std::vector<int>{arrived + fps}));
  EXPECT_EQ(Frames("spinner 42 countdown 1"), (std::vector<int>{arrived + 2 * fps}));
  EXPECT_EQ(Frames("spinner 42 start (player 1)"), (std::vector<int>{arrived + 3 * fps}));
  EXPECT_EQ(D(41)->status, DelfinAnim::PATH);
  for (const VKVect &p : {VKVect{0, -5, 50, 0}, VKVect{50, -5, 50, 0}, VKVect{0, -5, 0, 0}}) {
    Place(10, p);
    Place(40, VKVect{-30, -5, -30, 0});
    Run(1);
  }
  Run(1);
  EXPECT_EQ(R()->m_Winner, 1);
  EXPECT_EQ(R()->m_Status, 6);
  // Both dolphins speak as A's actor, whose next line is the winner's.
  EXPECT_EQ(Var(2), 14);
  EXPECT_EQ((int)D(51)->props->dialogact, 2);
  D(41)->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(R()->m_Status, 7);
  EXPECT_EQ(D(41)->status, DelfinAnim::TALK);
  EXPECT_FALSE(Active(85));
  D(41)->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(R()->m_Status, 0);
  EXPECT_TRUE(Active(85));
  EXPECT_EQ(R()->m_Winner, -1);
}

// Swim held during the countdown after arriving puts the player out.
TEST_F(PillarRace, SwimInTheCountdownIsAFalseStart) {
  Start(RaceWorld());
  Join();
  Fetch();
  ASSERT_EQ(R()->m_Status, 41);
  trZuvoAct->SetAutoMoveEffect(1);
  Run(2);
  EXPECT_EQ(R()->m_Auto, -1);
  swim->held = 1;
  Run(2);
  EXPECT_EQ(R()->m_Pillar, 6);
}

// Wrong boxes disqualify: the start box after pillar 1, pillar 3 after 2.
TEST_F(PillarRace, WrongBoxesDisqualify) {
  struct Case {
    std::vector<VKVect> path;
  };
  const Case cases[] = {{{VKVect{0, -5, 50, 0}, VKVect{0, -5, 0, 0}}},
                        {{VKVect{0, -5, 50, 0}, VKVect{50, -5, 50, 0}, VKVect{50, -5, 0, 0}}}};
  for (const Case &c : cases) {
    Start(RaceWorld());
    Join();
    Fetch();
    trZuvoAct->SetAutoMoveEffect(1);
    Run(3 * (int)vkActFrameRate + 2);
    ASSERT_EQ(R()->m_Status, 5);
    for (const VKVect &p : c.path) {
      Place(10, p);
      Place(40, VKVect{-30, -5, -30, 0});
      Run(1);
    }
    EXPECT_EQ(R()->m_Pillar, 6);
    EXPECT_EQ(R()->m_Winner, -1);
  }
}

// Without the player the dolphins race alone: no winner lines and back to
// idle when A reaches pillar 3 after the start box.
TEST_F(PillarRace, DolphinsRaceAlone) {
  Start(RaceWorld());
  R()->m_Count = 1;
  Run(1);
  ASSERT_EQ(R()->m_Status, 1);
  Fetch();
  ASSERT_EQ(R()->m_Status, 41);
  Run(3 * (int)vkActFrameRate + 1);
  ASSERT_EQ(R()->m_Status, 5);
  EXPECT_EQ(R()->m_ZuvoToo, 0);
  Place(40, VKVect{0, -5, 0, 0});
  Run(1);
  Place(40, VKVect{50, -5, 0, 0});
  Run(1);
  EXPECT_EQ(R()->m_Status, 0);
  EXPECT_EQ(R()->m_Count, 900);
  EXPECT_EQ(Count("spinner 42: dolphin A finishes"), 1);
}

// The radio sounds one and two seconds after B reached its start, the start
// sound and the looped music at three; how the race ends chooses the
// winner's sound and the next lines (m_Dialog1 10): the player's win +4,
// a dolphin's win after a false start +5, A first home +2 or +3 (both
// dolphins speak as A's actor by then).
TEST_F(PillarRace, RadioSoundsAndLines) {
  VoiceNameLog voices;
  enum End { kPlayerWins, kFalseStart, kAHome };
  for (End end : {kFalseStart, kPlayerWins, kAHome}) {
    SCOPED_TRACE(end);
    Start(RaceWorld());
    Join();
    Fetch();
    ASSERT_EQ(R()->m_Status, 41);
    trZuvoAct->SetAutoMoveEffect(1);
    const int fps = (int)vkActFrameRate;
    voices.Take();
    Run(fps - 1);
    EXPECT_TRUE(voices.Take().empty());
    Run(1);
    EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play radio1 loop 0"}));
    Run(fps - 1);
    EXPECT_TRUE(voices.Take().empty());
    Run(1);
    EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play radio2 loop 0"}));
    if (end == kFalseStart) swim->held = 1;
    Run(fps);
    EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play go loop 0", "play music loop 1"}));
    ASSERT_EQ(R()->m_Status, 5);
    const int music = Obj<VKSound>(87)->m_hSfx;
    std::vector<VKVect> player, a;
    if (end == kPlayerWins) player = {VKVect{0, -5, 50, 0}, VKVect{50, -5, 50, 0}, VKVect{0, -5, 0, 0}};
    if (end == kFalseStart) a = {VKVect{0, -5, 0, 0}};
    if (end == kAHome) a = {VKVect{0, -5, 0, 0}, VKVect{50, -5, 0, 0}};
    for (const VKVect &p : player) {
      Place(10, p);
      Place(40, VKVect{-30, -5, -30, 0});
      Run(1);
    }
    for (const VKVect &p : a) {
      Place(40, p);
      Run(1);
    }
    Run(1);
    const std::vector<std::string> heard = voices.Take();
    const std::string stop = "stop " + I(music);
    if (end == kPlayerWins) {
      EXPECT_EQ(heard, (std::vector<std::string>{"play won loop 0", stop}));
      EXPECT_EQ(Var(2), 14);
      EXPECT_EQ(R()->m_Winner, 1);
    } else if (end == kFalseStart) {
      EXPECT_EQ(R()->m_Pillar, 5);
      EXPECT_EQ(heard, (std::vector<std::string>{"play lost loop 0", stop}));
      EXPECT_EQ(Var(2), 15);
      EXPECT_EQ(R()->m_Winner, 0);
    } else {
      EXPECT_EQ(heard, (std::vector<std::string>{"play lost loop 0", stop}));
      EXPECT_GE(Var(2), 12);
      EXPECT_LE(Var(2), 13);
      EXPECT_EQ(R()->m_Status, 0);
    }
  }
}

// --- hide and seek ----------------------------------------------------------------------

// The nagging dolphin 20 (actor 1, dialogues from 10, reward 99), hider 1
// 30 (actor 2, from 20), hider 2 40 (actor 3, from 30, box 50 around it),
// hider 3 50 (actor 4, from 40), the mother's place 95.
std::string HideWorld() {
  auto act = [](const std::string &cls, int id, int dialog, const std::string &more) {
    return "    act " + cls + " " + I(id + 2) + "\n      flags 0x2\n" + Prop(cls, "m_DaroderAct id " + I(id + 1)) +
           Prop(cls, "m_Dialog1 int " + I(dialog)) + more + "    end\n";
  };
  return Player(0, -5, 0) + Driver() +
         cw::Dolphin(20, 0, -5, 10, 1, act("TRNaggingDaroder", 20, 10, Prop("TRNaggingDaroder", "m_Reward id 99"))) +
         cw::Dolphin(30, 10, -5, 10, 2, act("TRHide1Daroder", 30, 20, Prop("TRHide1Daroder", "m_MotherPos id 95"))) +
         cw::Dolphin(40, 60, -5, 0, 3,
                     act("TRHide2Daroder", 40, 30,
                         Prop("TRHide2Daroder", "m_MotherPos id 95") +
                             Prop("TRHide2Daroder", "m_Box box -50 -50 -50 50 50 50"))) +
         cw::Dolphin(50, -20, -5, 10, 4, act("TRHide3Daroder", 50, 40, Prop("TRHide3Daroder", "m_MotherPos id 95"))) +
         Mark(95, 100, 0) + Mark(99, 0, 0, 0x10);
}

class HideSeek : public StoryDolphins {
 protected:
  int Nagging() {
    uint8_t b = 0;
    vkStorage.Restore("Nagging", 1, &b, 1);
    return b;
  }
  // A talk with a dolphin of a frame: talking, then done.
  void Talk(int delfin) {
    D(delfin)->status = DelfinAnim::TALK;
    Run(1);
    D(delfin)->status = DelfinAnim::IDLE;
  }
};

TEST_F(HideSeek, QuestFromFirstTalkToReward) {
  Start(HideWorld());
  vkStorage.Delete("Nagging");
  SetVar(1, 10);
  SetVar(2, 20);
  SetVar(3, 30);
  SetVar(4, 40);
  // Before the first talk with the nagging dolphin hiders ignore talks.
  Talk(31);
  Run(2);
  EXPECT_EQ(Var(2), 20);
  Talk(21);
  EXPECT_EQ(Nagging(), 0x1);
  // Hider 1 swims its path; when it ends it is found.
  Talk(31);
  EXPECT_EQ(Var(2), 21);
  Run(1);
  EXPECT_EQ(D(31)->status, DelfinAnim::PATH);
  D(31)->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(Nagging(), 0x3);
  EXPECT_FLOAT_EQ(static_cast<VKBrickProps *>(vkGame.GetMapObj(30))->mtx.m_Value.t.x, 100.0f);
  // Hider 2 follows; out of its box it stops; near the mother it is found.
  Talk(41);
  EXPECT_EQ(Var(3), 31);
  Run(1);
  EXPECT_EQ(D(41)->status, DelfinAnim::ESCORT);
  Place(40, VKVect{150, -5, 0, 0});
  Run(1);
  EXPECT_EQ(D(41)->status, DelfinAnim::IDLE);
  EXPECT_EQ(Nagging(), 0x3);
  Talk(41);
  Run(1);
  ASSERT_EQ(D(41)->status, DelfinAnim::ESCORT);
  Place(40, VKVect{95, -5, 0, 0});
  Run(1);
  EXPECT_EQ(Nagging(), 0x7);
  // Hider 3 flees; a touch near its start does not count, one far off does.
  Talk(51);
  EXPECT_EQ(Var(4), 41);
  Run(1);
  ASSERT_EQ(D(51)->status, DelfinAnim::PATH);
  auto *h3 = Obj<TRHide3Daroder>(52);
  VKColiInfo info;
  info.common_group = 0x10;
  h3->OnAutoCollision(&info, 0);
  EXPECT_EQ(h3->m_Touched, 0);
  Place(50, VKVect{-20, -5, 30, 0});
  h3->OnAutoCollision(&info, 0);
  EXPECT_EQ(h3->m_Touched, 1);
  Run(1);
  EXPECT_EQ(D(51)->status, DelfinAnim::TALK);
  EXPECT_EQ(Var(4), 43);
  D(51)->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(Var(4), 44);
  D(51)->status = DelfinAnim::IDLE;
  Run(1);
  EXPECT_EQ(Nagging(), 0xF);
  EXPECT_EQ(Var(4), 45);
  // The reward: only with all three found, the nagging dolphin's closing
  // line next and no talk running.
  EXPECT_FALSE(Active(99));
  Talk(21);
  EXPECT_EQ(Var(1), 14);
  EXPECT_FALSE(Active(99));  // not while it talks
  Run(1);
  EXPECT_TRUE(Active(99));
  EXPECT_EQ(Count("nagging 0x1 in frame"), 1);
  EXPECT_EQ(Count("nagging 0x3 in frame"), 1);
  EXPECT_EQ(Count("nagging 0x7 in frame"), 1);
  EXPECT_EQ(Count("nagging 0xf in frame"), 1);
}

// The nagging dolphin's next line follows the number of hiders found.
TEST_F(HideSeek, NaggingLinesFollowTheCount) {
  const std::pair<uint8_t, int> cases[] = {{0x1, 10}, {0x3, 12}, {0x5, 12}, {0x9, 12},
                                           {0x7, 13}, {0xB, 13}, {0xD, 13}, {0xF, 14}};
  Start(HideWorld());
  for (auto &c : cases) {
    vkStorage.Backup("Nagging", 1, 1, &c.first);
    SetVar(1, 10);
    D(21)->status = DelfinAnim::TALK;
    Run(1);
    EXPECT_EQ(Var(1), c.second) << (int)c.first;
  }
}

// --- hint dolphins ------------------------------------------------------------------------

// The maze dolphin draws once per frame while its next dialogue is not the
// first; the hint is 2 + r mod 4 past it.
TEST_F(StoryDolphins, MazeDolphinDrawsEachFrameAfterTheFirstDialogue) {
  Start(Player(0, -5, 0) + Driver() +
        cw::Dolphin(30, 0, -5, 40, 2,
                    "    act TRMazeAlbinoDaroder 32\n      flags 0x2\n" +
                        Prop("TRMazeAlbinoDaroder", "m_DaroderAct id 31") +
                        Prop("TRMazeAlbinoDaroder", "m_Dialog1 int 10") + "    end\n"));
  auto *m = Obj<TRMazeAlbinoDaroder>(32);
  SetVar(2, 10);
  uint32_t before = __vkrnd;
  m->Execute();
  EXPECT_EQ(__vkrnd, before);
  EXPECT_EQ(Var(2), 10);
  SetVar(2, 11);
  for (int i = 0; i < 3; i++) {
    before = __vkrnd;
    const uint32_t x = before * 214013u + 2531011u;
    m->Execute();
    EXPECT_EQ(__vkrnd, x);
    EXPECT_EQ(Var(2), 12 + (int)((x >> 16) & 0x7FFF) % 4);
  }
}

// The shark-hint dolphin's line follows gift 4 (bit 0x10 alone) and the
// two story bits; it chirps in range (strict) every five seconds, at once
// when the player comes back after a longer time, never with range 0.
TEST_F(StoryDolphins, SharkHintFollowsProgressAndChirps) {
  auto world = [](float range) {
    return Player(0, -5, 0) + Driver() +
           cw::Dolphin(30, 0, -5, 5, 2,
                       "    act TRSharkHintDaroder 32\n      flags 0x2\n" +
                           Prop("TRSharkHintDaroder", "m_DaroderAct id 31") +
                           Prop("TRSharkHintDaroder", "m_Dialog1 int 10") +
                           Prop("TRSharkHintDaroder", "m_Range real " + N(range)) + "    end\n");
  };
  Start(world(10));
  struct Case {
    int gifts, songs, next;
  };
  const Case cases[] = {{0, 0, 7},          {0, 0x400000, 12},   {0, 0xC00000, 13},
                       {0x10, 0x400000, 14}, {0x1, 0x400000, 12}, {0xEF, 0xC00000, 13}};
  for (const Case &c : cases) {
    SetVar(2, 7);
    trZuvoAct->m_Gifts = c.gifts;
    trZuvoAct->m_SongsFriends = c.songs;
    Run(1);
    EXPECT_EQ(Var(2), c.next);
  }
  const int period = (int)(vkActFrameRate * 5.0f);
  lines.clear();
  Run(2 * period + 4);
  std::vector<int> f = Frames("hint dolphin 32 chirps");
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f[1] - f[0], period + 1);
  // Away for three periods, back: a chirp at once.
  Place(10, VKVect{0, -5, 500, 0});
  Run(3 * period);
  lines.clear();
  Place(10, VKVect{0, -5, 0, 0});
  Run(1);
  EXPECT_EQ(Count("hint dolphin 32 chirps"), 1);
  // The range is strict: exactly 10 away no chirp, a little nearer one.
  Place(10, VKVect{0, -5, 15, 0});
  Run(period + 2);
  lines.clear();
  Run(2);
  EXPECT_EQ(Count("hint dolphin 32 chirps"), 0);
  Place(10, VKVect{0, -5, 14.9f, 0});
  Run(1);
  EXPECT_EQ(Count("hint dolphin 32 chirps"), 1);
  Start(world(0));
  Run(2 * period);
  EXPECT_EQ(Count("hint dolphin 32 chirps"), 0);
}

}  // namespace
}  // namespace storydolphins_test
}  // namespace
