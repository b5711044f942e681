// The creature kit: what every creature act, effect and level script of the
// game layer shares, written once.
//  - links: an act that a creature brick's handler works for is stored in
//    the brick's m_pMainAct (a handle: it reads null once the act is gone)
//    and its handler in the brick's message slot, both at activation; they
//    stay on the brick when the act is deactivated. Handlers of some classes
//    find their act at the head of the brick's act list instead;
//  - refusal: an act that lacks what it needs at activation deactivates
//    with one "game:" line;
//  - the two frame counters of the game: executed frames and drawn frames,
//    and the trace lines stamped with them;
//  - random fractions drawn from the game's generator;
//  - angle words (2^32 units to a turn);
//  - object lookup by id with a class check;
//  - small helpers of the creature controllers.
//
// The player is reached through GAME/player/player.h: the globals trZuvo
// and trZuvoAct, and what the rest of the game reads and does of them.
#pragma once
#include <cstdint>

#include "VK/vkbrick.h"
#include "VK/vkmath.h"

class TRActor;
class TRPhysicDefProps;
class VKAct;
class VKModel;
class VKPath;
class VKSound;

// An angle word: 2^32 units to a full turn, wrapping by overflow; its
// arithmetic is unsigned.
typedef uint32_t ANGLE;

// --- links ------------------------------------------------------------------------------

// Installs an act on its owner at activation: `handler` (when not null)
// becomes the owner's message handler and the act the owner's main act
// (when the owner is a TRActor). With `onlyWhileEmpty` both are set only
// while the owner has no main act (a link to a deleted act counts as
// none). 1 when installed.
int TRLinkMainAct(VKBrick *owner, VKAct *act, VKMsgHandler *handler, bool onlyWhileEmpty = false);
// The main act of a creature brick when it derives from the class `type`;
// null for another brick, no act or a deleted one.
VKAct *TRMainActOf(VKBrick *brick, int32_t type);
template <class T>
T *TRMainActAs(VKBrick *brick, int32_t type) {
  return static_cast<T *>(TRMainActOf(brick, type));
}
// The head of a brick's act list when it derives from the class `type`;
// null for no brick, an empty list or another class at the head.
VKAct *TRFirstActOf(VKBrick *brick, int32_t type);
// The first act of a brick's list that derives from the class `type`
// (acts of other classes before it are passed over); null when none does.
VKAct *TRFindActOf(VKBrick *brick, int32_t type);
template <class T>
T *TRFirstActAs(VKBrick *brick, int32_t type) {
  return static_cast<T *>(TRFirstActOf(brick, type));
}
template <class T>
T *TRFindActAs(VKBrick *brick, int32_t type) {
  return static_cast<T *>(TRFindActOf(brick, type));
}

// --- refusal ----------------------------------------------------------------------------

// An act that lacks a required object, bone or key count refuses: one line
//   game: CLASS ID: WHY: deactivated
// and the act deactivates (its template too, so it stays off until
// something activates it again).
void TRRefuse(VKAct *act, const char *why);

// --- counts from level data -------------------------------------------------------------

// The most members, slots or copies one act makes from a count that level
// data gives (a population, a table size, a number of links).
constexpr int32_t kTRCountMax = 256;
// A count a level property gives, bounded: above `max` the act goes on
// with `max`, and one line says so:
//   game: CLASS ID: "PROP" N is above MAX: MAX taken in frame F
// Counts up to `max` (and those below 1, which the act refuses or takes as
// none as it always did) come back unchanged.
int32_t TRBoundCount(VKAct *act, const char *prop, int32_t n, int32_t max = kTRCountMax);
// The same for a count of a brick (a particle or bubble pool, a mesh's
// capacity).
int32_t TRBoundCount(VKBrick *brick, const char *prop, int32_t n, int32_t max);
// The most vertices or triangles of a mesh whose size level data gives (a
// capacity, or a count of cells, rings or letters times their vertices).
constexpr int32_t kTRMeshMax = 65536;
// The size of a brick's pool (particles, bubbles) that a level property
// gives: above `max` bounded as TRBoundCount does; below 1 the pool is
// empty, so the brick makes no pool and no mesh and draws nothing, and one
// line says so:
//   game: CLASS ID: "PROP" N is below 1: no pool in frame F
// Returns the size, 0 for an empty pool.
int32_t TRBoundPool(VKBrick *brick, const char *prop, int32_t n, int32_t max);
// A mesh of such a size whose arrays could not all be made: none is made,
// and one line says so:
//   game: CLASS ID: no memory for a mesh of V vertices and T triangles: none made in frame F
void TRNoMesh(const char *cls, int32_t id, int32_t verts, int32_t tris);

// --- copies -----------------------------------------------------------------------------

// Whether an act may copy the template `tmpl` that its property `prop`
// names: not when it is the template of the act's owner or of a parent of
// the owner (every copy would carry the act, or the brick that holds it,
// and copy again without end), nor, with `type` given (a class type word),
// when the template's class does not derive from it. A refusal is one line
//   game: CLASS ID: "PROP" names its own owner or a parent of it: deactivated
//   game: CLASS ID: "PROP" names no TYPENAME: deactivated
// and the act deactivates (TRRefuse). A null template passes (the caller
// tells that case as it always did).
bool TRCopyAllowed(VKAct *act, const char *prop, VKBrickProps *tmpl, VKBrickFactory *type = nullptr);
// The first of those rules without a word: whether `tmpl` is the template
// of the act's owner or of a parent of it (false for a null template).
bool TRCopiesItsOwner(VKAct *act, VKBrickProps *tmpl);

