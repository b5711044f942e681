// Height colouring and triangle sorting.
#include "GAME/maps/jqcolorsort.h"

#include <algorithm>

#include "GAME/player/player.h"
#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "platform/ee/launcher.h"

// Recolours a model's mesh by height and reorders a mesh's triangles by depth for drawing. The
// colouring does all its work in OnActivate: it turns the percentages into heights, then tints the
// vertex colours and sets the alphas in place. The sorting act is spread over its life: OnActivate
// puts a copy of the triangle array into the mesh, Execute refills that copy, and Release puts the
// first array back before the copy is freed. Both acts do nothing unless the owner is a model with
// a mesh.
JQ3dMapColorizeFactory JQ3dMapColorizeFactoryInstance("JQ3dMapColorize", VKBrick::Factory);
JQSortTrianglesFactory JQSortTrianglesFactoryInstance("JQSortTriangles", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQ3dMapColorize, JQ_3DMAPCOLORIZE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQSortTriangles, JQ_SORTTRIANGLES_FIELDS)

VKActFactory *JQ3dMapColorize::GetActFactory() { return &JQ3dMapColorizeFactoryInstance; }
VKActFactory *JQSortTriangles::GetActFactory() { return &JQSortTrianglesFactoryInstance; }

// --- height colouring ---------------------------------------------------------------------

JQ3dMapColorizeProps::JQ3dMapColorizeProps() {
  JQ_3DMAPCOLORIZE_FIELDS(VK_FIELD_DEFAULT)
}

// The product is truncated, so the colours {0, 0, 89} and {0, 89, 89} at t 0.5 give {0, 44, 89}.
// The result takes its alpha from the lower colour without blending.
VKColorRGB JQBandColor(const VKColorRGB &lower, const VKColorRGB &upper, float t) {
  auto channel = [t](uint8_t lo, uint8_t up) {
    const int diff = up > lo ? (int)up - (int)lo : 0;
    const int c = (int)lo + VKTruncToInt((float)diff * t);
    return (uint8_t)(c >= 128 ? 128 : c);
  };
  return VKColorRGB{channel(lower.r, upper.r), channel(lower.g, upper.g), channel(lower.b, upper.b), lower.a};
}

