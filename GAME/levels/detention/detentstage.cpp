// The detention stage's controller and its signal doors.
#include "GAME/levels/detention/detentstage.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/switcher.h"
#include "GAME/core/xqtask.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vksstor.h"

// Runs the stage's alarm, area tracking and catch scenes from one act, with door bricks telling it
// where the player stands. Execute keeps a fixed order: it refills a permanent alarm, returns
// control after a scene, updates the area through GetArea, picks the map from that area and then
// steps the alarm. OnAutoCollision opens a scene by setting m_movie and m_state, and Execute
// closes it once m_movie has been cleared. The alarm counter, area and flags are shared through
// gamestatep.
VKActFactoryOf<JQStageDetentAct, JQStageDetentActProps> JQStageDetentActFactoryInstance("JQStageDetentAct");
VK_REGISTER_TEMPLATE_FIELDS(JQStageDetentAct, JQ_STAGEDETENT_FIELDS_A)
VK_REGISTER_FIELDS(JQStageDetentAct, JQ_STAGEDETENT_FIELDS_KIUSZ)
VK_REGISTER_TEMPLATE_FIELDS(JQStageDetentAct, JQ_STAGEDETENT_FIELDS_B)
VKBuiltinBrickFactory<JQJelzoAjto, JQJelzoAjtoProps> JQJelzoAjtoFactoryInstance("JQJelzoAjto",
                                                                                &VKStdBrickFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JQJelzoAjto, JQ_JELZOAJTO_FIELDS)

namespace {
// The teleporter's second mode starts the act this stage names in m_kiusz
// (the act its guards start too).
int32_t DetentTeleportTarget(VKAct *stage) {
  return stage && stage->IsDerivedFrom(JQStageDetentActFactoryInstance.m_nType)
             ? (int32_t)static_cast<JQStageDetentAct *>(stage)->m_kiusz
             : 0;
}
// The comma expression sets the hook while this file's statics are initialised; the bool only
// gives that assignment a place to run.
[[maybe_unused]] const bool kTeleportTargetInstalled = (JQStageTeleportTarget = DetentTeleportTarget, true);
}  // namespace

