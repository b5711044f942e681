// Resources and the resource cache.
//
// Resources are shared, immutable data objects (models, materials, textures,
// animations, sounds...) loaded from the "RSRC" chunk of a level file. The
// cache keeps them in one table of slots (slot 0 is never used), finds them
// by class id, name and subname or by class id and key, and destroys each
// when its last reference goes. The one cache is globCache, reached through
// vkCache.
//
// "RSRC" payload: one sub-chunk per resource, its id the resource's class
// id, holding the name and subname (strings of at most 256 bytes), two
// unused words, a flags word (bit 0 create the resource, bit 5 an "OBPR"
// chunk follows and is skipped, bits 16-23 the language: 0 every language,
// else the game's language index + 1) and then the class's own data.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/vkbase.h"
#include "VK/vkresref.h"

class VKResource : public VKObject {
 public:
  int32_t cacheID = 0;  // its slot, 0 when not cached
  int32_t m_Key = 0;    // a number its class may use for lookup
  int32_t m_RefCnt = 0;
  char *name = nullptr;     // owned
  char *subname = nullptr;  // owned

  VKResource() = default;
  VKResource(const VKResource &) = delete;
  VKResource &operator=(const VKResource &) = delete;

  int32_t GetMainType() override { return VK_MAINTYPE_RESOURCE; }
  ~VKResource() override;
  // Reads the class's data, to the end of the record chunk.
  virtual int Load(VKFile &file) = 0;
  // The class's four-character id as a chunk id.
  virtual int32_t GetClassId() = 0;

  // Store a copy, or null for null.
  void SetName(const char *s);
  void SetSubName(const char *s);
  const char *GetName() const { return name; }
  const char *GetSubname() const { return subname; }
  int32_t GetKey() const { return m_Key; }
  void SetKey(int32_t key) { m_Key = key; }
  int32_t GetCacheID() const { return cacheID; }
  int32_t GetRefCount() const { return m_RefCnt; }
  int32_t IncRefCount() { return ++m_RefCnt; }
  // Never below 0; returns the new count.
  int32_t DecRefCount();
  void ResetRefCount() { m_RefCnt = 0; }
};

class VKResourceFactory : public VKFactory {
 public:
  VKResourceFactory *next;
  // Pushes the factory at the head of vkResourceFactoryList.
  VKResourceFactory();
  virtual int32_t GetClassId() = 0;
  virtual VKResource *Create() = 0;
  virtual int Regeneratable() { return 0; }

 protected:
  ~VKResourceFactory() = default;
};

extern constinit VKResourceFactory *vkResourceFactoryList;

class VKCache {
 public:
  int32_t m_nEntryNum;       // slots in the table
  int32_t m_nGrowNum;        // slots added when full
  int32_t m_nLastUsed = 0;   // highest slot in use
  int32_t m_nLastEmpty = 0;  // where the search for a free slot starts
  VKResource **m_pBuf = nullptr;
  int32_t m_TrueCompare = 0;  // not used
  // Advanced by Clear and EraseCache: handles of an earlier generation refer
  // to nothing.
  uint32_t m_nGeneration = 1;
  // Resources that Clear took out of the table while they were still alive;
  // destroyed by EraseCache and the destructor.
  std::vector<VKResource *> m_Released;

  VKCache(int32_t entries, int32_t grow);
  // Destroys every resource and frees the table.
  ~VKCache();
  VKCache(const VKCache &) = delete;
  VKCache &operator=(const VKCache &) = delete;

  // A table of m_nEntryNum empty slots (the old one freed).
  void Allocate();
  void Free();

  // Reads one "RSRC" chunk (entered by the caller) to its end.
  void LoadResources(VKFile &file);
  // The header of one resource record, whose chunk has just been entered:
  // name and subname (256-byte buffers), the two unused words and the
  // flags. False when a string does not fit its buffer.
  static bool ReadRecordHeader(VKFile &file, char (&name)[256], char (&subname)[256], int32_t &flags);
  // A new resource from the first factory of that class id; null if none.
  static VKResource *CreateResource(int32_t classId);
  static int Regeneratable(int32_t classId);

  // Stores a resource with no reference; its slot, 0 when the table cannot
  // grow.
  int32_t AddEntry(VKResource *res);
  // Destroys the slot's resource (if any) and frees the slot; returns 1.
  int RemoveEntry(int32_t i);
  // Drops one reference of the slot's resource: 0 when it was destroyed, 1
  // otherwise (also for an empty slot).
  int RemoveRef(int32_t i);
  // Destroys every unreferenced resource (of that class when classId is not
  // 0), in passes until one destroys nothing.
  void RemoveUnrefResources(int32_t classId);
  // Destroys every resource.
  void EraseCache();
  // Empties every slot without destroying anything.
  void Clear();

  // By class id (0: any), name and subname: empty strings count as none, a
  // wanted none matches only a stored none, "?" matches anything, others
  // compare without regard to case.
  VKResource *FindResource(int32_t classId, const char *name, const char *subname);
  int32_t FindEntry(int32_t classId, const char *name, const char *subname);
  // The first resource of the class whose key equals key, from slot first.
  VKResource *FindResource(int32_t classId, int32_t key, int32_t first);
  int32_t FindEntry(int32_t classId, int32_t key, int32_t first);

  int Used(int32_t i) const { return GetRes(i) != nullptr; }
  // The slot's resource, null for an empty slot or an index outside the table.
  VKResource *GetRes(int32_t i) const { return i >= 1 && i < m_nEntryNum && m_pBuf ? m_pBuf[i] : nullptr; }
  // The first empty slot after from, 0 when none.
  int32_t FindEmpty(int32_t from) const;
  // m_nGrowNum more slots; 0 when that is not possible.
  int Grow();
};

extern VKCache globCache;
extern constinit VKCache *vkCache;
