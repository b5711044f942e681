// The map screens' run-time models.
#include "GAME/maps/jqtopmodel.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvmodel.h"
#include "PS2/ps2ren.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkrender.h"
#include "platform/ee/launcher.h"

// Builds meshes at run time and draws models shifted on the screen. JQTopModel allocates a mesh at
// full capacity on activation; callers then fill the actvert and actcolor members and call an Add
// method, which appends geometry and updates the counts. Bounds are not updated by the Add
// methods, so CalcMeshBounds has to follow the last of them. JQWaveRing clears and refills its
// mesh as its rings travel, and JQTestModel adds one quad. JQModel and JQEnvModel build nothing
// and go through JQDrawOffset.
JQTopModelFactory JQTopModelFactoryInstance("JQTopModel", &VKModelFactoryInstance);
JQWaveRingFactory JQWaveRingFactoryInstance("JQWaveRing", &JQTopModelFactoryInstance);
JQTestModelFactory JQTestModelFactoryInstance("JQTestModel", &JQTopModelFactoryInstance);
JQModelFactory JQModelFactoryInstance("JQModel", &VKModelFactoryInstance);
JQEnvModelFactory JQEnvModelFactoryInstance("JQEnvModel", &JXEnvModelFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(JQTopModel, JQ_TOPMODEL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQWaveRing, JQ_WAVERING_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQTestModel, JQ_TESTMODEL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQModel, JQ_MODEL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQEnvModel, JQ_ENVMODEL_FIELDS)

VKBrickFactory *JQTopModel::GetBrickFactory() { return &JQTopModelFactoryInstance; }
VKBrickFactory *JQTopModel::Factory() { return &JQTopModelFactoryInstance; }
VKBrickFactory *JQWaveRing::GetBrickFactory() { return &JQWaveRingFactoryInstance; }
VKBrickFactory *JQWaveRing::Factory() { return &JQWaveRingFactoryInstance; }
VKBrickFactory *JQTestModel::GetBrickFactory() { return &JQTestModelFactoryInstance; }
VKBrickFactory *JQTestModel::Factory() { return &JQTestModelFactoryInstance; }
VKBrickFactory *JQModel::GetBrickFactory() { return &JQModelFactoryInstance; }
VKBrickFactory *JQModel::Factory() { return &JQModelFactoryInstance; }
VKBrickFactory *JQEnvModel::GetBrickFactory() { return &JQEnvModelFactoryInstance; }
VKBrickFactory *JQEnvModel::Factory() { return &JQEnvModelFactoryInstance; }

namespace {

// Gives null when the brick has no template, the factory has no type number yet or the template is
// of another kind, so callers need only test the pointer. A derived template passes for its base,
// which lets JQTopModel::OnActivate serve the wave ring and the test quad.
template <class P>
P *TemplateAs(VKBrick *b, VKBrickFactory &f) {
  VKBrickProps *t = b->GetProps();
  return t && f.m_nType && t->IsDerivedFrom(f.m_nType) ? static_cast<P *>(t) : nullptr;
}

}  // namespace

// --- the builder --------------------------------------------------------------------------

JQTopModelProps::JQTopModelProps() {
  JQ_TOPMODEL_FIELDS(VK_FIELD_DEFAULT)
}

int32_t JQTopModel::CreateEmptyMesh(int32_t maxvertices, int32_t maxtriangles) {
  // Both capacities must be positive; 0 is returned for every failure and stands for no mesh.
  if (maxvertices <= 0 || maxtriangles <= 0 || !vkCache) return 0;
  VKMesh *m = new VKMesh;
  VKCacheID *mats = new VKCacheID[1];
  if (int32_t mid = QVGreyMaterial(myprops ? (float)myprops->transparency : 0.0f, 1, 1)) mats[0].Change(mid);
  m->SetMats(mats, 1, 0);
  VKTriSet *set = new VKTriSet[1];
  set[0] = VKTriSet{0, 0, maxvertices, 0, 0};
  m->SetTriSet(set, 1, 0);
  // The arrays are sized once for the full capacity. Later calls change only the counts, so
  // filling never allocates.
  m->SetTri(static_cast<VKTriangle *>(VKMesh::AllocArray(sizeof(VKTriangle) * (size_t)maxtriangles)), maxtriangles, 0);
  m->SetVertPos(static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)maxvertices)), maxvertices, 0);
  m->SetVertColor(static_cast<VKColorRGB *>(VKMesh::AllocArray(sizeof(VKColorRGB) * (size_t)maxvertices)),
                  maxvertices, 0);
  // One failed array is enough to give up: the shortage is reported and the partly built mesh
  // deleted.
  if (!m->m_pTri || !m->m_pVertPos || !m->m_pVertColor) {
    TRNoMesh(GetBrickFactory()->GetClassName(), GetID(), maxvertices, maxtriangles);
    delete m;
    return 0;
  }
  m->SetSubName("JQTopModelMesh");
  // The mesh enters the cache with no triangles, although room for maxtriangles was reserved.
  m->SetNumTri(0);
  const int32_t id = vkCache->AddEntry(m);
  // Without a cache entry nobody else holds the mesh, so it is deleted here.
  if (!id) delete m;
  return id;
}

