// The front end through the program, driven by pad scripts: the main page
// of the menu (auto-repeat, the lock, the options switch and the game
// start), the title loop with its idle time, and the start-up levels (the
// card check with the save directory and its icon, the card problem page,
// the count-down and the 50/60 Hz choice). Every fixture level has a watch
// act on its world root, so each executed frame begins with a
// "watch 2 frame N" line; the menu writes a "menu STATE SELECTION" line in
// every frame it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/padscript.h"

namespace {
namespace frontend_test {

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The game lines of each executed frame (by the watch lines), with the
// button word read in it ("buttons" lines name their own frame).
struct Frames {
  std::map<int, std::vector<std::string>> lines;
  std::map<int, uint32_t> word;  // frame -> word from that frame on
  uint32_t WordAt(int frame) const {
    uint32_t w = 0;
    for (const auto &[f, v] : word)
      if (f <= frame) w = v;
    return w;
  }
  // Frames with a line starting with the prefix.
  std::vector<int> With(const std::string &prefix) const {
    std::vector<int> out;
    for (const auto &[f, ls] : lines)
      for (const std::string &l : ls)
        if (l.rfind(prefix, 0) == 0) {
          out.push_back(f);
          break;
        }
    return out;
  }
  // The frame's line starting with the prefix, without it ("" when none).
  std::string Line(int frame, const std::string &prefix) const {
    auto it = lines.find(frame);
    if (it == lines.end()) return "";
    for (const std::string &l : it->second)
      if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
    return "";
  }
};

// The frames of the first run of the level.
Frames ByFrame(const ZuvoRun &r, const std::string &level) {
  Frames out;
  int frame = -1;
  bool in = false;
  for (const std::string &l : r.game) {
    if (l.rfind("start " + level + ".VKE ", 0) == 0) in = true;
    if (!in) continue;
    if (l.rfind("stop ", 0) == 0) break;
    int n = 0;
    unsigned w = 0;
    if (std::sscanf(l.c_str(), "watch 2 frame %d", &n) == 1) {
      frame = n;
      continue;
    }
    if (std::sscanf(l.c_str(), "buttons 0x%x in frame %d", &w, &n) == 2) {
      out.word[n] = w;
      continue;
    }
    if (frame >= 0) out.lines[frame].push_back(l);
  }
  return out;
}

const char kWatch[] = "  act VKTestWatch 2\n    flags 0x2\n  end\n";

std::string Script(const std::string &name, const tools::PadScriptWriter &w) {
  std::string path = testutil::scratch_dir("pad_" + name) + "/pad.txt";
  EXPECT_TRUE(w.Save(path));
  return path;
}

// --- the main page ------------------------------------------------------------------------

// The menu level: the main page's On brick 60 (up from the start), its
// entries 61..64 with their highlight acts 71..74, the Off brick 65 with
// its act 75, the options On brick 66 with its act 76, the start brick 67,
// the sounds 80 (move), 81 (cancel), 82 (ok). The menu act 50 starts 20
// frames into the level (the wait 51).
const char kMenuLevel[] =
    "level menu\n"
    "world VKWorld 1\n  flags 0x12\n"
    "  act VKTestWatch 2\n    flags 0x2\n  end\n"
    "  child VKBrick 60\n    flags 0x12\n    act VKAct 70\n    end\n  end\n"
    "  child VKBrick 61\n    flags 0x12\n    act VKAct 71\n    end\n  end\n"
    "  child VKBrick 62\n    flags 0x12\n    act VKAct 72\n    end\n  end\n"
    "  child VKBrick 63\n    flags 0x12\n    act VKAct 73\n    end\n  end\n"
    "  child VKBrick 64\n    flags 0x12\n    act VKAct 74\n    end\n  end\n"
    "  child VKBrick 65\n    flags 0x10\n    act TRTestMark 75\n    end\n  end\n"
    "  child VKBrick 66\n    flags 0x10\n    act TRTestMark 76\n    end\n  end\n"
    "  child VKBrick 67\n    flags 0x10\n  end\n"
    "  child VKSound 80\n    flags 0x12\n  end\n"
    "  child VKSound 81\n    flags 0x12\n  end\n"
    "  child VKSound 82\n    flags 0x12\n  end\n"
    "  child VKBrick 40\n    flags 0x12\n"
    "    act VKWait 51\n      flags 0x2\n      prop VKWait.m_FlyBack int 20\n      prop VKWait.m_OnEnd id 50\n    end\n"
    "    act PNewMenu 50\n"
    "      prop PNewMenu.m_MainMenuOn id 60\n      prop PNewMenu.m_MainMenuOff id 65\n"
    "      prop PNewMenu.m_OptionsOn id 66\n      prop PNewMenu.m_ChangeToStart id 67\n"
    "      prop PNewMenu.m_MainSprite1 id 61\n      prop PNewMenu.m_MainSprite2 id 62\n"
    "      prop PNewMenu.m_MainSprite3 id 63\n      prop PNewMenu.m_MainSprite4 id 64\n"
    "      prop PNewMenu.m_MoveSound id 80\n      prop PNewMenu.m_CancelSound id 81\n"
    "      prop PNewMenu.m_OkSound id 82\n"
    "    end\n  end\nend\n";

// The game passes through level "two" before the menu, which makes it the
// level the game is in.
std::string MenuDisc() {
  return MakeDisc("front_menu", "#start\nmenu\n#loader\nboot\n#levels\n!Menu:menu\nOne:one\nTwo:two\n",
                  "level boot\nworld VKWorld 1\n  flags 0x12\n"
                  "  act VKLoad 3\n    flags 0x2\n    prop VKLoad.m_FileName text \"two\"\n  end\nend\n"
                  "level one\nworld VKWorld 1\n  flags 0x12\nend\n"
                  "level two\nworld VKWorld 1\n  flags 0x12\n"
                  "  act VKLoad 3\n    flags 0x2\n    prop VKLoad.m_FileName text \"menu\"\n  end\nend\n" +
                      std::string(kMenuLevel));
}

// The menu's frames from its first: state, selection, button word, sounds.
struct MenuFrame {
  int frame, state, selected;
  uint32_t word;
  std::vector<std::string> sounds;
};

std::vector<MenuFrame> MenuFrames(const Frames &f) {
  std::vector<MenuFrame> out;
  for (const auto &[n, ls] : f.lines) {
    MenuFrame m{n, 0, 0, f.WordAt(n), {}};
    bool menu = false;
    for (const std::string &l : ls) {
      if (std::sscanf(l.c_str(), "menu %d %d", &m.state, &m.selected) == 2) menu = true;
      if (l.rfind("menu sound ", 0) == 0) m.sounds.push_back(l.substr(11));
    }
    if (menu) out.push_back(m);
  }
  return out;
}

}  // namespace

// Down held on the main page: entries 1, 2 and 3 at +0, +11 and +16 of the
// hold, a move sound each, then nothing; cross on entry 0 inside the
// 15-frame lock is ignored; START on entry 2 opens the options page on the
// wait's 30th frame.
TEST(FrontEnd, MainPageMovesLocksAndOpensTheOptions) {
  std::string disc = MenuDisc();
  tools::PadScriptWriter pad;
  // The menu runs from about frame 21 of its level; the level starts a few
  // frames into the run (the loader, level two).
  pad.Buttons(27, plat::PAD_CROSS).Buttons(28, 0);
  pad.Buttons(50, plat::PAD_DOWN).Buttons(80, 0);
  pad.Buttons(84, plat::PAD_UP).Buttons(85, 0);
  pad.Buttons(88, plat::PAD_START).Buttons(89, 0);
  ZuvoRun r = RunZuvo(disc, {"--input", Script("menu_moves", pad)}, 140);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<MenuFrame> m = MenuFrames(ByFrame(r, "menu"));
  ASSERT_GT(m.size(), 100u) << Lines(r.game);
  EXPECT_EQ(m[0].state, 0);  // the main page was up: entered at once
  EXPECT_EQ(m[1].state, 1);
  // The cross press: inside the lock, on entry 0, ignored.
  size_t cross = 0;
  while (cross < m.size() && !(m[cross].word & 0x2000000)) cross++;
  ASSERT_LT(cross, m.size());
  EXPECT_LT(cross, 15u) << "the cross came after the lock";
  size_t down = 0;
  while (down < m.size() && !(m[down].word & 0x4000)) down++;
  ASSERT_LT(down, m.size());
  for (size_t i = 0; i < down; i++) {
    EXPECT_EQ(m[i].state, 1 - (i == 0)) << i;
    EXPECT_EQ(m[i].selected, 0) << i;
  }
  EXPECT_EQ(Find(r.lines, "game: menu starts"), -1);
  // Down held: the frames of the moves, each with one move sound.
  std::vector<int> moves, sounds;
  for (size_t i = down; i < m.size() && (m[i].word & 0x4000); i++) {
    if (m[i].selected != m[i - 1].selected) moves.push_back((int)(i - down));
    for (const std::string &s : m[i].sounds) {
      EXPECT_EQ(s, "80") << i;
      sounds.push_back((int)(i - down));
    }
  }
  EXPECT_EQ(moves, (std::vector<int>{0, 11, 16}));
  EXPECT_EQ(sounds, moves);
  // Up once to entry 2, where START (read directly) opens the options.
  size_t start = down;
  while (start < m.size() && !(m[start].word & 0x400000)) start++;
  ASSERT_LT(start + 31, m.size());
  EXPECT_EQ(m[start - 1].selected, 2);
  EXPECT_EQ(m[start].state, 2);
  EXPECT_EQ(m[start].sounds, (std::vector<std::string>{"82"}));
  for (size_t i = start; i < start + 29; i++) EXPECT_EQ(m[i].state, 2) << i - start;
  EXPECT_EQ(m[start + 30].state, 6);  // the wait's 30th frame after the press
  // The main page's Off act went on with the press.
  EXPECT_NE(Find(r.lines, "game: mark 75 in frame " + std::to_string(m[start].frame)), -1) << Lines(r.game);
}

// START on entry 0 (read directly, inside the lock) starts the game: the
// level the game is in is requested 32 frames later, and loaded.
TEST(FrontEnd, MainPageStartLoadsTheGamesLevel32FramesLater) {
  std::string disc = MenuDisc();
  tools::PadScriptWriter pad;
  pad.Buttons(27, plat::PAD_START).Buttons(28, 0).Buttons(40, plat::PAD_START).Buttons(41, 0);
  ZuvoRun r = RunZuvo(disc, {"--input", Script("menu_start", pad)}, 120);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::vector<MenuFrame> m = MenuFrames(ByFrame(r, "menu"));
  size_t start = 0;
  while (start < m.size() && !(m[start].word & 0x400000)) start++;
  ASSERT_LE(start + 33, m.size()) << Lines(r.game);
  EXPECT_LT(start, 15u);
  EXPECT_EQ(m[start].state, 253);
  for (size_t i = start; i < start + 32; i++) EXPECT_EQ(m[i].state, 253) << i - start;
  EXPECT_EQ(m[start + 32].state, 255);
  int starts = Find(r.lines, "game: menu starts ");
  ASSERT_NE(starts, -1);
  EXPECT_EQ(r.lines[starts], "game: menu starts two");
  EXPECT_EQ(Select(r.game, "menu starts ").size(), 1u);
  EXPECT_NE(Find(r.lines, "game: start two.VKE", starts), -1) << Lines(r.game);
}

// --- the title ----------------------------------------------------------------------------------

namespace {

// The title level: the first logo 10 (up at the start), the second 11 from
// frame 21, the title 12 from frame 41 (the timeline act 5); the loop act
// 20 (its end fires the mark 23), the menu brick 13 with its acts 21
// (first) and 22; the idle act 30 with m_Secs 2, fading in with the mark
// 31 and out with the mark 32.
std::string TitleDisc() {
  return MakeDisc("front_title", "#start\ntitle\n#loader\ntitle\n#levels\n!Title:title\n",
                  "level title\nworld VKWorld 1\n  flags 0x12\n" + std::string(kWatch) +
                      "  child VKBrick 10\n    flags 0x12\n  end\n"
                      "  child VKBrick 11\n    flags 0x10\n  end\n"
                      "  child VKBrick 12\n    flags 0x10\n  end\n"
                      "  child VKBrick 13\n    flags 0x10\n    act TRTestMark 21\n    end\n"
                      "    act TRTestMark 22\n    end\n  end\n"
                      "  act KQActivate 5\n    flags 0x2\n    prop KQActivate.m_SetProps int 0\n"
                      "    prop KQActivate.m_Action1 id 11\n    prop KQActivate.m_Deact1 id 10\n"
                      "    prop KQActivate.m_Timer1 int 20\n"
                      "    prop KQActivate.m_Action2 id 12\n    prop KQActivate.m_Deact2 id 11\n"
                      "    prop KQActivate.m_Timer2 int 40\n  end\n"
                      "  act PMenuLoop 20\n    flags 0x2\n    prop PMenuLoop.m_Torv id 10\n"
                      "    prop PMenuLoop.m_Kel id 11\n    prop PMenuLoop.m_Title id 12\n"
                      "    prop PMenuLoop.m_Menu id 13\n    prop VKAct.m_OnDeactivate id 23\n  end\n"
                      "  act TRTestMark 23\n  end\n"
                      "  act PMenuIdle 30\n    flags 0x2\n    prop PMenuIdle.m_Secs int 2\n"
                      "    prop PMenuIdle.m_FadeIn id 31\n    prop PMenuIdle.m_FadeOut id 32\n  end\n"
                      "  act TRTestMark 31\n  end\n  act TRTestMark 32\n  end\nend\n");
}

}  // namespace

// START at a logo does nothing; 60 quiet drawn frames after the last input
// the idle act starts its fade-in, and the next press reverses it; START at
// the title fades the music, opens the menu brick and its first act only
// and ends the loop.
TEST(FrontEnd, TitleOpensTheMenuAndIdleTimeStartsTheAttract) {
  std::string disc = TitleDisc();
  tools::PadScriptWriter pad;
  pad.Buttons(30, plat::PAD_START).Buttons(31, 0);     // the second logo is up
  pad.Buttons(140, plat::PAD_CROSS).Buttons(141, 0);   // after the fade-in
  pad.Buttons(150, plat::PAD_START).Buttons(151, 0);   // the title is up
  pad.Buttons(160, plat::PAD_START).Buttons(161, 0);   // the loop has ended
  ZuvoRun r = RunZuvo(disc, {"--input", Script("title", pad)}, 180);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  Frames f = ByFrame(r, "title");
  // The bricks the loop sees, in order, and START ignored at the logo.
  EXPECT_EQ(Select(r.game, "title loop shows "), (std::vector<std::string>{"10", "11", "12"})) << Lines(r.game);
  std::vector<int> ignored = f.With("title loop ignores start");
  ASSERT_EQ(ignored.size(), 1u) << Lines(r.game);
  EXPECT_TRUE(f.WordAt(ignored[0]) & 0x400000);
  int title = f.With("title loop shows 12")[0];
  EXPECT_GT(title, ignored[0]);
  // The fade-in: the 60th drawn frame counted from the frame of the last
  // input (that frame included), marked as it runs in the next frame.
  std::vector<int> in = f.With("title idle, fade in 31"), marks = f.With("mark 31");
  ASSERT_EQ(in.size(), 1u) << Lines(r.game);
  int lastInput = ignored[0];
  while (f.WordAt(lastInput + 1) != 0) lastInput++;
  EXPECT_EQ(in[0] - lastInput + 1, 60);
  ASSERT_EQ(marks.size(), 1u);
  // The next press reverses it: the fade-out act starts.
  std::vector<int> out = f.With("title idle ends, fade out 32");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(f.WordAt(out[0]) & 0x2000000);
  EXPECT_EQ(f.With("mark 32").size(), 1u);
  // START at the title: the music fades, the menu brick and its first act
  // come on, the loop ends (its target fires) and sees no more START.
  std::vector<int> opens = f.With("title loop fades the music, opens menu 13");
  ASSERT_EQ(opens.size(), 1u) << Lines(r.game);
  EXPECT_TRUE(f.WordAt(opens[0]) & 0x400000);
  EXPECT_EQ(f.With("mark 21"), opens);
  EXPECT_TRUE(f.With("mark 22").empty());
  EXPECT_EQ(f.With("mark 23"), opens);
  EXPECT_EQ(f.With("title loop").back(), opens[0]);
}

// --- the start-up levels ----------------------------------------------------------------------

namespace {

// Our own icon: 76024 bytes of a pattern.
std::vector<uint8_t> Icon() {
  std::vector<uint8_t> b(76024);
  for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)(i * 7 + (i >> 9));
  return b;
}

// The start-up level: the first card check 10 after the card driver's
// first look at the card (the wait 9; ready: the mark 11; not: the problem
// act 20), the problem act with its slots 1..9 as the marks
// 21..29, ready at once 30 (the save set-up 40), the first-time mark 31,
// ready 32, skipped 33; the save set-up ends with the mark 41.
std::string CardDisc(const std::string &name) {
  std::string s = "level start\nworld VKWorld 1\n  flags 0x12\n" + std::string(kWatch) +
                  "  act VKWait 9\n    flags 0x2\n    prop VKWait.m_FlyBack int 10\n    prop VKWait.m_OnEnd id 10\n"
                  "  end\n"
                  "  act CheckMCFirst 10\n    prop CheckMCFirst.m_Start id 11\n"
                  "    prop CheckMCFirst.m_CheckMC id 20\n  end\n  act TRTestMark 11\n  end\n"
                  "  act InitMemCard 20\n";
  for (int i = 1; i <= 9; i++)
    s += "    prop InitMemCard.m_Slot" + std::to_string(i) + " id " + std::to_string(20 + i) + "\n";
  s += "    prop InitMemCard.m_StartOK_Imm id 40\n    prop InitMemCard.m_DoItFirst id 31\n"
       "    prop InitMemCard.m_StartOK id 32\n    prop InitMemCard.m_StartNOTOK id 33\n  end\n";
  for (int id = 21; id <= 33; id++)
    if (id != 30) s += "  act TRTestMark " + std::to_string(id) + "\n  end\n";
  s += "  act PS2SaveInit 40\n    prop VKAct.m_OnDeactivate id 41\n  end\n  act TRTestMark 41\n  end\nend\n";
  std::string dir = MakeDisc(name, "#start\nstart\n#loader\nstart\n#levels\n!Start:start\n", s);
  DiscWriter(dir).file("zuvo.ico", Icon());
  return dir;
}

std::string EmptyCard(const std::string &name) {
  std::string card = testutil::scratch_dir("card_" + name);
  fs::remove_all(card);
  fs::create_directories(card);
  return card;
}

}  // namespace

