// The contour shadow.
#include "GAME/fx/shadow.h"

#include <cmath>

#include "GAME/fx/qvmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/diag.h"
#include "VK/simulate.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"
#include "VK/vkskel.h"

// Draws a contour shadow: a flat outline under a caster brick, extruded downwards into a closed
// volume. OnActivate picks an outline and a cap table by type and builds two hidden models with
// opposite winding. Execute then reshapes the outline in m_pConturVert to the caster's pose,
// Rebuild copies it into both volumes, and Render hands the pair to the renderer. Type 7 has no
// volumes; it bends the mesh of the model m_Contur2 names, keeping that mesh's vertices in
// m_pBackup until OnDeactivate. Without a successful activation Execute and Render find no buffers
// or volumes and return.
PS2ShadowFactory PS2ShadowFactoryInstance("PS2Shadow", &VKModelFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(PS2Shadow, QV_SHADOW_TEMPLATE_FIELDS)
VK_REGISTER_FIELDS(PS2Shadow, QV_SHADOW_ID_FIELDS)

namespace {

// Height of the volume: the bottom ring lies this far below the top ring, in OnActivate and again
// in Rebuild.
constexpr float kDrop = 250.0f;

// Cap strip tables: the listed entries, then two more ends.
const int16_t kZuvo[] = {12, 22, 11, 23, 10, 24, 9, 25, 4, 30, 3, 31, 2, 32, 1, 33, 0, -1, 27, 28, 26, 29, 25, 30, -1,
                         9, 4, 8, 5, 7, 6, -1, 14, 15, 13, 16, 12, 17, -1, 12, 17, 22, 18, 21, 19, 20, -1, -1, -1};
const int16_t kBeka[] = {0,  1,  45, 2,  44, 3,  43, 4,  42, 12, 34, -1, 37, 38, 36, 39, 35, 40, 34, 41, 42, -1,
                         9,  10, 8,  11, 7,  6,  -1, 6,  11, 5,  12, 4,  -1, 34, 12, 33, 13, 32, 14, 31, 15, 30,
                         16, -1, 27, 28, 26, 29, 25, 30, 24, 16, 22, 17, 21, 18, 20, 19, -1, 22, 23, 24, -1, -1, -1};
// Each table zigzags between the two sides of an outline, and -1 ends a strip. Here 16 indices
// make one strip of 14 triangles that fills the 16-point circle.
const int16_t kCircle[] = {0, 1, 15, 2, 14, 3, 13, 4, 12, 5, 11, 6, 10, 7, 9, 8, -1, -1, -1};
const int16_t kShark[] = {30, 31, 29, 0,  3,  1,  2,  -1, 29, 3,  28, 4,  24, 8,  23, 9,  22, 10, 21, 11, 20, 12,
                          19, 13, 18, 14, 17, 15, 16, -1, 8,  4,  7,  5,  6,  -1, 26, 27, 25, 28, 24, -1, -1, -1};
const int16_t kFoeShark[] = {0,  1,  31, 2,  30, 3,  29, -1, 4,  5,  3,  6,  29, 26, 27, -1, 27, 28,
                             29, -1, 26, 6,  25, 7,  24, 8,  23, 9,  22, 10, 21, 11, -1, 13, 14, 12,
                             11, -1, 14, 15, 11, 17, 21, 18, 20, 19, -1, 15, 16, 17, -1, -1, -1};
const int16_t kSandRay[] = {0, 1, 21, 2, 20, 3, 19, 4, 18, 5, 17, 6, 16, 7, 15, 8, 14, 9, 13, 10, 12, 11, -1, -1, -1};
const int16_t kWhale[] = {0,  1,  43, 2,  42, 3,  41, 4,  40, 5,  39, 6,  38, 11, 33, 12, 32, 13, 31,
                          14, 30, 15, 29, 16, 28, 17, 27, 18, 26, -1, 11, 6,  10, 7,  9,  8,  -1, 36,
                          37, 35, 38, 34, 33, -1, 24, 25, 23, 26, 22, 18, 21, 19, 20, -1, -1, -1};
const int16_t kDevilRay[] = {4,  5,  3,  6,  2,  7,  1,  8,  0,  9,  -1, 30, 31, 29, 32, 28, 27, -1, 27, 32,
                             26, 33, 25, 0,  -1, 0,  9,  25, 10, 24, 11, 23, 12, 22, 13, 21, 14, 20, 15, 19,
                             16, 18, 17, -1, -1, -1};

// A cap table with two lengths. len counts the entries copied into a volume, including the -1 that
// closes the last strip; size also counts the two extra -1 entries, so the triangle count in
// OnActivate can look ahead past len.
struct Table {
  const int16_t *strips;
  int32_t len;  // the listed entries
  int32_t size;
};
// Takes the array by reference so that N, and with it size, comes from the declaration; len has to
// be kept in step by hand when a table changes, as N - 2.
template <size_t N>
constexpr Table T(const int16_t (&a)[N], int32_t len) {
  return Table{a, len, (int32_t)N};
}

// The cap table of a type; none above 12 and for type 7.
Table TableOf(int32_t type) {
  switch (type) {
    case 0: case 8: case 10: case 12: return T(kZuvo, 47);
    case 1: return T(kBeka, 65);
    case 2: return T(kSandRay, 23);
    case 3: return T(kDevilRay, 44);
    case 4: case 11: return T(kShark, 42);
    case 5: return T(kWhale, 54);
    case 6: return T(kCircle, 17);
    case 9: return T(kFoeShark, 51);
    default: return Table{nullptr, 0, 0};
  }
}

// Returns -1 for an empty table, so the contour check in OnActivate then passes for any count.
int32_t LargestIndex(const Table &t) {
  int32_t m = -1;
  for (int32_t i = 0; i < t.len; i++) m = t.strips[i] > m ? t.strips[i] : m;
  return m;
}

// Built-in outlines of unit size, filled once.
struct Outlines {
  VKVect circle[16], sandray[22], devilray[34], whale[44], daroder2[34];
  Outlines() {
    const float q[5][2] = {{0, 1.00076f}, {-0.381843f, 0.925234f}, {-0.709136f, 0.707038f},
                           {-0.923136f, 0.383941f}, {-0.998665f, 0.00209808f}};
    // The given quarter, mirrored across x = 0 and z = 0.
    for (int i = 0; i <= 4; i++) circle[i] = VKVect{q[i][0], 0, q[i][1], 0};
    // Indices 5 to 8 walk the quarter backwards with z negated, so 5 mirrors 3 and 8 mirrors 0.
    // The next loop mirrors x the same way: 9 takes from 7 and 15 from 1.
    for (int i = 5; i <= 8; i++) circle[i] = VKVect{q[8 - i][0], 0, -q[8 - i][1], 0};
    for (int i = 9; i < 16; i++) circle[i] = VKVect{-circle[16 - i].x, 0, circle[16 - i].z, 0};
    for (int i = 0; i < 22; i++) {
      // The two halves have different steps: points 0 to 10 are 18 degrees apart, points 11 to 21
      // are 15 degrees apart, ending at 345 degrees so that point 0 closes the ring.
      const float th = i <= 10 ? (float)i * VK_PI / 10.0f : VK_PI + (float)(i - 10) * VK_PI / 12.0f;
      sandray[i] = VKVect{0.868369f * std::cos(th), -0.1f, 0.55f * std::sin(th), 0};
    }
    sandray[0].z = -0.00122309f;
    sandray[10] = VKVect{-0.868369f, -0.1f, -0.00122309f, 0};
    for (int i = 0; i < 34; i++) {
      const float th = (float)i * 2.0f * VK_PI / 34.0f;
      devilray[i] = VKVect{-std::sin(th), 0, 0.45f * std::cos(th), 0};
      // A small oval with the same 34 points, in the same order, as a dolphin contour.
      // DaroderShadow blends towards it index by index, so the count and the starting point have
      // to match.
      daroder2[i] = VKVect{-0.13f * std::sin(th), 0.1f, 0.16f * std::cos(th) + 0.04f, 0};
    }
    for (int i = 0; i < 44; i++) {
      const float th = (float)i * 2.0f * VK_PI / 44.0f;
      whale[i] = VKVect{-0.3f * std::sin(th), 0, std::cos(th), 0};
    }
  }
};
const Outlines &Builtin() {
  static const Outlines o;
  return o;
}

// The vertices of the mesh of the model named by id, and their count.
const VKVect *ContourOf(int32_t id, int32_t &n) {
  // Cleared first, so every failing return also reports zero vertices. On success the pointer goes
  // straight into the mesh's own array: the caller must not free it, and it is good only as long
  // as the mesh keeps that array.
  n = 0;
  VKBase *o = VKBase::GetObj(id);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK || !o->IsDerivedFrom(VKModel::Factory()->m_nType)) return nullptr;
  VKMesh *mesh = static_cast<VKModel *>(o)->GetMesh();
  if (!mesh || !mesh->m_pVertPos) return nullptr;
  n = mesh->m_nNumVert;
  return mesh->m_pVertPos;
}

// Whether the player's control act is there as its brick's own act, with
// its tuning.
bool PlayerCtrl() { return TRPlayerMainAct() && TRPlayerTuned(); }

// The current camera looks from above the water: it has a water level
// (flag 0x400000) and stands higher than it.
bool CameraAboveWater() {
  VKCamera *c = vkpGame ? vkpGame->m_pCamera : nullptr;
  return c && (c->m_nFlags & 0x400000) && c->GetAbsMatrix().t.y > (float)c->m_WaterLevel;
}

// The dolphin outline's vertex count: every dolphin contour holds at least
// these.
constexpr int32_t kDolphinContour = 34;

// Brings an angle in degrees into one positive turn. fmod keeps the sign, hence the added turn:
// -390 becomes -30 and then 330.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

}  // namespace

