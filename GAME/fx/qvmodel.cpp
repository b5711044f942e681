// Models built in code, the screen refraction model, mesh subdivision and
// the mesh modifier acts.
#include "GAME/fx/qvmodel.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "GAME/core/creaturekit.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmorani.h"
#include "VK/vkrender.h"
#include "VK/vktex.h"
#include "PS2/ps2ren.h"

namespace {



// Sine and cosine of an angle in radians through the shared table.

template <class T>
T *NewArray(int32_t n) {
  // The memory comes from the mesh allocator because the arrays are handed to a mesh or freed with
  // VKMesh::FreeArray. No constructors run on it, and a count below 1 gives null, which Made
  // accepts as success.
  return n >= 1 ? static_cast<T *>(VKMesh::AllocArray(sizeof(T) * (size_t)n)) : nullptr;
}

// Whether an array of n entries was made (none is needed for n below 1).
bool Made(const void *p, int32_t n) { return p || n < 1; }

}  // namespace

// --- shared helpers --------------------------------------------------------------------


VKBrick *QVCreateBrick(VKBrickFactory *factory) {
  // A missing factory, or one whose type is still 0, gives null, so callers must test the result.
  VKBrick *b = factory && factory->m_nType ? vkObjWizard.CreateBrick(factory->m_nType) : nullptr;
  // A brick that already has an id is not added to the list a second time.
  if (b && !b->GetID()) b->AddToList(VKBase::m_nStaticObjNum);
  return b;
}

float QVSin(float a) { return VKSin(a); }
float QVCos(float a) { return VKCos(a); }
// Truncation goes towards zero, so the sign is kept: 2.75 gives 0.75 and -2.75 gives -0.75.
float QVFrac(float x) { return x - (float)VKTruncToInt(x); }

// The draw is scaled to r and shifted down by half of it: with r = 4, a draw of 0.25 gives 1 - 2 =
// -1.
float QVCentred(float r) { return TRRandFrac() * r - r * 0.5f; }
float QVOneSided(float r) { return TRRandFrac() * r; }
// The test prevents a division by zero; for n = 0 no number is drawn, so the generator's sequence
// does not advance.
int32_t QVBelow(int32_t n) { return n != 0 ? VKNextRandom() % n : 0; }

float QVWrap2Pi(float a) {
  if (a < 0.0f) return a + VK_2PI;
  if (a >= VK_2PI) return a - VK_2PI;
  return a;
}

bool QVCameraWithin(const VKVect &p, float dist) {
  // A distance of 0 means no limit and not an empty range.
  if (dist == 0.0f) return true;
  const VKVect d = p - QVCameraPos();
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= dist;
}

// Turns a fractional rate into whole counts and carries the rest in frac, which the caller must
// keep between calls. With rate 2.25, raternd 0 and frac 0.9 the sum f is 1.15, so 3 is returned
// and 0.15 is carried.
int32_t QVDueCount(float rate, float raternd, float &frac) {
  int32_t k = VKTruncToInt(rate);
  const float f = (rate - (float)k) + QVOneSided(raternd) + frac;
  // One extra unit per call is the limit: when a large raternd lifts f to 2.4, frac keeps 1.4 and
  // the next call works off the remainder.
  if (f >= 1.0f) {
    frac = f - 1.0f;
    k++;
  } else {
    frac = f;
  }
  return k;
}

// The colour channels are scaled by s, while alpha is fixed at 128, the byte that Byte128 gives
// for 1.0.
VKColorRGB QVColorBytes(const VKColorRGBfl &c, float s) {
  return VKColorRGB{VKTruncToByte(s * c.r), VKTruncToByte(s * c.g), VKTruncToByte(s * c.b), 128};
}

int32_t QVGreyMaterial(float transparency, int smooth, int twosided) {
  if (!vkCache) return 0;
  VKMaterial *mat = new VKMaterial;
  mat->ambient.r = mat->ambient.g = mat->ambient.b = 128;
  mat->diffuse.r = mat->diffuse.g = mat->diffuse.b = 128;
  mat->selfillum = 1.0f;
  mat->transparency = transparency;
  mat->smooth = smooth;
  mat->twosided = twosided;
  int32_t id = vkCache->AddEntry(mat);
  // An id of 0 means that the cache did not take the material, so it still belongs to this
  // function and is deleted here. The caller gets 0 and must leave its slot as it is.
  if (!id) delete mat;
  return id;
}

// The camera brick is preferred; without one the game's own camera matrix serves, and without a
// game the origin.
VKVect QVCameraPos() {
  if (vkpGame && vkpGame->m_pCamera) return vkpGame->m_pCamera->GetAbsMatrix().t;
  return vkpGame ? vkpGame->mtxCamera.t : VKVect{};
}

// --- the run-time built model -----------------------------------------------------------

QVVirtualModelFactory QVVirtualModelFactoryInstance("QVVirtualModel", &VKModelFactoryInstance);
VK_PROP(QVVirtualModel, VKPropIntList, m_RenderType)

VKBrickFactory *QVVirtualModel::GetBrickFactory() { return &QVVirtualModelFactoryInstance; }
VKBrickFactory *QVVirtualModel::Factory() { return &QVVirtualModelFactoryInstance; }

QVVirtualModel::QVVirtualModel() {
  m_RenderType = 0;
  m_RenderSetting = VKRS_UNREAD_40 | VKRS_ZTEST;
  m_DynamicLights = 0;
  m_StaticLights = 0;
}

QVVirtualModel::~QVVirtualModel() {
  if (VKMesh *mesh = GetMesh()) {
    mesh->MorphVertPos(f_pVertPos);
    mesh->MorphVertNorm(f_pVertNorm);
    mesh->MorphVertUV(f_pVertUV);
    mesh->MorphVertColor(f_pVertRGB);
    mesh->MorphTri(f_pTri);
    mesh->MorphTriNorm(f_pTriNorm);
  }
}

// The order matters: CreateModell reads the counts and the m_Alloc flags, so they must be set
// before this call, and the bounds are measured from vertex positions, so they come after the
// build step.
void QVVirtualModel::Init() {
  CreateModell();
  // A mesh the model did not make (its template's, from level data) is
  // shared: nothing is built into it and its bounds stay.
  if (!OwnMesh()) return;
  BuildModell();
  CalcBounding();
}

// The test for a non-zero m_BuiltMesh matters for a model without a mesh: both ids are then 0 and
// would otherwise compare equal.
bool QVVirtualModel::OwnMesh() const { return m_BuiltMesh && GetMeshID() == m_BuiltMesh; }

// The arrays already handed to the mesh go with it, so the member pointers and their f_ records
// are nulled together; a pointer left standing would refer to freed memory. The counts are kept
// and used for the report.
void QVVirtualModel::NoMesh(VKMesh *mesh, int32_t ntri) {
  delete mesh;
  m_pVertPos = f_pVertPos = m_pVertNorm = f_pVertNorm = m_pTriNorm = f_pTriNorm = nullptr;
  m_pVertUV = f_pVertUV = nullptr;
  m_pVertRGB = f_pVertRGB = nullptr;
  m_pVertAlpha = f_pVertAlpha = nullptr;
  m_pTri = f_pTri = nullptr;
  m_pStrip = f_pStrip = nullptr;
  m_pTriSet = nullptr;
  m_pVisMap = nullptr;
  TRNoMesh(GetBrickFactory()->GetClassName(), GetID(), m_NumVert, ntri);
}

// The shared last step of both CreateModell forms. Until the cache has accepted the mesh this code
// owns it, which is why a refusal goes through NoMesh; afterwards the model works through the id.
void QVVirtualModel::InstallMesh(VKMesh *mesh, VKCacheID *mats) {
  int32_t id = vkCache ? vkCache->AddEntry(mesh) : 0;
  if (!id) {
    NoMesh(mesh, m_NumTri > 0 ? m_NumTri : 0);
    return;
  }
  // Recorded so that OwnMesh can later tell this mesh from one that came from elsewhere.
  m_BuiltMesh = id;
  SetMesh(id);
  if (VKModelProps *props = GetModelProps()) props->SetMesh(id);
  // The mesh has already taken over the mats table, so changing a slot here changes the mesh's
  // material. A slot whose grey material could not be made stays unchanged.
  for (int32_t i = 0; i < m_NumMaterial; i++)
    if (int32_t mid = QVGreyMaterial(m_Transparency, 1, 1)) mats[i].Change(mid);
}

// Allocates the arrays that the counts and m_Alloc ask for and hands them to a new mesh. With no
// vertices nothing is made, and Init then stops at its OwnMesh test.
void QVVirtualModel::CreateModell() {
  if (m_NumVert <= 0) return;
  VKMesh *mesh = new VKMesh;
  // The non-throwing new returns null on failure, so this table is judged by Made like the mesh
  // arrays.
  VKCacheID *mats = m_NumMaterial > 0 ? new (std::nothrow) VKCacheID[(size_t)m_NumMaterial] : nullptr;
  m_pTriSet = m_NumTriSet > 0 ? new (std::nothrow) VKTriSet[(size_t)m_NumTriSet] : nullptr;
  m_pVertPos = NewArray<VKVect>(m_NumVert);
  // The last argument 0 hands the table over instead of copying it. After a failed allocation the
  // count is passed as 0, so the mesh does not claim entries it lacks.
  mesh->SetMats(mats, mats ? m_NumMaterial : 0, 0);
  mesh->SetTriSet(m_pTriSet, m_pTriSet ? m_NumTriSet : 0, 0);
  mesh->SetVertPos(m_pVertPos, m_NumVert, 0);
  // Negative counts are treated as 0, which Made accepts as nothing needed.
  const int32_t ntri = m_NumTri > 0 ? m_NumTri : 0;
  const int32_t nstrip = m_StripSize > 0 ? m_StripSize : 0;
  m_pTri = nullptr;
  m_pStrip = nullptr;
  m_pVertNorm = m_pTriNorm = nullptr;
  m_pVertUV = nullptr;
  m_pVertRGB = nullptr;
  m_pVertAlpha = nullptr;
  m_pVisMap = nullptr;
  // Every array the counts ask for is made, or no mesh at all.
  bool made = Made(mats, m_NumMaterial) && Made(m_pTriSet, m_NumTriSet) && m_pVertPos;
  auto make = [&](int32_t flag, auto *&member, int32_t n, auto set) {
    using T = std::remove_reference_t<decltype(*member)>;
    // A channel that was not asked for keeps the null set above and does not count as a failure.
    if (!(m_Alloc & flag)) return;
    // The array goes to the mesh whether or not an earlier one failed, so a single delete in
    // NoMesh releases everything made so far.
    member = NewArray<T>(n);
    (mesh->*set)(member, n, 0);
    made = made && Made(member, n);
  };
  make(QVALLOC_TRI, m_pTri, ntri, &VKMesh::SetTri);
  make(QVALLOC_STRIP, m_pStrip, nstrip, &VKMesh::SetStrip);
  make(QVALLOC_VERTNORM, m_pVertNorm, m_NumVert, &VKMesh::SetVertNorm);
  make(QVALLOC_TRINORM, m_pTriNorm, ntri, &VKMesh::SetTriNorm);
  make(QVALLOC_UV, m_pVertUV, m_NumVert, &VKMesh::SetVertUV);
  make(QVALLOC_COLOR, m_pVertRGB, m_NumVert, &VKMesh::SetVertColor);
  make(QVALLOC_ALPHA, m_pVertAlpha, m_NumVert, &VKMesh::SetVertAlpha);
  // The visibility map is the mesh's: it goes with the mesh. Its bytes are
  // cleared so that nothing ever reads undefined memory.
  if ((m_Alloc & QVALLOC_VISMAP) && ntri > 0) {
    mesh->SetVisMap(m_pVisMap = new (std::nothrow) unsigned char[(size_t)ntri]());
    made = made && m_pVisMap;
  }
  if (!made) return NoMesh(mesh, ntri);
  // The f_ members record the arrays as created, separately from the m_ members that the building
  // code works with.
  f_pTri = m_pTri;
  f_pVertPos = m_pVertPos;
  f_pVertNorm = m_pVertNorm;
  f_pTriNorm = m_pTriNorm;
  f_pVertUV = m_pVertUV;
  f_pVertRGB = m_pVertRGB;
  f_pVertAlpha = m_pVertAlpha;
  // Must follow the recording: when the cache refuses the mesh, NoMesh clears these records again.
  InstallMesh(mesh, mats);
}

