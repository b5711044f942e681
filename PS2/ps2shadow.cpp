// The shadow pass: closed volume models queued per frame are drawn into a
// screen-sized 16-bit buffer in GS memory (the volume's faces added, its
// inverted counterpart's subtracted, so only pixels inside keep a residue),
// which is then subtracted from the frame. Strength fades through the fog
// range.
#include "PS2/ps2ren.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

using namespace plat;

namespace {
constexpr int kMaxShadows = 15;
// TEST_1 of the volumes' faces: no alpha test, depth test on, GEQUAL.
constexpr uint64_t kShadowTest = 0x1Aull | 1ull << 16 | 2ull << 17;
uint64_t fb(float f) { return (uint64_t)__builtin_bit_cast(uint32_t, f); }
}  // namespace

void PS2RenderSystem::st_init() {
  st_text = VKRendTex{};
  st_text.hw_spec = &st_text;
  st_text.width = SCREEN_X;
  st_text.height = SCREEN_Y;
  st_text.tex.pfor = 10;
  st_text.tex.twid = get_expNP2(SCREEN_X);
  st_text.tex.thei = get_expNP2(SCREEN_Y);
  st_text.tex.bwid = SCREEN_X / 64;
  st_text.size_tmem = ((SCREEN_X - 1) / 64 + 1) * ((SCREEN_Y - 1) / 64 + 1) * 32;
  st_text.notexturebody = 111;
}

void PS2RenderSystem::RenderShadow(VKMatrix *nor_mtx, VKModel *nor_mdl, VKMatrix *inv_mtx, VKModel *inv_mdl) {
  if (st_root + 1 >= kMaxShadows || !nor_mtx || !nor_mdl) return;
  VKMesh *mesh = nor_mdl->GetMesh();
  if (!mesh) return;
  ShadowData &e = st_buff[++st_root];
  e.nor_mtx = nor_mtx;
  e.nor_mdl = nor_mdl;
  e.inv_mtx = inv_mtx;
  e.inv_mdl = inv_mdl;
  ClipperSetMtxFog(*nor_mtx);
  ClipperStart(mesh->m_Extent);
  if (m_ClipAnd & 0x3F) st_root--;
}

// The fade of a volume through the fog range, by the depth of the ground
// below it: a collision ray 100 units straight down from the volume's
// position lowered by 0.2 (collision mask 15, the nearest hit, in world
// coordinates) finds the ground point; without a hit the lowered position
// itself stands for it.
int PS2RenderSystem::st_colour(const VKMatrix &m) {
  VKVect p = m.t, v;
  p.y = p.y - 0.2f;
  if (vkpGame) {
    VKVect down = p;
    down.y = down.y - 100.0f;
    if (vkpGame->CheckLineAttacking(p, down, 15, nullptr, VKCOLI_SEARCH, VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM))
      p = vkpGame->m_cinfo.sensor.cpos;
  }
  m_proj_mtx.Trf(p, v);
  float z = v.z, start = m_RealFogStart, end = m_RealFogEnd;
  float factor;
  if (z <= start)
    factor = 1.0f;
  else if (z >= end)
    factor = 0.0f;
  else
    factor = (end - z) / (end - start);
  float i = factor * 35.0f;
  if (i < 7.0f) i = 0.0f;
  return i == 0.0f ? 0 : vu_ftoi0(i * 0.502f);
}

