// The camera probe of the end-to-end runs on the demo disc.
#include "support/acts/cameraprobe.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "PS2/ps2ren.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "platform/ee/trace.h"

namespace {
VKBrickFactory *AnyBrick() { return &VKBrickFactoryInstance; }

DolphCtrl *PlayerOf(VKBrick *b) {
  for (VKAct *a = b ? b->GetFirstAct() : nullptr; a; a = a->GetNext())
    if (a->IsDerivedFrom(DolphCtrlFactoryInstance.m_nType)) return static_cast<DolphCtrl *>(a);
  return nullptr;
}
}  // namespace

VKActFactoryOf<VKTestCameraProbe, VKActProps> VKTestCameraProbeFactoryInstance("VKTestCameraProbe", AnyBrick);

VKActFactory *VKTestCameraProbe::GetActFactory() { return &VKTestCameraProbeFactoryInstance; }

void VKTestCameraProbe::Execute() {
  TRDaroderCamera *act = trZuvoCameraControl;
  if (!act || !vkpGame || !plat::trace_on()) return;
  VKBrick *owner = act->GetOwner();
  VKBrick *target = TRBrickOf(act->m_idTarget);
  if (!owner || !target || vkpGame->GetActiveCamera() != owner) return;
  auto *camera = static_cast<VKCamera *>(owner);
  const VKVect L = owner->GetAbsMatrix().t;
  const VKVect T = target->GetAbsMatrix().t;
  const int mask = (int)act->m_AvoidCamera;
  // The line from the followed brick to the camera.
  int line = 0;
  if (vkpGame->CheckLineAttacking(T, L, mask, target, VKCOLI_SEARCH, VKCOLI_ALL)) {
    VKBrick *hit = vkpGame->m_cinfo.sensor.brick;
    // Copies made at run time are named by the template they copy.
    VKBrickProps *t = hit ? hit->GetProps() : nullptr;
    line = t ? (int)t->m_nID : hit ? (int)hit->GetID() : -1;
  }
  // A sphere round the camera reaching the corners of the plane the
  // renderer clips at.
  PS2RenderSystem *ps2 = PS2GameRender();
  const float clipNear = ps2 ? ps2->m_NearZ : 0.01f;
  const float nearR =
      clipNear * sqrtf(1 + camera->m_RatioX * camera->m_RatioX + camera->m_RatioY * camera->m_RatioY);
  VKPrimSphere sphere;
  sphere.r = nearR;
  sphere.m_AttackGroup = mask;
  sphere.m_SensorGroup = 0;
  VKMatrix m;
  m.MakeIdentity();
  m.t = VKVect{L.x, L.y, L.z, 1};
  const int near = vkpGame->CheckColliAttacking(&sphere, 1, &m, &m, mask, target, VKCOLI_SEARCH, VKCOLI_ALL) ? 1 : 0;
  // The gap to the dolphin's body.
  float body = 99;
  if (DolphCtrl *p = PlayerOf(target))
    for (VKBrick *c : p->m_pColBrick) {
      if (!c) continue;
      VKPrimSphere *prim = VKPrimAs(c->GetFirstPrim(), VKPrimSphereFactoryInstance);
      if (!prim) continue;
      const VKVect s = c->GetAbsMatrix().t;
      body = std::min(body, (L - s).GetLength() - (float)prim->r - nearR);
    }
  // The distance from the place the camera act followed this frame.
  const float dist = (L - act->m_OldFPos).GetLength();
  // A surface right behind the camera, on the line from the followed brick.
  int back = 0;
  const VKVect away = L - T;
  const float awayLen = away.GetLength();
  if (awayLen > 0) {
    VKVect end = L + away * (0.3f / awayLen);
    back = vkpGame->CheckLineAttacking(L, end, mask, target, VKCOLI_SEARCH, VKCOLI_ALL) ? 1 : 0;
  }
  plat::trace("game", "camprobe frame %d cam %.3f %.3f %.3f mode %d line %d near %d body %.3f dist %.3f back %d",
              (int)vkpGame->GetExecFrames(), L.x, L.y, L.z, (int)act->m_OldTempState, line, near, body, dist, back);
}