PS2ShadowProps::PS2ShadowProps() {
  QV_SHADOW_ID_FIELDS(VK_FIELD_DEFAULT)
  QV_SHADOW_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

// Only the ID fields get defaults here; the template fields are read through Props().
PS2Shadow::PS2Shadow() { QV_SHADOW_ID_FIELDS(VK_FIELD_DEFAULT) }

PS2Shadow::~PS2Shadow() {
  FreeVolumes();
  delete[] m_pConturVert;
  delete[] m_pBackup;
}

VKBrickFactory *PS2Shadow::GetBrickFactory() { return &PS2ShadowFactoryInstance; }
VKBrickFactory *PS2Shadow::Factory() { return &PS2ShadowFactoryInstance; }

// Gives the brick's own template if it is of the shadow's class, otherwise one shared set of
// defaults, so callers never have to test for a missing template.
const PS2ShadowProps &PS2Shadow::Props() const {
  static const PS2ShadowProps defaults;
  VKBrickProps *t = GetProps();
  if (t && t->IsDerivedFrom(PS2ShadowFactoryInstance.m_nType)) return *static_cast<const PS2ShadowProps *>(t);
  return defaults;
}

int32_t PS2Shadow::Type() const { return Props().m_Type; }

// Resolves the weak reference on each call. The result is null once the model is gone, so callers
// have to test it.
VKModel *PS2Shadow::Volume(int k) const {
  return static_cast<VKModel *>(m_pModelS[k].Live(VKModel::Factory()->m_nType));
}

// Flags the volumes for deletion instead of deleting them, and hides them meanwhile. Died() is
// asked first so that a volume already gone is not touched; clearing the reference makes a second
// call do nothing.
void PS2Shadow::FreeVolumes() {
  for (QVDeathTest &v : m_pModelS) {
    if (VKBrick *b = v.Died() ? nullptr : v.Get()) b->SetFlag(VKF_DELETE | VKF_HIDDEN);
    v.Clear();
  }
}

// Logs the reason and deactivates. It returns void so that the activation code can leave with
// "return Stop(...)".
void PS2Shadow::Stop(const char *why) {
  GameTrace("PS2Shadow %d type %d off: %s", (int)m_nID, (int)Type(), why);
  Deactivate();
}

// Starts from nothing each time, so a repeated activation drops the old volumes and buffers first.
// m_pConturVert is allocated last, after both volumes exist; since Execute needs it, an activation
// that stopped halfway never runs the per-frame work.
void PS2Shadow::OnActivate() {
  FreeVolumes();
  delete[] m_pConturVert;
  delete[] m_pBackup;
  m_pConturVert = m_pBackup = nullptr;
  m_pConturVert1 = m_pConturVert2 = m_pConturVert3 = m_pConturVert4 = nullptr;
  int32_t n = 0;
  shadmul = 2.0f;
  BOffset = JOffset = 0.0f;
  const int32_t type = Type();
  if (type < 0 || type > 12) return Stop("no such type");
  if (type == 7) return StartSilhouette();
  // These types use the built-in outlines; the others take their contours from the meshes of the
  // models named by m_Contur1 to m_Contur4.
  const bool outline = type == 2 || type == 3 || type == 5 || type == 6;
  int32_t counts[4] = {0, 0, 0, 0};
  if (!outline) {
    m_pConturVert1 = ContourOf(m_Contur1, counts[0]);
    m_pConturVert2 = ContourOf(m_Contur2, counts[1]);
    m_pConturVert3 = ContourOf(m_Contur3, counts[2]);
    m_pConturVert4 = ContourOf(m_Contur4, counts[3]);
    n = counts[0];
  }
  const Table t = TableOf(type);
  m_pStripList = t.strips;
  m_DefConLen = t.len;
  const Outlines &o = Builtin();
  switch (type) {
    case 2: m_pConturVert1 = o.sandray; n = 22; break;
    case 3: m_pConturVert1 = o.devilray; n = 34; break;
    case 5: m_pConturVert1 = o.whale; n = 44; break;
    case 6: m_pConturVert1 = o.circle; n = 16; break;
    default: break;
  }
  // The caster (for the player's dolphin its model, the first child) is
  // marked as casting a shadow.
  VKBrick *marked = Caster();
  if (marked && type == 0) marked = marked->GetFirstChild();
  if (marked && marked->IsDerivedFrom(VKModel::Factory()->m_nType)) {
    auto *m = static_cast<VKModel *>(marked);
    m->m_ExtRenderSetting = (int32_t)m->m_ExtRenderSetting | VKERS_NOSHADOW;
  }
  if (n < 5 || !m_pConturVert1) return Stop("contour too small");
  // Every contour the type reads must hold the indices its table and
  // builder use.
  if (n <= LargestIndex(t)) return Stop("contour too small");
  // These types interpolate between up to four contours vertex by vertex, so contours 2 to 4 need
  // at least as many vertices as the first.
  const bool blends = type == 1 || type == 4 || type == 9 || type == 11;
  if (blends)
    for (int k = 1; k < 4; k++)
      if (counts[k] < n) return Stop("contour too small");
  const bool dolphin = type == 0 || type == 8 || type == 10 || type == 12;
  // DaroderShadow addresses fins and tail by fixed indices up to 30, and its vertical outline has
  // 34 points.
  if (dolphin && n < kDolphinContour) return Stop("contour too small");
  // Room for two caps, a wall of 2n indices, the closing pair, the last -1, and three entries per
  // wall break. With a table of 47 and n = 34 that is 162 + 3 + 3 = 168, and the fill below writes
  // 94 + 68 + 3 + 2 = 167 before the final -1.
  StripNum = 2 * (m_DefConLen + n) + 3 + 3 * (n / 21);
  m_NumTri = 0;
  // Slides a window of three indices along one cap. A -1 in third place ends the strip: a second
  // -1 after it ends the table, otherwise the window jumps three entries to the next strip. The
  // circle gives 14.
  for (int32_t i = 0; i < m_DefConLen && i + 3 < t.size;) {
    if (t.strips[i + 2] != -1) {
      m_NumTri++;
      i += 1;
    } else if (t.strips[i + 3] == -1) {
      break;
    } else {
      i += 3;
    }
  }
  VKBrick *root = vkpGame ? vkpGame->m_pRoot : nullptr;
  if (!root || !vkCache) return Stop("no world");
  int16_t *strip0 = nullptr;
  for (int k = 0; k < 2; k++) {
    VKModel *model = static_cast<VKModel *>(QVCreateBrick(VKModel::Factory()));
    if (!model) return Stop("no volume");
    auto *strip = static_cast<int16_t *>(VKMesh::AllocArray(sizeof(int16_t) * (size_t)StripNum));
    // Filled with -1 beforehand because the room for wall breaks can exceed what is used; leftover
    // entries then read as empty strips.
    for (int32_t i = 0; i < StripNum; i++) strip[i] = -1;
    if (k == 0) {
      int32_t w = 0;
      for (int32_t i = 0; i < m_DefConLen; i++) strip[w++] = t.strips[i];
      // The bottom cap is the same table shifted by n, since vertices 0 to n - 1 form the top ring
      // and n to 2n - 1 the bottom ring.
      for (int32_t i = 0; i < m_DefConLen; i++) strip[w++] = t.strips[i] == -1 ? -1 : (int16_t)(t.strips[i] + n);
      int32_t run = 0;
      for (int32_t j = 0; j < n; j++) {
        strip[w++] = (int16_t)j;
        strip[w++] = (int16_t)(j + n);
        run += 2;
        // Breaks the wall into strips of at most 44 indices. After 22 pairs a -1 is written and
        // the last pair repeated, so the new strip begins on the edge where the old one ended and
        // no gap opens. run restarts at 2 for that repeated pair.
        if (run >= 43) {
          strip[w] = -1;
          strip[w + 1] = strip[w - 2];
          strip[w + 2] = strip[w - 1];
          w += 3;
          run = 2;
        }
      }
      // Returns to the first edge, which closes the wall between vertex n - 1 and vertex 0.
      strip[w++] = 0;
      strip[w++] = (int16_t)n;
      strip0 = strip;
    } else {
      // The second volume: the first one's winding reversed.
      for (int32_t i = 0; i < StripNum;) {
        // Swaps the indices of each pair, so 0, 1, 15, 2 becomes 1, 0, 2, 15 and the triangles
        // face the other way. An odd index at the end of a strip has no partner and is copied as
        // it is. strip0 is read here after the first mesh has received it, so that mesh must still
        // hold the array.
        if (strip0[i] == -1) {
          strip[i] = -1;
          i++;
        } else if (i + 1 >= StripNum || strip0[i + 1] == -1) {
          strip[i] = strip0[i];
          if (i + 1 < StripNum) strip[i + 1] = -1;
          i += 2;
        } else {
          strip[i] = strip0[i + 1];
          strip[i + 1] = strip0[i];
          i += 2;
        }
      }
    }
    strip[StripNum - 1] = -1;
    // Both volumes stay hidden as bricks; Render passes them to RenderShadow explicitly.
    model->SetFlag(VKF_HIDDEN);
    auto *vert = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)(2 * n)));
    for (int32_t i = 0; i < n; i++) {
      vert[i] = m_pConturVert1[i];
      vert[i + n] = m_pConturVert1[i];
      vert[i + n].y -= kDrop;
    }
    auto *mats = new VKCacheID[1];
    if (int32_t mid = QVGreyMaterial(0.0f, 1, 0)) mats[0].Change(mid);
    auto *set = new VKTriSet[1];
    set[0].m_nNumVert = 2 * n;
    // The triangles the strips hold, counted from the caps, so that the
    // renderer sees a set that draws.
    set[0].m_nNumTri = m_NumTri;
    set[0].m_nNumStrip = StripNum;
    VKMesh *mesh = new VKMesh;
    mesh->SetMats(mats, 1, 0);
    mesh->SetVertPos(vert, 2 * n, 0);
    mesh->SetTriSet(set, 1, 0);
    mesh->SetStrip(strip, StripNum, 0);
    mesh->CalcBoundingBox();
    int32_t id = vkCache->AddEntry(mesh);
    // The mesh has no cache entry and the model no parent yet, so both are deleted here by hand. A
    // first volume finished earlier is already in m_pModelS and goes through FreeVolumes.
    if (!id) {
      delete mesh;
      delete model;
      return Stop("no volume");
    }
    model->SetMesh(id);
    // Placed under the world root rather than the caster, because Rebuild writes a world position
    // and heading into the model's own matrix.
    root->AddChildLast(model);
    model->m_ExtRenderSetting = (int32_t)model->m_ExtRenderSetting | VKERS_BACKCULL;
    m_pModelS[k].Init(model);
  }
  m_NumVert = n;
  // The working outline, zeroed; until a shape method has filled it, all its points coincide.
  m_pConturVert = new VKVect[(size_t)n]();
  PNum = n;
  ClrFlag(VKF_HIDDEN);
  // Render skips this many calls before it draws.
  m_nFirstFrame = 5;
  GameTrace("PS2Shadow %d type %d ring %d strips %d", (int)m_nID, (int)type, (int)n, (int)StripNum);
}

