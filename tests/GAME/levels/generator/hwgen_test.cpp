// The ball game of the generator stage: the opening countdown, a goal of
// each side with its cameras and the reset, goals outside play, the end
// of time and the result, the ball put back up, and the score board's
// texts, places and colours in the five languages.
#include "GAME/levels/generator/hwgen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/tracelines.h"
#include "VK/vkcoli.h"
#include "VK/vkfont.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vkres.h"
#include "VK/vktex.h"
#include "support/testutil.h"

namespace {
namespace hwgen_test {

namespace {

// The texts drawn with a tile font, read back from the glyph tiles of
// their sprites: one entry per run of neighbouring characters.
struct Text {
  int x, y;
  std::string s;
  int r, g, b;
};
struct Drawn {
  std::vector<Text> texts;
  const Text *Find(const std::string &s) const {
    for (const Text &t : texts)
      if (t.s == s) return &t;
    return nullptr;
  }
};

class TextLog : public VKRenderSystem {
 public:
  std::vector<Text> texts;
  int perRow = 1, tile = 16, offset = 32;
  int RenderSprite(VKRenSprite *sp) override {
    const int k = sp->sy / tile * perRow + sp->sx / tile;
    const char c = (char)(k + offset);
    if (!texts.empty() && texts.back().y == sp->dy &&
        texts.back().x + tile * (int)texts.back().s.size() == sp->dx)
      texts.back().s += c;
    else
      texts.push_back({sp->dx, sp->dy, std::string(1, c), sp->color.r, sp->color.g, sp->color.b});
    return 1;
  }
};

// The player 10/11 first, the ball 20 at (5, 0, 0), the font 90, the
// camera acts 41 (normal play), 42/43 (after a player goal), 44/45 (after
// a clan goal), the end brick 50 and the game 30/31 on a brick with a goal
// sensor of groups 0xC00.
std::string BallLevel(bool font = true) {
  return std::string("texture font font tile 16 16\nmaterial font texture font\nworld VKWorld 1\n  flags 0x12\n") +
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3\n    act VKTestStandIn 11\n"
         "      flags 0x2\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    prop VKBrick.mtx at 5 0 0\n  end\n" +
         (font ? "  child VKFont 90\n    flags 0x10\n    prop VKSprite.m_MaterialID resource GMAT \"font\" \"\"\n"
                 "    prop VKFont.m_nTileWidth int 16\n    prop VKFont.m_nTileHeight int 16\n"
                 "    prop VKFont.m_nAsciiOffset int 32\n  end\n"
               : "") +
         "  child VKBrick 40\n    flags 0x12\n    act VKAct 41\n      flags 0x2\n    end\n"
         "    act VKAct 42\n    end\n    act VKAct 43\n    end\n    act VKAct 44\n    end\n"
         "    act VKAct 45\n    end\n  end\n"
         "  child VKBrick 50\n    flags 0x10\n  end\n"
         "  child VKBrick 30\n    flags 0x12\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0xC00\n      prop VKPrimSphere.r real 1\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x400\n      prop VKPrimSphere.r real 1\n    end\n"
         "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x800\n      prop VKPrimSphere.r real 1\n    end\n"
         "    act JQStageFociAct 31\n      flags 0x2\n      prop JQStageFociAct.m_labda id 20\n"
         "      prop JQStageFociAct.m_font id 90\n      prop JQStageFociAct.m_camactold id 41\n"
         "      prop JQStageFociAct.m_camactenemy id 42\n      prop JQStageFociAct.m_camactzuvo id 44\n"
         "      prop JQStageFociAct.m_load id 50\n    end\n  end\nend\n";
}

class BallGame : public TraceLinesGame {
 protected:
  JQStageFociAct *G() { return Obj<JQStageFociAct>(31); }
  bool On(int id) { return VKBase::GetObj(id) && VKBase::GetObj(id)->IsOnFlag(VKF_ACTIVE); }
  // Frames until the game's state is s (at most n); the frames taken, -1
  // when it never is.
  int Until(int s, int n = 400) {
    for (int i = 1; i <= n; i++) {
      Frame();
      if (G()->m_state == s) return i;
    }
    return -1;
  }
  // A goal sensor touched by the attacking sphere n (1 the clan's ball, 2
  // the player's), as the collision pass reports it to the sensing side.
  void Goal(int n, int side = 2) {
    VKPrim *sensor = Obj<VKBrick>(30)->GetFirstPrim();
    VKPrim *attack = sensor;
    for (int i = 0; i < n; i++) attack = attack->GetNext();
    VKColiInfo info;
    info.attack.prim = attack;
    info.sensor.prim = sensor;
    G()->OnAutoCollision(&info, side);
  }
  // The board as drawn now, in language L.
  Drawn Board(int L) {
    TextLog log;
    log.SetScreenDim(640, 448);
    auto *font = static_cast<VKFontProps *>(vkGame.GetMapObj(90));
    VKMaterial *mat = VKMaterialOf(vkCache->GetRes(font->m_MaterialID.GetID()));
    log.perRow = mat->GetTexture(-1)->GetWidth() / 16;
    VKRenderSystem *was = vkGame.m_pRender;
    const int32_t lang = vkGame.m_Language;
    vkGame.m_Language = L;
    vkGame.m_pRender = &log;
    G()->OnRender();
    vkGame.m_pRender = was;
    vkGame.m_Language = lang;
    return Drawn{log.texts};
  }
  // Starts the game and plays it to its first kick-off.
  void KickOff() {
    Play(BallLevel());
    Frame();
    ASSERT_EQ(G()->m_state, 8);
    TRSendPlayer(TRMSG_CTL1);
    ASSERT_EQ(Until(0), 101);
  }
};

}  // namespace

TEST_F(Game, BallGameRegistersItsPropertiesInOrder) {
  const std::vector<std::string> names = {"m_labda", "m_font", "m_camactold", "m_camactenemy", "m_camactzuvo",
                                          "m_load"};
  const std::vector<VKPropInfo *> order = PropsOf(&JQStageFociActFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), std::string("VKPropID"));
    EXPECT_EQ(order[i]->m_Inst, nullptr);
  }
}

