// Acts that change a model's look without animation resources: the snake
// wave (a travelling bend of the mesh along its length), the recolour of
// one material slot and the texture-phase animation of one material.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkact.h"
#include "VK/vkanim.h"

class VKModel;

#define VK_SNAKE_FIELDS(X) \
  X(VKPropReal, m_XAmpl)   \
  X(VKPropReal, m_YAmpl)   \
  X(VKPropReal, m_Z0)      \
  X(VKPropReal, m_ZStep)   \
  X(VKPropReal, m_WaveLen)

#define VK_RECOLOR_FIELDS(X) \
  X(VKPropInt, m_MatNum)     \
  X(VKPropInt, m_AmbientR)   \
  X(VKPropInt, m_AmbientG)   \
  X(VKPropInt, m_AmbientB)   \
  X(VKPropInt, m_AmbientA)   \
  X(VKPropInt, m_DiffuseR)   \
  X(VKPropInt, m_DiffuseG)   \
  X(VKPropInt, m_DiffuseB)   \
  X(VKPropInt, m_DiffuseA)   \
  X(VKPropInt, m_SpecularR)  \
  X(VKPropInt, m_SpecularG)  \
  X(VKPropInt, m_SpecularB)  \
  X(VKPropInt, m_SpecularA)

#define VK_MATANIM_FIELDS(X)   \
  X(VKPropInt, m_AnimatedMat)  \
  X(VKPropInt, m_FirstMat)     \
  X(VKPropInt, m_PhaseNum)     \
  X(VKPropReal, m_PhaseStep)   \
  X(VKPropInt, m_Looped)       \
  X(VKPropInt, m_Die)

class VKMorphSnake : public VKAct {
 public:
  static constexpr int32_t kSegments = 64;
  VK_SNAKE_FIELDS(VK_FIELD_DECLARE)
  int32_t bNum = kSegments;
  int16_t phase = 0;
  VKVect *bone;         // displacement of each spine point
  float *boneAngleX;    // bend angles of each segment
  float *boneAngleY;
  float min = 0, max = 0, Zsize = 0, slice = 0;

  VKMorphSnake();
  ~VKMorphSnake() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  // The spine from the current angles, then the angles of the next update.
  void Move(float dz);
};
class VKMorphSnakeProps : public VKActProps {
 public:
  VK_SNAKE_FIELDS(VK_FIELD_DECLARE)
  VKMorphSnakeProps();
};

class VKRecolor : public VKAct {
 public:
  VK_RECOLOR_FIELDS(VK_FIELD_DECLARE)
  int32_t m_idClone = 0;  // the material made for the slot at activation

  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};
class VKRecolorProps : public VKActProps {
 public:
  VK_RECOLOR_FIELDS(VK_FIELD_DECLARE)
};

class VKMatAnim : public VKAct {
 public:
  VK_MATANIM_FIELDS(VK_FIELD_DECLARE)
  float m_Phase = 0;

  VKMatAnim();
  VKActFactory *GetActFactory() override;
  void OnActivate() override {}
  void OnDeactivate() override {}
  void Execute() override;
};
class VKMatAnimProps : public VKActProps {
 public:
  VK_MATANIM_FIELDS(VK_FIELD_DECLARE)
  VKMatAnimProps();
};

using VKMorphSnakeFactory = VKActFactoryOf<VKMorphSnake, VKMorphSnakeProps>;
using VKRecolorFactory = VKActFactoryOf<VKRecolor, VKRecolorProps>;
using VKMatAnimFactory = VKActFactoryOf<VKMatAnim, VKMatAnimProps>;
extern VKMorphSnakeFactory VKMorphSnakeFactoryInstance;
extern VKRecolorFactory VKRecolorFactoryInstance;
extern VKMatAnimFactory VKMatAnimFactoryInstance;
