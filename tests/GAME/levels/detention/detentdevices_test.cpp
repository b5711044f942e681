// The detention stage's devices: the drummer (pulses on every frame of its
// key, the drum sound), the gate and crystal switches, the padlock and the
// liana it fades (frame by frame), the shake, and the two movers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/mtxdoor.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "GAME/levels/detention/detentdrum.h"
#include "GAME/levels/detention/detentlian.h"
#include "GAME/levels/detention/detentswitch.h"
#include "GAME/player/player.h"
#include "GAME/voicegame.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace {
namespace detentdevices_test {

namespace {

const char kAssets[] =
    "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n"
    "material leaf1 texture skin\nmaterial leaf2 texture skin\nmaterial leaf3 texture skin\n"
    "mesh drum box size 1 1 1 material skin\n"
    "sequence beatseq loops beat 4\n"
    "compmorph beat swell drum keys \"4\" amplitude 0.2 sequence beatseq\n"
    "mesh vine chain bones 3 length 4 material skin\n"
    "skeleton vine chain bones 3 length 4 keys 100\n";

// The camera 4 at the origin, the game state 5 and the task manager 2/3;
// the stand-in player 10/11.
const char kBase[] =
    "  child VKCamera 4\n    flags 0x32\n  end\n"
    "  child JQGameState 5\n    flags 0x12\n  end\n"
    "  child VKBrick 2\n    flags 0x12\n    act XQTaskMan 3\n      flags 0x2\n"
    "      prop XQTaskMan.m_posbrick ints 2 2 2 2 2 2 2 2\n    end\n  end\n"
    "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 -50\n    act VKTestStandIn 11\n"
    "      flags 0x2\n    end\n  end\n";

std::string World(const std::string &children) {
  return std::string(kAssets) + "world VKWorld 1\n  flags 0x12\n" + kBase + children + "end\n";
}

// The drummer 20/21 at x (morph speed 0.5, key 2 fires, 12 frames) with its
// model 22.
std::string Drummer(float x) {
  return "  child TRActor 20\n    flags 0x12\n    prop VKBrick.mtx at " + std::to_string(x) +
         " 0 0\n    act JQDoboloAct 21\n      flags 0x2\n"
         "      prop VKCompMorph.m_Morph resource CMOA \"beat\" \"\"\n      prop VKCompMorph.m_Speed real 0.5\n"
         "      prop JQDoboloAct.m_time int 12\n      prop JQDoboloAct.m_fireframe int 2\n    end\n"
         "    child VKModel 22\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n"
         "    end\n  end\n";
}

// The gate switch 30/31 turning the lever 32 and driving the door 36 (act
// 37, opened and closed by code only).
std::string Gate() {
  return std::string("  child TRActor 30\n    flags 0x12\n    act JQSwitchKAct 31\n      flags 0x2\n") +
         "      prop JQSwitchKAct.m_kapu id 37\n      prop JQSwitchKAct.m_rotpart id 32\n    end\n  end\n"
         "  child VKBrick 32\n    flags 0x12\n  end\n"
         "  child VKModel 36\n    flags 0x12\n    act JQMTXDoorAct 37\n      flags 0x2\n"
         "      prop JQMTXDoorAct.m_modeltype int 0x414D5447\n      prop JQMTXDoorAct.m_mtxbricklist ints 38\n"
         "      prop JQMTXDoorAct.m_trans vects 0 0 0 0 5 0\n      prop JQMTXDoorAct.m_swmode int 2\n"
         "      prop JQMTXDoorAct.m_maxfrm int 2\n"
         "    end\n  end\n  child VKBrick 38\n    flags 0x12\n  end\n";
}

// The crystal switch 40/41 (work time 5) turning 42, with the effect
// bricks' acts 44 and 46.
std::string Crystal() {
  return std::string("  child TRActor 40\n    flags 0x12\n    act JQSwitchKristalyAct 41\n      flags 0x2\n") +
         "      prop JQSwitchKristalyAct.m_worktime int 5\n      prop JQSwitchKristalyAct.m_rotpart id 42\n"
         "      prop JQSwitchKristalyAct.m_effect id 44\n      prop JQSwitchKristalyAct.m_effect2 id 46\n"
         "    end\n  end\n  child VKBrick 42\n    flags 0x12\n  end\n" + MarkAct(44, "fx1") + MarkAct(46, "fx2");
}

// The padlock 50/51 with its intact model 52, the second and third models
// 53 and 54 (inactive), the glow 55 (inactive) and the liana 60/61 (fade
// 5 frames a material) with its model 62 (three materials) carrying the
// shake animation 63, under which the bone-path mover's skeleton 64 hangs.
std::string Padlock(bool model3 = true) {
  return std::string("  child TRActor 50\n    flags 0x12\n    act JQKLakatAct 51\n      flags 0x2\n") +
         "      prop JQKLakatAct.m_model2 id 53\n" + (model3 ? "      prop JQKLakatAct.m_model3 id 54\n" : "") +
         "      prop JQKLakatAct.m_lian id 60\n      prop JQKLakatAct.m_glow id 55\n    end\n"
         "    child VKModel 52\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n"
         "    end\n  end\n"
         "  child VKModel 53\n    flags 0x10\n    prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n  end\n"
         "  child VKModel 54\n    flags 0x10\n    prop VKModel.m_3dModelID resource GMDL \"drum\" \"\"\n  end\n"
         "  child VKBrick 55\n    flags 0x10\n  end\n";
}

std::string Liana() {
  return std::string("  child TRActor 60\n    flags 0x12\n    act JQLianAct 61\n      flags 0x2\n    end\n") +
         "    child VKSkeletonModel 62\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"vine\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"vine\" \"\"\n"
         "      act VKSkeletonAnim 63\n        flags 0x2\n        prop VKSkeletonAnim.m_nFirst int 1\n"
         "        prop VKSkeletonAnim.m_nLast int 48\n        prop VKSkeletonAnim.m_rSpeed real 4\n      end\n"
         "    end\n  end\n";
}

class DetentDevices : public VoiceTracedGame {
 protected:
  std::string Lines() {
    trace += Take();
    return trace;
  }
  // The executed frames of the lines holding s.
  std::vector<int> FramesOf(const std::string &s) {
    std::vector<int> out;
    const std::string l = Lines();
    for (size_t p = l.find(s); p != std::string::npos; p = l.find(s, p + 1)) {
      const size_t f = l.find(" in frame ", p);
      out.push_back(std::stoi(l.substr(f + 10)));
    }
    return out;
  }
  int Charge(int brick, bool player) {
    VKVect v{0, 0, 1, 0};
    if (player) return TRSendCharge(Obj<VKBrick>(brick), v, trZuvo, Obj<VKBrick>(brick));
    return TRSend(Obj<VKBrick>(brick), TRMSG_CHRG);
  }
  bool On(int id) { return VKBase::GetObj(id) && VKBase::GetObj(id)->IsOnFlag(VKF_ACTIVE); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  float Transparency(int i) {
    VKMesh *mesh = VKModel::GetMesh(Obj<VKBrick>(62));
    return VKMaterialOf(mesh->GetMaterials()[i].GetRes())->GetTransparency();
  }
};

}  // namespace

// The descriptors of the devices in their order, with their kinds; only
// the drummer's sonar cone act has a place in the instance.
TEST_F(Game, DetentionDevicesRegisterTheirPropertiesInOrder) {
  struct Want {
    VKBaseFactory *f;
    std::string fields;  // name:kind, "*" after an instance field
  } wants[] = {
      {&JQDoboloActFactoryInstance,
       "m_Sfx:VKPropResource m_time:VKPropInt m_sonarfireact:VKPropID* m_fireframe:VKPropInt"},
      {&JQSwitchKActFactoryInstance, "m_kapu:VKPropID m_rotpart:VKPropID m_posvec:VKPropVect"},
      {&JQSwitchKristalyActFactoryInstance,
       "m_worktime:VKPropInt m_rotpart:VKPropID m_effect:VKPropID m_effect2:VKPropID"},
      {&JQKLakatActFactoryInstance, "m_model2:VKPropID m_model3:VKPropID m_lian:VKPropID m_glow:VKPropID"},
      {&JQLianActFactoryInstance, "m_parttime:VKPropInt"},
      {&JQFajoizeActFactoryInstance,
       "m_target:VKPropID m_maxspeed:VKPropReal m_maxford:VKPropAngle m_initxang:VKPropAngle m_epsz:VKPropReal "
       "m_fixdir:VKPropInt m_exptype:VKPropInt m_sposzto:VKPropReal m_reloszto:VKPropReal"},
      {&JQGoskeletonActFactoryInstance,
       "m_target:VKPropID m_maxspeed:VKPropReal m_maxford:VKPropAngle m_initxang:VKPropAngle m_epsz:VKPropReal "
       "m_exptype:VKPropInt"},
  };
  for (const Want &w : wants) {
    std::string got;
    for (VKPropInfo *p : PropsOf(w.f))
      got += std::string(got.empty() ? "" : " ") + p->m_szName + ":" + p->m_pPropClass->GetClassName() +
             (p->m_Inst ? "*" : "");
    EXPECT_EQ(got, w.fields);
  }
  JQDoboloActProps d;
  EXPECT_EQ((int)d.m_time, 900);
  JQSwitchKristalyActProps k;
  EXPECT_EQ((int)k.m_worktime, 150);
  JQLianActProps l;
  EXPECT_EQ((int)l.m_parttime, 5);
  JQFajoizeActProps f;
  EXPECT_FLOAT_EQ(f.m_maxspeed, 2.0f);
  EXPECT_FLOAT_EQ(f.m_maxford, 0.0523599f);
  EXPECT_FLOAT_EQ(f.m_initxang, 0.349066f);
  EXPECT_EQ((int)f.m_exptype, 8);
  EXPECT_FLOAT_EQ(f.m_sposzto, 2.0f);
  EXPECT_FLOAT_EQ(f.m_reloszto, 2.0f);
}

// A sonar hit starts the drummer; at morph speed 0.5 key 2 lasts two
// frames and fires on both, each starting the drum sound (the second
// without stopping the first); the spell ends after 12 frames and a hit
// while drumming does not restart it. The drummer out of the camera's
// 100 units stops its sound.
TEST_F(DetentDevices, DrummerFiresOnEveryFrameOfItsKey) {
  Play(World(Drummer(0)));
  Frame();
  auto *d = Obj<JQDoboloAct>(21);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_state, 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_SONR), 1);
  EXPECT_EQ(TRSend(Obj<VKBrick>(20), TRMSG_DAMG), -1);
  EXPECT_EQ(d->m_state, 1);
  for (int i = 0; i < 6; i++) Frame();
  EXPECT_EQ(FramesOf("JQDoboloAct 21 fires at key 2"), (std::vector<int>{6, 7})) << Lines();
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"play ? loop 0", "play ? loop 0"}));
  TRSend(Obj<VKBrick>(20), TRMSG_SONR);  // no restart
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(FramesOf("JQDoboloAct 21 rests"), (std::vector<int>{13}));
  EXPECT_EQ(FramesOf("fires at key"), (std::vector<int>{6, 7})) << "the model stands still between spells";
  EXPECT_EQ(d->m_state, 0);
  const float t = d->m_Time;
  Frame();
  EXPECT_EQ(d->m_Time, t);
  // Far from the camera the kept sound stops.
  Obj<VKBrick>(20)->mtx.m_Value.t.x = 500;
  Obj<VKBrick>(20)->InvalidatePos(0);
  Frame();
  EXPECT_EQ(voices.Take(), (std::vector<std::string>{"stop 101"}));
  EXPECT_EQ(d->m_hsfx, 0);
}

