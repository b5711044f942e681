// The menu's small chained acts: the pad readers, the option acts, the
// player and game-file acts and the memory-card acts, each driven frame by
// frame on a small level, with the acts they activate leaving marks.
#include "GAME/frontend/pmenuacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/frontend/pmenu.h"
#include "GAME/dialog/textmodel.h"
#include "GAME/core/vkmcard.h"
#include "PS2/ps2mc.h"
#include "VK/vkinput.h"

namespace {
namespace pmenuacts_test {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCross = 0x2000000 | 0x20000, kTriangle = 0x10000000 | 0x40000;
constexpr uint32_t kStart = 0x400000, kSelect = 0x80;

class MenuActs : public Game {
 protected:
  void Hold(uint32_t bits, int h = 0, int v = 0) {
    In()->buttonold = In()->button;
    In()->button = bits;
    In()->axis[PM_AXIS_H] = h;
    In()->axis[PM_AXIS_V] = v;
  }
  bool On(int id) {
    VKBase *o = VKBase::GetObj(id);
    return o && o->IsOnFlag(VKF_ACTIVE);
  }
  // Marks of the keys left since the last call, in the order of `keys`.
  std::vector<std::string> MarksOf(const std::vector<std::string> &keys) {
    std::vector<std::string> out;
    for (const auto &k : keys)
      if (Marked(k.c_str())) out.push_back(k);
    return out;
  }
  template <class P>
  P &Props(int id) {
    return *static_cast<P *>(Obj<VKAct>(id)->GetProps());
  }
  static std::string Board(int id, const std::string &text, const std::string &acts = "") {
    return "  child JQTextModel " + std::to_string(id) + "\n    flags 0x12\n    prop JQTextModel.text text \"" + text +
           "\"\n    prop JQTextModel.dispw int 12\n    prop JQTextModel.disph int 1\n" +
           "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n" + acts + "  end\n";
  }
};

const std::vector<std::string> kPadKeys = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "Start", "Back", "Select", "Cheat"};

// A reader 10 with every action wired to a mark act 20 + i.
std::string PadLevel(const char *cls = "PCheckJoy") {
  std::string s = "world VKWorld 1\n  flags 0x12\n  act " + std::string(cls) + " 10\n";
  if (std::string(cls) == "PCheckJoy")
    for (size_t i = 0; i < kPadKeys.size(); i++)
      s += "    prop PCheckJoy.m_Action_" + kPadKeys[i] + " id " + std::to_string(20 + i) + "\n";
  else
    s += "    prop PCustomizeControl.m_Action_Up id 20\n    prop PCustomizeControl.m_Action_Down id 21\n";
  s += "  end\n";
  for (size_t i = 0; i < kPadKeys.size(); i++) s += MarkAct(20 + (int)i, kPadKeys[i].c_str());
  return s + "end\n";
}

}  // namespace

// --- pad readers ----------------------------------------------------------------------------

