/*
 * Plays bank effects and streamed tracks on the SPU2 through remote calls to the sound driver on
 * the I/O processor. LoadBanks reads the level's bank files, PS2A_Transfer packs their samples
 * into sound memory, and Play turns a bank and object number into an integer handle that the other
 * calls take. A handle counts only while the voice or stream table still holds it, so reusing a
 * voice retires the older handle. Init must succeed first, OnStart and OnStop bracket a level, and
 * fades move only when Update runs.
 */
#include "PS2/ps2audio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PS2/ps2sdrv.h"
#include "VK/vkbricks.h"
#include "VK/vkfile.h"
#include "VK/vkfsys.h"
#include "VK/vksfx.h"
#include "VK/vkcrand.h"
#include "VK/vkgame.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/io/io.h"
#include "platform/iop/sif.h"
#include "platform/spu/sdremote.h"
#include "platform/spu/spu.h"

// Shared mixer state: 1000 stands for full volume, bank_music is -1 without a music bank, and
// freemem is where the filled part of sound memory ends.
VKPSS_SYS VkPs_Sys = {0, -1, VKPSS_START_MEM, VKPSS_START_MEM, 1000, 1000, 1000, 1};
VKPSS_BANK VkPs_Bank[VKPSS_BANKS];
// The index is the hardware voice. A record keeps the last handle given to its voice, even after
// the sound has ended.
VKPSS_VOICE VkPs_Voice[VKPSS_VOICES];
// Slot s plays on voice VKPSS_STREAM_VOICE + s. Slot 0 is music, scaled by musicvolume; slot 1 is
// for ambient tracks, scaled by sfxvolume.
VKPSS_STREAM VkPs_Stream[VKPSS_STREAMS];
uint32_t VKPSS_handlecnt = 1;
int (*PS2A_IsDemoGame)() = nullptr;

namespace {

constexpr int kMaxVoice = 23;
constexpr uint32_t kAllVoices = 0xFFFFFF;
constexpr int kEffectAdsr1 = 0x000F;
constexpr int kEffectAdsr2 = 0x1FC0;
constexpr int kEeLoadAddress = 20496;

// Register ids of voice v on core c.
int voice_id(int reg, int voice, int core) { return reg | (voice << 1) | core; }

void set_param(int id, int value) { sceSdRemote(1, SD_REMOTE_SET_PARAM, id, value); }
void set_switch(int id, uint32_t mask) { sceSdRemote(1, SD_REMOTE_SET_SWITCH, id, (int)mask); }
// Asking core 0 is enough, because each effect plays there and uses core 1 only as a second
// channel.
uint32_t end_flags() { return (uint32_t)sceSdRemote(1, SD_REMOTE_GET_SWITCH, plat::SPU_ENDX | 0); }

// Key-off of `mask` on both cores.
void key_off(uint32_t mask) {
  set_switch(plat::SPU_KOFF | 0, mask);
  set_switch(plat::SPU_KOFF | 1, mask);
}

// The effect voice of a handle, or -1 when the handle names a stream slot.
int effect_voice(int h) {
  int v = PS2A_GetHandleVoice(h);
  return v < VKPSS_VOICES ? v : -1;
}

// The stream slot of a handle's voice, or -1.
int stream_slot(int h) {
  int s = PS2A_GetHandleVoice(h) - VKPSS_STREAM_VOICE;
  return s >= 0 && s < VKPSS_STREAMS ? s : -1;
}

// The slot a stream object uses: 1 for an ambient stream, else 0.
int ambient_slot(int object) { return PS2A_bIsStreamAmbient(object) ? 1 : 0; }

// Object numbers that are never sent to the driver.
bool silent_stream(int object) { return object == 0 || object == 65; }

bool is_stream_handle(int h) { return PS2A_bIsHandleValid(h) && PS2A_bIsHandleMusic(h); }

// A sample of bank b that can be played: inside the bank's data entries and
// uploaded.
const VKPSS_DATA *playable_sample(int bank, int index) {
  const VKPSS_DATA *d = PS2A_GetData(bank, index);
  return d && d->ptr >= 0 ? d : nullptr;
}

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t le32(const uint8_t *p) { return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]; }

}  // namespace

// ---- Handles ----

int PS2A_CreateHandle(int bank, int object, int voice) {
  // From the top, a handle holds 15 bits of counter, 5 of voice, 4 of bank and 8 of object.
  // Counter 1, voice 20, bank 2 and object 5 give 0x34205. Larger bank or object numbers would run
  // into the neighbouring fields, so callers check them first.
  uint32_t counter = VKPSS_handlecnt++;
  // The counter keeps 15 bits in a handle; one whose bits are all 0 is
  // skipped, so that a handle never comes out as 0.
  if ((VKPSS_handlecnt & 0x7FFF) == 0) VKPSS_handlecnt++;
  return (int)(counter << 17 | (uint32_t)voice << 12 | ((uint32_t)bank & 0xFF) << 8 | ((uint32_t)object & 0xFFFF));
}

// The unsigned cast keeps a counter with its top bit set from coming back negative.
unsigned int PS2A_GetHandleTimestamp(int h) { return (unsigned int)h >> 17; }
int PS2A_GetHandleVoice(int h) { return (h >> 12) & 31; }
int PS2A_GetHandleBank(int h) { return (h & 0xF00) >> 8; }
int PS2A_GetHandleNum(int h) { return h & 255; }

VKPSS_AOBJ *PS2A_GetAobj(int bank, int i) {
  if (bank < 0 || bank >= VKPSS_BANKS) return nullptr;
  std::vector<VKPSS_AOBJ> &a = VkPs_Bank[bank].aobj;
  return i >= 0 && (size_t)i < a.size() ? &a[(size_t)i] : nullptr;
}

VKPSS_DATA *PS2A_GetData(int bank, int i) {
  if (bank < 0 || bank >= VKPSS_BANKS) return nullptr;
  std::vector<VKPSS_DATA> &d = VkPs_Bank[bank].data;
  return i >= 0 && (size_t)i < d.size() ? &d[(size_t)i] : nullptr;
}

VKPSS_AOBJ *PS2A_GetHandleAobj(int h) { return PS2A_GetAobj(PS2A_GetHandleBank(h), PS2A_GetHandleNum(h)); }

