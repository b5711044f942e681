// The run-time built model (its mesh, the two ways of building it, the
// hand-back of the arrays, the render types), the screen refraction model
// and mesh subdivision.
#include "GAME/fx/qvmodel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GAME/effecttest.h"
#include "PS2/ps2ren.h"
#include "VK/vkmat.h"
#include "VK/vktex.h"

namespace {
namespace qvmodel_test {

namespace {

QVVirtualModel *Counted(QVVirtualModel *m, int32_t verts, int32_t tris, int32_t mats = 1, int32_t sets = 1) {
  m->m_NumVert = verts;
  m->m_NumTri = tris;
  m->m_NumMaterial = mats;
  m->m_NumTriSet = sets;
  return m;
}

template <class T>
T *DmaArray(int n) {
  return static_cast<T *>(VKMesh::AllocArray(sizeof(T) * (size_t)n));
}

}  // namespace

using VirtualModel = Effects;

TEST_F(VirtualModel, DefaultFlagsGiveAMeshThatUsesTheModelsArrays) {
  QVVirtualModel *m = Counted(Add(new QVVirtualModel), 4, 2, 2);
  m->m_Transparency = 0.25f;
  EXPECT_EQ(m->m_Alloc, 79);
  EXPECT_EQ((int32_t)m->m_RenderSetting, 0x60);
  m->CreateModell();
  VKMesh *mesh = m->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_nNumVert, 4);
  EXPECT_EQ(mesh->m_nNumTri, 2);
  EXPECT_EQ(mesh->m_nNumTriSet, 1);
  EXPECT_EQ(mesh->m_nNumMaterial, 2);
  // Flags 1, 2, 4, 8 and 64: the mesh holds the very arrays of the members.
  EXPECT_EQ(mesh->m_pVertPos, m->m_pVertPos);
  EXPECT_EQ(mesh->m_pVertNorm, m->m_pVertNorm);
  EXPECT_EQ(mesh->m_pTriNorm, m->m_pTriNorm);
  EXPECT_EQ(mesh->m_pVertUV, m->m_pVertUV);
  EXPECT_EQ(mesh->m_pVertColor, m->m_pVertRGB);
  EXPECT_EQ(mesh->m_pTri, m->m_pTri);
  EXPECT_EQ(mesh->m_pTriSet, m->m_pTriSet);
  for (const void *p : {(const void *)m->m_pVertPos, (const void *)m->m_pVertNorm, (const void *)m->m_pTriNorm,
                        (const void *)m->m_pVertUV, (const void *)m->m_pVertRGB, (const void *)m->m_pTri})
    EXPECT_NE(p, nullptr);
  EXPECT_EQ(m->m_pVertAlpha, nullptr);
  EXPECT_EQ(m->m_pVisMap, nullptr);
  EXPECT_EQ(m->m_pStrip, nullptr);
  EXPECT_EQ(mesh->m_pVertAlpha, nullptr);
  EXPECT_EQ(m->f_pVertPos, m->m_pVertPos);
  EXPECT_EQ(m->f_pTri, m->m_pTri);
  EXPECT_EQ(m->f_pVertRGB, m->m_pVertRGB);
  EXPECT_TRUE(mesh->OwnsChannel(VKMESH_POS));
  m->m_pVertPos[1] = V(1, 2, 3);
  EXPECT_TRUE(Near3(mesh->m_pVertPos[1], V(1, 2, 3)));
  // One plain material per slot.
  ASSERT_NE(mesh->GetMaterialID(0), mesh->GetMaterialID(1));
  for (int i = 0; i < 2; i++) {
    VKMaterial *mat = mesh->GetMaterial(i);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->ambient.r, 128);
    EXPECT_EQ(mat->diffuse.b, 128);
    EXPECT_EQ(mat->selfillum, 1.0f);
    EXPECT_EQ(mat->transparency, 0.25f);
    EXPECT_EQ(mat->smooth, 1);
    EXPECT_EQ(mat->twosided, 1);
  }
}

