// Positional sound voices: the manager's pool, unique starts, stop modes,
// fade envelopes, voices on bricks, and the designer's act, read from what
// a recording sound system was told.
#include "GAME/fx/qvlocalsfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GAME/effecttest.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

namespace {
namespace qvlocalsfx_test {

namespace {

// Logs "play H V", "move H V x y z" and "stop H" (volumes in thousandths);
// a voice plays until it is stopped or `ended` names it.
class VoiceLog : public VKSoundSystem {
 public:
  std::vector<std::string> log;
  std::set<int> playing;
  int next = 1;
  bool refuse = false;
  VKVect last{};  // the last position given

  int Init() override { return 1; }
  void Exit() override {}
  int Play(VKSfx *, const VKVect &p, float, int, float volume) override {
    if (refuse) return 0;
    last = p;
    playing.insert(next);
    log.push_back("play " + std::to_string(next) + " " + Milli(volume));
    return next++;
  }
  int Move(int h, const VKVect &p, float, float volume) override {
    last = p;
    log.push_back("move " + std::to_string(h) + " " + Milli(volume));
    return 1;
  }
  int Stop(int h) override {
    playing.erase(h);
    log.push_back("stop " + std::to_string(h));
    return 1;
  }
  int IsPlaying(int h) override { return playing.count(h) ? 1 : 0; }
  static std::string Milli(float v) { return std::to_string((int)std::lround(v * 1000.0f)); }
  // The lines logged since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

class Voices : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    m_Previous = vkSoundSystem;
    sound = std::make_unique<VoiceLog>();
    VKSfx *s = new VKSfx;
    sfx.Change(vkCache->AddEntry(s));
    holder = Add(new VKBrick);
  }
  void TearDown() override {
    sfx.Change(0);
    Effects::TearDown();
    sound.reset();
    vkSoundSystem = m_Previous;
  }
  // A running manager with a pool of n records.
  QVLocalSfx *Manager(int n) {
    auto *m = AddAct(new QVLocalSfx, holder);
    m->m_maxsfx = n;
    m->Init(nullptr);
    m->m_nFlags = VKF_ACTIVE;
    return m;
  }

  std::unique_ptr<VoiceLog> sound;
  VKCacheID sfx;
  VKBrick *holder = nullptr;

