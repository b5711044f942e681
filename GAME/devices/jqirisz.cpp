// The iris door.
#include "GAME/devices/jqirisz.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/devices/jqpump.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Polls one bit of the stage controller in Execute and moves the leaves only when that bit
// disagrees with m_state, so openings and closings alternate. m_state has to match the real pose
// of the leaves, and OnActivate sets it before the first Execute.
JQIriszActFactory JQIriszActFactoryInstance("JQIriszAct", VKModel::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQIriszAct, JQ_IRISZ_FIELDS)
JQIriszActProps::JQIriszActProps() { JQ_IRISZ_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQIriszAct::GetActFactory() { return &JQIriszActFactoryInstance; }
VKActFactory *JQIriszAct::Factory() { return &JQIriszActFactoryInstance; }

namespace {

constexpr float kLeafTurn = 0.6981317f;  // 40 degrees
constexpr float kCloseDamage = 100.0f;
constexpr int32_t kPlayerSensors = 0x10;

// YRot adds to the leaf's present matrix, so calls must alternate in sign: two openings in a row
// would leave a leaf at 80 degrees.
void TurnLeaves(VKBrick *door, float angle) {
  for (VKBrick *leaf = door ? door->GetFirstChild() : nullptr; leaf; leaf = leaf->GetNext()) {
    leaf->mtx.m_Value.YRot(angle);
    leaf->InvalidatePos(0);
  }
}

// Whether the door's bit is set; -1 without the controller.
int DoorBit(JQIriszAct *a) {
  StgPump1MainAct *s = JQPumpStage(a, a->m_told);
  if (!s) return -1;
  const JQIriszActProps &t = VKTemplateOf<JQIriszActProps>(a, JQIriszActFactoryInstance);
  // With m_nnum 2 and iris bits 4 this gives (4 >> 2) & 1 = 1. The mask keeps the shift count
  // within 0 to 31.
  return ((uint32_t)s->iriszstate >> ((uint32_t)(int32_t)t.m_nnum & 31u)) & 1u;
}

}  // namespace

void JQIriszAct::Kinyit() {
  m_state = 0;
  TurnLeaves(GetOwner(), kLeafTurn);
  TRTrace("JQIriszAct %d opens", (int)GetID());
}

void JQIriszAct::Becsuk() {
  TurnLeaves(GetOwner(), -kLeafTurn);
  m_state = 1;
  TRTrace("JQIriszAct %d closes", (int)GetID());
}

void JQIriszAct::OnActivate() {
  const int bit = DoorBit(this);
  if (bit == 1)
    Kinyit();
  else
    m_state = 1;
}

void JQIriszAct::Execute() {
  const int bit = DoorBit(this);
  if (bit < 0) return;
  if (m_state == 1 && bit) {
    Kinyit();
  } else if (m_state == 0 && !bit) {
    Becsuk();
    VKBrick *owner = GetOwner();
    // Tested after Becsuk, so the leaves already stand closed. m_state is now 1, so one closing
    // hurts the player once at most.
    if (owner && vkpGame && vkpGame->CheckColliAttacking(owner, kPlayerSensors, VKCOLI_SEARCH, 14)) {
      VKColiInfo *ci = vkpGame->GetLastColiInfo();
      VKBrick *hit = ci ? ci->sensor.brick : nullptr;
      if (trZuvo && hit && FindActor(hit) == trZuvo) TRSendDamage(trZuvo, kCloseDamage);
    }
  }
}
