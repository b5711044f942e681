// Euler rotation functions.
#include "VK/geometry.h"

namespace {

// Identity turned by heading, pitch and roll in this order.
void EulerMatrix(VKMatrix &m, float x, float y, float z) {
  m.MakeIdentity();
  m.YRot(y);
  m.XRot(x);
  m.ZRot(z);
}

}  // namespace

void VKCombineRot(float x1, float y1, float z1, float x2, float y2, float z2, float &ox, float &oy, float &oz) {
  VKMatrix m;
  EulerMatrix(m, x1, y1, z1);
  m.YRot(y2);
  m.XRot(x2);
  m.ZRot(z2);
  m.GetRotation(ox, oy, oz);
}

void VKRotDiff(float x1, float y1, float z1, float x2, float y2, float z2, float &ox, float &oy, float &oz) {
  VKMatrix a, b, inv, d;
  EulerMatrix(a, x2, y2, z2);
  EulerMatrix(b, x1, y1, z1);
  inv.Invert(a);
  d.Multiply(inv, b);
  d.GetRotation(ox, oy, oz);
}
