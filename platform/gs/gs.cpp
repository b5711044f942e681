// GS register file, vertex queue, CLUT loading, transfers between host and
// local memory, and the privileged registers.
#include "platform/gs/gs.h"

#include <array>
#include <cstring>

#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/gs/gs_internal.h"
#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"
#include "platform/gs/texcache.h"

namespace plat {
namespace {

// The parameters are copied from the registers when TRXDIR is written, so later writes to
// BITBLTBUF, TRXPOS or TRXREG leave a running transfer alone. The position and the carried bytes
// last from one call to the next.
struct Transfer {
  uint32_t dir = 3;  // 0 host->local, 1 local->host, 2 local->local, 3 none
  uint32_t bp = 0, bw = 0, psm = 0;
  int x0 = 0, y0 = 0, w = 0, h = 0;
  int x = 0, y = 0;  // next pixel (relative)
  uint8_t carry[4] = {};  // bytes of a pixel split between quadwords
  // In an upload these are bytes waiting for the rest of their pixel; in a download, bytes of a
  // pixel already read that did not fit the output.
  int ncarry = 0;
  bool active() const { return (dir == 0 || dir == 1) && y < h && w > 0; }
};

// The general registers as a reset leaves them.
constexpr std::array<uint64_t, 256> reset_regs() {
  std::array<uint64_t, 256> r{};
  r[GS_PRMODECONT] = 1;
  r[GS_COLCLAMP] = 1;
  return r;
}

// What gs_reset_drawing sets back: the drawing state, the last written
// value of every general register and the transfer under way.
struct Drawing {
  // The decoded form of what regs holds raw; gs_write_reg keeps both up to date.
  GsDrawState st;
  std::array<uint64_t, 256> regs = reset_regs();
  Transfer xfer;
};

struct GsState {
  Drawing draw;
  // One slot per 16 bytes of offset: GS_CSR at 0x1000 is slot 0x100, and 0x110 slots cover the
  // offsets below 0x1100.
  uint64_t priv[0x110] = {};  // gs_reset sets them back too
  // Never set back: GsDrawState::clut_serial's source, and the generation
  // (gs_generation).
  uint64_t clut_serial = 0;
  uint64_t generation = 1;
};
GsState g_gs;

const char *reg_name(uint32_t r) {
  switch (r) {
    case GS_PRIM: return "PRIM";
    case GS_RGBAQ: return "RGBAQ";
    case GS_ST: return "ST";
    case GS_UV: return "UV";
    case GS_XYZF2: return "XYZF2";
    case GS_XYZ2: return "XYZ2";
    case GS_TEX0_1: return "TEX0_1";
    case GS_TEX0_2: return "TEX0_2";
    case GS_CLAMP_1: return "CLAMP_1";
    case GS_CLAMP_2: return "CLAMP_2";
    case GS_FOG: return "FOG";
    case GS_XYZF3: return "XYZF3";
    case GS_XYZ3: return "XYZ3";
    case GS_TEX1_1: return "TEX1_1";
    case GS_TEX1_2: return "TEX1_2";
    case GS_TEX2_1: return "TEX2_1";
    case GS_TEX2_2: return "TEX2_2";
    case GS_XYOFFSET_1: return "XYOFFSET_1";
    case GS_XYOFFSET_2: return "XYOFFSET_2";
    case GS_PRMODECONT: return "PRMODECONT";
    case GS_PRMODE: return "PRMODE";
    case GS_TEXCLUT: return "TEXCLUT";
    case GS_SCANMSK: return "SCANMSK";
    case GS_TEXA: return "TEXA";
    case GS_FOGCOL: return "FOGCOL";
    case GS_TEXFLUSH: return "TEXFLUSH";
    case GS_SCISSOR_1: return "SCISSOR_1";
    case GS_SCISSOR_2: return "SCISSOR_2";
    case GS_ALPHA_1: return "ALPHA_1";
    case GS_ALPHA_2: return "ALPHA_2";
    case GS_DIMX: return "DIMX";
    case GS_DTHE: return "DTHE";
    case GS_COLCLAMP: return "COLCLAMP";
    case GS_TEST_1: return "TEST_1";
    case GS_TEST_2: return "TEST_2";
    case GS_PABE: return "PABE";
    case GS_FBA_1: return "FBA_1";
    case GS_FBA_2: return "FBA_2";
    case GS_FRAME_1: return "FRAME_1";
    case GS_FRAME_2: return "FRAME_2";
    case GS_ZBUF_1: return "ZBUF_1";
    case GS_ZBUF_2: return "ZBUF_2";
    case GS_BITBLTBUF: return "BITBLTBUF";
    case GS_TRXPOS: return "TRXPOS";
    case GS_TRXREG: return "TRXREG";
    case GS_TRXDIR: return "TRXDIR";
    case GS_HWREG: return "HWREG";
    case GS_SIGNAL: return "SIGNAL";
    case GS_FINISH: return "FINISH";
    case GS_LABEL: return "LABEL";
    default: return nullptr;
  }
}

bool is_indexed(uint32_t psm) {
  return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}

// CLUT load for a TEX0/TEX2 write, following its CLD field.
void clut_load(uint64_t tex0) {
  GsDrawState &d = g_gs.draw.st;
  uint32_t psm = (tex0 >> 20) & 0x3F;
  uint32_t cbp = (tex0 >> 37) & 0x3FFF;
  uint32_t cpsm = (tex0 >> 51) & 0xF;
  uint32_t csm = (tex0 >> 55) & 1;
  uint32_t csa = (tex0 >> 56) & 0x1F;
  uint32_t cld = (tex0 >> 61) & 7;
  // Other formats ignore CLD altogether: neither the palette nor the remembered bases change.
  if (!is_indexed(psm)) return;
  bool load = false;
  // Modes 1 to 3 load unconditionally, 2 and 3 also remembering the base. Modes 4 and 5 load only
  // when the base differs from the remembered one, so new palette data at the same address is not
  // picked up by them. The remaining values load nothing.
  switch (cld) {
    case 1: load = true; break;
    case 2: load = true; d.cbp0 = cbp; break;
    case 3: load = true; d.cbp1 = cbp; break;
    case 4: load = cbp != d.cbp0; d.cbp0 = cbp; break;
    case 5: load = cbp != d.cbp1; d.cbp1 = cbp; break;
    default: break;
  }
  if (!load) return;
  bool eight = psm == PSMT8 || psm == PSMT8H;
  bool c16 = gs_clut16(cpsm);
  uint32_t n = eight ? 256 : 16;
  // First place to fill. A 16-entry palette goes to the group CSA names, so csa 3 starts at 48.
  // 32-bit entries need two halves each, which leaves 16 groups instead of 32, hence the mask. A
  // 256-entry palette starts at 0 whatever CSA says.
  uint32_t base = eight ? 0 : (c16 ? csa * 16 : (csa & 15) * 16);
  if (trace_on("gs")) trace("gs", "CLUT load cbp=%u cpsm=%u csm=%u csa=%u entries=%u", cbp, cpsm, csm, csa, n);
  // CSM2: a row of the buffer TEXCLUT names.
  const uint32_t cbw = d.texclut & 0x3F, cou = (d.texclut >> 6) & 0x3F, cov = (d.texclut >> 12) & 0x3FF;
  // The entries as the queued primitives leave them.
  if (csm == 0) gs_queue_before_read(cpsm, cbp, 1, 0, 0, eight ? 16 : 8, eight ? 16 : 2);
  else gs_queue_before_read(cpsm, cbp, cbw, (int)(cou * 16), (int)cov, (int)n, 1);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v;
    if (csm == 0) {
      uint32_t x, y;
      if (eight) {
        // CSM1 keeps 8-entry runs with bits 3 and 4 of the index swapped.
        uint32_t p = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
        // Entry 8 gives p = 16 and is read at (0, 1); entry 16 gives p = 8 and is read at (8, 0).
        x = p & 15;
        y = p >> 4;
      } else {
        // Sixteen entries form two rows of eight: entry 11 is at (3, 1).
        x = i & 7;
        y = i >> 3;
      }
      v = gs_read(cpsm, cbp, 1, (int)x, (int)y);
    } else {
      v = gs_read(cpsm, cbp, cbw, (int)(cou * 16 + i), (int)cov);
    }
    // A 16-bit entry fills one half; a 32-bit one its low half and the half
    // 256 further.
    if (c16) {
      d.clut[(base + i) & 511] = (uint16_t)v;
    } else {
      // Entry 5 with the value 0x80FF2010 puts 0x2010 at 5 and 0x80FF at 261.
      d.clut[(base + i) & 255] = (uint16_t)v;
      d.clut[((base + i) & 255) + 256] = (uint16_t)(v >> 16);
    }
  }
  // Gives the new palette its own number. The counter survives resets, so a number from before a
  // reset is not handed out again.
  d.clut_serial = ++g_gs.clut_serial;
}

// Effective PRIM: with PRMODECONT AC = 0 the attributes come from PRMODE.
uint64_t effective_prim() {
  GsDrawState &d = g_gs.draw.st;
  if (d.prmodecont & 1) return d.prim;
  // The primitive type still comes from PRIM; only bits 3 to 10 are replaced.
  return (d.prim & 7) | (d.prmode & 0x7F8);
}

// Completes a vertex: the position comes from v, while colour, Q, texture coordinates and, without
// with_fog, the fog value are those last written. Those registers must therefore be written before
// the position. Without kick the vertex moves through the queue as usual but draws nothing.
void vertex(uint64_t v, bool with_fog, bool kick) {
  GsDrawState &d = g_gs.draw.st;
  GsVertex vx;
  vx.x = (int32_t)(v & 0xFFFF);
  vx.y = (int32_t)((v >> 16) & 0xFFFF);
  if (with_fog) {
    vx.z = (uint32_t)((v >> 32) & 0xFFFFFF);
    vx.f = (uint32_t)(v >> 56);
  } else {
    vx.z = (uint32_t)(v >> 32);
    // The FOG register keeps its value in the top byte, where XYZF has it too.
    vx.f = (uint32_t)(d.fog >> 56);
  }
  vx.r = d.rgbaq & 0xFF;
  vx.g = (d.rgbaq >> 8) & 0xFF;
  vx.b = (d.rgbaq >> 16) & 0xFF;
  vx.a = (d.rgbaq >> 24) & 0xFF;
  vx.q = d.q;
  vx.s = __builtin_bit_cast(float, (uint32_t)d.st);
  vx.t = __builtin_bit_cast(float, (uint32_t)(d.st >> 32));
  vx.u = (int32_t)(d.uv & 0x3FFF);
  vx.v = (int32_t)((d.uv >> 16) & 0x3FFF);

  // A frame that is not drawn (--no-draw, or --draw-ahead away from the
  // pictures) still steps the vertex queue as the kicks would: the
  // primitives after it stay the same.
  if (kick && !draws_now()) kick = false;
  // Read at each vertex, so a primitive is drawn with the attributes in force when its last vertex
  // arrives.
  uint64_t prim = effective_prim();
  uint32_t type = prim & 7;
  GsVertex *q = d.queue;
  // Lasts between calls, as a primitive's vertices come in separate register writes. A write to
  // PRIM sets it to 0, so vertices left from one type are not counted for the next.
  int &n = d.qcount;
  switch (type) {
    case GS_PRIM_POINT:
      if (kick) gs_draw_point(vx, prim);
      n = 0;
      break;
    case GS_PRIM_LINE:
    case GS_PRIM_SPRITE:
      q[n++] = vx;
      if (n == 2) {
        if (kick) {
          if (type == GS_PRIM_LINE) gs_draw_line(q[0], q[1], prim);
          else gs_draw_sprite(q[0], q[1], prim);
        }
        // Emptied even when nothing was drawn, so the next vertex starts a new pair.
        n = 0;
      }
      break;
    case GS_PRIM_LINESTRIP:
      if (n < 1) {
        q[n++] = vx;
      } else {
        if (kick) gs_draw_line(q[0], vx, prim);
        // The new point starts the next segment even without a kick, which is how a strip can have
        // a gap.
        q[0] = vx;
        n = 1;
      }
      break;
    case GS_PRIM_TRI:
      q[n++] = vx;
      if (n == 3) {
        if (kick) gs_draw_triangle(q[0], q[1], q[2], prim);
        n = 0;
      }
      break;
    case GS_PRIM_TRISTRIP:
      if (n < 2) {
        q[n++] = vx;
      } else {
        if (kick) gs_draw_triangle(q[0], q[1], vx, prim);
        // Keeps the last two vertices: A, B, C, D draw ABC, then BCD.
        q[0] = q[1];
        q[1] = vx;
      }
      break;
    case GS_PRIM_TRIFAN:
      if (n < 2) {
        q[n++] = vx;
      } else {
        if (kick) gs_draw_triangle(q[0], q[1], vx, prim);
        // The first vertex stays as the centre: A, B, C, D draw ABC, then ACD.
        q[1] = vx;
      }
      break;
    default:
      break;  // type 7 is prohibited: the vertex is dropped
  }
}

void transfer_start(uint64_t dirval) {
  uint64_t bb = g_gs.draw.regs[GS_BITBLTBUF], pos = g_gs.draw.regs[GS_TRXPOS], reg = g_gs.draw.regs[GS_TRXREG];
  Transfer &t = g_gs.draw.xfer;
  // Starting a transfer drops an unfinished one together with its carried bytes.
  t = Transfer{};
  t.dir = dirval & 3;
  t.w = (int)(reg & 0xFFF);
  t.h = (int)((reg >> 32) & 0xFFF);
  // Host to local uses the destination fields in the upper halves of BITBLTBUF and TRXPOS; local
  // to host uses the source fields in the lower halves.
  if (t.dir == 0) {
    t.bp = (bb >> 32) & 0x3FFF;
    t.bw = (bb >> 48) & 0x3F;
    t.psm = (bb >> 56) & 0x3F;
    t.x0 = (int)((pos >> 32) & 0x7FF);
    t.y0 = (int)((pos >> 48) & 0x7FF);
  } else if (t.dir == 1) {
    t.bp = bb & 0x3FFF;
    t.bw = (bb >> 16) & 0x3F;
    t.psm = (bb >> 24) & 0x3F;
    t.x0 = (int)(pos & 0x7FF);
    t.y0 = (int)((pos >> 16) & 0x7FF);
  } else if (t.dir == 2) {
    // Local to local: done at once.
    uint32_t sbp = bb & 0x3FFF, sbw = (bb >> 16) & 0x3F, spsm = (bb >> 24) & 0x3F;
    uint32_t dbp = (bb >> 32) & 0x3FFF, dbw = (bb >> 48) & 0x3F, dpsm = (bb >> 56) & 0x3F;
    int sx = (int)(pos & 0x7FF), sy = (int)((pos >> 16) & 0x7FF);
    int dx = (int)((pos >> 32) & 0x7FF), dy = (int)((pos >> 48) & 0x7FF);
    // The copy both reads and writes local memory, so the primitives still queued have to be drawn
    // first.
    gs_queue_flush();
    gs_mem_written_rect(dpsm, dbp, dbw, dx, dy, t.w, t.h);
    uint64_t before = g_gs.generation;
    for (int y = 0; y < t.h; y++)
      for (int x = 0; x < t.w; x++) gs_write(dpsm, dbp, dbw, dx + x, dy + y, gs_read(spsm, sbp, sbw, sx + x, sy + y));
    // One step of the generation stands for the whole copy; an empty rectangle makes none.
    if (t.h > 0 && t.w > 0) gs_touch();
    gs_generation_accounted(before);
    // The copy is complete, so image data that follows finds no transfer to feed.
    t.dir = 3;
  }
  // image_bytes relies on this: with 0 bits a pixel would never be complete, and the bytes would
  // run past the four of carry.
  if (gs_psm_transfer_bits(t.psm) == 0 && t.dir < 2) t.dir = 3;  // unknown mode: data is dropped
}

void put_pixel(uint32_t v) {
  Transfer &t = g_gs.draw.xfer;
  // Drops what is left over once the rectangle is full, such as the upper half of the last byte
  // when a 4-bit rectangle has an odd number of pixels.
  if (t.y >= t.h) return;
  gs_write(t.psm, t.bp, t.bw, t.x0 + t.x, t.y0 + t.y, v);
  gs_touch();
  if (++t.x >= t.w) {
    t.x = 0;
    t.y++;
  }
}

uint32_t get_pixel() {
  Transfer &t = g_gs.draw.xfer;
  // Past the end the answer is 0, so an odd last 4-bit pixel leaves the upper half of its byte
  // zero.
  if (t.y >= t.h) return 0;
  uint32_t v = gs_read(t.psm, t.bp, t.bw, t.x0 + t.x, t.y0 + t.y);
  if (++t.x >= t.w) {
    t.x = 0;
    t.y++;
  }
  return v;
}

// The rectangle of the transfer under way, after the queued primitives that
// read or write it (a transfer's data may come in parts, with primitives
// between them).
void transfer_after_queue(const Transfer &t) {
  if (t.dir == 0) gs_queue_before_write(t.psm, t.bp, t.bw, t.x0, t.y0, t.w, t.h);
  else gs_queue_before_read(t.psm, t.bp, t.bw, t.x0, t.y0, t.w, t.h);
}

// The common way in for IMAGE data, HWREG and gs_upload. The data may be cut anywhere, even inside
// a pixel; bytes arriving while no host-to-local transfer is set up are dropped.
void image_bytes(const uint8_t *p, size_t n) {
  Transfer &t = g_gs.draw.xfer;
  if (t.dir != 0) return;
  transfer_after_queue(t);
  // Reports the whole rectangle even when this call fills only part of it, and nothing when no
  // pixel can be written.
  if (n > 0 && t.y < t.h) gs_mem_written_rect(t.psm, t.bp, t.bw, t.x0, t.y0, t.w, t.h);
  uint64_t before = g_gs.generation;
  int bits = gs_psm_transfer_bits(t.psm);
  // Bytes beyond the last pixel, such as the padding of the final quadword, are ignored.
  for (size_t i = 0; i < n && t.y < t.h; i++) {
    if (bits == 4) {
      // The low half of the byte is the left pixel.
      put_pixel(p[i] & 0xF);
      put_pixel(p[i] >> 4);
      continue;
    }
    if (bits == 8) {
      put_pixel(p[i]);
      continue;
    }
    // Wider pixels are gathered byte by byte, lowest first. In a 24-bit transfer, 16 bytes make
    // five pixels and leave one byte here; the first two bytes of the next call complete the
    // sixth.
    t.carry[t.ncarry++] = p[i];
    if (t.ncarry * 8 == bits) {
      uint32_t v = t.carry[0] | (uint32_t)t.carry[1] << 8;
      if (bits >= 24) v |= (uint32_t)t.carry[2] << 16;
      if (bits == 32) v |= (uint32_t)t.carry[3] << 24;
      put_pixel(v);
      t.ncarry = 0;
    }
  }
  gs_generation_accounted(before);
}

}  // namespace

