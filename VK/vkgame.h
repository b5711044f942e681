// The game object: the template table of the loaded level, the runtime
// brick trees, the clock, the per-frame light and fog tables, the active
// camera and the render, sound, input and file systems. Execute runs one
// simulation step of the whole scene and carries out the level changes
// requested during the frame at its end (delayed actions); Draw walks the
// world tree for the renderer.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/vkbase.h"
#include "VK/vkcoli.h"
#include "VK/vkmath.h"
#include "VK/vkobjwiz.h"

class VKFile;
class VKGame;
class VKCamera;
class VKLight;
class VKLightProps;
class VKFog;
class VKMap;
class VKRenderSystem;
class VKSoundSystem;
class VKInputSystem;
class VKInput;
class VKFileSystem;

// Game flag bits (m_nFlags).
enum : int32_t {
  VKGAME_NOTRIGGERS = 0x1,  // deactivating an act requests nothing
  VKGAME_PAUSED = 0x2,
  VKGAME_IMMORTALITY = 0x4,
  VKGAME_MOVIE = 0x8,
  VKGAME_RUNNING = 0x10,
  VKGAME_FIXEDSTEP = 0x20,
};

// Delayed-action bits (m_DelayedFlags).
enum : int32_t {
  VKDELAY_LOAD = 1,
  VKDELAY_RESTORE = 2,
  VKDELAY_BACKUP = 4,
  VKDELAY_EXIT = 8,
  VKDELAY_ONRESTORE = 16,
};

constexpr int32_t VKGAME_MAXLIGHTS = 4096;
constexpr int32_t VKGAME_MAXFOGS = 1024;
constexpr int32_t VKGAME_AUTOCOLLI_LIST = 256;
// Only attack and sensor groups inside this mask take part in the
// automatic collision pass.
constexpr int32_t VKGAME_AUTOCOLLI_MASK = 0x18FE72;

struct VKExternal {
  char *name;
  int32_t value;
};

// A walk's place in a list of acts or of child bricks: Take gives the
// object it holds and moves on to that one's next. When the object it holds
// next is deleted during the walk, it moves on past it at once, so a walk
// never reaches a deleted object. Cursors nest with the walk's recursion.
class VKWalkCursor {
 public:
  VKWalkCursor(VKGame *game, VKBase *first);
  ~VKWalkCursor();
  VKWalkCursor(const VKWalkCursor &) = delete;
  VKWalkCursor &operator=(const VKWalkCursor &) = delete;
  template <class T>
  T *Take() {
    VKBase *o = m_pNext;
    if (o) m_pNext = o->m_pNext;
    return static_cast<T *>(o);
  }

 private:
  VKGame *m_pGame;
  VKBase *m_pNext;
  friend class VKGame;
};

// A walk over the game object's trees, or one deletion (a brick with its
// subtree, an act): while one runs, the objects deleted are retired
// (VKGame::Retire) and freed when the outermost ends, so code that still
// holds one (the walk, a handler that deleted its own brick, a deactivation
// that deletes further objects) never holds freed memory.
class VKGameWalk {
 public:
  explicit VKGameWalk(VKGame *g);
  ~VKGameWalk();
  VKGameWalk(const VKGameWalk &) = delete;
  VKGameWalk &operator=(const VKGameWalk &) = delete;

 private:
  VKGame *m_game;
};

// The candidates value of the collision queries that asks them to search
// the world tree themselves.
inline VKBrick *const VKCOLI_SEARCH = reinterpret_cast<VKBrick *>(~(uintptr_t)0);

// One entry of the automatic collision lists.
struct VKAutoColliEntry {
  VKBrick *brick;
  VKBrick *owner;
  VKBrick *partner;
  VKAutoColliEntry *twin;
  int32_t round;
};

