// The player as the rest of the game reaches it (see player.h).
#include "GAME/player/player.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/trutil.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "VK/vkbrick.h"
#include "VK/vksstor.h"

// --- finding the player ------------------------------------------------------------------

TRActor *TRPlayerActor() {
  // The type test comes before the cast: a player brick that is not a creature answers null, so
  // callers need only one null check.
  return trZuvo && trZuvo->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(trZuvo) : nullptr;
}

DolphCtrl *TRPlayerMainAct() {
  // The act global can be set while its owner is some other brick, so both globals being set is
  // not enough; only the owner comparison proves that the two belong together.
  return trZuvo && trZuvoAct && trZuvoAct->GetOwner() == trZuvo ? trZuvoAct : nullptr;
}

VKBrick *TRPlayerModel() { return trZuvo ? trZuvo->GetFirstChild() : nullptr; }

bool TRPlayerInvisible() {
  TRActor *a = TRPlayerActor();
  // The field is a count, so two overlapping causes of invisibility (a value of 2) read the same
  // as one.
  return a && a->m_Invisible != 0;
}

// --- songs and gifts -----------------------------------------------------------------------

int32_t TRPlayerSongs() { return trZuvoAct ? trZuvoAct->m_SongsFriends : 0; }

void TRSetPlayerSongs(int32_t songs) {
  if (trZuvoAct) trZuvoAct->m_SongsFriends = songs;
}

void TRClearPlayerFollow() {
  // Only these three bits are cleared and the rest of the word stays: 0x01000007 becomes
  // 0x00000005.
  if (DolphCtrl *pl = trZuvoAct) pl->m_SongsFriends &= ~(int32_t)(2 | 0x1000000 | 0x2000000);
}

// Takes the act as a parameter instead of using trZuvoAct, so the songs of an act that is not the
// current player act can be stored too.
void TRStoreSongs(DolphCtrl *pl) {
  if (!pl) return;
  int32_t songs = pl->m_SongsFriends;
  // The size of 4 must match the int32_t whose address is passed here.
  vkStorage.Backup("Songs", 2, 4, &songs);
}

int32_t TRPlayerGifts() { return trZuvoAct ? trZuvoAct->m_Gifts : 0; }

void TRSetPlayerGifts(int32_t gifts) {
  if (trZuvoAct) trZuvoAct->m_Gifts = gifts;
}

bool TRPlayerNeedsGift(int32_t code) { return trZuvoAct && trZuvoAct->IsNeededGift(code); }
bool TRPlayerGiftActive(int32_t code) { return trZuvoAct && trZuvoAct->IsActiveGift(code); }
bool TRPlayerGiftAvailable(int32_t code) { return trZuvoAct && trZuvoAct->IsAvailableGift(code); }
bool TRPlayerActivated() { return trZuvoAct && trZuvoAct->m_bActivated; }

// --- its state ---------------------------------------------------------------------------

int32_t TRPlayerState() { return trZuvoAct ? trZuvoAct->m_nState : -1; }
bool TRPlayerCharging() { return trZuvoAct && trZuvoAct->m_nState == DS_CHARGE; }

VKVect TRPlayerSpeed() { return trZuvoAct ? trZuvoAct->m_v : VKVect{0, 0, 0, 0}; }

void TRSetPlayerSpeed(const VKVect &v) {
  if (trZuvoAct) trZuvoAct->m_v = v;
}

float TRPlayerMaxSpeedInfo() { return trZuvoAct ? trZuvoAct->m_maxspeedinfo : 0.0f; }
float TRPlayerHealth() { return trZuvoAct ? trZuvoAct->m_Health : 0.0f; }
float TRPlayerAir() { return trZuvoAct ? trZuvoAct->m_Air : 0.0f; }
bool TRPlayerDead() { return trZuvoAct && trZuvoAct->m_Dead; }
bool TRPlayerPowerSonar() { return trZuvoAct && trZuvoAct->m_PowerSonar; }
int32_t TRPlayerExtraStrength() { return trZuvoAct ? trZuvoAct->m_ExtraStrength : 0; }
float TRPlayerPoison() { return trZuvoAct ? trZuvoAct->m_Poison : 0.0f; }
bool TRPlayerControlled() { return trZuvoAct && trZuvoAct->Controllable(); }
int32_t TRPlayerAirFlag() { return trZuvoAct ? trZuvoAct->m_AirFlg : 0; }
float TRPlayerSideTurn() { return trZuvoAct ? trZuvoAct->m_rSideTurn : 0.0f; }
bool TRPlayerTuned() { return trZuvoAct && trZuvoAct->prop; }
bool TRPlayerNoSilhouette() { return trZuvoAct && trZuvoAct->prop && trZuvoAct->prop->m_bSS; }

