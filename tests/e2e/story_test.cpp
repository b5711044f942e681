// Story bits, music zones, Crystal Bay's chapters and the gallery trip
// through the program: the song bit and the shark tank stored and, on the
// next level, the tank removed; the music following the player; the bay's
// chapters, whale talks and the quake after its wait; the gallery's movie
// trip back to the stored place; the hint dolphin's chirps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "support/crystalbayworld.h"

namespace {
namespace story_test {

using namespace e2e;
using cw::I;
using cw::N;
using cw::Prop;

namespace {

// A wait act `id` on the world that fires `target` after `frames` frames.
std::string At(int id, int frames, int target) {
  return "  act VKWait " + I(id) + "\n    flags 0x2\n" + Prop("VKWait", "m_FlyBack int " + I(frames), 4) +
         Prop("VKWait", "m_OnEnd id " + I(target), 4) + "  end\n";
}

std::string Player(float x, int songs) {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) +
         " 0 0\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
         "      prop VKTestStandIn.m_SongsFriends int " + I(songs) + "\n    end\n  end\n";
}

// The sharks' container 20 with the sharks 21..25 and the tank act 26; with
// `dying` each shark is destroyed at frame 10 + i.
std::string Tank(bool dying) {
  std::string t = "  child VKContainer 20\n    flags 0x12\n";
  for (int i = 0; i < 5; i++) {
    t += "    child TRActor " + I(21 + i) + "\n      flags 0x12\n      prop TRActor.m_SonarMap id 7\n";
    if (dying)
      t += "      act VKWait " + I(100 + 2 * i) + "\n        flags 0x2\n" +
           Prop("VKWait", "m_FlyBack int " + I(10 + i), 8) + Prop("VKWait", "m_OnEnd id " + I(101 + 2 * i), 8) +
           "      end\n      act VKDestroy " + I(101 + 2 * i) + "\n      end\n";
    t += "    end\n";
  }
  t += "    act TRSharkTank 26\n      flags 0x2\n";
  for (int i = 0; i < 5; i++) t += Prop("TRSharkTank", "m_Shark" + I(i + 1) + " id " + I(21 + i));
  return t + "    end\n  end\n";
}

std::string Zone(int id, float x, float range, int track) {
  return "  child TRRangedMusic " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " 0 0\n" +
         Prop("TRRangedMusic", "m_MusicRange real " + N(range), 4) +
         Prop("TRRangedMusic", "m_MusicTrack int " + I(track), 4) + "  end\n";
}

// Puts the player at (x, 0, 0) at a frame: a wait, a TRSetPos and its marker.
std::string MoveAt(int id, int frame, float x) {
  return At(id, frame, id + 1) + "  child VKBrick " + I(id + 2) + "\n    flags 0x12\n    prop VKBrick.mtx at " +
         N(x) + " 0 0\n    act TRSetPos " + I(id + 1) + "\n" + Prop("TRSetPos", "m_PlayerPos id " + I(id + 2)) +
         "    end\n  end\n";
}

std::string Sonar(int id, int target, int frame) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestSeaSender " + I(id + 1) +
         "\n      flags 0x2\n" + Prop("TRTestSeaSender", "m_Kind int 1") +
         Prop("TRTestSeaSender", "m_idTarget id " + I(target)) + Prop("TRTestSeaSender", "m_nFrame int " + I(frame)) +
         "    end\n  end\n";
}

}  // namespace

