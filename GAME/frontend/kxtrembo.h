// KXTrembo: the brick that receives requests meant for the controller's
// accessories (rumble pulses, small LCD picture numbers). While active it
// is the one registered in kxTrembo; senders test that pointer and send
// their request as a brick message to it. Its handler accepts every
// request and does nothing with it: the pad's vibration is driven by the
// player's damage handling instead.
//
// Requests: 30 (no payload), 31 (four ints), 32 (one int: a picture
// number; the brick itself sends 0 when it is activated and 4 when it is
// deactivated).
#pragma once
#include <cstdint>

#include "VK/vkbricks.h"

class KXTrembo : public VKStdBrick {
 public:
  VKPropReal m_Range;  // not read

  KXTrembo();
  ~KXTrembo() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
};

class KXTremboProps : public VKBrickProps {
 public:
  VKPropReal m_Range;
  KXTremboProps() { m_Range = 1.0f; }
};

// Answers 0 (handled) to every request and changes nothing.
int32_t KXTremboHandler(VKBrick *brick, int32_t code, float *args);

// Sends the request (TRMSG_TREMBO) with its value to the registered brick;
// nothing without one.
void KXTremboSend(int32_t value);

// The active KXTrembo brick, null when there is none. A brick that goes
// away without being deactivated clears it too.
extern KXTrembo *kxTrembo;

using KXTremboFactory = VKBuiltinBrickFactory<KXTrembo, KXTremboProps>;
extern KXTremboFactory KXTremboFactoryInstance;
