// Every class of the creatures, the stage devices and the levels without
// the player: placed in groups in levels of the fixture program (see
// classsweep.h), each group runs 300 frames in a level without a player,
// in one whose player's control act is switched off in frame 100, and in
// one whose player brick has no control act, and the program ends with
// status 0 (under the sanitizers: without a report). A group that fails is
// halved until the classes that fail are named. The table of the sweep
// (sweep/classes.txt) is kept in step with the sources: a class that those
// rooms register and the table lacks, or one the table names and no source
// registers, fails the first test.
//
// To look at some classes alone (what they trace, whether they get past
// their activation):
//   ZUVO_SWEEP_ONLY=JQFeregAct,Shark_1 build/tests/test_e2e --gtest_filter=ClassSweep.Only
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e/classsweep.h"
#include "support/testutil.h"
#include "VK/vkobjwiz.h"

namespace {
namespace classsweep_test {

using namespace e2e;

constexpr int kFrames = 300;
constexpr size_t kGroup = 16;  // classes per level

const std::vector<SweepClass> &Table() {
  static std::string error;
  static const std::vector<SweepClass> table =
      ReadSweepTable(testutil::source_dir() + "/tests/e2e/sweep/classes.txt", &error);
  if (!error.empty()) ADD_FAILURE() << error;
  return table;
}

size_t Groups() { return (Table().size() + kGroup - 1) / kGroup; }

std::vector<const SweepClass *> Group(size_t g) {
  std::vector<const SweepClass *> out;
  for (size_t i = g * kGroup; i < Table().size() && i < (g + 1) * kGroup; i++) out.push_back(&Table()[i]);
  return out;
}

bool Registered(const std::string &name) {
  for (VKActFactory *f = vkActFactoryList; f; f = f->next)
    if (name == f->GetClassName()) return true;
  for (VKBrickFactory *f = vkBrickFactoryList; f; f = f->next)
    if (name == f->GetClassName()) return true;
  return false;
}

// The table lists, file by file, exactly the classes that the sources
// register, each once, and every one of them is in the program's registry.
TEST(ClassSweep, TableKeepsInStepWithTheSources) {
  const auto sources = RegisteredClasses(testutil::source_dir());
  ASSERT_GT(sources.size(), 50u);
  std::map<std::string, std::vector<std::string>> table;
  std::set<std::string> seen;
  for (const SweepClass &c : Table()) {
    table[c.file].push_back(c.name);
    EXPECT_TRUE(seen.insert(c.name).second) << "sweep/classes.txt:" << c.line << ": " << c.name << " twice";
    EXPECT_TRUE(Registered(c.name)) << "sweep/classes.txt:" << c.line << ": " << c.name
                                    << " is in no registry of the program";
  }
  for (const auto &[file, names] : sources) {
    std::set<std::string> listed(table[file].begin(), table[file].end());
    for (const std::string &n : names)
      EXPECT_TRUE(listed.count(n)) << file << " registers " << n << ", which sweep/classes.txt does not list";
  }
  for (const auto &[file, names] : table) {
    const auto it = sources.find(file);
    std::set<std::string> registered;
    if (it != sources.end()) registered.insert(it->second.begin(), it->second.end());
    for (const std::string &n : names)
      EXPECT_TRUE(registered.count(n)) << "sweep/classes.txt lists " << n << " under " << file
                                       << ", which does not register it";
  }
}

struct Case {
  SweepPlayer player;
  size_t group;
};

void PrintTo(const Case &c, std::ostream *os) { *os << SweepPlayerName(c.player) << " group " << c.group; }

class Sweep : public ::testing::TestWithParam<Case> {};

TEST_P(Sweep, RunsItsFramesAndEndsWithStatusZero) {
  const Case c = GetParam();
  const std::vector<const SweepClass *> group = Group(c.group);
  ASSERT_FALSE(group.empty());
  const std::string name = std::string("sweep") + SweepPlayerName(c.player) + std::to_string(c.group);
  const ZuvoRun run = RunSweep(name, group, c.player, kFrames);
  if (run.result.status != 0) {
    for (const SweepFault &f : SweepCulprits(name, group, c.player, kFrames, run)) {
      std::string names;
      for (const std::string &n : f.classes) names += " " + n;
      ADD_FAILURE() << SweepPlayerName(c.player) << ":" << names << " ended with status " << f.status << "\n"
                    << f.err;
    }
    FAIL() << "group " << c.group << " ended with status " << run.result.status;
  }
  // The run went through its frames: the player act was switched off.
  if (c.player == SweepPlayer::ActOff) {
    EXPECT_GE(Find(run.game, "actoff 21 11"), 0) << Lines(run.game);
  }
}

// A look at chosen classes: with ZUVO_SWEEP_ONLY set to class names
// (separated by commas) each player setting runs those classes alone in one
// level and prints the run's game lines; skipped without it.
TEST(ClassSweep, Only) {
  const char *only = getenv("ZUVO_SWEEP_ONLY");
  if (!only || !*only) GTEST_SKIP() << "ZUVO_SWEEP_ONLY names no class";
  std::vector<const SweepClass *> group;
  std::string list = only;
  for (size_t at = 0; at <= list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(at, comma - at);
    const SweepClass *found = nullptr;
    for (const SweepClass &c : Table())
      if (c.name == name) found = &c;
    if (found)
      group.push_back(found);
    else
      ADD_FAILURE() << name << " is not in the table";
    at = comma + 1;
  }
  for (SweepPlayer p : {SweepPlayer::None, SweepPlayer::ActOff, SweepPlayer::NoAct}) {
    const ZuvoRun run = RunSweep(std::string("only") + SweepPlayerName(p), group, p, kFrames);
    std::printf("== %s: status %d\n%s\n%s", SweepPlayerName(p), run.result.status, Lines(run.game).c_str(),
                run.result.err.c_str());
    EXPECT_EQ(run.result.status, 0) << SweepPlayerName(p);
  }
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (SweepPlayer p : {SweepPlayer::None, SweepPlayer::ActOff, SweepPlayer::NoAct})
    for (size_t g = 0; g < Groups(); g++) out.push_back({p, g});
  return out;
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  const std::vector<const SweepClass *> group = Group(info.param.group);
  char n[16];
  snprintf(n, sizeof n, "%02zu", info.param.group);
  return std::string(SweepPlayerName(info.param.player)) + "_" + n + "_" + (group.empty() ? "" : group[0]->name);
}

INSTANTIATE_TEST_SUITE_P(ClassSweep, Sweep, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace classsweep_test
}  // namespace
