// The detention stage's switches and padlock.
#include "GAME/levels/detention/detentswitch.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/mtxdoor.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvlocalsfx.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"

// Turns charge messages into lever motion, door and effect control, and padlock damage. The
// handlers act at once and leave behind a state and, for the switches, a frame count, which
// Execute then spends by turning a part one small step a frame. A nonzero count also locks a
// switch against new charges, while the padlock relies on the actor's pain time instead.
// OnActivate links the act to its brick, which the handlers need in order to find it.
VKActFactoryOf<JQSwitchKAct, JQSwitchKActProps> JQSwitchKActFactoryInstance("JQSwitchKAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQSwitchKAct, JQ_SWITCHK_FIELDS)
VKActFactoryOf<JQSwitchKristalyAct, JQSwitchKristalyActProps> JQSwitchKristalyActFactoryInstance(
    "JQSwitchKristalyAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQSwitchKristalyAct, JQ_SWITCHKRISTALY_FIELDS)
VKActFactoryOf<JQKLakatAct, JQKLakatActProps> JQKLakatActFactoryInstance("JQKLakatAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQKLakatAct, JQ_KLAKAT_FIELDS)

JQSwitchKActProps::JQSwitchKActProps() { JQ_SWITCHK_FIELDS(VK_FIELD_DEFAULT) }
JQSwitchKristalyActProps::JQSwitchKristalyActProps() { JQ_SWITCHKRISTALY_FIELDS(VK_FIELD_DEFAULT) }
JQKLakatActProps::JQKLakatActProps() { JQ_KLAKAT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQSwitchKAct::GetActFactory() { return &JQSwitchKActFactoryInstance; }
VKActFactory *JQSwitchKAct::Factory() { return &JQSwitchKActFactoryInstance; }
VKActFactory *JQSwitchKristalyAct::GetActFactory() { return &JQSwitchKristalyActFactoryInstance; }
VKActFactory *JQSwitchKristalyAct::Factory() { return &JQSwitchKristalyActFactoryInstance; }
VKActFactory *JQKLakatAct::GetActFactory() { return &JQKLakatActFactoryInstance; }
VKActFactory *JQKLakatAct::Factory() { return &JQKLakatActFactoryInstance; }

namespace {

constexpr float kLeverStep = 0.0785398f;  // pi/40: twenty frames make a quarter turn
constexpr int16_t kLeverFrames = 20;
constexpr int32_t kAlarmFrames = 600;
constexpr int32_t kGateTask = 2;
constexpr int kPadlockPain = 40;
constexpr int kPadlockBlast = 20;
// The crystal switch's steps.
enum : int16_t { kOff = 0, kTurningOn = 1, kWorking = 2 };
// The padlock's damage stages.
enum : int16_t { kIntact = 0, kCracked = 1, kSplit = 2, kBroken = 3 };

// The charge handlers' common start: the debug text, and whether the
// charger is the player (bit 0 of the payload's fifth word).
bool ChargeStart(VKAct *a, float *args) {
  if (debugptr) debugptr->ShowAsc(120, 40, "CHARGE MESSAGE");
  // The length asked for is the flag's index plus one, so the payload reaches the flag itself. A
  // null result counts as a charge by another.
  args = TRPayload(a, TRMSG_CHRG, args, TRCHRG_PLAYER_FLAG + 1);
  const bool player = args && (VKArgGetInt(args[TRCHRG_PLAYER_FLAG]) & 1);
  if (a)
    TRTrace("%s %d charged by %s", a->GetActFactory()->GetClassName(), (int)a->GetID(),
            player ? "the player" : "another");
  return player;
}

void RaiseAlarm() {
  // Assigned, not added: a charge at 200 restarts the alarm at 600, and repeats do not pile up.
  if (gamestatep) gamestatep->m_alert = kAlarmFrames;
}

// A brick's local matrix turned about its own axis (0 Y, 1 Z); nothing
// without the brick.
void Turn(VKBrick *b, int axis, float angle) {
  if (!b) return;
  if (axis == 0)
    b->mtx.m_Value.YRot(angle);
  else
    b->mtx.m_Value.ZRot(angle);
  b->InvalidatePos(0);
}

// The act of an id run or stopped (persisting), when there is one.
void RunAct(int32_t id, bool on) {
  if (VKAct *a = TRActOf(id)) on ? a->Activate(1) : a->Deactivate(1);
}

// Positional sound `n` of the level's sound list following the brick.
void LocalSound(int n, VKBrick *b) {
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  // The size test also covers short lists: sound 7 needs at least eight entries.
  if (s && b && s->m_sfx.m_nCount > n) s->Sfx(s->m_sfx.m_pArray[n], 0, b, 200.0f, 1.0f, 0, 0);
}

void ActivateBrick(int32_t id) {
  if (VKBrick *b = TRBrickOf(id)) b->Activate();
}

}  // namespace

// --- the gate switch ---------------------------------------------------------------------

int32_t JQSwitchKHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_CHRG) return -1;
  auto *a = TRMainActAs<JQSwitchKAct>(brick, JQSwitchKActFactoryInstance.m_nType);
  if (ChargeStart(a, args)) {
    if (taskmanp) taskmanp->TaskDone(kGateTask, -1);
    RaiseAlarm();
  }
  // Refusing charges while the count runs lets each turn finish its twenty steps, so opening and
  // closing cancel out and the lever ends where it started.
  if (!a || a->m_count != 0) return TRCHRG_STOP;
  const JQSwitchKActProps &t = VKTemplateOf<JQSwitchKActProps>(a, JQSwitchKActFactoryInstance);
  auto *door = TRActAs<JQMTXDoorAct>(t.m_kapu, JQMTXDoorActFactoryInstance.m_nType);
  if (a->m_state == 0) {
    a->m_state = 1;
    if (door) door->Open();
    TRTrace("JQSwitchKAct %d opens", (int)a->GetID());
  } else {
    a->m_state = 0;
    if (door) door->Close();
    TRTrace("JQSwitchKAct %d closes", (int)a->GetID());
  }
  a->m_count = kLeverFrames;
  return TRCHRG_STOP;
}

void JQSwitchKAct::OnActivate() {
  TRLinkMainAct(GetOwner(), this, JQSwitchKHnd);
  // The switch starts as closed without touching the door or the lever, so the pose they are
  // placed in counts as the closed one.
  m_state = m_count = 0;
}

void JQSwitchKAct::Execute() {
  const JQSwitchKActProps &t = VKTemplateOf<JQSwitchKActProps>(this, JQSwitchKActFactoryInstance);
  VKBrick *lever = TRBrickOf(t.m_rotpart);
  // The lever brick is needed for more than its looks: the count runs down only past this line,
  // and the handler toggles only at 0.
  if (!lever) return;
  if (debugptr) debugptr->ShowDec(300, 150, m_state);
  if (m_count > 0) {
    m_count--;
    // The handler has already stored the new position in m_state: 1 turns by -pi/40 twenty times,
    // -90 degrees in all, and 0 turns the same amount back.
    Turn(lever, 1, m_state == 0 ? kLeverStep : -kLeverStep);
    if (m_count == 0) TRTrace("JQSwitchKAct %d lever at rest", (int)GetID());
  }
}

// --- the crystal switch ------------------------------------------------------------------

int32_t JQSwitchKristalyHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_CHRG) return -1;
  auto *a = TRMainActAs<JQSwitchKristalyAct>(brick, JQSwitchKristalyActFactoryInstance.m_nType);
  // Raised before the count test, so a player's charge restarts the alarm even when the switch
  // ignores it.
  if (ChargeStart(a, args)) RaiseAlarm();
  // The count also holds the working time, so charges are refused while it runs down, not only
  // while the part turns.
  if (!a || a->m_count != 0) return TRCHRG_STOP;
  if (a->m_state == kOff) {
    const JQSwitchKristalyActProps &t = VKTemplateOf<JQSwitchKristalyActProps>(a, JQSwitchKristalyActFactoryInstance);
    a->m_state = kTurningOn;
    // The effects start with the charge, not at the end of the turn. With the default m_worktime
    // they are stopped in the 172nd executed frame: 20 of turning, one to change step, 150 of
    // working and one to stop.
    RunAct(t.m_effect, true);
    RunAct(t.m_effect2, true);
    TRTrace("JQSwitchKristalyAct %d on", (int)a->GetID());
  }
  a->m_count = kLeverFrames;
  return TRCHRG_STOP;
}

