// The grid model, the plain model brick and the screen mark:
//  - KZGrid, a flat textured rectangle built in code of detailx x detaily
//    cells with shared corners, one material and one colour. Under a
//    camera with fittoscreen set it scales itself to the screen from the
//    render system's aspect values and its distance in front of the camera,
//    and refits at its next draw when those values change;
//  - JQKZModel, a model brick class of its own name drawing as VKModel;
//  - PutMark, explosion preset 16 at a screen-relative point in front of
//    the current camera.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"

class VKTexture;

#define KZ_GRID_FIELDS(X)                                                                                 \
  X(VKPropInt, detailx, 2) X(VKPropInt, detaily, 1) X(VKPropReal, sizex, 1.0f) X(VKPropReal, sizey, 1.0f) \
  X(VKPropReal, tilex, 1.0f) X(VKPropReal, tiley, 1.0f) X(VKPropReal, pixelnumx, 0.0f)                    \
  X(VKPropReal, pixelnumy, 0.0f) X(VKPropReal, bright, 1.0f) X(VKPropReal, cred, 1.0f)                    \
  X(VKPropReal, cgreen, 1.0f) X(VKPropReal, cblue, 1.0f) X(VKPropReal, fittoscreen, 0.0f)                 \
  X(VKPropInt, wire, 0)

class KZGridProps : public QVVirtualModelProps {
 public:
  KZ_GRID_FIELDS(VK_FIELD_DECLARE)
  VKPropResource material;
  VKTexture *forcedtexture = nullptr;  // shown when the material has no texture
  VKColorRGB color{128, 128, 128, 128};

  KZGridProps();
};

class KZGrid : public QVVirtualModel {
 public:
  KZGridProps *myprops = nullptr;
  VKMesh *mymesh = nullptr;
  int32_t vnum = 0;
  VKVect *vlist = nullptr;
  VKColorRGB *clist = nullptr;
  float origaspx = 0.0f, origaspy = 0.0f;
  int32_t cellsx = 0, cellsy = 0;  // the template's cell counts, bounded at Init

  ~KZGrid() override = default;
  using QVVirtualModel::Init;
  void Init(VKBrickProps *props) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  void Execute() override {}
  void OnActivate() override;
  void OnDeactivate() override {}
  void BuildModell() override;

 private:
  // The parent when it is a camera and fittoscreen is set; else null.
  VKBrick *FittingCamera();
  // The local matrix rebuilt from its rotation and translation with the
  // scale that fits the grid to the screen at origaspx/origaspy.
  void Fit();
};

using KZGridFactory = VKBuiltinBrickFactory<KZGrid, KZGridProps>;
extern KZGridFactory KZGridFactoryInstance;

class JQKZModel : public VKModel {
 public:
  ~JQKZModel() override = default;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override { VKModel::Render(m); }
};

class JQKZModelProps : public VKModelProps {};

using JQKZModelFactory = VKBuiltinBrickFactory<JQKZModel, JQKZModelProps>;
extern JQKZModelFactory JQKZModelFactoryInstance;

// Explosion preset 16 at camera-space (x * k, y * k, z), k = z * 0.5 *
// tan(fov / 2), of the game's current camera; nothing without a camera.
void PutMark(float x, float y, float z);
