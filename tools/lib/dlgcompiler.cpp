/*
 * Compilation runs in two passes. Parse splits each source line into words and gathers actors,
 * dialogues, modifiers and initialisers by name; compile then turns the names into numbers and
 * lays out one binary image. Because names are resolved only after the whole source is read, a
 * line may refer to a dialogue declared further down. compile derives the table offsets from the
 * counts, reserves the tables as zeros, has WriteLine append the strings behind them, and fills
 * the tables last, since they hold the strings' offsets.
 */
#include "tools/lib/dlgcompiler.h"

#include <climits>
#include <map>
#include <sstream>

#include "GAME/dialog/dlgscript.h"
#include "platform/io/hostfile.h"

namespace dlgc {

namespace {

// A word of the source as a message shows it.
std::string Shown(const std::string &w) { return plat::printable(w, plat::kEchoMost); }

constexpr int32_t kScriptId = 0x53435245;
// These sizes fix the layout compile writes: twelve 4-byte header words (offsets 0 to 44), 32
// bytes per dialogue, and two words for each modifier or initialiser.
constexpr int32_t kHeaderSize = 48, kDialogSize = 32, kPairSize = 8;
constexpr uint8_t kPaddingKind = 15;

struct Word {
  std::string text;
  // Keeps "12" in quotes apart from a bare 12: Int refuses a quoted word and Text refuses a bare
  // one.
  bool quoted = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A carriage return counts as a blank, so a source with CRLF line ends reads the same. A quote or
// '#' also ends a bare word: ab"c d"#x gives the two words ab and c d.
std::vector<Word> Words(const std::string &line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Word w;
      w.quoted = true;
      for (i++;; i++) {
        if (i >= line.size()) throw std::runtime_error("unterminated string");
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size()) {
          char e = line[i + 1];
          if (e == '"' || e == '\\') {
            w.text += e;
            i++;
            continue;
          }
          // Both digits must be present and valid, otherwise the backslash is kept as an ordinary
          // character. For \x41 one byte 0x41 is added; the 3 here plus the loop's own step pass
          // the four source characters.
          if (e == 'x' && i + 3 < line.size() && HexDigit(line[i + 2]) >= 0 && HexDigit(line[i + 3]) >= 0) {
            w.text += (char)(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
            i += 3;
            continue;
          }
        }
        w.text += line[i];
      }
      i++;
      words.push_back(w);
    } else {
      size_t end = line.find_first_of(" \t\r\"#", i);
      if (end == std::string::npos) end = line.size();
      words.push_back({line.substr(i, end - i), false});
      i = end;
    }
  }
  return words;
}

// Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is 8. The whole word must be used up,
// so 12a is no number, and a value too large for long long gives false instead of an exception.
bool Number(const std::string &w, long long &v) {
  if (w.empty()) return false;
  try {
    size_t used = 0;
    v = std::stoll(w, &used, 0);
    return used == w.size();
  } catch (const std::exception &) {
    return false;
  }
}

// Accepts the signed and the unsigned 32-bit range, so that 0xFFFFFFFF can be written and is
// stored as -1.
int32_t Int(const Word &w) {
  long long v = 0;
  if (w.quoted || !Number(w.text, v) || v < INT32_MIN || v > UINT32_MAX)
    throw std::runtime_error("expected a number, got " + Shown(w.text));
  return (int32_t)(uint32_t)v;
}

struct Line {
  std::string text;
  std::map<int, std::string> texts;  // per language
  // Flags separate from the values, because a tag with an empty text (talk "") is still written.
  bool hasTalk = false, hasMessage = false, hasFrames = false;
  std::string talk, numbers, frames;
  int32_t code = 0;
};

struct Modifier {
  std::string actor, dialog, when;  // when empty: unconditional
  // The source line, kept because the names are looked up only in compile, after Parse has
  // finished, and an error there must still name the line.
  int line;
};

struct Dialog {
  std::string name;
  std::vector<Modifier> mods;
  std::vector<Line> lines;
};

struct Init {
  // When set, varid and value are written as they are; otherwise actor and dialog are names to
  // look up.
  bool raw;
  std::string actor, dialog;
  int32_t varid, value;
  int line;
};

struct Source {
  std::vector<std::string> actors;
  std::vector<Init> inits;
  std::vector<Dialog> dialogs;
  std::set<int> langs{0};
};

std::runtime_error At(int line, const std::string &what) {
  return std::runtime_error("dialogue source line " + std::to_string(line) + ": " + what);
}

// The limits count the command word too: 3 means the command and two arguments. w must not be
// empty.
void Need(const std::vector<Word> &w, size_t min, size_t max) {
  if (w.size() < min || w.size() > max) throw std::runtime_error("wrong number of words for '" + Shown(w[0].text) + "'");
}

const std::string &Text(const Word &w) {
  if (!w.quoted) throw std::runtime_error("expected a quoted text, got " + Shown(w.text));
  return w.text;
}

// A frame range START-END as the program reads it: the line shows from
// frame START + 2 of the dialogue and ends at frame END, at the latest
// DLG_MAX_RANGE_FRAME.
void CheckFrames(const std::string &range) {
  const std::string rule = "a frame range is START-END in decimal digits with START + 2 below END and END at most " +
                           std::to_string(DLG_MAX_RANGE_FRAME) + ", not " + range;
  size_t dash = range.find('-');
  auto digits = [](const std::string &d) {
    // At most nine digits, so that std::stol below cannot overflow even a 32-bit long.
    return !d.empty() && d.size() <= 9 && d.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !digits(range.substr(0, dash)) || !digits(range.substr(dash + 1)))
    throw std::runtime_error(rule);
  long start = std::stol(range.substr(0, dash)), end = std::stol(range.substr(dash + 1));
  // 10-12 is refused, as 10 + 2 is not below 12; 10-13 is the shortest range starting at 10.
  if (start + 2 >= end || end > DLG_MAX_RANGE_FRAME) throw std::runtime_error(rule);
}

Line ParseLine(const std::vector<Word> &w, std::set<int> &langs) {
  Line l;
  if (w.size() < 2) throw std::runtime_error("'line' needs a text");
  l.text = Text(w[1]);
  size_t i = 2;
  // Takes the next word as the value of a keyword and moves i past it, so the order of the calls
  // is the order of the words.
  auto next = [&](const char *what) -> const Word & {
    if (i >= w.size()) throw std::runtime_error(std::string("'") + what + "' needs a value");
    return w[i++];
  };
  while (i < w.size()) {
    const std::string key = w[i++].text;
    if (key == "lang") {
      int32_t n = Int(next("lang"));
      if (n < 0 || n > 9) throw std::runtime_error("languages are 0 to 9");
      l.texts[n] = Text(next("lang"));
      langs.insert(n);
    } else if (key == "talk") {
      l.hasTalk = true;
      l.talk = Text(next("talk"));
    } else if (key == "message") {
      l.hasMessage = true;
      const Word &c = next("message");
      long long v = 0;
      // Four bare characters are a code by letters only if they do not read as a number: 1234 and
      // 0x1F go to Int.
      if (!c.quoted && c.text.size() == 4 && !Number(c.text, v))
        l.code = message_code(c.text);
      else
        l.code = Int(c);
      // The quotes tell the optional text from the next keyword, which is normally written bare.
      if (i < w.size() && w[i].quoted) l.numbers = w[i++].text;
    } else if (key == "frames") {
      l.hasFrames = true;
      l.frames = next("frames").text;
      CheckFrames(l.frames);
    } else {
      throw std::runtime_error("unknown line keyword " + Shown(key));
    }
  }
  return l;
}

Source Parse(const std::string &text) {
  Source s;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    number++;
    try {
      std::vector<Word> w = Words(raw);
      if (w.empty()) continue;
      const std::string &cmd = w[0].text;
      if (cmd == "actors") {
        // Several 'actors' lines add up, and the limit applies to their total.
        for (size_t i = 1; i < w.size(); i++) s.actors.push_back(w[i].text);
        if (s.actors.size() > (size_t)DLG_MAX_ACTORS)
          throw std::runtime_error("a script has at most " + std::to_string(DLG_MAX_ACTORS) + " actors");
      } else if (cmd == "init") {
        if (w.size() == 4 && w[1].text == "raw") {
          s.inits.push_back({true, "", "", Int(w[2]), Int(w[3]), number});
        } else {
          Need(w, 3, 3);
          s.inits.push_back({false, w[1].text, w[2].text, 0, 0, number});
        }
      } else if (cmd == "dialog") {
        Need(w, 2, 2);
        s.dialogs.push_back({w[1].text, {}, {}});
      } else if (cmd == "set") {
        if (s.dialogs.empty()) throw std::runtime_error("'set' outside a dialogue");
        if (w.size() == 5 && w[3].text == "if")
          s.dialogs.back().mods.push_back({w[1].text, w[2].text, w[4].text, number});
        else if (w.size() == 3)
          s.dialogs.back().mods.push_back({w[1].text, w[2].text, "", number});
        else
          throw std::runtime_error("'set ACTOR DIALOGUE [if VALUE]'");
      } else if (cmd == "line") {
        if (s.dialogs.empty()) throw std::runtime_error("'line' outside a dialogue");
        s.dialogs.back().lines.push_back(ParseLine(w, s.langs));
      } else {
        throw std::runtime_error("unknown command " + Shown(cmd));
      }
    } catch (const std::runtime_error &e) {
      // The helpers throw without knowing where they are; the line number is added here, once for
      // all of them.
      throw At(number, e.what());
    }
  }
  return s;
}

