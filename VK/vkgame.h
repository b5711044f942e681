// The game object: here the part of it that the object model stands on,
// the template table of the loaded level, the external ids and the game
// flags. The frame loop, the systems and the level life cycle build on it.
#pragma once
#include <cstdint>

#include "VK/vkbase.h"
#include "VK/vkobjwiz.h"

class VKFile;

// Game flag bits (m_nFlags).
enum : int32_t {
  VKGAME_NOTRIGGERS = 0x1,  // deactivating an act requests nothing
  VKGAME_PAUSED = 0x2,
  VKGAME_IMMORTALITY = 0x4,
  VKGAME_MOVIE = 0x8,
  VKGAME_RUNNING = 0x10,
  VKGAME_FIXEDSTEP = 0x20,
};

struct VKExternal {
  char *name;
  int32_t value;
};

class VKGame {
 public:
  VKBrickProps *m_pMapRoot = nullptr;    // root template of the world tree
  VKBrickProps *m_pMapScreen = nullptr;  // root template of the screen tree
  VKBaseProps *MapList[VK_OBJ_NUM] = {};  // loaded templates by object id
  int32_t m_nFlags = 0;
  int32_t m_nExternalNum = 0;
  VKExternal *m_ExternalList = nullptr;

  VKGame();
  virtual ~VKGame();
  VKGame(const VKGame &) = delete;
  VKGame &operator=(const VKGame &) = delete;

  // A top-level chunk of a level file that the engine does not handle
  // itself; returns 1 when the game read it, 0 to have it skipped.
  virtual int LoadChunk(VKFile &file, int32_t id);

  VKBrickProps *GetMapRoot() const { return m_pMapRoot; }
  VKBrickProps *GetMapScreen() const { return m_pMapScreen; }
  // The template of an id 1..13,311; null otherwise.
  VKBaseProps *GetMapObj(int32_t id) const;
  // The runtime object of an id.
  VKBase *GetObj(int32_t id) const;
  // The highest id from 10,239 (or 13,311) down that has a template; -1 if none.
  int32_t FindLastUsedStaticID() const;
  int32_t FindLastUsedID() const;

  int32_t GetFlags() const { return m_nFlags; }
  int32_t SetFlag(int32_t bits) { return VKSetBits(m_nFlags, bits); }
  int32_t ClrFlag(int32_t bits) { return VKClrBits(m_nFlags, bits); }

  // External ids: named values the level refers to by name.
  void LoadExternals(VKFile &file);
  int32_t FindExternal(const char *name) const;
  const VKExternal *GetExternal(int32_t i) const;
  int32_t GetExternalNum() const { return m_nExternalNum; }
  void ClearExternals();

 private:
  void AddExternal(const char *name, int32_t value);
};

// The one game object (set by its constructor).
extern VKGame *vkpGame;

// A template made out of a live act or brick by its class's factory: it takes
// the object's id (and the template table's slot), the class word, the parent
// and next-sibling ids and every property; object and template are linked.
template <class Obj, class Factory>
auto VKMakeProps(Obj *obj, Factory *f) -> decltype(f->CreateProps()) {
  auto *t = f->CreateProps();
  if (!t) return nullptr;
  t->m_nID = obj->m_nID;
  if (vkpGame && obj->m_nID > 0 && obj->m_nID < VK_OBJ_NUM) vkpGame->MapList[obj->m_nID] = t;
  t->m_nType = f->m_nType;
  if (obj->m_pParent) t->m_Parent = obj->m_pParent->m_nID;
  if (obj->m_pNext) t->m_Next = obj->m_pNext->m_nID;
  obj->CopyPropertiesTo(t);
  obj->m_pProps = t;
  t->m_pCreated = obj;
  return t;
}
