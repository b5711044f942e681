// Reading template records and trees from level files, bad files, deleting
// trees and the template listing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/debug_exit.h"
#include "VK/objtest.h"
#include "VK/testresource.h"
#include "tools/lib/templatedump.h"
#include "support/debugout.h"
#include "platform/ee/trace.h"

namespace {
namespace templates_test {

namespace {

// The cache holds the resources the level files refer to: the model in
// slot 1, its material in slot 2.
class Templates : public ObjModel {
 protected:
  // The order of the calls matters: slots are given out in turn, and the tests expect the model's
  // references to load as 1.
  void SetUp() override {
    ObjModel::SetUp();
    AddTestResource(VKChunkTag("GMDL"), "model", "lod0");
    AddTestResource(VKChunkTag("GMAT"), "model");
  }
};

// The trace lines a load writes about what it skipped.
std::string SkipLines(const std::vector<uint8_t> &data) {
  plat::trace_capture(true);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one. The loaded tree stays in the game, for the caller to inspect or
  // delete.
  EXPECT_EQ(LoadLevel(data), 1);
  std::string lines = plat::trace_take();
  plat::trace_capture(false);
  return lines;
}

// A level with one VKBrick root whose record the caller completes.
std::vector<uint8_t> RootLevel(const std::function<void(LevelWriter &)> &inside, bool classTable = true) {
  // The root's record is still open when `inside` runs, so the callback can add properties to it,
  // or call body() and then add children, acts and primitives. It must close each record it opens
  // itself, because the end() after it closes only the root. With classTable false the bytes carry
  // no class table.
  LevelWriter l;
  l.t.brick("BRTR", "VKBrick", 1);
  inside(l);
  l.t.end();
  return l.bytes(classTable);
}

}  // namespace

TEST_F(Templates, EveryPropertyKindLoadsItsStoredForm) {
  EXPECT_EQ(SkipLines(EveryKindLevel()), "");  // nothing skipped, nothing named
  EXPECT_EQ(VKBase::m_nLoadFlags, VKLOAD_LEVEL);
  // The root is made as the class named in the file, so the cast checks that the right factory was
  // used as well as that a root exists.
  auto *root = dynamic_cast<TestBrickProps *>(game->GetMapRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(game->GetMapObj(1), root);
  EXPECT_EQ((int32_t)root->m_nFlags, 0x12);
  EXPECT_EQ(root->mtx.m_Value.vy.x, -1.0f);
  EXPECT_EQ(root->mtx.m_Value.t.z, 30.0f);
  EXPECT_EQ(root->m_Int, -5);
  EXPECT_EQ(root->m_IntList, 2);
  EXPECT_EQ(root->m_IntSorted, 3);
  EXPECT_EQ(root->m_Res.GetID(), 1);
  ASSERT_EQ(root->m_ResList.m_nCount, 2);
  // The list holds the material first and the model second, and the model's slot is 1.
  EXPECT_EQ(root->m_ResList[1].GetID(), 1);
  EXPECT_EQ((float)root->m_Real, 1.25f);
  EXPECT_EQ((float)root->m_Angle, -0.5f);
  EXPECT_EQ(root->m_ID, 3);
  ASSERT_EQ(root->m_IDList.m_nCount, 3);
  EXPECT_EQ(root->m_IDList[2], 3);
  EXPECT_STREQ(root->m_Text.GetText(), "a text");
  EXPECT_STREQ(root->m_ExtID.GetText(), "door");
  EXPECT_EQ(root->m_IntArray[1], -8);
  EXPECT_EQ(root->m_ShortArray[0], -1);
  EXPECT_EQ(root->m_RealArray[0], 0.5f);
  EXPECT_EQ(root->m_Set, 0x30);
  EXPECT_EQ(root->m_IntID, 44);
  EXPECT_EQ(root->m_Matrix.m_Value.vz.z, 3.0f);
  EXPECT_EQ(root->m_Flags2, 0x100);
  EXPECT_EQ(root->m_Box.m_Value.minz, -3.0f);
  EXPECT_EQ(root->m_Box.m_Value.maxx, 1.0f);
  EXPECT_EQ(root->m_Vect.m_Value.z, 2.5f);
  EXPECT_EQ(root->m_VectList[1].y, 5.0f);
  EXPECT_EQ(root->m_AbsVectList[0].x, 7.0f);
  EXPECT_EQ(root->m_AbsVectList.m_nAbsolute, 1);
  EXPECT_EQ(root->m_Color.m_Value.g, 64);
  EXPECT_EQ(root->m_ColorList[0].g, 64);
  EXPECT_EQ(root->m_LightSet, 3);
  EXPECT_EQ(root->m_ColliSet, 4);
  EXPECT_EQ(root->m_RenderSet, 0x80862);
  EXPECT_EQ(root->m_ExtRenderSet, 0x400000);

  auto *act = dynamic_cast<TestActProps *>(root->GetFirstAct());
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->m_nID, 2);
  // Links between templates are kept as ids: the act names its parent by the root's id 1.
  EXPECT_EQ(act->GetParentID(), 1);
  EXPECT_EQ(act->GetNext(), nullptr);
  EXPECT_EQ((int32_t)act->m_nFlags, 2);
  EXPECT_EQ(act->m_Target, 1);
  EXPECT_EQ(act->m_Targets[1], 3);
  EXPECT_EQ(act->m_TplOnly, 5);
  EXPECT_EQ(act->m_OnActivate, 3);
  VKBrickProps *child = root->GetFirstChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_nID, 3);
  EXPECT_EQ(child->GetParentProps(), root);
  EXPECT_TRUE(child->IsResident());
  // GetNextPO walks the tree below the root passed to it: from the root to its child, and from the
  // child, the last brick here, to null.
  EXPECT_EQ(root->GetNextPO(root), child);
  // The child's world matrix: its identity local matrix under the root's.
  VKMatrix world;
  child->CopyAbsMatrix(world);
  // The root is moved by (10, 20, 30) and turned, with an x axis of (0, 1, 0). The child's local
  // matrix is the identity, so its world matrix shows the root's values unchanged.
  EXPECT_EQ(world.t.y, 20.0f);
  EXPECT_EQ(world.vx.y, 1.0f);
  // With this flag the local matrix is taken as the world matrix and the parent is left out, so
  // the height drops from 20 to 0.
  child->SetFlag(VKF_ABSOLUTE);
  child->CopyAbsMatrix(world);
  EXPECT_EQ(world.t.y, 0.0f);
  EXPECT_EQ(child->GetNextPO(root), nullptr);
  auto *prim = dynamic_cast<TestPrim *>(root->GetFirstPrim());
  ASSERT_NE(prim, nullptr);
  EXPECT_EQ(prim->p1.m_Value.y, 5.0f);
  EXPECT_EQ(prim->m_SensorGroup, 2);
  EXPECT_EQ(prim->GetParent(), nullptr);
  ASSERT_NE(game->GetMapScreen(), nullptr);
  // The screen tree is a second tree beside the world tree, but its ids share the same map: 1 to 3
  // are in the world, 4 is here.
  EXPECT_EQ(game->GetMapScreen()->m_nID, 4);
  EXPECT_EQ(VKBase::m_nLoadFlags & VKLOAD_SKIPPED, 0);
}

// Each name of the class table that the program does not know is named by
// one trace line when the first record of it is skipped, however many
// records it makes the loader skip; the next file names it again.
TEST_F(Templates, UnknownClassesAreSkippedWithTheirSubtree) {
  // Two records of each unknown class are mixed with known ones. Those with ids 5 and 6 come after
  // skipped records and must still load, which shows that a skip ends exactly at the end of its
  // record.
  auto data = RootLevel([](LevelWriter &l) {
    l.t.body();
    l.t.brick("CHBR", "NoSuchBrick", 2).body();
    l.t.brick("CHBR", "VKBrick", 3).body().end();  // inside the unknown one
    l.t.end();
    l.t.act("NoSuchAct", 4).end();
    l.t.brick("CHBR", "VKBrick", 5).body().end();
    l.t.act("VKAct", 6).end();
    l.t.prim("NoSuchPrim").end();
    l.t.prim("VKPrim").end();  // abstract: nothing is made
    l.t.act("NoSuchAct", 7).end();
    l.t.brick("CHBR", "NoSuchBrick", 8).body().end();
    l.t.prim("NoSuchPrim").end();
  });
  // The lines come in the order in which the classes are first met in the file.
  const std::string named =
      "game: level file: unknown brick class NoSuchBrick skipped\n"
      "game: level file: unknown act class NoSuchAct skipped\n"
      "game: level file: unknown primitive class NoSuchPrim skipped\n";
  EXPECT_EQ(SkipLines(data), named);
  // The same bytes are loaded twice, so the first tree is freed and its pointer cleared before the
  // second load.
  VKBrickProps::DeleteTree(game->m_pMapRoot);
  game->m_pMapRoot = nullptr;
  EXPECT_EQ(SkipLines(data), named);
  VKBrickProps *root = game->GetMapRoot();
  EXPECT_TRUE(VKBase::m_nLoadFlags & VKLOAD_SKIPPED);
  ASSERT_NE(root->GetFirstChild(), nullptr);
  EXPECT_EQ(root->GetFirstChild()->m_nID, 5);
  EXPECT_EQ(root->GetFirstChild()->GetNext(), nullptr);
  EXPECT_EQ(root->GetFirstAct()->m_nID, 6);
  EXPECT_EQ(root->GetFirstPrim(), nullptr);
  // Skipped records leave their slots empty. That includes id 3, whose class is known but whose
  // parent was skipped.
  for (int32_t id : {2, 3, 4, 7, 8}) EXPECT_EQ(game->GetMapObj(id), nullptr);
}

// Properties the file's class table cannot match, or that belong to another
// class, are skipped: the template keeps its defaults, and one trace line
// names the property (a number that names nothing is skipped unnamed).
TEST_F(Templates, UnknownAndForeignPropertiesAreSkipped) {
  // `prop` writes the record that must be skipped, and `line` is the whole trace expected for it,
  // empty where nothing is named.
  struct Case {
    const char *what;
    std::function<void(TemplateWriter &)> prop;
    const char *line;
  } cases[] = {
      {"unknown name", [](TemplateWriter &t) { t.prop("TestBrick", "m_Nope").i32(1); },
       "game: level file: unknown property TestBrick.m_Nope skipped\n"},
      {"unknown class", [](TemplateWriter &t) { t.prop("NoClass", "m_Int").i32(1); },
       "game: level file: unknown property NoClass.m_Int skipped\n"},
      {"another class's property", [](TemplateWriter &t) { t.prop("TestAct", "m_Target").ints({1, 2, 3}); },
       "game: level file: property TestAct.m_Target of a TestBrick skipped\n"},
      {"a primitive's property", [](TemplateWriter &t) { t.prop("TestPrim", "p1").vect(1, 1, 1); },
       "game: level file: property TestPrim.p1 of a TestBrick skipped\n"},
      {"number outside the map", [](TemplateWriter &t) { t.prop_number(0xFFFFFF).i32(1); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LevelWriter l;
    l.t.brick("BRTR", "TestBrick", 1);
    // The record is written on both sides of m_Real. Its data differs in size from case to case
    // (one number, a list of three, a vector), so m_Real loads as 2 only if the loader steps over
    // exactly what was stored.
    c.prop(l.t);
    l.t.prop("TestBrick", "m_Real").real(2.0f);
    c.prop(l.t);  // a second record of it: named once
    l.t.end();
    EXPECT_EQ(SkipLines(l.bytes()), c.line);
    auto *root = static_cast<TestBrickProps *>(game->GetMapRoot());
    // 7 is the class's default, so neither the unknown m_Int of another class nor any other
    // skipped record reached this member.
    EXPECT_EQ(root->m_Int, 7);
    EXPECT_EQ((float)root->m_Real, 2.0f);
    EXPECT_TRUE(VKBase::m_nLoadFlags & VKLOAD_SKIPPED);
    // The fixture stays the same through the loop, so each case frees its tree before the next one
    // loads.
    VKBrickProps::DeleteTree(root);
    game->m_pMapRoot = nullptr;
  }
}

// A real property whose stored bits are a NaN or an infinity (anywhere in
// a vector, box, matrix or list) keeps the value it had before, the class's
// default or what an earlier record of the same property gave, with one
// line naming the object and the property; finite values of any size load
// as stored.
TEST_F(Templates, RealsThatAreNotFiniteKeepTheirDefault) {
  struct Case {
    const char *what;
    std::function<void(TemplateWriter &)> prop;
    // Looks at the loaded template. A value is taken whole or not at all: for the vector (1,
    // infinity, 2) x must still be 0, and a list with one bad entry stays empty.
    std::function<bool(const TestBrickProps &)> kept;
    const char *said;
  } cases[] = {
      {"real NaN", [](TemplateWriter &t) { t.prop("TestBrick", "m_Real").real(NAN); },
       [](const TestBrickProps &r) { return (float)r.m_Real == 0.0f; },
       "game: object 1: TestBrick.m_Real is not a finite number: its default kept\n"},
      {"real NaN after 2",
       [](TemplateWriter &t) {
         // The first record loads and the second is refused, so 2 stays. The message speaks of the
         // default here as well, although the value kept came from the file.
         t.prop("TestBrick", "m_Real").real(2.0f);
         t.prop("TestBrick", "m_Real").real(NAN);
       },
       [](const TestBrickProps &r) { return (float)r.m_Real == 2.0f; },
       "game: object 1: TestBrick.m_Real is not a finite number: its default kept\n"},
      {"angle minus infinity", [](TemplateWriter &t) { t.prop("TestBrick", "m_Angle").real(-INFINITY); },
       [](const TestBrickProps &r) { return (float)r.m_Angle == 0.0f; },
       "game: object 1: TestBrick.m_Angle is not a finite number: its default kept\n"},
      {"vector", [](TemplateWriter &t) { t.prop("TestBrick", "m_Vect").vect(1, INFINITY, 2); },
       [](const TestBrickProps &r) { return r.m_Vect.m_Value.x == 0.0f && r.m_Vect.m_Value.y == 0.0f; },
       "game: object 1: TestBrick.m_Vect is not a finite number: its default kept\n"},
      {"box", [](TemplateWriter &t) { t.prop("TestBrick", "m_Box").box(-1, -1, -1, 1, NAN, 1); },
       [](const TestBrickProps &r) { return r.m_Box.m_Value.minx == 0.0f && r.m_Box.m_Value.maxx == 0.0f; },
       "game: object 1: TestBrick.m_Box is not a finite number: its default kept\n"},
      {"matrix",
       [](TemplateWriter &t) { t.prop("TestBrick", "m_Matrix").matrix({2, 0, 0, 0, 2, 0, 0, 0, 2, NAN, 0, 0}); },
       [](const TestBrickProps &r) { return r.m_Matrix.m_Value.vx.x == 1.0f && r.m_Matrix.m_Value.t.x == 0.0f; },
       "game: object 1: TestBrick.m_Matrix is not a finite number: its default kept\n"},
      {"real list", [](TemplateWriter &t) { t.prop("TestBrick", "m_RealArray").reals({0.5f, NAN}); },
       [](const TestBrickProps &r) { return r.m_RealArray.m_nCount == 0; },
       "game: object 1: TestBrick.m_RealArray is not a finite number: its default kept\n"},
      {"vector list", [](TemplateWriter &t) { t.prop("TestBrick", "m_VectList").vects({{1, 2, 3}, {0, 0, -INFINITY}}); },
       [](const TestBrickProps &r) { return r.m_VectList.m_nCount == 0; },
       "game: object 1: TestBrick.m_VectList is not a finite number: its default kept\n"},
      {"huge but finite", [](TemplateWriter &t) { t.prop("TestBrick", "m_Real").real(3e38f); },
       [](const TestBrickProps &r) { return (float)r.m_Real == 3e38f; }, ""},
      {"tiny", [](TemplateWriter &t) { t.prop("TestBrick", "m_Real").real(1e-45f); },
       [](const TestBrickProps &r) { return (float)r.m_Real == 1e-45f; }, ""},
  };
  // The last two cases mark the edges of what is accepted: 3e38 is just below the largest float,
  // about 3.4e38, and 1e-45 rounds to the smallest value above zero.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LevelWriter l;
    l.t.brick("BRTR", "TestBrick", 1);
    c.prop(l.t);
    // A good property after the refused one shows that the loader is still in step with the file.
    l.t.prop("TestBrick", "m_Int").i32(9);
    l.t.end();
    plat::trace_capture(true);
    ASSERT_EQ(LoadLevel(l.bytes()), 1);
    const std::string trace = plat::trace_take();
    plat::trace_capture(false);
    auto *root = static_cast<TestBrickProps *>(game->GetMapRoot());
    EXPECT_TRUE(c.kept(*root));
    EXPECT_EQ(root->m_Int, 9);  // the record reads on
    // The first object message in the trace must be the expected one, and where none is expected
    // there must be none. If both searches failed they would compare equal, which is why the check
    // below also asks that the text was found.
    EXPECT_EQ(trace.find("game: object"), *c.said ? trace.find(c.said) : std::string::npos) << trace;
    if (*c.said) {
      EXPECT_NE(trace.find(c.said), std::string::npos) << trace;
    }
    VKBrickProps::DeleteTree(root);
    game->m_pMapRoot = nullptr;
  }
}

TEST_F(Templates, ADuplicateIdIsReportedAndItsRecordLeftOut) {
  // Bricks and acts share one range of ids, so the act with id 1 clashes with the root just as the
  // second brick 2 clashes with the first. The brick with id 4 comes last to show that loading
  // goes on.
  auto data = RootLevel([](LevelWriter &l) {
    l.t.body();
    l.t.brick("CHBR", "VKBrick", 2).body().end();
    l.t.brick("CHBR", "VKBrick", 2).body().brick("CHBR", "VKBrick", 3).body().end().end();
    l.t.act("VKAct", 1).end();
    l.t.brick("CHBR", "VKBrick", 4).body().end();
  });
  testutil::debug_capture();
  // A duplicate is reported but does not stop the load, which still returns 1.
  ASSERT_EQ(LoadLevel(data), 1);
  std::string out = testutil::debug_text();
  EXPECT_NE(out.find("Duplicate object ID 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Duplicate object ID 1"), std::string::npos) << out;
  VKBrickProps *root = game->GetMapRoot();
  // The record that came first keeps the slot; the later act does not replace the root.
  EXPECT_EQ(game->GetMapObj(1), root);
  EXPECT_EQ(root->GetFirstAct(), nullptr);
  // The record left out takes its subtree with it, so brick 3 is missing although its own id was
  // free.
  EXPECT_EQ(game->GetMapObj(3), nullptr);
  VKBrickProps *c = root->GetFirstChild();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_nID, 2);
  ASSERT_NE(c->GetNext(), nullptr);
  EXPECT_EQ(c->GetNext()->m_nID, 4);
  EXPECT_EQ(c->GetNext()->GetNext(), nullptr);
}

// A merging load gives the file's objects the first free ids from 1 and
// records the map; a level load clears the map first.
TEST_F(Templates, AMergingLoadRenumbersAndRecordsTheMap) {
  // This template only occupies slot 1, so the first free id for the loaded root is 2.
  VKActProps taken;
  taken.m_nID = 1;
  game->MapList[1] = &taken;
  // A leftover entry that the load has to clear; it is checked again below.
  VKBase::ObjListMap[500] = 9;
  auto data = RootLevel([](LevelWriter &l) { l.t.body().brick("CHBR", "VKBrick", 7).body().end(); });
  // The second argument asks for a merging load, as the flag on the next line confirms.
  ASSERT_EQ(LoadLevel(data, 1), 1);
  EXPECT_EQ(VKBase::m_nLoadFlags, VKLOAD_MERGE);
  VKBrickProps *root = game->GetMapRoot();
  EXPECT_EQ(root->m_nID, 2);
  EXPECT_EQ(root->GetFirstChild()->m_nID, 3);
  // The map is indexed by the id in the file and gives the new id: 1 became 2, and 7 became 3.
  EXPECT_EQ(VKBase::ObjListMap[1], 2);
  EXPECT_EQ(VKBase::ObjListMap[7], 3);
  EXPECT_EQ(VKBase::ObjListMap[500], 0);
  VKLoadEnd(root);
  EXPECT_EQ(VKBase::ObjListMap[2], 0);
  // `taken` is a local, so its slot is emptied before it goes out of scope and the map would point
  // at a dead object.
  game->MapList[1] = nullptr;
}

TEST_F(Templates, DeleteTreeFreesEveryTemplateAndSlot) {
  ASSERT_EQ(LoadLevel(EveryKindLevel()), 1);
  // The file holds a world tree and a screen tree, and each has to be deleted for the map to
  // become empty.
  VKBrickProps::DeleteTree(game->m_pMapRoot);
  VKBrickProps::DeleteTree(game->m_pMapScreen);
  game->m_pMapRoot = game->m_pMapScreen = nullptr;
  // -1 means that no slot is in use.
  EXPECT_EQ(game->FindLastUsedID(), -1);
}

TEST_F(Templates, TemplateListLinksKeepTheirOrder) {
  // No file is loaded here, so the flags, types and ids that a load would provide are set by hand.
  VKBase::m_nLoadFlags = VKLOAD_LEVEL;
  VKBrickProps p, a, b, c;
  int32_t id = 1;
  for (VKBrickProps *t : {&p, &a, &b, &c}) {
    t->m_nType = VKBrickFactoryInstance.m_nType;
    t->m_nID = id++;
    t->CreateID();
  }
  // The list grows in three ways. AddChildLast gives b; AddChild without a second argument puts a
  // in front, for a, b; with &b it puts c after b, for a, b, c. The ids 2, 3, 4 then follow the
  // list order.
  p.AddChildLast(&b);
  p.AddChild(&a);
  p.AddChild(&c, &b);
  std::vector<int32_t> ids;
  for (VKBrickProps *x = p.GetFirstChild(); x; x = x->GetNext()) ids.push_back(x->m_nID);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4}));
  // Taking out the middle entry must join its neighbours, a to c, and reset only b's parent. 0
  // stands for no parent, which cannot clash because ids start at 1.
  p.RemoveChild(&b);
  EXPECT_EQ(a.GetNext(), &c);
  EXPECT_EQ(b.GetParentID(), 0);
  EXPECT_EQ(c.GetParentProps(), &p);
  // The modes exclude each other here: once the template is automatic it no longer counts as
  // resident.
  p.SetAutomatic();
  EXPECT_TRUE(p.IsAutomatic());
  EXPECT_FALSE(p.IsResident());
  p.SetControlled();
  EXPECT_TRUE(p.IsControlled());
}

