// The primitive kinds: registration and properties, primitive records of
// every kind, shaping to a brick, bounds, centres and transformed copies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VK/colitest.h"
#include "VK/vkmodel.h"
#include "VK/vkregions.h"
#include "support/debug_exit.h"
#include "tools/lib/regionswriter.h"

namespace {
namespace prims_test {

namespace {

// Fixture that adds one lopsided mesh and a store of models to Coli. Members of a derived class
// are destroyed before the base destructor runs, so the models are deleted while the Coli part
// still exists.
class Prims : public Coli {
 protected:
  // A mesh spanning x -2 .. 3, y -1 .. 1, z -4 .. 5 in two triangles.
  int32_t BlockMesh() {
    // Each triangle alone touches all six sides of the box. The x and z ranges are not symmetric
    // (-2 to 3, -4 to 5), so a swapped axis or a lost sign changes the expected numbers. The
    // result is the cache slot that Model() and GetRes() take.
    return LoadMesh("block", Soup({{{{-2, -1, -4}, {3, 1, -4}, {0, 0, 5}}}, {{{-2, 1, 5}, {3, -1, 5}, {0, 0, -4}}}}));
  }
  // The returned pointer is borrowed: the models vector owns the object until the fixture is
  // destroyed, so a test must not delete it.
  VKModel *Model(int32_t mesh) {
    auto *m = new VKModel;
    m->m_3dModelID.m_ID.Change(mesh);
    models.emplace_back(m);
    return m;
  }
  std::vector<std::unique_ptr<VKModel>> models;
};

// Walks the factory's linked list from its head and keeps the order, so comparing the result
// checks the order and number of properties as well as their names.
std::vector<std::string> PropNames(VKPrimFactory &f) {
  std::vector<std::string> names;
  for (VKPropInfo *d = f.m_pPropList; d; d = d->m_pNext) names.push_back(d->m_szName);
  return names;
}

// Takes the low corner first and then the high corner, each as x, y, z, which is the order the
// VKBox initialisers below use too.
void ExpectBox(const VKBox &b, float x0, float y0, float z0, float x1, float y1, float z1, float tol = 1e-5f) {
  EXPECT_NEAR(b.minx, x0, tol);
  EXPECT_NEAR(b.miny, y0, tol);
  EXPECT_NEAR(b.minz, z0, tol);
  EXPECT_NEAR(b.maxx, x1, tol);
  EXPECT_NEAR(b.maxy, y1, tol);
  EXPECT_NEAR(b.maxz, z1, tol);
}

}  // namespace

TEST_F(Prims, EveryKindIsRegisteredWithItsPropertiesAndDefaults) {
  // The properties every kind inherits from VKPrim. They come after a kind's own ones in its list,
  // so they are appended to each expected list.
  const std::vector<std::string> base = {"m_nFlags", "m_AttackGroup", "m_SensorGroup", "m_Handler"};
  struct Case {
    const char *name;
    VKPrimFactory *factory;
    std::vector<std::string> own;
    int32_t priority;
  } cases[] = {
      {"VKPrimPoint", &VKPrimPointFactoryInstance, {"p1"}, 100},
      {"VKPrimSphere", &VKPrimSphereFactoryInstance, {"c", "r", "damage"}, 200},
      {"VKPrimSection", &VKPrimSectionFactoryInstance, {"p1", "p2"}, 300},
      {"VKPrimTriangle", &VKPrimTriangleFactoryInstance, {"p1", "p2", "p3"}, 400},
      {"VKPrimBox", &VKPrimBoxFactoryInstance, {"bound"}, 500},
      {"VKPrimCone", &VKPrimConeFactoryInstance, {}, 550},
      {"VKPrimFaces", &VKPrimFacesFactoryInstance, {"mesh", "morph"}, 1000},
      {"VKPrimRegions", &VKPrimRegionsFactoryInstance, {"regions", "morph", "sperfect"}, 1100},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vkObjWizard.FindPrimFactory(c.name), c.factory);
    EXPECT_EQ(c.factory->GetBase(), &VKPrimFactoryInstance);
    // The type test must also hold for the base's type number, while GetBase() above checks that
    // the base is the direct one.
    EXPECT_TRUE(VKObjWizard::IsDerivedFrom(c.factory->m_nType, VKPrimFactoryInstance.m_nType));
    std::vector<std::string> names = c.own;
    names.insert(names.end(), base.begin(), base.end());
    EXPECT_EQ(PropNames(*c.factory), names);
    std::unique_ptr<VKPrim> p(vkObjWizard.CreatePrim(c.factory->m_nType));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPrimFactory(), c.factory);
    EXPECT_EQ(p->GetMainType(), VK_MAINTYPE_PRIM);
    // Priorities rise down the table, from 100 for a point to 1100 for regions, so a new kind
    // needs a value that fits this ranking.
    EXPECT_EQ(p->GetPrimPriority(), c.priority);
    EXPECT_EQ(p->m_AttackGroup, 0);
    EXPECT_EQ(p->m_SensorGroup, 1);
    EXPECT_EQ(p->m_Handler, 0);
  }
  // The base factory is the root of the chain and makes no object, so callers that go through it
  // must expect null.
  EXPECT_EQ(VKPrimFactoryInstance.GetBase(), nullptr);
  EXPECT_EQ(VKPrimFactoryInstance.Create(), nullptr);
  // A sphere that is just constructed has radius 0. It gets a usable radius from InitPrim or from
  // a loaded record.
  VKPrimSphere s;
  EXPECT_EQ(s.r, 0.0f);
  EXPECT_EQ(s.damage, 1.0f);
  // "sperfect" is one value for the class.
  EXPECT_EQ(VKPrimRegions::sperfect, 1.0f);
  VKPropInfo *perfect = vkObjWizard.FindPropInfo("VKPrimRegions", "sperfect", 0);
  ASSERT_NE(perfect, nullptr);
  // 18 is 16 + 2: both bits must be set, and further flags are ignored by the mask.
  EXPECT_EQ(perfect->m_nFlags & 18, 18);
  VKPrimRegions r1, r2;
  // GetProperty gives the address of the static member whatever the instance, so writing the
  // property through one primitive changes it for all of them.
  EXPECT_EQ(r1.GetProperty(perfect), &VKPrimRegions::sperfect);
  EXPECT_EQ(r2.GetProperty(perfect), &VKPrimRegions::sperfect);
}

