// The player's dolphin through the program: a creature brick with the
// control act and a skinned dolphin of 28 bones and 319 keys, steered by
// pad scripts; the "player" trace line of every step (time ratio, state,
// position, velocity, rotation, animation loop and frame, stroke speed)
// shows how it swims, strokes, turns, leaves the water and falls back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/padkeys.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace player_test {

using namespace e2e;

namespace {

struct PlayerStep {
  float dt = 0;
  int state = 0, sub = 0;
  float pos[3] = {}, v[3] = {}, rot[3] = {};
  int blend = 0, first = 0, last = 0;
  float frame = 0, sda = 0;
};

std::vector<PlayerStep> Steps(const ZuvoRun &r) {
  std::vector<PlayerStep> out;
  for (const std::string &l : Select(r.game, "player dt ")) {
    PlayerStep s;
    int n = std::sscanf(l.c_str(),
                        "%f state %d/%d pos %f %f %f v %f %f %f rot %f %f %f loop %d %d..%d frame %f sda %f", &s.dt,
                        &s.state, &s.sub, &s.pos[0], &s.pos[1], &s.pos[2], &s.v[0], &s.v[1], &s.v[2], &s.rot[0],
                        &s.rot[1], &s.rot[2], &s.blend, &s.first, &s.last, &s.frame, &s.sda);
    EXPECT_EQ(n, 17) << l;
    out.push_back(s);
  }
  return out;
}

// The sway offset of the resting dolphin at the end of each step; the
// brick moves by its decrease once the dolphin swims.
std::vector<std::array<float, 3>> IdleOffsets(const ZuvoRun &r) {
  std::vector<std::array<float, 3>> out;
  for (const std::string &l : Select(r.game, "player idle ")) {
    std::array<float, 3> o{};
    EXPECT_EQ(std::sscanf(l.c_str(), "%f %f %f", &o[0], &o[1], &o[2]), 3) << l;
    out.push_back(o);
  }
  return out;
}

struct Scene {
  std::string skeleton = "skeleton dolphin dolphin";
  // The player's placement: position and angles in degrees.
  std::string placement = "at 0 0 0";
  bool water = false;  // a water volume with its surface at height 0
};

std::string LevelText(const Scene &s) {
  std::string text =
      "level first\ngeneral\nworlddim -64 -64 -64 64 64 64 8 2 8\n"
      "texture skin dolphin size 64 32\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n" +
      s.skeleton +
      "\nworld VKWorld 1\n  flags 0x12\n"
      "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -6\n  end\n"
      "  child VKLight 3\n    flags 0x12\n    prop VKLight.m_LightType int 3\n    prop VKLight.m_Red int 200\n"
      "    prop VKLight.m_Green int 200\n    prop VKLight.m_Blue int 200\n  end\n"
      "  child VKLight 4\n    flags 0x12\n    prop VKBrick.mtx look 0 60 0 12 0 18\n    prop VKLight.m_LightType int 2\n"
      "    prop VKLight.m_Red int 255\n    prop VKLight.m_Green int 250\n    prop VKLight.m_Blue int 232\n  end\n";
  if (s.water) text += "  child TREnvirDef 60\n    flags 0x12\n    prop TREnvirDef.m_Range real 200\n  end\n";
  text += "  child TRPlayer 50\n    flags 0x12\n    prop VKBrick.mtx " + s.placement + "\n";
  if (s.water) text += "    act TREnvirFX 53\n      flags 0x2\n    end\n";
  text +=
      "    act DolphCtrl 51\n      flags 0x2\n    end\n"
      "    child VKSkeletonModel 52\n      flags 0x12\n"
      "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n      prop VKModel.m_StaticLights int 1\n"
      "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\nend\n";
  return text;
}

ZuvoRun Swim(const std::string &name, const Scene &scene, const std::string &pad, int frames,
             std::vector<std::string> extra = {}, std::string *discOut = nullptr) {
  std::string disc = MakeDisc(name, "#start\nfirst\n#levels\nFirst:first\n", LevelText(scene));
  if (discOut) *discOut = disc;
  for (std::string &e : extra)  // "DISC/" names a place in the disc's folder
    if (e.rfind("DISC/", 0) == 0) e = disc + e.substr(4);
  std::string path = disc + "/pad.txt";
  std::ofstream(path) << "0 connect analog\n" << pad;
  extra.insert(extra.begin(), {"--input", path});
  return RunZuvo(disc, extra, frames);
}

// Cross tapped five frames from each tenth frame, first to last.
std::string Taps(int first, int last) {
  std::string pad;
  for (int f = first; f <= last; f += 10)
    pad += std::to_string(f) + " buttons CROSS\n" + std::to_string(f + 5) + " buttons none\n";
  return pad;
}

// The steps of a run that ended normally.
std::vector<PlayerStep> SwimSteps(const std::string &name, const Scene &scene, const std::string &pad, int frames) {
  ZuvoRun r = Swim(name, scene, pad, frames);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  return Steps(r);
}

// The first step at or after `from` in the state, -1 when there is none.
int FindState(const std::vector<PlayerStep> &s, int state, size_t from = 0) {
  for (size_t i = from; i < s.size(); i++)
    if (s[i].state == state) return (int)i;
  return -1;
}

// Drag over one step of time ratio dt.
float Drag(float dt) { return powf(0.97f, dt); }

}  // namespace

