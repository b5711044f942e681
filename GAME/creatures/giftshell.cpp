// The gift shell and the current switch.
#include "GAME/creatures/giftshell.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"

// Runs two independent level acts: a shell that opens on a sonar message and hands its content to
// the player, and a trigger that stops a water current once its owner has sunk far enough. The
// shell keeps two frame counters, one started by the message handler and one by the player's
// touch, and Execute advances both. The trigger measures its threshold at activation and compares
// the owner's height with it every frame.
TRGiveBubleFactory TRGiveBubleFactoryInstance("TRGiveBuble", VKBrick::Factory);
TRCurrentOffFactory TRCurrentOffFactoryInstance("TRCurrentOff", VKBrick::Factory);

VK_PROP_TEMPLATE(TRGiveBuble, VKPropInt, m_wait)
VK_PROP(TRGiveBuble, VKPropID, m_ShellAniID)
VK_PROP(TRGiveBuble, VKPropID, m_ShellAniID2)
VK_PROP(TRGiveBuble, VKPropID, m_StartBubleID)
VK_PROP(TRGiveBuble, VKPropID, m_BelsejePicID)
VK_PROP_TEMPLATE(TRGiveBuble, VKPropIntList, m_Choice)
VK_PROP_TEMPLATE(TRGiveBuble, VKPropInt, m_AnimLength)
VK_PROP_TEMPLATE(TRGiveBuble, VKPropInt, m_EatTime)
VK_PROP(TRGiveBuble, VKPropID, m_TargetBrick)
VK_PROP(TRGiveBuble, VKPropID, m_CamMagnet)
VK_REGISTER_FIELDS(TRCurrentOff, TR_CURRENTOFF_FIELDS)

VKActFactory *TRGiveBuble::GetActFactory() { return &TRGiveBubleFactoryInstance; }
VKActFactory *TRGiveBuble::Factory() { return &TRGiveBubleFactoryInstance; }
VKActFactory *TRCurrentOff::GetActFactory() { return &TRCurrentOffFactoryInstance; }
VKActFactory *TRCurrentOff::Factory() { return &TRCurrentOffFactoryInstance; }

namespace {
// The wait, choice, animation length and eating time are declared only in the template, so they
// are read through here and not from the act.
const TRGiveBubleProps &Tpl(const TRGiveBuble *a) {
  return VKTemplateOf<TRGiveBubleProps>(a, TRGiveBubleFactoryInstance);
}
// Contacts of the player's body with a gift.
constexpr int32_t kPlayerBody = 0x100000;
}  // namespace

// The code counts as handled, with 0, even when nothing opens. m_Counter does not return to 0
// after opening, so a shell opens once per activation.
int32_t TRGiveBuble_Hnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_SONR) return -1;
  TRGiveBuble *g = TRMainActAs<TRGiveBuble>(brick, TRGiveBubleFactoryInstance.m_nType);
  if (g && g->pShellAction && g->pShellAction2 && g->m_Counter == 0) {
    g->pShellAction->Activate(0);
    g->pShellAction2->Activate(0);
    g->m_Counter = 1;
    TRTrace("TRGiveBuble %d opens", (int)g->GetID());
  }
  return 0;
}

// The two shell acts and the start-bubble act are required; the content and camera magnet may be
// missing.
void TRGiveBuble::OnActivate() {
  TRLinkMainAct(GetOwner(), this, TRGiveBuble_Hnd);
  pShellAction = TRActOf(m_ShellAniID);
  pShellAction2 = TRActOf(m_ShellAniID2);
  pStartBuble = TRActOf(m_StartBubleID);
  m_pBelseje = TRBrickOf(m_BelsejePicID);
  m_pCamMagnet = TRBrickOf(m_CamMagnet);
  m_Counter = 0;
  m_eszik = 0;
  m_ZuvoCatched = 0;
  if (!pShellAction || !pShellAction2 || !pStartBuble) Deactivate(1);
}

