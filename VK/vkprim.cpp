// Collision primitives: the kinds, their factories and properties, their
// transformed copies, and the primitive records of brick templates.
#include "VK/vkprim.h"

#include <memory>

#include "VK/vkbrick.h"
#include "VK/vkfile.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkregions.h"

// Factories and descriptors in the order the class registry numbers them:
// the base with its fields, then the kinds from the last to the first. The
// descriptors of primitives have no template side (a primitive is its own
// template).
VKPrimFactory VKPrimFactoryInstance;

VK_PROP_INSTANCE(VKPrim, VKPropFlags, m_nFlags)
VK_PROP_INSTANCE(VKPrim, VKPropColliSet, m_AttackGroup)
VK_PROP_INSTANCE(VKPrim, VKPropColliSet, m_SensorGroup)
VK_PROP_INSTANCE(VKPrim, VKPropID, m_Handler)

VKPrimKindFactory<VKPrimRegions> VKPrimRegionsFactoryInstance("VKPrimRegions");
// Defined ahead of its descriptor, which holds this object's address because the value belongs to
// the class and not to a single primitive.
VKPropReal VKPrimRegions::sperfect;
VK_PROP_INSTANCE(VKPrimRegions, VKPropResource, regions)
VK_PROP_INSTANCE(VKPrimRegions, VKPropID, morph)
static VKPropInfo vkPrimRegionsPerfect(18, "sperfect", &VKPrimRegionsFactoryInstance, &VKPropRealFactoryInstance,
                                       &VKPrimRegions::sperfect);

VKPrimKindFactory<VKPrimFaces> VKPrimFacesFactoryInstance("VKPrimFaces");
VK_PROP_INSTANCE(VKPrimFaces, VKPropResource, mesh)
VK_PROP_INSTANCE(VKPrimFaces, VKPropID, morph)

VKPrimKindFactory<VKPrimBox> VKPrimBoxFactoryInstance("VKPrimBox");
VK_PROP_INSTANCE(VKPrimBox, VKPropBox, bound)

VKPrimKindFactory<VKPrimTriangle> VKPrimTriangleFactoryInstance("VKPrimTriangle");
VK_PROP_INSTANCE(VKPrimTriangle, VKPropVect, p1)
VK_PROP_INSTANCE(VKPrimTriangle, VKPropVect, p2)
VK_PROP_INSTANCE(VKPrimTriangle, VKPropVect, p3)

VKPrimKindFactory<VKPrimSection> VKPrimSectionFactoryInstance("VKPrimSection");
VK_PROP_INSTANCE(VKPrimSection, VKPropVect, p1)
VK_PROP_INSTANCE(VKPrimSection, VKPropVect, p2)

VKPrimKindFactory<VKPrimSphere> VKPrimSphereFactoryInstance("VKPrimSphere");
VK_PROP_INSTANCE(VKPrimSphere, VKPropVect, c)
VK_PROP_INSTANCE(VKPrimSphere, VKPropReal, r)
VK_PROP_INSTANCE(VKPrimSphere, VKPropReal, damage)

VKPrimKindFactory<VKPrimPoint> VKPrimPointFactoryInstance("VKPrimPoint");
VK_PROP_INSTANCE(VKPrimPoint, VKPropVect, p1)

// The scratch copies, and the class-wide value of "sperfect".
VKPrimPoint VKPrimPoint::sprimspoint[2];
VKPrimSphere VKPrimSphere::sprimssphere[2];
VKPrimSection VKPrimSection::sprimssect[2];
VKPrimTriangle VKPrimTriangle::sprimstri[2];
VKPrimBox VKPrimBox::sprimsbox[2];

namespace {
// Static objects of one source file are constructed from top to bottom, so this constructor runs
// after that of sperfect and its 1.0 is the value that remains. Moving it above the definition of
// sperfect would break that order.
struct SperfectDefault {
  SperfectDefault() { VKPrimRegions::sperfect = 1.0f; }
} sperfectDefault;

const VKVect kOrigin{0.0f, 0.0f, 0.0f, 0.0f};

// The scratch copy of a kind for an index, or null for another index.
template <class Prim>
Prim *Scratch(Prim (&copies)[2], int index) {
  // Index 0 or 1 selects a copy. Any other index gives null, which each GetTransformedPrimitive
  // passes on to its caller.
  return index == 0 || index == 1 ? &copies[index] : nullptr;
}

// p transformed by m (unchanged without a matrix).
VKVect Transformed(const VKMatrix *m, const VKVect &p) {
  VKVect out = p;
  if (m) m->Trf(p, out);
  return out;
}

// The model of an id, or null.
VKModel *ModelOf(int32_t id) {
  // The id may name nothing or an object of another class, so the main type is tested first and
  // the class second. The static_cast is valid only after both tests, and a model type of 0 counts
  // as no match.
  VKBase *o = VKBase::GetObj(id);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK) return nullptr;
  int32_t model = VKModel::Factory()->m_nType;
  return model && o->IsDerivedFrom(model) ? static_cast<VKModel *>(o) : nullptr;
}

}  // namespace

