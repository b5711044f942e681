// The lake boss's fixture level (tools/lib level source) and its test
// fixture: the head on its pivot under the root, a 17-bone tongue, the
// mouth with a bite sphere, two flash-lit eyes with shields and damage
// models, the third eye, two skinned arms over a ground box, the water
// brick, a stand-in of the lake controller's data (its plugged-hole count
// and rock list), request targets that leave storage marks, and the
// stand-in player.
//
// Ids: player 10/11; ground 5; root 20, pivot 21, head 22 (boss act 23),
// tongue 24, mouth 25, eyes 26 (flash 27, fix light 28) and 29 (30, 31),
// third eye 32, shields 33/34, right damage models 35 (health 0) and 36
// (health 1), left 37/38; arms 40 (right) and 41 (left); lake data act 50,
// rocks 52..54; water 60; task manager 80 (marker 81, act 82); laser template 61, baby template 62, fog 63,
// mouth morph 67/68 (when asked for),
// splash prototype 64, side camera 65; request targets 70.. (marks
// "shake", "shake3", "event", "eye3", "rockfall", "rockmove", "shake2",
// "foecam", "foecams").
#pragma once
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/gametest.h"
#include "GAME/levels/lake/foehead.h"
#include "GAME/player/player.h"
#include "VK/actlib.h"
#include "VK/vkprop.h"
#include "VK/vkskel.h"
#include "support/testutil.h"

