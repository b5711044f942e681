// The world tree of the "logic" fixture level, shared by the engine's logic
// tests (which log the events with their own act class) and the run of the
// program (which marks them in the storage, visible on its trace). Each
// user says how an event is shown; the tree around the events is the same.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "VK/simulate.h"
#include "tools/lib/templatewriter.h"

// A brick record with its flags and, when given, a translation.
inline TemplateWriter &PlacedBrick(TemplateWriter &t, const char *chunk, const char *cls, int32_t id, int32_t flags,
                                   float x = 0, float y = 0, float z = 0) {
  t.brick(chunk, cls, id).prop("VKBrick", "m_nFlags").i32(flags);
  if (x != 0 || y != 0 || z != 0) t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z});
  return t;
}

// How the user of the tree shows its events.
struct LogicWorldActs {
  // Writes the complete record of event act `id` with these act flags:
  // [103] (flags 2, active with the level) and the fired [102], [122],
  // [123], [135] and [153] (flags 0).
  std::function<void(TemplateWriter &, int32_t id, int32_t flags)> event;
  // Class of the cycler's three children [132] to [134].
  const char *cycled = "VKBrick";
  // Writes the complete record of [143], fired when the path follower finishes.
  std::function<void(TemplateWriter &)> pathFinished;
  // Writes more children of the root after the others (may be empty).
  std::function<void(TemplateWriter &)> more;
};

// The world tree (ids in brackets):
//   VKBrick [1]
//     VKBrick [100]: VKActivate [101] timer 2, action [102], deactivation [103] (active)
//     VKBrick [110]: VKControl [111]: control 1 hides brick [112] alone in a random frame 1..4,
//       control 2 hides brick [114] with its subtree in a random frame 2..5;
//       children VKBrick [112] > [113], VKBrick [114] > [115]
//     VKCounter [120] 0 -> terminal 3, over [122], else [123]: VKCount [121] step 1, not once
//     VKBrick [130]: VKNextChild [131] two passes, finish [135]; children [132] [133] [134]
//     VKPath [140] at (100, 0, 0): (0, 0, 0) (10, 0, 0) (10, 0, 10), open
//     VKBrick [141] at (5, 5, 5): VKGoPath [142] 10 steps over [140], finish [143]
//     VKSpline [150]: closed square of side 10, key times 0, 0.25, 0.5, 0.75
//     VKBrick [151]: VKGoSplinePlus [152] 10 steps, looping, trigger at 0.5 fires [153]
//     (then what `more` adds)
inline void WriteLogicWorld(TemplateWriter &t, const LogicWorldActs &a) {
  PlacedBrick(t, "BRTR", "VKBrick", 1, 0x32).body();

  PlacedBrick(t, "CHBR", "VKBrick", 100, 0x32).body();
  t.act("VKActivate", 101).prop("VKAct", "m_nFlags").i32(2).prop("VKActivate", "m_Timer").i32(2);
  t.prop("VKActivate", "m_Action1").i32(102).prop("VKActivate", "m_Deact1").i32(103).end();
  a.event(t, 102, 0);
  a.event(t, 103, 2);
  t.end();

  PlacedBrick(t, "CHBR", "VKBrick", 110, 0x32).body();
  t.act("VKControl", 111).prop("VKAct", "m_nFlags").i32(2);
  t.prop("VKControl", "m_Ctrl1").control(VKCTRL_RENDER_OBJECT | VKCTRL_HIDE, 1, 4);
  t.prop("VKControl", "m_List1").ints({112});
  t.prop("VKControl", "m_Ctrl2").control(VKCTRL_RENDER_OBJECT | VKCTRL_RENDERTREE | VKCTRL_HIDE, 2, 5);
  t.prop("VKControl", "m_List2").ints({114}).end();
  PlacedBrick(t, "CHBR", "VKBrick", 112, 0x32).body();
  PlacedBrick(t, "CHBR", "VKBrick", 113, 0x32).body().end().end();
  PlacedBrick(t, "CHBR", "VKBrick", 114, 0x32).body();
  PlacedBrick(t, "CHBR", "VKBrick", 115, 0x32).body().end().end();
  t.end();

  PlacedBrick(t, "CHBR", "VKCounter", 120, 0x32).prop("VKCounter", "m_nTerminal").real(3);
  t.prop("VKCounter", "m_OnOver").i32(122).prop("VKCounter", "m_OnElse").i32(123).body();
  t.act("VKCount", 121).prop("VKAct", "m_nFlags").i32(2).prop("VKCount", "m_nStep").real(1);
  t.prop("VKCount", "m_bOnce").i32(0).end();
  a.event(t, 122, 0);
  a.event(t, 123, 0);
  t.end();

  PlacedBrick(t, "CHBR", "VKBrick", 130, 0x32).body();
  t.act("VKNextChild", 131).prop("VKAct", "m_nFlags").i32(2).prop("VKNextChild", "m_count").i32(2);
  t.prop("VKNextChild", "m_OnFinish").i32(135).end();
  a.event(t, 135, 0);
  for (int32_t id : {132, 133, 134}) PlacedBrick(t, "CHBR", a.cycled, id, 0x32).body().end();
  t.end();

  PlacedBrick(t, "CHBR", "VKPath", 140, 0x32, 100, 0, 0);
  t.prop("VKPath", "m_Points").vects({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}).body().end();
  PlacedBrick(t, "CHBR", "VKBrick", 141, 0x32, 5, 5, 5).body();
  t.act("VKGoPath", 142).prop("VKAct", "m_nFlags").i32(2).prop("VKGoPath", "m_nStep").i32(10);
  t.prop("VKGoPath", "m_idPath").i32(140).prop("VKGoPath", "m_OnFinish").i32(143).end();
  a.pathFinished(t);
  t.end();

  PlacedBrick(t, "CHBR", "VKSpline", 150, 0x32);
  std::vector<TemplateWriter::SplineKey> keys(4);
  const TemplateWriter::Vec3 square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  for (int k = 0; k < 4; k++) {
    keys[k].pos = square[k];
    keys[k].time = 0.25f * (float)k;
  }
  t.prop("VKSpline", "m_Points").spline(1, keys).body().end();
  PlacedBrick(t, "CHBR", "VKBrick", 151, 0x32).body();
  t.act("VKGoSplinePlus", 152).prop("VKAct", "m_nFlags").i32(2).prop("VKGoSpline", "m_nStep").i32(10);
  t.prop("VKGoSpline", "m_bLoop").i32(1).prop("VKGoSpline", "m_idSpline").i32(150);
  t.prop("VKGoSplinePlus", "m_Time1").real(0.5f).prop("VKGoSplinePlus", "m_Activate1").i32(153).end();
  a.event(t, 153, 0);
  t.end();

  if (a.more) a.more(t);
  t.end();
}
