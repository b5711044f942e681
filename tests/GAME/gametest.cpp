#include "GAME/gametest.h"

#include <filesystem>

#include "PS2/ps2mc.h"
#include "PS2/vkmem.h"
#include "VK/vkalloc.h"
#include "VK/vkexec.h"
#include "VK/vkobjwiz.h"
#include "VK/vkres.h"
#include "VK/vksstor.h"
#include "platform/ee/launcher.h"
#include "support/testutil.h"
#include "tools/lib/levelsource.h"

void Game::SetUp() {
  // The game clock moves with the platform's virtual time, so frame lengths
  // and timers do not depend on the host's speed or load (unless the test
  // measures real time).
  plat_options().virtual_clock = !realClock;
  plat::platform_init();
  VKAllocator__InitAll();
  vkObjWizard.Load();
  vkGlobalHeap.Place(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
  vkExecScript.Init();
  vkGame.m_pFileSys = &memFileSys;
  // The game's flag word as the program starts: codes entered in an earlier
  // test (easy access, hidden levels) stay in it for the whole process.
  ZuvoGame::ClrXC(~0);
  ASSERT_EQ(vkpGame, &vkGame);
  ASSERT_EQ(vkGame.Init(), 1);
  // No frame executed yet, as in a fresh program (the counter of an earlier
  // test's level stays until a level starts).
  vkGame.SetExecFrames(0);
  card = testutil::scratch_dir("card");
  std::filesystem::create_directories(card + "/ZAVURE-27381");
  Card("");
}

void Game::TearDown() {
  // A level loaded but never started holds its templates until a stop of
  // the running game: started here so that the stop releases them and the
  // next test loads its levels under the same ids.
  if (!(vkGame.GetFlags() & VKGAME_RUNNING) && vkGame.GetMapRoot()) vkGame.Start();
  vkGame.Stop();
  // Fixed steps are a test's own choice.
  vkGame.ClrFlag(VKGAME_FIXEDSTEP);
  vkGame.Exit();
}

void Game::File(const std::string &name, const std::string &bytes) {
  files.push_back(std::make_unique<MemFileItem>(Keep(name), Keep(bytes), (unsigned int)bytes.size()));
}

const char *Game::Keep(const std::string &s) {
  kept.push_back(std::make_unique<std::string>(s));
  return kept.back()->c_str();
}

void Game::Level(const std::string &name, const std::string &text) {
  auto l = compile_levels("level " + name + "\n" + text).at(0);
  File(name + ".VKE", std::string(l.bytes.begin(), l.bytes.end()));
}

void Game::Level(const std::string &name, const std::vector<uint8_t> &bytes) {
  File(name + ".VKE", std::string(bytes.begin(), bytes.end()));
}

void Game::StartLevel(const std::string &name) {
  vkGame.Stop();
  ASSERT_EQ(vkGame.LoadGame(name.c_str()), 1);
  vkGame.Start();
}

void Game::Config(const std::string &text) {
  File("config.txt", text);
  vkExecScript.Process("config.txt");
}

void Game::Card(const std::string &state, int64_t failWrite) {
  plat_options().card = card;
  plat_options().card_state = state;
  plat_options().card_fail_write = failWrite;
  plat::mc_reset();
  PS2C_Init();
}

void Game::Play(const std::string &text) {
  Level("play", text);
  Config("#start\nplay\n");
  ASSERT_EQ(vkGame.LoadGame("play"), 1);
  vkGame.Start();
}

void Game::PlayNext(const std::string &text) {
  std::string name = "next" + std::to_string(++m_Plays);
  Level(name, text);
  StartLevel(name);
}

void Game::Frame() {
  if (vkGame.Execute()) vkGame.Draw();
}

std::string MarkAct(int id, const char *key) {
  return "  act VKSetStorage " + std::to_string(id) + "\n    prop VKSetStorage.m_Key text \"" + key +
         "\"\n    prop VKSetStorage.m_Type int 1\n  end\n";
}

bool Marked(const char *key) {
  bool found = vkStorage.HasKey(key);
  vkStorage.Delete(key);
  return found;
}

std::string Game::SaveFile(const std::string &name) const { return card + "/ZAVURE-27381/" + name; }

std::vector<VKPropInfo *> PropsOf(const VKBaseFactory *f) {
  std::vector<VKPropInfo *> order;
  for (int32_t i = 0; i < vkObjWizard.m_nPropInfoNum; i++) {
    VKPropInfo *p = vkObjWizard.m_pPropInfoList[i];
    if (p && p->m_pOwner == f) order.push_back(p);
  }
  return order;
}
