// The pooled particle system QVParticle2000: an emitter owning a fixed pool
// of particle records, all drawn as textured quads of one mesh built in
// code. Each texture phase of the material is an animation frame with a
// triangle set and a material clone of its own; the quads of a frame are
// written as one contiguous run of slots every drawn frame.
//
// Emission runs in bursts (start delay, burst, pause, each with a random
// part) at a per-frame rate that grows or decays within a burst, with the
// fraction carried to the next frame. Particles are born in one of seven
// spawn shapes, move with drag and gravity, spin, scale, fade in and out and
// animate through the frames; all of it counts executed frames.
#pragma once
#include <cstdint>

#include "GAME/fx/qvmodel.h"
#include "VK/vkmath.h"

// The properties: X(kind, name, default), in their registration order.
#define QV_PARTICLE2000_FIELDS(X)                                     \
  X(VKPropResource, m_materialid, 0)                                  \
  X(VKPropSet, m_renderflags, VKRS_GLOW_TEXTURED)                              \
  X(VKPropInt, m_relativeto, 0)                                       \
  X(VKPropInt, m_parentmatrix, 0)                                     \
  X(VKPropInt, m_maxparticles, 100)                                   \
  X(VKPropIntList, m_particletype, 2)                                 \
  X(VKPropIntList, m_fadetype, 1)                                     \
  X(VKPropIntList, m_particlestate, 1)                                \
  X(VKPropIntList, m_gentype, 0)                                      \
  X(VKPropInt, m_checkwater, 0)                                       \
  X(VKPropReal, m_pxrnd, 5.0f)                                        \
  X(VKPropReal, m_pyrnd, 5.0f)                                        \
  X(VKPropReal, m_pzrnd, 5.0f)                                        \
  X(VKPropReal, m_vx, 0.0f)                                           \
  X(VKPropReal, m_vy, 0.0f)                                           \
  X(VKPropReal, m_vz, 0.0f)                                           \
  X(VKPropReal, m_vxrnd, 0.0f)                                        \
  X(VKPropReal, m_vyrnd, 0.0f)                                        \
  X(VKPropReal, m_vzrnd, 0.0f)                                        \
  X(VKPropReal, m_angle, 0.0f)                                        \
  X(VKPropReal, m_anglernd, 0.0f)                                     \
  X(VKPropReal, m_angleadd, 0.0f)                                     \
  X(VKPropReal, m_angleaddrnd, 0.1f)                                  \
  X(VKPropReal, m_angleslowdown, 0.95f)                               \
  X(VKPropReal, m_followmul, 1.0f)                                    \
  X(VKPropReal, m_followmulrnd, 0.0f)                                 \
  X(VKPropVect, m_centerforce, (VKVect{0.05f, 0.05f, 0.05f, 0.0f}))   \
  X(VKPropVect, m_centerforcernd, (VKVect{0.0f, 0.0f, 0.0f, 0.0f}))   \
  X(VKPropReal, m_scalex, 2.0f)                                       \
  X(VKPropReal, m_scaley, 2.0f)                                       \
  X(VKPropReal, m_scalexrnd, 2.0f)                                    \
  X(VKPropReal, m_scaleyrnd, 2.0f)                                    \
  X(VKPropReal, m_scalemul, 1.0f)                                     \
  X(VKPropReal, m_scalemulrnd, 0.0f)                                  \
  X(VKPropReal, m_scaleslowdown, 0.02f)                               \
  X(VKPropInt, m_lifespan, 20)                                        \
  X(VKPropInt, m_lifespanrnd, 20)                                     \
  X(VKPropReal, m_transparency, 0.0f)                                 \
  X(VKPropReal, m_fadeinrate, 0.0625f)                                \
  X(VKPropReal, m_fadeoutrate, 0.0625f)                               \
  X(VKPropReal, m_faderound, 0.02f)                                   \
  X(VKPropReal, m_rate, 0.5f)                                         \
  X(VKPropReal, m_ratemul, 1.0f)                                      \
  X(VKPropReal, m_raternd, 0.1f)                                      \
  X(VKPropInt, m_startdelay, 0)                                       \
  X(VKPropInt, m_startdelayrnd, 0)                                    \
  X(VKPropInt, m_duration, 400)                                       \
  X(VKPropInt, m_durationrnd, 100)                                    \
  X(VKPropInt, m_delay, 200)                                          \
  X(VKPropInt, m_delayrnd, 100)                                       \
  X(VKPropIntList, m_die, 0)                                          \
  X(VKPropIntList, m_escapetoroot, 0)                                 \
  X(VKPropReal, m_gravity, 0.01f)                                     \
  X(VKPropReal, m_slowdown, 0.95f)                                    \
  X(VKPropIntList, m_animtype, 0)                                     \
  X(VKPropReal, m_startframe, 0.0f)                                   \
  X(VKPropReal, m_startframernd, 0.0f)                                \
  X(VKPropReal, m_animadd, 1.0f)                                      \
  X(VKPropReal, m_animaddrnd, 0.0f)                                   \
  X(VKPropReal, m_boundingrad, 100.0f)                                \
  X(VKPropReal, m_red, 1.0f)                                          \
  X(VKPropReal, m_green, 1.0f)                                        \
  X(VKPropReal, m_blue, 1.0f)