TEST_F(VirtualModel, OtherFlagsAndNoVertices) {
  QVVirtualModel *m = Counted(Add(new QVVirtualModel), 3, 4);
  m->m_Alloc = QVALLOC_ALPHA | QVALLOC_VISMAP | QVALLOC_STRIP;
  m->m_StripSize = 6;
  m->CreateModell();
  VKMesh *mesh = m->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_pVertAlpha, m->m_pVertAlpha);
  EXPECT_EQ(mesh->m_pStrip, m->m_pStrip);
  EXPECT_EQ(mesh->m_nNumStrip, 6);
  // The visibility map is the mesh's (it goes with the mesh) and is cleared.
  ASSERT_NE(m->m_pVisMap, nullptr);
  EXPECT_EQ(mesh->m_pVisMap, m->m_pVisMap);
  for (int i = 0; i < 4; i++) EXPECT_EQ(m->m_pVisMap[i], 0);
  EXPECT_EQ(m->m_pTri, nullptr);
  EXPECT_EQ(m->m_pVertNorm, nullptr);
  EXPECT_EQ(m->f_pTri, nullptr);
  EXPECT_EQ(m->f_pVertAlpha, m->m_pVertAlpha);

  // No vertices: no mesh, nothing drawn, no bounds.
  QVVirtualModel *none = Add(new QVVirtualModel);
  none->Init();
  EXPECT_EQ(none->GetMesh(), nullptr);
  EXPECT_EQ(none->m_BoundingRad, 0.0f);
  none->Render(none->GetAbsMatrix());
  EXPECT_TRUE(render.Of(none).empty());
}

TEST_F(VirtualModel, TheTemplateGetsTheMeshAndASecondModelReusesIt) {
  auto *props = new QVVirtualModelProps;
  props->m_nType = QVVirtualModel::Factory()->m_nType;
  QVVirtualModel *first = Counted(Add(new QVVirtualModel), 3, 1);
  first->SetProps(props);
  first->Init();
  ASSERT_NE(first->GetMesh(), nullptr);
  EXPECT_EQ(props->GetMesh(), first->GetMesh());
  first->m_pVertPos[2] = V(0, 4, 0);
  first->CalcBounding();
  EXPECT_EQ(first->m_BoundingRad, 4.0f);

  QVVirtualModel *second = Counted(Add(new QVVirtualModel), 3, 1);
  second->SetProps(props);
  second->Init(props);  // takes the template's mesh property
  second->UpdateMembers();
  EXPECT_EQ(second->GetMesh(), first->GetMesh());
  EXPECT_EQ(second->m_pVertPos, first->m_pVertPos);
  EXPECT_EQ(second->m_pTri, first->m_pTri);
  EXPECT_EQ(second->f_pVertPos, first->m_pVertPos);
  // The first model goes; the mesh and its arrays stay for the second.
  VKBrick::DeleteTree(first);
  VKMesh *mesh = second->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->m_pVertPos, second->m_pVertPos);
  EXPECT_TRUE(Near3(second->m_pVertPos[2], V(0, 4, 0)));
  VKBrick::DeleteTree(second);
  delete props;
}

