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

class TRRayMoveProps : public VKActProps {
 public:
  VKPropID m_SpriteID;
  VKPropID m_ModelID;
  VKPropID m_Die;       // die effect attached to the player
  VKPropID m_DieSnd;
  VKPropID m_StartSnd;  // played when a chase starts
  VKPropReal m_Scale;
  VKPropReal m_Speed;
  VKPropReal m_RotSpeed;  // turning step in radians
  VKPropInt m_Wait;       // frames of rest after coming home
  VKPropReal m_DeltaY;
  VKPropReal m_LODFarPlane;
  VKPropReal m_FarPlane;
  VKPropReal m_Damage;
  VKPropReal m_RangeNear;  // camera distance that starts a chase
  VKPropReal m_RangeFar;   // player distance from home that ends it
  TRRayMoveProps();
};

// The integer heading of a direction in the x-z plane: 0 along +x, a
// quarter turn along +z.
int32_t TRHeading(const VKVect &d);

class TRRayMove : public VKAct {
 public:
  VKPropID m_SpriteID;
  VKPropID m_ModelID;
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
