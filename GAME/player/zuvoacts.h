// Level-script acts that steer the player dolphin, and the mouth-carry
// feeding act. Each one-shot act does its work in OnActivate and then
// deactivates itself with persist (its template's active flag goes, its
// m_OnDeactivate target fires), so every new activation of its id repeats
// the work:
//  - ZuvoAutoMove starts (modes 0 to 3; action 5 starts mode 4) or stops
//    (action 4) the player's automatic move toward the "target" brick;
//  - ZuvoAutoMoveEffect ORs one bit (effect 0, 1, 2: bits 2, 4, 8) into
//    the auto-move effect word; other numbers only deactivate;
//  - WvAutoMoveMax sets the auto-move top speed when it is above 0;
//  - ZuvoControlOnOff alternates 'CTL0' + 'STOP' (control off) and 'CTL1'
//    (on), the next direction kept in its template's "onoff" until the
//    level reloads; with "barflag" the letterbox movie flag (game flag 8)
//    is set while control is off;
//  - WvSpeedRingAct sends 16 (velocity factor, frames without
//    acceleration) to the player and plays its sound;
//  - SendSonarAction sends 'SONR' to its target as a plain sonar: a zeroed
//    block of the sonar's words (power 0, type 0, no shooter, no brick);
//  - WvGetAbilityAct, on a gift, lets the player take the gift by touch as
//    if by sonar (code 5); it stays active.
// Without a player control act the player acts only deactivate.
//
// FeedAction hands a model to a mouth (the player's, or a dolphin's named
// by "target") or empties it, by "flag":
//   0 feed / hand over (model, duration)   1 let the carried model go (null, 1)
//   2 the model into the world, carrying ends (null, 1)
//   3 drop what the player carries, take the model (model, duration)
//   4 destroy what the player carries at once (no message)
// It asks 27 first; when the mouth was empty (answer 0) "action" is
// raised, the act "action_now" activated and, when that left it active,
// executed at once, and bit 0 of every sensor group of the model's
// primitives cleared (its own copies, else its template's). Then 23 gives
// the block. A flag outside 0..4 sends nothing and only deactivates.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"

// --- ZuvoAutoMove -----------------------------------------------------------------------

#define TR_ZUVO_AUTOMOVE_FIELDS(X) \
  X(VKPropIntList, action, 0)      \
  X(VKPropID, target, 0)           \
  X(VKPropIntList, relmove, 0)     \
  X(VKPropIntList, amcolli, 0)     \
  X(VKPropIntList, ammovie, 1)

class ZuvoAutoMoveProps : public VKActProps {
 public:
  TR_ZUVO_AUTOMOVE_FIELDS(VK_FIELD_DECLARE)
  ZuvoAutoMoveProps();
};

class ZuvoAutoMove : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- ZuvoAutoMoveEffect -----------------------------------------------------------------

#define TR_ZUVO_AUTOMOVE_EFFECT_FIELDS(X) X(VKPropID, effect, 0)

class ZuvoAutoMoveEffectProps : public VKActProps {
 public:
  TR_ZUVO_AUTOMOVE_EFFECT_FIELDS(VK_FIELD_DECLARE)
  ZuvoAutoMoveEffectProps();
};

class ZuvoAutoMoveEffect : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- WvAutoMoveMax ----------------------------------------------------------------------

#define TR_AUTOMOVE_MAX_FIELDS(X) X(VKPropReal, m_MaxSpeed, 0.0f)

class WvAutoMoveMaxProps : public VKActProps {
 public:
  TR_AUTOMOVE_MAX_FIELDS(VK_FIELD_DECLARE)
  WvAutoMoveMaxProps();
};

class WvAutoMoveMax : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- ZuvoControlOnOff -------------------------------------------------------------------

#define TR_CONTROL_ONOFF_FIELDS(X) \
  X(VKPropInt, onoff, 0)           \
  X(VKPropInt, barflag, 0)         \
  X(VKPropID, target, 0)