// --- the base ----------------------------------------------------------------

const char *VKPrimFactory::GetClassName() { return "VKPrim"; }
// VKPrim has pure virtual methods and cannot be instantiated, so the base factory has nothing to
// create.
VKPrim *VKPrimFactory::Create() { return nullptr; }
// The base ends the chain of factories; those of the kinds return VKPrimFactoryInstance here.
VKPrimFactory *VKPrimFactory::GetBase() { return nullptr; }

// The scratch copies are built by this constructor too. GetTransformedPrimitive writes only their
// geometry, so it leaves these defaults in place instead of taking over the groups of the source
// primitive.
VKPrim::VKPrim() {
  m_nFlags = 0;
  m_AttackGroup = 0;
  m_SensorGroup = 1;
  m_Handler = 0;
}

VKPrimFactory *VKPrim::GetPrimFactory() { return &VKPrimFactoryInstance; }

void VKPrim::InitPrim(VKBrick *brick) { InitPrim2(brick ? VKModel::GetMesh(brick) : nullptr); }

// With both matrices the result covers the start and the end of the move. A local box from -1 to 1
// in x, with old at x = 0 and cur at x = 10, gives -1 to 11. An old matrix without a current one
// is ignored.
void VKPrim::GetAbsBoundingBox(VKBox &out, VKMatrix *old, VKMatrix *cur) {
  VKBox local;
  GetBoundingBox(local);
  if (!cur) {
    out = local;
    return;
  }
  VKBox now;
  cur->Trf(local, now);
  if (old) {
    VKBox before;
    old->Trf(local, before);
    out.Union(now, before);
  } else {
    out = now;
  }
}

// The list is linked forwards only, so the predecessor is found by walking from the head, at a
// cost that grows with the list. A primitive missing from the list runs the walk to its end and
// gives null.
VKPrim *VKPrim::GetPrev() const {
  if (!m_pParent) return nullptr;
  VKPrim *p = m_pParent->GetFirstPrim();
  if (p == this) return nullptr;
  while (p && p->GetNext() != this) p = p->GetNext();
  return p;
}

// The class number in the file is translated to a registry type before anything is created. Both
// failures, an unknown class and a creation that gives null, still skip the chunk so that the
// reader stands at the next record. Only the unknown class sets VKLOAD_SKIPPED. On success the
// caller owns the primitive.
VKPrim *VKPrim::LoadPrim(VKFile &file) {
  int32_t number = 0;
  file.ReadClassID(number);
  int32_t type = vkObjWizard.TranslatePrimClass(number);
  std::unique_ptr<VKPrim> p(type < 0 ? nullptr : vkObjWizard.CreatePrim(type));
  if (!p) {
    file.SkipChunk();
    if (type < 0) VKBase::m_nLoadFlags |= VKLOAD_SKIPPED;
    return nullptr;
  }
  p->Load(file);
  file.SkipChunk();  // the rest of the "PRIM" chunk
  return p.release();
}

// The owner is set before the properties are read, so that code run while they load can find the
// primitive they belong to. The unused word still has to be read, because the property chunk
// starts after it.
int VKPrim::Load(VKFile &file) {
  VKProperty::m_pOwner = this;
  int32_t unused = 0;
  file.ReadInt(unused);
  VKLoadProperties(file, GetFirstProperty(), this, nullptr, true);
  return 1;
}

// --- point ---------------------------------------------------------------------

VKPrimFactory *VKPrimPoint::GetPrimFactory() { return &VKPrimPointFactoryInstance; }

// A single point gives a box without extent: its minimum and maximum are equal.
void VKPrimPoint::GetBoundingBox(VKBox &box) { box.Construct(p1.m_Value); }

void VKPrimPoint::GetCenter(VKVect &c) { c = p1.m_Value; }