class VKGame {
 public:
  VKBrickProps *m_pMapRoot = nullptr;    // root template of the world tree
  VKBrickProps *m_pMapScreen = nullptr;  // root template of the screen tree
  VKBrick *m_pRoot = nullptr;            // runtime root of the world tree
  VKBrick *m_pScreen = nullptr;          // runtime root of the screen tree
  VKLightProps **m_pLightProps;
  VKLight **m_pLights;
  VKFog **m_pFogs;
  int32_t m_nLightNum = 0, m_nFogNum = 0;
  VKMatrix mtxCamera;  // world matrix of the active camera
  VKMatrix mtxView;    // its inverse
  VKCamera *m_pCamera = nullptr;
  int32_t m_nCameraNum = 0;
  int32_t m_idActualCamera = 0;
  VKMap *m_pMap = nullptr;
  int32_t m_Language = 0;
  int32_t m_Day = 0, m_Hour = 0, m_Min = 0, m_Sec = 0;
  int32_t m_Tick = 0;  // frames drawn since Start
  VKBaseProps *MapList[VK_OBJ_NUM] = {};  // loaded templates by object id
  int32_t m_ScreenWidth = 0, m_ScreenHeight = 0;
  VKRenderSystem *m_pRender = nullptr;
  VKSoundSystem *m_pSound = nullptr;
  VKInputSystem *m_pInput = nullptr;
  VKFileSystem *m_pFileSys = nullptr;
  int32_t m_StartTime = 0;  // timer milliseconds at Start
  int32_t m_Time = 0;       // milliseconds since Start
  int32_t m_nExecFrames = 0;  // frames executed since Start
  uint32_t m_nFrameWalk = 0;   // frame walks of the trees so far (never reset)
  int32_t m_nFlags = 0;
  int32_t m_DelayedFlags = 0;
  char m_szName[256] = {};
  char m_szDelayedName[256] = {};
  int32_t m_ShowPaused = 0;
  int32_t m_nExternalNum = 0;
  VKExternal *m_ExternalList = nullptr;
  VKColiInfo m_cinfo;
  int32_t m_ACMaxRound = 4, m_ACMaxColli = 16;
  int32_t m_AttackBrickNum = 0, m_SensorBrickNum = 0, m_AutoColliCount = 0;
  VKAutoColliEntry *m_AttackBrickList;
  VKAutoColliEntry *m_SensorBrickList;

  VKGame();
  VKGame(const VKGame &) = delete;
  VKGame &operator=(const VKGame &) = delete;

  // Slots 1 to 14.
  virtual ~VKGame();
  // Starts the engine clock and the world map; returns the map's Init.
  virtual int Init();
  virtual void Exit();
  // A top-level chunk of a level file that the engine does not handle
  // itself; returns 1 when the game read it, 0 to have it skipped.
  virtual int LoadChunk(VKFile &file, int32_t id);
  virtual void OnLoad() {}
  virtual int Start();
  virtual void Stop();
  // One frame; 0 when no frame may be drawn.
  virtual int Execute();
  virtual void Draw();
  virtual int CheckSkipMovie() { return 0; }
  virtual int CheckSingleStep() { return 0; }
  // Here the name only: the level file itself is read by the game's override.
  virtual int LoadGame(const char *name);
  virtual void Restore(const char *name);
  virtual void SetDelayedAction(int32_t bits, const char *name);

  // --- systems
  // The first registered file system, or with an id the one whose class id
  // it is; 0 when there is none.
  int CreateFileSystem(int32_t id);
  // A file opened through the game's file system; null when it does not
  // open (or there is no file system). CloseFile closes it there.
  VKFile *OpenFile(const char *name);
  void CloseFile(VKFile *file);
  int CreateRenderSystem(int32_t id);
  int CreateSoundSystem();
  int CreateInputSystem(int inputs, int axes);

  VKBrick *GetRoot() const { return m_pRoot; }
  VKBrick *GetScreen() const { return m_pScreen; }
  VKBrickProps *GetMapRoot() const { return m_pMapRoot; }
  VKBrickProps *GetMapScreen() const { return m_pMapScreen; }
  VKRenderSystem *GetRenderSystem() const { return m_pRender; }
  void SetRenderSystem(VKRenderSystem *r) { m_pRender = r; }
  VKSoundSystem *GetSoundSystem() const { return m_pSound; }
  VKInputSystem *GetInputSystem() const { return m_pInput; }
  VKInput *GetInput(int i) const;
  VKFileSystem *GetFileSystem() const { return m_pFileSys; }
  int32_t GetTime() const { return m_Time; }
  int32_t GetTick() const { return m_Tick; }
  int32_t GetExecFrames() const { return m_nExecFrames; }
  void SetExecFrames(int32_t n) { m_nExecFrames = n; }
  int32_t IncExecFrames() { return ++m_nExecFrames; }
  const char *GetName() const { return m_szName; }
  void SetName(const char *name);

  int32_t GetFlags() const { return m_nFlags; }
  int32_t SetFlag(int32_t bits) { return VKSetBits(m_nFlags, bits); }
  int32_t ClrFlag(int32_t bits) { return VKClrBits(m_nFlags, bits); }
  void Pause() { m_nFlags |= VKGAME_PAUSED; }
  void Resume() { m_nFlags &= ~VKGAME_PAUSED; }
  int32_t IsPaused() const { return m_nFlags & VKGAME_PAUSED; }
  int32_t IsRunning() const { return m_nFlags & VKGAME_RUNNING; }
  int32_t IsImmortality() const { return m_nFlags & VKGAME_IMMORTALITY; }
  int32_t IsMovie() const { return m_nFlags & VKGAME_MOVIE; }
  void ShowPaused() { m_ShowPaused = 1; }
  void AcceptShowPaused() { m_ShowPaused = 0; }
  int32_t QueryShowPaused() const { return m_ShowPaused; }

