// Memory-card driver: a polled phase machine over the card library, always
// on port 0, slot 0. Long operations (card information, format, unformat,
// asynchronous write and read) are advanced by PS2C_Poll once per frame;
// the others wait for the library.
#pragma once
#include <cstdint>

#include "platform/mc/mc.h"

// Driver phases.
enum {
  PS2C_IDLE = 0,
  PS2C_FORMATTING = 1,
  PS2C_FORMATTED = 2,
  PS2C_UNFORMATTING = 3,
  PS2C_UNFORMATTED = 4,
  PS2C_INFO = 5,
  PS2C_WRITING = 7,
  PS2C_WRITTEN = 8,
  PS2C_READING = 9,
  PS2C_READ = 10,
  PS2C_ERROR = 11
};

// Number of catalogue entries the driver keeps.
constexpr int PS2C_CATALOG_SIZE = 32;

extern int ps2phase;
extern int ps2inserted;
extern int ps2type;
extern int ps2space;
extern int ps2formatted;
extern int ps2result;
extern int ps2handle;
extern char ps2lastpath[256];

void PS2C_Init();
int PS2C_Poll();
void PS2C_GetState(int *inserted, int *formatted, int *space, int *result, int *phase);
void PS2C_ForceCheck();
void PS2C_WriteFile(const char *name, void *data, int size);
int PS2C_ReadFile(const char *name, void *data, int size);
void PS2C_WriteFileIMM(const char *name, void *data, int size);
void PS2C_ReadFileIMM(const char *name, void *data, int size);
int PS2C_DeleteFile(const char *name);
int PS2C_Format();
int PS2C_Unformat();
void PS2C_Cancel();
int PS2C_MakeDir(const char *name);
int PS2C_IsFile(const char *name);
int PS2C_IsDir(const char *name);
int PS2C_GetSize(const char *name);
int PS2C_ChangeDir(const char *name);
int PS2C_GetCatalog(const char *path);
// Name of catalogue entry i and (through dir) whether it is a directory;
// null for entries the last catalogue did not read.
char *GetCatalogEntry(int i, int *dir);

// The card's icon description record ("icon.sys"), 964 bytes, all numbers
// little-endian. Fields in stored order; the gaps between them are reserved
// and stay zero:
//   0 Head[4]  6 OffsLF (16-bit)  12 TransRate (32-bit)  16 BgColor[4][4] (32-bit)
//   80 LightDir[3][4]  128 LightColor[3][4]  176 Ambient[4] (floats)
//   192 TitleName[68]  260 FnameView[64]  324 FnameCopy[64]  388 FnameDel[64]
//   452 reserved up to 964.
struct PS2C_IconSys {
  char Head[4] = {};
  uint16_t OffsLF = 0;
  uint32_t TransRate = 0;
  int32_t BgColor[4][4] = {};
  float LightDir[3][4] = {};
  float LightColor[3][4] = {};
  float Ambient[4] = {};
  uint8_t TitleName[68] = {};
  char FnameView[64] = {};
  char FnameCopy[64] = {};
  char FnameDel[64] = {};
};
constexpr int PS2C_ICONSYS_SIZE = 964;
// The record as the card stores it.
void PS2C_PackIconSys(const PS2C_IconSys &rec, uint8_t out[PS2C_ICONSYS_SIZE]);
