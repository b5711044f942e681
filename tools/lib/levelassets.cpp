/*
 * Turns the word lists of level source lines into resource bodies and sound bank files. The body
 * builders check their words, mostly through Options, call a generator from tools, fill a body
 * struct and serialise it with a ChunkWriter; bad words end in a runtime_error whose text is meant
 * for the writer of the source. Meshes take two steps: ParseMesh makes the geometry, which the
 * mesh, morph and collision-region builders then take as input. Materials and level-of-detail
 * lists also hand back the names they refer to. A sound bank is gathered line by line with
 * AddSound and written at the end by BankFiles.
 */
#include "tools/lib/levelassets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/io/hostfile.h"
#include "tools/lib/animwriter.h"
#include "tools/lib/chunkwriter.h"
#include "tools/lib/chain.h"
#include "tools/lib/dolphin.h"
#include "tools/lib/octoskel.h"
#include "tools/lib/turtle.h"
#include "tools/lib/fontgen.h"
#include "tools/lib/gfxwriter.h"
#include "tools/lib/regionswriter.h"
#include "tools/lib/sabwriter.h"
#include "tools/lib/streamwriter.h"
#include "tools/lib/texgen.h"
#include "tools/lib/vagwriter.h"
#include "VK/vkregions.h"

namespace levelsrc {

using tools::GenMesh;
using tools::Image;
using tools::Rgba;
using tools::V3;

using std::runtime_error;

// The size test keeps a lone quote mark from counting as both the opening and the closing one.
bool Quoted(const std::string &w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }

std::string Shown(const std::string &w) { return plat::printable(w, plat::kEchoMost); }

// Takes off the outer quotes and nothing else; there are no escape sequences, so a backslash stays
// as it is.
std::string Text(const std::string &w) {
  if (!Quoted(w)) throw runtime_error("expected a quoted text, got " + Shown(w));
  return w.substr(1, w.size() - 2);
}

int32_t Int(const std::string &w) {
  const auto tooBig = [&] {
    return runtime_error("the number " + Shown(w) +
                         " does not fit 32 bits: -2147483648 to 2147483647, or 0x0 to 0xFFFFFFFF");
  };
  long long v = 0;
  try {
    size_t used = 0;
    // Base 0 lets the prefix choose: 0x10 is 16, and a leading 0 means octal, so 010 is 8.
    v = std::stoll(w, &used, 0);
    // stoll stops at the first character it can't use, so "12abc" would pass as 12. The throw
    // lands in the general handler below and becomes "expected a number".
    if (used != w.size()) throw std::invalid_argument(w);
  } catch (const std::out_of_range &) {
    // Digits all the same, of more than 64 bits: too big, if it is all digits.
    size_t at = w[0] == '-' || w[0] == '+' ? 1 : 0;
    // At least one character must follow the 0x. w[0] exists here, since stoll reports out of
    // range only after it has read digits.
    const bool hex = w.size() > at + 2 && w[at] == '0' && (w[at + 1] == 'x' || w[at + 1] == 'X');
    // A huge number with other characters after it, such as 99999999999999999999x, is not a number
    // at all, so it gets the other message.
    if (w.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789", hex ? at + 2 : at) == std::string::npos)
      throw tooBig();
    throw runtime_error("expected a number, got " + Shown(w));
  } catch (const std::exception &) {
    throw runtime_error("expected a number, got " + Shown(w));
  }
  // A decimal number is a signed 32-bit value; a hexadecimal one is a bit
  // pattern and may use all 32 bits (0xFFFFFFFF).
  size_t digits = w[0] == '-' || w[0] == '+' ? 1 : 0;
  bool hex = w.size() > digits + 1 && w[digits] == '0' && (w[digits + 1] == 'x' || w[digits + 1] == 'X');
  // The upper limit depends on the notation: 4294967295 is refused, while 0xFFFFFFFF, the same
  // value, is accepted.
  if (v < INT32_MIN || v > (hex ? (long long)UINT32_MAX : (long long)INT32_MAX)) throw tooBig();
  // Going through uint32_t keeps the bit pattern, so 0xFFFFFFFF comes out as -1.
  return (int32_t)(uint32_t)v;
}

float Real(const std::string &w) {
  try {
    size_t used = 0;
    float v = std::stof(w, &used);
    // stof also reads "inf" and "nan"; isfinite refuses them, so later range checks need not think
    // of them. A value too large for a float throws by itself and gets the same message.
    if (used != w.size() || !std::isfinite(v)) throw std::invalid_argument(w);
    return v;
  } catch (const std::exception &) {
    throw runtime_error("expected a real number, got " + Shown(w));
  }
}

// --- files ----------------------------------------------------------------------

std::string DataFolder::Path(const std::string &name) const {
  namespace fs = std::filesystem;
  fs::path p(name);
  // The root-name test catches names like C:x, which have a drive but are not absolute.
  // Backslashes are refused so that a name means the same on hosts where they separate folders.
  if (name.empty() || p.is_absolute() || p.has_root_name() || name.find('\\') != std::string::npos)
    throw runtime_error("the file name " + Shown(name) + " is not a name inside the data folder");
  // The test goes part by part, so a..b is a fine name and a/../b is not. An empty part comes from
  // a slash at the end, which would name a folder.
  for (const auto &part : p)
    if (part == ".." || part.empty()) throw runtime_error("the file name " + Shown(name) + " leaves the data folder");
  fs::path full = fs::path(dir) / p;
  // Links are followed, but only to places inside the data folder: the
  // sources and what they name stay there.
  std::error_code ec;
  fs::path root = fs::canonical(dir, ec);
  if (ec) return full.string();  // no folder: reading says so
  // The weak form resolves the part of the path that exists and keeps the rest. A missing file
  // therefore gets through here, and the read reports it.
  fs::path real = fs::weakly_canonical(full, ec);
  if (ec) return full.string();
  // With the folder at /d and the target at /x/y this is ../x/y, so a first part of ".." means
  // outside. It is empty when the two paths have no common root.
  fs::path inside = real.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..")
    throw runtime_error("the file " + Shown(name) + " is a link that leads out of the data folder");
  // The path goes back as it was named, not with its links resolved.
  return full.string();
}

std::string ReadSourceFile(const std::string &path, const std::string &name, uint64_t limit) {
  std::string text, why;
  // The message uses the name from the source and not the host path, followed by the reason the
  // read gave.
  if (!plat::read_host_file(path, limit, text, why)) throw runtime_error("cannot read " + name + ": " + why);
  return text;
}

std::string DataFolder::Read(const std::string &name) const { return ReadSourceFile(Path(name), Shown(name)); }

// --- options --------------------------------------------------------------------

Options::Options(const Words &w, size_t from, const std::string &command, const std::map<std::string, int> &arity)
    : m_Command(command) {
  // Each round takes one keyword and its values. For "size 64 32 seed 5" from position 0, i goes
  // 0, 3, 5.
  for (size_t i = from; i < w.size();) {
    auto it = arity.find(w[i]);
    if (it == arity.end()) throw runtime_error("unknown word '" + Shown(w[i]) + "' for '" + command + "'");
    size_t n = (size_t)it->second;
    // This check is what lets the rest of the code index the values directly: a key present with
    // arity 2 has v[0] and v[1].
    if (i + 1 + n > w.size())
      throw runtime_error("'" + Shown(w[i]) + "' of '" + command + "' takes " + std::to_string(n) + " values");
    // Repeated keys are kept in line order; Get then picks the last one and All returns the whole
    // list.
    m_Items.emplace_back(w[i], Words(w.begin() + (long)i + 1, w.begin() + (long)(i + 1 + n)));
    i += 1 + n;
  }
}

bool Options::Has(const std::string &key) const {
  for (const auto &it : m_Items)
    if (it.first == key) return true;
  return false;
}

// Searches from the back, so the last of several equal keys wins. A key of arity 0 gives an empty
// list, the same as a missing key without a fallback, so flags have to be asked for with Has.
Words Options::Get(const std::string &key, const Words &fallback) const {
  for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it)
    if (it->first == key) return it->second;
  return fallback;
}

std::vector<Words> Options::All(const std::string &key) const {
  std::vector<Words> out;
  for (const auto &it : m_Items)
    if (it.first == key) out.push_back(it.second);
  return out;
}

float Options::Real(const std::string &key, float fallback) const {
  Words v = Get(key);
  // The scope is spelled out because the member function of the same name hides the free one. The
  // first value alone is read; further values need Get.
  return v.empty() ? fallback : levelsrc::Real(v[0]);
}

int32_t Options::Int(const std::string &key, int32_t fallback) const {
  Words v = Get(key);
  return v.empty() ? fallback : levelsrc::Int(v[0]);
}

Words Options::Need(const std::string &key) const {
  if (!Has(key)) throw runtime_error("'" + m_Command + "' needs '" + key + "'");
  return Get(key);
}

namespace {

void Need(const Words &w, size_t min, const char *what) {
  // w must hold at least the command word, since the message quotes it.
  if (w.size() < min) throw runtime_error(std::string("'") + Shown(w[0]) + "' needs " + what);
}

std::vector<uint8_t> Bytes(const ChunkWriter &w) { return w.bytes(); }

float Unit(const std::string &w, const char *what) {
  float v = Real(w);
  if (v < 0 || v > 1) throw runtime_error(std::string(what) + " values are 0..1, got " + Shown(w));
  return v;
}

// Colour and alpha are replaced separately: "alpha 0.5" alone keeps the fallback's red, green and
// blue, and a colour alone keeps its alpha. The keys must have arities 3 and 1 in the caller's
// table.
Rgba Colour(const Options &o, const std::string &key, const std::string &alphaKey, const Rgba &fallback) {
  Rgba c = fallback;
  Words v = o.Get(key);
  if (!v.empty())
    for (size_t i = 0; i < 3; i++) c[i] = Unit(v[i], "colour");
  if (o.Has(alphaKey)) c[3] = Unit(o.Get(alphaKey)[0], "alpha");
  return c;
}

// v must hold three values; the arity tables or the callers' three-word fallbacks see to that.
std::array<float, 3> Colour3(const Words &v) { return {Unit(v[0], "colour"), Unit(v[1], "colour"), Unit(v[2], "colour")}; }

int32_t Positive(int32_t v, const char *what, int32_t max) {
  if (v < 1 || v > max) throw runtime_error(std::string(what) + " is 1 to " + std::to_string(max) + ", got " + std::to_string(v));
  return v;
}

float PositiveReal(float v, const char *what) {
  // Written as a negated test so that a NaN would be refused too.
  if (!(v > 0)) throw runtime_error(std::string(what) + " must be above 0");
  return v;
}

std::pair<int, int> Size(const Options &o) {
  Words s = o.Need("size");
  return {Positive(Int(s[0]), "a width", 512), Positive(Int(s[1]), "a height", 512)};
}

// The hand of a chain: `hand FROM STEP`, bones FROM (1 to the last) and
// beyond STEP apart; none without the option.
tools::ChainHand Hand(int bones, const Options &o) {
  if (!o.Has("hand")) return {};
  Words h = o.Need("hand");
  // The hand can't begin at bone 0, and the upper limit is bones - 1. A chain of one bone has the
  // limit 0, so no value passes and it can't have a hand.
  return {Positive(Int(h[0]), "the hand's first bone", bones - 1), PositiveReal(Real(h[1]), "the hand's step")};
}

// The body of a bone chain: a box a bone, or with `round R` a round tube
// of radius R (a mesh and its skeleton are built from the same body).
tools::GenMesh ChainBody(int bones, float step, const Options &o) {
  if (o.Has("round") && o.Has("hand")) throw runtime_error("a round chain has no hand");
  if (!o.Has("round")) return tools::ChainMesh(bones, step, Hand(bones, o));
  return tools::RoundChainMesh(bones, step, PositiveReal(o.Real("round", 0), "a radius"));
}

}  // namespace

// --- textures ----------------------------------------------------------------------

std::vector<uint8_t> TextureBodyBytes(const Words &w, const DataFolder &data) {
  Need(w, 3, "a name and a kind");
  const std::string &kind = w[2];
  // One table serves all the kinds, so a line may carry an option that its kind does not read.
  // ParseMesh differs here: it has a table for each kind.
  static const std::map<std::string, int> kArity = {
      {"size", 2},  {"color", 3}, {"color2", 3}, {"alpha", 1}, {"alpha2", 1},  {"cells", 1},  {"octaves", 1},
      {"seed", 1},  {"phase", 2}, {"tile", 2},   {"first", 1}, {"count", 1},   {"outline", 3}, {"weight", 1},
      {"caustics", 5}, {"edge", 1},   {"flip", 0}};
  // For "png" and "words" the fourth word is their argument, so the options begin one word later.
  size_t from = kind == "png" || kind == "words" ? 4 : 3;
  if (kind == "png") Need(w, 4, "a file name");
  if (kind == "words") Need(w, 4, "its words");
  Options o(w, from, "texture", kArity);
  Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
  Image img;
  if (kind == "png") {
    // The picture brings its own dimensions; a "size" option is not read for this kind.
    img = tools::LoadPng(data.Path(Text(w[3])));
  } else if (kind == "solid") {
    auto [x, y] = Size(o);
    Rgba c = Colour(o, "color", "alpha", white);
    img = tools::GradientImage(x, y, c, c);
  } else if (kind == "noise") {
    auto [x, y] = Size(o);
    img = tools::NoiseImage(x, y, Positive(o.Int("cells", 4), "cells", 256), Positive(o.Int("octaves", 3), "octaves", 8),
                            (uint32_t)o.Int("seed", 1), Colour(o, "color", "alpha", black),
                            Colour(o, "color2", "alpha2", white));
  } else if (kind == "gradient") {
    auto [x, y] = Size(o);
    img = tools::GradientImage(x, y, Colour(o, "color", "alpha", white), Colour(o, "color2", "alpha2", black));
  } else if (kind == "radial") {
    auto [x, y] = Size(o);
    const float edge = o.Real("edge", 0.0f);
    if (edge < 0.0f || edge > 1.0f) throw runtime_error("the edge is 0..1, got " + Shown(o.Get("edge")[0]));
    img = tools::RadialImage(x, y, Colour(o, "color", "alpha", white), Colour(o, "color2", "alpha2", black), edge);
  } else if (kind == "caustics") {
    auto [x, y] = Size(o);
    // Phase K of N, counted from 0. The default, 0 of 1, is a single still picture; an animation
    // of 8 uses phases 0 to 7.
    Words ph = o.Get("phase", {"0", "1"});
    int32_t k = Int(ph[0]), n = Positive(Int(ph[1]), "phases", 256);
    if (k < 0 || k >= n) throw runtime_error("the phase is 0 to " + std::to_string(n - 1));
    img = tools::CausticImage(x, y, Positive(o.Int("cells", 4), "cells", 64), (uint32_t)o.Int("seed", 1), k, n,
                              Colour(o, "color", "alpha", black), Colour(o, "color2", "alpha2", white));
  } else if (kind == "font") {
    tools::FontStyle style;
    Words tile = o.Need("tile");
    style.tileWidth = Int(tile[0]);
    style.tileHeight = Int(tile[1]);
    style.first = o.Int("first", 32);
    // By default the tiles run up to 'Z', which is 90: from 32 that makes 91 - 32 = 59 characters.
    style.count = o.Int("count", 91 - style.first);
    style.top = Colour(o, "color", "alpha", style.top);
    style.bottom = Colour(o, "color2", "alpha2", style.bottom);
    if (o.Has("outline")) {
      // The outline takes three values and its alpha is fixed at 1, unlike the top and bottom
      // colours.
      auto c = Colour3(o.Get("outline"));
      style.outline = {c[0], c[1], c[2], 1};
    }
    style.weight = o.Real("weight", style.weight);
    try {
      img = tools::FontImage(style);
    } catch (const std::invalid_argument &e) {
      // The generators report bad arguments with invalid_argument. Turning it into runtime_error
      // leaves callers of this code one type to handle.
      throw runtime_error(e.what());
    }
  } else if (kind == "words") {
    auto [x, y] = Size(o);
    try {
      img = tools::WordsImage(x, y, Text(w[3]), Colour(o, "color", "alpha", white), Colour(o, "color2", "alpha2", black));
    } catch (const std::invalid_argument &e) {
      throw runtime_error(e.what());
    }
  } else if (kind == "dolphin") {
    auto [x, y] = Size(o);
    img = tools::DolphinSkin(x, y);
  } else {
    throw runtime_error("unknown texture kind '" + Shown(kind) +
                        "' (png, solid, noise, gradient, radial, caustics, font, words, dolphin)");
  }
  // As an option, unlike the kind of the same name, this lays the pattern over the picture made
  // above. Its values are the cells, the seed, the phase, the number of phases and the strength.
  if (o.Has("caustics")) {
    Words c = o.Get("caustics");
    int32_t k = Int(c[2]), n = Positive(Int(c[3]), "phases", 256);
    if (k < 0 || k >= n) throw runtime_error("the phase is 0 to " + std::to_string(n - 1));
    tools::AddCaustics(img, Positive(Int(c[0]), "cells", 64), (uint32_t)Int(c[1]), k, n, Unit(c[4], "strength"));
  }
  // Comes after the overlay, so the overlaid pattern is turned over together with the picture.
  if (o.Has("flip")) tools::FlipRows(img);
  TextureBody body;
  // The size (sprites and fonts read it from here); no raw image.
  body.tga = TgaChunk{0, img.width, img.height, 32, {}};
  try {
    body.zip = tools::PackImage(img);
  } catch (const std::invalid_argument &e) {
    throw runtime_error(e.what());
  }
  ChunkWriter out;
  WriteTexture(out, body);
  return Bytes(out);
}

// --- materials -------------------------------------------------------------------

std::vector<uint8_t> MaterialBodyBytes(const Words &w, std::vector<std::string> &textures) {
  Need(w, 2, "a name");
  static const std::map<std::string, int> kArity = {
      {"texture", 1},   {"ambient", 3},      {"diffuse", 3},  {"specular", 3}, {"shine", 2},
      {"selfillum", 1}, {"transparency", 1}, {"twosided", 0}, {"smooth", 0},   {"clamp", 0}};
  Options o(w, 2, "material", kArity);
  MaterialBody m;
  // The caller's list is emptied first and then filled in step with the phases: textures[i] is the
  // name in phase i, repeats included.
  textures.clear();
  std::vector<GfxRef> phases;
  for (const Words &t : o.All("texture")) {
    phases.push_back({"GTEX", t[0], ""});
    textures.push_back(t[0]);
  }
  if (!phases.empty()) m.phases = phases;
  // The chunk holds nine values, so one colour on the line brings in all three. "diffuse 1 0 0"
  // alone stores ambient 0.2 0.2 0.2, then 1 0 0, then specular 0 0 0.
  if (o.Has("ambient") || o.Has("diffuse") || o.Has("specular")) {
    auto a = Colour3(o.Get("ambient", {"0.2", "0.2", "0.2"}));
    auto d = Colour3(o.Get("diffuse", {"0.8", "0.8", "0.8"}));
    auto s = Colour3(o.Get("specular", {"0", "0", "0"}));
    m.colors = std::array<float, 9>{a[0], a[1], a[2], d[0], d[1], d[2], s[0], s[1], s[2]};
  }
  // o.Real reads the first of the two values, the shininess; the strength has to be fetched from
  // the list.
  if (o.Has("shine")) m.shine = std::array<float, 2>{o.Real("shine", 0), Real(o.Get("shine")[1])};
  if (o.Has("selfillum")) m.selfillum = Unit(o.Get("selfillum")[0], "self-illumination");
  if (o.Has("transparency")) m.transparency = Unit(o.Get("transparency")[0], "transparency");
  // A flag that is not on the line leaves its chunk out of the body instead of writing a 0.
  if (o.Has("twosided")) m.twosided = 1;
  if (o.Has("smooth")) m.smooth = 1;
  if (o.Has("clamp")) m.clamping = 1;
  ChunkWriter out;
  WriteMaterial(out, m);
  return Bytes(out);
}

// --- meshes ----------------------------------------------------------------------

MeshSpec ParseMesh(const Words &w, const DataFolder &data) {
  Need(w, 3, "a name and a kind");
  const std::string &kind = w[2];
  // With a table for each kind, an option that belongs to another kind is refused as an unknown
  // word.
  static const std::map<std::string, std::map<std::string, int>> kArity = {
      {"box", {{"size", 3}, {"uvrepeat", 1}}},
      {"sphere", {{"radius", 1}, {"segments", 2}, {"uvrepeat", 1}}},
      {"dome", {{"radius", 1}, {"segments", 2}, {"below", 1}, {"uvrepeat", 1}}},
      {"capsule", {{"radius", 1}, {"length", 1}, {"segments", 2}, {"uvrepeat", 1}}},
      {"terrain",
       {{"size", 2}, {"cells", 2}, {"height", 1}, {"base", 1}, {"seed", 1}, {"noisecells", 1}, {"octaves", 1},
        {"bowl", 1}, {"heightmap", 1}, {"uvrepeat", 1}}},
      {"sheet", {{"size", 2}, {"cells", 2}, {"uvrepeat", 1}}},
      {"rock", {{"radius", 1}, {"detail", 1}, {"seed", 1}, {"uvrepeat", 1}}},
      {"kelp", {{"height", 1}, {"width", 1}, {"strands", 1}, {"segments", 1}, {"seed", 1}}},
      {"dolphin", {}},
      {"fish", {{"length", 1}}},
      {"letter", {{"char", 1}, {"dot", 1}}},
      {"jellyfish", {{"radius", 1}, {"tentacles", 1}}},
      {"ray", {{"span", 1}}},
      {"turtle", {}},
      {"chain", {{"bones", 1}, {"length", 1}, {"round", 1}, {"hand", 2}}},
      {"arch", {{"span", 1}, {"height", 1}, {"thickness", 1}, {"detail", 1}, {"seed", 1}, {"uvrepeat", 1}}},
      {"cave", {{"radius", 1}, {"detail", 1}, {"seed", 1}, {"mouth", 1}, {"uvrepeat", 1}}},
  };
  auto kindIt = kArity.find(kind);
  if (kindIt == kArity.end())
    throw runtime_error("unknown mesh kind '" + Shown(kind) +
                        "' (box, sphere, dome, capsule, terrain, sheet, rock, kelp, dolphin, fish, jellyfish, ray, turtle, chain, arch, cave, letter)");
  // A copy, because the table is shared by later calls, and the two options common to all kinds
  // are added here.
  std::map<std::string, int> arity = kindIt->second;
  arity["material"] = 1;
  arity["vertexlight"] = 1;
  Options o(w, 3, "mesh", arity);
  MeshSpec spec;
  // The fallback is a list with one empty text, so [0] is valid when no material is named.
  spec.material = o.Get("material", {""})[0];
  spec.vertexLight = o.Int("vertexlight", 0);
  auto segments = [&](int s, int t) {
    // The defaults are turned into text and read back, so given and default values pass through
    // the same range checks.
    Words v = o.Get("segments", {std::to_string(s), std::to_string(t)});
    return std::pair<int, int>{Positive(Int(v[0]), "segments", 128), Positive(Int(v[1]), "segments", 128)};
  };
  auto grid = [&](float &sx, float &sz, int &cx, int &cz) {
    Words s = o.Need("size"), c = o.Need("cells");
    sx = PositiveReal(Real(s[0]), "a size");
    sz = PositiveReal(Real(s[1]), "a size");
    cx = Positive(Int(c[0]), "cells", 256);
    cz = Positive(Int(c[1]), "cells", 256);
  };
  if (kind == "box") {
    Words s = o.Need("size");
    spec.mesh = tools::BoxMesh(PositiveReal(Real(s[0]), "a size"), PositiveReal(Real(s[1]), "a size"),
                               PositiveReal(Real(s[2]), "a size"));
  } else if (kind == "sphere") {
    auto [s, t] = segments(12, 8);
    spec.mesh = tools::SphereMesh(PositiveReal(Real(o.Need("radius")[0]), "a radius"), s, t);
  } else if (kind == "dome") {
    auto [s, t] = segments(12, 4);
    float below = o.Real("below", 0);
    if (below < 0 || below > 0.9f) throw runtime_error("a dome reaches 0 to 0.9 of its radius below its rim");
    spec.mesh = tools::DomeMesh(PositiveReal(Real(o.Need("radius")[0]), "a radius"), s, t, below);
  } else if (kind == "capsule") {
    auto [s, t] = segments(12, 8);
    spec.mesh = tools::CapsuleMesh(PositiveReal(Real(o.Need("radius")[0]), "a radius"),
                                   PositiveReal(Real(o.Need("length")[0]), "a length"), s, t);
  } else if (kind == "terrain" || kind == "sheet") {
    float sx, sz;
    int cx, cz;
    grid(sx, sz, cx, cz);
    float uv = o.Real("uvrepeat", 1);
    if (kind == "sheet") {
      // A sheet is a terrain whose height function returns 0 everywhere.
      spec.mesh = tools::TerrainMesh(sx, sz, cx, cz, uv, [](float, float) { return 0.0f; });
    } else {
      float height = o.Real("height", 1), base = o.Real("base", 0), bowl = o.Real("bowl", 0);
      int cells = Positive(o.Int("noisecells", 4), "noise cells", 256), octaves = Positive(o.Int("octaves", 3), "octaves", 8);
      uint32_t seed = (uint32_t)o.Int("seed", 1);
      Image map;
      if (o.Has("heightmap")) map = tools::LoadPng(data.Path(Text(o.Get("heightmap")[0])));
      spec.mesh = tools::TerrainMesh(sx, sz, cx, cz, uv, [&](float x, float z) {
        // The terrain is centred on the origin, so u and v map it to 0..1: with sx = 100, x = -50
        // gives 0 and x = 0 gives 0.5.
        float u = x / sx + 0.5f, v = z / sz + 0.5f, n;
        // Without the heightmap option the image is still the empty one declared above, and the
        // noise is used instead.
        if (map.width > 0) {
          // Takes the nearest pixel: the 0.5 makes the cast round, and the clamp keeps a u
          // slightly outside 0..1 from reading past the edge.
          int px = std::clamp((int)(u * (float)(map.width - 1) + 0.5f), 0, map.width - 1);
          int py = std::clamp((int)(v * (float)(map.height - 1) + 0.5f), 0, map.height - 1);
          // The height comes from the first channel alone, so the map is expected to be grey.
          n = (float)map.at(px, py)[0] / 255.0f;
        } else {
          n = tools::FractalNoise(u, v, cells, octaves, seed);
        }
        float du = 2 * u - 1, dv = 2 * v - 1;
        // du and dv run from -1 to 1. The bowl adds nothing in the centre, half its value in the
        // middle of a side and its full value in a corner, where (1 + 1) * 0.5 = 1.
        return base + height * n + bowl * (du * du + dv * dv) * 0.5f;
      });
    }
  } else if (kind == "rock") {
    spec.mesh = tools::RockMesh(PositiveReal(Real(o.Need("radius")[0]), "a radius"), Positive(o.Int("detail", 4), "detail", 32),
                                (uint32_t)o.Int("seed", 1));
  } else if (kind == "arch") {
    spec.mesh = tools::ArchMesh(PositiveReal(Real(o.Need("span")[0]), "a span"),
                                PositiveReal(Real(o.Need("height")[0]), "a height"),
                                PositiveReal(Real(o.Need("thickness")[0]), "a thickness"),
                                Positive(o.Int("detail", 4), "detail", 32), (uint32_t)o.Int("seed", 1));
  } else if (kind == "cave") {
    float mouth = o.Real("mouth", 50);
    if (mouth < 0 || mouth > 170) throw runtime_error("a cave's mouth is 0 to 170 degrees");
    spec.mesh = tools::CaveMesh(PositiveReal(Real(o.Need("radius")[0]), "a radius"),
                                Positive(o.Int("detail", 4), "detail", 32), (uint32_t)o.Int("seed", 1), mouth);
  } else if (kind == "kelp") {
    spec.mesh = tools::KelpMesh(PositiveReal(Real(o.Need("height")[0]), "a height"),
                                PositiveReal(Real(o.Need("width")[0]), "a width"), Positive(o.Int("strands", 3), "strands", 32),
                                Positive(o.Int("segments", 8), "segments", 64), (uint32_t)o.Int("seed", 1));
  } else if (kind == "ray") {
    spec.mesh = tools::RayMesh(PositiveReal(Real(o.Need("span")[0]), "a span"));
  } else if (kind == "jellyfish") {
    spec.mesh = tools::JellyfishMesh(PositiveReal(Real(o.Need("radius")[0]), "a radius"),
                                     Positive(o.Int("tentacles", 8), "tentacles", 32));
  } else if (kind == "turtle") {
    spec.mesh = tools::TurtleMesh();
  } else if (kind == "chain") {
    // The skeleton line builds this body again from its own options, so bones, length, round and
    // hand must be the same on both lines for the two to fit.
    spec.mesh = ChainBody(Positive(o.Int("bones", 8), "bones", 64), PositiveReal(o.Real("length", 1), "a length"), o);
  } else if (kind == "letter") {
    std::string c = Text(o.Need("char")[0]);
    if (c.size() != 1 || !tools::FontHasGlyph(c[0]))
      throw runtime_error("a letter mesh names one character of the font (space to 'Z', lower case as upper)");
    spec.mesh = tools::LetterMesh(c[0], PositiveReal(o.Real("dot", 20), "a dot spacing"));
  } else if (kind == "fish") {
    spec.mesh = tools::FishMesh(PositiveReal(Real(o.Need("length")[0]), "a length"));
  } else {
    // The table above has refused unknown kinds, so what is left is the dolphin. A kind added to
    // the table without a branch of its own would end up here as a dolphin.
    spec.mesh = tools::DolphinMesh();
    spec.dolphin = true;
  }
  // The kinds whose generators take no repeat. Terrain and sheet hand theirs to TerrainMesh, so
  // listing them here would apply it twice.
  if (kind == "box" || kind == "sphere" || kind == "dome" || kind == "capsule" || kind == "rock" ||
      kind == "arch" || kind == "cave") {
    float repeat = o.Real("uvrepeat", 1);
    for (auto &uv : spec.mesh.uv) uv = {uv[0] * repeat, uv[1] * repeat};
  }
  // MeshBody keeps strip entries as signed 16-bit values, whose largest is 32767.
  if (spec.mesh.pos.size() > 32767)
    throw runtime_error("a mesh has at most 32767 vertices, this one " + std::to_string(spec.mesh.pos.size()));
  return spec;
}

std::vector<uint8_t> MeshBodyBytes(const MeshSpec &m, const std::vector<V3> &colours) {
  MeshBody body = tools::ToMeshBody(m.mesh, m.material);
  if (!colours.empty()) {
    // A colour value of 128 stands for 1.0, so 64 becomes 0.5. The list must hold one entry per
    // vertex in vertex order; an empty one leaves the colour chunk out.
    for (const V3 &c : colours) body.color.push_back({c[0] / 128.0f, c[1] / 128.0f, c[2] / 128.0f});
    body.writeColor = true;
  }
  ChunkWriter out;
  WriteMesh(out, body);
  return Bytes(out);
}

// --- animation ------------------------------------------------------------------------

namespace {
// Keeps the first `left` bones of the tree (each bone before its child and
// then its brother) and cuts the rest away.
void KeepBones(std::unique_ptr<BoneBody> &b, int &left) {
  // left is shared by the whole walk through the reference. With 3 to keep, and a root with child
  // A, A's child B and A's brother C, the walk keeps the root, A and B and cuts C.
  if (!b) return;
  if (left <= 0) {
    // Frees the bone with its children and brothers. Those all come later in the walk, so none of
    // the bones to keep is lost.
    b.reset();
    return;
  }
  left--;
  KeepBones(b->child, left);
  KeepBones(b->brother, left);
}

void KeepKeys(BoneBody *b, size_t keys) {
  if (!b) return;
  // Shortens only; a bone with fewer keys, such as a single fixed rotation, stays as it is.
  if (b->rots.size() > keys) b->rots.resize(keys);
  KeepKeys(b->child.get(), keys);
  KeepKeys(b->brother.get(), keys);
}
}  // namespace

std::vector<uint8_t> SkeletonBodyBytes(const Words &w) {
  const char *form =
      "'skeleton' is 'skeleton NAME dolphin [bones N] [keys N]', 'skeleton NAME turtle', "
      "'skeleton NAME octopus' or 'skeleton NAME chain [bones N] [length L] [keys N] [star 1] [round R] "
      "[hand FROM STEP]'";
  if (w.size() == 3 && w[2] == "turtle") {
    ChunkWriter out;
    WriteSkeleton(out, tools::TurtleSkeletonBody(tools::TurtleMesh()));
    return Bytes(out);
  }
  if (w.size() == 3 && w[2] == "octopus") {  // 'skeleton NAME octopus': 133 bones, nine chains
    ChunkWriter out;
    WriteSkeleton(out, tools::OctopusSkeletonBody());
    return Bytes(out);
  }
  if (w.size() >= 3 && w[2] == "chain") {
    Options o(w, 3, "skeleton", {{"bones", 1}, {"length", 1}, {"keys", 1}, {"star", 1}, {"round", 1}, {"hand", 2}});
    const int bones = Positive(o.Int("bones", 8), "bones", 64);
    const float step = PositiveReal(o.Real("length", 1), "a length");
    ChunkWriter out;
    // The skeleton is made from the same body as the chain's mesh. "star 0" is the same as leaving
    // the option out, and one key is the default.
    WriteSkeleton(out, tools::ChainSkeletonBody(ChainBody(bones, step, o), bones, step,
                                                Positive(o.Int("keys", 1), "a key count", 4096), o.Int("star", 0) != 0,
                                                Hand(bones, o)));
    return Bytes(out);
  }
  // After the kind the words come in pairs, so their number must be even; this is what makes w[i +
  // 1] valid in the loop.
  if (w.size() < 3 || w[2] != "dolphin" || (w.size() - 3) % 2 != 0) throw runtime_error(form);
  SkeletonBody body = tools::DolphinSkeletonBody(tools::DolphinMesh());
  for (size_t i = 3; i < w.size(); i += 2) {
    if (w[i] == "bones") {
      // KeepBones counts this variable down, so it has to be a local one and is used up
      // afterwards.
      int left = Positive(Int(w[i + 1]), "a bone count", tools::kDolphinBones);
      KeepBones(body.root, left);
    } else if (w[i] == "keys") {
      size_t keys = (size_t)Positive(Int(w[i + 1]), "a key count", tools::kDolphinKeys);
      // The body's translations and the rotations of its bones are cut to the same number, so that
      // the keys stay in step.
      body.trans.resize(keys);
      KeepKeys(body.root.get(), keys);
    } else {
      throw runtime_error(form);
    }
  }
  ChunkWriter out;
  WriteSkeleton(out, body);
  return Bytes(out);
}

std::vector<uint8_t> SequenceBodyBytes(const Words &w) {
  Need(w, 3, "a name and 'dolphin' or 'loops'");
  SeqTableBody body;
  if (w[2] == "dolphin" && w.size() == 3) {
    body.seqs = tools::DolphinLoops();

  } else if (w[2] == "loops" && w.size() >= 5 && (w.size() - 3) % 2 == 0) {
    // Each pair is a sequence name and its length, which may be up to 1 << 20 = 1048576. Five
    // words at least means one full pair.
    for (size_t i = 3; i < w.size(); i += 2) body.seqs.emplace_back(w[i], Positive(Int(w[i + 1]), "a loop length", 1 << 20));
  } else {
    throw runtime_error("'sequence' is 'sequence NAME dolphin' or 'sequence NAME loops NAME LENGTH ..'");
  }
  ChunkWriter out;
  WriteSeqTable(out, body);
  return Bytes(out);
}

std::vector<uint8_t> MorphBodyBytes(const Words &w, const GenMesh &mesh) {
  if (w.size() < 4 || (w[2] != "sway" && w[2] != "swim" && w[2] != "pulse" && w[2] != "flap"))
    throw runtime_error("'morph' is 'morph NAME sway|swim|pulse|flap MESH phases N amplitude A'");
  // w[3], the mesh name, is not read here: the caller has looked it up and passes the mesh itself.
  Options o(w, 4, "morph", {{"phases", 1}, {"amplitude", 1}, {"sequence", 1}});
  int32_t n = Positive(Int(o.Need("phases")[0]), "phases", 256);
  float amp = Real(o.Need("amplitude")[0]);
  // Bounds gives the three minima and then the three maxima, so [4] is the highest y and [3] the
  // highest x. An empty mesh uses 0 instead.
  float height = mesh.pos.empty() ? 0 : mesh.Bounds()[4];
  MorphBody body;
  if (o.Has("sequence")) body.seq = GfxRef{"GSQD", o.Get("sequence")[0], ""};
  body.seqList = {0};
  // Keys and phases match one to one in a single sequence that starts at key 0: three phases give
  // the keys 0, 1, 2.
  for (int32_t k = 0; k < n; k++) body.keyList.push_back(k);
  body.phases = n;
  body.verts = (int32_t)mesh.pos.size();
  body.flags = 0x01;
  float radius = mesh.pos.empty() ? 0 : mesh.Bounds()[3];
  for (int32_t k = 0; k < n; k++) {
    std::vector<V3> frame = w[2] == "sway"   ? tools::KelpSway(mesh, height, amp, k, n)
                            : w[2] == "swim" ? tools::FishSwim(mesh, amp, k, n)
                            : w[2] == "flap" ? tools::RayFlap(mesh, 2 * mesh.Bounds()[5], amp, k, n)
                                             : tools::JellyfishPulse(mesh, radius, amp, k, n);
    // Positions are stored phase after phase, so vertex v of phase k is entry k * verts + v. The
    // generators must keep the vertex order of the mesh.
    for (const V3 &p : frame) body.pos.push_back({p[0], p[1], p[2]});
  }
  ChunkWriter out;
  WriteMorph(out, body);
  return Bytes(out);
}

std::vector<uint8_t> CompMorphBodyBytes(const Words &w, const GenMesh &mesh) {
  const char *form = "'compmorph' is 'compmorph NAME swell MESH keys \"L0 L1 ..\" amplitude A [sequence SEQ]'";
  if (w.size() < 4 || w[2] != "swell") throw runtime_error(form);
  Options o(w, 4, "compmorph", {{"keys", 1}, {"amplitude", 1}, {"sequence", 1}});
  std::vector<int32_t> lengths;
  // The lengths are one quoted word on the source line and are split at white space here.
  std::istringstream keys(Text(o.Need("keys")[0]));
  for (std::string k; keys >> k;) lengths.push_back(Positive(Int(k), "a sequence length", 256));
  if (lengths.empty()) throw runtime_error(form);
  const float amp = Real(o.Need("amplitude")[0]);
  CompMorphBody body;
  if (o.Has("sequence")) body.seq = GfxRef{"GSQD", o.Get("sequence")[0], ""};
  std::vector<float> growth;  // each phase's size factor
  for (size_t s = 0; s < lengths.size(); s++) {
    // Records where the sequence starts, before its keys are added: the lengths 2 3 1 give the
    // starts 0, 2 and 5.
    body.seqList.push_back((int32_t)growth.size());
    for (int32_t k = 0; k < lengths[s]; k++) {
      body.keyList.push_back((int32_t)growth.size());
      // The first sequence rests, the second grows evenly and later ones stay full. The lengths 2
      // 3 1 with amplitude 0.5 give the factors 1, 1, then 1, 1.25, 1.5, then 1.5. A second
      // sequence of one key goes straight to full size, which also avoids a division by zero.
      float g = s == 0 ? 0.0f : s == 1 ? (lengths[s] > 1 ? (float)k / (float)(lengths[s] - 1) : 1.0f) : 1.0f;
      growth.push_back(1.0f + amp * g);
    }
  }
  if (growth.size() > 65536) throw runtime_error("a compressed morph has at most 65,536 keys");
  body.phases = (int32_t)growth.size();
  body.verts = (int32_t)mesh.pos.size();
  const std::array<float, 6> b = mesh.pos.empty() ? std::array<float, 6>{} : mesh.Bounds();
  const float c[3] = {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
  // The byte grid spans the largest phase.
  float lo[3], hi[3];
  const float gmax = *std::max_element(growth.begin(), growth.end()), gmin = *std::min_element(growth.begin(), growth.end());
  for (int a = 0; a < 3; a++) {
    const float e0 = b[(size_t)a] - c[a], e1 = b[(size_t)a + 3] - c[a];
    // e0 is at or below zero, so the largest factor reaches furthest: with e0 = -2 and factors
    // from 1 to 1.5, the grid starts 3 below the centre.
    lo[a] = c[a] + std::min(e0 * gmax, e0 * gmin);
    hi[a] = c[a] + std::max(e1 * gmax, e1 * gmin);
  }
  body.trans = {lo[0], lo[1], lo[2]};
  // A byte has 255 steps between its ends, so a stored q stands for trans + q * scale, and q = 255
  // lands on the upper side.
  body.scale = {(hi[0] - lo[0]) / 255.0f, (hi[1] - lo[1]) / 255.0f, (hi[2] - lo[2]) / 255.0f};
  for (float g : growth)
    for (const V3 &p : mesh.pos) {
      int q[3];
      for (int a = 0; a < 3; a++) {
        const float v = c[a] + (p[(size_t)a] - c[a]) * g;
        const float span = hi[a] - lo[a];
        // On an axis where the mesh is flat the span is 0; the byte stays 0 and the division is
        // skipped. Elsewhere the value is rounded to the nearest step, and the clamp takes up
        // float errors at the ends.
        q[a] = span > 0 ? std::clamp((int)std::lround((v - lo[a]) / span * 255.0f), 0, 255) : 0;
      }
      body.packed.push_back(PackVertex(q[0], q[1], q[2], 0));
    }
  ChunkWriter out;
  WriteCompMorph(out, body);
  return Bytes(out);
}

std::vector<uint8_t> LodBodyBytes(const Words &w, std::vector<std::string> &meshes) {
  // The words after the name are pairs, so their number must be even, with at least one pair.
  if (w.size() < 4 || (w.size() - 2) % 2 != 0) throw runtime_error("'lod' is 'lod NAME MESH DISTANCE [MESH DISTANCE]..'");
  LodBody body;
  meshes.clear();
  for (size_t i = 2; i < w.size(); i += 2) {
    float d = Real(w[i + 1]);
    if (d < 0) throw runtime_error("a distance is not below 0");
    // Levels keep the order of the line and are not sorted. The mesh names go to the caller in
    // that same order.
    body.levels.emplace_back(GfxRef{"GMDL", w[i], ""}, d);
    meshes.push_back(w[i]);
  }
  ChunkWriter out;
  WriteLod(out, body);
  return Bytes(out);
}

namespace {
// Fills node `node` of the tree over positions first .. first + count - 1
// of `order`: its box, then its halves along the box's longest side, the
// triangles of larger centres first (a heap as the engine walks it: node i
// has the children 2i + 1 and 2i + 2, the left one the engine's share).
void SplitRegions(const tools::GenMesh &m, std::vector<std::array<float, 6>> &boxes, std::vector<int32_t> &order,
                  size_t node, int32_t first, int32_t count) {
  if (node >= boxes.size()) return;
  std::array<float, 6> &box = boxes[node];
  // Reads the first triangle of the range, so count must be at least 1. Starting from a real
  // corner, not from zero, keeps the origin out of boxes that do not contain it.
  const V3 &p0 = m.pos[(size_t)m.tri[(size_t)order[(size_t)first]][0]];
  box = {p0[0], p0[1], p0[2], p0[0], p0[1], p0[2]};
  for (int32_t k = first; k < first + count; k++)
    for (int32_t v : m.tri[(size_t)order[(size_t)k]])
      for (int a = 0; a < 3; a++) {
        box[(size_t)a] = std::min(box[(size_t)a], m.pos[(size_t)v][(size_t)a]);
        box[(size_t)a + 3] = std::max(box[(size_t)a + 3], m.pos[(size_t)v][(size_t)a]);
      }
  if (count < 2) return;
  float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  // Ties go to the later axis: a cube is split along z, and a box with equal x and y but a smaller
  // z along y.
  size_t axis = dy < dx ? (dz < dx ? 0 : 2) : (dz < dy ? 1 : 2);
  auto centre = [&](int32_t t) {
    const auto &c = m.tri[(size_t)t];
    // The sum of three corners is three times the centre, which sorts in the same order, so no
    // division is needed.
    return m.pos[(size_t)c[0]][axis] + m.pos[(size_t)c[1]][axis] + m.pos[(size_t)c[2]][axis];
  };
  // Being stable, the sort keeps triangles with equal centres in their former order, so the same
  // mesh gives the same file. It touches this node's run of the order alone, so the runs of other
  // nodes stay intact.
  std::stable_sort(order.begin() + first, order.begin() + first + count,
                   [&](int32_t a, int32_t b) { return centre(a) > centre(b); });
  // The share must come from the engine's own function: the file stores no counts per node, so a
  // different split would pair boxes with the wrong triangles.
  int32_t left = VKMeshRegions::LeftNum(count);
  SplitRegions(m, boxes, order, 2 * node + 1, first, left);
  SplitRegions(m, boxes, order, 2 * node + 2, first + left, count - left);
}
}  // namespace

std::vector<uint8_t> RegionsBodyBytes(const std::string &meshName, const tools::GenMesh &mesh) {
  // Must come before the boxes are sized: with no triangles 2 * 0 - 1 would wrap round to a huge
  // number.
  if (mesh.tri.empty()) throw runtime_error("the mesh " + Shown(meshName) + " has no triangles to collide with");
  RegionsBody body;
  body.mesh = {"GMDL", meshName, ""};
  std::vector<int32_t> order(mesh.tri.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = (int32_t)i;
  // A binary tree with one triangle per leaf has n leaves and n - 1 inner nodes: 5 triangles need
  // 9 boxes.
  std::vector<std::array<float, 6>> boxes(2 * mesh.tri.size() - 1);
  // Fills the boxes and rearranges the order in place, so both may be moved into the body only
  // afterwards.
  SplitRegions(mesh, boxes, order, 0, 0, (int32_t)order.size());
  body.boxes = std::move(boxes);
  body.perfection = 1.0f;
  body.order = std::move(order);
  ChunkWriter out;
  WriteRegions(out, body);
  return Bytes(out);
}

std::vector<uint8_t> SfxBodyBytes(int32_t bank, int32_t fx, int32_t volume) {
  tools::SfxBody body;
  body.bank = bank;
  body.fx = fx;
  body.volume = volume;
  ChunkWriter out;
  tools::write_sfx(out, body);
  return Bytes(out);
}

// --- sound banks ------------------------------------------------------------------------

int32_t BankDef::Object(const std::string &sound) const {
  // In a music bank object 0 is the placeholder, so the first stream is object 1; in a sound bank
  // the first sound is object 0. Tracks are not searched.
  for (size_t i = 0; i < sounds.size(); i++)
    if (sounds[i].name == sound) return (int32_t)i + (music ? 1 : 0);
  return -1;
}

void AddSound(BankDef &bank, const Words &w, const DataFolder &data) {
  if (bank.music && w[0] == "track") {
    if (w.size() != 3) throw runtime_error("'track' needs an object number and a stream of the bank");
    int32_t n = 0;
    try {
      size_t used = 0;
      n = (int32_t)std::stol(w[1], &used);
      if (used != w[1].size()) throw std::invalid_argument(w[1]);
    } catch (const std::exception &) {
      throw runtime_error("a track's object number is a number, not '" + Shown(w[1]) + "'");
    }
    // Object 0 is the placeholder and a bank has at most 127 objects, which leaves 1 to 126.
    if (n < 1 || n > 126) throw runtime_error("a track's object number is 1 to 126");
    if (bank.Object(w[2]) < 0) throw runtime_error("the bank " + bank.name + " has no stream " + Shown(w[2]) + " (yet)");
    // Streams hold the numbers from 1 up to their count, so with three streams the first free
    // number is 4.
    if (n <= (int32_t)bank.sounds.size() || bank.tracks.count(n))
      throw runtime_error("the object number " + Shown(w[1]) + " of the bank " + bank.name + " is taken");
    bank.tracks[n] = w[2];
    return;
  }
  const std::string what = bank.music ? "stream" : "sound";
  if (w[0] != what)
    throw runtime_error("a " + std::string(bank.music ? "music" : "sound") + " bank holds '" + what + "' lines, not '" + Shown(w[0]) + "'");
  if (w.size() < 4) throw runtime_error("'" + what + "' needs a name and 'synth KIND' or 'wav \"FILE\"'");
  const std::string &name = w[1];
  if (bank.Object(name) >= 0) throw runtime_error("the bank " + bank.name + " has a sound " + Shown(name) + " already");
  // The file name in the bank is the stream name with ".str" added: 45 + 4 = 49 characters.
  if (bank.music && name.size() + 4 > 49) throw runtime_error("a stream name has at most 45 characters");
  std::map<std::string, int> arity = {{"seconds", 1}, {"seed", 1}, {"rate", 1}, {"gain", 1}};
  // These options are not in the table for a music bank, so a stream line that uses them is
  // refused as having an unknown word.
  if (!bank.music) {
    arity["volume"] = 1;
    arity["loop"] = 0;
    arity["positional"] = 0;
  }
  Options o(w, 4, what, arity);
  SoundDef s;
  s.name = name;
  if (w[2] == "synth") {
    const std::string &kind = w[3];
    // Compares the two as truth values, so it refuses both a music bank with another kind and a
    // sound bank with "music".
    if (bank.music != (kind == "music"))
      throw runtime_error(bank.music ? "a music bank's streams are synthesised as 'music'" : "'music' is a stream of a music bank");
    // Synthesize is given 0 when the line has no "seconds", so a written 0 has to be refused to
    // keep the two cases apart.
    if (o.Has("seconds") && !(o.Real("seconds", 0) > 0))
      throw runtime_error("a synthesised sound lasts more than 0 seconds, not " + Shown(o.Get("seconds")[0]));
    try {
      s.pcm = tools::Synthesize(kind, o.Real("seconds", 0), (uint32_t)o.Int("seed", 1),
                                (uint32_t)o.Int("rate", bank.music ? 24000 : 22050));
    } catch (const std::invalid_argument &e) {
      throw runtime_error(e.what());
    }
    s.loop = tools::SynthLoops(kind);
  } else if (w[2] == "wav") {
    if (o.Has("seconds") || o.Has("seed") || o.Has("rate")) throw runtime_error("seconds, seed and rate are for synthesised sounds");
    s.pcm = tools::LoadWav(data.Path(Text(w[3])));
    s.loop = bank.music;
  } else {
    throw runtime_error("'" + what + "' needs 'synth KIND' or 'wav \"FILE\"', not '" + Shown(w[2]) + "'");
  }
  // The level the sound is stored at: its samples times the gain (0 to 1),
  // so that the sounds of a disc sum without clipping.
  if (o.Has("gain")) {
    const double gain = o.Real("gain", 1);
    if (!(gain > 0 && gain <= 1)) throw runtime_error("a gain is above 0 and at most 1");
    for (std::vector<int16_t> &c : s.pcm.channels)
      for (int16_t &v : c) v = (int16_t)std::lround(v * gain);
  }
  // The option can turn looping on but not off: a synthesised kind that loops by itself keeps
  // looping without it.
  if (o.Has("loop")) s.loop = true;
  s.positional = o.Has("positional");
  s.volume = o.Int("volume", 100);
  if (s.volume < 0 || s.volume > 100) throw runtime_error("a volume is 0 to 100");
  // The placeholder counts as one, so a music bank takes 126 streams. The highest index is then
  // 126, which fits the signed bytes that BankFiles stores.
  if (bank.sounds.size() + (bank.music ? 1 : 0) >= 127) throw runtime_error("a bank holds at most 127 sounds");
  // A track's number was checked against the streams known at that time. A stream added later
  // could take the same object number.
  if (bank.music && !bank.tracks.empty()) throw runtime_error("a music bank's streams come before its tracks");
  bank.sounds.push_back(std::move(s));
}

std::vector<CompiledFile> BankFiles(const BankDef &bank) {
  std::vector<CompiledFile> files;
  tools::SabBank sab;
  if (bank.music) {
    sab.type = 1;
    // Object 0 is never sent to the stream driver: a placeholder without a stream.
    sab.names.push_back("none");
    tools::SabObject none;
    none.mode = 0x08;
    none.data = {0};
    sab.objects.push_back(none);
    for (const SoundDef &s : bank.sounds) {
      tools::SabObject o;
      o.mode = 0x08;
      o.loop = 1;
      // Read before the name is added, so it is the index of that name. Names and objects both
      // start with the placeholder, so the first stream gets 1 in both.
      o.data = {(int8_t)sab.names.size()};
      sab.names.push_back(s.name + ".str");
      sab.objects.push_back(o);
      std::vector<std::vector<int16_t>> channels = s.pcm.channels;
      files.push_back({"sfx/" + s.name + ".str", tools::stream_file(channels, s.pcm.rate)});
    }
    // Tracks: their numbers play a stream's object; numbers between stay
    // placeholders without a stream.
    for (const auto &[n, stream] : bank.tracks) {
      while ((int32_t)sab.objects.size() <= n) sab.objects.push_back(none);
      // Copies the stream's whole object, so the track plays the same file. With two streams and a
      // track 5, the loop first adds placeholders 3, 4 and 5, and this replaces the last one.
      sab.objects[(size_t)n] = sab.objects[(size_t)bank.Object(stream)];
    }
  } else {
    for (const SoundDef &s : bank.sounds) {
      tools::SabObject o;
      // A positional sound adds the top bit to the mode; the cast stores 0x81 as a negative byte
      // with the same bits.
      o.mode = (int8_t)(s.positional ? 0x81 : 0x01);
      o.loop = s.loop ? 1 : 0;
      o.volume = (int8_t)s.volume;
      o.data = {(int8_t)sab.samples.size()};
      // The channels are reduced to one before encoding. The last argument is the loop start: 0
      // for a sound that loops from its beginning, -1 for one that does not loop.
      sab.samples.push_back(tools::make_vag(s.pcm.Mono(), s.pcm.rate, s.name, s.loop ? 0 : -1));
      sab.objects.push_back(o);
    }
  }
  // The bank goes in front although it is built last, so the result is the .sab file and then the
  // streams in bank order.
  files.insert(files.begin(), CompiledFile{"sfx/" + bank.name + ".sab", tools::sab_file(sab)});
  return files;
}

}  // namespace levelsrc
