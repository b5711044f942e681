// Program entry: start-up, the frame loop and shut-down.
#include <cstdint>
#include <cstdio>

#include "GAME/core/vkmcard.h"
#include "GAME/core/zuvogame.h"
#include "PS2/ps2mc.h"
#include "PS2/ps2ren.h"
#include "PS2/ps2timer.h"
#include "PS2/startup.h"
#include "PS2/vkmem.h"
#include "VK/vkalloc.h"
#include "VK/vkexec.h"
#include "VK/vkfsys.h"
#include "VK/vkinput.h"
#include "VK/vkobjwiz.h"
#include "VK/vkrender.h"
#include "VK/vksound.h"
#include "platform/ee/launcher.h"
#include "platform/ee/trace.h"

namespace {

// The levels config.txt named, on the device trace.
void TraceConfig() {
  if (!plat::trace_on()) return;
  auto name = [](const char *s) { return s ? s : "(none)"; };
  GameTrace("config: title %s, game over %s, loader %s, %d levels", name(vkExecScript.GetTitleFileName()),
              name(vkExecScript.GetGameOverFileName()), name(vkExecScript.GetLoaderFileName()),
              (int)vkExecScript.GetNumLevels());
  for (int32_t i = 0; i < vkExecScript.GetNumLevels(); i++)
    GameTrace("level %d \"%s\" %s flags %d entry %d", (int)i, vkExecScript.GetLevelName(i),
                vkExecScript.GetLevelFileName(i), (int)vkExecScript.GetFlags(i), (int)vkExecScript.GetLevelEntry(i));
}

}  // namespace

int main(int argc, char **argv) {
  sceeDemoStart(argc, argv, &democd__language, &democd__aspect, &democd__playmode, &democd__to_inactive,
                &democd__to_gameplay);
  plat::platform_init();
  if (democd__language == 1)
    democd__language = 2;
  else if (democd__language == 2)
    democd__language = 1;
  VKMem::coldMark();
  VKMem::setDynMode(0);
  vkGlobalHeap.Place(vkGlobalHeapMem, VK_GLOBAL_HEAP_SIZE);
  vkExecScript.Init();
  VKAllocator__InitAll();
  PS2HWInit();
  // The video mode of the run (--video), in place before the display is set
  // up; the game's 50/60 Hz choice changes it later as it would on the
  // console.
  PAL = NEXT_MODE = plat_options().pal ? 1 : 0;

  // A system that does not start ends the program after the shut-down
  // steps, saying which one it was, with status 3 (a platform failure).
  const char *failed = StartSystems();
  if (failed) std::fprintf(stderr, "zuvo: the %s did not start; nothing to run\n", failed);
  if (!failed) {
    vkMemoryCard.Init();
    if (democd__aspect) {
      vkPS2ComRenderSystem.Set16X9(1);
      vkGame.m_ScreenSize = 1;
    } else {
      vkGame.m_ScreenSize = 0;
    }
    if (vkRendCon) {
      vkRendCon->showmode = 0;
      vkRendCon->showcnt = 600;
    }
    VKRenderConsole__PutText("%s %s %s\n", VJ__Title, VJ__SubTitle, VJ__SubVersion);
    VKRenderConsole__PutText("%s %s\n", VJ__BuildDate, VJ__BuildTime);
    VKRenderConsole__PutText("(%s)\n", VJ__SubType);
    VKSystem__DemoRecEnabled = 0;
    VKFile__AsyncFileSystem = 0;
    JQ3dMap__AsyncFileSystem = 1;
    vkExecScript.Process("config.txt");
    const char *loader = vkExecScript.GetLoaderFileName();
    TraceConfig();
    vkObjWizard.Load();
    vkpGame->Init();
    vkpGame->m_Language = democd__language;
    vkGame.m_SysLanguage = democd__language;
    if (democd__playmode) vkGame.SetSwitch(263, 1);
    // The released game runs with its debug functions off (easy access on
    // the level select among them); --debug-functions keeps them for
    // development.
    if (!plat_options().debug_functions) ZuvoGame::SetDebugDisabled();
    if (VKInputSystem *inputs = vkpGame->GetInputSystem()) inputs->ClearAssigns(0);
    VKMem::mark();
    VKRenderConsole__PutText("*** %7.4f MB free ***\n", (double)VKMem::getFreeSize() / 1048576.0);
    vkpGame->GetRenderSystem()->NewGame();
    vkpGame->LoadGame(loader);
    vkpGame->Start();
    cyclWatch.Clear();
    cyclWatch.Start();

    for (;;) {
      if (vkpGame->Execute()) vkpGame->Draw();
      if (plat::frame_end()) VKSystem__Abort = 1;
      if (VKSystem__Abort) break;
      cyclWatch.StopStart();
    }
    vkpGame->Stop();
  }

  vkpGame->Stop();
  vkpGame->Exit();
  VKTimer::Exit();
  VKAllocator__ExitAll();
  vkGlobalHeap.Release();
  VKMem::coldRelease();
  if (failed) return 3;
  sceeDemoEnd();
  return 0;
}