// The opening: control and air off at activation, the game waits in state
// 8 until control comes back, takes it again, counts "GET READY!" 90
// frames and "GO!" 10, then gives control back and plays.
TEST_F(BallGame, OpeningWaitsForControlThenCountsDown) {
  Play(BallLevel());
  Frame();
  EXPECT_EQ(G()->m_state, 8);
  EXPECT_EQ(G()->m_time, 18000);
  EXPECT_EQ(G()->m_zuvoini.t.y, 2.0f);
  EXPECT_EQ(G()->m_labdaini.x, 5.0f);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(G()->m_state, 8);
  EXPECT_GE(Count("'AIN0' to 10"), 6);
  TRSendPlayer(TRMSG_CTL1);
  Frame();
  EXPECT_EQ(G()->m_state, 4);
  EXPECT_EQ((int)(trZuvoAct->m_flags & DF_CONTROLLABLE), 0);
  EXPECT_EQ(Until(5), 90);
  EXPECT_EQ(Until(0), 10);
  EXPECT_EQ((int)(trZuvoAct->m_flags & DF_CONTROLLABLE), 1);
  EXPECT_EQ(G()->m_time, 18000);
  Frame();
  EXPECT_EQ(G()->m_time, 17999);
}

// A clan goal: state 2 for 90 frames with the clan camera and its
// follower on and the normal camera off; then the reset (player and ball
// back, control off), the hold of one frame, 90 + 10 frames of countdown
// and control back. A second contact during the pause scores nothing; a
// player goal turns the other camera on.
TEST_F(BallGame, GoalPausesResetsAndCountsDownAgain) {
  KickOff();
  Obj<VKBrick>(20)->mtx.m_Value.t.x = 30;
  trZuvo->mtx.m_Value.t.x = 40;
  Goal(1);
  EXPECT_EQ(G()->m_state, 2);
  EXPECT_EQ(G()->m_enemyscore, 1);
  Goal(1);
  Goal(2);
  EXPECT_EQ(G()->m_enemyscore, 1);
  EXPECT_EQ(G()->m_zuvoscore, 0);
  Frame();
  EXPECT_TRUE(On(44) && On(45));
  EXPECT_FALSE(On(41));
  const int32_t time = G()->m_time;
  EXPECT_EQ(Until(6), 89);  // the 90th frame of the goal
  EXPECT_TRUE(On(41));
  EXPECT_FALSE(On(44) || On(45));
  Lines();
  trace.clear();
  EXPECT_EQ(Until(3), 1);
  EXPECT_EQ(Obj<VKBrick>(20)->mtx.m_Value.t.x, 5.0f);
  EXPECT_EQ(trZuvo->mtx.m_Value.t.x, 1.0f);
  EXPECT_EQ(static_cast<TRActor *>(trZuvo)->m_LastPos.z, 3.0f);
  EXPECT_EQ(Count("'CTL0' to 10"), 1);
  EXPECT_EQ(Until(4), 1);
  EXPECT_EQ(Until(5), 90);
  EXPECT_EQ(Until(0), 10);
  EXPECT_EQ(Count("'CTL1' to 10"), 1);
  EXPECT_EQ(G()->m_time, time);
  // A goal of the player.
  Goal(2);
  EXPECT_EQ(G()->m_state, 1);
  EXPECT_EQ(G()->m_zuvoscore, 1);
  Frame();
  EXPECT_TRUE(On(42) && On(43));
  // The attacking side's report is not a goal.
  EXPECT_EQ(Until(0), 89 + 1 + 1 + 90 + 10);
  Goal(2, 1);
  EXPECT_EQ(G()->m_state, 0);
}

