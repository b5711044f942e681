// Compiled dialogue scripts: the text-file resource "GSCR" that carries one
// script (or raw text) per language, the library brick VKDialog that names
// them, and the reading of a compiled script in place.
//
// A compiled script is a little-endian byte image. Every offset in it counts
// from the first byte of its 48-byte header; offsets are resolved when they
// are used, the image itself is never rewritten into addresses. The header
// (DLGSCRIPTHDR), the dialogue table (DLGHDR, 32 bytes each), the modifier
// table (DLGMODIFYER, 8 bytes each) and the initialiser table (VARINIT,
// 8 bytes each) are read field by field through the offsets below.
//
// Lines are runs of zero-terminated pieces: a text piece, then tag pieces.
// Bit 7 of a piece's first byte says that another tag piece of the line
// follows; a tag piece's first byte (bit 7 masked) is its kind: 1 talk, 2
// message (a 32-bit code, then numbers as text), 3 frames ("start-end").
#pragma once
#include <cstdint>
#include <string>

#include "VK/vkbricks.h"
#include "VK/vkprop.h"
#include "VK/vkres.h"

constexpr int32_t GSCR_CLASSID = VKChunkTag("GSCR");
constexpr int32_t DLG_SCRIPT_VERSION = 19990125;       // the file carries its own script
constexpr int32_t DLG_SCRIPT_COPY_VERSION = 9990125;   // the file repeats the latest script

// The script id: the four characters "SCRE" as one integer, so the image
// begins with the bytes 'E', 'R', 'C', 'S'.
constexpr int32_t DLG_SCRIPT_ID = 0x53435245;

// Byte offsets of the header fields.
enum : int32_t {
  DLGSCR_ID = 0,
  DLGSCR_BUFSIZE = 4,
  DLGSCR_DLGHDR = 8,
  DLGSCR_DLGMDF = 12,
  DLGSCR_VARINIT = 16,
  DLGSCR_STRPTRS = 20,
  DLGSCR_STRINGLIST = 24,
  DLGSCR_DIALOGNUM = 28,
  DLGSCR_MODINUM = 32,
  DLGSCR_STRNUM = 36,
  DLGSCR_ACTORNUM = 40,
  DLGSCR_INITNUM = 44,
  DLGSCRIPTHDR_SIZE = 48,
};

// Byte offsets of the fields of one dialogue entry.
enum : int32_t {
  DLGHDR_STRNUM = 0,
  DLGHDR_MODYNUM = 4,
  DLGHDR_STR0 = 8,
  DLGHDR_STR = 12,  // line cursor, rewritten while the dialogue runs
  DLGHDR_SPEAK0 = 16,
  DLGHDR_SPEAK = 20,
  DLGHDR_MP = 24,
  DLGHDR_MODYTBL = 28,
  DLGHDR_SIZE = 32,
};

constexpr int32_t DLGMODIFYER_SIZE = 8;  // actorid, dlgid
constexpr int32_t VARINIT_SIZE = 8;      // varid, value
constexpr int32_t VARINIT_SKIP = -99999; // an initialiser with this varid does nothing
// The most actors a script may have: modifier rules address variables by
// 16 bits.
constexpr int32_t DLG_MAX_ACTORS = 65536;

// Tag kinds.
enum : int32_t { DLGTAG_TALK = 1, DLGTAG_MESSAGE = 2, DLGTAG_FRAMES = 3 };
// The latest frame of a dialogue (counted from its start) at which a line
// with a frame range may end: a later or unreadable end is taken as this
// one, so that such a line ends and the dialogue goes on.
constexpr int32_t DLG_MAX_RANGE_FRAME = 6000;

// The header of a script, read out of its image.
struct DLGSCRIPTHDR {
  int32_t id, bufsize, dlghdr, dlgmdf, varinit, strptrs, stringlist;
  int32_t dialognum, modinum, strnum, actornum, initnum;
};

// A 32-bit little-endian word of an image, read and written by bytes.
int32_t DlgGet(const uint8_t *buf, int32_t at);
void DlgPut(uint8_t *buf, int32_t at, int32_t value);

