// The engine's sound interface. The program plays, moves and stops sound
// effects, streams music and sets volumes only through these 40 virtual
// operations (in slot order below), reached through the global
// vkSoundSystem; the base class gives each its default result. A handle is a
// 32-bit int naming one playing sound (0: none); volumes run 0 to 1000, pan
// -100 to 100; positions given to the positional operations are relative to
// the viewer.
//
// A sound system registers itself: its constructor sets vkSoundSystem, so
// the last one constructed is the one in use.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKCacheID;
class VKSfx;

class VKSoundSystem {
 public:
  int32_t m_bInitialized = 0;
  int32_t m_bSoundPresent = 0;
  int32_t m_bSoundOn = 1;

  VKSoundSystem();
  VKSoundSystem(const VKSoundSystem &) = delete;
  VKSoundSystem &operator=(const VKSoundSystem &) = delete;

  // Slots 1 to 40.
  virtual int Init() = 0;
  virtual void Exit() = 0;
  virtual void OnStart() {}
  virtual void OnStop() { StopAll(); }
  virtual void OnRestore() { StopAll(); }
  virtual void Update() {}
  virtual void *CreateSound(VKSfx *) { return nullptr; }
  virtual int DeleteSound(VKSfx *) { return 1; }
  virtual int Play(VKSfx *, int) { return 1; }
  virtual int Play(VKSfx *, const VKVect &, float, int, float) { return 1; }
  virtual int Move(int, const VKVect &, float, float) { return 1; }
  virtual int Stop(int) { return 1; }
  virtual int StopAll() { return 1; }
  virtual int IsPlaying(int) { return 0; }
  virtual int GetPosition(int) { return 0; }
  virtual int SetFrequency(int, int) { return 1; }
  virtual int SetVolume(int, int) { return 1; }
  virtual int SetMasterVolume(int) { return 1; }
  virtual int GetMasterVolume() { return 1000; }
  virtual int SetPan(int, int) { return 1; }
  virtual int GetStereo() { return 1; }
  virtual int SetStereo(int) { return 1; }
  virtual int PlayMusic(int) { return 1; }
  virtual int StopMusic() { return 1; }
  virtual int PauseMusic() { return 1; }
  virtual int ResumeMusic() { return 1; }
  virtual int PlayMusicTrack(int) { return 1; }
  virtual int StopMusicTrack(int) { return 1; }
  virtual int FadeOutStartMusic(int) { return 1; }
  virtual int SetMusicVolume(int) { return 1; }
  virtual int SetSfxVolume(int) { return 1; }
  virtual int GetMusicVolume() { return 1000; }
  virtual int GetSfxVolume() { return 1000; }
  virtual int FadeInMusic() { return 1; }
  virtual int FadeOutMusic(int) { return 1; }
  virtual int IsMusicFading() { return 0; }
  virtual int PlayCDTrack(int, int) { return 1; }
  virtual int StopCD() { return 1; }
  virtual int SetCDVolume(int) { return 1; }
  virtual int IsCDPlaying() { return 0; }

  int IsInitialized() const { return m_bInitialized; }
  int SoundPresent() const { return m_bSoundPresent; }
  // The effect of a cache id (none for id 0) played through slot 9 or 10 of
  // vkSoundSystem.
  int Play(VKCacheID &id, int loop);
  int Play(VKCacheID &id, const VKVect &pos, float range, int loop, float volume);
  // The effect of a cache id played at a world position: the position is
  // carried into view space by the game object's view matrix, then slot 10
  // of vkSoundSystem is called with the volume factor 1.0.
  int PlayAbs(VKCacheID &id, const VKVect &pos, float range, int loop);
  // A playing positional sound moved to a world position the same way, then
  // slot 11 of vkSoundSystem with the volume factor 1.0.
  int MoveAbs(int handle, const VKVect &pos, float range);

 protected:
  // No sound system is destroyed through this interface; one that goes away
  // stops being the one in use.
  ~VKSoundSystem();
};

extern VKSoundSystem *vkSoundSystem;

// The sound system that plays nothing: Init succeeds and every other
// operation keeps the base result.
class VKNullSoundSystem : public VKSoundSystem {
 public:
  int Init() override {
    m_bInitialized = 1;
    return 1;
  }
  void Exit() override { m_bInitialized = 0; }
};
