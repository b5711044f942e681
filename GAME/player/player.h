// The player as the rest of the game reaches it: the dolphin's brick and its
// control act, what the rooms below the player's own read of its state and
// the few things they do to it, and the player camera. This is the one
// header of GAME/player/ that those rooms include; GAME/player/ctrl.h (the
// control act itself) and GAME/player/camera.h stay with the code that uses
// the act or the camera as a whole.
//
// Every function here stands for one read or step of the act or camera
// global it names. Without that global (no player act: trZuvoAct null; no
// player camera: trZuvoCameraControl null) a read answers the value its
// comment gives and a step does nothing.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKBase;
class VKBrick;
class VKModel;
class VKSkeletonModel;
class TRActor;
class DolphCtrl;

// The player brick; null while the level has none.
extern VKBrick *trZuvo;

// The live player act: the dolphin act of the player brick (its main act)
// once that is active, before it the newest dolphin act built; an automatic
// dolphin gives it back when it is activated. Null while there is none.
extern DolphCtrl *trZuvoAct;

// --- finding the player ------------------------------------------------------------------
//
// The one way the rooms below ask for the player: the brick is trZuvo (its
// place, its id, the messages it takes), everything else goes through the
// functions of this header, which answer their "no player" value when there
// is none. A brick or act read before a message or a step may be gone
// after it: ask again rather than keep it.

// The player brick as a creature brick, or null: no player brick, or one
// that is no creature.
TRActor *TRPlayerActor();
// The player act when it is the act of the player brick (both globals set,
// the act's owner the brick), or null.
DolphCtrl *TRPlayerMainAct();
// The player brick's first child (the dolphin's model), or null.
VKBrick *TRPlayerModel();
// Whether the player creature brick is invisible (its invisibility count
// not 0); false without a player creature brick.
bool TRPlayerInvisible();

// --- what the player carries: songs and gifts -----------------------------------------

// The songs word (story progress, friends, followers); 0 without an act.
int32_t TRPlayerSongs();
void TRSetPlayerSongs(int32_t songs);
// Clears the bits of the songs word that say a school follows the player.
void TRClearPlayerFollow();
// Stores the act's songs word as "Songs" in the static storage (nothing
// for a null act).
void TRStoreSongs(DolphCtrl *pl);
// The gifts word; 0 without an act.
int32_t TRPlayerGifts();
void TRSetPlayerGifts(int32_t gifts);
// The act's gift tests of a gift code (all false without an act), and
// whether it has come to life (its first activation ran).
bool TRPlayerNeedsGift(int32_t code);
bool TRPlayerGiftActive(int32_t code);
bool TRPlayerGiftAvailable(int32_t code);
bool TRPlayerActivated();

// --- its state ---------------------------------------------------------------------------

// The act's swimming state (m_nState: 0 rest, 1 swim, 2 charge ...); -1
// without an act. Whether that state is the charge.
int32_t TRPlayerState();
bool TRPlayerCharging();
// The speed (world units per 1/30 s); zero without an act.
VKVect TRPlayerSpeed();
void TRSetPlayerSpeed(const VKVect &v);
// The act's own top speed as it last measured it; 0 without an act.
float TRPlayerMaxSpeedInfo();
// Health and air (0 to 100); 0 without an act.
float TRPlayerHealth();
float TRPlayerAir();
// Whether the player is dead, holds the power sonar, has its extra
// strength, and the poison it has taken (0 without an act).
bool TRPlayerDead();
bool TRPlayerPowerSonar();
int32_t TRPlayerExtraStrength();
float TRPlayerPoison();
// Bit 1 of the act's flags: the player has control (the dialogue's test).
bool TRPlayerControlled();
// 1 while the dolphin is at the surface, breathing (the act's air flag).
int32_t TRPlayerAirFlag();
// The sideways turn of the body (its steering), 0 without an act.
float TRPlayerSideTurn();
// Whether the act has its tuning brick; whether that tuning asks for no
// silhouette (false without one).
bool TRPlayerTuned();
bool TRPlayerNoSilhouette();
// The sound template id of the player's tuning song i (0 fish, 1 turtle,
// 2 shark, 3 ray); 0 without an act or tuning, or for another i.
int32_t TRPlayerSongSound(int32_t i);
// The player's skinned model; null without an act.
VKSkeletonModel *TRPlayerSkeleton();

// --- what the rest of the game does to it ----------------------------------------------

// Swims on at speed v: the swimming state, the dive flag of the swim set.
void TRPlayerSwimAt(const VKVect &v);
// Moves the player brick to `target` and makes that its resting place: the
// act's previous matrix and speed, the creature's last position, its
// moving part, then the camera to its target.
void TRTeleportPlayer(const VKMatrix &target);
// Stops the speed, the current, the push and the last current.
void TRPlayerStop();
// Frees the steering that a current locked.
void TRPlayerFreeSteering();
// A forced drift: rate, direction (normalised here), turn and strafe.
void TRPlayerForce(float rate, const VKVect &dir, float angle, float strafe);
// Marks the water hot (the poison's burning look).
void TRPlayerHotWater();
// Keeps the look of invisibility off (on: false) or lets it come back.
void TRPlayerInvisibleLook(bool on);
// Health and air changes of a creature brick the act steers.
void TRPlayerCure(TRActor *owner, float units);
void TRPlayerHurt(TRActor *owner, float units, int force);
void TRPlayerAirIncrease(TRActor *owner, float amount, int mode);

// --- the player camera --------------------------------------------------------------------

// Whether o is a player camera control act; the world act makes such an
// act the camera of the level.
bool TRIsPlayerCamera(VKBase *o);
// Makes the act the player camera (null: none).
void TRSetPlayerCamera(VKBase *camera);
// Whether the act is the player camera; whether there is one.
bool TRIsThePlayerCamera(VKBase *camera);
bool TRHasPlayerCamera();
// The camera brick the player camera moves; null without one.
VKBrick *TRPlayerCameraBrick();
// The camera's position and angle inflexions (how fast it follows); the
// reads answer 0 without a camera.
float TRPlayerCameraPosInflex();
float TRPlayerCameraAngInflex();
void TRSetPlayerCameraInflex(float pos, float ang);
// Looks for the camera's drawing points again.
void TRPlayerCameraSearchPoints();
// The camera to its target behind the player at once.
void TRPlayerCameraToTarget();
// The camera held still at pos (blocked, in its hold state), and released.
void TRPlayerCameraHold(const VKVect &pos);
void TRPlayerCameraRelease();
// The camera placed at pos with the rotation of m (no smoothing).
void TRPlayerCameraPlace(const VKVect &pos, const VKMatrix &m);
// Switches a camera drawing point on or off; false when o is none.
bool TRSetCamPointDrawing(VKBase *o, int32_t drawing);
