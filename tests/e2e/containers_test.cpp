// The container stage through the program: the crane started by its switch
// delivers the dozer and wakes it; the player's sonar turns it, drives it
// and stops it on a cell centre; a dozer woken at the start couples to a
// container, pushes it to the goal and retires while the loading-bay door
// opens; and a stage of broken pieces (a message 4 without its block, a
// charge without payload, a crane without wire, a pile larger than its
// layout) runs to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/zuvorun.h"

namespace {
namespace containers_test {

using namespace e2e;

namespace {

std::string I(int v) { return std::to_string(v); }

// 'SONR' as the integer a code sender carries.
constexpr int kSonar = ('S' << 24) | ('O' << 16) | ('N' << 8) | 'R';

std::string Sender(int id, int frame, int code, int target) {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    act TRTestCodeSend " + I(id + 1) +
         "\n      flags 0x2\n      prop TRTestCodeSend.m_nFrame int " + I(frame) +
         "\n      prop TRTestCodeSend.m_nCode int " + I(code) + "\n      prop TRTestCodeSend.m_idTarget id " +
         I(target) + "\n    end\n  end\n";
}

std::string Brick(int id, const std::string &at, const std::string &inside = "") {
  return "  child VKBrick " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + at + "\n" + inside + "  end\n";
}

// The game state 5 with its task manager 6, and the stand-in player 10
// turned by the rows of `rows` (a heading of -90 or 180 degrees).
std::string Stage(const std::string &rows) {
  return "  child JQGameState 5\n    flags 0x12\n    act XQTaskMan 6\n      flags 0x2\n"
         "      prop XQTaskMan.m_posbrick ints 5 5 5\n    end\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx matrix " +
         rows + " 0 500 0\n    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n";
}
const char kHeadingMinus90[] = "0 0 -1 0 1 0 1 0 0";
const char kHeading180[] = "-1 0 0 0 1 0 0 0 -1";

std::string Dozer(const std::string &at, const std::string &props = "") {
  return "  child TRActor 100\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    act JQDozerAct 101\n      flags 0x2\n      prop JQDozerAct.m_dozerid id 102\n" + props +
         "    end\n    child VKBrick 102\n      flags 0x12\n    end\n  end\n";
}

// The crane 300/303 with its switch 301/302 (mask 1) and parts 310 to 316.
std::string Crane(bool wire = true) {
  return "  child VKActor 300\n    flags 0x12\n    act JQCraneAct 303\n      flags 0x2\n"
         "      prop JQCraneAct.m_dozerid id 100\n      prop JQCraneAct.m_craneid id 310\n"
         "      prop JQCraneAct.m_bigid id 311\n      prop JQCraneAct.m_handleid id 312\n" +
         std::string(wire ? "      prop JQCraneAct.m_wireid id 313\n" : "") +
         "      prop JQCraneAct.m_leftid id 314\n      prop JQCraneAct.m_rightid id 315\n"
         "      prop JQCraneAct.m_smallid id 316\n      prop JQCraneAct.m_switchmask int 1\n    end\n"
         "    child TRActor 301\n      flags 0x12\n      act JQSwitcherAct 302\n        flags 0x2\n"
         "        prop JQSwitcherAct.m_mask int 1\n      end\n    end\n  end\n" +
         Brick(310, "0 0 0") + Brick(311, "0 0 0") + Brick(312, "0 -50 0") + Brick(313, "0 0 0") +
         Brick(314, "0 -50 0") + Brick(315, "0 -50 0") + Brick(316, "0 0 0");
}

std::string Container(const std::string &at) {
  return "  child TRActor 200\n    flags 0x12\n    prop VKBrick.mtx at " + at +
         "\n    act JQContainerAct 201\n      flags 0x2\n      prop JQContainerAct.m_color int 3\n    end\n"
         "    child VKModel 202\n      flags 0x12\n      prim VKPrimSphere\n        prop VKPrim.m_SensorGroup int 1\n"
         "        prop VKPrimSphere.r real 2\n      end\n    end\n  end\n";
}

std::string Door() {
  return "  child TRActor 400\n    flags 0x12\n    prop VKBrick.mtx at -7.5 -200 200\n    act JQLYDoorAct 401\n"
         "      flags 0x2\n      prop JQLYDoorAct.m_doorlid id 402\n      prop JQLYDoorAct.m_doorrid id 403\n"
         "      prop JQLYDoorAct.m_moverid id 100\n    end\n" +
         Brick(402, "-3 0 0") + Brick(403, "3 0 0") + "  end\n";
}

std::string Disc(const std::string &name, const std::string &children) {
  return MakeDisc(name, "#start\nstage\n#levels\nStage:stage\n",
                  "level stage\ngeneral\nworld VKWorld 1\n  flags 0x12\n" + children + "end\n");
}

// The state lines of an act.
std::vector<std::string> StatesOf(const ZuvoRun &run, const std::string &who) {
  std::vector<std::string> out;
  for (const std::string &l : run.states)
    if (l.find(" " + who + " ") != std::string::npos) out.push_back(l);
  return out;
}

}  // namespace

// The switch (sonar in frame 2) starts the crane in frame 4 (flags 1|2,
// task 0): at x 30 it lowers the hook to -73, grips (flag 4), lifts to -60,
// carries the dozer to x 60, lowers it to -173.5, wakes it with message 10
// (answered 0; flag 8, 4 cleared), lifts the empty hook and ends (2
// cleared). The player, heading -90 degrees, sends the woken dozer to 90
// degrees: it turns in 46 frames and drives along -x; a second sonar stops
// it on the cell centre x 7.5.
TEST(ContainerStageRun, CraneDeliversAndSonarSteers) {
  const std::string level = Stage(kHeadingMinus90) + Dozer("22.5 -99.5 157.5") + Crane() +
                            Sender(80, 2, kSonar, 301) + Sender(82, 1300, kSonar, 100) +
                            Sender(84, 1420, kSonar, 100);
  ZuvoRun run = RunZuvo(Disc("cranerun", level), {}, 1900);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  std::vector<std::string> crane;
  for (const std::string &l : Select(run.game, "JQCraneAct 303: ")) crane.push_back(l.substr(0, l.find(" in frame")));
  EXPECT_EQ(crane, (std::vector<std::string>{"flags 0x3", "at x 30", "hook at -73", "flags 0x7", "hook at -60",
                                             "at x 60", "hook at -173.5", "dozer woken: 0", "flags 0xb",
                                             "hook at -60", "flags 0x19"}))
      << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JQCraneAct 303: flags 0x3"), (std::vector<int>{4}));
  const std::vector<int> woken = FramesOf(run, "JQCraneAct 303: dozer woken: 0");
  ASSERT_EQ(woken.size(), 1u);
  const int w = woken[0];
  EXPECT_EQ(Select(run.msgs, "msg frame " + I(w) + " 10 to 100 by 100 -> 0").size(), 1u) << Lines(run.msgs);
  EXPECT_NE(Find(run.game, "task 0 done"), -1);
  const std::vector<std::string> states = StatesOf(run, "JQDozerAct 101");
  const std::vector<std::string> want = {
      "state frame " + I(w) + " JQDozerAct 101 m_state 0 -> 1",
      "state frame " + I(w + 1) + " JQDozerAct 101 m_state 1 -> 2",
      "state frame 1301 JQDozerAct 101 m_state 2 -> 4",
      "state frame 1347 JQDozerAct 101 m_state 4 -> 3",
      "state frame 1448 JQDozerAct 101 m_state 3 -> 2"};
  EXPECT_EQ(states, want) << Lines(states);
  EXPECT_EQ(FramesOf(run, "JQDozerAct 101: stops at 7.5 157.5"), (std::vector<int>{1448}));
}

// A dozer woken at the start (its siren object exists) is sent ahead by
// the player (heading 180 degrees: target 0), meets the container, lowers
// its arms and couples (state 5); the loading-bay door starts opening in
// the next frame (task 1) and is open 46 frames later. The push (sonar in
// frame 120) brings the container within reach of the goal: the dozer
// stops on the centre z 172.5, releases, backs off and retires (flag 0x20).
TEST(ContainerStageRun, PushToTheGoal) {
  const std::string level = Stage(kHeading180) + Container("-7.5 -200 163") +
                            Dozer("-7.5 -200 142.5", "      prop JQDozerAct.m_szirena id 5\n") + Door() +
                            Sender(80, 3, kSonar, 100) + Sender(82, 120, kSonar, 100);
  ZuvoRun run = RunZuvo(Disc("pushrun", level), {}, 200);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<std::string> states = StatesOf(run, "JQDozerAct 101");
  std::string path;
  for (const std::string &l : states) path += l.substr(l.find("-> ") + 3) + " ";
  EXPECT_EQ(path, "1 2 3 8 5 6 9 2 ") << Lines(states);
  EXPECT_EQ(FramesOf(run, "JQLYDoorAct 401: opens"), (std::vector<int>{86}));
  EXPECT_EQ(FramesOf(run, "JQLYDoorAct 401: open in"), (std::vector<int>{132}));
  EXPECT_NE(Find(run.game, "task 1 done"), -1) << Lines(run.game);
  EXPECT_EQ(FramesOf(run, "JQDozerAct 101: goal"), (std::vector<int>{165}));
  EXPECT_EQ(FramesOf(run, "JQDozerAct 101: stops at -7.5 172.5"), (std::vector<int>{165}));
  EXPECT_EQ(FramesOf(run, "JQDozerAct 101: flags 0x30"), (std::vector<int>{186}));
  EXPECT_EQ(FramesOf(run, "JQDozerAct 101: retired"), (std::vector<int>{186}));
}

// Broken pieces: message 4 without its block and 'CHRG' without payload
// are refused (-1) with a line for the first; a crane without its wire
// refuses to start; a pile of 25 followers says what its layout leaves
// out, and a 'SONR' without payload on its keystone brings nothing down.
TEST(ContainerStageRun, BrokenPiecesEndNormally) {
  std::string pile = "  child VKBrick 500\n    flags 0x12\n    act JQZaroko 501\n      flags 0x2\n    end\n";
  for (int i = 0; i < 26; i++)
    pile += "    child VKMovingModel " + I(510 + i) + "\n      flags 0x12\n      prop VKBrick.mtx at " + I(2 * i) +
            " 0 50\n    end\n";
  pile += "  end\n";
  const std::string level = Stage(kHeading180) + Container("-7.5 -200 163") + Dozer("-7.5 -200 142.5") +
                            Crane(false) + pile + Sender(80, 2, 4, 200) +
                            Sender(82, 2, ('C' << 24) | ('H' << 16) | ('R' << 8) | 'G', 100) +
                            Sender(84, 2, kSonar, 510);
  ZuvoRun run = RunZuvo(Disc("brokenrun", level), {}, 10);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(FramesOf(run, "JQContainerAct 201: message 4 without a block: -1"), (std::vector<int>{2}));
  EXPECT_EQ(Select(run.msgs, "msg frame 2 4 to 200 by 200 -> -1").size(), 1u) << Lines(run.msgs);
  EXPECT_EQ(Select(run.msgs, "msg frame 2 'CHRG' to 100 by 100 -> -1").size(), 1u) << Lines(run.msgs);
  EXPECT_EQ(Select(run.game, "JQCraneAct 303: no wire, hook or big drum: deactivated").size(), 1u);
  EXPECT_EQ(FramesOf(run, "JQZaroko 501: 25 followers: silt for 20, knocks for 16"), (std::vector<int>{1}));
  EXPECT_NE(Find(run.game, "task 2 done"), -1) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "JQZaroko 501: collapse").size(), 0u);
}

}  // namespace containers_test
}  // namespace