void JQTopModel::OnActivate() {
  myprops = TemplateAs<JQTopModelProps>(this, JQTopModelFactoryInstance);
  // Without a template both capacities are 1000; otherwise the template's values go through
  // TRBoundCount with kTRMeshMax.
  const int32_t nv = myprops ? TRBoundCount(this, "maxvertices", myprops->maxvertices, kTRMeshMax) : 1000;
  const int32_t nt = myprops ? TRBoundCount(this, "maxtriangles", myprops->maxtriangles, kTRMeshMax) : 1000;
  // Capacities of 0 or less build nothing.
  const int32_t id = CreateEmptyMesh(nv, nt);
  // The id is set before GetMesh is asked for the mesh behind it.
  m_3dModelID.m_ID.Change(id);
  mesh = id ? GetMesh() : nullptr;
  // Capacities stay 0 without a mesh, in step with the null pointer that Room tests.
  capvert = mesh ? nv : 0;
  captri = mesh ? nt : 0;
  ResetMesh();
}

void JQTopModel::OnDeactivate() {
  m_3dModelID.m_ID.Change(0);
  // With a null mesh the Add methods, Counts and CalcMeshBounds all do nothing, so late calls
  // after deactivation are harmless.
  mesh = nullptr;
  capvert = captri = 0;
}

void JQTopModel::ResetMesh() {
  // Only the counts and write positions return to 0; the arrays and capacities stay, ready to be
  // overwritten.
  actvertnum = acttrinum = actvertidx = acttriidx = 0;
  Counts();
  CalcMeshBounds();
}

void JQTopModel::Counts() {
  if (!mesh) return;
  // The vertex count, the triangle count and the triangle count of the first set must agree, so
  // they are changed together here.
  mesh->SetNumVert(actvertnum);
  mesh->SetNumTri(acttrinum);
  if (mesh->m_pTriSet) mesh->m_pTriSet[0].m_nNumTri = acttrinum;
}

void JQTopModel::CalcMeshBounds() {
  if (!mesh) return;
  mesh->CalcBoundingBox();
  mesh->CalcBoundingSphere();
}

bool JQTopModel::Room(int32_t verts, int32_t tris) const {
  // The sums are made in 64 bits so that they cannot overflow. With 998 of 1000 vertices used, a
  // triangle's 3 would give 1001 and is refused.
  return mesh && (int64_t)actvertnum + verts <= capvert && (int64_t)acttrinum + tris <= captri;
}

void JQTopModel::AddTriangle() {
  // A shape that does not fit is left out whole and without a message; no part of it is written.
  if (!Room(3, 1)) return;
  // Each triangle gets three vertices of its own, so neighbours can have different colours at the
  // same corner.
  const int32_t i = actvertidx;
  const VKVect *v[3] = {&actvert0, &actvert1, &actvert2};
  const VKColorRGB *c[3] = {&actcolor0, &actcolor1, &actcolor2};
  for (int k = 0; k < 3; k++) {
    mesh->m_pVertPos[i + k] = *v[k];
    mesh->m_pVertColor[i + k] = *c[k];
  }
  mesh->m_pTri[acttriidx] = VKTriangle{i, i + 1, i + 2};
  actvertnum += 3, actvertidx += 3;
  acttrinum += 1, acttriidx += 1;
  Counts();
}

