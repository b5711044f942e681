// Level of detail: a list resource ("GLOD") naming several meshes of one
// object, each with the camera distance up to which it is used, and the act
// that switches its owner model to the mesh that suits the model's distance
// from the camera while the model is drawn.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkres.h"

constexpr int32_t VKCLASS_GLOD = VKChunkTag("GLOD");

struct VKLodLevel {
  VKCacheID mID;          // the mesh
  float distance = 0;     // largest camera distance for this mesh; 0 no limit
  VKLodLevel *next = nullptr;
};

// Levels with a positive distance in ascending order, then the levels with
// distance 0 (or below) in insertion order.
class VKLodList : public VKResource {
 public:
  VKCacheID m_CloneParent;        // the list this one was cloned from
  VKLodLevel *m_Models = nullptr;

  VKLodList() = default;
  ~VKLodList() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GLOD; }
  virtual int GetPriority() { return 30; }
  // The library path (empty in this system).
  virtual const char *GetPath(const char *);

  void AddModel(int32_t id, float distance);
  // 1 when a level with exactly that mesh id and distance was removed.
  int RemoveModel(int32_t id, float distance);
  // The mesh of the first level whose distance is 0 or at least d; 0 when
  // there is none.
  int32_t GetModelID(float d) const;
  VKLodLevel *GetLodLevelList() const { return m_Models; }
  VKResource *GetCloneParent() const { return m_CloneParent.GetRes(); }
  // For a loaded list with levels: a cached list whose one level (distance
  // 0) is a morph clone of the first level's mesh; its id, else 0.
  int32_t CreateClone(int = 0);
};

class VKLODFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKLodList"; }
  int32_t GetClassId() override { return VKCLASS_GLOD; }
  VKResource *Create() override { return new VKLodList; }
  int Regeneratable() override { return 0; }
};

extern VKLODFactory VKLODFactoryInstance;

// The list of a resource, or null when it is none.
VKLodList *VKLodListOf(VKResource *res);

class VKLod : public VKAct {
 public:
  VKPropResource m_LodListID;

  ~VKLod() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Switches the owner model to the list's mesh for its camera distance.
  void OnRender() override;

  VKLodList *GetLodList() const { return VKLodListOf(m_LodListID.m_ID.GetRes()); }
  int32_t GetLodListID() const { return m_LodListID.GetID(); }
  void SetLodList(int32_t id) { m_LodListID.m_ID.Change(id); }
};

class VKLodProps : public VKActProps {
 public:
  VKPropResource m_LodListID;
};

using VKLodFactory = VKActFactoryOf<VKLod, VKLodProps>;
extern VKLodFactory VKLodFactoryInstance;
