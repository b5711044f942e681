// Bubble sprites and their generator: bubbles as bricks of the carrier's
// class outside the tree, their own mesh and material, movement by the
// frame time, the stream's box as collision box and player messages,
// surface rings and what the carrier draws.
#include <gtest/gtest.h>

#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/effecttest.h"
#include "GAME/core/envirfx.h"
#include "GAME/fx/qvbubblesprite.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"

namespace {
namespace bubblesprites_test {

namespace {

int Count(const QVBubbleGenAct *g) {
  int n = 0;
  for (const QVBubble3dSprite *s = g->m_chain; s; s = s->m_right) n++;
  return n;
}

struct Message {
  int32_t code;
  float word;
};
std::vector<Message> messages;
int32_t Record(VKBrick *, int32_t code, float *w) {
  messages.push_back({code, w ? w[0] : -1.0f});
  return 0;
}

}  // namespace

class BubbleSprites : public Effects {
 protected:
  void TearDown() override {
    trZuvo = nullptr;
    vkActDTimeDiff = savedDiff;
    Effects::TearDown();
  }
  // A carrier at (x, y, z) with a quiet generator: no turbulence or random
  // velocity, whole-frame lives, no working distance.
  QVBubbleGenAct *Generator(float x, float y, float z) {
    carrier = Add(new QVBubble3dSprite, nullptr, x, y, z);
    QVBubbleGenAct *g = AddAct(new QVBubbleGenAct, carrier);
    g->m_nFlags = VKF_ACTIVE;
    g->m_bubblestate = 1;
    g->m_workingdist = 0.0f;
    g->m_turbulence = 0.0f;
    g->m_turbulencernd = 0.0f;
    g->m_vyrnd = 0.0f;
    g->m_lifespanrnd = 0;
    g->m_durationrnd = 0;
    g->m_raternd = 0.0f;
    g->m_lifespan = 1000;
    return g;
  }
  QVBubble3dSprite *carrier = nullptr;
  float savedDiff = vkActDTimeDiff;
};

// Bubbles are bricks of the carrier's class, not in the tree, each with its
// own mesh and material clone; a bubble born in a frame takes its first
// step in that frame, by the frame time.
TEST_F(BubbleSprites, BubblesAreOwnBricksMovingByFrameTime) {
  QVBubbleGenAct *g = Generator(0, 0, 20);
  g->m_rate = 2.0f;
  g->m_ratemul = 0.0f;
  Frame();
  ASSERT_EQ(Count(g), 2);
  EXPECT_EQ(carrier->m_parent, g);
  VKMesh *shared = nullptr;
  for (QVBubble3dSprite *s = g->m_chain; s; s = s->m_right) {
    EXPECT_EQ(s->GetBrickFactory(), QVBubble3dSprite::Factory());
    EXPECT_EQ(s->GetParent(), nullptr);
    EXPECT_EQ(s->m_parent, g);
    ASSERT_NE(s->GetMesh(), nullptr);
    EXPECT_NE(s->GetMesh(), carrier->GetMesh());
    EXPECT_NE(s->GetMesh()->m_idMats[0].GetID(), carrier->GetMesh()->m_idMats[0].GetID());
    EXPECT_NE(s->GetMesh(), shared);
    shared = s->GetMesh();
    // Already one step up: gravity plus buoyancy over 64, times the drag,
    // times the frame time of the frame.
    const float v = (s->m_size * 4.0f + 0.1f) / 64.0f * 0.95f;
    EXPECT_NEAR(s->mtx.m_Value.t.y, v * vkActDTimeDiff, 1e-6f);
  }
  // Twice the frame time, twice the step.
  QVBubble3dSprite *s = g->m_chain;
  const float y0 = s->mtx.m_Value.t.y;
  vkActDTimeDiff = 2.0f;
  g->Execute();
  EXPECT_NEAR(s->mtx.m_Value.t.y - y0, 2.0f * s->m_vs.y, 1e-6f);

  // Deactivation deletes the bubbles and the carrier's model.
  g->m_nFlags = 0;
  Frame();
  EXPECT_EQ(g->m_chain, nullptr);
  EXPECT_EQ(carrier->GetMesh(), nullptr);
}

// The box of the live bubbles becomes the carrier's collision box; the
// player inside it (strictly below its upper bounds) gets the message of
// the bubble type with the one word 1.0; an empty box sends nothing.
TEST_F(BubbleSprites, StreamBoxAndPlayerMessages) {
  QVBubbleGenAct *g = Generator(0, 0, 20);
  carrier->CreatePrimList(&VKPrimBoxFactoryInstance);
  g->m_bubbletype = 1;
  g->m_pxrnd = 4.0f;
  g->m_pzrnd = 4.0f;
  g->m_rate = 6.0f;
  g->m_ratemul = 0.0f;
  g->m_lifespan = 3;
  g->m_faderate = 0.0f;
  trZuvo = Add(new VKBrick, nullptr, 0, 0, 20);
  trZuvo->SetMessageHandler(Record);
  messages.clear();
  Frame();
  // The box is gathered from the positions before the step: the spawn box
  // around the carrier at height 0.
  auto *box = dynamic_cast<VKPrimBox *>(carrier->GetFirstPrim());
  ASSERT_NE(box, nullptr);
  const VKBox b = box->bound.m_Value;
  EXPECT_LT(b.minx, 0.0f);
  EXPECT_GT(b.maxx, 0.0f);
  EXPECT_FLOAT_EQ(b.miny, 0.0f);
  EXPECT_FLOAT_EQ(b.maxy, 0.0f);  // no height: the player at y 0 is not below the top
  EXPECT_TRUE(messages.empty());
  g->m_pyrnd = 1.0f;
  g->m_actrate = 6.0f;
  Frame();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].code, TRMSG_AIRF);
  EXPECT_FLOAT_EQ(messages[0].word, 1.0f);
  // Lives over, nothing born: an empty, inverted box and no message.
  Frames(5);
  EXPECT_EQ(Count(g), 0);
  messages.clear();
  Frame();
  EXPECT_TRUE(messages.empty());
  EXPECT_GT(box->bound.m_Value.minx, box->bound.m_Value.maxx);
}

