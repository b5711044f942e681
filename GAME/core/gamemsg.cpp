// The game's brick messages: payload sizes, the collision record and the
// matrix as words, the send helpers and the message trace.
#include "GAME/core/gamemsg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelflow.h"
#include "GAME/player/player.h"
#include "VK/diag.h"
#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "platform/ee/trace.h"

// --- payload kinds ----------------------------------------------------------------------

namespace {

// The kind of each payload word of a code, one letter a word: f a float,
// i an integer, o an object (handle). Empty: no payload.
const std::string &Layout(int32_t code) {
  // The length of each string is also the payload size that TRMsgWords reports, while its letters
  // steer the float check and the trace. A string must therefore agree, word for word, with the
  // block its send helper builds.
  static const std::string none, f1 = "f", i1 = "i", o1 = "o", vec(TRVEC_WORDS, 'f'), point(TRPOINT_WORDS, 'f'),
      carry = "oi", matrix(TRMATRIX_WORDS, 'f'), slow = "fi", pull(TRPULL_WORDS, 'f'),
      sonar = "fioo" + std::string(TRMATRIX_WORDS, 'f'), charge = "ffffiooi", coli = [] {
        // A collision block is eight words about the contact, then the attack side and the sensor
        // side. Each side opens with four objects, a float and three integers, and floats fill it
        // up to TRCOLI_SIDE.
        std::string side = "oooofiii" + std::string(TRCOLI_SIDE - 8, 'f');
        return std::string("iifiifii") + side + side;
      }();
  static const std::string dozer = "offffffiiiiiffff";
  switch (code) {
    case TRMSG_DOZER: return dozer;
    case TRMSG_SONR: return sonar;
    case TRMSG_CHRG: return charge;
    case TRMSG_TOUCH: return coli;
    case TRMSG_DAMG: case TRMSG_HEAL: case TRMSG_AIRF: case TRMSG_POON: case TRMSG_ROCK: case TRMSG_MOBI:
    case TRMSG_FIELD: case TRMSG_SETTING:
      return f1;
    case TRMSG_HDSH: case TRMSG_SDSH: case TRMSG_CARRIED: case TRMSG_TREMBO:
      return i1;
    case TRMSG_SONARGIFT: case TRMSG_TOUCHGIFT: case TRMSG_CHARGEGIFT: case TRMSG_CONFIG:
      return o1;
    case TRMSG_PUSH: case TRMSG_STEER: case TRMSG_CURR: case TRMSG_OFFS: case TRMSG_JUMPBEND:
      return vec;
    case TRMSG_TURN: case TRMSG_DRAG: case TRMSG_TARG:
      return point;
    case TRMSG_CARRY: return carry;
    case TRMSG_HOLD: return matrix;
    case TRMSG_SLOW: return slow;
    case TRMSG_PULL: return pull;
    case TRMSG_RUMBLE: {
      static const std::string rumble(TRRUMBLE_WORDS, 'i');
      return rumble;
    }
    // A code not listed above counts as having no payload, so its size is 0.
    default: return none;
  }
}

}  // namespace

int32_t TRMsgWords(int32_t code) { return (int32_t)Layout(code).size(); }

// Returns the index of the first float word that is not a number or whose magnitude exceeds the
// limit, or -1 if there is none. Integer and object words are skipped, because their bits mean
// nothing as floats.
int32_t TRBadFloatWord(int32_t code, const float *args, float limit) {
  const std::string &kinds = Layout(code);
  // A block sent through TRSendBlock may be shorter than its layout, so the scan stops at
  // whichever ends first. A null block has 0 words and gives -1.
  const int32_t n = std::min(TRBlockWords(code, args), (int32_t)kinds.size());
  for (int32_t i = 0; i < n; i++)
    if (kinds[(size_t)i] == 'f' && !(std::fabs(args[i]) <= limit)) return i;
  return -1;
}

