/*
 * Builds a small disc for dialog tests: a level with a dialog script, a speaker, triggers and
 * optional font, text board and parameters, plus a sound bank and a configuration. dialog_level()
 * writes the resources straight into the file but collects the brick trees in a second writer,
 * because the class table has to stand before them. write_dialog_disc() wraps that level with its
 * sounds and, on request, a boot level that leads to it. The bricks refer to one another by fixed
 * ids and to resources by name, so both ends of each reference must change together.
 */
#include "tools/lib/dialogfixture.h"

#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/dlgcompiler.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/vagwriter.h"

namespace tools {

// The doubled backslashes leave the escapes in the text for the dialog compiler to read. The
// second line of `hello` also carries a text for language 1.
const char kDialogSource[] =
    "actors speaker listener\n"
    "init speaker hello\n"
    "dialog hello\n"
    "  set speaker again\n"
    "  line \"Hello, dolphin!\" talk \"@\\x01\\x01\" message WAVE \"1.5 -2 // the words\"\n"
    "  line \"Swim well.\" lang 1 \"Gr\\xFC\\xDF dich.\"\n"
    "dialog again\n"
    "  line \"Again?\"\n";

namespace {

constexpr int32_t kSfxVersion = 19990413;

// Leaves the brick open in its property part: callers add further properties, then call body(),
// then any children, then end().
TemplateWriter &Brick(TemplateWriter &t, const char *chunk, const char *cls, int32_t id, int32_t flags) {
  return t.brick(chunk, cls, id).prop("VKBrick", "m_nFlags").i32(flags);
}

// Like Brick(), but an act is closed by end() with no body() before it.
TemplateWriter &Act(TemplateWriter &t, const char *cls, int32_t id, int32_t flags) {
  return t.act(cls, id).prop("VKAct", "m_nFlags").i32(flags);
}

}  // namespace

std::vector<uint8_t> dialog_level(const DialogLevel &l) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  ResourceWriter r(w);
  r.begin();
  // Each sound record differs only in its name; the VKSound bricks further down refer to these
  // names.
  auto sfx = [&](const std::string &name) {
    r.record("GSFX", name, "", ResourceWriter::kCreate);
    w.i32(kSfxVersion).i32(0).i32(0);
    for (int i = 0; i < 8; i++) w.i32(0);  // priority .. mode
    w.i32(0);                              // no list
    r.end_record();
  };
  for (int i = 0; i < 3; i++) sfx("chat" + std::to_string(i));
  for (int i = 0; i < 4; i++) sfx("song" + std::to_string(i));
  if (l.font) write_font(r);
  if (l.script)
    for (int lang : l.languages) {
      // The record name is the same for every language; only the language bits in the flags tell
      // the records apart.
      r.record("GSCR", "dlg", "", ResourceWriter::kCreate | ResourceWriter::language(lang));
      // A test can supply its own body here, in which case `source` is not compiled.
      if (l.scriptBody)
        l.scriptBody(w, lang);
      else
        dlgc::write_resource_body(w, dlgc::compile(l.source, lang));
      r.end_record();
    }
  r.end();

  // The table is shared with the template writer and written out only after the last brick, when
  // its contents are complete.
  VKClassTable classes;
  ChunkWriter trees;
  TemplateWriter t(trees, classes);
  // The world brick stays open until the end of the trees, so everything below hangs from it.
  Brick(t, "BRTR", "VKWorld", kDlgWorld, 0x32).prop("VKWorld", "m_SoundBankList").text("chat").body();
  Brick(t, "CHBR", "VKCamera", kDlgCamera, 0x32).body();
  if (l.board) {
    // The text board is a child of the camera, whose brick is closed only after this block.
    Brick(t, "CHBR", "JQTextModel", kDlgBoard, 0x32).prop("JQTextModel", "text").text(" ");
    t.prop("JQTextModel", "param1").real(1.0f).prop("JQTextModel", "param3").real(0.01f);
    t.prop("JQTextModel", "param6").real(0.01f);
    for (const char *n : {"param14", "param15", "param16"}) t.prop("JQTextModel", n).i32(1);
    t.body().end();
  }
  t.end();

