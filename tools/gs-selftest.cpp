// Draws the GS self-test picture headless and writes it as a PNG file.
//   gs-selftest OUT.png
#include <cstdio>

#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/ee/launcher.h"
#include "tools/lib/gs_selftest_scene.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gs-selftest OUT.png\n");
    return 2;
  }
  plat_options().headless = true;
  plat::clock_init(plat::ClockMode::Virtual);
  tools::gs_selftest_draw();
  plat::wait_next_event();  // the first vertical blank shows the picture
  if (!plat::display_write_png(argv[1], plat::display_picture())) {
    std::fprintf(stderr, "gs-selftest: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
