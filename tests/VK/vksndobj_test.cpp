// The sound bricks and acts against a sound system that records the calls it
// gets: registration, defaults, the music and disc-track acts, the effect act
// and owner checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VK/objtest.h"
#include "VK/vkbricks.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"

namespace {
namespace vksndobj_test {

namespace {

// Writes each play and stop request as a line of text into calls, in the order received, so a test
// can compare whole sequences. IsPlaying answers from playing whatever the handle and leaves no
// line; a test sets playing to 0 to let an effect end.
struct RecSound : VKSoundSystem {
  std::vector<std::string> calls;
  int playing = 1;
  int Init() override { return m_bInitialized = 1; }
  void Exit() override { m_bInitialized = 0; }
  int Play(VKSfx *sfx, int loop) override {
    calls.push_back("play " + std::string(sfx ? sfx->GetName() : "none") + " " + std::to_string(loop));
    // An effect that starts gets handle 7, so a later "stop 7" shows that the act kept what Play
    // returned and handed it to Stop. Without an effect the answer is 0, the same value m_hSfx has
    // in a new VKSound.
    return sfx ? 7 : 0;
  }
  int Stop(int h) override {
    calls.push_back("stop " + std::to_string(h));
    return 1;
  }
  int IsPlaying(int) override { return playing; }
  int PlayMusic(int id) override {
    calls.push_back("music " + std::to_string(id));
    return 1;
  }
  int StopMusic() override {
    calls.push_back("stop music");
    return 1;
  }
  int PlayCDTrack(int track, int loop) override {
    calls.push_back("cd " + std::to_string(track) + " " + std::to_string(loop));
    return 1;
  }
};

enum { kRoot = 1, kMusic = 10, kPlayMusic = 11, kStopMusic = 12, kPlain = 20, kCd = 21, kSfx = 22, kMisplaced = 23 };

// Loads a level with two bricks under a root: a music brick with its play and stop acts, and a
// plain brick with a disc-track act, an effect act and a sound act that belongs on another class.
// SetUp starts the game but runs no frame, so each test calls Execute for the first one itself.
struct SoundObjects : ObjModel {
  RecSound sound;
  int32_t theme = 0, ping = 0;

