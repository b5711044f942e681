/*
 * Reads typed values, tokens, strings and nested tagged chunks on top of a file's basic Read, Seek
 * and position calls, and supplies a file kept in a memory buffer. ReadChunkID opens a chunk by
 * linking a record from a shared pool in front of the enclosing one, and the same call closes the
 * chunk and returns 0 once its end is reached. The pool must therefore be initialised before
 * chunks are read. Typed values that cannot be read in full are fatal load errors, while tokens,
 * the header and strings cut short report failure to the caller.
 */
#include "VK/vkfile.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VK/diag.h"

static_assert(std::endian::native == std::endian::little, "data files are read in place as little-endian");
static_assert(sizeof(VKTexPos) == 8, "texture positions are two reals");

VKChunkInfoAllocator aVKChunkInfoAllocator;
unsigned int vkFileVersion = 0;

namespace {

[[noreturn]] void load_error(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

bool is_white(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// A zero byte is never a separator.
bool is_separator(char c, const char *separators) {
  for (const char *s = separators; *s; s++)
    if (*s == c) return true;
  return false;
}

bool printable(uint32_t byte) { return byte >= 32 && byte <= 126; }

// Full intensity is 128, matching the alpha 0x80 set in ReadColor. With mode 0 the input is
// clamped to 0..1, so 0.5 gives 64; otherwise 255 scales to 128.01 before the conversion to a
// byte.
uint8_t file_color_byte(float c, int mode) {
  if (mode) return VKTruncToByte(c * 0.502f);
  if (c >= 1.0f) return 128;
  if (c <= 0.0f) return 0;
  return VKTruncToByte(c * 128.0f);
}

int32_t decimal_to_int(const char *s) {
  long long v = std::strtoll(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Chunk record pool

VKChunkInfoAllocator::~VKChunkInfoAllocator() { Exit(); }

void VKChunkInfoAllocator::Init() {
  Exit();
  AllocChunk(kDefaultCount);
}

// Frees whole blocks, including records still linked to open files, so no file may have a chunk
// open here. The free list points into the same blocks and is dropped with them.
void VKChunkInfoAllocator::Exit() {
  while (m_pBlocks) {
    Block *b = m_pBlocks;
    m_pBlocks = b->next;
    ::operator delete(b);
  }
  m_pFree = nullptr;
}

// One allocation holds the block header and then its n records; the assertion guarantees that the
// first record after the header is aligned. The records join the existing free list, so earlier
// free ones stay usable.
void VKChunkInfoAllocator::AllocChunk(int n) {
  if (n <= 0) n = kDefaultCount;
  static_assert(sizeof(Block) % alignof(VKChunkInfo) == 0);
  void *mem = ::operator new(sizeof(Block) + (size_t)n * sizeof(VKChunkInfo));
  Block *b = new (mem) Block{m_pBlocks, nullptr, n};
  b->first = reinterpret_cast<VKChunkInfo *>(static_cast<char *>(mem) + sizeof(Block));
  m_pBlocks = b;
  for (int i = 0; i < n; i++) Free(new (&b->first[i]) VKChunkInfo{nullptr, 0, 0});
}

// Does not grow the pool: null means it is used up, which ReadChunkID turns into a fatal error.
VKChunkInfo *VKChunkInfoAllocator::Alloc() {
  VKChunkInfo *r = m_pFree;
  if (r) m_pFree = r->next;
  return r;
}

void VKChunkInfoAllocator::Free(VKChunkInfo *p) {
  if (!p) return;
  p->next = m_pFree;
  m_pFree = p;
}

// ---------------------------------------------------------------------------
// VKFile

VKFile::VKFile()
    : m_nMode(0),
      m_nType(0),
      m_bFlags(0),
      m_WrittenTabs(0),
      m_ChunkLevel(0),
      m_LastChunk(nullptr),
      m_FDName(nullptr),
      m_FDSize(0),
      m_FDTime(0) {}

VKFile::~VKFile() {
  // A file dropped in the middle of a chunk would otherwise keep its records
  // out of the pool for good. After the pool's Exit they are gone already.
  if (!aVKChunkInfoAllocator.IsLive()) return;
  while (m_LastChunk) PopChunk();
}

void VKFile::PopChunk() {
  VKChunkInfo *c = m_LastChunk;
  // The link must be read before Free, which reuses next for the free list.
  m_LastChunk = c->next;
  aVKChunkInfoAllocator.Free(c);
}

// The size is 64-bit because callers multiply counts: 2^30 integers are 2^32 bytes, which would
// wrap to 0 in 32 bits. A size of zero or less reads nothing and succeeds.
int VKFile::ReadOrFail(void *dst, int64_t n, const char *text) {
  if (n > 0 && (n > INT_MAX || !Read(dst, (int)n))) load_error(text);
  return 1;
}

// Bytes from the current position to the end of the innermost open chunk
// (or of the file at top level); negative when the position is past it.
int64_t VKFile::BytesLeftInChunk() {
  int64_t end = m_LastChunk ? (int64_t)m_LastChunk->pos + m_LastChunk->length : (int64_t)GetLength();
  return end - GetPosition();
}

// Returns 0 at the first part that does not match, with the outputs and m_nType untouched but the
// bytes read so far consumed. Each of the four version numbers is ended by a '.', the last one
// too.
int VKFile::ReadHeader(int &kind, int &version) {
  char word[100], numbers[4][100], trailer[4];
  int k;
  if (!Read(&k, 4)) return 0;
  if (!GetToken(word, 99, " ")) return 0;
  int type;
  if (!std::strcmp(word, "BINARY")) type = 0;
  else if (!std::strcmp(word, "TEXT")) type = 1;
  else return 0;
  if (!SkipKeyword("FORMAT, VERSION")) return 0;
  for (auto &n : numbers)
    if (!GetToken(n, 98, ".")) return 0;
  if (!Read(trailer, 4)) return 0;
  uint32_t v = ((uint32_t)decimal_to_int(numbers[0]) << 24) | (((uint32_t)decimal_to_int(numbers[1]) & 255) << 16) |
               (((uint32_t)decimal_to_int(numbers[2]) & 255) << 8) | ((uint32_t)decimal_to_int(numbers[3]) & 255);
  m_nType = type;
  kind = k;
  version = (int)v;
  return 1;
}

int VKFile::ReadHeader(int &kind, unsigned int &version) {
  int v = 0;
  if (!ReadHeader(kind, v)) return 0;
  version = (unsigned int)v;
  return 1;
}

int VKFile::CorrectChunkID(int id) {
  uint32_t u = (uint32_t)id;
  for (int i = 0; i < 4; i++)
    if (!printable((u >> (8 * i)) & 0xFF)) return 0;
  return 1;
}

// Fewer than four bytes left in the open chunk count as padding: with its end at 122, positions
// 119 to 121 move on to 122 and the chunk closes. At top level a header that cannot be read simply
// means the end of the file; inside a chunk it is fatal.
int VKFile::ReadChunkID(int &id) {
  int pos = GetPosition();
  if (m_LastChunk) {
    int64_t end = (int64_t)m_LastChunk->pos + m_LastChunk->length;
    if (end != 0 && pos >= end - 3) {
      if (pos != end) Seek((int)end, 0);
      PopChunk();
      return 0;
    }
  }
  int rid, length;
  if (!Read(&rid, 4) || !Read(&length, 4)) {
    if (m_LastChunk) load_error("Bad Chunk header.");
    return 0;
  }
  if (!CorrectChunkID(rid)) load_error("Bad Chunk ID (included non ASCII characters).");
  // A payload must fit in what is left of the enclosing chunk (or the file).
  if (length < 0 || length > BytesLeftInChunk()) load_error("Bad Chunk length.");
  // The new record is linked only after the length check, which has to measure against the
  // enclosing chunk.
  VKChunkInfo *c = aVKChunkInfoAllocator.Alloc();
  if (!c) load_error("Too many nested chunks.");
  c->next = m_LastChunk;
  // The position kept is that of the payload: a header at 40 with length 12 gives 48, and an end
  // of 60.
  c->pos = pos + 8;
  c->length = length;
  m_LastChunk = c;
  id = rid;
  return 1;
}

// Needed whenever a reader leaves payload unread, since ReadChunkID would otherwise take the
// remaining bytes for a nested chunk's header.
void VKFile::SkipChunk() {
  if (!m_LastChunk) return;
  Seek(m_LastChunk->pos + m_LastChunk->length, 0);
  PopChunk();
}

// The final ReadChunkID also closes the enclosing chunk, so the caller must not skip that one
// again.
int VKFile::ReadUnknownChunks() {
  int id;
  while (ReadChunkID(id)) SkipChunk();
  return 0;
}

// The buffer needs max + 1 bytes. The separator that ends a token is consumed, but at max
// characters nothing more is read: with max 3, "abcdef" comes back as "abc" and then "def". A
// leading separator that is not white space gives an empty token and 0, just as the end of the
// file does.
int VKFile::GetToken(char *buf, int max, const char *separators) {
  char c;
  do {
    if (!Read(&c, 1)) {
      buf[0] = 0;
      return 0;
    }
  } while (is_white(c));
  int n = 0;
  if (!is_separator(c, separators)) {
    while (n < max) {
      buf[n++] = c;
      if (n == max || !Read(&c, 1) || is_separator(c, separators)) break;
    }
  }
  buf[n] = 0;
  return n;
}

int VKFile::SkipKeyword(const char *keyword) {
  char c;
  do {
    if (!Read(&c, 1)) return 0;
  } while (is_white(c));
  for (const char *k = keyword; *k; k++) {
    // The loop above has already read the first character.
    if (k != keyword && !Read(&c, 1)) return 0;
    if (c != *k) return 0;
  }
  return 1;
}

int VKFile::ReadChar(char &v) { return ReadOrFail(&v, 1, "Bad char value."); }

int VKFile::ReadShort(short &v) { return ReadOrFail(&v, 2, "Bad short value."); }

int VKFile::ReadShortVect(short *v, int n) { return ReadOrFail(v, (int64_t)n * 2, "Bad short integer vector."); }

int VKFile::ReadInt(int &v) { return ReadOrFail(&v, 4, "Bad integer value."); }

int VKFile::ReadIntVect(int *v, int n) { return ReadOrFail(v, (int64_t)n * 4, "Bad integer vector."); }

int VKFile::ReadClassID(int &v) { return ReadOrFail(&v, 4, "Bad class-ID."); }

// Zero passes as an ID; any other value must be four printable characters.
int VKFile::ReadResID(int &v) {
  ReadOrFail(&v, 4, "Bad resource-ID.");
  if (v != 0 && !CorrectChunkID(v)) load_error("Bad resource-ID.");
  return 1;
}

int VKFile::ReadReal(float &v) { return ReadOrFail(&v, 4, "Bad real value."); }

int VKFile::ReadAngle(float &v) { return ReadReal(v); }

int VKFile::ReadRealVect(float *v, int n) { return ReadOrFail(v, (int64_t)n * 4, "Bad real vector."); }

int VKFile::ReadTexPos(VKTexPos *v, int n) { return ReadOrFail(v, (int64_t)n * 8, "Bad UV."); }

void VKFile::ReadVector(float &x, float &y, float &z, const char *text) {
  float xyz[3];
  ReadOrFail(xyz, 12, text);
  x = xyz[0];
  y = xyz[1];
  z = xyz[2];
}

int VKFile::ReadVector(float &x, float &y, float &z) {
  ReadVector(x, y, z, "Bad vector.");
  return 1;
}

int VKFile::ReadSet(int &v) { return ReadOrFail(&v, 4, "Bad set value."); }

// Clears w, unlike ReadNormVect and ReadVector, which leave it as it was.
void VKFile::ReadVertPos(VKVect *v, int n) {
  for (int i = 0; i < n; i++) {
    ReadVector(v[i].x, v[i].y, v[i].z, "Bad vertex position.");
    v[i].w = 0.0f;
  }
}

void VKFile::ReadNormVect(VKVect *v, int n) {
  for (int i = 0; i < n; i++) ReadVector(v[i].x, v[i].y, v[i].z, "Bad normal vector.");
}

void VKFile::ReadVector(VKVect *v, int n) {
  for (int i = 0; i < n; i++) ReadVector(v[i].x, v[i].y, v[i].z, "Bad vector.");
}

void VKFile::ReadColor(VKColorRGB *out, int n, int mode) {
  for (int i = 0; i < n; i++) {
    float rgb[3];
    ReadOrFail(rgb, 12, "Bad color value.");
    out[i].r = file_color_byte(rgb[0], mode);
    out[i].g = file_color_byte(rgb[1], mode);
    out[i].b = file_color_byte(rgb[2], mode);
    out[i].a = 0x80;
  }
}

int VKFile::ReadMemBuffer(void *dst, int n) { return Read(dst, n); }

// One rule for every stored string: a length that runs past the end of the
// chunk (a negative one, read as the unsigned count it stands for, always
// does) is the fatal "Bad string length.", whatever the caller's limit.
void VKFile::CheckStringLength(int len) {
  if (len < 0 || len > BytesLeftInChunk()) load_error("Bad string length.");
}

// The caller owns the result and frees it with delete[]. Null stands for an empty string as well
// as for a failed read.
char *VKFile::ReadString() {
  int len;
  if (!Read(&len, 4)) return nullptr;
  CheckStringLength(len);
  if (len < 1) return nullptr;
  // One byte more than stored, so the result is terminated even when the
  // data lacks its zero.
  char *s = new char[(size_t)len + 1];
  if (!Read(s, len)) {
    delete[] s;
    return nullptr;
  }
  s[len] = 0;
  return s;
}

// The stored length counts the terminator, so "abc" needs max 4. A string that is too long returns
// 0 with its bytes still unread; an empty one succeeds.
int VKFile::ReadString(char *buf, int max) {
  buf[0] = 0;
  int len;
  if (!Read(&len, 4)) return 0;
  CheckStringLength(len);
  if (len > max) return 0;
  if (len == 0) return 1;
  if (!Read(buf, len)) {
    buf[0] = 0;
    return 0;
  }
  buf[len - 1] = 0;  // the stored terminator; data without one is cut there
  return 1;
}

#define VKFILE_STREAM_READ(T, TEXT)        \
  VKFile &VKFile::operator>>(T &v) {       \
    ReadOrFail(&v, sizeof(T), TEXT);       \
    return *this;                          \
  }
VKFILE_STREAM_READ(float, "Bad real value.")
VKFILE_STREAM_READ(int, "Bad integer value.")
VKFILE_STREAM_READ(unsigned int, "Bad integer value.")
VKFILE_STREAM_READ(short, "Bad short value.")
VKFILE_STREAM_READ(unsigned short, "Bad short value.")
VKFILE_STREAM_READ(char, "Bad char value.")
VKFILE_STREAM_READ(unsigned char, "Bad char value.")
VKFILE_STREAM_READ(int64_t, "Bad long value.")
VKFILE_STREAM_READ(uint64_t, "Bad long value.")
#undef VKFILE_STREAM_READ

// ---------------------------------------------------------------------------
// VKMemFile

VKMemFile::~VKMemFile() { delete[] m_pBuf; }

// Mode 0 is refused. Mode 1 creates a buffer only if there is none, so existing contents and
// position are kept.
int VKMemFile::Open(const char *, int mode) {
  m_nMode = mode;
  if (mode == 0) return 0;
  if (mode == 1 && !m_pBuf) {
    m_pBuf = new char[kGrowStep];
    m_nAllocLength = kGrowStep;
    m_nFileLength = 0;
    m_nCurrentPos = 0;
  }
  return 1;
}

int VKMemFile::Close() {
  delete[] m_pBuf;
  m_pBuf = nullptr;
  m_nAllocLength = m_nFileLength = m_nCurrentPos = 0;
  return 1;
}

// On success the file takes ownership and later frees the buffer with delete[], so it must come
// from new char[]. On failure it stays with the caller.
int VKMemFile::SetBuffer(char *buf, int length) {
  if (m_pBuf || !buf || length < 0) return 0;
  m_pBuf = buf;
  m_nAllocLength = m_nFileLength = length;
  m_nCurrentPos = 0;
  return 1;
}

// With whence 2 the offset counts back from the end: length 100 and offset 10 give 90. A target
// outside the file returns 0 but still moves the position to the nearer end.
int VKMemFile::Seek(int offset, int whence) {
  if (!m_pBuf) return 0;
  int64_t p;
  switch (whence) {
    case 0: p = offset; break;
    case 1: p = (int64_t)m_nCurrentPos + offset; break;
    case 2: p = (int64_t)m_nFileLength - offset; break;
    default: return 0;
  }
  if (p < 0) {
    m_nCurrentPos = 0;
    return 0;
  }
  if (p > m_nFileLength) {
    m_nCurrentPos = m_nFileLength;
    return 0;
  }
  m_nCurrentPos = (int)p;
  return 1;
}

int VKMemFile::GetPosition() { return m_pBuf ? m_nCurrentPos : -1; }
int VKMemFile::GetLength() { return m_pBuf ? m_nFileLength : 0; }

// A short read still copies what is left and moves to the end before returning 0.
int VKMemFile::Read(void *dst, int n) {
  if (!m_pBuf) return 0;
  int k = n < m_nFileLength - m_nCurrentPos ? n : m_nFileLength - m_nCurrentPos;
  if (k >= 1) {
    std::memcpy(dst, m_pBuf + m_nCurrentPos, (size_t)k);
    m_nCurrentPos += k;
  }
  return k == n;
}

int VKMemFile::Write(const void *src, int n) {
  if (!m_pBuf || n < 0) return 0;
  // The new size is worked out in 64 bits and checked before anything changes, so a failed growth
  // leaves buffer, length and position intact.
  int64_t alloc = m_nAllocLength;
  while (alloc - m_nCurrentPos < n) alloc += kGrowStep;
  if (alloc > INT_MAX) return 0;
  if (alloc != m_nAllocLength) {
    char *grown = new (std::nothrow) char[(size_t)alloc];
    if (!grown) return 0;
    std::memcpy(grown, m_pBuf, (size_t)m_nFileLength);
    delete[] m_pBuf;
    m_pBuf = grown;
    m_nAllocLength = (int)alloc;
  }
  if (n > 0) std::memcpy(m_pBuf + m_nCurrentPos, src, (size_t)n);
  m_nCurrentPos += n;
  if (m_nCurrentPos > m_nFileLength) m_nFileLength = m_nCurrentPos;
  return 1;
}
