// Models: the brick that draws a mesh, its template with the baked vertex
// colours, the variants (world block, world model, locked model, hot spot)
// and the physics-definition brick whose template holds the physics
// constants models refer to.
//
// The library brick and the plain brick add nothing to VKBrick but their
// class names; the model derives from VKBrick, and its factory (and the
// physics definition's) names those classes as their bases once they are
// registered.
#pragma once
#include <cstdint>

#include "VK/vkbrick.h"
#include "VK/vkmesh.h"
#include "VK/vkrenderset.h"

class VKLight;
class VKLightProps;
class VKPrimFactory;

#define VK_MODEL_FIELDS(X)                          \
  X(VKPropResource, m_3dModelID)                    \
  X(VKPropLightSet, m_DynamicLights)                \
  X(VKPropLightSet, m_StaticLights)                 \
  X(VKPropRenderSet, m_RenderSetting)               \
  X(VKPropExtRenderSet, m_ExtRenderSetting)         \
  X(VKPropID, m_PhysicDef)

class VKModelProps;
class VKPhysicDefProps;

class VKModel : public VKBrick {
 public:
  VKPropResource m_3dModelID;           // the mesh
  VKPropLightSet m_DynamicLights;       // lights at draw time (default 1)
  VKPropLightSet m_StaticLights;        // lights baked into the static colours
  VKPropRenderSet m_RenderSetting;      // default 0x80862
  VKPropExtRenderSet m_ExtRenderSetting;
  VKPropID m_PhysicDef;                 // id of a VKPhysicDef
  float m_ModelAlpha = 1.0f;            // read by the render system
  VKTexPos *m_pHarm = nullptr;          // per-vertex second texture coordinates, owned (DMA-visible)
  uint32_t *m_pAlpha2 = nullptr;        // per-vertex float alpha or byte colour of the second water pass, owned

  VKModel();
  // Releases the wave-shadow and water data.
  ~VKModel() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Queues the model with the render system (Algorithms of the model).
  void Render(VKMatrix &m) override;
  // Centre the world position, radius the mesh sphere's radius times the
  // world matrix's scale.
  void GetBoundingSphere(VKSphere &s) override;
  // The box around the world-transformed corners of the mesh box.
  void GetBoundingBox(VKBox &b) override;
  int IsModel() override { return 1; }
  // Baked vertex lighting; the lighting bake fills it in.
  virtual void GenerateSVLights(int n, VKLight **lights, VKLightProps **props);

  // The template as a model template, or null.
  VKModelProps *GetModelProps() const;
  VKMesh *GetMesh() const { return VKMeshOf(m_3dModelID.m_ID.GetRes()); }
  int32_t GetMeshID() const { return m_3dModelID.GetID(); }
  // The mesh of a brick that is a model, else null.
  static VKMesh *GetMesh(VKBrick *brick);
  // Changes the mesh; a change to anything but a morph relative of the same
  // vertex count clears the template's static colours and the wave-shadow
  // and water data.
  void SetMesh(int32_t id);
  // The mesh's id when it already is a morph child; else a morph clone of
  // it becomes the model's mesh. 0 without a mesh.
  int32_t CloneMesh(int = 0);
  void BeginMorph(int = 0) { CloneMesh(); }
  void EndMorph() {}
  const VKBox &GetModelExtent() const;
  const VKSphere &GetModelSphere() const;
  // The physics constants: the template with the id m_PhysicDef, else the
  // template of the live object of that id, else DefPhysicDef.
  VKPhysicDefProps *GetPhysicDef();
  // Replaces the brick's collision primitives by one new primitive of the
  // factory's class.
  void CreatePrimList(VKPrimFactory *factory);

  VKTexPos *GetHarm() const { return m_pHarm; }
  void WSClear();
  // Wave-shadow texture coordinates.
  void WSInit();
  // Draws non-repeating water: two passes with a distance cross-fade.
  void NorepWater(VKMatrix &m);
};

class VKModelProps : public VKBrickProps {
 public:
  VKPropResource m_3dModelID;
  VKPropLightSet m_DynamicLights;
  VKPropLightSet m_StaticLights;
  VKPropRenderSet m_RenderSetting;
  VKPropExtRenderSet m_ExtRenderSetting;
  VKPropColorList m_StaticColors;  // baked vertex colours (template only)
  VKPropID m_PhysicDef;

  VKModelProps();
  VKMesh *GetMesh() const { return VKMeshOf(m_3dModelID.m_ID.GetRes()); }
  void SetMesh(int32_t id);
  // Per-run colours of a world-block mesh at level start.
  void OnStart() override;
};

