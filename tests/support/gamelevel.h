// The game object as the game-layer tests use it: the engine set up as the
// program sets it up (class registry, heaps, exec script, the resident file
// system), the game object initialised, and levels given as bytes loaded
// from the resident file system and started.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GAME/zuvogame.h"
#include "PS2/zuvops2.h"
#include "VK/memfsys.h"
#include "VK/vkalloc.h"
#include "VK/vkexec.h"
#include "platform/ee/launcher.h"

class GameLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::platform_init();
    VKAllocator__InitAll();
    vkObjWizard.Load();
    vkGlobalHeap.Place(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
    vkExecScript.Init();
    vkGame.m_pFileSys = &memFileSys;
    ASSERT_EQ(vkGame.Init(), 1);
  }
  void TearDown() override {
    vkGame.Stop();
    vkGame.Exit();
  }
  // Stops the running level, then loads and starts the level file (as
  // NAME.VKE on the resident file system).
  void StartLevel(const std::string &name, std::vector<uint8_t> level) {
    vkGame.Stop();
    m_File.reset();
    m_Bytes = std::move(level);
    m_Name = name + ".VKE";
    m_File = std::make_unique<MemFileItem>(m_Name.c_str(), m_Bytes.data(), (unsigned)m_Bytes.size());
    ASSERT_EQ(vkGame.LoadGame(name.c_str()), 1);
    vkGame.Start();
  }

  std::unique_ptr<MemFileItem> m_File;
  std::vector<uint8_t> m_Bytes;
  std::string m_Name;
};