void JQTopModel::AddPoly4() {
  if (!Room(4, 2)) return;
  const int32_t i = actvertidx;
  const VKVect *v[4] = {&actvert0, &actvert1, &actvert2, &actvert3};
  const VKColorRGB *c[4] = {&actcolor0, &actcolor1, &actcolor2, &actcolor3};
  for (int k = 0; k < 4; k++) {
    mesh->m_pVertPos[i + k] = *v[k];
    mesh->m_pVertColor[i + k] = *c[k];
  }
  // The two triangles share the diagonal from corner 0 to corner 2, so the four corners must be
  // given in order around the quad.
  mesh->m_pTri[acttriidx] = VKTriangle{i, i + 1, i + 2};
  mesh->m_pTri[acttriidx + 1] = VKTriangle{i + 2, i + 3, i};
  actvertnum += 4, actvertidx += 4;
  acttrinum += 2, acttriidx += 2;
  Counts();
}

void JQTopModel::AddRing(float inner, float outer, int n) {
  // The ring lies around actvert0 with actvert1 as its axis, actcolor0 inside and actcolor1
  // outside. n is limited before 2 * n is formed, which keeps the product in range.
  if (n <= 0 || n > kTRMeshMax || !Room(2 * n, 2 * n)) return;
  VKMatrix frame;
  frame.MakeIdentity();
  frame.vz = actvert1;
  frame.vz.w = 0;
  // The helper direction must not be parallel to the axis, so an axis along y takes x instead of
  // y.
  frame.vy = actvert1.x == 0.0f && actvert1.z == 0.0f ? VKVect{1, 0, 0, 0} : VKVect{0, 1, 0, 0};
  frame.BuildFromZY();
  // For 8 segments a step is 45 degrees, and the outer points lie 22.5 degrees further on than the
  // inner ones.
  const float step = TR_2PI / (float)n;
  // The outer point half a segment on, turned the way the frame turns.
  VKMatrix half;
  half.MakeIdentity();
  half.ZRot(step / 2.0f);
  const VKVect in{inner, 0, 0, 0};
  VKVect out;
  half.Trf3x3(VKVect{outer, 0, 0, 0}, out);
  const int32_t i = actvertidx;
  for (int k = 0; k < n; k++) {
    VKVect a, b;
    frame.Trf3x3(in, a);
    frame.Trf3x3(out, b);
    // The n inner points come first and the n outer points after them; the triangle indices below
    // depend on this layout.
    mesh->m_pVertPos[i + k] = actvert0 + a;
    mesh->m_pVertPos[i + k].w = 0;
    mesh->m_pVertColor[i + k] = actcolor0;
    mesh->m_pVertPos[i + n + k] = actvert0 + b;
    mesh->m_pVertPos[i + n + k].w = 0;
    mesh->m_pVertColor[i + n + k] = actcolor1;
    frame.ZRot(step);
  }
  for (int k = 0; k < n; k++) {
    // The last segment closes on the first. With n = 4, i = 0 and k = 3 the triangles are (3, 7,
    // 0) and (0, 7, 4).
    const int k1 = (k + 1) % n;
    mesh->m_pTri[acttriidx + 2 * k] = VKTriangle{i + k, i + n + k, i + k1};
    mesh->m_pTri[acttriidx + 2 * k + 1] = VKTriangle{i + k1, i + n + k, i + n + k1};
  }
  actvertnum += 2 * n, actvertidx += 2 * n;
  acttrinum += 2 * n, acttriidx += 2 * n;
  Counts();
}

// --- the wave ring ------------------------------------------------------------------------

JQWaveRingProps::JQWaveRingProps() {
  JQ_WAVERING_FIELDS(VK_FIELD_DEFAULT)
}