// One press per case on a fresh activation: what fires, with targets
// unwired (0) or naming nothing (999) falling through to the next check.
TEST_F(MenuActs, TheReaderFiresOneActionInItsOrder) {
  Play(PadLevel());
  auto *joy = Obj<PCheckJoy>(10);
  auto &t = Props<PCheckJoyProps>(10);
  struct Case {
    const char *what;
    uint32_t held, pressed;  // held before, held now
    std::vector<std::pair<VKPropID *, int32_t>> wiring;
    std::vector<std::string> fired;
  } cases[] = {
      {"cross fires A before Select", 0, kCross, {}, {"A"}},
      {"cross without A fires Select", 0, kCross, {{&t.m_Action_A, 0}}, {"Select"}},
      {"triangle fires Y before Back", 0, kTriangle, {}, {"Y"}},
      {"triangle with Y naming nothing fires Back", 0, kTriangle, {{&t.m_Action_Y, 999}}, {"Back"}},
      {"START and SELECT held fire Cheat", kSelect, kStart | kSelect | PM_UP, {}, {"Cheat"}},
      {"without Cheat a new START is Start", kSelect, kStart | kSelect, {{&t.m_Action_Cheat, 0}}, {"Start"}},
      {"a new UP fires Up at once", 0, PM_UP | kCross, {}, {"Up"}},
      {"an unresolved Up falls through to A", 0, PM_UP | kCross, {{&t.m_Action_Up, 999}}, {"A"}},
      {"circle and square", 0, 0x4000000, {}, {"B"}},
      {"held, not new: nothing", kCross, kCross, {}, {}},
  };
  for (Case &c : cases) {
    std::vector<std::pair<VKPropID *, int32_t>> saved;
    for (auto &w : c.wiring) {
      saved.push_back({w.first, (int32_t)*w.first});
      *w.first = w.second;
    }
    Hold(c.held);
    joy->Activate(1);
    Hold(c.pressed);
    joy->Execute();
    EXPECT_EQ(MarksOf(kPadKeys), c.fired) << c.what;
    EXPECT_EQ(On(10), c.fired.empty()) << c.what;
    joy->Deactivate(1);
    for (auto &s : saved) *s.first = s.second;
  }
  // Nothing wired: never fires, stays active.
  for (VKPropID *a : {&t.m_Action_Up, &t.m_Action_Down, &t.m_Action_Left, &t.m_Action_Right, &t.m_Action_A,
                      &t.m_Action_B, &t.m_Action_X, &t.m_Action_Y, &t.m_Action_Start, &t.m_Action_Back,
                      &t.m_Action_Select, &t.m_Action_Cheat})
    *a = 0;
  Hold(0);
  joy->Activate(1);
  for (uint32_t bits : {(uint32_t)PM_UP, kCross, kStart | kSelect, 0x4000000u}) {
    Hold(bits, 9000, 9000);
    joy->Execute();
    Hold(0);
    joy->Execute();
  }
  EXPECT_TRUE(On(10));
  EXPECT_TRUE(MarksOf(kPadKeys).empty());
}

// A stick held from activation fires through the repeat counter on the
// 10th executed frame, one before the main counter would; exactly -8192 is
// not pushed; a button held at activation and let go before the delay does
// not fire, pressed again it fires at once; the main counter stops at 1000.
TEST_F(MenuActs, HeldDirectionsRepeatAfterTheDelay) {
  Play(PadLevel());
  auto *joy = Obj<PCheckJoy>(10);
  auto run = [&](uint32_t bits, int v, int frames) {
    for (int f = 1; f <= frames; f++) {
      Hold(bits, 0, v);
      joy->Execute();
      if (!On(10)) return f;
    }
    return 0;
  };
  Hold(0, 0, -9000);
  joy->Activate(1);
  EXPECT_EQ(joy->m_nRepeatType, PCJ_STICK_UP);
  EXPECT_EQ(run(0, -9000, 20), 10);
  EXPECT_EQ(MarksOf(kPadKeys), std::vector<std::string>{"Up"});
  // Pushed only after activation: the main counter, in the 11th frame.
  Hold(0);
  joy->Activate(1);
  EXPECT_EQ(run(0, -9000, 20), 11);
  EXPECT_TRUE(Marked("Up"));
  Hold(0, 0, -8192);
  joy->Activate(1);
  EXPECT_EQ(joy->m_nRepeatCounter, 0);
  EXPECT_EQ(run(0, -8192, 30), 0);
  joy->Deactivate(1);
  // The DOWN button held at activation, let go after 5 frames, pressed again.
  Hold(PM_DOWN);
  joy->Activate(1);
  EXPECT_EQ(joy->m_nRepeatType, PCJ_DOWN_BUTTON);
  EXPECT_EQ(run(PM_DOWN, 0, 5), 0);
  EXPECT_EQ(run(0, 0, 20), 0);
  EXPECT_EQ(run(PM_DOWN, 0, 1), 1);
  EXPECT_TRUE(Marked("Down"));
  // Left active long: the main counter stops at 1000 and a pushed stick fires at once.
  Hold(0);
  joy->Activate(1);
  EXPECT_EQ(run(0, 0, 1200), 0);
  EXPECT_EQ(joy->m_MainCounter, 1000);
  Hold(0, 9000, 0);
  joy->Execute();
  EXPECT_TRUE(Marked("Right"));
}

