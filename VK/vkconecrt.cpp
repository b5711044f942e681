// Cone creators.
#include "VK/vkconecrt.h"

#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"

VKActFactoryOf<VKConeCreator, VKConeCreatorProps> VKConeCreatorFactoryInstance("VKConeCreator", VKBrick::Factory);
VKActFactoryOf<VKConeLevelCrt, VKConeLevelCrtProps> VKConeLevelCrtFactoryInstance("VKConeLevelCrt", VKBrick::Factory);

VK_PROP(VKConeCreator, VKPropReal, m_Length)
VK_PROP(VKConeCreator, VKPropAngle, m_Angle)
VK_PROP(VKConeLevelCrt, VKPropReal, m_LengthHI)
VK_PROP(VKConeLevelCrt, VKPropReal, m_LengthLO)
VK_PROP(VKConeLevelCrt, VKPropReal, m_Level)
VK_PROP(VKConeLevelCrt, VKPropAngle, m_Angle)

namespace {

constexpr float kDefaultAngle = 0.6981317f;  // 40 degrees

// One template serves the act and its props, so both start from the same values.
template <class T>
void ConeDefaults(T &c) {
  c.m_Length = 0.0f;
  c.m_Angle = kDefaultAngle;
}

template <class T>
void LevelDefaults(T &c) {
  c.m_LengthHI = 0.0f;
  c.m_LengthLO = 0.0f;
  c.m_Level = 0.0f;
  c.m_Angle = kDefaultAngle;
}

// The game's map as a tile map: the cone creators are only meaningful there,
// and only while it has block lists (a grid from the world dimensions alone
// lists nothing, however many blocks it has).
VKTileMap *ActiveTileMap() {
  // The class tag has to be compared before the static_cast below, which checks nothing itself.
  if (!vkpGame || !vkpGame->m_pMap || vkpGame->m_pMap->GetClassId() != VKChunkTag("Tile")) return nullptr;
  auto *map = static_cast<VKTileMap *>(vkpGame->m_pMap);
  return map->m_Map ? map : nullptr;
}

}  // namespace

VKConeCreator::VKConeCreator() { ConeDefaults(*this); }
VKConeCreatorProps::VKConeCreatorProps() { ConeDefaults(*this); }
VKConeLevelCrt::VKConeLevelCrt() { LevelDefaults(*this); }
VKConeLevelCrtProps::VKConeLevelCrtProps() { LevelDefaults(*this); }

VKActFactory *VKConeCreator::GetActFactory() { return &VKConeCreatorFactoryInstance; }
VKActFactory *VKConeLevelCrt::GetActFactory() { return &VKConeLevelCrtFactoryInstance; }

void VKConeSlopes(float angle, float &sx, float &sy) {
  if (vkpGame && vkpGame->m_pRender)
    vkpGame->m_pRender->GetAspect(angle, sx, sy, 1.0f);
  else
    VKRenderSystem::AspectOf(angle, 640, 480, 1.0f, sx, sy);
}

// The order matters: view is the inverse of world, and the block edges are turned by view. Row
// relies on all of them, so Setup must come before it.
void VKConeView::Setup(VKBrick *owner, float length, float slopeX, float slopeY, VKTileMap &map) {
  sx = slopeX;
  sy = slopeY;
  world = owner->GetAbsMatrix();
  view.Invert(world);
  VKBox bound;
  bound.Construct(world.t);
  // The four far corners. With length 10 and both slopes 0.5 they lie at x and y of plus or minus
  // 5 and z 10 in the owner's space; together with the apex they bound the whole pyramid, because
  // it is convex.
  for (float x : {length * sx, -length * sx})
    for (float y : {length * sy, -length * sy}) {
      VKVect p;
      world.Trf(VKVect{x, y, length, 0.0f}, p);
      bound.Stretch(p);
    }
  map.GetTileBox(bound, range);
  // Edges are directions, so only the rotation part applies; the translation would shift them. Row
  // adds them to one transformed corner instead of transforming all eight corners of each block.
  view.Trf3x3(VKVect{map.m_ClustX, 0.0f, 0.0f, 0.0f}, ex);
  view.Trf3x3(VKVect{0.0f, map.m_ClustY, 0.0f, 0.0f}, ey);
  view.Trf3x3(VKVect{0.0f, 0.0f, map.m_ClustZ, 0.0f}, ez);
}

