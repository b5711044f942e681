// Distance level of detail: TRLODAct keeps either a full model or a flat
// camera-facing impostor (a sprite) attached below its owner, or nothing
// beyond the far plane; TRMultiLODAct does the same for a population of
// clones scattered in a box on the group brick, a TRMultiReference whose
// template keeps the population between activations (deaths subtracted,
// regrowth while inactive). Creature controllers derive from both and
// repeat the decision every frame with SetRender and SwapSpr.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"

class VKModel;
class VK3dSprite;
class VKMaterial;
class VKCompMorph;
class TRMultiLODAct;

#define TR_LOD_FIELDS(X)     \
  X(VKPropID, m_ModelID, 0)  \
  X(VKPropID, m_SpriteID, 0)

#define TR_LOD_TEMPLATE_FIELDS(X)     \
  X(VKPropReal, m_DeltaY, 0.0f)       \
  X(VKPropReal, m_LODFarPlane, 50.0f) \
  X(VKPropReal, m_FarPlane, 100.0f)

class TRLODActProps : public VKActProps {
 public:
  TR_LOD_FIELDS(VK_FIELD_DECLARE)
  TR_LOD_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  TRLODActProps();
};

class TRLODAct : public VKAct {
 public:
  TR_LOD_FIELDS(VK_FIELD_DECLARE)
  VKBrick *m_Parent = nullptr;
  VKModel *m_Model = nullptr;
  VK3dSprite *m_Sprite = nullptr;
  float m_Farp2 = 0;
  float m_LodFarp2 = 0;
  float m_Transp = 0;
  VKMaterial *m_SprMat = nullptr;
  int32_t m_LODStatus = 0;  // 1 the model is shown, 0 the sprite
  int32_t m_Resident = 0;   // 1 while the shown brick is attached
  float m_SpeedBck = 0;
  VKCompMorph *m_Morph = nullptr;
  int32_t m_Holding = 0;    // 1 while the model and the sprite are this act's to place

  TRLODAct();
  // Puts the bricks the act took out of the tree back under the owner, for
  // an owner deleted without deactivating its acts.
  ~TRLODAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Takes the model and the sprite out of the tree and shows one of them by
  // the camera distance. Without both bricks it writes a "game:" line and
  // deactivates itself.
  void OnActivate() override;
  // The sprite's transparency back and both bricks back under the owner.
  void OnDeactivate() override;

  // Attaches or detaches the shown brick by the squared camera distance; 1
  // within the far plane.
  virtual int SetRender(float d, TRLODActProps *props);
  // Prepares the pair for swapping: the model carries the scale, the sprite
  // stands at pos.
  virtual void Inits(VKModel *model, VK3dSprite *sprite, VKVect &pos, float scale);
  // Shows the model (toModel not 0) or the sprite of the pair; the status
  // int receives the choice.
  virtual void SwapSpr(int toModel, TRLODActProps *props, VKModel *model, VK3dSprite *sprite, int32_t *status);
  void SetLODStatus(int32_t *status, int32_t value) { *status = value; }

  // The squared distance between the owner and the active camera (0
  // without a camera).
  float CameraDist2();
  // The act's template, or the class defaults.
  TRLODActProps *LODProps();

 protected:
  // The release half of OnDeactivate: the bricks back under the owner.
  void GiveBack();
};

struct LODclone {
  VKModel *modelp = nullptr;  // null once the creature is dead
  VK3dSprite *spritep = nullptr;
  VKVect posi;
  float scale = 0;
  int32_t LODstatus = 0;
};

class TRMultiLODActProps : public TRLODActProps {
 public:
  VKPropReal m_ScaleRange;
  TRMultiLODActProps();
};

class TRMultiLODAct : public TRLODAct {
 public:
  LODclone *m_Clones = nullptr;
  int32_t m_Number = 0;
  VKBox *m_Box = nullptr;
  int32_t m_Sonar = -1;

  TRMultiLODAct();
  // Hands the clones to the owner to be deleted with it, for an owner
  // deleted without deactivating its acts.
  ~TRMultiLODAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Regrowth of the population, then the single object's activation.
  // Without a TRMultiReference owner it writes a "game:" line and
  // deactivates itself.
  void OnActivate() override;
  // The prototypes back, the clones handed back for deletion (the dead
  // subtracted from the population), the owner flagged for deletion.
  void OnDeactivate() override;
  int SetRender(float d, TRLODActProps *props) override;
  // Builds the clones on the grid of the placement box.
  void Inits(VKModel *model, VK3dSprite *sprite, VKVect &pos, float scale) override;
  void SwapSpr(int toModel, TRLODActProps *props, VKModel *model, VK3dSprite *sprite, int32_t *status) override;

 private:
  // Every clone brick handed to the owner flagged for deletion; returns the
  // number of dead clones; frees the table.
  int32_t ReleaseClones();
};

#define TR_MULTIREFERENCE_FIELDS(X)                                                     \
  X(VKPropInt, m_Number, 1)                                                             \
  X(VKPropBox, m_Box)                                                                   \
  X(VKPropReal, m_BornFreq, -1.0f)  /* minutes per newborn while inactive; <= 0 none */

class TRMultiReferenceProps : public VKReferenceProps {
 public:
  VKPropInt m_RegTick;    // drawn-frame count at the last deactivation
  VKPropInt m_NumberMax;  // ceiling of the population; -1 before the first activation
  TR_MULTIREFERENCE_FIELDS(VK_FIELD_DECLARE)
  TRMultiReferenceProps();
};

class TRMultiReference : public VKReference {
 public:
  TRMultiLODAct *m_Act = nullptr;  // the group act that last built its clones
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

using TRLODActFactory = VKActFactoryOf<TRLODAct, TRLODActProps>;
using TRMultiLODActFactory = VKActFactoryOf<TRMultiLODAct, TRMultiLODActProps>;
using TRMultiReferenceFactory = VKBuiltinBrickFactory<TRMultiReference, TRMultiReferenceProps>;
extern TRLODActFactory TRLODActFactoryInstance;
extern TRMultiLODActFactory TRMultiLODActFactoryInstance;
extern TRMultiReferenceFactory TRMultiReferenceFactoryInstance;
