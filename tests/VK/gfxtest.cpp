/*
 * Stands in for the renderer and the disk in graphics tests: render calls become log lines and
 * model snapshots, and files come from a map in memory. The fixture plugs both into the game for
 * the length of a test, while the loaders wrap a body writer into a single cached record.
 */
#include "VK/gfxtest.h"

#include "support/resourceload.h"

#include "VK/vkmodel.h"
#include "platform/ee/bus.h"
#include "tools/lib/resourcewriter.h"

namespace {
std::string NameOf(VKResource *r) { return r && r->GetName() ? r->GetName() : "-"; }
}  // namespace

int RecordingRender::CreateTexture(VKTexture *t) {
  log.push_back("CreateTexture " + NameOf(t) + (t->GetTga() ? " tga" : "") + (t->GetZipTex() ? " zip" : ""));
  return 1;
}
int RecordingRender::DeleteTexture(VKTexture *t) {
  log.push_back("DeleteTexture " + NameOf(t));
  return 1;
}
int RecordingRender::CreateMaterial(VKMaterial *m) {
  log.push_back("CreateMaterial " + NameOf(m));
  return 1;
}
int RecordingRender::DeleteMaterial(VKMaterial *m) {
  log.push_back("DeleteMaterial " + NameOf(m));
  return 1;
}
int RecordingRender::RenderModel(VKModel *model, VKMatrix &m) {
  // The matrix and the alpha values are copied, so later changes to the model don't alter the
  // snapshot; the raw pointers only tell which arrays were in use.
  QueuedModel q{model, m, nullptr, nullptr, nullptr, {}, {}};
  VKMesh *mesh = model->GetMesh();
  if (mesh) {
    q.uv = mesh->m_pVertUV;
    q.alpha = mesh->m_pVertAlpha;
    // A mesh without vertex alpha leaves the list empty, whatever its vertex count.
    for (int32_t i = 0; mesh->m_pVertAlpha && i < mesh->m_nNumVert; i++) q.alphas.push_back(mesh->m_pVertAlpha[i]);
  }
  if (VKModelProps *p = model->GetModelProps()) {
    q.staticColors = p->m_StaticColors.GetArray();
    for (int32_t i = 0; q.staticColors && i < p->m_StaticColors.GetCount(); i++)
      q.colorA.push_back(q.staticColors[i].a);
  }
  models.push_back(q);
  log.push_back("RenderModel");
  return 1;
}
int RecordingRender::CreateCamera(VKCamera *) {
  log.push_back("CreateCamera");
  return 1;
}
int RecordingRender::SetCamera(VKCamera *) {
  log.push_back("SetCamera");
  return 1;
}

std::string RecordingRender::Take() {
  // Emptying the log makes each call return only what came since the last one; the queued models
  // stay.
  std::string s;
  for (const std::string &l : log) s += l + "\n";
  log.clear();
  return s;
}

int TestFileSys::GetFileSize(const char *name) {
  // A missing file gives -1, an empty one 0.
  auto it = files.find(name);
  return it == files.end() ? -1 : (int)it->second.size();
}

VKFile *TestFileSys::OpenFile(const char *name) {
  // Failed opens count too.
  opens++;
  auto it = files.find(name);
  return it == files.end() ? nullptr : new TestFile(it->second);
}

int TestFileSys::CloseFile(VKFile *file) {
  delete file;
  return 1;
}

void Gfx::SetUp() {
  ObjModel::SetUp();
  game->m_pRender = &render;
  game->m_pFileSys = &files;
}

void Gfx::TearDown() {
  // Erase the cache while the recorder is still installed, so render calls made by dying resources
  // have somewhere to go.
  vkCache->EraseCache();
  game->m_pRender = nullptr;
  game->m_pFileSys = nullptr;
  ObjModel::TearDown();
}

int32_t LoadResource(const char *cls, const std::string &name, const std::function<void(ChunkWriter &)> &body,
                     const std::string &subname) {
  return testres::Load(cls, name, body, subname);
}

int32_t LoadTexture(const std::string &name, const TextureBody &t) {
  return LoadResource("GTEX", name, [&](ChunkWriter &w) { WriteTexture(w, t); });
}
int32_t LoadMaterial(const std::string &name, const MaterialBody &m) {
  return LoadResource("GMAT", name, [&](ChunkWriter &w) { WriteMaterial(w, m); });
}
int32_t LoadMesh(const std::string &name, const MeshBody &m, const char *cls) {
  return LoadResource(cls, name, [&](ChunkWriter &w) { WriteMesh(w, m); });
}

MeshBody SquareMesh() {
  MeshBody m;
  m.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}});
  m.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  m.writeUV = true;
  m.strip = std::vector<int16_t>{0, 1, 2, 3};
  // Plain strip order (1,2,3) would face +y; swapping to (1,3,2) gives -y, like the first
  // triangle.
  m.triIx = std::vector<uint16_t>{0, 3};  // (0,1,2) and, with odd winding, (1,3,2)
  MeshSet set;
  set.numVert = 4;
  set.numTri = 2;
  m.tset = std::vector<MeshSet>{set};
  return m;
}
