// Writer of the resource chunk ("RSRC") of level files: one record per
// resource, a sub-chunk named by the resource's class id holding its name,
// subname, two unused words, the flags word and then the class's own data.
//
//   ResourceWriter r(w);
//   r.begin();
//   r.record("TRES", "wall", "", ResourceWriter::kCreate | ResourceWriter::language(2));
//   w.i32(1).i32(19980409);   // the class's own data
//   r.end_record();
//   r.end();
#pragma once
#include <cstdint>
#include <string>

#include "tools/lib/chunkwriter.h"

class ResourceWriter {
 public:
  enum : uint32_t {
    kCreate = 0x1,  // the program creates the resource
    kObpr = 0x20,   // an "OBPR" chunk follows the header
  };
  // The language bits of a resource meant for one game language index.
  static uint32_t language(int index) { return ((uint32_t)(index + 1) & 0xFF) << 16; }

  explicit ResourceWriter(ChunkWriter &w) : m_w(w) {}

  // Opens the "RSRC" chunk.
  ResourceWriter &begin();
  // Opens a record and writes its header. With kObpr in the flags an
  // "OBPR" chunk with `obprChunks` small sub-chunks follows the header (none
  // at all for a negative count, which makes a bad record).
  ResourceWriter &record(const std::string &classId, const std::string &name, const std::string &subname,
                         uint32_t flags, int obprChunks = 1);
  ResourceWriter &end_record() { return end(); }
  // Closes the innermost open chunk.
  ResourceWriter &end();

  ChunkWriter &writer() { return m_w; }

 private:
  ChunkWriter &m_w;
};