  Brick(t, "CHBR", "VKBrick", kDlgPlayer, 0x32).body();
  Act(t, "VKTestPlayer", kDlgPlayerAct, 2).prop("VKTestPlayer", "m_Flags").i32(l.playerFlags);
  t.prop("VKTestPlayer", "m_ArgWords").i32(16);
  const char *songs[4] = {"m_idsFishSong", "m_idsTurtleSong", "m_idsSharkSong", "m_idsRaySong"};
  // These ids must match the VKSound bricks made under kDlgSongs near the end of the tree.
  for (int i = 0; i < 4; i++) t.prop("VKTestPlayer", songs[i]).i32(kDlgSongs + 1 + i);
  t.end().end();

  Brick(t, "CHBR", "VKBrick", kDlgTriggers, 0x32).body();
  for (size_t i = 0; i < l.speakerFrames.size(); i++) {
    // One act for each entry of `speakerFrames`, with the timer one less than the frame: 10 is
    // stored as 9.
    Act(t, "VKActivate", kDlgTriggers + 1 + (int32_t)i, 2).prop("VKActivate", "m_Timer").i32(l.speakerFrames[i] - 1);
    // From the second entry on, the speaker is named for deactivation as well as for action.
    if (i > 0) t.prop("VKActivate", "m_Deact1").i32(kDlgSpeaker);
    t.prop("VKActivate", "m_Action1").i32(kDlgSpeaker).end();
  }
  t.end();

  if (l.params) {
    Brick(t, "CHBR", "JQDialogParams", kDlgParams, 0x32);
    t.prop("JQDialogParams", "m_msecPerChar").i32(l.msecPerChar);
    if (l.boardw) t.prop("JQDialogParams", "dispw").i32(l.boardw);
    if (l.boardh) t.prop("JQDialogParams", "disph").i32(l.boardh);
    if (l.font) {
      t.prop("JQDialogParams", "forematerial").resource("GMAT", "font", "");
      t.prop("JQDialogParams", "charw").i32(kFontCell).prop("JQDialogParams", "charh").i32(kFontCell);
    }
    t.body();
    for (int i = 0; i < l.samples; i++) {
      // The first three samples get ids next to the parameter brick, later ones get 100 + i. The
      // sounds repeat every three: i = 4 gives id 104 and "chat1".
      Brick(t, "CHBR", "VKSound", i < 3 ? kDlgParams + 1 + i : 100 + i, 0);
      t.prop("VKSound", "m_SfxID").resource("GSFX", "chat" + std::to_string(i % 3), "").body().end();
    }
    Brick(t, "CHBR", "VKRotSprite", kDlgPrompt, 0x110).body().end();
    t.end();
  }

  Brick(t, "CHBR", "VKBrick", kDlgSpeakerBrick, 0x32).body();
  Act(t, "JQBeszeloAct", kDlgSpeaker, 0).prop("JQBeszeloAct", "actor").i32(l.speakerActor);
  t.prop("JQBeszeloAct", "type").i32(l.speakerType).end();
  t.end();

  Brick(t, "CHBR", "VKDialog", kDlgDialog, 0x32);
  if (l.script) t.prop("VKDialog", "m_ScrID").resource("GSCR", "dlg", "");
  t.body();
  Act(t, "JQDialogAct", kDlgDriver, 2);
  // With `nameParams` off the parameter brick still exists, but the act does not name it.
  if (l.params && l.nameParams) t.prop("JQDialogAct", "dialogparamsid").i32(kDlgParams);
  if (l.board) t.prop("JQDialogAct", "m_textboardid").i32(kDlgBoard);
  t.prop("JQDialogAct", "align").i32(l.align).prop("JQDialogAct", "style").i32(l.style).end();
  t.end();

  Brick(t, "CHBR", "VKBrick", kDlgSongs, 0x32).body();
  for (int i = 0; i < 4; i++) {
    Brick(t, "CHBR", "VKSound", kDlgSongs + 1 + i, 0);
    t.prop("VKSound", "m_SfxID").resource("GSFX", "song" + std::to_string(i), "").body().end();
  }
  t.end();
  // Runs while the world brick is open, so bricks added here become its children. The callback
  // must close whatever it opens, or the end() below would close the wrong brick.
  if (l.more) l.more(t);
  t.end();

