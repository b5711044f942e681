// Compiled dialogue scripts: the compiler's image read back by the
// program's readers, the text-file resource with its versions and checks,
// and the choice of the text file by the VKDialog brick.
#include "GAME/dialog/dlgscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GAME/core/zuvogame.h"
#include "VK/vkalloc.h"
#include "VK/vkfile.h"
#include "support/debug_exit.h"
#include "support/resourceload.h"
#include "tools/lib/dlgcompiler.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/scriptdump.h"

namespace {
namespace dlgscript_test {

namespace {

const char kSource[] = R"(
# two actors, three dialogues
actors dolphin turtle
init turtle greet
init raw -99999 7
dialog greet
  set turtle bye
  set dolphin bye if 0
  line "Hello, dolphin?" lang 1 "Gr\xFC\xDF dich?" talk "@\x01\x03" message CTL0 "1.5, 2 // two words"
  line "Off you go!" frames 10-40
dialog bye
  line "Bye."
dialog empty
  set turtle none
)";

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    vkCache->EraseCache();
    vkGame.m_Language = 0;
    VKTextFile::ForgetLatestScript();
  }
  void TearDown() override { vkCache->EraseCache(); }

  // Reads one "GSCR" record with the body `write` gives into the cache;
  // returns the text file (null when the record was skipped).
  VKTextFile *Load(const std::string &name, const std::function<void(ChunkWriter &)> &write) {
    return VKTextFileOf(vkCache->GetRes(testres::Load("GSCR", name, write)));
  }
  VKTextFile *LoadImage(const std::string &name, const std::vector<uint8_t> &image) {
    return Load(name, [&](ChunkWriter &w) { dlgc::write_resource_body(w, image); });
  }
};

const uint8_t *Bytes(const VKTextFile *f) { return reinterpret_cast<const uint8_t *>(f->GetBuf()); }

}  // namespace

// The image as the program reads it: header counts, tables, lines with
// their tags (the message code on an offset divisible by 4), the
// conditional modifier's bits and the skipped initialiser.
TEST_F(Script, TheCompiledImageReadsBack) {
  std::vector<uint8_t> image = dlgc::compile(kSource);
  VKTextFile *f = LoadImage("dlg", image);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->GetBufSize(), (int32_t)image.size());
  EXPECT_EQ(f->GetBuf()[f->GetBufSize()], 0);
  const uint8_t *b = Bytes(f);
  EXPECT_EQ(std::string(f->GetBuf(), 4), "ERCS");
  DLGSCRIPTHDR h;
  ASSERT_TRUE(DlgReadHeader(b, f->GetBufSize(), h));
  EXPECT_EQ(h.bufsize, f->GetBufSize());
  EXPECT_EQ(h.dialognum, 3);
  EXPECT_EQ(h.modinum, 3);
  EXPECT_EQ(h.strnum, 3);
  EXPECT_EQ(h.actornum, 2);
  EXPECT_EQ(h.initnum, 2);
  EXPECT_EQ(DlgGet(b, h.varinit), 1);
  EXPECT_EQ(DlgGet(b, h.varinit + 4), 0);
  EXPECT_EQ(DlgGet(b, h.varinit + 8), VARINIT_SKIP);

  // Dialogue 0: two lines, two modifiers; the second is conditional:
  // bit 31, the expected value 0 in bits 16-30, variable 0 below.
  int32_t d0 = h.dlghdr;
  EXPECT_EQ(DlgGet(b, d0 + DLGHDR_STRNUM), 2);
  EXPECT_EQ(DlgGet(b, d0 + DLGHDR_MODYNUM), 2);
  EXPECT_EQ(DlgGet(b, d0 + DLGHDR_STR), DlgGet(b, d0 + DLGHDR_STR0));
  int32_t mods = DlgGet(b, d0 + DLGHDR_MODYTBL);
  EXPECT_EQ(DlgGet(b, mods), 1);
  EXPECT_EQ(DlgGet(b, mods + 4), 1);
  EXPECT_EQ((uint32_t)DlgGet(b, mods + 8), 0x80000000u);
  EXPECT_EQ(DlgGet(b, mods + 12), 1);
  EXPECT_EQ(DlgGet(b, h.dlghdr + 2 * DLGHDR_SIZE + DLGHDR_STRNUM), 0);
  EXPECT_EQ(DlgGet(b, DlgGet(b, h.dlghdr + 2 * DLGHDR_SIZE + DLGHDR_MODYTBL) + 4), -1);

  const char *base = f->GetBuf(), *end = base + f->GetBufSize();
  const char *line1 = base + DlgGet(b, d0 + DLGHDR_STR0);
  EXPECT_EQ((uint8_t)line1[0], (uint8_t)('H' | 0x80));
  EXPECT_STREQ(line1 + 1, "ello, dolphin?");
  const char *talk = DlgFindTag(line1, end, DLGTAG_TALK);
  ASSERT_NE(talk, nullptr);
  EXPECT_STREQ(talk, "@\x01\x03");
  const char *msg = DlgFindTag(line1, end, DLGTAG_MESSAGE);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ((msg - base) % 4, 0);
  EXPECT_EQ(DlgGet(reinterpret_cast<const uint8_t *>(msg), 0), (int32_t)0x43544C30);
  EXPECT_STREQ(msg + 4, "1.5, 2 // two words");
  EXPECT_EQ(DlgFindTag(line1, end, DLGTAG_FRAMES), nullptr);  // stops at the next line's text

  const char *line2 = DlgNextLine(line1, end);
  EXPECT_EQ(line2, base + DlgGet(b, h.strptrs + 4));
  EXPECT_STREQ(DlgFindTag(line2, end, DLGTAG_FRAMES), "10-40");
  const char *line3 = DlgNextLine(line2, end);
  EXPECT_STREQ(line3, "Bye.");  // bit 7 clear: no tags
  EXPECT_EQ(DlgFindTag(line3, end, DLGTAG_TALK), nullptr);

  // The language-1 image carries the German text, bytes as written.
  std::vector<uint8_t> de = dlgc::compile(kSource, 1);
  EXPECT_NE(std::string(de.begin(), de.end()).find("r\xFC\xDF dich?"), std::string::npos);
  EXPECT_EQ(dlgc::languages(kSource), (std::set<int>{0, 1}));
}

