// The game's switch acts: TRFlag tests, sets, clears or toggles one of the
// game object's switches, TRCheckButton fires an act when a game button is
// newly pressed on the first input. The switches themselves, their names
// and the bit-array helpers they rest on are the game object's
// (GAME/core/zuvogame.h); their code lives with these acts in GAME/core/switches.cpp.
#pragma once
#include <cstdint>

#include "GAME/core/ctrlconfig.h"
#include "VK/actlib.h"

// On activation: m_Key - 1 is the switch (1..384; anything else only ends
// the act). m_Type 0 tests it: the act deactivates itself without its
// template and requests m_OnTrue or m_OnFalse by the switch's state. 1 sets,
// 2 clears, 3 toggles the switch (any other type sets it), then the act
// deactivates itself with its template. Its properties are template-only.
class TRFlag : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

#define TR_FLAG_FIELDS(X)     \
  X(VKPropIntList, m_Key, 0)  \
  X(VKPropIntList, m_Type, 0) \
  X(VKPropID, m_OnTrue)       \
  X(VKPropID, m_OnFalse)

class TRFlagProps : public VKActProps {
 public:
  TR_FLAG_FIELDS(VK_FIELD_DECLARE)
  TRFlagProps() {
    TR_FLAG_FIELDS(VK_FIELD_DEFAULT)
  }
};

// Each frame while active: when a button of the table entry m_Button (0..3;
// others never fire) is newly pressed on the first input, requests
// m_OnPressed, which ends this act.
class TRCheckButton : public VKAct {
 public:
  // The game-button bits of m_Button 0..3.
  static constexpr uint32_t kButtons[4] = {CC_MENU_CROSS3, CC_MENU_CIRCLE, CC_START, CC_RROLL};

  VKActFactory *GetActFactory() override;
  void Execute() override;
};

#define TR_CHECKBUTTON_FIELDS(X) \
  X(VKPropIntList, m_Button, 0)  \
  X(VKPropID, m_OnPressed)

class TRCheckButtonProps : public VKActProps {
 public:
  TR_CHECKBUTTON_FIELDS(VK_FIELD_DECLARE)
  TRCheckButtonProps() { TR_CHECKBUTTON_FIELDS(VK_FIELD_DEFAULT) }
};

using TRFlagFactory = VKActFactoryOf<TRFlag, TRFlagProps>;
using TRCheckButtonFactory = VKActFactoryOf<TRCheckButton, TRCheckButtonProps>;
extern TRFlagFactory TRFlagFactoryInstance;
extern TRCheckButtonFactory TRCheckButtonFactoryInstance;
