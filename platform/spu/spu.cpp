#include "platform/spu/spu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ee/clock.h"
#include "platform/ee/simd.h"
#include "platform/ee/trace.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace plat {
namespace {

constexpr uint32_t kMemMask = kSpuMemSize - 1;
constexpr uint32_t kBlockMask = kMemMask & ~(uint32_t)(kAdpcmBlockBytes - 1);

// Splits a voice register id into register, core and voice; false when the
// id does not name one of the 24 voices.
bool split_voice_id(uint16_t id, uint16_t &reg, int &core, int &voice) {
  reg = id & 0xFFC0;
  core = id & 1;
  voice = (id >> 1) & 0x1F;
  return voice < kSpuVoices;
}

// A signed 16-bit volume register as a gain in 1/0x4000.
int32_t volume_gain(uint16_t reg) {
  int32_t v = (int16_t)reg;
  return std::clamp(v, -0x4000, 0x3FFF);
}

// The envelope rate of a phase from the voice's ADSR registers: the level
// moves by `delta` once every `cycles` samples; an exponential increase
// counts four times as many cycles above 0x6000, an exponential decrease
// scales delta by the level (delta * level >> 15). Off has no rate.
struct EnvRate {
  uint32_t cycles;
  int32_t delta;
  bool exp_up, exp_down;
};

inline __attribute__((always_inline)) EnvRate env_rate(EnvPhase phase, uint16_t adsr1, uint16_t adsr2) {
  bool exponential = false, decrease = false;
  int shift = 0, step = 0;
  switch (phase) {
    case EnvPhase::Attack:
      exponential = adsr1 & 0x8000;
      shift = (adsr1 >> 10) & 0x1F;
      step = 7 - ((adsr1 >> 8) & 3);
      break;
    case EnvPhase::Decay:
      exponential = true;
      decrease = true;
      shift = (adsr1 >> 4) & 0xF;
      step = -8;
      break;
    case EnvPhase::Sustain:
      exponential = adsr2 & 0x8000;
      decrease = adsr2 & 0x4000;
      shift = (adsr2 >> 8) & 0x1F;
      step = decrease ? -8 + ((adsr2 >> 6) & 3) : 7 - ((adsr2 >> 6) & 3);
      break;
    case EnvPhase::Release:
      exponential = adsr2 & 0x20;
      decrease = true;
      shift = adsr2 & 0x1F;
      step = -8;
      break;
    case EnvPhase::Off: break;
  }
  EnvRate r;
  r.cycles = 1u << std::max(0, shift - 11);
  r.delta = step * (1 << std::max(0, 11 - shift));
  r.exp_up = exponential && !decrease;
  r.exp_down = exponential && decrease;
  return r;
}


// Samples of a voice inside its decoded block: e[j] for j in [1, m) at the
// positions pos + (j - 1) * pitch (in 1/4096 of a sample), each the block's
// two samples around the position interpolated and scaled by the envelope
// level; at the block's first index `start` the earlier sample is s1_start.
// Returns the position after the last.
uint32_t voice_run(const int16_t *blk, int start, int32_t s1_start, uint32_t pos, uint32_t pitch, int32_t level,
                   int32_t *e, uint32_t m) {
  for (uint32_t j = 1; j < m; j++, pos += pitch) {
    int at = (int)(pos >> 12);
    int32_t a = blk[at], b = at == start ? s1_start : blk[at - 1];
    e[j] = ((b + (((a - b) * (int32_t)(pos & 0xFFF)) >> 12)) * level) >> 15;
  }
  return pos;
}

// A voice's samples to the two sides: adds (e * gl) >> 14 and (e * gr) >> 14
// to sl and sr and returns the peak of their sizes (at least `peak`).
int32_t voice_mix(const int32_t *env, uint32_t n, int32_t gl, int32_t gr, int32_t *sl, int32_t *sr, int32_t peak) {
  for (uint32_t k = 0; k < n; k++) {
    int32_t l = (env[k] * gl) >> 14, r = (env[k] * gr) >> 14;
    sl[k] += l;
    sr[k] += r;
    peak = std::max(peak, std::max(std::abs(l), std::abs(r)));
  }
  return peak;
}

#if defined(__x86_64__)
// The same eight samples at a time: exact 32-bit integer products and
// arithmetic shifts, as the scalar forms compute them.
// `wide` is the block widened (see Voice::wide).
__attribute__((target("avx2"))) uint32_t voice_run_avx2(const int16_t *blk, const int32_t *wide, int start,
                                                        int32_t s1_start, uint32_t pos, uint32_t pitch, int32_t level,
                                                        int32_t *e, uint32_t m) {
  if (m < 9) return voice_run(blk, start, s1_start, pos, pitch, level, e, m);
  const __m256i lane = _mm256_mullo_epi32(_mm256_set1_epi32((int)pitch), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i step = _mm256_set1_epi32((int)(pitch * 8)), fmask = _mm256_set1_epi32(0xFFF);
  const __m256i lv = _mm256_set1_epi32(level), vstart = _mm256_set1_epi32(start), vs1 = _mm256_set1_epi32(s1_start);
  const __m256i one = _mm256_set1_epi32(1), seven = _mm256_set1_epi32(7);
  __m256i p = _mm256_add_epi32(_mm256_set1_epi32((int)pos), lane);
  uint32_t j = 1;
  // Eight positions lie within (4095 + 7 * pitch) / 4096 samples of the
  // first one's index: below 12/7 samples per output the two samples each
  // needs (the one at its index and the one before) are among the 16
  // entries of `wide` from the first lane's index, picked by permutes;
  // faster pitches gather.
  const bool window = pitch < 0x1000 * 12 / 7;
  uint32_t p0 = pos;
  for (; j + 8 <= m; j += 8) {
    __m256i at = _mm256_srli_epi32(p, 12);
    __m256i a, b;
    if (window) {
      const int32_t *w = wide + (p0 >> 12);
      __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w));
      __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + 8));
      __m256i d = _mm256_sub_epi32(at, _mm256_set1_epi32((int)(p0 >> 12)));
      __m256i d1 = _mm256_add_epi32(d, one);
      b = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, d), _mm256_permutevar8x32_epi32(w1, d),
                             _mm256_cmpgt_epi32(d, seven));
      a = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(w0, d1), _mm256_permutevar8x32_epi32(w1, d1),
                             _mm256_cmpgt_epi32(d1, seven));
    } else {
      b = _mm256_i32gather_epi32(wide, at, 4);
      a = _mm256_i32gather_epi32(wide + 1, at, 4);
    }
    // At the block's first index the sample before is s1_start.
    b = _mm256_blendv_epi8(b, vs1, _mm256_cmpeq_epi32(at, vstart));
    __m256i dd = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(a, b), _mm256_and_si256(p, fmask)), 12);
    __m256i v = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_add_epi32(b, dd), lv), 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(e + j), v);
    p = _mm256_add_epi32(p, step);
    p0 += pitch * 8;
  }
  pos += (j - 1) * pitch;
  return voice_run(blk, start, s1_start, pos, pitch, level, e + (j - 1), m - (j - 1));
}