TEST_F(Prims, RecordsOfEveryKindLoad) {
  LevelWriter l;
  TemplateWriter &t = l.t;
  ResourceWriter r(l.trees);
  // The mesh record goes before the regions record, which refers to it by type and name.
  r.begin().record("GMDL", "block", "", ResourceWriter::kCreate);
  WriteMesh(l.trees, Soup({{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}}));
  r.end_record().record("MREG", "tree", "", ResourceWriter::kCreate);
  RegionsBody tree;
  tree.mesh = {"GMDL", "block", ""};
  // The one triangle lies in the plane y = 0 between 0 and 1 in x and z, hence a box with no
  // height. The order list holds its index, 0.
  tree.boxes = {{0, 0, 0, 1, 0, 1}};
  tree.order = {0};
  WriteRegions(l.trees, tree);
  r.end_record().end();
  t.brick("BRTR", "VKBrick", 1).body();
  // A property is addressed by the class that declares it: p1 under VKPrimPoint, the inherited
  // group under VKPrim.
  t.prim("VKPrimPoint").prop("VKPrimPoint", "p1").vect(1, 2, 3).prop("VKPrim", "m_AttackGroup").i32(6).end();
  t.prim("VKPrimSphere").prop("VKPrimSphere", "c").vect(4, 5, 6).prop("VKPrimSphere", "r").real(2.5f);
  t.prop("VKPrimSphere", "damage").real(3).prop("VKPrim", "m_Handler").i32(77).end();
  t.prim("VKPrimSection").prop("VKPrimSection", "p1").vect(0, 0, -1).prop("VKPrimSection", "p2").vect(0, 0, 1);
  t.prop("VKPrim", "m_SensorGroup").i32(0x30).end();
  t.prim("VKPrimTriangle").prop("VKPrimTriangle", "p1").vect(1, 0, 0).prop("VKPrimTriangle", "p2").vect(0, 1, 0);
  t.prop("VKPrimTriangle", "p3").vect(0, 0, 1).prop("VKPrim", "m_nFlags").i32(0x4).end();
  t.prim("VKPrimBox").prop("VKPrimBox", "bound").box(-1, -2, -3, 1, 2, 3).end();
  // The value of morph follows in the next statement; a property name and its value must stay
  // adjacent in the stream.
  t.prim("VKPrimFaces").prop("VKPrimFaces", "mesh").resource("GMDL", "block", "").prop("VKPrimFaces", "morph");
  t.i32(12).end();
  t.prim("VKPrimRegions").prop("VKPrimRegions", "regions").resource("MREG", "tree", "");
  t.prop("VKPrimRegions", "sperfect").real(0.5f).end();
  t.end();
  ASSERT_EQ(LoadLevel(l.bytes()), 1);
  // The primitives are read back in the order they were written. Each step below advances p inside
  // the cast, and the assertion after it stops the test before a null p could be followed.
  VKPrim *p = game->m_pMapRoot->GetFirstPrim();

  auto *point = dynamic_cast<VKPrimPoint *>(p);
  ASSERT_NE(point, nullptr);
  ExpectVec(point->p1, 1, 2, 3);
  EXPECT_EQ(point->m_AttackGroup, 6);
  auto *sphere = dynamic_cast<VKPrimSphere *>(p = p->GetNext());
  ASSERT_NE(sphere, nullptr);
  ExpectVec(sphere->c, 4, 5, 6);
  EXPECT_EQ(sphere->r, 2.5f);
  EXPECT_EQ(sphere->damage, 3.0f);
  EXPECT_EQ(sphere->m_Handler, 77);
  auto *sect = dynamic_cast<VKPrimSection *>(p = p->GetNext());
  ASSERT_NE(sect, nullptr);
  ExpectVec(sect->p2, 0, 0, 1);
  EXPECT_EQ(sect->m_SensorGroup, 0x30);
  auto *tri = dynamic_cast<VKPrimTriangle *>(p = p->GetNext());
  ASSERT_NE(tri, nullptr);
  ExpectVec(tri->p3, 0, 0, 1);
  EXPECT_EQ(tri->m_nFlags, 0x4);
  auto *box = dynamic_cast<VKPrimBox *>(p = p->GetNext());
  ASSERT_NE(box, nullptr);
  ExpectBox(box->bound, -1, -2, -3, 1, 2, 3);
  auto *faces = dynamic_cast<VKPrimFaces *>(p = p->GetNext());
  ASSERT_NE(faces, nullptr);
  EXPECT_NE(faces->GetMesh(), nullptr);
  EXPECT_EQ(faces->GetMesh()->GetName(), std::string("block"));
  EXPECT_EQ(faces->morph, 12);
  auto *regs = dynamic_cast<VKPrimRegions *>(p = p->GetNext());
  ASSERT_NE(regs, nullptr);
  ASSERT_NE(regs->GetRegions(), nullptr);
  // Pointer equality: the tree's reference and the faces primitive resolve to one shared mesh
  // object, not to two loaded copies.
  EXPECT_EQ(regs->GetMesh(), faces->GetMesh());
  EXPECT_EQ(VKPrimRegions::sperfect, 0.5f);
  EXPECT_EQ(p->GetNext(), nullptr);
  // The skipped bit stays clear, so the loader recognised every record written above.
  EXPECT_EQ(VKBase::m_nLoadFlags & VKLOAD_SKIPPED, 0);
}

