// The sunken city's level scripting through the program: the obelisk and
// its five glyphs; the player's feeding, control and list acts with the
// real player; the temple's shows, lights and a model fade in pictures;
// the container line and its unloader; the toolbox act, the water surface,
// poison, the texture scroll across a level change and a sonar without
// words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/zuvorun.h"
#include "tools/lib/animwriter.h"

namespace {
namespace sunkencity_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }
std::string P(const std::string &cls, const std::string &text, int indent = 6) {
  return std::string((size_t)indent, ' ') + "prop " + cls + "." + text + "\n";
}
std::string Sphere(float r, int attack, int sensor, int handler = 0) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + I(sensor) + "\n" +
         (handler ? "      prop VKPrim.m_Handler id " + I(handler) + "\n" : std::string()) +
         "      prop VKPrimSphere.r real " + std::to_string(r) + "\n    end\n";
}
// A timer act `id` that requests `target` after `frames` executed frames.
std::string Timer(int id, int frames, int target) {
  return "    act VKWait " + I(id) + "\n      flags 0x2\n" + P("VKWait", "m_FlyBack int " + I(frames)) +
         P("VKWait", "m_OnEnd id " + I(target)) + "    end\n";
}
// A brick `id` (made by request) that lives for one frame with a sphere.
std::string Flash(int id, int attack) {
  return "  child VKBrick " + I(id) + "\n    flags 0x802\n" + Sphere(1, attack, 0) + Timer(id + 1, 1, id + 2) +
         "    act VKDestroy " + I(id + 2) + "\n    end\n  end\n";
}
std::string Ids(int first, int n, int step = 1) {
  std::string s;
  for (int i = 0; i < n; i++) s += " " + I(first + step * i);
  return s;
}

ZuvoRun RunLevel(const std::string &name, const std::string &level, int frames) {
  std::string disc = MakeDisc(name, "#start\none\n#levels\nOne:one\n", "level one\ngeneral\n" + level);
  ZuvoRun r = RunZuvo(disc, {}, frames);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  return r;
}

// The message lines to a brick with a code, as their frames.
std::vector<int> MsgFrames(const ZuvoRun &r, const std::string &code, int to) {
  std::vector<int> out;
  for (const std::string &m : r.msgs) {
    if (m.find(" " + code + " to " + I(to) + " ") == std::string::npos) continue;
    out.push_back(std::stoi(m.substr(10)));
  }
  return out;
}

std::vector<std::string> StateChanges(const ZuvoRun &r, const std::string &who, const std::string &field) {
  std::vector<std::string> out;
  for (const std::string &s : r.states) {
    const size_t at = s.find(" " + who + " " + field + " ");
    if (at == std::string::npos) continue;
    out.push_back(s.substr(at + who.size() + field.size() + 3) + " @" + s.substr(12, s.find(' ', 12) - 12));
  }
  return out;
}

// The start of a level with the real player (50, its act 51, its
// skeleton model 52) and the camera 2; the world stays open.
std::string PlayerLevel() {
  return "worlddim -64 -64 -64 64 64 64 8 2 8\n"
         "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\nmesh sheet sheet size 4 4 cells 2 2\n"
         "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n"
         "  child TREnvirDef 60\n    flags 0x12\n    prop TREnvirDef.m_Range real 200\n  end\n"
         "  child DolphConfig 70\n    flags 0x12\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n"
         "    act DolphCtrl 51\n      flags 0x2\n      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n";
}

}  // namespace

