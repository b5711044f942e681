// File systems. Every file the engine reads by name is opened through a
// VKFileSystem; file systems register themselves when constructed, and the
// game picks the first one of the list. One of them may be the resident
// file system, whose files are held in memory.
#pragma once
#include <cstdint>

class VKFile;

class VKFileSystem {
 public:
  int32_t m_bInitialized = 0;
  VKFileSystem *next = nullptr;

  // Registers the file system: it goes before the first registered file
  // system whose Priority() is negative, or at the end.
  VKFileSystem();
  // Unregisters it (and forgets it as the resident or backup file system).
  virtual ~VKFileSystem();
  VKFileSystem(const VKFileSystem &) = delete;
  VKFileSystem &operator=(const VKFileSystem &) = delete;

  // Sets m_bInitialized; returns 1.
  virtual int Init();
  // A four-character code of the class.
  virtual int32_t GetClassId() = 0;
  virtual int Priority() { return 0; }
  // The file's length, -1 when it is absent.
  virtual int GetFileSize(const char *name) = 0;
  // An open file, or null.
  virtual VKFile *OpenFile(const char *name) = 0;
  // No file system here can create files: null.
  virtual VKFile *CreateFile(const char *name);
  virtual int CloseFile(VKFile *file) = 0;
  // The whole contents and their size, or null.
  virtual void *GetFileData(const char *name, unsigned int &size) = 0;

  VKFileSystem *GetNext() const { return next; }

  // The resident file system's Init(), or 1 when there is none.
  static int InitResFS();
  // The resident file system's data for a name it knows, else null.
  static void *GetResFile(const char *name, unsigned int &size);
  static void SetResFS(VKFileSystem *fs) { m_pMemFSys = fs; }
  static void SetBackupFS(VKFileSystem *fs) { m_pBackupFSys = fs; }
  static VKFileSystem *GetBackupFS() { return m_pBackupFSys; }

  static VKFileSystem *m_pMemFSys;
  static VKFileSystem *m_pBackupFSys;
};

// The registered file systems, in order.
extern constinit VKFileSystem *vkFileSystemList;
