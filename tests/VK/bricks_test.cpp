// The built-in brick kinds: names and derivation, defaults, and the copies
// a reference brick makes of its prototype.
#include "VK/vkbricks.h"

#include <gtest/gtest.h>

#include "VK/objtest.h"
#include "VK/vkact.h"
#include "VK/vkprim.h"
#include "tools/lib/levelsource.h"

namespace {
namespace bricks_test {

namespace {

// The built-in brick kinds are tested here through small levels written as text. The usual path is
// Load, which compiles the text and loads it as templates, then Make, which turns the template
// with a given id into a brick. The object lists, the load flags and the game's map root are
// shared by the whole program, so a test that loads more than once must clear them in between.
// Bricks from Make are the test's to delete, with VKBrick::DeleteTree.
class Bricks : public ObjModel {
 protected:
  // Puts the level header in front of the text and loads the first compiled level. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void Load(const std::string &text) {
    auto levels = compile_levels("level test\n" + text);
    ASSERT_EQ(LoadLevel(levels.at(0).bytes), 1);
  }
  VKBrickProps *Template(int32_t id) { return VKGetBrickProps(id); }
  // The id is the one written in the level text, and the brick can be found under it again with
  // VKBase::GetObj.
  VKBrick *Make(int32_t id) { return game->Create(Template(id), nullptr); }
};

}  // namespace

TEST_F(Bricks, EachKindHasItsNameAndBase) {
  struct Case {
    VKBrickFactory *f;
    const char *name;
    // The direct base only: VKInclude names VKFolder here, yet still has to pass the check against
    // VKBrick below, which follows the whole chain.
    VKBrickFactory *base;
  } cases[] = {
      {&VKWorldFactoryInstance, "VKWorld", &VKBrickFactoryInstance},
      {&VKStdBrickFactoryInstance, "VKStdBrick", &VKBrickFactoryInstance},
      {&VKContainerFactoryInstance, "VKContainer", &VKBrickFactoryInstance},
      {&VKFolderFactoryInstance, "VKFolder", &VKBrickFactoryInstance},
      {&VKIncludeFactoryInstance, "VKInclude", &VKFolderFactoryInstance},
      {&VKEtalonFactoryInstance, "VKEtalon", &VKBrickFactoryInstance},
      {&VKReferenceFactoryInstance, "VKReference", &VKBrickFactoryInstance},
      {&VKLibBrickFactoryInstance, "VKLibBrick", &VKBrickFactoryInstance},
      {&VKTimeFactoryInstance, "VKTime", &VKBrickFactoryInstance},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(c.f->GetClassName(), c.name);
    EXPECT_EQ(c.f->GetBase(), c.base) << c.name;
    // Looking the name up must give the very same factory object, not an equal one.
    EXPECT_EQ(vkObjWizard.FindBrickFactory(c.name), c.f);
    std::unique_ptr<VKBrick> b(c.f->Create());
    EXPECT_EQ(b->GetBrickFactory(), c.f) << c.name;
    EXPECT_TRUE(b->IsDerivedFrom(VKBrickFactoryInstance.m_nType)) << c.name;
  }
  // Derivation goes one way: an include is a folder, a folder is not an include.
  EXPECT_TRUE(VKObjWizard::IsDerivedFrom(VKIncludeFactoryInstance.m_nType, VKFolderFactoryInstance.m_nType));
  EXPECT_FALSE(VKObjWizard::IsDerivedFrom(VKFolderFactoryInstance.m_nType, VKIncludeFactoryInstance.m_nType));
  EXPECT_STREQ(VKLibBrick::m_szLibPath, "");
}

TEST_F(Bricks, PropertiesLoadAndTimeDefaultsToMinusOne) {
  Load("world VKWorld 1\n"
       "  prop VKWorld.m_SoundBankList text \"sea cave\"\n"
       "  prop VKWorld.m_stage int 3\n"
       "  child VKTime 2\n"
       "  end\n"
       "  child VKTime 3\n"
       "    prop VKTime.m_Hour int 12\n"
       "  end\n"
       "end\n");
  auto *w = static_cast<VKWorld *>(Make(1));
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->m_SoundBankList.GetText(), "sea cave");
  EXPECT_EQ(w->m_SoundBankName.m_pText, nullptr);
  EXPECT_EQ((int32_t)w->m_stage, 3);
  auto *t = static_cast<VKTime *>(Make(2));
  EXPECT_EQ(std::vector<int32_t>({t->m_Day, t->m_Hour, t->m_Min, t->m_Sec}), std::vector<int32_t>({-1, -1, -1, -1}));
  auto *t2 = static_cast<VKTime *>(Make(3));
  // The default holds for each field by itself: setting the hour to 12 leaves the minute at -1.
  EXPECT_EQ((int32_t)t2->m_Hour, 12);
  EXPECT_EQ((int32_t)t2->m_Min, -1);
  for (VKBrick *b : {static_cast<VKBrick *>(w), static_cast<VKBrick *>(t), static_cast<VKBrick *>(t2)})
    VKBrick::DeleteTree(b);
}

