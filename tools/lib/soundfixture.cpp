/*
 * Generates triangle tones, packs them into two effect banks and a stream, and writes these to a
 * disc with a music bank, a level and its config.txt. The level is put together in two buffers:
 * the header and the sound resources go straight to the output, while the object tree goes to a
 * second writer that fills the class table as it is written. The finished table is then written
 * out, followed by the tree.
 */
#include "tools/lib/soundfixture.h"

#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/streamwriter.h"
#include "tools/lib/templatewriter.h"
#include "tools/lib/vagwriter.h"

namespace tools {
namespace {

// A triangle tone of `n` samples.
std::vector<int16_t> tone(size_t n, int period, int amplitude) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; i++) {
    // The phase p folds into a ramp up and down between 0 and period / 2, which the last step maps
    // to -amplitude..amplitude. With period 40 and amplitude 12000, p = 0 gives -12000, p = 10
    // gives 0 and p = 20 gives 12000.
    int p = (int)(i % (size_t)period);
    int tri = p < period / 2 ? p : period - p;
    out[i] = (int16_t)((tri * 4 * amplitude) / period - amplitude);
  }
  return out;
}

SabObject object(int8_t mode, int8_t loop) {
  SabObject o;
  o.mode = mode;
  o.loop = loop;
  o.data = {0};
  return o;
}

std::vector<uint8_t> effect_bank(const SabObject &o, const std::vector<uint8_t> &sample) {
  SabBank b;
  b.objects = {o};
  b.samples = {sample};
  return sab_file(b);
}

}  // namespace

std::vector<uint8_t> sound_fixture_level(const std::string &banks) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  ResourceWriter r(w);
  r.begin();
  auto sfx = [&](const char *name, int bank, int fx) {
    r.record("GSFX", name, "", ResourceWriter::kCreate);
    SfxBody body;
    body.bank = bank;
    body.fx = fx;
    write_sfx(w, body);
    r.end_record();
  };
  sfx("hum", 0, 0);
  sfx("ping", 1, 0);
  r.end();
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t(trees, classes);
  t.brick("BRTR", "VKWorld", kSndWorld).prop("VKBrick", "m_nFlags").i32(0x32);
  t.prop("VKWorld", "m_SoundBankList").text(banks).body();
  t.brick("CHBR", "VKCamera", kSndCamera).prop("VKBrick", "m_nFlags").i32(0x32).body().end();
  t.brick("CHBR", "VKSound", kSndEmitter).prop("VKBrick", "m_nFlags").i32(0x32);
  // The last three numbers are the position, 10 units along x from the origin.
  t.prop("VKBrick", "mtx").matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0});
  t.prop("VKSound", "m_SfxID").resource("GSFX", "hum", "");
  t.prop("VKSound", "m_Range").real(100);
  t.body();
  t.act("VKPlaySound", kSndPlay).prop("VKAct", "m_nFlags").i32(2).prop("VKPlaySound", "m_bLoop").i32(1).end();
  t.act("VKStopSound", kSndStop).prop("VKAct", "m_nFlags").i32(0).end();
  t.end();
  t.brick("CHBR", "VKBrick", kSndHolder).prop("VKBrick", "m_nFlags").i32(0x32).body();
  t.act("VKPlaySfx", kSndPlaySfx).prop("VKAct", "m_nFlags").i32(0);
  t.prop("VKPlaySfx", "m_Sfx").resource("GSFX", "ping", "");
  t.end();
  t.end();
  t.end();
  // The table must follow the last tree call, since those calls add classes to it.
  classes.write(w);
  const auto &body = trees.bytes();
  w.raw(body.data(), body.size());
  return w.bytes();
}

void write_sound_fixture(const DiscWriter &disc) {
  // 2800 samples are exactly 70 periods of 40, so the hum's end meets its start.
  disc.file("sfx/fx.sab", effect_bank(object((int8_t)(0x01 | 0x80), 1), make_vag(tone(2800, 40, 12000), 48000, "hum", 0)));
  disc.file("sfx/amb.sab", effect_bank(object(0x01, 0), make_vag(tone(4800, 40, 8000), 48000, "ping")));
  disc.file("sfx/music.sab", sab_file(music_bank({"s0.str", "s1.str", "s2.str", "theme.str"})));
  disc.file("sfx/theme.str", stream_file({tone(48000, 48, 9000)}, 48000));
  disc.level("sndtest", sound_fixture_level());
  disc.config("#start\nsndtest\n#loader\nsndtest\n#levels\n!Sound:sndtest\n");
}

}  // namespace tools
