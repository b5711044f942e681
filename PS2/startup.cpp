/*
 * Brings up the console hardware and the game object's three subsystems. PS2HWInit reboots the I/O
 * processor, loads its modules through LoadIOPModule, resets DMA and the graphics path, and then
 * calls InitVU0, which sends on a DMA channel and so comes after the reset. StartSystems uses
 * vkpGame without testing it, so the game object must exist by then.
 */
#include "PS2/startup.h"

#include <cstdio>

#include "PS2/discnames.h"
#include "PS2/ps2afile.h"
#include "PS2/ps2mc.h"
#include "VK/vkfsys.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"
#include "platform/cd/cd.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/gs/gslib.h"
#include "platform/iop/sif.h"

int VKFile__AsyncFileSystem = 0;

uint16_t democd__language = 0, democd__aspect = 0, democd__playmode = 0, democd__to_inactive = 0,
         democd__to_gameplay = 0;
int VKSystem__Abort = 0;
int VKSystem__DemoRecEnabled = 0;
int JQ3dMap__AsyncFileSystem = 0;

const char VJ__Title[] = "ZUVO on PS2";
const char VJ__SubTitle[] = "";
const char VJ__SubVersion[] = "0.900";
const char VJ__SubType[] = "Release";
const char VJ__BuildDate[] = __DATE__;
const char VJ__BuildTime[] = __TIME__;

const char *const IOPModNames[IOP_MODULE_NUM] = {"SIO2MAN", "PADMAN",  "MCMAN",   "MCSERV",
                                                 "LIBSD",   "SDRDRV",  "IOPMAIN", "STREAM"};
const char IOP_IMAGE_PATH[] = "cdrom:\\ROVEROZU\\IOP\\IOPRP22.IMG;1";
const char IOP_MODULE_PATH[] = "cdrom:\\ROVEROZU\\IOP\\%s.IRX;1";

sceDmaChan *d0 = nullptr;

void LoadIOPModule(int index, int) {
  if (index < 0 || index >= IOP_MODULE_NUM) return;
  char path[VK_FILENAME_MAX];
  // Index 0, for example, gives cdrom:\ROVEROZU\IOP\SIO2MAN.IRX;1.
  std::snprintf(path, sizeof path, IOP_MODULE_PATH, IOPModNames[index]);
  sceSifLoadModule(path, 0, nullptr);
}

// The microcode chain: one end tag without data. The VU0 microprograms are
// the program's own code, so there is nothing to upload in this model.
void InitVU0() {
  static uint64_t *chain = nullptr;
  // The chain is built on the first call and kept, because the DMA controller reads it from memory
  // after sceDmaSend has been given its address.
  if (!chain) {
    chain = static_cast<uint64_t *>(plat::dma_alloc(16));
    chain[0] = 0x70000000ull;  // end, no quadwords
    chain[1] = 0;
  }
  d0 = sceDmaGetChan(0);
  sceDmaSend(d0, chain);
}

const char *StartSystems() {
  if (!vkpGame->CreateFileSystem(0) || !vkpGame->GetFileSystem()->Init()) return "file system";
  VKFileSystem::InitResFS();
  if (!vkpGame->CreateRenderSystem(0) || !vkpGame->GetRenderSystem()->Init()) return "render system";
  if (!vkpGame->CreateSoundSystem() || !vkpGame->GetSoundSystem()->Init()) return "sound system";
  return nullptr;
}

void PS2HWInit() {
  sceSifInitRpc(0);
  sceCdInit(0);
  sceCdMmode(2);
  while (!sceSifRebootIop(IOP_IMAGE_PATH)) {
  }
  while (!sceSifSyncIop()) {
  }
  // The reboot drops the I/O processor's side of the remote-call link and of the disc set-up, so
  // both are made again before a module is loaded.
  sceSifInitRpc(0);
  sceSifLoadFileReset();
  sceCdInit(0);
  sceCdMmode(2);
  sceFsReset();
  for (int i = 0; i < IOP_MODULE_NUM; i++) LoadIOPModule(i, i >= 6);
  PS2C_Init();
  sceDmaReset(1);
  sceGsResetPath();
  InitVU0();
  async_Init();
}
