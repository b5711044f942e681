// Sounds for the demo disc: PCM read from WAV files, or synthesised (surf,
// bubbles, a dolphin's chirp, a short music loop). Everything synthesised
// is deterministic for given parameters. The results go into sound banks
// and stream files through sabwriter.h, vagwriter.h and streamwriter.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct Pcm {
  uint32_t rate = 22050;
  std::vector<std::vector<int16_t>> channels;  // one or two, of equal length

  size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
  // The channels mixed to one.
  std::vector<int16_t> Mono() const;
};

// Reads a RIFF WAVE file of 8- or 16-bit integer PCM, one or two channels,
// a regular file of at most 256 MiB; throws std::runtime_error naming the
// problem.
Pcm LoadWav(const std::string &path);
// Writes 16-bit PCM as a RIFF WAVE file; throws std::runtime_error.
void SaveWav(const std::string &path, const Pcm &pcm);

// The synthesised kinds: "surf" (a looping wash of waves), "bubbles"
// (bubbles rising and popping), "chirp" (a dolphin's whistle), "burst" (a
// rush of bubbles dying away), "ping" (a sonar ping and its echo), "music"
// (a calm stereo loop of four bars). `seconds` is the length (0: the kind's
// own), at most kMaxSoundSeconds (kMaxMusicSeconds for music) and one
// sample at least; `seed` varies the random parts. Loops end where they
// begin, so they repeat without a click. Throws std::invalid_argument for an
// unknown kind or a length out of bounds.
constexpr float kMaxSoundSeconds = 60.0f, kMaxMusicSeconds = 300.0f;
Pcm Synthesize(const std::string &kind, float seconds, uint32_t seed, uint32_t rate);

// Whether the kind names a sound made to repeat.
bool SynthLoops(const std::string &kind);

}  // namespace tools
