// Bubbles. For now the integer-angle helpers and the composite morph
// records that creature and stage code use beside them:
//  - angletoy: the yaw of a direction as an integer angle;
//  - ROT_X .. ROT_ZX: the rotation part of a matrix from integer angles,
//    through the shared sine table;
//  - COMPMORPH: a record that shows any key of a compressed morph animation
//    on a model of its own, without a morph act.
//
// Integer angles have 2^32 to a full turn and wrap by overflow.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"
#include "VK/vkresref.h"

class VKMesh;
class VKModel;
class VKCompMorphAnim;
class VKCompMorphProps;

// The yaw of the direction from a to b in the x-z plane: 0 along +x, a
// quarter turn (2^30) along +z; half a turn gives -2^31.
int angletoy(VKVect &a, VKVect &b);

// The nine rotation elements of m from one or two integer angles (the
// first angle belongs to the first axis letter); the fourth components and
// the translation stay.
void ROT_X(VKMatrix *m, int a);
void ROT_Y(VKMatrix *m, int a);
void ROT_Z(VKMatrix *m, int a);
void ROT_YZ(VKMatrix *m, int a1, int a2);
void ROT_YX(VKMatrix *m, int a1, int a2);
void ROT_XY(VKMatrix *m, int a1, int a2);
void ROT_ZX(VKMatrix *m, int a1, int a2);
// The table index of an integer angle: its top 14 bits, truncated toward
// zero for negative angles before the mask.
int ROT_Index(int a);

// A compressed morph shown on a model. The record owns its decoded arrays
// (the mesh only reads them) and keeps the model's morph child alive; when
// the record goes, the mesh is pointed back at its parent's positions and
// normals before the arrays are freed.
struct COMPMORPH {
  VKCompMorphProps *compmorp = nullptr;  // the template found by id
  VKCompMorphAnim *_Res = nullptr;       // its animation
  VKMesh *_Mesh = nullptr;               // the model's morph child
  VKVect *m_TmpVert = nullptr;           // decoded positions
  VKVect *m_TmpNorm = nullptr;           // decoded normals
  int32_t SeqLength = 0;                 // keys of sequence 0
  VKCacheID m_MeshRef;                   // keeps _Mesh alive

  COMPMORPH() = default;
  ~COMPMORPH();
  COMPMORPH(const COMPMORPH &) = delete;
  COMPMORPH &operator=(const COMPMORPH &) = delete;
};

// Gives the model a morph child of its mesh and prepares the record for the
// compressed-morph template with the id; key 0 is shown. Returns the number
// of keys, 0 when there is no such template or animation, or when the
// animation's vertex count is not the mesh's.
int COMPMORPH_INIT(COMPMORPH *cm, VKModel *model, int id);
// Shows key `phase` of sequence 0 (clamped to the keys); returns the key
// shown, 0 when there are none.
int COMPMORPH_SETPHASE(COMPMORPH *cm, int phase);
