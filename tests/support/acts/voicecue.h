// Fixture act of the sound-voice and switch tests (linked into the test programs and
// zuvo-fixture, never into zuvo).
//  - QVTestCue: once the running level has executed "m_nFrame" frames it
//    acts on the object "m_idTarget" and traces
//      cue ID activate T in frame N   (m_Kind 0: the act T activated)
//      cue ID delete T in frame N     (m_Kind 1: the brick T and its tree deleted)
//      cue ID deactivate T in frame N (m_Kind 2: the act T deactivated)
//    or "cue ID: no target in frame N" when T is not there. Properties are
//    template-only.
#pragma once
#include "VK/actlib.h"

class QVTestCue : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class QVTestCueProps : public VKActProps {
 public:
  VKPropID m_idTarget;
  VKPropInt m_Kind, m_nFrame;
};

extern VKActFactoryOf<QVTestCue, QVTestCueProps> QVTestCueFactoryInstance;
