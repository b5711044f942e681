// Ballistic motion: TRInertia drives the moving part of its moving-model
// owner as a free body with gravity, buoyancy by the share of the body
// below the water level, drag by the medium, a start speed and spin with a
// random spread, collision response against chosen groups, axis locks, and
// an object requested when the body comes to rest.
#pragma once
#include <cstdint>

#include "GAME/core/trutil.h"
#include "VK/actlib.h"
#include "VK/vkmath.h"

struct VKColiInfo;
struct VKMovingPart;

// Bits of m_InertiaFlags.
enum : int32_t {
  TRINERTIA_NOROT = 0x20000,      // the body does not rotate
  TRINERTIA_ATREST = 0x40000,     // starts at rest until a contact wakes it
  TRINERTIA_NEVERREST = 0x400000, // never comes to rest
  TRINERTIA_LOCKX = 0x800000,     // x of the local position held
  TRINERTIA_LOCKY = 0x1000000,
  TRINERTIA_LOCKZ = 0x2000000,
};

#define TR_INERTIA_FIELDS(X)                 \
  X(VKPropReal, m_Drag, 1.0f)                \
  X(VKPropSet, m_InertiaFlags, 0x40000)      \
  X(VKPropSet, m_ExcludeGroups, 512)         \
  X(VKPropVect, m_InitSpeed, VKVect{})       \
  X(VKPropVect, m_InitSpin, VKVect{})        \
  X(VKPropReal, m_Rndx, 0.0f)                \
  X(VKPropReal, m_Rndy, 0.0f)                \
  X(VKPropReal, m_Rndz, 0.0f)                \
  X(VKPropID, m_OnStop, 0)

class TRInertia : public VKAct {
 public:
  TR_INERTIA_FIELDS(VK_FIELD_DECLARE)
  VKVect m_StartPos;  // the owner's local position at activation

  TRInertia();
  ~TRInertia() override;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Starts the moving part (at rest, or with the start speed in the owner's
  // axes and the spin). An owner without a moving part, or whose physics
  // density is 0 or less, gets a "game:" line and the act deactivates.
  void OnActivate() override;
  // One frame of free motion while the part moves; requests m_OnStop when
  // the body has just come to rest.
  void Execute() override;
  // The part at rest, without the request.
  void OnDeactivate() override;
  // Contacts of the groups responded to go to the moving part; the locks
  // follow.
  void OnAutoCollision(VKColiInfo *info, int side) override;

 private:
  VKMovingPart *Part() const;
  // The owner's density, 0 when it has none usable.
  float Density() const;
  void MoveLimits();
};

class TRInertiaProps : public VKActProps {
 public:
  TR_INERTIA_FIELDS(VK_FIELD_DECLARE)
  TRInertiaProps();
};

using TRInertiaFactory = VKActFactoryOf<TRInertia, TRInertiaProps>;
extern TRInertiaFactory TRInertiaFactoryInstance;
