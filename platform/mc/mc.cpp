#include "platform/mc/mc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/io/hostfile.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

const char kUnformattedMarker[] = ".zuvo-unformatted";
const char kTempPrefix[] = ".zuvo-tmp-";
const char kOwnPrefix[] = ".zuvo";

struct Handle {
  bool used = false;
  std::string path;  // card path ("/DIR/NAME")
  int mode = 0;
  int64_t pos = 0;
};

struct Card {
  bool init = false;
  std::string folder;
  bool present = true;
  bool formatted = true;
  bool full = false;  // no free space, whatever the folder holds
  bool seen = false;  // the information request has reported this card
  std::string cwd = "/";
  Handle handles[kMcMaxHandles];
  // The registered operation.
  bool pending = false;
  int func = 0;
  int polls = 0;
  std::function<int()> run;
  int polls_to_finish = 2;
  int64_t writes = 0;      // writes carried out so far
  int64_t fail_write = 0;  // number of the write that fails (0: none)
  // What a listing with mode 1 goes on with.
  std::vector<sceMcTblGetDir> rest;
  // Files made by an open with create that have had neither a write nor a
  // close (card path -> when made): the library knows them, lists and
  // counts them as empty files, but the folder gets them only with their
  // first write or their close. A run that ends in between, however it
  // ends, leaves no empty file that was meant to hold data.
  std::map<std::string, time_t> unwritten;
};

Card &C() {
  static Card c;
  return c;
}

// An absolute path other than the root.
bool below_root(const char *path) { return path && path[0] == '/' && fs::path(path).relative_path() != ""; }

// An absolute path of an existing folder other than the root.
bool usable_base(const char *path) {
  std::error_code ec;
  return below_root(path) && fs::is_directory(path, ec);
}

// The card folder in the user's data folder: $XDG_DATA_HOME/zuvo/card, else
// $HOME/.local/share/zuvo/card; "" when neither can be used. $XDG_DATA_HOME
// names the data folder itself, made when missing as ~/.local/share is; a
// relative one counts as not set. $HOME must be an existing folder. Neither
// may be the root, so that no folders are made from the root up.
std::string default_folder() {
  const char *xdg = std::getenv("XDG_DATA_HOME");
  if (below_root(xdg)) return std::string(xdg) + "/zuvo/card";
  const char *home = std::getenv("HOME");
  if (usable_base(home)) return std::string(home) + "/.local/share/zuvo/card";
  return "";
}

bool own_name(const std::string &n) { return n.compare(0, sizeof kOwnPrefix - 1, kOwnPrefix) == 0; }

// Removes the temporary files that a run which ended in the middle of a
// write left in the card folder and in the folders in it (the files they
// were to replace are as they were before that write). Links and other
// folders are not followed.
void remove_stale_temps(const fs::path &dir, bool root = true) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (n.compare(0, sizeof kTempPrefix - 1, kTempPrefix) == 0 && S_ISREG(st.st_mode))
      stale.push_back(it->path());
    else if (root && S_ISDIR(st.st_mode) && !own_name(n))
      remove_stale_temps(it->path(), false);
  }
  for (const fs::path &p : stale) fs::remove(p, ec);
}

void ensure_init() {
  Card &c = C();
  if (c.init) return;
  c.init = true;
  const PlatformOptions &o = plat_options();
  c.folder = o.card.empty() ? default_folder() : o.card;
  std::error_code ec;
  if (c.folder.empty()) {
    const char *home = std::getenv("HOME");
    std::fprintf(stderr,
                 "zuvo: no usable home folder (HOME is %s%s%s): the card would be kept in "
                 "$HOME/.local/share/zuvo/card or $XDG_DATA_HOME/zuvo/card; name a card folder with --card DIR. "
                 "The card counts as removed.\n",
                 home ? "'" : "not set", home ? home : "", home ? "'" : "");
    c.present = false;
  } else {
    fs::create_directories(c.folder, ec);
    if (!fs::is_directory(c.folder, ec)) {
      std::fprintf(stderr, "zuvo: cannot use the card folder '%s'; the card counts as removed\n", c.folder.c_str());
      c.present = false;
    }
  }
  if (c.present) remove_stale_temps(c.folder);
  if (o.card_state == "removed") c.present = false;
  c.formatted = o.card_state != "unformatted" && !c.folder.empty() &&
                !fs::exists(fs::path(c.folder) / kUnformattedMarker, ec);
  c.full = o.card_state == "full";
  c.fail_write = o.card_fail_write;
}

