// Runs the animation resource readers over arbitrary bodies. The cache first
// holds a sequence table "seq" (lengths 4 and 2) and a three-vertex mesh
// "m" (written with the writers) that a fuzzed body can refer to. The first
// input byte chooses the class of the record (GSQD, SKEL, GMOA, CMOA, DMOA,
// GTMC, GTMA, GMOV); the rest is its body. A resource that loads is then
// played the way the engine plays it: sequence lookups, a skinned model
// posed over key ranges, morph acts stepped for some frames in every
// sequence and direction, matrix animation over a list of bricks, and every
// frame of a movie over an object list of bricks, a camera, a skinned model
// and small numbers. Fatal load errors end only the current input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/vkcamera.h"
#include "VK/vkdmorph.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkmorani.h"
#include "VK/vkmovie.h"
#include "VK/vkmtxani.h"
#include "VK/vkrender.h"
#include "VK/vkskel.h"
#include "tools/lib/animwriter.h"
#include "tools/lib/resourcewriter.h"
#include "fuzz/fuzzload.h"

namespace {

const char *const kClasses[] = {"GSQD", "SKEL", "GMOA", "CMOA", "DMOA", "GTMC", "GTMA", "GMOV"};

int32_t g_mesh = 0, g_skel = 0;

void LoadBase() {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("GSQD", "seq", "", ResourceWriter::kCreate);
  SeqTableBody seq;
  seq.seqs = {{"a", 4}, {"b", 2}};
  WriteSeqTable(w, seq);
  r.end_record().record("GMDL", "m", "", ResourceWriter::kCreate);
  MeshBody mesh;
  mesh.type = 0x8;
  mesh.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  mesh.norm = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  mesh.writeNorm = true;
  WriteMesh(w, mesh);
  r.end_record().record("SKEL", "s", "", ResourceWriter::kCreate);
  SkeletonBody skel;
  skel.trans = {{1, 0, 0}, {0, 1, 0}};
  skel.root = std::make_unique<BoneBody>();
  skel.root->rots = {{0, 0, 0, 1}, {0, 0, 1, 0}};
  skel.root->verts = {{1, 1, 1}};
  skel.root->vids = {2};
  WriteSkeleton(w, skel);
  r.end_record().end();
  LoadResources(w.bytes());
  g_mesh = vkCache->FindEntry(0, "m", nullptr);
  g_skel = vkCache->FindEntry(0, "s", nullptr);
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++)
    if (VKResource *res = vkCache->GetRes(i)) res->IncRefCount();
}

// The scene the resources act on, registered under ids 1 to 4.
struct Scene {
  VKModel *model;
  VKBrick *brick;
  VKCamera *camera;
  VKSkeletonModel *skinned;
};

template <class T>
T *Registered(VKBrickFactory &f, int32_t id) {
  T *b = static_cast<T *>(f.Create());
  b->mtx.m_Value.MakeIdentity();
  b->m_nID = id;
  VKBase::ObjList[id] = b;
  return b;
}

Scene MakeScene() {
  Scene s;
  s.model = Registered<VKModel>(VKModelFactoryInstance, 1);
  s.brick = Registered<VKBrick>(VKBrickFactoryInstance, 2);
  s.camera = Registered<VKCamera>(VKCameraFactoryInstance, 3);
  s.skinned = Registered<VKSkeletonModel>(VKSkeletonModelFactoryInstance, 4);
  return s;
}

// A fresh model showing the base mesh, for one act.
VKModel *FreshModel(Scene &s) {
  s.model->SetMesh(g_mesh);
  return s.model;
}

void PlayAct(VKAct *a, VKModel *owner) {
  owner->AddAct(a);
  a->Activate(0);
  for (int f = 0; f < 12; f++) a->Execute();
  a->Deactivate(0);
  owner->RemoveAct(a);
  delete a;
}

template <class Act, class Props>
void PlayMorphAct(Scene &s, VKActFactory &f, int32_t res, bool templated) {
  for (int32_t seq = 0; seq < 3; seq++)
    for (float speed : {1.0f, -0.5f, 2.5f}) {
      Act *a = static_cast<Act *>(f.Create());
      Props t;
      t.m_nType = f.m_nType;
      if constexpr (requires { t.m_Morph; }) t.m_Morph.m_ID.Change(res);
      if (templated) a->SetProps(&t);
      a->m_Sequence = seq;
      a->m_Speed = speed;
      a->m_LoopCount = 2;
      a->m_Nextseq = seq ? 0 : 1;
      if constexpr (requires { a->m_MorphAnimID; }) a->m_MorphAnimID.m_ID.Change(res);
      PlayAct(a, FreshModel(s));
    }
}

