// Sound resources, sound bricks and sound acts.
//
// Resources: the effect VKSfx ("GSFX"), the sample VKSample ("GSMP") and the
// music resource VKMusicRes ("GMUS"). On this console an effect names one
// object of a loaded sound bank by bank and object number; the other fields
// are kept for other sound systems, and samples and music resources carry no
// usable data.
//
// Bricks: VKSound, a positional emitter that plays its effect at its own
// position while the viewer is within range, keeps it placed in the draw pass,
// stops it when the viewer leaves the range and restarts a looping one when
// the viewer comes back; VKMusic, a music resource holder. Acts: VKPlaySound
// and VKStopSound on a VKSound, VKPlaySfx (an effect without position for as
// long as the act is active), VKPlayMusic and VKStopMusic on a VKMusic, and
// VKPlayCDTrack.
#pragma once
#include <cstdint>

#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkbricks.h"
#include "VK/vkprop.h"
#include "VK/vkres.h"

class VKFile;

// Class ids as the resource chunk names them.
constexpr int32_t VKSFX_CLASSID = VKChunkTag("GSFX");
constexpr int32_t VKSAMPLE_CLASSID = VKChunkTag("GSMP");
constexpr int32_t VKMUSIC_CLASSID = VKChunkTag("GMUS");

constexpr int VKSFX_VERSION = 19990413;
constexpr int VKSAMPLE_VERSION = 19990413;
constexpr int VKMUSIC_VERSION = 19980414;

class VKSfx : public VKResource {
 public:
  void *hwSfx = nullptr;  // what the sound system's CreateSound returned
  int priority = 0;
  int freq = 22050;
  int volume = 1000;
  int pan = 0;
  int filter = 1000;
  int variance = 0;
  int loop = 0;
  int mode = 0;
  int fxsend[16] = {};
  int bankno = -1;  // index in the level's bank list; negative: none
  int fxno = -1;    // object number in that bank; negative: none

  // Tells the sound system the effect goes away.
  ~VKSfx() override;
  // Reads the body (version, bank and object, the stored fields and the
  // trailing list), skips any nested chunks, then asks the sound system for
  // its handle on the effect. A wrong version is a fatal load error.
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKSFX_CLASSID; }
  void *GetHwSfx() const { return hwSfx; }
};

class VKSample : public VKResource {
 public:
  int format = 0;
  int bufsize = 0;
  uint8_t *buf = nullptr;  // never filled on this console
  int beginloop = 0;
  int endloop = 0;

  ~VKSample() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKSAMPLE_CLASSID; }
  int GetFormat() const { return format; }
  void SetFormat(int f) { format = f; }
  int GetSize() const { return bufsize; }
  uint8_t *GetBuf() const { return buf; }
  int GetLoopBegin() const { return beginloop; }
  int GetLoopEnd() const { return endloop; }
  void SetLoop(int begin, int end) {
    beginloop = begin;
    endloop = end;
  }
};

class VKMusicRes : public VKResource {
 public:
  int bufsize = 0;
  uint8_t *buf = nullptr;  // never filled

  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKMUSIC_CLASSID; }
};

// The factories the resource cache creates the three classes with.
class VKSfxFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKSfx"; }
  int32_t GetClassId() override { return VKSFX_CLASSID; }
  VKResource *Create() override { return new VKSfx; }
};
class VKSampleFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKSample"; }
  int32_t GetClassId() override { return VKSAMPLE_CLASSID; }
  VKResource *Create() override { return new VKSample; }
};
class VKMusFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMusicRes"; }
  int32_t GetClassId() override { return VKMUSIC_CLASSID; }
  VKResource *Create() override { return new VKMusicRes; }
};
extern VKSfxFactory vkSfxFactory;
extern VKSampleFactory vkSampleFactory;
extern VKMusFactory vkMusFactory;

// The effect a cache id names: null for id 0, an empty slot or another class.
VKSfx *VKGetSfx(const VKCacheID &id);

// ---- Bricks ----

#define VK_SOUND_FIELDS(X)         \
  X(VKPropResource, m_SfxID, )     \
  X(VKPropReal, m_Range, 1000.0f)  \
  X(VKPropReal, m_Volume, 0.2f)

