// The brick messages of the game: every message code, the word layout of
// every payload and one send helper per payload. No other file defines a
// code (tests/GAME/core/gamemsg_test.cpp scans the game's sources for one).
//
// A message is a 32-bit code and an array of 32-bit words
// (VKBrick::Message). The receiver reads the words by position: a float
// stays a float, an integer is the word's bit pattern (VKArgSetInt), and an
// object travels as its handle (VKArgSetObj, VK/vkhandle.h), resolved with a
// checked lookup by the receiver; no word ever holds a pointer.
//
// Routing: VKBrick::Message calls the first handler it meets on the way from
// the target brick up through its parents, hands it the brick that holds the
// handler, and returns that handler's result to the sender unchanged. 0 is
// "handled", -1 "not handled" (also when no brick on the way has a handler);
// -1 does not pass the message on to the parents.
//
// Payloads (word positions below):
//  - 'SONR' (a sonar pulse hit a brick), TRSONR_WORDS: power (float), sonar
//    type (int; 1 power sonar, bit 0x8 asks the target to answer the
//    shooter), the shooter, the brick hit, the pulse's world matrix (rows x,
//    y, z, position: words 12..14 the travel axis, 16..18 the position).
//    Scripts send it without payload to start a talk.
//  - 'CHRG' (the charging player hit a brick), TRCHRG_WORDS: the charge
//    vector (the player's forward axis times its speed), a zero word, the int
//    1, the player brick, the brick hit, the int 0. The player reads the
//    answer: TRCHRG_STOP, TRCHRG_STILL, TRCHRG_STOPLIMIT.
//  - 3 (the player touched a creature): the collision record, TRCOLI_WORDS.
//  - one float (TRAMOUNT_WORDS): 'DAMG' the damage units, 'HEAL', 'AIRF'
//    (negative takes air away), 'POON', 'ROCK', 'MOBI', 33 the strength of a
//    distance field, 19 a crystal-stage device's setting.
//  - one int (TRINT_WORDS): 'HDSH'/'SDSH' the fade, 24 the sonar group
//    asked about, 32 the accessory request's value.
//  - one object (TROBJ_WORDS): 5, 6, 7 the gift; 13 the tuning brick;
//    'ROCK' to a shell of the crystal-core stage the struck panel (the trace
//    shows that word as the float of 'ROCK').
//  - a vector of three floats (TRVEC_WORDS): 12 a push, 18 a scripted
//    stick input, 'CURR' a current, 'OFFS' a world offset, 8 the body bend.
//  - a point of four floats (TRPOINT_WORDS): 'TURN', 'DRAG', 'TARG'.
//  - 23 (into the mouth), TRCARRY_WORDS: the model, the carry counter (int).
//  - 25 (the sonar held on a target after a double press), TRMATRIX_WORDS:
//    the cone owner's world matrix (words 8..10 its forward axis, 12..14 its
//    position).
//  - 16, TRSLOW_WORDS: the velocity factor (float), frames without
//    acceleration (int). 'PULL', TRPULL_WORDS: a point of four floats and
//    the pull's rate.
//  - 4 (the dozer asks a container), TRDOZER_WORDS: the container, its
//    model's box, its slide axes (ints), the dozer's axis in words 12..15;
//    sent with TRSendBlock, so the container can tell a short block.
//  - every other code has no payload.
#pragma once
#include <cstdint>

#include "VK/vkcoli.h"
#include "VK/vkrender.h"  // VKFourCC

class VKBase;
class VKBrick;
class VKModel;
struct VKMatrix;
struct VKVect;

// --- codes ------------------------------------------------------------------------------

