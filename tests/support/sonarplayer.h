// The level text of the player's dolphin with its sonar, shared by the
// game-layer sonar tests and the end-to-end radar tests: the tuning brick
// 70 whose cone list is `cones`; the player brick 50 with its act 51 and
// skeleton model 52; the cone brick 80 under the skeleton with the cone act
// 81 and the pulse template 82 with its act 83, `pulse` (its prims and
// children) inside the template. The level needs the "dolphin" mesh and
// skeleton.
#pragma once
#include <string>

inline std::string SonarPlayerSource(const std::string &cones = "81", const std::string &pulse = "") {
  return "  child DolphConfig 70\n    flags 0x12\n    prop DolphConfig.m_idConeSonar ints " + cones +
         "\n  end\n"
         "  child TRPlayer 50\n    flags 0x12\n    act DolphCtrl 51\n      flags 0x2\n"
         "      prop DolphCtrl.m_idCfg id 70\n    end\n"
         "    child VKSkeletonModel 52\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n"
         "      child VKBrick 80\n        flags 0x110\n"
         "        act QVSonarConeAct 81\n          flags 0x0\n        end\n"
         "        child VKBrick 82\n          flags 0x0\n"
         "          act QVSonarAct 83\n            flags 0x2\n          end\n" +
         pulse + "        end\n      end\n    end\n  end\n";
}