// An empty card: the first check finds no save directory, the problem act
// finds the card ready at once, and the save set-up writes the icon as it
// is on the disc, its 964-byte description and the six game-state files.
TEST(FrontEnd, StartUpMakesTheSaveDirectoryOnAnEmptyCard) {
  std::string disc = CardDisc("front_card"), card = EmptyCard("front_card");
  ZuvoRun r = RunZuvo(disc, {"--card", card}, 30);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  Frames f = ByFrame(r, "start");
  EXPECT_TRUE(f.With("mark 11").empty());
  EXPECT_EQ(f.With("mark 41").size(), 1u) << Lines(r.game);
  for (int id = 21; id <= 33; id++) EXPECT_TRUE(f.With("mark " + std::to_string(id)).empty()) << id;
  fs::path dir = fs::path(card) / "ZAVURE-27381";
  std::vector<unsigned char> icon = testutil::read_file((dir / "zuvo1.ico").string());
  std::vector<uint8_t> want = Icon();
  EXPECT_TRUE(icon == std::vector<unsigned char>(want.begin(), want.end()));
  std::vector<unsigned char> sys = testutil::read_file((dir / "icon.sys").string());
  ASSERT_EQ(sys.size(), 964u);
  EXPECT_EQ(std::string(sys.begin(), sys.begin() + 4), "PS2D");
  int others = 0;
  for (const auto &e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename();
    if (n != "zuvo1.ico" && n != "icon.sys") others++;
  }
  EXPECT_EQ(others, 6);
  EXPECT_EQ(r.result.err.find("Error"), std::string::npos) << r.result.err;
}