// Looks the model up by id on each use and accepts it only while its mesh has the vertex count
// seen at activation. Copies between the mesh and m_pBackup therefore stay within both arrays.
VKModel *PS2Shadow::Silhouette() const {
  VKBase *o = VKBase::GetObj(m_Contur2);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK || !o->IsDerivedFrom(VKModel::Factory()->m_nType)) return nullptr;
  auto *model = static_cast<VKModel *>(o);
  VKMesh *mesh = model->GetMesh();
  if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert != m_ConturNumVert) return nullptr;
  return model;
}

// Type 7 lays the silhouette model on the water surface above the player:
// no volumes; the shadow brick itself stays hidden.
void PS2Shadow::StartSilhouette() {
  if (!m_Contur2) return Stop("no silhouette");
  int32_t count = 0;
  const VKVect *vert = ContourOf(m_Contur2, count);
  if (!vert || count < kDolphinContour) return Stop("contour too small");
  m_NumVert = PNum = kDolphinContour;
  // Has to be set before Silhouette() is called below, which compares the mesh against it.
  m_ConturNumVert = count;
  m_pBackup = new VKVect[(size_t)count];
  for (int32_t i = 0; i < count; i++) m_pBackup[i] = vert[i];
  // The outline is read from the backup, not from the mesh: DaroderShadow overwrites the mesh each
  // frame, and reading it back would pile one bend on top of another. Only the first 34 vertices
  // are reshaped, but all are saved.
  m_pConturVert1 = m_pBackup;
  m_pConturVert = new VKVect[(size_t)count]();
  SetFlag(VKF_HIDDEN);
  VKMesh *mesh = Silhouette()->GetMesh();
  VKCacheID *mats = mesh->GetMaterials();
  if (mats && mesh->m_nNumMaterial > 0 && vkCache)
    if (VKMaterial *mat = VKMaterialOf(vkCache->GetRes(mats[0].id))) mat->SetDiffuse(25.0f, 25.0f, 25.0f);
  GameTrace("PS2Shadow %d type 7 silhouette %d vertices", (int)m_nID, (int)count);
}

