#include "tools/lib/levelsource.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/io/hostfile.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelchunks.h"
#include "tools/lib/resourcewriter.h"
#include "tools/lib/templatewriter.h"

namespace {

std::vector<std::string> Words(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      i++;
    } else if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw std::runtime_error("unterminated string");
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

bool Quoted(const std::string &w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }

std::string Text(const std::string &w) {
  if (!Quoted(w)) throw std::runtime_error("expected a quoted text, got " + w);
  return w.substr(1, w.size() - 2);
}

int32_t Int(const std::string &w) {
  try {
    size_t used = 0;
    long long v = std::stoll(w, &used, 0);
    if (used != w.size() || v < INT32_MIN || v > UINT32_MAX) throw std::invalid_argument(w);
    return (int32_t)(uint32_t)v;
  } catch (const std::exception &) {
    throw std::runtime_error("expected a number, got " + w);
  }
}

float Real(const std::string &w) {
  try {
    size_t used = 0;
    float v = std::stof(w, &used);
    if (used != w.size()) throw std::invalid_argument(w);
    return v;
  } catch (const std::exception &) {
    throw std::runtime_error("expected a real number, got " + w);
  }
}

class Compiler {
 public:
  std::vector<CompiledLevel> levels;

  void line(const std::vector<std::string> &w) {
    const std::string &cmd = w[0];
    if (cmd == "level") {
      need(w, 2, 2);
      finish();
      m_level = std::make_unique<Level>();
      m_level->name = w[1];
      return;
    }
    if (!m_level) throw std::runtime_error("'" + cmd + "' before the first 'level'");
    Level &l = *m_level;
    if (cmd != "resource" && l.resources) {
      l.res.end();
      l.resources = false;
    }
    if (cmd != "block" && l.tile) write_tile(l);
    if (cmd == "general") {
      need(w, 1, 3);
      levelchunks::general(l.head, w.size() > 1 ? Int(w[1]) : levelchunks::kGeneralVersion,
                           w.size() > 2 ? Int(w[2]) : 0);
    } else if (cmd == "worlddim") {
      need(w, 10, 11);
      levelchunks::world_dim(l.head, {Real(w[1]), Real(w[2]), Real(w[3])}, {Real(w[4]), Real(w[5]), Real(w[6])},
                             {Int(w[7]), Int(w[8]), Int(w[9])},
                             w.size() > 10 ? Int(w[10]) : levelchunks::kWorldDimVersion);
    } else if (cmd == "tilemap") {
      need(w, 10, 12);
      l.tile = std::make_unique<Tile>();
      l.tile->origin = {Real(w[1]), Real(w[2]), Real(w[3])};
      l.tile->block = {Real(w[4]), Real(w[5]), Real(w[6])};
      l.tile->dims = {Int(w[7]), Int(w[8]), Int(w[9])};
      int64_t blocks = 1;
      for (int32_t d : l.tile->dims) blocks *= d < 1 ? 0 : d;
      if (blocks < 1 || blocks > (1 << 20)) throw std::runtime_error("a tile map has 1 to 1,048,576 blocks");
      l.tile->entries = w.size() > 10 ? Int(w[10]) : -1;
      l.tile->version = w.size() > 11 ? Int(w[11]) : levelchunks::kTileMapVersion;
    } else if (cmd == "block") {
      if (!l.tile) throw std::runtime_error("'block' needs a 'tilemap' before it");
      if (w.size() < 4) throw std::runtime_error("'block' needs X Y Z");
      const auto &d = l.tile->dims;
      int32_t x = Int(w[1]), y = Int(w[2]), z = Int(w[3]);
      if (x < 0 || y < 0 || z < 0 || x >= d[0] || y >= d[1] || z >= d[2])
        throw std::runtime_error("block outside the tile map");
      size_t i = ((size_t)x * d[1] + y) * d[2] + z;
      if (l.tile->lists.size() <= i) l.tile->lists.resize(i + 1);
      for (size_t k = 4; k < w.size(); k++) {
        int32_t id = Int(w[k]);
        if (id == 0) throw std::runtime_error("0 ends a block list; it is no template id");
        l.tile->lists[i].push_back(id);
      }
    } else if (cmd == "renderprops") {
      need(w, 4, 5);
      if (w[1].size() != 4) throw std::runtime_error("a render class id has four characters");
      char id[5] = {w[1][0], w[1][1], w[1][2], w[1][3], 0};
      levelchunks::render_props(l.head, id, Int(w[2]), Int(w[3]),
                                w.size() > 4 ? Int(w[4]) : levelchunks::kRenderPropsVersion);
    } else if (cmd == "loadingscreen") {
      need(w, 2, 3);
      std::string t = Text(w[1]);
      levelchunks::loading_screen(l.head, std::vector<uint8_t>(t.begin(), t.end()), w.size() > 2 ? Int(w[2]) : levelchunks::kPictureSize);
    } else if (cmd == "resource") {
      resource(l, w);
    } else if (cmd == "chunk") {
      need(w, 2, 2);
      l.head.begin(w[1]).end();
    } else if (cmd == "world" || cmd == "screen") {
      need(w, 3, 3);
      if (!l.open.empty()) throw std::runtime_error("a tree opens only at the top level");
      l.t.brick(cmd == "world" ? "BRTR" : "SCRT", w[1], Int(w[2]));
      l.open.push_back({Kind::Brick, true});
    } else if (cmd == "child") {
      need(w, 3, 3);
      body(l, "child");
      l.t.brick("CHBR", w[1], Int(w[2]));
      l.open.push_back({Kind::Brick, true});
    } else if (cmd == "act") {
      need(w, 3, 3);
      body(l, "act");
      l.t.act(w[1], Int(w[2]));
      l.open.push_back({Kind::Act, true});
    } else if (cmd == "prim") {
      need(w, 2, 2);
      body(l, "prim");
      l.t.prim(w[1]);
      l.open.push_back({Kind::Prim, true});
    } else if (cmd == "flags") {
      need(w, 2, 2);
      Open &o = props(l, "flags");
      l.t.prop(o.kind == Kind::Brick ? "VKBrick" : o.kind == Kind::Act ? "VKAct" : "VKPrim", "m_nFlags").i32(Int(w[1]));
    } else if (cmd == "prop") {
      prop(l, w);
    } else if (cmd == "end") {
      need(w, 1, 1);
      if (l.open.empty()) throw std::runtime_error("'end' without an open record");
      l.t.end();
      l.open.pop_back();
    } else {
      throw std::runtime_error("unknown word '" + cmd + "'");
    }
  }

