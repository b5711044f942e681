// The pause screen and the game-over screen: opening and closing the pause
// menu, its pages (inventory, hints, statistics, quit), the game-over fade,
// the continue countdown and the restart from a checkpoint.
#include "GAME/frontend/pgameover.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/appl.h"
#include "GAME/dialog/dialog.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/flowlevel.h"
#include "VK/vkcamera.h"
#include "VK/vkfont.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkres.h"
#include "VK/vksound.h"
#include "VK/vksprite.h"

namespace {
namespace pgameover_test {

namespace {

using flow::Act;
using flow::Id;

// A sound system that writes down the calls of the pause and game-over
// screens.
class MusicLog : public VKSoundSystem {
 public:
  std::string log;
  int volume = -1;
  int Init() override { return 1; }
  void Exit() override {}
  int SetMasterVolume(int v) override {
    volume = v;
    log += "volume " + std::to_string(v) + ";";
    return 1;
  }
  int PauseMusic() override {
    log += "pause;";
    return 1;
  }
  int ResumeMusic() override {
    log += "resume;";
    return 1;
  }
  int FadeInMusic() override {
    log += "fade in;";
    return 1;
  }
  int FadeOutMusic(int) override {
    log += "fade out;";
    return 1;
  }
};

// A brick record of the pause screen: hidden until shown, with its
// resident children (a class, id and text for a text sprite).
std::string Rec(const char *cls, int id, const std::string &text = "", const std::string &inside = "",
                int flags = 0x502) {
  std::string s = "      child " + std::string(cls) + " " + Id(id) + "\n        flags " + Id(flags) + "\n";
  if (!text.empty()) s += "        prop VKTextSprite.m_szText text \"" + text + "\"\n";
  return s + inside + "      end\n";
}

// A resident child line of a pause-screen record.
std::string Sub(int id, const std::string &text = "") {
  std::string s = "        child VKTextSprite " + Id(id) + "\n          flags 0x110\n";
  if (!text.empty()) s += "          prop VKTextSprite.m_szText text \"" + text + "\"\n";
  return s + "        end\n";
}

const std::string kLine(32, '.');

// A text board of the continue scene (a line of `w` boxes).
std::string Board(int id, const std::string &text, int w) {
  return "      child JQTextModel " + Id(id) + "\n        flags 0x12\n        prop JQTextModel.text text \"" + text +
         "\"\n        prop JQTextModel.dispw int " + Id(w) +
         "\n        prop JQTextModel.disph int 1\n        prop JQTextModel.charw int 16\n"
         "        prop JQTextModel.charh int 16\n      end\n";
}

// The level: the world act 2 (stage `stage`), the player camera 80, the
// rumble brick 70, the stand-in player 50/51, the kept brick 90 with the
// screen's brick 100 (act 101) and the continue camera 160. The screen's
// children: title 110 (child 111), entries 112 resume, 113 inventory, 114
// hints (child 115), 116 statistics ("LEVEL 0/0"), 117 quit; tiled back 120;
// inventory back 130, songs 131..135 and gifts 136..140 (descriptions
// 171..180), empty 141 (child 181); quit page 142 (child 182); statistics
// page 143 with its scores 144..147; hint back 150, arrows 151, 152, line
// collector 153 with lines 154..157. The continue camera's children: a
// model 161, a brick 162 whose first child 163 is a sonar target (and its
// second a board 166), the boards 165 "CONTINUE 9", 167 "IN ?" and the
// one-box 168. The tiled back is one of the screen's children, or hangs on
// the kept brick beside the screen's (kAside), or the screen names none
// (kUnnamed: brick 120 is there but not the screen's tiled back).
enum TiledBack { kOnScreen, kAside, kUnnamed };
std::string PauseLevel(int stage = 3, float tiled = 1.0f, const std::string &more = "", int continueCamera = 160,
                       TiledBack at = kOnScreen) {
  std::string props =
      "PGameOver.m_Text5 id 110\nPGameOver.m_Text6 id 112\nPGameOver.m_Text8 id 113\nPGameOver.m_Text10 id 114\n"
      "PGameOver.m_Text9 id 116\nPGameOver.m_Text7 id 117\n" +
      std::string(at == kUnnamed ? "" : "PGameOver.m_TiledBack id 120\n") +
      "PGameOver.m_InventoryBack id 130\nPGameOver.m_InvEmpty id 141\nPGameOver.m_AreYouSure id 142\n"
      "PGameOver.m_StatScreen id 143\nPGameOver.m_Score1 id 144\nPGameOver.m_Score2 id 145\n"
      "PGameOver.m_Score3 id 146\nPGameOver.m_Score4 id 147\nPGameOver.m_HintBack id 150\n"
      "PGameOver.m_LeftArrow id 151\nPGameOver.m_RightArrow id 152\nPGameOver.m_TextCollector id 153\n"
      "PGameOver.m_ContinueCamera id " + Id(continueCamera);
  const char *inv[10] = {"InvSong1", "InvSong2", "InvSong3", "InvSong4", "InvSong5",
                         "InvGift1", "InvGift2", "InvGift3", "InvGift4", "InvGift5"};
  for (int i = 0; i < 10; i++) props += "\nPGameOver.m_" + std::string(inv[i]) + " id " + Id(131 + i);
  std::string screen = Act("PGameOver", 101, 2, props);
  screen += Rec("VKTextSprite", 110, "PAUSE", Sub(111, "TITLE"));
  screen += Rec("VKTextSprite", 112, "RESUME") + Rec("VKTextSprite", 113, "INVENTORY") +
            Rec("VKTextSprite", 114, "HINTS", Sub(115)) + Rec("VKTextSprite", 116, "LEVEL 0/0") +
            Rec("VKTextSprite", 117, "QUIT");
  const std::string back = Rec("VKSprite", 120, "", "        prop VKSprite.m_MaterialID resource GMAT \"tiled\" \"\"\n", 0x110);
  if (at != kAside) screen += back;
  screen += Rec("VKBrick", 130);
  for (int i = 0; i < 10; i++) screen += Rec("VKTextSprite", 131 + i, "ENTRY", Sub(171 + i, "ABOUT"));
  screen += Rec("VKTextSprite", 141, "EMPTY", Sub(181)) + Rec("VKBrick", 142, "", Sub(182)) +
            Rec("VKBrick", 143, "", Sub(144, "-- / --") + Sub(145, "-- / --") + Sub(146, "-- / --") + Sub(147, "-- / --"));
  screen += Rec("VKBrick", 150) + Rec("VKBrick", 151) + Rec("VKBrick", 152);
  screen += Rec("VKBrick", 153, "", Sub(154, kLine) + Sub(155, kLine) + Sub(156, kLine) + Sub(157, kLine));
  std::string camera =
      "    child VKCamera 160\n      flags 0x402\n      prop VKBrick.mtx at 0 5 -20\n"
      "      child VKModel 161\n        flags 0x12\n      end\n"
      "      child VKBrick 162\n        flags 0x12\n"
      "        child VKBrick 163\n          flags 0x12\n          act TRTestSonarTarget 164\n            flags 2\n"
      "          end\n        end\n" +
      Board(166, "NOT HERE ?", 12) + "      end\n" + Board(165, "CONTINUE 9", 12) + Board(167, "IN ?", 4) +
      Board(168, "?", 1) + "    end\n";
  return "texture t solid size 8 8 color 0 0 0\nmaterial tiled texture t transparency " + flow::Num(tiled) +
         "\nworld VKWorld 1\n  flags 0x12\n  act TRWorld 2\n    flags 0x2\n    prop TRWorld.m_StageNo int " +
         Id(stage) + "\n  end\n  child VKCamera 80\n    flags 0x32\n    prop VKBrick.mtx at 0 3 -6\n  end\n" +
         "  child KXTrembo 70\n    flags 0x12\n  end\n" + flow::StubPlayer(0) +
         "  child VKBrick 90\n    flags 0x12\n    child VKBrick 100\n      flags 0x12\n" + screen + "    end\n" +
         (at == kAside ? back : "") + camera + "  end\n" + more + "end\n";
}

class Pause : public Flow {
 protected:
  MusicLog music;
  VKSoundSystem *savedSound = nullptr;
  PadWord *pad = nullptr;
  void SetUp() override {
    Flow::SetUp();
    savedSound = vkSoundSystem;
    vkSoundSystem = &music;
    vkStorage.Delete("GeneralReward");
    vkGame.m_ScreenFade = 0;  // a fade left over by an earlier test would block START
  }
  void TearDown() override {
    vkSoundSystem = savedSound;
    vkGame.m_Language = 0;
    for (int i = 0; i < ZuvoGame::kHelpSlots; i++) {
      delete[] vkGame.m_HelpText[i];
      vkGame.m_HelpText[i] = nullptr;
      vkGame.m_HelpID[i] = -1;
    }
    Flow::TearDown();
  }
  void Begin(const std::string &level) {
    Play(level);
    pad = new PadWord;
    vkGame.GetInputSystem()->AddDevice(pad);
    pad->Bind(In(), 0x7FE000);
    Step();
    Step();
    ASSERT_NE(Screen(), nullptr);
    ASSERT_NE(Obj<VKSprite>(120), nullptr);
    tiled = VKMaterialOf(vkCache->GetRes(Obj<VKSprite>(120)->m_MaterialID.GetID()));
    ASSERT_NE(tiled, nullptr);
  }
  PGameOver *Screen() { return Obj<PGameOver>(101); }
  // A frame with the buttons held (newly pressed when they were not held
  // in the frame before).
  void Hold(uint32_t bits, int axis5 = 0, int axis6 = 0) {
    pad->bits = bits;
    pad->axes[5] = axis5;
    pad->axes[6] = axis6;
    Step();
  }
  // Pressed for one frame, then let go for one.
  void Tap(uint32_t bits) {
    Hold(bits);
    Hold(0);
  }
  bool Shown(int id) {
    VKBase *b = VKBase::GetObj(id);
    return b && b->IsOnFlag(VKF_ACTIVE) && !b->IsOnFlag(VKF_HIDDEN);
  }
  const char *Text(int id) {
    auto *s = Obj<VKTextSprite>(id);
    return s ? s->m_szText.GetText() : "(none)";
  }
  // The tiled back's material (shared: it stays while the level does).
  VKMaterial *tiled = nullptr;
  VKMaterial *Tiled() { return tiled; }
  // The pause menu open on its main page.
  void OpenMenu() {
    Tap(PGameOver::kStart);
    ASSERT_EQ(Screen()->pausestate, PGameOver::kMenu);
  }
  void Choose(int entry) {
    for (int i = 0; i < entry; i++) Tap(PGameOver::kDown);
    ASSERT_EQ(Screen()->pauseselected, entry);
    Tap(PGameOver::kConfirm);
  }
};

}  // namespace

// START opens the screen: the children are made, the game pauses, the
// sound stops, the dashboard goes and the rumble brick hears 7; the world
// stands still while the menu runs in the drawn frames. Resume closes it
// again: children deleted, sound back, dashboard and rumble 0. A second
// START makes the children again.
TEST_F(Pause, StartOpensAndResumeCloses) {
  Begin(PauseLevel());
  EXPECT_EQ(Screen()->status, PGameOver::kPlay);
  EXPECT_EQ(vkGame.m_ContinueBrickID, 90);
  EXPECT_EQ(Obj<VKBase>(112), nullptr);
  Hold(PGameOver::kStart);
  EXPECT_TRUE(vkGame.IsPaused());
  EXPECT_EQ(Screen()->pausestate, PGameOver::kOpening);  // START still pressed in the drawn frame
  EXPECT_TRUE(Shown(110) && Shown(111) && Shown(112) && Shown(117));
  EXPECT_EQ(Tiled()->GetTransparency(), 0.0f);
  EXPECT_EQ(Screen()->oldtransp, 1.0f);
  EXPECT_EQ(music.log, "volume 0;pause;");
  EXPECT_TRUE(Traced("player message 'HDSH'")) << trace;
  EXPECT_TRUE(Traced("trembo 70: request 32 (7)")) << trace;
  int frame = (int)vkGame.GetExecFrames();
  Hold(PGameOver::kStart);  // held: not a new press
  EXPECT_EQ(Screen()->pausestate, PGameOver::kMenu);
  for (int i = 0; i < 5; i++) Hold(0);
  EXPECT_EQ((int)vkGame.GetExecFrames(), frame);  // frozen
  EXPECT_TRUE(vkGame.IsPaused());

  trace.clear();
  music.log.clear();
  Tap(PGameOver::kConfirm);  // resume
  EXPECT_FALSE(vkGame.IsPaused());
  EXPECT_EQ(Screen()->pausestate, PGameOver::kClosed);
  EXPECT_TRUE(Traced("player message 'SDSH'")) << trace;
  EXPECT_TRUE(Traced("trembo 70: request 32 (0)")) << trace;
  EXPECT_EQ(music.log, "resume;volume 1000;") << trace;
  EXPECT_EQ(Tiled()->GetTransparency(), 1.0f);
  Step();
  EXPECT_EQ(Obj<VKBase>(112), nullptr);
  EXPECT_EQ(Obj<VKBase>(110), nullptr);

  Tap(PGameOver::kStart);
  EXPECT_TRUE(vkGame.IsPaused());
  EXPECT_TRUE(Shown(112));
}

// START does nothing during a screen fade or in movie mode.
TEST_F(Pause, StartIsIgnoredInFadesAndMovies) {
  Begin(PauseLevel());
  vkGame.m_ScreenFade = 1;
  Tap(PGameOver::kStart);
  vkGame.m_ScreenFade = 0;
  vkGame.SetFlag(VKGAME_MOVIE);
  Tap(PGameOver::kStart);
  vkGame.ClrFlag(VKGAME_MOVIE);
  EXPECT_FALSE(vkGame.IsPaused());
  EXPECT_EQ(Screen()->pausestate, PGameOver::kClosed);
}

// A tiled back whose shared material was left faded makes the act inert:
// START and the player's death do nothing, but a request of the
// controller warning still opens the screen.
TEST_F(Pause, AFadedTiledBackLeavesTheActInert) {
  Begin(PauseLevel(3, 0.5f));
  EXPECT_EQ(Screen()->status, PGameOver::kInert);
  EXPECT_NEAR(Screen()->backtransp, 0.5f, 1e-6f);
  Obj<DolphCtrl>(51)->m_Dead = 1;
  Tap(PGameOver::kStart);
  EXPECT_FALSE(vkGame.IsPaused());
  EXPECT_EQ(Screen()->status, PGameOver::kInert);
  vkGame.ShowPaused();
  Step();
  EXPECT_TRUE(vkGame.IsPaused());
  EXPECT_EQ(vkGame.m_ShowPaused, 0);
  EXPECT_EQ(Screen()->pausestate, PGameOver::kMenu);
  Obj<DolphCtrl>(51)->m_Dead = 0;
}

// The highlight pulses 255, 223, ... 63, 95, ... 255, 223 on the chosen
// entry (red and green of its template; the others 255). A held direction
// steps at once, again 11 frames later and then every 5 frames; it stops
// at the last entry, and letting go inside the dead zone ends the repeat.
TEST_F(Pause, HighlightPulsesAndHeldDirectionsRepeat) {
  Begin(PauseLevel());
  OpenMenu();
  auto *resume = static_cast<VKSpriteProps *>(Obj<VKBrick>(112)->GetProps());
  auto *quit = static_cast<VKSpriteProps *>(Obj<VKBrick>(117)->GetProps());
  std::string seen;
  for (int i = 0; i < 14; i++) {
    Hold(0);
    seen += std::to_string((int)resume->m_ColR) + " ";
  }
  EXPECT_EQ(seen, "159 127 95 63 95 127 159 191 223 255 223 191 159 127 ");
  EXPECT_EQ((int)resume->m_ColG, 127);
  EXPECT_EQ((int)quit->m_ColR, 255);

  std::string steps;
  for (int f = 0; f < 26; f++) {
    int before = Screen()->pauseselected;
    Hold(0, 0x2001);  // the stick pushed down
    if (Screen()->pauseselected != before) steps += std::to_string(f) + " ";
  }
  EXPECT_EQ(steps, "0 11 16 21 ");
  EXPECT_EQ(Screen()->pauseselected, 4);
  EXPECT_EQ(Screen()->color, 255 - 32 * 5 + 32);  // restarted at the last step, five frames ago
  Hold(0, 0x1000);  // not yet inside the dead zone
  EXPECT_NE(Screen()->Mover, 0);
  Hold(0, 0xFFF);
  EXPECT_EQ(Screen()->Mover, 0);
  Tap(PGameOver::kUp);
  EXPECT_EQ(Screen()->pauseselected, 3);
  EXPECT_EQ((int)static_cast<VKSpriteProps *>(Obj<VKBrick>(116)->GetProps())->m_ColR, 223);
}

// The inventory of gifts only: the entries stack from y 106 in slots 5 on,
// the selection starts at slot 5 with its description shown and blinks
// 128 / 252 while the others are (0, 185, 126); up is refused, down moves
// on, left finds no song. Back returns to the menu on entry 0.
TEST_F(Pause, InventoryOfGiftsOnly) {
  Begin(PauseLevel());
  Obj<DolphCtrl>(51)->m_Gifts = 0x40 | 0x1;  // the first and the fourth gift
  Obj<DolphCtrl>(51)->m_SongsFriends = 0;
  OpenMenu();
  Choose(1);
  PGameOver *s = Screen();
  EXPECT_EQ(s->pausestate, PGameOver::kInventory);
  EXPECT_EQ(s->IsEmpty, 2);
  EXPECT_EQ(s->InvSelected, 5);
  EXPECT_EQ(s->inv[5], Obj<VKBrick>(136));
  EXPECT_EQ(s->inv[6], Obj<VKBrick>(139));
  EXPECT_EQ((int)Obj<VKSprite>(136)->m_PosY, 106);
  EXPECT_EQ((int)Obj<VKSprite>(139)->m_PosY, 122);
  EXPECT_TRUE(Shown(136) && Shown(139) && Shown(130));
  EXPECT_FALSE(Shown(131) || Shown(137) || Shown(141) || Shown(112) || Shown(110));
  EXPECT_TRUE(Shown(176));  // the first gift's description
  EXPECT_FALSE(Shown(179));
  int c = (int)Obj<VKSprite>(136)->m_ColR;
  EXPECT_TRUE(c == 128 || c == 252) << c;
  EXPECT_EQ((int)Obj<VKSprite>(139)->m_ColG, 185);
  EXPECT_EQ((int)static_cast<VKSpriteProps *>(Obj<VKBrick>(139)->GetProps())->m_ColB, 126);

  Tap(PGameOver::kUp);
  EXPECT_EQ(s->InvSelected, 5);
  EXPECT_EQ(s->Mover, 0) << "a refused step leaves the repeat alone";
  Tap(PGameOver::kLeft);
  EXPECT_EQ(s->InvSelected, 5);
  Tap(PGameOver::kDown);
  EXPECT_EQ(s->InvSelected, 6);
  EXPECT_TRUE(Shown(179));
  EXPECT_FALSE(Shown(176));
  Tap(PGameOver::kDown);
  EXPECT_EQ(s->InvSelected, 6);

  Tap(PGameOver::kBackButton);
  EXPECT_EQ(s->pausestate, PGameOver::kMenu);
  EXPECT_EQ(s->pauseselected, 0);
  EXPECT_FALSE(Shown(130));
  EXPECT_TRUE(Shown(112) && Shown(111));
}

// Songs and gifts: from the last song down reaches the first gift, right
// from a song goes to the gift column, left back; an empty inventory shows
// only its empty message and still goes back.
TEST_F(Pause, InventoryColumnsAndTheEmptyPage) {
  Begin(PauseLevel());
  Obj<DolphCtrl>(51)->m_SongsFriends = 0x10 | 0x1 | 0x4 | 0x40 | 0x20000000;
  Obj<DolphCtrl>(51)->m_Gifts = 0x100;  // the second gift
  OpenMenu();
  Choose(1);
  PGameOver *s = Screen();
  EXPECT_EQ(s->InvSelected, 0);
  EXPECT_EQ(s->inv[5], Obj<VKBrick>(137));
  EXPECT_EQ((int)Obj<VKSprite>(135)->m_PosY, 106 + 4 * 16);
  Tap(PGameOver::kRight);
  EXPECT_EQ(s->InvSelected, 5);
  Tap(PGameOver::kLeft);
  EXPECT_EQ(s->InvSelected, 0);
  for (int i = 0; i < 4; i++) Tap(PGameOver::kDown);
  EXPECT_EQ(s->InvSelected, 4);
  Tap(PGameOver::kDown);
  EXPECT_EQ(s->InvSelected, 5);
  Tap(PGameOver::kBackButton);

  Obj<DolphCtrl>(51)->m_SongsFriends = 0;
  Obj<DolphCtrl>(51)->m_Gifts = 0;
  Choose(1);
  EXPECT_EQ(s->IsEmpty, 0);
  EXPECT_TRUE(Shown(141) && Shown(181));
  EXPECT_FALSE(Shown(131) || Shown(136));
  Tap(PGameOver::kDown);
  Tap(PGameOver::kBackButton);
  EXPECT_EQ(s->pausestate, PGameOver::kMenu);
  EXPECT_FALSE(Shown(130));
}

// The statistics: "acquired / total" per world from "GeneralReward", and
// the level's count at the end of the statistics entry; quit asks, "no"
// goes back and "yes" leaves for the end level with the player stopped.
TEST_F(Pause, StatisticsAndQuit) {
  uint8_t bits[32] = {};
  bits[2] = 0x03;  // world 1: three rewards
  bits[3] = 0x01;
  bits[9] = 0x1F;  // world 2: five
  vkStorage.Backup("GeneralReward", 2, 32, bits);
  Begin(PauseLevel(2));
  OpenMenu();
  EXPECT_STREQ(Text(144), "03 / 45");
  EXPECT_STREQ(Text(145), "05 / 31");
  EXPECT_STREQ(Text(146), "00 / 33");
  EXPECT_STREQ(Text(147), "00 / 25");
  EXPECT_STREQ(Text(116), "LEVEL 2/5");
  Choose(3);
  EXPECT_EQ(Screen()->pausestate, PGameOver::kStatistics);
  EXPECT_TRUE(Shown(143) && Shown(144));
  EXPECT_FALSE(Shown(112));
  Tap(PGameOver::kBackButton);
  EXPECT_FALSE(Shown(143) || Shown(144));
  EXPECT_TRUE(Shown(112));

  Choose(4);
  EXPECT_EQ(Screen()->pausestate, PGameOver::kQuitAsked);
  EXPECT_TRUE(Shown(142) && Shown(182));
  Tap(PGameOver::kQuitNo);
  EXPECT_EQ(Screen()->pausestate, PGameOver::kMenu);
  EXPECT_FALSE(Shown(142));
  Choose(4);
  trace.clear();
  Hold(PGameOver::kQuitYes);
  EXPECT_FALSE(vkGame.IsPaused());
  EXPECT_EQ(Screen()->pausestate, PGameOver::kClosed);
  EXPECT_NE(vkGame.m_DelayedFlags & VKDELAY_LOAD, 0);
  EXPECT_STREQ(vkGame.m_szDelayedName, "000_End");
  EXPECT_TRUE(Traced("player message 'STOP'") && Traced("player message 'CTL0'")) << trace;
}

// A level without a stage number shows '0' for both digits; without
// "GeneralReward" the score texts keep their own text, and one whose level
// text is too short for "00 / 00" is not written.
TEST_F(Pause, StatisticsWithoutStageOrRecord) {
  Begin(PauseLevel(-1));
  OpenMenu();
  EXPECT_STREQ(Text(116), "LEVEL 0/0");
  EXPECT_STREQ(Text(144), "-- / --");
  Tap(PGameOver::kConfirm);
  Step();
  uint8_t bits[32] = {0xFF};
  vkStorage.Backup("GeneralReward", 2, 32, bits);
  static_cast<VKTextSpriteProps *>(vkGame.GetMapObj(116))->m_szText.Set("LEVEL x/x");
  auto *shortScore = static_cast<VKTextSpriteProps *>(vkGame.GetMapObj(144));
  shortScore->m_szText.Set("-/-");
  Tap(PGameOver::kStart);
  EXPECT_STREQ(Text(144), "-/-");
  EXPECT_STREQ(Text(145), "00 / 31");
  EXPECT_STREQ(Text(116), "LEVEL 0/0");
}

// A level that waits for the load wrapper closes the paused screen in the
// next drawn frame: the player is stopped and the pause flag cleared.
TEST_F(Pause, AWaitingLoadClosesTheScreen) {
  Begin(PauseLevel());
  OpenMenu();
  trace.clear();
  vkGame.SetWrapperName("two");
  Hold(0);
  vkGame.m_WrapperName[0] = 0;
  EXPECT_FALSE(vkGame.IsPaused());
  EXPECT_EQ(Screen()->pausestate, PGameOver::kClosed);
  EXPECT_TRUE(Traced("player message 'STOP'") && Traced("player message 'CTL0'")) << trace;
}

// Without a stored hint the first line shows the language's text, centred,
// the other lines are emptied and both arrows hidden.
TEST_F(Pause, HintsPageWithoutHints) {
  Begin(PauseLevel());
  vkGame.m_Language = 3;
  OpenMenu();
  Choose(2);
  PGameOver *s = Screen();
  EXPECT_EQ(s->pausestate, PGameOver::kHints);
  EXPECT_EQ(s->helpnum, -1);
  EXPECT_STREQ(Text(154), "NO HAY AYUDAS DISPONIBLES");
  EXPECT_EQ((int)Obj<VKSprite>(154)->m_PosX, 320 - 25 * 13 / 2);
  EXPECT_TRUE(Shown(154) && Shown(150) && Shown(115));
  EXPECT_STREQ(Text(155), "");
  EXPECT_FALSE(Shown(151) || Shown(152) || Shown(112));
  Tap(PGameOver::kLeft);
  EXPECT_EQ(s->helpnum, -1);
  Tap(PGameOver::kBackButton);
  EXPECT_EQ(s->pausestate, PGameOver::kMenu);
  EXPECT_FALSE(Shown(150) || Shown(115));
  EXPECT_TRUE(Shown(114));
}

// Hints newest first, accented letters turned into the font's codes in the
// stored text, lines of 32 characters broken hard, CR LF and LF ending
// lines; confirm shows the rest on page 1 and back; paging right goes to
// the older hint and moves the arrows.
TEST_F(Pause, HintsPagesAndPaging) {
  Begin(PauseLevel());
  const std::string forty = "0123456789ABCDEFGHIJKLMNOPQRSTUV\xE9XYZabcd";
  vkGame.AddHelpText(7, "OLD HINT");
  vkGame.AddHelpText(8, (forty + "\r\nB\nC\nD\r\nE").c_str());
  OpenMenu();
  Choose(2);
  PGameOver *s = Screen();
  EXPECT_EQ(s->helpnum, 0);
  EXPECT_EQ(s->pagenum, 0);
  EXPECT_STREQ(Text(154), "0123456789ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_STREQ(Text(155), "$XYZabcd");
  EXPECT_STREQ(Text(156), "B");
  EXPECT_STREQ(Text(157), "C");
  EXPECT_EQ((int)Obj<VKSprite>(155)->m_PosX, 320 - 8 * 13 / 2);
  EXPECT_EQ(vkGame.GetHelpText(0)[32], '$');  // rewritten in place
  EXPECT_FALSE(Shown(151));
  EXPECT_TRUE(Shown(152));

  Tap(PGameOver::kConfirm);
  EXPECT_EQ(s->pagenum, 1);
  EXPECT_STREQ(Text(154), "D");
  EXPECT_STREQ(Text(155), "E");
  EXPECT_STREQ(Text(156), "");
  Tap(PGameOver::kConfirm);
  EXPECT_STREQ(Text(154), "0123456789ABCDEFGHIJKLMNOPQRSTUV");

  Tap(PGameOver::kRight);
  EXPECT_EQ(s->helpnum, 1);
  EXPECT_EQ(s->pagenum, 0);
  EXPECT_STREQ(Text(154), "OLD HINT");
  EXPECT_STREQ(Text(155), "");
  EXPECT_TRUE(Shown(151));
  EXPECT_FALSE(Shown(152));
  Tap(PGameOver::kRight);
  EXPECT_EQ(s->helpnum, 1);
  Tap(PGameOver::kConfirm);  // fits on page 0: page 1 shows it again
  EXPECT_EQ(s->pagenum, 1);
  EXPECT_STREQ(Text(154), "OLD HINT");
  Hold(0, 0, -0x2001);  // the stick to the left: the newer hint
  EXPECT_EQ(s->helpnum, 0);
}

TEST(PauseText, TranslateTurnsAccentsIntoGlyphCodes) {
  char text[] = "\xC0\xE1\xC2\xE4\xC8\xE9\xCA\xEC\xCD\xEE\xD1\xF2\xD3\xF4\xD6\xF9\xDA\xFC a\xDF";
  PGameOver::Translate(text);
  EXPECT_STREQ(text, "_#(\\$$>%%)=[[@]*<^ a\xDF");
}

class GameOver : public Pause {
 protected:
  // Frames until the act's status is s (at most n); -1 when it was not.
  int Until(int32_t s, int n, uint32_t bits = 0) {
    for (int i = 1; i <= n; i++) {
      Hold(bits);
      if (Screen()->status == s) return i;
    }
    return -1;
  }
  void Die() {
    Obj<DolphCtrl>(51)->m_Dead = 1;
    Hold(0);
    Obj<DolphCtrl>(51)->m_Dead = 0;
  }
  // The character the last box of a board shows (from its glyph's texture
  // corner); '-' when the board is gone.
  char LastBox(int id) {
    auto *b = Obj<JQTextModel>(id);
    if (!b || !b->m_pVertUV || b->dispcharnum < 1) return '-';
    const VKTexPos *t = b->m_pVertUV + 4 * (b->dispcharnum - 1);
    int col = (int)(t[2].u / b->ustep + 0.5f), row = (int)(t[2].v / b->vstep + 0.5f);
    return (char)(row * b->tgacharcolumns + col + 32);
  }
  int TraceFrame(const std::string &what) {
    size_t at = trace.find(what);
    if (at == std::string::npos) return -1;
    return std::atoi(trace.c_str() + at + what.size());
  }
};

// The death: the screen's children are made, the tiled back fades in over
// 50 frames, the continue camera takes over the picture with its model
// darkened and only the kept brick left in the world; the back fades out,
// the cue goes to the scene's target, and the countdown shows '8' down to
// '0' 60 frames apart; 60 frames after '0' the end level is asked for.
TEST_F(GameOver, TheCountdownEndsInTheEndLevel) {
  Begin(PauseLevel(3, 1.0f, MarkAct(60, "wrapped")));
  Die();
  PGameOver *s = Screen();
  EXPECT_EQ(s->status, PGameOver::kFadeIn);
  EXPECT_TRUE(Shown(120));
  EXPECT_EQ(music.log, "fade out;");
  EXPECT_NE(Obj<VKBase>(112), nullptr);
  for (int i = 0; i < 25; i++) Hold(0);
  EXPECT_NEAR(Tiled()->GetTransparency(), 0.5f, 1e-4f);
  Tap(PGameOver::kStart);
  EXPECT_FALSE(vkGame.IsPaused());
  int n = Until(PGameOver::kToContinue, 40);
  EXPECT_EQ(n, 24);  // the 0.02 steps from 1 reach below 0 in the 51st frame
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kFadeOut);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(160));
  EXPECT_FALSE(Obj<VKBrick>(80)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(vkGame.GetRoot()->GetFirstChild(), Obj<VKBrick>(90));
  EXPECT_EQ(vkGame.GetRoot()->GetFirstChild()->GetNext(), nullptr);
  auto &colours = static_cast<VKModelProps *>(Obj<VKBrick>(161)->GetProps())->m_StaticColors;
  ASSERT_EQ(colours.m_nCount, 4);
  EXPECT_EQ(colours.m_pArray[1].b, 0);
  EXPECT_EQ(colours.m_pArray[2].b, 100);
  Hold(0);
  EXPECT_TRUE(vkGame.GetFlags() & VKGAME_MOVIE);
  int cue = Until(PGameOver::kWait, 60);
  EXPECT_EQ(cue, 51);  // 0.02 steps from 0 reach 1 in the 51st frame, the cue follows
  EXPECT_TRUE(Traced("'SONR'")) << trace;
  EXPECT_TRUE(Traced("'SONR' power 0.00 type 0 shooter 100 target 163")) << trace;
  int cueFrame = (int)vkGame.GetExecFrames();
  trace.clear();
  vkGame.m_LoadWrapperID = 60;  // the level loads through the marking act
  for (int i = 0; i < 10 * 60 + 5 && !Marked("wrapped"); i++) Hold(0);
  EXPECT_EQ(TraceFrame("game over 101 shows 8 in frame "), cueFrame + 60);
  EXPECT_EQ(TraceFrame("game over 101 shows 7 in frame "), cueFrame + 120);
  EXPECT_EQ(TraceFrame("game over 101 shows 0 in frame "), cueFrame + 9 * 60);
  EXPECT_EQ(TraceFrame("game over 101 status 15 in frame "), cueFrame + 10 * 60);
  EXPECT_EQ((int)vkGame.GetExecFrames(), cueFrame + 10 * 60 + 1);
  EXPECT_STREQ(vkGame.m_WrapperName, "000_End");
  EXPECT_EQ(Obj<VKBrick>(80)->m_pParent, vkGame.GetRoot()) << "the world is back";
  vkGame.m_LoadWrapperID = 0;
}

// Every tick of the countdown writes its digit into the last box of each
// board hung directly on the continue camera (one of 12, 4 and 1 boxes):
// '8' 60 frames after the cue, one less every 60 frames down to '0'; the
// tick past '0' shows '0' again (not '/'). A board further down the
// camera's tree keeps its text.
TEST_F(GameOver, TheCountdownDigitGoesToTheLastBoxOfTheCamerasBoards) {
  Begin(PauseLevel(3, 1.0f, MarkAct(60, "wrapped")));
  vkGame.m_LoadWrapperID = 60;
  Marked("wrapped");
  Die();
  ASSERT_GT(Until(PGameOver::kWait, 200), 0);  // the cue's frame
  const int boards[4] = {165, 167, 168, 166};
  char shown[4];
  for (int i = 0; i < 4; i++) shown[i] = LastBox(boards[i]);
  EXPECT_EQ(std::string(shown, 4), "9???");
  std::string changes[4];
  for (int f = 1; f <= 600; f++) {
    Hold(0);
    for (int i = 0; i < 4; i++) {
      char c = LastBox(boards[i]);
      if (c != shown[i]) changes[i] += std::to_string(f) + ":" + c + " ";
      shown[i] = c;
    }
  }
  EXPECT_EQ(Screen()->status, PGameOver::kEndLevel);
  const std::string digits = "60:8 120:7 180:6 240:5 300:4 360:3 420:2 480:1 540:0 ";
  for (int i = 0; i < 3; i++) EXPECT_EQ(changes[i], digits) << "board " << boards[i];
  EXPECT_EQ(changes[3], "");
  EXPECT_EQ(std::string(shown, 4), "000?");
  vkGame.m_LoadWrapperID = 0;
}

// The tiled back at the death: shown, at transparency 1.0 whatever its
// shared material held. It loses 0.02 a frame, clamped to 0 in the 51st
// frame, which hands over to the continue scene; there it gains 0.02 a
// frame up to 1.0 (clamped in the 51st frame again, the cue follows). START
// accepts the continue: 30 frames later the back loses 0.02 a frame once
// more down to 0, and the restart hides it (a back outside the screen's
// children, which the restart deletes).
TEST_F(GameOver, TheTiledBackAtTheDeathAndItsFades) {
  Begin(PauseLevel(3, 1.0f, "", 160, kAside));
  ASSERT_NE(Obj<VKBrick>(120)->m_pParent, nullptr);
  ASSERT_EQ(Obj<VKBrick>(120)->m_pParent->GetID(), 90);
  EXPECT_FALSE(Shown(120));
  Tiled()->SetTransparency(0.25f);  // the shared material changed since the activation
  Die();
  PGameOver *s = Screen();
  EXPECT_EQ(s->status, PGameOver::kFadeIn);
  EXPECT_EQ(Tiled()->GetTransparency(), 1.0f);
  EXPECT_TRUE(Shown(120));
  // 50 frames of 0.02 steps from `from` in status `during`, the 51st
  // clamped to `to` and in status `next`.
  auto fade = [&](const char *what, float from, float step, int32_t during, float to, int32_t next) {
    SCOPED_TRACE(what);
    for (int k = 1; k <= 51; k++) {
      Hold(0);
      if (k < 51) {
        ASSERT_NEAR(Tiled()->GetTransparency(), from + step * (float)k, 1e-5f) << "frame " << k;
        ASSERT_EQ(s->status, during) << "frame " << k;
      } else {
        EXPECT_EQ(Tiled()->GetTransparency(), to);
        EXPECT_EQ(s->status, next);
      }
    }
  };
  fade("to the continue scene", 1.0f, -0.02f, PGameOver::kFadeIn, 0.0f, PGameOver::kToContinue);
  EXPECT_TRUE(Shown(120));
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kFadeOut);
  EXPECT_EQ(Tiled()->GetTransparency(), 0.0f);
  fade("in the continue scene", 0.0f, 0.02f, PGameOver::kFadeOut, 1.0f, PGameOver::kCue);
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kWait);
  Hold(PGameOver::kStart);
  EXPECT_EQ(s->status, PGameOver::kAccepted);
  for (int k = 1; k <= 30; k++) {
    Hold(0);
    EXPECT_EQ(Tiled()->GetTransparency(), 1.0f) << k;
    EXPECT_EQ(s->status, k < 30 ? PGameOver::kAccepted : PGameOver::kRestoreFade) << k;
  }
  fade("back to the level", 1.0f, -0.02f, PGameOver::kRestoreFade, 0.0f, PGameOver::kRestart);
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kPlay);
  ASSERT_NE(Obj<VKBrick>(120), nullptr);
  EXPECT_TRUE(Obj<VKBrick>(120)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(120)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Tiled()->GetTransparency(), 1.0f);
  EXPECT_EQ(Obj<VKBrick>(80)->m_pParent, vkGame.GetRoot()) << "the world is back";
}

