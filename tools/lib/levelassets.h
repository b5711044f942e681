// The resources and sound banks of the level description language
// (levelsource.h): the words of their lines turned into resource bodies
// and disc files. Used by levelsource.cpp only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/lib/levelsource.h"
#include "tools/lib/meshgen.h"
#include "tools/lib/soundgen.h"

namespace levelsrc {

using Words = std::vector<std::string>;

bool Quoted(const std::string &w);
// A word of a source as a message shows it: odd bytes escaped, and at most
// plat::kEchoMost characters of it (then "...").
std::string Shown(const std::string &w);
std::string Text(const std::string &w);
int32_t Int(const std::string &w);
float Real(const std::string &w);

// The most a source or a file it names is read up to; sources and the
// files they name must be regular files.
constexpr uint64_t kSourceFileLimit = 16u << 20;

// Reads a source or data file whole; throws "cannot read NAME: REASON" for
// what is missing, not a regular file or larger than the limit.
std::string ReadSourceFile(const std::string &path, const std::string &name, uint64_t limit = kSourceFileLimit);

// The data folder: file names of a source resolved inside it (absolute
// names, ".." and empty parts are refused, and so is a name that links
// lead out of the folder).
struct DataFolder {
  std::string dir;
  std::string Path(const std::string &name) const;
  std::string Read(const std::string &name) const;
};

// The options that follow a line's fixed words: each a key and a fixed
// number of values; a key may come more than once.
class Options {
 public:
  // Throws for a key not in `arity` or one without its values.
  Options(const Words &w, size_t from, const std::string &command, const std::map<std::string, int> &arity);
  bool Has(const std::string &key) const;
  // The values of the key's last occurrence; `fallback` when absent.
  Words Get(const std::string &key, const Words &fallback = {}) const;
  std::vector<Words> All(const std::string &key) const;
  float Real(const std::string &key, float fallback) const;
  int32_t Int(const std::string &key, int32_t fallback) const;
  // Values of a key that must be there.
  Words Need(const std::string &key) const;

 private:
  std::string m_Command;
  std::vector<std::pair<std::string, Words>> m_Items;
};

// --- resources --------------------------------------------------------------

// The body of a "GTEX" record from "texture NAME KIND ...".
std::vector<uint8_t> TextureBodyBytes(const Words &w, const DataFolder &data);
// The body of a "GMAT" record from "material NAME ..."; the textures it
// names are returned in `textures`.
std::vector<uint8_t> MaterialBodyBytes(const Words &w, std::vector<std::string> &textures);

struct MeshSpec {
  tools::GenMesh mesh;
  std::string material;
  int32_t vertexLight = 0;  // light groups baked into vertex colours
  bool dolphin = false;
};
// "mesh NAME KIND ..."
MeshSpec ParseMesh(const Words &w, const DataFolder &data);
// The body of a "GMDL" record, with vertex colours (0..128) when given.
std::vector<uint8_t> MeshBodyBytes(const MeshSpec &m, const std::vector<tools::V3> &colours);

// "skeleton NAME dolphin"
std::vector<uint8_t> SkeletonBodyBytes(const Words &w);
// "sequence NAME ..."
std::vector<uint8_t> SequenceBodyBytes(const Words &w);
// "morph NAME sway MESH phases N amplitude A [sequence SEQ]" with the mesh
// it names.
std::vector<uint8_t> MorphBodyBytes(const Words &w, const tools::GenMesh &mesh);
// "compmorph NAME swell MESH keys "L0 L1 .." amplitude A [sequence SEQ]"
// with the mesh it names: a compressed morph ("CMOA") of one sequence per
// length; sequence 0 shows the mesh as made, sequence 1 swells it over its
// keys from as made to 1 + A times its size about its centre, later
// sequences show it swollen.
std::vector<uint8_t> CompMorphBodyBytes(const Words &w, const tools::GenMesh &mesh);
// "lod NAME MESH DIST ..."; the meshes it names are returned in `meshes`.
std::vector<uint8_t> LodBodyBytes(const Words &w, std::vector<std::string> &meshes);
// "regions NAME MESH": the body of an "MREG" record with the full box tree
// of the mesh's triangles, which the regions primitive walks.
std::vector<uint8_t> RegionsBodyBytes(const std::string &meshName, const tools::GenMesh &mesh);
// The body of a "GSFX" record for object `fx` of bank `bank`.
std::vector<uint8_t> SfxBodyBytes(int32_t bank, int32_t fx, int32_t volume);

// --- sound banks --------------------------------------------------------------

struct SoundDef {
  std::string name;
  tools::Pcm pcm;
  bool loop = false, positional = false;
  int32_t volume = 100;
};

struct BankDef {
  std::string name;
  bool music = false;
  std::vector<SoundDef> sounds;  // effects, or the streams of a music bank
  // Music banks: further object numbers that play a stream of the bank
  // ("track N STREAM"), number to stream.
  std::map<int32_t, std::string> tracks;
  // The object number of a sound or stream; -1 when the bank has none of
  // that name.
  int32_t Object(const std::string &sound) const;
};

// Adds the sound of a "sound ..." or "stream ..." line to the bank, or the
// track of a music bank's "track N STREAM" line.
void AddSound(BankDef &bank, const Words &w, const DataFolder &data);
// The bank file and, for a music bank, its stream files.
std::vector<CompiledFile> BankFiles(const BankDef &bank);

}  // namespace levelsrc
