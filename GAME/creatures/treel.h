// The eel boss: TREelAct, the chase set piece on the eel's creature brick
// (TRActor), and TREelAnim, the swim cycle and body bend on its skinned
// model.
//
// The player flees along up to three guide paths with the same number of
// points; the eel follows behind them, a chase camera carrier rides behind
// and above it, and from its 41st chase frame on it charges up (67 frames)
// and fires lightning bolts at where it predicts the player will be, or at
// a hanging falling rock ahead of a fast player. Within reach it grabs the
// player, pulls it into its mouth and zaps it with damage that doubles with
// every finished bolt sequence. Only the power sonar and falling rocks hurt
// it (its message handler TREelHnd).
//
// Guide paths: path 0 ("m_idChasePth") must have at least two points;
// paths 1 and 2 are read with path 0's point count and used only when they
// have at least that many points (the first that has fewer ends the list).
// The points are read once, at activation, as the paths hold them (world
// positions).
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKSkeletonModel;

// One segment of a guide path.
struct DirLenInfo {
  float len = 0;  // length
  VKVect dir;     // unit direction from its first point to its second
};

// The segment of a path nearest to the player.
struct MinInfo {
  int32_t node = 0;  // segment index
  float d2 = 0;      // squared distance from the segment's line
  float t = 0;       // distance of the foot point from the segment's first point
};

class TREelActProps;
class TREelAnim;

class TREelAct : public VKAct {
 public:
  VKPropID m_ShotOnWall;  // wall-hit effect template
  VKVect m_vZuvo;         // the player's last step
  float m_speedT = 0;     // smoothed player speed
  float m_cosaT = 1;      // smoothed flee ratio 0..1
  int32_t m_Charge = 0;   // 0 chasing; from 1 on holding the player (counts the zaps)
  float m_camx = 0;       // sideways camera offset
  int32_t m_zone = 3;     // flee class 0..3 (3: not fleeing)
  int32_t m_shot = 0;     // charge-up counter, 0 idle
  int32_t m_tick = 0;     // chase frames
  int32_t m_ltnum = 0;    // bolt frames (children of the lightning template)
  int32_t m_ltcnt = -1;   // bolt frame shown, -1 none
  int32_t m_fartick = -1; // frames until the fired bolt arrives (0 arrival)
  VKVect m_vShotTarget;
  VKVect m_vNose;         // the head (bone 7)
  VKVect m_vP;            // the eel at the start of the frame
  VKHandle m_pLt = 0;     // the eel's own copy of the lightning template
  VKHandle m_Path[3] = {0, 0, 0};
  std::vector<DirLenInfo> m_pDirInfo;  // m_nPath blocks of m_PntNum segments
  std::vector<VKVect> m_Points;        // m_nPath blocks of m_PntNum + 1 points
  MinInfo m_MinInfo[3];
  int32_t m_nPath = 0;
  int32_t m_PntNum = 0;   // segments per path
  float m_PathLength = 0; // mean summed length of a path
  float m_4m = 0;         // the eel's full lag along the path
  float m_40m = 0;        // camera look-ahead along the path
  int32_t m_CurPath = 0;
  int32_t m_CurNode = -1;
  int32_t m_NoForce = 0;  // raised for a frame spent on a switch segment

  TREelAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  void Move(TRActor *actor);
  void Shot();
  void Lightning();
  // Switches the light "m_idZLamp": on with the level as its colour for an
  // intensity above 0, else off.
  void HandleZLamp(float intensity, float level);
  // Hit flash on the light below the actor's model while it is in pain
  // (the frame step does not call it).
  void Pain(TRActor *actor);

  // --- guide paths
  // Builds the segment table; 0 (with a trace line) when path 0 is missing
  // or has fewer than two points.
  int InitDirLen();
  void CloseDirLen();
  void TROnPath2(int path, const VKVect &p);
  float GetT(const VKVect &p);
  void GetPathParams(int path, const VKVect &p, const VKVect &v, float &t, float &d2, float &vt);
  void GetPos(int path, int node, float t, VKVect &out);
  void GetPos2(int path, int node, float t, VKVect &out);
  void GetPos3(int path, int node, float t, VKVect &out);
  void Middway3(TRActor *actor, const VKVect &B, const VKVect &P);
  const DirLenInfo &Seg(int path, int node) const { return m_pDirInfo[(size_t)(path * m_PntNum + node)]; }
  const VKVect &Point(int path, int i) const { return m_Points[(size_t)(path * (m_PntNum + 1) + i)]; }

  // --- chase camera
  void InitMovModCamera();
  void HandleMovModCamera(const VKVect &target);

 private:
  const TREelActProps &Props();
  TRActor *Actor();
  TREelAnim *Anim(TRActor *actor);
  VKBrick *Lt();
  // The head: bone 7 of the eel's skeleton in the world.
  VKVect Nose(TRActor *actor);
  int32_t m_Running = 0;  // activation finished
};

