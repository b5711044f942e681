// Models, their variants and the physics definition.
#include "VK/vkmodel.h"

#include <cmath>
#include <cstring>

#include "VK/simulate.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"

// The constructors store nothing but the pointers they are given, so the order in which these
// globals are built does not matter. Here the base is a class name, looked up in GetBase when it
// is asked for; the variants below point straight at this instance.
VKModelFactory VKModelFactoryInstance("VKModel", nullptr, "VKLibBrick");
VKWorldBlockFactory VKWorldBlockFactoryInstance("VKWorldBlock", &VKModelFactoryInstance);
VKWorldModelFactory VKWorldModelFactoryInstance("VKWorldModel", &VKModelFactoryInstance);
VKLockedModelFactory VKLockedModelFactoryInstance("VKLockedModel", &VKModelFactoryInstance);
VKHotSpotFactory VKHotSpotFactoryInstance("VKHotSpot", &VKModelFactoryInstance);
VKPhysicDefFactory VKPhysicDefFactoryInstance("VKPhysicDef", nullptr, "VKStdBrick");
// The world-block mesh is registered with the models.
VKWorldBlockMeshFactory VKWorldBlockMeshFactoryInstance;

// A base given as a factory wins over one given by name. The name is looked up at each call and
// the result is not stored, so a base registered later is still picked up; until then the plain
// brick factory stands in, and the result is not null.
template <class Brick, class Props>
VKBrickFactory *VKModelFactoryOf<Brick, Props>::GetBase() {
  if (m_pBase) return m_pBase;
  VKBrickFactory *named = m_szBaseName ? VKFindBrickFactoryByName(m_szBaseName) : nullptr;
  return named ? named : &VKBrickFactoryInstance;
}

// GetBase is defined in this source file and not in the header, so each factory type needs its
// explicit instantiation here. A new model class that uses the template needs a line too, or its
// factory will not link.
template class VKModelFactoryOf<VKModel, VKModelProps>;
template class VKModelFactoryOf<VKWorldBlock, VKWorldBlockProps>;
template class VKModelFactoryOf<VKWorldModel, VKWorldModelProps>;
template class VKModelFactoryOf<VKLockedModel, VKLockedModelProps>;
template class VKModelFactoryOf<VKHotSpot, VKHotSpotProps>;
template class VKModelFactoryOf<VKPhysicDef, VKPhysicDefProps>;

// --- property descriptors ---------------------------------------------------------

VK_PROP(VKModel, VKPropResource, m_3dModelID)
VK_PROP(VKModel, VKPropLightSet, m_DynamicLights)
VK_PROP(VKModel, VKPropLightSet, m_StaticLights)
VK_PROP(VKModel, VKPropRenderSet, m_RenderSetting)
VK_PROP(VKModel, VKPropExtRenderSet, m_ExtRenderSetting)
VK_PROP_TEMPLATE(VKModel, VKPropColorList, m_StaticColors)
VK_PROP(VKModel, VKPropID, m_PhysicDef)

VK_PROP(VKWorldModel, VKPropResource, m_WorldModelID)

VK_REGISTER_FIELDS(VKLockedModel, VK_LOCKED_FIELDS)

VK_PROP(VKHotSpot, VKPropID, m_OnEnter)
VK_PROP(VKHotSpot, VKPropID, m_OnElse)

VK_REGISTER_TEMPLATE_FIELDS(VKPhysicDef, VK_PHYSICDEF_FIELDS)

VKPhysicDefProps::VKPhysicDefProps() { VK_PHYSICDEF_FIELDS(VK_FIELD_DEFAULT) }
// GetPhysicDef hands out the address of this one object, so a write through that pointer changes
// the constants of each model that falls back to it.
VKPhysicDefProps DefPhysicDef;

// --- class plumbing -------------------------------------------------------------------

