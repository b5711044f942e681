// The tile map: the world's object map, a regular grid of equal blocks laid
// over the level. One static instance, GlobalTileMap, heads the list of map
// kinds, so the game object takes it as its map.
//
// This is the map as far as loading a level needs it: the world-dimension
// chunk "WDIM" gives the grid and the world's extent, and the map's own
// chunk "Tile" the grid again; the blocks' template lists are not kept yet,
// so every block is empty and creation regions find nothing to create.
#pragma once
#include "VK/vkmap.h"

class VKTileMap : public VKMap {
 public:
  float m_ClustX = 0, m_ClustY = 0, m_ClustZ = 0;           // block size per axis
  float m_InvClustX = 0, m_InvClustY = 0, m_InvClustZ = 0;  // reciprocals
  int32_t m_DimX = 1, m_DimY = 1, m_DimZ = 1;                // blocks per axis
  int32_t m_nNumEntries = 0;                                  // entries the level announced

  // Nothing to do until the grid has a block size; then the reciprocals.
  int Init() override;
  void Exit() override {}
  // Version 19980304, then origin, block size and dimensions; a merging
  // load keeps the grid. Fatal for another version.
  void LoadWorldDim(VKFile &file) override;
  // Version 19990106 or 19990429, then the grid (and the entry count in the
  // later version); fatal for another version. The rest is skipped.
  void Load(VKFile &file) override;
  int32_t GetClassId() override;
  VKBlockEntry *FirstInBlock(int) override { return nullptr; }
  // Per axis (int)((p - origin) * reciprocal), clamped to the grid;
  // x + DimX * (z + DimZ * y).
  int BlockFromPos(const VKVect &p) override;
  void ClearMap() override {}
  // A cursor that finds no block.
  BlockCursor *GetNewCursor(VKPrim *prim) override;
  int IsAutomatic() override { return 1; }

 private:
  void ReadGrid(VKFile &file, bool keep);
};

extern VKTileMap GlobalTileMap;
