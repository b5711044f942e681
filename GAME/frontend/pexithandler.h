// PExitHandler: the load wrapper of a level. Activated at the level start,
// it fades the picture in from black and registers itself with the game
// object, which from then on hands every level-load request to it instead
// of loading. On a request it takes the player's control away, fades to
// black, auto-saves the game (with a small dialogue for a failed save, a
// swapped memory card and switching auto-save off), and finally repeats
// the request with its registration cleared, so that the load goes through.
// A name beginning with '#' (the end of an input playback) fades out and
// loads the end level "000_END" without saving.
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class VKSprite;

class PExitHandler : public VKAct {
 public:
  enum Status : int32_t {
    kFadeIn = 0,
    kFadeOut = 1,
    kSaveStart = 3,
    kLoadUnsaved = 5,
    kEndFade = 6,
    kSaveShown = 7,
    kSave = 8,
    kSaveError = 9,
    kSaved = 10,
    kAutoSaveOffAsked = 11,
    kLoadSaved = 12,
    kWrongCard = 13,
  };
  // The dialogue's buttons: game bits of the first input (cross, triangle).
  static constexpr uint32_t kCross = 0x80000;
  static constexpr uint32_t kTriangle = 0x100000;
  static constexpr float kFadeStep = 0.02f;

  char *stagename = nullptr;  // the game object's m_WrapperName
  float backtransp = 0;       // 0: black, 1: clear
  int32_t status = 0;
  int32_t wait = 0;

  ~PExitHandler() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnRender() override;
  void OnActivate() override;
  void OnDeactivate() override {}

 private:
  VKSprite *BlackSprite() const;
  // Priority 8 and an alpha of 1 - backtransp on the black sprite.
  void BlackStep(VKSprite *s);
  // The load of the stored name with the registration cleared; the act ends.
  void LoadNow();
  void SetStatus(int32_t s);
  // The buttons pressed this frame among the dialogue's two.
  static uint32_t Pressed();
};

#define P_EXITHANDLER_FIELDS(X)                                          \
  X(VKPropID, m_BlackSprite)                                             \
  X(VKPropID, m_SaveSprite)                                              \
  X(VKPropID, m_ErrorSprite)                                             \
  X(VKPropID, m_AutoSaveOffSprite)                                       \
  X(VKPropID, m_NotSameCard)                                             \
  X(VKPropID, m_Mode)               /* not 0: never save when leaving */

class PExitHandlerProps : public VKActProps {
 public:
  P_EXITHANDLER_FIELDS(VK_FIELD_DECLARE)
};

// Shows a message brick and its children (activated, hidden flag cleared),
// or hides them (deactivated, hidden flag set); nothing for a null brick.
void PShowText(VKBrick *b);
void PHideText(VKBrick *b);
