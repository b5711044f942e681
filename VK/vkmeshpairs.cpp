// Swept pair tests of the mesh primitives: faces walk every triangle of the
// mesh, regions walk the box tree of their VKMeshRegions. Both reject from
// cheap to expensive (mesh or node boxes, triangle boxes) before the exact
// triangle tests, and give a hit's triangle and its material's collision type.
#include <cstdint>

#include "VK/vkbox.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkpairs.h"
#include "VK/vkprim.h"
#include "VK/vkregions.h"

namespace {

// What the moving primitive sweeps: a segment a..b (a point's path or a
// section) or a sphere from centre p1, radius r1 to p2, r2.
struct Sweep {
  bool sphere = false;
  VKVect a, b;     // segment
  VKVect p1, p2;   // sphere centres
  float r1 = 0, r2 = 0;
  VKBox box;       // its bound
};

bool SegmentSweep(VKPrim *old, VKPrim *cur, Sweep &s) {
  if (VKPrimSection *sect = VKPrimAs(cur, VKPrimSectionFactoryInstance)) {
    s.a = sect->p1.m_Value;
    s.b = sect->p2.m_Value;
  } else if (VKPrimPoint *p = VKPrimAs(cur, VKPrimPointFactoryInstance)) {
    VKPrimPoint *o = VKPrimAs(old, VKPrimPointFactoryInstance);
    if (!o) return false;  // a point that did not move covers no segment
    s.a = o->p1.m_Value;
    s.b = p->p1.m_Value;
  } else {
    return false;
  }
  s.sphere = false;
  s.box.Construct(s.a, s.b);
  return true;
}

bool SphereSweep(VKPrim *old, VKPrim *cur, Sweep &s) {
  VKPrimSphere *c = VKPrimAs(cur, VKPrimSphereFactoryInstance);
  if (!c) return false;
  VKPrimSphere *o = VKPrimAs(old, VKPrimSphereFactoryInstance);
  if (!o) o = c;
  s.sphere = true;
  s.p1 = o->c.m_Value;
  s.r1 = o->r;
  s.p2 = c->c.m_Value;
  s.r2 = c->r;
  auto cube = [](const VKVect &p, float r) { return VKBox{p.x - r, p.y - r, p.z - r, p.x + r, p.y + r, p.z + r}; };
  s.box.Union(cube(s.p1, s.r1), cube(s.p2, s.r2));
  return true;
}

// Closed comparison: false when the boxes are apart on some axis.
bool Touch(const VKBox &a, const VKBox &b) { return a.Intersect(a, b) != 0; }

// The swept sphere, as a cube of half-size r(t) around c(t), certainly
// misses the box.
bool CheckBoxSpheresExclusion(const Sweep &s, const VKBox &box) {
  const float mn[3] = {box.minx, box.miny, box.minz}, mx[3] = {box.maxx, box.maxy, box.maxz};
  const float c1[3] = {s.p1.x, s.p1.y, s.p1.z}, c2[3] = {s.p2.x, s.p2.y, s.p2.z};
  const float r1 = s.r1, r2 = s.r2, dr = r2 - r1;
  for (int i = 0; i < 3; i++) {
    if (c1[i] + r1 < mn[i] && c2[i] + r2 < mn[i]) return true;
    if (mx[i] < c1[i] - r1 && mx[i] < c2[i] - r2) return true;
  }
  bool startOutside = false;
  for (int i = 0; i < 3; i++) {
    bool below = c1[i] + r1 < mn[i], above = mx[i] < c1[i] - r1;
    if (!below && !above) continue;
    startOutside = true;
    // The moment the cube enters through the face it approaches.
    float d = c2[i] - c1[i];
    float t = below ? (mn[i] - c1[i] - r1) / (d + dr) : (mx[i] - c1[i] + r1) / (d - dr);
    float r = r1 + dr * t;
    bool overlaps = true;
    for (int j = 0; j < 3 && overlaps; j++) {
      if (j == i) continue;
      float c = c1[j] + (c2[j] - c1[j]) * t;
      overlaps = c - r <= mx[j] && c + r >= mn[j];
    }
    if (overlaps) return false;
  }
  return startOutside;
}

// The walk: the mesh, the record, the sweep and, for regions, the tree.
struct Walk {
  VKMesh *mesh;
  VKColiInfo *info;
  Sweep sweep;
  VKMeshRegions *mr = nullptr;

  bool Stop() const { return (info->flags & VKCOLI_HIT) && !(info->flags & VKCOLI_ALL); }

