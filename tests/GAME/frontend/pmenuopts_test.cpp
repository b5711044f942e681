// The main menu's level select and option pages: options, controls, audio
// test and language.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "VK/vkfont.h"
#include "VK/vkinput.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"
#include "platform/ee/trace.h"
#include "VK/vkmodel.h"

namespace {
namespace pmenuopts_test {

namespace {

// Records what the pages ask of the sound system.
class MenuSound : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  int Init() override { return 1; }
  void Exit() override {}
  int SetMusicVolume(int v) override { return Log("volume " + std::to_string(v)); }
  int SetStereo(int v) override { return Log("stereo " + std::to_string(v)); }
  int PlayMusicTrack(int t) override { return Log("play " + std::to_string(t)); }
  int StopMusicTrack(int t) override { return Log("stop " + std::to_string(t)); }
  int Log(const std::string &s) {
    log.push_back(s);
    return 1;
  }
};

// Ids of the menu level. Pages: On brick with its first act (id + 1), Off
// brick with its first act (id + 3).
enum : int {
  kMenu = 50,
  kMainOn = 60,
  kMainOff = 62,
  kOptionsOn = 100,
  kOptionsOff = 102,
  kLight1 = 110,      // options entries 110..112, highlight acts 120..122
  kRumbleOff = 114,   // boards
  kRumbleOn = 115,
  kOptionsRing1 = 130,  // 130..135
  kOptionsRingAct = 136,
  kLanguageOn = 140,
  kLanguageOff = 142,
  kLangText1 = 144,  // boards 144..147
  kLangRing1 = 150,  // 150..153
  kLangRingAct = 154,
  kControlsOn = 160,
  kControlsOff = 162,
  kControler1 = 164,  // act 165
  kControler2 = 166,  // act 167
  kDesc1 = 168,       // board 169 below it
  kDesc2 = 170,       // board 171 below it
  kContRing1 = 172,
  kContRing2 = 173,
  kContRingAct = 174,
  kAudioOn = 180,
  kAudioOff = 182,
  kAudioText1 = 184,  // boards 184..190: sample, track, mono, stereo, none, low, normal
  kLoadOn = 200,
  kLoadOff = 202,
  kFont = 90,
  kMoveSound = 95,
  kOkSound = 96,
  kCancelSound = 97,
  kSelectText = 98,   // models
  kSelectButton = 99,
  kSample1 = 300,  // the audio test's sounds 300..319
};

// `child`, when given, is a plain brick under the On brick.
std::string Page(int on, int child = 0) {
  std::string s;
  for (int id : {on, on + 2})
    s += "  child VKBrick " + std::to_string(id) + "\n    flags 0x10\n    act VKAct " + std::to_string(id + 1) +
         "\n    end\n" + (id == on && child ? "    child VKBrick " + std::to_string(child) + "\n    end\n" : "") +
         "  end\n";
  return s;
}

std::string Entry(int id, int act) {
  return "  child VKBrick " + std::to_string(id) + "\n    flags 0x12\n    act VKAct " + std::to_string(act) +
         "\n    end\n    act VKAct " + std::to_string(act + 500) + "\n    end\n  end\n";
}

std::string Board(int id, const char *text = "00", const std::string &more = "") {
  return "  child JQTextModel " + std::to_string(id) + "\n    flags 0x12\n    prop JQTextModel.text text \"" + text + "\"" +
         more +
         "\n    prop JQTextModel.dispw int 2\n    prop JQTextModel.disph int 1\n"
         "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n  end\n";
}

std::string Plain(int id, int flags = 0x10) {
  return "  child VKBrick " + std::to_string(id) + "\n    flags " + std::to_string(flags) + "\n  end\n";
}

std::string Prop(const char *name, int id) {
  return "    prop PNewMenu." + std::string(name) + " id " + std::to_string(id) + "\n";
}

// The menu level; `named` has bit i set when the act names the board of
// language entry i (every board is in the level either way).
std::string MenuLevel(unsigned named = 0xF) {
  std::string s = "texture font font tile 16 16\nmaterial font texture font\nworld VKWorld 1\n  flags 0x12\n";
  s += Page(kMainOn) + Page(kOptionsOn) + Page(kLanguageOn, 148) + Page(kControlsOn) + Page(kAudioOn) + Page(kLoadOn);
  for (int i = 0; i < 3; i++) s += Entry(kLight1 + i, 120 + i);
  s += Board(kRumbleOff) + Board(kRumbleOn);
  for (int i = 0; i < 6; i++) s += Plain(kOptionsRing1 + i);
  for (int i = 0; i < 4; i++) s += Board(kLangText1 + i) + Plain(kLangRing1 + i);
  s += Entry(kControler1, kControler1 + 1) + Entry(kControler2, kControler2 + 1);
  s += "  child VKBrick 168\n    flags 0x12\n" + Board(169) + "  end\n";
  // Scheme 0's description board, with a text of its own in language 2.
  s += "  child VKBrick 170\n    flags 0x12\n" + Board(171, "00", "\n    prop JQTextModel.text2 text \"22\"") + "  end\n";
  s += Plain(kContRing1) + Plain(kContRing2);
  for (int i = 0; i < 7; i++) s += Board(kAudioText1 + i);
  s += "  child VKFont 90\n    flags 0x10\n    prop VKSprite.m_MaterialID resource GMAT \"font\" \"\"\n"
       "    prop VKFont.m_nTileWidth int 16\n    prop VKFont.m_nTileHeight int 16\n"
       "    prop VKFont.m_nAsciiOffset int 32\n  end\n";
  for (int id : {kOptionsRingAct, kLangRingAct, kContRingAct}) s += "  act VKAct " + std::to_string(id) + "\n  end\n";
  for (int id : {kMoveSound, kOkSound, kCancelSound}) s += "  child VKSound " + std::to_string(id) + "\n    flags 0x10\n  end\n";
  for (int i = 0; i < 20; i++) s += "  child VKSound " + std::to_string(kSample1 + i) + "\n    flags 0x10\n  end\n";
  for (int id : {kSelectText, kSelectButton}) s += "  child VKModel " + std::to_string(id) + "\n    flags 0x12\n  end\n";
  s += "  act PNewMenu 50\n";
  s += Prop("m_idFont", kFont) + Prop("m_MainMenuOn", kMainOn) + Prop("m_MainMenuOff", kMainOff);
  s += Prop("m_OptionsOn", kOptionsOn) + Prop("m_OptionsOff", kOptionsOff);
  for (int i = 0; i < 3; i++) s += Prop(("m_OptionsLight" + std::to_string(i + 1)).c_str(), kLight1 + i);
  s += Prop("m_RumbleDisabled", kRumbleOff) + Prop("m_RumbleEnabled", kRumbleOn);
  for (int i = 0; i < 6; i++) s += Prop(("m_OptionsRing" + std::to_string(i + 1)).c_str(), kOptionsRing1 + i);
  s += Prop("m_OptionsRingAct", kOptionsRingAct);
  s += Prop("m_LanguageOn", kLanguageOn) + Prop("m_LanguageOff", kLanguageOff) + Prop("m_LangRingAct", kLangRingAct);
  for (int i = 0; i < 4; i++)
    s += (named >> i & 1 ? Prop(("m_LangText" + std::to_string(i + 1)).c_str(), kLangText1 + i) : std::string()) +
         Prop(("m_LangRing" + std::to_string(i + 1)).c_str(), kLangRing1 + i);
  s += Prop("m_ControlsOn", kControlsOn) + Prop("m_ControlsOff", kControlsOff);
  s += Prop("m_Controler1", kControler1) + Prop("m_Controler2", kControler2);
  s += Prop("m_ControlerDesc1", kDesc1) + Prop("m_ControlerDesc2", kDesc2);
  s += Prop("m_ContRing1", kContRing1) + Prop("m_ContRing2", kContRing2) + Prop("m_ContRingAct", kContRingAct);
  s += Prop("m_AudioOn", kAudioOn) + Prop("m_AudioOff", kAudioOff);
  const char *audio[7] = {"m_AudioText1", "m_AudioText2", "m_AudioMono", "m_AudioStereo",
                          "m_AudioNone",  "m_AudioLow",   "m_AudioNormal"};
  for (int i = 0; i < 7; i++) s += Prop(audio[i], kAudioText1 + i);
  s += Prop("m_LoadOn", kLoadOn) + Prop("m_LoadOff", kLoadOff);
  s += Prop("m_MoveSound", kMoveSound) + Prop("m_OkSound", kOkSound) + Prop("m_CancelSound", kCancelSound);
  s += Prop("m_SelectText", kSelectText) + Prop("m_SelectButton", kSelectButton);
  for (int i = 0; i < 20; i++) s += Prop(("m_Snd" + std::to_string(i + 1)).c_str(), kSample1 + i);
  return s + "  end\nend\n";
}

// Records the sprites of the texts drawn with a font: (x, y, colour). It is
// the game's render system while it lives, and gives the earlier one back
// when it goes (also when a test ends early).
class SpriteLog : public VKRenderSystem {
 public:
  SpriteLog() : m_Before(vkGame.GetRenderSystem()) { vkGame.SetRenderSystem(this); }
  ~SpriteLog() override { vkGame.SetRenderSystem(m_Before); }
  SpriteLog(const SpriteLog &) = delete;
  SpriteLog &operator=(const SpriteLog &) = delete;
  struct Sprite {
    int x, y;
    uint8_t r, g, b;
    int sx, sy;  // the glyph's place in the font's texture
  };
  std::vector<Sprite> sprites;
  int RenderSprite(VKRenSprite *s) override {
    sprites.push_back({s->dx, s->dy, s->color.r, s->color.g, s->color.b, s->sx, s->sy});
    return 1;
  }

