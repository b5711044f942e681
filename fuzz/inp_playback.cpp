// A recording from arbitrary bytes, played back to its end: every frame
// gives axes that a 4-bit step can give, the playback lasts exactly the
// length the records add up to, and nothing is read outside the file.
#include <cstddef>
#include <cstdint>

#include "PS2/inputrecording.h"
#include "VK/memfsys.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    vkpGame->m_pFileSys = &memFileSys;
    return true;
  }();
  (void)ready;
  if (size > 4096) return 0;
  MemFileItem item("fuzz.inp", data, (unsigned int)size);
  VKInput in(8);
  in.Init();
  VJInputPlayer play;
  if (play.Start("fuzz.inp")) {
    int64_t frames = 0;
    while (play.Step(in)) {
      frames++;
      for (int i = 0; i < VJINPUT_AXES; i++) {
        int v = in.GetAnalog(i);
        if (v < -16384 || v > 14336 || v % 2048 != 0) __builtin_trap();
      }
    }
    if (frames != VJInput__GetLength(data, (int)size)) __builtin_trap();
    play.Stop();
  } else if (size > 0) {
    __builtin_trap();
  }
  in.Exit();
  return 0;
}
