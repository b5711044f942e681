// Side models: the build spread over frames in the shared rhythm, one
// material and its own mesh copy per model, the unfogged mark, the deletion
// at deactivation and the rebuild; the side path's links.
#include "GAME/core/trside.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/gametest.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

namespace {
namespace trside_test {

namespace {

int Children(VKBrick *b) {
  int n = 0;
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext()) n++;
  return n;
}

// Five source models under template 10 (never created), the side model 2
// with its act 3 and the materials a..e; `extra` adds properties to it.
std::string SideLevel(const std::string &extra) {
  std::string s =
      "texture white solid size 8 8 color 1 1 1\n"
      "material a texture white\nmaterial b texture white\nmaterial c texture white\n"
      "material d texture white\nmaterial e texture white\n"
      "mesh cube box size 1 1 1 material a\n"
      "world VKWorld 1\n  flags 0x12\n"
      "  child VKLight 30\n    flags 0x12\n  end\n"
      "  child VKBrick 10\n    flags 0\n";
  for (int i = 0; i < 5; i++)
    s += "    child VKModel " + std::to_string(11 + i) +
         "\n      flags 0\n      prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n    end\n";
  s += "  end\n  child TRSideModel 2\n    flags 0x12\n    prop TRSideModel.m_RootID id 10\n"
       "    prop TRSideModel.m_idMats resources GMAT \"a\" \"\" GMAT \"b\" \"\" GMAT \"c\" \"\" GMAT \"d\" \"\" "
       "GMAT \"e\" \"\"\n" +
       extra + "    act TRSide 3\n      flags 0x2\n    end\n  end\nend\n";
  return s;
}

}  // namespace

// Three models in the first frame, two in the second, then nothing more;
// each has its own mesh copy with the one material of its turn; the second
// is unfogged, the first not; the source model's mesh is untouched.
TEST_F(Game, SideModelsBuildInTheSharedRhythm) {
  TRSide::m_Cur = 0;
  Play(SideLevel("    prop TRSideModel.m_Unfoged ints 0 7\n    prop TRSideModel.m_SLList ints 30 999\n"));
  auto *side = Obj<VKBrick>(2);
  Frame();
  EXPECT_EQ(Children(side), 3);
  Frame();
  EXPECT_EQ(Children(side), 5);
  Frame();
  EXPECT_EQ(Children(side), 5);
  EXPECT_EQ(TRSide::m_Cur, 2);  // no turn taken once the sources are used

  VKMesh *source = static_cast<VKModelProps *>(VKGetBrickProps(11))->GetMesh();
  ASSERT_NE(source, nullptr);
  int k = 0;
  const char names[] = "abcde";
  for (VKBrick *c = side->GetFirstChild(); c; c = c->GetNext(), k++) {
    ASSERT_TRUE(c->IsModel());
    auto *m = static_cast<VKModel *>(c);
    EXPECT_GE(m->GetID(), VKBase::m_nStaticObjNum);
    EXPECT_EQ(VKBase::GetObj(m->GetID()), m);
    EXPECT_EQ(m->GetProps()->GetParentProps(), side->GetProps());
    VKMesh *mesh = m->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh, source);
    EXPECT_EQ(mesh->GetMaterialNum(), 1);
    EXPECT_EQ(mesh->GetNumTriSet(), 1);
    EXPECT_EQ(mesh->GetTriSet(0)->m_nMaterial, 0);
    EXPECT_EQ(mesh->GetMaterialID(0), static_cast<TRSideModelProps *>(side->GetProps())->m_idMats[k].GetID());
    EXPECT_EQ(((int32_t)m->m_RenderSetting & 0x2000) != 0, k == 1) << names[k];
    EXPECT_EQ((int32_t)m->m_StaticLights, 1);
  }
  EXPECT_EQ(source->GetMaterialNum(), 1);
  EXPECT_EQ(TRSide::m_pLightProps[1], nullptr);  // an id without a light template
}

// Deactivation in the middle of a build deletes the models built so far
// (templates too); a new activation builds all of them again. The source
// templates stay.
TEST_F(Game, SideModelsGoAtDeactivationAndComeBack) {
  TRSide::m_Cur = 0;
  Play(SideLevel(""));
  auto *side = Obj<VKBrick>(2);
  auto *act = Obj<VKAct>(3);
  Frame();
  ASSERT_EQ(Children(side), 3);
  int32_t firstId = side->GetFirstChild()->GetID();
  act->Deactivate(1);
  EXPECT_EQ(Children(side), 0);
  EXPECT_EQ(VKBase::GetObj(firstId), nullptr);
  EXPECT_EQ(side->GetProps()->GetFirstChild(), nullptr);
  EXPECT_NE(VKGetBrickProps(11), nullptr);
  act->Activate(1);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(Children(side), 5);
}

// More than 32 lights: the table keeps 32.
TEST(SideModels, LightTableHoldsThirtyTwo) {
  VKPropIDList ids;
  ids.Reset(40);
  EXPECT_EQ(TRSide::GenLightProps(ids), 32);
}

// The side path is a path with its links, read from the level.
TEST_F(Game, SidePathKeepsItsLinks) {
  Play("world VKWorld 1\n  flags 0x12\n  child TRSidePath 2\n    flags 0x12\n"
       "    prop VKPath.m_Points vects 0 0 0 5 0 0\n    prop TRSidePath.m_Forw2 id 7\n"
       "    prop TRSidePath.m_Back1 id 8\n    prop TRSidePath.m_Vert int 1\n  end\nend\n");
  auto *p = Obj<TRSidePath>(2);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsDerivedFrom(VKPathFactoryInstance.m_nType));
  EXPECT_EQ((int32_t)p->m_Forw2, 7);
  EXPECT_EQ((int32_t)p->m_Back1, 8);
  EXPECT_EQ((int32_t)p->m_Vert, 1);
  EXPECT_EQ(p->Shape().n, 2);
}

}  // namespace trside_test
}  // namespace
