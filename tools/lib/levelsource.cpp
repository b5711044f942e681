#include "tools/lib/levelsource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "VK/vkmath.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/dlgcompiler.h"
#include "tools/lib/geom.h"
#include "tools/lib/levelassets.h"
#include "tools/lib/levelchunks.h"
#include "tools/lib/lightbake.h"
#include "tools/lib/mappicwriter.h"
#include "tools/lib/radarmapwriter.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/texgen.h"
#include "tools/lib/templatewriter.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"
#include "VK/vkact.h"
#include "VK/vkbase.h"
#include "VK/vkbrick.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "VK/vkprop.h"
#include "VK/vktilemap.h"
#include "platform/io/hostfile.h"

namespace {

using namespace levelsrc;
using tools::Mat34;
using tools::V3;
using tools::operator*;
using tools::operator-;
using std::runtime_error;

// An error that already names its source and line.
struct SourceError : runtime_error {
  using runtime_error::runtime_error;
};

constexpr float kDegree = VK_PI / 180.0f;

Words SplitWords(const std::string &line) {
  Words words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      i++;
    } else if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw runtime_error("unterminated string");
      words.push_back(line.substr(i, end - i + 1));  // keeps the quotes
      i = end + 1;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

void NeedWords(const Words &w, size_t min, size_t max) {
  if (w.size() < min || w.size() > max) throw runtime_error("wrong number of words for '" + Shown(w[0]) + "'");
}

// --- the engine's limits ---------------------------------------------------------

// An object id as the engine takes it in a record: 1 to VK_OBJ_NUM - 1.
int32_t RecordId(const std::string &w) {
  int32_t id = Int(w);
  if (id < 1 || id >= VK_OBJ_NUM)
    throw runtime_error("object ids run from 1 to " + std::to_string(VK_OBJ_NUM - 1) + ", not " + Shown(w));
  return id;
}

// A chunk or resource class id: four characters the engine's reader takes
// for an id (printable ASCII).
void NeedChunkId(const std::string &w, const char *what) {
  if (w.size() != 4 || !VKFile::CorrectChunkID((int)ChunkWriter::fourcc(w.c_str())))
    throw runtime_error(std::string(what) + " is four printable ASCII characters, not " + Shown(w));
}

// The most pictures (and depth pictures) a map export file takes: 64 of each
// make a file of 94 MiB.
constexpr int kMaxMapExportPictures = 64;

// A file of the disc: its name as the program's disc name rules take it.
void NeedDiscName(const std::string &logical) {
  try {
    DiscWriter("").path_of(logical);
  } catch (const std::invalid_argument &) {
    throw runtime_error("the program's disc name rules refuse the file name " + Shown(logical) +
                        " (too long, leaving the disc folder, or with a zero byte)");
  }
}

// The most a message tells of itself: the words it echoes are cut short
// already (Shown); this holds any other text it carries to one line too.
constexpr size_t kMessageMost = 1024;

// A message made safe to print on one line: control bytes (a zero byte
// would end it early) written as \xNN escapes, as Shown writes them (the
// backslashes of escapes already made stay as they are), and cut after
// kMessageMost characters.
std::string OneLine(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (out.size() >= kMessageMost) return out + "...";
    if (c < 0x20 || c == 0x7F)
      out += plat::printable(std::string(1, (char)c));
    else
      out += (char)c;
  }
  return out;
}

// What a person is told of an exception: the message, or for the library's
// own failures what they mean.
std::string Reason(const std::exception &e) {
  if (dynamic_cast<const std::bad_alloc *>(&e)) return "not enough memory to compile it";
  if (dynamic_cast<const std::length_error *>(&e)) return "too large to compile";
  return OneLine(e.what());
}

// --- the program's classes -------------------------------------------------------

// The classes and properties a level names are those of the program's own
// registry (the compiler is linked with the program): a record of a class
// the program does not know or makes nothing of, or a property its class
// does not have, would be skipped when the level loads, and a value of
// another form than the property reads would stop the load.
enum class Kind { Brick, Act, Prim };

const char *FamilyName(Kind kind) { return kind == Kind::Brick ? "brick" : kind == Kind::Act ? "act" : "primitive"; }

// The words of a description that write a property, by the form its kind
// reads; "" for a kind that no word writes. (The kinds derived from these
// read as they do, but for the list with its absolute flag.)
std::string WordsFor(VKProperty *v) {
  if (dynamic_cast<VKPropIntWord *>(v) || dynamic_cast<VKPropSet *>(v) || dynamic_cast<VKPropFlags *>(v))
    return "int id";
  if (dynamic_cast<VKPropReal *>(v) || dynamic_cast<VKPropAngle *>(v)) return "real";
  if (dynamic_cast<VKPropText *>(v)) return "text";
  if (dynamic_cast<VKPropIDList *>(v) || dynamic_cast<VKPropIntArray *>(v)) return "ints";
  if (dynamic_cast<VKPropAbsVectList *>(v)) return "";
  if (dynamic_cast<VKPropVectList *>(v)) return "vects ring";
  if (dynamic_cast<VKPropVect *>(v)) return "vect";
  if (dynamic_cast<VKPropBox *>(v)) return "box";
  if (dynamic_cast<VKPropColor *>(v)) return "color";
  if (dynamic_cast<VKPropColorList *>(v)) return "";  // the baked vertex colours only
  if (dynamic_cast<VKPropMatrix *>(v)) return "matrix at look onmesh";
  if (dynamic_cast<VKPropResourceList *>(v)) return "resources";
  if (dynamic_cast<VKPropResource *>(v)) return "resource";
  return "";
}

// A hexadecimal number: a bit pattern, which 'int' writes as it is.
bool Hexadecimal(const std::string &w) {
  size_t sign = !w.empty() && (w[0] == '-' || w[0] == '+') ? 1 : 0;
  return w.size() > sign + 2 && w[sign] == '0' && (w[sign + 1] == 'x' || w[sign + 1] == 'X');
}

// A class of the program that records name, with one object made by its
// factory as the loader makes it (a template; a primitive itself): the
// property objects of that object are what a record's values load into,
// and their kinds tell the forms they read (a class may register a field
// under another kind than the field's own).
struct ProgramClass {
  Kind kind = Kind::Brick;
  VKBaseFactory *factory = nullptr;
  VKBaseProps *props = nullptr;  // bricks and acts
  VKPrim *prim = nullptr;        // primitives

  ProgramClass() = default;
  ProgramClass(const ProgramClass &) = delete;
  ProgramClass &operator=(const ProgramClass &) = delete;
  ~ProgramClass() {
    if (kind == Kind::Brick && props)
      static_cast<VKBrickFactory *>(factory)->DeleteProps(static_cast<VKBrickProps *>(props));
    else if (kind == Kind::Act && props)
      static_cast<VKActFactory *>(factory)->DeleteProps(static_cast<VKActProps *>(props));
    delete prim;
  }

  // The object's property that `info` describes; null when the class has
  // no such property.
  VKProperty *Property(VKPropInfo *info) const {
    if (!info || !VKPropInChain(factory->GetPropList(), info)) return nullptr;
    return prim ? prim->GetProperty(info) : props->GetProperty(info);
  }

  // Refuses a property that a record of the class does not have, or a value
  // of another form than the property reads. A real takes an 'int' written
  // in hexadecimal too: the bit pattern of the float (the one way to write
  // a value that is not a finite number).
  void NeedProperty(const std::string &cls, const std::string &name, const std::string &word,
                    const Words &values) const {
    const std::string full = Shown(cls + "." + name);
    VKPropInfo *info = vkObjWizard.FindPropInfo(cls.c_str(), name.c_str(), 0);
    if (!info) throw runtime_error("unknown property '" + full + "'");
    VKProperty *property = Property(info);
    if (!property) throw runtime_error("a " + std::string(factory->GetClassName()) + " has no property '" + full + "'");
    const std::string takes = WordsFor(property);
    std::istringstream list(takes);
    std::vector<std::string> accepted;
    for (std::string w; list >> w;) accepted.push_back(w);
    if (std::find(accepted.begin(), accepted.end(), word) != accepted.end()) return;
    if (takes == "real" && word == "int" && values.size() == 1 && Hexadecimal(values[0])) return;
    const std::string kindName = property->GetFactory()->GetClassName();
    if (accepted.empty())
      throw runtime_error("'" + full + "' is a " + kindName + ", which a level description does not write");
    std::string either;
    for (size_t i = 0; i < accepted.size(); i++)
      either += (i == 0 ? "" : i + 1 == accepted.size() ? " or " : ", ") + ("'" + accepted[i] + "'");
    throw runtime_error("'" + full + "' is a " + kindName + ": it is written as " + either + ", not '" + Shown(word) +
                        "'");
  }
};

