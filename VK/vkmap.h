// The world's object maps: templates of automatic bricks sorted into the
// blocks of a spatial map, and the creation regions that bring the bricks of
// the blocks they touch to life frame by frame.
//
// VKMap is the abstract interface. Each map kind is one static instance that
// links itself at the head of VKMap::gMapList; the game object takes the
// first one. VKCreator is the act that defines a region around its owner
// brick (a sphere, a box or a camera's view) and, every frame, creates or
// keeps alive the automatic bricks of every block the region touches; the
// frame loop destroys the automatic bricks that nothing kept.
#pragma once
#include <cstdint>

#include "VK/vkact.h"
#include "VK/vkbox.h"

class VKFile;
class VKPrim;
class VKBrick;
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

  // For each entry, the brick template of its id when it is automatic and
  // active but not resident (flags & 0x52 == 0x42): an existing brick that
  // is active or not kept (0x80) is marked kept this frame (0x200); else the
  // game creates the brick (a kept, inactive one is switched on again) and
  // marks it. Other entries, and templates the game cannot create, are
  // passed over.
  void CreateList(VKBlockEntry *list);

 protected:
  // Map kinds are static instances; one that goes away leaves the list.
  ~VKMap();
};

// --- creation regions -----------------------------------------------------------

// A region function: shapes the region primitive (made on first use) around
// the owner brick, with size r.
typedef void VKCreationRegion(VKPrim *&obj, VKBrick *owner, float r);
// A sphere of radius r around the owner's world position.
void GetCreationSphere(VKPrim *&obj, VKBrick *owner, float r);
// The axis-aligned box from position - (r, r, r) to position + (r, r, r).
void GetCreationBox(VKPrim *&obj, VKBrick *owner, float r);
// The axis-aligned bound of a camera owner's view: its position P and the
// four points P + far * (Z +/- ratioX * X +/- ratioY * Y); r is not used.
void GetCameraViewBox(VKPrim *&obj, VKBrick *owner, float r);

// The region kinds by "funselect": 0 "Sphere", 1 "Box", 2 "ViewBox".
enum : int32_t { VKCREATOR_SPHERE = 0, VKCREATOR_BOX = 1, VKCREATOR_VIEWBOX = 2, VKCREATOR_KINDS = 3 };
extern VKCreationRegion *const vkCreationRegions[VKCREATOR_KINDS];

class VKCreator : public VKAct {
 public:
  VKPropReal r;             // region size
  VKPropIntList funselect;  // region kind
  VKPrim *obj = nullptr;          // the region primitive, owned
  BlockCursor *pCur = nullptr;    // the map cursor, owned

  VKCreator();
  ~VKCreator() override;
  VKActFactory *GetActFactory() override;
  // Shapes the region (a camera owner's far plane replacing r), then walks
  // the active map's blocks that the region touches and creates their lists.
  void Execute() override;
  // The region function of a kind. Kinds outside the table, and the view
  // box for an owner that is not a camera, take the sphere.
  static VKCreationRegion *RegionOf(int32_t kind, VKBrick *owner);
};

class VKCreatorProps : public VKActProps {
 public:
  VKPropReal r;
  VKPropIntList funselect;
  VKCreatorProps();
};

class VKCreatorFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "VKCreator"; }
  VKAct *Create() override { return new VKCreator; }
  VKActProps *CreateProps() override { return new VKCreatorProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
  VKBrickFactory *GetOwner() override;
};

extern VKCreatorFactory VKCreatorFactoryInstance;
