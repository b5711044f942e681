#include "platform/dma/dma.h"

#include <cstdio>
#include <cstring>

#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"

namespace plat {
namespace {

// A chain that has not ended after this many tags in one run is taken to
// loop for ever (the console would hang with the GS never finishing).
constexpr uint64_t kMaxTagsPerRun = 1u << 22;

struct Chan {
  sceDmaChan r{};
  bool in_data = false;     // the data of the current tag is still due
  uint32_t next = 0;        // TADR after the data
  bool next_after_data = false;  // cnt: the next tag follows the data
  bool push_after_data = false;  // call: push the address after the data
  int after = 0;            // 0 go on, 1 end of chain, 2 stop for the tag's IRQ
};

// The controller's registers and channels (as dma_reset leaves them).
struct DmaState {
  Chan ch[10];
  uint32_t ctrl = 1, stat = 0, pcr = 0, sqwc = 0, rbsr = 0, rbor = 0, stadr = 0, enablew = 0;
};
DmaState g_dma;

// Register blocks of the ten channels.
const uint32_t kChanBase[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};

const char *kTagNames[8] = {"refe", "cnt", "next", "ref", "refs", "call", "ret", "end"};

[[noreturn]] void bus_error(int ch, uint32_t addr) {
  char msg[128];
  std::snprintf(msg, sizeof msg, "dma: channel %d reads outside DMA-visible memory at %08x", ch, addr);
  fatal(msg);
}

uint32_t mfd() { return (g_dma.ctrl >> 2) & 3; }
bool drains_ring(int ch) { return (ch == 1 && mfd() == 2) || (ch == 2 && mfd() == 3); }
bool in_ring(uint32_t a) {
  return !(a & kBusScratchpadBit) && a >= g_dma.rbor && (uint64_t)a < (uint64_t)g_dma.rbor + g_dma.rbsr + 16;
}
uint32_t ring_wrap(uint32_t a) { return g_dma.rbor + ((a - g_dma.rbor) & g_dma.rbsr); }
// The address after a quadword at `a`, wrapped inside the ring when the
// channel works on it.
uint32_t step(uint32_t a, bool ring) {
  a += 16;
  if (ring && in_ring(a - 16)) a = ring_wrap(a);
  return a;
}

const uint8_t *qword_at(int ch, uint32_t a) {
  const uint8_t *p = (const uint8_t *)bus_ptr(a, 16);
  if (!p) bus_error(ch, a);
  return p;
}

void deliver(int ch, const uint8_t *q, size_t n = 1) {
  if (ch == 1) vif1_write_qwords(q, n);
  else if (ch == 2) gif_write(3, q, n);
  // channel 0: VU0 microcode and its set-up are accepted and ignored
}

// Delivers the channel's QWC quadwords from MADR on, outside the MFIFO ring:
// in one go when they lie in one range of DMA-visible memory, else one by
// one up to the first quadword outside it (the bus error names it).
void deliver_run(int ch, Chan &c) {
  if (const uint8_t *p = (const uint8_t *)bus_ptr(c.r.madr, (size_t)c.r.qwc * 16)) {
    deliver(ch, p, c.r.qwc);
    c.r.madr += 16 * c.r.qwc;
    c.r.qwc = 0;
    return;
  }
  while (c.r.qwc > 0) {
    deliver(ch, qword_at(ch, c.r.madr));
    c.r.madr += 16;
    c.r.qwc--;
  }
}

void finish(int ch) {
  g_dma.ch[ch].r.chcr &= ~D_CHCR_STR;
  g_dma.ch[ch].in_data = false;
  g_dma.stat |= 1u << ch;
  if (trace_on("dma")) trace("dma", "ch%d end tadr=%08x madr=%08x", ch, g_dma.ch[ch].r.tadr, g_dma.ch[ch].r.madr);
}

// Runs a source chain until it ends, stops for an IRQ tag, or (draining the
// MFIFO) reaches the fill position.
void run_chain(int ch) {
  Chan &c = g_dma.ch[ch];
  bool ring = drains_ring(ch);
  uint32_t fill = g_dma.ch[8].r.madr;
  uint64_t tags = 0;
  for (;;) {
    if (!c.in_data) {
      uint32_t ta = c.r.tadr;
      if (ring && in_ring(ta)) {
        ta = ring_wrap(ta);
        c.r.tadr = ta;
        if (ta == fill) return;  // the ring is empty: wait for the next fill
      }
      if (++tags > kMaxTagsPerRun) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "dma: channel %d: the source chain does not end", ch);
        fatal(msg);
      }
      const uint8_t *q = qword_at(ch, ta);
      uint64_t tag, upper;
      std::memcpy(&tag, q, 8);
      std::memcpy(&upper, q + 8, 8);
      uint32_t qwc = (uint32_t)(tag & 0xFFFF);
      uint32_t id = (uint32_t)(tag >> 28) & 7;
      bool irq = (tag >> 31) & 1;
      uint32_t addr = (uint32_t)(tag >> 32) & 0x7FFFFFFF;
      if (tag >> 63) addr |= kBusScratchpadBit;
      c.r.chcr = (c.r.chcr & 0xFFFF) | ((uint32_t)tag & 0xFFFF0000u);
      if (trace_on("dma"))
        trace("dma", "ch%d tag %s qwc=%u addr=%08x at %08x vif=%08x %08x", ch, kTagNames[id], qwc, addr, ta,
              (uint32_t)upper, (uint32_t)(upper >> 32));
      if (ch == 1 && (c.r.chcr & D_CHCR_TTE)) vif1_write_tag(upper);
      uint32_t after_tag = step(ta, ring);
      c.r.qwc = qwc;
      c.next_after_data = c.push_after_data = false;
      c.after = 0;
      switch (id) {
        case DMA_REFE: c.r.madr = addr; c.next = after_tag; c.after = 1; break;
        case DMA_CNT: c.r.madr = after_tag; c.next_after_data = true; break;
        case DMA_NEXT: c.r.madr = after_tag; c.next = addr; break;
        case DMA_REF: case DMA_REFS: c.r.madr = addr; c.next = after_tag; break;
        case DMA_CALL:
          c.r.madr = after_tag;
          c.push_after_data = true;
          c.next = addr;
          break;
        case DMA_RET: {
          c.r.madr = after_tag;
          uint32_t asp = (c.r.chcr >> 4) & 3;
          if (asp == 0) {
            c.after = 1;  // return with an empty stack ends the chain
            c.next = after_tag;
          } else {
            asp--;
            c.next = asp == 0 ? c.r.asr0 : c.r.asr1;
            c.r.chcr = (c.r.chcr & ~0x30u) | (asp << 4);
          }
          break;
        }
        default: c.r.madr = after_tag; c.next = after_tag; c.after = 1; break;
      }
      if (irq && (c.r.chcr & D_CHCR_TIE) && c.after == 0) c.after = 2;
      c.in_data = true;
    }
    if (!ring && c.r.qwc > 0) deliver_run(ch, c);
    while (c.r.qwc > 0) {
      uint32_t a = c.r.madr;
      bool here_ring = ring && in_ring(a);
      if (here_ring) {
        a = ring_wrap(a);
        c.r.madr = a;
        if (a == fill) return;  // the data has not been written yet
      }
      // The quadwords from `a` on that lie one after the other in memory
      // (up to the ring's end or its fill position) go in one delivery:
      // the devices take a run as they take its quadwords one by one.
      uint32_t k = 1, last = a;
      bool last_ring = here_ring;
      while (k < c.r.qwc) {
        uint32_t b = step(last, last_ring);
        bool b_ring = ring && in_ring(b);
        if (b_ring) b = ring_wrap(b);
        if (b != last + 16 || (b_ring && b == fill)) break;
        last = b;
        last_ring = b_ring;
        k++;
      }
      const uint8_t *p = k > 1 ? (const uint8_t *)bus_ptr(a, (size_t)k * 16) : nullptr;
      if (!p) {
        k = 1;
        last = a;
        last_ring = here_ring;
        p = qword_at(ch, a);
      }
      deliver(ch, p, k);
      c.r.madr = step(last, last_ring);
      c.r.qwc -= k;
    }
    c.in_data = false;
    if (c.next_after_data) c.next = c.r.madr;
    if (c.push_after_data) {
      uint32_t asp = (c.r.chcr >> 4) & 3;
      if (asp >= 2) {
        // A third nested call: the controller stops the channel with an error.
        g_dma.stat |= 1u << 15;
        trace("dma", "ch%d call stack overflow", ch);
        c.r.tadr = c.next;
        finish(ch);
        return;
      }
      (asp == 0 ? c.r.asr0 : c.r.asr1) = c.r.madr;
      c.r.chcr = (c.r.chcr & ~0x30u) | ((asp + 1) << 4);
    }
    c.r.tadr = c.next;
    if (c.after) {
      finish(ch);
      return;
    }
  }
}

