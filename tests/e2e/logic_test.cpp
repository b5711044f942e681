// The level logic through the program: the fixture level of the engine's
// logic tests on a disc, its log acts replaced by storage writes, so the
// events show in the level summaries of the trace. Runs of 1 to 6 frames
// show when each event first happened (and, for the counter, which of its
// two outcomes came last); the path follower's finish requests the next
// level, so the level stops in the frame it finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VK/simulate.h"
#include "e2e/zuvorun.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/templatewriter.h"

using namespace e2e;

namespace {

// A brick record with its flags and, when given, a translation.
TemplateWriter &Placed(TemplateWriter &t, const char *chunk, const char *cls, int32_t id, int32_t flags, float x = 0,
                       float y = 0, float z = 0) {
  t.brick(chunk, cls, id).prop("VKBrick", "m_nFlags").i32(flags);
  if (x != 0 || y != 0 || z != 0) t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z});
  return t;
}

// An act that writes `value` under `key` (kept across level changes) each
// time it is activated, then deactivates itself.
TemplateWriter &Mark(TemplateWriter &t, int32_t id, int32_t flags, const char *key, int32_t value) {
  t.act("VKSetStorage", id).prop("VKAct", "m_nFlags").i32(flags).prop("VKSetStorage", "m_Key").text(key);
  return t.prop("VKSetStorage", "m_Type").i32(1).prop("VKSetStorage", "m_Value").i32(value).end();
}

// The world tree (ids in brackets), as the engine's logic fixture has it:
//   VKBrick [1]
//     VKBrick [100]: VKActivate [101] timer 2, action [102], deactivation [103] (active)
//     VKBrick [110]: VKControl [111] hiding [112] and [114] in random frames
//     VKCounter [120] 0 -> terminal 3, over [122], else [123]: VKCount [121] step 1
//     VKBrick [130]: VKNextChild [131] two passes, finish [135]; children [132] [133] [134]
//     VKPath [140] at (100, 0, 0): (0, 0, 0) (10, 0, 0) (10, 0, 10), open
//     VKBrick [141] at (5, 5, 5): VKGoPath [142] 10 steps over [140], finish [143]
//     VKSpline [150]: closed square of side 10, key times 0, 0.25, 0.5, 0.75
//     VKBrick [151]: VKGoSplinePlus [152] 10 steps, looping, trigger at 0.5 fires [153]
// [102], [103], [122], [123], [135] and [153] mark storage; [143] loads "second".
std::vector<uint8_t> LogicLevel() {
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t{trees, classes};
  Placed(t, "BRTR", "VKBrick", 1, 0x32).body();

  Placed(t, "CHBR", "VKBrick", 100, 0x32).body();
  t.act("VKActivate", 101).prop("VKAct", "m_nFlags").i32(2).prop("VKActivate", "m_Timer").i32(2);
  t.prop("VKActivate", "m_Action1").i32(102).prop("VKActivate", "m_Deact1").i32(103).end();
  Mark(t, 102, 0, "Action", 102);
  Mark(t, 103, 2, "Started", 103);
  t.end();

  Placed(t, "CHBR", "VKBrick", 110, 0x32).body();
  t.act("VKControl", 111).prop("VKAct", "m_nFlags").i32(2);
  t.prop("VKControl", "m_Ctrl1").control(VKCTRL_RENDER_OBJECT | VKCTRL_HIDE, 1, 4);
  t.prop("VKControl", "m_List1").ints({112});
  t.prop("VKControl", "m_Ctrl2").control(VKCTRL_RENDER_OBJECT | VKCTRL_RENDERTREE | VKCTRL_HIDE, 2, 5);
  t.prop("VKControl", "m_List2").ints({114}).end();
  Placed(t, "CHBR", "VKBrick", 112, 0x32).body();
  Placed(t, "CHBR", "VKBrick", 113, 0x32).body().end().end();
  Placed(t, "CHBR", "VKBrick", 114, 0x32).body();
  Placed(t, "CHBR", "VKBrick", 115, 0x32).body().end().end();
  t.end();

  Placed(t, "CHBR", "VKCounter", 120, 0x32).prop("VKCounter", "m_nTerminal").real(3);
  t.prop("VKCounter", "m_OnOver").i32(122).prop("VKCounter", "m_OnElse").i32(123).body();
  t.act("VKCount", 121).prop("VKAct", "m_nFlags").i32(2).prop("VKCount", "m_nStep").real(1);
  t.prop("VKCount", "m_bOnce").i32(0).end();
  Mark(t, 122, 0, "Counter", 122);
  Mark(t, 123, 0, "Counter", 123);
  t.end();

  Placed(t, "CHBR", "VKBrick", 130, 0x32).body();
  t.act("VKNextChild", 131).prop("VKAct", "m_nFlags").i32(2).prop("VKNextChild", "m_count").i32(2);
  t.prop("VKNextChild", "m_OnFinish").i32(135).end();
  Mark(t, 135, 0, "Cycled", 135);
  for (int32_t id : {132, 133, 134}) Placed(t, "CHBR", "VKBrick", id, 0x32).body().end();
  t.end();

  Placed(t, "CHBR", "VKPath", 140, 0x32, 100, 0, 0);
  t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}).body().end();
  Placed(t, "CHBR", "VKBrick", 141, 0x32, 5, 5, 5).body();
  t.act("VKGoPath", 142).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_nStep").i32(10);
  t.prop("VKGoPath", "m_idPath").i32(140).prop("VKGoPath", "m_OnFinish").i32(143).end();
  t.act("VKTestLoad", 143).prop("VKAct", "m_nFlags").i32(0).prop("VKTestLoad", "m_FileName").text("second").end();
  t.end();

  Placed(t, "CHBR", "VKSpline", 150, 0x32);
  std::vector<TemplateWriter::SplineKey> keys(4);
  const TemplateWriter::Vec3 square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  for (int k = 0; k < 4; k++) {
    keys[k].pos = square[k];
    keys[k].time = 0.25f * (float)k;
  }
  t.prop("VKSpline", "m_Points").spline(1, keys).body().end();
  Placed(t, "CHBR", "VKBrick", 151, 0x32).body();
  t.act("VKGoSplinePlus", 152).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(10);
  t.prop("VKGoSpline", "m_bLoop").i32(1).prop("VKGoSpline", "m_idSpline").i32(150);
  t.prop("VKGoSplinePlus", "m_Time1").real(0.5f).prop("VKGoSplinePlus", "m_Activate1").i32(153).end();
  Mark(t, 153, 0, "Spline", 153);
  t.end();
  t.end();

  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  classes.write(w);
  w.raw(trees.bytes().data(), trees.bytes().size());
  return w.bytes();
}

