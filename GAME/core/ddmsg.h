// The message trigger act JQMsgAct: a brick message (a damage, a current, a
// stop ...) sent to the creature that touches the owner (automatic mode) or
// to the creature the owner belongs to when the owner's attack primitives
// hit something (polling mode), then a wait of m_haltcycles frames.
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class JQMsgAct : public VKAct {
 public:
  // The argument block a message carries: m_data in word 0, the rest zero.
  static constexpr int kArgWords = 20;

  int32_t m_colltimer = 0;  // frames left to wait, 0 when ready
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int role) override;

 private:
  void Send(VKBrick *receiver);
};

#define JQ_MSG_FIELDS(X)                                                                      \
  X(VKPropIntList, m_type)        /* 0: test each frame; else react to automatic collision */ \
  X(VKPropIntList, m_msg)         /* the message code */                                      \
  X(VKPropReal, m_data)           /* its first argument */                                    \
  X(VKPropInt, m_haltcycles, 10)                                                              \
  X(VKPropSet, m_execgroup)       /* groups of the per-frame test */

class JQMsgActProps : public VKActProps {
 public:
  JQ_MSG_FIELDS(VK_FIELD_DECLARE)
  JQMsgActProps() { JQ_MSG_FIELDS(VK_FIELD_DEFAULT) }
};

using JQMsgActFactory = VKActFactoryOf<JQMsgAct, JQMsgActProps>;
extern JQMsgActFactory JQMsgActFactoryInstance;