// Level one: bit 33 stores bit 1 after 5 frames; the five sharks die after
// 10 to 14 frames and the tank's bit is stored; the shark killer moves the
// container's template out; the music follows the player into zone 42,
// the overlap (zone 41 first in the list) and out again (the default
// track). Level two (the player knowing the bit): the tank removes its
// container at once.
TEST(StoryThroughTheProgram, SongBitsSharkTankAndMusicZones) {
  std::string one = "level one\nworld VKWorld 1\n  flags 0x12\n" + Player(100, 0) +
                    "  child VKBrick 29\n    flags 0x12\n    act TRSetSongBit 30\n" +
                    Prop("TRSetSongBit", "m_Bit int 33") + "    end\n  end\n" + At(31, 5, 30) + Tank(true) +
                    "  act TRKillSharks 27\n    flags 0x2\n    prop TRKillSharks.m_Container id 20\n  end\n" +
                    Zone(40, 0, 0, 1) + Zone(41, 0, 10, 2) + Zone(42, 15, 10, 3) +
                    "  act TRZoneMusic 5\n    flags 0x2\n    prop TRZoneMusic.m_SoundActList ints 40 41 42\n  end\n" +
                    MoveAt(50, 20, 22) + MoveAt(53, 30, 8) + MoveAt(56, 40, 100) + At(59, 60, 60) +
                    "  act VKLoad 60\n    prop VKLoad.m_FileName text \"two\"\n  end\nend\n";
  std::string two = "level two\nworld VKWorld 1\n  flags 0x12\n" + Player(100, 0x40002) + Tank(false) + "end\n";
  std::string disc = MakeDisc("storyflags", "#start\none\n#levels\nOne:one\nTwo:two\n", one + two);
  ZuvoRun run = RunZuvo(disc, {}, 90);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> &g = run.game;
  // A wait of n frames fires in frame n + 1.
  EXPECT_EQ(FrameOf(g, "songs 0x2 "), 6) << Lines(g);
  const int tank = FrameOf(g, "songs 0x40002 ");
  EXPECT_GE(tank, 15);
  EXPECT_LE(tank, 18);
  EXPECT_EQ(Select(g, "songs ").size(), 2u) << Lines(g);
  EXPECT_GE(FrameOf(g, "kill sharks 27: container 20 moved out"), tank);
  // One change per zone entry, the default track when all are left.
  EXPECT_EQ(Select(g, "zone music 5: ").size(), 3u) << Lines(g);
  const int in42 = FrameOf(g, "zone music 5: zone 2 track 3"), in41 = FrameOf(g, "zone music 5: zone 1 track 2"),
            out = FrameOf(g, "zone music 5: zone 0 track 1");
  EXPECT_GE(in42, 21);
  EXPECT_LE(in42, 23);
  EXPECT_GE(in41, 31);
  EXPECT_LE(in41, 33);
  EXPECT_GE(out, 41);
  EXPECT_LE(out, 43);
  const int start2 = Find(g, "start two.VKE");
  ASSERT_GE(start2, 0) << Lines(g);
  EXPECT_GE(Find(g, "shark tank 26 cleared: container 20 removed", start2), 0) << Lines(g);
  EXPECT_GE(Find(g, "storage \"Songs\" flags 2 value " + std::to_string(0x40002)), 0) << Lines(g);
}

// Crystal Bay: the script's activation opens chapter 0 (the keys at '0');
// the mother D+0, D+1, the baby D+0, the mother D+3, D+4; the quake once
// 9000 frames have passed with every gate open; the next activation opens
// chapter 1, where the baby says D+7, D+8, D+9, D+8.
TEST(StoryThroughTheProgram, CrystalBayChaptersTalksAndQuake) {
  cb::Bay b;
  b.pz = 40;
  b.more = At(300, 1, 61) + Sonar(310, 100, 10) + Sonar(312, 100, 20) + Sonar(314, 110, 30) +
           Sonar(316, 100, 40) + Sonar(318, 100, 50) + At(302, 9100, 61) + Sonar(320, 110, 9110) +
           Sonar(322, 110, 9120) + Sonar(324, 110, 9130) + Sonar(326, 110, 9140);
  std::string disc = MakeDisc("crystalbay", "#start\none\n#levels\nOne:one\n", "level one\n" + cb::BayWorld(b));
  // Only the script's, the talks' and the tasks' lines are kept: the whole
  // trace of 9150 frames would take more than a gigabyte.
  ZuvoRun run = RunZuvoKeeping(disc, {"game: crystal bay", "game: cb ", "game: task"}, {}, 9150,
                               testutil::fixture_bin(), 600);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> &g = run.game;
  EXPECT_EQ(FrameOf(g, "crystal bay 61 chapter 0"), 2) << Lines(g);  // the wait of 1 fires in frame 2
  const int ch0 = Find(g, "crystal bay 61 chapter 0");
  for (const char *key : {"CB_MW_Dial", "CB_BW_Dial_Now", "CB_BW_Dial", "CB_KJ_Status", "CB_KJ_Won",
                          "CB_Wingmen_Status"})
    EXPECT_GE(Find(g, std::string("cb key ") + key + " '0'", ch0), 0) << key;
  std::vector<std::string> mother = Select(g, "cb talk actor 5 dialogue ");
  ASSERT_EQ(mother.size(), 4u) << Lines(g);
  EXPECT_EQ(mother[0].substr(0, 3), "10 ");
  EXPECT_EQ(mother[1].substr(0, 3), "11 ");
  EXPECT_EQ(mother[2].substr(0, 3), "13 ");
  EXPECT_EQ(mother[3].substr(0, 3), "14 ");
  std::vector<std::string> baby = Select(g, "cb talk actor 6 dialogue ");
  ASSERT_EQ(baby.size(), 5u) << Lines(g);
  const char *want[] = {"30 ", "37 ", "38 ", "39 ", "38 "};
  for (int i = 0; i < 5; i++) EXPECT_EQ(baby[i].substr(0, 3), want[i]) << i;
  // Activated in frame 2 before its own step: 9000 steps of the wait, the
  // last in frame 9001.
  EXPECT_EQ(FrameOf(g, "crystal bay 61 quake starts 64"), 9001) << Lines(g);
  EXPECT_GE(Find(g, "task 1 done"), 0);
  EXPECT_GE(FrameOf(g, "crystal bay 61 chapter 1"), 9100);
  EXPECT_EQ(Select(g, "crystal bay 61 quake starts").size(), 1u);
}

