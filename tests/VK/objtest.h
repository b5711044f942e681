// Shared set-up of the object-model tests: the registry loaded, the chunk
// pool ready, fresh id tables and a game object; and helpers that build level
// files with the template writer and load them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "VK/testclasses.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "tools/lib/templatewriter.h"

class ObjModel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    vkObjWizard.Load();
    for (auto &e : VKBase::ObjList) e = nullptr;
    for (auto &e : VKBase::ObjListMap) e = 0;
    VKBase::m_nLoadFlags = 0;
    game = std::make_unique<VKGame>();
  }
  void TearDown() override {
    if (game->m_pMapRoot) VKBrickProps::DeleteTree(game->m_pMapRoot);
    if (game->m_pMapScreen) VKBrickProps::DeleteTree(game->m_pMapScreen);
    vkObjWizard.ReleaseMaps();
    game.reset();
  }

  std::unique_ptr<VKGame> game;
};

// A memory file over a copy of the bytes.
struct TestFile : VKMemFile {
  explicit TestFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size() ? data.size() : 1];
    if (!data.empty()) std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

// A level file: header, class table, then the trees the caller writes.
struct LevelWriter {
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t{trees, classes};

  std::vector<uint8_t> bytes(bool withClassTable = true) {
    ChunkWriter w;
    w.header("VKED", 2, 1, 12, 1);
    if (withClassTable) classes.write(w);
    const auto &body = trees.bytes();
    w.raw(body.data(), body.size());
    return w.bytes();
  }
};

// Loads a level file into the game object's roots; returns VKLoadGame's result.
inline int LoadLevel(const std::vector<uint8_t> &data, unsigned int flags = 0) {
  TestFile f(data);
  return VKLoadGame(f, flags, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION);
}
