// Collision primitives: the common base of the shapes attached to bricks,
// and the primitive records of brick templates.
#pragma once
#include "VK/vkbase.h"

class VKPrim : public VKBase {
 public:
  VKPropColliSet m_AttackGroup;  // groups in which the primitive attacks
  VKPropColliSet m_SensorGroup;  // groups in which it is sensed
  VKPropID m_Handler;            // act told about its collisions

  VKPrim();

  int32_t GetMainType() override { return VK_MAINTYPE_PRIM; }
  VKBaseFactory *GetBaseFactory() override { return GetPrimFactory(); }
  virtual VKPrimFactory *GetPrimFactory();
  virtual int32_t GetPrimPriority() = 0;
  virtual void GetBoundingBox(VKBox &box) = 0;
  virtual void GetCenter(VKVect &c) { c = VKVect{0.0f, 0.0f, 0.0f, 0.0f}; }
  virtual VKPrim *GetTransformedPrimitive(VKMatrix *, int) { return nullptr; }

  VKPrim *GetNext() const { return static_cast<VKPrim *>(m_pNext); }

  // Reads a primitive record (the "PRIM" chunk has been entered); null when
  // its class is unknown.
  static VKPrim *LoadPrim(VKFile &file);
  // A 32-bit word that is not used, then the "PRPS" chunk.
  int Load(VKFile &file);
};

extern VKPrimFactory VKPrimFactoryInstance;

// The sphere and the box, as far as the object maps use them: their shape,
// bound and centre. Their pair tests and transformed copies come with the
// collision code.
class VKPrimSphere : public VKPrim {
 public:
  VKPropVect c;
  VKPropReal r;
  VKPropReal damage;

  VKPrimSphere();  // r 0, damage 1
  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return 200; }
  // c - r .. c + r on each axis.
  void GetBoundingBox(VKBox &box) override;
  void GetCenter(VKVect &p) override;
};

class VKPrimBox : public VKPrim {
 public:
  VKPropBox bound;

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return 500; }
  void GetBoundingBox(VKBox &box) override { box = bound.m_Value; }
  // The centre of the bound.
  void GetCenter(VKVect &p) override;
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

extern VKPrimKindFactory<VKPrimSphere> VKPrimSphereFactoryInstance;
extern VKPrimKindFactory<VKPrimBox> VKPrimBoxFactoryInstance;
