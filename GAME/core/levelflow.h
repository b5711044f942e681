// The acts that tie a level to the level flow around the player:
//  - TRCheckPoint records where the player continues after a game over
//    (priority, position, the camera in use) and asks the game for a backup;
//  - TREntryPoint places the player when a level starts through its entry
//    number ("Enter") and hands over the gifts and songs it gives;
//  - TRTimerLoad and TRInputLoad load another level after a time, or after
//    a time without input (the title loop and the attract mode);
//  - SCEDemoEnd ends the run and returns to the demo-disc launcher;
//  - TRLoad, the level exit: a sphere the player swims into, which stores
//    the entry of the next level, the gifts and songs, stops the player and
//    changes the level one frame later;
//  - TREntry, the older placement act on four entry markers;
//  - TRWideScreen, TRWaitFPS, TRFQM, KXShadow and TRSideDiag, which do
//    nothing here but are named by level files with their properties.
//
// Each act says what it did on the device trace ("game:" lines).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/simulate.h"
#include "GAME/dialog/dialog.h"
#include "GAME/player/player.h"
#include "VK/vkmath.h"

// The player camera as the level flow moves it (TRPlayerCameraToTarget,
// TRPlayerCameraHold, TRPlayerCameraRelease) is in GAME/player/player.h.

// The act's template as its class's template, to be changed; null without one.
template <class Props>
Props *TROwnProps(VKAct *a, const VKActFactory &f) {
  VKActProps *t = a->GetProps();
  return t && f.m_nType && t->IsDerivedFrom(f.m_nType) ? static_cast<Props *>(t) : nullptr;
}
// Stores "Entry" (flags 1) for the next level and asks for the load of the
// act's level file (the load act's own activation), ending the act.
void TRLoadWithEntry(VKLoad *a, int32_t entry);

// --- checkpoints and entry points ------------------------------------------------

// m_Multiplicity bits of a checkpoint.
enum : int32_t {
  TR_CHECK_ONCE = 0x1,      // a checked checkpoint is not taken again
  TR_CHECK_NOBACKUP = 0x2,  // the records are written without a backup
};

