// Story bits of the songs word and the small trigger acts around them, and
// the music zones: which bit each act sets and stores, the shark tank's
// record and its removal on a later visit, the poison and rock triggers,
// and the zone music's changes.
#include "GAME/core/storyflags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/musiczone.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vksstor.h"
#include "support/acts/standinplayer.h"
#include "support/testutil.h"

namespace {
namespace storyflags_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// The stand-in player 10/11 at (x, 0, 0) knowing `songs`, with a body 12.
std::string Player(int songs, float x = 0) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    child VKBrick 12\n      flags 0x12\n    end\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestStandIn.m_SongsFriends int " +
         I(songs) + "\n    end\n  end\n";
}

// A mark: a brick `id` with a long wait act id + 1 (inactive), whose active
// flag tells whether something fired it.
std::string Mark(int id) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act VKWait " + I(id + 1) +
         "\n      prop VKWait.m_FlyBack int 100000\n    end\n  end\n";
}

// A sound system that logs the music changes and the master volume.
class MusicLog : public LogSound {
 public:
  int volume = 100;
  int FadeOutStartMusic(int track) override {
    log.push_back("music " + std::to_string(track));
    return 1;
  }
};

class StoryFlags : public TracedGame {
 protected:
  MusicLog sound;
  std::string lines;
  int levels = 0;
  void Start(const std::string &world) {
    const std::string text = "world VKWorld 1\n  flags 0x12\n" + world + "end\n";
    if (levels++ == 0) {
      Play(text);
    } else {
      Level("next" + I(levels), text);
      StartLevel("next" + I(levels));
    }
    Frame();
    lines += Take();
  }
  void Run(int n) {
    for (int i = 0; i < n; i++) Frame();
    lines += Take();
  }
  int Count(const std::string &s) {
    lines += Take();
    return testutil::count_of(lines, s);
  }
  int32_t Stored() {
    int32_t s = -1;
    VKStorageItem item;
    if (!vkStorage.Find("Songs", item) || item.flags != 2 || item.size != 4) return -1;
    vkStorage.Restore("Songs", 2, &s, 4);
    return s;
  }
  bool Active(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
};

// The one-shot acts: the bit set and stored (the bit number modulo 32), and
// the power-sonar star's request only with gift 8, the deactivation target
// fired either way.
TEST_F(StoryFlags, OneShotActsSetAndStoreTheirBit) {
  struct Case {
    std::string act;
    int gifts;
    int32_t songs;    // the songs word (and the stored word) afterwards; -1 none stored
    bool requested;   // mark 40 fired
  };
  const Case cases[] = {
      {"TRSetSongBit 30\n      prop TRSetSongBit.m_Bit int 33\n", 0, 0x1000 | 0x2, false},
      {"TRSetSongBit 30\n      prop TRSetSongBit.m_Bit int 18\n", 0, 0x1000 | 0x40000, false},
      {"TRSetSongBit 30\n      prop TRSetSongBit.m_Bit int -1\n", 0, (int32_t)(0x1000 | 0x80000000u), false},
      {"TROctOpened 30\n", 0, 0x1000 | 0x80000, false},
      {"HasPowerSonarStar 30\n      prop HasPowerSonarStar.m_StartAct id 41\n", 0x100, -1, true},
      {"HasPowerSonarStar 30\n      prop HasPowerSonarStar.m_StartAct id 41\n", 0xFF, -1, false},
      {"HasPowerSonarStar 30\n", 0x100, -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.act);
    Start(Player(0x1000) + Mark(40) + Mark(50) + "  child VKBrick 20\n    flags 0x12\n    act " + c.act +
          "      prop VKAct.m_OnDeactivate id 51\n    end\n  end\n");
    vkStorage.Delete("Songs");
    trZuvoAct->m_Gifts = c.gifts;
    Obj<VKAct>(30)->Activate(1);
    EXPECT_FALSE(Active(30));
    EXPECT_TRUE(Active(51));  // the deactivation target fires in every case
    EXPECT_EQ(Active(41), c.requested);
    EXPECT_EQ(Stored(), c.songs);
    if (c.songs != -1) {
      EXPECT_EQ(trZuvoAct->m_SongsFriends, c.songs);
    }
  }
}

// The shark tank: nothing while a shark lives; once all five are gone the
// bit is set and stored, and stored again every frame. On the next visit
// (the player knowing the bit) the container goes, its template and the
// sharks' templates are switched off (no radar icon, z 100000), and the
// world's shark killer moves the container's template out and ends.
TEST_F(StoryFlags, SharkTankRecordsAndRemovesItsSharks) {
  std::string tank = "  child VKContainer 20\n    flags 0x12\n";
  for (int i = 0; i < 5; i++)
    tank += "    child TRActor " + I(21 + i) + "\n      flags 0x12\n      prop TRActor.m_SonarMap id 7\n    end\n";
  tank += "    act TRSharkTank 26\n      flags 0x2\n";
  for (int i = 0; i < 5; i++) tank += "      prop TRSharkTank.m_Shark" + I(i + 1) + " id " + I(21 + i) + "\n";
  tank += "    end\n  end\n";
  const std::string killer = "  act TRKillSharks 27\n    flags 0x2\n    prop TRKillSharks.m_Container id 20\n  end\n";
  Start(Player(0) + tank + killer);
  vkStorage.Delete("Songs");
  Run(3);
  EXPECT_EQ(Stored(), -1);
  EXPECT_TRUE(Active(27));
  for (int i = 0; i < 4; i++) Obj<VKBrick>(21 + i)->SetFlag(VKF_DELETE);
  Run(3);
  EXPECT_EQ(Stored(), -1);  // the fifth still lives
  Obj<VKBrick>(25)->SetFlag(VKF_DELETE);
  Run(2);
  EXPECT_EQ(Stored(), 0x40000);
  EXPECT_EQ(Count("songs 0x40000 in frame"), 1);
  vkStorage.Delete("Songs");
  Run(1);
  EXPECT_EQ(Stored(), 0x40000);  // stored again while no shark lives
  EXPECT_TRUE(Active(26));
  // The killer saw the bit: the container's template lies far out.
  EXPECT_FALSE(Active(27));
  EXPECT_FLOAT_EQ(vkGame.GetMapObj(20) ? static_cast<VKBrickProps *>(vkGame.GetMapObj(20))->mtx.m_Value.t.z : 0,
                  100000.0f);

  // The next visit.
  Start(Player(0x40000) + tank);
  Run(1);
  EXPECT_EQ(Obj<VKBrick>(20), nullptr);
  auto *ct = static_cast<VKBrickProps *>(vkGame.GetMapObj(20));
  ASSERT_NE(ct, nullptr);
  EXPECT_FALSE(ct->IsOnFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC));
  EXPECT_FLOAT_EQ(ct->mtx.m_Value.t.z, 100000.0f);
  for (int i = 0; i < 5; i++) {
    auto *st = static_cast<TRActorProps *>(vkGame.GetMapObj(21 + i));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ((int32_t)st->m_SonarMap, 0);
    EXPECT_FALSE(st->IsOnFlag(VKF_ACTIVE));
  }
  EXPECT_EQ(Count("shark tank 26 cleared: container 20 removed"), 1);
}

