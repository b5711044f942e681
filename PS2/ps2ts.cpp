// Triangle-set rendering: one queued set becomes VIF packets for VU1 — the
// projection set and model constants when they changed, the program pair
// chosen from the set's settings, and the vertices in batches that fit the
// unit's input buffers (gathered for triangle lists and index strips, sent
// by DMA reference for world-block strips).
#include <cstring>

#include "PS2/ps2ren.h"
#include "PS2/ps2vu0.h"
#include "platform/dma/dma.h"
#include "platform/ee/bus.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif1/vif1.h"

using namespace plat;

namespace {

uint64_t codes(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }
uint64_t fb(float f) { return (uint64_t)__builtin_bit_cast(uint32_t, f); }
uint64_t f2(float a, float b) { return fb(a) | fb(b) << 32; }

// The bus address of a host array that DMA reads by reference; the array is
// registered on first use.
uint32_t ref_addr(const void *p, size_t bytes) {
  // A registered address is reused only if it still maps back to this pointer for the whole
  // requested length; otherwise the array is registered afresh with the new length.
  uint32_t a = bus_addr(p);
  if (a && bus_ptr(a, bytes) == p) return a;
  bus_unregister(const_cast<void *>(p));
  return bus_register(const_cast<void *>(p), bytes);
}

constexpr uint32_t kPolyNoDraw = VU1_NODRAW;

}  // namespace

// ---------------------------------------------------------------------------
// Model constants and the light block.

void PS2RenderSystem::VU1_setmtx(const VKMatrix *model, float alpha, unsigned rendsets, VKRendModel *rm, int lit) {
  // When no packet can be opened, last_triset_mtx keeps its old value, so the model is not
  // recorded as sent.
  if (!pm_open(3)) return;
  a_viftag[0] = codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0));
  a_viftag[1] = codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_32, 5, 0, false, true));
  *dma_size += 1;
  // The fourth word of the matrix rows can stay 0, even for the translation, because getmx_common
  // multiplies in affine mode and takes the w column as 0, 0, 0, 1.
  pm_put(f2(model->vx.x, model->vx.y), f2(model->vx.z, 0.0f));
  pm_put(f2(model->vy.x, model->vy.y), f2(model->vy.z, 0.0f));
  pm_put(f2(model->vz.x, model->vz.y), f2(model->vz.z, 0.0f));
  pm_put(f2(model->t.x, model->t.y), f2(model->t.z, 0.0f));
  // The programs fade alpha by far - w, clamped to 0..32. With 300000 the fade stays at its full
  // 32 up to w = 299968, so sets without VKRS_BLEND see no far fade at ordinary distances.
  float far = (rendsets & VKRS_BLEND) ? m_FarPlane : 300000.0f;
  pm_put(f2(alpha, m_zoffset), f2(0.0f, far));
  // The remainder keeps the count within the four light slots: 4 stays 4, but 5 becomes 0 and 6
  // becomes 1.
  int n = rm ? rm->light_num % 5 : 0;
  // A lit set without lights still needs the block: its end marker stops light_calc from reading
  // whatever an earlier set left there.
  if (rm && (n > 0 || lit)) {
    auto light = [&](const VKLocalLight &l) {
      // The type goes out as raw integer bits, not as a float, since light_calc reads it as an
      // integer and stops at a negative one.
      pm_put((uint64_t)(uint32_t)l.type | fb(l.sr) << 32, fb(l.er));
      pm_put(f2(l.lc[0], l.lc[1]), f2(l.lc[2], 0.0f));
      pm_put(f2(l.lp.x, l.lp.y), f2(l.lp.z, 0.0f));
      pm_put(f2(l.ln.x, l.ln.y), f2(l.ln.z, 0.0f));
    };
    auto end_slot = [&](int qwords) {
      pm_put(0xFFFFFFFFull, 0);
      for (int i = 1; i < qwords; i++) pm_put(0, 0);
    };
    // Each light takes four quadwords, and fewer than four lights need one more for the end
    // marker: two lights give 9. Four lights give 16 and no marker, as light_calc stops after the
    // fourth slot by itself. The offset layout fills 16 whatever n is.
    int qw = m_UV_offset ? 16 : 4 * n + (n < 4 ? 1 : 0);
    pm_put(codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0)),
           codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_32, (uint32_t)qw, VU1_LIGHTS, false, false)));
    // Offset mode reserves slot 3 for the second layer, so at most three real lights are sent and
    // unused slots are filled with end markers to keep slot 3 in place.
    if (m_UV_offset) {
      for (int i = 0; i < 3; i++) {
        if (i < n)
          light(rm->lights[i]);
        else
          end_slot(4);
      }
      // Slot 3 starts with an end marker, so the first pass ignores it. The double-layer programs
      // read the texture offset from its third quadword and a light direction from its fourth. Its
      // two range words are 0, which turns distance falloff off for that light.
      pm_put(0xFFFFFFFFull, 0);
      pm_put(f2(128.0f, 128.0f), f2(128.0f, 0.0f));
      pm_put(f2(m_U_offset, m_V_offset), f2(m_U_offset, m_V_offset));
      const VKVect &g = rm->lights[3].ln;
      pm_put(f2(g.x, g.y), f2(g.z, 0.0f));
    } else {
      for (int i = 0; i < n; i++) light(rm->lights[i]);
      if (n < 4) end_slot(1);
    }
  }
  // MSCAL counts in 8-byte instructions, hence the division. The program leaves model to screen
  // and model to clip in VU registers, where the following vertex batches pick them up.
  pm_put(codes(vif_code(VIF_MSCAL, 0, VU1_GETMX_CLIP / 8), vif_code(VIF_NOP, 0, 0)), 0);
  pm_close();
  // RenderRendTriset compares this address, not the matrix contents.
  last_triset_mtx = model;
}

