// Render state: the GS drawing state of each triangle set or sprite,
// derived from its material, render settings, texture and alpha, kept as
// pairs of wanted and last-sent values and sent as A+D pairs only when it
// changes; snapshots of it for the sorted triangles; screen triangles.
#include <cstring>

#include "PS2/ps2ren.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

using namespace plat;

namespace {

// The loop count stays 0 here because the number of pairs is known only when RS_close_packet
// patches it in.
constexpr uint64_t kADTag = gif_tag(0, 0, 0, 0, GIF_PACKED, 1);

}  // namespace

// The last-sent members get values such as -1 that the wanted ones do not take, so the next state
// change sends its registers instead of relying on what the GS holds.
void PS2RenderSystem::RS_reset() {
  m_textp_old = nullptr;
  m_alpha_act = 2.0f;
  m_alpha_old = 2.2f;
  m_alphablend_act = 0;
  m_alphablend_old = -1;
  m_test_act = 0;
  m_test_old = -1;
  m_ZtestOnOff = 1;
  m_dither_act = 1;
  m_dither_old = -1;
  m_fog_act = 0;
  m_fogcol_act = 1;
  m_fogcol_old = -1;
  m_clamp_act = 0;
  m_clamp_old = -1;
  m_zmask_act = 0;
  m_zmask_old = -1;
  rs_dimx_act = rs_dimx_normal;
  rs_dimx_old = (uint64_t)-1;
  m_zgeq_act = 3;
  m_zgeq_old = -1;
  m_popened = 0;
  m_pnum = 0;
  m_firstset = 1;
}

// The state packet's GIF tag is the first data quadword of the open packet.
void PS2RenderSystem::RS_open_packet() {
  if (m_popened) return;
  if (!pm_open(1)) {
    pm_close();
    pm_open(1);
  }
  pm_put_giftag(kADTag, GIF_REG_AD);
  m_popened += 1;
  // The count includes the tag itself, so RS_close_packet and CopyRS subtract 1: after five pairs
  // m_pnum is 6 and the loop count 5.
  m_pnum = 1;
}

void PS2RenderSystem::RS_close_packet() {
  if (!m_popened) return;
  // The tag is the quadword after the VIF and header quadwords.
  uint64_t *tag = dma_tag + 6;
  *tag = (*tag & ~0x7FFFull) | (uint64_t)(m_pnum - 1);
  pm_close();
  m_popened = 0;
  m_pnum = 0;
}

void PS2RenderSystem::RS_pair(uint64_t value, uint64_t reg) {
  RS_open_packet();
  pm_put(value, reg);
  m_pnum += 1;
}

uint64_t PS2RenderSystem::tex0_of(VKRendTex *t, int tcc) {
  return gs_tex0((uint32_t)t->tex.addr, (uint32_t)t->tex.bwid, (uint32_t)t->tex.pfor, (uint32_t)t->tex.twid,
                 (uint32_t)t->tex.thei, (uint32_t)tcc, 0, (uint32_t)t->pal.addr, (uint32_t)t->pal.pfor, 0, 0, 1);
}

void PS2RenderSystem::RS_set_texture(VKRendTex *t) {
  // The load comes first because tex0_of reads the texture's GS address. The alpha flag is bit 1
  // of m_alphablend_act, so that word must be current before this call.
  tm_load(t);
  RS_pair(0, GS_TEXFLUSH);
  RS_pair(tex0_of(t, (m_alphablend_act >> 1) & 1), GS_TEX0_1);
}

void PS2RenderSystem::RS_set_texareg() { RS_pair(127, GS_TEXA); }

// Bit 0 of c is for U and bit 1 for V; a set bit means clamp and a clear one repeat, despite the
// member names. With c = 2, U repeats and V clamps.
void PS2RenderSystem::RS_set_clamp(int c) {
  m_clamp_repu = c & 1;
  m_clamp_repv = (c & 2) ? 1 : 0;
  RS_pair(gs_clamp((uint32_t)m_clamp_repu, (uint32_t)m_clamp_repv, 0, 0, 0, 0), GS_CLAMP_1);
}

void PS2RenderSystem::RS_set_fogcol(int on) {
  uint64_t v = on ? (uint64_t)(RS_Fog_R & 0xFF) | (uint64_t)(RS_Fog_G & 0xFF) << 8 | (uint64_t)(RS_Fog_B & 0xFF) << 16
                  : 0;
  RS_pair(v, GS_FOGCOL);
}

void PS2RenderSystem::RS_set_blend() {
  int mode = (m_alphablend_act >> 16) & 3;
  // All three equations scale by source alpha, so the fixed value in the upper half has no effect:
  // mode 0 mixes source and frame, mode 2 subtracts the source from the frame, modes 1 and 3 add
  // it.
  uint64_t v = mode == 0 ? 0xA000000044ull : (mode == 2 ? 0xA000000042ull : 0xA000000048ull);
  RS_pair(v, GS_ALPHA_1);
}