VKBrickFactory *VKModel::GetBrickFactory() { return &VKModelFactoryInstance; }
// The static Factory names the class without needing an object, while the virtual GetBrickFactory
// answers for the object's real class.
VKBrickFactory *VKModel::Factory() { return &VKModelFactoryInstance; }
VKBrickFactory *VKWorldBlock::GetBrickFactory() { return &VKWorldBlockFactoryInstance; }
VKBrickFactory *VKWorldBlock::Factory() { return &VKWorldBlockFactoryInstance; }
VKBrickFactory *VKWorldModel::GetBrickFactory() { return &VKWorldModelFactoryInstance; }
VKBrickFactory *VKWorldModel::Factory() { return &VKWorldModelFactoryInstance; }
VKBrickFactory *VKLockedModel::GetBrickFactory() { return &VKLockedModelFactoryInstance; }
VKBrickFactory *VKLockedModel::Factory() { return &VKLockedModelFactoryInstance; }
VKBrickFactory *VKHotSpot::GetBrickFactory() { return &VKHotSpotFactoryInstance; }
VKBrickFactory *VKHotSpot::Factory() { return &VKHotSpotFactoryInstance; }
VKBrickFactory *VKPhysicDef::GetBrickFactory() { return &VKPhysicDefFactoryInstance; }
VKBrickFactory *VKPhysicDef::Factory() { return &VKPhysicDefFactoryInstance; }

namespace {

// Whether a template or an object is of a class derived from the factory's
// (false while the registry is not loaded).
template <class Obj>
bool Is(Obj *o, const VKBrickFactory &f) {
  return o && f.m_nType && o->IsDerivedFrom(f.m_nType);
}

// Whole-number centring of coordinate pairs: the integer part of the
// middle of each range, plus 0.5, is subtracted from every pair.
void CentrePairs(VKTexPos *p, int32_t n) {
  // The ranges start from the first pair, so an empty array must leave before p[0] is read.
  if (n < 1) return;
  float umin = p[0].u, umax = p[0].u, vmin = p[0].v, vmax = p[0].v;
  for (int32_t i = 1; i < n; i++) {
    umin = fminf(umin, p[i].u), umax = fmaxf(umax, p[i].u);
    vmin = fminf(vmin, p[i].v), vmax = fmaxf(vmax, p[i].v);
  }
  // With u running from 0.2 to 5.0 the middle is 2.6, plus 0.5 gives 3.1, so 3 is subtracted and
  // the range becomes -2.8 to 2.0. A whole-number shift keeps the fractional part, so a repeating
  // texture lands in the same place while the coordinates stay small.
  float cu = (float)VKTruncToInt((umin + umax) / 2.0f + 0.5f);
  float cv = (float)VKTruncToInt((vmin + vmax) / 2.0f + 0.5f);
  for (int32_t i = 0; i < n; i++) p[i].u -= cu, p[i].v -= cv;
}

// The extent getters return references, so their answer for a model without a mesh has to be an
// object that outlives the call.
const VKBox kZeroBox{};
const VKSphere kZeroSphere{};

}  // namespace

// --- the model -----------------------------------------------------------------------

VKModelProps::VKModelProps() {
  m_DynamicLights = 1;
  m_RenderSetting = VKRS_DEFAULT;
}

VKModel::VKModel() {
  m_DynamicLights = 1;
  m_RenderSetting = VKRS_DEFAULT;
}

VKModel::~VKModel() { WSClear(); }

// The result is null both without a template and when the template is not a model's, so callers
// test it before touching the static colours.
VKModelProps *VKModel::GetModelProps() const {
  return Is(m_pProps, VKModelFactoryInstance) ? static_cast<VKModelProps *>(m_pProps) : nullptr;
}

VKMesh *VKModel::GetMesh(VKBrick *brick) {
  return Is(brick, VKModelFactoryInstance) ? static_cast<VKModel *>(brick)->GetMesh() : nullptr;
}

// Morph relatives of equal vertex count keep what was made for the old mesh.
static bool SameShape(VKMesh *a, VKMesh *b) {
  // One mesh must be the direct morph parent of the other; two clones of the same parent do not
  // count. A missing mesh on either side counts as a different shape.
  return a && b && a->m_nNumVert == b->m_nNumVert && (a->GetMorphParent() == b || b->GetMorphParent() == a);
}

