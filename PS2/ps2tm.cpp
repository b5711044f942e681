// GS texture memory: units of the area above the frame and z buffers,
// managed least-recently-used, and the uploads through the direct-command
// path.
#include <cstring>

#include "PS2/ps2ren.h"
#include "platform/ee/bus.h"
#include "platform/ee/launcher.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"
#include "platform/vif1/vif1pk.h"

int get_exp(int n) {
  if (n & 1) return 0;
  int e = 0;
  while (n && !(n & 1)) {
    n >>= 1;
    e++;
  }
  return e;
}

int get_expNP2(int n) {
  int e = 0;
  while (e < 30 && (1 << e) < n) e++;
  return e;
}

void PS2RenderSystem::tm_evict(TM_Unit *u) {
  if (u->owner) u->owner->tm_p = nullptr;
  u->owner = nullptr;
}

void PS2RenderSystem::tm_unlink_use(TM_Unit *u) {
  if (u->prev) u->prev->next = u->next;
  else if (tm_root == u) tm_root = u->next;
  if (u->next) u->next->prev = u->prev;
  else if (tm_last == u) tm_last = u->prev;
  u->next = u->prev = nullptr;
}

void PS2RenderSystem::tm_append_use(TM_Unit *u) {
  u->prev = tm_last;
  u->next = nullptr;
  if (tm_last) tm_last->next = u;
  else tm_root = u;
  tm_last = u;
}

void PS2RenderSystem::tm_delete(TM_Unit *u) {
  u->_next = tm_free;
  tm_free = u;
}

void PS2RenderSystem::tm_init() {
  if (!TM_BASE) TM_BASE = new TM_Unit[TM_UNITS];
  tm_free = nullptr;
  for (int i = TM_UNITS - 1; i >= 0; i--) {
    TM_BASE[i] = TM_Unit{};
    TM_BASE[i].paddr = 16380 - 4 * i;
    tm_delete(&TM_BASE[i]);
  }
  tm_head = tm_free;
  tm_free = tm_free->_next;
  tm_head->_next = nullptr;
  tm_root = tm_last = nullptr;
  tm_clear();
}

void PS2RenderSystem::tm_clear() {
  for (TM_Unit *u = tm_head->_next; u;) {
    TM_Unit *n = u->_next;
    tm_evict(u);
    tm_delete(u);
    u = n;
  }
  tm_evict(tm_head);
  tm_head->_next = tm_head->next = tm_head->prev = nullptr;
  tm_head->taddr = FONT_ADDRESS;
  tm_head->size = TM_TOP - FONT_ADDRESS;
  tm_head->cnt = 0;
  tm_root = tm_last = tm_head;
  tm_maxsize = tm_head->size - 32;
  tm_cnt = 1;
}

void PS2RenderSystem::tm_unlock(VKRendTex *rt) {
  if (rt->tm_p) rt->tm_p->cnt = 0;
  rt->flags = 1;
}

// One search from the least recently used unit: a unit of an earlier epoch
// that is large enough (merged with the units after it in address order
// while they are candidates too) is chosen. Every search starts a new epoch.
TM_Unit *PS2RenderSystem::tm_search(int need) {
  auto candidate = [this](const TM_Unit *u) { return u->cnt != -1 && u->cnt < tm_cnt; };
  TM_Unit *found = nullptr;
  for (TM_Unit *u = tm_root; u && !found; u = u->next) {
    if (!candidate(u)) continue;
    for (;;) {
      if (u->size >= need && tm_free) {
        found = u;
        break;
      }
      TM_Unit *f = u->_next;
      if (!f || !candidate(f)) break;
      u->size += f->size;
      u->_next = f->_next;
      tm_evict(f);
      tm_unlink_use(f);
      tm_delete(f);
    }
  }
  tm_cnt += 1;
  return found;
}

// Render targets are filled from the frame drawn so far whenever they are
// set: marks 1 to 99, and -1 (a blurred copy on the console, here the same
// copy without the blur).
static bool FilledFromFrameBuffer(const VKRendTex *rt) {
  return (rt->notexturebody >= 1 && rt->notexturebody <= 99) || rt->notexturebody == -1;
}

