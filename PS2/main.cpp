// Program entry: start-up, the frame loop and shut-down.
#include <cstdint>

#include "platform/ee/launcher.h"

int main(int argc, char **argv) {
  uint16_t language = 0, aspect = 0, playmode = 0, to_inactive = 0, to_gameplay = 0;
  sceeDemoStart(argc, argv, &language, &aspect, &playmode, &to_inactive, &to_gameplay);
  plat::platform_init();
  sceeDemoEnd();
  return 0;
}