bool valid_name(const std::string &n, bool wild) {
  if (n.empty() || n.size() > (size_t)kMcMaxName || own_name(n)) return false;
  for (unsigned char ch : n)
    if (ch < 0x20 || ch == '\\' || (!wild && (ch == '*' || ch == '?'))) return false;
  return true;
}

// Resolves a card path against the current directory into its names.
// Refuses paths that climb above the root, bad names and long paths.
bool resolve(const char *name, std::vector<std::string> &out, bool wild_last = false) {
  if (!name || !*name) return false;
  const Card &c = C();
  std::string s = name;
  if (s.size() >= (size_t)kMcMaxPath) return false;
  std::string full = s[0] == '/' ? s : c.cwd + "/" + s;
  out.clear();
  size_t pos = 0;
  std::vector<std::string> parts;
  while (pos <= full.size()) {
    size_t slash = full.find('/', pos);
    if (slash == std::string::npos) slash = full.size();
    parts.push_back(full.substr(pos, slash - pos));
    pos = slash + 1;
  }
  for (size_t i = 0; i < parts.size(); i++) {
    const std::string &p = parts[i];
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    if (!valid_name(p, wild_last && i + 1 == parts.size())) return false;
    out.push_back(p);
  }
  size_t len = 0;
  for (auto &p : out) len += p.size() + 1;
  return len < (size_t)kMcMaxPath;
}

std::string card_path(const std::vector<std::string> &parts) {
  std::string s;
  for (auto &p : parts) s += "/" + p;
  return s.empty() ? "/" : s;
}

fs::path host_path(const std::vector<std::string> &parts) {
  fs::path p = C().folder;
  for (auto &n : parts) p /= n;
  return p;
}