int PS2RenderSystem::tm_load(VKRendTex *rt) {
  if (rt->size_tmem == 0) return 1;
  if (TM_Unit *u = rt->tm_p) {
    if (rt->flags == 1) {
      rt->flags = 0;
      u->cnt = 0;
    }
    tm_unlink_use(u);
    tm_append_use(u);
    if (FilledFromFrameBuffer(rt)) RenderFrameBufferToTex(rt);
    return 1;
  }
  int need = rt->flags == 2 ? tm_maxsize : rt->size_tmem;
  TM_Unit *u = tm_search(need);
  if (!u) {
    pm_dc_flusha();
    u = tm_search(need);
  }
  if (!u) {
    rt->tex.addr = rt->pal.addr = 0;
    return 0;
  }
  tm_evict(u);
  TM_Unit *n = tm_free;
  tm_free = n->_next;
  n->size = need;
  n->taddr = u->taddr + u->size - need;
  u->size -= need;
  n->_next = u->_next;
  u->_next = n;
  tm_append_use(n);
  n->cnt = rt->flags == 2 ? -1 : tm_cnt;
  n->owner = rt;
  rt->tm_p = n;
  rt->tex.addr = n->taddr;
  rt->pal.addr = n->paddr;
  if (FilledFromFrameBuffer(rt)) {
    RenderFrameBufferToTex(rt);
  } else if (rt->notexturebody == 0) {
    if (rt->tex.pfor == 19)
      LoadTex(rt->tex.addr, 0, rt->tex.bwid / 2, rt->tex_body, rt->size_qw, 0, 0, rt->width / 2, rt->height / 2);
    else
      LoadTex(rt->tex.addr, rt->tex.pfor, rt->tex.bwid, rt->tex_body, rt->size_qw, 0, 0, rt->width, rt->height);
    if (rt->pal_body) LoadTex(rt->pal.addr, 0, 1, rt->pal_body, 64, 0, 0, 16, 16);
  }
  return 1;
}

void PS2RenderSystem::LoadTex(int dbp, int psm, int dbw, const void *data, int qwc, int x, int y, int w, int h) {
  if (!data || qwc <= 0) return;
  // 7 quadwords for the first part, 3 for each further one of 32,767.
  int parts = (qwc + 0x7FFE) / 0x7FFF;
  if (7 + 3 * (parts - 1) > 30) plat::fatal("ps2ren: texture upload too large for a direct command");
  sceVif1Packet pk;
  sceVif1PkInit(&pk, a_dcomm);
  sceVif1PkRefLoadImage(&pk, (uint16_t)dbp, (uint8_t)psm, (uint8_t)dbw, data, (uint32_t)qwc, (uint32_t)x, (uint32_t)y,
                        (uint32_t)w, (uint32_t)h);
  // FLUSHA first: the GS finishes earlier drawing before the texels change.
  a_dcomm[1] = (a_dcomm[1] & ~0xFFFFFFFFull) | plat::vif_code(plat::VIF_FLUSHA, 0, 0);
  pm_dcomm_swap(pk.numlen);
}

// ---------------------------------------------------------------------------
// Render textures of packed images.