const char kConfig[] =
    "#start\n"
    "logic\n"
    "#loader\n"
    "logic\n"
    "#levels\n"
    "Logic:logic\n"
    "Second:second\n";

std::string LogicDisc() {
  std::string dir = MakeDisc("logic", kConfig,
                             "level second\n"
                             "general\n"
                             "world VKWorld 1\n"
                             "  flags 0x12\n"
                             "end\n");
  DiscWriter(dir).level("logic", LogicLevel());
  return dir;
}

// The storage lines of the summary at the level's stop.
std::vector<std::string> StorageAtStop(const ZuvoRun &r) {
  int stop = Find(r.game, "stop logic.VKE");
  std::vector<std::string> out;
  for (int i = stop + 1; stop >= 0 && i < (int)r.game.size() && r.game[i].rfind("storage ", 0) == 0; i++)
    out.push_back(r.game[i]);
  return out;
}

std::string Item(const char *key, int value) {
  return std::string("storage \"") + key + "\" flags 1 value " + std::to_string(value);
}

}  // namespace

// The events of the fixture's golden trace, frame by frame: [103] is
// activated with the level (frame 1); the counter's "else" fires in frames
// 1 and 2, "over" in frames 3 and 4 (bounds included), "else" again from
// frame 5; the timed switch fires its action in frame 3; the spline's
// trigger at 0.5 in frame 5; the cycler finishes its two passes in frame 6;
// the path follower finishes in frame 10, which stops the level there.
TEST(LevelLogic, TheFixtureLevelsEventsComeInTheirFrames) {
  std::string disc = LogicDisc();
  const std::vector<std::string> byFrame[] = {
      {},
      {Item("Started", 103), Item("Counter", 123)},
      {Item("Started", 103), Item("Counter", 123)},
      {Item("Started", 103), Item("Counter", 122), Item("Action", 102)},
      {Item("Started", 103), Item("Counter", 122), Item("Action", 102)},
      {Item("Started", 103), Item("Counter", 123), Item("Action", 102), Item("Spline", 153)},
      {Item("Started", 103), Item("Counter", 123), Item("Action", 102), Item("Spline", 153), Item("Cycled", 135)},
  };
  for (int frames = 1; frames <= 6; frames++) {
    SCOPED_TRACE(frames);
    ZuvoRun r = RunZuvo(disc, {}, frames);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    EXPECT_EQ(Find(r.game, "stop logic.VKE at frame " + std::to_string(frames) + ":"), (int)r.game.size() - 1 -
                                                                                          (int)byFrame[frames].size())
        << Lines(r.game);
    EXPECT_EQ(StorageAtStop(r), byFrame[frames]) << Lines(r.game);
  }
  ZuvoRun r = RunZuvo(disc);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  int stop = Find(r.game, "stop logic.VKE");
  ASSERT_GE(stop, 0) << Lines(r.game);
  EXPECT_EQ(r.game[stop], "stop logic.VKE at frame 10: 0 templates, 0 bricks, 0 acts");
  EXPECT_EQ(StorageAtStop(r), byFrame[6]);
  EXPECT_GT(Find(r.game, "start second.VKE at frame 0", stop), stop) << Lines(r.game);
}