// A handle is valid while its bank is loaded, its object exists and the slot named by its voice
// bits holds this exact number. A newer sound on the same voice has another counter, so the old
// handle fails here. Stopping a sound does not clear the slot, so a stopped handle stays valid.
int PS2A_bIsHandleValid(int h) {
  if (h == 0) return 0;
  int b = PS2A_GetHandleBank(h);
  if (b >= VKPSS_BANKS || !VkPs_Bank[b].loaded) return 0;
  const VKPSS_AOBJ *o = PS2A_GetHandleAobj(h);
  if (!o) return 0;
  if (PS2A_bIsAobjMusic(o)) {
    int s = stream_slot(h);
    return b == VkPs_Sys.bank_music && s >= 0 && VkPs_Stream[s].handle == h;
  }
  int v = effect_voice(h);
  return v >= 0 && VkPs_Voice[v].handle == h;
}

int PS2A_bIsAobjMusic(const VKPSS_AOBJ *o) { return (o->mode & VKPSS_MODE_MUSIC) != 0; }
int PS2A_bIsAobjSfxNormal(const VKPSS_AOBJ *o) { return (o->mode & VKPSS_MODE_NORMAL) != 0; }
int PS2A_bIsAobjSfxStereo(const VKPSS_AOBJ *o) { return (o->mode & VKPSS_MODE_STEREO) != 0; }
int PS2A_bIsAobjSfxEmitter(const VKPSS_AOBJ *o) { return (o->mode & VKPSS_MODE_EMITTER) != 0; }
int PS2A_bIsAobj3D(const VKPSS_AOBJ *o) { return (o->mode & VKPSS_MODE_3D) != 0; }
int PS2A_bIsAobjLoop(const VKPSS_AOBJ *o) { return o->loop != 0; }

namespace {
int handle_test(int h, int (*test)(const VKPSS_AOBJ *)) {
  const VKPSS_AOBJ *o = PS2A_GetHandleAobj(h);
  return o ? test(o) : 0;
}
}  // namespace

int PS2A_bIsHandleMusic(int h) { return handle_test(h, PS2A_bIsAobjMusic); }
int PS2A_bIsHandleSfxNormal(int h) { return handle_test(h, PS2A_bIsAobjSfxNormal); }
int PS2A_bIsHandleSfxStereo(int h) { return handle_test(h, PS2A_bIsAobjSfxStereo); }
int PS2A_bIsHandleSfxEmitter(int h) { return handle_test(h, PS2A_bIsAobjSfxEmitter); }
int PS2A_bIsHandle3D(int h) { return handle_test(h, PS2A_bIsAobj3D); }
int PS2A_bIsHandleLoop(int h) { return handle_test(h, PS2A_bIsAobjLoop); }

int PS2A_bIsStreamAmbient(int object) { return (object >= 11 && object <= 16) || (object >= 49 && object <= 69); }

// ---- Effects ----

void PS2A_InitSfxTable(int h) {
  // Entering the handle in the table is what makes it valid.
  int v = effect_voice(h);
  if (v < 0) return;
  VkPs_Voice[v].handle = h;
  VkPs_Voice[v].isplaying = 0;
}

int PS2A_GetFreeVoice() {
  // A looping sample raises its end flag each time it passes its end, so for a valid looping
  // handle the flag proves nothing and isplaying decides.
  uint32_t ended = end_flags();
  for (int v = 0; v < VKPSS_VOICES; v++) {
    if (!(ended & (1u << v))) continue;
    VKPSS_VOICE &rec = VkPs_Voice[v];
    if (!PS2A_bIsHandleValid(rec.handle) || !PS2A_bIsHandleLoop(rec.handle)) {
      rec.isplaying = 0;
      return v;
    }
    if (rec.isplaying == 0) return v;
  }
  // Every voice is busy: the effect on voice 19 gives way.
  key_off(1u << (VKPSS_VOICES - 1));
  VkPs_Voice[VKPSS_VOICES - 1].isplaying = 0;
  return VKPSS_VOICES - 1;
}

void PS2A_PlaySfx(int h) {
  int v = effect_voice(h);
  VKPSS_AOBJ *o = PS2A_GetHandleAobj(h);
  if (v < 0 || !o) return;
  int bank = PS2A_GetHandleBank(h);
  VKPSS_VOICE &rec = VkPs_Voice[v];
  rec.handle = h;
  const VKPSS_DATA *left = nullptr, *right = nullptr;
  int channels = 1;
  if (PS2A_bIsAobjSfxStereo(o)) {
    rec.data[0] = o->data[0];
    rec.data[1] = o->data[1];
    left = playable_sample(bank, o->data[0]);
    right = playable_sample(bank, o->data[1]);
    channels = 2;
  } else {
    uint32_t pick;
    // A demo game picks by the handle counter, which LoadBanks restarts at 1, so its choices
    // repeat and leave the random generator alone.
    if (PS2A_IsDemoGame && PS2A_IsDemoGame()) {
      pick = VKPSS_handlecnt;
    } else {
      pick = (uint32_t)VKNextRandom();
    }
    // An object without variants (or with more than it can list) plays
    // nothing; the generator has moved all the same.
    if (o->datalen <= 0) return;
    // With datalen 3, a pick of 7 gives variant 1. The record keeps this index, whereas a stereo
    // effect records sample numbers.
    int variant = (int)(pick % (uint32_t)o->datalen);
    if (variant >= VKPSS_AOBJ_DATA) return;
    rec.data[0] = variant;
    rec.data[1] = 0;
    left = right = playable_sample(bank, o->data[variant]);
    // A positional effect plays the same sample on both cores, so that core 1 can carry the
    // surround feed.
    if (PS2A_bIsAobj3D(o)) channels = 2;
  }
  // If a sample is missing, no key-on is sent and the effect stays silent, though its handle
  // remains in the table.
  if (!left || !right) return;
  // Forced, because the object already stores these values and the call would otherwise return
  // before writing the voice's registers.
  PS2A_SetVolumePanSfx(h, o->curr_volume, o->curr_pan, 1);
  for (int c = 0; c < channels; c++) {
    const VKPSS_DATA *d = c == 0 ? left : right;
    set_param(voice_id(plat::SPU_PITCH, v, c), d->freq);
    sceSdRemote(1, SD_REMOTE_SET_ADDR, voice_id(plat::SPU_SSA, v, c), d->ptr);
    set_param(voice_id(plat::SPU_ADSR1, v, c), kEffectAdsr1);
    set_param(voice_id(plat::SPU_ADSR2, v, c), kEffectAdsr2);
  }
  // Key-on comes last, once pitch, address and envelope are set on each core used, because the
  // voice starts from what those registers hold.
  for (int c = 0; c < channels; c++) set_switch(plat::SPU_KON | c, 1u << v);
  rec.isplaying = 1;
}

