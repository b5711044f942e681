// The console sound system's tables and its PS2A operations: sound banks,
// handles, effect voices, the two stream slots and sample upload.
//
// Effects play on voices 0..19 of core 0 (stereo and positional effects also
// on the voice of the same number on core 1) through the sound-processor
// remote library; streams are played by the I/O-processor driver
// (PS2/ps2sdrv.h), slot s on core-0 voices 20 + s and 22 + s.
//
// A sound handle is (counter << 17) | (voice << 12) | ((bank & 0xFF) << 8) |
// (object & 0xFFFF): bits 17..31 the handle counter, 12..16 the voice (0..19
// effect voice, 20 stream slot 0, 21 stream slot 1), 8..11 the bank, 0..7
// the object. Handle 0 means no sound.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/vksound.h"

class VKFile;

constexpr int VKPSS_BANKS = 8;
constexpr int VKPSS_VOICES = 20;         // effect voices 0..19
constexpr int VKPSS_STREAMS = 2;         // slot 0 music, slot 1 ambient
constexpr int VKPSS_STREAM_VOICE = 20;   // voice of stream slot 0 (slot 1: 21)
constexpr int VKPSS_AOBJ_DATA = 20;      // sample indices of a sound object
constexpr int VKPSS_NAME = 50;           // bytes of a stream name in a bank file
constexpr int VKPSS_OBJECT_BYTES = 33;   // bytes of a sound object in a bank file
constexpr int VKPSS_VAG_HEADER = 48;
constexpr int VKPSS_START_MEM = 240656;  // first sound-memory address for samples
constexpr int VKPSS_STREAM_BUFFER = 20496;
constexpr int VKPSS_STREAM_BUFFER_SIZE = 55040;

// Sound-object mode flags.
enum : int32_t {
  VKPSS_MODE_NORMAL = 0x01,
  VKPSS_MODE_STEREO = 0x02,
  VKPSS_MODE_EMITTER = 0x04,
  VKPSS_MODE_MUSIC = 0x08,
  VKPSS_MODE_3D = 0x80,
};

struct VKPSS_SYS {
  int32_t bank_entries;  // banks of the level, also those whose file was missing
  int32_t bank_music;    // index of the music bank, -1 when none
  int32_t freemem;       // next free sound-memory address for samples
  int32_t startmem;
  int32_t mastervolume;  // 0..1000
  int32_t sfxvolume;
  int32_t musicvolume;
  int32_t soundspace;    // stereo mode as stored
};

struct VKPSS_AOBJ {
  int8_t volume;    // 0..100
  int8_t variance;
  int8_t loop;
  int8_t fxsend;
  int8_t mode;
  int8_t falloff;
  int32_t e_freq;
  int8_t e_depth;
  int8_t m_tidx;
  int8_t datalen;   // number of sample variants in data
  int8_t data[VKPSS_AOBJ_DATA];
  int32_t curr_volume;  // 0..1000
  int32_t curr_pan;     // -100..100
};

struct VKPSS_DATA {
  char name[VKPSS_NAME + 1];  // stream name (music bank), always terminated
  int32_t ptr;     // sound-memory address of the sample's ADPCM data; -1: not uploaded
  int32_t length;  // bytes of the stored sample file, header included
  int32_t freq;    // voice pitch of the sample
};

struct VKPSS_BANK {
  int32_t aobj_entries;
  int32_t data_entries;  // -1 until read
  int32_t loaded;        // 1 once the file was read
  std::vector<VKPSS_AOBJ> aobj;
  std::vector<VKPSS_DATA> data;
};

struct VKPSS_VOICE {
  int32_t handle;
  int32_t isplaying;
  int32_t data[2];  // sample indices last started on the voice
};

struct VKPSS_STREAM {
  int32_t handle;
  int32_t isplaying;
  int32_t play_status;  // the driver's key state at the last query was "on"
  int32_t isambient;
  int32_t fade_limit;
  int32_t fade_status;  // 0 none, -33 fading down, 33 fading up
  int32_t _pitch;       // pitch saved by PauseMusic
  int32_t curr_volume;
};

extern VKPSS_SYS VkPs_Sys;
extern VKPSS_BANK VkPs_Bank[VKPSS_BANKS];
extern VKPSS_VOICE VkPs_Voice[VKPSS_VOICES];
extern VKPSS_STREAM VkPs_Stream[VKPSS_STREAMS];
extern uint32_t VKPSS_handlecnt;

// Set by the game: nonzero while a demo level runs (effect variants then
// follow the handle counter instead of the engine's random generator).
extern int (*PS2A_IsDemoGame)();