void run_normal(int ch) {
  Chan &c = g_dma.ch[ch];
  if (trace_on("dma")) trace("dma", "ch%d normal madr=%08x qwc=%u", ch, c.r.madr, c.r.qwc);
  if (ch == 8) {
    bool ring = mfd() != 0;
    while (c.r.qwc > 0) {
      // A run of quadwords that follow each other both in the scratchpad
      // and at the destination (up to the ring's end) is copied at once.
      const uint32_t src = c.r.sadr & (kScratchpadSize - 16);
      uint32_t k = 1, last = c.r.madr;
      while (k < c.r.qwc && src + 16 * k < kScratchpadSize && !(c.r.madr & kBusScratchpadBit)) {
        uint32_t b = last + 16;
        if (ring && in_ring(last)) b = ring_wrap(b);
        if (b != last + 16) break;
        last = b;
        k++;
      }
      uint8_t *dst = (uint8_t *)bus_ptr(c.r.madr, (size_t)k * 16);
      if (!dst) {
        k = 1;
        last = c.r.madr;
        dst = (uint8_t *)bus_ptr(c.r.madr, 16);
        if (!dst) bus_error(ch, c.r.madr);
      }
      std::memcpy(dst, scratchpad() + src, (size_t)k * 16);
      c.r.sadr = (c.r.sadr + 16 * k) & (kScratchpadSize - 1);
      uint32_t a = last + 16;
      if (ring && in_ring(last)) a = ring_wrap(a);
      c.r.madr = a;
      c.r.qwc -= k;
    }
    finish(ch);
    // The ring has new data: let its drain go on.
    int drain = mfd() == 2 ? 1 : (mfd() == 3 ? 2 : -1);
    if (drain > 0 && (g_dma.ch[drain].r.chcr & D_CHCR_STR) && (g_dma.ch[drain].r.chcr & D_CHCR_MOD_MASK) == D_CHCR_MOD_CHAIN)
      run_chain(drain);
    return;
  }
  if (ch == 1 && !(c.r.chcr & D_CHCR_DIR)) {
    // From the VIF1 FIFO to memory: a local-to-host GS transfer.
    while (c.r.qwc > 0) {
      uint8_t *dst = (uint8_t *)bus_ptr(c.r.madr, 16);
      if (!dst) bus_error(ch, c.r.madr);
      gs_read_image(dst, 1);
      c.r.madr += 16;
      c.r.qwc--;
    }
    finish(ch);
    return;
  }
  deliver_run(ch, c);
  finish(ch);
}