// The gallery: the hint dolphin chirps every five seconds while the player
// is near; MovieLoad after 700 frames stores the player's place and loads the
// movie level; back in the gallery the entry stands at that place.
TEST(StoryThroughTheProgram, GalleryMovieTripAndHintChirps) {
  std::string gallery =
      "level 000_Gallery\n"
      "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
      "skeleton dolphin dolphin\nworld VKWorld 1\n  flags 0x12\n"
      "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n"
      "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n" +
      cw::Driver(5) +
      cw::Dolphin(30, 1, 2, 8, 2,
                  "    act TRSharkHintDaroder 32\n      flags 0x2\n" + Prop("TRSharkHintDaroder", "m_DaroderAct id 31") +
                      Prop("TRSharkHintDaroder", "m_Dialog1 int 10") + Prop("TRSharkHintDaroder", "m_Range real 40") +
                      "    end\n") +
      "  child VKBrick 80\n    flags 0x12\n  end\n"
      "  child VKBrick 190\n    flags 0x12\n    act GalleryAction 191\n      flags 0x2\n" +
      Prop("GalleryAction", "entry id 80") + "    end\n    act MovieLoad 192\n" +
      Prop("VKLoad", "m_FileName text \"movie\"") + "    end\n  end\n" + At(193, 700, 192) + "end\n";
  std::string movie = "level movie\nworld VKWorld 1\n  flags 0x12\n" + Player(50, 0) + At(3, 5, 4) +
                      "  act VKLoad 4\n    prop VKLoad.m_FileName text \"000_Gallery\"\n  end\nend\n";
  std::string disc = MakeDisc("gallerytrip", "#start\n000_Gallery\n#levels\nGallery:000_Gallery\nMovie:movie\n",
                              gallery + movie);
  ZuvoRun run = RunZuvo(disc, {}, 740);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> &g = run.game;
  std::vector<int> chirps = FramesOf(run, "hint dolphin 32 chirps");
  ASSERT_GE(chirps.size(), 3u) << Lines(g);
  // Five seconds of the frame rate in force at each chirp (the program's
  // rate settles after its start), at least 25 frames a second.
  for (size_t i = 1; i < 3; i++) EXPECT_GE(chirps[i] - chirps[i - 1], 5 * 25 + 1) << i;
  EXPECT_EQ(FrameOf(g, "movie load 192: movie"), 701) << Lines(g);
  const int inMovie = Find(g, "start movie.VKE");
  ASSERT_GE(inMovie, 0) << Lines(g);
  const int back = Find(g, "start 000_Gallery.VKE", inMovie);
  ASSERT_GE(back, 0) << Lines(g);
  EXPECT_GE(Find(g, "gallery 191 entry at 1 2 3", back), 0) << Lines(g);
}

}  // namespace story_test
}  // namespace