// The obelisk 20/21 (dialogues from 10 for actor 2) with sonar pulses at
// frames 5 and 30 and glyphs 0 to 4 carried in at 60, 200, 340, 480, 620
// (each a brick that touches it once); the rings carry watch acts.
TEST(SunkenCityRun, ObeliskFiveGlyphs) {
  std::string w = "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
                  "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n" +
                  P("VKTestPlayer", "m_ArgWords int 2") + "    end\n  end\n"
                  "  child VKBrick 5\n    flags 0x12\n    act TRTestDialog 6\n      flags 0x2\n" +
                  P("TRTestDialog", "m_Frames int 10") + "    end\n" + Timer(7, 5, 100) + Timer(8, 30, 103) +
                  Timer(12, 60, 110) + Timer(13, 200, 113) + Timer(14, 340, 116) + Timer(15, 480, 119) +
                  Timer(16, 620, 122) +
                  "  end\n"
                  "  child VKModel 20\n    flags 0x812\n" + Sphere(2, 0, 0x30, 21) +
                  "    act ObsidianAct 21\n      flags 0x2\n" + P("ObsidianAct", "m_DialogAct int 2") +
                  P("ObsidianAct", "m_DialogNum int 10") + P("ObsidianAct", "m_Glyph ints" + Ids(110, 5, 3)) +
                  P("ObsidianAct", "m_Ring ints" + Ids(40, 6)) + P("ObsidianAct", "m_RingCamera ints" + Ids(50, 5)) +
                  P("ObsidianAct", "m_BrightObelisc id 30") + P("ObsidianAct", "m_BrightEnd id 31") +
                  "    end\n  end\n" + Flash(100, 0x20) + Flash(103, 0x20);
  for (int i = 0; i < 5; i++) w += Flash(110 + 3 * i, 0x10);
  for (int i = 0; i < 6; i++)
    w += "  child VKBrick " + I(40 + i) + "\n    flags 0x110\n    act VKTestWatch " + I(60 + i) +
         "\n      flags 0x2\n    end\n  end\n";
  for (int i = 0; i < 5; i++) w += "  child VKCamera " + I(50 + i) + "\n    flags 0x10\n  end\n";
  w += "  child VKBrick 30\n    flags 0x10\n  end\n  child VKBrick 31\n    flags 0x10\n  end\nend\n";
  ZuvoRun run = RunLevel("obelisk", w, 760);
  // Sonar: the first meeting's text, then the later one.
  const std::vector<std::string> talks = Select(run.game, "talk actor 2 dialogue ");
  ASSERT_GE(talks.size(), 3u) << Lines(run.game);
  EXPECT_EQ(talks[0].substr(0, 3), "10 ");
  EXPECT_EQ(talks[1].substr(0, 3), "16 ");
  // Glyph 0: 23 {no model, 1}; 'CTL0' and 'STOP'; the camera 31 frames
  // later, the ring 6 after it; 'CTL1' and the speech for one glyph.
  bool carried = false;
  for (const std::string &m : run.msgs) carried = carried || m.find(" 23 to 10 by 10 words #0 1 -> 0") != std::string::npos;
  EXPECT_TRUE(carried) << Lines(run.msgs);
  const std::vector<int> off = MsgFrames(run, "'CTL0'", 10), on = MsgFrames(run, "'CTL1'", 10);
  ASSERT_EQ(off.size(), 5u) << Lines(run.msgs);
  EXPECT_EQ(on.size(), 4u);  // the fifth glyph gives no control back
  const int f0 = off[0];
  EXPECT_EQ(MsgFrames(run, "'STOP'", 10).at(0), f0);
  const std::vector<std::string> st = StateChanges(run, "ObsidianAct 21", "m_Status");
  EXPECT_NE(std::find(st.begin(), st.end(), "0 -> 1 @" + I(f0 + 31)), st.end()) << Lines(st);
  EXPECT_NE(std::find(st.begin(), st.end(), "1 -> 2 @" + I(f0 + 37)), st.end());
  EXPECT_EQ(FramesOf(run, "watch 60").at(0), f0 + 37);
  EXPECT_EQ(on.at(0), f0 + 99);
  EXPECT_EQ(talks[2].substr(0, 3), "17 ") << Lines(talks);
  // Glyphs 1 to 3 end with 6 + 2, 3, 4 (six talks in all); the fifth
  // glyph: -1 -> 6 -> 5 -> 4,
  // the next ring (index 5) shown, no speech.
  EXPECT_EQ(talks.size(), 6u) << Lines(talks);
  EXPECT_EQ(talks.back().substr(0, 3), "20 ");
  const int f4 = off[4];
  EXPECT_NE(std::find(st.begin(), st.end(), "-1 -> 6 @" + I(f4)), st.end()) << Lines(st);
  EXPECT_NE(std::find(st.begin(), st.end(), "6 -> 5 @" + I(f4 + 31)), st.end());
  EXPECT_NE(std::find(st.begin(), st.end(), "5 -> 4 @" + I(f4 + 62)), st.end());
  EXPECT_EQ(FramesOf(run, "watch 65").at(0), f4 + 31);
  EXPECT_TRUE(FramesOf(run, "watch 64").empty() || FramesOf(run, "watch 64").at(0) < f4);
}

