// The disc library's start-up calls. The disc itself is a folder read through
// the "cdrom:" device of the file functions (platform/io/io.h); these calls
// only record the mode they were given.
#pragma once

// Initialises the disc drive in `mode`; returns 1 (ready).
int sceCdInit(int mode);
// Sets the media mode (1 CD, 2 DVD); returns 1.
int sceCdMmode(int media);

namespace plat {

// The last values given (-1 before the first call).
int cd_init_mode();
int cd_media_mode();
void cd_reset();

}  // namespace plat
