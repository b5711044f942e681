// The chunked data file reader.
//
// A data file is a header (kind, BINARY or TEXT, "FORMAT, VERSION a.b.c.d.",
// four further bytes) and then nested chunks: a 4-byte id of printable
// characters, a 32-bit payload length, the payload (the chunk's own fields,
// then possibly sub-chunks). A chunk counts as finished when at most 3 bytes
// of it remain unread. All numbers are little-endian.
//
// VKFile is abstract: concrete files supply open, close, seek, position,
// length and read. VKMemFile serves a file from a memory buffer. The records
// of the open chunks come from one fixed pool, aVKChunkInfoAllocator (84
// records shared by all files), which start-up initialises through the
// allocator list.
//
// Every typed read that cannot get its bytes is a fatal load error printed
// through VKDiag__errorS("Load error: %s\n", text).
#pragma once
#include <cstdint>

#include "VK/vkalloc.h"
#include "VK/vkmath.h"
#include "VK/vktypes.h"

// One open chunk: the enclosing chunk's record, the file position of the
// payload (just after the 8-byte chunk header) and the payload length.
struct VKChunkInfo {
  VKChunkInfo *next;
  int pos;
  int length;
};

// The pool of chunk records: blocks of records threaded on a free list. It
// never grows by itself; Init makes one block of 84.
class VKChunkInfoAllocator : public VKAllocator {
 public:
  static constexpr int kDefaultCount = 84;

  ~VKChunkInfoAllocator() override;
  void Init() override;  // empties both lists, then adds one block of 84
  void Exit() override;  // frees every block

  void AllocChunk(int n);  // adds a block of n records (84 when n <= 0)
  VKChunkInfo *Alloc();    // null when the pool is empty
  void Free(VKChunkInfo *p);
  bool IsLive() const { return m_pBlocks != nullptr; }

 private:
  struct Block {
    Block *next;
    VKChunkInfo *first;
    int count;
  };
  VKChunkInfo *m_pFree = nullptr;
  Block *m_pBlocks = nullptr;
};

extern VKChunkInfoAllocator aVKChunkInfoAllocator;

// The version of the last header read by the level loader, and the version
// the engine expects (2.1.12.1).
extern unsigned int vkFileVersion;
constexpr unsigned int VK_FILE_VERSION = 0x02010C01u;

class VKFile {
 public:
  int m_nMode;             // 0 loading, 1 storing (set by Open)
  int m_nType;             // 0 binary, 1 text (set by ReadHeader)
  unsigned int m_bFlags;   // load flags of the level load reading the file
  int m_WrittenTabs;
  int m_ChunkLevel;
  VKChunkInfo *m_LastChunk;  // innermost open chunk, null at top level
  const char *m_FDName;
  int64_t m_FDSize;
  int64_t m_FDTime;

  VKFile();
  // Returns the records of chunks still open to the pool.
  virtual ~VKFile();
  VKFile(const VKFile &) = delete;
  VKFile &operator=(const VKFile &) = delete;

  virtual int Open(const char *name, int mode) = 0;
  virtual int Close() = 0;
  // whence 0 from the start, 1 from the current position, 2 back from the end.
  virtual int Seek(int offset, int whence) = 0;
  virtual int GetPosition() = 0;
  virtual int GetLength() = 0;
  // Nonzero when all n bytes were read.
  virtual int Read(void *dst, int n) = 0;

  // Header: 1 and kind, version and the type set on success, 0 on any failure.
  int ReadHeader(int &kind, int &version);
  int ReadHeader(int &kind, unsigned int &version);

  // 1 when a chunk was entered (id set), 0 when the current chunk (or, at top
  // level, the file) has ended; an ended chunk is left.
  int ReadChunkID(int &id);
  void SkipChunk();
  int ReadUnknownChunks();
  static int CorrectChunkID(int id);

  // Text tokens: skips white space, then stores up to max characters until a
  // separator (consumed, not stored); buf needs max + 1 bytes. Returns the
  // number of characters stored.
  int GetToken(char *buf, int max, const char *separators);
  int SkipKeyword(const char *keyword);

