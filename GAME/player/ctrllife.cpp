// The player's life: health, air, damage, death and revival; gifts and
// songs; the per-frame interaction step, the automatic collisions (bumps,
// harm and the charge) and carrying an object in the mouth.
#include <algorithm>
#include <cmath>

#include "GAME/core/appl.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/dclasses.h"
#include "GAME/dialog/dialog.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcoli.h"
#include "VK/vkcounter.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"
#include "VK/vksstor.h"

namespace {
// Health (and air) per damage or cure unit.
constexpr float kUnit = 12.5f;
// Health() takes one off m_Immunity per call, so an accepted hit shuts out unforced hits for about
// this many frames.
constexpr int32_t kImmunityFrames = 12;

// Health and air never fall below this (10 with the immortality option).
float Floor() { return vkGame.IsImmortality() ? 10.0f : 0.0f; }

// Plays a sound of the player without position and names it on the trace;
// the handle (0 for a missing id).
int32_t PlayerSound(int32_t id, int volume) {
  // A property without a sound passes 0 here, and 0 is also the handle StopSound and IsPlaying
  // callers treat as no sound.
  if (!id) return 0;
  int32_t h = TRPlayStaticSound(id, 0, volume);
  GameTrace("player sound %d volume %d", (int)id, volume);
  return h;
}
}  // namespace

bool DolphCtrl::VibrationAllowed() {
  return vkGame.m_RumblePack && !ZuvoGame::IsDemoGame() && !vkGame.IsMovie();
}

// --- health and air ---------------------------------------------------------------------

void DolphCtrl::CalcHealthMax() {
  // The maximum rises from 100 toward m_HealthLimit by the share of rewards acquired: with a limit
  // of 150 and 3 of 6 rewards it is 125. No world or no rewards leaves it at 100.
  int rewards = trWorld ? trWorld->GetRewards() : 0;
  int acquired = trWorld ? trWorld->GetAcquiredRewards() : 0;
  m_HealthMax = 100 + (m_HealthLimit - 100) * (rewards > 0 ? (float)acquired / (float)rewards : 0);
  if (m_HealthMax > m_HealthLimit) m_HealthMax = m_HealthLimit;
}

// Returns 1 when the hit was taken, 0 when it was refused. A forced hit passes the immunity but
// still needs DF_CONTROLLABLE.
int DolphCtrl::Hurt(TRActor *owner, float units, int force) {
  if ((!force && m_Immunity) || !(m_flags & DF_CONTROLLABLE)) return 0;
  float old = m_Health;
  float damage = units * kUnit;
  m_Health = std::max(old - damage, Floor());
  if (m_Health <= 0) Die(owner);
  // Feedback comes only when no immunity was running. Every accepted hit restarts the immunity
  // below, so forced damage repeated each frame drains health each time but sounds and flashes
  // only at its start.
  if (m_Immunity == 0) {
    // One unit costs 12.5 health and would give a pain of 1.25, held at 1; half a unit gives
    // 0.625.
    m_rPain = damage * 0.1f;
    if (force || m_rPain > 1) m_rPain = 1;
    // The test uses the health really lost, not the damage asked for, so a player already resting
    // on the immortality floor makes no sound.
    if (force || old - m_Health >= 2) {
      m_hlt_flash = 1;
      PlayerSound(prop->m_idsHurt, 1000);
    }
  }
  // HealthColor() reads this flag for the poison tint, and Health() clears it afterwards, so it
  // lasts for one pass.
  if (force) m_flags |= DF_FORCEDHIT;
  GameTrace("player hurt %.4f health %.4f", (double)units, (double)m_Health);
  ShowHealth(owner);
  m_Immunity = kImmunityFrames;
  return 1;
}

void DolphCtrl::Cure(TRActor *owner, float units) {
  // A gift can lift health to m_HealthLimit, above m_HealthMax. Without this return the min below
  // would cut that surplus away.
  if (m_Health >= m_HealthMax) return;
  m_Health = std::min(m_Health + units * kUnit, m_HealthMax);
  ShowHealth(owner);
}

