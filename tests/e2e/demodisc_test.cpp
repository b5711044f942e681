// The demo disc built from data/, its title, sea, reef and arena levels each run
// headless in virtual time for 300 frames (the disc's config.txt pointed at
// the level): pictures of chosen frames show a scene that covers the screen
// and moves, the sound output is not silent, and a second run gives the
// same pictures and sound to the byte. The sea level's pictures show the
// lines of its dialogue; driven by a pad, the player's sonar and charge
// show and sound their effects there. The whole disc from its loader,
// driven by a pad script, goes through the start-up checks, the title and
// the main menu into the sea level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace demodisc_test {

using namespace e2e;

namespace {

const std::vector<int> kShots = {100, 200, 299};

struct Run {
  std::vector<std::vector<unsigned char>> pngs;
  std::vector<unsigned char> wav;
};

// The disc of data/ with the level as the one the program starts.
std::string Disc(const std::string &level) {
  std::string dir = testutil::scratch_dir("demo_" + level);
  BuildDisc(testutil::source_dir() + "/data", dir);
  DiscWriter(dir).config("#start\n" + level + "\n#loader\n" + level + "\n#levels\n!Level:" + level + "\n");
  return dir;
}

Run RunLevel(const std::string &disc, const std::string &name) {
  std::string shots = disc + "/shots_" + name, wav = disc + "/" + name + ".wav";
  std::string frames;
  for (int f : kShots) frames += (frames.empty() ? "" : ",") + std::to_string(f);
  std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "300",
                                   "--shot-frames", frames, "--shot-dir", shots, "--audio", "wav:" + wav};
  DrawOnlyForPictures(args);
  testutil::RunResult r = testutil::run(testutil::zuvo_bin(), args, 280);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Run run;
  for (int f : kShots) {
    char file[32];
    std::snprintf(file, sizeof file, "/frame%06d.png", f);
    run.pngs.push_back(testutil::read_file(shots + file));
  }
  run.wav = testutil::read_file(wav);
  return run;
}

// A picture's colours as the frame buffer keeps them (5 bits a component).
uint32_t Key(uint32_t rgba) { return (rgba & 0xF8) | (rgba >> 8 & 0xF8) << 8 | (rgba >> 16 & 0xF8) << 16; }

// The pictures of a level: not blank, the scene covering most of the
// screen, and things moving: each picture differs from the one before in
// more than one pixel in `moving` (a level whose room stands still beside
// its moving parts asks less than the open sea).
void CheckPictures(const std::string &level, const std::vector<std::string> &paths, size_t moving = 20) {
  std::vector<Png> pngs(paths.size());
  for (size_t i = 0; i < paths.size(); i++) {
    ASSERT_TRUE(ReadPng(paths[i], pngs[i])) << paths[i];
    const Png &p = pngs[i];
    ASSERT_EQ(p.rgba.size(), (size_t)p.width * p.height);
    std::map<uint32_t, size_t> counts;
    int lo = 255, hi = 0;
    for (uint32_t c : p.rgba) {
      counts[Key(c)]++;
      int luma = (int)((c & 0xFF) * 3 + (c >> 8 & 0xFF) * 6 + (c >> 16 & 0xFF)) / 10;
      lo = std::min(lo, luma);
      hi = std::max(hi, luma);
    }
    // Not blank: many colours, dark and light.
    EXPECT_GT(counts.size(), 200u) << level << " " << paths[i];
    EXPECT_GT(hi - lo, 80) << level << " " << paths[i];
    // The clear colour (what shows where nothing is drawn) is one colour;
    // no colour covers half the screen, so the scene covers most of it.
    size_t most = 0;
    for (const auto &[key, n] : counts) most = std::max(most, n);
    EXPECT_LT(most, p.rgba.size() / 2) << level << " " << paths[i];
  }
  // Things move.
  for (size_t i = 1; i < pngs.size(); i++) {
    size_t changed = 0;
    for (size_t k = 0; k < pngs[i].rgba.size(); k++) changed += Key(pngs[i].rgba[k]) != Key(pngs[i - 1].rgba[k]);
    EXPECT_GT(changed, pngs[i].rgba.size() / moving) << level << " frames " << kShots[i - 1] << " and " << kShots[i];
  }
}

// The WAV output: 16-bit stereo after a 44-byte header; its loudness over
// the whole run and in each second.
void CheckSound(const std::string &level, const std::vector<unsigned char> &wav) {
  ASSERT_GT(wav.size(), 44u + 4u * 48000u * 5u) << level;  // more than five seconds
  size_t frames = (wav.size() - 44) / 4, perSecond = 48000, quiet = 0, seconds = 0;
  double total = 0;
  for (size_t s = 0; s + perSecond <= frames; s += perSecond, seconds++) {
    double sum = 0;
    for (size_t i = s; i < s + perSecond; i++) {
      size_t at = 44 + i * 4;
      int16_t l = (int16_t)(wav[at] | wav[at + 1] << 8), r = (int16_t)(wav[at + 2] | wav[at + 3] << 8);
      sum += (double)l * l + (double)r * r;
    }
    total += sum;
    if (std::sqrt(sum / (2.0 * perSecond)) < 100) quiet++;
  }
  EXPECT_GT(std::sqrt(total / (2.0 * perSecond * seconds)), 500.0) << level;
  EXPECT_LE(quiet, 1u) << level << ": seconds without sound";
}

