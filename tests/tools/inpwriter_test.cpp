/*
 * Pins down the bytes an input recording is written as, and which repeat counts it refuses.
 */
#include "tools/lib/inpwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {
namespace inpwriter_test {

TEST(InpWriter, RecordsAreEightBytesAndCountTheirFrames) {
  tools::InpWriter inp;
  EXPECT_TRUE(inp.Bytes().empty());
  inp.Record(0, 0x12345678u, {-16384, 16384, 2048, -2048}).Record(255, 0);
  // Axes pack as signed nibbles, in units of 2048: -16384 gives 8 (-8), 16384 stops at 7, -2048
  // gives F.
  EXPECT_EQ(inp.Bytes(), (std::vector<uint8_t>{0, 0x87, 0x1F, 0, 0x78, 0x56, 0x34, 0x12,  //
                                               255, 0, 0, 0, 0, 0, 0, 0}));
  // The first byte is frames less one.
  EXPECT_EQ(inp.Frames(), 1 + 256);
  EXPECT_THROW(inp.Record(256, 0), std::invalid_argument);
  EXPECT_THROW(inp.Record(-1, 0), std::invalid_argument);
  // Refused records append nothing.
  EXPECT_EQ(inp.Bytes().size(), 16u);
}

}  // namespace inpwriter_test
}  // namespace