void DolphCtrl::AirIncrease(TRActor *owner, float amount, int) {
  // The air gift sets 200, so the cap of 100 may be applied only below 100. The flag is raised
  // even when nothing is added.
  if (m_Air < 100) {
    m_Air = std::min(m_Air + amount, 100.0f);
    ShowAir(owner);
  }
  // Keeps Air() from draining in the same pass, which lets air sources met under water hold the
  // supply.
  m_flags |= DF_AIRRAISED;
}

void DolphCtrl::AirDecrease(TRActor *owner, float amount, int) {
  m_Air = std::max(m_Air - amount, Floor());
  ShowAir(owner);
}

void DolphCtrl::Air(TRActor *owner) {
  if (!(m_flags & DF_AIRUSE) || !(m_flags & DF_CONTROLLABLE)) return;
  // The blowhole: 1.4 behind the brick's origin along its back axis.
  const VKMatrix &m = owner->GetAbsMatrix();
  // A positive sum means the blowhole is above the surface, where the supply refills.
  float h = owner->m_depth + -1.4f * m.vz.y;
  if (h > 0) {
    AirIncrease(owner, 4 * vkActDTimeDiff);
  } else if (!(m_flags & DF_AIRRAISED)) {
    float capacity = prop->m_AirCapacity;
    // A supply of 100 lasts m_AirCapacity in the units of vkActFrameTime: with 50 and a frame of
    // 0.04, 0.08 goes per call. A capacity of zero empties it at once.
    AirDecrease(owner, capacity > 0 ? vkActFrameTime * 100 / capacity : m_Air);
  }
  if (m_Air <= 0) {
    m_Air = 0;
    float old = m_Health;
    // This loss bypasses Hurt(), so immunity neither prevents it nor is started by it. Death is
    // left to Health(), which Interact() calls next.
    m_Health = std::max(m_Health - 0.25f, Floor());
    // The alarm sounds when the air has just run out and again as health passes 75, 50 and 25.
    // Going from 75.25 to 75 triggers it; the next step from 75 does not, because the mark must
    // lie below the old value.
    bool alarm = m_OldAir > 0;
    for (float mark : {75.0f, 50.0f, 25.0f})
      if (m_Health <= mark && mark < old) alarm = true;
    if (alarm) {
      PlayerSound(prop->m_idsHurt, 1000);
      m_hlt_flash = 1;
      m_rPain = 0.8f;
      m_LCDCounter = 20;
      m_LCDPicture = 5;
      Vibrate(4, 0, 170, 0, 20);
    }
    ShowHealth(owner);
  } else {
    // True only in the call where the supply passes the mark, as from 50.2 to 49.9. If one drop
    // passes several marks, the highest decides the sound.
    auto crossed = [this](float mark) { return m_Air <= mark && mark < m_OldAir; };
    int32_t id = 0;
    if (crossed(50))
      id = prop->m_idsAirYelp;
    else if (crossed(25))
      id = prop->m_idsAirDYelp;
    else if (crossed(10) || crossed(5))
      id = prop->m_idsAirLDYelp;
    if (id) {
      m_air_flash = 1;
      PlayerSound(id, 1000);
      m_LCDCounter = 20;
      m_LCDPicture = 6;
    }
    if (m_Air <= 50) {
      // The next multiple of five above the current supply. Falling from 45.1 to 44.9 gives 45,
      // which the old value exceeds, so it vibrates with strength 25; further loss within the same
      // five units stays quiet.
      float step = 5 * (float)((int32_t)(m_Air / 5) + 1);
      if (m_OldAir > step) Vibrate(4, 0, std::clamp((int)((50 - m_Air) * 5), 0, 255), 1, 10);
    }
  }
  // The refill sound follows a rising supply.
  if (m_OldAir < m_Air && prop->m_idsAirRefill && !vkGame.IsMovie()) {
    // A sound already playing may run on past 80, but a new one starts only below that.
    bool playing = m_hsAirRefill && vkSoundSystem && vkSoundSystem->IsPlaying(m_hsAirRefill);
    if (!playing && m_Air < 80) m_hsAirRefill = PlayerSound(prop->m_idsAirRefill, 1000);
  } else {
    StopSound(m_hsAirRefill);
  }
  // OnTouchGift() sets this bit when the air gift is first used. The follow-up dialogue waits
  // until the surplus from 200 has drained to 100.
  if (m_Air <= 100 && (m_GiftDialogEnd & 0x80)) {
    StartGiftDialog(13, 3000);
    m_GiftDialogEnd &= ~0x80;
  }
  AirColor();
  // Must come after all the crossing tests and the refill test, which compare against the previous
  // call.
  m_OldAir = m_Air;
  m_flags &= ~(uint64_t)DF_AIRRAISED;
}

