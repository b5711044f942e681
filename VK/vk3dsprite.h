// The 3D sprite: one textured rectangle in the world, turned about the
// vertical axis toward the camera (type 0), placed by the brick's own world
// matrix (type 1) or parallel to the screen (type 2). It owns a private
// model brick whose mesh is a unit quad built in code; every draw sizes the
// quad from the texture's aspect ratio and the sprite's scale and hands the
// model to the render system.
#pragma once
#include "VK/vkbox.h"
#include "VK/vkbricks.h"
#include "VK/vkrenderset.h"

class VKModel;

#define VK_3DSPRITE_FIELDS(X)                   \
  X(VKPropIntList, m_SpriteType, 0)             \
  X(VKPropReal, m_CenterX, 0.5f)                \
  X(VKPropReal, m_CenterY, 0.5f)                \
  X(VKPropReal, m_Scale, 1.0f)                  \
  X(VKPropAngle, m_Angle, 0.0f)                 \
  X(VKPropRenderSet, m_RenderSetting, VKRS_SPRITE)  \
  X(VKPropExtRenderSet, m_ExtRenderSetting, 0)  \
  X(VKPropLightSet, m_DynamicLights, 0)

class VK3dSprite : public VKLibBrick {
 public:
  VKPropResource m_MaterialID;  // material whose current texture is shown
  VK_3DSPRITE_FIELDS(VK_FIELD_DECLARE)
  float m_SpriteAlpha = 1.0f;   // the model's alpha when drawn

  // The defaults, then CreateModel.
  VK3dSprite();
  // Deletes the private model and its template.
  ~VK3dSprite() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  // Centre the world position, radius the farthest quad corner.
  void GetBoundingSphere(VKSphere &s) override;
  // The box around the quad corners carried by the world matrix.
  void GetBoundingBox(VKBox &b) override;

  // Replaces the private model by a new one with a fresh unit-quad mesh.
  void CreateModel();
  VKModel *GetModel() const { return m_pModel; }

 protected:
  // The quad's height for width w: in the texture's proportion.
  virtual float QuadHeight(float w, int32_t texWidth, int32_t texHeight) const;

 private:
  VKModel *m_pModel = nullptr;
  void DeleteModel();
  // The quad corners carried by the world matrix; false without a mesh.
  bool WorldCorners(VKVect (&c)[4]);
};

class VK3dSpriteProps : public VKBrickProps {
 public:
  VKPropResource m_MaterialID;
  VK_3DSPRITE_FIELDS(VK_FIELD_DECLARE)
  VK3dSpriteProps();
};

using VK3dSpriteFactory = VKBuiltinBrickFactory<VK3dSprite, VK3dSpriteProps>;

extern VK3dSpriteFactory VK3dSpriteFactoryInstance;
