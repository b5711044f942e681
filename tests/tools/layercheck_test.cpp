// The include check every build runs (scripts/check-layers.cmake): the tree
// as it stands passes, and a small tree of our own with one planted include
// fails exactly when the include goes up the layers or up the game's rooms
// (base: core, fx, dialog < maps < player < creatures, frontend < devices <
// levels; the player room offers GAME/player/player.h to the rooms below).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/testutil.h"

namespace {
namespace layercheck_test {

using testutil::RunResult;

// Runs the check on a source folder (cmake found on the PATH through env).
RunResult Check(const std::string &root) {
  return testutil::run("/usr/bin/env",
                       {"cmake", "-DROOT=" + root, "-P", testutil::source_dir() + "/scripts/check-layers.cmake"});
}

TEST(LayerCheck, TheTreeAsItStandsKeepsItsOrder) {
  RunResult r = Check(testutil::source_dir());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

struct Planted {
  const char *file;    // the file that includes
  const char *header;  // what it includes
  bool allowed;
};

// One file with one include, and the header it names, in a fresh tree.
const Planted kPlanted[] = {
    // The game's rooms.
    {"GAME/core/a.cpp", "GAME/player/ctrl.h", false},
    {"GAME/core/a.cpp", "GAME/player/camera.h", false},
    {"GAME/core/a.cpp", "GAME/player/player.h", true},
    {"GAME/fx/a.cpp", "GAME/player/player.h", true},
    {"GAME/dialog/a.cpp", "GAME/creatures/b.h", false},
    {"GAME/core/a.cpp", "GAME/fx/b.h", true},
    {"GAME/fx/a.cpp", "GAME/dialog/b.h", true},
    {"GAME/dialog/a.cpp", "GAME/core/b.h", true},
    {"GAME/core/a.cpp", "GAME/maps/b.h", false},
    {"GAME/maps/a.cpp", "GAME/player/ctrl.h", false},
    {"GAME/maps/a.cpp", "GAME/fx/b.h", true},
    {"GAME/player/a.cpp", "GAME/maps/b.h", true},
    {"GAME/player/a.cpp", "GAME/creatures/b.h", false},
    {"GAME/creatures/a.cpp", "GAME/player/ctrl.h", true},
    {"GAME/creatures/a.cpp", "GAME/frontend/b.h", true},
    {"GAME/frontend/a.cpp", "GAME/creatures/b.h", true},
    {"GAME/creatures/a.cpp", "GAME/devices/b.h", false},
    {"GAME/core/a.cpp", "GAME/devices/b.h", false},
    {"GAME/devices/a.cpp", "GAME/creatures/b.h", true},
    {"GAME/devices/a.cpp", "GAME/levels/pump/b.h", false},
    {"GAME/core/a.cpp", "GAME/levels/pump/b.h", false},
    {"GAME/levels/pump/a.cpp", "GAME/devices/b.h", true},
    {"GAME/levels/meeting/a.cpp", "GAME/levels/mcountry/b.h", true},
    {"GAME/a.cpp", "GAME/core/b.h", false},  // a game file outside every room
    // The layers.
    {"VK/a.cpp", "GAME/core/b.h", false},
    {"PS2/a.cpp", "GAME/player/player.h", false},
    {"GAME/core/a.cpp", "PS2/b.h", true},
    {"platform/a.cpp", "VK/b.h", false},
};

TEST(LayerCheck, APlantedIncludeFailsExactlyWhenItGoesUp) {
  int n = 0;
  for (const Planted &p : kPlanted) {
    const std::string root = testutil::scratch_dir("layercheck" + std::to_string(n++));
    std::filesystem::remove_all(root);
    const std::string file = root + "/" + p.file, header = root + "/" + p.header;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::filesystem::create_directories(std::filesystem::path(header).parent_path());
    testutil::write_text(header, "#pragma once\n");
    testutil::write_text(file, std::string("#include \"") + p.header + "\"\n");
    RunResult r = Check(root);
    SCOPED_TRACE(std::string(p.file) + " includes " + p.header);
    if (p.allowed) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
      EXPECT_NE(r.status, 0);
      // The message names the file and what it includes.
      EXPECT_NE((r.out + r.err).find(std::string(p.file) + ": "), std::string::npos) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(p.header), std::string::npos) << r.out << r.err;
    }
  }
}

}  // namespace layercheck_test
}  // namespace
