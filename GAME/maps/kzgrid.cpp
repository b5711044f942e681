// The grid model, the plain model brick and the screen mark.
#include "GAME/maps/kzgrid.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvexplosion.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"

// Builds a flat rectangle of textured cells as a run-time mesh and can stretch it to the view of a
// parent camera. Init bounds the cell counts, has the model arrays made and lets BuildModell fill
// them; OnActivate puts in the template's material and does the first Fit. Render fits again when
// the aspect values differ from the stored ones, so origaspx and origaspy must be set before Fit
// runs. PutMark stands apart and needs just the active camera.
KZGridFactory KZGridFactoryInstance("KZGrid", &QVVirtualModelFactoryInstance);
JQKZModelFactory JQKZModelFactoryInstance("JQKZModel", &VKModelFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(KZGrid, KZ_GRID_FIELDS)
VK_PROP_TEMPLATE(KZGrid, VKPropResource, material)

KZGridProps::KZGridProps() {
  KZ_GRID_FIELDS(VK_FIELD_DEFAULT)
  m_RenderSetting = VKRS_SPRITE;
}

VKBrickFactory *KZGrid::GetBrickFactory() { return &KZGridFactoryInstance; }
VKBrickFactory *KZGrid::Factory() { return &KZGridFactoryInstance; }
VKBrickFactory *JQKZModel::GetBrickFactory() { return &JQKZModelFactoryInstance; }
VKBrickFactory *JQKZModel::Factory() { return &JQKZModelFactoryInstance; }

namespace {

// A colour channel of 0..1 (or 0..255 above 1) as a byte of the textured scale.
uint8_t ChannelByte(float c) { return (uint8_t)(c <= 1.0f ? (int32_t)(c * 128.0f) : (int32_t)(c * 0.502f)); }

// Null when the brick has no template or one of another type, so the cast is made only after the
// type test and callers have to check the result.
KZGridProps *GridProps(VKBrick *b) {
  VKBrickProps *t = b->GetProps();
  return t && t->IsDerivedFrom(KZGridFactoryInstance.m_nType) ? static_cast<KZGridProps *>(t) : nullptr;
}

}  // namespace

// With null props the base Init is skipped and the grid is set up from the template the brick
// already has. An early return leaves mymesh, vlist and clist null.
void KZGrid::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  myprops = GridProps(this);
  m_NumVert = m_NumTri = m_NumTriSet = m_NumMaterial = 0;
  mymesh = nullptr;
  vnum = 0;
  vlist = nullptr;
  clist = nullptr;
  if (!myprops) return;
  KZGridProps &p = *myprops;
  p.color = VKColorRGB{ChannelByte(p.cred), ChannelByte(p.cgreen), ChannelByte(p.cblue), 128};
  VKMaterial *m = VKMaterialOf(p.material.m_ID.GetRes());
  VKTexture *texture = m && m->GetNumPhases() > 0 ? m->GetTexture(0) : nullptr;
  // At most kTRCountMax cells a side: the counts below stay far from
  // wrapping.
  const int32_t dx = cellsx = TRBoundCount(this, "detailx", p.detailx, kTRCountMax);
  const int32_t dy = cellsy = TRBoundCount(this, "detaily", p.detaily, kTRCountMax);
  if (dx <= 0 || dy <= 0) return;  // a grid without cells
  m_RenderType = 0;
  m_NumMaterial = 1;
  // Two triangles a cell and one corner more than cells along each side: the default 2 x 1 grid
  // has 4 triangles and 6 vertices. BuildModell fills exactly these counts, so the two must change
  // together.
  m_NumTri = dx * dy * 2;
  m_NumVert = (dx + 1) * (dy + 1);
  m_NumTriSet = 1;
  m_TwoSided = 1;
  m_Transparency = 0.0f;
  m_Alloc |= QVALLOC_VERTNORM;
  CreateModell();
  mymesh = OwnMesh() ? GetMesh() : nullptr;
  if (!mymesh) return;
  if (VKMaterial *m0 = mymesh->GetMaterial(0)) {
    if (texture)
      m0->SetNextPhase(texture->GetCacheID());
    else if (p.forcedtexture)
      m0->SetNextPhase(p.forcedtexture->GetCacheID());
  }
  vnum = m_NumVert;
  vlist = m_pVertPos;
  clist = m_pVertRGB;
  BuildModell();
  CalcBounding();
}

