// The demo-disc launcher, the run's options and the debug output.
//
// sceeDemoStart reads the command line: the launcher's own words (language,
// aspect, play mode, two time-outs) and the platform's options (disc and
// card folders, headless, clock mode, frame limit...). --help prints the
// options and ends the program; an unknown or malformed option is an error.
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

struct PlatformOptions {
  std::string disc;            // --disc DIR: the disc folder (holds ROVEROZU/)
  std::string card;            // --card DIR: the memory-card folder ("" = the user's data folder)
  std::string card_state;      // --card-state removed|unformatted|full ("" = as the folder is)
  int64_t card_fail_write = 0; // --card-fail-write N: the N-th card write fails (0: none)
  std::vector<int64_t> card_pull;  // --card-pull N,M,...: the card goes out at N, back in at M, ...
  std::string disc_hold;       // --disc-hold NAME: asynchronous reads of that disc file never end (tests)
  std::string host = ".";      // --host DIR: the development host's folder
  bool headless = false;       // --headless: no window, no audio device
  bool no_draw = false;        // --no-draw: the graphics model draws no pixels (headless only)
  int64_t draw_ahead = -1;     // --draw-ahead N: draw only the N frames before each picture (-1: all)
  int64_t draw_threads = 0;    // --draw-threads N: threads that draw the pictures (0: one per processor)
  int64_t frames = -1;         // --frames N: end the run after N frames (-1: no limit)
  bool virtual_clock = false;  // --virtual-clock
  bool pal = true;             // --video pal|ntsc
  int aspect = 0;              // --aspect 4:3|16:9 (0 or 1)
  int language = 0;            // --language N (launcher code)
  int playmode = 0;            // --playmode N
  std::string input;           // --input FILE: scripted controller input (pad script)
  std::string audio;           // --audio sdl|wav:FILE|none ("" = default)
  std::vector<int64_t> shot_frames;  // --shot-frames N,M,...: frames to save as PNG
  std::vector<int64_t> shot_blanks;  // --shot-blanks N,M,...: vertical blanks to save as PNG
  std::string shot_dir = ".";  // --shot-dir DIR: where those PNG files go
  std::string trace;           // --trace FILE: device trace (packets, registers, calls)
  std::string trace_channels;  // --trace-channels LIST: only these devices' lines ("" = all)
  bool debug_print = false;    // --debug-print: the console's debug output also on stdout
  bool debug_functions = false;  // --debug-functions: the game's debug functions stay on (development)
};

// Parsed options of this run (defaults until sceeDemoStart has run).
PlatformOptions &plat_options();
// Drops a debug-output line still waiting for its line end (scePrintf
// writes a line to the trace once it is whole).
void plat_debug_drop_pending();

// Parses argv into plat_options() and fills the launcher words. Prints usage
// and exits 0 for --help; prints an error and exits 2 for a bad option.
void sceeDemoStart(int argc, char **argv, uint16_t *language, uint16_t *aspect, uint16_t *playmode,
                   uint16_t *to_inactive, uint16_t *to_gameplay);
void sceeDemoEnd();

// Debug output of the console: each line goes to the trace's "debug"
// channel, and to stdout as well with --debug-print.
int scePrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Cache write-back: nothing to do on the host.
void FlushCache(int mode);

namespace plat {

// Brings the platform to its starting state; main calls it right after
// sceeDemoStart. It starts the clock in the mode of --virtual-clock, resets
// the interrupt controller, the timers, the bus registrations, the I/O
// processor, the file descriptors and the disc library, sets the frame count
// back to 0 with no end of the run asked for, lets SIGINT and SIGTERM end
// the run (catch_stop_signals), and opens the --trace file (a
// trace file that cannot be created is a platform error).
void platform_init();

// Ends the program with the given platform error on stderr and exit status 3.
[[noreturn]] void fatal(const char *msg);
// Ends the program after output is flushed, with the given status.
[[noreturn]] void halt(int status);

// Called once per pass of the main loop; true when the platform wants the run
// to end (the --frames limit is reached, the window was closed or the
// program was sent SIGINT or SIGTERM).
bool frame_end();
// The signal (SIGINT or SIGTERM) that asked the run to end, 0 for none. A
// second one ends the program at once with status 128 + the signal.
int interrupted();
// Lets SIGINT and SIGTERM end the run through frame_end (platform_init
// calls it; the window and sound libraries are told to leave them alone).
// The handler may run on any thread that does not block them: the first
// signal is taken once, whichever thread takes it, and any later one ends
// the program at once.
void catch_stop_signals();
// SIGINT and SIGTERM blocked in the calling thread while one lives (its
// destruction puts the thread's mask back as it was). Every thread the
// program starts, its own or a library's, is started under one: a new thread
// inherits the block, so that the stop signals come to the main thread
// alone and never interrupt a thread half way through its work.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked &) = delete;
  StopSignalsBlocked &operator=(const StopSignalsBlocked &) = delete;

 private:
  sigset_t saved_;  // the thread's mask before
};
int64_t frame_count();
void request_quit();
// No frame done and no end asked for, as at the start of the run
// (platform_init).
void frames_reset();

// Whether the graphics model draws the primitives it is given now: never
// with --no-draw; with --draw-ahead N only in the frames from N before each
// --shot-frames picture up to it, and in those from N vertical blanks before
// each --shot-blanks picture up to it; otherwise always. The frame and the
// blank are the ones under way (frame_count, display_vblank_total).
bool draws_now();

// The usage text (also printed by --help).
std::string usage();

}  // namespace plat
