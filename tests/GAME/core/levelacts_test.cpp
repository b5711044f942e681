// The small level-script acts: the model fade frame by frame (with and
// without the way back, cloned materials), placement into templates, the
// per-frame mover, reopening a task, the player-default distance trigger,
// and the list switches.
#include "GAME/core/levelacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "support/testutil.h"

namespace {
namespace levelacts_test {

namespace {

const char kAssets[] = "material glass diffuse 0.5 0.5 0.5\nmesh cube box size 1 1 1 material glass\n";

std::string Cube(int id, const std::string &inside = "", int flags = 0x12) {
  return "  child VKModel " + std::to_string(id) + "\n    flags " + std::to_string(flags) +
         "\n    prop VKModel.m_3dModelID resource GMDL \"cube\" \"\"\n" + inside + "  end\n";
}

std::string Act(const std::string &cls, int id, const std::string &props, int flags = 2) {
  return "    act " + cls + " " + std::to_string(id) + "\n      flags " + std::to_string(flags) + "\n" + props +
         "    end\n";
}

class LevelActs : public TracedGame {
 protected:
  void Start(const std::string &children) {
    PlayNext(std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n");
  }
  static float Transp(VKModel *m) { return m->GetMesh()->GetMaterial(0)->GetTransparency(); }
};

}  // namespace

// Defaults: 1.0 down by 1/30 a frame, exactly 0.0 on frame 31, the hold
// over on 32, off (act and template) on 33; the model's materials are its
// own copies, so another model of the mesh stays as it was. With the way
// back and a hold of 2 the fade returns to 1.0.
TEST_F(LevelActs, ModelAppearFadesFrameByFrame) {
  Start(Cube(10) + Cube(11) + "  child VKBrick 20\n    flags 0x12\n" +
        Act("VKModelAppear", 21, "      prop VKModelAppear.m_Model id 10\n") + "  end\n");
  Frame();
  auto *m = Obj<VKModel>(10);
  EXPECT_NEAR(Transp(m), 1.0f - 1.0f / 30, 1e-5f);
  EXPECT_FLOAT_EQ(Transp(Obj<VKModel>(11)), 0.0f);
  for (int f = 2; f <= 30; f++) Frame();
  EXPECT_NEAR(Transp(m), 0.0f, 1e-5f);
  Frame();  // 31
  EXPECT_EQ(Transp(m), 0.0f);
  auto *act = Obj<VKModelAppear>(21);
  EXPECT_EQ(act->m_Status, 1);
  Frame();  // 32
  EXPECT_EQ(act->m_Status, 10);
  EXPECT_TRUE(act->IsOnFlag(VKF_ACTIVE));
  Frame();  // 33
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(vkpGame->GetMapObj(21)->m_nFlags & VKF_ACTIVE);

  Start(Cube(10) + "  child VKBrick 20\n    flags 0x12\n" +
        Act("VKModelAppear", 21,
            "      prop VKModelAppear.m_Model id 10\n      prop VKModelAppear.m_Duration int 0\n"
            "      prop VKModelAppear.m_KeepDuration int 2\n      prop VKModelAppear.m_BackFlag int 1\n") +
        "  end\n");
  std::vector<float> seen;
  for (int f = 0; f < 8; f++) {
    Frame();
    seen.push_back(Transp(Obj<VKModel>(10)));
  }
  // fade of one frame, exact end, hold 2 (+1), back one frame, exact start.
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}));
}

// SetTargetPos writes the owner's place into the target's template only;
// SetPos2Props with m_Cont follows the live positions of the owner and its
// children every frame.
TEST_F(LevelActs, PlacementIntoTemplates) {
  Start("  child VKBrick 10\n    flags 0x12\n    prop VKBrick.mtx at 5 6 7\n" +
        Act("SetTargetPos", 11, "      prop SetTargetPos.target id 20\n") +
        Act("SetPos2Props", 12, "      prop SetPos2Props.m_Cont int 1\n") +
        "    child VKBrick 13\n      flags 0x12\n    end\n  end\n"
        "  child VKBrick 20\n    flags 0x12\n  end\n");
  Frame();
  auto *t20 = static_cast<VKBrickProps *>(vkpGame->GetMapObj(20));
  EXPECT_FLOAT_EQ(t20->mtx.m_Value.t.x, 5.0f);
  EXPECT_FLOAT_EQ(Obj<VKBrick>(20)->mtx.m_Value.t.x, 0.0f);
  EXPECT_FALSE(Obj<VKAct>(11)->IsOnFlag(VKF_ACTIVE));
  Obj<VKBrick>(13)->mtx.m_Value.t.y = 3.0f;
  Frame();
  EXPECT_FLOAT_EQ(static_cast<VKBrickProps *>(vkpGame->GetMapObj(13))->mtx.m_Value.t.y, 3.0f);
  EXPECT_TRUE(Obj<VKAct>(12)->IsOnFlag(VKF_ACTIVE));
}

// WvThrow with m_Duration 10 moves on 10 frames and ends; the X scale
// compounds (1.1 per frame).
TEST_F(LevelActs, ThrowMovesForItsFrames) {
  Start("  child VKBrick 10\n    flags 0x12\n" +
        Act("WvThrow", 11,
            "      prop WvThrow.m_vx real 0.5\n      prop WvThrow.m_scaleX real 1.1\n"
            "      prop WvThrow.m_Duration int 10\n") +
        "  end\n");
  for (int f = 0; f < 12; f++) Frame();
  VKBrick *b = Obj<VKBrick>(10);
  EXPECT_NEAR(b->mtx.m_Value.t.x, 5.0f, 1e-4f);
  EXPECT_NEAR(b->mtx.m_Value.vx.x, std::pow(1.1f, 10.0f), 1e-3f);
  EXPECT_FALSE(Obj<VKAct>(11)->IsOnFlag(VKF_ACTIVE));
}

