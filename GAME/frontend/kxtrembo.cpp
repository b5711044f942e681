// The accessory request brick.
#include "GAME/frontend/kxtrembo.h"

#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkhandle.h"

// Keeps one brick registered as the receiver of integer requests, which are only traced.
// Activation sets the shared kxTrembo, KXTremboSend addresses that brick, and KXTremboHandler
// unpacks the value and answers 0.
KXTremboFactory KXTremboFactoryInstance("KXTrembo", &VKStdBrickFactoryInstance);
VK_PROP(KXTrembo, VKPropReal, m_Range)

KXTrembo *kxTrembo = nullptr;

VKBrickFactory *KXTrembo::GetBrickFactory() { return &KXTremboFactoryInstance; }
VKBrickFactory *KXTrembo::Factory() { return &KXTremboFactoryInstance; }

KXTrembo::KXTrembo() {
  SetMessageHandler(KXTremboHandler);
  m_Range = 1.0f;
}

KXTrembo::~KXTrembo() {
  if (kxTrembo == this) kxTrembo = nullptr;
}

int32_t KXTremboHandler(VKBrick *brick, int32_t code, float *args) {
  // Any code other than TRMSG_TREMBO drops its arguments here, so it is traced with the value 0.
  args = code == TRMSG_TREMBO ? TRPayload(brick, code, args, TRINT_WORDS) : nullptr;
  int32_t value = args ? VKArgGetInt(args[0]) : 0;
  GameTrace("trembo %d: request %d (%d)", brick ? (int)brick->m_nID : 0, (int)code, (int)value);
  return 0;
}

void KXTremboSend(int32_t value) { TRSendInt(kxTrembo, TRMSG_TREMBO, value); }

void KXTrembo::OnActivate() {
  kxTrembo = this;
  KXTremboSend(0);
}

void KXTrembo::OnDeactivate() {
  // Sent before kxTrembo is cleared, as KXTremboSend takes its target from it.
  KXTremboSend(4);
  kxTrembo = nullptr;
}
