// Positional sound voices through the program, read from the per-voice
// lines of the sound trace: the manager's voice limit, a fade envelope's
// volumes frame by frame, and what a brick's deletion does to the looping
// and the one-shot voice on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/effectdisc.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/vagwriter.h"

namespace {
namespace voices_test {

using namespace e2e;
using fx::Act;
using fx::Brick;

namespace {

std::vector<int16_t> Tone(size_t n) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; i++) out[i] = (int16_t)((int)(i % 40) * 600 - 12000);
  return out;
}

// The bank "fx": object 0 a looping positional hum, object 1 a positional
// one-shot ping of two seconds.
void WriteBank(const std::string &dir) {
  tools::SabBank b;
  tools::SabObject hum, ping;
  hum.mode = ping.mode = (int8_t)(0x01 | 0x80);
  hum.loop = 1;
  hum.data = {0};
  ping.data = {1};
  b.objects = {hum, ping};
  b.samples = {tools::make_vag(Tone(2800), 48000, "hum", 0), tools::make_vag(Tone(96000), 48000, "ping")};
  DiscWriter(dir).file("sfx/fx.sab", tools::sab_file(b));
}

std::string P(const std::string &cls, const std::string &text) { return "      prop " + cls + "." + text + "\n"; }

// A voice act on its own brick at the camera, started by a cue.
std::string Voice(int brick, const std::string &sound, const std::string &more) {
  return Brick(brick, 0, 0, 0,
               Act("QVPlayLocalSfx", brick + 1,
                   P("QVPlayLocalSfx", "m_sfxid resource GSFX \"" + sound + "\" \"\"") + more, 0));
}

std::string Cue(int id, int frame, int kind, int target) {
  return Act("QVTestCue", id,
             P("QVTestCue", "m_nFrame int " + std::to_string(frame)) + P("QVTestCue", "m_Kind int " + std::to_string(kind)) +
                 P("QVTestCue", "m_idTarget id " + std::to_string(target)));
}

// The level: the manager (capacity `max`) on brick 10 after the watch 11
// that marks each executed frame, then the voices and the cues (brick 90).
std::string VoiceDisc(const std::string &name, int max, const std::string &voices, const std::string &cues) {
  fx::Records r;
  r.Sfx("hum", 0, 0).Sfx("ping", 0, 1);
  std::string manager =
      Act("VKTestWatch", 11) +
      Act("QVLocalSfx", 12,
          P("QVLocalSfx", "m_sfx resources GSFX \"hum\" \"\" GSFX \"ping\" \"\"") +
              P("QVLocalSfx", "m_maxsfx int " + std::to_string(max)));
  std::string world = fx::World(Brick(10, 0, 0, 0, manager) + voices + Brick(90, 0, 0, 0, cues));
  world.replace(world.find("  flags 0x12\n"), 13, "  flags 0x12\n  prop VKWorld.m_SoundBankList text \"fx\"\n");
  std::string dir = fx::Disc(name, fx::Level(world, r));
  WriteBank(dir);
  return dir;
}

// The sound trace's lines of the core-0 voices, each with the executed frame
// it came in, up to the last frame (whose end stops every voice with the
// level).
struct VoiceLine {
  int frame;
  int voice;
  std::string what;
};
std::vector<VoiceLine> VoiceLines(const ZuvoRun &run) {
  std::vector<VoiceLine> out;
  int frame = -1;
  for (const std::string &l : run.lines) {
    int f = 0, v = 0;
    char rest[128] = {};
    if (std::sscanf(l.c_str(), "game: watch 11 frame %d", &f) == 1) frame = f;
    else if (std::sscanf(l.c_str(), "snd: voice 0.%d %127[^\n]", &v, rest) == 2) out.push_back({frame, v, rest});
  }
  while (!out.empty() && out.back().frame == frame) out.pop_back();
  return out;
}

std::vector<VoiceLine> KeyOns(const std::vector<VoiceLine> &lines) {
  std::vector<VoiceLine> out;
  for (const VoiceLine &l : lines)
    if (l.what.rfind("key on ", 0) == 0) out.push_back(l);
  return out;
}

}  // namespace

