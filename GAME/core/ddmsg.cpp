// The message trigger act.
#include "GAME/core/ddmsg.h"

#include "GAME/core/trmicro.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"

// Sends one template-defined message to a brick and then pauses. With m_type 0, Execute tests the
// owner's attack each frame; otherwise OnAutoCollision reacts to contacts. Both deliver through
// Send, which starts the countdown they share.
JQMsgActFactory JQMsgActFactoryInstance("JQMsgAct", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQMsgAct, JQ_MSG_FIELDS)

VKActFactory *JQMsgAct::GetActFactory() { return &JQMsgActFactoryInstance; }

namespace {
const JQMsgActProps &MsgProps(const JQMsgAct *a) { return VKTemplateOf<JQMsgActProps>(a, JQMsgActFactoryInstance); }
}  // namespace

void JQMsgAct::OnActivate() {
  m_colltimer = 0;
  if (MsgProps(this).m_type != 0)
    if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_AUTOCOLLI);
}

void JQMsgAct::Send(VKBrick *receiver) {
  const JQMsgActProps &t = MsgProps(this);
  float args[kArgWords] = {};
  args[0] = t.m_data;
  receiver->Message(t.m_msg, args);
  m_colltimer = t.m_haltcycles;
}

void JQMsgAct::Execute() {
  // The countdown runs before the mode test because automatic mode relies on it too; a value of 10
  // skips the next ten calls.
  if (m_colltimer) {
    m_colltimer--;
    return;
  }
  const JQMsgActProps &t = MsgProps(this);
  VKBrick *owner = GetOwner();
  if (t.m_type != 0 || !owner || !vkpGame) return;
  if (!vkpGame->CheckColliAttacking(owner, t.m_execgroup, VKCOLI_SEARCH, 14)) return;
  if (TRActor *actor = FindActor(vkpGame->GetLastColiInfo()->attack.brick)) Send(actor);
}

void JQMsgAct::OnAutoCollision(VKColiInfo *info, int role) {
  if (role != 2 || m_colltimer || !info) return;
  VKBrick *attacker = info->attack.brick;
  VKBrick *receiver = FindActor(attacker);
  // An attacker that leads to no actor receives the message itself.
  if (!receiver) receiver = attacker;
  if (receiver) Send(receiver);
}
