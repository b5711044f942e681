/*
 * Serves named blocks of memory as files, found by a case-blind walk of one global linked list.
 * OpenFile hands out the single m_file over a private copy of the bytes, and m_bOpened refuses a
 * second open until CloseFile clears it. Size and data queries ignore that flag.
 */
#include "VK/memfsys.h"

#include <cstring>

#include "PS2/asciistrings.h"
#include "VK/vkprop.h"

constinit MemFileItem *memFileItemList = nullptr;

// New items go to the head, so of two with the same name the later one is found first. Name and
// data are kept as pointers and must outlive the item.
MemFileItem::MemFileItem(const char *n, const void *d, unsigned int s)
    : next(memFileItemList), name(n), data(static_cast<const uint8_t *>(d)), size(s) {
  memFileItemList = this;
}

MemFileItem::~MemFileItem() {
  for (MemFileItem **at = &memFileItemList; *at; at = &(*at)->next)
    if (*at == this) {
      *at = next;
      break;
    }
}

MemFileSys &memFileSys = [] () -> MemFileSys & {
  auto *fs = new MemFileSys;
  VKFileSystem::SetResFS(fs);
  return *fs;
}();

int MemFileSys::Init() {
  if (m_bInitialized) return 1;
  VKFileSystem::Init();
  m_bOpened = 0;
  return 1;
}

int32_t MemFileSys::GetClassId() { return VKChunkTag("fsME"); }

MemFileItem *MemFileSys::FindFile(const char *name) {
  if (!name) return nullptr;
  for (MemFileItem *i = memFileItemList; i; i = i->next)
    if (i->name && !C_stricmp(i->name, name)) return i;
  return nullptr;
}

int MemFileSys::GetFileSize(const char *name) {
  MemFileItem *i = FindFile(name);
  return i ? (int)i->size : -1;
}

void *MemFileSys::GetFileData(const char *name, unsigned int &size) {
  MemFileItem *i = FindFile(name);
  if (!i) return nullptr;
  size = i->size;
  // This points at the item's own bytes, not a copy as in OpenFile.
  return const_cast<uint8_t *>(i->data);
}

VKFile *MemFileSys::OpenFile(const char *name) {
  MemFileItem *i = m_bOpened ? nullptr : FindFile(name);
  if (!i) return nullptr;
  char *copy = new char[i->size ? i->size : 1];
  if (i->size) std::memcpy(copy, i->data, i->size);
  m_file.Close();
  m_file.SetBuffer(copy, (int)i->size);
  m_bOpened = 1;
  return &m_file;
}

int MemFileSys::CloseFile(VKFile *file) {
  if (!m_bOpened || file != &m_file) return 0;
  while (m_file.m_LastChunk) m_file.SkipChunk();  // chunks a reader left open
  m_file.Close();
  m_bOpened = 0;
  return 1;
}
