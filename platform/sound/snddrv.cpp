/*
 * Plays looping ADPCM streams from disc through the sound processor, steered by command queues
 * that arrive as remote calls. Starting a stream finds its file through the current music bank,
 * claims voices and stream buffers, fills both buffer halves and keys the voices on. From then on
 * the sound processor's tick callback reloads each half once playback has moved to the other. The
 * stream and buffer tables must agree: a buffer's owner is the channel whose active stream uses
 * it, and stopping that stream releases it.
 */
#include "platform/sound/snddrv.h"

#include <algorithm>
#include <cstring>

#include "platform/ee/trace.h"
#include "platform/iop/sif.h"
#include "platform/io/io.h"

namespace plat {
namespace {

constexpr uint16_t kStreamAdsr1 = 0x000F;  // attack at once, sustain at full level
constexpr uint16_t kStreamAdsr2 = 0x1FC0;  // hold the sustain, release at once
constexpr int64_t kMaxBankBytes = 64 * 1024 * 1024;

void driver_tick(void *ctx) { ((SoundDriver *)ctx)->tick(); }

uint32_t join32(uint16_t hi, uint16_t lo) { return ((uint32_t)hi << 16) | lo; }

}  // namespace

// The callback holds a raw pointer to this object, so the driver must stay at one address until
// the destructor takes the callback away.
SoundDriver::SoundDriver(Spu &spu) : spu_(spu) { spu_.set_tick(driver_tick, this); }

SoundDriver::~SoundDriver() { spu_.set_tick(nullptr, nullptr); }

void SoundDriver::Call(uint32_t fno, const void *send, int ssize, void *receive, int rsize) {
  if (&spu_ == &spu()) spu_sync();
  if (fno == 0) {
    uint16_t words[kSoundQueueWords] = {};
    int count = send && ssize > 0 ? std::min(ssize / 2, kSoundQueueWords) : 0;
    if (count) std::memcpy(words, send, (size_t)count * 2);
    run_queue(words, count);
  } else {
    trace("snd", "call %u: unknown function, reply only", fno);
  }
  uint32_t reply[kSoundReplyWords];
  build_reply(reply);
  if (receive && rsize > 0) std::memcpy(receive, reply, (size_t)std::min(rsize, kSoundReplyWords * 4));
}

// Keeps a copy of the words for inspection, then walks the commands by their own lengths. With the
// words 2, 5, 1, 3, 101, 0 the position goes 1, 4, 6: stop channel 3, then pause. Commands before
// a cut-off one have already run and are not undone.
void SoundDriver::run_queue(const uint16_t *words, int count) {
  last_queue_.fill(0);
  std::copy(words, words + std::min(count, kSoundQueueWords), last_queue_.begin());
  last_commands_.clear();
  if (count < 1) return;
  int pos = 1;
  for (int i = 0; i < words[0]; i++) {
    if (pos + 2 > count) {
      trace("snd", "queue ends before command %d of %u", i, words[0]);
      return;
    }
    uint16_t id = words[pos], n = words[pos + 1];
    if (pos + 2 + n > count) {
      trace("snd", "command %u runs past the queue", id);
      return;
    }
    run_command(id, words + pos + 2, n);
    pos += 2 + n;
  }
}

void SoundDriver::run_command(uint16_t id, const uint16_t *p, int n) {
  last_commands_.push_back(id);
  // A parameter that was not sent reads as 0, so a short command does not read into the next one.
  auto arg = [&](int i) -> uint16_t { return i < n ? p[i] : 0; };
  switch (id) {
    case SND_PLAY_STREAM:
      play_stream(p, n);
      break;
    case SND_STOP_STREAM:
      trace("snd", "stop stream %u", arg(0));
      if (arg(0) < kSoundChannels) stop_stream(arg(0));
      break;
    case SND_INIT_SPU:
      trace("snd", "init");
      stop_all();
      forget_buffers();
      set_paused(false);
      limit_ = 4;
      write_address_ = 0;
      break;
    case SND_GET_STATUS:
      status_param_[0] = arg(0);
      status_param_[1] = arg(1);
      break;
    case SND_INIT_STREAM_DATA:
      trace("snd", "init stream data %u", arg(0));
      stop_all();
      forget_buffers();
      break;
    case SND_ALLOCATE_STREAM_BUFFER: {
      uint16_t b = arg(0);
      // Masking leaves two halves of whole 16-byte blocks: 1000 becomes 992, which is 31 blocks a
      // half.
      uint32_t addr = join32(arg(1), arg(2)), size = join32(arg(3), arg(4)) & ~31u;
      bool fits = b < kSoundBuffers && size >= 32 && addr % 16 == 0 && addr <= kSpuMemSize &&
                  size <= kSpuMemSize - addr;
      trace("snd", "buffer %u at 0x%x size %u%s", b, addr, size, fits ? "" : ": refused");
      if (!fits) break;
      SoundStreamBuffer &buf = buffers_[b];
      if (buf.owner >= 0) stop_stream(buf.owner);
      buf.allocated = true;
      buf.addr = addr;
      buf.size = size;
      break;
    }
    case SND_SET_SPU_WRITE_ADDRESS:
      write_address_ = join32(arg(0), arg(1));
      trace("snd", "write address 0x%x", write_address_);
      break;
    case SND_SET_MAX_STREAM_LIMIT:
      // A value of -1 arrives as 0xFFFF and becomes 48. A lower limit only affects later starts;
      // streams already playing go on.
      limit_ = std::min<int>(arg(0), kSoundChannels);
      trace("snd", "stream limit %d", limit_);
      break;
    case SND_RESUME_STREAMING:
      trace("snd", "resume streaming");
      set_paused(false);
      break;
    case SND_PAUSE_STREAMING:
      trace("snd", "pause streaming");
      set_paused(true);
      break;
    default:
      trace("snd", "command %u (%d words) skipped", id, n);
      break;
  }
}

// The checks come before the stream table is written, so a refused start leaves no half-made
// stream. Streams on the wanted voices are stopped before the limit and the buffers are checked,
// so what they held is free for the new one.
void SoundDriver::play_stream(const uint16_t *p, int n) {
  if (n < 4) {
    trace("snd", "play stream: %d words", n);
    return;
  }
  uint16_t object = p[0];
  int ch = p[1] & 0xFF, slot = p[1] >> 8;
  if (ch >= kSoundChannels) {
    trace("snd", "play stream %u: channel %d", object, ch);
    return;
  }
  std::string path = bank_.stream_path(object);
  StreamHeader h;
  uint8_t head[kStreamHeaderBytes];
  int64_t size = path.empty() || !disc_ ? -1 : disc_->size(path);
  if (size < (int64_t)kStreamHeaderBytes || !disc_->read(path, 0, head, kStreamHeaderBytes) ||
      !parse_stream_header(head, sizeof head, (uint64_t)size, h)) {
    trace("snd", "play stream %u: no stream file%s%s", object, path.empty() ? "" : " ", path.c_str());
    return;
  }
  int core = core_of(ch), v0 = ch % kSpuVoices;
  int voices = (int)h.channels;
  // The right voice sits two above the left on the same core, so with 24 voices a core its last
  // two channels can carry mono only.
  if (voices == 2 && v0 + 2 >= kSpuVoices) {
    trace("snd", "play stream %u: no right voice beside channel %d", object, ch);
    return;
  }
  int voice[2] = {v0, voices == 2 ? v0 + 2 : -1};
  // A stream already on one of these voices gives way.
  for (int other : active_channels()) {
    const SoundStream &o = streams_[(size_t)other];
    for (int a = 0; a < o.voices; a++)
      for (int b = 0; b < voices; b++)
        if (core_of(other) == core && o.voice[a] == voice[b]) stop_stream(other);
  }
  int in_use = 0;
  for (int other : active_channels()) in_use += streams_[(size_t)other].voices;
  if (in_use + voices > limit_) {
    trace("snd", "play stream %u: over the limit of %d stream voices", object, limit_);
    return;
  }
  int buffer[2] = {-1, -1};
  for (int c = 0, b = 0; c < voices; c++) {
    while (b < kSoundBuffers && (!buffers_[(size_t)b].allocated || buffers_[(size_t)b].owner >= 0)) b++;
    if (b == kSoundBuffers) {
      trace("snd", "play stream %u: no free stream buffer", object);
      return;
    }
    // Stepping past the chosen buffer keeps the second channel from taking it too, since owners
    // are set only later.
    buffer[c] = b++;
  }

  SoundStream &s = streams_[(size_t)ch];
  // An earlier stream on this channel used voice v0 and was stopped above, so wiping the entry
  // loses no buffer.
  s = SoundStream();
  s.active = true;
  s.object = object;
  s.slot = (uint8_t)slot;
  s.left = p[2];
  s.right = p[3];
  s.p6 = n > 4 ? p[4] : 0;
  s.p7 = n > 5 ? p[5] : 0;
  s.p8 = n > 6 ? p[6] : 0;
  s.path = path;
  s.header = h;
  s.voices = voices;
  // A stream at kSpuRate gets pitch 4096, one at half that rate 2048. The highest rate the header
  // check lets through, 192000, still fits in 32 bits after the shift.
  uint32_t pitch = std::min<uint32_t>((h.rate << 12) / kSpuRate, kSpuPitchMax);
  uint32_t kon = 0;
  for (int c = 0; c < voices; c++) {
    s.voice[c] = voice[c];
    s.buffer[c] = buffer[c];
    buffers_[(size_t)buffer[c]].owner = ch;
    // Both halves must hold data before key-on; half 0 plays first, matching the zero in s.half.
    refill(s, c, 0);
    refill(s, c, 1);
    uint32_t addr = buffers_[(size_t)buffer[c]].addr;
    int v = voice[c];
    spu_.write_addr(spu_voice_id(SPU_SSA, core, v), addr);
    spu_.write_addr(spu_voice_id(SPU_LSAX, core, v), addr);
    spu_.write_param(spu_voice_id(SPU_ADSR1, core, v), kStreamAdsr1);
    spu_.write_param(spu_voice_id(SPU_ADSR2, core, v), kStreamAdsr2);
    spu_.write_param(spu_voice_id(SPU_PITCH, core, v), (uint16_t)pitch);
    spu_.write_param(spu_voice_id(SPU_VOLL, core, v), c == 0 ? s.left : 0);
    spu_.write_param(spu_voice_id(SPU_VOLR, core, v), s.right);
    if (voices == 1) spu_.set_route(core, v, v, 3);
    else spu_.set_route(core, v, v0, c == 0 ? 1 : 2);
    spu_.set_hold(core, v, paused_);
    kon |= 1u << v;
  }
  spu_.write_switch(SPU_KON | core, kon);
  trace("snd", "play stream %u (%s) on channel %d slot %d, %u Hz, %d voice(s)", object, path.c_str(), ch, slot,
        h.rate, voices);
}

// Loads one half of a channel's buffer, going on at next_block and jumping to loop_block at the
// file's end. A 4096-byte buffer has 128 blocks a half; at block 100 of 110 the first read takes
// 10 blocks and the next starts at loop_block. Since parse_stream_header keeps loop_block below
// blocks, each pass moves on by at least one block.
void SoundDriver::refill(SoundStream &s, int chan, int half) {
  const SoundStreamBuffer &buf = buffers_[(size_t)s.buffer[chan]];
  uint32_t half_blocks = buf.size / 32;
  uint32_t dst = buf.addr + (uint32_t)half * half_blocks * 16;
  uint8_t *mem = spu_.mem();
  uint32_t done = 0;
  bool ok = true;
  while (done < half_blocks) {
    uint32_t b = s.next_block[chan];
    uint32_t run = std::min(half_blocks - done, s.header.blocks - b);
    uint8_t *to = mem + dst + done * 16;
    // After a failed read the rest of the half is silence without further tries, but the position
    // still advances; the next refill tries the disc again.
    if (!ok || !disc_ || !disc_->read(s.path, s.header.block_offset((uint32_t)chan, b), to, run * 16)) {
      ok = false;
      std::memset(to, 0, run * 16);
    }
    done += run;
    b += run;
    s.next_block[chan] = b >= s.header.blocks ? s.header.loop_block : b;
  }
  // The driver's own flags: the buffer is one loop over both halves.
  for (uint32_t i = 0; i < half_blocks; i++) mem[dst + i * 16 + 1] = 0;
  if (half == 0) mem[dst + 1] = ADPCM_FLAG_LOOP_START;
  else mem[dst + (half_blocks - 1) * 16 + 1] = ADPCM_FLAG_END | ADPCM_FLAG_REPEAT;
  // A failure sticks: max keeps state 2 through later good reads, and build_reply clears only
  // state 1.
  s.disc_state = ok ? std::max<uint8_t>(s.disc_state, 1) : 2;
  s.refills++;
}

void SoundDriver::stop_stream(int ch) {
  SoundStream &s = streams_[(size_t)ch];
  if (!s.active) return;
  int core = core_of(ch);
  uint32_t koff = 0;
  for (int c = 0; c < s.voices; c++) {
    spu_.set_hold(core, s.voice[c], false);
    spu_.set_route(core, s.voice[c], s.voice[c], 3);
    buffers_[(size_t)s.buffer[c]].owner = -1;
    koff |= 1u << s.voice[c];
  }
  spu_.write_switch(SPU_KOFF | core, koff);
  s.active = false;
}

void SoundDriver::stop_all() {
  for (int ch : active_channels()) stop_stream(ch);
}

void SoundDriver::forget_buffers() { buffers_.fill(SoundStreamBuffer()); }

void SoundDriver::reset() {
  streams_.fill(SoundStream());
  forget_buffers();
  last_queue_.fill(0);
  last_commands_.clear();
  paused_ = false;
  write_address_ = 0;
  limit_ = 4;
  status_param_[0] = status_param_[1] = 0;
}

// The flag is kept as well as applied, because play_stream reads it for streams started during the
// pause.
void SoundDriver::set_paused(bool paused) {
  paused_ = paused;
  for (int ch : active_channels()) {
    const SoundStream &s = streams_[(size_t)ch];
    for (int c = 0; c < s.voices; c++) spu_.set_hold(core_of(ch), s.voice[c], paused);
  }
}

std::vector<int> SoundDriver::active_channels() const {
  std::vector<int> out;
  for (int ch = 0; ch < kSoundChannels; ch++)
    if (streams_[(size_t)ch].active) out.push_back(ch);
  return out;
}

// Runs the double buffering. For a 4096-byte buffer at 0x5000, address 0x5800 is offset 2048, so
// half 1; if the last half seen was 0, that half has been played and is reloaded. Ticks must come
// more often than a half lasts, or a change can go unseen.
void SoundDriver::tick() {
  for (int ch = 0; ch < kSoundChannels; ch++) {
    SoundStream &s = streams_[(size_t)ch];
    if (!s.active) continue;
    int core = core_of(ch);
    bool keyed = true;
    for (int c = 0; c < s.voices; c++) keyed = keyed && spu_.keyed(core, s.voice[c]);
    if (!keyed) {
      trace("snd", "stream on channel %d keyed off", ch);
      stop_stream(ch);
      continue;
    }
    for (int c = 0; c < s.voices; c++) {
      const SoundStreamBuffer &buf = buffers_[(size_t)s.buffer[c]];
      uint32_t at = spu_.current_address(core, s.voice[c]);
      if (at < buf.addr || at >= buf.addr + buf.size) continue;
      int half = at - buf.addr < buf.size / 2 ? 0 : 1;
      if (half != s.half[c]) {
        refill(s, c, s.half[c]);
        s.half[c] = half;
      }
    }
  }
}

// Packs the stream records first, then a tail whose position depends on their number. With 38
// records a is 114, and the tail's last word, a + 13, is 127, the end of the reply.
void SoundDriver::build_reply(uint32_t reply[kSoundReplyWords]) {
  std::fill(reply, reply + kSoundReplyWords, 0u);
  uint32_t n = 0;
  for (int ch : active_channels()) {
    if (n == kSoundMaxRecords) break;
    SoundStream &s = streams_[(size_t)ch];
    int core = core_of(ch);
    const SoundStreamBuffer &buf = buffers_[(size_t)s.buffer[0]];
    uint32_t at = spu_.current_address(core, s.voice[0]);
    uint32_t half = at >= buf.addr + buf.size / 2 ? 1 : 0;
    // Channel 25 in stereo is voice 1 of core 1, and its right voice counts as 24 + 3 = 27. With
    // state 1 and half 1 the low 16 bits are 1 + 4 + 400 + 27648 = 28053.
    uint32_t last_voice = (uint32_t)(core * kSpuVoices + s.voice[s.voices - 1]);
    reply[1 + 3 * n] = (uint32_t)s.disc_state | half << 2 | (uint32_t)ch << 4 | last_voice << 10 |
                       (uint32_t)spu_.envelope(core, s.voice[0]) << 16;
    reply[2 + 3 * n] = at;
    reply[3 + 3 * n] = s.object;
    if (s.disc_state == 1) s.disc_state = 0;
    n++;
  }
  reply[0] = n;
  uint32_t a = 3 * n;
  reply[a + 1] = 1;
  reply[a + 2] = 0;
  reply[a + 3] = paused_ ? 1 : 0;
  reply[a + 4] = write_address_;
  reply[a + 5] = 0;
  for (int ch = 0; ch < kSoundChannels; ch++) {
    uint32_t state = spu_.keyed(ch / kSpuVoices, ch % kSpuVoices) ? 1 : 0;
    reply[a + 6 + ch / 16] |= state << (30 - 2 * (ch % 16));
  }
}

// The type byte is read alone first, so other .sab files are not loaded whole, and the current
// bank is replaced only after a full parse. Streams already playing hold their own path and are
// not affected.
void SoundDriver::file_opened(const std::string &program_path) {
  std::string path = disc_path(program_path);
  if (!disc_ || path.rfind("sfx/", 0) != 0 || path.size() < 4 || path.compare(path.size() - 4, 4, ".sab") != 0) return;
  uint8_t type = 0;
  int64_t size = disc_->size(path);
  if (size < 1 || !disc_->read(path, 0, &type, 1) || type != 1) return;
  if (size > kMaxBankBytes) {
    trace("snd", "music bank %s: too large", path.c_str());
    return;
  }
  std::vector<uint8_t> bytes((size_t)size);
  MusicBank bank;
  if (!disc_->read(path, 0, bytes.data(), (uint32_t)size) || !parse_music_bank(bytes.data(), bytes.size(), bank)) {
    trace("snd", "music bank %s: unreadable", path.c_str());
    return;
  }
  bank_ = std::move(bank);
  trace("snd", "music bank %s: %zu streams, %zu objects", path.c_str(), bank_.names.size(), bank_.object_entry.size());
}

// ---- The platform's driver ----

namespace {

void disc_file_opened(const char *name) { snd_disc_file_opened(name); }

// Loading either module brings up the one driver; unless a test installed a
// disc of its own, it reads the disc folder and watches the program's opens.
// The first of the two into a fresh I/O processor starts the driver afresh
// (after a reset or a reboot, which take its server away).
void load_driver_module() {
  // The server is looked up before it is registered; afterwards it would be found each time and
  // the reset would not happen.
  if (!iop_server(kSoundServerId)) sound_driver().reset();
  iop_register_server(kSoundServerId, &sound_driver());
  if (!sound_driver().has_disc()) {
    static FolderSoundDisc folder;
    snd_set_disc(&folder);
  }
  io_add_open_observer(disc_file_opened);
}

[[maybe_unused]] const bool g_modules_registered = [] {
  iop_register_module("SDRDRV", load_driver_module);
  iop_register_module("STREAM", load_driver_module);
  return true;
}();

}  // namespace

SoundDriver &sound_driver() {
  static SoundDriver *d = new SoundDriver(spu());
  return *d;
}

void snd_set_disc(SoundDisc *disc) { sound_driver().set_disc(disc); }

void snd_disc_file_opened(const std::string &program_path) { sound_driver().file_opened(program_path); }

}  // namespace plat