JQStageDetentAct::JQStageDetentAct() { JQ_STAGEDETENT_FIELDS_KIUSZ(VK_FIELD_DEFAULT) }
JQStageDetentActProps::JQStageDetentActProps() {
  JQ_STAGEDETENT_FIELDS_A(VK_FIELD_DEFAULT)
  JQ_STAGEDETENT_FIELDS_KIUSZ(VK_FIELD_DEFAULT)
  JQ_STAGEDETENT_FIELDS_B(VK_FIELD_DEFAULT)
}
JQJelzoAjtoProps::JQJelzoAjtoProps() { JQ_JELZOAJTO_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQStageDetentAct::GetActFactory() { return &JQStageDetentActFactoryInstance; }
VKActFactory *JQStageDetentAct::Factory() { return &JQStageDetentActFactoryInstance; }
VKBrickFactory *JQJelzoAjto::GetBrickFactory() { return &JQJelzoAjtoFactoryInstance; }
VKBrickFactory *JQJelzoAjto::Factory() { return &JQJelzoAjtoFactoryInstance; }

namespace {

constexpr int32_t kSpecialSonar = 0x40;     // the player holds the special sonar
constexpr int32_t kPermanentAlarm = 0x80;   // the alarm never ends
constexpr int32_t kCradleAwake = 0x40000;   // "m_bhalid" wakes at start
constexpr int32_t kFriendSonar = 0x20000000;  // the player's friends word: the special sonar
constexpr int32_t kAlarmFrames = 600;
constexpr int32_t kCatchGroup = 0x10;
constexpr int32_t kCatchSpent = 0x211;
constexpr int32_t kInnerArea = 3;

}  // namespace

const JQStageDetentActProps &JQStageDetentAct::Props() const {
  return VKTemplateOf<JQStageDetentActProps>(this, JQStageDetentActFactoryInstance);
}

JQStageDetentAct *JQDetentStage() {
  return TRFirstActAs<JQStageDetentAct>(gamestatep, JQStageDetentActFactoryInstance.m_nType);
}

// Counts from 0, so n = 1 walks one link and gives the second primitive. A null brick or a list
// that is too short gives null.
VKPrim *JQNthPrim(VKBrick *brick, int n) {
  VKPrim *p = brick ? brick->GetFirstPrim() : nullptr;
  for (; p && n > 0; n--) p = p->GetNext();
  return p;
}

// --- the signal door ---------------------------------------------------------------------

JQJelzoAjtoProps *JQJelzoAjto::Props() const {
  VKBrickProps *t = GetProps();
  return t && t->IsDerivedFrom(JQJelzoAjtoFactoryInstance.m_nType) ? static_cast<JQJelzoAjtoProps *>(t) : nullptr;
}

int JQJelzoAjto::GetDir(const VKVect &pos) {
  JQJelzoAjtoProps *t = Props();
  if (!t) return 0;
  const VKVect &at = t->mtx.m_Value.t;
  const VKVect d{pos.x - at.x, pos.y - at.y, pos.z - at.z, 0};
  // m_range is compared with the squared distance, so the default 20 reaches about 4.47 units.
  if (d.GetLength2() > (float)t->m_range) return 0;
  const VKVect &dir = t->m_dir.m_Value;
  // The sign of the dot product picks the side, so m_dir needs no unit length. With the door at x
  // = 10 and m_dir (1, 0, 0), x = 12 gives 2 and answers 1, while x = 8 gives -2 and answers -1.
  if (d.x * dir.x + d.y * dir.y + d.z * dir.z >= 0.0f) {
    for (int32_t i = 0; i < t->m_tasknum.m_nCount; i++)
      if (taskmanp) taskmanp->TaskDone(t->m_tasknum.m_pArray[i], -1);
    return 1;
  }
  return -1;
}

int GetArea(const VKVect &pos, int mask) {
  JQStageDetentAct *stage = JQDetentStage();
  if (!gamestatep || !stage) return mask;
  const JQStageDetentActProps &t = stage->Props();
  // Doors are applied in list order, so a later door wins over an earlier one for the same bit.
  // From mask 1, a door with flag 2 answering 1 gives 3, and a door with flag 1 then answering -1
  // gives 2.
  for (int32_t i = 0; i < t.m_ajtok.m_nCount; i++) {
    auto *door = TRBrickAs<JQJelzoAjto>(t.m_ajtok.m_pArray[i], JQJelzoAjtoFactoryInstance.m_nType);
    if (!door) continue;
    // GetDir answers 0 for a door without a template, so dt is non-null wherever it is read below.
    JQJelzoAjtoProps *dt = door->Props();
    const int dir = door->GetDir(pos);
    if (dir == 1)
      mask |= (int32_t)dt->m_flag;
    else if (dir == -1)
      mask &= ~(int32_t)dt->m_flag;
  }
  return mask;
}

// --- the stage controller ----------------------------------------------------------------

void JQStageDetentAct::SetDrawing(int which, int32_t value) {
  VKBrick *owner = GetOwner();
  VKBrick *b = owner ? owner->GetFirstChild() : nullptr;
  if (b && which == 1) b = static_cast<VKBrick *>(b->GetNext());
  if (b && b->IsDerivedFrom(TRCamDrawPoint::Factory()->m_nType)) static_cast<TRCamDrawPoint *>(b)->m_Drawing = value;
}

void JQStageDetentAct::OnActivate() {
  m_oldalert = m_movie = m_state = m_okvolt = 0;
  if (!gamestatep) return;
  // The block holds the flags word first; only that word is read.
  int32_t flags = 0;
  if (vkStorage.Restore("GameState", 2, &flags, (int32_t)sizeof flags)) gamestatep->m_flags = flags;
  TRTrace("JQStageDetentAct %d: flags %x restored", (int)GetID(), (unsigned)(int32_t)gamestatep->m_flags);
  // Either record is enough, and the branch writes both so that they agree afterwards. It must
  // follow the restore, which replaces the whole flags word.
  if (((int32_t)gamestatep->m_flags & kSpecialSonar) || (TRPlayerSongs() & kFriendSonar)) {
    if (trZuvoAct) {
      trZuvoAct->m_SongsFriends |= kFriendSonar;
      trZuvoAct->m_SonarType = 5;
      gamestatep->m_flags |= kSpecialSonar;
    }
  }
  if ((int32_t)gamestatep->m_flags & kCradleAwake)
    if (VKBrick *b = TRBrickOf(Props().m_bhalid)) b->Activate();
}

void JQStageDetentAct::Execute() {
  VKBrick *owner = GetOwner();
  // Refilled before the countdown below, the counter only goes from 600 to 599 each frame, so the
  // branch that stops the sound is not reached.
  if (gamestatep && ((int32_t)gamestatep->m_flags & kPermanentAlarm)) gamestatep->m_alert = kAlarmFrames;
  // Hand-back once the guards ended the scene.
  if (m_state == 1 && m_movie == 0) {
    // m_state remembers that control is still owed, so this runs once per scene. It sits ahead of
    // the game-state test, so control comes back even without a game state.
    TRSendPlayer(TRMSG_CTL1);
    TRSendPlayer(TRMSG_AIN1);
    m_state = 0;
    SetDrawing(0, 0);
    SetDrawing(1, 0);
    TRTrace("JQStageDetentAct %d: control back", (int)GetID());
  }
  if (!gamestatep) return;
  const JQStageDetentActProps &t = Props();
  // Under the permanent alarm the catch primitives stand down once.
  if (((int32_t)gamestatep->m_flags & kPermanentAlarm) && m_okvolt == 0) {
    // Set even when no primitive is found, so the pass is not repeated.
    m_okvolt = 1;
    for (int i = 0; i < 2; i++)
      if (VKPrim *p = JQNthPrim(owner, i)) {
        p->m_AttackGroup = 0;
        owner->CalcPrimGroups();
        owner->InvalidatePos(0);
      }
    TRTrace("JQStageDetentAct %d: catch primitives disarmed", (int)GetID());
  }
  // The player's area and the map that goes with it.
  if (trZuvo) {
    // The old mask is the starting value for GetArea, so bits whose doors are out of reach keep
    // their last setting.
    const int32_t was = gamestatep->m_zuvoarea;
    gamestatep->m_zuvoarea = GetArea(TRWorldPos(trZuvo), was);
    if ((int32_t)gamestatep->m_zuvoarea != was)
      TRTrace("JQStageDetentAct %d: area %d", (int)GetID(), (int)(int32_t)gamestatep->m_zuvoarea);
  }
  if (vkpGame) {
    VKBaseProps *inner = vkpGame->GetMapObj(t.m_belsoterkep);
    VKBaseProps *outer = vkpGame->GetMapObj(t.m_kulsoterkep);
    // This is an exact match: both low bits must be set and no others. A mask of 1 or 2 shows the
    // outer map.
    const bool in = (int32_t)gamestatep->m_zuvoarea == kInnerArea;
    if (inner) in ? inner->SetFlag(VKF_ACTIVE) : inner->ClrFlag(VKF_ACTIVE);
    if (outer) in ? outer->ClrFlag(VKF_ACTIVE) : outer->SetFlag(VKF_ACTIVE);
  }
  // The alarm.
  auto *sw = TRActAs<JQSwitcherAct>(t.m_swi, JQSwitcherActFactoryInstance.m_nType);
  auto *snd = TRBrickAs<VKSound>(t.m_alertsnd, VKSound::Factory()->m_nType);
  if ((int32_t)gamestatep->m_alert > 0) {
    // Only a rise from 0 starts the sound. Raising the alert from 299 back to 600 lengthens the
    // alarm without playing it again.
    if (m_oldalert == 0) {
      if (snd) snd->PlaySound(1);
      TRTrace("JQStageDetentAct %d: alarm on", (int)GetID());
    }
    gamestatep->m_alert -= 1;
    if ((int32_t)gamestatep->m_alert == 0) {
      if (snd) snd->StopSound();
      TRTrace("JQStageDetentAct %d: alarm off", (int)GetID());
    }
    // Switch toggles, so the status is tested first. On the frame the alert falls to 0 the switch
    // still stays off; it comes on in the next one.
    if (sw && sw->GetStatus() == 1) {
      sw->Switch();
      TRTrace("JQStageDetentAct %d: switch off", (int)GetID());
    }
  } else if (sw && sw->GetStatus() == 0) {
    sw->Switch();
    TRTrace("JQStageDetentAct %d: switch on", (int)GetID());
  }
  if (debugptr) debugptr->ShowDec(300, 200, gamestatep->m_alert);
  m_oldalert = gamestatep->m_alert;
}

void JQStageDetentAct::OnAutoCollision(VKColiInfo *info, int role) {
  if (role != 1 || !info) return;
  VKBrick *owner = GetOwner();
  VKPrim *ap = info->attack.prim;
  const int32_t attack = ap ? (int32_t)ap->m_AttackGroup : 0;
  const int32_t sensor = info->sensor.prim ? (int32_t)info->sensor.prim->m_SensorGroup : 0;
  if (attack & sensor & kCatchGroup) {
    // Leaving here changes nothing, so the primitive stays armed and can still catch the player
    // later in area 1.
    if (!gamestatep || (int32_t)gamestatep->m_zuvoarea != 1) return;
    SetDrawing(0, 1);
  } else {
    SetDrawing(1, 1);
  }
  if (ap) {
    // The spent mask 0x211 contains the catch bit 0x10, so this primitive cannot open another
    // scene through that group.
    ap->m_AttackGroup = attack & ~kCatchSpent;
    if (owner) {
      owner->CalcPrimGroups();
      owner->InvalidatePos(0);
    }
  }
  m_movie = m_state = 1;
  TRTrace("JQStageDetentAct %d: catch %x", (int)GetID(), (unsigned)(attack & sensor));
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  TRSendPlayer(TRMSG_LEVEL);
}
