// The 3D sprite.
#include "VK/vk3dsprite.h"

#include <cmath>

#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"

// Shows a material's texture on one rectangle by resizing and placing a private unit-quad model at
// every draw. CreateModel builds the quad mesh, hands it to vkCache and wraps it in a model brick
// that refers to the mesh by id. Render finds the texture, updates the mesh's extent and material,
// chooses a matrix by sprite type and passes the model on to the render system. The bounding
// queries carry the same mesh's corners through the world matrix. Without a model these paths fall
// back or return early.
VK3dSpriteFactory VK3dSpriteFactoryInstance("VK3dSprite", &VKLibBrickFactoryInstance);

VK_PROP(VK3dSprite, VKPropResource, m_MaterialID)
VK_REGISTER_FIELDS(VK3dSprite, VK_3DSPRITE_FIELDS)

VK3dSpriteProps::VK3dSpriteProps() { VK_3DSPRITE_FIELDS(VK_FIELD_DEFAULT) }

VK3dSprite::VK3dSprite() {
  VK_3DSPRITE_FIELDS(VK_FIELD_DEFAULT)
  CreateModel();
}

VK3dSprite::~VK3dSprite() { DeleteModel(); }

VKBrickFactory *VK3dSprite::GetBrickFactory() { return &VK3dSpriteFactoryInstance; }
VKBrickFactory *VK3dSprite::Factory() { return &VK3dSpriteFactoryInstance; }

void VK3dSprite::DeleteModel() {
  if (!m_pModel) return;
  // The template pointer is read while the model still exists, since the model is the only way to
  // reach it here.
  VKBrickProps *t = m_pModel->GetProps();
  delete m_pModel;
  m_pModel = nullptr;
  VKModelFactoryInstance.DeleteProps(t);
}

// The quad: corner i at (+-0.5, +-0.5, 0), x positive for bit 0, y for bit
// 1; u 1 for bit 0, v 0 for bit 1; triangles (0, 1, 2) and (1, 3, 2) in one
// set on material slot 0, which starts empty.
void VK3dSprite::CreateModel() {
  DeleteModel();
  // With no cache there is nowhere to register the mesh, so the sprite stays without a model.
  if (!vkCache) return;
  VKVect pos[4], norm[4];
  VKTexPos uv[4];
  for (int i = 0; i < 4; i++) {
    pos[i] = VKVect{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, 0.0f, 0.0f};
    norm[i] = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
    uv[i] = VKTexPos{(i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f};
  }
  // Both triangles share the edge 1-2 and wind the same way, so they face the same side.
  VKTriangle tri[2] = {{0, 1, 2}, {1, 3, 2}};
  VKVect triNorm[2] = {norm[0], norm[0]};
  VKTriSet set;
  set.m_nMaterial = 0;
  set.m_nNumVert = 4;
  set.m_nNumTri = 2;

  auto *mesh = new VKMesh;
  mesh->SetVertPos(pos, 4, 1);
  mesh->SetVertNorm(norm, 4, 1);
  mesh->SetVertUV(uv, 4, 1);
  mesh->SetTri(tri, 2, 1);
  mesh->SetTriNorm(triNorm, 2, 1);
  mesh->SetTriSet(&set, 1, 1);
  mesh->SetMats(nullptr, 1, 1);
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  // A zero id means the cache did not take the mesh, which is then still ours to delete; after
  // success it is released by id instead.
  int32_t id = vkCache->AddEntry(mesh);
  if (!id) {
    delete mesh;
    return;
  }

  VKBrickProps *t = VKModelFactoryInstance.CreateProps();
  t->m_nType = VKModelFactoryInstance.m_nType;
  VKBrick *b = t->Create(0);
  // The type is checked before the static_cast below; on failure the brick, its template and the
  // cache entry are all undone.
  if (!b || !b->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
    delete b;
    VKModelFactoryInstance.DeleteProps(t);
    vkCache->RemoveEntry(id);
    return;
  }
  m_pModel = static_cast<VKModel *>(b);
  m_pModel->SetMesh(id);
}

bool VK3dSprite::WorldCorners(VKVect (&c)[4]) {
  VKMesh *mesh = m_pModel ? m_pModel->GetMesh() : nullptr;
  if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert < 4) return false;
  const VKMatrix &w = GetAbsMatrix();
  for (int i = 0; i < 4; i++) w.Trf(mesh->m_pVertPos[i], c[i]);
  return true;
}

void VK3dSprite::GetBoundingBox(VKBox &b) {
  VKVect c[4];
  if (!WorldCorners(c)) {
    VKBrick::GetBoundingBox(b);
    return;
  }
  // Starting from the first corner keeps the world origin out of the box.
  b.Construct(c[0]);
  for (int i = 1; i < 4; i++) b.Stretch(c[i]);
}

