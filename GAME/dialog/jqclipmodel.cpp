// The clipped model act.
#include "GAME/dialog/jqclipmodel.h"

#include <algorithm>

#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"

// Cuts a model's mesh against the four side planes of the camera's view. OnActivate makes a copy
// of the owner's mesh with spare room; Execute then computes the planes, lets ClipMesh fill the
// copy and points the owner at either the copy or the original. Mode 1 only hides and shows the
// owner, and mode 2 instead fits the camera's near and far planes to the map's models. The planes
// lie in one model's own space, so they must be recomputed before each model is tested.
// OnDeactivate gives the owner its original mesh back.
JQClipModelFactory JQClipModelFactoryInstance("JQClipModel", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQClipModel, JQ_CLIPMODEL_FIELDS)

VKActFactory *JQClipModel::GetActFactory() { return &JQClipModelFactoryInstance; }

namespace {

template <class T>
T *NewArray(int32_t n) {
  return n > 0 ? static_cast<T *>(VKMesh::AllocArray(sizeof(T) * (size_t)n)) : nullptr;
}

// A new array of cap entries starting with the n entries of src.
template <class T>
T *GrownCopy(const T *src, int32_t n, int32_t cap) {
  // Entries from n to cap receive nothing from the source, so they must be written before use. cap
  // must not be below n.
  T *a = NewArray<T>(cap);
  if (a && src && n > 0) std::copy(src, src + n, a);
  return a;
}

// A colour byte of a source vertex on the cut polygon's scale.
uint8_t CutByte(uint8_t c) { return (uint8_t)VKTruncToInt((float)c / 255.0f * 128.0f); }

// The channel of P moved towards C by t: it can only fall.
uint8_t CutChannel(uint8_t p, uint8_t c, float t) {
  // With t at 0.5, going from 100 to 60 gives 80, while going from 60 to 100 stays at 60.
  int diff = (int)p - (int)c;
  if (diff < 0) diff = 0;
  return (uint8_t)((int)p - VKTruncToInt(t * (float)diff));
}

// Plane distance of a point.
float Dist(const JQPlane &pl, const VKVect &p) { return p * pl.v - pl.d; }

// The components x, y, z and w stand for left, up, right and down, the order in which ClipMesh
// stores the distances.
float Component(const VKVect &v, int k) { return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w; }

}  // namespace

JQClipModel::JQClipModel() {
  // This order must match the components of JQClip4::d, because Distance uses one index for both.
  clipplanes[0] = &plleft;
  clipplanes[1] = &plup;
  clipplanes[2] = &plright;
  clipplanes[3] = &pldown;
}

JQClipModel::~JQClipModel() {
  delete[] clip4;
  clip4 = nullptr;
}

int32_t JQClipModel::Mode() const { return myprops ? (int32_t)myprops->mode : 0; }

void JQClipModel::OnActivate() {
  // A null parentmesh also marks the act as idle: Execute outside mode 2 and OnDeactivate then do
  // nothing.
  parentmesh = nullptr;
  restoreuv = 0;
  delete[] clip4;
  clip4 = nullptr;
  clip4num = 0;
  myprops = TROwnProps<JQClipModelProps>(this, JQClipModelFactoryInstance);
  VKBrick *owner = GetOwner();
  parentmodel = owner && owner->IsDerivedFrom(VKModel::Factory()->m_nType) ? static_cast<VKModel *>(owner) : nullptr;
  if (!parentmodel || !parentmodel->GetMesh()) return;
  parentmesh = parentmodel->GetMesh();
  // Holding the original's id allows it to be put back after the owner has been switched to the
  // copy.
  parentmeshid.Change(parentmodel->GetMeshID());
  // Mode 1 only needs the bounding sphere test, so no copy is made.
  if (Mode() == 1) return;
  mymeshid.Change(CreateClipMesh(parentmesh));
  mymesh = VKMeshOf(mymeshid.GetRes());
  if (mymesh) parentmodel->m_3dModelID.m_ID.Change(mymeshid.GetID());
  clip4num = parentmesh->GetNumVert();
  clip4 = clip4num > 0 ? new JQClip4[(size_t)clip4num] : nullptr;
}