// Variant for arrays supplied by the caller. It does not fill the m_ array members; UpdateMembers
// can read them back from the mesh. The supplied arrays must stay valid for as long as the mesh
// reads them.
void QVVirtualModel::CreateModell(VKVect *pos, VKVect *norm, VKTexPos *uv, VKColorRGB *rgb, float *alpha,
                                  VKTriangle *tri, int16_t *strip, VKVect *trinorm, unsigned char *) {
  if (m_NumVert <= 0) return;
  VKMesh *mesh = new VKMesh;
  VKCacheID *mats = m_NumMaterial > 0 ? new (std::nothrow) VKCacheID[(size_t)m_NumMaterial] : nullptr;
  VKTriSet *sets = m_NumTriSet > 0 ? new (std::nothrow) VKTriSet[(size_t)m_NumTriSet] : nullptr;
  mesh->SetMats(mats, mats ? m_NumMaterial : 0, 0);
  mesh->SetTriSet(sets, sets ? m_NumTriSet : 0, 0);
  const int32_t ntri = m_NumTri > 0 ? m_NumTri : 0;
  const int32_t nstrip = m_StripSize > 0 ? m_StripSize : 0;
  bool made = Made(mats, m_NumMaterial) && Made(sets, m_NumTriSet);
  // A caller's array is read by the mesh without becoming its own; an array
  // made here is the mesh's and is recorded.
  auto give = [&](auto *given, auto *&record, int32_t n, auto set, auto morph) {
    using T = std::remove_pointer_t<decltype(given)>;
    // The set call with null tells the mesh the count without giving it an array, and the morph
    // call then points it at the caller's data. Handing the array to the set call directly would
    // make the mesh its owner.
    if (given) {
      (mesh->*set)(nullptr, n, 0);
      (mesh->*morph)(given);
      return;
    }
    record = NewArray<T>(n);
    (mesh->*set)(record, n, 0);
    made = made && Made(record, n);
  };
  // Positions are handled without a flag. The other channels depend on their bit in m_Alloc, so a
  // supplied array whose bit is missing is ignored.
  give(pos, f_pVertPos, m_NumVert, &VKMesh::SetVertPos, &VKMesh::MorphVertPos);
  if (m_Alloc & QVALLOC_TRI) give(tri, f_pTri, ntri, &VKMesh::SetTri, &VKMesh::MorphTri);
  if (m_Alloc & QVALLOC_STRIP) give(strip, f_pStrip, nstrip, &VKMesh::SetStrip, &VKMesh::MorphStrip);
  if (m_Alloc & QVALLOC_VERTNORM) give(norm, f_pVertNorm, m_NumVert, &VKMesh::SetVertNorm, &VKMesh::MorphVertNorm);
  if (m_Alloc & QVALLOC_TRINORM) give(trinorm, f_pTriNorm, ntri, &VKMesh::SetTriNorm, &VKMesh::MorphTriNorm);
  if (m_Alloc & QVALLOC_UV) give(uv, f_pVertUV, m_NumVert, &VKMesh::SetVertUV, &VKMesh::MorphVertUV);
  if (m_Alloc & QVALLOC_COLOR) give(rgb, f_pVertRGB, m_NumVert, &VKMesh::SetVertColor, &VKMesh::MorphVertColor);
  if (m_Alloc & QVALLOC_ALPHA) give(alpha, f_pVertAlpha, m_NumVert, &VKMesh::SetVertAlpha, &VKMesh::MorphVertAlpha);
  // The mesh frees only what it made: the caller's arrays stay the caller's.
  if (!made) return NoMesh(mesh, ntri);
  InstallMesh(mesh, mats);
}

// Takes the array pointers from the mesh as it is now and makes them the recorded f_ set as well.
// Pointers fetched earlier must not be used once the mesh has changed its arrays.
void QVVirtualModel::UpdateMembers() {
  VKMesh *mesh = GetMesh();
  if (!mesh) return;
  m_pVertPos = mesh->m_pVertPos;
  m_pVertNorm = mesh->m_pVertNorm;
  m_pVertUV = mesh->m_pVertUV;
  m_pVertRGB = mesh->m_pVertColor;
  m_pVertAlpha = mesh->m_pVertAlpha;
  m_pTriSet = mesh->m_pTriSet;
  m_pTri = mesh->m_pTri;
  m_pStrip = mesh->m_pStrip;
  m_pTriNorm = mesh->m_pTriNorm;
  m_pVisMap = mesh->m_pVisMap;
  f_pTri = m_pTri;
  f_pVertPos = m_pVertPos;
  f_pVertNorm = m_pVertNorm;
  f_pTriNorm = m_pTriNorm;
  f_pVertUV = m_pVertUV;
  f_pVertRGB = m_pVertRGB;
  f_pVertAlpha = m_pVertAlpha;
}

void QVVirtualModel::CalcBounding() {
  VKMesh *mesh = GetMesh();
  if (!mesh) return;
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  // Render builds its extent from this radius, so the bounds have to be recalculated when vertices
  // move further out.
  m_BoundingRad = mesh->m_Sphere.r;
}

void QVVirtualModel::Render(VKMatrix &m) {
  VKMesh *mesh = GetMesh();
  VKRenderSystem *rs = VKGetRenderSystem();
  if (!mesh || !rs) return;
  float r = m_BoundingRad;
  // The cases below may turn the model to face the camera, so the extent is a cube of the bounding
  // radius, which holds the mesh in whatever direction it is turned.
  mesh->m_Extent = VKBox{-r, -r, -r, r, r, r};
  VKMatrix D = m;
  switch ((int32_t)m_RenderType) {
    case 0:
      // The brick keeps its own orientation and gets the model's scale and a turn about z.
      D.Scale(m_Scalex, m_Scaley, m_Scalez);
      D.ZRot(m_Angle);
      break;
    case 1:
      // The camera's axes with the brick's position: the model stays parallel to the screen
      // wherever it stands.
      D = vkpGame ? vkpGame->mtxCamera : m;
      D.t = m.t;
      D.Scale(m_Scalex, m_Scaley, m_Scalez);
      D.ZRot(m_Angle);
      break;
    case 2: {
      // The model turns about one fixed axis. X is the brick's z axis laid flat, Y is
      // perpendicular to both X and the direction to the camera, and Z completes the set, so the
      // model rolls around X as the camera moves. The scale members are not applied here.
      VKVect d = QVCameraPos() - m.t;
      VKVect X = m.vz;
      X.y = 0.0f;
      X.Normalize();
      VKVect Y, Z;
      Y.CrossProduct(d, X);
      Y.Normalize();
      Z.CrossProduct(X, Y);
      D.vx = X;
      D.vy = Y;
      D.vz = Z;
      D.t = m.t;
      D.ZRot(m_Angle);
      break;
    }
    case 4: {
      D = vkpGame ? vkpGame->mtxCamera : m;
      // The z axis runs from the camera to the brick, so the model faces the eye itself; in case 1
      // it faces the screen plane, which differs towards the edges of the view.
      VKVect z = GetAbsMatrix().t - D.t;
      z.Normalize();
      D.vz.x = z.x, D.vz.y = z.y, D.vz.z = z.z;
      D.BuildFromZY();
      D.t = m.t;
      D.Scale(m_Scalex, m_Scaley, m_Scalez);
      D.ZRot(m_Angle);
      break;
    }
    default:  // 3 and any other value: the brick's matrix as it is
      break;
  }
  rs->RenderModel(this, D);
}

// --- screen refraction -------------------------------------------------------------------

QVPredatorModelFactory QVPredatorModelFactoryInstance("QVPredatorModel", &VKModelFactoryInstance);
VK_REGISTER_FIELDS(QVPredatorModel, QV_PREDATOR_FIELDS)

VKBrickFactory *QVPredatorModel::GetBrickFactory() { return &QVPredatorModelFactoryInstance; }
VKBrickFactory *QVPredatorModel::Factory() { return &QVPredatorModelFactoryInstance; }

QVPredatorModel::QVPredatorModel() { QV_PREDATOR_FIELDS(VK_FIELD_DEFAULT) }
QVPredatorModelProps::QVPredatorModelProps() { QV_PREDATOR_FIELDS(VK_FIELD_DEFAULT) }

// The exponent is held between 6 and 10, so the side lies between 64 and 1024: 8 gives 256 and 3
// gives 64. The lower limit keeps side / 64 in WriteRecord at 1 or more.
int32_t QVPredatorModel::Side() const {
  int32_t l = m_buffersizelog2;
  if (l < 6) l = 6;
  if (l > 10) l = 10;
  return 1 << l;
}

void QVPredatorModel::CalcBounding() {
  VKMesh *mesh = GetMesh();
  if (!mesh) return;
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
  m_boundingrad = mesh->m_Sphere.r;
}

// Fills in the hardware record of the render target. Render calls it with false in each drawn
// frame to renew size and format, while Init calls it once with true to set the blur, dither and
// flag values too.
void QVPredatorModel::WriteRecord(bool all) {
  VKTexture *tex = VKTextureOf(m_Texture.GetRes());
  VKRendTex *rt = tex ? static_cast<VKRendTex *>(tex->hwTex) : nullptr;
  if (!rt) return;
  int32_t side = Side();
  // The number of 64-wide blocks along a side, rounded up: 256 gives 255 / 64 + 1 = 4, and
  // size_tmem becomes 4 * 4 * 32 = 512.
  int32_t blocks = (side - 1) / 64 + 1;
  rt->mipp = nullptr;
  rt->mipmaps = 0;
  rt->width = rt->height = side;
  rt->tex.pfor = 10;
  rt->tex.bwid = side / 64;
  rt->tex.twid = rt->tex.thei = get_exp(side);
  rt->tex_body = nullptr;
  rt->size_tmem = blocks * blocks * 32;
  if (!all) return;
  rt->notexturebody = m_blur ? -1 : 1;
  rt->nodither = (uint8_t)(int32_t)m_nodither;
  rt->flags = 0;
}

