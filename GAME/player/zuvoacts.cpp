// The player one-shot acts and the feeding act.
#include "GAME/player/zuvoacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

ZuvoAutoMoveFactory ZuvoAutoMoveFactoryInstance("ZuvoAutoMove");
ZuvoAutoMoveEffectFactory ZuvoAutoMoveEffectFactoryInstance("ZuvoAutoMoveEffect");
WvAutoMoveMaxFactory WvAutoMoveMaxFactoryInstance("WvAutoMoveMax");
ZuvoControlOnOffFactory ZuvoControlOnOffFactoryInstance("ZuvoControlOnOff");
WvSpeedRingActFactory WvSpeedRingActFactoryInstance("WvSpeedRingAct", VKModel::Factory);
SendSonarActionFactory SendSonarActionFactoryInstance("SendSonarAction");
WvGetAbilityActFactory WvGetAbilityActFactoryInstance("WvGetAbilityAct", TRGift::Factory);
FeedActionFactory FeedActionFactoryInstance("FeedAction");

// Each field list is one macro expanded three ways: the header declares the members from it, this
// block registers them, and the constructors below set their defaults. A field added to the list
// therefore reaches all three. WvGetAbilityAct uses plain VKActProps, so it has no entry here.
VK_REGISTER_TEMPLATE_FIELDS(ZuvoAutoMove, TR_ZUVO_AUTOMOVE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(ZuvoAutoMoveEffect, TR_ZUVO_AUTOMOVE_EFFECT_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvAutoMoveMax, TR_AUTOMOVE_MAX_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(ZuvoControlOnOff, TR_CONTROL_ONOFF_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(WvSpeedRingAct, TR_SPEEDRING_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(SendSonarAction, TR_SEND_SONAR_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(FeedAction, TR_FEED_FIELDS)

ZuvoAutoMoveProps::ZuvoAutoMoveProps() { TR_ZUVO_AUTOMOVE_FIELDS(VK_FIELD_DEFAULT) }
ZuvoAutoMoveEffectProps::ZuvoAutoMoveEffectProps() { TR_ZUVO_AUTOMOVE_EFFECT_FIELDS(VK_FIELD_DEFAULT) }
WvAutoMoveMaxProps::WvAutoMoveMaxProps() { TR_AUTOMOVE_MAX_FIELDS(VK_FIELD_DEFAULT) }
ZuvoControlOnOffProps::ZuvoControlOnOffProps() { TR_CONTROL_ONOFF_FIELDS(VK_FIELD_DEFAULT) }
WvSpeedRingActProps::WvSpeedRingActProps() { TR_SPEEDRING_FIELDS(VK_FIELD_DEFAULT) }
SendSonarActionProps::SendSonarActionProps() { TR_SEND_SONAR_FIELDS(VK_FIELD_DEFAULT) }
FeedActionProps::FeedActionProps() { TR_FEED_FIELDS(VK_FIELD_DEFAULT) }

// An act that reads its template passes this same factory instance to the lookup in OnActivate,
// along with the props type the factory was declared with. Keep the three matched.
VKActFactory *ZuvoAutoMove::GetActFactory() { return &ZuvoAutoMoveFactoryInstance; }
VKActFactory *ZuvoAutoMoveEffect::GetActFactory() { return &ZuvoAutoMoveEffectFactoryInstance; }
VKActFactory *WvAutoMoveMax::GetActFactory() { return &WvAutoMoveMaxFactoryInstance; }
VKActFactory *ZuvoControlOnOff::GetActFactory() { return &ZuvoControlOnOffFactoryInstance; }
VKActFactory *WvSpeedRingAct::GetActFactory() { return &WvSpeedRingActFactoryInstance; }
VKActFactory *SendSonarAction::GetActFactory() { return &SendSonarActionFactoryInstance; }
VKActFactory *WvGetAbilityAct::GetActFactory() { return &WvGetAbilityActFactoryInstance; }
VKActFactory *FeedAction::GetActFactory() { return &FeedActionFactoryInstance; }

int32_t TRSendPlainSonar(VKBrick *to) {
  float w[TRSONR_WORDS] = {};
  return to ? to->Message(TRMSG_SONR, w) : -1;
}

// --- the player acts ----------------------------------------------------------------------

void ZuvoAutoMove::OnActivate() {
  const auto &t = VKTemplateOf<ZuvoAutoMoveProps>(this, ZuvoAutoMoveFactoryInstance);
  if (trZuvoAct) {
    // Only a start needs the target. A stop goes through without one, while a start whose target
    // does not resolve just deactivates.
    VKBrick *target = TRBrickOf(t.target);
    const int32_t action = t.action;
    if (action == 4) {
      trZuvoAct->AutoMoveOff();
    } else if ((action >= 0 && action <= 3) || action == 5) {
      // Action 4 already means stop, so mode 4 is reached through action 5. Action 2 passes 2,
      // action 5 passes 4.
      if (target) trZuvoAct->AutoMoveB(target, action == 5 ? 4 : action, t.relmove, t.amcolli, t.ammovie);
    }
  }
  Deactivate(1);
}

void ZuvoAutoMoveEffect::OnActivate() {
  const auto &t = VKTemplateOf<ZuvoAutoMoveEffectProps>(this, ZuvoAutoMoveEffectFactoryInstance);
  const int32_t effect = t.effect;
  // The range test comes before the shift, so a negative or large number can neither make an
  // invalid shift nor touch other bits of the effect word.
  if (trZuvoAct && effect >= 0 && effect <= 2) trZuvoAct->SetAutoMoveEffect(2 << effect);
  Deactivate(1);
}

void WvAutoMoveMax::OnActivate() {
  const auto &t = VKTemplateOf<WvAutoMoveMaxProps>(this, WvAutoMoveMaxFactoryInstance);
  // The limit needs the player act; without one there is nothing to limit.
  if (trZuvoAct && (float)t.m_MaxSpeed > 0.0f) trZuvoAct->SetAutoMoveMaxSpeed(t.m_MaxSpeed);
  Deactivate(1);
}

void ZuvoControlOnOff::OnActivate() {
  // onoff holds what the next activation will do, not the present state. With the default 0 the
  // first activation turns control off and stores 1, the second turns it on and stores 0. It is
  // written to the template because the act deactivates itself each time.
  if (auto *t = TRTemplateAs<ZuvoControlOnOffProps>(this, ZuvoControlOnOffFactoryInstance)) {
    if (t->onoff != 0) {
      TRSendPlayer(TRMSG_CTL1);
      t->onoff = 0;
      if (t->barflag != 0 && vkpGame) vkpGame->ClrFlag(VKGAME_MOVIE);
    } else {
      TRSendPlayer(TRMSG_CTL0);
      TRSendPlayer(TRMSG_STOP);
      t->onoff = 1;
      if (t->barflag != 0 && vkpGame) vkpGame->SetFlag(VKGAME_MOVIE);
    }
  }
  Deactivate(1);
}

void WvSpeedRingAct::OnActivate() {
  const auto &t = VKTemplateOf<WvSpeedRingActProps>(this, WvSpeedRingActFactoryInstance);
  float w[TRSLOW_WORDS];
  w[TRSLOW_FACTOR] = t.m_Speed;
  // The message block is an array of floats, so the integer frame count goes in through
  // VKArgSetInt instead of a plain assignment.
  VKArgSetInt(w[TRSLOW_FRAMES], t.m_SpeedDuration);
  if (trZuvo) trZuvo->Message(TRMSG_SLOW, w);
  // The sound does not depend on the player: without one the message is skipped and this call is
  // still made.
  TRPlaySound(t.m_SoundId, 0);
  Deactivate(1);
}

void SendSonarAction::OnActivate() {
  const auto &t = VKTemplateOf<SendSonarActionProps>(this, SendSonarActionFactoryInstance);
  if (VKBrick *to = TRBrickOf(t.target)) TRSendPlainSonar(to);
  Deactivate(1);
}

void WvGetAbilityAct::OnAutoCollision(VKColiInfo *ci, int side) {
  if (side != 2 || !ci) return;
  TRActor *actor = FindActor(ci->attack.brick);
  VKBrick *owner = GetOwner();
  // The type test must stay ahead of the cast below, which is unchecked. Nothing here deactivates
  // the act, so each further qualifying contact calls OnDaroderHit again.
  if (!actor || actor != trZuvo || !owner || !owner->IsDerivedFrom(TRGiftFactoryInstance.m_nType)) return;
  static_cast<TRGift *>(owner)->OnDaroderHit(actor, TRMSG_SONARGIFT);
}

// --- feeding ------------------------------------------------------------------------------

namespace {

// Bit 0 of the sensor groups of the model's primitives cleared: its own
// copies, else its template's list.
void StopSensing(VKBrick *model) {
  // With no copies of its own, the loop edits the template's primitives, so the change is not
  // confined to this brick.
  VKPrim *first = model->GetFirstClonePrim();
  if (!first && model->GetProps()) first = model->GetProps()->GetFirstPrim();
  // Only bit 0 goes: a group of 5 becomes 4, and 6 stays 6.
  for (VKPrim *p = first; p; p = p->GetNext()) p->m_SensorGroup = (int32_t)p->m_SensorGroup & ~1;
  // Called after the loop so that it works from the changed masks.
  model->CalcPrimGroups();
  model->InvalidatePos(0);
}

}  // namespace

void FeedAction::OnActivate() {
  const auto &t = VKTemplateOf<FeedActionProps>(this, FeedActionFactoryInstance);
  VKBrick *modelBrick = TRBrickOf(t.model);
  // A brick that is not a VKModel leaves model null, so flags 0 and 3 then hand over null with the
  // full duration. Flag 2 and StopSensing use modelBrick and work on it all the same.
  VKModel *model = modelBrick && modelBrick->IsDerivedFrom(VKModelFactoryInstance.m_nType)
                       ? static_cast<VKModel *>(modelBrick)
                       : nullptr;
  VKModel *give = nullptr;
  // Together with the null give, this is the "let go" pair that flags 1 and 2 send unchanged.
  int32_t counter = 1;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  // This is always the player's load, even when target names another receiver.
  VKModel *carried = trZuvoAct ? trZuvoAct->GetInMouth() : nullptr;
  switch ((int32_t)t.flag) {
    case 0:
      give = model, counter = t.duration;
      break;
    case 1:
      break;
    case 2:
      if (modelBrick && root) modelBrick->Link(root);
      break;
    case 3:
      if (carried) {
        if (root) carried->Link(root);
        // Cleared even when there is no root to link the model to, and before the receiver is
        // asked below.
        trZuvoAct->m_inMouth = 0;
      }
      give = model, counter = t.duration;
      break;
    case 4:
      if (carried) {
        carried->SetFlag(VKF_DELETE);
        if (VKBrickProps *cp = carried->GetProps()) cp->SetAutomatic();
        // The mouth must not keep referring to a model now marked for deletion.
        trZuvoAct->m_inMouth = 0;
      }
      Deactivate(1);
      return;
    default:
      // No block for other values: nothing is sent.
      Deactivate(1);
      return;
  }
  // An unset target and one that does not resolve both fall back to the player.
  VKBrick *receiver = TRBrickOf(t.target);
  if (!receiver) receiver = trZuvo;
  float w[TRCARRY_WORDS];
  VKArgSetObj(w[TRCARRY_MODEL], give);
  VKArgSetInt(w[TRCARRY_COUNTER], counter);
  // Flags 0 to 3 all come through here, so an empty mouth raises the actions and stops the sensing
  // even when give is null.
  if (receiver && receiver->Message(TRMSG_MOUTH, w) == 0) {
    TRActivateId(t.action);
    TRActivateTemplate(t.action);
    if (VKAct *now = TRActOf(t.action_now)) {
      now->Activate(0);
      // Activation can end with the act already inactive, as the one-shot acts above do, so the
      // flag is tested again before Execute.
      if (now->IsOnFlag(VKF_ACTIVE)) now->Execute();
    }
    if (modelBrick) StopSensing(modelBrick);
  }
  // Sent whatever the answer was: the answer gates only the actions and the sensing, not the
  // hand-over.
  TRSendCarry(receiver, give, counter);
  Deactivate(1);
}
