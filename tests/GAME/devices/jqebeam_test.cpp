// The energy beam: the crystal it picks by direction (ties, directions out
// of range), the source turned to it, the strip's length, message 14 and
// the burn of whatever crosses it, and the beam going and coming back with
// its target.
#include "GAME/devices/jqebeam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/devices/grinder.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/gametest.h"
#include "GAME/tracelines.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkres.h"
#include "support/testutil.h"

namespace {
namespace jqebeam_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

// A crystal `id` at x y z with an attack sphere of group 0x100.
std::string Crystal(int id, float x, float y, float z) {
  return "  child JQCrystalModel " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) + "\n    prim VKPrimSphere\n      prop VKPrim.m_AttackGroup int 0x100\n"
         "      prop VKPrim.m_SensorGroup int 0\n      prop VKPrimSphere.r real 0.5\n    end\n  end\n";
}

// The source 20 (act 21) at the origin looking for group 0x100, `props`.
std::string Source(const std::string &props) {
  return "  child VKModel 20\n    flags 0x12\n    act JQEnergyBeamAct 21\n      flags 0x2\n"
         "      prop JQEnergyBeamAct.m_targetgroup int 0x100\n" + props + "    end\n  end\n";
}

std::string World(const std::string &children) { return "world VKWorld 1\n  flags 0x12\n" + children + "end\n"; }

class EnergyBeam : public TraceLinesGame {
 protected:
  JQEnergyBeamAct *A() { return Obj<JQEnergyBeamAct>(21); }
  int Target() {
    VKBrick *t = A()->m_target;
    return t ? (int)t->GetID() : 0;
  }
};

}  // namespace

TEST_F(Game, EnergyBeamRegistersItsPropertiesInOrder) {
  const std::vector<std::string> names = {"m_r", "m_g", "m_b", "m_trange", "m_targetgroup", "m_tdir", "m_message",
                                          "m_particle", "m_flare", "m_sfxid"},
                                 kinds = {"VKPropReal", "VKPropReal", "VKPropReal", "VKPropReal", "VKPropSet",
                                          "VKPropIntList", "VKPropIntList", "VKPropID", "VKPropID", "VKPropID"};
  std::vector<VKPropInfo *> order = PropsOf(&JQEnergyBeamActFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), kinds[i]);
    EXPECT_EQ(order[i]->m_Inst, nullptr);
  }
  JQEnergyBeamActProps t;
  EXPECT_FLOAT_EQ(t.m_r, 255.0f);
  EXPECT_FLOAT_EQ(t.m_trange, 30.0f);
  EXPECT_EQ((int32_t)t.m_tdir, 4);
  EXPECT_EQ((int32_t)t.m_message, 1);
  EXPECT_EQ(JQEnergyBeamActFactoryInstance.GetOwner(), VKModel::Factory());
}

// The pick by direction among crystals inside the cube (edge 30: the one
// at z 20 is out): each direction's extreme; 6 and -1 choose nothing.
TEST_F(EnergyBeam, PicksTheExtremeCrystalByDirection) {
  struct Case {
    int dir, want;
  } cases[] = {{0, 31}, {1, 32}, {2, 33}, {3, 34}, {4, 30}, {5, 34}, {6, 0}, {-1, 0}};
  for (const Case &c : cases) {
    PlayNext(World(Source("      prop JQEnergyBeamAct.m_tdir int " + I(c.dir) + "\n") + Crystal(30, 0, 0, 10) +
                   Crystal(31, 8, 1, 2) + Crystal(32, -9, 0, 3) + Crystal(33, 1, 12, 1) + Crystal(34, 2, -7, -4) +
                   Crystal(35, 0, 0, 20)));
    Run(2);
    EXPECT_EQ(Target(), c.want) << c.dir;
    EXPECT_EQ(A()->m_beam.Get() != nullptr, c.want != 0) << c.dir;
  }
}

// Two crystals with the same key: the first one collected stays.
TEST_F(EnergyBeam, TieKeepsTheFirstCollected) {
  Play(World(Source("") + Crystal(30, -3, 0, 6) + Crystal(31, 3, 0, 6)));
  Frame();
  VKBox box = A()->m_cbox;
  VKBrick *chain = vkGame.GetRoot()->AttackPrimsWithin(box, 0x100, nullptr, nullptr);
  ASSERT_NE(chain, nullptr);
  Frame();
  EXPECT_EQ(Target(), (int)chain->GetID());
}

// The beam: the source's Y axis points at the crystal, the strip is as
// long as the way (100 x 0.01 x distance) with a half-clear material; the
// crystal hears 14 every frame; a creature in the way is burnt once a
// frame; losing the crystal deletes the beam in that frame and finding it
// again builds a new one.
TEST_F(EnergyBeam, BeamsAtTheCrystalBurnsAndGoesWithIt) {
  Play(World("  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 20 0 0\n  end\n" + Source("") +
             Crystal(30, 3, 4, 12) +
             "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 1.5 2 6\n"
             "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x10\n      prop VKPrimSphere.r real 1\n"
             "    end\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 1\n"
             "    end\n  end\n"));
  Run(2);
  ASSERT_EQ(Target(), 30);
  EXPECT_EQ(Count("JQEnergyBeamAct 21 beams at 30 in frame 1"), 1) << Lines();
  VKVect y = Obj<VKBrick>(20)->GetAbsMatrix().vy, d{3, 4, 12, 0};
  y.Normalize();
  d.Normalize();
  EXPECT_NEAR(y * d, 1.0f, 1e-3f);
  auto *beam = static_cast<QVVirtualModel *>(A()->m_beam.Get());
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->GetParent(), Obj<VKBrick>(20));
  EXPECT_NEAR(beam->mtx.m_Value.vx.y * 100.0f, 13.0f, 1e-4f);
  EXPECT_NEAR(beam->mtx.m_Value.vy.GetLength(), 6.0f, 1e-4f);
  VKMesh *mesh = beam->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_FLOAT_EQ(VKMaterialOf(vkCache->GetRes(mesh->GetMaterialID(0)))->transparency, 0.5f);
  EXPECT_EQ(Obj<JQCrystalModel>(30)->m_lastmessage, 14);
  Run(3);
  // Frames 2 to 5 (the stand-in answers from its first frame on).
  EXPECT_EQ(Count("JQEnergyBeamAct 21 burns 10"), 5);
  EXPECT_EQ(Count("player message 'DAMG' args 1 "), 4) << Lines();
  // The crystal leaves the cube: the beam goes at once; back: a new beam.
  Obj<VKBrick>(30)->mtx.m_Value.t.z = 40.0f;
  Obj<VKBrick>(30)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(A()->m_beam.Get(), nullptr);
  EXPECT_EQ(Count("JQEnergyBeamAct 21 beam off in frame 6"), 1) << Lines();
  Frame();
  Obj<VKBrick>(30)->mtx.m_Value.t.z = 12.0f;
  Obj<VKBrick>(30)->InvalidatePos(0);
  Frame();
  EXPECT_NE(A()->m_beam.Get(), nullptr);
  EXPECT_EQ(Count("JQEnergyBeamAct 21 beams at 30"), 2);
  A()->Deactivate(0);
  EXPECT_EQ(A()->m_beam.Get(), nullptr);
}

}  // namespace jqebeam_test
}  // namespace