void QVPredatorModel::Init(VKBrickProps *props) {
  if (props) VKBrick::Init(props);
  m_RenderSetting = m_RenderSetting | VKRS_TEXTURED;
  VKMesh *mesh = GetMesh();
  if (!mesh) return;
  // A mesh without a morph parent is the shared one. Render rewrites the texture coordinates in
  // place, so the model needs its own clone or other users of the mesh would change with it.
  if (!mesh->GetMorphParentID()) CloneMesh(0);
  // Fetched again because cloning gives the model a different mesh.
  mesh = GetMesh();
  int32_t n = mesh->m_nNumVert;
  // The mesh takes ownership of the array when SetVertUV accepts it; when it refuses, the array
  // must be freed here.
  if (VKTexPos *uv = NewArray<VKTexPos>(n))
    if (!mesh->SetVertUV(uv, n, 0)) VKMesh::FreeArray(uv);
  // The render target: a packed image of the header alone.
  int32_t side = Side();
  VKTexture *tex = new VKTexture;
  uint8_t *image = VKTexture::AllocZipTex(16);
  const uint32_t header[4] = {(uint32_t)side, (uint32_t)side, 0xA000Au, 0u};
  std::memcpy(image, header, sizeof header);
  tex->SetZipTex(image, 16);
  tex->width = tex->height = side;
  int32_t tid = vkCache ? vkCache->AddEntry(tex) : 0;
  if (!tid) {
    delete tex;
  } else {
    m_Texture.Change(tid);
    // Creating the texture comes before WriteRecord at the end, which returns without doing
    // anything while the texture has no hardware record.
    if (VKRenderSystem *rs = VKGetRenderSystem()) rs->CreateTexture(tex);
    if (VKMaterial *mat = mesh->GetMaterial(0)) {
      // The old phases are removed first, so that the render target becomes the material's first
      // phase and is not added behind another texture.
      mat->DeletePhases();
      mat->SetNextPhase(tid);
    }
  }
  CalcBounding();
  WriteRecord(true);
}

namespace {

// powf of a base that is not below 0; a negative base (a point outside the
// radius a falloff is measured against) counts as 0.
float PowBase(float base, float e) { return base > 0.0f ? powf(base, e) : (base == 0.0f ? powf(0.0f, e) : 0.0f); }

}  // namespace

// Gives each vertex the texture coordinate of its own place on the screen plus a displacement
// chosen by m_type, so the model shows the picture behind it distorted. Without a camera the
// coordinates stay as they are and the model is still drawn.
void QVPredatorModel::Render(VKMatrix &m) {
  VKRenderSystem *rs = VKGetRenderSystem();
  VKMesh *mesh = GetMesh();
  if (!rs || !mesh) return;
  VKBrick *camera = vkpGame ? vkpGame->m_pCamera : nullptr;
  VKMatrix W = m;
  if (camera) {
    const VKMatrix &Wc = camera->GetAbsMatrix();
    VKMatrix Wci;
    Wci.Invert(Wc);
    // The brick's local matrix is taken relative to the camera here, so the model travels with the
    // view.
    if (m_usecammtx) W.Multiply(mtx.m_Value, Wc);
    VKMatrix V;
    // V leads from model space to camera space, which the projection below needs.
    V.Multiply(W, Wci);
    // Half the aspect factors; y is negated because texture v grows downwards while the camera's y
    // grows upwards.
    const float ax = rs->GetAspectX() / 2.0f, ay = -rs->GetAspectY() / 2.0f;
    m_boundingrad = mesh->m_Sphere.r;
    WriteRecord(false);
    int32_t side = Side();
    // Moves the projected centre from 0 to the middle of the texture plus one texel: for a side of
    // 256 this is 0.5 + 0.00390625.
    const float ou = 0.5f + 1.0f / (float)side, ov = 0.5f + 1.0f / (float)side;
    const float t = (float)TRExecFrame() * m_frequency;
    const float A = m_amplitude, L = m_wavelength;
    auto project = [ax, ay](const VKVect &p) {
      // A depth of 0 projects to 0 instead of dividing by it.
      float iz = p.z != 0.0f ? 1.0f / p.z : 0.0f;
      return VKVect{p.x * iz * ax, p.y * iz * ay, p.z, 0.0f};
    };
    const VKVect c = project(V.t);
    // The bounding radius as seen on the screen: scaled by the length of the x axis and divided by
    // the depth of the model's centre. Types 4, 7 and 8 measure their falloff against it and test
    // it for 0.
    const float R = V.t.z != 0.0f ? m_boundingrad * V.vx.GetLength() * ax / V.t.z : 0.0f;
    VKTexPos *uv = mesh->m_pVertUV;
    const VKVect *pos = mesh->m_pVertPos;
    const int32_t type = m_type, nv = mesh->m_nNumVert;
    // These phases belong to type 2 and run on from one triangle set to the next without being
    // reset.
    float F = 0.0f, G = 0.0f;
    for (int32_t si = mesh->m_nNumTriSet - 1; uv && pos && si >= 0 && mesh->m_pTriSet; si--) {
      const VKTriSet &set = mesh->m_pTriSet[si];
      int32_t first = set.m_nFirstVert, count = set.m_nNumVert;
      // The 64-bit sum cannot wrap round, so a set with wild numbers is skipped and cannot index
      // past the vertices.
      if (first < 0 || count < 0 || (int64_t)first + count > nv) continue;
      for (int32_t k = 0; k < count; k++) {
        const int32_t i = first + k;
        const VKVect &P = pos[i];
        VKVect p;
        V.Trf(P, p);
        const VKVect s = project(p);
        float du = 0.0f, dv = 0.0f;
        bool plain = true;  // coordinate = projection + offset + displacement
        switch (type) {
          case 0: {
            // The phase depends on the distance from the model's origin, so the displacement runs
            // in rings.
            float f = P.GetLength() * L + t;
            du = A * VKSin(f);
            dv = A * VKCos(f);
            break;
          }
          case 1: {
            float a = P.x + t, b = P.z + t;
            // Six waves add up to a value between -6 and 6, and the factor pi / 6 maps this to a
            // phase between -pi and pi.
            float f = (VKSin(a) + VKCos(b) + VKSin(1.3f * a) + VKCos(1.11f * b) + VKSin(0.37f * a) + VKCos(0.41f * b)) *
                      (VK_PI / 6.0f);
            du = A * VKSin(f);
            dv = A * VKCos(f);
            break;
          }
          case 2: {
            du = A * VKSin(F + t);
            dv = A * VKCos(G + t);
            // The phase for the next vertex grows by the camera-space step towards it, so this
            // pattern depends on the order of the vertices. The last vertex of a set adds nothing.
            if (k + 1 < count) {
              VKVect q;
              V.Trf(pos[i + 1], q);
              VKVect d = q - p;
              F += (d.x - d.y - d.z) * L;
              G += (d.x + d.y + d.z) * L;
            }
            break;
          }
          case 3:
            // Type 3 and unknown types leave the coordinates as they stand.
            continue;
          case 4: {
            VKVect d{s.x - c.x, s.y - c.y, 0.0f, 0.0f};
            float r = sqrtf(d.x * d.x + d.y * d.y);
            // A point on the centre stays there (the zero vector normalises to itself).
            float pw = R != 0.0f ? PowBase(r / R, m_magnification) : 0.0f;
            float nx = r != 0.0f ? d.x / r : 0.0f, ny = r != 0.0f ? d.y / r : 0.0f;
            uv[i] = VKTexPos{c.x + nx * R * pw + ou, c.y + ny * R * pw + ov};
            plain = false;
            break;
          }
          case 5:
          case 6: {
            float M = m_magnification;
            // The falloff is 1 at depth 0 and one half at depth M. With M = 100, depth 100 and
            // m_power 2 the amplitude is a quarter of A.
            float fall = p.z + M != 0.0f ? M / (p.z + M) : 0.0f;
            float A5 = A * PowBase(fall, m_power);
            float x, z;
            if (type == 5) {
              float k1 = L != 0.0f ? 1.0f / L : 0.0f;
              x = k1 * P.x + t;
              z = k1 * P.z + t;
            } else {
              // Unlike type 5, the frequency changes with depth as well, and because t is added
              // before the scaling, the speed of the waves changes with it.
              float k1 = (L != 0.0f ? 1.0f / L : 0.0f) * PowBase(fall, m_freqpower);
              x = (P.x + t) * k1;
              z = (P.z + t) * k1;
            }
            // Two waves give a value between -2 and 2, so the factor pi / 2 again spans a phase
            // between -pi and pi.
            float w1 = (VKSin(0.79f * x) + VKCos(0.91f * z)) * (VK_PI / 2.0f);
            float w2 = (VKSin(1.31f * x) + VKCos(1.41f * z)) * (VK_PI / 2.0f);
            float w3 = (VKSin(1.23f * x) + VKCos(1.13f * z)) * (VK_PI / 2.0f);
            du = VKSin(w1) * A5 * 0.75f + VKSin(w2) * A5 * 0.5f + VKSin(w3) * A5 * 0.25f;
            dv = VKCos(w1) * A5 * 0.75f + VKCos(w2) * A5 * 0.5f + VKCos(w3) * A5 * 0.25f;
            break;
          }
          case 7: {
            VKVect d{s.x - c.x, s.y - c.y, 0.0f, 0.0f};
            float r = sqrtf(d.x * d.x + d.y * d.y);
            // A swirl: the turn equals m_magnification at the centre and, for a positive power,
            // drops to 0 at the rim. PowBase makes points outside R count as 0.
            float a = PowBase(R != 0.0f ? 1.0f - r / R : 0.0f, m_power) * m_magnification;
            float sa = VKSin(a), ca = VKCos(a);
            uv[i] = VKTexPos{c.x + (d.x * ca - d.y * sa) + ou, c.y + (d.x * sa + d.y * ca) + ov};
            plain = false;
            break;
          }
          case 8: {
            // The strength of the dent follows the swinging value m_amp, which is advanced after
            // the vertices are done.
            float S = m_amp * m_strength;
            float len = P.GetLength();
            float z2 = p.z + S * PowBase(R != 0.0f ? 1.0f - len / R : 0.0f, m_freqpower);
            float iz = z2 != 0.0f ? 1.0f / z2 : 0.0f;
            float f = len * L + t;
            float u = p.x * iz * ax + ou + A * S * VKSin(f);
            float v = p.y * iz * ay + ov + A * S * VKCos(f);
            // The shifted depth can throw a point far off the screen, so the coordinates are
            // clamped to the texture.
            uv[i] = VKTexPos{u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u), v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)};
            plain = false;
            break;
          }
          default:
            continue;
        }
        if (plain) uv[i] = VKTexPos{s.x + ou + du, s.y + ov + dv};
      }
      if (type == 7) m_magnification = m_magnification + m_frequency;
    }
  }
  // A damped spring, advanced once per Render call, with or without a camera. Starting from m_amp
  // 0, m_velocity 1, m_force 0.5 and m_smoothrate 0.1, m_amp becomes 1 and the velocity first 0.5,
  // then 0.45.
  if ((int32_t)m_type == 8) {
    m_amp += m_velocity;
    m_velocity = m_velocity - m_amp * m_force;
    m_velocity = m_velocity - m_velocity * m_smoothrate;
  }
  rs->RenderModel(this, W);
}