  void finish() {
    if (!m_level) return;
    Level &l = *m_level;
    if (!l.open.empty()) throw std::runtime_error("level " + l.name + " ends with an open record");
    if (l.resources) {
      l.res.end();
      l.resources = false;
    }
    if (l.tile) write_tile(l);
    ChunkWriter w;
    w.header("VKED", 2, 1, 12, 1);
    const auto &head = l.head.bytes();
    w.raw(head.data(), head.size());
    l.classes.write(w);
    const auto &trees = l.trees.bytes();
    w.raw(trees.data(), trees.size());
    levels.push_back({l.name, w.bytes()});
    m_level.reset();
  }

 private:
  enum class Kind { Brick, Act, Prim };
  struct Open {
    Kind kind;
    bool props;  // its properties are still open
  };
  struct Tile {
    std::array<float, 3> origin, block;
    std::array<int32_t, 3> dims;
    int32_t entries, version;
    std::vector<std::vector<int32_t>> lists;
  };
  struct Level {
    std::unique_ptr<Tile> tile;  // a tile map whose block lists are still open
    std::string name;
    ChunkWriter head, trees;
    VKClassTable classes;
    TemplateWriter t{trees, classes};
    ResourceWriter res{head};
    bool resources = false;
    std::vector<Open> open;
  };
  std::unique_ptr<Level> m_level;

  // The open tile map's chunk; without an explicit count the entries are
  // the ones listed.
  static void write_tile(Level &l) {
    Tile &t = *l.tile;
    int32_t entries = t.entries;
    if (entries < 0) {
      entries = 0;
      for (const auto &list : t.lists) entries += (int32_t)list.size();
    }
    levelchunks::tile_map(l.head, t.origin, t.block, t.dims, t.lists, entries, t.version);
    l.tile.reset();
  }

  static void need(const std::vector<std::string> &w, size_t min, size_t max) {
    if (w.size() < min || w.size() > max) throw std::runtime_error("wrong number of words for '" + w[0] + "'");
  }

  // The open brick, whose properties close before a child, act or prim.
  static void body(Level &l, const char *what) {
    if (l.open.empty() || l.open.back().kind != Kind::Brick)
      throw std::runtime_error(std::string("'") + what + "' needs an open brick");
    if (l.open.back().props) {
      l.t.body();
      l.open.back().props = false;
    }
  }