static VKMesh *CachedMesh(int32_t id) { return id && vkCache ? VKMeshOf(vkCache->GetRes(id)) : nullptr; }

void VKModel::SetMesh(int32_t id) {
  // The comparison has to come before the id changes, because GetMesh still has to return the old
  // mesh. The static colours sit in the template, so clearing them reaches the other models that
  // use it.
  if (!SameShape(GetMesh(), CachedMesh(id))) {
    if (VKModelProps *p = GetModelProps()) p->m_StaticColors.Clear();
    WSClear();
  }
  m_3dModelID.m_ID.Change(id);
}

// Only the colours can be dropped here: the wave-shadow and water arrays belong to the live
// models, which the template does not know.
void VKModelProps::SetMesh(int32_t id) {
  if (!SameShape(GetMesh(), CachedMesh(id))) m_StaticColors.Clear();
  m_3dModelID.m_ID.Change(id);
}

// Repeated calls are harmless, since a mesh with a morph parent is kept as it is. A fresh clone
// goes through SetMesh, where the link to its parent lets the baked colours and second coordinates
// survive if the vertex counts agree. If cloning yields 0, the model keeps its old mesh.
int32_t VKModel::CloneMesh(int) {
  VKMesh *mesh = GetMesh();
  if (!mesh) return 0;
  if (mesh->GetMorphParentID()) return GetMeshID();
  int32_t id = mesh->CreateClone();
  if (id) SetMesh(id);
  return id;
}

const VKBox &VKModel::GetModelExtent() const {
  VKMesh *mesh = GetMesh();
  return mesh ? mesh->m_Extent : kZeroBox;
}

const VKSphere &VKModel::GetModelSphere() const {
  VKMesh *mesh = GetMesh();
  return mesh ? mesh->m_Sphere : kZeroSphere;
}

void VKModel::GetBoundingSphere(VKSphere &s) {
  const VKMatrix &w = GetAbsMatrix();
  s.c = w.t;
  s.r = GetModelSphere().r * w.GetScale();
}

void VKModel::GetBoundingBox(VKBox &b) { GetAbsMatrix().Trf(GetModelExtent(), b); }

VKPhysicDefProps *VKModel::GetPhysicDef() {
  int32_t id = m_PhysicDef;
  if (vkpGame && id) {
    // Templates are searched before live objects. The main type is tested before the cast to
    // VKBrick because the id may belong to some other kind of object.
    VKBaseProps *t = vkpGame->GetMapObj(id);
    if (Is(t, VKPhysicDefFactoryInstance)) return static_cast<VKPhysicDefProps *>(t);
    VKBase *o = vkpGame->GetObj(id);
    if (o && o->GetMainType() == VK_MAINTYPE_BRICK) {
      VKBrickProps *p = static_cast<VKBrick *>(o)->GetProps();
      if (Is(p, VKPhysicDefFactoryInstance)) return static_cast<VKPhysicDefProps *>(p);
    }
  }
  return &DefPhysicDef;
}

// The new primitive is shaped to the brick and goes where the old ones
// were: the brick's own copies, or its template's list.
void VKModel::CreatePrimList(VKPrimFactory *factory) {
  // The brick's own list is used when it already has one or when there is no template to hold it.
  // Otherwise the template's list is emptied and refilled, which affects each brick built on that
  // template.
  bool own = m_ClonePrimList != nullptr || !m_pProps;
  if (own) {
    // The head is moved on before the delete, since the next pointer lives in the primitive being
    // freed.
    while (VKPrim *p = m_ClonePrimList) {
      m_ClonePrimList = p->GetNext();
      delete p;
    }
  } else {
    while (VKPrim *p = m_pProps->m_PrimList) {
      m_pProps->m_PrimList = p->GetNext();
      delete p;
    }
  }
  VKPrim *p = factory && factory->m_nType ? vkObjWizard.CreatePrim(factory->m_nType) : nullptr;
  // Without a registered factory the old primitives are gone and none replaces them, so the groups
  // are recalculated for the empty list.
  if (!p) {
    CalcPrimGroups();
    return;
  }
  p->InitPrim(this);
  if (own)
    AddClonePrim(p);
  else
    m_pProps->AddPrim(this, p);
}