// mymesh points to the resource behind mymeshid, so both are dropped together.
void JQClipModel::Release() {
  mymesh = nullptr;
  mymeshid.Change(0);
  parentmeshid.Change(0);
  delete[] clip4;
  clip4 = nullptr;
  clip4num = 0;
}

void JQClipModel::OnDeactivate() {
  if (!parentmesh) return;
  // The owner is still the model the act was activated on: an act lives
  // and dies with its owner brick.
  if (parentmodel) parentmodel->m_3dModelID.m_ID.Change(parentmeshid.GetID());
  Release();
  parentmesh = nullptr;
}

int32_t JQClipModel::CreateClipMesh(VKMesh *src) {
  if (!src || !vkCache) return 0;
  const int32_t nv = src->GetNumVert() > 0 ? src->GetNumVert() : 0;
  const int32_t nt = src->GetNumTri() > 0 ? src->GetNumTri() : 0;
  // The spare room is fixed here; ClipMesh leaves out whatever does not fit in it.
  const int32_t vcap = nv + JQCLIP_EXTRA_VERTS, tcap = nt + JQCLIP_EXTRA_TRIS;
  capvert = vcap;
  captri = tcap;
  VKMesh *mesh = new VKMesh;
  const int32_t nmat = src->GetMaterialNum() > 0 ? src->GetMaterialNum() : 0;
  const int32_t nset = src->GetNumTriSet() > 0 ? src->GetNumTriSet() : 0;
  VKCacheID *mats = nmat ? new VKCacheID[(size_t)nmat] : nullptr;
  VKTriSet *sets = nset ? new VKTriSet[(size_t)nset] : nullptr;
  for (int32_t s = 0; s < nset; s++) {
    const VKTriSet &from = src->m_pTriSet[s];
    VKTriSet &to = sets[s];
    to.m_nMaterial = from.m_nMaterial;
    to.m_nFirstVert = from.m_nFirstVert;
    to.m_nNumVert = from.m_nNumVert;
    to.m_nFirstTri = from.m_nFirstTri;
    to.m_nNumTri = from.m_nNumTri;
    // The material slots the sets use refer to the source's materials.
    if (from.m_nMaterial >= 0 && from.m_nMaterial < nmat && !mats[from.m_nMaterial].GetID())
      mats[from.m_nMaterial].Change(src->GetMaterialID(from.m_nMaterial));
  }
  mesh->SetMats(mats, nmat, 0);
  mesh->SetTriSet(sets, nset, 0);

  // Each array the source has, copied into one with the clip mesh's room.
  mesh->SetVertPos(GrownCopy(src->m_pVertPos, nv, vcap), vcap, 0);
  mesh->SetTri(GrownCopy(src->m_pTri, nt, tcap), tcap, 0);
  // ClipMesh uses these flags to carry along only the attributes that the source had when the copy
  // was made.
  calccolor = src->m_pVertColor != nullptr;
  calcuv = src->m_pVertUV != nullptr;
  calcnorm = src->m_pVertNorm != nullptr;
  calcalpha = src->m_pVertAlpha != nullptr;
  if (calccolor) mesh->SetVertColor(GrownCopy(src->m_pVertColor, nv, vcap), vcap, 0);
  if (calcuv) mesh->SetVertUV(GrownCopy(src->m_pVertUV, nv, vcap), vcap, 0);
  if (calcnorm) mesh->SetVertNorm(GrownCopy(src->m_pVertNorm, nv, vcap), vcap, 0);
  if (calcalpha) mesh->SetVertAlpha(GrownCopy(src->m_pVertAlpha, nv, vcap), vcap, 0);
  if (src->m_pTriNorm) mesh->SetTriNorm(GrownCopy(src->m_pTriNorm, nt, tcap), tcap, 0);
  // The counts are set to the filled entries and not to the capacity, so that the bounds below
  // leave out the spare ones.
  mesh->SetNumVert(nv);
  mesh->SetNumTri(nt);
  savemyuv = mesh->m_pVertUV;
  saveoriguv = src->m_pVertUV;
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  mesh->SetSubName("ClippingMesh");
  // An id of 0 means the cache did not take the mesh, so it is deleted here.
  const int32_t id = vkCache->AddEntry(mesh);
  if (!id) delete mesh;
  return id;
}

