/*
 * Lays out resource records as nested chunks on a ChunkWriter held by reference, which must
 * outlive this object. A record's chunk stays open after its header so that the caller can add the
 * class's data, and each opened chunk needs its own end, innermost first.
 */
#include "tools/lib/resourcewriter.h"

ResourceWriter &ResourceWriter::begin() {
  m_w.begin("RSRC");
  return *this;
}

ResourceWriter &ResourceWriter::record(const std::string &classId, const std::string &name,
                                       const std::string &subname, uint32_t flags, int obprChunks) {
  m_w.begin(classId);
  auto text = [this](const std::string &s) {
    if (s.empty())
      m_w.str_empty();
    else
      m_w.str(s);
  };
  text(name);
  text(subname);
  m_w.i32(0).i32(0).u32(flags);
  if ((flags & kObpr) && obprChunks >= 0) {
    m_w.begin("OBPR");
    for (int i = 0; i < obprChunks; i++) m_w.begin("OBJP").i32(i).end();
    m_w.end();
  }
  return *this;
}

ResourceWriter &ResourceWriter::end() {
  m_w.end();
  return *this;
}
