// Sound resources: the effect VKSfx ("GSFX"), the sample VKSample ("GSMP")
// and the music resource VKMusicRes ("GMUS"). On this console an effect
// names one object of a loaded sound bank by bank and object number; the
// other fields are kept for other sound systems, and samples and music
// resources carry no usable data.
#pragma once
#include <cstdint>

class VKFile;

constexpr int VKSFX_VERSION = 19990413;
constexpr int VKSAMPLE_VERSION = 19990413;
constexpr int VKMUSIC_VERSION = 19980414;

class VKSfx {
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

  // Reads the body (version, bank and object, the stored fields and the
  // trailing list), skips any nested chunks, then asks the sound system for
  // its handle on the effect. A wrong version is a fatal load error.
  int Load(VKFile &file);
  void *GetHwSfx() const { return hwSfx; }
};

class VKSample {
 public:
  int format = 0;
  int bufsize = 0;
  uint8_t *buf = nullptr;  // never filled on this console
  int beginloop = 0;
  int endloop = 0;

  ~VKSample();
  int Load(VKFile &file);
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

class VKMusicRes {
 public:
  int bufsize = 0;
  uint8_t *buf = nullptr;  // never filled

  int Load(VKFile &file);
};
