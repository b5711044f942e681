// Death tests of fatal stops that print on the debug output (stdout): the
// child sends stdout to stderr, where the death-test matcher looks.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#define EXPECT_DEBUG_EXIT(statement, status, text) \
  EXPECT_EXIT(                                     \
      {                                            \
        ::dup2(2, 1);                              \
        statement;                                 \
      },                                           \
      ::testing::ExitedWithCode(status), ::testing::HasSubstr(text))
