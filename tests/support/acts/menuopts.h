// Fixture acts of the menu's option pages (linked into the test programs
// and into zuvo-fixture, never into zuvo).
//
//  - PTestPageOff: hides a menu page. Activated, it deactivates the brick
//    m_Page names (so nothing below it is drawn), traces "page ID off" and
//    deactivates itself, so that the page's Off brick can fire it again.
//    Its property is template-only.
#pragma once
#include "VK/actlib.h"

class PTestPageOff : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

class PTestPageOffProps : public VKActProps {
 public:
  VKPropID m_Page;
};