#define TR_EEL_FIELDS(X)               \
  X(VKPropReal, m_FollowDist, 5.0f)    \
  X(VKPropReal, m_Speed, 0.3f)         \
  X(VKPropReal, m_TurnSpeed, 0.3f)     \
  X(VKPropReal, m_ShotDamage, 1.0f)    \
  X(VKPropID, m_OnZuvoHit, 0)          \
  X(VKPropID, m_OnRecharge, 0)         \
  X(VKPropID, m_idShotSnd, 0)          \
  X(VKPropID, m_idChrgSnd, 0)          \
  X(VKPropID, m_idLightning, 0)        \
  X(VKPropID, m_idZLamp, 0)            \
  X(VKPropID, m_OnBeginChase, 0)       \
  X(VKPropID, m_idCry, 0)              \
  X(VKPropID, m_idPain, 0)             \
  X(VKPropID, m_idChaseCam, 0)         \
  X(VKPropID, m_idChasePth, 0)         \
  X(VKPropID, m_idChasePth2, 0)        \
  X(VKPropID, m_idChasePth3, 0)        \
  X(VKPropReal, m_ChaseCamBase, -3.5f) \
  X(VKPropReal, m_ChaseCamMul, 0.3f)

// After "m_idPath" (not loaded).
#define TR_EEL_FIELDS2(X)                 \
  X(VKPropReal, m_ForcingRate, 0.2f)      \
  X(VKPropAngle, m_ForcingAng, 0.523599f) \
  X(VKPropReal, m_ForcingStrafe, 0.0f)    \
  X(VKPropReal, m_EelBackward, 0.004f)    \
  X(VKPropReal, m_CamForward, 0.04f)      \
  X(VKPropReal, m_SphereRadWithin, 25.0f) \
  X(VKPropInt, m_ShotFrameLate, 15)       \
  X(VKPropReal, m_ShotPrecision, 0.5f)    \
  X(VKPropReal, m_ShotNearing, 0.5f)

class TREelActProps : public VKActProps {
 public:
  TR_EEL_FIELDS(VK_FIELD_DECLARE)
  VKPropID m_idPath;  // not loaded
  TR_EEL_FIELDS2(VK_FIELD_DECLARE)
  VKPropID m_ShotOnWall;
  VKPropReal m_ChargeDist;
  TREelActProps();
};

// The eel actor's message handler: 'OFFS' moves it, 'DAMG' is swallowed,
// 'ROCK' and the power sonar hurt it (0); other codes -1.
int32_t TREelHnd(VKBrick *brick, int32_t code, float *args);

// A difference of angles folded once into -pi..pi.
float LimitAng(float a);

// The swim cycle's settings: kind, name, default.
#define TR_EELANIM_FIELDS(X)                  \
  X(VKPropInt, m_nFrames, 0)                  \
  X(VKPropReal, m_rSpeed0, 1.0f)              \
  X(VKPropReal, m_rSpeedD, 3.0f)              \
  X(VKPropReal, m_BoneLength, 0.2f)           \
  X(VKPropInt, m_ChargMorphStep, 5)           \
  X(VKPropReal, m_ChargMorphDist, 2.0f)       \
  X(VKPropInt, m_SonaredMorphStep, 5)         \
  X(VKPropReal, m_SonaredMorph, 0.03f)        \
  X(VKPropAngle, m_MaxTurnAngle, 0.523599f)   \
  X(VKPropReal, m_rOralspeed, 0.1f)           \
  X(VKPropAngle, m_rMaxOral, 0.392699f)       \
  X(VKPropReal, m_BendFactor, 1.0f)

class TREelAnim : public VKAct {
 public:
  TR_EELANIM_FIELDS(VK_FIELD_DECLARE)
  float m_rOralbon = 0;  // jaw phase: the jaw opens m_rMaxOral x |1 - m_rOralbon|
  float m_speed = 0;              // swim-cycle speed, written by the eel
  float m_bendx = 0, m_bendy = 0; // body bend, written by the eel
  float m_rTime = 0;              // frame of the swim cycle
  VKSkeletonModel *m_pSkel = nullptr;
  std::vector<VKVect> m_PathPoints;  // m_PATHPOINTS_MAX + 1 points along the body
  int32_t m_PATHPOINTS_MAX = 10;
  std::vector<VKVect> m_ChargOffset;
  int32_t m_ChargMo = 0;
  int32_t m_SonaredMo = 0;

  TREelAnim();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  // The charge and sonar dents (nothing reads them yet).
  void Charged(VKVect centre, VKVect dir);
  void Charg_slow();
  void Sonared();
};

class TREelAnimProps : public VKActProps {
 public:
  TR_EELANIM_FIELDS(VK_FIELD_DECLARE)
  TREelAnimProps();
};

using TREelActFactory = VKActFactoryOf<TREelAct, TREelActProps>;
using TREelAnimFactory = VKActFactoryOf<TREelAnim, TREelAnimProps>;
extern TREelActFactory TREelActFactoryInstance;
extern TREelAnimFactory TREelAnimFactoryInstance;
