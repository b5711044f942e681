// Mesh regions: building the box tree, and its stored form.
#include "VK/vkregions.h"

#include <cmath>
#include <memory>
#include <utility>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"

VKMeshRegionsFactory VKMeshRegionsFactoryInstance;
VKBox *VKMeshRegions::s_pVertexBoxes = nullptr;

namespace {

constexpr int32_t kBREG = VKChunkTag("BREG");
constexpr int32_t kPERF = VKChunkTag("PERF");
constexpr int32_t kSTRI = VKChunkTag("STRI");

[[noreturn]] void LoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

// A count read from the file whose entries of `bytes` each must fit in what
// is left of the chunk.
int32_t CheckedCount(VKFile &file, int32_t n, int64_t bytes) {
  if (n > 0 && (int64_t)n * bytes > VKChunkBytesLeft(file)) LoadError("Bad mesh regions.");
  return n;
}

// Vertex i of the mesh; the origin for an index outside the positions.
VKVect Vertex(VKMesh *mesh, int32_t i) {
  const VKVect *p = mesh->GetVertPos(i);
  return p ? VKVect{p->x, p->y, p->z, 0.0f} : VKVect{};
}

// The node count of a tree that keeps the fraction `perfection` of the full
// tree of n triangles: 2 * trunc(n * perfection) - 1 within 1 .. 2n - 1.
int32_t RegionCount(int32_t n, float perfection) {
  float kept = (float)n * perfection;
  int64_t k = std::isnan(kept) ? 0 : kept >= 2147483647.0f ? 2147483647 : kept <= -2147483647.0f ? -2147483647
                                                                                                   : (int64_t)kept;
  int64_t count = 2 * k - 1;
  if (count < 1) count = 1;
  if (count > 2 * (int64_t)n - 1) count = 2 * (int64_t)n - 1;
  return (int32_t)count;
}

}  // namespace

VKMeshRegions::~VKMeshRegions() {
  FreeRegions();
  m_meshref.Change(0);
}

VKMesh *VKMeshRegions::GetMesh() const { return VKMeshOf(m_meshref.GetRes()); }

void VKMeshRegions::FreeRegions() {
  delete[] m_regions;
  delete[] m_trivect;
  m_regions = nullptr;
  m_trivect = nullptr;
  m_perfection = 0.0f;
  m_region_num = 0;
  m_triang_num = 0;
}

int32_t VKMeshRegions::LeftNum(int32_t n) {
  int32_t h = 1;
  if (n >= 4)
    while (4 * (int64_t)h <= n) h *= 2;
  return n < 3 * h ? n - h : 2 * h;
}

VKMeshRegions *VKMeshRegions::CreateRegions(VKMesh *mesh, VKBox *vertexBoxes) {
  s_pVertexBoxes = vertexBoxes;
  auto mr = std::make_unique<VKMeshRegions>();
  mr->m_meshref.Change(mesh ? mesh->GetCacheID() : 0);
  mr->GenerateRegions();
  s_pVertexBoxes = nullptr;
  int32_t slot = vkCache ? vkCache->AddEntry(mr.get()) : 0;
  if (!slot) return nullptr;  // the cache could not take it: nothing is kept
  mr.release();
  return static_cast<VKMeshRegions *>(vkCache->GetRes(slot));
}

static bool Buildable(VKMesh *mesh) {
  return mesh && mesh->GetNumTri() > 0 && mesh->GetNumVert() > 0 && mesh->m_pTri && mesh->m_pVertPos;
}

void VKMeshRegions::GenerateRegions() {
  VKMesh *mesh = GetMesh();
  if (!Buildable(mesh)) return;
  m_triang_num = mesh->GetNumTri();
  m_perfection = VKPrimRegions::sperfect;
  m_region_num = RegionCount(m_triang_num, m_perfection);
  m_regions = new VKBox[m_region_num]();
  m_trivect = new int32_t[m_triang_num];
  for (int32_t i = 0; i < m_triang_num; i++) m_trivect[i] = i;
  std::unique_ptr<float[]> keys(new float[m_triang_num]());
  SplitRegion(0, keys.get(), 0, m_triang_num, mesh);
}