void PS2RenderSystem::RS_set_dither(int d) { RS_pair((uint64_t)d, GS_DTHE); }
void PS2RenderSystem::RS_set_DIMX(uint64_t v) { RS_pair(v, GS_DIMX); }

void PS2RenderSystem::RS_set_testreg(int ate) {
  // 0x1A sets the alpha test to "at least 1", which ate switches on; m_zgeq_act 2 is
  // greater-or-equal, 3 is greater. Blended sets give 0x5001B, opaque ones 0x7001A.
  RS_pair((uint64_t)(ate | 0x1A | m_ZtestOnOff << 16 | m_zgeq_act << 17), GS_TEST_1);
}

void PS2RenderSystem::RS_set_zbuff(int mask) {
  RS_pair((uint64_t)(uint32_t)ZBuffBPtr | (uint64_t)(uint32_t)ZBuffPSM << 24 | (uint64_t)(mask & 1) << 32, GS_ZBUF_1);
}

void PS2RenderSystem::RS_set2_texture(VKRendTex *t, int tcc) {
  tm_load(t);
  RS_pair(0, GS_TEXFLUSH);
  RS_pair(tex0_of(t, tcc), GS_TEX0_2);
}

void PS2RenderSystem::RS_set2_testreg(int v) { RS_pair((uint64_t)(uint32_t)(v | 0x5001A), GS_TEST_2); }

// The selectors a to d are not masked, so each must be 0 to 3 or it spills into its neighbour's
// bits.
void PS2RenderSystem::RS_set2_blend(int a, int b, int c, int d, int fix) {
  RS_pair((uint64_t)(a | b << 2 | c << 4 | d << 6) | (uint64_t)(uint32_t)fix << 32, GS_ALPHA_2);
}

void PS2RenderSystem::RS_set2_clamp(int u, int v) { RS_pair((uint64_t)(u | v << 2), GS_CLAMP_2); }

void PS2RenderSystem::RS_set2_zbuff(int mask) {
  RS_pair((uint64_t)(uint32_t)ZBuffBPtr | (uint64_t)(uint32_t)ZBuffPSM << 24 | (uint64_t)(mask & 1) << 32, GS_ZBUF_2);
}

void PS2RenderSystem::RS_set_2d_offset(uint32_t xy) {
  if (m_popened) RS_close_packet();
  // X is the high half and y the low half, in whole pixels; the GS wants four fraction bits, so x
  // = 1792 becomes 28672.
  uint64_t v = gs_xyoffset((xy >> 16) * 16, (xy & 0xFFFF) * 16);
  RS_pair(v, GS_XYOFFSET_1);
  RS_pair(v, GS_XYOFFSET_2);
  RS_close_packet();
  m_offs2d_sent = xy;
}

