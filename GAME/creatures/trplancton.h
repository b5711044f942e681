// The plankton field: an act on a model brick (one particle) that fills a
// sphere around the camera with copies of that model, keeps the sphere
// filled as the camera moves (particles left behind wrap to the far side),
// lets them drift with a water current, makes each one pulse in size and
// hides those above the water level or too far from a centre brick.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkhandle.h"

class VKModel;
class VKBrickProps;

// A uniform point of the sphere of squared radius r2 around the origin:
// z, then x, then y drawn in [-R, R) until the point lies inside.
VKVect GenPoint(float r2);

#define TR_PLANCTON_FIELDS(X)                                                             \
  X(VKPropReal, m_FarPlane, 4.0f)   /* radius of the particle sphere around the camera */ \
  X(VKPropReal, m_Scale, 1.0f)                                                            \
  X(VKPropInt, m_Density, 150)      /* number of particles */                             \
  X(VKPropReal, m_SpeedX, 0.0f)     /* water current per frame (x, y, z) */               \
  X(VKPropReal, m_SpeedY, -0.001f)                                                        \
  X(VKPropReal, m_SpeedZ, 0.0f)                                                           \
  X(VKPropReal, m_Period, 5.0f)     /* pulse period in seconds at 30 frames; 0 none */    \
  X(VKPropReal, m_MaxPulse, 1.1f)                                                         \
  X(VKPropReal, m_Level, 0.0f)      /* particles above it are hidden (with a centre) */   \
  X(VKPropInt, m_bRotate, 1)                                                              \
  X(VKPropID, m_idCenter, 0)        /* centre brick of the visibility test; 0 none */     \
  X(VKPropReal, m_Range, 10.0f)

class TRPlanctonProps : public VKActProps {
 public:
  TR_PLANCTON_FIELDS(VK_FIELD_DECLARE)
  TRPlanctonProps();
};

struct plancton {
  VKModel *ptrTmpModel = nullptr;
  std::unique_ptr<VKBrickProps> props;  // the copy's own template
  VKVect pos;       // offset from the camera
  int32_t phase = 0;  // pulse phase in frames
  float scale = 1;    // pulse factor last applied
};

class TRPlancton : public VKAct {
 public:
  std::vector<plancton> m_Plancton;
  VKHandleRef<VKBrick> m_camera;
  VKVect m_OldPos;  // the camera's world position at the last step
  VKVect m_Speed;   // the current
  int32_t m_dens = 0;

  ~TRPlancton() override;
  VKActFactory *GetActFactory() override;
  // Scatters the particles around the active camera; without a camera the
  // act switches itself off.
  void OnActivate() override;
  // Follow the camera, wrap, drift, pulse, hide.
  void Execute() override;
  // Every particle flagged for deletion (its copied act deactivated first).
  void OnDeactivate() override;

 private:
  const TRPlanctonProps &Props() const;
  // Local matrix of a particle at world position at, facing out of the
  // sphere by its offset when rotation is on (s: +1 or -1), then scaled.
  void Orient(VKModel *m, const VKVect &off, const VKVect &at, float s);
  void Localize();
};

using TRPlanctonFactory = VKActFactoryOf<TRPlancton, TRPlanctonProps>;
extern TRPlanctonFactory TRPlanctonFactoryInstance;
