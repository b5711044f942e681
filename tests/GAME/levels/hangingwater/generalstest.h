// What the tests of the Generals family share: level pieces (a skinned
// model's resources, the stand-in player with a body sphere, the stage
// store, the positional-sound manager), a sound system that names the
// local sound entries it is asked to play, and a hand-made collision.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GAME/fx/qvlocalsfx.h"
#include "GAME/gametest.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkres.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

namespace generalstest {

inline std::string I(int v) { return std::to_string(v); }
inline std::string N(float v) { return std::to_string(v); }

// A skinned mesh "boss" of four bones and the keys the bosses use.
inline const char kBossSkin[] =
    "worlddim -400 -400 -400 200 200 200 4 4 4\n"
    "texture skin dolphin size 16 8\nmaterial boss texture skin\nmaterial boss2 texture skin\n"
    "mesh boss dolphin material boss\nskeleton boss dolphin bones 4 keys 95\n"
    "mesh ball sphere radius 1 segments 4 4 material boss2\n";

// A sphere primitive.
inline std::string Sphere(float r, int attack, int sensor, int handler = 0, const std::string &in = "    ") {
  return in + "prim VKPrimSphere\n" + in + "  prop VKPrim.m_AttackGroup int " + I(attack) + "\n" + in +
         "  prop VKPrim.m_SensorGroup int " + I(sensor) + "\n" + in + "  prop VKPrimSphere.r real " + N(r) + "\n" +
         (handler ? in + "  prop VKPrim.m_Handler id " + I(handler) + "\n" : std::string()) + in + "end\n";
}

// The stand-in player 10/11 at p (body sphere of group 0x200; `flags` of
// its brick: 0x812 puts it in the automatic collision pass).
inline std::string Player(float x, float y, float z, const std::string &flags = "0x12") {
  return "  child TRActor 10\n    flags " + flags + "\n    prop VKBrick.mtx at " + N(x) + " " + N(y) + " " + N(z) + "\n" +
         Sphere(1.0f, 0x80000, 0x201) +
         "    act VKTestStandIn 11\n      flags 0x2\n      prop VKTestPlayer.m_ArgWords int 3\n    end\n  end\n";
}

// The stage store 60/61 and the sound manager 62/63.
inline std::string StageAndSound() {
  return "  child VKBrick 60\n    flags 0x12\n    act QVStageProcess 61\n      flags 0x2\n    end\n"
         "    act QVLocalSfx 63\n      flags 0x2\n    end\n  end\n";
}

inline std::string World(const std::string &children) {
  return std::string(kBossSkin) + "world VKWorld 1\n  flags 0x12\n" + children + "end\n";
}

// A sound system that tells which entry of the manager's list each start
// played; a voice plays until it is stopped.
class EntrySound : public VKSoundSystem {
 public:
  std::vector<int> played;  // entry indices in order of the starts
  std::vector<float> ranges, volumes;  // the range and volume of each start
  std::set<int> playing;
  int next = 1;
  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *s, const VKVect &, float range, int, float volume) override {
    played.push_back(Entry(s));
    ranges.push_back(range);
    volumes.push_back(volume);
    playing.insert(next);
    return next++;
  }
  int Stop(int h) override {
    playing.erase(h);
    return 1;
  }
  int IsPlaying(int h) override { return playing.count(h) ? 1 : 0; }
  int Entry(VKSfx *s) const {
    QVLocalSfx *m = QVLocalSfx::QVSfx;
    for (int i = 0; m && i < m->m_sfx.m_nCount; i++)
      if (m->m_sfx.m_pArray[i].GetRes() == (VKResource *)s) return i;
    return -1;
  }
  // How often entry k was started.
  int Count(int k) const {
    int c = 0;
    for (int e : played) c += e == k;
    return c;
  }
};

// The traced game with the entry sound installed and, once the level runs,
// `entries` sounds in the manager's list (Fill).
class BossGame : public TracedGame {
 protected:
  EntrySound sound;
  VKSoundSystem *m_Saved = nullptr;
  void SetUp() override {
    TracedGame::SetUp();
    m_Saved = vkSoundSystem;
    vkSoundSystem = &sound;
  }
  void TearDown() override {
    vkSoundSystem = m_Saved;
    TracedGame::TearDown();
  }
  // The manager's list filled with n sounds.
  void Fill(int n = 24) {
    QVLocalSfx *m = QVLocalSfx::QVSfx;
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < n; i++) m->m_sfx.AddResource(vkCache->AddEntry(new VKSfx));
  }
  // Voices of a user id in the manager.
  int Voices(int user) {
    QVLocalSfx *m = QVLocalSfx::QVSfx;
    int c = 0;
    for (auto *node = m ? m->m_chain.m_chain : nullptr; node; node = node->m_next)
      c += reinterpret_cast<QVLocalSfx::Voice *>(node->m_data)->user == user;
    return c;
  }
};

// A collision record between two primitives of bricks, the contact at p
// with normal n (both sides).
inline VKColiInfo Contact(VKBrick *attacker, VKPrim *aprim, VKBrick *sensor, VKPrim *sprim, const VKVect &p,
                          const VKVect &n) {
  VKColiInfo ci;
  ci.attack.brick = attacker;
  ci.attack.prim = aprim;
  ci.sensor.brick = sensor;
  ci.sensor.prim = sprim;
  ci.attack.cpos = ci.sensor.cpos = p;
  ci.attack.cnorm = ci.sensor.cnorm = n;
  return ci;
}

// How often a text occurs in the trace lines.
inline int Occurs(const std::string &lines, const std::string &what) {
  int c = 0;
  for (size_t at = lines.find(what); at != std::string::npos; at = lines.find(what, at + 1)) c++;
  return c;
}

}  // namespace generalstest
