// The small fish school: JQSchoolFish moves the fish under its owner brick,
// JQMovedModel bricks (models with their own speed and heading). At
// activation the act clones "m_Number" more from the fish the level placed
// there, each at its own offset from the school's centre (no two alike),
// speed and size. Every frame each fish swims straight on; one whose
// look-ahead point leaves the range box (x and z) turns back; while the
// player is near (within "m_RangeX" of the owner) every fish without a
// primitive (its own or its template's) gets a sensing sphere of its own
// (group 0x80000) and automatic collision, flee a player within "m_Close"
// and veer away from one within "m_Far"; calm fish follow the leading fish
// (the owner's first child) or turn to swim across the camera's view. A
// fish touched by the player's eating collision is carried in the dolphin's
// mouth for 30 frames and then deleted; the player's own eating count
// (DolphCtrl::m_Eating) follows the hold, so no fish is taken while one is
// in the mouth. Speeds are per second in the template and divided by 30
// for the per-frame step (turn rates too); nothing reads the frame time.
//
// Without a JQMovedModel under the owner the act refuses (creaturekit.h).
// Trace ("game:" lines):
//   JQSchoolFish ID eats fish FISH in frame F
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"
#include "VK/vkmodel.h"

class JQMovedModel : public VKModel {
 public:
  VKVect m_v;          // velocity per frame: (0, 0, m_speed) turned by -m_roty
  float m_speed = 0;   // speed per frame
  VKVect m_lookahead;  // offset to the look-ahead point
  VKMatrix m_lastmtx;
  int32_t m_pos = 0;
  VKAngle m_roty = 0;  // heading, radians
  int32_t m_count = 0; // frames of straight swimming left

  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define JQ_SCHOOL_FISH_FIELDS(X)          \
  X(VKPropInt, m_Number, 1)               \
  X(VKPropReal, m_RangeX, 3.0f)           \
  X(VKPropReal, m_RangeY, 3.0f)           \
  X(VKPropReal, m_RangeZ, 3.0f)           \
  X(VKPropReal, m_Close, 3.0f)            \
  X(VKPropReal, m_Far, 5.0f)              \
  X(VKPropReal, m_turnspeed, 10.0f)       \
  X(VKPropReal, m_camturnspeed, 5.0f)     \
  X(VKPropReal, m_minspeed, 3.0f)         \
  X(VKPropReal, m_maxspeed, 5.0f)         \
  X(VKPropReal, m_modelrot, 0.0f)         \
  X(VKPropReal, m_scalevar, 0.0f)         \
  X(VKPropInt, m_LeaderEnabled, 1)        \
  X(VKPropReal, m_followturnspeed, 7.0f)  \
  X(VKPropReal, m_LeaderRangeX, 1.0f)     \
  X(VKPropReal, m_LeaderRangeY, 1.0f)     \
  X(VKPropReal, m_LeaderRangeZ, 1.0f)

class JQSchoolFish : public VKAct {
 public:
  static constexpr int32_t kMaxTemplates = 16;
  static constexpr int32_t kEatFrames = 30;

  int32_t m_first = 0;
  int32_t m_EatenID = 0;   // the fish being eaten
  int32_t m_Eating = 0;    // frames of the eating hold left
  int32_t m_one = 0;
  int32_t m_panic = 3;     // flee turn factor
  float m_scale = 0;
  float m_turnspeed = 0, m_camturnspeed = 0, m_followturnspeed = 0;  // radians per frame
  float m_modelrot = 0;    // radians

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  // The fish's velocity and rotation rebuilt from its heading.
  void FishRotChanged(JQMovedModel *fish);
  // One frame's step of the fish.
  void FishMove(JQMovedModel *fish);

 private:
  // The player's eating count set to the frames of the hold left.
  void HoldInMouth(int32_t frames);
};

class JQSchoolFishProps : public VKActProps {
 public:
  JQ_SCHOOL_FISH_FIELDS(VK_FIELD_DECLARE)
  JQSchoolFishProps();
};

// The handler of every cloned fish: 'SONR' is absorbed (0), every other
// code -1.
int32_t FishSonarHandle(VKBrick *brick, int32_t code, float *args);

using JQSchoolFishFactory = VKActFactoryOf<JQSchoolFish, JQSchoolFishProps>;
extern JQSchoolFishFactory JQSchoolFishFactoryInstance;
extern VKBuiltinBrickFactory<JQMovedModel, VKModelProps> JQMovedModelFactoryInstance;
