// The tongue act (TRTongueAct): the base of the lake's grabbing creatures.
//
// It drives a skeletal model, the tongue ("m_NyelvID"), that slides out
// along its own local Z axis toward the player, bends its bones toward him,
// reports a catch, and slides back in while its bones relax. It has no
// frame step of its own: a derived act calls TongueCatch and TongueBack
// from its own state machine and ends each frame with UpdateSkeleton.
//
// Bones are numbered as the skeleton lists them; the tongue is bones 0 ..
// "m_BoneNum" - 1 (the last of them is the tip), and the two fork bones
// "m_VillaCsont1" and "m_VillaCsont2" mark the point that catches (their
// midpoint). "m_MouthZ" is the local Z of the mouth opening: a bone whose
// position (scaled by the model's own scale and moved with the model) is
// at it or beyond is outside the mouth.
//
// TongueCatch(speed), one step of a reach (speed 1 the fast one, any other
// value the slow one), with P the player's local position and Mw the fork
// midpoint in the world:
//  - the model slides along its local Z by (P - Mw) . Z times 0.25 (fast)
//    or over 6 (slow), Z its normalised world Z axis, kept first at least
//    at its start position, then at most at "m_TongueMaxZ";
//  - the first bone outside the mouth (when it is not bone 0) turns about
//    X and about Y toward the player, each only while its Euler angle
//    differs from the previous bone's by less than pi/4;
//  - the tip turns back toward the player once it has passed him sideways
//    or vertically (against the direction recorded at the reach's first
//    step, which counts as none within 1 degree);
//  - the answer: 1 caught (|P - Mw| below "m_CatchDistance"), 3 close
//    (below 6), 2 given up (the 41st step of the reach, counted in
//    m_timer), 0 still reaching. 1 and 2 end the reach (m_timer and the
//    recorded direction cleared).
// TongueBack slides the model in by "m_vBack" a step while easing every
// tongue bone toward its rest rotation by a factor that grows by
// "m_vBack" x 0.02 a step and applies to the current rotation (so it
// compounds); it answers 1 once the model is back at its start (bones
// straightened there). Once the factor has passed 1 before the model is
// in, nothing moves any more and the answer stays 0.
//
// Without a tongue model, or when "m_NyelvID" names no skeletal model, or
// when a bone index lies outside the model's skeleton ("m_BoneNum" above
// its bone count or negative, a fork bone outside it), the act refuses at
// activation (creaturekit.h) and m_pNyelv reads null; the three steps then
// do nothing and answer 0, and so does TongueCatch while there is no
// player. A derived act checks m_pNyelv after calling OnActivate here.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkskel.h"

#define TR_TONGUE_FIELDS(X)       \
  X(VKPropID, m_NyelvID, 0)       \
  X(VKPropInt, m_VillaCsont1, 0)  \
  X(VKPropInt, m_VillaCsont2, 0)  \
  X(VKPropReal, m_TongueMaxZ, 0.0f) \
  X(VKPropReal, m_MouthZ, 0.0f)   \
  X(VKPropInt, m_BoneNum, 0)      \
  X(VKPropReal, m_vBack, 0.0f)    \
  X(VKPropReal, m_CatchDistance, 0.0f)

class TRTongueAct : public VKAct {
 public:
  // Results of TongueCatch.
  enum : int32_t { REACHING = 0, CAUGHT = 1, GAVE_UP = 2, CLOSE = 3 };

  TR_TONGUE_FIELDS(VK_FIELD_DECLARE)
  VKHandleRef<VKSkeletonModel> m_pNyelv;  // the tongue model (null: refused)
  int32_t m_Phase = 0;          // the derived act's state
  int32_t m_timer = 0;          // steps of the reach; shared with the derived act
  int32_t m_InitCorr = 0;       // 1 once the reach's first step recorded the tip's direction
  float m_QuatInterpolate = 0;  // the pull-back's easing factor (0 at rest)
  float m_updown = 0;           // the tip's pitch toward the player at the reach's start
  float m_leftright = 0;        // its heading likewise
  float m_TongueStartZ = 0;     // the model's local Z at activation: fully in

  TRTongueAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;

  // One step of reaching for the player; CAUGHT, CLOSE, GAVE_UP or REACHING.
  int TongueCatch(int speed);
  // One step of pulling the tongue in; 1 once it is fully in.
  int TongueBack();
  // Bone matrices, the mesh's vertex positions and its bounding box.
  void UpdateSkeleton();

  // An angle difference wrapped once into -pi..pi (pi as 3.14159, 2 pi as
  // 6.28319): a - 2 pi above pi, a + 2 pi below -pi, else a.
  static float LimitAng(float a);

 private:
  // Bones 0 .. m_BoneNum - 1 back at the rest rotation.
  void StraightenBones(VKSkeletonModel *model);
};

class TRTongueActProps : public VKActProps {
 public:
  TR_TONGUE_FIELDS(VK_FIELD_DECLARE)
  TRTongueActProps();
};

using TRTongueActFactory = VKActFactoryOf<TRTongueAct, TRTongueActProps>;
extern TRTongueActFactory TRTongueActFactoryInstance;