// Cross held from rest: the first step that sees it enters swimming in its
// start sub-state, the next one asks for a new stroke and the one after
// plays the slow stroke at 0.2. Once the blend into the stroke has ended,
// each step the velocity loses 3% per 1/30 s to drag and gains the
// stroke's push 0.0055 x 0.2 along the nose, and the brick moves by the
// dragged velocity: the step settles where drag and push balance.
TEST(Player, CrossHeldSwimsTheSlowStroke) {
  ZuvoRun r = Swim("player_swim", {}, "60 buttons CROSS\n", 360);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<PlayerStep> s = Steps(r);
  int go = FindState(s, 1);
  ASSERT_GT(go, 0) << Lines(r.game);
  ASSERT_LT(go + 2, (int)s.size());
  EXPECT_EQ(s[go].sub, 13);
  EXPECT_EQ(s[go + 1].sub, 2);
  EXPECT_EQ(s[go + 2].sub, 1);
  EXPECT_FLOAT_EQ(s[go + 2].sda, 0.2f);
  for (int i = 0; i < go; i++) EXPECT_EQ(s[i].pos[2], 0.0f);

  int stroke = -1;
  for (size_t i = go; i < s.size() && stroke < 0; i++)
    if (s[i].blend == 0 && s[i].first == 6 && s[i].last == 37) stroke = (int)i;
  ASSERT_GT(stroke, 0);
  std::vector<std::array<float, 3>> idle = IdleOffsets(r);
  ASSERT_EQ(idle.size(), s.size());
  EXPECT_NE(idle[go - 1][2], 0.0f);  // the rest swayed the dolphin
  EXPECT_EQ(idle.back()[2], 0.0f);   // swimming took the sway back
  int checked = 0;
  for (size_t i = stroke + 1; i < s.size(); i++, checked++) {
    const PlayerStep &a = s[i - 1], &b = s[i];
    ASSERT_EQ(b.state, 1);
    float dragged = a.v[2] * Drag(b.dt);
    EXPECT_NEAR(b.v[2], dragged - 0.0011f * b.dt, 2e-6) << i;
    EXPECT_NEAR(b.pos[2] - a.pos[2], dragged * b.dt + idle[i - 1][2] - idle[i][2], 2e-5) << i;
    EXPECT_EQ(b.v[0], 0.0f);
    EXPECT_EQ(b.v[1], 0.0f);
  }
  EXPECT_GT(checked, 100);
  // Where drag and push balance: for dt 1 the step is 0.035567.
  auto settled = [](float dt) { return Drag(dt) * 0.0011f * dt / (1 - Drag(dt)) * dt; };
  EXPECT_NEAR(settled(1.0f), 0.035567f, 1e-6);
  const PlayerStep &a = s[s.size() - 2], &b = s.back();
  EXPECT_NEAR(a.pos[2] - b.pos[2], settled(b.dt), 2e-4);
}