void JQWaveRing::OnActivate() {
  myprops = TemplateAs<JQWaveRingProps>(this, JQWaveRingFactoryInstance);
  // The base has to create the mesh before BuildWaveRing can add to it; until then the rings would
  // be refused.
  JQTopModel::OnActivate();
  actslope = 0;
  life = myprops ? (int32_t)myprops->lifetime : 0;
  rings = myprops ? TRBoundCount(this, "ringnum", myprops->ringnum, kTRCountMax) : 0;
  BuildWaveRing(0);
}

void JQWaveRing::BuildWaveRing(float t) {
  // Done before the template test, so a brick without a template shows an empty mesh.
  ResetMesh();
  if (!myprops) return;
  const JQWaveRingProps &p = *myprops;
  const int32_t n = rings;
  // No rings for a count of 0 or less.
  if (n > 0) {
    // Inner radii from 0 to 4 with 4 rings and phase 0 step by 1; at t = 0.5 they are 0.5, 1.5,
    // 2.5 and 3.5.
    const float sizestep = (p.sizeout - p.sizein) / (float)n;
    // The outer count itself is not reached: from 8 to 16 segments over 4 rings gives 8, 10, 12
    // and 14.
    const float segstep = (float)(p.segmentsout - p.segmentsin) / (float)n;
    float r = p.sizein + sizestep * (p.phase + t);
    float seg = (float)p.segmentsin;
    actvert0 = VKVect{0, 0, 0, 0};
    actvert1 = VKVect{0, 0, 1, 0};
    // A negative life marks the last pass, in which all rings darken as t goes to 1.
    const float fade = life < 0 ? 1.0f - t : 1.0f;
    auto scaled = [](const VKColorRGB &c, float f, uint8_t alpha) {
      return VKColorRGB{VKTruncToByte((float)c.r * f), VKTruncToByte((float)c.g * f), VKTruncToByte((float)c.b * f),
                        alpha};
    };
    for (int32_t k = 0; k < n; k++) {
      // The first ring brightens and the last one darkens with t. At t = 1 each ring stands where
      // its outer neighbour stood at t = 0, so the wrap in Execute does not show.
      const float w = k == 0 ? t : (k == n - 1 && n > 1) ? 1.0f - t : 1.0f;
      const float f = w * fade;
      // Only red, green and blue are scaled; the alpha already in actcolor0 is kept.
      actcolor0 = scaled(p.colorin.m_Value, f, actcolor0.a);
      actcolor1 = scaled(p.colorout.m_Value, f, actcolor1.a);
      // A count beyond any capacity is passed over without leaving the
      // range of an int.
      AddRing(r, r + p.ringwidth, seg >= 1.0f && seg <= (float)kTRMeshMax ? (int)seg : 0);
      r += sizestep;
      seg += segstep;
    }
  }
  CalcMeshBounds();
}

void JQWaveRing::Execute() {
  // With a slope of 0 the rings built at activation stay as they are.
  if (!myprops || myprops->slope == 0.0f) return;
  // Draws the current position before stepping it. With slope 0.25 and lifetime 3, life is 1 after
  // two calls, the fifth call wraps and sets it to -1, and the ninth draws the rings fully dark
  // and marks the brick for deletion.
  BuildWaveRing(actslope);
  actslope += myprops->slope;
  if (actslope > 1.0f) {
    actslope -= 1.0f;
    if (life < 0)
      SetFlag(VKF_DELETE);
    else if (life == 1)
      life = -1;
  } else if (actslope < 0.0f) {
    actslope += 1.0f;
    life = -1;
  }
  // Counts down to 1 and stops there, waiting for the next wrap. A lifetime of 0 is never counted,
  // so with a positive slope the rings go on without end.
  if (life >= 2) life -= 1;
}

// --- the test quad ------------------------------------------------------------------------

JQTestModelProps::JQTestModelProps() {
  JQ_TESTMODEL_FIELDS(VK_FIELD_DEFAULT)
}