TEST_F(Prims, ShapedToABrickThatIsNoModel) {
  VKBrick brick;
  VKPrimPoint point;
  // A value set beforehand shows that InitPrim overwrites the geometry instead of keeping what is
  // there.
  point.p1 = V(5, 5, 5);
  point.InitPrim(&brick);
  ExpectVec(point.p1, 0, 0, 0);
  VKPrimSphere sphere;
  sphere.InitPrim(&brick);
  ExpectVec(sphere.c, 0, 0, 0);
  EXPECT_EQ(sphere.r, 1.0f);
  VKPrimSection sect;
  sect.InitPrim(&brick);
  ExpectVec(sect.p1, 0, 0, -1);
  ExpectVec(sect.p2, 0, 0, 1);
  VKPrimTriangle tri;
  tri.InitPrim(&brick);
  // Without a mesh the triangle spans the unit box in the plane y = 0, with its tip at +z and its
  // base at -z.
  ExpectVec(tri.p1, 0, 0, 1);
  ExpectVec(tri.p2, -1, 0, -1);
  ExpectVec(tri.p3, 1, 0, -1);
  VKPrimBox box;
  box.InitPrim(&brick);
  ExpectBox(box.bound, -1, -1, -1, 1, 1, 1);
  VKPrimFaces faces;
  faces.InitPrim(&brick);
  EXPECT_EQ(faces.mesh.GetID(), 0);
  VKPrimRegions regs;
  // Shaping also accepts a null brick; the regions id then stays 0, meaning no resource.
  regs.InitPrim(nullptr);
  EXPECT_EQ(regs.regions.GetID(), 0);
}