// Cross pressed again within the grace of each release: every new stroke
// is half as strong again plus 0.2, and the one that passes 2 is the
// strongest stroke's loop. Released for good: ten grace steps, then the
// still pose in state 0, where only drag slows the dolphin.
TEST(Player, TapsStrengthenTheStrokeAndReleaseStops) {
  ZuvoRun r = Swim("player_taps", {}, Taps(60, 100), 220);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<PlayerStep> s = Steps(r);
  std::vector<float> strokes;
  for (const PlayerStep &p : s)
    if (p.state == 1 && p.sda != 0 && (strokes.empty() || strokes.back() != p.sda)) strokes.push_back(p.sda);
  ASSERT_GE(strokes.size(), 5u) << Lines(r.game);
  const float expected[5] = {0.2f, 0.5f, 0.95f, 1.625f, 2.6375f};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(strokes[i], expected[i], 1e-5) << i;
  bool strongest = false;
  for (const PlayerStep &p : s) strongest |= p.blend == 0 && p.first == 70 && p.last == 101 && p.sda > 2.6f;
  EXPECT_TRUE(strongest);

  // The last release: a run of released steps, then rest.
  int rest = -1;
  for (int i = (int)s.size() - 1; i > 0 && rest < 0; i--)
    if (s[i].state != 0) rest = i + 1;
  ASSERT_GT(rest, 11);
  ASSERT_LT(rest + 20, (int)s.size());
  int released = 0;
  for (int i = rest - 1; i >= 0 && s[i].state == 1 && s[i].sub == 3; i--) released++;
  EXPECT_GE(released, 11);
  int still = 0;
  for (size_t i = rest + 1; i < s.size(); i++) {
    const PlayerStep &a = s[i - 1], &b = s[i];
    EXPECT_EQ(b.state, 0);
    if (b.blend != 0 || b.first != 0 || b.last != 0) continue;
    still++;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(b.v[k], a.v[k] * Drag(b.dt), 1e-6) << i;
  }
  EXPECT_GT(still, 10);
}

// The stick fully right at rest: the turn loop plays, the heading turns
// ever faster until the turn rate reaches 3 degrees per 1/30 s, and the
// dolphin stays where it is.
TEST(Player, StickTurnsOnTheSpot) {
  ZuvoRun r = Swim("player_turn", {}, "60 lstick 255 128\n", 160);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<PlayerStep> s = Steps(r);
  ASSERT_GT(s.size(), 100u);
  bool turnLoop = false;
  for (const PlayerStep &p : s) {
    turnLoop |= p.blend == 0 && p.first == 134 && p.last == 165;
    for (int k = 0; k < 3; k++) EXPECT_EQ(p.pos[k], 0.0f);
    EXPECT_EQ(p.state, 0);
  }
  EXPECT_TRUE(turnLoop);
  auto rate = [&](size_t i) {
    float d = s[i].rot[1] - s[i - 1].rot[1];
    if (d > 3.14159f) d -= 6.28318f;
    if (d < -3.14159f) d += 6.28318f;
    return std::fabs(d) / s[i].dt;
  };
  EXPECT_EQ(rate(40), 0.0f);
  size_t from = 41;
  while (from < s.size() && rate(from) == 0) from++;
  ASSERT_LT(from + 30, s.size());
  for (size_t i = from + 1; i < s.size(); i++) EXPECT_GE(rate(i), rate(i - 1) - 5e-5f) << i;  // the trace rounds
  EXPECT_LT(rate(from), 0.5f * rate(s.size() - 1));
  // The stick's full deflection reads as 16320 of 16384: 0.995 of the
  // full rate.
  EXPECT_NEAR(rate(s.size() - 1), 0.0523599f * (16320 - 4096) / 12288, 2e-5);
}

