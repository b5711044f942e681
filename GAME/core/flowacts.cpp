// The fade, sector, placement, player-scale and camera-teleport acts.
#include "GAME/core/flowacts.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelflow.h"
#include "GAME/fx/qvservice.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmoving.h"
#include "VK/vkres.h"
#include "VK/vksector.h"
#include "VK/vksprite.h"

// --- registration -------------------------------------------------------------------

namespace {
// Small acts that fade a sprite's material, start other acts when a brick crosses a sector's box,
// put a brick back at its template's matrix, scale the player's model and move the player through
// a camera teleport. Settings are read from the act's template, while progress such as counters
// and states stays in the act. The two sector acts share one box test, the free function Inside.
// TRCamTeleport goes through its states in m_Stat: wait for the player, jump, wait for the landing
// height, turn the player, then release the camera.
VKBrickFactory *SectorOwner() { return &VKSectorFactoryInstance; }
}  // namespace

VKActFactoryOf<TRFade, TRFadeProps> TRFadeFactoryInstance("TRFade", VKBrick::Factory);
VKActFactoryOf<TRActInSector, TRActInSectorProps> TRActInSectorFactoryInstance("TRActInSector", SectorOwner);
VKActFactoryOf<TRInitPos, VKActProps> TRInitPosFactoryInstance("TRInitPos", VKBrick::Factory);
VKActFactoryOf<TRScaleZuvo, TRScaleZuvoProps> TRScaleZuvoFactoryInstance("TRScaleZuvo", VKBrick::Factory);
VKActFactoryOf<TRCamTeleport, TRCamTeleportProps> TRCamTeleportFactoryInstance("TRCamTeleport", SectorOwner);

VK_REGISTER_TEMPLATE_FIELDS(TRFade, TR_FADE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRActInSector, TR_ACTINSECTOR_FIELDS)
VK_PROP_TEMPLATE(TRScaleZuvo, VKPropReal, m_ZuvoScale)
VK_REGISTER_TEMPLATE_FIELDS(TRCamTeleport, TR_CAMTELEPORT_FIELDS)

VKActFactory *TRFade::GetActFactory() { return &TRFadeFactoryInstance; }
VKActFactory *TRActInSector::GetActFactory() { return &TRActInSectorFactoryInstance; }
VKActFactory *TRInitPos::GetActFactory() { return &TRInitPosFactoryInstance; }
VKActFactory *TRScaleZuvo::GetActFactory() { return &TRScaleZuvoFactoryInstance; }
VKActFactory *TRCamTeleport::GetActFactory() { return &TRCamTeleportFactoryInstance; }

TRCamTeleportProps::TRCamTeleportProps() {
  TR_CAMTELEPORT_FIELDS(VK_FIELD_DEFAULT)
}

namespace {

// Slot 0 stands for no material. Callers keep the slot and look the material up at each use, so
// they must handle null.
VKMaterial *MaterialAt(int32_t slot) { return slot && vkCache ? VKMaterialOf(vkCache->GetRes(slot)) : nullptr; }

// The cache slot of a sprite brick's material; 0 for another brick.
int32_t SpriteMaterial(VKBrick *b) {
  if (!b) return 0;
  if (b->IsDerivedFrom(VKSpriteFactoryInstance.m_nType)) return static_cast<VKSprite *>(b)->m_MaterialID.GetID();
  if (b->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType)) return static_cast<VK3dSprite *>(b)->m_MaterialID.GetID();
  return 0;
}

// Only the brick's position is tested, not its size. A missing sector or brick counts as outside.
int Inside(VKBrick *sector, VKBrick *b) {
  if (!sector || !b) return 0;
  VKBox box;
  sector->GetBoundingBox(box);
  return box.Inside(b->GetAbsMatrix().t);
}

// Scales the local matrix of the player's model (the first child).
void ScalePlayerModel(float s) {
  // The scale multiplies what the matrix already holds, so calls add up: 2 followed by 0.5
  // restores the size.
  VKBrick *model = trZuvo ? trZuvo->GetFirstChild() : nullptr;
  if (!model) return;
  model->mtx.m_Value.Scale(s);
  model->InvalidatePos(0);
}

}  // namespace

// --- fade -----------------------------------------------------------------------------

