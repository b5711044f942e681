// The counter brick and the language selector act, two small engine classes
// that level data uses directly.
#pragma once
#include "VK/vkact.h"
#include "VK/vkbrick.h"

#define VK_COUNTER_FIELDS(X)        \
  X(VKPropReal, m_nValue, 0.0f)     \
  X(VKPropReal, m_nTerminal, 1.0f)  \
  X(VKPropID, m_OnOver, 0)          \
  X(VKPropID, m_OnElse, 0)

class VKCounter : public VKBrick {
 public:
  VK_COUNTER_FIELDS(VK_FIELD_DECLARE)

  VKCounter();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();

  // value = add + mul * value, plus (random number mod range) when range is
  // not 0. When the terminal value lies between the old and the new value
  // (both included), m_OnOver is requested (activate, persistently) and 1
  // is returned; else 0.
  int Count(float mul, float add, int range);
};

class VKCounterProps : public VKBrickProps {
 public:
  VK_COUNTER_FIELDS(VK_FIELD_DECLARE)
  VKCounterProps();
};

class VKCounterFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKCounter"; }
  VKBrick *Create() override { return new VKCounter; }
  VKBrickProps *CreateProps() override { return new VKCounterProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

extern VKCounterFactory VKCounterFactoryInstance;

// Keeps alive and active the one object of its group that belongs to the
// game's current language; the bricks of the other languages are deleted
// (kept ones deactivated), other objects deactivated. Runs every frame.
class VKLanguageSelector : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class VKLanguageSelectorProps : public VKActProps {
 public:
  VKPropLangIDList m_Group;  // template only
};

class VKLanguageSelectorFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "VKLanguageSelector"; }
  VKAct *Create() override { return new VKLanguageSelector; }
  VKActProps *CreateProps() override { return new VKLanguageSelectorProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
  VKBrickFactory *GetOwner() override { return &VKBrickFactoryInstance; }
};

extern VKLanguageSelectorFactory VKLanguageSelectorFactoryInstance;
