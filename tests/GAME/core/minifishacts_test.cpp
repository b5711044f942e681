// The small scene acts: showing and hiding a brick, the sprite size pulse
// (its order of the two sizes kept in the template, loops, the size given
// back), the camera's field of view over time, and the touch trigger's
// delay; bad data that refuses or skips.
#include "GAME/core/minifishacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

namespace {
namespace minifishacts_test {

namespace {

std::string I(int v) { return std::to_string(v); }
std::string N(float v) { return std::to_string(v); }

std::string World(const std::string &children) {
  return "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x32\n"
         "    prop VKCamera.m_nFOV real 0.5\n  end\n" +
         children + "end\n";
}

std::string Act(const std::string &cls, int id, const std::string &props, int flags = 2) {
  return "    act " + cls + " " + I(id) + "\n      flags " + I(flags) + "\n" + props + "    end\n";
}

std::string P(const std::string &cls, const std::string &name, const std::string &value) {
  return "      prop " + cls + "." + name + " " + value + "\n";
}

// A sprite brick 10 of size `scale` with the acts.
std::string Sprite(float scale, const std::string &acts) {
  return "  child VK3dSprite 10\n    flags 0x12\n    prop VK3dSprite.m_Scale real " + N(scale) + "\n" + acts +
         "  end\n";
}

std::string Pulse(int id, float start, float end, int loops, int time, int flags = 2) {
  return Act("SetVK3DSprite", id,
             P("SetVK3DSprite", "m_StartScale", "real " + N(start)) +
                 P("SetVK3DSprite", "m_EndScale", "real " + N(end)) +
                 P("SetVK3DSprite", "m_LoopCount", "int " + I(loops)) + P("SetVK3DSprite", "m_Time", "int " + I(time)),
             flags);
}

class SceneKitActs : public TracedGame {
 protected:
  float Scale() { return (float)Obj<VK3dSprite>(10)->m_Scale; }
};

}  // namespace

// Hidden or shown by the flag 0x100; the act is over in the frame it
// started, so a request in the next frame runs it again; an id that names
// nothing is skipped.
TEST_F(SceneKitActs, SetFlagShowsOrHidesAndEndsAtOnce) {
  Play(World("  child VKBrick 5\n    flags 0x12\n" +
             Act("VKSetFlag", 6, P("VKSetFlag", "m_modelID", "id 7") + P("VKSetFlag", "m_NoRender", "int 1")) +
             Act("VKSetFlag", 8, P("VKSetFlag", "m_modelID", "id 7") + P("VKSetFlag", "m_NoRender", "int 0"), 0) +
             Act("VKSetFlag", 9, P("VKSetFlag", "m_modelID", "id 99") + P("VKSetFlag", "m_NoRender", "int 1")) +
             "  end\n  child VKBrick 7\n    flags 0x12\n  end\n"));
  Frame();
  auto *hide = Obj<VKSetFlag>(6), *show = Obj<VKSetFlag>(8);
  EXPECT_TRUE(Obj<VKBrick>(7)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(hide->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(hide->GetProps()->IsOnFlag(VKF_ACTIVE));  // persisting
  EXPECT_FALSE(Obj<VKSetFlag>(9)->IsOnFlag(VKF_ACTIVE));
  VKRequest(8, 1, 1);
  EXPECT_FALSE(Obj<VKBrick>(7)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(show->IsOnFlag(VKF_ACTIVE));
  Frame();
  VKRequest(6, 1, 1);
  EXPECT_TRUE(Obj<VKBrick>(7)->IsOnFlag(VKF_HIDDEN));
}

// The size runs from the sprite's own toward the value written first,
// bounces between the two ends one step a frame and counts a swing at the
// lower end; the act ends after its swings and gives the size back.
TEST_F(SceneKitActs, SpritePulseSwingsAndGivesTheSizeBack) {
  struct Case {
    const char *name;
    float start, end;
    int loops;
    std::vector<float> sizes;  // after each executed frame until the end
    int state;                 // at activation
  } cases[] = {
      {"down first", 1.0f, 2.0f, 1, {1.25f, 1.0f}, 2},
      {"up first", 2.0f, 1.0f, 1, {1.75f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f}, 1},
      {"two swings", 1.0f, 2.0f, 2, {1.25f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f}, 2},
      {"no swing", 1.0f, 2.0f, 0, {}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlayNext(World(Sprite(1.5f, Pulse(11, c.start, c.end, c.loops, 4))));
    auto *a = Obj<SetVK3DSprite>(11);
    std::vector<float> sizes;
    for (int f = 0; f < 20 && (f == 0 || a->IsOnFlag(VKF_ACTIVE)); f++) {
      Frame();
      if (a->IsOnFlag(VKF_ACTIVE)) sizes.push_back(Scale());
    }
    // The frame that ends the act gives the size back: its own value is
    // the last step's.
    std::vector<float> want(c.sizes.begin(), c.sizes.empty() ? c.sizes.end() : c.sizes.end() - 1);
    EXPECT_EQ(sizes, want);
    EXPECT_FALSE(a->IsOnFlag(VKF_ACTIVE));
    EXPECT_EQ(Scale(), 1.5f);
    EXPECT_EQ(a->m_RealCounter, c.loops);
    // The template holds the two sizes in order.
    auto *t = static_cast<SetVK3DSpriteProps *>(a->GetProps());
    EXPECT_EQ((float)t->m_StartScale, 1.0f);
    EXPECT_EQ((float)t->m_EndScale, 2.0f);
    const std::string states = Take();
    const std::string first = "game: state frame 1 SetVK3DSprite 11 m_State 0 -> " + I(c.state);
    EXPECT_NE(states.find(first), std::string::npos) << states;
  }
}

// The exchanged sizes stay in the template: activated again, the pulse
// starts downward; sizes below the smallest are raised in the template;
// less than one frame per half swing ends the act with the size unchanged.
TEST_F(SceneKitActs, SpritePulseTemplateWritesAndShortTime) {
  Play(World(Sprite(1.5f, Pulse(11, 2.0f, 1.0f, -1, 4)) +
             "  child VK3dSprite 12\n    flags 0x12\n    prop VK3dSprite.m_Scale real 0.7\n" +
             Pulse(13, 0.0f, -3.0f, -1, 0) + "  end\n"));
  Frame();
  auto *a = Obj<SetVK3DSprite>(11);
  EXPECT_EQ(a->m_State, 1);
  EXPECT_EQ(Scale(), 1.75f);
  for (int f = 0; f < 30; f++) Frame();
  EXPECT_TRUE(a->IsOnFlag(VKF_ACTIVE));  // endless
  a->Deactivate(1);
  EXPECT_EQ(Scale(), 1.5f);
  a->Activate(1);
  EXPECT_EQ(a->m_State, 2);
  Frame();
  EXPECT_EQ(Scale(), 1.25f);
  auto *b = Obj<SetVK3DSprite>(13);
  auto *tb = static_cast<SetVK3DSpriteProps *>(b->GetProps());
  EXPECT_EQ((float)tb->m_StartScale, 1e-06f);
  EXPECT_EQ((float)tb->m_EndScale, 1e-06f);
  EXPECT_FALSE(b->IsOnFlag(VKF_ACTIVE));
  EXPECT_EQ((float)Obj<VK3dSprite>(12)->m_Scale, 0.7f);
}

// On a brick that is no sprite the act refuses with one line.
TEST_F(SceneKitActs, SpritePulseOnAPlainBrickRefuses) {
  Play(World("  child VKBrick 10\n    flags 0x12\n" + Pulse(11, 1.0f, 2.0f, 1, 4) + "  end\n"));
  Frame();
  Frame();
  EXPECT_FALSE(Obj<SetVK3DSprite>(11)->IsOnFlag(VKF_ACTIVE));
  EXPECT_NE(Take().find("game: SetVK3DSprite 11: owner is no 3D sprite: deactivated"), std::string::npos);
}

// The field of view: the start value at once, the delay counted, then one
// step a frame until the end value, which is set exactly; equal ends
// never finish; no time (or a negative one) is one frame.
TEST_F(SceneKitActs, ChangeFovStepsTheCameraFromStartToEnd) {
  struct Case {
    const char *name;
    float start, end;
    int time, delay;
    int frames;  // executed frames until the act has ended (0: never)
  } cases[] = {
      {"up", 40, 60, 4, 2, 6},   {"down", 60, 30, 3, 0, 3}, {"no time", 40, 80, 0, 1, 2},
      {"negative time", 40, 80, -5, 0, 1}, {"equal", 50, 50, 4, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlayNext(World("  child VKBrick 5\n    flags 0x12\n" +
                   Act("ChangeFov", 6,
                       P("ChangeFov", "m_StartFov", "real " + N(c.start)) + P("ChangeFov", "m_EndFov", "real " + N(c.end)) +
                           P("ChangeFov", "m_Time", "int " + I(c.time)) + P("ChangeFov", "m_Delay", "int " + I(c.delay))) +
                   "  end\n"));
    VKCamera *cam = vkGame.GetActiveCamera();
    ASSERT_NE(cam, nullptr);
    auto *a = Obj<ChangeFov>(6);
    const float start = TRFovRadians(c.start), end = TRFovRadians(c.end);
    const float inc = TRFovRadians((c.end - c.start) / (float)(c.time < 1 ? 1 : c.time));
    float real = start;
    int ended = 0;
    for (int f = 1; f <= 12; f++) {
      Frame();
      if (f > c.delay) real += inc;
      if (!a->IsOnFlag(VKF_ACTIVE)) {
        ended = f;
        break;
      }
      EXPECT_EQ((float)cam->m_nFOV, f > c.delay ? real : start) << f;
    }
    EXPECT_EQ(ended, c.frames);
    if (c.frames) {
      EXPECT_EQ((float)cam->m_nFOV, end);
    }
  }
  // Degrees through the angle word: 90 degrees is a quarter turn.
  EXPECT_FLOAT_EQ(TRFovRadians(90.0f), 1.5707964f);
  EXPECT_FLOAT_EQ(TRFovRadians(-90.0f), -1.5707964f);
}

// The touch starts the count; the object is activated once the count is
// above the timer (timer 0: the frame after the touch); touches while it
// runs do not restart it; without a touch nothing fires, whatever the
// timer holds; a target that does not exist is skipped.
TEST_F(SceneKitActs, CheckCollisionFiresItsTimerAfterTheTouch) {
  struct Case {
    const char *name;
    int timer, target;
    std::vector<int> touches;  // frames after whose end a touch is reported
    std::vector<int> fired;    // frames in which the target is activated
  } cases[] = {
      {"timer 0", 0, 7, {3}, {4}},
      {"timer 3", 3, 7, {3}, {7}},
      {"touch again while counting", 3, 7, {3, 4, 6}, {7}},
      {"twice", 0, 7, {2, 6}, {3, 7}},
      {"negative timer, no touch", -4, 7, {}, {}},
      {"no target", 0, 99, {3}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlayNext(World("  child VKBrick 5\n    flags 0x12\n" +
                   Act("CheckCollision", 6,
                       P("CheckCollision", "m_Activate", "id " + I(c.target)) +
                           P("CheckCollision", "m_Timer", "int " + I(c.timer))) +
                   Act("TRTestMark", 7, "", 0) + "  end\n"));
    Take();
    auto *a = Obj<CheckCollision>(6);
    for (int f = 1; f <= 10; f++) {
      Frame();
      for (int t : c.touches)
        if (t == f) a->OnAutoCollision(nullptr, 2);
    }
    std::vector<int> fired;
    const std::string lines = Take();
    for (size_t at = 0; (at = lines.find("game: mark 7 in frame ", at)) != std::string::npos; at++)
      fired.push_back(std::stoi(lines.substr(at + 22)));
    EXPECT_EQ(fired, c.fired) << lines;
  }
}

}  // namespace minifishacts_test
}  // namespace
