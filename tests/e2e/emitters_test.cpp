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
