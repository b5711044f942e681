// The matrix door: its descriptors, the refusals, following two switches,
// toggling on a new press, Open/Close from other code with the open time,
// the eased key blend of the moved bricks and the state in the template.
#include "GAME/core/mtxdoor.h"

#include <gtest/gtest.h>

#include <string>

#include "GAME/core/switcher.h"
#include "GAME/gametest.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "support/testutil.h"

namespace {
namespace mtxdoor_test {

namespace {

std::string I(int v) { return std::to_string(v); }

std::string D(const std::string &name, const std::string &kind, const std::string &v) {
  return "      prop JQMTXDoorAct." + name + " " + kind + " " + v + "\n";
}

// A switch 20 + 2k with the mask, its act 21 + 2k.
std::string Switch(int k, int mask) {
  return "    child TRActor " + I(20 + 2 * k) + "\n      flags 0x12\n      act JQSwitcherAct " + I(21 + 2 * k) +
         "\n        flags 0x2\n        prop JQSwitcherAct.m_mask int " + I(mask) + "\n      end\n    end\n";
}

// The door model 10 (act 11) moving brick 30 between (0, 0, 0) and
// (0, 5, 0), with its switches as children.
std::string Door(const std::string &props, const std::string &children = "") {
  return "world VKWorld 1\n  flags 0x12\n  child VKModel 10\n    flags 0x12\n    act JQMTXDoorAct 11\n"
         "      flags 0x2\n" +
         D("m_modeltype", "int", "0x414D5447") + D("m_mtxbricklist", "ints", "30") +
         D("m_trans", "vects", "0 0 0 0 5 0") + props + "    end\n" + children +
         "  end\n  child VKBrick 30\n    flags 0x12\n    prop VKBrick.mtx at 9 9 9\n  end\n"
         "  child VKSound 40\n    flags 0x12\n  end\n  child VKSound 41\n    flags 0x12\n  end\nend\n";
}

class Doors : public TracedGame {
 protected:
  JQMTXDoorAct *Act() { return Obj<JQMTXDoorAct>(11); }
  int State() { return static_cast<JQMTXDoorActProps *>(vkGame.GetMapObj(11))->m_state; }
  float Y() { return Obj<VKBrick>(30)->mtx.m_Value.t.y; }
  // Frames until the state is s (at most n); -1 when it never is.
  int Until(int s, int n = 200) {
    for (int i = 1; i <= n; i++) {
      Frame();
      if (State() == s) return i;
    }
    return -1;
  }
};

}  // namespace

TEST_F(Game, DoorDescriptorsAndDefaults) {
  const char *names[] = {"m_swid",    "m_swmask",     "m_swmode",  "m_opentime", "m_decc",
                         "m_maxspeed", "m_endepsilon", "m_morphres", "m_mtxbricklist", "m_trans",
                         "m_meshnum", "m_maxfrm",     "m_modeltype", "m_sfxopen",  "m_sfxclose"};
  int k = 0;
  for (VKPropInfo *p : PropsOf(&JQMTXDoorActFactoryInstance)) {
    ASSERT_LT(k, 15);
    EXPECT_STREQ(p->m_szName, names[k]);
    EXPECT_EQ(p->m_Inst, nullptr) << names[k];
    EXPECT_EQ(p->m_nFlags, k >= 7 && k <= 12 ? 8 : 0) << names[k];
    k++;
  }
  EXPECT_EQ(k, 15);
  JQMTXDoorActProps t;
  EXPECT_EQ((int)t.m_swmask, 1);
  EXPECT_EQ((int)t.m_opentime, -1);
  EXPECT_EQ((int)t.m_decc, 16);
  EXPECT_FLOAT_EQ((float)t.m_maxspeed, 0.1f);
  EXPECT_FLOAT_EQ((float)t.m_endepsilon, 0.01f);
  EXPECT_EQ(t.m_state, 0);
  // The model types as level data give them: "GMOA" and "GTMA", first
  // character in the low byte.
  EXPECT_EQ(JQMTXDoorActProps::kMorph, 0x414F4D47);
  EXPECT_EQ(JQMTXDoorActProps::kBricks, 0x414D5447);
  EXPECT_STREQ(JQMTXDoorActFactoryInstance.GetOwner()->GetClassName(), "VKModel");
}

// Refused data: fewer than two keys, a divisor below 1, too few keys for
// the bricks; Open and Close then answer 0.
TEST_F(Doors, RefusedData) {
  struct Case {
    std::string props, why;
  } cases[] = {
      {D("m_maxfrm", "int", "1") + D("m_swmode", "int", "2"), "m_maxfrm below 2"},
      {D("m_maxfrm", "int", "2") + D("m_decc", "int", "0") + D("m_swmode", "int", "2"), "m_decc below 1"},
      {D("m_maxfrm", "int", "3") + D("m_swmode", "int", "2"), "m_trans holds too few keys"},
  };
  for (const Case &c : cases) {
    PlayNext(Door(c.props));
    Frame();
    const std::string t = Take();
    EXPECT_NE(t.find("game: JQMTXDoorAct 11: " + c.why + ": deactivated"), std::string::npos) << t;
    EXPECT_EQ(Act()->Open(), 0) << c.why;
    EXPECT_EQ(Act()->Close(), 0) << c.why;
    EXPECT_FALSE(Act()->m_nFlags & VKF_ACTIVE);
  }
}

// Mode 0, no named switch, mask 3: the door opens only with both switches
// on and closes as soon as either goes off; the bricks follow the eased
// frame position, snapping at the end; sounds at the starts.
TEST_F(Doors, FollowsBothSwitches) {
  Play(Door(D("m_maxfrm", "int", "2") + D("m_swmask", "int", "3") + D("m_sfxopen", "id", "40") +
                D("m_sfxclose", "id", "41"),
            Switch(0, 1) + Switch(1, 2)));
  Frame();
  EXPECT_EQ(Y(), 0.0f);  // placed at the first key
  auto *a = Obj<JQSwitcherAct>(21);
  auto *b = Obj<JQSwitcherAct>(23);
  a->Switch();
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(State(), 0);
  b->Switch();
  Frame();
  EXPECT_EQ(State(), 3);
  // The first step: a sixteenth of the way.
  EXPECT_FLOAT_EQ(Act()->m_interpol, 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(Y(), 5.0f / 16.0f);
  const int open = Until(2);
  ASSERT_GT(open, 0);
  EXPECT_EQ(Act()->m_interpol, 1.0f);
  EXPECT_EQ(Y(), 5.0f);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(State(), 2);
  a->Switch();
  Frame();
  Frame();
  EXPECT_EQ(State(), 1);
  ASSERT_GT(Until(0), 0);
  EXPECT_EQ(Y(), 0.0f);
  const std::string t = Take();
  EXPECT_NE(t.find("JQMTXDoorAct 11 m_state 0 -> 3"), std::string::npos) << t;
  EXPECT_NE(t.find("JQMTXDoorAct 11 m_state 2 -> 1"), std::string::npos) << t;
}

// Mode 1: a new press toggles, a held switch does not toggle again; mode
// 2: Open/Close only in the closed and open states, and the open time
// closes the door when it counts down to exactly 0.
TEST_F(Doors, TogglesAndRequests) {
  Play(Door(D("m_maxfrm", "int", "2") + D("m_swmode", "int", "1") + D("m_opentime", "int", "-1"), Switch(0, 1)));
  Frame();
  auto *a = Obj<JQSwitcherAct>(21);
  a->Switch();
  ASSERT_GT(Until(2), 0);
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_EQ(State(), 2);  // held on: no second toggle, no open time
  a->Switch();            // off
  Frame();
  Frame();
  EXPECT_EQ(State(), 2);
  a->Switch();  // pressed again
  ASSERT_GT(Until(1, 3), 0);
  ASSERT_GT(Until(0), 0);
  EXPECT_EQ(Act()->Switch(), 1);
  Frame();
  EXPECT_EQ(State(), 3);

  PlayNext(Door(D("m_maxfrm", "int", "2") + D("m_swmode", "int", "2") + D("m_opentime", "int", "5")));
  Frame();
  EXPECT_EQ(Act()->Close(), 0);
  EXPECT_EQ(Act()->Open(), 1);
  Frame();
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(Act()->Open(), 0);
  EXPECT_EQ(Act()->GetStatus(), 3);
  ASSERT_GT(Until(2), 0);
  // Five frames open, then closing by itself.
  EXPECT_EQ(Until(1, 10), 5);
  ASSERT_GT(Until(0), 0);
  EXPECT_EQ(Act()->Open(), 1);
  ASSERT_GT(Until(2), 0);
  EXPECT_EQ(Act()->Close(), 1);
  Frame();
  EXPECT_EQ(State(), 1);
  // The state lives in the template: a new activation starts closed.
  Act()->Deactivate(0);
  EXPECT_EQ(State(), 1);
  Act()->Activate(0);
  Frame();
  EXPECT_EQ(State(), 0);
}


// Morph mode: the door model gets a mesh of its own (the template's mesh
// is left alone), blended between neighbouring keys of the morph resource;
// opened, it shows the last key.
TEST_F(Doors, MorphingDoorModel) {
  Play("mesh weed kelp height 5 width 0.5 strands 2 segments 4\n"
       "sequence three loops sway 3\n"
       "morph sway3 sway weed phases 3 amplitude 0.5 sequence three\n"
       "world VKWorld 1\n  flags 0x12\n  child VKModel 10\n    flags 0x12\n"
       "    prop VKModel.m_3dModelID resource GMDL \"weed\" \"\"\n    act JQMTXDoorAct 11\n      flags 0x2\n" +
       D("m_modeltype", "int", "0x414F4D47") + D("m_maxfrm", "int", "3") + D("m_swmode", "int", "2") +
       D("m_maxspeed", "real", "1") + D("m_morphres", "resource", "GMOA \"sway3\" \"\"") + "    end\n  end\nend\n");
  Frame();
  auto *model = Obj<VKModel>(10);
  VKMesh *mesh = model->GetMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->GetMorphParentID(), 0);
  VKMesh *parent = mesh->GetMorphParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_NE(mesh->m_pVertPos, parent->m_pVertPos);
  const VKVect before = parent->m_pVertPos[mesh->m_nNumVert - 1];
  EXPECT_EQ(Act()->Open(), 1);
  ASSERT_GT(Until(2), 0);
  EXPECT_EQ(Act()->m_interpol, 2.0f);
  auto *res = static_cast<VKMorphAnimRes *>(
      static_cast<JQMTXDoorActProps *>(vkGame.GetMapObj(11))->m_morphres.m_ID.GetRes());
  ASSERT_NE(res, nullptr);
  const VKVect *last = res->GetVertPos(0, 2);
  ASSERT_NE(last, nullptr);
  const int32_t n = mesh->m_nNumVert - 1;
  EXPECT_NEAR(mesh->m_pVertPos[n].x, last[n].x, 1e-5f);
  EXPECT_NEAR(mesh->m_pVertPos[n].z, last[n].z, 1e-5f);
  const VKVect after = parent->m_pVertPos[n];
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.z, before.z);
}

}  // namespace mtxdoor_test
}  // namespace
