// The console's file system: files of the resident file system are served
// from memory, every other file from the disc through PS2Deci2File, wrapped
// in VKBufferedInputFile, which reads ahead in large blocks and drives the
// loading-screen progress. Writing is possible only to the development host.
#pragma once
#include <cstdint>

#include "VK/vkfile.h"
#include "VK/vkfsys.h"

class PS2FileSys : public VKFileSystem {
 public:
  int Init() override;
  int32_t GetClassId() override;
  int Priority() override { return 4; }
  // Opens the disc file for its length; -1 when it does not open.
  int GetFileSize(const char *name) override;
  // A memory file with a copy of a resident file's bytes, else the disc file
  // behind a read-ahead buffer; null when neither has it.
  VKFile *OpenFile(const char *name) override;
  // Destroys the file (null is accepted); returns 1.
  int CloseFile(VKFile *file) override;
  void *GetFileData(const char *name, unsigned int &size) override;
};

extern PS2FileSys ps2FileSys;

// A disc file read by the console's file functions or, with
// VKFile__AsyncFileSystem set, through the asynchronous file client.
class PS2Deci2File : public VKFile {
 public:
  // Attempts of one synchronous read that keeps coming back short.
  static constexpr int kReadAttempts = 16;

  int m_fd = -1;           // -1 when closed
  int m_nFileLength = 0;
  int m_pos = 0;           // read position
  int m_startSec = 0;      // first disc sector (asynchronous client)

  PS2Deci2File() = default;
  ~PS2Deci2File() override;

  // Maps the logical name to its disc path and opens it; 0 when it is
  // already open, the name is refused or the file does not open.
  int Open(const char *name, int mode) override;
  int Close() override;
  // Not supported: 0.
  int Seek(int offset, int whence) override;
  int GetPosition() override;  // 0 when closed
  int GetLength() override;
  // Reads n bytes at the read position and advances it; nothing for n below
  // 1. Returns 0 when the bytes could not be read: a synchronous read that
  // gives 0 or less, one that stays short after kReadAttempts tries, or an
  // asynchronous read that the server refused.
  int Read(void *dst, int n) override;
  int IsOpen() const { return m_fd >= 0; }
};

// A read-ahead buffer over another file (which it owns). Reads come from a
// block of 512 KB (128 KB for files under 512 KB) that is refilled as the
// reader moves on; seeks go forward only.
class VKBufferedInputFile : public VKFile {
 public:
  static constexpr int kSmallBuffer = 0x20000;
  static constexpr int kLargeBuffer = 0x80000;

  VKFile *m_file = nullptr;   // the wrapped file, owned
  int m_filepos = 0;          // the reader's position
  char *m_inbuf = nullptr;    // owned
  int m_bufsize = 0;
  int m_bufbeg = 0, m_bufend = 0;  // file range held in the buffer
  int m_ReadPos = 0;          // where the next fill starts
  int m_ReadNumBytes = 0;     // bytes of the last fill

  VKBufferedInputFile() = default;
  ~VKBufferedInputFile() override;

  // Files are attached with SetFile: 0.
  int Open(const char *name, int mode) override;
  // Frees the buffer, destroys the wrapped file and hides the progress.
  int Close() override;
  // Forward only: a target at or before the position leaves it and returns
  // 1; a target ahead is reached by reading on, 0 when the file ends first.
  int Seek(int offset, int whence) override;
  int GetPosition() override { return m_filepos; }
  int GetLength() override;
  // dst may be null to skip bytes. Returns 0 when the file ends (or a fill
  // fails) before n bytes were copied.
  int Read(void *dst, int n) override;

  // Attaches a file (0 when one is attached or file is null), sizes and
  // fills the buffer and starts the loading progress.
  int SetFile(VKFile *file);
  // Reads the next block; 0 when there is nothing left or the read failed
  // ("file problem"), and then the buffer holds nothing.
  int FillBuffer();
  // The loading progress, updated on every read.
  void ShowInfo();
};

// Loading progress: -1 hidden, else 0 to 10,000.
extern int m_progress;
// Set by the game when its level file brought a loading-screen picture, and
// the picture (an array from new char[]), which the progress logic hands to
// the renderer and then frees.
extern int VKSystem__ldScrLoaded;
extern void *VKSystem__ldScrImage;

// Hands a picture (or null) to the renderer's loading screen.
void VKSystem__SetLoadingScreen(void *picture);

// One line on the error stream about a level file that did not open: its
// name and what the disc folder shows about it (the folder missing, no
// ROVEROZU folder in it, no such file, a folder in its place), then that
// the title level `fallback` is loaded instead or, without one, that there
// is none. An empty `base` stands for the loader level config.txt should
// have named: the line then tells what became of config.txt.
void VKSystem__LevelNotOpened(const char *base, const char *file, const char *fallback);

// Writes a whole file to the development host under its recordings folder
// ("host:demo/<mode>/<name>.<ext>"); 1 on success, 0 for a size below 1, a
// refused name or a file that cannot be created.
int VKHostWriteFile(const char *name, void *data, int size);
// Prints "####  <message> <<path>>  ####" on the debug output.
void VKHostFileMsg(const char *message, const char *path);
