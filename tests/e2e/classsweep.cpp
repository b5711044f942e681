/*
 * Generates game levels from a table of classes, runs them and narrows a failed run down to the
 * classes behind it. The table is read into SweepClass records; a group of them becomes one level
 * text, with the class properties left as the table has them or swapped for hostile values, and
 * that text is put on a disc and run. When the run ends badly, the group is halved and run again
 * until single classes, or a group that fails only together, remain. The factory and property
 * lists of the linked game decide how a class is placed and which properties can be made hostile.
 * Apart from this, the game sources can be scanned as text for the class names they register.
 */
#include "e2e/classsweep.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "VK/vkobjwiz.h"
#include "tools/lib/levelsource.h"

namespace e2e {

namespace {

// Within a block ClassText itself takes $0 for the owner or the brick, $1 for the act, $2 and $3
// for an added model and its child, and $49 for the RefWrongClass target. The third class of a
// group has the ids 1100 to 1149.
constexpr int kBlock = 50;      // ids per class
// Lies above the fixed ids, 1 to 31, that SweepLevel gives the world, the camera, the player and
// the test senders.
constexpr int kFirstId = 1000;  // the first class's block
constexpr int kKeys = 320;      // keys of the chain skeletons (the dolphin's 319 and more)
constexpr float kDepth = -10;   // the height of the player and the classes, under water

// The '\r' is stripped too, so a table with CRLF line ends reads the same.
std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// $0 .. $49 replaced by the ids of the block from `base`, $X, $Y and $Z by
// the coordinates of the class's place.
std::string Ids(const std::string &line, int base, const float *at = nullptr) {
  // With base 1100, "$12" becomes 1112. A '$' before anything else is copied as it stands, and so
  // are $X, $Y and $Z when no place is given.
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    const char next = i + 1 < line.size() ? line[i + 1] : 0;
    if (line[i] == '$' && isdigit((unsigned char)next)) {
      // Digits are taken only while n is below kBlock, so n stays under 500 and cannot overflow.
      size_t j = i + 1;
      int n = 0;
      while (j < line.size() && isdigit((unsigned char)line[j]) && n < kBlock) n = n * 10 + (line[j++] - '0');
      out += std::to_string(base + n);
      // The loop's own i++ then lands on the first character after the number.
      i = j - 1;
    } else if (line[i] == '$' && at && (next == 'X' || next == 'Y' || next == 'Z')) {
      char b[32];
      snprintf(b, sizeof b, "%g", at[next - 'X']);
      out += b;
      i++;
    } else {
      out += line[i];
    }
  }
  return out;
}

// $N (N a number) in a block's line moved on by `by` ids.
std::string Shift(const std::string &line, int by) {
  // Works while the table is read; Ids resolves the result later. "$0" of a block used at 10
  // becomes "$10" here, and 1060 for a class whose base is 1050.
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '$' && i + 1 < line.size() && isdigit((unsigned char)line[i + 1])) {
      size_t j = i + 1;
      int n = 0;
      while (j < line.size() && isdigit((unsigned char)line[j])) n = n * 10 + (line[j++] - '0');
      out += "$" + std::to_string(n + by);
      i = j - 1;
    } else {
      out += line[i];
    }
  }
  return out;
}

// The null result matters: ClassText and GameClasses take a name without an act factory for a
// brick.
VKActFactory *ActFactory(const std::string &name) {
  for (VKActFactory *f = vkActFactoryList; f; f = f->next)
    if (name == f->GetClassName()) return f;
  return nullptr;
}

VKBrickFactory *BrickFactory(const std::string &name) {
  for (VKBrickFactory *f = vkBrickFactoryList; f; f = f->next)
    if (name == f->GetClassName()) return f;
  return nullptr;
}

// Newlines count as blanks, so the result can lie on a later line; a caller that means to stay on
// one line has to check for that.
size_t SkipBlanks(const std::string &s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
  return i;
}