// The gate switch: the player's charge marks task 2, sets the alert to
// 600, opens the door and turns the lever a quarter turn in 20 frames; a
// charge during the turn only raises the alarm; another creature's charge
// closes it again without task or alarm.
TEST_F(DetentDevices, GateSwitchOpensTheDoorAndTurnsTheLever) {
  Play(World(Gate()));
  Frame();
  auto *sw = Obj<JQSwitchKAct>(31);
  auto *doorT = static_cast<JQMTXDoorActProps *>(vkGame.GetMapObj(37));
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(Charge(30, true), TRCHRG_STOP);
  EXPECT_TRUE(taskmanp->TaskGetDone(2));
  EXPECT_EQ((int)gamestatep->m_alert, 600);
  EXPECT_EQ(sw->m_state, 1);
  Frame();
  EXPECT_NE(doorT->m_state, 0);
  gamestatep->m_alert = 0;
  for (int i = 0; i < 9; i++) Frame();
  EXPECT_EQ(Charge(30, true), TRCHRG_STOP);
  EXPECT_EQ((int)gamestatep->m_alert, 600);
  EXPECT_EQ(sw->m_state, 1);
  for (int i = 0; i < 10; i++) Frame();
  EXPECT_EQ(sw->m_count, 0);
  // The lever turned a quarter turn about its own Z axis, the opening way.
  VKMatrix quarter;
  quarter.MakeIdentity();
  quarter.ZRot(-1.5707963f);
  const VKMatrix &m = Obj<VKBrick>(32)->mtx.m_Value;
  EXPECT_NEAR(m.vx.y, quarter.vx.y, 1e-4f);
  EXPECT_NEAR(m.vy.x, quarter.vy.x, 1e-4f);
  EXPECT_NEAR(std::fabs(m.vx.y), 1.0f, 1e-4f);
  Frame();
  EXPECT_NEAR(Obj<VKBrick>(32)->mtx.m_Value.vx.y, quarter.vx.y, 1e-4f);
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_EQ(doorT->m_state, 2);
  gamestatep->m_alert = 0;
  EXPECT_EQ(Charge(30, false), TRCHRG_STOP);
  EXPECT_EQ((int)gamestatep->m_alert, 0);
  EXPECT_EQ(sw->m_state, 0);
  EXPECT_EQ(FramesOf("JQSwitchKAct 31 closes").size(), 1u);
  EXPECT_EQ(FramesOf("JQSwitchKAct 31 charged by another").size(), 1u);
}

