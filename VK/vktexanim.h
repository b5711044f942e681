// Texture animation: an ordered list of textures (the resource "GTAN") and
// the act that steps through it at a set rate and puts the current texture
// into the first texture phase of a material, so that every mesh using the
// material shows the animation.
//
// "GTAN" body: an int32 that is not used, then chunks; "TXAN" holds the
// phase count and that many texture references (class id, name, subname);
// other chunks are skipped.
#pragma once
#include "VK/vkact.h"
#include "VK/vkmat.h"

constexpr int32_t VKCLASS_GTAN = VKChunkTag("GTAN");

class VKTexAnimation : public VKResource {
 public:
  VKTextureRef *m_TexRefs = nullptr;  // one counted texture per phase
  int32_t m_TexRefNum = 0;

  VKTexAnimation() = default;
  // Releases every reference.
  ~VKTexAnimation() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GTAN; }
  virtual int GetPriority() { return 7; }

  int32_t GetTexRefNum() const { return m_TexRefNum; }
  // The texture of phase i; null outside the list.
  VKTexture *GetPhase(int32_t i) const;
  // Appends a phase; returns the new count.
  int32_t AddPhase(VKTexture *t);
  // Later phases move down by one; returns the new count (the old one for a
  // phase outside the list).
  int32_t DeletePhase(int32_t i);

 private:
  void Free();
};

class VKTexAnimationFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKTexAnimation"; }
  int32_t GetClassId() override { return VKCLASS_GTAN; }
  VKResource *Create() override { return new VKTexAnimation; }
  int Regeneratable() override { return 0; }
};

extern VKTexAnimationFactory VKTexAnimationFactoryInstance;

// The texture animation of a resource, or null when it is none.
VKTexAnimation *VKTexAnimationOf(VKResource *res);

#define VK_TEXANIMATE_FIELDS(X)      \
  X(VKPropInt, m_From, 0)            \
  X(VKPropInt, m_To, 0)              \
  X(VKPropReal, m_PhaseStep, 1.0f)   \
  X(VKPropInt, m_NoLoop, 0)

class VKTexAnimate : public VKAct {
 public:
  VKPropResource m_Tan;  // the texture animation
  VKPropResource m_Mat;  // the material whose first phase is driven
  VK_TEXANIMATE_FIELDS(VK_FIELD_DECLARE)
  float m_actphase = 0.0f;  // current phase position
  VKResRef m_pMat;          // the material, looked up on activation
  VKResRef m_pTan;          // the animation, looked up on activation (none disables the act)
  int32_t m_was = -1;       // phase last put into the material

  // The defaults; m_Tan refers to a fresh empty animation added to the
  // cache, which the property copy from a template replaces.
  VKTexAnimate();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}

  // m_Tan refers to the animation.
  void SetTexAnimation(VKTexAnimation *tan);
  VKMaterial *GetMaterial() const { return VKMaterialOf(m_pMat.GetRes()); }
  VKTexAnimation *GetAnimation() const { return VKTexAnimationOf(m_pTan.GetRes()); }
};

class VKTexAnimateProps : public VKActProps {
 public:
  VKPropResource m_Tan;
  VKPropResource m_Mat;
  VK_TEXANIMATE_FIELDS(VK_FIELD_DECLARE)
  float m_actphase = 0.0f;
  int32_t m_was = -1;
  VKTexAnimateProps();
};

class VKTexAnimateFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "VKTexAnimate"; }
  VKAct *Create() override { return new VKTexAnimate; }
  VKActProps *CreateProps() override { return new VKTexAnimateProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
  VKBrickFactory *GetOwner() override { return &VKBrickFactoryInstance; }
};

extern VKTexAnimateFactory VKTexAnimateFactoryInstance;
