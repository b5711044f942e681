// Small pieces of test levels and storage reads shared by the level-flow
// tests: act and brick records in the level text, 4-byte storage items and
// stored matrices.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "GAME/playerworld.h"
#include "PS2/startup.h"
#include "VK/vkmath.h"
#include "VK/vksstor.h"
#include "platform/ee/trace.h"
#include "support/testutil.h"

namespace flow {

inline std::string Id(int id) { return std::to_string(id); }

inline std::string Num(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", v);
  return s;
}

// An act record with its flags and property lines ("CLASS.NAME KIND VALUE").
inline std::string Act(const char *cls, int id, int flags, const std::string &props = "") {
  std::string s = "    act " + std::string(cls) + " " + Id(id) + "\n      flags " + Id(flags) + "\n";
  size_t at = 0;
  while (at < props.size()) {
    size_t end = props.find('\n', at);
    if (end == std::string::npos) end = props.size();
    s += "      prop " + props.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return s + "    end\n";
}

// A child of the world root at a position, with its lines (acts).
inline std::string Brick(const char *cls, int id, float x, float y, float z, const std::string &inside = "",
                  const std::string &props = "") {
  return "  child " + std::string(cls) + " " + Id(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + Num(x) + " " +
         Num(y) + " " + Num(z) + "\n" + props + inside + "  end\n";
}

// The stand-in player (brick 50, act 51) at a position.
inline std::string StubPlayer(float z, const std::string &inside = "") {
  return Brick("TRPlayer", 50, 0, 0, z, Act("VKTestPlayer", 51, 2) + inside);
}

// A 4-byte item: its value and flags; false when it is not stored.
inline bool Item(const char *key, int32_t &value, int32_t &flags) {
  VKStorageItem it;
  if (!vkStorage.Find(key, it) || it.size < 4) return false;
  std::memcpy(&value, it.buf, 4);
  flags = it.flags;
  return true;
}

inline int32_t Value(const char *key) {
  int32_t v = -12345, f = 0;
  Item(key, v, f);
  return v;
}

inline int32_t Flags(const char *key) {
  VKStorageItem it;
  return vkStorage.Find(key, it) ? it.flags : -1;
}

inline void Set(const char *key, int32_t flags, int32_t value) { vkStorage.Backup(key, flags, 4, &value); }

inline VKVect StoredPosition(const char *key) {
  float w[16] = {};
  vkStorage.Restore(key, 0, w, (int32_t)sizeof w);
  return VKVect{w[12], w[13], w[14], 0};
}

}  // namespace flow

// The player fixture with the trace captured: Step runs a frame and keeps
// what it traced, Traced looks for a piece of a line.
class Flow : public PlayerAct {
 protected:
  std::string trace;
  void SetUp() override {
    PlayerAct::SetUp();
    plat::trace_capture(true);
  }
  void TearDown() override {
    plat::trace_capture(false);
    VKSystem__Abort = 0;
    PlayerAct::TearDown();
  }
  void Step() {
    Frame();
    trace += plat::trace_take();
  }
  bool Traced(const std::string &line) const { return trace.find(line) != std::string::npos; }
  // Whether a game line of frame `frame` starts with `start`.
  bool TracedIn(const std::string &start, int frame) const {
    return testutil::traced_in(trace, "game: " + start, frame);
  }
};
