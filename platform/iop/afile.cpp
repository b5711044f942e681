/*
 * Answers the remote calls of an asynchronous file server: it keeps one transfer buffer, gives
 * opened files made-up start sectors and copies their sectors into main memory. A file must be
 * opened before it can be read, because a read finds it by the start sector that the open replied
 * with. Reads also need the buffer allocated first. The read itself is done inside the call, and
 * its outcome goes out as a SIF command, not as a reply. Loading the module resets and registers
 * the single server object.
 */
#include "platform/iop/afile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/io/io.h"
#include "platform/iop/sif.h"

namespace plat {
namespace {

// Counting starts above zero, so 0 is never the start sector of an open file.
constexpr uint32_t kFirstSector = 0x100;

// A word that the request is too short to hold reads as 0. For i = 3 the request needs at least 16
// bytes.
uint32_t word(const void *send, int ssize, int i) {
  uint32_t w = 0;
  if (send && ssize >= (i + 1) * 4) std::memcpy(&w, (const uint8_t *)send + i * 4, 4);
  return w;
}

void reply(void *receive, int rsize, int32_t w0, int32_t w1 = 0) {
  int32_t r[4] = {w0, w1, 0, 0};
  if (receive && rsize > 0) std::memcpy(receive, r, (size_t)std::min(rsize, (int)sizeof r));
}

struct DiscFile {
  std::string path;  // host file
  int64_t length;
  bool held;         // named by --disc-hold: its reads never end
};

// True when the disc name (with folders, a device and a version suffix)
// names the file of --disc-hold, compared without regard to case.
bool HeldName(const char *name) {
  const std::string &want = plat_options().disc_hold;
  if (want.empty()) return false;
  std::string n = name;
  // Folders, device and version go, so "cdrom:\A\B.VKE;1" is compared as "B.VKE". The option
  // therefore has to be a bare file name.
  size_t cut = n.find_last_of("\\/:");
  if (cut != std::string::npos) n = n.substr(cut + 1);
  if (n.size() >= 2 && n.compare(n.size() - 2, 2, ";1") == 0) n.resize(n.size() - 2);
  if (n.size() != want.size()) return false;
  for (size_t i = 0; i < n.size(); i++)
    if (std::tolower((unsigned char)n[i]) != std::tolower((unsigned char)want[i])) return false;
  return true;
}

class AsyncFileServer : public IopServer {
 public:
  // Start sectors already given out stay known, so a file keeps its number across resets.
  void Reset() {
    if (buffer_) sceSifFreeIopHeap(buffer_);
    buffer_ = nullptr;
    buffer_size_ = 0;
    open_ = false;
  }

  void Call(uint32_t fno, const void *send, int ssize, void *receive, int rsize) override {
    switch (fno) {
      case 0:
        reply(receive, rsize, Allocate(word(send, ssize, 7)));
        break;
      case 1:
        Reset();
        break;
      case 2:
        reply(receive, rsize, open_ ? 0 : -1);
        open_ = false;
        break;
      case 3: {
        uint32_t sector = 0;
        int32_t length = Open(send, ssize, sector);
        reply(receive, rsize, length, (int32_t)sector);
        break;
      }
      case 4:
        Read((int32_t)word(send, ssize, 3), word(send, ssize, 4), (int32_t)word(send, ssize, 5),
             word(send, ssize, 6));
        break;
      default:
        if (trace_on()) trace("afile", "unknown function %u", fno);
        break;
    }
  }

  uint64_t sectors_read = 0;

 private:
  int32_t Allocate(uint32_t size) {
    // The earlier buffer is freed first, so there is at most one. This also marks the file as
    // closed, even when the new allocation fails.
    Reset();
    buffer_ = size ? (uint8_t *)sceSifAllocIopHeap(size) : nullptr;
    buffer_size_ = buffer_ ? size : 0;
    if (trace_on()) trace("afile", "buffer %u -> %s", size, buffer_ ? "ok" : "failed");
    return buffer_ ? 0 : -1;
  }

