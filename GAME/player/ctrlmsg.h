// The words of the brick messages the player sends and receives. Message
// arguments are arrays of 32-bit words: a float stays a float, an integer is
// the word's bit pattern, and an object travels as its handle (VK/vkhandle.h)
// and is resolved with a checked lookup by the receiver.
//
//  - 'SONR' (a sonar pulse hit a brick): word 0 power (float), 1 sonar type
//    (int; 1 power sonar, bit 0x8 asks the target to answer the shooter),
//    2 the shooter actor, 3 the brick hit, 4..19 the pulse's world matrix.
//  - 'CHRG' (the charging player hit a brick): words 0..2 the charge vector,
//    3 zero, 4 the int 1, 5 the player brick, 6 the brick hit, 7 the int 0.
//  - 3 (the player touched a creature): the collision record, TRColiWords.
//  - 5, 6, 7 (a sonar pulse hit a gift, the player touched one, touched it
//    while charging): word 0 the gift.
//  - 13: word 0 the tuning brick (DolphConfig).
//  - 23: word 0 the model to carry, word 1 the counter (int).
#pragma once
#include <cstdint>

#include "VK/vkcoli.h"
#include "VK/vkrender.h"  // VKFourCC

// Four-character codes, first character in the high byte.
constexpr int32_t TRMSG_AIN0 = VKFourCC("AIN0"), TRMSG_AIN1 = VKFourCC("AIN1"), TRMSG_AIRF = VKFourCC("AIRF"),
                  TRMSG_CHIR = VKFourCC("CHIR"), TRMSG_COL0 = VKFourCC("COL0"), TRMSG_COL1 = VKFourCC("COL1"),
                  TRMSG_CTL0 = VKFourCC("CTL0"), TRMSG_CTL1 = VKFourCC("CTL1"), TRMSG_DAMG = VKFourCC("DAMG"),
                  TRMSG_DIEM = VKFourCC("DIEM"), TRMSG_DRAG = VKFourCC("DRAG"), TRMSG_HDSH = VKFourCC("HDSH"),
                  TRMSG_HEAL = VKFourCC("HEAL"), TRMSG_IDL0 = VKFourCC("IDL0"), TRMSG_IDL1 = VKFourCC("IDL1"),
                  TRMSG_MOBI = VKFourCC("MOBI"), TRMSG_OFFS = VKFourCC("OFFS"), TRMSG_POON = VKFourCC("POON"),
                  TRMSG_PULL = VKFourCC("PULL"), TRMSG_REDY = VKFourCC("REDY"), TRMSG_REWA = VKFourCC("REWA"),
                  TRMSG_ROCK = VKFourCC("ROCK"), TRMSG_SDSH = VKFourCC("SDSH"), TRMSG_SMV0 = VKFourCC("SMV0"),
                  TRMSG_SMV1 = VKFourCC("SMV1"), TRMSG_SONR = VKFourCC("SONR"), TRMSG_STOP = VKFourCC("STOP"),
                  TRMSG_TURN = VKFourCC("TURN"), TRMSG_CHRG = VKFourCC("CHRG");

// Integer codes.
enum : int32_t {
  TRMSG_TOUCH = 3,         // the player touched a creature: the collision record
  TRMSG_SONARGIFT = 5,     // a sonar pulse hit a gift
  TRMSG_TOUCHGIFT = 6,     // the player touched a gift
  TRMSG_CHARGEGIFT = 7,    // ... while charging
  TRMSG_JUMPBEND = 8,
  TRMSG_ANSWER = 9,        // a creature answers the sonar that hit it
  TRMSG_PUSH = 12,
  TRMSG_CONFIG = 13,
  TRMSG_SLOW = 16,
  TRMSG_LEVEL = 17,
  TRMSG_STEER = 18,
  TRMSG_TAKE = 20,
  TRMSG_GIVE = 21,
  TRMSG_GATE = 22,
  TRMSG_CARRY = 23,
  TRMSG_CARRIED = 24,
  TRMSG_MOUTH = 27,
};

// Word positions of the 'SONR' record.
enum : int32_t { TRSONR_POWER = 0, TRSONR_TYPE = 1, TRSONR_SHOOTER = 2, TRSONR_TARGET = 3, TRSONR_MATRIX = 4,
                 TRSONR_WORDS = 20 };
// Word positions of the 'CHRG' record.
enum : int32_t { TRCHRG_VECTOR = 0, TRCHRG_PLAYER_FLAG = 4, TRCHRG_PLAYER = 5, TRCHRG_TARGET = 6, TRCHRG_ZERO = 7,
                 TRCHRG_WORDS = 8 };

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

// The record written into TRCOLI_WORDS words.
void TRColiToWords(const VKColiInfo &ci, float *words);
// The record read back: objects that no longer live (or are not of their
// class) come back null. `my` and `other` point into the record.
void TRColiFromWords(const float *words, VKColiInfo &ci);