void KZGrid::BuildModell() {
  if (!myprops || !m_pVertPos || !m_pTri || !m_pTriSet) return;
  KZGridProps &p = *myprops;
  const int32_t nx = cellsx, ny = cellsy;
  if (nx <= 0 || ny <= 0) return;
  m_pTriSet[0] = VKTriSet{};
  m_pTriSet[0].m_nNumVert = m_NumVert;
  m_pTriSet[0].m_nNumTri = m_NumTri;
  m_RenderSetting = (int32_t)p.m_RenderSetting;
  const float sx = p.sizex, sy = p.sizey;
  const float cdx = sx / (float)nx, cdy = sy / (float)ny;
  const float du = 1.0f / (float)nx, dv = 1.0f / (float)ny;
  auto byte = [](float v) { return (uint8_t)(v <= 1.0f ? (int32_t)(v * 128.0f) : (int32_t)(v * 0.502f)); };
  const float br = p.bright;
  // The template colour is already on the byte scale here, so with bright 1 a channel of 128 takes
  // the 0.502 branch and comes out as 64.
  const VKColorRGB colour{byte(br * (float)p.color.r), byte(br * (float)p.color.g), byte(br * (float)p.color.b),
                          0x80};
  // Corner (i, j), j counted from the bottom, gets its vertex when first
  // made; the corners a cell shares with its left and lower neighbours are
  // theirs.
  std::vector<int32_t> index((size_t)(nx + 1) * (size_t)(ny + 1), -1);
  int32_t made = 0;
  auto corner = [&](int32_t i, int32_t j) {
    int32_t &at = index[(size_t)j * (size_t)(nx + 1) + (size_t)i];
    if (at < 0) {
      // Numbers follow first use: in a 2 x 1 grid the first cell makes vertices 0 to 3, the second
      // reuses 1 and 3 and adds 4 and 5.
      at = made++;
      m_pVertPos[at] = VKVect{-sx / 2.0f + (float)i * cdx, -sy / 2.0f + (float)j * cdy, 0.0f, 0.0f};
      if (m_pVertUV) m_pVertUV[at] = VKTexPos{(float)i * du * (float)p.tilex, -(float)j * dv * (float)p.tiley};
      if (m_pVertRGB) m_pVertRGB[at] = colour;
      if (m_pVertNorm) m_pVertNorm[at] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
    }
    return at;
  };
  int32_t tri = 0;
  for (int32_t j = 0; j < ny; j++)
    for (int32_t i = 0; i < nx; i++) {
      int32_t tl = corner(i, j + 1), tr = corner(i + 1, j + 1);
      int32_t bl = corner(i, j), br2 = corner(i + 1, j);
      // Both triangles wind the same way and share the diagonal from bottom left to top right.
      m_pTri[tri++] = VKTriangle{tl, bl, tr};
      m_pTri[tri++] = VKTriangle{tr, bl, br2};
    }
}

VKBrick *KZGrid::FittingCamera() {
  if (!myprops || (float)myprops->fittoscreen == 0.0f) return nullptr;
  VKBrick *parent = GetParent();
  return parent && parent->IsDerivedFrom(VKCameraFactoryInstance.m_nType) ? parent : nullptr;
}

void KZGrid::Fit() {
  VKMatrix local;
  GetRelMatrix(local);
  float ax = 0, ay = 0, az = 0;
  local.GetRotation(ax, ay, az);
  VKVect t = local.t;
  // Starting from identity keeps the scale of an earlier fit from multiplying into the new one.
  local.MakeIdentity();
  local.SetRotation(ax, ay, az);
  local.t = t;
  const float f = myprops->fittoscreen, z = t.z;
  // Dividing by the grid's own size cancels it: at z 5 with fittoscreen 1 and aspect 1 the grid
  // becomes 10 wide whatever sizex is.
  local.Scale(f * 2.0f / origaspx * z / (float)myprops->sizex, f * 2.0f / origaspy * z / (float)myprops->sizey,
              1.0f);
  SetRelMatrix(local);
  InvalidatePos(0);
}

void KZGrid::OnActivate() {
  myprops = GridProps(this);
  if (!myprops) return;
  if (int32_t mat = myprops->material.GetID(); mat && vkCache && vkCache->GetRes(mat) && mymesh &&
                                               mymesh->m_idMats && mymesh->m_nNumMaterial > 0)
    mymesh->m_idMats[0].Change(mat);
  if (!FittingCamera() || !vkpGame || !vkpGame->m_pRender) return;
  origaspx = vkpGame->m_pRender->GetAspectX();
  origaspy = vkpGame->m_pRender->GetAspectY();
  Fit();
}

void KZGrid::Render(VKMatrix &m) {
  if (FittingCamera() && vkpGame && vkpGame->m_pRender) {
    float ax = vkpGame->m_pRender->GetAspectX(), ay = vkpGame->m_pRender->GetAspectY();
    if (ax != origaspx || ay != origaspy) {
      origaspx = ax;
      origaspy = ay;
      Fit();
      CalcAbsMatrix();
      // The matrix passed in was made before the refit, so the grid's own fresh one is drawn with
      // instead.
      QVVirtualModel::Render(GetAbsMatrix());
      return;
    }
  }
  QVVirtualModel::Render(m);
}

void PutMark(float x, float y, float z) {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!cam) return;
  // The field of view goes to tan in radians: at pi / 2 and z 10, k is 5, so x = 1 lies 5 units to
  // the side.
  const float k = z * 0.5f * std::tan((float)cam->m_nFOV * 0.5f);
  VKVect local{x * k, y * k, z, 0.0f}, world;
  cam->GetAbsMatrix().Trf(local, world);
  QVExplosionManager(16, world, 0);
}