// Without the bit, a first visit switches off only the shark templates
// that are neither resident nor automatic.
TEST_F(StoryFlags, SharkTankFirstVisitKeepsResidentSharks) {
  Start(Player(0) +
        "  child VKContainer 20\n    flags 0x12\n"
        "    child TRActor 21\n      flags 0x2\n    end\n"
        "    child TRActor 22\n      flags 0x42\n    end\n"
        "    child TRActor 23\n      flags 0x12\n    end\n"
        "    act TRSharkTank 26\n      flags 0x2\n      prop TRSharkTank.m_Shark1 id 21\n"
        "      prop TRSharkTank.m_Shark2 id 22\n      prop TRSharkTank.m_Shark3 id 23\n    end\n  end\n");
  EXPECT_FALSE(vkGame.GetMapObj(21)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkGame.GetMapObj(22)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkGame.GetMapObj(23)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(Obj<VKBrick>(20), nullptr);
}

// The poison trigger fires at each rise of the poison level from 0 only.
TEST_F(StoryFlags, CheckPoisonFiresOnEachRiseFromZero) {
  Start(Player(0) + Mark(40) +
        "  child VKBrick 20\n    flags 0x12\n    act TRCheckPoison 21\n      flags 0x2\n"
        "      prop TRCheckPoison.m_Act id 41\n    end\n  end\n");
  const float levels[] = {0, 0.5f, 0.7f, 0.2f, 0, 0, 0.3f, 0.3f, 0, 1};
  std::vector<int> fired;
  for (float p : levels) {
    trZuvoAct->m_Poison = p;
    Obj<VKAct>(41)->Deactivate(0);
    Run(1);
    fired.push_back(Active(41) ? 1 : 0);
  }
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(Count("check poison 21 fires 41"), 3);
}

// The rock: every touch by the player fires the emitter; only a touch
// faster than 5/6 with extra strength fires the mover and ends the act; a
// touch by anything else does nothing.
TEST_F(StoryFlags, RockCheckNeedsAFastRamWithExtraStrength) {
  struct Case {
    bool player;
    int strength;
    float speed;
    bool emitter, mover, ends;
  };
  const Case cases[] = {
      {true, 0, 2.0f, true, false, false},      {true, 1, 0.8f, true, false, false},
      {true, 1, 0.8333333f, true, false, false}, {true, 1, 0.84f, true, true, true},
      {false, 1, 2.0f, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.player) + " " + std::to_string(c.strength) + " " + std::to_string(c.speed));
    Start(Player(0) + Mark(40) + Mark(50) + "  child VKBrick 13\n    flags 0x12\n  end\n" +
          "  child VKBrick 20\n    flags 0x12\n    act TRRockCheck 21\n      flags 0x2\n"
          "      prop TRRockCheck.emitterAct id 41\n      prop TRRockCheck.moveAct id 51\n    end\n  end\n");
    trZuvoAct->m_ExtraStrength = c.strength;
    trZuvoAct->m_v = VKVect{0, 0, c.speed, 0};
    VKColiInfo info;
    info.attack.root = Obj<VKBrick>(c.player ? 12 : 13);
    auto *rock = Obj<TRRockCheck>(21);
    rock->OnAutoCollision(&info, 1);
    EXPECT_EQ(Active(41), c.emitter);
    EXPECT_EQ(Active(51), c.mover);
    EXPECT_EQ(!Active(21), c.ends);
    if (!c.ends) {
      Obj<VKAct>(41)->Deactivate(0);
      rock->OnAutoCollision(&info, 1);
      EXPECT_EQ(Active(41), c.emitter);  // fires again at the next touch
    }
  }
}

