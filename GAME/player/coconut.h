// The ball of the water-volleyball mini-game: a coconut that flies in
// parabolas between the two halves of a court drawn on the water, splashes
// down and keeps the score on a counter brick. The act sits on a TRActor,
// the ball's marker on the water surface; the ball itself is another brick
// whose height and spin the act sets.
//
// The court: the net line runs from P1 to P2; each half reaches m_rPW from
// the net, half 0 on the side of the perpendicular (-n.z, 0, n.x) of the
// unit direction n from P2 to P1. A point (a, b) of a half: a = -1 and +1
// are the two ends of the net line; b runs from the net (-1) to the far
// edge (+1) in half 0 and the other way round in half 1.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkprop.h"

class TRCoconut : public VKAct {
 public:
  static constexpr int kHistory = 10;
  char *m_SaveString = nullptr;  // the template's key text (owned copy)
  int32_t m_iGST = 0;            // non-zero while a rally counts
  int32_t m_bTH = 0;             // the half the ball flies to
  int32_t m_bIM = 0;             // the ball is in motion
  int32_t m_nSteps = 0;          // frames left of the flight
  int32_t m_iResult = 0;         // score
  int32_t m_iPH[kHistory] = {};  // balls sent to half 1: 1 returned, 0 missed
  int32_t m_iPHP = 0;            // next history slot
  VKHandle m_pRCnt = 0;          // the counter brick
  VKHandle m_bCoco = 0;          // the ball brick
  VKVect m_p, m_v;               // ball position and velocity per frame
  VKVect m_d;                    // landing point of the flight
  VKVect m_hd;                   // predicted return point
  VKVect m_vIK;                  // unit horizontal perpendicular of the net line
  float m_rHCx[2] = {}, m_rHCz[2] = {};  // half centres
  float m_rHSx[2] = {}, m_rHSz[2] = {};  // half axes: along the net, across it
  VKMatrix m_mRot;               // the ball's spin per frame

  TRCoconut();
  ~TRCoconut() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

  // Sends the ball toward the other half, to its point (a, b).
  void Hit(float a, float b);
  // The point (a, b) of half `half` on the water surface.
  void HitP(VKVect &out, float a, float b, int half);
  // The share of returns among the last ten balls sent to half 1, kept
  // within 0.5 to 0.9.
  float HitLH();
};

#define TR_COCONUT_FIELDS(X)                                                               \
  X(VKPropReal, m_rWLy)          /* water surface height of the court */                   \
  X(VKPropReal, m_rP1x)          /* the ends of the net line (x, z) */                     \
  X(VKPropReal, m_rP1z)                                                                    \
  X(VKPropReal, m_rP2x)                                                                    \
  X(VKPropReal, m_rP2z)                                                                    \
  X(VKPropReal, m_rPW)           /* depth of each half, across the net */                  \
  X(VKPropInt, m_nTime, 100)     /* half of the frames of a flight from rest */            \
  X(VKPropInt, m_nHitAt, 10)     /* frames before landing of the predicted return point */ \
  X(VKPropReal, m_rGravi, 0.1f)                                                            \
  X(VKPropID, m_idCounter)                                                                 \
  X(VKPropID, m_idCoconut)       /* 0: the owner's first child */                          \
  X(VKPropInt, m_iGoal, 5)                                                                 \
  X(VKPropID, m_idGoalAct)                                                                 \
  X(VKPropText, m_SaveString)                                                              \
  X(VKPropID, m_idHitSound)                                                                \
  X(VKPropID, m_idPlaccsSound)                                                             \
  X(VKPropID, m_idSplashRoot)

class TRCoconutProps : public VKActProps {
 public:
  TR_COCONUT_FIELDS(VK_FIELD_DECLARE)
  TRCoconutProps() { TR_COCONUT_FIELDS(VK_FIELD_DEFAULT) }
};

using TRCoconutFactory = VKActFactoryOf<TRCoconut, TRCoconutProps>;
extern TRCoconutFactory TRCoconutFactoryInstance;