// One particle.
struct QVParticleStruct {
  QVParticleStruct *m_next = nullptr;  // next of the live or free list
  int32_t m_state = 0;                 // 0 fading in, 1 alive, 2 fading out
  uint32_t m_ad = 0;                   // executed frame at which the life ends
  VKVect m_vp;                         // offset from the emitter's origin
  VKVect m_va;                         // velocity per frame
  float m_angle = 0, m_angleadd = 0;   // in the quad's plane, radians
  float m_scalex = 0, m_scaley = 0;
  float m_scalemul = 0;
  float m_transparency = 0;  // 0 opaque, 1 invisible
  float m_animframe = 0, m_animadd = 0;
  int32_t m_triset = 0;  // the frame: triangle set of the quad
};

// One animation frame's share of the mesh in the frame being drawn.
struct QVParticleTrisetStruct {
  int32_t num = 0;              // quads of the frame
  VKVect *pvertex = nullptr;    // write cursor into the positions
  VKColorRGB *pcolor = nullptr;  // write cursor into the colours
};

class QVParticle2000 : public QVVirtualModel {
 public:
  QV_PARTICLE2000_FIELDS(VK_FIELD_DECLARE)
  int32_t m_state = -1;  // -1 idle, 0 emitting, 1 delay or pause, 2 finishing
  uint32_t m_durationad = 0;
  VKVect m_oldpos;
  float m_actrate = 0;
  float m_ratefrac = 0;
  float m_animmax = 1;
  VKVect m_prevvy{0, 1, 0, 0};
  float m_waterlevel = 1000000.0f;
  int32_t m_died = 0;
  VKMesh *m_pMesh = nullptr;
  QVParticleStruct *m_chain = nullptr;
  QVParticleStruct *m_free = nullptr;
  QVParticleStruct *m_pBuffer = nullptr;
  QVParticleTrisetStruct *m_pTrisetBuffers = nullptr;

  QVParticle2000();
  ~QVParticle2000() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Init(VKBrickProps *props) override;
  void Init() override;
  void BuildModell() override;
  void Execute() override;
  void Render(VKMatrix &m) override;
  void OnActivate() override;
  void OnDeactivate() override {}
  // Shown, active and emitting from now on (after the start delay); live
  // particles stay.
  void Start();
  // Hidden, inactive and idle; live particles stay.
  void Stop();
  // One particle; m is the emitter's world matrix. Dropped when the water
  // test refuses it or the pool is empty.
  void Generate(VKMatrix &m);
  // The free list's head moved to the head of the live list; null when none.
  QVParticleStruct *GetFree();
  // Every record back on the free list.
  void ClearChain();

 private:
  int32_t Pool() const { return m_maxparticles > 0 ? (int32_t)m_maxparticles : 0; }
  int32_t Frames() const { return m_NumTriSet > 0 ? m_NumTriSet : 1; }
  int32_t FrameIndex(float frame) const;
  void Schedule(int32_t base, int32_t rnd, int32_t state);
  void BeginSchedule();
};

class QVParticle2000Props : public QVVirtualModelProps {
 public:
  QV_PARTICLE2000_FIELDS(VK_FIELD_DECLARE)
  QVParticle2000Props();
};

using QVParticle2000Factory = VKBuiltinBrickFactory<QVParticle2000, QVParticle2000Props>;
extern QVParticle2000Factory QVParticle2000FactoryInstance;
