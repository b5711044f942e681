/*
 * Builds a small live engine world for each test and records what the renderer is asked to draw.
 * SetUp makes the game, root and camera, the helpers hang bricks, acts and cached meshes below
 * that root, and Frame runs the game against the recording renderer, whose queue a test then reads
 * back. Ids come from one counter shared by bricks and acts. TearDown takes the world apart before
 * it drops the game.
 */
#include "GAME/effecttest.h"

#include <cmath>

#include "PS2/ps2ren.h"
#include "VK/vkact.h"
#include "VK/vkalloc.h"
#include "VK/vkfile.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"
#include "VK/vkres.h"
#include "VK/vktex.h"

EffectRender::~EffectRender() {
  for (VKRendTex *t : textures) delete t;
}

int EffectRender::RenderModel(VKModel *model, VKMatrix &m) {
  queued.push_back(Queued{model, m});
  return 1;
}

int EffectRender::CreateTexture(VKTexture *t) {
  VKRendTex *rt = new VKRendTex;
  rt->hw_spec = rt;
  textures.push_back(rt);
  t->hwTex = rt;
  return 1;
}

// Only unlinks the record; it stays in textures until the renderer is destroyed, so it is freed
// once.
int EffectRender::DeleteTexture(VKTexture *t) {
  t->hwTex = nullptr;
  return 1;
}

std::vector<VKMatrix> EffectRender::Of(VKModel *model) {
  std::vector<VKMatrix> out;
  for (const Queued &q : queued)
    if (q.model == model) out.push_back(q.m);
  // Empties the entire queue, including entries of other models, so a second model needs a new
  // frame before it can be asked for.
  queued.clear();
  return out;
}

void Effects::SetUp() {
  if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
  vkObjWizard.Load();
  // Ids start again at 1 in every test, so no entry of an earlier world may remain in the object
  // tables.
  for (auto &e : VKBase::ObjList) e = nullptr;
  for (auto &e : VKBase::ObjListMap) e = 0;
  VKPrim::AddDefaultPrimChecks();
  m_PreviousGame = vkpGame;
  game = std::make_unique<VKGame>();
  game->m_pRender = &render;
  // The frame clock at its 30 Hz start: activations read the frame time of
  // the frame before them, which an earlier game in this process set.
  vkActFrameRate = 30.0f;
  vkActFrameTime = 1.0f / 30.0f;
  vkActDRateDiff = vkActDTimeDiff = 1.0f;
  // A fixed seed makes random draws repeatable; RandomAfter(1, n) gives the matching word.
  __vkrnd = 1;
  root = new VKBrick;
  root->AddToList(m_NextID++);
  game->m_pRoot = root;
  camera = Add(new VKCamera);
  game->SetActiveCamera(camera->GetID());
}

void Effects::TearDown() {
  // The tree goes while the game still exists, and the game's root and camera pointers are cleared
  // because both bricks went with it. The held cache ids are let go before the cache is erased.
  VKBrick::DeleteTree(root);
  game->m_pRoot = nullptr;
  game->m_pCamera = nullptr;
  m_Held.clear();
  vkCache->EraseCache();
  vkObjWizard.ReleaseMaps();
  game.reset();
  vkpGame = m_PreviousGame;
}

void Effects::Place(VKBrick *b, VKBrick *parent, float x, float y, float z) {
  // A brick that already has an id keeps it.
  if (!b->GetID()) b->AddToList(m_NextID++);
  (parent ? parent : root)->AddChildLast(b);
  b->mtx.m_Value.t = VKVect{x, y, z, 1.0f};
  b->InvalidatePos(0);
}

void Effects::PlaceAct(VKAct *a, VKBrick *owner) {
  a->AddToList(m_NextID++);
  a->m_nFlags = 0;
  owner->AddActLast(a);
}