// The classes a compilation has met, by family and name.
class ProgramClasses {
 public:
  // The class of a record; refuses a name the program does not know and a
  // class of which it makes nothing (its records would be lost).
  const ProgramClass &Of(Kind kind, const std::string &cls) {
    auto at = m_Classes.find({kind, cls});
    if (at != m_Classes.end()) return *at->second;
    vkObjWizard.Load();  // once: numbers the classes and builds their property lists
    auto c = std::make_unique<ProgramClass>();
    c->kind = kind;
    if (kind == Kind::Brick) {
      VKBrickFactory *f = vkObjWizard.FindBrickFactory(cls.c_str());
      c->factory = f;
      if (f) c->props = f->CreateProps();
    } else if (kind == Kind::Act) {
      VKActFactory *f = vkObjWizard.FindActFactory(cls.c_str());
      c->factory = f;
      if (f) c->props = f->CreateProps();
    } else {
      VKPrimFactory *f = vkObjWizard.FindPrimFactory(cls.c_str());
      c->factory = f;
      if (f) c->prim = f->Create();
    }
    if (!c->factory) throw runtime_error(std::string("unknown ") + FamilyName(kind) + " class '" + Shown(cls) + "'");
    if (!c->props && !c->prim)
      throw runtime_error(std::string("the program makes no object of the ") + FamilyName(kind) + " class '" +
                          Shown(cls) + "'");
    return *m_Classes.emplace(std::make_pair(kind, cls), std::move(c)).first->second;
  }

 private:
  std::map<std::pair<Kind, std::string>, std::unique_ptr<ProgramClass>> m_Classes;
};

// --- the level being compiled ----------------------------------------------------

struct PropRec {
  std::string cls, name, kind;
  Words values;
  std::vector<uint8_t> bytes;
};

struct Rec {
  Kind kind = Kind::Brick;
  std::string chunk;  // bricks: "BRTR", "SCRT" or "CHBR"
  std::string cls;
  const ProgramClass *program = nullptr;  // the program's class
  int32_t id = 0;
  std::vector<PropRec> props;
  std::vector<std::unique_ptr<Rec>> body;
  bool propsOpen = true;
  Rec *parent = nullptr;
  Mat34 local;  // from "VKBrick.mtx"
  std::string where;

  const PropRec *Find(const std::string &c, const std::string &n) const {
    for (const PropRec &p : props)
      if (p.cls == c && p.name == n) return &p;
    return nullptr;
  }
  Mat34 World() const {
    Mat34 m = local;
    for (const Rec *r = parent; r; r = r->parent)
      if (r->kind == Kind::Brick) m = m * r->local;
    return m;
  }
};

struct ResRec {
  std::string cls, name, sub;
  uint32_t flags = ResourceWriter::kCreate;
  std::vector<uint8_t> body;
  std::string mesh;  // a generated mesh whose body is written at the end
};

struct HeadItem {
  bool resources = false;
  std::vector<uint8_t> chunk;
  std::vector<ResRec> records;
};

struct Tile {
  std::array<float, 3> origin, block;
  std::array<int32_t, 3> dims;
  int32_t entries, version;
  std::vector<std::vector<int32_t>> lists;
  std::string where;  // of its 'tilemap' line
};

struct Reference {
  std::string cls, name, where;
};

struct Level {
  std::string name, where;
  std::vector<HeadItem> head;
  std::unique_ptr<Tile> tile;
  std::vector<std::unique_ptr<Rec>> trees;
  std::vector<Rec *> open;
  std::map<std::string, MeshSpec> meshes;
  std::set<std::pair<std::string, std::string>> defined;
  std::vector<Reference> refs;
  std::vector<std::string> banks;
  std::map<int32_t, std::string> ids;  // object ids of the records made, and where
  std::map<std::string, size_t> materialTextures;  // each material's number of textures
};

// The classes of resources whose references the compiler checks.
bool Checked(const std::string &cls) {
  static const std::set<std::string> kChecked = {"GTEX", "GMAT", "GMDL", "SKEL", "GSQD",
                                                 "GMOA", "CMOA", "GLOD", "GSFX", "MREG"};
  return kChecked.count(cls) > 0;
}

std::vector<float> Numbers(const Words &v, size_t from = 0) {
  std::vector<float> out;
  for (size_t i = from; i < v.size(); i++) out.push_back(Real(v[i]));
  return out;
}

// The value of a property kind: its stored bytes, and the matrix it makes
// for the matrix kinds.
std::vector<uint8_t> PropValue(const std::string &kind, const Words &v, Mat34 *matrix, bool &isMatrix) {
  ChunkWriter w;
  VKClassTable none;
  TemplateWriter t(w, none);
  isMatrix = false;
  auto count = [&](size_t n) {
    if (v.size() != n) throw runtime_error("'" + kind + "' takes " + std::to_string(n) + " values");
  };
  auto setMatrix = [&](const Mat34 &m) {
    t.matrix(m.Rows());
    if (matrix) *matrix = m;
    isMatrix = true;
  };
  if (kind == "int" || kind == "id") {
    count(1);
    t.i32(Int(v[0]));
  } else if (kind == "real") {
    count(1);
    t.real(Real(v[0]));
  } else if (kind == "text") {
    count(1);
    t.text(Text(v[0]));
  } else if (kind == "ints") {
    std::vector<int32_t> list;
    for (const auto &x : v) list.push_back(Int(x));
    t.ints(list);
  } else if (kind == "vect") {
    count(3);
    t.vect(Real(v[0]), Real(v[1]), Real(v[2]));
  } else if (kind == "vects") {
    if (v.empty() || v.size() % 3) throw runtime_error("'vects' takes three numbers a point");
    std::vector<TemplateWriter::Vec3> pts;
    for (size_t i = 0; i < v.size(); i += 3) pts.push_back({Real(v[i]), Real(v[i + 1]), Real(v[i + 2])});
    t.vects(pts);
  } else if (kind == "ring") {
    if (v.size() != 6 && v.size() != 7) throw runtime_error("'ring' takes CX CY CZ RX RZ N [HEIGHT]");
    std::vector<float> n = Numbers(v);
    int32_t points = Int(v[5]);
    if (points < 3 || points > 1024) throw runtime_error("a ring has 3 to 1024 points");
    float rise = v.size() == 7 ? n[6] : 0.0f;
    std::vector<TemplateWriter::Vec3> pts;
    for (int32_t i = 0; i < points; i++) {
      float a = 2 * VK_PI * (float)i / (float)points;
      pts.push_back({n[0] + n[3] * std::cos(a), n[1] + rise * std::sin(2 * a), n[2] + n[4] * std::sin(a)});
    }
    t.vects(pts);
  } else if (kind == "box") {
    count(6);
    std::vector<float> n = Numbers(v);
    t.box(n[0], n[1], n[2], n[3], n[4], n[5]);
  } else if (kind == "color") {
    count(3);
    t.color(Real(v[0]), Real(v[1]), Real(v[2]));
  } else if (kind == "resource") {
    count(3);
    NeedChunkId(v[0], "a resource class id");
    t.resource(v[0], Text(v[1]), Text(v[2]));
  } else if (kind == "resources") {
    if (v.size() % 3) throw runtime_error("'resources' takes CLASS \"NAME\" \"SUBNAME\" per entry");
    std::vector<std::array<std::string, 3>> refs;
    for (size_t i = 0; i < v.size(); i += 3) {
      NeedChunkId(v[i], "a resource class id");
      refs.push_back({v[i], Text(v[i + 1]), Text(v[i + 2])});
    }
    t.resources(refs);
  } else if (kind == "matrix") {
    count(12);
    std::vector<float> n = Numbers(v);
    Mat34 m;
    m.x = {n[0], n[1], n[2]};
    m.y = {n[3], n[4], n[5]};
    m.z = {n[6], n[7], n[8]};
    m.t = {n[9], n[10], n[11]};
    setMatrix(m);
  } else if (kind == "at") {
    if (v.size() != 3 && v.size() != 6 && v.size() != 7) throw runtime_error("'at' takes X Y Z [RX RY RZ [SCALE]]");
    std::vector<float> n = Numbers(v);
    Mat34 m = v.size() >= 6 ? tools::Rotation(n[3] * kDegree, n[4] * kDegree, n[5] * kDegree) : Mat34{};
    if (v.size() == 7) {
      m.x = m.x * n[6];
      m.y = m.y * n[6];
      m.z = m.z * n[6];
    }
    m.t = {n[0], n[1], n[2]};
    setMatrix(m);
  } else if (kind == "look") {
    count(6);
    std::vector<float> n = Numbers(v);
    V3 eye{n[0], n[1], n[2]}, target{n[3], n[4], n[5]};
    if (tools::Length(target - eye) == 0) throw runtime_error("'look' needs a target away from the eye");
    setMatrix(tools::LookAt(eye, target));
  } else {
    throw runtime_error("unknown property kind '" + Shown(kind) + "'");
  }
  return w.bytes();
}

