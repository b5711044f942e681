#include "platform/cd/cd.h"

#include "platform/ee/trace.h"

namespace {
int g_init_mode = -1;
int g_media_mode = -1;
}  // namespace

int sceCdInit(int mode) {
  g_init_mode = mode;
  plat::trace("cd", "init %d", mode);
  return 1;
}

int sceCdMmode(int media) {
  g_media_mode = media;
  plat::trace("cd", "media mode %d", media);
  return 1;
}

namespace plat {

int cd_init_mode() { return g_init_mode; }
int cd_media_mode() { return g_media_mode; }

void cd_reset() {
  g_init_mode = -1;
  g_media_mode = -1;
}

}  // namespace plat
