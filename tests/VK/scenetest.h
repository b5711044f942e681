// Shared set-up of the scene-object tests (lights, fog, texture animation,
// sprites, fonts, viewports): the graphics fixture with a render system that
// also records sprite requests, fog hand-overs and light calls, and helpers
// that build textures, materials and brick trees in code.
#pragma once
#include <string>
#include <vector>

#include "VK/gfxtest.h"
#include "VK/vectest.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "VK/vklight.h"
#include "VK/vkmodel.h"

// What SetFog received: the fog (or null) and its values at that moment.
struct FogCall {
  VKFog *fog;
  float start, end;
  int32_t red, green, blue;
};

// What RenderModel saw of the model's settings when it was queued.
struct ModelSettings {
  int32_t rs, ext, dynamicLights;
  float alpha;
  VKBox extent;
  float radius;
  int32_t material;  // the mesh's material slot 0
};

class SceneRender : public RecordingRender {
 public:
  std::vector<VKRenSprite> sprites;
  std::vector<FogCall> fogs;
  std::vector<ModelSettings> settings;
  bool cull = false;  // RenderModel marks the model not drawn
  int RenderSprite(VKRenSprite *s) override;
  int SetFog(VKFog *f) override;
  int RenderModel(VKModel *model, VKMatrix &m) override;
  int RenderBegin() override;
  int CreateLight(VKLight *) override;
  void RemoveLight(VKLight *) override;
  void DeleteLight(VKLight *) override;
};

class Scene : public Gfx {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The world root (a plain brick, registered as the game's root) and the
  // screen root are made on first use; bricks added below them get ids.
  VKBrick *Root();
  // b with the next free id, appended to parent's children (the world root
  // when null) at the local translation (x, y, z).
  template <class B>
  B *Add(B *b, VKBrick *parent = nullptr, float x = 0, float y = 0, float z = 0) {
    Place(b, parent, x, y, z);
    return b;
  }
  void Place(VKBrick *b, VKBrick *parent, float x, float y, float z);
  // A template made from the brick (copying its properties now).
  VKBrickProps *Template(VKBrick *b);

  // A w x h texture and a material whose phases are the given textures,
  // both cached and kept alive for the test; their cache ids.
  int32_t Texture(int32_t w, int32_t h, const char *name = "tex");
  int32_t Material(const std::vector<int32_t> &textures, const char *name = "mat");
  // Keeps a reference on a cached resource until the end of the test.
  void Hold(int32_t id);

  SceneRender scene;

 private:
  std::vector<VKCacheID *> m_Held;
};

// A matrix with the rows x, y, z and translation t.
VKMatrix Mtx(const VKVect &x, const VKVect &y, const VKVect &z, const VKVect &t);
