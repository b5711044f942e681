// The billboard sprite model.
#include "GAME/fx/qvsprite.h"

#include "GAME/fx/qvmodel.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"

// Builds a four-corner quad model in code and draws it facing the camera or in its brick's own
// orientation. CreateModell has to run before anything can be drawn: it makes the mesh, enters it
// in the cache and gives it a material. Render then works the corners and bounds out again from
// the current half-sizes and angle, and hands the renderer a matrix. Sprites made by Offspring
// share one mesh until OwnMesh gives a sprite its own positions and material.
QVSpriteFactory QVSpriteFactoryInstance("QVSprite", &VKModelFactoryInstance);

VK_REGISTER_FIELDS(QVSprite, QV_SPRITE_FIELDS)

#define QV_SPRITE_DEFAULTS() \
  m_Scalex = 1.0f;           \
  m_Scaley = 1.0f;           \
  m_DistFade = 0.0f;         \
  m_Angle = 0.0f;            \
  m_Distort = 0;             \
  m_Flat = 1;

QVSpriteProps::QVSpriteProps() {
  QV_SPRITE_DEFAULTS()
  m_RenderSetting = VKRS_SPRITE;
  m_DynamicLights = 0;
  m_StaticLights = 0;
}

QVSprite::QVSprite() { QV_SPRITE_DEFAULTS() }

QVSprite::~QVSprite() { m_MaterialID.m_ID.Change(0); }

VKBrickFactory *QVSprite::GetBrickFactory() { return &QVSpriteFactoryInstance; }
VKBrickFactory *QVSprite::Factory() { return &QVSpriteFactoryInstance; }

void QVSprite::OnLoad() { m_3dModelID.m_ID.Change(0); }

void QVSprite::OnCreate() {
  if (VKModelProps *t = GetModelProps()) {
    t->m_RenderSetting = VKRS_SPRITE;
    t->m_DynamicLights = 0;
    t->m_StaticLights = 0;
  }
  m_RenderSetting = VKRS_SPRITE;
  m_DynamicLights = 0;
  m_StaticLights = 0;
}

void QVSprite::CreateMaterial() {
  if (int32_t id = QVGreyMaterial(0.0f, 0, 0)) m_MaterialID.m_ID.Change(id);
}

void QVSprite::CreateModell() {
  if (!vkCache) return;
  auto *pos = static_cast<VKVect *>(VKMesh::AllocArray(4 * sizeof(VKVect)));
  auto *norm = static_cast<VKVect *>(VKMesh::AllocArray(4 * sizeof(VKVect)));
  auto *uv = static_cast<VKTexPos *>(VKMesh::AllocArray(4 * sizeof(VKTexPos)));
  auto *tri = static_cast<VKTriangle *>(VKMesh::AllocArray(2 * sizeof(VKTriangle)));
  auto *trinorm = static_cast<VKVect *>(VKMesh::AllocArray(2 * sizeof(VKVect)));
  auto *mats = new VKCacheID[1];
  auto *set = new VKTriSet[1];
  // Bit 0 of i picks right over left, and i of 2 or more picks top over bottom: corner 1 is (0.5,
  // -0.5) with texture (1, 1), corner 2 is (-0.5, 0.5) with (0, 0). Render writes its corners in
  // the same order.
  for (int i = 0; i < 4; i++) {
    pos[i] = VKVect{(i & 1) ? 0.5f : -0.5f, i < 2 ? -0.5f : 0.5f, 0.0f, 0.0f};
    norm[i] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
    uv[i] = VKTexPos{(i & 1) ? 1.0f : 0.0f, i < 2 ? 1.0f : 0.0f};
  }
  tri[0] = VKTriangle{0, 1, 2};
  tri[1] = VKTriangle{1, 3, 2};
  trinorm[0] = trinorm[1] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
  set[0].m_nNumVert = 4;
  set[0].m_nNumTri = 2;
  VKMesh *mesh = new VKMesh;
  mesh->SetMats(mats, 1, 0);
  if (!mesh->SetVertPos(pos, 4, 0)) VKMesh::FreeArray(pos);
  mesh->SetVertNorm(norm, 4, 0);
  mesh->SetVertUV(uv, 4, 0);
  mesh->SetTri(tri, 2, 0);
  mesh->SetTriNorm(trinorm, 2, 0);
  mesh->SetTriSet(set, 1, 0);
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  int32_t id = vkCache->AddEntry(mesh);
  // Without a cache entry the mesh still belongs to this method, and the sprite keeps whatever
  // mesh it had.
  if (!id) {
    delete mesh;
    return;
  }
  SetMesh(id);
  if (!m_MaterialID.GetID()) CreateMaterial();
  // The mesh already holds this array, so changing the slot here sets the material of the cached
  // mesh.
  mats[0].Change(m_MaterialID.GetID());
}

