// Fixture acts of the sonar tests.
#include "support/acts/sonaracts.h"

#include <cstring>

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"

namespace {
// Turns a brick into a recorder of sonar pulses: while the act is active, a static handler on its
// owner finds the act among the brick's acts, counts messages in it and keeps the latest pulse.
// Deactivation and destruction both remove the handler, but only if it is still the one installed.
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
int IdOf(const float &word) {
  VKBase *o = VKArgGetObj(word);
  return o ? (int)o->GetID() : 0;
}
}  // namespace

VKActFactoryOf<TRTestSonarTarget, VKActProps> TRTestSonarTargetFactoryInstance("TRTestSonarTarget", AnyBrick);

VKActFactory *TRTestSonarTarget::GetActFactory() { return &TRTestSonarTargetFactoryInstance; }

TRTestSonarTarget::~TRTestSonarTarget() {
  // Repeated here for an act destroyed without being deactivated, which would leave the brick with
  // a handler and no act behind it.
  if (GetOwner() && GetOwner()->GetMessageHandler() == Handler) GetOwner()->SetMessageHandler(nullptr);
}

void TRTestSonarTarget::OnActivate() {
  if (GetOwner()) GetOwner()->SetMessageHandler(Handler);
}

void TRTestSonarTarget::OnDeactivate() {
  if (GetOwner() && GetOwner()->GetMessageHandler() == Handler) GetOwner()->SetMessageHandler(nullptr);
}

int32_t TRTestSonarTarget::Handler(VKBrick *brick, int32_t code, float *args) {
  TRTestSonarTarget *self = nullptr;
  for (VKAct *a = brick->GetFirstAct(); a && !self; a = a->GetNext())
    if (a->IsDerivedFrom(TRTestSonarTargetFactoryInstance.m_nType)) self = static_cast<TRTestSonarTarget *>(a);
  // The -1 sets a brick without the act apart from a working target, which answers 0.
  if (!self) return -1;
  if (code == TRMSG_SONR && args) {
    self->m_nSonar++;
    // Copies 20 floats regardless of sender, so a 'SONR' must bring its full block. One with null
    // args is neither counted nor copied, yet is still answered with 0.
    std::memcpy(self->m_Last, args, sizeof self->m_Last);
    TRTrace("sonar target %d 'SONR' power %.2f type %d shooter %d target %d pos %.4f %.4f %.4f", (int)brick->GetID(),
            (double)args[0], (int)VKArgGetInt(args[1]), IdOf(args[2]), IdOf(args[3]), (double)args[16],
            (double)args[17], (double)args[18]);
  } else if (code == TRMSG_HOLD) {
    self->m_nMsg25++;
    TRTrace("sonar target %d message 25", (int)brick->GetID());
  }
  return 0;
}