// A save directory name taken by something that is no folder (a plain
// file, a link to the card's root): the first check does not find the card
// ready, the save set-up says the directory is missing instead of ready and
// writes nothing, neither beside the file nor in the card's root.
TEST(FrontEnd, ASaveDirectoryThatIsNoFolderIsNotReady) {
  for (const char *kind : {"file", "link"}) {
    SCOPED_TRACE(kind);
    std::string name = std::string("front_nodir_") + kind;
    std::string disc = CardDisc(name), card = EmptyCard(name);
    fs::path dir = fs::path(card) / "ZAVURE-27381";
    if (std::string(kind) == "file")
      testutil::write_text(dir.string(), "no folder");
    else
      fs::create_directory_symlink(".", dir);
    ZuvoRun r = RunZuvo(disc, {"--card", card}, 30);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    Frames f = ByFrame(r, "start");
    EXPECT_TRUE(f.With("mark 11").empty()) << "ready at the first check";
    EXPECT_EQ(f.With("mark 41").size(), 1u) << Lines(r.game);
    EXPECT_EQ(Find(r.game, "card save directory ready"), -1) << Lines(r.game);
    EXPECT_NE(Find(r.game, "card save directory missing"), -1) << Lines(r.game);
    EXPECT_NE(r.debug.find("Error : no save directory /ZAVURE-27381"), std::string::npos) << r.debug;
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(card)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"ZAVURE-27381"});
  }
}

