// Two small screen acts: PGameControllerWarning shows a warning while the
// pad is not connected and ready, and during play asks the pause screen to
// open; LanguageSetRender keeps the one brick of the current language
// visible out of five.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkhandle.h"

#define P_GAMECONTROLLERWARNING_FIELDS(X)                                                                 \
  X(VKPropInt, m_RootSprite)    /* an integer: the id is not remapped when a level is merged or cloned */ \
  X(VKPropInt, m_QSRootSprite)  /* kept with the level, not read */

class PGameControllerWarningProps : public VKActProps {
 public:
  P_GAMECONTROLLERWARNING_FIELDS(VK_FIELD_DECLARE)
};

class PGameControllerWarning : public VKAct {
 public:
  // 0 no warning shown; 1 shown while the game ran (the pause screen was
  // asked for); 2 shown while the game was paused.
  int32_t status = 0;

  VKActFactory *GetActFactory() override;
  void OnRender() override;
  void OnActivate() override;
  // Shows or hides every child of the brick.
  static void ShowText(VKBrick *b);
  static void HideText(VKBrick *b);
};

#define LANGUAGESETRENDER_FIELDS(X) \
  X(VKPropID, m_English)            \
  X(VKPropID, m_German)             \
  X(VKPropID, m_French)             \
  X(VKPropID, m_Spain)              \
  X(VKPropID, m_Italiano)

class LanguageSetRenderProps : public VKActProps {
 public:
  LANGUAGESETRENDER_FIELDS(VK_FIELD_DECLARE)
};

class LanguageSetRender : public VKAct {
 public:
  // The five bricks looked up at activation, held by handle: one taken
  // away since is skipped.
  VKHandle m_pEBrick = 0, m_pGBrick = 0, m_pFBrick = 0, m_pSBrick = 0, m_pIBrick = 0;

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

using PGameControllerWarningFactory = VKActFactoryOf<PGameControllerWarning, PGameControllerWarningProps>;
using LanguageSetRenderFactory = VKActFactoryOf<LanguageSetRender, LanguageSetRenderProps>;
extern PGameControllerWarningFactory PGameControllerWarningFactoryInstance;
extern LanguageSetRenderFactory LanguageSetRenderFactoryInstance;
