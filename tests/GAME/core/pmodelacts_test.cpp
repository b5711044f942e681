// Poison contact damage frame by frame, and the texture scroll: its copy
// of the owner, the shift per frame, the renormalisation at the counter's
// hundreds, and the clean-up when stopped or when the level goes.
#include "GAME/core/pmodelacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "support/testutil.h"

namespace {
namespace pmodelacts_test {

namespace {

std::string Sphere(int attack, int sensor) {
  return "    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int " + std::to_string(attack) +
         "\n      prop VKPrim.m_SensorGroup int " + std::to_string(sensor) +
         "\n      prop VKPrimSphere.r real 1\n    end\n";
}

// The player stand-in 10/11 (a sensor in group 0x10) at x 0, the poison
// brick 20 at x `x` (attacking in group 0x10), the act 31 on 30.
std::string PoisonWorld(float x, int model) {
  return "world VKWorld 1\n  flags 0x12\n  child TRActor 10\n    flags 0x812\n" + Sphere(0, 0x10) +
         "    act VKTestPlayer 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x812\n    prop VKBrick.mtx at " +
         std::to_string(x) + " 0 0\n" + Sphere(0x10, 0) +
         "  end\n  child VKBrick 30\n    flags 0x12\n    act PPoisonZuvo 31\n      flags 0x2\n"
         "      prop PPoisonZuvo.m_Model id " +
         std::to_string(model) + "\n      prop PPoisonZuvo.m_Damage real 2.5\n    end\n  end\nend\n";
}

}  // namespace

class Poison : public TracedGame {};

// One 'DAMG' of m_Damage in every frame of contact; none apart or for an
// unresolved model.
TEST_F(Poison, DamagePerFrameOfContact) {
  struct {
    float x;
    int model, hits;
  } cases[] = {{1.0f, 20, 3}, {5.0f, 20, 0}, {1.0f, 99, 0}};
  for (const auto &c : cases) {
    PlayNext(PoisonWorld(c.x, c.model));
    Frame();
    Take();
    for (int f = 0; f < 3; f++) Frame();
    EXPECT_EQ(testutil::count_of(Take(), "player message 'DAMG' args 2.5"), c.hits) << c.x << " " << c.model;
  }
}

namespace {

std::string ScrollWorld(const std::string &props) {
  return "mesh sheet sheet size 4 4 cells 2 2\n"
         "world VKWorld 1\n  flags 0x12\n  child VKModel 20\n    flags 0x12\n"
         "    prop VKModel.m_3dModelID resource GMDL \"sheet\" \"\"\n    act PSinUVScroll 21\n      flags 0x2\n" +
         props + "    end\n  end\n  child VKBrick 22\n    flags 0x12\n  end\nend\n";
}

}  // namespace

class Scroll : public TracedGame {
 protected:
  VKModel *Copy() {
    VKBrick *b = Obj<VKBrick>(20)->GetNext();
    return b && b->GetID() >= VKBase::m_nStaticObjNum ? static_cast<VKModel *>(b) : nullptr;
  }
};

// The copy stands after the owner (an id from 10240) with its own
// coordinates; the owner hides. Each frame adds (du, dv) from the sine
// counters (here only the drift 0.3, -0.2); at the counter's 100th step the
// whole parts of the smallest u and v are taken off. Stopping shows the
// owner and removes the copy.
TEST_F(Scroll, CopyShiftsAndRenormalises) {
  PlayNext(ScrollWorld("      prop PSinUVScroll.m_UAmp real 0\n      prop PSinUVScroll.m_VAmp real 0\n"
                       "      prop PSinUVScroll.m_UShift real 0.3\n      prop PSinUVScroll.m_VShift real -0.2\n"));
  Frame();
  VKModel *copy = Copy();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Obj<VKBrick>(20)->IsOnFlag(VKF_HIDDEN));
  VKMesh *own = Obj<VKModel>(20)->GetMesh(), *mesh = copy->GetMesh();
  ASSERT_NE(mesh->m_pVertUV, own->m_pVertUV);
  const float u0 = own->m_pVertUV[0].u, v0 = own->m_pVertUV[0].v;
  auto *act = Obj<PSinUVScroll>(21);
  const int done = act->m_usincounter;  // frames executed so far
  EXPECT_NEAR(mesh->m_pVertUV[0].u, u0 + 0.3f * done, 1e-4f);
  EXPECT_NEAR(mesh->m_pVertUV[0].v, v0 - 0.2f * done, 1e-4f);
  EXPECT_EQ(own->m_pVertUV[0].u, u0);  // the shared mesh stays
  for (int f = done; f < 99; f++) Frame();
  const float before = mesh->m_pVertUV[0].u;
  EXPECT_GT(before, 29.0f);
  Frame();  // the counter reaches 100
  EXPECT_EQ(act->m_usincounter, 100);
  float minu = 1e6f, minv = 1e6f;
  for (int i = 0; i < mesh->GetNumVert(); i++) {
    minu = std::min(minu, mesh->m_pVertUV[i].u);
    minv = std::min(minv, mesh->m_pVertUV[i].v);
  }
  EXPECT_GE(minu, 0.0f);
  EXPECT_LT(minu, 1.0f);
  EXPECT_GT(minv, -1.0f);
  EXPECT_LE(minv, 0.0f);
  act->Deactivate(1);
  Frame();
  EXPECT_FALSE(Obj<VKBrick>(20)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(Copy(), nullptr);
}

// A level that goes while the scroll runs takes the copy with it once.
TEST_F(Scroll, LevelEndsWhileRunning) {
  PlayNext(ScrollWorld(""));
  Frame();
  ASSERT_NE(Copy(), nullptr);
  PlayNext(ScrollWorld(""));
  Frame();
  ASSERT_NE(Copy(), nullptr);
}

}  // namespace pmodelacts_test
}  // namespace
