#include "PS2/ps2mc.h"

#include <cstring>

#include "platform/ee/launcher.h"

int ps2phase = PS2C_IDLE;
int ps2inserted = 0;
int ps2type = 0;
int ps2space = 0;
int ps2formatted = 0;
int ps2result = 0;
int ps2handle = -1;
char ps2lastpath[256];

namespace {

// Open modes of the driver.
constexpr int kOpenWrite = sceMcOpenReadWrite | sceMcOpenCreate;  // 0x203
constexpr int kOpenRead = sceMcOpenReadWrite;                     // 3
constexpr int kOpenTest = sceMcOpenRead;                          // 1

sceMcTblGetDir table[PS2C_CATALOG_SIZE];
int catalog_count = 0;  // entries read by the last catalogue
int async_size = 0;     // bytes asked of the running asynchronous write or read

// Waits for the operation just registered and gives its result. When the
// library refused to register it (another operation runs), that refusal is
// the result: nothing of ours is waited for.
int wait_for(int registered) {
  if (registered != 0) return registered;
  int cmd = 0, result = 0;
  sceMcSync(0, &cmd, &result);
  return result;
}

// One polling look at the running operation; true while it runs. The result
// of a finished operation lands in ps2result.
bool still_running() {
  int cmd = 0;
  return sceMcSync(1, &cmd, &ps2result) == sceMcExecRun;
}

// A transfer has succeeded only when it moved every byte asked for.
bool transfer_ok(int result) { return result >= 0 && result == async_size; }

// The start of both writes: opens the file for writing; a failed open sets
// the error phase and gives a negative handle.
int open_for_write(const char *name) {
  PS2C_ForceCheck();
  int fd = wait_for(sceMcOpen(0, 0, name, kOpenWrite));
  scePrintf("Writefile indul %s\n", name);
  if (fd < 0) {
    scePrintf("Writefile error: %i\n", fd);
    ps2phase = PS2C_ERROR;
  }
  return fd;
}

// The end of both writes, once the write's result is in ps2result: closes
// the file and sets the finished or the error phase.
void end_write(int fd) {
  if (transfer_ok(ps2result)) {
    int r = wait_for(sceMcClose(fd));
    scePrintf("Writefile kiraly result: %i\n", r);
    ps2phase = PS2C_WRITTEN;
  } else {
    scePrintf("Writefile hiba kod: %i\n", ps2result);
    wait_for(sceMcClose(fd));
    ps2phase = PS2C_ERROR;
  }
}

}  // namespace

void PS2C_Init() {
  sceMcInit();
  ps2phase = PS2C_IDLE;
}

int PS2C_Poll() {
  switch (ps2phase) {
    case PS2C_IDLE:
      sceMcGetInfo(0, 0, &ps2type, &ps2space, &ps2formatted);
      ps2phase = PS2C_INFO;
      break;
    case PS2C_INFO:
      if (still_running()) break;
      ps2inserted = ps2result >= -9 ? 1 : 0;
      ps2phase = PS2C_IDLE;
      break;
    case PS2C_FORMATTING:
    case PS2C_UNFORMATTING:
      if (still_running()) break;
      ps2phase = ps2result == 0 ? ps2phase + 1 : PS2C_ERROR;
      break;
    case PS2C_WRITING:
      if (still_running()) {
        scePrintf("Meg mindig irok....\n");
        break;
      }
      end_write(ps2handle);
      break;
    case PS2C_READING:
      if (still_running()) break;
      wait_for(sceMcClose(ps2handle));
      ps2phase = transfer_ok(ps2result) ? PS2C_READ : PS2C_ERROR;
      break;
    default:  // finished phases, the error phase and anything unknown
      ps2phase = PS2C_IDLE;
      break;
  }
  return ps2phase;
}

void PS2C_GetState(int *inserted, int *formatted, int *space, int *result, int *phase) {
  if (inserted) *inserted = ps2inserted;
  if (formatted) *formatted = ps2formatted;
  if (space) *space = ps2space;
  if (result) *result = ps2result;
  if (phase) *phase = ps2phase;
}

void PS2C_ForceCheck() {
  if (ps2phase != PS2C_INFO) return;
  int cmd = 0;
  sceMcSync(0, &cmd, &ps2result);
  ps2inserted = ps2result >= -9 ? 1 : 0;
  ps2phase = PS2C_IDLE;
}

void PS2C_WriteFile(const char *name, void *data, int size) {
  int fd = open_for_write(name);
  if (fd < 0) return;
  ps2handle = fd;
  async_size = size;
  int r = sceMcWrite(fd, data, size);
  if (r != 0) {  // not started: counts as a failed write
    ps2result = r;
    end_write(fd);
    return;
  }
  ps2phase = PS2C_WRITING;
}

int PS2C_ReadFile(const char *name, void *data, int size) {
  PS2C_ForceCheck();
  int fd = wait_for(sceMcOpen(0, 0, name, kOpenRead));
  if (fd < 0) {
    ps2phase = PS2C_ERROR;
    return ps2phase;
  }
  ps2handle = fd;
  async_size = size;
  int r = sceMcRead(fd, data, size);
  if (r != 0) {
    ps2result = r;
    wait_for(sceMcClose(fd));
    ps2phase = PS2C_ERROR;
    return ps2phase;
  }
  ps2phase = PS2C_READING;
  return ps2phase;
}

