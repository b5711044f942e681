// The sound processor: two cores of 24 voices playing ADPCM from 2 MB of
// sound memory, mixed to 48 kHz stereo.
//
// Registers, as the remote library names them (c = core 0 or 1, v = voice
// 0..23, k = (v << 1) | c):
//   parameters   VOLL 0x0000|k, VOLR 0x0100|k (signed, full scale 0x3FFF),
//                PITCH 0x0200|k (4096 plays at 48 kHz; steps above 0x3FFF
//                count as 0x3FFF), ADSR1 0x0300|k, ADSR2 0x0400|k,
//                ENVX 0x0500|k (current envelope level, read only),
//                core master volume MVOLL 0x0980|c, MVOLR 0x0A80|c
//   switches     KON 0x1500|c, KOFF 0x1600|c (24-bit masks acting on the
//                set bits when written), ENDX 0x1700|c (read only)
//   addresses    SSA 0x2040|k (start address), LSAX 0x2140|k (loop
//                address), NAX 0x2240|k (current block, read only)
// Sound-memory addresses are byte addresses; a voice plays whole 16-byte
// blocks, so the low four bits of a start or loop address are ignored.
//
// Voices: key-on starts a voice at its start address with the envelope in
// attack and clears its ENDX bit. A block with the loop-start flag sets the
// voice's loop address. At the end of a block with the end flag the voice
// sets its ENDX bit and jumps to the loop address when the repeat flag is
// set, or falls silent at once otherwise. Key-off moves the envelope to
// release; a released voice that reaches level 0 falls silent and sets its
// ENDX bit. ENDX reads as set for every voice that has not played since
// power-on or initialisation.
//
// Envelope: ADSR1 bit 15 attack exponential, bits 14..10 attack shift, 9..8
// attack step (+7..+4), 7..4 decay shift, 3..0 sustain level ((N+1) * 0x800);
// ADSR2 bit 15 sustain exponential, 14 sustain decreasing, 12..8 sustain
// shift, 7..6 sustain step (+7..+4 or -8..-5), 5 release exponential, 4..0
// release shift. A phase adds step << (11 - shift) every sample for shifts
// up to 11, and step once every 1 << (shift - 11) samples above; exponential
// increase is four times slower above 0x6000, exponential decrease scales the
// step by the level. The driver values 0x000F/0x1FC0 reach full level within
// three samples of key-on and silence within two samples of key-off.
//
// Sample stepping: a 12-bit fraction advances by PITCH every output sample;
// each whole step decodes the next sample. The output interpolates linearly
// between the two newest decoded samples, so at pitch 4096 output sample n
// is decoded sample n - 1 (output sample 0 is the silence before the first).
//
// Mixing: each sounding voice contributes sample * envelope / 0x8000 *
// volume / 0x4000 to each side; each core's sum is scaled by its master
// volume / 0x4000 and the two cores are added and clamped to 16 bits.
// A core-1 voice whose left and right volumes have opposite signs is a
// surround feed (the program puts the centre of a positional sound there as
// (m, -m)); it is left out of the stereo mix, though it keeps playing and
// setting its flags like any other voice.
//
// Stream voices: the stream driver may route a voice to one side only and
// take its volume from another voice of the same core (so that a stereo
// stream follows the volume written to its first voice), and may hold
// voices (paused: no output, no progress, registers untouched).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/spu/adpcm.h"

namespace plat {

constexpr uint32_t kSpuMemSize = 2 * 1024 * 1024;
constexpr int kSpuCores = 2;
constexpr int kSpuVoices = 24;
constexpr uint32_t kSpuVoiceMask = 0xFFFFFF;
constexpr uint32_t kSpuRate = 48000;
constexpr uint16_t kSpuPitchMax = 0x3FFF;
constexpr int32_t kSpuEnvMax = 0x7FFF;
// The stream driver's tick runs before every sample whose number is a
// multiple of this.
constexpr uint32_t kSpuTickSamples = 32;

enum SpuVoiceReg : uint16_t {
  SPU_VOLL = 0x0000,
  SPU_VOLR = 0x0100,
  SPU_PITCH = 0x0200,
  SPU_ADSR1 = 0x0300,
  SPU_ADSR2 = 0x0400,
  SPU_ENVX = 0x0500,
};
enum SpuCoreReg : uint16_t { SPU_MVOLL = 0x0980, SPU_MVOLR = 0x0A80 };
enum SpuSwitchReg : uint16_t { SPU_KON = 0x1500, SPU_KOFF = 0x1600, SPU_ENDX = 0x1700 };
enum SpuAddrReg : uint16_t { SPU_SSA = 0x2040, SPU_LSAX = 0x2140, SPU_NAX = 0x2240 };

// Voice register id for voice v of core c.
constexpr uint16_t spu_voice_id(uint16_t reg, int core, int voice) {
  return (uint16_t)(reg | (voice << 1) | core);
}

enum class EnvPhase : uint8_t { Off, Attack, Decay, Sustain, Release };

// One written register, for tests (see Spu::set_log).
struct SpuLogEntry {
  uint64_t sample;  // output sample number at which it took effect
  char kind;        // 'p' parameter, 's' switch, 'a' address
  uint16_t id;
  uint32_t value;
  bool operator==(const SpuLogEntry &) const = default;
};

// Peak levels rendered since the last take_levels().
struct SpuLevels {
  int32_t out_left = 0, out_right = 0;            // final output, absolute
  int32_t voice[kSpuCores][kSpuVoices] = {};      // largest contribution of each voice to a side
};

class Spu {
 public:
  Spu();

  // Power-on state: registers and voices cleared, every ENDX bit set. Sound
  // memory is kept unless `clear_memory`.
  void reset(bool clear_memory);

