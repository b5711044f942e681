// The resident file system: files held in memory, served one at a time.
// Its files are MemFileItems, which link themselves into memFileItemList
// when constructed. The program defines none, so the list is empty unless a
// caller supplies items.
#pragma once
#include <cstdint>

#include "VK/vkfile.h"
#include "VK/vkfsys.h"

struct MemFileItem {
  MemFileItem *next;
  const char *name;
  const uint8_t *data;
  unsigned int size;

  // Pushes the item at the head of memFileItemList.
  MemFileItem(const char *name, const void *data, unsigned int size);
  // Unlinks it.
  ~MemFileItem();
  MemFileItem(const MemFileItem &) = delete;
  MemFileItem &operator=(const MemFileItem &) = delete;
};

extern constinit MemFileItem *memFileItemList;

class MemFileSys : public VKFileSystem {
 public:
  int32_t m_bOpened = 0;  // a file is open (one at a time)
  VKMemFile m_file;

  // Returns 1 at once when already initialised; else the base Init and no
  // file open.
  int Init() override;
  int32_t GetClassId() override;
  int Priority() override { return -1; }
  // The first item whose name equals name without regard to case.
  MemFileItem *FindFile(const char *name);
  int GetFileSize(const char *name) override;
  // Null when a file is already open or the name is unknown; else m_file
  // serving a copy of the item's bytes from position 0.
  VKFile *OpenFile(const char *name) override;
  // 1 (and no file open) only for its own open file, else 0.
  int CloseFile(VKFile *file) override;
  void *GetFileData(const char *name, unsigned int &size) override;
};

// The one instance, the resident file system. It lives to the very end of
// the program (it is never destroyed), so its file never outlives the pool
// of chunk records that files return their records to.
extern MemFileSys &memFileSys;