TEST_F(VirtualModel, BorrowedArraysAreUsedButLeftToTheirOwner) {
  QVVirtualModel *m = Counted(Add(new QVVirtualModel), 3, 1);
  m->m_Alloc = QVALLOC_DEFAULT | QVALLOC_VISMAP;
  VKVect *pos = DmaArray<VKVect>(3);
  VKTexPos *uv = DmaArray<VKTexPos>(3);
  VKTriangle *tri = DmaArray<VKTriangle>(1);
  unsigned char vis[1] = {7};
  m->CreateModell(pos, nullptr, uv, nullptr, nullptr, tri, nullptr, nullptr, vis);
  VKMesh *mesh = m->GetMesh();
  ASSERT_NE(mesh, nullptr);
  // Members stay unset; only the arrays made here are recorded.
  EXPECT_EQ(m->m_pVertPos, nullptr);
  EXPECT_EQ(m->m_pTri, nullptr);
  EXPECT_EQ(mesh->m_pVertPos, pos);
  EXPECT_EQ(mesh->m_pVertUV, uv);
  EXPECT_EQ(mesh->m_pTri, tri);
  EXPECT_EQ(m->f_pVertPos, nullptr);
  EXPECT_EQ(m->f_pVertUV, nullptr);
  EXPECT_EQ(m->f_pTri, nullptr);
  EXPECT_NE(m->f_pVertNorm, nullptr);
  EXPECT_EQ(mesh->m_pVertNorm, m->f_pVertNorm);
  EXPECT_NE(m->f_pVertRGB, nullptr);
  EXPECT_NE(m->f_pTriNorm, nullptr);
  EXPECT_EQ(mesh->m_pVisMap, nullptr);
  EXPECT_FALSE(mesh->OwnsChannel(VKMESH_POS));

  // The model goes while another holder keeps the mesh: the mesh keeps
  // what the model made and lets go of the borrowed arrays.
  VKCacheID hold;
  hold.Change(m->GetMeshID());
  VKVect *norm = m->f_pVertNorm;
  VKBrick::DeleteTree(m);
  EXPECT_EQ(mesh->m_pVertPos, nullptr);
  EXPECT_EQ(mesh->m_pVertUV, nullptr);
  EXPECT_EQ(mesh->m_pTri, nullptr);
  EXPECT_EQ(mesh->m_pVertNorm, norm);
  hold.Change(0);
  // Still the caller's.
  pos[2] = V(1, 1, 1);
  VKMesh::FreeArray(pos);
  VKMesh::FreeArray(uv);
  VKMesh::FreeArray(tri);
}

// Every Render gives the mesh the cube of m_BoundingRad and draws with the
// matrix of the render type.
TEST_F(VirtualModel, RenderTypes) {
  VKMatrix cam;
  cam.MakeIdentity();
  cam.YRot(0.3f);
  cam.t = VKVect{0, 0, -10, 1};
  PlaceCamera(cam);
  QVVirtualModel *m = Counted(Add(new QVVirtualModel, nullptr, 1, 2, 3), 3, 1);
  m->mtx.m_Value.XRot(0.7f);
  m->InvalidatePos(0);
  m->Init();
  m->m_Scalex = 2, m->m_Scaley = 3, m->m_Scalez = 4;
  m->m_Angle = 0.5f;
  m->m_BoundingRad = 7.0f;
  const VKMatrix &w = m->GetAbsMatrix();
  const VKVect camPos = cam.t;
  // Scaled rows turned about the own z axis: X' = c sx X - s sy Y,
  // Y' = s sx X + c sy Y, Z' = sz Z (table sine and cosine).
  auto scaledTurned = [](const VKMatrix &b, float sx, float sy, float sz, float a) {
    float s, c;
    VKSinCos(a, s, c);
    VKMatrix r = b;
    r.vx = b.vx * (c * sx) - b.vy * (s * sy);
    r.vy = b.vx * (s * sx) + b.vy * (c * sy);
    r.vz = b.vz * sz;
    return r;
  };
  auto sameRows = [](const VKMatrix &a, const VKMatrix &b) {
    return Near3(a.vx, b.vx, 1e-4f) && Near3(a.vy, b.vy, 1e-4f) && Near3(a.vz, b.vz, 1e-4f);
  };
  auto unit = [](VKVect v) {
    v.Normalize();
    return v;
  };
  for (int type : {0, 1, 2, 3, 4, 9}) {
    SCOPED_TRACE(type);
    m->m_RenderType = type;
    m->GetMesh()->m_Extent = VKBox{};
    m->Render(m->GetAbsMatrix());
    std::vector<VKMatrix> drawn = render.Of(m);
    ASSERT_EQ(drawn.size(), 1u);
    const VKMatrix &d = drawn[0];
    const VKBox &box = m->GetMesh()->m_Extent;
    EXPECT_EQ(box.minx, -7.0f);
    EXPECT_EQ(box.maxz, 7.0f);
    EXPECT_TRUE(Near3(d.t, V(1, 2, 3)));
    switch (type) {
      case 0:
        EXPECT_TRUE(sameRows(d, scaledTurned(w, 2, 3, 4, 0.5f)));
        break;
      case 1:
        EXPECT_TRUE(sameRows(d, scaledTurned(cam, 2, 3, 4, 0.5f)));
        break;
      case 2: {
        // Unscaled; X the brick's flattened forward axis turned about Z;
        // Z leans towards the camera.
        VKVect flat = w.vz;
        flat.y = 0;
        flat.Normalize();
        VKVect toCam = camPos - w.t;
        EXPECT_NEAR(d.vx.GetLength(), 1.0f, 1e-4f);
        EXPECT_NEAR(d.vz.GetLength(), 1.0f, 1e-4f);
        EXPECT_NEAR(d.vz * flat, 0.0f, 1e-4f);
        EXPECT_NEAR(unit(d.vx) * flat, cosf(0.5f), 2e-3f);
        EXPECT_GT(d.vz * toCam, 0.0f);
        break;
      }
      case 4:
        EXPECT_TRUE(Near3(unit(d.vz), unit(w.t - camPos), 1e-5f));
        EXPECT_NEAR(d.vz.GetLength(), 4.0f, 1e-4f);
        EXPECT_NEAR(d.vx * d.vz, 0.0f, 1e-4f);
        EXPECT_NEAR(d.vy * d.vz, 0.0f, 1e-4f);
        break;
      default:  // 3 and others: the brick's matrix as it is
        EXPECT_TRUE(sameRows(d, w));
        break;
    }
  }
}

