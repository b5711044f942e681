// Sectors.
#include "VK/vksector.h"

VKBuiltinBrickFactory<VKSector, VKSectorProps> VKSectorFactoryInstance("VKSector", &VKContainerFactoryInstance);

VK_REGISTER_FIELDS(VKSector, VK_SECTOR_FIELDS)

namespace {

// One template serves the brick and its props, so both start from the same box.
template <class T>
void SetDefaultBox(T &s) {
  s.minx = -10.0f;
  s.miny = -10.0f;
  s.minz = -10.0f;
  s.maxx = 10.0f;
  s.maxy = 10.0f;
  s.maxz = 10.0f;
}

}  // namespace

VKSector::VKSector() { SetDefaultBox(*this); }
VKSectorProps::VKSectorProps() { SetDefaultBox(*this); }

VKBrickFactory *VKSector::GetBrickFactory() { return &VKSectorFactoryInstance; }
VKBrickFactory *VKSector::Factory() { return &VKSectorFactoryInstance; }

void VKSector::GetBoundingBox(VKBox &out) {
  if (m_nFlags & VKF_MTXDIRTY) CalcAbsMatrix();
  VKBox local{minx, miny, minz, maxx, maxy, maxz};
  VKVect corners[8];
  m_CurMtx.Trf(local, corners);
  // The first corner seeds the box, hence the loop from 1. The default box turned 45 degrees about
  // z, unscaled and at the origin, gives about -14.14 to 14.14 in x and y.
  out.Construct(corners[0]);
  for (int i = 1; i < 8; i++) out.Stretch(corners[i]);
}