// The text lives in one static buffer that the next call overwrites, so a caller that needs it for
// longer must copy it, as TraceTap does.
const char *TRMsgName(int32_t code) {
  static char text[16];
  char c[4];
  bool printable = true;
  for (int i = 0; i < 4; i++) {
    // The bytes are taken from the highest down: 0x41424344 prints as 'ABCD', while 7 has
    // unprintable bytes and prints as the decimal 7.
    c[i] = (char)((uint32_t)code >> (24 - 8 * i));
    printable = printable && c[i] >= 32 && c[i] <= 126;
  }
  if (printable)
    std::snprintf(text, sizeof text, "'%c%c%c%c'", c[0], c[1], c[2], c[3]);
  else
    std::snprintf(text, sizeof text, "%d", (int)code);
  return text;
}

// --- the collision record as words ------------------------------------------------------

namespace {
void PutVect(float *w, const VKVect &v) {
  w[0] = v.x;
  w[1] = v.y;
  w[2] = v.z;
  w[3] = v.w;
}

VKVect GetVect(const float *w) { return VKVect{w[0], w[1], w[2], w[3]}; }

void SideToWords(const VKColiSide &s, float *w) {
  // The block is zeroed first so that words without a field of their own are sent as 0 and not as
  // leftover stack contents.
  for (int i = 0; i < TRCOLI_SIDE; i++) w[i] = 0;
  VKArgSetObj(w[TRCOLI_BRICK], s.brick);
  VKArgSetObj(w[TRCOLI_ROOT], s.root);
  VKArgSetObj(w[TRCOLI_PRIM], s.prim);
  VKArgSetObj(w[TRCOLI_HANDLER], s.handler);
  w[TRCOLI_MASS] = s.mass;
  VKArgSetInt(w[TRCOLI_STATE], s.state);
  PutVect(w + TRCOLI_MOVE, s.move);
  PutVect(w + TRCOLI_CORI, s.cori);
  PutVect(w + TRCOLI_RORI, s.rori);
  PutVect(w + TRCOLI_CPOS, s.cpos);
  PutVect(w + TRCOLI_CNORM, s.cnorm);
  PutVect(w + TRCOLI_SPEED, s.speed);
  PutVect(w + TRCOLI_SPIN, s.spin);
}

void SideFromWords(const float *w, VKColiSide &s) {
  // Objects travel as handle words and are looked up again here, each with the factory type that
  // the cast after it relies on.
  s.brick = static_cast<VKBrick *>(VKArgGetObj(w[TRCOLI_BRICK], VKBrick::Factory()->m_nType));
  s.root = static_cast<VKBrick *>(VKArgGetObj(w[TRCOLI_ROOT], VKBrick::Factory()->m_nType));
  s.prim = static_cast<VKPrim *>(VKArgGetObj(w[TRCOLI_PRIM], VKPrimFactoryInstance.m_nType));
  s.handler = static_cast<VKAct *>(VKArgGetObj(w[TRCOLI_HANDLER], VKActFactoryInstance.m_nType));
  s.mass = w[TRCOLI_MASS];
  s.state = VKArgGetInt(w[TRCOLI_STATE]);
  s.move = GetVect(w + TRCOLI_MOVE);
  s.cori = GetVect(w + TRCOLI_CORI);
  s.rori = GetVect(w + TRCOLI_RORI);
  s.cpos = GetVect(w + TRCOLI_CPOS);
  s.cnorm = GetVect(w + TRCOLI_CNORM);
  s.speed = GetVect(w + TRCOLI_SPEED);
  s.spin = GetVect(w + TRCOLI_SPIN);
}
}  // namespace

void TRColiToWords(const VKColiInfo &ci, float *w) {
  // Only the words before the attack side are cleared here, since SideToWords clears each side
  // itself.
  for (int i = 0; i < TRCOLI_ATTACK; i++) w[i] = 0;
  VKArgSetInt(w[TRCOLI_FLAGS], ci.flags);
  VKArgSetInt(w[TRCOLI_GROUP], ci.common_group);
  w[TRCOLI_TIME] = ci.time;
  VKArgSetInt(w[TRCOLI_MATERIAL], ci.material_type);
  VKArgSetInt(w[TRCOLI_TRIANGLE], ci.triangle_num);
  w[TRCOLI_SECTION] = ci.section_rate;
  // ci.my points into the sender's record and would mean nothing to the receiver, so it goes as 0
  // for the attack side, 1 for the sensor side and -1 for neither.
  VKArgSetInt(w[TRCOLI_MY], ci.my == &ci.attack ? 0 : ci.my == &ci.sensor ? 1 : -1);
  SideToWords(ci.attack, w + TRCOLI_ATTACK);
  SideToWords(ci.sensor, w + TRCOLI_SENSOR);
}

