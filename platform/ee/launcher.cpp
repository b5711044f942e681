/*
 * Turns the command line into the global PlatformOptions and carries the run from there to its
 * exit status. sceeDemoStart has to come before platform_init, which reads the options. During the
 * run frame_end counts frames and says when to stop, on a quit request, a stop signal or the frame
 * limit, and draws_now uses the same count to decide whether primitives are drawn. sceeDemoEnd
 * then reports pictures that were not reached and picks the exit status, while fatal and halt
 * leave at once without running static destructors.
 */
#include "platform/ee/launcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/display.h"
#include "platform/ee/trace.h"
#include "platform/io/hostfile.h"
#include "platform/mc/mc.h"
#include "platform/pad/pad.h"

namespace {

// Filled by sceeDemoStart and handed out by plat_options as a reference, so code that reads it
// before the arguments are parsed sees only the defaults.
PlatformOptions g_options;
// The run's progress (frames_reset sets it back).
struct Frames {
  int64_t done = 0;   // frames ended
  bool quit = false;  // an end of the run asked for
};
Frames g_frames;
// Whether the frame and blank under way are drawn (--draw-ahead), worked
// out once for each (frame, blank): the graphics model asks at every vertex.
struct DrawWindow {
  // frame_end counts up from 0, so -1 matches no frame and the first call of draws_now works the
  // answer out.
  int64_t frame = -1;
  uint64_t blank = 0;
  bool on = true;
};
DrawWindow g_drawWindow;
// The stop signal caught, or 0; apart from Frames because the handler writes
// it. An atomic that needs no lock is safe in a handler, and the handler's
// exchange decides which of two signals is the first even when they land on
// two threads at once.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// `fmt` has to hold exactly one %s, for `arg`. Messages with nothing to quote end in %s and pass
// an empty string. Callers need no error path, since the program exits here with status 2.
[[noreturn]] void bad_option(const char *fmt, const char *arg) {
  std::fprintf(stderr, "zuvo: ");
  std::fprintf(stderr, fmt, plat::printable(arg).c_str());
  std::fprintf(stderr, "\nTry 'zuvo --help'.\n");
  std::exit(2);
}

// A whole decimal number that fits 64 bits (one out of range is refused,
// not cut to the largest).
bool parse_int(const char *s, int64_t &out) {
  // strtoll on an empty string stops at its terminator and returns 0, which the test of *end below
  // would take for a number, so empty input is refused first.
  if (!s || !*s) return false;
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (*end || errno == ERANGE) return false;
  out = v;
  return true;
}

// A number option's value from lo to hi, else the option error naming what
// it takes.
int64_t number_value(const char *option, const char *v, int64_t lo, int64_t hi, const char *what) {
  int64_t n = 0;
  if (!parse_int(v, n) || n < lo || n > hi) {
    // The '%s' stays in the text as it is: bad_option fills it with the value that was refused.
    std::string fmt = std::string(option) + " takes " + what + ", not '%s'";
    bad_option(fmt.c_str(), v);
  }
  return n;
}

// A comma-separated list of numbers from 0 up, appended to `out`; a bad list
// ends the program naming the option and what it takes.
void parse_number_list(const char *option, const char *v, const char *what, std::vector<int64_t> &out) {
  std::string s = v;
  size_t pos = 0;
  // The bound includes s.size() so that a trailing comma is caught: in "10," the second round
  // starts at position 3, the length, finds an empty part and refuses the list. "10,40" gives 10,
  // then 40, and stops at the missing comma.
  while (pos <= s.size()) {
    size_t comma = s.find(',', pos);
    std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int64_t n = 0;
    if (!parse_int(part.c_str(), n) || n < 0) {
      std::string fmt = std::string(option) + " takes " + what + ", not '%s'";
      bad_option(fmt.c_str(), v);
    }
    out.push_back(n);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

// The trace channels, comma-separated; for the usage text broken into lines
// that start under the option texts (the first line after `first` columns).
std::string channel_list(size_t first = 0) {
  // With `first` 0 the names form one line, as the error message needs. Otherwise a word that
  // would pass column 78, counting the space before it, starts a new line indented by 24.
  std::string s;
  size_t column = first;
  for (int i = 0; i < plat::kTraceChannelCount; i++) {
    std::string word = std::string(plat::kTraceChannels[i]) + (i + 1 < plat::kTraceChannelCount ? "," : "");
    if (i > 0 && first && column + 1 + word.size() > 78) {
      s += "\n" + std::string(24, ' ');
      column = 24;
    } else if (i > 0) {
      s += ' ';
      column++;
    }
    s += word;
    column += word.size();
  }
  return s;
}

}  // namespace

PlatformOptions &plat_options() { return g_options; }

namespace plat {

// The 43 given to channel_list is the column where the list begins: 24 spaces plus the 19
// characters of "separated list of: ". Rewording that line means changing the number too. The
// ranges named in the text repeat the checks in sceeDemoStart and have to change with them.
std::string usage() {
  return std::string("Usage: zuvo [options]\n"
         "\n"
         "  --disc DIR            disc folder holding ROVEROZU/ (default: the folder\n"
         "                        \"disc\" beside the program)\n"
         "  --card DIR            memory-card folder, made when missing (default\n"
         "                        $XDG_DATA_HOME/zuvo/card or ~/.local/share/zuvo/card,\n"
         "                        made when missing; a relative $XDG_DATA_HOME counts\n"
         "                        as not set; without either the card counts as taken\n"
         "                        out)\n"
         "  --card-state STATE    removed, unformatted or full: start with the card\n"
         "                        taken out, unformatted or without free space (tests)\n"
         "  --card-fail-write N   the N-th write to the card fails, N from 1 up (tests)\n"
         "  --card-pull N,M...    the card is taken out when frame N begins, put back\n"
         "                        when frame M begins, and so on by turns (tests)\n"
         "  --disc-hold NAME      reads of the disc file NAME (its name without folder)\n"
         "                        through the asynchronous file server never end\n"
         "                        (tests)\n"
         "  --host DIR            development host folder: screenshots, recordings\n"
         "                        (default: the current folder)\n"
         "  --headless            no window and no audio device\n"
         "  --no-draw             with --headless: the graphics model keeps its registers,\n"
         "                        transfers and memory but draws no primitive (a run\n"
         "                        whose pictures nobody looks at; the game runs the same);\n"
         "                        not with --shot-frames or --shot-blanks\n"
         "  --draw-ahead N        with --headless and pictures: draw only the frames\n"
         "                        from N before each --shot-frames picture up to it and\n"
         "                        those from N vertical blanks before each --shot-blanks\n"
         "                        picture up to it, N from 0 up; the other frames draw\n"
         "                        no primitive, as with --no-draw (the pictures stay the\n"
         "                        same while nothing in them comes from further back)\n"
         "  --draw-threads N      threads that draw the pictures, N from 1 to 64, or 0 for\n"
         "                        one per processor the program may run on (default 0);\n"
         "                        the pictures are the same for every number\n"
         "  --frames N            end the run after N frames, N from 0 up (default: no\n"
         "                        limit)\n"
         "  --virtual-clock       time advances only when the program waits (deterministic)\n"
         "  --video pal|ntsc      video mode: PAL 640 x 512 at 50 Hz or NTSC 640 x 448 at\n"
         "                        60 Hz (default pal)\n"
         "  --aspect 4:3|16:9     screen aspect (default 4:3)\n"
         "  --language N          launcher language code from 0 to 4: 0 English,\n"
         "                        1 French, 2 German, 3 Spanish, 4 Italian (default 0)\n"
         "  --playmode N          launcher play mode from 0 to 65535; nonzero is the demo\n"
         "                        play mode (default 0)\n"
         "  --input FILE          scripted controller input instead of the pad: a pad\n"
         "                        script (see tools/pad-script.md), a regular file of at\n"
         "                        most 16 MiB\n"
         "  --audio sdl|wav:FILE|none  sound output: the audio device, a WAV file or\n"
         "                        nothing (default sdl, none when headless)\n"
         "  --shot-frames N,M...  write the picture of these frames (numbers from 0 up)\n"
         "                        as PNG files\n"
         "  --shot-blanks N,M...  write the picture shown at these vertical blanks\n"
         "                        (numbers from 0 up, counted from start-up) as PNG files\n"
         "  --shot-dir DIR        folder for those PNG files (default: the current\n"
         "                        folder; made when missing)\n"
         "  --trace FILE          write the device trace (packets, registers, calls)\n"
         "  --trace-channels LIST  only these devices' lines in the trace, a comma-\n"
         "                        separated list of: " + channel_list(43) + "\n"
         "                        (default: all)\n"
         "  --debug-print         print the console's debug messages on standard output\n"
         "                        too (they always go to the trace's debug channel)\n"
         "  --debug-functions     keep the game's debug functions on, as in development\n"
         "                        (square on the level select opens every level);\n"
         "                        without it they are off, as in the released game\n"
         "  --help                print this text\n"
         "\n"
         "A value is never empty and never starts with '-' followed by anything but a\n"
         "digit (name such a file ./-name). Exit status: 0 when the run ends, 1 on a\n"
         "fatal error in the game's data, 2 on a bad option, 3 when the platform fails:\n"
         "a system that does not start, an input that cannot be read, an output that\n"
         "cannot be written, or pictures asked for of frames or blanks the run never\n"
         "reached; 130 or 143 when SIGINT or SIGTERM ended the run (after its frame,\n"
         "its outputs written out; a second signal ends it at once). Messages of\n"
         "failures go to standard error. Without a display the program runs headless.\n"
         "\n") +
         pad_keyboard_help();
}

}  // namespace plat

// Reads the arguments from left to right. An option given twice keeps its last value, except for
// the number lists, which grow: "--card-pull 10 --card-pull 40" equals "--card-pull 10,40". The
// first bad option ends the program, and --help does so when it is reached, so a mistake before it
// is reported instead.
void sceeDemoStart(int argc, char **argv, uint16_t *language, uint16_t *aspect, uint16_t *playmode,
                   uint16_t *to_inactive, uint16_t *to_gameplay) {
  PlatformOptions &o = g_options;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // An option's value: present, not empty and not another option (a
    // value of an option never starts with '-' followed by anything but a
    // digit; a file of such a name is given as ./-name).
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) bad_option("option %s needs a value", a);
      // Moving `i` on here keeps the loop from reading the value as the next option.
      const char *v = argv[++i];
      if (!*v) bad_option("option %s needs a value, not an empty one", a);
      // A value such as "-5" passes this test, so that number_value can refuse it with the range
      // the option takes.
      if (v[0] == '-' && !std::isdigit((unsigned char)v[1])) {
        std::string fmt = std::string("option ") + a + " needs a value, not the option '%s'";
        bad_option(fmt.c_str(), v);
      }
      return v;
    };
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      std::fputs(plat::usage().c_str(), stdout);
      std::exit(0);
    } else if (!std::strcmp(a, "--disc")) {
      o.disc = value();
    } else if (!std::strcmp(a, "--card")) {
      o.card = value();
    } else if (!std::strcmp(a, "--card-state")) {
      const char *v = value();
      // strcmp gives 0 on a match, so the condition holds only when the value equals none of the
      // three words.
      if (std::strcmp(v, "removed") && std::strcmp(v, "unformatted") && std::strcmp(v, "full"))
        bad_option("--card-state takes removed, unformatted or full, not '%s'", v);
      o.card_state = v;
    } else if (!std::strcmp(a, "--card-fail-write")) {
      o.card_fail_write = number_value(a, value(), 1, INT64_MAX, "a write number from 1 up");
    } else if (!std::strcmp(a, "--card-pull")) {
      parse_number_list(a, value(), "frame numbers like 10,40", o.card_pull);
    } else if (!std::strcmp(a, "--disc-hold")) {
      o.disc_hold = value();
    } else if (!std::strcmp(a, "--host")) {
      o.host = value();
    } else if (!std::strcmp(a, "--headless")) {
      o.headless = true;
    } else if (!std::strcmp(a, "--no-draw")) {
      o.no_draw = true;
    } else if (!std::strcmp(a, "--draw-ahead")) {
      o.draw_ahead = number_value(a, value(), 0, INT64_MAX, "a number of frames from 0 up");
    } else if (!std::strcmp(a, "--draw-threads")) {
      o.draw_threads = number_value(a, value(), 0, 64, "a number of threads from 0 to 64");
    } else if (!std::strcmp(a, "--virtual-clock")) {
      o.virtual_clock = true;
    } else if (!std::strcmp(a, "--frames")) {
      o.frames = number_value(a, value(), 0, INT64_MAX, "a number of frames from 0 up");
    } else if (!std::strcmp(a, "--video")) {
      const char *v = value();
      if (!std::strcmp(v, "pal")) o.pal = true;
      else if (!std::strcmp(v, "ntsc")) o.pal = false;
      else bad_option("--video takes pal or ntsc, not '%s'", v);
    } else if (!std::strcmp(a, "--aspect")) {
      const char *v = value();
      if (!std::strcmp(v, "4:3")) o.aspect = 0;
      else if (!std::strcmp(v, "16:9")) o.aspect = 1;
      else bad_option("--aspect takes 4:3 or 16:9, not '%s'", v);
    } else if (!std::strcmp(a, "--language")) {
      o.language = (int)number_value(a, value(), 0, 4,
                                     "a language code from 0 to 4 (0 English, 1 French, 2 German, 3 Spanish, "
                                     "4 Italian)");
    } else if (!std::strcmp(a, "--playmode")) {
      o.playmode = (int)number_value(a, value(), 0, 65535, "a play mode from 0 to 65535");
    } else if (!std::strcmp(a, "--input")) {
      o.input = value();
    } else if (!std::strcmp(a, "--audio")) {
      const char *v = value();
      if (std::strcmp(v, "sdl") && std::strcmp(v, "none") && std::strncmp(v, "wav:", 4))
        bad_option("--audio takes sdl, wav:FILE or none, not '%s'", v);
      if (!std::strncmp(v, "wav:", 4) && !v[4]) bad_option("--audio wav: needs a file name%s", "");
      // value() saw only the "w" of "wav:", so its rule on a leading '-' is applied again to the
      // file name behind the prefix.
      if (!std::strncmp(v, "wav:", 4) && v[4] == '-' && !std::isdigit((unsigned char)v[5]))
        bad_option("--audio wav: needs a file name, not the option '%s'", v + 4);
      o.audio = v;
    } else if (!std::strcmp(a, "--shot-frames")) {
      parse_number_list(a, value(), "frame numbers like 1,30,60", o.shot_frames);
    } else if (!std::strcmp(a, "--shot-blanks")) {
      parse_number_list(a, value(), "vertical-blank numbers like 10,200", o.shot_blanks);
    } else if (!std::strcmp(a, "--shot-dir")) {
      o.shot_dir = value();
    } else if (!std::strcmp(a, "--trace")) {
      o.trace = value();
    } else if (!std::strcmp(a, "--trace-channels")) {
      const char *v = value();
      std::string bad = plat::trace_channels(v);
      // An empty result means that every name was accepted. For the result "," the message quotes
      // the whole value instead, since a lone comma would not show what was wrong.
      if (!bad.empty()) {
        std::string fmt = "--trace-channels takes names of these channels: " + channel_list() + "; not '%s'";
        bad_option(fmt.c_str(), bad == "," ? v : bad.c_str());
      }
      o.trace_channels = v;
    } else if (!std::strcmp(a, "--debug-print")) {
      o.debug_print = true;
    } else if (!std::strcmp(a, "--debug-functions")) {
      o.debug_functions = true;
    } else {
      bad_option("unknown option '%s'", a);
    }
  }
  // Pictures of a run that draws nothing would show nothing.
  if (o.no_draw && !o.headless) bad_option("--no-draw needs --headless%s", "");
  if (o.no_draw && (!o.shot_frames.empty() || !o.shot_blanks.empty()))
    bad_option("--no-draw takes no pictures: not with --shot-frames or --shot-blanks%s", "");
  // Drawing only ahead of pictures needs pictures.
  if (o.draw_ahead >= 0 && !o.headless) bad_option("--draw-ahead needs --headless%s", "");
  if (o.draw_ahead >= 0 && o.shot_frames.empty() && o.shot_blanks.empty())
    bad_option("--draw-ahead draws only before pictures: it needs --shot-frames or --shot-blanks%s", "");
  // The headless default has to come first, because the next line gives "sdl" to whatever is still
  // empty. A sound output named on the command line stays, also when headless.
  if (o.headless && o.audio.empty()) o.audio = "none";
  if (o.audio.empty()) o.audio = "sdl";
  // Each result pointer may be null. The casts lose nothing from parsed values: the language is at
  // most 4, the aspect 0 or 1 and the play mode at most 65535.
  if (language) *language = (uint16_t)o.language;
  if (aspect) *aspect = (uint16_t)o.aspect;
  if (playmode) *playmode = (uint16_t)o.playmode;
  if (to_inactive) *to_inactive = 0;
  if (to_gameplay) *to_gameplay = 0;
}

