// The memory-card acts of the start-up levels:
//  - CheckMCFirst: whether the card is ready for saving (formatted, with the
//    save directory) picks the next object;
//  - InitMemCard: tells the player what is wrong with the card (no card, not
//    formatted, too little space) until it is fixed or skipped;
//  - PS2SaveInit: creates the save directory with the icon and its
//    description record.
#pragma once
#include <cstdint>

#include "PS2/ps2mc.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

// The save directory and the free space (in the driver's units) the saves need.
inline constexpr const char kSaveDir[] = "/ZAVURE-27381";
inline constexpr int kSaveSpace = 89;
inline constexpr int kIconSize = 76024;

class CheckMCFirst : public VKAct {
 public:
  int32_t m_nInserted = 0, m_nFormatted = 0, m_nSpace = 0, m_nLastError = 0, m_lastphase = 0;
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

#define CHECKMCFIRST_FIELDS(X)                                     \
  X(VKPropID, m_Start)    /* card ready with the save directory */ \
  X(VKPropID, m_CheckMC)  /* otherwise */

class CheckMCFirstProps : public VKActProps {
 public:
  CHECKMCFIRST_FIELDS(VK_FIELD_DECLARE)
};

class InitMemCard : public VKAct {
 public:
  enum { kNoCard = 1, kUnformatted = 2, kNoSpace = 3, kReady = 11, kSkipped = 12 };
  int32_t m_nInserted = 0, m_nFormatted = 0, m_nSpace = 0, m_nLastError = 0, m_lastphase = 0;
  int32_t m_Counter = 0;
  int32_t m_nState = 0;
  // The objects of the slots 1..9 (index 0 unused) and of the start ids.
  VKHandle m_pSlot[10] = {};
  VKHandle m_pStartOK_Imm = 0, m_pDoItFirst = 0, m_pStartOK = 0, m_pStartNOTOK = 0;
  VKHandle m_pDeactive = 0;  // activated when the current problem state is left
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

 private:
  void ReadCard();
  // The problem state the card is in, or kReady.
  int CardState() const;
};

#define INITMEMCARD_FIELDS(X) \
  X(VKPropID, m_Slot1)        \
  X(VKPropID, m_Slot2)        \
  X(VKPropID, m_Slot3)        \
  X(VKPropID, m_Slot4)        \
  X(VKPropID, m_Slot5)        \
  X(VKPropID, m_Slot6)        \
  X(VKPropID, m_Slot7)        \
  X(VKPropID, m_Slot8)        \
  X(VKPropID, m_Slot9)        \
  X(VKPropID, m_StartOK_Imm)  \
  X(VKPropID, m_DoItFirst)    \
  X(VKPropID, m_StartOK)      \
  X(VKPropID, m_StartNOTOK)

class InitMemCardProps : public VKActProps {
 public:
  INITMEMCARD_FIELDS(VK_FIELD_DECLARE)
};

class PS2SaveInit : public VKAct {
 public:
  int32_t m_nState = 0;
  char m_FileName[255] = {};
  uint8_t *m_pIcon = nullptr;
  int64_t m_size = 0;
  uint8_t m_iconSys[PS2C_ICONSYS_SIZE] = {};
  int32_t m_skipIcon = 0;  // the icon could not be read: nothing is written
  int32_t m_noDir = 0;     // the save directory is not there and could not be made
  ~PS2SaveInit() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// The icon description of the save directory, as PS2SaveInit writes it.
PS2C_IconSys ZuvoIconSys();

using CheckMCFirstFactory = VKActFactoryOf<CheckMCFirst, CheckMCFirstProps>;
using InitMemCardFactory = VKActFactoryOf<InitMemCard, InitMemCardProps>;
using PS2SaveInitFactory = VKActFactoryOf<PS2SaveInit, VKActProps>;
extern CheckMCFirstFactory CheckMCFirstFactoryInstance;
extern InitMemCardFactory InitMemCardFactoryInstance;
extern PS2SaveInitFactory PS2SaveInitFactoryInstance;
