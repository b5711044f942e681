// The hole worm: a boss that lives in a set of holes. It waits in its hole
// while the camera starts to rock (the last 100 frames of "counter"),
// comes out through the hole's door (a JQAjtoNyitAct it opens by writing
// its `state`), steers its head toward the player with a sideways wiggle,
// bites and thrashes the player ('DAMG' "damage" every frame it holds it),
// pulls back into the hole tail first and moves to another hole at random.
// Only the charging player hurts it: every hit of the outer body spheres
// (group 0x10) while the player charges takes one from the template's
// "hitc"; at 0 the head swims to "robmodel", which blows up, and then to
// "vegcel", where the owner brick goes inactive and the body hidden.
//
// The owner is a creature brick (TRActor) whose first child is the worm's
// skeleton model (bones 1..14 the chain from the tail end to the nose, the
// head bone 13, bones 15..17 carried by the head, 16 and 17 the jaws); the
// model's first child follows the head. The act drives the bones' model
// matrices itself, as a rope: the head (or, retreating, the tail end)
// leads and every other bone follows at its own length with a limited
// bend. Its handler answers 1 to every message (the worm swallows them
// all, sonar too).
//
// `counter` is public: the biting fish beside the worm reads it (below 100
// it stays home). Counts are executed frames. "hitc" lives in the template:
// the hits last as long as the level is loaded, a checkpoint restore keeps
// them and only a reload of the level starts again from its value. While
// there is no player brick (trZuvo null) the worm's frame does nothing: it
// neither comes out, bites nor counts. Without what it needs (four holes,
// their doors, the skeleton, "robmodel", "vegcam") it refuses
// (creaturekit.h). State changes are traced (statetrace.h).
#pragma once
#include <cstdint>

#include "GAME/core/tropical.h"
#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKPrim;
class VKPrimSphere;
class VKSkeletonModel;

// The door opener: restarts a morph animation (the door of a hole). The
// hole worm drives it through `state` (1 open, 3 close) and reads `flag`;
// at activation it opens once by itself. Trace ("game:" lines):
//   JQAjtoNyitAct ID opens|closes|closed in frame N
class JQAjtoNyitAct : public VKAct {
 public:
  int32_t state = 0;    // 128 after activation; the hole worm writes 1 (open) and 3 (close)
  int32_t flag = 0;     // 1 while the door is open; the hole worm reads it
  bool m_closing = false;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JQAjtoNyitActProps : public VKActProps {
 public:
  VKPropInt offset;
  VKPropID animid;  // registered as an id list, loaded as one id
  JQAjtoNyitActProps() { offset = 4; }
};

// The template-only properties (counter is kept in the act too).
#define JQ_FEREG_FIELDS(X)                  \
  X(VKPropInt, hitc, 20)                    \
  X(VKPropReal, damage, 0.5f)               \
  X(VKPropVect, farokmax)                   \
  X(VKPropVect, fejkint)                    \
  X(VKPropVect, vegcel)                     \
  X(VKPropIDList, hely)                     \
  X(VKPropIDList, ajtok)                    \
  X(VKPropID, lite1, 0)                     \
  X(VKPropID, lite2, 0)                     \
  X(VKPropID, robmodel, 0)                  \
  X(VKPropID, vegcam, 0)
#define JQ_FEREG_FIELDS2(X)                 \
  X(VKPropInt, kint, 300)                   \
  X(VKPropID, zuvocameraact, 0)             \
  X(VKPropReal, tamadspeed, 0.7f)           \
  X(VKPropReal, menetspeed, 0.4f)           \
  X(VKPropReal, visszaspeed, 1.0f)          \
  X(VKPropReal, accel, 0.1f)                \
  X(VKPropAngle, fordang, 0.05235988f)      \
  X(VKPropAngle, maxang, 0.6108652f)        \
  X(VKPropReal, xfreq, 20.0f)               \
  X(VKPropReal, xspeed, 2.0f)               \
  X(VKPropReal, xmaxtav, 5.0f)

class JQFeregAct : public VKAct {
 public:
  enum : int32_t { WAIT = 0, OUT = 1, BITE = 3, DEFEATED = 5, RETREAT = 6, HURT = 7 };
  // flags
  enum : int32_t {
    HELD = 0x1, HEADOUT = 0x2, TAILLIMIT = 0x4, BLOWN = 0x10, ROCK = 0x20, JAWSOPEN = 0x40
  };
  static constexpr int32_t kChain = 14;    // bones 1..14
  static constexpr int32_t kHead = 12;     // chain index of the head (bone 13)
  static constexpr int32_t kBones = 18;    // the skeleton needs bones 0..17
  static constexpr int32_t kSpheres = 20;  // 14 chain spheres and 6 outer ones

