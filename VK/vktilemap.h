// The tile map: the world's object map, a regular grid of equal blocks laid
// over the level, each block holding the list of brick templates whose
// bounds touch it. One static instance, GlobalTileMap, heads the list of map
// kinds, so the game object takes it as its map.
//
// The world-dimension chunk "WDIM" gives the grid and the world's extent;
// the map's own chunk "Tile" gives the grid again and the block lists. The
// lists of neighbouring blocks along x are ordered so that the entries a
// block shares with its left neighbour come first, and each block records
// where its new entries begin (its diff pointer), so that a scan along a
// row can skip what it processed in the block before.
//
// Block (x, y, z) has the index x + DimX * (z + DimZ * y).
#pragma once
#include "VK/vkmap.h"
#include "VK/vkprim.h"

class VKTileMap;

// A clamped block range.
struct VKTileBox {
  int32_t x0, y0, z0, x1, y1, z1;
};

class VKTileMap : public VKMap {
 public:
  float m_ClustX = 0, m_ClustY = 0, m_ClustZ = 0;           // block size per axis
  float m_InvClustX = 0, m_InvClustY = 0, m_InvClustZ = 0;  // reciprocals
  int32_t m_DimX = 1, m_DimY = 1, m_DimZ = 1;                // blocks per axis
  VKBlockEntry **m_Map = nullptr;   // head of each block's list
  VKBlockEntry **m_Diff = nullptr;  // first entry not shared with the block at x - 1
  VKBlockEntry *m_MapList = nullptr;  // storage of every entry
  int32_t m_nNextMapEntry = 0;        // entries in use
  int32_t m_nNumEntries = 0;          // entries the level announced (at most what can be used)

  // Entries in use at which AddToBlock and AddToBlockEnd refuse.
  static constexpr int32_t kRunTimeLimit = 22527;
  // Entries the old chunk version implies.
  static constexpr int32_t kOldEntries = 22528;
  // Storage beyond the announced entries.
  static constexpr int32_t kSpareEntries = 2048;
  // Grids of more blocks than this get no block lists.
  static constexpr int64_t kMaxBlocks = 1 << 22;

  VKTileMap() = default;
  ~VKTileMap();

  // Nothing to do until the grid has a block size; then fresh, empty
  // arrays for the grid and the entry storage, and the reciprocals.
  int Init() override;
  void Exit() override;  // frees the arrays
  // Version 19980304, then origin, block size and dimensions; a merging
  // load keeps the grid. Fatal for another version.
  void LoadWorldDim(VKFile &file) override;
  // Version 19990106 or 19990429, the grid (and the entry count in the
  // later version), then the block lists; fatal for another version.
  void Load(VKFile &file) override;
  int32_t GetClassId() override;
  VKBlockEntry *FirstInBlock(int block) override;
  VKBlockEntry *DiffHead(int block);
  // Per axis (int)((p - origin) * reciprocal), clamped to the grid.
  int BlockFromPos(const VKVect &p) override;
  // Empties every list and diff pointer; no entry is in use.
  void ClearMap() override;
  // A box cursor for a box primitive, a collision cursor for any other.
  BlockCursor *GetNewCursor(VKPrim *prim) override;
  // Appends t to every block of b's range.
  void AddToMap(VKBrickProps *t, VKBox &b) override;
  // Unlinks the first entry of t in every block of b's range.
  void RemoveFromMap(VKBrickProps *t, VKBox &b) override;
  void AddToBlock(int block, VKBrickProps *t) override;
  void AddToBlockEnd(int block, VKBrickProps *t) override;
  int IsAutomatic() override { return 1; }

  // Enlarges the entry storage by n entries, keeping every list.
  void Grow(int n);
  // Orders every row's lists: shared entries first, diff pointers set.
  void Sort();
  void GetBlockBox(int x, int y, int z, VKBox &box) const;
  // The clamped block range of a world box.
  void GetTileBox(const VKBox &box, VKTileBox &out) const;
  int32_t Index(int x, int y, int z) const { return x + m_DimX * (z + m_DimZ * y); }
  // Entries the storage holds.
  int32_t Capacity() const { return m_nCapacity; }
  // DimX * DimY * DimZ, at most 2^40.
  int64_t BlockCount() const;

 private:
  int32_t m_nCapacity = 0;  // length of m_MapList
  int32_t m_nBlocks = 0;    // length of m_Map and m_Diff (0 without arrays)

  void ReadGrid(VKFile &file, bool keep);
  int Cell(float p, float origin, float inv, int dim) const;
  void Reciprocals();
  VKBlockEntry *NewEntry(int32_t id);
  bool HasBlock(int block) const { return block >= 0 && block < m_nBlocks; }
};

extern VKTileMap GlobalTileMap;

// Enumerates the blocks of a world box. With flg bit 0 every block of the
// range is reported, otherwise only blocks whose list is not empty. The walk
// goes along x, within it y, within it z (z fastest).
class TileBoxBlockCursor : public BlockCursor {
 public:
  VKTileMap *map;
  VKBox *box;  // the world box to scan
  int32_t x0 = 0, y0 = 0, z0 = 0, x1 = -1, y1 = -1, z1 = -1;
  int32_t x = 0, y = 0, z = 0;

  TileBoxBlockCursor(VKTileMap *m, VKBox *b, char f);
  int First() override { return Core(0); }
  int Next() override { return Core(1); }
  // The clamped range of the box as it is now.
  void Init() override;
  // From the range's first block (next 0) or the block after the current
  // one (next 1): the index of the next block that qualifies, -1 after the
  // last.
  virtual int Core(int next);

 protected:
  // The walk of Core with the test a block must pass besides flg.
  template <class Accept>
  int Walk(int next, Accept accept);
  bool Listed(int block) const;
};

// Enumerates the blocks whose box a primitive intersects.
class TileColiBlockCursor : public TileBoxBlockCursor {
 public:
  VKPrim *p;
  VKBox bbox;     // p's bounding box, the range the walk scans
  VKPrimBox tile; // follows the current block's box

  TileColiBlockCursor(VKTileMap *m, VKPrim *prim, char f);
  void Init() override;
  int Core(int next) override;
};