// The crystal switch: on (the effects run) for 20 turning frames and 5
// working frames, then off (the effects stop) and 20 frames back; a
// charge while it turns changes nothing; the player's charge raises the
// alarm without a task.
TEST_F(DetentDevices, CrystalSwitchRunsItsEffectsForTheWorkTime) {
  Play(World(Crystal()));
  Frame();
  Marked("fx1");
  Marked("fx2");
  auto *sw = Obj<JQSwitchKristalyAct>(41);
  EXPECT_EQ(Charge(40, true), TRCHRG_STOP);
  EXPECT_EQ((int)gamestatep->m_alert, 600);
  EXPECT_FALSE(taskmanp->TaskGetDone(2));
  EXPECT_EQ(sw->m_state, 1);
  Frame();
  EXPECT_TRUE(Marked("fx1"));
  EXPECT_TRUE(Marked("fx2"));
  EXPECT_EQ(Charge(40, false), TRCHRG_STOP);
  EXPECT_EQ(sw->m_count, 19);
  for (int i = 0; i < 19; i++) Frame();
  VKMatrix quarter;
  quarter.MakeIdentity();
  quarter.YRot(1.5707963f);
  EXPECT_NEAR(Obj<VKBrick>(42)->mtx.m_Value.vz.x, quarter.vz.x, 1e-4f);  // a quarter turn about Y
  EXPECT_NEAR(std::fabs(Obj<VKBrick>(42)->mtx.m_Value.vz.x), 1.0f, 1e-4f);
  Frame();
  EXPECT_EQ(sw->m_state, 2);
  for (int i = 0; i < 6; i++) Frame();
  EXPECT_EQ(sw->m_state, 0);
  EXPECT_EQ(FramesOf("JQSwitchKristalyAct 41 off").size(), 1u);
  for (int i = 0; i < 20; i++) Frame();
  EXPECT_NEAR(Obj<VKBrick>(42)->mtx.m_Value.vz.z, 1.0f, 1e-4f);
  EXPECT_FALSE(Marked("fx1"));
  EXPECT_EQ(FramesOf("JQSwitchKristalyAct 41 on").size(), 1u);
}

