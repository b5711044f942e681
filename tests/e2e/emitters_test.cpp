// The pooled emitters through the program on fixture discs: the particle
// system's frames of a phased material and its carried rate, the bubble
// emitter's rising bubbles and surface rings in the trace and on the
// screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "e2e/effectdisc.h"

using namespace e2e;
using fx::Rgb;

namespace {

// Per frame, the counts of an emitter's trace lines ("<what> <id> frame <n>
// live <a> [rings <b>]").
struct Counts {
  std::map<int, int> live, rings;
};
Counts CountsOf(const ZuvoRun &r, const std::string &what, int id) {
  Counts c;
  const std::string head = what + " " + std::to_string(id) + " frame ";
  for (const std::string &l : r.game) {
    if (l.rfind(head, 0) != 0) continue;
    int f = 0, live = 0, rings = 0;
    const int n = std::sscanf(l.c_str() + head.size(), "%d live %d rings %d", &f, &live, &rings);
    if (n >= 2) c.live[f] = live;
    if (n == 3) c.rings[f] = rings;
  }
  return c;
}

std::string Prop(const std::string &cls, const std::string &name, const std::string &kind, const std::string &v) {
  return "    prop " + cls + "." + name + " " + kind + " " + v + "\n";
}

}  // namespace

// Particles of a material with four phases (red, green, blue, white),
// looping through them at half a frame per frame, born one every second
// frame: the trace counts one more particle every second frame, and the
// picture shows all four colours.
TEST(Emitters, ParticlesOfFourPhasesAtHalfRate) {
  fx::Records r;
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const char *names[4] = {"red", "green", "blue", "white"};
  for (int i = 0; i < 4; i++) {
    const Rgb c = colours[i];
    r.Texture(names[i], 8, 8, [c](int, int) { return c; });
  }
  r.PhasedMaterial("phases", {"red", "green", "blue", "white"});
  const std::string P = "QVParticle2000";
  std::string props = Prop(P, "m_materialid", "resource", "GMAT \"phases\" \"\"") + Prop(P, "m_particletype", "int", "0") +
                      Prop(P, "m_particlestate", "int", "1") + Prop(P, "m_fadetype", "int", "1") +
                      Prop(P, "m_animtype", "int", "1") + Prop(P, "m_animadd", "real", "0.5") +
                      Prop(P, "m_rate", "real", "0.5") + Prop(P, "m_raternd", "real", "0") +
                      Prop(P, "m_pxrnd", "real", "16") + Prop(P, "m_pyrnd", "real", "12") +
                      Prop(P, "m_pzrnd", "real", "0") + Prop(P, "m_centerforce", "vect", "0 0 0") +
                      Prop(P, "m_angleaddrnd", "real", "0") + Prop(P, "m_gravity", "real", "0") +
                      Prop(P, "m_scalex", "real", "0.7") + Prop(P, "m_scalexrnd", "real", "0") +
                      Prop(P, "m_fadeinrate", "real", "1") + Prop(P, "m_lifespan", "int", "60") +
                      Prop(P, "m_lifespanrnd", "int", "0");
  std::string world = fx::World(fx::Brick(4, 0, 0, 20, props, 0x32, P));
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("particles4", fx::Level(world, r)), {50}, 51, &run);
  Counts c = CountsOf(run, "particles", 4);
  ASSERT_GE(c.live.size(), 40u) << Lines(run.game);
  // One more particle every second emitting frame, from the second.
  const int first = c.live.begin()->first;
  for (int k = 0; k < 40; k++) {
    ASSERT_TRUE(c.live.count(first + k)) << k;
    EXPECT_EQ(c.live[first + k], (k + 1) / 2) << k;
  }
  const Png &p = shots[50];
  ASSERT_EQ(p.width, 640);
  int seen[4] = {};
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      const Rgb px = fx::At(p, x, y);
      for (int i = 0; i < 4; i++) {
        const Rgb w = colours[i];
        if (std::abs(px.r - w.r) < 40 && std::abs(px.g - w.g) < 40 && std::abs(px.b - w.b) < 40) seen[i]++;
      }
    }
  for (int i = 0; i < 4; i++) EXPECT_GT(seen[i], 50) << names[i];
}

namespace {

const std::string B = "QVBubble2000";

// The water's surface at height 10 over everything within 200 of it.
std::string Surface() {
  return "  child TREnvirDef 60\n    flags 0x12\n"
         "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 10 40\n"
         "    prop TREnvirDef.m_Range real 200\n  end\n";
}

// A bubble emitter's list kinds as level data give them: plain bubbles,
// emitting from the start, the box spawn shape.
std::string BubbleKinds() {
  return Prop(B, "m_bubbletype", "int", "0") + Prop(B, "m_bubblestate", "int", "1") + Prop(B, "m_gentype", "int", "0");
}

}  // namespace

