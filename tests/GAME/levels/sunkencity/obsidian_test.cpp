// The obelisk: sonar speeches (first meeting, later), a glyph's scene frame
// by frame (camera cut, ring, light, control back, speech), the fifth
// glyph's branch, a missing ring, foreign bricks; and the dolphins'
// dialogue triggers: the actor each chooses, the handler swap and its
// return.
#include "GAME/levels/sunkencity/obsidian.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/vollctrl.h"
#include "GAME/gametest.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/playerworld.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "support/acts/dialogstandin.h"
#include "support/testutil.h"

namespace {
namespace obsidian_test {

namespace {

// Frames of the game lines that start with `start`, in order.
std::vector<int> FramesOf(const std::string &trace, const std::string &start) {
  std::vector<int> out;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("game: " + start, 0) == 0) out.push_back(testutil::stamp_of(l));
  return out;
}

std::string Ids(int first, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += " " + std::to_string(first + i);
  return s;
}

// The player stand-in 10/11, the dialogue stand-in 6 (talks of 10 frames),
// the game camera 2; the obelisk model 20 (act 21: actor 2, dialogues from
// 10, glyphs 30..34, rings 40.. (`rings` of them, each with a model child
// 40 + 10 + i), ring cameras 50..54, light 60, end object 61); the glyphs
// are bricks 30..34.
std::string World(int rings = 6, int ringDuration = 30) {
  std::string w = "world VKWorld 1\n  flags 0x12\n"
                  "  child VKCamera 2\n    flags 0x12\n  end\n"
                  "  child TRActor 10\n    flags 0x12\n    act VKTestPlayer 11\n      flags 0x2\n"
                  "      prop VKTestPlayer.m_ArgWords int 2\n    end\n  end\n"
                  "  child VKBrick 5\n    flags 0x12\n    act TRTestDialog 6\n      flags 0x2\n"
                  "      prop TRTestDialog.m_Frames int 10\n    end\n  end\n"
                  "  child VKModel 20\n    flags 0x12\n    act ObsidianAct 21\n      flags 0x2\n"
                  "      prop ObsidianAct.m_DialogAct int 2\n      prop ObsidianAct.m_DialogNum int 10\n"
                  "      prop ObsidianAct.m_Glyph ints" +
                  Ids(30, 5) + "\n      prop ObsidianAct.m_Ring ints" + Ids(40, rings) +
                  "\n      prop ObsidianAct.m_RingCamera ints" + Ids(50, 5) +
                  "\n      prop ObsidianAct.m_BrightObelisc id 60\n      prop ObsidianAct.m_BrightEnd id 61\n"
                  "      prop ObsidianAct.m_RingDuration int " + std::to_string(ringDuration) + "\n"
                  "    end\n  end\n";
  for (int i = 0; i < 5; i++) w += "  child VKBrick " + std::to_string(30 + i) + "\n    flags 0x12\n  end\n";
  for (int i = 0; i < rings; i++)
    w += "  child VKBrick " + std::to_string(40 + i) + "\n    flags 0x110\n    child VKModel " +
         std::to_string(80 + i) + "\n      flags 0x110\n    end\n  end\n";
  for (int i = 0; i < 5; i++) w += "  child VKCamera " + std::to_string(50 + i) + "\n    flags 0x10\n  end\n";
  w += "  child VKBrick 60\n    flags 0x10\n  end\n  child VKBrick 61\n    flags 0x10\n  end\nend\n";
  return w;
}

class Obelisk : public TracedGame {
 protected:
  ObsidianAct *Act() { return Obj<ObsidianAct>(21); }
  ObsidianActProps *T() { return TRObeliskOf(21); }
  void Start(int rings = 6, int ringDuration = 30) {
    PlayNext(World(rings, ringDuration));
    Frame();
    Take();
  }
  // A touch of the obelisk by a brick in a collision group.
  void Touch(int brick, int group) {
    VKColiInfo ci;
    ci.common_group = group;
    ci.attack.brick = Obj<VKBrick>(brick);
    Act()->OnAutoCollision(&ci, 2);
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
};

}  // namespace

// Sonar hits between scenes: the first meeting's text for 0 glyphs, then
// the later text; a glyph's scene ends with the speech for one glyph
// placed, and later speeches count 6 + glyphs.
TEST_F(Obelisk, SonarSpeechesFollowGreetingAndGlyphs) {
  Start();
  Touch(10, 0x21);
  Frames(12);
  Touch(10, 0x20);
  Frames(12);
  std::string t = Take();
  EXPECT_EQ(testutil::count_of(t, "game: talk actor 2 dialogue 10 "), 1) << t;
  EXPECT_EQ(testutil::count_of(t, "game: talk actor 2 dialogue 16 "), 1) << t;
  EXPECT_EQ(T()->greet, 1);
  // A fresh obelisk template: a glyph before any sonar ends with 11, the
  // next sonar 6 + 1.
  Take();
  Start();
  Touch(30, 1);
  Frames(101);
  t = Take();
  EXPECT_EQ(testutil::count_of(t, "game: talk actor 2 dialogue 11 "), 1) << t;
  Frames(15);
  Touch(10, 0x20);
  Frames(2);
  EXPECT_EQ(testutil::count_of(Take(), "game: talk actor 2 dialogue 17 "), 1);
}

// Glyph 0 carried in: 23 (no model, counter 1) to the player, the glyph
// deleted and never made again; 'CTL0' + 'STOP', the ring camera 31
// frames later, the ring 6 after it and shown at once, the light out after
// 31 frames of ring, and 31 frames later the old camera, 'CTL1', the end
// object and the speech. A sonar during the scene starts nothing.
TEST_F(Obelisk, GlyphSceneStepsFrameByFrame) {
  Start();
  VKCamera *old = vkpGame->GetActiveCamera();
  Touch(30, 1);
  const int f0 = (int)vkpGame->GetExecFrames() + 1;
  EXPECT_EQ(T()->beepitett, 1);
  const std::string carry = Take();
  EXPECT_NE(carry.find(" 23 to 10 by 10 words #0 1 -> 0"), std::string::npos) << carry;
  Frame();
  EXPECT_EQ(Obj<VKBrick>(30), nullptr);
  VKBaseProps *gt = vkpGame->GetMapObj(30);
  ASSERT_NE(gt, nullptr);
  EXPECT_EQ(gt->m_nFlags & (VKF_RESIDENT | VKF_AUTOMATIC), 0);
  EXPECT_TRUE(Obj<VKBrick>(60)->IsOnFlag(VKF_ACTIVE));
  Touch(10, 0x20);  // during the scene: nothing
  Frames(30);
  EXPECT_EQ(vkpGame->GetActiveCamera(), old);
  Frame();  // f0 + 31: the ring camera is switched on and in use
  EXPECT_EQ(vkpGame->GetActiveCamera(), Obj<VKCamera>(50));
  EXPECT_TRUE(Obj<VKBrick>(50)->IsOnFlag(VKF_ACTIVE));
  Frames(119);
  const std::string t = Take();
  EXPECT_EQ(FramesOf(t, "player message 'CTL0'"), std::vector<int>{f0});
  EXPECT_EQ(FramesOf(t, "player message 'STOP'"), std::vector<int>{f0});
  EXPECT_NE(t.find("state frame " + std::to_string(f0 + 31) + " ObsidianAct 21 m_Status 0 -> 1"), std::string::npos)
      << t;
  EXPECT_NE(t.find("state frame " + std::to_string(f0 + 37) + " ObsidianAct 21 m_Status 1 -> 2"), std::string::npos);
  EXPECT_NE(t.find("state frame " + std::to_string(f0 + 68) + " ObsidianAct 21 m_Status 2 -> 3"), std::string::npos);
  EXPECT_NE(t.find("state frame " + std::to_string(f0 + 99) + " ObsidianAct 21 m_Status 3 -> 4"), std::string::npos);
  EXPECT_EQ(FramesOf(t, "player message 'CTL1'"), std::vector<int>{f0 + 99});
  EXPECT_EQ(FramesOf(t, "talk actor 2 dialogue 11"), std::vector<int>{f0 + 100}) << t;
  EXPECT_EQ(testutil::count_of(t, "game: talk actor"), 2);  // the speech begins and ends
  EXPECT_EQ(vkpGame->GetActiveCamera(), old);
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);  // the ring camera went
  VKBrick *ring = Obj<VKBrick>(40);
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->IsOnFlag(VKF_ACTIVE));
  EXPECT_FALSE(ring->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(Obj<VKBrick>(80)->IsOnFlag(VKF_HIDDEN));
  EXPECT_FALSE(vkpGame->GetMapObj(40)->m_nFlags & VKF_HIDDEN);
  EXPECT_FALSE(Obj<VKBrick>(60)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(Obj<VKBrick>(61)->IsOnFlag(VKF_ACTIVE));
  EXPECT_TRUE(vkpGame->GetMapObj(61)->m_nFlags & VKF_ACTIVE);
}

// The fifth glyph: no camera, after 31 frames the sound and the next ring
// (index 5), after 31 more the ring's and the end object's templates; no
// 'CTL1', and sonar hits start nothing afterwards. With the rings list too
// short for an index the scene skips those steps and goes on.
TEST_F(Obelisk, FifthGlyphAndMissingRings) {
  for (int rings : {6, 0}) {
    SCOPED_TRACE(rings);
    Start(rings);
    VKCamera *old = vkpGame->GetActiveCamera();
    Touch(34, 1);
    const int f0 = (int)vkpGame->GetExecFrames() + 1;
    Frames(70);
    std::string t = Take();
    EXPECT_NE(t.find("state frame " + std::to_string(f0) + " ObsidianAct 21 m_Status -1 -> 6"), std::string::npos)
        << t;
    EXPECT_NE(t.find("state frame " + std::to_string(f0 + 31) + " ObsidianAct 21 m_Status 6 -> 5"), std::string::npos);
    EXPECT_NE(t.find("state frame " + std::to_string(f0 + 62) + " ObsidianAct 21 m_Status 5 -> 4"), std::string::npos);
    EXPECT_EQ(testutil::count_of(t, "'CTL1'"), 0);
    EXPECT_EQ(vkpGame->GetActiveCamera(), old);
    if (rings) {
      EXPECT_TRUE(Obj<VKBrick>(45)->IsOnFlag(VKF_ACTIVE));
      EXPECT_TRUE(vkpGame->GetMapObj(44)->m_nFlags & VKF_ACTIVE);
    }
    EXPECT_TRUE(vkpGame->GetMapObj(61)->m_nFlags & VKF_ACTIVE);
    EXPECT_EQ(Act()->m_GlyphNum, 4);
    Touch(10, 0x20);
    Frames(3);
    EXPECT_EQ(testutil::count_of(Take(), "talk actor"), 0);
  }
  // Without rings, an ordinary glyph also runs to its end.
  Start(0);
  Touch(31, 1);
  Frames(110);
  const std::string t = Take();
  EXPECT_EQ(testutil::count_of(t, "player message 'CTL1'"), 1) << t;
  EXPECT_EQ(Act()->m_Status, 4);
}

// A ring shown for 0 frames: the ring shows and the light goes out in the
// same frame, one frame after the ring came (a count from 0 would never
// reach 0 again); the scene ends 31 frames later.
TEST_F(Obelisk, RingOfNoFramesStillEnds) {
  Start(6, 0);
  Touch(30, 1);
  const int f0 = (int)vkpGame->GetExecFrames() + 1;
  Frames(80);
  const std::string t = Take();
  EXPECT_NE(t.find("state frame " + std::to_string(f0 + 38) + " ObsidianAct 21 m_Status 2 -> 3"), std::string::npos)
      << t;
  EXPECT_FALSE(Obj<VKBrick>(40)->IsOnFlag(VKF_HIDDEN));
  EXPECT_EQ(FramesOf(t, "player message 'CTL1'"), std::vector<int>{f0 + 69});
}

// A brick that is no glyph changes nothing.
TEST_F(Obelisk, ForeignBrickIsIgnored) {
  Start();
  Touch(60, 1);
  Frames(3);
  EXPECT_EQ(Act()->m_GlyphNum, -1);
  EXPECT_EQ(T()->beepitett, 0);
  EXPECT_EQ(testutil::count_of(Take(), "player message"), 0);
}

// --- the dialogue triggers --------------------------------------------------------------

namespace {

// The player stand-in, the dialogue stand-in, the obelisk 21 (on 20) and a
// dolphin 70 (DelfinAnim 71, skeleton model 73, dialogue actor 1) with the
// trigger `cls` as act 72.
std::string TriggerWorld(const std::string &cls, const std::string &props) {
  return std::string(kDolphin) +
         "world VKWorld 1\n  flags 0x12\n  child VKCamera 2\n    flags 0x12\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    child VKModel 12\n      flags 0x12\n    end\n"
         "    act VKTestPlayer 11\n      flags 0x2\n    end\n  end\n"
         "  child VKBrick 5\n    flags 0x12\n    act TRTestDialog 6\n      flags 0x2\n    end\n  end\n"
         "  child VKModel 20\n    flags 0x12\n    act ObsidianAct 21\n      flags 0x2\n    end\n  end\n"
         "  child TRActor 70\n    flags 0x12\n    prop VKBrick.mtx at 0 0 3\n"
         "    child VKSkeletonModel 73\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n"
         "    act DelfinAnim 71\n      flags 0x2\n      prop DelfinAnim.dialogact int 1\n"
         "      prop DelfinAnim.model id 73\n    end\n"
         "    act " + cls + " 72\n      flags 0x2\n" + props + "    end\n  end\nend\n";
}

struct TriggerCase {
  const char *cls;
  const char *props;
  int glyphs, greet;
  bool forGood;  // the player carries with counter -1 (else 30)
  int actor;     // the dolphin's actor after the sonar
  int next;      // the next dialogue of actor 5 afterwards (-9: untouched)
};

}  // namespace

class Triggers : public TracedGame {};

TEST_F(Triggers, SonarChoosesTheDolphinsActor) {
  const char *gate = "      prop AtlantisGateDialog.delfinanim id 71\n      prop AtlantisGateDialog.dialoggreet int 3\n"
                     "      prop AtlantisGateDialog.dialoginmouth int 5\n";
  const char *family = "      prop FamilyDialog.delfinanim id 71\n      prop FamilyDialog.dialoggreet int 3\n"
                       "      prop FamilyDialog.dialoginmouth int 5\n";
  const char *acolyte = "      prop AcolyteDialog.delfinanim id 71\n      prop AcolyteDialog.obsidianAct id 21\n"
                        "      prop AcolyteDialog.dialogguardian int 4\n      prop AcolyteDialog.dialoginmouth int 5\n";
  const char *exhibitor = "      prop ExhibitorDialog.delfinanim id 71\n      prop ExhibitorDialog.obsidianAct id 21\n"
                          "      prop ExhibitorDialog.dialoggreet int 3\n      prop ExhibitorDialog.dialoginmouth int 5\n"
                          "      prop ExhibitorDialog.dialog0 int 20\n";
  const TriggerCase cases[] = {
      {"AtlantisGateDialog", gate, 0, 0, false, 3, -9},
      {"AtlantisGateDialog", gate, 0, 0, true, 5, -9},
      {"FamilyDialog", family, 2, 1, true, 5, -9},
      {"FamilyDialog", family, 2, 1, false, 3, -9},
      {"AcolyteDialog", acolyte, 0, 0, false, 1, -9},  // unchanged
      {"AcolyteDialog", acolyte, 0, 1, false, 4, -9},
      {"AcolyteDialog", acolyte, 1, 1, false, 5, -9},
      {"AcolyteDialog", acolyte, 0, 0, true, 5, -9},
      {"ExhibitorDialog", exhibitor, 3, 1, true, 5, 23},
      {"ExhibitorDialog", exhibitor, 3, 1, false, 3, -9},
  };
  for (const TriggerCase &c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " glyphs " + std::to_string(c.glyphs) + " greet " + std::to_string(c.greet) +
                 (c.forGood ? " for good" : ""));
    PlayNext(TriggerWorld(c.cls, c.props));
    Frame();
    auto *dolphin = Obj<DelfinAnim>(71);
    ASSERT_NE(dolphin, nullptr);
    auto *actor = Obj<TRActor>(70);
    ASSERT_NE(actor->m_pMainAct.Get(), nullptr);
    EXPECT_EQ(actor->m_pMainAct.Get(), Obj<VKAct>(72));
    TRObeliskOf(21)->beepitett = c.glyphs;
    TRObeliskOf(21)->greet = c.greet;
    trZuvoAct->m_inMouth = VKHandleOf(Obj<VKModel>(12));
    trZuvoAct->m_inMouthCounter = c.forGood ? -1 : 30;
    dlgactptr->m_actndlg[5] = -9;
    // Mouth messages are not answered while the trigger is active.
    EXPECT_EQ(TRSend(actor, TRMSG_MOUTH), -1);
    EXPECT_EQ(TRSend(actor, TRMSG_SONR), 0);
    EXPECT_EQ(dolphin->DialogActor(), c.actor);
    EXPECT_EQ(dlgactptr->m_actndlg[5], c.next);
    // Off: the dolphin's act and handler come back; the choice stays.
    Obj<VKAct>(72)->Deactivate(1);
    EXPECT_EQ(actor->m_pMainAct.Get(), dolphin);
    EXPECT_EQ(actor->GetMessageHandler(), &DelfinAnimHnd);
    EXPECT_EQ(dolphin->DialogActor(), c.actor);
    EXPECT_EQ(TRSend(actor, TRMSG_MOUTH), 0);
  }
}

// 'SONR' without words and a plain sonar of zero words both reach the
// trigger; other codes are left to nobody.
TEST_F(Triggers, AnySonarFormIsHandled) {
  PlayNext(TriggerWorld("AtlantisGateDialog", "      prop AtlantisGateDialog.delfinanim id 71\n"
                                          "      prop AtlantisGateDialog.dialoggreet int 3\n"));
  Frame();
  auto *actor = Obj<TRActor>(70);
  float zero[TRSONR_WORDS] = {};
  EXPECT_EQ(actor->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(actor->Message(TRMSG_SONR, zero), 0);
  EXPECT_EQ(TRSend(actor, TRMSG_CHRG), -1);
  EXPECT_EQ(Obj<DelfinAnim>(71)->DialogActor(), 3);
}

}  // namespace obsidian_test
}  // namespace
