// The tile map: grid and extent.
#include "VK/vktilemap.h"

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkprop.h"

VKTileMap GlobalTileMap;

namespace {

class NoBlockCursor : public BlockCursor {
 public:
  int First() override { return -1; }
  int Next() override { return -1; }
  void Init() override {}
};

int Clamp(int v, int dim) { return v < 0 ? 0 : v > dim - 1 ? dim - 1 : v; }

// (p - origin) * reciprocal, truncated; huge values stay inside int.
int Cell(float p, float origin, float inv, int dim) {
  float v = (p - origin) * inv;
  if (!(v > -1e9f)) return 0;
  if (v > 1e9f) return dim - 1;
  return Clamp((int)v, dim);
}

}  // namespace

int32_t VKTileMap::GetClassId() { return VKChunkTag("Tile"); }

int VKTileMap::Init() {
  if (m_ClustX == 0.0f) return 1;
  m_InvClustX = 1.0f / m_ClustX;
  m_InvClustY = m_ClustY != 0.0f ? 1.0f / m_ClustY : 0.0f;
  m_InvClustZ = m_ClustZ != 0.0f ? 1.0f / m_ClustZ : 0.0f;
  return 1;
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
  ReadGrid(file, (file.m_bFlags & 5) != 0);
  file.SkipChunk();  // sub-chunks
}

void VKTileMap::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != 19990106 && version != 19990429) VKDiag__errorS("Load error: %s\n", "Invalid TileMap chunk version.");
  bool keep = (file.m_bFlags & 5) != 0;
  ReadGrid(file, keep);
  int32_t entries = 22528;
  if (version == 19990429) file.ReadInt(entries);
  if (!keep) {
    m_nNumEntries = entries;
    Init();
  }
  // The block lists and any sub-chunks.
  file.SkipChunk();
}

int VKTileMap::BlockFromPos(const VKVect &p) {
  int x = Cell(p.x, m_Extent.minx, m_InvClustX, m_DimX);
  int y = Cell(p.y, m_Extent.miny, m_InvClustY, m_DimY);
  int z = Cell(p.z, m_Extent.minz, m_InvClustZ, m_DimZ);
  return x + m_DimX * (z + m_DimZ * y);
}

BlockCursor *VKTileMap::GetNewCursor(VKPrim *) { return new NoBlockCursor; }
