// Render queues: RenderModel and RenderSprite only fill fixed-size queues
// during the scene walk, routing each triangle set into a list by its
// model's render settings, material and texture; RenderEnd draws the lists
// in the frame's fixed order and hands the frame over.
#include <cmath>
#include <cstring>

#include "PS2/ps2ren.h"
#include "platform/ee/bus.h"
#include "VK/vkgame.h"
#include "VK/vkmath.h"

// Each block is made only while its pointer is null, so a repeated call keeps what is already
// there. The queues hand out array slots by counter and link them by pointer, which is why the
// arrays never grow while a frame is being queued.
void PS2RenderSystem::QueuesAlloc() {
  if (!m_RendModels) m_RendModels = new VKRendModel[VK_MAX_RENDMODEL];
  if (!m_RendTrisets) m_RendTrisets = new VKRendTriset[VK_MAX_RENDTRISET];
  if (!m_RendSprites) m_RendSprites = new VKRendSprite[VK_MAX_RENDSPRITE];
  if (!m_RendPriors) m_RendPriors = new VKRendPrior[VK_MAX_RENDPRIOR];
  if (!TSDBuff) TSDBuff = new TSData[TS_MAX];
  if (!TSRSBuff) TSRSBuff = new uint64_t[TS_RS_QWORDS * 2]();
  if (!m_pFirstTex) {
    m_pFirstTex = new VKRendTex;
    m_pFirstTex->hw_spec = m_pFirstTex;
    // 333 is above the 255 limit in RenderModelDesc, so a set without a texture counts as opaque
    // unless something else makes it transparent, and it differs from 260, the value that selects
    // the one-bit alpha list.
    m_pFirstTex->avg_alpha = 333;
  }
  if (!m_pZSortTex) {
    m_pZSortTex = new VKRendTex;
    m_pZSortTex->hw_spec = m_pZSortTex;
    m_pZSortTex->avg_alpha = 333;
  }
}

void PS2RenderSystem::QueuesFree() {
  delete[] m_RendModels;
  delete[] m_RendTrisets;
  delete[] m_RendSprites;
  delete[] m_RendPriors;
  delete[] TSDBuff;
  delete[] TSRSBuff;
  m_RendModels = nullptr;
  m_RendTrisets = nullptr;
  m_RendSprites = nullptr;
  m_RendPriors = nullptr;
  TSDBuff = nullptr;
  TSRSBuff = nullptr;
  // Render textures of resources stay with their textures; the two heads go.
  if (m_pFirstTex) {
    VKRendTex *head = m_pFirstTex;
    m_pFirstTex = nullptr;
    delete head;
  }
  delete m_pZSortTex;
  m_pZSortTex = nullptr;
  // Queued models point into these blocks through sli, so the blocks may go only together with the
  // queues.
  for (ColorBlock &b : m_ColorBlocks) plat::dma_free(b.p);
  m_ColorBlocks.clear();
}

// Returns a copy of n colours taken from the first block with room, or null for no source, a count
// below 1 or a failed allocation. Copies are packed one after another and are not freed singly.
const VKColorRGB *PS2RenderSystem::CopyStaticColors(const VKColorRGB *src, int32_t n) {
  if (!src || n < 1) return nullptr;
  ColorBlock *to = nullptr;
  for (ColorBlock &b : m_ColorBlocks)
    if (b.cap - b.used >= n) {
      to = &b;
      break;
    }
  if (!to) {
    // A request larger than kColorBlock gets a block of exactly its own size, which is full at
    // once; a smaller one leaves the rest for later models.
    int32_t cap = n > kColorBlock ? n : kColorBlock;
    auto *p = static_cast<VKColorRGB *>(plat::dma_alloc(sizeof(VKColorRGB) * (size_t)cap));
    if (!p) return nullptr;
    m_ColorBlocks.push_back(ColorBlock{p, cap, 0});
    to = &m_ColorBlocks.back();
  }
  VKColorRGB *d = to->p + to->used;
  std::memcpy(d, src, sizeof(VKColorRGB) * (size_t)n);
  to->used += n;
  return d;
}

