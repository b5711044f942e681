// Dust sprites and their generator: floating dust, silt and motes made of
// small billboard sprites. A generator act (QVDustGenAct) on a host sprite
// (QVDust3dSprite) emits the dust in bursts while the camera is near, makes
// every mote a copy of the host outside the brick tree, steps, fades and
// deletes them; the host draws them all with one camera-derived
// orientation, and dry dust is hidden as a whole while the camera is under
// water.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvsprite.h"
#include "VK/vkact.h"

class QVDustGenAct;

class QVDust3dSprite : public QVSprite {
 public:
  int32_t m_state = 0;  // 0 fading in, 1 alive, 2 fading out
  uint32_t m_ad = 0;    // executed frame at which the life ends
  VKVect m_vs;          // velocity per frame
  float m_gravity = 0, m_slowdown = 0;
  float m_angleadd = 0;  // change of m_Angle per frame
  float m_transparency = 1.0f;
  float m_fadeinrate = 0, m_fadeoutrate = 0;
  QVDustGenAct *m_parent = nullptr;  // the generator (on the host: the one drawing through it)
  QVDust3dSprite *m_left = nullptr, *m_right = nullptr;

  QVDust3dSprite() = default;
  ~QVDust3dSprite() override = default;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // On the host: every mote of its generator; nothing of its own.
  void Render(VKMatrix &m) override;

  // One step of a mote; 1 when it has left the list and must be deleted.
  int MyExecute();
  void Move();
  // Draws this mote with the billboard matrix b.
  void RenderChain(const VKMatrix &b);
  void Detach() { QVChainDetach(this); }
};

class QVDust3dSpriteProps : public QVSpriteProps {};

using QVDust3dSpriteFactory = VKBuiltinBrickFactory<QVDust3dSprite, QVDust3dSpriteProps>;
extern QVDust3dSpriteFactory QVDust3dSpriteFactoryInstance;

// The generator's properties: X(kind, name, default); the list kinds have
// no default (the level data give them).
#define QV_DUSTGEN_FIELDS(X)          \
  X(VKPropIntList, m_duststate, 0)    \
  X(VKPropIntList, m_gentype, 0)      \
  X(VKPropReal, m_wetdust, 0.0f)      \
  X(VKPropReal, m_pxrnd, 10.0f)       \
  X(VKPropReal, m_pyrnd, 0.0f)        \
  X(VKPropReal, m_pzrnd, 10.0f)       \
  X(VKPropReal, m_vx, 0.0f)           \
  X(VKPropReal, m_vy, 0.0f)           \
  X(VKPropReal, m_vz, 0.0f)           \
  X(VKPropReal, m_vxrnd, 0.0f)        \
  X(VKPropReal, m_vyrnd, 0.0f)        \
  X(VKPropReal, m_vzrnd, 0.0f)        \
  X(VKPropReal, m_rot, 0.0f)          \
  X(VKPropReal, m_rotrnd, 1.0f)       \
  X(VKPropReal, m_rotadd, 0.0f)       \
  X(VKPropReal, m_rotaddrnd, 0.1f)    \
  X(VKPropReal, m_scalex, 4.0f)       \
  X(VKPropReal, m_scalexrnd, 2.0f)    \
  X(VKPropReal, m_scaley, 4.0f)       \
  X(VKPropReal, m_scaleyrnd, 2.0f)    \
  X(VKPropInt, m_lifespan, 80)        \
  X(VKPropInt, m_lifespanrnd, 20)     \
  X(VKPropReal, m_fadeinrate, 0.125f) \
  X(VKPropReal, m_fadeoutrate, 0.125f) \
  X(VKPropReal, m_rate, 1.0f)         \
  X(VKPropReal, m_ratemul, 1.0f)      \
  X(VKPropReal, m_raternd, 0.1f)      \
  X(VKPropInt, m_duration, 100)       \
  X(VKPropInt, m_durationrnd, 100)    \
  X(VKPropInt, m_delay, 200)          \
  X(VKPropInt, m_delayrnd, 100)       \
  X(VKPropReal, m_gravity, 0.05f)     \
  X(VKPropReal, m_slowdown, 0.8f)     \
  X(VKPropReal, m_workingdist, 50.0f)

class QVDustGenAct : public VKAct {
 public:
  QV_DUSTGEN_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = -1;  // -1 idle, 0 emitting, 1 waiting
  uint32_t m_durationad = 0;
  float m_actrate = 0;
  float m_ratefrac = 0;
  QVDust3dSprite *m_chain = nullptr;

  QVDustGenAct();
  // Deletes the motes still alive.
  ~QVDustGenAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  // A burst from now on (the current rate kept); Stop ends emission.
  void Start();
  void Stop() { m_substate = -1; }
  void Attach(QVDust3dSprite *s) { QVChainAttach(this, s); }
  void Generate();
  // The height of the first environment volume holding p (every volume
  // counts), 1000000 when none does.
  static float Waterlevel(VKVect &p);

 private:
  // The owner when it is a dust sprite, else null.
  QVDust3dSprite *Host() const;
};

class QVDustGenActProps : public VKActProps {
 public:
  QV_DUSTGEN_FIELDS(VK_FIELD_DECLARE)
  QVDustGenActProps();
};

using QVDustGenActFactory = VKActFactoryOf<QVDustGenAct, QVDustGenActProps>;
extern QVDustGenActFactory QVDustGenActFactoryInstance;