void QVSprite::DeleteModell() { m_3dModelID.m_ID.Change(0); }

QVSprite *QVSprite::Offspring() {
  auto *s = static_cast<QVSprite *>(QVCreateBrick(GetBrickFactory()));
  if (s) s->Copy(this);
  return s;
}

VKMaterial *QVSprite::OwnMesh() {
  VKMesh *shared = GetMesh();
  // The source mesh is fetched before the clone is made, because GetMesh returns the clone
  // afterwards.
  if (!shared || !CloneMesh()) return nullptr;
  VKMesh *mesh = GetMesh();
  auto *pos = static_cast<VKVect *>(VKMesh::AllocArray(4 * sizeof(VKVect)));
  // A corner the source lacks becomes zero, so Render still finds four positions.
  for (int i = 0; i < 4; i++) pos[i] = i < shared->m_nNumVert && shared->m_pVertPos ? shared->m_pVertPos[i] : VKVect{};
  if (!mesh->SetVertPos(pos, 4, 0)) VKMesh::FreeArray(pos);
  auto *mats = new VKCacheID[1];
  VKMaterial *clone = nullptr;
  VKMaterial *first = shared->m_idMats && shared->m_nNumMaterial > 0 ? VKMaterialOf(shared->m_idMats[0].GetRes()) : nullptr;
  if (first) {
    mats[0].Change(first->CreateClone());
    clone = VKMaterialOf(mats[0].GetRes());
  }
  if (!mesh->SetMats(mats, 1, 0)) {
    delete[] mats;
    return nullptr;
  }
  return clone;
}

void QVSprite::GetBoundingSphere(VKSphere &s) { VKModel::GetBoundingSphere(s); }
void QVSprite::GetBoundingBox(VKBox &b) { VKBrick::GetBoundingBox(b); }

void QVSprite::Render(VKMatrix &m) {
  VKMesh *mesh = GetMesh();
  // The loops below write four corners without a further check.
  if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert < 4) return;
  const float sx = m_Scalex, sy = m_Scaley, a = m_Angle;
  VKVect *v = mesh->m_pVertPos;
  if ((int32_t)m_Distort == 0) {
    for (int i = 0; i < 4; i++) {
      v[i].x = (i & 1) ? sx : -sx;
      v[i].y = i < 2 ? -sy : sy;
      v[i].z = 0.0f;
    }
  } else {
    // Corners 0 to 3 go to 270, 180, 0 and 90 degrees plus the angle. At angle 0 that is bottom,
    // left, right and top, which the two triangles join into a diamond.
    const float t[4] = {a + 4.712389f, a + 3.141593f, a, a + 1.570796f};
    for (int i = 0; i < 4; i++) {
      float sn, cs;
      VKSinCos(t[i], sn, cs);
      v[i].x = cs * sx;
      v[i].y = sn * sy;
      v[i].z = 0.0f;
    }
  }
  mesh->m_Extent.minx = -sx;
  mesh->m_Extent.maxx = sx;
  mesh->m_Extent.miny = -sy;
  mesh->m_Extent.maxy = sy;
  // The larger half-size plus half the smaller is never below the true half-diagonal: 4 and 3 give
  // 5.5, not 5.
  mesh->m_Sphere.r = VecLen2(sx, sy);
  if (!vkpGame) return;
  VKMatrix W;
  if ((int32_t)m_Flat != 0) {
    VKMatrix T;
    T.Multiply(m, vkpGame->mtxView);
    if (T.t.z <= 0.0f) return;
    VKMatrix B, K;
    B.MakeIdentity();
    // Only the camera-space position is kept; multiplying by the camera matrix brings it back to
    // the world with the camera's axes.
    B.t = T.t;
    vkpGame->GetCameraMatrix(K);
    W.Multiply(B, K);
    W.Scale(sx, sy, 1.0f);
    W.ZRot(a);
  } else {
    W = m;
    W.ZRot(a);
  }
  if (VKRenderSystem *r = vkpGame->m_pRender) r->RenderModel(this, W);
}
