// Level texts of the companion creatures' scripts, shared by the game-layer
// tests (played in the test program) and the end-to-end tests (run through
// the program): the turtle rescue with its two dolphins, the fishing quest,
// and a world of the small placement acts.
#pragma once
#include <string>

namespace cw {

inline std::string N(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", (double)v);
  return b;
}
inline std::string I(int v) { return std::to_string(v); }
inline std::string Prop(const std::string &cls, const std::string &text, int indent = 6) {
  return std::string((size_t)indent, ' ') + "prop " + cls + "." + text + "\n";
}

// The stand-in player 10/11 at p knowing the songs; its messages are traced
// with three argument words.
inline std::string Player(float x, float y, float z, int songs, const std::string &more = "") {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
         "      prop VKTestStandIn.m_SongsFriends int " + I(songs) + "\n" + more + "    end\n  end\n";
}

// The dialogue stand-in 91 (talks of `frames` frames) and the task manager
// 92 with three tasks on brick 90.
inline std::string Driver(int frames, int after = -1) {
  return "  child VKBrick 90\n    flags 0x12\n    act TRTestDialog 91\n      flags 0x2\n" +
         Prop("TRTestDialog", "m_Frames int " + I(frames)) + Prop("TRTestDialog", "m_After int " + I(after)) +
         "    end\n    act XQTaskMan 92\n      flags 0x2\n" + Prop("XQTaskMan", "m_posbrick ints 90 90 90") +
         "    end\n  end\n";
}

// A non-player dolphin: actor `id` at p with its DelfinAnim id + 1 (dialogue
// actor `actor`, maximum speed 0.3) and the script act `script` as id + 2.
// Its skeleton model is id + 3 (the level needs the "dolphin" mesh and
// skeleton: kDolphinAssets).
inline std::string Dolphin(int id, float x, float y, float z, int actor, const std::string &script) {
  return "  child TRActor " + I(id) + "\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    child VKSkeletonModel " + I(id + 3) + "\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n"
         "    act DelfinAnim " + I(id + 1) + "\n      flags 0x2\n" + Prop("DelfinAnim", "dialogact int " + I(actor)) +
         Prop("DelfinAnim", "model id " + I(id + 3)) + Prop("DelfinAnim", "maxspeed real 0.3") +
         Prop("DelfinAnim", "maxford real 0.2") + "    end\n" + script +
         "  end\n";
}

struct Rescue {
  int songs = 0;                  // the player's songs word at the start
  float px = 0, py = -5, pz = 0;  // the player
  int guardFrames[3] = {0, 0, 0}; // frame each guard is destroyed (0: never)
  int talkFrames = 20;            // length of a talk
  bool watchTurtle = false;       // a watch act 34 on the turtle's model
  std::string more;               // further children (senders ..)
};

// The rescue world: camera 2 (near the turtle, which so rests on the floor in
// its shell); player 10/11; the guards' group 20 with the
// sharks 21, 22, 23 (each with a VKWait that fires its VKDestroy); the
// turtle's home 30 (controller 31, model 32, sprite 33); the baby dolphin
// 40 (DelfinAnim 41, dialogue actor 1; TRBabyDaroder 42: markers 45 place,
// 46 and 47 progress, first dialogue 10); the shark dolphin 50 (DelfinAnim
// 51, actor 2; TRSharkDaroder 52: first dialogue 20, jump spot 55 at
// (0, -5, 20)); TRBabyTurtle 61 on 60; the driver 91 and tasks 92 on 90.
inline std::string RescueWorld(const Rescue &r) {
  std::string guards = "  child VKBrick 20\n    flags 0x12\n";
  for (int i = 0; i < 3; i++) {
    const int id = 21 + i;
    guards += "    child TRActor " + I(id) + "\n      flags 0x12\n      prop VKBrick.mtx at " + N(-5.0f + 5 * i) +
              " -10 40\n";
    if (r.guardFrames[i] > 0)
      guards += "      act VKWait " + I(100 + 2 * i) + "\n        flags 0x2\n" +
                Prop("VKWait", "m_FlyBack int " + I(r.guardFrames[i]), 8) +
                Prop("VKWait", "m_OnEnd id " + I(101 + 2 * i), 8) + "      end\n      act VKDestroy " +
                I(101 + 2 * i) + "\n      end\n";
    guards += "    end\n";
  }
  guards += "  end\n";
  std::string turtle =
      "  child TRHomeReference 30\n    flags 0x12\n    prop VKBrick.mtx at 0 -10 40\n"
      "    prop TRHomeReference.m_HomeBox box -10 -5 -10 10 5 10\n    act TRTurtleCtrl 31\n      flags 0x2\n" +
      Prop("TRLODAct", "m_ModelID id 32") + Prop("TRLODAct", "m_SpriteID id 33") +
      "    end\n    child VKMovingModel 32\n      flags 0x12\n"
      "      prop VKModel.m_3dModelID resource GMDL \"shell\" \"\"\n" +
      std::string(r.watchTurtle ? "      act VKTestWatch 34\n        flags 0x2\n      end\n" : "") +
      "    end\n"
      "    child VK3dSprite 33\n      flags 0x32\n    end\n  end\n";
  std::string baby = Dolphin(40, 10, -5, 0, 1,
                             "    act TRBabyDaroder 42\n      flags 0x2\n" + Prop("TRBabyDaroder", "m_TurtleRef id 30") +
                                 Prop("TRBabyDaroder", "m_DaroderAct id 41") + Prop("TRBabyDaroder", "m_EndPos id 45") +
                                 Prop("TRBabyDaroder", "m_EndPos2 id 46") + Prop("TRBabyDaroder", "m_EndPos1 id 47") +
                                 Prop("TRBabyDaroder", "m_Dialog1 int 10") + "    end\n");
  std::string shark = Dolphin(50, -40, -5, 0, 2,
                              "    act TRSharkDaroder 52\n      flags 0x2\n" +
                                  Prop("TRSharkDaroder", "m_DaroderAct id 51") +
                                  Prop("TRSharkDaroder", "m_Dialog1 int 20") + Prop("TRSharkDaroder", "m_Jump id 55") +
                                  "    end\n");
  std::string markers = "  child VKBrick 45\n    flags 0x12\n    prop VKBrick.mtx at 20 -5 10\n  end\n"
                        "  child VKBrick 46\n    flags 0x12\n  end\n  child VKBrick 47\n    flags 0x12\n  end\n"
                        "  child VKBrick 55\n    flags 0x12\n    prop VKBrick.mtx at 0 -5 20\n  end\n";
  std::string script = "  child VKBrick 60\n    flags 0x12\n    act TRBabyTurtle 61\n      flags 0x2\n" +
                       Prop("TRBabyTurtle", "m_Shark1 id 21") + Prop("TRBabyTurtle", "m_Shark2 id 22") +
                       Prop("TRBabyTurtle", "m_Shark3 id 23") + Prop("TRBabyTurtle", "m_Baby id 42") +
                       Prop("TRBabyTurtle", "m_Double id 52") + Prop("TRBabyTurtle", "m_TurtleRef id 30") +
                       "    end\n  end\n";
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\nmesh shell box size 1 0.5 1\nworld VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 -8 34\n  end\n" +
         Player(r.px, r.py, r.pz, r.songs) + Driver(r.talkFrames) + guards + turtle + baby + shark + markers + script +
         r.more + "end\n";
}

struct Fishing {
  int songs = 0;
  std::string waypoints = "0 0 0 0 0 10 10 0 10 10 0 0";  // relative to the start
  std::string box = "-3 -3 -3 3 3 3";                     // the delivery box, relative
  float fx = 0, fy = 0, fz = 30;                          // the fish's start
  int talkFrames = 10, after = 11;                        // the talk and the variable after it
  std::string playerMore;                                 // more properties of the stand-in
  std::string fishActs;                                   // more acts of the fish
  std::string more;
};

// The fishing world: camera 2; player 10/11 with a skeleton model 12 (its
// mouth); the fish 30 (a VKMovingModel with a sensor sphere of the charge
// group whose handler is its act TRCrazyFish 31); the fisher dolphin 40
// (DelfinAnim 41, dialogue actor 3; TRFisherDaroder 42, first dialogue 10);
// the driver 91 and tasks 92.
inline std::string FishingWorld(const Fishing &f) {
  std::string mouth = "    child VKSkeletonModel 12\n      flags 0x12\n"
                      "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
                      "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n";
  std::string player = "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 0 0\n" + mouth +
                       "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
                       "      prop VKTestStandIn.m_SongsFriends int " + I(f.songs) + "\n      prop VKTestPlayer.m_idSkel id 12\n" +
                       f.playerMore + "    end\n  end\n";
  std::string fish = "  child VKMovingModel 30\n    flags 0x812\n    prop VKBrick.mtx at " + N(f.fx) + " " + N(f.fy) +
                     " " + N(f.fz) + "\n    prop VKModel.m_3dModelID resource GMDL \"fish\" \"\"\n"
                     "    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x80000\n"
                     "      prop VKPrim.m_Handler id 31\n      prop VKPrimSphere.r real 1\n    end\n"
                     "    act TRCrazyFish 31\n      flags 0x2\n" +
                     Prop("TRCrazyFish", "m_Positions vects " + f.waypoints) +
                     Prop("TRCrazyFish", "m_Box box " + f.box) + Prop("TRCrazyFish", "m_Speed real 3") +
                     "    end\n" + f.fishActs + "  end\n";
  std::string fisher = Dolphin(40, 10, 0, 0, 3,
                               "    act TRFisherDaroder 42\n      flags 0x2\n" +
                                   Prop("TRFisherDaroder", "m_CrazyAct id 31") +
                                   Prop("TRFisherDaroder", "m_DaroderAct id 41") +
                                   Prop("TRFisherDaroder", "m_Dialog1 int 10") + "    end\n");
  return "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh dolphin dolphin material dolphin\n"
         "skeleton dolphin dolphin\nmesh fish box size 1 0.5 2\nworld VKWorld 1\n  flags 0x12\n"
         "  child VKCamera 2\n    flags 0x32\n    prop VKBrick.mtx at 0 2 -10\n  end\n" +
         player + Driver(f.talkFrames, f.after) + fish + fisher + f.more + "end\n";
}

}  // namespace cw
