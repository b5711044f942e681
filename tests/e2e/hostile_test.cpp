// Hostile level data, one reproducer each, in the fixture program: a class
// of the class sweep's table (sweep/classes.txt, with what it needs to get
// past its activation) with one bad property, beside the player (its
// control act on until frame 100). Each ends with status 0 within its
// frames and says what it refused in its own "game:" line; the same class
// with good data says nothing of the kind.
//  - counts from level data are bounded (256 for the creatures; each
//    effect, map and dialogue count at its own limit), and an empty pool
//    beside a shared mesh is refused without building into that mesh;
//  - a copy whose template is its own owner (or a parent), or of the wrong
//    class, is refused, and nothing is copied while the level stops;
//    running out of object ids is said once;
//  - the player refuses message words that are not finite or absurd;
//  - a creature's handler refuses a block shorter than the words it reads;
//  - a real property whose stored bits are a NaN keeps its default.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "e2e/classsweep.h"
#include "support/testutil.h"

namespace {
namespace hostile_test {

using namespace e2e;

constexpr int kFrames = 150;
// The first class of a sweep level: its owner, act and model ids.
constexpr int kOwner = 1000, kAct = 1001;

const std::vector<SweepClass> &Table() {
  std::string error;
  const std::vector<SweepClass> &table = SweepTable(&error);
  if (!error.empty()) ADD_FAILURE() << error;
  return table;
}

// The table's class with props in place of its own of the same name (or
// added).
SweepClass With(const std::string &name, const std::vector<std::string> &props) {
  for (const SweepClass &c : Table())
    if (c.name == name) {
      SweepClass out = c;
      for (const std::string &p : props) {
        const std::string key = p.substr(0, p.find(' '));
        std::vector<std::string> kept;
        for (const std::string &q : out.props)
          if (q.substr(0, q.find(' ')) != key) kept.push_back(q);
        kept.push_back(p);
        out.props = kept;
      }
      return out;
    }
  ADD_FAILURE() << name << " is not in the table";
  return SweepClass{};
}

ZuvoRun RunLevel(const std::string &name, const std::vector<const SweepClass *> &group) {
  return RunSweep(name, group, SweepPlayer::ActOff, kFrames);
}

// The game lines that start with a prefix.
int Count(const ZuvoRun &run, const std::string &prefix) { return (int)Select(run.game, prefix).size(); }

// --- counts -----------------------------------------------------------------------------

struct CountCase {
  const char *cls, *prop;
  int32_t value;
};

// A huge count is taken as 256 with one line (it was a table of a billion
// entries, and the program ended in an uncaught std::bad_alloc); the bound
// itself and the table's own count go through without a word.
TEST(HostileData, HugeCountsAreBounded) {
  const CountCase cases[] = {{"JXHalRaj", "mnum", 1000000000},
                             {"JXMadarRaj", "mnum", 1000000000},
                             {"JQFieldAct", "m_maxnum", 2147483647},
                             {"JQSchoolFish", "m_Number", 1000000000}};
  for (const CountCase &c : cases) {
    SCOPED_TRACE(c.cls);
    const std::string line = std::string(c.cls) + " " + std::to_string(kAct) + ": \"" + c.prop + "\" ";
    const SweepClass huge = With(c.cls, {std::string(c.prop) + " int " + std::to_string(c.value)});
    const ZuvoRun run = RunLevel(std::string("count") + c.cls, {&huge});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    const std::vector<std::string> said = Select(run.game, line);
    ASSERT_EQ(said.size(), 1u) << Lines(run.game);
    EXPECT_EQ(said[0].substr(0, said[0].find(" in frame ")), std::to_string(c.value) + " is above 256: 256 taken");
    const SweepClass bound = With(c.cls, {std::string(c.prop) + " int 256"});
    const ZuvoRun ok = RunLevel(std::string("countok") + c.cls, {&bound});
    EXPECT_EQ(ok.result.status, 0) << ok.result.err;
    EXPECT_EQ(Count(ok, line), 0) << Lines(ok.game);
  }
}

// A class of the effect, map and dialogue rooms (not in the sweep's table)
// with props.
SweepClass Plain(const std::string &name, const std::vector<std::string> &props) {
  SweepClass c;
  c.name = name;
  c.props = props;
  return c;
}

// The id a class's lines name in a group: its act's, or its brick's for a
// brick class.
int IdOf(size_t at, bool brick) { return kOwner + 50 * (int)at + (brick ? 0 : 1); }

struct LimitCase {
  const char *cls;
  bool brick;
  // Each with its limit; "BASE.PROP" for a base class's property.
  std::vector<std::pair<std::string, int32_t>> props;
  int32_t value;
};

// Counts of the effect, map and dialogue rooms: a mesh's capacity, a
// number of cells, rings, letters, voices or copies. Each huge one is taken
// at its limit with one line (they were uncaught std::bad_alloc, SIGSEGV
// on an unchecked allocation, products that wrapped, requests of gigabytes
// for a mesh and a loop of a billion rings a frame); at the limit itself
// nothing is said. The classes share a level, each at its own place.
TEST(HostileData, HugeEffectMapAndDialogueCountsAreBounded) {
  const int32_t big = 1000000000;
  const LimitCase cases[] = {
      {"JQTopModel", true, {{"maxvertices", 65536}, {"maxtriangles", 65536}}, big},
      {"JQTestModel", true, {{"JQTopModel.maxvertices", 65536}, {"JQTopModel.maxtriangles", 65536}}, INT32_MAX},
      {"JQWaveRing", true, {{"ringnum", 256}}, big},
      {"KZGrid", true, {{"detailx", 256}, {"detaily", 256}}, 65537},
      {"QVSubdivide", false, {{"m_maxvertnum", 65536}, {"m_maxtrinum", 65536}}, INT32_MAX},
      {"QVLightning", true, {{"m_VertNum", 256}}, big},
      {"JQTextModel", true, {{"dispw", 256}, {"disph", 256}}, big},
      {"TRSplash", false, {{"m_nMaxSplash", 256}, {"m_nStepNum", 4096}}, big},
      {"QVLocalSfx", false, {{"m_maxsfx", 256}}, big},
      {"JWBuble", false, {{"Piece", 256}}, big},
      {"QVFlare", true, {{"m_polynum", 256}}, big},
      {"QVGlowAct", false, {{"m_polynum", 256}}, big},
      {"QVExplosionGlowAct", false, {{"QVGlowAct.m_polynum", 256}}, big},
      {"QVTraceLineAct", false, {{"m_polynum", 32}, {"m_segmentnum", 128}}, INT32_MAX},
  };
  std::vector<SweepClass> huge, bound;
  for (const LimitCase &c : cases) {
    std::vector<std::string> h, b;
    for (const auto &[prop, limit] : c.props) {
      h.push_back(prop + " int " + std::to_string(c.value));
      b.push_back(prop + " int " + std::to_string(limit));
    }
    // The segments of the rings' outline too: beyond an int as a real.
    if (std::string(c.cls) == "JQWaveRing") h.push_back("segmentsout int " + std::to_string(INT32_MAX));
    huge.push_back(Plain(c.cls, h));
    bound.push_back(Plain(c.cls, b));
  }
  std::vector<const SweepClass *> hugeGroup, boundGroup;
  for (size_t k = 0; k < huge.size(); k++) {
    hugeGroup.push_back(&huge[k]);
    boundGroup.push_back(&bound[k]);
  }
  const ZuvoRun run = RunLevel("effectcounts", hugeGroup);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  if (run.result.status != 0)
    for (const SweepFault &f : SweepCulprits("effectcounts", hugeGroup, SweepPlayer::ActOff, kFrames, run))
      ADD_FAILURE() << Lines(f.classes) << " ends with status " << f.status << ":\n" << f.err;
  const ZuvoRun ok = RunLevel("effectcountsok", boundGroup);
  EXPECT_EQ(ok.result.status, 0) << ok.result.err;
  for (size_t k = 0; k < std::size(cases); k++) {
    const LimitCase &c = cases[k];
    SCOPED_TRACE(c.cls);
    for (const auto &[prop, limit] : c.props) {
      const std::string line = std::string(c.cls) + " " + std::to_string(IdOf(k, c.brick)) + ": \"" +
                               prop.substr(prop.find('.') + 1) + "\" ";
      const std::vector<std::string> said = Select(run.game, line);
      ASSERT_EQ(said.size(), 1u) << prop << "\n" << Lines(run.game);
      const std::string l = std::to_string(limit);
      EXPECT_EQ(said[0].substr(0, said[0].find(" in frame ")),
                std::to_string(c.value) + " is above " + l + ": " + l + " taken");
      EXPECT_EQ(Count(ok, line), 0) << Lines(ok.game);
    }
  }
  // Every mesh asked for was made.
  EXPECT_EQ(Count(run, "no memory for a mesh"), 0) << Lines(run.game);
}

// A pool of bubbles or particles whose size is 0 or less, on a brick that
// holds the level's mesh (its model property names one, which other models
// draw too): the pool is refused with one line and nothing is built into
// that mesh (two triangle sets were written into a mesh of one, past its
// end). A pool of one builds a mesh of its own without a word.
TEST(HostileData, AnEmptyPoolIsRefusedAndNeverBuildsIntoTheLevelsMesh) {
  struct Case {
    const char *cls, *prop;
    int32_t value;
  } cases[] = {
      {"QVBubble2000", "m_maxbubbles", 0},    {"QVBubble2000", "m_maxbubbles", -1},
      {"QVBubble2000", "m_maxbubbles", INT32_MIN}, {"QVParticle2000", "m_maxparticles", 0},
      {"QVParticle2000", "m_maxparticles", -1}, {"QVParticle2000", "m_maxparticles", INT32_MIN},
  };
  std::vector<SweepClass> pools;
  for (const Case &c : cases) pools.push_back(Plain(c.cls, {std::string(c.prop) + " int " + std::to_string(c.value)}));
  std::vector<const SweepClass *> group;
  for (const SweepClass &p : pools) group.push_back(&p);
  const ZuvoRun run = RunLevel("emptypools", group);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  for (size_t k = 0; k < std::size(cases); k++) {
    const Case &c = cases[k];
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.value));
    EXPECT_EQ(Select(run.game, std::string(c.cls) + " " + std::to_string(IdOf(k, true)) + ": "),
              std::vector<std::string>{"\"" + std::string(c.prop) + "\" " + std::to_string(c.value) +
                                       " is below 1: no pool in frame 0"})
        << Lines(run.game);
  }
  const SweepClass one[] = {Plain("QVBubble2000", {"m_maxbubbles int 1"}),
                            Plain("QVParticle2000", {"m_maxparticles int 1"})};
  const ZuvoRun ok = RunLevel("onepool", {&one[0], &one[1]});
  EXPECT_EQ(ok.result.status, 0) << ok.result.err;
  EXPECT_EQ(Count(ok, "QVBubble2000 "), 0) << Lines(ok.game);
  EXPECT_EQ(Count(ok, "QVParticle2000 "), 0) << Lines(ok.game);
}