TEST_F(Prims, ShapedToAModelsMesh) {
  int32_t slot = BlockMesh();
  VKModel *m = Model(slot);
  VKMesh *mesh = m->GetMesh();
  ASSERT_NE(mesh, nullptr);
  VKPrimSphere sphere;
  sphere.InitPrim(m);
  // The sphere sits at the model's origin, not at the middle of the mesh box, which would be (0.5,
  // 0, 0.5). Its radius is taken unchanged from the mesh, so exact comparison works.
  ExpectVec(sphere.c, 0, 0, 0);
  EXPECT_EQ(sphere.r, mesh->GetBoundingSphere().r);
  VKPrimSection sect;
  sect.InitPrim(m);
  // The section runs along the z axis from the mesh's lowest z to its highest, with x and y at 0.
  ExpectVec(sect.p1, 0, 0, -4);
  ExpectVec(sect.p2, 0, 0, 5);
  VKPrimTriangle tri;
  tri.InitPrim(m);
  // Same layout as the unit triangle, stretched to the mesh: tip at the highest z, 5, and base at
  // the lowest, -4, from x = -2 to x = 3.
  ExpectVec(tri.p1, 0, 0, 5);
  ExpectVec(tri.p2, -2, 0, -4);
  ExpectVec(tri.p3, 3, 0, -4);
  VKPrimBox box;
  box.InitPrim(m);
  ExpectBox(box.bound, -2, -1, -4, 3, 1, 5);
  VKPrimFaces faces;
  faces.InitPrim(m);
  EXPECT_EQ(faces.mesh.GetID(), slot);
  EXPECT_EQ(faces.GetMesh(), mesh);
  ExpectBox([&] { VKBox b; faces.GetBoundingBox(b); return b; }(), -2, -1, -4, 3, 1, 5);
  // Every regions primitive shaped to the mesh gets a tree of its own.
  VKPrimRegions r1, r2;
  r1.InitPrim(m);
  r2.InitPrim(m);
  ASSERT_NE(r1.GetRegions(), nullptr);
  EXPECT_NE(r1.GetRegions(), r2.GetRegions());
  // A count of 1 means the primitive is the sole holder of its tree.
  EXPECT_EQ(r1.GetRegions()->GetRefCount(), 1);
  EXPECT_EQ(r1.GetMesh(), mesh);
  EXPECT_EQ(r1.GetRegions()->m_region_num, 3);
  ExpectBox([&] { VKBox b; r1.GetBoundingBox(b); return b; }(), -2, -1, -4, 3, 1, 5);
}

TEST_F(Prims, AModelsNewPrimitiveIsShapedToItsMesh) {
  VKModel *m = Model(BlockMesh());
  // No InitPrim call is needed here: creating the primitive through the model shapes it and sets
  // its parent.
  m->CreatePrimList(&VKPrimBoxFactoryInstance);
  auto *box = dynamic_cast<VKPrimBox *>(m->GetFirstPrim());
  ASSERT_NE(box, nullptr);
  ExpectBox(box->bound, -2, -1, -4, 3, 1, 5);
  EXPECT_EQ(box->GetParent(), m);
}