GsDrawState &gs_state() { return g_gs.draw.st; }

void gs_touch() { g_gs.generation++; }
uint64_t gs_generation() { return g_gs.generation; }

// Numbers from 256 up read as 0, whereas gs_write_reg folds them into the range.
uint64_t gs_reg(uint32_t reg) { return reg < 256 ? g_gs.draw.regs[reg] : 0; }

void gs_reset_drawing() {
  g_gs.draw = Drawing{};
  // The assignment above also wiped the palette and its serial, so the empty palette needs a fresh
  // number, given afterwards.
  g_gs.draw.st.clut_serial = ++g_gs.clut_serial;
}

void gs_reset() {
  // Must come before memory is cleared, or primitives queued earlier could be drawn into the
  // cleared memory.
  gs_queue_flush();
  gs_reset_drawing();
  std::memset(g_gs.priv, 0, sizeof g_gs.priv);
  gs_mem_clear();
  // The count goes on instead of starting over, so anyone comparing it notices the reset.
  g_gs.generation++;
}

void gs_write_reg(uint32_t reg, uint64_t value) {
  reg &= 0xFF;
  if (trace_on("gs")) {
    const char *name = reg_name(reg);
    if (name) trace("gs", "%s %016llx", name, (unsigned long long)value);
    else trace("gs", "reg %02x %016llx", reg, (unsigned long long)value);
  }
  // Stored before the decoding below because transfer_start takes BITBLTBUF, TRXPOS and TRXREG
  // from here; those three have no case of their own.
  g_gs.draw.regs[reg] = value;
  GsDrawState &s = g_gs.draw.st;
  switch (reg) {
    // Also forgets the vertices waiting in the queue, so a strip or fan starts afresh even when
    // the same type is written again.
    case GS_PRIM: s.prim = value & 0x7FF; s.qcount = 0; break;
    case GS_RGBAQ:
      s.rgbaq = value;
      s.q = __builtin_bit_cast(float, (uint32_t)(value >> 32));
      break;
    case GS_ST: s.st = value; break;
    case GS_UV: s.uv = value; break;
    case GS_FOG: s.fog = value; break;
    // The last argument tells the registers apart: XYZF2 and XYZ2 draw, XYZF3 and XYZ3 only queue.
    case GS_XYZF2: vertex(value, true, true); break;
    case GS_XYZ2: vertex(value, false, true); break;
    case GS_XYZF3: vertex(value, true, false); break;
    case GS_XYZ3: vertex(value, false, false); break;
    case GS_TEX0_1: case GS_TEX0_2:
      // The registers of the two contexts have neighbouring numbers, so the difference is the
      // context index: TEX0_2 (7) minus TEX0_1 (6) is 1. The cases below with ctx work alike.
      s.ctx[reg - GS_TEX0_1].tex0 = value;
      clut_load(value);
      break;
    case GS_TEX2_1: case GS_TEX2_2: {
      // TEX2 replaces the format and CLUT fields of TEX0.
      uint64_t &t0 = s.ctx[reg - GS_TEX2_1].tex0;
      // Covers bits 20 to 25 and 37 to 63. The texture's base, width, size and function bits stay
      // as TEX0 left them, and the palette load works from the merged value.
      const uint64_t mask = (0x3Full << 20) | (~0ull << 37);
      t0 = (t0 & ~mask) | (value & mask);
      s.ctx[reg - GS_TEX2_1].tex2 = value;
      clut_load(t0);
      break;
    }
    case GS_CLAMP_1: case GS_CLAMP_2: s.ctx[reg - GS_CLAMP_1].clamp = value; break;
    case GS_TEX1_1: case GS_TEX1_2: s.ctx[reg - GS_TEX1_1].tex1 = value; break;
    case GS_XYOFFSET_1: case GS_XYOFFSET_2: s.ctx[reg - GS_XYOFFSET_1].xyoffset = value; break;
    case GS_PRMODECONT: s.prmodecont = value & 1; break;
    case GS_PRMODE: s.prmode = value & 0x7F8; break;
    case GS_TEXCLUT: s.texclut = value; break;
    case GS_SCANMSK: s.scanmsk = value & 3; break;
    case GS_TEXA: s.texa = value; break;
    case GS_FOGCOL: s.fogcol = value; break;
    case GS_TEXFLUSH: break;
    case GS_SCISSOR_1: case GS_SCISSOR_2: s.ctx[reg - GS_SCISSOR_1].scissor = value; break;
    case GS_ALPHA_1: case GS_ALPHA_2: s.ctx[reg - GS_ALPHA_1].alpha = value; break;
    case GS_DIMX: s.dimx = value; break;
    case GS_DTHE: s.dthe = value & 1; break;
    case GS_COLCLAMP: s.colclamp = value & 1; break;
    case GS_TEST_1: case GS_TEST_2: s.ctx[reg - GS_TEST_1].test = value; break;
    case GS_PABE: s.pabe = value & 1; break;
    case GS_FBA_1: case GS_FBA_2: s.ctx[reg - GS_FBA_1].fba = value & 1; break;
    case GS_FRAME_1: case GS_FRAME_2: s.ctx[reg - GS_FRAME_1].frame = value; break;
    case GS_ZBUF_1: case GS_ZBUF_2: s.ctx[reg - GS_ZBUF_1].zbuf = value; break;
    // This write starts the transfer, so the buffer, position and size registers must be set
    // before it.
    case GS_TRXDIR: transfer_start(value); break;
    case GS_HWREG: {
      // Eight bytes of the same stream that IMAGE data feeds, so the two can be mixed within one
      // transfer.
      uint8_t b[8];
      std::memcpy(b, &value, 8);
      image_bytes(b, 8);
      break;
    }
    case GS_SIGNAL: {
      uint64_t mask = value >> 32, id = value & 0xFFFFFFFF;
      uint64_t &lbl = g_gs.priv[GS_SIGLBLID >> 4];
      // Only the bits set in the mask change: over 0xABCD, id 0x1234 with mask 0x00FF gives
      // 0xAB34.
      lbl = (lbl & ~mask) | (id & mask);
      g_gs.priv[GS_CSR >> 4] |= GS_CSR_SIGNAL;
      break;
    }
    case GS_FINISH: g_gs.priv[GS_CSR >> 4] |= GS_CSR_FINISH; break;
    case GS_LABEL: {
      uint64_t mask = value >> 32, id = value & 0xFFFFFFFF;
      uint64_t &lbl = g_gs.priv[GS_SIGLBLID >> 4];
      // The same masked update as SIGNAL, but on the upper half of the register and without
      // raising an event flag.
      lbl = (lbl & ~(mask << 32)) | ((id & mask) << 32);
      break;
    }
    default: break;
  }
}

