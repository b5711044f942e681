// The hide-and-seek side quest of four non-player dolphins: a nagging
// dolphin (TRNaggingDaroder) asks the player to find three hiding young
// dolphins (TRHide1Daroder .. TRHide3Daroder). The first swims off along
// its path after a talk; the second follows the player while it stays in
// its box and is found when brought near its mother; the third flees along
// paths and must be touched. The quest lives in the static-storage byte
// "Nagging" (flags 1: kept across level changes, not in the saved game):
// 0x1 the nagging dolphin's first dialogue heard, 0x2, 0x4, 0x8 the hiders
// found. The nagging dolphin's lines follow the number found, and with all
// three found and its closing line next, it makes "m_Reward" active.
//
// Each act steers its dolphin (DelfinAnim "m_DaroderAct") by status, path,
// goal and speed and writes the next dialogue of the dolphin's dialogue
// actor. A dolphin id that names no DelfinAnim refuses the act with one
// line; a missing "m_MotherPos" brick leaves the dolphin where it is when
// it should be parked at the mother (one line).
// Trace: "nagging 0xB in frame N" at each change of the byte.
#pragma once
#include <cstdint>

#include "GAME/dialog/dialog.h"
#include "VK/actlib.h"
#include "VK/vkbox.h"
#include "VK/vkhandle.h"

class DelfinAnim;

#define TR_NAGGING_FIELDS(X)         \
  X(VKPropID, m_DaroderAct, 0)       \
  X(VKPropDialogList, m_Dialog1, 0)  \
  X(VKPropID, m_Reward, 0)
#define TR_HIDE1_FIELDS(X)           \
  X(VKPropID, m_DaroderAct, 0)       \
  X(VKPropDialogList, m_Dialog1, 0)  \
  X(VKPropID, m_MotherPos, 0)
#define TR_HIDE2_FIELDS(X)           \
  X(VKPropID, m_DaroderAct, 0)       \
  X(VKPropDialogList, m_Dialog1, 0)  \
  X(VKPropBox, m_Box)                \
  X(VKPropID, m_MotherPos, 0)
#define TR_HIDE3_FIELDS(X)           \
  X(VKPropID, m_DaroderAct, 0)       \
  X(VKPropDialogList, m_Dialog1, 0)  \
  X(VKPropID, m_MotherPos, 0)        \
  X(VKPropID, m_MotherPath, 0)       \
  X(VKPropID, m_RockPath, 0)         \
  X(VKPropID, m_Path, 0)

// The quest byte ("Nagging"; 0 when missing) and storing it.
uint8_t TRNagging();
void TRSetNagging(uint8_t bits);

// What the four acts share: the dolphin act, looked up at activation.
class TRHideSeekAct : public VKAct {
 public:
  VKHandle m_DaroderAct = 0;
  DelfinAnim *Dolphin() const;

 protected:
  // Looks the dolphin up; refuses the act (false) when it is none.
  bool TakeDolphin(int32_t id);
  // Starts the dolphin on the path `path` (its own when 0).
  void StartPath(int32_t path);
  void MaxSpeed(float factor);
  // The dolphin's template placed at the mother and set idle.
  void ParkAtMother(int32_t motherPos);
  int32_t Next() const;
  void SetNext(int32_t dialog);
  bool Talking() const;
};

#define TR_HIDESEEK_ACT(Cls, FIELDS, ...)      \
  class Cls##Props : public VKActProps {       \
   public:                                     \
    FIELDS(VK_FIELD_DECLARE)                   \
    Cls##Props();                              \
  };                                           \
  class Cls : public TRHideSeekAct {           \
   public:                                     \
    VKActFactory *GetActFactory() override;    \
    void Execute() override;                   \
    void OnActivate() override;                \
    __VA_ARGS__                                \
  };                                           \
  extern VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance;

TR_HIDESEEK_ACT(TRNaggingDaroder, TR_NAGGING_FIELDS)
TR_HIDESEEK_ACT(TRHide1Daroder, TR_HIDE1_FIELDS, int32_t m_Go = 0;)
TR_HIDESEEK_ACT(TRHide2Daroder, TR_HIDE2_FIELDS, VKBox m_Box{}; int32_t m_Go = 0;)
TR_HIDESEEK_ACT(TRHide3Daroder, TR_HIDE3_FIELDS, int32_t m_Go = 0; int32_t m_Touched = 0; int32_t m_Dialogact = 0;
                int32_t m_IsStat = 0; int32_t m_Cnt = 0;
                void OnAutoCollision(VKColiInfo *info, int side) override;)
#undef TR_HIDESEEK_ACT
