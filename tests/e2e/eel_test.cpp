// The eel boss through the program: a canyon of three guide paths with the
// stand-in player fleeing on the first, standing, or caught; the chase
// camera from the first frame, nothing fired or grabbed before tick 41,
// 67-frame charge-ups, the aim corrected 7 frames before arrival, the bolt
// frames with their light and a picture of a bolt; zaps and pulls of the
// held player; the power sonar and a rock hurting the eel; bad data that
// ends the run normally.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"

namespace {
namespace eel_test {

using namespace e2e;

namespace {

std::string N(float v) { return std::to_string(v); }
std::string I(int v) { return std::to_string(v); }

// A path of n points from (x, 0, 0) along +z, step 4.
std::string Path(int id, int n, float x = 0) {
  std::string pts;
  for (int i = 0; i < n; i++) pts += " " + N(x) + " 0 " + N(4.0f * (float)i);
  return "  child VKPath " + I(id) + "\n    flags 0x12\n    prop VKPath.m_Points vects" + pts + "\n  end\n";
}

std::string EelProp(const std::string &name, const std::string &value) {
  return "      prop TREelAct." + name + " " + value + "\n";
}

// The eel: creature `id`, its act id + 1 (the canyon's light, carrier,
// chase camera, lightning template and paths), its skinned model id + 2
// with the animation id + 3, then `more` inside the creature.
std::string Eel(int id, const std::string &props, int frames = 4, const std::string &more = "") {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -6\n"
         "    act TREelAct " + I(id + 1) + "\n      flags 0x2\n" +
         EelProp("m_idLightning", "id 6") + EelProp("m_idZLamp", "id 5") + EelProp("m_OnBeginChase", "id 4") +
         EelProp("m_idChaseCam", "id 3") + EelProp("m_idChasePth", "id 7") + EelProp("m_idChasePth2", "id 8") +
         EelProp("m_idChasePth3", "id 9") + props + "    end\n" + more +
         "    child VKSkeletonModel " + I(id + 2) + "\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKModel.m_RenderSetting int 0x80062\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
         "      act TREelAnim " + I(id + 3) + "\n        flags 0x2\n        prop TREelAnim.m_nFrames int " +
         I(frames) + "\n      end\n    end\n  end\n";
}

// The canyon: the chase camera 3 on the carrier 4, the light 5, the
// lightning template 6 with `bolts` yellow bar children (60 ..), the
// paths, the stand-in player 10/11 (traced messages of three words) and
// the rest of the world.
std::string Canyon(const std::string &paths, const std::string &player, const std::string &rest, int bolts = 4) {
  std::string children;
  for (int i = 0; i < bolts; i++)
    children += "    child VKModel " + I(60 + i) +
                "\n      flags 0x10\n      prop VKModel.m_3dModelID resource GMDL \"bolt\" \"\"\n"
                "      prop VKModel.m_RenderSetting int 0x80062\n    end\n";
  return "level canyon\ngeneral\n"
         "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin keys 8\n"
         "texture yellow solid size 8 8 color 1 1 0\nmaterial bolt texture yellow\n"
         "mesh bolt box size 4 0.4 0.4 material bolt\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 40 -40\n  end\n"
         "  child VKMovingModel 4\n    flags 0x12\n    prop VKBrick.mtx at 0 2 -10\n"
         "    child VKCamera 3\n      flags 0x32\n      prop VKCamera.m_nFOV real 0.6981317\n    end\n  end\n"
         "  child VKLight 5\n    flags 0x10\n  end\n"
         "  child VKBrick 6\n    flags 0x12\n" + children + "  end\n" + paths +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n" + player +
         "    end\n  end\n" + rest + "end\n";
}

std::string Paths3() { return Path(7, 30) + Path(8, 30, 5) + Path(9, 30, -5); }

std::string Fleeing() {
  return "      prop VKTestStandIn.m_idPath id 7\n      prop VKTestStandIn.m_nStep int 1500\n"
         "      prop VKTestStandIn.m_maxspeedinfo real 0.078\n";
}

ZuvoRun RunCanyon(const std::string &name, const std::string &level, int frames, std::vector<std::string> extra = {}) {
  std::string disc = MakeDisc(name, "#start\ncanyon\n#levels\nCanyon:canyon\n", level);
  ZuvoRun run = RunZuvo(disc, extra, frames);
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  return run;
}

struct Event {
  int frame;
  std::string what;
};
// The eel act's lines with a frame: the frame and the text between the act
// and the stamp.
std::vector<Event> Events(const ZuvoRun &run, int act) {
  std::vector<Event> out;
  for (const std::string &l : Select(run.game, "TREelAct " + I(act) + " ")) {
    const int frame = testutil::stamp_of(l);
    if (frame >= 0) out.push_back({frame, l.substr(0, l.rfind(" in frame "))});
  }
  return out;
}

}  // namespace

TEST(EelThroughTheProgram, ChaseOfAFleeingPlayerBoltsAndTheirLight) {
  ZuvoRun run = RunCanyon("eelflee", Canyon(Paths3(), Fleeing(), Eel(20, EelProp("m_EelBackward", "real 0.05") +
                                                                        EelProp("m_ChargeDist", "real 0.5"))),
                    420);
  std::vector<Event> ev = Events(run, 21);
  ASSERT_FALSE(ev.empty()) << Lines(run.game);
  EXPECT_EQ(ev[0].frame, 1);
  EXPECT_EQ(ev[0].what, "chase camera 3");
  int charges = 0, fires = 0, checked = 0;
  for (size_t i = 1; i < ev.size(); i++) {
    ASSERT_GE(ev[i].frame, 41) << ev[i].what;
    EXPECT_EQ(ev[i].what.find("grabs"), std::string::npos);
    if (ev[i].what == "charge-up") charges++;
    if (ev[i].what.rfind("fires", 0) != 0) continue;
    if (ev[i].frame + 18 > 420) continue;  // arrives after the run
    fires++;
    // The charge-up 67 frames before; the aim corrected once, 8 frames
    // after; the bolt frames 1, 2, 3 from the arrival 15 frames after.
    ASSERT_GE(i, 1u);
    EXPECT_EQ(ev[i - 1].what, "charge-up");
    EXPECT_EQ(ev[i].frame - ev[i - 1].frame, 67);
    ASSERT_LT(i + 4, ev.size());
    EXPECT_EQ(ev[i + 1].what.rfind("aims at", 0), 0u) << ev[i + 1].what;
    EXPECT_EQ(ev[i + 1].frame, ev[i].frame + 8);
    size_t b = i + 2;
    if (ev[b].what.rfind("hits", 0) == 0) b++;
    for (int k = 1; k <= 3; k++, b++) {
      ASSERT_LT(b, ev.size());
      EXPECT_EQ(ev[b].frame, ev[i].frame + 14 + k);
      int frame = 0, light = -1;
      float len = 0;
      ASSERT_EQ(std::sscanf(ev[b].what.c_str(), "bolt frame %d length %f light %d", &frame, &len, &light), 3)
          << ev[b].what;
      EXPECT_EQ(frame, k);
      EXPECT_EQ(light, k == 2 ? 95 : 0);
    }
    checked++;
  }
  EXPECT_GE(fires, 2);
  EXPECT_GE(charges, fires);
  EXPECT_EQ(checked, fires);
}

TEST(EelThroughTheProgram, PictureOfABolt) {
  std::string level = Canyon(Paths3(), Fleeing(),
                             Eel(20, EelProp("m_EelBackward", "real 0.05") + EelProp("m_ChargeDist", "real 0.5")));
  ZuvoRun first = RunCanyon("eelshot", level, 300);
  int frame = -1;
  for (const Event &e : Events(first, 21))
    if (e.what.rfind("bolt frame 2 ", 0) == 0) {
      frame = e.frame;
      break;
    }
  ASSERT_GT(frame, 0) << Lines(first.game);
  // The same run again (the program is deterministic), with the picture of
  // that frame: the chase camera sees the yellow bar of the bolt.
  std::string disc = MakeDisc("eelshot2", "#start\ncanyon\n#levels\nCanyon:canyon\n", level);
  auto shots = fx::Shots(disc, {frame}, frame + 1);
  ASSERT_EQ(shots.count(frame), 1u);
  const Png &png = shots[frame];
  int yellow = 0;
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++) {
      uint32_t c = png.at(x, y);
      int r = (int)(c & 0xFF), g = (int)((c >> 8) & 0xFF), b = (int)((c >> 16) & 0xFF);
      if (r > 150 && g > 150 && b < 80) yellow++;
    }
  EXPECT_GT(yellow, 200);
}

TEST(EelThroughTheProgram, StandingPlayerTakesThreeTimesTheDamage) {
  ZuvoRun run = RunCanyon("eelstand", Canyon(Paths3(), "", Eel(20, EelProp("m_ChargeDist", "real 0") +
                                                                 EelProp("m_ShotDamage", "real 1.5"))),
                    260);
  std::vector<Event> ev = Events(run, 21);
  int hit = -1;
  for (const Event &e : ev)
    if (e.what.rfind("hits the player", 0) == 0) {
      hit = e.frame;
      break;
    }
  ASSERT_GT(hit, 41) << Lines(run.game);
  EXPECT_GE(FindInFrame(run.game, "player message 'DAMG' args 4.5", hit), 0) << Lines(run.game);
}

TEST(EelThroughTheProgram, HeldPlayerIsZappedAndPulled) {
  ZuvoRun run = RunCanyon("eelheld", Canyon(Paths3(), "", Eel(20, EelProp("m_ChargeDist", "real 1000"))), 60);
  EXPECT_GE(Find(run.game, "TREelAct 21 grabs the player in frame 42"), 0) << Lines(run.game);
  // Zaps 2, 4, 8 at every new bolt sequence of four frames.
  EXPECT_GE(FindInFrame(run.game, "player message 'DAMG' args 2 ", 42), 0) << Lines(run.game);
  EXPECT_GE(FindInFrame(run.game, "player message 'DAMG' args 4 ", 46), 0);
  EXPECT_GE(FindInFrame(run.game, "player message 'DAMG' args 8 ", 50), 0);
  EXPECT_LT(FindInFrame(run.game, "TREelAct 21 grabs", 41), 0);
  // The pull: message 12 with three words, every frame from the grab on.
  for (int f = 42; f <= 55; f++) {
    int at = FindInFrame(run.game, "player message 12 args ", f);
    ASSERT_GE(at, 0) << f;
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(run.game[(size_t)at].c_str(), "player message 12 args %f %f %f", &x, &y, &z), 3)
        << run.game[(size_t)at];
  }
  EXPECT_LT(FindInFrame(run.game, "player message 12", 41), 0);
}