// Pixels of the dialogue lines of the sea level's voice: light glyphs with
// the board's dark band on both sides (a near-black pixel within four to
// the left and one within four to the right in the same row: the sand's
// bright light has none, nor has the sand along the band's ends), white
// (its first line: blue at least 0.8 of red) or pale yellow (its second:
// blue below 0.7 of red, also where a letter's edge is dim).
std::pair<size_t, size_t> DialogueTextPixels(const std::string &path) {
  Png p;
  if (!ReadPng(path, p)) return {0, 0};
  auto rgb = [&](int x, int y, int &r, int &g, int &b) {
    uint32_t c = p.at(x, y);
    r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
  };
  size_t white = 0, yellow = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      int r, g, b;
      rgb(x, y, r, g, b);
      if (std::max(r, std::max(g, b)) <= 150) continue;
      auto dark = [&](int from, int to) {
        for (int nx = std::max(0, from); nx <= std::min(p.width - 1, to); nx++) {
          int nr, ng, nb;
          rgb(nx, y, nr, ng, nb);
          if (nr < 40 && ng < 40 && nb < 40) return true;
        }
        return false;
      };
      if (!dark(x - 4, x - 1) || !dark(x + 1, x + 4)) continue;
      white += 5 * b >= 4 * r;
      yellow += 10 * b < 7 * r;
    }
  return {white, yellow};
}

// Pixels of the dashboard's two bars in the top left corner (x below 200,
// y below 100): the health bar's deep blue and the air bar's light blue.
std::pair<size_t, size_t> DashboardPixels(const std::string &path) {
  Png p;
  if (!ReadPng(path, p)) return {0, 0};
  size_t health = 0, air = 0;
  for (int y = 0; y < 100 && y < p.height; y++)
    for (int x = 0; x < 200 && x < p.width; x++) {
      uint32_t c = p.at(x, y);
      int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
      health += b > 200 && r < 40 && g < 90;
      air += b > 200 && r < 40 && g > 120 && g < 190;
    }
  return {health, air};
}

// Runs the level twice and checks its pictures (`moving` as for
// CheckPictures) and sound; the pictures of the first run.
std::vector<std::string> RunTwiceAndCheck(const std::string &level, size_t moving = 20) {
  std::string disc = Disc(level);
  // The two runs side by side.
  auto later = std::async(std::launch::async, [&] { return RunLevel(disc, "second"); });
  Run first = RunLevel(disc, "first"), second = later.get();
  std::vector<std::string> paths;
  for (int f : kShots) {
    char file[32];
    std::snprintf(file, sizeof file, "/frame%06d.png", f);
    paths.push_back(disc + "/shots_first" + file);
  }
  CheckPictures(level, paths, moving);
  CheckSound(level, first.wav);
  for (size_t i = 0; i < kShots.size(); i++) {
    EXPECT_FALSE(first.pngs[i].empty());
    EXPECT_EQ(first.pngs[i], second.pngs[i]) << level << " frame " << kShots[i] << " differs between runs";
  }
  EXPECT_EQ(first.wav, second.wav) << level << ": the sound differs between runs";
  return paths;
}

#ifdef ZUVO_HAVE_PNG
constexpr bool kHavePng = true;
#else
constexpr bool kHavePng = false;
#endif

}  // namespace

TEST(DemoDisc, TheTitleLevelShowsTheSeaMovesAndSounds) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  RunTwiceAndCheck("title");
}

// The sea level also shows the voice of the sea: its first line (from
// frame 61) in the picture of frame 100, its second (from frame 156) in
// that of frame 200, neither after its end (frame 250) in frame 299; and
// the player's dashboard with its health and air bars, shown all the while
// (the voice no longer keeps the control while it talks).
TEST(DemoDisc, TheSeaLevelShowsTheSeaMovesAndSounds) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::vector<std::string> paths = RunTwiceAndCheck("sea");
  ASSERT_EQ(paths.size(), 3u);
  auto [white100, yellow100] = DialogueTextPixels(paths[0]);
  auto [white200, yellow200] = DialogueTextPixels(paths[1]);
  auto [white299, yellow299] = DialogueTextPixels(paths[2]);
  EXPECT_GT(white100, 400u) << paths[0];
  EXPECT_LT(yellow100, 40u) << paths[0];
  EXPECT_GT(yellow200, 80u) << paths[1];
  EXPECT_LT(white200, 40u) << paths[1];
  EXPECT_LT(white299 + yellow299, 40u) << paths[2];
  // The dashboard: both bars full (121 pixels long, 6 high) while the voice
  // talks, as its first line has given the dolphin its control back (the
  // talk holds it for a frame only), and after the talk.
  auto [health100, air100] = DashboardPixels(paths[0]);
  EXPECT_GT(health100, 400u) << paths[0];
  EXPECT_GT(air100, 400u) << paths[0];
  auto [health299, air299] = DashboardPixels(paths[2]);
  EXPECT_GT(health299, 400u) << paths[2];
  EXPECT_GT(air299, 400u) << paths[2];
}

