// Device names from outside (level lists, config files) must never resolve to
// a file outside the disc or host folder, nor crash the resolver.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ee/launcher.h"
#include "platform/io/io.h"

namespace fs = std::filesystem;

namespace {

struct Roots {
  fs::path base;
  std::string disc, host;
  Roots() {
    base = fs::temp_directory_path() / ("zuvo-fuzz-io-" + std::to_string(::getpid()));
    fs::create_directories(base / "disc/ROVEROZU/DATA");
    fs::create_directories(base / "host/demo");
    fs::create_directories(base / "outside");
    std::error_code ec;
    fs::create_directory_symlink(base / "outside", base / "disc/ROVEROZU/OUT", ec);
    fs::create_directory_symlink("DATA", base / "disc/ROVEROZU/IN", ec);
    fs::create_symlink(base / "outside", base / "host/out", ec);
    for (const char *f : {"disc/ROVEROZU/DATA/reef01.vke", "host/demo/A.INP", "outside/secret"})
      std::fclose(std::fopen((base / f).c_str(), "w"));
    disc = fs::canonical(base / "disc").string();
    host = fs::canonical(base / "host").string();
    plat_options().disc = disc;
    plat_options().host = host;
  }
  ~Roots() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

bool under(const std::string &path, const std::string &root) {
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Roots roots;
  std::string name((const char *)data, size);
  name = name.c_str();  // up to the first NUL, as the console sees it
  std::string path;
  if (plat::io_resolve(name.c_str(), SCE_RDONLY, &path) == 0 && !under(path, roots.disc) && !under(path, roots.host))
    std::abort();
  int fd = sceOpen(name.c_str(), SCE_RDONLY);
  if (fd >= 0) sceClose(fd);
  return 0;
}