__attribute__((target("avx2"))) int32_t voice_mix_avx2(const int32_t *env, uint32_t n, int32_t gl, int32_t gr,
                                                       int32_t *sl, int32_t *sr, int32_t peak) {
  const __m256i vl = _mm256_set1_epi32(gl), vr = _mm256_set1_epi32(gr);
  __m256i pk = _mm256_set1_epi32(peak);
  uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(env + k));
    __m256i l = _mm256_srai_epi32(_mm256_mullo_epi32(e, vl), 14);
    __m256i r = _mm256_srai_epi32(_mm256_mullo_epi32(e, vr), 14);
    __m256i *pl = reinterpret_cast<__m256i *>(sl + k), *pr = reinterpret_cast<__m256i *>(sr + k);
    _mm256_storeu_si256(pl, _mm256_add_epi32(_mm256_loadu_si256(pl), l));
    _mm256_storeu_si256(pr, _mm256_add_epi32(_mm256_loadu_si256(pr), r));
    pk = _mm256_max_epi32(pk, _mm256_max_epi32(_mm256_abs_epi32(l), _mm256_abs_epi32(r)));
  }
  alignas(32) int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), pk);
  for (int32_t x : lanes) peak = std::max(peak, x);
  return voice_mix(env + k, n - k, gl, gr, sl + k, sr + k, peak);
}
#endif

}  // namespace

