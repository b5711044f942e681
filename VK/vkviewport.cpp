// Viewports and screens.
#include "VK/vkviewport.h"

#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"

// Converts virtual layout coordinates to display pixels and ties each viewport to a camera. A
// conversion climbs through the parent viewports, adding offsets at each level, until a screen
// scales the sum to the display. The camera is held as an id, a pointer and a handle, which
// SetCamera changes together and GetCamera checks before handing the pointer out.
VKViewportFactory VKViewportFactoryInstance("VKViewport", &VKBrickFactoryInstance);
VKScreenFactory VKScreenFactoryInstance("VKScreen", &VKViewportFactoryInstance);

VK_REGISTER_FIELDS(VKViewport, VK_VIEWPORT_FIELDS)

namespace {

// The display size as the render system reports it.
void DisplaySize(int &w, int &h) {
  w = 640;
  h = 480;
  // Without a render system the size stays 640 x 480.
  if (VKRenderSystem *r = VKGetRenderSystem()) r->GetScreenDim(w, h);
}

// A template because the live classes and their props declare the same fields without a common
// base.
template <class V>
void ViewportDefaults(V &v, int32_t colour) {
  int w, h;
  DisplaySize(w, h);
  v.m_Width = w;
  v.m_Height = h;
  v.m_Red = colour;
  v.m_Green = colour;
  v.m_Blue = colour;
}

bool IsViewport(VKBase *b) { return b && b->IsDerivedFrom(VKViewportFactoryInstance.m_nType); }

// (scale x value) / divisor in 64 bits, truncated; the value itself for a
// divisor of 0.
int Scaled(int scale, int value, int divisor) {
  if (divisor == 0) return value;
  // The product is formed before dividing: display 640, value 100 and width 320 give 64000 / 320 =
  // 200.
  return (int)(int32_t)((int64_t)scale * value / divisor);
}

}  // namespace

VKViewportProps::VKViewportProps() { ViewportDefaults(*this, 0); }
VKScreenProps::VKScreenProps() { ViewportDefaults(*this, 32); }

VKViewport::VKViewport() { ViewportDefaults(*this, 0); }

VKViewport::~VKViewport() {
  if (VKRenderSystem *r = VKGetRenderSystem()) r->ForgetViewport(this);
}

VKBrickFactory *VKViewport::GetBrickFactory() { return &VKViewportFactoryInstance; }
VKBrickFactory *VKViewport::Factory() { return &VKViewportFactoryInstance; }

int VKViewport::GetScreenX(int x) {
  int v = x + m_OriginX + m_PositionX;
  // With origin 5 and position 10, x = 3 reaches the parent as 18.
  return IsViewport(m_pParent) ? static_cast<VKViewport *>(m_pParent)->GetScreenX(v) : v;
}

int VKViewport::GetScreenY(int y) {
  int v = y + m_OriginY + m_PositionY;
  return IsViewport(m_pParent) ? static_cast<VKViewport *>(m_pParent)->GetScreenY(v) : v;
}

void VKViewport::SetCamera(int32_t id) {
  m_ActualCamera = id;
  VKBase *obj = VKBase::GetObj(id);
  if (obj && obj->GetType() == VKCameraFactoryInstance.m_nType) {
    pCamera = static_cast<VKCamera *>(obj);
    m_hCamera = VKHandleOf(obj);
  } else {
    m_ActualCamera = 0;
    pCamera = nullptr;
    m_hCamera = 0;
  }
}

VKCamera *VKViewport::GetCamera() const {
  // The handle is compared first, so a pointer to a deleted camera is never dereferenced.
  if (!pCamera || VKHandleGet(m_hCamera) != pCamera) return nullptr;
  return pCamera;
}

// --- screen -------------------------------------------------------------------------

VKScreen::VKScreen() {
  ViewportDefaults(*this, 32);
  UpdateCamera();
}

VKBrickFactory *VKScreen::GetBrickFactory() { return &VKScreenFactoryInstance; }
VKBrickFactory *VKScreen::Factory() { return &VKScreenFactoryInstance; }

int VKScreen::GetScreenX(int x) {
  int w, h;
  DisplaySize(w, h);
  // Unlike a nested viewport, a screen leaves its own position out.
  return Scaled(w, x + m_OriginX, m_Width);
}

int VKScreen::GetScreenY(int y) {
  int w, h;
  DisplaySize(w, h);
  return Scaled(h, y + m_OriginY, m_Height);
}

void VKScreen::UpdateCamera() {
  if (m_ActualCamera) SetCamera(m_ActualCamera);
  // An id that named no camera was just zeroed by SetCamera, so the search below replaces it.
  if (GetCamera()) return;
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
    if (b->GetType() == VKCameraFactoryInstance.m_nType) {
      SetCamera(b->m_nID);
      return;
    }
  }
  SetCamera(0);
}

void VKScreen::OnLoad() {
  UpdateCamera();
  if (VKRenderSystem *r = VKGetRenderSystem()) r->UpdateViewports();
}
