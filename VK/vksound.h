// The engine's sound interface: effects, positional sounds, music streams and
// volumes, reached through the global vkSoundSystem.
//
// Conventions: a sound handle is a 32-bit int naming one playing sound, 0 for
// none; positions given to the positional operations are relative to the
// viewer (the world position times the game's view matrix), so positive x is
// heard on the right; range is a distance in world units; volumes are 0..1000
// and pan -100 (left) .. 100 (right). A music track is an object number of
// the level's music bank.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKSfx;
class VKCacheID;

class VKSoundSystem {
 public:
  int m_bInitialized;   // 1 once Init succeeded, 0 before and after Exit
  int m_bSoundPresent;  // 0 after construction
  int m_bSoundOn;       // 1 after construction

  // Makes this object the sound system (vkSoundSystem).
  VKSoundSystem();

  // The 40 operations, in slot order, with the interface's own results.
  virtual int Init() = 0;                                                     // 1
  virtual void Exit() = 0;                                                    // 2
  virtual void OnStart() {}                                                   // 3
  virtual void OnStop() { StopAll(); }                                        // 4
  virtual void OnRestore() { StopAll(); }                                     // 5
  virtual void Update() {}                                                    // 6
  virtual void *CreateSound(VKSfx *) { return nullptr; }                      // 7
  virtual int DeleteSound(VKSfx *) { return 1; }                              // 8
  virtual int Play(VKSfx *, int) { return 1; }                                // 9
  virtual int Play(VKSfx *, const VKVect &, float, int, float) { return 1; }  // 10
  virtual int Move(int, const VKVect &, float, float) { return 1; }           // 11
  virtual int Stop(int) { return 1; }                                         // 12
  virtual int StopAll() { return 1; }                                         // 13
  virtual int IsPlaying(int) { return 0; }                                    // 14
  virtual int GetPosition(int) { return 0; }                                  // 15
  virtual int SetFrequency(int, int) { return 1; }                            // 16
  virtual int SetVolume(int, int) { return 1; }                               // 17
  virtual int SetMasterVolume(int) { return 1; }                              // 18
  virtual int GetMasterVolume() { return 1000; }                              // 19
  virtual int SetPan(int, int) { return 1; }                                  // 20
  virtual int GetStereo() { return 1; }                                       // 21
  virtual int SetStereo(int) { return 1; }                                    // 22
  virtual int PlayMusic(int) { return 1; }                                    // 23
  virtual int StopMusic() { return 1; }                                       // 24
  virtual int PauseMusic() { return 1; }                                      // 25
  virtual int ResumeMusic() { return 1; }                                     // 26
  virtual int PlayMusicTrack(int) { return 1; }                               // 27
  virtual int StopMusicTrack(int) { return 1; }                               // 28
  virtual int FadeOutStartMusic(int) { return 1; }                            // 29
  virtual int SetMusicVolume(int) { return 1; }                               // 30
  virtual int SetSfxVolume(int) { return 1; }                                 // 31
  virtual int GetMusicVolume() { return 1000; }                               // 32
  virtual int GetSfxVolume() { return 1000; }                                 // 33
  virtual int FadeInMusic() { return 1; }                                     // 34
  virtual int FadeOutMusic(int) { return 1; }                                 // 35
  virtual int IsMusicFading() { return 0; }                                   // 36
  virtual int PlayCDTrack(int, int) { return 1; }                             // 37
  virtual int StopCD() { return 1; }                                          // 38
  virtual int SetCDVolume(int) { return 1; }                                  // 39
  virtual int IsCDPlaying() { return 0; }                                     // 40

  int IsInitialized() const { return m_bInitialized; }
  int SoundPresent() const { return m_bSoundPresent; }

 protected:
  // No virtual destructor: the sound system is a static object that is never
  // deleted through this interface.
  ~VKSoundSystem() = default;
};

// The sound system (the last one constructed).
extern VKSoundSystem *vkSoundSystem;