// --- screen refraction --------------------------------------------------------------------

namespace {
VKRendTex *RecordOf(QVPredatorModel *p) {
  VKTexture *t = VKTextureOf(p->m_Texture.GetRes());
  return t ? static_cast<VKRendTex *>(t->hwTex) : nullptr;
}
}  // namespace

using Refraction = Effects;

TEST_F(Refraction, InitTakesAPrivateCopyOfTheCoordinatesAndARenderTarget) {
  int32_t grid = GridMesh(2);
  VKModel *other = Model(grid);
  struct Case {
    int log2, blur, nodither, side;
    int8_t mark;
  } cases[] = {{9, 0, 0, 512, 1}, {3, 1, 1, 64, -1}, {12, 0, 1, 1024, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.log2);
    auto *p = Add(new QVPredatorModel, nullptr, 0, 0, 10);
    p->m_buffersizelog2 = c.log2;
    p->m_blur = c.blur;
    p->m_nodither = c.nodither;
    p->SetMesh(grid);
    p->Init(nullptr);
    VKMesh *mesh = p->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetMorphParentID(), grid);
    EXPECT_TRUE(mesh->OwnsChannel(VKMESH_UV));
    EXPECT_NE(mesh->m_pVertUV, other->GetMesh()->m_pVertUV);
    EXPECT_TRUE((int32_t)p->m_RenderSetting & 0x80000);
    VKRendTex *rt = RecordOf(p);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->width, c.side);
    EXPECT_EQ(rt->height, c.side);
    EXPECT_EQ(rt->tex.pfor, 10);
    EXPECT_EQ(rt->tex.bwid, c.side / 64);
    EXPECT_EQ(1 << rt->tex.twid, c.side);
    EXPECT_EQ(1 << rt->tex.thei, c.side);
    EXPECT_EQ(rt->size_tmem, (c.side / 64) * (c.side / 64) * 32);
    EXPECT_EQ(rt->notexturebody, c.mark);
    EXPECT_EQ(rt->nodither, c.nodither);
    EXPECT_EQ(rt->flags, 0);
    EXPECT_EQ(rt->tex_body, nullptr);
    // The shared material shows the render target as its only phase.
    VKMaterial *mat = mesh->GetMaterial(0);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->num_phases, 1);
    EXPECT_EQ(mat->GetIdText(0), p->m_Texture.GetID());
    EXPECT_EQ(other->GetMesh()->GetMaterial(0), mat);
  }
  // The level's coordinates are untouched.
  EXPECT_EQ(other->GetMesh()->m_pVertUV[4].u, 0.5f);
}