  int32_t Open(const void *send, int ssize, uint32_t &sector) {
    const char *name = (const char *)send;
    // The name must end inside the request, since it is used as a C string from here on.
    if (!name || ssize < 1 || !std::memchr(name, 0, (size_t)ssize)) return -1;
    std::string full = std::strchr(name, ':') ? name : std::string("cdrom:") + name;
    std::string path;
    struct stat st {};
    if (io_resolve(full.c_str(), SCE_RDONLY, &path) < 0 || ::stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
      if (trace_on()) trace("afile", "open %s: not found", name);
      return -1;
    }
    auto it = start_of_.find(path);
    if (it == start_of_.end()) {
      it = start_of_.emplace(path, next_sector_).first;
      // Rounded up to whole sectors: 2048 bytes take 1 and 2049 take 2. An empty file still takes
      // 1, or the next file would get the same start sector.
      int64_t sectors = std::max<int64_t>(1, (st.st_size + kSectorSize - 1) / kSectorSize);
      next_sector_ += (uint32_t)sectors;
    }
    sector = it->second;
    // Opening a file again keeps its start sector but renews the length that reads go by.
    files_[sector] = DiscFile{path, (int64_t)st.st_size, HeldName(name)};
    open_ = true;
    if (trace_on()) trace("afile", "open %s -> %lld bytes at sector %u", name, (long long)st.st_size, sector);
    return (int32_t)st.st_size;
  }

  void Read(int32_t count, uint32_t dst, int32_t first, uint32_t start) {
    auto held = files_.find(start);
    if (held != files_.end() && held->second.held) {
      if (trace_on()) trace("afile", "read sector %u + %d, %d sectors held", start, first, count);
      return;
    }
    int32_t done = ReadInto(count, dst, first, start) ? 1 : -1;
    if (trace_on()) trace("afile", "read sector %u + %d, %d sectors -> %d", start, first, count, done);
    // Sent after the data is in place, so a caller that sees the completion can use the
    // destination at once.
    uint32_t packet[4] = {16, 0, kAsyncFileCmd, (uint32_t)done};
    iop_send_cmd(kAsyncFileCmd, packet, sizeof packet);
  }

  bool ReadInto(int32_t count, uint32_t dst, int32_t first, uint32_t start) {
    auto f = files_.find(start);
    // A buffer smaller than a sector would make chunk_max 0, and the copy loop would never
    // advance.
    if (f == files_.end() || count < 0 || first < 0 || !buffer_ || buffer_size_ < (uint32_t)kSectorSize)
      return false;
    uint64_t total = (uint64_t)count * kSectorSize;
    uint8_t *out = total ? (uint8_t *)bus_ptr(dst, (size_t)total) : nullptr;
    if (total && !out) return false;
    FILE *fp = std::fopen(f->second.path.c_str(), "rb");
    if (!fp) return false;
    bool ok = true;
    int64_t pos = (int64_t)first * kSectorSize;
    // Whole sectors only: a buffer of 5000 bytes gives chunks of 4096, so 5 sectors (10240 bytes)
    // go as 4096, 4096 and 2048.
    uint64_t chunk_max = buffer_size_ / kSectorSize * kSectorSize;
    for (uint64_t off = 0; off < total && ok; off += chunk_max) {
      size_t chunk = (size_t)std::min<uint64_t>(chunk_max, total - off);
      size_t got = 0;
      if (pos + (int64_t)off < f->second.length && std::fseek(fp, (long)(pos + (int64_t)off), SEEK_SET) == 0)
        got = std::fread(buffer_, 1, chunk, fp);
      ok = !std::ferror(fp);
      // Clears what the file did not fill, so no bytes of an earlier chunk reach main memory: with
      // 3000 bytes read of 4096, the last 1096 become zeros.
      std::memset(buffer_ + got, 0, chunk - got);
      std::memcpy(out + off, buffer_, chunk);
    }
    std::fclose(fp);
    if (ok) sectors_read += (uint64_t)count;
    return ok;
  }

  uint8_t *buffer_ = nullptr;
  uint32_t buffer_size_ = 0;
  bool open_ = false;
  std::map<std::string, uint32_t> start_of_;  // host file -> start sector
  std::map<uint32_t, DiscFile> files_;        // start sector -> file
  uint32_t next_sector_ = kFirstSector;
};

AsyncFileServer &server() {
  static AsyncFileServer s;
  return s;
}

void on_load() {
  server().Reset();
  iop_register_server(kAsyncFileServerId, &server());
}

// Runs during static initialisation, so the module is known by name before anything loads it.
const bool registered = (iop_register_module(kAsyncFileModule, on_load), true);

}  // namespace

uint64_t afile_sectors_read() { return server().sectors_read; }

}  // namespace plat
