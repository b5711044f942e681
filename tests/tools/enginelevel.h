// Levels compiled from their description and loaded by the engine, as the
// program loads them: resources into the cache, templates into the game
// object. The fixture of the tests of what vkbuild writes.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkres.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/levelsource.h"

class EngineLevel : public ObjModel {
 protected:
  void TearDown() override {
    vkCache->EraseCache();
    ObjModel::TearDown();
  }

  // Compiles the text (files from `dir`) and loads its first level;
  // VKLoadGame's result. Resources nothing refers to are dropped after
  // the load.
  int Load(const std::string &text, const std::string &dir = ".") {
    bytes = compile_levels(text, dir).at(0).bytes;
    return LoadLevel(bytes);
  }

  // A cached resource of the class and name, as T (null when absent).
  template <class T>
  T *Res(const char *cls, const char *name) const {
    return dynamic_cast<T *>(vkCache->FindResource((int32_t)ChunkWriter::fourcc(cls), name, nullptr));
  }
  template <class T>
  T *Template(int32_t id) const {
    return dynamic_cast<T *>(game->GetMapObj(id));
  }

  std::vector<uint8_t> bytes;
};