// Thirteen schools of 256 fish want more copies than the 3072 ids of the
// objects made at run time: the copy that finds none says so once, the
// later ones fail quietly, and the level runs on. Eleven schools find ids
// enough.
TEST(HostileData, RunningOutOfObjectIdsIsSaidOnce) {
  const SweepClass school = With("JQSchoolFish", {"m_Number int 256"});
  const ZuvoRun run = RunLevel("idsout", std::vector<const SweepClass *>(13, &school));
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(Count(run, "object ids used up: no id from 10240 to 13311 is free, no more objects are made"), 1)
      << Lines(run.game);
  const ZuvoRun some = RunLevel("idsenough", std::vector<const SweepClass *>(11, &school));
  EXPECT_EQ(some.result.status, 0) << some.result.err;
  EXPECT_EQ(Count(some, "object ids used up"), 0);
}

// --- copies -----------------------------------------------------------------------------

struct CopyCase {
  const char *cls, *prop, *value, *said;
  const char *good;  // the good value, null for the table's own
};

// World lines of plain bricks $40 .. $43 and $49 (a brick of no class that
// any copy wants), and the valve's wheel and grates on $40 .. $42.
SweepClass WithBricks(SweepClass c) {
  for (int id : {40, 41, 42, 43, 49}) {
    c.world.push_back("child VKBrick $" + std::to_string(id));
    c.world.push_back("  flags 0x12");
    c.world.push_back("end");
  }
  if (c.name == "JQCsapAct")
    for (const char *p : {"m_idNyit id $40", "m_idRacs1 id $41", "m_idRacs2 id $42"}) c.props.push_back(p);
  return c;
}

