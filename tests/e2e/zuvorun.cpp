#include "e2e/zuvorun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/ee/trace.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"


namespace e2e {

static void SplitGameLines(ZuvoRun &r);

std::string MakeDisc(const std::string &name, const std::string &config, const std::string &levels) {
  std::string dir = testutil::scratch_dir(name);
  DiscWriter disc(dir);
  disc.config(config);
  for (const CompiledLevel &l : compile_levels(levels)) disc.level(l.name, l.bytes);
  return dir;
}

namespace {

uint64_t Fnv(uint64_t h, const void *data, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The data folder's files, in name order, names and bytes.
uint64_t DataHash(const std::string &data) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(data))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), data).string());
  std::sort(files.begin(), files.end());
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string &f : files) {
    h = Fnv(h, f.c_str(), f.size() + 1);
    std::ifstream in(data + "/" + f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t n = bytes.size();
    h = Fnv(h, &n, sizeof n);
    h = Fnv(h, bytes.data(), bytes.size());
  }
  return h;
}

// The running test program's file: a rebuilt program (a changed disc
// compiler among others) has another stamp, and builds its discs afresh.
std::string ProgramStamp() {
  struct stat st {};
  if (stat("/proc/self/exe", &st) != 0) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%llx-%llx", (unsigned long long)st.st_size,
                (unsigned long long)st.st_mtim.tv_sec * 1000000000ull + (unsigned long long)st.st_mtim.tv_nsec);
  return text;
}

}  // namespace

void BuildDisc(const std::string &data, const std::string &disc) {
  namespace fs = std::filesystem;
  const std::string stamp = ProgramStamp();
  const std::string cache = testutil::test_tmp_dir() + "/disc-cache";
  char key[32];
  std::snprintf(key, sizeof key, "%016llx", (unsigned long long)DataHash(data));
  const fs::path entry = fs::path(cache) / (stamp + "." + key);
  fs::create_directories(cache);
  {
    // A disc is built once: the threads of this program, and the other test
    // programs, that ask for it while it is being built wait for that build
    // on a lock file of its key (each asker opens the file itself, so the
    // lock holds between threads as between programs).
    struct FileLock {
      int fd;
      explicit FileLock(const std::string &path) : fd(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
        if (fd >= 0) ::flock(fd, LOCK_EX);
      }
      ~FileLock() {
        if (fd >= 0) ::close(fd);
      }
    } lock(cache + "/lock." + key);
    if (!fs::is_directory(entry)) {
      // Built aside and renamed into place, so that a build cut short leaves
      // no entry behind.
      const fs::path building = fs::path(cache) / ("building." + std::to_string(getpid()) + "." + key);
      fs::remove_all(building);
      build_disc(data, building.string());
      std::error_code ec;
      fs::rename(building, entry, ec);
      if (ec) fs::remove_all(building);
      // Entries of earlier builds of the program are of no more use.
      for (const fs::directory_entry &e : fs::directory_iterator(cache)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(stamp + ".", 0) != 0 && name.rfind("building.", 0) != 0 && name.rfind("lock.", 0) != 0)
          fs::remove_all(e.path(), ec);
      }
    }
  }
  fs::create_directories(disc);
  fs::copy(entry, disc, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// A run that saves no picture draws none (--no-draw): the game and every
// device but the graphics model's pixels run the same, and drawing the
// frames is most of a long run's time. A run that saves pictures draws only
// the frames shortly before them (--draw-ahead): a picture shows the frame
// drawn before it over a cleared screen, and the render targets are filled
// from the frame under way, so nothing in it comes from further back.
// ZUVO_TEST_DRAW=1 in the environment draws every run's
// frames (to compare, or to time the drawing), ZUVO_TEST_DRAW=pictures every
// frame of the runs that save pictures (to compare their pictures).
void DrawOnlyForPictures(std::vector<std::string> &extra) {
  const char *draw = std::getenv("ZUVO_TEST_DRAW");
  if (draw && !std::strcmp(draw, "1")) return;
  bool pictures = false;
  for (const std::string &a : extra) {
    if (a == "--no-draw" || a == "--draw-ahead") return;
    if (a == "--shot-frames" || a == "--shot-blanks") pictures = true;
  }
  if (!pictures) {
    extra.push_back("--no-draw");
    return;
  }
  if (draw && !std::strcmp(draw, "pictures")) return;
  extra.push_back("--draw-ahead");
  extra.push_back(std::to_string(kDrawAhead));
}

ZuvoRun RunZuvo(const std::string &disc, std::vector<std::string> extra, int frames, const std::string &program,
                int timeout_seconds) {
  DrawOnlyForPictures(extra);
  std::string trace = disc + "/trace.txt";
  std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", std::to_string(frames),
                                   "--trace", trace};
  args.insert(args.end(), extra.begin(), extra.end());
  ZuvoRun r;
  r.result = testutil::run(program, args, timeout_seconds);
  auto bytes = testutil::file_exists(trace) ? testutil::read_file(trace) : std::vector<unsigned char>{};
  r.trace.assign(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < r.trace.size()) {
    size_t end = r.trace.find('\n', at);
    if (end == std::string::npos) end = r.trace.size();
    r.lines.push_back(r.trace.substr(at, end - at));
    at = end + 1;
  }
  SplitGameLines(r);
  for (const std::string &l : Select(r.lines, "debug: ")) r.debug += l + "\n";
  return r;
}