  void SetUp() override {
    ObjModel::SetUp();
    auto *music = new VKMusicRes;
    music->SetName("theme");
    // The level below refers to both resources by name, so they are put in the cache before it
    // loads. The id kept here is the one PlayMusic is expected to receive.
    theme = vkCache->AddEntry(music);
    auto *sfx = new VKSfx;
    sfx->SetName("ping");
    ping = vkCache->AddEntry(sfx);
    LevelWriter l;
    TemplateWriter &t = l.t;
    t.brick("BRTR", "VKBrick", kRoot).prop("VKBrick", "m_nFlags").i32(0x32).body();
    t.brick("CHBR", "VKMusic", kMusic).prop("VKBrick", "m_nFlags").i32(0x32);
    t.prop("VKMusic", "m_MusicID").resource("GMUS", "theme", "").body();
    // With flags 2 this act runs in the first frame without a request; the acts with flags 0 stay
    // quiet until VKRequest names them.
    t.act("VKPlayMusic", kPlayMusic).prop("VKAct", "m_nFlags").i32(2).end();
    t.act("VKStopMusic", kStopMusic).prop("VKAct", "m_nFlags").i32(0).end();
    t.end();
    t.brick("CHBR", "VKBrick", kPlain).prop("VKBrick", "m_nFlags").i32(0x32).body();
    t.act("VKPlayCDTrack", kCd).prop("VKAct", "m_nFlags").i32(0).end();
    t.act("VKPlaySfx", kSfx).prop("VKAct", "m_nFlags").i32(0).prop("VKPlaySfx", "m_Sfx").resource("GSFX", "ping", "");
    // Closes the effect act, which its own line leaves open; the two ends after the misplaced act
    // close the plain brick and the root.
    t.end();
    t.act("VKPlaySound", kMisplaced).prop("VKAct", "m_nFlags").i32(0).end();
    t.end();
    t.end();
    ASSERT_EQ(LoadLevel(l.bytes()), 1);
    vkObjWizard.ReleaseMaps();
    // The sound system is created before Start, so that it is there when the first act runs.
    game->CreateSoundSystem();
    game->Start();
  }
  void TearDown() override {
    // The game stops first and the cache is erased last, so the resources outlast the running
    // level and do not carry over into the next test.
    game->Stop();
    ObjModel::TearDown();
    vkCache->EraseCache();
  }
  // Empties the record as it hands it over, so each check sees only the calls made since the one
  // before.
  std::vector<std::string> Calls() {
    std::vector<std::string> c = sound.calls;
    sound.calls.clear();
    return c;
  }
  // An id without a live object counts as inactive too.
  bool Active(int32_t id) { return VKBase::GetObj(id) && (VKBase::GetObj(id)->m_nFlags & VKF_ACTIVE); }
};

TEST(SoundClasses, RegistrationAndDefaults) {
  struct Case {
    VKBaseFactory *factory;
    const char *name;
    VKBaseFactory *base;
  };
  const Case cases[] = {
      {&VKSoundFactoryInstance, "VKSound", VKLibBrick::Factory()},
      {&VKMusicFactoryInstance, "VKMusic", VKLibBrick::Factory()},
      {&VKPlaySoundFactoryInstance, "VKPlaySound", &VKActFactoryInstance},
      {&VKStopSoundFactoryInstance, "VKStopSound", &VKActFactoryInstance},
      {&VKPlaySfxFactoryInstance, "VKPlaySfx", &VKActFactoryInstance},
      {&VKPlayMusicFactoryInstance, "VKPlayMusic", &VKActFactoryInstance},
      {&VKStopMusicFactoryInstance, "VKStopMusic", &VKActFactoryInstance},
      {&VKPlayCDTrackFactoryInstance, "VKPlayCDTrack", &VKActFactoryInstance},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(c.factory->GetClassName(), c.name);
    EXPECT_EQ(c.factory->GetBaseFactory(), c.base) << c.name;
  }
  // The owner is the brick class an act works on: the acts owned by VKBrick may sit on the plain
  // brick of the fixture, while VKPlaySound there does nothing.
  EXPECT_EQ(VKPlaySoundFactoryInstance.GetOwner(), &VKSoundFactoryInstance);
  EXPECT_EQ(VKStopSoundFactoryInstance.GetOwner(), &VKSoundFactoryInstance);
  EXPECT_EQ(VKPlayMusicFactoryInstance.GetOwner(), &VKMusicFactoryInstance);
  EXPECT_EQ(VKStopMusicFactoryInstance.GetOwner(), &VKMusicFactoryInstance);
  EXPECT_EQ(VKPlaySfxFactoryInstance.GetOwner(), &VKBrickFactoryInstance);
  EXPECT_EQ(VKPlayCDTrackFactoryInstance.GetOwner(), &VKBrickFactoryInstance);
  VKSoundProps sp;
  EXPECT_FLOAT_EQ(sp.m_Range, 1000.0f);
  EXPECT_FLOAT_EQ(sp.m_Volume, 0.2f);
  EXPECT_EQ(sp.m_SfxID.GetID(), 0);
  VKPlayCDTrackProps cp;
  // The level leaves track and loop unset, so these defaults are what make the disc-track act's
  // call read "cd 2 1".
  EXPECT_EQ(cp.m_nTrack, 2);
  EXPECT_EQ(cp.m_bLoop, 1);
  VKPlaySfxProps fp;
  EXPECT_EQ(fp.m_bLoop, 0);
  VKSound s;
  EXPECT_EQ(s.m_hSfx, 0);
  EXPECT_EQ(s.m_bLoop, 0);
  EXPECT_EQ(s.GetSfx(), nullptr);
  // Registered under their names for level files.
  vkObjWizard.Load();
  for (const char *n : {"m_SfxID", "m_Range", "m_Volume"}) EXPECT_NE(vkObjWizard.FindPropInfo("VKSound", n, 0), nullptr) << n;
  EXPECT_NE(vkObjWizard.FindPropInfo("VKMusic", "m_MusicID", 0), nullptr);
  EXPECT_NE(vkObjWizard.FindPropInfo("VKPlaySfx", "m_Sfx", 0), nullptr);
  EXPECT_NE(vkObjWizard.FindPropInfo("VKPlayCDTrack", "m_nTrack", 0), nullptr);
}

TEST_F(SoundObjects, MusicActsCallTheSystemAndEnd) {
  game->Execute();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"music " + std::to_string(theme)}));
  // playing is still 1 here, so the act ends in the frame it runs and does not wait for the music.
  EXPECT_FALSE(Active(kPlayMusic));
  EXPECT_FALSE(game->GetMapObj(kPlayMusic)->m_nFlags & VKF_ACTIVE);  // with its template
  VKRequest(kStopMusic, 1, 1);
  game->Execute();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stop music"}));
  EXPECT_FALSE(Active(kStopMusic));
}

TEST_F(SoundObjects, TheDiscTrackActIsActiveForNoFrame) {
  game->Execute();
  Calls();
  VKRequest(kCd, 1, 1);
  // Read before any Execute: the request itself runs the act, and the frame after it must add no
  // second call.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"cd 2 1"}));
  EXPECT_FALSE(Active(kCd));
  game->Execute();
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SoundObjects, TheEffectActLivesUntilItsEffectEnds) {
  game->Execute();
  Calls();
  VKRequest(kSfx, 1, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"play ping 0"}));
  game->Execute();
  EXPECT_TRUE(Active(kSfx));
  // The act asks IsPlaying in each frame and ends at the first 0. It still calls Stop with its
  // handle then, although the effect is already over.
  sound.playing = 0;
  game->Execute();
  EXPECT_FALSE(Active(kSfx));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stop 7"}));
  // Deactivated from outside while its effect plays: the effect stops.
  sound.playing = 1;
  VKRequest(kSfx, 1, 1);
  game->Execute();
  // The stop is recorded by the request itself, with no further frame.
  VKRequest(kSfx, 0, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"play ping 0", "stop 7"}));
}

TEST_F(SoundObjects, SoundActsOnAnotherBrickDoNothing) {
  game->Execute();
  Calls();
  VKRequest(kMisplaced, 1, 1);
  game->Execute();
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(Active(kMisplaced));
}

TEST_F(SoundObjects, TheMusicBrickStopsItsMusicWhenDestroyed) {
  game->Execute();
  Calls();
  // The stop act was never requested, so the call has to come from the brick going away. TearDown
  // calls Stop again, so a second Stop must do no harm.
  game->Stop();
  std::vector<std::string> c = Calls();
  // Searches the list instead of comparing it whole, so other calls made while the game stops do
  // not matter.
  EXPECT_NE(std::find(c.begin(), c.end(), "stop music"), c.end());
}

}  // namespace

}  // namespace vksndobj_test
}  // namespace
