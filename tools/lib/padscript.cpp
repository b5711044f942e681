/*
 * Builds a pad script in memory as text, one line per event, led by its frame number except on
 * comment lines. Each call appends to the same string and returns the writer, so calls can be
 * chained. Lines keep the order of the calls, as nothing sorts them by frame.
 */
#include "tools/lib/padscript.h"

#include <fstream>

#include "platform/pad/pad.h"

namespace tools {

PadScriptWriter &PadScriptWriter::Connect(int64_t frame, const std::string &kind, int motors, int pressure) {
  text_ += std::to_string(frame) + " connect " + kind;
  if (motors >= 0) text_ += " motors=" + std::to_string(motors);
  if (pressure >= 0) text_ += " pressure=" + std::to_string(pressure);
  text_ += "\n";
  return *this;
}

PadScriptWriter &PadScriptWriter::Disconnect(int64_t frame) {
  text_ += std::to_string(frame) + " disconnect\n";
  return *this;
}

PadScriptWriter &PadScriptWriter::Buttons(int64_t frame, uint16_t pressed) {
  text_ += std::to_string(frame) + " buttons";
  // The loop below adds words only for set bits, so an empty mask needs its own word.
  if (!pressed) text_ += " none";
  // Names go out from bit 0 up: 0x0005 gives the name of 0x0001, then that of 0x0004.
  for (int i = 0; i < 16; i++)
    if (pressed & (1u << i)) text_ += std::string(" ") + plat::pad_button_name((uint16_t)(1u << i));
  text_ += "\n";
  return *this;
}

PadScriptWriter &PadScriptWriter::LeftStick(int64_t frame, int x, int y) {
  text_ += std::to_string(frame) + " lstick " + std::to_string(x) + " " + std::to_string(y) + "\n";
  return *this;
}

PadScriptWriter &PadScriptWriter::RightStick(int64_t frame, int x, int y) {
  text_ += std::to_string(frame) + " rstick " + std::to_string(x) + " " + std::to_string(y) + "\n";
  return *this;
}

PadScriptWriter &PadScriptWriter::BadRead(int64_t frame) {
  text_ += std::to_string(frame) + " badread\n";
  return *this;
}

PadScriptWriter &PadScriptWriter::Comment(const std::string &text) {
  text_ += "# " + text + "\n";
  return *this;
}

bool PadScriptWriter::Save(const std::string &path) const {
  std::ofstream f(path, std::ios::binary);
  f << text_;
  return (bool)f;
}

}  // namespace tools