// The card taken out: the first-time and no-card marks at once; cross
// (0x80000) during the 60 frames of the wait is ignored, a new press after
// it goes on without saving.
TEST(FrontEnd, StartUpWithoutACardWaitsThenSkips) {
  std::string disc = CardDisc("front_nocard"), card = EmptyCard("front_nocard");
  tools::PadScriptWriter pad;
  // The problem act starts in frame 11: cross in its 60th frame, then again
  // in its 62nd.
  pad.Buttons(69, plat::PAD_CROSS).Buttons(70, 0).Buttons(71, plat::PAD_CROSS).Buttons(72, 0);
  ZuvoRun r = RunZuvo(disc, {"--card", card, "--card-state", "removed", "--input", Script("nocard", pad)}, 90);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  Frames f = ByFrame(r, "start");
  std::vector<int> first = f.With("mark 31"), slot7 = f.With("mark 27");
  ASSERT_EQ(first.size(), 1u) << Lines(r.game);
  EXPECT_EQ(slot7, first);
  // The problem act runs from its first frame; the wait is over in its 61st.
  int begin = f.With("card start state 1")[0];
  int early = -1, late = -1;
  for (const auto &[n, w] : f.word)
    if (w & 0x80000) (early < 0 ? early : late) = n;
  ASSERT_GE(late, 0);
  EXPECT_EQ(early - begin + 1, 60) << "the first press must fall in the wait's last frame";
  EXPECT_GE(late - begin + 1, 61);
  std::vector<int> skipped = f.With("mark 33");
  ASSERT_EQ(skipped.size(), 1u) << Lines(r.game);
  EXPECT_GT(skipped[0], late);
  EXPECT_LE(skipped[0], late + 2);
  EXPECT_TRUE(f.With("mark 32").empty());
  EXPECT_TRUE(f.With("mark 41").empty());
  EXPECT_FALSE(fs::exists(fs::path(card) / "ZAVURE-27381"));
}