  static Open &props(Level &l, const char *what) {
    if (l.open.empty() || !l.open.back().props)
      throw std::runtime_error(std::string("'") + what + "' needs a record whose properties are open");
    return l.open.back();
  }

  // Resource records go into one "RSRC" chunk as long as nothing else
  // comes between them.
  static void resource(Level &l, const std::vector<std::string> &w) {
    if (w.size() < 3) throw std::runtime_error("'resource' needs a class and a name");
    if (w[1].size() != 4) throw std::runtime_error("a resource class id has four characters");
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
        throw std::runtime_error("unknown resource word '" + w[i] + "'");
      }
    }
    if (!l.resources) {
      l.res.begin();
      l.resources = true;
    }
    l.res.record(w[1], w[2], sub, flags);
    if (hasText) l.head.i32(1).str(text);
    l.res.end_record();
  }

  static void prop(Level &l, const std::vector<std::string> &w) {
    if (w.size() < 3) throw std::runtime_error("'prop' needs CLASS.NAME and a kind");
    props(l, "prop");
    size_t dot = w[1].find('.');
    if (dot == std::string::npos) throw std::runtime_error("a property is named CLASS.NAME");
    l.t.prop(w[1].substr(0, dot), w[1].substr(dot + 1));
    const std::string &kind = w[2];
    std::vector<std::string> v(w.begin() + 3, w.end());
    auto count = [&](size_t n) {
      if (v.size() != n) throw std::runtime_error("'" + kind + "' takes " + std::to_string(n) + " values");
    };
    if (kind == "int" || kind == "id") {
      count(1);
      l.t.i32(Int(v[0]));
    } else if (kind == "real") {
      count(1);
      l.t.real(Real(v[0]));
    } else if (kind == "text") {
      count(1);
      l.t.text(Text(v[0]));
    } else if (kind == "ints") {
      std::vector<int32_t> list;
      for (const auto &x : v) list.push_back(Int(x));
      l.t.ints(list);
    } else if (kind == "vect") {
      count(3);
      l.t.vect(Real(v[0]), Real(v[1]), Real(v[2]));
    } else if (kind == "box") {
      count(6);
      l.t.box(Real(v[0]), Real(v[1]), Real(v[2]), Real(v[3]), Real(v[4]), Real(v[5]));
    } else if (kind == "resource") {
      count(3);
      l.t.resource(v[0], Text(v[1]), Text(v[2]));
    } else if (kind == "matrix") {
      count(12);
      std::array<float, 12> m;
      for (size_t i = 0; i < 12; i++) m[i] = Real(v[i]);
      l.t.matrix(m);
    } else {
      throw std::runtime_error("unknown property kind '" + kind + "'");
    }
  }
};

}  // namespace

std::vector<CompiledLevel> compile_levels(const std::string &text) {
  Compiler c;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      number++;
      std::vector<std::string> w = Words(line);
      if (w.empty() || w[0][0] == '#') continue;
      c.line(w);
    }
    number++;
    c.finish();
  } catch (const std::runtime_error &e) {
    throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
  }
  return c.levels;
}

std::vector<std::string> build_disc(const std::string &dataDir, const std::string &discDir) {
  namespace fs = std::filesystem;
  // Sources are regular files of at most 16 MiB.
  auto read = [](const fs::path &p) {
    std::string text, why;
    if (!plat::read_host_file(p.string(), 16u << 20, text, why))
      throw std::runtime_error("cannot read " + p.string() + ": " + why);
    return text;
  };
  DiscWriter disc(discDir);
  std::vector<std::string> written;
  fs::path config = fs::path(dataDir) / "config.txt";
  disc.config(read(config));
  written.push_back("config.txt");
  std::vector<fs::path> sources;
  for (const auto &e : fs::directory_iterator(dataDir))
    if (e.is_regular_file() && e.path().extension() == ".lvl") sources.push_back(e.path());
  std::sort(sources.begin(), sources.end());
  for (const fs::path &p : sources) {
    std::vector<CompiledLevel> levels;
    try {
      levels = compile_levels(read(p));
    } catch (const std::runtime_error &e) {
      throw std::runtime_error(p.filename().string() + ": " + e.what());
    }
    for (const CompiledLevel &l : levels) {
      disc.level(l.name, l.bytes);
      written.push_back(l.name + ".vke");
    }
  }
  return written;
}
