// Fixture acts of the sonar tests (linked into the test programs and
// zuvo-fixture, never into zuvo).
//  - TRTestSonarTarget: while active, its owner brick answers messages with
//    0; each 'SONR' and each message 25 is counted in the act and kept
//    (all 20 words) and traced as a "game:" line:
//      "sonar target ID 'SONR' power P type T shooter S target B pos X Y Z in frame N"
//      "sonar target ID message 25 in frame N"
//    where S and B are the ids of the objects in words 2 and 3 (0 when a
//    word resolves to nothing) and X Y Z the pulse's position (words 16-18).
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class TRTestSonarTarget : public VKAct {
 public:
  int32_t m_nSonar = 0, m_nMsg25 = 0;
  float m_Last[20] = {};

  ~TRTestSonarTarget() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  static int32_t Handler(VKBrick *brick, int32_t code, float *args);
};

extern VKActFactoryOf<TRTestSonarTarget, VKActProps> TRTestSonarTargetFactoryInstance;