 private:
  VKRenderSystem *m_Before;
};

class MenuPages : public Game {
 protected:
  PNewMenu *menu = nullptr;
  MenuSound sound;
  int opened = 0;

  // The menu level with the act active in the state given.
  // A test may open the menu again: the level is loaded anew.
  void Open(int state, unsigned named = 0xF) {
    vkGame.m_Language = vkGame.m_SettingsFlags = 0;
    if (opened++)
      PlayNext(MenuLevel(named));
    else
      Play(MenuLevel(named));
    menu = Obj<PNewMenu>(kMenu);
    menu->Activate(0);
    menu->m_ButtonsDisabled = 0;
    menu->menustatus = state;
  }
  // One frame of the act with the input held: Execute, then OnRender.
  void Step(uint32_t bits = 0, int h = 0, int v = 0) {
    In()->buttonold = In()->button;
    In()->button = bits;
    In()->axis[PM_AXIS_H] = h;
    In()->axis[PM_AXIS_V] = v;
    menu->Execute();
    menu->OnRender();
  }
  // Frames with nothing held until the state changes (at most n); the
  // number of frames taken.
  int Until(int state, int n = 100) {
    for (int i = 1; i <= n; i++) {
      Step();
      if (menu->menustatus == state) return i;
    }
    return -1;
  }
  bool On(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
  int NoRender(int id) { return Obj<JQTextModel>(id)->norender; }
  float Red(int id) { return static_cast<JQTextModelProps *>(Obj<JQTextModel>(id)->GetProps())->colr; }
  // A board's colour, red, green and blue.
  std::vector<float> Colour(int id) {
    auto *p = static_cast<JQTextModelProps *>(Obj<JQTextModel>(id)->GetProps());
    return {p->colr, p->colg, p->colb};
  }
  // The menu sounds played since the last call, "id id ... ".
  std::string Sounds() {
    std::string t = plat::trace_take(), out;
    for (size_t at = t.find("game: menu sound "); at != std::string::npos; at = t.find("game: menu sound ", at + 1))
      out += t.substr(at + 17, t.find('\n', at) - at - 17) + " ";
    return out;
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
};

}  // namespace

// The options page: vibration shows the stored setting and cannot be
// toggled; START opens the language page, where choosing a language sets it
// at once, shows its ring and goes back after the wait; cancel saves the
// settings and goes back to the main page.
TEST_F(MenuPages, OptionsAndLanguage) {
  Open(6);
  vkGame.m_RumblePack = 0;
  Step();
  EXPECT_EQ(menu->menustatus, 7);
  EXPECT_TRUE(On(kOptionsOn + 1));
  Step();
  EXPECT_TRUE(On(120) && !On(121));
  EXPECT_EQ(Red(kRumbleOff), 32.0f);  // dimmed
  EXPECT_EQ(NoRender(kRumbleOff), 0);
  EXPECT_EQ(NoRender(kRumbleOn), 1);
  for (int i = 0; i < 20; i++) Step(PM_DOWN);
  EXPECT_EQ(menu->options_selected, 3);
  Step();
  EXPECT_EQ(Red(kRumbleOff), 64.0f);  // dimmed and selected
  Step(PM_START);
  EXPECT_EQ(menu->menustatus, 7);
  EXPECT_EQ(vkGame.m_RumblePack, 0);
  for (int i = 0; i < 20; i++) Step(PM_UP);
  EXPECT_EQ(menu->options_selected, 0);

  // Entry 0: the language page after the wait's 30th frame.
  vkGame.m_Language = 4;  // no entry for it: nothing highlighted
  Step(PM_START);
  EXPECT_EQ(menu->menustatus, 8);
  EXPECT_TRUE(Obj<VKBrick>(kOptionsOff)->IsOnFlag(VKF_ACTIVE) && On(kOptionsOff + 1));
  EXPECT_TRUE(Obj<VKBrick>(kOptionsRing1)->IsOnFlag(VKF_ACTIVE) && On(kOptionsRingAct));
  EXPECT_EQ(Until(15), 30);
  EXPECT_TRUE(Obj<VKBrick>(kLanguageOn)->IsOnFlag(VKF_ACTIVE));
  Step();
  EXPECT_EQ(menu->menustatus, 16);
  EXPECT_EQ(menu->language_selected, 4);
  Step();
  for (int i = 0; i < 4; i++) EXPECT_EQ(Red(kLangText1 + i), 127.0f) << i;
  Step(PM_UP);
  Step();
  EXPECT_EQ(menu->language_selected, 3);
  Step(PM_UP);
  Step();
  EXPECT_EQ(Red(kLangText1 + 2), 100.0f);
  Step(PM_CROSS);
  EXPECT_EQ(vkGame.m_Language, 2);
  EXPECT_EQ(vkGame.m_SettingsFlags & 1, 1);
  EXPECT_EQ(menu->menustatus, 17);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Obj<VKBrick>(kLangRing1 + i)->IsOnFlag(VKF_ACTIVE) != 0, i == 2) << i;
  EXPECT_TRUE(On(kLangRingAct) && On(kLanguageOff + 1));
  EXPECT_EQ(Until(6), 30);
  Step();
  EXPECT_EQ(menu->menustatus, 7);

