// The spat amoebas of the chute and the heart chamber, and the heart boss:
//  - PChutePoe and PHeartPoe: a wall creature that spits one amoeba per
//    activation at a player inside a ring of distances (the chute's also
//    pushes the player back with a fading current), then ends itself;
//  - PChuteAmoeba: one amoeba of a level's pool (the acts of a container
//    brick): carried in an oxygen bubble from the mouth, released to sink
//    in a widening spiral, homing on a near player, bursting on contact or
//    timeout; a poison amoeba that reaches the heart raises the poison
//    level instead, and the sonar pushes it away;
//  - PHeartExplosion: the heart's energy, its strikes, fibrillation and
//    recovery, and the end sequence that blows it apart and loads the next
//    level;
//  - PHeartShield (the barrier that flashes and pushes), PHeartSound (the
//    two halves of a heartbeat) and PCameraExplosion (a decaying wobble of
//    a brick, normally a camera).
//
// Random numbers: the amoeba's spiral phase and the heart's rumble requests
// draw from the program's rand() (VKCRand), the rest of the game from the
// engine's generator.
//
// Trace ("game:" lines, besides the kit's state lines):
//   amoeba ID launched by ID in frame F
//   amoeba ID bursts at X Y Z in frame F
//   amoeba ID poisons in frame F
//   heart ID strike, energy E in frame F
//   heart ID rumble A B in frame F
//   heart ID end frame N in frame F      (for each action frame of the end)
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKDiffMorph;
struct VKColiInfo;

// --- the spitters -----------------------------------------------------------------------

#define P_CHUTEPOE_FIELDS(X)        \
  X(VKPropID, m_MorphActionID, 0)   \
  X(VKPropID, m_PosID, 0)           \
  X(VKPropID, m_DestID, 0)          \
  X(VKPropID, m_BubbleID, 0)        \
  X(VKPropReal, m_Dist1, 200.0f)    \
  X(VKPropReal, m_Dist2, 50.0f)     \
  X(VKPropIntList, m_FireType, 1)   \
  X(VKPropID, m_ContainerID, 0)     \
  X(VKPropID, m_SoundAct, 0)

class PChutePoeProps : public VKActProps {
 public:
  P_CHUTEPOE_FIELDS(VK_FIELD_DECLARE)
  PChutePoeProps();
};

class PChutePoe : public VKAct {
 public:
  int32_t phasecounter = 0;  // frames of the current spit
  VKVect aramlas_vect;       // the push on the player

  static constexpr int32_t kLaunch = 35, kBubble = 40, kEnd = 100;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

#define P_HEARTPOE_FIELDS(X)        \
  X(VKPropID, m_AnimID, 0)          \
  X(VKPropID, m_PosID, 0)           \
  X(VKPropID, m_DestID, 0)          \
  X(VKPropID, m_BubbleID, 0)        \
  X(VKPropID, m_ContainerID, 0)     \
  X(VKPropID, m_SoundID, 0)         \
  X(VKPropID, m_PoeAct1, 0)         \
  X(VKPropID, m_PoeAct2, 0)         \
  X(VKPropID, m_PoeAct3, 0)         \
  X(VKPropID, m_Poison, 0)          \
  X(VKPropReal, m_MaxPoison, 15.0f) \
  X(VKPropInt, m_EmptyPhases, 0)

class PHeartPoeProps : public VKActProps {
 public:
  P_HEARTPOE_FIELDS(VK_FIELD_DECLARE)
  PHeartPoeProps();
};

class PHeartPoe : public VKAct {
 public:
  int32_t phasecounter = 0;

  static constexpr int32_t kLaunch = 28, kBubble = 33, kEnd = 50;
  // The fixed ring of squared distances around the mouth.
  static constexpr float kNear2 = 10.0f, kFar2 = 180.0f;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

// --- the amoeba -------------------------------------------------------------------------

// The descriptors of the reals name the id kind in the class registry; the
// fields load as reals (and m_MaxLifeTime as an int).
#define P_CHUTEAMOEBA_FIELDS(X)          \
  X(VKPropReal, m_Strength, 0.7f)        \
  X(VKPropReal, m_Heading, 0.1f)         \
  X(VKPropReal, m_ZuvoDist, 3.0f)        \
  X(VKPropReal, m_SonarHit, 0.5f)        \
  X(VKPropID, m_AmoebaID, 0)             \
  X(VKPropID, m_OxigenID, 0)             \
  X(VKPropID, m_OxigenBubbleBrick, 0)    \
  X(VKPropID, m_BummBrickID, 0)          \
  X(VKPropInt, m_MaxLifeTime, 300)       \
  X(VKPropID, m_BummAct1ID, 0)           \
  X(VKPropID, m_BummAct2ID, 0)           \
  X(VKPropID, m_BummAct3ID, 0)           \
  X(VKPropID, m_BummAct4ID, 0)           \
  X(VKPropReal, m_Amp, 0.03f)            \
  X(VKPropIntList, m_AmoebaType, 0)      \
  X(VKPropID, m_HeartPoison, 0)          \
  X(VKPropReal, m_PoisonUp, 0.01f)       \
  X(VKPropID, m_DarkenBrick, 0)          \
  X(VKPropID, m_SoundID, 0)              \
  X(VKPropID, m_SonarSound, 0)           \
  X(VKPropID, m_TraceLineAct, 0)

class PChuteAmoebaProps : public VKActProps {
 public:
  P_CHUTEAMOEBA_FIELDS(VK_FIELD_DECLARE)
  PChuteAmoebaProps();
};

class PChuteAmoeba : public VKAct {
 public:
  enum : int32_t { CARRIED = 1, DRIFTING = 2, BURSTING = 3, POISONING = 4 };
  enum : int32_t { PLAIN = 0, POISON = 1 };
  static constexpr int32_t kBurstFrames = 16, kPoisonFrames = 30, kTraceFrames = 20;