// The message code lands on an offset divisible by 4 whatever the length of
// the text and talk pieces before it.
TEST_F(Script, MessageCodesAreAlignedAfterAnyPieces) {
  for (int text = 1; text <= 8; text++)
    for (int talk = 0; talk <= 3; talk++) {
      std::string src = "actors a\ndialog d\n  line \"" + std::string((size_t)text, 'x') + "\"";
      if (talk) src += " talk \"" + std::string((size_t)talk, 'y') + "\"";
      src += " message STOP \"3\"\n";
      std::vector<uint8_t> image = dlgc::compile(src);
      image.push_back(0);
      const char *base = reinterpret_cast<const char *>(image.data());
      const char *end = base + image.size() - 1;
      DLGSCRIPTHDR h;
      ASSERT_TRUE(DlgValidScript(image.data(), (int32_t)image.size() - 1));
      ASSERT_TRUE(DlgReadHeader(image.data(), (int32_t)image.size() - 1, h));
      const char *line = base + DlgGet(image.data(), h.dlghdr + DLGHDR_STR0);
      const char *msg = DlgFindTag(line, end, DLGTAG_MESSAGE);
      ASSERT_NE(msg, nullptr) << text << " " << talk;
      EXPECT_EQ((msg - base) % 4, 0) << text << " " << talk;
      EXPECT_STREQ(msg + 4, "3");
      if (talk) {
        EXPECT_EQ(std::string(DlgFindTag(line, end, DLGTAG_TALK)), std::string((size_t)talk, 'y'));
      }
    }
}

// Sources the compiler refuses, each naming its line.
TEST_F(Script, TheCompilerRefusesWhatTheProgramCannotRead) {
  const char *bad[] = {
      "actors a\ndialog d\n  line \"\\x85bc\"\n",          // first byte with bit 7
      "actors a\ndialog d\n  line \"\\x03bc\"\n",          // reads as a tag kind
      "actors a\ndialog d\n  line \"x\" message 33\n",     // a code with zero bytes
      "actors a\ndialog d\n  set b d\n",                   // unknown actor
      "actors a\ndialog d\n  set a nowhere\n",             // unknown dialogue
      "actors a\ndialog d\n  set a d if 40000\n",          // condition out of range
      "line \"x\"\n",                                      // outside a dialogue
      "actors a a\n",                                      // actor twice
      "actors a\ndialog d\n  line \"x\" lang 12 \"y\"\n",  // language out of range
  };
  for (const char *src : bad) EXPECT_THROW(dlgc::compile(src), std::runtime_error) << src;
  try {
    dlgc::compile("actors a\ndialog d\n\n  line \"x\" wobble\n");
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
  }
}