void PS2RenderSystem::SetRendsetChangesMat(const VKRendMat &mat, int rs, VKRendTex *tex, float alpha) {
  if (!tex) return;
  // 1. Clamping, dither.
  m_clamp_act = mat.clamping;
  m_dither_act = (m_extrendsets & VKERS_NODITHER) ? 0 : 1;
  rs_dimx_act = rs_dimx_normal;
  if (m_clamp_act != m_clamp_old) {
    RS_set_clamp(m_clamp_act);
    m_clamp_old = m_clamp_act;
  }
  // 2. Alpha factor.
  float a = (1.0f - mat.transparency) * alpha;
  int blend = a != 1.0f ? 1 : 0;
  int mode = 0;
  // 3. Fog.
  m_fog_act = (m_pFog && !(rs & VKRS_NOFOG)) ? 1 : 0;
  m_fogcol_act = 1;
  // 4. Blend mode.
  if (rs & VKRS_ADDITIVE) {
    mode = 1;
    blend = 1;
    // Fog fades to black for the adding and subtracting modes, so a fully fogged pixel contributes
    // nothing instead of the fog colour.
    m_fogcol_act = 0;
  } else if (rs & VKRS_SUBTRACT) {
    mode = 2;
    blend = 1;
    if (!(m_extrendsets & VKERS_FULLSUBTRACT)) a = a * 0.5f;
    m_fogcol_act = 0;
  } else if (rs & VKRS_ADDITIVE2) {
    mode = 3;
    blend = 1;
    m_fogcol_act = 0;
  }
  // 5. Texture alpha, vertex alpha.
  int tcc = 0;
  bool real = tex != m_pFirstTex && tex->avg_alpha != 333;
  // Texture alpha is used only for 8-bit indexed textures (format 19) with a 32-bit palette
  // (format 0), whose entries carry a full alpha byte.
  if (tex->tex.pfor == 19 && tex->pal.pfor == 0 && tex->pal_body && (rs & VKRS_TEXTURED) && real) tcc = 1;
  bool texa = false;
  if (rs & VKRS_VERTEXALPHA) {
    blend = 1;
    texa = true;
  }
  if (rs & VKRS_BLEND) blend = 1;
  // Bit 0 is blending, bit 1 texture alpha, bits 16 and 17 the mode: subtracting with texture
  // alpha gives 0x20003. RS_set_blend and RS_set_texture read this word, so it must be complete
  // before step 6.
  m_alphablend_act = blend | tcc << 1 | mode << 16;
  if (texa) RS_set_texareg();
  // 6. Fog colour, dither, blend, texture.
  if (m_fog_act && m_fogcol_act != m_fogcol_old) {
    RS_set_fogcol(m_fogcol_act);
    m_fogcol_old = m_fogcol_act;
  }
  if (m_dither_act != m_dither_old) {
    RS_set_dither(m_dither_act);
    m_dither_old = m_dither_act;
  }
  if (m_alphablend_act != m_alphablend_old) {
    RS_set_blend();
    m_alphablend_old = m_alphablend_act;
  }
  if ((rs & VKRS_TEXTURED) && (tex != m_textp_old || a != m_alpha_old)) {
    RS_set_texture(tex);
    m_textp_old = tex;
  }
  // 7. Tests and dither matrix.
  if (m_alphablend_act & 3) {
    rs_dimx_act = rs_dimx_polisher;
    m_test_act = 1;
    m_zgeq_act = 2;
  } else {
    m_test_act = 0;
    m_zgeq_act = 3;
  }
  if (rs_dimx_act != rs_dimx_old) {
    RS_set_DIMX(rs_dimx_act);
    rs_dimx_old = rs_dimx_act;
  }
  // 8. Depth test, depth writes.
  m_ZtestOnOff = (m_extrendsets & VKERS_NOZTEST) ? 0 : 1;
  // Builds the same word as RS_set_testreg, so one comparison catches a change in any of its three
  // inputs.
  int test = m_test_act | 0x1A | m_ZtestOnOff << 16 | m_zgeq_act << 17;
  if (test != m_test_old) {
    RS_set_testreg(m_test_act);
    m_test_old = test;
    m_zgeq_old = m_zgeq_act;
  }
  if (m_zmask_act != m_zmask_old) {
    RS_set_zbuff(m_zmask_act);
    m_zmask_old = m_zmask_act;
  }
  m_alpha_act = a;
  m_alpha_old = a;
  // A packet is open only if some register was sent; an unchanged state costs none.
  if (m_popened) RS_close_packet();
}

