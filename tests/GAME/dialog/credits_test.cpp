// The credits roll: lines born every 50 frames near the player, rising,
// drawn as dots by their particle systems, breaking up at the end height,
// frozen while the player is away.
#include "GAME/dialog/credits.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/effecttest.h"
#include "GAME/fx/qvparticle.h"
#include "VK/vkgame.h"
#include "platform/ee/trace.h"

namespace {
namespace credits_test {

namespace {

class CreditsRoll : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    previous = trZuvo;
    player = Add(new VKBrick, nullptr, 10, 0, 0);
    trZuvo = player;
    start = Add(new VKBrick);
    end = Add(new VKBrick, nullptr, 0, 60, 0);
    sprite = Add(new VK3dScaleSprite);
    credits = AddAct(new Credits, Add(new VKBrick));
    credits->m_StartID = start->GetID();
    credits->m_EndID = end->GetID();
    credits->m_SpriteID = sprite->GetID();
    credits->m_ScaleSpeed = 0.5f;
    credits->m_Size = 0.1f;
    // Three letters, A to C: a dot, two dots, three dots, each 50 wide.
    for (int n = 1; n <= 3; n++) {
      std::vector<VKVect> dots;
      for (int i = 0; i < n; i++) dots.push_back(V(50.0f * (float)i / (float)n, 10.0f * (float)i, 0));
      credits->m_LetterSRes.AddResource(TriMesh(dots, {}));
    }
    VKPropID *ids[] = {&credits->m_QVP0ID,  &credits->m_QVP1ID,  &credits->m_QVP2ID,  &credits->m_QVP3ID,
                       &credits->m_QVP4ID,  &credits->m_QVP5ID,  &credits->m_QVP6ID,  &credits->m_QVP7ID,
                       &credits->m_QVP8ID,  &credits->m_QVP9ID,  &credits->m_QVP10ID, &credits->m_QVP11ID,
                       &credits->m_QVP12ID, &credits->m_QVP13ID, &credits->m_QVP14ID, &credits->m_QVPKillID};
    for (VKPropID *id : ids) {
      auto *s = Add(new QVParticle2000);
      s->m_rate = 0.0f;
      s->m_raternd = 0.0f;
      s->m_lifespan = 100000;
      // The particles only show the dots: they neither drift nor follow.
      s->m_relativeto = 1;
      s->m_gravity = 0.0f;
      s->m_centerforce = VKVect{0, 0, 0, 0};
      s->m_vxrnd = 0.0f;
      s->m_vyrnd = 0.0f;
      s->m_vzrnd = 0.0f;
      s->m_maxparticles = 64;
      s->Init(nullptr);
      *id = s->GetID();
      systems.push_back(s);
    }
  }
  void TearDown() override {
    trZuvo = previous;
    plat::trace_capture(false);
    Effects::TearDown();
  }
  // The credit lines traced since the last call: "line R" or "retire".
  std::vector<std::pair<int, std::string>> Events() {
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(plat::trace_take());
    std::string line;
    int slot = 0, row = 0, dots = 0, frame = 0;
    while (std::getline(in, line)) {
      if (sscanf(line.c_str(), "game: credits line slot %d row %d dots %d in frame %d", &slot, &row, &dots,
                 &frame) == 4)
        out.push_back({frame, "line " + std::to_string(row)});
      else if (sscanf(line.c_str(), "game: credits retire slot %d dots %d in frame %d", &slot, &dots, &frame) == 3)
        out.push_back({frame, "retire " + std::to_string(slot)});
    }
    return out;
  }
  int Live(QVParticle2000 *s) {
    int n = 0;
    for (QVParticleStruct *p = s->m_chain; p; p = p->m_next) n++;
    return n;
  }

