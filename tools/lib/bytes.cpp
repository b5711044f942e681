/*
 * Appends fixed-width text fields; text as long as the field gets no terminating zero, and a
 * rejected one leaves `out` untouched.
 */
#include "tools/lib/bytes.h"

#include <stdexcept>

namespace tools {

void put_fixed_text(std::vector<uint8_t> &out, const std::string &text, size_t size) {
  if (text.size() > size) throw std::invalid_argument("text '" + text + "' is longer than its field");
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), size - text.size(), 0);
}

}  // namespace tools
