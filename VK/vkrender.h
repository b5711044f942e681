// The engine's render interface. Everything that draws, and the game
// object's frame, reaches the renderer only through these virtual operations
// (in slot order below); the base class gives each its default result. The
// base also keeps the camera and view matrices and the viewport list that
// every renderer shares.
//
// Render systems register themselves: the constructor pushes the system at
// the head of vkRenderSystemList, from which the game object picks one
// (VKGame::CreateRenderSystem).
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKModel;
class VKRenSprite;
class VKCamera;
class VKLight;
class VKMaterial;
class VKTexture;
class VKFog;
class VKMesh;
class VKViewport;

// One viewport on screen, in screen pixels.
struct VKRendViewport {
  VKViewport *pViewport = nullptr;
  VKRendViewport *pNext = nullptr;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Height = 0, Width = 0;
};

// A four-character code with the first character in the high byte.
constexpr int32_t VKFourCC(const char (&s)[5]) {
  return (int32_t)((uint32_t)(uint8_t)s[0] << 24 | (uint32_t)(uint8_t)s[1] << 16 | (uint32_t)(uint8_t)s[2] << 8 |
                   (uint32_t)(uint8_t)s[3]);
}

class VKRenderSystem {
 public:
  void *rendertarget = nullptr;  // never set
  VKMatrix mtxCamera;            // world matrix of the active camera
  VKMatrix mtxView;              // its inverse
  VKMatrix m_proj_mtx;
  int32_t m_bInitialized = 0;
  int32_t m_bOpened = 0;
  VKMatrix mtx;  // the current (view) matrix
  VKRenderSystem *next;
  int32_t m_ScrWidth = 640, m_ScrHeight = 480;
  VKRendViewport *pViewports = nullptr, *pLastViewport = nullptr, *pActualViewport = nullptr;

  VKRenderSystem();
  VKRenderSystem(const VKRenderSystem &) = delete;
  VKRenderSystem &operator=(const VKRenderSystem &) = delete;

  // Slots 1 to 57.
  virtual ~VKRenderSystem();  // deletes the viewport list
  virtual int Init();         // marks the system initialised
  virtual void Exit();        // closes the window when open
  virtual int32_t GetClassId() { return VKFourCC("VKRS"); }
  virtual int NewGame() { return 1; }
  virtual void DeleteGame() {}
  virtual int OpenWindow(int w, int h);
  virtual int CloseWindow();
  virtual int MoveWindow(int, int) { return 1; }
  virtual int ResizeWindow(int, int) { return 1; }
  virtual int SimulationBegin() { return 1; }
  virtual int SimulationEnd() { return 1; }
  virtual int SimulationStep() { return 1; }
  virtual int RenderBegin() { return 1; }
  virtual int RenderEnd() { return 1; }
  virtual int RenderModel(VKModel *, VKMatrix &) { return 1; }
  virtual int RenderSprite(VKRenSprite *) { return 1; }
  virtual int RenderLine(VKVect &, VKVect &, int) { return 1; }
  virtual int CreateCamera(VKCamera *) { return 1; }
  virtual int SetCamera(VKCamera *) { return 1; }
  virtual void DeleteCamera(VKCamera *) {}
  virtual float ChangeFOV(float fov) { return fov; }
  virtual void ChangeMatrix(VKMatrix &) {}
  virtual int CreateLight(VKLight *) { return 1; }
  virtual int AddLight(VKLight *) { return 1; }
  virtual void RemoveLight(VKLight *) {}
  virtual void DeleteLight(VKLight *) {}
  virtual int CreateMaterial(VKMaterial *) { return 1; }
  virtual int DeleteMaterial(VKMaterial *) { return 1; }
  virtual int CreateTexture(VKTexture *) { return 0; }
  virtual int GetTextureMemoryRequired(VKTexture *) { return 0; }
  virtual int GetAllFreeTextureMem() { return 0; }
  virtual int DeleteTexture(VKTexture *) { return 1; }
  virtual int ChangeHwTexture(VKTexture *, void *) { return 1; }
  virtual int DeleteHwTexture(void *) { return 1; }
  virtual int CreateRenderTarget(int &, int &, float &, float &, float &, float &) { return 0; }
  virtual int SetRenderTarget(VKTexture *) { return 0; }
  virtual float GetAspectX() { return 1.0f; }
  virtual float GetAspectY() { return 1.0f; }
  virtual void SetAspect(float, float) {}
  virtual int SetFog(VKFog *) { return 1; }
  virtual int CreateModel(VKMesh *) { return 1; }
  virtual int DeleteModel(VKMesh *) { return 1; }
  virtual int GetUsageTexMem() { return 0; }
  virtual int GetTexMemSize() { return 0; }
  virtual const char *GetTexOutFmtFile() { return "deffmt.txt"; }
  virtual void GetCameraPos(VKVect &p) { p.x = p.y = p.z = 0.0f; }
  virtual void GetCameraAxis(VKVect &a) {
    a.x = a.y = 0.0f;
    a.z = 1.0f;
  }
  virtual void GetScreenDim(int &w, int &h) {
    w = m_ScrWidth;
    h = m_ScrHeight;
  }
  virtual void SetScreenDim(int w, int h) {
    m_ScrWidth = w;
    m_ScrHeight = h;
  }
  // With the screen size (w, h): t = tan(fov / 2), s = sqrt(ratio * w / h),
  // ax = t * s, ay = t / s.
  virtual void GetAspect(float fov, float &ax, float &ay, float ratio);
  // Remembers the viewport being drawn.
  virtual void ViewportBegin(VKRendViewport *rv);
  virtual void ViewportBeginNoClr(VKRendViewport *rv) { ViewportBegin(rv); }
  virtual void ViewportEnd() {}
  virtual void ResetViewports() {}
  virtual void RenderText(int, int, const char *) {}
  virtual void RenderPoly(const int *) {}

  int32_t Initialized() const { return m_bInitialized; }
  int32_t Opened() const { return m_bOpened; }
  VKRenderSystem *GetNext() const { return next; }
  void SetMatrix(const VKMatrix &m) { mtx = m; }
  VKMatrix &GetMatrix() { return mtx; }
  VKMatrix &GetProjMatrix() { return m_proj_mtx; }
  VKMatrix &GetViewMatrix() { return mtxView; }
  VKMatrix &GetCameraMatrix() { return mtxCamera; }
  void GetViewMatrix(VKMatrix &m) const { m = mtxView; }
  void GetCameraMatrix(VKMatrix &m) const { m = mtxCamera; }
  VKRendViewport *GetFirstViewport() { return pLastViewport = pViewports; }
  VKRendViewport *GetNextViewport() { return pLastViewport = pLastViewport ? pLastViewport->pNext : nullptr; }
  VKRendViewport *GetActualViewport() const { return pActualViewport; }

  // The view slopes of a field of view on a w x h screen (GetAspect's rule).
  static void AspectOf(float fov, int w, int h, float ratio, float &ax, float &ay);

 protected:
  void DeleteViewports();
};

extern VKRenderSystem *vkRenderSystemList;

// The render system that runs without a screen: every operation keeps the
// base result. It registers itself like any render system.
class VKNullRenderSystem : public VKRenderSystem {};