TEST(EelThroughTheProgram, PowerSonarAndRocksHurtTheEel) {
  struct Case {
    const char *name;
    std::string senders;  // in the eel
    int frame;            // when the watch sees the health
    int health;
  };
  auto sender = [](int id, int kind, int type, float power, int frame) {
    return "    act TRTestSeaSender " + I(id) + "\n      flags 0x2\n      prop TRTestSeaSender.m_idTarget id 20\n"
           "      prop TRTestSeaSender.m_Kind int " + I(kind) + "\n      prop TRTestSeaSender.m_Type int " + I(type) +
           "\n      prop TRTestSeaSender.m_Power real " + N(power) + "\n      prop TRTestSeaSender.m_nFrame int " +
           I(frame) + "\n    end\n";
  };
  const Case cases[] = {
      // An ordinary sonar at 5, the power sonar of power 2 at 6, again at 12.
      {"eelsonar", sender(30, 0, 0, 2, 5) + sender(31, 0, 1, 2, 6) + sender(32, 0, 1, 2, 12), 20, 90},
      // A rock of strength 3 at 5, the power sonar at 20 within its pain.
      {"eelrock", sender(30, 4, 0, 3, 5) + sender(31, 0, 1, 2, 20), 30, 97},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string watch = "    act VKTestWatch 29\n      flags 0x2\n      prop VKTestWatch.m_Props text \"m_health\"\n"
                        "    end\n";
    ZuvoRun run = RunCanyon(c.name, Canyon(Paths3(), "", Eel(20, EelProp("m_ChargeDist", "real 0"), 4, watch + c.senders)),
                      c.frame + 1);
    std::vector<std::string> w = Select(run.game, "watch 29 frame " + I(c.frame) + " ");
    ASSERT_EQ(w.size(), 1u) << Lines(run.game);
    EXPECT_NE(w[0].find("m_health=" + I(c.health)), std::string::npos) << w[0];
    for (const std::string &l : Select(run.game, "seasend "))
      EXPECT_NE(l.find("-> 0"), std::string::npos) << l;
  }
}

