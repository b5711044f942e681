// The globe at the end of the crystal-core stage: it faces the player; a
// touch stops the player and flies a camera into it (accelerating, then
// braking from half the way), the flares flash and the model fades, and
// the end gives the control back once; touches of a globe that lacks a
// part of its layout are ignored.
#include "GAME/levels/crystalcore/qvglobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvglow.h"
#include "GAME/gametest.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

namespace {
namespace qvglobe_test {

// Count of a substring.
int Count(const std::string &s, const std::string &what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

// The view camera 2 at (0, 0, -100) looking along +z; the stand-in player
// 10/11 at (0, 0, -20); the globe 50 at the origin with its act 51, the
// mark 52 after it, and `children` (the full layout by default: flares 53
// and 54, the model 55, the camera 56).
const char kLayout[] =
    "    child QVFlare 53\n      flags 0x12\n    end\n"
    "    child QVFlare 54\n      flags 0x12\n    end\n"
    "    child VKModel 55\n      flags 0x12\n    end\n"
    "    child VKCamera 56\n      flags 0x10\n    end\n";

std::string GlobeWorld(const std::string &children, bool mark) {
  return "world VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 -100\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -20\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child VKModel 50\n    flags 0x12\n"
         "    act QVDoomsGlobeAct 51\n      flags 0x2\n    end\n" +
         std::string(mark ? "    act TRTestMark 52\n      flags 0x0\n    end\n" : "") + children + "  end\nend\n";
}

class Globe : public TracedGame {
 protected:
  void Start(const std::string &children = kLayout, bool mark = true) {
    PlayNext(GlobeWorld(children, mark));
    Frame();
    vkGame.SetActiveCamera(2);
    act = Obj<QVDoomsGlobeAct>(51);
    Take();
  }
  std::string Msg(int32_t code) { return "game: player message " + std::string(TRMsgName(code)); }
  QVDoomsGlobeAct *act = nullptr;
};

// Facing the player; the touch; braking from the first frame within 50.2
// (half of 100, times 1.004) with the view at about 90 degrees; the flash
// once the camera stops; the end: 22 and 'CTL1' once, the old camera back,
// globe and flying camera gone.
TEST_F(Globe, FlightIntoTheGlobe) {
  Start();
  VKBrick *globe = Obj<VKBrick>(50);
  EXPECT_NEAR(globe->GetAbsMatrix().vz.z, -1.0f, 1e-5f);  // toward the player
  EXPECT_EQ(act->Touch(), 1);
  EXPECT_EQ(act->Touch(), 1);  // answered with the state, nothing more
  std::string lines = Take();
  EXPECT_EQ(Count(lines, Msg(TRMSG_STOP)), 1) << lines;
  EXPECT_EQ(Count(lines, Msg(TRMSG_CTL0)), 1) << lines;
  EXPECT_LT(lines.find(Msg(TRMSG_STOP)), lines.find(Msg(TRMSG_CTL0)));
  EXPECT_EQ(Count(lines, "game: mark 52 in frame"), 1) << lines;  // the act after the globe's
  Frame();
  auto *cam = Obj<VKCamera>(56);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(vkGame.GetActiveCamera(), cam);
  EXPECT_EQ(cam->GetParent(), vkGame.GetRoot());
  EXPECT_FLOAT_EQ(act->m_halfdist, 100.0f * 0.502f);
  float lastDist = act->m_move.TargetDist;
  int frames = 0;
  while (act->m_state == QVDoomsGlobeAct::ACCELERATING && frames < 600) {
    lastDist = act->m_move.TargetDist;
    Frame();
    frames++;
  }
  ASSERT_EQ(act->m_state, QVDoomsGlobeAct::BRAKING);
  EXPECT_LE(act->m_move.TargetDist, 50.2f);
  EXPECT_GT(lastDist, 50.2f);
  EXPECT_NEAR((float)cam->m_nFOV, 1.5707964f, 0.02f);
  EXPECT_LT(act->m_move.Acceleration, 0.0f);
  while (act->m_state == QVDoomsGlobeAct::BRAKING && frames < 600) {
    Frame();
    frames++;
  }
  ASSERT_EQ(act->m_state, QVDoomsGlobeAct::FLASH);
  EXPECT_GT(Obj<QVFlare>(53)->m_fixedsize, 0.2f);
  Take();
  for (int f = 0; f < 200 && Obj<VKBrick>(50); f++) Frame();
  lines = Take();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  EXPECT_EQ(Obj<VKBrick>(56), nullptr);
  EXPECT_EQ(Count(lines, Msg(TRMSG_GATE)), 1) << lines;
  EXPECT_EQ(Count(lines, Msg(TRMSG_CTL1)), 1) << lines;
  EXPECT_LT(lines.find(Msg(TRMSG_GATE)), lines.find(Msg(TRMSG_CTL1)));
  EXPECT_EQ(Count(lines, "game: QVDoomsGlobeAct 51 fading"), 1) << lines;
  EXPECT_EQ(Count(lines, "game: QVDoomsGlobeAct 51 ends"), 1) << lines;
  EXPECT_EQ(vkGame.GetActiveCamera(), Obj<VKCamera>(2));
}

// The fading end and the 580-frame limit on the same frame: one end.
TEST_F(Globe, EndRunsOnceWhenBothDeadlinesMeet) {
  Start();
  act->Touch();
  for (int f = 0; f < 600 && act->m_state != QVDoomsGlobeAct::FADING; f++) Frame();
  ASSERT_EQ(act->m_state, QVDoomsGlobeAct::FADING);
  act->m_globalad = act->m_ad;
  Take();
  for (int f = 0; f < 100 && Obj<VKBrick>(50); f++) Frame();
  const std::string lines = Take();
  EXPECT_EQ(Count(lines, Msg(TRMSG_GATE)), 1) << lines;
  EXPECT_EQ(Count(lines, Msg(TRMSG_CTL1)), 1) << lines;
  EXPECT_EQ(Count(lines, "game: QVDoomsGlobeAct 51 ends"), 1) << lines;
}

// A globe without a part of its layout ignores the touch.
TEST_F(Globe, IncompleteLayoutsIgnoreTheTouch) {
  const std::string flare = "    child QVFlare 53\n      flags 0x12\n    end\n";
  const std::string flare2 = "    child QVFlare 54\n      flags 0x12\n    end\n";
  const std::string model = "    child VKModel 55\n      flags 0x12\n    end\n";
  const std::string camera = "    child VKCamera 56\n      flags 0x10\n    end\n";
  struct Case {
    std::string children;
    bool mark;
  } cases[] = {
      {flare + model + camera, true},           // one flare
      {flare + flare2 + camera, true},          // no model
      {flare + flare2 + model, true},           // no camera
      {flare + flare2 + model + "    child VKBrick 57\n      flags 0x12\n    end\n", true},  // camera not last
      {kLayout, false},                         // no act after the globe's
  };
  for (const Case &c : cases) {
    Start(c.children, c.mark);
    EXPECT_EQ(act->Touch(), 0) << c.children;
    EXPECT_EQ(act->m_state, QVDoomsGlobeAct::WAITING);
    EXPECT_EQ(Take().find(Msg(TRMSG_STOP)), std::string::npos);
  }
}

}  // namespace qvglobe_test
}  // namespace