void PS2Shadow::OnDeactivate() {
  if (Type() == 7 && m_pBackup) {
    // The silhouette mesh gets its own vertices back.
    if (VKModel *S = Silhouette()) {
      VKMesh *mesh = S->GetMesh();
      for (int32_t i = 0; i < m_ConturNumVert; i++) mesh->m_pVertPos[i] = m_pBackup[i];
      mesh->CalcBoundingBox();
    }
    // It pointed into m_pBackup, which is freed next. For the other types it belongs to a contour
    // mesh or to the built-in outlines and is not freed here.
    m_pConturVert1 = nullptr;
  }
  delete[] m_pBackup;
  m_pBackup = nullptr;
  delete[] m_pConturVert;
  m_pConturVert = nullptr;
  FreeVolumes();
}

// Scales the fixed outline and, for types 5 and 6, turns it a quarter turn. The scale comes first,
// so m_ScaleX and m_ScaleZ act along the outline's own axes and not the turned ones.
void PS2Shadow::CircleShadow() {
  const int32_t type = Type();
  VKMatrix R;
  R.MakeIdentity();
  if (type == 5 || type == 6) R.YRot(VK_PI / 2.0f);
  const PS2ShadowProps &p = Props();
  for (int32_t i = 0; i < PNum; i++) {
    const VKVect &q = m_pConturVert1[i];
    VKVect v{q.x * (float)p.m_ScaleX, q.y, q.z * (float)p.m_ScaleZ, 0.0f};
    R.Trf3x3(v, m_pConturVert[i]);
  }
}