// --- subdivision ---------------------------------------------------------------------------

QVSubdivideFactory QVSubdivideFactoryInstance("QVSubdivide", VKModel::Factory);
VK_REGISTER_FIELDS(QVSubdivide, QV_SUBDIVIDE_FIELDS)

VKActFactory *QVSubdivide::GetActFactory() { return &QVSubdivideFactoryInstance; }
VKActFactory *QVSubdivide::Factory() { return &QVSubdivideFactoryInstance; }

QVSubdivide::QVSubdivide() { QV_SUBDIVIDE_FIELDS(VK_FIELD_DEFAULT) }
QVSubdivideProps::QVSubdivideProps() { QV_SUBDIVIDE_FIELDS(VK_FIELD_DEFAULT) }

void QVSubdivide::OnActivate() {
  VKModel *owner = VKAnimOwnerModel(this);
  VKMesh *parent = owner ? owner->GetMesh() : nullptr;
  // Both capacities are limited to kTRMeshMax before memory is requested for them.
  m_maxvertnum = TRBoundCount(this, "m_maxvertnum", m_maxvertnum, kTRMeshMax);
  m_maxtrinum = TRBoundCount(this, "m_maxtrinum", m_maxtrinum, kTRMeshMax);
  // Without capacities there is nothing to build: the act stays inert.
  if (!parent || !vkCache || m_maxvertnum < 1 || m_maxtrinum < 1) return;
  m_parentmeshid = owner->GetMeshID();
  // The holder keeps the parent mesh alive: the owner's handle moves to the new mesh below, yet
  // OnRender goes on reading the parent's vertices and triangles.
  m_parentmeshholder.Change(m_parentmeshid);
  m_NumMaterial = parent->m_nNumMaterial;
  m_NumTriSet = parent->m_nNumTriSet;
  VKMesh *mesh = new VKMesh;
  m_pTriSet = m_NumTriSet > 0 ? new VKTriSet[(size_t)m_NumTriSet] : nullptr;
  m_pVertPos = NewArray<VKVect>(m_maxvertnum);
  m_pTri = NewArray<VKTriangle>(m_maxtrinum);
  m_pVertUV = NewArray<VKTexPos>(m_maxvertnum);
  mesh->SetTriSet(m_pTriSet, m_NumTriSet > 0 ? m_NumTriSet : 0, 0);
  mesh->SetVertPos(m_pVertPos, m_maxvertnum, 0);
  mesh->SetTri(m_pTri, m_maxtrinum, 0);
  mesh->SetVertUV(m_pVertUV, m_maxvertnum, 0);
  // The last argument 1 copies the materials, since that table still belongs to the parent; the
  // arrays above are handed over with 0.
  mesh->SetMats(parent->m_idMats, m_NumMaterial, 1);
  const bool made = m_pVertPos && m_pTri && m_pVertUV && (m_pTriSet || m_NumTriSet < 1);
  if (!made) TRNoMesh("QVSubdivide", GetID(), m_maxvertnum, m_maxtrinum);
  // A failed allocation and a refusal by the cache both end as id 0, so one branch cleans up after
  // either.
  m_meshid = made ? vkCache->AddEntry(mesh) : 0;
  if (!m_meshid) {
    delete mesh;
    // The arrays went with the deleted mesh, so the act's pointers to them are cleared.
    m_pTriSet = nullptr;
    m_pVertPos = nullptr;
    m_pTri = nullptr;
    m_pVertUV = nullptr;
    return;
  }
  m_meshholder.Change(m_meshid);
  // The owner's handle alone changes: the template keeps its colours.
  owner->m_3dModelID.m_ID.Change(m_meshid);
  // The new arrays hold no geometry until OnRender runs, so the extent is taken from the parent
  // and not calculated.
  mesh->m_Extent = parent->m_Extent;
}

// Rebuilds the subdivided mesh from the parent for the current camera. Input triangles are copied
// into the fixed arrays and split there, and the counters start from 0 on each run, so nothing of
// the previous frame is reused.
void QVSubdivide::OnRender() {
  VKModel *owner = VKAnimOwnerModel(this);
  VKMesh *mesh = VKMeshOf(m_meshholder.GetRes());
  if (!owner || !mesh || (owner->m_nFlags & VKF_HIDDEN)) return;
  VKMesh *parent;
  if (owner->GetMeshID() != m_meshid) {
    // A mesh given to the owner since (by code or another act, which may
    // still write its arrays) is this frame's parent; it is kept alive
    // until another one takes its place.
    m_takenmesh.Change(owner->GetMeshID());
    parent = VKMeshOf(m_takenmesh.GetRes());
    owner->m_3dModelID.m_ID.Change(m_meshid);
  } else {
    parent = VKMeshOf(m_parentmeshholder.GetRes());
  }
  VKBrick *camera = vkpGame ? vkpGame->m_pCamera : nullptr;
  if (!parent || !camera || !parent->m_pVertPos || !parent->m_pTri || !parent->m_pTriSet) return;
  VKMatrix ci, V;
  ci.Invert(camera->GetAbsMatrix());
  V.Multiply(owner->GetAbsMatrix(), ci);
  m_pparentvert = parent->m_pVertPos;
  m_pparenttri = parent->m_pTri;
  m_pvert = m_pVertPos;
  m_ptri = m_pTri;
  m_vertnum = m_trinum = 0;
  // A mesh taken over from the owner may have a different number of sets than the m_pTriSet made
  // at activation, so the smaller number bounds the loop.
  const int32_t nsets = parent->m_nNumTriSet < m_NumTriSet ? parent->m_nNumTriSet : m_NumTriSet;
  // The sets share one vertex and one triangle array and are filled from the last to the first, so
  // when space runs out it is the lower-numbered sets that lose triangles.
  for (int32_t s = nsets - 1; s >= 0; s--) {
    const VKTriSet &from = parent->m_pTriSet[s];
    VKTriSet &to = m_pTriSet[s];
    to.m_nMaterial = from.m_nMaterial;
    to.m_nFirstVert = m_vertnum;
    to.m_nFirstTri = m_trinum;
    int32_t first = from.m_nFirstTri, count = from.m_nNumTri;
    // A set whose range leaves the parent's triangle list is treated as empty; the 64-bit sum
    // keeps the test itself from overflowing.
    if (first < 0 || count < 0 || (int64_t)first + count > parent->m_nNumTri) count = 0;
    for (int32_t t = first; t < first + count; t++) {
      // The three corner copies must fit.
      if (m_vertnum + 3 > m_maxvertnum) break;
      const VKTriangle &tri = m_pparenttri[t];
      // Corners are copied per triangle and not shared, which keeps the vertices of a set in one
      // unbroken run as m_nFirstVert and m_nNumVert require.
      const int32_t c3[3] = {tri.v1, tri.v2, tri.v3};
      if (c3[0] < 0 || c3[1] < 0 || c3[2] < 0 || c3[0] >= parent->m_nNumVert || c3[1] >= parent->m_nNumVert ||
          c3[2] >= parent->m_nNumVert)
        continue;
      const int32_t n = m_vertnum;
      VKVect q[3];
      bool nearPlane = false;
      for (int j = 0; j < 3; j++) {
        m_pVertPos[n + j] = m_pparentvert[c3[j]];
        V.Trf(m_pVertPos[n + j], q[j]);
        // Corners at or behind the eye are not split: their projection means nothing.
        if (!(q[j].z > 0.0001f)) nearPlane = true;
      }
      // The division waits until the depth of all three corners has been checked; z is kept
      // because Split needs it to place the midpoints.
      for (int j = 0; j < 3 && !nearPlane; j++) {
        q[j].x = q[j].x / q[j].z;
        q[j].y = q[j].y / q[j].z;
      }
      // Advanced before splitting, because Split appends its new vertices at m_vertnum and would
      // otherwise overwrite these corners.
      m_vertnum += 3;
      if (nearPlane)
        Emit(n, n + 1, n + 2);
      else
        ProcessTriangle(n, n + 1, n + 2, q[0], q[1], q[2]);
    }
    to.m_nNumVert = m_vertnum - to.m_nFirstVert;
    to.m_nNumTri = m_trinum - to.m_nFirstTri;
  }
  m_pvert = m_pVertPos + m_vertnum;
  m_ptri = m_pTri + m_trinum;
}

void QVSubdivide::ProcessTriangle(int32_t i0, int32_t i1, int32_t i2, VKVect a, VKVect b, VKVect c) {
  Split(i0, i1, i2, a, b, c, 0);
}

// A triangle that no longer fits is dropped without a message; the vertices it refers to stay in
// the array.
void QVSubdivide::Emit(int32_t i0, int32_t i1, int32_t i2) {
  if (m_trinum >= m_maxtrinum) return;
  m_pTri[m_trinum++] = VKTriangle{i0, i1, i2};
}