namespace {
int32_t Cache(VKMesh *mesh) {
  VKMaterial *mat = new VKMaterial;
  mat->diffuse = VKColorRGB{100, 100, 100, 128};
  int32_t mid = vkCache->AddEntry(mat);
  VKCacheID *slot = new VKCacheID[1];
  slot[0].Change(mid);
  mesh->SetMats(slot, 1, 0);
  VKTriSet *set = new VKTriSet[1];
  set[0] = VKTriSet{0, 0, mesh->m_nNumVert, 0, mesh->m_nNumTri};
  mesh->SetTriSet(set, 1, 0);
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  return vkCache->AddEntry(mesh);
}
}  // namespace

int32_t Effects::TriMesh(const std::vector<VKVect> &pos, const std::vector<VKTriangle> &tri) {
  VKMesh *mesh = new VKMesh;
  mesh->SetVertPos(const_cast<VKVect *>(pos.data()), (int32_t)pos.size(), 1);
  mesh->SetTri(const_cast<VKTriangle *>(tri.data()), (int32_t)tri.size(), 1);
  int32_t id = Cache(mesh);
  // The held id lasts until TearDown clears m_Held.
  m_Held.push_back(std::make_unique<VKCacheID>());
  m_Held.back()->Change(id);
  return id;
}

int32_t Effects::GridMesh(int n) {
  std::vector<VKVect> pos;
  std::vector<VKTexPos> uv;
  std::vector<VKTriangle> tri;
  for (int y = 0; y <= n; y++)
    for (int x = 0; x <= n; x++) {
      pos.push_back(V((float)x, (float)y, 0));
      // n must be at least 1, or this divides zero by zero.
      uv.push_back(VKTexPos{(float)x / (float)n, (float)y / (float)n});
    }
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // Rows are n + 1 vertices long. With n = 2, the square at x = 1, y = 0 has a = 1 and gives
      // triangles (1, 2, 4) and (2, 5, 4).
      int32_t a = y * (n + 1) + x;
      tri.push_back(VKTriangle{a, a + 1, a + n + 1});
      tri.push_back(VKTriangle{a + 1, a + n + 2, a + n + 1});
    }
  int32_t id = TriMesh(pos, tri);
  VKMesh *mesh = VKMeshOf(vkCache->GetRes(id));
  mesh->SetVertUV(uv.data(), (int32_t)uv.size(), 1);
  std::vector<VKVect> norm(pos.size(), V(0, 0, -1));
  mesh->SetVertNorm(norm.data(), (int32_t)norm.size(), 1);
  return id;
}

VKModel *Effects::Model(int32_t mesh, float x, float y, float z) {
  VKModel *m = Add(new VKModel, nullptr, x, y, z);
  m->SetMesh(mesh);
  return m;
}

void Effects::Frame() {
  game->Execute();
  game->Draw();
}

void Effects::PlaceCamera(const VKMatrix &m) {
  camera->mtx.m_Value = m;
  camera->InvalidatePos(0);
  // Copied by hand so that code run before the next frame already sees the moved camera.
  game->mtxCamera = camera->GetAbsMatrix();
}

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0.0f}; }

VKMatrix RolledCamera() {
  VKMatrix cam;
  cam.MakeIdentity();
  // The rows are unit length and perpendicular, with vz = vx × vy, so the matrix is a pure
  // rotation; changed numbers must keep this.
  cam.vx = V(0.8f, -0.6f, 0);
  cam.vy = V(0.48f, 0.64f, 0.6f);
  cam.vz = V(-0.36f, -0.48f, 0.8f);
  return cam;
}

uint32_t RandomAfter(uint32_t x, int draws) {
  // Unsigned arithmetic wraps at 32 bits: one draw from 1 gives 2745024.
  for (int i = 0; i < draws; i++) x = x * 214013u + 2531011u;
  return x;
}

::testing::AssertionResult Near3(const VKVect &a, const VKVect &b, float eps) {
  // A NaN component fails every comparison and so reports a mismatch.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}
