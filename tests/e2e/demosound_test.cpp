// The demo disc's sound as a person hears it: from the start-up through the
// title and the menu into the sea, with the default settings and with the
// music turned up, the music plays (at the settings' volume) and no sample
// of the output reaches full scale; the whistle is played sample for
// sample, without images above its own band.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/presses.h"
#include "e2e/zuvorun.h"
#include "platform/pad/pad.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"

namespace {
namespace demosound_test {

using namespace e2e;

namespace {

// The samples of a 16-bit stereo WAV file written by the program.
std::vector<int16_t> WavSamples(const std::string &path) {
  std::vector<unsigned char> b = testutil::read_file(path);
  std::vector<int16_t> s;
  for (size_t at = 44; at + 1 < b.size(); at += 2) s.push_back((int16_t)(b[at] | b[at + 1] << 8));
  return s;
}

struct Loudness {
  int peak = 0;
  size_t full = 0;  // samples at full scale
};

Loudness Measure(const std::vector<int16_t> &s) {
  Loudness l;
  for (int16_t v : s) {
    int a = std::abs((int)v);
    l.peak = std::max(l.peak, a);
    l.full += a >= 32767;
  }
  return l;
}

// The value of the last trace line starting with `prefix` (its number
// right after it); -1 when there is none.
int LastValue(const std::vector<std::string> &lines, const std::string &prefix) {
  int v = -1;
  for (const std::string &l : lines)
    if (l.rfind(prefix, 0) == 0) v = std::atoi(l.c_str() + prefix.size());
  return v;
}

// From the start-up to the sea: cross at the 50/60 Hz choice, START at the
// title, the card page, the game files, the new player ABC, and the main
// page; `menu` presses there; then NEW GAME and the sea, where the dolphin
// swims, sends its sonar and charges.
Presses FromStartUpToTheSea(void (*menu)(Presses &)) {
  using namespace plat;
  Presses p(0);
  p.Switch(100).Tap(PAD_CROSS).Switch(196).Tap(PAD_START).Switch(76);
  p.Tap(PAD_CROSS).Switch(40).Tap(PAD_CROSS).Switch(75);
  p.Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Tap(PAD_CROSS).Switch(40);
  menu(p);
  p.Tap(PAD_CROSS).Switch(250);
  for (int i = 0; i < 6; i++) p.Tap(PAD_SQUARE).Switch(10).Tap(PAD_CIRCLE).Switch(10).Tap(PAD_CROSS).Switch(20);
  p.Switch(100);
  return p;
}

struct SoundRun {
  ZuvoRun run;
  std::vector<int16_t> wav;
};

SoundRun RunSound(const std::string &name, const Presses &p) {
  std::string disc = testutil::scratch_dir("demosound_" + name);
  BuildDisc(testutil::source_dir() + "/data", disc);
  SoundRun r;
  r.run = RunZuvo(disc,
                  {"--card", testutil::scratch_dir("demosound_card_" + name), "--input", p.Save(disc), "--audio",
                   "wav:" + disc + "/out.wav", "--trace-channels", "game,snd"},
                  (int)p.Frame(), testutil::zuvo_bin(), 280);
  r.wav = WavSamples(disc + "/out.wav");
  return r;
}

// Band energies of the mono mix of a stretch of stereo samples, by a
// Hann-windowed FFT of 4096 points: the energy of frequencies in [lo, hi).
double BandEnergy(const std::vector<int16_t> &stereo, size_t from, size_t to, double lo, double hi) {
  const int n = 4096;
  double e = 0;
  for (size_t at = from; at + 2 * n <= to; at += n) {
    std::vector<std::complex<double>> a(n);
    for (int k = 0; k < n; k++)
      a[k] = (stereo[at + 2 * k] + stereo[at + 2 * k + 1]) * (0.5 - 0.5 * std::cos(2 * M_PI * k / n));
    for (int i = 1, j = 0; i < n; i++) {
      int bit = n >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(a[i], a[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
      std::complex<double> wl = std::polar(1.0, -2 * M_PI / len);
      for (int s = 0; s < n; s += len) {
        std::complex<double> w = 1;
        for (int k = 0; k < len / 2; k++, w *= wl) {
          std::complex<double> u = a[s + k], v = a[s + k + len / 2] * w;
          a[s + k] = u + v;
          a[s + k + len / 2] = u - v;
        }
      }
    }
    for (int k = 0; k < n / 2; k++) {
      double f = k * 48000.0 / n;
      if (f >= lo && f < hi) e += std::norm(a[k]);
    }
  }
  return e;
}

}  // namespace

// With the default settings the title plays its music (track 21) at the
// settings' level 7 (a new card; the stream voice at 700 × 16), the sea its
// own at the same volume; with the music turned up on the audio page (none,
// low, normal: 1000) and the sound test's effects played in a row, the
// sea follows at full volume. In neither run does a sample of the output
// reach full scale.
TEST(DemoSound, TheMusicPlaysAndNothingClips) {
  Presses plain = FromStartUpToTheSea([](Presses &) {});
  Presses loud = FromStartUpToTheSea([](Presses &p) {
    using namespace plat;
    p.Tap(PAD_DOWN, 2).Tap(PAD_CROSS).Switch(40).Tap(PAD_DOWN, 2).Tap(PAD_CROSS).Switch(40);  // options, audio
    p.Tap(PAD_DOWN, 3).Tap(PAD_CROSS, 3).Tap(PAD_UP, 3);  // the music volume: none, low, normal
    for (int i = 0; i < 5; i++) p.Tap(PAD_CROSS).Tap(PAD_RIGHT);  // sounds 1 to 5, quickly
    p.Tap(PAD_DOWN).Tap(PAD_START).Switch(60);                   // music 1 (track 21)
    p.Tap(PAD_CIRCLE).Switch(40).Tap(PAD_CIRCLE).Switch(40).Tap(PAD_UP, 2);
  });
  auto later = std::async(std::launch::async, [&] { return RunSound("loud", loud); });
  SoundRun a = RunSound("plain", plain), b = later.get();
  for (SoundRun *r : {&a, &b}) {
    const char *which = r == &a ? "default settings" : "music turned up";
    ASSERT_EQ(r->run.result.status, 0) << which << r->run.result.err;
    const std::vector<std::string> &t = r->run.lines;
    EXPECT_NE(Find(t, "game: title loop on, music volume 700"), -1) << which;
    EXPECT_NE(Find(t, "snd: play stream 21 (sfx/theme.str)"), -1) << which;
    int sea = Find(t, "game: start sea.VKE");
    ASSERT_NE(sea, -1) << which << Lines(r->run.game);
    EXPECT_NE(Find(t, "snd: play stream 1 (sfx/theme.str)", sea), -1) << which;
    EXPECT_EQ(LastValue(t, "snd: voice 0.20 volume left "), r == &a ? 11200 : 16000) << which;
    ASSERT_GT(r->wav.size(), 2u * 48000 * 40) << which;
    Loudness l = Measure(r->wav);
    EXPECT_EQ(l.full, 0u) << which << ": peak " << l.peak;
    EXPECT_LT(l.peak, 32000) << which;
  }
  EXPECT_NE(Find(b.run.game, "menu music volume 1000"), -1);
  // The music is heard: the title's seconds are far from quiet.
  Loudness title = Measure(std::vector<int16_t>(a.wav.begin() + 2 * 48000 * 6, a.wav.begin() + 2 * 48000 * 9));
  EXPECT_GT(title.peak, 3000);
}

// The start-up pages and the menu are never silent: a player who waits on
// the 50/60 Hz choice, on the memory-card page, the name entry and the
// main page (where the menu stops the music) hears the surf under the
// menu's own sounds. Every second of the output after the loader's first
// holds sound (its root mean square above 300 of 32768).
TEST(DemoSound, TheStartUpAndTheMenuAreNeverSilent) {
  using namespace plat;
  Presses p(0);
  p.Switch(200).Tap(PAD_CROSS).Switch(196).Tap(PAD_START).Switch(150);  // the choice, the title, the card page
  p.Tap(PAD_CROSS).Switch(40).Tap(PAD_CROSS).Switch(150);               // the files, the name entry
  p.Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Tap(PAD_RIGHT).Tap(PAD_CROSS).Tap(PAD_CROSS).Switch(150);
  p.Tap(PAD_DOWN, 2).Tap(PAD_CROSS).Switch(100).Tap(PAD_CIRCLE).Switch(100);  // the options and back
  SoundRun r = RunSound("menus", p);
  ASSERT_EQ(r.run.result.status, 0) << r.run.result.err;
  EXPECT_NE(Find(r.run.game, "menu 1 "), -1) << "the main page";
  const size_t second = 2 * 48000;
  ASSERT_GT(r.wav.size(), second * 40);
  for (size_t at = second; at + second <= r.wav.size(); at += second) {
    double sum = 0;
    for (size_t i = at; i < at + second; i++) sum += (double)r.wav[i] * r.wav[i];
    EXPECT_GT(std::sqrt(sum / (double)second), 300.0) << "second " << at / second;
  }
}

// The whistle, played alone: its voice plays the sample at pitch 4096 (its
// own 48 kHz, sample for sample), and the output above 12 kHz holds at most
// a thousandth of the energy of the whistle's band (4 to 7 kHz): the
// sample's coding noise (about -37 dB), where a sample of 22,050 Hz,
// interpolated, left images of its band at about -17 dB.
TEST(DemoSound, TheWhistleHasNoImages) {
  std::string data = testutil::source_dir() + "/data", disc = testutil::scratch_dir("demosound_whistle");
  std::ifstream in(data + "/sounds.lvl");
  std::string sounds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DiscWriter d(disc);
  for (const CompiledFile &f : compile_disc({{"sounds.lvl", sounds},
                                             {"whistle.lvl",
                                              "level whistle\nsfx whistle sea whistle\nworld VKWorld 1\n  flags 0x12\n"
                                              "  act VKPlaySfx 2\n    flags 0x2\n"
                                              "    prop VKPlaySfx.m_Sfx resource GSFX \"whistle\" \"\"\n  end\nend\n"}},
                                            data))
    d.file(f.name, f.bytes);
  d.config("#start\nwhistle\n#loader\nwhistle\n#levels\n!Whistle:whistle\n");
  ZuvoRun r = RunZuvo(disc, {"--audio", "wav:" + disc + "/out.wav", "--trace-channels", "snd"}, 60);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  int on = Find(r.lines, "snd: voice 0.");
  for (; on >= 0 && r.lines[on].find(" key on ") == std::string::npos; on = Find(r.lines, "snd: voice 0.", on + 1)) {
  }
  ASSERT_NE(on, -1) << Lines(r.lines);
  EXPECT_NE(r.lines[on].find(" pitch 4096"), std::string::npos) << r.lines[on];
  std::vector<int16_t> wav = WavSamples(disc + "/out.wav");
  ASSERT_GT(wav.size(), 2u * 48000);
  const double band = BandEnergy(wav, 0, wav.size(), 4000, 7000), images = BandEnergy(wav, 0, wav.size(), 12000, 24000);
  EXPECT_GT(band, 0);
  EXPECT_LT(images, band * 1e-3) << 10 * std::log10(images / band) << " dB";
}

}  // namespace demosound_test
}  // namespace
