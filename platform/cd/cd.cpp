/*
 * Keeps the last drive and media modes in one shared record, which the plat functions read back or
 * reset.
 */
#include "platform/cd/cd.h"

#include "platform/ee/trace.h"

namespace {
// The modes the program set (-1: not yet).
struct CdState {
  int init_mode = -1;
  int media_mode = -1;
};
CdState g_cd;
}  // namespace

int sceCdInit(int mode) {
  g_cd.init_mode = mode;
  plat::trace("cd", "init %d", mode);
  return 1;
}

int sceCdMmode(int media) {
  g_cd.media_mode = media;
  plat::trace("cd", "media mode %d", media);
  return 1;
}

namespace plat {

int cd_init_mode() { return g_cd.init_mode; }
int cd_media_mode() { return g_cd.media_mode; }

// Assigning a fresh record brings back both -1 defaults.
void cd_reset() { g_cd = CdState{}; }

}  // namespace plat
