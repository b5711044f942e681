// The headquarters stage script: JQStageMHQAct runs the stage's alarm
// countdown. While the alarm counter of the game-state record ("m_alert",
// frames) is positive it falls by one each executed frame, and its value is
// shown on the debug text overlay at (300, 200). Without a game-state
// record the act does nothing; without the overlay it still counts.
#pragma once

#include "VK/actlib.h"

class JQStageMHQAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override {}
  void OnDeactivate() override {}
  void Execute() override;
};

using JQStageMHQActFactory = VKActFactoryOf<JQStageMHQAct, VKActProps>;
extern JQStageMHQActFactory JQStageMHQActFactoryInstance;
