/*
 * Opens game files for reading, tracks loading progress, writes files to the development host and
 * words the message for a level that did not open. OpenFile looks in resident memory first;
 * otherwise it opens a disc file and gives it to a read-ahead wrapper through SetFile. The
 * wrapper's Read copies from its buffer and calls FillBuffer for the next block, which comes from
 * PS2Deci2File::Read. ShowInfo runs on each pass of that loop and on Close. Its state is shared by
 * the whole file and restarted by SetFile, so it follows one load at a time.
 */
#include "PS2/ps2file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "PS2/asciistrings.h"
#include "PS2/discnames.h"
#include "PS2/ps2afile.h"
#include "PS2/ps2timer.h"
#include "PS2/seams.h"
#include "PS2/startup.h"
#include "VK/vkprop.h"
#include "platform/ee/bus.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/io/hostfile.h"
#include "platform/io/io.h"

PS2FileSys ps2FileSys;

int m_progress = -1;
int VKSystem__ldScrLoaded = 0;
void *VKSystem__ldScrImage = nullptr;

namespace {

constexpr int kSector = 2048;
// Polls of an asynchronous read before it counts as lost (each poll is a
// busy-wait step of the platform clock).
constexpr int kAsyncPolls = 1000000;

// The loading progress of the one level file read at a time.
int s_lastBlock = -1;
int s_state = 0;  // 0 idle, 1 progress shown, 2 picture handed over
float s_startTime = 0.0f;

// The pointer is cleared after the delete, so calling this again, or with no picture, does
// nothing.
void FreeLoadingPicture() {
  delete[] static_cast<char *>(VKSystem__ldScrImage);
  VKSystem__ldScrImage = nullptr;
}

}  // namespace

void VKSystem__SetLoadingScreen(void *picture) { vkDisplaySeam.SetLoadingScreen(picture); }

// --- the file system ---------------------------------------------------------

int PS2FileSys::Init() {
  VKFileSystem::Init();
  return 1;
}

int32_t PS2FileSys::GetClassId() { return VKChunkTag("fsP2"); }

int PS2FileSys::GetFileSize(const char *name) {
  PS2Deci2File f;
  if (!f.Open(name, 0)) return -1;
  int length = f.GetLength();
  f.Close();
  return length;
}