  VKBrick *amoeba = nullptr, *oxigen = nullptr, *bumm = nullptr, *poisonbrick = nullptr;
  VKMatrix a_mat, o_mat, b_mat;
  VKVect startpos, endpos;  // written by the spitter
  VKVect oxigen_vect, oxigen_upvect;
  int32_t status = 0;
  int32_t counter = 0;
  VKVect a_lefele;   // the spiral step
  float a_amp = 0;   // the spiral's current horizontal step
  float m_damage = 0.6f;
  VKVect aramlas;    // the sonar push
  float poisonup = 0;
  int32_t sonarcount = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;

 private:
  void Carry(const PChuteAmoebaProps &t);
  void Drift(const PChuteAmoebaProps &t);
  void Burst(const PChuteAmoebaProps &t);
  void Poison(const PChuteAmoebaProps &t);
  void Lookup(const PChuteAmoebaProps &t);
};

// --- the heart --------------------------------------------------------------------------

// m_Energy and m_FibrillationTime are registered under the id kind and
// m_OnRestoreAct under the real kind; each loads through its own kind.
#define P_HEARTEXPLOSION_FIELDS(X)         \
  X(VKPropID, m_NewModel1, 0)              \
  X(VKPropID, m_NewModel2, 0)              \
  X(VKPropID, m_NewModel3, 0)              \
  X(VKPropID, m_NewModel4, 0)              \
  X(VKPropID, m_NewModel5, 0)              \
  X(VKPropID, m_NewModel6, 0)              \
  X(VKPropID, m_NewModel7, 0)              \
  X(VKPropID, m_NewModel8, 0)              \
  X(VKPropID, m_NewModel9, 0)              \
  X(VKPropID, m_OldModel1, 0)              \
  X(VKPropID, m_OldModel2, 0)              \
  X(VKPropID, m_CameraExplodeAct, 0)       \
  X(VKPropID, m_CameraExplodeActEnd, 0)    \
  X(VKPropID, m_AmoebaSoundID, 0)          \
  X(VKPropInt, m_Energy, 10)               \
  X(VKPropID, m_EndCameraBrick, 0)         \
  X(VKPropID, m_PoeAct1, 0)                \
  X(VKPropID, m_PoeAct2, 0)                \
  X(VKPropID, m_PoeAct3, 0)                \
  X(VKPropID, m_Poison, 0)                 \
  X(VKPropID, m_Act1, 0)                   \
  X(VKPropID, m_NewExplosion, 0)           \
  X(VKPropID, m_LastExplosion, 0)          \
  X(VKPropID, m_EndCamera, 0)              \
  X(VKPropID, m_BoomAction1, 0)            \
  X(VKPropID, m_BlackBack, 0)              \
  X(VKPropID, m_LoadAction, 0)             \
  X(VKPropID, m_EndMovieAction, 0)         \
  X(VKPropID, m_HeartDamageBrick, 0)       \
  X(VKPropID, m_HeartDamageAction, 0)      \
  X(VKPropID, m_HeartFibrillationBrick, 0) \
  X(VKPropInt, m_FibrillationTime, 0)      \
  X(VKPropID, m_SpeedUp1, 0)               \
  X(VKPropID, m_SpeedUp2, 0)               \
  X(VKPropID, m_SpeedUp3, 0)               \
  X(VKPropID, m_SpeedUp4, 0)               \
  X(VKPropID, m_SpeedUp5, 0)               \
  X(VKPropID, m_SpeedUp6, 0)               \
  X(VKPropReal, m_SpeedUpValue, 0.2f)      \
  X(VKPropID, m_OnRestoreAct, 0)           \
  X(VKPropIDList, m_DamageActions)

class PHeartExplosionProps : public VKActProps {
 public:
  P_HEARTEXPLOSION_FIELDS(VK_FIELD_DECLARE)
  PHeartExplosionProps();
};

class PHeartExplosion : public VKAct {
 public:
  enum : int32_t { CALM = 0, DYING = 1, ENDING = 2, STRUCK = 3, FIBRILLATING = 4, RECOVERING = 5 };
  static constexpr int32_t kStrikeRumble = 20, kDeathRumble = 100;