void TRGiveBuble::Execute() {
  const TRGiveBubleProps &t = Tpl(this);
  const float len = (float)(int32_t)t.m_AnimLength;
  // The handler leaves the counter at 1 and it is raised before the test, so m_wait must lie
  // between 2 and m_AnimLength to fire.
  if (m_Counter > 0 && m_Counter < len) {
    m_Counter += 1;
    if (m_Counter == (float)(int32_t)t.m_wait && pStartBuble) pStartBuble->Activate(0);
  }
  // With a length of 30, the frame that reaches 30 also stops both acts and moves on to 31, which
  // neither block matches again.
  if (m_Counter == len) {
    if (pShellAction) pShellAction->Deactivate(0);
    if (pShellAction2) pShellAction2->Deactivate(0);
    m_Counter += 1;
  }
  if (m_eszik > 0) {
    m_eszik++;
    // Counting starts at 1, so an m_EatTime of 60 ends on the 60th Execute. Clearing m_pBelseje
    // prevents a second taking.
    if (m_eszik > t.m_EatTime) {
      if (VKBrick *d = die) d->SetFlag(VKF_DELETE | VKF_HIDDEN);
      die = nullptr;
      m_pBelseje = nullptr;
      m_eszik = 0;
      TRTrace("TRGiveBuble %d: the content is eaten", (int)GetID());
    }
  }
}

void TRGiveBuble::OnAutoCollision(VKColiInfo *info, int) {
  VKBrick *content = m_pBelseje;
  if (!info || !(info->common_group & kPlayerBody) || !content || m_eszik != 0 || !trZuvo) return;
  VKBrickProps *tpl = content->GetProps();
  if (!tpl) return;
  // Set before anything else, so that further contacts during the eating time give no second copy
  // or reward.
  m_eszik = 1;
  VKBrick *copy = trZuvo->Clone(tpl, 1, 0x800);
  die = copy;
  if (copy) {
    const VKMatrix &cm = content->mtx.m_Value;
    float sx = 0, sy = 0, sz = 0;
    cm.GetScale(sx, sy, sz);
    VKMatrix m;
    m.MakeIdentity();
    // The copy gets a fixed orientation that keeps the content's scale factors, read before the
    // content is flagged for deletion.
    m.Create(0, -sy, 0, 0, 0, -sz, sx, 0, 0, 0, 0, -1.4f);
    copy->mtx.m_Value = m;
    copy->InvalidatePos(0);
  }
  content->SetFlag(VKF_DELETE | VKF_HIDDEN);
  const bool air = (int32_t)Tpl(this).m_Choice == 0;
  TRSendAmount(trZuvo, air ? TRMSG_AIRF : TRMSG_HEAL, 100.0f);
}

// A box from -1 to 1 with a y axis of length 1.5 gives a distance of 3; an owner starting at y =
// 10 then triggers at 7 or below.
void TRCurrentOff::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o) return;
  const VKMatrix &m = o->mtx.m_Value;
  m_StartPosY = m.t.y;
  const VKBox &b = m_DistBox.m_Value;
  m_Distance = (b.maxy - b.miny) * m.vy.GetLength();
}

void TRCurrentOff::Execute() {
  VKBrick *o = GetOwner();
  if (!o || m_StartPosY - o->mtx.m_Value.t.y < m_Distance) return;
  // The force test keeps the trace to frames where a running current is really stopped.
  if (QVWhirl2000 *w = TRBrickAs<QVWhirl2000>(m_CurrentID, QVWhirl2000FactoryInstance.m_nType); w && w->m_force != 0.0f) {
    w->m_force = 0.0f;
    TRTrace("TRCurrentOff %d: current %d off", (int)GetID(), (int)(int32_t)m_CurrentID);
  }
  if (m_BubleID)
    if (VKAct *a = TRActOf(m_BubleID)) a->Deactivate(1);
}