namespace lakeboss {

inline std::string I(int v) { return std::to_string(v); }
inline std::string F(float v) { return std::to_string(v); }

struct Boss {
  int armBones = 14;
  std::string armHand;  // the arms' hand ("hand FROM STEP" of a chain), none when empty
  float farFloorY = -22;  // the floor from z = 40 on (-22 nearer the head)
  int tongueBones = 17;
  int boneNum = 4;
  bool arms = true;
  int health1 = 1, health2 = 1, health3 = 1, phase = 0;
  int covered = 0;
  std::string rocks = "";       // ids of the lake's rock list
  std::string rEyes = "35 36";  // the damage models of the eyes
  std::string lEyes = "37 38";
  float playerX = 0, playerY = 3, playerZ = 80;
  int playerFlags = 0x2023;  // the stand-in's control flags (bit 0: control)
  bool boxMouth = false;
  float mouthR = 3;
  int mouthSpheres = 1;
  bool lake = true;
  float aa = 0.1f;        // the root's turn deceleration
  bool tasks = false;     // a task manager with five tasks
  bool morph = false;     // the mouth morph 68 (on brick 67, kept still)
  std::string headProps;  // extra lines for the boss act
  std::string extra;      // extra level lines at the world's level
};

inline std::string P(const std::string &name, const std::string &v, const char *cls = "TRFoeHead") {
  return std::string("      prop ") + cls + "." + name + " " + v + "\n";
}
inline std::string T(const std::string &name, const std::string &v) { return P(name, v, "TRTongueAct"); }

inline std::string Eye(int id, float x) {
  return "      child VKBrick " + I(id) + "\n        flags 0x12\n        prop VKBrick.mtx at " + F(x) +
         " 3 8\n        act JQFlashLight " + I(id + 1) +
         "\n          flags 0\n          prop JQFlashLight.downt int 5\n          prop JQFlashLight.riset int 5\n"
         "          prop JQFlashLight.upt int 10\n          prop JQFlashLight.fallt int 5\n        end\n"
         "        act JQFixLight " + I(id + 2) + "\n          flags 0x2\n        end\n      end\n";
}

inline std::string Plain(int id, const std::string &flags, const std::string &at = "0 0 0",
                         const std::string &indent = "      ") {
  return indent + "child VKBrick " + I(id) + "\n" + indent + "  flags " + flags + "\n" + indent +
         "  prop VKBrick.mtx at " + at + "\n" + indent + "end\n";
}

inline std::string Arm(int id, float x, int bones) {
  return "    child VKSkeletonModel " + I(id) + "\n      flags 0x12\n      prop VKBrick.mtx at " + F(x) +
         " 0 5\n      prop VKModel.m_3dModelID resource GMDL \"arm" + I(bones) +
         "\" \"\"\n      prop VKSkeletonModel.m_idSkel resource SKEL \"arm" + I(bones) + "\" \"\"\n    end\n";
}

inline std::string Level(const Boss &b) {
  std::string s = "texture g solid size 8 8 color 0.5 0.5 0.5\nmaterial g texture g\n"
                  "mesh ball sphere radius 1 material g\n"
                  "mesh tongue chain bones " + I(b.tongueBones) + " length 1 material g\n"
                  "skeleton tongue chain bones " + I(b.tongueBones) + " length 1 keys 2\n"
                  "mesh arm" + I(b.armBones) + " chain bones " + I(b.armBones) + " length 7 " + b.armHand +
                  " material g\n"
                  "skeleton arm" + I(b.armBones) + " chain bones " + I(b.armBones) + " length 7 " + b.armHand +
                  " keys 2\n";
  s += "world VKWorld 1\n  flags 0x12\n";
  s += "  child TRActor 10\n    flags 0x812\n    prop VKBrick.mtx at " + F(b.playerX) + " " + F(b.playerY) + " " +
       F(b.playerZ) + "\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n"
       "      prop VKTestPlayer.m_Flags int " + I(b.playerFlags) + "\n"
       "    end\n  end\n";
  // The lake floor: two triangles at y = -22 up to z = 40 and two at
  // farFloorY beyond.
  auto tri = [](const std::string &a, const std::string &b, const std::string &c) {
    return std::string("    prim VKPrimTriangle\n      prop VKPrim.m_SensorGroup int 1\n      prop VKPrimTriangle.p1 vect ") +
           a + "\n      prop VKPrimTriangle.p2 vect " + b + "\n      prop VKPrimTriangle.p3 vect " + c + "\n    end\n";
  };
  auto part = [&](const char *z0, const char *z1, float y) {
    const std::string Y = " " + F(y) + " ";
    return tri("-300" + Y + z0, "300" + Y + z0, "300" + Y + z1) + tri("-300" + Y + z0, "300" + Y + z1, "-300" + Y + z1);
  };
  s += "  child VKBrick 5\n    flags 0x12\n" + part("-300", "40", -22) + part("40", "300", b.farFloorY) + "  end\n";
  s += Plain(60, "0x12", "0 0 0", "  ");
  // The root, the pivot, the head and what hangs from it.
  s += "  child VKBrick 20\n    flags 0x12\n    child VKBrick 21\n      flags 0x12\n"
       "      child VKModel 22\n        flags 0x12\n"
       "        prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n"
       "        act TRFoeHead 23\n          flags 0x2\n";
  std::string h = T("m_NyelvID", "id 24") + T("m_VillaCsont1", "int 2") + T("m_VillaCsont2", "int 3") +
                  T("m_BoneNum", "int " + I(b.boneNum)) + T("m_vBack", "real 2") +
                  T("m_CatchDistance", "real 2") + P("m_Health1", "int " + I(b.health1)) +
                  P("m_Health2", "int " + I(b.health2)) + P("m_Health3", "int " + I(b.health3)) +
                  P("m_Phase", "int " + I(b.phase)) + P("m_waterheight", "id 60") + P("m_mouth", "id 25") +
                  P("m_eye1", "id 26") + P("m_eye2", "id 29") + P("m_eye3", "id 32") + P("m_shield1", "id 33") +
                  P("m_shield2", "id 34") + P("m_Root", "id 20") + P("m_ShakeCam", "id 70") +
                  P("m_ShakeCam3", "id 71") + P("m_StartEvent", "id 72") + P("m_Start3Eye", "id 73") +
                  P("m_StartRockFall", "id 74") + P("m_StartRockMove", "id 75") + P("m_ShakeCam2", "id 76") +
                  P("m_ShakeFoeCam", "id 77") + P("m_ShakeFoeCamS", "id 78") + P("m_aa", "real " + F(b.aa));
  if (b.arms) h += P("m_RArm", "id 40") + P("m_LArm", "id 41");
  if (b.lake) h += P("m_FoeLakeAct", "id 50");
  if (b.morph) h += P("m_Morph", "id 68");
  if (!b.rEyes.empty()) h += P("m_REyeList", "ints " + b.rEyes);
  if (!b.lEyes.empty()) h += P("m_LEyeList", "ints " + b.lEyes);
  s += h + b.headProps + "        end\n";
  s += "        child VKSkeletonModel 24\n          flags 0x12\n"
       "          prop VKModel.m_3dModelID resource GMDL \"tongue\" \"\"\n"
       "          prop VKSkeletonModel.m_idSkel resource SKEL \"tongue\" \"\"\n        end\n";
  s += "        child VKBrick 25\n          flags 0x12\n          prop VKBrick.mtx at 0 0 -8\n";
  if (b.boxMouth)
    s += "          prim VKPrimBox\n            prop VKPrimBox.bound box -1 -1 -1 1 1 1\n          end\n";
  else
    for (int k = 0; k < b.mouthSpheres; k++)
      s += "          prim VKPrimSphere\n            prop VKPrim.m_AttackGroup int 0\n"
           "            prop VKPrim.m_SensorGroup int 0\n            prop VKPrimSphere.r real " + F(b.mouthR) +
           "\n          end\n";
  s += "        end\n";
  std::string eyes = Eye(26, 3) + Eye(29, -3) + Plain(32, "0x12", "0 5 8") + Plain(33, "0x12", "3 3 9") +
                     Plain(34, "0x12", "-3 3 9");
  for (int id = 35; id <= 38; id++) eyes += Plain(id, "0x10");
  s += eyes;
  s += "      end\n    end\n";
  s += Arm(40, 8, b.armBones) + Arm(41, -8, b.armBones);
  s += "  end\n";
  // Templates and objects the properties of a test may name.
  s += Plain(61, "0x10", "0 0 0", "  ") + Plain(62, "0x10", "0 0 0", "  ");
  s += "  child VKFog 63\n    flags 0x12\n    prop VKFog.m_Range real 10\n    prop VKFog.m_ConstRange real 40\n  end\n";
  s += Plain(64, "0x10", "0 0 0", "  ");
  for (int k = 0; k < 3; k++)
    s += "  child VKMovingModel " + I(52 + k) + "\n    flags 0x12\n    prop VKBrick.mtx at 150 0 " + I(30 * k) +
         "\n    prop VKModel.m_3dModelID resource GMDL \"ball\" \"\"\n  end\n";
  s += "  child TRCamDrawPoint 65\n    flags 0x12\n    prop TRCamDrawPoint.m_Drawing int 0\n  end\n";
  if (b.lake) {
    s += "  act VKTestFoeLakeData 50\n    flags 0\n    prop VKTestFoeLakeData.m_covered int " + I(b.covered) + "\n";
    if (!b.rocks.empty()) s += "    prop VKTestFoeLakeData.m_rocklist ints " + b.rocks + "\n";
    s += "  end\n";
  }
  if (b.morph) s += "  child VKBrick 67\n    flags 0x12\n    act VKDiffMorph 68\n      flags 0\n    end\n  end\n";
  if (b.tasks)
    s += "  child VKBrick 80\n    flags 0x12\n    act XQTaskMan 82\n      flags 0x2\n"
         "      prop XQTaskMan.m_posbrick ints 20 20 20 20 20\n    end\n" + Plain(81, "0x12", "0 0 0", "    ") +
         "  end\n";
  const char *marks[] = {"shake", "shake3", "event", "eye3", "rockfall", "rockmove", "shake2", "foecam", "foecams"};
  for (int k = 0; k < 9; k++) s += MarkAct(70 + k, marks[k]);
  return s + b.extra + "end\n";
}

// A bone's world position.
inline VKVect BoneWorldOf(VKSkeletonModel *m, int bone) {
  VKVect w;
  m->GetAbsMatrix().Trf(m->GetBone(bone)->m_mGlobal.t, w);
  w.w = 0;
  return w;
}

// The lake controller's data as the boss reads it: its plugged-hole count
// and its rock list (a stand-in: the boss reads them by name).
class LakeData : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};
class LakeDataProps : public VKActProps {
 public:
  VKPropInt m_covered;
  VKPropIDList m_rocklist;
};

