// Level of detail.
#include "VK/vklod.h"

#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vktex.h"

// Picks a model's mesh by its distance from the viewer. A level list is filled from "MLEV" chunks
// or through AddModel, which keeps positive distances ascending and the rest at the end.
// GetModelID depends on that order, since it takes the first level that fits. On render the act
// measures its owner's distance and switches the mesh.
VKLODFactory VKLODFactoryInstance;
VKLodFactory VKLodFactoryInstance("VKLod", &VKModel::Factory);

VK_PROP(VKLod, VKPropResource, m_LodListID)

VKLodList *VKLodListOf(VKResource *res) { return dynamic_cast<VKLodList *>(res); }

VKLodList::~VKLodList() {
  while (VKLodLevel *l = m_Models) {
    m_Models = l->next;
    delete l;
  }
}

const char *VKLodList::GetPath(const char *) { return ""; }

int VKLodList::Load(VKFile &file) {
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == VKChunkTag("MLEV")) {
      VKCacheID mesh;
      mesh.Load(file);
      float distance = 0;
      file.ReadReal(distance);
      // A resource that is not a mesh still makes a level, with id 0, so its distance range
      // selects no mesh.
      AddModel(VKMeshOf(mesh.GetRes()) ? mesh.GetID() : 0, distance);  // only a mesh counts
      VKLetGo(mesh);
    }
    file.SkipChunk();
  }
  return 1;
}

// Before the first level with a distance of 0 or below, or (for a positive
// distance) not below the new one; a level with distance 0 or below goes
// after all others, so those keep their insertion order.
void VKLodList::AddModel(int32_t id, float distance) {
  auto *level = new VKLodLevel;
  level->mID.Change(id);
  level->distance = distance;
  VKLodLevel **at = &m_Models;
  if (distance > 0.0f) {
    while (*at && (*at)->distance > 0.0f && (*at)->distance < distance) at = &(*at)->next;
  } else {
    while (*at) at = &(*at)->next;
  }
  level->next = *at;
  *at = level;
}

// Both values must match exactly; of duplicate levels only the first goes.
int VKLodList::RemoveModel(int32_t id, float distance) {
  for (VKLodLevel **at = &m_Models; *at; at = &(*at)->next) {
    VKLodLevel *l = *at;
    if (l->mID.GetID() == id && l->distance == distance) {
      *at = l->next;
      delete l;
      return 1;
    }
  }
  return 0;
}

// With levels 10, 50 and 0, d = 10 gives the first, 30 the second and 80 the last; without the 0
// level, 80 gives id 0.
int32_t VKLodList::GetModelID(float d) const {
  for (VKLodLevel *l = m_Models; l; l = l->next)
    if (l->distance <= 0.0f || l->distance >= d) return l->mID.GetID();
  return 0;
}

int32_t VKLodList::CreateClone(int) {
  // A clone cannot be cloned again, and only the first level's mesh is copied.
  if (m_CloneParent.GetID() || !m_Models || !vkCache) return 0;
  VKMesh *mesh = VKMeshOf(m_Models->mID.GetRes());
  int32_t meshId = mesh ? mesh->CreateClone() : 0;
  if (!meshId) return 0;
  auto *list = new VKLodList;
  int32_t id = vkCache->AddEntry(list);
  // The cache did not take the list, so it is deleted here and the mesh clone withdrawn.
  if (!id) {
    delete list;
    vkCache->RemoveEntry(meshId);
    return 0;
  }
  list->m_CloneParent.Change(cacheID);
  list->AddModel(meshId, 0.0f);
  return id;
}

// --- the act -------------------------------------------------------------------------

VKLod::~VKLod() = default;
VKActFactory *VKLod::GetActFactory() { return &VKLodFactoryInstance; }
VKActFactory *VKLod::Factory() { return &VKLodFactoryInstance; }

void VKLod::OnRender() {
  VKLodList *list = GetLodList();
  VKBrick *owner = GetOwner();
  int32_t type = VKModel::Factory()->m_nType;
  if (!list || !owner || !type || !owner->IsDerivedFrom(type) || !vkpGame) return;
  auto *model = static_cast<VKModel *>(owner);
  VKMatrix r;
  // In view space the translation's length is the distance from the camera to the model's origin.
  r.Multiply(model->GetAbsMatrix(), vkpGame->mtxView);
  int32_t id = list->GetModelID(r.t.GetLength());
  if (id != model->GetMeshID()) model->SetMesh(id);
}
