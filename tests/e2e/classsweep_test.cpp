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
// their activation), in a hostile mode too (ZUVO_SWEEP_HOSTILE=Huge, NaN,
// RefOwner, Messages ...: the names of SweepHostileName):
//   ZUVO_SWEEP_ONLY=JQFeregAct,Shark_1 build/tests/test_e2e --gtest_filter=ClassSweep.Only
#include <gtest/gtest.h>

#include <algorithm>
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
  std::string error;
  const std::vector<SweepClass> &table = SweepTable(&error);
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

// A group's run that did not end with status 0 fails the test, naming the
// classes that fail (SweepCulprits) with the ends of their errors.
void FailWithCulprits(const std::string &name, const std::vector<const SweepClass *> &group, SweepPlayer player,
                      int frames, const ZuvoRun &run, SweepHostile hostile, const std::string &label) {
  for (const SweepFault &f : SweepCulprits(name, group, player, frames, run, hostile)) {
    std::string names;
    for (const std::string &n : f.classes) names += " " + n;
    ADD_FAILURE() << label << ":" << names << " ended with status " << f.status << "\n" << f.err;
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
    FailWithCulprits(name, group, c.player, kFrames, run, SweepHostile::None, SweepPlayerName(c.player));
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
  SweepHostile hostile = SweepHostile::None;
  if (const char *mode = getenv("ZUVO_SWEEP_HOSTILE"))
    for (int m = 0; m <= (int)SweepHostile::Messages; m++)
      if (std::string(mode) == SweepHostileName((SweepHostile)m)) hostile = (SweepHostile)m;
  for (SweepPlayer p : {SweepPlayer::None, SweepPlayer::ActOff, SweepPlayer::NoAct}) {
    const ZuvoRun run = RunSweep(std::string("only") + SweepPlayerName(p), group, p, kFrames, hostile);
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

// The hostile sweep: each group in each hostile mode (classsweep.h) runs
// kHostileFrames frames with the player, whose control act is switched off
// in frame 100 (the messages come in frame 50, while it swims), and ends
// with status 0: no crash, no spin past the run's time-out, no sanitizer
// report. A group that fails is halved until the classes are named.
// CI runs a fixed quarter of the (mode, group) pairs, a different quarter
// of the groups in each mode; ZUVO_HOSTILE_ALL=1 runs them all
// (scripts/hostile-sweep).
constexpr int kHostileFrames = 150;

struct HostileCase {
  SweepHostile mode;
  size_t group;
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << SweepHostileName(c.mode) << " group " << c.group; }

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RunsItsFramesAndEndsWithStatusZero) {
  const HostileCase c = GetParam();
  const std::vector<const SweepClass *> group = Group(c.group);
  ASSERT_FALSE(group.empty());
  const std::string name = std::string("hostile") + SweepHostileName(c.mode) + std::to_string(c.group);
  const ZuvoRun run = RunSweep(name, group, SweepPlayer::ActOff, kHostileFrames, c.mode);
  if (run.result.status != 0) {
    FailWithCulprits(name, group, SweepPlayer::ActOff, kHostileFrames, run, c.mode, SweepHostileName(c.mode));
    FAIL() << "group " << c.group << " ended with status " << run.result.status;
  }
  EXPECT_GE(Find(run.game, "actoff 21 11"), 0) << Lines(run.game);
  if (c.mode == SweepHostile::Messages) {
    EXPECT_GE(Find(run.game, "hostile 31: "), 0) << Lines(run.game);
  }
}

// Hostile cases that run whichever quarter of the sweep CI takes, so that
// the sanitizer build runs them too: a class alone in its mode with the
// player, as the hostile sweep runs it, ending with status 0 (no sanitizer
// report), with the line that says what the class refused and no other
// line of the class after it.
TEST(ClassSweep, HostileCasesOfNoteRunInEveryBuild) {
  struct Case {
    const char *cls;
    SweepHostile mode;
    const char *refusal;
  } cases[] = {
      // The worm's dust template at its own owner: each copy carried a worm
      // that came out and copied again, every 25 frames, and at the level's
      // stop the copies outlived the templates of the first worm's spheres.
      {"JXWorm", SweepHostile::RefOwner, "JXWorm 1001: \"porid\" names its own owner or a parent of it: deactivated"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + SweepHostileName(c.mode));
    const SweepClass *found = nullptr;
    for (const SweepClass &sc : Table())
      if (sc.name == c.cls) found = &sc;
    ASSERT_NE(found, nullptr);
    const std::string name = std::string("note") + c.cls + SweepHostileName(c.mode);
    const ZuvoRun run = RunSweep(name, {found}, SweepPlayer::ActOff, kHostileFrames, c.mode);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_GE(Find(run.game, "actoff 21 11"), 0) << Lines(run.game);
    const int refused = Find(run.game, c.refusal);
    EXPECT_GE(refused, 0) << Lines(run.game);
    EXPECT_EQ(Find(run.game, std::string(c.cls) + " ", refused + 1), -1) << Lines(run.game);
    EXPECT_EQ(Find(run.lines, "game: game: "), -1);
  }
}

// The hostile props are what the modes say: for JXHalRaj the count "mnum"
// at each value, for JQKlonAct its template "vmi" at each reference.
TEST(ClassSweep, HostilePropsSetNumbersAndReferences) {
  const SweepClass *halraj = nullptr, *klon = nullptr;
  for (const SweepClass &c : Table()) {
    if (c.name == "JXHalRaj") halraj = &c;
    if (c.name == "JQKlonAct") klon = &c;
  }
  ASSERT_TRUE(halraj && klon);
  auto has = [](const std::vector<std::string> &v, const std::string &line) {
    return std::find(v.begin(), v.end(), line) != v.end();
  };
  EXPECT_TRUE(has(HostileProps(*halraj, SweepHostile::Zero), "JXHalRaj.mnum int 0x0"));
  EXPECT_TRUE(has(HostileProps(*halraj, SweepHostile::MinusOne), "JXHalRaj.mnum int 0xFFFFFFFF"));
  EXPECT_TRUE(has(HostileProps(*halraj, SweepHostile::Huge), "JXHalRaj.mnum int 0x7FFFFFFF"));
  EXPECT_TRUE(has(HostileProps(*halraj, SweepHostile::Tiny), "JXHalRaj.mnum int 0x1"));
  EXPECT_TRUE(has(HostileProps(*halraj, SweepHostile::NaN), "JXHalRaj.mnum int 0x7FC00000"));
  EXPECT_TRUE(HostileProps(*halraj, SweepHostile::Messages).empty());
  EXPECT_TRUE(has(HostileProps(*klon, SweepHostile::RefNothing), "JQKlonAct.vmi id 0"));
  EXPECT_TRUE(has(HostileProps(*klon, SweepHostile::RefOwner), "JQKlonAct.vmi id $0"));
  EXPECT_TRUE(has(HostileProps(*klon, SweepHostile::RefWrongClass), "JQKlonAct.vmi id $49"));
  EXPECT_TRUE(HostileProps(*klon, SweepHostile::None).empty());
}

std::vector<HostileCase> HostileCases() {
  const char *all = getenv("ZUVO_HOSTILE_ALL");
  const bool every = all && std::string(all) == "1";
  std::vector<HostileCase> out;
  const SweepHostile modes[] = {SweepHostile::Zero,       SweepHostile::MinusOne,      SweepHostile::Huge,
                                SweepHostile::Tiny,       SweepHostile::NaN,           SweepHostile::RefNothing,
                                SweepHostile::RefOwner,   SweepHostile::RefWrongClass, SweepHostile::Messages};
  for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++)
    for (size_t g = 0; g < Groups(); g++)
      if (every || (g + m) % 4 == 0) out.push_back({modes[m], g});
  return out;
}

std::string HostileCaseName(const ::testing::TestParamInfo<HostileCase> &info) {
  char n[16];
  snprintf(n, sizeof n, "%02zu", info.param.group);
  return std::string(SweepHostileName(info.param.mode)) + "_" + n;
}

INSTANTIATE_TEST_SUITE_P(ClassSweep, Hostile, ::testing::ValuesIn(HostileCases()), HostileCaseName);

}  // namespace classsweep_test
}  // namespace
