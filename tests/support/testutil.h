// Helpers shared by the test suites: scratch folders, running programs and
// reading trace lines.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testutil {

// A fresh, empty folder for this test (removed and recreated on each call
// with the same name); under the build tree, in a folder of the running test
// case, so test cases running at the same time never share one.
std::string scratch_dir(const std::string &name);

// Writes bytes to a file, creating parent folders.
void write_file(const std::string &path, const std::vector<unsigned char> &bytes);
void write_text(const std::string &path, const std::string &text);
std::vector<unsigned char> read_file(const std::string &path);
bool file_exists(const std::string &path);
// Reads a PNG file as RGBA words (red in the low byte, row by row); false
// when it cannot be read or the build has no libpng.
bool read_png(const std::string &path, int &width, int &height, std::vector<uint32_t> &rgba);

struct RunResult {
  int status = -1;   // exit status, or 128 + signal
  std::string out;   // stdout
  std::string err;   // stderr
  int64_t ms_after_signal = -1;  // from the signal of RunControl to the end of the program
};

// Runs a program with arguments (no shell), capturing its output.
RunResult run(const std::string &program, const std::vector<std::string> &args, int timeout_seconds = 120);

// How `run` may treat the program: variables taken out of its environment,
// a signal sent to it after a time, counted from its start or, when
// `signal_after_err` is set, from the moment its standard error holds that
// text (a busy machine can take seconds to start a program), and the most
// bytes a file it writes may grow to (the file size limit of `ulimit -f`;
// -1 for none; pipes are not files). `before_signal`, when set, is called
// with the program's process id just before the signal is sent (the program
// still running, as far as the signal's time can tell).
struct RunControl {
  std::vector<std::string> unset_env;
  int signal = 0;
  int signal_after_ms = 0;
  std::string signal_after_err;
  int64_t file_size_limit = -1;
  std::function<void(int pid)> before_signal;
};
RunResult run(const std::string &program, const std::vector<std::string> &args, const RunControl &control,
              int timeout_seconds = 120);

// The zuvo executable, the same program with the test fixture classes
// (tests/support/acts) in its registry, a tool by name, and the source
// tree (its data/ holds the demo disc's sources). The build's paths are
// compiled into testpaths.cpp alone, so that no other test object depends
// on where the tree or the build lies.
std::string zuvo_bin();
std::string fixture_bin();
std::string tool(const std::string &name);
std::string source_dir();
// The build's folder of test scratch files (scratch_dir makes its folders there).
std::string test_tmp_dir();

// The frame a trace line names: N of a line that ends with " in frame N"
// (the stamp of the game's lines); -1 for a line without it.
int stamp_of(const std::string &line);
// How many times `part` stands in `text` (overlapping places counted).
int count_of(const std::string &text, const std::string &part);
// Whether a line of the trace text `trace` starts with `start` and names
// frame `frame`.
bool traced_in(const std::string &trace, const std::string &start, int frame);

}  // namespace testutil