// The target is activated before the reader deactivates itself: a chain
// from the target back to the reader finds it still active and leaves it
// inactive.
TEST_F(MenuActs, AChainBackToTheReaderLeavesItInactive) {
  Play("world VKWorld 1\n  flags 0x12\n  act PCheckJoy 10\n    prop PCheckJoy.m_Action_A id 20\n"
       "    prop PCheckJoy.m_Sound_A id 77\n  end\n"
       "  act VKSetStorage 20\n    prop VKAct.m_OnActivate id 10\n    prop VKSetStorage.m_Key text \"A\"\n"
       "    prop VKSetStorage.m_Type int 1\n  end\nend\n");
  auto *joy = Obj<PCheckJoy>(10);
  Hold(0);
  joy->Activate(1);
  Hold(kCross);
  joy->Execute();
  EXPECT_TRUE(Marked("A"));
  EXPECT_FALSE(On(10));
}

// PCustomizeControl activated with the stick pushed waits until every
// direction is let go (exactly 8192 is not let go), keeps that wait across
// activations, then fires while a direction is held (not only newly).
TEST_F(MenuActs, TheCustomReaderWaitsForReleaseThenFiresWhileHeld) {
  Play(PadLevel("PCustomizeControl"));
  auto *rd = Obj<PCustomizeControl>(10);
  Hold(0, 0, 9000);
  rd->Activate(1);
  EXPECT_EQ(rd->release, 1);
  Hold(0, 0, 9000);
  rd->Execute();
  Hold(0, 8192, 0);
  rd->Execute();
  EXPECT_EQ(rd->release, 1);
  rd->Deactivate(1);
  Hold(0);
  rd->Activate(1);
  EXPECT_EQ(rd->release, 1);  // survives the activation
  rd->Execute();              // released: no action read in this frame
  EXPECT_EQ(rd->release, 0);
  EXPECT_TRUE(On(10));
  Hold(PM_DOWN | PM_LEFT);
  rd->Execute();
  EXPECT_TRUE(Marked("Down"));
  EXPECT_FALSE(On(10));
  Hold(PM_DOWN | PM_LEFT);  // held on: the next activation waits again
  rd->Activate(1);
  Hold(0, 0, -8192);
  rd->Execute();
  EXPECT_EQ(rd->release, 1);
  Hold(0, 0, -8000);
  rd->Execute();
  Hold(PM_UP | PM_DOWN);
  rd->Execute();
  EXPECT_EQ(MarksOf(kPadKeys), std::vector<std::string>{"Up"});
}

// --- option acts ----------------------------------------------------------------------------

// Test acts activate the id matching the setting (one with id 0 activates
// nothing) and deactivate; other control schemes activate nothing.
TEST_F(MenuActs, TestActsActivateTheCurrentSetting) {
  Play("world VKWorld 1\n  flags 0x12\n"
       "  act PTestControlType 10\n    prop PTestControlType.m_TypeA id 20\n    prop PTestControlType.m_TypeB id 21\n"
       "    prop PTestControlType.m_TypeCustom id 22\n  end\n"
       "  act PTestVibrationMode 11\n    prop PTestVibrationMode.m_Enabled id 20\n  end\n"
       "  act PTestScreenSize 12\n    prop PTestScreenSize.m_4x3 id 20\n    prop PTestScreenSize.m_16x9 id 21\n  end\n" +
       MarkAct(20, "first") + MarkAct(21, "second") + MarkAct(22, "third") + "end\n");
  const std::vector<std::string> keys = {"first", "second", "third"};
  struct Case {
    int act;
    int32_t *setting;
    int32_t value;
    std::vector<std::string> fired;
  } cases[] = {
      {10, &vkGame.m_ZuvoControl, 0, {"first"}},   {10, &vkGame.m_ZuvoControl, 1, {"second"}},
      {10, &vkGame.m_ZuvoControl, 2, {"third"}},   {10, &vkGame.m_ZuvoControl, 3, {}},
      {11, &vkGame.m_RumblePack, 1, {"first"}},    {11, &vkGame.m_RumblePack, 0, {}},
      {12, &vkGame.m_ScreenSize, 0, {"first"}},    {12, &vkGame.m_ScreenSize, 1, {"second"}},
  };
  for (const Case &c : cases) {
    *c.setting = c.value;
    Obj<VKAct>(c.act)->Activate(1);
    EXPECT_EQ(MarksOf(keys), c.fired) << c.act << " " << c.value;
    EXPECT_FALSE(On(c.act));
  }
}

