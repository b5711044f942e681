// Small motion and effect acts that level designers attach to bricks:
//  - JQFadeAct flashes a quad on its creature (opaque and back in 20 frames);
//  - JQCamexcAct keeps a brick on one side of its moving owner;
//  - JQLissaAct drifts its owner on a Lissajous figure;
//  - JQLibegAct rocks its owner about its three axes;
//  - JQThrow throws its owner with a velocity, gravity and turning until a
//    time-out or a collision;
//  - JQRezgetoAct shakes its owner's whole subtree;
//  - JQPusztul, embedded by creature acts, fades a dying model out.
// Angles are in radians, speeds per executed frame.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKModel;

// Field lists: X(kind, name, default).
#define JQ_CAMEXC_FIELDS(X)         \
  X(VKPropID, m_cam, 0)             \
  X(VKPropIntList, m_dir, 0)        \
  X(VKPropReal, m_dist, 0.0f)

#define JQ_LISSA_FIELDS(X)                   \
  X(VKPropReal, m_boxx, 1.0f)                \
  X(VKPropReal, m_boxy, 1.0f)                \
  X(VKPropReal, m_boxz, 1.0f)                \
  X(VKPropAngle, m_speedx, 0.05235988f)      \
  X(VKPropAngle, m_speedy, 0.04712389f)      \
  X(VKPropAngle, m_speedz, 0.05759587f)

#define JQ_LIBEG_FIELDS(X)                   \
  X(VKPropAngle, m_speedx, 0.005235988f)     \
  X(VKPropAngle, m_speedy, 0.002967060f)     \
  X(VKPropAngle, m_speedz, 0.004537856f)     \
  X(VKPropAngle, m_maxx, 0.1396263f)         \
  X(VKPropAngle, m_maxy, 0.1919862f)         \
  X(VKPropAngle, m_maxz, 0.2268928f)         \
  X(VKPropAngle, m_fek, 0.0003490659f)

#define JQ_THROW_FIELDS(X)           \
  X(VKPropReal, m_vx, 0.0f)          \
  X(VKPropReal, m_vy, 0.0f)          \
  X(VKPropReal, m_vz, 0.0f)          \
  X(VKPropAngle, m_rotx, 0.0f)       \
  X(VKPropReal, m_grav, 0.0f)        \
  X(VKPropAngle, m_turn, 0.0f)       \
  X(VKPropInt, m_timeout, 0)         \
  X(VKPropInt, m_destroy, 0)         \
  X(VKPropReal, m_randx, 0.0f)       \
  X(VKPropReal, m_randy, 0.0f)       \
  X(VKPropReal, m_randz, 0.0f)       \
  X(VKPropID, m_idSound, 0)          \
  X(VKPropID, m_OnColli1, 0)         \
  X(VKPropID, m_OnColli2, 0)         \
  X(VKPropID, m_OnColli3, 0)         \
  X(VKPropID, m_OnFinish, 0)         \
  X(VKPropInt, m_colli, 1)           \
  X(VKPropInt, m_notran, 0)          \
  X(VKPropInt, m_collieff, -1)

#define JQ_REZGETO_FIELDS(X)         \
  X(VKPropInt, m_time, -1)           \
  X(VKPropInt, m_deact, 1)           \
  X(VKPropReal, m_boxx, 1.0f)        \
  X(VKPropReal, m_boxy, 1.0f)        \
  X(VKPropReal, m_boxz, 1.0f)        \
  X(VKPropReal, m_dx, 0.0f)          \
  X(VKPropReal, m_dy, 0.0f)          \
  X(VKPropReal, m_dz, 0.0f)

// A flash on a creature: a 6 x 4 quad built in code as the owner's last
// child turns opaque over 10 frames and transparent over 10, then the act
// ends and the quad is deleted. The act becomes its actor's main act.
class JQFadeAct : public VKAct {
 public:
  float m_trans = 0;     // the quad's transparency
  int32_t m_state = 0;   // 2 fading in, 1 fading out, 0 done
  VKHandle m_quad = 0;   // the quad built at activation
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  void OnDeactivate() override;
};

class JQFadeActProps : public VKActProps {};

