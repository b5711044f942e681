// Writers of the graphics resource bodies: textures ("GTEX", the packed
// image and the ".TEX" file), materials ("GMAT"), meshes ("GMDL"/"GWBL")
// and level-of-detail lists ("GLOD"). Each writes the body that follows a
// resource record's header (see ResourceWriter):
//
//   ResourceWriter r(w);
//   r.begin().record("GTEX", "stone.tga", "", ResourceWriter::kCreate);
//   TextureBody tex;
//   tex.zip = PackedImage(4, 4, 0, 0, {}, pixels);
//   WriteTexture(w, tex);
//   r.end_record().end();
//
// Optional parts are written only when set, in the order the program
// expects them; nothing is checked, so tests can also write bad bodies.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"

// A resource reference: class id, name, subname.
struct GfxRef {
  std::string cls, name, subname;
};
void WriteRef(ChunkWriter &w, const GfxRef &ref);

// --- textures ----------------------------------------------------------------

struct TgaChunk {
  int32_t mipmap = 0, width = 0, height = 0, bitdepth = 0;
  std::vector<uint8_t> image;  // a TGA file image
};

struct TextureBody {
  int32_t version = 19980414;
  std::optional<TgaChunk> tga;
  std::optional<std::vector<uint8_t>> zip;  // packed image ("ZIPT")
  int32_t zipWord = 0;                      // the first, unused word of "ZIPT"
};
void WriteTexture(ChunkWriter &w, const TextureBody &t);
// A "ZIPT" chunk.
void WriteZip(ChunkWriter &w, const std::vector<uint8_t> &zip, int32_t word = 0);

// A packed image: width, height, storage mode, flags, an unused word, then
// the palette and the pixels as given.
std::vector<uint8_t> PackedImage(int32_t width, int32_t height, uint16_t psm, uint16_t flags,
                                 const std::vector<uint8_t> &palette, const std::vector<uint8_t> &pixels);
// A TGA file image: the 18-byte header, the image id, the colour map and
// the pixels as given.
std::vector<uint8_t> TgaImage(int width, int height, int depth, const std::vector<uint8_t> &pixels,
                              const std::string &imageId = "", int cmapLength = 0, int cmapEntrySize = 0,
                              const std::vector<uint8_t> &cmap = {});
// A ".TEX" file: a data-file header and a "ZIPT" chunk.
std::vector<uint8_t> TexFile(const std::vector<uint8_t> &zip);

// --- materials ---------------------------------------------------------------

struct MaterialBody {
  int32_t version = 19980409;
  std::optional<std::vector<GfxRef>> phases;  // "TEXP"
  std::optional<GfxRef> refl, bump;
  std::optional<std::array<float, 9>> colors;  // ambient, diffuse, specular
  std::optional<std::array<float, 2>> shine;   // shininess, strength
  std::optional<float> selfillum, transparency;
  std::optional<int32_t> chromaKey, smooth, twosided, clamping, coliType;
};
void WriteMaterial(ChunkWriter &w, const MaterialBody &m);

// --- meshes -------------------------------------------------------------------

struct MeshSet {
  int32_t material = 0, firstVert = 0, numVert = 0, firstTri = 0, numTri = 0;
  int32_t firstStrip = 0, numStrip = 0;  // strip sets only
  struct Box {
    int32_t num;
    std::array<float, 3> a, b;
  };
  std::vector<Box> boxes;  // strip sets only
};

struct MeshBody {
  int32_t version = 19991110;
  std::optional<GfxRef> parent;  // "MPAR"
  int32_t parentMask = 0;        // written from version 19991110 on
  std::optional<int32_t> type;   // "MTYP"
  // "VERT" with its count and the sub-chunks that are set.
  std::optional<int32_t> vertCount;
  std::vector<std::array<float, 3>> pos, norm, color;
  std::vector<std::array<float, 2>> uv;
  std::vector<float> alpha;
  bool writePos = false, writeNorm = false, writeUV = false, writeColor = false, writeAlpha = false;
  // "TANG" with its count and sub-chunks.
  std::optional<int32_t> triCount;
  std::vector<std::array<int32_t, 3>> tri;
  std::vector<std::array<float, 3>> triNorm;
  bool writeTri = false, writeTriNorm = false;
  std::optional<std::vector<int16_t>> strip;    // "STRP"
  std::optional<std::vector<uint16_t>> triIx;   // "STTA"
  std::optional<std::vector<MeshSet>> tset;     // "TSET"
  std::optional<std::vector<MeshSet>> sset;     // "SSET"
  std::optional<std::vector<GfxRef>> mats;      // "MATS"

  // Vertices from positions (sets the count and the position chunk).
  MeshBody &vertices(const std::vector<std::array<float, 3>> &p);
  MeshBody &triangles(const std::vector<std::array<int32_t, 3>> &t);
};
void WriteMesh(ChunkWriter &w, const MeshBody &m);
// A grid of n x n unit squares in the x-z plane (y = 0), two triangles each
// with corners of their own, as one triangle set with strips and indices.
MeshBody GridMeshBody(int n);

// --- level-of-detail lists ---------------------------------------------------

struct LodBody {
  std::vector<std::pair<GfxRef, float>> levels;  // "MLEV" each
};
void WriteLod(ChunkWriter &w, const LodBody &l);