// Offsets step and clamp to +-40 / +-160 and are applied in every case;
// the volume comes from the first digits of the board's current-language
// text, clamped to 10; a text without digits changes nothing; the video
// mode toggles from the mode shown now; auto-save stays active.
TEST_F(MenuActs, SetActsWriteAndApplyTheSettings) {
  Play("world VKWorld 1\n  flags 0x12\n  act PSetScreenOffset 10\n    prop PSetScreenOffset.m_Value int 10\n  end\n" +
       Board(30, "VOL 7", "    act PSetBGMVolume 31\n    end\n    act PSetSFXVolume 32\n    end\n") +
       "  act PSetVideoMode 11\n    prop PSetVideoMode.m_Mode int 1\n  end\n"
       "  act PSetAutoSave 12\n  end\n  act PSetVibrationMode 13\n    prop PSetVibrationMode.m_Mode int 1\n  end\n"
       "  act PSetControlType 14\n    prop PSetControlType.m_Type int 2\n  end\nend\n");
  vkGame.m_ScreenOffsetX = vkGame.m_ScreenOffsetY = 0;
  auto &off = Props<PSetScreenOffsetProps>(10);
  std::vector<int> ys;
  for (int i = 0; i < 5; i++) {
    Obj<VKAct>(10)->Activate(1);
    ys.push_back(vkGame.m_ScreenOffsetY);
  }
  EXPECT_EQ(ys, (std::vector<int>{-10, -20, -30, -40, -40}));
  off.m_Type = 3;
  off.m_Value = 500;
  Obj<VKAct>(10)->Activate(1);
  EXPECT_EQ(vkGame.m_ScreenOffsetX, 160);
  vkGame.m_ScreenOffsetY = -99;  // out of range: any type re-applies the clamped offsets
  off.m_Type = 9;
  Obj<VKAct>(10)->Activate(1);
  EXPECT_EQ(vkGame.m_ScreenOffsetY, -40);
  off.m_Type = 4;
  Obj<VKAct>(10)->Activate(1);
  EXPECT_EQ(vkGame.m_ScreenOffsetX + vkGame.m_ScreenOffsetY, 0);

  struct Vol {
    std::string text;
    int language;
    int32_t bgm;
  } vols[] = {{"VOL 12", 0, 10}, {"VOL 7", 0, 7}, {"LEVEL", 0, 7}, {"99999999999", 0, 10}};
  vkGame.m_BGMVolume = 3;
  for (const Vol &v : vols) {
    Obj<JQTextModel>(30)->Reset(const_cast<char *>(v.text.c_str()));
    Obj<VKAct>(31)->Activate(1);
    Obj<VKAct>(32)->Activate(1);
    EXPECT_EQ(vkGame.m_BGMVolume, v.bgm) << v.text;
    EXPECT_EQ(vkGame.m_SEVolume, v.bgm) << v.text;
    EXPECT_FALSE(On(31));
  }
  // Another language reads its own text.
  static_cast<JQTextModelProps *>(Obj<JQTextModel>(30)->GetProps())->text1.Set("NIVEAU 2");
  vkGame.m_Language = 1;
  Obj<VKAct>(31)->Activate(1);
  vkGame.m_Language = 0;
  EXPECT_EQ(vkGame.m_BGMVolume, 2);

  const int mode = vkGame.IsInPAL60HzMode();
  Obj<VKAct>(11)->Activate(1);
  Obj<VKAct>(11)->Activate(1);
  EXPECT_EQ(vkGame.IsInPAL60HzMode(), mode);  // the switch happens later
  Obj<VKAct>(12)->Activate(1);
  EXPECT_TRUE(ZuvoGame::IsAutoSave());
  EXPECT_TRUE(On(12));
  Props<PSetAutoSaveProps>(12).m_Type = 1;
  Obj<VKAct>(12)->Activate(1);  // still active: nothing
  EXPECT_TRUE(ZuvoGame::IsAutoSave());
  ZuvoGame::ClrAutoSave();
  Obj<VKAct>(13)->Activate(1);
  Obj<VKAct>(14)->Activate(1);
  EXPECT_EQ(vkGame.m_RumblePack, 0);
  EXPECT_EQ(vkGame.m_ZuvoControl, 2);
  Props<PSetControlTypeProps>(14).m_Type = 5;
  Obj<VKAct>(14)->Activate(1);
  EXPECT_EQ(vkGame.m_ZuvoControl, 2);
  vkGame.m_ZuvoControl = 0;
  vkGame.m_RumblePack = 1;
}

