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
