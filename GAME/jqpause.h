// Acts that work around the frozen world of the map screens:
//  - JQCheckButton waits for a button of the player's input word (a new
//    press, or a hold of some frames) or for the player's radar-map
//    request, then activates an object and ends.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkprop.h"

// The buttons JQCheckButton can wait for (m_Button).
enum : int32_t {
  JQ_BUTTON_CONFIRM = 0,
  JQ_BUTTON_CANCEL = 1,
  JQ_BUTTON_START = 2,
  JQ_BUTTON_ROLL = 3,
  JQ_BUTTON_SONAR = 4,
  JQ_BUTTON_SELECT = 5,
  JQ_BUTTON_RADARMAP = 6,  // the player's radar-map request, not a button
};

// The game bit of the input word that a button number stands for; 0 for
// the radar-map request and numbers outside the table.
uint32_t JQButtonBit(int32_t button);

class JQCheckButton : public VKAct {
 public:
  int32_t state = 0;  // hold watch: 0 waiting, 1 counting, 2 fired until released
  int32_t count = 0;  // held frames still to wait

  ~JQCheckButton() override = default;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class JQCheckButtonProps : public VKActProps {
 public:
  VKPropIntList m_Button;  // which button (see above)
  VKPropID m_OnPressed;    // object activated when the button fires
  VKPropInt presstime;     // below 2: a new press fires; else the frames to hold
};

using JQCheckButtonFactory = VKActFactoryOf<JQCheckButton, JQCheckButtonProps>;
extern JQCheckButtonFactory JQCheckButtonFactoryInstance;
