/*
 * Maps console file names onto host files inside two folders and runs the open, close, read, write
 * and seek calls on them. A name is split into a device and parts, then followed part by part from
 * the device's real folder, with links checked on the way. sceOpen opens the path found and
 * records it in a fixed table whose index is the descriptor; the other calls look that index up
 * first. A negative host_fd marks a free entry, and the host descriptor itself holds the file
 * position.
 */
#include "platform/io/io.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <algorithm>
#include <strings.h>

#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"

namespace plat {
namespace {

enum class Device { Disc, Host };

struct OpenFile {
  int host_fd = -1;
  int access = 0;  // SCE_RDONLY, SCE_WRONLY or SCE_RDWR
  bool disc = false;
};

OpenFile g_files[kIoMaxOpenFiles];

bool ascii_iequal(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Works only for a path that exists, and leaves `out` as it was on failure. The result has no
// links or dots left in it, which is what lets inside() compare paths as plain text.
bool real_path(const std::string &p, std::string &out) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return false;
  out = buf;
  return true;
}

bool inside(const std::string &path, const std::string &root) {
  if (root == "/") return true;
  // The separator after the root must be there too: with the root /a/disc, the path /a/disc2/x
  // begins with the same text but has '2' at that place and is outside.
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The entry of folder `dir` that stands for `part`: the exact name when it
// exists, else the first entry in byte order that equals it without regard to
// case; "" when there is none.
std::string match_entry(const std::string &dir, const std::string &part) {
  struct stat st;
  // lstat looks at a link itself, so a dangling one is found here and left for io_resolve to
  // judge.
  if (::lstat((dir + "/" + part).c_str(), &st) == 0) return part;
  DIR *d = ::opendir(dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent *e = ::readdir(d)) {
    std::string n = e->d_name;
    // readdir gives names in no fixed order; keeping the smallest makes the choice repeatable. For
    // "data", "DATA" wins over "Data".
    if (ascii_iequal(n, part) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}

// Splits "dev:rest" into its device and the parts of the rest. Returns 0 or a
// negative error.
int split_name(const char *name, Device &dev, std::vector<std::string> &parts) {
  if (!name) return kIoErrInval;
  const char *colon = std::strchr(name, ':');
  if (!colon) return kIoErrNoDev;
  std::string d(name, (size_t)(colon - name));
  if (d == "cdrom" || d == "cdrom0") dev = Device::Disc;
  else if (d == "host" || d == "host0") dev = Device::Host;
  else return kIoErrNoDev;

  std::string rest = colon + 1;
  for (char &c : rest)
    if (c == '\\') c = '/';
  if (dev == Device::Disc && rest.size() >= 2 && rest.compare(rest.size() - 2, 2, ";1") == 0)
    rest.resize(rest.size() - 2);
  // On the disc a leading separator is its root; on the host it would be an
  // absolute path of the host machine.
  if (dev == Device::Host && !rest.empty() && rest[0] == '/') return kIoErrNoEnt;

  size_t pos = 0;
  // With `<=` an empty rest makes one pass that adds nothing, so a bare "cdrom:" gives no parts,
  // which io_resolve reports as a folder.
  while (pos <= rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    // Any ".." is refused, even in "a/../b", which would stay inside the folder.
    if (part == ".." || part.find(':') != std::string::npos) return kIoErrNoEnt;
    parts.push_back(part);
  }
  return 0;
}

int find_free_slot() {
  for (int i = 0; i < kIoMaxOpenFiles; i++)
    if (g_files[i].host_fd < 0) return i;
  return -1;
}

OpenFile *file_of(int fd) {
  if (fd < 0 || fd >= kIoMaxOpenFiles || g_files[fd].host_fd < 0) return nullptr;
  return &g_files[fd];
}

}  // namespace

std::string disc_folder() {
  const std::string &d = plat_options().disc;
  if (!d.empty()) return d;
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "disc";
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exe(buf, (size_t)n);
  size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/disc";
}

int io_resolve(const char *name, int flags, std::string *path, std::string *link_out) {
  int access = flags & SCE_RDWR;
  if (access == 0) return kIoErrInval;
  Device dev;
  std::vector<std::string> parts;
  if (int err = split_name(name, dev, parts)) return err;
  bool writes = (access & SCE_WRONLY) || (flags & (SCE_CREAT | SCE_TRUNC));
  if (dev == Device::Disc && writes) return kIoErrRoFs;
  // SCE_CREAT without write access creates nothing: on the host such a name resolves only when the
  // file exists.
  bool create = dev == Device::Host && (access & SCE_WRONLY) && (flags & SCE_CREAT);

  std::string folder = dev == Device::Disc ? disc_folder() : plat_options().host;
  if (folder.empty()) folder = ".";
  // The folder has to exist before real_path can resolve it. The error code is not looked at,
  // because a failure shows in real_path just below.
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  std::string root;
  if (!real_path(folder, root)) return kIoErrNoEnt;

  std::string cur = root;
  for (size_t i = 0; i < parts.size(); i++) {
    bool last = i + 1 == parts.size();
    std::string entry = match_entry(cur, parts[i]);
    std::string next = (cur == "/" ? "" : cur) + "/" + (entry.empty() ? parts[i] : entry);
    if (entry.empty()) {
      if (!create) return kIoErrNoEnt;
      // Only missing folders are made here. A missing last part just goes into the path, and
      // sceOpen creates the file through O_CREAT.
      if (!last && ::mkdir(next.c_str(), 0755) != 0) return kIoErrNoEnt;
      cur = next;
      continue;
    }
    struct stat st;
    if (::lstat(next.c_str(), &st) != 0) return kIoErrNoEnt;
    if (S_ISLNK(st.st_mode)) {
      // A link counts only when it leads to something inside the folder; a
      // dangling one is refused too (creating through it could write outside).
      std::string target;
      if (!real_path(next, target)) return kIoErrNoEnt;
      if (!inside(target, root)) {
        if (link_out) *link_out = next;
        return kIoErrNoEnt;
      }
      // The walk goes on from the link's real target, so later parts are matched there and the
      // final path holds no link.
      next = target;
      if (::stat(next.c_str(), &st) != 0) return kIoErrNoEnt;
    }
    if (!last && !S_ISDIR(st.st_mode)) return kIoErrNoEnt;
    if (last && S_ISDIR(st.st_mode)) return kIoErrIsDir;
    if (last && !S_ISREG(st.st_mode)) return kIoErrNoEnt;
    cur = next;
  }
  // No parts means the device's folder itself was named.
  if (parts.empty()) return kIoErrIsDir;
  if (path) *path = cur;
  return 0;
}

void io_reset() {
  // Only the open files go; the observers stay registered.
  for (OpenFile &f : g_files) {
    if (f.host_fd >= 0) ::close(f.host_fd);
    f = OpenFile();
  }
}

}  // namespace plat

using namespace plat;

namespace {

// Built on first use, so an observer can be added during the start-up of another source file,
// whatever the order of static initialisation.
std::vector<plat::IoOpenObserver> &open_observers() {
  static std::vector<plat::IoOpenObserver> v;
  return v;
}

bool is_disc_name(const char *name) {
  return !strncasecmp(name, "cdrom:", 6) || !strncasecmp(name, "cdrom0:", 7);
}

}  // namespace

void plat::io_add_open_observer(IoOpenObserver observer) {
  auto &v = open_observers();
  // Adding the same function twice keeps one entry, so it is called once per open.
  if (std::find(v.begin(), v.end(), observer) == v.end()) v.push_back(observer);
}

int sceOpen(const char *name, int flags) {
  std::string path;
  int result = io_resolve(name, flags, &path);
  int slot = -1;
  if (result == 0) {
    // The slot is looked for before the host open, so a full table never leaves a file newly
    // created or truncated.
    slot = find_free_slot();
    if (slot < 0) {
      std::fprintf(stderr, "zuvo: io: cannot open '%s': all %d file descriptors are in use\n", name,
                   kIoMaxOpenFiles);
      result = kIoErrMFile;
    }
  }
  if (result == 0) {
    int access = flags & SCE_RDWR;
    // io_resolve has already replaced links by their targets. A link found at the last part now
    // appeared since then, and O_NOFOLLOW makes the open fail instead of following it.
    int oflags = O_CLOEXEC | O_NOFOLLOW;
    oflags |= access == SCE_RDONLY ? O_RDONLY : access == SCE_WRONLY ? O_WRONLY : O_RDWR;
    if (access & SCE_WRONLY) {
      if (flags & SCE_CREAT) oflags |= O_CREAT;
      if (flags & SCE_TRUNC) oflags |= O_TRUNC;
    }
    int hfd = ::open(path.c_str(), oflags, 0644);
    struct stat st;
    if (hfd < 0) {
      // Every other host error, a refused permission included, reads as a missing file to the
      // program.
      result = errno == EISDIR ? kIoErrIsDir : kIoErrNoEnt;
    } else if (::fstat(hfd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(hfd);
      result = kIoErrNoEnt;
    } else {
      g_files[slot].host_fd = hfd;
      g_files[slot].access = access;
      g_files[slot].disc = is_disc_name(name);
      result = slot;
    }
  }
  if (trace_on()) trace("io", "open %s flags 0x%x -> %d", name ? name : "(null)", (unsigned)flags, result);
  // A result of 0 or more also means that `name` is not null, which is_disc_name needs. The table
  // entry is already filled in when the observers run.
  if (result >= 0 && is_disc_name(name))
    for (IoOpenObserver o : open_observers()) o(name);
  return result;
}

int sceClose(int fd) {
  OpenFile *f = file_of(fd);
  if (trace_on()) trace("io", "close %d%s", fd, f ? "" : " (not open)");
  if (!f) return kIoErrBadF;
  ::close(f->host_fd);
  *f = OpenFile();
  return 0;
}

int sceRead(int fd, void *buf, int n) {
  OpenFile *f = file_of(fd);
  if (!f || !(f->access & SCE_RDONLY)) return kIoErrBadF;
  if (n < 0 || (n > 0 && !buf)) return kIoErrInval;
  int done = 0;
  // The host may deliver less than asked, so reading goes on until n bytes are there or the file
  // ends.
  while (done < n) {
    ssize_t r = ::read(f->host_fd, (char *)buf + done, (size_t)(n - done));
    if (r < 0 && errno == EINTR) continue;
    // Bytes already delivered moved the position, so they are reported as a short count in place
    // of the error.
    if (r < 0) return done > 0 ? done : kIoErrIo;
    if (r == 0) break;
    done += (int)r;
  }
  // The drive needs time to deliver what it read; in virtual time the
  // program waits for it here (in real time the host's read took its own,
  // which counts as all the host's work does: only as far as it leaves the
  // host more than kMaxLag behind).
  if (f->disc && done > 0 && clock_mode() == ClockMode::Virtual)
    advance((Nanos)done * kNanosPerSecond / kDiscBytesPerSecond);
  return done;
}

int sceWrite(int fd, const void *buf, int n) {
  OpenFile *f = file_of(fd);
  if (!f || !(f->access & SCE_WRONLY)) return kIoErrBadF;
  if (n < 0 || (n > 0 && !buf)) return kIoErrInval;
  int done = 0;
  while (done < n) {
    ssize_t r = ::write(f->host_fd, (const char *)buf + done, (size_t)(n - done));
    if (r < 0 && errno == EINTR) continue;
    // Zero counts as a failure as well; otherwise a host that accepts nothing would keep this loop
    // going forever.
    if (r <= 0) return done > 0 ? done : kIoErrIo;
    done += (int)r;
  }
  return done;
}

int sceLseek(int fd, int offset, int whence) {
  OpenFile *f = file_of(fd);
  if (!f) return kIoErrBadF;
  int64_t base;
  switch (whence) {
    case SCE_SEEK_SET: base = 0; break;
    case SCE_SEEK_CUR: base = (int64_t)::lseek(f->host_fd, 0, SEEK_CUR); break;
    case SCE_SEEK_END: {
      struct stat st;
      // The length is asked of the host on each call, so bytes written since the open count.
      if (::fstat(f->host_fd, &st) != 0) return kIoErrIo;
      base = (int64_t)st.st_size;
      break;
    }
    default: return kIoErrInval;
  }
  if (base < 0) return kIoErrIo;
  int64_t target = base + offset;
  // The position is returned as an int, so one above INT32_MAX cannot be reported. The check comes
  // before the host seek, so a refused call leaves the position alone.
  if (target < 0 || target > INT32_MAX) return kIoErrInval;
  if (::lseek(f->host_fd, (off_t)target, SEEK_SET) < 0) return kIoErrIo;
  return (int)target;
}
