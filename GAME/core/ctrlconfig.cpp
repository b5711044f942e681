// The controller mapping.
#include "GAME/core/ctrlconfig.h"

#include "GAME/core/zuvogame.h"
#include "PS2/ps2pad.h"
#include "VK/vkinput.h"
#include "platform/pad/pad.h"

namespace {

ControllerConfig theControllerConfig;

// The pad's analogue channels (its buttons are the platform's plat::PAD_ bits).
enum : int {
  PAD_RX = PS2PAD_ANALOG_CHANNEL + 4,
  PAD_RY = PS2PAD_ANALOG_CHANNEL + 5,
  PAD_LX = PS2PAD_ANALOG_CHANNEL + 6,
  PAD_LY = PS2PAD_ANALOG_CHANNEL + 7,
};

constexpr int kFull = VKINPUT_AXIS_MAX;
constexpr int kThreshold = VKINPUT_DIGITAL_THRESHOLD;

// The assignment kinds on the pad. A button with no bits gets no channel.
struct Assigner {
  VKInput *in;
  VKInputDevice *pad;
  void Bits(int channel, uint32_t bits) const {
    if (bits) in->AssignDD(pad, channel, (int)bits);
  }
  void Axis(int channel, int axis) const { in->AssignAA(pad, channel, axis, 0); }
  // Stick to bits: below -threshold `low`, above +threshold `high`.
  void StickBits(int channel, uint32_t low, uint32_t high) const {
    in->AssignAD(pad, channel, (int)low, (int)high, kThreshold);
  }
  // Two buttons to an axis: -full for the first, +full for the second.
  void Pair(int first, int second, int axis) const { in->AssignDA(pad, first, second, axis, -kFull, kFull); }
  // A stick of the custom scheme with its press: `mode` 0 steers (axes 0
  // and 1, the press `pressBits`), 1 looks around (axes 3 and 4, the press
  // looks ahead), any other the four direction bits of `dir` (y low, y
  // high, x low, x high) and the press `pressBits`.
  void Stick(int mode, int x, int y, int press, uint32_t pressBits, const uint32_t (&dir)[4]) const {
    if (mode == 0) {
      Axis(x, 0);
      Axis(y, 1);
      Bits(press, pressBits);
    } else if (mode == 1) {
      Axis(x, 3);
      Axis(y, 4);
      Bits(press, CC_LOOKPRESS);
    } else {
      StickBits(y, dir[0], dir[1]);
      StickBits(x, dir[2], dir[3]);
      Bits(press, pressBits);
    }
  }
};

void Scheme0(const Assigner &a) {
  a.Bits(plat::PAD_CROSS, CC_SWIM);
  a.Bits(plat::PAD_CIRCLE, CC_CHARGE);
  a.Bits(plat::PAD_SQUARE, CC_SONAR);
  a.Bits(plat::PAD_TRIANGLE, CC_CHCAM);
  a.Bits(plat::PAD_L3, CC_NEXTOBJ);
  a.Bits(plat::PAD_R3, CC_MANCORR);
  a.StickBits(PAD_RY, CC_SROLL, CC_BREAK);
  a.StickBits(PAD_RX, CC_L180, CC_R180);
  a.Bits(plat::PAD_L2, CC_LOOKL);
  a.Bits(plat::PAD_R2, CC_LOOKR);
  a.Pair(plat::PAD_L1, plat::PAD_R1, 2);
  a.Pair(plat::PAD_LEFT, plat::PAD_RIGHT, 0);
  a.Pair(plat::PAD_UP, plat::PAD_DOWN, 1);
  a.Axis(PAD_LX, 0);
  a.Axis(PAD_LY, 1);
}

void Scheme1(const Assigner &a) {
  a.Bits(plat::PAD_R2, CC_SWIM);
  a.Bits(plat::PAD_L2, CC_CHARGE);
  a.Bits(plat::PAD_SQUARE, CC_SONAR);
  a.Bits(plat::PAD_TRIANGLE, CC_CHCAM);
  a.Bits(plat::PAD_CIRCLE, CC_NEXTOBJ);
  a.Bits(plat::PAD_CROSS, CC_MANCORR);
  a.Bits(plat::PAD_L1, CC_L180);
  a.Bits(plat::PAD_R1, CC_R180);
  a.Bits(plat::PAD_UP, CC_SROLL);
  a.Bits(plat::PAD_DOWN, CC_BREAK);
  a.Bits(plat::PAD_R3, CC_LOOKPRESS);
  a.Axis(PAD_RX, 3);
  a.Axis(PAD_RY, 4);
  a.Pair(plat::PAD_LEFT, plat::PAD_RIGHT, 2);
  a.Axis(PAD_LX, 0);
  a.Axis(PAD_LY, 1);
}

// The custom scheme: slot[code] is the function on that pad input code (a
// later function wins a shared code), -1 for none.
void Scheme2(const Assigner &a, const int32_t (&table)[ControllerConfig::kFunctions]) {
  int slot[29];
  for (int &s : slot) s = -1;
  for (int f = 0; f < ControllerConfig::kFunctions; f++)
    if (table[f] >= 0 && table[f] < 29) slot[table[f]] = f;
  auto b = [&slot](int code) { return ControllerConfig::GetCCFButton(slot[code]); };
  a.Bits(plat::PAD_CROSS, b(7));
  a.Bits(plat::PAD_SQUARE, b(8));
  a.Bits(plat::PAD_CIRCLE, b(9));
  a.Bits(plat::PAD_TRIANGLE, b(10));
  if (slot[5] == 1) {
    a.Bits(plat::PAD_L1, CC_LOOKL);
    a.Bits(plat::PAD_R1, CC_LOOKR);
  } else {
    a.Bits(plat::PAD_L1, b(11));
    a.Bits(plat::PAD_R1, b(14));
  }
  if (slot[6] == 1) {
    a.Bits(plat::PAD_L2, CC_LOOKL);
    a.Bits(plat::PAD_R2, CC_LOOKR);
  } else {
    a.Bits(plat::PAD_L2, b(12));
    a.Bits(plat::PAD_R2, b(15));
  }
  if (slot[1] == 0 || slot[4] == 0) {
    a.Pair(plat::PAD_LEFT, plat::PAD_RIGHT, 0);
    a.Pair(plat::PAD_UP, plat::PAD_DOWN, 1);
  } else {
    a.Bits(plat::PAD_UP, b(17));
    a.Bits(plat::PAD_DOWN, b(18));
    a.Bits(plat::PAD_LEFT, b(19));
    a.Bits(plat::PAD_RIGHT, b(20));
  }
  // The sticks; the left one steers whenever function 0 is on code 4.
  a.Stick(slot[4] == 0 ? 0 : slot[2], PAD_LX, PAD_LY, plat::PAD_L3, b(13), {b(21), b(22), b(23), b(24)});
  a.Stick(slot[3], PAD_RX, PAD_RY, plat::PAD_R3, b(16), {b(25), b(26), b(27), b(28)});
}

// After every scheme: the menu and system bits.
void Common(const Assigner &a) {
  a.Bits(plat::PAD_START, CC_START);
  a.Bits(plat::PAD_SELECT, CC_SELECT);
  a.Bits(plat::PAD_CROSS, CC_MENU_CROSS | CC_MENU_CROSS2 | CC_MENU_CROSS3);
  a.Bits(plat::PAD_TRIANGLE, CC_MENU_TRIANGLE | CC_MENU_TRIANGLE2 | CC_MENU_TRIANGLE3);
  a.Bits(plat::PAD_SQUARE, CC_MENU_SQUARE | CC_MENU_SQUARE2);
  a.Bits(plat::PAD_CIRCLE, CC_MENU_CIRCLE);
  a.Bits(plat::PAD_UP, CC_MENU_UP);
  a.Bits(plat::PAD_DOWN, CC_MENU_DOWN);
  a.Bits(plat::PAD_LEFT, CC_MENU_LEFT);
  a.Bits(plat::PAD_RIGHT, CC_MENU_RIGHT);
  a.Axis(PAD_LY, 5);
  a.Axis(PAD_LX, 6);
}

VKInputSystem *Inputs() { return vkpGame ? vkpGame->GetInputSystem() : nullptr; }

}  // namespace

