// Shared pieces of the level-logic tests: an act that logs its activation
// (or pulses: logs and deactivates itself at once, so it can be fired again
// in any frame), a brick that logs its activation, and level-building
// helpers for the generic acts.
#pragma once
#include <functional>
#include <string>
#include <vector>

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

// A level whose world root VKBrick [1] holds what `fill` writes.
std::vector<uint8_t> Level(const std::function<void(TemplateWriter &)> &fill);

// The trace without the renderer's lines and the level life-cycle lines;
// the trace is emptied.
std::string Events();

// The engine generator from the word 1, as Start leaves it.
struct Lcg {
  uint32_t x = 1;
  int32_t next() {
    x = x * 214013u + 2531011u;
    return (int32_t)((x >> 16) & 0x7FFF);
  }
};