  // Cancel (after the lock) saves the settings with the language.
  std::filesystem::remove(SaveFile("ZAVURE-27381"));
  for (int i = 0; i < 15; i++) Step();
  Step(PM_CANCEL);
  EXPECT_EQ(menu->menustatus, 8);
  EXPECT_TRUE(std::filesystem::exists(SaveFile("ZAVURE-27381")));
  vkGame.m_Language = 0;
  vkGame.m_SettingsFlags = 0;
  ASSERT_TRUE(vkGame.LoadGameSettings());
  EXPECT_EQ(vkGame.m_Language, 2);
  EXPECT_EQ(Until(0), 30);
  EXPECT_TRUE(Obj<VKBrick>(kMainOn)->IsOnFlag(VKF_ACTIVE));
  vkGame.m_Language = vkGame.m_SettingsFlags = 0;
}

// A level that names the boards of only some languages offers only those:
// the highlight steps over the others, cross on a language stored without a
// board keeps the page and the language, and with English alone up and down
// stay on it.
TEST_F(MenuPages, TheLanguagePageOffersOnlyTheLanguagesWithBoards) {
  struct Case {
    unsigned named;
    int32_t stored;
    std::vector<uint32_t> moves;  // each followed by a frame with nothing held
    int32_t selected;             // after the moves
    bool chosen;                  // cross then takes `selected`
  } cases[] = {
      {0x9, 0, {PM_DOWN}, 3, true},                  // English and Spanish: down skips two
      {0x9, 0, {PM_DOWN, PM_DOWN}, 3, true},         // and stops at the last one
      {0x9, 0, {PM_DOWN, PM_UP}, 0, true},           // up skips back
      {0x9, 2, {}, 2, false},                        // French stored: not offered
      {0x9, 2, {PM_UP}, 0, true},                    // up from it reaches English
      {0x9, 2, {PM_DOWN}, 3, true},                  // down reaches Spanish
      {0x1, 0, {PM_DOWN, PM_UP}, 0, true},           // English alone
      {0x1, 3, {PM_DOWN}, 3, false},                 // Spanish stored: down refused
      {0x1, 3, {PM_UP}, 0, true},                    // up lands on English at once
      {0x6, 0, {PM_DOWN}, 1, true},                  // German and French from English
      {0x6, 0, {PM_DOWN, PM_DOWN, PM_DOWN}, 2, true},
      {0x6, 4, {PM_UP}, 2, true},                    // Italian stored: up to French
      {0xF, 0, {PM_DOWN, PM_DOWN}, 2, true},         // all four: one entry a step
      {0xF, 4, {PM_UP}, 3, true},
  };
  for (const Case &c : cases) {
    std::string name = "named " + std::to_string(c.named) + " stored " + std::to_string(c.stored) + " moves " +
                       std::to_string(c.moves.size());
    Open(15, c.named);
    vkGame.m_Language = c.stored;
    Step();
    ASSERT_EQ(menu->menustatus, 16) << name;
    EXPECT_EQ(menu->language_selected, c.stored) << name;
    for (uint32_t m : c.moves) {
      Step(m);
      Step();
    }
    EXPECT_EQ(menu->language_selected, c.selected) << name;
    Step(PM_CROSS);
    EXPECT_EQ(menu->menustatus, c.chosen ? 17 : 16) << name;
    EXPECT_EQ(vkGame.m_Language, c.chosen ? c.selected : c.stored) << name;
    EXPECT_EQ(vkGame.m_SettingsFlags & 1, c.chosen ? 1 : 0) << name;
  }
  vkGame.m_Language = vkGame.m_SettingsFlags = 0;
}

// The controls page: left picks scheme 1, circle restores the scheme shown
// on entry, START stores the highlighted one with its ring; with the custom
// scheme both description sets show and left and right do nothing.
TEST_F(MenuPages, ControlSchemes) {
  Open(9);
  vkGame.m_ZuvoControl = 0;
  Step();
  EXPECT_EQ(menu->menustatus, 10);
  EXPECT_EQ(NoRender(169), 1);
  EXPECT_EQ(NoRender(171), 0);
  menu->oldcontrol = 0;
  Step(PM_LEFT);
  EXPECT_EQ(menu->controller_selected, 1);
  Step();
  EXPECT_TRUE(On(kControler1 + 1) && !On(kControler2 + 1));
  EXPECT_EQ(NoRender(169), 0);
  EXPECT_EQ(NoRender(171), 1);
  Step(PM_CANCEL);
  EXPECT_EQ(menu->menustatus, 11);
  EXPECT_EQ(menu->controller_selected, 0);
  EXPECT_EQ(vkGame.m_ZuvoControl, 0);
  EXPECT_FALSE(On(kContRingAct));
  EXPECT_EQ(Until(6), 30);

  menu->menustatus = 9;
  Step();
  Step(0, -9000);
  EXPECT_EQ(menu->controller_selected, 1);
  Step(PM_START);
  EXPECT_EQ(vkGame.m_ZuvoControl, 1);
  EXPECT_TRUE(Obj<VKBrick>(kContRing1)->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(Obj<VKBrick>(kContRing2)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(On(kContRingAct) && On(kControlsOff + 1));

  vkGame.m_ZuvoControl = 2;
  menu->menustatus = 9;
  Step();
  Step();
  EXPECT_EQ(NoRender(169), 0);
  EXPECT_EQ(NoRender(171), 0);
  EXPECT_FALSE(On(kControler1 + 1) || On(kControler2 + 1));
  Step(PM_LEFT);
  Step(PM_RIGHT);
  EXPECT_EQ(menu->controller_selected, 2);
}

// The audio test: held right steps the sample number at 0, 11, 16 ... and
// reaches 20 at frame 96, then stops; a second track stops the first; the
// volume changes at once, the sound mode only when the page is left, where
// the test track stops.
TEST_F(MenuPages, AudioTest) {
  Open(12);
  vkGame.m_AudioVolume = 2;
  menu->audio_selected = 0;
  menu->audio_sample = menu->audio_cd = 1;
  menu->audio_soundsystem = 1;
  Step();
  EXPECT_EQ(menu->menustatus, 13);
  Step();
  EXPECT_EQ(NoRender(kAudioText1 + 2), 1);  // mono hidden
  EXPECT_EQ(NoRender(kAudioText1 + 3), 0);
  EXPECT_EQ(NoRender(kAudioText1 + 6), 0);  // normal volume shown
  std::vector<int> steps;
  int reached = -1;
  for (int frame = 0; frame < 110; frame++) {
    int before = menu->audio_sample;
    Step(PM_RIGHT);
    if (menu->audio_sample != before && steps.size() < 4) steps.push_back(frame);
    if (menu->audio_sample == 20 && reached < 0) reached = frame;
  }
  EXPECT_EQ(steps, (std::vector<int>{0, 11, 16, 21}));
  EXPECT_EQ(reached, 96);
  EXPECT_EQ(menu->audio_sample, 20);
  Step();
  Step(PM_DOWN);
  EXPECT_EQ(menu->audio_selected, 1);
  Step();
  Step(PM_RIGHT);
  EXPECT_EQ(menu->audio_cd, 2);
  Step(PM_START);
  Step(0, 9000);
  Step(PM_START);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"play 8", "stop 8", "play 4"}));
  sound.log.clear();

  // The sound mode waits for the page to be left; the volume does not.
  for (int i = 0; i < 12; i++) Step(PM_DOWN);
  EXPECT_EQ(menu->audio_selected, 3);
  Step();
  std::vector<int> levels;
  for (int i = 0; i < 3; i++) {
    Step(PM_CROSS);
    levels.push_back(vkGame.m_BGMVolume);  // the step's music level, saved with the settings
    Step();
  }
  EXPECT_EQ(vkGame.m_AudioVolume, 2);
  EXPECT_EQ(levels, (std::vector<int>{0, 5, 10}));
  Step(PM_UP);
  Step(PM_START);
  EXPECT_EQ(menu->audio_soundsystem, 0);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"volume 0", "volume 500", "volume 1000"}));
  Step(PM_CANCEL);
  EXPECT_EQ(menu->menustatus, 14);
  EXPECT_EQ(Until(6), 30);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"volume 0", "volume 500", "volume 1000", "stop 4", "stereo 0"}));
  EXPECT_TRUE(Obj<VKBrick>(kOptionsOn)->IsOnFlag(VKF_ACTIVE));
}

// The number display writes the two digits into the board's last two boxes
// and leaves a board too short for them alone.
TEST_F(MenuPages, NumberDisplay) {
  Open(-1);
  Frame();
  auto *board = Obj<JQTextModel>(kAudioText1);
  ASSERT_EQ(board->dispcharnum, 2);
  ASSERT_NE(board->m_pVertUV, nullptr);
  auto glyph = [&](int box) { return std::make_pair(board->m_pVertUV[4 * box].u, board->m_pVertUV[4 * box].v); };
  PNewMenu::ShowNumber(kAudioText1, 7);
  auto zero = glyph(0), seven = glyph(1);
  EXPECT_NE(zero, seven);
  PNewMenu::ShowNumber(kAudioText1, 70);
  EXPECT_EQ(glyph(0), seven);
  EXPECT_EQ(glyph(1), zero);
  board->dispcharnum = 1;  // one box: only the units, in box 0
  PNewMenu::ShowNumber(kAudioText1, 7);
  EXPECT_EQ(glyph(0), seven);
  board->dispcharnum = 2;
  PNewMenu::ShowNumber(0, 12);
}

namespace {
// A level list of seven: the menu level, five open levels and a closed one.
const char kLevels[] =
    "#start\nplay\n#levels\n!Menu:play\n!One:one\n!Two:two\n!Three:three\n!Four:four\n!Five:five\nClosed:closed\n";
}  // namespace

