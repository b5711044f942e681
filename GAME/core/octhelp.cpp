// Collectible rewards.
#include "GAME/core/octhelp.h"

#include "GAME/core/gamemsg.h"
#include "GAME/player/player.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvring.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

// Decides whether a reward may appear, shows it and records that it was taken. OnActivate reads
// the reward's bit from the stored "GeneralReward" bytes and deletes the owner when it is set;
// otherwise it tints the rings and the colorize act and may start a camera show. Execute counts
// that show down, while OnAutoCollision cuts it short, stores the bit and deletes the owner. The
// bit, the byte and the camera point come from the owner's template, which Reference finds.
TRRewardReferenceFactory TRRewardReferenceFactoryInstance("TRRewardReference", &VKReferenceFactoryInstance);
TRGeneralRewardFactory TRGeneralRewardFactoryInstance("TRGeneralReward", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(TRRewardReference, TR_REWARDREFERENCE_FIELDS)
VK_REGISTER_FIELDS(TRGeneralReward, TR_GENERALREWARD_FIELDS)

VKBrickFactory *TRRewardReference::GetBrickFactory() { return &TRRewardReferenceFactoryInstance; }
VKBrickFactory *TRRewardReference::Factory() { return &TRRewardReferenceFactoryInstance; }
VKActFactory *TRGeneralReward::GetActFactory() { return &TRGeneralRewardFactoryInstance; }

namespace {

// Colour ranges by bit number: red min, red max, green min, green max,
// blue min, blue max.
const float kRewardColours[8][6] = {
    {0.0f, 0.4f, 0.0f, 0.3f, 0.0f, 0.1f}, {0.0f, 0.0f, 0.5f, 1.0f, 0.5f, 1.0f},
    {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, {0.7f, 1.0f, 0.7f, 1.0f, 0.7f, 1.0f},
};

// The live object of an id when its class derives from the factory's.
template <class Obj>
Obj *ObjectOf(int32_t id, int32_t type) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  // The cast is reached only after the type test, so an id of another class gives null; a type
  // number of 0 counts as no match.
  return o && type && o->IsDerivedFrom(type) ? static_cast<Obj *>(o) : nullptr;
}

VKBase *CamPointOf(int32_t id) { return id ? VKBase::GetObj(id) : nullptr; }

}  // namespace

TRRewardReferenceProps *TRGeneralReward::Reference() const {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  return t && TRRewardReferenceFactoryInstance.m_nType && t->IsDerivedFrom(TRRewardReferenceFactoryInstance.m_nType)
             ? static_cast<TRRewardReferenceProps *>(t)
             : nullptr;
}

void TRGeneralReward::OnActivate() {
  m_ToResid = 0;
  TRRewardReferenceProps *t = Reference();
  VKBrick *owner = GetOwner();
  if (!t || !owner) return;
  // The masks keep both indexes inside the 32 stored bytes and their 8 bits, whatever the template
  // holds: m_Bit 10 becomes 2 and m_Byte 33 becomes 1.
  int32_t bit = t->m_Bit & 7, byte = t->m_Byte & 31;
  uint8_t bits[TR_REWARD_BYTES] = {};
  // The shift binds before the mask: with a stored byte of 0x05 and bit 2, 0x05 >> 2 is 1 and the
  // reward counts as collected.
  if (vkStorage.Restore("GeneralReward", TR_REWARD_FLAGS, bits, TR_REWARD_BYTES) && (bits[byte] >> bit & 1)) {
    // Collected before: the reward goes at once and is not made again.
    owner->SetFlag(VKF_DELETE);
    t->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC | VKF_ACTIVE);
    GameTrace("TRGeneralReward %d byte %d bit %d collected before", (int)m_nID, (int)byte, (int)bit);
    return;
  }
  const float *c = kRewardColours[bit];
  for (int32_t id : {(int32_t)m_Ring1Act, (int32_t)m_Ring2Act})
    if (QVRingAct *ring = ObjectOf<QVRingAct>(id, QVRingAct::Factory()->m_nType)) {
      // A ring takes the upper end of each colour range, so bit 0 gives 0.4, 0.3 and 0.1; the
      // colorize act below gets both ends.
      ring->m_midR = c[1];
      ring->m_midG = c[3];
      ring->m_midB = c[5];
    }
  if (TRSetCamPointDrawing(CamPointOf(t->m_Campos), 1)) {
    TRSendPlayer(TRMSG_CTL0);
    // Execute subtracts first and ends the show at -1, so it lasts m_Count + 1 executed frames. A
    // period of 10 at a frame rate of 60 gives 10 * 60 * 0.25 + 1 = 151, hence 152 frames.
    m_Count = (int32_t)((float)t->m_Period * vkActFrameRate * 0.25f) + 1;
    if (owner->IsOnFlag(VKF_AUTOMATIC)) {
      owner->SetFlag(VKF_RESIDENT);
      owner->ClrFlag(VKF_AUTOMATIC);
      // Remembers the swap of flags, so that EndShow makes only those owners automatic again that
      // were so before.
      m_ToResid = 1;
    }
    GameTrace("TRGeneralReward %d show %d frames", (int)m_nID, (int)m_Count + 1);
  }
  if (QVColorize *col = ObjectOf<QVColorize>(m_ColorizeAct, QVColorize::Factory()->m_nType)) {
    col->m_redmin = c[0];
    col->m_redmax = c[1];
    col->m_greenmin = c[2];
    col->m_greenmax = c[3];
    col->m_bluemin = c[4];
    col->m_bluemax = c[5];
  }
}