TEST_F(Refraction, CoordinatesAreWhereTheVerticesAreSeenDisplacedByTheRule) {
  int32_t grid = GridMesh(2);
  auto *p = Add(new QVPredatorModel, nullptr, -1, -1, 10);
  p->SetMesh(grid);
  p->Init(nullptr);
  VKMesh *mesh = p->GetMesh();
  const float ax = render.ax / 2, ay = -render.ay / 2, o = 0.5f + 1.0f / 512;
  auto seen = [&](int i) {
    VKVect w = mesh->m_pVertPos[i];
    w = w + V(-1, -1, 10);
    return VKTexPos{w.x / w.z * ax + o, w.y / w.z * ay + o};
  };
  // Rule 0 with amplitude 0: exactly where the vertex is seen.
  p->m_amplitude = 0.0f;
  p->Render(p->GetAbsMatrix());
  EXPECT_EQ(render.Of(p).size(), 1u);
  for (int i : {0, 4, 8}) {
    EXPECT_NEAR(mesh->m_pVertUV[i].u, seen(i).u, 1e-6f);
    EXPECT_NEAR(mesh->m_pVertUV[i].v, seen(i).v, 1e-6f);
  }
  // Rule 0 with amplitude: (A sin f, A cos f) with f = |P| L + t.
  p->m_amplitude = 0.1f;
  p->Render(p->GetAbsMatrix());
  float f = std::sqrt(2.0f) * 5.0f;  // vertex 4 at (1, 1, 0), frame 0
  EXPECT_NEAR(mesh->m_pVertUV[4].u, seen(4).u + 0.1f * sinf(f), 1e-3f);
  EXPECT_NEAR(mesh->m_pVertUV[4].v, seen(4).v + 0.1f * cosf(f), 1e-3f);
  // Rule 4: the vertex on the lens centre stays there; with exponent 1 the
  // lens changes nothing, with 2 a point moves towards the centre.
  p->m_type = 4;
  p->m_magnification = 1.0f;
  p->Render(p->GetAbsMatrix());
  EXPECT_NEAR(mesh->m_pVertUV[0].u, seen(0).u, 1e-5f);
  EXPECT_NEAR(mesh->m_pVertUV[0].v, seen(0).v, 1e-5f);
  p->m_magnification = 2.0f;
  p->Render(p->GetAbsMatrix());
  // Vertex 0 is the model's origin, the lens centre; vertex 4 lies inside
  // the projected radius and is drawn towards the centre.
  EXPECT_NEAR(mesh->m_pVertUV[0].u, seen(0).u, 1e-6f);
  EXPECT_GT(mesh->m_pVertUV[4].u, seen(0).u + 1e-3f);
  EXPECT_LT(mesh->m_pVertUV[4].u, seen(4).u - 1e-3f);
  // Rule 3 and unknown rules leave the coordinates as they are.
  for (int type : {3, 9}) {
    p->m_type = type;
    VKTexPos before = mesh->m_pVertUV[8];
    p->Render(p->GetAbsMatrix());
    EXPECT_EQ(mesh->m_pVertUV[8].u, before.u);
  }
  // Rule 7: the whirl angle grows by the frequency per set and frame.
  p->m_type = 7;
  p->m_magnification = 1.0f;
  p->Render(p->GetAbsMatrix());
  p->Render(p->GetAbsMatrix());
  EXPECT_FLOAT_EQ(p->m_magnification, 1.1f);
}

