// The credits roll: lines born every 50 frames near the player, rising,
// drawn as dots by their particle systems, breaking up at the end height,
// frozen while the player is away.
#include "GAME/dialog/credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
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
    // Three letters, A to C: a dot, two dots, three dots, the later dots
    // deeper (a letter's depth becomes its line's height).
    // B's dots run backwards from x 30 to 5 (still 50 wide with the 25).
    for (int n = 1; n <= 3; n++) {
      std::vector<VKVect> dots;
      for (int i = 0; i < n; i++) dots.push_back(V(50.0f * (float)i / (float)n, 10.0f * (float)i, 3.0f * (float)i));
      if (n == 2) dots = {V(30.0f, 10.0f, 3.0f), V(5.0f, 0.0f, 0.0f)};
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
    templates.clear();  // before the bricks made from them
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
  std::vector<std::unique_ptr<VKBrickProps>> templates;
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

// Every byte's letter: capitals 0..25, small letters 26..51, the brackets
// 52 and 53, digits 54..63, the accented letters 64..79 in the table's
// order, the marks 80..88; any other byte none. The headings are drawn
// 1.25 times as large, every other row as it is.
TEST_F(CreditsRoll, EveryLetterAndEveryRowScale) {
  int want[256];
  for (int c = 0; c < 256; c++) want[c] = -1;
  for (int c = 'A'; c <= 'Z'; c++) want[c] = c - 'A';
  for (int c = 'a'; c <= 'z'; c++) want[c] = 26 + c - 'a';
  want['('] = 52;
  want[')'] = 53;
  for (int c = '0'; c <= '9'; c++) want[c] = 54 + c - '0';
  const int accents[16] = {0xE1, 0xC1, 0xE9, 0xC9, 0xF2, 0xD2, 0xF3, 0xD3, 0xF6, 0xD6, 0xF5, 0xD5, 0xFA, 0xDA, 0xFC, 0xDC};
  for (int i = 0; i < 16; i++) want[accents[i]] = 64 + i;
  const int marks[9] = {'!', '.', ',', '\'', '"', '-', 0xFE, 0xED, 0xA9};
  for (int i = 0; i < 9; i++) want[marks[i]] = 80 + i;
  for (int c = 0; c < 256; c++) EXPECT_EQ(Letter2Int((unsigned char)c), want[c]) << c;

  credits->Activate(0);
  const std::set<int> headings = {1, 2, 4, 5, 7, 8, 10, 13, 14, 24, 30, 33, 36, 42, 43, 46, 51, 75, 76, 109};
  for (int r = 0; r < Credits::kRows; r++) EXPECT_EQ(credits->m_RowScale[r], headings.count(r) ? 1.25f : 1.0f) << r;
}

// The roll's sprite: as wide as its scale and as high as m_ScaleY, or in
// its texture's proportion while m_ScaleY is 0 (as it starts).
TEST_F(CreditsRoll, TheScaleSpritesHeight) {
  struct Open : VK3dScaleSprite {
    using VK3dScaleSprite::QuadHeight;
  } s;
  EXPECT_EQ(s.m_ScaleY, 0.0f);
  EXPECT_EQ(VK3dScaleSpriteProps().m_ScaleY, 0.0f);
  EXPECT_EQ(s.QuadHeight(3.0f, 64, 32), 1.5f);
  s.m_ScaleY = 5.0f;
  EXPECT_EQ(s.QuadHeight(3.0f, 64, 32), 5.0f);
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

// The pulse: each dot's phase grows by m_ScaleSpeed a frame and wraps from
// above 12.5 back by 10; the sprite takes the last dot's s (the phase, or
// 15 less the phase above 7.5) as m_Size x s wide and m_Size x (10 - s)
// high.
TEST_F(CreditsRoll, TheSpriteFollowsThePulseOfTheLastDot) {
  end->mtx.m_Value.t.y = 100000.0f;  // no line breaks up
  end->InvalidatePos(0);
  credits->m_Size = 2.0f;
  credits->Activate(0);
  Frames(60);  // row 0 (no dots) and row 1 ("C": three dots) in use
  ASSERT_EQ(credits->m_nRowInUse[1], 1);
  ASSERT_EQ(credits->m_rRowSprScl[1].size(), 3u);
  struct Case {
    float phase, after, width, height;
  } cases[] = {{2.0f, 2.5f, 5.0f, 15.0f},   {7.0f, 7.5f, 15.0f, 5.0f},  {7.5f, 8.0f, 14.0f, 6.0f},
               {12.0f, 12.5f, 5.0f, 15.0f}, {12.5f, 3.0f, 6.0f, 14.0f}, {4.75f, 5.25f, 10.5f, 9.5f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.phase);
    for (int s = 0; s < Credits::kSlots; s++)
      for (float &p : credits->m_rRowSprScl[s]) p = c.phase;
    credits->m_rRowSprScl[1][2] = c.phase;
    Frame();
    for (float p : credits->m_rRowSprScl[1]) EXPECT_EQ(p, c.after);
    EXPECT_EQ(sprite->m_Scale, c.width);
    EXPECT_EQ(sprite->m_ScaleY, c.height);
    EXPECT_EQ(sprite->m_SpriteAlpha, 0.0f);  // no break-up running
  }
  // The last dot of the last line in use sets the sprite, whatever the others.
  credits->m_rRowSprScl[1] = {12.0f, 12.0f, 2.0f};
  Frame();
  EXPECT_EQ(sprite->m_Scale, 5.0f);
  EXPECT_EQ(sprite->m_ScaleY, 15.0f);
}

// A player swimming through a line pushes each dot within a squared
// distance of 5 away from it: by the unit vector from the player times
// f / (25 x squared distance), f twice the player's speed held to 1..2 (1
// without a player act), plus up to 0.05 on each axis; a dot farther away
// only springs back, 5% of the way home a frame.
TEST_F(CreditsRoll, APlayerSwimmingThroughALinePushesItsDots) {
  DolphCtrl *savedAct = trZuvoAct;
  auto *act = AddAct(new DolphCtrl, player);
  start->mtx.m_Value.t = V(3.0f, 2.0f, 5.0f);
  start->InvalidatePos(0);
  credits->m_rScrollSpeed = 0.0f;  // the lines stay at the start height
  credits->Activate(0);
  credits->m_nTxtNum = 1;  // "C" in slot 0
  Frames(60);
  ASSERT_EQ(credits->m_vRowSprPos[0].size(), 3u);
  const VKVect line = credits->m_vRowPos[0];
  ASSERT_TRUE(Near3(line, V(3.0f, 2.0f, 5.0f)));
  const std::vector<VKVect> home = credits->m_vRowSprPosOrig[0];
  struct Case {
    bool act;
    VKVect v;              // the player's speed
    VKVect from;           // the player, from the middle dot
    std::vector<float> f;  // the push factor expected
  } cases[] = {
      {false, {0.3f, 0.0f, 0.0f, 0.0f}, {-0.3f, -0.4f, 0.0f, 0.0f}, {1.0f}},
      {true, {0.25f, 0.0f, 0.0f, 0.0f}, {-0.3f, -0.4f, 0.0f, 0.0f}, {1.0f}},
      {true, {0.45f, 0.6f, 0.0f, 0.0f}, {0.0f, 0.3f, -0.4f, 0.0f}, {1.5f}},
      {true, {0.0f, 0.45f, 0.6f, 0.0f}, {0.2f, -0.3f, 0.1f, 0.0f}, {1.5f}},
      {true, {3.0f, 0.0f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.3f, 0.0f}, {2.0f}},
      {true, {0.45f, 0.6f, 0.0f, 0.0f}, {-2.0f, -1.2f, 0.0f, 0.0f}, {1.5f}},  // farther: some dots out of reach
      {true, {0.45f, 0.6f, 0.0f, 0.0f}, {5.0f, 5.0f, 0.0f, 0.0f}, {1.5f}},    // all out of reach
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.f[0]) + " " + std::to_string(c.from.x) + " " + std::to_string(c.from.y));
    trZuvoAct = c.act ? act : nullptr;
    act->m_v = c.v;
    // Every dot a little off home, the player placed near the middle one.
    std::vector<VKVect> &pos = credits->m_vRowSprPos[0];
    for (size_t i = 0; i < pos.size(); i++)
      pos[i] = VKVect{home[i].x + 0.01f, home[i].y - 0.03f, home[i].z - 0.02f, 0.0f};
    const VKVect at{line.x + pos[1].x + c.from.x, line.y + pos[1].y + c.from.y, line.z + pos[1].z + c.from.z, 0};
    player->mtx.m_Value.t.x = at.x;
    player->mtx.m_Value.t.y = at.y;
    player->mtx.m_Value.t.z = at.z;
    player->InvalidatePos(0);
    const std::vector<VKVect> before = pos;
    Frame();
    int pushed = 0;
    for (size_t i = 0; i < pos.size(); i++) {
      VKVect p{0.95f * before[i].x + 0.05f * home[i].x, 0.95f * before[i].y + 0.05f * home[i].y,
               0.95f * before[i].z + 0.05f * home[i].z, 0.0f};
      const float ax = p.x + line.x - at.x, ay = p.y + line.y - at.y, az = p.z + line.z - at.z;
      const float d2 = ax * ax + ay * ay + az * az;
      if (d2 >= 5.0f) {
        EXPECT_EQ(pos[i].x, p.x) << i;
        EXPECT_EQ(pos[i].y, p.y) << i;
        EXPECT_EQ(pos[i].z, p.z) << i;
        continue;
      }
      pushed++;
      const float k = c.f[0] / (25.0f * d2) / std::sqrt(d2);
      const float push[3] = {ax * k, ay * k, az * k}, got[3] = {pos[i].x - p.x, pos[i].y - p.y, pos[i].z - p.z};
      for (int a = 0; a < 3; a++) {
        EXPECT_GE(got[a], push[a] - 1e-5f) << i << " " << a;
        EXPECT_LT(got[a], push[a] + 0.05f + 1e-5f) << i << " " << a;
      }
    }
    const float fx = c.from.x, fy = c.from.y, fz = c.from.z;
    if (fx * fx + fy * fy + fz * fz < 1.0f) {
      EXPECT_EQ(pushed, 3);
    }
    if (fx > 4.0f) {
      EXPECT_EQ(pushed, 0);
    }
  }
  trZuvoAct = savedAct;
}

