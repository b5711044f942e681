// The per-frame watch act.
#include "support/acts/watch.h"

#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "platform/ee/trace.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }
}  // namespace

VKActFactoryOf<VKTestWatch, VKTestWatchProps> VKTestWatchFactoryInstance("VKTestWatch", AnyBrick);

VKActFactory *VKTestWatch::GetActFactory() { return &VKTestWatchFactoryInstance; }

void VKTestWatch::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame || !plat::trace_on()) return;
  const VKVect &p = owner->GetAbsMatrix().t;
  plat::trace("game", "watch %d frame %d pos %.3f %.3f %.3f hidden %d rnd %08x", (int)m_nID,
              (int)vkpGame->GetExecFrames(), p.x, p.y, p.z, (owner->m_nFlags & VKF_HIDDEN) ? 1 : 0,
              (unsigned)__vkrnd);
}

void VKTestWatch::OnRender() {
  if (!vkpGame || !plat::trace_on()) return;
  VKMesh *mesh = VKModel::GetMesh(GetOwner());
  int tris = mesh ? 0 : -1;
  for (int32_t i = 0; mesh && mesh->m_pTriSet && i < mesh->m_nNumTriSet; i++) tris += mesh->m_pTriSet[i].m_nNumTri;
  plat::trace("game", "watch %d drawn %d tris %d", (int)m_nID, (int)vkpGame->GetExecFrames(), tris);
}