Spu::Spu() : mem_(kSpuMemSize, 0) { reset(true); }

void Spu::reset(bool clear_memory) {
  for (Core &c : cores_) c = Core();
  if (clear_memory) std::fill(mem_.begin(), mem_.end(), 0);
  for (Core &c : cores_)
    for (int v = 0; v < kSpuVoices; v++) c.voices[v].volume_voice = (uint8_t)v;
  levels_ = SpuLevels();
}

void Spu::record(char kind, uint16_t id, uint32_t value) {
  if (logging_) log_.push_back(SpuLogEntry{rendered_, kind, id, value});
  if (trace_on()) trace("spu", "%c 0x%04x 0x%06x @%llu", kind, id, value, (unsigned long long)rendered_);
}

int Spu::write_param(uint16_t id, uint16_t value) {
  if (id & 0x80) {
    if (id & 0x7E) return -1;
    Core &c = cores_[id & 1];
    switch (id & 0xFF80) {
      case SPU_MVOLL: c.mvoll = value; break;
      case SPU_MVOLR: c.mvolr = value; break;
      default: return -1;
    }
    record('p', id, value);
    return 0;
  }
  uint16_t reg;
  int core, voice;
  if ((id & 0x40) || !split_voice_id(id, reg, core, voice)) return -1;
  Voice &v = cores_[core].voices[voice];
  switch (reg) {
    case SPU_VOLL: v.voll = value; break;
    case SPU_VOLR: v.volr = value; break;
    case SPU_PITCH: v.pitch = value; break;
    case SPU_ADSR1: v.adsr1 = value; break;
    case SPU_ADSR2: v.adsr2 = value; break;
    default: return -1;  // ENVX is read only
  }
  record('p', id, value);
  return 0;
}

int Spu::read_param(uint16_t id, uint16_t *value) const {
  if (id & 0x80) {
    if (id & 0x7E) return -1;
    const Core &c = cores_[id & 1];
    switch (id & 0xFF80) {
      case SPU_MVOLL: *value = c.mvoll; return 0;
      case SPU_MVOLR: *value = c.mvolr; return 0;
      default: return -1;
    }
  }
  uint16_t reg;
  int core, voice;
  if ((id & 0x40) || !split_voice_id(id, reg, core, voice)) return -1;
  const Voice &v = cores_[core].voices[voice];
  switch (reg) {
    case SPU_VOLL: *value = v.voll; return 0;
    case SPU_VOLR: *value = v.volr; return 0;
    case SPU_PITCH: *value = v.pitch; return 0;
    case SPU_ADSR1: *value = v.adsr1; return 0;
    case SPU_ADSR2: *value = v.adsr2; return 0;
    case SPU_ENVX: *value = (uint16_t)v.level; return 0;
    default: return -1;
  }
}

int Spu::write_switch(uint16_t id, uint32_t mask) {
  if (id & 0xFE) return -1;
  int core = id & 1;
  mask &= kSpuVoiceMask;
  switch (id & 0xFF00) {
    case SPU_KON:
      record('s', id, mask);
      cores_[core].kon = mask;
      key_on(core, mask);
      return 0;
    case SPU_KOFF:
      record('s', id, mask);
      cores_[core].koff = mask;
      key_off(core, mask);
      return 0;
    default: return -1;  // ENDX is read only
  }
}

int Spu::read_switch(uint16_t id, uint32_t *mask) const {
  if (id & 0xFE) return -1;
  const Core &c = cores_[id & 1];
  switch (id & 0xFF00) {
    case SPU_KON: *mask = c.kon; return 0;
    case SPU_KOFF: *mask = c.koff; return 0;
    case SPU_ENDX: *mask = c.endx; return 0;
    default: return -1;
  }
}