// Four-character codes, first character in the high byte.
constexpr int32_t TRMSG_AIN0 = VKFourCC("AIN0"), TRMSG_AIN1 = VKFourCC("AIN1"), TRMSG_AIRF = VKFourCC("AIRF"),
                  TRMSG_CHIR = VKFourCC("CHIR"), TRMSG_CHRG = VKFourCC("CHRG"), TRMSG_COL0 = VKFourCC("COL0"),
                  TRMSG_COL1 = VKFourCC("COL1"), TRMSG_CTL0 = VKFourCC("CTL0"), TRMSG_CTL1 = VKFourCC("CTL1"),
                  TRMSG_CURR = VKFourCC("CURR"), TRMSG_DAMG = VKFourCC("DAMG"), TRMSG_DIEM = VKFourCC("DIEM"),
                  TRMSG_DRAG = VKFourCC("DRAG"), TRMSG_HDSH = VKFourCC("HDSH"), TRMSG_HEAL = VKFourCC("HEAL"),
                  TRMSG_IDL0 = VKFourCC("IDL0"), TRMSG_IDL1 = VKFourCC("IDL1"), TRMSG_MOBI = VKFourCC("MOBI"),
                  TRMSG_OFFS = VKFourCC("OFFS"), TRMSG_POON = VKFourCC("POON"), TRMSG_PULL = VKFourCC("PULL"),
                  TRMSG_REDY = VKFourCC("REDY"), TRMSG_REWA = VKFourCC("REWA"), TRMSG_ROCK = VKFourCC("ROCK"),
                  TRMSG_SDSH = VKFourCC("SDSH"), TRMSG_SMV0 = VKFourCC("SMV0"), TRMSG_SMV1 = VKFourCC("SMV1"),
                  TRMSG_SONR = VKFourCC("SONR"), TRMSG_STOP = VKFourCC("STOP"), TRMSG_TARG = VKFourCC("TARG"),
                  TRMSG_TURN = VKFourCC("TURN");

// Integer codes.
enum : int32_t {
  TRMSG_TOUCH = 3,         // the player touched a creature: the collision record
  TRMSG_DOZER = 4,         // the dozer asks a container: TRDOZER_WORDS words; answer 0 free, 2 blocked
  TRMSG_SONARGIFT = 5,     // a sonar pulse hit a gift
  TRMSG_TOUCHGIFT = 6,     // the player touched a gift
  TRMSG_CHARGEGIFT = 7,    // ... while charging
  TRMSG_JUMPBEND = 8,      // ease the player's body bend toward a vector
  TRMSG_ANSWER = 9,        // a creature answers the sonar that hit it
  TRMSG_WAKE = 10,         // wake the dozer (no payload)
  TRMSG_PATHEND = 11,      // a spline mover reached the end of its path
  TRMSG_PUSH = 12,         // a vector added to the player's push
  TRMSG_CONFIG = 13,       // the player's tuning brick
  TRMSG_BEAMED = 14,       // an energy beam crosses a crystal (no payload)
  TRMSG_REMOVE = 15,       // a crystal-stage device is to go (no payload)
  TRMSG_LIANFADE = 15,     // the detention liana fades away (no payload)
  TRMSG_SLOW = 16,         // scale the player's velocity, hold acceleration
  TRMSG_LEVEL = 17,        // stop: the player levels out, frames without steering
  TRMSG_STEER = 18,        // scripted stick input
  TRMSG_SETTING = 19,      // a crystal-stage device's setting: a crystal's braking (-1 release), the pull switch
  TRMSG_TAKE = 20,         // control taken (the player; a lift's pilot)
  TRMSG_GIVE = 21,         // control given back
  TRMSG_GATE = 22,
  TRMSG_CARRY = 23,        // into the mouth: the model and the counter
  TRMSG_CARRIED = 24,      // is the carried object of this sonar group: -3 yes, 0 no
  TRMSG_HOLD = 25,         // the sonar held on one target after a double press
  TRMSG_MOUTH = 27,        // is the mouth full: 1 yes, 0 no
  TRMSG_SHIELDHIT = 30,    // a barrier was touched: to the accessory brick (no payload)
  TRMSG_RUMBLE = 31,       // a rumble request to the accessory brick: four ints
  TRMSG_TREMBO = 32,       // a request to the accessory brick
  TRMSG_FIELD = 33,        // the strength of a distance field
  TRMSG_SHOTSWAP = 34,     // a worm foe swaps its normal and alternate shot (no payload)
};

// --- payload layouts --------------------------------------------------------------------

// 'SONR'.
enum : int32_t { TRSONR_POWER = 0, TRSONR_TYPE = 1, TRSONR_SHOOTER = 2, TRSONR_TARGET = 3, TRSONR_MATRIX = 4,
                 TRSONR_WORDS = 20 };
