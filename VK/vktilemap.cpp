// The tile map: grid, block lists, their order along x and the block cursors.
#include "VK/vktilemap.h"

#include <cstring>

#include "VK/diag.h"
#include "VK/vkbrick.h"
#include "VK/vkcone.h"
#include "VK/vkfile.h"
#include "VK/vkprop.h"

VKTileMap GlobalTileMap;

namespace {

bool Contains(const VKBlockEntry *list, int32_t id) {
  for (; list; list = list->pNext)
    if (list->id == id) return true;
  return false;
}

}  // namespace

VKTileMap::~VKTileMap() { Exit(); }

// Three dimensions of up to 2^31 - 1 blocks overflow even 64 bits: the
// count stops at 2^40, far beyond any grid that could be read or held.
int64_t VKTileMap::BlockCount() const {
  constexpr int64_t kCap = int64_t(1) << 40;
  int64_t n = 1;
  for (int32_t d : {m_DimX, m_DimY, m_DimZ}) {
    if (d < 1) d = 1;
    if (d > kCap / n) return kCap;
    n *= d;
  }
  return n;
}

int32_t VKTileMap::GetClassId() { return VKChunkTag("Tile"); }

int VKTileMap::Init() {
  if (m_ClustX == 0.0f) return 1;
  Exit();
  int64_t blocks = BlockCount();
  if (blocks <= kMaxBlocks) {
    m_nBlocks = (int32_t)blocks;
    m_Map = new VKBlockEntry *[m_nBlocks];
    m_Diff = new VKBlockEntry *[m_nBlocks];
    int64_t capacity = (int64_t)(m_nNumEntries > 0 ? m_nNumEntries : 0) + kSpareEntries;
    m_nCapacity = (int32_t)(capacity < INT32_MAX ? capacity : INT32_MAX);
    m_MapList = new VKBlockEntry[m_nCapacity];
    ClearMap();
  }
  Reciprocals();
  return 1;
}

// A block size of 0 gets the reciprocal 0: every position is in block 0.
void VKTileMap::Reciprocals() {
  m_InvClustX = m_ClustX != 0.0f ? 1.0f / m_ClustX : 0.0f;
  m_InvClustY = m_ClustY != 0.0f ? 1.0f / m_ClustY : 0.0f;
  m_InvClustZ = m_ClustZ != 0.0f ? 1.0f / m_ClustZ : 0.0f;
}

void VKTileMap::Exit() {
  delete[] m_Map;
  delete[] m_Diff;
  delete[] m_MapList;
  m_Map = m_Diff = nullptr;
  m_MapList = nullptr;
  m_nBlocks = m_nCapacity = 0;
  m_nNextMapEntry = 0;
}

void VKTileMap::ClearMap() {
  if (!m_Map) return;
  for (int32_t i = 0; i < m_nBlocks; i++) m_Map[i] = m_Diff[i] = nullptr;
  m_nNextMapEntry = 0;
}

// Origin, block size and dimensions; the extent follows unless kept. A
// dimension below 1 counts as 1.
void VKTileMap::ReadGrid(VKFile &file, bool keep) {
  VKVect origin{}, size{};
  int32_t dim[3] = {1, 1, 1};
  file.ReadReal(origin.x);
  file.ReadReal(origin.y);
  file.ReadReal(origin.z);
  file.ReadReal(size.x);
  file.ReadReal(size.y);
  file.ReadReal(size.z);
  for (int32_t &d : dim) file.ReadInt(d);
  if (keep) return;
  m_ClustX = size.x;
  m_ClustY = size.y;
  m_ClustZ = size.z;
  m_DimX = dim[0] > 0 ? dim[0] : 1;
  m_DimY = dim[1] > 0 ? dim[1] : 1;
  m_DimZ = dim[2] > 0 ? dim[2] : 1;
  m_Extent = VKBox{origin.x, origin.y, origin.z, origin.x + (float)m_DimX * m_ClustX,
                   origin.y + (float)m_DimY * m_ClustY, origin.z + (float)m_DimZ * m_ClustZ};
}

void VKTileMap::LoadWorldDim(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != 19980304) VKDiag__errorS("Load error: %s\n", "Invalid world-dimension chunk version.");
  m_nNumEntries = 1;
  bool keep = (file.m_bFlags & 5) != 0;
  // Block lists of another grid do not fit the new one: a level that brings
  // no tile chunk of its own has none.
  if (!keep) Exit();
  ReadGrid(file, keep);
  // Positions are placed on the new grid even though it lists nothing.
  if (!keep) Reciprocals();
  file.SkipChunk();  // sub-chunks
}