std::vector<std::string> parts_of(const std::string &card) {
  std::vector<std::string> parts;
  size_t pos = 1;
  while (pos < card.size()) {
    size_t slash = card.find('/', pos);
    if (slash == std::string::npos) slash = card.size();
    parts.push_back(card.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

fs::path host_of(const std::string &card) { return host_path(parts_of(card)); }

// What a card path names. The card is a folder of plain files and folders:
// links are never followed, so a path that goes through a link (or
// through anything but a folder) names nothing, and a link itself (like a
// fifo or a device) is an entry that is neither file nor folder.
enum class Entry { None, File, Folder, Other };

Entry entry_at(const std::vector<std::string> &parts, int64_t *size = nullptr) {
  if (size) *size = 0;
  fs::path p = C().folder;
  struct stat st {};
  if (parts.empty()) return Entry::Folder;  // the card's root: the card folder
  for (size_t i = 0; i < parts.size(); i++) {
    p /= parts[i];
    if (::lstat(p.c_str(), &st) != 0)
      return i + 1 == parts.size() && C().unwritten.count(card_path(parts)) ? Entry::File : Entry::None;
    if (i + 1 < parts.size() && !S_ISDIR(st.st_mode)) return Entry::None;
  }
  if (S_ISDIR(st.st_mode)) return Entry::Folder;
  if (!S_ISREG(st.st_mode)) return Entry::Other;
  if (size) *size = (int64_t)st.st_size;
  return Entry::File;
}

std::vector<std::string> parent_of(std::vector<std::string> parts) {
  parts.pop_back();
  return parts;
}

int64_t units_of_size(int64_t size) { return (size + 1023) / 1024; }

// Units taken by the entries of a card folder, counted up to `limit` (the
// scan stops there: the card is full whatever else the folder holds). The
// card holds folders (the saves' folders) of plain files: a link counts as
// one entry and is not followed, a folder on another file system (a mount
// point) counts as one entry and is not entered, and so does a folder
// inside a save's folder, which is no part of the card's layout: the scan
// reads the root and the folders in it, never deeper.
int64_t used_units(const fs::path &dir, dev_t device, int64_t limit, bool root = true) {
  int64_t used = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end && used < limit; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (own_name(n)) continue;
    used += 1;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (root && st.st_dev == device) used += used_units(it->path(), device, limit - used, false);
    } else if (S_ISREG(st.st_mode)) {
      used += units_of_size((int64_t)st.st_size);
    }
  }
  return used;
}

// A file not written yet takes its entry's unit, where the count reaches it
// (in the root or in a folder in it).
int64_t free_units() {
  const Card &c = C();
  if (c.full) return 0;
  struct stat st {};
  if (::stat(c.folder.c_str(), &st) != 0) return 0;
  int64_t used = used_units(c.folder, st.st_dev, kMcCapacity);
  for (const auto &[path, made] : c.unwritten)
    if (parts_of(path).size() <= 2) used++;
  return std::max<int64_t>(0, kMcCapacity - used);
}

// Whether a file is one not written yet.
bool unwritten(const std::string &card) { return C().unwritten.count(card) != 0; }

// Whether a card path lies inside a folder (at any depth).
bool inside(const std::string &path, const std::string &folder) { return path.starts_with(folder + "/"); }

// Whether a folder holds a file not written yet.
bool holds_unwritten(const std::string &folder) {
  for (const auto &[path, made] : C().unwritten)
    if (inside(path, folder)) return true;
  return false;
}

// The card can be used for files: present and formatted.
int card_ready() {
  const Card &c = C();
  if (!c.present) return sceMcResNoCard;
  if (!c.formatted) return sceMcResNoFormat;
  return 0;
}

// A card file is a plain file no larger than the card: anything else in the
// folder (a link, a fifo, a device, a huge file) reads as no file at all.
bool read_all(const std::string &card, std::vector<uint8_t> &out) {
  std::string text, why;
  out.clear();
  if (entry_at(parts_of(card)) != Entry::File) return false;
  if (unwritten(card)) return true;
  if (!read_host_file(host_of(card).string(), (uint64_t)kMcCapacity * 1024, text, why)) return false;
  out.assign(text.begin(), text.end());
  return true;
}

// Replaces a file with new contents through a temporary file and a rename.
bool write_all(const fs::path &p, const std::vector<uint8_t> &data) {
  fs::path tmp = p.parent_path() / (std::string(kTempPrefix) + p.filename().string());
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(tmp, p, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

void clear_folder() {
  Card &c = C();
  std::error_code ec;
  for (fs::directory_iterator it(c.folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    fs::remove_all(it->path(), ec2);
  }
  for (Handle &h : c.handles) h = Handle{};
  c.unwritten.clear();
  c.cwd = "/";
  c.rest.clear();
}

Handle *handle(int fd) {
  if (fd < 0 || fd >= kMcMaxHandles || !C().handles[fd].used) return nullptr;
  return &C().handles[fd];
}

sceMcStDateTime date_of(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  sceMcStDateTime d{};
  d.Sec = (uint8_t)tm.tm_sec;
  d.Min = (uint8_t)tm.tm_min;
  d.Hour = (uint8_t)tm.tm_hour;
  d.Day = (uint8_t)tm.tm_mday;
  d.Month = (uint8_t)(tm.tm_mon + 1);
  d.Year = (uint16_t)(tm.tm_year + 1900);
  return d;
}

sceMcTblGetDir entry_of(const fs::path &p, const std::string &name) {
  sceMcTblGetDir e;
  std::memset(&e, 0, sizeof e);
  struct stat st {};
  bool dir = true;
  if (::lstat(p.c_str(), &st) == 0) {  // a link is listed as itself: an entry that is no folder
    e._Create = e._Modify = date_of(st.st_mtime);
    dir = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) e.FileSizeByte = (uint32_t)std::min<int64_t>(st.st_size, UINT32_MAX);
  }
  e.AttrFile = sceMcFileAttrExists | sceMcFileAttrReadable | sceMcFileAttrWriteable | sceMcFileAttrExecutable |
               (dir ? sceMcFileAttrSubdir : sceMcFileAttrFile);
  std::memcpy(e.EntryName, name.data(), std::min(name.size(), sizeof e.EntryName - 1));
  return e;
}

// The entry of a file not written yet: an empty file made at `made`.
sceMcTblGetDir unwritten_entry_of(const std::string &name, time_t made) {
  sceMcTblGetDir e;
  std::memset(&e, 0, sizeof e);
  e._Create = e._Modify = date_of(made);
  e.AttrFile = sceMcFileAttrExists | sceMcFileAttrReadable | sceMcFileAttrWriteable | sceMcFileAttrExecutable |
               sceMcFileAttrFile;
  std::memcpy(e.EntryName, name.data(), std::min(name.size(), sizeof e.EntryName - 1));
  return e;
}

bool wild_match(const char *pat, const char *s) {
  if (!*pat) return !*s;
  if (*pat == '*') return wild_match(pat + 1, s) || (*s && wild_match(pat, s + 1));
  if (!*s) return false;
  return (*pat == '?' || *pat == *s) && wild_match(pat + 1, s + 1);
}

int do_get_info(int *type, int *free, int *format) {
  Card &c = C();
  if (!c.present) {
    if (type) *type = sceMcTypeNoCard;
    if (free) *free = 0;
    if (format) *format = 0;
    return sceMcResNoCard;
  }
  if (type) *type = sceMcTypePS2;
  if (format) *format = c.formatted ? 1 : 0;
  if (free) *free = c.formatted ? (int)free_units() : 0;
  int r = c.seen ? sceMcResSucceed : (c.formatted ? sceMcResChangedCard : sceMcResNoFormat);
  c.seen = true;
  return r;
}

int do_open(const std::string &name, int mode) {
  Card &c = C();
  if (int r = card_ready()) return r;
  std::vector<std::string> parts;
  if (!resolve(name.c_str(), parts) || parts.empty()) return sceMcResNoEntry;
  fs::path p = host_path(parts);
  Entry e = entry_at(parts);
  if (e == Entry::Folder) return sceMcResDeniedPermit;
  int fd = -1;
  for (int i = 0; i < kMcMaxHandles && fd < 0; i++)
    if (!c.handles[i].used) fd = i;
  if (fd < 0) return sceMcResUpLimitHandle;
  if (e == Entry::None) {
    if (!(mode & sceMcOpenCreate)) return sceMcResNoEntry;
    if (entry_at(parent_of(parts)) != Entry::Folder) return sceMcResNoEntry;
    if (free_units() < 1) return sceMcResFullDevice;
    c.unwritten[card_path(parts)] = std::time(nullptr);
  }
  c.handles[fd] = Handle{true, card_path(parts), mode, 0};
  return fd;
}

int do_read(int fd, void *buff, int size) {
  if (int r = card_ready()) return r;
  Handle *h = handle(fd);
  if (!h || !(h->mode & sceMcOpenRead) || size < 0 || (!buff && size > 0)) return sceMcResDeniedPermit;
  std::vector<uint8_t> data;
  if (!read_all(h->path, data)) return sceMcResNoEntry;
  int64_t n = std::max<int64_t>(0, std::min<int64_t>(size, (int64_t)data.size() - h->pos));
  if (n > 0) std::memcpy(buff, data.data() + h->pos, (size_t)n);
  h->pos += n;
  return (int)n;
}

int do_write(int fd, const std::vector<uint8_t> &src) {
  Card &c = C();
  if (int r = card_ready()) return r;
  Handle *h = handle(fd);
  if (!h || !(h->mode & sceMcOpenWrite)) return sceMcResDeniedPermit;
  c.writes++;
  if (c.fail_write > 0 && c.writes == c.fail_write) {
    if (trace_on()) trace("mc", "write %lld fails as asked", (long long)c.writes);
    return sceMcResDeniedPermit;
  }
  fs::path p = host_of(h->path);
  std::vector<uint8_t> data;
  if (!read_all(h->path, data)) return sceMcResNoEntry;
  int64_t end = h->pos + (int64_t)src.size();
  int64_t old_units = units_of_size((int64_t)data.size());
  int64_t room = (old_units + free_units()) * 1024;  // bytes the file may reach
  int64_t n = (int64_t)src.size();
  if (end > (int64_t)data.size() && end > room) n = std::max<int64_t>(0, room - h->pos);
  if (n == 0 && !src.empty()) return sceMcResFullDevice;
  if (h->pos + n > (int64_t)data.size()) data.resize((size_t)(h->pos + n), 0);
  std::copy(src.begin(), src.begin() + n, data.begin() + h->pos);
  if (!write_all(p, data)) return sceMcResDeniedPermit;
  c.unwritten.erase(h->path);
  h->pos += n;
  return (int)n;
}

int do_seek(int fd, int offset, int origin) {
  if (int r = card_ready()) return r;
  Handle *h = handle(fd);
  if (!h) return sceMcResDeniedPermit;
  int64_t base = 0;
  if (origin == 1) {
    base = h->pos;
  } else if (origin == 2) {
    if (entry_at(parts_of(h->path), &base) != Entry::File) return sceMcResNoEntry;
  } else if (origin != 0) {
    return sceMcResDeniedPermit;
  }
  int64_t pos = base + offset;
  if (pos < 0 || pos > INT32_MAX) return sceMcResDeniedPermit;
  h->pos = pos;
  return (int)pos;
}

int do_delete(const std::string &name) {
  if (int r = card_ready()) return r;
  std::vector<std::string> parts;
  if (!resolve(name.c_str(), parts)) return sceMcResNoEntry;
  if (parts.empty()) return sceMcResDeniedPermit;  // the root
  fs::path p = host_path(parts);
  std::error_code ec;
  Entry e = entry_at(parts);
  if (e == Entry::None) return sceMcResNoEntry;
  if (e == Entry::Folder && (!fs::is_empty(p, ec) || holds_unwritten(card_path(parts)))) return sceMcResNotEmpty;
  if (C().unwritten.erase(card_path(parts))) return sceMcResSucceed;
  return fs::remove(p, ec) ? sceMcResSucceed : sceMcResDeniedPermit;
}

int do_mkdir(const std::string &name) {
  if (int r = card_ready()) return r;
  std::vector<std::string> parts;
  if (!resolve(name.c_str(), parts) || parts.empty()) return sceMcResNoEntry;
  fs::path p = host_path(parts);
  std::error_code ec;
  if (entry_at(parts) != Entry::None || entry_at(parent_of(parts)) != Entry::Folder) return sceMcResNoEntry;
  if (free_units() < 1) return sceMcResFullDevice;
  return fs::create_directory(p, ec) ? sceMcResSucceed : sceMcResDeniedPermit;
}

int do_chdir(const std::string &name, char *olddir) {
  Card &c = C();
  if (olddir) {
    std::memset(olddir, 0, kMcMaxPath);
    std::memcpy(olddir, c.cwd.data(), std::min(c.cwd.size(), (size_t)kMcMaxPath - 1));
  }
  if (int r = card_ready()) return r;
  std::vector<std::string> parts;
  if (!resolve(name.c_str(), parts)) return sceMcResNoEntry;
  if (entry_at(parts) != Entry::Folder) return sceMcResNoEntry;
  c.cwd = card_path(parts);
  return sceMcResSucceed;
}

int do_get_dir(const std::string &name, unsigned mode, int maxent, sceMcTblGetDir *table) {
  Card &c = C();
  if (int r = card_ready()) return r;
  if (maxent < 0 || (!table && maxent > 0)) return sceMcResDeniedPermit;
  if (mode == 0) {
    c.rest.clear();
    std::vector<std::string> parts;
    if (!resolve(name.c_str(), parts, true)) return sceMcResNoEntry;
    std::string pattern = "*";
    bool root_itself = parts.empty();
    if (!root_itself) {
      pattern = parts.back();
      parts.pop_back();
    }
    fs::path dir = host_path(parts);
    std::error_code ec;
    if (entry_at(parts) != Entry::Folder) return sceMcResNoEntry;
    std::vector<std::string> names;
    if (!parts.empty()) names = {".", ".."};
    std::vector<std::string> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string n = it->path().filename().string();
      if (!own_name(n) && n.size() <= (size_t)kMcMaxName) found.push_back(n);
    }
    const std::string here = parts.empty() ? "" : card_path(parts);
    for (const auto &[path, made] : c.unwritten)
      if (inside(path, here) && path.find('/', here.size() + 1) == std::string::npos)
        found.push_back(path.substr(here.size() + 1));
    std::sort(found.begin(), found.end());  // listing order: by name
    names.insert(names.end(), found.begin(), found.end());
    for (const std::string &n : names) {
      if (!wild_match(pattern.c_str(), n.c_str())) continue;
      const auto made = c.unwritten.find(here + "/" + n);
      c.rest.push_back(made == c.unwritten.end() ? entry_of(dir / n, n) : unwritten_entry_of(n, made->second));
    }
  }
  int n = (int)std::min<size_t>((size_t)maxent, c.rest.size());
  for (int i = 0; i < n; i++) table[i] = c.rest[(size_t)i];
  c.rest.erase(c.rest.begin(), c.rest.begin() + n);
  return n;
}

int reg(int func, std::function<int()> run) {
  ensure_init();
  Card &c = C();
  if (c.pending) return kMcBusy;
  c.pending = true;
  c.func = func;
  c.polls = 0;
  c.run = std::move(run);
  return 0;
}

bool our_card(int port, int slot) { return port == 0 && slot == 0; }

}  // namespace

std::string mc_folder() {
  ensure_init();
  return C().folder;
}

void mc_insert() {
  ensure_init();
  if (C().folder.empty()) return;  // no folder to keep a card in
  if (!C().present) C().seen = false;
  C().present = true;
}

void mc_remove() {
  ensure_init();
  Card &c = C();
  c.present = false;
  c.seen = false;
  for (Handle &h : c.handles) h = Handle{};
  c.unwritten.clear();  // taken out before their data came: never made
}

void mc_set_polls_to_finish(int polls) { C().polls_to_finish = std::max(1, polls); }
int mc_polls_to_finish() { return C().polls_to_finish; }

void mc_fail_write(int64_t n) {
  ensure_init();
  C().fail_write = n > 0 ? C().writes + n : 0;
}

void mc_reset() { C() = Card{}; }

}  // namespace plat