// Setting the pointers to null matters beyond the freeing: a null m_pHarm is what makes Render and
// NorepWater build the coordinates again.
void VKModel::WSClear() {
  VKMesh::FreeArray(m_pHarm);
  VKMesh::FreeArray(m_pAlpha2);
  m_pHarm = nullptr;
  m_pAlpha2 = nullptr;
}

void VKModel::Render(VKMatrix &m) {
  if (!GetMesh()) return;
  // Both effects share m_pHarm. When both settings are on, the wave-shadow coordinates are built
  // first and NorepWater, finding the array filled, uses them in place of its own planar ones.
  if ((m_RenderSetting & VKRS_WAVESHADOW) && !m_pHarm) WSInit();
  if (m_ExtRenderSetting & VKERS_NOREPWATER) {
    NorepWater(m);
  } else if (VKRenderSystem *r = VKGetRenderSystem()) {
    r->RenderModel(this, m);
  }
}

void VKModel::WSInit() {
  VKMesh *mesh = GetMesh();
  int32_t n = mesh ? mesh->m_nNumVert : 0;
  if (n < 1 || !mesh->m_pVertPos) return;
  VKMesh::FreeArray(m_pHarm);
  m_pHarm = static_cast<VKTexPos *>(VKMesh::AllocArray(sizeof(VKTexPos) * (size_t)n));
  // Model space uses a fixed scale of 0.3. In world space the scale comes from the multi-texture
  // settings, or is 0.05 when these are absent or zero, which makes t 0.02.
  bool modelSpace = m_RenderSetting & VKRS_WSMODELSPACE;
  float s, t;
  if (modelSpace) {
    s = 0.3f;
    t = 0.0f;
  } else {
    VKMultiTextureProps *mt = VKMultiTextureProps::m_pInstance;
    s = mt ? (float)mt->m_WSScale : 0.0f;
    if (s == 0.0f) s = 0.05f;
    t = 0.4f * s;
  }
  VKMatrix P, M;
  P.Create(s, 0, 0, t, t, 0, 0, s, 1, 0, 0, 0);
  // Outside model space the world matrix of this moment is baked into the coordinates. They do not
  // follow the model afterwards until WSClear drops them.
  if (modelSpace)
    M = P;
  else
    M.Multiply(GetAbsMatrix(), P);
  for (int32_t i = 0; i < n; i++) {
    VKVect q;
    M.Trf(mesh->m_pVertPos[i], q);
    m_pHarm[i] = VKTexPos{q.x, q.y};
  }
  CentrePairs(m_pHarm, n);
}