// A copy of its own owner carries the act that copies again (clones without
// end until the ids ran out); a sphere sprite template of another class is
// walked again copy by copy. Each is refused at once with one line, and
// with the table's own template the act says nothing of the kind.
TEST(HostileData, CopiesOfTheirOwnOwnerOrOfTheWrongClassAreRefused) {
  const CopyCase cases[] = {
      {"JQKlonAct", "vmi", "id $0", "\"vmi\" names its own owner or a parent of it: deactivated", nullptr},
      {"JQCsapAct", "m_idGaz", "id $0", "\"m_idGaz\" names its own owner or a parent of it: deactivated",
       "id $43"},
      {"JXChain", "lancszem", "id $0", "\"lancszem\" names its own owner or a parent of it: deactivated",
       nullptr},
      {"QVGeneralissimoAct", "m_weaponid", "id $0",
       "\"m_weaponid\" names its own owner or a parent of it: deactivated", "id $43"},
      {"JXSphereAct", "sphereid", "id $49", "\"sphereid\" names no JXSphereSprite: deactivated", nullptr},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.cls);
    const std::string line = std::string(c.cls) + " " + std::to_string(kAct) + ": ";
    const SweepClass bad = WithBricks(With(c.cls, {std::string(c.prop) + " " + c.value}));
    const ZuvoRun run = RunLevel(std::string("copy") + c.cls, {&bad});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(Select(run.game, line), std::vector<std::string>{c.said}) << Lines(run.game);
    EXPECT_EQ(Count(run, "object ids used up"), 0);
    const SweepClass good =
        WithBricks(c.good ? With(c.cls, {std::string(c.prop) + " " + c.good}) : With(c.cls, {}));
    const ZuvoRun ok = RunLevel(std::string("copyok") + c.cls, {&good});
    EXPECT_EQ(ok.result.status, 0) << ok.result.err;
    EXPECT_EQ(Count(ok, line + "\"" + c.prop + "\" names"), 0) << Lines(ok.game);
  }
}

