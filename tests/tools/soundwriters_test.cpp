/*
 * Checks the sound writers byte by byte against the formats they produce: ADPCM samples, VAG
 * files, SAB banks and stream files. An ADPCM block is 16 bytes and decodes to 28 samples, and the
 * expected sizes and offsets build on that ratio. Tones made here go through the writers, and the
 * result is decoded again, compared with a direct encoder call or read at fixed offsets. Music
 * banks and streams also go through the plat parsers, so writer and reader must agree on one
 * layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sound/soundfiles.h"
#include "platform/spu/adpcm.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/streamwriter.h"
#include "tools/lib/vagwriter.h"

namespace {
namespace soundwriters_test {

namespace {

// The top byte is widened before its shift because a uint8_t promotes to a signed int, where 0x80
// or more moved up 24 bits would reach the sign bit.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint32_t be32(const std::vector<uint8_t> &b, size_t at) {
  return (uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// One history runs through all blocks, so they must be decoded in order from the first. The result
// includes the last block's padding: 100 samples encode to 4 blocks and come back as 112.
std::vector<int16_t> decode_all(const std::vector<uint8_t> &adpcm) {
  std::vector<int16_t> out(adpcm.size() / 16 * 28);
  plat::AdpcmHistory h;
  for (size_t b = 0; b < adpcm.size() / 16; b++) plat::adpcm_decode_block(adpcm.data() + 16 * b, h, out.data() + 28 * b);
  return out;
}

// The amplitude must stay within 32767 to survive the cast. A cycles_per_sample of 0.005 gives a
// period of 200 samples, 0.2 one of 5.
std::vector<int16_t> wave(size_t n, double cycles_per_sample, double amplitude) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; i++) out[i] = (int16_t)std::lround(amplitude * std::sin(6.283185307179586 * cycles_per_sample * (double)i));
  return out;
}

TEST(AdpcmEncoder, DecodesCloseToTheInputAndTheSameEveryTime) {
  struct Case {
    const char *what;
    std::vector<int16_t> pcm;
    double max_rms;  // error allowed, in sample units
  } cases[] = {
      {"low tone", wave(2000, 0.005, 20000), 40},
      {"high tone (about 30 dB)", wave(2000, 0.2, 12000), 400},
      {"quiet tone", wave(2000, 0.01, 30), 1.0},
      {"silence", std::vector<int16_t>(100, 0), 0},
      {"full-scale square", [] {
         std::vector<int16_t> v(560);
         // Runs of 40 samples against blocks of 28 move the jumps about within the blocks: sample
         // 40 is 12 into block 1, sample 80 is 24 into block 2.
         for (size_t i = 0; i < v.size(); i++) v[i] = (i / 40) % 2 ? 32767 : -32768;
         return v;
       }(), 3000},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> a = tools::adpcm_encode(c.pcm.data(), c.pcm.size());
    // Rounds up to whole blocks: 2000 samples take 72 blocks, or 1152 bytes.
    EXPECT_EQ(a.size(), (c.pcm.size() + 27) / 28 * 16) << c.what;
    EXPECT_EQ(a, tools::adpcm_encode(c.pcm.data(), c.pcm.size())) << c.what;
    std::vector<int16_t> d = decode_all(a);
    double err = 0;
    // The difference can reach 65535, whose square does not fit an int, so the product is taken in
    // double.
    for (size_t i = 0; i < c.pcm.size(); i++) err += (double)(d[i] - c.pcm[i]) * (d[i] - c.pcm[i]);
    EXPECT_LE(std::sqrt(err / (double)c.pcm.size()), c.max_rms) << c.what;
    for (size_t i = c.pcm.size(); i < d.size(); i++) EXPECT_NEAR(d[i], 0, 2000) << c.what << ": padding " << i;
  }
}

TEST(AdpcmEncoder, FlagsMarkTheEndTheLoopAndFreshBlocks) {
  std::vector<int16_t> pcm = wave(28 * 5, 0.03, 9000);
  std::vector<uint8_t> once = tools::adpcm_encode(pcm.data(), pcm.size());
  tools::AdpcmOptions loop;
  // Sample 61 lies inside block 2 (samples 56 to 83). Flags belong to whole blocks, so the loop
  // mark is expected on that block.
  loop.loop_start = 28 * 2 + 5;
  std::vector<uint8_t> looped = tools::adpcm_encode(pcm.data(), pcm.size(), loop);
  tools::AdpcmOptions bare;
  bare.end_flags = false;
  bare.fresh_blocks = {0, 3};
  std::vector<uint8_t> stream = tools::adpcm_encode(pcm.data(), pcm.size(), bare);
  for (int b = 0; b < 5; b++) {
    EXPECT_EQ(once[16 * b + 1], b == 4 ? plat::ADPCM_FLAG_END : 0) << b;
    uint8_t want = b == 2 ? plat::ADPCM_FLAG_LOOP_START : b == 4 ? plat::ADPCM_FLAG_END | plat::ADPCM_FLAG_REPEAT : 0;
    EXPECT_EQ(looped[16 * b + 1], want) << b;
    EXPECT_EQ(stream[16 * b + 1], 0) << b;
  }
  // The high four bits of a block's first byte choose its prediction filter, and filter 0 uses no
  // earlier samples.
  EXPECT_EQ(stream[0] >> 4, 0);
  EXPECT_EQ(stream[3 * 16] >> 4, 0);
  EXPECT_NE(once[3 * 16] >> 4, 0) << "a tone block predicts from history when it may";
  EXPECT_EQ(tools::adpcm_encode(nullptr, 0).size(), 16u) << "an empty sample is one silent block";
}

TEST(VagWriter, HeaderIsTheBigEndianVagLayout) {
  std::vector<int16_t> pcm = wave(100, 0.02, 5000);
  std::vector<uint8_t> vag = tools::make_vag(pcm, 22050, "a_rather_long_sample_name");
  // 100 samples fill 4 blocks behind the 48-byte header; the length stored at 12 counts only those
  // 64 bytes.
  ASSERT_EQ(vag.size(), 48u + 4 * 16);
  EXPECT_EQ(std::string(vag.begin(), vag.begin() + 4), "VAGp");
  EXPECT_EQ(be32(vag, 4), 0x20u);
  EXPECT_EQ(be32(vag, 12), 64u);
  EXPECT_EQ(be32(vag, 16), 22050u);
  EXPECT_EQ(std::string((const char *)vag.data() + 32, 16), "a_rather_long_sa");
  // The console sound system's pitch: the rate byte-swapped from the
  // stored word, << 12, / 48000.
  uint32_t stored;
  std::memcpy(&stored, vag.data() + 16, 4);
  uint32_t rate = __builtin_bswap32(stored);
  // 22050 * 4096 / 48000 is 1881.6, and the integer division drops the fraction.
  EXPECT_EQ((rate << 12) / 48000, 1881u);
  EXPECT_EQ(std::vector<uint8_t>(vag.begin() + 48, vag.end()), tools::adpcm_encode(pcm.data(), pcm.size()));
}

TEST(SabWriter, RecordsFollowTheBankLayout) {
  tools::SabBank fx;
  tools::SabObject o;
  o.volume = 80;
  o.variance = -3;
  o.loop = 1;
  o.fxsend = 4;
  o.falloff = 5;
  o.e_freq = 0x12345678;
  o.e_depth = 6;
  o.m_tidx = 7;
  o.mode = (int8_t)0x82;
  o.data = {1, 0};
  fx.objects = {o, tools::SabObject()};
  fx.samples = {{1, 2, 3}, {}};
  std::vector<uint8_t> b = tools::sab_file(fx);
  // Kind byte, object count, two 33-byte records, sample count, then each sample behind its own
  // length. The empty sample still takes its 4 length bytes.
  ASSERT_EQ(b.size(), 1 + 4 + 2 * 33 + 4 + (4 + 3) + 4u);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(le32(b, 1), 2u);
  const std::vector<uint8_t> rec(b.begin() + 5, b.begin() + 5 + 33);
  // The -3 is stored as 0xFD and e_freq low byte first. Byte 12 counts the data bytes, which start
  // at byte 13.
  EXPECT_EQ(std::vector<uint8_t>(rec.begin(), rec.begin() + 15),
            (std::vector<uint8_t>{80, 0xFD, 1, 4, 5, 0x78, 0x56, 0x34, 0x12, 6, 7, 0x82, 2, 1, 0}));
  EXPECT_EQ(b[5 + 33 + 11], 0x01) << "default mode: normal effect";
  EXPECT_EQ(le32(b, 5 + 66), 2u);
  EXPECT_EQ(le32(b, 5 + 66 + 4), 3u);
  EXPECT_EQ(b[5 + 66 + 8], 1);
  EXPECT_EQ(le32(b, 5 + 66 + 11), 0u);

  std::vector<uint8_t> m = tools::sab_file(tools::music_bank({"one.str", std::string(50, 'x')}));
  // A music bank puts its names, in 50-byte fields, before the objects: the object count is at 5 +
  // 100 = 105 and the records start at 109.
  ASSERT_EQ(m.size(), 1 + 4 + 2 * 50 + 4 + 2 * 33u);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(le32(m, 1), 2u);
  EXPECT_EQ(std::string((const char *)m.data() + 5), "one.str");
  EXPECT_EQ(m[5 + 7], 0);
  EXPECT_EQ(le32(m, 105), 2u);
  EXPECT_EQ(m[109 + 33 + 11], 0x08) << "music stream object";
  EXPECT_EQ(m[109 + 33 + 12], 1);
  EXPECT_EQ(m[109 + 33 + 13], 1) << "object 1 names stream 1";
  plat::MusicBank parsed;
  ASSERT_TRUE(plat::parse_music_bank(m.data(), m.size(), parsed));
  // A name of 50 characters fills its field with no closing zero, so the parser must stop at the
  // field's width.
  EXPECT_EQ(parsed.names[1], std::string(50, 'x'));
  EXPECT_EQ(parsed.object_entry, (std::vector<int>{0, 1}));
  EXPECT_FALSE(plat::parse_music_bank(b.data(), b.size(), parsed)) << "an effect bank";

  EXPECT_THROW(tools::sab_file(tools::music_bank({std::string(51, 'x')})), std::invalid_argument);
  tools::SabBank many;
  many.objects.push_back(tools::SabObject());
  // A record has 13 bytes before its data, which leaves room for 20 of its 33; a 21st is refused,
  // not cut off.
  many.objects[0].data.assign(21, 0);
  EXPECT_THROW(tools::sab_file(many), std::invalid_argument);
}

TEST(StreamWriter, HeaderAndBlocksFollowTheStreamLayout) {
  std::vector<int16_t> l = wave(300, 0.01, 8000), r = wave(300, 0.02, 4000);
  std::vector<uint8_t> f = tools::stream_file({l, r}, 32000, 100);
  // 300 samples round up to 11 blocks per channel. Sample 100 falls in block 3 (84 to 111), the
  // loop block stored at 20.
  ASSERT_EQ(f.size(), 32 + 2 * 11 * 16u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "ZSTR");
  EXPECT_EQ(le32(f, 4), 1u);
  EXPECT_EQ(le32(f, 8), 32000u);
  EXPECT_EQ(le32(f, 12), 2u);
  EXPECT_EQ(le32(f, 16), 11u);
  EXPECT_EQ(le32(f, 20), 3u);
  EXPECT_EQ(f[32 + 3 * 16] >> 4, 0) << "the loop block is coded on its own";
  EXPECT_EQ(f[32 + 11 * 16 + 3 * 16] >> 4, 0);
  plat::StreamHeader h;
  ASSERT_TRUE(plat::parse_stream_header(f.data(), f.size(), f.size(), h));
  // Channels lie one after the other, so block 2 of channel 1 is 11 + 2 = 13 blocks past the
  // header.
  EXPECT_EQ(h.block_offset(1, 2), 32u + 13 * 16);
  std::vector<uint8_t> right(f.begin() + 32 + 11 * 16, f.end());
  tools::AdpcmOptions o;
  o.end_flags = false;
  o.fresh_blocks = {3};
  EXPECT_EQ(right, tools::adpcm_encode(r.data(), r.size(), o));
  EXPECT_THROW(tools::stream_file({l, wave(299, 0.01, 1)}, 48000), std::invalid_argument);
  EXPECT_THROW(tools::stream_file({}, 48000), std::invalid_argument);
  // 308 is 11 * 28, the first sample beyond the last block.
  EXPECT_THROW(tools::stream_file({l}, 48000, 308), std::invalid_argument);
}

TEST(StreamWriter, ReaderRefusesBrokenHeaders) {
  // 280 samples make exactly 10 blocks, so the file is 32 + 160 = 192 bytes. Loop block 10 is
  // therefore the first out of range, and 11 blocks would need 208 bytes.
  std::vector<uint8_t> good = tools::stream_file({wave(280, 0.01, 1000)}, 44100);
  struct Case {
    const char *what;
    size_t at;
    uint32_t value;
    int64_t size_change;
  } cases[] = {
      {"magic", 0, 0x52545359, 0},   {"version", 4, 2, 0},     {"rate 0", 8, 0, 0},
      {"rate too high", 8, 192001, 0}, {"no channels", 12, 0, 0}, {"three channels", 12, 3, 0},
      {"no blocks", 16, 0, 0},       {"loop past the end", 20, 10, 0}, {"blocks past the file", 16, 11, 0},
      {"file cut short", 0, 0x52545a5a, -1},
  };
  plat::StreamHeader h;
  ASSERT_TRUE(plat::parse_stream_header(good.data(), good.size(), good.size(), h));
  EXPECT_EQ(h.rate, 44100u);
  for (const Case &c : cases) {
    std::vector<uint8_t> f = good;
    // A case with a size change ignores its value: the bytes stay whole, and only the file size
    // told to the parser shrinks.
    if (c.size_change == 0) {
      for (int i = 0; i < 4; i++) f[c.at + i] = (uint8_t)(c.value >> (8 * i));
    }
    uint64_t size = (uint64_t)((int64_t)f.size() + c.size_change);
    EXPECT_FALSE(plat::parse_stream_header(f.data(), f.size(), size, h)) << c.what;
  }
  EXPECT_FALSE(plat::parse_stream_header(good.data(), 31, good.size(), h)) << "header cut short";
}

}  // namespace

}  // namespace soundwriters_test
}  // namespace
