// Sound resources: the effect VKSfx ("GSFX"), the sample VKSample ("GSMP")
// and the music resource VKMusicRes ("GMUS"). On this console an effect
// names one object of a loaded sound bank by bank and object number; the
// other fields are kept for other sound systems.
#pragma once
#include <cstdint>

class VKFile;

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

  void *GetHwSfx() const { return hwSfx; }
};
