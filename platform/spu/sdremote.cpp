#include "platform/spu/sdremote.h"

#include <cstring>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/sound/audioout.h"
#include "platform/iop/sif.h"
#include "platform/spu/spu.h"

namespace {

int g_transfer_result[2] = {0, 0};

int voice_transfer(int channel, int mode, uint32_t iop, uint32_t addr, uint32_t size) {
  if (channel < 0 || channel > 1) return -1;
  int result = -1;
  if (mode == 0 && addr <= plat::kSpuMemSize && size <= plat::kSpuMemSize - addr) {
    const uint8_t *src = (const uint8_t *)plat::iop_ptr(iop, size);
    if (src && plat::spu().write_mem(addr, src, size)) result = 0;
  }
  g_transfer_result[channel] = result;
  plat::trace("spu", "transfer %u bytes from iop 0x%x to 0x%x: %s", size, iop, addr, result ? "refused" : "done");
  return result;
}

}  // namespace

int sceSdRemoteInit() {
  plat::spu();
  plat::audio_open(plat_options().audio);
  return 0;
}

int sceSdRemote(int arg, int command, int p1, int p2, int p3, int p4, int p5) {
  (void)arg;
  plat::spu_sync();
  plat::Spu &s = plat::spu();
  uint16_t id = (uint16_t)p1;
  switch (command) {
    case SD_REMOTE_INIT:
      s.reset(false);
      g_transfer_result[0] = g_transfer_result[1] = 0;
      plat::trace("spu", "init");
      return 0;
    case SD_REMOTE_SET_PARAM:
      if ((uint32_t)p1 > 0xFFFF) return -1;
      return s.write_param(id, (uint16_t)p2);
    case SD_REMOTE_GET_PARAM: {
      uint16_t v = 0;
      if ((uint32_t)p1 > 0xFFFF || s.read_param(id, &v) < 0) return -1;
      return v;
    }
    case SD_REMOTE_SET_SWITCH:
      if ((uint32_t)p1 > 0xFFFF) return -1;
      return s.write_switch(id, (uint32_t)p2);
    case SD_REMOTE_GET_SWITCH: {
      uint32_t m = 0;
      if ((uint32_t)p1 > 0xFFFF || s.read_switch(id, &m) < 0) return -1;
      return (int)m;
    }
    case SD_REMOTE_SET_ADDR:
      if ((uint32_t)p1 > 0xFFFF) return -1;
      return s.write_addr(id, (uint32_t)p2);
    case SD_REMOTE_VOICE_TRANS:
      return voice_transfer(p1, p2, (uint32_t)p3, (uint32_t)p4, (uint32_t)p5);
    case SD_REMOTE_VOICE_TRANS_STATUS:
      if (p1 < 0 || p1 > 1) return -1;
      return g_transfer_result[p1];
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