void VKTileMap::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != 19990106 && version != 19990429) VKDiag__errorS("Load error: %s\n", "Invalid TileMap chunk version.");
  bool merging = (file.m_bFlags & 5) != 0;
  ReadGrid(file, merging);
  int32_t entries = kOldEntries;
  if (version == 19990429) file.ReadInt(entries);
  // Every block's list takes at least its terminating word: a grid larger
  // than what is left of the file cannot be read.
  int64_t blocks = BlockCount();
  int64_t left = (int64_t)file.GetLength() - file.GetPosition();
  if (blocks * 4 > left) VKDiag__errorS("Load error: %s\n", "Bad integer value.");
  // No more entries can ever be in use than the chunk holds ids or than
  // run-time additions allow: a larger count (beyond the old version's) is
  // not given storage.
  int64_t usable = left / 4 > kOldEntries ? left / 4 : kOldEntries;
  if (entries > usable) entries = (int32_t)usable;
  if (merging) {
    Grow(entries);
  } else {
    m_nNumEntries = entries;
    Init();
  }
  for (int32_t x = 0; x < m_DimX; x++)
    for (int32_t y = 0; y < m_DimY; y++)
      for (int32_t z = 0; z < m_DimZ; z++) {
        int32_t block = Index(x, y, z);
        for (;;) {
          int32_t id = 0;
          file.ReadInt(id);
          if (id == 0) break;
          // Lists beyond the storage are not kept.
          VKBlockEntry *e = HasBlock(block) ? NewEntry(id) : nullptr;
          if (!e) continue;
          e->pNext = m_Map[block];
          m_Map[block] = e;
        }
      }
  file.SkipChunk();  // sub-chunks
  Sort();
}

void VKTileMap::Grow(int n) {
  if (n <= 0 || !m_MapList) return;
  int64_t wanted = (int64_t)m_nCapacity + n;
  int32_t capacity = (int32_t)(wanted < INT32_MAX ? wanted : INT32_MAX);
  VKBlockEntry *old = m_MapList;
  auto *fresh = new VKBlockEntry[capacity];
  // Links into the old storage move to the same places in the new one.
  auto move = [old, fresh](VKBlockEntry *e) { return e ? fresh + (e - old) : nullptr; };
  for (int32_t i = 0; i < m_nNextMapEntry; i++) fresh[i] = VKBlockEntry{old[i].id, move(old[i].pNext)};
  for (int32_t i = 0; i < m_nBlocks; i++) {
    m_Map[i] = move(m_Map[i]);
    m_Diff[i] = move(m_Diff[i]);
  }
  delete[] old;
  m_MapList = fresh;
  m_nCapacity = capacity;
}

VKBlockEntry *VKTileMap::NewEntry(int32_t id) {
  if (!m_MapList || m_nNextMapEntry >= m_nCapacity) return nullptr;
  VKBlockEntry *e = &m_MapList[m_nNextMapEntry++];
  e->id = id;
  e->pNext = nullptr;
  return e;
}

void VKTileMap::Sort() {
  if (!m_Map) return;
  for (int32_t y = 0; y < m_DimY; y++)
    for (int32_t z = 0; z < m_DimZ; z++)
      for (int32_t x = 1; x < m_DimX; x++) {
        int32_t b = Index(x, y, z);
        const VKBlockEntry *left = m_Map[b - 1];
        m_Diff[b] = nullptr;
        VKBlockEntry *kept = nullptr;  // the last entry left in place
        for (VKBlockEntry *e = m_Map[b]; e;) {
          VKBlockEntry *next = e->pNext;
          if (Contains(left, e->id)) {
            if (kept) {
              kept->pNext = next;
              e->pNext = m_Map[b];
              m_Map[b] = e;
            } else {
              kept = e;
            }
          } else {
            if (!m_Diff[b]) m_Diff[b] = e;
            kept = e;
          }
          e = next;
        }
      }
}

VKBlockEntry *VKTileMap::FirstInBlock(int block) { return HasBlock(block) ? m_Map[block] : nullptr; }
VKBlockEntry *VKTileMap::DiffHead(int block) { return HasBlock(block) ? m_Diff[block] : nullptr; }

// (p - origin) * reciprocal, truncated; huge values stay inside int.
int VKTileMap::Cell(float p, float origin, float inv, int dim) const {
  float v = (p - origin) * inv;
  if (!(v > -1e9f)) return 0;
  if (v > 1e9f) return dim - 1;
  return VKClampIndex((int)v, dim);
}

int VKTileMap::BlockFromPos(const VKVect &p) {
  int x = Cell(p.x, m_Extent.minx, m_InvClustX, m_DimX);
  int y = Cell(p.y, m_Extent.miny, m_InvClustY, m_DimY);
  int z = Cell(p.z, m_Extent.minz, m_InvClustZ, m_DimZ);
  return Index(x, y, z);
}

void VKTileMap::GetBlockBox(int x, int y, int z, VKBox &box) const {
  box.minx = m_Extent.minx + (float)x * m_ClustX;
  box.miny = m_Extent.miny + (float)y * m_ClustY;
  box.minz = m_Extent.minz + (float)z * m_ClustZ;
  box.maxx = box.minx + m_ClustX;
  box.maxy = box.miny + m_ClustY;
  box.maxz = box.minz + m_ClustZ;
}