// Frame ranges the driver could not end in their time and more actors
// than a script may have: refused at their line with the rule, so that a
// script that compiles plays. The edges pass.
TEST_F(Script, FrameRangesAndActorCountsAreRefusedAtTheirLine) {
  struct Case {
    std::string source, error;
  };
  const std::string head = "actors a\ndialog d\n  line \"x\" frames ";
  const std::string rule = "line 3: a frame range is START-END in decimal digits with START + 2 below END and END at most " +
                           std::to_string(DLG_MAX_RANGE_FRAME);
  std::string many = "actors";
  for (int i = 0; i <= DLG_MAX_ACTORS; i++) many += " a" + std::to_string(i);
  const Case cases[] = {
      {head + "10-2\n", rule + ", not 10-2"},
      {head + "1--2\n", rule + ", not 1--2"},
      {head + "0-99999999999\n", rule + ", not 0-99999999999"},
      {head + "10-12\n", rule + ", not 10-12"},
      {head + "0-" + std::to_string(DLG_MAX_RANGE_FRAME + 1) + "\n", rule},
      {head + "\"40\"\n", rule + ", not 40"},
      {head + "-3-10\n", rule},
      {head + "a-b\n", rule},
      {many + "\n", "line 1: a script has at most " + std::to_string(DLG_MAX_ACTORS) + " actors"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source.substr(0, 60));
    try {
      dlgc::compile(c.source);
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(dlgc::compile(head + "10-13\n"));
  EXPECT_NO_THROW(dlgc::compile(head + "0-" + std::to_string(DLG_MAX_RANGE_FRAME) + "\n"));
  many.resize(many.rfind(' '));
  EXPECT_NO_THROW(dlgc::compile(many + "\n"));
}

// A "SCRE" chunk with sub-chunks after its bytes: they are skipped, the
// script ends at its byte count; "SCRB" keeps raw text; other chunks pass.
TEST_F(Script, SubChunksAreSkippedAndRawTextIsKept) {
  std::vector<uint8_t> image = dlgc::compile(kSource);
  VKTextFile *f = Load("dlg", [&](ChunkWriter &w) {
    w.i32(DLG_SCRIPT_VERSION);
    w.begin("XTRA").i32(5).end();
    w.begin("SCRE").i32((int32_t)image.size()).raw(image.data(), image.size());
    w.begin("SUB1").i32(1).i32(2).end().begin("SUB2").end();
    w.end();
  });
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetBufSize(), (int32_t)image.size());
  EXPECT_EQ(std::memcmp(f->GetBuf(), image.data(), image.size()), 0);

  VKTextFile *raw = Load("raw", [](ChunkWriter &w) {
    w.i32(DLG_SCRIPT_VERSION);
    w.begin("SCRB").i32(5).raw("hello").begin("SUB1").end().end();
  });
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(raw->GetBuf(), "hello");
  // Raw text is not a script and does not become the latest script.
  int32_t size = 0;
  ASSERT_NE(VKTextFile::LatestScript(size), nullptr);
  EXPECT_EQ(size, (int32_t)image.size());
}

// Version 9990125 repeats the latest script of the run: nothing before any,
// then an own copy that outlives the text file it came from.
TEST_F(Script, TheCopyVersionRepeatsTheLatestScript) {
  auto copy = [](ChunkWriter &w) {
    w.i32(DLG_SCRIPT_COPY_VERSION);
    w.begin("SCRE").i32(3).raw("abc").end();  // skipped
  };
  VKTextFile *early = Load("early", copy);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->GetBuf(), nullptr);
  EXPECT_EQ(early->GetBufSize(), 0);

  std::vector<uint8_t> image = dlgc::compile(kSource);
  LoadImage("dlg", image);
  vkCache->EraseCache();
  VKTextFile *late = Load("late", copy);
  ASSERT_NE(late, nullptr);
  ASSERT_EQ(late->GetBufSize(), (int32_t)image.size());
  EXPECT_EQ(std::memcmp(late->GetBuf(), image.data(), image.size()), 0);
  EXPECT_EQ(late->GetBuf()[image.size()], 0);
}

// Fatal load errors, each with the program's exact text.
TEST_F(Script, DamagedScriptsStopTheProgram) {
  std::vector<uint8_t> good = dlgc::compile(kSource);
  EXPECT_DEBUG_EXIT(Load("v", [](ChunkWriter &w) { w.i32(1234); }), 1, "Load error: Invalid Script version.");
  // A byte count past the chunk, or negative.
  for (int32_t n : {(int32_t)good.size() + 1, -1})
    EXPECT_DEBUG_EXIT(Load("n", [&](ChunkWriter &w) {
                        w.i32(DLG_SCRIPT_VERSION).begin("SCRE").i32(n).raw(good.data(), good.size()).end();
                      }),
                      1, "Load error: Invalid Script.");
  // Images whose offsets or counts leave the script.
  struct Damage {
    int32_t at, value;
  } damages[] = {
      {DLGSCR_ID, 0x12345678},      {DLGSCR_DLGHDR, 1 << 20},    {DLGSCR_DIALOGNUM, 1000},
      {DLGSCR_MODINUM, -1},         {DLGSCR_STRPTRS, -8},        {DLGSCR_STRNUM, 1 << 28},
      {DLGSCR_ACTORNUM, -2},        {DLGSCR_ACTORNUM, 65537},    {DLGSCR_INITNUM, 1 << 29},   {DLGSCR_STRINGLIST, 1 << 24},
      {48 + DLGHDR_STR0, 1 << 20},  {48 + DLGHDR_STRNUM, 100},   {48 + DLGHDR_MODYTBL, -4},
      {48 + DLGHDR_MODYNUM, 1000},
  };
  for (const Damage &d : damages) {
    std::vector<uint8_t> bad = good;
    DlgPut(bad.data(), d.at, d.value);
    EXPECT_DEBUG_EXIT(LoadImage("bad", bad), 1, "Load error: Invalid Script.") << d.at;
  }
  // Shorter than a header.
  EXPECT_DEBUG_EXIT(LoadImage("short", std::vector<uint8_t>(good.begin(), good.begin() + 20)), 1,
                    "Load error: Invalid Script.");
}