// Counters and the lists RenderBegin and the viewports empty.
void PS2RenderSystem::QueuesReset() {
  // Zeroing the counters releases the slots: the next model or sprite overwrites the arrays from
  // the start, so the list heads below must be dropped in the same step.
  VKNumRendModel = VKNumRendTriset = VKNumRendSprite = VKNumRendPrior = 0;
  if (m_pZSortTex) m_pZSortTex->pFirstTriset = nullptr;
  for (VKRendTex *t = m_pFirstTex; t; t = t->pNext) t->pFirstTriset = nullptr;
  m_pFirstPrior = nullptr;
  m_pNoZSortObjects = m_pWaterObjects = m_pOverWaterObjects = nullptr;
}

int PS2RenderSystem::RenderBegin() {
  if (!m_bOpened) return 0;
  QueuesReset();
  SetProjMatrix(mtx, m_aspect_x, m_aspect_y, m_nFOV);
  m_IsRendering = 1;
  BufferClear();
  int flags = game_flags_word();
  if (flags & VKGAME_MOVIE) {
    // With control bit 0x400 set during a movie, neither call is made and the cinema state stays
    // as it was.
    if (!(game_control_word() & 0x400)) cinemaOnOff(1);
  } else {
    cinemaOnOff(0);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Models.

namespace {

VKVect xform(const VKMatrix &m, float x, float y, float z) {
  VKVect p{x, y, z, 0.0f}, o;
  m.Trf(p, o);
  return o;
}

}  // namespace

// The depth is the transformed z of the box's centre, or of its nearest or farthest corner when
// VKERS_CORNERDEPTH is set. The bits of i pick the corner: i = 5 takes maxx, miny and maxz. Corner
// 0 seeds the comparison, so the starting 0 never takes part.
float PS2RenderSystem::ModelDepth(const VKBox &b, const VKMatrix &m, int ext) {
  VKMatrix mv = m * m_proj_mtx;
  float z;
  if (ext & VKERS_CORNERDEPTH) {
    bool farthest = (ext & VKERS_FARCORNER) != 0;
    z = 0.0f;
    for (int i = 0; i < 8; i++) {
      VKVect c = xform(mv, (i & 1) ? b.maxx : b.minx, (i & 2) ? b.maxy : b.miny, (i & 4) ? b.maxz : b.minz);
      if (i == 0 || (farthest ? c.z > z : c.z < z)) z = c.z;
    }
  } else {
    z = xform(mv, (b.minx + b.maxx) * 0.5f, (b.miny + b.maxy) * 0.5f, (b.minz + b.maxz) * 0.5f).z;
  }
  // Lists are sorted deepest first, so a larger depth means drawn earlier. When both flags are
  // set, only the 50000 push applies.
  if (ext & VKERS_PUSHFAR)
    z = z + 50000.0f;
  else if (ext & VKERS_PUSHNEAR)
    z = z + 1000.0f;
  return z;
}

// Inserts a set into a list kept in decreasing depth: after every entry of
// a deeper model, before entries of equal depth; a later set of the same
// model follows its predecessor directly.
static void sorted_insert(VKRendTriset **head, VKRendTriset *ts, VKRendTriset *prev_of_model) {
  // Going through the depth search again would put each later set in front of its predecessor,
  // because equal depths insert first, and so reverse the model's own set order.
  if (prev_of_model) {
    ts->pNext = prev_of_model->pNext;
    prev_of_model->pNext = ts;
    return;
  }
  float z = ts->pRendModel->zdist;
  VKRendTriset **p = head;
  while (*p && (*p)->pRendModel->zdist > z) p = &(*p)->pNext;
  ts->pNext = *p;
  *p = ts;
}

// The newest entry becomes the head, so lists built this way are drawn in the reverse of queueing
// order.
static void push(VKRendTriset **head, VKRendTriset *ts) {
  ts->pNext = *head;
  *head = ts;
}

// Returns 0 when the model is refused and 1 when it is queued or lies outside the view. Apart from
// the static colours, the mesh arrays are kept as pointers and must stay valid until the lists are
// drawn.
int PS2RenderSystem::RenderModelDesc(const VKRendModelDesc &d, const VKMatrix &matrix) {
  if (!m_bOpened || VKNumRendModel >= VK_MAX_RENDMODEL) return 0;
  int rs = d.rs, ext = d.ext;
  if (rs & VKRS_NOTDRAWN) return 0;
  if (!d.vp || !d.get_set) return 0;
  // The sets this model would queue.
  int queued = 0;
  for (int i = 0; i < d.numsets; i++) {
    VKRendSet s;
    VKRendMat mt;
    const VKMaterial *pm = nullptr;
    if (d.get_set(d.ctx, i, s, mt, pm) && s.m_nNumTri > 0) queued++;
  }
  // Counting first means a model is queued whole or not at all. With 2990 sets queued, a model of
  // 9 still fits (2999), while one of 10 is refused.
  if (VKNumRendTriset + queued > VK_MAX_RENDTRISET - 1) return 0;
  if (m_ForceFogged) rs &= ~VKRS_NOFOG;
  // This comes after the forced fog has cleared VKRS_NOFOG, so VKRS_FORCENOFOG wins over
  // m_ForceFogged.
  if (rs & VKRS_FORCENOFOG) rs |= VKRS_NOFOG;
  VKRendModel *rm = &m_RendModels[VKNumRendModel];
  // Clip test of the mesh's box.
  if (m_FogEnable && !(rs & (VKRS_NOFOG | VKRS_NOFOGCLIP))) {
    ClipperSetMtxFog(matrix);
    ext |= VKERS_FOGCLIPPED;
  } else {
    ClipperSetMtxFar(matrix);
  }
  ClipperStart(d.box);
  // Without the depth test, bit 0x10 is left out of the mask, so that plane alone cannot reject
  // the model. The slot in rm is not claimed until VKNumRendModel advances, so returning here
  // costs nothing.
  int mask = (rs & VKRS_ZTEST) ? 0x3F : 0x2F;
  if (m_ClipAnd & mask) {
    m_U_offset = 10000.0f;
    return 1;
  }
  if (m_ClipOr == 0) ext |= VKERS_INSIDECLIP;
  *rm = VKRendModel{};
  rm->pmtx = matrix;
  rm->vp = d.vp;
  rm->vo = d.vo;
  rm->vu = d.vu;
  rm->vc = d.vc;
  rm->va = d.va;
  rm->ta = d.ta;
  rm->st = d.st;
  // The colours are copied so that the queued model does not depend on the template's list.
  rm->sli = d.sli ? CopyStaticColors(d.sli, d.nvert) : nullptr;
  rm->nvert = d.nvert;
  rm->ntri = d.ntri;
  rm->nstrip = d.nstrip;
  rm->meshtype = d.meshtype;
  rm->vismap = d.vismap;
  rm->harm = d.harm;
  rm->alpha = d.alpha;
  // -1 marks the depth as not computed; the first set that goes into a sorted list fills it in,
  // and opaque models skip the work.
  rm->zdist = -1.0f;
  if (d.va) rs |= VKRS_VERTEXALPHA;
  // Lights.
  int nl = 0;
  // The model's inverse matrix, made once for the lights and the texture
  // offset's colour-generation vector.
  VKMatrix inv;
  bool inverted = false;
  // The callback runs only for models that passed the clip test, writes straight into the queued
  // record and takes precedence over a ready-made light array.
  if (d.prepare_lights) {
    nl = d.prepare_lights(d.light_ctx, matrix, rm->lights, inv, inverted);
  } else if (d.lights) {
    nl = d.light_num;
    for (int i = 0; i < nl && i < 4; i++) rm->lights[i] = d.lights[i];
  }
  rm->light_num = nl < 0 ? 0 : (nl > 4 ? 4 : nl);
  // 10000 means no texture offset is pending. For a smaller value, m_ColGenV is turned into model
  // space and carried in the fourth light record's ln, replacing what the light step left there.
  // The inverse is reused if that step already made it.
  if (m_U_offset < 10000.0f) {
    if (!inverted) inv.Invert(matrix);
    VKVect g;
    inv.Trf3x3(m_ColGenV, g);
    rm->lights[3].ln = g;
  }
  VKMatrix m2v;
  if (ext & VKERS_TRISORT) m2v = matrix * m_proj_mtx;
  VKRendTriset **dflt = (ext & VKERS_OVERWATER) ? &m_pOverWaterObjects : &m_pZSortTex->pFirstTriset;
  VKNumRendModel += 1;
  VKRendTriset *last_sorted = nullptr;
  VKRendTriset **last_list = nullptr;
  for (int k = 0; k < d.numsets; k++) {
    // With four sets and VKRS_REVERSESETS, k = 0 takes set 3 and k = 3 takes set 0. nTriset still
    // stores the mesh's own index.
    int i = (rs & VKRS_REVERSESETS) ? d.numsets - 1 - k : k;
    VKRendSet s;
    VKRendMat mt;
    const VKMaterial *pm = nullptr;
    // This is the same test as in the counting loop, so the slots taken here stay within the
    // number checked there.
    if (!d.get_set(d.ctx, i, s, mt, pm) || s.m_nNumTri <= 0) continue;
    VKRendTriset *ts = &m_RendTrisets[VKNumRendTriset++];
    *ts = VKRendTriset{};
    ts->pRendModel = rm;
    ts->nTriset = i;
    ts->pMat = pm;
    ts->mat = mt;
    ts->set = s;
    ts->rendsets = rs;
    // A two-sided material drops back-face culling for its own set only; the model's other sets
    // keep the flag.
    ts->extrendsets = mt.twosided ? ext & ~VKERS_BACKCULL : ext;
    // Drawing happens later, so the projection set and offsets in force now are stored with the
    // set.
    ts->PDS = PDS_last;
    ts->offset_2d = m_offset_2d;
    ts->U_offset = m_U_offset;
    ts->V_offset = m_V_offset;
    VKRendTex *tex = (mt.rtex && (rs & VKRS_TEXTURED)) ? mt.rtex : m_pFirstTex;
    ts->pRTex = tex;
    // One of these conditions is enough. A texture with avg_alpha 200 is transparent, one with 255
    // is opaque, and a model alpha of 0.5 makes even an untextured set transparent.
    bool transparent = (rs & VKRS_SORTED) || tex->avg_alpha < 255 || mt.transparency > 0.0f || d.alpha < 1.0f ||
                       (rs & (VKRS_ADDITIVE | VKRS_SUBTRACT | VKRS_ADDITIVE2)) || d.va;
    VKRendTriset **sorted = nullptr;
    if (transparent) {
      // The order of these tests decides when several flags are set: a HUD set stays in the HUD
      // list even if it also asks for no sorting or for water.
      if (ext & VKERS_HUD)
        sorted = &m_pHud;
      else if (ext & VKERS_NOZSORT)
        push(&m_pNoZSortObjects, ts);
      else if (ext & VKERS_WATER)
        push(&m_pWaterObjects, ts);
      else if (ext & VKERS_TRISORT)
        TriSort(ts, &m2v);
      else
        sorted = dflt;
    } else {
      // Opaque sets are tested in this order too, so a one-bit alpha texture goes to its own list
      // even without the depth test. What remains is grouped by texture.
      if (tex->avg_alpha == 260)
        push(&m_p1BitAlphaObjects, ts);
      else if (!(rs & VKRS_ZTEST))
        push(&m_pFarObjects, ts);
      else if (ext & VKERS_NOSHADOW)
        push(&m_pNoShadowObjects, ts);
      else if (ext & VKERS_HUD)
        push(&m_pHud, ts);
      else
        push(&tex->pFirstTriset, ts);
    }
    if (sorted) {
      // The depth must be known before sorted_insert reads it, and all sets of the model share it.
      if (rm->zdist == -1.0f) rm->zdist = ModelDepth(d.box, matrix, ext);
      ts->rendsets |= VKRS_SORTED;
      sorted_insert(sorted, ts, last_list == sorted ? last_sorted : nullptr);
      last_sorted = ts;
      last_list = sorted;
    }
  }
  // A texture offset applies to one model, so it is spent here and on the clipped return above.
  m_U_offset = 10000.0f;
  return 1;
}

// ---------------------------------------------------------------------------
// Sprites.

int PS2RenderSystem::RenderSpriteMat(const VKRenSprite &s, const VKMaterial *pMat, const VKRendMat &mat,
                                     VKRendTex *tex) {
  // Both queues are checked up front, because the sprite may also need a new priority entry.
  if (!m_bOpened || VKNumRendSprite >= VK_MAX_RENDSPRITE || VKNumRendPrior >= VK_MAX_RENDPRIOR) return 0;
  if (s.dw < 0.0f || s.dh < 0.0f || !tex) return 0;
  if (s.alpha == 0.0f) return 1;
  // Vertical sizes are given for 480 lines and scaled to SCREEN_Y: at 240 lines k is 2, and a dh
  // of 64 becomes 32. fixu and fixv place the pivot as a fraction of the size, so fixu 0.5 with dw
  // 64 gives x from -32 to 32.
  float k = 480.0f / (float)SCREEN_Y;
  float x0 = (float)vu_ftoi0(-s.fixu * s.dw), x1 = x0 + s.dw;
  float y0 = (float)vu_ftoi0(-s.fixv * s.dh / k), y1 = y0 + (float)vu_ftoi0(s.dh / k);
  float px = s.dx, py = s.dy * (float)SCREEN_Y / 480.0f;
  float cx[4], cy[4];
  const float lx[4] = {x0, x1, x0, x1}, ly[4] = {y0, y0, y1, y1};
  if (s.drot != 0.0f) {
    // The factor is 16384 / 2π, turning radians into a table index; a half turn is about 8192. The
    // mask wraps full turns and negative angles into 0 to 16383.
    int a = vu_ftoi0(s.drot * 2607.5945f) & 0x3FFF;
    float sn = VKSinTable[a], cs = VKCosTable[a];
    for (int i = 0; i < 4; i++) {
      cx[i] = px + lx[i] * cs + ly[i] * sn;
      cy[i] = py - lx[i] * sn + ly[i] * cs;
    }
  } else {
    for (int i = 0; i < 4; i++) {
      cx[i] = px + lx[i];
      cy[i] = py + ly[i];
    }
  }
  float W = (float)SCREEN_X + 0.5f, H = (float)SCREEN_Y + 0.5f;
  // A sprite is dropped only when all four corners lie beyond the same edge. One whose corners are
  // off different edges may still cross the screen and is kept.
  bool left = true, right = true, above = true, below = true;
  for (int i = 0; i < 4; i++) {
    left = left && cx[i] < 0.0f;
    right = right && cx[i] > W;
    above = above && cy[i] < 0.0f;
    below = below && cy[i] > H;
  }
  if (left || right || above || below) return 1;
  // The priority's entry.
  VKRendPrior **pp = &m_pFirstPrior;
  while (*pp && (*pp)->priority < s.priority) pp = &(*pp)->pNext;
  VKRendPrior *pr = *pp;
  // The list is kept in ascending priority with one entry per value, so lower priorities are drawn
  // first.
  if (!pr || pr->priority != s.priority) {
    pr = &m_RendPriors[VKNumRendPrior++];
    *pr = VKRendPrior{};
    pr->priority = s.priority;
    pr->pNext = *pp;
    *pp = pr;
  }
  float su = 1.0f, sv = 1.0f;
  // Source rectangles are in texels and are divided by the texture's size; without a texture they
  // pass through unscaled.
  if (tex != m_pFirstTex) {
    su = tex->width ? 1.0f / (float)tex->width : 1.0f;
    sv = tex->height ? 1.0f / (float)tex->height : 1.0f;
  }
  VKRendSprite *sp = &m_RendSprites[VKNumRendSprite++];
  *sp = VKRendSprite{};
  sp->pMat = pMat;
  sp->mat = mat;
  sp->rendtex = tex;
  for (int i = 0; i < 4; i++) {
    sp->x[i] = cx[i];
    sp->y[i] = cy[i];
  }
  // Negative priorities are the background sprites, as in DrawSprites, and lie on the far plane;
  // the others lie on the near plane.
  sp->z_dist = s.priority < 0 ? m_FarPlane : m_NearPlane;
  sp->rendsets = s.rendsets | VKRS_NOFOG;
  sp->u1 = s.sx * su;
  sp->u2 = (s.sx + s.sw) * su;
  sp->v1 = s.sy * sv;
  sp->v2 = (s.sy + s.sh) * sv;
  sp->color = s.color;
  sp->alpha = s.alpha;
  // Sprites sharing a texture stay adjacent within a priority, which saves texture changes. The
  // new one goes before the first with its texture, or at the end: A1, B1, then A2 gives A2, A1,
  // B1.
  VKRendSprite **q = &pr->pFirstSprite;
  while (*q && (*q)->rendtex != tex) q = &(*q)->pNext;
  sp->pNext = *q;
  *q = sp;
  return 1;
}

void PS2RenderSystem::RenderRendSprite(VKRendSprite *sp) {
  float z = sp->z_dist;
  float hw = (float)m_ScrWidth / 2.0f, hh = (float)m_ScrHeight / 2.0f;
  for (int i = 0; i < 4; i++) {
    VKRendVertex &v = m_SprVerts[i];
    // Screen positions are scaled by z so that the perspective divide brings them back. With a
    // width of 640, x = 0 gives -z, 320 gives 0 and 640 gives z.
    v.pv = VKVect{(sp->x[i] - hw) * z / hw, (sp->y[i] - hh) * z / hh, z, 0.0f};
    v.vr = sp->color.r;
    v.vg = sp->color.g;
    v.vb = sp->color.b;
    v.va = 128.0f;
    v.vu = (i & 1) ? sp->u2 : sp->u1;
    v.vv = i >= 2 ? sp->v2 : sp->v1;
  }
  // Corners run top left, top right, bottom left, bottom right before rotation; the two triangles
  // share the edge between corners 1 and 2.
  static const int order[6] = {0, 2, 1, 1, 2, 3};
  for (int i = 0; i < 6; i++) m_SprTris[i] = &m_SprVerts[order[i]];
  RenderTriangleList(2, m_SprTris);
}

// ---------------------------------------------------------------------------
// Drawing the lists.

void PS2RenderSystem::DrawSet(VKRendTriset *ts) {
  m_extrendsets = ts->extrendsets;
  SetRendsetChangesMat(ts->mat, ts->rendsets, ts->pRTex, ts->pRendModel->alpha);
  RenderRendTriset(ts);
}

void PS2RenderSystem::DrawList(VKRendTriset *ts) {
  for (; ts; ts = ts->pNext) DrawSet(ts);
}

void PS2RenderSystem::DrawSprites(bool background, int ext_or) {
  for (VKRendPrior *p = m_pFirstPrior; p; p = p->pNext) {
    if ((p->priority < 0) != background) continue;
    for (VKRendSprite *sp = p->pFirstSprite; sp; sp = sp->pNext) {
      // ext_or replaces the extended settings outright, so nothing from the previous draw carries
      // over.
      m_extrendsets = ext_or;
      SetRendsetChangesMat(sp->mat, sp->rendsets, sp->rendtex, sp->alpha);
      RenderRendSprite(sp);
    }
  }
}

// Draws what was queued since RenderBegin and then swaps buffers. The order matters: opaque
// geometry fills the depth buffer before the transparent sets are blended over it with depth
// writes off.
int PS2RenderSystem::RenderEnd() {
  if (!m_bOpened) return 0;
  // 1. Background sprites without depth writes.
  m_extrendsets = 0;
  m_zmask_act = 1;
  DrawSprites(true, 0);
  // 2-3. Far objects, opaque geometry by texture.
  m_zmask_act = 0;
  DrawList(m_pFarObjects);
  for (VKRendTex *t = m_pFirstTex; t; t = t->pNext) DrawList(t->pFirstTriset);
  // 4. Without depth sorting.
  for (VKRendTriset *ts = m_pNoZSortObjects; ts; ts = ts->pNext) {
    // Depth writes are off for these sets unless the set itself asks for them.
    m_zmask_act = (ts->extrendsets & VKERS_ZWRITE) ? 0 : 1;
    DrawSet(ts);
  }
  m_zmask_act = 0;
  // 5-7. One-bit alpha, shadows, no shadows.
  DrawList(m_p1BitAlphaObjects);
  // The flush sits between the lists so that sets queued as VKERS_NOSHADOW are drawn after it.
  st_flush();
  DrawList(m_pNoShadowObjects);
  m_zmask_act = 1;
  // 8. Water and the depth-sorted transparent geometry.
  if (m_ForceFogged) {
    // Under forced fog the water lists come before the sorted geometry; otherwise they come after
    // it, in the opposite order to each other.
    DrawList(m_pOverWaterObjects);
    DrawList(m_pWaterObjects);
    TriDisp();
    DrawList(m_pZSortTex->pFirstTriset);
  } else {
    TriDisp();
    DrawList(m_pZSortTex->pFirstTriset);
    DrawList(m_pWaterObjects);
    DrawList(m_pOverWaterObjects);
  }
  // 9. The HUD over a cleared depth buffer.
  if (m_pHud) {
    m_zmask_act = 1;
    if (!ZBuffNoClear) RS_clear_zbuff();
    DrawList(m_pHud);
  }
  // 10. Foreground sprites.
  DrawSprites(false, 0x80000);
  // 11. Restore the test register, the dither matrix and the fog colour.
  m_ZtestOnOff = 1;
  m_zgeq_act = 3;
  m_test_act = 0;
  rs_dimx_act = rs_dimx_normal;
  RS_set_testreg(0);
  RS_set_DIMX(rs_dimx_normal);
  RS_set_fogcol(1);
  RS_close_packet();
  // The remembered values must match the registers just written, or later change checks would
  // compare against stale state. Here the test word is 0x1A, 1 shifted by 16 and 3 shifted by 17,
  // 0x7001A in all when m_test_act is still 0.
  m_test_old = m_test_act | 0x1A | m_ZtestOnOff << 16 | m_zgeq_act << 17;
  rs_dimx_old = rs_dimx_normal;
  m_fogcol_old = 1;
  cinemadisp();
  m_zmask_act = 0;
  RenderTextList();
  BufferSwap();
  ClearTemp();
  SetFog(nullptr);
  m_IsRendering = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Viewports.

void PS2RenderSystem::ViewportBegin(VKRendViewport *rv) {
  if (!m_bOpened) return;
  ViewportBeginNoClr(rv);
  BufferClear();
}

// The viewport's camera (taken by the base) with the viewport's own shape:
// the camera's ratio applies to the viewport's height over width, not to
// the full screen's 3:4.
void PS2RenderSystem::ViewportBeginNoClr(VKRendViewport *rv) {
  VKRenderSystem::ViewportBegin(rv);
  // Opening a viewport restarts the shared queues, so models and sprites queued earlier but not
  // yet drawn are lost.
  QueuesReset();
  if (rv) {
    m_ScreenXper2 = (float)rv->Width / 2.0f - 0.1f;
    m_ScreenYper2 = (float)rv->Height / 2.0f - 0.1f;
    // A zero width would divide by zero below, so the aspect from the base call is kept.
    if (rv->Width != 0) {
      float a = VKRecip(tanf(m_nFOV / 2.0f));
      // For 320 by 240 and a ratio of 100, s is the square root of 0.75, about 0.866: the
      // horizontal factor shrinks by it and the vertical one grows by it.
      float s = sqrtf((float)rv->Height / (float)rv->Width * (float)m_nRatio / 100.0f);
      m_aspect_x = a * s / m_QAspectX;
      m_aspect_y = s != 0.0f ? a / s : 0.0f;
    }
    OffsetX = rv->Left;
    OffsetY = rv->Top;
  }
  // The projection is built last because it depends on the aspect values changed above.
  SetProjMatrix(mtx, m_aspect_x, m_aspect_y, m_nFOV);
}

void PS2RenderSystem::ViewportEnd() {
  // A shorter form of RenderEnd: background sprites, opaque sets by texture, sorted transparent
  // sets, then foreground sprites. It does not swap buffers, so the frame goes on afterwards.
  m_extrendsets = 0;
  m_zmask_act = 1;
  DrawSprites(true, 0);
  m_zmask_act = 0;
  for (VKRendTex *t = m_pFirstTex; t; t = t->pNext) DrawList(t->pFirstTriset);
  m_zmask_act = 1;
  DrawList(m_pZSortTex->pFirstTriset);
  DrawSprites(false, 0x80000);
}