// Row ANDs the codes of a block's eight corners: a bit left over means that all of them lie
// outside the same plane, so the block cannot touch the pyramid. Points on a plane count as
// outside. With slopes 0.5 and length 10 the point (6, 0, 10) gets 0x02 for the far end and 0x08
// for the right side, together 0x0A.
int VKConeView::Outcode(const VKVect &p, float length) const {
  int c = 0;
  if (!(0.0f < p.z)) c |= 0x01;
  if (!(p.z < length)) c |= 0x02;
  if (!(-sx * p.z < p.x)) c |= 0x04;
  if (!(p.x < sx * p.z)) c |= 0x08;
  if (!(-sy * p.z < p.y)) c |= 0x20;
  if (!(p.y < sy * p.z)) c |= 0x10;
  return c;
}

void VKConeCreator::Execute() {
  VKBrick *owner = GetOwner();
  VKTileMap *map = ActiveTileMap();
  if (!owner || !map) return;
  float sx = 0, sy = 0;
  VKConeSlopes(m_Angle, sx, sy);
  VKConeView cone;
  float length = m_Length;
  cone.Setup(owner, length, sx, sy, *map);
  const VKTileBox &r = cone.range;
  // The range is only the box around the pyramid, so Row still has to reject blocks in its
  // corners. Rows run along x because the diff pointers continue from the previous block of the
  // same row.
  for (int y = r.y0; y <= r.y1; y++)
    for (int z = r.z0; z <= r.z1; z++)
      cone.Row(*map, y, z, r.x0, r.x1, length, [map](int, VKBlockEntry *list) { map->CreateList(list); });
}

void VKConeLevelCrt::Execute() {
  VKBrick *owner = GetOwner();
  VKTileMap *map = ActiveTileMap();
  if (!owner || !map) return;
  float sx = 0, sy = 0;
  VKConeSlopes(m_Angle, sx, sy);
  float lo = m_LengthLO, hi = m_LengthHI;
  // The shift decides layers that end exactly on the level. With lo 10, hi 30 and level 5 the
  // limit is 5.04: a layer with its top at 5 is below and takes 10, while one with its bottom at 5
  // counts as across and takes 30.
  float level = lo < hi ? m_Level + 0.04f : m_Level - 0.04f;
  VKConeView a, b;
  a.Setup(owner, lo, sx, sy, *map);
  b.Setup(owner, hi, sx, sy, *map);
  // The layers of both pyramids together, since which length applies is only known once a layer's
  // height has been compared with the level.
  int y0 = a.range.y0 < b.range.y0 ? a.range.y0 : b.range.y0;
  int y1 = a.range.y1 > b.range.y1 ? a.range.y1 : b.range.y1;
  for (int y = y0; y <= y1; y++) {
    VKBox layer;
    // Only the heights of this box are used, so any x and z would do.
    map->GetBlockBox(0, y, 0, layer);
    VKTileBox r;
    float length;
    if (layer.maxy <= level) {
      r = a.range;
      length = lo;
    } else if (layer.miny >= level) {
      r = b.range;
      length = hi;
    } else {
      // The layer may be touched by either pyramid, so the x and z ranges are united; the longer
      // length then keeps every block the shorter one would have accepted.
      r = a.range;
      if (b.range.x0 < r.x0) r.x0 = b.range.x0;
      if (b.range.z0 < r.z0) r.z0 = b.range.z0;
      if (b.range.x1 > r.x1) r.x1 = b.range.x1;
      if (b.range.z1 > r.z1) r.z1 = b.range.z1;
      length = lo > hi ? lo : hi;
    }
    // Row of a serves for b as well: both were set up with the same owner, slopes and map and
    // differ only in range, and both range and length are passed in here.
    for (int z = r.z0; z <= r.z1; z++)
      a.Row(*map, y, z, r.x0, r.x1, length, [map](int, VKBlockEntry *list) { map->CreateList(list); });
  }
}