void Use(Scene &s, VKResource *res) {
  int32_t slot = res->GetCacheID();
  if (auto *t = dynamic_cast<VKAnimSeq *>(res)) {
    for (int32_t i = -1; i <= t->GetSeqNum(); i++) t->GetSeqLength(i);
  } else if (dynamic_cast<VKSkeleton *>(res)) {
    VKSkeletonModel *m = static_cast<VKSkeletonModel *>(VKSkeletonModelFactoryInstance.Create());
    m->m_idSkel.m_ID.Change(slot);
    m->SetMesh(g_mesh);
    m->OnLoad();
    m->BeginSkel();
    for (float t : {0.0f, 0.5f, 1.7f, 3.2f, -1.0f}) {
      m->InterpolateTime(0, 3, t);
      m->SetMatrices();
      m->SetVertices();
      m->SetNormals();
    }
    m->SnapShot();
    m->InterpolateTo(2.5f, 0, 3, 0.5f);
    m->InterpolateTo(3, 0.5f);
    m->InterpolateSS(1, 0.5f);
    m->InterpolateToSS(0.5f);
    m->Ease(0.5f);
    m->GetDist(0, 5);
    m->GetDistSS(1);
    if (m->m_pRoot) m->m_pRoot->GetDist2(0, 1);
    m->EndSkel();
    delete m;
  } else if (auto *r = dynamic_cast<VKMorphAnimRes *>(res)) {
    PlayMorphAct<VKMorphAnim, VKMorphAnimProps>(s, VKMorphAnimFactoryInstance, slot, false);
    VKModel *model = FreshModel(s);
    model->BeginMorph(0);
    r->Morph2(model->GetMesh(), 0, 1, 1, 0, 0.5f);
    model->SetMesh(g_mesh);
  } else if (dynamic_cast<VKCompMorphAnim *>(res)) {
    PlayMorphAct<VKCompMorph, VKCompMorphProps>(s, VKCompMorphFactoryInstance, slot, true);
  } else if (dynamic_cast<VKDiffMorphAnim *>(res)) {
    PlayMorphAct<VKDiffMorph, VKDiffMorphProps>(s, VKDiffMorphFactoryInstance, slot, true);
  } else if (auto *c = dynamic_cast<VKMtxCompAnimRes *>(res)) {
    const int32_t ids[] = {2, 1, 77, 3};
    for (int32_t n : {1, 2, 4})
      for (int32_t seq = -1; seq < 3; seq++)
        for (int32_t k = -1; k < 6; k++) c->SetPhase(ids, n, seq, k, 1);
    VKMtxAnim *a = static_cast<VKMtxAnim *>(VKMtxAnimFactoryInstance.Create());
    a->m_MtxAnimID.m_ID.Change(slot);
    a->m_MeshList.Add(2);
    a->m_MeshList.Add(3);
    a->m_LoopCount = 2;
    a->m_Speed = -1.5f;
    PlayAct(a, FreshModel(s));
  } else if (auto *r = dynamic_cast<VKMtxAnimRes *>(res)) {
    for (int32_t seq = -1; seq < 3; seq++) {
      int32_t rc = -1, tc = -1;
      VKMatrix m;
      for (int32_t t = 0; t < 12; t++) r->GetMatrix(m, seq, t, rc, tc);
    }
  } else if (auto *movie = dynamic_cast<VKMovie *>(res)) {
    s.skinned->m_idSkel.m_ID.Change(g_skel);
    s.skinned->SetMesh(g_mesh);
    s.skinned->OnLoad();
    VKPropMovie list;
    for (int32_t id : {1, 2, 3, 4, 0, 1, 2, 5}) list.Add(id);
    movie->Start(&list);
    while (movie->Step(&list) >= 0) {
    }
    movie->Skip(&list);
    movie->Stop(&list);
    s.skinned->EndSkel();
    for (VKBrick *b : {static_cast<VKBrick *>(s.model), s.brick, static_cast<VKBrick *>(s.camera),
                       static_cast<VKBrick *>(s.skinned)}) {
      b->ClrFlag(VKF_DELETE);
      b->mtx.m_Value.MakeIdentity();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Scene scene = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    auto *g = new VKGame;
    g->m_pRender = new VKNullRenderSystem;
    LoadBase();
    return MakeScene();
  }();
  if (size < 1) return 0;
  const char *cls = kClasses[data[0] % 8];
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record(cls, "fuzz", "", ResourceWriter::kCreate);
  if (size > 1) w.raw(data + 1, size - 1);
  r.end_record().end();
  try {
    LoadResources(w.bytes());
    int32_t slot = vkCache->FindEntry(0, "fuzz", nullptr);
    // Held while in use: the acts' own references end with the acts.
    VKCacheID hold;
    hold.Change(slot);
    if (VKResource *res = vkCache->GetRes(slot)) Use(scene, res);
  } catch (const LoadError &) {
  }
  scene.model->SetMesh(g_mesh);
  vkCache->RemoveUnrefResources(0);
  return 0;
}
