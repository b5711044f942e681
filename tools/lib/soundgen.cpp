/*
 * Makes PCM sounds from a kind, a length and a seed, and reads and writes PCM as WAV files.
 * Synthesize checks the bounds and picks a generator, which computes float samples around -1..1
 * and leaves rounding and clipping to ToPcm. Randomness comes from a generator object seeded on
 * entry, so the order of the draws is part of the result: adding or moving one changes the sounds
 * of existing seeds. Looping kinds are closed in two ways: surf blends a rendered tail into its
 * start, while bubbles and music notes wrap around their buffer.
 */
#include "tools/lib/soundgen.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

#include "VK/vkmath.h"
#include "platform/io/hostfile.h"

namespace tools {

namespace {

// The sounds' own random numbers (a 32-bit LCG): uniform in -1..1 and 0..1.
struct Random {
  uint32_t x;
  explicit Random(uint32_t seed) : x(seed * 2654435761u + 12345u) {}
  float unit() {
    // Unsigned overflow wraps, which is the modulo 2^32 of the generator. Only the top 24 bits are
    // used: they fit a float exactly, and the largest value is 16777215 / 16777216, so the result
    // never reaches 1.
    x = x * 1664525u + 1013904223u;
    return (float)(x >> 8) * (1.0f / 16777216.0f);
  }
  float signed_unit() { return unit() * 2.0f - 1.0f; }
};

// Clamps before converting, because sums of several voices may pass full scale and would not fit
// 16 bits. An input of 1.0 gives 32767 and -1.0 gives -32767; -32768 is reached only beyond -1.
int16_t Clip(float v) {
  float s = v * 32767.0f;
  if (s > 32767.0f) s = 32767.0f;
  if (s < -32768.0f) s = -32768.0f;
  return (int16_t)std::lrint(s);
}

// The first `fade` samples are blended with the `fade` samples after the
// end, so that the end leads straight back into the start.
std::vector<float> Loopable(std::vector<float> x, size_t n, size_t fade) {
  // The input should hold n + fade samples. At i = 0 the weight t is 0, so x[0] becomes x[n], the
  // natural successor of the last sample kept; towards i = fade the original start takes over.
  for (size_t i = 0; i < fade && n + i < x.size(); i++) {
    float t = (float)i / (float)fade;
    x[i] = x[i] * t + x[n + i] * (1.0f - t);
  }
  x.resize(n);
  return x;
}

std::vector<int16_t> ToPcm(const std::vector<float> &x) {
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); i++) out[i] = Clip(x[i]);
  return out;
}

// A wash of surf: low-passed noise whose loudness swells with each wave.
std::vector<float> Surf(size_t n, uint32_t rate, uint32_t seed) {
  Random r(seed);
  // Half a second of blending, or half the sound when that is shorter, so the blend never covers
  // more than the first half.
  size_t fade = std::min<size_t>(rate / 2, n / 2);
  std::vector<float> x(n + fade);
  float lp1 = 0, lp2 = 0;
  // Rounded to a whole number so that the swell completes its cycles exactly at n. Five seconds
  // give 5 / 2.5 = 2 waves.
  float waves = std::max(1.0f, std::round((float)n / (float)rate / 2.5f));  // a wave every ~2.5 s
  for (size_t i = 0; i < x.size(); i++) {
    float white = r.signed_unit();
    // Two one-pole low-pass filters on the same noise: the smaller factor follows more slowly and
    // leaves a deeper rumble under the brighter hiss.
    lp1 += 0.08f * (white - lp1);
    lp2 += 0.02f * (white - lp2);
    float t = (float)i / (float)n;
    // Squaring the sine doubles its rate, hence the factor 0.5. In the extra tail t runs past 1
    // and the swell repeats its start, so Loopable blends samples of equal loudness.
    float swell = std::sin(VK_2PI * waves * t * 0.5f);
    float env = 0.25f + 0.75f * swell * swell;
    x[i] = (lp1 * 0.9f + lp2 * 1.6f) * env * 0.9f;
  }
  return Loopable(std::move(x), n, fade);
}