// The reef level, the dolphin left alone before the switch: arches, the
// cave behind its stone, the fish school and the light on the floor move,
// the surf and the reef's music sound, twice alike to the byte; the
// dashboard shows from the start (no voice talks here).
TEST(DemoDisc, TheReefLevelShowsTheReefMovesAndSounds) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::vector<std::string> paths = RunTwiceAndCheck("reef");
  ASSERT_EQ(paths.size(), 3u);
  auto [health, air] = DashboardPixels(paths[0]);
  EXPECT_GT(health, 400u) << paths[0];
  EXPECT_GT(air, 400u) << paths[0];
}

// The machine stage, the dolphin left alone in its first room: the
// valve's gas clouds drift, bubbles rise and the lamps beside the doorway
// flash, while the room's walls stand still (about 3 % of the pixels change
// from one picture to the next: more than 2 % is asked); its sounds and
// music play, twice alike to the byte; the dashboard shows from the start.
TEST(DemoDisc, TheMachineStageShowsItsRoomsMovesAndSounds) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::vector<std::string> paths = RunTwiceAndCheck("machine", 50);
  ASSERT_EQ(paths.size(), 3u);
  auto [health, air] = DashboardPixels(paths[0]);
  EXPECT_GT(health, 400u) << paths[0];
  EXPECT_GT(air, 400u) << paths[0];
}

// The boss arena, the dolphin left alone before the guardian: the head
// splashes its arms, the water and its surface rise, and the fight's music
// and the guardian's thuds sound, twice alike to the byte. The head's green
// scales fill the middle of each picture (the guardian on screen, before
// the dolphin's body), and its yellow eyes glow in the picture of frame 299
// (the fight began at frame 191).
TEST(DemoDisc, TheArenaShowsTheGuardianMovesAndSounds) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::vector<std::string> paths = RunTwiceAndCheck("arena");
  ASSERT_EQ(paths.size(), 3u);
  for (const std::string &path : paths) {
    Png p;
    ASSERT_TRUE(ReadPng(path, p)) << path;
    size_t scales = 0;
    for (int y = 160; y < 360; y++)
      for (int x = 220; x < 420; x++) {
        uint32_t c = p.at(x, y);
        int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
        // (Its baked light is two thirds of full, so that its eyes' glow
        // shows on it: its scales are green from a green of 50 up.)
        scales += g > 50 && g - r > 25 && g - b > 15;
      }
    EXPECT_GT(scales, 3000u) << path;
  }
}

// The sea level with a pad: swimming off toward the pearl, which shimmers
// in the middle of the picture of frame 320, the dolphin collects it (the
// first reward of the game), and the voice of the sea's actor 17 explains
// it in white on its dark band in frame 430.
TEST(DemoDisc, ThePearlOnTheWayIsCollectedAndTheVoiceExplains) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = Disc("sea"), pad = disc + "/pad.txt", shots = disc + "/shots";
  const std::string script = "0 connect analog\n170 buttons CROSS\n250 lstick 170 128\n330 lstick 128 128\n";
  testutil::write_file(pad, std::vector<unsigned char>(script.begin(), script.end()));
  std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "432",
                                   "--input", pad, "--shot-frames", "320,430", "--shot-dir", shots};
  DrawOnlyForPictures(args);
  testutil::RunResult r = testutil::run(testutil::zuvo_bin(), args, 280);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Png p;
  ASSERT_TRUE(ReadPng(shots + "/frame000320.png", p));
  size_t pearl = 0;
  for (int y = 220; y < 320; y++)
    for (int x = 290; x < 390; x++) {
      uint32_t c = p.at(x, y);
      pearl += (c & 0xFF) > 220 && (c >> 8 & 0xFF) > 220 && (c >> 16 & 0xFF) > 220;
    }
  EXPECT_GT(pearl, 100u);
  auto [white320, yellow320] = DialogueTextPixels(shots + "/frame000320.png");
  // The explanation's line, shown from frame 382, has faded in by 430.
  auto [white430, yellow430] = DialogueTextPixels(shots + "/frame000430.png");
  // (A few bright specks by dark edges of the scene, which its baked
  // light of two thirds of full shades more deeply, read as letters.)
  EXPECT_LT(white320 + yellow320, 80u);
  EXPECT_GT(white430, 400u);
}