// Blends two contours according to the caster's animation phase, running 1, 2, 3, 2, 1, 2, 4
// through the cycle. t moves in whole phase steps: phase 10 lies in the second stretch and gives t
// = 3 / 8, so 0.375 of the way from contour 2 to contour 3. A caster without a skeleton counts as
// phase 0. In the last stretch t reaches 1 at phase 59.
void PS2Shadow::TurtleShadow() {
  const PS2ShadowProps &p = Props();
  VKMatrix R;
  R.MakeIdentity();
  R.YRot(-VK_PI);
  R.ScaleR((float)p.m_ScaleX, 0.0f, (float)p.m_ScaleZ);
  VKBrick *c = Caster();
  const float f = c && c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(c)->m_phase
                                                                              : 0.0f;
  const VKVect *A, *B;
  float t;
  auto tr = [](float x) { return (float)VKTruncToInt(x); };
  if (f < 8) {
    A = m_pConturVert1, B = m_pConturVert2, t = tr(f + 1) / 9.0f;
  } else if (f < 16) {
    A = m_pConturVert2, B = m_pConturVert3, t = tr(f - 8 + 1) / 8.0f;
  } else if (f < 25) {
    A = m_pConturVert3, B = m_pConturVert2, t = tr(f - 16 + 1) / 10.0f;
  } else if (f < 33) {
    A = m_pConturVert2, B = m_pConturVert1, t = tr(f - 25 + 1) / 9.0f;
  } else if (f < 43) {
    A = m_pConturVert1, B = m_pConturVert2, t = tr(f - 33 + 1) / 10.0f;
  } else {
    A = m_pConturVert2, B = m_pConturVert4, t = tr(f - 43 + 1) / 17.0f;
  }
  for (int32_t i = 0; i < PNum; i++) {
    VKVect v{(1 - t) * A[i].x + t * B[i].x, (1 - t) * A[i].y + t * B[i].y, (1 - t) * A[i].z + t * B[i].z, 0};
    R.Trf3x3(v, m_pConturVert[i]);
  }
}

// Shapes the shark from its swimming phase or, while it turns, from its bend. Returns false,
// leaving the outline untouched, if the controlling act is missing or of another class, or if
// phase or bend is out of range; Execute then hides the brick.
bool PS2Shadow::SharkShadow() {
  const int32_t type = Type();
  const PS2ShadowProps &p = Props();
  VKBase *o = VKBase::GetObj(m_Action);
  int32_t k = 0, day = 0;
  // The controlling act must be of the class the type reads: the shark
  // trap's big shark for type 11, the shark foe otherwise.
  static VKActFactory *const trapShark = VKFindActFactoryByName("SharkTrap");
  // Both factories are looked up once, on the first call, and the result is kept even if it is
  // null, so the acts have to be registered by then.
  static VKActFactory *const foeShark = VKFindActFactoryByName("Shark_1");
  VKActFactory *cls = type == 11 ? trapShark : foeShark;
  const PS2ShadowSwimmer *swimmer =
      o && cls && o->IsDerivedFrom(cls->m_nType) ? dynamic_cast<const PS2ShadowSwimmer *>(o) : nullptr;
  if (!swimmer) return false;
  day = swimmer->ShadowTurnRate();
  // For type 11 the turn rate is a binary angle, 2^32 to a full turn, converted to radians and
  // multiplied by 20. A rate of 2^28 is 0.39 radians and gives k = 7.
  k = type == 11 ? VKTruncToInt((float)day * VK_2PI / 4294967296.0f * 20.0f) : swimmer->ShadowBend();
  VKBrick *c = Caster();
  float f = (c && c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(c)->m_phase
                                                                         : 0.0f) -
            3.0f;
  // The stroke is read three phases late and wraps over 20: phase 1 becomes -2 and then 18.
  if (f < 0) f += 20.0f;
  if (f < 0 || f > 20 || k < 0 || k >= 26) return false;
  auto tr = [](float x) { return (float)VKTruncToInt(x); };
  const VKVect *A, *B;
  float t;
  bool mirror = false;
  // Swimming straight, the outline goes from contour 3 to 1, to 2 and back to 3. The stretches
  // meet: f = 8 starts contour 1 to 2 at t = 1 / 7, and f = 20 ends on contour 3 with t = 1.
  if (k == 0) {
    if (f < 8)
      A = m_pConturVert3, B = m_pConturVert1, t = tr(f) / 8.0f;
    else if (f < 14)
      A = m_pConturVert1, B = m_pConturVert2, t = tr(f - 7) / 7.0f;
    else
      A = m_pConturVert2, B = m_pConturVert3, t = tr(f - 13) / 7.0f;
  } else {
    // The bend replaces the stroke: k = 5 gives a quarter of contour 4. k may go up to 25, so t
    // can reach 1.25 and overshoot that contour.
    A = m_pConturVert1, B = m_pConturVert4, t = (float)k / 20.0f;
    mirror = day < 0;
  }
  for (int32_t i = 0; i < PNum; i++) {
    VKVect b = B[i];
    // Contour 4 bends to one side; for the other side vertex i takes the negated x of vertex PNum
    // - i, and vertex 0 its own. This relies on the contour being numbered symmetrically about x =
    // 0. With 32 vertices, 5 pairs with 27.
    if (mirror) b.x = -B[i == 0 ? 0 : PNum - i].x;
    VKVect &r = m_pConturVert[i];
    r.x = ((1 - t) * A[i].x + t * b.x) * (float)p.m_ScaleX;
    r.y = (1 - t) * A[i].y + t * b.y;
    r.z = ((1 - t) * A[i].z + t * b.z) * (float)p.m_ScaleZ;
  }
  return true;
}