void DolphCtrl::Health(TRActor *owner) {
  // Catches health that reached zero outside Hurt(), as it does when the air is gone.
  if (m_Health <= 0) Die(owner);
  if (m_Immunity > 0) m_Immunity--;
  m_rPain = m_rPain > 0.1f ? m_rPain - 0.1f : 0;
  // The same follow-up for the health gift: it waits until health above 100 is used up.
  if (m_Health <= 100 && (m_GiftDialogEnd & 0x2)) {
    StartGiftDialog(7, 3000);
    m_GiftDialogEnd &= ~0x2;
  }
  ShowPain(m_rPain);
  HealthColor();
  m_flags &= ~(uint64_t)DF_FORCEDHIT;
}

void DolphCtrl::ShowPain(float level) {
  if (!prop) return;
  VKBase *o = VKBase::GetObj(prop->m_idPainLight);
  if (!o || !o->IsDerivedFrom(VKLightFactoryInstance.m_nType)) return;
  auto *light = static_cast<VKLight *>(o);
  // At level 1 the light gets red 255 and green and blue -255; at level 0 all three are 0.
  int32_t red = (int32_t)(level * 255), other = (int32_t)(-level * 255);
  light->m_Red = red;
  light->m_Green = other;
  light->m_Blue = other;
  VKBrickProps *t = light->GetProps();
  if (t && t->IsDerivedFrom(VKLightFactoryInstance.m_nType)) {
    auto *lt = static_cast<VKLightProps *>(t);
    lt->m_Red = red;
    lt->m_Green = other;
    lt->m_Blue = other;
  }
}

void DolphCtrl::Die(TRActor *owner) {
  StopSound(m_hsSwim);
  StopSound(m_hsAirRefill);
  PlayerSound(prop ? (int32_t)prop->m_idsDeath : 0, 1000);
  if (owner) {
    owner->m_Accel = 0.5f;
    owner->m_Speed = owner->m_SpeedMax = owner->m_SpeedMin = 0;
    owner->m_roty = 0;
  }
  m_Poison = 0;
  m_HotWater = 0;
  m_Health = 0;
  ShowHealth(owner);
  m_rPain = 0;
  ShowPain(0);
  m_Dead = 1;
  // The carried model is flagged for deletion before the handle is dropped, since the handle is
  // the way to reach it.
  if (VKModel *carried = GetInMouth()) carried->SetFlag(VKF_DELETE);
  m_inMouth = 0;
  m_inMouthFlg = 0;
  GameTrace("player dies");
}

void DolphCtrl::Cheat(TRActor *owner, int code) {
  if (code != 1) return;
  m_Health = m_HealthMax;
  m_Air = 100;
  m_Immunity = 0;
  ShowHealth(owner);
  ShowAir(owner);
}

// --- gifts ------------------------------------------------------------------------------

namespace {
// The first-time dialogue of each gift code (learn and use), -1 for none.
constexpr int kGiftDialog[10] = {5, 6, 8, 9, 2, 3, 11, 12, 14, 15};
// The hint when a sonar pulse hits a use gift whose power is not learned.
constexpr int kHintDialog[10] = {-1, 20, -1, 21, -1, 19, -1, 22, -1, 23};
// The follow-up dialogue bit of each use code.
constexpr int32_t kDialogEndBit[10] = {0, 0x2, 0, 0x8, 0, 0x20, 0, 0x80, 0, 0x200};

// Even codes 0 to 8 teach a power, and the odd code after each uses it: 3 needs 2. Code 10 belongs
// to neither kind.
bool IsLearnCode(int code) { return code >= 0 && code <= 8 && code % 2 == 0; }
bool IsUseCode(int code) { return code >= 1 && code <= 9 && code % 2 == 1; }
}  // namespace

void DolphCtrl::StoreGifts() const { vkStorage.Backup("Gifts", 2, 4, &m_Gifts); }

int DolphCtrl::IsNeededGift(int code) const { return IsLearnCode(code) ? !HasGift(code) : 1; }