TEST_F(Prims, AMorphModelLendsItsCurrentMesh) {
  int32_t slot = BlockMesh();
  int32_t other = LoadMesh("other", SquareMesh());
  VKModel *m = Model(other);
  // The morph property is an id, so the model must be in the list and have one before a primitive
  // can refer to it.
  m->AddToList(1);
  VKPrimFaces faces;
  faces.mesh.m_ID.Change(slot);
  faces.morph = m->GetID();
  EXPECT_EQ(faces.GetMesh(), m->GetMesh());
  // A morph id that names no model leaves the primitive's own mesh.
  VKBrick plain;
  faces.morph = plain.AddToList(1);
  EXPECT_EQ(faces.GetMesh(), VKMeshOf(vkCache->GetRes(slot)));
  faces.morph = 4000;
  EXPECT_EQ(faces.GetMesh(), VKMeshOf(vkCache->GetRes(slot)));
  // The regions primitive does the same with the mesh of its tree.
  VKPrimRegions regs;
  // The tree is made straight from the cached mesh and handed over by its cache id, so no model
  // takes part in shaping it.
  regs.regions.m_ID.Change(VKMeshRegions::CreateRegions(VKMeshOf(vkCache->GetRes(slot)), nullptr)->GetCacheID());
  EXPECT_EQ(regs.GetMesh(), VKMeshOf(vkCache->GetRes(slot)));
  regs.morph = m->GetID();
  EXPECT_EQ(regs.GetMesh(), m->GetMesh());
}

TEST_F(Prims, BoundsAndCentres) {
  struct Case {
    const char *name;
    PrimPtr prim;
    VKBox box;
    VKVect centre;
  } cases[] = {
      {"point", Pt(1, 2, 3), {1, 2, 3, 1, 2, 3}, V(1, 2, 3)},
      {"sphere", Sph(1, 2, 3, 0.5f), {0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f}, V(1, 2, 3)},
      {"section", Sec(V(2, -1, 0), V(0, 1, 4)), {0, -1, 0, 2, 1, 4}, V(1, 0, 2)},
      {"triangle", Tri(V(3, 0, 0), V(0, 3, 0), V(0, 0, 3)), {0, 0, 0, 3, 3, 3}, V(1, 1, 1)},
      {"box", Bx(-1, 0, 2, 3, 4, 6), {-1, 0, 2, 3, 4, 6}, V(1, 2, 4)},
      {"faces without mesh", std::make_shared<VKPrimFaces>(), {}, V(0, 0, 0)},
      {"regions without regions", std::make_shared<VKPrimRegions>(), {}, V(0, 0, 0)},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The nines show any field that is left unwritten: the kinds without a mesh must still store a
    // box and a centre.
    VKBox b{9, 9, 9, 9, 9, 9};
    c.prim->GetBoundingBox(b);
    ExpectBox(b, c.box.minx, c.box.miny, c.box.minz, c.box.maxx, c.box.maxy, c.box.maxz);
    VKVect centre = V(9, 9, 9);
    // A triangle's centre is the mean of its corners, (3 + 0 + 0) / 3 = 1 on each axis, not the
    // middle of its box, 1.5. For a section or a box it is the midpoint, such as (-1 + 3) / 2 = 1.
    c.prim->GetCenter(centre);
    ExpectVec(centre, c.centre.x, c.centre.y, c.centre.z);
  }
}

TEST_F(Prims, TheWorldBoundCoversTheSweep) {
  PrimPtr box = Bx(-1, -1, -1, 1, 1, 1);
  VKMatrix old = Moved(10, 0, 0), cur = Moved(0, 0, 5);
  VKBox b;
  // Without matrices the result is the local box.
  box->GetAbsBoundingBox(b, nullptr, nullptr);
  ExpectBox(b, -1, -1, -1, 1, 1, 1);
  box->GetAbsBoundingBox(b, nullptr, &cur);
  ExpectBox(b, -1, -1, 4, 1, 1, 6);
  // The union of both placements: x 9 to 11 at the old one and -1 to 1 at the current one give -1
  // to 11, and z -1 to 1 with 4 to 6 gives -1 to 6.
  box->GetAbsBoundingBox(b, &old, &cur);
  ExpectBox(b, -1, -1, -1, 11, 1, 6);
}

