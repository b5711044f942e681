// Bone-chain motion of long creatures: JXSnakeMove keeps one frame per spine
// bone (an element) and makes the body trail its head like a rope, never
// bending more than a maximum angle between neighbours; it runs the chain
// backward from the tail, straightens it, reaches toward a point one joint
// at a time, and writes the element frames into the skeleton's bone
// matrices (carrying the limb bones of chosen elbow bones along).
// JXSnakeAct drives the skeleton model below its owner that way with a
// looping animation range.
#pragma once
#include <cstdint>

#include "GAME/creatures/jxskel.h"
#include "VK/actlib.h"
#include "VK/vkmath.h"

class VKSkeletonModel;
struct VKBone;

// Pitch and heading of one element's Z axis.
struct JXSnakeAngle {
  float pitch = 0;
  float heading = 0;
};

class JXSnakeMove {
 public:
  int32_t bonecount = 0;
  float maxangle = 0;
  float *bonelen = nullptr;  // owned; bonelen[i]: bones of elements i and i + 1
  float sclx = 0, scly = 0, sclz = 0;
  VKSkeletonModel *model = nullptr;
  VKBone *bones = nullptr;
  JXSnakeAngle *angles = nullptr;      // owned, one per element
  const int32_t *bonenums = nullptr;   // spine list, not owned
  const int32_t *elbbonenums = nullptr;  // elbow list in spine order, not owned
  int32_t elbcount = 0;                // entries of the elbow list
  int32_t direction = 0;               // first reversed element
  int32_t root = 0;
  VKMatrix *bonematrices = nullptr;    // owned element frames
  VKVect htrans;

  JXSnakeMove() = default;
  ~JXSnakeMove();
  JXSnakeMove(const JXSnakeMove &) = delete;
  JXSnakeMove &operator=(const JXSnakeMove &) = delete;

  // Model, spine list, elbow list, element count, maximum angle, first
  // reversed element, root flag: a straight chain along -Z from the head at
  // the origin. The elbow list is ended by -1 (the creatures' form, e.g.
  // {2, 12, -1}; {-1} is none) unless its length is given as elbowcount
  // (a property array). Every spine entry must name a bone of the model and
  // count must be at least 2 (callers check with SpineValid).
  void Init(VKSkeletonModel *m, const int32_t *spine, const int32_t *elbows, int32_t count, float maxang,
            int32_t firstrev, int32_t rootflag, int32_t elbowcount = -1);
  // True when the model has a bone for every one of at least two entries.
  static bool SpineValid(VKSkeletonModel *m, const int32_t *spine, int32_t count);
  // One forward step: the elements keep their place in the world as the
  // head moves from oldm to newm, then each is pulled behind its
  // predecessor (up to limit; -1 all) and, with orient, re-oriented.
  void MakeaStep(VKMatrix &newm, VKMatrix &oldm, int32_t limit, int32_t orient);
  // One backward step from the tail frame; out receives the new head frame
  // and the chain is re-expressed in it.
  void MakeaStepBackward(VKMatrix &ignored, VKMatrix &tail, VKMatrix &out, int32_t limit);
  // Every element turned toward the head frame by the fraction.
  void Egyenesit(float k);
  // Spine bones from the element frames over the animated pose.
  void Move3();
  // Spine bones from the element frames alone.
  void MoveNotAnimate();
  void SetMatricesFromZAxes(const VKVect &up);
  void SetAnglesFromZAxes();
  void SetZAxesFromAngles();
  // One head-to-tail sweep of reaching toward a world point on pitch and
  // heading angles; out receives the new head frame. A gain of 0 or less
  // does nothing (out gets the head frame as it is).
  void IKMoveXY(VKVect &target, float step, float gain, VKMatrix &out);
  // The same on free rotation axes, the step limit shrinking by decay from
  // one element to the next.
  void IKMove(VKVect &target, float step, float gain, float decay, int32_t ignored, VKMatrix &out);

 private:
  void Release();
  int32_t Processed() const { return direction < bonecount ? bonecount - 1 : bonecount; }
  float Seg(int32_t i) const;
  void WriteBones(bool animated);
  // The target in the chain's unscaled space.
  VKVect LocalTarget(const VKVect &target);
  // out = element 0 with its translation scaled; every element re-based on
  // it.
  void Rebase(VKMatrix &out, bool rigid);
};

#define JX_SNAKE_FIELDS(X)       \
  X(VKPropReal, animspeed, 1.0f) \
  X(VKPropInt, animfirst, 0)     \
  X(VKPropInt, animlast, 0)      \
  X(VKPropReal, animrate, 1.0f)

class JXSnakeAct : public VKAct {
 public:
  VKMatrix oldmtx;
  JX_SNAKE_FIELDS(VK_FIELD_DECLARE)
  JXSnakeMove smove;
  JXSkelAnim anim;
  int32_t m_Ready = 0;  // 1 once activation found a usable model and spine

  JXSnakeAct();
  ~JXSnakeAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Without a skeleton model as the owner's first child and at least two
  // valid spine bones it writes a "game:" line and deactivates itself.
  void OnActivate() override;
  void Execute() override;
  // The model driven: the owner's first child as a skeleton model, or null.
  VKSkeletonModel *Model() const;
};

#define JX_SNAKE_TEMPLATE_FIELDS(X)        \
  X(VKPropAngle, maxboneangle, 0.2617994f) \
  X(VKPropIntArray, gerinc)                \
  X(VKPropIntArray, snakelb)               \
  X(VKPropInt, firstrev, 99)               \
  X(VKPropIntList, root, 0)                \
  X(VKPropReal, basespeed, 0.0f)

class JXSnakeActProps : public VKActProps {
 public:
  JX_SNAKE_FIELDS(VK_FIELD_DECLARE)
  JX_SNAKE_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  JXSnakeActProps();
};

using JXSnakeActFactory = VKActFactoryOf<JXSnakeAct, JXSnakeActProps>;
extern JXSnakeActFactory JXSnakeActFactoryInstance;