// --- variants ---------------------------------------------------------------

class VKWorldBlock : public VKModel {
 public:
  int32_t m_nBlock = 0;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // A block without a mesh marks its position out of date.
  void OnLoad() override;
  // Centre the world transform of the mesh box's centre, radius half the
  // box diagonal.
  void GetBoundingSphere(VKSphere &s) override;
};
class VKWorldBlockProps : public VKModelProps {};

class VKWorldModel : public VKModel {
 public:
  VKPropResource m_WorldModelID;
  VKCacheID m_OldWorldModelID;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};
class VKWorldModelProps : public VKModelProps {
 public:
  VKPropResource m_WorldModelID;
};

#define VK_LOCKED_FIELDS(X) X(VKPropInt, m_bDir) X(VKPropInt, m_bPosX) X(VKPropInt, m_bPosY) X(VKPropInt, m_bPosZ)

class VKLockedModel : public VKModel {
 public:
  VK_LOCKED_FIELDS(VK_FIELD_DECLARE)
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Locked to the camera's rotation (m_bDir) and with the chosen
  // translation components cleared, then drawn as a model.
  void Render(VKMatrix &m) override;
};
class VKLockedModelProps : public VKModelProps {
 public:
  VK_LOCKED_FIELDS(VK_FIELD_DECLARE)
};

class VKHotSpot : public VKModel {
 public:
  VKPropID m_OnEnter, m_OnElse;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &) override {}
};
class VKHotSpotProps : public VKModelProps {
 public:
  VKPropID m_OnEnter, m_OnElse;
};

// --- physics definition -------------------------------------------------------

class VKPhysicDef : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

#define VK_PHYSICDEF_FIELDS(X)            \
  X(VKPropReal, m_Density, 1.0f)          \
  X(VKPropReal, m_Rolling, 0.9f)          \
  X(VKPropReal, m_FrictionNum, 1.0f)      \
  X(VKPropReal, m_Flexibility, 1.0f)      \
  X(VKPropReal, m_PushSpdLoss, 0.0f)      \
  X(VKPropSet, m_PhysicFlags, 0)

class VKPhysicDefProps : public VKBrickProps {
 public:
  VK_PHYSICDEF_FIELDS(VK_FIELD_DECLARE)
  VKPhysicDefProps();
  float GetDensity() const { return m_Density; }
  float GetRolling() const { return m_Rolling; }
  float GetFriction() const { return m_FrictionNum; }
  float GetFlexibility() const { return m_Flexibility; }
  float GetPushSpdLoss() const { return m_PushSpdLoss; }
  int32_t GetFlags() const { return m_PhysicFlags; }
};

// The physics constants of models that name no definition.
extern VKPhysicDefProps DefPhysicDef;

// --- factories ------------------------------------------------------------------

// One factory class serves the model classes and the physics definition:
// each instance knows its class name and its base (a factory, or the class
// name of a base registered elsewhere).
template <class Brick, class Props>
class VKModelFactoryOf : public VKBrickFactory {
 public:
  VKModelFactoryOf(const char *name, VKBrickFactory *base, const char *baseName = nullptr)
      : m_szName(name), m_pBase(base), m_szBaseName(baseName) {}
  const char *GetClassName() override { return m_szName; }
  VKBrick *Create() override { return new Brick; }
  VKBrickProps *CreateProps() override { return new Props; }
  VKBrickFactory *GetBase() override;

 private:
  const char *m_szName;
  VKBrickFactory *m_pBase;
  const char *m_szBaseName;
};

using VKModelFactory = VKModelFactoryOf<VKModel, VKModelProps>;
using VKWorldBlockFactory = VKModelFactoryOf<VKWorldBlock, VKWorldBlockProps>;
using VKWorldModelFactory = VKModelFactoryOf<VKWorldModel, VKWorldModelProps>;
using VKLockedModelFactory = VKModelFactoryOf<VKLockedModel, VKLockedModelProps>;
using VKHotSpotFactory = VKModelFactoryOf<VKHotSpot, VKHotSpotProps>;
using VKPhysicDefFactory = VKModelFactoryOf<VKPhysicDef, VKPhysicDefProps>;

extern VKModelFactory VKModelFactoryInstance;
extern VKWorldBlockFactory VKWorldBlockFactoryInstance;
extern VKWorldModelFactory VKWorldModelFactoryInstance;
extern VKLockedModelFactory VKLockedModelFactoryInstance;
extern VKHotSpotFactory VKHotSpotFactoryInstance;
extern VKPhysicDefFactory VKPhysicDefFactoryInstance;