VKFile *PS2FileSys::OpenFile(const char *name) {
  unsigned int size = 0;
  if (void *data = m_pMemFSys ? m_pMemFSys->GetFileData(name, size) : nullptr) {
    auto *m = new VKMemFile;
    // The reader gets its own copy, apart from the resident bytes. An empty file still gets a
    // one-byte array, so the buffer pointer is not null.
    char *copy = new char[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    m->SetBuffer(copy, (int)size);
    return m;
  }
  auto *f = new PS2Deci2File;
  if (!f->Open(name, 0)) {
    delete f;
    return nullptr;
  }
  auto *b = new VKBufferedInputFile;
  // The wrapper owns f from here on and reads the first block at once. If that fill fails the open
  // still succeeds, and the first Read tries the same block again.
  b->SetFile(f);
  return b;
}

int PS2FileSys::CloseFile(VKFile *file) {
  delete file;
  return 1;
}

void *PS2FileSys::GetFileData(const char *, unsigned int &) { return nullptr; }

// --- disc files ----------------------------------------------------------------

PS2Deci2File::~PS2Deci2File() { Close(); }

int PS2Deci2File::Open(const char *name, int mode) {
  if (m_fd >= 0) return 0;
  char path[VK_FILENAME_MAX];
  if (!VKSystem__ProcessFileName(path, name)) return 0;
  m_nMode = mode;
  if (VKFile__AsyncFileSystem) {
    // The asynchronous client takes the path without its device prefix. Here an empty file fails
    // like a missing one, whereas the synchronous branch accepts length 0.
    const char *colon = C_strchr(path, ':');
    int length = async_Open(colon ? colon + 1 : path, &m_startSec);
    if (length < 1) {
      scePrintf("********** Open error!\n");
      return 0;
    }
    // Only a marker for "open", not a real descriptor, which is why Close skips sceClose in this
    // mode.
    m_fd = 1;
    m_nFileLength = length;
  } else {
    int fd = sceOpen(path, SCE_RDONLY);
    if (fd < 0) return 0;
    m_fd = fd;
    // The length is found by seeking to the end; a negative result is an error and is caught
    // below.
    m_nFileLength = sceLseek(m_fd, 0, SCE_SEEK_END);
    sceLseek(m_fd, 0, SCE_SEEK_SET);
  }
  if (m_nFileLength < 0) {
    Close();
    return 0;
  }
  m_pos = 0;
  return 1;
}

int PS2Deci2File::Close() {
  if (m_fd >= 0) {
    if (!VKFile__AsyncFileSystem) sceClose(m_fd);
    m_fd = -1;
  }
  return 1;
}

int PS2Deci2File::Seek(int, int) { return 0; }
int PS2Deci2File::GetPosition() { return m_fd >= 0 ? m_pos : 0; }
int PS2Deci2File::GetLength() { return m_nFileLength; }

int PS2Deci2File::Read(void *dst, int n) {
  if (n < 1) return 1;
  if (m_fd < 0 || !dst) return 0;
  if (VKFile__AsyncFileSystem) {
    // The server reads whole sectors into registered memory: they land in a
    // buffer of our own, from which the wanted bytes are copied, so neither
    // the position nor the destination has to fall on a sector.
    int first = m_pos / kSector, skip = m_pos % kSector;
    // Rounds up to whole sectors. At position 5000 with n = 3000, first is 2, skip is 904 and
    // count is 5951 / 2048 = 2. The 64-bit sum cannot overflow for a large n.
    int count = (int)(((int64_t)skip + n + kSector - 1) / kSector);
    auto *sectors = static_cast<char *>(plat::dma_alloc((size_t)count * kSector));
    if (!sectors) return 0;
    async_Read(m_startSec, first, count, sectors);
    int done = 0;
    // Zero means still pending, so running out of polls leaves done at 0 and fails just like a
    // negative answer.
    for (int polls = 0; !(done = async_Complete()) && polls < kAsyncPolls; polls++) plat::idle();
    if (done > 0) std::memcpy(dst, sectors + skip, (size_t)n);
    plat::dma_free(sectors);
    if (done <= 0) return 0;
  } else {
    // A short read is repeated from the same position; nothing read, an
    // error, or a read that stays short fails.
    int attempt = 0;
    for (;; attempt++) {
      if (attempt == kReadAttempts) return 0;
      // A short read has already moved the descriptor, so each attempt seeks back to m_pos first.
      sceLseek(m_fd, m_pos, SCE_SEEK_SET);
      int got = sceRead(m_fd, dst, n);
      if (got == n) break;
      if (got <= 0) return 0;
    }
  }
  // Advanced only after a complete read; a failed call leaves the position where it was and can be
  // repeated.
  m_pos += n;
  return 1;
}

// --- the read-ahead buffer ------------------------------------------------------

VKBufferedInputFile::~VKBufferedInputFile() {
  // A buffer that never had a file skips Close, because Close would also end the shared progress
  // of another load.
  if (m_file || m_inbuf) Close();
}

int VKBufferedInputFile::Open(const char *, int) { return 0; }

int VKBufferedInputFile::SetFile(VKFile *file) {
  if (m_file || !file) return 0;
  m_file = file;
  m_filepos = 0;
  m_bufsize = file->GetLength() < kLargeBuffer ? kSmallBuffer : kLargeBuffer;
  m_inbuf = new char[(size_t)m_bufsize];
  m_bufbeg = m_bufend = 0;
  m_ReadPos = 0;
  m_progress = -1;
  // No real block number is -1, so the next ShowInfo call does its work instead of returning
  // early.
  s_lastBlock = -1;
  s_state = 0;
  VKSystem__ldScrLoaded = 0;
  FreeLoadingPicture();  // one left by a load that never showed it
  s_startTime = VKTimer::GetFloatTime();
  FillBuffer();
  return 1;
}

int VKBufferedInputFile::GetLength() { return m_file ? m_file->GetLength() : 0; }

int VKBufferedInputFile::FillBuffer() {
  if (!m_file) return 0;
  // A file of 600,000 bytes is filled as 524,288, then 75,712, and the next call finds k = 0 and
  // returns 0.
  int64_t k = (int64_t)GetLength() - m_ReadPos;
  if (k > m_bufsize) k = m_bufsize;
  if (k <= 0) return 0;
  m_ReadNumBytes = (int)k;
  if (!m_file->Read(m_inbuf, (int)k)) {
    scePrintf("file problem\n");
    // An empty range keeps Read from handing out a half-filled buffer. m_ReadPos is not advanced,
    // so the next call asks for the same block.
    m_bufbeg = m_bufend = m_ReadPos;
    return 0;
  }
  m_bufbeg = m_ReadPos;
  m_bufend = m_ReadPos + (int)k;
  m_ReadPos = m_bufend;
  return 1;
}

int VKBufferedInputFile::Read(void *dst, int n) {
  if (n < 1) return 1;
  if (!m_file) return 0;
  char *out = static_cast<char *>(dst);
  for (;;) {
    ShowInfo();
    // With 40 bytes held and n = 100, the first pass copies 40, FillBuffer loads the next block
    // and the second pass copies 60. Fills start where the last one ended and seeks go through
    // here, so m_filepos stays in step with the buffer.
    int held = m_filepos >= m_bufbeg && m_filepos < m_bufend ? m_bufend - m_filepos : 0;
    int take = held < n ? held : n;
    if (take > 0) {
      if (out) {
        std::memcpy(out, m_inbuf + (m_filepos - m_bufbeg), (size_t)take);
        out += take;
      }
      m_filepos += take;
      n -= take;
    }
    if (n == 0) return 1;
    // On failure the bytes copied so far stay in dst and the position stays advanced past them.
    if (m_filepos >= GetLength() || !FillBuffer()) return 0;
  }
}

int VKBufferedInputFile::Seek(int offset, int whence) {
  if (!m_file) return 0;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = (int64_t)m_filepos + offset; break;
    // The offset counts back from the end: 10 in a file of 100 bytes means position 90.
    case 2: target = (int64_t)GetLength() - offset; break;
    default: target = m_filepos; break;
  }
  if (target <= m_filepos) return 1;
  int64_t end = GetLength();
  // The skip is cut at the end of the file. From 40 in a 100-byte file, a target of 150 skips 60
  // bytes, leaves the position at 100 and returns 0.
  int ok = Read(nullptr, (int)((target < end ? target : end) - m_filepos));
  return ok && target <= end;
}