  // Typed reads, fatal on a short read; each returns 1.
  int ReadChar(char &v);
  int ReadShort(short &v);
  int ReadShortVect(short *v, int n);
  int ReadInt(int &v);
  int ReadIntVect(int *v, int n);
  int ReadClassID(int &v);
  int ReadResID(int &v);  // 0 or four printable characters
  int ReadReal(float &v);
  int ReadAngle(float &v);
  int ReadRealVect(float *v, int n);
  int ReadTexPos(VKTexPos *v, int n);
  int ReadVector(float &x, float &y, float &z);
  int ReadSet(int &v);

  // x, y, z per vertex; w is set to 0.
  void ReadVertPos(VKVect *v, int n);
  // x, y, z per normal; w is not meaningful.
  void ReadNormVect(VKVect *v, int n);
  // x, y, z per vector; w is left untouched.
  void ReadVector(VKVect *v, int n);
  // Three reals per colour. Mode 0: 1.0 and above give 128, 0.0 and below 0,
  // else the integer part of c x 128. Other modes: the integer part of
  // c x 0.502 (components on the 0 to 255 scale). Alpha is 128.
  void ReadColor(VKColorRGB *out, int n, int mode);
  // Raw bytes: the read result, no error check.
  int ReadMemBuffer(void *dst, int n);

  // A string: 32-bit length counting the terminator, then the bytes. A
  // length that is negative or runs past the end of the innermost chunk is
  // the fatal "Bad string length." in both forms.
  // A new array (release with delete[]), or null for a length of 0 or a
  // failed read.
  char *ReadString();
  // buf is set to empty first; 0 when the length cannot be read or exceeds
  // max (the bytes are left unread), 1 otherwise (also for length 0).
  int ReadString(char *buf, int max);

  VKFile &operator>>(float &v);
  VKFile &operator>>(int &v);
  VKFile &operator>>(unsigned int &v);
  VKFile &operator>>(short &v);
  VKFile &operator>>(unsigned short &v);
  VKFile &operator>>(char &v);
  VKFile &operator>>(unsigned char &v);
  VKFile &operator>>(int64_t &v);  // 8 bytes
  VKFile &operator>>(uint64_t &v);

  void SetType(int type) { m_nType = type; }
  int IsText() const { return m_nType == 1; }
  int IsBinary() const { return m_nType == 0; }
  int IsStoring() const { return m_nMode == 1; }
  int IsLoading() const { return m_nMode == 0; }
  void SetFileData(const char *name, int64_t size, int64_t time) {
    m_FDName = name;
    m_FDSize = size;
    m_FDTime = time;
  }
  const char *GetFileName() const { return m_FDName; }
  int64_t GetFileSize() const { return m_FDSize; }
  int64_t GetFileTime() const { return m_FDTime; }

 private:
  int ReadOrFail(void *dst, int64_t n, const char *text);  // returns 1
  void ReadVector(float &x, float &y, float &z, const char *text);
  void PopChunk();
  int64_t BytesLeftInChunk();
  // Fatal "Bad string length." for a negative length or one past the chunk.
  void CheckStringLength(int len);
};

// A file served from a memory buffer that the file owns (allocated with
// new char[]).
class VKMemFile : public virtual VKFile {
 public:
  static constexpr int kGrowStep = 16384;

  char *m_pBuf = nullptr;
  int m_nAllocLength = 0;
  int m_nFileLength = 0;
  int m_nCurrentPos = 0;

  VKMemFile() = default;
  ~VKMemFile() override;

  // The name is ignored. Mode 0 fails; mode 1 makes an empty 16,384-byte
  // buffer unless one is attached; other modes succeed without effect.
  int Open(const char *name, int mode) override;
  int Close() override;  // frees the buffer, zeroes lengths and position
  int Seek(int offset, int whence) override;
  int GetPosition() override;  // -1 without buffer
  int GetLength() override;    // 0 without buffer
  int Read(void *dst, int n) override;
  virtual int Write(const void *src, int n);

  // Attaches a buffer (from new char[]) that the file then owns; fails when
  // one is attached.
  int SetBuffer(char *buf, int length);
  char *GetBuffer() { return m_pBuf; }
};
