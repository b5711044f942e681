// Story flags and small trigger acts of the open levels.
#include "GAME/core/storyflags.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/diag.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

namespace {
// Small acts record story progress in the player's songs word or react to it. Bits enter through
// TRSetStoryBits, which merges and stores them; the shark tank and the shark killer read the same
// word back to learn whether the tank is done. To take a finished tank out of the level they edit
// templates, looked up by id, besides deleting the present container. Some acts finish inside
// their activation, while others poll each frame or wait for a touch.
VKBrickFactory *WorldOwner() { return &VKWorldFactoryInstance; }
VKBrickFactory *ContainerOwner() { return &VKContainerFactoryInstance; }
constexpr float kFarAway = 100000.0f;

// Moves a brick template far out of the level along z.
void MoveOut(VKBrickProps *t) {
  if (t) t->mtx.m_Value.t.z = kFarAway;
}
}  // namespace

#define TR_STORY_DEFINE(Cls, owner) VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance(#Cls, owner);
TR_STORY_DEFINE(HasPowerSonarStar, VKBrick::Factory)
TR_STORY_DEFINE(TROctOpened, VKBrick::Factory)
TR_STORY_DEFINE(TRSetSongBit, VKBrick::Factory)
TR_STORY_DEFINE(TRKillSharks, WorldOwner)
TR_STORY_DEFINE(TRSharkTank, ContainerOwner)
TR_STORY_DEFINE(TRCheckPoison, VKBrick::Factory)
TR_STORY_DEFINE(TRRockCheck, VKBrick::Factory)
#undef TR_STORY_DEFINE

