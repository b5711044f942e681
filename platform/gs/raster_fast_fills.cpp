// Block fills of the GS rasteriser's fast paths (see raster_fast.h):
// rectangles of one buffer written with values that depend only on the
// pixel's position modulo 4, whole blocks at a time, for the untextured
// sprites that need no read of the buffers.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gs/gs_layout.h"
#include "platform/gs/gs_queue.h"
#include "platform/gs/raster_fast.h"

namespace plat {
namespace gsfast {
namespace {

// A rectangle of one buffer written with values that depend only on the
// pixel's position modulo 4 (constant colour, dithered or not): whole blocks
// from a block image, the blocks at the edges pixel by pixel. `keep` holds
// the bits of each unit that the write leaves as they were.
struct Fill {
  GsSurface s;
  int unit_bytes;           // 4 or 2
  uint32_t value[4][4];     // [y & 3][x & 3]
  uint32_t keep;
};

void fill_rect(const Fill &f, int x0, int x1, int y0, int y1) {
  const GsSurface &s = f.s;
  int bw = f.unit_bytes == 4 ? 8 : 16, bh = 8;
  uint32_t per_block = 256 / (uint32_t)f.unit_bytes;
  // The image of one block, and the kept bits, as bytes.
  alignas(16) uint8_t img[256], keep[256];
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      uint32_t off = s.tab[((uint32_t)y << s.xs) | (uint32_t)x] & (per_block - 1);
      uint32_t v = f.value[y & 3][x & 3] & ~f.keep;
      std::memcpy(img + off * f.unit_bytes, &v, (size_t)f.unit_bytes);
      std::memcpy(keep + off * f.unit_bytes, &f.keep, (size_t)f.unit_bytes);
    }
  bool plain = f.keep == 0 || (f.unit_bytes == 2 && (f.keep & 0xFFFF) == 0);
  uint64_t img64[32], keep64[32];
  std::memcpy(img64, img, 256);
  std::memcpy(keep64, keep, 256);
  auto put = [&](int x, int y) {
    uint32_t a = s.addr(x, y);
    uint32_t v = f.value[y & 3][x & 3];
    if (f.unit_bytes == 2) {
      uint16_t o;
      std::memcpy(&o, g_gs_mem + a * 2, 2);
      uint16_t n = (uint16_t)((o & f.keep) | (v & ~f.keep));
      std::memcpy(g_gs_mem + a * 2, &n, 2);
    } else {
      uint32_t o;
      std::memcpy(&o, g_gs_mem + a * 4, 4);
      uint32_t n = (o & f.keep) | (v & ~f.keep);
      std::memcpy(g_gs_mem + a * 4, &n, 4);
    }
  };
  for (int by = y0 & ~(bh - 1); by <= y1; by += bh) {
    int ry0 = std::max(by, y0), ry1 = std::min(by + bh - 1, y1);
    bool full_rows = ry0 == by && ry1 == by + bh - 1;
    for (int bx = x0 & ~(bw - 1); bx <= x1; bx += bw) {
      int rx0 = std::max(bx, x0), rx1 = std::min(bx + bw - 1, x1);
      if (full_rows && rx0 == bx && rx1 == bx + bw - 1) {
        uint32_t base = s.addr(bx, by) & ~(per_block - 1);
        uint8_t *m = g_gs_mem + (size_t)base * f.unit_bytes;
        if (plain) {
          std::memcpy(m, img64, 256);
        } else {
          uint64_t w[32];
          std::memcpy(w, m, 256);
          for (int i = 0; i < 32; i++) w[i] = (w[i] & keep64[i]) | img64[i];
          std::memcpy(m, w, 256);
        }
        continue;
      }
      for (int y = ry0; y <= ry1; y++)
        for (int x = rx0; x <= rx1; x++) put(x, y);
    }
  }
}

// The block fills of a sprite (depth first, then frame; their rectangles
// apart), as one entry of the queue or at once.
void hand_fills(const Prep &p, const Fill *zf, const Fill *ff, int x0, int x1, int y0, int y1) {
  struct Job {
    Fill z, f;
    bool hz, hf;
    int x0, x1;
    void run(int ya, int yb) const {
      if (hz) fill_rect(z, x0, x1, ya, yb);
      if (hf) fill_rect(f, x0, x1, ya, yb);
    }
  };
  Job job{zf ? *zf : Fill{}, ff ? *ff : Fill{}, zf != nullptr, ff != nullptr, x0, x1};
  if (!gs_queue_active()) {
    gs_queue_flush();
    job.run(y0, y1);
    return;
  }
  GsAccess a;
  if (ff) a.f = gs_buffer_use(ff->s, p.fbp, p.fbw, x0, x1, y0, y1);
  if (zf) a.z = gs_buffer_use(zf->s, p.zbp, p.fbw, x0, x1, y0, y1);
  a.zwrite = zf != nullptr;
  gs_queue_admit(a);
  const Job *copy = new (gs_queue_alloc(sizeof(Job), alignof(Job))) Job(job);
  // A block fill costs about a sixteenth of a pixel of the pipeline a pixel.
  uint32_t work = (uint32_t)(y1 - y0 + 1) * (uint32_t)(x1 - x0 + 16) / 16;
  gs_queue_push(
      a, y0, y1, [](const void *obj, int ya, int yb, int) { static_cast<const Job *>(obj)->run(ya, yb); }, copy,
      work);
}

}  // namespace

bool sprite_fill(const Prep &p, const GsVertex &b, int x0, int x1, int y0, int y1) {
  if (p.tme || p.date || p.scanmsk >= 2) return false;
  int r = (int)b.r, g = (int)b.g, bl = (int)b.b, a = (int)b.a;
  if (p.abe && !(p.pabe && a < 0x80)) return false;
  if (p.fge) fog(p, (int)b.f, r, g, bl);
  const AlphaOutcome at = alpha_test(p, a);
  if (!at.keep) return true;
  const bool write_fb = at.fb;
  if (p.zte) {
    if (p.ztst == 0) return true;
    if (p.ztst != 1) return false;
  }
  bool zw = p.zte && at.z && !p.zmsk;
  Fill ff, zf;
  ff.s.init(p.fpsm, p.fbp, p.fbw);
  zf.s.init(p.zpsm, p.zbp, p.fbw);
  // Every pixel of the rectangle at its own address, and the two buffers
  // apart: then the order of the writes does not matter.
  auto unique = [&](const GsSurface &s, uint32_t bp, BlockRange &br) {
    if ((uint32_t)x1 >= (s.pw << s.xs)) return false;
    br = rect_blocks(s, bp, x0, x1, y0, y1);
    return !br.all();
  };
  BlockRange fbr, zbr;
  if (write_fb && !unique(ff.s, p.fbp, fbr)) return false;
  if (zw && !unique(zf.s, p.zbp, zbr)) return false;
  if (write_fb && zw && overlap(fbr, zbr)) return false;
  if (zw) {
    uint32_t z = b.z > p.zmax ? p.zmax : b.z;
    int zc = depth_class(p.zpsm);
    zf.unit_bytes = zc == Z16 ? 2 : 4;
    zf.keep = zc == Z24 ? 0xFF000000u : (zc == Z16 ? 0xFFFF0000u : 0);
    for (auto &row : zf.value)
      for (uint32_t &v : row) v = z;
  }
  if (write_fb) {
    int fc = frame_class(p.fpsm);
    ff.unit_bytes = fc == F16 ? 2 : 4;
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++) {
        int dv = p.dither ? p.dm[j][i] : 0;
        ff.value[j][i] = fc == F16 ? pack_one<F16>(p, r, g, bl, a, dv) : pack_one<F32>(p, r, g, bl, a, dv);
      }
    uint32_t mask = p.fbmsk | (at.a ? 0 : 0xFF000000u);
    if (fc == F16)
      ff.keep = 0xFFFF0000u | mask16(mask);
    else if (fc == F24)
      ff.keep = mask | 0xFF000000u;
    else
      ff.keep = mask;
  }
  hand_fills(p, zw ? &zf : nullptr, write_fb ? &ff : nullptr, x0, x1, y0, y1);
  return true;
}

}  // namespace gsfast
}  // namespace plat