// The plane passes through all three points, and a point on it has distance 0. Swapping b and c
// turns the normal round, so the order of the arguments decides which side is positive.
void JQClipModel::CalcPlane(JQPlane &pl, const VKVect &a, const VKVect &b, const VKVect &c) {
  VKVect ab = b - a, ac = c - a, n;
  n.CrossProduct(ab, ac);
  n.Normalize();
  n.w = 0;
  pl.v = n;
  pl.d = n * b;
}

int JQClipModel::CalcClippingPlanes(const VKMatrix &m) {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!cam) return 0;
  VKRenderSystem *render = vkpGame->GetRenderSystem();
  const float ax = render ? render->GetAspectX() : 1.0f;
  const float ay = render ? render->GetAspectY() : 1.0f;
  const VKMatrix K = cam->GetAbsMatrix();
  VKMatrix V, Q;
  V.Invert(K);
  V.ScaleR(ax, -ay, 1.0f);
  // V leads from the world into the view, with the aspect scaling applied; Q leads back. The eye
  // and the four corners are thus written as simple view coordinates and carried into the world.
  Q.Invert(V);
  VKVect E, A, B, G, D;
  Q.Trf(VKVect{0, 0, 0, 0}, E);
  Q.Trf(VKVect{-1, -1, 1.0025f, 0}, A);
  Q.Trf(VKVect{1, -1, 1.0025f, 0}, B);
  Q.Trf(VKVect{-1, 1, 1.0025f, 0}, G);
  Q.Trf(VKVect{1, 1, 1.0025f, 0}, D);
  // Position and direction are kept in world space for GetDepth, so they are stored before the
  // corners move into the model's space.
  campos = E;
  camdir = K.vz;
  camdir.Normalize();
  // Into the model's own space.
  VKMatrix inv;
  inv.Invert(m);
  for (VKVect *p : {&E, &A, &B, &G, &D}) inv.Trf(*p, *p);
  // Each plane holds the eye and two neighbouring corners, ordered so that the inside of the view
  // has positive distances. In model space the vertices and the sphere can be tested without
  // transforming them.
  CalcPlane(plleft, E, A, G);
  CalcPlane(plup, E, B, A);
  CalcPlane(plright, E, D, B);
  CalcPlane(pldown, E, G, D);
  return 1;
}

void JQClipModel::SetHidden(int hidden) {
  VKBrick *owner = GetOwner();
  if (!owner || (myprops && myprops->dontchangerenderflag)) return;
  if (hidden)
    owner->SetFlag(VKF_HIDDEN);
  else
    owner->ClrFlag(VKF_HIDDEN);
}

void JQClipModel::RestoreHidden() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKBrickProps *t = owner->GetProps();
  // Goes back to the template's own setting instead of just clearing the flag, so a model hidden
  // by its template stays hidden.
  SetHidden(t && (t->m_nFlags & VKF_HIDDEN));
}

// Source vertices use the distances ClipMesh has stored; vertices made by a cut have index -1 and
// are measured from their position.
float JQClipModel::Distance(const JQClipBuf &p, int k) const {
  if (p.i >= 0 && p.i < clip4num) return Component(clip4[p.i].d, k);
  return Dist(*clipplanes[k], p.v);
}

