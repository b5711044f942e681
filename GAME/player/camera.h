// The player camera and its helpers:
//  - TRDaroderCamera, the act on the level's camera brick that follows the
//    player: it picks a mode every frame (0 follow behind, 1 remote leash,
//    2 fixed camera point, 3 surface view, 4 hanging), eases the camera's
//    position and orientation toward the mode's aim, keeps it out of walls
//    with a swept sphere and sets the creation lengths of the camera's cone
//    creators. While active it is published in trZuvoCameraControl;
//  - TRCamDrawPoint, a brick offering a fixed camera position near it;
//  - TRSetCreationLen, an act setting the cone creators' lengths from the
//    water level at the camera;
//  - TRShakeDolphCam, an act shaking the player camera vertically.
#pragma once
#include <cstdint>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"
#include "VK/vkquat.h"

class VKCamera;
class VKPrim;

// The player camera's properties: X(kind, name, default), in registration
// order. Rates are easing factors per 1/30 s; offsets are in the target's
// axes.
#define TR_DAROCAM_FIELDS(X)                   \
  X(VKPropID, m_idTarget, 0)                   \
  X(VKPropID, m_idEnemy, 0)                    \
  X(VKPropID, m_idsStateChange, 0)             \
  X(VKPropReal, m_PosInflex, 0.18f)            \
  X(VKPropReal, m_AngInflex, 0.18f)            \
  X(VKPropReal, m_EnemyInflex, 0.36f)          \
  X(VKPropReal, m_Distance, 6.2f)              \
  X(VKPropReal, m_Height, 0.8f)                \
  X(VKPropReal, m_Side, 0.0f)                  \
  X(VKPropReal, m_ViewHeight, 0.8f)            \
  X(VKPropReal, m_MaxAccel, 0.2f)              \
  X(VKPropReal, m_MinTgtDist, 1.0f)            \
  X(VKPropReal, m_AboveWater, 8.0f)            \
  X(VKPropReal, m_AboveW_TWF, 0.0f)            \
  X(VKPropReal, m_TopDistance, 7.0f)           \
  X(VKPropReal, m_TopFollowMin, 3.0f)          \
  X(VKPropReal, m_TopFollowMax, 5.0f)          \
  X(VKPropReal, m_LookAtRatio, 0.7f)           \
  X(VKPropSet, m_AvoidCamera, 5)               \
  X(VKPropReal, m_RemPosInflex, 0.14f)         \
  X(VKPropReal, m_RemAngInflex, 0.22f)         \
  X(VKPropReal, m_OverridedRemDistance, 4.0f)  \
  X(VKPropReal, m_RemHeight, 1.5f)             \
  X(VKPropReal, m_RemSide, 0.0f)               \
  X(VKPropReal, m_RemViewHeight, 0.8f)

// The camera modes (values of the effective mode).
enum : int32_t {
  TRCAM_FOLLOW = 0,
  TRCAM_REMOTE = 1,
  TRCAM_FIXED = 2,
  TRCAM_SURFACE = 3,
  TRCAM_HANGING = 4,
};

// The camera button's hold time that separates a tap (mode 0 <-> 1) from a
// hold (surface view), in seconds.
constexpr float TRCAM_HOLD = 0.6001234f;

class TRDaroderCameraProps : public VKActProps {
 public:
  TR_DAROCAM_FIELDS(VK_FIELD_DECLARE)
  TRDaroderCameraProps();
};

class TRDaroderCamera : public VKAct {
 public:
  TR_DAROCAM_FIELDS(VK_FIELD_DECLARE)

  VKHandleRef<VKBrick> m_pTarget;  // the target found this frame (not owned)
  VKVect m_MyPos;                // the eased position before the pull-in
  VKVect m_OldDPos;              // last frame's follow point
  VKVect m_OldFPos;              // last frame's target position
  VKVect m_OldDDir;              // last frame's target heading
  VKVect m_OldCPos;              // last frame's aim; the leash anchor in mode 1
  VKQuaternion m_MyAng;          // the eased orientation
  int32_t m_State = 0;           // the stored mode
  int32_t m_Blocking = 0;        // not 0: no button, camera points or surface view
  int32_t m_TempStateFix = 0;    // not 0: mode 2 while set
  int32_t m_OldTempState = 0;    // last frame's effective mode
  int32_t m_OldColli = 0;        // last frame's wall hits
  float m_LastSpeed = 0;         // last frame's step per 1/30 s
  float m_LastRate = 1;          // the look-at blend weight
  float m_LastPressed = 0;       // seconds the camera button is held
  VKVect m_TempOffset;           // added to the drawn position for one frame
  int32_t m_DrawPointNum = 0;
  int32_t *m_idDrawPoints = nullptr;  // the level's camera points (owned)
  float m_PanoramaX = 0, m_PanoramaY = 0;  // look-around pitch and yaw

  TRDaroderCamera();
  ~TRDaroderCamera() override;
  TRDaroderCamera(const TRDaroderCamera &) = delete;
  TRDaroderCamera &operator=(const TRDaroderCamera &) = delete;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBackup() override;

