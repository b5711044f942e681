// The touch-and-sonar switch in the game object: its properties, what
// activation shows and fixes, Switch() on an inactive act, the handler,
// the button bricks, the on/off targets, a wrong owner, and the two
// queries over rows of switches and lists of templates.
#include "GAME/core/switcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/gametest.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "support/testutil.h"

namespace {
namespace switcher_test {

namespace {

std::string I(int v) { return std::to_string(v); }

// A property line of the switch act (ids for the object properties).
std::string P(const std::string &name, int value) {
  const bool id =
      name == "m_button" || name == "m_buttoff" || name.rfind("m_psfx", 0) == 0 || name.rfind("m_on", 0) == 0;
  return "      prop JQSwitcherAct." + name + (id ? " id " : " int ") + I(value) + "\n";
}

// A creature brick `id` at x with its switch act id + 1 (`props`, active
// when `active`) and the text `inside` after the act.
std::string Switch(int id, const std::string &props, const std::string &inside = "", bool active = true,
                   float x = 0) {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    act JQSwitcherAct " + I(id + 1) + "\n      flags " + (active ? "0x2" : "0x0") + "\n" + props +
         "    end\n" + inside + "  end\n";
}

// The lamp: a model whose material has a red and a green phase.
const char kLamp[] =
    "texture red solid size 8 8 color 1 0 0\ntexture green solid size 8 8 color 0 1 0\n"
    "material lamp texture red texture green\nmesh lamp box size 1 1 1 material lamp\n";

std::string LampModel(int id) {
  return "    child VKModel " + I(id) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"lamp\" \"\"\n"
         "    end\n";
}

// Sound bricks 20 (on) and 21 (off), marks 31 (on target) and 32 (off
// target) on brick 30.
const char kExtras[] =
    "  child VKSound 20\n    flags 0x12\n  end\n  child VKSound 21\n    flags 0x12\n  end\n"
    "  child VKBrick 30\n    flags 0x12\n    act TRTestMark 31\n    end\n    act TRTestMark 32\n    end\n  end\n";

std::string World(const std::string &children) {
  return std::string(kLamp) + "world VKWorld 1\n  flags 0x12\n" + children + kExtras + "end\n";
}

class Switches : public TracedGame {
 protected:
  JQSwitcherActProps *T(int act) { return static_cast<JQSwitcherActProps *>(vkGame.GetMapObj(act)); }
  int Phase(int model) {
    VKMesh *mesh = Obj<VKModel>(model)->GetMesh();
    return VKMaterialOf(mesh->m_idMats[0].GetRes())->act_phase;
  }
  static int Count(const std::string &text, const std::string &s) { return testutil::count_of(text, s); }
};

}  // namespace

// The descriptors in their order, their kinds, the one instance property
// and the one flagged descriptor; every default 0 but the initial state.
TEST_F(Game, SwitchActPropertiesInTheirOrder) {
  const char *names[] = {"m_mask",    "m_state",   "m_mode",   "m_type",   "m_matidx",
                         "m_buttoff", "m_button",  "m_timeout", "m_psfxon", "m_psfxoff",
                         "m_onon",    "m_onoff",   "m_initstate"};
  const char *kinds[] = {"VKPropInt",     "VKPropIntList", "VKPropIntList", "VKPropIntList", "VKPropInt",
                         "VKPropID",      "VKPropID",      "VKPropInt",     "VKPropID",      "VKPropID",
                         "VKPropID",      "VKPropID",      "VKPropInt"};
  std::vector<VKPropInfo *> order = PropsOf(&JQSwitcherActFactoryInstance);
  ASSERT_EQ(order.size(), 13u);
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_STREQ(order[i]->m_szName, names[i]);
    EXPECT_STREQ(order[i]->m_pPropClass->GetClassName(), kinds[i]) << names[i];
    EXPECT_EQ(order[i]->m_Inst != nullptr, i == 0) << names[i];
    EXPECT_NE(order[i]->m_Props, nullptr) << names[i];
    EXPECT_EQ(order[i]->m_nFlags, i == 12 ? 12 : 0) << names[i];
  }
  EXPECT_STREQ(JQSwitcherActFactoryInstance.GetOwner()->GetClassName(), "TRActor");
  JQSwitcherActProps t;
  EXPECT_EQ((int)t.m_initstate, -9999);
  for (int32_t v : {(int32_t)t.m_state, (int32_t)t.m_mode, (int32_t)t.m_type, (int32_t)t.m_matidx,
                    (int32_t)t.m_button, (int32_t)t.m_buttoff, (int32_t)t.m_mask, (int32_t)t.m_timeout,
                    (int32_t)t.m_psfxon, (int32_t)t.m_psfxoff, (int32_t)t.m_onon, (int32_t)t.m_onoff})
    EXPECT_EQ(v, 0);
}

// Activation links the act and its handler, shows the state on the model,
// copies the mask into the instance and fixes -9999 once; a given initial
// state is kept.
TEST_F(Switches, ActivationShowsTheStateAndFixesTheInitialStateOnce) {
  Play(World(Switch(10, P("m_state", 1) + P("m_mask", 6), LampModel(12)) +
             Switch(40, P("m_state", 1) + P("m_initstate", 0), "", true, 5)));
  Frame();
  auto *act = Obj<JQSwitcherAct>(11);
  auto *actor = Obj<TRActor>(10);
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(actor->m_pMainAct.Get(), act);
  EXPECT_EQ(actor->GetMessageHandler(), &JQMesSwitcher);
  EXPECT_EQ((int)act->m_mask, 6);
  EXPECT_EQ(Phase(12), 1);
  EXPECT_EQ((int)T(11)->m_initstate, 1);
  EXPECT_EQ((int)T(41)->m_initstate, 0);
  EXPECT_EQ(act->GetStatus(), 1);
  // Nothing changed: no refresh, no sound, no target.
  EXPECT_EQ(Count(Take(), "JQSwitcherAct 11 shows"), 0);
  // A later activation leaves the fixed value alone, and the handler and
  // link stay on the owner while the act is inactive.
  act->Deactivate(0);
  EXPECT_EQ(actor->m_pMainAct.Get(), act);
  EXPECT_EQ(actor->GetMessageHandler(), &JQMesSwitcher);
  T(11)->m_state = 0;
  act->Activate(0);
  EXPECT_EQ((int)T(11)->m_initstate, 1);
  EXPECT_EQ(Phase(12), 0);
}

// Switch() on an inactive act changes the state at once; the model, the
// sound and the target follow in the act's next Execute.
TEST_F(Switches, SwitchOnAnInactiveActFollowsOnTheNextExecute) {
  Play(World(Switch(10, P("m_psfxon", 20) + P("m_psfxoff", 21) + P("m_onon", 31) + P("m_onoff", 32) +
                            P("m_timeout", 50),
                    LampModel(12))));
  Frame();
  auto *act = Obj<JQSwitcherAct>(11);
  act->Deactivate(0);
  Take();
  act->Switch();
  EXPECT_EQ(act->GetStatus(), 1);
  EXPECT_EQ(act->m_reset, 0);
  EXPECT_EQ(act->m_refresh, 1);
  EXPECT_NE(Take().find("state frame 1 JQSwitcherAct 11 m_state 0 -> 1"), std::string::npos);
  Frame();
  EXPECT_EQ(Phase(12), 0);
  EXPECT_EQ(Count(Take(), "shows"), 0);
  act->Activate(0);
  Frame();
  const std::string t = Take();
  EXPECT_NE(t.find("JQSwitcherAct 11 shows 1 sound 20 target 31 in frame 3"), std::string::npos) << t;
  EXPECT_NE(t.find("mark 31 in frame 3"), std::string::npos) << t;
  EXPECT_EQ(Phase(12), 1);
  // Switch() cancels a pending return: touches turn it off and back on
  // (on: 50 frames to go); Switch() turns it off, and no return flips it
  // back on.
  act->m_flash = 1;
  Frame();
  Frame();
  act->m_flash = 1;
  Frame();
  EXPECT_EQ(act->GetStatus(), 1);
  EXPECT_EQ(act->m_reset, 50);
  act->Switch();
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_EQ(act->GetStatus(), 0);
}

// 'SONR' flashes the switch with any payload and answers 0; other codes
// answer -1 and never reach the parent's handler; with the act gone the
// handler still answers 'SONR' with 0.
TEST_F(Switches, TheHandlerTakesOnlySonar) {
  Play(World("  child VKBrick 50\n    flags 0x12\n    act TRTestSonarTarget 51\n      flags 0x2\n    end\n" +
             Switch(10, "") + "  end\n"));
  Frame();
  auto *act = Obj<JQSwitcherAct>(11);
  auto *actor = Obj<TRActor>(10);
  float w[TRSONR_WORDS] = {};
  EXPECT_EQ(actor->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(act->m_flash, 1);
  Frame();
  EXPECT_EQ(act->GetStatus(), 1);
  EXPECT_EQ(actor->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(TRSendCharge(actor, VKVect{0, 0, 1}, actor, actor), -1);
  EXPECT_EQ(actor->Message(TRMSG_DAMG, w), -1);
  EXPECT_EQ(Take().find("sonar target 50"), std::string::npos);
  actor->RemoveAct(act);
  delete act;
  EXPECT_EQ(actor->Message(TRMSG_SONR, w), 0);
  EXPECT_EQ(actor->Message(TRMSG_CHRG, w), -1);
}

// Mode 1: the on button is active only while on, the off button only
// while off; a button id that names nothing is skipped.
TEST_F(Switches, ButtonBricksFollowTheState) {
  std::string buttons;
  for (int id : {60, 61, 62}) buttons += "  child VKBrick " + I(id) + "\n    flags 0x12\n  end\n";
  Play(World(buttons + Switch(10, P("m_mode", 1) + P("m_button", 60) + P("m_buttoff", 61)) +
             Switch(40, P("m_mode", 1) + P("m_button", 999) + P("m_buttoff", 62) + P("m_state", 1), "", true, 5)));
  Frame();
  auto *on = Obj<VKBrick>(60), *off = Obj<VKBrick>(61);
  auto *act = Obj<JQSwitcherAct>(11);
  EXPECT_FALSE(on->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(off->IsOnFlag(VKF_ACTIVE));
  // The second switch is on: its missing on button is skipped, its off
  // button made inactive.
  EXPECT_FALSE(Obj<VKBrick>(62)->IsOnFlag(VKF_ACTIVE));
  act->m_flash = 1;
  Frame();
  EXPECT_TRUE(on->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(off->IsOnFlag(VKF_ACTIVE));
  Frame();
  act->m_flash = 1;
  Frame();
  EXPECT_EQ(act->GetStatus(), 0);
  EXPECT_FALSE(on->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(off->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(off->IsOnOldFlag(VKF_ACTIVE));  // at once, not next frame
}

// A change raises only the active flag of its target: the frame loop
// activates it; an active off target stays active when the switch turns
// on; a target id that names nothing raises nothing.
TEST_F(Switches, TargetsOnlyGetTheActiveFlag) {
  Play(World(Switch(10, P("m_onon", 31) + P("m_onoff", 33)) +
             "  child VKBrick 34\n    flags 0x12\n    act VKAct 33\n      flags 0x2\n    end\n  end\n" +
             Switch(40, P("m_onon", 777), "", true, 5)));
  Frame();
  auto *act = Obj<JQSwitcherAct>(11);
  Take();
  act->m_flash = 1;
  Obj<JQSwitcherAct>(41)->m_flash = 1;
  Frame();
  const std::string t = Take();
  EXPECT_NE(t.find("JQSwitcherAct 11 shows 1 sound 0 target 31 in frame 2"), std::string::npos) << t;
  EXPECT_NE(t.find("JQSwitcherAct 41 shows 1 sound 0 target 0 in frame 2"), std::string::npos) << t;
  EXPECT_EQ(Count(t, "mark 31 in frame"), 1) << t;
  EXPECT_TRUE(Obj<VKAct>(33)->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(vkGame.GetObj(777), nullptr);
}

// An owner that is no creature brick: the act refuses with one line.
TEST_F(Switches, AnOwnerThatIsNoCreatureRefuses) {
  Play(World("  child VKBrick 10\n    flags 0x12\n    act JQSwitcherAct 11\n      flags 0x2\n    end\n  end\n"));
  Frame();
  Frame();
  auto *act = Obj<JQSwitcherAct>(11);
  EXPECT_FALSE(act->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ(Obj<VKBrick>(10)->GetMessageHandler(), nullptr);
  EXPECT_EQ(Count(Take(), "game: JQSwitcherAct 11 without a creature brick: deactivated in frame 1"), 1);
}

namespace {

struct RowSwitch {
  int mask, state;
};

// A row brick `id` whose children are the switches (ids id + 2k, acts
// id + 2k + 1), in order.
std::string Row(int id, const std::vector<RowSwitch> &row) {
  std::string s = "  child VKBrick " + I(id) + "\n    flags 0x12\n";
  for (size_t k = 0; k < row.size(); k++) {
    s += Switch(id + 2 + 2 * (int)k, P("m_mask", row[k].mask) + P("m_state", row[k].state));
  }
  return s + "  end\n";
}

}  // namespace

// The walk over a row: the two basic rows (1 on, 2 off, 1 on under mask
// 3 stop after the second; 3 on, 5 off under mask 1 and count 2 give 3),
// the stop proved by a later switch that would add bits, the count, the
// instance mask tested while the template mask is added, and bricks that
// are no switch first neither count nor stop.
TEST_F(Switches, GetSwitchersWalksARowOfSwitches) {
  struct Case {
    std::vector<RowSwitch> row;
    uint32_t mask;
    int count;
    uint32_t want;
  } cases[] = {
      {{{1, 1}, {2, 0}, {1, 1}}, 3, 0, 1},
      {{{3, 1}, {5, 0}}, 1, 2, 3},
      {{{1, 1}, {2, 0}, {9, 1}}, 3, 0, 1},
      {{{1, 1}, {2, 0}, {9, 1}}, 11, 0, 9},
      {{{1, 0}, {1, 1}}, 3, 1, 0},
      {{{1, 0}, {1, 1}}, 3, 0, 1},
      {{{4, 1}, {2, 1}}, 1, 0, 0},
      {{{0xFFFF, 1}}, 0x80, 0, 0xFFFF},
  };
  std::string rows;
  for (size_t i = 0; i < std::size(cases); i++) rows += Row(100 + 20 * (int)i, cases[i].row);
  // Not switches first: a plain brick, a brick whose first act is another
  // act before a switch act, then a switch that counts.
  rows += "  child VKBrick 300\n    flags 0x12\n    child VKBrick 301\n      flags 0x12\n    end\n"
          "    child TRActor 302\n      flags 0x12\n      act VKAct 303\n        flags 0x2\n      end\n"
          "      act JQSwitcherAct 304\n        flags 0x2\n  " + P("m_mask", 1) + "  " + P("m_state", 1) +
          "      end\n    end\n  " + Switch(305, P("m_mask", 2) + P("m_state", 1)) + "  end\n";
  Play(World(rows));
  Frame();
  for (size_t i = 0; i < std::size(cases); i++) {
    VKBrick *row = Obj<VKBrick>(100 + 20 * (int)i);
    ASSERT_NE(row, nullptr) << i;
    EXPECT_EQ(getswitchers(row->GetFirstChild(), cases[i].mask, cases[i].count), cases[i].want) << i;
  }
  EXPECT_EQ(getswitchers(Obj<VKBrick>(300)->GetFirstChild(), 3, 0), 2u);
  EXPECT_EQ(getswitchers(Obj<VKBrick>(300)->GetFirstChild(), 3, 1), 2u);
  EXPECT_EQ(getswitchers(nullptr, 3, 0), 0u);
  // The instance's mask decides whether a switch counts; its template's
  // whole mask is what it adds.
  VKBrick *first = Obj<VKBrick>(100)->GetFirstChild();
  Obj<JQSwitcherAct>(103)->m_mask = 4;
  EXPECT_EQ(getswitchers(first, 4, 0), 1u);
  T(103)->m_state = 0;
  EXPECT_EQ(getswitchers(first, 4, 0), 0u);
  T(107)->m_state = 0;
  EXPECT_EQ(getswitchers(first, 3, 0), 0u);
}

// The list query reads templates: inactive acts count, ids that name no
// switch template (none, another class, 0, out of range) are skipped,
// whole masks are added, and every id is read (no early stop).
TEST_F(Switches, GetPropSwitchersReadsTheTemplatesOfAList) {
  Play(World(Switch(10, P("m_mask", 1) + P("m_state", 1)) + Switch(12, P("m_mask", 2), "", true, 3) +
             Switch(14, P("m_mask", 4) + P("m_state", 1), "", false, 6) +
             Switch(16, P("m_mask", 24) + P("m_state", 1), "", true, 9)));
  Frame();
  struct Case {
    std::vector<int32_t> ids;
    uint32_t mask, want;
  } cases[] = {
      {{}, 127, 0},
      {{11, 13, 15}, 7, 5},
      {{11, 13, 15}, 2, 0},
      {{17}, 8, 24},
      {{11, 11, 17}, 127, 25},
      {{31, 0, 99999, -5, 12, 15}, 127, 4},
  };
  for (const Case &c : cases) {
    VKPropIDList l;
    for (int32_t id : c.ids) l.Add(id);
    EXPECT_EQ(getpropswitchers(l, c.mask), c.want) << c.ids.size() << " " << c.mask;
  }
}

}  // namespace switcher_test
}  // namespace