int32_t TRPlayerSongSound(int32_t i) {
  DolphConfigProps *config = trZuvoAct ? trZuvoAct->prop : nullptr;
  // Both checks must come before the table, which takes addresses inside config and has four
  // entries. An index of 4 or -1 answers 0.
  if (!config || i < 0 || i > 3) return 0;
  // The order of the entries is the meaning of i, so callers depend on it. The table holds
  // addresses, and only the chosen id is read.
  const VKPropID *songs[4] = {&config->m_idsFishSong, &config->m_idsTurtleSong, &config->m_idsSharkSong,
                              &config->m_idsRaySong};
  return *songs[i];
}

VKSkeletonModel *TRPlayerSkeleton() { return trZuvoAct ? trZuvoAct->m_pSkel : nullptr; }

// --- what the rest of the game does to it ----------------------------------------------

void TRPlayerSwimAt(const VKVect &v) {
  if (!trZuvoAct) return;
  // Copied one component at a time, so the w of the speed keeps its value; TRSetPlayerSpeed
  // replaces the whole vector instead.
  trZuvoAct->m_v.x = v.x;
  trZuvoAct->m_v.y = v.y;
  trZuvoAct->m_v.z = v.z;
  trZuvoAct->m_nState = DS_SWIM;
  trZuvoAct->m_nState2 = 1;
}

