// Level texts of Crystal Bay's characters, shared by the game-layer tests
// (played in the test program) and the end-to-end tests (run through the
// program): the level script, the whales, the fish-fetching coach with two
// fisher dolphins and two schools, the teacher and the small acts.
#pragma once
#include <string>

#include "support/companionworld.h"

namespace cb {

using cw::I;
using cw::N;
using cw::Prop;

// Dialogue bases and actors of the characters.
enum : int {
  kMotherD = 10, kBabyD = 30, kCoachD = 50, kFisher1D = 80, kFisher2D = 95, kTeacherD = 110,
  kMotherA = 5, kBabyA = 6, kCoachA = 4, kFisher1A = 2, kFisher2A = 3, kTeacherA = 7,
};

struct Bay {
  float px = 0, py = -5, pz = 0;  // the player
  int quakeWait = 9000;           // the script's wait before the quake
  float coachX = 0, coachZ = 40;  // the coach dolphin
  int fishcolor = -1;             // the coach's kind
  std::string fishes = "230 250"; // the coach's school references
  int talkFrames = 5;             // the dialogue stand-in's talks
  std::string more;               // further children
};

// A school: TRFishReference `id` at (x, y, z) of three fish (TRModel id + 1
// of sonar group `group`) with its controller id + 3 ("m_DieCnt" 7), and a
// plain reference id + 10 naming it (the coach's kind).
inline std::string School(int id, float x, float y, float z, int group) {
  return "  child TRFishReference " + I(id) + "\n    flags 0x32\n    prop VKBrick.mtx at " + N(x) + " " + N(y) +
         " " + N(z) + "\n" + Prop("TRMultiReference", "m_Number int 3", 4) +
         Prop("TRMultiReference", "m_Box box -1 -1 -1 1 1 1", 4) +
         Prop("TRFishReference", "m_HomeBox box -2 -1 -2 2 1 2", 4) + "    act TRFishCtrl " + I(id + 3) +
         "\n      flags 0x2\n" + Prop("TRLODAct", "m_ModelID id " + I(id + 1)) +
         Prop("TRLODAct", "m_SpriteID id " + I(id + 2)) + Prop("TRFishCtrl", "m_GroupID id " + I(id + 4)) +
         Prop("TRFishCtrl", "m_DieCnt int 7") + "    end\n    child TRModel " + I(id + 1) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n" +
         Prop("TRModel", "m_SonarGroup int " + I(group)) + "    end\n    child VK3dSprite " + I(id + 2) +
         "\n      flags 0x32\n    end\n    child VKMovingModel " + I(id + 4) +
         "\n      flags 0x32\n      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int 0\n"
         "        prop VKPrim.m_SensorGroup int 1\n        prop VKPrimSphere.r real 1\n      end\n    end\n  end\n"
         "  child VKReference " + I(id + 10) + "\n    flags 0x12\n" +
         Prop("VKReference", "m_Ref id " + I(id), 4) + "  end\n";
}

// The bay: camera 2; the player 10/11 (mouth answers on, skeleton 12) and
// the driver 91 (talks of `talkFrames`, 120 dialogues) with tasks 92; the
// script brick 60 with CrystalBayAction 61 (inactive; fishers 132 142,
// quake target 65 at the origin, quake act 64 on 63, help actor 66 with
// icon 8, icon-less creature 67 with icon 9); the mother whale 100 (act
// 101) and the baby whale 110 (act 111, tested dolphin 131); the coach 120
// (DelfinAnim 121, KJGameCoach 122, reward 125); the fishers 130 and 140
// (DelfinAnim 131 and 141, KJGameFisher 132 and 142, points 135 and 136);
// the teacher 150 (DelfinAnim 151, TeacherAction 152); the schools 220 and
// 240 (groups 0x10 and 0x20) with their references 230 and 250.
inline std::string BayWorld(const Bay &b) {
  std::string mouth = "    child VKSkeletonModel 12\n      flags 0x12\n"
                      "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
                      "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n";
  std::string player = "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(b.px) + " " + N(b.py) +
                       " " + N(b.pz) + "\n" + mouth +
                       "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
                       "      prop VKTestPlayer.m_Mouth int 1\n      prop VKTestPlayer.m_idSkel id 12\n    end\n  end\n";
  std::string driver = "  child VKBrick 90\n    flags 0x12\n    act TRTestDialog 91\n      flags 0x2\n" +
                       Prop("TRTestDialog", "m_Frames int " + I(b.talkFrames)) +
                       Prop("TRTestDialog", "m_Dialogs int 120") + "    end\n    act XQTaskMan 92\n      flags 0x2\n" +
                       Prop("XQTaskMan", "m_posbrick ints 90 90 90 90 90 90") + "    end\n  end\n";
  std::string script =
      "  child VKBrick 60\n    flags 0x12\n    act CrystalBayAction 61\n" +
      Prop("CrystalBayAction", "quakeWait int " + I(b.quakeWait)) +
      Prop("CrystalBayAction", "fishers ints 132 142") + Prop("CrystalBayAction", "quakeTarget ints 65") +
      Prop("CrystalBayAction", "quakeAction id 64") + Prop("CrystalBayAction", "helpActor id 66") +
      Prop("CrystalBayAction", "delIcon ints 67") + "    end\n  end\n"
      "  child VKBrick 63\n    flags 0x12\n    act VKWait 64\n" + Prop("VKWait", "m_FlyBack int 100000") +
      "    end\n  end\n  child VKBrick 65\n    flags 0x12\n  end\n"
      "  child TRActor 66\n    flags 0x12\n    prop TRActor.m_SonarMap id 8\n  end\n"
      "  child TRActor 67\n    flags 0x12\n    prop TRActor.m_SonarMap id 9\n  end\n";
  std::string whales =
      "  child VKBrick 100\n    flags 0x12\n    prop VKBrick.mtx at -30 -5 0\n    act MotherWhaleDialog 101\n"
      "      flags 0x2\n" + Prop("MotherWhaleDialog", "cbAction id 61") +
      Prop("MotherWhaleDialog", "toexitAction id 104") + Prop("MotherWhaleDialog", "actor int " + I(kMotherA)) +
      Prop("MotherWhaleDialog", "dialog int " + I(kMotherD)) + "    end\n  end\n"
      "  child VKBrick 103\n    flags 0x12\n    act VKWait 104\n" + Prop("VKWait", "m_FlyBack int 100000") +
      "    end\n  end\n"
      "  child VKBrick 110\n    flags 0x12\n    prop VKBrick.mtx at -40 -5 0\n    act BabyWhaleDialog 111\n"
      "      flags 0x2\n" + Prop("BabyWhaleDialog", "cbAction id 61") + Prop("BabyWhaleDialog", "delfinAct id 131") +
      Prop("BabyWhaleDialog", "pathAct id 112") + Prop("BabyWhaleDialog", "actor int " + I(kBabyA)) +
      Prop("BabyWhaleDialog", "dialog int " + I(kBabyD)) + "    end\n    act VKWait 112\n" +
      Prop("VKWait", "m_FlyBack int 100000") + "    end\n  end\n";
  std::string coach = cw::Dolphin(
      120, b.coachX, -5, b.coachZ, kCoachA,
      "    act KJGameCoach 122\n      flags 0x2\n" + Prop("KJGameCoach", "fishes ints " + b.fishes) +
          Prop("KJGameCoach", "fishers ints 132 142") + Prop("KJGameCoach", "delfinanim id 121") +
          Prop("KJGameCoach", "cbAction id 61") + Prop("KJGameCoach", "reward id 125") +
          Prop("KJGameCoach", "dialognum int " + I(kCoachD)) +
          Prop("KJGameCoach", "fishcolor int " + I(b.fishcolor)) + "    end\n");
  auto fisher = [&](int id, float x, int actor, int d, int other, int num) {
    return cw::Dolphin(id, x, -5, -20, actor,
                       "    act KJGameFisher " + I(id + 2) + "\n      flags 0x2\n" +
                           Prop("KJGameFisher", "idle id " + I(id + 1)) + Prop("KJGameFisher", "coach id 120") +
                           Prop("KJGameFisher", "coachaction id 122") +
                           Prop("KJGameFisher", "otherFisher id " + I(other)) +
                           Prop("KJGameFisher", "cbAction id 61") + Prop("KJGameFisher", "points ints 135 136") +
                           Prop("KJGameFisher", "dialog int " + I(d)) +
                           Prop("KJGameFisher", "fisherNum int " + I(num)) + "    end\n");
  };
  std::string marks = "  child VKBrick 125\n    flags 0x10\n  end\n"
                      "  child VKBrick 135\n    flags 0x12\n    prop VKBrick.mtx at 30 -5 40\n  end\n"
                      "  child VKBrick 136\n    flags 0x12\n    prop VKBrick.mtx at -30 -5 40\n  end\n";
  std::string teacher = cw::Dolphin(150, 30, -5, -30, kTeacherA,
                                    "    act TeacherAction 152\n      flags 0x2\n" +
                                        Prop("TeacherAction", "delfinanim id 151") +
                                        Prop("TeacherAction", "dialog int " + I(kTeacherD)) + "    end\n");
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\nmesh fish box size 1 0.5 2\nworld VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 0 20\n  end\n" +
         player + driver + script + whales + coach + fisher(130, 20, kFisher1A, kFisher1D, 142, 1) +
         fisher(140, -20, kFisher2A, kFisher2D, 132, 2) + marks + teacher + School(220, 30, -5, 40, 0x10) +
         School(240, -30, -5, 40, 0x20) + b.more + "end\n";
}

}  // namespace cb
