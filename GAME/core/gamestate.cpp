// The game-state brick, the save spot, the load with an entry number and
// the developer teleporter.
#include "GAME/core/gamestate.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/appl.h"
#include "GAME/core/levelflow.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

JQGameState *gamestatep = nullptr;
uint8_t ddcheat = 0;
// Constant-initialised, so a level's reader installed by a static constructor
// stays whatever the order of static construction.
constinit JQStageTargetReader *JQStageTeleportTarget = nullptr;

// --- registration -------------------------------------------------------------------

namespace {
VKBrickFactory *SphereOwner() { return TRActivatorSphere::Factory(); }
VKBrickFactory *ActorOwner() { return TRActor::Factory(); }
}  // namespace

VKBuiltinBrickFactory<JQGameState, JQGameStateProps> JQGameStateFactoryInstance("JQGameState",
                                                                                &VKStdBrickFactoryInstance);
VKActFactoryOf<JQSaveStateAct, VKActProps> JQSaveStateActFactoryInstance("JQSaveStateAct", SphereOwner);
// The third argument is the factory of VKLoad, the class JQLoad derives from; JQLoadProps likewise
// extends VKLoadProps by m_Entry.
VKActFactoryOf<JQLoad, JQLoadProps> JQLoadFactoryInstance("JQLoad", VKBrick::Factory, &VKLoadFactoryInstance);
VKActFactoryOf<JQTeleportAct, JQTeleportActProps> JQTeleportActFactoryInstance("JQTeleportAct", ActorOwner);

// The same property list declares the fields of the brick and of its props class, so a property
// added to the macro reaches all three places.
VK_REGISTER_FIELDS(JQGameState, JQ_GAMESTATE_PROPS)
VK_PROP_TEMPLATE(JQLoad, VKPropInt, m_Entry)
VK_PROP_TEMPLATE(JQTeleportAct, VKPropInt, m_todo)

VKBrickFactory *JQGameState::GetBrickFactory() { return &JQGameStateFactoryInstance; }
VKBrickFactory *JQGameState::Factory() { return &JQGameStateFactoryInstance; }
VKActFactory *JQSaveStateAct::GetActFactory() { return &JQSaveStateActFactoryInstance; }
VKActFactory *JQLoad::GetActFactory() { return &JQLoadFactoryInstance; }
VKActFactory *JQTeleportAct::GetActFactory() { return &JQTeleportActFactoryInstance; }

// --- the game-state brick -----------------------------------------------------------

JQGameState::JQGameState() {
  // JQGameStateProps starts with the same 1; keep the two defaults equal.
  m_nwlevel = 1;
  m_camold.MakeIdentity();
  gamestatep = this;
}

JQGameState::~JQGameState() {
  // When a newer game-state brick has already published itself, the older one's destructor must
  // not clear its pointer.
  if (gamestatep == this) gamestatep = nullptr;
}

// --- the save spot ------------------------------------------------------------------

void JQSaveStateAct::Execute() {
  VKBrick *owner = GetOwner();
  // Returning here leaves the act active, so a later call can try again.
  if (!trZuvo || !gamestatep || !owner) return;
  TRActivatorSphereProps *sphere = TRSphereOf(owner);
  // Without a sphere the range is 0, and as a squared distance is never below 0, the test below
  // then always returns.
  float range = sphere ? (float)sphere->m_Range : 0.0f;
  float d2 = (owner->GetAbsMatrix().t - trZuvo->GetAbsMatrix().t).GetLength2();
  // Squares are compared, so no root is needed. The edge counts as outside: with range 5, d2 = 25
  // returns and 24 saves.
  if (d2 >= range * range) return;
  int32_t flags = gamestatep->m_flags;
  // This is the 4-byte item that CreateGameStateData copies into the game-state record, stored
  // with the same scope 2 that ProcessGameStateData uses.
  vkStorage.Backup("GameState", 2, 4, &flags);
  TRTrace("save state %d flags 0x%x", (int)GetID(), (unsigned)flags);
  // Reached only after the store, so the act waits until the player has come into range.
  Deactivate(1);
}

// --- the load with an entry ---------------------------------------------------------

void JQLoad::OnActivate() {
  TRLoadWithEntry(this, VKTemplateOf<JQLoadProps>(this, JQLoadFactoryInstance).m_Entry);
}

// --- the developer teleporter -------------------------------------------------------

void JQTeleportAct::OnActivate() {
  // The whole owner brick is marked for deletion, not just this act.
  if (!ddcheat && GetOwner()) GetOwner()->SetFlag(VKF_DELETE);
}


// The collision record is not read: the destination is the world matrix of the owner's first
// child, and without a child nothing happens.
void JQTeleportAct::OnAutoCollision(VKColiInfo *, int) {
  VKBrick *owner = GetOwner();
  VKBrick *mark = owner ? owner->GetFirstChild() : nullptr;
  if (!trZuvo || !mark) return;
  TRTeleportPlayer(mark->GetAbsMatrix());
  const JQTeleportActProps &t = VKTemplateOf<JQTeleportActProps>(this, JQTeleportActFactoryInstance);
  // 1: the player's area becomes 3; 2: the act the level's stage script
  // names starts; other values do nothing more.
  if (t.m_todo == 1 && gamestatep) {
    gamestatep->m_zuvoarea = 3;
  } else if (t.m_todo == 2 && gamestatep && JQStageTeleportTarget) {
    // The reader turns the stage script into an object id and TRActOf turns that into an act; if
    // there is no script or no such act, the teleport above is the only effect.
    if (VKAct *stage = gamestatep->GetFirstAct())
      if (VKAct *named = TRActOf(JQStageTeleportTarget(stage))) named->Activate(1);
  }
}