void TRTeleportPlayer(const VKMatrix &where) {
  if (!trZuvo) return;
  // The argument is a reference and may be the player's own matrix or one that changes during the
  // steps below. The copy gives each step the same target.
  const VKMatrix target = where;
  trZuvo->mtx.m_Value = target;
  // Must follow the direct write to the matrix, as in the other places here that write a brick's
  // position.
  trZuvo->InvalidatePos(0);
  trZuvo->SetOldMatrixTree();
  if (trZuvoAct) {
    // The previous matrix becomes the target as well, so that comparing old and new place gives no
    // movement instead of the length of the jump.
    trZuvoAct->m_RealOldMatrix = target;
    trZuvoAct->m_RealOldSpeed = VKVect{0, 0, 0, 0};
  }
  // Kept outside the act's block: a creature brick gets its last position even while there is no
  // act.
  if (trZuvo->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActor *>(trZuvo)->m_LastPos = target.t;
  if (trZuvoAct) trZuvoAct->InitZuvoMoving(trZuvo);
  // Comes last because the camera takes its place from the player, which must already stand at the
  // target.
  TRPlayerCameraToTarget();
}

void TRPlayerStop() {
  if (!trZuvoAct) return;
  const VKVect zero{0, 0, 0, 0};
  // Only the motion vectors are cleared. The swimming state stays, so a charge is still a charge
  // afterwards.
  trZuvoAct->m_v = zero;
  trZuvoAct->m_Current = zero;
  trZuvoAct->m_Push = zero;
  trZuvoAct->m_OldCurr = zero;
}

void TRPlayerFreeSteering() {
  if (trZuvoAct) trZuvoAct->m_nNoDir = trZuvoAct->m_nNoDirSwim = 0;
}

void TRPlayerForce(float rate, const VKVect &direction, float angle, float strafe) {
  if (!trZuvoAct) return;
  trZuvoAct->m_ForceRate = rate;
  // The parameter is const and Normalize works in place, hence the copy. The length given by the
  // caller is lost: (3, 0, 4) becomes (0.6, 0, 0.8), and the strength comes from rate alone.
  VKVect dir = direction;
  dir.Normalize();
  dir.w = 0;
  trZuvoAct->m_ForceDir = dir;
  trZuvoAct->m_ForceAngle = angle;
  trZuvoAct->m_ForceStrafe = strafe;
}

void TRPlayerHotWater() {
  if (trZuvoAct) trZuvoAct->m_HotWater = 1;
}

void TRPlayerInvisibleLook(bool on) {
  if (!trZuvoAct) return;
  // The flag is inverted, as it forbids the look. It is widened to 64 bits before the complement;
  // a 32-bit unsigned complement would be extended with zeros and clear the flags above bit 31.
  if (on)
    trZuvoAct->m_flags &= ~(uint64_t)DF_NOINVISIBLE;
  else
    trZuvoAct->m_flags |= DF_NOINVISIBLE;
}

void TRPlayerCure(TRActor *owner, float units) {
  if (trZuvoAct) trZuvoAct->Cure(owner, units);
}

void TRPlayerHurt(TRActor *owner, float units, int force) {
  if (trZuvoAct) trZuvoAct->Hurt(owner, units, force);
}

void TRPlayerAirIncrease(TRActor *owner, float amount, int mode) {
  if (trZuvoAct) trZuvoAct->AirIncrease(owner, amount, mode);
}

// --- the player camera --------------------------------------------------------------------

bool TRIsPlayerCamera(VKBase *o) {
  // The null test has to stay first, since both later tests call through the pointer.
  return o && o->GetMainType() == VK_MAINTYPE_ACT && o->IsDerivedFrom(TRDaroderCamera::Factory()->m_nType);
}

void TRSetPlayerCamera(VKBase *camera) {
  // An object of another kind does not leave the old camera in place; it clears the global just as
  // null does.
  trZuvoCameraControl = TRIsPlayerCamera(camera) ? static_cast<TRDaroderCamera *>(camera) : nullptr;
}

// The first test keeps null from matching null: without a camera, asking about a null pointer
// answers false.
bool TRIsThePlayerCamera(VKBase *camera) { return trZuvoCameraControl && trZuvoCameraControl == camera; }
bool TRHasPlayerCamera() { return trZuvoCameraControl != nullptr; }

VKBrick *TRPlayerCameraBrick() { return trZuvoCameraControl ? trZuvoCameraControl->GetOwner() : nullptr; }

float TRPlayerCameraPosInflex() { return trZuvoCameraControl ? (float)trZuvoCameraControl->m_PosInflex : 0.0f; }
float TRPlayerCameraAngInflex() { return trZuvoCameraControl ? (float)trZuvoCameraControl->m_AngInflex : 0.0f; }

void TRSetPlayerCameraInflex(float pos, float ang) {
  if (!trZuvoCameraControl) return;
  trZuvoCameraControl->m_PosInflex = pos;
  trZuvoCameraControl->m_AngInflex = ang;
}

void TRPlayerCameraSearchPoints() {
  if (trZuvoCameraControl) trZuvoCameraControl->SearchCamDrawingPoints();
}

void TRPlayerCameraToTarget() {
  if (trZuvoCameraControl) trZuvoCameraControl->MoveToTarget(1.0f, 3.0f, 1.0f);
}

void TRPlayerCameraHold(const VKVect &pos) {
  TRDaroderCamera *cam = trZuvoCameraControl;
  if (!cam) return;
  // State and blocking are set as a pair, before the position, and TRPlayerCameraRelease puts both
  // back to 0.
  cam->m_State = 2;
  cam->m_Blocking = 1;
  VKVect at = pos;
  cam->SetPos(at, 1);
}

void TRPlayerCameraRelease() {
  TRDaroderCamera *cam = trZuvoCameraControl;
  if (!cam) return;
  cam->m_State = 0;
  cam->m_Blocking = 0;
}

void TRPlayerCameraPlace(const VKVect &pos, const VKMatrix &m) {
  if (!trZuvoCameraControl) return;
  // SetPos and SetRotation work on local copies, so the caller's values stay untouched whatever
  // the calls do with their arguments.
  VKVect at = pos;
  VKMatrix rot = m;
  trZuvoCameraControl->SetPos(at, 0);
  trZuvoCameraControl->SetRotation(rot);
}

bool TRSetCamPointDrawing(VKBase *o, int32_t drawing) {
  const int32_t type = TRCamDrawPoint::Factory()->m_nType;
  // A type number of 0 is refused before the derivation test. A true result means that o is a
  // drawing point, not that its value changed.
  if (!o || !type || !o->IsDerivedFrom(type)) return false;
  static_cast<TRCamDrawPoint *>(o)->m_Drawing = drawing;
  return true;
}