class Image {
 public:
  std::vector<uint8_t> b;
  // Writes little-endian whatever the host's byte order. The four bytes must already exist, as put
  // does not grow the image.
  void put(size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
  }
  void push(int32_t v) {
    b.resize(b.size() + 4);
    put(b.size() - 4, v);
  }
  int32_t size() const { return (int32_t)b.size(); }
};

// Appends a line's pieces; the text first, then the tags in order.
void WriteLine(Image &img, const Line &l, int language) {
  auto t = l.texts.find(language);
  const std::string &text = t != l.texts.end() ? t->second : l.text;
  // Bit 7 of a piece's first byte is the mark that another piece follows, so a text cannot use
  // that bit itself.
  if (!text.empty() && (uint8_t)text[0] >= 0x80) throw std::runtime_error("a text begins with a byte of 0x80 or more");
  if (!text.empty() && (uint8_t)text[0] < 16) throw std::runtime_error("a text begins with a byte below 16");
  if (text.find('\0') != std::string::npos) throw std::runtime_error("a text holds a zero byte");
  struct Piece {
    uint8_t kind;
    std::string payload;
  };
  std::vector<Piece> tags;
  if (l.hasTalk) tags.push_back({1, l.talk});
  if (l.hasMessage) {
    std::string p;
    // Lowest byte first, like put: the code ABCD (0x41424344) is stored as DCBA. Since no byte may
    // be zero, a small number such as 1234 (0x000004D2) is refused below.
    for (int i = 0; i < 4; i++) p += (char)(uint8_t)((uint32_t)l.code >> (8 * i));
    if (p.find('\0') != std::string::npos) throw std::runtime_error("a message code holds a zero byte");
    tags.push_back({2, p + l.numbers});
  }
  if (l.hasFrames) tags.push_back({3, l.frames});
  for (const Piece &p : tags)
    if (p.payload.find('\0', p.kind == 2 ? 4 : 0) != std::string::npos)
      throw std::runtime_error("a tag holds a zero byte");

  // The pieces, each with bit 7 of its first byte set when another follows.
  // An empty text followed by tags is one byte: the zero with bit 7 set.
  std::vector<std::string> pieces{text.empty() && !tags.empty() ? std::string(1, '\0') : text};
  for (const Piece &p : tags) {
    if (p.kind == 2) {
      // The code lands at an offset divisible by 4: pad with a tag of its own.
      size_t at = img.b.size();
      // Each earlier piece takes its length plus the terminating zero, so `at` is where the next
      // piece would start in the whole image.
      for (const std::string &q : pieces) at += q.size() + 1;
      // The shortest padding tag is two bytes, its kind and its zero, so a gap of 1 becomes 5.
      // With at = 150 the gap is 1, hence 5: kind, three dashes and zero, then the message kind at
      // 155 and its code at 156.
      size_t len = (3 - at % 4) % 4;  // kind byte of the message at at + len
      if (len != 0 && len < 2) len += 4;
      if (len != 0) pieces.push_back(std::string(1, (char)kPaddingKind) + std::string(len - 2, '-'));
    }
    pieces.push_back(std::string(1, (char)p.kind) + p.payload);
  }
  for (size_t i = 0; i < pieces.size(); i++) {
    std::string q = pieces[i];
    // Done only now, when the padding tags are in place and it is known which piece is last.
    if (i + 1 < pieces.size()) q[0] = (char)((uint8_t)q[0] | 0x80);
    img.b.insert(img.b.end(), q.begin(), q.end());
    img.b.push_back(0);
  }
}

}  // namespace