int VKBufferedInputFile::Close() {
  delete[] m_inbuf;
  m_inbuf = nullptr;
  delete m_file;
  m_file = nullptr;
  m_bufbeg = m_bufend = 0;
  // ShowInfo takes a null m_file as the end of the load, so it must run after the file is gone,
  // with the last block reset so that it is not skipped.
  s_lastBlock = -1;
  ShowInfo();
  return 1;
}

void VKBufferedInputFile::ShowInfo() {
  // Rounded up, so position 1 is already block 1. The work below runs once per 4 KB step, not on
  // every small read.
  int block = (int)(((int64_t)m_filepos + 4095) / 4096);
  if (block == s_lastBlock) return;
  s_lastBlock = block;
  if (!m_file) {
    if (s_state != 0) {
      s_state = 0;
      m_progress = 10000;
      VKSystem__SetLoadingScreen(nullptr);
    }
    return;
  }
  float t = VKTimer::GetFloatTime() - s_startTime;
  int blocks = GetLength() / 4096;
  // In hundredths of a percent: halfway through a 1 MB file, block 128 of 256 gives 5000. Files
  // under 8 KB divide by 1, which also covers length 0.
  int p = (int)((int64_t)block * 10000 / (blocks > 1 ? blocks : 1));
  // Short loads show nothing: progress appears after 3 seconds, or after 1.5 if less than 90% is
  // done.
  if (t > 3.0f || (t > 1.5f && p < 9000)) {
    m_progress = p;
    if (s_state == 0) s_state = 1;
  }
  // The picture waits until progress is shown and the game has flagged it as loaded; state 2 then
  // keeps it from being handed over twice.
  if (s_state == 1 && VKSystem__ldScrLoaded) {
    s_state = 2;
    VKSystem__SetLoadingScreen(VKSystem__ldScrImage);
    FreeLoadingPicture();
  }
}

// --- the development host -----------------------------------------------------