// Shapes the dolphin outlines: fins, tail, bend and pitch are applied in turn to a fresh copy of
// the contour. The early returns leave m_pConturVert as it was, so for the volume types Execute
// goes on with the previous shape at the caster's new position.
void PS2Shadow::DaroderShadow() {
  const int32_t type = Type();
  const PS2ShadowProps &p = Props();
  VKBrick *c = Caster();
  if (!c) return;
  float al = 0, be = 0, ga = 0;
  VKActor *actor = nullptr;
  TRActor *player = TRPlayerActor();
  const bool ctrl = PlayerCtrl();
  VKModel *S = nullptr;
  // Without a player the player's shadow and silhouette keep still.
  if (type == 0) {
    if (!player || !ctrl) return;
    // Seen from above the water the shadow stops following a dolphin in
    // the water.
    if (player->m_depth != TR_NO_WATER && CameraAboveWater() && TRPlayerAirFlag() == 0) return;
    if (player->m_Invisible) return;
  } else if (type == 7) {
    S = Silhouette();
    if (!S) return;
    if (!player || !ctrl || player->m_depth == TR_NO_WATER || TRPlayerNoSilhouette() || CameraAboveWater() ||
        player->m_depth > 0) {
      S->SetFlag(VKF_HIDDEN);
      return;
    }
    S->ClrFlag(VKF_HIDDEN);
  }
  if (type == 0 || type == 7) {
    player->mtx.m_Value.GetRotation(al, be, ga);
  } else if (type == 8 || type == 12) {
    VKBase *o = VKBase::GetObj(m_Action);
    // Type 12 has two possible controlling acts; the second takes over while the first is missing
    // or inactive. The actor is the act's parent.
    if (type == 12 && (!o || !(o->m_nFlags & VKF_ACTIVE))) o = VKBase::GetObj(m_Action2);
    VKBrick *parent = o ? o->GetParent() : nullptr;
    if (!parent || !parent->IsDerivedFrom(VKActorFactoryInstance.m_nType)) return;
    actor = static_cast<VKActor *>(parent);
    actor->mtx.m_Value.GetRotation(al, be, ga);
    float a2, b2, g2;
    c->mtx.m_Value.GetRotation(a2, b2, g2);
    be += b2;
  } else {
    c->GetAbsMatrix().GetRotation(al, be, ga);
    be -= VK_PI;
  }
  // Pitch and roll in degrees, 0 to 360; ci is the whole-degree roll that the fin rules below
  // compare.
  const float A = Wrap360(-al * 57.3f), C = Wrap360(-ga * 57.3f);
  const int32_t ci = VKTruncToInt(C);
  float b = 0, tau = 0;
  if (type == 10) {
    VKVect V{};
    if (c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType)) {
      auto *s = static_cast<VKSkeletonModel *>(c);
      // The bone number comes from the template, so it is checked against the skeleton; a bad one
      // leaves both bends at zero.
      const int32_t bone = p.m_TailBoneNum;
      if (s->m_pBones && bone >= 0 && bone < s->m_nBoneNum) c->GetAbsMatrix().Trf(s->m_pBones[bone].m_mGlobal.t, V);
    }
    b = 25.0f * V.x;
    tau = 25.0f * V.y;
  } else if (actor) {
    const float vx = 25.0f * actor->m_roty, vy = 25.0f * actor->m_rotx;
    // The factors multiply to 625 degrees per unit of m_roty: 0.01 bends the body by -6.25
    // degrees, and from 0.022 on the limit of 13.75 holds.
    b = -25.0f * vx;
    b = b > 13.75f ? 13.75f : (b < -13.75f ? -13.75f : b);
    tau = 25.0f * vy;
  } else if (ctrl) {
    // The player's tail: bone 21 in the skeleton's own frame.
    VKSkeletonModel *skel = TRPlayerSkeleton();
    VKBone *bone = skel ? skel->GetBone(21) : nullptr;
    const VKVect V = bone ? bone->m_mGlobal.t : VKVect{};
    b = TRPlayerSideTurn() == 0.0f ? -25.0f * V.x : -12.5f * TRPlayerSideTurn();
    tau = 25.0f * V.y;
  }
  const float sideTurn = ctrl ? TRPlayerSideTurn() : 0.0f;
  const VKVect *q = m_pConturVert1;
  VKVect *r = m_pConturVert;
  // Starts again from the undeformed contour each time, so bends do not add up from frame to
  // frame. q stays unchanged and serves as the reference for the limits below.
  for (int32_t i = 0; i < PNum; i++) r[i] = q[i];
  // Fins by roll.
  auto nearest = [&](float target) {
    const float cand[3] = {Wrap360((float)ci + 230.0f), Wrap360((float)ci + 130.0f), Wrap360((float)ci)};
    float best = cand[0];
    for (float x : cand)
      if (std::fabs(x - target) < std::fabs(best - target)) best = x;
    return best - target;
  };
  // At roll 0 the candidates are 230, 130 and 0. 130 is nearest to 90, so a = 40, and vertices 26
  // to 29 get sin 130 = 0.77 of their x; the other fin gets the same from 230. The limits at
  // vertices 9 and 25 keep a fin from shrinking past the body's edge next to it.
  const float a = nearest(90.0f), d = nearest(270.0f);
  for (int i = 5; i <= 8; i++) {
    float x = std::fabs(QVSin((d + 270.0f) * 0.0174533f)) * q[i].x;
    if (BOffset != 0.0f) x *= 0.9f;
    r[i].x = x < q[9].x ? x : q[9].x;
  }
  for (int i = 26; i <= 29; i++) {
    float x = QVSin((a + 90.0f) * 0.0174533f) * q[i].x;
    if (JOffset != 0.0f) x *= 0.9f;
    r[i].x = x > q[25].x ? x : q[25].x;
  }
  // The tail narrows with the cosine of the roll, again limited by a neighbouring vertex: 18 on
  // one side, 16 on the other.
  const float qc = (float)VKTruncToInt(std::fabs(QVCos(C * 0.0174533f)) * 10000.0f) / 10000.0f;
  for (int i = 19; i <= 21; i++) r[i].x = qc * q[i].x > q[18].x ? qc * q[i].x : q[18].x;
  for (int i = 13; i <= 15; i++) r[i].x = qc * q[i].x < q[16].x ? qc * q[i].x : q[16].x;
  // Fin offsets.
  if (ci >= 211 && ci < 330) {
    if (BOffset < 0.1f) BOffset += 0.025f;
    for (int i = 4; i <= 9; i++) r[i].z -= BOffset;
  } else if (BOffset > 0.0f) {
    BOffset -= 0.025f;
  }
  if (ci >= 31 && ci < 150) {
    if (JOffset < 0.1f) JOffset += 0.025f;
    for (int i = 25; i <= 30; i++) r[i].z -= JOffset;
  } else if (JOffset > 0.0f) {
    JOffset -= 0.025f;
  }
  // Tail, then body bend.
  const float sC = QVSin(C * 0.0174533f), cC = QVCos(C * 0.0174533f);
  // Rotates a vertex in the xz plane but moves it only the fraction w of the way. Both new
  // coordinates are computed before either is stored.
  auto turn = [](VKVect &v, float deg, float w) {
    const float s = QVSin(deg * 0.0174533f), co = QVCos(deg * 0.0174533f);
    const float x = co * v.x - s * v.z, z = s * v.x + co * v.z;
    v.x = v.x + (x - v.x) * w;
    v.z = v.z + (z - v.z) * w;
  };
  // The roll shares out the two bends: at roll 0 only b acts, at 90 only tau. The weights may be
  // negative, so upside down b moves the tail the opposite way.
  for (int i = 10; i <= 24; i++) turn(r[i], tau, sC);
  for (int i = 10; i <= 24; i++) turn(r[i], b, cC);
  // While the player turns sideways the front half bends the other way.
  if (sideTurn != 0.0f)
    for (int32_t i = 0; i < PNum; i++)
      if (i < 10 || i > 24) turn(r[i], -b, cC);
  // Pitch.
  int32_t P = VKTruncToInt(-al * 57.3f);
  if (P < 0) P += 360;
  float pitch = A * 0.0174533f;
  // Holds the pitch at 75, 105, 255 or 285 degrees near the vertical. Height is discarded later,
  // so at 90 degrees the outline would collapse to almost no length; at 75 it keeps cos 75 = 0.26
  // of it.
  if (P >= 76 && P < 91) pitch = 1.30875f;
  else if (P >= 91 && P < 106) pitch = 1.83225f;
  else if (P >= 256 && P < 271) pitch = 4.44975f;
  else if (P >= 271 && P < 286) pitch = 4.97325f;
  const float sp = QVSin(pitch), cp = QVCos(pitch);
  for (int32_t i = 0; i < PNum; i++) {
    const float y = cp * r[i].y + sp * r[i].z, z = -sp * r[i].y + cp * r[i].z;
    r[i].y = y;
    r[i].z = z;
  }
  // Near-vertical blend towards the outline seen along the body.
  int32_t F = P < 90 ? P : (P < 180 ? 180 - P : (P < 270 ? P - 180 : 360 - P));
  // The blend weight is w / 9000: 0 at 75 degrees, a third at 80 (w = 3000) and 1 at 90.
  const float w = 600.0f * (float)(F - 75);
  const bool up = (P >= 75 && P < 91) || (P >= 270 && P < 286);
  const bool down = (P >= 91 && P < 106) || (P >= 256 && P < 270);
  if (up || down) {
    const VKVect *D = Builtin().daroder2;
    for (int32_t i = 0; i < PNum && i < 34; i++) {
      const float dz = down ? -D[i].z : D[i].z;
      r[i].x = ((9000.0f - w) * r[i].x + w * D[i].x) / 9000.0f;
      r[i].z = ((9000.0f - w) * r[i].z + w * dz) / 9000.0f;
    }
  }
  if (type == 7) {
    // The silhouette on the surface: twice the ring's size, at the water's
    // height above the player, turned with the player's heading.
    VKMesh *mesh = S->GetMesh();
    for (int32_t i = 0; i < PNum; i++)
      mesh->m_pVertPos[i] = VKVect{2.0f * r[i].x, -player->m_depth, 2.0f * r[i].z, mesh->m_pVertPos[i].w};
    VKMatrix m;
    m.MakeIdentity();
    m.SetRotation(0.0f, be - VK_PI, 0.0f);
    m.t = player->mtx.m_Value.t;
    S->mtx.m_Value = m;
    S->InvalidatePos(0);
    mesh->CalcBoundingBox();
    // Leaves before the template scales and shadmul, which apply only to the volumes.
    return;
  }
  if (type == 10) {
    for (int32_t i = 0; i < PNum; i++) {
      // Negating x and z is a half turn. With the doubling here and shadmul at its activation
      // value of 2, a scale of 1 comes out four times the contour's size.
      r[i].x = -r[i].x * 2.0f * (float)p.m_ScaleX;
      r[i].y = r[i].y * 2.0f;
      r[i].z = -r[i].z * 2.0f * (float)p.m_ScaleZ;
    }
  } else if (type == 8 || type == 12) {
    for (int32_t i = 0; i < PNum; i++) {
      r[i].x *= (float)p.m_ScaleX;
      r[i].z *= (float)p.m_ScaleZ;
    }
  }
  for (int32_t i = 0; i < PNum; i++) {
    r[i].x *= shadmul;
    r[i].y *= shadmul;
    r[i].z *= shadmul;
  }
}

