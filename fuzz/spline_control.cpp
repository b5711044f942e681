// Reads arbitrary bytes as the stored forms of the spline and control
// property kinds, then evaluates the spline and a path made of its key
// positions at parameters taken from the input (any float, not-a-number and
// infinities included). Fatal load errors end only the current input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/simulate.h"
#include "VK/vkfile.h"
#include "VK/vkpath.h"
#include "VK/vkspline.h"
#include "fuzz/fuzzload.h"

namespace {

float FloatAt(const uint8_t *data, size_t size, size_t at) {
  uint32_t bits = 0;
  for (size_t k = 0; k < 4 && at + k < size; k++) bits |= (uint32_t)data[at + k] << (8 * k);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    VKDiag__fatalHook = ThrowLoadError;
    return true;
  }();
  (void)ready;
  VKPropSpline spline;
  VKPropControl control;
  try {
    VKMemFile mem;
    char *buf = new char[size ? size : 1];
    if (size) std::memcpy(buf, data, size);
    mem.SetBuffer(buf, (int)size);
    spline.Load(mem);
    if (size >= 12) control.Load(mem);
  } catch (const LoadError &) {
    return 0;
  }
  VKMatrix base, out;
  base.MakeIdentity();
  out.MakeIdentity();
  std::vector<VKVect> points;
  for (int32_t i = 0; i < spline.num && spline.p; i++) points.push_back(spline.p[i].pos);
  VKPathShape shape{points.data(), (int32_t)points.size(), spline.closed != 0};
  for (size_t at : {size_t{0}, size / 2, size > 4 ? size - 4 : size_t{0}}) {
    float t = FloatAt(data, size, at);
    spline.GetPosition(t, base, out);
    VKVect pos, dir;
    shape.Position(t, base, pos, dir);
    float u = t;
    shape.SplinePosition(u, pos);
    u = t;
    shape.SplineStep(u, 1.0f, pos, base);
  }
  return 0;
}