 private:
  VKSoundSystem *m_Previous = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(Voices, APoolThatIsFullRefusesAndStealsNothing) {
  QVLocalSfx *m = Manager(2);
  EXPECT_EQ(QVLocalSfx::QVSfx, m);
  VKVect p = V(0, 0, 5);
  EXPECT_EQ(m->Sfx(sfx, 1, p, 100, 1.0f, 0, 0), 1);
  EXPECT_EQ(m->Sfx(sfx, 2, p, 100, 1.0f, 1, 0), 2);
  EXPECT_EQ(m->Sfx(sfx, 3, p, 100, 1.0f, 0, 0), 0);
  EXPECT_EQ(sound->Take(), (Lines{"play 1 1000", "play 2 1000"}));
  // The one-shot ends: its record goes in the next update, and a new start
  // plays. Updates walk the newest voice first.
  sound->playing.erase(1);
  Frame();
  EXPECT_EQ(sound->Take(), (Lines{"move 2 1000"}));
  EXPECT_EQ(m->Sfx(sfx, 3, p, 100, 0.5f, 0, 0), 3);
  // Refused by the sound system, or no sound: nothing taken.
  sound->refuse = true;
  EXPECT_EQ(m->Sfx(sfx, 4, p, 100, 1.0f, 0, 0), 0);
  sound->refuse = false;
  VKCacheID none;
  EXPECT_EQ(m->Sfx(none, 4, p, 100, 1.0f, 0, 0), 0);
  EXPECT_EQ(m->SearchUserID(4), nullptr);
  EXPECT_EQ(m->SearchUserID(3)->handle, 3);
  // Deactivating the manager stops every voice.
  sound->Take();
  m->Deactivate(0);
  EXPECT_EQ(sound->Take(), (Lines{"stop 3", "stop 2"}));
  EXPECT_EQ(m->SearchUserID(2), nullptr);
}

TEST_F(Voices, UniqueStartsAndStopModes) {
  QVLocalSfx *m = Manager(8);
  VKVect p = V(0, 0, 0);
  EXPECT_EQ(m->Sfx(sfx, 7, p, 100, 1.0f, 0, 0), 1);
  EXPECT_EQ(m->Sfx(sfx, 7, p, 100, 1.0f, 0, 1), 0);
  EXPECT_EQ(m->Sfx(sfx, 7, p, 100, 1.0f, 0, 0), 2);
  EXPECT_EQ(m->Sfx(sfx, 7, p, 100, 1.0f, 0, 0), 3);
  EXPECT_EQ(m->Sfx(sfx, 8, p, 100, 1.0f, 0, 0), 4);
  sound->Take();
  m->Stop(7, 0);
  EXPECT_EQ(sound->Take(), (Lines{"stop 3"}));
  m->Stop(7, 5);
  m->Stop(9, 1);
  EXPECT_TRUE(sound->Take().empty());
  m->Stop(7, 1);
  EXPECT_EQ(sound->Take(), (Lines{"stop 2", "stop 1"}));
  // Mode 2 on a voice without envelope stops it at once.
  m->Stop(8, 2);
  EXPECT_EQ(sound->Take(), (Lines{"stop 4"}));

  // A fading voice blocks a unique fade start while it fades in or holds
  // (also after Stop mode 2, which only ends its hold), not once it fades out.
  EXPECT_EQ(m->SfxFade(sfx, 5, p, 100, 1.0f, 1, 2, 100, 1, 1), 5);
  Frame();
  EXPECT_EQ(m->SfxFade(sfx, 5, p, 100, 1.0f, 1, 2, 100, 1, 1), 0);
  m->Stop(5, 2);
  EXPECT_EQ(m->SfxFade(sfx, 5, p, 100, 1.0f, 1, 2, 100, 1, 1), 0);
  Frame();
  EXPECT_EQ(m->SearchUserID(5)->phase, 2);
  EXPECT_EQ(m->SfxFade(sfx, 5, p, 100, 1.0f, 1, 2, 100, 1, 1), 6);
  // Mode 3 leaves the one fading out and ends the newer one's hold.
  m->Stop(5, 3);
  EXPECT_EQ(m->SearchUserID(5)->phase, 1);
}

TEST_F(Voices, AFadeEnvelopeInEqualSteps) {
  QVLocalSfx *m = Manager(4);
  VKVect p = V(0, 0, 0);
  // Fade-in 3, hold 5, fade-out 2; the first update the frame after.
  EXPECT_EQ(m->SfxFade(sfx, 1, p, 100, 1.0f, 3, 2, 5, 1, 0), 1);
  Frames(12);
  EXPECT_EQ(sound->Take(), (Lines{"play 1 250", "move 1 500", "move 1 750", "move 1 1000", "move 1 1000", "move 1 1000",
                                  "move 1 1000", "move 1 1000", "move 1 1000", "move 1 667", "move 1 333", "stop 1"}));
  EXPECT_EQ(m->SearchUserID(1), nullptr);
  // Fade-in 0 starts at full volume; fade-out 0 stops in the frame the hold
  // ends.
  EXPECT_EQ(m->SfxFade(sfx, 2, p, 100, 0.8f, 0, 0, 2, 0, 0), 2);
  Frames(4);
  EXPECT_EQ(sound->Take(), (Lines{"play 2 800", "move 2 800", "move 2 800", "stop 2"}));
}

TEST_F(Voices, VoicesOnBricksFollowThemInCameraSpace) {
  QVLocalSfx *m = Manager(8);
  VKMatrix cam;
  cam.MakeIdentity();
  cam.t = VKVect{0, 0, -10, 1};
  PlaceCamera(cam);
  game->mtxView = cam;
  game->mtxView.t = VKVect{0, 0, 10, 1};
  VKBrick *once = Add(new VKBrick, nullptr, 1, 0, 0);
  VKBrick *loop = Add(new VKBrick, nullptr, 2, 0, 0);
  EXPECT_EQ(m->Sfx(sfx, 1, once, 100, 1.0f, 0, 0), 1);
  EXPECT_TRUE(Near3(sound->last, V(1, 0, 10)));
  EXPECT_EQ(m->Sfx(sfx, 2, loop, 100, 1.0f, 1, 0), 2);
  EXPECT_EQ(m->SearchUserID(2)->mode, 3);
  once->mtx.m_Value.t.y = 4;
  once->InvalidatePos(0);
  Frame();
  EXPECT_TRUE(Near3(m->SearchUserID(1)->pos, V(1, 4, 0)));
  // Both bricks deleted: the looping voice stops in the next update, the
  // one-shot plays on at the last position as a point voice.
  once->SetFlag(VKF_DELETE);
  loop->SetFlag(VKF_DELETE);
  Frame();
  sound->Take();
  Frame();
  EXPECT_EQ(sound->Take(), (Lines{"stop 2", "move 1 1000"}));
  EXPECT_TRUE(Near3(sound->last, V(1, 4, 10)));
  EXPECT_EQ(m->SearchUserID(1)->mode, 0);
  EXPECT_EQ(m->SearchUserID(2), nullptr);

  // An id taken by a new brick is not the brick the voice started on; a
  // fading voice that loses its brick moves on to its fade-out.
  VKBrick *b = Add(new VKBrick, nullptr, 3, 0, 0);
  const int32_t id = b->GetID();
  EXPECT_EQ(m->SfxFade(sfx, 3, b, 100, 1.0f, 0, 1, 1000, 1, 0), 3);
  VKBrick::DeleteTree(b);
  VKBrick *other = new VKBrick;
  other->AddToList(id);
  root->AddChildLast(other);
  Frames(3);
  EXPECT_EQ(m->SearchUserID(3), nullptr);
}

TEST_F(Voices, TheDesignersActStartsOneVoiceOnItsBrick) {
  QVLocalSfx *m = Manager(8);
  VKCacheID second;
  second.Change(vkCache->AddEntry(new VKSfx));
  m->m_sfx.AddResource(sfx.GetID());
  m->m_sfx.AddResource(second.GetID());
  m->m_sfx.AddResource(sfx.GetID());
  VKBrick *owner = Add(new VKBrick, nullptr, 0, 1, 0);
  auto *play = AddAct(new QVPlayLocalSfx, owner);
  play->m_sfxid.m_ID.Change(sfx.GetID());
  play->m_userid = 9;
  play->m_loop = 1;
  play->Init(nullptr);
  EXPECT_EQ(play->m_sfxindex, 2);
  play->Activate(0);
  EXPECT_FALSE(play->m_nFlags & VKF_ACTIVE);
  ASSERT_NE(m->SearchUserID(9), nullptr);
  EXPECT_EQ(m->SearchUserID(9)->mode, 3);
  // A fade voice; a sound not in the list plays the first one.
  auto *fade = AddAct(new QVPlayLocalSfx, owner);
  fade->m_fade = 1;
  fade->m_userid = 10;
  fade->m_volume = 0.5f;
  fade->Init(nullptr);
  EXPECT_EQ(fade->m_sfxindex, 0);
  sound->Take();
  fade->Activate(0);
  EXPECT_EQ(sound->Take(), (Lines{"play 2 16"}));
  EXPECT_EQ(m->SearchUserID(10)->mode, 5);
  second.Change(0);
}

}  // namespace

}  // namespace qvlocalsfx_test
}  // namespace