void JQ3dMapColorize::OnActivate() {
  myprops = TROwnProps<JQ3dMapColorizeProps>(this, JQ3dMapColorizeFactoryInstance);
  VKBrick *owner = GetOwner();
  parent = owner && owner->IsDerivedFrom(VKModel::Factory()->m_nType) ? static_cast<VKModel *>(owner) : nullptr;
  if (!parent || !myprops) return;
  const JQ3dMapColorizeProps &p = *myprops;
  VKBox box;
  parent->GetBoundingBox(box);
  upy = box.maxy;
  downy = box.miny;
  // With a box from -100 to 300 and the default ratios 75, 50 and 25, the stops lie at 200, 100
  // and 0.
  mid1y = (upy - downy) * p.mid1ratio / 100.0f + downy;
  mid2y = (upy - downy) * p.mid2ratio / 100.0f + downy;
  mid3y = (upy - downy) * p.mid3ratio / 100.0f + downy;
  // The heights above are filled in even without the colour bit, but the mesh, its alphas
  // included, is then left untouched.
  if (!(p.renderflags & JQCOLORIZE_COLOR)) return;
  VKMesh *mesh = parent->GetMesh();
  if (!mesh) return;
  const int32_t nv = mesh->GetNumVert();
  // The alphas: set to `alpha` (an array made when the mesh has none), or
  // all 0 without the alpha bit.
  const bool fade = (p.renderflags & JQCOLORIZE_ALPHA) != 0;
  float *alphas = mesh->m_pVertAlpha;
  if (fade && !alphas && nv > 0) {
    alphas = static_cast<float *>(VKMesh::AllocArray(sizeof(float) * (size_t)nv));
    // The new array is freed here only when the mesh refuses it; once accepted it stays with the
    // mesh and this act does not free it.
    if (!mesh->SetVertAlpha(alphas, nv, 0)) {
      VKMesh::FreeArray(alphas);
      alphas = nullptr;
    }
  }
  if (alphas)
    for (int32_t i = 0; i < nv; i++) alphas[i] = fade ? (float)p.alpha : 0.0f;
  // The colours: the mesh's, else the template's baked ones.
  VKColorRGB *colors = mesh->m_pVertColor;
  int32_t ncolors = nv;
  if (!colors) {
    VKModelProps *mp = parent->GetModelProps();
    colors = mp ? mp->m_StaticColors.m_pArray : nullptr;
    // The count is held to the vertex count because the loop below reads m_pVertPos with the same
    // index.
    ncolors = mp ? std::min(nv, mp->m_StaticColors.m_nCount) : 0;
  }
  if (!colors) return;
  // The world's up in the model's own axes, and the player there.
  VKMatrix &M = parent->GetAbsMatrix();
  VKMatrix inv;
  inv.Invert(M);
  VKVect wz{0, 0, 1, 0}, wx{1, 0, 0, 0}, up, Y;
  up.CrossProduct(wz, wx);
  inv.Trf3x3(up, Y);
  Y.Normalize();
  const VKVect T = M.t;
  VKVect player = trZuvo ? trZuvo->GetAbsMatrix().t : VKVect{};
  VKVect L;
  inv.Trf3x3(player - T, L);
  // The fade compares squared distances, which needs no square root. With fadedist 100 and
  // faderatio 0.6, r0 is 3600 and w is 6400.
  const float r0 = p.fadedist * p.faderatio * (p.fadedist * p.faderatio);
  const float w = p.fadedist * p.fadedist - r0;
  for (int32_t i = 0; i < ncolors; i++) {
    const VKVect &pos = mesh->m_pVertPos[i];
    // The dot product with the up axis gives the vertex's height above the model's origin, and T.y
    // moves it into the world. The clamp keeps t within its band when a vertex falls outside the
    // box.
    const float h = std::min(std::max(pos * Y + T.y, downy), upy);
    const VKColorRGB *lower, *upper;
    float bottom, top;
    // Each band includes its bottom and excludes its top, so a vertex exactly at upy reaches the
    // last branch. A flat model, with all stops equal, also ends there and takes mid1color.
    if (h >= downy && h < mid3y) {
      lower = &p.downcolor.m_Value, upper = &p.mid3color.m_Value, bottom = downy, top = mid3y;
    } else if (h >= mid3y && h < mid2y) {
      lower = &p.mid3color.m_Value, upper = &p.mid2color.m_Value, bottom = mid3y, top = mid2y;
    } else if (h >= mid2y && h < mid1y) {
      lower = &p.mid2color.m_Value, upper = &p.mid1color.m_Value, bottom = mid2y, top = mid1y;
    } else {
      lower = &p.mid1color.m_Value, upper = &p.upcolor.m_Value, bottom = mid1y, top = upy;
    }
    // A band without height takes its lower colour.
    const float t = top != bottom ? (h - bottom) / (top - bottom) : 0.0f;
    const VKColorRGB band = JQBandColor(*lower, *upper, t);
    VKColorRGB &c = colors[i];
    // The shift divides by 256, so a channel of 200 under a band value of 89 becomes 69. The
    // result goes back into the same array, so another activation on it starts from the tinted
    // colours.
    c.r = (uint8_t)(((int)c.r * band.r) >> 8);
    c.g = (uint8_t)(((int)c.g * band.g) >> 8);
    c.b = (uint8_t)(((int)c.b * band.b) >> 8);
    if (fade && alphas && i < nv) {
      const VKVect d = pos - L;
      const float s = d.GetLength2() - r0;
      // A vertex 80 from the player has s = 6400 - 3600 = 2800 and keeps 1 - 2800 / 6400 = 0.5625
      // of its alpha. Testing s >= w first means the division is reached only with w above zero,
      // even when faderatio is 1.
      const float factor = s >= w ? 0.0f : s >= 0.0f ? 1.0f - s / w : 1.0f;
      alphas[i] *= factor;
    }
  }
}

