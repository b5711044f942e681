// Music zones: the level's music follows where the player swims.
//
// TRRangedMusic is a brick marking a sphere ("m_MusicRange" around its
// world position) with a music track ("m_MusicTrack"). TRZoneMusic, on the
// world brick, holds the zones in "m_SoundActList": entry 0 is the default
// zone, entries 1 onward are tested in list order and the first that holds
// the player wins (strictly inside: a range of 0 holds nothing). Entering a
// zone other than the current one starts its track through the sound
// system's FadeOutStartMusic; leaving every zone starts the default zone's
// track again (nothing when the default is current). After each change the
// test pauses "m_Period" frames. The act starts with the default zone as
// current and does not start its track.
//
// A list of fewer than two entries, or an entry that is not a
// TRRangedMusic brick (one that does not exist included), turns the act off
// at activation with one line. Entries missing later are skipped.
//
// Trace: "zone music ID: zone I track T in frame N" at every change.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"

#define TR_RANGEDMUSIC_FIELDS(X)     \
  X(VKPropReal, m_MusicRange, 0.0f)  \
  X(VKPropInt, m_MusicTrack, 0)

class TRRangedMusic : public VKStdBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class TRRangedMusicProps : public VKBrickProps {
 public:
  TR_RANGEDMUSIC_FIELDS(VK_FIELD_DECLARE)
  TRRangedMusicProps();
};

#define TR_ZONEMUSIC_FIELDS(X)   \
  X(VKPropIDList, m_SoundActList) \
  X(VKPropInt, m_Period, 2)

class TRZoneMusic : public VKAct {
 public:
  int32_t m_Prev = 0;   // list index of the zone whose track was started last
  int32_t m_Count = 0;  // frames left before the next zone test
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  // One zone test.
  void Manage();
};

class TRZoneMusicProps : public VKActProps {
 public:
  TR_ZONEMUSIC_FIELDS(VK_FIELD_DECLARE)
  TRZoneMusicProps();
};

extern VKBuiltinBrickFactory<TRRangedMusic, TRRangedMusicProps> TRRangedMusicFactoryInstance;
extern VKActFactoryOf<TRZoneMusic, TRZoneMusicProps> TRZoneMusicFactoryInstance;
