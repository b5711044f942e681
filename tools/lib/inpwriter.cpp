/*
 * Appends fixed-size input records to a byte buffer and keeps count of the frames they last.
 */
#include "tools/lib/inpwriter.h"

#include <stdexcept>
#include <string>

#include "PS2/inputrecording.h"

namespace tools {

InpWriter &InpWriter::Record(int repeat, uint32_t buttons, const Axes &axes) {
  if (repeat < 0 || repeat > VJINPUT_MAX_REPEAT)
    throw std::invalid_argument("repeat count out of range: " + std::to_string(repeat));
  VJInputFrame in;
  for (int i = 0; i < VJINPUT_AXES; i++) in.axis[i] = axes[(size_t)i];
  in.button = buttons;
  uint8_t rec[VJINPUT_RECORD_SIZE];
  VJInput__PutRecord(rec, repeat, in);
  bytes_.insert(bytes_.end(), rec, rec + VJINPUT_RECORD_SIZE);
  // The held frames plus the record's own: repeats of 30 and 10 make 31 + 11 = 42.
  frames_ += repeat + 1;
  return *this;
}

}  // namespace tools
