// Every message code is defined in GAME/core/gamemsg.h: a scan of the game's
// sources (GAME/ and the fixture kit in tests/support/) for codes written
// anywhere else.
//
// The rule, line by line with comments removed, outside gamemsg.h/.cpp:
//  1. No four-character value: a VKFourCC("....") call, a multi-character
//     literal 'ABCD', characters shifted into a code ('A' << 24 or
//     'A' | 'B' << 8 ...), or a hex
//     literal of eight digits whose four bytes all spell upper-case letters,
//     digits or spaces. Four-character ids that are not messages are listed
//     below with the file that may hold them: the render systems' class ids
//     and the dialogue script's chunk id.
//  2. No name of the kit's prefix defined: a constexpr, enum or #define of
//     a TRMSG_, TRSONR_, TRCHRG_ or TRCOLI_ name, or of a kMsg... name.
//  3. No bare number as the code of a send: VKBrick::Message with a literal
//     first argument.
//  4. No bare number compared with the code inside a message handler (a
//     function taking "(VKBrick *..., int32_t code, float *...)", or the
//     player's ZuvoMessage): "code == 12", "code != 12", "case 12:".
// Codes that come from data (a level's message trigger, a dialogue script)
// are values, not definitions, and pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {
namespace gamemsg_scan_test {

namespace {

namespace fs = std::filesystem;

struct Allowed {
  const char *file;  // relative to the source root
  const char *id;    // the four characters
};
// Four-character ids that are not message codes.
const Allowed kNotMessages[] = {
    {"GAME/dialog/textmodel.cpp", "D3D8"},  // render-system class ids
    {"GAME/dialog/textmodel.cpp", "PS2R"},
    {"GAME/dialog/textmodel.cpp", "GLID"},
    {"GAME/dialog/dlgscript.h", "SCRE"},    // the dialogue script's chunk id
    {"GAME/maps/radarmap.h", "GRMP"},       // the map-info resource's class id
    {"GAME/levels/hangingwater/jxenemygriff.cpp", "HANG"},  // a sound voice's user id
};

bool IsAllowed(const std::string &file, const std::string &id) {
  for (const Allowed &a : kNotMessages)
    if (file == a.file && id == a.id) return true;
  return false;
}

// The line without its // comment and with the text of string literals
// blanked (a VKFourCC argument is read before this).
std::string Code(const std::string &line, bool &inBlock) {
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (inBlock) {
      if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') inBlock = false, i++;
      continue;
    }
    if (inString) {
      if (c == '\\') i++;
      else if (c == '"') inString = false, out += c;
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      inBlock = true;
      i++;
      continue;
    }
    if (c == '"') inString = true;
    out += c;
  }
  return out;
}

bool SpellsCode(uint32_t v) {
  for (int i = 0; i < 4; i++) {
    char c = (char)(v >> (8 * i));
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
  }
  return true;
}

std::string Spelled(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; i--) s += (char)(v >> (8 * i));
  return s;
}

