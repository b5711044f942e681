// Viewports and screens: the 2D layout of a level's screen tree. A screen at
// the root defines a virtual screen of its own width and height mapped onto
// the display; viewports below it are rectangles with their own camera and
// background colour, nested by position and origin offsets. The render
// system builds its viewport list from this tree (UpdateViewports); game code
// turns virtual coordinates into display pixels with GetScreenX/GetScreenY.
#pragma once
#include "VK/vkbricks.h"
#include "VK/vkhandle.h"

class VKCamera;

#define VK_VIEWPORT_FIELDS(X)   \
  X(VKPropInt, m_Width)         \
  X(VKPropInt, m_Height)        \
  X(VKPropInt, m_PositionX)     \
  X(VKPropInt, m_PositionY)     \
  X(VKPropInt, m_OriginX)       \
  X(VKPropInt, m_OriginY)       \
  X(VKPropID, m_ActualCamera)   \
  X(VKPropInt, m_Red)           \
  X(VKPropInt, m_Green)         \
  X(VKPropInt, m_Blue)

class VKViewport : public VKBrick {
 public:
  VK_VIEWPORT_FIELDS(VK_FIELD_DECLARE)
  VKCamera *pCamera = nullptr;  // the camera shown, or none

  // Width and height of the display, position, origin, camera and colour 0.
  VKViewport();
  // The render system's viewport list stops referring to it.
  ~VKViewport() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The parent's conversion of x + origin + position; the chain ends at the
  // screen (a viewport outside any screen gives x + origin + position).
  virtual int GetScreenX(int x);
  virtual int GetScreenY(int y);

  // m_ActualCamera := id and the camera := the object of that id; both 0
  // when it is no object of exactly the camera class.
  void SetCamera(int32_t id);
  // The camera while it lives; null otherwise.
  VKCamera *GetCamera() const;
  int GetAbsX(int x) const { return x + m_OriginX; }
  int GetAbsY(int y) const { return y + m_OriginY; }

 private:
  VKHandle m_hCamera = 0;
};

class VKViewportProps : public VKBrickProps {
 public:
  VK_VIEWPORT_FIELDS(VK_FIELD_DECLARE)
  VKViewportProps();
};

class VKScreen : public VKViewport {
 public:
  // The viewport defaults with the colour (32, 32, 32), then UpdateCamera.
  VKScreen();
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // UpdateCamera, then the render system rebuilds its viewport list.
  void OnLoad() override;
  // display width x (x + m_OriginX) / m_Width, in integers (truncated); a
  // screen without width (height) maps x + origin unchanged.
  int GetScreenX(int x) override;
  int GetScreenY(int y) override;
  // Validates m_ActualCamera; without a valid one, the first brick of
  // exactly the camera class in a pre-order walk of the world tree.
  virtual void UpdateCamera();
};

class VKScreenProps : public VKViewportProps {
 public:
  VKScreenProps();
};

using VKViewportFactory = VKBuiltinBrickFactory<VKViewport, VKViewportProps>;
using VKScreenFactory = VKBuiltinBrickFactory<VKScreen, VKScreenProps>;

extern VKViewportFactory VKViewportFactoryInstance;
extern VKScreenFactory VKScreenFactoryInstance;
