// The front end's start-up acts and the menu mechanics they share:
//  - the menu input helpers: newly pressed bits, the auto-repeat of a held
//    direction, and the entry highlight through an entry brick's acts;
//  - Is60HzSupported, PFreqMenu and ChangeFreq: the 50/60 Hz choice;
//  - PTestCounter: a count-down from 5 on a text board before an automatic
//    continuation; PCTRLFirstCheck and PJapanQSTest: start-up check slots
//    that only bind their template.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbrick.h"

class VKInput;
class JQTextModel;

// Menu bits of the first input.
enum : uint32_t {
  PM_UP = 0x2000,
  PM_DOWN = 0x4000,
  PM_LEFT = 0x8000,
  PM_RIGHT = 0x10000,
  PM_CROSS = 0x20000,
  PM_START = 0x400000,
  PM_CONFIRM = 0x2000000,
  PM_CANCEL = 0x4000000,
};
// Stick axes of the first input: vertical (positive down), horizontal
// (positive right).
constexpr int PM_AXIS_V = 5;
constexpr int PM_AXIS_H = 6;

// The first input (null without one).
VKInput *PMenuInput();
// Bits newly pressed this frame on the input.
uint32_t PMenuPressed(const VKInput *in);
int PMenuAxis(const VKInput *in, int axis);

// One direction of the auto-repeat: its stick axis and the two buttons.
struct PMenuDirection {
  int axis;
  uint32_t negBit, posBit;
  int posFirst;   // a start in both directions at once goes positive
  int reverse;    // holding the other way reverses a running repeat
  int release;    // the stick is released below this
};

// The auto-repeat of a held direction over a selection s in [lo, hi]: a
// move at once, again 11 frames later and then every 5 frames. Returns the
// step taken (-1, +1, or 0); *ticked tells whether the repeat ran this
// frame inside the bounds (at a bound nothing happens, the counter included).
int PMenuRepeat(const VKInput *in, const PMenuDirection &d, int32_t &mover, int32_t &counter, int32_t &s, int lo,
                int hi, int *ticked);

// The highlight of an entry brick: its first act on; or its first and
// second act off (persistence 1) and its third on, stopping at a missing one.
void ActivateSpriteActions(VKBrick *b);
void DeactivateSpriteActions(VKBrick *b);

// The object of an id as a brick, or as a text board (null otherwise).
VKBrick *PMenuBrick(int32_t id);
JQTextModel *PMenuBoard(int32_t id);

// --- 50/60 Hz -------------------------------------------------------------------------------

class Is60HzSupported : public VKAct {
 public:
  VKPropID m_Supported, m_NotSupported;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class Is60HzSupportedProps : public VKActProps {
 public:
  VKPropID m_Supported, m_NotSupported;
};

class ChangeFreq : public VKAct {
 public:
  VKPropIntList m_Freq;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class ChangeFreqProps : public VKActProps {
 public:
  VKPropIntList m_Freq;
};

class PFreqMenu : public VKAct {
 public:
  int32_t selected = 0, set = 0;
  int32_t Mover = 0, MoverCounter = 0, Mover2 = 0, MoverCounter2 = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class PFreqMenuProps : public VKActProps {
 public:
  VKPropID m_50Hz, m_60Hz, m_Test;
  VKPropID m_50HzText, m_60HzText, m_TestText;
  VKPropID m_50HzAct, m_60HzAct, m_TestAct;
};

// --- start-up checks and the count-down -----------------------------------------------------

class PTestCounter : public VKAct {
 public:
  int32_t counter = 0, continuecounter = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class PTestCounterProps : public VKActProps {
 public:
  VKPropID m_TextModel;
  VKPropInt m_Delay;  // registered with the id kind, loaded as an integer
};

class PCTRLFirstCheck : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void Execute() override {}
};

class PCTRLFirstCheckProps : public VKActProps {
 public:
  VKPropID m_Container;
};

class PJapanQSTest : public VKAct {
 public:
  int32_t qsstatus = 0;
  VKActFactory *GetActFactory() override;
  void OnActivate() override { qsstatus = 0; }
  void OnRender() override {}
  // Shows or hides every child of the brick.
  static void ShowText(VKBrick *b);
  static void HideText(VKBrick *b);
};

class PJapanQSTestProps : public VKActProps {
 public:
  VKPropID m_QSRootSprite;
};

using Is60HzSupportedFactory = VKActFactoryOf<Is60HzSupported, Is60HzSupportedProps>;
using ChangeFreqFactory = VKActFactoryOf<ChangeFreq, ChangeFreqProps>;
using PFreqMenuFactory = VKActFactoryOf<PFreqMenu, PFreqMenuProps>;
using PTestCounterFactory = VKActFactoryOf<PTestCounter, PTestCounterProps>;
using PCTRLFirstCheckFactory = VKActFactoryOf<PCTRLFirstCheck, PCTRLFirstCheckProps>;
using PJapanQSTestFactory = VKActFactoryOf<PJapanQSTest, PJapanQSTestProps>;
extern Is60HzSupportedFactory Is60HzSupportedFactoryInstance;
extern ChangeFreqFactory ChangeFreqFactoryInstance;
extern PFreqMenuFactory PFreqMenuFactoryInstance;
extern PTestCounterFactory PTestCounterFactoryInstance;
extern PCTRLFirstCheckFactory PCTRLFirstCheckFactoryInstance;
extern PJapanQSTestFactory PJapanQSTestFactoryInstance;