class Compiler {
 public:
  std::vector<CompiledLevel> levels;
  std::vector<CompiledFile> discFiles;  // made in the first pass

  Compiler(const DataFolder &data, std::map<std::string, BankDef> &banks, std::vector<std::string> &bankOrder,
           bool banksPass, std::vector<std::string> *findings = nullptr)
      : m_Data(data), m_Banks(banks), m_BankOrder(bankOrder), m_BanksPass(banksPass), m_Findings(findings) {}

  // Compiles a source; `name` prefixes its error messages.
  void Source(const std::string &name, const std::string &text) {
    if (m_Depth > 16) throw runtime_error("files include each other too deeply");
    m_Depth++;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto where = [&] { return (name.empty() ? "" : name + ": ") + "line " + std::to_string(number); };
    try {
      while (std::getline(in, line)) {
        number++;
        m_Where = where();
        Words w = SplitWords(line);
        if (w.empty() || w[0][0] == '#') continue;
        Line(w);
      }
    } catch (const SourceError &) {
      throw;
    } catch (const std::exception &e) {
      throw SourceError(where() + ": " + Reason(e));
    }
    m_Depth--;
  }

  // Ends the last level and the last block.
  void End(const std::string &name) {
    m_Where = (name.empty() ? "" : name + ": ") + "the end";
    try {
      if (m_Bank || m_SkipBank) throw runtime_error("a sound bank is not closed with 'end'");
      Finish();
    } catch (const SourceError &) {
      throw;
    } catch (const std::exception &e) {
      throw SourceError(m_Where + ": " + Reason(e));
    }
  }

 private:
  const DataFolder &m_Data;
  ProgramClasses m_Classes;
  std::map<std::string, BankDef> &m_Banks;
  std::vector<std::string> &m_BankOrder;
  bool m_BanksPass;
  std::vector<std::string> *m_Findings;  // the disc check's findings, when asked for
  std::set<std::string> m_Said;          // and those said already
  int m_Depth = 0;
  std::string m_Where;
  std::unique_ptr<Level> m_Level;
  BankDef *m_Bank = nullptr;  // the bank being defined (first pass)
  bool m_SkipBank = false;    // inside a bank block (second pass)
  // The lines of each level so far (for 'level NAME like OTHER'), with
  // where they were written.
  std::map<std::string, std::vector<std::pair<std::string, Words>>> m_LevelLines;