// Appends to the open GS packet the depth-buffer, test and dither registers
// of the current render state.
void PS2RenderSystem::RS_put_restore() {
  pm_put_giftag(gif_tag(3, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  pm_put(gs_zbuf((uint32_t)ZBuffBPtr, (uint32_t)ZBuffPSM, (uint32_t)m_zmask_act), GS_ZBUF_1);
  pm_put((uint64_t)(m_test_act | 0x1A | m_ZtestOnOff << 16 | m_zgeq_act << 17), GS_TEST_1);
  pm_put((uint64_t)m_dither_act, GS_DTHE);
}

void PS2RenderSystem::RS_clear_zbuff() {
  if (!pm_open(1)) return;
  pm_put_giftag(gif_tag(5, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  pm_put(gs_zbuf((uint32_t)ZBuffBPtr, (uint32_t)ZBuffPSM, 0), GS_ZBUF_1);
  // Both tests always pass, and the blend value 0x6A yields the frame colour unchanged, so the
  // sprite writes only depth 0, the farthest value under the greater-than tests.
  pm_put(0x30003, GS_TEST_1);
  pm_put(0x6A, GS_ALPHA_1);
  pm_put(0, GS_DTHE);
  pm_put(gs_prim(GS_PRIM_SPRITE, GS_PRIM_ABE), GS_PRIM);
  pm_put_giftag(gif_tag(2, 0, 0, 0, GIF_PACKED, 2), (uint64_t)GIF_REG_RGBAQ | (uint64_t)GIF_REG_XYZ2 << 4);
  for (int i = 0; i < 2; i++) {
    pm_put(0, 0);
    uint32_t x = (uint32_t)(X_OFFSET + (i ? SCREEN_X : 0)) << 4, y = (uint32_t)(Y_OFFSET + (i ? SCREEN_Y : 0)) << 4;
    pm_put((uint64_t)x | (uint64_t)y << 32, 0);
  }
  RS_put_restore();
  pm_close();
  // RS_put_restore does not resend ALPHA_1, so this forces the next state change to do so.
  m_alphablend_old = -1;
}

// Builds the pairs without comparing them to the last-sent values, so a snapshot stands on its
// own, then cancels the packet. The id counts quadwords: a count, the pairs and the texture
// pointer, so seven pairs without fog take 9.
int PS2RenderSystem::CopyRS(VKRendTex *t) {
  RS_open_packet();
  RS_set_texture(t);
  RS_set_clamp(m_clamp_act);
  if (m_fog_act) RS_set_fogcol(m_fogcol_act);
  RS_set_blend();
  RS_set_testreg(m_test_act);
  RS_set_DIMX(rs_dimx_act);
  RS_set_dither(m_dither_act);
  int pairs = m_pnum - 1;
  int id = TSRSBp;
  uint64_t *snap = TSRSBuff + 2 * id;
  const uint64_t *first = dma_tag + 8;  // the pairs follow the A+D tag
  snap[0] = (uint64_t)pairs;
  snap[1] = 0;
  std::memcpy(snap + 2, first, (size_t)pairs * 16);
  uint64_t *after = snap + 2 + 2 * pairs;
  after[0] = (uint64_t)(uintptr_t)t;
  after[1] = 0;
  // From 488 on the index stays put, and a further snapshot overwrites the one at that place.
  if (TSRSBp < 488) TSRSBp += pairs + 2;
  m_popened = 0;
  m_pnum = 0;
  pm_cancel();
  return id;
}

void PS2RenderSystem::SetRS(int id) {
  const uint64_t *snap = TSRSBuff + 2 * id;
  int pairs = (int)snap[0];
  VKRendTex *t = reinterpret_cast<VKRendTex *>((uintptr_t)snap[2 + 2 * pairs]);
  if (t) tm_load(t);
  if (!pm_open(1)) return;
  pm_put_giftag(gif_tag((uint32_t)pairs, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  for (int i = 0; i < pairs; i++) {
    uint64_t v = snap[2 + 2 * i], reg = snap[3 + 2 * i];
    // The texture may have moved since the snapshot, so TEX0 is rebuilt from its present address;
    // only the alpha flag, bit 34, is kept.
    if (reg == GS_TEX0_1 && t) v = tex0_of(t, (int)((v >> 34) & 1));
    pm_put(v, reg);
  }
  pm_close();
}

void PS2RenderSystem::RenderTriangleList(int n, VKRendVertex **v) {
  if (n <= 0 || !v) return;
  if (!pm_open(1)) return;
  // 27 is a Gouraud-shaded, textured triangle; fog adds 32 and blending 64, so both give 123.
  uint32_t prim = 27;
  if (m_fog_act) prim += 32;
  bool blend = (m_alphablend_act & 3) != 0;
  if (blend) prim += 64;
  float W = (float)m_ScrWidth, H = (float)m_ScrHeight;
  uint32_t z = (uint32_t)ZMAX & 0xFFFFFF;
  for (int t = 0; t < n; t++) {
    pm_put_giftag(gif_tag(3, 0, 1, prim, GIF_PACKED, 3), VU1_VERTEX_REGS);
    for (int k = 0; k < 3; k++) {
      const VKRendVertex *p = v[t * 3 + k];
      // Texture coordinates are scaled by q and the GS divides by it again, which keeps them
      // perspective-correct. A depth of 0 gives 0 instead of a division by zero.
      float q = p->pv.z != 0.0f ? m_NearPlane / p->pv.z : 0.0f;
      float iz = p->pv.z != 0.0f ? 1.0f / p->pv.z : 0.0f;
      auto fb = [](float f) { return (uint64_t)__builtin_bit_cast(uint32_t, f); };
      pm_put(fb(p->vu * q) | fb(p->vv * q) << 32, fb(q));
      uint32_t a = blend ? (uint32_t)vu_ftoi0(m_alpha_act * p->va) : 0;
      pm_put((uint64_t)(uint32_t)vu_ftoi0(p->vr) | (uint64_t)(uint32_t)vu_ftoi0(p->vg) << 32,
             (uint64_t)(uint32_t)vu_ftoi0(p->vb) | (uint64_t)a << 32);
      // Maps -1..1 to the screen in sixteenths of a pixel: W = 640 and x/z = 0.5 give 7680, pixel
      // 480.
      int32_t X = X_OFFSET * 16 + vu_ftoi0((W * p->pv.x * iz + W) * 8.0f);
      int32_t Y = Y_OFFSET * 16 + vu_ftoi0((H * p->pv.y * iz + H) * 8.0f);
      // All corners share one depth, and the fog coefficient 0xFF means no fog even when the fog
      // bit is set.
      pm_put((uint64_t)(uint32_t)X | (uint64_t)(uint32_t)Y << 32, (uint64_t)(z << 4) | (uint64_t)(0xFFu << 4) << 32);
    }
    m_vertnum += 3;
    pm_flush();
  }
  pm_close();
}