// The level select: the page's first act at once, the list after 30 drawn
// frames; up and down move a 5-row window; triangle jumps to the end and
// back; START on a closed level does nothing, on an open one loads it 30
// frames later; cancel goes back to the main page.
TEST_F(MenuPages, LevelSelect) {
  Open(3);
  Config(kLevels);
  ZuvoGame::ClrEasyAccess();
  ZuvoGame::ClrDebugDisabled();
  LoadSelected = LoadTop = 0;
  menu->KXFadeCounter = 30;
  Step();
  EXPECT_TRUE(On(kLoadOn + 1));
  auto *font = static_cast<VKFontProps *>(vkGame.GetMapObj(kFont));
  font->m_ColR = 3;
  EXPECT_EQ(Until(4), 29);
  EXPECT_EQ((int)font->m_ColR, 255);
  Step(PM_TRIANGLE);
  EXPECT_EQ(LoadTop, 2);
  EXPECT_EQ(LoadSelected, 6);
  Step(PM_START);  // level 6 is closed
  EXPECT_EQ(menu->menustatus, 4);
  Step(PM_TRIANGLE);
  EXPECT_EQ(LoadTop, 0);
  EXPECT_EQ(LoadSelected, 0);
  std::vector<int> window;
  for (int frame = 0; frame < 40; frame++) {
    Step(PM_DOWN);
    window.push_back(LoadTop * 10 + LoadSelected);
  }
  EXPECT_EQ(window[0], 1);
  EXPECT_EQ(window[16], 3);
  EXPECT_EQ(window[31], 26);  // the sixth step: level 6 at the window's foot
  // Reversed at the fast rate: up every 5 frames at once.
  for (int frame = 0; frame < 20; frame++) Step(PM_UP, 0, -9000);
  EXPECT_EQ(LoadTop * 10 + LoadSelected, 22);
  for (int frame = 0; frame < 10; frame++) Step(PM_UP, 0, -9000);
  EXPECT_EQ(LoadTop * 10 + LoadSelected, 0);

  // Square toggles easy access (not with debug functions off).
  LoadSelected = 3;
  ZuvoGame::SetDebugDisabled();
  Step(PM_SQUARE);
  EXPECT_FALSE(ZuvoGame::IsEasyAccess());
  EXPECT_EQ(LoadSelected, 3);
  ZuvoGame::ClrDebugDisabled();
  Step();
  Step(PM_SQUARE);
  EXPECT_TRUE(ZuvoGame::IsEasyAccess());
  EXPECT_TRUE(vkGame.m_GameStateFlags & ZUVO_STATE_OPENED);
  EXPECT_EQ(LoadSelected, 0);
  Step();
  Step(PM_SQUARE);
  EXPECT_FALSE(ZuvoGame::IsEasyAccess());
  EXPECT_TRUE(vkGame.m_GameStateFlags & ZUVO_STATE_OPENED);

  Step(PM_DOWN);
  Step(PM_DOWN);
  Step(PM_START);
  EXPECT_EQ(menu->menustatus, 254);
  EXPECT_TRUE(On(kLoadOff + 1));
  for (int frame = 1; frame < 30; frame++) {
    Step();
    EXPECT_EQ(vkGame.m_DelayedFlags & 1, 0) << frame;
  }
  Step();
  EXPECT_EQ(menu->menustatus, 255);
  EXPECT_EQ(vkGame.m_DelayedFlags & 1, 1);
  EXPECT_STREQ(vkGame.m_szDelayedName, "one");
  EXPECT_TRUE(ZuvoGame::IsDirectLoad());
  vkGame.m_DelayedFlags = 0;
  ZuvoGame::ClrDirectLoad();

  // Cancel: back to the main page after the wait.
  menu->menustatus = 4;
  menu->m_ButtonsDisabled = 0;
  Step(PM_CANCEL);
  EXPECT_EQ(menu->menustatus, 5);
  EXPECT_EQ(Until(0), 30);
  EXPECT_TRUE(Obj<VKBrick>(kMainOn)->IsOnFlag(VKF_ACTIVE));

  // Five levels or fewer: triangle goes to the last level and back.
  Config("#start\nplay\n#levels\n!Menu:play\n!One:one\n!Two:two\n");
  menu->menustatus = 4;
  Step(PM_TRIANGLE);
  EXPECT_EQ(LoadTop * 10 + LoadSelected, 2);
  Step();
  Step(PM_TRIANGLE);
  EXPECT_EQ(LoadTop * 10 + LoadSelected, 0);
}

// The level list's sounds: the move sound with each step, the back sound
// for a level not open, the ok sound for an open one; leaving the page
// brings its two models back to full (m_ModelAlpha 1) when the main page
// comes up.
TEST_F(MenuPages, TheLevelListsSoundsAndTheWayBack) {
  Open(4);
  Config(kLevels);
  ZuvoGame::ClrEasyAccess();
  LoadSelected = LoadTop = 0;
  plat::trace_capture(true);
  plat::trace_take();
  auto sounds = [&]() {
    std::string t = plat::trace_take(), out;
    for (size_t at = t.find("game: menu sound "); at != std::string::npos; at = t.find("game: menu sound ", at + 1))
      out += t.substr(at + 17, t.find('\n', at) - at - 17) + " ";
    return out;
  };
  Step(PM_DOWN);
  Step();
  EXPECT_EQ(sounds(), "95 ");
  EXPECT_EQ(LoadSelected, 1);
  for (int i = 0; i < 30; i++) Step(PM_DOWN);  // steps at once, after 11, 16, 21 and 26 frames
  EXPECT_EQ(LoadSelected, 6);
  EXPECT_EQ(sounds(), "95 95 95 95 95 ");
  Step();
  Step(PM_CROSS);  // closed
  EXPECT_EQ(sounds(), "97 ");
  EXPECT_EQ(menu->menustatus, 4);
  for (VKModel *m : {Obj<VKModel>(kSelectText), Obj<VKModel>(kSelectButton)}) m->m_ModelAlpha = 0.25f;
  Step(PM_CANCEL);
  EXPECT_EQ(sounds(), "97 ");
  EXPECT_EQ(menu->menustatus, 5);
  EXPECT_EQ(Until(0), 30);
  EXPECT_EQ(Obj<VKModel>(kSelectText)->m_ModelAlpha, 1.0f);
  EXPECT_EQ(Obj<VKModel>(kSelectButton)->m_ModelAlpha, 1.0f);
  menu->menustatus = 4;
  LoadSelected = 2;
  Step();
  Step(PM_START);
  EXPECT_EQ(sounds(), "96 ");
  EXPECT_EQ(menu->menustatus, 254);
  plat::trace_capture(false);
}

// What the pages draw themselves with the menu font: the level list's
// window, one row per level in capitals from line 140, a row every 26
// lines, each centred across the 640 of the screen (the choice yellow, an
// open level deep blue, a closed level grey and marked " - LOCKED"); cross
// on a closed level adds, for 50 drawn frames, the red line that says it
// is not open, ten lines under the window; and on the options page
// "IMMORTALITY ENABLED" at (20, 16) while the game's immortality flag is
// set.
TEST_F(MenuPages, TextsDrawnWithTheMenuFont) {
  Open(4);
  Config(kLevels);
  ZuvoGame::ClrEasyAccess();
  LoadSelected = 5;
  LoadTop = 0;
  SpriteLog log;
  Step();
  // Rows 1..5 ("ONE" .. "FIVE") and then, after a step down, 2..6.
  std::vector<int> rows;
  for (const auto &s : log.sprites)
    if (rows.empty() || rows.back() != s.y) rows.push_back(s.y);
  EXPECT_EQ(rows, (std::vector<int>{140, 166, 192, 218, 244}));
  EXPECT_EQ(log.sprites.size(), 3u + 3u + 5u + 4u + 4u);
  EXPECT_EQ(log.sprites.front().x, (640 - 3 * 16) / 2);  // ONE
  EXPECT_EQ(log.sprites.back().r, log.sprites.back().g);
  EXPECT_LT(log.sprites.back().b, log.sprites.back().r);  // FIVE: the choice
  log.sprites.clear();
  Step(PM_DOWN);
  log.sprites.clear();
  Step();
  ASSERT_FALSE(log.sprites.empty());
  EXPECT_EQ(log.sprites.back().y, 244);
  EXPECT_EQ(log.sprites.size(), 3u + 5u + 4u + 4u + 15u);  // TWO .. CLOSED - LOCKED
  EXPECT_LT(log.sprites.back().b, log.sprites.back().r);    // CLOSED: the choice
  EXPECT_EQ(log.sprites.back().x, (640 - 15 * 16) / 2 + 14 * 16);
  Step(PM_UP);
  log.sprites.clear();
  Step();
  ASSERT_EQ(log.sprites.size(), 31u);
  EXPECT_EQ(log.sprites.back().r, log.sprites.back().b);  // CLOSED: grey
  // Sprite colours on the 0..128 scale: half the font's colour.
  EXPECT_EQ(log.sprites.back().r, 95);
  EXPECT_EQ(log.sprites.front().r, 85);  // TWO: pale blue
  EXPECT_EQ(log.sprites.front().g, 107);
  EXPECT_EQ(log.sprites.front().b, 128);

  // Cross on the closed level: the note from the next drawn frame for 50,
  // and nothing loads.
  Step(PM_DOWN);
  Step();
  Step(PM_CROSS);
  EXPECT_EQ(menu->menustatus, 4);
  log.sprites.clear();
  Step();
  const size_t note = std::strlen("NOT OPEN YET: PLAY ON TO REACH IT");
  ASSERT_EQ(log.sprites.size(), 31u + note);
  EXPECT_EQ(log.sprites.back().y, 244 + 26 + 10);
  EXPECT_EQ(log.sprites[31].x, (640 - (int)note * 16) / 2);
  EXPECT_EQ(log.sprites.back().r, 128);  // a light red
  EXPECT_EQ(log.sprites.back().g, 60);
  for (int f = 0; f < 48; f++) Step();
  log.sprites.clear();
  Step();
  EXPECT_EQ(log.sprites.size(), 31u + note);  // the 50th frame
  log.sprites.clear();
  Step();
  EXPECT_EQ(log.sprites.size(), 31u);

  menu->menustatus = 7;
  menu->KXFadeCounter = 0;
  log.sprites.clear();
  vkGame.ClrFlag(VKGAME_IMMORTALITY);
  Step();
  EXPECT_TRUE(log.sprites.empty());
  vkGame.SetFlag(VKGAME_IMMORTALITY);
  Step();
  ASSERT_EQ(log.sprites.size(), 19u);
  EXPECT_EQ(log.sprites[0].x, 20);
  EXPECT_EQ(log.sprites[0].y, 16);
  vkGame.ClrFlag(VKGAME_IMMORTALITY);
}