// A cloner whose target is its own owner or a parent of it (the world)
// would leave a copy holding the cloner again when it goes: at the level's
// stop every copy went and copied once more, and the program never ended.
// It is refused at activation with one line and copies nothing, in play or
// at the stop. A cloner of another brick copies it when its owner goes in
// play (frame 50 here), and nothing while the level stops.
TEST(HostileData, ACloneOfItsOwnOwnerIsRefusedAndNothingIsClonedAtTheStop) {
  const std::string copies = "QVDestructorClonerAct 1001 copy ";
  const char *const targets[] = {"id $0", "id 1"};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(targets[k]);
    const SweepClass self = Plain("QVDestructorClonerAct", {std::string("m_target ") + targets[k]});
    const ZuvoRun run = RunLevel("cloneself" + std::to_string(k), {&self});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(Select(run.game, "QVDestructorClonerAct 1001: "),
              std::vector<std::string>{"\"m_target\" names its own owner or a parent of it: deactivated"})
        << Lines(run.game);
    EXPECT_EQ(Count(run, copies), 0) << Lines(run.game);
  }
  // Two cloners of brick $4: the first one's owner is deleted in frame 50,
  // the second one's stays to the stop.
  SweepClass killed = Plain("QVDestructorClonerAct", {"m_target id $4"});
  killed.world = {"child VKBrick $4", "  flags 0x12", "end", "child VKBrick $5", "  flags 0x12",
                  "  act QVActivator $6", "    flags 0x2", "    prop QVActivator.m_delay int 50",
                  "    prop QVActivator.m_tokillafterdelay ints $0", "  end", "end"};
  const SweepClass kept = Plain("QVDestructorClonerAct", {"m_target id 1004"});
  const ZuvoRun run = RunLevel("cloneother", {&killed, &kept});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  // One copy, made in play: before the level's stop.
  EXPECT_EQ(Count(run, "QVDestructorClonerAct"), 1) << Lines(run.game);
  const int copy = Find(run.game, copies), stop = Find(run.game, "stop sweep.VKE");
  EXPECT_GE(copy, 0) << Lines(run.game);
  EXPECT_LT(copy, stop) << Lines(run.game);
}

// --- the player's messages --------------------------------------------------------------

struct WordsCase {
  const char *code, *words;
  int answer;
  const char *said;  // the refusal, "" for none
};

