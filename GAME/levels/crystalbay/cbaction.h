// Crystal Bay: the level script and the surface its characters share.
//
// The bay tells its story in chapters. The chapter is the "status" of the
// CrystalBayAction template: -1 before the first activation, then raised by
// one at every activation (also after the quake). A character reads it
// through its own "cbAction" id (CBChapter; a missing template reads 0).
//
// Quest memory: six one-byte keys in the static storage, level-scoped
// (flags 4), a missing key reading '0'; the level script writes '0' to all
// six at every new chapter:
//   "CB_MW_Dial"        the mother whale has spoken in this chapter ('1')
//   "CB_BW_Dial"        the baby whale's talks ('0', '1', '2')
//   "CB_BW_Dial_Now"    the baby whale spoke since the mother last did
//   "CB_KJ_Status"      fish fetching: '0' none, '1' running, '2' the player
//                       won the last game, '3' a fisher won it
//   "CB_KJ_Won"         a fisher has congratulated the player ('1')
//   "CB_Wingmen_Status" how far the wingman talk has gone ('0' .. '2')
//
// A character that has spoken holds the quake off: the running script act's
// "actionTimer" becomes the template's "actionWait" (CBHoldOff).
//
// Talking with offset k (CBTalk): the dialogue driver's next dialogue of
// actor A becomes D + k, then the talk starts directly (the driver's
// "showtime" 0 and StartDlg(A)) or through the speaking dolphin's
// DelfinAnim::GetSonar. An actor outside the driver's table writes nothing.
//
// CrystalBayAction (on a brick of the level):
//  - activation: fishers in a game end it, following fishers stop; the
//    chapter is raised; the six keys are reset; in chapter 0 the helping
//    creature's radar icon ("helpActor") is kept in "helpMap" and taken
//    away and the "delIcon" creatures lose theirs, in chapter 1 the helping
//    creature gets it back; after the quake the act deactivates at once,
//    else the quake wait ("quakeWait") starts;
//  - deactivation in chapter 0 before the quake turns the chapter back to -1;
//  - every frame, the quake gate: the waits over, the player controllable
//    and not in the air, the mother whale has spoken, the first fisher not
//    in a game, the player at least "quakeLength" from every quake target and
//    no sonar pulse flying: task 1 done, the quake act made active, the act
//    deactivates.
// Trace ("game:" lines):
//   crystal bay ID chapter C in frame N
//   crystal bay ID quake starts ACT in frame N
//   cb key NAME 'V' in frame N                 (each write)
//   cb talk actor A dialogue D in frame N      (each next dialogue written)
// An act without its template refuses (one line).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class DelfinAnim;

// The quest keys, in the order the script resets them.
extern const char *const kCBKeys[6];
#define CB_MW_DIAL "CB_MW_Dial"
#define CB_BW_DIAL_NOW "CB_BW_Dial_Now"
#define CB_BW_DIAL "CB_BW_Dial"
#define CB_KJ_STATUS "CB_KJ_Status"
#define CB_KJ_WON "CB_KJ_Won"
#define CB_WINGMEN_STATUS "CB_Wingmen_Status"

// The key's byte ('0' when it is missing).
char CBKey(const char *key);
// Writes the key's byte (level-scoped).
void CBSetKey(const char *key, char value);
// The chapter of the script template `cbAction` names; 0 without one.
int32_t CBChapter(int32_t cbAction);
// Holds the quake off after a talk: the running script act of `cbAction`
// gets its template's "actionWait" as "actionTimer". Nothing without it.
void CBHoldOff(int32_t cbAction);
// Writes D + k as the next dialogue of `actor` (when the driver has one);
// then, with `direct`, starts the talk at once (setting the driver's
// "changesound" first when `sound` is not 0), else through `dolphin`
// (DelfinAnim::GetSonar; nothing when null).
void CBTalk(int32_t actor, int32_t dialog, bool direct, DelfinAnim *dolphin, int32_t sound = 0);
// The next dialogue of `actor` in the driver; 0 without one.
int32_t CBNextDialog(int32_t actor);
// 1 after the baby whale's chapter-1 talk; a fisher reads and clears it.
extern int32_t talkZuvo;

// Entry i of an id list; 0 outside it.
int32_t CBListId(const VKPropIDList &list, int32_t i);
// A task of the task manager done (nothing without one).
void CBTaskDone(int n);
// The dialogue actor of a dolphin's template; 0 without one.
int32_t CBActorOf(const DelfinAnim *d);

#define CB_ACTION_FIELDS(X)          \
  X(VKPropInt, status, -1)           \
  X(VKPropInt, quakeWait, 9000)      \
  X(VKPropInt, actionWait, 30)       \
  X(VKPropIDList, fishers)           \
  X(VKPropIDList, delIcon)           \
  X(VKPropIDList, quakeTarget)       \
  X(VKPropID, helpActor, 0)          \
  X(VKPropID, quakeAction, 0)        \
  X(VKPropReal, quakeLength, 30.0f)

class CrystalBayAction : public VKAct {
 public:
  int32_t cbTimer = 0;      // frames left of the quake wait
  int32_t actionTimer = 0;  // frames left of the hold-off after a talk

  // Made when the level loads: a talkZuvo left over from an earlier level
  // is cleared.
  CrystalBayAction();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class CrystalBayActionProps : public VKActProps {
 public:
  CB_ACTION_FIELDS(VK_FIELD_DECLARE)
  int32_t quakeFlag = 0;  // 1 once the quake has been started (not stored)
  int32_t helpMap = 0;    // the helping creature's radar icon while taken away
  CrystalBayActionProps();
};

extern VKActFactoryOf<CrystalBayAction, CrystalBayActionProps> CrystalBayActionFactoryInstance;

// The template of an act when it is of the factory's class; null otherwise.
template <class Props>
Props *CBTemplate(const VKAct *act, const VKActFactory &f) {
  VKActProps *t = act ? act->GetProps() : nullptr;
  return t && f.m_nType && t->IsDerivedFrom(f.m_nType) ? static_cast<Props *>(t) : nullptr;
}
