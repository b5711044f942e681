// Counted handles on resources of the resource cache.
//
// A VKCacheID names a resource by its slot in the cache, a VKResRef by
// pointer; each holds one reference on it. The cache's slots are emptied
// (without destroying anything) before every level load, so a handle also
// remembers the cache generation it was taken in: a handle from an earlier
// generation refers to nothing any more, and releasing it touches nothing
// (in particular not the resource that now occupies its old slot).
#pragma once
#include <cstdint>

class VKFile;
class VKResource;

class VKCacheID {
 public:
  int32_t id = 0;               // slot index, 0 = none
  uint32_t m_Generation = 0;    // the cache generation of the slot index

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
  // The slot, 0 for none or a handle of an earlier generation.
  int32_t GetID() const;
  VKResource *GetRes() const;
  // Takes over the other handle's reference; the other is left empty.
  void Take(VKCacheID &other);
};

class VKResRef {
 public:
  VKResource *pRes = nullptr;
  uint32_t m_Generation = 0;

  VKResRef() = default;
  ~VKResRef() { Change(nullptr); }
  VKResRef(const VKResRef &) = delete;
  VKResRef &operator=(const VKResRef &) = delete;

  // Refers to res. When the old resource loses its last reference it is
  // destroyed and its slot freed.
  void Change(VKResource *res);
  // The same reading as VKCacheID::Load; a missing resource is fatal
  // ("Resource not found: (name)(subname)").
  void Load(VKFile &file);
  // The resource, null for none or a handle of an earlier generation.
  VKResource *GetRes() const;
};
