// The game's brick messages: the routing rule as the game sees it, each
// send helper's payload as the receiving handler reads it, and the
// "game: msg" trace line.
#include "GAME/core/gamemsg.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "GAME/gametest.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "platform/ee/trace.h"

namespace {
namespace gamemsg_test {

namespace {

// What the last handler call received: the holder, the code and the words
// (as many as the kit says the code carries).
struct Got {
  VKBrick *holder = nullptr;
  int32_t code = 0;
  std::vector<float> words;
  int calls = 0;
};
Got got;
int32_t answer = 0;

int32_t Record(VKBrick *holder, int32_t code, float *args) {
  got.holder = holder;
  got.code = code;
  got.words.assign(args ? args : nullptr, args ? args + TRMsgWords(code) : nullptr);
  got.calls++;
  return answer;
}

int32_t Root(VKBrick *, int32_t, float *) { return 77; }

class GameMsg : public Game {
 protected:
  VKBrick *root = new VKBrick, *mid = new VKBrick, *leaf = new VKBrick;
  void SetUp() override {
    Game::SetUp();
    got = Got{};
    answer = 0;
    root->SetID(501);
    mid->SetID(502);
    leaf->SetID(503);
    root->AddChildLast(mid);
    mid->AddChildLast(leaf);
  }
  void TearDown() override {
    delete root;
    Game::TearDown();
  }
  float Int(int32_t v) {
    float w;
    VKArgSetInt(w, v);
    return w;
  }
};

// The first handler on the way up answers, with the brick that holds it;
// its -1 ends the message there; no handler at all is -1 too.
TEST_F(GameMsg, FirstHandlerOnTheWayUpAnswersAndMinusOneStops) {
  EXPECT_EQ(TRSend(leaf, TRMSG_STOP), -1);
  root->SetMessageHandler(Root);
  EXPECT_EQ(TRSend(leaf, TRMSG_STOP), 77);
  mid->SetMessageHandler(Record);
  answer = -1;
  EXPECT_EQ(TRSendDamage(leaf, 2.5f), -1);  // not passed on to the root's 77
  EXPECT_EQ(got.holder, mid);
  EXPECT_EQ(got.code, TRMSG_DAMG);
  answer = 26;
  EXPECT_EQ(TRSendCharge(leaf, VKVect{1, 2, 3, 0}, root, leaf), TRCHRG_STILL);  // answers reach the sender unchanged
  EXPECT_EQ(TRSend(nullptr, TRMSG_STOP), -1);
  EXPECT_EQ(got.calls, 2);
}

// Each helper writes the words where the receiving handler reads them.
TEST_F(GameMsg, PayloadsAsTheHandlerReadsThem) {
  leaf->SetMessageHandler(Record);
  VKMatrix m;
  float *mw = &m.vx.x;
  for (int i = 0; i < 16; i++) mw[i] = (float)(i + 1);

  TRSendSonar(leaf, 1.5f, 1, root, leaf, m);
  ASSERT_EQ(got.words.size(), (size_t)TRSONR_WORDS);
  EXPECT_EQ(got.code, TRMSG_SONR);
  EXPECT_FLOAT_EQ(got.words[TRSONR_POWER], 1.5f);
  EXPECT_EQ(VKArgGetInt(got.words[TRSONR_TYPE]), 1);
  EXPECT_EQ(VKArgGetObj(got.words[TRSONR_SHOOTER]), root);
  EXPECT_EQ(VKArgGetObj(got.words[TRSONR_TARGET]), leaf);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(got.words[TRSONR_MATRIX + i], (float)(i + 1)) << i;
  EXPECT_FLOAT_EQ(got.words[12], 9.0f);   // the travel axis: the z row
  EXPECT_FLOAT_EQ(got.words[16], 13.0f);  // the position

  TRSendCharge(leaf, VKVect{1, 2, 3, 9}, root, mid);
  ASSERT_EQ(got.words.size(), (size_t)TRCHRG_WORDS);
  EXPECT_EQ(got.words[0], 1.0f);
  EXPECT_EQ(got.words[1], 2.0f);
  EXPECT_EQ(got.words[2], 3.0f);
  EXPECT_EQ(got.words[3], 0.0f);
  EXPECT_EQ(VKArgGetInt(got.words[TRCHRG_PLAYER_FLAG]), 1);
  EXPECT_EQ(VKArgGetObj(got.words[TRCHRG_PLAYER]), root);
  EXPECT_EQ(VKArgGetObj(got.words[TRCHRG_TARGET]), mid);
  EXPECT_EQ(VKArgGetInt(got.words[TRCHRG_ZERO]), 0);

  // One float: every damage sender's payload, whatever the sender.
  TRSendDamage(leaf, 16.0f);
  ASSERT_EQ(got.words.size(), (size_t)TRAMOUNT_WORDS);
  EXPECT_EQ(got.words[0], 16.0f);

  VKColiInfo ci{};
  ci.flags = VKCOLI_HIT;
  ci.common_group = 0x80000;
  ci.attack.brick = root;
  ci.sensor.brick = leaf;
  ci.sensor.cpos = VKVect{4, 5, 6, 1};
  ci.my = &ci.sensor;
  ci.other = &ci.attack;
  TRSendCollision(leaf, ci);
  ASSERT_EQ(got.words.size(), (size_t)TRCOLI_WORDS);
  VKColiInfo back{};
  TRColiFromWords(got.words.data(), back);
  EXPECT_EQ(back.common_group, 0x80000);
  EXPECT_EQ(back.attack.brick, root);
  EXPECT_EQ(back.sensor.brick, leaf);
  EXPECT_EQ(back.sensor.cpos.y, 5.0f);
  EXPECT_EQ(back.my, &back.sensor);
  EXPECT_EQ(back.other, &back.attack);

  TRSendHold(leaf, m);
  ASSERT_EQ(got.words.size(), (size_t)TRMATRIX_WORDS);
  EXPECT_EQ(got.words[TRMATRIX_Z], 9.0f);     // the forward axis
  EXPECT_EQ(got.words[TRMATRIX_POS], 13.0f);  // the position

  TRSendCarry(leaf, nullptr, 100);
  ASSERT_EQ(got.words.size(), (size_t)TRCARRY_WORDS);
  EXPECT_EQ(VKArgGetInt(got.words[TRCARRY_MODEL]), 0);
  EXPECT_EQ(VKArgGetInt(got.words[TRCARRY_COUNTER]), 100);

  TRSendVector(leaf, TRMSG_PUSH, VKVect{1, 2, 3, 4});
  EXPECT_EQ(got.words, (std::vector<float>{1, 2, 3}));
  TRSendPoint(leaf, TRMSG_TURN, VKVect{1, 2, 3, 4});
  EXPECT_EQ(got.words, (std::vector<float>{1, 2, 3, 4}));
  TRSendInt(leaf, TRMSG_TREMBO, 7);
  EXPECT_EQ(VKArgGetInt(got.words.at(0)), 7);
  TRSendObject(leaf, TRMSG_CONFIG, mid);
  EXPECT_EQ(VKArgGetObj(got.words.at(0)), mid);
  TRSendAmount(leaf, TRMSG_AIRF, -30.0f);
  EXPECT_EQ(got.words, (std::vector<float>{-30.0f}));
}

// One line per message, written after the answer, the payload as sent.
TEST_F(GameMsg, EveryMessageWritesOneTraceLine) {
  mid->SetMessageHandler(Record);
  plat::trace_capture(true);
  answer = 0;
  TRSendDamage(leaf, 2.5f);
  TRSendObject(leaf, TRMSG_SONARGIFT, root);
  TRSendCarry(leaf, nullptr, 3);
  VKBrick *gone = new VKBrick;
  float w[TROBJ_WORDS];
  VKArgSetObj(w[0], gone);
  delete gone;
  leaf->Message(TRMSG_CONFIG, w);
  TRSendInt(leaf, TRMSG_CARRIED, -4);
  answer = -1;
  TRSend(leaf, TRMSG_CTL0);
  mid->SetMessageHandler(nullptr);
  TRSendVector(root, TRMSG_PUSH, VKVect{1, 0.5f, -2, 0});
  const std::string trace = plat::trace_take();
  plat::trace_capture(false);
  const char *want =
      "game: msg frame 0 'DAMG' to 503 by 502 words 2.5 -> 0\n"
      "game: msg frame 0 5 to 503 by 502 words #501 -> 0\n"
      "game: msg frame 0 23 to 503 by 502 words #0 3 -> 0\n"
      "game: msg frame 0 13 to 503 by 502 words #gone -> 0\n"
      "game: msg frame 0 24 to 503 by 502 words -4 -> 0\n"
      "game: msg frame 0 'CTL0' to 503 by 502 -> -1\n"
      "game: msg frame 0 12 to 501 by none words 1 0.5 -2 -> -1\n";
  EXPECT_NE(trace.find(want), std::string::npos) << trace;
}

// The float payloads of the send helpers go out only when every float
// word is finite: otherwise nothing reaches the handler, the sender gets
// -1 and one line names the code, the target and the word. Finite words of
// any size go out as they are.
TEST_F(GameMsg, FloatPayloadsThatAreNotFiniteAreNotSent) {
  leaf->SetMessageHandler(Record);
  answer = 5;
  plat::trace_capture(true);
  struct Case {
    const char *what;
    int32_t (*send)(VKBrick *);
    int32_t answer;
    const char *said;
  } cases[] = {
      {"amount NaN", [](VKBrick *b) { return TRSendAmount(b, TRMSG_HEAL, NAN); }, -1,
       "game: 'HEAL' to 503 not sent: word 0 is nan in frame 0\n"},
      {"damage infinite", [](VKBrick *b) { return TRSendDamage(b, INFINITY); }, -1,
       "game: 'DAMG' to 503 not sent: word 0 is inf in frame 0\n"},
      {"vector with a NaN z", [](VKBrick *b) { return TRSendVector(b, TRMSG_CURR, VKVect{1, 2, NAN, 0}); }, -1,
       "game: 'CURR' to 503 not sent: word 2 is nan in frame 0\n"},
      {"point with an infinite w", [](VKBrick *b) { return TRSendPoint(b, TRMSG_TURN, VKVect{1, 2, 3, -INFINITY}); },
       -1, "game: 'TURN' to 503 not sent: word 3 is -inf in frame 0\n"},
      {"huge but finite damage", [](VKBrick *b) { return TRSendDamage(b, 3e38f); }, 5, ""},
      {"a vector of sane size", [](VKBrick *b) { return TRSendVector(b, TRMSG_OFFS, VKVect{1, -2, 3, 0}); }, 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int before = got.calls;
    EXPECT_EQ(c.send(leaf), c.answer);
    EXPECT_EQ(got.calls - before, *c.said ? 0 : 1);
    const std::string trace = plat::trace_take();
    if (*c.said) {
      EXPECT_EQ(trace, c.said);
    }
  }
  plat::trace_capture(false);
}

// The first float word (by the layout, within the block) that is not
// finite or above the limit; integer and object words are never looked at.
TEST_F(GameMsg, BadFloatWordFollowsTheLayoutAndTheBlock) {
  float nan4[4] = {NAN, NAN, NAN, NAN};
  float slow[TRSLOW_WORDS] = {0.5f, 0};
  VKArgSetInt(slow[1], 0x7fc00000);  // an int word with a NaN's bits
  float big[TRVEC_WORDS] = {1, 2e6f, 3};
  EXPECT_EQ(TRBadFloatWord(TRMSG_CURR, nan4, FLT_MAX), 0);
  EXPECT_EQ(TRBadFloatWord(TRMSG_SLOW, slow, FLT_MAX), -1);
  EXPECT_EQ(TRBadFloatWord(TRMSG_HDSH, nan4, FLT_MAX), -1);  // one int word
  EXPECT_EQ(TRBadFloatWord(TRMSG_STOP, nan4, FLT_MAX), -1);  // no payload
  EXPECT_EQ(TRBadFloatWord(TRMSG_CURR, nullptr, FLT_MAX), -1);
  EXPECT_EQ(TRBadFloatWord(TRMSG_PUSH, big, FLT_MAX), -1);
  EXPECT_EQ(TRBadFloatWord(TRMSG_PUSH, big, 1e6f), 1);
  EXPECT_EQ(TRBadFloatWord(TRMSG_PUSH, big, 2e6f), -1);  // the limit itself is taken
  // A short block is looked at as far as it goes.
  leaf->SetMessageHandler([](VKBrick *, int32_t code, float *args) {
    return TRBadFloatWord(code, args, 1e6f);
  });
  float shortBig[2] = {1, 1};
  EXPECT_EQ(TRSendBlock(leaf, TRMSG_PUSH, big, 1), -1);
  EXPECT_EQ(TRSendBlock(leaf, TRMSG_PUSH, big, 2), 1);
  EXPECT_EQ(TRSendBlock(leaf, TRMSG_PUSH, shortBig, 2), -1);
}

// A handler that reads its first N words gets the payload only when the
// block holds them: a short block is refused with one line naming the
// reader and counts as no payload (no line for no payload at all); a plain
// send is as long as the code's layout.
TEST_F(GameMsg, PayloadIsGivenOnlyWhenTheBlockHoldsTheWordsRead) {
  static int32_t need = 0;
  static VKBase *who = nullptr;
  static float *seen = nullptr;
  leaf->SetMessageHandler([](VKBrick *, int32_t code, float *args) {
    seen = TRPayload(who, code, args, need);
    return seen ? 1 : 0;
  });
  float w[TRSONR_WORDS] = {};
  plat::trace_capture(true);
  struct Case {
    int32_t code, sent, need;  // sent: -1 a plain send, -2 no payload
    bool reader;               // the leaf names itself as the reader
    int32_t answer;
    const char *said;
  } cases[] = {
      {TRMSG_SONR, 1, 2, true, 0, "game: VKBrick 503: 'SONR' refused: 1 word sent, 2 read in frame 0\n"},
      {TRMSG_SONR, 14, 15, true, 0, "game: VKBrick 503: 'SONR' refused: 14 words sent, 15 read in frame 0\n"},
      {TRMSG_SONR, 0, 1, false, 0, "game: none 0: 'SONR' refused: 0 words sent, 1 read in frame 0\n"},
      {TRMSG_CARRY, 1, 2, true, 0, "game: VKBrick 503: 23 refused: 1 word sent, 2 read in frame 0\n"},
      {TRMSG_SONR, 2, 2, true, 1, ""},
      {TRMSG_SONR, 20, 20, true, 1, ""},
      {TRMSG_SONR, -1, 20, true, 1, ""},
      {TRMSG_HOLD, -1, 17, true, 0, "game: VKBrick 503: 25 refused: 16 words sent, 17 read in frame 0\n"},
      {TRMSG_STOP, -1, 1, true, 0, "game: VKBrick 503: 'STOP' refused: 0 words sent, 1 read in frame 0\n"},
      {TRMSG_SONR, -2, 1, true, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(TRMsgName(c.code)) + " " + std::to_string(c.sent) + " of " + std::to_string(c.need));
    need = c.need;
    who = c.reader ? leaf : nullptr;
    seen = nullptr;
    const int32_t a = c.sent == -2 ? leaf->Message(c.code, nullptr)
                      : c.sent == -1 ? leaf->Message(c.code, w)
                                     : TRSendBlock(leaf, c.code, w, c.sent);
    EXPECT_EQ(a, c.answer);
    EXPECT_EQ(seen, c.answer ? w : nullptr);
    // The trace but its message lines.
    std::string said, trace = plat::trace_take();
    for (size_t at = 0, end; at < trace.size(); at = end + 1) {
      end = trace.find('\n', at);
      if (end == std::string::npos) end = trace.size();
      if (trace.compare(at, 10, "game: msg ") != 0) said += trace.substr(at, end - at + 1);
    }
    EXPECT_EQ(said, c.said);
  }
  plat::trace_capture(false);
}

// The power sonar: 'SONR' with type 1, read only from a block that holds
// the type word.
TEST_F(GameMsg, PowerSonarNeedsTheTypeWord) {
  leaf->SetMessageHandler([](VKBrick *b, int32_t code, float *args) { return TRPowerSonar(b, code, args) ? 1 : 0; });
  float w[TRSONR_WORDS] = {};
  VKArgSetInt(w[TRSONR_TYPE], 1);
  EXPECT_EQ(leaf->Message(TRMSG_SONR, w), 1);
  EXPECT_EQ(TRSendBlock(leaf, TRMSG_SONR, w, 2), 1);
  EXPECT_EQ(TRSendBlock(leaf, TRMSG_SONR, w, 1), 0);
  EXPECT_EQ(leaf->Message(TRMSG_SONR, nullptr), 0);
  EXPECT_EQ(leaf->Message(TRMSG_CHRG, w), 0);
  VKArgSetInt(w[TRSONR_TYPE], 9);  // the type's other bits make no power sonar
  EXPECT_EQ(leaf->Message(TRMSG_SONR, w), 0);
}

}  // namespace

}  // namespace gamemsg_test
}  // namespace
