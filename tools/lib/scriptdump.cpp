/*
 * Turns compiled dialogue scripts into readable text, from a bare image or from a whole chunked
 * file. For a file, the walk goes from the top-level chunks into each RSRC chunk, hands its GSCR
 * records to DumpRecord, and that passes each SCRE image on to DumpScript. Damaged chunks and
 * records throw std::runtime_error, but an image that fails validation only yields a line of text
 * saying so.
 */
#include "tools/lib/scriptdump.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "GAME/dialog/dlgscript.h"
#include "VK/vkfile.h"

namespace {

// The arguments arrive as long long, so formats must use %lld; those a format does not name are
// ignored. Text is cut at 255 characters.
std::string Format(const char *fmt, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, a, b, c, d);
  return line;
}

// Reads the code from its top byte down, so 0x54455354 gives 'TEST'. A single byte outside 32 to
// 126 makes the whole code print as a decimal number instead.
std::string CodeText(int32_t code) {
  std::string s = "'";
  for (int i = 3; i >= 0; i--) {
    uint8_t c = (uint8_t)((uint32_t)code >> (8 * i));
    if (c < 32 || c > 126) return Format("%lld", code);
    s += (char)c;
  }
  return s + "'";
}

// The line's text and tags, read as the program reads them.
std::string LineText(const char *line, const char *end) {
  std::string text(line, std::strlen(line));
  // The top bit of the first byte is not part of the character: 0xC8 prints as H (0x48). It is
  // cleared only in the copy, and the tag searches below still get the raw line.
  if (!text.empty()) text[0] = (char)((uint8_t)text[0] & 0x7F);
  std::string out = "\"" + DlgPrintable(text.c_str()) + "\"";
  if (const char *t = DlgFindTag(line, end, DLGTAG_TALK)) out += " talk \"" + DlgPrintable(t) + "\"";
  // A message tag starts with a 4-byte code, so its text begins at m + 4.
  if (const char *m = DlgFindTag(line, end, DLGTAG_MESSAGE))
    out += " message " + CodeText(DlgGet(reinterpret_cast<const uint8_t *>(m), 0)) + " \"" + DlgPrintable(m + 4) + "\"";
  if (const char *f = DlgFindTag(line, end, DLGTAG_FRAMES)) out += " frames \"" + DlgPrintable(f) + "\"";
  return out;
}

// A cursor over the bytes that moves past what it reads. It checks against the end of the whole
// vector, not of a chunk, so callers must check chunk limits themselves.
struct Reader {
  const std::vector<uint8_t> &b;
  size_t p;
  int32_t i32() {
    if (p + 4 > b.size()) throw std::runtime_error("damaged record");
    int32_t v = DlgGet(b.data(), (int32_t)p);
    p += 4;
    return v;
  }
  std::string str() {
    int32_t n = i32();
    // Comparing n with the bytes left, rather than adding it to p, keeps a huge length from
    // wrapping. i32 has already made sure that p is not past the end.
    if (n < 0 || (size_t)n > b.size() - p) throw std::runtime_error("damaged record");
    std::string s(reinterpret_cast<const char *>(b.data() + p), (size_t)n);
    p += (size_t)n;
    // The stored length may count a closing zero, and one such zero is dropped.
    if (!s.empty() && s.back() == 0) s.pop_back();
    return s;
  }
};

// The chunk at p inside [begin, end): its id, payload start and end.
bool Chunk(const std::vector<uint8_t> &b, size_t p, size_t end, std::string &id, size_t &payload, size_t &stop) {
  // Too few bytes for an id and a length end the walk without an error. The subtraction is
  // unsigned, so p must not be past end.
  if (end - p < 8) return false;
  id.assign(reinterpret_cast<const char *>(b.data() + p), 4);
  int32_t len = DlgGet(b.data(), (int32_t)(p + 4));
  // Bounding the length by what is left after the 8-byte header keeps stop inside the enclosing
  // chunk.
  if (!VKFile::CorrectChunkID(DlgGet(b.data(), (int32_t)p)) || len < 0 || (size_t)len > end - p - 8)
    throw std::runtime_error("damaged chunk at offset " + std::to_string(p));
  payload = p + 8;
  stop = payload + (size_t)len;
  return true;
}

