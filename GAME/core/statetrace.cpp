// The creature state trace.
#include "GAME/core/statetrace.h"

#include "GAME/core/creaturekit.h"

#include "GAME/core/levelflow.h"
#include "VK/diag.h"
#include "VK/vkact.h"
#include "platform/ee/trace.h"

// Writes one trace line for a state change, with the class name taken from the act's factory, and
// returns at once while the trace is off or the act is null.
void TRTraceState(const VKAct *act, const char *field, int32_t from, int32_t to) {
  if (!plat::trace_on() || !act) return;
  VKAct *a = const_cast<VKAct *>(act);
  const char *cls = a->GetActFactory() ? a->GetActFactory()->GetClassName() : nullptr;
  GameTrace("state frame %d %s %d %s %d -> %d", TRExecFrame(), cls ? cls : "act", (int)a->GetID(),
            field, (int)from, (int)to);
}
