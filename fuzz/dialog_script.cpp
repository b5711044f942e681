// Runs the dialogue script loader over arbitrary bytes, then the dialogue
// driver over whatever it lets through. The first byte chooses the form:
// odd, the rest of the input is the body of a "GSCR" text-file record;
// even, the rest is a compiled script image placed in a well-formed body
// (so that the fuzzer reaches the image's tables and lines quickly). A
// script that loads is bound by a driver, and every actor's dialogue is
// started and run to its end on the driver's timers (with the help-text log
// asked for), so that every line, tag and modifier is read the way the game
// reads them. Fatal load errors end only the current input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GAME/dialog/dialog.h"
#include "GAME/dialog/dlgscript.h"
#include "GAME/core/zuvogame.h"
#include "VK/diag.h"
#include "VK/vkalloc.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/resourcewriter.h"
#include "fuzz/fuzzload.h"

namespace {

void RunScript(VKTextFile *f) {
  JQDialogAct act;
  act.m_dlgerror = 0;
  if (!act.ScanScript(f->GetBuf(), f->GetBufSize())) return;
  int32_t actors = act.dlgscripthdr.actornum < 32 ? act.dlgscripthdr.actornum : 32;
  int32_t frame = 1;
  for (int32_t a = -1; a <= actors; a++) {
    act.log = 1;
    act.StartDlg(a);
    for (int i = 0; i < 200 && (act.m_tstate || act.startshow); i++) {
      frame += 50;
      vkGame.SetExecFrames(frame);
      act.Execute();
    }
  }
  act.DoDialog(0);
  act.DoActor(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    VKAllocator__InitAll();
    vkObjWizard.Load();
    VKDiag__fatalHook = ThrowLoadError;
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  ChunkWriter w;
  ResourceWriter r(w);
  r.begin().record("GSCR", "fuzz", "", ResourceWriter::kCreate);
  if (data[0] & 1) {
    w.raw(data + 1, size - 1);
  } else {
    w.i32(DLG_SCRIPT_VERSION).begin("SCRE").i32((int32_t)(size - 1));
    w.raw(data + 1, size - 1).end();
  }
  r.end_record().end();
  try {
    LoadResources(w.bytes());
    VKTextFile *f = VKTextFileOf(vkCache->FindResource(GSCR_CLASSID, "fuzz", nullptr));
    if (f && f->GetBuf()) RunScript(f);
  } catch (const LoadError &) {
  }
  vkCache->EraseCache();
  return 0;
}
