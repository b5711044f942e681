// How the sound and stream driver reads the disc.
//
// The driver reads two kinds of disc file itself: the music bank that the
// program opens (to learn the stream names behind the object numbers it is
// sent) and the stream files named there ("sfx/<name>"). It reads them
// through a SoundDisc, by disc path: lower case, '/' separated, relative to
// the disc's game folder ("sfx/level1.sab").
//
// Wiring: when the driver's module loads, it reads the disc folder
// (FolderSoundDisc) unless a test installed a disc of its own (for example a
// MemorySoundDisc), and it watches every disc file the program opens
// (platform/io's open observers).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat {

class SoundDisc {
 public:
  virtual ~SoundDisc() = default;
  // Size of the file in bytes, or -1 when there is none.
  virtual int64_t size(const std::string &path) = 0;
  // Reads `size` bytes at `offset`; false when they are not all there.
  virtual bool read(const std::string &path, uint64_t offset, void *dst, uint32_t size) = 0;
};

// Files held in memory, by disc path.
class MemorySoundDisc : public SoundDisc {
 public:
  void put(const std::string &path, std::vector<uint8_t> bytes);
  int64_t size(const std::string &path) override;
  bool read(const std::string &path, uint64_t offset, void *dst, uint32_t size) override;
  int reads = 0;  // read calls so far

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};

// The disc folder, read through the disc device's name mapping (so the same
// case-insensitive matching and the same refusal of names that would leave
// the folder apply).
class FolderSoundDisc : public SoundDisc {
 public:
  int64_t size(const std::string &path) override;
  bool read(const std::string &path, uint64_t offset, void *dst, uint32_t size) override;
};

// A path as the program names it ("cdrom0:\ROVEROZU\SFX\LEVEL1.SAB;1",
// "sfx/level1.sab") as a disc path ("sfx/level1.sab"): device and version
// dropped, '/' separators, lower case, the game folder removed. An empty
// result when it is not a safe relative path (a ".." part, say).
std::string disc_path(const std::string &program_path);

}  // namespace plat