void TRGeneralReward::EndShow(TRRewardReferenceProps &t) {
  TRSetCamPointDrawing(CamPointOf(t.m_Campos), 0);
  TRSendPlayer(TRMSG_CTL1);
  // Clearing the template's camera point stops the countdown in Execute and keeps OnAutoCollision
  // from ending the same show twice.
  t.m_Campos = 0;
  if (m_ToResid) {
    if (VKBrick *owner = GetOwner()) {
      owner->ClrFlag(VKF_RESIDENT);
      owner->SetFlag(VKF_AUTOMATIC);
    }
    m_ToResid = 0;
  }
  GameTrace("TRGeneralReward %d show ends", (int)m_nID);
}

void TRGeneralReward::Execute() {
  TRRewardReferenceProps *t = Reference();
  if (!t || !CamPointOf(t->m_Campos)) return;
  // A reward removed at its activation (collected before) never started
  // its show: there is nothing to end, and no 'CTL1' to give.
  VKBrick *owner = GetOwner();
  if (owner && owner->IsOnFlag(VKF_DELETE)) return;
  if (--m_Count == -1) EndShow(*t);
}

void TRGeneralReward::OnAutoCollision(VKColiInfo *info, int) {
  VKBrick *toucher = info ? info->attack.brick : nullptr;
  VKBrick *parent = toucher ? toucher->GetParent() : nullptr;
  // Only a brick two levels below the player's brick can collect: the toucher's parent must be a
  // direct child of trZuvo.
  if (!trZuvo || !parent || parent->GetParent() != trZuvo) return;
  TRRewardReferenceProps *t = Reference();
  VKBrick *owner = GetOwner();
  if (!t || !owner || owner->IsOnFlag(VKF_DELETE)) return;
  int32_t bit = t->m_Bit & 7, byte = t->m_Byte & 31;
  // Taken while its camera show runs: the show ends first.
  if (CamPointOf(t->m_Campos)) EndShow(*t);
  uint8_t bits[TR_REWARD_BYTES] = {};  // all zero when the item is missing
  vkStorage.Restore("GeneralReward", TR_REWARD_FLAGS, bits, TR_REWARD_BYTES);
  // Must be worked out before the new bit is set below, or no pick-up would ever count as the
  // first.
  bool first = true;
  for (uint8_t b : bits) first = first && b == 0;
  if (first && dlgactptr) {
    dlgactptr->showtime = 0;
    dlgactptr->StartDlg(17);
  }
  // Adds one bit and keeps the others: 0x05 with bit 1 becomes 0x07.
  bits[byte] = (uint8_t)(bits[byte] | (1u << bit));
  vkStorage.Backup("GeneralReward", TR_REWARD_FLAGS, TR_REWARD_BYTES, bits);
  GameTrace("TRGeneralReward %d collected byte %d bit %d first %d", (int)m_nID, (int)byte, (int)bit, first ? 1 : 0);
  TRSendPlayer(TRMSG_REWA);
  TRPlayStaticSound(m_Sound, 0, 1000);
  // The flag also turns away a further touch before the owner is gone, since it is tested at the
  // top of this method.
  owner->SetFlag(VKF_DELETE);
  t->ClrFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC);
}
