// Object ids, flags, property kinds, the copy loops and remapping.
#include <gtest/gtest.h>

#include <algorithm>

#include "VK/objtest.h"
#include "VK/testresource.h"

namespace {
namespace objects_test {

namespace {

// Reads one property's stored form from a chunk holding just that form.
template <class Kind>
void LoadValue(Kind &prop, const std::function<void(TemplateWriter &)> &write) {
  // The value goes into a "PROP" chunk of its own, so Load reads from an entered chunk, as it
  // would inside a larger file.
  VKClassTable classes;
  ChunkWriter w;
  TemplateWriter t(w, classes);
  w.begin("PROP");
  write(t);
  w.end();
  TestFile f(w.bytes());
  int32_t id = 0;
  // A failed ASSERT leaves just this helper. The calling test runs on with prop as it was before
  // the load.
  ASSERT_TRUE(f.ReadChunkID(id));
  prop.Load(f);
  // Nothing was written after "PROP", so a complete read leaves no further chunk to find.
  EXPECT_FALSE(f.ReadChunkID(id)) << "the stored form was not read to its end";
}

// The reference count of a cached resource, -1 once it is gone.
int32_t Refs(int32_t slot) {
  VKResource *res = vkCache->GetRes(slot);
  return res ? res->GetRefCount() : -1;
}

}  // namespace

TEST_F(ObjModel, RunTimeIdsStartAt10240AndRunOutToZero) {
  VKAct a, b;
  EXPECT_EQ(a.AddToList(VKBase::m_nStaticObjNum), 10240);
  EXPECT_EQ(VKBase::GetObj(10240), &a);
  VKAct filler;
  // With a in slot 10240, one filler object in the rest of the range leaves b no free id, and the
  // search answers 0.
  for (int32_t id = 10241; id < VK_OBJ_NUM; id++) VKBase::ObjList[id] = &filler;
  EXPECT_EQ(b.AddToDynamicList(VKBase::m_nStaticObjNum), 0);
  EXPECT_EQ(b.GetID(), 0);
  // These slots are emptied before filler goes out of scope, or the table would keep pointers to a
  // dead object.
  for (int32_t id = 10241; id < VK_OBJ_NUM; id++) VKBase::ObjList[id] = nullptr;
  // Only the instance table is looked at.
  game->MapList[10241] = reinterpret_cast<VKBaseProps *>(&filler);
  EXPECT_EQ(b.AddToList(VKBase::m_nStaticObjNum), 10241);
  // The entry was an act cast to a template pointer, good only for marking the slot as taken. It
  // has to go before other code follows it as a real template.
  game->MapList[10241] = nullptr;
}

TEST_F(ObjModel, TemplateIdsSkipIdsUsedByInstances) {
  VKAct inst;
  inst.AddToList(1);
  ASSERT_EQ(inst.GetID(), 1);
  VKActProps t;
  // Slot 1 of the template table is empty here, but the act holds id 1 in the instance table, so
  // the search moves on to 2.
  EXPECT_EQ(t.AddToList(1), 2);
  EXPECT_EQ(game->GetMapObj(2), &t);
  VKActProps u;
  EXPECT_EQ(u.AddToDynamicList(VKBase::m_nStaticObjNum), 10240);
  // Templates now sit at 2 and 10240. The static search stops below the run-time range and finds
  // 2, while the full search finds 10240.
  EXPECT_EQ(game->FindLastUsedStaticID(), 2);
  EXPECT_EQ(game->FindLastUsedID(), 10240);
}

TEST_F(ObjModel, GetObjAndGetMapObjAreBoundedToTheTable) {
  VKAct a;
  // The slot is written directly, without giving a an id, so the test empties it again itself.
  // 13311 is the last id that can be found; 13312 is already outside.
  VKBase::ObjList[13311] = &a;
  struct Case {
    int32_t id;
    bool found;
  } cases[] = {{13311, true}, {13312, false}, {0, false}, {-1, false}, {-13311, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(VKBase::GetObj(c.id) != nullptr, c.found) << c.id;
    EXPECT_EQ(game->GetMapObj(c.id), nullptr) << c.id;
  }
  VKBase::ObjList[13311] = nullptr;
}

// CreateID: the id an object brings is kept, or a free one is taken from 1 or
// from 10,240; with bit 16 the new id is recorded under the old one.
TEST_F(ObjModel, CreateIdFollowsTheLoadFlags) {
  struct Case {
    int32_t flags, brought, expected, expectedTemplate;
    uint16_t mapped;
  } cases[] = {
      {VKLOAD_LEVEL, 77, 77, 77, 0},
      {VKLOAD_MERGE, 77, 1, 1, 1},
      {VKLOAD_CLONE, 77, 10240, 10240, 10240},
      {0, 77, 0, 77, 0},  // no id rule: an instance stays without id, a template keeps its own
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    VKBase::m_nLoadFlags = c.flags;
    {
      // The remap table is shared state. An entry from the case before would otherwise pass for
      // one made by this CreateID call.
      VKBase::ObjListMap[c.brought] = 0;
      // The act lives only to the end of this block, which frees its id. Template ids skip those
      // held by instances, so a live act at 1 would push the merge case's template to 2.
      VKAct act;
      act.CreateID(c.brought);
      EXPECT_EQ(act.GetID(), c.expected);
      EXPECT_EQ(VKBase::ObjListMap[c.brought], c.mapped);
      if (c.expected) {
        EXPECT_EQ(VKBase::GetObj(c.expected), &act);
      }
    }
    VKBase::ObjListMap[c.brought] = 0;
    VKActProps t;
    // A template brings its id in its own field, where an act gets it as an argument.
    t.m_nID = c.brought;
    EXPECT_EQ(t.CreateID(), c.expectedTemplate);
    EXPECT_EQ(VKBase::ObjListMap[c.brought], c.mapped);
    if (c.flags) {
      EXPECT_EQ(game->GetMapObj(c.expectedTemplate), &t);
    }
  }
  // Keeping ids replaces whatever the slot held.
  VKBase::m_nLoadFlags = VKLOAD_LEVEL;
  VKAct first, second;
  first.CreateID(5);
  second.CreateID(5);
  // The second object took the slot over although the first is still alive.
  EXPECT_EQ(VKBase::GetObj(5), &second);
}

TEST_F(ObjModel, DestroyingLeavesASlotGivenToAnotherObjectAlone) {
  auto a = std::make_unique<VKActProps>();
  a->m_nID = 9;
  game->MapList[9] = a.get();
  VKActProps b;
  b.m_nID = 9;
  game->MapList[9] = &b;
  // Slot 9 already points to b when a dies with the same id. The destructor may clear a slot only
  // if it still holds the dying object.
  a.reset();
  EXPECT_EQ(game->GetMapObj(9), &b);
  auto x = std::make_unique<VKAct>();
  x->AddToList(1);
  x->RemoveFromList();
  EXPECT_EQ(x->GetID(), 1);  // the id field is kept
  EXPECT_EQ(VKBase::GetObj(1), nullptr);
}

TEST_F(ObjModel, SerialNumbersAndFlagWords) {
  int32_t before = VKBase::m_NextSerialNum;
  VKAct a;
  VKBrick b;
  // The counter is raised before it is used: the first object made after reading it gets before +
  // 1, the next one before + 2.
  EXPECT_EQ(a.GetSerialNum(), before + 1);
  EXPECT_EQ(b.GetSerialNum(), before + 2);
  EXPECT_EQ((int32_t)a.m_nFlags, 0);
  EXPECT_EQ((int32_t)b.m_nFlags, 0x32);
  EXPECT_EQ((int32_t)VKBrickProps().m_nFlags, 0x32);
  EXPECT_EQ((int32_t)VKActProps().m_nFlags, 0);
  // SetFlag and ClrFlag return the masked bits as they were before the call: 0 here, VKF_ACTIVE at
  // the clearing below.
  EXPECT_EQ(a.SetFlag(VKF_ACTIVE), 0);
  // CompareFlag sets the current word against the old one: positive for a bit newly set, zero for
  // no change, negative for a bit newly cleared.
  EXPECT_GT(a.CompareFlag(VKF_ACTIVE), 0);
  a.SetOldFlag(VKF_ACTIVE);
  EXPECT_EQ(a.CompareFlag(VKF_ACTIVE), 0);
  EXPECT_EQ(a.ClrFlag(VKF_ACTIVE), VKF_ACTIVE);
  EXPECT_LT(a.CompareFlag(VKF_ACTIVE), 0);
  // Clearing the current flag left the old word alone. Bit 0 was never set there, so the wider
  // mask still yields just VKF_ACTIVE.
  EXPECT_EQ(a.IsOnOldFlag(VKF_ACTIVE | 1), VKF_ACTIVE);
}

// --- property kinds -------------------------------------------------------

TEST_F(ObjModel, FlagWordCopiesAddTheMatrixOutOfDateBit) {
  // Copying ors in 0x20: 0x2 becomes 0x22 on the way to the act. The bit is already there on the
  // way back, so the word stays 0x22.
  VKActProps t;
  t.m_nFlags = 0x2;
  VKAct act;
  act.Init(&t);
  EXPECT_EQ((int32_t)act.m_nFlags, 0x22);
  VKActProps back;
  act.CopyPropertiesTo(&back);
  EXPECT_EQ((int32_t)back.m_nFlags, 0x22);
}

TEST_F(ObjModel, ColoursConvertByTheirTwoScales) {
  VKPropColor c;
  // Single colours are stored as reals where 1 stands for 128: 0.5 gives 64, and 1.5 and -0.2 are
  // clamped to 128 and 0. Alpha is not written and comes out as 128.
  LoadValue(c, [](TemplateWriter &t) { t.color(1.5f, 0.5f, -0.2f); });
  EXPECT_EQ(c.m_Value.r, 128);
  EXPECT_EQ(c.m_Value.g, 64);
  EXPECT_EQ(c.m_Value.b, 0);
  EXPECT_EQ(c.m_Value.a, 128);
  VKPropColorList l;
  // List colours are stored on a 0 to 255 scale. Scaled by 128/255 and cut, 128 gives 64.25, so
  // 64, and 3 gives about 1.5, so 1.
  LoadValue(l, [](TemplateWriter &t) { t.colors({{255, 128, 0}, {1, 2, 3}}); });
  ASSERT_EQ(l.m_nCount, 2);
  EXPECT_EQ(l[0].r, 128);
  EXPECT_EQ(l[0].g, 64);
  EXPECT_EQ(l[0].b, 0);
  EXPECT_EQ(l[0].a, 128);
  VKPropColorList copy;
  copy.Copy(&l);
  EXPECT_EQ(copy[1].b, 1);
  EXPECT_NE(copy.m_pArray, l.m_pArray);
  l.Clear();
  EXPECT_EQ(l.m_pArray, nullptr);
}

TEST_F(ObjModel, ListsWithACountBelowOneKeepNoArray) {
  VKPropIDList ids;
  // The list starts with an entry, so the load has to drop the old array as well as read a count
  // of 0.
  ids.Add(4);
  LoadValue(ids, [](TemplateWriter &t) { t.ints({}); });
  EXPECT_EQ(ids.m_nCount, 0);
  EXPECT_EQ(ids.m_pArray, nullptr);
  VKPropIntArray ints;
  LoadValue(ints, [](TemplateWriter &t) { t.i32(-3); });
  // Code that loops or allocates by m_nCount must therefore cope with values below zero.
  EXPECT_EQ(ints.m_nCount, -3);  // kept as read
  EXPECT_EQ(ints.m_pArray, nullptr);
  VKPropIntArray target;
  LoadValue(target, [](TemplateWriter &t) { t.ints({1, 2}); });
  // The target already holds two values. The copy has to release them and take over the count of
  // -3 without an array.
  target.Copy(&ints);
  EXPECT_EQ(target.m_nCount, -3);
  EXPECT_EQ(target.m_pArray, nullptr);
  ints.Reset(0);
  VKPropShortArray shorts;
  LoadValue(shorts, [](TemplateWriter &t) { t.shorts({-2, 300}); });
  ASSERT_EQ(shorts.m_nCount, 2);
  EXPECT_EQ(shorts[1], 300);
  VKPropRealArray reals;
  LoadValue(reals, [](TemplateWriter &t) { t.reals({0.25f}); });
  EXPECT_EQ(reals[0], 0.25f);
}

TEST_F(ObjModel, VectorListPointsInsertAndAppend) {
  VKPropVectList l;
  // Index -1 appends, another index inserts before that point, and the result is the new point's
  // index. Inserting 2 at index 1 moves 3 to index 2.
  EXPECT_EQ(l.AddPoint(VKVect{1, 0, 0, 0}, -1), 0);
  ASSERT_EQ(l.m_nCount, 1);
  EXPECT_EQ(l.AddPoint(VKVect{3, 0, 0, 0}, -1), 1);
  EXPECT_EQ(l.AddPoint(VKVect{2, 0, 0, 0}, 1), 1);
  ASSERT_EQ(l.m_nCount, 3);
  EXPECT_EQ(l[0].x, 1);
  EXPECT_EQ(l[1].x, 2);
  EXPECT_EQ(l[2].x, 3);
  l.DeleteAllPoints();
  EXPECT_EQ(l.m_nCount, 0);
  EXPECT_EQ(l.m_pArray, nullptr);
  VKPropAbsVectList a;
  LoadValue(a, [](TemplateWriter &t) { t.abs_vects({{1, 2, 3}}, 1); });
  EXPECT_EQ(a[0].z, 3);
  EXPECT_EQ(a.m_nAbsolute, 1);
  VKPropAbsVectList b;
  b.Copy(&a);
  EXPECT_EQ(b.m_nAbsolute, 1);
  EXPECT_EQ(b[0].y, 2);
}

TEST_F(ObjModel, TextsAreOwnedCopies) {
  VKPropText t;
  // An empty text is held as a null pointer, so readers of m_pText must expect null. Get still
  // writes an empty string, replacing the "x".
  t.Set("");
  EXPECT_EQ(t.m_pText, nullptr);
  char buf[8] = "x";
  t.Get(buf);
  EXPECT_STREQ(buf, "");
  t.Set("longer than eight");
  // Eight bytes hold seven characters and the terminator, which cuts the text after "longer" and
  // its space.
  t.Get(buf, sizeof buf);
  EXPECT_STREQ(buf, "longer ");
  VKPropText u;
  u.Copy(&t);
  EXPECT_STREQ(u.m_pText, "longer than eight");
  EXPECT_NE(u.m_pText, t.m_pText);
  // The argument is the property's own buffer, so Set must copy the text before it frees the old
  // one.
  u.Set(u.m_pText);
  EXPECT_STREQ(u.GetText(), "longer than eight");
  LoadValue(u, [](TemplateWriter &w) { w.text(""); });
  EXPECT_EQ(u.m_pText, nullptr);
  std::string big(3000, 'a');  // longer than the 1,024-byte buffer of the original copy
  t.Set(big.c_str());
  u.Copy(&t);
  EXPECT_EQ(std::string(u.GetText()), big);
}

TEST_F(ObjModel, ScalarKindsAndTheirAccessors) {
  VKPropInt i;
  // Step by step: 5, 8, 16, 15, 14 (0x0E), then 0x10E, which the last mask leaves unchanged. The
  // postfix increment returns the old 0x10E and leaves 0x10F; the prefix decrement returns 0x10E
  // again.
  i = 5;
  i += 3;
  i *= 2;
  i -= 1;
  i ^= 1;
  i |= 0x100;
  i &= 0x10E;
  EXPECT_EQ(i++, 0x10E);
  EXPECT_EQ(--i, 0x10E);
  VKPropReal r;
  r = 1.5f;
  r *= 2.0f;
  r -= 0.5f;
  EXPECT_EQ((float)r, 2.5f);
  VKPropVect v;
  v.m_Value.w = 9;
  v = VKVect{1, 2, 3, 4};
  EXPECT_EQ(v.m_Value.w, 9);  // assignment takes x, y, z
  VKPropVect w;
  w.Copy(&v);
  EXPECT_EQ(w.m_Value.w, 9);  // a copy takes all four
  VKPropColor c;
  c.m_Value.a = 7;
  c = VKColorRGB{1, 2, 3, 200};
  EXPECT_EQ(c.m_Value.a, 7);
  VKPropMatrix m;
  EXPECT_EQ(m.m_Value.vx.x, 1.0f);
  EXPECT_EQ(m.m_Value.vz.z, 1.0f);
  EXPECT_EQ(m.m_Value.t.x, 0.0f);
  VKPropAngle a;
  LoadValue(a, [](TemplateWriter &t) { t.real(3.5f); });
  EXPECT_EQ((float)a, 3.5f);  // radians, no conversion
}

TEST_F(ObjModel, ResourceCopiesTakeTheNewReferenceBeforeDroppingTheOld) {
  // The log of released resources outlives a single test, so it is emptied before anything is
  // checked against it.
  TestResourceLog().clear();
  int32_t r1 = AddTestResource(VKChunkTag("GMDL"), "r1");
  int32_t r2 = AddTestResource(VKChunkTag("GMAT"), "r2", "x");
  {
    VKPropResource a, b;
    LoadValue(a, [](TemplateWriter &t) { t.resource("GMDL", "r1", ""); });
    EXPECT_EQ(a.GetID(), r1);
    EXPECT_EQ(Refs(r1), 1);  // a holds the only reference
    // With a single reference, dropping the old one first would bring the count to zero and
    // release r1 in the middle of the copy.
    a.Copy(&a);
    EXPECT_TRUE(TestResourceLog().empty());
    EXPECT_EQ(Refs(r1), 1);
    b.Copy(&a);
    EXPECT_EQ(Refs(r1), 2);
    LoadValue(b, [](TemplateWriter &t) { t.no_resource(); });
    EXPECT_EQ(b.GetID(), 0);
    EXPECT_EQ(Refs(r1), 1);
    VKPropResourceList l, m;
    LoadValue(l, [](TemplateWriter &t) { t.resources({{"GMAT", "r2", "x"}, {"GMDL", "r1", ""}}); });
    ASSERT_EQ(l.m_nCount, 2);
    EXPECT_EQ(l[0].GetID(), r2);
    m.Copy(&l);
    // Another self-copy, this time of a list. r2 stays at two references, one from l and one from
    // m.
    m.Copy(&m);
    EXPECT_EQ(Refs(r2), 2);
    l.AddResource(r2);
    EXPECT_EQ(l.m_nCount, 3);
    EXPECT_EQ(l[0].GetID(), r2);  // the references moved over with the array
    EXPECT_EQ(l[1].GetID(), r1);
    EXPECT_EQ(Refs(r2), 3);
    EXPECT_TRUE(TestResourceLog().empty());
  }
  // Every holder is gone, and with the last reference each resource.
  std::vector<std::string> gone = TestResourceLog();
  // The order of release depends on the order in which the holders are destroyed, so the names are
  // sorted before comparing.
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_FALSE(vkCache->Used(r1));
  EXPECT_FALSE(vkCache->Used(r2));
}

TEST_F(ObjModel, ExternalIdsResolveThroughTheRemapTable) {
  ChunkWriter w;
  w.begin("EXTR").i32(2).str("door").i32(40).str("lamp").i32(50).end();
  TestFile f(w.bytes());
  int32_t id = 0;
  ASSERT_TRUE(f.ReadChunkID(id));
  // LoadExternals expects the caller to have read the chunk id already and goes on with the count
  // and the name and id pairs.
  game->LoadExternals(f);
  EXPECT_EQ(game->GetExternalNum(), 2);
  EXPECT_EQ(game->FindExternal("lamp"), 50);
  EXPECT_EQ(game->FindExternal("Lamp"), 0);
  // Only id 40 gets an entry. "door" goes from its name to 40 and on to 10300, "lamp" stays at its
  // listed 50, and an unlisted name keeps the id it had.
  VKBase::ObjListMap[40] = 10300;
  VKPropExtID door, lamp, other;
  door.Set("door");
  lamp.Set("lamp");
  other.Set("none");
  other.m_nID = 12;
  for (VKPropExtID *p : {&door, &lamp, &other}) p->RemapID();
  EXPECT_EQ((int32_t)door, 10300);
  EXPECT_EQ((int32_t)lamp, 50);
  EXPECT_EQ((int32_t)other, 12);
  VKPropExtID copy;
  copy.Copy(&door);
  EXPECT_EQ(copy.m_nID, 10300);
  EXPECT_STREQ(copy.GetText(), "door");
  LoadValue(copy, [](TemplateWriter &t) { t.text("lamp"); });
  // The copy held 10300 until this load. After loading, the id must be resolved again through
  // RemapID.
  EXPECT_EQ(copy.m_nID, 0);  // the id is not stored
}

// --- the copy loops -------------------------------------------------------

TEST_F(ObjModel, TemplateOnlyAndStaticPropertiesInTheCopyLoops) {
  TestActProps t;
  // A template built by hand has no type yet, and Create needs it to find the factory for the
  // matching act.
  t.m_nType = TestActFactoryInstance.m_nType;
  t.m_Target = 12;
  t.m_TplOnly = 99;
  t.m_Targets.Add(3);
  VKPropInfo *tplOnly = vkObjWizard.FindPropInfo("TestAct", "m_TplOnly", 0);
  VKPropInfo *shared = vkObjWizard.FindPropInfo("TestAct", "m_Shared", 0);
  auto act = std::unique_ptr<VKAct>(t.Create());
  ASSERT_NE(act, nullptr);
  auto *ta = static_cast<TestAct *>(act.get());
  EXPECT_EQ(ta->m_Target, 12);
  EXPECT_EQ(ta->m_Targets.m_nCount, 1);
  EXPECT_NE(ta->m_Targets.m_pArray, t.m_Targets.m_pArray);
  EXPECT_EQ(act->GetProps(), &t);
  EXPECT_EQ(act->GetID(), t.m_nID);
  // The act has no field for a template-only property, so callers of GetProperty must be ready for
  // null.
  EXPECT_EQ(act->GetProperty(tplOnly), nullptr);
  EXPECT_EQ(t.GetProperty(tplOnly), &t.m_TplOnly);
  // A static property has one storage place, so the act and the template return the same address.
  EXPECT_EQ(act->GetProperty(shared), &testActShared);
  EXPECT_EQ(t.GetProperty(shared), &testActShared);
  EXPECT_EQ(act->GetPropertyInfo(&ta->m_Targets)->m_szName, std::string("m_Targets"));
  EXPECT_EQ(act->GetPropertyInfo(&t.m_TplOnly), nullptr);
  EXPECT_EQ(act->GetPropertyNum(), 8);
  // Instance to template: a live act becomes a template registered under its id.
  act->AddToList(1);
  // The value now differs from the template's 12, which shows that CreateProps takes the live
  // value and not the one the act was made from.
  ta->m_Target = 33;
  VKActProps *made = act->CreateProps();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(game->GetMapObj(1), made);
  EXPECT_EQ(made->m_nType, TestActFactoryInstance.m_nType);
  EXPECT_EQ(static_cast<TestActProps *>(made)->m_Target, 33);
  // The act never held the 99, so the new template keeps the default of 0.
  EXPECT_EQ(static_cast<TestActProps *>(made)->m_TplOnly, 0);
  EXPECT_EQ(made->GetCreated(), act.get());
  EXPECT_EQ(act->GetProps(), made);
  act.reset();
  // The dying act clears the link in its template, which would otherwise point to freed memory.
  EXPECT_EQ(made->GetCreated(), nullptr);
  delete made;
}

TEST_F(ObjModel, TemplateCopyTakesLinksAndPropertiesButNotTheCreatedObject) {
  TestBrickProps src;
  src.m_nType = TestBrickFactoryInstance.m_nType;
  src.m_nID = 4;
  src.m_Parent = 2;
  src.m_Next = 5;
  src.m_FirstChild = 6;
  src.m_FirstAct = 7;
  src.m_Text.Set("hello");
  src.m_nFlags = 0x10;
  auto *prim = new TestPrim;
  prim->p1 = VKVect{1, 2, 3, 0};
  src.AddPrim(nullptr, prim);
  VKBrick created;
  // The link to the created object belongs to one template. A copy that took it too would claim a
  // brick it did not make.
  src.m_pCreated = &created;
  TestBrickProps dst;
  dst.Copy(&src);
  EXPECT_EQ(dst.m_nID, 4);
  EXPECT_EQ(dst.GetParentID(), 2);
  EXPECT_EQ(dst.GetNextID(), 5);
  EXPECT_EQ(dst.GetFirstChildID(), 6);
  EXPECT_EQ(dst.GetFirstActID(), 7);
  EXPECT_STREQ(dst.m_Text.GetText(), "hello");
  EXPECT_EQ((int32_t)dst.m_nFlags, 0x30);
  EXPECT_EQ(dst.m_pCreated, nullptr);
  ASSERT_NE(dst.GetFirstPrim(), nullptr);
  // Primitives are duplicated, so each template has its own and changing one leaves the other
  // alone.
  EXPECT_NE(dst.GetFirstPrim(), prim);
  EXPECT_EQ(static_cast<TestPrim *>(dst.GetFirstPrim())->p1.m_Value.z, 3);
  // The brick is destroyed before src, so the link is taken away while both still exist.
  src.m_pCreated = nullptr;
}

// Clones of two acts that name each other name the clones afterwards; an id
// outside the copied set stays, and the templates keep their values.
TEST_F(ObjModel, RemappingAfterACloneRedirectsOnlyCopiedIds) {
  VKBase::m_nLoadFlags = VKLOAD_LEVEL;
  TestActProps a, b;
  for (TestActProps *t : {&a, &b}) t->m_nType = TestActFactoryInstance.m_nType;
  a.m_nID = 5;
  b.m_nID = 6;
  // With the level flag the templates register under the ids they bring, 5 and 6, which the
  // references below rely on.
  a.CreateID();
  b.CreateID();
  a.m_Target = 6;
  a.m_Targets.Add(6);
  a.m_Targets.Add(99);
  a.m_Targets.Add(0);
  b.m_Target = 5;
  b.m_OnActivate = 5;
  VKBase::m_nLoadFlags = VKLOAD_CLONE;
  // Both clones must exist before either is remapped. Remapping the first one early would find no
  // entry for 6 and leave its target on the old id.
  std::unique_ptr<VKAct> ca(a.Clone()), cb(b.Clone());
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(ca->GetID(), 10240);
  EXPECT_EQ(cb->GetID(), 10241);
  EXPECT_EQ(VKBase::ObjListMap[5], 10240);
  ca->RemapID();
  cb->RemapID();
  auto *ta = static_cast<TestAct *>(ca.get());
  auto *tb = static_cast<TestAct *>(cb.get());
  EXPECT_EQ(ta->m_Target, 10241);
  EXPECT_EQ(ta->m_Targets[0], 10241);
  EXPECT_EQ(ta->m_Targets[1], 99);
  EXPECT_EQ(ta->m_Targets[2], 0);
  EXPECT_EQ(tb->m_Target, 10240);
  EXPECT_EQ(tb->m_OnActivate, 10240);
  EXPECT_EQ(a.m_Target, 6);
  EXPECT_EQ(a.m_Targets[0], 6);
  // Without bit 16 nothing is remapped.
  VKBase::m_nLoadFlags = VKLOAD_LEVEL;
  // The table still maps 5 to 10240, so it is the missing clone flag that keeps this id unchanged.
  tb->m_Target = 5;
  cb->RemapID();
  EXPECT_EQ(tb->m_Target, 5);
}

TEST_F(ObjModel, BrickRemapCoversItsActsAndChildren) {
  VKBase::m_nLoadFlags = VKLOAD_CLONE;
  // The entry is made by hand, standing for an object 3 that was cloned as 10250.
  VKBase::ObjListMap[3] = 10250;
  auto root = std::make_unique<VKBrick>();
  auto *child = new TestBrick;
  auto *act = new TestAct;
  child->m_ID = 3;
  child->m_IDList.Add(3);
  act->m_Target = 3;
  root->AddChildLast(child);
  child->AddActLast(act);
  // One call on the root is enough: it passes down to the child's single id and id list, and from
  // the child to its act.
  root->RemapID();
  EXPECT_EQ(child->m_ID, 10250);
  EXPECT_EQ(child->m_IDList[0], 10250);
  EXPECT_EQ(act->m_Target, 10250);
  EXPECT_EQ(act->GetOwner(), child);
  // Destroying an act takes it out of its owner's list.
  delete act;
  // The child must not keep the deleted act in its list, or destroying the tree at the end of the
  // test would reach it again.
  EXPECT_EQ(child->GetFirstAct(), nullptr);
}

}  // namespace objects_test
}  // namespace
