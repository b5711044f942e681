// The temple level's creature acts.
//
// JQUborkaAct (on a creature brick, TRActor, whose first child is the
// morphing model) is a sea cucumber that spits on a fixed rhythm: when the
// executed-frame count masked by "m_tamad" equals "m_mytam" it plays morph
// sequence 1 from its start; in every frame in which the whole part of the
// morph time is 18 it activates "m_emitter" (persisting), plays "m_sound"
// once and throws the attack sphere of its model (the model's first
// primitive, a sphere) out for 30 frames: each frame the radius grows by
// "m_dr", the centre moves by "m_dx" sideways and by an upward step that
// starts at "m_dy" and falls by "m_gy"; in the 30th frame the sphere is
// back (radius 0, at its resting height). When the morph is back in
// sequence 0 the cucumber waits for its next turn. A model without a
// sphere primitive spits without throwing anything. It is the creature's
// main act but installs no handler.
#pragma once
#include <cstdint>

#include "VK/vkfields.h"
#include "VK/vkmorani.h"

#define JQ_UBORKA_FIELDS(X)     \
  X(VKPropInt, m_tamad, 255)    \
  X(VKPropInt, m_mytam, 0)      \
  X(VKPropID, m_emitter, 0)     \
  X(VKPropReal, m_dx, 0.0f)     \
  X(VKPropReal, m_dy, 0.0f)     \
  X(VKPropReal, m_dr, 0.0f)     \
  X(VKPropReal, m_gy, 0.0f)     \
  X(VKPropID, m_sound, 0)

class JQUborkaActProps : public VKMorphAnimProps {
 public:
  JQ_UBORKA_FIELDS(VK_FIELD_DECLARE)
  JQUborkaActProps();
};

class JQUborkaAct : public VKMorphAnim {
 public:
  static constexpr int32_t kSpitFrame = 18;  // the morph key of the spit
  static constexpr int32_t kFlight = 30;     // frames the sphere is thrown

  int32_t m_state = 0;     // 0 waiting, 1 spitting
  int32_t m_count = 0;     // a random start value, not read afterwards
  float m_oldspy = 0;      // the sphere's resting centre height
  int32_t m_sptime = 0;    // frames of flight left
  float m_dyNow = 0;       // the current upward step

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

 private:
  VKModel *Model();
};

using JQUborkaActFactory = VKActFactoryOf<JQUborkaAct, JQUborkaActProps>;
extern JQUborkaActFactory JQUborkaActFactoryInstance;