// With the real player: FeedAction 0 at frame 10 hands over the model 80
// (its watch shows it held, then gone 30 frames later); a second feed
// while carrying changes nothing; ZuvoControlOnOff twice (frames 60, 70);
// ActivateInLine four times (frames 80..83) marks 91, 93, 95, then
// nothing.
TEST(SunkenCityRun, FeedingControlAndLine) {
  std::string level = PlayerLevel() +
      "  child VKModel 80\n    flags 0x12\n    prop VKBrick.mtx at 0 0 3\n    act VKTestWatch 81\n      flags 0x2\n"
      "    end\n  end\n"
      "  child VKModel 82\n    flags 0x12\n    prop VKBrick.mtx at 0 0 3\n  end\n";
  for (int i = 0; i < 3; i++)
    level += "  child VKBrick " + I(90 + 2 * i) + "\n    flags 0x12\n    act TRTestMark " + I(91 + 2 * i) +
             "\n    end\n  end\n";
  level += "  child VKBrick 20\n    flags 0x12\n" + Timer(21, 10, 30) + Timer(22, 20, 31) + Timer(23, 60, 32) +
           Timer(24, 70, 32) + Timer(25, 80, 33) + Timer(26, 81, 33) + Timer(27, 82, 33) + Timer(28, 83, 33) +
           "    act FeedAction 30\n      flags 0x0\n" + P("FeedAction", "model id 80") + P("FeedAction", "flag int 0") +
           "    end\n    act FeedAction 31\n      flags 0x0\n" + P("FeedAction", "model id 82") +
           P("FeedAction", "flag int 0") + "    end\n    act ZuvoControlOnOff 32\n      flags 0x0\n" +
           P("ZuvoControlOnOff", "barflag int 1") + "    end\n    act ActivateInLine 33\n      flags 0x0\n" +
           P("ActivateInLine", "m_ActivList ints 91 93 95") + "    end\n  end\nend\n";
  ZuvoRun run = RunLevel("feeding", level, 100);
  // Held from the feed (frame 11) for 30 frames, then hidden and deleted.
  const std::vector<int> watched = FramesOf(run, "watch 81");
  ASSERT_FALSE(watched.empty()) << Lines(run.game);
  EXPECT_GE(watched.back(), 39);
  EXPECT_LE(watched.back(), 42);
  const std::vector<std::string> carry = Select(run.msgs, "msg frame ");
  int gives = 0;
  for (const std::string &m : carry)
    if (m.find(" 23 to 50 ") != std::string::npos) gives++;
  EXPECT_EQ(gives, 2);
  EXPECT_EQ(MsgFrames(run, "'CTL0'", 50).size(), 1u) << Lines(run.msgs);
  EXPECT_EQ(MsgFrames(run, "'STOP'", 50), MsgFrames(run, "'CTL0'", 50));
  EXPECT_EQ(MsgFrames(run, "'CTL1'", 50).size(), 1u);
  EXPECT_GT(MsgFrames(run, "'CTL1'", 50).at(0), MsgFrames(run, "'CTL0'", 50).at(0));
  std::vector<std::string> marks = Select(run.game, "mark ");
  ASSERT_EQ(marks.size(), 3u) << Lines(run.game);
  EXPECT_EQ(marks[0].substr(0, 3), "91 ");
  EXPECT_EQ(marks[1].substr(0, 3), "93 ");
  EXPECT_EQ(marks[2].substr(0, 3), "95 ");
}