void TRFade::OnActivate() {
  m_Material = SpriteMaterial(GetOwner());
  VKMaterial *mat = MaterialAt(m_Material);
  if (!mat) {
    m_Material = 0;
    return;
  }
  TRFadeProps *t = TROwnProps<TRFadeProps>(this, TRFadeFactoryInstance);
  TRFadeProps defaults;
  if (!t) t = &defaults;
  // Keeps the division for m_Step from dividing by 0. With a template present the corrected count
  // is written into the template itself.
  if (t->m_Steps < 1) t->m_Steps = 1;
  // Must be read before the start value is set, since OnDeactivate puts it back.
  m_SavedTransp = mat->GetTransparency();
  mat->SetTransparency(t->m_StartTransp);
  m_Counter = t->m_Steps;
  // From 0 to 1 in 4 steps this is 0.25.
  m_Step = (t->m_EndTransp - t->m_StartTransp) / (float)(int32_t)t->m_Steps;
}

void TRFade::Execute() {
  VKMaterial *mat = MaterialAt(m_Material);
  if (!mat) return;
  m_Counter--;
  // With 4 steps the first four calls each add m_Step and the fifth arrives here. Writing the end
  // value itself removes the rounding left by the additions.
  if (m_Counter == -1) {
    mat->SetTransparency(VKTemplateOf<TRFadeProps>(this, TRFadeFactoryInstance).m_EndTransp);
    TRTrace("fade %d ends", (int)GetID());
    Deactivate(1);
    return;
  }
  mat->SetTransparency(mat->GetTransparency() + m_Step);
}

// The material gets back its transparency from before the fade, whether the fade finished or was
// stopped, so the end value does not outlast the act.
void TRFade::OnDeactivate() {
  if (VKMaterial *mat = MaterialAt(m_Material)) mat->SetTransparency(m_SavedTransp);
  m_Material = 0;
}

// --- sector -----------------------------------------------------------------------------

VKBrick *TRActInSector::Watched() const {
  // Reference 0 means the player. With m_MovingChild set, the first direct child that is a moving
  // model is watched, or the brick itself when it has none.
  const TRActInSectorProps &t = VKTemplateOf<TRActInSectorProps>(this, TRActInSectorFactoryInstance);
  VKBrick *b = t.m_Reference ? TRBrickOf(t.m_Reference) : trZuvo;
  if (!b || !t.m_MovingChild) return b;
  for (VKBrick *c = b->GetFirstChild(); c; c = c->GetNext())
    if (c->IsDerivedFrom(VKMovingModelFactoryInstance.m_nType)) return c;
  return b;
}

int TRActInSector::Inside(VKBrick *b) const { return ::Inside(GetOwner(), b); }

// A brick already inside at activation does not count as entering; it has to leave first.
void TRActInSector::OnActivate() { m_Inside = Inside(Watched()); }

void TRActInSector::Execute() {
  VKBrick *b = Watched();
  // While the brick is missing the last state is kept, so its absence does not count as leaving.
  if (!b) return;
  int inside = Inside(b);
  if (inside == m_Inside) return;
  m_Inside = inside;
  const TRActInSectorProps &t = VKTemplateOf<TRActInSectorProps>(this, TRActInSectorFactoryInstance);
  TRTrace("sector act %d: %s", (int)GetID(), inside ? "entered" : "left");
  if (VKAct *a = TRActOf(inside ? t.m_ActAction : t.m_LeaveAction)) a->Activate(1);
  // The first crossing in either direction ends the act, even if no act was found to start.
  if (t.m_Deactivate) Deactivate(1);
}

// --- placement and scale ---------------------------------------------------------------

void TRInitPos::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  if (t) {
    // The whole local matrix is copied, so rotation and scale return to the template's as well as
    // the position.
    owner->mtx.m_Value = t->mtx.m_Value;
    owner->InvalidatePos(0);
  }
  Deactivate(1);
}

void TRScaleZuvo::Execute() {
  // Runs once per activation, and each further activation scales the already scaled model again.
  ScalePlayerModel(VKTemplateOf<TRScaleZuvoProps>(this, TRScaleZuvoFactoryInstance).m_ZuvoScale);
  Deactivate(1);
}

