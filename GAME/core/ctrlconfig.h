// The controller mapping: the input system with the pad, and the
// assignments that turn the pad's buttons and sticks into the game-function
// bits and axes of the two inputs, for the control scheme of the settings
// (two fixed schemes and a custom one built from a 14-entry function table).
#pragma once
#include <cstdint>

class PS2Pad;

// The game button word: the bits the mapping writes into an input's
// button word (the game functions, then the menu bits that the pad's
// buttons give in every scheme).
enum : uint32_t {
  CC_SWIM = 0x1,
  CC_CHARGE = 0x2,
  CC_SONAR = 0x4,
  CC_CHCAM = 0x10,
  CC_LOOKPRESS = 0x20,
  CC_NEXTOBJ = 0x40,
  CC_SELECT = 0x80,
  CC_SROLL = 0x100,
  CC_BREAK = 0x200,
  CC_L180 = 0x400,
  CC_R180 = 0x800,
  CC_MANCORR = 0x1000,
  CC_MENU_UP = 0x2000,
  CC_MENU_DOWN = 0x4000,
  CC_MENU_LEFT = 0x8000,
  CC_MENU_RIGHT = 0x10000,
  CC_MENU_CROSS = 0x20000,
  CC_MENU_TRIANGLE = 0x40000,
  CC_MENU_CROSS2 = 0x80000,
  CC_MENU_TRIANGLE2 = 0x100000,
  CC_MENU_SQUARE = 0x200000,
  CC_START = 0x400000,
  CC_LOOKL = 0x800000,
  CC_LOOKR = 0x1000000,
  CC_MENU_CROSS3 = 0x2000000,
  CC_MENU_CIRCLE = 0x4000000,
  CC_MENU_SQUARE2 = 0x8000000,
  CC_MENU_TRIANGLE3 = 0x10000000,
  CC_LROLL = 0x20000000,
  CC_RROLL = 0x40000000,
  CC_START2 = 0x80000000,  // start on the second input
};

class ControllerConfig {
 public:
  static constexpr int kFunctions = 14;
  // Entry f: the pad input code (1..28) chosen for function f.
  int32_t m_Table[kFunctions] = {};

  // Creates the input system (2 inputs, 8 axes) with the pad, clears the
  // table and assigns both inputs.
  void InitControl();
  // Assigns the first input for the game's control scheme (0, 1, 2 custom).
  void AssignControl();
  // The second input: start gives CC_START2.
  void AssignControl2();
  // The game bits of function f; 0 for functions without bits and indices
  // outside the table.
  static uint32_t GetCCFButton(int f);
};

extern ControllerConfig *pControllerConfig;
extern PS2Pad *pPad;
