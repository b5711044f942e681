// The pillar race: TRSpinnerDaroder (on a creature brick) runs a race
// around pillars between two non-player dolphins, A and B, and the player
// when the player joins.
//
// Before each race both dolphins fetch a fish from a fish group (the clone
// table of the group's TRMultiLODAct). A player who has talked to them in
// the idle state and brings something in the mouth near the fish group is
// auto-moved to the start. A countdown of three seconds (radio sounds at
// one and two seconds) leads to the start; Swim or Charge held after
// arriving puts the player out. In the race the player passes pillar 1,
// pillar 2 and comes back into the start box; the wrong box disqualifies.
// Boxes are the sectors' own boxes, tested strictly in each sector's
// inverted world matrix. A winner (and a disqualified player once the
// owner is back at the start) gets a talk with A under the camera point;
// a winner also makes "m_Reward" active. A player who is merely beaten
// finds the dolphins' next lines changed to their winner lines (two draws
// of the engine generator, A's then B's). Without the player the dolphins
// race by themselves every 900 frames while fish remain.
//
// Decided for incomplete levels: dolphins A and B must be DelfinAnim acts
// (else the act refuses); a start or pillar id that names no sector leaves
// an empty box (nothing is inside) with one line; the fish scan runs over
// at most the clone table's length.
// Trace ("game:" lines, besides the state lines of "m_Status",
// "m_Pillar", "m_Winner"):
//   spinner ID countdown C in frame N        (each second of the countdown)
//   spinner ID start (player P) in frame N
//   spinner ID: no sector S in frame N
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkbox.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class DelfinAnim;
class TRMultiLODAct;
class TRMultiReference;
class TRSpinnerDaroderProps;

#define TR_SPINNER_FIELDS(X)          \
  X(VKPropID, m_DaroderAct, 0)        \
  X(VKPropID, m_DaroderActB, 0)       \
  X(VKPropDialogList, m_Dialog1, 0)   \
  X(VKPropID, m_StartPillar, 0)       \
  X(VKPropID, m_Pillar1, 0)           \
  X(VKPropID, m_Pillar2, 0)           \
  X(VKPropID, m_Pillar3, 0)           \
  X(VKPropID, m_Pillar4, 0)           \
  X(VKPropID, m_StartPos, 0)          \
  X(VKPropID, m_StartSPos, 0)         \
  X(VKPropID, m_StartBPos, 0)         \
  X(VKPropID, m_Campos, 0)            \
  X(VKPropID, m_FishRef, 0)           \
  X(VKPropID, m_RadioSnd1, 0)         \
  X(VKPropID, m_RadioSnd2, 0)         \
  X(VKPropID, m_StartSnd, 0)          \
  X(VKPropID, m_WinnerSndE, 0)        \
  X(VKPropID, m_WinnerSndS, 0)        \
  X(VKPropID, m_RaceMusic, 0)         \
  X(VKPropID, m_Reward, 0)            \
  X(VKPropID, m_VGlifOff, 0)          \
  X(VKPropID, m_VGlifOn, 0)

class TRSpinnerDaroderProps : public VKActProps {
 public:
  TR_SPINNER_FIELDS(VK_FIELD_DECLARE)
  TRSpinnerDaroderProps();
};

class TRSpinnerDaroder : public VKAct {
 public:
  VKHandle m_DaroderAct = 0, m_DaroderActB = 0;  // dolphins A and B
  int32_t m_Count = 0;   // idle frames; frames to the next second of the countdown
  int32_t m_Count2 = 0;  // countdown seconds
  int32_t m_Status = 0;  // 0 to 7 and 41
  int32_t m_Pillar = 0;  // the player's progress
  int32_t m_Pillars = 0; // 1 once A has been in the start box during the race
  int32_t m_Winner = -1; // -1 none, 1 the player, 0 a dolphin after a disqualification
  int32_t m_ZuvoToo = 0; // 1 when the player takes part
  int32_t m_Auto = 0;    // 0 none, 1 moving to the start, -1 at the start
  VKHandle m_Sound = 0;  // the race music brick
  VKBox m_StartBox{}, m_Box1{}, m_Box2{}, m_Box3{}, m_Box4{};
  VKMatrix mxs, mx1, mx2, mx3, mx4;
  int32_t m_FishIx = -1;
  VKPropDialogActorList m_DialogActor;  // A's dialogue actor at activation

  TRSpinnerDaroder();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  static int InBox(const VKVect &p, const VKMatrix &inv, const VKBox &box);
  void ChangeToTarget(int32_t id, int which);
  int SelectAFish(const TRSpinnerDaroderProps &t, VKBrick *brick, int which);
  int GetAFish(const TRSpinnerDaroderProps &t, VKBrick *brick, int which);
  void SetAuto(const TRSpinnerDaroderProps &t);
  void StartRace(const TRSpinnerDaroderProps &t);
  void ControlRace(const TRSpinnerDaroderProps &t);
  DelfinAnim *A() const;
  DelfinAnim *B() const;

 private:
  TRMultiReference *Group(const TRSpinnerDaroderProps &t) const;
  void SetActors(int32_t actor);
  void SetNext(int32_t dialog);
  void Drawing(const TRSpinnerDaroderProps &t, int32_t on);
  void EndCycle(const TRSpinnerDaroderProps &t);
};

extern VKActFactoryOf<TRSpinnerDaroder, TRSpinnerDaroderProps> TRSpinnerDaroderFactoryInstance;