// --- player and game-file acts --------------------------------------------------------------

// Typing on three initials: the third letter is announced, a fourth
// shifts, delete empties from the back, end needs all three.
TEST_F(MenuActs, InitialsTypingTable) {
  struct Case {
    const char *before;
    char key;
    const char *after;
    int result;
  } cases[] = {
      {"...", 'A', "A..", 0}, {"AB.", 'C', "ABC", 1}, {"ABC", 'D', "BCD", 0}, {"ABC", '.', "BC.", 0},
      {"A..", '!', "...", 0}, {"AB.", '!', "A..", 0}, {"ABC", '!', "AB.", 0}, {"AB.", '#', "AB.", 0},
      {"ABC", '#', "ABC", 2}, {"A.C", 'X', "AXC", 0},
  };
  for (const Case &c : cases) {
    char s[3] = {c.before[0], c.before[1], c.before[2]};
    EXPECT_EQ(PMenuTypeInitial(s, c.key), c.result) << c.before << c.key;
    EXPECT_EQ(std::string(s, 3), c.after) << c.before << c.key;
  }
}

namespace {

// Letter boards A, B, C and END at x = 100, 110, 120, 130, a sector brick 40
// moved onto one of them, the initials board 50 and the acts: 60 the click
// (m_JumpToEnd 71, m_End 72, m_UsedInitials 73), 61 PCreatePlayer on 50
// (m_Ok 74, m_Error 75), 62 PDeleteGame on 50, slot boards 80 and 81 with
// PSetPlayerName 82 / PLoadGame 83 (slot 1) and PSetPlayerName 84 (slot 3).
std::string InitialsLevel() {
  auto letter = [](int id, const char *text, const char *text9, int x) {
    return "  child JQTextModel " + std::to_string(id) + "\n    flags 0x12\n    prop JQTextModel.text text \"" +
           text + "\"\n    prop JQTextModel.text9 text \"" + text9 + "\"\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 " +
           std::to_string(x) + " 0 0\n  end\n";
  };
  std::string s = "world VKWorld 1\n  flags 0x12\n";
  s += letter(41, "A", "A", 100) + letter(42, "B", "B", 110) + letter(43, "C", "C", 120) + letter(44, "END", "", 130);
  s += "  child VKBrick 40\n    flags 0x12\n  end\n";
  s += "  child JQTextModel 50\n    flags 0x12\n    prop JQTextModel.text text \"...\"\n  end\n";
  s += "  act PTitleInitials 60\n    prop PTitleInitials.m_Mode int 4\n    prop PTitleInitials.m_Sector id 40\n"
       "    prop PTitleInitials.m_JQTextModel id 50\n    prop PTitleInitials.m_JumpToEnd id 71\n"
       "    prop PTitleInitials.m_End id 72\n    prop PTitleInitials.m_UsedInitials id 73\n  end\n";
  s += "  act PCreatePlayer 61\n    prop PCreatePlayer.m_PlayerNameJQTextModel id 50\n"
       "    prop PCreatePlayer.m_Ok id 74\n    prop PCreatePlayer.m_Error id 75\n  end\n";
  s += "  act PDeleteGame 62\n    prop PDeleteGame.m_NameText id 50\n    prop PDeleteGame.m_Ok id 74\n  end\n";
  s += "  child JQTextModel 80\n    flags 0x12\n    prop JQTextModel.text text \"x\"\n"
       "    act PSetPlayerName 82\n      prop PSetPlayerName.m_SlotNumber int 1\n    end\n"
       "    act PLoadGame 83\n      prop PLoadGame.m_SlotNumber int 1\n      prop PLoadGame.m_LoadAction id 74\n"
       "      prop PLoadGame.m_EmptyAction id 76\n      prop PLoadGame.m_LoadError id 75\n    end\n  end\n";
  s += "  child JQTextModel 81\n    flags 0x12\n    prop JQTextModel.text text \"x\"\n"
       "    act PSetPlayerName 84\n      prop PSetPlayerName.m_SlotNumber int 3\n"
       "      prop PSetPlayerName.m_EmptyAction id 76\n    end\n  end\n";
  for (auto [id, key] : {std::pair{71, "third"}, {72, "end"}, {73, "used"}, {74, "ok"}, {75, "error"}, {76, "empty"}})
    s += MarkAct(id, key);
  return s + "end\n";
}

}  // namespace