int Spu::write_addr(uint16_t id, uint32_t addr) {
  uint16_t reg;
  int core, voice;
  if ((id & 0xC0) != 0x40 || !split_voice_id(id, reg, core, voice)) return -1;
  Voice &v = cores_[core].voices[voice];
  switch (reg) {
    case SPU_SSA: v.ssa = addr & kBlockMask; break;
    case SPU_LSAX: v.lsax = addr & kBlockMask; break;
    default: return -1;  // NAX is read only
  }
  record('a', id, addr);
  return 0;
}

int Spu::read_addr(uint16_t id, uint32_t *addr) const {
  uint16_t reg;
  int core, voice;
  if ((id & 0xC0) != 0x40 || !split_voice_id(id, reg, core, voice)) return -1;
  const Voice &v = cores_[core].voices[voice];
  switch (reg) {
    case SPU_SSA: *addr = v.ssa; return 0;
    case SPU_LSAX: *addr = v.lsax; return 0;
    case SPU_NAX: *addr = v.nax; return 0;
    default: return -1;
  }
}

bool Spu::write_mem(uint32_t addr, const void *src, uint32_t size) {
  if (addr > kSpuMemSize || size > kSpuMemSize - addr) return false;
  if (size) std::memcpy(mem_.data() + addr, src, size);
  return true;
}

void Spu::load_block(Voice &v) {
  const uint8_t *b = mem_.data() + v.nax;
  v.flags = b[1];
  if (v.flags & ADPCM_FLAG_LOOP_START) v.lsax = v.nax;
  if (reference_) adpcm_decode_block(b, v.hist, v.block);
  else decode_cached(b, v.hist, v.block);
  for (int k = 0; k < kAdpcmBlockSamples; k++) v.wide[k + 1] = v.block[k];
  v.idx = 0;
}

// Decoding is a function of the block's 16 bytes and the history before it
// alone, so a block that plays again with the same history (a loop after its
// first pass, several voices on one sound) is copied from the last decode.
void Spu::decode_cached(const uint8_t *b, AdpcmHistory &h, int16_t *out) {
  uint64_t w0, w1;
  std::memcpy(&w0, b, 8);
  std::memcpy(&w1, b + 8, 8);
  uint64_t k = (w0 * 0x9E3779B97F4A7C15ull) ^ (w1 * 0xC2B2AE3D27D4EB4Full) ^
               ((uint64_t)(uint32_t)h.h1 << 32 | (uint32_t)h.h2) * 0x165667B19E3779F9ull;
  DecodedBlock &d = decoded_[(k >> 52) & (kDecodedBlocks - 1)];
  if (d.valid && d.w0 == w0 && d.w1 == w1 && d.h1 == h.h1 && d.h2 == h.h2) {
    std::memcpy(out, d.out, sizeof d.out);
    h.h1 = d.e1;
    h.h2 = d.e2;
    return;
  }
  d.valid = true;
  d.w0 = w0;
  d.w1 = w1;
  d.h1 = h.h1;
  d.h2 = h.h2;
  adpcm_decode_block(b, h, d.out);
  d.e1 = h.h1;
  d.e2 = h.h2;
  std::memcpy(out, d.out, sizeof d.out);
}

void Spu::key_on(int core, uint32_t mask) {
  Core &c = cores_[core];
  for (int i = 0; i < kSpuVoices; i++) {
    if (!(mask & (1u << i))) continue;
    Voice &v = c.voices[i];
    v.nax = v.ssa;
    v.hist = AdpcmHistory();
    load_block(v);
    v.s0 = v.block[0];
    v.s1 = 0;
    v.frac = 0;
    v.phase = EnvPhase::Attack;
    v.level = 0;
    v.env_count = 0;
    c.endx &= ~(1u << i);
  }
}

void Spu::key_off(int core, uint32_t mask) {
  Core &c = cores_[core];
  for (int i = 0; i < kSpuVoices; i++) {
    if (!(mask & (1u << i))) continue;
    Voice &v = c.voices[i];
    if (v.phase == EnvPhase::Attack || v.phase == EnvPhase::Decay || v.phase == EnvPhase::Sustain) {
      v.phase = EnvPhase::Release;
      v.env_count = 0;
    }
  }
}