  VKLightProps **GetLightProps() const { return m_pLightProps; }
  VKLight **GetLights() const { return m_pLights; }
  int32_t GetLightNum() const { return m_nLightNum; }
  VKFog **GetFogs() const { return m_pFogs; }
  int32_t GetFogNum() const { return m_nFogNum; }
  VKColiInfo *GetLastColiInfo() { return &m_cinfo; }
  void SetAutoColliMaxRound(int32_t n) { m_ACMaxRound = n; }
  void SetAutoColliMaxColli(int32_t n) { m_ACMaxColli = n; }
  VKCamera *GetActiveCamera() const { return m_pCamera; }
  void GetCameraMatrix(VKMatrix &m) const { m = mtxCamera; }

  // --- objects
  // The template of an id 1..13,311; null otherwise.
  VKBaseProps *GetMapObj(int32_t id) const;
  // The runtime object of an id.
  VKBase *GetObj(int32_t id) const;
  // The highest id from 10,239 (or 13,311) down that has a template; -1 if none.
  int32_t FindLastUsedStaticID() const;
  int32_t FindLastUsedID() const;

  // The brick of template t: an existing active one is returned, an inactive
  // kept one is switched active and returned; else (none, or an inactive one
  // without the keep flag) it is made with all its acts, entered under its
  // id and appended to parent's children when parent is given.
  VKBrick *Create(VKBrickProps *t, VKBrick *parent);
  // The same under the instance of t's parent template, made first if needed.
  VKBrick *Create(VKBrickProps *t);
  // The brick of a brick template's id, or the owner brick of an act
  // template's id; 0 when the id names neither.
  int Create(int32_t id);
  // Like Create(t, parent) for an existing brick too: makes every missing
  // act and every child brick.
  VKBrick *CreateRecursive(VKBrickProps *t, VKBrick *parent);
  // The resident bricks of a template tree; null when t is not resident.
  VKBrick *CreateResidents(VKBrickProps *t);

  // 1 when the box (a model's extent, placed by its current matrix) is not
  // wholly outside one plane of the active camera's view; 1 without camera.
  int IsVisible(const VKBox &extent, const VKMatrix &current);

  // --- cameras
  // The camera of a tree: the brick itself when it is one, else the first
  // active camera found depth-first that is the chosen one (or any, when
  // none is chosen), else the last one found.
  VKCamera *GetCamera(VKBrick *brick);
  void SetActiveCamera(int32_t id);

  // --- external ids: named values the level refers to by name
  void LoadExternals(VKFile &file);
  int32_t FindExternal(const char *name) const;
  const VKExternal *GetExternal(int32_t i) const;
  int32_t GetExternalNum() const { return m_nExternalNum; }
  void ClearExternals();

  // --- frame and level
  void UpdateTime();
  void Backup();
  // The brick's OnRestore, that of its active acts, then its active children.
  void OnRestore(VKBrick *brick, int flag);
  // Merges a level file's templates into the running level's world tree;
  // `replaced`, a child of the world root, gives up its place to them.
  int MergeGame(const char *name, VKBrickProps *replaced);
  // The merge itself, from the two roots a level file gave.
  int MergeTemplates(VKBrickProps *world, VKBrickProps *screen, VKBrickProps *replaced);
  void DelayedLoad(const char *name) { SetDelayedAction(VKDELAY_LOAD, name); }
  void DelayedRestore(const char *name) { SetDelayedAction(VKDELAY_RESTORE, name); }
  void DelayedBackup() { SetDelayedAction(VKDELAY_BACKUP, nullptr); }
  void DelayedExit() { SetDelayedAction(VKDELAY_EXIT, nullptr); }
  void DelayedOnRestore() { SetDelayedAction(VKDELAY_ONRESTORE, nullptr); }

  // Runs a brick's acts, the brick and its children. A brick that moves
  // itself (or is moved) to a place the walk has yet to reach runs again
  // there, but at most twice per frame walk, so a frame always ends.
  void ExecuteBrick(VKBrick *brick);
  void DrawBrickRecursive(VKBrick *brick);
  // Deletes the automatic bricks below brick that nothing kept this frame;
  // 1 when the brick or something below it was kept.
  int DestroyAutomatic(VKBrick *brick);

  // --- automatic collision and the frame's lights and fogs
  // Appends the brick's attack and sensor entries when it takes part in
  // automatic collision (flag 0x800, primitives, groups inside the
  // automatic mask), then goes into its active children that are not left
  // out of searches; the brick it starts at is taken whatever its flags.
  void AddToAutoCollision(VKBrick *brick);
  // Every attack entry against every sensor entry, in rounds: a pair that
  // collides is reported to the handler acts of both sides, and the bricks
  // of a collision are tested again in the next round, up to
  // m_ACMaxRound rounds and m_ACMaxColli reported collisions per frame.
  void CheckAutoCollision();

