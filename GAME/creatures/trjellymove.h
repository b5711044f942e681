// The ambient jellyfish: an act on a sector that turns one jellyfish model
// and one impostor sprite of the level into clones spread over a grid of
// the sector's box. Each one rises and sinks in legs of its own, drifting
// around its home; a touched jellyfish dies (the player may be hurt, a die
// effect is attached to the player). Dead ones are back at the next
// activation.
#pragma once
#include <cstdint>
#include <vector>

#include "GAME/creatures/trfishmove.h"

class VKSector;

class TRJellyMoveProps : public VKActProps {
 public:
  VKPropID m_SpriteID;
  VKPropID m_ModelID;
  VKPropInt m_numClones;
  VKPropID m_Die;      // die effect attached to the player
  VKPropID m_DieSnd;
  VKPropReal m_Scale;  // smallest scale
  VKPropReal m_ScaleAmpl;
  VKPropReal m_StepUp, m_StepDown;  // mean rising and sinking speeds
  VKPropReal m_AmplHoriz;
  VKPropReal m_DeltaY;
  VKPropReal m_LODFarPlane;
  VKPropReal m_FarPlane;
  VKPropReal m_Damage;
  TRJellyMoveProps();
};

class TRJellyMove : public VKAct {
 public:
  VKPropID m_SpriteID;
  VKPropID m_ModelID;
  VKSector *m_Sector = nullptr;
  VK3dSprite *m_Sprite = nullptr;
  VKModel *m_Model = nullptr;
  float m_Farp = 0, m_LodFarp = 0;
  std::vector<TRClone> m_Clones;
  bool m_Stat = false;  // models shown
  VKBrick *m_Die = nullptr;

  ~TRJellyMove() override;
  VKActFactory *GetActFactory() override;
  // Builds the jellyfish as sprites (models when near). Refused data (no
  // camera, owner no sector, model or sprite missing, of the wrong class or
  // without template, model without animation act, a rising or sinking
  // speed of 0) switches the act off at once.
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
  // The death of a touched jellyfish.
  void OnAutoCollision(VKColiInfo *info, int side) override;

  int SetRender(float d2, TRJellyMoveProps *props);
  void SwapSpr(bool toModels, TRJellyMoveProps *props);
  // Plans the next leg of one jellyfish.
  void GenStep(TRClone *c);

 private:
  const TRJellyMoveProps &Props() const;
};

using TRJellyMoveFactory = VKActFactoryOf<TRJellyMove, TRJellyMoveProps>;
extern TRJellyMoveFactory TRJellyMoveFactoryInstance;
