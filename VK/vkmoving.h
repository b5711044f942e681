// Moving models and moving parts: the engine's rigid-body motion with
// collision response. A VKMovingPart moves a brick each step by its
// velocity and spin and resolves the contacts the attack test reports,
// using both bodies' physics definitions and masses. VKMovingModel is a
// model brick with a mass and one such part. The collision record reads a
// root brick's state, speed and spin from its part (VKBrick::GetMovingPart).
#pragma once
#include <cstdint>

#include "VK/vkcoli.h"
#include "VK/vkmodel.h"

// Motion flag bits (m_MMFlags).
enum : int32_t {
  VKMM_SOLVED = 0x1,     // a contact was solved in this step
  VKMM_NOTRANS = 0x2,    // no translation
  VKMM_NOROT = 0x4,      // no rotation
  VKMM_NOSETTLE = 0x8,   // never settles: the state stays moving
};

// Motion states.
enum : int32_t { VKMM_REST = 1, VKMM_SLOWING = 2, VKMM_MOVING = 3 };

// Physics flag of both bodies: contacts do not bounce, and the normal
// follows the other body's motion.
constexpr int32_t VKPHYS_NOBOUNCE = 0x8000;

struct VKMovingPart {
  int32_t m_MMFlags = 0;
  VKBrick *m_pOwner = nullptr;  // whose attack primitives are tested and whose physics apply
  VKBrick *m_pMover = nullptr;  // whose local matrix is moved
  int32_t m_ModelState = VKMM_REST;
  int32_t m_SlowingNum = 0;
  int32_t m_MaxColChk = 6;
  VKVect m_ModelSpeed, m_OldModelSpeed;  // units per second, at the end and the start of the step
  VKVect m_ModelSpin, m_OldModelSpin;    // axis times radians per second

  int32_t GetState() const { return m_ModelState; }
  void SetState(int32_t s) { m_ModelState = s; }
  int32_t IsRestState() const { return m_ModelState == VKMM_REST; }
  void SetMaxColCheck(int32_t n) { m_MaxColChk = n; }
  const VKVect &GetModelSpeed() const { return m_ModelSpeed; }
  const VKVect &GetModelSpin() const { return m_ModelSpin; }
  void SetSpeed(const VKVect &v) { m_ModelSpeed = v; }
  void SetSpin(const VKVect &v) { m_ModelSpin = v; }
  void SetMMFlag(int32_t bits) { m_MMFlags |= bits; }
  void ClrMMFlag(int32_t bits) { m_MMFlags &= ~bits; }
  int32_t IsOnMMFlag(int32_t bits) const { return m_MMFlags & bits; }

  void MovingInit(VKBrick *owner, VKBrick *mover, VKVect speed, VKVect spin, int32_t state);
  // The step starts from the current velocity and spin.
  void StepInit();
  // Moves the mover by the mean of the old and new velocity and spin over
  // the frame, resolves up to m_MaxColChk contacts and updates the state.
  void Step();
  // A contact reported to an act: solved when either side's state is set.
  void OnCollision(VKColiInfo *ci, int side);
  // The contact response; mode bit 0 lets a solved contact make the part
  // moving.
  void SolveCollision(VKColiInfo *ci, int side, int mode);

 private:
  // Moves the mover by the velocity (and turns it by the spin) of the part
  // of the step given.
  void Advance(float part, const VKVect &extra);
  void Recheck();
};

// The share of a contact's correction that the record's "my" side takes.
float VKCalcMassRate(VKColiInfo *ci);
float SpeedRate(float a, float b, float c);

// The attack test a moving part runs after its move: the owner's attack
// primitives (and its subtree's) against the world with group mask 1,
// answering whether a contact was recorded in the game's collision record.
// It is the game object's attack query (VKMovingAttackQuery); tests put
// their own contacts here.
int VKMovingAttackQuery(VKBrick *owner);
extern int (*vkMovingAttackTest)(VKBrick *owner);

class VKMovingModel : public VKModel {
 public:
  VKPropReal m_Mass;
  VKMovingPart m_MovingPart;

  VKMovingModel();
  ~VKMovingModel() override;
  float GetMass() override { return m_Mass; }
  VKMovingPart *GetMovingPart() override { return &m_MovingPart; }
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class VKMovingModelProps : public VKModelProps {
 public:
  VKPropReal m_Mass;
  VKMovingModelProps();
};

class VKMovingModelFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKMovingModel"; }
  VKBrick *Create() override { return new VKMovingModel; }
  VKBrickProps *CreateProps() override { return new VKMovingModelProps; }
  VKBrickFactory *GetBase() override { return VKModel::Factory(); }
};
extern VKMovingModelFactory VKMovingModelFactoryInstance;

// The physics constants of a brick: its own definition for a model, the
// defaults otherwise.
VKPhysicDefProps *VKPhysicDefOf(VKBrick *b);