// The turn of the dolphin over a run: the angles between the back axes of
// successive steps, summed, in degrees; `over` is set when the nose passed
// the vertical (the heading flips as it does).
float TurnedDegrees(const std::vector<PlayerStep> &s, bool &over) {
  const auto back = [](const PlayerStep &p) {
    return std::array<float, 3>{-sinf(p.rot[1]) * cosf(p.rot[0]), sinf(p.rot[0]), cosf(p.rot[1]) * cosf(p.rot[0])};
  };
  double sum = 0;
  over = false;
  for (size_t i = 1; i < s.size(); i++) {
    std::array<float, 3> a = back(s[i - 1]), b = back(s[i]);
    double d = (double)a[0] * b[0] + (double)a[1] * b[1] + (double)a[2] * b[2];
    sum += std::acos(std::min(1.0, d));
    over |= std::fabs(s[i].rot[1]) > 1.0f;
  }
  return (float)(sum * 180 / 3.14159265);
}

// The keyboard's S key under the pad: tapped for three frames and held for
// 2.5 s (63 frames at 25 a second), written into the pad script as the
// keyboard's stick gives it frame by frame, while the dolphin swims on in
// deep water. A tap turns the nose up by a degree or two; the hold turns it
// up at about 30 degrees a second, to about 70 degrees, short of the
// vertical. A pad's stick held half way for as long turns it to about the
// vertical, and all the way (where the keys' stick used to be within a
// tenth of a second) over backwards into a loop.
TEST(Player, KeyboardStickTurnsAtAPaceToFollow) {
  Scene scene;
  scene.water = true;
  scene.placement = "at 0 -40 0";
  const int from = 100, tail = 12;
  const auto run = [&](const std::string &name, const std::vector<int> &y, bool &over) {
    std::vector<std::pair<int, std::string>> lines;
    for (int f = 60; f <= from + (int)y.size() + tail; f += 10)
      lines.push_back({f, "buttons CROSS"}), lines.push_back({f + 5, "buttons none"});
    for (size_t i = 0; i < y.size(); i++) lines.push_back({from + (int)i, "lstick 128 " + std::to_string(y[i])});
    lines.push_back({from + (int)y.size(), "lstick 128 128"});
    std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string pad;
    for (const auto &l : lines) pad += std::to_string(l.first) + " " + l.second + "\n";
    ZuvoRun r = Swim(name, scene, pad, from + (int)y.size() + tail, {"--trace-channels", "game"});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    std::vector<PlayerStep> s = Steps(r);
    EXPECT_GT(s.size(), y.size() + tail);
    for (const PlayerStep &p : s) EXPECT_TRUE(p.state == 0 || p.state == 1) << p.state;
    return TurnedDegrees(s, over);
  };
  const auto keys = [](int frames) {
    plat::PadKeyStick k;
    std::vector<int> y;
    for (int f = 0; f < frames; f++) y.push_back(k.Poll(f, 1));
    return y;
  };
  bool over = false;
  float tap = run("player_key_tap", keys(3), over);
  EXPECT_FALSE(over);
  EXPECT_GT(tap, 1.5f);
  EXPECT_LT(tap, 4.0f);
  float hold = run("player_key_hold", keys(63), over);
  EXPECT_FALSE(over);
  EXPECT_GT(hold, 55.0f);
  EXPECT_LT(hold, 75.0f);
  float half = run("player_pad_half", std::vector<int>(63, 192), over);
  EXPECT_FALSE(over);
  EXPECT_GT(half, 80.0f);
  EXPECT_LT(half, 90.0f);
  float full = run("player_pad_full", std::vector<int>(63, 255), over);
  EXPECT_TRUE(over);
  EXPECT_GT(full, 240.0f);
}

