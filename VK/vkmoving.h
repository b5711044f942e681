// The motion record of a moving body: velocity and spin at the end and at
// the start of the step, and a rest / slowing / moving state. The collision
// record reads a root brick's state, speed and spin from it
// (VKBrick::GetMovingPart); stepping and contact response build on it.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKBrick;

// m_MMFlags bits.
enum : int32_t {
  VKMM_SOLVED = 0x1,    // a contact was solved during the step
  VKMM_NOTRANS = 0x2,   // no translation
  VKMM_NOROT = 0x4,     // no rotation
  VKMM_NOSETTLE = 0x8,  // the state stays moving
};

struct VKMovingPart {
  int32_t m_MMFlags = 0;
  VKBrick *m_pOwner = nullptr;  // whose attack primitives are tested
  VKBrick *m_pMover = nullptr;  // whose local matrix is moved
  int32_t m_ModelState = 1;     // 1 at rest, 2 slowing down, 3 moving
  int32_t m_SlowingNum = 0;     // frames spent slowing
  int32_t m_MaxColChk = 6;      // contacts solved per step at most
  VKVect m_ModelSpeed, m_OldModelSpeed;  // units per second, end and start of the step
  VKVect m_ModelSpin, m_OldModelSpin;    // axis times radians per second

  int32_t GetState() const { return m_ModelState; }
  void SetState(int32_t s) { m_ModelState = s; }
  bool IsRestState() const { return m_ModelState == 1; }
  void SetMaxColCheck(int32_t n) { m_MaxColChk = n; }
  const VKVect &GetModelSpeed() const { return m_ModelSpeed; }
  const VKVect &GetModelSpin() const { return m_ModelSpin; }
  void SetSpeed(const VKVect &v) { m_ModelSpeed = v; }
  void SetSpin(const VKVect &v) { m_ModelSpin = v; }
  void SetMMFlag(int32_t bits) { m_MMFlags |= bits; }
  void ClrMMFlag(int32_t bits) { m_MMFlags &= ~bits; }
  int32_t IsOnMMFlag(int32_t bits) const { return m_MMFlags & bits; }
};