class ZuvoControlOnOffProps : public VKActProps {
 public:
  TR_CONTROL_ONOFF_FIELDS(VK_FIELD_DECLARE)
  ZuvoControlOnOffProps();
};

class ZuvoControlOnOff : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- WvSpeedRingAct ---------------------------------------------------------------------

#define TR_SPEEDRING_FIELDS(X)          \
  X(VKPropReal, m_Speed, 2.0f)          \
  X(VKPropInt, m_SpeedDuration, 30)     \
  X(VKPropID, m_SoundId, 0)

class WvSpeedRingActProps : public VKActProps {
 public:
  TR_SPEEDRING_FIELDS(VK_FIELD_DECLARE)
  WvSpeedRingActProps();
};

class WvSpeedRingAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- SendSonarAction --------------------------------------------------------------------

#define TR_SEND_SONAR_FIELDS(X) X(VKPropID, target, 0)

class SendSonarActionProps : public VKActProps {
 public:
  TR_SEND_SONAR_FIELDS(VK_FIELD_DECLARE)
  SendSonarActionProps();
};

class SendSonarAction : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

// --- WvGetAbilityAct --------------------------------------------------------------------

class WvGetAbilityAct : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  // Side 2 (this act's gift is the sensor) and the attacker's creature is
  // the player: the gift is taken as by sonar.
  void OnAutoCollision(VKColiInfo *ci, int side) override;
};

// --- FeedAction -------------------------------------------------------------------------

#define TR_FEED_FIELDS(X)          \
  X(VKPropInt, duration, 30)       \
  X(VKPropID, target, 0)           \
  X(VKPropID, model, 0)            \
  X(VKPropID, action, 0)           \
  X(VKPropID, action_now, 0)       \
  X(VKPropInt, flag, 0)

class FeedActionProps : public VKActProps {
 public:
  TR_FEED_FIELDS(VK_FIELD_DECLARE)
  FeedActionProps();
};

class FeedAction : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
};

using ZuvoAutoMoveFactory = VKActFactoryOf<ZuvoAutoMove, ZuvoAutoMoveProps>;
using ZuvoAutoMoveEffectFactory = VKActFactoryOf<ZuvoAutoMoveEffect, ZuvoAutoMoveEffectProps>;
using WvAutoMoveMaxFactory = VKActFactoryOf<WvAutoMoveMax, WvAutoMoveMaxProps>;
using ZuvoControlOnOffFactory = VKActFactoryOf<ZuvoControlOnOff, ZuvoControlOnOffProps>;
using WvSpeedRingActFactory = VKActFactoryOf<WvSpeedRingAct, WvSpeedRingActProps>;
using SendSonarActionFactory = VKActFactoryOf<SendSonarAction, SendSonarActionProps>;
using WvGetAbilityActFactory = VKActFactoryOf<WvGetAbilityAct, VKActProps>;
using FeedActionFactory = VKActFactoryOf<FeedAction, FeedActionProps>;
extern ZuvoAutoMoveFactory ZuvoAutoMoveFactoryInstance;
extern ZuvoAutoMoveEffectFactory ZuvoAutoMoveEffectFactoryInstance;
extern WvAutoMoveMaxFactory WvAutoMoveMaxFactoryInstance;
extern ZuvoControlOnOffFactory ZuvoControlOnOffFactoryInstance;
extern WvSpeedRingActFactory WvSpeedRingActFactoryInstance;
extern SendSonarActionFactory SendSonarActionFactoryInstance;
extern WvGetAbilityActFactory WvGetAbilityActFactoryInstance;
extern FeedActionFactory FeedActionFactoryInstance;

// 'SONR' as a plain sonar: the sonar's words all zero (power 0, type 0,
// no shooter, no struck brick, a zero matrix). The answer; -1 for no brick.
int32_t TRSendPlainSonar(VKBrick *to);
