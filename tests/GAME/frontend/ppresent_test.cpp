// Presentation acts (chains, scale pulse, picture step, placement and
// motion) and the accessory request brick they send to.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "GAME/frontend/kxtrembo.h"
#include "GAME/frontend/ppresent.h"
#include "VK/vkmodel.h"
#include "VK/vksprite.h"
#include "platform/ee/trace.h"

namespace {
namespace ppresent_test {

namespace {

class Present : public Game {
 protected:
  bool On(int id) { return Obj<VKBase>(id)->IsOnFlag(VKF_ACTIVE); }
  // Frames until act `next` is active (at most n); calls `each` after
  // every frame. The frame of the hand-over, -1 when none came.
  template <class F>
  int RunUntil(int next, int n, F each) {
    for (int frame = 1; frame <= n; frame++) {
      Frame();
      each();
      if (On(next)) return frame;
    }
    return -1;
  }
  // The "game: " lines captured since the last call.
  std::vector<std::string> GameLines() {
    std::vector<std::string> out;
    std::string t = plat::trace_take();
    size_t at = 0;
    while ((at = t.find("game: ", at)) != std::string::npos) {
      size_t end = t.find('\n', at);
      out.push_back(t.substr(at + 6, end - at - 6));
      at = end;
    }
    return out;
  }
};

// A level with a sprite [2] and a model [3], the act under test [10] on
// one of them (its property lines given) and the next act [11].
std::string ChainLevel(const char *cls, int owner, const std::string &props) {
  std::string act = std::string("    act ") + cls + " 10\n" + props + "      prop " + cls + ".m_Next id 11\n    end\n";
  std::string s = "world VKWorld 1\n  flags 0x12\n";
  s += "  child VKSprite 2\n    flags 0x12\n    prop VKSprite.m_SpriteAlpha real 0.2\n"
       "    prop VKSprite.m_ColR int 0\n    prop VKSprite.m_ColG int 100\n    prop VKSprite.m_ColB int 255\n";
  if (owner == 2) s += act;
  s += "  end\n  child VKModel 3\n    flags 0x12\n";
  if (owner == 3) s += act;
  return s + "  end\n  act VKAct 11\n  end\nend\n";
}

}  // namespace

// The chains write m_Dur + 1 values from the start to the target and hand
// over in the last frame; m_Change other than 1 writes the target at once;
// an m_Dur below 1 is corrected to 1 in the template.
TEST_F(Present, ChainsBlendToTheTargetAndHandOverInTheirLastFrame) {
  struct Case {
    const char *what, *cls;
    int owner;
    std::string props;
    std::vector<float> values;
  } cases[] = {
      {"alpha", "PAlphaChain", 2, "      prop PAlphaChain.m_Alpha real 1.0\n",
       {0.2f, 0.28f, 0.36f, 0.44f, 0.52f, 0.6f, 0.68f, 0.76f, 0.84f, 0.92f, 1.0f}},
      {"alpha without blending", "PAlphaChain", 2,
       "      prop PAlphaChain.m_Change int 0\n      prop PAlphaChain.m_Dur int 3\n", {1, 1, 1, 1}},
      {"alpha of duration 0", "PAlphaChain", 2,
       "      prop PAlphaChain.m_Dur int 0\n      prop PAlphaChain.m_Alpha real 0.6\n", {0.2f, 0.6f}},
      {"model alpha", "PModelAlphaChain", 3,
       "      prop PModelAlphaChain.m_Dur int 4\n      prop PModelAlphaChain.m_Alpha real 0\n",
       {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
      {"colour", "PSpriteRGBChain", 2, "      prop PSpriteRGBChain.m_Dur int 2\n", {0, 100, 255, 64, 114, 191, 128, 128, 128}},
  };
  for (const Case &c : cases) {
    Play(ChainLevel(c.cls, c.owner, c.props));
    Frame();
    VKAct *chain = Obj<VKAct>(10);
    auto *sprite = Obj<VKSprite>(2);
    auto *st = static_cast<VKSpriteProps *>(sprite->GetProps());
    chain->Activate(1);
    std::vector<float> got;
    const bool colour = std::string(c.cls) == "PSpriteRGBChain";
    int handover = RunUntil(11, 20, [&] {
      if (colour) {
        got.insert(got.end(), {(float)sprite->m_ColR, (float)sprite->m_ColG, (float)sprite->m_ColB});
        EXPECT_EQ((int)st->m_ColB, (int)sprite->m_ColB) << c.what;
      } else if (c.owner == 2) {
        got.push_back(sprite->m_SpriteAlpha);
        EXPECT_EQ((float)st->m_SpriteAlpha, (float)sprite->m_SpriteAlpha) << c.what;
      } else {
        got.push_back(Obj<VKModel>(3)->m_ModelAlpha);
      }
    });
    EXPECT_EQ(handover, (int)c.values.size() / (colour ? 3 : 1)) << c.what;
    ASSERT_EQ(got.size(), c.values.size()) << c.what;
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], c.values[i], 1e-5) << c.what << " value " << i;
    EXPECT_FALSE(On(10)) << c.what;
    vkGame.Stop();
  }
  Play(ChainLevel("PAlphaChain", 2, "      prop PAlphaChain.m_Dur int -4\n"));
  Obj<VKAct>(10)->Activate(1);
  EXPECT_EQ((int)static_cast<PAlphaChainProps *>(Obj<VKAct>(10)->GetProps())->m_Dur, 1);
}

// The POnRender chains advance per drawn frame, also while the game is
// paused (when the others stand still).
TEST_F(Present, OnRenderChainsRunWhilePaused) {
  Play("world VKWorld 1\n  flags 0x12\n  child VKSprite 2\n    flags 0x12\n"
       "    prop VKSprite.m_SpriteAlpha real 0\n"
       "    act POnRenderAlphaChain 10\n      prop POnRenderAlphaChain.m_Dur int 2\n    end\n"
       "    act PAlphaChain 12\n      prop PAlphaChain.m_Dur int 2\n    end\n  end\nend\n");
  Frame();
  Obj<VKAct>(10)->Activate(1);
  vkGame.Pause();
  for (int i = 0; i < 3; i++) {
    vkGame.Execute();
    vkGame.Draw();
  }
  EXPECT_FLOAT_EQ(Obj<VKSprite>(2)->m_SpriteAlpha, 1.0f);
  EXPECT_FALSE(On(10));
  Obj<VKSprite>(2)->m_SpriteAlpha = 0;
  Obj<VKAct>(12)->Activate(1);
  for (int i = 0; i < 3; i++) {
    vkGame.Execute();
    vkGame.Draw();
  }
  EXPECT_TRUE(On(12));
  EXPECT_FLOAT_EQ(Obj<VKSprite>(2)->m_SpriteAlpha, 0.0f);
}

// The scale pulse multiplies the owner's axis rows again every frame: with
// both step counts 0 both factor sets apply in every frame, m_Loops times;
// m_Loops 0 ends in the first frame and changes nothing.
TEST_F(Present, TheScalePulseCompounds) {
  struct Case {
    int steps1, steps2, loops;
    int frames;        // frames run
    float x;           // the x axis row's length after them
    bool activeAfter;  // still running
  } cases[] = {
      {0, 0, 2, 2, 1.5f * 0.5f * 1.5f * 0.5f, true},
      {0, 0, 2, 3, 1.5f * 0.5f * 1.5f * 0.5f, false},
      {1, 2, 1, 4, 1.5f * 1.5f * 0.5f * 0.5f * 0.5f, true},
      {1, 2, 1, 5, 1.5f * 1.5f * 0.5f * 0.5f * 0.5f, false},
      {0, 0, 0, 1, 1.0f, false},
      {0, 0, -1, 4, 1.5f * 0.5f * 1.5f * 0.5f * 1.5f * 0.5f * 1.5f * 0.5f, true},
  };
  for (const Case &c : cases) {
    Play("world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n    act PMZXScale 10\n"
         "      prop PMZXScale.m_StartX real 1.5\n      prop PMZXScale.m_EndX real 0.5\n"
         "      prop PMZXScale.m_Steps1 int " + std::to_string(c.steps1) +
         "\n      prop PMZXScale.m_Steps2 int " + std::to_string(c.steps2) +
         "\n      prop PMZXScale.m_Loops int " + std::to_string(c.loops) + "\n    end\n  end\nend\n");
    Frame();
    Obj<VKAct>(10)->Activate(1);
    for (int i = 0; i < c.frames; i++) Frame();
    VKMatrix &m = Obj<VKBrick>(2)->mtx.m_Value;
    EXPECT_NEAR(m.vx.x, c.x, 1e-5) << c.steps1 << " " << c.steps2 << " " << c.loops << " " << c.frames;
    EXPECT_NEAR(m.vy.y, 1.0f, 1e-6);
    EXPECT_EQ(On(10), c.activeAfter) << c.steps1 << " " << c.steps2 << " " << c.loops << " " << c.frames;
    vkGame.Stop();
  }
}

// The picture step sends its number once, in its first frame, to the
// registered request brick (nothing without one) and hands over in frame
// m_Frames + 1 (the first for 0).
TEST_F(Present, ThePictureStepSendsOnceAndHandsOverAfterItsFrames) {
  struct Case {
    bool receiver;
    int frames, handover;
  } cases[] = {{true, 30, 31}, {false, 30, 31}, {true, 0, 1}, {true, -3, 1}};
  for (const Case &c : cases) {
    Play(std::string("world VKWorld 1\n  flags 0x12\n  child KXTrembo 5\n    flags ") + (c.receiver ? "0x12" : "0x10") +
         "\n  end\n  child VKBrick 2\n    flags 0x12\n    act PLCD 10\n      prop PLCD.m_Picnum int 7\n"
         "      prop PLCD.m_Frames int " + std::to_string(c.frames) +
         "\n      prop PLCD.m_Next id 11\n    end\n  end\n  act VKAct 11\n  end\nend\n");
    Frame();
    EXPECT_EQ(kxTrembo, c.receiver ? Obj<KXTrembo>(5) : nullptr);
    plat::trace_capture(true);
    Obj<VKAct>(10)->Activate(1);
    EXPECT_EQ(RunUntil(11, 40, [] {}), c.handover) << c.frames;
    std::vector<std::string> lines = GameLines();
    plat::trace_capture(false);
    int sent = 0;
    for (const std::string &l : lines) sent += l == "trembo 5: request 32 (7)";
    EXPECT_EQ(sent, c.receiver ? 1 : 0) << c.frames;
    vkGame.Stop();
  }
}

// The request brick registers itself while active (the one activated last
// wins); deactivating either sends 32 with 4 to the registered one and
// clears the pointer; its handler answers 0 to everything. A level stopped
// with the brick active leaves no pointer behind.
TEST_F(Present, TheRequestBrickRegistersWhileActive) {
  Play("world VKWorld 1\n  flags 0x12\n  child KXTrembo 5\n    flags 0x10\n  end\n"
       "  child KXTrembo 6\n    flags 0x10\n    prop KXTrembo.m_Range real 3\n  end\nend\n");
  auto *a = Obj<KXTrembo>(5), *b = Obj<KXTrembo>(6);
  EXPECT_FLOAT_EQ(a->m_Range, 1.0f);
  EXPECT_FLOAT_EQ(b->m_Range, 3.0f);
  EXPECT_EQ(kxTrembo, nullptr);
  plat::trace_capture(true);
  a->Activate();
  EXPECT_EQ(kxTrembo, a);
  b->Activate();
  EXPECT_EQ(kxTrembo, b);
  a->Deactivate();
  EXPECT_EQ(kxTrembo, nullptr);
  std::vector<std::string> lines = GameLines();
  plat::trace_capture(false);
  // Each request is also the message's own line, written after its answer.
  EXPECT_EQ(lines, (std::vector<std::string>{"trembo 5: request 32 (0)", "msg frame 0 32 to 5 by 5 words 0 -> 0",
                                             "trembo 6: request 32 (0)", "msg frame 0 32 to 6 by 6 words 0 -> 0",
                                             "trembo 6: request 32 (4)", "msg frame 0 32 to 6 by 6 words 4 -> 0"}));
  float words[4] = {0, 0, 0, 0};
  for (int code : {30, 31, 32, 99}) EXPECT_EQ(b->Message(code, code == 30 ? nullptr : words), 0) << code;
  b->Deactivate();
  b->Activate();
  EXPECT_EQ(kxTrembo, b);
  vkGame.Stop();
  EXPECT_EQ(kxTrembo, nullptr);
}

// Placement and motion by type: 0 places the owner keeping its scale; 1
// and 2 copy position and rotation between the owner and m_Object; 4
// without a player ends without effect; 3 moves every frame, 5 for m_Loop
// frames (at least one).
TEST_F(Present, MoveActsPlaceAndMoveTheOwner) {
  auto level = [](int type, const std::string &extra) {
    return "world VKWorld 1\n  flags 0x12\n  child VKBrick 2\n    flags 0x12\n    prop VKBrick.mtx at 1 2 3 0 0 0 2\n"
           "    act PMove 10\n      prop PMove.m_Type int " + std::to_string(type) + "\n" + extra +
           "    end\n  end\n  child VKBrick 3\n    flags 0x12\n    prop VKBrick.mtx at 4 5 6 0 30 0\n  end\nend\n";
  };
  struct Case {
    int type;
    std::string extra;
    int frames;
    VKVect pos2, pos3;  // the two bricks' positions after the frames
    bool activeAfter;
  } cases[] = {
      {0, "      prop PMove.m_X real 5\n      prop PMove.m_Y real 6\n      prop PMove.m_Z real 7\n"
          "      prop PMove.m_RY real 90\n", 1, {5, 6, 7, 0}, {4, 5, 6, 0}, false},
      {1, "      prop PMove.m_Object id 3\n", 1, {4, 5, 6, 0}, {4, 5, 6, 0}, false},
      {2, "      prop PMove.m_Object id 3\n", 1, {1, 2, 3, 0}, {1, 2, 3, 0}, false},
      {1, "      prop PMove.m_Object id 77\n", 1, {1, 2, 3, 0}, {4, 5, 6, 0}, false},
      {4, "", 1, {1, 2, 3, 0}, {4, 5, 6, 0}, false},
      {3, "      prop PMove.m_X real 1\n", 4, {5, 2, 3, 0}, {4, 5, 6, 0}, true},
      {5, "      prop PMove.m_X real 1\n      prop PMove.m_Loop int 1\n", 3, {2, 2, 3, 0}, {4, 5, 6, 0}, false},
      {5, "      prop PMove.m_X real 1\n      prop PMove.m_Loop int 0\n", 3, {2, 2, 3, 0}, {4, 5, 6, 0}, false},
      {5, "      prop PMove.m_X real 1\n      prop PMove.m_Loop int 2\n", 3, {3, 2, 3, 0}, {4, 5, 6, 0}, false},
      {9, "      prop PMove.m_X real 1\n", 2, {1, 2, 3, 0}, {4, 5, 6, 0}, true},
  };
  for (const Case &c : cases) {
    Play(level(c.type, c.extra));
    Frame();
    Obj<VKAct>(10)->Activate(1);
    for (int i = 0; i < c.frames; i++) Frame();
    const VKMatrix &m2 = Obj<VKBrick>(2)->mtx.m_Value, &m3 = Obj<VKBrick>(3)->mtx.m_Value;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR((&m2.t.x)[k], (&c.pos2.x)[k], 1e-4) << "type " << c.type << " axis " << k;
      EXPECT_NEAR((&m3.t.x)[k], (&c.pos3.x)[k], 1e-4) << "type " << c.type << " axis " << k;
    }
    EXPECT_EQ(On(10), c.activeAfter) << "type " << c.type;
    if (c.type == 0) {
      EXPECT_NEAR(m2.vx.GetLength(), 2.0f, 1e-4);  // the scale is kept
      EXPECT_NEAR(m2.vx.x, 0.0f, 1e-3);            // turned a quarter about y
    }
    if ((c.type == 1 || c.type == 2) && c.pos2.x == c.pos3.x) {  // the rotation was copied too
      EXPECT_NEAR(m2.vx.z, m3.vx.z, 1e-3) << "type " << c.type;
    }
    vkGame.Stop();
  }
}

}  // namespace ppresent_test
}  // namespace