// The identifier at i ("" when none starts there).
std::string Word(const std::string &s, size_t i) {
  // i may equal the size of s, which gives "", but must not exceed it, because substr throws then.
  size_t j = i;
  while (j < s.size() && (isalnum((unsigned char)s[j]) || s[j] == '_')) j++;
  return s.substr(i, j - i);
}

// A class counts as derived from itself, and a null factory derives from nothing. The limit of 64
// steps ends the walk even if the chain of bases loops.
bool DerivesFrom(VKBrickFactory *f, const char *base) {
  for (int n = 0; f && n < 64; f = f->GetBase(), n++)
    if (std::string(base) == f->GetClassName()) return true;
  return false;
}

// The names of a class's mesh and skeleton ("chain30", "dolphin", ...; the
// octopus wears the dolphin's skin).
std::string MeshName(const SweepClass &c) {
  return c.model == "chain" ? "chain" + std::to_string(c.bones) : c.model == "octopus" ? "dolphin" : c.model;
}
// Differs from the mesh name for the octopus alone: SweepLevel writes an octopus skeleton but no
// octopus mesh.
std::string SkelName(const SweepClass &c) {
  return c.model == "chain" ? "chain" + std::to_string(c.bones) : c.model;
}

// The sweep model's properties for a brick of class f.
std::string ModelProps(VKBrickFactory *f, const SweepClass &c, const std::string &indent) {
  // A skeleton model gets both lines, provided its base chain reaches VKModel, and a brick that is
  // no model gets an empty string.
  std::string s;
  if (DerivesFrom(f, "VKModel")) s += indent + "prop VKModel.m_3dModelID resource GMDL \"" + MeshName(c) + "\" \"\"\n";
  if (DerivesFrom(f, "VKSkeletonModel"))
    s += indent + "prop VKSkeletonModel.m_idSkel resource SKEL \"" + SkelName(c) + "\" \"\"\n";
  return s;
}

std::string Num(float v) {
  char b[32];
  snprintf(b, sizeof b, "%g", v);
  return b;
}

