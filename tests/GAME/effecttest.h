// Shared set-up of the effect tests: the class registry, a fresh game
// object with a world root and a camera looking along +z from the origin,
// a render system that records what is queued, and helpers that build
// meshes and bricks in code and run frames.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"
#include "platform/ee/trace.h"

struct VKRendTex;

// What RenderModel saw: the model and its drawing matrix.
struct Queued {
  VKModel *model;
  VKMatrix m;
};

class EffectRender : public VKRenderSystem {
 public:
  std::vector<Queued> queued;
  std::vector<Queued> shadows;  // the first volume of each queued shadow
  std::vector<VKRendTex *> textures;  // records made by CreateTexture
  float ax = 2.0f, ay = 2.5f;         // GetAspectX / GetAspectY
  ~EffectRender() override;
  int RenderModel(VKModel *model, VKMatrix &m) override;
  void RenderShadow(VKMatrix *m, VKModel *model, VKMatrix *, VKModel *) override {
    shadows.push_back(Queued{model, *m});
  }
  int CreateTexture(VKTexture *t) override;
  int DeleteTexture(VKTexture *t) override;
  float GetAspectX() override { return ax; }
  float GetAspectY() override { return ay; }
  // The drawing matrices queued for a model since the last call.
  std::vector<VKMatrix> Of(VKModel *model);
};

class Effects : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // b with the next free id, appended to parent's children (the world root
  // when null) at the local translation (x, y, z).
  template <class B>
  B *Add(B *b, VKBrick *parent = nullptr, float x = 0, float y = 0, float z = 0) {
    Place(b, parent, x, y, z);
    return b;
  }
  void Place(VKBrick *b, VKBrick *parent, float x, float y, float z);
  // a with the next free id, appended to the owner's acts (inactive).
  template <class A>
  A *AddAct(A *a, VKBrick *owner) {
    PlaceAct(a, owner);
    return a;
  }
  void PlaceAct(VKAct *a, VKBrick *owner);
  // A cached mesh of a grid of n x n unit squares in the x-y plane at z = 0
  // (two triangles each, corners shared), texture coordinates of the grid
  // position, one set of one plain material. Kept until the test ends.
  int32_t GridMesh(int n);
  // A cached mesh of the given triangles, one set, one plain material.
  int32_t TriMesh(const std::vector<VKVect> &pos, const std::vector<VKTriangle> &tri);
  // A model with the mesh at a position.
  VKModel *Model(int32_t mesh, float x = 0, float y = 0, float z = 0);
  // One executed and drawn frame.
  void Frame();
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // The camera's world matrix set (rows and translation).
  void PlaceCamera(const VKMatrix &m);

  EffectRender render;
  std::unique_ptr<VKGame> game;
  VKBrick *root = nullptr;
  VKCamera *camera = nullptr;

 private:
  std::vector<std::unique_ptr<VKCacheID>> m_Held;
  int32_t m_NextID = 1;
  VKGame *m_PreviousGame = nullptr;  // the program's game object, given back at the end
};

// The effect fixture with the device trace captured in memory.
class TracedEffects : public Effects {
 protected:
  void SetUp() override {
    Effects::SetUp();
    plat::trace_capture(true);
    plat::trace_take();
  }
  void TearDown() override {
    plat::trace_capture(false);
    Effects::TearDown();
  }
  // The trace lines written since the last call (or the start of the test).
  std::string Take() { return plat::trace_take(); }
};

VKVect V(float x, float y, float z);
// A rolled camera's rows at the origin, each with parts on all three axes:
// it looks along (-0.36, -0.48, 0.8).
VKMatrix RolledCamera();
// The engine generator's word after `draws` steps from x.
uint32_t RandomAfter(uint32_t x, int draws);
// The length of a list of records linked by m_next.
template <class R>
int ListLength(const R *r) {
  int n = 0;
  for (; r; r = r->m_next) n++;
  return n;
}
// Vectors equal within eps on x, y and z.
::testing::AssertionResult Near3(const VKVect &a, const VKVect &b, float eps = 1e-5f);