void TRColiFromWords(const float *w, VKColiInfo &ci) {
  ci.flags = VKArgGetInt(w[TRCOLI_FLAGS]);
  ci.common_group = VKArgGetInt(w[TRCOLI_GROUP]);
  ci.time = w[TRCOLI_TIME];
  ci.material_type = VKArgGetInt(w[TRCOLI_MATERIAL]);
  ci.triangle_num = VKArgGetInt(w[TRCOLI_TRIANGLE]);
  ci.section_rate = w[TRCOLI_SECTION];
  SideFromWords(w + TRCOLI_ATTACK, ci.attack);
  SideFromWords(w + TRCOLI_SENSOR, ci.sensor);
  // The side number becomes pointers into the receiver's own ci, and other is derived as the
  // opposite side. A value other than 0 or 1 leaves both null.
  int32_t my = VKArgGetInt(w[TRCOLI_MY]);
  ci.my = my == 0 ? &ci.attack : my == 1 ? &ci.sensor : nullptr;
  ci.other = my == 0 ? &ci.sensor : my == 1 ? &ci.attack : nullptr;
}

void MatrixToWords(const VKMatrix &m, float w[16]) {
  // The rows go in the order vx, vy, vz, t, so the translation takes words 12 to 15. WordsToMatrix
  // must keep the same order.
  const VKVect *rows[4] = {&m.vx, &m.vy, &m.vz, &m.t};
  for (int r = 0; r < 4; r++) PutVect(w + r * 4, *rows[r]);
}

void WordsToMatrix(const float w[16], VKMatrix &m) {
  VKVect *rows[4] = {&m.vx, &m.vy, &m.vz, &m.t};
  for (int r = 0; r < 4; r++) *rows[r] = GetVect(w + r * 4);
}

// --- send helpers -----------------------------------------------------------------------

int32_t TRSend(VKBrick *to, int32_t code) { return to ? to->Message(code, nullptr) : -1; }

// With no player the null receiver makes TRSend answer -1.
int32_t TRSendPlayer(int32_t code) { return TRSend(trZuvo, code); }

namespace {
// A payload of floats goes out only when every float word is a finite
// number: a value that a level property or a sum made NaN or infinite
// would stay for ever in whatever the receiver keeps. A payload that is
// not sent says so and answers -1.
int32_t SendFinite(VKBrick *to, int32_t code, float *w) {
  if (!to) return -1;
  // The scan covers as many words as the layout of the code names, so w must be at least that
  // long. FLT_MAX as the limit lets any finite value through.
  const int32_t bad = TRBadFloatWord(code, w, FLT_MAX);
  if (bad >= 0) {
    TRTrace("%s to %d not sent: word %d is %g", TRMsgName(code), (int)to->GetID(), (int)bad, (double)w[bad]);
    return -1;
  }
  return to->Message(code, w);
}
}  // namespace

// The code must be one whose layout fits in TRAMOUNT_WORDS, because SendFinite reads the array by
// that layout.
int32_t TRSendAmount(VKBrick *to, int32_t code, float amount) {
  float w[TRAMOUNT_WORDS] = {amount};
  return SendFinite(to, code, w);
}

int32_t TRSendDamage(VKBrick *to, float damage) { return TRSendAmount(to, TRMSG_DAMG, damage); }

int32_t TRSendInt(VKBrick *to, int32_t code, int32_t value) {
  float w[TRINT_WORDS];
  // The integer is stored through VKArgSetInt, and the receiver has to read it back with
  // VKArgGetInt and not as a float value.
  VKArgSetInt(w[0], value);
  return to ? to->Message(code, w) : -1;
}

int32_t TRSendObject(VKBrick *to, int32_t code, VKBase *obj) {
  float w[TROBJ_WORDS];
  VKArgSetObj(w[0], obj);
  return to ? to->Message(code, w) : -1;
}