namespace {

// The count-down act 10 on the board 11 (m_Delay 2, its end the mark 12)
// from the level's start; the 50/60 Hz choice 20 from frame 31 (its
// activation the mark 29), its entries 21..23, confirms 24..26.
std::string CountDisc() {
  return MakeDisc("front_count", "#start\nstart\n#loader\nstart\n#levels\n!Start:start\n",
                  "level start\nworld VKWorld 1\n  flags 0x12\n" + std::string(kWatch) +
                      "  act PTestCounter 10\n    flags 0x2\n    prop PTestCounter.m_Delay int 2\n"
                      "    prop PTestCounter.m_TextModel id 11\n    prop VKAct.m_OnDeactivate id 12\n  end\n"
                      "  act TRTestMark 12\n  end\n"
                      "  child JQTextModel 11\n    flags 0x12\n    prop JQTextModel.text text \"5\"\n"
                      "    prop JQTextModel.dispw int 1\n    prop JQTextModel.disph int 1\n"
                      "    prop JQTextModel.charw int 16\n    prop JQTextModel.charh int 16\n  end\n"
                      "  child VKBrick 21\n    flags 0x12\n  end\n  child VKBrick 22\n    flags 0x12\n  end\n"
                      "  child VKBrick 23\n    flags 0x12\n  end\n"
                      "  child VKBrick 3\n    flags 0x12\n"
                      "    act VKWait 4\n      flags 0x2\n      prop VKWait.m_FlyBack int 30\n"
                      "      prop VKWait.m_OnEnd id 20\n    end\n"
                      "    act PFreqMenu 20\n      prop PFreqMenu.m_50Hz id 21\n      prop PFreqMenu.m_60Hz id 22\n"
                      "      prop PFreqMenu.m_Test id 23\n      prop PFreqMenu.m_50HzAct id 24\n"
                      "      prop PFreqMenu.m_60HzAct id 25\n      prop PFreqMenu.m_TestAct id 26\n"
                      "      prop VKAct.m_OnActivate id 29\n    end\n  end\n"
                      "  act TRTestMark 24\n  end\n  act TRTestMark 25\n  end\n  act TRTestMark 26\n  end\n"
                      "  act TRTestMark 29\n  end\nend\n");
}

}  // namespace

