// Audio output: where the sound processor's 48 kHz stereo goes.
//
// The sound processor renders on the main thread as platform time advances
// (platform/spu/spu.h) and hands each rendered block to the open sink:
//   sdl        an SDL2 audio device; the device thread only plays what the
//              main thread queued (if none can be opened, the run goes on
//              with no output and a warning)
//   wav:FILE   a 16-bit stereo 48 kHz WAV file, written as the run goes; the
//              header is brought up to date after every block, so the file
//              is valid whenever and however the run ends
//   none       nothing is output; the sound processor still steps every
//              voice, so its state (end flags, voices ending) is the same
// In virtual time the rendered samples depend only on platform time and on
// what the program wrote, so the WAV of a headless run is reproducible and
// identical with or without a device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // `count` interleaved stereo frames.
  virtual void write(const int16_t *frames, uint32_t count) = 0;
};

class WavSink : public AudioSink {
 public:
  // Creates the file; ok() is false when it cannot be created. Once it is
  // open, a write that fails (a full disk) ends the program with a message
  // naming the file (status 3).
  explicit WavSink(const std::string &path);
  ~WavSink() override;
  bool ok() const { return file_ != nullptr; }
  void write(const int16_t *frames, uint32_t count) override;
  uint64_t frames_written() const { return frames_; }

 private:
  void write_header();
  [[noreturn]] void write_failed();
  std::string path_;
  FILE *file_ = nullptr;
  uint64_t frames_ = 0;
};

// Keeps every frame (tests).
class MemorySink : public AudioSink {
 public:
  void write(const int16_t *frames, uint32_t count) override;
  std::vector<int16_t> samples;  // interleaved left, right
};

// Opens the output named by `spec` ("sdl", "wav:FILE", "none"; "" is none)
// unless one is already open. A WAV file that cannot be created is a fatal
// platform error.
void audio_open(const std::string &spec);
// Replaces the output by `sink` (null: none).
void audio_set_sink(std::unique_ptr<AudioSink> sink);
AudioSink *audio_sink();
bool audio_is_open();
// Closes the output (also done at exit).
void audio_close();

// The 44-byte header of a 16-bit stereo 48 kHz WAV file holding `frames`.
std::vector<uint8_t> wav_header(uint64_t frames);

}  // namespace plat
