// The game object: switches, file-name helpers, the loading-screen chunk,
// delayed actions with the load wrapper and the gallery, the abort and skip
// buttons, level loading with its fallback and bookkeeping, the continue
// screen, and the controller mapping it sets up.
#include "GAME/core/zuvogame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "GAME/gametest.h"
#include "GAME/core/ctrlconfig.h"
#include "PS2/ps2file.h"
#include "PS2/ps2pad.h"
#include "PS2/ps2ren.h"
#include "PS2/startup.h"
#include "VK/memfsys.h"
#include "VK/vkact.h"
#include "VK/vkalloc.h"
#include "VK/vkexec.h"
#include "VK/vkfile.h"
#include "VK/vkinput.h"
#include "VK/vksstor.h"
#include "platform/ee/launcher.h"
#include "PS2/ps2ren_fixture.h"
#include "support/debug_exit.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/levelchunks.h"
#include "tools/lib/levelsource.h"

namespace {
namespace zuvogame_test {

TEST_F(Game, SwitchesAndFileNames) {
  vkGame.SetSwitch(263, 1);
  vkGame.SetSwitch(0, 1);
  EXPECT_EQ(vkGame.TestSwitch(263), 1);
  EXPECT_EQ(vkGame.TestSwitch(262), 0);
  vkGame.SetSwitch(384, 1);  // outside: ignored
  vkGame.SetSwitch(-1, 1);
  EXPECT_EQ(vkGame.TestSwitch(384), 0);
  vkGame.SetSwitch(263, 0);
  EXPECT_EQ(vkGame.TestSwitch(263), 0);
  struct Case {
    const char *in, *without, *with;
  } cases[] = {
      {"reef01", "reef01", "reef01.VKE"},
      {"reef01.vke", "reef01", "reef01.vke"},
      {"reef01.dat", "reef01", "reef01.VKE"},
      {"a.b\\level", "a.b\\level", "a.VKE"},
      {"", "", ".VKE"},
  };
  for (const Case &c : cases) {
    char a[ZuvoGame::kNameMax], b[ZuvoGame::kNameMax];
    std::strcpy(a, c.in);
    std::strcpy(b, c.in);
    ZuvoGame::RemoveExtension(a);
    ZuvoGame::AddStandardExtension(b);
    EXPECT_STREQ(a, c.without) << c.in;
    EXPECT_STREQ(b, c.with) << c.in;
  }
  char full[ZuvoGame::kNameMax];
  std::memset(full, 'x', sizeof full - 1);
  full[sizeof full - 1] = 0;
  ZuvoGame::AddStandardExtension(full);  // stays inside the buffer
  EXPECT_EQ(std::strlen(full), sizeof full - 1);
}

TEST_F(Game, TheLoadingScreenChunk) {
  for (int32_t stored : {3, 100, -5}) {
    ChunkWriter w;
    levelchunks::loading_screen(w, {'a', 'b', 'c'}, stored);
    std::vector<uint8_t> bytes = w.bytes();
    VKMemFile f;
    char *buf = new char[bytes.size()];
    std::memcpy(buf, bytes.data(), bytes.size());
    f.SetBuffer(buf, (int)bytes.size());
    int32_t id = 0;
    ASSERT_TRUE(f.ReadChunkID(id));
    VKSystem__ldScrLoaded = 0;
    EXPECT_EQ(vkGame.LoadChunk(f, id), 1);
    EXPECT_EQ(f.ReadChunkID(id), 0);  // read to its end
    EXPECT_EQ(VKSystem__ldScrLoaded, stored == 3 ? 1 : 0) << stored;
    if (stored == 3) {
      EXPECT_EQ(std::memcmp(VKSystem__ldScrImage, "abc", 3), 0);
      // Kept in a buffer of all the renderer reads of a picture, zeros after
      // the chunk's bytes (the sanitizers see a read past a shorter one).
      const char *image = static_cast<const char *>(VKSystem__ldScrImage);
      EXPECT_EQ(std::count(image + 3, image + kTitlePictureBytes, 0), kTitlePictureBytes - 3);
    }
  }
  VKMemFile f;
  EXPECT_EQ(vkGame.LoadChunk(f, VKChunkTag("RSPR")), 0);
}

TEST_F(Game, TheAbortButtonsAndTheSkipButton) {
  VKInput *in = In();
  ASSERT_NE(in, nullptr);
  struct Case {
    uint32_t button, old;
    int abort;
  } cases[] = {
      {ZUVO_BUTTON_SELECT | ZUVO_BUTTON_START, 0, 1},
      {ZUVO_BUTTON_SELECT | ZUVO_BUTTON_START, ZUVO_BUTTON_SELECT, 0},  // select held from before
      {ZUVO_BUTTON_START, 0, 0},
  };
  for (const Case &c : cases) {
    VKSystem__Abort = 0;
    in->button = c.button;
    in->buttonold = c.old;
    vkGame.Execute();
    EXPECT_EQ(VKSystem__Abort, c.abort) << c.button << " " << c.old;
  }
  VKSystem__Abort = 0;
  in->button = ZUVO_BUTTON_START | 1;
  in->buttonold = 0;
  EXPECT_EQ(vkGame.CheckSkipMovie(), 1);
  EXPECT_EQ(vkGame.CheckSkipMovie(), 0);  // once per press
  EXPECT_EQ(in->buttonold, ZUVO_BUTTON_START | 1u);
}

TEST_F(Game, DelayedLoadsGoThroughTheWrapperAndTheGallery) {
  Level("one", "world VKWorld 1\n  flags 0x12\n  act VKTestLoad 2\n  end\nend\n");
  Config("#start\none\n");
  ASSERT_EQ(vkGame.LoadGame("one"), 1);
  vkGame.Start();
  auto *wrapper = static_cast<VKAct *>(VKBase::GetObj(2));
  ASSERT_NE(wrapper, nullptr);
  vkGame.SetLoadWrapper(2);
  vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
  EXPECT_EQ(vkGame.m_DelayedFlags, 0);
  EXPECT_STREQ(vkGame.GetWrapperName(), "two");
  EXPECT_NE(wrapper->m_nFlags & VKF_ACTIVE, 0);
  vkGame.SetLoadWrapper(0);
  galeryLoad = 2;
  vkGame.SetDelayedAction(VKDELAY_LOAD, "two");
  EXPECT_STREQ(vkGame.m_szDelayedName, "000_Gallery");
  galeryLoad = 1;
  vkGame.SetDelayedAction(VKDELAY_RESTORE, "three");
  EXPECT_STREQ(vkGame.m_szDelayedName, "three");
  EXPECT_EQ(galeryLoad, 2);
  galeryLoad = 0;
  EXPECT_EQ(vkGame.m_DelayedFlags, VKDELAY_LOAD | VKDELAY_RESTORE);
}

TEST_F(Game, LoadingFallsBackToTheTitleAndKeepsTheEntry) {
  Level("title", kWorld);
  Level("reefdemo", kWorld);
  Config("#levels\n!Title:title\nReef:reef01:4\nDemo:reefdemo:9\n#start\ntitle\n");
  int32_t entry = 3;
  vkStorage.Backup("Entry", 1, 4, &entry);
  ASSERT_EQ(vkGame.LoadGame("reef01"), 1);  // not on the disc
  EXPECT_STREQ(vkGame.GetName(), "title.VKE");
  EXPECT_EQ(vkGame.m_CurrentGame, (int32_t)VKExecScript::MakeHash("reef01"));
  vkGame.Start();
  int32_t enter = 0;
  EXPECT_EQ(vkStorage.Restore("Enter", VKStaticStorage::kLevelScoped, &enter), 1);
  EXPECT_EQ(enter, 3);
  EXPECT_EQ(vkStorage.HasKey("Entry"), 0);
  vkGame.Stop();
  EXPECT_EQ(vkStorage.HasKey("Enter"), 0);
  // A demo level stores its configured entry.
  ASSERT_EQ(vkGame.LoadGame("reefdemo.vke"), 1);
  EXPECT_TRUE(ZuvoGame::IsDemoGame());
  int32_t stored = 0;
  EXPECT_EQ(vkStorage.Restore("Entry", 1, &stored), 1);
  EXPECT_EQ(stored, 9);
  EXPECT_STREQ(vkGame.GetName(), "reefdemo.VKE");
  EXPECT_EQ(__vkrnd, 1u);
  // Neither the level nor the title: a fatal load error.
  vkGame.Start();
  vkGame.Stop();
  EXPECT_DEBUG_EXIT(
      {
        Config("#start\nnowhere\n");
        vkGame.LoadGame("gone");
      },
      1, "Load error: Level file not found: gone");
}

TEST_F(Game, TheContinueScreenHoldsAllButTheContinueBrick) {
  Level("cont", "world VKWorld 1\n  flags 0x12\n  act VKTestLoad 2\n    flags 0x2\n    prop VKTestLoad.m_nFrame "
                "int 1000\n  end\n  child VKBrick 3\n    flags 0x12\n  end\n  child VKBrick 4\n    flags 0x12\n  "
                "end\nend\n");
  Config("#start\ncont\n");
  vkGame.LoadGame("cont");
  vkGame.Start();
  vkGame.m_ContinueBrickID = 4;
  vkGame.SetDelayedAction(ZUVO_DELAY_CONTINUEON, nullptr);
  EXPECT_EQ(vkGame.Execute(), 0);
  VKBrick *root = vkGame.GetRoot();
  EXPECT_EQ(root->GetNumActs(), 0);
  ASSERT_EQ(root->GetNumChildren(), 1);
  EXPECT_EQ(root->GetFirstChild()->m_nID, 4);
  EXPECT_EQ(vkGame.Execute(), 1);
  vkGame.SetDelayedAction(ZUVO_DELAY_CONTINUEOFF, nullptr);
  EXPECT_EQ(vkGame.Execute(), 0);
  EXPECT_EQ(root->GetNumActs(), 1);
  ASSERT_EQ(root->GetNumChildren(), 2);
  EXPECT_EQ(root->GetFirstChild()->m_nID, 4);  // the continue brick comes first now
  EXPECT_EQ(root->GetFirstChild()->GetNext()->m_nID, 3);
}

TEST_F(Game, TheControlsMapThePadToGameFunctions) {
  EXPECT_EQ(ControllerConfig::GetCCFButton(2), CC_SWIM);
  EXPECT_EQ(ControllerConfig::GetCCFButton(13), CC_SROLL);
  for (int f : {-1, 0, 1, 14}) EXPECT_EQ(ControllerConfig::GetCCFButton(f), 0u) << f;
  // Init left the default custom table.
  EXPECT_EQ(pControllerConfig->m_Table[0], 4);
  EXPECT_EQ(pControllerConfig->m_Table[13], 25);
  // Start reaches both inputs, select the first.
  auto bits = [](int input, int channel) {
    uint32_t mask = 0;
    for (VKInputChannel *c = pPad->m_pChList; c; c = c->m_pNext)
      if (c->m_Input == input && c->m_nDevChannel == channel)
        if (auto *dd = dynamic_cast<VKInputDDChannel *>(c)) mask |= dd->m_nMask;
    return mask;
  };
  ASSERT_NE(pPad, nullptr);
  EXPECT_EQ(bits(0, 0x800), CC_START);
  EXPECT_EQ(bits(0, 0x100), CC_SELECT);
  EXPECT_EQ(bits(1, 0x800), 0x80000000u);
  EXPECT_EQ(bits(0, 0x40), CC_SWIM | 0x20000 | 0x80000 | 0x2000000);  // cross in scheme 0
  for (int scheme : {1, 2}) {
    vkGame.m_ZuvoControl = scheme;
    pControllerConfig->AssignControl();
    EXPECT_EQ(bits(0, 0x800), CC_START) << scheme;
    EXPECT_EQ(bits(1, 0x800), 0x80000000u) << scheme;
  }
  EXPECT_EQ(bits(0, 0x4), CC_LROLL);  // the custom scheme's L1 with the default table
  EXPECT_EQ(bits(0, 0x2), CC_LOOKR);  // R2: Look on the L2/R2 pair
}

// The console renderer reads the game's control word: in a demo game (the
// sea's copy in the attract loop) the level's movie keeps the letterbox
// closed; in the game proper the same movie opens it.
TEST_F(Game, ADemoGamesMovieLeavesTheLetterboxClosed) {
  PS2RenderSystem &rs = rentest::start();
  struct Restore {
    ~Restore() {
      ZuvoGame::ClrDemoGame();
      vkGame.ClrFlag(VKGAME_MOVIE);
    }
  } restore;
  ZuvoGame::SetDemoGame();
  vkGame.SetFlag(VKGAME_RUNNING | VKGAME_MOVIE);
  for (int i = 0; i < 10; i++) rentest::render_frame(rs);
  EXPECT_EQ(rs.cinema_on, 0);
  EXPECT_EQ(rs.cinema_cnt, 0);
  ZuvoGame::ClrDemoGame();
  for (int i = 0; i < 10; i++) rentest::render_frame(rs);
  EXPECT_EQ(rs.cinema_on, 1);
  EXPECT_EQ(rs.cinema_cnt, 20);
  rs.DoneSession();
}

}  // namespace zuvogame_test
}  // namespace