// Bubbles: short rising whistles that die away, at random moments.
std::vector<float> Bubbles(size_t n, uint32_t rate, uint32_t seed) {
  Random r(seed);
  std::vector<float> x(n, 0.0f);
  // About 14 bubbles a second, at least 4: two seconds get 28.
  size_t count = std::max<size_t>(4, n * 14 / rate);
  for (size_t b = 0; b < count; b++) {
    size_t start = (size_t)(r.unit() * (float)n);
    // The three draws happen in this order, as each declarator is evaluated fully before the next.
    float f0 = 500.0f + 1400.0f * r.unit(), life = 0.03f + 0.05f * r.unit(), amp = 0.25f + 0.3f * r.unit();
    float phase = 0;
    // After four lifetimes the decay has fallen to exp(-4), about 2 percent, so stopping there is
    // barely heard.
    size_t len = (size_t)(life * 4.0f * (float)rate);
    for (size_t i = 0; i < len; i++) {
      float t = (float)i / (float)rate;
      // The pitch climbs with age, from f0 at the start to 1.625 times f0 after one lifetime and
      // 3.5 times at the end.
      phase += VK_2PI * f0 * (1.0f + 2.5f * t / life * 0.25f) / (float)rate;
      x[(start + i) % n] += amp * std::exp(-t / life) * std::sin(phase);  // wraps: the loop stays seamless
    }
  }
  return x;
}

// A rush of bubbles dying away: a hiss of water and many bubbles, thick at
// the start, thinning out to silence at the end.
std::vector<float> Burst(size_t n, uint32_t rate, uint32_t seed) {
  Random r(seed);
  std::vector<float> x(n, 0.0f);
  const float seconds = (float)n / (float)rate;
  float lp = 0;
  for (size_t i = 0; i < n; i++) {
    const float t = (float)i / (float)n;
    lp += 0.12f * (r.signed_unit() - lp);
    // t * seconds is the time in seconds, so the last factor fades the hiss in over 10 ms and
    // avoids a click at the start.
    x[i] = 0.5f * lp * std::exp(-4.0f * t) * std::min(1.0f, t * seconds / 0.01f);
  }
  const size_t count = std::max<size_t>(6, (size_t)(seconds * 40.0f));
  for (size_t b = 0; b < count; b++) {
    const float u = r.unit();
    // Squaring u crowds the starts towards zero: u = 0.5 lands at a quarter of the length, so
    // about half the bubbles begin in the first quarter.
    const size_t start = (size_t)(u * u * (float)n);  // most of them early
    const float f0 = 400.0f + 1600.0f * r.unit(), life = 0.02f + 0.04f * r.unit(), amp = 0.2f + 0.25f * r.unit();
    float phase = 0;
    const size_t len = (size_t)(life * 4.0f * (float)rate);
    for (size_t i = 0; i < len && start + i < n; i++) {
      const float t = (float)i / (float)rate;
      phase += VK_2PI * f0 * (1.0f + 0.6f * t / life) / (float)rate;
      // The linear factor depends on the position in the whole sound, so even a bubble that starts
      // late is silent by the end. Unlike in Bubbles nothing wraps, since this sound does not
      // loop.
      x[start + i] += amp * std::exp(-t / life) * std::sin(phase) * (1.0f - (float)(start + i) / (float)n);
    }
  }
  return x;
}

// A sonar ping: a clear tone struck and ringing away, and a softer echo of
// it a little later.
std::vector<float> Ping(size_t n, uint32_t rate, uint32_t seed) {
  Random r(seed);
  std::vector<float> x(n, 0.0f);
  // The seed's only effect is this pitch, between 1500 and 1900 Hz.
  const float f = 1500.0f + 400.0f * r.unit();
  const size_t echo = (size_t)(0.14f * (float)rate);
  for (int copy = 0; copy < 2; copy++) {
    // The echo starts 0.14 s in; in a sound shorter than that its loop does not run at all.
    const size_t at = copy ? echo : 0;
    const float amp = copy ? 0.3f : 0.7f;
    float phase = 0;
    for (size_t i = 0; at + i < n; i++) {
      const float t = (float)i / (float)rate;
      // The phase is summed step by step, so the gliding frequency causes no jumps in the wave.
      // The pitch sinks by 5 percent over the first second and then stays there.
      phase += VK_2PI * f * (1.0f - 0.05f * std::min(t, 1.0f)) / (float)rate;
      x[at + i] += amp * std::exp(-t * 9.0f) * std::min(1.0f, t / 0.003f) * std::sin(phase);
    }
  }
  return x;
}

