// Shared pieces of the level-logic tests: an act that logs its activation
// (or pulses: logs and deactivates itself at once, so it can be fired again
// in any frame), a brick that logs its activation, and level-building
// helpers for the generic acts.
#pragma once
#include <string>

#include "VK/simulate.h"
#include "VK/traceclasses.h"
#include "VK/vkpath.h"
#include "VK/vkspline.h"
#include "support/logicworld.h"

enum LogMode : int32_t {
  LM_LOG = 0,    // logs activation and deactivation
  LM_PULSE = 1,  // logs its activation and deactivates itself
};

class LogAct : public VKAct {
 public:
  VKPropInt m_Mode;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

class LogActProps : public VKActProps {
 public:
  VKPropInt m_Mode;
};

class LogBrick : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
};

using LogActFactory = VKActFactoryOf<LogAct, LogActProps>;
class LogBrickFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "LogBrick"; }
  VKBrick *Create() override { return new LogBrick; }
  VKBrickProps *CreateProps() override { return new VKBrickProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};
extern LogActFactory LogActFactoryInstance;
extern LogBrickFactory LogBrickFactoryInstance;

// "f<frame> " for trace lines.
std::string FramePrefix();

// Records of the level-logic classes.
TemplateWriter &LogActRecord(TemplateWriter &t, int32_t id, int32_t flags, int32_t mode);

// The frame-loop fixture with a level run helper: Load and Start a level,
// then Frame() runs one frame 33 ms after the last.
class Logic : public FrameLoop {
 protected:
  void Run(const std::vector<uint8_t> &level);
  int Frame();
  template <class T>
  T *Obj(int32_t id) {
    return static_cast<T *>(VKBase::GetObj(id));
  }
  int64_t m_Now = 0;
};