// Nose up at 80 degrees under a water surface at height 0: a stroke of
// 0.95 (still the slow stroke's loop) reaches the surface slowly enough to
// tail-walk; the strongest stroke leaves it faster than 0.25 and jumps,
// falling by the gravity 0.03 per 1/30 s while the whole body is out, until
// the step that finds the depth at or below the surface.
TEST(Player, SurfaceTailWalkAndJump) {
  Scene scene;
  scene.water = true;
  scene.placement = "at 0 -8 0 -80 0 0";
  std::vector<PlayerStep> w = SwimSteps("player_tailwalk", scene, Taps(60, 70) + "80 buttons CROSS\n", 220);
  int tw = FindState(w, 4);
  ASSERT_GT(tw, 0);
  EXPECT_EQ(FindState(w, 3), -1);
  EXPECT_LE(w[tw - 1].v[1], 0.25f);
  EXPECT_GE(w[tw - 1].pos[1], 0.0f);
  EXPECT_NEAR(w[tw - 1].sda, 0.95f, 1e-5);

  std::vector<PlayerStep> j = SwimSteps("player_jump", scene, Taps(60, 90) + "100 buttons CROSS\n", 260);
  int up = FindState(j, 3);
  ASSERT_GT(up, 0);
  EXPECT_EQ(FindState(j, 4), -1);
  EXPECT_GT(j[up - 1].v[1], 0.25f);
  int down = up;
  while (down < (int)j.size() && j[down].state == 3) down++;
  ASSERT_LT(down, (int)j.size());
  // The depth each step reads is where the previous step left the brick.
  for (int i = up + 1; i < down; i++) EXPECT_GT(j[i - 1].pos[1], 0.0f) << i;
  EXPECT_LE(j[down - 1].pos[1], 0.0f);
  int falling = 0;
  for (int i = up + 1; i < down; i++) {
    if (j[i - 1].pos[1] < 1.5f) continue;  // part of the body still in the water
    EXPECT_NEAR(j[i].v[1], j[i - 1].v[1] - 0.03f * j[i].dt, 1e-5) << i;
    falling++;
  }
  EXPECT_GT(falling, 5);
}

// The skinned dolphin in the picture: in front of the camera where the
// trace puts it (the middle of the screen), and bent and turned by the
// stick in a later frame.
TEST(Player, DolphinIsDrawnAndTurns) {
  std::string disc;
  ZuvoRun r = Swim("player_picture", {}, "100 lstick 255 128\n", 141,
                   {"--shot-dir", "DISC/shots", "--shot-frames", "90,140"}, &disc);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<PlayerStep> s = Steps(r);
  ASSERT_FALSE(s.empty());
  for (int k = 0; k < 3; k++) EXPECT_EQ(s.back().pos[k], 0.0f);
  Png rest, turn;
  ASSERT_TRUE(ReadPng(disc + "/shots/frame000090.png", rest));
  ASSERT_TRUE(ReadPng(disc + "/shots/frame000140.png", turn));
  ASSERT_EQ(rest.width, turn.width);
  auto lit = [](const Png &p, int x, int y) { return (p.at(x, y) & 0xFFFFFF) != 0; };
  // The body at the centre, nothing in the corners.
  EXPECT_TRUE(lit(rest, rest.width / 2, rest.height / 2));
  EXPECT_TRUE(lit(turn, turn.width / 2, turn.height / 2));
  EXPECT_FALSE(lit(rest, 4, 4));
  int covered[2] = {}, differ = 0;
  for (int y = 0; y < rest.height; y++)
    for (int x = 0; x < rest.width; x++) {
      covered[0] += lit(rest, x, y);
      covered[1] += lit(turn, x, y);
      differ += rest.at(x, y) != turn.at(x, y);
    }
  // Seen nose-on at rest, from the side once turned.
  EXPECT_GT(covered[0], 2000);
  EXPECT_GT(covered[1], 2 * covered[0]);
  EXPECT_GT(differ, 2000);
}

