// The class registry: numbering, derivation, property lists and the file's
// class table.
#include <gtest/gtest.h>

#include "VK/objtest.h"

namespace {
namespace objwiz_test {

namespace {

// A brick factory with a given name and base, for a registry of its own.
class NamedBrickFactory : public VKBrickFactory {
 public:
  NamedBrickFactory(const char *name, VKBrickFactory *base) : m_name(name), m_base(base) {}
  const char *GetClassName() override { return m_name; }
  VKBrickFactory *GetBase() override { return m_base; }

 private:
  const char *m_name;
  VKBrickFactory *m_base;
};

int32_t Word(int index, int end, int32_t main) { return index + end * 4096 + main; }

}  // namespace

// The registry's own example: registering VKBrick, VKWorld, VKFolder and
// VKInclude (base VKFolder) in this order numbers them depth-first, the later
// sibling first.
TEST(ObjWizard, NumbersTheClassTreeDepthFirstWithTheLaterSiblingFirst) {
  VKBrickFactory *savedBricks = vkBrickFactoryList;
  VKActFactory *savedActs = vkActFactoryList;
  VKPrimFactory *savedPrims = vkPrimFactoryList;
  VKPropFactory *savedKinds = vkPropFactoryList;
  VKPropInfo *savedInfos = vkPropInfoList;
  vkBrickFactoryList = nullptr;
  vkActFactoryList = nullptr;
  vkPrimFactoryList = nullptr;
  vkPropFactoryList = nullptr;
  vkPropInfoList = nullptr;
  {
    NamedBrickFactory brick("VKBrick", nullptr);
    NamedBrickFactory world("VKWorld", &brick);
    NamedBrickFactory folder("VKFolder", &brick);
    NamedBrickFactory include("VKInclude", &folder);
    VKObjWizard wizard;
    EXPECT_EQ(wizard.Load(), 1);
    EXPECT_EQ(wizard.m_nBrickFactoryNum, 4);
    EXPECT_EQ(brick.m_nType, Word(0, 4, VK_MAINTYPE_BRICK));
    EXPECT_EQ(folder.m_nType, Word(1, 3, VK_MAINTYPE_BRICK));
    EXPECT_EQ(include.m_nType, Word(2, 3, VK_MAINTYPE_BRICK));
    EXPECT_EQ(world.m_nType, Word(3, 4, VK_MAINTYPE_BRICK));
    EXPECT_EQ(wizard.m_pBrickFactoryList[2], &include);
    EXPECT_TRUE(VKObjWizard::IsDerivedFrom(include.m_nType, folder.m_nType));
    EXPECT_TRUE(VKObjWizard::IsDerivedFrom(include.m_nType, brick.m_nType));
    EXPECT_TRUE(VKObjWizard::IsDerivedFrom(world.m_nType, brick.m_nType));
    EXPECT_FALSE(VKObjWizard::IsDerivedFrom(world.m_nType, folder.m_nType));
    EXPECT_FALSE(VKObjWizard::IsDerivedFrom(folder.m_nType, include.m_nType));
    EXPECT_EQ(wizard.FindBrickFactory("VKFolder"), &folder);
  }
  vkBrickFactoryList = savedBricks;
  vkActFactoryList = savedActs;
  vkPrimFactoryList = savedPrims;
  vkPropFactoryList = savedKinds;
  vkPropInfoList = savedInfos;
}

TEST_F(ObjModel, DerivationIsARangeTestWithinOneMainType) {
  int32_t act = VKActFactoryInstance.m_nType, test = TestActFactoryInstance.m_nType,
          sub = TestSubActFactoryInstance.m_nType, brick = VKBrickFactoryInstance.m_nType;
  struct Case {
    int32_t type, base;
    bool derived;
  } cases[] = {
      {act, act, true},   {test, act, true},   {sub, act, true},   {sub, test, true},
      {test, sub, false}, {act, test, false},  {brick, act, false}, {(act & 0xFFFFFF) | VK_MAINTYPE_BRICK, act, false},
      {TestBrickFactoryInstance.m_nType, brick, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VKObjWizard::IsDerivedFrom(c.type, c.base), c.derived) << std::hex << c.type << " " << c.base;
  // A subclass registered after its base gets a higher index inside the base's range.
  EXPECT_GT(test & 0xFFF, act & 0xFFF);
  EXPECT_LT(test & 0xFFF, (act >> 12) & 0xFFF);
  EXPECT_EQ(act & VK_MAINTYPE_MASK, VK_MAINTYPE_ACT);
  EXPECT_EQ(TestPrimFactoryInstance.m_nType & VK_MAINTYPE_MASK, VK_MAINTYPE_PRIM);
}

TEST_F(ObjModel, PropertyListsRunOwnFieldsFirstThenTheBaseClassList) {
  std::vector<std::string> names;
  for (VKPropInfo *d = TestActFactoryInstance.m_pPropList; d; d = d->m_pNext) names.push_back(d->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"m_Target", "m_Targets", "m_Ext", "m_TplOnly", "m_Shared", "m_nFlags",
                                             "m_OnActivate", "m_OnDeactivate"}));
  // The base list is shared, not copied; a class without fields has its base's list.
  VKPropInfo *last = TestActFactoryInstance.m_pPropList;
  while (last->m_pNext != VKActFactoryInstance.m_pPropList) last = last->m_pNext;
  EXPECT_EQ(std::string(last->m_szName), "m_Shared");
  EXPECT_EQ(TestSubActFactoryInstance.m_pPropList, TestActFactoryInstance.m_pPropList);
  names.clear();
  for (VKPropInfo *d = VKPrimFactoryInstance.m_pPropList; d; d = d->m_pNext) names.push_back(d->m_szName);
  EXPECT_EQ(names, (std::vector<std::string>{"m_nFlags", "m_AttackGroup", "m_SensorGroup", "m_Handler"}));
}

TEST_F(ObjModel, DescriptorsAndKindsAreNumberedInRegistrationAndListOrder) {
  for (int32_t i = 0; i < vkObjWizard.m_nPropInfoNum; i++)
    ASSERT_EQ(vkObjWizard.m_pPropInfoList[i]->m_nType, i + 0x8000000);
  // The act's three descriptors were registered one after the other.
  VKPropInfo *flags = VKActFactoryInstance.m_pPropList;
  EXPECT_EQ(flags->m_pNext->m_nType, flags->m_nType + 1);
  EXPECT_EQ(flags->m_pNext->m_pNext->m_nType, flags->m_nType + 2);
  // Kinds are numbered from the list head: the kind registered last is 0.
  // Other engine files register kinds of their own, so the 28 basic kinds
  // are counted relative to each other.
  int32_t listed = 0;
  for (VKPropFactory *f = vkPropFactoryList; f; f = f->next) listed++;
  EXPECT_EQ(vkObjWizard.m_nPropFactoryNum, listed);
  EXPECT_GE(listed, 28);
  EXPECT_EQ(vkPropFactoryList->m_nType, 0x4000000);
  EXPECT_EQ(VKPropIntFactoryInstance.m_nType, VKPropExtRenderSetFactoryInstance.m_nType + 27);
  EXPECT_EQ(vkObjWizard.FindPropFactory("VKPropColor"), &VKPropColorFactoryInstance);
}

TEST_F(ObjModel, FindingIsExactAndCaseSensitive) {
  EXPECT_EQ(vkObjWizard.FindActFactory("TestAct"), &TestActFactoryInstance);
  EXPECT_EQ(vkObjWizard.FindActFactory("testact"), nullptr);
  EXPECT_EQ(vkObjWizard.FindBrickFactory("TestAct"), nullptr);
  EXPECT_EQ(vkObjWizard.FindPrimFactory("TestPrim"), &TestPrimFactoryInstance);
  VKPropInfo *d = vkObjWizard.FindPropInfo("TestAct", "m_Target", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_pOwner, &TestActFactoryInstance);
  // The search wraps around from its start.
  EXPECT_EQ(vkObjWizard.FindPropInfo("TestAct", "m_Target", vkObjWizard.m_nPropInfoNum - 1), d);
  // A property name that exists only for another class is not matched.
  EXPECT_EQ(vkObjWizard.FindPropInfo("TestAct", "mtx", 0), nullptr);
  EXPECT_EQ(vkObjWizard.FindPropInfo("VKBrick", "mtx", 0)->m_pOwner, &VKBrickFactoryInstance);
}

TEST_F(ObjModel, CreatesObjectsAndTemplatesByTypeWord) {
  std::unique_ptr<VKAct> act(vkObjWizard.CreateAct(TestActFactoryInstance.m_nType));
  ASSERT_NE(dynamic_cast<TestAct *>(act.get()), nullptr);
  EXPECT_EQ(act->GetType(), TestActFactoryInstance.m_nType);
  EXPECT_TRUE(act->IsDerivedFrom(VKActFactoryInstance.m_nType));
  EXPECT_FALSE(act->IsBaseOf(VKActFactoryInstance.m_nType));
  std::unique_ptr<VKBrickProps> t(vkObjWizard.CreateBrickProps(TestBrickFactoryInstance.m_nType));
  ASSERT_NE(dynamic_cast<TestBrickProps *>(t.get()), nullptr);
  EXPECT_EQ(t->m_nType, TestBrickFactoryInstance.m_nType);
  EXPECT_EQ(t->GetBaseFactory(), &TestBrickFactoryInstance);
  EXPECT_EQ(t->GetMainType(), VK_MAINTYPE_BRICK);
  EXPECT_EQ(vkObjWizard.CreatePrim(VKPrimFactoryInstance.m_nType), nullptr);  // the abstract base
  EXPECT_EQ(vkObjWizard.CreateBrick(4095), nullptr);                          // no such index
}

// The class table: names to type words, unknown names to -1, descriptor pairs
// matched on class and name, a repeated sub-chunk replacing its map.
TEST_F(ObjModel, ClassTableBuildsTheFileMaps) {
  ChunkWriter w;
  w.begin("CLAS");
  w.begin("BRCM").i32(2).str("Nope").str("TestBrick").end();
  w.begin("ACCM").i32(3).str("TestSubAct").str("Unknown").str("VKAct").raw("tail").end();
  w.begin("XTRA").i32(5).end();
  w.begin("PRIM").i32(3).str("m_Target").str("TestAct").str("mtx").str("TestAct").str("mtx").str("VKBrick").end();
  w.begin("BRCM").i32(1).str("VKBrick").end();
  w.begin("PRCM").i32(1).str("VKPropColor").end();
  w.end();
  TestFile f(w.bytes());
  int32_t id = 0;
  ASSERT_TRUE(f.ReadChunkID(id));
  EXPECT_EQ(vkObjWizard.LoadClasses(f), 1);
  EXPECT_EQ(vkObjWizard.m_BrickClassMap, (std::vector<int32_t>{VKBrickFactoryInstance.m_nType}));
  EXPECT_EQ(vkObjWizard.m_ActClassMap,
            (std::vector<int32_t>{TestSubActFactoryInstance.m_nType, -1, VKActFactoryInstance.m_nType}));
  EXPECT_EQ(vkObjWizard.m_PropInfoMap,
            (std::vector<int32_t>{vkObjWizard.FindPropInfo("TestAct", "m_Target", 0)->m_nType, -1,
                                  vkObjWizard.FindPropInfo("VKBrick", "mtx", 0)->m_nType}));
  EXPECT_EQ(vkObjWizard.m_PropClassMap, (std::vector<int32_t>{VKPropColorFactoryInstance.m_nType}));
  EXPECT_FALSE(vkObjWizard.m_bHasPrimMap);
  EXPECT_FALSE(f.ReadChunkID(id));  // the chunk was read to its end
  vkObjWizard.ReleaseMaps();
  EXPECT_TRUE(vkObjWizard.m_BrickClassMap.empty());
  EXPECT_FALSE(vkObjWizard.m_bHasBrickMap);
}

}  // namespace objwiz_test
}  // namespace
