// Bubbles: the pooled bubble system (below), and the integer-angle helpers
// and the composite morph records that creature and stage code use beside
// them:
//  - angletoy: the yaw of a direction as an integer angle;
//  - ROT_X .. ROT_ZX: the rotation part of a matrix from integer angles,
//    through the shared sine table;
//  - COMPMORPH: a record that shows any key of a compressed morph animation
//    on a model of its own, without a morph act.
//
// Integer angles are angle words (ANGLE, of the creature kit): 2^32 to a
// full turn, wrapping by overflow.
#pragma once
#include <cstdint>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvmodel.h"
#include "VK/vkmath.h"
#include "VK/vkresref.h"

class VKMesh;
class VKModel;
class VKCompMorphAnim;
class VKCompMorphProps;

// The yaw of the direction from a to b in the x-z plane: 0 along +x, a
// quarter turn (2^30) along +z; half a turn either way gives 2^31, a
// quarter turn toward -z 3 x 2^30.
ANGLE angletoy(VKVect &a, VKVect &b);

// The nine rotation elements of m from one or two integer angles (the
// first angle belongs to the first axis letter); the fourth components and
// the translation stay.
void ROT_X(VKMatrix *m, ANGLE a);
void ROT_Y(VKMatrix *m, ANGLE a);
void ROT_Z(VKMatrix *m, ANGLE a);
void ROT_YZ(VKMatrix *m, ANGLE a1, ANGLE a2);
void ROT_YX(VKMatrix *m, ANGLE a1, ANGLE a2);
void ROT_XY(VKMatrix *m, ANGLE a1, ANGLE a2);
void ROT_ZX(VKMatrix *m, ANGLE a1, ANGLE a2);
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

// --- the pooled bubble system ----------------------------------------------------------------
//
// QVBubble2000: an air-bubble emitter owning a fixed pool of bubble records,
// all drawn as quads of one mesh built in code. Bubbles are born in one of
// seven spawn shapes, rise by a buoyancy that grows with their size, wobble
// on two turning angles, and fade out at the end of their life or turn into
// flat growing rings (material slot 1) on reaching the water surface.
// Emission runs in periods (emitting, then pausing) at a per-frame rate
// that decays within a period; all per-bubble work counts executed frames.

// The properties: X(kind, name, default). The three list kinds have no
// default in the template (the level data always give them).
#define QV_BUBBLE2000_FIELDS(X)                \
  X(VKPropResource, m_materialid, 0)           \
  X(VKPropSet, m_renderflags, VKRS_GLOW_TEXTURED)       \
  X(VKPropInt, m_maxbubbles, 100)              \
  X(VKPropIntList, m_bubbletype, 0)            \
  X(VKPropIntList, m_bubblestate, 1)           \
  X(VKPropIntList, m_gentype, 0)               \
  X(VKPropInt, m_checkwater, 1)                \
  X(VKPropReal, m_pxrnd, 0.2f)                 \
  X(VKPropReal, m_pyrnd, 0.0f)                 \
  X(VKPropReal, m_pzrnd, 0.2f)                 \
  X(VKPropReal, m_vx, 0.0f)                    \
  X(VKPropReal, m_vy, 0.0f)                    \
  X(VKPropReal, m_vz, 0.0f)                    \
  X(VKPropReal, m_vxrnd, 0.0f)                 \
  X(VKPropReal, m_vyrnd, -0.05f)               \
  X(VKPropReal, m_vzrnd, 0.0f)                 \
  X(VKPropReal, m_turbulence, 0.001f)          \
  X(VKPropReal, m_turbulencernd, 0.002f)       \
  X(VKPropReal, m_turbulencerot, 0.1f)         \
  X(VKPropReal, m_turbulencerotrnd, 0.7f)      \
  X(VKPropReal, m_followmul, 1.0f)             \
  X(VKPropReal, m_centerforce, 0.0f)           \
  X(VKPropReal, m_size, 0.001f)                \
  X(VKPropReal, m_sizernd, 0.05f)              \
  X(VKPropReal, m_sizepower, 0.0f)             \
  X(VKPropReal, m_sizeforcemul, 8.0f)          \
  X(VKPropInt, m_lifespan, 80)                 \
  X(VKPropInt, m_lifespanrnd, 20)              \
  X(VKPropReal, m_faderate, 0.125f)            \
  X(VKPropReal, m_rate, 4.0f)                  \
  X(VKPropReal, m_ratemul, 0.9f)               \
  X(VKPropReal, m_raternd, 0.1f)               \
  X(VKPropInt, m_duration, 100)                \
  X(VKPropInt, m_durationrnd, 100)             \
  X(VKPropInt, m_die, 0)                       \
  X(VKPropInt, m_delay, 200)                   \
  X(VKPropInt, m_delayrnd, 100)                \
  X(VKPropReal, m_gravity, 0.1f)               \
  X(VKPropReal, m_slowdown, 0.95f)             \
  X(VKPropReal, m_workingdist, 50.0f)          \
  X(VKPropReal, m_boundingrad, 50.0f)          \
  X(VKPropResource, m_materialidwave, 0)       \
  X(VKPropReal, m_wavespeed, 2.0f)             \
  X(VKPropReal, m_wavesizemul, 2.0f)           \
  X(VKPropReal, m_wavefade, 0.0f)