// A line's dots, for the heading "MADE BY" (drawn 1.25 times as large)
// with the letters A, B and C loaded: the row is as wide as its loaded
// letters (each its width plus 25), the cursor starts at minus half of
// that, a blank moves it 60 and a letter not loaded neither draws nor
// moves it. Each dot's home is the letter vertex at the cursor, turned to
// the start brick's yaw (atan2 of minus its z axis x and its z axis z),
// stood up by a quarter turn about x, scaled by 0.01 and by the row's size.
TEST_F(CreditsRoll, ALinesDotsAreItsLettersSpacedAndTurnedToTheStart) {
  end->mtx.m_Value.t.y = 100000.0f;
  end->InvalidatePos(0);
  start->mtx.m_Value.YRot(0.6f);
  start->InvalidatePos(0);
  credits->Activate(0);
  credits->m_nTxtNum = 13;
  Frames(2);
  ASSERT_STREQ(CreditLetterTXT[13], "MADE BY");
  ASSERT_EQ(credits->m_nRowSprNum[0], 3);
  const VKVect &z = start->GetAbsMatrix().vz;
  VKMatrix o;
  o.MakeIdentity();
  o.YRot(atan2f(-z.x, z.z));
  o.XRot(VK_PI_LOW / 2.0f);
  o.Scale(0.01f);
  // A at -37.5; D and E skipped; the blank: +60 past A's 25; B's two dots
  // (its width their x from 5 to 30, plus 25).
  const VKVect letters[3] = {V(-37.5f, 0, 0), V(47.5f + 30.0f, 10.0f, 3.0f), V(47.5f + 5.0f, 0, 0)};
  for (int i = 0; i < 3; i++) {
    VKVect want;
    o.Trf3x3(letters[i], want);
    want = want * 1.25f;
    EXPECT_TRUE(Near3(credits->m_vRowSprPosOrig[0][i], want, 1e-5f)) << i;
    EXPECT_TRUE(Near3(credits->m_vRowSprPos[0][i], want, 1e-5f)) << i;
  }
  // Turned with the start: the line runs across its facing (A's dot to
  // B's lower one, 90 apart).
  const VKVect across = credits->m_vRowSprPosOrig[0][2] - credits->m_vRowSprPosOrig[0][0];
  EXPECT_NEAR(across.x * z.x + across.z * z.z, 0.0f, 1e-3f);  // the sine table's precision
  EXPECT_NEAR(std::sqrt(across.x * across.x + across.z * across.z), 90.0f * 0.01f * 1.25f, 1e-5f);
}

