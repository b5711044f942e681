/*
 * Gives test cases their own folders, plain file access, child processes with captured output, and
 * searches over trace text. Both forms of `run` end in the one taking a RunControl, which forks,
 * collects the child's two output pipes in a single poll loop that also watches the signal time
 * and the deadline, then reaps the child and turns its wait status into one number. `traced_in`
 * picks lines by their start and leaves reading the frame number to `stamp_of`.
 */
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef ZUVO_HAVE_PNG
#include <png.h>
#endif

namespace fs = std::filesystem;

namespace testutil {

std::string scratch_dir(const std::string &name) {
  // Test cases run in parallel processes: keep each one's folders apart.
  fs::path p = fs::path(test_tmp_dir());
  // Outside a running case there is no test info, and the folder then lies directly under the
  // scratch root; inside one, case A.B asking for "x" gets A.B/x.
  if (const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info())
    p /= std::string(t->test_suite_name()) + "." + t->name();
  p /= name;
  std::error_code ec;
  // Removal reports through `ec` and does not throw, while the creation after it throws when it
  // fails.
  fs::remove_all(p, ec);
  fs::create_directories(p);
  return p.string();
}

void write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write((const char *)bytes.data(), (std::streamsize)bytes.size());
  // A failed open leaves the stream in a failed state too, so this one check covers both opening
  // and writing.
  if (!f) throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string &path, const std::string &text) {
  write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<unsigned char> read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) { return fs::exists(path); }

bool read_png(const std::string &path, int &width, int &height, std::vector<uint32_t> &rgba) {
#ifdef ZUVO_HAVE_PNG
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // The format must be set between the two libpng calls: it makes the second convert the file's
  // pixels to four bytes each, which is why one uint32_t per pixel is enough. The row stride of 0
  // asks for rows packed without gaps.
  img.format = PNG_FORMAT_RGBA;
  width = (int)img.width;
  height = (int)img.height;
  rgba.assign((size_t)width * height, 0);
  return png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr) != 0;
#else
  (void)path, (void)width, (void)height, (void)rgba;
  return false;
#endif
}

namespace {

std::string read_small(const std::string &path) {
  std::ifstream f(path);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return text.substr(0, 4096);
}

// What a program that outlived its time was doing when it was stopped: its
// state and the call it waits in, and its threads' stacks when a debugger
// is at hand (a run that hangs once in many must say where the first time).
std::string describe_stuck(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string text = "\n[still running at the time limit: stat " + read_small(proc + "/stat") + "wchan " +
                     read_small(proc + "/wchan") + ", syscall " + read_small(proc + "/syscall") + "]\n";
  if (access("/usr/bin/gdb", X_OK) == 0) {
    // The debugger gets at most 60 seconds of its own, so a run that times out can return that
    // much later than its limit.
    const std::string cmd = "timeout 60 /usr/bin/gdb -nx -batch -p " + std::to_string(pid) +
                            " -ex 'thread apply all bt 30' 2>&1 | grep -E '^(#|Thread)' | head -200";
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, p)) text += line;
      pclose(p);
    }
  }
  return text;
}

}  // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args, int timeout_seconds) {
  return run(program, args, RunControl{}, timeout_seconds);
}