namespace {

// The numbers of `list` from `first` on, as the option gave them.
std::string numbers_from(const std::vector<int64_t> &list, int64_t first) {
  std::string s;
  for (int64_t n : list)
    if (n >= first) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

}  // namespace

// The run ended normally: what was asked for and not made is reported (a
// picture of a frame or vertical blank the run never reached), the trace
// file is written out, and either failure ends the program with status 3.
void sceeDemoEnd() {
  std::fflush(stdout);
  const PlatformOptions &o = g_options;
  bool missed = false;
  // Frames count from 0, so after 5 ended frames the numbers 0 to 4 were reached and a request for
  // 5 or above was missed.
  std::string frames = numbers_from(o.shot_frames, g_frames.done);
  if (!frames.empty()) {
    std::fprintf(stderr, "zuvo: --shot-frames %s: the run ended after %lld frames (0 to %lld); no picture of %s\n",
                 frames.c_str(), (long long)g_frames.done, (long long)g_frames.done - 1,
                 frames.find(',') == std::string::npos ? "that frame" : "those frames");
    missed = true;
  }
  // The blank whose number equals the total has been reached, hence the + 1: with a total of 200,
  // the first missed number is 201.
  std::string blanks = numbers_from(o.shot_blanks, (int64_t)plat::display_vblank_total() + 1);
  if (!blanks.empty()) {
    std::fprintf(stderr, "zuvo: --shot-blanks %s: the run ended after vertical blank %llu; no picture of %s\n",
                 blanks.c_str(), (unsigned long long)plat::display_vblank_total(),
                 blanks.find(',') == std::string::npos ? "that blank" : "those blanks");
    missed = true;
  }
  // Comes before both exits below, so that the trace is written out however the run ended.
  plat::trace_flush(true);
  // A stop signal outranks missed pictures: they are still reported above, but the status is 128
  // plus the signal number, 130 for SIGINT (2) or 143 for SIGTERM (15). With neither a signal nor
  // a missed picture the function returns to its caller.
  if (int sig = plat::interrupted()) {
    std::fprintf(stderr, "zuvo: %s ended the run after %lld frames\n", sig == SIGINT ? "SIGINT" : "SIGTERM",
                 (long long)g_frames.done);
    std::fflush(stdout);
    std::exit(128 + sig);
  }
  if (missed) plat::halt(3);
}

namespace {
std::string g_debugPending;  // debug text written since its last line end
}  // namespace

// Forgets a line that has begun but not ended. Otherwise its text would be put in front of the
// next message in the trace.
void plat_debug_drop_pending() { g_debugPending.clear(); }

// Formats into a small buffer first and again into a string of the right size if the text did not
// fit. Returns the result of vsnprintf: the length of the whole text, or a negative number when
// formatting fails, in which case nothing is printed or added.
int scePrintf(const char *fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  // The first vsnprintf uses up `ap`, so a second pass over the arguments needs its own copy.
  va_copy(again, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string text;
  // `n` leaves out the terminator: a text of 511 characters just fits the 512 bytes, while one of
  // 512 was cut and is formatted again. The string gets one character more for the terminator and
  // is then trimmed back to `n`.
  if (n >= (int)sizeof small) {
    text.resize((size_t)n + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize((size_t)n);
  } else if (n > 0) {
    text = small;
  }
  va_end(again);
  if (g_options.debug_print) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  // One trace line per line of text; a text without its line end waits
  // for the rest of the line.
  std::string &pending = g_debugPending;
  pending += text;
  // After "ab\ncd" the trace gets "ab", and "cd" stays in `pending` until a later call brings its
  // line end. The text goes in as an argument with its length, so a percent sign in it is not read
  // as a format.
  for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
    plat::trace("debug", "%.*s", (int)nl, pending.c_str());
  return n;
}

// Does nothing: bus_ptr gives the devices the program's own host memory, so there is no cached
// copy to write back.
void FlushCache(int) {}

namespace plat {

// _Exit neither flushes the standard streams nor runs destructors or exit handlers, so the trace
// and standard output are flushed by hand. The message is printed after them and so follows the
// program's earlier output.
void fatal(const char *msg) {
  trace_flush(false);
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", msg);
  std::fflush(stderr);
  std::_Exit(3);
}

// Ends the program as fatal does, but with the caller's status and no message. sceeDemoEnd uses it
// after it has printed its own.
void halt(int status) {
  trace_flush(false);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// Called once at the end of each frame; true tells the caller to end the run.
bool frame_end() {
  // Counted first, so that from here on `done` is also the number of the frame about to begin,
  // which is what the card list is compared with.
  g_frames.done++;
  const std::vector<int64_t> &pull = g_options.card_pull;
  for (size_t i = 0; i < pull.size(); i++)
    if (pull[i] == g_frames.done) {
      // The place in the list decides, not the number: for "10,40" entry 0 takes the card out when
      // 10 frames have ended, and entry 1 puts it back after 40.
      if (i % 2 == 0)
        mc_remove();
      else
        mc_insert();
    }
  if (g_frames.quit || g_signal.load(std::memory_order_relaxed)) return true;
  // A negative limit means none. With a limit of 3 the third call returns true.
  return g_options.frames >= 0 && g_frames.done >= g_options.frames;
}

// The number of the stop signal that was caught first, or 0 when there was none.
int interrupted() { return g_signal.load(std::memory_order_relaxed); }

bool draws_now() {
  const PlatformOptions &o = g_options;
  if (o.no_draw) return false;
  // A negative value means that --draw-ahead was not given, so every frame is drawn.
  if (o.draw_ahead < 0) return true;
  DrawWindow &w = g_drawWindow;
  const int64_t frame = g_frames.done;
  const uint64_t blank = display_vblank_total();
  // Either count may move on its own, so the stored answer holds only while both are unchanged.
  // This keeps the two list searches out of the calls made for each vertex.
  if (frame == w.frame && blank == w.blank) return w.on;
  w.frame = frame;
  w.blank = blank;
  w.on = false;
  for (int64_t f : o.shot_frames)
    if (frame <= f && frame >= f - o.draw_ahead) w.on = true;
  for (int64_t b : o.shot_blanks)
    if ((int64_t)blank <= b && (int64_t)blank >= b - o.draw_ahead) w.on = true;
  return w.on;
}

// The number of ended frames, which is also the number of the frame under way, counted from 0.
int64_t frame_count() { return g_frames.done; }

// Only sets a flag: the frame under way goes on, and the next frame_end returns true.
void request_quit() { g_frames.quit = true; }

void frames_reset() {
  g_frames = Frames{};
  // The stored window has to go together with the frame count: a new run starts again at frame 0
  // and could otherwise match an answer from the run before.
  g_drawWindow = DrawWindow{};
  g_signal.store(0, std::memory_order_relaxed);
}

namespace {
// The first SIGINT or SIGTERM asks the run to end after its frame (the
// shut-down then writes out what is pending); a second one ends the program
// at once.
extern "C" void on_stop_signal(int sig) {
  // exchange stores the new signal and returns the old one in a single step, so just one caller
  // sees 0. The second signal leaves through _exit, which a handler may call, while exit would run
  // destructors in the middle of whatever was interrupted. Relaxed order is enough because the
  // number is the only data handed over.
  if (g_signal.exchange(sig, std::memory_order_relaxed) != 0) _exit(128 + sig);
}

// The two signals that catch_stop_signals handles; both lists have to name the same ones for
// StopSignalsBlocked to hold back each of them.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void catch_stop_signals() {
  // The empty braces leave sa_flags at 0, without SA_RESTART, so a system call that blocks may
  // come back with EINTR when a stop signal arrives.
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  // No other signal is held back while the handler runs, so SIGTERM may interrupt the handling of
  // SIGINT; the exchange in the handler settles which came first.
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// Holds both stop signals back in the calling thread for the life of the object. Threads started
// meanwhile inherit the mask and keep it, which leaves the signals to threads that do not block
// them. A signal that nobody can take stays pending and is not lost.
StopSignalsBlocked::StopSignalsBlocked() {
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

// Puts back the mask as it was instead of unblocking the two signals, so that nested objects work
// and a signal blocked earlier stays blocked. The mask belongs to one thread, so the object has to
// end on the thread that made it.
StopSignalsBlocked::~StopSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace plat