  void Line(const Words &w) {
    const std::string &cmd = w[0];
    if (cmd == "include") {
      NeedWords(w, 2, 2);
      std::string file = Text(w[1]);
      Source(Shown(file), m_Data.Read(file));
      return;
    }
    if (m_Bank || m_SkipBank) {
      BankLine(w);
      return;
    }
    if (cmd == "soundbank" || cmd == "musicbank") {
      NeedWords(w, 2, 2);
      if (m_Level && !m_Level->open.empty()) throw runtime_error("a sound bank opens only outside trees");
      if (!m_BanksPass) {
        m_SkipBank = true;
        return;
      }
      const std::string &name = w[1];
      if (name.empty() || name.size() > 50 || name.find_first_of(" ./\\") != std::string::npos)
        throw runtime_error("a bank name has 1 to 50 characters and no blank, dot or slash");
      if (m_Banks.count(name)) throw runtime_error("the sound bank " + Shown(name) + " is defined twice");
      NeedDiscName("sfx/" + name + ".sab");
      BankDef &b = m_Banks[name];
      b.name = name;
      b.music = cmd == "musicbank";
      m_BankOrder.push_back(name);
      m_Bank = &b;
      return;
    }
    if (cmd == "discfile") {
      // discfile "NAME" bytes N [seed S]: a file of the disc of N bytes made
      // by a fixed generator (outside levels, like the sound banks).
      NeedWords(w, 4, 6);
      if (m_Level && !m_Level->open.empty()) throw runtime_error("a disc file is made only outside trees");
      if (!m_BanksPass) return;
      if (w[2] != "bytes") throw runtime_error("'discfile' takes \"NAME\" bytes N [seed S]");
      int32_t size = Int(w[3]), seed = 1;
      if (w.size() > 4) {
        if (w.size() != 6 || w[4] != "seed") throw runtime_error("'discfile' takes \"NAME\" bytes N [seed S]");
        seed = Int(w[5]);
      }
      if (size < 1 || size > (1 << 24)) throw runtime_error("a disc file has 1 to 16777216 bytes");
      std::string name = Text(w[1]);
      if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.')
        throw runtime_error("a disc file is named without folders");
      NeedDiscName(name);
      std::vector<uint8_t> bytes((size_t)size);
      uint32_t x = (uint32_t)seed * 2654435761u + 1u;
      for (uint8_t &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (uint8_t)(x >> 24);
      }
      discFiles.push_back({name, std::move(bytes)});
      return;
    }
    if (cmd == "mapexport") {
      if (m_Level && !m_Level->open.empty()) throw runtime_error("a map export file is made only outside trees");
      if (m_BanksPass) MapExport(w);
      return;
    }
    if (m_BanksPass) return;
    if (cmd == "level") {
      NeedWords(w, 2, 4);
      if (w.size() > 2 && (w.size() != 4 || w[2] != "like"))
        throw runtime_error("'level' is 'level NAME [like OTHER]'");
      Finish();
      for (const CompiledLevel &l : levels)
        if (l.name == w[1]) throw runtime_error("the level " + Shown(w[1]) + " is defined twice");
      NeedDiscName(w[1] + ".vke");
      m_Level = std::make_unique<Level>();
      m_Level->name = w[1];
      m_Level->where = m_Where;
      if (w.size() == 4) {
        auto it = m_LevelLines.find(w[3]);
        if (it == m_LevelLines.end()) throw runtime_error("the level " + Shown(w[3]) + " is not defined before");
        // The other level's lines again, each reported where it was written.
        const std::vector<std::pair<std::string, Words>> lines = it->second;
        const std::string here = m_Where;
        for (const auto &[where, words] : lines) {
          m_Where = where;
          Line(words);
        }
        m_Where = here;
      }
      return;
    }
    if (!m_Level) throw runtime_error("'" + Shown(cmd) + "' before the first 'level'");
    m_LevelLines[m_Level->name].emplace_back(m_Where, w);
    Level &l = *m_Level;
    if (cmd != "block" && l.tile) WriteTile(l);
    if (cmd == "general") {
      NeedWords(w, 1, 3);
      ChunkWriter c;
      levelchunks::general(c, w.size() > 1 ? Int(w[1]) : levelchunks::kGeneralVersion, w.size() > 2 ? Int(w[2]) : 0);
      Chunk(l, c);
    } else if (cmd == "worlddim") {
      NeedWords(w, 10, 11);
      ChunkWriter c;
      levelchunks::world_dim(c, {Real(w[1]), Real(w[2]), Real(w[3])}, {Real(w[4]), Real(w[5]), Real(w[6])},
                             {Int(w[7]), Int(w[8]), Int(w[9])},
                             w.size() > 10 ? Int(w[10]) : levelchunks::kWorldDimVersion);
      Chunk(l, c);
    } else if (cmd == "tilemap") {
      NeedWords(w, 10, 12);
      l.tile = std::make_unique<Tile>();
      l.tile->where = m_Where;
      l.tile->origin = {Real(w[1]), Real(w[2]), Real(w[3])};
      l.tile->block = {Real(w[4]), Real(w[5]), Real(w[6])};
      l.tile->dims = {Int(w[7]), Int(w[8]), Int(w[9])};
      int64_t blocks = 1;
      for (int32_t d : l.tile->dims) blocks *= d < 1 ? 0 : d;
      if (blocks < 1 || blocks > (1 << 20)) throw runtime_error("a tile map has 1 to 1,048,576 blocks");
      l.tile->entries = w.size() > 10 ? Int(w[10]) : -1;  // -1: the number of ids listed
      if (w.size() > 10 && l.tile->entries < 0) throw runtime_error("a tile map's entry count is not negative");
      l.tile->version = w.size() > 11 ? Int(w[11]) : levelchunks::kTileMapVersion;
    } else if (cmd == "block") {
      if (!l.tile) throw runtime_error("'block' needs a 'tilemap' before it");
      if (w.size() < 4) throw runtime_error("'block' needs X Y Z");
      const auto &d = l.tile->dims;
      int32_t x = Int(w[1]), y = Int(w[2]), z = Int(w[3]);
      if (x < 0 || y < 0 || z < 0 || x >= d[0] || y >= d[1] || z >= d[2])
        throw runtime_error("block outside the tile map");
      size_t i = ((size_t)x * d[1] + y) * d[2] + z;
      if (l.tile->lists.size() <= i) l.tile->lists.resize(i + 1);
      for (size_t k = 4; k < w.size(); k++) {
        int32_t id = Int(w[k]);
        if (id == 0) throw runtime_error("0 ends a block list; it is no template id");
        l.tile->lists[i].push_back(id);
      }
    } else if (cmd == "renderprops") {
      NeedWords(w, 4, 5);
      if (w[1].size() != 4) throw runtime_error("a render class id has four characters");
      char id[5] = {w[1][0], w[1][1], w[1][2], w[1][3], 0};
      ChunkWriter c;
      levelchunks::render_props(c, id, Int(w[2]), Int(w[3]), w.size() > 4 ? Int(w[4]) : levelchunks::kRenderPropsVersion);
      Chunk(l, c);
    } else if (cmd == "loadingscreen") {
      NeedWords(w, 2, 3);
      std::string t = Text(w[1]);
      int32_t size = w.size() > 2 ? Int(w[2]) : (int32_t)t.size();
      // The program takes a picture whose size fits the chunk and skips any other.
      if (size < 0 || (size_t)size > t.size())
        throw runtime_error("a loading screen's size is 0 to the " + std::to_string(t.size()) +
                            " bytes of its picture, not " + Shown(w[2]));
      ChunkWriter c;
      levelchunks::loading_screen(c, std::vector<uint8_t>(t.begin(), t.end()), size);
      Chunk(l, c);
    } else if (cmd == "chunk") {
      NeedWords(w, 2, 2);
      NeedChunkId(w[1], "a chunk id");
      ChunkWriter c;
      c.begin(w[1]).end();
      Chunk(l, c);
    } else if (cmd == "supplied") {
      NeedWords(w, 3, 3);
      l.defined.insert({w[1], Text(w[2])});
    } else if (cmd == "resource") {
      Resource(l, w);
    } else if (cmd == "mappicture") {
      Record(l, "TIFF", w, MapPictureBody(w));
    } else if (cmd == "texture") {
      Record(l, "GTEX", w, TextureBodyBytes(w, m_Data));
    } else if (cmd == "material") {
      std::vector<std::string> textures;
      std::vector<uint8_t> body = MaterialBodyBytes(w, textures);
      for (const std::string &t : textures) l.refs.push_back({"GTEX", t, m_Where});
      l.materialTextures[w[1]] = textures.size();
      Record(l, "GMAT", w, body);
    } else if (cmd == "mesh") {
      MeshSpec spec = ParseMesh(w, m_Data);
      if (!spec.material.empty()) l.refs.push_back({"GMAT", spec.material, m_Where});
      ResRec &r = Record(l, "GMDL", w, {});
      r.mesh = w[1];
      l.meshes[w[1]] = std::move(spec);
    } else if (cmd == "skeleton") {
      Record(l, "SKEL", w, SkeletonBodyBytes(w));
    } else if (cmd == "sequence") {
      Record(l, "GSQD", w, SequenceBodyBytes(w));
    } else if (cmd == "morph") {
      if (w.size() < 4) throw runtime_error("'morph' is 'morph NAME sway|swim|pulse|flap MESH phases N amplitude A'");
      auto it = l.meshes.find(w[3]);
      if (it == l.meshes.end()) throw runtime_error("the mesh " + Shown(w[3]) + " is not made in this level before the morph");
      std::vector<uint8_t> body = MorphBodyBytes(w, it->second.mesh);
      for (size_t i = 4; i + 1 < w.size(); i++)
        if (w[i] == "sequence") l.refs.push_back({"GSQD", w[i + 1], m_Where});
      Record(l, "GMOA", w, body);
    } else if (cmd == "compmorph") {
      if (w.size() < 4) throw runtime_error("'compmorph' is 'compmorph NAME swell MESH keys \"L0 L1 ..\" amplitude A'");
      auto it = l.meshes.find(w[3]);
      if (it == l.meshes.end()) throw runtime_error("the mesh " + Shown(w[3]) + " is not made in this level before the morph");
      std::vector<uint8_t> body = CompMorphBodyBytes(w, it->second.mesh);
      for (size_t i = 4; i + 1 < w.size(); i++)
        if (w[i] == "sequence") l.refs.push_back({"GSQD", w[i + 1], m_Where});
      Record(l, "CMOA", w, body);
    } else if (cmd == "regions") {
      NeedWords(w, 3, 3);
      auto it = l.meshes.find(w[2]);
      if (it == l.meshes.end())
        throw runtime_error("the mesh " + Shown(w[2]) + " is not made in this level before its regions");
      l.refs.push_back({"GMDL", w[2], m_Where});
      Record(l, "MREG", w, RegionsBodyBytes(w[2], it->second.mesh));
    } else if (cmd == "lod") {
      std::vector<std::string> meshes;
      std::vector<uint8_t> body = LodBodyBytes(w, meshes);
      for (const std::string &m : meshes) l.refs.push_back({"GMDL", m, m_Where});
      Record(l, "GLOD", w, body);
    } else if (cmd == "sfx") {
      Sfx(l, w);
    } else if (cmd == "script") {
      Script(l, w);
    } else if (cmd == "radarmap") {
      RadarMap(l, w);
    } else if (cmd == "world" || cmd == "screen") {
      NeedWords(w, 3, 3);
      if (!l.open.empty()) throw runtime_error("a tree opens only at the top level");
      auto r = NewRec(Kind::Brick, cmd == "world" ? "BRTR" : "SCRT", w[1], RecordId(w[2]), nullptr);
      l.open.push_back(r.get());
      l.trees.push_back(std::move(r));
    } else if (cmd == "child" || cmd == "act" || cmd == "prim") {
      NeedWords(w, cmd == "prim" ? 2 : 3, cmd == "prim" ? 2 : 3);
      if (l.open.empty() || l.open.back()->kind != Kind::Brick)
        throw runtime_error("'" + cmd + "' needs an open brick");
      if ((int)l.open.size() >= kMaxRecordDepth)
        throw runtime_error("records nest at most " + std::to_string(kMaxRecordDepth) +
                            " deep: the program reads at most " + std::to_string(VKChunkInfoAllocator::kDefaultCount) +
                            " nested chunks");
      int32_t id = cmd == "prim" ? 0 : RecordId(w[2]);
      Rec *parent = l.open.back();
      parent->propsOpen = false;
      Kind kind = cmd == "child" ? Kind::Brick : (cmd == "act" ? Kind::Act : Kind::Prim);
      auto r = NewRec(kind, cmd == "child" ? "CHBR" : "", w[1], id, parent);
      l.open.push_back(r.get());
      parent->body.push_back(std::move(r));
    } else if (cmd == "flags") {
      NeedWords(w, 2, 2);
      Rec &r = Props(l, "flags");
      const char *cls = r.kind == Kind::Brick ? "VKBrick" : (r.kind == Kind::Act ? "VKAct" : "VKPrim");
      AddProp(r, cls, "m_nFlags", "int", {w[1]});
    } else if (cmd == "prop") {
      if (w.size() < 3) throw runtime_error("'prop' needs CLASS.NAME and a kind");
      Rec &r = Props(l, "prop");
      size_t dot = w[1].find('.');
      if (dot == std::string::npos) throw runtime_error("a property is named CLASS.NAME");
      AddProp(r, w[1].substr(0, dot), w[1].substr(dot + 1), w[2], Words(w.begin() + 3, w.end()));
    } else if (cmd == "end") {
      NeedWords(w, 1, 1);
      if (l.open.empty()) throw runtime_error("'end' without an open record");
      l.open.pop_back();
    } else {
      throw runtime_error("unknown word '" + Shown(cmd) + "'");
    }
  }

  void BankLine(const Words &w) {
    if (w[0] == "end") {
      NeedWords(w, 1, 1);
      if (m_Bank && m_Bank->sounds.empty()) throw runtime_error("the sound bank " + m_Bank->name + " holds no sound");
      m_Bank = nullptr;
      m_SkipBank = false;
      return;
    }
    if (!m_Bank) return;
    if (m_Bank->music && w.size() > 1) NeedDiscName("sfx/" + w[1] + ".str");
    AddSound(*m_Bank, w, m_Data);
  }

  std::unique_ptr<Rec> NewRec(Kind kind, const std::string &chunk, const std::string &cls, int32_t id, Rec *parent) {
    // The program keeps one template per object id: a second record of an
    // id would silently take the first one's place.
    if (id != 0) {
      auto [at, added] = m_Level->ids.emplace(id, m_Where);
      if (!added) throw runtime_error("object id " + std::to_string(id) + " is taken already (" + at->second + ")");
    }
    auto r = std::make_unique<Rec>();
    r->kind = kind;
    r->chunk = chunk;
    r->cls = cls;
    r->program = &m_Classes.Of(kind, cls);
    r->id = id;
    r->parent = parent;
    r->where = m_Where;
    return r;
  }