void VKMeshRegions::UpdateRegions() {
  FreeRegions();
  if (Buildable(GetMesh())) GenerateRegions();
}

void VKMeshRegions::SplitRegion(int32_t node, float *keys, int32_t first, int32_t count, VKMesh *mesh) {
  if (node >= m_region_num) return;  // the tree is cut here
  const VKTriangle *tris = mesh->m_pTri;
  auto corner = [&](int32_t pos, int c) {
    const VKTriangle &t = tris[m_trivect[pos]];
    return c == 0 ? t.v1 : c == 1 ? t.v2 : t.v3;
  };

  // The node's box around the run's vertices (or their boxes).
  VKBox &box = m_regions[node];
  box.Construct(Vertex(mesh, corner(first, 0)));
  for (int32_t k = first; k < first + count; k++)
    for (int c = 0; c < 3; c++) {
      int32_t v = corner(k, c);
      if (s_pVertexBoxes && v >= 0 && v < mesh->GetNumVert())
        box.Union(s_pVertexBoxes[v]);
      else
        box.Stretch(Vertex(mesh, v));
    }
  if (count < 2) return;

  // Split along the longest side, by the triangles' centres on that axis.
  float dx = box.maxx - box.minx, dy = box.maxy - box.miny, dz = box.maxz - box.minz;
  int axis = dy < dx ? (dz < dx ? 0 : 2) : (dz < dy ? 1 : 2);
  for (int32_t k = first; k < first + count; k++) {
    float sum = 0.0f;
    for (int c = 0; c < 3; c++) {
      VKVect p = Vertex(mesh, corner(k, c));
      sum += axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    }
    keys[k] = sum * 0.33333334f;
  }
  // Selection sort, largest key first; of equal keys the first found wins.
  // The exchanges decide the order of equal keys, and the split follows it.
  for (int32_t k = first; k < first + count - 1; k++) {
    int32_t best = k;
    for (int32_t j = k + 1; j < first + count; j++)
      if (keys[j] > keys[best]) best = j;
    if (best != k) {
      std::swap(keys[k], keys[best]);
      std::swap(m_trivect[k], m_trivect[best]);
    }
  }
  int32_t left = LeftNum(count);
  SplitRegion(2 * node + 1, keys, first, left, mesh);
  SplitRegion(2 * node + 2, keys, first + left, count - left, mesh);
}

int VKMeshRegions::Load(VKFile &file) {
  FreeRegions();
  m_meshref.Load(file);
  int32_t withTree = 0;
  file.ReadInt(withTree);
  if (withTree >= 0) return 1;  // no tree; the loader skips the rest of the record
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kBREG) {
      int32_t n = 0;
      file.ReadInt(n);
      CheckedCount(file, n, 24);
      delete[] m_regions;
      m_regions = nullptr;
      m_region_num = n > 0 ? n : 0;
      if (n >= 1) {
        m_regions = new VKBox[n]();
        for (int32_t i = 0; i < n; i++) {
          VKBox &b = m_regions[i];
          file.ReadVector(b.minx, b.miny, b.minz);
          file.ReadVector(b.maxx, b.maxy, b.maxz);
        }
      }
    } else if (id == kPERF) {
      file.ReadReal(m_perfection);
    } else if (id == kSTRI) {
      int32_t n = 0;
      file.ReadInt(n);
      CheckedCount(file, n, 4);
      delete[] m_trivect;
      m_trivect = nullptr;
      m_triang_num = n > 0 ? n : 0;
      if (n >= 1) {
        m_trivect = new int32_t[n]();
        file.ReadIntVect(m_trivect, n);
      }
    }
    file.SkipChunk();
  }
  return 1;
}