int DolphCtrl::IsActiveGift(int code) const { return IsUseCode(code) ? HasGift(code - 1) : 1; }

int DolphCtrl::IsAvailableGift(int code) const {
  if (code == 10) return m_GiftMorph == 0;
  return IsActiveGift(code);
}

int DolphCtrl::IsInvisible() const {
  TRActor *a = Actor();
  return a ? a->m_Invisible : 0;
}

void DolphCtrl::EndInvisibility() {
  TRActor *a = Actor();
  // Interact() shows a transparency of frames / 60, at most 0.7, and 42 / 60 is just 0.7. Cutting
  // to 42 therefore starts the fade at once instead of ending it abruptly.
  if (a && a->m_Invisible >= 43) a->m_Invisible = 42;
}

void DolphCtrl::StartGiftDialog(int dialogue, int showtime) {
  // A request that cannot start now is dropped, not queued; the callers clear their follow-up bit
  // either way.
  if (dlgactptr && dlgactptr->GetDlgState(talkeractor)) return;
  if (!(m_flags & DF_CONTROLLABLE) || m_Dead) return;
  if (!dlgactptr) return;
  dlgactptr->tempalign = 3;
  if (dlgactptr->GetDlgState(talkeractor)) return;
  dlgactptr->showtime = showtime;
  dlgactptr->StartDlg(dialogue);
}

void DolphCtrl::OnTouchGift(TRActor *owner, TRGift *gift) {
  VKBrickProps *t = gift->GetProps();
  if (taskmanp && t && t->IsDerivedFrom(TRGiftFactoryInstance.m_nType)) {
    const VKPropIntArray &tasks = static_cast<TRGiftProps *>(t)->m_tasknum;
    // Tasks are reported on every touch, even when the gift is already held or its power is not
    // learned.
    for (int32_t i = 0; i < tasks.m_nCount; i++) taskmanp->TaskDone(tasks.m_pArray[i], -1);
  }
  int code = gift->m_nCode;
  if (IsLearnCode(code)) {
    if (HasGift(code)) return;
    if (dlgactptr) {
      dlgactptr->changesound = 34;
      dlgactptr->showtime = 0;
      dlgactptr->StartDlg(kGiftDialog[code]);
    }
    GiveGift(code);
    StoreGifts();
  } else if (IsUseCode(code)) {
    if (!HasGift(code - 1)) return;
    // From here the duration counts calls of Interact(): an effect time of 20 at 30 frames per
    // second is 600.
    int frames = (int)(gift->m_EffectTime * vkActFrameRate);
    switch (code) {
      case 1:
        m_Health = m_HealthLimit;
        m_Poison = 0;
        m_HotWater = 0;
        ShowHealth(owner);
        break;
      case 3:
        owner->m_Invisible = frames;
        break;
      case 5:
        m_ExtraStrength = frames;
        break;
      case 7:
        m_Air = 200;
        ShowAir(owner);
        break;
      case 9:
        // A second gift during the effect must not save type 1 as the old one, or the sonar would
        // never change back.
        if (m_SonarType != 1) m_OldSonarType = m_SonarType;
        m_SonarType = 1;
        m_PowerSonar = frames;
        break;
    }
    // Only the first use explains itself and arms the follow-up bit; the gift is then marked as
    // held.
    if (!HasGift(code)) {
      StartGiftDialog(kGiftDialog[code], 3000);
      m_GiftDialogEnd |= kDialogEndBit[code];
      GiveGift(code);
      StoreGifts();
    }
  } else if (code == 10) {
    m_GiftMorph = 1;
  }
  GameTrace("player gift %d gifts 0x%x", code, (unsigned)m_Gifts);
}

void DolphCtrl::OnSonarGift(TRActor *, TRGift *gift) {
  int code = gift->m_nCode;
  if (!IsUseCode(code) || HasGift(code - 1) || !dlgactptr) return;
  dlgactptr->showtime = 0;
  dlgactptr->StartDlg(kHintDialog[code]);
}

// --- the interaction step ---------------------------------------------------------------

