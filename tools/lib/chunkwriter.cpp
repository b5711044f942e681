/*
 * Builds a chunked little-endian file in memory. The value writers all end in raw(), which appends
 * to one byte vector, and they return the writer so that calls can be chained. begin() pushes the
 * offset of a length field on a stack, and end() pops it and fills the length in. The finished
 * data can be had only when that stack is empty.
 */
#include "tools/lib/chunkwriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

// "ABCD" gives 0x44434241. A shorter id leaves the upper bytes zero, which agrees with the padding
// in id().
uint32_t ChunkWriter::fourcc(const char *id) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && id[i]; i++) v |= (uint32_t)(uint8_t)id[i] << (8 * i);
  return v;
}

ChunkWriter &ChunkWriter::header(const std::string &kind, int a, int b, int c, int d, const std::string &type) {
  id(kind);
  raw(" " + type + " FORMAT, VERSION " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
      std::to_string(d) + ".");
  return raw("\r\n\r\n");
}

ChunkWriter &ChunkWriter::id(const std::string &id) {
  uint8_t b[4] = {0, 0, 0, 0};
  std::memcpy(b, id.data(), id.size() < 4 ? id.size() : 4);
  return raw(b, 4);
}

ChunkWriter &ChunkWriter::begin(const std::string &chunk_id) {
  id(chunk_id);
  // The offset is taken after the id is written, so it points at the length field itself.
  m_open.push_back(m_data.size());
  return i32(0);
}

ChunkWriter &ChunkWriter::end(int padding) {
  if (m_open.empty()) throw std::logic_error("ChunkWriter::end without an open chunk");
  // The padding goes in before the length is computed and is counted in it: 5 payload bytes with
  // padding 3 give length 8. The 4 subtracted below is the length field.
  for (int i = 0; i < padding; i++) u8(0);
  size_t at = m_open.back();
  m_open.pop_back();
  uint32_t len = (uint32_t)(m_data.size() - at - 4);
  for (int i = 0; i < 4; i++) m_data[at + i] = (uint8_t)(len >> (8 * i));
  return *this;
}

ChunkWriter &ChunkWriter::chunk_header(const std::string &chunk_id, int32_t length) {
  id(chunk_id);
  return i32(length);
}

ChunkWriter &ChunkWriter::c8(char v) { return u8((uint8_t)v); }
ChunkWriter &ChunkWriter::u8(uint8_t v) { return raw(&v, 1); }
ChunkWriter &ChunkWriter::i16(int16_t v) { return u16((uint16_t)v); }

ChunkWriter &ChunkWriter::u16(uint16_t v) {
  uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  return raw(b, 2);
}

ChunkWriter &ChunkWriter::i32(int32_t v) { return u32((uint32_t)v); }

ChunkWriter &ChunkWriter::u32(uint32_t v) {
  // Shifting the bytes out fixes their order whatever the host's is; real() and i64() rely on this
  // too.
  uint8_t b[4];
  for (int i = 0; i < 4; i++) b[i] = (uint8_t)(v >> (8 * i));
  return raw(b, 4);
}

ChunkWriter &ChunkWriter::i64(int64_t v) {
  u32((uint32_t)(uint64_t)v);
  return u32((uint32_t)((uint64_t)v >> 32));
}

ChunkWriter &ChunkWriter::real(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u32(u);
}

ChunkWriter &ChunkWriter::vector(float x, float y, float z) { return real(x).real(y).real(z); }
ChunkWriter &ChunkWriter::color(float r, float g, float b) { return real(r).real(g).real(b); }
ChunkWriter &ChunkWriter::texpos(float u, float v) { return real(u).real(v); }

ChunkWriter &ChunkWriter::str(const std::string &s) {
  // "abc" is stored with length 4 and an empty string with length 1, which differs from the bare 0
  // of str_empty().
  i32((int32_t)s.size() + 1);
  raw(s);
  return u8(0);
}

ChunkWriter &ChunkWriter::str_empty() { return i32(0); }

ChunkWriter &ChunkWriter::str_raw(int32_t stored_length, const std::string &bytes) {
  i32(stored_length);
  return raw(bytes);
}

ChunkWriter &ChunkWriter::raw(const void *data, size_t n) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  m_data.insert(m_data.end(), p, p + n);
  return *this;
}

ChunkWriter &ChunkWriter::raw(const std::string &text) { return raw(text.data(), text.size()); }

const std::vector<uint8_t> &ChunkWriter::bytes() const {
  if (!m_open.empty()) throw std::logic_error("ChunkWriter::bytes with a chunk still open");
  return m_data;
}

void ChunkWriter::save(const std::string &path) const {
  // Called before the file is opened, so a chunk still open throws without truncating an existing
  // file.
  const std::vector<uint8_t> &d = bytes();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(d.data()), (std::streamsize)d.size());
  // Also catches a failed open, since a write to a failed stream leaves it failed.
  if (!f) throw std::runtime_error("cannot write " + path);
}
