/*
 * Records what the engine asks of its render system and builds small brick trees and cached
 * resources for tests. SetUp puts the recorder in place of the game's renderer, so calls made
 * through the game end up in its vectors and, for most kinds, in a shared log that keeps their
 * order. Bricks hang under a root made on demand, and TearDown frees the trees, then the held
 * cache references, before the base fixture closes.
 */
#include "VK/scenetest.h"

#include "VK/vkgame.h"
#include "VK/vkmat.h"

int SceneRender::RenderSprite(VKRenSprite *s) {
  sprites.push_back(*s);
  log.push_back("RenderSprite");
  return 1;
}

int SceneRender::SetFog(VKFog *f) {
  FogCall c{f, 0, 0, 0, 0, 0};
  // The values are copied now, so later changes to the fog don't alter this entry; a null fog
  // keeps the zeros.
  if (f) c = FogCall{f, f->m_FogStart, f->m_FogEnd, f->m_nFogRed, f->m_nFogGreen, f->m_nFogBlue};
  fogs.push_back(c);
  log.push_back(f ? "SetFog" : "SetFog null");
  return 1;
}

int SceneRender::RenderModel(VKModel *model, VKMatrix &m) {
  RecordingRender::RenderModel(model, m);
  ModelSettings s{model->m_RenderSetting, model->m_ExtRenderSetting, model->m_DynamicLights, model->m_ModelAlpha,
                  VKBox{}, 0.0f, 0};
  // Without a mesh the extent, radius and material stay zero.
  if (VKMesh *mesh = model->GetMesh()) {
    s.extent = mesh->m_Extent;
    s.radius = mesh->m_Sphere.r;
    s.material = mesh->GetMaterialID(0);
  }
  settings.push_back(s);
  // Flagged only after recording, so a culled model still has its entry in settings.
  if (cull) model->SetFlag(VKF_NOTDRAWN);
  return 1;
}

int SceneRender::RenderBegin() {
  log.push_back("RenderBegin");
  return 1;
}

int SceneRender::CreateLight(VKLight *) {
  log.push_back("CreateLight");
  return 1;
}
void SceneRender::RemoveLight(VKLight *) { log.push_back("RemoveLight"); }
void SceneRender::DeleteLight(VKLight *) { log.push_back("DeleteLight"); }

void Scene::SetUp() {
  Gfx::SetUp();
  game->m_pRender = &scene;
  vkActDTimeDiff = 1.0f;
}

void Scene::TearDown() {
  if (game->m_pRoot) VKBrick::DeleteTreeProps(game->m_pRoot);
  if (game->m_pScreen) VKBrick::DeleteTreeProps(game->m_pScreen);
  // Cleared so that nothing later in the teardown reaches the deleted trees.
  game->m_pRoot = game->m_pScreen = nullptr;
  for (VKCacheID *h : m_Held) delete h;
  m_Held.clear();
  Gfx::TearDown();
}

VKBrick *Scene::Root() {
  if (!game->m_pRoot) {
    game->m_pRoot = new VKBrick;
    game->m_pRoot->AddToList(1);
  }
  return game->m_pRoot;
}

void Scene::Place(VKBrick *b, VKBrick *parent, float x, float y, float z) {
  b->AddToList(1);
  (parent ? parent : Root())->AddChildLast(b);
  // Starting from the brick's own matrix keeps its rotation; only the translation is replaced.
  VKMatrix m = b->mtx.m_Value;
  m.t = V(x, y, z);
  b->SetRelMatrix(m);
  b->InvalidatePos();
}

VKBrickProps *Scene::Template(VKBrick *b) { return VKMakeProps(b, b->GetBrickFactory()); }

int32_t Scene::Texture(int32_t w, int32_t h, const char *name) {
  auto *t = new VKTexture;
  t->SetName(name);
  t->SetWidth(w);
  t->SetHeight(h);
  int32_t id = vkCache->AddEntry(t);
  Hold(id);
  return id;
}

int32_t Scene::Material(const std::vector<int32_t> &textures, const char *name) {
  auto *m = new VKMaterial;
  m->SetName(name);
  for (int32_t t : textures) m->SetNextPhase(t);
  int32_t id = vkCache->AddEntry(m);
  Hold(id);
  return id;
}

void Scene::Hold(int32_t id) {
  auto *h = new VKCacheID;
  h->Change(id);
  m_Held.push_back(h);
}

VKMatrix Mtx(const VKVect &x, const VKVect &y, const VKVect &z, const VKVect &t) {
  VKMatrix m;
  m.Create(x, y, z, t);
  return m;
}
