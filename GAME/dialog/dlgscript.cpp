// Compiled dialogue scripts: the text-file resource, the script image
// readers and the VKDialog library brick.
#include "GAME/dialog/dlgscript.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"

// Loads compiled dialogue scripts, checks each image as a whole and then reads it in place through
// byte offsets. VKTextFile::Load passes a compiled chunk through DlgValidScript and copies it to a
// store kept for the run. A file of the copy version takes its bytes from that store, so it
// depends on a script loaded earlier. The piece walkers carry the image's end with them, and
// VKDialog reaches the text files through its template's list, filling it from m_ScrID when it has
// no entries.
VKScriptFactory VKScriptFactoryInstance;
VKDialogFactory VKDialogFactoryInstance("VKDialog", &VKLibBrickFactoryInstance);

VK_PROP(VKDialog, VKPropResource, m_ScrID)
VK_PROP_TEMPLATE(VKDialog, VKPropResourceList, textlist)

namespace {

// The copy of the latest compiled script of this run.
std::vector<uint8_t> &Latest() {
  // Built on the first call, so it does not depend on the order in which static objects of
  // different files are constructed.
  static std::vector<uint8_t> script;
  return script;
}
// Set only after a script has passed DlgValidScript, and cleared together with the bytes.
bool g_bHasLatest = false;

// Callers rely on this not returning: ReadChunkText would otherwise go on to allocate with the bad
// count.
[[noreturn]] void InvalidScript() { VKDiag__errorS("Load error: %s\n", "Invalid Script."); }

// A table of `count` entries of `each` bytes at `off` lies inside the image.
bool TableInside(int32_t off, int32_t count, int32_t each, int32_t size) {
  // The product is taken in 64 bits: 0x10000000 entries of 32 bytes would wrap to 0 in 32 bits and
  // pass. An empty table may start exactly at the image's end.
  return off >= 0 && off <= size && count >= 0 && (int64_t)off + (int64_t)count * each <= size;
}

// Every piece of the line at p ends before the image's end; the position
// after the line is returned through next.
bool LineInside(const char *p, const char *end, const char *&next) {
  for (;;) {
    if (p >= end) return false;
    const void *zero = std::memchr(p, 0, (size_t)(end - p));
    if (!zero) return false;
    // Bit 7 is read before p moves on. The piece with the bit clear is the last of the line, and
    // an empty piece has it clear too.
    bool more = (uint8_t)*p & 0x80;
    p = static_cast<const char *>(zero) + 1;
    if (!more) break;
  }
  next = p;
  return true;
}

}  // namespace

// --- the image ---------------------------------------------------------------

int32_t DlgGet(const uint8_t *buf, int32_t at) {
  // Joining single bytes works at any alignment and on any byte order: 45 52 43 53 gives
  // 0x53435245.
  const uint8_t *b = buf + at;
  return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}

void DlgPut(uint8_t *buf, int32_t at, int32_t value) {
  uint8_t *b = buf + at;
  for (int i = 0; i < 4; i++) b[i] = (uint8_t)((uint32_t)value >> (8 * i));
}

bool DlgReadHeader(const uint8_t *buf, int32_t size, DLGSCRIPTHDR &h) {
  // The size is tested before the id is read, so a short buffer is not touched; on failure h is
  // left as it was.
  if (!buf || size < DLGSCRIPTHDR_SIZE || DlgGet(buf, DLGSCR_ID) != DLG_SCRIPT_ID) return false;
  h.id = DlgGet(buf, DLGSCR_ID);
  h.bufsize = DlgGet(buf, DLGSCR_BUFSIZE);
  h.dlghdr = DlgGet(buf, DLGSCR_DLGHDR);
  h.dlgmdf = DlgGet(buf, DLGSCR_DLGMDF);
  h.varinit = DlgGet(buf, DLGSCR_VARINIT);
  h.strptrs = DlgGet(buf, DLGSCR_STRPTRS);
  h.stringlist = DlgGet(buf, DLGSCR_STRINGLIST);
  h.dialognum = DlgGet(buf, DLGSCR_DIALOGNUM);
  h.modinum = DlgGet(buf, DLGSCR_MODINUM);
  h.strnum = DlgGet(buf, DLGSCR_STRNUM);
  h.actornum = DlgGet(buf, DLGSCR_ACTORNUM);
  h.initnum = DlgGet(buf, DLGSCR_INITNUM);
  return true;
}