  // Register access by the library's ids. Writes of unknown or read-only
  // registers and reads of unknown ones return -1 and change nothing.
  int write_param(uint16_t id, uint16_t value);
  int read_param(uint16_t id, uint16_t *value) const;
  int write_switch(uint16_t id, uint32_t mask);
  int read_switch(uint16_t id, uint32_t *mask) const;
  int write_addr(uint16_t id, uint32_t addr);
  int read_addr(uint16_t id, uint32_t *addr) const;

  // Sound memory. write_mem refuses (false) a range that leaves the memory.
  uint8_t *mem() { return mem_.data(); }
  const uint8_t *mem() const { return mem_.data(); }
  bool write_mem(uint32_t addr, const void *src, uint32_t size);

  // Renders `frames` stereo frames (interleaved left, right) into `out`,
  // which may be null when only the state should advance.
  void render(int16_t *out, uint32_t frames);
  uint64_t rendered() const { return rendered_; }
  // Mixing one sample at a time, voice after voice (the reference), instead
  // of a voice at a time in blocks between driver ticks; both give the same
  // samples, and tests compare them.
  void set_reference(bool on) { reference_ = on; }
  // Sets the number of the next sample to render (the clock's sample count
  // at start-up); voices keep their state.
  void set_rendered(uint64_t sample) { rendered_ = sample; }

  // The stream driver's hooks.
  using TickFn = void (*)(void *ctx);
  void set_tick(TickFn fn, void *ctx);
  // Voice v sounds only on `sides` (1 left, 2 right, 3 both) with the volume
  // registers of voice `volume_voice` of the same core.
  void set_route(int core, int voice, int volume_voice, int sides);
  void set_hold(int core, int voice, bool hold);
  bool held(int core, int voice) const;

  // State of a voice.
  EnvPhase phase(int core, int voice) const;
  // Keyed on: in attack, decay or sustain (key-off not yet given).
  bool keyed(int core, int voice) const;
  uint16_t envelope(int core, int voice) const;
  uint32_t current_address(int core, int voice) const;
  uint32_t endx(int core) const { return cores_[core].endx; }

  // Register log (off by default).
  void set_log(bool on);
  const std::vector<SpuLogEntry> &log() const { return log_; }
  void clear_log() { log_.clear(); }

  SpuLevels take_levels();

 private:
  struct Voice {
    uint16_t voll = 0, volr = 0, pitch = 0, adsr1 = 0, adsr2 = 0;
    uint32_t ssa = 0, lsax = 0;
    EnvPhase phase = EnvPhase::Off;
    int32_t level = 0;
    uint32_t env_count = 0;
    uint32_t nax = 0;
    uint8_t flags = 0;
    int idx = 0;
    int16_t block[kAdpcmBlockSamples] = {};
    // The block widened for the vector loops: wide[k + 1] = block[k], then
    // zeros, so that any 16 entries from an index inside the block can be
    // loaded at once.
    int32_t wide[kAdpcmBlockSamples + 17] = {};
    AdpcmHistory hist;
    int32_t s0 = 0, s1 = 0;  // newest and previous decoded samples
    uint32_t frac = 0;
    uint8_t volume_voice = 0;
    uint8_t sides = 3;
    bool hold = false;
  };
  struct Core {
    Voice voices[kSpuVoices];
    uint16_t mvoll = 0, mvolr = 0;
    uint32_t kon = 0, koff = 0;  // last masks written
    uint32_t endx = kSpuVoiceMask;
  };

  void render_block(int16_t *out, uint32_t n);
  void decode_cached(const uint8_t *block, AdpcmHistory &h, int16_t *out);
  void render_reference(int16_t *out, uint32_t frames);
  void put_frame(int16_t *out, uint32_t i, int64_t left, int64_t right);
  void key_on(int core, uint32_t mask);
  void key_off(int core, uint32_t mask);
  void load_block(Voice &v);
  void next_sample(Core &c, int vi);
  void step_envelope(Core &c, int vi);
  void record(char kind, uint16_t id, uint32_t value);

  // Blocks decoded lately, by content and history (see decode_cached).
  struct DecodedBlock {
    uint64_t w0 = 0, w1 = 0;
    int32_t h1 = 0, h2 = 0, e1 = 0, e2 = 0;
    int16_t out[kAdpcmBlockSamples] = {};
    bool valid = false;
  };
  static constexpr size_t kDecodedBlocks = 4096;

  std::vector<uint8_t> mem_;
  std::vector<DecodedBlock> decoded_ = std::vector<DecodedBlock>(kDecodedBlocks);
  Core cores_[kSpuCores];
  uint64_t rendered_ = 0;
  TickFn tick_ = nullptr;
  void *tick_ctx_ = nullptr;
  bool logging_ = false;
  bool reference_ = false;
  std::vector<SpuLogEntry> log_;
  SpuLevels levels_;
};

// The one sound processor of the platform. Its first use ties it to the
// platform clock: from then on every pump renders the samples that platform
// time has advanced (48,000 per second of platform time), so the output
// depends only on platform time and on what the program wrote.
Spu &spu();
// Renders up to the current platform time. The remote library calls it
// before every access so that a register write takes effect at the sample
// where platform time stands.
void spu_sync();
// Output sample number at platform time t (nanoseconds).
uint64_t spu_sample_at(uint64_t t);

// Where rendered samples go (the audio output installs itself here); null
// drops them. Called on the main thread with interleaved stereo frames.
using SpuOutputFn = void (*)(const int16_t *frames, uint32_t count, void *ctx);
void spu_set_output(SpuOutputFn fn, void *ctx);

}  // namespace plat
