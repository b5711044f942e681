// Resource records written in a test, loaded into the resource cache.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VK/vkfile.h"
#include "VK/vkres.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/resourcewriter.h"

namespace testres {

// A memory file over a copy of the bytes.
struct BytesFile : VKMemFile {
  explicit BytesFile(const std::vector<uint8_t> &data) {
    char *buf = new char[data.size() ? data.size() : 1];
    if (!data.empty()) std::memcpy(buf, data.data(), data.size());
    SetBuffer(buf, (int)data.size());
  }
};

// Loads one "RSRC" chunk holding one record of the class with the body the
// caller writes; returns the record's cache slot (0 when not cached).
inline int32_t Load(const char *cls, const std::string &name, const std::function<void(ChunkWriter &)> &body,
                    const std::string &subname = "") {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record(cls, name, subname, ResourceWriter::kCreate);
  body(w);
  r.end_record().end();
  BytesFile f(w.bytes());
  int32_t id = 0;
  if (!f.ReadChunkID(id)) return 0;
  vkCache->LoadResources(f);
  return vkCache->FindEntry((int32_t)ChunkWriter::fourcc(cls), name.c_str(), subname.empty() ? nullptr : subname.c_str());
}

}  // namespace testres
