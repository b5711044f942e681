// The ambient ray: an act on a container (its home) that moves the level's
// ray model and its impostor sprite. The ray rests at home watching the
// player, chases the player when the camera comes near, swims home when
// the player escapes, turns invisible or it hits an obstacle, hurts the
// player's body on touch and dies when anything else touches it.
//
// Headings are 32-bit integers, a whole turn being 2^32; differences wrap
// around and are read as signed values.
#pragma once
#include <cstdint>

#include "GAME/creatures/trfishmove.h"

#define TR_RAYMOVE_FIELDS(X) \
  X(VKPropID, m_ModelID, 0)  \
  X(VKPropID, m_SpriteID, 0)

#define TR_RAYMOVE_TEMPLATE_FIELDS(X)                                               \
  X(VKPropID, m_Die, 0)                /* die effect attached to the player */      \
  X(VKPropReal, m_Scale, 1.0f)                                                      \
  X(VKPropReal, m_Speed, 0.1f)                                                      \
  X(VKPropReal, m_RotSpeed, 0.01f)     /* turning step in radians */                \
  X(VKPropInt, m_Wait, 100)            /* frames of rest after coming home */       \
  X(VKPropReal, m_DeltaY, 0.0f)                                                     \
  X(VKPropReal, m_LODFarPlane, 50.0f)                                               \
  X(VKPropReal, m_FarPlane, 100.0f)                                                 \
  X(VKPropReal, m_Damage, 30.0f)                                                    \
  X(VKPropReal, m_RangeNear, 10.0f)    /* camera distance that starts a chase */    \
  X(VKPropReal, m_RangeFar, 50.0f)     /* player distance from home that ends it */ \
  X(VKPropID, m_DieSnd, 0)                                                          \
  X(VKPropID, m_StartSnd, 0)           /* played when a chase starts */

class TRRayMoveProps : public VKActProps {
 public:
  TR_RAYMOVE_FIELDS(VK_FIELD_DECLARE)
  TR_RAYMOVE_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  TRRayMoveProps();
};

// The integer heading of a direction in the x-z plane: 0 along +x, a
// quarter turn along +z.
int32_t TRHeading(const VKVect &d);

class TRRayMove : public VKAct {
 public:
  TR_RAYMOVE_FIELDS(VK_FIELD_DECLARE)
  VKBrick *m_Sector = nullptr;
  VK3dSprite *m_Sprite = nullptr;
  VKModel *m_Model = nullptr;
  float m_Farp = 0, m_LodFarp = 0;
  float m_RangeNear2 = 0, m_RangeFar2 = 0;
  int32_t m_Stat = -1;  // -1 not built, 0 sprite shown, 1 model shown
  int32_t m_WaitCnt = 0;
  int32_t m_phase = 0;  // 0 resting, 1 chasing, 2 going home
  int32_t m_iscolli = 0;  // steps of obstacle avoidance left
  int32_t m_CrtAng = 0;
  int32_t m_RotSpeed = 0;
  int32_t m_AngDir = 0;  // 1 the heading decreases, 0 it increases
  int32_t m_Steps = 0;   // turn acceleration
  VKBrick *m_Die = nullptr;
  bool m_Spent = false;  // its bricks were handed over for deletion

  ~TRRayMove() override;
  VKActFactory *GetActFactory() override;
  // Places the ray at home as a sprite (the model when near). Refused (the
  // act ends at once): no camera, model or sprite missing, marked for
  // deletion or of the wrong class, a model without animation act, and any
  // activation after the act deleted its bricks.
  void OnActivate() override;
  void Execute() override;
  // The ray's bricks deleted, the owner deactivated.
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

  int SetRender(float d2, TRRayMoveProps *props);
  void SwapSpr(bool toModels, TRRayMoveProps *props);
  // One step of turning and swimming along dir.
  void GenStep(VKVect *dir, bool near);

 private:
  const TRRayMoveProps &Props() const;
  TRClone Pair() const;
  void Face();
};

using TRRayMoveFactory = VKActFactoryOf<TRRayMove, TRRayMoveProps>;
extern TRRayMoveFactory TRRayMoveFactoryInstance;
