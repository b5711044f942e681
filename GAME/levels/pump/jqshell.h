// The pump stage's rippling fake wall, JQFakedWallAct on a model.
//
// The wall's vertices within "m_range" of the centre "m_origo" (model
// space) oscillate along the axes whose wave number is not 0, with an
// amplitude that grows toward the centre and a phase that travels outward:
// for a vertex at distance d, component k is its rest position plus
//   (range - d) x strength / d x A_k x sin(t x F_k + d x 2 pi x W_k)
// with t the executed-frame counter x 2 pi. The strength rests at 1; a
// touch by the player (the wall's attack primitive meets the player's
// sensor) adds 0.25 at the next frame, a strike by an attacker of group
// 0x20 on the wall's sensor 0.75 (one pending excitation per frame, the
// later report winning), at most 4; it settles back by a thirty-second of
// the difference per frame. The wall ripples its own mesh clone, drawn
// from a working position array that the clone owns (and frees with
// itself); the rest positions are the clone's parent's.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

// After "m_range" (template) and "m_origo" (instance and template).
#define JQ_FAKEDWALL_FIELDS(X)    \
  X(VKPropReal, xwavnum, 0.0f)    \
  X(VKPropReal, xfreq, 0.5f)      \
  X(VKPropReal, xampl, 0.5f)      \
  X(VKPropReal, ywavnum, 1.0f)    \
  X(VKPropReal, yfreq, 0.5f)      \
  X(VKPropReal, yampl, 0.5f)      \
  X(VKPropReal, zwavnum, 0.0f)    \
  X(VKPropReal, zfreq, 0.5f)      \
  X(VKPropReal, zampl, 0.5f)

class JQFakedWallAct : public VKAct {
 public:
  std::vector<float> dist;     // each vertex's distance from m_origo
  std::vector<VKVect> oldvp;   // the rest positions
  int32_t m_trig = 0;          // pending excitation: 1 touch, 3 strike
  float m_zizz = 0;            // ripple strength
  VKPropVect m_origo;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *cinfo, int kind) override;
};

class JQFakedWallActProps : public VKActProps {
 public:
  VKPropReal m_range;
  VKPropVect m_origo;
  JQ_FAKEDWALL_FIELDS(VK_FIELD_DECLARE)
  JQFakedWallActProps();
};

using JQFakedWallActFactory = VKActFactoryOf<JQFakedWallAct, JQFakedWallActProps>;
extern JQFakedWallActFactory JQFakedWallActFactoryInstance;
