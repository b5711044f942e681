// Byte-order helpers for the data writers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline void put_le32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

inline void put_be32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 3; i >= 0; i--) out.push_back((uint8_t)(v >> (8 * i)));
}

// `text` in a field of `size` bytes, padded with zeros; throws
// std::invalid_argument when it does not fit.
void put_fixed_text(std::vector<uint8_t> &out, const std::string &text, size_t size);

}  // namespace tools
