// The collision record: what a collision search found, for both sides of the
// hit. The pair tests fill the contact time, points and normals; the search
// driver (VKPrim::CheckPrimCollision) the primitives, groups, displacements
// and origins; SetBrickSides the bricks, handler acts, masses and motion.
// Acts receive the record in OnAutoCollision; the game object keeps the
// record of the last query.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKBrick;
class VKPrim;
class VKAct;
struct VKColiInfo;

// Record flag bits (VKColiInfo::flags).
enum : int32_t {
  VKCOLI_HIT = 0x01,        // a hit is recorded; time holds its moment
  VKCOLI_ALL = 0x02,        // keep searching for an earlier hit
  VKCOLI_WORLDPOS = 0x04,   // contact positions in world coordinates
  VKCOLI_WORLDNORM = 0x08,  // contact normals as world directions
  VKCOLI_NEWHIT = 0x10,     // a hit was recorded during the current call
  VKCOLI_LASTHIT = 0x20,    // set with every recorded hit; callers clear it
  VKCOLI_TESTHIT = 0x40,    // set by a pair test when it records a hit
  VKCOLI_SWAPPED = 0x80,    // the sides of the recorded hit were exchanged
  VKCOLI_RECORDED = 0x71,   // what every recording test sets
};

// Motion states of a side (those of a moving part; 3 without one).
enum : int32_t { VKCOLI_STATE_REST = 1, VKCOLI_STATE_SLOWING = 2, VKCOLI_STATE_MOVING = 3 };

// One side of a hit.
struct VKColiSide {
  VKBrick *brick = nullptr;
  VKBrick *root = nullptr;  // nearest of brick and ancestors without flag 0x4000000
  VKPrim *prim = nullptr;
  VKAct *handler = nullptr;  // the prim's handler act, when active now and as last processed
  float mass = 0;            // the root's mass when there is a handler, else 0
  VKVect move;               // displacement over the step
  VKVect cori;               // brick origin at contact
  VKVect rori;               // root origin at contact
  VKVect cpos;               // contact point
  VKVect cnorm;              // contact normal, away from this side towards the other
  VKVect speed;              // units per second
  VKVect spin;               // rotation over the step
  int32_t state = 0;         // motion state of the root's moving part, 3 without one

  // Fills the side for a brick (may be null, for a free primitive); prim and
  // move must be set already.
  void SetBrick(VKBrick *b, VKColiInfo *info);
};

struct VKColiInfo {
  int32_t flags = 0;
  int32_t common_group = 0;  // attack groups AND sensor groups AND the caller's mask
  float time = 0;            // 0 previous placement .. 1 current placement
  VKColiSide attack;
  VKColiSide sensor;
  VKColiSide *my = nullptr;     // the receiver's own side
  VKColiSide *other = nullptr;  // the opponent's side
  int32_t material_type = 0;    // collision type of a hit mesh triangle's material
  int32_t triangle_num = 0;     // index of a hit mesh triangle
  float section_rate = 0;       // position of the contact along a segment

  // Fills both sides; mode 2 makes the sensor side `my`, any other mode the
  // attack side. Returns `other`.
  VKColiSide *SetBrickSides(VKBrick *attacker, VKBrick *sensor, int mode);
};