// A default emitter at height 0 under the surface at 10: 4 bubbles in the
// first frame, then fewer each frame as the rate decays by 0.9; until the
// first life ends (80 frames) every bubble made is alive, so the live count
// is the sum of the rates with their random parts (below 0.1 a frame).
// An emitter with m_die 1 goes after its first period and its last bubble.
TEST(Emitters, BubbleCountsFollowTheDecayingRate) {
  fx::Records r;
  r.Material("plain", "");
  const std::string dying = BubbleKinds() + Prop(B, "m_die", "int", "1") + Prop(B, "m_duration", "int", "5") +
                            Prop(B, "m_durationrnd", "int", "0") + Prop(B, "m_lifespan", "int", "10") +
                            Prop(B, "m_lifespanrnd", "int", "0") + Prop(B, "m_faderate", "real", "0.5") +
                            fx::Act("VKTestWatch", 8);
  std::string world = fx::World(Surface() + fx::Brick(4, 0, 0, 40, BubbleKinds(), 0x32, B) +
                                fx::Brick(7, 5, 0, 40, dying, 0x32, B));
  ZuvoRun run = RunZuvo(fx::Disc("bubblecounts", fx::Level(world, r)), {}, 90);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  Counts c = CountsOf(run, "bubbles", 4);
  ASSERT_GE(c.live.size(), 75u) << Lines(run.game);
  const int first = c.live.begin()->first;
  EXPECT_EQ(c.live[first], 4);
  float rate = 4.0f, sum = 0.0f;
  int before = 0;
  for (int k = 0; k < 75; k++) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(c.live.count(first + k));
    const float frameRate = rate;
    sum += rate;
    rate *= 0.9f;
    const int live = c.live[first + k];
    EXPECT_GE(live, (int)(sum + 1e-4f));
    EXPECT_LE(live, (int)(sum + 0.1f * (float)(k + 1)));
    // The whole part of the frame's rate, one more with the carry.
    EXPECT_GE(live - before, (int)frameRate);
    EXPECT_LE(live - before, (int)frameRate + 1);
    EXPECT_EQ(c.rings[first + k], 0);
    before = live;
  }
  // The dying emitter: bubbles for the 5 frames of its period (the last
  // frame ends it), gone 10 frames later after a fade of halves; its watch
  // stops with it.
  Counts d = CountsOf(run, "bubbles", 7);
  ASSERT_FALSE(d.live.empty());
  const int last = d.live.rbegin()->first;
  EXPECT_LT(last, first + 30);
  int watchLast = -1;
  for (const std::string &l : run.game) {
    int f = 0;
    if (std::sscanf(l.c_str(), "watch 8 frame %d", &f) == 1) watchLast = f;
  }
  EXPECT_GE(watchLast, last);
  EXPECT_LE(watchLast, last + 2);
}

// Big bubbles rising from height 0 to the surface at 10 in front of the
// camera: white camera-facing quads between the emitter and the surface,
// green flat rings on it and none below.
TEST(Emitters, BubblesRiseToRingsOnTheSurface) {
  fx::Records r;
  r.Texture("bubble", 8, 8, [](int, int) { return Rgb{255, 255, 255}; })
      .Texture("ring", 8, 8, [](int, int) { return Rgb{0, 255, 0}; })
      .Material("bubble", "bubble")
      .Material("ring", "ring");
  const std::string props = BubbleKinds() + Prop(B, "m_materialid", "resource", "GMAT \"bubble\" \"\"") +
                            Prop(B, "m_materialidwave", "resource", "GMAT \"ring\" \"\"") +
                            Prop(B, "m_size", "real", "0.3") + Prop(B, "m_sizernd", "real", "0.2") +
                            Prop(B, "m_sizeforcemul", "real", "2") + Prop(B, "m_rate", "real", "0.5") +
                            Prop(B, "m_ratemul", "real", "1") + Prop(B, "m_lifespan", "int", "400") +
                            Prop(B, "m_wavefade", "real", "0.05") + Prop(B, "m_wavespeed", "real", "0.2") + Prop(B, "m_workingdist", "real", "0");
  std::string world = fx::World(Surface() + fx::Brick(4, 0, 0, 40, props, 0x32, B));
  ZuvoRun run;
  auto shots = fx::Shots(fx::Disc("bubblerings", fx::Level(world, r)), {120}, 121, &run);
  Counts c = CountsOf(run, "bubbles", 4);
  int ringsSeen = 0;
  for (auto &[f, n] : c.rings) ringsSeen = std::max(ringsSeen, n);
  EXPECT_GT(ringsSeen, 0) << Lines(run.game);
  const Png &p = shots[120];
  ASSERT_EQ(p.width, 640);
  const auto surface = fx::ScreenOf(0, 10, 40);
  const auto emitter = fx::ScreenOf(0, 0, 40);
  int white = 0, green = 0, greenOff = 0, whiteOff = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      const Rgb px = fx::At(p, x, y);
      if (px.g > 60 && px.r < 30 && px.b < 30) {
        green++;
        if (std::abs(y - surface[1]) > 25) greenOff++;  // rings reach 5 units either side
      } else if (px.r > 60 && px.r == px.g && px.g == px.b) {
        white++;
        if (y < surface[1] - 4 || y > emitter[1] + 8 || std::abs(x - emitter[0]) > 60) whiteOff++;
      }
    }
  EXPECT_GT(white, 20);
  EXPECT_GT(green, 20);
  EXPECT_EQ(greenOff, 0);
  EXPECT_EQ(whiteOff, 0);
}