void VKModel::NorepWater(VKMatrix &m) {
  VKMesh *mesh = GetMesh();
  VKRenderSystem *r = VKGetRenderSystem();
  int32_t n = mesh ? mesh->m_nNumVert : 0;
  if (n < 1 || !mesh->m_pVertPos) return;
  VKModelProps *props = GetModelProps();
  // The mesh type decides where the fade weights go: byte alpha in the static colours for world
  // blocks, float vertex alpha for other meshes.
  bool worldBlock = mesh->m_pHwAddr & VKMTYP_WORLDBLOCK;

  // 1. World-planar coordinates, scaled to the mesh's own texture density.
  if (!m_pHarm) {
    // The coordinates are computed once and kept, so the world matrix is brought up to date first.
    InvalidatePos();
    CalcAbsMatrix();
    const VKMatrix &w = GetAbsMatrix();
    float k = 0.0f;
    if (mesh->m_pVertUV) {
      VKVect p0;
      w.Trf(mesh->m_pVertPos[0], p0);
      VKTexPos uv0 = mesh->m_pVertUV[0];
      for (int32_t i = 1; i < n; i++) {
        VKVect p;
        w.Trf(mesh->m_pVertPos[i], p);
        VKTexPos uv = mesh->m_pVertUV[i];
        // The density is taken from the first vertex that differs from vertex 0 in x, z, u and v,
        // which also rules out a division by zero. A step of (3, 4) in texture space over (30, 40)
        // in the world gives 5 / 50 = 0.1. If no vertex qualifies, k stays 0 and the planar
        // coordinates are all zero.
        if (p.x == p0.x || p.z == p0.z || uv.u == uv0.u || uv.v == uv0.v) continue;
        float du = uv0.u - uv.u, dv = uv0.v - uv.v, dx = p0.x - p.x, dz = p0.z - p.z;
        k = sqrtf(du * du + dv * dv) / sqrtf(dx * dx + dz * dz);
        break;
      }
    }
    // A fifth of the density makes the far texture's tiles five times as large as the near ones:
    // 0.1 becomes 0.02, or one tile per 50 units.
    k *= 0.2f;
    m_pHarm = static_cast<VKTexPos *>(VKMesh::AllocArray(sizeof(VKTexPos) * (size_t)n));
    for (int32_t i = 0; i < n; i++) {
      VKVect p;
      w.Trf(mesh->m_pVertPos[i], p);
      m_pHarm[i] = VKTexPos{k * p.x, k * p.z};
    }
    CentrePairs(m_pHarm, n);
  }

  // 2. The arrays of the second pass.
  VKColorRGB *colors = props ? props->m_StaticColors.GetArray() : nullptr;
  int32_t ncolors = colors ? props->m_StaticColors.GetCount() : 0;
  if (ncolors > n) ncolors = n;
  static_assert(sizeof(VKColorRGB) == sizeof(uint32_t));
  if (!m_pAlpha2) {
    m_pAlpha2 = static_cast<uint32_t *>(VKMesh::AllocArray(sizeof(uint32_t) * (size_t)n));
    // The far pass needs the same red, green and blue as the near one, as the loop below rewrites
    // only the alpha. The copy is made once, when the array is allocated.
    if (worldBlock && colors) std::memcpy(m_pAlpha2, colors, sizeof(VKColorRGB) * (size_t)ncolors);
  }
  VKColorRGB *alt = reinterpret_cast<VKColorRGB *>(m_pAlpha2);
  float *alt2 = reinterpret_cast<float *>(m_pAlpha2);
  if (!worldBlock && !mesh->m_pVertAlpha) mesh->SetVertAlpha(nullptr, n, 1);

  // 3, 4. Distance weights: far 0 up to distance 20, towards 1 far away.
  VKVect c = vkpGame ? vkpGame->mtxCamera.t : VKVect{0, 0, 0, 0};
  VKMatrix mc = m;
  mc.TransR(-c);
  for (int32_t i = 0; i < n; i++) {
    VKVect q;
    mc.Trf(mesh->m_pVertPos[i], q);
    float d = q.GetLength();
    // At distance 40 this gives 2 * 50 / 80 - 1 = 0.25, at 100 about 0.57, and it nears 1 without
    // reaching it. Below 20 it is negative and clamped, so only the near texture carries weight
    // there.
    float w = 2.0f * (d + 10.0f) / (d + 40.0f) - 1.0f;
    if (w < 0.0f) w = 0.0f;
    if (worldBlock) {
      // Entries with alpha 0, such as the padding OnStart writes, stay invisible. The others get
      // values from 1 to 128 and so can't fall to 0 and be skipped in the next frame. A weight of
      // 0.25 gives 96 for the near pass and 32 for the far one.
      if (i < ncolors && colors[i].a != 0) {
        colors[i].a = (uint8_t)(1 + VKTruncToInt((1.0f - w) * 127.0f));
        alt[i].a = (uint8_t)(1 + VKTruncToInt(w * 127.0f));
      }
    } else if (mesh->m_pVertAlpha) {
      mesh->m_pVertAlpha[i] = 1.0f - w;
      alt2[i] = w;
    }
  }

  // 5. Near pass with the mesh's own mapping, far pass with the planar one.
  if (!r) return;
  r->RenderModel(this, m);
  // The mesh's own mapping is remembered because the mesh is pointed at m_pHarm for the second
  // pass. It must be put back at the end, or the mesh would still refer to that array after
  // WSClear frees it.
  VKTexPos *uv = mesh->m_pVertUV;
  mesh->MorphVertUV(m_pHarm);
  if (worldBlock) {
    // The colour list is lent the second array for one draw and gets its own back at once, so it
    // does not end up owning memory that belongs to the model.
    if (props) props->m_StaticColors.m_pArray = alt;
    r->RenderModel(this, m);
    if (props) props->m_StaticColors.m_pArray = colors;
  } else {
    float *alpha = mesh->m_pVertAlpha;
    mesh->MorphVertAlpha(alt2);
    r->RenderModel(this, m);
    mesh->MorphVertAlpha(alpha);
  }
  mesh->MorphVertUV(uv);
}