void gs_write_image(const void *data, size_t qwords) {
  if (trace_on("gs")) trace("gs", "IMAGE %zu qwords", qwords);
  image_bytes((const uint8_t *)data, qwords * 16);
}

void gs_read_image(void *data, size_t qwords) {
  uint8_t *out = (uint8_t *)data;
  size_t n = qwords * 16;
  // Whatever the transfer does not supply reads as zero, including everything when no
  // local-to-host transfer is set up.
  std::memset(out, 0, n);
  Transfer &t = g_gs.draw.xfer;
  if (t.dir != 1) return;
  transfer_after_queue(t);
  int bits = gs_psm_transfer_bits(t.psm);
  size_t i = 0;
  // Bytes of a pixel that did not fit into the previous quadword come first.
  int k = 0;
  while (k < t.ncarry && i < n) out[i++] = t.carry[k++];
  std::memmove(t.carry, t.carry + k, (size_t)(t.ncarry - k));
  t.ncarry -= k;
  while (i < n && t.y < t.h) {
    if (bits == 4) {
      // The first pixel goes to the low half, matching image_bytes.
      uint32_t lo = get_pixel();
      uint32_t hi = get_pixel();
      out[i++] = (uint8_t)(lo | (hi << 4));
    } else {
      uint32_t v = get_pixel();
      for (int b = 0; b < bits / 8; b++) {
        // In a 24-bit transfer the sixth pixel has room for one byte in the first quadword; its
        // other two wait in carry and open the next.
        if (i < n) out[i++] = (uint8_t)(v >> (8 * b));
        else t.carry[t.ncarry++] = (uint8_t)(v >> (8 * b));
      }
    }
  }
}