  VKBrick *previous = nullptr, *player = nullptr, *start = nullptr, *end = nullptr;
  VK3dScaleSprite *sprite = nullptr;
  Credits *credits = nullptr;
  std::vector<QVParticle2000 *> systems;
};

TEST_F(CreditsRoll, LettersOfTheText) {
  EXPECT_EQ(Letter2Int('A'), 0);
  EXPECT_EQ(Letter2Int('z'), 51);
  EXPECT_EQ(Letter2Int(')'), 53);
  EXPECT_EQ(Letter2Int('9'), 63);
  EXPECT_EQ(Letter2Int(0xC1), 65);
  EXPECT_EQ(Letter2Int(0xDC), 79);
  EXPECT_EQ(Letter2Int('-'), 85);
  EXPECT_EQ(Letter2Int(0xA9), 88);
  EXPECT_EQ(Letter2Int(' '), -1);
  EXPECT_EQ(Letter2Int('@'), -1);
  EXPECT_EQ(CreditLetterTXT[0][0], '\0');
  EXPECT_STREQ(CreditLetterTXT[1], "CREDITS");
}

TEST_F(CreditsRoll, ALineEveryFiftyFramesRisingAndBreakingUpAtTheEnd) {
  plat::trace_capture(true);
  credits->Activate(0);
  Frame();
  EXPECT_TRUE(Events().empty());
  Frame();
  // Row 0 first, never shown.
  EXPECT_EQ(Events(), (std::vector<std::pair<int, std::string>>{{2, "line 0"}}));
  EXPECT_TRUE(systems[0]->m_nFlags & VKF_HIDDEN);
  Frames(50);
  EXPECT_EQ(Events(), (std::vector<std::pair<int, std::string>>{{52, "line 1"}}));
  // "CREDITS": only C has a letter here (three dots), centred on its width.
  EXPECT_EQ(credits->m_nRowSprNum[1], 3);
  EXPECT_FALSE(systems[1]->m_nFlags & VKF_HIDDEN);
  EXPECT_EQ(Live(systems[1]), 3);
  EXPECT_FLOAT_EQ(credits->m_vRowPos[0].y, 50.0f);
  Frames(10);
  // Row 0's line reaches the end height in frame 62 and breaks up.
  std::vector<std::pair<int, std::string>> ev = Events();
  EXPECT_EQ(ev, (std::vector<std::pair<int, std::string>>{{62, "retire 0"}}));
  EXPECT_EQ(credits->m_nDestroyTime, 49);
  EXPECT_FLOAT_EQ(sprite->m_SpriteAlpha, 49.0f / 50.0f);
  // Once born, the dots are the particles of the line's system, placed at
  // the line.
  Frames(39);
  EXPECT_EQ(credits->m_nBorning, -1);
  const VKVect at = systems[1]->GetAbsMatrix().t;
  EXPECT_TRUE(Near3(at, credits->m_vRowPos[1]));
  int i = 0;
  for (QVParticleStruct *p = systems[1]->m_chain; p; p = p->m_next, i++)
    EXPECT_TRUE(Near3(p->m_vp, credits->m_vRowSprPos[1][i], 1e-3f));
  EXPECT_EQ(credits->m_nDestroyTime, 10);
  Frames(10);
  EXPECT_EQ(credits->m_nDestroyTime, 0);
  EXPECT_EQ(sprite->m_SpriteAlpha, 0.0f);
  // The pulse reached the sprite: width and height add up to ten sizes.
  EXPECT_NEAR(sprite->m_Scale + sprite->m_ScaleY, 1.0f, 1e-5f);
}

TEST_F(CreditsRoll, FrozenWhileThePlayerIsAwayAndAtMostFifteenLines) {
  end->mtx.m_Value.t.y = 100000.0f;
  end->InvalidatePos(0);
  credits->Activate(0);
  Frames(2);
  player->mtx.m_Value.t.x = 51.0f;
  player->InvalidatePos(0);
  Frames(100);
  EXPECT_EQ(credits->m_vRowPos[0].y, 0.0f);
  EXPECT_EQ(credits->m_nTxtNum, 1);
  player->mtx.m_Value.t.x = 50.0f;
  player->InvalidatePos(0);
  Frames(2000);
  int used = 0;
  for (int s = 0; s < Credits::kSlots; s++) used += credits->m_nRowInUse[s] == 1;
  EXPECT_EQ(used, 15);
  EXPECT_EQ(credits->m_nTxtNum, 15);
  // Deactivated: every line gone, the line systems asked to go.
  credits->Deactivate(0);
  EXPECT_EQ(credits->m_nRowInUse[3], 0);
  EXPECT_TRUE(systems[3]->m_nFlags & VKF_DELETE);
}

}  // namespace

}  // namespace credits_test
}  // namespace
