// The static collision table: yes-or-no overlap tests of two primitives at
// one moment, with no motion and no record (the tile map asks it whether a
// query primitive overlaps a block's box), and the cone primitive, which
// takes part only in this table.
#pragma once
#include <cstdint>

#include "VK/vkprim.h"

// A cone given by its apex, its axis and an opening measured as the largest
// distance between the axis and the unit direction to a point. It registers
// no serialised properties: its users set the fields directly.
class VKPrimCone : public VKPrim {
 public:
  VKVect origo;      // the apex
  VKVect irany;      // the axis direction
  float r = 0;       // the largest |irany - unit direction to the point|
  float limit = 0;   // the length: points this far or farther are outside
  VKBox b;           // a box kept for the cone's users

  VKPrimFactory *GetPrimFactory() override;
  int32_t GetPrimPriority() override { return VKPRIO_CONE; }
  // Leaves the box as it is.
  void GetBoundingBox(VKBox &) override {}
};

extern VKPrimKindFactory<VKPrimCone> VKPrimConeFactoryInstance;

// An overlap test: 1 when the two primitives overlap, else 0.
typedef int VKSCCheckFunc(VKPrim *, VKPrim *);

class VKSCCheck {
 public:
  int32_t m_TypeNum;
  int32_t m_Types[VKPRIM_TYPES];
  VKSCCheckFunc *m_Funcs[VKPRIM_TYPES][VKPRIM_TYPES];

  // Empty table.
  VKSCCheck();

  // The index of the type word, registering it when new; -1 when the table
  // is full.
  int RegisterNewType(int32_t type);
  // The index of the type word, -1 when it is not registered.
  int GetTypeIndex(int32_t type) const;
  void AddCheckFunc(int32_t first, int32_t second, VKSCCheckFunc *func);
  // Point, sphere, box and cone, and their seven tests.
  void AddDefaultPrimChecks();
  // The higher-priority primitive first (a first on a tie): the table's
  // test when there is one, else the swept table with the second primitive
  // standing still. The defaults are registered on the first call once the
  // class registry is loaded.
  int CheckIntersection(VKPrim *a, VKPrim *b);

 private:
  bool m_bDefaults = false;
};

extern VKSCCheck SCCheck;

int SCPointPoint(VKPrim *p, VKPrim *q);
int SCSpherePoint(VKPrim *s, VKPrim *p);
int SCSphereSphere(VKPrim *s, VKPrim *t);
int SCBoxPoint(VKPrim *box, VKPrim *p);
int SCBoxSphere(VKPrim *box, VKPrim *s);
int SCBoxBox(VKPrim *a, VKPrim *b);
int SCConePoint(VKPrim *cone, VKPrim *p);