// Words that are not finite, or beyond a million, are refused by the
// player: answer -1 and one line; finite words of a sane size are taken.
TEST(HostileData, ThePlayerRefusesWordsThatAreNotFiniteOrAbsurd) {
  // Bits: 2143289344 NaN, 2139095040 infinity, 1900671690 1e30,
  // 1056964608 0.5, 1065353216 1.
  const WordsCase cases[] = {
      {"CURR", "2143289344 0 0", -1, "DolphCtrl 11: 'CURR' refused: word 0 is nan in frame 50"},
      {"DAMG", "1900671690", -1, "DolphCtrl 11: 'DAMG' refused: word 0 is 1e+30 in frame 50"},
      {"OFFS", "0 0 2139095040", -1, "DolphCtrl 11: 'OFFS' refused: word 2 is inf in frame 50"},
      {"12", "0 2143289344 0", -1, "DolphCtrl 11: 12 refused: word 1 is nan in frame 50"},
      {"CURR", "1056964608 0 0", 0, ""},
      {"OFFS", "0 1056964608 0", 0, ""},
      {"12", "1056964608 0 0", 0, ""},
  };
  for (const WordsCase &c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.words);
    SweepClass send;
    send.name = "VKBrick";
    send.world = {"child VKBrick $4", "  flags 0x12", "  act TRTestSendWords $5", "    flags 0x2",
                  "    prop TRTestSendWords.m_nFrame int 50",
                  std::string("    prop TRTestSendWords.m_Code text \"") + c.code + "\"",
                  std::string("    prop TRTestSendWords.m_Words ints ") + c.words, "  end", "end"};
    const ZuvoRun run = RunLevel(std::string("words") + c.code, {&send});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(Count(run, std::string("sendwords ") + c.code + " -> " + std::to_string(c.answer) + " in frame 50"), 1)
        << Lines(run.game);
    if (*c.said) {
      EXPECT_EQ(Count(run, c.said), 1) << Lines(run.game);
    } else {
      EXPECT_EQ(Count(run, "DolphCtrl 11: "), 0) << Lines(run.game);
    }
  }
}

// --- short payloads to creatures --------------------------------------------------------

struct ShortCase {
  const char *cls, *code;
  int sent, whole;  // the words of the short block and of the code's whole layout
  int answer;       // the handler's answer to the short block
  const char *said; // its line, after "CLASS 1001: "
};

// A sender act beside the class: in frame `frame` it sends `code` to the
// class's owner as a block of exactly `words` words (bits of 0.5, so that a
// vector read from them is no zero vector).
std::vector<std::string> Sender(int id, int frame, const char *code, int words) {
  std::string ints;
  for (int i = 0; i < words; i++) ints += " 1056964608";
  const std::string a = "$" + std::to_string(id + 1);
  return {"child VKBrick $" + std::to_string(id), "  flags 0x12", "  act TRTestSendWords " + a, "    flags 0x2",
          "    prop TRTestSendWords.m_nFrame int " + std::to_string(frame),
          std::string("    prop TRTestSendWords.m_Code text \"") + code + "\"",
          "    prop TRTestSendWords.m_Words ints" + ints,
          "    prop TRTestSendWords.m_idTarget id " + std::to_string(kOwner),
          "    prop TRTestSendWords.m_nSized int 1", "  end", "end"};
}

