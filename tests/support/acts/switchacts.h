// Fixture acts of the switch tests (linked into the test programs and
// zuvo-fixture, never into zuvo); each reports on the device trace as a
// "game:" line.
//  - TRTestTouch: its owner takes part in the automatic-collision pass
//    (flag 0x800) only in the executed frames of its spans: "m_Spans" holds
//    pairs of a first frame and a count of frames; outside them the flag is
//    cleared. An owner with an attacking primitive inside a switch's
//    sensor thus touches the switch in exactly those frames. It traces
//      touch ID frame N on|off
//    where the flag changes.
//  - TRTestSwitchQuery: in every executed frame from "m_nFrame" on, asks
//    getswitchers over the children of the brick "m_idRow" (none when 0)
//    with "m_Mask" and "m_Count", and getpropswitchers over "m_Ids" with
//    "m_Mask", and traces the answers when they differ from the last ones
//    (and in the first frame):
//      switchquery ID frame N row R props P
// Their properties are template-only.
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class TRTestTouch : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRTestTouchProps : public VKActProps {
 public:
  VKPropIntArray m_Spans;
};

class TRTestSwitchQuery : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;

 private:
  bool m_Asked = false;
  uint32_t m_Row = 0, m_Props = 0;
};

class TRTestSwitchQueryProps : public VKActProps {
 public:
  VKPropID m_idRow;
  VKPropInt m_Mask, m_Count, m_nFrame;
  VKPropIDList m_Ids;
};

extern VKActFactoryOf<TRTestTouch, TRTestTouchProps> TRTestTouchFactoryInstance;
extern VKActFactoryOf<TRTestSwitchQuery, TRTestSwitchQueryProps> TRTestSwitchQueryFactoryInstance;
