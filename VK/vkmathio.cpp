// Reading matrices and quaternions from the chunked data file reader; read
// failures are fatal inside it.
#include "VK/vkfile.h"
#include "VK/vkmath.h"
#include "VK/vkquat.h"

void VKMatrix3::Load(VKFile &f) {
  f.ReadVector(vx.x, vx.y, vx.z);
  f.ReadVector(vy.x, vy.y, vy.z);
  f.ReadVector(vz.x, vz.y, vz.z);
}

void VKMatrix::Load(VKFile &f) {
  VKMatrix3::Load(f);
  f.ReadVector(t.x, t.y, t.z);
}

void VKQuaternion::Load(VKFile &f) {
  f.ReadVector(x, y, z);
  f.ReadReal(w);
}