  static Rec &Props(Level &l, const char *what) {
    if (l.open.empty() || !l.open.back()->propsOpen)
      throw runtime_error(std::string("'") + what + "' needs a record whose properties are open");
    return *l.open.back();
  }

  // The height of a mesh of the level (as made, at the origin) under (x, z).
  float GroundHeight(const std::string &mesh, float x, float z) {
    auto it = m_Level->meshes.find(mesh);
    if (it == m_Level->meshes.end()) throw runtime_error("the mesh " + Shown(mesh) + " is not made in this level");
    float y = 0;
    if (!it->second.mesh.HeightAt(x, z, y))
      throw runtime_error("the mesh " + Shown(mesh) + " has nothing under " + std::to_string(x) + " " + std::to_string(z));
    return y;
  }

  void AddProp(Rec &r, const std::string &cls, const std::string &name, const std::string &kind, const Words &values) {
    if (kind == "onmesh") {
      // A placement on the ground: 'at' with the mesh's height under the point.
      if (values.size() != 3 && values.size() != 6 && values.size() != 7)
        throw runtime_error("'onmesh' takes MESH X Z [RX RY RZ [SCALE]]");
      Words at = {values[1], std::to_string(GroundHeight(values[0], Real(values[1]), Real(values[2]))), values[2]};
      at.insert(at.end(), values.begin() + 3, values.end());
      AddProp(r, cls, name, "at", at);
      return;
    }
    PropRec p{cls, name, kind, values, {}};
    bool isMatrix = false;
    Mat34 m;
    p.bytes = PropValue(kind, values, &m, isMatrix);
    if (kind == "resource" && Checked(values[0])) m_Level->refs.push_back({values[0], Text(values[1]), m_Where});
    if (kind == "resources")
      for (size_t i = 0; i + 2 < values.size(); i += 3)
        if (Checked(values[i])) m_Level->refs.push_back({values[i], Text(values[i + 1]), m_Where});
    if (cls == "VKBrick" && name == "mtx") {
      if (!isMatrix) throw runtime_error("a brick's matrix is given as 'matrix', 'at' or 'look'");
      r.local = m;
    }
    r.program->NeedProperty(cls, name, kind, values);
    r.props.push_back(std::move(p));
  }

  static void Chunk(Level &l, const ChunkWriter &c) {
    HeadItem item;
    item.chunk = c.bytes();
    l.head.push_back(std::move(item));
  }

  // A resource record: into the resource chunk that the lines before it
  // opened, or a new one.
  ResRec &Record(Level &l, const std::string &cls, const Words &w, std::vector<uint8_t> body) {
    const std::string &name = w[1];
    if (!l.defined.insert({cls, name}).second)
      throw runtime_error("the level has a " + cls + " resource named " + Shown(name) + " already");
    if (l.head.empty() || !l.head.back().resources) {
      HeadItem item;
      item.resources = true;
      l.head.push_back(std::move(item));
    }
    ResRec r;
    r.cls = cls;
    r.name = name;
    r.body = std::move(body);
    l.head.back().records.push_back(std::move(r));
    return l.head.back().records.back();
  }