void JQTestModel::OnActivate() {
  myprops = TemplateAs<JQTestModelProps>(this, JQTestModelFactoryInstance);
  JQTopModel::OnActivate();
  if (!myprops) return;
  const JQTestModelProps &p = *myprops;
  // Makes a / b equal to the screen's width over its height: for 640 by 480, q is about 0.866, and
  // without a border a is 1.155 and b 0.866.
  const float q = std::sqrt(p.screenh / p.screenw);
  const float a = (1.0f - p.border) / q, b = (1.0f - p.border) * q;
  const VKColorRGB red{128, 0, 0, 128}, blue{0, 0, 128, 128};
  // The left edge lies at depth dist1 and the right edge at dist2. Each corner's x and y grow with
  // its depth, so in a perspective view both edges appear equally far from the centre.
  actvert0 = VKVect{-p.dist1 * a, -p.dist1 * b, p.dist1, 0};
  actvert1 = VKVect{p.dist2 * a, -p.dist2 * b, p.dist2, 0};
  actvert2 = VKVect{p.dist2 * a, p.dist2 * b, p.dist2, 0};
  actvert3 = VKVect{-p.dist1 * a, p.dist1 * b, p.dist1, 0};
  actcolor0 = red, actcolor1 = blue, actcolor2 = blue, actcolor3 = red;
  AddPoly4();
  CalcMeshBounds();
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  PS2RenderSystem *ps2 = PS2GameRender();
  if (cam && ps2) {
    // The renderer takes over the active camera's planes; without a camera or PS2 renderer its
    // values stay.
    ps2->m_NearZ = cam->m_NearPlane;
    ps2->m_FarZ = cam->m_FarPlane;
    scePrintf("nearfar: %f,%f\n", (double)ps2->m_NearZ, (double)ps2->m_FarZ);
  }
}

// --- offset models ------------------------------------------------------------------------

void JQDrawOffset(float posx, float posy, void (*draw)(VKBrick *, VKMatrix &), VKBrick *b, VKMatrix &m) {
  PS2RenderSystem *ps2 = PS2GameRender();
  if (!ps2) {
    // Without a PS2 renderer the model is still drawn, only unshifted.
    draw(b, m);
    return;
  }
  int w = 0, h = 0;
  ps2->GetScreenDim(w, h);
  // Positions are fractions of the half screen: at a width of 640, posx 0.5 moves the offset by
  // 160.
  const int dx = (int)((float)(w / 2) * posx), dy = (int)((float)(h / 2) * posy);
  // The offset word: signed 16-bit x in the high half, y in the low half.
  const uint32_t saved = ps2->Get2DOffset();
  // Going through 16 bits keeps the sign: 0xFFF00010 gives x = -16 and y = 16.
  const int16_t x = (int16_t)(uint16_t)(saved >> 16), y = (int16_t)(uint16_t)(saved & 0xFFFF);
  ps2->Set2DOffset((short)(x - dx), (short)(y - dy));
  draw(b, m);
  // The offset is shared renderer state, so it is put back for whatever is drawn next.
  ps2->Set2DOffset(x, y);
}

void JQModel::Render(VKMatrix &m) {
  JQModelProps *p = TemplateAs<JQModelProps>(this, JQModelFactoryInstance);
  // A missing template means no shift. The lambda names VKModel::Render explicitly, as a virtual
  // call would come back here without end.
  JQDrawOffset(p ? (float)p->posx : 0.0f, p ? (float)p->posy : 0.0f,
               [](VKBrick *b, VKMatrix &mm) { static_cast<JQModel *>(b)->VKModel::Render(mm); }, this, m);
}

void JQEnvModel::Render(VKMatrix &m) {
  JQEnvModelProps *p = TemplateAs<JQEnvModelProps>(this, JQEnvModelFactoryInstance);
  // Follows the same pattern as JQModel, with JXEnvModel's drawing inside the shifted offset.
  JQDrawOffset(p ? (float)p->posx : 0.0f, p ? (float)p->posy : 0.0f,
               [](VKBrick *b, VKMatrix &mm) { static_cast<JQEnvModel *>(b)->JXEnvModel::Render(mm); }, this, m);
}