// Three spaced charges break the padlock: models swapped, then a freed
// prisoner, the glow and the liana's fade (three materials in 15 frames);
// a charge within the pain counts once. The bone-path mover's end lets the
// faded liana go.
TEST_F(DetentDevices, PadlockBreaksAndTheLianaFadesAndGoes) {
  Play(World(Padlock() + Liana()));
  Frame();
  auto *lock = Obj<JQKLakatAct>(51);
  auto *lian = Obj<JQLianAct>(61);
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(lian, nullptr);
  EXPECT_EQ(lian->m_matnum, 1);
  EXPECT_EQ(Charge(50, true), TRCHRG_STILL);
  EXPECT_EQ(lock->m_state, 1);
  EXPECT_EQ(Charge(50, true), TRCHRG_STILL);  // in pain: no hit
  EXPECT_EQ(lock->m_state, 1);
  Frame();
  EXPECT_FALSE(On(52));
  EXPECT_TRUE(On(53));
  for (int i = 0; i < 12; i++) Frame();
  Charge(50, true);
  EXPECT_EQ(lock->m_state, 2);
  for (int i = 0; i < 12; i++) Frame();
  const int freed = gamestatep->m_resfreenum;
  Charge(50, true);
  EXPECT_EQ(lock->m_state, 3);
  EXPECT_EQ(gamestatep->m_resfreenum, freed + 1);
  EXPECT_EQ(lian->m_state, 1);
  Frame();
  EXPECT_TRUE(On(55));
  EXPECT_EQ(FramesOf("JQKLakatAct 51 breaks").size(), 1u);
  // The fade: the one material of the vine reaches 1 on the 5th frame.
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(lian->m_state, 2);
  EXPECT_EQ(Transparency(0), 1.0f);
  EXPECT_EQ(TRSend(Obj<VKBrick>(60), TRMSG_LIANFADE), 0);
  EXPECT_EQ(lian->m_state, 2);
  lian->m_candie = 1;
  Frame();
  EXPECT_TRUE(Obj<VKBrick>(60) == nullptr || Obj<VKBrick>(60)->IsOnFlag(VKF_DELETE));
  Frame();
  EXPECT_EQ(VKBase::GetObj(61), nullptr);
}

