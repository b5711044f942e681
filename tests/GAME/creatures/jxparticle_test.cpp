// The particle-system bricks: capacity, emission, fading and removal of
// JXParticle, bursts and pauses, damage timing, particles fixed in the
// world, the material fade of JXOldParticle and the end of the bricks
// whose father goes, and JXModelParticle's records.
#include "GAME/creatures/jxparticle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkres.h"

namespace {
namespace jxparticle_test {

namespace {

const char kSpark[] = "texture spark solid size 8 8 color 1 1 1\nmaterial spark texture spark\n";

std::string Props(const std::string &cls, const std::vector<std::pair<std::string, std::string>> &props) {
  std::string s;
  for (const auto &p : props) s += "    prop " + cls + "." + p.first + " " + p.second + "\n";
  return s;
}

// A world with a particle brick of the class (id 5) at (x, 0, 10) under
// the world or under a father brick (id 4).
std::string World(const std::string &cls, const std::string &props, bool father = false, float x = 0) {
  std::string brick = "  child " + cls + " 5\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
                      " 0 " + (father ? "0" : "10") + "\n" +
                      (cls == "JXModelParticle" ? "" : "    prop VK3dSprite.m_MaterialID resource GMAT \"spark\" \"\"\n") +
                      props + "  end\n";
  if (father) {
    std::string inner;
    for (size_t i = 0, start = 0; i <= brick.size(); i++)
      if (i == brick.size() || brick[i] == '\n') {
        if (i > start) inner += "  " + brick.substr(start, i - start) + "\n";
        start = i + 1;
      }
    brick = "  child VKBrick 4\n    flags 0x12\n    prop VKBrick.mtx at 0 0 10\n" + inner + "  end\n";
  }
  return std::string(kSpark) + "world VKWorld 1\n  flags 0x12\n" + brick + "end\n";
}

// The frames in which a particle brick emitted (its newest slot moved).
template <class B, class EndOf>
std::vector<int> Emissions(B *b, int frames, EndOf endOf) {
  std::vector<int> out;
  for (int f = 1; f <= frames; f++) {
    int before = endOf(b);
    if (vkGame.Execute()) vkGame.Draw();
    if (endOf(b) != before) out.push_back(f);
  }
  return out;
}

// DAMG messages received by a brick, by executed frame.
std::vector<int> damaged;
int32_t CountDamage(VKBrick *, int32_t code, float *) {
  if (code == 0x44414D47) damaged.push_back((int)vkGame.GetExecFrames());
  return 0;
}

}  // namespace

// Default properties: 23 slots, one particle a frame, each living 20
// updates (fade 1 for eleven, then 0.9 .. 0.1) and removed in its 21st
// frame; the mesh draws two triangles per live particle in one draw.
TEST_F(Game, ParticleDefaultsFadeAndRemove) {
  Play(World("JXParticle", ""));
  auto *p = Obj<JXParticle>(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_maxcount, 23);
  std::vector<float> fades;
  for (int f = 1; f <= 20; f++) {
    Frame();
    ASSERT_EQ(p->m_beg, 0) << f;
    fades.push_back(p->m_parts[0].fade);
  }
  const float want[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
  for (int i = 0; i < 20; i++) EXPECT_NEAR(fades[i], want[i], 1e-5f) << i;
  EXPECT_EQ(p->Count(), 20);
  EXPECT_EQ(p->m_triset->m_nNumTri, 40);
  Frame();  // the 21st frame of the first particle
  EXPECT_EQ(p->m_beg, 1);
  EXPECT_EQ(p->Count(), 20);
}

// Rates and born frames: "initrate" 0.5 emits every second frame; "born" 5
// fades in by fifths.
TEST_F(Game, ParticleRateFractionsAndFadeIn) {
  Play(World("JXParticle", Props("JXParticle", {{"initrate", "real 0.5"}, {"born", "int 5"}})));
  auto *p = Obj<JXParticle>(5);
  ASSERT_NE(p, nullptr);
  std::vector<int> e = Emissions(p, 2, [](JXParticle *b) { return b->m_end; });
  EXPECT_EQ(e, (std::vector<int>{2}));
  // The first particle (born in frame 2) in its first updates: 0 .. 0.8, then 1.
  std::vector<float> fades{p->m_parts[0].fade};
  for (int f = 3; f <= 8; f++) {
    Frame();
    fades.push_back(p->m_parts[0].fade);
  }
  EXPECT_EQ(fades, (std::vector<float>{0, 0.2f, 0.4f, 0.6f, 0.8f, 1, 1}));
  EXPECT_EQ(p->m_end, 4);  // born in frames 2, 4, 6 and 8
}

// "period" 30 with "delay" 60: bursts of 30 emitting frames with 62 frames
// without emission between them; with "delay" -1 the brick deactivates
// once its last particle is gone, or with "destroy" deletes itself.
TEST_F(Game, ParticleBurstsAndTheirEnd) {
  Play(World("JXParticle", Props("JXParticle", {{"period", "int 30"}, {"delay", "int 60"}})));
  auto *p = Obj<JXParticle>(5);
  std::vector<int> e = Emissions(p, 200, [](JXParticle *b) { return b->m_end; });
  ASSERT_GE(e.size(), 61u);
  EXPECT_EQ(e.front(), 1);
  std::vector<int> gaps;
  for (size_t i = 1; i < e.size(); i++)
    if (e[i] - e[i - 1] > 1) gaps.push_back(e[i] - e[i - 1] - 1);
  EXPECT_EQ(gaps, (std::vector<int>{62, 62}));

  vkGame.Stop();
  Play(World("JXParticle", Props("JXParticle", {{"period", "int 30"}})));
  p = Obj<JXParticle>(5);
  EXPECT_EQ(p->m_maxcount, 23);  // n = 22: the burst is not shorter than a life
  for (int f = 0; f < 60; f++) Frame();
  EXPECT_FALSE(p->m_nFlags & VKF_ACTIVE);
  EXPECT_EQ(Obj<JXParticle>(5), p);

  vkGame.Stop();
  Play(World("JXParticle", Props("JXParticle", {{"period", "int 5"}, {"destroy", "int 1"}})));
  p = Obj<JXParticle>(5);
  EXPECT_EQ(p->m_maxcount, 8);  // n = period + 2 for a burst shorter than a life
  for (int f = 0; f < 60; f++) Frame();
  EXPECT_EQ(Obj<JXParticle>(5), nullptr);
}

// Damage: with "bantfreq" 3 the player near the particles gets 'DAMG' with
// the amount only in frames whose executed-frame count is a multiple of 3,
// one message per particle in reach; far away it gets none. A frequency
// of 0 counts 1.
TEST_F(Game, ParticleDamageTiming) {
  for (int freq : {3, 0}) {
    vkGame.Stop();
    Play(World("JXParticle",
               Props("JXParticle", {{"bant", "int 1"},
                                    {"bantfreq", "int " + std::to_string(freq)},
                                    {"banttav", "real 100"},
                                    {"damage", "real 5"},
                                    {"startspeed", "real 0"}})));
    VKBrick *player = Obj<VKBrick>(1);
    trZuvo = player;
    player->SetMessageHandler(CountDamage);
    player->mtx.m_Value.t = VKVect{0, 0, 10, 1};
    damaged.clear();
    for (int f = 0; f < 12; f++) Frame();
    ASSERT_FALSE(damaged.empty());
    for (int frame : damaged) EXPECT_EQ(frame % (freq > 0 ? freq : 1), 0) << frame;
    // Every live particle in reach sends one: frames 3, 6, 9, 12 hold 3, 6,
    // 9 and 12 particles.
    if (freq == 3) {
      EXPECT_EQ(damaged.size(), 3u + 6u + 9u + 12u);
    }
    trZuvo = nullptr;
    player->SetMessageHandler(nullptr);
  }
}

// A brick moving 1 a frame leaves its particles where they were born in
// the world (positions relative to it move back by its step).
TEST_F(Game, ParticlesStayInTheWorld) {
  Play(World("JXParticle", Props("JXParticle", {{"startspeed", "real 0"}})));
  auto *p = Obj<JXParticle>(5);
  Frame();
  const VKVect born = p->m_parts[0].pos + p->GetAbsMatrix().t;
  for (int f = 0; f < 5; f++) {
    p->mtx.m_Value.t.x += 1;
    p->InvalidatePos(0);
    Frame();
    const VKVect now = p->m_parts[0].pos + p->GetAbsMatrix().t;
    EXPECT_NEAR(now.x, born.x, 1e-4f);
    EXPECT_NEAR(now.z, born.z, 1e-4f);
  }
}

// Births never run over live particles: a rate far above the capacity
// fills the free slots and no more.
TEST_F(Game, ParticleBirthsStayWithinTheFreeSlots) {
  Play(World("JXParticle", Props("JXParticle", {{"ratemod", "real 100"}, {"maxrate", "real 200"}})));
  auto *p = Obj<JXParticle>(5);
  ASSERT_EQ(p->m_maxcount, 200 * 22 + 1);
  for (int f = 0; f < 30; f++) {
    Frame();
    EXPECT_LT(p->Count(), p->m_maxcount);
    EXPECT_LE(p->Count(), 1 + 101 + 200 * 20);
  }
}

// JXOldParticle with "uvcf" 0 and a material of transparency 0: each
// particle keeps transparency 0 for 10 updates, then 0.1, 0.28, 0.496 ..
// 1.0, and is dropped after its last; the brick moves under the world
// root on its first frame; once its father is deleted emission stops at
// once and the brick deletes itself after its last particle.
TEST_F(Game, OldParticleFadesAndEndsWithItsFather) {
  Play(World("JXOldParticle", "", true));
  auto *p = Obj<JXOldParticle>(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->maxcount, 22);  // 1 x 21 + 1
  std::vector<float> transp;
  for (int f = 1; f <= 20; f++) {
    EXPECT_EQ(p->beg, 0);
    Frame();
    VKMaterial *m = VKMaterialOf(p->parts[0].matid.GetRes());
    ASSERT_NE(m, nullptr);
    transp.push_back(m->transparency);
  }
  EXPECT_EQ(p->GetParent(), vkGame.GetRoot());
  const float want[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0.28f, 0.496f, 0.6976f, 0.8488f, 0.93952f, 0.981856f,
                        0.996371f, 0.999637f, 1.0f};
  for (int i = 0; i < 20; i++) EXPECT_NEAR(transp[i], want[i], 1e-4f) << i;
  EXPECT_EQ(p->beg, 1);  // the first was dropped after its last update
  VKBrick::DeleteTree(Obj<VKBrick>(4));
  const int end = p->end;
  for (int f = 0; f < 25 && Obj<JXOldParticle>(5); f++) {
    Frame();
    if (Obj<JXOldParticle>(5)) {
      EXPECT_EQ(p->end, end);
    }
  }
  EXPECT_EQ(Obj<JXOldParticle>(5), nullptr);
}

// "period" 10 with "delay" 20: 9 emitting frames, then 20 without; "period"
// 1 never emits.
TEST_F(Game, OldParticleBursts) {
  Play(World("JXOldParticle", Props("JXOldParticle", {{"period", "int 10"}, {"delay", "int 20"}}), true));
  auto *p = Obj<JXOldParticle>(5);
  std::vector<int> e = Emissions(p, 70, [](JXOldParticle *b) { return b->end; });
  std::vector<int> want;
  for (int f = 1; f <= 9; f++) want.push_back(f);
  for (int f = 30; f <= 38; f++) want.push_back(f);
  for (int f = 59; f <= 67; f++) want.push_back(f);
  EXPECT_EQ(e, want);

  vkGame.Stop();
  Play(World("JXOldParticle", Props("JXOldParticle", {{"period", "int 1"}}), true));
  p = Obj<JXOldParticle>(5);
  EXPECT_TRUE(Emissions(p, 5, [](JXOldParticle *b) { return b->end; }).empty());
}

// JXModelParticle: 12 records by default, one particle a frame living 10
// frames, drawn once per particle; its father is held weakly, so deleting
// it ends the system after the last particle whatever "destroy" says.
TEST_F(Game, ModelParticleRecordsAndFather) {
  Play(std::string("mesh cube box size 1 1 1\n") + World("JXModelParticle",
                                                "    prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n", true));
  auto *p = Obj<JXModelParticle>(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->maxcount, 12);
  for (int f = 0; f < 15; f++) Frame();
  EXPECT_EQ(p->Count(), 9);  // each dropped after its 10th update
  EXPECT_EQ(p->GetParent(), vkGame.GetRoot());
  VKBrick::DeleteTree(Obj<VKBrick>(4));
  for (int f = 0; f < 12 && Obj<JXModelParticle>(5); f++) Frame();
  EXPECT_EQ(Obj<JXModelParticle>(5), nullptr);
}

}  // namespace jxparticle_test
}  // namespace