// Halves the longest edge on the screen and calls itself for the two parts, until that edge is
// short enough, no vertex is left or kMaxDepth is reached. One split adds one vertex and replaces
// one triangle by two. The corners a, b and c hold projected x and y but the true depth in z.
void QVSubdivide::Split(int32_t i0, int32_t i1, int32_t i2, const VKVect &a, const VKVect &b, const VKVect &c,
                        int depth) {
  auto len2 = [](const VKVect &p, const VKVect &q) {
    float dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
  };
  // Squared lengths are compared with m_maxlen2, itself a squared limit, so no root is needed.
  const float L0 = len2(a, b), L1 = len2(b, c), L2 = len2(c, a);
  if (L0 == L1 && L1 == L2) {
    Emit(i0, i1, i2);
    return;
  }
  int e;
  // When no edge is strictly the longest, two share the greatest length and a fixed order picks
  // one: lengths 4, 4 and 1 choose edge 1, and 4, 1 and 4 choose edge 0.
  if (L0 > L1 && L0 > L2)
    e = 0;
  else if (L1 > L0 && L1 > L2)
    e = 1;
  else if (L2 > L0 && L2 > L1)
    e = 2;
  else if (L0 == L1)
    e = 1;
  else if (L1 == L2)
    e = 2;
  else
    e = 0;
  const float L = e == 0 ? L0 : (e == 1 ? L1 : L2);
  // The negated comparison also stops on a length that is not a number.
  if (!(L > m_maxlen2) || m_vertnum >= m_maxvertnum || depth >= kMaxDepth) {
    Emit(i0, i1, i2);
    return;
  }
  // Edge 0 runs from i0 to i1, edge 1 from i1 to i2 and edge 2 from i2 back to i0; s and en are
  // the projected ends in the same order.
  const int32_t si = e == 0 ? i0 : (e == 1 ? i1 : i2);
  const int32_t ei = e == 0 ? i1 : (e == 1 ? i2 : i0);
  const VKVect &s = e == 0 ? a : (e == 1 ? b : c);
  const VKVect &en = e == 0 ? b : (e == 1 ? c : a);
  // Copies of the two end positions, taken before the new vertex is written to the same array.
  const VKVect Ps = m_pVertPos[si], Pe = m_pVertPos[ei];
  const float zs = s.z, ze = en.z;
  VKVect Pm;
  float zm;
  float dz = ze - zs;
  if (dz * dz > 0.000001f) {
    // The middle of an edge on the screen is not its middle in space; its depth is the harmonic
    // mean of the ends. For depths 2 and 6 this gives 24 / 8 = 3, so the new vertex lies (3 - 2) /
    // 4 = a quarter of the way along the edge.
    zm = 2.0f * zs * ze / (zs + ze);
    float f = zm - zs;
    Pm = VKVect{Ps.x + (Pe.x - Ps.x) * f / dz, Ps.y + (Pe.y - Ps.y) * f / dz, Ps.z + (Pe.z - Ps.z) * f / dz, 0.0f};
  } else {
    // With nearly equal depths the quotient above would divide by almost 0, and the plain middle
    // is as good.
    Pm = VKVect{(Ps.x + Pe.x) / 2.0f, (Ps.y + Pe.y) / 2.0f, (Ps.z + Pe.z) / 2.0f, 0.0f};
    zm = (zs + ze) / 2.0f;
  }
  // The projected x and y are simply averaged, because Pm was placed so that it projects to this
  // point.
  const VKVect m{(s.x + en.x) / 2.0f, (s.y + en.y) / 2.0f, zm, 0.0f};
  const int32_t k = m_vertnum++;
  m_pVertPos[k] = Pm;
  switch (e) {
    case 0:
      // In each case both parts list their corners in the original turning order, so the new
      // triangles face the same way as the old one.
      Split(i0, k, i2, a, m, c, depth + 1);
      Split(k, i1, i2, m, b, c, depth + 1);
      break;
    case 1:
      Split(i0, i1, k, a, b, m, depth + 1);
      Split(i0, k, i2, a, m, c, depth + 1);
      break;
    default:
      Split(i0, i1, k, a, b, m, depth + 1);
      Split(i1, i2, k, b, c, m, depth + 1);
      break;
  }
}

// --- mesh modifiers: shared rules ------------------------------------------------------------

QVModModActFactory QVModModActFactoryInstance("QVModModAct", VKModel::Factory);
QVShoreWaveFactory QVShoreWaveFactoryInstance("QVShoreWave", VKModel::Factory);
QVVertexWaveFactory QVVertexWaveFactoryInstance("QVVertexWave", VKModel::Factory);
QVScaleToScreenFactory QVScaleToScreenFactoryInstance("QVScaleToScreen", VKModel::Factory);
QVEdgeFadeFactory QVEdgeFadeFactoryInstance("QVEdgeFade", VKModel::Factory);
QVAlphaWavesFactory QVAlphaWavesFactoryInstance("QVAlphaWaves", VKModel::Factory);
QVColorizeFactory QVColorizeFactoryInstance("QVColorize", VKModel::Factory);
QVDynamicColorFadeFactory QVDynamicColorFadeFactoryInstance("QVDynamicColorFade", VKModel::Factory);

VK_REGISTER_FIELDS(QVModModAct, QV_MODMOD_FIELDS)
// The stored value is read as the field's own kind (a whole number) whatever
// the descriptor names.
VK_PROP(QVShoreWave, VKPropReal, m_normalizetime)
VK_REGISTER_FIELDS(QVShoreWave, QV_SHOREWAVE_FIELDS)
VK_REGISTER_FIELDS(QVVertexWave, QV_VERTEXWAVE_FIELDS)
VK_REGISTER_FIELDS(QVScaleToScreen, QV_SCALETOSCREEN_FIELDS)
VK_REGISTER_FIELDS(QVEdgeFade, QV_EDGEFADE_FIELDS)
VK_REGISTER_FIELDS(QVAlphaWaves, QV_ALPHAWAVES_FIELDS)
VK_REGISTER_FIELDS(QVColorize, QV_COLORIZE_FIELDS)

VKActFactory *QVModModAct::GetActFactory() { return &QVModModActFactoryInstance; }
VKActFactory *QVModModAct::Factory() { return &QVModModActFactoryInstance; }
VKActFactory *QVShoreWave::GetActFactory() { return &QVShoreWaveFactoryInstance; }
VKActFactory *QVShoreWave::Factory() { return &QVShoreWaveFactoryInstance; }
VKActFactory *QVVertexWave::GetActFactory() { return &QVVertexWaveFactoryInstance; }
VKActFactory *QVVertexWave::Factory() { return &QVVertexWaveFactoryInstance; }
VKActFactory *QVScaleToScreen::GetActFactory() { return &QVScaleToScreenFactoryInstance; }
VKActFactory *QVScaleToScreen::Factory() { return &QVScaleToScreenFactoryInstance; }
VKActFactory *QVEdgeFade::GetActFactory() { return &QVEdgeFadeFactoryInstance; }
VKActFactory *QVEdgeFade::Factory() { return &QVEdgeFadeFactoryInstance; }
VKActFactory *QVAlphaWaves::GetActFactory() { return &QVAlphaWavesFactoryInstance; }
VKActFactory *QVAlphaWaves::Factory() { return &QVAlphaWavesFactoryInstance; }
VKActFactory *QVColorize::GetActFactory() { return &QVColorizeFactoryInstance; }
VKActFactory *QVColorize::Factory() { return &QVColorizeFactoryInstance; }
VKActFactory *QVDynamicColorFade::GetActFactory() { return &QVDynamicColorFadeFactoryInstance; }
VKActFactory *QVDynamicColorFade::Factory() { return &QVDynamicColorFadeFactoryInstance; }

namespace {

// The mesh a modifier works on: the owner model's mesh, made a morph child
// of its own first when it is the shared mesh (no morph parent). `cloned`
// tells whether this call made the child. The act holds the mesh: the
// arrays it writes live as long as it needs them, whatever else gives the
// owner another mesh.
VKMesh *ModifierMesh(VKAct *act, VKCacheID &hold, bool *cloned = nullptr) {
  VKModel *model = VKAnimOwnerModel(act);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  bool made = false;
  // A mesh that already has a morph parent is used as it is, so several modifiers on one model
  // work on the same clone.
  if (mesh && !mesh->GetMorphParentID()) {
    made = model->CloneMesh(0) != 0;
    mesh = model->GetMesh();
  }
  if (cloned) *cloned = made;
  // Changing the hold to 0 lets go of the mesh from an earlier activation when the owner has none
  // now.
  hold.Change(mesh ? model->GetMeshID() : 0);
  return mesh;
}

// The mesh's own array of a channel: when it owns none yet (it has none, or
// reads its morph parent's), it first gets a copy of what it reads (zeros
// when it has nothing). Null when the mesh has no vertices.
VKTexPos *OwnUV(VKMesh *mesh) {
  if (!mesh->OwnsChannel(VKMESH_UV)) mesh->SetVertUV(mesh->m_pVertUV, mesh->m_nNumVert, 1);
  return mesh->m_pVertUV;
}
// A colour array made here starts from the mesh's colours, or with every
// byte 0x80 when it had none.
VKColorRGB *OwnColors(VKMesh *mesh) {
  if (!mesh->OwnsChannel(VKMESH_COLOR)) {
    bool had = mesh->m_pVertColor != nullptr;
    mesh->SetVertColor(mesh->m_pVertColor, mesh->m_nNumVert, 1);
    if (!had && mesh->m_pVertColor) std::memset(mesh->m_pVertColor, 0x80, sizeof(VKColorRGB) * (size_t)mesh->m_nNumVert);
  }
  return mesh->m_pVertColor;
}

// A copy of n entries (null for none).
template <class T>
T *CopyOf(const T *src, int32_t n) {
  if (!src || n < 1) return nullptr;
  // Made with new[], so these copies are released with delete[] and must not be given to
  // VKMesh::FreeArray.
  T *d = new T[(size_t)n];
  std::memcpy(d, src, sizeof(T) * (size_t)n);
  return d;
}

// The phase increments of the coordinate waves: per vertex the step to the
// next vertex's x times ka and z times kb (the last vertex's 0).
float *WaveIncrements(const VKVect *pos, int32_t n, float ka, float kb) {
  if (!pos || n < 1) return nullptr;
  // The pairs start as zeros, which supplies the last vertex's step. With x values 0, 10 and 30
  // and ka = 0.1 the x steps are 1, 2 and 0.
  float *d = new float[(size_t)n * 2]();
  for (int32_t i = 0; i + 1 < n; i++) {
    d[i * 2] = (pos[i + 1].x - pos[i].x) * ka;
    d[i * 2 + 1] = (pos[i + 1].z - pos[i].z) * kb;
  }
  return d;
}

// Subtracts the integer parts of the smallest u and v from every coordinate.
void NormalizeCoords(VKTexPos *uv, int32_t n) {
  if (!uv || n < 1) return;
  float umin = 1000000.0f, vmin = 1000000.0f;
  for (int32_t i = 0; i < n; i++) {
    if (uv[i].u < umin) umin = uv[i].u;
    if (uv[i].v < vmin) vmin = uv[i].v;
  }
  // Whole numbers are removed so that a repeating texture looks the same afterwards: a smallest u
  // of 3.7 shifts the list by 3 and becomes 0.7. Truncation turns -2.5 into -0.5.
  float du = (float)VKTruncToInt(umin), dv = (float)VKTruncToInt(vmin);
  for (int32_t i = 0; i < n; i++) {
    uv[i].u -= du;
    uv[i].v -= dv;
  }
}

// The running wave of texture coordinates: u = sin a * au + saved u, v =
// sin b * bv + saved v, a and b stepping by the vertex increments.
void CoordWave(VKTexPos *uv, const float *saved, const float *inc, int32_t n, float a, float b, float au, float bv) {
  // The phases are passed by value and advanced here per vertex, so the caller's start phase is
  // unchanged and has to be moved on from frame to frame by the caller.
  if (!uv || !saved || !inc) return;
  for (int32_t i = 0; i < n; i++) {
    uv[i].u = VKSin(a) * au + saved[i * 2];
    uv[i].v = VKSin(b) * bv + saved[i * 2 + 1];
    a += inc[i * 2];
    b += inc[i * 2 + 1];
  }
}

// The camera's world position in the owner's axes, turned back by the
// owner's world matrix (its transpose).
VKVect CameraInOwnerAxes(VKBrick *owner) {
  const VKMatrix &w = owner->GetAbsMatrix();
  VKVect d = QVCameraPos() - w.t, c;
  w.TransposedTrf(d, c);
  return c;
}

// Frees two work buffers.
void FreeWork(float *&a, float *&b) {
  delete[] a;
  delete[] b;
  // Nulling the pointers makes a second call harmless, for example deactivation followed by the
  // destructor.
  a = b = nullptr;
}

// The saved colours copied back into the written ones, and freed.
void GiveBack(VKColorRGB *written, VKColorRGB *&saved, int32_t n) {
  // Without saved colours nothing is copied back and the last written ones remain.
  if (saved && written) std::memcpy(written, saved, sizeof(VKColorRGB) * (size_t)n);
  delete[] saved;
  saved = nullptr;
}

// A colour byte of a value on the 0..1 scale.
uint8_t Byte128(float v) { return VKTruncToByte(v * 128.0f); }

}  // namespace

