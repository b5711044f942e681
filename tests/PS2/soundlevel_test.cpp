// A small level with sound, run in-process through the game object's frame
// loop on the console sound system: two effect banks and a music bank of our
// own samples on a disc folder, a looping positional emitter with play and
// stop acts, an effect act, the camera moved out of the emitter's range and
// back, and music played, faded, paused and resumed, and looped on the
// virtual clock and on the real clock with a host that lags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PS2/ps2audio.h"
#include "PS2/ps2file.h"
#include "PS2/ps2sdrv.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkres.h"
#include "VK/vksfx.h"
#include "platform/ee/clock.h"
#include "platform/ee/trace.h"
#include "platform/sound/soundfiles.h"
#include "soundrig.h"
#include "support/testhost.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/soundfixture.h"

namespace {
namespace soundlevel_test {

namespace {

using namespace soundrig;

using namespace tools;

struct SoundLevel : ::testing::Test {
  std::unique_ptr<DiscWriter> disc;
  std::unique_ptr<VKGame> game;
  plat::MemorySink *sink = nullptr;
  // On the real clock (a host clock of the test's own), the work of each
  // frame takes the host this long before the frame's wait.
  bool real_clock = false;
  plat::Nanos frame_work = 0;
  // ... and frame `stall_frame` (counted from the first) takes it `stall`.
  int stall_frame = -1;
  plat::Nanos stall = 0;
  int frames = 0;
  std::unique_ptr<testhost::Use> host;

  void SetUp() override {
    disc = std::make_unique<DiscWriter>(testutil::scratch_dir("disc"));
    plat_options().disc = disc->root();
    write_sound_fixture(*disc);
    sink = StartSound();
    if (real_clock) {
      host = std::make_unique<testhost::Use>(1000 * plat::kNanosPerSecond);
      plat::clock_init(plat::ClockMode::Real);
    }
    if (!aVKChunkInfoAllocator.IsLive()) VKAllocator__InitAll();
    vkObjWizard.Load();
    for (auto &e : VKBase::ObjList) e = nullptr;
    for (auto &e : VKBase::ObjListMap) e = 0;
    VKBase::m_nLoadFlags = 0;
    game = std::make_unique<VKGame>();
    game->Init();
    ps2FileSys.Init();
    game->m_pFileSys = &ps2FileSys;
    ASSERT_TRUE(game->CreateSoundSystem());
    ASSERT_EQ(game->m_pSound, &vkPS2SoundSystem);
    ASSERT_EQ(game->m_pSound->Init(), 1);
    BankFile level(sound_fixture_level());
    ASSERT_EQ(VKLoadGame(level, 0, (unsigned int)VKChunkTag("VKED"), VK_FILE_VERSION), 1);
    vkObjWizard.ReleaseMaps();
    game->Start();
    plat::spu().set_log(true);
  }
  void TearDown() override {
    game->Stop();
    if (game->m_pMapRoot) VKBrickProps::DeleteTree(game->m_pMapRoot);
    if (game->m_pMapScreen) VKBrickProps::DeleteTree(game->m_pMapScreen);
    vkObjWizard.ReleaseMaps();
    game->Exit();
    game.reset();
    vkCache->EraseCache();
    if (host) {
      host.reset();
      plat::clock_init(plat::ClockMode::Virtual);
    }
  }

