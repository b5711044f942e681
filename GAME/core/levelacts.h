// Small acts of the level scripts: model fades, template placement, a
// per-frame mover, reopening an objective, the player-default distance
// trigger, and switching lists of objects.
//
// VKModelAppear fades the models under "m_Model" (every VKModel with a mesh
// in the subtree: the transparency of each of its mesh's materials) from
// m_Begin to m_End over m_Duration frames (at least 1), holds
// m_KeepDuration frames, fades back with "m_BackFlag", and then switches
// itself and its template off. With "m_CloneFlag" the models get private
// copies of their materials first, released on deactivation. With the
// defaults 0.0 is written on the 31st frame and the act is off on the
// 33rd.
//
// SetTargetPos writes its owner's local matrix into the template of
// "target" (the brick itself stays); SetPos2Props writes the local matrix
// of its owner and of every descendant into their own templates, once, or
// every frame with "m_Cont". WvThrow turns (X, Y, Z, each skipped at 0),
// scales the axis rows and moves its owner by fixed amounts per frame, for
// m_Duration frames (0: until deactivated). WvTaskUndo reopens the task of
// "taskNum" (-1: the task whose target is the owner) and keeps its template
// active. TRCheckDist is the engine's distance trigger with the player
// brick as its target while none is given.
//
// WvOctopusCloseAct clears the active flag of every existing object of
// "m_DeactivList" and of its template (a brick's or an act's own), and
// sets them for "m_ActivList". WVDeActivate works through nine lists (off,
// on, resident, automatic, controlled, hidden; create, destroy, create
// tree); the first six change the run-time object and, with "m_PropFlag",
// the template; the last three never touch templates. ActivateInLine
// switches on the next entry of its list (its position "m_Number" kept in
// the template) on each activation; past the last entry it changes
// nothing. All three end by deactivating themselves.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/simulate.h"
#include "VK/vkfields.h"

// --- VKModelAppear ----------------------------------------------------------------------

#define TR_MODEL_APPEAR_FIELDS(X)     \
  X(VKPropID, m_Model, 0)             \
  X(VKPropInt, m_Duration, 30)        \
  X(VKPropReal, m_Begin, 1.0f)        \
  X(VKPropReal, m_End, 0.0f)          \
  X(VKPropID, m_Sound, 0)             \
  X(VKPropInt, m_KeepDuration, 0)     \
  X(VKPropIntList, m_BackFlag, 0)     \
  X(VKPropIntList, m_CloneFlag, 1)

class VKModelAppearProps : public VKActProps {
 public:
  TR_MODEL_APPEAR_FIELDS(VK_FIELD_DECLARE)
  VKModelAppearProps();
};