// The count-down with m_Delay 2 shows 5, 4, 3 and 2 and fires in its 12th
// frame; the stick held right from before the choice opens reaches the
// test entry in the choice's 12th frame, and cross confirms it.
TEST(FrontEnd, CountDownAndTheFrequencyChoice) {
  std::string disc = CountDisc();
  tools::PadScriptWriter pad;
  pad.LeftStick(10, 255, 128).LeftStick(60, 128, 128).Buttons(62, plat::PAD_CROSS).Buttons(63, 0);
  ZuvoRun r = RunZuvo(disc, {"--input", Script("count", pad)}, 70);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  Frames f = ByFrame(r, "start");
  std::string shown;
  for (const auto &[n, ls] : f.lines)
    for (const std::string &l : ls)
      if (l.rfind("count-down ", 0) == 0) shown += std::to_string(n) + ":" + l.substr(11) + " ";
  EXPECT_EQ(shown, "1:5 3:4 6:3 9:2 12:1 ") << Lines(r.game);
  EXPECT_EQ(f.With("mark 12"), (std::vector<int>{12}));
  std::vector<int> opened = f.With("mark 29");
  ASSERT_EQ(opened.size(), 1u) << Lines(r.game);
  EXPECT_EQ(f.With("freq menu 1"), (std::vector<int>{opened[0]}));
  EXPECT_EQ(f.With("freq menu 2"), (std::vector<int>{opened[0] + 11}));
  EXPECT_EQ(f.With("freq menu confirms 2").size(), 1u);
  EXPECT_EQ(f.With("mark 26").size(), 1u);
  EXPECT_TRUE(f.With("mark 24").empty() && f.With("mark 25").empty());
}

}  // namespace frontend_test
}  // namespace
