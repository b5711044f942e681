#include "PS2/startup.h"

#include <gtest/gtest.h>

#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"

namespace {
namespace startup_test {

namespace {

// A render and a sound system whose start-up gives the result asked for.
// Made last, each stands first in line for the game object to take.
class StartRender : public VKRenderSystem {
 public:
  explicit StartRender(int result) : result_(result) {}
  int32_t GetClassId() override { return VKFourCC("STRS"); }
  int Init() override { return result_; }

 private:
  int result_;
};

class StartSound : public VKSoundSystem {
 public:
  explicit StartSound(int result) : result_(result) {}
  int Init() override { return result_; }
  void Exit() override {}
  void Update() override {}
  int StopAll() override { return 1; }

 private:
  int result_;
};

}  // namespace

// Start-up names the first system that does not start and tries none after
// it; main prints the name and ends with status 3.
TEST(StartUp, StartSystemsNamesTheFirstSystemThatDoesNotStart) {
  VKSoundSystem *sound = vkSoundSystem;
  VKGame *before = vkpGame;
  VKGame game;
  vkpGame = &game;
  {
    StartRender render(0);
    StartSound later(1);
    EXPECT_STREQ(StartSystems(), "render system");
    EXPECT_EQ(vkpGame->GetRenderSystem(), &render);
    EXPECT_EQ(vkpGame->GetSoundSystem(), nullptr);
  }
  {
    StartRender render(1);
    StartSound failing(0);
    EXPECT_STREQ(StartSystems(), "sound system");
    EXPECT_EQ(vkpGame->GetSoundSystem(), &failing);
    StartSound working(1);
    EXPECT_EQ(StartSystems(), nullptr);
    EXPECT_NE(vkpGame->GetFileSystem(), nullptr);
  }
  game.SetRenderSystem(nullptr);
  game.m_pSound = nullptr;
  vkSoundSystem = sound;
  vkpGame = before;
}

}  // namespace startup_test
}  // namespace