TEST_F(Bricks, AReferenceCopiesThePrototypeWithIdsRedirected) {
  // The level is the same in both rounds except for m_ClonePrim, which decides whether the
  // reference gets its own primitive list.
  for (int clonePrim : {0, 1}) {
    SCOPED_TRACE(clonePrim);
    Load("world VKBrick 1\n"
         "  child VKEtalon 2\n"
         "    prop VKEtalon.m_ClonePrim int " + std::to_string(clonePrim) + "\n"
         "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 10 0 0\n"
         "    act TestAct 3\n"
         "      prop TestAct.m_Target id 4\n"
         "    end\n"
         "    prim TestPrim\n"
         "    end\n"
         "    child VKBrick 4\n"
         "      prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 5 0\n"
         "    end\n"
         "    child VKBrick 5\n"
         "      flags 0x20000000\n"
         "      prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 12 0 0\n"
         "    end\n"
         "  end\n"
         "  child VKReference 6\n"
         "    prop VKReference.m_Ref id 2\n"
         "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 100 0 0\n"
         "  end\n"
         "end\n");
    VKBrick *ref = Make(6);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->GetNumActs(), 1);
    ASSERT_EQ(ref->GetNumChildren(), 2);
    auto *act = static_cast<TestAct *>(ref->GetFirstAct());
    VKBrick *child = ref->GetFirstChild();
    // This is the copy of brick 5, the one with flag 0x20000000. Its x of 12 lies 2 from the
    // prototype's 10, so with the reference at 100 it lands at 102. Brick 4, without the flag,
    // keeps its matrix unchanged.
    VKBrick *absolute = child->GetNext();
    // Ids 3 and 4 stay with the prototype's parts, so the copies get new ones from m_nStaticObjNum
    // upwards.
    EXPECT_GE(act->m_nID, VKBase::m_nStaticObjNum);
    EXPECT_GE(child->m_nID, VKBase::m_nStaticObjNum);
    EXPECT_EQ((int32_t)act->m_Target, child->m_nID);  // names the copy, not the prototype's child
    EXPECT_EQ(child->mtx.m_Value.t.y, 5.0f);
    // The absolute part keeps its offset (2) from the reference.
    EXPECT_EQ(absolute->mtx.m_Value.t.x, 102.0f);
    EXPECT_EQ(ref->m_ClonePrimList != nullptr, clonePrim != 0);
    // Copying works through global state. Afterwards the load flags must read VKLOAD_CLONE and the
    // id map must be all zero, so that nothing of this copy carries over into the next.
    EXPECT_EQ(VKBase::m_nLoadFlags, VKLOAD_CLONE);
    for (auto &e : VKBase::ObjListMap) EXPECT_EQ(e, 0);
    // The brick goes before the templates it was made from. The next round loads the same ids
    // again, so the root and the object list must not keep pointers to deleted templates.
    VKBrick::DeleteTree(ref);
    VKBrickProps::DeleteTree(game->m_pMapRoot);
    game->m_pMapRoot = nullptr;
    for (auto &e : VKBase::ObjList) e = nullptr;
  }
}

TEST_F(Bricks, ReferencesThatCannotCopyStayPlainBricks) {
  Load("world VKBrick 1\n"
       "  child VKBrick 2\n"  // not a prototype
       "    child VKBrick 3\n"
       "    end\n"
       "  end\n"
       "  child VKEtalon 4\n"  // holds a reference to itself
       "    child VKBrick 5\n"
       "    end\n"
       "    child VKReference 6\n"
       "      prop VKReference.m_Ref id 4\n"
       "    end\n"
       "  end\n"
       "  child VKReference 7\n"
       "    prop VKReference.m_Ref id 2\n"
       "  end\n"
       "  child VKReference 8\n"
       "    prop VKReference.m_Ref id 99\n"
       "  end\n"
       "  child VKReference 9\n"
       "    prop VKReference.m_Ref id 4\n"
       "  end\n"
       "end\n");
  // Brick 2 exists but is no VKEtalon, and id 99 below names nothing; both references are still
  // created, just without children.
  EXPECT_EQ(Make(7)->GetNumChildren(), 0);
  EXPECT_EQ(Make(8)->GetNumChildren(), 0);
  // The copy of the prototype holds the inner reference, which copies nothing.
  VKBrick *ref = Make(9);
  // Copies of brick 5 and of reference 6. Were the inner reference to copy prototype 4 again, the
  // copying would never end.
  ASSERT_EQ(ref->GetNumChildren(), 2);
  EXPECT_EQ(ref->GetFirstChild()->GetNext()->GetNumChildren(), 0);
  // The reference inside the prototype, made on its own, copies the
  // prototype once.
  VKBrick *inner = Make(6);
  ASSERT_EQ(inner->GetNumChildren(), 2);
  EXPECT_EQ(inner->GetFirstChild()->GetNext()->GetNumChildren(), 0);
  // The results of Make(7) and Make(8) were not kept, so the bricks are fetched by id.
  for (int32_t id : {7, 8, 9, 6}) VKBrick::DeleteTree(static_cast<VKBrick *>(VKBase::GetObj(id)));
}

}  // namespace bricks_test
}  // namespace
