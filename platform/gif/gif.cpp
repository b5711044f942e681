/*
 * Turns a stream of quadwords into GS register writes and image data. gif_write and gif_kick hand
 * quadwords one by one to feed, which reads a tag when its path is between packets and otherwise
 * spends the quadword as the tag's mode says, through packed, reglist or gs_write_image. Progress
 * is kept per path in g_gif, so a call may stop mid-packet and the next one on that path carries
 * on, while the Q taken from a PACKED ST is shared by the paths. The path 3 mask is only recorded
 * here and holds back no data.
 */
#include "platform/gif/gif.h"

#include <cstring>

#include "platform/ee/trace.h"
#include "platform/gs/gs.h"

namespace plat {
namespace {

struct PathState {
  bool in_packet = false;  // a tag has been read and its data is pending
  // Kept from the tag because the end of the packet is reported only at its last data quadword.
  bool eop = false;
  // loops counts down the passes still to come; reg is the place in regs of the next descriptor,
  // from 0 to nreg - 1.
  uint32_t flg = 0, nreg = 16, loops = 0, reg = 0;
  uint64_t regs = 0;
  uint64_t prim = 0;
};

// The interface's state (as gif_reset leaves it).
struct GifState {
  // Indexed by the path number itself, so entry 0 stays idle.
  PathState path[4];
  float packed_q = 1.0f;  // Q of the last PACKED ST, applied at the next RGBAQ
  bool p3_masked = false;
};
GifState g_gif;
// Called when path 3 is unmasked (the DMA controller's; kept over resets).
void (*g_p3_resume)() = nullptr;

const char *flg_name(uint32_t f) { return f == 0 ? "PACKED" : (f == 1 ? "REGLIST" : "IMAGE"); }

void packed(uint32_t desc, uint64_t lo, uint64_t hi) {
  switch (desc) {
    case GIF_REG_PRIM: gs_write_reg(GS_PRIM, lo & 0x7FF); break;
    case GIF_REG_RGBAQ: {
      // The colours sit in the low byte of each 32-bit word: words 0x10, 0x20, 0x30, 0x80 become
      // 0x80302010, with the held Q above them.
      uint64_t v = (lo & 0xFF) | (((lo >> 32) & 0xFF) << 8) | ((hi & 0xFF) << 16) | (((hi >> 32) & 0xFF) << 24) |
                   ((uint64_t)__builtin_bit_cast(uint32_t, g_gif.packed_q) << 32);
      gs_write_reg(GS_RGBAQ, v);
      break;
    }
    case GIF_REG_ST:
      // GS_ST has no room for Q, so it waits here; ST must come before RGBAQ in the descriptor
      // list for a vertex to get its own Q.
      g_gif.packed_q = __builtin_bit_cast(float, (uint32_t)hi);
      gs_write_reg(GS_ST, lo);
      break;
    case GIF_REG_UV: gs_write_reg(GS_UV, (lo & 0x3FFF) | (((lo >> 32) & 0x3FFF) << 16)); break;
    case GIF_REG_XYZF2: case GIF_REG_XYZF3: {
      // Bit 47 of the high half turns a drawing vertex into one that only enters the vertex queue.
      bool adc = desc == GIF_REG_XYZF3 || ((hi >> 47) & 1);
      uint64_t v = gs_xyzf((uint32_t)(lo & 0xFFFF), (uint32_t)((lo >> 32) & 0xFFFF), (uint32_t)((hi >> 4) & 0xFFFFFF),
                           (uint32_t)((hi >> 36) & 0xFF));
      gs_write_reg(adc ? GS_XYZF3 : GS_XYZF2, v);
      break;
    }
    case GIF_REG_XYZ2: case GIF_REG_XYZ3: {
      bool adc = desc == GIF_REG_XYZ3 || ((hi >> 47) & 1);
      uint64_t v = gs_xyz((uint32_t)(lo & 0xFFFF), (uint32_t)((lo >> 32) & 0xFFFF), (uint32_t)hi);
      gs_write_reg(adc ? GS_XYZ3 : GS_XYZ2, v);
      break;
    }
    case GIF_REG_TEX0_1: gs_write_reg(GS_TEX0_1, lo); break;
    case GIF_REG_TEX0_2: gs_write_reg(GS_TEX0_2, lo); break;
    case GIF_REG_CLAMP_1: gs_write_reg(GS_CLAMP_1, lo); break;
    case GIF_REG_CLAMP_2: gs_write_reg(GS_CLAMP_2, lo); break;
    case GIF_REG_FOG: gs_write_reg(GS_FOG, ((hi >> 36) & 0xFF) << 56); break;
    case GIF_REG_AD: gs_write_reg((uint32_t)(hi & 0xFF), lo); break;
    default: break;  // reserved and NOP
  }
}

void reglist(uint32_t desc, uint64_t v) {
  // The numbers left out (0xB, 0xE, 0xF) write nothing, yet feed still counts their value as used.
  if (desc <= GIF_REG_FOG || desc == GIF_REG_XYZF3 || desc == GIF_REG_XYZ3) {
    // REGLIST descriptors name the register directly (the same numbers).
    gs_write_reg(desc, v);
  }
}

// Feeds one quadword; returns true when it ended a packet with EOP.
bool feed(int path, PathState &s, const uint8_t *q) {
  uint64_t lo, hi;
  std::memcpy(&lo, q, 8);
  std::memcpy(&hi, q + 8, 8);
  if (!s.in_packet) {
    s.loops = (uint32_t)(lo & 0x7FFF);
    s.eop = (lo >> 15) & 1;
    bool pre = (lo >> 46) & 1;
    s.prim = (lo >> 47) & 0x7FF;
    s.flg = (uint32_t)((lo >> 58) & 3);
    if (s.flg == 3) s.flg = GIF_IMAGE;
    s.nreg = (uint32_t)(lo >> 60);
    if (s.nreg == 0) s.nreg = 16;
    s.regs = hi;
    s.reg = 0;
    if (trace_on("gif"))
      trace("gif", "path%d tag nloop=%u eop=%d pre=%d prim=%03llx %s nreg=%u regs=%016llx", path, s.loops, s.eop,
            pre, (unsigned long long)s.prim, flg_name(s.flg), s.nreg, (unsigned long long)hi);
    // Done before the test for an empty tag, so a tag without data can still set PRIM.
    if (s.flg == GIF_PACKED && pre) gs_write_reg(GS_PRIM, s.prim);
    // No data follows: in_packet stays false and the next quadword is read as a tag.
    if (s.loops == 0) return s.eop;
    s.in_packet = true;
    return false;
  }
  switch (s.flg) {
    case GIF_PACKED: {
      // Descriptors are read from the lowest four bits up: regs 0x512 gives ST, RGBAQ, XYZ2.
      uint32_t desc = (uint32_t)(s.regs >> (4 * s.reg)) & 0xF;
      packed(desc, lo, hi);
      if (++s.reg >= s.nreg) {
        s.reg = 0;
        s.loops--;
      }
      break;
    }
    case GIF_REGLIST: {
      // Two 64-bit values per quadword; a final odd half is padding.
      for (int half = 0; half < 2 && s.loops > 0; half++) {
        uint32_t desc = (uint32_t)(s.regs >> (4 * s.reg)) & 0xF;
        reglist(desc, half ? hi : lo);
        // With nloop 1 and nreg 3, the third value ends the packet in the low half of the second
        // quadword, and the loop condition skips the high half.
        if (++s.reg >= s.nreg) {
          s.reg = 0;
          s.loops--;
        }
      }
      break;
    }
    default:
      gs_write_image(q, 1);
      s.loops--;
      break;
  }
  if (s.loops == 0) {
    s.in_packet = false;
    return s.eop;
  }
  return false;
}

}  // namespace

void gif_reset() {
  g_gif = GifState{};
}

bool gif_write(int path, const void *qwords, size_t n) {
  if (path < 1 || path > 3) return false;
  const uint8_t *p = (const uint8_t *)qwords;
  bool ended = false;
  for (size_t i = 0; i < n; i++) ended = feed(path, g_gif.path[path], p + i * 16);
  return ended;
}

size_t gif_kick(int path, const void *qwords, size_t n) {
  if (path < 1 || path > 3) return 0;
  const uint8_t *p = (const uint8_t *)qwords;
  PathState &s = g_gif.path[path];
  // Stops right behind the packet, so whatever follows it in memory is not taken for a tag.
  for (size_t i = 0; i < n; i++)
    if (feed(path, s, p + i * 16)) return i + 1;
  return 0;
}

bool gif_path_busy(int path) { return path >= 1 && path <= 3 && g_gif.path[path].in_packet; }

void gif_set_path3_mask(bool masked) {
  bool was = g_gif.p3_masked;
  g_gif.p3_masked = masked;
  // The mask is already updated when the hook runs, so the hook sees path 3 open. Unmasking twice
  // runs it once.
  if (was && !masked && g_p3_resume) g_p3_resume();
}
bool gif_path3_masked() { return g_gif.p3_masked; }
void gif_set_path3_resume(void (*hook)()) { g_p3_resume = hook; }

}  // namespace plat
