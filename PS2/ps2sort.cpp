// Transparent triangle sorting: the triangles of sets whose model sorts
// single triangles are moved into view space, filed with a snapshot of
// their render state in one tree ordered by average depth, and drawn back
// to front in batches through the clipping program.
#include "PS2/ps2ren.h"
#include "platform/gif/gif.h"
#include "platform/vif1/vif1.h"

using namespace plat;

namespace {
uint64_t codes(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }
uint64_t fb(float f) { return (uint64_t)__builtin_bit_cast(uint32_t, f); }
uint64_t f2(float a, float b) { return fb(a) | fb(b) << 32; }
}  // namespace

// Must run before a new set of triangles is filed: TriDisp leaves the tree and the pool as they
// are, so drawing again without this would repeat the old triangles.
void PS2RenderSystem::TriSortIni() {
  TSDRoot = nullptr;
  TSDBp = 0;
  TSRSBp = 0;
  tp_tnum = 0;
  RSId_last = -1;
}

void PS2RenderSystem::TriSort(VKRendTriset *set, const VKMatrix *m) {
  VKRendModel *rm = set->pRendModel;
  const VKRendSet &s = set->set;
  if (!rm->st || rm->nstrip <= 0 || s.snum <= 0 || !s.sbox.get) return;
  m_zmask_act = 1;
  m_extrendsets = set->extrendsets;
  SetRendsetChangesMat(set->mat, set->rendsets, set->pRTex, rm->alpha);
  // Taken after the set's state is applied; TriAdd stamps this id on each triangle so that
  // TriPacket can restore the state later.
  RSId = CopyRS(set->pRTex);
  const int rs = set->rendsets;
  VKColorRGB constant{128, 128, 128, 128};
  // With the factor 1.999 a diffuse of 128 becomes 255; a factor of 2 would give 256, which wraps
  // to 0 in the byte.
  if (set->mat.num_phases == 0)
    constant = VKColorRGB{(uint8_t)vu_ftoi0(set->mat.diffuse.r * 1.999f),
                          (uint8_t)vu_ftoi0(set->mat.diffuse.g * 1.999f),
                          (uint8_t)vu_ftoi0(set->mat.diffuse.b * 1.999f), 128};
  const bool scale_alpha = (m_alphablend_act & 3) != 0;
  int pos = s.m_nFirstStrip;
  const int end = s.m_nFirstStrip + s.m_nNumStrip;
  if (pos < 0 || end > rm->nstrip) return;
  for (int r = 0; r < s.snum && pos < end; r++) {
    VKBox box;
    int32_t c = 0;
    s.sbox.get(s.sbox.recs, r, box, c);
    // A record of c slots holds c - 1 strip entries: c = 5 reads four and advances pos by five.
    // The last record may therefore end one slot past the range.
    if (c <= 0 || pos + c - 1 > end) break;
    int n = 0;
    for (int j = 0; j < c - 1; j++) {
      uint16_t e = (uint16_t)rm->st[pos + j];
      int i = e & 0x7FFF;
      // The three vertex buffers rotate: the oldest is reused for the new vertex, so TFp2, TFp1
      // and TFp0 run from oldest to newest.
      TFVert *t = TFp2;
      TFp2 = TFp1;
      TFp1 = TFp0;
      TFp0 = t;
      if (i >= rm->nvert) {
        t->valid = 0;
        n++;
        continue;
      }
      VKVect p;
      m->Trf(rm->vp[i], p);
      t->p[0] = p.x;
      t->p[1] = p.y;
      t->p[2] = p.z;
      t->p[3] = 0.0f;
      t->uv[0] = rm->vu ? rm->vu[i].u : 0.0f;
      t->uv[1] = rm->vu ? rm->vu[i].v : 0.0f;
      VKColorRGB col = rm->vc ? rm->vc[i] : (rm->sli ? rm->sli[i] : constant);
      uint32_t a = 128;
      if (rm->va)
        a = (uint32_t)vu_ftoi0(rm->va[i] * 128.0f) & 0xFF;
      else if ((rs & VKRS_VERTEXALPHA) && rm->vc)
        a = col.a;
      if (scale_alpha) a = (uint32_t)vu_ftoi0((float)a * m_alpha_act) & 0xFF;
      t->color = (uint32_t)col.r | (uint32_t)col.g << 8 | (uint32_t)col.b << 16 | a << 24;
      // Bit 15 of a strip entry means that no triangle ends at this vertex; it still serves as a
      // corner of later ones.
      t->valid = (e & 0x8000) ? 0 : 1;
      n++;
      if (n >= 3 && t->valid && TriAdd()) m_vertnum += 3;
    }
    pos += c;
  }
}

int PS2RenderSystem::TriAdd() {
  // When the pool is full the triangle is dropped, and the 0 keeps it out of m_vertnum.
  if (TSDBp >= TS_MAX - 1) return 0;
  TSData *e = &TSDBuff[TSDBp++];
  const TFVert *src[3] = {TFp2, TFp1, TFp0};
  for (int k = 0; k < 3; k++) {
    for (int c = 0; c < 3; c++) e->v[k].vp[c] = src[k]->p[c];
    // Only the third corner draws, so neighbouring triangles in a batch do not join into a strip.
    e->v[k].w4 = k < 2 ? VU1_NODRAW : 0;
    e->v[k].UV[0] = src[k]->uv[0];
    e->v[k].UV[1] = src[k]->uv[1];
    e->v[k].color = src[k]->color;
  }
  e->RSId = RSId;
  e->zdist = (src[0]->p[2] + src[1]->p[2] + src[2]->p[2]) / 3.0f;
  e->back = e->front = nullptr;
  if (!TSDRoot)
    TSDRoot = e;
  else
    TriLink(TSDRoot, e);
  return 1;
}

