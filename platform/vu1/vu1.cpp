#include "platform/vu1/vu1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/gif/gif.h"

namespace plat {
namespace {

Vu1State g_vu;
std::map<uint32_t, Vu1Program> &programs() {
  static std::map<uint32_t, Vu1Program> m;
  return m;
}

}  // namespace

Vu1State &vu1() { return g_vu; }

void vu1_reset() {
  std::memset(&g_vu, 0, sizeof g_vu);
  g_vu.vf[0][3] = 1.0f;
  g_vu.next_pc = 0xFFFFFFFFu;
}

void vu1_register(uint32_t addr, Vu1Program fn) { programs()[addr] = fn; }
void vu1_clear_programs() { programs().clear(); }

void vu1_run(uint32_t addr) {
  auto it = programs().find(addr);
  if (it == programs().end() || !it->second) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "vu1: no microprogram at address 0x%04x", addr);
    fatal(msg);
  }
  if (trace_on("vu1")) trace("vu1", "run 0x%04x top=%u itop=%u", addr, g_vu.top, g_vu.itop);
  g_vu.pc = addr;
  g_vu.next_pc = 0xFFFFFFFFu;
  it->second(g_vu);
  g_vu.vf[0][0] = g_vu.vf[0][1] = g_vu.vf[0][2] = 0.0f;
  g_vu.vf[0][3] = 1.0f;
  g_vu.vi[0] = 0;
}

void vu1_xgkick(uint32_t qaddr) {
  if (trace_on("vu1")) trace("vu1", "xgkick %u", qaddr & (kVu1MemQwords - 1));
  // A packet list without EOP would wrap around the memory for ever; the
  // unit stops after one full pass.
  // (fed in runs up to the memory's end: the same quadwords in the same order)
  uint32_t a = qaddr & (kVu1MemQwords - 1);
  for (uint32_t n = 0; n < kVu1MemQwords;) {
    uint32_t k = std::min(kVu1MemQwords - a, kVu1MemQwords - n);
    if (gif_kick(1, g_vu.mem[a], k)) return;
    n += k;
    a = (a + k) & (kVu1MemQwords - 1);
  }
  trace("vu1", "xgkick without end of packet");
}

}  // namespace plat
