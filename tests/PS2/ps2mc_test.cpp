/*
 * Drives the PS2C_ memory card calls against a card kept in a host directory and checks the
 * phases, result codes, messages and files they leave behind. The driver's state is global, so the
 * fixture resets card and driver before each test. Asynchronous calls only start an operation:
 * PS2C_Poll moves it on, shows its finished or error phase for one poll, then returns to 0 and
 * goes on asking for card information. The IMM calls return with the final phase already in
 * ps2phase.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PS2/ps2mc.h"
#include "platform/ee/launcher.h"
#include "support/debugout.h"
#include "support/testutil.h"

namespace {
namespace ps2mc_test {

namespace {

struct CardDriver : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = testutil::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Start("");
  }
  // A test may call this again to restart on the same directory with another card condition.
  // fail_write counts writes from the reset, so with 2 the first write succeeds and the second is
  // refused.
  void Start(const std::string &state, int64_t fail_write = 0) {
    plat_options().card = dir;
    plat_options().card_state = state;
    plat_options().card_fail_write = fail_write;
    plat::mc_reset();
    PS2C_Init();
  }
  // Polls n times and returns the phases seen.
  static std::vector<int> Polls(int n) {
    std::vector<int> phases;
    for (int i = 0; i < n; i++) phases.push_back(PS2C_Poll());
    return phases;
  }
  std::string HostText(const std::string &rel) {
    auto b = testutil::read_file(dir + "/" + rel);
    return std::string(b.begin(), b.end());
  }
  static void WriteText(const char *name, const std::string &text) {
    std::string copy = text;
    PS2C_WriteFileIMM(name, copy.data(), (int)copy.size());
    ASSERT_EQ(ps2phase, PS2C_WRITTEN) << name;
  }
};

TEST_F(CardDriver, IdlePollingAlternatesInformationRequests) {
  // One information request spans three polls: two show 5, and the third shows 0 with the answer
  // stored. This is why the steps below poll three times after the card is pulled or put in.
  EXPECT_EQ(Polls(6), (std::vector<int>{5, 5, 0, 5, 5, 0}));
  int inserted = -1, formatted = -1, space = -1, result = 99, phase = -1;
  PS2C_GetState(&inserted, &formatted, &space, &result, &phase);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(space, plat::kMcCapacity);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(phase, 0);
  PS2C_GetState(nullptr, nullptr, nullptr, nullptr, nullptr);  // null arguments are skipped
  plat::mc_remove();
  Polls(3);
  EXPECT_EQ(ps2inserted, 0);
  EXPECT_EQ(ps2result, sceMcResNoCard);
  plat::mc_insert();
  Polls(3);
  EXPECT_EQ(ps2inserted, 1);
  EXPECT_EQ(ps2result, sceMcResChangedCard);  // -9 and above count as a card
  // The threshold itself: with no operation pending the result read stays
  // as it is; -9 still counts as a card, -10 does not.
  for (auto [result, inserted] : {std::pair{-9, 1}, {-10, 0}}) {
    for (bool forced : {false, true}) {
      ps2phase = PS2C_INFO;
      ps2result = result;
      if (forced)
        PS2C_ForceCheck();
      else
        PS2C_Poll();
      EXPECT_EQ(ps2inserted, inserted) << result << (forced ? " forced" : "");
    }
  }
}

TEST_F(CardDriver, AsynchronousWriteShowsEachFinishedPhaseForOnePoll) {
  char data[] = "save data";
  testutil::debug_capture();
  PS2C_WriteFile("/GAME", data, 9);
  EXPECT_EQ(ps2phase, PS2C_WRITING);
  // The first poll still finds the write running and prints the waiting message, the second ends
  // it, the third clears 8 to 0, and the fourth starts an information request.
  EXPECT_EQ(Polls(4), (std::vector<int>{7, 8, 0, 5}));
  std::string out = testutil::debug_text();
  EXPECT_EQ(out,
            "Writefile indul /GAME\n"
            "Meg mindig irok....\n"
            "Writefile kiraly result: 0\n");
  EXPECT_EQ(HostText("GAME"), "save data");
}

TEST_F(CardDriver, WritesWithoutACardOrThatFailEndInTheErrorPhase) {
  Start("removed");
  Polls(3);
  EXPECT_EQ(ps2inserted, 0);
  char data[4] = {1, 2, 3, 4};
  testutil::debug_capture();
  PS2C_WriteFile("/GAME", data, 4);
  EXPECT_EQ(ps2phase, PS2C_ERROR);  // at once
  EXPECT_EQ(testutil::debug_text(), "Writefile indul /GAME\nWritefile error: -10\n");
  EXPECT_EQ(Polls(2), (std::vector<int>{0, 5}));

  // Writing "old" uses up the one good write, so the write under test is the second and fails.
  Start("", 2);
  WriteText("/GAME", "old");
  testutil::debug_capture();
  PS2C_WriteFile("/GAME", data, 4);
  EXPECT_EQ(Polls(3), (std::vector<int>{7, 11, 0}));
  EXPECT_EQ(testutil::debug_text(),
            "Writefile indul /GAME\nMeg mindig irok....\nWritefile hiba kod: -5\n");
  EXPECT_EQ(ps2result, sceMcResDeniedPermit);  // the error code stays
  EXPECT_EQ(HostText("GAME"), "old");
  EXPECT_TRUE(PS2C_IsFile("/GAME"));  // the handle was closed: the card is usable
}

TEST_F(CardDriver, ShortWritesAndReadsCountAsFailures) {
  // A card with room for one unit of data: the second kilobyte does not fit.
  Start("full");
  PS2C_Format();
  Polls(2);
  std::vector<char> big((plat::kMcCapacity - 1) * 1024, 'x');
  PS2C_WriteFileIMM("/FILL", big.data(), (int)big.size());
  ASSERT_EQ(ps2phase, PS2C_WRITTEN);
  PS2C_DeleteFile("/FILL");
  // The file before showed that data can fill all but one kilobyte. With all but three filled,
  // /LAST gets 1024 of its 2048 bytes, so two kilobytes are taken by something other than data.
  big.resize((plat::kMcCapacity - 3) * 1024);
  PS2C_WriteFileIMM("/FILL", big.data(), (int)big.size());
  ASSERT_EQ(ps2phase, PS2C_WRITTEN);
  char two_kb[2048] = {};
  testutil::debug_capture();
  PS2C_WriteFileIMM("/LAST", two_kb, 2048);
  EXPECT_EQ(ps2phase, PS2C_ERROR);
  // A positive result can still be a failure: what counts is the comparison with the size asked
  // for, 1024 against 2048.
  EXPECT_EQ(ps2result, 1024);  // the library wrote what fitted
  EXPECT_NE(testutil::debug_text().find("Writefile hiba kod: 1024\n"), std::string::npos);
  PS2C_DeleteFile("/LAST");
  PS2C_WriteFile("/LAST", two_kb, 2048);
  EXPECT_EQ(Polls(2), (std::vector<int>{7, 11}));

  // Reads of more than the file holds fail, the asynchronous and the immediate one.
  PS2C_DeleteFile("/FILL");
  WriteText("/SMALL", "12345");
  char buf[16] = {};
  // Asking for 10 bytes of a 5-byte file is accepted at the start; the shortfall shows only when
  // the read ends, as 11 on the second poll.
  EXPECT_EQ(PS2C_ReadFile("/SMALL", buf, 10), PS2C_READING);
  EXPECT_EQ(Polls(3), (std::vector<int>{9, 11, 0}));
  PS2C_ReadFileIMM("/SMALL", buf, 10);
  EXPECT_EQ(ps2phase, PS2C_ERROR);
}

TEST_F(CardDriver, ReadsFinishWithTheFileInTheBuffer) {
  WriteText("/SAVE", "abcdef");
  char buf[7] = {};
  EXPECT_EQ(PS2C_ReadFile("/SAVE", buf, 6), PS2C_READING);
  EXPECT_EQ(buf[0], 0);  // filled when the read finishes
  EXPECT_EQ(Polls(4), (std::vector<int>{9, 10, 0, 5}));
  EXPECT_STREQ(buf, "abcdef");
  // Cleared so that the second comparison cannot pass on bytes left by the first read.
  std::memset(buf, 0, sizeof buf);
  PS2C_ReadFileIMM("/SAVE", buf, 6);
  EXPECT_EQ(ps2phase, PS2C_READ);
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(PS2C_ReadFile("/MISSING", buf, 6), PS2C_ERROR);
  PS2C_ReadFileIMM("/MISSING", buf, 6);
  EXPECT_EQ(ps2phase, PS2C_ERROR);
}

TEST_F(CardDriver, FormatWaitsForAPendingCheckAndRefusesWhileWriting) {
  WriteText("/OLD", "x");
  EXPECT_EQ(Polls(2), (std::vector<int>{0, 5}));  // an information request is pending
  EXPECT_EQ(PS2C_Format(), 1);
  EXPECT_EQ(ps2inserted, 1);  // the check was finished first
  EXPECT_EQ(Polls(4), (std::vector<int>{1, 2, 0, 5}));
  EXPECT_FALSE(PS2C_IsFile("/OLD"));
  char data[] = "d";
  PS2C_WriteFile("/NEW", data, 1);
  // A refusal returns the running phase, 7, and a start returns 1. Both are non-zero, so a caller
  // has to compare with 1.
  EXPECT_EQ(PS2C_Format(), 7);
  EXPECT_EQ(PS2C_Unformat(), 7);
  EXPECT_EQ(Polls(3), (std::vector<int>{7, 8, 0}));
  EXPECT_EQ(PS2C_Unformat(), 1);
  EXPECT_EQ(Polls(3), (std::vector<int>{3, 4, 0}));
  EXPECT_EQ(Polls(3), (std::vector<int>{5, 5, 0}));
  EXPECT_EQ(ps2formatted, 0);
  // Formatting a removed card fails.
  plat::mc_remove();
  // Unlike a write without a card, which fails in the call, a format starts normally and reports
  // the missing card on the second poll.
  EXPECT_EQ(PS2C_Format(), 1);
  EXPECT_EQ(Polls(3), (std::vector<int>{1, 11, 0}));
  EXPECT_EQ(ps2result, sceMcResNoCard);
  PS2C_Cancel();
}

TEST_F(CardDriver, ImmediateOperations) {
  testutil::debug_capture();
  EXPECT_EQ(PS2C_MakeDir("/ZAVURE-27381"), 1);
  EXPECT_EQ(PS2C_MakeDir("/ZAVURE-27381"), 0);  // exists
  EXPECT_EQ(PS2C_IsDir("/ZAVURE-27381"), 1);
  EXPECT_EQ(PS2C_IsDir("/NOPE"), 0);
  std::string out = testutil::debug_text();
  // The code -4 stands behind both an existing directory in MakeDir and a missing one in IsDir, so
  // its meaning depends on the call.
  EXPECT_EQ(out, "MakeDir result: 0\nMakeDir result: -4\nIsDir result: 0\nIsDir result: -4\n");
  EXPECT_STREQ(ps2lastpath, "/");
  WriteText("/ZAVURE-27381/ZUVO_ANN", std::string(384, 's'));
  EXPECT_EQ(PS2C_GetSize("/ZAVURE-27381/ZUVO_ANN"), 384);
  EXPECT_EQ(PS2C_GetSize("/ZAVURE-27381/ZUVO_BOB"), 0);
  EXPECT_EQ(PS2C_IsFile("/ZAVURE-27381/ZUVO_ANN"), 1);
  EXPECT_EQ(PS2C_IsFile("/ZAVURE-27381"), 0);
  EXPECT_EQ(PS2C_ChangeDir("/ZAVURE-27381"), 1);
  EXPECT_EQ(PS2C_IsFile("ZUVO_ANN"), 1);
  // A failed change keeps the current directory: the relative delete after it still finds
  // ZUVO_ANN.
  EXPECT_EQ(PS2C_ChangeDir("/NOPE"), 0);
  EXPECT_EQ(PS2C_DeleteFile("ZUVO_ANN"), 1);
  EXPECT_EQ(PS2C_DeleteFile("ZUVO_ANN"), 0);
  EXPECT_EQ(PS2C_ChangeDir("/"), 1);
}

TEST_F(CardDriver, CatalogueReturnsOnlyTheEntriesRead) {
  PS2C_MakeDir("/ZAVURE-27381");
  for (const char *n : {"/ZAVURE-27381/ZUVO_BOB", "/ZAVURE-27381/ZUVO_ANN", "/ZAVURE-27381/TEMP_0"})
    WriteText(n, "x");
  PS2C_MakeDir("/ZAVURE-27381/ZUVO_DIR");
  // The pattern leaves out TEMP_0, and the matches come back in name order, ZUVO_ANN first
  // although ZUVO_BOB was written before it.
  EXPECT_EQ(PS2C_GetCatalog("/ZAVURE-27381/ZUVO_*"), 3);
  int dir = -1;
  EXPECT_STREQ(GetCatalogEntry(0, &dir), "ZUVO_ANN");
  EXPECT_EQ(dir, 0);
  EXPECT_STREQ(GetCatalogEntry(2, &dir), "ZUVO_DIR");
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(GetCatalogEntry(3, &dir), nullptr);  // beyond those read
  EXPECT_EQ(dir, 1);
  dir = 7;
  EXPECT_EQ(GetCatalogEntry(32, &dir), nullptr);
  EXPECT_EQ(GetCatalogEntry(-1, &dir), nullptr);
  EXPECT_EQ(dir, 7);
  // At most 32 entries; an error reads none.
  for (int i = 0; i < 40; i++) WriteText(("/ZAVURE-27381/TEMP_" + std::to_string(i + 10)).c_str(), "t");
  EXPECT_EQ(PS2C_GetCatalog("/ZAVURE-27381/*"), 32);
  EXPECT_NE(GetCatalogEntry(31, &dir), nullptr);
  EXPECT_EQ(PS2C_GetCatalog("/NOPE/*"), -1);
  // The failed call also drops the 32 entries read before it, so index 0 no longer answers.
  EXPECT_EQ(GetCatalogEntry(0, &dir), nullptr);
}

TEST_F(CardDriver, CatalogueFinishesARunningWriteWithoutLosingItsResult) {
  char data[] = "abc";
  PS2C_WriteFile("/W", data, 3);
  EXPECT_EQ(PS2C_GetCatalog("/*"), 1);
  // The 7 of a plain write is missing because the catalogue call waited for the end, but 8 is
  // still shown for one poll, so code watching for the finished write does not miss it.
  EXPECT_EQ(Polls(2), (std::vector<int>{8, 0}));
  EXPECT_EQ(HostText("W"), "abc");
}

}  // namespace

}  // namespace ps2mc_test
}  // namespace