void JQSwitchKristalyAct::OnActivate() {
  TRLinkMainAct(GetOwner(), this, JQSwitchKristalyHnd);
  m_state = m_count = 0;
}

void JQSwitchKristalyAct::Execute() {
  const JQSwitchKristalyActProps &t = VKTemplateOf<JQSwitchKristalyActProps>(this, JQSwitchKristalyActFactoryInstance);
  VKBrick *part = TRBrickOf(t.m_rotpart);
  if (!part) return;
  if (debugptr) debugptr->ShowDec(300, 150, m_state);
  switch (m_state) {
    case kOff:
      if (m_count > 0) {
        m_count--;
        Turn(part, 0, -kLeverStep);
      }
      break;
    case kTurningOn:
      if (m_count > 0) {
        m_count--;
        Turn(part, 0, kLeverStep);
      } else {
        m_state = kWorking;
        // Narrowed to 16 bits, so m_worktime must not exceed 32767. A value of 0 ends the work on
        // the next frame.
        m_count = (int16_t)(int32_t)t.m_worktime;
        TRTrace("JQSwitchKristalyAct %d working", (int)GetID());
      }
      break;
    case kWorking:
      if (m_count > 0) {
        m_count--;
      } else {
        m_count = kLeverFrames;
        m_state = kOff;
        RunAct(t.m_effect, false);
        RunAct(t.m_effect2, false);
        TRTrace("JQSwitchKristalyAct %d off", (int)GetID());
      }
      break;
    default:
      break;
  }
}

