// Writer of input recordings (.INP): 8-byte records, each holding the input
// of the previous record for a number of frames and then its own input for
// one frame (the program's recording format, PS2/inputrecording.h).
//
//   tools::InpWriter inp;
//   inp.Record(30, 0x1);   // 30 idle frames, then swim for a frame
//   inp.Record(10, 0);     // swim for 10 more frames, then release for one
//   disc.file("attract.inp", inp.Bytes());
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tools {

class InpWriter {
 public:
  using Axes = std::array<int, 4>;

  // One record: the previous record's input held for `repeat` (0 to 255)
  // more frames, then this input (axis values -16384 to 16384, stored as
  // 4-bit steps) for one frame. Throws std::invalid_argument for a repeat
  // count out of range.
  InpWriter &Record(int repeat, uint32_t buttons, const Axes &axes = {});

  const std::vector<uint8_t> &Bytes() const { return bytes_; }
  // The frames the recording lasts.
  int64_t Frames() const { return frames_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t frames_ = 0;
};

}  // namespace tools
