// The game object's test fixture: the engine set up around vkGame with the
// resident in-memory file system, levels compiled from text sources, a
// config.txt, and a memory-card folder of the test's own with the save
// directory in it.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GAME/core/zuvogame.h"
#include "VK/memfsys.h"
#include "VK/vkinput.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "platform/ee/trace.h"

// A device of one channel the test holds or releases (a button, when its
// channel is assigned to a button mask of an input).
class HeldButton : public VKInputDevice {
 public:
  int held = 0;
  HeldButton() { m_bDevicePresent = 1; }
  void Update() override {
    for (VKInputChannel *c = m_pChList; c; c = c->m_pNext) c->SetValue(held);
  }
  int GetChannelType(int) override { return 0; }
};

// A pad that reports a word of buttons and a few axes: button channel n
// (below 32) is bit n of `bits`, channel 32 + a is axes[a]. Bind assigns
// the bits of a mask and the axes 5 and 6 to an input.
class PadWord : public VKInputDevice {
 public:
  uint32_t bits = 0;
  int axes[8] = {};
  PadWord() { m_bDevicePresent = 1; }
  void Update() override {
    for (VKInputChannel *c = m_pChList; c; c = c->m_pNext)
      c->SetValue(c->m_nDevChannel < 32 ? (int)((bits >> c->m_nDevChannel) & 1u) : axes[(c->m_nDevChannel - 32) & 7]);
  }
  int GetChannelType(int) override { return 0; }
  void Bind(VKInput *in, uint32_t mask) {
    for (int b = 0; b < 32; b++)
      if (mask & (1u << b)) in->AssignDD(this, b, (int)(1u << b));
    in->AssignAA(this, 32 + 5, 5, 0);
    in->AssignAA(this, 32 + 6, 6, 0);
  }
};

// A sound system that logs plays and volumes.
class LogSound : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *sfx, int loop) override {
    log.push_back(std::string("play ") + (sfx ? "sfx" : "none") + " loop " + std::to_string(loop));
    return 5;
  }
  int SetVolume(int h, int v) override {
    log.push_back("volume " + std::to_string(h) + " " + std::to_string(v));
    return 1;
  }
};

// The sound log, also logging sounds placed in the world (sound bricks).
class PlacedSoundLog : public LogSound {
 public:
  using LogSound::Play;
  int Play(VKSfx *, const VKVect &, float, int loop, float) override {
    log.push_back("play placed loop " + std::to_string(loop));
    return 6;
  }
};

// A sound system naming the effect of every placed play, each voice
// playing until it is stopped: "play NAME loop L" (handles from 100 up) and
// "stop H". Take hands out the lines logged since the last call.
class VoiceNameLog : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  // Every positional play's range and volume, in order.
  struct Heard {
    std::string name;
    float range, volume;
  };
  std::vector<Heard> heard;
  std::set<int> playing;
  int next = 100;
  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *sfx, const VKVect &, float range, int loop, float volume) override {
    const std::string name = sfx && sfx->GetName() ? sfx->GetName() : "?";
    log.push_back("play " + name + " loop " + std::to_string(loop));
    heard.push_back(Heard{name, range, volume});
    playing.insert(next);
    return next++;
  }
  int Stop(int h) override {
    playing.erase(h);
    log.push_back("stop " + std::to_string(h));
    return 1;
  }
  int IsPlaying(int h) override { return playing.count(h) ? 1 : 0; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

class Game : public ::testing::Test {
 protected:
  // The program's sound system, taken before a derived fixture's own sound
  // system (a member: its constructor takes the global, its destructor
  // leaves none) and given back after it is gone.
  VKSoundSystem *m_ProgramSound = vkSoundSystem;
  ~Game() override { vkSoundSystem = m_ProgramSound; }

  std::vector<std::unique_ptr<MemFileItem>> files;
  std::vector<std::unique_ptr<std::string>> kept;
  std::string card;  // the card folder
  bool realClock = false;  // the host's clock in place of virtual time

  void SetUp() override;
  void TearDown() override;
  // A resident file.
  void File(const std::string &name, const std::string &bytes);
  const char *Keep(const std::string &s);
  // A level file from a level source without its "level" line.
  void Level(const std::string &name, const std::string &text);
  // A level file given as its bytes.
  void Level(const std::string &name, const std::vector<uint8_t> &bytes);
  // Stops the running level, then loads and starts the level `name`.
  void StartLevel(const std::string &name);
  // config.txt, read into the level list.
  void Config(const std::string &text);
  VKInput *In() { return vkGame.GetInput(0); }
  // Loads the level (its text without the "level" line) as the only level
  // of the list and starts it.
  void Play(const std::string &text);
  // The map screens' tests: the level (its text without the "level" line)
  // under a name of its own, the running level stopped first; a test may
  // start any number of levels this way.
  void PlayNext(const std::string &text);
  int m_Plays = 0;
  // A frame: Execute, then Draw when Execute asks for it.
  void Frame();
  // The object of an id as a class (null when there is none).
  template <class T>
  T *Obj(int id) {
    return static_cast<T *>(VKBase::GetObj(id));
  }
  // Restarts the card with a state ("", "removed", "full") and a write that fails.
  void Card(const std::string &state, int64_t failWrite = 0);
  // The host path of a file of the card's save directory.
  std::string SaveFile(const std::string &name) const;
};

// The game fixture with the device trace captured in memory.
class TracedGame : public Game {
 protected:
  void SetUp() override {
    Game::SetUp();
    plat::trace_capture(true);
    plat::trace_take();
  }
  void TearDown() override {
    plat::trace_capture(false);
    Game::TearDown();
  }
  // The trace lines written since the last call (or the start of the test).
  std::string Take() { return plat::trace_take(); }
};

// The traced game fixture with the sound log installed as the sound system
// for the test (the one before it put back afterwards).
class SoundTracedGame : public TracedGame {
 protected:
  PlacedSoundLog sounds;
  VKSoundSystem *m_SavedSound = nullptr;
  void SetUp() override {
    TracedGame::SetUp();
    m_SavedSound = vkSoundSystem;
    vkSoundSystem = &sounds;
  }
  void TearDown() override {
    vkSoundSystem = m_SavedSound;
    TracedGame::TearDown();
  }
};

// A resident act that leaves its key in the storage (flags 1) each time
// it is activated: a target whose firing Marked sees.
std::string MarkAct(int id, const char *key);
// Whether the key was left, taking it away.
bool Marked(const char *key);

// A world root and nothing else.
inline const char kWorld[] = "world VKWorld 1\n  flags 0x12\nend\n";

class VKBaseFactory;
class VKPropInfo;
// The property descriptors that a class's factory registered, in their
// registration order (the order of the fields in level files).
std::vector<VKPropInfo *> PropsOf(const VKBaseFactory *f);