// A stored checkpoint position as the storage keeps it: 16 floats.
void StoreCheckpoint(int32_t nrs, int32_t camera = 0) {
  float w[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  vkStorage.Backup("ChkPntPos", 4, 64, w);
  flow::Set("ChkPntPri", 4, 5);
  flow::Set("ChkPntNRs", 4, nrs);
  if (camera) flow::Set("ActCam", 4, camera);
}

// START during the countdown accepts the continue: 30 frames later the
// tiled back fades back in, the world returns and in the next frame the
// player restarts at the checkpoint without a restore (its "no restore"
// mark is set): the old camera is back, the position is stored for the
// player, the music fades in, the load wrapper starts again and the act
// plays on; the tiled back is left clear and START pauses again.
TEST_F(GameOver, AcceptedContinueRestartsAtTheCheckpoint) {
  StoreCheckpoint(1);
  Begin(PauseLevel(3, 1.0f, MarkAct(60, "wrapped")));
  vkGame.m_LoadWrapperID = 60;
  Marked("wrapped");
  Die();
  PGameOver *s = Screen();
  ASSERT_GT(Until(PGameOver::kWait, 200), 0);
  Hold(0);
  Hold(PGameOver::kStart);
  EXPECT_EQ(s->status, PGameOver::kAccepted);
  EXPECT_EQ(Until(PGameOver::kRestoreFade, 40), 30);
  music.log.clear();
  trace.clear();
  EXPECT_EQ(Until(PGameOver::kRestart, 60), 51);
  EXPECT_TRUE(vkGame.GetFlags() & VKGAME_MOVIE);
  Obj<DolphCtrl>(51)->m_flags = 0;
  Obj<DolphCtrl>(51)->m_OldControlled = 5;
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kPlay);
  EXPECT_EQ(Obj<DolphCtrl>(51)->m_flags, 0x2023) << "the player revived";
  EXPECT_EQ(Obj<DolphCtrl>(51)->m_OldControlled, -1) << "the player revived";
  EXPECT_FALSE(vkGame.GetFlags() & VKGAME_MOVIE);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(80));
  EXPECT_TRUE(Obj<VKBrick>(80)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(flow::StoredPosition("ZUVOPos").z, 6.0f);
  EXPECT_EQ(flow::Flags("TPVCamRel"), 4);
  EXPECT_EQ(music.log, "fade in;");
  EXPECT_TRUE(Marked("wrapped"));
  EXPECT_TRUE(Traced("player message 'SDSH' args (")) << trace;
  EXPECT_TRUE(Traced("game over 101 restarts")) << trace;
  EXPECT_EQ(Tiled()->GetTransparency(), 1.0f);
  Hold(0);
  EXPECT_EQ(Obj<VKBase>(112), nullptr);
  EXPECT_EQ(Obj<VKBase>(160), nullptr);
  Tap(PGameOver::kStart);
  EXPECT_TRUE(vkGame.IsPaused());
  vkGame.m_LoadWrapperID = 0;
}