bool DlgValidScript(const uint8_t *buf, int32_t size) {
  DLGSCRIPTHDR h;
  if (!DlgReadHeader(buf, size, h)) return false;
  // The tables are proved to lie inside the image before the loops below read entries from them.
  // The string list has no count of its own here, so only its offset is tested.
  if (!TableInside(h.dlghdr, h.dialognum, DLGHDR_SIZE, size) ||
      !TableInside(h.dlgmdf, h.modinum, DLGMODIFYER_SIZE, size) ||
      !TableInside(h.varinit, h.initnum, VARINIT_SIZE, size) || !TableInside(h.strptrs, h.strnum, 4, size) ||
      !TableInside(h.stringlist, 0, 1, size) || h.actornum < 0 || h.actornum > DLG_MAX_ACTORS)
    return false;
  for (int32_t i = 0; i < h.strnum; i++) {
    int32_t at = DlgGet(buf, h.strptrs + 4 * i);
    if (at < 0 || at >= size) return false;
  }
  const char *image = reinterpret_cast<const char *>(buf), *end = image + size;
  for (int32_t d = 0; d < h.dialognum; d++) {
    int32_t entry = h.dlghdr + DLGHDR_SIZE * d;
    int32_t lines = DlgGet(buf, entry + DLGHDR_STRNUM), mods = DlgGet(buf, entry + DLGHDR_MODYNUM);
    if (lines < 0 || !TableInside(DlgGet(buf, entry + DLGHDR_MODYTBL), mods, DLGMODIFYER_SIZE, size)) return false;
    // A dialogue without lines may carry any first-line offset, since it is not followed.
    if (lines == 0) continue;
    int32_t str0 = DlgGet(buf, entry + DLGHDR_STR0);
    if (str0 < 0 || str0 >= size) return false;
    const char *line = image + str0;
    for (int32_t l = 0; l < lines; l++) {
      const char *next = nullptr;
      if (!LineInside(line, end, next)) return false;
      const char *code = DlgFindTag(line, end, DLGTAG_MESSAGE);
      // ShowDialogStart reads these four bytes with no bounds test of its own, so the test has to
      // be made here.
      if (code && end - code < 4) return false;
      line = next;
    }
  }
  return true;
}

// The result does not pass end, even when the last piece has no terminating zero; walking loops
// therefore stop.
const char *DlgNextPiece(const char *p, const char *end) {
  if (p >= end) return end;
  const void *zero = std::memchr(p, 0, (size_t)(end - p));
  return zero ? static_cast<const char *>(zero) + 1 : end;
}

// For a text and two tags, the loop passes the text and the first tag, whose bit 7 is set, and the
// final call passes the last tag. The text's own bit must be in place: while GetDialog has it
// cleared, this stops at the first tag.
const char *DlgNextLine(const char *p, const char *end) {
  while (p < end && ((uint8_t)*p & 0x80)) p = DlgNextPiece(p, end);
  return DlgNextPiece(p, end);
}

// The text piece is examined for the kind only; the walk stops at the first
// later piece that is empty or reads as a text (16 or more).
const char *DlgFindTag(const char *line, const char *end, int kind) {
  if (!line || line >= end || !((uint8_t)*line & 0x80)) return nullptr;
  if (((uint8_t)*line & 0x7F) == kind) return line + 1;
  // The loop does not look at bit 7, so after the last tag it runs on into the next line. The
  // limit of 16 ends it there, because printable characters start at 32.
  for (const char *p = DlgNextPiece(line, end); p < end && *p; p = DlgNextPiece(p, end)) {
    int k = (uint8_t)*p & 0x7F;
    if (k >= 16) return nullptr;
    if (k == kind) return p + 1;
  }
  return nullptr;
}

