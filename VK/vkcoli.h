// The collision record: what a collision test found, for both sides of the
// hit. Acts receive it in OnAutoCollision; the game object keeps the record
// of the last query. The tests that fill it come with the collision code.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKBrick;
class VKPrim;
class VKAct;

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
};

// One side of a hit.
struct VKColiSide {
  VKBrick *brick = nullptr;
  VKBrick *root = nullptr;  // nearest of brick and ancestors without flag 0x4000000
  VKPrim *prim = nullptr;
  VKAct *handler = nullptr;
  float mass = 0;
  VKVect move;   // displacement over the step
  VKVect cori;   // brick origin at contact
  VKVect rori;   // root origin at contact
  VKVect cpos;   // contact point
  VKVect cnorm;  // contact normal, away from this side
  VKVect speed;
  VKVect spin;
  int32_t state = 0;
};

struct VKColiInfo {
  int32_t flags = 0;
  int32_t common_group = 0;
  float time = 0;
  VKColiSide attack;
  VKColiSide sensor;
  VKColiSide *my = nullptr;
  VKColiSide *other = nullptr;
  int32_t material_type = 0;
  int32_t triangle_num = 0;
  float section_rate = 0;
};