void PS2A_StopSfx(int h) {
  int v = effect_voice(h);
  if (v < 0) return;
  key_off(1u << v);
  VkPs_Voice[v].isplaying = 0;
}

// The mask covers all 24 voices of each core, so the voices of the streams are keyed off along
// with the effects.
void PS2A_StopAllSfx() {
  key_off(kAllVoices);
  for (VKPSS_VOICE &rec : VkPs_Voice) rec.isplaying = 0;
}

int PS2A_bIsPlayingSfx(int h) {
  int v = effect_voice(h);
  if (v < 0) return 0;
  if (!(end_flags() & (1u << v))) return 1;
  // A loop can have its end flag set and still sound, so its answer comes from isplaying, which
  // PS2A_StopSfx clears.
  if (!PS2A_bIsHandleLoop(h)) return 0;
  return VkPs_Voice[v].isplaying;
}

void PS2A_SetVolumePanSfx(int h, int volume, int pan, int force) {
  VKPSS_AOBJ *o = PS2A_GetHandleAobj(h);
  int v = effect_voice(h);
  if (!o || v < 0) return;
  if (!force && volume == o->curr_volume && pan == o->curr_pan) return;
  // Pan runs from -100 to 100 and lowers one side only. Volume 800 with pan 50 gives left 400 and
  // right 800; with pan -25 it gives left 800 and right 600.
  int left = volume, right = volume;
  if (pan >= 0) left = volume - pan * volume / 100;
  else right = volume + pan * volume / 100;
  if (PS2A_bIsAobjSfxStereo(o)) {
    // Each core plays one half of the pair: the left sample on core 0 and the right on core 1,
    // with the opposite side at zero.
    PS2A_SetVolumeChan(left, 0, v, 0, 0);
    PS2A_SetVolumeChan(0, right, v, 1, 0);
  } else if (PS2A_bIsAobj3D(o)) {
    // Core 1 carries the centre of a positional sound as a surround feed.
    int m = (left + right) / 2;
    // With left 400 and right 800, core 0 gets 400 and 800 while core 1 gets 600 and -600, the
    // same signal in opposite phase.
    PS2A_SetVolumeChan(left, right, v, 0, 0);
    PS2A_SetVolumeChan(m, -m, v, 1, 0);
  } else {
    PS2A_SetVolumeChan(left, right, v, 0, 0);
    PS2A_SetVolumeChan(left, right, v, 1, 0);
  }
  // Volume and pan are kept on the bank object, so the next play of this object starts from them.
  o->curr_volume = volume;
  o->curr_pan = pan;
}

void PS2A_SetVolumeChan(int left, int right, int voice, int core, int music) {
  if (voice < 0 || voice > kMaxVoice) return;
  // A volume of 500 under a setting of 800 writes 500 * 12800 / 1000 = 6400, and 1000 under 1000
  // writes 16000. A negative volume keeps its sign, which the surround feed needs.
  int scale = 16 * (music ? VkPs_Sys.musicvolume : VkPs_Sys.sfxvolume);
  set_param(voice_id(plat::SPU_VOLL, voice, core), left * scale / 1000);
  set_param(voice_id(plat::SPU_VOLR, voice, core), right * scale / 1000);
}

void PS2A_UpdateVolumeSfx() {
  for (const VKPSS_VOICE &rec : VkPs_Voice) {
    if (!PS2A_bIsHandleValid(rec.handle)) continue;
    const VKPSS_AOBJ *o = PS2A_GetHandleAobj(rec.handle);
    // Forced, since the stored volume is unchanged and only the sfxvolume factor differs.
    PS2A_SetVolumePanSfx(rec.handle, o->curr_volume, o->curr_pan, 1);
  }
}

// ---- Streams ----

void PS2A_InitStreamTable(int h) {
  // Besides making the handle valid, this clears isplaying and any fade left by the slot's
  // previous track. Code that must not replace a running ambient track has to look at isplaying
  // before calling it.
  int s = stream_slot(h);
  if (s < 0) return;
  VKPSS_STREAM &st = VkPs_Stream[s];
  st.handle = h;
  st.isplaying = 0;
  st.play_status = 0;
  st.fade_limit = 0;
  st.fade_status = 0;
}

void PS2A_PlayStream(int h) {
  if (!is_stream_handle(h)) return;
  int object = PS2A_GetHandleNum(h);
  if (silent_stream(object)) return;
  // Music replaces whatever slot 0 is playing, while an ambient track starts only if slot 1 is
  // marked idle.
  if (!PS2A_bIsStreamAmbient(object)) PS2A_StartStream(h, 0);
  else if (!VkPs_Stream[1].isplaying) PS2A_StartStream(h, 1);
}

void PS2A_StartStream(int h, int slot) {
  if (!is_stream_handle(h) || slot < 0 || slot >= VKPSS_STREAMS) return;
  const VKPSS_AOBJ *o = PS2A_GetHandleAobj(h);
  // An object volume of 80 becomes 800 on the 1000 scale. Under a setting of 500 the level is 400
  // << 4 = 6400, the value PS2A_SetVolumeChan also arrives at.
  int volume = o->volume * 10;
  int scale = slot == 1 ? VkPs_Sys.sfxvolume : VkPs_Sys.musicvolume;
  int level = ((volume * scale) / 1000) << 4;
  SOUND_PlayStream(PS2A_GetHandleNum(h), slot, PS2A_GetHandleVoice(h), level, level, 1, 2, 0, 0);
  PS2A_SetVolumeStream(h, volume, 1);
  VkPs_Stream[slot].isplaying = 1;
  VkPs_Stream[slot].play_status = 0;
}

void PS2A_StopStream(int h) {
  if (!is_stream_handle(h)) return;
  int object = PS2A_GetHandleNum(h);
  VKPSS_STREAM &st = VkPs_Stream[ambient_slot(object)];
  st.isplaying = 0;
  st.play_status = 0;
  // PS2A_PlayStream never starts the silent objects, so the driver has nothing to stop for them.
  if (!silent_stream(object)) SOUND_StopStream(PS2A_GetHandleVoice(h));
}

