// The camera brick.
#include "VK/vkcamera.h"

#include "VK/vkgame.h"
#include "VK/vkrender.h"

// Turns the field of view and ratio into view slopes and sorts points and boxes by the planes of
// the view volume they lie beyond. The slopes are stored, not computed on demand: construction,
// loading and Init refresh them, and code that changes m_nFOV or m_nRatio later must call
// InitValues before using Clip.
VKCameraFactory VKCameraFactoryInstance;

VK_REGISTER_FIELDS(VKCamera, VK_CAMERA_FIELDS)

VKCameraProps::VKCameraProps() { VK_CAMERA_FIELDS(VK_FIELD_DEFAULT) }

VKCamera::VKCamera() {
  VK_CAMERA_FIELDS(VK_FIELD_DEFAULT)
  InitValues();
  if (VKRenderSystem *r = VKGetRenderSystem()) r->CreateCamera(this);
}

VKCamera::~VKCamera() {
  if (vkpGame && vkpGame->GetActiveCamera() == this) {
    // Out of the tree first, so that the search for another camera cannot
    // find this one again.
    Remove();
    vkpGame->SetActiveCamera(0);
  }
}

VKBrickFactory *VKCamera::GetBrickFactory() { return &VKCameraFactoryInstance; }
VKBrickFactory *VKCamera::Factory() { return &VKCameraFactoryInstance; }

void VKCamera::OnLoad() {
  InitValues();
  if (VKRenderSystem *r = VKGetRenderSystem()) r->SetCamera(this);
}

void VKCamera::Init(VKBrickProps *props) {
  VKBrick::Init(props);
  InitValues();
}

// A ratio of 0 would divide by zero; it counts as the screen's own (100).
void VKCamera::InitValues() {
  // The ratio is a percentage and q its inverse: 200 gives 0.5, 50 gives 2.
  float q = 100.0f / (float)(m_nRatio != 0 ? (int32_t)m_nRatio : 100);
  // Without a render system a 640 by 480 screen is assumed, so the slopes are still set.
  if (VKRenderSystem *r = VKGetRenderSystem())
    r->GetAspect(m_nFOV, m_RatioX, m_RatioY, q);
  else
    VKRenderSystem::AspectOf(m_nFOV, 640, 480, q, m_RatioX, m_RatioY);
}

int32_t VKCamera::Clip(const VKVect &p) const {
  int32_t code = 0;
  if (p.z < m_NearPlane)
    code = 1;
  else if (p.z > m_FarPlane)
    code = 2;
  // The side planes widen with depth: with m_RatioX 0.5 and z 10 the limits are x = -5 and x = 5.
  if (p.x < -m_RatioX * p.z)
    code |= 4;
  else if (p.x > m_RatioX * p.z)
    code |= 8;
  if (p.y < -m_RatioY * p.z)
    code |= 32;
  else if (p.y > m_RatioY * p.z)
    code |= 16;
  return code;
}

int32_t VKCamera::Clip(const VKBox &b) const {
  VKMatrix identity;
  identity.MakeIdentity();
  return Clip(b, identity);
}

int32_t VKCamera::Clip(const VKBox &b, const VKMatrix &m) const {
  VKVect corners[8];
  m.Trf(b, corners);
  // Starts with all six bits; a bit survives only if every corner is beyond that same plane. Not 0
  // therefore means wholly outside, while 0 does not prove that the box is visible.
  int32_t code = 0x3F;
  for (const VKVect &c : corners) code &= Clip(c);
  return code;
}

// A camera exactly at the water level counts as under water; without the water flag both tests are
// false.
bool VKCamera::IsAboveWater() { return WaterCamera() && GetAbsMatrix().t.y > m_WaterLevel; }
bool VKCamera::IsUnderWater() { return WaterCamera() && GetAbsMatrix().t.y <= m_WaterLevel; }