void gs_priv_write(uint32_t offset, uint64_t value) {
  // Keeps the slot index inside priv; other offsets are ignored.
  if (offset >= 0x1100 || (offset & 0xF)) return;
  if (trace_on("gs")) trace("gs", "priv %04x %016llx", offset, (unsigned long long)value);
  // CSR is not stored as written: its bits are commands, and the return below keeps it from moving
  // the generation.
  if (offset == GS_CSR) {
    uint64_t &csr = g_gs.priv[GS_CSR >> 4];
    // With SIGNAL and VSINT raised (9), writing 8 leaves 1.
    csr &= ~(value & 0x1F);  // writing 1 clears an event flag
    if (value & GS_CSR_RESET) {
      // Local memory and the other privileged registers keep their contents, unlike in gs_reset.
      gs_reset_drawing();
      csr = 0;
    }
    return;
  }
  g_gs.priv[offset >> 4] = value;
  g_gs.generation++;
  gs_generation_accounted(g_gs.generation - 1);  // no change of memory
}

uint64_t gs_priv_read(uint32_t offset) {
  if (offset >= 0x1100 || (offset & 0xF)) return 0;
  // The fixed bits are added on reading and not stored, so no write can change them.
  if (offset == GS_CSR) return g_gs.priv[GS_CSR >> 4] | (1u << 14) | (0x1Bull << 16) | (0x55ull << 24);
  return g_gs.priv[offset >> 4];
}