namespace {

// The lines of a trace file that start with one of the prefixes, in order
// (the sea level's full trace is hundreds of megabytes of drawing lines).
std::vector<std::string> TraceLines(const std::string &path, const std::vector<std::string> &prefixes) {
  std::vector<std::string> kept;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    for (const std::string &p : prefixes)
      if (line.rfind(p, 0) == 0) {
        kept.push_back(line);
        break;
      }
  return kept;
}

// Light (text) pixels in a box of the picture, and the mean brightness of
// the pause pane's box (x 110..530, y 70..370) outside the text.
size_t LightPixels(const Png &p, int x0, int y0, int x1, int y1) {
  size_t n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      uint32_t c = p.at(x, y);
      n += (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) > 450;
    }
  return n;
}

double PaneBrightness(const Png &p) {
  double sum = 0;
  size_t n = 0;
  for (int y = 300; y < 370; y++)
    for (int x = 110; x < 530; x++) {
      uint32_t c = p.at(x, y);
      sum += (double)((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3;
      n++;
    }
  return sum / (double)n;
}

}  // namespace

// START on the sea, once the level has faded in: the play stops, the pause
// menu comes up on its dark pane (title and entries in the picture) with the
// master volume at 0 and the music paused; cross on RESUME closes it, the
// volume goes back to full and the music on, and the pane is gone. QUIT
// leaves the sea through its fade for the end level and the title.
TEST(DemoDisc, StartPausesTheSeaWithItsMenu) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = Disc("sea"), shots = disc + "/shots", trace = disc + "/trace.txt";
  Presses in(54);
  in.Tap(plat::PAD_START).Switch(8);  // opens at 54, photographed at 64
  int64_t paused = in.Frame();
  in.Tap(plat::PAD_CROSS).Switch(10);  // resume
  int64_t resumed = in.Frame();
  std::vector<std::string> args = {
      "--disc", disc, "--headless", "--virtual-clock", "--frames", std::to_string(resumed + 1), "--input",
      in.Save(disc), "--shot-frames", std::to_string(paused) + "," + std::to_string(resumed), "--shot-dir", shots,
      "--trace", trace, "--trace-channels", "game,snd,spu"};
  DrawOnlyForPictures(args);
  testutil::RunResult r = testutil::run(testutil::zuvo_bin(), args, 280);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> t =
      TraceLines(trace, {"game: game over", "game: exit handler", "snd: pause", "snd: resume", "spu: p 0x0980",
                         "spu: p 0x0a80"});
  std::filesystem::remove(trace);
  int faded = Find(t, "game: exit handler 1001 faded in in frame 51");
  int open = Find(t, "game: game over 902 pause 101 in frame ", faded);
  ASSERT_GE(faded, 0) << Lines(t);
  ASSERT_GE(open, 0) << Lines(t);
  int close = Find(t, "game: game over 902 pause 104 in frame ", open);
  ASSERT_GE(close, 0) << Lines(t);
  for (const char *line : {"spu: p 0x0980 0x000000", "spu: p 0x0a80 0x000000", "snd: pause streaming"}) {
    int at = Find(t, line, open);
    EXPECT_TRUE(at > open && at < close) << line << "\n" << Lines(t);
  }
  for (const char *line : {"spu: p 0x0980 0x003e80", "spu: p 0x0a80 0x003e80", "snd: resume streaming"})
    EXPECT_GT(Find(t, line, close), close) << line << "\n" << Lines(t);
  EXPECT_GE(Find(t, "game: game over 902 pause 100 in frame ", close), 0) << Lines(t);

  Png menu, after;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", (int)paused);
  ASSERT_TRUE(ReadPng(shots + name, menu));
  std::snprintf(name, sizeof name, "/frame%06d.png", (int)resumed);
  ASSERT_TRUE(ReadPng(shots + name, after));
  // "PAUSE" and "RESUME" on the pane, the pane darker than the sea behind.
  EXPECT_GT(LightPixels(menu, 280, 84, 360, 100), 60u);
  EXPECT_GT(LightPixels(menu, 260, 180, 380, 196), 60u);
  EXPECT_LT(LightPixels(after, 280, 84, 360, 100), 20u);  // a speck of plankton at most
  EXPECT_LT(PaneBrightness(menu), PaneBrightness(after) * 0.6) << PaneBrightness(menu) << " " << PaneBrightness(after);

  // Again, down to QUIT and yes: the level wrapper fades the sea out
  // (about 50 frames; no player, so nothing to save) and the end level goes
  // back to the title.
  disc = Disc("sea");
  trace = disc + "/trace.txt";
  Presses quit(54);
  quit.Tap(plat::PAD_START).Switch(8).Tap(plat::PAD_DOWN, 4).Tap(plat::PAD_CROSS).Switch(8).Tap(plat::PAD_CROSS);
  r = testutil::run(testutil::zuvo_bin(),
                    {"--disc", disc, "--headless", "--virtual-clock", "--frames", std::to_string(quit.Frame() + 70),
                     "--input", quit.Save(disc), "--trace", trace, "--trace-channels", "game", "--no-draw"},
                    280);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  t = TraceLines(trace, {"game: game over", "game: exit handler", "game: start "});
  std::filesystem::remove(trace);
  int quits = Find(t, "game: game over 902 quits in frame ");
  ASSERT_GE(quits, 0) << Lines(t);
  int from = FrameOf(t, "game: exit handler 1001 status 1 in frame ", quits);
  int loads = Find(t, "game: exit handler 1001 loads 000_End in frame ", quits);
  ASSERT_GE(from, 0) << Lines(t);
  ASSERT_GE(loads, 0) << Lines(t);
  EXPECT_NEAR(FrameOf(t, "game: exit handler 1001 loads 000_End in frame ", quits) - from, 50, 1)
      << Lines(t);  // steps of 0.02 from 1 down to 0
  int end = Find(t, "game: start 000_End.VKE", loads);
  EXPECT_GT(Find(t, "game: start title.VKE", end), end) << Lines(t);
}

