#include "platform/sound/audioout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/spu/spu.h"

#ifdef ZUVO_HAVE_SDL2
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace plat {
namespace {

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

#ifdef ZUVO_HAVE_SDL2
// ALSA's library, which SDL loads to look for a device, prints its own
// lines on standard error when there is none ("ALSA lib ... cannot find card
// '0'"); the program says what it does without a device in its own words.
// Its error handler is set to one that prints nothing, before SDL loads it
// (the same loaded library serves SDL). Without ALSA there is nothing to do.
void SilentAlsaError(const char *, int, const char *, int, const char *, ...) {}

void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
  auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(SilentAlsaError);
}

class SdlSink : public AudioSink {
 public:
  bool open() {
    // The device's thread (and any the sound library starts meanwhile)
    // leaves the stop signals to the main thread.
    const StopSignalsBlocked block;
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = (int)kSpuRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // A little silence ahead, so that frame-sized blocks do not run dry,
    // and as much as the real clock may stay behind the host's (the sound
    // is rendered up to the platform time).
    std::vector<int16_t> silence(2 * (kSpuRate / 25 + kSpuRate * kMaxLag / kNanosPerSecond), 0);
    SDL_QueueAudio(dev_, silence.data(), (Uint32)(silence.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(dev_, 0);
    return true;
  }
  ~SdlSink() override {
    if (dev_) {
      SDL_CloseAudioDevice(dev_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  void write(const int16_t *frames, uint32_t count) override {
    // Platform time running ahead of the device (virtual time) must not
    // pile up: keep at most half a second queued.
    if (SDL_GetQueuedAudioSize(dev_) > kSpuRate * 4 / 2) SDL_ClearQueuedAudio(dev_);
    SDL_QueueAudio(dev_, frames, count * 4);
  }

 private:
  SDL_AudioDeviceID dev_ = 0;
};
#endif

struct Out {
  std::unique_ptr<AudioSink> sink;
  bool open = false;
  bool atexit_set = false;
};

Out &out() {
  static Out *o = new Out();
  return *o;
}

void feed(const int16_t *frames, uint32_t count, void *) {
  if (out().sink) out().sink->write(frames, count);
}

void close_at_exit() { audio_close(); }

void install(std::unique_ptr<AudioSink> sink) {
  Out &o = out();
  o.sink = std::move(sink);
  o.open = true;
  spu();  // ties the sound processor to the clock
  spu_set_output(feed, nullptr);
  if (!o.atexit_set) {
    o.atexit_set = true;
    std::atexit(close_at_exit);
  }
}

}  // namespace

std::vector<uint8_t> wav_header(uint64_t frames) {
  uint64_t bytes64 = frames * 4;
  uint32_t bytes = bytes64 > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : (uint32_t)bytes64;
  std::vector<uint8_t> h(44, 0);
  const char *tags[4] = {"RIFF", "WAVE", "fmt ", "data"};
  const size_t at[4] = {0, 8, 12, 36};
  for (int t = 0; t < 4; t++)
    for (int i = 0; i < 4; i++) h[at[t] + i] = (uint8_t)tags[t][i];
  put32(h, 4, 36 + bytes);
  put32(h, 16, 16);
  h[20] = 1;  // PCM
  h[22] = 2;  // channels
  put32(h, 24, kSpuRate);
  put32(h, 28, kSpuRate * 4);
  h[32] = 4;   // bytes per frame
  h[34] = 16;  // bits per sample
  put32(h, 40, bytes);
  return h;
}

WavSink::WavSink(const std::string &path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_) write_header();
}

WavSink::~WavSink() {
  if (file_) {
    write_header();
    if (std::fclose(file_) != 0) {
      file_ = nullptr;
      write_failed();
    }
  }
}

void WavSink::write_failed() {
  int err = errno;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  fatal(("zuvo: cannot write the WAV file '" + path_ + "': " + std::strerror(err)).c_str());
}

void WavSink::write_header() {
  std::vector<uint8_t> h = wav_header(frames_);
  std::fseek(file_, 0, SEEK_SET);
  bool ok = std::fwrite(h.data(), 1, h.size(), file_) == h.size();
  std::fseek(file_, 0, SEEK_END);
  if (std::fflush(file_) != 0 || std::ferror(file_) || !ok) write_failed();
}

void WavSink::write(const int16_t *frames, uint32_t count) {
  if (!file_ || !count) return;
  // Little-endian 16-bit samples, whatever the host.
  std::vector<uint8_t> bytes(count * 4);
  for (uint32_t i = 0; i < count * 2; i++) {
    bytes[2 * i] = (uint8_t)((uint16_t)frames[i] & 0xFF);
    bytes[2 * i + 1] = (uint8_t)((uint16_t)frames[i] >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) write_failed();
  frames_ += count;
  write_header();
}

void MemorySink::write(const int16_t *frames, uint32_t count) {
  samples.insert(samples.end(), frames, frames + 2 * (size_t)count);
}

void audio_open(const std::string &spec) {
  if (out().open) return;
  if (spec.rfind("wav:", 0) == 0) {
    auto wav = std::make_unique<WavSink>(spec.substr(4));
    if (!wav->ok())
      fatal(("zuvo: cannot create the WAV file '" + spec.substr(4) + "': " + std::strerror(errno)).c_str());
    install(std::move(wav));
  } else if (spec == "sdl") {
#ifdef ZUVO_HAVE_SDL2
    auto sdl = std::make_unique<SdlSink>();
    if (sdl->open()) {
      install(std::move(sdl));
    } else {
      std::fprintf(stderr, "zuvo: no audio device (%s); playing without sound\n", SDL_GetError());
      install(nullptr);
    }
#else
    std::fprintf(stderr, "zuvo: built without SDL2; playing without sound\n");
    install(nullptr);
#endif
  } else {
    install(nullptr);
  }
  trace("snd", "audio output %s", spec.empty() ? "none" : spec.c_str());
}

void audio_set_sink(std::unique_ptr<AudioSink> sink) { install(std::move(sink)); }

AudioSink *audio_sink() { return out().sink.get(); }

bool audio_is_open() { return out().open; }

void audio_close() {
  Out &o = out();
  if (!o.open) return;
  spu_sync();
  spu_set_output(nullptr, nullptr);
  o.sink.reset();
  o.open = false;
}

}  // namespace plat