  // mappicture NAME camera XX XY XZ YX YY YZ ZX ZY ZZ PX PY PZ fov DEG near N far F
  static std::vector<uint8_t> MapPictureBody(const Words &w) {
    const char *use = "'mappicture' takes NAME camera (9 axis numbers) (3 position numbers) fov DEG near N far F";
    if (w.size() != 21 || w[2] != "camera" || w[15] != "fov" || w[17] != "near" || w[19] != "far")
      throw runtime_error(use);
    tools::MapCamera cam;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) cam.axes[r][c] = Real(w[3 + (size_t)(r * 3 + c)]);
    for (int c = 0; c < 3; c++) cam.pos[c] = Real(w[12 + (size_t)c]);
    cam.fovDegrees = Real(w[16]);
    cam.nearPlane = Real(w[18]);
    cam.farPlane = Real(w[20]);
    // The map shows the picture through a camera with these planes and this
    // field of view.
    if (!(cam.fovDegrees > 0 && cam.fovDegrees < 180))
      throw runtime_error("a map camera's field of view is above 0 and below 180 degrees, not " + Shown(w[16]));
    if (!(cam.nearPlane > 0 && cam.nearPlane < cam.farPlane))
      throw runtime_error("a map camera's near plane is above 0 and before its far plane, not near " + Shown(w[18]) +
                          " far " + Shown(w[20]));
    ChunkWriter c;
    tools::WriteMapPicture(c, cam, {}, false);
    return c.bytes();
  }

  // mapexport "NAME" [picture "PNG"].. [depth "PNG"]..: the map's export file
  // TERKEP/NAME of 640 x 480 pictures (colours of the PNG files) and depth
  // pictures (each pixel's red, green and blue bytes as the high, middle and
  // low byte of its depth).
  void MapExport(const Words &w) {
    if (w.size() < 2) throw runtime_error("'mapexport' needs a file name");
    std::string name = Text(w[1]);
    if (name.empty() || name.size() > 108 || name.find_first_of("/\\:") != std::string::npos ||
        name.find("..") != std::string::npos)
      throw runtime_error("a map export file is named without folders, in at most 108 characters");
    NeedDiscName("terkep/" + name);
    // The words first: nothing is read of a line that is wrong.
    size_t counts[2] = {0, 0};
    for (size_t i = 2; i < w.size(); i += 2) {
      if (i + 1 >= w.size() || (w[i] != "picture" && w[i] != "depth"))
        throw runtime_error("'mapexport' takes \"NAME\" [picture \"PNG\"].. [depth \"PNG\"]..");
      bool depth = w[i] == "depth";
      if (!depth && counts[1]) throw runtime_error("the pictures of a map export file come before its depths");
      if (++counts[depth ? 1 : 0] > (size_t)kMaxMapExportPictures)
        throw runtime_error("a map export file holds at most " + std::to_string(kMaxMapExportPictures) +
                            " pictures and " + std::to_string(kMaxMapExportPictures) + " depth pictures");
    }
    std::vector<std::vector<uint8_t>> pictures, depths;
    for (size_t i = 2; i < w.size(); i += 2) {
      bool depth = w[i] == "depth";
      tools::Image img = tools::LoadPng(m_Data.Path(Text(w[i + 1])));
      if (img.width != tools::kMapPicW || img.height != tools::kMapPicH)
        throw runtime_error("a map picture is 640 x 480 pixels");
      auto byte = [&](int x, int y, int c) { return (int)img.at(x, y)[c]; };
      if (depth)
        depths.push_back(tools::MapDepth(
            [&](int x, int y) { return (uint32_t)(byte(x, y, 0) << 16 | byte(x, y, 1) << 8 | byte(x, y, 2)); }));
      else
        pictures.push_back(
            tools::MapPicture([&](int x, int y) { return std::array<int, 3>{byte(x, y, 0), byte(x, y, 1), byte(x, y, 2)}; }));
    }
    discFiles.push_back({"terkep/" + name, tools::MapExportFile(pictures, depths)});
  }

  void Resource(Level &l, const Words &w) {
    if (w.size() < 3) throw runtime_error("'resource' needs a class and a name");
    NeedChunkId(w[1], "a resource class id");
    std::string sub, text;
    bool hasText = false;
    uint32_t flags = ResourceWriter::kCreate;
    for (size_t i = 3; i < w.size(); i++) {
      if (w[i] == "sub" && i + 1 < w.size()) {
        sub = w[++i];
      } else if (w[i] == "lang" && i + 1 < w.size()) {
        flags |= ResourceWriter::language(Int(w[++i]));
      } else if (w[i] == "nocreate") {
        flags &= ~(uint32_t)ResourceWriter::kCreate;
      } else if (w[i] == "text" && i + 1 < w.size()) {
        text = Text(w[++i]);
        hasText = true;
      } else {
        throw runtime_error("unknown resource word '" + Shown(w[i]) + "'");
      }
    }
    std::vector<uint8_t> body;
    if (hasText) {
      ChunkWriter c;
      c.i32(1).str(text);
      body = c.bytes();
    }
    if (l.head.empty() || !l.head.back().resources) {
      HeadItem item;
      item.resources = true;
      l.head.push_back(std::move(item));
    }
    l.defined.insert({w[1], w[2]});
    ResRec r;
    r.cls = w[1];
    r.name = w[2];
    r.sub = sub;
    r.flags = flags;
    r.body = std::move(body);
    l.head.back().records.push_back(std::move(r));
  }

  // A dialogue source of the data folder compiled into one "GSCR" record
  // per language it has texts for; a source with texts of language 0 only
  // gives one record for every language.
  void Script(Level &l, const Words &w) {
    if (w.size() != 3 || !Quoted(w[2])) throw runtime_error("'script' is 'script NAME \"FILE\"'");
    const std::string file = Text(w[2]), source = m_Data.Read(file);
    std::vector<std::pair<int, std::vector<uint8_t>>> bodies;
    try {
      for (int lang : dlgc::languages(source)) {
        ChunkWriter c;
        dlgc::write_resource_body(c, dlgc::compile(source, lang));
        bodies.push_back({lang, c.bytes()});
      }
    } catch (const std::runtime_error &e) {
      throw runtime_error(Shown(file) + ": " + e.what());
    }
    const bool every = bodies.size() == 1;
    for (size_t i = 0; i < bodies.size(); i++) {
      // The first record declares the name; the others follow it in its chunk.
      ResRec &r = i == 0 ? Record(l, "GSCR", w, std::move(bodies[i].second))
                         : l.head.back().records.emplace_back(
                               ResRec{"GSCR", w[1], "", ResourceWriter::kCreate, std::move(bodies[i].second), ""});
      if (!every) r.flags |= ResourceWriter::language(bodies[i].first);
    }
  }

  // A radar map resource ("GRMP"): the words after the name make the
  // map-info block (tools/lib/radarmapwriter.h); "version N" writes another
  // version word.
  void RadarMap(Level &l, const Words &w) {
    if (w.size() < 3) throw runtime_error("'radarmap' needs a name and its map");
    int32_t version = radarmap::kVersion;
    std::vector<std::string> rest;
    for (size_t i = 2; i < w.size(); i++) {
      if (w[i] == "version" && i + 1 < w.size())
        version = Int(w[++i]);
      else
        rest.push_back(w[i]);
    }
    ChunkWriter c;
    radarmap::write_body(c, radarmap::block_bytes(radarmap::parse(rest, 0)), version);
    Record(l, "GRMP", w, c.bytes());
  }

  void Sfx(Level &l, const Words &w) {
    if (w.size() != 4) throw runtime_error("'sfx' is 'sfx NAME BANK SOUND'");
    auto bank = m_Banks.find(w[2]);
    if (bank == m_Banks.end()) throw runtime_error("no sound bank is named " + Shown(w[2]));
    int32_t fx = bank->second.Object(w[3]);
    if (fx < 0) throw runtime_error("the sound bank " + Shown(w[2]) + " has no sound " + Shown(w[3]));
    auto at = std::find(l.banks.begin(), l.banks.end(), w[2]);
    int32_t index = (int32_t)(at - l.banks.begin());
    if (at == l.banks.end()) l.banks.push_back(w[2]);
    Record(l, "GSFX", w, SfxBodyBytes(index, fx, 0));
  }

  static void WriteTile(Level &l) {
    Tile &t = *l.tile;
    int64_t listed = 0;
    for (const auto &list : t.lists) listed += (int64_t)list.size();
    int32_t entries = t.entries < 0 ? (int32_t)listed : t.entries;
    // The program gives a tile map storage for its entry count (and the ids
    // listed), but never more than the old chunk version's count unless the
    // file holds that many ids.
    const int64_t most = std::max<int64_t>(listed, VKTileMap::kOldEntries);
    if (t.entries >= 0 && (t.entries < listed || t.entries > most))
      throw SourceError(t.where + ": a tile map's entry count is " + std::to_string(listed) + " (the ids listed) to " +
                        std::to_string(most) + ", not " + std::to_string(t.entries));
    ChunkWriter c;
    levelchunks::tile_map(c, t.origin, t.block, t.dims, t.lists, entries, t.version);
    Chunk(l, c);
    l.tile.reset();
  }

  // --- the end of a level ----------------------------------------------------------

  static void Walk(Rec &r, const std::function<void(Rec &)> &f) {
    f(r);
    for (auto &c : r.body) Walk(*c, f);
  }

  static float PropReal(const Rec &r, const char *cls, const char *name, float fallback) {
    const PropRec *p = r.Find(cls, name);
    return p && !p->values.empty() ? Real(p->values[0]) : fallback;
  }
  static int32_t PropInt(const Rec &r, const char *cls, const char *name, int32_t fallback) {
    const PropRec *p = r.Find(cls, name);
    return p && !p->values.empty() ? Int(p->values[0]) : fallback;
  }

  static tools::BakeLight LightOf(const Rec &r) {
    tools::BakeLight b;
    b.type = PropInt(r, "VKLight", "m_LightType", 0);
    b.red = (float)PropInt(r, "VKLight", "m_Red", 128);
    b.green = (float)PropInt(r, "VKLight", "m_Green", 128);
    b.blue = (float)PropInt(r, "VKLight", "m_Blue", 128);
    b.startRange = PropReal(r, "VKLight", "m_StartRange", 0);
    b.endRange = PropReal(r, "VKLight", "m_EndRange", 0);
    b.hotSpot = PropReal(r, "VKLight", "m_HotSpot", 0);
    b.fallOff = PropReal(r, "VKLight", "m_FallOff", 0);
    b.group = PropInt(r, "VKLight", "m_Group", 1);
    b.world = r.World();
    return b;
  }

  std::vector<tools::BakeLight> Lights(Level &l) {
    std::vector<tools::BakeLight> lights;
    for (auto &tree : l.trees)
      Walk(*tree, [&](Rec &r) {
        if (r.kind == Kind::Brick && r.cls == "VKLight") lights.push_back(LightOf(r));
      });
    return lights;
  }

  // Only lights that light every place alike are baked into a mesh's own
  // vertex colours: the mesh may be placed anywhere.
  static std::vector<tools::BakeLight> EvenLights(const std::vector<tools::BakeLight> &lights) {
    std::vector<tools::BakeLight> even;
    for (const tools::BakeLight &b : lights)
      if (b.type == tools::kBakeDirectional || (b.type == tools::kBakeAmbient && b.endRange == 0)) even.push_back(b);
    return even;
  }

  // --- the disc check -------------------------------------------------------------
  // What the program takes but a player would see wrong: a model that takes
  // static light and gets its colour from nowhere (drawn black), a biting
  // creature whose mouth can never meet the player, a skeleton posed by two
  // acts (the later one undoes the other's pose every frame), a light that
  // lights no model. Models and lights are judged where the level places
  // them.

  // The brightest component (0..128) that the lights of `mask` give a
  // vertex of the mesh.
  static float Brightest(const tools::GenMesh &m, const std::vector<tools::BakeLight> &lights, int32_t mask) {
    float most = 0;
    for (const V3 &c : tools::BakeVertexLight(m.pos, m.norm, lights, mask))
      for (float x : c) most = std::max(most, x);
    return most;
  }

  static const Rec *FirstChild(const Rec *r) {
    if (r)
      for (const auto &c : r->body)
        if (c->kind == Kind::Brick) return c.get();
    return nullptr;
  }

  static std::string Hex(int32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%X", (unsigned)v);
    return s;
  }

  void Check(Level &l, std::vector<std::string> &out) {
    // A colour component under this (of 128) shows as black.
    constexpr float kSeen = 4;
    // The groups of the player's body spheres (its sensors), and what the
    // player attacks with: its body spheres and its charge (DolphCtrl).
    constexpr int32_t kPlayerSenses = 0x210, kPlayerAttacks = 0x85031B | 0x80000;
    auto say = [&](const Rec &r, const std::string &what) {
      // A level made like another repeats that one's lines: said once.
      if (m_Said.insert(r.where + what).second) out.push_back(r.where + ": " + what + " (level " + l.name + ")");
    };
    std::map<int32_t, const Rec *> byId;
    std::vector<const Rec *> bricks, acts, lightRecs;
    for (auto &tree : l.trees)
      Walk(*tree, [&](Rec &r) {
        if (r.id) byId[r.id] = &r;
        if (r.kind == Kind::Act) acts.push_back(&r);
        if (r.kind == Kind::Brick) bricks.push_back(&r);
        if (r.kind == Kind::Brick && r.cls == "VKLight") lightRecs.push_back(&r);
      });
    std::vector<tools::BakeLight> lights, full;
    for (const Rec *r : lightRecs) {
      lights.push_back(LightOf(*r));
      // Whether a light reaches a model is judged at its full colour: a
      // light may be dark at the start and flash or glow later.
      full.push_back(lights.back());
      full.back().red = full.back().green = full.back().blue = 255;
    }
    const std::vector<tools::BakeLight> even = EvenLights(lights);
    std::vector<bool> reaches(lights.size(), false);
    // Models whose colours an act writes as the level runs: a reward's
    // colouring (QVColorize on the model), the panel's lamp (JXCpanel's
    // "switchon"), the continue scene's back (the first child of
    // PGameOver's continue camera).
    std::set<int32_t> painted;
    for (const Rec *a : acts) {
      if (a->cls == "QVColorize" && a->parent) painted.insert(a->parent->id);
      if (a->cls == "JXCpanel") painted.insert(PropInt(*a, "JXCpanel", "switchon", 0));
      if (a->cls == "PGameOver") {
        auto camera = byId.find(PropInt(*a, "PGameOver", "m_ContinueCamera", 0));
        if (const Rec *back = camera == byId.end() ? nullptr : FirstChild(camera->second)) painted.insert(back->id);
      }
    }

    // Models: a colour from their mesh, their baked light, their material or
    // a light at draw time.
    for (const Rec *r : bricks) {
      const PropRec *mesh = r->Find("VKModel", "m_3dModelID");
      if (!mesh || mesh->values.size() != 3 || mesh->values[0] != "GMDL") continue;
      auto spec = l.meshes.find(Text(mesh->values[1]));
      if (spec == l.meshes.end()) continue;  // not made here: nothing to judge it by
      const int32_t rs = PropInt(*r, "VKModel", "m_RenderSetting", 0x80862);
      if (!(rs & 0x800)) continue;  // without static light it shows its texture as it is
      const int32_t sl = PropInt(*r, "VKModel", "m_StaticLights", 0);
      const int32_t dl = PropInt(*r, "VKModel", "m_DynamicLights", 1);
      tools::GenMesh made = spec->second.mesh;
      if (made.norm.size() != made.pos.size()) made.SmoothNormals();
      tools::GenMesh placed = made;
      placed.Transform(r->World());
      auto material = l.materialTextures.find(spec->second.material);
      const PropRec *given = r->Find("VKModel", "m_StaticColors");
      bool coloured = painted.count(r->id) || (given && !given->values.empty()) ||
                      (material != l.materialTextures.end() && material->second == 0) ||
                      (spec->second.vertexLight && Brightest(made, even, spec->second.vertexLight) >= kSeen) ||
                      (sl && Brightest(placed, lights, sl) >= kSeen);
      for (size_t i = 0; i < lights.size(); i++) {
        const int32_t g = lights[i].group;
        bool baked = (g & sl) || ((g & spec->second.vertexLight) && (lights[i].type == tools::kBakeDirectional ||
                                                                     (lights[i].type == tools::kBakeAmbient &&
                                                                      lights[i].endRange == 0)));
        if (!baked && !(g & dl)) continue;
        if (Brightest(placed, {full[i]}, g) < kSeen) continue;
        reaches[i] = true;
        if (g & dl) coloured = true;
      }
      if (!coloured)
        say(*r, "model " + std::to_string(r->id) + " (mesh " + Shown(spec->first) +
                    ") takes static light (render flag 0x800) but has no colour source: no vertex colours, no "
                    "baked light and no light at draw time reach it, so it is drawn black");
    }
    // A light under a brick that the level does not make at its start (no
    // VKF_RESIDENT: a template that an act copies, such as a flying
    // laser's) has no place of its own to be judged at.
    auto placed = [](const Rec *r) {
      for (; r; r = r->parent) {
        const PropRec *f = r->kind == Kind::Brick ? r->Find("VKBrick", "m_nFlags") : nullptr;
        if (f && !f->values.empty() && !(Int(f->values[0]) & VKF_RESIDENT)) return false;
      }
      return true;
    };
    for (size_t i = 0; i < lights.size(); i++)
      if (!reaches[i] && placed(lightRecs[i]))
        say(*lightRecs[i], "light " + std::to_string(lightRecs[i]->id) + " (group " + std::to_string(lights[i].group) +
                               ") lights no model where it is placed");

    // Acts that pose a skeleton model every frame, and the model each poses.
    std::map<int32_t, std::vector<const Rec *>> posers;
    for (const Rec *a : acts) {
      const Rec *owner = a->parent, *model = nullptr;
      if (a->cls == "VKSkeletonAnim" || a->cls == "GrasshopperFoe") {
        model = owner;
      } else if (a->cls == "DelfinAnim") {
        auto it = byId.find(PropInt(*a, "DelfinAnim", "model", 0));
        model = it == byId.end() ? nullptr : it->second;
      } else if (a->cls == "DolphCtrl" || a->cls == "JQMurenaAct" || a->cls == "JQCrocodile" || a->cls == "Shark_1") {
        model = FirstChild(owner);
      }
      if (model && model->id) posers[model->id].push_back(a);
    }
    for (const auto &[id, list] : posers)
      if (list.size() > 1)
        say(*list[1], "the skeleton of model " + std::to_string(id) + " is posed by two acts, " + list[0]->cls + " " +
                          std::to_string(list[0]->id) + " and " + list[1]->cls + " " + std::to_string(list[1]->id) +
                          ": the later one undoes the other's pose every frame");

    // Biting creatures whose bite is their body's first primitive meeting the
    // player's body in the automatic collision, and that the player's attack
    // sends back the same way: the moray.
    for (const Rec *a : acts) {
      if (a->cls != "JQMurenaAct") continue;
      const Rec *body = FirstChild(a->parent);
      const Rec *mouth = nullptr;
      if (body)
        for (const auto &c : body->body)
          if (c->kind == Kind::Prim && !mouth) mouth = c.get();
      const std::string who = a->cls + " " + std::to_string(a->id);
      if (!mouth) {
        say(*a, who + " has no mouth: its body has no primitive");
        continue;
      }
      const int32_t flags = PropInt(*body, "VKBrick", "m_nFlags", 0);
      const int32_t attack = PropInt(*mouth, "VKPrim", "m_AttackGroup", 0);
      const int32_t sensor = PropInt(*mouth, "VKPrim", "m_SensorGroup", 0);
      if (!(flags & VKF_AUTOCOLLI))
        say(*body, who + ": its body " + std::to_string(body->id) + " (flags " + Hex(flags) +
                       ") takes no part in the automatic collision (flag 0x800), so it never bites");
      if (!(attack & kPlayerSenses & VKGAME_AUTOCOLLI_MASK))
        say(*mouth, who + ": its mouth's attack groups " + Hex(attack) + " meet none of the player's (" +
                        Hex(kPlayerSenses) + ") in the automatic collision, so it never bites");
      if (!(sensor & kPlayerAttacks & VKGAME_AUTOCOLLI_MASK))
        say(*mouth, who + ": its mouth's sensor groups " + Hex(sensor) +
                        " meet none of the player's attacks in the automatic collision, so nothing sends it back");
      if (PropInt(*mouth, "VKPrim", "m_Handler", 0) != a->id)
        say(*mouth, who + ": its mouth's primitive does not name the act as its handler, so its contacts reach "
                          "no act");
    }
  }

  // Baked colours into the model templates whose meshes the level makes.
  void BakeModels(Level &l, const std::vector<tools::BakeLight> &lights) {
    if (lights.empty()) return;
    for (auto &tree : l.trees)
      Walk(*tree, [&](Rec &r) {
        const PropRec *mesh = r.Find("VKModel", "m_3dModelID");
        if (r.kind != Kind::Brick || !mesh || mesh->values.size() != 3 || mesh->values[0] != "GMDL") return;
        int32_t mask = PropInt(r, "VKModel", "m_StaticLights", 0);
        int32_t rs = PropInt(r, "VKModel", "m_RenderSetting", 0x80862);
        auto spec = l.meshes.find(Text(mesh->values[1]));
        if (!mask || !(rs & 0x800) || spec == l.meshes.end() || r.Find("VKModel", "m_StaticColors")) return;
        Mat34 world = r.World();
        const tools::GenMesh &m = spec->second.mesh;
        tools::GenMesh placed = m;
        if (placed.norm.size() != placed.pos.size()) placed.SmoothNormals();
        placed.Transform(world);
        std::vector<V3> colours = tools::BakeVertexLight(placed.pos, placed.norm, lights, mask);
        ChunkWriter w;
        VKClassTable none;
        TemplateWriter t(w, none);
        std::vector<TemplateWriter::Vec3> stored;
        // Stored on the 0..255 scale that the reader halves (and truncates).
        for (const V3 &c : colours)
          stored.push_back({std::min(255.0f, (c[0] + 0.25f) / 0.502f), std::min(255.0f, (c[1] + 0.25f) / 0.502f),
                            std::min(255.0f, (c[2] + 0.25f) / 0.502f)});
        t.colors(stored);
        r.props.push_back(PropRec{"VKModel", "m_StaticColors", "colors", {}, w.bytes()});
      });
  }

  void Finish() {
    if (!m_Level) return;
    Level &l = *m_Level;
    if (!l.open.empty())
      throw runtime_error("level " + l.name + " ends with an open record: the " + Shown(l.open.back()->cls) + " opened at " +
                          l.open.back()->where + " has no 'end'");
    if (l.tile) WriteTile(l);
    for (const Reference &ref : l.refs)
      if (!l.defined.count({ref.cls, ref.name}))
        throw SourceError(ref.where + ": the level " + l.name + " has no " + ref.cls + " resource named " + Shown(ref.name));
    // The program loads no level without a world tree ("Brick Tree not
    // found."); of two, the last one is the world.
    Rec *world = nullptr;
    for (auto &t : l.trees)
      if (t->chunk == "BRTR") world = t.get();
    if (!world)
      throw SourceError(l.where + ": level " + l.name +
                        " has no world tree ('world CLASS ID'): the program loads no level without one");
    // The world names the banks of its effects.
    if (!l.banks.empty()) {
      try {
        world->program->NeedProperty("VKWorld", "m_SoundBankList", "text", {});
      } catch (const runtime_error &e) {
        throw SourceError(world->where + ": the level's effects play from sound banks that its world names: " +
                          e.what());
      }
      std::string list;
      for (const std::string &b : l.banks) list += (list.empty() ? "" : " ") + b;
      if (const PropRec *p = world->Find("VKWorld", "m_SoundBankList")) {
        if (Text(p->values[0]) != list)
          throw SourceError(world->where + ": the world's sound banks must be \"" + list + "\", the banks its effects use");
      } else {
        bool isMatrix;
        world->props.push_back(PropRec{"VKWorld", "m_SoundBankList", "text", {"\"" + list + "\""},
                                       PropValue("text", {"\"" + list + "\""}, nullptr, isMatrix)});
      }
    }
    std::vector<tools::BakeLight> lights = Lights(l);
    BakeModels(l, lights);
    if (m_Findings) Check(l, *m_Findings);
    ChunkWriter out;
    out.header("VKED", 2, 1, 12, 1);
    for (HeadItem &item : l.head) {
      if (!item.resources) {
        out.raw(item.chunk.data(), item.chunk.size());
        continue;
      }
      ResourceWriter res(out);
      res.begin();
      for (ResRec &r : item.records) {
        res.record(r.cls, r.name, r.sub, r.flags);
        if (!r.mesh.empty()) r.body = MeshBytes(l, r.mesh, lights);
        out.raw(r.body.data(), r.body.size());
        res.end_record();
      }
      res.end();
    }
    VKClassTable classes;
    ChunkWriter trees;
    TemplateWriter t(trees, classes);
    for (auto &tree : l.trees) Emit(t, *tree);
    classes.write(out);
    const auto &bytes = trees.bytes();
    out.raw(bytes.data(), bytes.size());
    levels.push_back({l.name, out.bytes()});
    m_Level.reset();
  }

  static std::vector<uint8_t> MeshBytes(Level &l, const std::string &name, const std::vector<tools::BakeLight> &lights) {
    const MeshSpec &spec = l.meshes.at(name);
    std::vector<V3> colours;
    if (spec.vertexLight) {
      tools::GenMesh m = spec.mesh;
      if (m.norm.size() != m.pos.size()) m.SmoothNormals();
      colours = tools::BakeVertexLight(m.pos, m.norm, EvenLights(lights), spec.vertexLight);
    }
    return MeshBodyBytes(spec, colours);
  }

  static void Emit(TemplateWriter &t, const Rec &r) {
    if (r.kind == Kind::Brick)
      t.brick(r.chunk, r.cls, r.id);
    else if (r.kind == Kind::Act)
      t.act(r.cls, r.id);
    else
      t.prim(r.cls);
    for (const PropRec &p : r.props) {
      t.prop(p.cls, p.name);
      t.writer().raw(p.bytes.data(), p.bytes.size());
    }
    if (!r.body.empty()) {
      t.body();
      for (const auto &c : r.body) Emit(t, *c);
    }
    t.end();
  }
};