// ActivateInLine switches on entries 0, 1, 2 on its first three
// activations and nothing on the fourth (the position in the template).
TEST_F(LevelActs, ActivateInLineStepsThroughItsList) {
  std::string marks;
  for (int i = 0; i < 3; i++)
    marks += "  child VKBrick " + std::to_string(30 + 2 * i) + "\n    flags 0x12\n    act TRTestMark " +
             std::to_string(31 + 2 * i) + "\n    end\n  end\n";
  Start(marks + "  child VKBrick 10\n    flags 0x12\n" +
        Act("ActivateInLine", 11, "      prop ActivateInLine.m_ActivList ints 31 33 35\n", 0) + "  end\n");
  Frame();
  Take();
  std::vector<std::string> got;
  for (int k = 0; k < 4; k++) {
    VKRequest(11, 1, 1);
    Frame();
    const std::string t = Take();
    const size_t at = t.find("game: mark ");
    got.push_back(at == std::string::npos ? "-" : t.substr(at + 11, 2));
    EXPECT_FALSE(Obj<VKAct>(11)->IsOnFlag(VKF_ACTIVE));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"31", "33", "35", "-"}));
  EXPECT_EQ((int)static_cast<ActivateInLineProps *>(vkpGame->GetMapObj(11))->m_Number, 2);
}

// WVDeActivate: the flag lists change the live object, and the template
// only with m_PropFlag; an existing object of the create list is left
// alone; the destroy list deletes; the create-tree list makes a missing
// brick with its children, with no parent of its own: under the world
// root, also one whose template stands under another brick. WvOctopusCloseAct
// leaves an object not created yet (and its template) as it is.
TEST_F(LevelActs, ListSwitches) {
  for (int prop : {0, 1}) {
    SCOPED_TRACE(prop);
    Start("  child VKBrick 20\n    flags 0x12\n    child VKBrick 26\n      flags 0x0\n    end\n  end\n"
          "  child VKBrick 21\n    flags 0x10\n  end\n"
          "  child VKBrick 22\n    flags 0x12\n  end\n  child VKBrick 23\n    flags 0x0\n"
          "    child VKBrick 24\n      flags 0x2\n    end\n  end\n"
          "  child VKBrick 25\n    flags 0x0\n  end\n"
          "  child VKBrick 10\n    flags 0x12\n" +
          Act("WVDeActivate", 11,
              "      prop WVDeActivate.m_DeactivList ints 20\n      prop WVDeActivate.m_ActivList ints 21\n"
              "      prop WVDeActivate.m_NoRenderList ints 22\n      prop WVDeActivate.m_CreateList ints 21 25\n"
              "      prop WVDeActivate.m_DestroyList ints 22\n      prop WVDeActivate.m_CreateTreeList ints 23 26\n"
              "      prop WVDeActivate.m_PropFlag int " + std::to_string(prop) + "\n",
              0) +
          Act("WvOctopusCloseAct", 12, "      prop WvOctopusCloseAct.m_ActivList ints 25\n", 0) + "  end\n");
    Frame();
    VKRequest(12, 1, 1);
    EXPECT_FALSE(vkpGame->GetMapObj(25)->m_nFlags & VKF_ACTIVE);
    EXPECT_EQ(Obj<VKBrick>(25), nullptr);
    VKRequest(11, 1, 1);
    EXPECT_FALSE(Obj<VKBrick>(20)->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ((vkpGame->GetMapObj(20)->m_nFlags & VKF_ACTIVE) == 0, prop == 1);
    EXPECT_TRUE(Obj<VKBrick>(21)->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ((vkpGame->GetMapObj(21)->m_nFlags & VKF_ACTIVE) != 0, prop == 1);
    EXPECT_EQ((vkpGame->GetMapObj(22)->m_nFlags & VKF_HIDDEN) != 0, prop == 1);
    ASSERT_NE(Obj<VKBrick>(25), nullptr);
    EXPECT_TRUE(Obj<VKBrick>(25)->IsOnFlag(VKF_ACTIVE));
    ASSERT_NE(Obj<VKBrick>(23), nullptr);
    EXPECT_NE(Obj<VKBrick>(24), nullptr);
    // The trees stand under the world root.
    EXPECT_EQ(Obj<VKBrick>(23)->GetParent(), vkpGame->GetRoot());
    ASSERT_NE(Obj<VKBrick>(26), nullptr);
    EXPECT_EQ(Obj<VKBrick>(26)->GetParent(), vkpGame->GetRoot());
    EXPECT_TRUE(Obj<VKBrick>(26)->IsOnFlag(VKF_ACTIVE));
    EXPECT_TRUE(Obj<VKBrick>(22)->IsOnFlag(VKF_DELETE));
    Frame();
    EXPECT_EQ(Obj<VKBrick>(22), nullptr);
  }
}

// TRCheckDist takes the player brick as its target while none is given.
TEST_F(LevelActs, DistanceTriggerDefaultsToThePlayer) {
  Start("  child TRActor 40\n    flags 0x12\n    act VKTestPlayer 41\n      flags 0x2\n    end\n  end\n"
        "  child VKBrick 10\n    flags 0x12\n" +
        Act("TRCheckDist", 11, "      prop VKCheckDist.m_Dist real 5\n") +
        Act("TRCheckDist", 12, "      prop VKCheckDist.m_idTarget id 10\n") + "  end\n");
  Frame();
  Frame();
  EXPECT_EQ((int32_t)Obj<TRCheckDist>(11)->m_idTarget, 40);
  EXPECT_EQ((int32_t)Obj<TRCheckDist>(12)->m_idTarget, 10);
}

}  // namespace levelacts_test
}  // namespace