// ---------------------------------------------------------------------------
// Gathering.

namespace {

// What one packet of a set needs to gather or reference its vertices.
struct Gather {
  const VKRendModel *m;
  bool lit, uv;
  // Never null in a set being drawn: models without normals get their positions here instead.
  const VKVect *normals;
  const float *uvsrc;  // u, v pairs (texture coordinates or wave coordinates)
  float uoff, voff;
  // Colours.
  const VKColorRGB *cols;
  // Set only for colours taken from m->vc; alpha bytes of the m->sli colours are ignored.
  bool from_vc;
  VKColorRGB constant;
  int rs;
};

// Alpha comes from the first source that applies: the model's va array scaled so that 1.0 becomes
// 128 (0.5 gives 64), then the colour's own alpha if VKRS_VERTEXALPHA is set and the colours are
// from m->vc, and otherwise 128, which the GS treats as 1.0.
VKColorRGB vertex_colour(const Gather &g, int i) {
  VKColorRGB c = g.cols ? g.cols[i] : g.constant;
  uint8_t a = 128;
  if (g.m->va)
    a = (uint8_t)vu_ftoi0(g.m->va[i] * 128.0f);
  else if ((g.rs & VKRS_VERTEXALPHA) && g.from_vc && g.cols)
    a = c.a;
  c.a = a;
  return c;
}

}  // namespace

