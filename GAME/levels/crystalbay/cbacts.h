// Crystal Bay's teacher and the small acts of its level script.
//
// TeacherAction (on the teacher dolphin's creature brick) gives lessons in
// the player's moves. Its lesson number is the template's "status": 0 not
// met, 100 greeted, 1 to 6 the current lesson, -1 all given; "flag" (in the
// template) says the current lesson has been done. A sonar hit greets
// (D + 0), starts lesson 1 (D + 1), repeats a lesson not yet done, or moves
// on to the next (lesson 5 is skipped) and closes after "maxteach". Talks go
// through the teacher's dolphin. The act takes its owner's main act and
// handler while active and gives them back to the dolphin.
//
// Small acts:
//  - MapIconChange swaps the radar icons of two creature templates;
//  - VolumeFadeDown fades the master volume to silence over "duration"
//    frames, then stops all sounds and restores the volume;
//  - TRClearOnactivate clears the start links of acts (and of their
//    templates with "propflag");
//  - TRGroupCheckDist waits until every listed brick is within "dist" of
//    its owner, then makes "activate" active;
//  - TRDialogChangeActor gives dialogue lists, other changers and dolphins
//    a new dialogue actor (a dolphin may be made to speak at once);
//  - VKCheckXButton requests "m_OnSkip" at a new press of Swim.
// Trace: "teacher ID lesson L in frame N" at each lesson change, "volume
// fade ID volume V in frame N" each frame of a fade.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class DelfinAnim;

#define CB_TEACHER_FIELDS(X)              \
  X(VKPropID, delfinanim, 0)              \
  X(VKPropID, cbAction, 0)                \
  X(VKPropDialogList, dialog, 0)          \
  X(VKPropDialogActorList, actor, 0)      \
  X(VKPropInt, status, 0)                 \
  X(VKPropInt, maxteach, 3)

class TeacherActionProps : public VKActProps {
 public:
  CB_TEACHER_FIELDS(VK_FIELD_DECLARE)
  int32_t flag = 0;   // 1: the current lesson has been done (not stored)
  int32_t first = 0;  // not used
  TeacherActionProps();
};

class TeacherAction : public VKAct {
 public:
  int32_t status = 0;  // set at activation, not used further
  VKHandle m_Delfin = 0;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  int GetSonar();
  DelfinAnim *Dolphin() const;
};

int32_t TeacherActionHnd(VKBrick *brick, int32_t code, float *args);

#define CB_ICONCHANGE_FIELDS(X) \
  X(VKPropID, actor1, 0)        \
  X(VKPropID, actor2, 0)
#define CB_VOLUMEFADE_FIELDS(X) X(VKPropInt, duration, 30)
#define CB_CLEARONACT_FIELDS(X) \
  X(VKPropIDList, actions)      \
  X(VKPropIntList, propflag, 1)
#define CB_GROUPDIST_FIELDS(X)  \
  X(VKPropIDList, bricks)       \
  X(VKPropReal, dist, 3.0f)     \
  X(VKPropID, activate, 0)
#define CB_DLGCHANGE_FIELDS(X)            \
  X(VKPropIDList, dialog)                 \
  X(VKPropDialogActorList, actor, 0)      \
  X(VKPropIntList, m_Speak, 0)            \
  X(VKPropDialogList, m_Dialog, 0)
#define CB_XBUTTON_FIELDS(X) X(VKPropID, m_OnSkip, 0)

#define CB_SMALL_ACT(Cls, FIELDS, ...)          \
  class Cls##Props : public VKActProps {        \
   public:                                      \
    FIELDS(VK_FIELD_DECLARE)                    \
    Cls##Props();                               \
  };                                            \
  class Cls : public VKAct {                    \
   public:                                      \
    VKActFactory *GetActFactory() override;     \
    __VA_ARGS__                                 \
  };                                            \
  extern VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance;

CB_SMALL_ACT(MapIconChange, CB_ICONCHANGE_FIELDS, void OnActivate() override;)
CB_SMALL_ACT(VolumeFadeDown, CB_VOLUMEFADE_FIELDS, int32_t duration = 0; int32_t oldVolume = 0;
             int32_t delta = 0; void Execute() override; void OnActivate() override; void OnDeactivate() override;)
CB_SMALL_ACT(TRClearOnactivate, CB_CLEARONACT_FIELDS, void OnActivate() override;)
CB_SMALL_ACT(TRGroupCheckDist, CB_GROUPDIST_FIELDS, void Execute() override; void OnActivate() override {})
CB_SMALL_ACT(TRDialogChangeActor, CB_DLGCHANGE_FIELDS, void OnActivate() override;)
CB_SMALL_ACT(VKCheckXButton, CB_XBUTTON_FIELDS, void Execute() override;)
#undef CB_SMALL_ACT

extern VKActFactoryOf<TeacherAction, TeacherActionProps> TeacherActionFactoryInstance;
