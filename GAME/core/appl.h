// The level's world act and its building blocks around the camera:
//  - TRWorld, the act on every level's world brick: it publishes the player
//    brick, the player camera control and itself, keeps the live zones and
//    counts the rewards of the current world; TRMacroModel, a model class
//    with no behaviour of its own;
//  - zones: TRActivatorSphere bricks whose TRActivator act makes the
//    sphere's list of zone roots the level's live set when the camera
//    enters; KQActivate, a timer that switches objects on and off; TRLink,
//    which places a copy of a template at its owner; the sector bricks
//    TRMultiplicator and TRAutoSector;
//  - TRCreateHierarchy, TRDestroyHierarchy, TRKillCreator and
//    TRKillCreatorAct, which create and remove objects as the camera comes
//    and goes.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vksector.h"

// --- world act ----------------------------------------------------------------------

class TRWorld : public VKAct {
 public:
  // The stages of the game (0 to 30) and the rewards each offers.
  static constexpr int kStages = 31;
  static const int32_t kWorldEnds[4];           // last stage of each world
  static const int32_t kStageRewards[kStages];

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnBackup() override;

  // The rewards the stages of the current world offer.
  int GetRewards();
  // The reward bits the player holds in the stages of the current world
  // ("GeneralReward"); 0 when the item is not stored.
  int GetAcquiredRewards();
  // The stage number of the level (m_StageNo).
  int32_t GetStage() const;
  // The first and last stage of the world of a stage number.
  static void WorldOf(int32_t stage, int32_t &first, int32_t &last);
};

#define TR_WORLD_FIELDS(X)    \
  X(VKPropInt, m_StageNo, -1) \
  X(VKPropID, m_ZuvoId)       \
  X(VKPropID, m_CamCtrl)

class TRWorldProps : public VKActProps {
 public:
  TR_WORLD_FIELDS(VK_FIELD_DECLARE)
  VKPropRealArray m_Y;  // kept with the level, not used
  VKPropIntArray m_Norm, m_Idlist, m_MicDesc;
  TRWorldProps() { TR_WORLD_FIELDS(VK_FIELD_DEFAULT) }
};

class TRMacroModel : public VKModel {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

// The active world act (null while none). It also sets the player brick and
// the player camera control act (GAME/player/player.h; left as they were
// when the world act names none).
extern TRWorld *trWorld;

// --- zones ---------------------------------------------------------------------------

class TRActivatorSphere : public VKStdBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define TR_ACTIVATORSPHERE_FIELDS(X)                               \
  X(VKPropReal, m_Range)      /* the sphere's radius */            \
  X(VKPropIDList, m_IdList)   /* ids of the zone root templates */ \
  X(VKPropIntList, m_Select)  /* kept with the level, not used */

class TRActivatorSphereProps : public VKBrickProps {
 public:
  TR_ACTIVATORSPHERE_FIELDS(VK_FIELD_DECLARE)
};

// The template of a sphere brick (the owner of the acts below); null when
// the brick is no TRActivatorSphere.
TRActivatorSphereProps *TRSphereOf(VKBrick *brick);

class TRActivator : public VKAct {
 public:
  // The live zone set can name this many zone roots; a sphere that would
  // add more leaves the rest off.
  static constexpr int32_t kMaxActList = 1024;

  int32_t m_On = 0;  // 1 while the camera is inside the sphere
  float m_Range2 = 0;
  int32_t m_ListNum = 0;
  const int32_t *m_pList = nullptr;  // the owner template's ids

  static int32_t m_pActList[kMaxActList];  // the live zone roots
  static int32_t m_ActListNum;

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void SetRange2();
  void SetList();
  // Makes the owner's list the live set: zones not in it off (removal
  // pass), then its zones that are not live on, in its order.
  void Add();