RunResult run(const std::string &program, const std::vector<std::string> &args, const RunControl &control,
              int timeout_seconds) {
  int out_pipe[2], err_pipe[2];
  // The pipes' ends close in every program started (a run started beside
  // this one by another thread must not hold this one's output open).
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) throw std::runtime_error("pipe");
  // Everything the child needs is made before the fork: the child of a
  // program with other threads may only make system calls until it runs
  // the new program. A lock another thread held at the fork (an
  // allocator's, the sanitizers' stack store) stays locked in the child
  // for good, and a child that allocated would wait on it forever.
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (char **e = environ; *e; e++) {
    bool unset = false;
    // The '=' must follow the name directly, so unsetting HOME leaves HOMEPATH=x in place.
    for (const std::string &name : control.unset_env)
      if (!std::strncmp(*e, name.c_str(), name.size()) && (*e)[name.size()] == '=') unset = true;
    if (!unset) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  const bool limited = control.file_size_limit >= 0;
  const rlimit limit{(rlim_t)control.file_size_limit, (rlim_t)control.file_size_limit};
  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 1 and 2 stay open in
    // the new program while the original pipe ends close.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Status 126 tells the caller that the limit could not be set, and 127 below that the program
    // could not be started.
    if (limited && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    throw std::runtime_error("fork");
  }
  // The parent must give up its write ends, or its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult r;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now(), deadline = start + std::chrono::seconds(timeout_seconds);
  auto signal_at = start + std::chrono::milliseconds(control.signal_after_ms);
  // With no signal asked for, it counts as already sent, which switches off the signal steps in
  // the loop.
  bool signalled = control.signal == 0;
  bool counting = control.signal_after_err.empty();
  Clock::time_point sent;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  // The loop ends when both pipes are closed, not when the child exits: a process the child leaves
  // behind with its output open keeps it going until the deadline.
  while (open_fds > 0) {
    auto now = Clock::now();
    // The whole text so far is searched, so a marker split between two reads is still found. Its
    // arrival wakes the poll, and the delay counts from this pass.
    if (!counting && r.err.find(control.signal_after_err) != std::string::npos) {
      counting = true;
      signal_at = now + std::chrono::milliseconds(control.signal_after_ms);
    }
    if (!signalled && counting && now >= signal_at) {
      if (control.before_signal) control.before_signal((int)pid);
      kill(pid, control.signal);
      sent = Clock::now();
      signalled = true;
    }
    int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (ms <= 0) {
      // The description comes before the kill, since /proc and the debugger need a live process to
      // look at.
      r.err += describe_stuck(pid);
      kill(pid, SIGKILL);
      break;
    }
    // The cast drops the fraction, so one is added: with 2.4 ms left the poll waits 3 ms, not 2,
    // and wakes once the signal is due.
    if (!signalled && counting)
      ms = std::min(ms, (int)std::chrono::duration_cast<std::chrono::milliseconds>(signal_at - now).count() + 1);
    if (poll(fds, 2, ms) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      // A pipe whose writers are gone may report only POLLHUP; reading it then returns 0 and
      // closes it. The entry becomes -1, which poll ignores.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      } else {
        (i == 0 ? r.out : r.err).append(buf, (size_t)n);
      }
    }
  }
  for (auto &f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // The time is taken after the wait, so it covers the program's full exit; it stays -1 when the
  // program ended before the signal was due.
  if (control.signal && signalled)
    r.ms_after_signal = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  // A program killed at the deadline gives 128 + 9 = 137.
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
  return r;
}

int count_of(const std::string &text, const std::string &part) {
  int n = 0;
  // Stepping by one character finds overlapping places: "aa" stands twice in "aaa".
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
  return n;
}

int stamp_of(const std::string &line) {
  static const std::string kStamp = " in frame ";
  size_t at = line.rfind(kStamp);
  if (at == std::string::npos) return -1;
  const char *digits = line.c_str() + at + kStamp.size();
  char *end = nullptr;
  long n = std::strtol(digits, &end, 10);
  // The number must end the line: " in frame 12" gives 12, " in frame 12x" and a stamp without
  // digits give -1.
  return end != digits && (*end == 0 || *end == '\n') ? (int)n : -1;
}

bool traced_in(const std::string &trace, const std::string &start, int frame) {
  for (size_t at = trace.find(start); at != std::string::npos; at = trace.find(start, at + 1)) {
    // A match in the middle of a line is passed over, and the search goes on, since a later line
    // may start with the same text and carry the wanted frame.
    if (at > 0 && trace[at - 1] != '\n') continue;
    size_t end = trace.find('\n', at);
    if (stamp_of(trace.substr(at, end == std::string::npos ? std::string::npos : end - at)) == frame) return true;
  }
  return false;
}

}  // namespace testutil