void PS2A_StopAllStream() {
  for (int s = 0; s < VKPSS_STREAMS; s++) {
    // Stopping goes by voice number, so it also reaches a stream whose handle is no longer valid.
    SOUND_StopStream(VKPSS_STREAM_VOICE + s);
    VkPs_Stream[s].isplaying = 0;
    VkPs_Stream[s].play_status = 0;
  }
}

int PS2A_bIsPlayingStream(int h) {
  VKPSS_STREAM &st = VkPs_Stream[ambient_slot(PS2A_GetHandleNum(h))];
  // The answer rests on the slot's flag; the key status read from the driver only refreshes
  // play_status.
  if (st.isplaying != 1) return 0;
  int key = SOUND_GetKeyStatus(PS2A_GetHandleVoice(h));
  FlushIOPCommand(0);
  st.play_status = key == SOUND_KEY_ON;
  return 1;
}

void PS2A_SetVolumeStream(int h, int volume, int force) {
  VKPSS_AOBJ *o = PS2A_GetHandleAobj(h);
  if (!o) return;
  if (!force && volume == o->curr_volume) return;
  int slot = ambient_slot(PS2A_GetHandleNum(h));
  PS2A_SetVolumeChan(volume, volume, PS2A_GetHandleVoice(h), 0, slot == 0);
  // The level is stored twice: Update steps a fade from the object's copy, and
  // PS2A_UpdateVolumeStream rescales from the slot's copy.
  o->curr_volume = volume;
  VkPs_Stream[slot].curr_volume = volume;
}

void PS2A_UpdateVolumeStream() {
  for (int s = 0; s < VKPSS_STREAMS; s++) {
    int v = VkPs_Stream[s].curr_volume;
    PS2A_SetVolumeChan(v, v, VKPSS_STREAM_VOICE + s, 0, s == 0);
  }
}

// ---- Samples ----

int PS2A_GetPitch(const char *vag) {
  const uint8_t *p = (const uint8_t *)vag;
  // The sample rate is at byte 16, big-endian behind the VAGp mark and read as little-endian
  // without it. Pitch 4096 means 48000 Hz, so 24000 Hz gives 2048 and 22050 Hz gives 1881. The
  // shifted value stays positive for rates below 524288.
  uint32_t rate = std::memcmp(p, "VAGp", 4) == 0 ? be32(p + 16) : le32(p + 16);
  return (int32_t)(rate << 12) / 48000;
}

int PS2A_Transfer(char *buf, int length) {
  int n = length - VKPSS_VAG_HEADER;
  if (n <= 0) {
    PS2A_Debug("sample without data", length, "PS2A_Transfer", false);
    return -1;
  }
  if ((uintptr_t)buf & 63) PS2A_Debug("buffer not aligned to 64 bytes", 0, "PS2A_Transfer", false);
  // Sliding the data over the header keeps the buffer's aligned start for the transfer. The two
  // ranges may overlap, hence memmove.
  std::memmove(buf, buf + VKPSS_VAG_HEADER, (size_t)n);
  // The moved bytes must leave the cache, because the transfer reads main memory.
  FlushCache(0);
  // Samples go one after another from startmem up; one that would run past
  // the end of sound memory is not placed.
  uint32_t at = ((uint32_t)VkPs_Sys.freemem + 15) & ~15u;
  // The address is freemem rounded up to 16 bytes, so 0x5015 becomes 0x5020. Testing it against
  // the memory size first keeps the unsigned subtraction from wrapping.
  if (at > plat::kSpuMemSize || (uint32_t)n > plat::kSpuMemSize - at) {
    PS2A_Debug("sound memory full", n, "PS2A_Transfer", false);
    return -1;
  }
  void *iop = sceSifAllocIopHeap((unsigned int)n);
  if (!iop) {
    PS2A_Debug("cannot allocate IOP memory", n, "PS2A_Transfer", false);
    return -1;
  }
  uint32_t iop_addr = plat::iop_addr(iop);
  // Each step runs only if the one before worked: copy to I/O processor memory, start the transfer
  // to sound memory, wait for its end. The buffer is still being read until that wait returns, so
  // it is freed after it.
  int ok = sceSdTransToIOP(buf, iop_addr, (uint32_t)n, 1) >= 0 &&
           sceSdRemote(1, SD_REMOTE_VOICE_TRANS, 0, 0, (int)iop_addr, (int)at, n) >= 0 &&
           sceSdRemote(1, SD_REMOTE_VOICE_TRANS_STATUS, 0, 1) >= 0;
  sceSifFreeIopHeap(iop);
  if (!ok) {
    PS2A_Debug("transfer failed", n, "PS2A_Transfer", false);
    return -1;
  }
  // freemem moves only after a complete transfer, so a failed sample takes up no space.
  VkPs_Sys.freemem = (int32_t)(at + (uint32_t)n);
  return (int)at;
}

// Loads one file to a fixed address, outside the freemem bookkeeping that the banks use. A return
// of 0 means that nothing was sent to sound memory.
int EELoadVAG(const char *path) {
  scePrintf("**** EE to SPU2 Transfer ****\n");
  scePrintf("Loading %s into SPU2\n", path);
  int fd = sceOpen(path, SCE_RDONLY);
  if (fd < 0) {
    scePrintf("Failed to open file\n");
    return 0;
  }
  int size = sceLseek(fd, 0, SCE_SEEK_END);
  sceLseek(fd, 0, SCE_SEEK_SET);
  // A failed seek gives a negative size and ends here too, like a file with nothing behind its
  // header.
  int data = size - VKPSS_VAG_HEADER;
  if (data <= 0) {
    scePrintf("File Size Error\n");
    sceClose(fd);
    return 0;
  }
  char *buf = (char *)plat::dma_alloc((size_t)data, 64);
  if (!buf) {
    scePrintf("Allocate Failed\n");
    sceClose(fd);
    return 0;
  }
  scePrintf("Allocated EE memory at : 0x%x, file size 0x%x, file handle %d\n", plat::bus_addr(buf), size, fd);
  char header[VKPSS_VAG_HEADER];
  // Reading the header separately puts the data at the aligned start of buf, so no move is needed.
  int got = sceRead(fd, header, VKPSS_VAG_HEADER);
  scePrintf("Read 0x%x bytes header from %s.\n", got, path);
  got = sceRead(fd, buf, data);
  scePrintf("Read 0x%x bytes data from %s\n", got, path);
  sceClose(fd);
  void *iop = sceSifAllocIopHeap((unsigned int)data);
  if (!iop) {
    scePrintf("Failed to allocate IOP memory\n");
    plat::dma_free(buf);
    return 0;
  }
  uint32_t iop_addr = plat::iop_addr(iop);
  scePrintf("Allocated IOP memory at : 0x%x\n", iop_addr);
  if (sceSdTransToIOP(buf, iop_addr, (uint32_t)data, 1) < 0) {
    scePrintf("Failed to transfer to IOP\n");
    sceSifFreeIopHeap(iop);
    plat::dma_free(buf);
    return 0;
  }
  scePrintf("Sending 0x%x bytes to SPU RAM at 0x%x\n", data, kEeLoadAddress);
  if (sceSdRemote(1, SD_REMOTE_VOICE_TRANS, 0, 0, (int)iop_addr, kEeLoadAddress, data) < 0)
    scePrintf("Failed to Transfer to SPU2\n");
  if (sceSdRemote(1, SD_REMOTE_VOICE_TRANS_STATUS, 0, 1) < 0) scePrintf("Complete SPU2 Transfer Failed\n");
  if (sceSifFreeIopHeap(iop) < 0) scePrintf("Failed to free IOP memory\n");
  plat::dma_free(buf);
  scePrintf("*****************************\n");
  return kEeLoadAddress;
}

