// The abstract interface of the world's object maps: templates of automatic
// bricks sorted into the blocks of a spatial map. Each map kind is one static
// instance that links itself at the head of VKMap::gMapList; the game object
// takes the first one. The concrete kind (the tile map) and the creation
// regions that read it come with the map code.
#pragma once
#include <cstdint>

#include "VK/vkbox.h"

class VKFile;
class VKPrim;
class VKBrickProps;

struct VKBlockEntry {
  int32_t id;  // object id of a brick template
  VKBlockEntry *pNext;
};

// Enumerates the blocks of a map.
class BlockCursor {
 public:
  char flg = 0;
  virtual int First() = 0;  // the first block index, -1 when none
  virtual int Next() = 0;   // the next block index, -1 at the end
  virtual void Init() = 0;
  virtual ~BlockCursor() = default;
};

class VKMap {
 public:
  VKBox m_Extent;
  VKMap *m_Next;
  static VKMap *gMapList;

  VKMap();
  VKMap(const VKMap &) = delete;
  VKMap &operator=(const VKMap &) = delete;

  virtual int Init() { return 1; }
  virtual void Exit() {}
  virtual void LoadWorldDim(VKFile &file) = 0;
  virtual void Load(VKFile &file) = 0;
  virtual int32_t GetClassId() = 0;
  virtual VKBlockEntry *FirstInBlock(int block) = 0;
  virtual int BlockFromPos(const VKVect &p) = 0;
  virtual void ClearMap() = 0;
  virtual BlockCursor *GetNewCursor(VKPrim *prim) = 0;
  virtual void AddToMap(VKBrickProps *, VKBox &) {}
  virtual void RemoveFromMap(VKBrickProps *, VKBox &) {}
  virtual void AddToBlock(int, VKBrickProps *) {}
  virtual void AddToBlockEnd(int, VKBrickProps *) {}
  virtual int IsAutomatic() = 0;

  // The map kind whose chunk id is `id`, or null.
  static VKMap *GetMap(int32_t id);

 protected:
  // Map kinds are static instances; one that goes away leaves the list.
  ~VKMap();
};
