// Ballistic motion of a moving model in air and water.
#include "GAME/creatures/ballistic.h"

#include <cmath>

#include "GAME/core/envirfx.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"

namespace {
// Moves a body each frame under gravity, buoyancy and drag by feeding speed and spin to its
// owner's moving part. Activation computes the start speed and records the local position that the
// axis locks hold. Execute then works out the forces, steps the part and applies the locks;
// contacts go to the same part between steps and are followed by the same locks. The part's state
// decides whether a frame does anything, and a usable density is required throughout.
VKBrickFactory *MovingOwner() { return VKMovingModel::Factory(); }
}  // namespace

TRInertiaFactory TRInertiaFactoryInstance("TRInertia", MovingOwner);
VK_REGISTER_FIELDS(TRInertia, TR_INERTIA_FIELDS)

VKActFactory *TRInertia::GetActFactory() { return &TRInertiaFactoryInstance; }
VKActFactory *TRInertia::Factory() { return &TRInertiaFactoryInstance; }

TRInertia::TRInertia() { TR_INERTIA_FIELDS(VK_FIELD_DEFAULT) }
TRInertia::~TRInertia() = default;
TRInertiaProps::TRInertiaProps() { TR_INERTIA_FIELDS(VK_FIELD_DEFAULT) }

VKMovingPart *TRInertia::Part() const {
  VKBrick *owner = GetOwner();
  return owner ? owner->GetMovingPart() : nullptr;
}

float TRInertia::Density() const {
  VKPhysicDefProps *def = VKPhysicDefOf(GetOwner());
  float d = def ? def->GetDensity() : 0.0f;
  return d > 0.0f ? d : 0.0f;
}

void TRInertia::OnActivate() {
  VKBrick *owner = GetOwner();
  VKMovingPart *part = Part();
  // The density divides the medium's; without it (or without a part to
  // drive) there is no motion to make.
  if (!part || !(Density() > 0.0f)) {
    GameTrace("TRInertia %d without moving part or density: deactivated", (int)m_nID);
    Deactivate(0);
    return;
  }
  VKVect v = m_InitSpeed.m_Value;
  float *comp[3] = {&v.x, &v.y, &v.z};
  const float spread[3] = {m_Rndx, m_Rndy, m_Rndz};
  // Spread is centred on the set speed: with a spread of 4, r = 0 adds -2 and r = 16384 adds 0. An
  // axis without spread draws no random number.
  for (int i = 0; i < 3; i++) {
    if (spread[i] == 0.0f) continue;
    int32_t r = VKNextRandom();
    *comp[i] += (float)r * (1.0f / 32768.0f) * spread[i] - spread[i] * 0.5f;
  }
  if (v.GetLength2() != 0.0f) owner->GetAbsMatrix().Trf3x3(v, v);
  // The default flags contain this bit, so the start speed and spin count only once it is cleared.
  if (m_InertiaFlags & TRINERTIA_ATREST)
    part->MovingInit(owner, owner, VKVect{}, VKVect{}, 0);
  else
    part->MovingInit(owner, owner, v, m_InitSpin.m_Value, VKMM_MOVING);
  if (m_InertiaFlags & TRINERTIA_NOROT) part->SetMMFlag(VKMM_NOROT);
  if (m_InertiaFlags & TRINERTIA_NEVERREST) part->SetMMFlag(VKMM_NOSETTLE);
  m_StartPos = owner->mtx.m_Value.t;
}

void TRInertia::Execute() {
  VKBrick *owner = GetOwner();
  VKMovingPart *part = Part();
  // A resting body skips the frame but the act stays active, so a later contact can still set it
  // moving.
  if (!part || part->GetState() < 2) return;
  float D = Density();
  if (!(D > 0.0f)) {
    Deactivate(0);
    return;
  }
  float dt = vkActFrameTime;
  VKBox B;
  owner->GetBoundingBox(B);
  VKVect P = owner->GetAbsMatrix().t;
  float L = 0;
  float f;
  // f is the submerged share of the box height; without a water level the body counts as fully
  // submerged.
  if (!TREnvirDef::GetWaterLevel(P, L))
    f = 1.0f;
  else if (B.maxy <= L)
    f = 1.0f;
  else if (L <= B.miny)
    f = 0.0f;
  else
    f = (L - B.miny) / (B.maxy - B.miny);
  // Smooths the share so buoyancy changes gently at the surface: f = 0.25 gives s = 0.15625. A
  // submerged body of density 0.5 has rho = 2 and accelerates upward at 9.81.
  float s = f * f * (3.0f - 2.0f * f);
  float rho = s / D + (1.0f - s) * 0.0014f / D;
  float a = 9.81f * (rho - 1.0f);
  float k = rho * m_Drag;
  float e = expf(-k * dt);
  part->StepInit();
  VKVect v = part->GetModelSpeed();
  v.x *= e;
  v.z *= e;
  // Exact solution of v' = a - k * v over dt, which tends to a / k; zero drag would divide by
  // zero.
  if (k != 0.0f)
    v.y = (a - (a - k * v.y) * e) / k;
  else
    v.y = v.y + a * dt;
  part->SetSpeed(v);
  VKVect w = part->GetModelSpin();
  w.x *= e;
  w.y *= e;
  w.z *= e;
  part->SetSpin(w);
  part->Step();
  MoveLimits();
  // The state was at least 2 on entry, so this request fires only in the frame whose step ended
  // the motion.
  if (part->GetState() < 2 && m_OnStop != 0) VKRequest(m_OnStop, 1, 1);
}

void TRInertia::OnDeactivate() {
  if (VKMovingPart *part = Part()) part->SetState(VKMM_REST);
}

// m_ExcludeGroups works as the mask of groups that do get a response: one shared bit is enough.
void TRInertia::OnAutoCollision(VKColiInfo *info, int side) {
  VKMovingPart *part = Part();
  if (!part || !info || !(info->common_group & m_ExcludeGroups)) return;
  part->OnCollision(info, side);
  MoveLimits();
}

// Runs after every step and forwarded contact, since either may move a locked axis. The speed on
// that axis is zeroed too, or it would build up against the lock.
void TRInertia::MoveLimits() {
  const int32_t locks[3] = {TRINERTIA_LOCKX, TRINERTIA_LOCKY, TRINERTIA_LOCKZ};
  int32_t flags = m_InertiaFlags;
  if (!(flags & (TRINERTIA_LOCKX | TRINERTIA_LOCKY | TRINERTIA_LOCKZ))) return;
  VKBrick *owner = GetOwner();
  VKMovingPart *part = Part();
  if (!owner || !part) return;
  VKVect t = owner->mtx.m_Value.t;
  VKVect v = part->GetModelSpeed();
  float *pos[3] = {&t.x, &t.y, &t.z};
  float *spd[3] = {&v.x, &v.y, &v.z};
  const float start[3] = {m_StartPos.x, m_StartPos.y, m_StartPos.z};
  for (int i = 0; i < 3; i++) {
    if (!(flags & locks[i])) continue;
    *pos[i] = start[i];
    *spd[i] = 0.0f;
  }
  part->SetSpeed(v);
  owner->mtx.m_Value.t = t;
  owner->InvalidatePos(0);
}
