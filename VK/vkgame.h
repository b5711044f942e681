// The game object: here the part of it that the object model stands on,
// the template table of the loaded level, the external ids and the game
// flags. The frame loop, the systems and the level life cycle build on it.
#pragma once
#include <cstdint>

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
  int32_t SetFlag(int32_t bits) {
    int32_t old = m_nFlags;
    m_nFlags |= bits;
    return old;
  }
  int32_t ClrFlag(int32_t bits) {
    int32_t old = m_nFlags;
    m_nFlags &= ~bits;
    return old;
  }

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