// Clicks on A, B, C, END give "ABC" (the third announced, then the end);
// PCreatePlayer writes ZUVO_ABC; END again finds the initials used; slot 1
// shows "1. ABC", slot 3 is empty; loading slot 1 loads ABC; deleting
// removes the file.
TEST_F(MenuActs, InitialsToPlayerFileAndBack) {
  Play(InitialsLevel());
  Frame();
  const std::vector<std::string> keys = {"third", "end", "used", "ok", "error", "empty"};
  auto click = [&](float x) {
    Obj<VKBrick>(40)->mtx.m_Value.t.x = x;
    Obj<VKBrick>(40)->SetFlag(VKF_MTXDIRTY);
    Frame();
    Obj<VKAct>(60)->Activate(1);
    return MarksOf(keys);
  };
  auto text = [&](int id) { return std::string(PMenuBoardText(Obj<JQTextModel>(id))); };
  EXPECT_TRUE(click(100).empty());
  EXPECT_TRUE(click(130).empty());  // END with one letter: nothing
  EXPECT_TRUE(click(110).empty());
  EXPECT_EQ(click(120), std::vector<std::string>{"third"});
  EXPECT_EQ(text(50), "ABC");
  EXPECT_EQ(click(130), std::vector<std::string>{"end"});
  Obj<VKAct>(61)->Activate(1);
  EXPECT_EQ(MarksOf(keys), std::vector<std::string>{"ok"});
  EXPECT_TRUE(fs::exists(SaveFile("ZUVO_ABC")));
  EXPECT_STREQ(vkGame.GetPlayer(), "ABC");
  EXPECT_EQ(click(130), std::vector<std::string>{"used"});
  EXPECT_EQ(click(-500), std::vector<std::string>{});  // no letter: '.' drops the first
  EXPECT_EQ(text(50), "BC.");
  Obj<JQTextModel>(50)->Reset(const_cast<char *>("ABC"));

  Obj<VKAct>(82)->Activate(1);
  EXPECT_EQ(text(80), "1. ABC");
  Obj<VKAct>(84)->Activate(1);
  EXPECT_EQ(MarksOf(keys), std::vector<std::string>{"empty"});
  vkGame.SetPlayer("");
  Obj<VKAct>(83)->Activate(1);
  EXPECT_EQ(MarksOf(keys), std::vector<std::string>{"ok"});
  EXPECT_STREQ(vkGame.GetPlayer(), "ABC");

  Obj<VKAct>(62)->Activate(1);
  EXPECT_EQ(MarksOf(keys), std::vector<std::string>{"ok"});
  EXPECT_FALSE(fs::exists(SaveFile("ZUVO_ABC")));
  EXPECT_STREQ(vkGame.GetPlayer(), "");
  Obj<VKAct>(83)->Activate(1);  // no players now: slot 1 is empty
  EXPECT_EQ(MarksOf(keys), std::vector<std::string>{"empty"});
  Obj<JQTextModel>(50)->Reset(const_cast<char *>("AB"));
  Obj<VKAct>(62)->Activate(1);  // a two-character name: nothing
  Obj<VKAct>(61)->Activate(1);  // too short to name a player
  EXPECT_EQ(MarksOf(keys), std::vector<std::string>{"error"});
}