// The "game: " lines of the run, the message and state lines apart.
static void SplitGameLines(ZuvoRun &r) {
  for (std::string &l : Select(r.lines, "game: ")) {
    if (l.rfind("msg frame ", 0) == 0)
      r.msgs.push_back(std::move(l));
    else if (l.rfind("state frame ", 0) == 0)
      r.states.push_back(std::move(l));
    else
      r.game.push_back(std::move(l));
  }
}

// Asks the program for only the trace channels whose lines the run keeps
// (each prefix's text before its colon), unless the caller chose channels
// itself or a prefix names no channel: formatting the hardware's lines is
// most of a long run's time, and none of them would be kept.
static void TraceOnlyKeptChannels(const std::vector<std::string> &prefixes, std::vector<std::string> &extra) {
  for (const std::string &a : extra)
    if (a == "--trace-channels") return;
  std::string list;
  for (const std::string &p : prefixes) {
    size_t colon = p.find(':');
    if (colon == std::string::npos) return;
    std::string ch = p.substr(0, colon);
    bool known = false;
    for (int i = 0; i < plat::kTraceChannelCount; i++)
      if (ch == plat::kTraceChannels[i]) known = true;
    if (!known) return;
    if (("," + list + ",").find("," + ch + ",") == std::string::npos) list += (list.empty() ? "" : ",") + ch;
  }
  if (list.empty()) return;
  extra.push_back("--trace-channels");
  extra.push_back(list);
}

ZuvoRun RunZuvoKeeping(const std::string &disc, const std::vector<std::string> &prefixes,
                       std::vector<std::string> extra, int frames, const std::string &program, int timeout_seconds,
                       const testutil::RunControl &control) {
  // The reader holds the pipe open for writing too, so that it never sees
  // its end before the line that ends the run, written once it is over.
  static const std::string kEnd = "-- end of the run --";
  std::string pipe = disc + "/trace.pipe";
  ::unlink(pipe.c_str());
  ZuvoRun r;
  TraceOnlyKeptChannels(prefixes, extra);
  DrawOnlyForPictures(extra);
  if (::mkfifo(pipe.c_str(), 0600) != 0) {
    r.result.err = "cannot make " + pipe;
    return r;
  }
  // Without a reader the program would wait forever to open the pipe.
  int fd = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    r.result.err = "cannot open " + pipe;
    ::unlink(pipe.c_str());
    return r;
  }
  std::thread reader([&] {
    std::string pending;
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, (size_t)n);
      size_t at = 0, end;
      bool over = false;
      while ((end = pending.find('\n', at)) != std::string::npos) {
        std::string line = pending.substr(at, end - at);
        at = end + 1;
        if (line == kEnd) {
          over = true;
          break;
        }
        for (const std::string &p : prefixes)
          if (line.rfind(p, 0) == 0) {
            r.lines.push_back(line);
            break;
          }
      }
      pending.erase(0, at);
      if (over) break;
    }
  });
  std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", std::to_string(frames),
                                   "--trace", pipe};
  args.insert(args.end(), extra.begin(), extra.end());
  r.result = testutil::run(program, args, control, timeout_seconds);
  // A run ended by the timeout can leave a line half written: the end line
  // starts on a line of its own, or the reader would wait for it forever.
  std::string end = "\n" + kEnd + "\n";
  [[maybe_unused]] ssize_t written = fd >= 0 ? ::write(fd, end.data(), end.size()) : 0;
  reader.join();
  if (fd >= 0) ::close(fd);
  ::unlink(pipe.c_str());
  SplitGameLines(r);
  return r;
}