// --- camera teleport --------------------------------------------------------------------

void TRCamTeleport::OnActivate() {
  m_Sector = GetOwner();
  m_Stat = 0;
}

void TRCamTeleport::OnDeactivate() {
  // The sector goes at the end of the frame.
  if (m_Sector) {
    m_Sector->ClrFlag(VKF_RESIDENT);
    m_Sector->SetFlag(VKF_AUTOMATIC);
  }
}

void TRCamTeleport::Execute() {
  const TRCamTeleportProps &t = VKTemplateOf<TRCamTeleportProps>(this, TRCamTeleportFactoryInstance);
  VKBrick *player = trZuvo;
  if (!player || !m_Sector) return;
  // A scale of 0 would leave the model without size, a delay below 1
  // without a landing turn: both are taken as 1.
  float scale = t.m_ZuvoScale != 0.0f ? (float)t.m_ZuvoScale : 1.0f;
  int32_t delay = t.m_Delay > 0 ? (int32_t)t.m_Delay : 1;
  if (m_Stat == 0) {
    if (!::Inside(m_Sector, player)) return;
    // The sector owns this act and the player may be placed outside it below; the flags hold the
    // sector until OnDeactivate swaps them back.
    m_Sector->SetFlag(VKF_RESIDENT);
    m_Sector->ClrFlag(VKF_AUTOMATIC);
    m_Stat = 1;
    if (trZuvoAct) {
      float sf = t.m_SpeedFactor;
      float s = TRPlayerSpeed().GetLength();
      // The player's speed is kept within 0.8 to 1 times the factor: with a factor of 10, a speed
      // of 5 becomes 8, 9 stays and 12 becomes 10.
      if (s < 0.8f * sf) s = 0.8f * sf;
      if (s > sf) s = sf;
      VKVect dir = t.m_SpeedDir.m_Value;
      float len = dir.GetLength();
      // Dividing by the direction's length gives a velocity of length s; a zero direction gives no
      // speed instead of a division by 0.
      TRPlayerSwimAt(len > 0 ? dir * (s / len) : VKVect{0, 0, 0, 0});
    }
    if (VKBrick *mark = TRBrickOf(t.m_PlayerPos)) {
      VKMatrix m;
      // The player's former rotation is discarded: the new matrix is just the turn about x and the
      // mark's position.
      m.MakeIdentity();
      m.XRotR(VK_HALF_PI_LOW);
      m.t = mark->GetAbsMatrix().t;
      m.t.w = 1.0f;
      player->mtx.m_Value = m;
      ScalePlayerModel(scale);
      player->InvalidatePos(0);
    }
    if (VKBrick *cam = TRBrickOf(t.m_CamPos1)) TRPlayerCameraHold(cam->GetAbsMatrix().t);
    TRTrace("camera teleport %d jumps", (int)GetID());
    if (t.m_OnJump) VKRequest(t.m_OnJump, 1, 1);
    return;
  }
  if (m_Stat == 1) {
    // The landing waits until the player's height is at or below m_Surface.
    if (player->GetAbsMatrix().t.y > t.m_Surface) return;
    m_Stat = 2;
    m_Count = delay;
    if (VKBrick *cam = TRBrickOf(t.m_CamPos2)) {
      TRPlayerCameraHold(cam->GetAbsMatrix().t);
      if (trZuvoAct) {
        VKVect v = TRPlayerSpeed();
        // Only the vertical part changes; a factor of 0.5 halves the fall and keeps the sideways
        // speed.
        v.y *= (float)t.m_VectFactor;
        TRSetPlayerSpeed(v);
      }
    }
    // The reciprocal cancels the scale applied when the player was placed at the jump.
    ScalePlayerModel(1.0f / scale);
    TRTrace("camera teleport %d lands", (int)GetID());
    return;
  }
  // Each frame turns the player back by a share of the turn given at the jump; a longer delay
  // makes the share smaller.
  player->mtx.m_Value.XRot(-VK_HALF_PI_LOW / (float)delay);
  player->InvalidatePos(0);
  m_Count--;
  if (m_Count != -1) return;
  TRPlayerCameraRelease();
  TRTrace("camera teleport %d ends", (int)GetID());
  Deactivate(0);
}