// The property name of a table or hostile prop line ("CLASS.NAME KIND ..."
// or "NAME KIND ...": NAME).
std::string PropName(const std::string &line) {
  // Cutting at the first space comes first, so that the dot of a value such as "real 0.5" is not
  // taken for the one between class and name.
  std::string name = line.substr(0, line.find(' '));
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// One class of a group: its bricks in the world, its props those of the
// table, with the hostile ones in place of those of the same name.
std::string ClassText(const SweepClass &c, int base, float x, float z, SweepHostile hostile) {
  // An act is written inside an owner brick, a brick class as a brick of its own; both stand at
  // the same place and use ids from base on. The inModel and afterAct lines count for acts only.
  const float place[3] = {x, kDepth, z};
  std::string s, props;
  const std::vector<std::string> bad = HostileProps(c, hostile);
  std::set<std::string> replaced;
  // Compared without the class prefix, so a table line is dropped whether or not it names its
  // class. No property is then set by both the table and the hostile list.
  for (const std::string &p : bad) replaced.insert(PropName(p));
  std::vector<std::string> lines;
  for (const std::string &p : c.props)
    if (!replaced.count(PropName(p))) lines.push_back(p);
  lines.insert(lines.end(), bad.begin(), bad.end());
  for (const std::string &p : lines) {
    std::istringstream in(p);
    std::string name;
    in >> name;
    std::string rest;
    std::getline(in, rest);
    // A bare "NAME int 3" becomes "prop CLASS.NAME int 3" with the class of the table. rest still
    // begins with the blank that followed the name, so none is added.
    props += "prop " + (name.find('.') == std::string::npos ? c.name + "." : "") + name + rest + "\n";
  }
  const std::string at = "prop VKBrick.mtx at " + Num(x) + " " + Num(kDepth) + " " + Num(z) + "\n";
  if (VKActFactory *af = ActFactory(c.name)) {
    // The owner named in the table goes before the one the act's factory asks for; a plain VKBrick
    // stands in when neither yields a factory.
    VKBrickFactory *of = c.owner.empty() ? af->GetOwner() : BrickFactory(c.owner);
    if (!of) of = BrickFactory("VKBrick");
    s += "  child " + std::string(of->GetClassName()) + " " + std::to_string(base) + "\n    flags 0x12\n    " + at;
    // Decides where the skeleton goes: a model owner wears the sweep model itself, any other owner
    // gets it as a child after the act.
    const bool model = DerivesFrom(of, "VKModel");
    if (model) s += ModelProps(of, c, "    ");
    for (const std::string &l : c.inOwner) s += "    " + Ids(l, base, place) + "\n";
    if (model)
      for (const std::string &l : c.inModel) s += "    " + Ids(l, base, place) + "\n";
    s += "    act " + c.name + " " + std::to_string(base + 1) + "\n      flags 0x2\n";
    // Split into lines again because each needs its own indentation and its $ numbers resolved.
    std::istringstream pl(props);
    for (std::string l; std::getline(pl, l);) s += "      " + Ids(l, base, place) + "\n";
    s += "    end\n";
    for (const std::string &l : c.afterAct) s += "    " + Ids(l, base, place) + "\n";
    if (!model) {
      VKBrickFactory *skel = BrickFactory("VKSkeletonModel");
      s += "    child VKSkeletonModel " + std::to_string(base + 2) + "\n      flags 0x12\n" +
           ModelProps(skel, c, "      ");
      for (const std::string &l : c.inModel) s += "      " + Ids(l, base, place) + "\n";
      s += "      child VKBrick " + std::to_string(base + 3) + "\n        flags 0x12\n      end\n    end\n";
    }
    s += "  end\n";
  } else {
    // A name without any factory still goes into the level, just without model properties.
    VKBrickFactory *bf = BrickFactory(c.name);
    s += "  child " + c.name + " " + std::to_string(base) + "\n    flags 0x12\n    " + at;
    if (bf) s += ModelProps(bf, c, "    ");
    for (const std::string &l : c.inOwner) s += "    " + Ids(l, base, place) + "\n";
    std::istringstream pl(props);
    for (std::string l; std::getline(pl, l);) s += "    " + Ids(l, base, place) + "\n";
    s += "  end\n";
  }
  // These stand beside the class's brick as children of the world, but draw their ids from the
  // same block.
  for (const std::string &w : c.world) s += "  " + Ids(w, base, place) + "\n";
  // The target of the "$49" that HostileProps writes: an id that exists but belongs to a plain
  // brick.
  if (hostile == SweepHostile::RefWrongClass)
    s += "  child VKBrick " + std::to_string(base + kBlock - 1) + "\n    flags 0x12\n  end\n";
  return s;
}

// The classes of the game layer whose properties the hostile modes set:
// the class and its bases up to the engine's.
std::set<std::string> GameClasses(const std::string &name) {
  // The walk goes on past engine classes and merely leaves out names starting with "VK". An
  // unknown class gives an empty set, and so no hostile properties.
  std::set<std::string> out;
  VKBaseFactory *f = ActFactory(name);
  if (!f) f = BrickFactory(name);
  for (int n = 0; f && n < 64; f = f->GetBaseFactory(), n++) {
    const std::string cls = f->GetClassName();
    if (cls.compare(0, 2, "VK") != 0) out.insert(cls);
  }
  return out;
}

}  // namespace

