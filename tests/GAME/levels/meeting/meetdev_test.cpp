// The meeting stage's drill and monolith: the drill's bits, boring, the
// ceiling breaking, the fall armed on its tenth frame, the landing and the
// removal below -30, the charge that sends it back (ceil(n / 2) frames)
// and the charges it absorbs; the monolith's type-6 hits, its pain time,
// the shattering on the fifth hit with the template kept gone and the
// game-state bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/fxzq.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/gametest.h"
#include "GAME/levels/meeting/meetdev.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "support/testutil.h"

namespace {
namespace meetdev_test {

namespace {

std::string I(int v) { return std::to_string(v); }

std::string Prop(const std::string &cls, const std::string &rest) { return "    prop " + cls + "." + rest + "\n"; }

struct Drill {
  int potytime = 20;
  bool floor = true;
};

// The player 10/11, the game state 5; the drill 30 (its act 31) at (0, 10,
// 0) with its head 32 holding four bits 33..36 and its bubbles 37, the
// brick 38 after it; the ceiling model 40 with its shaking act 41 (off)
// and a piece 42; the debris 45; the drill sound 46; the floor 60 (a
// sensing sphere of group 1 reaching up to -3).
std::string DrillLevel(const Drill &d) {
  return "texture skin solid size 8 8 color 0.5 0.5 0.5\nmaterial rock texture skin\n"
         "mesh rock box size 1 1 1 material rock\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 100 0 100\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child JQGameState 5\n    flags 0x12\n  end\n"
         "  child TRActor 30\n    flags 0x812\n    prop VKBrick.mtx at 0 10 0\n"
         "    prim VKPrimSphere\n      prop VKPrimSphere.r real 0.5\n    end\n"
         "    act JQFuroAct 31\n      flags 0x2\n  " + Prop("JQFuroAct", "m_forgsp real 0.1") +
         "  " + Prop("JQFuroAct", "m_tol vect 0 0.05 0") + "  " + Prop("JQFuroAct", "m_potytime int " + I(d.potytime)) +
         "  " + Prop("JQFuroAct", "m_poty id 45") + "  " + Prop("JQFuroAct", "m_teto id 40") + "  " +
         Prop("JQFuroAct", "m_soundfur id 46") + "    end\n"
         "    child VKBrick 32\n      flags 0x12\n"
         "      child VKBrick 33\n        flags 0x12\n      end\n      child VKBrick 34\n        flags 0x12\n      end\n"
         "      child VKBrick 35\n        flags 0x12\n      end\n      child VKBrick 36\n        flags 0x12\n      end\n"
         "    end\n"
         "    child QVBubble2000 37\n      flags 0x12\n    end\n  end\n"
         "  child VKBrick 38\n    flags 0x12\n  end\n"
         "  child VKModel 40\n    flags 0x12\n    prop VKBrick.mtx at 0 12 0\n"
         "    prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n"
         "    act JQRezgetoAct 41\n      flags 0x0\n    end\n"
         "    child VKModel 42\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n    end\n"
         "  end\n"
         "  child JXModelParticle 45\n    flags 0x10\n  end\n"
         "  child VKSound 46\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n" +
         std::string(d.floor ? "  child VKBrick 60\n    flags 0x812\n    prop VKBrick.mtx at 0 -5 0\n"
                               "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 1\n"
                               "      prop VKPrimSphere.r real 2\n    end\n  end\n"
                             : "") +
         "end\n";
}

// The monolith 50 (health 100) with its act 51, its intact model 52 and
// the cracked part 53 (resident, off) with its shaking act 54; the
// shatter sound 56; the player 10/11 and the game state 5.
std::string MonolithLevel() {
  return "texture skin solid size 8 8 color 0.5 0.5 0.5\nmaterial rock texture skin\n"
         "mesh rock box size 1 1 1 material rock\n"
         "world VKWorld 1\n  flags 0x12\n"
         "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at 100 0 100\n"
         "    act VKTestStandIn 11\n      flags 0x2\n    end\n  end\n"
         "  child JQGameState 5\n    flags 0x12\n  end\n"
         "  child TRActor 50\n    flags 0x12\n    act JQMonolitAct 51\n      flags 0x2\n  " +
         Prop("JQMonolitAct", "m_soundtor id 56") + "    end\n"
         "    child VKModel 52\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n    end\n"
         "    child VKModel 53\n      flags 0x10\n      prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n"
         "      act JQRezgetoAct 54\n        flags 0x2\n      end\n"
         "      child VKModel 55\n        flags 0x12\n        prop VKModel.m_3dModelID resource GMDL \"rock\" \"\"\n"
         "      end\n    end\n  end\n"
         "  child VKSound 56\n    flags 0x12\n    prop VKSound.m_Range real 10000\n  end\n"
         "end\n";
}

class Meeting : public SoundTracedGame {
 protected:
  std::string trace;
  int Count(const std::string &s) {
    trace += Take();
    return testutil::count_of(trace, s);
  }
  JQFuroAct *Furo() { return Obj<JQFuroAct>(31); }
  VKBrick *DrillBrick() { return Obj<VKBrick>(30); }
  float DrillY() { return DrillBrick()->mtx.m_Value.t.y; }
  // The drill marked for deletion (it goes in the next frame's walk).
  bool DrillGoing() {
    VKBrick *b = DrillBrick();
    return !b || b->IsOnFlag(0x1);
  }
  int32_t Charge(int id) {
    return TRSendCharge(Obj<VKBrick>(id), VKVect{0, 0, 1, 0}, Obj<VKBrick>(10), Obj<VKBrick>(id));
  }
  int32_t Sonar(int id, int type) {
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(Obj<VKBrick>(id), 1.0f, type, Obj<VKBrick>(10), Obj<VKBrick>(id), m);
  }
};

}  // namespace

TEST_F(Game, MeetingDevicesRegisterTheirProperties) {
  const std::vector<std::string> names = {"m_forgsp", "m_tol", "m_potytime", "m_poty", "m_teto", "m_soundfur"};
  const std::vector<std::string> kinds = {"VKPropAngle", "VKPropVect", "VKPropInt", "VKPropID", "VKPropID", "VKPropID"};
  const std::vector<VKPropInfo *> order = PropsOf(&JQFuroActFactoryInstance);
  ASSERT_EQ(order.size(), names.size());
  for (size_t i = 0; i < order.size(); i++) {
    EXPECT_EQ(order[i]->m_szName, names[i]);
    EXPECT_EQ(order[i]->m_pPropClass->GetClassName(), kinds[i]);
    EXPECT_EQ(order[i]->m_Inst, nullptr);
  }
  const std::vector<VKPropInfo *> mono = PropsOf(&JQMonolitActFactoryInstance);
  ASSERT_EQ(mono.size(), 1u);
  EXPECT_EQ(mono[0]->m_szName, std::string("m_soundtor"));
}

// Boring: the first three bits turn by m_forgsp a frame (the fourth stays),
// the drill rises by m_tol a frame, the ceiling shakes and the sound plays
// at activation; after m_potytime frames the ceiling is thrown and the
// drill falls from m_tol.y - 0.2.
TEST_F(Meeting, DrillBoresThenBreaksTheCeiling) {
  PlayNext(DrillLevel(Drill{}));
  Frame();
  EXPECT_EQ(Furo()->m_state, JQFuroAct::BORING);
  EXPECT_NE(Obj<VKAct>(41)->IsOnFlag(0x2), 0);
  EXPECT_EQ(sounds.log.size(), 1u);
  EXPECT_EQ(TRMainActOf(DrillBrick(), JQFuroActFactoryInstance.m_nType), Furo());
  EXPECT_NEAR(DrillY(), 10.05f, 1e-5f);
  for (int i = 2; i <= 19; i++) Frame();
  EXPECT_EQ(Furo()->m_count, 19);
  VKMatrix turned;
  turned.MakeIdentity();
  for (int i = 0; i < 19; i++) turned.YRot(0.1f);
  for (int id : {33, 34, 35}) EXPECT_NEAR(Obj<VKBrick>(id)->mtx.m_Value.vx.z, turned.vx.z, 1e-5f) << id;
  EXPECT_EQ(Obj<VKBrick>(36)->mtx.m_Value.vx.z, 0.0f);
  EXPECT_EQ(TRFindActOf(Obj<VKBrick>(40), JQThrowFactoryInstance.m_nType), nullptr);
  Frame();  // the twentieth
  EXPECT_EQ(Furo()->m_state, JQFuroAct::FALLING);
  EXPECT_EQ(Furo()->m_count, 0);
  EXPECT_NEAR(Furo()->m_spy, 0.05f - 0.2f, 1e-6f);
  EXPECT_NE(TRFindActOf(Obj<VKBrick>(40), JQThrowFactoryInstance.m_nType), nullptr);
  EXPECT_EQ(Count("m_state 0 -> 1"), 1);
}

// Falling: the first primitive attacks group 1 from the tenth falling
// frame; on the floor it lands (bubbles stopped, the sound again), goes on
// by m_tol for m_potytime frames and is deleted.
TEST_F(Meeting, DrillFallsArmedLandsAndGoes) {
  PlayNext(DrillLevel(Drill{}));
  for (int i = 0; i < 20; i++) Frame();
  ASSERT_EQ(Furo()->m_state, JQFuroAct::FALLING);
  Obj<QVBubble2000>(37)->m_substate = 0;
  VKPrim *prim = DrillBrick()->GetFirstPrim();
  for (int f = 1; f <= 9; f++) Frame();
  EXPECT_EQ(prim->m_AttackGroup & 1, 0);
  Frame();
  EXPECT_EQ(prim->m_AttackGroup & 1, 1);
  float spy = 0.05f - 0.2f - 10 * 0.03f;
  EXPECT_NEAR(Furo()->m_spy, spy, 1e-5f);
  int landed = -1;
  for (int f = 11; f <= 80 && landed < 0; f++) {
    Frame();
    if (Furo()->m_state == JQFuroAct::LANDED) landed = f;
  }
  ASSERT_GT(landed, 0);
  EXPECT_LE(DrillY(), -3.0f + 0.5f + 1e-4f);
  EXPECT_EQ(Obj<QVBubble2000>(37)->m_substate, -1);
  EXPECT_EQ(sounds.log.size(), 2u);
  const float y = DrillY();
  for (int f = 1; f <= 19; f++) Frame();
  ASSERT_FALSE(DrillGoing());
  EXPECT_NEAR(DrillY(), y + 19 * 0.05f, 1e-4f);
  Frame();
  EXPECT_TRUE(DrillGoing());
  Frame();
  EXPECT_EQ(Obj<VKBrick>(30), nullptr);
}

// A drill that never meets anything is removed once its height is -30.
TEST_F(Meeting, DrillWithoutFloorIsRemovedAtMinusThirty) {
  Drill d;
  d.floor = false;
  PlayNext(DrillLevel(d));
  for (int i = 0; i < 20; i++) Frame();
  float y = DrillY(), spy = Furo()->m_spy;
  int frames = 0;
  while (y > -30.0f) {
    spy -= 0.03f;
    y += spy;
    ASSERT_FALSE(DrillGoing()) << frames;
    Frame();
    frames++;
  }
  EXPECT_TRUE(DrillGoing());
  EXPECT_GT(frames, 20);
}

// A charge while boring: answered 1; the drill goes back by twice m_tol a
// frame and is gone after ceil(n / 2) frames; the brick after it, the
// debris and the shaking stop.
TEST_F(Meeting, ChargeSendsTheBoringDrillBack) {
  for (int n : {7, 8}) {
    SCOPED_TRACE(n);
    PlayNext(DrillLevel(Drill{}));
    for (int i = 0; i < n; i++) Frame();
    Obj<JXModelParticle>(45)->time = 50;
    const float y = DrillY();
    EXPECT_EQ(Charge(30), 1);
    EXPECT_EQ(Furo()->m_state, JQFuroAct::PUSHED_BACK);
    EXPECT_EQ(Obj<VKBrick>(38)->IsOnFlag(0x2), 0);
    EXPECT_EQ(Obj<JXModelParticle>(45)->time, 0.0f);
    EXPECT_EQ(Obj<VKAct>(41)->IsOnFlag(0x2), 0);
    const int frames = (n + 1) / 2;
    for (int f = 1; f < frames; f++) {
      Frame();
      ASSERT_FALSE(DrillGoing()) << f;
      EXPECT_NEAR(DrillY(), y - 0.1f * (float)f, 1e-4f);
    }
    Frame();
    EXPECT_TRUE(DrillGoing());
  }
}

// Charges while falling, landed or pushed back are absorbed; other codes
// are not the drill's.
TEST_F(Meeting, DrillAbsorbsLaterCharges) {
  PlayNext(DrillLevel(Drill{}));
  for (int i = 0; i < 21; i++) Frame();
  ASSERT_EQ(Furo()->m_state, JQFuroAct::FALLING);
  EXPECT_EQ(Charge(30), 1);
  EXPECT_EQ(Furo()->m_state, JQFuroAct::FALLING);
  EXPECT_NE(Obj<VKBrick>(38)->IsOnFlag(0x2), 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(30), TRMSG_DAMG), -1);
  Drill d;
  d.potytime = 0;  // no boring time: it breaks the ceiling at once
  PlayNext(DrillLevel(d));
  Frame();
  EXPECT_EQ(Furo()->m_state, JQFuroAct::FALLING);
}

// The monolith: only sonar of type 6 hurts it, 20 a hit outside its pain
// time; each hit hides the intact model and restarts the cracked part's
// shaking; the fifth shatters it for good and sets the game-state bit.
TEST_F(Meeting, MonolithShattersOnTheFifthTypeSixHit) {
  PlayNext(MonolithLevel());
  Frame();
  auto *mono = Obj<JQMonolitAct>(51);
  auto *actor = Obj<TRActor>(50);
  ASSERT_TRUE(mono && actor);
  actor->GetProps()->m_nFlags = actor->GetProps()->m_nFlags | 0x40;  // as a zone's brick would be
  EXPECT_EQ(mono->m_maxhp, 100);
  EXPECT_EQ(Obj<VKBrick>(52)->GetMessageHandler(), nullptr);
  EXPECT_EQ(Sonar(52, 1), 0);
  EXPECT_EQ(Sonar(52, 0x16), 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(50), TRMSG_CHRG), -1);
  EXPECT_EQ((int32_t)actor->m_health, 100);
  for (int hit = 1; hit <= 4; hit++) {
    EXPECT_EQ(Sonar(52, 6), 0);
    EXPECT_EQ((int32_t)actor->m_health, 100 - 20 * hit);
    EXPECT_NE(Obj<VKBrick>(52)->IsOnFlag(0x100), 0);
    EXPECT_NE(Obj<VKBrick>(53)->IsOnFlag(0x2), 0);
    auto *shake = Obj<JQRezgetoAct>(54);
    EXPECT_EQ(shake->m_count, 0);
    EXPECT_EQ(shake->m_state, 0);
    EXPECT_EQ(Sonar(52, 6), 0);  // in pain: nothing
    EXPECT_EQ((int32_t)actor->m_health, 100 - 20 * hit);
    for (int f = 0; f < 12; f++) Frame();
    EXPECT_EQ(actor->m_Paining, 0);
  }
  EXPECT_EQ(gamestatep->m_flags & 0x200000, 0);
  EXPECT_EQ(Sonar(50, 6), 0);
  EXPECT_EQ(Count("JQMonolitAct 51: shattered in frame"), 1);
  EXPECT_EQ(Count("JQMonolitAct 51: hit, health"), 5);
  EXPECT_NE(gamestatep->m_flags & 0x200000, 0);
  EXPECT_EQ(actor->GetProps()->m_nFlags & 0x50, 0);
  EXPECT_NE(TRFindActOf(Obj<VKBrick>(53), JQThrowFactoryInstance.m_nType), nullptr);
  Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);
  for (int f = 0; f < 3; f++) Frame();
  EXPECT_EQ(Obj<VKBrick>(50), nullptr);  // not made again
}

}  // namespace meetdev_test
}  // namespace