// --- frame counters ---------------------------------------------------------------------

// Frames executed since the level's Start (0 without a game): the clock of
// deadlines, lifetimes and trace lines.
int32_t TRExecFrame();
// Frames drawn since the level's Start (0 without a game).
int32_t TRDrawnFrame();

// Trace lines that name a frame: the formatted text and " in frame N" (see
// GameTraceFrame), N the executed frame (TRTrace), the drawn frame
// (TRTraceDrawn), or the executed frame on another device's channel
// (TRTraceOn, e.g. "dialog"). Every game line about a frame is written
// through these, so that all of them end with the same stamp.
void TRTrace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void TRTraceDrawn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void TRTraceOn(const char *device, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// --- random numbers ---------------------------------------------------------------------

// One draw of the game's generator over 32768: a fraction 0 <= u < 1.
// Each call draws exactly once.
float TRRandFrac();

// --- lookup -----------------------------------------------------------------------------

// The brick living under an object id when its class derives from `type`
// (a class type word, 0: any brick); null for 0, an unused id or another
// object.
VKBrick *TRBrickOf(int32_t id, int32_t type = 0);
// The same for acts.
VKAct *TRActOf(int32_t id, int32_t type = 0);
// The loaded brick template of an id when its class derives from `type`
// (0: any brick): what a prototype id names, resident or not; null for 0,
// an unused id or another kind of template.
VKBrickProps *TRBrickTemplateOf(int32_t id, int32_t type = 0);
template <class T>
T *TRBrickAs(int32_t id, int32_t type) {
  return static_cast<T *>(TRBrickOf(id, type));
}
template <class T>
T *TRActAs(int32_t id, int32_t type) {
  return static_cast<T *>(TRActOf(id, type));
}
// The sound brick of an id; null for 0, an unused id or another kind of
// brick. TRPlaySoundOf plays it (the loop flag as VKSound::PlaySound takes
// it), TRStopSoundOf stops it; both do nothing for anything else (a sound
// container included: TRPlaySound, trmicro.h, draws one of its children).
VKSound *TRSoundOf(int32_t id);
void TRPlaySoundOf(int32_t id, int loop = 0);
void TRStopSoundOf(int32_t id);

// --- creature helpers -------------------------------------------------------------------

// Angle units (a float) truncated into an angle word, wrapping; 0 for what
// no 64-bit integer holds.
ANGLE TRTruncAngle(float units);
// Table sine and cosine of an angle word.
float TRAngleSin(ANGLE a);
float TRAngleCos(ANGLE a);
// An angle word in radians, read as a signed word (-pi <= r < pi).
float TRAngleRad(ANGLE a);
// The speed of a model's swimming morph (its first act when that is a
// VKCompMorph); null without one.
float *TRMorphOf(VKBrick *model);
// Resident and not automatic, or the other way round.
void TRResidentOwner(VKBrick *owner, bool resident);
// A brick a controller kept out of the tree (its death effect) goes back
// below the owner; the pointer is cleared.
void TRGiveBackBrick(VKBrick *&brick, VKBrick *owner);
// A brick's world and local positions (w = 0), and setting the local one.
VKVect TRWorldPos(VKBrick *b);
VKVect TRLocalPos(VKBrick *b);
void TRSetLocalPos(VKBrick *b, const VKVect &p);
// The template of the object that a model's "m_PhysicDef" names, when it
// is a game physic definition.
TRPhysicDefProps *TRPhysicTemplateOf(VKModel *m);
// Bit 0 (group 1) of the attack groups of every primitive of a brick.
void TRSetGround(VKBrick *b, bool on);
// The parent of the struck brick of a sonar or charge payload when it
// derives from the class `type`; null otherwise.
VKBrick *TRStruckParent(float *args, int32_t type);
// The water surface of the creatures that keep to it (the attacking fish,
// the crab): the first brick of the game state's "m_air" list; null without
// a game state, with an empty list or a missing brick.
VKBrick *TRSurfaceBrick();
// Point i of a path (clamped into its points) placed in the world, into
// `out` (w = 0); the point count, 0 (out unchanged) without a path or
// without points.
int32_t TRPathPoint(VKPath *path, int32_t i, VKVect &out);
// Hands an actor's frame to its model's moving part: the speed that covers
// the actor's move since the last frame plus the skeleton's root motion
// `root`, then a new collision step (nothing without a moving part).
void TRMovingPartFollows(VKBrick *model, TRActor *owner, const VKVect &root);

// --- vectors ----------------------------------------------------------------------------

// A direction: x, y, z divided by their length (a vector of length 0 keeps
// them). The names say what is left in w, which later sums may read: the
// length (what VKVect::Normalize leaves), 0, or the w the vector came with.
VKVect TRUnitWLength(VKVect v);
VKVect TRUnitW0(VKVect v);
VKVect TRUnitWKept(VKVect v);
// x, y, z of a position or row with w = 0.
VKVect TRPoint(const VKVect &v);
// a x b with w = 0.
VKVect TRCross(const VKVect &a, const VKVect &b);
// The squared distance of two points (x, y, z).
float TRDist2(const VKVect &a, const VKVect &b);