// The projector show ends 438 frames after its first step; the flicker in
// list order alternates 0 and 2 after its first pick; the chase lights
// 0, 1, 2, 0 two frames each; the fade of red from 0 (green and blue from
// 128 toward 0, steps of -1) ends at 100, 28, 28 with the light switched
// off; the model fade is drawn: invisible at first, opaque
// from frame 31, the act off on 33.
TEST(SunkenCityRun, TempleLightsAndFade) {
  fx::Records r;
  r.Texture("t", 8, 8, [](int, int) { return fx::Rgb{220, 40, 40}; }).Material("t", "t");
  r.Mesh("quad", fx::Quad(-2, -2, 2, 2, 0, "t"));
  std::string kids =
      "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n    end\n  end\n"
      "  child VKModel 20\n    flags 0x12\n    act WvTempleProjectorAct 21\n      flags 0x2\n    end\n  end\n";
  for (int i = 0; i < 3; i++) kids += "  child VKBrick " + I(50 + i) + "\n    flags 0x10\n  end\n";
  for (int i = 0; i < 4; i++)
    kids += "  child VKLight " + I(70 + i) + "\n    flags 0x12\n    prop VKLight.m_Red int " + (i == 3 ? "0" : "90") +
            "\n" + (i == 3 ? "    act WvLightAct 75\n      flags 0x2\n" + P("WvLightAct", "m_Green int 0") +
                                 P("WvLightAct", "m_Blue int 0") + "    end\n"
                           : std::string()) +
            "  end\n";
  kids += "  child VKBrick 30\n    flags 0x12\n    act WvRandomAct 31\n      flags 0x2\n" +
          P("WvRandomAct", "m_ActionList ints 50 51 52") + P("WvRandomAct", "m_ActionRndDuration int 0") +
          P("WvRandomAct", "m_DelayRndDuration int 0") + "    end\n    act TRLightFlash 32\n      flags 0x2\n" +
          P("TRLightFlash", "m_DynamicList ints 70 71 72") + "    end\n    act VKModelAppear 33\n      flags 0x2\n" +
          P("VKModelAppear", "m_Model id 40") + "    end\n  end\n" +
          fx::ModelBrick(40, "quad", 0, 0, 20, "VKModel", 0x80062, "    act VKTestWatch 41\n      flags 0x2\n    end\n");
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("temple", fx::Level(fx::World(kids), r)), {1, 31}, 445, &run);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<std::string> st = StateChanges(run, "WvTempleProjectorAct 21", "m_Status");
  ASSERT_FALSE(st.empty()) << Lines(run.states);
  const int f0 = std::stoi(st[0].substr(st[0].find('@') + 1));
  EXPECT_EQ(FramesOf(run, "WvTempleProjectorAct 21 ends"), std::vector<int>{f0 + 438});
  const std::vector<std::string> picks = StateChanges(run, "WvRandomAct 31", "m_Act");
  ASSERT_GE(picks.size(), 4u);
  for (size_t i = 1; i < 4; i++) EXPECT_EQ(picks[i].substr(0, 6), i % 2 ? "0 -> 2" : "2 -> 0") << Lines(picks);
  const std::vector<std::string> lit = Select(run.game, "TRLightFlash 32 lights ");
  ASSERT_GE(lit.size(), 4u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(lit[i].substr(0, 1), I(i % 3));
  const std::vector<int> litFrames = FramesOf(run, "TRLightFlash 32 lights");
  EXPECT_EQ(litFrames[1] - litFrames[0], 2);
  EXPECT_EQ(Select(run.game, "WvLightAct 75 ends at ").at(0).substr(0, 10), "100 28 28 ");
  EXPECT_EQ(FramesOf(run, "WvLightAct 75 ends at").at(0), 101);
  EXPECT_EQ(FramesOf(run, "VKModelAppear 33 off"), std::vector<int>{33});
  const auto c = fx::ScreenOf(0, 0, 20);
  EXPECT_TRUE(fx::Near(shots[31], c[0], c[1], fx::Rgb{220, 40, 40}, 3));
  EXPECT_FALSE(fx::Near(shots[1], c[0], c[1], fx::Rgb{220, 40, 40}, 3));
}