int32_t TRSendVector(VKBrick *to, int32_t code, const VKVect &v) {
  // Only x, y and z are sent here, while TRSendPoint also carries w. The code has to match the
  // helper, since the two payloads differ in length.
  float w[TRVEC_WORDS] = {v.x, v.y, v.z};
  return SendFinite(to, code, w);
}

int32_t TRSendPoint(VKBrick *to, int32_t code, const VKVect &p) {
  float w[TRPOINT_WORDS] = {p.x, p.y, p.z, p.w};
  return SendFinite(to, code, w);
}

int32_t TRSendSonar(VKBrick *to, float power, int32_t type, VKBase *shooter, VKBase *struck,
                    const VKMatrix &pulse) {
  // The words set below follow the sonar layout: power, type, shooter, struck object, then the 16
  // floats of the pulse matrix.
  float w[TRSONR_WORDS] = {};
  w[TRSONR_POWER] = power;
  VKArgSetInt(w[TRSONR_TYPE], type);
  VKArgSetObj(w[TRSONR_SHOOTER], shooter);
  VKArgSetObj(w[TRSONR_TARGET], struck);
  MatrixToWords(pulse, w + TRSONR_MATRIX);
  return to ? to->Message(TRMSG_SONR, w) : -1;
}

int32_t TRSendCharge(VKBrick *to, const VKVect &charge, VKBrick *player, VKBrick *struck) {
  // The layout opens with four floats and the charge supplies three, so a word that is not set
  // below keeps the 0 given here.
  float w[TRCHRG_WORDS] = {};
  w[TRCHRG_VECTOR] = charge.x;
  w[TRCHRG_VECTOR + 1] = charge.y;
  w[TRCHRG_VECTOR + 2] = charge.z;
  VKArgSetInt(w[TRCHRG_PLAYER_FLAG], 1);
  VKArgSetObj(w[TRCHRG_PLAYER], player);
  VKArgSetObj(w[TRCHRG_TARGET], struck);
  VKArgSetInt(w[TRCHRG_ZERO], 0);
  return to ? to->Message(TRMSG_CHRG, w) : -1;
}

int32_t TRSendCollision(VKBrick *to, const VKColiInfo &ci) {
  float w[TRCOLI_WORDS];
  TRColiToWords(ci, w);
  return to ? to->Message(TRMSG_TOUCH, w) : -1;
}

int32_t TRSendCarry(VKBrick *to, VKModel *model, int32_t counter) {
  float w[TRCARRY_WORDS];
  VKArgSetObj(w[TRCARRY_MODEL], model);
  VKArgSetInt(w[TRCARRY_COUNTER], counter);
  return to ? to->Message(TRMSG_CARRY, w) : -1;
}

int32_t TRSendHold(VKBrick *to, const VKMatrix &owner) {
  float w[TRMATRIX_WORDS];
  MatrixToWords(owner, w);
  return to ? to->Message(TRMSG_HOLD, w) : -1;
}

int32_t TRSendRumble(VKBrick *to, const int32_t words[TRRUMBLE_WORDS]) {
  float w[TRRUMBLE_WORDS];
  // The words go through VKArgSetInt one by one, because a plain assignment would convert their
  // values to float.
  for (int i = 0; i < TRRUMBLE_WORDS; i++) VKArgSetInt(w[i], words[i]);
  return to ? to->Message(TRMSG_RUMBLE, w) : -1;
}

// --- the message trace ------------------------------------------------------------------