using namespace plat;

int sceMcInit() {
  ensure_init();
  return 0;
}

int sceMcGetInfo(int port, int slot, int *type, int *free, int *format) {
  if (!our_card(port, slot))
    return reg(sceMcFuncNoCardInfo, [=] {
      if (type) *type = sceMcTypeNoCard;
      if (free) *free = 0;
      if (format) *format = 0;
      return (int)sceMcResNoCard;
    });
  return reg(sceMcFuncNoCardInfo, [=] { return do_get_info(type, free, format); });
}

int sceMcSync(int mode, int *cmd, int *result) {
  Card &c = C();
  if (!c.pending) return sceMcExecIdle;
  if (mode != 0 && ++c.polls < c.polls_to_finish) return sceMcExecRun;
  auto run = std::move(c.run);
  c.pending = false;
  c.run = nullptr;
  int r = run();
  if (trace_on()) trace("mc", "done %d -> %d", c.func, r);
  if (cmd) *cmd = c.func;
  if (result) *result = r;
  return sceMcExecFinish;
}

int sceMcOpen(int port, int slot, const char *name, int mode) {
  std::string n = name ? name : "";
  if (!our_card(port, slot)) return reg(sceMcFuncNoOpen, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoOpen, [n, mode] { return do_open(n, mode); });
}

