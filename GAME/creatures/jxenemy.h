// Small acts that level designers attach to creatures and set pieces:
//  - JXVirtualChain drags an invisible chain of links behind its owner and
//    places a target brick at the chain's end (something towed or hanging
//    behind a creature);
//  - JXQuorinnakKellMasraNemJo lets listed bricks turn listed bones of its
//    owner, a skeleton model, in place by their own rotation; it runs after
//    the model's animation in the frame, on the bone matrices that left;
//  - JXLibegAct makes its owner bob and sway on three sine waves around the
//    angles it had at activation;
//  - JXActivate is a one-shot trigger: the first contact reported to it
//    sets the active flag of a list of objects. Whether it has fired is
//    kept in the template, so it fires once per level load for every
//    instance of that template, across deactivation and reactivation.
// Their properties are template-only. An act that lacks what it needs at
// activation (a chain of no links, an owner that is no skeleton model)
// writes one trace line and ends.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;

// --- JXVirtualChain ---------------------------------------------------------------------

#define JX_VIRTUALCHAIN_FIELDS(X)                                                             \
  X(VKPropID, m_targetid, 0)          /* the brick placed at the last link */                 \
  X(VKPropInt, m_chaincount, 10)      /* links */                                             \
  X(VKPropReal, m_chainlength, 1.0f)  /* distance between links */                            \
  X(VKPropReal, m_yaxissmooth, 0.1f)  /* easing of each link's up axis toward its leader's */ \
  X(VKPropReal, m_firstzdist, 1.0f)   /* distance of the first link behind the owner */       \
  X(VKPropReal, m_height, 0.0f)       /* height of the target above the last link */

class JXVirtualChainProps : public VKActProps {
 public:
  JX_VIRTUALCHAIN_FIELDS(VK_FIELD_DECLARE)
  JXVirtualChainProps();
};

class JXVirtualChain : public VKAct {
 public:
  // The links, in the owner's parent frame; their count is the template's
  // at activation.
  std::vector<VKMatrix> m_mtxarray;
  VKHandleRef<VKBrick> m_target;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;

  // The longest chain an act makes; a longer one is refused.
  static constexpr int32_t kMaxLinks = 65536;
};

using JXVirtualChainFactory = VKActFactoryOf<JXVirtualChain, JXVirtualChainProps>;
extern JXVirtualChainFactory JXVirtualChainFactoryInstance;

// --- JXQuorinnakKellMasraNemJo ----------------------------------------------------------

#define JX_QUORINNAKKELLMASRANEMJO_FIELDS(X)                                \
  X(VKPropIDList, bricklist)  /* the driving bricks */                      \
  X(VKPropIntArray, numlist)  /* the bone each of them turns, same order */

class JXQuorinnakKellMasraNemJoProps : public VKActProps {
 public:
  JX_QUORINNAKKELLMASRANEMJO_FIELDS(VK_FIELD_DECLARE)
};

class JXQuorinnakKellMasraNemJo : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  // Entries whose brick is missing, whose bone index is missing or beyond
  // the model's bones are skipped.
  void Execute() override;

 private:
  VKSkeletonModel *Model();
};

using JXQuorinnakKellMasraNemJoFactory = VKActFactoryOf<JXQuorinnakKellMasraNemJo, JXQuorinnakKellMasraNemJoProps>;
extern JXQuorinnakKellMasraNemJoFactory JXQuorinnakKellMasraNemJoFactoryInstance;

// --- JXLibegAct -------------------------------------------------------------------------

#define JX_LIBEG_FIELDS(X)                                                \
  X(VKPropAngle, m_speedx)  /* phase steps per executed frame, radians */ \
  X(VKPropAngle, m_speedy)                                                \
  X(VKPropAngle, m_speedz)                                                \
  X(VKPropAngle, m_maxx)    /* swing amplitudes, radians */               \
  X(VKPropAngle, m_maxy)                                                  \
  X(VKPropAngle, m_maxz)

class JXLibegActProps : public VKActProps {
 public:
  JX_LIBEG_FIELDS(VK_FIELD_DECLARE)
};

class JXLibegAct : public VKAct {
 public:
  float m_x = 0, m_y = 0, m_z = 0;  // the owner's rotation angles at activation

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using JXLibegActFactory = VKActFactoryOf<JXLibegAct, JXLibegActProps>;
extern JXLibegActFactory JXLibegActFactoryInstance;

// --- JXActivate -------------------------------------------------------------------------

class JXActivateProps : public VKActProps {
 public:
  VKPropIDList m_actlist;  // the objects switched on
  int32_t m_state = 0;     // 1 once the trigger has fired (not a property)
};

class JXActivate : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  // Objects of the list that do not exist are skipped.
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

using JXActivateFactory = VKActFactoryOf<JXActivate, JXActivateProps>;
extern JXActivateFactory JXActivateFactoryInstance;