void VKHostFileMsg(const char *message, const char *path) { scePrintf("####  %s <%s>  ####\n", message, path); }

int VKHostWriteFile(const char *name, void *data, int size) {
  if (size < 1) return 0;
  VKFileNameSplitter s;
  char path[VK_FILENAME_MAX] = "";
  bool named = s.init(name);
  // Only the name and extension are kept, so a folder in the given name is dropped. If the name
  // cannot be split, path stays empty and the message prints it that way.
  if (named) std::snprintf(path, sizeof path, "host:%s%s.%s", VKSystem__DemoPath(), s.name, s.ext);
  int fd = named && VKSystem__SafePath(path) ? sceOpen(path, SCE_WRONLY | SCE_CREAT | SCE_TRUNC) : -1;
  if (fd < 0) {
    VKHostFileMsg("ERROR! -- cannot create:", path);
    return 0;
  }
  int written = sceWrite(fd, data, size);
  sceClose(fd);
  // A short write counts as a failure, tested only after the file is closed.
  if (written != size) {
    VKHostFileMsg("ERROR! -- cannot create:", path);
    return 0;
  }
  VKHostFileMsg("file written:", path);
  return 1;
}

// --- files that did not open ------------------------------------------------------

namespace {

// What the disc folder shows about a logical file name that did not open;
// "" when the file is there after all (its host path then in `host`).
std::string DiscFileState(const char *name, std::string &host) {
  std::string folder = plat::disc_folder();
  // Checked from the outside in, so the first thing missing is the one reported. For a folder,
  // kIoErrIsDir is the answer that shows it exists.
  if (plat::io_resolve("cdrom:\\", SCE_RDONLY, &host) != plat::kIoErrIsDir)
    return "the disc folder '" + folder + "' does not exist";
  if (plat::io_resolve("cdrom:\\ROVEROZU", SCE_RDONLY, &host) != plat::kIoErrIsDir)
    return "the disc folder '" + folder + "' holds no ROVEROZU folder";
  char path[VK_FILENAME_MAX];
  if (!VKSystem__ProcessFileName(path, name)) return "not a name the disc can hold";
  // The file's place in the folder, as the console names it.
  std::string where = folder;
  // Turns a path such as cdrom:\ROVEROZU\X.DAT;1 into the disc folder followed by /ROVEROZU/X.DAT,
  // dropping the device and the version suffix.
  for (const char *p = C_strchr(path, ':') + 1; *p && *p != ';'; p++) where += *p == '\\' ? '/' : *p;
  struct stat st {};
  std::string link;
  switch (plat::io_resolve(path, SCE_RDONLY, &host, &link)) {
    case 0: return "";
    case plat::kIoErrIsDir: return "'" + where + "' is a folder";
    default:
      // The file may well be there, but the disc never reads outside its folder.
      if (!link.empty()) return "'" + link + "' is a link that leaves the disc folder";
      if (::stat(where.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "'" + where + "' is not a regular file";
      return "no such file: '" + where + "'";
  }
}

}  // namespace

void VKSystem__LevelNotOpened(const char *base, const char *file, const char *fallback) {
  std::string what, why;
  if (base && *base) {
    what = std::string("level file '") + plat::printable(file) + "' did not open";
    std::string host;
    why = DiscFileState(file, host);
    // An empty reason means the file was found, so the failure lay in opening or reading it.
    if (why.empty()) why = "it could not be read";
  } else {
    what = "config.txt names no level to start";
    std::string host;
    why = DiscFileState("config.txt", host);
    struct stat st {};
    // Each test runs only while no reason has been found; host was filled in by DiscFileState.
    if (why.empty() && ::stat(host.c_str(), &st) == 0 && st.st_size == 0) why = "'" + host + "' is empty";
    if (why.empty()) why = "'" + host + "' has no #loader section naming one";
  }
  std::string then = fallback && *fallback
                         ? std::string("loading the title level '") + plat::printable(fallback) + "' instead"
                         : std::string("there is no title level to fall back on");
  // Flushed first so that earlier output comes before this line when both streams go to the same
  // place.
  std::fflush(stdout);
  std::fprintf(stderr, "zuvo: %s (%s); %s\n", what.c_str(), why.c_str(), then.c_str());
}