VKPrim *VKPrimPoint::GetTransformedPrimitive(VKMatrix *m, int index) {
  VKPrimPoint *s = Scratch(sprimspoint, index);
  if (s) s->p1 = Transformed(m, p1.m_Value);
  return s;
}

void VKPrimPoint::InitPrim2(VKMesh *) { p1 = kOrigin; }

// --- sphere --------------------------------------------------------------------

VKPrimSphere::VKPrimSphere() {
  r = 0.0f;
  damage = 1.0f;
}

VKPrimFactory *VKPrimSphere::GetPrimFactory() { return &VKPrimSphereFactoryInstance; }

// A centre of (1, 2, 3) with radius 0.5 gives the box (0.5, 1.5, 2.5) to (1.5, 2.5, 3.5).
void VKPrimSphere::GetBoundingBox(VKBox &box) {
  const VKVect &p = c.m_Value;
  float rad = r;
  box = VKBox{p.x - rad, p.y - rad, p.z - rad, p.x + rad, p.y + rad, p.z + rad};
}

void VKPrimSphere::GetCenter(VKVect &p) { p = c.m_Value; }

// A radius of 2 under a matrix of scale 3 becomes 6, and without a matrix it is taken as it is.
// The damage is not carried over to the copy.
VKPrim *VKPrimSphere::GetTransformedPrimitive(VKMatrix *m, int index) {
  VKPrimSphere *s = Scratch(sprimssphere, index);
  if (!s) return nullptr;
  s->c = Transformed(m, c.m_Value);
  s->r = m ? r * m->GetScale() : (float)r;
  return s;
}

void VKPrimSphere::InitPrim2(VKMesh *mesh) {
  if (mesh) {
    c = mesh->GetBoundingSphere().c;
    r = mesh->GetBoundingSphere().r;
  } else {
    c = kOrigin;
    r = 1.0f;
  }
}

// --- section -------------------------------------------------------------------

VKPrimFactory *VKPrimSection::GetPrimFactory() { return &VKPrimSectionFactoryInstance; }

void VKPrimSection::GetBoundingBox(VKBox &box) { box.Construct(p1.m_Value, p2.m_Value); }

// Midpoint of the two ends. Only x, y and z are written, so the fourth field of c keeps what the
// caller had in it.
void VKPrimSection::GetCenter(VKVect &c) {
  const VKVect &a = p1.m_Value, &b = p2.m_Value;
  c.x = (a.x + b.x) * 0.5f;
  c.y = (a.y + b.y) * 0.5f;
  c.z = (a.z + b.z) * 0.5f;
}

VKPrim *VKPrimSection::GetTransformedPrimitive(VKMatrix *m, int index) {
  VKPrimSection *s = Scratch(sprimssect, index);
  if (!s) return nullptr;
  s->p1 = Transformed(m, p1.m_Value);
  s->p2 = Transformed(m, p2.m_Value);
  return s;
}

// The section lies on the local z axis, not on the centre line of the mesh. A mesh box with x from
// 10 to 12 and z from 2 to 5 gives a section from (0, 0, 2) to (0, 0, 5).
void VKPrimSection::InitPrim2(VKMesh *mesh) {
  float lo = mesh ? mesh->GetBoundingBox().minz : -1.0f;
  float hi = mesh ? mesh->GetBoundingBox().maxz : 1.0f;
  p1 = VKVect{0.0f, 0.0f, lo, 0.0f};
  p2 = VKVect{0.0f, 0.0f, hi, 0.0f};
}

// --- triangle ------------------------------------------------------------------

VKPrimFactory *VKPrimTriangle::GetPrimFactory() { return &VKPrimTriangleFactoryInstance; }

void VKPrimTriangle::GetBoundingBox(VKBox &box) { box.TriangleBound(p1.m_Value, p2.m_Value, p3.m_Value); }

// The centroid: (0, 0, 3), (-3, 0, 0) and (3, 0, 0) give (0, 0, 1). As for the section, the fourth
// field is left alone.
void VKPrimTriangle::GetCenter(VKVect &c) {
  const VKVect &a = p1.m_Value, &b = p2.m_Value, &d = p3.m_Value;
  const float third = 1.0f / 3.0f;
  c.x = (a.x + b.x + d.x) * third;
  c.y = (a.y + b.y + d.y) * third;
  c.z = (a.z + b.z + d.z) * third;
}

VKPrim *VKPrimTriangle::GetTransformedPrimitive(VKMatrix *m, int index) {
  VKPrimTriangle *s = Scratch(sprimstri, index);
  if (!s) return nullptr;
  s->p1 = Transformed(m, p1.m_Value);
  s->p2 = Transformed(m, p2.m_Value);
  s->p3 = Transformed(m, p3.m_Value);
  return s;
}

