// The console's file functions on two devices:
//
//  - "cdrom:" (also "cdrom0:") is the disc, served read-only from the disc
//    folder. Names come in the console's form "cdrom:\ROVEROZU\DATA\X.VKE;1":
//    '\' separates parts, a trailing ";1" (the disc's file version) is
//    dropped, and each part is matched against the folder's entries without
//    regard to case, since the console's names are upper case and the folder's
//    need not be.
//  - "host:" (also "host0:") is the development host's folder (screenshots,
//    recordings). Opening for writing with SCE_CREAT creates the folder and
//    any missing sub-folders.
//
// On both devices existing parts are matched without regard to case (an exact
// match wins; among several others the first in byte order). A name never
// leaves its device's folder: ".." parts, parts that name a drive or another
// device ("C:", "cdrom:"), a leading separator on the host device and
// symbolic links that lead outside fail as if the file did not exist. On the
// disc a leading separator is its root, as on the console.
//
// Results follow the console library: a descriptor (>= 0) or a byte count
// or position on success, a negative error number on failure.
#pragma once
#include <cstdint>
#include <string>

// Open flags.
enum {
  SCE_RDONLY = 0x0001,
  SCE_WRONLY = 0x0002,
  SCE_RDWR = 0x0003,
  SCE_CREAT = 0x0200,
  SCE_TRUNC = 0x0400,
};

// Seek origins.
enum { SCE_SEEK_SET = 0, SCE_SEEK_CUR = 1, SCE_SEEK_END = 2 };

int sceOpen(const char *name, int flags);
int sceClose(int fd);
// Reads at most n bytes; returns the count read (0 at the end of the file).
int sceRead(int fd, void *buf, int n);
// Writes n bytes; returns the count written.
int sceWrite(int fd, const void *buf, int n);
// Moves the position (whence SCE_SEEK_SET, SCE_SEEK_CUR or SCE_SEEK_END) and
// returns the new position; sceLseek(fd, 0, SCE_SEEK_END) gives the length.
int sceLseek(int fd, int offset, int whence);

namespace plat {

// Transfer rate of the disc drive. In virtual time a read from the disc
// waits the time the drive takes to deliver its bytes (about 4 MB/s, what
// the drive reads from a DVD on average), so long loads last in platform
// time as they do on the console: vertical blanks keep coming meanwhile.
constexpr uint64_t kDiscBytesPerSecond = 4000000;

// Error results (negative error numbers, as the console library returns).
enum : int {
  kIoErrNoEnt = -2,    // no such file (also: a name that would leave its folder)
  kIoErrIo = -5,       // the host refused the read or write
  kIoErrBadF = -9,     // not an open descriptor, or not open for this access
  kIoErrNoDev = -19,   // unknown device
  kIoErrIsDir = -21,   // the name is a folder
  kIoErrInval = -22,   // bad flags, count, origin or resulting position
  kIoErrMFile = -24,   // every descriptor is in use
  kIoErrRoFs = -30,    // writing to the disc
};

// At most this many files are open at once.
constexpr int kIoMaxOpenFiles = 32;

// The disc folder: --disc, or the folder "disc" beside the executable.
std::string disc_folder();

// Maps a device name onto the host file it stands for, as sceOpen would with
// these flags (creating host folders only when the flags write and create).
// Returns 0 and sets *path, or a negative error. When the name fails
// because a symbolic link on its way leads out of the device's folder, the
// link's own host path goes to *link_out (when given); it is left as it
// was otherwise.
int io_resolve(const char *name, int flags, std::string *path, std::string *link_out = nullptr);

// Closes every open file.
void io_reset();

// Observers of successful opens on the disc device: each is called with the
// name as the program gave it. The sound driver uses this to learn which
// music bank the program loaded.
using IoOpenObserver = void (*)(const char *name);
void io_add_open_observer(IoOpenObserver observer);

}  // namespace plat