// The fatal flag only adds a word to the trace line; giving up is left to the caller.
void PS2A_Debug(const char *what, int value, const char *where, bool fatal) {
  // Nothing reaches the screen; the device trace keeps the report.
  plat::trace("snd", "%s: %s (%d)%s", where ? where : "", what ? what : "", value, fatal ? ", fatal" : "");
}

// ---- Banks ----

namespace {

// Reads a bank file in order, every count checked against the bytes left.
struct BankReader {
  VKFile &file;
  int64_t left;
  // Once false it stays false: later reads fail at once and s8 and s32 return 0, so a caller can
  // read a run of fields and test ok afterwards.
  bool ok = true;

  bool bytes(void *dst, int64_t n) {
    if (!ok || n < 0 || n > left || !file.Read(dst, (int)n)) return ok = false;
    left -= n;
    return true;
  }
  int8_t s8() {
    int8_t v = 0;
    bytes(&v, 1);
    return v;
  }
  int32_t s32() {
    uint8_t b[4] = {};
    bytes(b, 4);
    return (int32_t)le32(b);
  }
  // A count of records of `size` bytes that the rest of the file can hold.
  int32_t count(int64_t size) {
    int32_t n = s32();
    // With 100 bytes left, a count of 1000 four-byte records is refused, so a damaged count cannot
    // cause a huge allocation.
    if (n < 0 || (int64_t)n * size > left) ok = false;
    return ok ? n : 0;
  }
};

void release(VKPSS_BANK &bk) {
  // Assigning a new vector gives the memory back, which clear() would not do.
  bk.aobj = std::vector<VKPSS_AOBJ>();
  bk.data = std::vector<VKPSS_DATA>();
  bk.aobj_entries = 0;
  // -1 means that no data table has been set up yet; PS2A_LoadBank tests for it.
  bk.data_entries = -1;
  bk.loaded = 0;
}

VKPSS_AOBJ read_object(BankReader &r) {
  VKPSS_AOBJ o = {};
  // The order of these reads is the file layout: 13 bytes, then one for each entry of data.
  // VKPSS_OBJECT_BYTES must agree with it, because the object count is checked against that size.
  o.volume = r.s8();
  o.variance = r.s8();
  o.loop = r.s8();
  o.fxsend = r.s8();
  o.falloff = r.s8();
  o.e_freq = r.s32();
  o.e_depth = r.s8();
  o.m_tidx = r.s8();
  o.mode = r.s8();
  o.datalen = r.s8();
  for (int8_t &d : o.data) d = r.s8();
  o.curr_volume = o.volume * 10;
  o.curr_pan = 0;
  return o;
}

VKPSS_DATA empty_data() {
  VKPSS_DATA d = {};
  // -1 marks an entry with nothing in sound memory, which playable_sample refuses.
  d.ptr = -1;
  return d;
}

}  // namespace

int PS2A_LoadBank(int b, VKFile &file) {
  if (b < 0 || b >= VKPSS_BANKS) return 0;
  VKPSS_BANK &bk = VkPs_Bank[b];
  release(bk);
  int64_t length = file.GetLength(), pos = file.GetPosition();
  BankReader r{file, length > pos && pos >= 0 ? length - pos : 0};
  int8_t type = r.s8();
  // A type 1 bank holds a table of names and then the objects, but no samples. In other banks the
  // objects come first, followed by the samples, each with its length in front.
  bool music = r.ok && type == 1;
  if (music) {
    VkPs_Sys.bank_music = b;
    bk.data_entries = r.count(VKPSS_NAME);
    bk.data.assign((size_t)bk.data_entries, empty_data());
    for (VKPSS_DATA &d : bk.data) r.bytes(d.name, VKPSS_NAME);
  }
  bk.aobj_entries = r.count(VKPSS_OBJECT_BYTES);
  bk.aobj.reserve((size_t)bk.aobj_entries);
  for (int32_t i = 0; i < bk.aobj_entries && r.ok; i++) bk.aobj.push_back(read_object(r));
  if (!music && r.ok) {
    int32_t samples = r.count(4);
    if (bk.data_entries == -1) {
      bk.data_entries = samples;
      bk.data.assign((size_t)samples, empty_data());
    }
    for (int32_t i = 0; i < samples && r.ok; i++) {
      int32_t len = r.s32();
      if (len < 0 || len > r.left) r.ok = false;
      if (!r.ok) break;
      // A buffer of the sample and 128 bytes more, its start on 64 bytes.
      std::vector<char> raw((size_t)len + 128, 0);
      // An address ending in 0x10 moves up 48 bytes, and one already on a 64-byte boundary stays.
      // At most 63 of the spare bytes are used up, so the header fields PS2A_GetPitch reads lie
      // inside the buffer even for a very short sample.
      char *buf = raw.data() + ((64 - ((uintptr_t)raw.data() & 63)) & 63);
      if (!r.bytes(buf, len)) break;
      VKPSS_DATA &d = bk.data[(size_t)i];
      d.length = len;
      // The pitch has to be read first, because PS2A_Transfer overwrites the header.
      d.freq = PS2A_GetPitch(buf);
      // A sample that cannot be placed gets -1 and stays silent, while the rest of the bank still
      // loads.
      d.ptr = PS2A_Transfer(buf, len);
    }
  }
  if (!r.ok) {
    release(bk);
    // The music role was claimed as soon as the type byte was read, so a bank that fails later
    // must give it up.
    if (VkPs_Sys.bank_music == b) VkPs_Sys.bank_music = -1;
    return 0;
  }
  bk.loaded = 1;
  return 1;
}

