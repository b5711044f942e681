// Memory-card save files from arbitrary bytes: the checksum test refuses
// what it does not match and leaves the bytes as they were; with the
// checksum made to match, the readers of the settings and game-state
// records accept exactly the records of 384 bytes with their version and
// never read or write outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GAME/core/gamerecords.h"
#include "GAME/core/vkmcard.h"
#include "GAME/core/zuvogame.h"
#include "VK/diag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (size_t)VKMemoryCard::kMaxFileSize) return 0;
  int n = (int)size;
  // As loaded.
  std::vector<uint8_t> file(data, data + size);
  uint32_t cks = 0;
  if (!VKMemoryCard::CheckFile(file.data(), n, &cks) && !std::equal(file.begin(), file.end(), data))
    __builtin_trap();
  if (n < 4) return 0;
  // With a matching checksum, through both readers (the test above may
  // have unscrambled the bytes).
  file.assign(data, data + size);
  zuvorecord::Put32(file.data(), n - 4, CKS(data, n - 4));
  std::vector<uint8_t> settings = file;
  if (!VKMemoryCard::CheckFile(settings.data(), n, &cks)) __builtin_trap();
  bool isSettings = n == zuvorecord::kSize && zuvorecord::Get32(settings.data(), 0) == zuvorecord::kSettingsVersion;
  if (vkGame.ProcessGameSettingsData(settings.data(), n) != (isSettings ? 1 : 0)) __builtin_trap();
  uint8_t *state = new uint8_t[size];
  std::memcpy(state, file.data(), size);
  bool isState = n == zuvorecord::kSize && zuvorecord::Get32(settings.data(), 0) == zuvorecord::kGameStateVersion;
  if (vkMemoryCard.UnpackGameState(state, n, &cks, 1) != (isState ? 1 : 0)) __builtin_trap();
  return 0;
}