// The first three options entries: each is reached by steps down (the
// move sound with each), opens its page on cross or START through the Off
// brick with the ok sound, its ring (one of six) and the ring act, sets up
// the page's fields, and after the 30-frame wait its page comes up with its
// first act.
TEST_F(MenuPages, TheOptionsEntriesOpenTheirPages) {
  struct Case {
    int entry;
    int32_t next;  // the wait goes on to
    int on;        // the page's On brick
    int32_t wait;  // the state the wait leaves in
  } cases[] = {
      {0, 16, kLanguageOn, 15},
      {1, 10, kControlsOn, 9},
      {2, 13, kAudioOn, 12},
  };
  plat::trace_capture(true);
  for (const Case &c : cases) {
    Open(6);
    menu->controller_selected = 1;
    menu->oldcontrol = 0;
    menu->language_selected = 3;
    menu->audio_sample = 5;
    menu->audio_cd = 7;
    menu->audio_selected = 2;
    Step();
    ASSERT_EQ(menu->menustatus, 7) << c.entry;
    Sounds();
    for (int k = 0; k < c.entry; k++) {
      Step(PM_DOWN);
      Step();
    }
    EXPECT_EQ(menu->options_selected, c.entry);
    EXPECT_EQ(Sounds(), c.entry == 0 ? "" : c.entry == 1 ? "95 " : "95 95 ");
    Step(c.entry == 1 ? PM_CROSS : PM_START);
    EXPECT_EQ(menu->menustatus, 8) << c.entry;
    EXPECT_EQ(menu->nextmenu, c.next) << c.entry;
    EXPECT_EQ(Sounds(), "96 ") << c.entry;
    for (int i = 0; i < 6; i++)
      EXPECT_EQ(Obj<VKBrick>(kOptionsRing1 + i)->IsOnFlag(VKF_ACTIVE) != 0, i == c.entry) << c.entry << " ring " << i;
    EXPECT_TRUE(On(kOptionsRingAct) && On(kOptionsOff + 1)) << c.entry;
    if (c.entry == 0) {
      EXPECT_EQ(menu->language_selected, 0);
    }
    if (c.entry == 1) {
      EXPECT_EQ(menu->oldcontrol, 1);
    }
    if (c.entry == 2) {
      EXPECT_EQ(menu->audio_sample, 1);
      EXPECT_EQ(menu->audio_cd, 1);
      EXPECT_EQ(menu->audio_selected, 0);
    }
    EXPECT_FALSE(On(c.on + 1)) << c.entry;
    EXPECT_EQ(Until(c.wait), 30) << c.entry;
    EXPECT_TRUE(Obj<VKBrick>(c.on)->IsOnFlag(VKF_ACTIVE)) << c.entry;
    Step();
    EXPECT_EQ(menu->menustatus, c.wait + 1) << c.entry;
    EXPECT_TRUE(On(c.on + 1)) << c.entry;
  }
}

// The vibration entry shows the stored setting on its two boards (0 the
// "off" board, 1 the "on" board, any other value leaves them); its boards
// are dimmed while no pad with vibration is attached and take the plain
// highlight colours once one is; with one attached, cross toggles the
// setting at once, with the ok sound, ring 6 and the 15-frame lock, and the
// page stays.
TEST_F(MenuPages, TheVibrationEntry) {
  struct Shown {
    int32_t stored;
    int off, on;  // norender of the two boards (7: left as it was)
  } shown[] = {{0, 0, 1}, {1, 1, 0}, {2, 7, 7}};
  for (const Shown &c : shown) {
    Open(6);
    vkGame.m_RumblePack = c.stored;
    Obj<JQTextModel>(kRumbleOff)->norender = Obj<JQTextModel>(kRumbleOn)->norender = 7;
    Step();
    Step();
    EXPECT_EQ(NoRender(kRumbleOff), c.off) << c.stored;
    EXPECT_EQ(NoRender(kRumbleOn), c.on) << c.stored;
  }

  // The highlight colours: plain (127 grey, the choice 100, 100, 0) and
  // dimmed (32 grey, the choice 64 grey).
  const std::vector<float> normal{127, 127, 127}, chosen{100, 100, 0}, dimmed{32, 32, 32}, dimChosen{64, 64, 64};
  Open(6);
  vkGame.m_RumblePack = 0;
  plat::trace_capture(true);
  Step();
  Step();
  for (int id : {kRumbleOff, kRumbleOn}) EXPECT_EQ(Colour(id), dimmed) << id;
  for (int i = 0; i < 3; i++) Step(PM_DOWN);
  for (int i = 0; i < 20; i++) Step(PM_DOWN);  // held past the last entry
  EXPECT_EQ(menu->options_selected, 3);
  EXPECT_EQ(Sounds(), "95 95 95 ");
  Step();
  for (int id : {kRumbleOff, kRumbleOn}) EXPECT_EQ(Colour(id), dimChosen) << id;
  menu->attached = 1;  // a pad with vibration
  Step();
  for (int id : {kRumbleOff, kRumbleOn}) EXPECT_EQ(Colour(id), chosen) << id;
  Step(PM_UP);
  Step();
  for (int id : {kRumbleOff, kRumbleOn}) EXPECT_EQ(Colour(id), normal) << id;
  Step(PM_DOWN);
  Sounds();
  for (int32_t want : {1, 0}) {
    Step();
    Step(PM_CROSS);
    EXPECT_EQ(menu->menustatus, 7) << want;
    EXPECT_EQ(vkGame.m_RumblePack, want);
    EXPECT_EQ(menu->options_rumble, want);
    EXPECT_EQ(menu->m_ButtonsDisabled, 15);
    EXPECT_EQ(Sounds(), "96 ") << want;
    for (int i = 0; i < 6; i++) EXPECT_EQ(Obj<VKBrick>(kOptionsRing1 + i)->IsOnFlag(VKF_ACTIVE) != 0, i == 5) << i;
    EXPECT_TRUE(On(kOptionsRingAct));
    Step();
    EXPECT_EQ(NoRender(kRumbleOff), want);
    EXPECT_EQ(NoRender(kRumbleOn), 1 - want);
    for (int i = 0; i < 15; i++) Step();  // the lock
    Obj<VKBrick>(kOptionsRing1 + 5)->Deactivate();
  }
}