// A skeleton the control cannot pose: one diagnostic, on the debug output
// and on the trace, no player steps, a normal end.
TEST(Player, TooSmallSkeletonMakesNoPlayer) {
  struct Case {
    const char *line, *why;
  } cases[] = {{"skeleton dolphin dolphin bones 20", "its skeleton has fewer than 28 bones"},
               {"skeleton dolphin dolphin keys 100", "its sequence has fewer than 319 keys"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Scene scene;
    scene.skeleton = c.line;
    ZuvoRun r = Swim("player_small", scene, "60 buttons CROSS\n", 90);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    EXPECT_TRUE(Steps(r).empty());
    const std::string said = std::string("DolphCtrl 51: no player: ") + c.why;
    size_t at = r.debug.find(said + ".\n");
    EXPECT_NE(at, std::string::npos) << r.debug;
    EXPECT_EQ(r.debug.find("DolphCtrl 51", at + 1), std::string::npos);
    EXPECT_EQ(Select(r.game, "DolphCtrl 51: "), std::vector<std::string>{std::string("no player: ") + c.why})
        << Lines(r.game);
  }
}

// The demo disc's sea level: once the voice of the sea has given the
// control back (its first dialogue stops the dolphin two seconds in), cross
// held swims the player's dolphin straight ahead as the stroke's physics
// say; the stick then turns it while it goes on swimming, and the picture
// shows it moving.
TEST(Player, DemoSeaDolphinSwimsUnderThePad) {
  std::string disc = testutil::scratch_dir("player_demo_sea");
  BuildDisc(testutil::source_dir() + "/data", disc);
  DiscWriter(disc).config("#start\nsea\n#loader\nsea\n#levels\n!Level:sea\n");
  std::string pad = disc + "/pad.txt";
  std::ofstream(pad) << "0 connect analog\n170 buttons CROSS\n250 lstick 200 128\n";
  ZuvoRun r = RunZuvo(disc,
                      {"--input", pad, "--shot-dir", disc + "/shots", "--shot-frames", "230,309", "--trace-channels",
                       "game"},
                      310, testutil::zuvo_bin());
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<PlayerStep> s = Steps(r);
  ASSERT_GT(s.size(), 280u) << Lines(r.game);
  int go = FindState(s, 1);
  ASSERT_GT(go, 0);
  // Straight on before the stick: each move is the velocity after drag.
  std::vector<std::array<float, 3>> idle = IdleOffsets(r);
  ASSERT_EQ(idle.size(), s.size());
  int straight = 0;
  float heading = s[go].rot[1];
  for (size_t i = go + 3; i < s.size() && s[i].rot[1] == heading; i++, straight++)
    for (int k : {0, 2})
      EXPECT_NEAR(s[i].pos[k] - s[i - 1].pos[k],
                  s[i - 1].v[k] * Drag(s[i].dt) * s[i].dt + idle[i - 1][k] - idle[i][k], 2e-5);
  EXPECT_GT(straight, 40);
  // Turned and still swimming at the end.
  const PlayerStep &end = s.back();
  EXPECT_EQ(end.state, 1);
  EXPECT_GT(std::fabs(end.rot[1] - heading), 0.3f);
  float moved = std::hypot(end.pos[0] - s[go].pos[0], end.pos[2] - s[go].pos[2]);
  EXPECT_GT(moved, 2.0f);
  Png a, b;
  ASSERT_TRUE(ReadPng(disc + "/shots/frame000230.png", a));
  ASSERT_TRUE(ReadPng(disc + "/shots/frame000309.png", b));
  int differ = 0;
  for (int y = b.height / 4; y < b.height * 3 / 4; y++)
    for (int x = b.width / 4; x < b.width * 3 / 4; x++) differ += a.at(x, y) != b.at(x, y);
  EXPECT_GT(differ, 1000);
}

}  // namespace player_test
}  // namespace
