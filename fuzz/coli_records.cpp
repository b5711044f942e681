// Runs the collision readers over arbitrary bytes: primitive records ("PRIM",
// as the tree loader hands them over) and mesh-regions records ("MREG"). The
// cache first holds a 4 x 4 grid mesh "grid" that a fuzzed record can refer
// to. First byte: bit 0 chooses the reader (clear: primitive, set: regions);
// for a primitive, bit 1 set puts a class number (byte 2, low four bits) and
// the unused word in front and wraps the rest in a "PRPS" chunk, so that the
// fuzzer reaches the properties quickly. Whatever loads is then used the way
// the game uses it: bounds, centre, transformed copies, swept tests against
// every kind (both ways, moving and standing) and the static overlap table.
// Fatal load errors end only the current input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "VK/diag.h"
#include "VK/vkalloc.h"
#include "VK/vkcoli.h"
#include "VK/vkcone.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkregions.h"
#include "VK/vkrender.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"
#include "fuzz/fuzzload.h"

namespace {

VKVect V(float x, float y, float z) { return VKVect{x, y, z, 0.0f}; }

VKMatrix At(float x, float y, float z) {
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{x, y, z, 1.0f};
  return m;
}

// The grid mesh "grid": 4 x 4 squares in the x-z plane, two triangles each.
void LoadBase() {
  MeshBody body = GridMeshBody(4);
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("GMDL", "grid", "", ResourceWriter::kCreate);
  WriteMesh(w, body);
  r.end_record().end();
  LoadResources(w.bytes());
  for (int32_t i = 1; i <= vkCache->m_nLastUsed; i++)
    if (VKResource *res = vkCache->GetRes(i)) res->IncRefCount();
}

// One of every kind, placed around the grid.
struct Kinds {
  VKPrimPoint point;
  VKPrimSphere sphere;
  VKPrimSection section;
  VKPrimTriangle triangle;
  VKPrimBox box;
  VKPrimFaces faces;
  VKPrimRegions regions;
  VKPrimCone cone;

  Kinds() {
    point.p1 = V(1.5f, 0.5f, 1.5f);
    sphere.c = V(2, 0.2f, 2);
    sphere.r = 0.7f;
    section.p1 = V(0.5f, -1, 0.5f);
    section.p2 = V(0.5f, 1, 0.5f);
    triangle.InitPrim2(nullptr);
    box.InitPrim2(nullptr);
    VKMesh *grid = VKMeshOf(vkCache->GetRes(vkCache->FindEntry(0, "grid", nullptr)));
    faces.InitPrim2(grid);
    regions.InitPrim2(grid);
    cone.origo = V(0, 0, 0);
    cone.irany = V(0, 1, 0);
    cone.r = 1;
    cone.limit = 5;
  }
  std::array<VKPrim *, 8> All() { return {&point, &sphere, &section, &triangle, &box, &faces, &regions, &cone}; }
};

// The primitive used the way the collision code uses one.
void Use(VKPrim *p, Kinds &kinds) {
  p->m_AttackGroup = -1;
  p->m_SensorGroup = -1;
  VKBox box;
  VKVect c;
  p->GetBoundingBox(box);
  p->GetCenter(c);
  VKMatrix old = At(0.5f, 3, 0.5f), cur = At(2.5f, -2, 1.5f), still = At(0, 0, 0);
  p->GetAbsBoundingBox(box, &old, &cur);
  p->GetTransformedPrimitive(&cur, 0);
  p->GetTransformedPrimitive(&old, 1);
  for (VKPrim *k : kinds.All()) {
    k->m_AttackGroup = -1;
    k->m_SensorGroup = -1;
    for (int32_t flags : {0, VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM}) {
      VKColiInfo info;
      info.flags = flags;
      VKPrim::CheckPrimCollision(p, &old, &cur, k, nullptr, &still, &info, -1);
      info.flags = flags;
      VKPrim::CheckPrimCollision(k, &old, &cur, p, nullptr, &still, &info, -1);
      info.flags = flags;
      VKPrim::CheckPrimCollision(k, nullptr, nullptr, p, nullptr, nullptr, &info, -1);
    }
    SCCheck.CheckIntersection(p, k);
  }
}

void FuzzPrim(const uint8_t *data, size_t size, Kinds &kinds) {
  ChunkWriter w;
  w.begin("PRIM");
  if ((data[0] & 2) && size >= 2) {
    w.i32(data[1] & 15).i32(0).begin("PRPS");
    if (size > 2) w.raw(data + 2, size - 2);
    w.end();
  } else if (size > 1) {
    w.raw(data + 1, size - 1);
  }
  w.end();
  VKMemFile mem;
  Read(mem, w.bytes());
  int32_t id = 0;
  if (!mem.ReadChunkID(id)) return;
  VKBase::m_nLoadFlags = 0;
  std::unique_ptr<VKPrim> p(VKPrim::LoadPrim(mem));
  if (p) Use(p.get(), kinds);
}

void FuzzRegions(const uint8_t *data, size_t size, Kinds &kinds) {
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("MREG", "fuzz", "", ResourceWriter::kCreate);
  if (size > 1) w.raw(data + 1, size - 1);
  r.end_record().end();
  LoadResources(w.bytes());
  int32_t slot = vkCache->FindEntry(0, "fuzz", nullptr);
  if (!slot || !vkCache->GetRes(slot) || vkCache->GetRes(slot)->GetClassId() != VKCLASS_MREG) return;
  VKPrimRegions prim;
  prim.regions.m_ID.Change(slot);
  Use(&prim, kinds);
  // Built again from its mesh, when it names one.
  static_cast<VKMeshRegions *>(vkCache->GetRes(slot))->UpdateRegions();
  Use(&prim, kinds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Kinds *kinds = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    auto *g = new VKGame;
    g->m_pRender = new VKNullRenderSystem;
    VKPrim::AddDefaultPrimChecks();
    LoadBase();
    return new Kinds;
  }();
  if (size < 1) return 0;
  try {
    if (data[0] & 1)
      FuzzRegions(data, size, *kinds);
    else
      FuzzPrim(data, size, *kinds);
  } catch (const LoadError &) {
  }
  vkCache->RemoveUnrefResources(0);
  return 0;
}
