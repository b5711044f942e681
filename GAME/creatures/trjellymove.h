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

#define TR_JELLYMOVE_FIELDS(X) \
  X(VKPropID, m_ModelID, 0)    \
  X(VKPropID, m_SpriteID, 0)

#define TR_JELLYMOVE_TEMPLATE_FIELDS(X)                                        \
  X(VKPropID, m_Die, 0)                /* die effect attached to the player */ \
  X(VKPropReal, m_Scale, 1.0f)         /* smallest scale */                    \
  X(VKPropReal, m_ScaleAmpl, 0.0f)                                             \
  X(VKPropReal, m_StepUp, 0.01f)       /* mean rising and sinking speeds */    \
  X(VKPropReal, m_StepDown, 0.005f)                                            \
  X(VKPropReal, m_AmplHoriz, 0.1f)                                             \
  X(VKPropReal, m_DeltaY, 0.0f)                                                \
  X(VKPropReal, m_LODFarPlane, 50.0f)                                          \
  X(VKPropReal, m_FarPlane, 100.0f)                                            \
  X(VKPropReal, m_Damage, 10.0f)                                               \
  X(VKPropID, m_DieSnd, 0)

class TRJellyMoveProps : public VKActProps {
 public:
  VKPropInt m_numClones;
  TR_JELLYMOVE_FIELDS(VK_FIELD_DECLARE)
  TR_JELLYMOVE_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  TRJellyMoveProps();
};

class TRJellyMove : public VKAct {
 public:
  TR_JELLYMOVE_FIELDS(VK_FIELD_DECLARE)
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