std::vector<SweepClass> ReadSweepTable(const std::string &path, std::string *error) {
  // The parser's state is the current file, the open block and the last class in out; indented
  // lines go to the block if one is open, otherwise to that class. Any fault gives up the whole
  // table, so a caller tells a failure from an empty table by the error text.
  std::vector<SweepClass> out;
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return {};
  }
  std::string file, raw, block;
  std::map<std::string, std::vector<std::string>> blocks;
  int n = 0;
  // n is captured by reference, so the message carries the number of the line being read when the
  // fault is found.
  auto fail = [&](const std::string &why) {
    if (error) *error = path + ":" + std::to_string(n) + ": " + why;
    return std::vector<SweepClass>{};
  };
  while (std::getline(in, raw)) {
    n++;
    const size_t hash = raw.find('#');
    // Taken from the raw line, since Trim removes the indentation that tells a class's or block's
    // lines from the headings.
    const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
    const std::string line = Trim(hash == std::string::npos ? raw : raw.substr(0, hash));
    // Blank and comment lines leave an open block or class open.
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    std::string rest;
    std::getline(words, rest);
    rest = Trim(rest);
    if (indented && !block.empty()) {
      // Kept whole and unchecked, its first word included, because it is level text and not a
      // table instruction.
      blocks[block].push_back(line);
    } else if (indented) {
      // After a new file line the last class still belongs to the file before; the comparison
      // keeps it from picking up lines meant for the new one.
      if (out.empty() || out.back().file != file) return fail("an indented line outside a class");
      if (word == "prop" && !rest.empty()) {
        out.back().props.push_back(rest);
      } else if (word == "world" && !rest.empty()) {
        out.back().world.push_back(rest);
      } else if (word == "owner" && !rest.empty()) {
        out.back().inOwner.push_back(rest);
      } else if (word == "after" && !rest.empty()) {
        out.back().afterAct.push_back(rest);
      } else if (word == "model" && !rest.empty()) {
        out.back().inModel.push_back(rest);
      } else if (word == "use" && !rest.empty()) {
        std::istringstream u(rest);
        std::string name;
        int at = -1;
        // Ids 0 to 3 are refused because ClassText hands them out itself.
        if (!(u >> name >> at) || at < 4 || at >= kBlock) return fail("use NAME ID, ID from 4 to 49");
        const auto it = blocks.find(name);
        if (it == blocks.end()) return fail("no block " + name + " before this line");
        // The block is copied at once, which is why it has to be defined earlier. The stored lines
        // stay unshifted, so one class can use the same block twice at different ids.
        for (const std::string &l : it->second) out.back().world.push_back(Shift(l, at));
      } else {
        return fail("unknown line \"" + line + "\"");
      }
    } else if (word == "block" && !rest.empty()) {
      block = rest;
      if (blocks.count(block)) return fail("block " + block + " twice");
      // Creates the entry even if no lines follow, so that an empty block can be used and a second
      // one of that name is noticed.
      blocks[block];
    } else if (word == "file" && !rest.empty()) {
      file = rest;
      block.clear();
    } else if (word == "class" && !rest.empty()) {
      block.clear();
      if (file.empty()) return fail("a class before its file");
      SweepClass c;
      c.file = file;
      c.line = n;
      std::istringstream opts(rest);
      opts >> c.name;
      for (std::string key, value; opts >> key;) {
        if (!(opts >> value)) return fail("option " + key + " without a value");
        if (key == "bones")
          c.bones = std::atoi(value.c_str());
        else if (key == "owner")
          c.owner = value;
        else if (key == "model")
          c.model = value;
        else
          return fail("unknown option " + key);
      }
      // Also catches a value that is no number, for which atoi gives 0.
      if (c.bones < 1 || c.bones > 64) return fail("bones out of 1..64");
      // These are the names for which SweepLevel writes meshes and skeletons; a new one has to be
      // added there as well.
      if (c.model != "chain" && c.model != "dolphin" && c.model != "turtle" && c.model != "octopus")
        return fail("model is chain, dolphin, turtle or octopus");
      out.push_back(c);
    } else {
      return fail("unknown line \"" + line + "\"");
    }
  }
  if (error) error->clear();
  return out;
}