// Three containers on a square path with the line running: the first in
// the zone holds the other two. The unloader beside a container at 0.7
// takes it (at 0.75 it does not) and plays its sounds 1, 2, 6, 5, 7, 4 at
// their times, then 3 at the end.
TEST(SunkenCityRun, ContainerLineAndUnloader) {
  auto container = [](int id, int init, int o1, int o2) {
    return "  child TRActor " + I(id) + "\n    flags 0x12\n    child VKModel " + I(id + 1) + "\n      flags 0x12\n"
           "      child VKModel " + I(id + 2) + "\n        flags 0x12\n      end\n    end\n"
           "    act JQCRContAct " + I(id + 5) + "\n      flags 0x2\n" + P("VKGoPath", "m_idPath id 3") +
           P("VKGoPath", "m_nStep int 100") + P("VKGoPath", "m_InitPos int " + I(init)) +
           P("JQCRContAct", "m_c1 id " + I(o1 + 5)) + P("JQCRContAct", "m_c2 id " + I(o2 + 5)) + "    end\n  end\n";
  };
  const std::string path =
      "  child VKPath 3\n    flags 0x12\n    prop VKPath.m_Points vects 0 0 0 40 0 0 40 0 40 0 0 40 0 0 0\n  end\n";
  ZuvoRun line = RunLevel("crline",
                     "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
                     "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_flags int 0x19\n  end\n" +
                         path + container(60, 20, 70, 80) + container(70, 50, 60, 80) +
                         container(80, 80, 60, 70) + "end\n",
                     200);
  const std::vector<std::string> a = StateChanges(line, "JQCRContAct 65", "m_state");
  const std::vector<std::string> b = StateChanges(line, "JQCRContAct 75", "m_state");
  ASSERT_FALSE(a.empty()) << Lines(line.states);
  EXPECT_EQ(a[0].substr(0, 6), "0 -> 1");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[0].substr(0, 6), "0 -> 2");
  EXPECT_EQ(a[0].substr(6), b[0].substr(6));  // in the same frame

  for (float at : {0.7f, 0.75f}) {
    SCOPED_TRACE(at);
    fx::Records r;
    SeqTableBody seq;
    seq.seqs = {{"unload", 100}};
    r.Raw("GSQD", "seq", [&](ChunkWriter &w) { WriteSeqTable(w, seq); });
    MtxCompBody anim;
    anim.seq = GfxRef{"GSQD", "seq", ""};
    anim.keys = {100};
    anim.bricks = 1;
    anim.transdb = {0};
    anim.rotdb = {0};
    anim.baseTrans = {0};
    anim.baseRot = {0};
    anim.rots = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    anim.trans = {{0, 0, 0}};
    r.Raw("GTMC", "unload", [&](ChunkWriter &w) { WriteMtxComp(w, anim); });
    std::string station =
        "  child VKModel 40\n    flags 0x12\n    act VKMtxAnim 39\n      flags 0x0\n" +
        P("VKMtxAnim", "m_MtxAnimID resource GTMC \"unload\" \"\"") + P("VKMtxAnim", "m_Speed real 1") +
        "    end\n    act JQUnloader 41\n      flags 0x2\n" + P("JQUnloader", "m_cmodellist ints 42") +
        P("JQUnloader", "m_extcm ints 60") + "    end\n";
    for (int i = 0; i < 7; i++) station += "    child VKSound " + I(43 + i) + "\n      flags 0x12\n    end\n";
    station += "  end\n  child VKModel 42\n    flags 0x200112\n    prop VKBrick.mtx at " + std::to_string(at) +
               " 0 0\n  end\n";
    ZuvoRun run;
    fx::Shots(fx::Disc(at < 0.72f ? "unload7" : "unload75",
                       fx::Level(fx::World("  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_flags int 0\n"
                                           "  end\n" +
                                           path + container(60, 0, 70, 80) + station),
                                 r)),
              {1}, 120, &run);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::vector<std::string> sounds = Select(run.game, "JQUnloader 41 sound ");
    if (at > 0.72f) {
      EXPECT_TRUE(sounds.empty()) << Lines(sounds);
      continue;
    }
    std::string order;
    for (const std::string &s : sounds) order += s.substr(0, 1);
    EXPECT_EQ(order, "1265743") << Lines(run.game);
    const std::vector<int> frames = FramesOf(run, "JQUnloader 41 sound");
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_LT(frames[1], frames[2]);
    EXPECT_LT(frames[5], frames[6]);
  }
}