  int8_t csapall = -1;  // jaw angle in degrees
  int8_t szam = 0;      // current hole
  VKPrimSphere *fejsphere = nullptr;
  VKBox bbox;           // the mesh box at activation, Z relative to bone 1
  VKPropInt counter;    // frames of states 0 and 7
  int32_t count2 = 0;   // frames left in a bite
  int32_t m_state = WAIT;
  int32_t count = 0;    // frames left outside (1); thrash angle (3)
  float m_rcount = 0;   // sideways thrash step
  int32_t flags = 0;
  int32_t hitc = 0;     // escape counter of a bite
  VKMatrix mtxsave;     // the held player relative to the head
  VKVect origf;         // bone 1 where the tail reached its limit
  float bonlen[13] = {};
  float speed = 0;
  float speedx = 0;     // wiggle phase
  float fangx = 0, fangy = 0, fangz = 0;
  // The spheres in chain order (outer ones of the first six after them).
  VKPrimSphere *sph[kChain] = {};
  VKPrimSphere *outer[6] = {};
  int32_t m_Ready = 0;  // 1 once activation found what the worm needs

  JQFeregAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnRender() override;

  VKSkeletonModel *Model() const;
  // Turns the game's camera about its own X axis by half a degree, one way
  // for odd n and the other for even n.
  static void ShakeCamera(int n);

  // The chain rebuilds (exposed for the tests).
  void CalcPartPos(const VKMatrix &S);
  void FarokVisszaTail(const VKMatrix &S);
  void FarokVisszaHold(const VKMatrix &S);
  // Chain bones inside the hole: the highest chain index i <= 12 whose
  // bone lies below "farokmax".Z (model frame), plus one; 0 when none.
  int32_t MelyCsontBent() const;

 private:
  VKMatrix &Bone(int32_t b) const;
  JQAjtoNyitAct *Door(int32_t i) const;
  void CarryAttached(const VKMatrix &S);
  void TurnJaws(float a);
  void BuildSpheres(VKSkeletonModel *m);
  void PlaceSpheres();
  void LetGoCounting(bool biting);
  void Relocate();
};

class JQFeregActProps : public VKActProps {
 public:
  JQ_FEREG_FIELDS(VK_FIELD_DECLARE)
  VKPropInt counter;
  JQ_FEREG_FIELDS2(VK_FIELD_DECLARE)
  // The model template whose spheres were added and whose mesh box was
  // widened (once per brick), and the first of those spheres.
  VKBrickProps *spheresOn = nullptr;
  VKPrim *firstSphere = nullptr;
  JQFeregActProps();
};

// The worm's handler: every code answered 1.
int32_t JQFeregMsgHnd(VKBrick *brick, int32_t code, float *args);

// The explosion of the charge the defeated worm reaches.
extern expcfg defexp2;

using JQFeregActFactory = VKActFactoryOf<JQFeregAct, JQFeregActProps>;
extern JQFeregActFactory JQFeregActFactoryInstance;

using JQAjtoNyitActFactory = VKActFactoryOf<JQAjtoNyitAct, JQAjtoNyitActProps>;
extern JQAjtoNyitActFactory JQAjtoNyitActFactoryInstance;