// With the checkpoint's "no restore" mark clear the level is restored, and
// the camera stored with the checkpoint is the one shown.
TEST_F(GameOver, ACheckpointWithRestoreShowsItsCamera) {
  StoreCheckpoint(0, 85);
  Begin(PauseLevel(3, 1.0f, "  child VKCamera 85\n    flags 0x12\n  end\n"));
  Die();
  ASSERT_GT(Until(PGameOver::kWait, 200), 0);
  Hold(0);
  Hold(PGameOver::kStart);
  ASSERT_GT(Until(PGameOver::kRestart, 100), 0);
  music.log.clear();
  Hold(0);
  EXPECT_EQ(Screen()->status, PGameOver::kPlay);
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(85));
  EXPECT_STREQ(vkGame.m_szDelayedName, "zzz");
  EXPECT_EQ(music.log, "");
}

// A screen that names no tiled back runs its game over on its own counts:
// the same 51 frames to the continue scene and 51 more to the cue, the
// countdown, and after START the fade back and the restart; the brick it
// does not name is left alone.
TEST_F(GameOver, WithoutATiledBackTheGameOverRunsOnItsCounts) {
  Begin(PauseLevel(3, 1.0f, "", 160, kUnnamed));
  EXPECT_EQ(Screen()->status, PGameOver::kPlay);
  Tiled()->SetTransparency(0.25f);
  Die();
  PGameOver *s = Screen();
  EXPECT_EQ(s->status, PGameOver::kFadeIn);
  EXPECT_EQ(s->backtransp, 1.0f);
  EXPECT_EQ(Until(PGameOver::kToContinue, 60), 51);
  EXPECT_EQ(s->backtransp, 0.0f);
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kFadeOut);
  EXPECT_EQ(Until(PGameOver::kWait, 60), 52);  // 51 frames of fade, then the cue
  Hold(PGameOver::kStart);
  EXPECT_EQ(s->status, PGameOver::kAccepted);
  EXPECT_EQ(Until(PGameOver::kRestart, 100), 30 + 51);
  Hold(0);
  EXPECT_EQ(s->status, PGameOver::kPlay);
  EXPECT_EQ(Tiled()->GetTransparency(), 0.25f);
  EXPECT_EQ(Obj<VKBrick>(80)->m_pParent, vkGame.GetRoot()) << "the world is back";
}

