// The contour shadow: PS2Shadow, a model brick placed under a creature (the
// caster) that rebuilds every frame, from the caster's pose, a closed
// shadow volume (a horizontal contour at the caster's height, its copy 250
// units lower, caps on both and walls between them) held in two generated
// models of opposite winding, and hands them to the renderer's shadow pass
// from its sixth drawn frame on.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"

// The act a shark-shaped shadow follows (its "m_Action"): the turn rate
// (an angle word) and the bend of the turn (0 to 20) its contour takes.
// The shark acts offer it; the shadow checks their class by name first.
class PS2ShadowSwimmer {
 public:
  virtual uint32_t ShadowTurnRate() const = 0;
  virtual int32_t ShadowBend() const = 0;

 protected:
  ~PS2ShadowSwimmer() = default;
};

#define QV_SHADOW_TEMPLATE_FIELDS(X) \
  X(VKPropIntList, m_Type, 0)        \
  X(VKPropReal, m_ScaleX, 1.0f)      \
  X(VKPropReal, m_ScaleZ, 1.0f)      \
  X(VKPropInt, m_TailBoneNum, 0)     \
  X(VKPropReal, m_MaxDist, 50.0f)

#define QV_SHADOW_ID_FIELDS(X) \
  X(VKPropID, m_Action, 0)     \
  X(VKPropID, m_Action2, 0)    \
  X(VKPropID, m_Contur1, 0)    \
  X(VKPropID, m_Contur2, 0)    \
  X(VKPropID, m_Contur3, 0)    \
  X(VKPropID, m_Contur4, 0)

class PS2ShadowProps : public VKModelProps {
 public:
  QV_SHADOW_ID_FIELDS(VK_FIELD_DECLARE)
  QV_SHADOW_TEMPLATE_FIELDS(VK_FIELD_DECLARE)
  PS2ShadowProps();
};

class PS2Shadow : public VKModel {
 public:
  QV_SHADOW_ID_FIELDS(VK_FIELD_DECLARE)
  QVDeathTest m_pModelS[2];       // the volume models, held by id and handle
  VKVect *m_pConturVert = nullptr;   // the working ring (owned)
  // Type 7: the silhouette mesh's own vertices as they were at activation
  // (owned; m_pConturVert1 points at it), put back at deactivation.
  VKVect *m_pBackup = nullptr;
  const VKVect *m_pConturVert1 = nullptr;
  const VKVect *m_pConturVert2 = nullptr;
  const VKVect *m_pConturVert3 = nullptr;
  const VKVect *m_pConturVert4 = nullptr;
  int32_t m_ConturNumVert = 0;
  int32_t m_DefConLen = 0;
  int32_t m_NumTri = 0;
  int32_t m_NumVert = 0;
  const int16_t *m_pStripList = nullptr;
  int32_t m_nFirstFrame = 0;
  int32_t PNum = 0;
  float BOffset = 0, JOffset = 0;
  float shadmul = 2.0f;
  int32_t StripNum = 0;

  PS2Shadow();
  ~PS2Shadow() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void Render(VKMatrix &m) override;
  int32_t Type() const;
  const PS2ShadowProps &Props() const;
  VKModel *Volume(int k) const;

 private:
  void Stop(const char *why);
  void FreeVolumes();
  void CircleShadow();
  void TurtleShadow();
  bool SharkShadow();
  void DaroderShadow();
  // The silhouette model of type 7 ("m_Contur2") while it is a model whose
  // mesh still holds the vertex count seen at activation; else null.
  VKModel *Silhouette() const;
  void StartSilhouette();
  void Rebuild(float h, const VKMatrix &M);
  VKBrick *Caster() const { return GetParent(); }
};

using PS2ShadowFactory = VKBuiltinBrickFactory<PS2Shadow, PS2ShadowProps>;
extern PS2ShadowFactory PS2ShadowFactoryInstance;