void PS2A_FreeBanks() {
  // With loaded back at 0, handles into these banks stop being valid.
  for (int b = VKPSS_BANKS - 1; b >= 0; b--) release(VkPs_Bank[b]);
  VkPs_Sys.bank_entries = 0;
  VkPs_Sys.bank_music = -1;
}

// ---- The console sound system ----

PS2SoundSystem vkPS2SoundSystem;

namespace {

// The level's bank list: the text of the world root brick, null without one.
const char *world_bank_list() {
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  // The type test must come before the cast, which does no checking of its own.
  if (!root || !root->IsDerivedFrom(VKWorld::Factory()->m_nType)) return nullptr;
  return static_cast<VKWorld *>(root)->m_SoundBankList.m_pText;
}

// The volume step for one Update call. A fade from 1000 to 0 takes 31 calls: 30 steps reach 10,
// and the last is clamped.
constexpr int kFade = 33;

// A float truncated toward zero; values outside the int range are clamped and
// NaN gives 0.
int trunc_int(float f) {
  // NaN is the one value that differs from itself. The range tests below are needed because
  // converting a float that does not fit an int is undefined in C++.
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return 2147483647;
  if (f <= -2147483648.0f) return (-2147483647 - 1);
  return (int)f;
}

int stream_pitch_id(int voice) { return plat::SPU_PITCH | (voice << 1); }

bool banks_loaded() { return VkPs_Sys.bank_entries != 0; }
bool music_bank() { return VkPs_Sys.bank_music != -1; }

// A valid handle of a positional effect (not a stream).
bool positional_effect(int h) { return PS2A_bIsHandleValid(h) && PS2A_bIsHandle3D(h) && !PS2A_bIsHandleMusic(h); }

// Starts track `track` of the music bank on `voice` (20 or 21).
int start_track(int track, int voice) {
  // The handle must be in the table before PS2A_PlayStream, which ignores one that is not valid.
  // Entering it also clears the slot's busy flag, so an ambient track started here replaces the
  // running one.
  int h = PS2A_CreateHandle(VkPs_Sys.bank_music, track, voice);
  PS2A_InitStreamTable(h);
  PS2A_PlayStream(h);
  return h;
}

// Handles carry object numbers 0..255 only.
bool object_number(int n) { return n >= 0 && n <= 255; }

void queue_plain(short id) { SetIOPCommand(id, 0); }

void set_fades(int status, int limit) {
  for (VKPSS_STREAM &st : VkPs_Stream) {
    if (PS2A_bIsHandleValid(st.handle) && st.isplaying == 1) {
      st.fade_status = status;
      st.fade_limit = limit;
    }
  }
}

}  // namespace


int PS2SoundSystem::Init() {
  // A failed step leaves m_bInitialized at 0, and the playback and volume calls then return
  // without doing anything.
  auto fail = [this](const char *what, const char *where) {
    PS2A_Debug(what, 0, where, true);
    m_bInitialized = 0;
    return 0;
  };
  if (sceSdRemoteInit() == -1) return fail("Cannot init audio", "SdRemoteInit");
  if (sceSdRemote(1, SD_REMOTE_INIT, 0) == -1) return fail("Cannot init audio", "rSdinit");
  if (SOUND_InitIOP() < 0) return fail("Cannot init stream", "SOUND_InitIOP");
  SOUND_InitSPU();
  VkPs_Sys.mastervolume = VkPs_Sys.sfxvolume = VkPs_Sys.musicvolume = 1000;
  VkPs_Sys.soundspace = 1;
  if (sceSifInitIopHeap() < 0) return fail("Cannot init IOP heap", "sceSifInitIopHeap");
  SOUND_InitStreamData(0);
  // The four stream buffers lie end to end, number i starting i buffer sizes above
  // VKPSS_STREAM_BUFFER.
  for (int i = 0; i < 4; i++)
    SOUND_AllocateStreamBuffer(i, VKPSS_STREAM_BUFFER + i * VKPSS_STREAM_BUFFER_SIZE, VKPSS_STREAM_BUFFER_SIZE);
  VkPs_Sys.startmem = VKPSS_START_MEM;
  SOUND_SetSPUWriteAddress(VKPSS_START_MEM);
  SOUND_SetMaxStreamLimit(4);
  FlushIOPCommand(0);
  m_bInitialized = 1;
  return 1;
}

void PS2SoundSystem::Exit() { m_bInitialized = 0; }

void PS2SoundSystem::Update() {
  if (!m_bInitialized || !music_bank()) return;
  SOUND_GetStatus(SOUND_IOP_REQUEST_LOAD, 0);
  FlushIOPCommand(1);
  for (VKPSS_STREAM &st : VkPs_Stream) {
    if (!PS2A_bIsHandleValid(st.handle) || st.fade_status == 0) continue;
    int v = PS2A_GetHandleAobj(st.handle)->curr_volume + st.fade_status;
    // A step that reaches or passes the limit is clamped and ends the fade: volume 20 fading to 0
    // would give -13 and is set to 0.
    if ((st.fade_status < 0 && v <= st.fade_limit) || (st.fade_status > 0 && v >= st.fade_limit)) {
      v = st.fade_limit;
      st.fade_status = 0;
    }
    PS2A_SetVolumeStream(st.handle, v, 0);
  }
}

