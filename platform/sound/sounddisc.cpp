/*
 * Gives the sound driver its disc files, either from a map in memory or from the host folder
 * behind the disc device. Both are addressed by the plain form that disc_path makes of a program's
 * file name. The folder version turns that form back into a device name and lets the I/O layer
 * find the host file, anew for each call.
 */
#include "platform/sound/sounddisc.h"

#include <cstring>
#include <fstream>

#include "platform/io/io.h"

namespace plat {

void MemorySoundDisc::put(const std::string &path, std::vector<uint8_t> bytes) {
  // Keys are stored in disc_path form, while size() and read() look up the path exactly as given.
  files_[disc_path(path)] = std::move(bytes);
}

int64_t MemorySoundDisc::size(const std::string &path) {
  auto it = files_.find(path);
  return it == files_.end() ? -1 : (int64_t)it->second.size();
}

bool MemorySoundDisc::read(const std::string &path, uint64_t offset, void *dst, uint32_t size) {
  reads++;
  auto it = files_.find(path);
  if (it == files_.end()) return false;
  const std::vector<uint8_t> &f = it->second;
  // Subtracting avoids a sum that could wrap: in a 100-byte file, 8 bytes at offset 96 fail
  // because only 4 remain.
  if (offset > f.size() || size > f.size() - offset) return false;
  if (size) std::memcpy(dst, f.data() + offset, size);
  return true;
}

std::string disc_path(const std::string &program_path) {
  std::string p = program_path;
  size_t colon = p.find(':');
  // A colon marks a device only when it stands before the first separator.
  if (colon != std::string::npos && p.find_first_of("/\\") > colon) p = p.substr(colon + 1);
  size_t semi = p.rfind(';');
  if (semi != std::string::npos) p = p.substr(0, semi);
  std::string out;
  std::string part;
  bool first = true;
  auto flush = [&]() -> bool {
    std::string s;
    s.swap(part);
    if (s.empty() || s == ".") return true;
    if (s == "..") return false;
    bool was_first = first;
    first = false;
    // Only a leading game folder is dropped; the same name deeper in the path stays.
    if (was_first && s == "roverozu") return true;
    if (!out.empty()) out += '/';
    out += s;
    return true;
  };
  for (char c : p) {
    if (c == '/' || c == '\\') {
      if (!flush()) return "";
    } else {
      part += (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
  }
  if (!flush()) return "";
  return out;
}

}  // namespace plat

namespace plat {
namespace {

// Host file behind a disc path ("sfx/x.sab" -> the folder's ROVEROZU/SFX/X.SAB).
bool host_file(const std::string &path, std::string *host) {
  if (path.empty()) return false;
  std::string name = "cdrom:\\ROVEROZU\\";
  for (char c : path) name += c == '/' ? '\\' : c;
  return io_resolve(name.c_str(), SCE_RDONLY, host) == 0;
}

}  // namespace

int64_t FolderSoundDisc::size(const std::string &path) {
  std::string host;
  if (!host_file(path, &host)) return -1;
  std::ifstream f(host, std::ios::binary | std::ios::ate);
  return f ? (int64_t)f.tellg() : -1;
}

bool FolderSoundDisc::read(const std::string &path, uint64_t offset, void *dst, uint32_t size) {
  std::string host;
  if (!host_file(path, &host)) return false;
  std::ifstream f(host, std::ios::binary);
  // The seek also fails when the file did not open, so both cases end here.
  if (!f.seekg((std::streamoff)offset)) return false;
  f.read((char *)dst, size);
  return (uint32_t)f.gcount() == size;
}

}  // namespace plat