// The findings of one file's text, "file:line: what".
std::vector<std::string> Scan(const std::string &file, std::istream &in) {
  static const std::regex fourcc(R"(VKFourCC\s*\(\s*"([^"]*)\")");
  static const std::regex multichar(R"('([^'\\]{4})')");
  static const std::regex shifted(R"('.'\s*<<\s*24)");
  static const std::regex shiftedLow(R"('.'\s*<<\s*8\b)");
  static const std::regex onechar(R"('([^'\\])')");
  static const std::regex hex(R"(\b0[xX]([0-9a-fA-F]{8})\b)");
  static const std::regex defined(
      R"((constexpr|#define|enum)\b.*\b(TRMSG_\w+|TRSONR_\w+|TRCHRG_\w+|TRCOLI_\w+|kMsg\w*)\s*(=|\s\S))");
  static const std::regex enumMember(R"(^\s*(TRMSG_\w+|TRSONR_\w+|TRCHRG_\w+|TRCOLI_\w+|kMsg\w*)\s*=)");
  static const std::regex send(R"(Message\s*\(\s*(-?[0-9]|0[xX]))");
  static const std::regex handler(R"(\(\s*(VKBrick|TRActor)\s*\*\s*\w*\s*,\s*int32_t\s+code\s*,\s*float\s*\*)");
  static const std::regex compared(R"(\bcode\s*[!=]=\s*-?[0-9]|\bcase\s+-?[0-9]+\s*:)");
  std::vector<std::string> found;
  std::string line;
  bool inBlock = false, inHandler = false;
  for (int n = 1; std::getline(in, line); n++) {
    const std::string where = file + ":" + std::to_string(n) + ": ";
    // VKFourCC arguments are read from the line without its comment but
    // with its strings; every other check reads the code only.
    std::string raw = line.substr(0, line.find("//"));
    for (std::sregex_iterator m(raw.begin(), raw.end(), fourcc), e; m != e; ++m)
      if (!IsAllowed(file, (*m)[1])) found.push_back(where + "VKFourCC(\"" + (*m)[1].str() + "\")");
    std::string code = Code(line, inBlock);
    for (std::sregex_iterator m(code.begin(), code.end(), multichar), e; m != e; ++m)
      found.push_back(where + "literal '" + (*m)[1].str() + "'");
    if (std::regex_search(code, shifted) || std::regex_search(code, shiftedLow)) {
      std::string chars;
      for (std::sregex_iterator m(code.begin(), code.end(), onechar), e; m != e; ++m) chars += (*m)[1].str();
      if (!IsAllowed(file, chars)) found.push_back(where + "characters shifted into a code '" + chars + "'");
    }
    for (std::sregex_iterator m(code.begin(), code.end(), hex), e; m != e; ++m) {
      uint32_t v = (uint32_t)std::stoul((*m)[1].str(), nullptr, 16);
      if (SpellsCode(v) && !IsAllowed(file, Spelled(v)))
        found.push_back(where + "0x" + (*m)[1].str() + " spells '" + Spelled(v) + "'");
    }
    if (std::regex_search(code, defined) || std::regex_search(code, enumMember))
      found.push_back(where + "a code name defined: " + line);
    if (std::regex_search(code, send)) found.push_back(where + "a bare number sent: " + line);
    if (std::regex_search(code, handler) || code.find("::ZuvoMessage(") != std::string::npos) inHandler = true;
    if (inHandler && std::regex_search(code, compared))
      found.push_back(where + "a bare number as a code: " + line);
    if (inHandler && !line.empty() && line[0] == '}') inHandler = false;
  }
  return found;
}

std::vector<std::string> ScanText(const std::string &file, const std::string &text) {
  std::istringstream in(text);
  return Scan(file, in);
}

TEST(GameMsgScan, NoMessageCodeOutsideTheKit) {
  const fs::path root = testutil::source_dir();
  std::vector<std::string> found;
  int files = 0;
  for (const char *dir : {"GAME", "tests/support"})
    for (const auto &e : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (rel == "GAME/core/gamemsg.h" || rel == "GAME/core/gamemsg.cpp") continue;
      std::ifstream in(e.path());
      for (std::string &f : Scan(rel, in)) found.push_back(f);
      files++;
    }
  EXPECT_GT(files, 100);
  std::string all;
  for (const std::string &f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << all;
}

// The scan itself: each form of a stray code is caught, the listed ids and
// codes from data pass.
TEST(GameMsgScan, CatchesEachForm) {
  struct Case {
    const char *file, *text;
    size_t findings;
  } cases[] = {
      {"GAME/x.cpp", "int c = VKFourCC(\"DAMG\");\n", 1},
      {"GAME/x.cpp", "int c = 'DAMG';\n", 1},
      {"GAME/x.cpp", "constexpr int32_t kDamage = 0x44414D47;\n", 1},
      {"GAME/x.cpp", "constexpr int32_t C = ('C' << 24) | ('U' << 16);\n", 1},
      {"GAME/x.cpp", "constexpr int32_t C = (int32_t)('C' | 'U' << 8 | 'R' << 16 | 'R' << 24);\n", 1},
      {"GAME/maps/radarmap.h", "constexpr int32_t C = (int32_t)('G' | 'R' << 8 | 'M' << 16 | 'P' << 24);\n", 0},
      {"GAME/x.h", "constexpr int32_t TRMSG_NEW = 40;\n", 1},
      {"GAME/x.h", "enum : int32_t {\n  TRMSG_NEW = 40,\n};\n", 1},
      {"GAME/x.cpp", "constexpr int32_t kMsgCarry = 23;\n", 1},
      {"GAME/x.cpp", "  target->Message(33, &strength);\n", 1},
      {"GAME/x.cpp", "int32_t H(VKBrick *b, int32_t code, float *args) {\n  if (code == 32) return 0;\n"
                     "  switch (code) {\n    case 12:\n      return 0;\n  }\n}\n",
       2},
      // Not codes: comments, strings, other hex values, counters outside a
      // handler, the listed ids, codes read from data.
      {"GAME/x.cpp", "  x = 1;  // 'DAMG' 0x44414D47 Message(3, w)\n", 0},
      {"GAME/x.cpp", "  Trace(\"'SONR' and 0x44414D47\");\n", 0},
      {"GAME/x.cpp", "  m.YRot(a - 0x40000000u); int s = 0x38FF0055;\n", 0},
      {"GAME/x.cpp", "  switch (n) {\n    case 12:\n      break;\n  }\n", 0},
      {"GAME/dialog/textmodel.cpp", "  if (cls == VKFourCC(\"PS2R\")) {}\n", 0},
      {"GAME/dialog/dlgscript.h", "constexpr int32_t DLG_SCRIPT_ID = 0x53435245;\n", 0},
      {"GAME/x.cpp", "  receiver->Message(t.m_msg, args);\n", 0},
  };
  for (const Case &c : cases) {
    std::vector<std::string> f = ScanText(c.file, c.text);
    std::string all;
    for (const std::string &s : f) all += s + "\n";
    EXPECT_EQ(f.size(), c.findings) << c.text << all;
  }
}

}  // namespace

}  // namespace gamemsg_scan_test
}  // namespace