int Find(const std::vector<std::string> &lines, const std::string &prefix, int from) {
  for (int i = from; i < (int)lines.size(); i++)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

int FindInFrame(const std::vector<std::string> &lines, const std::string &prefix, int frame, int from) {
  for (int i = Find(lines, prefix, from); i >= 0; i = Find(lines, prefix, i + 1))
    if (testutil::stamp_of(lines[i]) == frame) return i;
  return -1;
}

std::vector<std::string> Select(const std::vector<std::string> &lines, const std::string &prefix) {
  std::vector<std::string> out;
  for (const std::string &l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

std::vector<std::pair<int, int>> StateChangesOf(const ZuvoRun &r, const std::string &who) {
  std::vector<std::pair<int, int>> out;
  for (const std::string &l : r.states) {
    int frame = 0, from = 0, to = 0;
    const size_t p = l.find(" " + who + " ");
    if (p == std::string::npos || sscanf(l.c_str(), "state frame %d", &frame) != 1) continue;
    if (sscanf(l.c_str() + p + who.size() + 2, "%d -> %d", &from, &to) != 2) continue;
    out.push_back({frame, to});
  }
  return out;
}

std::map<int, std::vector<float>> WatchPositions(const ZuvoRun &r, int id) {
  std::map<int, std::vector<float>> out;
  for (const std::string &l : Select(r.game, "watch " + std::to_string(id) + " frame ")) {
    int f;
    float x, y, z;
    if (sscanf(l.c_str(), "%d pos %f %f %f", &f, &x, &y, &z) == 4) out[f] = {x, y, z};
  }
  return out;
}

std::vector<int> FramesOf(const ZuvoRun &r, const std::string &prefix) {
  std::vector<int> out;
  for (const std::string &l : Select(r.game, prefix)) {
    int f = 0;
    if (std::sscanf(l.c_str(), " frame %d", &f) == 1)
      out.push_back(f);
    else if (!l.empty() && std::strchr(" ,:", l[0]) && (f = testutil::stamp_of(l)) >= 0)
      out.push_back(f);
  }
  return out;
}

int FrameOf(const std::vector<std::string> &lines, const std::string &prefix, int from) {
  int i = Find(lines, prefix, from);
  return i < 0 ? -1 : testutil::stamp_of(lines[i]);
}

std::string GameState(const std::string &summary) {
  size_t at = summary.find(" acts; current ");
  return at == std::string::npos ? "" : summary.substr(at + 7);
}

std::string GameStateOf(const std::vector<std::string> &lines, const std::string &prefix, int from) {
  int i = Find(lines, prefix, from);
  return i < 0 ? "" : GameState(lines[i]);
}

std::string MenuWalk(const std::vector<std::string> &game) {
  std::string walk, last;
  for (const std::string &l : Select(game, "menu "))
    if (std::isdigit((unsigned char)l[0]) || l[0] == '-') {
      std::string state = l.substr(0, l.find(' '));
      if (state != last) walk += state + " ";
      last = state;
    }
  return walk;
}

std::string Lines(const std::vector<std::string> &lines) {
  std::string s;
  for (const auto &l : lines) s += l + "\n";
  return s;
}

std::vector<int64_t> BlankOfLines(const ZuvoRun &run) {
  static const std::string kBlank = "display: vblank ";
  std::vector<int64_t> out;
  int64_t blank = 0;
  for (const std::string &l : run.lines) {
    if (l.rfind(kBlank, 0) == 0) blank = std::strtoll(l.c_str() + kBlank.size(), nullptr, 10);
    out.push_back(blank);
  }
  return out;
}

bool PosOf(const std::string &line, float &x, float &y, float &z) {
  size_t at = line.find(" pos ");
  return at != std::string::npos && std::sscanf(line.c_str() + at, " pos %f %f %f", &x, &y, &z) == 3;
}

}  // namespace e2e