// With no player and six player files: no player, no slot, start or
// continue, and the combined id, in that order.
TEST_F(MenuActs, PlayerInfoWithSixFilesAndNoPlayer) {
  std::string s = "world VKWorld 1\n  flags 0x12\n  act PPlayerInfo 10\n";
  const char *names[] = {"m_NoPlayerSelected", "m_PlayerSelected", "m_SaveSlotAvailable", "m_SaveSlotNotAvailable",
                         "m_Start", "m_Continue", "m_NoPlayer_And_NoSlot", "m_NoPlayer_And_SlotOk",
                         "m_PlayerOk_And_NoSlot", "m_PlayerOk_And_SlotOk"};
  for (int i = 0; i < 10; i++) s += "    prop PPlayerInfo." + std::string(names[i]) + " id " + std::to_string(20 + i) + "\n";
  s += "  end\n";
  std::string order;
  for (int i = 0; i < 10; i++) s += MarkAct(20 + i, names[i]);
  Play(s + "end\n");
  for (const char *p : {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"}) {
    vkGame.SetPlayer(p);
    ASSERT_EQ(vkGame.SaveGameState(), 1);
  }
  vkGame.SetPlayer("");
  Obj<VKAct>(10)->Activate(1);
  std::vector<std::string> fired;
  for (const char *n : names)
    if (Marked(n)) fired.push_back(n);
  const std::string access = vkGame.IsLevelAccessible(1) ? "m_Continue" : "m_Start";
  EXPECT_EQ(fired, (std::vector<std::string>{"m_NoPlayerSelected", "m_SaveSlotNotAvailable", access,
                                             "m_NoPlayer_And_NoSlot"}));
}

// --- memory-card acts -----------------------------------------------------------------------

// The card watch reports in its first frame, then each change once.
TEST_F(MenuActs, TheCardWatchReportsEachChangeOnce) {
  Play("world VKWorld 1\n  flags 0x12\n  act PCheckMemoryCard 10\n    prop PCheckMemoryCard.m_Inserted int 20\n"
       "    prop PCheckMemoryCard.m_Removed id 21\n  end\n" +
       MarkAct(20, "in") + MarkAct(21, "out") + "end\n");
  vkGame.SetPlayer("ABC");
  ASSERT_EQ(vkGame.SaveGameState(), 1);  // the save directory is there
  for (int i = 0; i < 8; i++) PS2C_Poll();
  Obj<VKAct>(10)->Activate(1);
  std::vector<std::string> seen;
  for (int f = 0; f < 40; f++) {
    if (f == 10) plat::mc_remove();
    if (f == 25) plat::mc_insert();
    PS2C_Poll();
    Obj<VKAct>(10)->Execute();
    for (const char *k : {"in", "out"})
      if (Marked(k)) seen.push_back(std::to_string(f) + " " + k);
  }
  ASSERT_EQ(seen.size(), 3u) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[0], "0 in");
  EXPECT_EQ(seen[1].substr(seen[1].find(' ')), " out");
  EXPECT_EQ(seen[2].substr(seen[2].find(' ')), " in");
  EXPECT_TRUE(On(10));
}