void Spu::step_envelope(Core &c, int vi) {
  Voice &v = c.voices[vi];
  if (v.phase == EnvPhase::Off) return;
  const EnvRate rate = env_rate(v.phase, v.adsr1, v.adsr2);
  uint32_t cycles = rate.cycles;
  int32_t delta = rate.delta;
  if (rate.exp_up && v.level > 0x6000) cycles *= 4;
  if (rate.exp_down) delta = (delta * v.level) >> 15;
  if (++v.env_count >= cycles) {
    v.env_count = 0;
    v.level = std::clamp(v.level + delta, 0, kSpuEnvMax);
  }
  switch (v.phase) {
    case EnvPhase::Attack:
      if (v.level < kSpuEnvMax) break;
      v.phase = EnvPhase::Decay;
      v.env_count = 0;
      [[fallthrough]];  // a sustain level at the top ends the decay at once
    case EnvPhase::Decay:
      if (v.level <= ((v.adsr1 & 0xF) + 1) * 0x800) {
        v.phase = EnvPhase::Sustain;
        v.env_count = 0;
      }
      break;
    case EnvPhase::Release:
      if (v.level <= 0) {
        v.phase = EnvPhase::Off;
        c.endx |= 1u << vi;
      }
      break;
    default: break;
  }
}

void Spu::next_sample(Core &c, int vi) {
  Voice &v = c.voices[vi];
  if (++v.idx >= kAdpcmBlockSamples) {
    if (v.flags & ADPCM_FLAG_END) {
      c.endx |= 1u << vi;
      if (!(v.flags & ADPCM_FLAG_REPEAT)) {
        v.phase = EnvPhase::Off;
        v.level = 0;
        v.nax = v.lsax;
        return;
      }
      v.nax = v.lsax;
    } else {
      v.nax = (v.nax + kAdpcmBlockBytes) & kBlockMask;
    }
    load_block(v);
  }
  v.s1 = v.s0;
  v.s0 = v.block[v.idx];
}

// Output frame i (when there is an output) from the two sides' sums,
// clamped to 16 bits, with the output peaks.
inline __attribute__((always_inline)) void Spu::put_frame(int16_t *out, uint32_t i, int64_t left, int64_t right) {
  int16_t l = (int16_t)std::clamp<int64_t>(left, -32768, 32767);
  int16_t r = (int16_t)std::clamp<int64_t>(right, -32768, 32767);
  levels_.out_left = std::max<int32_t>(levels_.out_left, std::abs((int32_t)l));
  levels_.out_right = std::max<int32_t>(levels_.out_right, std::abs((int32_t)r));
  if (out) {
    out[2 * i] = l;
    out[2 * i + 1] = r;
  }
  rendered_++;
}

void Spu::render(int16_t *out, uint32_t frames) {
  if (reference_) {
    render_reference(out, frames);
    return;
  }
  uint32_t f = 0;
  while (f < frames) {
    uint32_t phase = (uint32_t)(rendered_ % kSpuTickSamples);
    if (tick_ && phase == 0) tick_(tick_ctx_);
    uint32_t n = std::min(frames - f, kSpuTickSamples - phase);
    render_block(out ? out + 2 * f : nullptr, n);
    f += n;
  }
}