void PS2C_WriteFileIMM(const char *name, void *data, int size) {
  int fd = open_for_write(name);
  if (fd < 0) return;
  async_size = size;
  ps2result = wait_for(sceMcWrite(fd, data, size));
  end_write(fd);
}

void PS2C_ReadFileIMM(const char *name, void *data, int size) {
  PS2C_ForceCheck();
  int fd = wait_for(sceMcOpen(0, 0, name, kOpenRead));
  if (fd < 0) {
    ps2phase = PS2C_ERROR;
    return;
  }
  async_size = size;
  ps2result = wait_for(sceMcRead(fd, data, size));
  wait_for(sceMcClose(fd));
  ps2phase = transfer_ok(ps2result) ? PS2C_READ : PS2C_ERROR;
}

int PS2C_DeleteFile(const char *name) {
  PS2C_ForceCheck();
  return wait_for(sceMcDelete(0, 0, name)) == 0 ? 1 : 0;
}

int PS2C_Format() {
  PS2C_ForceCheck();
  if (ps2phase != PS2C_IDLE) return ps2phase;
  sceMcFormat(0, 0);
  ps2phase = PS2C_FORMATTING;
  return 1;
}

int PS2C_Unformat() {
  PS2C_ForceCheck();
  if (ps2phase != PS2C_IDLE) return ps2phase;
  sceMcUnformat(0, 0);
  ps2phase = PS2C_UNFORMATTING;
  return 1;
}

void PS2C_Cancel() {}

int PS2C_MakeDir(const char *name) {
  PS2C_ForceCheck();
  int r = wait_for(sceMcMkdir(0, 0, name));
  scePrintf("MakeDir result: %i\n", r);
  return r == 0 ? 1 : 0;
}

int PS2C_IsFile(const char *name) {
  PS2C_ForceCheck();
  int fd = wait_for(sceMcOpen(0, 0, name, kOpenTest));
  if (fd < 0) return 0;
  wait_for(sceMcClose(fd));
  return 1;
}

int PS2C_IsDir(const char *name) {
  PS2C_ForceCheck();
  int r = wait_for(sceMcChdir(0, 0, name, ps2lastpath));
  scePrintf("IsDir result: %i\n", r);
  if (r != 0) return 0;
  wait_for(sceMcChdir(0, 0, ps2lastpath, nullptr));
  return 1;
}

int PS2C_GetSize(const char *name) {
  PS2C_ForceCheck();
  int fd = wait_for(sceMcOpen(0, 0, name, kOpenTest));
  if (fd < 0) return 0;
  int size = wait_for(sceMcSeek(fd, 0, 2));
  wait_for(sceMcClose(fd));
  return size;
}

int PS2C_ChangeDir(const char *name) { return wait_for(sceMcChdir(0, 0, name, nullptr)) == 0 ? 1 : 0; }

int PS2C_GetCatalog(const char *path) {
  // A running operation finishes here; its result is kept where the poll
  // that would have collected it looks for it.
  int cmd = 0;
  sceMcSync(0, &cmd, &ps2result);
  int r = wait_for(sceMcGetDir(0, 0, path, 0, PS2C_CATALOG_SIZE, table));
  catalog_count = r < 0 ? 0 : r;
  return r < 0 ? -1 : r;
}

char *GetCatalogEntry(int i, int *dir) {
  if (i < 0 || i >= PS2C_CATALOG_SIZE || i >= catalog_count) return nullptr;
  if (dir) *dir = (table[i].AttrFile & sceMcFileAttrSubdir) ? 1 : 0;
  return (char *)table[i].EntryName;
}

void PS2C_PackIconSys(const PS2C_IconSys &rec, uint8_t out[PS2C_ICONSYS_SIZE]) {
  std::memset(out, 0, PS2C_ICONSYS_SIZE);
  auto put32 = [out](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
  };
  auto putf = [&put32](int at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(at, v);
  };
  std::memcpy(out, rec.Head, 4);
  out[6] = (uint8_t)rec.OffsLF;
  out[7] = (uint8_t)(rec.OffsLF >> 8);
  put32(12, rec.TransRate);
  for (int c = 0; c < 4; c++)
    for (int i = 0; i < 4; i++) put32(16 + 16 * c + 4 * i, (uint32_t)rec.BgColor[c][i]);
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 4; i++) {
      putf(80 + 16 * c + 4 * i, rec.LightDir[c][i]);
      putf(128 + 16 * c + 4 * i, rec.LightColor[c][i]);
    }
  for (int i = 0; i < 4; i++) putf(176 + 4 * i, rec.Ambient[i]);
  std::memcpy(out + 192, rec.TitleName, 68);
  std::memcpy(out + 260, rec.FnameView, 64);
  std::memcpy(out + 324, rec.FnameCopy, 64);
  std::memcpy(out + 388, rec.FnameDel, 64);
}
