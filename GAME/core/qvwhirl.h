// Water currents and whirl fields.
//
// QVWhirl2000 is a current laid along a path brick: the path points are the
// centre line, and every frame the brick works out, for the player and for
// the objects it lists, a displacement that follows the Catmull-Rom curve
// through the points, strongest on the centre line and fading toward the
// radius "m_rad" around it (and over one radius beyond the ends of an open
// path). The player and the message targets receive it as 'CURR'; the move
// targets are moved by it directly and may turn to face along it. Nothing
// is scaled by the frame time. "m_force" is read from the brick every
// frame: boosters, switches and fans write it between frames. A path of
// fewer than two points or a radius not above 0 carries nothing; a force of
// 0 displaces by nothing and turns nothing.
//
// QVWhirlBrick / QVWhirlModell mark a field volume with an axis vector
// "m_vect"; QVWhirlAct on such a marker is the field: it finds what its
// attack primitive touches (sensor groups 0x80030) and pushes the player
// (0x10), the bubbles of a bubble-sprite generator (0x80000) or the parent
// of a touched brick (0x20), by its type:
//   1 a stream along the axis, 2 the same scaled by the game state's guide
//   value, 3 a whirl around the marker, 4 a wake behind the moving marker,
//   5 and 0 nothing pushed.
// Only the last hit of the frame's one collision query is acted on. A field
// whose reach "m_maxdist" is not above 0 refuses.
//
// QVWhirlBubblesAct makes a particle emitter follow the currents that reach
// its brick: the 'CURR' pushes are added to the particles' velocity and,
// with "m_raterate" above 0, the emission rate eases toward full while
// pushes come in (and the strength of a distance field, message 33, counts
// as well).
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"
#include "VK/vkmodel.h"
#include "VK/vkpath.h"

// --- the current path -------------------------------------------------------------------

#define QV_WHIRL2000_FIELDS(X)        \
  X(VKPropIDList, m_targets)          \
  X(VKPropIDList, m_movetargets)      \
  X(VKPropInt, m_nozuvo, 0)           \
  X(VKPropInt, m_moveit, 0)           \
  X(VKPropInt, m_traverseall, 0)      \
  X(VKPropInt, m_centerpull, 0)       \
  X(VKPropReal, m_rad, 1.0f)          \
  X(VKPropInt, m_grad, 1)             \
  X(VKPropReal, m_force, 0.1f)        \
  X(VKPropInt, m_turntodir, 1)        \
  X(VKPropReal, m_turnrate, 0.125f)

// One segment of the centre line: its unit direction and its length.
struct QVWhirl2000Struct {
  VKVect v;
  float l = 0;
};

class QVWhirl2000 : public VKPath {
 public:
  QV_WHIRL2000_FIELDS(VK_FIELD_DECLARE)
  // Built at activation from the world-placed points, emptied at
  // deactivation: n - 1 segments and n + 3 control points (one padding each
  // end: a closed path wraps, an open one mirrors its end points).
  std::vector<QVWhirl2000Struct> m_buffer;
  std::vector<VKVect> m_points;

  QVWhirl2000();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // The displacement at the world position x: 1 with x overwritten, or 0
  // with x unchanged where the current does not reach.
  int CalculateDisplacement(VKVect &x);

 private:
  // Turns a brick's local Z axis toward -d by rate (d not normalised yet).
  static void TurnAlong(VKBrick *b, const VKVect &d, float rate);
};

class QVWhirl2000Props : public VKPathProps {
 public:
  QV_WHIRL2000_FIELDS(VK_FIELD_DECLARE)
  QVWhirl2000Props();
};

// The derivative of the uniform Catmull-Rom spline through c0..c3 at s.
VKVect QVCalculateSplineSpeed(const VKVect &c0, const VKVect &c1, const VKVect &c2, const VKVect &c3, float s);

// --- field markers ----------------------------------------------------------------------

#define QV_WHIRLMARK_FIELDS(X) \
  X(VKPropBox, m_box)          \
  X(VKPropVect, m_vect)

class QVWhirlBrick : public VKBrick {
 public:
  QV_WHIRLMARK_FIELDS(VK_FIELD_DECLARE)
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class QVWhirlBrickProps : public VKBrickProps {
 public:
  QV_WHIRLMARK_FIELDS(VK_FIELD_DECLARE)
};

class QVWhirlModell : public VKModel {
 public:
  QV_WHIRLMARK_FIELDS(VK_FIELD_DECLARE)
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class QVWhirlModellProps : public VKModelProps {
 public:
  QV_WHIRLMARK_FIELDS(VK_FIELD_DECLARE)
};

// The axis vector of a field marker (either class); null for another brick.
VKVect *QVWhirlVectOf(VKBrick *b);

// --- the field --------------------------------------------------------------------------

#define QV_WHIRLACT_FIELDS(X)           \
  X(VKPropIntList, m_whirltype)         \
  X(VKPropReal, m_maxdist)              \
  X(VKPropReal, m_strength)             \
  X(VKPropReal, m_rotstrength)          \
  X(VKPropReal, m_guidestrength)        \
  X(VKPropReal, m_guidemaxstrength)     \
  X(VKPropReal, m_bubblestrength, 0.7f)

class QVWhirlAct : public VKAct {
 public:
  QV_WHIRLACT_FIELDS(VK_FIELD_DECLARE)
  VKVect m_vect, m_normvect, m_prepos;
  float m_maxdistmul = 0, m_len = 0;

  QVWhirlAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *, int) override {}

 private:
  void PushPlayer(const VKVect &A, const VKVect &B);
  void PushBubbles(VKBrick *hit, const VKVect &A, const VKVect &B);
  void PushParent(VKBrick *hit, const VKVect &A, const VKVect &B);
  // The stream weight f of types 1 and 2 at P: reach minus the excess of the
  // distance sum over the axis length.
  float StreamReach(const VKVect &P, const VKVect &A, const VKVect &B) const;
  // The guide factor of type 2.
  float Guide() const;
};

#define QV_WHIRLACT_TEMPLATE_FIELDS(X) X(VKPropInt, m_extrastr, 0)

class QVWhirlActProps : public VKActProps {
 public:
  QV_WHIRLACT_FIELDS(VK_FIELD_DECLARE)
  QV_WHIRLACT_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  QVWhirlActProps();
};

// --- current-driven particles -----------------------------------------------------------

#define QV_WHIRLBUBBLES_FIELDS(X)     \
  X(VKPropReal, m_raterate, 0.0625f)  \
  X(VKPropReal, m_maxforce, 1.0f)     \
  X(VKPropReal, m_speedrate, 1.0f)

class QVWhirlBubblesAct : public VKAct {
 public:
  QV_WHIRLBUBBLES_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = 0;          // 0 rate and velocity, 1 velocity only
  int32_t m_lastcurrentad = 0;  // executed frame of the last push received
  VKVect m_vres;                // the pushes collected since the last Execute
  float m_field = 0;            // the largest field strength received
  float m_rate = 0;             // emission factor 0..1

  QVWhirlBubblesAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class QVWhirlBubblesActProps : public VKActProps {
 public:
  QV_WHIRLBUBBLES_FIELDS(VK_FIELD_DECLARE)
  QVWhirlBubblesActProps();
};

// The emitter's handler: 'CURR' collects a push, 33 a field strength (both
// answer 0); other codes answer -1.
int32_t QVWhirlBubblesMessageHandler(VKBrick *brick, int32_t code, float *args);

extern VKBuiltinBrickFactory<QVWhirl2000, QVWhirl2000Props> QVWhirl2000FactoryInstance;
extern VKBuiltinBrickFactory<QVWhirlBrick, QVWhirlBrickProps> QVWhirlBrickFactoryInstance;
extern VKBuiltinBrickFactory<QVWhirlModell, QVWhirlModellProps> QVWhirlModellFactoryInstance;
extern VKActFactoryOf<QVWhirlAct, QVWhirlActProps> QVWhirlActFactoryInstance;
extern VKActFactoryOf<QVWhirlBubblesAct, QVWhirlBubblesActProps> QVWhirlBubblesActFactoryInstance;

// --- bubble emitters under a field marker -----------------------------------------------

// What a bubble emitter reads of the field marker it sits under: the
// marker's axis and its whirl act's reach and strengths.
struct QVWhirlFlow {
  VKVect vect;
  float maxdist = 0, strength = 0, bubblestrength = 0;
};
// The flow of `parent` when it is a marker of the class `marker` whose
// first act is a whirl act; 0 (nothing read) otherwise.
int QVWhirlFlowOf(VKBrick *parent, VKBrickFactory *marker, QVWhirlFlow &out);

// Adapts an emitter's values (its spawn spread, velocity and lifetime) to
// the flow: the bubbles stream along the axis from its start (from its far
// end for a negative strength: `moved` then moves by the axis) and live
// about as long as the trip takes.
template <class Emitter>
void QVWhirlAdapt(VKBrick *moved, Emitter &e, const QVWhirlFlow &f) {
  if (f.strength < 0.0f) {
    moved->mtx.m_Value.TransR(f.vect);
    moved->InvalidatePos();
  }
  e.m_pxrnd = e.m_pxrnd * f.maxdist;
  e.m_pyrnd = e.m_pyrnd * f.maxdist;
  e.m_pzrnd = e.m_pzrnd * f.maxdist;
  VKVect n = f.vect;
  n.Normalize();
  const float k = f.strength * f.bubblestrength;
  e.m_vx = n.x * k;
  e.m_vy = n.y * k;
  e.m_vz = n.z * k;
  // A strength of 0 gives the longest life the word holds.
  const int32_t life = VKTruncToInt(f.vect.GetLength() * 1.1f / std::fabs(f.strength));
  e.m_lifespan = life;
  e.m_lifespanrnd = life >> 2;
}