// A padlock without its third model reaches stage 3 without freeing,
// fading the liana or lighting the glow.
TEST_F(DetentDevices, PadlockWithoutThirdModelFreesNothing) {
  Play(World(Padlock(false) + Liana()));
  Frame();
  auto *lock = Obj<JQKLakatAct>(51);
  for (int k = 0; k < 3; k++) {
    Charge(50, true);
    for (int i = 0; i < 13; i++) Frame();
  }
  EXPECT_EQ(lock->m_state, 3);
  EXPECT_EQ(gamestatep->m_resfreenum, 0);
  EXPECT_EQ(Obj<JQLianAct>(61)->m_state, 0);
  EXPECT_FALSE(On(55));
}

// Flag 0x2000 shakes the liana: keys 49 to 96 three times, then keys 1 to
// 48 again and the flag cleared.
TEST_F(DetentDevices, LianaShakesThreeTimesOnTheFlag) {
  Play(World(Liana()));
  Frame();
  auto *anim = Obj<VKSkeletonAnim>(63);
  auto *lian = Obj<JQLianAct>(61);
  gamestatep->m_flags = 0x2000;
  Frame();
  EXPECT_EQ(lian->m_anim, 1);
  EXPECT_EQ((int)anim->m_nFirst, 49);
  EXPECT_EQ((int)anim->m_nLast, 96);
  int frames = 0;
  while (lian->m_anim == 1 && frames < 200) {
    Frame();
    frames++;
  }
  EXPECT_EQ(lian->m_anim, 0);
  EXPECT_EQ((int)gamestatep->m_flags, 0);
  EXPECT_EQ((int)anim->m_nFirst, 1);
  EXPECT_EQ((int)anim->m_nLast, 48);
  EXPECT_EQ(FramesOf("JQLianAct 61: shake ends").size(), 1u);
}

// The homing mover flies onto its target and raises the shake flag; the
// bone-path mover passes the three bones of the vine and lets the liana
// (the first act of the skeleton's parent) go.
TEST_F(DetentDevices, MoversReachTheirEnds) {
  Play(World(Liana() +
             "  child TRActor 70\n    flags 0x12\n    prop VKBrick.mtx at 0 20 0\n    act JQFajoizeAct 71\n"
             "      flags 0x2\n      prop JQFajoizeAct.m_target id 10\n      prop JQFajoizeAct.m_epsz real 2\n"
             "    end\n  end\n"
             "  child TRActor 72\n    flags 0x12\n    act JQGoskeletonAct 73\n      flags 0x2\n"
             "      prop JQGoskeletonAct.m_target id 62\n      prop JQGoskeletonAct.m_epsz real 1\n"
             "      prop JQGoskeletonAct.m_maxspeed real 0.5\n      prop JQGoskeletonAct.m_maxford real 20\n"
             "    end\n  end\n"));
  Frame();
  for (int i = 0; i < 300 && VKBase::GetObj(71); i++) Frame();
  EXPECT_EQ(FramesOf("JQFajoizeAct 71 arrives").size(), 1u) << Lines();
  EXPECT_EQ(VKBase::GetObj(71), nullptr);
  auto *lian = Obj<JQLianAct>(61);
  EXPECT_EQ(lian->m_anim, 1);  // the shake started
  for (int i = 0; i < 700 && VKBase::GetObj(73); i++) Frame();
  EXPECT_EQ(FramesOf("JQGoskeletonAct 73 at bone").size(), 3u) << Lines();
  EXPECT_EQ(FramesOf("JQGoskeletonAct 73 ends").size(), 1u);
  EXPECT_EQ(lian->m_candie, 1);
}