  // One frame of the loop, 1/30 s of platform time after the last (on the
  // real clock: the frame's work, then a wait of 1/30 s).
  void Frame() {
    if (host) testhost::work(frames == stall_frame ? stall : frame_work);
    frames++;
    plat::advance(plat::kNanosPerSecond / 30);
    if (game->Execute()) game->Draw();
  }
  VKSound *Emitter() { return static_cast<VKSound *>(VKBase::GetObj(kSndEmitter)); }
  void MoveCamera(float x) {
    auto *cam = static_cast<VKBrick *>(VKBase::GetObj(kSndCamera));
    VKMatrix m;
    m.MakeIdentity();
    m.t = VKVect{x, 0, 0, 1};
    cam->SetRelMatrix(m);
    cam->InvalidatePos();
  }
  // Key-on and key-off writes of the register log since the last call, as
  // "on<core> <mask>" / "off<core> <mask>".
  static std::vector<std::string> Keys() {
    std::vector<std::string> out;
    for (const plat::SpuLogEntry &e : TakeLog()) {
      int reg = e.id & ~1, core = e.id & 1;
      if (e.kind != 's' || (reg != plat::SPU_KON && reg != plat::SPU_KOFF)) continue;
      out.push_back((reg == plat::SPU_KON ? "on" : "off") + std::to_string(core) + " " + std::to_string(e.value));
    }
    return out;
  }
  static std::vector<std::string> Both(const char *what, int voice) {
    std::string mask = " " + std::to_string(1 << voice);
    return {what + std::string("0") + mask, what + std::string("1") + mask};
  }
  std::pair<int64_t, int64_t> Energy() {
    int64_t l = 0, r = 0;
    for (size_t i = 0; i + 1 < sink->samples.size(); i += 2) {
      l += std::abs(sink->samples[i]);
      r += std::abs(sink->samples[i + 1]);
    }
    sink->samples.clear();
    return {l, r};
  }
};

TEST_F(SoundLevel, StartLoadsTheBanksOfTheLevel) {
  EXPECT_EQ(VkPs_Sys.bank_entries, 3);
  EXPECT_EQ(VkPs_Sys.bank_music, 2);
  for (int b = 0; b < 3; b++) EXPECT_EQ(VkPs_Bank[b].loaded, 1) << b;
  EXPECT_EQ(__vkrnd, 1u);
  ASSERT_NE(Emitter(), nullptr);
  EXPECT_EQ(Emitter()->m_hSfx, 0);
  EXPECT_FLOAT_EQ(Emitter()->m_Range, 100.0f);
  EXPECT_FLOAT_EQ(Emitter()->m_Volume, 0.2f);
  ASSERT_NE(Emitter()->GetSfx(), nullptr);
  EXPECT_EQ(Emitter()->GetSfx()->fxno, 0);
}

TEST_F(SoundLevel, AnEmitterPlaysRightOfTheViewerAndFollowsTheRange) {
  Frame();
  VKSound *e = Emitter();
  ASSERT_NE(e->m_hSfx, 0);
  EXPECT_EQ(e->m_bLoop, 1);
  int v = PS2A_GetHandleVoice(e->m_hSfx);
  const VKPSS_AOBJ *o = PS2A_GetAobj(0, 0);
  EXPECT_EQ(o->curr_volume, 900);
  EXPECT_EQ(o->curr_pan, 100);
  EXPECT_EQ((int16_t)Reg(plat::SPU_VOLL, 0, v), 0);
  EXPECT_EQ((int16_t)Reg(plat::SPU_VOLR, 0, v), 14400);
  EXPECT_EQ((int16_t)Reg(plat::SPU_VOLL, 1, v), 7200);
  EXPECT_EQ((int16_t)Reg(plat::SPU_VOLR, 1, v), -7200);
  EXPECT_EQ(Keys(), Both("on", v));  // the positional voice and its centre on core 1
  for (int i = 0; i < 5; i++) Frame();
  auto [left, right] = Energy();
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 100000);
  EXPECT_EQ(vkSoundSystem->IsPlaying(e->m_hSfx), 1);
  EXPECT_TRUE(Keys().empty());  // placed again each frame, nothing restarted
  // The viewer walks away: the draw pass stops the emitter.
  MoveCamera(-200);
  Frame();
  EXPECT_EQ(e->m_hSfx, 0);
  EXPECT_EQ(e->m_bLoop, 1);
  EXPECT_EQ(Keys(), Both("off", v));
  Frame();
  Energy();
  Frame();
  EXPECT_EQ(Energy(), (std::pair<int64_t, int64_t>{0, 0}));
  // And comes back: restarted in the draw pass.
  MoveCamera(0);
  Frame();
  ASSERT_NE(e->m_hSfx, 0);
  int v2 = PS2A_GetHandleVoice(e->m_hSfx);
  EXPECT_EQ(Keys(), Both("on", v2));
  Frame();
  EXPECT_GT(Energy().second, 0);
  // The stop act ends it and forgets the loop wish.
  VKRequest(kSndStop, 1, 1);
  Frame();
  EXPECT_EQ(e->m_hSfx, 0);
  EXPECT_EQ(e->m_bLoop, 0);
  EXPECT_EQ(Keys(), Both("off", v2));
  Frame();
  Frame();
  EXPECT_TRUE(Keys().empty());
  // The play acts are one-shot: they deactivated themselves.
  EXPECT_FALSE(VKBase::GetObj(kSndPlay)->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(VKBase::GetObj(kSndStop)->m_nFlags & VKF_ACTIVE);
}

TEST_F(SoundLevel, PlaySoundTwiceStartsOneLoopButTwoShots) {
  Frame();
  VKSound *e = Emitter();
  int first = e->m_hSfx;
  e->PlaySound(1);
  EXPECT_EQ(e->m_hSfx, first);  // still playing: not started again
  e->PlaySound(0);              // the loop wish stands: nothing either
  EXPECT_EQ(e->m_hSfx, first);
  e->StopSound();
  e->PlaySound(0);
  int second = e->m_hSfx;
  EXPECT_NE(second, 0);
  e->PlaySound(0);
  EXPECT_NE(e->m_hSfx, second);
  EXPECT_NE(PS2A_GetHandleVoice(e->m_hSfx), PS2A_GetHandleVoice(second));  // both sound
  e->StopSound();
  // Out of range the loop wish is kept and the emitter starts by itself.
  MoveCamera(-200);
  Frame();
  e->PlaySound(1);
  EXPECT_EQ(e->m_hSfx, 0);
  EXPECT_EQ(e->m_bLoop, 1);
  MoveCamera(0);
  Frame();
  EXPECT_NE(e->m_hSfx, 0);
}

TEST_F(SoundLevel, RangeIsStrict) {
  Frame();
  VKSound *e = Emitter();
  e->StopSound();
  Frame();
  struct Case {
    float camera;
    bool plays;
  };
  // The emitter sits at x = 10: a camera at -989.9 is 999.9 away.
  e->m_Range = 1000;
  for (Case c : {Case{-989.9f, true}, Case{-990.0f, false}}) {
    MoveCamera(c.camera);
    Frame();
    e->PlaySound(0);
    EXPECT_EQ(e->m_hSfx != 0, c.plays) << c.camera;
    e->StopSound();
  }
}

TEST_F(SoundLevel, TheEffectActLastsAsLongAsItsEffect) {
  Frame();
  VKRequest(kSndPlaySfx, 1, 1);
  auto *act = static_cast<VKPlaySfx *>(VKBase::GetObj(kSndPlaySfx));
  ASSERT_NE(act, nullptr);
  ASSERT_NE(act->m_hSfx, 0);
  EXPECT_EQ(PS2A_GetHandleBank(act->m_hSfx), 1);
  Frame();
  EXPECT_TRUE(act->m_nFlags & VKF_ACTIVE);
  for (int i = 0; i < 6; i++) Frame();  // the sample lasts 0.1 s
  EXPECT_FALSE(act->m_nFlags & VKF_ACTIVE);
  EXPECT_FALSE(game->GetMapObj(kSndPlaySfx)->m_nFlags & VKF_ACTIVE);
}

TEST_F(SoundLevel, MusicPlaysFadesPausesAndResumes) {
  Frame();
  Emitter()->StopSound();  // music alone from here
  int h = vkSoundSystem->PlayMusicTrack(3);
  ASSERT_NE(h, 0);
  EXPECT_EQ(PS2A_GetHandleVoice(h), 20);
  Frame();
  Frame();
  const plat::SoundStream &st = plat::sound_driver().stream(20);
  EXPECT_TRUE(st.active);
  EXPECT_EQ(st.slot, 0);
  Energy();
  Frame();
  auto [l, r] = Energy();
  EXPECT_GT(l, 0);
  EXPECT_GT(r, 0);
  // Fades run in the frame's sound update: 31 updates from 1000 to 0.
  vkSoundSystem->FadeOutMusic(0);
  int frames = 0;
  while (vkSoundSystem->IsMusicFading() && frames < 100) {
    Frame();
    frames++;
  }
  EXPECT_EQ(frames, 31);
  EXPECT_EQ(VkPs_Stream[0].curr_volume, 0);
  Frame();
  Energy();
  Frame();
  EXPECT_EQ(Energy(), (std::pair<int64_t, int64_t>{0, 0}));
  vkSoundSystem->FadeInMusic();
  for (int i = 0; i < 31; i++) Frame();
  EXPECT_EQ(VkPs_Stream[0].curr_volume, 1000);
  // Pause: the stream voices stop by pitch at once; the pause command waits
  // while the frame's status call runs and goes out with the next update.
  EXPECT_EQ(vkSoundSystem->PauseMusic(), 1);
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, 20), 0);
  Frame();
  EXPECT_TRUE(plat::sound_driver().paused());
  Energy();
  Frame();
  EXPECT_EQ(Energy(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(vkSoundSystem->ResumeMusic(), 1);
  Frame();
  Energy();
  Frame();
  EXPECT_GT(Energy().first, 0);
  EXPECT_FALSE(plat::sound_driver().paused());
}

TEST_F(SoundLevel, StoppingTheLevelSilencesAndReleasesEverything) {
  Frame();
  vkSoundSystem->PlayMusicTrack(3);
  Frame();
  game->Stop();
  EXPECT_EQ(VkPs_Sys.bank_entries, 0);
  EXPECT_FALSE(PS2A_bIsHandleValid(Emitter() ? Emitter()->m_hSfx : 0));
  // The frame's status call was still running: the stream stops and the
  // pause wait in the queue for the next flush; the key-off of every voice
  // has silenced the streams already.
  std::vector<uint16_t> queued(senddata, senddata + 1 + IOP_Cnt);
  EXPECT_EQ(queued, (std::vector<uint16_t>{3, 5, 1, 20, 5, 1, 21, 101, 0}));
  plat::advance(plat::kNanosPerSecond / 100);
  Energy();
  plat::advance(plat::kNanosPerSecond / 10);
  EXPECT_EQ(Energy(), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST_F(SoundLevel, TheWavOutputIsRightHeavy) {
  std::string path = testutil::scratch_dir("wav") + "/out.wav";
  plat::audio_set_sink(std::make_unique<plat::WavSink>(path));
  for (int i = 0; i < 10; i++) Frame();
  plat::audio_close();
  std::vector<unsigned char> wav = testutil::read_file(path);
  ASSERT_GT(wav.size(), 44u + 4 * 48000 / 4);
  int64_t left = 0, right = 0;
  for (size_t at = 44; at + 3 < wav.size(); at += 4) {
    left += std::abs((int16_t)(wav[at] | wav[at + 1] << 8));
    right += std::abs((int16_t)(wav[at + 2] | wav[at + 3] << 8));
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
}

// The decoded samples of the fixture's music stream (mono), played from its
// start through `samples` samples: its blocks in file order, then again from
// its loop block, with one decoding history.
std::vector<int16_t> ThemeDecoded(const DiscWriter &disc, size_t samples) {
  std::vector<unsigned char> file = testutil::read_file(disc.path_of("sfx/theme.str"));
  plat::StreamHeader h;
  EXPECT_TRUE(plat::parse_stream_header(file.data(), file.size(), file.size(), h));
  EXPECT_EQ(h.channels, 1u);
  std::vector<uint8_t> blocks;
  for (uint32_t b = 0; blocks.size() / 16 * plat::kAdpcmBlockSamples < samples + plat::kAdpcmBlockSamples;) {
    blocks.insert(blocks.end(), file.begin() + (long)h.block_offset(0, b), file.begin() + (long)h.block_offset(0, b) + 16);
    b = b + 1 == h.blocks ? h.loop_block : b + 1;
  }
  return soundfix::decode(blocks.data(), blocks.size() / 16);
}

// Plays the music through the game's sound system and runs frames until
// `seconds` of it are out; then checks that the output from its key-on is
// the stream's decoded samples, sample for sample, with the attack of the
// driver's envelope and the volumes of voice 20.
void MusicComesOutWhole(SoundLevel &t, double seconds) {
  t.Frame();
  t.Emitter()->StopSound();  // the music alone from here
  t.Frame();
  TakeLog();
  ASSERT_NE(vkSoundSystem->PlayMusicTrack(3), 0);
  // Sample numbers of the sound processor against places in the output.
  const uint64_t first = plat::spu().rendered() - t.sink->samples.size() / 2;
  uint64_t key_on = 0;
  while (key_on == 0 || plat::spu().rendered() < key_on + (uint64_t)(seconds * plat::kSpuRate)) {
    t.Frame();
    for (const plat::SpuLogEntry &e : TakeLog())
      if (e.kind == 's' && e.id == plat::SPU_KON && (e.value & (1u << 20)) && key_on == 0) key_on = e.sample;
  }
  ASSERT_GE(key_on, first) << "the music's key-on is in the output";
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, 20), 4096) << "the stream's 48 kHz";
  const int32_t vl = Reg(plat::SPU_VOLL, 0, 20), vr = Reg(plat::SPU_VOLR, 0, 20);
  const int32_t ml = sceSdRemote(1, SD_REMOTE_GET_PARAM, plat::SPU_MVOLL), mr = sceSdRemote(1, SD_REMOTE_GET_PARAM, plat::SPU_MVOLR);
  EXPECT_GT(vl, 0);
  EXPECT_GT(ml, 0);
  const uint64_t n = (uint64_t)(seconds * plat::kSpuRate);
  const std::vector<int16_t> d = ThemeDecoded(*t.disc, n + 2);
  const int32_t env[3] = {14336, 28672, 32767};
  for (uint64_t i = 0; i < n; i++) {
    size_t at = 2 * (size_t)(key_on - first + i);
    int32_t level = i < 3 ? env[i] : 32767;
    int32_t s = soundfix::source_at(d, i, 4096);
    ASSERT_EQ(t.sink->samples[at], soundfix::mixed(s, level, vl, ml)) << "left, " << i << " samples after the key-on";
    ASSERT_EQ(t.sink->samples[at + 1], soundfix::mixed(s, level, vr, mr)) << "right, " << i << " samples after the key-on";
  }
}

// The music loops in the driver, in the sound processor's own time: the
// fixture's theme (one second at 48 kHz) played by the game's music call
// comes out as its decoded samples through three and a half seconds, three
// of its loops, with no sample lost or added at a loop.
TEST_F(SoundLevel, MusicLoopsAsItsStreamDecodes) { MusicComesOutWhole(*this, 3.5); }

// The same on the real clock with a host that lags: each frame's work takes
// it 150 ms (the frame's own time is 1/30 s), so that every wait finds the
// platform time pulled up to 40 ms behind the host's and the game steps by
// 150 ms a frame; and one frame, the tenth, stalls the host for 2.5 s, more
// than a loop of the music and than a half of its stream buffer. The sound
// is rendered over the whole step, the driver refilling its buffer as the
// sound processor plays, so the music's loops keep the stream's own
// samples: the lagging host adds no silence at a loop.
struct SoundLevelOnALaggingHost : SoundLevel {
  SoundLevelOnALaggingHost() {
    real_clock = true;
    frame_work = 150 * plat::kNanosPerSecond / 1000;
    stall_frame = 10;
    stall = 2500 * plat::kNanosPerSecond / 1000;
  }
};

TEST_F(SoundLevelOnALaggingHost, MusicLoopsAsItsStreamDecodes) {
  const plat::Nanos at = plat::clock_now();
  MusicComesOutWhole(*this, 6.0);
  EXPECT_EQ(plat::clock_mode(), plat::ClockMode::Real);
  EXPECT_GT(frames, stall_frame + 1);
  EXPECT_GE(plat::clock_host_elapsed() - plat::clock_now(), plat::kMaxLag) << "the host lags";
  EXPECT_LE(plat::clock_host_elapsed() - plat::clock_now(), plat::kMaxLag + plat::kNanosPerSecond / 30);
  EXPECT_GT(plat::clock_now() - at, 6 * plat::kNanosPerSecond);
}

}  // namespace

}  // namespace soundlevel_test
}  // namespace