// The program's registry (its class numbering, and the objects that
// factories make to show a class's properties) is one for the process:
// compilations in several threads take turns.
std::mutex &RegistryTurn() {
  static std::mutex turn;
  return turn;
}

std::vector<CompiledFile> Compile(const std::vector<std::pair<std::string, std::string>> &sources,
                                  const std::string &dir, std::vector<std::string> *findings = nullptr) {
  std::lock_guard<std::mutex> hold(RegistryTurn());
  DataFolder data{dir};
  std::map<std::string, BankDef> banks;
  std::vector<std::string> order;
  Compiler first(data, banks, order, true);
  for (const auto &[name, text] : sources) {
    first.Source(name, text);
    first.End(name);
  }
  std::vector<CompiledFile> files;
  for (const std::string &b : order)
    for (CompiledFile &f : BankFiles(banks.at(b))) files.push_back(std::move(f));
  for (CompiledFile &f : first.discFiles) files.push_back(std::move(f));
  Compiler second(data, banks, order, false, findings);
  for (const auto &[name, text] : sources) {
    second.Source(name, text);
    second.End(name);
  }
  std::set<std::string> names;
  for (const CompiledLevel &l : second.levels) {
    if (!names.insert(l.name).second) throw runtime_error("the level " + l.name + " is defined twice");
    files.push_back({l.name + ".vke", l.bytes});
  }
  // Every name has passed the disc name rules at its line; two names that
  // the rules lay in one place (long level names are shortened) would make
  // one file of two.
  std::map<std::string, std::string> places{{DiscWriter("").path_of("config.txt"), "config.txt"}};
  for (const CompiledFile &f : files) {
    auto [at, fresh] = places.emplace(DiscWriter("").path_of(f.name), f.name);
    if (at->second == f.name && !fresh) throw runtime_error("two files of the disc are named " + f.name);
    if (!fresh)
      throw runtime_error("the files " + at->second + " and " + f.name + " of the disc are both kept as " +
                          at->first.substr(1));
  }
  return files;
}

}  // namespace