// The entry rule as a table over card x player x type, through
// PCheckStatus (which ids) and PColorizeJQTextSpec (which colour).
TEST_F(MenuActs, EntriesAreEnabledOrDimmedByCardAndPlayer) {
  Play("world VKWorld 1\n  flags 0x12\n  act PCheckStatus 10\n    prop PCheckStatus.m_True id 20\n"
       "    prop PCheckStatus.m_False id 21\n    prop PCheckStatus.m_StartNoSave id 22\n  end\n" +
       Board(30, "NEW GAME",
             "    act PColorizeJQTextSpec 31\n      prop PColorizeJQTextSpec.m_Status int 1\n"
             "      prop PColorizeJQTextSpec.m_Red_On_1 real 1\n      prop PColorizeJQTextSpec.m_Red_Off_1 real 0.25\n"
             "      prop PColorizeJQTextSpec.m_Red_On_0 real 9\n    end\n") +
       MarkAct(20, "true") + MarkAct(21, "false") + MarkAct(22, "nosave") + "end\n");
  const std::vector<std::string> keys = {"true", "false", "nosave"};
  struct Case {
    bool card, player;
    int type;
    const char *status;  // PCheckStatus's id
    float red;           // the board's colour, 0 for none written
  } cases[] = {
      {true, false, 0, "false", 0.25f}, {true, true, 0, "true", 1},    {false, true, 0, "true", 1},
      {false, false, 0, "nosave", 1},   {true, false, 1, "false", 0.25f}, {false, false, 1, "true", 1},
      {false, false, 2, "false", 0.25f}, {true, false, 2, "true", 1},   {false, true, 2, "true", 1},
      {true, true, 3, "", -1},
  };
  auto *bt = static_cast<JQTextModelProps *>(Obj<JQTextModel>(30)->GetProps());
  for (const Case &c : cases) {
    Card(c.card ? "" : "removed");
    for (int i = 0; i < 8; i++) PS2C_Poll();
    vkGame.SetPlayer(c.player ? "ABC" : "");
    Props<PCheckStatusProps>(10).m_Type = c.type;
    Obj<VKAct>(10)->Activate(1);
    EXPECT_EQ(MarksOf(keys), c.status[0] ? std::vector<std::string>{c.status} : std::vector<std::string>{})
        << c.card << c.player << c.type;
    EXPECT_FALSE(On(10));
    Props<PColorizeJQTextSpecProps>(31).m_Type = c.type;
    bt->colr = -1.0f;
    Obj<VKAct>(31)->Activate(1);
    Obj<VKAct>(31)->Execute();
    EXPECT_EQ((float)bt->colr, c.red) << c.card << c.player << c.type;
    bt->colr = -1.0f;
    Obj<VKAct>(31)->Execute();  // nothing changed: no new colour
    EXPECT_EQ((float)bt->colr, -1.0f);
    Obj<VKAct>(31)->Deactivate(1);
  }
  // Start game with card and player is On; taking the card out keeps On;
  // dropping the player with the card in switches Off.
  Card("");
  for (int i = 0; i < 8; i++) PS2C_Poll();
  vkGame.SetPlayer("ABC");
  Props<PColorizeJQTextSpecProps>(31).m_Type = 0;
  Obj<VKAct>(31)->Activate(1);
  Obj<VKAct>(31)->Execute();
  EXPECT_EQ((float)bt->colr, 1.0f);
  plat::mc_remove();
  for (int i = 0; i < 8; i++) PS2C_Poll();
  Obj<VKAct>(31)->Execute();
  EXPECT_EQ((float)bt->colr, 1.0f);
  plat::mc_insert();
  for (int i = 0; i < 8; i++) PS2C_Poll();
  vkGame.SetPlayer("");
  Obj<VKAct>(31)->Execute();
  EXPECT_EQ((float)bt->colr, 0.25f);
}

}  // namespace pmenuacts_test
}  // namespace