namespace {

// A page to photograph: its name and the frame of the picture.
struct Page {
  std::string name;
  int64_t frame;
};

// One run of the whole disc: the pad script, the pages photographed on the
// way and the frames to run.
struct FrontScript {
  Presses presses{0};
  std::vector<Page> pages;
  int64_t frames = 0;
};

// Both runs start alike: cross confirms 50 Hz, START at the title opens the
// menu level, whose memory-card page comes first.
void ToTheCardPage(Presses &p) {
  p.Switch(100).Tap(plat::PAD_CROSS).Switch(196).Tap(plat::PAD_START).Switch(76);
}

// The first run, on a new card: the new player ABC (A, right, B, right, C,
// then END), the options (the music volume stepped twice on the audio page,
// English on the language page, the one language it offers, circle saves
// the settings) and START on
// the main page's first entry.
FrontScript NewPlayerScript() {
  FrontScript s;
  Presses &p = s.presses;
  ToTheCardPage(p);
  s.pages.push_back({"card", p.Frame() - 2});
  p.Tap(plat::PAD_CROSS).Switch(40);
  s.pages.push_back({"files", p.Frame() - 2});
  p.Tap(plat::PAD_CROSS).Switch(75);
  p.Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS).Tap(plat::PAD_RIGHT).Tap(plat::PAD_CROSS);
  s.pages.push_back({"name", p.Frame() - 2});
  p.Tap(plat::PAD_CROSS).Switch(40);
  s.pages.push_back({"main", p.Frame() - 2});
  p.Tap(plat::PAD_DOWN, 2).Tap(plat::PAD_START).Switch(40);
  s.pages.push_back({"options", p.Frame() - 2});
  p.Tap(plat::PAD_DOWN, 2).Tap(plat::PAD_START).Switch(40);
  p.Tap(plat::PAD_DOWN, 3).Tap(plat::PAD_CROSS).Tap(plat::PAD_CROSS);
  s.pages.push_back({"audio", p.Frame() - 2});
  p.Tap(plat::PAD_CIRCLE).Switch(40);
  p.Tap(plat::PAD_UP, 2).Tap(plat::PAD_START).Switch(40);
  s.pages.push_back({"language", p.Frame() - 2});
  p.Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch(40);
  s.pages.push_back({"options in English", p.Frame() - 2});
  p.Tap(plat::PAD_CIRCLE).Switch(40);
  p.Tap(plat::PAD_UP, 2).Tap(plat::PAD_START).Switch(50);
  s.frames = p.Frame();
  return s;
}

// The second run, on the first run's card: the game files list ABC, cross
// on it loads the player, and the language page shows the language of the
// settings.
FrontScript LoadPlayerScript() {
  FrontScript s;
  Presses &p = s.presses;
  ToTheCardPage(p);
  p.Tap(plat::PAD_CROSS).Switch(40);
  s.pages.push_back({"files with ABC", p.Frame() - 2});
  p.Tap(plat::PAD_DOWN).Tap(plat::PAD_CROSS).Switch(40);
  p.Tap(plat::PAD_DOWN, 2).Tap(plat::PAD_START).Switch(40);
  p.Tap(plat::PAD_UP, 2).Tap(plat::PAD_START).Switch(40);
  s.frames = p.Frame();
  return s;
}

struct FrontRun {
  std::string disc, card;
  ZuvoRun run;
  std::vector<std::vector<unsigned char>> pngs;
  std::string Shot(size_t i, const FrontScript &s) const {
    char file[32];
    std::snprintf(file, sizeof file, "/frame%06d.png", (int)s.pages[i].frame);
    return disc + "/shots" + file;
  }
};