// --- music zones ------------------------------------------------------------------------------

std::string Zone(int id, float x, float range, int track, const std::string &cls = "TRRangedMusic") {
  return "  child " + cls + " " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    prop TRRangedMusic.m_MusicRange real " + std::to_string(range) +
         "\n    prop TRRangedMusic.m_MusicTrack int " + I(track) + "\n  end\n";
}

std::string ZoneAct(const std::string &ids, int period = 2) {
  return "  act TRZoneMusic 5\n    flags 0x2\n    prop TRZoneMusic.m_SoundActList ints " + ids +
         "\n    prop TRZoneMusic.m_Period int " + I(period) + "\n  end\n";
}

// Entering a zone starts its track once; the earlier of two overlapping
// zones wins; leaving all zones starts the default track; a range of 0
// holds nothing; after a change the test pauses m_Period frames.
TEST_F(StoryFlags, ZoneMusicFollowsThePlayer) {
  Start(Player(0, 100) + Zone(30, 0, 0, 1) + Zone(31, 0, 10, 2) + Zone(32, 15, 10, 3) + Zone(33, 50, 0, 4) +
        ZoneAct("30 31 32 33"));
  ASSERT_TRUE(Active(5));
  struct Step {
    float x;
    int frames;
    std::vector<std::string> music;
  };
  const Step steps[] = {
      {50, 3, {}},               // a zone of range 0
      {22, 1, {"music 3"}},      // into zone 32
      {22, 5, {}},               // staying
      {8, 1, {"music 2"}},       // the overlap: 31 comes first
      {100, 1, {}},              // the pause after a change: not yet tested
      {100, 1, {}},
      {100, 1, {"music 1"}},     // the default track
      {100, 4, {}},              // default current: nothing
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.x);
    sound.log.clear();
    TRSetLocalPos(trZuvo, VKVect{s.x, 0, 0, 0});
    trZuvo->InvalidatePos(0);
    Run(s.frames);
    std::vector<std::string> music;
    for (const std::string &l : sound.log)
      if (l.rfind("music ", 0) == 0) music.push_back(l);
    EXPECT_EQ(music, s.music);
  }
  EXPECT_EQ(Count("zone music 5: zone 1 track 2 in frame"), 1);
}

// A player already inside a zone gets its track at the first test.
TEST_F(StoryFlags, ZoneMusicStartsTheZoneThePlayerIsIn) {
  Start(Player(0, 1) + Zone(30, 0, 0, 1) + Zone(31, 0, 10, 2) + ZoneAct("30 31"));
  // The stand-in player comes to life after the world's acts have run
  // once: the first test with a player finds it in the zone.
  Run(1);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"music 2"}));
}

// Fewer than two entries, or an entry of another class, turn the act off.
TEST_F(StoryFlags, ZoneMusicRefusesAShortOrForeignList) {
  const std::string lists[] = {"30", "30 31 40", "30 99"};
  for (const std::string &l : lists) {
    SCOPED_TRACE(l);
    Start(Player(0, 1) + Zone(30, 0, 0, 1) + Zone(31, 0, 10, 2) + Mark(40) + ZoneAct(l));
    EXPECT_FALSE(Active(5));
    EXPECT_EQ(Count("TRZoneMusic 5: "), 1);
    lines.clear();
    EXPECT_TRUE(sound.log.empty());
  }
}

}  // namespace
}  // namespace storyflags_test
}  // namespace