// Handles.
int PS2A_CreateHandle(int bank, int object, int voice);
unsigned int PS2A_GetHandleTimestamp(int h);
int PS2A_GetHandleVoice(int h);
int PS2A_GetHandleBank(int h);
int PS2A_GetHandleNum(int h);
VKPSS_AOBJ *PS2A_GetAobj(int bank, int i);
VKPSS_DATA *PS2A_GetData(int bank, int i);
VKPSS_AOBJ *PS2A_GetHandleAobj(int h);
int PS2A_bIsHandleValid(int h);

// Object tests and their handle forms.
int PS2A_bIsAobjMusic(const VKPSS_AOBJ *o);
int PS2A_bIsAobjSfxNormal(const VKPSS_AOBJ *o);
int PS2A_bIsAobjSfxStereo(const VKPSS_AOBJ *o);
int PS2A_bIsAobjSfxEmitter(const VKPSS_AOBJ *o);
int PS2A_bIsAobj3D(const VKPSS_AOBJ *o);
int PS2A_bIsAobjLoop(const VKPSS_AOBJ *o);
int PS2A_bIsHandleMusic(int h);
int PS2A_bIsHandleSfxNormal(int h);
int PS2A_bIsHandleSfxStereo(int h);
int PS2A_bIsHandleSfxEmitter(int h);
int PS2A_bIsHandle3D(int h);
int PS2A_bIsHandleLoop(int h);
// Object numbers 11..16 and 49..69 are ambient streams (slot 1).
int PS2A_bIsStreamAmbient(int object);

// Effects.
void PS2A_InitSfxTable(int h);
int PS2A_GetFreeVoice();
void PS2A_PlaySfx(int h);
void PS2A_StopSfx(int h);
void PS2A_StopAllSfx();
int PS2A_bIsPlayingSfx(int h);
void PS2A_SetVolumePanSfx(int h, int volume, int pan, int force);
void PS2A_SetVolumeChan(int left, int right, int voice, int core, int music);
void PS2A_UpdateVolumeSfx();

// Streams.
void PS2A_InitStreamTable(int h);
void PS2A_PlayStream(int h);
void PS2A_StartStream(int h, int slot);
void PS2A_StopStream(int h);
void PS2A_StopAllStream();
int PS2A_bIsPlayingStream(int h);
void PS2A_SetVolumeStream(int h, int volume, int force);
void PS2A_UpdateVolumeStream();

// Samples.
int PS2A_GetPitch(const char *vag);
// Uploads the sample file in `buf` (aligned to 64 bytes, `length` bytes with
// the header) to sound memory at freemem; the address, or -1 when it cannot
// be placed there.
int PS2A_Transfer(char *buf, int length);
int EELoadVAG(const char *path);
void PS2A_Debug(const char *what, int value, const char *where, bool fatal);

// Banks.
// Reads bank b from an open bank file: type, stream names, sound objects and
// samples (uploaded at once). 1 when the whole file was read; 0 when it was
// cut short or holds impossible counts, and the bank then stays unloaded.
int PS2A_LoadBank(int b, VKFile &file);
// Releases every bank, the last first, and empties the bank table.
void PS2A_FreeBanks();

// ---- The console sound system ----


constexpr int PS2A_BANK_LIST_MAX = 255;  // characters of a level's bank list
constexpr int PS2A_BANK_NAME_MAX = 55;   // characters of one bank name

class PS2SoundSystem : public VKSoundSystem {
 public:
  using VKSoundSystem::Play;
  int Init() override;
  void Exit() override;
  void OnStart() override;
  void OnStop() override;
  void Update() override;
  void *CreateSound(VKSfx *sfx) override;
  int Play(VKSfx *sfx, int loop) override;
  int Play(VKSfx *sfx, const VKVect &pos, float range, int loop, float volume) override;
  int Move(int h, const VKVect &pos, float range, float volume) override;
  int Stop(int h) override;
  int StopAll() override;
  int IsPlaying(int h) override;
  int SetVolume(int h, int volume) override;
  int SetMasterVolume(int volume) override;
  int GetMasterVolume() override;
  int SetPan(int h, int pan) override;
  int GetStereo() override;
  int SetStereo(int stereo) override;
  int PauseMusic() override;
  int ResumeMusic() override;
  int PlayMusicTrack(int track) override;
  int StopMusicTrack(int track) override;
  int FadeOutStartMusic(int track) override;
  int SetMusicVolume(int volume) override;
  int SetSfxVolume(int volume) override;
  int FadeInMusic() override;
  int FadeOutMusic(int limit) override;
  int IsMusicFading() override;

  // OnStart's work once the level's bank list is known (null: the level has
  // none): loads the banks named in it, sets the master volume, resumes
  // streaming and resets the engine's random generator.
  void LoadBanks(const char *list);
};

// The one console sound system.
extern PS2SoundSystem vkPS2SoundSystem;