// --- triangle sorting ---------------------------------------------------------------------

JQSortTrianglesProps::JQSortTrianglesProps() {
  JQ_SORTTRIANGLES_FIELDS(VK_FIELD_DEFAULT)
}

JQSortTriangles::~JQSortTriangles() { Release(); }

void JQSortTriangles::Release() {
  // The mesh must stop drawing from the sorted copy before that copy is freed. If the mesh has
  // meanwhile been given another array, that one is left in place.
  if (mesh && sortedtrilist && mesh->m_pTri == sortedtrilist) mesh->MorphTri(origtrilist);
  VKMesh::FreeArray(sortedtrilist);
  sortedtrilist = nullptr;
  delete[] vertzlist;
  vertzlist = nullptr;
  delete[] list;
  list = nullptr;
  delete[] ot;
  ot = nullptr;
  mesh = nullptr;
  meshid.Change(0);
}

void JQSortTriangles::OnActivate() {
  // Releasing first also puts the mesh's own array back, so origtrilist below cannot pick up the
  // sorted copy of an earlier activation.
  Release();
  myprops = TROwnProps<JQSortTrianglesProps>(this, JQSortTrianglesFactoryInstance);
  parent = GetOwner();
  VKModel *model = parent && parent->IsDerivedFrom(VKModel::Factory()->m_nType) ? static_cast<VKModel *>(parent)
                                                                                 : nullptr;
  VKMesh *m = model ? model->GetMesh() : nullptr;
  if (!m || !m->m_pTri || m->GetNumTri() <= 0) return;
  mesh = m;
  meshid.Change(model->GetMeshID());
  // At least one bucket.
  otsize = std::max<int32_t>(1, myprops ? (int32_t)myprops->otsize : 10000);
  trinum = mesh->GetNumTri();
  vertnum = std::max<int32_t>(0, mesh->GetNumVert());
  origtrilist = mesh->m_pTri;
  sortedtrilist = static_cast<VKTriangle *>(VKMesh::AllocArray(sizeof(VKTriangle) * (size_t)trinum));
  list = new JQSortEntry[(size_t)trinum];
  // The entries point into the original array, which Execute only reads. It can therefore
  // overwrite the whole sorted copy each frame without losing a triangle.
  for (int32_t i = 0; i < trinum; i++) list[i] = JQSortEntry{origtrilist + i, 0.0f, nullptr};
  vertzlist = new JQVertZ[(size_t)std::max<int32_t>(1, vertnum)]();
  ot = new JQSortEntry *[(size_t)otsize]();
  scePrintf("tri:%x  trinum:%d\n", (unsigned)(uintptr_t)origtrilist, (int)trinum);
  // The copy is filled before the mesh gets it, so a draw ahead of the first Execute finds valid
  // triangles.
  std::copy(origtrilist, origtrilist + trinum, sortedtrilist);
  mesh->MorphTri(sortedtrilist);
  // One set for the whole mesh, so that the sorted order is drawn as one.
  if (mesh->GetNumTriSet() >= 2) {
    VKTriSet merged = mesh->m_pTriSet[0];
    merged.m_nMaterial = 0;
    merged.m_nFirstVert = 0;
    merged.m_nNumVert = mesh->GetNumVert();
    merged.m_nFirstTri = 0;
    merged.m_nNumTri = trinum;
    if (mesh->OwnsTriSets()) {
      mesh->m_pTriSet[0] = merged;
      mesh->SetNumTriSet(1);
    } else {
      // The merged set starts as a copy of the first one, so its snum and sbox are cleared to keep
      // it from referring to data of the set it was copied from.
      merged.snum = 0;
      merged.sbox = nullptr;
      mesh->MorphTriSet(nullptr);
      mesh->SetTriSet(&merged, 1, 1);
    }
  }
}