// The options page's own text waits for the fade counter (one frame less
// each drawn frame), then comes in the font turned grey (128 of 255: 64 on
// the sprite scale).
TEST_F(MenuPages, TheOptionsTextWaitsForTheFade) {
  Open(7);
  SpriteLog log;
  vkGame.SetFlag(VKGAME_IMMORTALITY);
  auto *font = static_cast<VKFontProps *>(vkGame.GetMapObj(kFont));
  font->m_ColR = 255;
  font->m_ColG = 255;
  font->m_ColB = 255;
  menu->KXFadeCounter = 2;
  std::vector<size_t> drawn;
  std::vector<int> counter;
  for (int f = 0; f < 3; f++) {
    log.sprites.clear();
    Step();
    drawn.push_back(log.sprites.size());
    counter.push_back(menu->KXFadeCounter);
  }
  EXPECT_EQ(drawn, (std::vector<size_t>{0, 0, 19}));
  EXPECT_EQ(counter, (std::vector<int>{1, 0, 0}));
  ASSERT_FALSE(log.sprites.empty());
  EXPECT_EQ(log.sprites[0].r, 64);
  EXPECT_EQ(log.sprites[0].g, 64);
  EXPECT_EQ(log.sprites[0].b, 64);
  vkGame.ClrFlag(VKGAME_IMMORTALITY);
}

// The auto-repeat's two directions: up and down both pressed start down
// and are turned round at once by up held (a held repeat turns round with
// the other way held), and the stick lets go below 4096; left and right
// both pressed go left, and a held repeat keeps its way whatever else is
// held.
TEST_F(MenuPages, TheRepeatsOfThePages) {
  struct Hold {
    uint32_t bits;
    int axis, frames;
  };
  struct Case {
    const char *name;
    bool across;  // the audio page's sample number, else the options entries
    int32_t start;
    std::vector<Hold> holds;
    int32_t end;
  } cases[] = {
      {"up and down", false, 1, {{PM_UP | PM_DOWN, 0, 1}}, 0},  // down first, turned by up held
      {"down, then up held", false, 1, {{PM_DOWN, 0, 1}, {PM_UP, 0, 11}}, 1},
      {"down, then up and down held", false, 1, {{PM_DOWN, 0, 1}, {PM_UP | PM_DOWN, 0, 11}}, 1},
      {"stick held at 4096", false, 0, {{0, 9000, 1}, {0, 4096, 11}}, 2},
      {"stick held at 4095", false, 0, {{0, 9000, 1}, {0, 4095, 11}}, 1},
      {"stick held at -4096", false, 3, {{0, -9000, 1}, {0, -4096, 11}}, 1},
      {"left and right", true, 5, {{PM_LEFT | PM_RIGHT, 0, 1}}, 4},
      {"right, then left held", true, 5, {{PM_RIGHT, 0, 1}, {PM_LEFT, 0, 11}}, 7},
      {"stick across at 4096", true, 5, {{0, 9000, 1}, {0, 4096, 11}}, 7},
      {"stick across at 4095", true, 5, {{0, 9000, 1}, {0, 4095, 11}}, 6},
  };
  for (const Case &c : cases) {
    Open(c.across ? 12 : 6);
    Step();
    Step();
    int32_t &value = c.across ? menu->audio_sample : menu->options_selected;
    value = c.start;
    if (c.across) menu->audio_selected = 0;
    for (const Hold &h : c.holds)
      for (int f = 0; f < h.frames; f++) Step(h.bits, c.across ? h.axis : 0, c.across ? 0 : h.axis);
    EXPECT_EQ(value, c.end) << c.name;
  }
}

// The controls page: the stick goes left beyond -8192 and right beyond
// 8192 (the buttons at once), each change with the move sound, the
// highlight on scheme 1's entry for scheme 1 and on scheme 0's for scheme 0
// and each scheme's descriptions; START stores the scheme with its ring
// (none for the custom scheme 2), the ok sound and the wait that brings the
// options page back.
TEST_F(MenuPages, TheControlSchemesByStickAndButton) {
  struct Case {
    int32_t stored;
    uint32_t bits;
    int h;
    int32_t scheme;
  } cases[] = {
      {0, 0, 0, 0},           {0, 0, -8192, 0},      {0, 0, -8193, 1},  {0, PM_LEFT, 0, 1},
      {0, PM_RIGHT, 9000, 0}, {1, 0, 8192, 1},       {1, 0, 8193, 0},   {1, PM_RIGHT, 0, 0},
      {1, PM_LEFT, -9000, 1}, {2, PM_LEFT, -9000, 2}, {2, PM_RIGHT, 9000, 2},
  };
  plat::trace_capture(true);
  for (const Case &c : cases) {
    std::string name = std::to_string(c.stored) + " " + std::to_string(c.bits) + " " + std::to_string(c.h);
    Open(9);
    vkGame.m_ZuvoControl = c.stored;
    Step();
    ASSERT_EQ(menu->menustatus, 10) << name;
    EXPECT_TRUE(On(kControlsOn + 1)) << name;
    Step();
    Sounds();
    for (int f = 0; f < 3; f++) Step(c.bits, c.h);
    EXPECT_EQ(menu->controller_selected, c.scheme) << name;
    EXPECT_EQ(Sounds(), c.scheme != c.stored ? "95 " : "") << name;
    Step();
    if (c.scheme != c.stored) {
      EXPECT_EQ(On(kControler1 + 1), c.scheme == 1) << name;
      EXPECT_EQ(On(kControler2 + 1), c.scheme == 0) << name;
    }
    EXPECT_EQ(NoRender(169), c.scheme == 0 ? 1 : 0) << name;
    EXPECT_EQ(NoRender(171), c.scheme == 1 ? 1 : 0) << name;
    Step(PM_START);
    EXPECT_EQ(menu->menustatus, 11) << name;
    EXPECT_EQ(menu->nextmenu, 7) << name;
    EXPECT_EQ(vkGame.m_ZuvoControl, c.scheme) << name;
    EXPECT_EQ(Sounds(), "96 ") << name;
    EXPECT_EQ(Obj<VKBrick>(kContRing1)->IsOnFlag(VKF_ACTIVE) != 0, c.scheme == 1) << name;
    EXPECT_EQ(Obj<VKBrick>(kContRing2)->IsOnFlag(VKF_ACTIVE) != 0, c.scheme == 0) << name;
    EXPECT_TRUE(On(kContRingAct) && On(kControlsOff + 1)) << name;
    Obj<VKBrick>(kOptionsOn)->Deactivate();
    EXPECT_EQ(Until(6), 30) << name;
    EXPECT_TRUE(Obj<VKBrick>(kOptionsOn)->IsOnFlag(VKF_ACTIVE)) << name;
  }

  // Circle: back to the options page with the scheme shown on entry.
  Open(9);
  vkGame.m_ZuvoControl = 1;
  Step();
  menu->oldcontrol = 1;
  Step(PM_RIGHT);
  Sounds();
  Step(PM_CANCEL);
  EXPECT_EQ(menu->menustatus, 11);
  EXPECT_EQ(menu->nextmenu, 7);
  EXPECT_EQ(menu->controller_selected, 1);
  EXPECT_EQ(vkGame.m_ZuvoControl, 1);
  EXPECT_EQ(Sounds(), "97 ");
}

