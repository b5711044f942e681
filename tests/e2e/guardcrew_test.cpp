// The guard crew through the program: one guard of every kind 0 to 20 (and
// a kind the class does not know) on the detention stage with a game state,
// the stand-in player far away, a guard that may not turn (m_maxford 0), a
// charge without payload and a sonar hit sent by the fixture's sender: the
// first states, the pain and the freeze show in the state lines and the run
// ends normally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace guardcrew_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

std::string Join(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

// A guard of kind `kind`: brick id, act id + 1, model id + 2.
std::string Guard(int id, int kind, float x, const std::string &props = "") {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    act JQUnderAct " + I(id + 1) + "\n      flags 0x2\n      prop JQUnderAct.m_subtype int " + I(kind) +
         "\n" + props + "    end\n    child VKSkeletonModel " + I(id + 2) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"guard\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"guard\" \"\"\n    end\n  end\n";
}

// A sender of the integer message `code` to `target` in frame `frame`.
std::string Send(int id, long long code, int target, int frame) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestCodeSend " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestCodeSend.m_nFrame int " + I(frame) +
         "\n      prop TRTestCodeSend.m_nCode int " + std::to_string(code) +
         "\n      prop TRTestCodeSend.m_idTarget id " + I(target) + "\n    end\n  end\n";
}

std::string Stage() {
  std::string guards;
  for (int kind = 0; kind <= 20; kind++) guards += Guard(100 + 10 * kind, kind, 10.0f * kind);
  guards += Guard(400, 25, -20) + Guard(410, 3, -40, "      prop JQUnderAct.m_maxford real 0\n");
  return "level detent\ngeneral\n"
         "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh guard dolphin material dolphin\n"
         "skeleton guard dolphin keys 129\n"
         "world VKWorld 1\n  flags 0x12\n  prop VKWorld.m_stage int 10\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 40 -200\n  end\n"
         "  child JQGameState 5\n    flags 0x12\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 500\n"
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n    end\n  end\n" +
         guards + Send(60, 1128813127, 130, 5) + Send(70, 1397706322, 410, 8) + "end\n";
}

}  // namespace

TEST(GuardCrewRun, EveryKindStartsAndABlocklessChargeHurts) {
  const std::string disc = MakeDisc("guardcrew", "#start\ndetent\n#levels\nDetention:detent\n", Stage());
  ZuvoRun run = RunZuvo(disc, {}, 40);
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  struct Want {
    int act, first;
  } wants[] = {{101, 0}, {111, 2}, {121, 11}, {131, 44}, {141, 15}, {151, 17}, {161, 69}, {171, 37}, {181, 59},
               {191, 65}, {201, 74}, {211, 83}, {221, 95}, {231, 101}, {241, 65}, {271, 121}, {281, 124}};
  for (const Want &w : wants) {
    const std::vector<std::string> lines = Select(run.states, "state frame 1 JQUnderAct " + I(w.act) + " m_state 113 -> ");
    ASSERT_EQ(lines.size(), 1u) << w.act << Join(run.states);
    EXPECT_EQ(lines[0], I(w.first)) << w.act;
  }
  // Kinds 15, 16, 19, 20 and the unknown kind keep the constructor's state.
  for (int act : {251, 261, 291, 301, 401})
    EXPECT_TRUE(Select(run.states, "state frame 1 JQUnderAct " + I(act) + " m_state").empty()) << act;
  // The charge without payload: pain at once; the sonar freezes the
  // guard that may not turn.
  EXPECT_EQ(Select(run.states, "state frame 5 JQUnderAct 131 m_state 45 -> 144").size(), 1u)
      << Join(run.states);
  EXPECT_EQ(Select(run.states, "state frame 6 JQUnderAct 131 m_state 144 -> 6").size(), 1u);
  EXPECT_EQ(Select(run.states, "state frame 8 JQUnderAct 411 m_state 45 -> 25").size(), 1u)
      << Join(run.states);
}

}  // namespace guardcrew_test
}  // namespace