// --- QVModModAct -----------------------------------------------------------------------------------

namespace {
// The default of m_param2: one draw of the engine's generator for every
// object constructed, templates included.
float TurnCentreDefault() {
  int32_t r = VKNextRandom();
  // A draw of 16384 gives 80 + 25 = 105.
  return 80.0f + 50.0f * (float)r / 32768.0f;
}
}  // namespace

QVModModAct::QVModModAct() {
  QV_MODMOD_FIELDS(VK_FIELD_DEFAULT)
  m_param2 = TurnCentreDefault();
}
QVModModActProps::QVModModActProps() {
  QV_MODMOD_FIELDS(VK_FIELD_DEFAULT)
  m_param2 = TurnCentreDefault();
}
QVModModAct::~QVModModAct() { FreeBuffers(); }

void QVModModAct::FreeBuffers() { FreeWork(m_realbuff, m_distbuff); }

void QVModModAct::NormalizeUV() { NormalizeCoords(m_textpos, m_numvert); }

// Prepares the arrays and working values for the chosen type. It starts by freeing the buffers and
// clearing the pointers, so repeated activation leaks nothing and an owner without a mesh leaves
// Execute with nothing to write.
void QVModModAct::OnActivate() {
  FreeBuffers();
  bool cloned = false;
  VKMesh *mesh = ModifierMesh(this, m_meshref, &cloned);
  m_numvert = 0;
  m_vertpos = nullptr;
  m_textpos = nullptr;
  m_colorpos = nullptr;
  m_normvect = nullptr;
  m_vertalpha = nullptr;
  if (!mesh) return;
  const int32_t kind = m_type;
  // The materials are cloned just when this call made the mesh clone; a mesh cloned earlier keeps
  // the materials it has.
  if (cloned) mesh->CloneMaterial(0);
  if (kind == 4) {
    if (cloned) OwnColors(mesh);
  } else if (cloned || kind == 0 || kind == 2 || kind == 3) {
    // Types 0, 2 and 3 write coordinates, so they need an own array even on a mesh that was cloned
    // before.
    OwnUV(mesh);
  }
  // Read after the calls above, since those may replace the mesh's arrays.
  m_numvert = mesh->m_nNumVert;
  m_vertpos = mesh->m_pVertPos;
  m_textpos = mesh->m_pVertUV;
  m_colorpos = mesh->m_pVertColor;
  m_normvect = mesh->m_pVertNorm;
  const uint32_t t = (uint32_t)TRExecFrame();
  switch (kind) {
    case 0:
      NormalizeUV();
      // The next normalising is due 8 to 15 frames from now; the random part spreads the work of
      // several such acts over different frames.
      m_adc = t + 8u + (uint32_t)(VKNextRandom() % 8);
      break;
    case 2:
      // This type turns at most the first 14 vertices, which is what the 28 floats below hold as u
      // and v pairs.
      m_turned = m_textpos ? (m_numvert < 14 ? m_numvert : 14) : 0;
      m_realbuff = new float[28]();
      for (int32_t i = 0; i < m_turned; i++) {
        // The offsets from the turning centre are kept, so each frame is calculated from the rest
        // position and rounding errors do not pile up.
        m_realbuff[i * 2] = m_textpos[i].u - m_param2;
        m_realbuff[i * 2 + 1] = m_textpos[i].v - m_param3;
      }
      break;
    case 3:
      m_realbuff = m_textpos ? CopyOf(&m_textpos[0].u, m_numvert * 2) : nullptr;
      // For this type the parameters are read in pairs for u and v: 0 and 1 are the phase steps
      // per frame, 2 and 3 the amplitudes, 4 and 5 the phase per unit of x and z.
      m_aasize = m_param2;
      m_basize = m_param3;
      m_aadd = m_param0;
      m_badd = m_param1;
      m_aajump = m_param4;
      m_bajump = m_param5;
      m_distbuff = WaveIncrements(m_vertpos, m_numvert, m_aajump, m_bajump);
      m_aa = m_ba = 0.0f;
      break;
    case 4:
      if (float *a = NewArray<float>(m_numvert))
        if (!mesh->SetVertAlpha(a, m_numvert, 0)) VKMesh::FreeArray(a);
      // Read back from the mesh, so an array it kept in place of the offered one is used as well.
      m_vertalpha = mesh->m_pVertAlpha;
      break;
    default:
      break;
  }
}

void QVModModAct::Execute() {
  const uint32_t t = (uint32_t)TRExecFrame();
  switch ((int32_t)m_type) {
    case 0:
      if (!m_textpos) return;
      for (int32_t i = 0; i < m_numvert; i++) {
        m_textpos[i].u += m_param0;
        m_textpos[i].v += m_param1;
      }
      // The scrolling adds to the coordinates without end, so whole numbers are taken off from
      // time to time to keep them small and precise.
      if (t >= m_adc) {
        NormalizeUV();
        m_adc = t + 8u + (uint32_t)(VKNextRandom() % 8);
      }
      break;
    case 2: {
      if (!m_realbuff || !m_textpos) return;
      // The angle lives in m_param0 and grows by m_param1 per frame; an angle of 0 reproduces the
      // saved coordinates.
      float a = m_param0, s = VKSin(a), c = VKCos(a);
      for (int32_t i = 0; i < m_turned; i++) {
        float ou = m_realbuff[i * 2], ov = m_realbuff[i * 2 + 1];
        m_textpos[i].u = ou * c + ov * s + m_param2;
        m_textpos[i].v = -ou * s + ov * c + m_param3;
      }
      m_param0 += m_param1;
      break;
    }
    case 3:
      CoordWave(m_textpos, m_realbuff, m_distbuff, m_numvert, m_aa, m_ba, m_aasize, m_basize);
      m_aa += m_aadd;
      m_ba += m_badd;
      break;
    case 4: {
      VKModel *owner = VKAnimOwnerModel(this);
      if (!owner || !m_vertalpha || !m_vertpos) return;
      VKVect c = CameraInOwnerAxes(owner);
      for (int32_t i = 0; i < m_numvert; i++) {
        float d2 = (m_vertpos[i] - c).GetLength2();
        // Alpha rises with the squared distance to the camera: 2000 gives 1 - 0.5 = 0.5, and below
        // about 1111 the floor of 0.1 applies. The test avoids a division by zero.
        float a = d2 > 0.0f ? 1.0f - 1000.0f / d2 : 0.1f;
        m_vertalpha[i] = a < 0.1f ? 0.1f : a;
      }
      break;
    }
    default:
      break;
  }
}

void QVModModAct::OnDeactivate() {
  // Type 2 puts its coordinates back from the saved offsets, which must happen before the buffers
  // are freed; the other types leave the last values in the mesh.
  if ((int32_t)m_type == 2 && m_realbuff && m_textpos)
    for (int32_t i = 0; i < m_turned; i++) {
      m_textpos[i].u = m_realbuff[i * 2] + m_param2;
      m_textpos[i].v = m_realbuff[i * 2 + 1] + m_param3;
    }
  FreeBuffers();
}

// --- QVShoreWave -------------------------------------------------------------------------------------

QVShoreWave::QVShoreWave() {
  QV_SHOREWAVE_FIELDS(VK_FIELD_DEFAULT)
  m_normalizetime = 128;
}
QVShoreWaveProps::QVShoreWaveProps() {
  QV_SHOREWAVE_FIELDS(VK_FIELD_DEFAULT)
  m_normalizetime = 128;
}
QVShoreWave::~QVShoreWave() { FreeBuffers(); }

void QVShoreWave::FreeBuffers() { FreeWork(m_realbuff, m_distbuff); }

void QVShoreWave::NormalizeUV() { NormalizeCoords(m_textpos, m_numvert); }

// Saves the coordinates at rest and the phase step per vertex, from which Execute calculates the
// wave anew in each frame. Older buffers are freed first, so the act can be activated repeatedly.
void QVShoreWave::OnActivate() {
  FreeBuffers();
  VKMesh *mesh = ModifierMesh(this, m_meshref);
  m_numvert = 0;
  m_vertpos = nullptr;
  m_textpos = nullptr;
  if (!mesh) return;
  m_numvert = mesh->m_nNumVert;
  m_vertpos = mesh->m_pVertPos;
  // An own copy of the coordinates is offered; a mesh that already owns
  // other coordinates keeps them and those are animated.
  if (VKTexPos *copy = NewArray<VKTexPos>(m_numvert)) {
    if (mesh->m_pVertUV) std::memcpy(copy, mesh->m_pVertUV, sizeof(VKTexPos) * (size_t)m_numvert);
    if (!mesh->SetVertUV(copy, m_numvert, 0)) VKMesh::FreeArray(copy);
  }
  // Read from the mesh and not from the copy, which may have been refused and freed just above.
  m_textpos = mesh->m_pVertUV;
  m_realbuff = m_textpos ? CopyOf(&m_textpos[0].u, m_numvert * 2) : nullptr;
  m_distbuff = WaveIncrements(m_vertpos, m_numvert, m_aajump, m_bajump);
  m_aa = m_ba = 0.0f;
  m_ad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_normalizetime;
}

void QVShoreWave::Execute() {
  CoordWave(m_textpos, m_realbuff, m_distbuff, m_numvert, m_aa, m_ba, m_aaamp, m_baamp);
  m_aa += m_aaadd;
  m_ba += m_baadd;
  uint32_t t = (uint32_t)TRExecFrame();
  if (t >= m_ad) {
    m_ad = t + (uint32_t)(int32_t)m_normalizetime;
    NormalizeUV();
  }
}

// The coordinates are not restored; they keep the values last written.
void QVShoreWave::OnDeactivate() { FreeBuffers(); }

// --- QVVertexWave ------------------------------------------------------------------------------------