// Renders n <= kSpuTickSamples samples between two driver ticks, one voice
// at a time: nothing outside a voice changes it within the block, and the
// sums are exact integers, so the order of the additions does not matter.
// Each voice runs step_envelope and next_sample inline, with the rate of its
// envelope phase decoded when the phase changes rather than every sample.
void Spu::render_block(int16_t *out, uint32_t n) {
  // Silence (no voice sounding, the common case between sounds and in long
  // idle stretches of virtual time) mixes to zeros: written at once, the
  // output peaks unchanged, as the mix below would leave them.
  bool sounding = false;
  for (int ci = 0; ci < kSpuCores && !sounding; ci++)
    for (int vi = 0; vi < kSpuVoices && !sounding; vi++)
      sounding = cores_[ci].voices[vi].phase != EnvPhase::Off && !cores_[ci].voices[vi].hold;
  if (!sounding) {
    if (out) std::memset(out, 0, sizeof(int16_t) * 2 * n);
    rendered_ += n;
    return;
  }
  int32_t sum[kSpuCores][2][kSpuTickSamples] = {};
  const bool avx2 = simd_avx2();
  for (int ci = 0; ci < kSpuCores; ci++) {
    Core &c = cores_[ci];
    for (int vi = 0; vi < kSpuVoices; vi++) {
      Voice &v = c.voices[vi];
      if (v.phase == EnvPhase::Off || v.hold) continue;
      const Voice &vol = c.voices[v.volume_voice];
      int32_t gl = volume_gain(vol.voll), gr = volume_gain(vol.volr);
      bool surround = ci == 1 && ((gl < 0 && gr > 0) || (gl > 0 && gr < 0));
      if (!(v.sides & 1)) gl = 0;
      if (!(v.sides & 2)) gr = 0;
      uint32_t pitch = std::min<uint32_t>(v.pitch, kSpuPitchMax);
      int32_t *sl = sum[ci][0], *sr = sum[ci][1];
      int32_t peak = levels_.voice[ci][vi];
      // The voice's state in locals for the loop (written back below and
      // around the calls that work on the voice itself).
      EnvPhase phase = v.phase;
      int32_t level = v.level;
      uint32_t env_count = v.env_count, frac = v.frac;
      int32_t s0 = v.s0, s1 = v.s1;
      int idx = v.idx;
      EnvRate rate = env_rate(phase, v.adsr1, v.adsr2);
      const int32_t sustain_level = ((v.adsr1 & 0xF) + 1) * 0x800;
      int32_t env[kSpuTickSamples];
      uint32_t played = 0;
      // One output sample of the voice after its envelope step: the mix and
      // the sample stepping (next_sample); false when the voice ended.
      auto play = [&](uint32_t i) __attribute__((always_inline)) {
        int32_t smp = s1 + (((s0 - s1) * (int32_t)frac) >> 12);
        env[i] = (smp * level) >> 15;
        played = i + 1;
        frac += pitch;
        // Whole steps inside the decoded block at once (s0 is always
        // block[idx] there).
        int steps = (int)(frac >> 12);
        if (idx + steps < kAdpcmBlockSamples) {
          frac &= 0xFFF;
          int ni = idx + steps;
          int32_t ns1 = v.block[ni > 0 ? ni - 1 : 0];
          s1 = steps ? ns1 : s1;
          s0 = v.block[ni];
          idx = ni;
          return true;
        }
        while (frac >= 0x1000) {
          frac -= 0x1000;
          if (idx + 1 < kAdpcmBlockSamples) {
            s1 = s0;
            s0 = v.block[++idx];
            continue;
          }
          // next_sample at the end of a block
          v.idx = idx;
          v.s0 = s0;
          v.s1 = s1;
          v.phase = phase;
          v.level = level;
          next_sample(c, vi);
          idx = v.idx;
          s0 = v.s0;
          s1 = v.s1;
          phase = v.phase;
          level = v.level;
          if (phase == EnvPhase::Off) return false;
        }
        return true;
      };
      // Up to `limit` samples from output index i on whose steps all stay
      // inside the decoded block, the same as that many calls of play: the
      // position in the block is idx * 4096 + frac, the first sample uses
      // s0 and s1 as they stand, later ones the block's samples around the
      // position (s1 stays until the first step). Returns how many it made.
      auto run_in_block = [&](uint32_t i, uint32_t limit) -> uint32_t {
        const uint32_t end = (uint32_t)kAdpcmBlockSamples << 12;
        if (frac >= 0x1000) return 0;
        uint32_t pos = ((uint32_t)idx << 12) | frac;
        uint32_t m = pitch ? (end - pos - 1) / pitch : limit;
        if (m > limit) m = limit;
        if (m == 0) return 0;
        const int start = idx;
        const int16_t *blk = v.block;
        const int32_t s1_start = s1;
        int32_t *e = env + i;
        e[0] = ((s1 + (((s0 - s1) * (int32_t)frac) >> 12)) * level) >> 15;
        pos += pitch;
#if defined(__x86_64__)
        if (avx2) pos = voice_run_avx2(blk, v.wide, start, s1_start, pos, pitch, level, e, m);
        else
#endif
          pos = voice_run(blk, start, s1_start, pos, pitch, level, e, m);
        idx = (int)(pos >> 12);
        frac = pos & 0xFFF;
        s0 = blk[idx];
        s1 = idx == start ? s1_start : blk[idx - 1];
        played = i + m;
        return m;
      };
      uint32_t i = 0;
      while (i < n) {
        uint32_t cycles = rate.exp_up && level > 0x6000 ? rate.cycles * 4 : rate.cycles;
        // A run of samples in which the envelope only counts: its level
        // stays, and at that level the phase does not end.
        bool holds = phase == EnvPhase::Sustain || (phase == EnvPhase::Attack && level < kSpuEnvMax) ||
                     (phase == EnvPhase::Decay && level > sustain_level) ||
                     (phase == EnvPhase::Release && level > 0);
        if (holds && env_count + 1 < cycles) {
          uint32_t k = std::min(n - i, cycles - 1 - env_count);
          uint32_t j = 0;
          bool on = true;
          while (j < k && on) {
            j += run_in_block(i + j, k - j);
            if (j == k) break;
            on = play(i + j);
            j++;
          }
          env_count += j;
          if (!on) break;
          i += k;
          continue;
        }
        // step_envelope
        int32_t delta = rate.exp_down ? (rate.delta * level) >> 15 : rate.delta;
        if (++env_count >= cycles) {
          env_count = 0;
          level = std::clamp(level + delta, 0, kSpuEnvMax);
        }
        switch (phase) {
          case EnvPhase::Attack:
            if (level < kSpuEnvMax) break;
            phase = EnvPhase::Decay;
            env_count = 0;
            if (level <= sustain_level) phase = EnvPhase::Sustain;
            rate = env_rate(phase, v.adsr1, v.adsr2);
            break;
          case EnvPhase::Decay:
            if (level <= sustain_level) {
              phase = EnvPhase::Sustain;
              env_count = 0;
              rate = env_rate(phase, v.adsr1, v.adsr2);
            }
            break;
          case EnvPhase::Release:
            if (level <= 0) {
              phase = EnvPhase::Off;
              c.endx |= 1u << vi;
            }
            break;
          default: break;
        }
        if (phase == EnvPhase::Off) break;
        if (!play(i)) break;
        i++;
      }
      // The voice's samples of this block to the two sides.
      if (!surround) {
#if defined(__x86_64__)
        if (avx2) peak = voice_mix_avx2(env, played, gl, gr, sl, sr, peak);
        else
#endif
          peak = voice_mix(env, played, gl, gr, sl, sr, peak);
      }
      v.phase = phase;
      v.level = level;
      v.env_count = env_count;
      v.frac = frac;
      v.s0 = s0;
      v.s1 = s1;
      v.idx = idx;
      levels_.voice[ci][vi] = peak;
    }
  }
  int32_t ml[kSpuCores], mr[kSpuCores];
  for (int ci = 0; ci < kSpuCores; ci++) {
    ml[ci] = volume_gain(cores_[ci].mvoll);
    mr[ci] = volume_gain(cores_[ci].mvolr);
  }
  for (uint32_t i = 0; i < n; i++) {
    int64_t tl = 0, tr = 0;
    for (int ci = 0; ci < kSpuCores; ci++) {
      tl += ((int64_t)sum[ci][0][i] * ml[ci]) >> 14;
      tr += ((int64_t)sum[ci][1][i] * mr[ci]) >> 14;
    }
    put_frame(out, i, tl, tr);
  }
}

