// Where the engine's graphics resources meet the console renderer: a model
// and its mesh become a VKRendModelDesc, a material a VKRendMat, a texture's
// packed image a VKRendTex kept as the texture's hardware pointer.
#include "PS2/ps2ren.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkres.h"
#include "VK/vktex.h"

namespace {

VKRendTex *rendtex_of(VKTexture *t) { return t ? static_cast<VKRendTex *>(t->hwTex) : nullptr; }

void read_strip_box(const void *recs, int i, VKBox &box, int32_t &count) {
  const VKStripBox &r = static_cast<const VKStripBox *>(recs)[i];
  box = VKBox{r.x1, r.y1, r.z1, r.x2, r.y2, r.z2};
  // The corners as stored: the box test takes the smaller as the minimum.
  if (box.minx > box.maxx) std::swap(box.minx, box.maxx);
  if (box.miny > box.maxy) std::swap(box.miny, box.maxy);
  if (box.minz > box.maxz) std::swap(box.minz, box.maxz);
  count = r.num;
}

// Set i of the mesh, its material slot's material, as the queues read them.
int mesh_set(const void *ctx, int i, VKRendSet &s, VKRendMat &m, const VKMaterial *&pm) {
  const VKMesh *mesh = static_cast<const VKMesh *>(ctx);
  const VKTriSet *t = mesh->GetTriSet(i);
  // Null for material id 0, a slot outside the mesh's list or no material.
  VKMaterial *mat = mesh->GetTriSetMaterial(i);
  if (!t || !mat) return 0;
  s.m_nFirstVert = t->m_nFirstVert;
  s.m_nNumVert = t->m_nNumVert;
  s.m_nFirstTri = t->m_nFirstTri;
  s.m_nNumTri = t->m_nNumTri;
  s.m_nFirstStrip = t->m_nFirstStrip;
  s.m_nNumStrip = t->m_nNumStrip;
  s.snum = t->sbox ? t->snum : 0;
  s.sbox = VKRendStripRecs{t->sbox, t->sbox ? read_strip_box : nullptr};
  m = PS2RenderSystem::RendMatOf(mat);
  pm = mat;
  return 1;
}

// Whether a light registered for this frame shares a group with the mask
// (its template's group, as the light preparation reads it).
bool lights_reach(int32_t mask) {
  if (!mask || !vkpGame) return false;
  const int n = vkpGame->GetLightNum();
  VKLight **lights = vkpGame->GetLights();
  VKLightProps **props = vkpGame->GetLightProps();
  for (int i = 0; i < n; i++) {
    if (props && props[i]) {
      if (props[i]->m_Group & mask) return true;
    } else if (lights && lights[i] && (lights[i]->m_Group & mask)) {
      return true;
    }
  }
  return false;
}

// Up to four of the frame's lights in the model's dynamic light groups that
// reach its mesh's box, in the model's space for the matrix it is drawn with.
// The matrix is inverted only when a light may reach the box by a test in
// world space (most models are far from every light).
int model_lights(const void *ctx, const VKMatrix &world, VKLocalLight *out, VKMatrix &inverse, bool &inverted) {
  VKModel *model = const_cast<VKModel *>(static_cast<const VKModel *>(ctx));
  VKMesh *mesh = model->GetMesh();
  if (!mesh || !vkpGame) return 0;
  const int n = vkpGame->GetLightNum();
  VKLight **lights = vkpGame->GetLights();
  VKLightProps **props = vkpGame->GetLightProps();
  if (!VKLightsMayReach(model->m_DynamicLights, world, &mesh->m_Extent, n, lights, props)) return 0;
  VKMatrix w = world;
  inverse.Invert(w);
  inverted = true;
  return VKPrepareLights(out, 4, model->m_DynamicLights, w, inverse, &mesh->m_Extent, n, lights, props);
}

}  // namespace

VKRendMat PS2RenderSystem::RendMatOf(const VKMaterial *mat) {
  VKRendMat m;
  if (!mat) return m;
  m.clamping = mat->clamping;
  m.twosided = mat->twosided;
  m.num_phases = mat->num_phases;
  m.transparency = mat->transparency;
  m.diffuse = mat->diffuse;
  m.rtex = rendtex_of(mat->GetTexture(-1));
  return m;
}

int PS2RenderSystem::RenderModel(VKModel *model, VKMatrix &m) {
  if (!m_bOpened || !model) return 0;
  VKRendModelDesc d;
  if (!DescOf(model, d)) return 0;
  return RenderModelDesc(d, m);
}

