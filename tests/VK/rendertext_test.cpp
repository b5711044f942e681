// The render interface's per-frame text and polygon lists and the render
// console.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VK/vkalloc.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "support/debug_exit.h"
#include "tools/lib/chunkwriter.h"

namespace {
namespace rendertext_test {

namespace {

// Records what the text list hands to the renderer.
class TextRecorder : public VKRenderSystem {
 public:
  std::vector<std::pair<int, std::string>> texts;  // (y, text)
  std::vector<int> polys;                          // first int of each
  void RenderText(int, int y, const char *s) override { texts.emplace_back(y, s); }
  void RenderPoly(const int *p) override { polys.push_back(p[0]); }
};

unsigned int used() { return (unsigned int)(VKRenderSystem::m_RenderHeap.p - VKRenderSystem::m_RenderHeap.p0); }

struct RenderText : testing::Test {
  TextRecorder rs;
  void SetUp() override {
    // A fresh console: the lines and the write position of an earlier
    // test's prints would otherwise stay in it.
    delete vkRendCon;
    rs.Init();
    vkRendCon->showmode = 0;  // the console stays out of the list tests
  }
};

}  // namespace

TEST_F(RenderText, StringsAreDrawnInReverseOrderAndEmptiedEachFrame) {
  rs.PutText0(1, 10, "first");
  rs.PutText0(1, 20, "");
  VKRenderSystem__PutText(1, 30, "second %d", 2);
  rs.RenderTextList();
  ASSERT_EQ(rs.texts.size(), 2u) << "an empty string queues nothing";
  EXPECT_EQ(rs.texts[0], std::make_pair(30, std::string("second 2")));
  EXPECT_EQ(rs.texts[1], std::make_pair(10, std::string("first")));
  VKRenderSystem::ClearTemp();
  rs.texts.clear();
  rs.RenderTextList();
  EXPECT_TRUE(rs.texts.empty());
}

TEST_F(RenderText, EntrySizesAndTheFullHeap) {
  rs.PutText0(0, 0, "x");
  EXPECT_EQ(used(), 24u) << "next, x, y and two characters in 8-byte blocks";
  // Fill the heap: what does not fit is dropped.
  std::string line(100, 'a');
  int queued = 1;
  while (used() + 128 <= VKRenderSystem::kRenderHeapSize) {
    rs.PutText0(0, 0, line.c_str());
    queued++;
  }
  unsigned int before = used();
  rs.PutText0(0, 0, line.c_str());
  EXPECT_EQ(used(), before);
  rs.PutText(0, 0, "%s", "short");
  EXPECT_EQ(used(), before) << "the printf form wants 260 free bytes";
  rs.RenderTextList();
  EXPECT_EQ((int)rs.texts.size(), queued);
  EXPECT_EQ(VKRenderSystem__AddPoly(1000), nullptr);
  VKRenderSystem::ClearTemp();
  // A long formatted text is cut where the heap ends.
  std::string big(40000, 'b');
  rs.PutText(0, 0, "%s", big.c_str());
  rs.RenderTextList();
  EXPECT_GT(rs.texts.back().second.size(), 32000u);
  EXPECT_LE(used(), VKRenderSystem::kRenderHeapSize);
}

TEST_F(RenderText, PolygonsComeBeforeTexts) {
  EXPECT_EQ(VKRenderSystem__AddPoly(0), nullptr);
  int *p = VKRenderSystem__AddPoly(3);
  ASSERT_NE(p, nullptr);
  p[0] = 7;
  p[2] = 9;
  VKRenderSystem__AddPoly(1)[0] = 8;
  rs.RenderTextList();
  EXPECT_EQ(rs.polys, (std::vector<int>{8, 7}));
}

TEST_F(RenderText, ConsoleLinesWrapAtSixtyTwoCharacters) {
  VKRenderConsole &c = *vkRendCon;
  EXPECT_EQ(c.cl, 63);
  EXPECT_EQ(c.numl, 25);
  EXPECT_EQ(c.showtl, 5);
  VKRenderConsole__PutText0(std::string(70, 'k').c_str());
  EXPECT_EQ(std::string(c.Line(63)), std::string(62, 'k'));
  EXPECT_EQ(c.cl, 0) << "line 63 wraps to 0";
  EXPECT_EQ(c.cc, 54);
  VKRenderConsole__PutText("done\n");
  VKRenderConsole__PutText0("next");
  c.Render();
  EXPECT_EQ(std::string(c.Line(0)), std::string(8, 'k') + "done");
  EXPECT_EQ(c.lastl, 1) << "a print after a newline starts on a fresh line";
  EXPECT_EQ(std::string(c.Line(1)), "next");
}

TEST_F(RenderText, RecentPrintsShowAtLeastFiveLinesFor128Frames) {
  VKRenderConsole &c = *vkRendCon;
  c.showmode = -1;
  VKRenderConsole__PutText0("a\nb\nc\nd\n");
  for (int i = 0; i < 128; i++) {
    rs.RenderTextList();
    VKRenderSystem::ClearTemp();
  }
  rs.texts.clear();
  rs.RenderTextList();
  EXPECT_TRUE(rs.texts.empty()) << "128 frames after the print";
  // A print of two lines shows five: the three before it too, oldest at the top.
  VKRenderConsole__PutText0("one\ntwo");
  for (int frame = 0; frame < 128; frame++) {
    rs.texts.clear();
    rs.RenderTextList();
    VKRenderSystem::ClearTemp();
    ASSERT_EQ(rs.texts.size(), 5u) << frame;
  }
  // Queued oldest first, so drawn newest first.
  EXPECT_EQ(rs.texts[0], std::make_pair(416 - 16, std::string("two"))) << "the newest line ends above 416";
  EXPECT_EQ(rs.texts[1], std::make_pair(416 - 32, std::string("one")));
  EXPECT_EQ(rs.texts[4], std::make_pair(416 - 80, std::string("b")));
  rs.texts.clear();
  rs.RenderTextList();
  EXPECT_TRUE(rs.texts.empty());
  // Always-on mode shows the last 25 lines (empty ones queue nothing).
  c.showmode = 1;
  rs.RenderTextList();
  ASSERT_EQ(rs.texts.size(), 6u);
  EXPECT_EQ(rs.texts.back(), std::make_pair(416 - 16 * 6, std::string("a")));
}

// ---------------------------------------------------------------------------
// The render-property chunk of a level file.

namespace {

struct PropsFile : VKMemFile {
  explicit PropsFile(const ChunkWriter &w) {
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    std::vector<uint8_t> bytes = w.bytes();
    char *buf = new char[bytes.size()];
    std::memcpy(buf, bytes.data(), bytes.size());
    SetBuffer(buf, (int)bytes.size());
  }
};

// RSPR with the given ARPS records (class id, width, height, version).
ChunkWriter props(std::initializer_list<std::array<int32_t, 4>> records) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1).begin("RSPR");
  w.begin("XTRA").i32(1).end();
  for (const auto &r : records) {
    w.begin("ARPS").i32(r[3]).i32(r[0]).i32(0).i32(r[1]).i32(r[2]);
    w.begin("MORE").i32(5).end();
    w.end();
  }
  w.end();
  return w;
}

void load(VKRenderSystem &rs, const ChunkWriter &w) {
  PropsFile f(w);
  int kind = 0, version = 0, id = 0;
  ASSERT_EQ(f.ReadHeader(kind, version), 1);
  ASSERT_EQ(f.ReadChunkID(id), 1);
  rs.LoadProps(f);
}

}  // namespace

TEST(RenderProps, OnlyThisRenderersRecordSetsTheScreenSize) {
  VKGame game;
  TextRecorder rs;  // class 'VKRS'
  load(rs, props({{VKFourCC("PS2R"), 320, 200, 19981016}}));
  EXPECT_EQ(game.m_ScreenWidth, 0) << "another renderer's record is skipped";
  load(rs, props({{VKFourCC("PS2R"), 320, 200, 19981016}, {VKFourCC("VKRS"), 800, 600, 19981016}}));
  EXPECT_EQ(game.m_ScreenWidth, 800);
  EXPECT_EQ(game.m_ScreenHeight, 600);
}

TEST(RenderPropsDeathTest, WrongVersionIsAFatalLoadError) {
  EXPECT_DEBUG_EXIT(
      {
        TextRecorder rs;
        load(rs, props({{VKFourCC("VKRS"), 1, 1, 19981015}}));
      },
      1, "Load error: Invalid Rendersystem property version.");
}

}  // namespace rendertext_test
}  // namespace
