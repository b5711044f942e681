// Writer of pad scripts (the --input file; format in tools/pad-script.md).
#pragma once
#include <cstdint>
#include <string>

namespace tools {

class PadScriptWriter {
 public:
  // kind: "analog", "dualshock" or "digital"; motors -1 and pressure -1 keep
  // the kind's own values.
  PadScriptWriter &Connect(int64_t frame, const std::string &kind = "analog", int motors = -1, int pressure = -1);
  PadScriptWriter &Disconnect(int64_t frame);
  // The held buttons from this frame on (plat::PAD_* bits; 0 releases all).
  PadScriptWriter &Buttons(int64_t frame, uint16_t pressed);
  PadScriptWriter &LeftStick(int64_t frame, int x, int y);
  PadScriptWriter &RightStick(int64_t frame, int x, int y);
  PadScriptWriter &BadRead(int64_t frame);
  PadScriptWriter &Comment(const std::string &text);

  const std::string &Text() const { return text_; }
  // Writes the script; false when the file cannot be written.
  bool Save(const std::string &path) const;

 private:
  std::string text_;
};

}  // namespace tools