int sceMcClose(int fd) {
  return reg(sceMcFuncNoClose, [fd] {
    Handle *h = handle(fd);
    if (!h) return (int)sceMcResDeniedPermit;
    // A new file that a writing handle closes without a write is an empty
    // file, made now.
    if ((h->mode & sceMcOpenWrite) && unwritten(h->path) && card_ready() == 0 && write_all(host_of(h->path), {}))
      C().unwritten.erase(h->path);
    *h = Handle{};
    return (int)sceMcResSucceed;
  });
}

int sceMcRead(int fd, void *buff, int size) {
  return reg(sceMcFuncNoRead, [=] { return do_read(fd, buff, size); });
}

int sceMcWrite(int fd, const void *buff, int size) {
  std::vector<uint8_t> data;
  if (buff && size > 0) data.assign((const uint8_t *)buff, (const uint8_t *)buff + size);
  bool bad = size < 0 || (!buff && size > 0);
  return reg(sceMcFuncNoWrite, [fd, bad, data = std::move(data)] {
    return bad ? (int)sceMcResDeniedPermit : do_write(fd, data);
  });
}

int sceMcSeek(int fd, int offset, int origin) {
  return reg(sceMcFuncNoSeek, [=] { return do_seek(fd, offset, origin); });
}

int sceMcDelete(int port, int slot, const char *name) {
  std::string n = name ? name : "";
  if (!our_card(port, slot)) return reg(sceMcFuncNoDelete, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoDelete, [n] { return do_delete(n); });
}

