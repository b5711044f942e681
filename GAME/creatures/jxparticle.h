// Particle-system bricks that creature acts fire as bursts.
//  - JXParticle (a 3D sprite): one mesh of camera-facing quads, one draw
//    for the whole system; particles are emitted from a box around the
//    brick into a cone around its Z axis, move with gravity and drag,
//    scale, spin and fade, optionally hurt the player, and stay where they
//    are in the world when the brick moves.
//  - JXOldParticle (a 3D sprite): one draw of the sprite per particle under
//    a camera-facing matrix with a smoothed up vector; each particle fades
//    through its own material clone or its own vertex colours.
//  - JXModelParticle (a model): the model drawn once per particle, each a
//    full matrix that moves, spins, scales and may turn toward its flight.
// The last two remember the brick they were placed under (the father) on
// their first frame, emit from where they would be as its child, and end
// once their particles are gone when the father goes.
// Colours follow the rule of VKColorByte (x 128 up to 1.0, else x 0.502).
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vk3dsprite.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"

// --- JXParticle ----------------------------------------------------------------------------------

// One particle of JXParticle.
struct fsztdjm2 {
  VKVect pos;         // relative to the brick's current world position, world axes
  VKVect speed;       // per frame, world axes
  VKAngle rot = 0, rotspeed = 0;
  VKReal sclx = 0, scly = 0;  // half-diagonals of the quad
  int32_t time = 0;   // age in frames
  VKReal fade = 0;    // 0..1, from the last update
};

// The template-only properties shared by the particle bricks:
// X(kind, name, default).
#define JX_PARTICLE_FIELDS(X)                \
  X(VKPropIntList, type, 0)                  \
  X(VKPropReal, px, 1.0f)                    \
  X(VKPropReal, py, 1.0f)                    \
  X(VKPropReal, pz, 1.0f)                    \
  X(VKPropReal, startspeed, 0.5f)            \
  X(VKPropReal, startspeedrnd, 0.0f)         \
  X(VKPropAngle, startanglernd, VK_2PI_LOW)  \
  X(VKPropAngle, startrotspeed, 0.0f)        \
  X(VKPropAngle, startrotspeedrnd, 0.0f)     \
  X(VKPropReal, startxscale, 1.0f)           \
  X(VKPropReal, startxscalernd, 0.0f)        \
  X(VKPropReal, startyscale, 1.0f)           \
  X(VKPropReal, startyscalernd, 0.0f)        \
  X(VKPropReal, gravity, 0.0f)               \
  X(VKPropAngle, angle, VK_HALF_PI)          \
  X(VKPropAngle, speedmul, 1.0f)             \
  X(VKPropAngle, scalemul, 1.0f)             \
  X(VKPropAngle, rotmul, 1.0f)               \
  X(VKPropInt, born, 0)                      \
  X(VKPropInt, life, 10)                     \
  X(VKPropInt, death, 10)                    \
  X(VKPropReal, ratemod, 0.0f)               \
  X(VKPropReal, maxrate, 1.0f)               \
  X(VKPropInt, period, -1)                   \
  X(VKPropIntList, destroy, 0)               \
  X(VKPropInt, delay, -1)                    \
  X(VKPropInt, delayrnd, 0)                  \
  X(VKPropIntList, raw, 0)                   \
  X(VKPropInt, bant, 0)                      \
  X(VKPropInt, bantfreq, 1)                  \
  X(VKPropReal, banttav, 1.0f)               \
  X(VKPropReal, damage, 0.0f)                \
  X(VKPropReal, vcr, 1.0f)                   \
  X(VKPropReal, vcg, 1.0f)                   \
  X(VKPropReal, vcb, 1.0f)                   \
  X(VKPropIntList, uvcf, 0)                  \
  X(VKPropIntList, link, 1)                  \
  X(VKPropReal, boundingrad, 50.0f)

class JXParticleProps;

class JXParticle : public VK3dSprite {
 public:
  int32_t m_state = 0;      // 0 emitting, 1 pausing
  int32_t m_lifespan = 0;   // age at which a particle is removed
  int32_t m_borntime = 0;   // frames of fade-in
  int32_t m_lifetime = 0;   // age at which the fade-out starts
  fsztdjm2 *m_parts = nullptr;  // the ring, owned
  int32_t m_beg = 0, m_end = 0;
  VKVect m_gravity;
  VKVect m_parentmove;
  VKVect m_parentoldpos;
  int32_t m_time = 0;       // frames left in the phase; -1 endless
  int32_t m_maxcount = 0;
  VKReal m_rate = 0;
  VKPropReal initrate;      // the current emission rate (instance property)
  VKColorRGB *m_vertcolor = nullptr;
  VKVect *m_vertpos = nullptr;
  VKTexPos *m_vertuv = nullptr;
  VKTriSet *m_triset = nullptr;  // the mesh's one set (kept by the mesh)
  float *m_vertalpha = nullptr;

  JXParticle();
  ~JXParticle() override;
  void Init(VKBrickProps *props) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  void Execute() override;
  void OnActivate() override;

  // Restarts the system with an empty ring at the template's rate.
  void NewInit();
  void CreateParticle(int i);
  void UpdateParticle(int i);
  // Live particles in the ring.
  int32_t Count() const;
  // The template, or the class defaults.
  const JXParticleProps &P() const;

 private:
  VKCacheID m_Mesh;  // the particle mesh
};

class JXParticleProps : public VK3dSpriteProps {
 public:
  VKPropReal initrate;
  JX_PARTICLE_FIELDS(VK_FIELD_DECLARE)
  JXParticleProps();
};