const std::vector<SweepClass> &SweepTable(std::string *error) {
  // Declared before the table because reading the table writes to it. The file is read once, on
  // the first call, and later calls hand out the same fault text. The table lives until the
  // program ends, so groups may hold pointers into it.
  static std::string fault;
  static const std::vector<SweepClass> table =
      ReadSweepTable(testutil::source_dir() + "/tests/e2e/sweep/classes.txt", &fault);
  if (error) *error = fault;
  return table;
}

std::map<std::string, std::vector<std::string>> RegisteredClasses(const std::string &root) {
  // Paths are kept relative to root and become the keys of the result; a file in which no name is
  // found gets no entry.
  std::vector<std::string> files;
  // A directory that cannot be opened gives an empty list. The names are sorted because readdir
  // promises no order.
  auto list = [&](const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir((root + "/" + dir).c_str())) {
      while (dirent *e = readdir(d)) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  auto sources = [&](const std::string &dir) {
    for (const std::string &n : list(dir))
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cpp") == 0) files.push_back(dir + "/" + n);
  };
  sources("GAME/creatures");
  sources("GAME/devices");
  // The dot test leaves out "." and ".."; a plain file in this place adds nothing, since opendir
  // fails on it.
  for (const std::string &level : list("GAME/levels"))
    if (level[0] != '.') sources("GAME/levels/" + level);

  std::map<std::string, std::vector<std::string>> out;
  for (const std::string &f : files) {
    std::ifstream in(root + "/" + f);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // Each name is kept with its position, so that the finds of the two passes can be sorted into
    // the order of the source.
    std::vector<std::pair<size_t, std::string>> found;
    // Factories named directly: ...FactoryInstance("Name", ...).
    for (size_t at = text.find("FactoryInstance"); at != std::string::npos;
         at = text.find("FactoryInstance", at + 1)) {
      // 15 is the length of "FactoryInstance". A macro body has '#' where a quote is wanted below,
      // so this pass skips it.
      size_t i = SkipBlanks(text, at + 15);
      if (i >= text.size() || text[i] != '(') continue;
      i = SkipBlanks(text, i + 1);
      if (i >= text.size() || text[i] != '"') continue;
      const std::string name = Word(text, i + 1);
      if (!name.empty() && i + 1 + name.size() < text.size() && text[i + 1 + name.size()] == '"')
        found.emplace_back(at, name);
    }
    // Macros whose body names a factory after their first argument
    // ("Cls##FactoryInstance(#Cls, ...)"), and the lines that use them.
    for (size_t at = text.find("#define"); at != std::string::npos; at = text.find("#define", at + 1)) {
      size_t i = SkipBlanks(text, at + 7);
      const std::string macro = Word(text, i);
      i = SkipBlanks(text, i + macro.size());
      if (macro.empty() || i >= text.size() || text[i] != '(') continue;
      const std::string arg = Word(text, SkipBlanks(text, i + 1));
      std::string body;
      // Collects the #define line and goes on for as long as a line ends in a backslash.
      for (size_t e = at;;) {
        size_t nl = text.find('\n', e);
        if (nl == std::string::npos) nl = text.size();
        body += text.substr(e, nl - e);
        if (nl == text.size() || nl == 0 || text[nl - 1] != '\\') break;
        e = nl + 1;
      }
      // Without blanks the test below holds however the macro is spaced: "FactoryInstance( #Cls ,"
      // becomes "FactoryInstance(#Cls,".
      body.erase(std::remove_if(body.begin(), body.end(), [](char c) { return isspace((unsigned char)c); }),
                 body.end());
      if (arg.empty() || body.find("FactoryInstance(#" + arg + ",") == std::string::npos) continue;
      for (size_t l = 0; l < text.size();) {
        size_t nl = text.find('\n', l);
        if (nl == std::string::npos) nl = text.size();
        size_t j = SkipBlanks(text, l);
        // The macro must be the first word of the line. If SkipBlanks ran on into a later line, j
        // is past nl and that line is looked at in its own turn. The #define itself starts with
        // '#' and never matches.
        if (j < nl && Word(text, j) == macro) {
          j = SkipBlanks(text, j + macro.size());
          if (j < nl && text[j] == '(') {
            const std::string name = Word(text, SkipBlanks(text, j + 1));
            if (!name.empty()) found.emplace_back(l, name);
          }
        }
        l = nl + 1;
      }
    }
    std::sort(found.begin(), found.end());
    for (auto &p : found) out[f].push_back(p.second);
  }
  return out;
}

const char *SweepHostileName(SweepHostile h) {
  switch (h) {
    case SweepHostile::None: return "Plain";
    case SweepHostile::Zero: return "Zero";
    case SweepHostile::MinusOne: return "MinusOne";
    case SweepHostile::Huge: return "Huge";
    case SweepHostile::Tiny: return "Tiny";
    case SweepHostile::NaN: return "NaN";
    case SweepHostile::RefNothing: return "RefNothing";
    case SweepHostile::RefOwner: return "RefOwner";
    case SweepHostile::RefWrongClass: return "RefWrongClass";
    case SweepHostile::Messages: return "Messages";
  }
  return "?";
}

std::vector<std::string> HostileProps(const SweepClass &c, SweepHostile h) {
  // Messages changes no property; its hostile part is the sender that SweepLevel adds.
  if (h == SweepHostile::None || h == SweepHostile::Messages) return {};
  const bool refs = h == SweepHostile::RefNothing || h == SweepHostile::RefOwner || h == SweepHostile::RefWrongClass;
  std::set<std::string> set;
  // Properties the table sets keep their value in the number modes; the reference modes replace
  // them all the same.
  for (const std::string &p : c.props) set.insert(PropName(p));
  const std::set<std::string> classes = GameClasses(c.name);
  // The registry links its descriptors at the head of its list: walked
  // into a list and reversed, they come in registration order.
  std::vector<VKPropInfo *> infos;
  for (VKPropInfo *d = vkPropInfoList; d; d = d->next)
    if (d->m_pOwner && d->m_pPropClass && classes.count(d->m_pOwner->GetClassName())) infos.push_back(d);
  std::reverse(infos.begin(), infos.end());
  std::vector<std::string> out;
  std::set<std::string> done;
  for (VKPropInfo *d : infos) {
    const std::string kind = d->m_pPropClass->GetClassName(), name = d->m_szName;
    // One line per bare name, even if a class and its base both register it; the one registered
    // first is used.
    if (!done.insert(name).second) continue;
    const std::string head = std::string(d->m_pOwner->GetClassName()) + "." + name + " ";
    const bool isInt = kind == "VKPropInt" || kind == "VKPropIntList" || kind == "VKPropIntSorted";
    const bool isReal = kind == "VKPropReal" || kind == "VKPropAngle";
    // The forms the compiler takes for the field as the class loads it
    // (a class may load a field under another kind than it registers).
    const std::vector<std::string> forms = property_forms(c.name, d->m_pOwner->GetClassName(), name);
    const auto takes = [&](const char *w) { return std::find(forms.begin(), forms.end(), w) != forms.end(); };
    const bool takesId = takes("id"), takesNumber = takes("int") || takes("real");
    if (refs && kind == "VKPropID" && takesId) {
      // "0" carries no '$' and stays 0, "$0" becomes the brick that ClassText puts at base, and
      // "$49" the extra brick at the end of the block.
      out.push_back(head + "id " + (h == SweepHostile::RefNothing ? "0" : h == SweepHostile::RefOwner ? "$0" : "$49"));
    } else if (!refs && (isInt || isReal) && takesNumber && !set.count(name)) {
      // Every value is written as its bit pattern in hexadecimal, which the
      // compiler takes for an int and for a real alike. The reals are the
      // bits of 0, -1, 1e30, 1e-30 and a NaN.
      static const char *const ints[] = {"0x0", "0xFFFFFFFF", "0x7FFFFFFF", "0x1", "0x7FC00000"};
      static const char *const reals[] = {"0x0", "0xBF800000", "0x7149F2CA", "0x0DA24260", "0x7FC00000"};
      // Counts from Zero, so the five number modes must follow one another in the enum in the
      // order of both tables. MinusOne gives 1: 0xFFFFFFFF for an int, 0xBF800000 for a real.
      const int k = (int)h - (int)SweepHostile::Zero;
      out.push_back(head + "int " + (isInt ? ints[k] : reals[k]));
    }
  }
  return out;
}

const char *SweepPlayerName(SweepPlayer p) {
  switch (p) {
    case SweepPlayer::None: return "NoPlayer";
    case SweepPlayer::ActOff: return "PlayerActOff";
    case SweepPlayer::NoAct: return "PlayerWithoutAct";
  }
  return "?";
}

std::string SweepLevel(const std::vector<const SweepClass *> &group, SweepPlayer player, SweepHostile hostile) {
  std::string s = "level sweep\ngeneral\nworlddim -128 -64 -128 32 32 32 8 4 8\n"
                  "texture skin solid size 8 8 color 0.5 0.5 0.8\nmaterial skin texture skin\n";
  // A set, so classes with the same number of bones share one mesh and one skeleton instead of
  // defining them twice.
  std::set<int> bones;
  for (const SweepClass *c : group)
    if (c->model == "chain") bones.insert(c->bones);
  for (int b : bones) {
    const std::string n = std::to_string(b);
    s += "mesh chain" + n + " chain bones " + n + " length 1 material skin\n";
    s += "skeleton chain" + n + " chain bones " + n + " length 1 keys " + std::to_string(kKeys) + "\n";
  }
  // The dolphin and the turtle for the player, the classes and their
  // blocks; a box and a sprite material for what the blocks place.
  s += "texture dolphinskin dolphin size 64 32\nmaterial dolphin texture dolphinskin\n"
       "mesh dolphin dolphin material dolphin\nskeleton dolphin dolphin\n"
       "mesh turtle turtle material skin\nskeleton turtle turtle\nskeleton octopus octopus\n"
       "mesh box box size 1 1 1 material skin\n";
  s += "world VKWorld 1\n  flags 0x12\n"
       // The camera looks away from the classes: drawing them is no part of
       // the sweep and would be most of its time.
       "  child VKCamera 3\n    flags 0x32\n    prop VKBrick.mtx look 0 -8 -12 0 -8 -100\n  end\n"
       "  child TREnvirDef 4\n    flags 0x12\n    prop TREnvirDef.m_Range real 400\n  end\n";
  // The player of id 10 is an actor without an act, though the world names it as the player's id.
  // With SweepPlayer::None neither this nor the next part is written.
  if (player == SweepPlayer::NoAct)
    s += "  act TRWorld 2\n    flags 0x2\n    prop TRWorld.m_ZuvoId id 10\n  end\n"
         "  child TRActor 10\n    flags 0x12\n    prop VKBrick.mtx at 0 " + Num(kDepth) + " 0\n  end\n";
  // A complete player whose act 11 is the target of the test act 21, set for frame
  // kSweepActOffFrame.
  if (player == SweepPlayer::ActOff)
    s += "  child TRPlayer 10\n    flags 0x12\n    prop VKBrick.mtx at 0 " + Num(kDepth) + " 0\n"
         "    act DolphCtrl 11\n      flags 0x2\n    end\n"
         "    child VKSkeletonModel 12\n      flags 0x12\n"
         "      prop VKModel.m_3dModelID resource GMDL \"dolphin\" \"\"\n"
         "      prop VKSkeletonModel.m_idSkel resource SKEL \"dolphin\" \"\"\n    end\n  end\n"
         "  child VKBrick 20\n    flags 0x12\n    act TRTestActOff 21\n      flags 0x2\n"
         "      prop TRTestActOff.m_nFrame int " +
         std::to_string(kSweepActOffFrame) + "\n      prop TRTestActOff.m_idTarget id 11\n    end\n  end\n";
  // The classes in a row in front of the player's place, 5 apart.
  const float n = (float)group.size();
  // The row is centred on x = 0: three classes stand at -5, 0 and 5, four at -7.5, -2.5, 2.5 and
  // 7.5. The position in the group also fixes the id block.
  for (size_t k = 0; k < group.size(); k++)
    s += ClassText(*group[k], kFirstId + kBlock * (int)k, 5.0f * ((float)k - (n - 1) / 2), 6.0f, hostile);
  // The range spans the blocks of the whole group, 1000 to 1149 for three classes.
  if (hostile == SweepHostile::Messages)
    s += "  child VKBrick 30\n    flags 0x12\n    act TRTestHostileSend 31\n      flags 0x2\n"
         "      prop TRTestHostileSend.m_nFrame int " + std::to_string(kSweepHostileFrame) +
         "\n      prop TRTestHostileSend.m_nFirst int " + std::to_string(kFirstId) +
         "\n      prop TRTestHostileSend.m_nLast int " + std::to_string(kFirstId + kBlock * (int)group.size() - 1) +
         "\n    end\n  end\n";
  return s + "end\n";
}

ZuvoRun RunSweep(const std::string &name, const std::vector<const SweepClass *> &group, SweepPlayer player,
                 int frames, SweepHostile hostile) {
  const std::string disc =
      MakeDisc(name, "#start\nsweep\n#levels\nSweep:sweep\n", SweepLevel(group, player, hostile));
  return RunZuvo(disc, {"--trace-channels", "game,debug"}, frames);
}

namespace {

std::string Tail(const std::string &s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

void Split(const std::string &name, const std::vector<const SweepClass *> &group, SweepPlayer player, int frames,
           const ZuvoRun &run, std::vector<SweepFault> &out, SweepHostile hostile) {
  // A half that ran well ends here, so the recursion below follows only the failing side.
  if (run.result.status == 0) return;
  // Filled before any splitting, as it is also the report when the fault shows only with the whole
  // group.
  SweepFault whole;
  for (const SweepClass *c : group) whole.classes.push_back(c->name);
  whole.status = run.result.status;
  whole.err = Tail(run.result.err, 3000);
  // A single class is reported from the run already made, without another one.
  if (group.size() == 1) {
    out.push_back(whole);
    return;
  }
  // Two or more classes give two halves that both hold something, 2 and 3 for five, so the
  // recursion ends.
  const size_t half = group.size() / 2;
  const std::vector<const SweepClass *> a(group.begin(), group.begin() + (long)half),
      b(group.begin() + (long)half, group.end());
  // The classes of a half get new places, and those of the second half new ids too, since
  // SweepLevel counts from the start of its group. The suffixes a and b keep the names of the runs
  // apart.
  const ZuvoRun ra = RunSweep(name + "a", a, player, frames, hostile);
  const ZuvoRun rb = RunSweep(name + "b", b, player, frames, hostile);
  // Neither half fails alone, so the fault needs classes of both, or their places and ids in the
  // full row; the group is reported as one.
  if (ra.result.status == 0 && rb.result.status == 0) {
    out.push_back(whole);
    return;
  }
  Split(name + "a", a, player, frames, ra, out, hostile);
  Split(name + "b", b, player, frames, rb, out, hostile);
}

}  // namespace

std::vector<SweepFault> SweepCulprits(const std::string &name, const std::vector<const SweepClass *> &group,
                                      SweepPlayer player, int frames, const ZuvoRun &first,
                                      SweepHostile hostile) {
  // The caller's finished run is the starting point and is not repeated. If its status is 0 the
  // list stays empty; otherwise the faults come in the order of the group.
  std::vector<SweepFault> out;
  Split(name, group, player, frames, first, out, hostile);
  return out;
}

}  // namespace e2e