ControllerConfig *pControllerConfig = &theControllerConfig;
PS2Pad *pPad = nullptr;

uint32_t ControllerConfig::GetCCFButton(int f) {
  static constexpr uint32_t kBits[kFunctions] = {0,       0,           CC_SWIM,  CC_CHARGE, CC_SONAR,
                                                 CC_LROLL, CC_RROLL,   CC_NEXTOBJ, CC_MANCORR, CC_CHCAM,
                                                 CC_BREAK, CC_L180,    CC_R180,  CC_SROLL};
  return f >= 0 && f < kFunctions ? kBits[f] : 0;
}

void ControllerConfig::InitControl() {
  if (!vkpGame || !vkpGame->CreateInputSystem(2, 8)) return;
  VKInputSystem *inputs = Inputs();
  pPad = new PS2Pad;
  inputs->AddDevice(pPad);
  inputs->Init();
  for (int32_t &e : m_Table) e = 0;
  AssignControl();
  AssignControl2();
}

void ControllerConfig::AssignControl() {
  VKInputSystem *inputs = Inputs();
  VKInput *in = inputs ? inputs->GetInput(0) : nullptr;
  if (!in || !pPad) return;
  inputs->ClearAssigns(0);
  Assigner a{in, pPad};
  int scheme = vkGame.m_ZuvoControl;
  if (scheme == 1)
    Scheme1(a);
  else if (scheme == 2)
    Scheme2(a, m_Table);
  else
    Scheme0(a);
  Common(a);
  inputs->Update();
}

void ControllerConfig::AssignControl2() {
  VKInputSystem *inputs = Inputs();
  VKInput *in = inputs ? inputs->GetInput(1) : nullptr;
  if (!in || !pPad) return;
  inputs->ClearAssigns(1);
  Assigner{in, pPad}.Bits(plat::PAD_START, CC_START2);
}