// --- bad files ------------------------------------------------------------

struct BadFile {
  const char *what;
  // A function rather than the bytes themselves, so a file is built when its test runs and not
  // when the suite is registered.
  std::function<std::vector<uint8_t>()> data;
  const char *message;
};

// googletest finds this through the parameter's namespace and prints the case's description;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const BadFile &b, std::ostream *os) { *os << b.what; }

class BadFiles : public Templates, public testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, StopWithTheLoadError) {
  // The bytes are built before the checked statement, so the stop that is expected can come only
  // from the load.
  std::vector<uint8_t> data = GetParam().data();
  EXPECT_DEBUG_EXIT(LoadLevel(data), 1, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, BadFiles,
    testing::Values(
        BadFile{"no properties chunk",
                [] {
                  LevelWriter l;
                  l.classes.brick("VKBrick");
                  // Written chunk by chunk, because the tree writer's own calls are not used for a
                  // record like this: class number 0, id 1, and then an act chunk where the
                  // properties should be.
                  l.trees.begin("BRTR").i32(0).i32(1).begin("ACTN").end().end();
                  return l.bytes();
                },
                "Load error: Missing properties.\n"},
        BadFile{"act without properties",
                [] {
                  return RootLevel([](LevelWriter &l) {
                    l.t.body();
                    // The chunk holds a class number and an id and then ends, with no properties
                    // inside.
                    l.trees.begin("ACTN").i32(l.classes.act("VKAct")).i32(2).end();
                  });
                },
                "Load error: Missing properties.\n"},
        BadFile{"primitive without properties",
                [] {
                  return RootLevel([](LevelWriter &l) {
                    l.t.body();
                    l.trees.begin("PRIM").i32(l.classes.prim("TestPrim")).i32(0).end();
                  });
                },
                "Load error: Missing properties.\n"},
        BadFile{"class number outside the table",
                [] {
                  LevelWriter l;
                  l.classes.brick("VKBrick");
                  // The table has one class, number 0, so 1 is the first number outside it.
                  l.t.brick_number("BRTR", 1, 1).end();
                  return l.bytes();
                },
                "Load error: Invalid class number.\n"},
        BadFile{"act class number outside the table",
                [] { return RootLevel([](LevelWriter &l) { l.t.body().act_number(5, 2).end(); }); },
                "Load error: Invalid class number.\n"},
        BadFile{"tree without a class table",
                [] { return RootLevel([](LevelWriter &) {}, false); }, "Load error: Class table not found.\n"},
        BadFile{"id 0", [] { return RootLevel([](LevelWriter &l) { l.t.body().brick("CHBR", "VKBrick", 0).end(); }); },
                "zuvo: a record has object id 0; object ids run from 1 to 13311\nLoad error: Invalid object ID.\n"},
        BadFile{"id 13,312",
                [] {
                  LevelWriter l;
                  // One past the highest id allowed, 13311.
                  l.t.brick("BRTR", "VKBrick", 13312).end();
                  return l.bytes();
                },
                "zuvo: a record has object id 13312; object ids run from 1 to 13311\nLoad error: Invalid object ID.\n"},
        BadFile{"negative act id", [] { return RootLevel([](LevelWriter &l) { l.t.body().act("VKAct", -4).end(); }); },
                "zuvo: a record has object id -4; object ids run from 1 to 13311\nLoad error: Invalid object ID.\n"},
        BadFile{"id list count beyond the chunk",
                [] {
                  LevelWriter l;
                  // The count claims a million ids but only one follows, so it has to be checked
                  // against the chunk and not trusted.
                  l.t.brick("BRTR", "TestBrick", 1).prop("TestBrick", "m_IDList").i32(1000000).i32(1).end();
                  return l.bytes();
                },
                "Load error: Bad integer vector.\n"},
        BadFile{"vector list count beyond the chunk",
                [] {
                  LevelWriter l;
                  // The count says two vectors, and the data holds one.
                  l.t.brick("BRTR", "TestBrick", 1).prop("TestBrick", "m_VectList").i32(2).vect(1, 2, 3).end();
                  return l.bytes();
                },
                "Load error: Bad vector.\n"},
        BadFile{"text longer than the chunk",
                [] {
                  LevelWriter l;
                  l.t.brick("BRTR", "TestBrick", 1).prop("TestBrick", "m_Text");
                  // str_raw writes the given length and not the real one: 4000 is announced for
                  // three characters.
                  l.trees.str_raw(4000, "abc");
                  l.t.end();
                  return l.bytes();
                },
                "Load error: Bad string length.\n"},
        BadFile{"text with a negative length",
                [] {
                  LevelWriter l;
                  l.t.brick("BRTR", "TestBrick", 1).prop("TestBrick", "m_Text");
                  // The length stands alone as a plain number, with no text after it.
                  l.trees.i32(-5);
                  l.t.end();
                  return l.bytes();
                },
                "Load error: Bad string length.\n"},
        BadFile{"class table property name longer than the chunk",
                [] {
                  ChunkWriter w;
                  w.header("VKED", 2, 1, 12, 1);
                  // The same mismatch in the class table: the property name announces 5000
                  // characters, far beyond its chunk.
                  w.begin("CLAS").begin("PRIM").i32(1).str_raw(5000, "m_nFlags").str("VKBrick").end().end();
                  return w.bytes();
                },
                "Load error: Bad string length.\n"},
        BadFile{"class table count beyond the chunk",
                [] {
                  ChunkWriter w;
                  w.header("VKED", 2, 1, 12, 1);
                  // The table announces 100 classes and holds the name of one.
                  w.begin("CLAS").begin("BRCM").i32(100).str("VKBrick").end().end();
                  return w.bytes();
                },
                "Load error: Bad class table.\n"},
        BadFile{"no world tree",
                [] {
                  ChunkWriter w;
                  w.header("VKED", 2, 1, 12, 1);
                  // The header and this general chunk are acceptable, so the load gets past them
                  // and stops only because no tree follows.
                  w.begin("GNRL").i32(19980331).i32(0).end();
                  return w.bytes();
                },
                "Load error: Brick Tree not found.\n"},
        BadFile{"wrong file kind",
                [] {
                  ChunkWriter w;
                  // Only the kind tag differs from the other files, VKEX in place of VKED.
                  w.header("VKEX", 2, 1, 12, 1);
                  return w.bytes();
                },
                "Load error: This is not a valid Vokra file.\n"},
        BadFile{"wrong general chunk version",
                [] {
                  ChunkWriter w;
                  w.header("VKED", 2, 1, 12, 1);
                  // The version is one less than in the case without a world tree, where the chunk
                  // is accepted.
                  w.begin("GNRL").i32(19980330).i32(0).end();
                  return w.bytes();
                },
                "Load error: Invalid general chunk version.\n"}),
    [](const testing::TestParamInfo<BadFile> &info) {
      std::string name;
      // googletest allows only letters, digits and underscores in these names, so "id 13,312"
      // becomes id_13_312. The names must also be unique: two descriptions that differ only in
      // punctuation would clash. The cast is needed because isalnum is undefined for negative char
      // values.
      for (const char *c = info.param.what; *c; c++) name += isalnum((unsigned char)*c) ? *c : '_';
      return name;
    });

// --- the listing ----------------------------------------------------------

TEST_F(ObjModel, TheListingShowsEveryTemplateAndPropertyValue) {
  // The listing takes the file's bytes and does its own loading. This fixture does not add the two
  // test resources, and the resource names still have to appear in full.
  std::string out = VKDumpTreeFile(EveryKindLevel());
  // Each text is searched for on its own, so the order of the lines is not checked. The last entry
  // spans two lines to tie brick 4 to the screen tree's heading. Two spaces of indent stand for
  // each level of the tree.
  for (const char *line : {
           "brick TestBrick id 1 flags 0x12\n",
           "  m_Color (VKPropColor) = (128, 64, 0, 128)\n",
           "  m_ColorList (VKPropColorList) = 1 [(128, 64, 0, 128)]\n",
           "  m_Res (VKPropResource) = GMDL \"model\" \"lod0\"\n",
           "  m_ResList (VKPropResourceList) = 2 [GMAT \"model\" \"\", GMDL \"model\" \"lod0\"]\n",
           "  m_Text (VKPropText) = \"a text\"\n",
           "  m_ExtID (VKPropExtID) = \"door\" id 0\n",
           "  m_IDList (VKPropIDList) = 3 [1, 2, 3]\n",
           "  m_ShortArray (VKPropShortArray) = 2 [-1, 2]\n",
           "  m_RealArray (VKPropRealArray) = 1 [0.5]\n",
           "  m_Angle (VKPropAngle) = -0.5\n",
           "  m_Box (VKPropBox) = (-1, -2, -3) .. (1, 2, 3)\n",
           "  m_AbsVectList (VKPropAbsVectList) = 1 [(7, 8, 9)] absolute 1\n",
           "  m_RenderSet (VKPropRenderSet) = 0x80862\n",
           "  m_Int (VKPropInt) = -5\n",
           "  mtx (VKPropMatrix) = (0, 1, 0) (-1, 0, 0) (0, 0, 1) (10, 20, 30)\n",
           "  act TestAct id 2 flags 0x2\n",
           "    m_TplOnly (VKPropInt) = 5\n",
           "    m_OnActivate (VKPropID) = 3\n",
           "  prim TestPrim flags 0x0\n",
           "    p1 (VKPropVect) = (4, 5, 6)\n",
           "    m_SensorGroup (VKPropColliSet) = 0x2\n",
           "  brick VKBrick id 3 flags 0x10\n",
           "screen tree:\nbrick VKBrick id 4 flags 0x32\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  // All classes and properties of this file are known, so the listing must not report anything as
  // left out.
  EXPECT_EQ(out.find("skipped"), std::string::npos);
  EXPECT_EQ(game->FindLastUsedID(), -1);  // the listing frees what it loaded
}

}  // namespace templates_test
}  // namespace