TEST_F(Refraction, TheShockSpringStepsEveryRenderAlsoWithoutSets) {
  auto *p = Add(new QVPredatorModel, nullptr, 0, 0, 10);
  p->SetMesh(TriMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {VKTriangle{0, 1, 2}}));
  p->Init(nullptr);
  p->GetMesh()->m_nNumTriSet = 0;  // drawn without sets
  p->m_type = 8;
  p->m_velocity = 1.0f;
  p->m_force = 0.5f;
  p->m_smoothrate = 0.1f;
  p->Render(p->GetAbsMatrix());
  EXPECT_FLOAT_EQ(p->m_amp, 1.0f);
  EXPECT_FLOAT_EQ(p->m_velocity, 0.45f);
  p->Render(p->GetAbsMatrix());
  EXPECT_FLOAT_EQ(p->m_amp, 1.45f);
  EXPECT_FLOAT_EQ(p->m_velocity, -0.2475f);
  EXPECT_EQ(render.Of(p).size(), 2u);
}

// --- subdivision -----------------------------------------------------------------------------

using Subdivision = Effects;

namespace {
QVSubdivide *Subdivider(float maxlen2, int32_t verts, int32_t tris) {
  auto *s = new QVSubdivide;
  s->m_maxlen2 = maxlen2;
  s->m_maxvertnum = verts;
  s->m_maxtrinum = tris;
  return s;
}
}  // namespace

TEST_F(Subdivision, SplitsTheLongestEdgeAtTheMiddleOfItsProjection) {
  // Corners seen at x / z = -1, 1 and 0.5: edge 0 is the longest; its split
  // point is seen at 0, at depth 2 * 1 * 3 / (1 + 3).
  int32_t mesh = TriMesh({V(-1, 0, 1), V(3, 0, 3), V(1, 1, 2)}, {VKTriangle{0, 1, 2}});
  VKModel *model = Model(mesh);
  QVSubdivide *s = AddAct(Subdivider(3.9f, 16, 16), model);
  s->m_nFlags = VKF_ACTIVE;
  Frame();
  VKMesh *sub = model->GetMesh();
  ASSERT_NE(model->GetMeshID(), mesh);
  EXPECT_EQ(s->m_vertnum, 4);
  EXPECT_EQ(s->m_trinum, 2);
  EXPECT_TRUE(Near3(sub->m_pVertPos[3], V(0, 0, 1.5f)));
  const VKTriSet &set = sub->m_pTriSet[0];
  EXPECT_EQ(set.m_nFirstVert, 0);
  EXPECT_EQ(set.m_nNumVert, 4);
  EXPECT_EQ(set.m_nNumTri, 2);
  EXPECT_EQ(sub->m_pTri[0].v1, 0);
  EXPECT_EQ(sub->m_pTri[0].v2, 3);
  EXPECT_EQ(sub->m_pTri[0].v3, 2);
  EXPECT_EQ(sub->m_pTri[1].v1, 3);
  EXPECT_EQ(sub->m_pTri[1].v2, 1);
  // The counts stay at the capacities; the arrays hold zeros beyond.
  EXPECT_EQ(sub->m_nNumVert, 16);
  EXPECT_EQ(sub->m_pVertUV[3].u, 0.0f);

  // A long threshold copies the triangle once, three corners of its own.
  s->m_maxlen2 = 100.0f;
  Frame();
  EXPECT_EQ(s->m_vertnum, 3);
  EXPECT_EQ(s->m_trinum, 1);
}

