// Writer of chunked data files (the format the engine's VKFile reads).
//
//   ChunkWriter w;
//   w.header("VKED", 2, 1, 12, 1);
//   w.begin("GNRL"); w.i32(1); w.str("name"); w.end();
//   std::vector<uint8_t> data = w.bytes();
//
// Chunks nest; each chunk's length is patched when it is closed. end(n) adds
// n zero padding bytes to the payload (the reader skips up to 3). Strings are
// stored as a 32-bit length that counts the terminating zero, then the bytes
// and the zero. Nothing is checked on the way, so tests can also write
// deliberately bad files: ids of any bytes, chunk headers with any length
// (chunk_header), strings with any stored length (str_raw), raw bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ChunkWriter {
 public:
  // The 32-bit value of a four-character id as the reader sees it (the first
  // character is the low byte).
  static uint32_t fourcc(const char *id);

  // Header: the 4-byte kind, the type word ("BINARY" or "TEXT"), the keyword
  // "FORMAT, VERSION", the version a.b.c.d. and four trailing bytes.
  ChunkWriter &header(const std::string &kind, int a, int b, int c, int d, const std::string &type = "BINARY");

  // Opens a chunk: its 4 id bytes (the first 4 characters of `id`, padded
  // with zeros) and a length patched by end().
  ChunkWriter &begin(const std::string &id);
  // Closes the innermost chunk after `padding` zero bytes.
  ChunkWriter &end(int padding = 0);
  // A chunk header with any length; not tracked by begin/end.
  ChunkWriter &chunk_header(const std::string &id, int32_t length);

  ChunkWriter &c8(char v);
  ChunkWriter &u8(uint8_t v);
  ChunkWriter &i16(int16_t v);
  ChunkWriter &u16(uint16_t v);
  ChunkWriter &i32(int32_t v);
  ChunkWriter &u32(uint32_t v);
  ChunkWriter &i64(int64_t v);
  ChunkWriter &real(float v);
  ChunkWriter &vector(float x, float y, float z);
  ChunkWriter &color(float r, float g, float b);
  ChunkWriter &texpos(float u, float v);
  ChunkWriter &id(const std::string &id);  // 4 bytes, e.g. a resource id
  // A string; its stored length counts the terminator.
  ChunkWriter &str(const std::string &s);
  // The empty string as length 0 with no bytes.
  ChunkWriter &str_empty();
  // Any stored length, followed by exactly the given bytes.
  ChunkWriter &str_raw(int32_t stored_length, const std::string &bytes);
  ChunkWriter &raw(const void *data, size_t n);
  ChunkWriter &raw(const std::string &text);

  size_t size() const { return m_data.size(); }
  int depth() const { return (int)m_open.size(); }
  // The file so far; every chunk must be closed.
  const std::vector<uint8_t> &bytes() const;
  void save(const std::string &path) const;

 private:
  std::vector<uint8_t> m_data;
  std::vector<size_t> m_open;  // offsets of the open chunks' length fields
};