// 'CHRG', and the answers the charging player reads.
enum : int32_t { TRCHRG_VECTOR = 0, TRCHRG_PLAYER_FLAG = 4, TRCHRG_PLAYER = 5, TRCHRG_TARGET = 6, TRCHRG_ZERO = 7,
                 TRCHRG_WORDS = 8 };
enum : int32_t { TRCHRG_STOP = 1, TRCHRG_STILL = 26, TRCHRG_STOPLIMIT = 35 };
// One float, one int or one object in word 0.
enum : int32_t { TRAMOUNT_WORDS = 1, TRINT_WORDS = 1, TROBJ_WORDS = 1 };
// A vector (x, y, z) and a point (x, y, z, w).
enum : int32_t { TRVEC_WORDS = 3, TRPOINT_WORDS = 4 };
// 23.
enum : int32_t { TRCARRY_MODEL = 0, TRCARRY_COUNTER = 1, TRCARRY_WORDS = 2 };
// A world matrix: rows x, y, z, position, four words each.
enum : int32_t { TRMATRIX_X = 0, TRMATRIX_Y = 4, TRMATRIX_Z = 8, TRMATRIX_POS = 12, TRMATRIX_WORDS = 16 };
// 31: four ints (0, a, b, 1 from the heart).
enum : int32_t { TRRUMBLE_WORDS = 4 };
// 16 and 'PULL'.
enum : int32_t { TRSLOW_FACTOR = 0, TRSLOW_FRAMES = 1, TRSLOW_WORDS = 2 };
enum : int32_t { TRPULL_POINT = 0, TRPULL_RATE = 4, TRPULL_WORDS = 5 };
// 4: the container (object), its model's box (min x y z, max x y z), slides
// along x (int), along z (int), three zero words, the dozer's axis (x y z w).
enum : int32_t { TRDOZER_CONT = 0, TRDOZER_BOX = 1, TRDOZER_XMOV = 7, TRDOZER_ZMOV = 8, TRDOZER_VD = 12,
                 TRDOZER_WORDS = 16 };

// The collision record as message words, one layout for every receiver:
//   0 flags (int), 1 common group (int), 2 time, 3 material type (int),
//   4 triangle number (int), 5 section rate, 6 which side is the
//   receiver's own (int: 0 attack, 1 sensor, -1 none), 7 zero,
//   then the attack side and the sensor side, TRCOLI_SIDE words each:
//   +0 brick, +1 root, +2 prim, +3 handler act (handles), +4 mass,
//   +5 motion state (int), +6 +7 zero, then seven vectors of four words:
//   +8 move, +12 brick origin, +16 root origin, +20 contact point,
//   +24 contact normal, +28 speed, +32 spin.
enum : int32_t {
  TRCOLI_FLAGS = 0, TRCOLI_GROUP = 1, TRCOLI_TIME = 2, TRCOLI_MATERIAL = 3, TRCOLI_TRIANGLE = 4,
  TRCOLI_SECTION = 5, TRCOLI_MY = 6,
  TRCOLI_ATTACK = 8, TRCOLI_SIDE = 36, TRCOLI_SENSOR = TRCOLI_ATTACK + TRCOLI_SIDE,
  TRCOLI_WORDS = TRCOLI_SENSOR + TRCOLI_SIDE,
  // Offsets inside a side.
  TRCOLI_BRICK = 0, TRCOLI_ROOT = 1, TRCOLI_PRIM = 2, TRCOLI_HANDLER = 3, TRCOLI_MASS = 4, TRCOLI_STATE = 5,
  TRCOLI_MOVE = 8, TRCOLI_CORI = 12, TRCOLI_RORI = 16, TRCOLI_CPOS = 20, TRCOLI_CNORM = 24, TRCOLI_SPEED = 28,
  TRCOLI_SPIN = 32,
};

// The number of words the game's senders write for a code (0: no payload).
int32_t TRMsgWords(int32_t code);
// The first float word (by the code's layout, among the words the block
// holds: TRBlockWords) that is not a finite number or whose size is above
// `limit` (FLT_MAX: every finite word passes); -1 when there is none (also
// for no payload).
int32_t TRBadFloatWord(int32_t code, const float *args, float limit);
// The code as the trace shows it: 'SONR' for a four-character code, the
// number otherwise; the text stays valid until the next call.
const char *TRMsgName(int32_t code);

// --- payload words ----------------------------------------------------------------------