// The triangle lies flat in the plane y = 0, with its tip at the largest z and its base along the
// smallest. The height of the mesh plays no part.
void VKPrimTriangle::InitPrim2(VKMesh *mesh) {
  if (mesh) {
    const VKBox &e = mesh->GetBoundingBox();
    p1 = VKVect{0.0f, 0.0f, e.maxz, 0.0f};
    p2 = VKVect{e.minx, 0.0f, e.minz, 0.0f};
    p3 = VKVect{e.maxx, 0.0f, e.minz, 0.0f};
  } else {
    p1 = VKVect{0.0f, 0.0f, 1.0f, 0.0f};
    p2 = VKVect{-1.0f, 0.0f, -1.0f, 0.0f};
    p3 = VKVect{1.0f, 0.0f, -1.0f, 0.0f};
  }
}

// --- box -----------------------------------------------------------------------

VKPrimFactory *VKPrimBox::GetPrimFactory() { return &VKPrimBoxFactoryInstance; }

void VKPrimBox::GetCenter(VKVect &p) { bound.m_Value.CenterPoint(p); }

// The result stays axis-aligned, so a rotation makes it larger. A box from -1 to 1 turned by 45
// degrees about y reaches about 1.414 in x and z.
VKPrim *VKPrimBox::GetTransformedPrimitive(VKMatrix *m, int index) {
  VKPrimBox *s = Scratch(sprimsbox, index);
  if (!s) return nullptr;
  if (m)
    m->Trf(bound.m_Value, s->bound.m_Value);
  else
    s->bound = bound.m_Value;
  return s;
}

void VKPrimBox::InitPrim2(VKMesh *mesh) {
  if (mesh)
    bound = mesh->GetBoundingBox();
  else
    bound = VKBox{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
}

// --- faces ---------------------------------------------------------------------

VKPrimFactory *VKPrimFaces::GetPrimFactory() { return &VKPrimFacesFactoryInstance; }

// An id in "morph" that names no model, or a model without a mesh, is no error: the search falls
// through to the mesh resource.
VKMesh *VKPrimFaces::GetMesh() {
  if (VKModel *model = ModelOf(morph))
    if (VKMesh *m = model->GetMesh()) return m;
  return VKMeshOf(mesh.m_ID.GetRes());
}

// The box is taken through GetMesh, so it follows the current mesh of the morph model when there
// is one.
void VKPrimFaces::GetBoundingBox(VKBox &box) {
  VKMesh *m = GetMesh();
  box = m ? m->GetBoundingBox() : VKBox{};
}

void VKPrimFaces::InitPrim2(VKMesh *m) { mesh.m_ID.Change(m ? m->GetCacheID() : 0); }

// --- regions -------------------------------------------------------------------

VKPrimFactory *VKPrimRegions::GetPrimFactory() { return &VKPrimRegionsFactoryInstance; }

// The property can refer to a resource of any class, so the class id is compared before the
// downcast. Both a missing resource and one of another class give null.
VKMeshRegions *VKPrimRegions::GetRegions() {
  VKResource *res = regions.m_ID.GetRes();
  return res && res->GetClassId() == VKCLASS_MREG ? static_cast<VKMeshRegions *>(res) : nullptr;
}

VKMesh *VKPrimRegions::GetMesh() {
  if (VKModel *model = ModelOf(morph))
    if (VKMesh *m = model->GetMesh()) return m;
  VKMeshRegions *mr = GetRegions();
  return mr ? mr->GetMesh() : nullptr;
}

// Entry 0 of the tree is its root and encloses the rest. Unlike the box of VKPrimFaces, this one
// comes from the stored tree and not from GetMesh, so a morph model does not change it.
void VKPrimRegions::GetBoundingBox(VKBox &box) {
  VKMeshRegions *mr = GetRegions();
  box = mr && mr->m_regions && mr->m_region_num > 0 ? mr->m_regions[0] : VKBox{};
}

// Each call with a mesh asks for a new tree. The property then refers to it by its cache id, or to
// nothing when there is no mesh or no tree came back.
void VKPrimRegions::InitPrim2(VKMesh *m) {
  VKMeshRegions *mr = m ? VKMeshRegions::CreateRegions(m, nullptr) : nullptr;
  regions.m_ID.Change(mr ? mr->GetCacheID() : 0);
}