// Outside mode 2, a positive result is the number of source vertices outside the view and means
// that dst holds the cut mesh. Execute shows the original for 0 and for -1. In mode 2 the result
// comes from the sphere alone: -1 outside, 0 inside, 1 crossing.
int JQClipModel::ClipMesh(VKMesh *src, VKMesh *dst) {
  if (!src) return -1;
  // 1. The bounding sphere, enlarged by half its radius, against each plane.
  const VKSphere &sph = src->GetBoundingSphere();
  const float r = sph.r;
  int result = 0;
  for (JQPlane *pl : {&plup, &pldown, &plleft, &plright}) {
    // With r = 2, a centre distance of 5 gives 2 and is inside, 1 gives -2 and crosses the plane,
    // and -4 gives -7, which is below -6 and so outside.
    float s = sph.c * pl->v - pl->d - 1.5f * r;
    if (s < -3.0f * r) {
      result = -1;
      break;
    }
    if (s < 0.0f) result = 1;
  }
  const int32_t mode = Mode();
  // Returns before the hidden flag is touched, since in this mode the meshes tested belong to
  // other models than the owner.
  if (mode == 2) return result;
  if (result == -1)
    SetHidden(1);
  else
    RestoreHidden();
  // A sphere wholly inside needs no cutting either, so it also gives -1 and the original is shown.
  if (result != 1 || mode == 1 || !dst) return -1;

  // 2. Every source vertex against the four planes.
  const int32_t nv = src->GetNumVert();
  if (nv > clip4num) {
    delete[] clip4;
    clip4num = nv;
    clip4 = new JQClip4[(size_t)nv];
  }
  int32_t outside = 0;
  for (int32_t i = 0; i < nv; i++) {
    const VKVect &p = src->m_pVertPos[i];
    JQClip4 &c = clip4[i];
    c.d = VKVect{Dist(plleft, p), Dist(plup, p), Dist(plright, p), Dist(pldown, p)};
    c.clip = (c.d.x < 0 ? JQCLIP_LEFT : 0) | (c.d.y < 0 ? JQCLIP_UP : 0) | (c.d.z < 0 ? JQCLIP_RIGHT : 0) |
             (c.d.w < 0 ? JQCLIP_DOWN : 0);
    if (c.clip) outside++;
  }
  if (!outside) return 0;

  // 3. The cut mesh: copied vertices first, new ones after them.
  // Only the clip mesh has the room for the cut; its first vertices are
  // the source's.
  if (dst != mymesh || nv > capvert) return -1;
  const int32_t vcap = capvert, tcap = captri;
  const bool uv = calcuv && dst->m_pVertUV && src->m_pVertUV;
  const bool col = calccolor && dst->m_pVertColor && src->m_pVertColor;
  const bool nrm = calcnorm && dst->m_pVertNorm && src->m_pVertNorm;
  const bool alp = calcalpha && dst->m_pVertAlpha && src->m_pVertAlpha;
  // The source vertices keep their indices and new ones follow after them, so uncut triangles can
  // be copied without renumbering. The triangle list is rebuilt from the start.
  int32_t vcount = nv, tcount = 0;
  // A plane adds at most one corner to a convex polygon, so a triangle has at most 7 after four
  // planes. The two rows take turns as input and output.
  JQClipBuf buf[2][12];
  const int32_t nset = std::min(src->GetNumTriSet(), dst->GetNumTriSet());
  for (int32_t s = 0; s < nset; s++) {
    const VKTriSet &from = src->m_pTriSet[s];
    VKTriSet &to = dst->m_pTriSet[s];
    to.m_nFirstTri = tcount;
    bool fanned = false;
    int32_t emitted = 0;
    for (int32_t ti = from.m_nFirstTri; ti < from.m_nFirstTri + from.m_nNumTri; ti++) {
      if (ti < 0 || ti >= src->GetNumTri()) continue;
      const VKTriangle &tr = src->m_pTri[ti];
      const int32_t idx[3] = {tr.v1, tr.v2, tr.v3};
      if (idx[0] < 0 || idx[0] >= nv || idx[1] < 0 || idx[1] >= nv || idx[2] < 0 || idx[2] >= nv) continue;
      const int32_t fa = clip4[idx[0]].clip, fb = clip4[idx[1]].clip, fc = clip4[idx[2]].clip;
      // Three corners outside the same planes cannot reach the view. Triangles whose flags differ
      // but which still lie outside go through the cutting and come out with no corners.
      if (fa != 0 && fa == fb && fa == fc) continue;
      if ((fa | fb | fc) == 0) {
        if (tcount >= tcap) continue;
        dst->m_pTri[tcount] = tr;
        if (dst->m_pTriNorm && src->m_pTriNorm) dst->m_pTriNorm[tcount] = src->m_pTriNorm[ti];
        tcount++;
        emitted++;
        continue;
      }
      // Cut the triangle against each plane in turn.
      int cur = 0, n = 3;
      for (int k = 0; k < 3; k++) {
        JQClipBuf &b = buf[0][k];
        const int32_t i = idx[k];
        b = JQClipBuf();
        b.v = src->m_pVertPos[i];
        b.i = i;
        if (uv) b.t = src->m_pVertUV[i];
        if (col) {
          const VKColorRGB &c = src->m_pVertColor[i];
          b.c = VKColorRGB{CutByte(c.r), CutByte(c.g), CutByte(c.b), CutByte(c.a)};
        }
        if (nrm) b.n = src->m_pVertNorm[i];
        if (alp) b.a = src->m_pVertAlpha[i];
      }
      for (int k = 0; k < 4 && n > 0; k++) {
        const JQClipBuf *in = buf[cur];
        JQClipBuf *out = buf[cur ^ 1];
        int m = 0;
        for (int j = 0; j < n; j++) {
          // Each corner is paired with the one before it, and the first with the last, so that the
          // closing edge is cut as well.
          const JQClipBuf &P = in[j == 0 ? n - 1 : j - 1];
          const JQClipBuf &C = in[j];
          const float dP = Distance(P, k), dC = Distance(C, k);
          const bool pin = dP >= 0.0f, cin = dC >= 0.0f;
          if (pin != cin && m < 12) {
            // The distances have different signs, so the divisor is not zero. With dP = 3 and dC =
            // -1 the cut lies at t = 0.75, three quarters of the way from P to C.
            const float t = dP / (dP - dC);
            JQClipBuf &x = out[m++];
            x = JQClipBuf();
            x.v = P.v + (C.v - P.v) * t;
            x.v.w = 0;
            x.t = VKTexPos{P.t.u - (P.t.u - C.t.u) * t, P.t.v - (P.t.v - C.t.v) * t};
            x.c = VKColorRGB{CutChannel(P.c.r, C.c.r, t), CutChannel(P.c.g, C.c.g, t), CutChannel(P.c.b, C.c.b, t),
                             CutChannel(P.c.a, C.c.a, t)};
            x.n = P.n - (P.n - C.n) * t;
            // A blend of two unit normals is generally shorter than one, so its length is
            // restored.
            x.n.Normalize();
            x.n.w = 0;
            x.a = P.a - (P.a - C.a) * t;
            // Marks the corner as new: Distance measures it afresh, and it gets a vertex slot
            // further down.
            x.i = -1;
          }
          if (cin && m < 12) out[m++] = C;
        }
        n = m;
        cur ^= 1;
      }
      if (n < 3) continue;
      // The fan must fit the clip mesh as a whole, or it is left out.
      int32_t fresh = 0;
      for (int j = 0; j < n; j++)
        if (buf[cur][j].i < 0) fresh++;
      if (vcount + fresh > vcap || tcount + (n - 2) > tcap) continue;
      // Only new corners are written. Each takes the next free slot, and its index is stored back
      // in the buffer for the fan below.
      for (int j = 0; j < n; j++) {
        JQClipBuf &b = buf[cur][j];
        if (b.i >= 0) continue;
        dst->m_pVertPos[vcount] = b.v;
        if (uv) dst->m_pVertUV[vcount] = b.t;
        if (col) dst->m_pVertColor[vcount] = b.c;
        if (nrm) dst->m_pVertNorm[vcount] = b.n;
        if (alp) dst->m_pVertAlpha[vcount] = b.a;
        b.i = vcount++;
      }
      // All triangles share corner 0: five corners give 0-1-2, 0-2-3 and 0-3-4. Keeping the corner
      // order keeps the facing of the source triangle.
      for (int j = 1; j + 1 < n; j++) {
        dst->m_pTri[tcount] = VKTriangle{buf[cur][0].i, buf[cur][j].i, buf[cur][j + 1].i};
        // A piece lies in its triangle's plane.
        if (dst->m_pTriNorm && src->m_pTriNorm) dst->m_pTriNorm[tcount] = src->m_pTriNorm[ti];
        tcount++;
        emitted++;
      }
      fanned = true;
    }
    to.m_nNumTri = emitted;
    // New vertices lie after all of the source's, so the range of a set with cuts must stretch
    // from its first vertex to the last one added. Vertices of other sets in between are included.
    to.m_nNumVert = fanned ? vcount - to.m_nFirstVert : from.m_nNumVert;
  }
  dst->SetNumVert(vcount);
  dst->SetNumTri(tcount);
  if (tcount == 0) {
    SetHidden(1);
    return 0;
  }
  dst->CalcBoundingSphere();
  return outside;
}

