#include "platform/vif1/vif1.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/ee/trace.h"
#include "platform/gif/gif.h"
#include "platform/vu1/vu1.h"

namespace plat {
namespace {

enum class St { Code, Skip, Align, Mask, Row, Col, Direct, Unpack };

struct Decoder {
  Vif1Regs regs{};
  St st = St::Code;
  uint32_t pos = 0;     // word position within the current quadword
  uint32_t left = 0;    // words (Skip/Row/Col) or quadwords (Direct) still due
  St after_align = St::Code;
  uint32_t idx = 0;     // Row/Col word index
  uint32_t qbuf[4] = {};
  uint32_t qn = 0;
  // UNPACK in progress.
  uint32_t fmt = 0, fields = 0, fbits = 0;
  bool usn = false, masked = false, v45 = false;
  uint32_t addr = 0;    // first quadword
  uint32_t num = 0;     // quadwords to write
  uint32_t wi = 0;      // quadword write index
  uint32_t words_left = 0;
  uint64_t acc = 0;
  uint32_t accbits = 0;
  uint32_t field = 0;
  uint32_t elem[4] = {};
};
Decoder g_d;

uint32_t cl() { return g_d.regs.cycle & 0xFF; }
uint32_t wl() { return (g_d.regs.cycle >> 8) & 0xFF; }

// Quadword address of the write with index i under the cycle registers; a
// zero CL or WL counts as 1 (plain consecutive writes).
uint32_t write_addr(uint32_t i) {
  uint32_t c = cl() ? cl() : 1, w = wl() ? wl() : 1;
  if (w <= c) return g_d.addr + (i / w) * c + (i % w);
  return g_d.addr + i;
}
// Whether write i takes data from the stream (filling mode writes the rest
// from the row/column registers).
bool write_takes_data(uint32_t i) {
  uint32_t c = cl() ? cl() : 1, w = wl() ? wl() : 1;
  return w <= c || (i % w) < c;
}

void write_qword(const uint32_t *data, bool from_stream) {
  Decoder &d = g_d;
  Vu1State &vu = vu1();
  uint32_t q = write_addr(d.wi) & (kVu1MemQwords - 1);
  uint32_t w = wl() ? wl() : 1;
  uint32_t row = d.wi % w;
  if (row > 3) row = 3;
  uint32_t limit = (d.fields == 2 || d.fields == 3) ? d.fields : 4;
  for (uint32_t f = 0; f < 4; f++) {
    uint32_t m = d.masked ? (d.regs.mask >> (row * 8 + f * 2)) & 3 : 0;
    if (!from_stream && m == 0) m = 1;  // filling writes take the row registers
    if (from_stream && m == 0 && f >= limit) continue;  // V2/V3 leave the rest unwritten
    uint32_t v;
    switch (m) {
      case 0: {
        v = data[f];
        if (d.regs.mode == 1) v += d.regs.r[f];
        else if (d.regs.mode == 2) {
          v += d.regs.r[f];
          d.regs.r[f] = v;
        }
        break;
      }
      case 1: v = d.regs.r[f]; break;
      case 2: v = d.regs.c[row]; break;
      default: continue;
    }
    vu.mem[q][f] = v;
  }
  d.wi++;
}

void unpack_element_done() {
  Decoder &d = g_d;
  uint32_t out[4];
  if (d.v45) {
    uint32_t v = d.elem[0];
    out[0] = (v & 0x1F) << 3;
    out[1] = ((v >> 5) & 0x1F) << 3;
    out[2] = ((v >> 10) & 0x1F) << 3;
    out[3] = ((v >> 15) & 1) << 7;
  } else if (d.fields == 1) {
    out[0] = out[1] = out[2] = out[3] = d.elem[0];
  } else {
    for (int i = 0; i < 4; i++) out[i] = d.elem[i];
  }
  // Filling writes between data writes.
  while (d.wi < d.num && !write_takes_data(d.wi)) write_qword(nullptr, false);
  if (d.wi < d.num) write_qword(out, true);
  while (d.wi < d.num && !write_takes_data(d.wi)) write_qword(nullptr, false);
}

void unpack_word(uint32_t w) {
  Decoder &d = g_d;
  d.acc |= (uint64_t)w << d.accbits;
  d.accbits += 32;
  while (d.accbits >= d.fbits && d.wi < d.num) {
    uint32_t v = d.fbits == 32 ? (uint32_t)d.acc : (uint32_t)(d.acc & ((1ull << d.fbits) - 1));
    d.acc = d.fbits == 64 ? 0 : d.acc >> d.fbits;
    d.accbits -= d.fbits;
    if (!d.usn && !d.v45 && d.fbits < 32) {
      uint32_t sign = 1u << (d.fbits - 1);
      if (v & sign) v |= ~((sign << 1) - 1);
    }
    d.elem[d.field++] = v;
    uint32_t nf = d.v45 ? 1 : d.fields;
    if (d.field == nf) {
      d.field = 0;
      unpack_element_done();
    }
  }
  if (--d.words_left == 0) {
    while (d.wi < d.num) write_qword(nullptr, false);  // trailing filling writes
    d.st = St::Code;
  }
}

void start_unpack(uint32_t code) {
  Decoder &d = g_d;
  Vu1State &vu = vu1();
  uint32_t cmd = code >> 24;
  d.fmt = cmd & 0xF;
  d.masked = (cmd & 0x10) != 0;
  uint32_t vn = (d.fmt >> 2) & 3, vl = d.fmt & 3;
  d.v45 = d.fmt == VIF_V4_5;
  d.fields = vn + 1;
  d.fbits = d.v45 ? 16 : (32u >> vl);
  if (vl == 3 && !d.v45) d.fbits = 32;  // undefined lengths: read as 32 bits
  d.usn = (code >> 14) & 1;
  bool flg = (code >> 15) & 1;
  d.addr = (code & 0x3FF) + (flg ? vu.tops : 0);
  d.num = (code >> 16) & 0xFF;
  if (d.num == 0) d.num = 256;
  d.wi = 0;
  d.acc = 0;
  d.accbits = 0;
  d.field = 0;
  uint32_t c = cl() ? cl() : 1, w = wl() ? wl() : 1;
  uint32_t elements = w <= c ? d.num : c * (d.num / w) + (d.num % w < c ? d.num % w : c);
  uint32_t bits = elements * (d.v45 ? 16 : d.fbits * d.fields);
  d.words_left = (bits + 31) / 32;
  if (trace_on("vif1"))
    trace("vif1", "UNPACK fmt=%x num=%u addr=%u usn=%d flg=%d mask=%d -> %u", d.fmt, d.num, code & 0x3FF, d.usn, flg,
          d.masked, d.addr & (kVu1MemQwords - 1));
  if (d.words_left == 0) {
    while (d.wi < d.num) write_qword(nullptr, false);
    d.st = St::Code;
  } else {
    d.st = St::Unpack;
  }
}

void start_program(uint32_t code, const char *name, bool cont) {
  Vu1State &vu = vu1();
  uint32_t addr = cont ? vu.next_pc : (code & 0xFFFF) * 8;
  if (trace_on("vif1")) trace("vif1", "%s 0x%04x", name, addr);
  vu.top = vu.tops;
  vu.itop = vu.itops;
  vu.dbf ^= 1;
  vu.tops = vu.base + (vu.dbf ? vu.offset : 0);
  vu1_run(addr);
}

void code_word(uint32_t code) {
  Decoder &d = g_d;
  Vu1State &vu = vu1();
  d.regs.code = code;
  uint32_t cmd = (code >> 24) & 0x7F;
  uint32_t imm = code & 0xFFFF;
  uint32_t num = (code >> 16) & 0xFF;
  if ((cmd & 0x60) == 0x60) {
    start_unpack(code);
    return;
  }
  switch (cmd) {
    case VIF_NOP: break;
    case VIF_STCYCL:
      d.regs.cycle = imm;
      if (trace_on("vif1")) trace("vif1", "STCYCL cl=%u wl=%u", imm & 0xFF, imm >> 8);
      break;
    case VIF_OFFSET:
      vu.offset = imm & 0x3FF;
      vu.dbf = 0;
      vu.tops = vu.base;
      if (trace_on("vif1")) trace("vif1", "OFFSET %u", vu.offset);
      break;
    case VIF_BASE:
      vu.base = imm & 0x3FF;
      if (trace_on("vif1")) trace("vif1", "BASE %u", vu.base);
      break;
    case VIF_ITOP:
      vu.itops = imm & 0x3FF;
      if (trace_on("vif1")) trace("vif1", "ITOP %u", vu.itops);
      break;
    case VIF_STMOD:
      d.regs.mode = imm & 3;
      if (trace_on("vif1")) trace("vif1", "STMOD %u", d.regs.mode);
      break;
    case VIF_MSKPATH3:
      if (trace_on("vif1")) trace("vif1", "MSKPATH3 %u", (imm >> 15) & 1);
      gif_set_path3_mask((imm >> 15) & 1);
      break;
    case VIF_MARK:
      d.regs.mark = imm;
      if (trace_on("vif1")) trace("vif1", "MARK %u", imm);
      break;
    case VIF_FLUSHE: case VIF_FLUSH: case VIF_FLUSHA:
      // Everything before has finished already: transfers are synchronous.
      if (trace_on("vif1")) trace("vif1", "%s", cmd == VIF_FLUSHE ? "FLUSHE" : (cmd == VIF_FLUSH ? "FLUSH" : "FLUSHA"));
      break;
    case VIF_MSCAL: start_program(code, "MSCAL", false); break;
    case VIF_MSCALF: start_program(code, "MSCALF", false); break;
    case VIF_MSCNT: start_program(code, "MSCNT", true); break;
    case VIF_STMASK: d.st = St::Mask; break;
    case VIF_STROW: d.st = St::Row; d.idx = 0; break;
    case VIF_STCOL: d.st = St::Col; d.idx = 0; break;
    case VIF_MPG:
      // Microcode: the programs are registered C++ functions; the code words
      // are skipped (64-bit aligned, NUM 0 = 256 doublewords).
      d.left = (num ? num : 256) * 2;
      if (trace_on("vif1")) trace("vif1", "MPG %u doublewords at %u (ignored)", d.left / 2, imm);
      d.after_align = St::Skip;
      d.st = St::Align;
      break;
    case VIF_DIRECT: case VIF_DIRECTHL:
      d.left = imm ? imm : 65536;
      d.qn = 0;
      if (trace_on("vif1")) trace("vif1", "%s %u", cmd == VIF_DIRECT ? "DIRECT" : "DIRECTHL", d.left);
      d.after_align = St::Direct;
      d.st = St::Align;
      break;
    default:
      // An undefined code: the VIF flags an error and goes on with the next word.
      d.regs.err |= 1;
      if (trace_on("vif1")) trace("vif1", "undefined code %08x", code);
      break;
  }
}

void word(uint32_t w) {
  Decoder &d = g_d;
  switch (d.st) {
    case St::Code: code_word(w); break;
    case St::Align: break;  // padding up to the data's alignment
    case St::Skip:
      if (--d.left == 0) d.st = St::Code;
      break;
    case St::Mask:
      d.regs.mask = w;
      if (trace_on("vif1")) trace("vif1", "STMASK %08x", w);
      d.st = St::Code;
      break;
    case St::Row:
    case St::Col: {
      uint32_t *regs = d.st == St::Row ? d.regs.r : d.regs.c;
      regs[d.idx++] = w;
      if (d.idx == 4) {
        if (trace_on("vif1"))
          trace("vif1", "%s %08x %08x %08x %08x", d.st == St::Row ? "STROW" : "STCOL", regs[0], regs[1], regs[2], regs[3]);
        d.st = St::Code;
      }
      break;
    }
    case St::Direct:
      d.qbuf[d.qn++] = w;
      if (d.qn == 4) {
        d.qn = 0;
        gif_write(2, d.qbuf, 1);
        if (--d.left == 0) d.st = St::Code;
      }
      break;
    case St::Unpack: unpack_word(w); break;
  }
  d.pos = (d.pos + 1) & 3;
  if (d.st == St::Align) {
    bool aligned = d.after_align == St::Direct ? d.pos == 0 : (d.pos & 1) == 0;
    if (aligned) d.st = d.after_align;
  }
}

}  // namespace

void vif1_reset() { g_d = Decoder{}; }

const Vif1Regs &vif1_regs() { return g_d.regs; }

void vif1_write(const uint32_t *words, size_t n) {
  for (size_t i = 0; i < n; i++) word(words[i]);
}

// UNPACK data without mask, offset mode or filling writes whose elements
// fill whole words (32-bit fields, V4-8, V2-16, V4-16), whole elements at a
// time straight into VU1 memory: what unpack_word and write_qword do for
// them word by word, up to the end of the UNPACK. Returns the words taken
// (none when the UNPACK in progress is of another kind or stands inside an
// element).
namespace {
size_t unpack_run(const uint8_t *p, size_t words) {
  Decoder &d = g_d;
  if (d.v45 || d.masked || d.regs.mode != 0 || d.field != 0 || d.accbits != 0) return 0;
  const uint32_t f = d.fields, fb = d.fbits;
  if ((fb * f) % 32 != 0) return 0;
  uint32_t c = cl() ? cl() : 1, w = wl() ? wl() : 1;
  if (w > c) return 0;
  const uint32_t ew = fb * f / 32;  // words an element takes
  size_t elems = std::min<size_t>({words / ew, d.words_left / ew, (size_t)(d.num - d.wi)});
  if (elems == 0) return 0;
  Vu1State &vu = vu1();
  const bool sign = !d.usn && fb < 32;
  // With CL = WL the writes follow each other: write_addr(i) is addr + i.
  const bool straight = w == c;
  // One loop per element format, its sizes known where it is compiled.
  auto elements = [&](auto fields, auto bits) {
    constexpr uint32_t F = decltype(fields)::value, FB = decltype(bits)::value;
    constexpr uint32_t L = F == 2 || F == 3 ? F : 4;
    for (size_t k = 0; k < elems; k++) {
      uint32_t v[4];
      const uint8_t *e = p + k * (F * FB / 8);
      if constexpr (FB == 32) {
        std::memcpy(v, e, F * 4);
      } else if constexpr (FB == 16) {
        for (uint32_t i = 0; i < F; i++) {
          uint16_t h;
          std::memcpy(&h, e + 2 * i, 2);
          v[i] = sign ? (uint32_t)(int32_t)(int16_t)h : h;
        }
      } else {
        for (uint32_t i = 0; i < F; i++) v[i] = sign ? (uint32_t)(int32_t)(int8_t)e[i] : e[i];
      }
      if constexpr (F == 1) v[1] = v[2] = v[3] = v[0];
      uint32_t q = (straight ? d.addr + d.wi : write_addr(d.wi)) & (kVu1MemQwords - 1);
      std::memcpy(vu.mem[q], v, L * 4);
      d.wi++;
    }
  };
  using std::integral_constant;
  switch (fb * 8 + f) {
    case 32 * 8 + 1: elements(integral_constant<uint32_t, 1>{}, integral_constant<uint32_t, 32>{}); break;
    case 32 * 8 + 2: elements(integral_constant<uint32_t, 2>{}, integral_constant<uint32_t, 32>{}); break;
    case 32 * 8 + 3: elements(integral_constant<uint32_t, 3>{}, integral_constant<uint32_t, 32>{}); break;
    case 32 * 8 + 4: elements(integral_constant<uint32_t, 4>{}, integral_constant<uint32_t, 32>{}); break;
    case 16 * 8 + 2: elements(integral_constant<uint32_t, 2>{}, integral_constant<uint32_t, 16>{}); break;
    case 16 * 8 + 4: elements(integral_constant<uint32_t, 4>{}, integral_constant<uint32_t, 16>{}); break;
    case 8 * 8 + 4: elements(integral_constant<uint32_t, 4>{}, integral_constant<uint32_t, 8>{}); break;
    default: return 0;  // (no other format fills whole words)
  }
  size_t taken = elems * ew;
  d.words_left -= (uint32_t)taken;
  d.pos = (uint32_t)((d.pos + taken) & 3);
  if (d.words_left == 0) {
    while (d.wi < d.num) write_qword(nullptr, false);  // trailing filling writes
    d.st = St::Code;
  }
  return taken;
}
}  // namespace

void vif1_write_qwords(const void *qwords, size_t n) {
  const uint8_t *p = (const uint8_t *)qwords;
  const size_t words = n * 4;
  for (size_t i = 0; i < words;) {
    if (g_d.st == St::Unpack) {
      size_t k = unpack_run(p + i * 4, words - i);
      if (k) {
        i += k;
        continue;
      }
    } else if (g_d.st == St::Direct && g_d.qn == 0 && g_d.pos == 0 && (i & 3) == 0) {
      // Whole quadwords of DIRECT data go to the GIF as they stand: what
      // the word-by-word path does a quadword at a time.
      size_t k = std::min<size_t>(g_d.left, (words - i) / 4);
      if (k) {
        gif_write(2, p + i * 4, k);
        g_d.left -= (uint32_t)k;
        if (g_d.left == 0) g_d.st = St::Code;
        i += k * 4;
        continue;
      }
    }
    uint32_t w;
    std::memcpy(&w, p + i * 4, 4);
    if (g_d.st == St::Code && (w & 0x7F000000u) == 0) {
      // A NOP (most code words between the data): what code_word and word
      // do with it.
      g_d.regs.code = w;
      g_d.pos = (g_d.pos + 1) & 3;
      i++;
      continue;
    }
    word(w);
    i++;
  }
}

void vif1_write_tag(uint64_t upper) {
  g_d.pos = 2;
  word((uint32_t)upper);
  word((uint32_t)(upper >> 32));
}

bool vif1_busy() { return g_d.st != St::Code; }

}  // namespace plat