int sceMcFormat(int port, int slot) {
  if (!our_card(port, slot)) return reg(sceMcFuncNoFormat, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoFormat, [] {
    Card &c = C();
    if (!c.present) return (int)sceMcResNoCard;
    clear_folder();
    c.formatted = true;
    c.full = false;
    return (int)sceMcResSucceed;
  });
}

int sceMcUnformat(int port, int slot) {
  if (!our_card(port, slot)) return reg(sceMcFuncNoUnformat, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoUnformat, [] {
    Card &c = C();
    if (!c.present) return (int)sceMcResNoCard;
    clear_folder();
    write_all(fs::path(c.folder) / kUnformattedMarker, {});
    c.formatted = false;
    c.full = false;
    return (int)sceMcResSucceed;
  });
}

int sceMcMkdir(int port, int slot, const char *name) {
  std::string n = name ? name : "";
  if (!our_card(port, slot)) return reg(sceMcFuncNoMkdir, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoMkdir, [n] { return do_mkdir(n); });
}

int sceMcChdir(int port, int slot, const char *newdir, char *olddir) {
  std::string n = newdir ? newdir : "";
  if (!our_card(port, slot)) return reg(sceMcFuncNoChDir, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoChDir, [n, olddir] { return do_chdir(n, olddir); });
}

int sceMcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table) {
  std::string n = name ? name : "";
  if (!our_card(port, slot)) return reg(sceMcFuncNoGetDir, [] { return (int)sceMcResNoCard; });
  return reg(sceMcFuncNoGetDir, [=] { return do_get_dir(n, mode, maxent, table); });
}