namespace {

int32_t rd32(const uint8_t *p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

VKRendTex *PS2RenderSystem::CreateRendTex(const uint8_t *image, int32_t size) {
  if (!image || size < 16) return nullptr;
  int32_t w = rd32(image), h = rd32(image + 4);
  int psm = rd16(image + 8), flags = rd16(image + 10);
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
  VKRendTex *rt = new VKRendTex;
  rt->hw_spec = rt;
  rt->width = w;
  rt->height = h;
  rt->tex.pfor = psm;
  rt->tex.twid = get_expNP2(w);
  rt->tex.thei = get_expNP2(h);
  rt->tex.bwid = ((w - 1) >> 6) + 1;
  rt->nodither = 1;
  int kind = flags & 0x7F;
  int64_t need = 16;  // bytes the upload reads
  switch (psm) {
    case 19:
      // Texels are read with an even buffer width: the 8-bit layout counts
      // it in pages of 128 texels (half the width, rounded down), so a
      // narrower texture would have no page per row and its rows of pages
      // would fall onto one another. The upload as 32-bit pixels then has a
      // buffer width of at least 1, and the packed texels are arranged for
      // exactly these widths.
      rt->tex.bwid = (int)plat::gs_min_buffer_width(plat::PSMT8, w);
      rt->pal.bwid = 1;
      rt->pal.twid = rt->pal.thei = 4;
      rt->size_tmem = ((h - 1) / 64 + 1) * ((w - 1) / 128 + 1) * 32;
      rt->size_qw = w * h / 16;
      if (kind == 0 || kind == 1) {
        rt->pal.pfor = kind;
        rt->pal_body = image + 16;
        rt->tex_body = image + (kind == 0 ? 1040 : 784);
        need = (kind == 0 ? 1040 : 784) + (int64_t)rt->size_qw * 16;
        if (need < 16 + 1024) need = 16 + 1024;
      } else {
        rt->tex_body = image + 16;
        rt->size_qw = 0;
      }
      rt->avg_alpha = kind == 0 ? 55 : 255;
      break;
    case 0:
      rt->avg_alpha = (flags & 0xFF) == 1 ? 255 : 55;
      rt->size_tmem = ((w - 1) / 64 + 1) * ((h - 1) / 32 + 1) * 32;
      rt->size_qw = w * h / 4;
      rt->tex_body = image + 16;
      need = 16 + (int64_t)rt->size_qw * 16;
      break;
    case 2:
    case 10:
      rt->avg_alpha = 255;
      rt->size_tmem = ((h - 1) / 64 + 1) * ((w - 1) / 64 + 1) * 32;
      rt->size_qw = w * h / 8;
      rt->tex_body = image + 16;
      need = 16 + (int64_t)rt->size_qw * 16;
      break;
    default:
      // A format the GS path does not upload: nothing resident.
      rt->avg_alpha = 255;
      break;
  }
  if (flags & 0x80) rt->avg_alpha = 260;
  // A header without texels describes a render target: nothing is ever
  // uploaded from the image; its owner says later (notexturebody) whether
  // the frame buffer fills it.
  if (size == 16) {
    rt->pal_body = rt->tex_body = nullptr;
    rt->size_qw = 0;
    rt->notexturebody = 100;
    need = 16;
  }
  if (need > size) {
    delete rt;
    return nullptr;
  }
  // The upload reads the image by DMA reference.
  void *img = const_cast<uint8_t *>(image);
  if (!plat::bus_addr(img) || plat::bus_ptr(plat::bus_addr(img), (size_t)size) != img) {
    plat::bus_unregister(img);
    if (plat::bus_register(img, (size_t)size)) rt->reg_image = img;
  }
  return rt;
}

void PS2RenderSystem::LinkRendTex(VKRendTex *rt) {
  VKRendTex *p = m_pFirstTex;
  if (!p) return;
  while (p->pNext && p->pNext->avg_alpha > rt->avg_alpha) p = p->pNext;
  rt->pNext = p->pNext;
  p->pNext = rt;
}

void PS2RenderSystem::UnlinkRendTex(VKRendTex *rt) {
  for (VKRendTex *p = m_pFirstTex; p; p = p->pNext)
    if (p->pNext == rt) {
      p->pNext = rt->pNext;
      break;
    }
  rt->pNext = nullptr;
}

int PS2RenderSystem::DeleteHwTexture(void *hw) {
  VKRendTex *rt = static_cast<VKRendTex *>(hw);
  if (!rt) return 1;
  if (rt->tm_p) {
    rt->tm_p->owner = nullptr;
    rt->tm_p = nullptr;
  }
  if (rt->reg_image) plat::bus_unregister(rt->reg_image);
  if (m_textp_old == rt) m_textp_old = nullptr;
  if (WavTex == rt) WavTex = nullptr;
  delete rt;
  return 1;
}

// Draws the picture of this frame so far, scaled, into a render target's
// own GS area, then puts the drawing registers back.
void PS2RenderSystem::RenderFrameBufferToTex(VKRendTex *rt) {
  using namespace plat;
  uint64_t d[20 * 2];
  int n = 0;
  auto put = [&](uint64_t lo, uint64_t hi) {
    d[n * 2] = lo;
    d[n * 2 + 1] = hi;
    n++;
  };
  uint32_t fbp = odev ? pAAbuff->dispFBP1 : pAAbuff->dispFBP0;
  put(gif_tag(7, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  put(0, GS_TEXFLUSH);
  put(gs_frame((uint32_t)rt->tex.addr / 32, (uint32_t)rt->tex.bwid, (uint32_t)rt->tex.pfor, 0), GS_FRAME_1);
  put(gs_scissor(0, (uint32_t)rt->width - 1, 0, (uint32_t)rt->height - 1), GS_SCISSOR_1);
  put(0, GS_TEST_1);
  put(0, GS_CLAMP_1);
  put(rt->nodither ? 0 : 1, GS_DTHE);
  // The frame buffer read as a 1024 x 512 texture, at the buffer width it is
  // drawn with.
  uint32_t fbw = ((uint32_t)pAAbuff->drawW + 63) / 64;
  put(gs_tex0(fbp * 32, fbw, pAAbuff->drawPSM, 10, 9, 0, 0, 0, 0, 0, 0, 0), GS_TEX0_1);
  // ST comes before RGBAQ: a packed ST leaves its q for the next RGBAQ,
  // which gives the vertices their q.
  put(gif_tag(1, 0, 1, GS_PRIM_SPRITE | GS_PRIM_TME, GIF_PACKED, 5),
      (uint64_t)GIF_REG_ST | (uint64_t)GIF_REG_RGBAQ << 4 | (uint64_t)GIF_REG_XYZ2 << 8 | (uint64_t)GIF_REG_ST << 12 |
          (uint64_t)GIF_REG_XYZ2 << 16);
  auto fb = [](float f) { return (uint64_t)__builtin_bit_cast(uint32_t, f); };
  put(0, fb(1.0f));
  put(0x90ull | 0x90ull << 32, 0x90ull | 0x90ull << 32);
  put((uint64_t)((uint32_t)X_OFFSET << 4) | (uint64_t)((uint32_t)Y_OFFSET << 4) << 32, 0);
  put(fb((float)SCREEN_X / 1024.0f) | fb((float)SCREEN_Y / 512.0f) << 32, fb(1.0f));
  put((uint64_t)((uint32_t)(X_OFFSET + rt->width) << 4) | (uint64_t)((uint32_t)(Y_OFFSET + rt->height) << 4) << 32,
      0);
  const sceGsDrawEnv1 &env = odev ? pAAbuff->drawSmall1 : pAAbuff->drawSmall0;
  put(gif_tag(5, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  put(env.frame1, GS_FRAME_1);
  put(env.scissor1, GS_SCISSOR_1);
  put((uint64_t)(m_test_act | 0x1A | m_ZtestOnOff << 16 | m_zgeq_act << 17), GS_TEST_1);
  put(gs_clamp((uint32_t)m_clamp_repu, (uint32_t)m_clamp_repv, 0, 0, 0, 0), GS_CLAMP_1);
  put((uint64_t)m_dither_act, GS_DTHE);
  // Through vu_kick, in the direct-command buffer.
  uint64_t *q = a_dcomm;
  q[0] = PM_EMPTY_CNT | (uint32_t)(n + 3);
  q[1] = 0;
  q[2] = 0;
  q[3] = (uint64_t)vif_unpack(VIF_V4_32, (uint32_t)(n + 1), 0, false, true) << 32;
  q[4] = (uint64_t)n;
  q[5] = 0;
  std::memcpy(q + 6, d, (size_t)n * 16);
  q[6 + n * 2] = VU1_KICK_MSCAL;
  q[7 + n * 2] = 0;
  pm_dcomm_swap((unsigned)n + 4);
  m_textp_old = nullptr;
}