// Expects campos and camdir from the latest CalcClippingPlanes. The nearest and farthest vertices
// are picked by squared distance in model space, and only those two are measured in the world.
int JQClipModel::GetDepth(VKMesh *mesh, const VKMatrix &m, float &near, float &far) {
  if (!mesh || mesh->GetNumVert() <= 0) return 0;
  VKMatrix inv;
  inv.Invert(m);
  VKVect e;
  inv.Trf(campos, e);
  float dmin = 9.9e9f, dmax = 0.0f;
  int32_t imin = -1, imax = -1;
  for (int32_t i = 0; i < mesh->GetNumVert(); i++) {
    const VKVect d = mesh->m_pVertPos[i] - e;
    const float q = d.GetLength2();
    if (q < dmin) {
      dmin = q;
      imin = i;
    }
    if (q > dmax) {
      dmax = q;
      imax = i;
    }
  }
  auto depth = [&](int32_t i) {
    VKVect w;
    m.Trf(mesh->m_pVertPos[i], w);
    const VKVect d = w - campos;
    // A vertex behind the camera counts as 0.1 away, which keeps the depth positive.
    return d * camdir < 0.0f ? 0.1f : d.GetLength();
  };
  near = imin >= 0 ? depth(imin) : 9.9e9f;
  far = imax >= 0 ? depth(imax) : 0.1f;
  return 1;
}