// A creature's handler that reads words by position reads only the words
// sent: a block shorter than what the handler reads is refused with one
// line and counts as no payload (these read past their block, and the
// class sweep padded every array so that the sanitizers would not see it).
// The same code with its whole layout is read without a word.
TEST(HostileData, HandlersRefuseBlocksShorterThanTheWordsTheyRead) {
  const ShortCase cases[] = {
      {"JQCrocodile", "SONR", 1, 20, 0, "'SONR' refused: 1 word sent, 2 read"},
      {"JQCrocodile", "CHRG", 3, 8, 0, "'CHRG' refused: 3 words sent, 4 read"},
      {"JQTractorSonarAct", "25", 10, 16, 0, "25 refused: 10 words sent, 11 read"},
      {"JQSzalagosAct", "SONR", 14, 20, 0, "'SONR' refused: 14 words sent, 15 read"},
      {"JQSzalagosAct", "CHRG", 1, 8, 1, "'CHRG' refused: 1 word sent, 4 read"},
      {"JQSzalagosAct", "25", 14, 16, 0, "25 refused: 14 words sent, 15 read"},
      {"TRSwimerFoe2000", "CHRG", 2, 8, 1, "'CHRG' refused: 2 words sent, 3 read"},
      {"TRSwimerFoe2000", "SONR", 1, 20, 0, "'SONR' refused: 1 word sent, 15 read"},
      {"QVDoomsCrystalAct", "SONR", 14, 20, 0, "'SONR' refused: 14 words sent, 15 read"},
      {"QVDoomsCrystalAct", "25", 12, 16, 0, "25 refused: 12 words sent, 15 read"},
      {"DelfinAnim", "23", 1, 2, 0, "23 refused: 1 word sent, 2 read"},
      {"JQCseppko", "SONR", 1, 20, 0, "'SONR' refused: 1 word sent, 2 read"},
      {"TRAsteriod", "SONR", 1, 20, 0, "'SONR' refused: 1 word sent, 2 read"},
      {"TRTracerBullet", "SONR", 1, 20, 0, "'SONR' refused: 1 word sent, 2 read"},
      {"TRWormFoe", "SONR", 14, 20, 0, "'SONR' refused: 14 words sent, 15 read"},
  };
  for (const ShortCase &c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.code);
    const std::string line = std::string(c.cls) + " " + std::to_string(kAct) + ": ";
    SweepClass send;
    send.name = "VKBrick";
    send.world = Sender(4, 50, c.code, c.sent);
    for (const std::string &w : Sender(6, 60, c.code, c.whole)) send.world.push_back(w);
    const SweepClass cls = With(c.cls, {});
    const ZuvoRun run = RunLevel(std::string("short") + c.cls + c.code, {&cls, &send});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    const std::string answer = std::string("sendwords ") + c.code + " -> " + std::to_string(c.answer);
    EXPECT_EQ(Count(run, answer + " in frame 50"), 1) << Lines(run.game);
    EXPECT_EQ(Count(run, std::string("sendwords ") + c.code + " -> "), 2) << Lines(run.game);
    // One refusal, for the short block only.
    EXPECT_EQ(Count(run, line + c.said + " in frame 50"), 1) << Lines(run.game);
    const std::string name = std::isdigit((unsigned char)c.code[0]) ? c.code : "'" + std::string(c.code) + "'";
    EXPECT_EQ(Count(run, line + name + " refused"), 1) << Lines(run.game);
  }
}

// --- NaN properties ---------------------------------------------------------------------

// A current whose turn rate or force is stored as the bits of a NaN (it
// wrote NaN into the player's matrix, and the dolphin's animation then
// walked its keys for ever): the property keeps its default with one line,
// and the current carries the player through its frames. A force beyond
// any place reaches the player as absurd 'CURR' words, which it refuses.
TEST(HostileData, ACurrentWithNaNPropertiesKeepsItsDefaults) {
  struct Case {
    const char *prop, *value, *said;
  } cases[] = {
      {"QVWhirl2000.m_turnrate", "int 0x7FC00000",
       "object 1000: QVWhirl2000.m_turnrate is not a finite number: its default kept"},
      {"QVWhirl2000.m_force", "int 0x7FC00000",
       "object 1000: QVWhirl2000.m_force is not a finite number: its default kept"},
      {"QVWhirl2000.m_force", "real 1e38", "DolphCtrl 11: 'CURR' refused: word 0 is "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.prop) + " " + c.value);
    SweepClass whirl;
    whirl.name = "QVWhirl2000";
    whirl.props = {"VKPath.m_Points vects -20 0 -6 20 0 -6", "QVWhirl2000.m_rad real 5",
                   std::string(c.prop) + " " + c.value};
    const ZuvoRun run = RunLevel("whirl", {&whirl});
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_GE(Count(run, c.said), 1) << Lines(run.game);
    EXPECT_GE(Find(run.game, "actoff 21 11"), 0) << Lines(run.game);
  }
  SweepClass good;
  good.name = "QVWhirl2000";
  good.props = {"VKPath.m_Points vects -20 0 -6 20 0 -6", "QVWhirl2000.m_rad real 5"};
  const ZuvoRun ok = RunLevel("whirlok", {&good});
  EXPECT_EQ(ok.result.status, 0) << ok.result.err;
  EXPECT_EQ(Count(ok, "object 1000: "), 0) << Lines(ok.game);
  EXPECT_EQ(Count(ok, "DolphCtrl 11: "), 0) << Lines(ok.game);
}

}  // namespace hostile_test
}  // namespace