// Each run on a disc of its own (the trace is written beside the disc).
FrontRun RunFront(const std::string &name, const FrontScript &s, const std::string &card) {
  std::string disc = testutil::scratch_dir("demo_front_" + name);
  BuildDisc(testutil::source_dir() + "/data", disc);
  std::string frames;
  for (const Page &page : s.pages) frames += (frames.empty() ? "" : ",") + std::to_string(page.frame);
  FrontRun r;
  r.disc = disc;
  r.card = card;
  // Only the game's lines are read: the trace holds nothing else.
  r.run = RunZuvo(disc, {"--card", card, "--input", s.presses.Save(disc), "--shot-frames", frames, "--shot-dir",
                         disc + "/shots", "--trace-channels", "game"},
                  (int)s.frames, testutil::zuvo_bin(), 280);
  for (size_t i = 0; i < s.pages.size(); i++) r.pngs.push_back(testutil::read_file(r.Shot(i, s)));
  return r;
}

// Pixels of the picture in the boards' light text colours: light over the
// sky, pale green-white over the option pages' dark band (greener than the
// sky and the islets' stone, less blue than the sky).
size_t TextPixels(const std::vector<unsigned char> &png, const std::string &path) {
  Png p;
  if (png.empty() || !ReadPng(path, p)) return 0;
  size_t n = 0;
  for (uint32_t c : p.rgba) {
    int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c >> 16 & 0xFF);
    bool light = r > 200 && g > 200 && b > 180;
    bool onBand = r > 110 && g > 150 && g > r + 10 && b < 200 && r + g + b > 420;
    n += light || onBand;
  }
  return n;
}

}  // namespace

// From the loader on a new card: the start-up level makes the save folder
// and shows the 50/60 Hz choice, cross goes on to the title, START at the
// title opens the menu level on its memory-card page. The new player ABC is
// named and saved with the settings, the music volume steps at once on the
// audio page (from normal, the new card's level 7, to none and low),
// the language page offers English alone (down finds nothing else) and
// choosing it re-shows the option boards, leaving the options writes the
// settings again, and START on the main page starts the sea level. A
// second run on that card lists ABC and loading it brings its settings
// back, the language page on English. Every page is photographed; a run twice gives the same
// trace and pictures.
TEST(DemoDisc, TheFrontEndLeadsFromTheStartUpToTheSea) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  const FrontScript script = NewPlayerScript();
  // Empty card folders: the start-up level makes the save directory.
  std::string card1 = testutil::scratch_dir("card_first"), card2 = testutil::scratch_dir("card_again");
  auto later = std::async(std::launch::async, [&] { return RunFront("again", script, card2); });
  FrontRun first = RunFront("first", script, card1), again = later.get();
  ASSERT_EQ(first.run.result.status, 0) << first.run.result.out << first.run.result.err;
  const std::vector<std::string> &g = first.run.game;
  std::vector<std::string> starts;
  for (const std::string &l : g)
    if (l.rfind("start ", 0) == 0) starts.push_back(l.substr(6, l.find(' ', 6) - 6));
  EXPECT_EQ(starts, (std::vector<std::string>{"loader.VKE", "startup.VKE", "title.VKE", "menu.VKE", "sea.VKE"}))
      << Lines(g);
  EXPECT_NE(Find(first.run.lines, "game: card save directory ready"), -1);
  EXPECT_NE(Find(first.run.lines, "game: freq menu confirms 0"), -1);
  EXPECT_NE(Find(first.run.lines, "game: title loop fades the music, opens menu 90"), -1);
  EXPECT_TRUE(testutil::file_exists(first.card + "/ZAVURE-27381/zuvo1.ico"));

  // The card page, the game files, the name entry, the main page, the
  // options with the audio and language pages, and the main page again.
  EXPECT_EQ(MenuWalk(g), "23 24 25 26 27 28 29 30 31 0 1 2 6 7 8 12 13 14 6 7 8 15 16 17 6 7 8 0 1 253 255 ")
      << Lines(g);
  EXPECT_NE(Find(g, "menu card slot 0: card in"), -1);
  EXPECT_NE(Find(g, "menu players 0"), -1);
  EXPECT_NE(Find(g, "menu new player ABC: load 0, save 1, settings 0, settings saved 1"), -1) << Lines(g);
  // The volume steps in the frame the cross comes in (its button word is
  // reported after the frame's menu line), the menu staying on the volume
  // line of the audio page.
  for (const char *step : {"menu music volume 0", "menu music volume 500"}) {
    int at = Find(g, step);
    ASSERT_NE(at, -1) << step << Lines(g);
    int word = Find(g, "buttons ", at);
    ASSERT_NE(word, -1);
    EXPECT_EQ(g[word].substr(0, 19), "buttons 0x020a0001 ") << step;
    std::vector<std::string> states;
    for (int i = at + 1; i < word; i++)
      if (g[i].rfind("menu 1", 0) == 0 && std::isdigit((unsigned char)g[i][6])) states.push_back(g[i]);
    EXPECT_EQ(states, (std::vector<std::string>{"menu 13 3"})) << step;
  }
  EXPECT_EQ(Select(g, "menu language "), (std::vector<std::string>{"0"})) << Lines(g);
  int lang = Find(g, "menu language 0");
  ASSERT_NE(lang, -1);
  int saves = Find(g, "menu saves settings 1", lang);
  EXPECT_NE(saves, -1) << Lines(g);
  int sea = Find(g, "menu starts sea", saves);
  EXPECT_NE(sea, -1) << Lines(g);
  std::map<std::string, std::vector<unsigned char>> files = Contents(first.card);
  for (const char *f : {"ZUVO_ABC", "ZAVURE-27381"})
    EXPECT_EQ(files.count(std::string(kCardSaveDir) + "/" + f), 1u) << f;

  // Every page has text on it, each looks unlike the one before, and the
  // second run drew the same.
  for (size_t i = 0; i < script.pages.size(); i++) {
    EXPECT_GT(TextPixels(first.pngs[i], first.Shot(i, script)), 500u) << script.pages[i].name;
    if (i) {
      EXPECT_NE(first.pngs[i], first.pngs[i - 1]) << script.pages[i].name;
    }
    EXPECT_EQ(first.pngs[i], again.pngs[i]) << script.pages[i].name << " differs between runs";
  }
  EXPECT_EQ(first.run.game, again.run.game);

  // Again on the first run's card: ABC is listed, loading it applies the
  // saved settings, and the language page comes up on English.
  const FrontScript load = LoadPlayerScript();
  FrontRun second = RunFront("second", load, CopyCard(first.card, "demo_front_second"));
  ASSERT_EQ(second.run.result.status, 0) << second.run.result.out << second.run.result.err;
  const std::vector<std::string> &g2 = second.run.game;
  EXPECT_NE(Find(g2, "menu players 1 ABC"), -1) << Lines(g2);
  EXPECT_NE(Find(g2, "menu player ABC: load 1, settings 1, settings saved -1"), -1) << Lines(g2);
  EXPECT_NE(Find(g2, "menu 16 0"), -1) << Lines(g2);
  for (const char *other : {"menu 16 1", "menu 16 2", "menu 16 3"}) EXPECT_EQ(Find(g2, other), -1) << other;
  EXPECT_GT(TextPixels(second.pngs[0], second.Shot(0, load)), 500u);
  EXPECT_NE(second.pngs[0], first.pngs[1]) << "the list shows the player";
}