void gs_csr_vblank() {
  uint64_t &csr = g_gs.priv[GS_CSR >> 4];
  // VSINT stays raised until it is written back to CSR or a reset clears it, while FIELD flips at
  // each call and so alternates between frames.
  csr |= GS_CSR_VSINT;
  csr ^= GS_CSR_FIELD;
}

void gs_upload(uint32_t dbp, uint32_t dbw, uint32_t dpsm, int x, int y, int w, int h, const void *data) {
  gs_write_reg(GS_BITBLTBUF, gs_bitbltbuf(0, 0, 0, dbp, dbw, dpsm));
  gs_write_reg(GS_TRXPOS, gs_trxpos(0, 0, (uint32_t)x, (uint32_t)y, 0));
  gs_write_reg(GS_TRXREG, gs_trxreg((uint32_t)w, (uint32_t)h));
  gs_write_reg(GS_TRXDIR, 0);
  // Rounded up to whole bytes: 3 by 1 pixels of 4 bits take 2. Passing bytes instead of quadwords
  // means data need hold no padding.
  size_t bytes = ((size_t)w * h * gs_psm_transfer_bits(dpsm) + 7) / 8;
  image_bytes((const uint8_t *)data, bytes);
}

void gs_download(uint32_t sbp, uint32_t sbw, uint32_t spsm, int x, int y, int w, int h, void *data) {
  gs_write_reg(GS_BITBLTBUF, gs_bitbltbuf(sbp, sbw, spsm, 0, 0, 0));
  gs_write_reg(GS_TRXPOS, gs_trxpos((uint32_t)x, (uint32_t)y, 0, 0, 0));
  gs_write_reg(GS_TRXREG, gs_trxreg((uint32_t)w, (uint32_t)h));
  gs_write_reg(GS_TRXDIR, 1);
  size_t bytes = ((size_t)w * h * gs_psm_transfer_bits(spsm) + 7) / 8;
  size_t qw = (bytes + 15) / 16;
  uint8_t tmp[16];
  uint8_t *out = (uint8_t *)data;
  for (size_t i = 0; i < qw; i++) {
    // Goes through tmp because whole quadwords are delivered while data need only hold the exact
    // size: 10 by 1 pixels of 24 bits are 30 bytes, so the second round copies 14.
    gs_read_image(tmp, 1);
    size_t k = bytes - i * 16 < 16 ? bytes - i * 16 : 16;
    std::memcpy(out + i * 16, tmp, k);
  }
}

}  // namespace plat