QVVertexWave::QVVertexWave() { QV_VERTEXWAVE_FIELDS(VK_FIELD_DEFAULT) }
QVVertexWaveProps::QVVertexWaveProps() { QV_VERTEXWAVE_FIELDS(VK_FIELD_DEFAULT) }

QVVertexWave::~QVVertexWave() {
  delete[] m_distbuff;
  // m_ownpos tells who frees the positions: true when the mesh refused them and they stayed with
  // the act, false when the mesh has taken them over.
  if (m_ownpos) VKMesh::FreeArray(m_vertpos);
}

void QVVertexWave::OnActivate() {
  delete[] m_distbuff;
  m_distbuff = nullptr;
  // Must run before the pointers are cleared, because an array refused in an earlier activation is
  // reachable through m_vertpos alone.
  if (m_ownpos) VKMesh::FreeArray(m_vertpos);
  m_ownpos = false;
  m_vertpos = nullptr;
  m_oldvertpos = nullptr;
  m_numvert = 0;
  VKMesh *mesh = ModifierMesh(this, m_meshref);
  if (!mesh || !mesh->m_pVertPos) return;
  m_numvert = mesh->m_nNumVert;
  // The former array goes on serving as the rest positions, while the moved ones go to the new
  // copy.
  m_oldvertpos = mesh->m_pVertPos;
  m_vertpos = NewArray<VKVect>(m_numvert);
  if (!m_vertpos) return;
  std::memcpy(m_vertpos, m_oldvertpos, sizeof(VKVect) * (size_t)m_numvert);
  // Refused, the copy is moved all the same but not drawn.
  m_ownpos = !mesh->SetVertPos(m_vertpos, m_numvert, 0);
  m_distbuff = new float[(size_t)m_numvert * 3]();
  for (int32_t i = 0; i + 1 < m_numvert; i++) {
    VKVect d = m_vertpos[i + 1] - m_vertpos[i];
    // With m_vertexsnap the signed sum is used, and its steps add up to the difference between a
    // vertex and the first one. Vertices at the same place then get the same phase and seams stay
    // closed. The plain distance depends on the path instead: a step of (3, -4, 0) counts -1 in
    // the first case and 5 in the second.
    float s = m_vertexsnap ? d.x + d.y + d.z : d.GetLength();
    m_distbuff[i * 3] = s * m_xjump;
    m_distbuff[i * 3 + 1] = s * m_yjump;
    m_distbuff[i * 3 + 2] = s * m_zjump;
  }
  int32_t r = VKNextRandom();
  // One random start serves the three axes, so they begin in step.
  m_xa = m_ya = m_za = ((float)r / 32768.0f) * m_startsinrnd;
  mesh->m_pHwAddr |= 0x8000000;
}

void QVVertexWave::Execute() {
  if (!m_vertpos || !m_oldvertpos || !m_distbuff) return;
  float a = m_xa, b = m_ya, c = m_za;
  const VKVect &centre = m_vcenter;
  const float maxd = m_maxdist;
  for (int32_t i = 0; i < m_numvert; i++) {
    float f = 1.0f;
    if (maxd != 0.0f) {
      // Around the centre, given in the model's own coordinates, the movement fades out linearly:
      // with m_maxdist 10 and distance 4 the factor is 0.6. A limit of 0 switches the fading off.
      // The distance is taken from the position written last, not from the rest position.
      float q = (m_vertpos[i] - centre).GetLength();
      f = q >= maxd ? 0.0f : (maxd - q) / maxd;
    }
    const VKVect &rest = m_oldvertpos[i];
    m_vertpos[i].x = rest.x + VKSin(a) * m_xsize * f;
    m_vertpos[i].y = rest.y + VKSin(b) * m_ysize * f;
    m_vertpos[i].z = rest.z + VKSin(c) * m_zsize * f;
    a += m_distbuff[i * 3];
    b += m_distbuff[i * 3 + 1];
    c += m_distbuff[i * 3 + 2];
  }
  m_xa += m_xadd;
  m_ya += m_yadd;
  m_za += m_zadd;
}

// The vertices stay where the last frame put them. Without the step buffer Execute returns at its
// first test.
void QVVertexWave::OnDeactivate() {
  delete[] m_distbuff;
  m_distbuff = nullptr;
}

// --- QVScaleToScreen ---------------------------------------------------------------------------------

QVScaleToScreen::QVScaleToScreen() { QV_SCALETOSCREEN_FIELDS(VK_FIELD_DEFAULT) }
QVScaleToScreenProps::QVScaleToScreenProps() { QV_SCALETOSCREEN_FIELDS(VK_FIELD_DEFAULT) }

// Places the model at depth 1, marks it as a HUD model and scales it so that its mesh fills the
// view times m_scale.
void QVScaleToScreen::OnActivate() {
  VKModel *model = VKAnimOwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (!mesh) return;
  model->mtx.m_Value.t.z = 1.0f;
  model->InvalidatePos(0);
  model->m_ExtRenderSetting = model->m_ExtRenderSetting | VKERS_HUD;
  if (VKMaterial *mat = mesh->GetMaterial(0)) mat->clamping = 3;
  // The extent must be up to date, since the scale is derived from its width and length.
  mesh->CalcBoundingBox();
  VKRenderSystem *rs = VKGetRenderSystem();
  float ax = rs ? rs->GetAspectX() : 1.0f, ay = rs ? rs->GetAspectY() : 1.0f;
  float wx = mesh->m_Extent.Width(), wz = mesh->m_Extent.Length();
  // A flat extent keeps its axis unscaled.
  float sx = wx * ax != 0.0f ? 2.0f * m_scale / (wx * ax) : 1.0f;
  float sz = wz * ay != 0.0f ? 2.0f * m_scale / (wz * ay) : 1.0f;
  model->mtx.m_Value.Scale(sx, 1.0f, sz);
  // Needed again because the matrix was changed after the first call.
  model->InvalidatePos(0);
}

// --- QVEdgeFade -------------------------------------------------------------------------------------

QVEdgeFade::QVEdgeFade() { QV_EDGEFADE_FIELDS(VK_FIELD_DEFAULT) }
QVEdgeFadeProps::QVEdgeFadeProps() { QV_EDGEFADE_FIELDS(VK_FIELD_DEFAULT) }
QVEdgeFade::~QVEdgeFade() { delete[] m_pOldColors; }

// Decides where the colours come from and whether a saved copy is needed. Types 0 to 3 write red,
// green and blue, types 4 to 10 alpha; other types leave m_pNewColors null, so Execute returns at
// once.
void QVEdgeFade::OnActivate() {
  delete[] m_pOldColors;
  m_pOldColors = nullptr;
  m_pNewColors = nullptr;
  VKMesh *mesh = ModifierMesh(this, m_meshref);
  // A working copy, because a type may be replaced below while the property keeps its value.
  m_smooth = m_smoothtype;
  m_numvert = mesh ? mesh->m_nNumVert : 0;
  m_normvect = mesh ? mesh->m_pVertNorm : nullptr;
  m_vertpos = mesh ? mesh->m_pVertPos : nullptr;
  if (!mesh || m_smooth < 0 || m_smooth > 10) return;
  VKModel *owner = VKAnimOwnerModel(this);
  VKModelProps *props = owner->GetModelProps();
  const VKColorRGB *statics = props ? props->m_StaticColors.GetArray() : nullptr;
  const int32_t nstatic = statics ? props->m_StaticColors.GetCount() : 0;
  // Asked before the mesh is given an array, as afterwards it could not be told whether it had
  // colours of its own.
  const bool had = mesh->m_pVertColor != nullptr;
  bool fromStatics = false;
  if (had) {
    m_pNewColors = OwnColors(mesh);
  } else {
    mesh->SetVertColor(nullptr, m_numvert, 1);
    m_pNewColors = mesh->m_pVertColor;
    if (m_pNewColors && nstatic > 0) {
      // The template's list and the vertex count may differ, so the smaller one limits the copy.
      int32_t n = nstatic < m_numvert ? nstatic : m_numvert;
      std::memcpy(m_pNewColors, statics, sizeof(VKColorRGB) * (size_t)n);
      fromStatics = true;
    } else if (m_pNewColors && m_smooth >= 4) {
      std::memset(m_pNewColors, 0x80, sizeof(VKColorRGB) * (size_t)m_numvert);
    }
  }
  if (m_smooth == 2 || m_smooth == 3) {
    if (had || fromStatics)
      m_pOldColors = CopyOf(m_pNewColors, m_numvert);
    else
      m_smooth -= 2;
  } else if (m_smooth >= 4) {
    // Alpha types need this setting for the vertex alpha to take effect when the model is drawn.
    owner->m_RenderSetting = owner->m_RenderSetting | VKRS_VERTEXALPHA;
    if (had) m_pOldColors = CopyOf(m_pNewColors, m_numvert);
  }
}

void QVEdgeFade::Execute() {
  VKModel *owner = VKAnimOwnerModel(this);
  if (!owner || !m_pNewColors || m_smooth < 0 || m_smooth > 10) return;
  const VKMatrix &w = owner->GetAbsMatrix();
  VKVect camz = vkpGame && vkpGame->m_pCamera ? vkpGame->m_pCamera->GetAbsMatrix().vz
                                               : (vkpGame ? vkpGame->mtxCamera.vz : VKVect{0, 0, 1, 0});
  VKVect d;
  // The view direction is turned into the owner's axes once, so the normals can be used without
  // transforming each of them.
  w.TransposedTrf(camz, d);
  d.Normalize();
  VKVect c{};
  // Types 8 and 9 need the camera's position too; the full inverse is used here, so a scaled owner
  // is covered as well.
  if (m_smooth == 8 || m_smooth == 9) {
    VKMatrix inv;
    inv.Invert(w);
    inv.Trf3x3(QVCameraPos() - w.t, c);
  }
  const float t = (float)TRExecFrame();
  for (int32_t i = 0; i < m_numvert; i++) {
    VKVect n = m_normvect ? m_normvect[i] : VKVect{};
    // k is the cosine between the normal and the view direction for a unit normal: near 1 or -1
    // where the surface faces the camera or turns its back, near 0 at the silhouette.
    float k = n * d, ak = fabsf(k);
    VKColorRGB &col = m_pNewColors[i];
    switch (m_smooth) {
      case 0:
        // The square falls off faster than the plain value in case 1: k = 0.5 gives 32 here and 64
        // there.
        col.r = col.g = col.b = Byte128(k * k);
        break;
      case 1:
        col.r = col.g = col.b = Byte128(ak);
        break;
      case 2:
      case 3: {
        // The saved copy is there for these types because activation replaces them when it finds
        // no colours.
        const VKColorRGB &o = m_pOldColors[i];
        float f = m_smooth == 2 ? k * k : ak;
        col.r = VKTruncToByte((float)o.r * f);
        col.g = VKTruncToByte((float)o.g * f);
        col.b = VKTruncToByte((float)o.b * f);
        break;
      }
      case 4:
        col.a = Byte128(k * k);
        break;
      case 5:
        col.a = Byte128(ak);
        break;
      case 6:
        // The reverse of type 5, strongest at the silhouette: ak = 0.5 gives 0.25 * 128 = 32, and
        // a surface facing the camera gets 0.
        col.a = Byte128((1.0f - ak) * (1.0f - ak));
        break;
      case 7:
        // Like type 6 with half the effect, so a surface facing the camera keeps 0.25 * 128 = 32.
        col.a = Byte128((1.0f - ak / 2.0f) * (1.0f - ak / 2.0f));
        break;
      case 8: {
        VKVect P = m_vertpos ? m_vertpos[i] : VKVect{};
        // Where the normal points away from the camera the silhouette fade applies; surfaces
        // turned towards it get the full 128.
        col.a = n * (P - c) >= 0.0f ? Byte128((1.0f - ak) * (1.0f - ak)) : 128;
        break;
      }
      case 9: {
        VKVect P = m_vertpos ? m_vertpos[i] : VKVect{};
        float dist = (P - c).GetLength();
        // Fades out close to the camera: distance 20 gives 64, and 10 or less gives 0. The test
        // catches a vertex exactly at the camera.
        float v = dist != 0.0f ? 128.0f * (1.0f - 10.0f / dist) : 0.0f;
        col.a = v < 0.0f ? 0 : VKTruncToByte(v);
        break;
      }
      default: {
        VKVect P = m_vertpos ? m_vertpos[i] : VKVect{};
        float a = P.x + 0.1f * t, b = P.z + 0.1f * t;
        float f = (VKSin(a) + VKCos(b) + VKSin(1.3f * a) + VKCos(1.11f * b) + VKSin(0.37f * a) + VKCos(0.41f * b)) * (VK_PI / 6.0f);
        // The six-wave pattern, moving with the frame count, is mapped from -1..1 to 0..128, so a
        // sine of 0 gives 64.
        col.a = VKTruncToByte(128.0f * (0.5f + 0.5f * VKSin(f)));
        break;
      }
    }
  }
}