std::vector<CompiledLevel> compile_levels(const std::string &text, const std::string &dir,
                                          std::vector<std::string> *findings) {
  std::vector<CompiledLevel> levels;
  for (CompiledFile &f : Compile({{"", text}}, dir, findings)) {
    if (f.name.size() < 4 || f.name.compare(f.name.size() - 4, 4, ".vke") != 0) continue;
    levels.push_back({f.name.substr(0, f.name.size() - 4), std::move(f.bytes)});
  }
  return levels;
}

std::vector<std::string> property_forms(const std::string &cls, const std::string &owner, const std::string &prop) {
  std::lock_guard<std::mutex> hold(RegistryTurn());
  static ProgramClasses classes;
  vkObjWizard.Load();
  VKPropInfo *info = vkObjWizard.FindPropInfo(owner.c_str(), prop.c_str(), 0);
  const Kind kind = vkObjWizard.FindActFactory(cls.c_str())     ? Kind::Act
                    : vkObjWizard.FindBrickFactory(cls.c_str()) ? Kind::Brick
                                                                : Kind::Prim;
  std::vector<std::string> forms;
  try {
    VKProperty *property = classes.Of(kind, cls).Property(info);
    if (!property) return forms;
    std::istringstream list(WordsFor(property));
    for (std::string w; list >> w;) forms.push_back(w);
  } catch (const runtime_error &) {  // a class the program does not know or makes nothing of
  }
  return forms;
}

std::vector<CompiledFile> compile_disc(const std::vector<std::pair<std::string, std::string>> &sources,
                                       const std::string &dir, std::vector<std::string> *findings) {
  return Compile(sources, dir, findings);
}

tools::GenMesh source_mesh(const std::string &text, const std::string &name, const std::string &dir) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Words w = SplitWords(line);
    if (w.size() >= 3 && w[0] == "mesh" && w[1] == name) return ParseMesh(w, DataFolder{dir}).mesh;
  }
  throw runtime_error("no mesh " + Shown(name) + " is made in the text");
}

std::vector<std::string> build_disc(const std::string &dataDir, const std::string &discDir,
                                    std::vector<std::string> *findings) {
  namespace fs = std::filesystem;
  // The sources are files of the data folder too: links among them lead
  // nowhere outside it.
  DataFolder data{dataDir};
  auto read = [&](const std::string &name) {
    return ReadSourceFile(data.Path(name), plat::printable((fs::path(dataDir) / name).string()));
  };
  std::string config = read("config.txt");
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code unused;
    if (it->path().extension() == ".lvl" && it->is_regular_file(unused))
      names.push_back(it->path().filename().string());
  }
  if (ec) throw runtime_error("cannot list " + plat::printable(dataDir) + ": " + ec.message());
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, std::string>> sources;
  for (const std::string &n : names) sources.emplace_back(n, read(n));
  std::vector<CompiledFile> files = compile_disc(sources, dataDir, findings);
  // Everything compiled, and every name is one the disc takes: now the disc.
  DiscWriter disc(discDir);
  std::vector<std::string> written;
  disc.config(config);
  written.push_back("config.txt");
  for (const CompiledFile &f : files) {
    disc.file(f.name, f.bytes);
    written.push_back(f.name);
  }
  return written;
}
