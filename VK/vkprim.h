// Collision primitives: the small shapes attached to bricks (point, sphere,
// section, triangle, axis-aligned box, the faces of a mesh and a mesh split
// into a box tree), the primitive records of brick templates, and the swept
// pair test of two primitive lists with its table of pair tests.
//
// A pair of primitives is always tested in the local frame of the one with
// the higher priority (the "frame" primitive): the other one is moved into
// that frame through a transformed copy of itself. Only the five simple kinds
// can make such copies; the mesh kinds always stand still.
#pragma once
#include <cstdint>

#include "VK/vkbase.h"

class VKMesh;
class VKMeshRegions;
struct VKColiInfo;

// Priorities of the kinds: the higher one of a pair is the frame primitive.
enum : int32_t {
  VKPRIO_POINT = 100,
  VKPRIO_SPHERE = 200,
  VKPRIO_SECTION = 300,
  VKPRIO_TRIANGLE = 400,
  VKPRIO_BOX = 500,
  VKPRIO_CONE = 550,
  VKPRIO_FACES = 1000,
  VKPRIO_REGIONS = 1100,
};

// A pair test: the frame primitive, the other primitive's previous-frame copy
// (null when it did not move) and its current copy, and the record to fill.
typedef void VKPrimCheckFunc(VKPrim *frame, VKPrim *old, VKPrim *cur, VKColiInfo *info);

// Number of primitive classes the pair table can hold.
constexpr int VKPRIM_TYPES = 16;

class VKPrim : public VKBase {
 public:
  VKPropColliSet m_AttackGroup;  // groups in which the primitive attacks (default 0)
  VKPropColliSet m_SensorGroup;  // groups in which it is sensed (default 1)
  VKPropID m_Handler;            // act told about its collisions (default 0)

  // The swept pair-test table: registered class type words by type index,
  // and the test of each (first, second) pair of indices.
  static int32_t m_PrimTypeNum;
  static int32_t m_PrimTypes[VKPRIM_TYPES];
  static VKPrimCheckFunc *m_PrimFuncs[VKPRIM_TYPES][VKPRIM_TYPES];

  VKPrim();

  int32_t GetMainType() override { return VK_MAINTYPE_PRIM; }
  VKBaseFactory *GetBaseFactory() override { return GetPrimFactory(); }
  virtual VKPrimFactory *GetPrimFactory();
  virtual int32_t GetPrimPriority() = 0;
  // The bound in the primitive's own coordinates.
  virtual void GetBoundingBox(VKBox &box) = 0;
  virtual void GetCenter(VKVect &c) { c = VKVect{0.0f, 0.0f, 0.0f, 0.0f}; }
  // The class-wide scratch copy number `index` (0 current, 1 previous) of
  // this primitive transformed by m: geometry only, no groups, flags or
  // handler; valid until the next transformation of the same kind and
  // index. Null for a kind that cannot be transformed (or another index).
  virtual VKPrim *GetTransformedPrimitive(VKMatrix *, int) { return nullptr; }
  // Shapes the primitive to a brick: InitPrim2 with the brick's mesh when it
  // is a model, else with null.
  virtual void InitPrim(VKBrick *brick);
  virtual void InitPrim2(VKMesh *) {}

  // Reads a primitive record (the "PRIM" chunk has been entered); null when
  // its class is unknown.
  static VKPrim *LoadPrim(VKFile &file);
  // A 32-bit word that is not used, then the "PRPS" chunk.
  int Load(VKFile &file);

  // The bound in world coordinates: the local bound under cur, joined with
  // the one under old when both are given; the local bound without cur.
  void GetAbsBoundingBox(VKBox &out, VKMatrix *old, VKMatrix *cur);

  VKPrim *GetNext() const { return static_cast<VKPrim *>(m_pNext); }
  // The primitive before this one in its brick's list (the brick's own
  // copies when it has any, else its template's); null when first, without
  // owner or not in that list.
  VKPrim *GetPrev() const;

  // --- the pair-test table
  // Appends a class type word; its index, -1 when the table is full.
  static int RegisterNewType(int32_t type);
  // The index of a class type word, -1 when it is not registered.
  static int GetTypeIndex(int32_t type);
  // Stores the test of (first, second) type words, registering them first.
  static void AddCheckFunc(int32_t first, int32_t second, VKPrimCheckFunc *func);
  // The engine's pair tests of the simple kinds and the mesh kinds.
  static void AddDefaultPrimChecks();
  // The test of the pair's classes (first prim, current copy), when there is
  // one, called with the same arguments.
  static void CheckIntersection(VKPrim *first, VKPrim *old, VKPrim *cur, VKColiInfo *info);
  // Sweeps a list of attacking primitives against a list of sensing ones
  // between their previous-frame (old) and current placements and keeps the
  // earliest contact in the record. A null matrix means no transformation;
  // an old matrix is given only with a current one, for a side that moved.
  static void CheckPrimCollision(VKPrim *attack, VKMatrix *attackOld, VKMatrix *attackCur, VKPrim *sensor,
                                 VKMatrix *sensorOld, VKMatrix *sensorCur, VKColiInfo *info, int32_t mask);
};

extern VKPrimFactory VKPrimFactoryInstance;

// A point.
class VKPrimPoint : public VKPrim {
 public:
  VKPropVect p1;