// The toolbox act (options 3, 12 and 13 on one brick, the stand-in
// player): 'DIEM'; 'POON' twice; 'REDY'. The poison brick touching the
// stand-in sends 'DAMG' in each of the six frames; a 'SONR' without words
// reaches a dialogue trigger, which answers 0.
TEST(SunkenCityRun, ToolboxPoisonAndWordlessSonar) {
  std::string w = "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n  end\n"
                  "  child TRActor 10\n    flags 0x812\n" + Sphere(1, 0, 0x10) +
                  "    act VKTestPlayer 11\n      flags 0x2\n" + P("VKTestPlayer", "m_ArgWords int 1") +
                  "    end\n  end\n"
                  "  child VKBrick 20\n    flags 0x812\n    prop VKBrick.mtx at 1 0 0\n" + Sphere(1, 0x10, 0) +
                  "  end\n  child VKBrick 22\n    flags 0x12\n    act PPoisonZuvo 23\n      flags 0x2\n" +
                  P("PPoisonZuvo", "m_Model id 20") + "    end\n" +
                  "    act TRTestSeaSender 24\n      flags 0x2\n" + P("TRTestSeaSender", "m_nFrame int 3") +
                  P("TRTestSeaSender", "m_Kind int 1") + P("TRTestSeaSender", "m_idTarget id 70") + "    end\n";
  const int options[] = {3, 12, 13};
  for (int i = 0; i < 3; i++)
    w += "    act TRModModAct " + I(30 + i) + "\n      flags 0x2\n" +
         P("TRModModAct", "m_OptList int " + I(options[i])) + P("TRModModAct", "m_AlphaStart real 2") +
         P("TRModModAct", "m_AlphaDelta real 40") + "    end\n";
  w += "  end\n"
       "  child TRActor 70\n    flags 0x12\n    act AtlantisGateDialog 72\n      flags 0x2\n" +
       P("AtlantisGateDialog", "dialoggreet int 3") + "    end\n  end\nend\n";
  ZuvoRun run = RunLevel("toolbox", w, 6);
  EXPECT_EQ(MsgFrames(run, "'DAMG'", 10).size(), 6u) << Lines(run.msgs);
  EXPECT_EQ(MsgFrames(run, "'DIEM'", 10).size(), 1u);
  EXPECT_EQ(MsgFrames(run, "'POON'", 10).size(), 2u);
  EXPECT_EQ(MsgFrames(run, "'REDY'", 10).size(), 1u);
  EXPECT_NE(Find(run.game, "seasend 24 'SONR' to 70 kind 1 -> 0"), -1) << Lines(run.game);
}

// With the real player: healing for a healthy player ends at once with
// 'HEAL' 10; the texture scroll runs (its owner hidden, the copy drawn)
// when the level changes at frame 10, and the next level starts.
TEST(SunkenCityRun, HealAndScrollAcrossALevelChange) {
  const std::string one = PlayerLevel() +
                          "  child VKModel 20\n    flags 0x12\n"
                          "    prop VKModel.m_3dModelID resource GMDL \"sheet\" \"\"\n"
                          "    act PSinUVScroll 21\n      flags 0x2\n" +
                          P("PSinUVScroll", "m_UShift real 0.25") + "    end\n"
                          "    act TRModModAct 22\n      flags 0x2\n" + P("TRModModAct", "m_OptList int 5") +
                          "    end\n    act VKTestLoad 23\n      flags 0x2\n" + P("VKTestLoad", "m_FileName text \"two\"") +
                          P("VKTestLoad", "m_nFrame int 10") + "    end\n  end\nend\n";
  std::string disc = MakeDisc("healscroll", "#start\none\n#levels\nOne:one\nTwo:two\n",
                              "level one\ngeneral\n" + one +
                                  "level two\ngeneral\nworld VKWorld 1\n  flags 0x12\n  child VKCamera 2\n"
                                  "    flags 0x32\n  end\nend\n");
  ZuvoRun run = RunZuvo(disc, {}, 20);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  const std::vector<std::string> heal = Select(run.msgs, "msg frame ");
  int heals = 0;
  for (const std::string &m : heal)
    if (m.find(" 'HEAL' to 50 ") != std::string::npos) {
      heals++;
      EXPECT_NE(m.find(" words 10 "), std::string::npos) << m;
    }
  EXPECT_EQ(heals, 1) << Lines(run.msgs);
  EXPECT_NE(Find(run.game, "TRModModAct 22 option 5 runs"), -1) << Lines(run.game);
  EXPECT_NE(Find(run.game, "start two.VKE"), -1) << Lines(run.game);
}

}  // namespace sunkencity_test
}  // namespace