// Three voices started in one frame: a manager of two records plays two
// and refuses the third (no voice stolen); one of three records plays all.
TEST(Voices, AFullPoolRefusesTheNextVoice) {
  for (int max : {2, 3}) {
    SCOPED_TRACE(max);
    std::string voices, cues;
    for (int k = 0; k < 3; k++) {
      voices += Voice(20 + 10 * k, "hum", P("QVPlayLocalSfx", "m_loop int 1"));
      cues += Cue(91 + k, 5, 0, 21 + 10 * k);
    }
    ZuvoRun run = RunZuvo(VoiceDisc("voicelimit" + std::to_string(max), max, voices, cues), {}, 15);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    std::vector<VoiceLine> lines = VoiceLines(run);
    std::vector<VoiceLine> on = KeyOns(lines);
    ASSERT_EQ(on.size(), (size_t)max) << Lines(run.lines);
    for (const VoiceLine &l : on) EXPECT_EQ(l.frame, 5);
    for (const VoiceLine &l : lines) EXPECT_EQ(l.what.find("key off"), std::string::npos) << l.frame;
  }
}

// Fade-in 3, hold 5, fade-out 2 at the camera (full volume 1000): 250 at
// the start, then from the next frame 500, 750, 1000 held for six frames,
// 666 and 333 (two thirds and one third, cut to whole numbers), and the
// voice keyed off in the frame the volume reaches 0.
TEST(Voices, AFadeRisesHoldsAndFallsFrameByFrame) {
  const std::string fade = P("QVPlayLocalSfx", "m_loop int 1") + P("QVPlayLocalSfx", "m_fade int 1") +
                           P("QVPlayLocalSfx", "m_fadein int 3") + P("QVPlayLocalSfx", "m_fadeout int 2") +
                           P("QVPlayLocalSfx", "m_duration int 5");
  ZuvoRun run = RunZuvo(VoiceDisc("voicefade", 4, Voice(20, "hum", fade), Cue(91, 5, 0, 21)), {}, 25);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  std::vector<VoiceLine> lines = VoiceLines(run);
  std::vector<VoiceLine> on = KeyOns(lines);
  ASSERT_EQ(on.size(), 1u) << Lines(run.lines);
  const int start = on[0].frame, voice = on[0].voice;
  EXPECT_EQ(start, 5);
  // The last left volume written in each frame, in the game's units (the
  // register holds 16 per unit at full effect volume), and the key-off.
  std::map<int, int> volume;
  std::vector<int> off;
  bool keyed = false;
  for (const VoiceLine &l : lines) {
    if (l.voice != voice) continue;
    int v = 0;
    if (l.what.rfind("key on", 0) == 0) keyed = true;
    if (keyed && std::sscanf(l.what.c_str(), "volume left %d", &v) == 1) volume[l.frame - start] = v / 16;
    if (l.what == "key off") off.push_back(l.frame - start);
  }
  const std::map<int, int> want = {{0, 250}, {1, 500}, {2, 750}, {3, 1000}, {9, 666}, {10, 333}};
  EXPECT_EQ(volume, want);
  EXPECT_EQ(off, std::vector<int>{11});
}

// A looping voice and a one-shot voice (two seconds) on two bricks deleted
// in frame 10: they are gone when the deletion returns, so the manager's
// next update (frame 11) keys the looping voice off, and the one-shot plays
// on where its brick was.
TEST(Voices, ADeletedBrickStopsItsLoopAndLetsAOneShotPlayOn) {
  const std::string voices = Voice(20, "hum", P("QVPlayLocalSfx", "m_loop int 1")) + Voice(30, "ping", "");
  const std::string cues = Cue(91, 5, 0, 21) + Cue(92, 6, 0, 31) + Cue(93, 10, 1, 20) + Cue(94, 10, 1, 30);
  ZuvoRun run = RunZuvo(VoiceDisc("voicedelete", 4, voices, cues), {}, 30);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(Select(run.game, "cue 93 delete 20 in frame 10").size(), 1u) << Lines(run.game);
  std::vector<VoiceLine> lines = VoiceLines(run);
  std::vector<VoiceLine> on = KeyOns(lines);
  ASSERT_EQ(on.size(), 2u) << Lines(run.lines);
  EXPECT_EQ(on[0].frame, 5);
  EXPECT_EQ(on[1].frame, 6);
  std::map<int, std::vector<int>> off;
  for (const VoiceLine &l : lines)
    if (l.what == "key off") off[l.voice].push_back(l.frame);
  EXPECT_EQ(off[on[0].voice], std::vector<int>{11});
  EXPECT_TRUE(off[on[1].voice].empty());
}

}  // namespace voices_test
}  // namespace