void start(int ch) {
  Chan &c = g_dma.ch[ch];
  if (!(c.r.chcr & D_CHCR_STR)) return;
  if (ch == 2 && gif_path3_masked()) return;  // held until MSKPATH3 is lifted
  bool chain = (c.r.chcr & D_CHCR_MOD_MASK) == D_CHCR_MOD_CHAIN && ch <= 2 && (ch != 1 || (c.r.chcr & D_CHCR_DIR));
  if (!chain) {
    if (ch > 2 && ch != 8) {
      finish(ch);  // channels without a device here complete at once
      return;
    }
    run_normal(ch);
    return;
  }
  // A chain starts with the data left in QWC (if any), then reads tags.
  c.in_data = c.r.qwc > 0;
  c.next = c.r.tadr;
  c.next_after_data = c.push_after_data = false;
  c.after = 0;
  run_chain(ch);
}

void resume_path3() { start(2); }

// (Each channel's registers fill the 256 bytes from its base.)
Chan *chan_of(uint32_t addr, uint32_t &reg) {
  int i;
  switch (addr >> 8) {
    case 0x100080: i = 0; break;
    case 0x100090: i = 1; break;
    case 0x1000A0: i = 2; break;
    case 0x1000B0: i = 3; break;
    case 0x1000B4: i = 4; break;
    case 0x1000C0: i = 5; break;
    case 0x1000C4: i = 6; break;
    case 0x1000C8: i = 7; break;
    case 0x1000D0: i = 8; break;
    case 0x1000D4: i = 9; break;
    default: return nullptr;
  }
  reg = addr - kChanBase[i];
  return &g_dma.ch[i];
}

}  // namespace