  static VKPrimPoint sprimspoint[2];  // transformed copies

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_POINT; }
  void GetBoundingBox(VKBox &box) override;
  void GetCenter(VKVect &c) override;
  VKPrim *GetTransformedPrimitive(VKMatrix *m, int index) override;
  // The origin; the mesh is not used.
  void InitPrim2(VKMesh *mesh) override;
};

// A sphere. "damage" is data for the game; no collision test reads it.
class VKPrimSphere : public VKPrim {
 public:
  VKPropVect c;
  VKPropReal r;
  VKPropReal damage;

  static VKPrimSphere sprimssphere[2];

  VKPrimSphere();  // r 0, damage 1
  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_SPHERE; }
  // c - r .. c + r on each axis.
  void GetBoundingBox(VKBox &box) override;
  void GetCenter(VKVect &p) override;
  // The centre transformed; the radius times the matrix's uniform scale.
  VKPrim *GetTransformedPrimitive(VKMatrix *m, int index) override;
  // The mesh's bounding sphere; without mesh the unit sphere at the origin.
  void InitPrim2(VKMesh *mesh) override;
};

// A line segment from p1 to p2.
class VKPrimSection : public VKPrim {
 public:
  VKPropVect p1, p2;

  static VKPrimSection sprimssect[2];

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_SECTION; }
  void GetBoundingBox(VKBox &box) override;
  void GetCenter(VKVect &c) override;
  VKPrim *GetTransformedPrimitive(VKMatrix *m, int index) override;
  // Along z over the mesh's extent box; without mesh from z = -1 to +1.
  void InitPrim2(VKMesh *mesh) override;
};

// A triangle.
class VKPrimTriangle : public VKPrim {
 public:
  VKPropVect p1, p2, p3;

  static VKPrimTriangle sprimstri[2];

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_TRIANGLE; }
  void GetBoundingBox(VKBox &box) override;
  void GetCenter(VKVect &c) override;
  VKPrim *GetTransformedPrimitive(VKMatrix *m, int index) override;
  // (0, 0, maxz), (minx, 0, minz), (maxx, 0, minz) of the mesh's extent box;
  // without mesh (0, 0, 1), (-1, 0, -1), (1, 0, -1).
  void InitPrim2(VKMesh *mesh) override;
};

// An axis-aligned box.
class VKPrimBox : public VKPrim {
 public:
  VKPropBox bound;

  static VKPrimBox sprimsbox[2];

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_BOX; }
  void GetBoundingBox(VKBox &box) override { box = bound.m_Value; }
  // The centre of the bound.
  void GetCenter(VKVect &p) override;
  // The axis-aligned box around the eight transformed corners.
  VKPrim *GetTransformedPrimitive(VKMatrix *m, int index) override;
  // The mesh's extent box; without mesh -1 .. +1 on each axis.
  void InitPrim2(VKMesh *mesh) override;
};

// The triangles of a mesh, or of a morphing model's current mesh.
class VKPrimFaces : public VKPrim {
 public:
  VKPropResource mesh;  // a VKMesh
  VKPropID morph;       // a VKModel whose current mesh is tested instead

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_FACES; }
  // The extent box of GetMesh(); the zero box without mesh.
  void GetBoundingBox(VKBox &box) override;
  // "mesh" refers to the given mesh (to nothing without mesh).
  void InitPrim2(VKMesh *m) override;
  // The morph model's mesh, else the mesh of "mesh"; null when neither has one.
  VKMesh *GetMesh();
};

// A mesh split into a box tree (VKMeshRegions).
class VKPrimRegions : public VKPrim {
 public:
  VKPropResource regions;  // a VKMeshRegions
  VKPropID morph;          // a VKModel whose current mesh is tested instead

  // The fraction of tree nodes kept when regions are generated (one value
  // for the class, default 1.0).
  static VKPropReal sperfect;

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_REGIONS; }
  // The root box of the regions; the zero box without regions.
  void GetBoundingBox(VKBox &box) override;
  // "regions" refers to a new tree built for the mesh (to nothing without mesh).
  void InitPrim2(VKMesh *m) override;
  // The morph model's mesh, else the mesh of the regions; null when neither has one.
  VKMesh *GetMesh();
  VKMeshRegions *GetRegions();
};

template <class Prim>
class VKPrimKindFactory : public VKPrimFactory {
 public:
  explicit VKPrimKindFactory(const char *name) : m_szName(name) {}
  const char *GetClassName() override { return m_szName; }
  VKPrim *Create() override { return new Prim; }
  VKPrimFactory *GetBase() override { return &VKPrimFactoryInstance; }

 private:
  const char *m_szName;
};

extern VKPrimKindFactory<VKPrimRegions> VKPrimRegionsFactoryInstance;
extern VKPrimKindFactory<VKPrimFaces> VKPrimFacesFactoryInstance;
extern VKPrimKindFactory<VKPrimBox> VKPrimBoxFactoryInstance;
extern VKPrimKindFactory<VKPrimTriangle> VKPrimTriangleFactoryInstance;
extern VKPrimKindFactory<VKPrimSection> VKPrimSectionFactoryInstance;
extern VKPrimKindFactory<VKPrimSphere> VKPrimSphereFactoryInstance;
extern VKPrimKindFactory<VKPrimPoint> VKPrimPointFactoryInstance;

// The primitive as the kind of that factory, or null (a checked downcast;
// subclasses with their own factory do not count).
template <class Prim>
Prim *VKPrimAs(VKPrim *p, VKPrimKindFactory<Prim> &factory) {
  return p && p->GetPrimFactory() == &factory ? static_cast<Prim *>(p) : nullptr;
}