  // --- collision queries. candidates: a chain of bricks (through
  // m_pChain) to test; VKCOLI_SEARCH to search the world tree; null for
  // nothing. flags: the record's request bits (bit 0 is cleared first).
  // Each returns bit 0 of the record's flags: whether a hit was recorded.
  // The brick's attack primitives (and those of its subtree) against
  // sensor primitives.
  int CheckColliAttacking(VKBrick *brick, int mask, VKBrick *candidates, int flags);
  // The brick's sensor primitives against attack primitives.
  int CheckColliSensing(VKBrick *brick, int mask, VKBrick *candidates, int flags);
  // A free primitive (only it when single is set, else it and those chained
  // after it) placed by old and cur as an attacker or a sensor.
  int CheckColliAttacking(VKPrim *prim, int single, VKMatrix *old, VKMatrix *cur, int mask, VKBrick *excluded,
                          VKBrick *candidates, int flags);
  int CheckColliSensing(VKPrim *prim, int single, VKMatrix *old, VKMatrix *cur, int mask, VKBrick *excluded,
                        VKBrick *candidates, int flags);
  // The segment between two world positions as an attacker.
  int CheckLineAttacking(const VKVect &a, const VKVect &b, int mask, VKBrick *excluded, VKBrick *candidates,
                         int flags);
  // The recursive parts of the brick queries: the brick and its subtree
  // against the chain; 1 at the first hit unless every hit is asked for.
  int CheckAttackTree(VKBrick *brick, int mask, VKBrick *chain);
  int CheckSensorTree(VKBrick *brick, int mask, VKBrick *chain);
  void AddLight(VKLight *light);
  void RemoveLight(VKLight *light);
  void AddFog(VKFog *fog);
  void RemoveFog(VKFog *fog);

  // --- object lifetime during the walks
  // Whether a walk of the trees (the frame's execution and collision pass,
  // the draw, a backup or a restore) is running. A brick or act deleted
  // meanwhile is gone at once, as outside a walk: deactivated, out of its
  // list, its id free for a new object, its handles dead, forgotten by the
  // game; only its memory waits for the walk's end (Retire), since the walk
  // or the code that deleted it may still hold it.
  bool InWalk() const { return m_nWalk > 0; }
  // The last step of deleting an object during a walk: the walk's cursors
  // that hold it move on to its next one, it leaves the id table and the
  // handle table, its active bits clear and its memory is freed when the
  // walk ends. The caller has already deactivated it; it unlinks it after.
  void Retire(VKBase *obj);
  // A template being destroyed: the objects deleted during the walk that
  // still name it stop naming it.
  void ForgetTemplate(VKBaseProps *t);
  // A brick being destroyed: the game stops pointing at it (active camera,
  // the frame's lights and fogs, the collision pass's entries).
  void ForgetBrick(VKBrick *brick);

 private:
  int32_t m_nWalk = 0;  // walks of the trees in progress
  std::vector<VKWalkCursor *> m_Cursors;  // the walks' places in their lists, innermost last
  std::vector<VKBase *> m_Retired;     // deleted during the walks, freed at their end
  friend class VKWalkCursor;
  void FreeRetired();
  bool m_bAutoColli = false;  // the automatic pass is running
  friend class VKGameWalk;
  void InitialUpdate();
  void DeleteProps();
  VKBrick *Make(VKBrickProps *t);
  void MakeActs(VKBrickProps *t, VKBrick *b, bool all);
  void ForgetAutoColli(VKBrick *brick);
  void TraceAutoCollision(int32_t round);
  void DropLight(VKBrick *brick);
  void DropFog(VKBrick *brick);
  void AddExternal(const char *name, int32_t value);
};

// The one game object (set by its constructor).
extern VKGame *vkpGame;

// Performance timing: stopwatches the frame times itself into when the
// game layer sets them (its performance table): the world step, the draw
// pass and the automatic collision. Null: not timed there.
class VKWatch;
extern VKWatch *vkExecMeter, *vkDrawMeter, *vkColliMeter;

// Frame-time values written by UpdateTime.
extern float vkActFrameRate, vkActFrameTime, vkActDRateDiff, vkActDTimeDiff;

// The engine's random generator word and its draw: x = x * 214013 + 2531011,
// value bits 16 to 30 of x (0 to 32767), unsigned 32-bit arithmetic.
extern uint32_t __vkrnd;
inline int32_t VKNextRandom() {
  __vkrnd = __vkrnd * 214013u + 2531011u;
  return (int32_t)((__vkrnd >> 16) & 0x7FFF);
}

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
