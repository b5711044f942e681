// Models drawn at many places: TRMultiModel draws its one mesh at a list of
// offsets in one render pass, each copy showing its own frozen pose of a
// morph animation, the poses cycling as frames are drawn; TRMultiRender is
// the do-nothing act of such models. TRToTransparent gives a 3D sprite a
// private material that turns transparent as the camera comes close, and
// fully transparent behind the sprite.
#pragma once
#include <cstdint>
#include <memory>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkmodel.h"
#include "VK/vkresref.h"

class VKMaterial;
class VKMorphAnimRes;

// "m_MorphAnimID" follows (registered by hand: descriptor flags 8).
#define TR_MULTIMODEL_FIELDS(X)                                                      \
  X(VKPropInt, m_Number, 0)       /* kept for the editor; unused */                  \
  X(VKPropInt, m_Rotate, 0)       /* not 0: the copies take the full world matrix */ \
  X(VKPropReal, minx, -1.0f)      /* the box: kept for the editor; unused */         \
  X(VKPropReal, miny, -1.0f)                                                         \
  X(VKPropReal, minz, -1.0f)                                                         \
  X(VKPropReal, maxx, 1.0f)                                                          \
  X(VKPropReal, maxy, 1.0f)                                                          \
  X(VKPropReal, maxz, 1.0f)                                                          \
  X(VKPropVectList, m_Positions)  /* offsets of the copies in world axes */          \
  X(VKPropReal, m_Speed, 1.0f)    /* poses advanced per drawn frame */

class TRMultiModelProps : public VKModelProps {
 public:
  TR_MULTIMODEL_FIELDS(VK_FIELD_DECLARE)
  VKPropResource m_MorphAnimID;
  TRMultiModelProps();
};

class TRMultiModel : public VKModel {
 public:
  VKMesh *pMesh = nullptr;
  VKMorphAnimRes *pRes = nullptr;  // null: every copy draws the plain mesh
  int32_t ph = 0;                  // number of poses
  float m_Time = 0;                // pose clock
  std::unique_ptr<VKCacheID[]> m_MeshID;  // one mesh per pose
  VKCacheID m_OldMesh;

  // The model's own mesh back; the poses (sharing the animation's arrays)
  // released.
  ~TRMultiModel() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The model from the template, then one pose mesh per key of the
  // animation's first sequence. An animation whose first sequence has no
  // key draws without switching poses.
  void Init(VKBrickProps *props) override;
  // One queued model per position.
  void Render(VKMatrix &m) override;

 private:
  const TRMultiModelProps *Props() const;
  void ReleasePoses();
};

class TRMultiRenderProps : public VKActProps {};

class TRMultiRender : public VKAct {
 public:
  ~TRMultiRender() override;
  VKActFactory *GetActFactory() override;
  // Switches itself off.
  void OnActivate() override;
};

#define TR_TOTRANSPARENT_FIELDS(X)                                      \
  X(VKPropReal, m_Start, 1.0f)  /* distance at which the fade begins */ \
  X(VKPropReal, m_End, 0.0f)    /* distance of full transparency */

class TRToTransparentProps : public VKActProps {
 public:
  TR_TOTRANSPARENT_FIELDS(VK_FIELD_DECLARE)
  TRToTransparentProps();
};

class TRToTransparent : public VKAct {
 public:
  VKMaterial *m_SprMat = nullptr;  // the sprite's private material
  std::unique_ptr<VKCacheID> m_MatID;
  float m_Start2 = 0, m_End2 = 0;
  VKMatrix m_InvMx;  // the sprite's frame at activation

  ~TRToTransparent() override;
  VKActFactory *GetActFactory() override;
  // The private copy of the material (nothing for a sprite without one).
  void OnActivate() override;
  void Execute() override;
  // The act's reference to the copy dropped; the sprite keeps it.
  void OnDeactivate() override;
};

using TRMultiModelFactory = VKBuiltinBrickFactory<TRMultiModel, TRMultiModelProps>;
using TRMultiRenderFactory = VKActFactoryOf<TRMultiRender, TRMultiRenderProps>;
using TRToTransparentFactory = VKActFactoryOf<TRToTransparent, TRToTransparentProps>;
extern TRMultiModelFactory TRMultiModelFactoryInstance;
extern TRMultiRenderFactory TRMultiRenderFactoryInstance;
extern TRToTransparentFactory TRToTransparentFactoryInstance;