// One gathered packet: n vertices given by `index` (and their fourth words
// by `w4`), sent to `prog`.
template <class IndexFn>
static void send_gathered(PS2RenderSystem &rs, const Gather &g, int n, IndexFn index, uint64_t tag_lo,
                          uint64_t tag_hi, uint32_t prog) {
  if (n <= 0 || !rs.pm_open(3)) return;
  // One tag quadword, n positions, n normals if lit, and half a quadword of texture coordinates
  // per vertex, rounded up. This must not pass VU1_IN_COLOURS (130), where the colours begin: 86
  // unlit vertices give 1 + 86 + 43 = 130, and 51 lit ones give 1 + 51 + 51 + 26 = 129.
  uint32_t num = 1 + (uint32_t)n + (g.lit ? (uint32_t)n : 0) + (uint32_t)(n + 1) / 2;
  rs.a_viftag[0] = codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0));
  rs.a_viftag[1] = codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_32, num, 0, false, true));
  *rs.dma_size += 1;
  rs.pm_put(tag_lo, tag_hi);
  const int nv = g.m->nvert;
  // An index outside the model yields -1 and a no-draw word. The vertex is still sent, as zeros,
  // so that positions, normals, coordinates and colours keep the same count and stay aligned.
  auto vi = [&](int k, uint32_t &w4) {
    int i = index(k, w4);
    if (i < 0 || i >= nv) {
      w4 = kPolyNoDraw;
      return -1;
    }
    return i;
  };
  for (int k = 0; k < n; k++) {
    uint32_t w4 = 0;
    int i = vi(k, w4);
    const VKVect p = i >= 0 ? g.m->vp[i] : VKVect{};
    // The fourth word travels with the position; run_batch tests its bit 15 and copies it into the
    // GS vertex. The later loops fetch it again but discard it.
    rs.pm_put(f2(p.x, p.y), fb(p.z) | (uint64_t)w4 << 32);
  }
  if (g.lit)
    for (int k = 0; k < n; k++) {
      uint32_t w4 = 0;
      int i = vi(k, w4);
      const VKVect nn = i >= 0 ? g.normals[i] : VKVect{};
      rs.pm_put(f2(nn.x, nn.y), fb(nn.z));
    }
  // Two vertices share a quadword, so an odd n leaves the last pair at zero. Sets without
  // coordinates send zeros too, because the program finds the stream by counting from n.
  for (int k = 0; k < n; k += 2) {
    float uv[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2 && k + j < n; j++) {
      uint32_t w4 = 0;
      int i = vi(k + j, w4);
      if (i >= 0 && g.uvsrc) {
        uv[j * 2] = g.uvsrc[i * 2] + g.uoff;
        uv[j * 2 + 1] = g.uvsrc[i * 2 + 1] + g.voff;
      }
    }
    rs.pm_put(f2(uv[0], uv[1]), f2(uv[2], uv[3]));
  }
  // Colours are packed four to a quadword, and the unpack widens each byte to an unsigned word.
  // The count is rounded up to whole quadwords: 6 vertices take 2 quadwords and unpack as 8
  // colours, the last two zero.
  uint32_t cq = (uint32_t)(n + 3) / 4;
  rs.pm_put(codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0)),
            codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_8, cq * 4, VU1_IN_COLOURS, true, true)));
  for (uint32_t q = 0; q < cq; q++) {
    uint32_t w[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; j++) {
      int k = (int)q * 4 + j;
      if (k >= n) break;
      uint32_t w4 = 0;
      int i = vi(k, w4);
      VKColorRGB c = i >= 0 ? vertex_colour(g, i) : VKColorRGB{0, 0, 0, 0};
      w[j] = (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24;
    }
    rs.pm_put((uint64_t)w[0] | (uint64_t)w[1] << 32, (uint64_t)w[2] | (uint64_t)w[3] << 32);
  }
  rs.pm_put(codes(vif_code(VIF_MSCAL, 0, prog / 8), vif_code(VIF_NOP, 0, 0)), 0);
  rs.pm_close();
  rs.m_vertnum += n;
}

// ---------------------------------------------------------------------------

