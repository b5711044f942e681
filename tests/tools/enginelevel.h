// A level compiled from its description and loaded by the engine, as the
// program loads it: resources into the cache, templates into the game
// object. For the tests of what vkbuild writes.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VK/vkalloc.h"
#include "VK/vkbase.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkres.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/levelsource.h"

class EngineLevel {
 public:
  // Compiles the text (files from `dir`) and loads its first level.
  explicit EngineLevel(const std::string &text, const std::string &dir = ".") {
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    vkObjWizard.Load();
    for (auto &e : VKBase::ObjList) e = nullptr;
    for (auto &e : VKBase::ObjListMap) e = 0;
    VKBase::m_nLoadFlags = 0;
    game = std::make_unique<VKGame>();
    bytes = compile_levels(text, dir).at(0).bytes;
    VKMemFile file;
    char *buf = new char[bytes.size()];
    std::memcpy(buf, bytes.data(), bytes.size());
    file.SetBuffer(buf, (int)bytes.size());
    loaded = VKLoadGame(file, 0, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION);
  }
  ~EngineLevel() {
    if (game->m_pMapRoot) VKBrickProps::DeleteTree(game->m_pMapRoot);
    if (game->m_pMapScreen) VKBrickProps::DeleteTree(game->m_pMapScreen);
    vkObjWizard.ReleaseMaps();
    vkCache->EraseCache();
    game.reset();
  }
  EngineLevel(const EngineLevel &) = delete;
  EngineLevel &operator=(const EngineLevel &) = delete;

  // A cached resource of the class and name, as T (null when absent).
  template <class T>
  T *Res(const char *cls, const char *name) const {
    return dynamic_cast<T *>(vkCache->FindResource((int32_t)ChunkWriter::fourcc(cls), name, nullptr));
  }
  template <class T>
  T *Template(int32_t id) const {
    return dynamic_cast<T *>(game->GetMapObj(id));
  }

  std::unique_ptr<VKGame> game;
  std::vector<uint8_t> bytes;
  int loaded = 0;
};