// A line whose last piece runs to the very end of the image (no room for
// its terminator inside) and a message code cut by the end are refused.
TEST_F(Script, LinesMustEndInsideTheImage) {
  std::vector<uint8_t> image = dlgc::compile("actors a\ndialog d\n  line \"abcd\"\n");
  // The compiler pads the image to 4 bytes; drop padding and the terminator.
  DLGSCRIPTHDR h;
  ASSERT_TRUE(DlgReadHeader(image.data(), (int32_t)image.size(), h));
  int32_t line = DlgGet(image.data(), h.dlghdr + DLGHDR_STR0);
  EXPECT_TRUE(DlgValidScript(image.data(), line + 5));
  EXPECT_FALSE(DlgValidScript(image.data(), line + 4));

  std::vector<uint8_t> msg = dlgc::compile("actors a\ndialog d\n  line \"ab\" message STOP\n");
  ASSERT_TRUE(DlgReadHeader(msg.data(), (int32_t)msg.size(), h));
  msg.push_back(0);
  const char *base = reinterpret_cast<const char *>(msg.data());
  const char *code = DlgFindTag(base + DlgGet(msg.data(), h.dlghdr + DLGHDR_STR0), base + msg.size() - 1,
                                DLGTAG_MESSAGE);
  ASSERT_NE(code, nullptr);
  int32_t codeAt = (int32_t)(code - base);
  EXPECT_TRUE(DlgValidScript(msg.data(), codeAt + 5));
  std::vector<uint8_t> cut(msg.begin(), msg.begin() + codeAt + 2);
  cut.push_back(0);
  EXPECT_FALSE(DlgValidScript(cut.data(), codeAt + 2));
}

// A text whose first byte is below 16 reads as a tag of that kind, and a
// tag search walks past kinds it does not want.
TEST_F(Script, TagSearchesFollowTheBits) {
  // "\x82" + code-less text: the text piece itself reads as a message tag.
  const char image[] = "\x81" "ab\0" "\x8F" "-\0" "\x03" "5-9\0" "Next\0";
  const char *end = image + sizeof image - 1;
  EXPECT_EQ(DlgFindTag(image, end, DLGTAG_TALK), image + 1);
  EXPECT_STREQ(DlgFindTag(image, end, DLGTAG_FRAMES), "5-9");
  EXPECT_EQ(DlgFindTag(image, end, DLGTAG_MESSAGE), nullptr);
  EXPECT_STREQ(DlgNextLine(image, end), "Next");
  // Walks stop at the end of the image.
  EXPECT_EQ(DlgNextPiece(end, end), end);
  EXPECT_EQ(DlgNextLine(end - 2, end), end);
}

// The dump of vkedump: the script's dialogues, modifiers and tags by
// language record.
TEST_F(Script, TheDumpShowsEveryRecord) {
  ChunkWriter w;
  w.header("VKED", 2, 1, 12, 1);
  ResourceWriter r(w);
  r.begin();
  for (int lang : {0, 1}) {
    r.record("GSCR", "talk", "", ResourceWriter::kCreate | ResourceWriter::language(lang));
    dlgc::write_resource_body(w, dlgc::compile(kSource, lang));
    r.end_record();
  }
  r.end();
  std::string out = DumpScriptResources(w.bytes());
  for (const char *want : {"GSCR \"talk\" \"\" language 0 version 19990125",
                           "GSCR \"talk\" \"\" language 1 version 19990125",
                           "script of ", "2 actors, 3 dialogues, 3 modifiers, 3 lines", "init 1 = 0",
                           "init (skipped) 7", "dialog 0: 2 lines", "set 1 = 1", "set 0 = 1 if 0",
                           "line \"Hello, dolphin?\" talk \"@\\x01\\x03\" message 'CTL0' \"1.5, 2 // two words\"",
                           "line \"Gr\\xFC\\xDF dich?\"", "line \"Off you go!\" frames \"10-40\"",
                           "dialog 2: 0 lines", "set 1 = -1"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

}  // namespace dlgscript_test
}  // namespace
