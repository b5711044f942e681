// The GIF: PACKED, REGLIST and IMAGE packets on the three paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gs_test_util.h"
#include "platform/ee/trace.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

namespace {
namespace gif_test {

using namespace plat;

namespace {

// Each test builds GIF packets from these quadwords, a tag first and then its data, and feeds them
// to gif_write on a path. It then checks what arrived: register values through gs_reg, pixels, or
// the trace text. Most tests collect their quadwords in the shared packet vector, which they must
// clear first because it outlives a test, and gstest::setup comes before anything is written.
struct Q {
  uint64_t lo, hi;
};

std::vector<Q> packet;
void add(uint64_t lo, uint64_t hi) { packet.push_back(Q{lo, hi}); }
// The first argument lands in the low half: words(1, 2) is 0x0000000200000001.
uint64_t words(uint32_t a, uint32_t b) { return (uint64_t)a | ((uint64_t)b << 32); }
uint32_t fbits(float f) { return __builtin_bit_cast(uint32_t, f); }

TEST(Gif, PackedRegistersDecodeToTheirGsRegisters) {
  gstest::setup();
  packet.clear();
  // The register list is read from its lowest digit up: 2 is ST, 1 RGBAQ, 4 XYZF2, and so on to 3
  // for UV.
  add(gif_tag(1, 1, 1, GS_PRIM_TRI | GS_PRIM_TME, GIF_PACKED, 6), 0x3A5412);  // ST RGBAQ XYZF2 XYZ2 FOG UV
  // The third word is Q. It shows up only in the RGBAQ register, so ST has to come before RGBAQ in
  // the list for the 2.0f expected below.
  add(words(fbits(0.25f), fbits(0.5f)), words(fbits(2.0f), 0));                  // ST with Q
  add(words(10, 20), words(30, 40));                                              // RGBAQ
  add(words(0x1234, 0x5678), words(0xABCDEF << 4, (0x77u << 4)));                 // XYZF2, no ADC
  add(words(0x1111, 0x2222), words(0x99999999u, 0));                              // XYZ2
  add(0, words(0, 0x42u << 4));                                                   // FOG
  add(words(0x3FFF, 0x1234), 0);                                                  // UV
  EXPECT_TRUE(gif_write(3, packet.data(), packet.size()));
  EXPECT_EQ(gs_reg(GS_PRIM), (uint64_t)(GS_PRIM_TRI | GS_PRIM_TME));
  EXPECT_EQ(gs_reg(GS_ST), words(fbits(0.25f), fbits(0.5f)));
  EXPECT_EQ(gs_reg(GS_RGBAQ), gs_rgbaq(10, 20, 30, 40, 2.0f));
  EXPECT_EQ(gs_reg(GS_XYZF2), gs_xyzf(0x1234, 0x5678, 0xABCDEF, 0x77));
  EXPECT_EQ(gs_reg(GS_XYZ2), gs_xyz(0x1111, 0x2222, 0x99999999u));
  EXPECT_EQ(gs_reg(GS_FOG), 0x42ull << 56);
  EXPECT_EQ(gs_reg(GS_UV), gs_uv(0x3FFF, 0x1234));
}

TEST(Gif, AdcBitTurnsAVertexIntoANoKickWrite) {
  for (uint32_t adc : {1u, 0u}) {
    gstest::setup();
    packet.clear();
    add(gif_tag(2, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
    add(gs_prim(GS_PRIM_TRI, 0), GS_PRIM);
    add(gs_rgbaq(7, 7, 7, 7), GS_RGBAQ);
    add(gif_tag(3, 1, 0, 0, GIF_PACKED, 1), GIF_REG_XYZF2);
    add(words(0, 0), words(0, 0));
    add(words(16 << 4, 0), words(0, 0));
    add(words(0, 16 << 4), words(0, adc << 15));  // bit 111: ADC
    gif_write(3, packet.data(), packet.size());
    // Pixel (2, 2) lies inside the triangle (0,0), (16,0), (0,16). With ADC set the third vertex
    // draws nothing, so the pixel keeps its 0.
    EXPECT_EQ(gstest::px(2, 2), adc ? 0u : 0x07070707u) << "adc " << adc;
    EXPECT_EQ(gs_reg(adc ? GS_XYZF3 : GS_XYZF2), gs_xyzf(0, 16 << 4, 0, 0));
  }
}

TEST(Gif, AddressDataAndNopAndReglistWithPadding) {
  gstest::setup();
  packet.clear();
  add(gif_tag(2, 0, 0, 0, GIF_PACKED, 2), 0xFE);  // A+D, NOP
  add(0x123, GS_FOGCOL);
  add(0xFFFF, 0xFFFF);  // NOP: ignored
  add(0x456, GS_DIMX);
  add(0, 0);
  // REGLIST: 3 loops of 1 register, the last half is padding.
  add(gif_tag(3, 1, 0, 0, GIF_REGLIST, 1), GIF_REG_RGBAQ);
  // REGLIST packs two registers into a quadword, so three loops take two quadwords and leave
  // 0xDEAD over. Were it written, RGBAQ would not end as the third colour.
  add(gs_rgbaq(1, 1, 1, 1), gs_rgbaq(2, 2, 2, 2));
  add(gs_rgbaq(3, 3, 3, 3), 0xDEAD);
  EXPECT_TRUE(gif_write(2, packet.data(), packet.size()));
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0x123u);
  EXPECT_EQ(gs_reg(GS_DIMX), 0x456u);
  EXPECT_EQ(gs_reg(GS_RGBAQ), gs_rgbaq(3, 3, 3, 3));
  EXPECT_FALSE(gif_path_busy(2));
}

TEST(Gif, ImageDataSpansSeveralTagsAndArrivesInPieces) {
  gstest::setup();
  packet.clear();
  add(gif_tag(4, 0, 0, 0, GIF_PACKED, 1), GIF_REG_AD);
  add(gs_bitbltbuf(0, 0, 0, 100, 1, PSMCT32), GS_BITBLTBUF);
  add(gs_trxpos(0, 0, 0, 0, 0), GS_TRXPOS);
  add(gs_trxreg(4, 3), GS_TRXREG);
  // This write starts the transfer, so it follows the three that describe it. 4 x 3 pixels of 32
  // bits are three quadwords, split 2 + 1 over the two IMAGE tags.
  add(0, GS_TRXDIR);
  add(gif_tag(2, 0, 0, 0, GIF_IMAGE, 0), 0);
  add(words(1, 2), words(3, 4));
  add(words(5, 6), words(7, 8));
  add(gif_tag(1, 1, 0, 0, GIF_IMAGE, 0), 0);
  add(words(9, 10), words(11, 12));
  // Fed one quadword at a time: the parser keeps its place.
  for (size_t i = 0; i < packet.size(); i++) {
    bool end = gif_write(3, &packet[i], 1);
    EXPECT_EQ(end, i + 1 == packet.size());
    // Quadword 6 is the first of the two that the IMAGE tag at 5 announces, so the path is in the
    // middle of a tag.
    if (i == 6) {
      EXPECT_TRUE(gif_path_busy(3));
    }
  }
  for (int i = 0; i < 12; i++) EXPECT_EQ(gs_read_pixel(PSMCT32, 100, 1, i % 4, i / 4), (uint32_t)(i + 1));
}

TEST(Gif, PathsKeepTheirOwnPlaceAndTheTraceShowsTags) {
  gstest::setup();
  trace_capture(true);
  // Drops whatever was captured before, so that the text searched below comes from this test.
  trace_take();
  // The tag announces two loops but only one follows; a2 brings the other without a tag, and is
  // taken as data only if path 1 remembers where it stopped.
  Q a[2] = {{gif_tag(2, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD}, {0x11, GS_FOGCOL}};
  Q b[2] = {{gif_tag(1, 1, 0, 0, GIF_PACKED, 1), GIF_REG_AD}, {0x22, GS_DIMX}};
  Q a2 = {0x33, GS_FOGCOL};
  EXPECT_FALSE(gif_write(1, a, 2));
  EXPECT_TRUE(gif_write(2, b, 2));  // another path between the two halves
  EXPECT_TRUE(gif_write(1, &a2, 1));
  EXPECT_EQ(gs_reg(GS_FOGCOL), 0x33u);
  EXPECT_EQ(gs_reg(GS_DIMX), 0x22u);
  std::string t = trace_take();
  trace_capture(false);
  EXPECT_NE(t.find("gif: path1 tag nloop=2 eop=1"), std::string::npos) << t;
  EXPECT_NE(t.find("gs: FOGCOL 0000000000000033"), std::string::npos) << t;
}

}  // namespace

}  // namespace gif_test
}  // namespace