TEST(EelThroughTheProgram, BadDataEndsTheRunNormally) {
  // An eel without path 0; an eel with paths of 30 and 10 points, one bolt
  // frame and an animation of no frames; sonar without arguments and with
  // dead handles at the second.
  auto sender = [](int id, int kind, int frame) {
    return "    act TRTestSeaSender " + I(id) + "\n      flags 0x2\n      prop TRTestSeaSender.m_idTarget id 40\n"
           "      prop TRTestSeaSender.m_Kind int " + I(kind) + "\n      prop TRTestSeaSender.m_nFrame int " + I(frame) +
           "\n    end\n";
  };
  std::string nopath = "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -6\n"
                       "    act TREelAct 21\n      flags 0x2\n" + EelProp("m_idChasePth", "id 99") + "    end\n  end\n";
  std::string odd = Eel(40, EelProp("m_ChargeDist", "real 0"), 0, sender(50, 1, 50) + sender(51, 2, 60));
  ZuvoRun run = RunCanyon("eelbad", Canyon(Path(7, 30) + Path(8, 10, 5), Fleeing(), nopath + odd, 1), 240);
  EXPECT_GE(Find(run.game, "TREelAct 21 without a guide path of two points or more: deactivated"), 0)
      << Lines(run.game);
  EXPECT_GE(Find(run.game, "TREelAct 41: guide path 1 has 10 points, fewer than 30: not used"), 0);
  EXPECT_GE(Find(run.game, "TREelAct 41: 1 bolt frames: no bolt is shown"), 0);
  EXPECT_GE(Find(run.game, "TREelAnim 43: 0 swim frames: key 0 is posed"), 0);
  EXPECT_GE(Find(run.game, "TREelAct 41 chase camera 3 in frame 1"), 0);
  EXPECT_GE(Find(run.game, "seasend 50 'SONR' to 40 kind 1 -> 0 in frame 50"), 0);
  EXPECT_GE(Find(run.game, "seasend 51 'SONR' to 40 kind 2 -> 0 in frame 60"), 0);
  // Bolts are fired, and end without a bolt frame.
  bool fired = false;
  for (const Event &e : Events(run, 41)) {
    EXPECT_EQ(e.what.rfind("bolt frame", 0), std::string::npos) << e.what;
    fired = fired || e.what.rfind("fires", 0) == 0;
  }
  EXPECT_TRUE(fired);
}

}  // namespace eel_test
}  // namespace
