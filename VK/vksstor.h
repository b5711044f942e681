// Static storage: a small store of named byte blocks that outlives level
// changes and checkpoints. The one instance, vkStorage, holds 4,096 bytes.
//
// Items are packed one after another from offset 0, each at a multiple of
// 4: the zero-terminated key (its length plus one rounded up to 4), the
// flags (32 bits), the data size (32 bits) and the data (rounded up to 4).
// Flag 0x4 marks a level-scoped item, deleted when the level stops; 0x1 and
// 0x2 are scopes that readers filter on.
//
// The two acts VKSetStorage and VKTestStorage let level designers write and
// test 4-byte values in the store.
#pragma once
#include <cstdint>

#include "VK/vkact.h"

class VKFile;

// A cursor over the items and a view of the current one.
struct VKStorageItem {
  int32_t pos = 0;        // offset of the item
  int32_t next = 0;       // offset of the following item (0 to start a scan)
  char *key = nullptr;    // in the buffer
  int32_t flags = 0;
  int32_t size = 0;
  uint8_t *buf = nullptr;  // the data, in the buffer
};

class VKStaticStorage {
 public:
  enum : int32_t { kLevelScoped = 0x4 };

  uint8_t *m_pBuf;   // owned
  int32_t m_nSize;   // capacity in bytes
  int32_t m_nEnd = 0;  // bytes in use

  explicit VKStaticStorage(int32_t capacity);
  ~VKStaticStorage();
  VKStaticStorage(const VKStaticStorage &) = delete;
  VKStaticStorage &operator=(const VKStaticStorage &) = delete;

  // Stores size bytes of data (null: the room is reserved and its bytes
  // left as they were) under key. An item of the same key whose data takes
  // the same rounded size is overwritten in place; one of another size is
  // replaced by a new item at the end. Returns 1 when stored, 0 when it does
  // not fit (an old item of the key is then kept).
  int Backup(const char *key, int32_t flags, int32_t size, const void *data);
  // Copies the item's data when it exists and carries every required flag
  // bit; 1 then, else 0 with dst untouched. dst must hold the item's size.
  int Restore(const char *key, int32_t flags, void *dst);
  int Restore(const char *key, void *dst);
  // The same copying at most dstSize bytes, for items whose size is not
  // known for sure (a store read from a file can hold any size).
  int Restore(const char *key, int32_t flags, void *dst, int32_t dstSize);
  // The first item whose key equals key (with letter case).
  int Find(const char *key, VKStorageItem &item);
  int HasKey(const char *key);
  // The item after item.next's start (next = 0 starts the scan); 0 past the
  // last item or at one that does not fit the bytes in use.
  int GetNextItem(VKStorageItem &item);
  void Delete(const char *key);
  void Delete(VKStorageItem &item);
  // Deletes every item whose flags share a bit with mask.
  void DeleteByFlags(int32_t mask);
  // Replaces the contents with a length (int) and that many bytes read from
  // the file. 0, leaving the contents as they were, when the length cannot
  // be read, is negative or above the capacity, the bytes cannot be read,
  // or they are not a sequence of whole items.
  int Load(VKFile &file);

  // The steps of Backup: each writes at `at` and returns the offset after
  // it, or -1 when it does not fit.
  int32_t InsertKey(int32_t at, const char *key);
  int32_t InsertFlags(int32_t at, int32_t flags, int32_t size);
  int32_t InsertBuf(int32_t at, int32_t size, const void *data);

  // Bytes an item takes.
  static int32_t ItemLength(const char *key, int32_t size);
};

extern VKStaticStorage vkStorage;

// Writes m_Value (4 bytes) under m_Key when activated, with flags 1 for
// m_Type 1, 2 for m_Type 2 and 4 (level-scoped) for any other type, then
// deactivates itself. Its properties are template-only.
class VKSetStorage : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  // Store, then the act deactivates itself.
  void OnActivate() override;
  // The storing step of activation; nothing without a template or a key.
  void Store();
};

class VKSetStorageProps : public VKActProps {
 public:
  VKPropText m_Key;
  VKPropIntList m_Type;
  VKPropInt m_Value;
  VKSetStorageProps() { m_Value = -1; }
};

// Tests the 4-byte value under m_Key when activated and requests
// m_OnTested when it holds. m_Type 0 looks at any item, 1 at a
// level-scoped one (0x4), 2 at flag 0x1, 3 at flag 0x2. The test holds when
// the item is found and its first 4 bytes equal m_Value, or when no item is
// found and m_Value is -1.
class VKTestStorage : public VKAct {
 public:
  VKPropID m_OnTested;
  VKActFactory *GetActFactory() override;
  // Deactivates itself, then requests m_OnTested when the test holds.
  void OnActivate() override;
  // The test of activation; false without a template.
  bool Holds();
};

class VKTestStorageProps : public VKActProps {
 public:
  VKPropText m_Key;
  VKPropIntList m_Type;
  VKPropInt m_Value;
  VKPropID m_OnTested;
  VKTestStorageProps() { m_Value = -1; }
};

class VKSetStorageFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "VKSetStorage"; }
  VKAct *Create() override { return new VKSetStorage; }
  VKActProps *CreateProps() override { return new VKSetStorageProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
};

class VKTestStorageFactory : public VKActFactory {
 public:
  const char *GetClassName() override { return "VKTestStorage"; }
  VKAct *Create() override { return new VKTestStorage; }
  VKActProps *CreateProps() override { return new VKTestStorageProps; }
  VKActFactory *GetBase() override { return &VKActFactoryInstance; }
};

extern VKSetStorageFactory VKSetStorageFactoryInstance;
extern VKTestStorageFactory VKTestStorageFactoryInstance;
