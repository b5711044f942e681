// Bubble sprites and their generator: a stream of bubbles in which every
// bubble is a sprite brick of its own (QVBubble3dSprite), made by a
// generator act (QVBubbleGenAct) from the carrier sprite it sits on.
//
// The generator emits in periods at a decaying rate, steps and deletes its
// bubbles itself (they are not in the brick tree; the carrier draws them),
// keeps the box around the live bubbles as the carrier's collision box and,
// by bubble type, gives the player inside that box air, health or damage.
// A bubble reaching the water surface turns into a flat growing ring with a
// material of its own. Bubbles move by the frame time.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvsprite.h"
#include "VK/vkact.h"

class QVBubbleGenAct;

class QVBubble3dSprite : public QVSprite {
 public:
  int32_t m_state = 0;  // 0 alive, 1 fading out, 2 surface ring
  uint32_t m_ad = 0;    // executed frame at which the life ends
  VKVect m_vs;          // velocity
  VKVect m_va;          // acceleration (zero at birth, decays)
  float m_gravity = 0, m_slowdown = 0, m_sizeforcemul = 0, m_faderate = 0, m_wavefade = 0;
  float m_size = 0;
  float m_ry = 0, m_rz = 0, m_ryadd = 0, m_rzadd = 0;  // turbulence angles, [0, 2 pi)
  float m_turbulence = 0;
  float m_transparency = 0;
  float m_waterlevel = 0;  // surface height at birth
  float m_wavespeed = 0;   // ring growth per frame
  VKPropResource m_MaterialIDWave;
  QVBubbleGenAct *m_parent = nullptr;  // the generator whose list holds the sprite
  QVBubble3dSprite *m_left = nullptr, *m_right = nullptr;

  QVBubble3dSprite();
  ~QVBubble3dSprite() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // On the carrier: every bubble of its generator.
  void Render(VKMatrix &m) override;

  // One step of a bubble; 1 when it has left the list and must be deleted.
  int MyExecute();
  void Move();
  // The four corners of the current mesh from the half-sizes.
  void Build();
  // Draws this bubble (a billboard, or a flat ring).
  void RenderChain();
  void Detach() { QVChainDetach(this); }

 private:
  VKMaterial *Material() const;
};

class QVBubble3dSpriteProps : public QVSpriteProps {
 public:
  VKPropResource m_MaterialIDWave;
};

using QVBubble3dSpriteFactory = VKBuiltinBrickFactory<QVBubble3dSprite, QVBubble3dSpriteProps>;
extern QVBubble3dSpriteFactory QVBubble3dSpriteFactoryInstance;

// The generator's properties: X(kind, name, default); the list kinds have
// no default (the level data give them).
#define QV_BUBBLEGEN_FIELDS(X)            \
  X(VKPropIntList, m_bubbletype, 0)       \
  X(VKPropIntList, m_bubblestate, 1)      \
  X(VKPropIntList, m_gentype, 0)          \
  X(VKPropReal, m_pxrnd, 0.2f)            \
  X(VKPropReal, m_pyrnd, 0.0f)            \
  X(VKPropReal, m_pzrnd, 0.2f)            \
  X(VKPropReal, m_vx, 0.0f)               \
  X(VKPropReal, m_vy, 0.0f)               \
  X(VKPropReal, m_vz, 0.0f)               \
  X(VKPropReal, m_vxrnd, 0.0f)            \
  X(VKPropReal, m_vyrnd, -0.05f)          \
  X(VKPropReal, m_vzrnd, 0.0f)            \
  X(VKPropReal, m_turbulence, 0.001f)     \
  X(VKPropReal, m_turbulencernd, 0.002f)  \
  X(VKPropReal, m_turbulencerot, 0.1f)    \
  X(VKPropReal, m_turbulencerotrnd, 0.7f) \
  X(VKPropReal, m_followmul, 1.0f)        \
  X(VKPropReal, m_size, 0.001f)           \
  X(VKPropReal, m_sizernd, 0.1f)          \
  X(VKPropReal, m_sizeforcemul, 4.0f)     \
  X(VKPropInt, m_lifespan, 80)            \
  X(VKPropInt, m_lifespanrnd, 20)         \
  X(VKPropReal, m_faderate, 0.125f)       \
  X(VKPropReal, m_rate, 4.0f)             \
  X(VKPropReal, m_ratemul, 0.9f)          \
  X(VKPropReal, m_raternd, 0.1f)          \
  X(VKPropInt, m_duration, 100)           \
  X(VKPropInt, m_durationrnd, 100)        \
  X(VKPropInt, m_delay, 200)              \
  X(VKPropInt, m_delayrnd, 100)           \
  X(VKPropReal, m_gravity, 0.1f)          \
  X(VKPropReal, m_slowdown, 0.95f)        \
  X(VKPropReal, m_workingdist, 50.0f)     \
  X(VKPropReal, m_wavespeed, 2.0f)        \
  X(VKPropReal, m_wavefade, 0.0f)

class QVBubbleGenAct : public VKAct {
 public:
  QV_BUBBLEGEN_FIELDS(VK_FIELD_DECLARE)
  int32_t m_substate = -1;  // -1 stopped, 0 emitting, 1 pausing
  uint32_t m_durationad = 0;
  VKVect m_oldpos;  // carrier position at the end of the last Execute
  float m_actrate = 0;
  float m_ratefrac = 0;
  VKVect m_min, m_max;  // box of the live bubbles gathered in this frame
  float m_waterlevel = 1000000.0f;
  QVBubble3dSprite *m_chain = nullptr;

  QVBubbleGenAct();
  // Deletes the bubbles still alive.
  ~QVBubbleGenAct() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  // A full-rate period from now on; Stop ends emission (bubbles live on).
  void Start();
  void Stop() { m_substate = -1; }
  void Attach(QVBubble3dSprite *s) { QVChainAttach(this, s); }
  // One bubble; none when the carrier is at or above the surface.
  void Generate();

 private:
  // The owner when it is a bubble sprite, else null.
  QVBubble3dSprite *Carrier() const;
};

class QVBubbleGenActProps : public VKActProps {
 public:
  QV_BUBBLEGEN_FIELDS(VK_FIELD_DECLARE)
  QVBubbleGenActProps();
};

using QVBubbleGenActFactory = VKActFactoryOf<QVBubbleGenAct, QVBubbleGenActProps>;
extern QVBubbleGenActFactory QVBubbleGenActFactoryInstance;
