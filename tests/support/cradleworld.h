// Level texts of the cradle fish's and the crawler's worlds, shared by the
// game-layer tests (played in the test program) and the end-to-end tests
// (run through the program): one skinned body for every creature, spheres,
// the brood prototype.
#pragma once
#include <string>

namespace cradw {

inline std::string N(float v) { return std::to_string(v); }
inline std::string I(int v) { return std::to_string(v); }

// A chain body of five bones one apart (bone 3 the cradle fish's mouth),
// its 456 keys at rest (the crawler's range 426..455 exists), and a
// material for the smoke.
inline const char kSkin[] =
    "material skin\nmesh body chain bones 5 length 1 material skin\n"
    "skeleton body chain bones 5 length 1 keys 456\n"
    "texture spark solid size 8 8 color 1 1 1\nmaterial spark texture spark\n";

// The skinned body `id` (a child record at depth 2) with primitives.
inline std::string Body(int id, const std::string &prims = "") {
  return "    child VKSkeletonModel " + I(id) + "\n      flags 0x812\n"
         "      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n" + prims + "    end\n";
}

// A sphere of a brick at depth 2, reporting to the act `handler` (0: none).
inline std::string Sphere(int attack, int sensor, float r, int handler = 0) {
  return "      prim VKPrimSphere\n        prop VKPrim.m_AttackGroup int " + I(attack) +
         "\n        prop VKPrim.m_SensorGroup int " + I(sensor) + "\n        prop VKPrimSphere.r real " + N(r) +
         (handler ? "\n        prop VKPrim.m_Handler id " + I(handler) : std::string()) + "\n      end\n";
}

// The brood prototype 40 (a template only): the brood act 41 and the body
// 42.
inline std::string BroodProto() {
  return "  child VKBrick 40\n    flags 0x2\n"
         "    act JQKisBhalAct 41\n      flags 0x2\n      prop JQKisBhalAct.maxspeed real 0.5\n"
         "      prop JQKisBhalAct.accel real 0.05\n      prop JQKisBhalAct.maxrotspeed real 0.3\n"
         "      prop JQKisBhalAct.rotaccel real 0.03\n      prop JQKisBhalAct.uszfirst int 0\n"
         "      prop JQKisBhalAct.uszlast int 3\n      prop JQKisBhalAct.ford int 4\n"
         "      prop JQKisBhalAct.range real 8\n    end\n" + Body(42) + "  end\n";
}

// The gate guard 60 at (10, 0, 0) watching the act `watched` and lifting
// the brick 50 (act 61, body 62).
inline std::string Guard(int watched) {
  return "  child VKBrick 60\n    flags 0x12\n    prop VKBrick.mtx at 10 0 0\n"
         "    act JQHalorAct 61\n      flags 0x2\n      prop JQHalorAct.bhalact id " + I(watched) +
         "\n      prop JQHalorAct.racs id 50\n      prop JQHalorAct.uszlast int 3\n      prop JQHalorAct.ford int 4\n"
         "    end\n" + Body(62) + "  end\n";
}

}  // namespace cradw
