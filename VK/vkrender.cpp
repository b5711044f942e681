// The render interface's base behaviour.
#include "VK/vkrender.h"

#include <cmath>

VKRenderSystem *vkRenderSystemList = nullptr;

VKRenderSystem::VKRenderSystem() {
  mtxCamera.MakeIdentity();
  mtxView.MakeIdentity();
  m_proj_mtx.MakeIdentity();
  mtx.MakeIdentity();
  next = vkRenderSystemList;
  vkRenderSystemList = this;
}

VKRenderSystem::~VKRenderSystem() {
  DeleteViewports();
  for (VKRenderSystem **p = &vkRenderSystemList; *p; p = &(*p)->next)
    if (*p == this) {
      *p = next;
      break;
    }
}

void VKRenderSystem::DeleteViewports() {
  while (VKRendViewport *v = pViewports) {
    pViewports = v->pNext;
    delete v;
  }
  pLastViewport = pActualViewport = nullptr;
}

int VKRenderSystem::Init() {
  m_bInitialized = 1;
  return 1;
}

void VKRenderSystem::Exit() {
  if (m_bOpened) CloseWindow();
  m_bInitialized = 0;
  m_bOpened = 0;
}

int VKRenderSystem::OpenWindow(int, int) {
  m_bOpened = 1;
  return 1;
}

int VKRenderSystem::CloseWindow() {
  m_bOpened = 0;
  return 1;
}

void VKRenderSystem::AspectOf(float fov, int w, int h, float ratio, float &ax, float &ay) {
  float t = tanf(fov / 2.0f);
  float s = sqrtf(ratio * (float)w / (float)(h ? h : 1));
  ax = t * s;
  ay = s != 0.0f ? t / s : 0.0f;
}

void VKRenderSystem::GetAspect(float fov, float &ax, float &ay, float ratio) {
  int w = 0, h = 0;
  GetScreenDim(w, h);
  AspectOf(fov, w, h, ratio, ax, ay);
}

void VKRenderSystem::ViewportBegin(VKRendViewport *rv) { pActualViewport = rv; }