// The birth: the line's particle system is switched on and shown, each
// dot starts at a random point near the start (x 0.75 to 2.25 less half
// the row's width x 0.01, y -0.25 to 0.25, z 0.25 to 1.25, from the line)
// with a pulse phase of 2.5 to 5, and moves 15% of the way to its place a
// frame. The break-up: the line's own particles end, the break-up system
// is switched on (fading in at once, out by 0.1) with the dots where they
// were in the world; each drifts up to 0.025 either way in x and rises 2.5
// x the scroll speed, up to 0.025 more or less, a frame; 50 frames later
// the break-up system's particles fade out at once.
TEST_F(CreditsRoll, TheBirthAndTheBreakUpMoveTheDots) {
  start->mtx.m_Value.t = V(3.0f, 2.0f, 5.0f);
  start->InvalidatePos(0);
  end->mtx.m_Value.t.y = 62.0f;
  end->InvalidatePos(0);
  for (QVParticle2000 *sys : systems) {
    sys->ClrFlag(VKF_ACTIVE);
    sys->SetFlag(VKF_HIDDEN);
  }
  credits->Activate(0);
  credits->m_nTxtNum = 1;  // "C" first, in slot 0
  Frames(2);
  ASSERT_EQ(credits->m_nBorning, 0);
  EXPECT_TRUE(systems[0]->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(systems[0]->IsOnFlag(VKF_HIDDEN));
  ASSERT_EQ(credits->m_vRowTrfPos.size(), 3u);
  for (float phase : credits->m_rRowSprScl[0]) {
    EXPECT_GE(phase, 2.5f + 0.5f);  // one step of 0.5 made in the birth frame
    EXPECT_LT(phase, 5.0f + 0.5f);
  }
  const float half = 58.333336f / 2.0f;  // C: 33.33 wide, plus 25
  for (const VKVect &b : credits->m_vRowTrfPos) {
    EXPECT_GE(b.x, 0.75f - half * 0.01f - 1e-5f);
    EXPECT_LT(b.x, 2.25f - half * 0.01f + 0.3f);
    EXPECT_GE(b.y, -0.25f - 0.1f);
    EXPECT_LT(b.y, 0.25f + 0.1f);
    EXPECT_GE(b.z, 0.25f - 0.1f);
    EXPECT_LT(b.z, 1.25f + 0.1f);
  }
  for (int f = 0; f < 3; f++) {
    const std::vector<VKVect> birth = credits->m_vRowTrfPos;
    Frame();
    const std::vector<VKVect> &place = credits->m_vRowSprPos[0];
    for (size_t i = 0; i < birth.size(); i++) {
      const VKVect want{0.85f * birth[i].x + 0.15f * place[i].x, 0.85f * birth[i].y + 0.15f * place[i].y,
                        0.85f * birth[i].z + 0.15f * place[i].z, 0};
      EXPECT_TRUE(Near3(credits->m_vRowTrfPos[i], want, 1e-6f)) << f << " " << i;
    }
    // The line's particles show the birth positions, placed at the line.
    EXPECT_TRUE(Near3(systems[0]->GetAbsMatrix().t, credits->m_vRowPos[0]));
    size_t i = 0;
    for (QVParticleStruct *p = systems[0]->m_chain; p; p = p->m_next, i++)
      EXPECT_TRUE(Near3(p->m_vp, credits->m_vRowTrfPos[i], 1e-5f)) << i;
    EXPECT_EQ(i, 3u);
  }
  // The line reaches the end height (62, the start's 2 plus 60) in frame
  // 62 and breaks up.
  Frames(56);
  ASSERT_EQ(credits->m_nDestroyTime, 0);
  ASSERT_EQ(credits->m_nRowInUse[0], 1);
  const VKVect line = credits->m_vRowPos[0];
  const std::vector<VKVect> dots = credits->m_vRowSprPos[0];
  Frame();
  ASSERT_EQ(credits->m_nDestroyTime, 49);
  ASSERT_EQ(credits->m_vRowTrfPos2.size(), 3u);
  for (QVParticleStruct *p = systems[0]->m_chain; p; p = p->m_next) EXPECT_EQ(p->m_state, 1);
  QVParticle2000 *kill = systems[15];
  EXPECT_TRUE(kill->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(kill->m_fadeinrate, 1.0f);
  EXPECT_EQ(kill->m_fadeoutrate, 0.1f);
  for (int f = 0; f < 2; f++) {
    const std::vector<VKVect> before = credits->m_vRowTrfPos2;
    if (f == 0) {
      // Taken where the dots were in the world as the line broke up, then moved once.
      for (size_t i = 0; i < before.size(); i++) {
        EXPECT_NEAR(before[i].x, dots[i].x + line.x, 0.025f + 1e-4f) << i;
        EXPECT_NEAR(before[i].y - (dots[i].y + line.y + 1.0f), 2.5f, 0.025f + 1e-4f) << i;
        EXPECT_NEAR(before[i].z, dots[i].z + line.z, 1e-5f) << i;
      }
    }
    Frame();
    for (size_t i = 0; i < before.size(); i++) {
      const VKVect &p = credits->m_vRowTrfPos2[i];
      EXPECT_NEAR(p.x - before[i].x, 0.0f, 0.025f + 1e-5f) << i;
      EXPECT_NEAR(p.y - before[i].y, 2.5f, 0.025f + 1e-5f) << i;
      EXPECT_EQ(p.z, before[i].z) << i;
    }
    size_t i = 0;
    for (QVParticleStruct *p = kill->m_chain; p && i < 3; p = p->m_next, i++)
      EXPECT_TRUE(Near3(p->m_vp, credits->m_vRowTrfPos2[i], 1e-5f)) << i;
    EXPECT_EQ(i, 3u);
  }
  EXPECT_EQ(Live(systems[0]), 0);
  Frames(46);
  EXPECT_EQ(credits->m_nDestroyTime, 1);
  EXPECT_EQ(kill->m_fadeoutrate, 0.1f);
  Frame();
  EXPECT_EQ(credits->m_nDestroyTime, 0);
  EXPECT_EQ(kill->m_fadeoutrate, 1.0f);
}

// Lines start every 50 frames, the slots of retired lines taken again:
// after the heading rows the text goes on, row 142 is followed by row 1;
// a line of one dot shows.
TEST_F(CreditsRoll, LinesComeEveryFiftyFramesAndTheTextGoesRound) {
  plat::trace_capture(true);
  for (QVParticle2000 *sys : systems) sys->m_rate = 5.0f;  // the roll keeps them from emitting on their own
  credits->Activate(0);
  Frames(1001);
  std::vector<std::pair<int, std::string>> ev = Events();
  std::vector<int> starts;
  for (const auto &e : ev)
    if (e.second.rfind("line ", 0) == 0) starts.push_back(e.first);
  ASSERT_EQ(starts.size(), 20u);
  for (size_t i = 0; i < starts.size(); i++) EXPECT_EQ(starts[i], 2 + 50 * (int)i) << i;
  EXPECT_EQ(credits->m_nTxtNum, 20);
  // Row 15, "A rebuild of our own": A alone, one dot, shown.
  credits->m_nTxtNum = 15;
  Frame();  // frame 1002
  ev = Events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().second, "line 15");
  int slot = credits->m_nBorning;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(credits->m_nRowSprNum[slot], 1);
  EXPECT_FALSE(systems[slot]->IsOnFlag(VKF_HIDDEN));
  for (int f = 0; f < 5; f++) {
    Frame();
    EXPECT_EQ(Live(systems[slot]), 1) << f;
  }
  Events();
  // The last row, then the first again (row 0 is never shown again).
  credits->m_nTxtNum = 142;
  Frames(95);
  ev = Events();
  std::string rows;
  for (const auto &e : ev)
    if (e.second.rfind("line ", 0) == 0) rows += e.second + " ";
  EXPECT_EQ(rows, "line 142 line 1 ");
}

// The distance to the start point is measured across the water, heights
// left out: within 50 of a start away from the origin (50 included) the
// roll runs however high the player swims, beyond it it freezes.
TEST_F(CreditsRoll, TheRollRunsWithinFiftyOfTheStartAcrossTheWater) {
  struct Case {
    VKVect at;
    bool runs;
  } cases[] = {{V(130.0f, 500.0f, 130.0f), true}, {V(140.0f, 0.0f, 140.0f), false}, {V(65.0f, 0.0f, 70.0f), true},
               {V(60.0f, 0.0f, 70.0f), true},  // 50 exactly
               {V(59.0f, 0.0f, 70.0f), false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + " " + std::to_string(c.at.z));
    start->mtx.m_Value.t = V(100.0f, 0.0f, 100.0f);
    start->InvalidatePos(0);
    player->mtx.m_Value.t = c.at;
    player->InvalidatePos(0);
    credits->Activate(0);
    Frames(3);
    EXPECT_EQ(credits->m_nTxtNum, c.runs ? 1 : 0);
    credits->Deactivate(0);
  }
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

// A row's width is the sum of its letters' widths, each from its smallest
// to its largest vertex x plus 25, whichever vertex comes first: "CREDITS"
// with C loaded (dots at x 0, 16.67 and 33.33) is 58.33 wide, so C's dots
// sit from -29.17, scaled 1.25 as a heading.
TEST_F(CreditsRoll, ARowIsCentredOnItsLettersWidths) {
  end->mtx.m_Value.t.y = 100000.0f;
  end->InvalidatePos(0);
  credits->Activate(0);
  credits->m_nTxtNum = 1;
  Frames(2);
  ASSERT_EQ(credits->m_nRowSprNum[0], 3);
  VKMatrix o;
  o.MakeIdentity();
  o.XRot(VK_PI_LOW / 2.0f);
  o.Scale(0.01f);
  const float x0 = -(50.0f * 2.0f / 3.0f + 25.0f) / 2.0f;
  for (int i = 0; i < 3; i++) {
    VKVect want;
    o.Trf3x3(V(x0 + 50.0f * (float)i / 3.0f, 10.0f * (float)i, 3.0f * (float)i), want);
    want = want * 1.25f;
    EXPECT_TRUE(Near3(credits->m_vRowSprPosOrig[0][i], want, 1e-5f)) << i;
  }
}

namespace {
// A fourth letter, D, of many dots all at one point: enough dots to find
// the edges of the roll's random ranges.
constexpr int kManyDots = 240;
int32_t AddManyDotLetter(CreditsRoll *, Credits *credits, int32_t mesh) {
  credits->m_LetterSRes.AddResource(mesh);
  return kManyDots;
}
}  // namespace

// The birth's random start of each dot lies in its box (x 0.75 to 2.25
// less half the row's width x 0.01, y -0.25 to 0.25, z 0.25 to 1.25, from
// the line) and fills it; each dot's pulse phase starts in 2.5 to 5.
TEST_F(CreditsRoll, TheBirthsRandomStartsFillTheirBox) {
  AddManyDotLetter(this, credits, TriMesh(std::vector<VKVect>(kManyDots, V(0, 0, 0)), {}));
  end->mtx.m_Value.t.y = 100000.0f;
  end->InvalidatePos(0);
  credits->Activate(0);
  credits->m_nTxtNum = 13;  // "MADE BY": A, D and B (1 + 240 + 2 dots), 25 + 25 + 50 wide
  Frames(2);
  ASSERT_STREQ(CreditLetterTXT[13], "MADE BY");
  ASSERT_EQ(credits->m_nRowSprNum[0], 1 + kManyDots + 2);
  ASSERT_EQ(credits->m_vRowTrfPos.size(), (size_t)(1 + kManyDots + 2));
  const float half = (25.0f + 25.0f + 50.0f) / 2.0f;  // the blank's 60 is no letter's width
  const float lo[3] = {0.75f - half * 0.01f, -0.25f, 0.25f}, hi[3] = {2.25f - half * 0.01f, 0.25f, 1.25f};
  float least[3] = {1e9f, 1e9f, 1e9f}, most[3] = {-1e9f, -1e9f, -1e9f};
  for (size_t i = 0; i < credits->m_vRowTrfPos.size(); i++) {
    // Undo the birth frame's step of 15% toward the dot's place.
    const VKVect &b = credits->m_vRowTrfPos[i], &p = credits->m_vRowSprPos[0][i];
    const float start[3] = {(b.x - 0.15f * p.x) / 0.85f, (b.y - 0.15f * p.y) / 0.85f, (b.z - 0.15f * p.z) / 0.85f};
    for (int a = 0; a < 3; a++) {
      EXPECT_GE(start[a], lo[a] - 1e-4f) << i << " " << a;
      EXPECT_LT(start[a], hi[a] + 1e-4f) << i << " " << a;
      least[a] = std::min(least[a], start[a]);
      most[a] = std::max(most[a], start[a]);
    }
  }
  for (int a = 0; a < 3; a++) {
    EXPECT_LT(least[a], lo[a] + 0.05f * (hi[a] - lo[a])) << a;
    EXPECT_GT(most[a], hi[a] - 0.05f * (hi[a] - lo[a])) << a;
  }
  float first = 1e9f, last = -1e9f;
  for (float phase : credits->m_rRowSprScl[0]) {
    EXPECT_GE(phase, 2.5f + 0.5f);  // one step of 0.5 made in the birth frame
    EXPECT_LT(phase, 5.0f + 0.5f);
    first = std::min(first, phase);
    last = std::max(last, phase);
  }
  EXPECT_LT(first, 3.0f + 0.125f);
  EXPECT_GT(last, 5.5f - 0.125f);
}

// The push of a dot by the player, with the player's speed at the edges of
// its hold (f twice the speed, within 1..2): each of many dots 0.3 from the
// player moves away by f / (25 x 0.09) / 0.3 times the 0.3, after its 5%
// spring home, plus 0 to 0.05 on each axis.
TEST_F(CreditsRoll, ThePushFollowsThePlayersSpeedWithinItsHold) {
  AddManyDotLetter(this, credits, TriMesh(std::vector<VKVect>(kManyDots, V(0, 0, 0)), {}));
  DolphCtrl *savedAct = trZuvoAct;
  auto *act = AddAct(new DolphCtrl, player);
  trZuvoAct = act;
  end->mtx.m_Value.t.y = 100000.0f;
  end->InvalidatePos(0);
  credits->m_rScrollSpeed = 0.0f;
  credits->Activate(0);
  credits->m_nTxtNum = 4;  // "OUR OWN DEMO": the D's dots in slot 0
  Frames(2);
  ASSERT_STREQ(CreditLetterTXT[4], "OUR OWN DEMO");
  ASSERT_EQ(credits->m_nRowSprNum[0], kManyDots);
  const VKVect line = credits->m_vRowPos[0];
  const std::vector<VKVect> home = credits->m_vRowSprPosOrig[0];
  struct Case {
    float speed, f;
  } cases[] = {{0.4f, 1.0f}, {0.525f, 1.05f}, {0.95f, 1.9f}, {1.05f, 2.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.speed);
    act->m_v = V(c.speed, 0.0f, 0.0f);
    std::vector<VKVect> &pos = credits->m_vRowSprPos[0];
    for (size_t i = 0; i < pos.size(); i++) pos[i] = home[i];
    const VKVect at{line.x + home[0].x - 0.3f, line.y + home[0].y, line.z + home[0].z, 0};
    player->mtx.m_Value.t.x = at.x;
    player->mtx.m_Value.t.y = at.y;
    player->mtx.m_Value.t.z = at.z;
    player->InvalidatePos(0);
    Frame();
    const float k = c.f / (25.0f * 0.09f) / 0.3f, push = 0.3f * k;
    for (size_t i = 0; i < pos.size(); i++) {
      const float got[3] = {pos[i].x - home[i].x - push, pos[i].y - home[i].y, pos[i].z - home[i].z};
      for (int a = 0; a < 3; a++) {
        EXPECT_GE(got[a], -1e-4f) << i << " " << a;
        EXPECT_LT(got[a], 0.05f + 1e-4f) << i << " " << a;
      }
    }
  }
  trZuvoAct = savedAct;
}

// The text goes on from row 141 to 142 and then back to row 1.
TEST_F(CreditsRoll, TheTextWrapsAfterItsLastRow) {
  plat::trace_capture(true);
  end->mtx.m_Value.t.y = 100000.0f;
  end->InvalidatePos(0);
  credits->Activate(0);
  credits->m_nTxtNum = 141;
  Frames(102);
  std::string rows;
  for (const auto &e : Events()) rows += std::to_string(e.first) + " " + e.second + ", ";
  EXPECT_EQ(rows, "2 line 141, 52 line 142, 102 line 1, ");
}

// While a line breaks up no other retires, however high it is: the next
// goes in the frame after the break-up's 50 frames; the break-up's dots
// are placed until its last frame.
TEST_F(CreditsRoll, OneBreakUpAtATime) {
  plat::trace_capture(true);
  auto retires = [this]() {
    std::vector<std::pair<int, std::string>> out;
    for (const auto &e : Events())
      if (e.second.rfind("retire ", 0) == 0) out.push_back(e);
    return out;
  };
  credits->Activate(0);
  credits->m_nTxtNum = 1;  // "C" in slot 0, then "ZUVO" (no letter loaded) in slot 1
  Frames(61);
  Events();
  credits->m_vRowPos[1].y = 100.0f;  // the second line above the end too
  Frame();
  EXPECT_EQ(retires(), (std::vector<std::pair<int, std::string>>{{62, "retire 0"}}));
  QVParticle2000 *kill = systems[15];
  Frames(47);
  EXPECT_TRUE(retires().empty());
  Frame();
  ASSERT_EQ(credits->m_nDestroyTime, 1);
  size_t i = 0;
  for (QVParticleStruct *p = kill->m_chain; p && i < 3; p = p->m_next, i++)
    EXPECT_TRUE(Near3(p->m_vp, credits->m_vRowTrfPos2[i], 1e-5f)) << i;
  EXPECT_EQ(i, 3u);
  Frame();
  EXPECT_TRUE(retires().empty());
  Frame();
  EXPECT_EQ(retires(), (std::vector<std::pair<int, std::string>>{{112, "retire 1"}}));
}

// A line that reaches the end height while it is still being born ends
// its birth: the next line starts in the following frame.
TEST_F(CreditsRoll, ALineRetiredInItsBirthLetsTheNextStart) {
  plat::trace_capture(true);
  end->mtx.m_Value.t.y = 30.0f;
  end->InvalidatePos(0);
  credits->Activate(0);
  Frames(40);
  EXPECT_EQ(Events(), (std::vector<std::pair<int, std::string>>{{2, "line 0"}, {32, "retire 0"}, {33, "line 1"}}));
}

// Activation ends the particles the line systems still have, at once, and
// gives the break-up system one particle that goes without fading.
TEST_F(CreditsRoll, ActivationClearsTheLineSystems) {
  VKMatrix m;
  m.MakeIdentity();
  for (int n = 0; n < 4; n++) systems[3]->Generate(m);
  ASSERT_EQ(Live(systems[3]), 4);
  credits->Activate(0);
  EXPECT_EQ(systems[15]->m_fadeoutrate, 1.0f);
  EXPECT_EQ(Live(systems[15]), 1);
  Frame();
  EXPECT_EQ(Live(systems[3]), 0);
}

// A line system that the level holds only as a template (no brick of its
// id yet) is made from it under its parent when the roll starts, and its
// lines show as dots there; the break-up system likewise. A system whose
// brick exists is used as it is, never made again from its template, even
// while inactive.
TEST_F(CreditsRoll, LineSystemsKnownOnlyAsTemplatesAreMadeFromThem) {
  templates.emplace_back(root->CreateProps());  // the parent's template, made into root
  const int kill = Credits::kSlots;
  int32_t ids[Credits::kSlots + 1];
  for (int i = 0; i <= Credits::kSlots; i++) ids[i] = systems[i]->GetID();
  for (int i : {1, 2, kill}) {
    templates.emplace_back(systems[i]->CreateProps());
    delete systems[i];
    systems[i] = nullptr;
    ASSERT_EQ(VKBase::GetObj(ids[i]), nullptr);
  }
  // Slot 3: live, made from its template, switched off.
  templates.emplace_back(systems[3]->CreateProps());
  systems[3]->ClrFlag(VKF_ACTIVE | VKF_KEEP);
  QVParticle2000 *kept = systems[3];
  end->mtx.m_Value.t.y = 100000.0f;  // no line breaks up
  end->InvalidatePos(0);
  credits->Activate(0);
  for (int i : {1, 2, kill}) {
    SCOPED_TRACE(i);
    VKBase *made = VKBase::GetObj(ids[i]);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetMainType(), VK_MAINTYPE_BRICK);
    auto *b = static_cast<VKBrick *>(made);
    ASSERT_TRUE(b->IsDerivedFrom(QVParticle2000FactoryInstance.m_nType));
    EXPECT_EQ(b->GetParent(), root);
    EXPECT_EQ(b->GetProps(), templates[i == kill ? 3 : i].get());
    systems[i] = static_cast<QVParticle2000 *>(b);
  }
  for (int i = 0; i < Credits::kSlots; i++) EXPECT_EQ(credits->m_pQVP[i], ids[i]) << i;
  EXPECT_EQ(credits->m_pQVPKill, ids[kill]);
  EXPECT_EQ(VKBase::GetObj(ids[3]), kept);
  EXPECT_EQ(systems[kill]->m_fadeoutrate, 1.0f);
  EXPECT_EQ(Live(systems[kill]), 1);
  // Row 1 ("C", three dots) is born in slot 1 in frame 52.
  Frames(52);
  EXPECT_EQ(credits->m_nRowSprNum[1], 3);
  EXPECT_EQ(Live(systems[1]), 3);
  EXPECT_FALSE(systems[1]->m_nFlags & VKF_HIDDEN);
}

}  // namespace

}  // namespace credits_test
}  // namespace
