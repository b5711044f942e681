// Fixture acts of the effect tests.
#include "support/acts/fxacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/fx/sonarmap.h"
#include "VK/vkgame.h"
#include "platform/ee/trace.h"

namespace {
// Gives effect tests a player brick with a sonar switch, a steady mover and a splash that only
// reports. The sonar act does its work once on activation, the mover works in every Execute, and
// the splash traces the values already in its fields when it is activated. The sonar act also
// shares the global trZuvo, which it sets on activation and clears in its destructor.
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
}  // namespace

VKActFactoryOf<QVTestSonar, VKActProps> QVTestSonarFactoryInstance("QVTestSonar", AnyBrick);

VKActFactory *QVTestSonar::GetActFactory() { return &QVTestSonarFactoryInstance; }

QVTestSonar::~QVTestSonar() {
  // Cleared only if it still names this owner, since another brick may have become the player
  // meanwhile.
  if (GetOwner() && trZuvo == GetOwner()) trZuvo = nullptr;
}

void QVTestSonar::OnActivate() {
  trZuvo = GetOwner();
  TRTrace("sonar switch %d", (int)m_nID);
  SonarmapHnd();
  Deactivate(0);
}

VKActFactoryOf<QVTestMove, QVTestMoveProps> QVTestMoveFactoryInstance("QVTestMove", AnyBrick);
static VKPropInfo qvTestMoveStep(0, "m_Step", &QVTestMoveFactoryInstance, &VKPropVectFactoryInstance, nullptr,
                                 VKPropsField<&QVTestMoveProps::m_Step>);

VKActFactory *QVTestMove::GetActFactory() { return &QVTestMoveFactoryInstance; }

void QVTestMove::Execute() {
  VKBrick *b = GetOwner();
  if (!b) return;
  const VKVect &s = VKTemplateOf<QVTestMoveProps>(this, QVTestMoveFactoryInstance).m_Step.m_Value;
  VKVect &t = b->mtx.m_Value.t;
  t.x += s.x;
  t.y += s.y;
  t.z += s.z;
  // The translation was changed in place through a reference, so the brick has to be told that its
  // position is out of date.
  b->InvalidatePos(0);
}

VKActFactoryOf<VKTestSplash, TRSplashProps> VKTestSplashFactoryInstance("VKTestSplash", AnyBrick,
                                                                        &TRSplashFactoryInstance);

VKActFactory *VKTestSplash::GetActFactory() { return &VKTestSplashFactoryInstance; }

void VKTestSplash::OnActivate() {
  VKBrick *b = GetOwner();
  const VKVect at = b ? b->mtx.m_Value.t : VKVect{};
  TRTrace("splash %d at %.4f %.4f %.4f speed %.4f %.4f %.4f normal %.4f %.4f %.4f circle1 %.4f %.4f %.4f r1 %.4f "
          "circle2 %.4f %.4f %.4f r2 %.4f",
          (int)m_nID, at.x, at.y, at.z, m_speed.x, m_speed.y, m_speed.z, m_normal.x, m_normal.y, m_normal.z,
          m_circle1.x, m_circle1.y, m_circle1.z, m_r1, m_circle2.x, m_circle2.y, m_circle2.z, m_r2);
}