std::string DumpRecord(const std::vector<uint8_t> &b, size_t payload, size_t stop) {
  Reader r{b, payload};
  std::string name = r.str(), subname = r.str();
  // The two words before the flags are read only to move past them.
  r.i32();
  r.i32();
  int32_t flags = r.i32();
  std::string out = "GSCR \"" + DlgPrintable(name.c_str()) + "\" \"" + DlgPrintable(subname.c_str()) + "\"";
  // Bits 16 to 23 hold the language index plus one, so 0 is left to mean every language; flags of
  // 0x30000 give language 2.
  int32_t lang = (flags >> 16) & 0xFF;
  out += lang ? Format(" language %lld", lang - 1) : std::string(" every language");
  size_t p = r.p;
  std::string id;
  size_t in = 0, after = 0;
  // This flag says that a chunk stands between the header and the version word, and it must be
  // stepped over whole to find the version.
  if ((flags & 0x20) && Chunk(b, p, stop, id, in, after)) p = after;
  r.p = p;
  int32_t version = r.i32();
  out += Format(" version %lld\n", version);
  for (p = r.p; stop - p > 3 && Chunk(b, p, stop, id, in, after); p = after) {
    if (id != "SCRE" && id != "SCRB") {
      out += "  chunk " + DlgPrintable(id.c_str()) + "\n";
      continue;
    }
    Reader c{b, in};
    int32_t n = c.i32();
    // The count comes from inside the chunk, so it is checked against the chunk's own end, which
    // Reader does not know.
    if (n < 0 || (size_t)n > after - c.p) throw std::runtime_error("damaged " + id + " chunk");
    std::vector<uint8_t> text(b.begin() + (long)c.p, b.begin() + (long)c.p + n);
    // The added zero ends the text for DlgPrintable; DumpScript is still given n, without it.
    text.push_back(0);
    if (id == "SCRB") {
      out += "  SCRB " + Format("%lld bytes: \"", n) + DlgPrintable(reinterpret_cast<char *>(text.data())) + "\"\n";
    } else {
      out += "  SCRE " + Format("%lld bytes\n", n);
      std::string s = DumpScript(text.data(), n);
      // Indents the script line by line. DumpScript ends its text with a newline in every case, so
      // find succeeds for each line.
      for (size_t at = 0; at < s.size();) {
        size_t nl = s.find('\n', at);
        out += "    " + s.substr(at, nl - at + 1);
        at = nl + 1;
      }
    }
  }
  return out;
}

}  // namespace

std::string DumpScript(const uint8_t *image, int32_t size) {
  DLGSCRIPTHDR h;
  // Validation comes first, as the loops below follow offsets and counts taken from the image
  // itself.
  if (!DlgValidScript(image, size) || !DlgReadHeader(image, size, h)) return "not a valid compiled script\n";
  std::string out = Format("script of %lld bytes: %lld actors, %lld dialogues, ", h.bufsize, h.actornum, h.dialognum);
  out += Format("%lld modifiers, %lld lines\n", h.modinum, h.strnum);
  for (int32_t i = 0; i < h.initnum; i++) {
    int32_t var = DlgGet(image, h.varinit + VARINIT_SIZE * i), value = DlgGet(image, h.varinit + VARINIT_SIZE * i + 4);
    out += var == VARINIT_SKIP ? Format("init (skipped) %lld\n", value) : Format("init %lld = %lld\n", var, value);
  }
  const char *begin = reinterpret_cast<const char *>(image), *end = begin + size;
  for (int32_t d = 0; d < h.dialognum; d++) {
    int32_t e = h.dlghdr + DLGHDR_SIZE * d;
    int32_t lines = DlgGet(image, e + DLGHDR_STRNUM), mods = DlgGet(image, e + DLGHDR_MODYNUM);
    out += Format("dialog %lld: %lld lines\n", d, lines);
    int32_t table = DlgGet(image, e + DLGHDR_MODYTBL);
    for (int32_t m = 0; m < mods; m++) {
      int32_t actor = DlgGet(image, table + DLGMODIFYER_SIZE * m), to = DlgGet(image, table + DLGMODIFYER_SIZE * m + 4);
      // A negative first word marks a conditional modifier: the low 16 bits are the target and
      // bits 16 to 30 the condition. 0x80030005 with value 1 prints as "set 5 = 1 if 3".
      if (actor >= 0)
        out += Format("  set %lld = %lld\n", actor, to);
      else
        out += Format("  set %lld = %lld if %lld\n", actor & 0xFFFF, to, (actor >> 16) & 0x7FFF);
    }
    const char *line = begin + DlgGet(image, e + DLGHDR_STR0);
    // The dialogue header gives the place of its first line only; each later one is reached from
    // the line before it.
    for (int32_t l = 0; l < lines; l++, line = DlgNextLine(line, end)) out += "  line " + LineText(line, end) + "\n";
  }
  return out;
}

std::string DumpScriptResources(const std::vector<uint8_t> &file) {
  VKMemFile mem;
  char *copy = new char[file.size() ? file.size() : 1];
  if (!file.empty()) std::memcpy(copy, file.data(), file.size());
  mem.SetBuffer(copy, (int)file.size());
  int kind = 0, version = 0;
  if (!mem.ReadHeader(kind, version)) throw std::runtime_error("not a chunked data file (bad header)");
  std::string out, id;
  size_t in = 0, after = 0;
  // The copy in mem serves only to read the header. Its position is valid in file too, as both
  // hold the same bytes.
  for (size_t p = (size_t)mem.GetPosition(); file.size() - p > 3 && Chunk(file, p, file.size(), id, in, after);
       p = after) {
    if (id != "RSRC") continue;
    size_t rin = 0, rafter = 0;
    // Records are bounded by the end of their RSRC chunk, not of the file, and other resource
    // classes are passed over.
    for (size_t q = in; after - q > 3 && Chunk(file, q, after, id, rin, rafter); q = rafter)
      if (id == "GSCR") out += DumpRecord(file, rin, rafter);
  }
  return out;
}