// A dolphin's whistle: a sweep up and back down with a trill, and a few
// clicks before it.
std::vector<float> Chirp(size_t n, uint32_t rate, uint32_t seed) {
  Random r(seed);
  std::vector<float> x(n, 0.0f);
  // Keeps the sweep's fundamental below half the sample rate: at 22050 Hz the limit stays 8000, at
  // 8000 Hz it drops to 3200.
  float top = std::min(8000.0f, (float)rate * 0.4f);
  float phase = 0;
  size_t clicks = n / 5;
  for (size_t i = 0; i < n; i++) {
    float t = (float)i / (float)n;
    if (i < clicks) {
      // Clicks: a burst every 12 ms.
      size_t period = rate * 12 / 1000;
      // Each burst is 40 samples of noise fading linearly, then silence until the period ends. At
      // 22050 Hz the period is 264 samples. The whistle draws no random numbers, so the seed
      // changes these clicks alone.
      size_t k = i % period;
      if (k < 40) x[i] = 0.5f * r.signed_unit() * (1.0f - (float)k / 40.0f);
      continue;
    }
    // Rescales the last four fifths of the sound to 0..1, so the whistle begins where the clicks
    // stop.
    float u = (t - 0.2f) / 0.8f;
    float f = top * (0.45f + 0.45f * std::sin(VK_PI_5 * u) + 0.05f * std::sin(VK_2PI * 11.0f * u));
    phase += VK_2PI * f / (float)rate;
    float env = std::sin(VK_PI_5 * u);
    x[i] = 0.55f * env * (std::sin(phase) + 0.25f * std::sin(2.0f * phase));
  }
  return x;
}

// A note of the music loop, added into a circular buffer so that tails
// crossing the end ring on at the start.
void Note(std::vector<float> &buf, uint32_t rate, double start, double length, float freq, float amp, int kind) {
  size_t n = buf.size();
  // The extra time is the tail after the nominal length: 1.2 s for the pad's release, 0.6 s for
  // the struck kinds. A tail may be longer than what is left of the buffer, or than the buffer
  // itself.
  size_t first = (size_t)(start * rate), len = (size_t)((length + (kind == 0 ? 1.2 : 0.6)) * rate);
  float phase = 0, phase2 = 0;
  for (size_t i = 0; i < len; i++) {
    float t = (float)i / (float)rate;
    float env;
    if (kind == 0) {
      // Pad: slow rise, hold, slow fall.
      float up = std::min(1.0f, t / 0.6f);
      float down = t > (float)length ? std::max(0.0f, 1.0f - (t - (float)length) / 1.2f) : 1.0f;
      env = up * down;
    } else {
      // Bell and bass: struck, then dying away.
      env = std::exp(-t * (kind == 1 ? 3.5f : 2.0f)) * std::min(1.0f, t / 0.005f);
    }
    // The second oscillator runs 0.3 percent sharp, so the pad's two voices beat slowly against
    // each other: at 220 Hz about 0.66 times a second. The other kinds ignore it.
    phase += VK_2PI * freq / (float)rate;
    phase2 += VK_2PI * freq * 1.003f / (float)rate;
    float s;
    if (kind == 0)
      s = 0.5f * (std::sin(phase) + std::sin(phase2)) + 0.15f * std::sin(2 * phase);
    else if (kind == 1)
      s = std::sin(phase) + 0.3f * std::sin(3 * phase) * std::exp(-t * 8);
    else
      s = std::sin(phase) + 0.2f * std::sin(2 * phase);
    // Adds instead of assigning, since notes overlap. The buffer must not be empty, as its size is
    // the divisor.
    buf[(first + i) % n] += amp * env * s;
  }
}

// Equal temperament around note 69 = 440 Hz: twelve notes down, 57 gives 220 Hz.
float Midi(int note) { return 440.0f * std::pow(2.0f, (float)(note - 69) / 12.0f); }

