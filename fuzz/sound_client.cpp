// The sound client's readers of outside data: sound-bank files as the
// console sound system loads them (then every object played once, so that
// the sample indices are exercised), and the driver's status reply. The
// first byte chooses the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "PS2/ps2audio.h"
#include "PS2/ps2sdrv.h"
#include "VK/vkfile.h"
#include "platform/ee/launcher.h"
#include "platform/iop/sif.h"
#include "platform/spu/sdremote.h"

namespace {

struct BankFile : VKMemFile {
  BankFile(const uint8_t *data, size_t size) {
    char *buf = new char[size ? size : 1];
    if (size) std::memcpy(buf, data, size);
    SetBuffer(buf, (int)size);
  }
};

bool g_ready = [] {
  plat::platform_init();
  sceSdRemoteInit();
  sceSdRemote(1, SD_REMOTE_INIT, 0);
  sceSifInitIopHeap();
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    std::fill(sbuff2, sbuff2 + SOUND_REPLY_WORDS, 0u);
    std::memcpy(sbuff2, data + 1, std::min(size - 1, sizeof sbuff2));
    SOUND_CopyIOPBuffer();
    return 0;
  }
  VkPs_Sys.freemem = VkPs_Sys.startmem;
  VkPs_Sys.bank_entries = 1;
  BankFile f(data + 1, size - 1);
  if (PS2A_LoadBank(0, f)) {
    for (int i = 0; i < VkPs_Bank[0].aobj_entries && i < 256; i++) {
      int h = PS2A_CreateHandle(0, i, PS2A_bIsAobjMusic(&VkPs_Bank[0].aobj[(size_t)i]) ? 20 : i % 20);
      PS2A_InitSfxTable(h);
      PS2A_PlaySfx(h);
    }
    PS2A_StopAllSfx();
  }
  PS2A_FreeBanks();
  return 0;
}
