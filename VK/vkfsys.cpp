#include "VK/vkfsys.h"

constinit VKFileSystem *vkFileSystemList = nullptr;
VKFileSystem *VKFileSystem::m_pMemFSys = nullptr;
VKFileSystem *VKFileSystem::m_pBackupFSys = nullptr;

// Only file systems already in the list are asked for their priority: they
// are fully constructed, while this one is not yet.
VKFileSystem::VKFileSystem() {
  VKFileSystem **at = &vkFileSystemList;
  while (*at && (*at)->Priority() >= 0) at = &(*at)->next;
  next = *at;
  *at = this;
}

VKFileSystem::~VKFileSystem() {
  for (VKFileSystem **at = &vkFileSystemList; *at; at = &(*at)->next)
    if (*at == this) {
      *at = next;
      break;
    }
  if (m_pMemFSys == this) m_pMemFSys = nullptr;
  if (m_pBackupFSys == this) m_pBackupFSys = nullptr;
}

int VKFileSystem::Init() {
  m_bInitialized = 1;
  return 1;
}

VKFile *VKFileSystem::CreateFile(const char *) { return nullptr; }

int VKFileSystem::InitResFS() { return m_pMemFSys ? m_pMemFSys->Init() : 1; }

void *VKFileSystem::GetResFile(const char *name, unsigned int &size) {
  if (!m_pMemFSys || m_pMemFSys->GetFileSize(name) == -1) return nullptr;
  return m_pMemFSys->GetFileData(name, size);
}
