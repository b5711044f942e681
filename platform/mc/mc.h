// The memory-card library: one card in port 0, slot 0, kept as a folder.
//
// Every operation is asynchronous: the call only registers it (0, or a
// negative value when another operation is still registered) and
// sceMcSync reports it. A waiting sync (mode 0) finishes it at once; a
// polling sync (mode 1) reports "running" until it has been polled
// mc_polls_to_finish() times, and the finishing poll carries it out.
// The data of a write is taken when the write is registered; a read fills
// its buffer when it finishes.
//
// The card folder (--card DIR, by default $XDG_DATA_HOME/zuvo/card or
// ~/.local/share/zuvo/card) holds the card's files and directories as they
// are. Links in it are never followed: a link is an entry that is neither
// file nor directory (it is listed and counted, reads as no file, and a
// path through it names nothing). Names beginning with ".zuvo" are the
// library's own (an unformatted marker, temporary files) and are neither
// listed nor accepted as card names. A write goes to a temporary file that then replaces the file, so
// that a crash never leaves a torn file; the temporary files of a run that
// ended in the middle of a write are removed when the library starts. A
// file made by an open with create reaches the folder only with its first
// write (its data) or the close of a writing handle (an empty file): until
// then the library alone holds it, as an empty file, so that a run that
// ends (or a card taken out) between the open and the write leaves no
// empty file where data was to come.
//
// Space is counted in the library's units of 1,024 bytes: the card holds
// kMcCapacity units; every file and directory takes one unit for its entry
// and a file one more per started 1,024 bytes. The count reads the root and
// the directories in it: a directory deeper down is one entry, not entered. A write that does not fit
// writes what fits and reports that many bytes (full device when nothing
// fits).
#pragma once
#include <cstdint>
#include <string>

// sceMcSync results.
enum { sceMcExecIdle = -1, sceMcExecRun = 0, sceMcExecFinish = 1 };

// Function numbers that sceMcSync reports.
enum {
  sceMcFuncNoCardInfo = 1,
  sceMcFuncNoOpen = 2,
  sceMcFuncNoClose = 3,
  sceMcFuncNoSeek = 4,
  sceMcFuncNoRead = 5,
  sceMcFuncNoWrite = 6,
  sceMcFuncNoMkdir = 0x0B,
  sceMcFuncNoChDir = 0x0C,
  sceMcFuncNoGetDir = 0x0D,
  sceMcFuncNoDelete = 0x0F,
  sceMcFuncNoFormat = 0x10,
  sceMcFuncNoUnformat = 0x11
};

// Operation results (negative: errors). sceMcGetInfo reports 0 for the card
// it reported before, -1 for a newly found formatted card, -2 for a newly
// found unformatted one and sceMcResNoCard without a card.
enum {
  sceMcResSucceed = 0,
  sceMcResChangedCard = -1,
  sceMcResNoFormat = -2,
  sceMcResFullDevice = -3,
  sceMcResNoEntry = -4,
  sceMcResDeniedPermit = -5,
  sceMcResNotEmpty = -6,
  sceMcResUpLimitHandle = -7,
  sceMcResNoCard = -10
};

// Result of registering an operation while another one is registered.
constexpr int kMcBusy = -1;

enum { sceMcTypeNoCard = 0, sceMcTypePS2 = 2 };

// Attribute word of a directory entry.
enum : uint16_t {
  sceMcFileAttrReadable = 0x0001,
  sceMcFileAttrWriteable = 0x0002,
  sceMcFileAttrExecutable = 0x0004,
  sceMcFileAttrFile = 0x0010,
  sceMcFileAttrSubdir = 0x0020,
  sceMcFileAttrExists = 0x8000
};

// Open modes.
enum { sceMcOpenRead = 0x1, sceMcOpenWrite = 0x2, sceMcOpenReadWrite = 0x3, sceMcOpenCreate = 0x200 };

struct sceMcStDateTime {
  uint8_t Resv2;
  uint8_t Sec;
  uint8_t Min;
  uint8_t Hour;
  uint8_t Day;
  uint8_t Month;
  uint16_t Year;
};

// One directory entry as sceMcGetDir writes it (64 bytes).
struct sceMcTblGetDir {
  sceMcStDateTime _Create;
  sceMcStDateTime _Modify;
  uint32_t FileSizeByte;
  uint16_t AttrFile;
  uint16_t Reserve1;
  uint32_t Reserve2;
  uint32_t PdaAplNo;
  unsigned char EntryName[32];
};
static_assert(sizeof(sceMcTblGetDir) == 64, "directory entry layout");

int sceMcInit();
int sceMcGetInfo(int port, int slot, int *type, int *free, int *format);
int sceMcSync(int mode, int *cmd, int *result);
int sceMcOpen(int port, int slot, const char *name, int mode);
int sceMcClose(int fd);
int sceMcRead(int fd, void *buff, int size);
int sceMcWrite(int fd, const void *buff, int size);
// Origin 0 start, 1 current position, 2 end; the result is the new position.
int sceMcSeek(int fd, int offset, int origin);
int sceMcDelete(int port, int slot, const char *name);
int sceMcFormat(int port, int slot);
int sceMcUnformat(int port, int slot);
int sceMcMkdir(int port, int slot, const char *name);
// `olddir` (when not null) receives the current directory, at most
// kMcMaxPath bytes with the terminating zero.
int sceMcChdir(int port, int slot, const char *newdir, char *olddir);
// Lists the entries of a directory whose names match the last part of
// `name` ('*' and '?' wildcards); mode 0 starts the listing, any other mode
// goes on after the entries listed before. The result is the number of
// entries written (at most maxent).
int sceMcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table);

namespace plat {

constexpr int kMcCapacity = 8000;   // units of 1,024 bytes
constexpr int kMcMaxPath = 256;     // card path with its terminating zero
constexpr int kMcMaxName = 31;      // characters of one name
constexpr int kMcMaxHandles = 8;

// The card folder of this run ("" when there is none: no --card and no
// usable home folder; the card then counts as removed).
std::string mc_folder();
// Card insertion and removal (tests); the next information request reports
// a newly inserted card as changed.
void mc_insert();
void mc_remove();
// Number of polling syncs after which an operation finishes (default 2).
void mc_set_polls_to_finish(int polls);
int mc_polls_to_finish();
// Makes the n-th write from now fail (0: none).
void mc_fail_write(int64_t n);
// Forgets all state; the next sceMcInit reads the options again.
void mc_reset();

}  // namespace plat