void QVEdgeFade::OnDeactivate() { GiveBack(m_pNewColors, m_pOldColors, m_numvert); }

// --- QVAlphaWaves ------------------------------------------------------------------------------------

QVAlphaWaves::QVAlphaWaves() { QV_ALPHAWAVES_FIELDS(VK_FIELD_DEFAULT) }
QVAlphaWavesProps::QVAlphaWavesProps() { QV_ALPHAWAVES_FIELDS(VK_FIELD_DEFAULT) }
QVAlphaWaves::~QVAlphaWaves() { delete[] m_pOldColors; }

void QVAlphaWaves::OnActivate() {
  delete[] m_pOldColors;
  m_pOldColors = nullptr;
  m_pNewColors = nullptr;
  VKMesh *mesh = ModifierMesh(this, m_meshref);
  m_numvert = mesh ? mesh->m_nNumVert : 0;
  m_vertpos = mesh ? mesh->m_pVertPos : nullptr;
  if (!mesh) return;
  VKModel *owner = VKAnimOwnerModel(this);
  owner->m_RenderSetting = owner->m_RenderSetting | VKRS_VERTEXALPHA;
  bool had = mesh->m_pVertColor != nullptr;
  m_pNewColors = OwnColors(mesh);
  // Colours are saved just when the mesh had some; OnDeactivate can then put them back.
  if (had) m_pOldColors = CopyOf(m_pNewColors, m_numvert);
}

// Adds three weighted pairs of waves over two axes of the model and uses the result as the phase
// of one final sine that sets the alpha.
void QVAlphaWaves::Execute() {
  const int32_t type = m_type;
  if (!m_pNewColors || !m_vertpos || type < 0 || type > 2) return;
  // The sum of the weights normalises the mixture below; when it is 0 the position has no
  // influence and the alpha follows time alone.
  const float S = m_a0 + m_a1 + m_a2;
  const float k = m_wavelength != 0.0f ? 1.0f / m_wavelength : 0.0f;
  const float T = (float)TRExecFrame() * m_frequency;
  const float half = (m_alphamax - m_alphamin) / 2.0f, mid = (m_alphamax + m_alphamin) / 2.0f;
  // The type picks axes and function: 0 uses x and z with two sines, 1 x and y and 2 z and y, both
  // with a cosine in the second place.
  auto s2 = [type](float a) { return type == 0 ? VKSin(a) : VKCos(a); };
  for (int32_t i = 0; i < m_numvert; i++) {
    const VKVect &P = m_vertpos[i];
    float p = k * (type == 2 ? P.z : P.x);
    float q = k * (type == 0 ? P.z : P.y);
    float w = (VKSin(m_x0 * p) + s2(m_y0 * q)) * m_a0 + (VKSin(m_x1 * p) + s2(m_y1 * q)) * m_a1 +
              (VKSin(m_x2 * p) + s2(m_y2 * q)) * m_a2;
    float phase = (S != 0.0f ? w * VK_PI / S : 0.0f) + T;
    // The sine is fitted between the two limits: with m_alphamin 0.2 and m_alphamax 1, half is 0.4
    // and mid is 0.6.
    m_pNewColors[i].a = Byte128(VKSin(phase) * half + mid);
  }
}

void QVAlphaWaves::OnDeactivate() { GiveBack(m_pNewColors, m_pOldColors, m_numvert); }

// --- QVColorize ----------------------------------------------------------------------------------------

QVColorize::QVColorize() { QV_COLORIZE_FIELDS(VK_FIELD_DEFAULT) }
QVColorizeProps::QVColorizeProps() { QV_COLORIZE_FIELDS(VK_FIELD_DEFAULT) }
QVColorize::~QVColorize() { delete[] m_distbuff; }

void QVColorize::OnActivate() {
  delete[] m_distbuff;
  m_distbuff = nullptr;
  VKMesh *mesh = ModifierMesh(this, m_meshref);
  m_numvert = mesh ? mesh->m_nNumVert : 0;
  m_vertpos = mesh ? mesh->m_pVertPos : nullptr;
  m_colorpos = mesh ? OwnColors(mesh) : nullptr;
  int32_t r = VKNextRandom();
  // One random offset goes to the three starts, so the channels keep their distance from one
  // another. It is added to the stored values, which a further activation therefore moves on
  // again.
  float f = ((float)r / 32768.0f) * m_startrnd;
  m_redstart += f;
  m_greenstart += f;
  m_bluestart += f;
  if (m_vertpos && m_numvert > 0) {
    m_distbuff = new float[(size_t)m_numvert]();
    for (int32_t i = 0; i + 1 < m_numvert; i++) {
      VKVect d = m_vertpos[i + 1] - m_vertpos[i];
      // The signed steps add up to the difference between a vertex and the first one, so vertices
      // at the same place get the same colour up to rounding.
      m_distbuff[i] = d.x + d.y + d.z;
    }
  }
  m_ad = (uint32_t)TRExecFrame() + (uint32_t)(int32_t)m_duration;
}

void QVColorize::Execute() {
  const uint32_t frames = (uint32_t)TRExecFrame();
  if (m_colorpos && m_distbuff) {
    const float t = (float)frames;
    struct Channel {
      float mid, half, start, dist, T;
    };
    auto channel = [t](float mn, float mx, float start, float add, float dist) {
      return Channel{(mx + mn) / 2.0f, (mx - mn) / 2.0f, start, dist, t * add};
    };
    // The properties are read once per frame into plain numbers before the vertex loop.
    const Channel ch[3] = {channel(m_redmin, m_redmax, m_redstart, m_redadd, m_reddist),
                           channel(m_greenmin, m_greenmax, m_greenstart, m_greenadd, m_greendist),
                           channel(m_bluemin, m_bluemax, m_bluestart, m_blueadd, m_bluedist)};
    float D = 0.0f;
    for (int32_t i = 0; i < m_numvert; i++) {
      uint8_t b[3];
      // Each channel swings between its own limits: with 0 and 1, half and mid are 0.5, and a
      // phase of 0 gives the full 128.
      for (int j = 0; j < 3; j++) b[j] = Byte128(VKCos(ch[j].start + D * ch[j].dist + ch[j].T) * ch[j].half + ch[j].mid);
      m_colorpos[i] = VKColorRGB{b[0], b[1], b[2], 0x80};
      D += m_distbuff[i];
    }
  }
  // Stands outside the test above, so the act ends on time even when it has nothing to colour. A
  // negative duration means that it does not end by itself.
  if (frames >= m_ad && (int32_t)m_duration >= 0) Deactivate(0);
}

void QVColorize::OnDeactivate() {
  delete[] m_distbuff;
  m_distbuff = nullptr;
}

// --- QVDynamicColorFade -----------------------------------------------------------------------------------

QVDynamicColorFade::~QVDynamicColorFade() { delete[] m_buffer; }

void QVDynamicColorFade::OnActivate() {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_count = 0;
  VKModel *owner = VKAnimOwnerModel(this);
  VKModelProps *props = owner && owner->GetMesh() ? owner->GetModelProps() : nullptr;
  // Without static colours in the owner's template there is nothing to fade, so the act stops
  // itself.
  if (!props || props->m_StaticColors.GetCount() < 1 || !props->m_StaticColors.GetArray()) {
    Deactivate(0);
    return;
  }
  m_count = props->m_StaticColors.GetCount();
  // The fade is calculated from this copy and not from the list it writes, so repeated rounding
  // does not darken the colours.
  m_buffer = CopyOf(props->m_StaticColors.GetArray(), m_count);
  // Forces the first write, since m_fade may still hold a value from before.
  m_first = true;
}

void QVDynamicColorFade::Execute() {
  QVStageProcess *stage = QVStageProcess::QVStage;
  VKModel *owner = VKAnimOwnerModel(this);
  VKModelProps *props = owner ? owner->GetModelProps() : nullptr;
  if (!stage || !props || !m_buffer) return;
  float f = stage->m_data7;
  // The list is rewritten when the factor changes by a visible step: 0.500 and 0.501 both give 127
  // and count as equal.
  if (!m_first && VKTruncToInt(f * 255.0f) == VKTruncToInt(m_fade * 255.0f)) return;
  m_first = false;
  m_fade = f;
  // The template's colours: every model made from it changes.
  VKColorRGB *list = props->m_StaticColors.GetArray();
  int32_t n = list ? props->m_StaticColors.GetCount() : 0;
  // The list may have changed its length since activation, so neither it nor the copy is overrun.
  if (n > m_count) n = m_count;
  for (int32_t i = 0; i < n; i++) {
    // Alpha is taken over unscaled; the factor dims the colour and not the opacity.
    const VKColorRGB &s = m_buffer[i];
    list[i] = VKColorRGB{VKTruncToByte((float)s.r * f), VKTruncToByte((float)s.g * f), VKTruncToByte((float)s.b * f),
                         s.a};
  }
}

void QVDynamicColorFade::OnDeactivate() {
  delete[] m_buffer;
  m_buffer = nullptr;
  m_count = 0;
}