void VK3dSprite::GetBoundingSphere(VKSphere &s) {
  s.c = GetAbsMatrix().t;
  s.r = 0.0f;
  VKVect c[4];
  if (!WorldCorners(c)) return;
  // Under an identity matrix each corner is sqrt(0.5), about 0.707, from the centre.
  for (const VKVect &p : c) {
    float d = (p - s.c).GetLength();
    if (d > s.r) s.r = d;
  }
}

float VK3dSprite::QuadHeight(float w, int32_t texWidth, int32_t texHeight) const {
  // A 256 by 128 texture at width 2 gives height 1. The width must not be zero; Render checks that
  // first.
  return w * (float)texHeight / (float)texWidth;
}

void VK3dSprite::Render(VKMatrix &m) {
  VKMesh *mesh = m_pModel ? m_pModel->GetMesh() : nullptr;
  if (!mesh) return;
  int32_t matID = m_MaterialID.GetID();
  VKMaterial *mat = matID && vkCache ? VKMaterialOf(vkCache->GetRes(matID)) : nullptr;
  VKTexture *tex = mat ? mat->GetTexture(-1) : nullptr;
  // A texture without width has no aspect ratio: nothing to draw.
  if (!tex || tex->GetWidth() <= 0) return;

  float w = m_Scale;
  float h = QuadHeight(w, tex->GetWidth(), tex->GetHeight());
  float cx = m_CenterX, cy = m_CenterY;
  mesh->m_Extent.minx = -cx;
  mesh->m_Extent.maxx = -cx + w;
  mesh->m_Extent.miny = -cy;
  mesh->m_Extent.maxy = -cy + h;
  // Half the diagonal: 3 by 4 gives 2.5.
  mesh->m_Sphere.r = sqrtf(w * w + h * h) / 2.0f;
  if (mesh->GetMaterialID(0) != matID && mesh->m_idMats && mesh->m_nNumMaterial > 0) mesh->m_idMats[0].Change(matID);

  VKMatrix K, view;
  K.MakeIdentity();
  view.MakeIdentity();
  // Without a game both matrices stay identity, which puts the camera at the origin.
  if (vkpGame) {
    K = vkpGame->mtxCamera;
    view = vkpGame->mtxView;
  }
  VKMatrix M;
  const VKVect &P = m.t;
  switch ((int32_t)m_SpriteType) {
    case 1:
      M = m;
      break;
    case 2: {
      VKMatrix Q;
      // Only the position survives from the product with the view; multiplying by the camera
      // matrix then gives the sprite the camera's axes.
      Q.Multiply(m, view);
      if (Q.t.z <= 0.0f) return;
      VKMatrix I;
      I.MakeIdentity();
      I.t = Q.t;
      M.Multiply(I, K);
      break;
    }
    // Type 0 and every value other than 1 and 2 end up here.
    default: {
      VKVect d = P - K.t;
      // A negative dot product means the sprite lies behind the camera.
      if (d * K.vz < 0.0f) return;
      float dx = d.x, dz = d.z;
      float len = sqrtf(dx * dx + dz * dz);
      // Straight above or below the camera the sprite keeps the world's
      // orientation.
      if (len > 0.0f) {
        dx /= len;
        dz /= len;
      } else {
        dx = 0.0f;
        dz = 1.0f;
      }
      // An offset of x 3, z 4 normalises to 0.6 and 0.8, giving axes (0.8, 0, -0.6), (0, 1, 0) and
      // (0.6, 0, 0.8). The third points away from the camera, so the quad's -z normal faces it.
      M.Create(dz, 0.0f, -dx, 0.0f, 1.0f, 0.0f, dx, 0.0f, dz, P.x, P.y, P.z);
      break;
    }
  }
  M.ZRot(m_Angle);

  // Copied at each draw, so a changed property shows the next time the sprite is rendered.
  m_pModel->m_RenderSetting = (int32_t)m_RenderSetting;
  m_pModel->m_DynamicLights = (int32_t)m_DynamicLights;
  m_pModel->m_ExtRenderSetting = (int32_t)m_ExtRenderSetting;
  m_pModel->m_ModelAlpha = m_SpriteAlpha;

  // A centre of 0.5 gives no shift; a centre of 0 shifts by half a unit.
  M.TransR(VKVect{0.5f - cx, 0.5f - cy, 0.0f, 0.0f});
  M.Scale(w, h, 1.0f);
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RenderModel(m_pModel, M);
  // Read after RenderModel, so the sprite reports the model's latest drawn state as its own.
  if (m_pModel->m_nFlags & VKF_NOTDRAWN)
    SetFlag(VKF_NOTDRAWN);
  else
    ClrFlag(VKF_NOTDRAWN);
}