void dma_reset() {
  g_dma = DmaState{};
  gif_set_path3_resume(resume_path3);
}

bool dma_busy(int ch) { return ch >= 0 && ch < 10 && (g_dma.ch[ch].r.chcr & D_CHCR_STR); }

uint32_t dma_reg_read(uint32_t addr) {
  uint32_t reg;
  if (Chan *c = chan_of(addr, reg)) {
    switch (reg) {
      case D_CHCR_OFS: return c->r.chcr;
      case D_MADR_OFS: return c->r.madr;
      case D_QWC_OFS: return c->r.qwc;
      case D_TADR_OFS: return c->r.tadr;
      case D_ASR0_OFS: return c->r.asr0;
      case D_ASR1_OFS: return c->r.asr1;
      case D_SADR_OFS: return c->r.sadr;
      default: return 0;
    }
  }
  switch (addr) {
    case D_CTRL: return g_dma.ctrl;
    case D_STAT: return g_dma.stat;
    case D_PCR: return g_dma.pcr;
    case D_SQWC: return g_dma.sqwc;
    case D_RBSR: return g_dma.rbsr;
    case D_RBOR: return g_dma.rbor;
    case D_STADR: return g_dma.stadr;
    case D_ENABLER: return 0x1201;
    default: return 0;
  }
}

void dma_reg_write(uint32_t addr, uint32_t value) {
  uint32_t reg;
  if (Chan *c = chan_of(addr, reg)) {
    int ch = (int)(c - g_dma.ch);
    if (trace_on("dma")) trace("dma", "ch%d reg %02x = %08x", ch, reg, value);
    switch (reg) {
      case D_CHCR_OFS: {
        bool was = c->r.chcr & D_CHCR_STR;
        c->r.chcr = value;
        if (!was && (value & D_CHCR_STR)) start(ch);
        break;
      }
      case D_MADR_OFS: c->r.madr = value & 0x8FFFFFF0u; break;
      case D_QWC_OFS: c->r.qwc = value & 0xFFFF; break;
      case D_TADR_OFS: c->r.tadr = value & 0x8FFFFFF0u; break;
      case D_ASR0_OFS: c->r.asr0 = value & 0x8FFFFFF0u; break;
      case D_ASR1_OFS: c->r.asr1 = value & 0x8FFFFFF0u; break;
      case D_SADR_OFS: c->r.sadr = value & (kScratchpadSize - 16); break;
      default: break;
    }
    return;
  }
  if (trace_on("dma")) trace("dma", "reg %08x = %08x", addr, value);
  switch (addr) {
    case D_CTRL: g_dma.ctrl = value; break;
    case D_STAT: g_dma.stat = (g_dma.stat & ~(value & 0xFFFF)) ^ (value & 0xFFFF0000u); break;
    case D_PCR: g_dma.pcr = value; break;
    case D_SQWC: g_dma.sqwc = value; break;
    case D_RBSR: g_dma.rbsr = value & 0x7FFFFFF0u; break;
    case D_RBOR: g_dma.rbor = value & 0x7FFFFFF0u; break;
    case D_STADR: g_dma.stadr = value; break;
    case D_ENABLEW: g_dma.enablew = value; break;
    default: break;
  }
}

}  // namespace plat

int sceDmaReset(int) {
  plat::dma_reset();
  return 0;
}

sceDmaChan *sceDmaGetChan(int id) {
  if (id < 0 || id >= 10) return nullptr;
  return &plat::g_dma.ch[id].r;
}

int sceDmaSend(sceDmaChan *chan, void *tag) {
  using namespace plat;
  if (!chan) return -1;
  int ch = (int)((Chan *)chan - g_dma.ch);
  uint32_t addr = bus_addr(tag);
  if (!addr) fatal("sceDmaSend: the chain is not in DMA-visible memory");
  chan->tadr = addr;
  chan->qwc = 0;
  uint32_t chcr = D_CHCR_DIR | D_CHCR_MOD_CHAIN | D_CHCR_STR | (chan->chcr & D_CHCR_TIE);
  if (ch <= 1) chcr |= D_CHCR_TTE;
  chan->chcr &= ~D_CHCR_STR;
  dma_reg_write(kChanBase[ch], chcr);
  return 0;
}