// Which groups make a goal: the attacker's and the sensor's groups sharing
// 0x400 score for the clan (first), sharing 0x800 for the player; other
// shared bits, or the groups split over the two, score nothing.
TEST_F(BallGame, GoalGroupTable) {
  struct Case {
    int32_t attack, sensor;
    int clan, zuvo;
  } cases[] = {{0x400, 0x400, 1, 0}, {0x800, 0x800, 0, 1}, {0x1, 0x1, 0, 0},     {0x401, 0x1, 0, 0},
               {0x801, 0x1, 0, 0},   {0x400, 0x800, 0, 0}, {0xC00, 0xC00, 1, 0}, {0xC00, 0x800, 0, 1},
               {0x200, 0x200, 0, 0}, {0x1000, 0x1000, 0, 0}};
  KickOff();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.attack) + " " + std::to_string(c.sensor));
    G()->m_state = 0;
    G()->m_enemyscore = G()->m_zuvoscore = 0;
    VKPrimSphere a, se;
    a.m_AttackGroup = c.attack;
    se.m_SensorGroup = c.sensor;
    VKColiInfo info;
    info.attack.prim = &a;
    info.sensor.prim = &se;
    G()->OnAutoCollision(&info, 2);
    EXPECT_EQ(G()->m_enemyscore, c.clan);
    EXPECT_EQ(G()->m_zuvoscore, c.zuvo);
    EXPECT_EQ(G()->m_state, c.clan ? 2 : c.zuvo ? 1 : 0);
  }
}

// The end: the clock at 0 ends the game from any state, shows the result,
// and from its 150th frame activates the end brick every frame. A ball at
// y -20 goes up to 50.
TEST_F(BallGame, TimeUpEndsTheGameAndLoadsTheNextBrick) {
  KickOff();
  Obj<VKBrick>(20)->mtx.m_Value.t.y = -20.0f;
  G()->m_time = 1;
  Frame();
  EXPECT_EQ(Obj<VKBrick>(20)->mtx.m_Value.t.y, 50.0f);
  EXPECT_EQ(G()->m_time, 0);
  Goal(1);
  EXPECT_EQ(G()->m_state, 2);
  EXPECT_EQ(Until(7), 1);
  for (int i = 0; i < 148; i++) Frame();
  EXPECT_FALSE(On(50));
  Frame();
  EXPECT_TRUE(On(50));
}

// A colour value as the font's sprites carry it.
int Byte(int v) { return VKColorByte((float)v); }