// Flattens the outline to height h, measured from M's origin, and writes it to both rings of both
// volumes. The heights left by the shape methods are lost here; only x and z count. The bounding
// box and position are refreshed because Execute reads the box right after the first call.
void PS2Shadow::Rebuild(float h, const VKMatrix &M) {
  for (int32_t i = 0; i < PNum; i++) m_pConturVert[i].y = h;
  for (int k = 0; k < 2; k++) {
    VKModel *v = Volume(k);
    VKMesh *mesh = v ? v->GetMesh() : nullptr;
    if (!mesh || !mesh->m_pVertPos || mesh->m_nNumVert < 2 * PNum) continue;
    for (int32_t i = 0; i < PNum; i++) {
      const VKVect &s = m_pConturVert[i];
      VKVect &a = mesh->m_pVertPos[i];
      VKVect &b = mesh->m_pVertPos[i + PNum];
      a.x = b.x = s.x;
      a.z = b.z = s.z;
      a.y = s.y;
      b.y = s.y - kDrop;
    }
    mesh->CalcBoundingBox();
    v->mtx.m_Value = M;
    v->InvalidatePos(0);
  }
}

void PS2Shadow::Execute() {
  VKBrick *c = Caster();
  if (!c || !m_pConturVert || !m_pConturVert1) return;
  const VKMatrix &cw = c->GetAbsMatrix();
  VKMatrix M;
  M.MakeIdentity();
  M.t = cw.t;
  // Takes only the heading from the caster's z axis. Pitch and roll are left out, so the volume
  // always drops straight down; DaroderShadow puts them into the outline instead.
  M.YRot(std::atan2(-cw.vz.x, cw.vz.z) - VK_PI);
  const int32_t type = Type();
  switch (type) {
    case 1: TurtleShadow(); break;
    case 2: case 3:
      M.YRot(VK_PI / 2.0f);
      M.YRot(VK_PI / 2.0f);
      CircleShadow();
      break;
    case 4: case 9: case 11:
      // The flag is cleared again on the first call that succeeds, so the shadow comes back by
      // itself.
      if (!SharkShadow()) {
        SetFlag(VKF_HIDDEN);
        return;
      }
      ClrFlag(VKF_HIDDEN);
      break;
    case 5:
      M.YRot(VK_PI / 2.0f);
      CircleShadow();
      break;
    case 6: CircleShadow(); break;
    default: DaroderShadow(); break;
  }
  if (type == 7) return;
  // The top cap at the caster's height, or just below a camera inside the
  // volume.
  Rebuild(0.0f, M);
  float h = 0.0f;
  VKModel *v0 = Volume(0);
  VKMesh *mesh = v0 ? v0->GetMesh() : nullptr;
  if (mesh && vkpGame && vkpGame->m_pCamera) {
    VKBox box;
    v0->GetAbsMatrix().Trf(mesh->m_Extent, box);
    const VKVect cam = vkpGame->m_pCamera->GetAbsMatrix().t;
    if (box.minx < cam.x && cam.x < box.maxx && box.miny < cam.y && cam.y < box.maxy && box.minz < cam.z &&
        cam.z < box.maxz)
      h = cam.y - v0->GetAbsMatrix().t.y - 0.1f;
  }
  Rebuild(h, M);
}

// Counts down the start delay, then submits both volumes together. Type 7 has nothing to submit,
// and a missing volume means no drawing.
void PS2Shadow::Render(VKMatrix &) {
  if (m_nFirstFrame > 0) {
    m_nFirstFrame--;
    return;
  }
  const int32_t type = Type();
  if (type == 7) return;
  if (type == 0) {
    // The player's shadow goes with the player's dolphin.
    TRActor *player = TRPlayerActor();
    if (!player || !PlayerCtrl() || player->m_Invisible) return;
    // The caster's first child is the dolphin's model; a fully transparent one casts nothing.
    VKBrick *body = Caster() ? Caster()->GetFirstChild() : nullptr;
    if (body && body->IsDerivedFrom(VKModel::Factory()->m_nType) && static_cast<VKModel *>(body)->m_ModelAlpha == 0.0f)
      return;
  }
  VKModel *a = Volume(0), *b = Volume(1);
  if (!a || !b || !vkpGame || !vkpGame->m_pRender) return;
  vkpGame->m_pRender->RenderShadow(&a->GetAbsMatrix(), a, &b->GetAbsMatrix(), b);
}