void PS2RenderSystem::RenderRendTriset(VKRendTriset *set) {
  if (!set || !set->pRendModel) return;
  // Cleared for each set because VU1_setmtx chooses the light block's layout from it.
  m_UV_offset = 0;
  VKRendModel *m = set->pRendModel;
  if (!m->vp) return;
  const int rs = set->rendsets, ext = set->extrendsets;
  const VKRendMat &mat = set->mat;
  // Back-face culling counts as lit even without lights, since VU1_GEN_GEN always expects a normal
  // stream; without it the program would look for texture coordinates in the wrong place.
  const bool lit = m->light_num > 0 || (ext & VKERS_BACKCULL);
  // Wave shadow.
  bool second = WavTex && (rs & VKRS_WAVESHADOW) && m->harm;
  // Offset mode needs a lit set, because the double-layer programs read normals and the light
  // block. A U_offset of 10000 or more selects the plain second pass, which reuses the first
  // pass's program.
  if (second && lit && set->U_offset < 10000.0f) {
    m_UV_offset = 1;
    m_U_offset = set->U_offset;
    m_V_offset = set->V_offset;
  }
  if (second) {
    RS_set2_texture(WavTex, 1);
    RS_close_packet();
  }
  // Colour source.
  Gather g{};
  g.m = m;
  g.lit = lit;
  g.normals = m->vo ? m->vo : m->vp;
  g.uv = (rs & VKRS_TEXTURED) && m->vu;
  g.uvsrc = g.uv ? reinterpret_cast<const float *>(m->vu) : nullptr;
  g.rs = rs;
  if (m->vc) {
    g.cols = m->vc;
    g.from_vc = true;
  } else if (m->sli) {
    g.cols = m->sli;
  } else if (mat.num_phases == 0) {
    // A component of 128 becomes 255.87 and truncates to 255; a factor of 2 would give 256, which
    // wraps to 0 in the byte.
    g.constant = VKColorRGB{(uint8_t)vu_ftoi0(mat.diffuse.r * 1.999f), (uint8_t)vu_ftoi0(mat.diffuse.g * 1.999f),
                            (uint8_t)vu_ftoi0(mat.diffuse.b * 1.999f), 128};
  } else {
    // Statically lit sets start from black, so their colour comes from the light sum alone; 128 is
    // the GS's neutral modulation value.
    uint8_t c = (rs & VKRS_STATICLIGHT) ? 0 : 128;
    g.constant = VKColorRGB{c, c, c, 128};
  }
  // Has to be set before VU1_setmtx below, which sends it; the programs add it to screen z after
  // the perspective division.
  m_zoffset = (ext & VKERS_NOZSORT) ? 100.0f : 0.0f;
  // Projection set and 2D offset.
  if (set->PDS != PDS_sent && set->PDS >= 0 && set->PDS < VK_MAX_PDS) {
    PDS_sent = set->PDS;
    const ProjData &p = PDSBuff[PDS_sent];
    CalcData(p.pmtx, p.xscale, p.yscale);
    CalcMatrices(p.pmtx, p.xscale, p.yscale, p.FOV);
    VU1_putprojmtx();
    last_triset_mtx = nullptr;
  }
  if (set->offset_2d != m_offs2d_sent) RS_set_2d_offset(set->offset_2d);
  // Primitive bits.
  int prim = 8;
  // Without the texture bit the coordinates are dropped as well, so gathered batches send zeros
  // and referenced ones leave that stream out.
  if ((rs & VKRS_TEXTURED) && m->vu && mat.num_phases) prim |= 0x10;
  else g.uvsrc = nullptr;
  const bool blending = (m_alphablend_act & 3) != 0;
  if (blending) prim |= 0x40;
  if (m_fog_act) prim |= 0x20;
  float abeq = blending ? m_alpha_act : 1.0f;
  if (last_triset_mtx != &m->pmtx || prim != last_ptype || abeq != last_abeq) {
    VU1_setmtx(&m->pmtx, abeq, (unsigned)rs, m, lit);
    last_ptype = prim;
    last_abeq = abeq;
  }
  // Programs.
  const bool fog = m_fog_act != 0, blend = (m_alphablend_act & 1) != 0;
  // clipP can take geometry that crosses the view volume; inP is the cheaper choice for geometry
  // known to lie inside it.
  uint32_t clipP, inP;
  if (ext & VKERS_BACKCULL) {
    clipP = inP = VU1_GEN_GEN;
  } else {
    clipP = lit ? VU1_LIGHT_CLIP : VU1_GEN_CLIP;
    // The unclipped families differ in alpha: plain keeps it, FOG scales it by the model's alpha
    // factor, JOIN replaces it with the far fade (32 * 4 = 128 at full), and JOINP applies both
    // factor and fade. None of them combines the fade with a fog value, so a blended set that
    // still wants fog falls back to the clipping program, which does.
    if (!fog && !blend)
      inP = lit ? VU1_LIGHT : VU1_GEN;
    else if (!(rs & VKRS_BLEND))
      inP = lit ? VU1_LIGHT_FOG : VU1_GEN_FOG;
    else if (!(rs & VKRS_NOFOG))
      inP = clipP;
    else if (!m->va && !(rs & VKRS_VERTEXALPHA))
      inP = lit ? VU1_LIGHT_JOIN : VU1_GEN_JOIN;
    else
      inP = lit ? VU1_LIGHT_JOINP : VU1_GEN_JOINP;
  }
  const bool inside = (ext & VKERS_INSIDECLIP) != 0;
  const uint32_t dflt = inside ? inP : clipP;
  // The clipper matrix must be in place before strip_prog tests any box.
  if (ext & VKERS_FOGCLIPPED)
    ClipperSetMtxFog(m->pmtx);
  else
    ClipperSetMtxFar(m->pmtx);
  // Without VKRS_ZTEST the mask lacks 0x10, the far-plane bit of the VU0 clip flags.
  const int mask = (rs & VKRS_ZTEST) ? 0x3F : 0x2F;
  // The two halves of the batch's first quadword: a triangle-strip tag, whose count tells the
  // program how many vertices to read, and a fan tag for clipped triangles, whose count
  // clip_triangle replaces.
  auto tags = [](int n, int pr) {
    uint64_t lo = gif_tag((uint32_t)n, 1, 1, (uint32_t)(pr | 4), GIF_PACKED, 3);
    uint64_t hi = gif_tag((uint32_t)n, 1, 1, (uint32_t)(pr | 5), GIF_PACKED, 3);
    return std::pair<uint64_t, uint64_t>(lo, hi);
  };
  // The strip's program: the box test of long strips.
  auto strip_prog = [&](int idx, int verts, int from) -> int64_t {
    if (inside) return inP;
    // Boxes are tested only for strips long enough to repay it. Outside gives -1 and the caller
    // skips the strip, inside gives the unclipped program, and anything untested or crossing gets
    // the clipping one.
    if (set->set.snum > 0 && set->set.sbox.get && !(m->meshtype & 0x8000000) && verts >= from) {
      VKBox box;
      int32_t cnt = 0;
      set->set.sbox.get(set->set.sbox.recs, idx, box, cnt);
      ClipperStart(box);
      int r = ClipperResult(mask);
      if (r == 1) return -1;
      if (r == 2) return inP;
    }
    return clipP;
  };
  // A strip longer than the input buffer holds is sent in batches of at
  // most maxv vertices, each starting two vertices before the previous one
  // ended. The step between batch starts is even, so that every batch
  // starts at the strip's own parity and back-face culling, which expects
  // alternating orientation from the batch start, sees the strip's winding.
  const int maxv = lit ? 51 : 86;
  // Lit sets get step 48 and pieces of 50, unlit ones 84 and 86. A lit strip of 100 vertices goes
  // out as 50 from 0, 50 from 48 and 4 from 96.
  const int step = (maxv - 2) & ~1;
  const int piece = step + 2;
  // Second layer settings.
  Gather g2 = g;
  g2.uvsrc = m->harm;
  g2.uoff = g2.voff = 0.0f;
  // Adds the GS blending bit (0x40) and the second drawing context (0x200), so the layer is
  // blended over the first pass.
  const int prim2 = prim | 0x240;
  auto second_pass_begin = [&]() {
    // The dither matrix in force is returned so that second_pass_end can put it back; equal
    // matrices cost no packet either way.
    uint64_t prev = rs_dimx_act;
    if (prev != rs_dimx_polisher) pm_dc_dimx(rs_dimx_polisher);
    return prev;
  };
  auto second_pass_end = [&](uint64_t prev) {
    if (prev != rs_dimx_polisher) pm_dc_dimx(prev);
  };

  const VKRendSet &s = set->set;
  if (m->meshtype & 0x40) {
    // World-block strips: sent by reference.
    if (!m->sli) return;
    int off = s.m_nFirstVert;
    for (int r = 0; r < s.snum; r++) {
      VKBox box;
      int32_t c = 0;
      if (s.sbox.get) s.sbox.get(s.sbox.recs, r, box, c);
      int v = c - 1;
      // The box record's count is one more than the strip's vertices. Without a record c stays 0
      // and the loop ends here.
      if (v <= 0 || off < 0 || off + v > m->nvert) break;
      int64_t prog = strip_prog(r, v, 21);
      if (prog >= 0) {
        for (int pass = 0; pass < (second && m->harm ? 2 : 1); pass++) {
          uint64_t prev = pass ? second_pass_begin() : 0;
          for (int st = 0; st < v; st += step) {
            int pn = v - st < piece ? v - st : piece;
            // A tail of two vertices only repeats the end of the previous batch and completes no
            // triangle.
            if (st && pn < 3) break;
            int pr = pass ? prim2 : prim;
            uint32_t pg = (uint32_t)prog;
            if (pass && m_UV_offset) pg = pg == inP ? VU1_DOUBLE_FOG : VU1_DOUBLE_CLIP;
            // Both step sizes are multiples of 4, so if off is one too, the 4-byte colours and
            // 8-byte coordinates at base stay on the quadword boundaries that DMA references need.
            int base = off + st;
            auto t = tags(pn, pr);
            if (!pm_open(4)) break;
            uint64_t *q = dma_tag;
            q[0] = ::dma_tag(DMA_CNT, 1, 0);
            q[1] = codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_32, 1, 0, false, true));
            q[2] = t.first;
            q[3] = t.second;
            // k counts the packet's quadwords, starting after the first tag and its data; at is
            // the next free quadword in the input buffer.
            int k = 2;
            uint32_t at = 1;
            auto ref = [&](const void *p, uint32_t qwc, uint32_t vifc) {
              uint32_t a = ref_addr(p, (size_t)qwc * 16);
              q[k * 2] = ::dma_tag(DMA_REF, qwc, a);
              q[k * 2 + 1] = codes(vif_code(VIF_NOP, 0, 0), vifc);
              k++;
            };
            ref(m->vp + base, (uint32_t)pn, vif_unpack(VIF_V4_32, (uint32_t)pn, at, false, true));
            at += (uint32_t)pn;
            if (lit) {
              ref(g.normals + base, (uint32_t)pn, vif_unpack(VIF_V4_32, (uint32_t)pn, at, false, true));
              at += (uint32_t)pn;
            }
            uint32_t uvq = (uint32_t)(pn + 1) / 2;
            const float *uvs = pass ? m->harm : g.uvsrc;
            if (uvs)
              ref(uvs + (size_t)base * 2, uvq, vif_unpack(VIF_V4_32, uvq, at, false, true));
            uint32_t cq = (uint32_t)(pn + 3) / 4;
            ref(m->sli + base, cq, vif_unpack(VIF_V4_8, cq * 4, VU1_IN_COLOURS, true, true));
            // An empty final tag carries the program start, so it runs after the referenced arrays
            // have been unpacked. A textured unlit batch is 6 quadwords long: 2 for the head, 3
            // references and this one.
            q[k * 2] = ::dma_tag(DMA_CNT, 0, 0);
            q[k * 2 + 1] = codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_MSCAL, 0, pg / 8));
            k++;
            ref_len = (uint32_t)k;
            pm_close();
            m_vertnum += pn;
          }
          if (pass) second_pass_end(prev);
        }
      }
      // Strips are stored padded to multiples of four vertices: one of 22 advances by 24.
      off += (v + 3) & ~3;
    }
    return;
  }
  if (m->st && m->nstrip > 0) {
    // Index strips.
    int pos = s.m_nFirstStrip;
    const int end = s.m_nFirstStrip + s.m_nNumStrip;
    if (pos < 0 || end > m->nstrip) return;
    // Without box records the strips are counted by their -1 terminators.
    int nstrips = s.snum;
    if (nstrips == 0)
      for (int i = pos; i < end; i++)
        if (m->st[i] == -1) nstrips++;
    for (int r = 0; r < nstrips && pos < end; r++) {
      int c = 0;
      if (s.snum > 0 && s.sbox.get) {
        VKBox box;
        int32_t cnt = 0;
        s.sbox.get(s.sbox.recs, r, box, cnt);
        c = cnt;
      } else {
        while (pos + c < end && m->st[pos + c] != -1) c++;
        c++;
      }
      // c includes the terminator, so the limit lets the last strip's terminator, but none of its
      // indices, fall beyond end.
      if (c <= 0 || pos + c - 1 > end) break;
      int v = c - 1;
      const int16_t *e = m->st + pos;
      int64_t prog = strip_prog(r, c, 21);
      if (prog >= 0) {
        // Bit 15 of an index marks a vertex that draws no triangle, and the low 15 bits select it:
        // 0x8005 is vertex 5, not drawn.
        auto idx = [&](int k0) {
          return [e, k0](int k, uint32_t &w4) {
            uint16_t x = (uint16_t)e[k0 + k];
            w4 = (x & 0x8000) ? kPolyNoDraw : 0;
            return (int)(x & 0x7FFF);
          };
        };
        for (int pass = 0; pass < (second ? 2 : 1); pass++) {
          uint64_t prev = pass ? second_pass_begin() : 0;
          for (int st = 0; st < v; st += step) {
            int pn = v - st < piece ? v - st : piece;
            if (st && pn < 3) break;
            uint32_t pg = (uint32_t)prog;
            if (pass && m_UV_offset) pg = pg == inP ? VU1_DOUBLE_FOG : VU1_DOUBLE_CLIP;
            auto t = tags(pn, pass ? prim2 : prim);
            const Gather &gg = pass ? g2 : g;
            Gather gx = gg;
            if (pass && m_UV_offset) gx.uoff = gx.voff = 0.0f;
            send_gathered(*this, gx, pn, idx(st), t.first, t.second, pg);
          }
          if (pass) second_pass_end(prev);
        }
      }
      pos += c;
    }
    return;
  }
  // Triangle list.
  if (!m->ta) return;
  // In vertices that is 42 lit or 84 unlit, within the 51 and 86 an input buffer takes.
  const int per = lit ? 14 : 28;
  const int first = s.m_nFirstTri, count = s.m_nNumTri;
  if (first < 0 || count <= 0 || first + count > m->ntri) return;
  for (int b = 0; b < count; b += per) {
    int nt = count - b < per ? count - b : per;
    const int32_t *tri = m->ta + (size_t)(first + b) * 3;
    auto t = tags(nt * 3, prim);
    send_gathered(
        *this, g, nt * 3,
        [tri](int k, uint32_t &w4) {
          // The list is sent as one strip in which the third vertex of each triple alone draws.
          // Triangle t3 ends at strip position 3 * t3 + 2, which is odd for odd t3, where
          // run_batch expects the opposite turn; reversing those corners (2, 1, 0) keeps their
          // facing right for culling.
          int t3 = k / 3, j = k % 3;
          w4 = j < 2 ? kPolyNoDraw : 0;
          return (int)tri[t3 * 3 + ((t3 & 1) ? 2 - j : j)];
        },
        t.first, t.second, dflt);
  }
}