// The reference mixer: one output sample at a time, every voice in turn.
void Spu::render_reference(int16_t *out, uint32_t frames) {
  for (uint32_t f = 0; f < frames; f++) {
    if (tick_ && rendered_ % kSpuTickSamples == 0) tick_(tick_ctx_);
    int64_t total[2] = {0, 0};
    for (int ci = 0; ci < kSpuCores; ci++) {
      Core &c = cores_[ci];
      int32_t sum[2] = {0, 0};
      for (int vi = 0; vi < kSpuVoices; vi++) {
        Voice &v = c.voices[vi];
        if (v.phase == EnvPhase::Off || v.hold) continue;
        step_envelope(c, vi);
        if (v.phase == EnvPhase::Off) continue;
        int32_t s = v.s1 + (((v.s0 - v.s1) * (int32_t)v.frac) >> 12);
        int32_t e = (s * v.level) >> 15;
        const Voice &vol = c.voices[v.volume_voice];
        int32_t gl = volume_gain(vol.voll), gr = volume_gain(vol.volr);
        bool surround = ci == 1 && ((gl < 0 && gr > 0) || (gl > 0 && gr < 0));
        if (!surround) {
          int32_t l = (v.sides & 1) ? (e * gl) >> 14 : 0;
          int32_t r = (v.sides & 2) ? (e * gr) >> 14 : 0;
          sum[0] += l;
          sum[1] += r;
          int32_t peak = std::max(std::abs(l), std::abs(r));
          if (peak > levels_.voice[ci][vi]) levels_.voice[ci][vi] = peak;
        }
        v.frac += std::min<uint32_t>(v.pitch, kSpuPitchMax);
        while (v.frac >= 0x1000) {
          v.frac -= 0x1000;
          next_sample(c, vi);
          if (v.phase == EnvPhase::Off) break;
        }
      }
      total[0] += ((int64_t)sum[0] * volume_gain(c.mvoll)) >> 14;
      total[1] += ((int64_t)sum[1] * volume_gain(c.mvolr)) >> 14;
    }
    put_frame(out, f, total[0], total[1]);
  }
}