std::string DlgPrintable(const char *s) {
  std::string out;
  for (; s && *s; s++) {
    uint8_t c = (uint8_t)*s;
    if (c >= 32 && c <= 126 && c != '"' && c != '\\') {
      out += (char)c;
    } else {
      // Four characters and a zero are needed, as in \xE9.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// --- the text file -------------------------------------------------------------

VKTextFile::~VKTextFile() { FreeBuf(); }

// Leaves null and zero behind, so it can be called again at once, as Load and then ReadChunkText
// do.
void VKTextFile::FreeBuf() {
  delete[] buf;
  buf = nullptr;
  bufsize = 0;
}

// The pointer leads into the shared store; loading another compiled script or forgetting the
// latest one can invalidate it.
const uint8_t *VKTextFile::LatestScript(int32_t &size) {
  size = g_bHasLatest ? (int32_t)Latest().size() : 0;
  return g_bHasLatest ? Latest().data() : nullptr;
}

void VKTextFile::ForgetLatestScript() {
  Latest().clear();
  g_bHasLatest = false;
}

void VKTextFile::ReadChunkText(VKFile &file) {
  int32_t n = 0;
  file.ReadInt(n);
  // The count is checked against the chunk before it is used as an allocation size.
  if (n < 0 || n > VKChunkBytesLeft(file)) InvalidScript();
  FreeBuf();
  // The extra byte holds the closing zero, which bufsize does not count.
  buf = new char[(size_t)n + 1];
  if (n && !file.ReadMemBuffer(buf, n)) InvalidScript();
  buf[n] = 0;
  bufsize = n;
  int32_t sub = 0;
  while (file.ReadChunkID(sub)) file.SkipChunk();
}

int VKTextFile::Load(VKFile &file) {
  FreeBuf();
  int32_t version = 0;
  file.ReadInt(version);
  if (version != DLG_SCRIPT_VERSION && version != DLG_SCRIPT_COPY_VERSION)
    VKDiag__errorS("Load error: %s\n", "Invalid Script version.");
  int32_t id = 0;
  int result;
  while ((result = file.ReadChunkID(id)) != 0) {
    if (version == DLG_SCRIPT_VERSION && id == VKChunkTag("SCRE")) {
      ReadChunkText(file);
      if (!DlgValidScript(reinterpret_cast<uint8_t *>(buf), bufsize)) InvalidScript();
      // Copied only after validation. If a file has several script chunks, the last one read stays
      // in buf and in the store.
      Latest().assign(buf, buf + bufsize);
      g_bHasLatest = true;
    } else if (version == DLG_SCRIPT_VERSION && id == VKChunkTag("SCRB")) {
      ReadChunkText(file);
    } else {
      file.SkipChunk();
    }
  }
  // The text file gets a copy of its own, which its destructor frees. With no earlier script buf
  // stays null without an error, and GetTextFile prefers other entries.
  if (version == DLG_SCRIPT_COPY_VERSION && g_bHasLatest) {
    bufsize = (int32_t)Latest().size();
    buf = new char[(size_t)bufsize + 1];
    if (bufsize) std::memcpy(buf, Latest().data(), (size_t)bufsize);
    buf[bufsize] = 0;
  }
  return result;
}

VKTextFile *VKTextFileOf(VKResource *res) {
  return res && res->GetClassId() == GSCR_CLASSID ? static_cast<VKTextFile *>(res) : nullptr;
}

// --- the dialogue library brick --------------------------------------------------

VKDialogProps::VKDialogProps() {
  for (int32_t &p : postolist) p = -1;
}

VKDialog::~VKDialog() { delete[] buf; }

VKBrickFactory *VKDialog::GetBrickFactory() { return &VKDialogFactoryInstance; }
VKBrickFactory *VKDialog::Factory() { return &VKDialogFactoryInstance; }

static VKDialogProps *DialogPropsOf(VKBrick *b) {
  VKBrickProps *t = b->GetProps();
  if (!t || !VKDialogFactoryInstance.m_nType || !t->IsDerivedFrom(VKDialogFactoryInstance.m_nType)) return nullptr;
  return static_cast<VKDialogProps *>(t);
}

void VKDialog::OnLoad() {
  VKDialogProps *t = DialogPropsOf(this);
  // Acts only on a list that has a count but no array; the list is then rebuilt with m_ScrID as
  // its one entry.
  if (!t || t->textlist.GetCount() <= 0 || t->textlist.GetArray()) return;
  t->textlist.Reset(0);
  t->textlist.AddResource(m_ScrID.GetID());
}

VKTextFile *VKDialog::GetTextFile() {
  VKDialogProps *t = DialogPropsOf(this);
  if (!t) return nullptr;
  VKPropResourceList &list = t->textlist;
  if (!list.GetArray()) {
    list.Reset(0);
    list.AddResource(m_ScrID.GetID());
  }
  if (!list.GetArray() || list.GetCount() <= 0) return nullptr;
  for (int32_t i = 0; i < list.GetCount(); i++) {
    VKTextFile *f = VKTextFileOf(list[i].GetRes());
    if (f && f->GetBuf()) return f;
  }
  // This last resort may return a text file without a buffer, so GetTextBuf can still give null.
  return VKTextFileOf(list[list.GetCount() - 1].GetRes());
}

char *VKDialog::GetTextBuf(int) {
  VKTextFile *f = GetTextFile();
  return f ? f->GetBuf() : nullptr;
}