void DolphCtrl::Interact(TRActor *owner) {
  // Called for its side effect: it clears the carrying state if the model has been deleted.
  GetInMouth();
  // 1.-4. Invisibility and the surface pass of the skeleton model.
  if (owner->m_Invisible) {
    owner->m_Invisible--;
    if (!owner->m_Invisible && (m_GiftDialogEnd & 0x8)) {
      StartGiftDialog(10, 3000);
      m_GiftDialogEnd &= ~0x8;
    }
  }
  int32_t invisible = owner->m_Invisible;
  SetTransparency(m_pSkel, std::min((float)invisible / 60.0f, 0.7f));
  if (invisible) {
    m_pSkel->m_RenderSetting = m_pSkel->m_RenderSetting | VKRS_SORTED;
    m_pSkel->m_ExtRenderSetting = m_pSkel->m_ExtRenderSetting | VKERS_BACKCULL;
  } else {
    m_pSkel->m_RenderSetting = m_pSkel->m_RenderSetting & ~VKRS_SORTED;
    m_pSkel->m_ExtRenderSetting = m_pSkel->m_ExtRenderSetting & ~VKERS_BACKCULL;
  }
  if (owner->m_depth > -1.5f)
    m_pSkel->m_ExtRenderSetting = m_pSkel->m_ExtRenderSetting | VKERS_OVERWATER;
  else
    m_pSkel->m_ExtRenderSetting = m_pSkel->m_ExtRenderSetting & ~VKERS_OVERWATER;
  // 5.-7. The timed gift effects.
  m_pSkel->m_Mass = m_InitMass;
  if (m_ExtraStrength) {
    m_ExtraStrength--;
    // The mass is set anew from m_InitMass in each call, so the doubling cannot build up.
    m_pSkel->m_Mass = m_InitMass * 2;
    if (!m_ExtraStrength && (m_GiftDialogEnd & 0x20)) {
      StartGiftDialog(4, 3000);
      m_GiftDialogEnd &= ~0x20;
    }
  }
  if (m_PowerSonar) {
    m_PowerSonar--;
    if (!m_PowerSonar) {
      m_SonarType = m_OldSonarType;
      if (m_GiftDialogEnd & 0x200) {
        StartGiftDialog(16, 3000);
        m_GiftDialogEnd &= ~0x200;
      }
    }
  }
  // 8.-9. Displays, air, health, sonar.
  ShowGift(prop->m_idExStrengthIcon, 5, m_ExtraStrength, 120);
  // The icon stays opaque until 120 frames are left and then fades; at 60 its alpha is 0.5.
  ShowGift(prop->m_idPowerSonarIcon, 9, m_PowerSonar, 120);
  ShowStar(0, 4);
  ShowStar(2, 5);
  ShowStar(4, 6);
  ShowStar(6, 7);
  ShowStar(8, 8);
  // Air() goes before Health(), so health lost to lack of air leads to death and shows as pain in
  // the same frame.
  Air(owner);
  Health(owner);
  ShotSonar(owner);
  Dashboard();
  // 10.-12.
  if (owner->m_OnDie < 0) {
    Hurt(owner, 1, 0);
    owner->m_OnDie = 0;
  }
  // The counter shows speed per frame times 30 times 3.6, cut to a whole number: 0.1 gives 10.8
  // and shows 10.
  VKBase *counter = VKBase::GetObj(prop->m_idSpdCnt);
  if (counter && counter->IsDerivedFrom(VKCounter::Factory()->m_nType))
    static_cast<VKCounter *>(counter)->m_nValue = (float)(int32_t)(m_v.GetLength() * 30 * 3.6f);
  if (m_SCSoundCnt > 0) m_SCSoundCnt--;
  if (m_ACSoundCnt > 0) m_ACSoundCnt--;
}

// --- automatic collisions ---------------------------------------------------------------

int DolphCtrl::IsCharging() const {
  VKBrick *c = ColBrick(5);
  return c && (c->m_nFlags & VKF_ACTIVE) ? 1 : 0;
}