// The fade frame by frame: message 15 only from idle; m_parttime 5 frames
// a material at count / 5 (the fifth frame 1.0), the state 2 once the last
// material went; the faded liana goes when m_candie is set, and its
// materials are set back to 0.000001 when the act is gone.
TEST_F(DetentDevices, LianaFadeFrameByFrame) {
  Play(World(Liana()));
  Frame();
  auto *lian = Obj<JQLianAct>(61);
  ASSERT_NE(lian, nullptr);
  ASSERT_EQ(lian->m_matnum, 1);
  EXPECT_EQ(lian->m_actmat, 0);
  VKMaterial *mat = VKMaterialOf(VKModel::GetMesh(Obj<VKBrick>(62))->GetMaterials()[0].GetRes());
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(TRSend(Obj<VKBrick>(60), TRMSG_SONR), -1);
  EXPECT_EQ(lian->m_state, 0);
  EXPECT_EQ(TRSend(Obj<VKBrick>(60), TRMSG_LIANFADE), 0);
  EXPECT_EQ(lian->m_state, 1);
  for (int k = 1; k <= 4; k++) {
    Frame();
    EXPECT_FLOAT_EQ(Transparency(0), k / 5.0f) << k;
    EXPECT_EQ(lian->m_count, k);
    EXPECT_EQ(lian->m_state, 1);
  }
  Frame();
  EXPECT_EQ(Transparency(0), 1.0f);
  EXPECT_EQ(lian->m_count, 0);
  EXPECT_EQ(lian->m_actmat, -1);
  EXPECT_EQ(lian->m_state, 2);
  Frames(3);
  EXPECT_NE(Obj<VKBrick>(60), nullptr);  // waits for m_candie
  lian->m_candie = 1;
  Frame();
  Frame();
  EXPECT_EQ(VKBase::GetObj(61), nullptr);
  EXPECT_FLOAT_EQ(mat->GetTransparency(), 0.000001f);
}

// The shake: keys 49 to 96 at speed 4, three passes of 12 frames, counted
// when the next step would pass key 96; then keys 1 to 48 from 1.0.
TEST_F(DetentDevices, LianaShakePassesAndTheirEnd) {
  Play(World(Liana()));
  Frame();
  auto *anim = Obj<VKSkeletonAnim>(63);
  auto *lian = Obj<JQLianAct>(61);
  gamestatep->m_flags = 0x2000 | 0x4;
  Frame();
  ASSERT_EQ(lian->m_anim, 1);
  std::vector<int> passes;
  int frames = 0;
  while (lian->m_anim == 1 && frames < 200) {
    const int before = lian->m_anicou;
    Frame();
    frames++;
    if (lian->m_anicou != before && lian->m_anim == 1) passes.push_back(frames);
  }
  EXPECT_EQ(passes.size(), 2u);
  if (passes.size() == 2) {
    EXPECT_EQ(passes[1] - passes[0], 12);
  }
  EXPECT_EQ(lian->m_anicou, 0);
  EXPECT_EQ((int)gamestatep->m_flags, 0x4);  // only the shake flag cleared
  EXPECT_EQ((int)anim->m_nFirst, 1);
  EXPECT_EQ((int)anim->m_nLast, 48);
  EXPECT_FLOAT_EQ(anim->m_rTime, 1.0f + 4.0f);  // set to 1, then this frame's step
}
}  // namespace detentdevices_test
}  // namespace
