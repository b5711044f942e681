// Pair tests per second: the swept test of two one-primitive lists for the
// common pairs (a moving attacker against a standing sensor on a placed
// brick, so every pair is brought into the frame primitive's frame), and the
// mesh walks of faces and regions over a grid of 2,048 triangles.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "VK/vkalloc.h"
#include "VK/vkcoli.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkregions.h"
#include "VK/vkrender.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"

namespace {

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0.0f}; }

VKMatrix At(float x, float y, float z) {
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{x, y, z, 1.0f};
  return m;
}

// The engine set-up the pair tests need: the class registry (type words),
// the pair table, and a game object with a render system for mesh loading.
void Init() {
  static bool done = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    auto *game = new VKGame;
    game->m_pRender = new VKNullRenderSystem;
    VKPrim::AddDefaultPrimChecks();
    return true;
  }();
  (void)done;
}

// A grid of n x n squares in the x-z plane (y = 0), two triangles each, with
// separate corners per triangle; cached as the mesh "grid".
VKMesh *Grid(int n) {
  static VKMesh *mesh = nullptr;
  if (mesh) return mesh;
  MeshBody body = GridMeshBody(n);

  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("GMDL", "grid", "", ResourceWriter::kCreate);
  WriteMesh(w, body);
  r.end_record().end();
  std::vector<uint8_t> bytes = w.bytes();
  char *buf = new char[bytes.size()];
  std::memcpy(buf, bytes.data(), bytes.size());
  VKMemFile file;
  file.SetBuffer(buf, (int)bytes.size());
  int32_t id = 0;
  file.ReadChunkID(id);
  vkCache->LoadResources(file);
  VKResource *res = vkCache->GetRes(vkCache->FindEntry(0, "grid", nullptr));
  mesh = VKMeshOf(res);
  if (mesh) mesh->IncRefCount();
  return mesh;
}

// One attacking primitive moving from `from` to `to` against one sensing
// primitive on a brick placed at (1, 2, 3): the full list sweep per pass.
void Sweep(benchmark::State &state, VKPrim *attack, VKPrim *sensor, VKVect from, VKVect to) {
  attack->m_AttackGroup = 1;
  sensor->m_SensorGroup = 1;
  VKMatrix aOld = At(from.x, from.y, from.z), aCur = At(to.x, to.y, to.z), sCur = At(1, 2, 3);
  int64_t hits = 0;
  for (auto _ : state) {
    VKColiInfo info;
    info.flags = VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM;
    VKPrim::CheckPrimCollision(attack, &aOld, &aCur, sensor, nullptr, &sCur, &info, -1);
    hits += info.flags & VKCOLI_HIT;
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits"] = (double)hits / (double)state.iterations();
}

template <class P>
std::unique_ptr<P> Make() {
  Init();
  return std::make_unique<P>();
}

std::unique_ptr<VKPrimSphere> Ball(float r) {
  auto s = Make<VKPrimSphere>();
  s->c = V(0, 0, 0);
  s->r = r;
  return s;
}

void BM_SphereSphere(benchmark::State &state) {
  auto a = Ball(0.5f), s = Ball(1.0f);
  Sweep(state, a.get(), s.get(), V(1, 2, 8), V(1, 2, -2));
}
BENCHMARK(BM_SphereSphere);

void BM_PointSphere(benchmark::State &state) {
  auto a = Make<VKPrimPoint>();
  a->p1 = V(0, 0, 0);
  auto s = Ball(1.0f);
  Sweep(state, a.get(), s.get(), V(1, 2, 8), V(1, 2, -2));
}
BENCHMARK(BM_PointSphere);

void BM_SphereTriangle(benchmark::State &state) {
  auto a = Ball(0.5f);
  auto s = Make<VKPrimTriangle>();
  s->p1 = V(0, 0, 1);
  s->p2 = V(-1, 0, -1);
  s->p3 = V(1, 0, -1);
  Sweep(state, a.get(), s.get(), V(1, 6, 3), V(1, -2, 3));
}
BENCHMARK(BM_SphereTriangle);

void BM_PointTriangle(benchmark::State &state) {
  auto a = Make<VKPrimPoint>();
  a->p1 = V(0, 0, 0);
  auto s = Make<VKPrimTriangle>();
  s->p1 = V(0, 0, 1);
  s->p2 = V(-1, 0, -1);
  s->p3 = V(1, 0, -1);
  Sweep(state, a.get(), s.get(), V(1, 6, 3), V(1, -2, 3));
}
BENCHMARK(BM_PointTriangle);

void BM_SphereBox(benchmark::State &state) {
  auto a = Ball(0.5f);
  auto s = Make<VKPrimBox>();
  s->bound = VKBox{-1, -1, -1, 1, 1, 1};
  Sweep(state, a.get(), s.get(), V(6, 2, 3), V(-1, 2, 3));
}
BENCHMARK(BM_SphereBox);

void BM_BoxBox(benchmark::State &state) {
  auto a = Make<VKPrimBox>();
  a->bound = VKBox{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  auto s = Make<VKPrimBox>();
  s->bound = VKBox{-1, -1, -1, 1, 1, 1};
  Sweep(state, a.get(), s.get(), V(6, 2, 3), V(-1, 2, 3));
}
BENCHMARK(BM_BoxBox);

void BM_SphereSection(benchmark::State &state) {
  auto a = Ball(0.5f);
  auto s = Make<VKPrimSection>();
  s->p1 = V(-1, 0, 0);
  s->p2 = V(1, 0, 0);
  Sweep(state, a.get(), s.get(), V(1, 7, 3), V(1, -3, 3));
}
BENCHMARK(BM_SphereSection);

// A sphere or a point dropping onto the middle of the 32 x 32 grid.
void BM_FacesSphere(benchmark::State &state) {
  auto a = Ball(0.5f);
  auto s = Make<VKPrimFaces>();
  s->InitPrim2(Grid(32));
  Sweep(state, a.get(), s.get(), V(17.3f, 4, 19.6f), V(17.3f, -1, 19.6f));
}
BENCHMARK(BM_FacesSphere);

void BM_RegionsSphere(benchmark::State &state) {
  auto a = Ball(0.5f);
  auto s = Make<VKPrimRegions>();
  s->InitPrim2(Grid(32));
  Sweep(state, a.get(), s.get(), V(17.3f, 4, 19.6f), V(17.3f, -1, 19.6f));
}
BENCHMARK(BM_RegionsSphere);

void BM_RegionsPoint(benchmark::State &state) {
  auto a = Make<VKPrimPoint>();
  a->p1 = V(0, 0, 0);
  auto s = Make<VKPrimRegions>();
  s->InitPrim2(Grid(32));
  Sweep(state, a.get(), s.get(), V(17.3f, 4, 19.6f), V(17.3f, -1, 19.6f));
}
BENCHMARK(BM_RegionsPoint);

}  // namespace

BENCHMARK_MAIN();