class VKSound : public VKLibBrick {
 public:
  VK_SOUND_FIELDS(VK_FIELD_DECLARE)
  int m_hSfx = 0;   // handle of the playing effect, 0 for none
  int m_bLoop = 0;  // the loop flag of the last PlaySound

  VKSound();
  ~VKSound() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Draws nothing: keeps the playing effect placed, stops it out of range
  // and restarts a looping one back in range.
  void Render(VKMatrix &m) override;

  // Plays the effect at the brick's position when the viewer is within
  // range, unless a looping effect of the brick still plays; the loop flag
  // is kept in every case.
  void PlaySound(int loop);
  void StopSound();
  VKSfx *GetSfx() const;

 private:
  // The brick's position relative to the viewer and its distance.
  VKVect ViewPosition(float &distance);
};

class VKSoundProps : public VKBrickProps {
 public:
  VK_SOUND_FIELDS(VK_FIELD_DECLARE)
  VKSoundProps();
};

class VKMusic : public VKLibBrick {
 public:
  VKPropResource m_MusicID;

  ~VKMusic() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Play();
  void Stop();
};

class VKMusicProps : public VKBrickProps {
 public:
  VKPropResource m_MusicID;
};

class VKSoundFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKSound"; }
  VKBrick *Create() override { return new VKSound; }
  VKBrickProps *CreateProps() override { return new VKSoundProps; }
  VKBrickFactory *GetBase() override { return VKLibBrick::Factory(); }
};
class VKMusicFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKMusic"; }
  VKBrick *Create() override { return new VKMusic; }
  VKBrickProps *CreateProps() override { return new VKMusicProps; }
  VKBrickFactory *GetBase() override { return VKLibBrick::Factory(); }
};
extern VKSoundFactory VKSoundFactoryInstance;
extern VKMusicFactory VKMusicFactoryInstance;

// ---- Acts ----

class VKPlaySound : public VKAct {
 public:
  VKPropIntList m_bLoop;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class VKPlaySoundProps : public VKActProps {
 public:
  VKPropIntList m_bLoop;
};

class VKStopSound : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class VKPlaySfx : public VKAct {
 public:
  VKPropResource m_Sfx;
  VKPropIntList m_bLoop;
  int m_hSfx = 0;  // handle of the effect started at activation
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};
class VKPlaySfxProps : public VKActProps {
 public:
  VKPropResource m_Sfx;
  VKPropIntList m_bLoop;
};

class VKPlayMusic : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class VKStopMusic : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class VKPlayCDTrack : public VKAct {
 public:
  VKPropInt m_nTrack;
  VKPropIntList m_bLoop;
  VKPlayCDTrack();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class VKPlayCDTrackProps : public VKActProps {
 public:
  VKPropInt m_nTrack;
  VKPropIntList m_bLoop;
  VKPlayCDTrackProps();
};

// Factory of an act class: its name, instance and template classes and the
// factory of its owner brick class.
template <class Act, class Props>
class VKSoundActFactory : public VKActFactory {
 public:
  VKSoundActFactory(const char *name, VKBrickFactory *owner) : m_szName(name), m_pOwner(owner) {}
  const char *GetClassName() override { return m_szName; }
  VKAct *Create() override { return new Act; }
  VKActProps *CreateProps() override { return new Props; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
  VKBrickFactory *GetOwner() override { return m_pOwner; }

 private:
  const char *m_szName;
  VKBrickFactory *m_pOwner;
};
extern VKSoundActFactory<VKPlaySound, VKPlaySoundProps> VKPlaySoundFactoryInstance;
extern VKSoundActFactory<VKStopSound, VKActProps> VKStopSoundFactoryInstance;
extern VKSoundActFactory<VKPlaySfx, VKPlaySfxProps> VKPlaySfxFactoryInstance;
extern VKSoundActFactory<VKPlayMusic, VKActProps> VKPlayMusicFactoryInstance;
extern VKSoundActFactory<VKStopMusic, VKActProps> VKStopMusicFactoryInstance;
extern VKSoundActFactory<VKPlayCDTrack, VKPlayCDTrackProps> VKPlayCDTrackFactoryInstance;
