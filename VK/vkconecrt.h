// Cone creators: acts that, every frame, create (or keep) the automatic
// bricks of the tile map that lie inside a view pyramid in front of their
// owner brick. VKConeCreator uses one pyramid; VKConeLevelCrt a shorter or a
// longer one depending on whether a horizontal layer of blocks lies below or
// above a given height. Blocks are culled row by row against the pyramid's
// planes, and each row's lists after the first accepted block are taken from
// their diff pointers, so a template shared by neighbouring blocks is passed
// on once.
#pragma once
#include "VK/actlib.h"
#include "VK/vktilemap.h"

// One pyramid: its apex at the owner's position, its axis along the owner's
// local z, its far end at length L, its slopes sx and sy.
struct VKConeView {
  VKMatrix world;         // the owner's world matrix
  VKMatrix view;          // its inverse: world to pyramid space
  float sx = 0, sy = 0;   // slopes
  VKVect ex, ey, ez;      // the block edges in pyramid space
  VKTileBox range{};      // the blocks around the pyramid's five points

  // Set-up for the owner (its world matrix brought up to date), length L
  // and the slopes, over the map's grid.
  void Setup(VKBrick *owner, float length, float slopeX, float slopeY, VKTileMap &map);
  // Six bits of the planes a pyramid-space point lies outside of: 0x01
  // behind the apex, 0x02 beyond the far end (length L), 0x04 and 0x08 left
  // and right, 0x20 and 0x10 below and above.
  int Outcode(const VKVect &p, float length) const;
  // The row (y, z) from block x0 to x1 with length L: visit(block, list) for
  // each accepted block, with the whole list for the row's first accepted
  // block and the list from the diff pointer on for the blocks after it; the
  // row ends at the first rejected block after an accepted one.
  template <class Visit>
  void Row(VKTileMap &map, int y, int z, int x0, int x1, float length, Visit visit) const;
};

template <class Visit>
void VKConeView::Row(VKTileMap &map, int y, int z, int x0, int x1, float length, Visit visit) const {
  if (x0 > x1) return;
  VKBox block;
  map.GetBlockBox(x0, y, z, block);
  VKVect c[4];
  view.Trf(VKVect{block.minx, block.miny, block.minz, 0.0f}, c[0]);
  c[1] = c[0] + ey;
  c[2] = c[1] + ez;
  c[3] = c[0] + ez;
  int prev = Outcode(c[0], length) & Outcode(c[1], length) & Outcode(c[2], length) & Outcode(c[3], length);
  bool accepted = false;
  for (int x = x0; x <= x1; x++) {
    for (VKVect &p : c) p = p + ex;
    int next = Outcode(c[0], length) & Outcode(c[1], length) & Outcode(c[2], length) & Outcode(c[3], length);
    if (!(prev & next)) {
      int b = map.Index(x, y, z);
      visit(b, accepted ? map.DiffHead(b) : map.FirstInBlock(b));
      accepted = true;
    } else if (accepted) {
      return;  // the pyramid is convex: nothing further along this row
    }
    prev = next;
  }
}

// The slopes of a view angle: the render system's, for a ratio of 1; without
// one those of a 640 x 480 screen.
void VKConeSlopes(float angle, float &sx, float &sy);

class VKConeCreator : public VKAct {
 public:
  VKPropReal m_Length;  // pyramid length
  VKPropAngle m_Angle;  // view angle

  VKConeCreator();
  VKActFactory *GetActFactory() override;
  void SetCreationLength(float length) { m_Length = length; }
  // Creates or keeps the listed templates of every block the pyramid may
  // touch.
  void Execute() override;
};

class VKConeCreatorProps : public VKActProps {
 public:
  VKPropReal m_Length;
  VKPropAngle m_Angle;
  VKConeCreatorProps();
};

class VKConeLevelCrt : public VKAct {
 public:
  VKPropReal m_LengthHI;  // length for block layers above the level
  VKPropReal m_LengthLO;  // length for block layers below it
  VKPropReal m_Level;     // the world height between the two
  VKPropAngle m_Angle;

  VKConeLevelCrt();
  VKActFactory *GetActFactory() override;
  void SetCreationLength(float lo, float hi, float level) {
    m_LengthLO = lo;
    m_LengthHI = hi;
    m_Level = level;
  }
  // Each layer of blocks with the pyramid of its side of the level (shifted
  // by 0.04 towards the longer one); a layer across the level takes the
  // longer pyramid over both ranges.
  void Execute() override;
};

class VKConeLevelCrtProps : public VKActProps {
 public:
  VKPropReal m_LengthHI;
  VKPropReal m_LengthLO;
  VKPropReal m_Level;
  VKPropAngle m_Angle;
  VKConeLevelCrtProps();
};

extern VKActFactoryOf<VKConeCreator, VKConeCreatorProps> VKConeCreatorFactoryInstance;
extern VKActFactoryOf<VKConeLevelCrt, VKConeLevelCrtProps> VKConeLevelCrtFactoryInstance;
