// The water splash: a short-lived brick whose TRSplash act raises a ring
// of small models along the outline of the disturbance (a stadium around
// two circles), adds a surface ripple and a fading foam model, plays a sound
// by the strength of the impact, and deletes its brick when every part has
// finished. The splash spawner clones a prototype brick carrying the act,
// places it at the impact point and hands the act the impact's geometry
// (the circles, the speed and the surface normal) before activating it.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "VK/vkact.h"
#include "VK/vkmath.h"

class VKMaterial;
class VKModel;

#define TR_SPLASH_FIELDS(X)              \
  X(VKPropInt, m_nMaxSplash, 10)         \
  X(VKPropInt, m_nStepNum, 20)           \
  X(VKPropReal, m_parabolaMax, 1.0f)     \
  X(VKPropReal, m_scaleEnd, 2.0f)        \
  X(VKPropReal, m_xScaleStart, 0.0f)     \
  X(VKPropReal, m_startRand, 0.1f)       \
  X(VKPropReal, m_angleRand, 0.4f)       \
  X(VKPropReal, m_alphaStartRand, 0.7f)  \
  X(VKPropReal, m_startStepNum, 1.0f)    \
  X(VKPropReal, m_exp, 2.0f)             \
  X(VKPropReal, m_minScaleSpeed, 1.0f)   \
  X(VKPropReal, m_maxScaleSpeed, 6.0f)   \
  X(VKPropReal, m_minSpeed, 0.3f)        \
  X(VKPropReal, m_maxSpeed, 1.5f)        \
  X(VKPropID, m_idMdl1, 0)               \
  X(VKPropID, m_idMdl2, 0)               \
  X(VKPropID, m_idMdl3, 0)               \
  X(VKPropID, m_idMdl4, 0)               \
  X(VKPropID, m_idMorphMdl, 0)           \
  X(VKPropInt, m_t1, 0)                  \
  X(VKPropInt, m_t2, 0)                  \
  X(VKPropInt, m_t3, 0)                  \
  X(VKPropInt, m_tEnd, 0)                \
  X(VKPropID, m_idTxtMdl, 0)             \
  X(VKPropInt, m_t4, 0)                  \
  X(VKPropInt, m_t5, 0)                  \
  X(VKPropInt, m_t6, 0)                  \
  X(VKPropID, m_Sound1, 0)               \
  X(VKPropID, m_Sound2, 0)               \
  X(VKPropID, m_Sound3, 0)

// One ring of the splash.
struct SplashDescriptor {
  VKModel *modelPtr = nullptr;
  float scaleIdx = 0;       // place in the growth table
  float scaleIdxSpeed = 0;  // table steps per frame
  float xzScale = 0;        // horizontal size
  float yScale = 0;         // height
  VKVect trans;             // place on the outline
  float angle = 0;          // orientation about y, radians
  VKMaterial *matPtr = nullptr;
  float transparency = 0;
  float transparencyStep = 0;   // per frame once fading; -1 when finished
  float transparencyStart = 0;  // growth progress at which fading starts
};

class TRSplash : public VKAct {
 public:
  TR_SPLASH_FIELDS(VK_FIELD_DECLARE)
  VKVect *m_scaleStep = nullptr;  // growth table (along the outline, height, progress)
  VKMatrix m_origMatrix;          // the first ring's local matrix as copied
  int32_t m_nDesc = 0;            // rings placed on the outline
  int32_t m_nMovingDesc = 0;      // rings still growing or fading
  SplashDescriptor *m_pDesc = nullptr;
  VKBrick *m_pBrick = nullptr;  // ripple prototype (null when none or over)
  int32_t m_cnt = 0;            // frames executed since activation
  int32_t m_i = 0;              // ripple stage: 0 waiting, 1 shown, 2 over
  int32_t m_end = 0;            // finished parts: 1 rings, 2 ripple, 4 foam
  int32_t m_tMor[4] = {};
  VKBrick *m_pTxt = nullptr;       // foam prototype (null when none or over)
  VKBrick *m_pTxtClone = nullptr;  // the foam
  VKMaterial *m_pMat = nullptr;    // the foam's animated material
  float m_tra = 0, m_traStep = 0;
  float m_RingScale = 0;
  VKBrick *m_pTxtCloneZld[3] = {};  // the first holds the ripple
  float m_r1 = 0;   // first circle: radius and centre
  VKVect m_circle1;
  float m_r2 = 0;   // second circle
  VKVect m_circle2;
  VKVect m_speed;   // impact speed (rescaled at activation)
  VKVect m_normal;  // the water surface's normal

  TRSplash();
  ~TRSplash() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  // The growth table.
  void SetScale();
  // Places the rings on the outline and gives them their growth; the
  // rescaled impact speed's length.
  float SetSplashDescriptor();
  void InitRings();
  // One frame of one ring.
  void ActivateAndStep(SplashDescriptor *e);
  // Prepares a ripple brick: its first child's own mesh and material copy,
  // its first act (a texture animation) driving that copy at the rate.
  static void MakeZld(VKBrick *b, float rate);

 private:
  int32_t m_nRings = 0;  // ring bricks made at activation
  void Free();
  // A clone of the prototype under the world root at the splash's place
  // lifted by dy, scaled by s.
  VKBrick *CloneAt(VKBrick *proto, float s, float dy);
};

class TRSplashProps : public VKActProps {
 public:
  TR_SPLASH_FIELDS(VK_FIELD_DECLARE)
  TRSplashProps();
};

using TRSplashFactory = VKActFactoryOf<TRSplash, TRSplashProps>;
extern TRSplashFactory TRSplashFactoryInstance;

// A fixed table of short-lived effect bricks (the player's surface
// ripples): at most m_len live at once; a brick whose first act has stopped
// is flagged for deletion when its slot is reused or cleaned up.
class TRMorphManager {
 public:
  int32_t m_len = 0;              // capacity
  int32_t m_n = 0;                // occupied slots
  VKBrick **m_pBrick = nullptr;   // m_len slots, null when free

  TRMorphManager() = default;
  ~TRMorphManager() { Close(); }
  TRMorphManager(const TRMorphManager &) = delete;
  TRMorphManager &operator=(const TRMorphManager &) = delete;

  // Forgets everything, then n empty slots.
  void Init(int n);
  // Takes b into the first free or finished slot (a finished brick there is
  // flagged for deletion); 0 when every slot is busy (b is not stored).
  int Add(VKBrick *b);
  // Flags and drops the finished bricks; the count left.
  int Actualize();
  // Empties the manager.
  void Close();
};