// The board: "10:00" at the start, "0" at W/2 + 96 and "19" at 599 frames
// left; the labels, separators and state texts of each language in their
// colours, centred; the Spanish "get ready" carries the byte 0xC1.
TEST_F(BallGame, BoardShowsClockScoresAndStateTexts) {
  Play(BallLevel());
  Frame();
  G()->m_state = 4;
  const char *ready[5] = {"GET READY!", "FERTIG!", "SOYEZ PRET!", ":PREP\xC1RATE!", "PRONTI?!"};
  const char *label[5] = {"TIME", "ZEIT", "TEMPS", "TIEMPO", "TEMPO"};
  const char *sep[5] = {":", ":", "_", "=", ":"};
  for (int L = 0; L < 5; L++) {
    Drawn b = Board(L);
    const Text *r = b.Find(ready[L]);
    ASSERT_NE(r, nullptr) << L;
    EXPECT_EQ(r->x, 320 - 16 * (int)std::string(ready[L]).size());
    EXPECT_EQ(r->y, 224 - 16);
    EXPECT_EQ(r->r, Byte(128));
    const Text *t = b.Find(label[L]);
    ASSERT_NE(t, nullptr) << L;
    EXPECT_EQ(t->x, 320 - (32 * (int)std::string(label[L]).size() - 52));
    EXPECT_EQ(t->y, 22);
    const Text *s = b.Find(sep[L]);
    ASSERT_NE(s, nullptr) << L;
    EXPECT_EQ(s->x, 320 + 128);
    EXPECT_EQ(s->y, 18);
  }
  Drawn b = Board(0);
  ASSERT_NE(b.Find("10"), nullptr);
  EXPECT_EQ(b.Find("10")->x, 320 + 64);
  ASSERT_NE(b.Find("00"), nullptr);
  EXPECT_EQ(b.Find("00")->x, 320 + 160);
  const Text *zuvo = b.Find("ZUVO ");
  ASSERT_NE(zuvo, nullptr);
  EXPECT_EQ(zuvo->x, 32);
  EXPECT_EQ(zuvo->y, 448 - 64);
  EXPECT_EQ(zuvo->b, Byte(200));
  const Text *clan = b.Find("CLAN ");
  ASSERT_NE(clan, nullptr);
  EXPECT_EQ(clan->x, 320 + 32);
  EXPECT_EQ(clan->r, Byte(200));
  EXPECT_EQ(clan->g, 0);
  G()->m_time = 599;
  G()->m_state = 0;
  b = Board(0);
  ASSERT_NE(b.Find("0"), nullptr);
  EXPECT_EQ(b.Find("0")->x, 320 + 96);
  ASSERT_NE(b.Find("19"), nullptr);
  EXPECT_EQ(b.texts.size(), 8u) << "no state text in play";
  // Results: a draw in grey, a win in the winner's colour.
  G()->m_state = 7;
  struct Result {
    int zuvo, clan;
    const char *text;
    int r;
  } results[] = {{1, 1, "DRAW!", 128}, {2, 1, "ZUVO WINS!", 64}, {0, 3, "THE CLAN WINS!", 200}};
  for (const Result &res : results) {
    G()->m_zuvoscore = (int16_t)res.zuvo;
    G()->m_enemyscore = (int16_t)res.clan;
    b = Board(0);
    ASSERT_NE(b.Find(res.text), nullptr) << res.text;
    EXPECT_EQ(b.Find(res.text)->r, Byte(res.r));
  }
  G()->m_state = 1;
  EXPECT_NE(Board(4).Find("GOL PER ZUVO! "), nullptr);
}

// Without the font nothing is drawn and the console line is written.
TEST_F(BallGame, MissingFontDrawsNothing) {
  Play(BallLevel(false));
  Frame();
  TextLog log;
  VKRenderSystem *was = vkGame.m_pRender;
  vkGame.m_pRender = &log;
  G()->OnRender();
  vkGame.m_pRender = was;
  EXPECT_TRUE(log.texts.empty());
}

}  // namespace hwgen_test
}  // namespace
