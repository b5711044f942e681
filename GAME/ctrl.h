// The player's control act and its tuning record, as far as other families
// of the game use them: the global player brick and control act, the
// control act's flag word and tuning record, and the record's song ids.
#pragma once
#include <cstdint>

#include "VK/vkact.h"
#include "VK/vkbrick.h"

// The tuning record of the player (the template of a tuning brick): the
// sound ids of the four songs.
class DolphConfigProps : public VKBrickProps {
 public:
  VKPropID m_idsFishSong;
  VKPropID m_idsTurtleSong;
  VKPropID m_idsSharkSong;
  VKPropID m_idsRaySong;
};

// The player's control act: its tuning record in use and its control bits
// (bit 0: the player steers).
class DolphCtrl : public VKAct {
 public:
  DolphConfigProps *prop = nullptr;
  uint64_t m_flags = 0;
};

// The player brick and its control act; null while the level has none.
extern VKBrick *trZuvo;
extern DolphCtrl *trZuvoAct;