// --- the padlock -------------------------------------------------------------------------

int32_t JQKLakatHnd(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_CHRG) return -1;
  auto *a = TRMainActAs<JQKLakatAct>(brick, JQKLakatActFactoryInstance.m_nType);
  // The result is not used: the padlock takes damage from whoever charges it, and no alarm is
  // raised here.
  ChargeStart(a, args);
  auto *actor = brick && brick->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(brick) : nullptr;
  // Damage is tested last because calling it is itself the hit; it runs only with both the act and
  // the actor present, and a refused hit leaves the stage alone.
  if (!a || !actor || !actor->Damage(kPadlockPain)) return TRCHRG_STILL;
  const JQKLakatActProps &t = VKTemplateOf<JQKLakatActProps>(a, JQKLakatActFactoryInstance);
  switch (a->m_state) {
    case kIntact:
      QVExplosionManager(kPadlockBlast, brick, 3, 0);
      LocalSound(6, brick);
      a->m_state = kCracked;
      if (VKBrick *intact = brick->GetFirstChild()) intact->Deactivate();
      ActivateBrick(t.m_model2);
      break;
    case kCracked:
      QVExplosionManager(kPadlockBlast, brick, 3, 0);
      LocalSound(6, brick);
      a->m_state = kSplit;
      if (VKBrick *m2 = TRBrickOf(t.m_model2)) m2->Deactivate();
      ActivateBrick(t.m_model3);
      break;
    case kSplit: {
      QVExplosionManager(kPadlockBlast, brick, 3, 0);
      LocalSound(6, brick);
      LocalSound(7, brick);
      // Set before the model is looked up, so the third hit is final even without m_model3.
      // kBroken has no case of its own, so the prisoner is counted at most once per activation.
      a->m_state = kBroken;
      VKBrick *m3 = TRBrickOf(t.m_model3);
      if (m3) {
        if (gamestatep) gamestatep->m_resfreenum++;
        TRSend(TRBrickOf(t.m_lian), TRMSG_LIANFADE);
        ActivateBrick(t.m_glow);
        if (m3->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
          // This is a copy of the defaults, so the two changes stay with this explosion.
          expcfg cfg = defexp;
          cfg.speedy = 0.2f;
          cfg.rootremains = 1;
          ExplodeToParts(static_cast<VKModel *>(m3), &cfg);
        }
        TRTrace("JQKLakatAct %d breaks", (int)a->GetID());
      }
      break;
    }
    default:
      break;
  }
  // Accepted hits on a padlock that is already broken also come here and report stage 3.
  TRTrace("JQKLakatAct %d hit, stage %d", (int)a->GetID(), (int)a->m_state);
  return TRCHRG_STILL;
}

void JQKLakatAct::OnActivate() {
  TRLinkMainAct(GetOwner(), this, JQKLakatHnd);
  m_count = m_state = 0;
}

void JQKLakatAct::Execute() {
  VKBrick *owner = GetOwner();
  if (owner && owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    auto *actor = static_cast<TRActor *>(owner);
    // The test stops the countdown at 0. Until the pain is spent, the next charge is not accepted
    // as a hit, so the stages cannot all pass at once.
    if (actor->m_Paining != 0) actor->m_Paining--;
  }
}