// Reads the header; false when the image is shorter than a header or does
// not begin with the script id.
bool DlgReadHeader(const uint8_t *buf, int32_t size, DLGSCRIPTHDR &hdr);

// Whether an image of `size` bytes (followed in memory by one zero byte) is
// a script whose every offset, table, count and line lies inside it: the
// id, counts not negative, at most DLG_MAX_ACTORS actors, the four tables
// inside the image, each dialogue's
// lines and modifier entries inside it with every piece of every line ending
// before the image's end, a message tag's code wholly inside it, and the
// entries of the string-offset table inside it.
bool DlgValidScript(const uint8_t *buf, int32_t size);

// Walking pieces. `end` is the end of the image, where the zero that follows
// it lies; a piece that starts at or after it counts as empty.
// The piece after p.
const char *DlgNextPiece(const char *p, const char *end);
// The line after the line at p: the pieces with bit 7 set, then one more.
const char *DlgNextLine(const char *p, const char *end);
// The payload (the byte after the kind byte) of the line's tag of a kind,
// or null: nothing when bit 7 of the line's first byte is clear; otherwise
// the pieces from the text piece on until an empty piece or one whose first
// byte (bit 7 masked) is 16 or more.
const char *DlgFindTag(const char *line, const char *end, int kind);

// A text as the traces and the script printer show it: bytes outside 32 to
// 126, the double quote and the backslash as \xHH.
std::string DlgPrintable(const char *text);

class VKTextFile : public VKResource {
 public:
  int32_t bufsize = 0;
  char *buf = nullptr;  // bufsize bytes and a zero; owned
  void *binarybuf = nullptr;
  int32_t binarybufsize = 0;

  ~VKTextFile() override;
  int32_t GetClassId() override { return GSCR_CLASSID; }
  // Reads a version, then the chunks (see the file's comment); returns the
  // chunk reader's result of the last chunk id read. Another version is the
  // fatal load error "Invalid Script version."; a byte count below 0 or past
  // its chunk, or a compiled script that is not valid (DlgValidScript), is
  // the fatal load error "Invalid Script.".
  int Load(VKFile &file) override;
  char *GetBuf() const { return buf; }
  int32_t GetBufSize() const { return bufsize; }

  // The latest compiled script loaded in this run (kept as a copy of its
  // own, so it outlives the text file it came from); null before any.
  static const uint8_t *LatestScript(int32_t &size);
  static void ForgetLatestScript();

 private:
  void FreeBuf();
  // Reads a byte count and that many bytes of the current chunk into buf,
  // skips the sub-chunks after them and leaves the chunk.
  void ReadChunkText(VKFile &file);
};

class VKScriptFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKTextFile"; }
  int32_t GetClassId() override { return GSCR_CLASSID; }
  VKResource *Create() override { return new VKTextFile; }
};
extern VKScriptFactory VKScriptFactoryInstance;

// The text file a cache slot holds, or null (empty slot or another class).
VKTextFile *VKTextFileOf(VKResource *res);

// The library brick that names a level's dialogue scripts: m_ScrID the
// script, the template's textlist the per-language text files.
class VKDialog : public VKLibBrick {
 public:
  int32_t bufsize = 0;
  char *buf = nullptr;  // reserved; freed when set
  VKPropResource m_ScrID;

  ~VKDialog() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &) override {}
  void OnLoad() override;

  // The text file of the current language: the first entry of the
  // template's textlist that names a loaded text file with a buffer (the
  // list takes m_ScrID first when it has no entries), else the text file of
  // the last entry; null when there is none.
  VKTextFile *GetTextFile();
  // Its buffer, or null; the argument is not used.
  char *GetTextBuf(int);
};

class VKDialogProps : public VKBrickProps {
 public:
  VKPropResource m_ScrID;
  VKPropResourceList textlist;
  int32_t postolist[128];
  VKPropIDList languagefolderid;

  VKDialogProps();
};

using VKDialogFactory = VKBuiltinBrickFactory<VKDialog, VKDialogProps>;
extern VKDialogFactory VKDialogFactoryInstance;
