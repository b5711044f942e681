#include "VK/diag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/debug_exit.h"

namespace {
namespace diag_test {

TEST(Diag, SprintfFormatsIntoTheSharedBufferAndCutsAt511Characters) {
  char *s = VKDiag__sprintf("%s %d %04x", "abc", -7, 0x2a);
  EXPECT_EQ(s, VKDiag__prnbuf);
  EXPECT_STREQ(s, "abc -7 002a");
  std::string longer(600, 'x');
  s = VKDiag__sprintf("%s", longer.c_str());
  EXPECT_EQ(std::strlen(s), 511u);
  // The next call overwrites the text.
  VKDiag__sprintf("next");
  EXPECT_STREQ(s, "next");
}

TEST(Diag, ErrorPrintsTheTextAndEndsTheProgramWithStatus1) {
  EXPECT_DEBUG_EXIT(VKDiag__errorS("Load error: %s\n", "Bad %s text."), 1, "Load error: Bad %s text.\n");
}

TEST(Diag, ChecksumIsTheReflectedTableWithoutFinalInversion) {
  const char *digits = "123456789";
  // The classic check value 0xCBF43926, not inverted.
  EXPECT_EQ(CKS(digits, 9), ~0xCBF43926u);
  EXPECT_EQ(CKS(digits, 0), 0xFFFFFFFFu);
  EXPECT_EQ(CKS(digits, -5), 0xFFFFFFFFu);
  uint8_t zero = 0;
  EXPECT_EQ(CKS(&zero, 1), (0xFFFFFFFFu >> 8) ^ 0x2D02EF8Du);  // table entry 0xFF
  // Same input, same result: the table is not left in another state.
  EXPECT_EQ(CKS(digits, 9), CKS(digits, 9));
  EXPECT_NE(CKS(digits, 9), CKS(digits, 8));
}

}  // namespace diag_test
}  // namespace
