// The memory card's start-up set-up on the demo disc with a new card (no
// save folder yet): the start-up level makes the save folder, copies the
// icon into it (76,024 bytes, the write landing two frames after the file
// is opened), writes the icon description (964 bytes, the same way) and
// keeps the game-state files at six. A run that ends at any frame of it,
// by its frame limit, by SIGINT, or by a second signal that ends the
// program at once, leaves every file of the card whole (byte for byte as a
// run through the whole set-up wrote it) or not at all: never the empty
// file that an open made before its data came. A later start-up on a card
// that holds no save folder yet makes the whole set-up; one that finds the
// folder takes the card as set up (its check looks at the folder alone)
// and changes nothing on it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/cardfolder.h"
#include "e2e/zuvorun.h"
#include "support/testutil.h"

namespace {
namespace cardsetup_test {

using namespace e2e;
namespace fs = std::filesystem;

namespace {

using Card = std::map<std::string, std::vector<unsigned char>>;

const std::string kIcon = std::string(kCardSaveDir) + "/zuvo1.ico";
const std::string kIconSys = std::string(kCardSaveDir) + "/icon.sys";

// A card folder that does not exist yet (the program makes it).
std::string AbsentCard(const std::string &name) {
  std::string card = testutil::scratch_dir("card_" + name);
  fs::remove_all(card);
  return card;
}

std::vector<std::string> Args(const std::string &disc, const std::string &card) {
  return {"--disc", disc, "--card", card, "--headless", "--no-draw", "--audio", "none"};
}

// The card's files: those of the folder but the library's own (names that
// begin ".zuvo": a temporary file that a run ended in the middle of a write
// left is no file of the card, and the next start-up removes it).
Card Files(const std::string &card) {
  Card out;
  if (!fs::exists(card)) return out;
  for (const auto &[name, bytes] : Contents(card))
    if (fs::path(name).filename().string().rfind(".zuvo", 0) != 0) out[name] = bytes;
  return out;
}

// A run of `frames` frames on the virtual clock; the card's files after it.
Card RunFrames(const std::string &disc, const std::string &card, int frames) {
  std::vector<std::string> args = Args(disc, card);
  args.insert(args.end(), {"--virtual-clock", "--frames", std::to_string(frames)});
  const testutil::RunResult r = testutil::run(testutil::zuvo_bin(), args);
  EXPECT_EQ(r.status, 0) << frames << " frames: " << r.err;
  return Files(card);
}

bool HasFolder(const std::string &card) { return fs::is_directory(fs::path(card) / kCardSaveDir); }

// Every file of `card` is one of the whole set-up's, with its bytes.
void ExpectWholeOrNone(const Card &card, const Card &whole, const std::string &how) {
  for (const auto &[name, bytes] : card) {
    const auto w = whole.find(name);
    if (w == whole.end()) {
      ADD_FAILURE() << how << ": " << name << " is no file of the set-up";
      continue;
    }
    EXPECT_TRUE(bytes == w->second) << how << ": " << name << " has " << bytes.size() << " bytes, not its "
                                    << w->second.size();
  }
}

// The later start-up on a card that a run left: the whole set-up where it
// found no save folder, the card unchanged where it found one.
void ExpectLaterStartUp(const std::string &disc, const std::string &card, const Card &whole,
                        const std::string &how) {
  const bool folder = HasFolder(card);
  const Card before = Files(card);
  const Card after = RunFrames(disc, card, 120);
  if (folder)
    EXPECT_TRUE(after == before) << how << ": the later start-up changed the card";
  else
    EXPECT_TRUE(after == whole) << how << ": the later start-up left the set-up unfinished";
  EXPECT_EQ(Contents(card).size(), after.size()) << how << ": a temporary file is left";
}

// The first frame limit from which a run's card satisfies `done`, in
// [lo, hi] (the card's states come in order as the frames go on).
template <class Done>
int FirstFrame(const std::string &disc, const std::string &name, int lo, int hi, Done done) {
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const std::string card = AbsentCard(name);
    RunFrames(disc, card, mid);
    if (done(card))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Each case has its disc and its card folders in its own scratch folders
// (the cases may run at once, each in its own process).
class CardSetUp : public ::testing::Test {
 protected:
  std::string disc_;
  Card whole_;
  void SetUp() override {
    disc_ = testutil::scratch_dir("cardsetup_disc");
    BuildDisc(testutil::source_dir() + "/data", disc_);
    whole_ = RunFrames(disc_, AbsentCard("cardsetup_whole"), 120);
  }
};

}  // namespace

// The set-up as a run through it leaves it: the icon, its description and
// the six game-state files.
TEST_F(CardSetUp, AWholeSetUpWritesTheIconItsDescriptionAndTheGameStateFiles) {
  ASSERT_EQ(whole_.count(kIcon), 1u);
  EXPECT_EQ(whole_.at(kIcon).size(), 76024u);
  ASSERT_EQ(whole_.count(kIconSys), 1u);
  EXPECT_EQ(whole_.at(kIconSys).size(), 964u);
  EXPECT_EQ(whole_.size(), 8u);
}

// Ended by its frame limit at each frame from the one before the save
// folder is made to the one after the icon description is whole, a run
// leaves whole files or none: the folder alone, then the icon (not while
// its write is in flight), then its description too, and a later start-up
// does what the card asks.
TEST_F(CardSetUp, ARunEndedAtAnyFrameOfTheSetUpLeavesWholeFilesOrNone) {
  const int folder = FirstFrame(disc_, "cardsetup_probe", 1, 120, [](const std::string &c) { return HasFolder(c); });
  const int described = FirstFrame(disc_, "cardsetup_probe", folder, 120, [](const std::string &c) {
    return fs::exists(fs::path(c) / kIconSys);
  });
  ASSERT_LT(folder, described);
  std::map<std::string, int> seen;  // the card's states, by the files it holds
  for (int f = folder - 1; f <= described + 1; f++) {
    const std::string how = "ended after " + std::to_string(f) + " frames";
    const std::string card = AbsentCard("cardsetup_" + std::to_string(f));
    const Card left = RunFrames(disc_, card, f);
    ExpectWholeOrNone(left, whole_, how);
    seen[std::string(HasFolder(card) ? "folder" : "none") + (left.count(kIcon) ? " icon" : "") +
         (left.count(kIconSys) ? " description" : "")]++;
    ExpectLaterStartUp(disc_, card, whole_, how);
  }
  // The icon's write is in flight for some frames after its file is opened:
  // a run ended then leaves the folder without the icon, never an empty one.
  EXPECT_GE(seen["none"], 1);
  EXPECT_GE(seen["folder"], 2);
  EXPECT_GE(seen["folder icon"], 2);
  EXPECT_GE(seen["folder icon description"], 1);
  EXPECT_EQ(seen.size(), 4u);
}

// Ended by SIGINT on the real clock at times spread over the set-up, and
// by a SIGINT that a SIGTERM follows at once (the second signal ends the
// program without its shut-down), a run leaves whole files or none, and a
// later start-up does what the card asks.
TEST_F(CardSetUp, ARunEndedBySignalsLeavesWholeFilesOrNone) {
  for (int ms : {600, 1000, 1400}) {
    for (bool twice : {false, true}) {
      const std::string how = std::string(twice ? "SIGINT and SIGTERM" : "SIGINT") + " after " +
                              std::to_string(ms) + " ms";
      const std::string card = AbsentCard("cardsetup_signal" + std::to_string(ms) + (twice ? "b" : "a"));
      testutil::RunControl control;
      control.signal_after_ms = ms;
      control.signal = twice ? SIGTERM : SIGINT;
      if (twice) control.before_signal = [](int pid) { kill(pid, SIGINT); };
      const testutil::RunResult r = testutil::run(testutil::zuvo_bin(), Args(disc_, card), control, 60);
      // (A run quicker than the signal, or one whose shut-down ended before
      // the second signal came, ends with the first signal's status.)
      if (twice)
        EXPECT_TRUE(r.status == 143 || r.status == 130) << how << ": status " << r.status << "\n" << r.err;
      else
        EXPECT_EQ(r.status, 130) << how << "\n" << r.err;
      ExpectWholeOrNone(Files(card), whole_, how);
      ExpectLaterStartUp(disc_, card, whole_, how);
    }
  }
}

}  // namespace cardsetup_test
}  // namespace