void JQSortTriangles::Execute() {
  if (!mesh || !parent || mesh->m_pTri != sortedtrilist) return;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  const VKVect E = cam ? cam->GetAbsMatrix().t : VKVect{};
  VKMatrix &M = parent->GetAbsMatrix();
  VKMatrix inv;
  inv.Invert(M);
  VKVect dir;
  inv.Trf3x3(E - M.t, dir);
  dir.Normalize();
  // After the negation dir points from the camera towards the model's origin, in model axes, so a
  // larger z is farther away. One direction serves the whole mesh, so depth is measured along that
  // line and not as each vertex's own distance.
  dir = -dir;
  float zmin = 1e7f, zmax = -1e7f;
  // vertzlist was sized by the vertex count at activation, so a mesh that has grown since is read
  // only up to that count.
  const int32_t nv = std::min(vertnum, mesh->GetNumVert());
  for (int32_t i = 0; i < nv; i++) {
    const float z = mesh->m_pVertPos[i] * dir;
    vertzlist[i].z = z;
    zmin = std::min(zmin, z);
    zmax = std::max(zmax, z);
  }
  // Every depth equal: all in bucket 0.
  auto bucket = [&](float z) {
    // With 10000 buckets and depths from -50 to 150, a z of 50 gives 9999 * 100 / 200 = 4999.5,
    // hence bucket 4999.
    return zmax > zmin ? VKTruncToInt((float)(otsize - 1) * (z - zmin) / (zmax - zmin)) : 0;
  };
  for (int32_t i = 0; i < nv; i++) vertzlist[i].o = std::min(std::max(bucket(vertzlist[i].z), 0), otsize - 1);
  std::fill(ot, ot + otsize, nullptr);
  const int32_t type = myprops ? (int32_t)myprops->sorttype : 0;
  for (int32_t t = 0; t < trinum; t++) {
    JQSortEntry &e = list[t];
    const int32_t idx[3] = {e.tri->v1, e.tri->v2, e.tri->v3};
    const JQVertZ *near = nullptr, *far = nullptr;
    for (int32_t i : idx) {
      if (i < 0 || i >= nv) continue;
      const JQVertZ *v = &vertzlist[i];
      if (!near || v->z < near->z) near = v;
      if (!far || v->z > far->z) far = v;
    }
    int32_t o = 0;
    if (!near) {
      // A triangle without a usable vertex index counts as nearest and goes into bucket 0.
      e.z = zmin;
    } else if (type == 1) {
      e.z = far->z, o = far->o;
    } else if (type == 2) {
      e.z = (near->z + far->z) / 2.0f;
      // The middle depth belongs to no vertex, so its bucket is computed afresh instead of being
      // taken from vertzlist.
      o = std::min(std::max(bucket(e.z), 0), otsize - 1);
    } else {
      e.z = near->z, o = near->o;
    }
    // In front of the first entry at least as deep.
    JQSortEntry **at = &ot[o];
    while (*at && (*at)->z < e.z) at = &(*at)->next;
    // Going in front of equal depths, together with the backward fill below, keeps triangles of
    // the same depth in their original order. Sorting inside the bucket makes the result exact for
    // any otsize; fewer buckets only mean longer lists to search.
    e.next = *at;
    *at = &e;
  }
  // Buckets run from near to far while the array is filled from its end, so depths 1, 5, 9 are
  // stored as 9, 5, 1 and the nearest triangle is drawn last.
  int32_t slot = trinum;
  for (int32_t o = 0; o < otsize; o++)
    for (JQSortEntry *e = ot[o]; e && slot > 0; e = e->next) sortedtrilist[--slot] = *e->tri;
}

void JQSortTriangles::OnDeactivate() { Release(); }