void PS2SoundSystem::LoadBanks(const char *list) {
  // Sound memory is filled again from its start, and the tables are emptied so that handles from
  // the previous level match nothing.
  VkPs_Sys.freemem = VkPs_Sys.startmem;
  VKPSS_handlecnt = 1;
  VkPs_Sys.bank_entries = 0;
  VkPs_Sys.bank_music = -1;
  for (VKPSS_VOICE &rec : VkPs_Voice) rec = VKPSS_VOICE{};
  for (VKPSS_STREAM &st : VkPs_Stream) {
    st.handle = st.isplaying = st.play_status = 0;
    st.fade_limit = st.fade_status = 0;
  }
  // Without a list the tables stay empty, and the master volume, resume command and random states
  // below are left alone.
  if (!list) return;
  char text[PS2A_BANK_LIST_MAX + 1];
  size_t length = std::strlen(list);
  if (length > (size_t)PS2A_BANK_LIST_MAX) {
    scePrintf("Sound bank list longer than %d characters: the rest is ignored\n", PS2A_BANK_LIST_MAX);
    length = PS2A_BANK_LIST_MAX;
  }
  std::memcpy(text, list, length);
  text[length] = 0;
  // Each name takes the next bank number even when its file does not load, so bank numbers in
  // effects keep matching positions in the list. Two spaces in a row make an empty name that uses
  // up a number as well.
  for (const char *p = text; *p;) {
    const char *end = std::strchr(p, ' ');
    if (!end) end = p + std::strlen(p);
    int len = (int)(end - p);
    if (VkPs_Sys.bank_entries == VKPSS_BANKS) {
      scePrintf("More than %d sound banks: \"%s\" and the rest are ignored\n", VKPSS_BANKS, p);
      break;
    }
    int b = VkPs_Sys.bank_entries;
    VKPSS_BANK &bank = VkPs_Bank[b];
    bank.aobj.clear();
    bank.data.clear();
    bank.aobj_entries = 0;
    bank.data_entries = -1;
    bank.loaded = 0;
    if (len > PS2A_BANK_NAME_MAX) {
      scePrintf("Sound bank name longer than %d characters: \"%.*s\" is not loaded\n", PS2A_BANK_NAME_MAX, len, p);
    } else {
      char path[64];
      std::snprintf(path, sizeof path, "sfx/%.*s.sab", len, p);
      VKFileSystem *fs = vkpGame ? vkpGame->m_pFileSys : nullptr;
      VKFile *f = fs ? fs->OpenFile(path) : nullptr;
      if (f) PS2A_LoadBank(b, *f);
      if (fs) fs->CloseFile(f);
      if (plat::trace_on()) plat::trace("snd", "bank %d %s: %s", b, path, bank.loaded ? "loaded" : "not loaded");
    }
    VkPs_Sys.bank_entries++;
    p = end;
    if (*p == ' ') p++;
  }
  SetMasterVolume(1000);
  queue_plain(SOUND_CMD_RESUME_STREAMING);
  FlushIOPCommand(0);
  // Both random states restart at 1, so each level begins from the same point in the sequence.
  __vkrnd = 1;
  vkCRandNext = 1;
}

void PS2SoundSystem::OnStart() {
  if (!m_bInitialized) return;
  LoadBanks(world_bank_list());
}

void PS2SoundSystem::OnStop() {
  if (!m_bInitialized) return;
  // Streams and effects are silenced while their banks still exist; after PS2A_FreeBanks no handle
  // is valid.
  PS2A_StopAllStream();
  PS2A_StopAllSfx();
  PS2A_FreeBanks();
  queue_plain(SOUND_CMD_PAUSE_STREAMING);
  FlushIOPCommand(0);
}

// No separate object is created: the pointer handed back is the caller's own.
void *PS2SoundSystem::CreateSound(VKSfx *sfx) { return m_bInitialized ? sfx : nullptr; }

int PS2SoundSystem::Play(VKSfx *sfx, int) {
  if (!m_bInitialized || !banks_loaded() || !sfx) return 0;
  int b = sfx->bankno, n = sfx->fxno;
  // An object number above 255 would spill into the handle's bank bits. A bank that failed to load
  // still counts in bank_entries, hence the test of loaded.
  if (b < 0 || b >= VkPs_Sys.bank_entries || b >= VKPSS_BANKS || !object_number(n) || !VkPs_Bank[b].loaded) return 0;
  const VKPSS_AOBJ *o = PS2A_GetAobj(b, n);
  if (!o) return 0;
  int h;
  if (PS2A_bIsAobjMusic(o)) {
    bool ambient = PS2A_bIsStreamAmbient(n);
    // Tested before a handle is made, because PS2A_InitStreamTable would clear the flag and the
    // running track would be replaced.
    if (ambient && VkPs_Stream[1].isplaying) return 0;
    h = PS2A_CreateHandle(b, n, VKPSS_STREAM_VOICE + (ambient ? 1 : 0));
    PS2A_InitStreamTable(h);
    PS2A_PlayStream(h);
  } else {
    int v = PS2A_GetFreeVoice();
    h = PS2A_CreateHandle(b, n, v);
    PS2A_InitSfxTable(h);
    PS2A_PlaySfx(h);
  }
  return h;
}

int PS2SoundSystem::Play(VKSfx *sfx, const VKVect &pos, float range, int loop, float volume) {
  if (!m_bInitialized) return 0;
  int h = Play(sfx, loop);
  if (!PS2A_bIsHandleValid(h)) return 0;
  // The effect has already started at its object's stored volume and pan; this moves it to its
  // place. For other sounds pos, range and volume have no effect.
  if (positional_effect(h)) Move(h, pos, range, volume);
  return h;
}

int PS2SoundSystem::Move(int h, const VKVect &pos, float range, float volume) {
  if (!m_bInitialized || !banks_loaded() || !positional_effect(h)) return 0;
  // The position is relative to the listener, so its length is the distance. Volume 1, range 20
  // and distance 5 give 750; at the range or beyond the level is 0, and a range of 0 or less turns
  // the falloff off.
  float d = pos.GetLength();
  float level;
  if (range > 0.0f) level = d < range ? volume * 1000.0f * (1.0f - d / range) : 0.0f;
  else level = volume * 1000.0f;
  int pan = 0;
  // Taking the absolute angle makes front and back sound alike: a source along negative x gives
  // pan -100, one along z gives 0 and one along positive x gives 100. Very close to the listener
  // the direction means nothing, so pan stays 0.
  if (d > 0.001f) {
    int a = trunc_int(atan2f(pos.z, -pos.x) * 200.0f / VK_PI);
    pan = (a < 0 ? -a : a) - 100;
  }
  PS2A_SetVolumePanSfx(h, trunc_int(level), pan, 0);
  return 0;
}

int PS2SoundSystem::Stop(int h) {
  if (!m_bInitialized || !banks_loaded() || !PS2A_bIsHandleValid(h)) return 0;
  if (PS2A_bIsHandleMusic(h)) PS2A_StopStream(h);
  else PS2A_StopSfx(h);
  return 0;
}

