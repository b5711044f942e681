// Fixture acts of the switch tests.
#include "support/acts/switchacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/switcher.h"
#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkfields.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
}  // namespace

VKActFactoryOf<TRTestTouch, TRTestTouchProps> TRTestTouchFactoryInstance("TRTestTouch", AnyBrick);
VKActFactoryOf<TRTestSwitchQuery, TRTestSwitchQueryProps> TRTestSwitchQueryFactoryInstance("TRTestSwitchQuery",
                                                                                          AnyBrick);
// These properties have no member in the act classes; Execute reads them through VKTemplateOf from
// the act's props object.
VK_PROP_TEMPLATE(TRTestTouch, VKPropIntArray, m_Spans)
VK_PROP_TEMPLATE(TRTestSwitchQuery, VKPropID, m_idRow)
VK_PROP_TEMPLATE(TRTestSwitchQuery, VKPropInt, m_Mask)
VK_PROP_TEMPLATE(TRTestSwitchQuery, VKPropInt, m_Count)
VK_PROP_TEMPLATE(TRTestSwitchQuery, VKPropInt, m_nFrame)
VK_PROP_TEMPLATE(TRTestSwitchQuery, VKPropIDList, m_Ids)

VKActFactory *TRTestTouch::GetActFactory() { return &TRTestTouchFactoryInstance; }
VKActFactory *TRTestSwitchQuery::GetActFactory() { return &TRTestSwitchQueryFactoryInstance; }

void TRTestTouch::Execute() {
  const TRTestTouchProps &p = VKTemplateOf<TRTestTouchProps>(this, TRTestTouchFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const int32_t frame = TRExecFrame();
  bool on = false;
  // Values are taken as pairs, so a trailing value without a partner is ignored. An empty or null
  // array leaves on false, which clears the flag.
  for (int32_t i = 0; i + 1 < p.m_Spans.m_nCount && p.m_Spans.m_pArray; i += 2) {
    const int32_t first = p.m_Spans.m_pArray[i], n = p.m_Spans.m_pArray[i + 1];
    // A span is half open: first 10 with count 3 covers frames 10, 11 and 12, and a count of 0
    // covers none. Overlapping spans merge, since on is never set back to false.
    if (frame >= first && frame < first + n) on = true;
  }
  // IsOnFlag is reduced to a bool first, because a raw mask such as 0x800 would not compare equal
  // to true. Leaving here when nothing changes keeps the trace to one line per change.
  if (on == (owner->IsOnFlag(VKF_AUTOCOLLI) != 0)) return;
  if (on)
    owner->SetFlag(VKF_AUTOCOLLI);
  else
    owner->ClrFlag(VKF_AUTOCOLLI);
  GameTrace("touch %d frame %d %s", (int)m_nID, (int)frame, on ? "on" : "off");
}

void TRTestSwitchQuery::Execute() {
  const TRTestSwitchQueryProps &p = VKTemplateOf<TRTestSwitchQueryProps>(this, TRTestSwitchQueryFactoryInstance);
  const int32_t frame = TRExecFrame();
  if (frame < p.m_nFrame) return;
  VKBrick *row = TRBrickOf(p.m_idRow);
  const uint32_t mask = (uint32_t)(int32_t)p.m_Mask;
  // A row that is not found gives 0, so in the trace it looks the same as a row with no switchers
  // answering.
  const uint32_t r = row ? getswitchers(row->GetFirstChild(), mask, p.m_Count) : 0;
  const uint32_t q = getpropswitchers(p.m_Ids, mask);
  // m_Asked forces the first answer out even when both words are 0, which m_Row and m_Props also
  // hold at the start.
  if (m_Asked && r == m_Row && q == m_Props) return;
  m_Asked = true;
  m_Row = r;
  m_Props = q;
  GameTrace("switchquery %d frame %d row %u props %u", (int)m_nID, (int)frame, r, q);
}