// Without its continue camera the act does not wait for ever: after the
// fade it leaves for the end level.
TEST_F(GameOver, WithoutContinueCameraTheEndLevelFollows) {
  Begin(PauseLevel(3, 1.0f, MarkAct(60, "wrapped"), 999));
  vkGame.m_LoadWrapperID = 60;
  Marked("wrapped");
  Die();
  EXPECT_GT(Until(PGameOver::kToContinue, 60), 0);
  Hold(0);
  EXPECT_EQ(Screen()->status, PGameOver::kContinueOff);
  Hold(0);
  EXPECT_EQ(Screen()->status, PGameOver::kEndLevel);
  Hold(0);
  EXPECT_TRUE(Marked("wrapped"));
  EXPECT_STREQ(vkGame.m_WrapperName, "000_End");
  vkGame.m_LoadWrapperID = 0;
}

// The dialogue library moves under the brick the continue scene keeps, so
// that dialogues go on during the countdown.
TEST_F(Pause, TheDialogueLibraryJoinsTheKeptBrick) {
  Begin(PauseLevel(3, 1.0f, "  child VKDialog 75\n    flags 0x12\n  end\n"));
  ASSERT_NE(Obj<VKBrick>(75), nullptr);
  EXPECT_EQ(Obj<VKBrick>(75)->m_pParent, Obj<VKBrick>(90));
  EXPECT_EQ(Obj<VKBrick>(90)->GetLastChild(), Obj<VKBrick>(75));
}