TEST_F(Prims, TransformedCopiesCarryOnlyTheGeometry) {
  // Scaling comes first, so a point p maps to 2p + (1, 2, 3). The centre (1, 0, 0) becomes (3, 2,
  // 3) and the radius 1.5 becomes 3.
  VKMatrix m = Identity();
  m.Scale(2);
  m.TransR(V(1, 2, 3));
  PrimPtr sphere = Sph(1, 0, 0, 1.5f);
  sphere->m_AttackGroup = 7;
  sphere->m_Handler = 5;
  auto *c0 = dynamic_cast<VKPrimSphere *>(sphere->GetTransformedPrimitive(&m, 0));
  ASSERT_NE(c0, nullptr);
  // The copy lives in a static slot chosen by the index, so it must not be deleted, and another
  // call with the same index reuses the object. Slots 0 and 1 let two copies exist at once; index
  // 2 gives null.
  EXPECT_EQ(c0, &VKPrimSphere::sprimssphere[0]);
  ExpectVec(c0->c, 3, 2, 3);
  EXPECT_NEAR(c0->r, 3.0f, 1e-5f);
  EXPECT_EQ(c0->m_AttackGroup, 0);
  EXPECT_EQ(c0->m_Handler, 0);
  auto *c1 = sphere->GetTransformedPrimitive(nullptr, 1);
  EXPECT_EQ(c1, &VKPrimSphere::sprimssphere[1]);
  EXPECT_EQ(sphere->GetTransformedPrimitive(&m, 2), nullptr);

  // A box turned by 45 degrees about y becomes the larger box around it.
  VKMatrix turn = Identity();
  turn.YRot(0.7853982f);
  // The source box is a temporary that is gone after this statement, so the result must not depend
  // on its lifetime.
  auto *box = dynamic_cast<VKPrimBox *>(Bx(-1, -1, -1, 1, 1, 1)->GetTransformedPrimitive(&turn, 0));
  ASSERT_NE(box, nullptr);
  // The corners at (1, 1) in x and z turn onto the axes at distance sqrt(2), while y keeps its
  // range.
  float h = std::sqrt(2.0f);
  ExpectBox(box->bound, -h, -1, -h, h, 1, h, 1e-3f);

  auto *point = dynamic_cast<VKPrimPoint *>(Pt(1, 1, 1)->GetTransformedPrimitive(&m, 1));
  ASSERT_NE(point, nullptr);
  ExpectVec(point->p1, 3, 4, 5);
  auto *sect = dynamic_cast<VKPrimSection *>(Sec(V(0, 0, 0), V(1, 0, 0))->GetTransformedPrimitive(&m, 0));
  ASSERT_NE(sect, nullptr);
  ExpectVec(sect->p2, 3, 2, 3);
  auto *tri = dynamic_cast<VKPrimTriangle *>(FlatTri()->GetTransformedPrimitive(&m, 0));
  ASSERT_NE(tri, nullptr);
  ExpectVec(tri->p1, 1, 2, 5);
  ExpectVec(tri->p3, 3, 2, 1);
  // The mesh kinds and the cone cannot be transformed.
  VKPrimFaces faces;
  VKPrimRegions regs;
  VKPrimCone cone;
  EXPECT_EQ(faces.GetTransformedPrimitive(&m, 0), nullptr);
  EXPECT_EQ(regs.GetTransformedPrimitive(&m, 0), nullptr);
  EXPECT_EQ(cone.GetTransformedPrimitive(&m, 0), nullptr);
}

TEST_F(Prims, ThePreviousPrimitiveOfABricksList) {
  VKBrick b;
  auto *props = new VKBrickProps;
  b.SetProps(props);
  VKPrim *t1 = new VKPrimPoint, *t2 = new VKPrimPoint;
  props->AddPrim(&b, t1);
  props->AddPrim(&b, t2);
  EXPECT_EQ(t1->GetPrev(), nullptr);
  EXPECT_EQ(t2->GetPrev(), t1);
  // With own copies the brick's list is those; the template's are not in it.
  VKPrim *c1 = new VKPrimSphere, *c2 = new VKPrimSphere;
  // From here on the brick's list consists of its own copies, which changes what GetPrev searches
  // for the template's primitives too.
  b.AddClonePrim(c1);
  b.AddClonePrim(c2);
  EXPECT_EQ(c2->GetPrev(), c1);
  // t1 still precedes t2 in the template, but t2 is not found in the brick's current list, so the
  // answer is null.
  EXPECT_EQ(t2->GetPrev(), nullptr);
  VKPrimPoint loose;
  EXPECT_EQ(loose.GetPrev(), nullptr);
  // The brick outlives the properties in this scope, so they are detached before being deleted;
  // otherwise it would keep a dangling pointer.
  b.SetProps(nullptr);
  delete props;
}

}  // namespace prims_test
}  // namespace