  int32_t energycounter = 0;
  int32_t endcounter = 0;
  int32_t status = 0;
  float transp = 0;
  float backtransp = 1.0f;
  int32_t puru = 0;
  int32_t fibcounter = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnRestore(int arg) override;
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;

 private:
  void Rumble(int32_t a, int32_t b);
  void EndFrame(const PHeartExplosionProps &t);
};

// --- the shield, the heartbeat and the shake --------------------------------------------

#define P_HEARTSHIELD_FIELDS(X) \
  X(VKPropID, m_Act1, 0)        \
  X(VKPropID, m_SoundID, 0)     \
  X(VKPropReal, m_Strength, 0.1f)

class PHeartShieldProps : public VKActProps {
 public:
  P_HEARTSHIELD_FIELDS(VK_FIELD_DECLARE)
  PHeartShieldProps();
};

class PHeartShield : public VKAct {
 public:
  static constexpr int32_t kShow = 11, kPush = 40;
  int32_t status = 0;  // 0 idle, 1 touched, 2 showing
  int32_t counter = 0;
  int32_t pushframes = 0;
  VKVect aramlas_vect;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
  void OnAutoCollision(VKColiInfo *ci, int side) override;
};

#define P_HEARTSOUND_FIELDS(X) \
  X(VKPropID, m_Sound1ID, 0)   \
  X(VKPropID, m_Sound2ID, 0)

class PHeartSoundProps : public VKActProps {
 public:
  P_HEARTSOUND_FIELDS(VK_FIELD_DECLARE)
  PHeartSoundProps();
};

class PHeartSound : public VKAct {
 public:
  static constexpr int32_t kSecond = 10;
  int32_t counter = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

// m_CameraID (registered by hand) comes first.
#define P_CAMERAEXPLOSION_FIELDS(X) \
  X(VKPropReal, m_XAmp, 1.0f)       \
  X(VKPropReal, m_YAmp, 1.0f)       \
  X(VKPropReal, m_ZAmp, 1.0f)       \
  X(VKPropReal, m_XMult, 1.0f)      \
  X(VKPropReal, m_YMult, 1.0f)      \
  X(VKPropReal, m_ZMult, 1.0f)      \
  X(VKPropInt, m_Phases, 60)

class PCameraExplosionProps : public VKActProps {
 public:
  VKPropID m_CameraID;  // registered under the real kind; loads as an id
  P_CAMERAEXPLOSION_FIELDS(VK_FIELD_DECLARE)
  PCameraExplosionProps();
};

// A shake of no positive length is refused at activation.
class PCameraExplosion : public VKAct {
 public:
  int32_t xcounter = 0, ycounter = 0, zcounter = 0;  // 0 to 359
  int32_t phasecounter = 0;                          // frames left
  float xamp = 0, yamp = 0, zamp = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
  void OnActivate() override;
};

// The table sine of an angle in degrees (single precision, as the heart's
// acts index the engine's table).
float PDegreeSin(float degrees);
float PDegreeCos(float degrees);

using PChutePoeFactory = VKActFactoryOf<PChutePoe, PChutePoeProps>;
using PHeartPoeFactory = VKActFactoryOf<PHeartPoe, PHeartPoeProps>;
using PChuteAmoebaFactory = VKActFactoryOf<PChuteAmoeba, PChuteAmoebaProps>;
using PHeartExplosionFactory = VKActFactoryOf<PHeartExplosion, PHeartExplosionProps>;
using PHeartShieldFactory = VKActFactoryOf<PHeartShield, PHeartShieldProps>;
using PHeartSoundFactory = VKActFactoryOf<PHeartSound, PHeartSoundProps>;
using PCameraExplosionFactory = VKActFactoryOf<PCameraExplosion, PCameraExplosionProps>;
extern PChutePoeFactory PChutePoeFactoryInstance;
extern PHeartPoeFactory PHeartPoeFactoryInstance;
extern PChuteAmoebaFactory PChuteAmoebaFactoryInstance;
extern PHeartExplosionFactory PHeartExplosionFactoryInstance;
extern PHeartShieldFactory PHeartShieldFactoryInstance;
extern PHeartSoundFactory PHeartSoundFactoryInstance;
extern PCameraExplosionFactory PCameraExplosionFactoryInstance;