  classes.write(w);
  // bytes() throws if a chunk of the trees is still open, so a missing end() above shows up here.
  const auto &body = trees.bytes();
  w.raw(body.data(), body.size());
  return w.bytes();
}

// Reads the glyph index as three base-4 digits, one for each channel, so colours repeat after 64
// glyphs. Index 27 has the digits 3, 2, 1 and gives 244, 184, 124.
std::array<uint8_t, 3> font_colour(int g) {
  return {(uint8_t)(64 + 60 * (g % 4)), (uint8_t)(64 + 60 * ((g / 4) % 4)), (uint8_t)(64 + 60 * ((g / 16) % 4))};
}

void write_font(ResourceWriter &r) {
  ChunkWriter &w = r.writer();
  std::vector<uint8_t> texels((size_t)kFontSheet * kFontSheet * 4);
  const int perRow = kFontSheet / kFontCell;
  for (int y = 0; y < kFontSheet; y++)
    for (int x = 0; x < kFontSheet; x++) {
      // Cells are numbered row by row from the first row of the sheet, and each is filled with one
      // flat colour.
      std::array<uint8_t, 3> c = font_colour((y / kFontCell) * perRow + x / kFontCell);
      uint8_t *t = &texels[((size_t)y * kFontSheet + x) * 4];
      t[0] = c[0];
      t[1] = c[1];
      t[2] = c[2];
      t[3] = 128;
    }
  r.record("GTEX", "font.tga", "", ResourceWriter::kCreate);
  TextureBody tex;
  tex.tga = TgaChunk{0, kFontSheet, kFontSheet, 32, {}};  // the sheet's size, no picture
  tex.zip = PackedImage(kFontSheet, kFontSheet, 0, 1, {}, texels);
  WriteTexture(w, tex);
  r.end_record();
  r.record("GMAT", "font", "", ResourceWriter::kCreate);
  MaterialBody mat;
  // Has to repeat the kind and name of the texture record written above.
  mat.phases = std::vector<GfxRef>{{"GTEX", "font.tga", ""}};
  WriteMaterial(w, mat);
  r.end_record();
}

void write_dialog_disc(const DiscWriter &disc, const DialogLevel &level) {
  std::vector<int16_t> pcm(4800);
  // A square wave of 40 samples a cycle, 20 at 6000 and 20 at -6000, which makes 120 cycles in
  // all.
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)((i % 40 < 20 ? 1 : -1) * 6000);
  SabObject o;
  o.mode = 0x01;
  o.data = {0};
  SabBank bank;
  bank.objects = {o};
  bank.samples = {make_vag(pcm, 48000, "chat")};
  // The file's base name is the one the world brick lists in m_SoundBankList.
  disc.file("sfx/chat.sab", sab_file(bank));
  disc.level("dlgtest", dialog_level(level));
  // The boot level holds only a world brick and an act that names "dlgtest" and the frame number
  // from `boot`.
  if (level.boot > 0) {
    ChunkWriter w;
    w.header("VKED", 2, 1, 12, 1);
    VKClassTable classes;
    ChunkWriter trees;
    TemplateWriter t(trees, classes);
    Brick(t, "BRTR", "VKWorld", 1, 0x12).body();
    Act(t, "VKTestLoad", 2, 2).prop("VKTestLoad", "m_FileName").text("dlgtest");
    t.prop("VKTestLoad", "m_nFrame").i32(level.boot).end().end();
    classes.write(w);
    w.raw(trees.bytes().data(), trees.bytes().size());
    disc.level("boot", w.bytes());
  }
  // With a boot level the configuration starts there, otherwise directly in the dialog level; the
  // loader entry follows the same choice.
  const char *first = level.boot > 0 ? "boot" : "dlgtest";
  disc.config(std::string("#start\n") + first + "\n#loader\n" + first + "\n#levels\n!Boot:boot\n!Dialog:dlgtest\n");
}

}  // namespace tools