bool PS2RenderSystem::DescOf(VKModel *model, VKRendModelDesc &d) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) return false;
  d.rs = model->m_RenderSetting;
  d.ext = model->m_ExtRenderSetting;
  d.alpha = model->m_ModelAlpha;
  d.box = mesh->m_Extent;
  d.vp = mesh->m_pVertPos;
  d.vo = mesh->m_pVertNorm;
  d.vu = mesh->m_pVertUV;
  d.vc = mesh->m_pVertColor;
  d.va = mesh->m_pVertAlpha;
  static_assert(sizeof(VKTriangle) == 3 * sizeof(int32_t));
  d.ta = mesh->m_pTri ? &mesh->m_pTri[0].v1 : nullptr;
  d.st = mesh->m_pStrip;
  d.nvert = mesh->m_nNumVert;
  d.ntri = mesh->m_nNumTri;
  d.nstrip = mesh->m_nNumStrip;
  if (VKModelProps *props = model->GetModelProps()) {
    const VKPropColorList &sc = props->m_StaticColors;
    if (sc.GetArray() && sc.GetCount() == mesh->m_nNumVert) d.sli = sc.GetArray();
  }
  d.meshtype = mesh->m_pHwAddr;
  d.vismap = mesh->m_pVisMap;
  d.harm = reinterpret_cast<const float *>(model->m_pHarm);
  // The frame's lights in the model's dynamic light groups are prepared
  // once the model has passed its clip test; a model whose groups no
  // registered light shares is drawn unlit without that work.
  d.light_num = 0;
  if (lights_reach(model->m_DynamicLights)) {
    d.light_ctx = model;
    d.prepare_lights = model_lights;
  }
  d.numsets = mesh->m_nNumTriSet;
  d.ctx = mesh;
  d.get_set = mesh_set;
  return true;
}

int PS2RenderSystem::RenderSprite(VKRenSprite *s) {
  if (!s || !m_bOpened) return 0;
  VKMaterial *mat = vkCache ? VKMaterialOf(vkCache->GetRes(s->matID)) : nullptr;
  VKRendMat m = RendMatOf(mat);
  VKRendTex *tex = m_pFirstTex;
  if (mat && mat->num_phases > 0 && (s->rendsets & VKRS_TEXTURED)) tex = rendtex_of(mat->GetTexture(s->phase));
  return RenderSpriteMat(*s, mat, m, tex);
}

void PS2RenderSystem::SetRendsetChanges(const VKMaterial *mat, int rs, VKRendTex *tex, float alpha) {
  SetRendsetChangesMat(RendMatOf(mat), rs, tex, alpha);
}

int PS2RenderSystem::CreateTexture(VKTexture *t) {
  if (!m_bOpened || !t || !t->zipTex) return 0;
  if (t->hwTex) return 1;
  VKRendTex *rt = CreateRendTex(t->zipTex, t->zipsize);
  if (!rt) return 0;
  t->hwTex = rt;
  LinkRendTex(rt);
  return 1;
}

int PS2RenderSystem::DeleteTexture(VKTexture *t) {
  if (!m_bOpened) return 0;
  tm_clear();
  if (t && t->hwTex) {
    VKRendTex *rt = static_cast<VKRendTex *>(t->hwTex);
    UnlinkRendTex(rt);
    DeleteHwTexture(rt);
    t->hwTex = nullptr;
  }
  return 1;
}

// The frame's wave-shadow texture: entry (executed frames mod count) of the
// multi-texture template's list, its texels' alpha bytes set to the
// template's wave-shadow alpha (24 for 0).
void PS2RenderSystem::WaveShadowPick() {
  WavTex = nullptr;
  VKMultiTextureProps *mt = VKMultiTextureProps::m_pInstance;
  if (!mt) return;
  int32_t n = mt->m_WaveShadow.GetCount();
  if (n < 1 || !mt->m_WaveShadow.GetArray()) return;
  int32_t frames = vkpGame ? vkpGame->GetExecFrames() : 0;
  int32_t i = frames % n;
  if (i < 0) i += n;
  VKTexture *t = VKTextureOf(mt->m_WaveShadow[i].GetRes());
  VKRendTex *rt = rendtex_of(t);
  if (!rt) return;
  WavTex = rt;
  int a = vu_ftoi0((float)mt->m_WSAlpha * 128.0f);
  if (a == 0) a = 24;
  // Only 32-bit texels carry an alpha byte of their own.
  if (rt->tex.pfor != 0 || !rt->tex_body || !t->zipTex) return;
  uint8_t *texels = t->zipTex + 16;
  int64_t count = (int64_t)rt->width * rt->height;
  if (16 + count * 4 > t->zipsize || texels[3] == (uint8_t)a) return;
  for (int64_t k = 0; k < count; k++) texels[k * 4 + 3] = (uint8_t)a;
}

// GS context 2 for the wave-shadow layer: its texture, alpha test and depth
// test greater-or-equal, blending by source alpha, repeating coordinates.
void PS2RenderSystem::WaveShadowEnv() {
  if (!WavTex) return;
  RS_set2_texture(WavTex, 1);
  RS_set2_testreg(0);
  RS_set2_blend(0, 1, 0, 1, 0x80);
  RS_set2_clamp(0, 0);
  RS_set2_zbuff(1);
  RS_close_packet();
}