// The audio page's lines: its first act on entry; each line highlighted in
// turn (the sound mode's two boards together, the volume's three together),
// the mode shown by its board (mono for 0, stereo for 1) and the volume by
// one of its three (none, low, normal); up and down within the four lines,
// each step with the move sound.
TEST_F(MenuPages, TheAudioPagesLines) {
  struct Case {
    int32_t mode, volume;
  } cases[] = {{0, 0}, {1, 1}, {0, 2}};
  const std::vector<float> normal{127, 127, 127}, chosen{100, 100, 0};
  // The boards lit for each line: text 1, text 2, mono, stereo, none, low, normal.
  const int lit[4][7] = {{1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1}};
  plat::trace_capture(true);
  for (const Case &c : cases) {
    Open(12);
    vkGame.m_AudioVolume = c.volume;
    menu->audio_soundsystem = c.mode;
    menu->audio_selected = 0;
    Step();
    ASSERT_EQ(menu->menustatus, 13);
    EXPECT_TRUE(On(kAudioOn + 1));
    EXPECT_EQ(menu->currentcdtrack, -1);
    for (int i = 0; i < 12; i++) Step(PM_UP);  // held up on the first line
    Sounds();
    for (int line = 0; line < 4; line++) {
      if (line) Step(PM_DOWN);
      Step();
      EXPECT_EQ(menu->audio_selected, line);
      for (int b = 0; b < 7; b++)
        EXPECT_EQ(Colour(kAudioText1 + b), lit[line][b] ? chosen : normal) << "line " << line << " board " << b;
    }
    EXPECT_EQ(Sounds(), "95 95 95 ");
    for (int i = 0; i < 30; i++) Step(PM_DOWN);  // held down on the last line
    EXPECT_EQ(menu->audio_selected, 3);
    EXPECT_EQ(Sounds(), "");
    for (int line = 2; line >= 0; line--) {
      Step(PM_UP);
      Step();
      EXPECT_EQ(menu->audio_selected, line);
    }
    EXPECT_EQ(Sounds(), "95 95 95 ");
    EXPECT_EQ(NoRender(kAudioText1 + 2), c.mode != 0 ? 1 : 0);
    EXPECT_EQ(NoRender(kAudioText1 + 3), c.mode != 1 ? 1 : 0);
    for (int v = 0; v < 3; v++) EXPECT_EQ(NoRender(kAudioText1 + 4 + v), v != c.volume ? 1 : 0) << v;
    // Circle with no test track played: nothing to stop.
    sound.log.clear();
    Step(PM_CANCEL);
    EXPECT_EQ(Until(6), 30);
    EXPECT_EQ(sound.log, (std::vector<std::string>{"stereo " + std::to_string(c.mode)}));
  }
}

// The audio page's numbers: the sample number within 1..20 and the track
// number within 1..23, each step written into its own board; START or
// cross plays the sample's sound (the n-th of the page's twenty) or the
// track of the test list, stopping the track before; the mode toggles
// 0 -> 1 -> 0 on its line only and is sent when the page is left, and the
// volume steps 0 -> 1 -> 2 -> 0 with the music level 0, 500, 1000 at once;
// circle stops the test track (none when none was played) and goes back to
// the options page.
TEST_F(MenuPages, TheAudioPagesNumbersSoundsAndTracks) {
  Open(12);
  vkGame.m_AudioVolume = 0;
  menu->audio_selected = 0;
  menu->audio_sample = menu->audio_cd = 1;
  menu->audio_soundsystem = 0;
  Step();
  Step();
  plat::trace_capture(true);
  Sounds();
  // A reference board for the digits: the second description board (two boxes).
  auto *ref = Obj<JQTextModel>(171);
  auto glyphs = [](JQTextModel *b) {
    return std::vector<float>{b->m_pVertUV[0].u, b->m_pVertUV[0].v, b->m_pVertUV[4].u, b->m_pVertUV[4].v};
  };
  auto shows = [&](int board, int number) {
    PNewMenu::ShowNumber(171, number);
    return glyphs(Obj<JQTextModel>(board)) == glyphs(ref);
  };
  ASSERT_NE(ref->m_pVertUV, nullptr);
  ASSERT_NE(Obj<JQTextModel>(kAudioText1)->m_pVertUV, nullptr);
  for (int i = 0; i < 20; i++) Step(PM_LEFT);  // held below 1
  EXPECT_EQ(menu->audio_sample, 1);
  Step();
  for (int i = 0; i < 2; i++) {
    Step(PM_RIGHT);
    Step();
  }
  EXPECT_EQ(menu->audio_sample, 3);
  EXPECT_TRUE(shows(kAudioText1, 3));
  EXPECT_EQ(Sounds(), "");  // steps of a number are silent
  Step(PM_START);
  Step();
  Step(PM_CONFIRM);  // the confirm flag
  Step();
  EXPECT_EQ(Sounds(), std::to_string(kSample1 + 2) + " " + std::to_string(kSample1 + 2) + " ");
  for (int i = 0; i < 120; i++) Step(PM_RIGHT);
  EXPECT_EQ(menu->audio_sample, 20);
  EXPECT_TRUE(shows(kAudioText1, 20));
  Step();
  Step(PM_START);
  EXPECT_EQ(Sounds(), std::to_string(kSample1 + 19) + " ");
  EXPECT_TRUE(sound.log.empty());

  // The tracks, one a step.
  Step(PM_DOWN);
  Step();
  Sounds();
  const int tracks[23] = {21, 8, 4, 17, 1, 40, 10, 19, 76, 5, 39, 2, 20, 24, 27, 22, 26, 37, 9, 32, 6, 33, 31};
  std::vector<std::string> want;
  for (int cd = 1; cd <= 23; cd++) {
    if (cd > 1) {
      Step(PM_RIGHT);
      Step();
      want.push_back("stop " + std::to_string(tracks[cd - 2]));
    }
    if (cd > 1) {
      EXPECT_TRUE(shows(kAudioText1 + 1, cd)) << cd;
    }
    Step(PM_START);
    Step();
    want.push_back("play " + std::to_string(tracks[cd - 1]));
  }
  EXPECT_EQ(sound.log, want);
  EXPECT_EQ(Sounds(), "");  // no sample sound on the track line
  EXPECT_TRUE(shows(kAudioText1, 20));
  for (int i = 0; i < 30; i++) Step(PM_RIGHT);  // held past 23
  EXPECT_EQ(menu->audio_cd, 23);
  Step();
  for (int i = 0; i < 150; i++) Step(PM_LEFT);
  EXPECT_EQ(menu->audio_cd, 1);
  EXPECT_TRUE(shows(kAudioText1 + 1, 1));
  sound.log.clear();

  // The mode, on its own line only.
  Step(PM_DOWN);
  Step();
  Sounds();
  std::vector<int32_t> modes;
  for (int i = 0; i < 3; i++) {
    Step(PM_START);
    modes.push_back(menu->audio_soundsystem);
    Step();
    EXPECT_EQ(NoRender(kAudioText1 + 2), menu->audio_soundsystem != 0 ? 1 : 0) << i;
    EXPECT_EQ(NoRender(kAudioText1 + 3), menu->audio_soundsystem != 1 ? 1 : 0) << i;
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(Sounds(), "96 96 96 ");
  EXPECT_TRUE(sound.log.empty());

  // The volume, on its line, leaves the mode alone.
  Step(PM_DOWN);
  Step();
  Sounds();
  std::vector<int32_t> volumes;
  for (int i = 0; i < 4; i++) {
    Step(PM_CROSS);
    volumes.push_back(menu->audio_volume);
    Step();
    for (int v = 0; v < 3; v++) EXPECT_EQ(NoRender(kAudioText1 + 4 + v), v != menu->audio_volume ? 1 : 0) << i;
  }
  EXPECT_EQ(volumes, (std::vector<int32_t>{1, 2, 0, 1}));
  EXPECT_EQ(menu->audio_soundsystem, 1);
  EXPECT_EQ(vkGame.m_AudioVolume, 1);
  EXPECT_EQ(Sounds(), "96 96 96 96 ");
  EXPECT_EQ(sound.log, (std::vector<std::string>{"volume 500", "volume 1000", "volume 0", "volume 500"}));
  sound.log.clear();

  // Circle stops the last test track.
  Step(PM_CANCEL);
  EXPECT_EQ(menu->menustatus, 14);
  EXPECT_EQ(menu->nextmenu, 7);
  EXPECT_EQ(Sounds(), "97 ");
  EXPECT_EQ(Until(6), 30);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"stop 31", "stereo 1"}));
}

// The language page's sounds and its way back: the move sound with each
// step, the ok sound once for a choice (none with the page switch), the
// back sound and no change on circle; either way the page goes back to the
// options page after the wait.
TEST_F(MenuPages, TheLanguagePagesSoundsAndWayBack) {
  plat::trace_capture(true);
  for (bool cancel : {false, true}) {
    Open(15);
    vkGame.m_Language = 1;
    Step();
    ASSERT_EQ(menu->menustatus, 16);
    EXPECT_TRUE(On(kLanguageOn + 1));
    Sounds();
    Step(PM_DOWN);
    Step();
    EXPECT_EQ(Sounds(), "95 ");
    Step(cancel ? PM_CANCEL : PM_CROSS);
    EXPECT_EQ(menu->menustatus, 17) << cancel;
    EXPECT_EQ(menu->nextmenu, 7) << cancel;
    EXPECT_EQ(vkGame.m_Language, cancel ? 1 : 2) << cancel;
    EXPECT_EQ(Sounds(), cancel ? "97 " : "96 ") << cancel;
    EXPECT_TRUE(On(kLanguageOff + 1)) << cancel;
    Obj<VKBrick>(kOptionsOn)->Deactivate();
    EXPECT_EQ(Until(6), 30) << cancel;
    EXPECT_EQ(Sounds(), "") << cancel;
    EXPECT_TRUE(Obj<VKBrick>(kOptionsOn)->IsOnFlag(VKF_ACTIVE)) << cancel;
  }
  vkGame.m_Language = vkGame.m_SettingsFlags = 0;
}