int32_t message_code(const std::string &s) {
  if (s.size() != 4) throw std::runtime_error("a message code has four characters: " + Shown(s));
  uint32_t v = 0;
  // The cast keeps a character of 0x80 or more from being sign-extended over the earlier ones.
  for (char c : s) v = v << 8 | (uint8_t)c;
  return (int32_t)v;
}

// Parses the whole source, so it throws on the same syntax errors as compile, but unknown or
// repeated names go unnoticed here.
std::set<int> languages(const std::string &source) { return Parse(source).langs; }

std::vector<uint8_t> compile(const std::string &source, int language) {
  Source s = Parse(source);
  std::map<std::string, int32_t> actors, dialogs;
  for (size_t i = 0; i < s.actors.size(); i++)
    if (!actors.emplace(s.actors[i], (int32_t)i).second) throw std::runtime_error("actor named twice: " + Shown(s.actors[i]));
  for (size_t i = 0; i < s.dialogs.size(); i++)
    if (!dialogs.emplace(s.dialogs[i].name, (int32_t)i).second)
      throw std::runtime_error("dialogue named twice: " + Shown(s.dialogs[i].name));
  auto actor = [&](const std::string &n, int line) {
    auto a = actors.find(n);
    if (a == actors.end()) throw At(line, "unknown actor " + Shown(n));
    return a->second;
  };
  // "none" is tested first, then the names, then numbers, so a dialogue named 3 wins over the
  // number 3. A number is not checked against the count of dialogues.
  auto dialog = [&](const std::string &n, int line) -> int32_t {
    if (n == "none") return -1;
    auto d = dialogs.find(n);
    if (d != dialogs.end()) return d->second;
    long long v = 0;
    if (!Number(n, v) || v < INT32_MIN || v > INT32_MAX) throw At(line, "unknown dialogue " + Shown(n));
    return (int32_t)v;
  };

  int32_t modinum = 0, strnum = 0;
  for (const Dialog &d : s.dialogs) {
    modinum += (int32_t)d.mods.size();
    strnum += (int32_t)d.lines.size();
  }
  const int32_t dialognum = (int32_t)s.dialogs.size(), initnum = (int32_t)s.inits.size();
  // Tables follow each other without gaps. With 2 dialogues, 1 modifier, 2 initialisers and 3
  // lines: dlgmdf 112, varinit 120, strptrs 136, stringlist 148.
  const int32_t dlghdr = kHeaderSize, dlgmdf = dlghdr + kDialogSize * dialognum;
  const int32_t varinit = dlgmdf + kPairSize * modinum, strptrs = varinit + kPairSize * initnum;
  const int32_t stringlist = strptrs + 4 * strnum;

  Image img;
  img.b.assign((size_t)stringlist, 0);
  std::vector<int32_t> lineAt;
  std::vector<int32_t> firstLine;
  for (const Dialog &d : s.dialogs) {
    // Taken before the lines are written; a dialogue without lines gets the offset where the next
    // string would go, with a line count of 0.
    firstLine.push_back(img.size());
    for (const Line &l : d.lines) {
      lineAt.push_back(img.size());
      WriteLine(img, l, language);
    }
  }
  while (img.b.size() % 4) img.b.push_back(0);

  // Written after the image is padded to a multiple of 4, so the size stored at offset 4 is final.
  img.put(0, kScriptId);
  img.put(4, img.size());
  img.put(8, dlghdr);
  img.put(12, dlgmdf);
  img.put(16, varinit);
  img.put(20, strptrs);
  img.put(24, stringlist);
  img.put(28, dialognum);
  img.put(32, modinum);
  img.put(36, strnum);
  img.put(40, (int32_t)s.actors.size());
  img.put(44, initnum);

  int32_t mod = 0;
  for (int32_t i = 0; i < dialognum; i++) {
    const Dialog &d = s.dialogs[i];
    size_t at = (size_t)(dlghdr + kDialogSize * i);
    img.put(at + 0, (int32_t)d.lines.size());
    img.put(at + 4, (int32_t)d.mods.size());
    img.put(at + 8, firstLine[i]);
    img.put(at + 12, firstLine[i]);
    // Must come before the loop below advances `mod`: it is the offset of this dialogue's first
    // pair, and its other pairs follow directly.
    img.put(at + 28, dlgmdf + kPairSize * mod);
    for (const Modifier &m : d.mods) {
      int32_t who = actor(m.actor, m.line), to = dialog(m.dialog, m.line);
      if (!m.when.empty()) {
        int32_t when = dialog(m.when, m.line);
        if (when < 0 || when > 32767) throw At(m.line, "a condition holds 0 to 32767");
        if (who > 65535) throw At(m.line, "a condition names actors 0 to 65535");
        // Bit 31 marks a condition, bits 16 to 30 hold the value and the low 16 bits the actor:
        // actor 1 if 2 gives 0x80020001. The limits above follow from these widths, and they also
        // rule out "none" (-1) as a condition.
        who = (int32_t)(0x80000000u | (uint32_t)when << 16 | (uint32_t)who);
      }
      size_t m8 = (size_t)(dlgmdf + kPairSize * mod++);
      img.put(m8, who);
      img.put(m8 + 4, to);
    }
  }
  for (int32_t i = 0; i < initnum; i++) {
    const Init &in = s.inits[i];
    size_t at = (size_t)(varinit + kPairSize * i);
    img.put(at, in.raw ? in.varid : actor(in.actor, in.line));
    img.put(at + 4, in.raw ? in.value : dialog(in.dialog, in.line));
  }
  // One offset per line from the image's start, running through all dialogues in source order.
  for (int32_t i = 0; i < strnum; i++) img.put((size_t)(strptrs + 4 * i), lineAt[i]);
  return img.b;
}

void write_resource_body(ChunkWriter &w, const std::vector<uint8_t> &image, int32_t version) {
  w.i32(version);
  if (version == 9990125) return;
  w.begin("SCRE").i32((int32_t)image.size());
  // An empty image still gets its chunk with a count of 0; only the raw write is skipped, as
  // data() of an empty vector may be null.
  if (!image.empty()) w.raw(image.data(), image.size());
  w.end();
}

}  // namespace dlgc