TEST_F(Subdivision, EdgeCasesAndBudgets) {
  struct Case {
    const char *what;
    std::vector<VKVect> corners;
    float maxlen2;
    int32_t verts, tris;
    int32_t wantVerts, wantTris;  // -1: only bounded by the capacities
  } cases[] = {
      // Three equal projected edges are never split.
      {"equilateral", {V(-1, 0, 4), V(1, 0, 4), V(0, 1.7320508f, 4)}, 0.0001f, 64, 64, 3, 1},
      // Edges parallel to the image are split at their plain middle.
      {"parallel", {V(-2, 0, 2), V(2, 0, 2), V(0, 0.5f, 2)}, 1.5f, 64, 64, 4, 2},
      // A corner behind the eye: the triangle is kept whole.
      {"behind", {V(-1, 0, -1), V(1, 0, 4), V(0, 1, 4)}, 0.0001f, 64, 64, 3, 1},
      // No room for the three corners: nothing is copied.
      {"no room", {V(-1, 0, 4), V(1, 0, 4), V(0, 1, 4)}, 0.0001f, 2, 64, 0, 0},
      // The vertex budget ends the splitting, the triangle budget drops.
      {"budgets", {V(-10, 0, 4), V(10, 0, 4), V(0, 9, 4)}, 0.0001f, 9, 3, 9, 3},
      // Splitting without end stays inside the depth bound.
      {"endless", {V(-10, 0, 4), V(10, 0, 4), V(0, 9, 4)}, 0.0f, 1 << 16, 1 << 17, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VKModel *model = Model(TriMesh(c.corners, {VKTriangle{0, 1, 2}}));
    QVSubdivide *s = AddAct(Subdivider(c.maxlen2, c.verts, c.tris), model);
    s->m_nFlags = VKF_ACTIVE;
    Frame();
    if (c.wantVerts >= 0) {
      EXPECT_EQ(s->m_vertnum, c.wantVerts);
      EXPECT_EQ(s->m_trinum, c.wantTris);
    } else {
      EXPECT_GT(s->m_trinum, 1000);
      EXPECT_LE(s->m_vertnum, c.verts);
    }
    if (std::string(c.what) == "parallel") {
      EXPECT_TRUE(Near3(s->m_pVertPos[3], V(0, 0, 2)));
    }
    VKBrick::DeleteTree(model);
  }
}

TEST_F(Subdivision, WithoutCapacitiesTheActIsInertAndANewMeshBecomesTheParent) {
  int32_t mesh = TriMesh({V(-1, 0, 4), V(1, 0, 4), V(0, 1, 4)}, {VKTriangle{0, 1, 2}});
  VKModel *model = Model(mesh);
  QVSubdivide *inert = AddAct(new QVSubdivide, model);
  inert->m_nFlags = VKF_ACTIVE;
  Frame();
  EXPECT_EQ(model->GetMeshID(), mesh);

  QVSubdivide *s = AddAct(Subdivider(100.0f, 16, 16), model);
  s->m_nFlags = VKF_ACTIVE;
  Frame();
  int32_t sub = model->GetMeshID();
  EXPECT_NE(sub, mesh);
  // Someone gives the model another mesh: it is subdivided in its place.
  int32_t other = TriMesh({V(0, 0, 4), V(2, 0, 4), V(0, 2, 4), V(2, 2, 4)}, {VKTriangle{0, 1, 2}, VKTriangle{1, 3, 2}});
  model->SetMesh(other);
  Frame();
  EXPECT_EQ(model->GetMeshID(), sub);
  EXPECT_EQ(s->m_trinum, 2);
  EXPECT_TRUE(Near3(model->GetMesh()->m_pVertPos[3], V(2, 0, 4)));

  // A modifier that gives the owner a morph child of its own keeps writing
  // that child's arrays while the subdivision takes the owner back.
  auto *scroll = AddAct(new QVModModAct, model);
  scroll->m_type = 0;
  scroll->m_nFlags = VKF_ACTIVE;
  Frames(3);
  EXPECT_EQ(model->GetMeshID(), sub);
  ASSERT_NE(s->m_takenmesh.GetID(), 0);
  EXPECT_EQ(VKMeshOf(s->m_takenmesh.GetRes())->m_pVertUV, scroll->m_textpos);
}

}  // namespace qvmodel_test
}  // namespace