using JXParticleFactory = VKBuiltinBrickFactory<JXParticle, JXParticleProps>;
extern JXParticleFactory JXParticleFactoryInstance;

// --- JXOldParticle -------------------------------------------------------------------------------

struct fsztdjm {
  VKVect pos, speed;  // world
  VKAngle rot = 0, rotspeed = 0;
  VKReal sclx = 0, scly = 0;
  VKCacheID matid;    // the particle's material clone ("uvcf" 0)
  int32_t time = 0;   // frames left
};

class JXOldParticleProps;

class JXOldParticle : public VK3dSprite {
 public:
  VKReal m_ScaleY = 1.0f;
  fsztdjm *parts = nullptr;
  int32_t beg = 0, end = 0;
  int32_t oldmatid = 0;     // the sprite's own material while the brick's id is switched
  VKReal time = 0;          // emission frames left; -1 endless; 0 stopped
  int32_t father = 0;       // id of the father; 0 until the first Execute
  int32_t fsernum = 0;
  int32_t maxcount = 0;
  VKReal rate = 0;
  VKPropReal initrate;
  int32_t count = -1;       // pause frames left; -1 none pending
  VKVect prevy;
  VKColorRGB (*vcolors)[4] = nullptr;  // per-particle colours ("uvcf" set)

  JXOldParticle();
  ~JXOldParticle() override;
  void Init(VKBrickProps *props) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  void Execute() override;
  // Draws the sprite model once under the matrix.
  void Render2(VKMatrix &m);
  void NewInit(int mode);
  int32_t Count() const;
  const JXOldParticleProps &P() const;

 private:
  QVDeathTest m_Father;        // the father, held weakly
  VKCacheID m_OldMat;          // holds the sprite's own material ("uvcf" 0)
  VKColorRGB *m_MeshColors = nullptr;  // the mesh colours set by "vcr" ("uvcf" 0), owned
  VKColorRGB *m_SavedColors = nullptr; // the mesh's colours before
  VKCacheID m_SpriteMesh;      // the sprite model's own mesh copy
  bool m_Started = false;      // the father is recorded
  void Allocate();
  void FreeParts();
  void Emit(int i, const VKMatrix &M);
  void Update(int i);
};

class JXOldParticleProps : public VK3dSpriteProps {
 public:
  VKPropReal initrate;
  JX_PARTICLE_FIELDS(VK_FIELD_DECLARE)
  JXOldParticleProps();
};

using JXOldParticleFactory = VKBuiltinBrickFactory<JXOldParticle, JXOldParticleProps>;
extern JXOldParticleFactory JXOldParticleFactoryInstance;

// --- JXModelParticle -----------------------------------------------------------------------------

struct fsztdjmod {
  VKMatrix mtx;     // world
  VKMatrix rotmtx;  // applied each frame
  VKVect speed;
  VKReal scl = 1, alpha = 0;
  int32_t time = 0; // frames left
};

#define JX_MODELPARTICLE_FIELDS(X)       \
  X(VKPropIntList, type, 0)              \
  X(VKPropReal, px, 1.0f)                \
  X(VKPropReal, py, 1.0f)                \
  X(VKPropReal, pz, 1.0f)                \
  X(VKPropReal, startspeed, 0.5f)        \
  X(VKPropReal, startspeedrnd, 0.0f)     \
  X(VKPropAngle, startrotspeed, 0.0f)    \
  X(VKPropAngle, startrotspeedrnd, 0.0f) \
  X(VKPropReal, startscale, 1.0f)        \
  X(VKPropReal, startscalernd, 0.0f)     \
  X(VKPropReal, gravity, 0.0f)           \
  X(VKPropAngle, angle, VK_HALF_PI)      \
  X(VKPropAngle, speedmul, 1.0f)         \
  X(VKPropAngle, scalemul, 1.0f)         \
  X(VKPropAngle, rotmul, 1.0f)           \
  X(VKPropInt, born, 0)                  \
  X(VKPropInt, death, 0)                 \
  X(VKPropInt, life, 10)                 \
  X(VKPropReal, ratemod, 0.0f)           \
  X(VKPropReal, maxrate, 1.0f)           \
  X(VKPropInt, period, -1)               \
  X(VKPropInt, delay, -1)                \
  X(VKPropInt, delayrnd, 0)              \
  X(VKPropIntList, destroy, 0)

class JXModelParticleProps;

class JXModelParticle : public VKModel {
 public:
  fsztdjmod *parts = nullptr;
  int32_t beg = 0, end = 0;
  VKReal time = 0;
  QVDeathTest father;  // held weakly
  int32_t fsernum = 0;
  int32_t maxcount = 0;
  VKReal rate = 0;
  VKPropReal initrate;
  int32_t count = -1;

  JXModelParticle();
  ~JXModelParticle() override;
  void Init(VKBrickProps *props) override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &m) override;
  void Execute() override;
  void NewInit(int mode);
  int32_t Count() const;
  const JXModelParticleProps &P() const;

 private:
  bool m_Started = false;
  void Allocate();
  void Emit(int i, const VKMatrix &M, const JXModelParticleProps &p);
  void Update(int i, const JXModelParticleProps &p);
};

class JXModelParticleProps : public VKModelProps {
 public:
  VKPropReal initrate;
  JX_MODELPARTICLE_FIELDS(VK_FIELD_DECLARE)
  JXModelParticleProps();
};

using JXModelParticleFactory = VKBuiltinBrickFactory<JXModelParticle, JXModelParticleProps>;
extern JXModelParticleFactory JXModelParticleFactoryInstance;