// With o the owner's world position and p the local position of the m_cam
// brick: m_dir 0 keeps p.y at least o.y + m_dist, 1 at most; 2 keeps p.x at
// most o.x + m_dist, 3 at least.
class JQCamexcAct : public VKAct {
 public:
  JQ_CAMEXC_FIELDS(VK_FIELD_DECLARE)
  JQCamexcAct();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

// The owner's local position: its position at activation plus
// (sin fx m_boxx, sin fy m_boxy, sin fz m_boxz), the phases growing by the
// speeds each frame.
class JQLissaAct : public VKAct {
 public:
  JQ_LISSA_FIELDS(VK_FIELD_DECLARE)
  float m_futx = 0, m_futy = 0, m_futz = 0;
  VKVect m_base;
  JQLissaAct();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// Per axis an offset angle grows by its speed, which turns back by m_fek
// per frame beyond +-max (never faster than the speed property); the owner
// turns to its rotation at activation plus the offsets.
class JQLibegAct : public VKAct {
 public:
  JQ_LIBEG_FIELDS(VK_FIELD_DECLARE)
  float m_szogx = 0, m_szogy = 0, m_szogz = 0;     // offsets
  float m_szogdx = 0, m_szogdy = 0, m_szogdz = 0;  // their speeds
  float m_origx = 0, m_origy = 0, m_origz = 0;     // rotation at activation
  JQLibegAct();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// A throw: at activation the owner leaves its parent for the world root,
// the velocity turned into the world (and spread by the random ranges)
// unless m_notran; each frame it turns by m_turn and moves (a plain brick
// also falls by m_grav); a collision requests the m_OnColli targets and the
// explosion preset m_collieff; at a collision or after m_timeout
// milliseconds it requests m_OnFinish in its own place and, with
// m_destroy, deletes the owner.
class JQThrow : public VKAct {
 public:
  JQ_THROW_FIELDS(VK_FIELD_DECLARE)
  int32_t m_startclk = 0;  // game time at activation
  VKHandle m_pSound = 0;   // the sound played during the flight
  JQThrow();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

// Shakes every brick of the owner's subtree around its position at
// activation within a box that grows each frame, for m_time frames (0 or
// less: without end); then the act ends (m_deact 1) or stops in place.
class JQRezgetoAct : public VKAct {
 public:
  JQ_REZGETO_FIELDS(VK_FIELD_DECLARE)
  int32_t m_count = 0;
  int32_t m_state = 0;          // 1: stopped
  VKVect *m_bases = nullptr;    // saved local positions, in pre-order
  int32_t m_nBases = 0;
  JQRezgetoAct();
  ~JQRezgetoAct() override;
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
};

#define JQ_PROPS_CLASS(Cls, FIELDS)        \
  class Cls##Props : public VKActProps {   \
   public:                                 \
    FIELDS(VK_FIELD_DECLARE)               \
    Cls##Props();                          \
  };
JQ_PROPS_CLASS(JQCamexcAct, JQ_CAMEXC_FIELDS)
JQ_PROPS_CLASS(JQLissaAct, JQ_LISSA_FIELDS)
JQ_PROPS_CLASS(JQLibegAct, JQ_LIBEG_FIELDS)
JQ_PROPS_CLASS(JQThrow, JQ_THROW_FIELDS)
JQ_PROPS_CLASS(JQRezgetoAct, JQ_REZGETO_FIELDS)

// The fade-out of a dying model: each call raises the fade by the rate
// (up to 1) and sets the model's alpha to 1 - fade; 1 once fully faded.
class JQPusztul {
 public:
  VKHandle m_model = 0;
  float m_trans = 0;
  float m_dtrans = 0;
  void InitPusztul(VKModel *model, float rate);
  int Pusztul();
};

using JQFadeActFactory = VKActFactoryOf<JQFadeAct, JQFadeActProps>;
using JQCamexcActFactory = VKActFactoryOf<JQCamexcAct, JQCamexcActProps>;
using JQLissaActFactory = VKActFactoryOf<JQLissaAct, JQLissaActProps>;
using JQLibegActFactory = VKActFactoryOf<JQLibegAct, JQLibegActProps>;
using JQThrowFactory = VKActFactoryOf<JQThrow, JQThrowProps>;
using JQRezgetoActFactory = VKActFactoryOf<JQRezgetoAct, JQRezgetoActProps>;
extern JQFadeActFactory JQFadeActFactoryInstance;
extern JQCamexcActFactory JQCamexcActFactoryInstance;
extern JQLissaActFactory JQLissaActFactoryInstance;
extern JQLibegActFactory JQLibegActFactoryInstance;
extern JQThrowFactory JQThrowFactoryInstance;
extern JQRezgetoActFactory JQRezgetoActFactoryInstance;
