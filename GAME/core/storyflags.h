// Story flags and small trigger acts of the open levels.
//
// Story progress lives in the player's songs word (DolphCtrl::
// m_SongsFriends): its low bits are the songs learned, the higher bits
// story bits. Every change made here is stored at once as "Songs" (flags 2,
// 4 bytes: kept in the saved game).
//  - HasPowerSonarStar requests "m_StartAct" when the player holds the
//    power-sonar star (gift 8), then deactivates (its deactivation target
//    fires either way);
//  - TROctOpened sets the octopus-opened bit, TRSetSongBit sets bit
//    "m_Bit" modulo 32; both deactivate;
//  - TRSharkTank (on the sharks' container) records, every frame in which
//    none of its five sharks lives, the shark-tank bit; on a visit after
//    that, its activation deletes the container and moves the container's
//    template far out of the level (z 100000);
//  - TRKillSharks (on the world) waits for the shark-tank bit, then moves
//    the container's template out of the level and ends;
//  - TRCheckPoison activates "m_Act" at each rise of the player's poison
//    level from 0;
//  - TRRockCheck (on a rock) fires "emitterAct" at every touch by the
//    player and, at a touch faster than 5/6 with extra strength, "moveAct",
//    after which it ends.
//
// Trace ("game:" lines):
//   songs 0xW in frame N                      each change of the songs word
//   shark tank ID cleared: container C removed in frame N
//   kill sharks ID: container C moved out in frame N
//   check poison ID fires A in frame N
//   rock check ID fires E [and M] in frame N
// Shark templates, the container and "m_Act" that do not exist are skipped
// (on a cleared tank's visit, and for the killer's container, with one line
// each).
#pragma once
#include <cstdint>

#include "VK/actlib.h"

class DolphCtrl;

// Story bits of the songs word.
enum : int32_t {
  TRSTORY_SHARKTANK = 0x40000,
  TRSTORY_OCTOPUS = 0x80000,
  TRSTORY_OCTOPUS_SCENE = 0x100000,
  TRSTORY_HELPER_SHOWN = 0x200000,
  TRSTORY_HINT1 = 0x400000,
  TRSTORY_HINT2 = 0x800000,
  TRSTORY_HELPER_CAVE = 0x10000000,
};

// The gift bit of the power-sonar star in DolphCtrl::m_Gifts.
constexpr int32_t TRGIFT_POWERSTAR = 0x100;

// ORs bits into the player's songs word and stores the word as "Songs"
// (also when nothing changed); a line on the trace when it changed.
// Nothing without a player act.
void TRSetStoryBits(int32_t bits);

class HasPowerSonarStar : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class HasPowerSonarStarProps : public VKActProps {
 public:
  VKPropID m_StartAct;
};

class TROctOpened : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class TROctOpenedProps : public VKActProps {};

class TRSetSongBit : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};
class TRSetSongBitProps : public VKActProps {
 public:
  VKPropInt m_Bit;
};

class TRKillSharks : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class TRKillSharksProps : public VKActProps {
 public:
  VKPropID m_Container;
};

class TRSharkTank : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
};

#define TR_SHARKTANK_FIELDS(X) \
  X(VKPropID, m_Shark1)        \
  X(VKPropID, m_Shark2)        \
  X(VKPropID, m_Shark3)        \
  X(VKPropID, m_Shark4)        \
  X(VKPropID, m_Shark5)

class TRSharkTankProps : public VKActProps {
 public:
  TR_SHARKTANK_FIELDS(VK_FIELD_DECLARE)
};

class TRCheckPoison : public VKAct {
 public:
  float m_Prev = 0;  // the poison level of the previous frame
  VKActFactory *GetActFactory() override;
  void Execute() override;
};
class TRCheckPoisonProps : public VKActProps {
 public:
  VKPropID m_Act;
};

class TRRockCheck : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;
};

#define TR_ROCKCHECK_FIELDS(X) \
  X(VKPropID, emitterAct)      \
  X(VKPropID, moveAct)

class TRRockCheckProps : public VKActProps {
 public:
  TR_ROCKCHECK_FIELDS(VK_FIELD_DECLARE)
};

#define TR_STORY_FACTORIES(X) \
  X(HasPowerSonarStar)        \
  X(TROctOpened)              \
  X(TRSetSongBit)             \
  X(TRKillSharks)             \
  X(TRSharkTank)              \
  X(TRCheckPoison)            \
  X(TRRockCheck)
#define TR_STORY_DECLARE(Cls) extern VKActFactoryOf<Cls, Cls##Props> Cls##FactoryInstance;
TR_STORY_FACTORIES(TR_STORY_DECLARE)
#undef TR_STORY_DECLARE
