// Resource handles held by properties and objects.
//
// A VKCacheID names a resource by its slot in the resource cache and holds
// one reference on it. The cache itself is reached through vkCacheSeam, a
// table of the four cache operations a handle needs; until the resource
// cache is built the seam has no cache behind it (nothing is found, no slot
// is used), and the cache fills the table in when it is created.
#pragma once
#include <cstdint>

class VKFile;

struct VKCacheSeam {
  // The slot of the resource of this class id, name and subname; 0 if none.
  int32_t (*FindEntry)(int32_t classId, const char *name, const char *subname);
  // Whether the slot holds a resource.
  int32_t (*Used)(int32_t slot);
  // Adds one reference to the slot's resource.
  void (*AddRef)(int32_t slot);
  // Drops one reference; 0 when the resource was destroyed, else 1.
  int32_t (*RemoveRef)(int32_t slot);
};

// The cache operations in use (see above).
extern VKCacheSeam vkCacheSeam;
// The table with no cache behind it.
extern const VKCacheSeam vkNoCacheSeam;

class VKCacheID {
 public:
  int32_t id = 0;  // slot index, 0 = none

  VKCacheID() = default;
  ~VKCacheID() { Change(0); }
  VKCacheID(const VKCacheID &) = delete;
  VKCacheID &operator=(const VKCacheID &) = delete;

  // Refers to slot i: the new resource gains its reference before the old
  // one loses its own, so changing to the same slot keeps the resource.
  void Change(int32_t i);
  // Reads a resource reference: class id, name and subname. A class id of 0,
  // or an empty name and subname, refers to nothing; a reference the cache
  // does not hold is a fatal load error.
  void Load(VKFile &file);
  int32_t GetID() const { return id; }
};
