// The start-up of the console layer: the launcher's words, the flags the
// main loop and the file systems read, the build information and the
// hardware set-up.
#pragma once
#include <cstdint>

// The launcher's words, filled by its start call: language, aspect (nonzero
// 16:9), play mode, and two time-outs that nothing uses.
extern uint16_t democd__language, democd__aspect, democd__playmode, democd__to_inactive, democd__to_gameplay;

// Nonzero ends the main loop after the current pass.
extern int VKSystem__Abort;
// Input recording switch (0 at start-up).
extern int VKSystem__DemoRecEnabled;
// The 3D map screen loads its pictures through the asynchronous file client.
extern int JQ3dMap__AsyncFileSystem;

// Build information.
extern const char VJ__Title[], VJ__SubTitle[], VJ__SubVersion[], VJ__SubType[], VJ__BuildDate[], VJ__BuildTime[];

// The I/O-processor modules in load order, and the disc paths of the
// modules and of the replacement image the I/O processor reboots with.
constexpr int IOP_MODULE_NUM = 8;
extern const char *const IOPModNames[IOP_MODULE_NUM];
extern const char IOP_IMAGE_PATH[];
extern const char IOP_MODULE_PATH[];  // printf form with the module name

struct sceDmaChan;
// DMA channel 0, kept by InitVU0.
extern sceDmaChan *d0;

// The hardware set-up of start-up: remote calls, disc, the I/O processor's
// reboot and modules, the memory card, DMA and the graphics path, VU0 and
// the asynchronous file client.
void PS2HWInit();
// Loads module `index` of IOPModNames; the result is not checked and the
// second argument is not used.
void LoadIOPModule(int index, int spare);
// Sends the VU0 microcode chain on DMA channel 0.
void InitVU0();
// The game object's file system (then the resident one), render system and
// sound system, each created and initialised in turn: null when all three
// started, else the name of the first that did not ("file system", "render
// system" or "sound system"); the ones after it are not tried.
const char *StartSystems();

// Nonzero: disc files are read through the asynchronous file client;
// 0: through the standard file functions.
extern int VKFile__AsyncFileSystem;