// The level select as it comes up from the main page: the choice of the
// last visit is kept but moved up to the nearest open level (the first at
// worst) and into the list; the font is white while the entry wait runs;
// the first drawn list has no note on a level not open, even when one was
// showing as the page was left.
TEST_F(MenuPages, TheLevelSelectComesUpOnAnOpenLevel) {
  struct Case {
    const char *levels;
    int32_t before, after;
  } cases[] = {
      {kLevels, 3, 3},
      {kLevels, 6, 5},   // the closed last level
      {kLevels, 9, 5},   // past the list's end
      {"#start\nplay\n#levels\n!Menu:play\nOne:one\nTwo:two\nThree:three\n", 3, 0},
      {"#start\nplay\n#levels\n!Menu:play\n!One:one\nTwo:two\nThree:three\n", 3, 1},
  };
  SpriteLog log;
  for (const Case &c : cases) {
    Open(4);
    Config(c.levels);
    ZuvoGame::ClrEasyAccess();
    LoadSelected = 6;
    LoadTop = 2;
    // A note on a level not open showing as the page is left.
    if (std::strcmp(c.levels, kLevels) == 0) {
      Step();
      Step(PM_CROSS);
      ASSERT_EQ(menu->menustatus, 4);
    }
    LoadSelected = c.before;
    menu->menustatus = 2;
    menu->nextmenu = 4;
    menu->KXFadeCounter = 1;
    Step();
    ASSERT_EQ(menu->menustatus, 3) << c.before;
    EXPECT_EQ(LoadSelected, c.after) << c.before;
    auto *font = static_cast<VKFontProps *>(vkGame.GetMapObj(kFont));
    font->m_ColR = 3;
    font->m_ColG = 4;
    font->m_ColB = 5;
    Step();
    EXPECT_EQ((int)font->m_ColR, 255);
    EXPECT_EQ((int)font->m_ColG, 255);
    EXPECT_EQ((int)font->m_ColB, 255);
    log.sprites.clear();
    ASSERT_EQ(Until(4), 29) << c.before;  // its last frame draws the list first
    ASSERT_FALSE(log.sprites.empty()) << c.before;
    EXPECT_LE(log.sprites.back().y, 140 + 4 * 26) << c.before;  // a row of the list, no note under it
    EXPECT_LE(LoadTop, LoadSelected) << c.before;
    EXPECT_GE(LoadTop, LoadSelected - 4) << c.before;
  }
}

// The level list's ends and its looks: held down on the last level it
// stays (no move sound); with five levels triangle goes to the last and
// back; while the fade counter runs the page only counts it down; the names
// are drawn in capitals and the font is left white; the level chosen loads
// with every text board switched off.
TEST_F(MenuPages, TheLevelListsEndsAndLooks) {
  Open(4);
  Config(kLevels);
  ZuvoGame::ClrEasyAccess();
  LoadSelected = LoadTop = 0;
  SpriteLog log;
  plat::trace_capture(true);
  Sounds();
  std::vector<int32_t> chosen;
  for (int f = 0; f < 60; f++) {
    Step(PM_DOWN);
    chosen.push_back(LoadSelected);
  }
  EXPECT_EQ(chosen[26], 5);
  EXPECT_EQ(chosen[31], 6);
  for (int f = 31; f < 60; f++) EXPECT_EQ(chosen[f], 6) << f;
  EXPECT_EQ(Sounds(), "95 95 95 95 95 95 ");
  EXPECT_EQ(LoadTop, 2);
  auto *font = static_cast<VKFontProps *>(vkGame.GetMapObj(kFont));
  EXPECT_EQ((int)font->m_ColR, 255);
  EXPECT_EQ((int)font->m_ColG, 255);
  EXPECT_EQ((int)font->m_ColB, 255);

  // Capitals: the first row as the font draws "TWO".
  Step();
  log.sprites.clear();
  Step();
  ASSERT_GE(log.sprites.size(), 3u);
  std::vector<SpriteLog::Sprite> row(log.sprites.begin(), log.sprites.begin() + 3);
  log.sprites.clear();
  log.RenderText(0, 0, "TWO", font);
  ASSERT_EQ(log.sprites.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(row[i].sx, log.sprites[i].sx) << i;
    EXPECT_EQ(row[i].sy, log.sprites[i].sy) << i;
  }

  // The fade counter: two frames of nothing, triangle unread.
  menu->KXFadeCounter = 2;
  for (int f = 0; f < 2; f++) {
    log.sprites.clear();
    Step(f == 0 ? PM_TRIANGLE : 0);
    EXPECT_TRUE(log.sprites.empty()) << f;
    EXPECT_EQ(menu->KXFadeCounter, 1 - f);
  }
  EXPECT_EQ(LoadSelected, 6);
  log.sprites.clear();
  Step();
  EXPECT_FALSE(log.sprites.empty());

  // Five levels: the last, then back to the first.
  Config("#start\nplay\n#levels\n!Menu:play\n!One:one\n!Two:two\n!Three:three\n!Four:four\n");
  LoadSelected = LoadTop = 0;
  Step(PM_TRIANGLE);
  EXPECT_EQ(LoadTop * 10 + LoadSelected, 4);
  Step();
  Step(PM_TRIANGLE);
  EXPECT_EQ(LoadTop * 10 + LoadSelected, 0);

  // Loading: every text board off.
  Step(PM_DOWN);
  Step();
  for (int id : {kAudioText1, kLangText1, kRumbleOff}) ASSERT_TRUE(Obj<VKBrick>(id)->IsOnFlag(VKF_ACTIVE)) << id;
  Step(PM_START);
  EXPECT_EQ(Until(255), 30);
  for (int id : {kAudioText1, kLangText1, kRumbleOff}) EXPECT_FALSE(Obj<VKBrick>(id)->IsOnFlag(VKF_ACTIVE)) << id;
  vkGame.m_DelayedFlags = 0;
  ZuvoGame::ClrDirectLoad();
}

// The language page lays out again, in the game's language, the text
// boards under bricks without an active act: on entry from the page's own
// bricks on, and over the whole world when it is left, so that they read in
// the language chosen.
TEST_F(MenuPages, TheLanguagePageLaysOutIdleBoardsInTheLanguage) {
  Open(-1);  // the boards laid out in language 0 in the first frame
  auto glyphs = [this](int id) {
    JQTextModel *b = Obj<JQTextModel>(id);
    return std::vector<float>{b->m_pVertUV[0].u, b->m_pVertUV[0].v, b->m_pVertUV[4].u, b->m_pVertUV[4].v};
  };
  auto reads = [&](int number) {
    PNewMenu::ShowNumber(kAudioText1, number);
    return glyphs(171) == glyphs(kAudioText1);
  };
  Frame();
  ASSERT_NE(Obj<JQTextModel>(171)->m_pVertUV, nullptr);
  ASSERT_NE(Obj<JQTextModel>(kAudioText1)->m_pVertUV, nullptr);
  EXPECT_TRUE(reads(0));
  // Frames of the level for a board laid out again to show its text.
  auto settle = [&](int number) {
    for (int f = 0; f < 100; f++) {
      if (reads(number)) return f;
      Frame();
    }
    return -1;
  };
  vkGame.m_Language = 2;
  menu->menustatus = 15;
  Step();
  ASSERT_EQ(menu->menustatus, 16);
  EXPECT_GE(settle(22), 0);
  Step(PM_UP);
  Step();
  Step(PM_UP);
  Step();
  ASSERT_EQ(menu->language_selected, 0);
  Step(PM_CROSS);
  EXPECT_EQ(vkGame.m_Language, 0);
  EXPECT_EQ(Until(6), 30);
  EXPECT_GE(settle(0), 0);
  vkGame.m_Language = vkGame.m_SettingsFlags = 0;
}

}  // namespace pmenuopts_test
}  // namespace
