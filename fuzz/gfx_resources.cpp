// Runs the graphics resource readers over arbitrary bodies. The cache first
// holds a texture "a", a material "m0" and a mesh "parent" (written with the
// writers) that a fuzzed body can refer to. The first input byte chooses the
// class of the record (GMDL, GWBL, GMAT, GTEX, GLOD); the rest is its body.
// A mesh that loads is then drawn by a model (plain, wave shadow, water,
// world-block colours), cloned and walked triangle by triangle, so that
// whatever the loader lets through is used the way the game uses it. Fatal
// load errors end only the current input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vklod.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"
#include "fuzz/fuzzload.h"

namespace {

const char *const kClasses[] = {"GMDL", "GWBL", "GMAT", "GTEX", "GLOD"};

void LoadBase() {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("GTEX", "a", "", ResourceWriter::kCreate);
  TextureBody t;
  t.zip = PackedImage(1, 1, 0, 0, {}, {1, 2, 3, 4});
  WriteTexture(w, t);
  r.end_record().record("GMAT", "m0", "", ResourceWriter::kCreate);
  MaterialBody m;
  m.phases = std::vector<GfxRef>{{"GTEX", "a", ""}};
  WriteMaterial(w, m);
  r.end_record().record("GMDL", "parent", "", ResourceWriter::kCreate);
  MeshBody mesh;
  mesh.type = 0x58;
  mesh.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}});
  mesh.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  mesh.writeUV = true;
  mesh.strip = std::vector<int16_t>{0, 1, 2, 3, -1};
  mesh.triIx = std::vector<uint16_t>{0, 3};
  mesh.mats = std::vector<GfxRef>{{"GMAT", "m0", ""}};
  WriteMesh(w, mesh);
  r.end_record().end();
  LoadResources(w.bytes());
  // Keep the base resources for every input.
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++)
    if (VKResource *res = vkCache->GetRes(i)) res->IncRefCount();
}

void UseMesh(VKMesh *mesh) {
  for (int32_t i = 0; i < mesh->GetNumTri(); i++) {
    int a, b, c;
    mesh->GetTriVertices(i, a, b, c);
    mesh->GetTriangleMaterial(i);
  }
  mesh->CalcTriNormal();
  VKModelProps props;
  props.m_3dModelID.m_ID.Change(mesh->GetCacheID());
  props.OnStart();
  VKModel model;
  model.SetProps(&props);
  model.m_3dModelID.m_ID.Change(mesh->GetCacheID());
  VKMatrix m;
  m.MakeIdentity();
  model.m_RenderSetting = VKRS_WAVESHADOW;
  model.Render(m);
  model.m_ExtRenderSetting = VKERS_NOREPWATER;
  model.WSClear();
  model.Render(m);
  VKSphere s;
  model.GetBoundingSphere(s);
  model.CloneMesh();
  if (VKMesh *clone = model.GetMesh(); clone && clone != mesh) clone->CloneMaterial(0);
  model.SetProps(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static VKGame *game = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    auto *g = new VKGame;
    g->m_pRender = new VKNullRenderSystem;
    LoadBase();
    return g;
  }();
  (void)game;
  if (size < 1) return 0;
  const char *cls = kClasses[data[0] % 5];
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record(cls, "fuzz", "", ResourceWriter::kCreate);
  if (size > 1) w.raw(data + 1, size - 1);
  r.end_record().end();
  int32_t slot = 0;
  try {
    LoadResources(w.bytes());
    slot = vkCache->FindEntry(0, "fuzz", nullptr);
    if (VKMesh *mesh = VKMeshOf(vkCache->GetRes(slot))) UseMesh(mesh);
    if (VKLodList *lod = VKLodListOf(vkCache->GetRes(slot))) {
      lod->GetModelID(10.0f);
      VKCacheID clone;
      clone.Change(lod->CreateClone());
    }
    if (VKTexture *tex = VKTextureOf(vkCache->GetRes(slot))) {
      VKZipTexInfo info;
      tex->GetZipInfo(info);
    }
  } catch (const LoadError &) {
  }
  vkCache->RemoveUnrefResources(0);
  return 0;
}