void DolphCtrl::OnAutoCollision(VKColiInfo *info, int side) {
  if ((m_flags & DF_SUSPENDED) || !info || !info->my || !info->other || !m_bActivated || !m_pSkel || !prop) return;
  TRActor *owner = Actor();
  if (!owner) return;
  VKColiSide &me = *info->my, &other = *info->other;
  // Harm from the other side's prim.
  if (other.prim && (other.prim->m_SensorGroup & 0x40000)) {
    float units = 1;
    if (other.prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType))
      units = static_cast<VKPrimSphere *>(other.prim)->damage;
    Hurt(owner, units, 0);
  }
  // A solid contact pushes the dolphin back.
  if (info->common_group & 0x202) {
    VKMovingPart *part = m_pSkel->GetMovingPart();
    int32_t group = info->common_group;
    // The approach speed along the contact normal, per frame. It is taken before SolveCollision()
    // handles the contact and later sets the volume of the bump.
    float v = ((other.speed - me.speed) * other.cnorm) * vkActFrameTime;
    part->SolveCollision(info, side, 0);
    VKColiInfo *found = nullptr;
    // The bump may have driven the dolphin into the static scene, so up to four scene contacts are
    // solved in turn. The last one stays in found.
    for (int i = 0; i < 4 && vkpGame && vkpGame->CheckColliAttacking(m_pSkel, 9, VKCOLI_SEARCH, 14); i++) {
      found = vkpGame->GetLastColiInfo();
      part->SetSpeed(found->attack.move * vkActFrameRate);
      part->StepInit();
      part->SolveCollision(found, 1, 0);
    }
    if ((group & 0x2) && m_nState != DS_CHARGE && found)
      part->SetSpeed(part->GetModelSpeed() + (found->sensor.cpos - found->attack.cpos) * 0.5f);
    m_flags |= DF_TAKESPEED;
    // A speed of 0.5 gives a volume of about 450. The counter, lowered in Interact(), keeps a
    // lasting contact from repeating the sound for 15 frames.
    if (m_ACSoundCnt == 0 && v > 0.2f) {
      PlayerSound(prop->m_idsAutoColli, std::min((int)(v * 0.9f * 1000), 1000));
      m_ACSoundCnt = 15;
    }
  }
  // The charge.
  if (info->common_group & 0x80000) {
    Vibrate(10, 0, 160, 0, 5);
    VKBrick *target = info->sensor.brick;
    if (!target) return;
    // The push points along the negative z axis, the dolphin's forward direction, with the length
    // of its speed. The target's reply decides whether the charge stops, goes still or runs on.
    const int32_t reply = TRSendCharge(target, owner->mtx.m_Value.vz * -m_v.GetLength(), owner, target);
    if (reply == TRCHRG_STOP || reply == TRCHRG_STOPLIMIT) {
      Stop(owner, true);
      if (reply == TRCHRG_STOPLIMIT && m_nChargeCnt >= 5) m_nChargeCnt = 4;
    } else if (reply == TRCHRG_STILL) {
      GoStill();
      m_nState = DS_REST;
    }
  }
}

// --- carrying ---------------------------------------------------------------------------

VKModel *DolphCtrl::GetInMouth() {
  VKModel *m = m_inMouth ? VKHandleGetAs<VKModel>(m_inMouth, VKModel::Factory()->m_nType) : nullptr;
  if (!m && m_inMouth) {
    // Deleted elsewhere: let go.
    m_inMouth = 0;
    m_inMouthCounter = 0;
    m_inMouthFlg = 0;
  }
  return m;
}

int DolphCtrl::GetInMouthCounter() { return GetInMouth() ? m_inMouthCounter : 0; }

// Returns 1 only when the mouth was empty. While something is carried, another model is refused
// and a null model just sets the counter.
int DolphCtrl::SetInMouth(VKModel *model, int counter) {
  if (m_Dead) return 0;
  if (GetInMouth()) {
    if (model) return 0;
    m_inMouthCounter = counter;
    return 0;
  }
  if (model && m_pSkel) {
    m_inMouth = VKHandleOf(model);
    // The local matrix is kept before the model leaves its parent and becomes a child of the
    // skeleton.
    m_inMouthMtx = model->mtx.m_Value;
    model->Remove();
    m_pSkel->AddChildLast(model);
    model->InvalidatePos(0);
  }
  m_inMouthCounter = counter;
  return 1;
}

VKVect DolphCtrl::GetMouth() const {
  VKVect a = BonePos(11), b = BonePos(13);
  // The weights add up to 1.05, so the point lies two thirds of the way from bone 11 to bone 13
  // and slightly farther from the origin: two bones at z 10 give 10.5.
  return a * 0.35f + b * 0.7f;
}