#define TR_STORY_FACTORY_FN(Cls) \
  VKActFactory *Cls::GetActFactory() { return &Cls##FactoryInstance; }
TR_STORY_FACTORIES(TR_STORY_FACTORY_FN)
#undef TR_STORY_FACTORY_FN

VK_PROP_TEMPLATE(HasPowerSonarStar, VKPropID, m_StartAct)
VK_PROP_TEMPLATE(TRSetSongBit, VKPropInt, m_Bit)
VK_PROP_TEMPLATE(TRKillSharks, VKPropID, m_Container)
VK_REGISTER_TEMPLATE_FIELDS(TRSharkTank, TR_SHARKTANK_FIELDS)
VK_PROP_TEMPLATE(TRCheckPoison, VKPropID, m_Act)
VK_REGISTER_TEMPLATE_FIELDS(TRRockCheck, TR_ROCKCHECK_FIELDS)

void TRSetStoryBits(int32_t bits) {
  if (!trZuvoAct) return;
  const int32_t old = TRPlayerSongs();
  // OR only adds bits, so learned songs and earlier story bits survive: 0x40000 with 0x80000 added
  // becomes 0xC0000.
  TRSetPlayerSongs(old | bits);
  TRStoreSongs(trZuvoAct);
  if (TRPlayerSongs() != old) TRTrace("songs 0x%x", (unsigned)TRPlayerSongs());
}

// --- one-shot acts --------------------------------------------------------------------------

void HasPowerSonarStar::OnActivate() {
  const auto &t = VKTemplateOf<HasPowerSonarStarProps>(this, HasPowerSonarStarFactoryInstance);
  if ((TRPlayerGifts() & TRGIFT_POWERSTAR) && t.m_StartAct != 0) VKRequest(t.m_StartAct, 1, 1);
  Deactivate(1);
}

void TROctOpened::OnActivate() {
  TRSetStoryBits(TRSTORY_OCTOPUS);
  Deactivate(1);
}

void TRSetSongBit::OnActivate() {
  const auto &t = VKTemplateOf<TRSetSongBitProps>(this, TRSetSongBitFactoryInstance);
  // The mask keeps the shift inside the 32-bit word: 18 gives 0x40000, the shark-tank bit, and 33
  // wraps to bit 1. Shifting an unsigned 1 lets bit 31 be reached too.
  TRSetStoryBits((int32_t)(1u << ((uint32_t)t.m_Bit & 31u)));
  Deactivate(1);
}

// --- the shark tank -------------------------------------------------------------------------

void TRKillSharks::Execute() {
  TRActor *player = TRPlayerActor();
  // Returning without deactivating keeps the act waiting, so the test repeats on the next frame.
  if (!player || !player->m_pMainAct || !(TRPlayerSongs() & TRSTORY_SHARKTANK)) return;
  const auto &t = VKTemplateOf<TRKillSharksProps>(this, TRKillSharksFactoryInstance);
  VKBrickProps *c = TRBrickTemplateOf(t.m_Container);
  if (c) {
    MoveOut(c);
    TRTrace("kill sharks %d: container %d moved out", (int)GetID(), (int)t.m_Container);
  } else {
    GameTrace("kill sharks %d: no container %d", (int)GetID(), (int)t.m_Container);
  }
  // Reached with or without a container, so a missing one is reported once and not every frame.
  Deactivate(1);
}

namespace {
void SharkIds(const TRSharkTankProps &t, int32_t ids[5]) {
  ids[0] = t.m_Shark1;
  ids[1] = t.m_Shark2;
  ids[2] = t.m_Shark3;
  ids[3] = t.m_Shark4;
  ids[4] = t.m_Shark5;
}
}  // namespace

void TRSharkTank::OnActivate() {
  const auto &t = VKTemplateOf<TRSharkTankProps>(this, TRSharkTankFactoryInstance);
  int32_t ids[5];
  SharkIds(t, ids);
  if (TRPlayerSongs() & TRSTORY_SHARKTANK) {
    VKBrick *first = TRBrickOf(ids[0]);
    VKBrick *container = first ? first->GetParent() : nullptr;
    // The container's template: that of the first shark's parent (also
    // when the shark itself is gone, through the shark's template).
    VKBrickProps *ct = container ? container->GetProps() : nullptr;
    if (!ct)
      if (VKBrickProps *st = TRBrickTemplateOf(ids[0])) ct = st->GetParentProps();
    // The flag concerns only the container brick present now; its template is handled separately
    // below.
    if (container) container->SetFlag(VKF_DELETE);
    if (ct) {
      ct->ClrFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC);
      MoveOut(ct);
    } else {
      GameTrace("shark tank %d: no container template", (int)GetID());
    }
    for (int32_t id : ids) {
      VKBrickProps *st = TRBrickTemplateOf(id);
      if (!st) {
        GameTrace("shark tank %d: no shark template %d", (int)GetID(), (int)id);
        continue;
      }
      // The type test must come before the cast, because m_SonarMap belongs to actor templates and
      // another kind of template would be written through the wrong layout.
      if (st->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActorProps *>(st)->m_SonarMap = 0;
      st->ClrFlag(VKF_ACTIVE);
    }
    TRTrace("shark tank %d cleared: container %d removed", (int)GetID(),
            container ? (int)container->GetID() : (ct ? (int)ct->GetID() : 0));
  }
  // Runs on every activation, before the tank is cleared as well: a shark template that is neither
  // resident nor automatic loses its active flag.
  for (int32_t id : ids) {
    VKBrickProps *st = TRBrickTemplateOf(id);
    if (st && !st->IsOnFlag(VKF_RESIDENT) && !st->IsOnFlag(VKF_AUTOMATIC)) st->ClrFlag(VKF_ACTIVE);
  }
}

void TRSharkTank::Execute() {
  const auto &t = VKTemplateOf<TRSharkTankProps>(this, TRSharkTankFactoryInstance);
  int32_t ids[5];
  SharkIds(t, ids);
  // An id of 0 is skipped as an empty slot; a single shark that still exists is enough to leave
  // the bit unset.
  for (int32_t id : ids)
    if (id && VKBase::GetObj(id)) return;
  TRSetStoryBits(TRSTORY_SHARKTANK);
}

// --- triggers -------------------------------------------------------------------------------

void TRCheckPoison::Execute() {
  const float p = TRPlayerPoison();
  // Only the step from exactly 0 fires: 0 to 0.2 does, 0.2 to 0.5 does not, and the level must
  // return to 0 first.
  if (m_Prev == 0.0f && p != 0.0f) {
    const auto &t = VKTemplateOf<TRCheckPoisonProps>(this, TRCheckPoisonFactoryInstance);
    if (VKAct *a = TRActOf(t.m_Act)) {
      TRTrace("check poison %d fires %d", (int)GetID(), (int)t.m_Act);
      a->Activate(0);
    }
  }
  // Stored after the comparison and on every frame, otherwise the same rise would fire again.
  m_Prev = p;
}

void TRRockCheck::OnAutoCollision(VKColiInfo *info, int) {
  // Only a touch whose attacking root brick hangs directly under the player's brick counts.
  if (!info || !trZuvo || !info->attack.root || info->attack.root->GetParent() != trZuvo) return;
  const auto &t = VKTemplateOf<TRRockCheckProps>(this, TRRockCheckFactoryInstance);
  if (VKAct *e = TRActOf(t.emitterAct)) e->Activate(1);
  if (TRPlayerExtraStrength() == 0) {
    TRTrace("rock check %d fires %d", (int)GetID(), (int)t.emitterAct);
    return;
  }
  const VKVect v = TRPlayerSpeed();
  // The full 3D speed must exceed about 0.833: (0.5, 0.5, 0.5) gives 0.866 and passes, (0.8, 0.2,
  // 0) gives 0.825 and does not.
  if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) <= 5.0f / 6.0f) {
    TRTrace("rock check %d fires %d", (int)GetID(), (int)t.emitterAct);
    return;
  }
  if (VKAct *m = TRActOf(t.moveAct)) m->Activate(1);
  TRTrace("rock check %d fires %d and %d", (int)GetID(), (int)t.emitterAct, (int)t.moveAct);
  // Weaker touches returned earlier, so the act stays ready until one strong hit gets here.
  Deactivate(1);
}
