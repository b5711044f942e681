// The colour pulse: the pain flash turns a model red for its frames, is not
// restarted while it runs, and gives the mesh its colours back; a level
// placed pulse follows its cosine waves; the colour bytes of values above
// 1.0; the colours come back when the act is deleted while active.
#include "GAME/creatures/jxcolorize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/gametest.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

namespace {
namespace jxcolorize_test {

namespace {

// A cube model (id 5) with the acts given; its mesh has vertex colours of
// its own (baked light of group 1), which a pulse must give back.
std::string Cube(const std::string &acts) {
  return "texture white solid size 8 8 color 1 1 1\nmaterial white texture white\n"
         "mesh cube box size 1 1 1 material white vertexlight 1\n"
         "world VKWorld 1\n  flags 0x12\n  child VKModel 5\n    flags 0x12\n"
         "    prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n" +
         acts + "  end\nend\n";
}

JXColorize *Pulse(VKModel *m) {
  for (VKAct *a = m->GetFirstAct(); a; a = a->GetNext())
    if (a->GetActFactory() == &JXColorizeFactoryInstance) return static_cast<JXColorize *>(a);
  return nullptr;
}

int Acts(VKModel *m) {
  int n = 0;
  for (VKAct *a = m->GetFirstAct(); a; a = a->GetNext()) n++;
  return n;
}

}  // namespace

TEST_F(Game, PainFlashTurnsAModelRedForItsFrames) {
  Play(Cube(""));
  auto *m = Obj<VKModel>(5);
  ASSERT_NE(m, nullptr);
  Frame();
  JXPainFlash(m, 20);
  JXColorize *p = Pulse(m);
  ASSERT_NE(p, nullptr);
  VKMesh *mesh = m->GetMesh();
  VKColorRGB *own = p->oldcolor;
  ASSERT_NE(own, nullptr);
  ASSERT_NE(mesh->m_pVertColor, nullptr);
  ASSERT_NE(mesh->m_pVertColor, own);
  ASSERT_EQ(mesh->m_pVertColor, p->color);
  const int32_t n = mesh->GetNumVert();
  // Red at full strength, green and blue from 0 along the cosine.
  EXPECT_EQ(mesh->m_pVertColor[0].r, 128);
  EXPECT_EQ(mesh->m_pVertColor[0].g, 0);
  EXPECT_EQ(mesh->m_pVertColor[n - 1].b, 0);
  JXPainFlash(m, 50);  // not restarted while it runs
  EXPECT_EQ(Acts(m), 1);
  std::vector<int> greens;
  for (int f = 0; f < 20; f++) {
    Frame();
    ASSERT_EQ(Pulse(m), p) << f;
    EXPECT_EQ(mesh->m_pVertColor[n - 1].r, 128);
    greens.push_back(mesh->m_pVertColor[0].g);
  }
  // Phases 0, 0.7, 1.4 ..: up to full strength and back in about 9 frames.
  EXPECT_EQ(greens[0], 0);
  EXPECT_GE(greens[4], 120);
  EXPECT_LE(greens[9], 3);
  EXPECT_EQ(p->lifespan, 0);
  Frame();  // the 21st: colours back, the act goes
  EXPECT_EQ(m->GetMesh()->m_pVertColor, own);
  Frame();
  EXPECT_EQ(Pulse(m), nullptr);
  EXPECT_EQ(Acts(m), 0);
}

// A flash of 0 frames restores the colours in the frame it starts.
TEST_F(Game, PainFlashOfNoFrames) {
  Play(Cube(""));
  auto *m = Obj<VKModel>(5);
  Frame();
  m->CloneMesh(0);
  VKColorRGB *own = m->GetMesh()->m_pVertColor;
  ASSERT_NE(own, nullptr);
  JXPainFlash(m, 0);
  ASSERT_NE(Pulse(m), nullptr);
  EXPECT_NE(m->GetMesh()->m_pVertColor, own);
  Frame();
  EXPECT_EQ(m->GetMesh()->m_pVertColor, own);
  Frame();
  EXPECT_EQ(Pulse(m), nullptr);
}

// A level-placed pulse with the defaults starts black and reaches full
// strength at phase pi, after 315 frames of 0.01; values above 1.0 are
// byte values scaled by 0.502; deleting the model's act while active gives
// the colours back.
TEST_F(Game, LevelPulseFollowsItsWaves) {
  Play(Cube("    act JXColorize 6\n      flags 0x2\n      prop JXColorize.redmin real 2\n"
            "      prop JXColorize.redmax real 200\n    end\n"));
  auto *m = Obj<VKModel>(5);
  Frame();
  auto *p = Obj<JXColorize>(6);
  ASSERT_NE(p, nullptr);
  VKMesh *mesh = m->GetMesh();
  EXPECT_EQ(mesh->m_pVertColor[0].r, (int)(2.0f * 0.502f));
  EXPECT_EQ(mesh->m_pVertColor[0].g, 0);
  int frames = 0;
  while (p->green < 3.14f && frames < 400) {
    Frame();
    frames++;
  }
  EXPECT_GE(frames, 313);
  EXPECT_LE(frames, 315);
  Frame();  // the write at phase pi
  EXPECT_GE(mesh->m_pVertColor[0].g, 127);
  EXPECT_GE(mesh->m_pVertColor[0].r, 99);  // near 200 x 0.502
  EXPECT_EQ(p->lifespan, -1);
  VKColorRGB *mine = p->color;
  ASSERT_EQ(mesh->m_pVertColor, mine);
  VKAct::DeleteAct(p);
  Frame();
  EXPECT_EQ(Obj<JXColorize>(6), nullptr);
  EXPECT_NE(m->GetMesh()->m_pVertColor, mine);
}

// A model deleted while its pulse runs takes the act with it; the act's
// destructor hands the colours back and frees its own (nothing leaks or is
// freed twice under the sanitizers).
TEST_F(Game, PulseGoesWithItsModel) {
  Play(Cube("    act JXColorize 6\n      flags 0x2\n    end\n"));
  Frame();
  ASSERT_NE(Obj<JXColorize>(6), nullptr);
  VKBrick::DeleteTree(Obj<VKBrick>(5));
  Frame();
  EXPECT_EQ(Obj<JXColorize>(6), nullptr);
}

}  // namespace jxcolorize_test
}  // namespace