// At the surface a bubble becomes a flat ring on a clone of the wave
// material that grows and fades; without a ring fade it is hidden and
// deleted. The carrier draws billboards and rings.
TEST_F(BubbleSprites, SurfaceRingsAndDrawing) {
  auto *water = Add(new TREnvirDef, nullptr, 0, 10, 20);
  water->m_Range = 100.0f;
  VKMaterial *wave = new VKMaterial;
  wave->SetTransparency(0.25f);
  const int32_t waveId = vkCache->AddEntry(wave);
  VKCacheID hold;
  hold.Change(waveId);
  QVBubbleGenAct *g = Generator(0, 9.9f, 20);
  carrier->m_MaterialIDWave.m_ID.Change(waveId);
  g->m_rate = 1.0f;
  g->m_ratemul = 0.0f;
  g->m_size = 0.5f;
  g->m_sizernd = 0.0f;
  g->m_wavefade = 0.5f;
  g->m_gravity = 20.0f;  // straight up, through the surface in one step
  render.queued.clear();
  Frame();
  ASSERT_EQ(Count(g), 1);
  QVBubble3dSprite *s = g->m_chain;
  EXPECT_EQ(s->m_state, 0);
  ASSERT_EQ(render.queued.size(), 1u);
  EXPECT_EQ(render.queued[0].model, s);
  // A billboard: the camera's axes scaled by the half-sizes.
  EXPECT_TRUE(Near3(render.queued[0].m.vx, V(0.25f, 0, 0)));
  render.queued.clear();
  Frame();
  EXPECT_EQ(s->m_state, 2);
  EXPECT_EQ((int32_t)s->m_Flat, 0);
  EXPECT_FLOAT_EQ(s->mtx.m_Value.t.y, 10.0f);
  EXPECT_FLOAT_EQ(s->m_transparency, 0.25f);
  VKMaterial *clone = VKMaterialOf(s->GetMesh()->m_idMats[0].GetRes());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, wave);
  EXPECT_EQ(clone->GetTwosided(), 1);
  EXPECT_EQ((int32_t)s->m_RenderSetting & 0x200a000, 0x200a000);
  ASSERT_EQ(render.queued.size(), 1u);
  // A ring: flat, its y axis along the world's z.
  EXPECT_NEAR(render.queued[0].m.vx.y, 0.0f, 1e-5f);
  EXPECT_NEAR(render.queued[0].m.vy.y, 0.0f, 1e-5f);
  const float before = s->m_Scalex;
  Frame();
  EXPECT_FLOAT_EQ(s->m_Scalex, before + 0.25f * 2.0f);
  // The material shows the step before.
  EXPECT_FLOAT_EQ(clone->GetTransparency(), 0.25f);
  EXPECT_FLOAT_EQ(s->m_transparency, 0.625f);
  Frames(10);
  EXPECT_EQ(Count(g), 0);

  // No ring fade: gone at the surface.
  g->m_wavefade = 0.0f;
  g->m_actrate = 1.0f;
  Frames(2);
  EXPECT_EQ(Count(g), 0);
}

}  // namespace bubblesprites_test
}  // namespace
