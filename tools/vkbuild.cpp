// vkbuild --out DIR DATA: builds the demo disc in DIR from the sources in
// the folder DATA (config.txt and the level descriptions *.lvl, with the
// files they name). A bad source ends the run with its file, line and the
// reason, and a non-zero exit status; nothing is written then. What the
// disc check finds (levelsource.h) is printed as warnings.
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lib/levelsource.h"

int main(int argc, char **argv) {
  std::string out, data;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      out = argv[++i];
    else if (argv[i][0] != '-' && data.empty())
      data = argv[i];
    else {
      std::fprintf(stderr, "usage: vkbuild --out DIR DATA\n");
      return 2;
    }
  }
  if (out.empty() || data.empty()) {
    std::fprintf(stderr, "usage: vkbuild --out DIR DATA\n");
    return 2;
  }
  try {
    std::vector<std::string> findings;
    for (const std::string &name : build_disc(data, out, &findings)) std::printf("%s\n", name.c_str());
    for (const std::string &f : findings) std::fprintf(stderr, "vkbuild: warning: %s\n", f.c_str());
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "vkbuild: not enough memory to build the disc\n");
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vkbuild: %s\n", e.what());
    return 1;
  }
  return 0;
}