  // The corners of triangle i; false for a hidden triangle or one whose
  // vertices are missing.
  bool Corners(int32_t i, const VKVect *&P1, const VKVect *&P2, const VKVect *&P3) const {
    if (i < 0 || i >= mesh->GetNumTri()) return false;
    const uint8_t *vis = mesh->GetVisMap();
    if (vis && vis[i] == 0) return false;
    int v1, v2, v3;
    mesh->GetTriVertices(i, v1, v2, v3);
    if (v1 < 0) return false;
    P1 = mesh->GetVertPos(v1), P2 = mesh->GetVertPos(v2), P3 = mesh->GetVertPos(v3);
    return P1 && P2 && P3;
  }

  // The exact test of triangle i; false when it was skipped (zero normal).
  bool Exact(int32_t i, const VKVect &P1, const VKVect &P2, const VKVect &P3) const {
    VKVect n;
    if (const VKVect *stored = mesh->m_pTriNorm ? mesh->GetTriNorm(i) : nullptr)
      n = *stored;
    else
      HF_CalcTriNormal(n, P1, P2, P3);
    if (n * n == 0.0f) return false;
    const Sweep &s = sweep;
    int hit = s.sphere ? HF_TriangleSpheres(P1, P2, P3, n, s.p1, s.p2 - s.p1, s.r1, s.r2 - s.r1, info)
                       : HF_TriangleSection(P1, P2, P3, n, s.a, s.b, info);
    if (hit) {
      VKMaterial *m = mesh->GetTriangleMaterial(i);
      info->material_type = m ? m->coli_type : 0;
      info->triangle_num = i;
    }
    return true;
  }

  // Every triangle of the mesh in order (the faces test).
  void AllTriangles() const {
    for (int32_t i = 0; i < mesh->GetNumTri(); i++) {
      const VKVect *P1, *P2, *P3;
      if (!Corners(i, P1, P2, P3)) continue;
      VKBox tb;
      tb.TriangleBound(*P1, *P2, *P3);
      if (!Touch(sweep.box, tb)) continue;
      if (Exact(i, *P1, *P2, *P3) && Stop()) return;
    }
  }

  bool Excluded(const VKBox &box) const {
    if (sweep.sphere) return CheckBoxSpheresExclusion(sweep, box);
    return !Touch(sweep.box, box) || box.CheckExclusion(sweep.a, sweep.b);
  }

  // The region tree from a node covering `count` positions of m_trivect
  // from `first`.
  void Tree(int32_t node, int32_t first, int32_t count) const {
    if (node < 0 || node >= mr->m_region_num) return;
    if (Excluded(mr->m_regions[node])) return;
    if (2 * (int64_t)node + 1 < mr->m_region_num) {
      int32_t left = VKMeshRegions::LeftNum(count);
      Tree(2 * node + 1, first, left);
      if (!Stop()) Tree(2 * node + 2, first + left, count - left);
      return;
    }
    for (int32_t k = first; k < first + count; k++) {
      if (k < 0 || k >= mr->m_triang_num || !mr->m_trivect) continue;
      int32_t i = mr->m_trivect[k];
      const VKVect *P1, *P2, *P3;
      if (!Corners(i, P1, P2, P3)) continue;
      if (count >= 2) {
        VKBox tb;
        tb.TriangleBound(*P1, *P2, *P3);
        if (Excluded(tb)) continue;
      }
      Exact(i, *P1, *P2, *P3);
    }
  }
};

void Faces(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info, bool sphere) {
  VKPrimFaces *faces = VKPrimAs(frame, VKPrimFacesFactoryInstance);
  VKMesh *mesh = faces ? faces->GetMesh() : nullptr;
  if (!mesh || !info) return;
  Walk w{mesh, info, {}};
  if (!(sphere ? SphereSweep(old, cur, w.sweep) : SegmentSweep(old, cur, w.sweep))) return;
  if (!Touch(w.sweep.box, mesh->GetBoundingBox())) return;
  w.AllTriangles();
}

void Regions(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info, bool sphere) {
  VKPrimRegions *pr = VKPrimAs(frame, VKPrimRegionsFactoryInstance);
  VKMesh *mesh = pr ? pr->GetMesh() : nullptr;
  VKMeshRegions *mr = pr ? pr->GetRegions() : nullptr;
  if (!mesh || !mr || !mr->m_regions || !info) return;
  Walk w{mesh, info, {}, mr};
  if (!(sphere ? SphereSweep(old, cur, w.sweep) : SegmentSweep(old, cur, w.sweep))) return;
  w.Tree(0, 0, mr->m_triang_num);
}

}  // namespace

void VKCP_ModelfacesXPointSection(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  Faces(frame, old, cur, info, false);
}

void VKCP_ModelfacesXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  Faces(frame, old, cur, info, true);
}

void VKCP_ModelregsXPointSection(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  Regions(frame, old, cur, info, false);
}

void VKCP_ModelregsXSphere(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info) {
  Regions(frame, old, cur, info, true);
}
