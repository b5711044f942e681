// The hermit's speech choice by subtype, progress bits, first-talk flag
// and the player's area, with and without the dialogue driver; the areas:
// faces inside, boxes not turned with their brick, the first of
// overlapping areas, entries that hold nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/levels/meeting/hermit.h"
#include "VK/vkobjwiz.h"
#include "hermitlevel.h"

namespace {
namespace hermitspeak_test {

using namespace hermitlevel;

class HermitSpeech : public HermitGame {
 protected:
  // The variable (next dialogue) of dialogue actor a.
  int32_t &V(int a) { return dlgactptr->m_actndlg[a]; }
};

class HermitArea : public HermitGame {};

// The first dialogue actor of the stage (the game state's m_firstdialact)
// and the hermit's own.
constexpr int kF = 10, kOwn = 3;
// The base: the dialogue the stage's first actor holds.
constexpr int kBase = 2;
// Actor F + k holds base + 100 + k, so that a take-over of F + k is
// speech 100 + k.
constexpr int Took(int k) { return 100 + k; }

// Every row of the choice: subtype, progress word, first-talk flag before,
// the player's area; the speech (-1 none), the state after the talk (-1
// unchanged) and the first-talk flag after.
TEST_F(HermitSpeech, ChoiceBySubtypeProgressAndArea) {
  struct Case {
    int kind, G, talked, area;
    int speech, next, talkedAfter;
  } cases[] = {
      // subtype 0
      {0, 0x0, 0, 0, 24, -1, 1},
      {0, 0x0, 1, 0, 25, -1, 1},
      {0, 0x1, 0, 7, 29, -1, 0},
      {0, 0x1, 1, 3, Took(14), -1, 1},
      {0, 0x21, 1, 0, 27, -1, 1},
      {0, 0x29, 1, 0, 27, -1, 1},
      {0, 0x39, 1, 0, 28, -1, 1},
      {0, 0x21, 0, 7, 26, -1, 1},
      // subtype 1
      {1, 0x0, 0, 0, 32, 8, 0},
      {1, 0x0, 1, 4, 32, 8, 1},
      {1, 0x1, 0, 0, 33, -1, 1},
      {1, 0x1, 1, 0, Took(15), -1, 1},
      // subtype 2
      {2, 0x0, 0, 7, 14, -1, 0},
      {2, 0x0, 0, 8, 15, -1, 0},
      {2, 0x0, 0, 2, 16, -1, 0},
      {2, 0x0, 0, 0, 16, -1, 0},
      {2, 0x21, 0, 0, 17, -1, 0},
      {2, 0x61, 0, 0, 18, -1, 0},
      {2, 0x69, 0, 0, 19, -1, 0},
      {2, 0x79, 0, 0, 20, -1, 0},
      {2, 0x1, 0, 7, 21, -1, 0},
      {2, 0x1, 0, 8, Took(13), -1, 0},
      // subtype 3
      {3, 0x20, 0, 1, 16, -1, 0},
      {3, 0x0, 0, 1, 5, -1, 0},
      {3, 0x8, 0, 3, 8, -1, 0},
      {3, 0x2, 0, 3, 7, -1, 0},
      {3, 0x0, 0, 3, 6, -1, 0},
      {3, 0x0, 0, 2, 9, -1, 0},
      {3, 0x9, 0, 2, 11, -1, 0},
      {3, 0x1, 0, 2, 10, -1, 0},
      {3, 0x0, 0, 4, 12, -1, 0},
      {3, 0x18, 0, 4, 15, -1, 0},
      {3, 0x8, 0, 4, 14, -1, 0},
      {3, 0x0, 0, 5, Took(5), -1, 0},
      {3, 0x8, 0, 5, Took(4), -1, 0},
      {3, 0x0, 0, 6, 19, -1, 0},
      {3, 0x0, 0, 0, Took(4), -1, 0},
      {3, 0x0, 0, 7, Took(4), -1, 0},
      // subtype 4 keeps its own dialogue (actor 3 holds base + 7)
      {4, 0x3F, 0, 7, 7, -1, 0},
  };
  Start(Gs() + Player(0, 0, 300) + HermitChar(4, 0, -10, 0));
  ASSERT_NE(dlgactptr, nullptr);
  JQHermitAct *h = H();
  for (const Case &c : cases) {
    SCOPED_TRACE("subtype " + I(c.kind) + " G " + I(c.G) + " talked " + I(c.talked) + " area " + I(c.area));
    for (int a = 0; a < 40; a++) V(a) = 0;
    V(kF) = kBase;
    for (int k = 1; k < 20; k++) V(kF + k) = kBase + Took(k);
    V(kOwn) = kBase + 7;
    h->m_subtype = c.kind;
    h->m_dflags = c.talked ? JQH_TALKED : 0;
    gamestatep->m_flags = c.G;
    PlayerAt(InArea(c.area));
    ASSERT_EQ(h->getareaidx(trZuvo), c.area);
    int next = -1;
    const int spoke = h->selectspeak(next);
    EXPECT_EQ(spoke, c.speech >= 0 ? 1 : 0);
    if (c.speech >= 0) {
      EXPECT_EQ(V(kOwn), kBase + c.speech);
    }
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(h->m_dflags & JQH_TALKED, c.talkedAfter ? JQH_TALKED : 0);
  }
}

// A take-over whose actor holds a dialogue below the base is no speech:
// 0, the hermit's actor keeps its dialogue. The path hermit's talk before
// its arrival completes tasks 0 and 1 each time.
TEST_F(HermitSpeech, TakeOverBelowTheBaseAndThePathHermitsTasks) {
  Start(Gs(0x1) + Player(0, 0, 300) + HermitChar(1, 0, -10, 0));
  JQHermitAct *h = H();
  h->m_dflags = JQH_TALKED;
  V(kF) = 10;
  V(kF + 15) = 9;
  V(kOwn) = 4;
  int next = -1;
  EXPECT_EQ(h->selectspeak(next), 0);
  EXPECT_EQ(V(kOwn), 4);
  EXPECT_EQ(next, -1);
  EXPECT_TRUE(Has("JQHermitAct 21: no speech"));
  // The hermit answers such a sonar hit with 0 and stays as it is.
  const int32_t state = h->m_state;
  EXPECT_EQ(Sonar(), 0);
  EXPECT_EQ(h->m_state, state);
  EXPECT_FALSE(Has("'STOP' to 10"));

  gamestatep->m_flags = 0;
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(h->selectspeak(next), 1);
    EXPECT_EQ(next, 8);
    EXPECT_EQ(V(kOwn), 10 + 32);
  }
  EXPECT_TRUE(TaskDone(0));
  EXPECT_TRUE(TaskDone(1));
}

// Without a dialogue driver the base is 0, a take-over is speech 0 and
// every choice speaks (1); the first-talk flag still moves on.
TEST_F(HermitSpeech, WithoutTheDriver) {
  Play(World(Tasks() + Areas() + Gs(0x1) + Player(0, 0, 300) + HermitChar(1, 0, -10, 0)));
  Frame();
  ASSERT_EQ(dlgactptr, nullptr);
  JQHermitAct *h = H();
  int next = -1;
  EXPECT_EQ(h->selectspeak(next), 1);
  EXPECT_TRUE(Has("JQHermitAct 21 speech 33 (dialogue none)"));
  EXPECT_EQ(h->selectspeak(next), 1);
  EXPECT_TRUE(Has("JQHermitAct 21 speech 0 (dialogue none)"));
  h->m_subtype = 4;
  EXPECT_EQ(h->selectspeak(next), 1);
}

// --- areas --------------------------------------------------------------------------------

// The area class: a plain brick class on VKStdBrick with its box in the
// brick and in the template.
TEST_F(HermitArea, RegisteredWithItsBox) {
  EXPECT_STREQ(JQAreaFactoryInstance.GetClassName(), "JQArea");
  EXPECT_STREQ(JQAreaFactoryInstance.GetBase()->GetClassName(), "VKStdBrick");
  int found = 0;
  for (int32_t i = 0; i < vkObjWizard.m_nPropInfoNum; i++) {
    VKPropInfo *p = vkObjWizard.m_pPropInfoList[i];
    if (!p || p->m_pOwner != &JQAreaFactoryInstance) continue;
    found++;
    EXPECT_EQ(p->m_szName, std::string("m_box"));
    EXPECT_EQ(p->m_pPropClass->GetClassName(), std::string("VKPropBox"));
    EXPECT_NE(p->m_Inst, nullptr);
  }
  EXPECT_EQ(found, 1);
}

// Points on every face and corner of the box are inside; a step past any
// face is outside; null is in no area.
TEST_F(HermitArea, FacesAreInside) {
  Start(Gs() + Player(0, 0, 300) + HermitChar(4, 0, -10, 0) + Area(61, 10, 20, 30, "-1 -2 -3 4 5 6") +
        "  child VKBrick 62\n    flags 0x12\n  end\n");
  auto *area = Obj<JQArea>(61);
  VKBrick *b = Obj<VKBrick>(62);
  const float lo[3] = {9, 18, 27}, hi[3] = {14, 25, 36};
  struct Case {
    VKVect p;
    int inside;
  };
  std::vector<Case> cases = {{{9, 18, 27, 0}, 1}, {{14, 25, 36, 0}, 1}, {{10, 20, 30, 0}, 1}};
  for (int axis = 0; axis < 3; axis++) {
    for (int side = 0; side < 2; side++) {
      float on[3] = {10, 20, 30};
      on[axis] = side ? hi[axis] : lo[axis];
      cases.push_back({{on[0], on[1], on[2], 0}, 1});
      on[axis] = side ? std::nextafter(hi[axis], 1000.0f) : std::nextafter(lo[axis], -1000.0f);
      cases.push_back({{on[0], on[1], on[2], 0}, 0});
    }
  }
  for (const Case &c : cases) {
    TRSetLocalPos(b, c.p);
    b->InvalidatePos(0);
    EXPECT_EQ(area->IsInside(b), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
  EXPECT_EQ(area->IsInside(nullptr), 0);
}

// The box is placed at the area's world position but not turned with it.
TEST_F(HermitArea, BoxIsNotTurnedWithTheBrick) {
  Start(Gs() + Player(0, 0, 300) + HermitChar(4, 0, -10, 0) +
        "  child JQArea 61\n    flags 0x12\n    prop VKBrick.mtx at 100 0 0 0 90 0\n"
        "    prop JQArea.m_box box 0 -1 -1 10 1 1\n  end\n  child VKBrick 62\n    flags 0x12\n  end\n");
  auto *area = Obj<JQArea>(61);
  VKBrick *b = Obj<VKBrick>(62);
  for (const auto &[p, inside] : std::vector<std::pair<VKVect, int>>{{{105, 0, 0, 0}, 1}, {{100, 0, 5, 0}, 0},
                                                                     {{100, 0, -5, 0}, 0}}) {
    TRSetLocalPos(b, p);
    b->InvalidatePos(0);
    EXPECT_EQ(area->IsInside(b), inside) << p.x << " " << p.z;
  }
}

// The first entry whose area holds the brick gives the index; ids of
// missing objects and of bricks that are no areas hold nothing; an empty
// list gives 0.
TEST_F(HermitArea, FirstHoldingEntryGivesTheIndex) {
  const std::string areas = Area(61, 0, 0, 0, "-10 -10 -10 10 10 10") + Area(62, 5, 0, 0, "-10 -10 -10 10 10 10") +
                            "  child VKBrick 63\n    flags 0x12\n  end\n";
  struct Case {
    std::string list;
    float x;
    int index;
  } cases[] = {
      {"61 62", 0, 1}, {"62 61", 0, 1},  {"61 62", 12, 2},   {"99 63 62", 0, 3},
      {"61 62", 40, 0}, {"", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("list '" + c.list + "' x " + N(c.x));
    Play(World(Gs() + Player(c.x, 0, 0) + areas +
               Character("JQHermitAct", 20, 0, -50, 0,
                         c.list.empty() ? "" : "      prop JQHermitAct.m_arealist ints " + c.list + "\n")));
    Frame();
    ASSERT_NE(H(), nullptr);
    EXPECT_EQ(H()->getareaidx(trZuvo), c.index);
    EXPECT_EQ(H()->getareaidx(nullptr), 0);
    vkGame.Stop();
  }
}

}  // namespace hermitspeak_test
}  // namespace