  // The stored mode and the freeze of the automatic choices.
  void SetState(int state, int blocking);
  int GetState() const { return m_State; }
  // Not 0 holds the camera in mode 2.
  void TempStateFix(int on);
  // Places the camera; look not 0 then turns it to the target.
  void SetPos(VKVect &pos, int look);
  void GetPos(VKVect &out) const;
  // The orientation from m's rotation part.
  void SetRotation(VKMatrix &m);
  // An offset added to the drawn position for the next frame only.
  void SetTempOffset(VKVect &v);
  // The brick kept in view behind the target (null: none).
  void SetEnemy(VKBrick *b);
  VKBrick *GetEnemy() const;
  // Places the camera at once at the follow offset scaled by the factors.
  void MoveToTarget(float heightFactor, float distanceFactor, float sideFactor);
  // The same placement for a given target matrix, written into m.
  void CalcRelPos(VKMatrix &m, float heightFactor, float distanceFactor, float sideFactor);
  // Turns the camera to look at the target's look point.
  void LookAtTarget();
  // Whether the camera sphere swept from from to to hits anything (the
  // game's collision record then holds the hit time); shrink not 0 shortens
  // the sweep at both ends.
  int CheckCameraMoving(VKVect &from, VKVect &to, int shrink);
  // Lists the level's camera points from the world templates.
  void SearchCamDrawingPoints();

  const TRDaroderCameraProps &Props() const;

 private:
  // The target brick (null: none), stored in m_pTarget.
  VKBrick *FindTarget();
  // The camera placement for the target matrix tm.
  void RelPos(const VKMatrix &tm, float hf, float df, float sf, VKVect &pos, VKQuaternion &ang) const;
  // Writes m_MyAng and the drawn position into the camera brick.
  void WriteMatrix(const VKVect &drawn);
};

using TRDaroderCameraFactory = VKActFactoryOf<TRDaroderCamera, TRDaroderCameraProps>;
extern TRDaroderCameraFactory TRDaroderCameraFactoryInstance;

// The active player camera (null while none).
extern TRDaroderCamera *trZuvoCameraControl;

// --- camera points ----------------------------------------------------------------

#define TR_CAMDRAWPOINT_FIELDS(X)     \
  X(VKPropReal, m_Range, 1.0f)        \
  X(VKPropInt, m_Drawing, 1)          \
  X(VKPropInt, m_FixViewAngle, 0)     \
  X(VKPropReal, m_OffsetX, 0.0f)      \
  X(VKPropReal, m_OffsetY, 0.0f)      \
  X(VKPropReal, m_OffsetZ, 0.0f)      \
  X(VKPropVect, m_ViewOffset, VKVect{}) \
  X(VKPropReal, m_MaxIdleTime, 0.0f)

class TRCamDrawPointProps : public VKBrickProps {
 public:
  TR_CAMDRAWPOINT_FIELDS(VK_FIELD_DECLARE)
  TRCamDrawPointProps();
};

class TRCamDrawPoint : public VKStdBrick {
 public:
  TR_CAMDRAWPOINT_FIELDS(VK_FIELD_DECLARE)
  float m_idletime = 0;  // seconds the player has been in range

  TRCamDrawPoint();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

// --- creation lengths ----------------------------------------------------------------

// Sets the creation lengths of the camera's active cone creators from the
// fog ends and the camera's far plane and water level (null: nothing).
void SetCreationLen(VKCamera *camera);

class TRSetCreationLen : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

using TRSetCreationLenFactory = VKActFactoryOf<TRSetCreationLen, VKActProps>;
extern TRSetCreationLenFactory TRSetCreationLenFactoryInstance;

// --- camera shake ----------------------------------------------------------------------

#define TR_SHAKECAM_FIELDS(X)     \
  X(VKPropID, m_idDolphCam, 0)    \
  X(VKPropInt, m_Loop, 4)         \
  X(VKPropInt, m_Period, 4)       \
  X(VKPropReal, m_Ampl, 1.0f)     \
  X(VKPropID, m_idSound, 0)

class TRShakeDolphCamProps : public VKActProps {
 public:
  TR_SHAKECAM_FIELDS(VK_FIELD_DECLARE)
  TRShakeDolphCamProps();
};

class TRShakeDolphCam : public VKAct {
 public:
  TR_SHAKECAM_FIELDS(VK_FIELD_DECLARE)
  int32_t m_tick = 0;                      // executed frames since activation
  TRDaroderCamera *m_pDolCam = nullptr;    // the camera found this frame

  TRShakeDolphCam();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

using TRShakeDolphCamFactory = VKActFactoryOf<TRShakeDolphCam, TRShakeDolphCamProps>;
extern TRShakeDolphCamFactory TRShakeDolphCamFactoryInstance;

// The player camera control act of the level (the world act sets it); null
// while there is none.
extern TRDaroderCamera *trZuvoCameraControl;