int PS2RenderSystem::st_create_Fbuff() {
  if (!tm_load(&st_text) || !st_text.tm_p) return 1;
  if (!pm_open(1)) return 1;
  pm_put_giftag(gif_tag(7, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  pm_put(0, GS_TEXFLUSH);
  pm_put(gs_frame((uint32_t)st_text.tex.addr / 32, (uint32_t)st_text.tex.bwid, 10, 0), GS_FRAME_1);
  pm_put(gs_scissor(0, (uint32_t)st_text.width - 1, 0, (uint32_t)st_text.height - 1), GS_SCISSOR_1);
  pm_put(0, GS_TEST_1);
  pm_put(gs_zbuf((uint32_t)ZBuffBPtr, (uint32_t)ZBuffPSM, 1), GS_ZBUF_1);
  pm_put(1, GS_DTHE);
  pm_put(rs_dimx_polisher, GS_DIMX);
  pm_put_giftag(gif_tag(1, 0, 1, GS_PRIM_SPRITE, GIF_PACKED, 3),
                (uint64_t)GIF_REG_RGBAQ | (uint64_t)GIF_REG_XYZ2 << 4 | (uint64_t)GIF_REG_XYZ2 << 8);
  pm_put(0, 0);
  pm_put((uint64_t)((uint32_t)X_OFFSET << 4) | (uint64_t)((uint32_t)Y_OFFSET << 4) << 32, 0);
  pm_put((uint64_t)((uint32_t)(X_OFFSET + SCREEN_X) << 4) | (uint64_t)((uint32_t)(Y_OFFSET + SCREEN_Y) << 4) << 32, 0);
  pm_close();
  return 0;
}

void PS2RenderSystem::st_restore_Fbuff() {
  if (!pm_open(1)) return;
  const sceGsDrawEnv1 &env = odev ? pAAbuff->drawSmall1 : pAAbuff->drawSmall0;
  pm_put_giftag(gif_tag(8, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  pm_put(env.frame1, GS_FRAME_1);
  pm_put(env.scissor1, GS_SCISSOR_1);
  pm_put(0, GS_TEXFLUSH);
  pm_put(tex0_of(&st_text, 1), GS_TEX0_1);
  // The buffer is narrower than its texture's power-of-two size: filtered
  // reads at its edges stay inside it instead of wrapping into memory
  // beyond it.
  pm_put(gs_clamp(2, 2, 0, (uint32_t)st_text.width - 1, 0, (uint32_t)st_text.height - 1), GS_CLAMP_1);
  pm_put(0xFF00000062ull, GS_ALPHA_1);
  pm_put(0, GS_TEST_1);
  pm_put(0, GS_DTHE);
  // A packed ST latches its Q for the colour that follows: the first
  // corner's ST goes before the colour so that the sprite's Q is 1.
  pm_put_giftag(gif_tag(1, 0, 1, GS_PRIM_SPRITE | GS_PRIM_TME | GS_PRIM_ABE, GIF_PACKED, 5),
                (uint64_t)GIF_REG_ST | (uint64_t)GIF_REG_RGBAQ << 4 | (uint64_t)GIF_REG_XYZ2 << 8 |
                    (uint64_t)GIF_REG_ST << 12 | (uint64_t)GIF_REG_XYZ2 << 16);
  pm_put(0, fb(1.0f));
  pm_put(50ull | 50ull << 32, 50ull);
  pm_put((uint64_t)((uint32_t)X_OFFSET << 4) | (uint64_t)((uint32_t)Y_OFFSET << 4) << 32, 0);
  float s1 = (float)st_text.width / (float)(1 << st_text.tex.twid);
  float t1 = (float)st_text.height / (float)(1 << st_text.tex.thei);
  pm_put(fb(s1) | fb(t1) << 32, fb(1.0f));
  pm_put((uint64_t)((uint32_t)(X_OFFSET + SCREEN_X) << 4) | (uint64_t)((uint32_t)(Y_OFFSET + SCREEN_Y) << 4) << 32, 0);
  RS_put_restore();
  pm_close();
  m_alphablend_old = -1;
  m_clamp_old = -1;
  m_alpha_act = m_alpha_old = 5.5f;
  m_zmask_old = -1;
  m_textp_old = nullptr;
  rs_dimx_act = rs_dimx_old = rs_dimx_polisher;
}

void PS2RenderSystem::st_flush() {
  if (st_root < 0) return;
  if (st_create_Fbuff()) {
    st_root = -1;
    return;
  }
  m_alphablend_act = 1;
  m_alpha_act = 1.0f;
  m_fog_act = 0;
  for (int k = 0; k <= st_root; k++) {
    const ShadowData &e = st_buff[k];
    int colour = 0;
    for (int pass = 0; pass < 2; pass++) {
      VKModel *mdl = pass ? e.inv_mdl : e.nor_mdl;
      VKMatrix *mtx = pass ? e.inv_mtx : e.nor_mtx;
      if (!mdl || !mtx) continue;
      if (pass == 0) colour = st_colour(*mtx);
      VKRendModelDesc d;
      if (!DescOf(mdl, d)) continue;
      st_model = VKRendModel{};
      st_model.vp = d.vp;
      st_model.vo = d.vo;
      st_model.ta = d.ta;
      st_model.st = d.st;
      st_model.nvert = d.nvert;
      st_model.ntri = d.ntri;
      st_model.nstrip = d.nstrip;
      st_model.pmtx = *mtx;
      st_model.meshtype = d.meshtype | 0x8000000;
      st_model.alpha = d.alpha;
      for (int i = 0; i < d.numsets; i++) {
        st_set = VKRendTriset{};
        const VKMaterial *pm = nullptr;
        if (!d.get_set(d.ctx, i, st_set.set, st_set.mat, pm) || !pm || st_set.set.m_nNumTri <= 0) continue;
        // The shadow mesh's own material takes the shadow colour.
        VKMaterial *mat = const_cast<VKMaterial *>(pm);
        mat->diffuse.r = mat->diffuse.g = mat->diffuse.b = (uint8_t)colour;
        st_set.mat = RendMatOf(mat);
        st_set.pRendModel = &st_model;
        st_set.pMat = pm;
        st_set.pRTex = m_pFirstTex;
        st_set.extrendsets = VKERS_BACKCULL;
        st_set.offset_2d = m_offset_2d;
        st_set.PDS = PDS_sent;
        RS_pair(pass ? 0x8000000062ull : 0x8000000068ull, GS_ALPHA_1);
        // Only faces in front of the scene count: the depth test (greater
        // or equal) against the frame's depth, whose writes stay masked.
        RS_pair(kShadowTest, GS_TEST_1);
        RS_close_packet();
        last_triset_mtx = nullptr;
        RenderRendTriset(&st_set);
      }
    }
  }
  st_restore_Fbuff();
  st_root = -1;
}
