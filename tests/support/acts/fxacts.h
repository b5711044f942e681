// Fixture acts of the effect tests (linked into the test programs and
// zuvo-fixture, never into zuvo); each reports on the device trace as a
// "game:" line.
//  - QVTestSonar: makes its owner the player brick (while the owner lives)
//    and switches the sonar map with SonarmapHnd when activated, tracing
//    "sonar switch ID in frame N", then deactivates itself.
//  - QVTestMove: moves its owner by "m_Step" (template vect) in every
//    executed frame while active.
//  - VKTestSplash: a splash act (a kind of TRSplash) that only reports what
//    the splash spawner handed it, when it is activated:
//      splash ID at X Y Z speed X Y Z normal X Y Z circle1 X Y Z r1 R
//      circle2 X Y Z r2 R in frame N
//    (the place is its brick's local translation) and does nothing else.
#pragma once
#include "GAME/fx/trsplash.h"
#include "VK/actlib.h"

class QVTestSonar : public VKAct {
 public:
  ~QVTestSonar() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

extern VKActFactoryOf<QVTestSonar, VKActProps> QVTestSonarFactoryInstance;

class QVTestMove : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class QVTestMoveProps : public VKActProps {
 public:
  VKPropVect m_Step;
};

extern VKActFactoryOf<QVTestMove, QVTestMoveProps> QVTestMoveFactoryInstance;

class VKTestSplash : public TRSplash {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override {}
  void OnDeactivate() override {}
};

extern VKActFactoryOf<VKTestSplash, TRSplashProps> VKTestSplashFactoryInstance;
