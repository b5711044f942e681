// The glyph: a sonar hit stops the player and starts the glyph's dialogue
// with the camera slowed; after the dialogue the camera returns for
// (int)(2 d) frames before control comes back; the game-state bits that
// ignore the sonar and cut a reading off; deactivation during a reading;
// the flare fade.
#include "GAME/core/glyph.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/fx/qvglow.h"
#include "GAME/gametest.h"
#include "GAME/player/camera.h"
#include "support/acts/dialogstandin.h"
#include "support/testutil.h"

namespace {
namespace glyph_test {

namespace {

// The player 10 at z, the dialogue stand-in 6, the game state 60, the
// glyph (creature 30 at z 20, owner 31 with the act 32 and the draw point
// 33) with flare bricks 40 and 41 (flares 42, 43), and with `camera` the
// player camera 8 on the camera brick 7.
std::string World(float z, bool camera) {
  return "world VKWorld 1\n  flags 0x12\n  child JQGameState 60\n    flags 0x12\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 " +
         std::to_string(z) +
         "\n    act VKTestPlayer 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 5\n    flags 0x12\n    act TRTestDialog 6\n      flags 0x2\n    end\n  end\n" +
         (camera ? "  child VKCamera 7\n    flags 0x32\n    prop VKBrick.mtx at 0 3 -6\n"
                   "    act TRDaroderCamera 8\n      flags 0x2\n      prop TRDaroderCamera.m_idTarget id 10\n"
                   "    end\n  end\n"
                 : "") +
         "  child TRActor 30\n    flags 0x12\n    prop VKBrick.mtx at 0 0 20\n"
         "    child VKBrick 31\n      flags 0x12\n      act JQGlyphAct 32\n        flags 0x2\n"
         "        prop JQGlyphAct.m_dialact int 1\n        prop JQGlyphAct.m_flareid0 id 40\n"
         "        prop JQGlyphAct.m_flareid1 id 41\n      end\n"
         "      child TRCamDrawPoint 33\n        flags 0x12\n        prop TRCamDrawPoint.m_Drawing int 0\n"
         "      end\n    end\n  end\n"
         "  child VKBrick 40\n    flags 0x12\n    child QVFlare 42\n      flags 0x12\n    end\n  end\n"
         "  child VKBrick 41\n    flags 0x12\n    child QVFlare 43\n      flags 0x12\n    end\n  end\n"
         "end\n";
}

class Glyphs : public TracedGame {
 protected:
  JQGlyphAct *G() { return Obj<JQGlyphAct>(32); }
  TRTestDialog *Dlg() { return Obj<TRTestDialog>(6); }
  void Start(float z, bool camera) {
    Play(World(z, camera));
    Frame();
    Dlg()->m_actndlg[1] = 3;
    Take();
  }
  int Sonar() { return TRSend(Obj<VKBrick>(31), TRMSG_SONR); }
  // The frame of the first game line starting with `start` ("" none: -1).
  static int FrameOf(const std::string &t, const std::string &start) {
    const size_t at = t.find("game: " + start);
    if (at == std::string::npos) return -1;
    return testutil::stamp_of(t.substr(at, t.find('\n', at) - at));
  }
};

}  // namespace

TEST_F(Game, GlyphDescriptors) {
  const char *names[] = {"m_dialact", "m_pi", "m_ai", "m_flareid0", "m_flareid1"};
  int k = 0;
  for (VKPropInfo *p : PropsOf(&JQGlyphActFactoryInstance)) {
    ASSERT_LT(k, 5);
    EXPECT_STREQ(p->m_szName, names[k]);
    EXPECT_EQ(p->m_Inst != nullptr, k >= 3) << names[k];
    k++;
  }
  EXPECT_EQ(k, 5);
  JQGlyphActProps t;
  EXPECT_FLOAT_EQ((float)t.m_pi, 0.02f);
  EXPECT_FLOAT_EQ((float)t.m_ai, 0.01f);
}

// The reading: 'STOP', 'CTL0', 'AIN0', 17 in this order; the dialogue in
// green; the camera slowed for a player 20 away; the dialogue over after
// 30 frames; 'CTL1' and 'AIN1' 40 frames later with the camera's rates
// back; a second hit while reading does nothing.
TEST_F(Glyphs, ReadingAndTheCameraReturn) {
  Start(0, true);
  TRDaroderCamera *cam = trZuvoCameraControl;
  ASSERT_NE(cam, nullptr);
  const float pi = cam->m_PosInflex, ai = cam->m_AngInflex;
  EXPECT_EQ(Obj<VKBrick>(31)->GetMessageHandler(), &JQGlyphHnd);
  EXPECT_EQ(Sonar(), 0);
  std::string t = Take();
  const size_t stop = t.find("player message 'STOP'"), ctl = t.find("player message 'CTL0'"),
               ain = t.find("player message 'AIN0'"), lvl = t.find("player message 17");
  ASSERT_NE(stop, std::string::npos) << t;
  EXPECT_LT(stop, ctl);
  EXPECT_LT(ctl, ain);
  EXPECT_LT(ain, lvl);
  EXPECT_NE(lvl, std::string::npos) << t;
  EXPECT_EQ(G()->m_state, 1);
  EXPECT_EQ(G()->m_count, 40);
  EXPECT_EQ(Dlg()->changecolorg, 255);
  EXPECT_EQ(Dlg()->changecolorr, 60);
  EXPECT_EQ(Dlg()->changesound, 34);
  EXPECT_FLOAT_EQ((float)cam->m_PosInflex, 0.02f);
  EXPECT_FLOAT_EQ((float)cam->m_AngInflex, 0.17f);
  EXPECT_EQ((int)Obj<TRCamDrawPoint>(33)->m_Drawing, 1);
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(Take().find("player message"), std::string::npos);
  for (int i = 0; i < 80; i++) Frame();
  t = Take();
  const int over = FrameOf(t, "talk actor 1 ends");
  const int back = FrameOf(t, "player message 'CTL1'");
  ASSERT_GT(over, 0) << t;
  EXPECT_EQ(over, 1 + 30) << t;
  EXPECT_NE(t.find("state frame " + std::to_string(over) + " JQGlyphAct 32 m_state 1 -> 2"), std::string::npos) << t;
  EXPECT_EQ(back, over + 40) << t;
  EXPECT_EQ(FrameOf(t, "player message 'AIN1'"), back);
  EXPECT_EQ((int)Obj<TRCamDrawPoint>(33)->m_Drawing, 0);
  EXPECT_FLOAT_EQ((float)cam->m_PosInflex, pi);
  EXPECT_FLOAT_EQ((float)cam->m_AngInflex, ai);
  EXPECT_EQ(G()->m_state, 0);
}

// Without a camera control the count is 0 and control comes back in the
// frame after the dialogue ends; a player closer than 5 counts 10.
TEST_F(Glyphs, WithoutACameraAndUpClose) {
  Start(0, false);
  Sonar();
  EXPECT_EQ(G()->m_count, 0);
  for (int i = 0; i < 40; i++) Frame();
  std::string t = Take();
  const int over = FrameOf(t, "talk actor 1 ends");
  EXPECT_EQ(FrameOf(t, "player message 'CTL1'"), over + 1) << t;

  PlayNext(World(18, true));
  Frame();
  Dlg()->m_actndlg[1] = 3;
  Sonar();
  EXPECT_EQ(G()->m_count, 10);
  EXPECT_FLOAT_EQ((float)trZuvoCameraControl->m_AngInflex, 0.2f);
}

// Bit 0x400000 ignores the sonar; bit 0x800000 cuts a reading off without
// giving control back and stops the dialogue; deactivating the glyph
// while the camera returns gives control back at once.
TEST_F(Glyphs, IgnoredCutOffAndDeactivated) {
  Start(0, true);
  gamestatep->m_flags = 0x400000;
  Sonar();
  EXPECT_EQ(G()->m_state, 0);
  EXPECT_EQ(Take().find("player message"), std::string::npos);
  gamestatep->m_flags = 0;
  Sonar();
  Frame();
  gamestatep->m_flags = 0x800000;
  Frame();
  EXPECT_EQ(G()->m_state, 0);
  EXPECT_EQ(G()->m_flarestate, 2);
  EXPECT_EQ(Dlg()->stopdialog, 1);
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_EQ(Take().find("player message 'CTL1'"), std::string::npos);

  gamestatep->m_flags = 0;
  Dlg()->stopdialog = 0;
  Frame();
  Sonar();
  for (int i = 0; i < 40 && G()->m_state != 2; i++) Frame();
  ASSERT_EQ(G()->m_state, 2);
  Take();
  G()->Deactivate(0);
  Frame();
  EXPECT_NE(Take().find("player message 'CTL1'"), std::string::npos);
}

// The flare fade: the reading look fades in at 0.008 of the rest per frame,
// the way back at 0.05; the second flare brick is hidden again below 0.01.
TEST_F(Glyphs, FlareFade) {
  Start(0, false);
  auto *f0 = Obj<QVFlare>(42);
  auto *f1 = Obj<QVFlare>(43);
  EXPECT_FALSE(Obj<VKBrick>(41)->m_nFlags & VKF_ACTIVE);
  Sonar();
  EXPECT_TRUE(Obj<VKBrick>(41)->m_nFlags & VKF_ACTIVE);
  Frame();
  EXPECT_FLOAT_EQ(G()->m_flaretransparency, 0.008f);
  EXPECT_FLOAT_EQ((float)f0->m_transparency, 0.008f);
  EXPECT_FLOAT_EQ((float)f1->m_transparency, 0.992f);
  for (int i = 0; i < 200 && Obj<VKBrick>(41)->m_nFlags & VKF_ACTIVE; i++) Frame();
  EXPECT_EQ(G()->m_flarestate, 2);
  EXPECT_LT(G()->m_flaretransparency, 0.01f);
  EXPECT_FALSE(Obj<VKBrick>(41)->m_nFlags & VKF_ACTIVE);
}

}  // namespace glyph_test
}  // namespace