Pcm Music(float seconds, uint32_t rate, uint32_t seed) {
  // Four bars of four beats: A minor, F, C, G as pads, a bell arpeggio in
  // eighths and a bass on the first and third beats.
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  // All note times are multiples of this beat, so a new length changes the tempo and not the
  // number of bars: 9.6 s gives beats of 0.6 s.
  double beat = seconds / 16.0;
  size_t n = (size_t)((double)seconds * rate);
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  Random r(seed);
  for (int bar = 0; bar < 4; bar++) {
    for (int k = 0; k < 3; k++) {
      // Spreads the chord across the stereo field: the lowest note has gains 1.2 left and 0.8
      // right, the middle one 1.0 on both sides, the highest 0.8 and 1.2.
      float pan = (float)k / 2.0f;
      Note(left, rate, bar * 4 * beat, 4 * beat, Midi(chords[bar][k]), 0.09f * (1.2f - pan * 0.4f), 0);
      Note(right, rate, bar * 4 * beat, 4 * beat, Midi(chords[bar][k]), 0.09f * (0.8f + pan * 0.4f), 0);
    }
    for (int b : {0, 2}) {
      float f = Midi(chords[bar][0] - 12);
      Note(left, rate, (bar * 4 + b) * beat, beat, f, 0.16f, 2);
      Note(right, rate, (bar * 4 + b) * beat, beat, f, 0.16f, 2);
    }
    for (int e = 0; e < 8; e++) {
      // One draw per eighth picks a chord tone. The melody is the only part that depends on the
      // seed.
      int pick = (int)(r.unit() * 3.0f) % 3;
      // Bells play an octave above the pad, and each fourth eighth two octaves above: 57 becomes
      // 69, or 81 when e is 3 or 7.
      int note = chords[bar][pick] + 12 + (e % 4 == 3 ? 12 : 0);
      // Swings between 0.1 and 0.9. The two gains below always add up to 0.24, so the bell moves
      // sideways without changing its total.
      float pan = 0.5f + 0.4f * std::sin((float)(bar * 8 + e) * 0.7f);
      float f = Midi(note);
      Note(left, rate, (bar * 4 + e * 0.5) * beat, beat * 0.5, f, 0.12f * (1 - pan) * 2, 1);
      Note(right, rate, (bar * 4 + e * 0.5) * beat, beat * 0.5, f, 0.12f * pan * 2, 1);
    }
  }
  Pcm pcm;
  pcm.rate = rate;
  pcm.channels = {ToPcm(left), ToPcm(right)};
  return pcm;
}

// Reads a little-endian number of up to four bytes; the caller must have checked that they lie
// inside b. The bytes 44 AC 00 00 (hex) give 44100.
uint32_t Le(const std::vector<uint8_t> &b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= (uint32_t)b[at + (size_t)i] << (8 * i);
  return v;
}

}  // namespace

std::vector<int16_t> Pcm::Mono() const {
  if (channels.size() < 2) return channels.empty() ? std::vector<int16_t>{} : channels[0];
  std::vector<int16_t> out(frames());
  // Summed in 32 bits, so two loud samples cannot overflow before halving. Both channels must have
  // the same length.
  for (size_t i = 0; i < out.size(); i++) out[i] = (int16_t)(((int32_t)channels[0][i] + channels[1][i]) / 2);
  return out;
}

Pcm LoadWav(const std::string &path) {
  std::string bytes, why;
  if (!plat::read_host_file(path, 256u << 20, bytes, why))
    throw std::runtime_error("cannot read the WAV file " + path + ": " + why);
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  auto bad = [&](const std::string &why) { return std::runtime_error("the WAV file " + path + " " + why); };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    throw bad("is not a RIFF WAVE file");
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t *data = nullptr;
  size_t dataSize = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id(b.begin() + (long)at, b.begin() + (long)at + 4);
    size_t size = Le(b, at + 4, 4);
    // Subtracting from the file size, which the loop condition keeps from underflowing, avoids
    // adding an untested size to the offset.
    if (size > b.size() - at - 8) throw bad("has a chunk longer than the file");
    if (id == "fmt " && size >= 16) {
      format = (int)Le(b, at + 8, 2);
      channels = (int)Le(b, at + 10, 2);
      rate = Le(b, at + 12, 4);
      bits = (int)Le(b, at + 22, 2);
    } else if (id == "data") {
      data = b.data() + at + 8;
      dataSize = size;
    }
    // Chunks are aligned to even offsets, so an odd size is followed by one padding byte that the
    // size does not count.
    at += 8 + size + (size & 1);
  }
  if (format != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2)
    throw bad("is not 8- or 16-bit integer PCM of one or two channels");
  if (rate < 1000 || rate > 48000) throw bad("has a sample rate outside 1000..48000 Hz");
  if (!data) throw bad("has no data chunk");
  // The checks above leave 1 to 4 bytes per frame, so the divisor is not zero. An incomplete last
  // frame is dropped: 7 bytes of 16-bit stereo make one frame.
  size_t frame = (size_t)channels * (size_t)(bits / 8), frames = dataSize / frame;
  if (frames == 0) throw bad("holds no samples");
  Pcm pcm;
  pcm.rate = rate;
  pcm.channels.assign((size_t)channels, std::vector<int16_t>(frames));
  for (size_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) {
      const uint8_t *p = data + i * frame + (size_t)c * (size_t)(bits / 8);
      // 8-bit WAV samples are unsigned around 128, so 0 becomes -32768 and 255 becomes 32512;
      // 16-bit samples are signed and little-endian.
      pcm.channels[(size_t)c][i] = bits == 8 ? (int16_t)(((int)p[0] - 128) << 8) : (int16_t)(p[0] | p[1] << 8);
    }
  return pcm;
}