class VKModelAppear : public VKAct {
 public:
  int32_t m_Duration = 0;  // countdown
  int32_t m_Status = 0;    // 0 fade, 1 hold, 2 fade back, 10 done
  float m_Diff = 0;        // step per frame

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

// --- placement, mover, tasks, distance --------------------------------------------------

#define TR_SET_TARGET_POS_FIELDS(X) X(VKPropID, target, 0)
#define TR_SET_POS2PROPS_FIELDS(X) X(VKPropInt, m_Cont, 0)
#define TR_TASK_UNDO_FIELDS(X) X(VKPropInt, taskNum, -1)
#define TR_WVTHROW_FIELDS(X)        \
  X(VKPropReal, m_vx, 0.0f)         \
  X(VKPropReal, m_vy, 0.0f)         \
  X(VKPropReal, m_vz, 0.0f)         \
  X(VKPropAngle, m_turnX, 0.0f)     \
  X(VKPropAngle, m_turnY, 0.0f)     \
  X(VKPropAngle, m_turnZ, 0.0f)     \
  X(VKPropReal, m_scaleX, 1.0f)     \
  X(VKPropReal, m_scaleY, 1.0f)     \
  X(VKPropReal, m_scaleZ, 1.0f)     \
  X(VKPropInt, m_Duration, 0)

class SetTargetPosProps : public VKActProps {
 public:
  TR_SET_TARGET_POS_FIELDS(VK_FIELD_DECLARE)
  SetTargetPosProps();
};

class SetTargetPos : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class SetPos2PropsProps : public VKActProps {
 public:
  TR_SET_POS2PROPS_FIELDS(VK_FIELD_DECLARE)
  SetPos2PropsProps();
};

class SetPos2Props : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class WvThrowProps : public VKActProps {
 public:
  TR_WVTHROW_FIELDS(VK_FIELD_DECLARE)
  WvThrowProps();
};

class WvThrow : public VKAct {
 public:
  int32_t duration = 0;  // countdown

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class WvTaskUndoProps : public VKActProps {
 public:
  TR_TASK_UNDO_FIELDS(VK_FIELD_DECLARE)
  WvTaskUndoProps();
};

class WvTaskUndo : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class TRCheckDistProps : public VKCheckDistProps {};

class TRCheckDist : public VKCheckDist {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

// --- list switches ----------------------------------------------------------------------

#define TR_OCTOPUS_CLOSE_FIELDS(X) \
  X(VKPropIDList, m_DeactivList)   \
  X(VKPropIDList, m_ActivList)

class WvOctopusCloseActProps : public VKActProps {
 public:
  TR_OCTOPUS_CLOSE_FIELDS(VK_FIELD_DECLARE)
};

class WvOctopusCloseAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// The nine lists are kept in the act as well as in the template.
#define TR_DEACTIVATE_LISTS(X)    \
  X(VKPropIDList, m_DeactivList)  \
  X(VKPropIDList, m_ActivList)    \
  X(VKPropIDList, m_ResidensList) \
  X(VKPropIDList, m_AutomaticList) \
  X(VKPropIDList, m_ControlledList) \
  X(VKPropIDList, m_NoRenderList) \
  X(VKPropIDList, m_CreateList)   \
  X(VKPropIDList, m_DestroyList)  \
  X(VKPropIDList, m_CreateTreeList)
#define TR_DEACTIVATE_FLAG(X) X(VKPropIntList, m_PropFlag, 1)

class WVDeActivateProps : public VKActProps {
 public:
  TR_DEACTIVATE_LISTS(VK_FIELD_DECLARE)
  TR_DEACTIVATE_FLAG(VK_FIELD_DECLARE)
  WVDeActivateProps();
};

class WVDeActivate : public VKAct {
 public:
  TR_DEACTIVATE_LISTS(VK_FIELD_DECLARE)

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define TR_ACTIVATE_INLINE_FIELDS(X) \
  X(VKPropIDList, m_ActivList)       \
  X(VKPropIntList, m_PropFlag, 1)    \
  X(VKPropInt, m_Number, -1)

class ActivateInLineProps : public VKActProps {
 public:
  TR_ACTIVATE_INLINE_FIELDS(VK_FIELD_DECLARE)
  ActivateInLineProps();
};

class ActivateInLine : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

using VKModelAppearFactory = VKActFactoryOf<VKModelAppear, VKModelAppearProps>;
using SetTargetPosFactory = VKActFactoryOf<SetTargetPos, SetTargetPosProps>;
using SetPos2PropsFactory = VKActFactoryOf<SetPos2Props, SetPos2PropsProps>;
using WvThrowFactory = VKActFactoryOf<WvThrow, WvThrowProps>;
using WvTaskUndoFactory = VKActFactoryOf<WvTaskUndo, WvTaskUndoProps>;
using TRCheckDistFactory = VKActFactoryOf<TRCheckDist, TRCheckDistProps>;
using WvOctopusCloseActFactory = VKActFactoryOf<WvOctopusCloseAct, WvOctopusCloseActProps>;
using WVDeActivateFactory = VKActFactoryOf<WVDeActivate, WVDeActivateProps>;
using ActivateInLineFactory = VKActFactoryOf<ActivateInLine, ActivateInLineProps>;
extern VKModelAppearFactory VKModelAppearFactoryInstance;
extern SetTargetPosFactory SetTargetPosFactoryInstance;
extern SetPos2PropsFactory SetPos2PropsFactoryInstance;
extern WvThrowFactory WvThrowFactoryInstance;
extern WvTaskUndoFactory WvTaskUndoFactoryInstance;
extern TRCheckDistFactory TRCheckDistFactoryInstance;
extern WvOctopusCloseActFactory WvOctopusCloseActFactoryInstance;
extern WVDeActivateFactory WVDeActivateFactoryInstance;
extern ActivateInLineFactory ActivateInLineFactoryInstance;
