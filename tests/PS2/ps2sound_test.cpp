/*
 * Runs the console sound system from its engine interface down to the voice registers and the
 * mixed output, on a disc written for the test. The System fixture writes the banks and two stream
 * files, starts the sound hardware model and makes a VKWorld the game's root. A test then begins a
 * level with Start(), plays through snd and reads the outcome from the VkPs_ globals, the
 * registers or the samples caught by the sink. Stream commands are queued and reach the driver
 * when the queue is flushed; calls sent without waiting complete in plat::pump(). OnStop()
 * releases the banks, so another Start() can follow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PS2/ps2audio.h"
#include "PS2/ps2sdrv.h"
#include "PS2/ps2file.h"
#include "VK/vkbricks.h"
#include "VK/vkcrand.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "platform/sound/sounddisc.h"
#include "platform/sound/soundfiles.h"
#include "soundrig.h"
#include "support/debugout.h"
#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/streamwriter.h"
#include "platform/ee/trace.h"

namespace {
namespace ps2sound_test {

namespace {

using namespace soundrig;

// Effect bank "fx": 0 one-shot, 1 looping, 2 positional looping, 3 three
// variants. Music bank "music": object i streams "s<i>.str"; objects 3 and 12
// have stream files (3 music, 12 ambient).
enum { kOneShot, kLoop, kPositional, kVariants };

struct System : ::testing::Test {
  std::unique_ptr<DiscWriter> disc;
  std::unique_ptr<VKGame> game;
  plat::MemorySink *sink = nullptr;
  PS2SoundSystem &snd = vkPS2SoundSystem;

  void SetUp() override {
    disc = std::make_unique<DiscWriter>(testutil::scratch_dir("disc"));
    plat_options().disc = disc->root();
    std::vector<std::vector<uint8_t>> samples = {Sample(2800), Sample(2800, 48000, 0), Sample(1400), Sample(560)};
    // Objects 1 and 2 share sample 1 and differ in the 3D mode bit, which is what lets Move() act
    // on object 2 but not on object 1. Object 3 lists samples 0, 2 and 3, and a play chooses among
    // them with the engine's generator.
    disc->file("sfx/fx.sab", EffectBank({Object(VKPSS_MODE_NORMAL, {0}), Object(VKPSS_MODE_NORMAL, {1}, 1),
                                         Object((int8_t)(VKPSS_MODE_NORMAL | VKPSS_MODE_3D), {1}, 1),
                                         Object(VKPSS_MODE_NORMAL, {0, 2, 3})},
                                        samples));
    disc->file("sfx/fx2.sab", EffectBank({Object(VKPSS_MODE_NORMAL, {0})}, {Sample(280)}));
    std::vector<std::string> names;
    // The bank names 70 streams, but only s3.str and s12.str are written below. Tracks such as 5
    // and 13 still get a handle, which the music test relies on.
    for (int i = 0; i < 70; i++) names.push_back("s" + std::to_string(i) + ".str");
    disc->file("sfx/music.sab", tools::sab_file(tools::music_bank(names)));
    disc->file("sfx/s3.str", tools::stream_file({soundfix::tone(28000, 60, 8000)}, 48000));
    disc->file("sfx/s12.str", tools::stream_file({soundfix::tone(28000, 30, 4000)}, 24000));
    sink = StartSound();
    vkObjWizard.Load();
    game = std::make_unique<VKGame>();
    ps2FileSys.Init();
    game->m_pFileSys = &ps2FileSys;
    world = new VKWorld;
    game->m_pRoot = world;
    ASSERT_EQ(snd.Init(), 1);
  }
  // The root is cleared before the world is deleted, so the game is not torn down holding a
  // pointer to a brick that is gone.
  void TearDown() override {
    game->m_pRoot = nullptr;
    delete world;
    game.reset();
  }
  VKWorld *world = nullptr;

  // Reads the bank paths out of the trace: after the 10 characters of "snd: bank " it skips the
  // bank number up to the next space and takes the text up to the colon. Taking the trace also
  // empties it, so a call returns just the banks opened since the last one. Capturing must have
  // been switched on first.
  std::vector<std::string> Opened() {
    std::vector<std::string> out;
    std::string t = plat::trace_take();
    for (size_t at = 0; (at = t.find("snd: bank ", at)) != std::string::npos; at++) {
      size_t b = t.find(' ', at + 10) + 1, e = t.find(':', b);
      out.push_back(t.substr(b, e - b));
    }
    return out;
  }

  // A level start with this bank list on the world root brick.
  void Start(const std::string &list) {
    world->m_SoundBankList.Set(list.c_str());
    snd.OnStart();
  }
  static std::unique_ptr<VKSfx> Sfx(int bank, int object) {
    auto s = std::make_unique<VKSfx>();
    s->bankno = bank;
    s->fxno = object;
    return s;
  }
  // The VKSfx is gone when this returns; the handle stays usable without it. A result of 0 means
  // that nothing was played.
  int PlayFx(int object, int bank = 0) {
    auto s = Sfx(bank, object);
    return snd.Play(s.get(), 0);
  }
  // The registers hold 16 bits, and the cast brings back the sign: 0xE3E0 reads as -7200.
  int Level(uint16_t reg, int core, int voice) { return (int16_t)Reg(reg, core, voice); }
  // Samples alternate left and right, so side 0 sums the even ones and side 1 the odd ones.
  // Absolute values are summed because a wave around zero would otherwise cancel out. Earlier
  // samples are cleared first, so 0 means silence during exactly the time run here.
  int64_t OutputEnergy(double seconds, int side) {
    sink->samples.clear();
    RunFor(seconds);
    int64_t e = 0;
    for (size_t i = (size_t)side; i < sink->samples.size(); i += 2) e += std::abs(sink->samples[i]);
    return e;
  }
};

TEST_F(System, InitSetsUpTheDriverAndTheVolumes) {
  EXPECT_EQ(snd.IsInitialized(), 1);
  EXPECT_EQ(vkSoundSystem, &snd);
  EXPECT_EQ(snd.SoundPresent(), 0);
  EXPECT_EQ(snd.m_bSoundOn, 1);
  const plat::SoundDriver &d = plat::sound_driver();
  for (int i = 0; i < 4; i++) {
    EXPECT_TRUE(d.buffer(i).allocated) << i;
    // The four stream buffers lie end to end: 20496 + 4 * 55040 = 240656, which is the write
    // address and the startmem checked below. Effect samples begin there, so changing the number
    // or size of the buffers moves them too.
    EXPECT_EQ(d.buffer(i).addr, 20496u + (uint32_t)i * 55040u);
    EXPECT_EQ(d.buffer(i).size, 55040u);
  }
  EXPECT_EQ(d.write_address(), 240656u);
  EXPECT_EQ(d.stream_limit(), 4);
  EXPECT_EQ(d.last_commands(), (std::vector<uint16_t>{7, 12, 13, 13, 13, 13, 14, 16}));
  EXPECT_EQ(snd.GetMasterVolume(), 1000);
  EXPECT_EQ(snd.GetStereo(), 1);
  EXPECT_EQ(VkPs_Sys.startmem, 240656);
}

TEST_F(System, UninitialisedEveryOperationDoesNothing) {
  Start("fx music");
  int h = PlayFx(kLoop);
  ASSERT_NE(h, 0);
  // A level and a playing loop come first, so that the banks and the handle are real and the zeros
  // below come from the missing initialisation alone.
  snd.Exit();
  auto s = Sfx(0, kOneShot);
  VKVect p = {};
  const std::vector<std::pair<const char *, std::function<int()>>> ops = {
      {"Play", [&] { return snd.Play(s.get(), 0); }},
      {"Play at", [&] { return snd.Play(s.get(), p, 10.0f, 0, 1.0f); }},
      {"Move", [&] { return snd.Move(h, p, 10.0f, 1.0f); }},
      {"Stop", [&] { return snd.Stop(h); }},
      {"StopAll", [&] { return snd.StopAll(); }},
      {"IsPlaying", [&] { return snd.IsPlaying(h); }},
      {"SetVolume", [&] { return snd.SetVolume(h, 10); }},
      {"SetMasterVolume", [&] { return snd.SetMasterVolume(10); }},
      {"GetMasterVolume", [&] { return snd.GetMasterVolume(); }},
      {"SetPan", [&] { return snd.SetPan(h, 10); }},
      {"GetStereo", [&] { return snd.GetStereo(); }},
      {"SetStereo", [&] { return snd.SetStereo(0); }},
      {"PauseMusic", [&] { return snd.PauseMusic(); }},
      {"ResumeMusic", [&] { return snd.ResumeMusic(); }},
      {"PlayMusicTrack", [&] { return snd.PlayMusicTrack(3); }},
      {"StopMusicTrack", [&] { return snd.StopMusicTrack(3); }},
      {"FadeOutStartMusic", [&] { return snd.FadeOutStartMusic(3); }},
      {"SetMusicVolume", [&] { return snd.SetMusicVolume(10); }},
      {"SetSfxVolume", [&] { return snd.SetSfxVolume(10); }},
      {"FadeInMusic", [&] { return snd.FadeInMusic(); }},
      {"FadeOutMusic", [&] { return snd.FadeOutMusic(0); }},
      {"IsMusicFading", [&] { return snd.IsMusicFading(); }},
  };
  // Logging is switched on after Exit(), so the log would hold just the register writes of the
  // calls below, and there must be none.
  plat::spu().set_log(true);
  for (const auto &op : ops) EXPECT_EQ(op.second(), 0) << op.first;
  EXPECT_EQ(snd.CreateSound(s.get()), nullptr);
  snd.Update();
  snd.OnStop();
  snd.OnStart();
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(VkPs_Bank[0].loaded, 1);  // OnStop did not run
  EXPECT_EQ(VkPs_Sys.mastervolume, 1000);
}

TEST_F(System, InterfaceDefaultsKeptByTheConsole) {
  Start("fx music");
  // The setter answers 1 for success, but the getter after it is the interface's own and stays at
  // 1000 whatever was set.
  EXPECT_EQ(snd.SetMusicVolume(300), 1);
  EXPECT_EQ(snd.GetMusicVolume(), 1000);
  EXPECT_EQ(snd.GetSfxVolume(), 1000);
  EXPECT_EQ(snd.GetPosition(1), 0);
  EXPECT_EQ(snd.SetFrequency(1, 2), 1);
  EXPECT_EQ(snd.PlayMusic(5), 1);
  EXPECT_EQ(snd.StopMusic(), 1);
  EXPECT_EQ(snd.PlayCDTrack(2, 1), 1);
  EXPECT_EQ(snd.StopCD(), 1);
  EXPECT_EQ(snd.SetCDVolume(3), 1);
  EXPECT_EQ(snd.IsCDPlaying(), 0);
  VKSfx s;
  // CreateSound hands back the very pointer it was given. DeleteSound must not free it, since s
  // lives on the stack.
  EXPECT_EQ(snd.CreateSound(&s), &s);
  EXPECT_EQ(snd.DeleteSound(&s), 1);
}

TEST_F(System, BankListNamesAreSplitAtSingleSpaces) {
  plat::trace_capture(true);
  Start("fx music");
  EXPECT_EQ(VkPs_Sys.bank_entries, 2);
  EXPECT_EQ(VkPs_Bank[0].loaded, 1);
  EXPECT_EQ(VkPs_Bank[1].loaded, 1);
  EXPECT_EQ(VkPs_Sys.bank_music, 1);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"sfx/fx.sab", "sfx/music.sab"}));
  snd.OnStop();
  // Two spaces enclose an empty name. It is tried as "sfx/.sab", fails and still takes number 1,
  // so music moves from bank 1 to bank 2. Effects name their bank by number, so an extra space in
  // a level's list shifts the banks behind it.
  Start("fx  music");
  EXPECT_EQ(VkPs_Sys.bank_entries, 3);
  EXPECT_EQ(VkPs_Bank[1].loaded, 0);
  EXPECT_EQ(VkPs_Bank[2].loaded, 1);
  EXPECT_EQ(VkPs_Sys.bank_music, 2);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"sfx/fx.sab", "sfx/.sab", "sfx/music.sab"}));
  // A missing file uses up its number; its objects never play.
  snd.OnStop();
  Start("nothere fx");
  EXPECT_EQ(VkPs_Sys.bank_entries, 2);
  EXPECT_EQ(PlayFx(kOneShot, 0), 0);
  EXPECT_NE(PlayFx(kOneShot, 1), 0);
  EXPECT_EQ(VkPs_Sys.bank_music, -1);
  // A trailing space adds no bank.
  snd.OnStop();
  Start("fx ");
  EXPECT_EQ(VkPs_Sys.bank_entries, 1);
}

TEST_F(System, StartResetsSampleMemoryHandlesAndTheGenerators) {
  Start("fx");
  int first = VkPs_Bank[0].data[0].ptr;
  // Sample memory is filled from VkPs_Sys.startmem. The second start must arrive at the same
  // address; without the reset it would load behind the first level's samples.
  EXPECT_EQ(first, 240656);
  PlayFx(kVariants);
  PlayFx(kOneShot);
  snd.OnStop();
  // Both generators are moved off their starting value, so the checks for 1 show that the start
  // set them back.
  __vkrnd = 1234;
  vkCRandNext = 4321;
  Start("fx");
  EXPECT_EQ(VkPs_Bank[0].data[0].ptr, first);
  EXPECT_EQ(__vkrnd, 1u);
  // The program's rand() starts over with the engine's generator, so a
  // level's draws do not depend on the levels before it.
  EXPECT_EQ(vkCRandNext, 1u);
  // 16838 is the first number of the C standard's sample generator from seed 1. The draw moves
  // vkCRandNext, so it has to come after the check of the seed.
  EXPECT_EQ(VKCRand(), 16838);
  // The handle count starts over too: this is timestamp 1 although two effects were played in the
  // level before.
  EXPECT_EQ(PS2A_GetHandleTimestamp(PlayFx(kOneShot)), 1u);
  // Full volume 1000 stands for 16000 in the register, a factor of 16 that the other level checks
  // use as well.
  EXPECT_EQ(Reg(plat::SPU_MVOLL, 0, 0), 16000);
  EXPECT_FALSE(plat::sound_driver().paused());
  // Without a list nothing more happens: no volume, no resume, no reset.
  snd.OnStop();
  EXPECT_TRUE(plat::sound_driver().paused());
  // Volume and generators get values of their own so that a reset would show, and the driver is
  // still paused from OnStop(). A start without a list must leave them as they are.
  snd.SetMasterVolume(500);
  __vkrnd = 99;
  vkCRandNext = 98;
  world->m_SoundBankList.Set(nullptr);
  snd.OnStart();
  EXPECT_EQ(VkPs_Sys.bank_entries, 0);
  EXPECT_EQ(__vkrnd, 99u);
  EXPECT_EQ(vkCRandNext, 98u);
  EXPECT_EQ(snd.GetMasterVolume(), 500);
  EXPECT_TRUE(plat::sound_driver().paused());
  // A root that is not a world has no list either.
  VKBrick plain;
  game->m_pRoot = &plain;
  snd.OnStart();
  // The root goes back to world before plain leaves its scope, so the game does not keep a pointer
  // into the stack.
  game->m_pRoot = world;
  EXPECT_EQ(__vkrnd, 99u);
  // An empty text loads nothing but still finishes the start (a level file's
  // empty text arrives as none).
  snd.LoadBanks("");
  EXPECT_EQ(__vkrnd, 1u);
  EXPECT_EQ(vkCRandNext, 1u);
  EXPECT_EQ(snd.GetMasterVolume(), 1000);
  EXPECT_FALSE(plat::sound_driver().paused());
}

TEST_F(System, ListsBeyondTheLoaderAreRefusedWithAMessage) {
  testutil::debug_capture();
  // Ten names for eight banks: the eight fx are taken, and the message quotes what is left of the
  // list, the two fx2.
  Start("fx fx fx fx fx fx fx fx fx2 fx2");
  std::string out = testutil::debug_text();
  EXPECT_EQ(VkPs_Sys.bank_entries, 8);
  EXPECT_NE(out.find("More than 8 sound banks: \"fx2 fx2\""), std::string::npos) << out;
  snd.OnStop();
  // 56 characters is one more than a bank name may have. The refused name still uses up number 0,
  // so fx becomes bank 1.
  std::string longname(56, 'a');
  testutil::debug_capture();
  Start(longname + " fx");
  out = testutil::debug_text();
  EXPECT_EQ(VkPs_Sys.bank_entries, 2);
  EXPECT_EQ(VkPs_Bank[0].loaded, 0);
  EXPECT_EQ(VkPs_Bank[1].loaded, 1);
  EXPECT_NE(out.find("longer than 55 characters"), std::string::npos) << out;
  snd.OnStop();
  // The list has 3 + 251 + 4 = 258 characters. The first 255 are "fx ", the 251 letters and the
  // space behind them, so fx2 falls off whole and the trailing space adds no bank. That leaves two
  // entries, the second with a name too long to load.
  std::string list = "fx " + std::string(251, 'b') + " fx2";
  testutil::debug_capture();
  Start(list);
  out = testutil::debug_text();
  EXPECT_NE(out.find("Sound bank list longer than 255 characters"), std::string::npos) << out;
  EXPECT_EQ(VkPs_Sys.bank_entries, 2);  // "fx" and the cut name
  EXPECT_EQ(VkPs_Bank[1].loaded, 0);
}

TEST_F(System, PlayRefusesEffectsOutsideTheBanks) {
  Start("fx music");
  // Two banks are loaded, so 2 is the first bank number outside, and fx has objects 0 to 3, so 4
  // is the first object outside. 256 and 300 would turn into 0 and 44 if they were narrowed to a
  // byte before the check, and object 0 would then play.
  const std::pair<int, int> refused[] = {{-1, 0}, {0, -1}, {2, 0}, {9, 0}, {0, 4}, {0, 256}, {0, 300}};
  for (auto [bank, object] : refused) {
    auto s = Sfx(bank, object);
    EXPECT_EQ(snd.Play(s.get(), 0), 0) << bank << " " << object;
  }
  EXPECT_EQ(snd.Play(nullptr, 0), 0);
  snd.OnStop();
  EXPECT_EQ(PlayFx(kOneShot), 0);  // no banks
}

TEST_F(System, EffectsPlayStopAndReportPlaying) {
  Start("fx music");
  int one = PlayFx(kOneShot), loop = PlayFx(kLoop);
  EXPECT_EQ(PS2A_GetHandleVoice(one), 0);
  EXPECT_EQ(PS2A_GetHandleVoice(loop), 1);
  EXPECT_EQ(snd.IsPlaying(one), 1);
  EXPECT_GT(OutputEnergy(0.02, 0), 0);
  // With the 0.02 seconds above this is past the end of the one-shot sample, while the loop runs
  // on.
  RunFor(0.1);
  EXPECT_EQ(snd.IsPlaying(one), 0);
  EXPECT_EQ(snd.IsPlaying(loop), 1);
  snd.Stop(loop);
  EXPECT_EQ(snd.IsPlaying(loop), 0);
  // Stopping starts the voice's release, which can still sound for a moment; measuring right away
  // could catch its tail.
  RunFor(0.001);  // the release
  EXPECT_EQ(OutputEnergy(0.02, 0), 0);
  // SetVolume and SetPan keep the other value.
  int h = PlayFx(kLoop);
  // 500 of 1000 halves 16000 to 8000. Pan -100 then silences the right side and leaves the left at
  // 8000, and the effect volume of 250 rescales the voice already playing to 8000 * 250 / 1000 =
  // 2000.
  snd.SetVolume(h, 500);
  snd.SetPan(h, -100);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, PS2A_GetHandleVoice(h)), 8000);
  EXPECT_EQ(Reg(plat::SPU_VOLR, 0, PS2A_GetHandleVoice(h)), 0);
  snd.SetSfxVolume(250);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, PS2A_GetHandleVoice(h)), 2000);
  // Handle 0 and stale handles do nothing.
  EXPECT_EQ(snd.IsPlaying(0), 0);
  // The one-shot has ended and its voice can be playing something else by now, so a stale handle
  // must not stop whatever is there.
  EXPECT_EQ(snd.Stop(one), 0);
}

TEST_F(System, MovePlacesAPositionalEffect) {
  Start("fx music");
  auto s = Sfx(0, kPositional);
  int h = snd.Play(s.get(), VKVect{10, 0, 0, 0}, 100.0f, 1, 1.0f);
  ASSERT_NE(h, 0);
  int v = PS2A_GetHandleVoice(h);
  // Volume is 1000 * (1 - distance / range) * factor: 10 away with range 100 gives 900, or 14400
  // in the register. Due right means full pan, so the left side of core 0 is 0. Core 1 gets half
  // that level, 7200, with opposite signs on its two sides.
  EXPECT_EQ(PS2A_GetAobj(0, kPositional)->curr_volume, 900);
  EXPECT_EQ(PS2A_GetAobj(0, kPositional)->curr_pan, 100);
  EXPECT_EQ(Level(plat::SPU_VOLL, 0, v), 0);
  EXPECT_EQ(Level(plat::SPU_VOLR, 0, v), 14400);
  EXPECT_EQ(Level(plat::SPU_VOLL, 1, v), 7200);
  EXPECT_EQ(Level(plat::SPU_VOLR, 1, v), -7200);
  EXPECT_EQ(OutputEnergy(0.05, 0), 0);
  EXPECT_GT(OutputEnergy(0.05, 1), 0);
  struct Case {
    VKVect pos;
    float range, factor;
    int volume, pan;
  };
  // In the last row the distance is 14.14, so 1000 * (1 - 0.1414) gives 858 with the fraction
  // dropped, and at 45 degrees the pan is half of 100.
  const Case cases[] = {
      {{0, 0, 0, 0}, 100, 1, 1000, 0},        // at the viewer: full and centred
      {{-10, 0, 0, 0}, 100, 1, 900, -100},    // left
      {{0, 0, 50, 0}, 100, 1, 500, 0},        // straight ahead
      {{0, 0, -50, 0}, 100, 0.5f, 250, 0},    // behind, half the factor
      {{100, 0, 0, 0}, 100, 1, 0, 100},       // at the range: silent
      {{300, 0, 0, 0}, 0, 1, 1000, 100},      // no range: the factor alone
      {{10, 0, 10, 0}, 100, 1, 858, 50},      // ahead and right
  };
  for (const Case &c : cases) {
    // Move() answers 0 even when it has worked, so the outcome has to be read from the object's
    // current volume and pan.
    EXPECT_EQ(snd.Move(h, c.pos, c.range, c.factor), 0);
    EXPECT_EQ(PS2A_GetAobj(0, kPositional)->curr_volume, c.volume) << c.pos.x << " " << c.pos.z;
    EXPECT_EQ(PS2A_GetAobj(0, kPositional)->curr_pan, c.pan) << c.pos.x << " " << c.pos.z;
  }
  // Not positional, or a stream: Move does nothing.
  int plain = PlayFx(kLoop);
  snd.Move(plain, VKVect{10, 0, 0, 0}, 100, 1);
  EXPECT_EQ(PS2A_GetAobj(0, kLoop)->curr_pan, 0);
}

TEST_F(System, MusicTracksPlayOnSlotZeroAndAmbienceOnSlotOne) {
  Start("fx fx2 music");
  EXPECT_EQ(VkPs_Sys.bank_music, 2);
  // Track 5 has no stream file, yet its handle is valid at once and holds slot 0 until the next
  // track takes the slot over.
  int h5 = snd.PlayMusicTrack(5);
  EXPECT_EQ(PS2A_GetHandleBank(h5), 2);
  EXPECT_EQ(PS2A_GetHandleNum(h5), 5);
  EXPECT_EQ(PS2A_GetHandleVoice(h5), 20);
  int music = snd.PlayMusicTrack(3);
  EXPECT_EQ(snd.IsPlaying(music), 1);  // sends the queue
  EXPECT_FALSE(PS2A_bIsHandleValid(h5));  // the slot went to the new track
  const plat::SoundStream &st = plat::sound_driver().stream(20);
  EXPECT_TRUE(st.active);
  EXPECT_EQ(st.object, 3);
  EXPECT_EQ(st.slot, 0);
  EXPECT_GT(OutputEnergy(0.1, 0), 0);
  // An ambient track: slot 1, voice 21.
  int amb = snd.PlayMusicTrack(12);
  // The voice of a stream is 20 plus its slot number.
  EXPECT_EQ(PS2A_GetHandleVoice(amb), 21);
  EXPECT_EQ(VkPs_Stream[1].isplaying, 1);
  // Playing another ambient object while slot 1 plays gives 0; the track
  // call replaces it.
  auto ambient = Sfx(2, 13);
  EXPECT_EQ(snd.Play(ambient.get(), 0), 0);
  int amb2 = snd.PlayMusicTrack(13);
  EXPECT_NE(amb2, 0);
  EXPECT_EQ(VkPs_Stream[1].handle, amb2);
  EXPECT_FALSE(PS2A_bIsHandleValid(amb));
  // StopMusicTrack stops every slot playing that track.
  EXPECT_EQ(snd.StopMusicTrack(3), 1);
  EXPECT_EQ(VkPs_Stream[0].isplaying, 0);
  EXPECT_EQ(VkPs_Stream[1].isplaying, 1);
  // The slot is freed at once, but the stop command is only queued, so the driver has to be sent
  // the queue before its stream is seen to end.
  FlushIOPCommand(0);
  EXPECT_FALSE(plat::sound_driver().stream(20).active);
  // FadeOutStartMusic stops all streams and starts the track on voice 20.
  int next = snd.FadeOutStartMusic(3);
  EXPECT_EQ(PS2A_GetHandleVoice(next), 20);
  EXPECT_EQ(VkPs_Stream[1].isplaying, 0);
}

TEST_F(System, MusicNeedsAMusicBank) {
  Start("fx");
  EXPECT_EQ(snd.PlayMusicTrack(3), 0);
  EXPECT_EQ(snd.StopMusicTrack(3), 0);
  EXPECT_EQ(snd.FadeOutStartMusic(3), 0);
  EXPECT_EQ(snd.PauseMusic(), 0);
  EXPECT_EQ(snd.ResumeMusic(), 0);
  // Fading asks only for loaded banks, whereas the calls above answer 0 when no bank in the list
  // is a music bank.
  EXPECT_EQ(snd.FadeOutMusic(0), 1);  // banks are loaded
  // Emptying the queue by hand makes sure that a status command added by Update() would be seen.
  IOP_Cnt = 0, senddata[0] = 0;
  snd.Update();  // no music bank: no status call
  EXPECT_EQ(IOP_Cnt, 0);
}

TEST_F(System, FadeOutReachesItsLimitIn31Updates) {
  Start("music");
  int h = snd.PlayMusicTrack(3);
  snd.IsPlaying(h);
  EXPECT_EQ(snd.IsMusicFading(), 0);
  EXPECT_EQ(snd.FadeOutMusic(0), 1);
  EXPECT_EQ(snd.IsMusicFading(), 1);
  std::vector<int> volumes;
  // An update lowers the volume by 33: 1000 - 33 = 967 after the first, 1000 - 30 * 33 = 10 after
  // the thirtieth, and the thirty-first would reach -23 and is held at 0. Fading in takes as many
  // updates, as 31 * 33 = 1023 is held at 1000.
  for (int i = 0; i < 31; i++) {
    snd.Update();
    volumes.push_back(VkPs_Stream[0].curr_volume);
    // Completes the status call that Update() started; while it is in flight, a further flush
    // would be refused.
    plat::pump();
  }
  EXPECT_EQ(volumes[0], 967);
  EXPECT_EQ(volumes[29], 10);
  EXPECT_EQ(volumes[30], 0);
  EXPECT_EQ(snd.IsMusicFading(), 0);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 20), 0);
  EXPECT_EQ(OutputEnergy(0.05, 0), 0);
  snd.FadeInMusic();
  for (int i = 0; i < 31; i++) snd.Update(), plat::pump();
  EXPECT_EQ(VkPs_Stream[0].curr_volume, 1000);
  EXPECT_EQ(Reg(plat::SPU_VOLL, 0, 20), 16000);
}

TEST_F(System, UpdatePollsTheDriverWithoutWaiting) {
  Start("music");
  snd.Update();
  EXPECT_NE(sceSifCheckStatRpc(&gCd), 0);  // in flight until the pump
  EXPECT_EQ(plat::sound_driver().last_commands(), std::vector<uint16_t>{9});
  plat::pump();
  EXPECT_EQ(sceSifCheckStatRpc(&gCd), 0);
  // A flush while the status call runs keeps its queue for later.
  snd.Update();
  // PauseMusic() answers 1 although its flush is refused during the status call. The pause command
  // waits in the queue and goes out with the next Update().
  EXPECT_EQ(snd.PauseMusic(), 1);
  EXPECT_FALSE(plat::sound_driver().paused());
  plat::pump();
  snd.Update();
  plat::pump();
  EXPECT_TRUE(plat::sound_driver().paused());
}

TEST_F(System, PauseAndResumeByPitch) {
  Start("music");
  int h = snd.PlayMusicTrack(3);
  snd.IsPlaying(h);
  int pitch = Reg(plat::SPU_PITCH, 0, 20);
  // 4096 is the sound processor's pitch for 48,000 samples a second, the rate s3.str was written
  // with.
  EXPECT_EQ(pitch, 4096);
  EXPECT_EQ(snd.PauseMusic(), 1);
  // The old pitch is kept in the slot before the voices are set to 0, and resuming puts it back.
  // Voices 20 and 22 serve the same stream, so both have to change together.
  EXPECT_EQ(VkPs_Stream[0]._pitch, 4096);
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, 20), 0);
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, 22), 0);
  EXPECT_TRUE(plat::sound_driver().paused());
  EXPECT_EQ(OutputEnergy(0.05, 0), 0);
  EXPECT_EQ(snd.ResumeMusic(), 1);
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, 20), 4096);
  EXPECT_EQ(Reg(plat::SPU_PITCH, 0, 22), 4096);
  EXPECT_FALSE(plat::sound_driver().paused());
  EXPECT_GT(OutputEnergy(0.05, 0), 0);
}

TEST_F(System, StopReleasesBanksAndRestoreStopsEverything) {
  Start("fx music");
  int fx = PlayFx(kLoop);
  int music = snd.PlayMusicTrack(3);
  snd.IsPlaying(music);
  snd.OnRestore();  // the interface's own: StopAll
  FlushIOPCommand(0);
  RunFor(0.001);  // the release
  EXPECT_EQ(snd.IsPlaying(fx), 0);
  EXPECT_EQ(snd.IsPlaying(music), 0);
  EXPECT_TRUE(plat::sound_driver().active_channels().empty());
  // StopAll left the banks loaded, so a loop can start again. It gives OnStop() a sounding voice
  // to silence and a live handle to make invalid.
  fx = PlayFx(kLoop);
  snd.OnStop();
  EXPECT_EQ(VkPs_Sys.bank_entries, 0);
  EXPECT_EQ(VkPs_Sys.bank_music, -1);
  for (const VKPSS_BANK &b : VkPs_Bank) {
    EXPECT_TRUE(b.aobj.empty());
    EXPECT_TRUE(b.data.empty());
  }
  EXPECT_FALSE(PS2A_bIsHandleValid(fx));
  EXPECT_TRUE(plat::sound_driver().paused());
  EXPECT_EQ(OutputEnergy(0.02, 0), 0);
}

TEST_F(System, EffectsMoveTheGeneratorWithoutAnOutput) {
  // The same plays give the same generator word whether or not anything is
  // heard.
  Start("fx");
  // An object with variants draws from __vkrnd for its choice. The second round begins at the same
  // value because a level start resets the generator, which makes the two end values comparable.
  for (int i = 0; i < 4; i++) PlayFx(kVariants);
  uint32_t heard = __vkrnd;
  plat::audio_set_sink(nullptr);
  snd.OnStop();
  Start("fx");
  for (int i = 0; i < 4; i++) PlayFx(kVariants);
  EXPECT_EQ(__vkrnd, heard);
  // A value still at 1 would mean that no draw took place and that the comparison above showed
  // nothing.
  EXPECT_NE(heard, 1u);
}

}  // namespace

namespace {

TEST_F(System, CacheIdsAndWorldPositions) {
  Start("fx music");
  // The effect is handed to the cache and reached through its id from here on; the test does not
  // delete it.
  auto *sfx = new VKSfx;
  sfx->bankno = 0;
  sfx->fxno = kPositional;
  VKCacheID id, none;
  id.Change(vkCache->AddEntry(sfx));
  ASSERT_EQ(VKGetSfx(id), sfx);
  // This points at the live object, so the values read through it follow the calls below.
  const VKPSS_AOBJ *o = PS2A_GetAobj(0, kPositional);
  // The viewer stands at (100, 0, 0) looking down the world's axes.
  game->mtxView.MakeIdentity();
  // The view matrix takes world positions to the viewer's space, so a viewer at x = 100 has the
  // translation -100: world x 100 becomes 0.
  game->mtxView.t = VKVect{-100, 0, 0, 1};
  int h = snd.PlayAbs(id, VKVect{100, 0, 0, 1}, 50, 1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(o->curr_volume, 1000);  // at the viewer: full and centred
  EXPECT_EQ(o->curr_pan, 0);
  // 110 - 100 puts the effect 10 to the right of the viewer, which with range 100 gives volume 900
  // and full right pan, as in the viewer-space test.
  EXPECT_EQ(snd.MoveAbs(h, VKVect{110, 0, 0, 1}, 100), 0);
  EXPECT_EQ(o->curr_volume, 900);
  EXPECT_EQ(o->curr_pan, 100);
  EXPECT_EQ(snd.PlayAbs(none, VKVect{100, 0, 0, 1}, 50, 1), 0);
  EXPECT_EQ(snd.Play(none, 0), 0);
  int plain = snd.Play(id, 0);
  EXPECT_NE(plain, 0);
  EXPECT_EQ(snd.IsPlaying(plain), 1);
  // An id of another class names no effect.
  auto *other = new VKSample;
  VKCacheID sample;
  sample.Change(vkCache->AddEntry(other));
  // The class of the entry is checked, not just that the id is in use, so a VKSample is not taken
  // for an effect and nothing plays.
  EXPECT_EQ(VKGetSfx(sample), nullptr);
  EXPECT_EQ(snd.Play(sample, 0), 0);
}

}  // namespace

}  // namespace ps2sound_test
}  // namespace