class TRCheckPoint : public VKAct {
 public:
  VKPropInt m_Checked;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define TR_CHECKPOINT_FIELDS(X)    \
  X(VKPropIntList, m_Multiplicity) \
  X(VKPropInt, m_Priority)

class TRCheckPointProps : public VKActProps {
 public:
  VKPropInt m_Checked;
  TR_CHECKPOINT_FIELDS(VK_FIELD_DECLARE)
};

class TREntryPoint : public VKAct {
 public:
  VKPropID m_OnEnter;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define TR_ENTRYPOINT_FIELDS(X) \
  X(VKPropInt, m_Entry, -1)     \
  X(VKPropSet, m_Gifts)         \
  X(VKPropSet, m_Songs)

class TREntryPointProps : public VKActProps {
 public:
  VKPropID m_OnEnter;
  TR_ENTRYPOINT_FIELDS(VK_FIELD_DECLARE)
  TREntryPointProps() { TR_ENTRYPOINT_FIELDS(VK_FIELD_DEFAULT) }
};

// The "Enter" value an entry point leaves once it has placed the player.
constexpr int32_t TR_ENTER_USED = (int32_t)0x80000000u;

// --- idle loads and the end of the demo ----------------------------------------------

class TRTimerLoad : public VKLoad {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void Execute() override;
};

#define TR_TIMERLOAD_FIELDS(X) \
  X(VKPropInt, m_Timer, 240)   \
  X(VKPropInt, m_Entry)

class TRTimerLoadProps : public VKLoadProps {
 public:
  TR_TIMERLOAD_FIELDS(VK_FIELD_DECLARE)
  TRTimerLoadProps() { TR_TIMERLOAD_FIELDS(VK_FIELD_DEFAULT) }
};

class TRInputLoad : public VKLoad {
 public:
  int32_t m_BegTime = 0;  // seconds of the game clock at the last input
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

#define TR_INPUTLOAD_FIELDS(X) \
  X(VKPropInt, m_Timer, 30)    \
  X(VKPropInt, m_Entry)

class TRInputLoadProps : public VKLoadProps {
 public:
  TR_INPUTLOAD_FIELDS(VK_FIELD_DECLARE)
  TRInputLoadProps() { TR_INPUTLOAD_FIELDS(VK_FIELD_DEFAULT) }
};

class SCEDemoEnd : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- level exit and the older entry act ------------------------------------------------

class TRLoad : public VKLoad {
 public:
  int32_t m_status = 0;  // 0 waiting, 1 the exit was reached this frame
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void Execute() override;
};

#define TR_LOAD_FIELDS(X)                \
  X(VKPropInt, m_Entry)                  \
  X(VKPropDialogActorList, m_Loading, 1)

class TRLoadProps : public VKLoadProps {
 public:
  TR_LOAD_FIELDS(VK_FIELD_DECLARE)
  TRLoadProps() { TR_LOAD_FIELDS(VK_FIELD_DEFAULT) }
};

class TREntry : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define TR_ENTRY_FIELDS(X) \
  X(VKPropID, m_idEntry0)  \
  X(VKPropID, m_idEntry1)  \
  X(VKPropID, m_idEntry2)  \
  X(VKPropID, m_idEntry3)  \
  X(VKPropID, m_acEntry0)  \
  X(VKPropID, m_acEntry1)  \
  X(VKPropID, m_acEntry2)  \
  X(VKPropID, m_acEntry3)

class TREntryProps : public VKActProps {
 public:
  TR_ENTRY_FIELDS(VK_FIELD_DECLARE)
};

// --- acts that do nothing on this console ---------------------------------------------

class TRWideScreen : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class TRWideScreenProps : public VKActProps {
 public:
  VKPropInt m_ScreenHeight;
  TRWideScreenProps() { m_ScreenHeight = 300; }
};

class TRWaitFPS : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};

class TRWaitFPSProps : public VKActProps {
 public:
  VKPropInt m_FPS;
  TRWaitFPSProps() { m_FPS = 23437; }
};

class TRFQM : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};

#define KX_SHADOW_FIELDS(X) \
  X(VKPropID, m_Contur1)    \
  X(VKPropID, m_Contur2)    \
  X(VKPropID, m_Contur3)    \
  X(VKPropID, m_Contur4)    \
  X(VKPropID, m_Action)

class KXShadow : public VKAct {
 public:
  KX_SHADOW_FIELDS(VK_FIELD_DECLARE)
  float m_f1 = 0, m_f2 = 0;
  int32_t m_n = 0;
  VKBrick *m_pBricks[4] = {};  // never touched
  VKActFactory *GetActFactory() override;
  void CircleShadow() {}
  void SharkShadow() {}
  void TurtleShadow() {}
  void DaroderShadow() {}
};

#define KX_SHADOW_TEMPLATE_FIELDS(X) \
  X(VKPropIntList, m_Type)           \
  X(VKPropReal, m_ScaleX, 1.0f)      \
  X(VKPropReal, m_ScaleZ, 1.0f)      \
  X(VKPropInt, m_TailBoneNum)

class KXShadowProps : public VKActProps {
 public:
  KX_SHADOW_FIELDS(VK_FIELD_DECLARE)
  KX_SHADOW_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  KXShadowProps() {
    KX_SHADOW_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
  }
};

class TRSideDiag : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
};

extern VKActFactoryOf<TRCheckPoint, TRCheckPointProps> TRCheckPointFactoryInstance;
extern VKActFactoryOf<TREntryPoint, TREntryPointProps> TREntryPointFactoryInstance;
extern VKActFactoryOf<TRTimerLoad, TRTimerLoadProps> TRTimerLoadFactoryInstance;
extern VKActFactoryOf<TRInputLoad, TRInputLoadProps> TRInputLoadFactoryInstance;
extern VKActFactoryOf<SCEDemoEnd, VKActProps> SCEDemoEndFactoryInstance;
extern VKActFactoryOf<TRLoad, TRLoadProps> TRLoadFactoryInstance;
extern VKActFactoryOf<TREntry, TREntryProps> TREntryFactoryInstance;
extern VKActFactoryOf<TRWideScreen, TRWideScreenProps> TRWideScreenFactoryInstance;
extern VKActFactoryOf<TRWaitFPS, TRWaitFPSProps> TRWaitFPSFactoryInstance;
extern VKActFactoryOf<TRFQM, VKActProps> TRFQMFactoryInstance;
extern VKActFactoryOf<KXShadow, KXShadowProps> KXShadowFactoryInstance;
extern VKActFactoryOf<TRSideDiag, VKActProps> TRSideDiagFactoryInstance;
