// Classes registered by the object-model tests: a brick with a property of
// every kind, an act with id-bearing, template-only and static properties, a
// subclass of it with no fields of its own, and a concrete primitive.
#pragma once
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkprim.h"

// The single list of brick properties. It is expanded into the members of TestBrick, into those of
// TestBrickProps and into the property infos in testclasses.cpp, so a line added here reaches all
// three. The first argument must be a type for which a factory object exists under the same name
// with FactoryInstance appended.
#define TEST_BRICK_FIELDS(X)                                                                                        \
  X(VKPropInt, m_Int)                                                                                               \
  X(VKPropIntList, m_IntList)                                                                                       \
  X(VKPropIntSorted, m_IntSorted)                                                                                   \
  X(VKPropResource, m_Res)                                                                                          \
  X(VKPropResourceList, m_ResList)                                                                                  \
  X(VKPropReal, m_Real)                                                                                             \
  X(VKPropAngle, m_Angle)                                                                                           \
  X(VKPropID, m_ID)                                                                                                 \
  X(VKPropIDList, m_IDList)                                                                                         \
  X(VKPropText, m_Text)                                                                                             \
  X(VKPropExtID, m_ExtID)                                                                                           \
  X(VKPropIntArray, m_IntArray)                                                                                     \
  X(VKPropShortArray, m_ShortArray)                                                                                 \
  X(VKPropRealArray, m_RealArray)                                                                                   \
  X(VKPropSet, m_Set)                                                                                               \
  X(VKPropIntID, m_IntID)                                                                                           \
  X(VKPropMatrix, m_Matrix)                                                                                         \
  X(VKPropFlags, m_Flags2)                                                                                          \
  X(VKPropBox, m_Box)                                                                                               \
  X(VKPropVect, m_Vect)                                                                                             \
  X(VKPropVectList, m_VectList)                                                                                     \
  X(VKPropAbsVectList, m_AbsVectList)                                                                               \
  X(VKPropColor, m_Color)                                                                                           \
  X(VKPropColorList, m_ColorList)                                                                                   \
  X(VKPropLightSet, m_LightSet)                                                                                     \
  X(VKPropColliSet, m_ColliSet)                                                                                     \
  X(VKPropRenderSet, m_RenderSet)                                                                                   \
  X(VKPropExtRenderSet, m_ExtRenderSet)

// Supplies its own semicolon, because the list places its entries next to each other without
// separators.
#define TEST_DECLARE_FIELD(Kind, name) Kind name;

// The instance side of the pair. Member names match those of TestBrickProps because both classes
// expand the same list, which the registration relies on when it takes one accessor from each.
class TestBrick : public VKBrick {
 public:
  TEST_BRICK_FIELDS(TEST_DECLARE_FIELD)
  TestBrick() { m_Int = 7; }
  VKBrickFactory *GetBrickFactory() override;
};

// The template side. Its m_Int starts at 7 just as in TestBrick, so an instance and a template
// agree on that default before anything is loaded; change both together.
class TestBrickProps : public VKBrickProps {
 public:
  TEST_BRICK_FIELDS(TEST_DECLARE_FIELD)
  TestBrickProps() { m_Int = 7; }
};

// Has the id-bearing fields of TestActProps but not m_TplOnly. The value of m_Shared is no member
// either: it lives in testActShared.
class TestAct : public VKAct {
 public:
  VKPropID m_Target;
  VKPropIDList m_Targets;
  VKPropExtID m_Ext;
  VKActFactory *GetActFactory() override;
};

// Used as the template of both TestAct and TestSubAct, since each of their factories creates it in
// CreateProps.
class TestActProps : public VKActProps {
 public:
  VKPropID m_Target;
  VKPropIDList m_Targets;
  VKPropExtID m_Ext;
  VKPropInt m_TplOnly;  // template-only: instances have no such field
};

// One value shared by every TestAct (a static property).
extern VKPropReal testActShared;

// Differs from TestAct only in the factory it reports. No property info names that factory, so the
// inherited fields are described only by the infos of TestAct, which the factory's GetBase leads
// to.
class TestSubAct : public TestAct {
 public:
  VKActFactory *GetActFactory() override;
};

// Overrides what a primitive needs to be created: a priority, a bounding box and a factory.
class TestPrim : public VKPrim {
 public:
  VKPropVect p1;
  int32_t GetPrimPriority() override { return 100; }
  // Both corners are p1, so the box has no extent: p1 = (1, 2, 3) gives {1, 2, 3, 1, 2, 3}.
  void GetBoundingBox(VKBox &box) override { box = VKBox{p1.m_Value.x, p1.m_Value.y, p1.m_Value.z, p1.m_Value.x,
                                                         p1.m_Value.y, p1.m_Value.z}; }
  VKPrimFactory *GetPrimFactory() override;
};

// Create and CreateProps return a new heap object on each call, and GetBase links the class to the
// VKBrick factory.
class TestBrickFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "TestBrick"; }
  VKBrick *Create() override { return new TestBrick; }
  VKBrickProps *CreateProps() override { return new TestBrickProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

class TestActFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "TestAct"; }
  VKAct *Create() override { return new TestAct; }
  VKActProps *CreateProps() override { return new TestActProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
};

// Reuses TestActProps, as the subclass adds no fields that would need a template of their own.
class TestSubActFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "TestSubAct"; }
  VKAct *Create() override { return new TestSubAct; }
  VKActProps *CreateProps() override { return new TestActProps; }
  // Defined in testclasses.cpp because TestActFactoryInstance is declared only further down in
  // this header.
  VKActFactory *GetBase() override;
};

// Leaves CreateProps alone, in line with the null template accessor given when p1 is registered.
class TestPrimFactory : public VKPrimFactory {
 public:
  const char *GetClassName() override { return "TestPrim"; }
  VKPrim *Create() override { return new TestPrim; }
  VKPrimFactory *GetBase() override { return &VKPrimFactoryInstance; }
};

// Declared after the classes, as each object needs its complete type; the definitions are in
// testclasses.cpp.
extern TestBrickFactory TestBrickFactoryInstance;
extern TestActFactory TestActFactoryInstance;
extern TestSubActFactory TestSubActFactoryInstance;
extern TestPrimFactory TestPrimFactoryInstance;
