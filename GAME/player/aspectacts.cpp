// The screen-aspect switch, the tuning switch and the child-sound act.
#include "GAME/player/aspectacts.h"

#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "PS2/ps2ren.h"

// Three acts that each do their work in a single callback. The aspect switch and the child
// reference work in OnActivate, while the tuning switch waits for its first Execute and switches
// itself off there. They share no state.
CheckScreenAspectFactory CheckScreenAspectFactoryInstance("CheckScreenAspect", VKBrick::Factory);
SetDolphConfigFactory SetDolphConfigFactoryInstance("SetDolphConfig", DolphConfig::Factory);
JWSoundFactory JWSoundFactoryInstance("JWSound", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(CheckScreenAspect, CHECKSCREENASPECT_FIELDS)

VKActFactory *CheckScreenAspect::GetActFactory() { return &CheckScreenAspectFactoryInstance; }
VKActFactory *SetDolphConfig::GetActFactory() { return &SetDolphConfigFactoryInstance; }
VKActFactory *JWSound::GetActFactory() { return &JWSoundFactoryInstance; }

void CheckScreenAspect::OnActivate() {
  const auto &t = VKTemplateOf<CheckScreenAspectProps>(this, CheckScreenAspectFactoryInstance);
  // Without a render system the 4:3 object is triggered.
  PS2RenderSystem *r = PS2GameRender();
  int32_t target = r && r->Get16X9() ? (int32_t)t.m_On16x9 : (int32_t)t.m_On4x3;
  Request(target, 1, 0, 1, 1);
}

void SetDolphConfig::Execute() {
  TRSendObject(trZuvo, TRMSG_CONFIG, GetOwner());
  Deactivate(1);
}

void JWSound::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrick *child = owner ? owner->GetFirstChild() : nullptr;
  m_ps = VKHandleOf(child);
  // With no owner or no child the act ends at once; otherwise it stays active, holding the handle.
  if (!child) Deactivate(1);
}