void PS2RenderSystem::TriLink(TSData *node, TSData *n) {
  for (;;) {
    // Equal depths go to the back side. Filing 20, 30, 20 puts the second 20 in front of the 30,
    // so the drawing order is 30, second 20, first 20.
    TSData **child = n->zdist < node->zdist ? &node->front : &node->back;
    if (!*child) {
      *child = n;
      return;
    }
    node = *child;
  }
}

void PS2RenderSystem::TriDisp() {
  if (TSDBp == 0 || !TSDRoot) return;
  RSId_last = -1;
  tp_tnum = 0;
  PDS_sent = 0;
  const ProjData &p = PDSBuff[0];
  CalcData(p.pmtx, p.xscale, p.yscale);
  CalcMatrices(p.pmtx, p.xscale, p.yscale, p.FOV);
  VU1_putprojmtx();
  m_TriCamMtx = m_cam_mtx;
  m_zoffset = 0.0f;
  VU1_setmtx(&m_TriCamMtx, 1.0f, 0, nullptr, 0);
  last_ptype = -1;
  TriDispR(TSDRoot);
  // Draws the last batch, which is usually short of 28 triangles and would otherwise stay queued.
  TriFlush();
  m_clamp_old = m_fogcol_old = m_alphablend_old = m_test_old = m_dither_old = -1;
  rs_dimx_old = (uint64_t)-1;
}

// In order: the back subtree, the node, then its front side (farthest
// first; among equal depths the one filed last first).
void PS2RenderSystem::TriDispR(TSData *node) {
  // The tree is not balanced and may be one long chain; each node is pushed once, so TS_MAX slots
  // are enough.
  TSData *stack[TS_MAX];
  int sp = 0;
  while (node || sp) {
    while (node) {
      stack[sp++] = node;
      node = node->back;
    }
    node = stack[--sp];
    TriPacket(node);
    node = node->front;
  }
}

void PS2RenderSystem::TriPacket(TSData *entry) {
  if (entry->RSId != RSId_last) {
    // The queued triangles belong to the previous state and must go out before SetRS changes it.
    TriFlush();
    SetRS(entry->RSId);
    RSId_last = entry->RSId;
  }
  TPBuff[tp_tnum++] = entry;
  if (tp_tnum >= 28) TriFlush();
}

void PS2RenderSystem::TriFlush() {
  if (tp_tnum == 0) return;
  int n = tp_tnum * 3;
  tp_tnum = 0;
  if (!pm_open(3)) return;
  // One quadword of tags, one per position, and two UV pairs to a quadword: 28 triangles give 1 +
  // 84 + 42 = 127.
  uint32_t num = 1 + (uint32_t)n + (uint32_t)(n + 1) / 2;
  a_viftag[0] = codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0));
  // The unpack code sits in the last word of its quadword, so its data starts on the next one.
  a_viftag[1] = codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_32, num, 0, false, true));
  *dma_size += 1;
  pm_put(gif_tag((uint32_t)n, 1, 1, 0x7C, GIF_PACKED, 3), gif_tag((uint32_t)n, 1, 1, 0x7D, GIF_PACKED, 3));
  auto vert = [&](int k) -> const TSVertex & { return TPBuff[k / 3]->v[k % 3]; };
  for (int k = 0; k < n; k++) {
    const TSVertex &v = vert(k);
    pm_put(f2(v.vp[0], v.vp[1]), fb(v.vp[2]) | (uint64_t)v.w4 << 32);
  }
  for (int k = 0; k < n; k += 2) {
    const TSVertex &a = vert(k);
    float u2 = 0, v2 = 0;
    if (k + 1 < n) {
      u2 = vert(k + 1).UV[0];
      v2 = vert(k + 1).UV[1];
    }
    pm_put(f2(a.UV[0], a.UV[1]), f2(u2, v2));
  }
  // Colours are padded to whole quadwords: six vertices take two, with the last two words 0, and
  // unpack as eight.
  uint32_t cq = (uint32_t)(n + 3) / 4;
  pm_put(codes(vif_code(VIF_NOP, 0, 0), vif_code(VIF_NOP, 0, 0)),
         codes(vif_code(VIF_NOP, 0, 0), vif_unpack(VIF_V4_8, cq * 4, VU1_IN_COLOURS, true, true)));
  for (uint32_t q = 0; q < cq; q++) {
    uint32_t w[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4 && (int)q * 4 + j < n; j++) w[j] = vert((int)q * 4 + j).color;
    pm_put((uint64_t)w[0] | (uint64_t)w[1] << 32, (uint64_t)w[2] | (uint64_t)w[3] << 32);
  }
  pm_put(codes(vif_code(VIF_MSCAL, 0, VU1_GEN_CLIP / 8), vif_code(VIF_NOP, 0, 0)), 0);
  pm_close();
}