namespace {

// How a pixel of the box (x0..x1, y0..y1) brightened from picture a to b,
// per colour component; the pixels for which `kind` holds.
template <typename Kind>
size_t Brightened(const Png &a, const Png &b, int x0, int y0, int x1, int y1, Kind kind) {
  size_t n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      uint32_t c = a.at(x, y), d = b.at(x, y);
      n += kind((int)(d & 0xFF) - (int)(c & 0xFF), (int)(d >> 8 & 0xFF) - (int)(c >> 8 & 0xFF),
                (int)(d >> 16 & 0xFF) - (int)(c >> 16 & 0xFF));
    }
  return n;
}
// The sonar's ring of sound is pale blue added to the picture (the light
// moving over the sand and the surface brightens red most).
bool Bluish(int dr, int dg, int db) { return db > 20 && db - dr > 15 && dg - dr > 8; }

// Pixels of the box that turned pale blue-white from picture a to b: the
// bubbles' rims where they come up (the light on the surface is as pale).
size_t NewBubblePixels(const Png &a, const Png &b, int x0, int y0, int x1, int y1) {
  auto pale = [](uint32_t c) {
    int r = (int)(c & 0xFF), g = (int)(c >> 8 & 0xFF), bl = (int)(c >> 16 & 0xFF);
    return bl > 190 && g > 170 && r > 110 && bl >= g && g >= r;
  };
  size_t n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += pale(b.at(x, y)) && !pale(a.at(x, y));
  return n;
}

// The sound keyed on last before line `at` of the trace ("snd: voice ...
// key on sound ADDRESS ...").
std::string SoundBefore(const std::vector<std::string> &t, int at) {
  for (int i = at - 1; i >= 0; i--) {
    size_t k = t[i].find("key on sound ");
    if (k != std::string::npos) return t[i].substr(k + 13, t[i].find(' ', k + 13) - k - 13);
  }
  return "";
}

}  // namespace

