// The level-logic test classes and helpers.
#include "VK/logictest.h"

LogActFactory LogActFactoryInstance("LogAct");
LogBrickFactory LogBrickFactoryInstance;
// Binds one property name to both the act's field and its props' field, so the mode LogActRecord
// writes by name has a place in each.
static VKPropInfo logActMode(0, "m_Mode", &LogActFactoryInstance, &VKPropIntFactoryInstance,
                             VKInstField<&LogAct::m_Mode>, VKPropsField<&LogActProps::m_Mode>);

VKActFactory *LogAct::GetActFactory() { return &LogActFactoryInstance; }
VKBrickFactory *LogBrick::GetBrickFactory() { return &LogBrickFactoryInstance; }

std::string FramePrefix() { return "f" + std::to_string(vkpGame ? vkpGame->GetExecFrames() : 0) + " "; }

void LogAct::OnActivate() {
  if (m_Mode == LM_PULSE) {
    Trace(FramePrefix() + "pulse " + std::to_string(m_nID));
    // Ending the activation here lets a later event fire the act again; OnDeactivate stays silent
    // in this mode, so a pulse logs one line.
    Deactivate(0);
    return;
  }
  Trace(FramePrefix() + "act " + std::to_string(m_nID) + " on");
}

void LogAct::OnDeactivate() {
  if (m_Mode != LM_PULSE) Trace(FramePrefix() + "act " + std::to_string(m_nID) + " off");
}

void LogBrick::OnActivate() { Trace(FramePrefix() + "brick " + std::to_string(m_nID) + " on"); }
void LogBrick::OnDeactivate() { Trace(FramePrefix() + "brick " + std::to_string(m_nID) + " off"); }

TemplateWriter &LogActRecord(TemplateWriter &t, int32_t id, int32_t flags, int32_t mode) {
  return t.act("LogAct", id).prop("VKAct", "m_nFlags").i32(flags).prop("LogAct", "m_Mode").i32(mode).end();
}

void Logic::Run(const std::vector<uint8_t> &level) {
  game->levels["logic"] = level;
  // A failed assertion returns from Run alone, before Start; the calling test carries on.
  ASSERT_TRUE(game->LoadGame("logic"));
  game->Start();
  m_Now = 0;
}

int Logic::Frame() {
  // Virtual time since Run: 33, 66, 99 ms and so on.
  m_Now += 33;
  AdvanceTo(m_Now);
  int drawn = game->Execute();
  if (drawn) game->Draw();
  return drawn;
}

std::vector<uint8_t> Level(const std::function<void(TemplateWriter &)> &fill) {
  LevelWriter l;
  PlacedBrick(l.t, "BRTR", "VKBrick", 1, 0x32).body();
  // Runs while brick 1's body is open, so its records become children; fill must close each record
  // it opens.
  fill(l.t);
  l.t.end();
  return l.bytes();
}

std::string Events() {
  std::string out;
  // Renderer and load lines match by prefix, the two start lines only as a whole.
  for (const std::string &l : g_trace)
    if (l.rfind("render ", 0) != 0 && l != "start" && l != "sound start" && l.rfind("load logic", 0) != 0)
      out += l + "\n";
  g_trace.clear();
  return out;
}