namespace {

// The payload as the trace shows it, read before the handler may change it.
std::string Words(int32_t code, const float *args) {
  if (!args) return "";
  const std::string &kinds = Layout(code);
  if (kinds.empty()) return "";
  // A short block is reported by its count alone, which keeps the loop below from reading past its
  // end.
  const int32_t given = TRBlockWords(code, args);
  if (given < (int32_t)kinds.size()) return " short " + std::to_string(given);
  std::string out = " words";
  char w[48];
  for (size_t i = 0; i < kinds.size(); i++) {
    if (kinds[i] == 'i') {
      std::snprintf(w, sizeof w, " %d", (int)VKArgGetInt(args[i]));
    } else if (kinds[i] == 'o') {
      // A handle that no longer leads to an object prints as #gone, while a word that was 0 from
      // the start prints as #0.
      VKBase *o = VKArgGetObj(args[i]);
      if (o)
        std::snprintf(w, sizeof w, " #%d", (int)o->GetID());
      else
        std::snprintf(w, sizeof w, " %s", VKArgGetInt(args[i]) ? "#gone" : "#0");
    } else {
      std::snprintf(w, sizeof w, " %g", (double)args[i]);
    }
    out += w;
  }
  return out;
}

int32_t TraceTap(VKBrick *target, VKBrick *holder, int32_t code, float *args) {
  // The tap delivers the message itself, so each path must call the holder's handler exactly once.
  // Without a holder the answer is -1.
  if (!plat::trace_on()) return holder ? holder->m_MsgHnd(holder, code, args) : -1;
  // Frame, ids, payload and name are taken before the handler runs, as it may change the
  // arguments, remove the target or send messages that reuse the name buffer. The line is written
  // afterwards, so messages sent from inside the handler appear above it.
  const int frame = TRExecFrame();
  const int to = (int)target->GetID(), by = holder ? (int)holder->GetID() : 0;
  const std::string words = Words(code, args);
  const std::string name = TRMsgName(code);
  const int32_t answer = holder ? holder->m_MsgHnd(holder, code, args) : -1;
  if (holder)
    GameTrace("msg frame %d %s to %d by %d%s -> %d", frame, name.c_str(), to, by, words.c_str(), (int)answer);
  else
    GameTrace("msg frame %d %s to %d by none%s -> %d", frame, name.c_str(), to, words.c_str(), (int)answer);
  return answer;
}

}  // namespace

void TRMsgTraceInstall() { VKBrick::m_MsgTap = TraceTap; }

// The block being delivered by TRSendBlock (the innermost one).
static const float *shortBlock = nullptr;
// TRBlockWords recognises the block by its address, so the pointer and its word count must be set
// and restored together.
static int32_t shortBlockWords = 0;

int32_t TRSendBlock(VKBrick *to, int32_t code, float *words, int32_t n) {
  if (!to) return -1;
  // The outer block is kept because a handler may send a block of its own. If a 3-word delivery
  // triggers a 1-word one, the count is 1 during the inner call and 3 again after it.
  const float *outer = shortBlock;
  const int32_t outerWords = shortBlockWords;
  shortBlock = words;
  // A null block or a negative count is recorded as 0 words.
  shortBlockWords = words ? (n > 0 ? n : 0) : 0;
  const int32_t answer = to->Message(code, words);
  shortBlock = outer;
  shortBlockWords = outerWords;
  return answer;
}

// A block in delivery by TRSendBlock has its recorded count. Any other payload is taken to be as
// long as its layout, which the send helpers above must therefore fill completely.
int32_t TRBlockWords(int32_t code, const float *args) {
  if (!args) return 0;
  if (args == shortBlock) return shortBlockWords;
  return TRMsgWords(code);
}

int32_t TRMsgBlockWords(const float *args) {
  if (!args) return 0;
  // Here -1 means that no length was recorded for this payload, which is different from a block of
  // 0 words.
  return args == shortBlock ? shortBlockWords : -1;
}

// A handler calls this before reading its words and gives up on null. If 2 words are needed and 1
// was sent, the refusal is traced, but a null payload is refused without a trace. Extra words are
// accepted.
float *TRPayload(VKBase *who, int32_t code, float *args, int32_t need) {
  if (!args) return nullptr;
  const int32_t given = TRBlockWords(code, args);
  if (given >= need) return args;
  const char *cls = who ? who->GetBaseFactory()->GetClassName() : nullptr;
  TRTrace("%s %d: %s refused: %d word%s sent, %d read", cls ? cls : "none", who ? (int)who->GetID() : 0,
          TRMsgName(code), (int)given, given == 1 ? "" : "s", (int)need);
  return nullptr;
}

bool TRPowerSonar(VKBase *who, int32_t code, float *args) {
  if (code != TRMSG_SONR) return false;
  // The type word must be present, so the block needs TRSONR_TYPE + 1 words. A shorter one answers
  // false, as does a type other than 1.
  const float *w = TRPayload(who, code, args, TRSONR_TYPE + 1);
  return w && VKArgGetInt(w[TRSONR_TYPE]) == 1;
}
