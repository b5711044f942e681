// Level pieces of the machine-country tests, written in the level source
// of tools/lib: the world (with its stage number), the task manager, the
// dialogue stand-in, the game state with the stage script, the stand-in
// player and the skinned characters (resistance and shark).
#pragma once
#include <string>

#include "GAME/core/gamemsg.h"
#include "GAME/core/xqtask.h"
#include "GAME/gametest.h"
#include "VK/vkbrick.h"
#include "support/testutil.h"

namespace mclevel {

inline std::string I(int v) { return std::to_string(v); }
inline std::string N(float v) { return std::to_string(v); }

// A skinned mesh and its skeleton (keys 0 to 128) for every character.
inline const char kResources[] =
    "texture skin dolphin size 16 8\nmaterial dolphin texture skin\nmesh body dolphin material dolphin\n"
    "skeleton body dolphin keys 129\n";

inline std::string World(const std::string &children, int stage = 11) {
  return std::string(kResources) + "world VKWorld 1\n  flags 0x12\n  prop VKWorld.m_stage int " + I(stage) + "\n" +
         children + "end\n";
}

// The task manager 3 on brick 2: tasks 0 to 11 point at brick 2, task 12
// and on at the bricks of `more` (ids).
inline std::string Tasks(const std::string &more = "") {
  return "  child VKBrick 2\n    flags 0x12\n    act XQTaskMan 3\n      flags 0x2\n"
         "      prop XQTaskMan.m_posbrick ints 2 2 2 2 2 2 2 2 2 2 2 2 " + more + "\n    end\n  end\n";
}

// The dialogue stand-in 8 on brick 7: 40 actors, talks of `frames` frames.
inline std::string Dialog(int frames = 5) {
  return "  child VKBrick 7\n    flags 0x12\n    act TRTestDialog 8\n      flags 0x2\n"
         "      prop TRTestDialog.m_Actors int 40\n      prop TRTestDialog.m_Frames int " + I(frames) +
         "\n    end\n  end\n";
}

// The game state 5 (first dialogue 10, `lines` added) with the stage script
// 6 (its property lines `script`; none without `withScript`) and the brick
// lines `prims` (its primitives).
inline std::string State(const std::string &lines = "", const std::string &script = "", bool withScript = true,
                         const std::string &prims = "") {
  std::string s = "  child JQGameState 5\n    flags 0x12\n    prop JQGameState.m_firstdialact int 10\n" + lines + prims;
  if (withScript) s += "    act JQStageMcountryAct 6\n      flags 0x2\n" + script + "    end\n";
  return s + "  end\n";
}

// The stand-in player 10/11 at x y z (`props` lines of its act).
inline std::string Player(float x, float y, float z, const std::string &props = "") {
  return "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) +
         "\n    prim VKPrimSphere\n      prop VKPrim.m_SensorGroup int 0x40001\n      prop VKPrimSphere.r real 1\n"
         "    end\n    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 4\n" + props +
         "    end\n  end\n";
}

// A skinned character of class `cls`: brick `id` (flags `flags`), act
// id + 1, model id + 2, at x y z; `props` lines of the act, `brick` lines
// of the brick (its primitives).
inline std::string Character(const std::string &cls, int id, float x, float y, float z, const std::string &props = "",
                             const std::string &brick = "", const std::string &flags = "0x12") {
  return "  child TRActor " + I(id) + "\n    flags " + flags + "\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " +
         N(z) + "\n" + brick + "    act " + cls + " " + I(id + 1) + "\n      flags 0x2\n" + props +
         "    end\n    child VKSkeletonModel " + I(id + 2) +
         "\n      flags 0x12\n      prop VKModel.m_3dModelID resource GMDL \"body\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"body\" \"\"\n    end\n  end\n";
}

// The traced game with the trace kept across reads, the tasks of the task
// manager 3 and a sonar pulse sent to a brick.
class McTraced : public TracedGame {
 protected:
  std::string trace;
  std::string Lines() {
    trace += Take();
    return trace;
  }
  bool Has(const std::string &s) { return Lines().find(s) != std::string::npos; }
  int Count(const std::string &s) { return testutil::count_of(Lines(), s); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  bool TaskDone(int n) {
    auto *m = Obj<XQTaskMan>(3);
    return m && m->m_task && n < m->m_tasknum && (m->m_task[n] & 1);
  }
  int SonarTo(VKBrick *to, int type, VKBrick *shooter) {
    VKMatrix m;
    m.MakeIdentity();
    return TRSendSonar(to, 1.0f, type, shooter, to, m);
  }
};

// McTraced with the game's sound system replaced by a log (a sound system
// of type Log) while the test runs.
template <class Log>
class McSoundTraced : public McTraced {
 protected:
  Log sounds;
  VKSoundSystem *m_Saved = nullptr;
  void SetUp() override {
    McTraced::SetUp();
    m_Saved = vkSoundSystem;
    vkSoundSystem = &sounds;
  }
  void TearDown() override {
    vkSoundSystem = m_Saved;
    McTraced::TearDown();
  }
  // The trace so far dropped, the lines not yet read included.
  void Forget() {
    Take();
    trace.clear();
  }
};

}  // namespace mclevel