void JQClipModel::Execute() {
  if (Mode() == 2) {
    VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
    if (!cam) return;
    float near = 9999999.0f, far = -9999999.0f;
    int found = 0;
    VKBrickProps *root = vkpGame->GetMapRoot();
    const int32_t modelType = VKModel::Factory()->m_nType;
    for (VKBrickProps *t = root; t; t = t->GetNextPO(root)) {
      if (!t->IsDerivedFrom(modelType)) continue;
      VKModelProps *mp = static_cast<VKModelProps *>(t);
      VKMesh *mesh = mp->GetMesh();
      if (!(mp->m_RenderSetting & VKRS_ZTEST) || !mesh) continue;
      VKMatrix m;
      t->CopyAbsMatrix(m);
      float n = 0, f = 0;
      // Must come first for each model: ClipMesh reads the planes and GetDepth the camera values
      // that it sets.
      if (!CalcClippingPlanes(m)) continue;
      if (ClipMesh(mesh, mesh) >= 0 && GetDepth(mesh, m, n, f)) {
        near = std::min(near, n);
        far = std::max(far, f);
        found = 1;
      }
    }
    // With no flagged model in view the planes stay as they are.
    if (!found) return;
    // near is a straight distance from the eye, and a point at the edge of the view lies less deep
    // along the view axis. A distance of 10 at a half angle of 60 degrees puts the plane at 5.
    cam->m_NearPlane = near * VKCos(cam->m_nFOV * 0.5f);
    cam->m_FarPlane = far;
    return;
  }
  if (!parentmesh || !parentmodel) return;
  if (!CalcClippingPlanes(GetOwner()->GetAbsMatrix())) return;
  const int r = ClipMesh(parentmesh, mymesh);
  // Chosen anew on each run, so a cut from an earlier run is not left showing once the model is
  // back inside the view.
  parentmodel->m_3dModelID.m_ID.Change(r >= 1 && mymesh ? mymeshid.GetID() : parentmeshid.GetID());
}
