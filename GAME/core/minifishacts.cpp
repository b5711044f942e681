// Small scene acts around the creature set pieces.
#include "GAME/core/minifishacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"

// --- registration -----------------------------------------------------------------------

VKSetFlagFactory VKSetFlagFactoryInstance("VKSetFlag", VKBrick::Factory);
// Like VKSetFlag, this act is tied to a brick class: it is registered for 3D sprites, and
// OnActivate checks the owner's type again before it casts.
SetVK3DSpriteFactory SetVK3DSpriteFactoryInstance("SetVK3DSprite", VK3dSprite::Factory);
ChangeFovFactory ChangeFovFactoryInstance("ChangeFov", VKBrick::Factory);
CheckCollisionFactory CheckCollisionFactoryInstance("CheckCollision", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(VKSetFlag, VK_SETFLAG_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(SetVK3DSprite, SET_VK3DSPRITE_FIELDS)

VK_REGISTER_FIELDS(ChangeFov, CHANGEFOV_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(CheckCollision, CHECKCOLLISION_FIELDS)

VKActFactory *VKSetFlag::GetActFactory() { return &VKSetFlagFactoryInstance; }
VKActFactory *SetVK3DSprite::GetActFactory() { return &SetVK3DSpriteFactoryInstance; }
VKActFactory *ChangeFov::GetActFactory() { return &ChangeFovFactoryInstance; }
VKActFactory *CheckCollision::GetActFactory() { return &CheckCollisionFactoryInstance; }

// The scale factor turns degrees into angle units: 90 degrees gives 90 * 2^32 / 360 = 1073741824
// units, a quarter turn, so pi/2 radians.
float TRFovRadians(float degrees) { return TRAngleRad(TRTruncAngle(degrees * (4294967296.0f / 360.0f))); }

// --- VKSetFlag --------------------------------------------------------------------------

void VKSetFlag::OnActivate() {
  const VKSetFlagProps &t = VKTemplateOf<VKSetFlagProps>(this, VKSetFlagFactoryInstance);
  if (VKBrick *b = TRBrickOf(t.m_modelID)) {
    if (t.m_NoRender != 0)
      b->SetFlag(VKF_HIDDEN);
    else
      b->ClrFlag(VKF_HIDDEN);
  }
  // Reached whether or not the id named a brick, so the act doesn't stay active on a missing one.
  Deactivate(1);
}

// --- SetVK3DSprite ----------------------------------------------------------------------

void SetVK3DSprite::OnActivate() {
  VKBrick *owner = GetOwner();
  // The type test must come before the cast. A null m_pSprite also makes Execute and OnDeactivate
  // leave everything alone.
  m_pSprite = owner && owner->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType) ? static_cast<VK3dSprite *>(owner)
                                                                                : nullptr;
  if (!m_pSprite) {
    TRRefuse(this, "owner is no 3D sprite");
    return;
  }
  // Kept first: an act that ends at once gives back the size it found.
  m_OldScale = m_pSprite->m_Scale;
  // The template is fetched through GetProps and not VKTemplateOf because the sizes are written
  // back below and need a mutable object.
  VKActProps *props = GetProps();
  if (!props || !props->IsDerivedFrom(SetVK3DSpriteFactoryInstance.m_nType)) {
    Deactivate(1);
    return;
  }
  auto &t = *static_cast<SetVK3DSpriteProps *>(props);
  if (t.m_StartScale < 1e-06f) t.m_StartScale = 1e-06f;
  if (t.m_EndScale < 1e-06f) t.m_EndScale = 1e-06f;
  if (t.m_Time < 1) {
    Deactivate(1);
    return;
  }
  // The order of the two sizes picks the first direction: 3 then 1 is stored as 1 and 3 and starts
  // growing, while 1 then 3 starts shrinking. Afterwards start is the small end, which Execute
  // relies on.
  if (t.m_EndScale < t.m_StartScale) {
    const float s = t.m_StartScale;
    t.m_StartScale = (float)t.m_EndScale;
    t.m_EndScale = s;
    TRSetState(this, m_State, 1, "m_State");
  } else {
    TRSetState(this, m_State, 2, "m_State");
  }
  // m_Time is at least 1 here and the sizes are in order, so the step is never negative: sizes 1
  // and 3 over 4 frames give 0.5 per frame.
  m_Step = (t.m_EndScale - t.m_StartScale) / (float)(int32_t)t.m_Time;
  m_RealCounter = 0;
}

void SetVK3DSprite::Execute() {
  const SetVK3DSpriteProps &t = VKTemplateOf<SetVK3DSpriteProps>(this, SetVK3DSpriteFactoryInstance);
  if (!m_pSprite) return;
  VKPropReal &scale = m_pSprite->m_Scale;
  if (m_State == 1) {
    scale += m_Step;
    // Writing the exact end size on arrival keeps rounding and overshoot from building up over
    // many swings.
    if (scale >= t.m_EndScale) {
      scale = (float)t.m_EndScale;
      TRSetState(this, m_State, 2, "m_State");
    }
  } else if (m_State == 2) {
    scale -= m_Step;
    if (scale <= t.m_StartScale) {
      scale = (float)t.m_StartScale;
      TRSetState(this, m_State, 1, "m_State");
      // Swings are counted at the small end only, so a full one is a growth followed by a shrink.
      m_RealCounter += 1;
    }
  }
  // A count of 0 ends the act in its first frame, after one step that OnDeactivate undoes.
  if (t.m_LoopCount != -1 && m_RealCounter >= t.m_LoopCount) Deactivate(1);
}

void SetVK3DSprite::OnDeactivate() {
  if (m_pSprite) m_pSprite->m_Scale = m_OldScale;
}

// --- ChangeFov --------------------------------------------------------------------------

namespace {
VKCamera *GameCamera() { return vkpGame ? vkpGame->GetActiveCamera() : nullptr; }
}  // namespace

void ChangeFov::OnActivate() {
  // No time (or less) is one frame: the value never runs the wrong way.
  if (m_Time < 1) m_Time = 1;
  // The start value goes to the camera at activation, so it already shows during the delay.
  m_RealFov = TRFovRadians(m_StartFov);
  if (VKCamera *camera = GameCamera()) camera->m_nFOV = m_RealFov;
  // The per-frame share is worked out in degrees and then converted: 60 to 90 over 30 frames is 1
  // degree, about 0.01745 radians, a frame. It is negative when the view narrows.
  m_inc = TRFovRadians((m_EndFov - m_StartFov) / (float)(int32_t)m_Time);
  m_Counter = 0;
}

void ChangeFov::Execute() {
  if (m_Counter < m_Delay) {
    m_Counter += 1;
    return;
  }
  m_RealFov += m_inc;
  const float end = TRFovRadians(m_EndFov);
  VKCamera *camera = GameCamera();
  // The sign of the step decides which side of the end counts as past it. The exact end value is
  // written then, and the act ends on time even when there is no camera.
  if ((m_inc > 0.0f && m_RealFov >= end) || (m_inc < 0.0f && m_RealFov <= end)) {
    if (camera) camera->m_nFOV = end;
    Deactivate(1);
    return;
  }
  if (camera) camera->m_nFOV = m_RealFov;
}

// --- CheckCollision ---------------------------------------------------------------------

void CheckCollision::OnActivate() { m_Counter = 0; }

// Only an idle counter is started, so further touches during a count neither restart nor lengthen
// it.
void CheckCollision::OnAutoCollision(VKColiInfo *, int) {
  if (m_Counter == 0) m_Counter = 1;
}

void CheckCollision::Execute() {
  const CheckCollisionProps &t = VKTemplateOf<CheckCollisionProps>(this, CheckCollisionFactoryInstance);
  // Only a count started by a touch fires, whatever the timer holds.
  if (m_Counter != 0 && m_Counter > t.m_Timer) {
    // An act with this id is preferred; a brick is looked up only when there is none. With m_Timer
    // 3 the touch sets 1, three frames raise it to 4, and the fourth fires since 4 > 3.
    if (VKAct *act = TRActOf(t.m_Activate))
      act->Activate(1);
    else if (VKBrick *brick = TRBrickOf(t.m_Activate))
      brick->Activate();
    // Back to idle, so the next touch starts a new count and the increment below is skipped this
    // frame.
    m_Counter = 0;
  }
  if (m_Counter != 0) m_Counter += 1;
}