void Spu::set_tick(TickFn fn, void *ctx) {
  tick_ = fn;
  tick_ctx_ = ctx;
}

void Spu::set_route(int core, int voice, int volume_voice, int sides) {
  Voice &v = cores_[core].voices[voice];
  v.volume_voice = (uint8_t)volume_voice;
  v.sides = (uint8_t)sides;
}

void Spu::set_hold(int core, int voice, bool hold) { cores_[core].voices[voice].hold = hold; }
bool Spu::held(int core, int voice) const { return cores_[core].voices[voice].hold; }

EnvPhase Spu::phase(int core, int voice) const { return cores_[core].voices[voice].phase; }

bool Spu::keyed(int core, int voice) const {
  EnvPhase p = phase(core, voice);
  return p == EnvPhase::Attack || p == EnvPhase::Decay || p == EnvPhase::Sustain;
}

uint16_t Spu::envelope(int core, int voice) const { return (uint16_t)cores_[core].voices[voice].level; }
uint32_t Spu::current_address(int core, int voice) const { return cores_[core].voices[voice].nax; }

void Spu::set_log(bool on) { logging_ = on; }

SpuLevels Spu::take_levels() {
  SpuLevels l = levels_;
  levels_ = SpuLevels();
  return l;
}

// ---- The platform's sound processor on the platform clock ----

namespace {

struct Output {
  SpuOutputFn fn = nullptr;
  void *ctx = nullptr;
  bool syncing = false;
};

Output &output() {
  static Output o;
  return o;
}

void spu_pump() { spu_sync(); }

}  // namespace

uint64_t spu_sample_at(uint64_t t) {
  return (t / kNanosPerSecond) * kSpuRate + (t % kNanosPerSecond) * kSpuRate / kNanosPerSecond;
}

Spu &spu() {
  static Spu *s = [] {
    Spu *p = new Spu();
    p->set_rendered(spu_sample_at(clock_now()));
    add_pump_hook(spu_pump);
    return p;
  }();
  return *s;
}

void spu_set_output(SpuOutputFn fn, void *ctx) {
  output().fn = fn;
  output().ctx = ctx;
}

void spu_sync() {
  Output &o = output();
  if (o.syncing) return;  // a driver tick inside rendering
  Spu &s = spu();
  uint64_t target = spu_sample_at(clock_now());
  if (target < s.rendered()) {
    // The clock was started again: sound follows it from here.
    s.set_rendered(target);
    return;
  }
  o.syncing = true;
  static int16_t buf[2 * 1024];
  while (s.rendered() < target) {
    uint32_t n = (uint32_t)std::min<uint64_t>(target - s.rendered(), 1024);
    s.render(buf, n);
    if (o.fn) o.fn(buf, n, o.ctx);
  }
  o.syncing = false;
}

}  // namespace plat
