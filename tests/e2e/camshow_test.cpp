// The camera show through the program: the switch to the show camera, the
// delay and end steps, the old camera back and the show camera deleted, and
// a START press running the skip step instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "e2e/presses.h"
#include "platform/pad/pad.h"

namespace {
namespace camshow_test {

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

std::string Prop(const std::string &text) { return "      prop QVCamShow." + text + "\n"; }

// Camera 2 is the level's camera; the show camera 50 (watched by 51) hangs
// under brick 40. The show (act 60) waits `delay` frames (10) and lasts 30; the lists
// activate the idle activators 70 (after the delay), 71 (at the end) and 72
// (on a skip), which trace their activation.
std::string ShowDisc(int delay = 10) {
  std::string camera =
      "  child VKCamera 50\n    flags 0x32\n    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 0 0 -5\n" +
      Act("VKTestWatch", 51) + "  end\n";
  std::string show = Prop("m_camera id 50") + Prop("m_startdelay int " + std::to_string(delay)) + Prop("m_duration int 30") +
                     Prop("m_toactivateafterdelay ints 70") + Prop("m_toactivateatend ints 71") +
                     Prop("m_toactivateatskipshow ints 72");
  std::string world = fx::World(Brick(40, 5, 0, 0, camera) +
                                Brick(41, 0, 0, 0,
                                      Act("QVCamShow", 60, show) + Act("QVActivator", 70, "", 0) +
                                          Act("QVActivator", 71, "", 0) + Act("QVActivator", 72, "", 0)));
  fx::Records r;
  return fx::Disc("camshow", fx::Level(world, r));
}

int Only(const std::vector<int> &frames) { return frames.size() == 1 ? frames[0] : -1; }

}  // namespace

TEST(CamShow, SwitchesDelaysEndsAndGivesTheCameraBack) {
  ZuvoRun run = RunZuvo(ShowDisc(), {}, 80);
  const int start = Only(FramesOf(run, "QVCamShow camera 50 start"));
  ASSERT_GE(start, 0) << Lines(run.game);
  EXPECT_EQ(Select(run.game, "QVCamShow camera 50 start, last 2 in frame " + std::to_string(start)).size(), 1u);
  EXPECT_EQ(Only(FramesOf(run, "QVCamShow camera 50 delay")), start + 10);
  EXPECT_EQ(Only(FramesOf(run, "QVActivator 70 on")), start + 10);
  EXPECT_EQ(Only(FramesOf(run, "QVCamShow camera 50 end")), start + 40);
  EXPECT_EQ(Only(FramesOf(run, "QVCamShow camera 2 back")), start + 40);
  EXPECT_EQ(Only(FramesOf(run, "QVActivator 71 on")), start + 40);
  EXPECT_TRUE(FramesOf(run, "QVActivator 72 on").empty());
  EXPECT_TRUE(FramesOf(run, "QVCamShow camera 50 skip").empty());
  // The show camera went under the world root keeping its place, and is
  // deleted at the end: its watch traces no later frame.
  std::vector<int> watched = FramesOf(run, "watch 51");
  ASSERT_FALSE(watched.empty());
  EXPECT_LE(watched.back(), start + 41);
  EXPECT_GT(watched.back(), start + 30);
  std::vector<std::string> pos = Select(run.game, "watch 51 frame " + std::to_string(start + 1) + " pos 5.000 0.000 -5.000");
  EXPECT_EQ(pos.size(), 1u) << Lines(Select(run.game, "watch 51"));
}

TEST(CamShow, StartPressRunsTheSkipStep) {
  const std::string disc = ShowDisc();
  const int start = Only(FramesOf(RunZuvo(disc, {}, 5), "QVCamShow camera 50 start"));
  ASSERT_GE(start, 0);
  Presses p(start + 20);
  p.Tap(plat::PAD_START);
  ZuvoRun run = RunZuvo(disc, {"--input", p.Save(disc)}, 80);
  const int skip = Only(FramesOf(run, "QVCamShow camera 50 skip"));
  ASSERT_GE(skip, 0) << Lines(run.game);
  EXPECT_GE(skip, start + 20);
  EXPECT_LE(skip, start + 21);
  EXPECT_EQ(Only(FramesOf(run, "QVCamShow camera 2 back")), skip);
  EXPECT_EQ(Only(FramesOf(run, "QVActivator 72 on")), skip);
  EXPECT_TRUE(FramesOf(run, "QVCamShow camera 50 end").empty());
  EXPECT_TRUE(FramesOf(run, "QVActivator 71 on").empty());
  EXPECT_EQ(Only(FramesOf(run, "QVActivator 70 on")), start + 10);
}

TEST(CamShow, NoStartDelayRunsTheDelayListsWithTheStart) {
  ZuvoRun run = RunZuvo(ShowDisc(0), {}, 40);
  const int start = Only(FramesOf(run, "QVCamShow camera 50 start"));
  ASSERT_GE(start, 0) << Lines(run.game);
  EXPECT_EQ(Only(FramesOf(run, "QVCamShow camera 50 delay")), start);
  EXPECT_EQ(Only(FramesOf(run, "QVActivator 70 on")), start);
  EXPECT_EQ(Only(FramesOf(run, "QVCamShow camera 50 end")), start + 30);
}

}  // namespace camshow_test
}  // namespace
