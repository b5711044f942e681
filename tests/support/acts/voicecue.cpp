// Fixture act of the sound-voice tests.
#include "support/acts/voicecue.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
}  // namespace

VKActFactoryOf<QVTestCue, QVTestCueProps> QVTestCueFactoryInstance("QVTestCue", AnyBrick);
// The null argument is the instance accessor: the values live only in QVTestCueProps. For m_Kind
// the macro defines qvTestCue_m_Kind, registered under the name "m_Kind".
#define QV_TEST_CUE(Kind, name)                                                                                  \
  static VKPropInfo qvTestCue_##name(0, #name, &QVTestCueFactoryInstance, &Kind##FactoryInstance, nullptr, \
                                     VKPropsField<&QVTestCueProps::name>);
QV_TEST_CUE(VKPropID, m_idTarget)
QV_TEST_CUE(VKPropInt, m_Kind)
QV_TEST_CUE(VKPropInt, m_nFrame)

VKActFactory *QVTestCue::GetActFactory() { return &QVTestCueFactoryInstance; }

void QVTestCue::Execute() {
  const QVTestCueProps &p = VKTemplateOf<QVTestCueProps>(this, QVTestCueFactoryInstance);
  const int frame = TRExecFrame();
  // An exact match makes the cue act in a single frame without deactivating itself; if it is not
  // executed in that frame, nothing happens.
  if (frame != p.m_nFrame) return;
  const int target = p.m_idTarget;
  VKBase *o = target ? VKBase::GetObj(target) : nullptr;
  // The class check is what makes the static_cast below valid. An id that names a brick while
  // m_Kind is 0 ends in the last branch.
  if (p.m_Kind == 0 && o && o->IsDerivedFrom(VKActFactoryInstance.m_nType)) {
    TRTrace("cue %d activate %d", (int)m_nID, target);
    static_cast<VKAct *>(o)->Activate(0);
  } else if (p.m_Kind == 2 && o && o->IsDerivedFrom(VKActFactoryInstance.m_nType)) {
    TRTrace("cue %d deactivate %d", (int)m_nID, target);
    static_cast<VKAct *>(o)->Deactivate(0);
  } else if (p.m_Kind == 1 && o && o->IsDerivedFrom(VKBrickFactoryInstance.m_nType)) {
    // Traced before the deletion, because the tree may contain this act itself and m_nID could not
    // be read afterwards.
    TRTrace("cue %d delete %d", (int)m_nID, target);
    VKBrick::DeleteTree(static_cast<VKBrick *>(o));
  } else {
    // Also reached for an m_Kind other than 0, 1 or 2.
    TRTrace("cue %d: no target", (int)m_nID);
  }
}
