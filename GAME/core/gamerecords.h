// The settings and game-state records: 384 bytes of little-endian 32-bit
// words each, built and applied by the game object (GAME/core/gamerecords.cpp)
// and stored on the memory card by the save files (GAME/core/vkmcard.cpp). Every
// byte the writer does not name stays 0xFF; the last word is the card's
// checksum.
#pragma once
#include <cstdint>

namespace zuvorecord {

constexpr int kSize = 384;
constexpr int kChecksumAt = 380;
constexpr uint32_t kSettingsVersion = 0x20000418u;
constexpr uint32_t kGameStateVersion = 0x20000512u;

inline void Put32(uint8_t *record, int at, uint32_t v) {
  for (int i = 0; i < 4; i++) record[at + i] = (uint8_t)(v >> (8 * i));
}

inline uint32_t Get32(const uint8_t *record, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= (uint32_t)record[at + i] << (8 * i);
  return v;
}

}  // namespace zuvorecord