// The collision record written into TRCOLI_WORDS words.
void TRColiToWords(const VKColiInfo &ci, float *words);
// The record read back: objects that no longer live (or are not of their
// class) come back null. `my` and `other` point into the record.
void TRColiFromWords(const float *words, VKColiInfo &ci);
// A matrix as TRMATRIX_WORDS words (also the stored form of "ZUVOPos" and
// "ChkPntPos") and back.
void MatrixToWords(const VKMatrix &m, float w[16]);
void WordsToMatrix(const float w[16], VKMatrix &m);

// --- send helpers -----------------------------------------------------------------------
// Each sends one payload to `to` and returns the handler's answer; -1 when
// `to` is null. The player brick (trZuvo) is the target of TRSendPlayer.
// TRSendAmount, TRSendDamage, TRSendVector and TRSendPoint send nothing
// when a float word is not a finite number: one line
//   game: 'CODE' to ID not sent: word N is VALUE in frame F
// and the answer -1.

int32_t TRSend(VKBrick *to, int32_t code);
int32_t TRSendPlayer(int32_t code);
int32_t TRSendAmount(VKBrick *to, int32_t code, float amount);
int32_t TRSendDamage(VKBrick *to, float damage);
int32_t TRSendInt(VKBrick *to, int32_t code, int32_t value);
int32_t TRSendObject(VKBrick *to, int32_t code, VKBase *obj);
int32_t TRSendVector(VKBrick *to, int32_t code, const VKVect &v);
int32_t TRSendPoint(VKBrick *to, int32_t code, const VKVect &p);
int32_t TRSendSonar(VKBrick *to, float power, int32_t type, VKBase *shooter, VKBase *struck,
                    const VKMatrix &pulse);
int32_t TRSendCharge(VKBrick *to, const VKVect &charge, VKBrick *player, VKBrick *struck);
int32_t TRSendCollision(VKBrick *to, const VKColiInfo &ci);
int32_t TRSendCarry(VKBrick *to, VKModel *model, int32_t counter);
int32_t TRSendHold(VKBrick *to, const VKMatrix &owner);
int32_t TRSendRumble(VKBrick *to, const int32_t words[TRRUMBLE_WORDS]);

// --- blocks shorter than their layout ---------------------------------------------------
// A sender that has fewer words than the code's layout sends them with
// TRSendBlock (`n` words). While that block is delivered, TRBlockWords
// gives its count for that very array; for any other array it is the
// layout's TRMsgWords, and 0 for no array. Handlers that read words by
// position ask it first (a block too short counts as no payload), and the
// message trace writes " short N" in place of the words of a short block.
int32_t TRSendBlock(VKBrick *to, int32_t code, float *words, int32_t n);
int32_t TRBlockWords(int32_t code, const float *args);
// The same count without a layout to fall back on: the size of a block
// sent by TRSendBlock, -1 for a block of unknown size (a plain send), 0 for
// no block.
int32_t TRMsgBlockWords(const float *args);
// The payload for a handler that reads its first `need` words: `args` when
// the block holds them (TRBlockWords), else null, so that a block too short
// counts as no payload. A short block (not a missing one) writes one line
//   game: CLASS ID: 'CODE' refused: N words sent, NEED read in frame F
// naming `who` (the act or brick that reads it; "none 0" for null).
float *TRPayload(VKBase *who, int32_t code, float *args, int32_t need);
// A power sonar: 'SONR' whose block holds the sonar type and the type is 1
// (a shorter block is refused as TRPayload refuses it).
bool TRPowerSonar(VKBase *who, int32_t code, float *args);

// --- the message trace ------------------------------------------------------------------
// While the trace is on, every brick message writes one line:
//   game: msg frame F 'CODE' to T by H words W... -> A
// (F the executed frame, T the target brick's id, H the id of the brick
// whose handler answered or "none", the payload's TRMsgWords(code) words as
// the sender wrote them when a payload was given: floats as %g, integers as
// %d, objects as #id, "#0" for none and "#gone" for a deleted one; A the
// answer). A message sent from inside a handler is written before the one
// that caused it, as its answer comes first. These lines are records of
// fixed fields led by the frame, as the state lines (statetrace.h) are;
// every other game line that names a frame ends with " in frame N" (TRTrace).
// Installed by the game object's start-up.
void TRMsgTraceInstall();