// The inventory keeps its entries by handle: an entry deleted while the
// page is open reads as none, the page runs on and the selection cannot
// step onto it.
TEST_F(Pause, AnInventoryEntryDeletedWhileShownReadsAsNone) {
  Begin(PauseLevel());
  Obj<DolphCtrl>(51)->m_Gifts = 0x40 | 0x1;
  Obj<DolphCtrl>(51)->m_SongsFriends = 0;
  OpenMenu();
  Choose(1);
  PGameOver *s = Screen();
  ASSERT_EQ(s->inv[6], Obj<VKBrick>(139));
  VKBrick::DeleteTree(Obj<VKBrick>(139));
  EXPECT_EQ(s->inv[6].Get(), nullptr);
  EXPECT_EQ(s->inv[5], Obj<VKBrick>(136));
  Tap(PGameOver::kDown);
  EXPECT_EQ(s->InvSelected, 5);
  Tap(PGameOver::kBackButton);
  EXPECT_EQ(s->pausestate, PGameOver::kMenu);
}

// What the screen asks of the level's dialogue. With the current talker's
// dialogue running, opening the pause leaves the dashboard up; the death
// and each frame of the fade stop the dialogue (stopdialog 1, showtime 0);
// the switch to the continue scene makes it ignore the button (2), stops
// it again and keeps the music out for the next one. A dialogue that does
// not run is left alone by all these. START in the countdown, and the
// countdown's end, stop it without looking, and without the music coming
// back.
TEST_F(GameOver, TheDialogueIsStoppedOnlyWhileItRuns) {
  struct Case {
    bool runs, accept;
    int32_t stopped, showtime, atSwitch;
  } cases[] = {{true, true, 1, 0, 1}, {false, false, 0, 9, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.runs ? "running" : "not running");
    Begin(PauseLevel(3, 1.0f, MarkAct(60, "wrapped")));
    vkGame.m_LoadWrapperID = 60;
    JQDialogAct talk;  // only its fields are read and written here
    dlgactptr = &talk;
    talkeractor = 3;
    talk.m_tstate = c.runs ? 2 : 0;
    trace.clear();
    Hold(PGameOver::kStart);
    ASSERT_EQ(Screen()->pausestate, PGameOver::kOpening);
    EXPECT_EQ(Traced("player message 'HDSH' args ("), !c.runs) << trace;
    Hold(0);
    Tap(PGameOver::kConfirm);
    ASSERT_EQ(Screen()->pausestate, PGameOver::kClosed);
    talk.showtime = 9;
    Die();
    EXPECT_EQ(talk.stopdialog, c.stopped);
    EXPECT_EQ(talk.showtime, c.showtime);
    talk.stopdialog = 0;
    talk.showtime = 9;
    Hold(0);  // the fade
    EXPECT_EQ(talk.stopdialog, c.stopped);
    EXPECT_EQ(talk.showtime, c.showtime);
    ASSERT_GT(Until(PGameOver::kToContinue, 60), 0);
    talk.stopdialog = 0;
    talk.showtime = 9;
    trace.clear();
    Hold(0);
    ASSERT_EQ(Screen()->status, PGameOver::kFadeOut);
    EXPECT_TRUE(Traced("player message 'HDSH' args (")) << "the dashboard goes, whatever the dialogue";
    EXPECT_EQ(talk.stopdialog, c.atSwitch);
    EXPECT_EQ(talk.showtime, c.showtime);
    EXPECT_EQ(talk.templeavemusicon, 1);
    ASSERT_GT(Until(PGameOver::kWait, 60), 0);
    talk.stopdialog = 0;
    talk.showtime = 9;
    if (c.accept) {
      Hold(PGameOver::kStart);
      EXPECT_EQ(Screen()->status, PGameOver::kAccepted);
    } else {
      for (int f = 0; f < 10 * 60 + 5 && Screen()->status != PGameOver::kEndLevel; f++) {
        ASSERT_EQ(talk.stopdialog, 0) << "not before the countdown's end, frame " << f;
        Hold(0);
      }
      EXPECT_EQ(Screen()->status, PGameOver::kEndLevel);
    }
    EXPECT_EQ(talk.stopdialog, 1);
    EXPECT_EQ(talk.showtime, 0);
    EXPECT_EQ(talk.musicnofadeon, 1);
    dlgactptr = nullptr;
    talkeractor = JQDialogAct::kNoActor;
    vkGame.m_LoadWrapperID = 0;
    TearDown();
    SetUp();
  }
}

}  // namespace pgameover_test
}  // namespace