  // The world act's operations on the live set.
  static void InitActList();
  static void ActualizeActList();
  static void Backup();
  static void CloseActList();
  // Switches the zone of a template id on or off (nothing for an unknown id).
  static void ActHierarch(int32_t id, int on);
  // Switches a template and its child templates: on sets the active bit of
  // templates without it and activates their bricks; off clears it on the
  // templates that have it, their bricks and the objects of their ids.
  static void ActRecursive(VKBaseProps *t, int on);
  // The live set on the device trace.
  static void TraceList();
};

#define KQ_ACTIVATE_SLOTS(X) X(1) X(2) X(3) X(4) X(5) X(6)
#define KQ_ACTIVATE_DECLARE(k) VKPropID m_Action##k, m_Deact##k;
#define KQ_ACTIVATE_TIMER(k) VKPropInt m_Timer##k;

// Pair k switches m_Actionk on and m_Deactk off on the m_Timerk-th
// execution after activation (never for a timer of 0); the act ends when
// every timer has run out.
class KQActivate : public VKAct {
 public:
  KQ_ACTIVATE_SLOTS(KQ_ACTIVATE_DECLARE)
  int32_t m_Counter[6] = {};
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void TimerActDeact(int32_t &counter, int32_t on, int32_t off, int setTemplates, int pair);
};

class KQActivateProps : public VKActProps {
 public:
  KQ_ACTIVATE_SLOTS(KQ_ACTIVATE_DECLARE)
  KQ_ACTIVATE_SLOTS(KQ_ACTIVATE_TIMER)
  VKPropIntList m_SetProps;
  KQActivateProps() { m_SetProps = 1; }
};

class TRLink : public VKAct {
 public:
  VKHandle m_pLinked = 0;  // the placed copy
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

#define TR_LINK_FIELDS(X)   \
  X(VKPropID, m_LinkedID)   \
  X(VKPropInt, m_Number, 1)

class TRLinkProps : public VKActProps {
 public:
  TR_LINK_FIELDS(VK_FIELD_DECLARE)
  TRLinkProps() { TR_LINK_FIELDS(VK_FIELD_DEFAULT) }
};

class TRMultiplicator : public VKSector {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRMultiplicatorProps : public VKSectorProps {
 public:
  VKPropInt m_Number;
};

class TRAutoSector : public VKSector {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

// --- creation and removal around the camera ----------------------------------------

// Creates the objects of its sphere's list that do not live while the
// camera is within the sphere.
class TRCreateHierarchy : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// Marks the living objects of its sphere's list for deletion while the
// camera is within the sphere.
class TRDestroyHierarchy : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// Marks its owner for deletion once the camera is m_Range away.
class TRKillCreator : public VKAct {
 public:
  VKPropReal m_Range;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class TRKillCreatorProps : public VKActProps {
 public:
  VKPropReal m_Range;
};

#define TR_KILLCREATOR_FIELDS(X) \
  X(VKPropReal, m_Range)         \
  X(VKPropID, m_Creator)

// Deactivates the act m_Creator once the camera is m_Range away from the
// owner.
class TRKillCreatorAct : public VKAct {
 public:
  TR_KILLCREATOR_FIELDS(VK_FIELD_DECLARE)
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRKillCreatorActProps : public VKActProps {
 public:
  TR_KILLCREATOR_FIELDS(VK_FIELD_DECLARE)
};

using TRWorldFactory = VKActFactoryOf<TRWorld, TRWorldProps>;
using TRActivatorFactory = VKActFactoryOf<TRActivator, VKActProps>;
using KQActivateFactory = VKActFactoryOf<KQActivate, KQActivateProps>;
using TRLinkFactory = VKActFactoryOf<TRLink, TRLinkProps>;
using TRCreateHierarchyFactory = VKActFactoryOf<TRCreateHierarchy, VKActProps>;
using TRDestroyHierarchyFactory = VKActFactoryOf<TRDestroyHierarchy, VKActProps>;
using TRKillCreatorFactory = VKActFactoryOf<TRKillCreator, TRKillCreatorProps>;
using TRKillCreatorActFactory = VKActFactoryOf<TRKillCreatorAct, TRKillCreatorActProps>;
extern TRWorldFactory TRWorldFactoryInstance;
extern VKBuiltinBrickFactory<TRMacroModel, VKModelProps> TRMacroModelFactoryInstance;
extern VKBuiltinBrickFactory<TRActivatorSphere, TRActivatorSphereProps> TRActivatorSphereFactoryInstance;
extern TRActivatorFactory TRActivatorFactoryInstance;
extern KQActivateFactory KQActivateFactoryInstance;
extern TRLinkFactory TRLinkFactoryInstance;
extern VKBuiltinBrickFactory<TRMultiplicator, TRMultiplicatorProps> TRMultiplicatorFactoryInstance;
extern VKBuiltinBrickFactory<TRAutoSector, VKSectorProps> TRAutoSectorFactoryInstance;
extern TRCreateHierarchyFactory TRCreateHierarchyFactoryInstance;
extern TRDestroyHierarchyFactory TRDestroyHierarchyFactoryInstance;
extern TRKillCreatorFactory TRKillCreatorFactoryInstance;
extern TRKillCreatorActFactory TRKillCreatorActFactoryInstance;
