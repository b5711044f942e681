// Running the program on discs built in the test, and reading its device
// trace: the "game:" lines (level summaries, button words) and any other
// device's lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace e2e {

// A disc from a config.txt and level descriptions (tools/lib/levelsource.h).
std::string MakeDisc(const std::string &name, const std::string &config, const std::string &levels);

// The disc of a data folder (tools/lib/levelsource.h's build_disc) written
// into `disc`, built once and kept in the test folder's disc cache: a copy
// serves every later test of the same data and the same test program (the
// key is the data's files and bytes and the program's own file stamp), so
// the demo disc is compiled once per suite run, not once per test.
void BuildDisc(const std::string &data, const std::string &disc);

struct ZuvoRun {
  testutil::RunResult result;
  std::string trace;
  // Every trace line, and the "game: " lines without their prefix, in order:
  // the kit's message and state lines ("msg frame ...", "state frame ...",
  // one for every brick message and every creature state change) in their
  // own lists, every other game line in `game`.
  std::vector<std::string> lines;
  std::vector<std::string> game, msgs, states;
  // The console's messages as it printed them: the "debug: " lines without
  // their prefix, each with its line end.
  std::string debug;
};

// Runs the program headless in virtual time on the disc for `frames` frames
// with the trace on (written beside the disc), plus the extra options. The
// program is the fixture build unless another is given: fixture discs may
// use the test classes. A run still going after the timeout is ended. A run
// that saves no picture (no --shot-frames, no --shot-blanks) draws none
// (--no-draw), one that saves pictures draws only the frames shortly before
// them (DrawOnlyForPictures), unless ZUVO_TEST_DRAW=1 is in the environment.
ZuvoRun RunZuvo(const std::string &disc, std::vector<std::string> extra = {}, int frames = 60,
                const std::string &program = testutil::fixture_bin(), int timeout_seconds = 120);

// The frames (and vertical blanks) a run that saves pictures draws before
// each of them: --draw-ahead's number. A picture needs the two frames
// before it drawn (ZuvoProgram.ARunThatDrawsOnlyAheadOfItsPicturesTakesTheSamePictures
// shows that it needs more than its own); the rest is room for frames that
// take several blanks.
constexpr int kDrawAhead = 8;
// Adds to a run's options what it draws: --no-draw without pictures,
// --draw-ahead kDrawAhead with them; nothing when the options choose
// already or ZUVO_TEST_DRAW=1 is in the environment (every frame drawn),
// nor for pictures with ZUVO_TEST_DRAW=pictures.
// RunZuvo and RunZuvoKeeping do it; runs started otherwise call it.
void DrawOnlyForPictures(std::vector<std::string> &extra);

// The same for long runs of levels that draw much: the trace goes through a
// pipe, and only its lines that start with one of the prefixes are kept
// (`trace` stays empty).
// `control` as testutil::run takes it (a file size limit does not reach
// the trace, which goes through a pipe).
ZuvoRun RunZuvoKeeping(const std::string &disc, const std::vector<std::string> &prefixes,
                       std::vector<std::string> extra = {}, int frames = 60,
                       const std::string &program = testutil::zuvo_bin(), int timeout_seconds = 600,
                       const testutil::RunControl &control = {});

// The position a trace line gives as " pos X Y Z"; false when it has none.
bool PosOf(const std::string &line, float &x, float &y, float &z);
// Index of the first line at or after `from` that starts with `prefix`; -1 if none.
int Find(const std::vector<std::string> &lines, const std::string &prefix, int from = 0);
// Index of the first line at or after `from` that starts with `prefix` and
// names frame `frame` (ends with " in frame N"); -1 if none.
int FindInFrame(const std::vector<std::string> &lines, const std::string &prefix, int frame, int from = 0);
// The lines that start with `prefix`, without it.
std::vector<std::string> Select(const std::vector<std::string> &lines, const std::string &prefix);
// The frame numbers of the game lines that start with `prefix` and go on
// with "frame N" (a table row: "watch 5 frame N pos ...") or with more words
// and end with " in frame N" (the stamp of the game's event lines; the text
// after the prefix starts with a space, a comma or a colon, so that
// "sonar map 1" does not take "sonar map 12 ...").
std::vector<int> FramesOf(const ZuvoRun &r, const std::string &prefix);
// The changes of a creature state field ("state frame F CLASS ID FIELD A -> B"
// lines; `who` is "CLASS ID FIELD"), in order: (frame, new value).
std::vector<std::pair<int, int>> StateChangesOf(const ZuvoRun &r, const std::string &who);
// The positions of a watch act's frame lines ("watch ID frame N pos X Y Z"):
// frame -> (x, y, z).
std::map<int, std::vector<float>> WatchPositions(const ZuvoRun &r, int id);
// The exec frame the first line at or after `from` that starts with
// `prefix` ends with ("... in frame N"); -1 when there is none.
int FrameOf(const std::vector<std::string> &lines, const std::string &prefix, int from = 0);
// The game state a level summary ends with ("current ..., progress ...,
// access ..., flags ..., entries ..., switches ..."); "" for other lines.
std::string GameState(const std::string &summary);
// The game state of the first summary line at or after `from` that starts
// with `prefix` ("start one.VKE", "stop two.VKE"); "" when there is none.
std::string GameStateOf(const std::vector<std::string> &lines, const std::string &prefix, int from = 0);

// The pages a menu went through: the states of its "menu S E" game lines
// (state S, entry E), each once where it comes up, e.g. "23 24 25 0 1 ".
std::string MenuWalk(const std::vector<std::string> &game);

// The lines joined for failure messages.
std::string Lines(const std::vector<std::string> &lines);

// The vertical blank each line comes after ("display: vblank N" lines; 0
// before the first), one entry per line of `run.lines`.
std::vector<int64_t> BlankOfLines(const ZuvoRun &run);

// A screenshot read back: RGBA words, red in the low byte.
struct Png {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;
  uint32_t at(int x, int y) const { return rgba[(size_t)y * width + x]; }
};
inline bool ReadPng(const std::string &path, Png &png) {
  return testutil::read_png(path, png.width, png.height, png.rgba);
}
// Pixels in which two pictures of the same size differ by more than
// `threshold` in a colour channel (0 for pictures of different sizes).
inline size_t DifferingPixels(const Png &a, const Png &b, int threshold) {
  if (a.rgba.size() != b.rgba.size()) return 0;
  size_t n = 0;
  for (size_t i = 0; i < a.rgba.size(); i++) {
    int most = 0;
    for (int k = 0; k < 3; k++) {
      const int d = (int)((a.rgba[i] >> (8 * k)) & 0xFF) - (int)((b.rgba[i] >> (8 * k)) & 0xFF);
      most = d > most ? d : -d > most ? -d : most;
    }
    n += most > threshold;
  }
  return n;
}

}  // namespace e2e