// --- variants --------------------------------------------------------------------------

void VKWorldBlock::OnLoad() {
  if (!GetMesh()) InvalidatePos();
}

void VKWorldBlock::GetBoundingSphere(VKSphere &s) {
  const VKBox &box = GetModelExtent();
  VKVect centre;
  box.CenterPoint(centre);
  GetAbsMatrix().Trf(centre, s.c);
  s.r = 0.5f * box.Diameter();
}

void VKLockedModel::Render(VKMatrix &m) {
  // Working on a copy leaves the caller's matrix alone. The translation is cleared after the
  // camera multiplication, which can change it.
  VKMatrix r = m;
  if (m_bDir && vkpGame) r.Multiply(m, vkpGame->mtxCamera);
  if (m_bPosX) r.t.x = 0.0f;
  if (m_bPosY) r.t.y = 0.0f;
  if (m_bPosZ) r.t.z = 0.0f;
  VKModel::Render(r);
}

// --- per-run colours of world blocks ------------------------------------------------------

void VKModelProps::OnStart() {
  VKMesh *mesh = GetMesh();
  if (!mesh || !(mesh->m_pHwAddr & VKMTYP_WORLDBLOCK)) return;
  if (mesh->m_pHwAddr & VKMTYP_1) mesh->m_pHwAddr |= VKMTYP_RUNCOLORS;
  VKColorRGB base = {128, 128, 128, 128};
  // Black is the start colour when static lighting is switched on but no light set is chosen;
  // otherwise it is mid grey. Alpha is 128 in both cases.
  if (m_StaticLights == 0 && (m_RenderSetting & VKRS_STATICLIGHT)) base = {0, 0, 0, 128};
  // Colours already baked are kept: only their alpha and the padding entries are rewritten below.
  bool fresh = m_StaticColors.GetCount() < 1;
  if (fresh) m_StaticColors.Reset(mesh->m_nNumVert);
  VKColorRGB *list = m_StaticColors.GetArray();
  int32_t count = list ? m_StaticColors.GetCount() : 0;
  int32_t ci = 0;
  int32_t si = 0;
  while (ci < count && mesh->m_pStrip && si < mesh->m_nNumStrip) {
    // A run is the stretch of strip entries up to the next -1. Its length r says how many colours
    // belong to it, while ci moves on through the colour list across runs.
    int32_t r = 0;
    while (si < mesh->m_nNumStrip && mesh->m_pStrip[si] != -1) r++, si++;
    si++;  // the run's end mark
    for (int32_t j = 0; j < r && ci < count; j++, ci++) {
      if (fresh) list[ci] = base;
      if (mesh->m_pVertAlpha && ci < mesh->m_nNumVert) list[ci].a = VKColorByte(mesh->m_pVertAlpha[ci]);
    }
    // Each run is filled up to a multiple of four colours: a run of 6 gets two zero entries, a run
    // of 8 none. The padding advances ci too, so the next run starts on a multiple of four.
    for (int32_t j = r; j % 4 != 0 && ci < count; j++, ci++) list[ci] = VKColorRGB{0, 0, 0, 0};
  }
}