int PS2SoundSystem::StopAll() {
  if (!m_bInitialized) return 0;
  PS2A_StopAllStream();
  PS2A_StopAllSfx();
  return 0;
}

int PS2SoundSystem::IsPlaying(int h) {
  if (!m_bInitialized || !banks_loaded() || !PS2A_bIsHandleValid(h)) return 0;
  return PS2A_bIsHandleMusic(h) ? PS2A_bIsPlayingStream(h) : PS2A_bIsPlayingSfx(h);
}

int PS2SoundSystem::SetVolume(int h, int volume) {
  if (m_bInitialized && banks_loaded() && PS2A_bIsHandleValid(h) && !PS2A_bIsHandleMusic(h))
    PS2A_SetVolumePanSfx(h, volume, PS2A_GetHandleAobj(h)->curr_pan, 0);
  return 0;
}

int PS2SoundSystem::SetPan(int h, int pan) {
  if (m_bInitialized && banks_loaded() && PS2A_bIsHandleValid(h) && !PS2A_bIsHandleMusic(h))
    PS2A_SetVolumePanSfx(h, PS2A_GetHandleAobj(h)->curr_volume, pan, 0);
  return 0;
}

int PS2SoundSystem::SetMasterVolume(int volume) {
  if (!m_bInitialized) return 0;
  for (int c = 0; c < 2; c++) {
    // Each core has its own pair of master registers; a volume of 1000 writes 16000.
    sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLL | c, volume * 16);
    sceSdRemote(1, SD_REMOTE_SET_PARAM, plat::SPU_MVOLR | c, volume * 16);
  }
  VkPs_Sys.mastervolume = volume;
  return 1;
}

int PS2SoundSystem::GetMasterVolume() { return m_bInitialized ? VkPs_Sys.mastervolume : 0; }

int PS2SoundSystem::SetStereo(int stereo) {
  if (!m_bInitialized) return 0;
  VkPs_Sys.soundspace = stereo;
  return 1;
}

int PS2SoundSystem::GetStereo() { return m_bInitialized ? VkPs_Sys.soundspace : 0; }

int PS2SoundSystem::SetSfxVolume(int volume) {
  if (!m_bInitialized) return 0;
  VkPs_Sys.sfxvolume = volume;
  PS2A_UpdateVolumeSfx();
  // The ambient stream is scaled by sfxvolume, so the streams need refreshing too.
  PS2A_UpdateVolumeStream();
  return 1;
}

int PS2SoundSystem::SetMusicVolume(int volume) {
  if (!m_bInitialized) return 0;
  VkPs_Sys.musicvolume = volume;
  PS2A_UpdateVolumeStream();
  return 1;
}

int PS2SoundSystem::PlayMusicTrack(int track) {
  if (!m_bInitialized || !music_bank() || !object_number(track)) return 0;
  return start_track(track, VKPSS_STREAM_VOICE + (PS2A_bIsStreamAmbient(track) ? 1 : 0));
}

int PS2SoundSystem::StopMusicTrack(int track) {
  if (!m_bInitialized || !music_bank()) return 0;
  // Stop leaves the slot's handle in place, so the loop can go on. The result is 1 even when no
  // slot holds the track.
  for (const VKPSS_STREAM &st : VkPs_Stream) {
    int h = st.handle;
    if (PS2A_bIsHandleValid(h) && PS2A_GetHandleNum(h) == track) Stop(h);
  }
  return 1;
}

int PS2SoundSystem::FadeOutStartMusic(int track) {
  if (!m_bInitialized || !music_bank() || !object_number(track)) return 0;
  // Both streams are cut at once, without a fade, before the new track starts.
  PS2A_StopAllStream();
  return start_track(track, VKPSS_STREAM_VOICE);
}

int PS2SoundSystem::PauseMusic() {
  if (!m_bInitialized || !music_bank()) return 0;
  for (int s = 0; s < VKPSS_STREAMS; s++) {
    // A pitch of 0 holds a voice still. Each slot also drives a second voice two above its first,
    // and ResumeMusic gives both the pitch saved here. The saved value is whatever the register
    // holds now, so pause and resume belong in pairs.
    VkPs_Stream[s]._pitch = sceSdRemote(1, SD_REMOTE_GET_PARAM, stream_pitch_id(VKPSS_STREAM_VOICE + s));
    sceSdRemote(1, SD_REMOTE_SET_PARAM, stream_pitch_id(VKPSS_STREAM_VOICE + s), 0);
    sceSdRemote(1, SD_REMOTE_SET_PARAM, stream_pitch_id(VKPSS_STREAM_VOICE + 2 + s), 0);
  }
  queue_plain(SOUND_CMD_PAUSE_STREAMING);
  FlushIOPCommand(0);
  return 1;
}

int PS2SoundSystem::ResumeMusic() {
  if (!m_bInitialized || !music_bank()) return 0;
  for (int s = 0; s < VKPSS_STREAMS; s++) {
    sceSdRemote(1, SD_REMOTE_SET_PARAM, stream_pitch_id(VKPSS_STREAM_VOICE + s), VkPs_Stream[s]._pitch);
    sceSdRemote(1, SD_REMOTE_SET_PARAM, stream_pitch_id(VKPSS_STREAM_VOICE + 2 + s), VkPs_Stream[s]._pitch);
  }
  queue_plain(SOUND_CMD_RESUME_STREAMING);
  FlushIOPCommand(0);
  return 1;
}

int PS2SoundSystem::FadeOutMusic(int limit) {
  if (!m_bInitialized || !banks_loaded()) return 0;
  // The limit is on the 1000 volume scale. Once there, the stream goes on playing at that level
  // until something stops it.
  set_fades(-kFade, limit);
  return 1;
}

int PS2SoundSystem::FadeInMusic() {
  if (!m_bInitialized || !banks_loaded()) return 0;
  // The target is full scale, not the object's own volume, so a track that started at 800 rises to
  // 1000.
  set_fades(kFade, 1000);
  return 1;
}

int PS2SoundSystem::IsMusicFading() {
  if (!m_bInitialized) return 0;
  // Update zeroes fade_status when the limit is reached, so a caller that polls this must keep
  // Update running.
  for (const VKPSS_STREAM &st : VkPs_Stream)
    if (PS2A_bIsHandleValid(st.handle) && st.isplaying == 1 && st.fade_status != 0) return 1;
  return 0;
}
