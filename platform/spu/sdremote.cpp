/*
 * Turns remote command codes into calls on the single plat::Spu instance and hands the results
 * back as ints. Each sceSdRemote call first renders sound up to the current platform time, then
 * reads p1 to p5 as its command needs. Registers and switches live in the Spu; the only state kept
 * here is the transfer results in g_sd. Sample data travels in two steps: sceSdTransToIOP puts it
 * in I/O-processor memory, and a voice transfer copies it from there to sound memory.
 */
#include "platform/spu/sdremote.h"

#include <cstring>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/sound/audioout.h"
#include "platform/iop/sif.h"
#include "platform/spu/spu.h"

namespace {

// The library's state (as SD_REMOTE_INIT leaves it).
struct SdRemote {
  int transfer_result[2] = {0, 0};  // of each channel's last voice transfer
};
SdRemote g_sd;

int voice_transfer(int channel, int mode, uint32_t iop, uint32_t addr, uint32_t size) {
  // A bad channel has no slot to record into; every later failure is stored for the status
  // command.
  if (channel < 0 || channel > 1) return -1;
  int result = -1;
  // Subtracting addr from the memory size, once addr is known to fit, keeps a huge size from
  // wrapping around the check.
  if (mode == 0 && addr <= plat::kSpuMemSize && size <= plat::kSpuMemSize - addr) {
    const uint8_t *src = (const uint8_t *)plat::iop_ptr(iop, size);
    if (src && plat::spu().write_mem(addr, src, size)) result = 0;
  }
  g_sd.transfer_result[channel] = result;
  plat::trace("spu", "transfer %u bytes from iop 0x%x to 0x%x: %s", size, iop, addr, result ? "refused" : "done");
  return result;
}

// The voice commands as they arrive, one "snd" line per voice touched:
//   voice C.V key on sound 0xADDR pitch P   (ADDR: the start address)
//   voice C.V key off                       (only a voice still keyed on)
//   voice C.V volume left|right N           (N signed)
//   voice C.V pitch P
//   master volume core C left|right N
// Written after the command took effect; a refused command writes none.
void trace_param(uint16_t id, uint16_t value) {
  const int core = id & 1;
  if (id & 0x80) {
    plat::trace("snd", "master volume core %d %s %d", core, (id & 0xFF80) == plat::SPU_MVOLL ? "left" : "right",
                (int)(int16_t)value);
    return;
  }
  // Bit 0 is the core and the five bits above it the voice: id 0x0007 gives core 1, voice 3.
  const int voice = (id >> 1) & 31;
  switch (id & 0xFF00) {
    case plat::SPU_VOLL:
    case plat::SPU_VOLR:
      plat::trace("snd", "voice %d.%d volume %s %d", core, voice, (id & 0xFF00) == plat::SPU_VOLL ? "left" : "right",
                  (int)(int16_t)value);
      break;
    case plat::SPU_PITCH: plat::trace("snd", "voice %d.%d pitch %u", core, voice, (unsigned)value); break;
    // Envelope register writes also succeed, but have no "snd" line.
    default: break;
  }
}

void trace_keys(plat::Spu &s, uint16_t id, uint32_t mask, uint32_t keyed) {
  const int core = id & 1;
  const bool on = (id & 0xFF00) == plat::SPU_KON;
  for (int v = 0; v < plat::kSpuVoices; v++) {
    if (!(mask & (1u << v))) continue;
    if (on) {
      uint32_t addr = 0;
      uint16_t pitch = 0;
      s.read_addr(plat::spu_voice_id(plat::SPU_SSA, core, v), &addr);
      s.read_param(plat::spu_voice_id(plat::SPU_PITCH, core, v), &pitch);
      plat::trace("snd", "voice %d.%d key on sound 0x%06x pitch %u", core, v, addr, (unsigned)pitch);
    } else if (keyed & (1u << v)) {
      plat::trace("snd", "voice %d.%d key off", core, v);
    }
  }
}

// The voices of a core that are keyed on.
uint32_t keyed_voices(const plat::Spu &s, int core) {
  uint32_t m = 0;
  for (int v = 0; v < plat::kSpuVoices; v++)
    if (s.keyed(core, v)) m |= 1u << v;
  return m;
}

}  // namespace

int sceSdRemoteInit() {
  // The first call creates the sound processor at the current platform time and hooks it to the
  // clock, before the output opens.
  plat::spu();
  plat::audio_open(plat_options().audio);
  return 0;
}

int sceSdRemote(int arg, int command, int p1, int p2, int p3, int p4, int p5) {
  (void)arg;
  plat::spu_sync();
  plat::Spu &s = plat::spu();
  // The cast drops high bits, so the register commands test p1 itself: 0x10000 would otherwise
  // pass as id 0. The unsigned comparison rejects negative values too.
  uint16_t id = (uint16_t)p1;
  switch (command) {
    case SD_REMOTE_INIT:
      // Sound memory keeps its contents; only registers, voices and levels are reset.
      s.reset(false);
      g_sd = SdRemote{};
      plat::trace("spu", "init");
      return 0;
    case SD_REMOTE_SET_PARAM: {
      if ((uint32_t)p1 > 0xFFFF) return -1;
      const int r = s.write_param(id, (uint16_t)p2);
      if (r == 0 && plat::trace_on()) trace_param(id, (uint16_t)p2);
      return r;
    }
    case SD_REMOTE_GET_PARAM: {
      uint16_t v = 0;
      if ((uint32_t)p1 > 0xFFFF || s.read_param(id, &v) < 0) return -1;
      return v;
    }
    case SD_REMOTE_SET_SWITCH: {
      if ((uint32_t)p1 > 0xFFFF) return -1;
      const bool tracing = plat::trace_on();
      // Taken before the write, because a key off moves its voices to Release and they would no
      // longer count as keyed.
      const uint32_t keyed = tracing ? keyed_voices(s, id & 1) : 0;
      const int r = s.write_switch(id, (uint32_t)p2);
      if (r == 0 && tracing) trace_keys(s, id, (uint32_t)p2, keyed);
      return r;
    }
    case SD_REMOTE_GET_SWITCH: {
      uint32_t m = 0;
      if ((uint32_t)p1 > 0xFFFF || s.read_switch(id, &m) < 0) return -1;
      return (int)m;
    }
    case SD_REMOTE_SET_ADDR:
      if ((uint32_t)p1 > 0xFFFF) return -1;
      // The address is rounded down to a 16-byte block, so 0x1234 is stored as 0x1230.
      return s.write_addr(id, (uint32_t)p2);
    case SD_REMOTE_VOICE_TRANS:
      return voice_transfer(p1, p2, (uint32_t)p3, (uint32_t)p4, (uint32_t)p5);
    case SD_REMOTE_VOICE_TRANS_STATUS:
      if (p1 < 0 || p1 > 1) return -1;
      return g_sd.transfer_result[p1];
    default:
      plat::trace("spu", "unknown remote code 0x%x", command);
      return -1;
  }
}

int sceSdTransToIOP(const void *src, uint32_t iop_addr, uint32_t size, int wait) {
  (void)wait;
  uint8_t *dst = (uint8_t *)plat::iop_ptr(iop_addr, size);
  if (!dst) return -1;
  if (size) std::memcpy(dst, src, size);
  return 0;
}