class LakeBossGame : public TracedGame {
 protected:
  TRFoeHead *h = nullptr;
  std::string trace;
  void Start(const Boss &b = Boss{}) {
    PlayNext(lakeboss::Level(b));
    h = Obj<TRFoeHead>(23);
    Frame();
    trace = Take();
  }
  std::string Log() {
    trace += Take();
    return trace;
  }
  int Count(const std::string &s) { return testutil::count_of(Log(), s); }
  LakeDataProps *Lake() { return static_cast<LakeDataProps *>(vkGame.GetMapObj(50)); }
  // Frames until f() holds, at most `most`; -1 when it never does.
  template <class Fn>
  int Until(Fn f, int most) {
    for (int n = 0; n < most; n++) {
      if (f()) return n;
      Frame();
    }
    return f() ? most : -1;
  }
  // Frames run while counting the marks of a key left in them.
  int Marks(const char *key, int frames) {
    int n = 0;
    for (int i = 0; i < frames; i++) {
      Frame();
      n += Marked(key) ? 1 : 0;
    }
    return n;
  }
  VKVect WorldPos(int id) {
    const VKMatrix &m = Obj<VKBrick>(id)->GetAbsMatrix();
    return VKVect{m.t.x, m.t.y, m.t.z, 0};
  }
  void PlaceObj(int id, float x, float y, float z) {
    VKBrick *b = Obj<VKBrick>(id);
    b->mtx.m_Value.t.x = x;
    b->mtx.m_Value.t.y = y;
    b->mtx.m_Value.t.z = z;
    b->InvalidatePos(0);
  }
  int32_t Sonar(int id, int type) {
    VKBrick *b = Obj<VKBrick>(id);
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(Obj<VKBrick>(22), 1.0f, type, trZuvo, b, m);
  }
  int32_t Charge(int id, const VKVect &v) { return TRSendCharge(Obj<VKBrick>(22), v, trZuvo, Obj<VKBrick>(id)); }
};

}  // namespace lakeboss
