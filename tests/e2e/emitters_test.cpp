// The pooled emitters through the program on fixture discs: the particle
// system's frames of a phased material and its carried rate, the bubble
// emitter's rising bubbles and surface rings in the trace and on the
// screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdint>
#include <vector>
#include <algorithm>
#include <map>
#include <string>

#include "VK/vkgame.h"
#include "VK/vkmath.h"
#include "e2e/effectdisc.h"

namespace {
namespace emitters_test {

using namespace e2e;
using fx::Rgb;

namespace {

// Per frame, the counts of an emitter's trace lines ("<what> <id> live <a>
// [rings <b>] in frame <n>").
struct Counts {
  std::map<int, int> live, rings;
};
Counts CountsOf(const ZuvoRun &r, const std::string &what, int id) {
  Counts c;
  const std::string head = what + " " + std::to_string(id) + " live ";
  for (const std::string &l : r.game) {
    const int f = testutil::stamp_of(l);
    if (l.rfind(head, 0) != 0 || f < 0) continue;
    int live = 0, rings = 0;
    const int n = std::sscanf(l.c_str() + head.size(), "%d rings %d", &live, &rings);
    if (n >= 1) c.live[f] = live;
    if (n == 2) c.rings[f] = rings;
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

namespace {

// The emitters' arithmetic on the engine's generator (here in the test
// program, set to the words the program traces), for the reference: r() in
// [0, 1), the centred and one-sided parts and a whole part below n.
float R() { return (float)VKNextRandom() / 32768.0f; }
float Centred(float r) { return R() * r - r * 0.5f; }
float OneSided(float r) { return R() * r; }
int32_t Below(int32_t n) { return n != 0 ? VKNextRandom() % n : 0; }
float Wrap(float a) {
  const float k2Pi = 6.2831855f;
  return a < 0.0f ? a + k2Pi : (a >= k2Pi ? a - k2Pi : a);
}

// A bubble emitter at height `y` under the surface at 10 as its rules say
// it runs, in the heights only (all the counts depend on): each frame it
// emits the whole part of its rate plus one when the carried fraction and a
// random part below m_raternd reach 1, each bubble rises toward its
// buoyancy with its turbulence, fades out at the end of its life, and on
// reaching the surface vanishes (m_wavefade 0) or becomes a ring that
// fades.
struct BubbleModel {
  // Properties (the defaults unless set).
  float y = 0, rate0 = 4.0f, ratemul = 0.9f, raternd = 0.1f, pyrnd = 0.0f, vyrnd = -0.05f, size = 0.001f,
        sizernd = 0.05f, sizeforcemul = 8.0f, faderate = 0.125f, wavefade = 0.0f, gravity = 0.1f,
        slowdown = 0.95f, turb = 0.001f, turbrnd = 0.002f, rot = 0.1f, rotrnd = 0.7f;
  int lifespan = 80, lifespanrnd = 20, die = 0;
  struct Bubble {
    uint32_t ad;
    int state = 0;  // 0 rising, 1 fading, 2 ring
    float vp, vs, size, rz, rzadd, T, t = 0;
  };
  std::vector<Bubble> live;
  float rate = 0, frac = 0;
  bool emitting = true, emitted = false;
  int faded = 0, surfaced = 0;  // bubbles gone by fading out, at the surface

  void Generate(uint32_t now) {
    Centred(0.2f);
    const float oy = Centred(pyrnd);
    Centred(0.2f);
    if (10.0f - y <= oy) return;
    Bubble b;
    b.vp = oy;
    b.ad = now + (uint32_t)lifespan + (uint32_t)Below(lifespanrnd);
    b.size = size + OneSided(sizernd);
    Centred(0.0f);
    b.vs = 0.0f + Centred(vyrnd);
    Centred(0.0f);
    OneSided(6.2831855f);
    b.rz = OneSided(6.2831855f);
    Wrap(rot + OneSided(rotrnd));
    b.rzadd = Wrap(rot + OneSided(rotrnd));
    b.T = turb + OneSided(turbrnd);
    live.push_back(b);
  }
  // One executed frame: `ends` when the emitting period ends in it.
  void Frame(uint32_t now, bool ends) {
    emitted = emitting && !ends;
    if (ends) {
      emitting = false;
      if (!die) Below(100);
    } else if (emitting) {
      int k = (int)rate;
      const float f = (rate - (float)k) + OneSided(raternd) + frac;
      if (f >= 1.0f) {
        frac = f - 1.0f;
        k++;
      } else {
        frac = f;
      }
      for (int i = 0; i < k; i++) Generate(now);
      rate *= ratemul;
    }
    std::vector<Bubble> kept;
    for (Bubble b : live) {
      bool dies = false;
      if (b.state == 0 && now >= b.ad) {
        b.t = 0.0f;
        b.state = 1;
      } else if (b.state == 1) {
        b.t = (1.0f - b.t) * faderate + b.t;
        dies = !(b.t < 0.98f);
        faded += dies;
      } else if (b.state == 2) {
        b.t = (1.0f - b.t) * wavefade + b.t;
        dies = !(b.t < 0.98f);
      }
      if (dies) continue;
      b.vs += (gravity + b.size * sizeforcemul - b.vs) / 64.0f;
      b.rz = Wrap(b.rz + b.rzadd);
      b.vs += VKSinTable[VKAngleIndex(b.rz)] * b.T;
      b.vs *= slowdown;
      if (b.state != 2) {
        b.vp += b.vs;
        if (10.0f <= b.vp + y) {
          surfaced++;
          if (wavefade == 0.0f) continue;
          b.t = 0.0f;
          b.state = 2;
        }
      }
      kept.push_back(b);
    }
    live = kept;
  }
  int Rising() const {
    int n = 0;
    for (const Bubble &b : live) n += b.state != 2;
    return n;
  }
  int Rings() const { return (int)live.size() - Rising(); }
  // The emitter's trace line for the frame, "live A rings B", which it
  // writes while it has bubbles or emits; "" for none.
  std::string Line() const {
    if (live.empty() && !emitted) return "";
    return "live " + std::to_string(Rising()) + " rings " + std::to_string(Rings());
  }
};

std::string LineOf(const Counts &c, int f) {
  if (!c.live.count(f)) return "";
  return "live " + std::to_string(c.live.at(f)) + " rings " + std::to_string(c.rings.count(f) ? c.rings.at(f) : -1);
}

// Per frame, the generator words a watch traces ("watch ID frame N ... rnd W").
std::map<int, uint32_t> Words(const ZuvoRun &r, int watch) {
  std::map<int, uint32_t> out;
  const std::string head = "watch " + std::to_string(watch) + " frame ";
  for (const std::string &l : r.game) {
    if (l.rfind(head, 0) != 0) continue;
    int f = 0;
    unsigned w = 0;
    const size_t at = l.find(" rnd ");
    if (std::sscanf(l.c_str() + head.size(), "%d", &f) == 1 && at != std::string::npos &&
        std::sscanf(l.c_str() + at, " rnd %x", &w) == 1)
      out[f] = w;
  }
  return out;
}

}  // namespace

// Two emitters under the surface at 10, each watched (the watch runs just
// before its emitter, so its word is the generator at the emitter's start):
// a default one at height 0 (4 bubbles in the first frame, then fewer as the
// rate decays by 0.9; lives of 80 to 99 frames, fading out by eighths, the
// bigger bubbles reaching the surface and vanishing) and one at height 8
// that dies after a period of 20 frames, its bubbles turning into rings on
// the surface. Their live and ring counts in every frame equal the model's,
// run on the same generator from the first frame's word, and the generator
// after each emitter equals the word the next watch reads: the draws come in
// the order and number the rules give. The default emitter's period length
// was drawn when it was made, before the first frame: the model ends it in
// the frame after which the emitter draws no more. The dying emitter's
// brick goes the frame after its last bubble (its trace and its watch end).
TEST(Emitters, BubbleCountsFollowTheirRules) {
  fx::Records r;
  r.Material("plain", "");
  const std::string dying = BubbleKinds() + Prop(B, "m_die", "int", "1") + Prop(B, "m_duration", "int", "20") +
                            Prop(B, "m_durationrnd", "int", "0") + Prop(B, "m_lifespan", "int", "40") +
                            Prop(B, "m_sizernd", "real", "0.3") + Prop(B, "m_wavefade", "real", "0.05") +
                            fx::Act("VKTestWatch", 8);
  std::string world = fx::World(Surface() + fx::Brick(4, 0, 0, 40, BubbleKinds() + fx::Act("VKTestWatch", 5), 0x32, B) +
                                fx::Brick(7, 5, 8, 40, dying, 0x32, B));
  const int frames = 240;
  ZuvoRun run = RunZuvo(fx::Disc("bubblecounts", fx::Level(world, r)), {}, frames);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  Counts c4 = CountsOf(run, "bubbles", 4), c7 = CountsOf(run, "bubbles", 7);
  std::map<int, uint32_t> w5 = Words(run, 5), w8 = Words(run, 8);
  ASSERT_FALSE(c4.live.empty()) << Lines(run.game);
  const int first = c4.live.begin()->first;
  EXPECT_EQ(c4.live[first], 4);
  // The default emitter's period ends in the last frame in which it draws.
  int ends = -1;
  for (int f = first + 1; f < first + frames - 1 && ends < 0; f++)
    if (w5.count(f + 1) && w8.count(f + 1) && w5[f + 1] == w8[f + 1]) ends = f;
  ASSERT_GE(ends, first + 99);
  ASSERT_LE(ends, first + 199);
  BubbleModel m4, m7;
  m4.rate = m4.rate0;
  m7.y = 8.0f;
  m7.die = 1;
  m7.lifespan = 40;
  m7.sizernd = 0.3f;
  m7.wavefade = 0.05f;
  m7.rate = m7.rate0;
  __vkrnd = w5.at(first);
  int maxRings = 0, emptied = -1;
  for (int f = first; f < first + frames - 1; f++) {
    SCOPED_TRACE(f);
    ASSERT_EQ(__vkrnd, w5.at(f));
    m4.Frame((uint32_t)f, f == ends);
    ASSERT_EQ(LineOf(c4, f), m4.Line());
    if (emptied >= 0) continue;
    ASSERT_TRUE(w8.count(f));
    ASSERT_EQ(__vkrnd, w8.at(f));
    m7.Frame((uint32_t)f, f == first + 19);
    ASSERT_EQ(LineOf(c7, f), m7.Line());
    maxRings = std::max(maxRings, m7.Rings());
    if (f > first + 19 && m7.live.empty()) {
      emptied = f;
      // Asked to go in the next frame (its watch still runs), deleted in
      // the walk after it.
      EXPECT_EQ(c7.live.rbegin()->first, f - 1);
      EXPECT_EQ(w8.rbegin()->first, f + 1);
    }
  }
  // Both ways out were taken: fading at the end of life and the surface.
  EXPECT_GT(m4.faded, 0);
  EXPECT_GT(m4.surfaced, 0);
  EXPECT_GT(maxRings, 0);
  EXPECT_GE(emptied, 0);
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

}  // namespace emitters_test
}  // namespace