// One bubble.
struct QVBubbleStruct {
  QVBubbleStruct *m_next = nullptr;  // next of the live or free list
  int32_t m_state = 0;               // 0 alive, 1 fading out, 2 surface ring
  int32_t m_triset = 0;              // 0 rising, 1 ring
  uint32_t m_ad = 0;                 // executed frame at which the life ends
  VKVect m_vp;                       // offset from the emitter, world axes
  VKVect m_vs;                       // velocity
  VKVect m_va;                       // acceleration
  float m_size = 0;
  float m_scalex = 0, m_scaley = 0;  // half-sizes of the quad
  float m_ry = 0, m_rz = 0;          // turbulence angles
  float m_ryadd = 0, m_rzadd = 0;
  float m_turbulence = 0;
  float m_transparency = 0;
  float m_waterlevel = 0;            // surface height at birth
  float m_wavespeed = 0;             // ring growth per frame
};

class QVBubble2000 : public QVVirtualModel {
 public:
  QV_BUBBLE2000_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = -1;  // -1 stopped, 0 emitting, 1 pausing, 2 dying
  uint32_t m_durationad = 0;
  VKVect m_oldpos;
  float m_actrate = 0;
  float m_ratefrac = 0;
  float m_waterlevel = 1000000.0f;
  VKTriSet *m_pTriSet1 = nullptr;
  int32_t m_triset0num = 0, m_triset1num = 0;
  VKMesh *m_pMesh = nullptr;
  QVBubbleStruct *m_chain = nullptr;
  QVBubbleStruct *m_free = nullptr;
  QVBubbleStruct *m_pBuffer = nullptr;
  int32_t m_whirlwait = 0;  // 1: the whirl adaptation waits for the parent

  QVBubble2000();
  ~QVBubble2000() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Init(VKBrickProps *props) override;
  void Init() override;
  void BuildModell() override;
  void Execute() override;
  void Render(VKMatrix &m) override;
  // Adapts a waiting whirl system (type 1) to its parent.
  void OnActivate() override;
  // A full-rate emitting period from now on; live bubbles stay.
  void Start();
  // Emission stops; live bubbles live on.
  void Stop() { m_substate = -1; }
  // One bubble (none when the spawn point is at or above the surface or the
  // pool is empty).
  void Generate();
  // The free list's head moved to the head of the live list; null when none.
  QVBubbleStruct *GetFree();
  // Every record back on the free list, the last record at its head.
  void ClearChain();

 private:
  VKVect EmitterPos();
  uint32_t Now() const;
  void AdaptToWhirl();
};

class QVBubble2000Props : public QVVirtualModelProps {
 public:
  QV_BUBBLE2000_FIELDS(VK_FIELD_DECLARE)
  QVBubble2000Props();
};

using QVBubble2000Factory = VKBuiltinBrickFactory<QVBubble2000, QVBubble2000Props>;
extern QVBubble2000Factory QVBubble2000FactoryInstance;
