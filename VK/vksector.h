// Sectors: grouping bricks that mark out a box-shaped region of a level.
// A sector behaves like a container whose children move with it, and it
// reports its box, placed by its world matrix, as its bounding box, so box
// queries over the brick tree and the object map see the region. Acts that
// work on a region take a sector as their owner.
#pragma once
#include "VK/vkbricks.h"

#define VK_SECTOR_FIELDS(X) \
  X(VKPropReal, minx)       \
  X(VKPropReal, miny)       \
  X(VKPropReal, minz)       \
  X(VKPropReal, maxx)       \
  X(VKPropReal, maxy)       \
  X(VKPropReal, maxz)

class VKSector : public VKContainer {
 public:
  // The box in the sector's own coordinates.
  VK_SECTOR_FIELDS(VK_FIELD_DECLARE)

  VKSector();  // -10 .. 10 on each axis
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // The axis-aligned box around the eight corners of the local box placed
  // by the world matrix (brought up to date first). Corners are stretched
  // around, so a box whose minimum lies above its maximum still gives the
  // box around its placed corners.
  void GetBoundingBox(VKBox &out) override;
};

class VKSectorProps : public VKBrickProps {
 public:
  VK_SECTOR_FIELDS(VK_FIELD_DECLARE)
  VKSectorProps();
};

extern VKBuiltinBrickFactory<VKSector, VKSectorProps> VKSectorFactoryInstance;