// The player's effects on the sea: a stroke turns the dolphin toward the
// turtle; each sonar shot (square) whistles and shows the ring of sound at
// the dolphin's head; the second, pitched up, meets the turtle, which
// pings and shows the ring of the hit; the charge (circle) sounds its
// burst and leaves a trail of bubbles. Each effect is born in the trace and
// heard (its own sound keyed on just before it); the ring at the head and
// the bubbles show in the picture, far more than what changed before them.
// The aim of the second shot is tight: the time the level takes to load
// (its sound banks among it) is the first frame's step and moves the
// turtle and the dolphin a little, and so do the random numbers that other
// acts draw (the breathing light's holds).
TEST(DemoDisc, TheSonarAndTheChargeShowTheirEffects) {
  if (!kHavePng) GTEST_SKIP() << "built without libpng";
  std::string disc = Disc("sea"), pad = disc + "/pad.txt", shots = disc + "/shots", trace = disc + "/trace.txt";
  const std::string script =
      "0 connect analog\n262 buttons CROSS\n262 lstick 86 128\n266 buttons none\n280 buttons SQUARE\n"
      "283 buttons none\n300 lstick 128 200\n312 lstick 128 128\n312 buttons SQUARE\n315 buttons none\n"
      "360 buttons CIRCLE\n364 buttons none\n";
  testutil::write_file(pad, std::vector<unsigned char>(script.begin(), script.end()));
  std::vector<std::string> args = {"--disc", disc, "--headless", "--virtual-clock", "--frames", "385",
                                   "--input", pad, "--shot-frames", "277,280,283,334,356,378", "--shot-dir", shots,
                                   "--trace", trace, "--trace-channels", "game,snd"};
  DrawOnlyForPictures(args);
  testutil::RunResult r = testutil::run(testutil::zuvo_bin(), args, 280);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> t = TraceLines(
      trace, {"snd: voice 0.", "game: sonar shot", "game: sonar hit", "game: QVRingAct 715 ring",
              "game: QVExplosion preset", "game: bubbles 420 "});
  std::filesystem::remove(trace);

  // The two shots and the ring at the head, made as the first goes (the
  // second, as the first's ring would end, keeps it up); the second shot
  // meets the turtle's model and the ring of the hit (preset 11) is born
  // there.
  int shot1 = FindInFrame(t, "game: sonar shot type 0 ", 281), shot2 = FindInFrame(t, "game: sonar shot type 0 ", 313);
  ASSERT_GE(shot1, 0) << Lines(t);
  ASSERT_GT(shot2, shot1) << Lines(t);
  const int ring = Find(t, "game: QVRingAct 715 ring");
  EXPECT_TRUE(ring >= 0 && ring < shot1) << Lines(t);
  int hit = Find(t, "game: QVExplosion preset 11 brick ", shot2);
  ASSERT_GT(hit, shot2) << Lines(t);
  EXPECT_EQ(Find(t, "game: QVExplosion preset"), hit) << "no effect before the hit\n" << Lines(t);
  EXPECT_GT(Find(t, "game: sonar hit 892 by pulse ", hit), hit) << Lines(t);
  const int hitFrame = std::atoi(t[hit].substr(t[hit].rfind(' ') + 1).c_str());
  EXPECT_EQ(hitFrame, 319) << t[hit];
  // The charge's bubbles: none before the charge, then many at once.
  int bubbles = Find(t, "game: bubbles 420 live ");
  ASSERT_GT(bubbles, hit) << Lines(t);
  int most = 0;
  for (int i = bubbles; i < (int)t.size(); i++) {
    int live = 0;
    if (std::sscanf(t[i].c_str(), "game: bubbles 420 live %d", &live) == 1) most = std::max(most, live);
  }
  EXPECT_GT(most, 30) << Lines(t);
  // Heard: the whistle of the shots, the ping of the hit and the burst of
  // the charge, three sounds of their own.
  const std::string whistle = SoundBefore(t, shot1), ping = SoundBefore(t, hit), burst = SoundBefore(t, bubbles);
  EXPECT_EQ(SoundBefore(t, shot2), whistle);
  EXPECT_FALSE(whistle.empty());
  EXPECT_NE(ping, whistle);
  EXPECT_NE(burst, whistle);
  EXPECT_NE(burst, ping);

  std::map<int, Png> p;
  for (int f : {277, 280, 283, 334, 356, 378}) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", f);
    ASSERT_TRUE(ReadPng(shots + name, p[f])) << f;
  }
  // The ring at the head (the dolphin in the middle of the picture).
  const size_t ringBefore = Brightened(p[277], p[280], 240, 220, 400, 360, Bluish);
  const size_t shown = Brightened(p[280], p[283], 240, 220, 400, 360, Bluish);
  // The bubbles round the dashing dolphin.
  const size_t bubblesBefore = NewBubblePixels(p[334], p[356], 160, 160, 480, 420);
  const size_t bubblesAfter = NewBubblePixels(p[356], p[378], 160, 160, 480, 420);
  EXPECT_GT(shown, 150u);
  EXPECT_GT(shown, 4 * ringBefore) << ringBefore;
  EXPECT_GT(bubblesAfter, 60u);
  EXPECT_GT(bubblesAfter, 4 * bubblesBefore) << bubblesBefore;
}

}  // namespace demodisc_test
}  // namespace
