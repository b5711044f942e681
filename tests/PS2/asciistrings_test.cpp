/*
 * Checks the string helpers of asciistrings.h by feeding them literal cases and comparing the
 * results with values worked out by hand. The tests share no state: tables of cases cover letter
 * case and comparison, local buffers cover searching, copying and replacing. The bounded-copy test
 * fills its buffer with '#' first, so a byte the helper left alone can be told from one it wrote.
 */
#include "PS2/asciistrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
namespace asciistrings_test {

// The cases sit just inside and just outside the letter ranges: '@' and '[' surround A to Z, '`'
// and '{' surround a to z. 0xE9 must come back unchanged in both directions.
TEST(CString, CaseChangesTouchOnlyAsciiLetters) {
  struct Case {
    int in, up, low;
  } cases[] = {{'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'}, {'Z', 'Z', 'z'}, {'@', '@', '@'},
               {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, {0xE9, 0xE9, 0xE9}, {0, 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(C_toupper(c.in), c.up) << c.in;
    EXPECT_EQ(C_tolower(c.in), c.low) << c.in;
  }
}

TEST(CString, SearchesNeverFindTheTerminator) {
  const char *s = "a/b/c";
  EXPECT_EQ(C_strchr(s, '/'), s + 1);
  EXPECT_EQ(C_strrchr(s, '/'), s + 3);
  EXPECT_EQ(C_strchr(s, 'x'), nullptr);
  EXPECT_EQ(C_strrchr(s, 'x'), nullptr);
  EXPECT_EQ(C_strchr(s, 0), nullptr);
  EXPECT_EQ(C_strrchr(s, 0), nullptr);
  // The first write turns "xyx" into "qyx", so the search from the end then finds the remaining x
  // at index 2.
  char m[] = "xyx";
  *C_strchr(m, 'x') = 'q';
  *C_strrchr(m, 'x') = 'r';
  EXPECT_STREQ(m, "qyr");
}

TEST(CString, ComparisonsGiveTheSignedDifference) {
  struct Case {
    const char *a, *b;
    // Bounds the two counted comparisons: with n 2, "abc" and "abd" are equal, and with n 0
    // nothing is compared. Case-blind results subtract upper-case letters, hence 'C' - 'D', and
    // bytes count as signed, so 0xE9 is -23 and sorts below 'A'.
    int n;
    int cmp, icmp, ncmp, nicmp;
  } cases[] = {
      {"abc", "abc", 3, 0, 0, 0, 0},
      {"abc", "abd", 2, 'c' - 'd', 'C' - 'D', 0, 0},
      {"abc", "ab", 5, 'c', 'C', 'c', 'C'},
      {"Abc", "abc", 1, 'A' - 'a', 0, 'A' - 'a', 0},
      {"a\xE9", "a\x41", 9, (signed char)0xE9 - 0x41, (signed char)0xE9 - 0x41, (signed char)0xE9 - 0x41,
       (signed char)0xE9 - 0x41},
      {"xyz", "abc", 0, 'x' - 'a', 'X' - 'A', 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(C_strcmp(c.a, c.b), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(C_stricmp(c.a, c.b), c.icmp) << c.a << " " << c.b;
    EXPECT_EQ(C_strncmp(c.a, c.b, c.n), c.ncmp) << c.a << " " << c.b;
    EXPECT_EQ(C_strnicmp(c.a, c.b, c.n), c.nicmp) << c.a << " " << c.b;
  }
}

TEST(CString, BoundedCopies) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  C_strzcpy(buf, "abcdef", 3);
  EXPECT_STREQ(buf, "abc");
  std::memset(buf, '#', sizeof buf);
  C_strncpy(buf, "abcdef", 3);
  EXPECT_EQ(std::string(buf, 4), "abc#");  // no terminator
  std::memset(buf, '#', sizeof buf);
  C_strncpy(buf, "ab", 5);
  EXPECT_EQ(std::string(buf, 4), std::string("ab\0#", 4));  // terminator within n, no padding
  std::memset(buf, '#', sizeof buf);
  C_strzcpy(buf, "abcdef", 0);
  EXPECT_STREQ(buf, "");
  C_strzcpy(buf, "abc", -4);
  EXPECT_STREQ(buf, "");
  C_strzcpy(buf, "ab", 7);
  EXPECT_STREQ(buf, "ab");
}

TEST(CString, CopyAppendCaseAndReplace) {
  char buf[32];
  EXPECT_EQ(C_strcpy(buf, "Level"), buf);
  C_strcat(buf, "_01.vke");
  EXPECT_STREQ(buf, "Level_01.vke");
  char up[32], low[32];
  C_strucase(up, buf);
  C_strlcase(low, "MiXeD 9[`");
  EXPECT_STREQ(up, "LEVEL_01.VKE");
  EXPECT_STREQ(low, "mixed 9[`");
  C_strucase(buf);
  EXPECT_STREQ(buf, "LEVEL_01.VKE");
  C_strlcase(buf);
  EXPECT_STREQ(buf, "level_01.vke");
  C_strxchr(buf, '_', '/');
  EXPECT_STREQ(buf, "level/01.vke");
  C_strxchr(buf, 0, 'x');  // the terminator stays
  EXPECT_STREQ(buf, "level/01.vke");
}

}  // namespace asciistrings_test
}  // namespace