void SaveWav(const std::string &path, const Pcm &pcm) {
  uint32_t channels = (uint32_t)pcm.channels.size(), frames = (uint32_t)pcm.frames();
  uint32_t data = frames * channels * 2;
  std::vector<uint8_t> b;
  auto text = [&](const char *s) { b.insert(b.end(), s, s + 4); };
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) b.push_back((uint8_t)(v >> (8 * i)));
  };
  text("RIFF");
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  le(36 + data, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(1, 2);
  le(channels, 2);
  le(pcm.rate, 4);
  le(pcm.rate * channels * 2, 4);
  le(channels * 2, 2);
  le(16, 2);
  text("data");
  le(data, 4);
  // Samples are interleaved frame by frame. The frame count comes from channel 0, so the others
  // must be as long.
  for (uint32_t i = 0; i < frames; i++)
    for (uint32_t c = 0; c < channels; c++) le((uint16_t)pcm.channels[c][i], 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
  // A failed open also leaves the stream in its failed state, so this one test covers it too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Must agree with the generators that close their ends: a new looping kind has to be added here as
// well.
bool SynthLoops(const std::string &kind) { return kind == "surf" || kind == "bubbles" || kind == "music"; }

Pcm Synthesize(const std::string &kind, float seconds, uint32_t seed, uint32_t rate) {
  if (rate < 8000 || rate > 48000) throw std::invalid_argument("a sample rate is 8000 to 48000 Hz");
  if (seconds < 0) throw std::invalid_argument("a synthesised sound lasts more than 0 seconds");
  // Turns the requested length into a sample count: 0 selects the kind's own length, and a result
  // above the limit or below one sample throws.
  auto length = [&](float own, float most) {
    float s = seconds > 0 ? seconds : own;
    if (s > most)
      throw std::invalid_argument(std::string(kind == "music" ? "a synthesised music stream" : "a synthesised sound") +
                                  " lasts at most " + std::to_string((int)most) + " seconds");
    size_t n = (size_t)(s * (float)rate);
    if (n < 1) throw std::invalid_argument("a synthesised sound lasts one sample at least");
    return n;
  };
  Pcm pcm;
  pcm.rate = rate;
  if (kind == "surf")
    pcm.channels = {ToPcm(Surf(length(5.0f, kMaxSoundSeconds), rate, seed))};
  else if (kind == "bubbles")
    pcm.channels = {ToPcm(Bubbles(length(2.0f, kMaxSoundSeconds), rate, seed))};
  else if (kind == "chirp")
    pcm.channels = {ToPcm(Chirp(length(0.7f, kMaxSoundSeconds), rate, seed))};
  else if (kind == "burst")
    pcm.channels = {ToPcm(Burst(length(0.9f, kMaxSoundSeconds), rate, seed))};
  else if (kind == "ping")
    pcm.channels = {ToPcm(Ping(length(0.6f, kMaxSoundSeconds), rate, seed))};
  else if (kind == "music") {
    length(9.6f, kMaxMusicSeconds);  // the bounds; the bars are laid out over the length as given
    return Music(seconds > 0 ? seconds : 9.6f, rate, seed);
  } else
    throw std::invalid_argument("unknown sound '" + kind + "' (surf, bubbles, chirp, burst, ping, music)");
  return pcm;
}

}  // namespace tools
