// Sound and lookup functions that creatures, level scripts and the player
// use (a sound by id with a random choice inside a sound container, a sound
// template played without position, the enclosing actor, an ancestor, a
// sibling or an act of a class), and the small acts of the same family: a
// collision-reporting mover (TRFly), two movers driven by the controller
// (TRPilot, TRDescent), a random starter (TRStartRand), a starter keyed by a
// global exception code (TRStartExcept) and a light flasher (TRFlash).
#pragma once
#include <cstdint>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkhandle.h"

class VKSound;
class VKLight;

// Plays the sound brick of an id (loop flag as VKSound::PlaySound takes
// it). A sound container plays one of its children chosen with one draw of
// the engine generator; anything that is not a sound plays nothing.
void TRPlaySound(int id, int loop);
// Plays the sound of the sound template of an id without position; a
// volume below 1000 is set on the sound played. The handle, 0 when no sound
// template has the id.
int TRPlayStaticSound(int id, int loop, int volume);
// The brick itself or its nearest ancestor that is a TRActor; null for none.
TRActor *FindActor(VKBrick *brick);
// The object itself or its nearest ancestor derived from the class (a type
// word); null for none.
VKBase *FindParent(VKBase *obj, int32_t type);
// The object itself or the nearest following sibling derived from the class.
VKBase *FindNext(VKBase *obj, int32_t type);
// The first act of the brick derived from the class, else the same search on
// each ancestor; null for none.
VKAct *FindParentAction(VKBrick *brick, int32_t type);
// Sets the exception code that TRStartExcept acts watch.
void TRExcept(int code);
extern int trExceptCode;

// --- acts -------------------------------------------------------------------------

// Moves its actor owner each frame (clamped into the world box) and fires
// m_OnCollision when the owner's attack primitives hit something.
class TRFly : public VKAct {
 public:
  VKPropID m_OnCollision;
  VKActFactory *GetActFactory() override;
  void Execute() override;

 protected:
  // The owner as an actor; null for another class.
  VKActor *Actor() const;
  // The owner's collision test; fires m_OnCollision on a hit.
  int TestCollision(VKActor *actor);
};

class TRFlyProps : public VKActProps {
 public:
  VKPropID m_OnCollision;
};

#define TR_PILOT_FIELDS(X)   \
  X(VKPropReal, m_vel)       \
  X(VKPropAngle, m_rot)      \
  X(VKPropInt, m_bStopColli)

// TRFly steered with the first player's input: axis 0 turns, axis 1
// pitches, axis 2 drives; with m_bStopColli a collision puts the owner back
// where it was.
class TRPilot : public TRFly {
 public:
  TR_PILOT_FIELDS(VK_FIELD_DECLARE)
  TRPilot();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
};

class TRPilotProps : public TRFlyProps {
 public:
  TR_PILOT_FIELDS(VK_FIELD_DECLARE)
  TRPilotProps();
};

// Free flight of the owner brick with the first player's input (a developer
// camera). Its speeds live in the template, which axis 4 changes.
class TRDescent : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

#define TR_DESCENT_FIELDS(X)             \
  X(VKPropReal, m_Speed, 1.0f)           \
  X(VKPropAngle, m_RotSpeed, 0.0174533f)

class TRDescentProps : public VKActProps {
 public:
  TR_DESCENT_FIELDS(VK_FIELD_DECLARE)
  TRDescentProps();
};

#define TR_STARTRAND_FIELDS(X) \
  X(VKPropID, m_Var1)          \
  X(VKPropID, m_Var2)          \
  X(VKPropID, m_Var3)          \
  X(VKPropID, m_Var4)          \
  X(VKPropInt, m_Period)       \
  X(VKPropReal, m_Prob)        \
  X(VKPropReal, m_PBeg)        \
  X(VKPropReal, m_PEnd)

// Fires one of m_Var1..m_Var4 at a chosen phase of every m_Period drawn
// frames with the probability m_Prob. A period of 0 or less never fires.
class TRStartRand : public VKAct {
 public:
  TR_STARTRAND_FIELDS(VK_FIELD_DECLARE)
  int32_t m_tick = 0;
  TRStartRand();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRStartRandProps : public VKActProps {
 public:
  TR_STARTRAND_FIELDS(VK_FIELD_DECLARE)
  TRStartRandProps();
};

#define TR_EXCEPT_SLOTS(X) X(1) X(2) X(3) X(4) X(5)
#define TR_EXCEPT_DECLARE(k) VKPropInt m_Code##k; VKPropID m_idAct##k;

// Fires m_idActK when the exception code equals m_CodeK (K = 1..5 in
// order), clearing the code each time.
class TRStartExcept : public VKAct {
 public:
  TR_EXCEPT_SLOTS(TR_EXCEPT_DECLARE)
  TRStartExcept();
  VKActFactory *GetActFactory() override;
  void Execute() override;
};

class TRStartExceptProps : public VKActProps {
 public:
  TR_EXCEPT_SLOTS(TR_EXCEPT_DECLARE)
  TRStartExceptProps();
};

#define TR_FLASH_FIELDS(X) \
  X(VKPropInt, m_Cycles)   \
  X(VKPropInt, m_Period)   \
  X(VKPropInt, m_SignType) \
  X(VKPropID, m_idSound)   \
  X(VKPropID, m_idAct)

// Flashes its light owner: dark (-800) for the first half of every
// m_Period executed frames, normal (0) for the second, m_Cycles + 2 times
// (forever with m_Cycles 0).
class TRFlash : public VKAct {
 public:
  TR_FLASH_FIELDS(VK_FIELD_DECLARE)
  VKHandle m_pSnd = 0;    // the sound brick played at the start
  VKHandle m_pLight = 0;  // the flashed light
  float m_r = 0, m_g = 0, m_b = 0;  // the light's colour at activation
  int32_t m_tick = 0;
  TRFlash();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

 private:
  VKLight *Light() const;
};

class TRFlashProps : public VKActProps {
 public:
  TR_FLASH_FIELDS(VK_FIELD_DECLARE)
  TRFlashProps();
};

using TRFlyFactory = VKActFactoryOf<TRFly, TRFlyProps>;
using TRPilotFactory = VKActFactoryOf<TRPilot, TRPilotProps>;
using TRDescentFactory = VKActFactoryOf<TRDescent, TRDescentProps>;
using TRStartRandFactory = VKActFactoryOf<TRStartRand, TRStartRandProps>;
using TRStartExceptFactory = VKActFactoryOf<TRStartExcept, TRStartExceptProps>;
using TRFlashFactory = VKActFactoryOf<TRFlash, TRFlashProps>;
extern TRFlyFactory TRFlyFactoryInstance;
extern TRPilotFactory TRPilotFactoryInstance;
extern TRDescentFactory TRDescentFactoryInstance;
extern TRStartRandFactory TRStartRandFactoryInstance;
extern TRStartExceptFactory TRStartExceptFactoryInstance;
extern TRFlashFactory TRFlashFactoryInstance;
