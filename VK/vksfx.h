// Sound resources: the effect VKSfx ("GSFX"), the sample VKSample ("GSMP")
// and the music resource VKMusicRes ("GMUS"). On this console an effect
// names one object of a loaded sound bank by bank and object number; the
// other fields are kept for other sound systems, and samples and music
// resources carry no usable data.
#pragma once
#include <cstdint>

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
