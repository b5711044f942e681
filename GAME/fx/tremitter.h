// Particle emitters: TREmitterBox, the birth volume brick; TREmitter, its
// act, which emits particles every frame for a period; TR3dSprite, the box's
// first child, a 3D sprite holding a ring of particle records that it ages
// and draws once per live particle, each with its own matrix, scale,
// rotation and its own copy of the sprite's material so that it fades on
// its own. TRColliParticle sprays a physic definition's sprite from a
// collision point, tinted by the triangle hit. Rand is their uniform draw.
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/actlib.h"
#include "VK/vk3dsprite.h"
#include "VK/vkbricks.h"

class TREmitter;
class TRPhysicDefProps;

// One draw of the engine generator: lo + (hi - lo) u with u in [0, 1), lo
// and hi the smaller and larger of a and b.
float Rand(float a, float b);

#define TR_EMITTERBOX_FIELDS(X)       \
  X(VKPropAngle, m_Angle, 1.5708f)    \
  X(VKPropReal, m_Strength, 1.0f)     \
  X(VKPropReal, m_Rate, 1.0f)         \
  X(VKPropReal, m_X, 1.0f)            \
  X(VKPropReal, m_Y, 1.0f)            \
  X(VKPropReal, m_Z, 1.0f)

class TREmitterBoxProps : public VKBrickProps {
 public:
  TR_EMITTERBOX_FIELDS(VK_FIELD_DECLARE)
  TREmitterBoxProps();
};

class TREmitterBox : public VKStdBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The template's values (the angle in degrees).
  void Set(float angle, float strength, float rate, float x, float y, float z);
  // A birth matrix: a random point of the box, turned about its own X and
  // Y axes by up to half the opening angle.
  void GetBirthMatrix(VKMatrix &out);
  const TREmitterBoxProps &Props() const;
};

#define TR_3DSPRITE_FIELDS(X)             \
  X(VKPropReal, m_Weight, 0.5f)           \
  X(VKPropReal, m_Rate, 1.0f)             \
  X(VKPropReal, m_BaseScale, 1.0f)        \
  X(VKPropReal, m_StepScale, 0.0f)        \
  X(VKPropReal, m_StepScaleMin, 0.0f)     \
  X(VKPropReal, m_ScaleRange, 0.0f)       \
  X(VKPropAngle, m_Rot, 0.0f)             \
  X(VKPropReal, m_Trans, 1.0f)            \
  X(VKPropInt, m_BornPeriod, 0)           \
  X(VKPropInt, m_LifePeriod, 30)          \
  X(VKPropInt, m_DeathPeriod, 30)         \
  X(VKPropReal, m_Gravity, 0.0f)          \
  X(VKPropReal, m_GravityAccel, 0.0f)     \
  X(VKPropReal, m_maxtransp, 0.0f)        \
  X(VKPropReal, m_TurnX, 0.0f)

class TR3dSpriteProps : public VK3dSpriteProps {
 public:
  TR_3DSPRITE_FIELDS(VK_FIELD_DECLARE)
  TR3dSpriteProps();
};

struct TRparticle {
  VKMatrix m_MdlMtx;
  VKVect m_MdlTrans{};
  float m_MdlScale = 0;
  float m_MdlRot = 0;
  VKVect m_ModTrans{};
  float m_ModScale = 0;
  float m_ModRot = 0;
  float m_rat = 1;
  float m_raton = 0;
  float m_ratoff = 0;
  int32_t m_Time = 0;
  VKCacheID m_MatID;  // the particle's own material copy
};

class TR3dSprite : public VK3dSprite {
 public:
  TRparticle *trpar = nullptr;
  VKCacheID m_OldMatID;  // the sprite's own material while particles live
  int32_t m_CntMax = 0;
  int32_t m_CntBeg = 0;
  int32_t m_CntEnd = 0;
  // The tint, kept by value.
  bool m_HasCol = false;
  VKColorRGB m_Curcol{0, 0, 0, 0};

  ~TR3dSprite() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // Ages and draws every live particle; frees the ring once it is empty.
  void Render(VKMatrix &m) override;
  // Sizes the ring on first use (count >= 0) and applies a tint.
  void Inits(TREmitter *emitter, int count, const VKColorRGB *colour);
  void GenParticle(VKMatrix &birth, VKVect &velocity);
  const TR3dSpriteProps &Props() const;
  int32_t Live() const;

 private:
  void Release();
};

class TREmitter : public VKAct {
 public:
  int32_t m_Time = 0;
  int32_t m_Count = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
  void GenerateParticles(TREmitterBox *box);
  // The sprite it feeds: the owner box's first child when it is a
  // TR3dSprite.
  TR3dSprite *Sprite() const;
  TREmitterBox *Box() const;
};

#define TR_EMITTER_FIELDS(X) \
  X(VKPropInt, m_Period, -1) \
  X(VKPropInt, m_destroy, 0)

class TREmitterProps : public VKActProps {
 public:
  TR_EMITTER_FIELDS(VK_FIELD_DECLARE)
  TREmitterProps();
};

// Sprays the physic definition's particle sprite from a collision point.
void TRColliParticle(const VKVect &position, const VKVect &direction, TRPhysicDefProps *physic, float strength);

using TREmitterBoxFactory = VKBuiltinBrickFactory<TREmitterBox, TREmitterBoxProps>;
using TR3dSpriteFactory = VKBuiltinBrickFactory<TR3dSprite, TR3dSpriteProps>;
using TREmitterFactory = VKActFactoryOf<TREmitter, TREmitterProps>;
extern TR3dSpriteFactory TR3dSpriteFactoryInstance;
extern TREmitterBoxFactory TREmitterBoxFactoryInstance;
extern TREmitterFactory TREmitterFactoryInstance;