void VKTileMap::GetTileBox(const VKBox &box, VKTileBox &out) const {
  out.x0 = Cell(box.minx, m_Extent.minx, m_InvClustX, m_DimX);
  out.y0 = Cell(box.miny, m_Extent.miny, m_InvClustY, m_DimY);
  out.z0 = Cell(box.minz, m_Extent.minz, m_InvClustZ, m_DimZ);
  out.x1 = Cell(box.maxx, m_Extent.minx, m_InvClustX, m_DimX);
  out.y1 = Cell(box.maxy, m_Extent.miny, m_InvClustY, m_DimY);
  out.z1 = Cell(box.maxz, m_Extent.minz, m_InvClustZ, m_DimZ);
}

void VKTileMap::AddToBlock(int block, VKBrickProps *t) {
  if (!t || !HasBlock(block) || m_nNextMapEntry >= kRunTimeLimit) return;
  VKBlockEntry *e = NewEntry(t->m_nID);
  if (!e) return;
  e->pNext = m_Map[block];
  m_Map[block] = e;
}

void VKTileMap::AddToBlockEnd(int block, VKBrickProps *t) {
  if (!t || !HasBlock(block) || m_nNextMapEntry >= kRunTimeLimit) return;
  VKBlockEntry *e = NewEntry(t->m_nID);
  if (!e) return;
  if (!m_Map[block]) {
    m_Map[block] = e;
  } else {
    VKBlockEntry *last = m_Map[block];
    while (last->pNext) last = last->pNext;
    last->pNext = e;
  }
  if (!m_Diff[block]) m_Diff[block] = e;
}

void VKTileMap::AddToMap(VKBrickProps *t, VKBox &b) {
  VKTileBox r;
  GetTileBox(b, r);
  for (int32_t x = r.x0; x <= r.x1; x++)
    for (int32_t y = r.y0; y <= r.y1; y++)
      for (int32_t z = r.z0; z <= r.z1; z++) AddToBlockEnd(Index(x, y, z), t);
}

void VKTileMap::RemoveFromMap(VKBrickProps *t, VKBox &b) {
  if (!t || !m_Map) return;
  VKTileBox r;
  GetTileBox(b, r);
  for (int32_t x = r.x0; x <= r.x1; x++)
    for (int32_t y = r.y0; y <= r.y1; y++)
      for (int32_t z = r.z0; z <= r.z1; z++) {
        int32_t block = Index(x, y, z);
        if (!HasBlock(block)) continue;
        for (VKBlockEntry **link = &m_Map[block]; *link; link = &(*link)->pNext) {
          VKBlockEntry *e = *link;
          if (e->id != t->m_nID) continue;
          *link = e->pNext;
          if (m_Diff[block] == e) m_Diff[block] = e->pNext;
          break;
        }
      }
}

BlockCursor *VKTileMap::GetNewCursor(VKPrim *prim) {
  if (prim && prim->GetPrimFactory() == &VKPrimBoxFactoryInstance)
    return new TileBoxBlockCursor(this, &static_cast<VKPrimBox *>(prim)->bound.m_Value, 0);
  return new TileColiBlockCursor(this, prim, 0);
}

// --- cursors --------------------------------------------------------------------

TileBoxBlockCursor::TileBoxBlockCursor(VKTileMap *m, VKBox *b, char f) : map(m), box(b) { flg = f; }

void TileBoxBlockCursor::Init() {
  x0 = y0 = z0 = 0;
  x1 = y1 = z1 = -1;  // nothing to scan without a map or a box
  // A grid without lists has no block to report (unless every block is
  // asked for), however many blocks it has.
  if (!map || !box || (!map->m_Map && !(flg & 1))) return;
  VKTileBox r;
  map->GetTileBox(*box, r);
  x0 = r.x0, y0 = r.y0, z0 = r.z0;
  x1 = r.x1, y1 = r.y1, z1 = r.z1;
}

bool TileBoxBlockCursor::Listed(int block) const { return (flg & 1) || map->FirstInBlock(block); }

template <class Accept>
int TileBoxBlockCursor::Walk(int next, Accept accept) {
  if (!next) {
    x = x0, y = y0, z = z0;
  } else if (++z > z1) {
    z = z0;
    if (++y > y1) {
      y = y0;
      x++;
    }
  }
  if (y0 > y1 || z0 > z1) return -1;
  for (; x <= x1; x++, y = y0) {
    for (; y <= y1; y++, z = z0) {
      for (; z <= z1; z++) {
        int block = map->Index(x, y, z);
        if (Listed(block) && accept(block)) return block;
      }
    }
  }
  return -1;
}

int TileBoxBlockCursor::Core(int next) {
  return Walk(next, [](int) { return true; });
}

TileColiBlockCursor::TileColiBlockCursor(VKTileMap *m, VKPrim *prim, char f)
    : TileBoxBlockCursor(m, &bbox, f), p(prim) {}

void TileColiBlockCursor::Init() {
  if (!p) {
    TileBoxBlockCursor::box = nullptr;
    TileBoxBlockCursor::Init();
    return;
  }
  p->GetBoundingBox(bbox);
  TileBoxBlockCursor::Init();
}

int TileColiBlockCursor::Core(int next) {
  return Walk(next, [this](int) {
    map->GetBlockBox(x, y, z, tile.bound.m_Value);
    return SCCheck.CheckIntersection(p, &tile) != 0;
  });
}
