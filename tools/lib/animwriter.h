// Writers of the animation resource bodies: sequence tables ("GSQD"),
// matrix animations ("GTMC" and "GTMA"), morph animations ("GMOA", "CMOA"),
// difference morphs ("DMOA"), skeletons ("SKEL") and movies ("GMOV"). Each
// writes the body that follows a resource record's header (see
// ResourceWriter and gfxwriter.h). Counts are written from the vectors
// given, and nothing is checked, so tests can also write bad bodies.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/chunkwriter.h"
#include "tools/lib/gfxwriter.h"

using Vec3 = std::array<float, 3>;
using Mat9 = std::array<float, 9>;

// The "SQDR" chunk: a reference to the sequence table.
void WriteSeqRef(ChunkWriter &w, const GfxRef &ref);

// --- sequence table -------------------------------------------------------------

struct SeqTableBody {
  int32_t version = 19980902;
  std::vector<std::pair<std::string, int32_t>> seqs;  // name and length in keys
  bool writeSeq = true;                               // the "GSEQ" chunk
};
void WriteSeqTable(ChunkWriter &w, const SeqTableBody &b);

// --- matrix animation -------------------------------------------------------------

struct MtxCompBody {
  int32_t version = 19980902;
  std::optional<GfxRef> seq;
  std::optional<int32_t> shortSize;  // default: the entries written into the index block
  std::vector<int16_t> keys;         // per sequence
  int16_t bricks = 0;
  std::vector<int16_t> transdb, rotdb;               // per sequence
  std::vector<int16_t> baseTrans, baseRot;           // bricks x sequences, entry s x bricks + i
  std::vector<std::vector<int16_t>> transTables;     // per sequence with channels, in order
  std::vector<std::vector<int16_t>> rotTables;
  std::vector<Mat9> rots;
  std::vector<Vec3> trans;
};
void WriteMtxComp(ChunkWriter &w, const MtxCompBody &b);

struct MtxRleBody {
  int32_t version = 19980902;
  std::optional<GfxRef> seq;
  std::vector<std::array<int32_t, 2>> seqs;  // first rotation key, first translation key
  std::vector<std::array<int32_t, 2>> keys;  // end time, table index
  std::vector<Mat9> rots;
  std::vector<Vec3> trans;
};
void WriteMtxRle(ChunkWriter &w, const MtxRleBody &b);

// --- morph animation ----------------------------------------------------------------

struct MorphBody {
  int32_t version = 19980902;
  std::optional<GfxRef> seq;
  bool writeList = true;  // the "MOIL" chunk
  std::vector<int32_t> seqList, keyList;
  int32_t phases = 0, verts = 0, faces = 0, flags = 0;
  std::vector<Vec3> pos, norm, color;  // phases x verts each, written when the flag is set
  std::vector<std::array<float, 2>> uv;
  std::vector<std::array<int32_t, 3>> tri;  // phases x faces
  std::vector<Vec3> triNorm;
};
void WriteMorph(ChunkWriter &w, const MorphBody &b);

// A packed vertex: three unsigned (or, for difference steps, signed)
// coordinate bytes and a normal index.
uint32_t PackVertex(int x, int y, int z, int normal);

struct CompMorphBody {
  int32_t version = 19990701;
  std::optional<GfxRef> seq;
  std::vector<int32_t> seqList, keyList;
  int32_t phases = 0, verts = 0;
  Vec3 trans{}, scale{1, 1, 1};
  std::vector<uint32_t> packed;  // phases x verts
};
void WriteCompMorph(ChunkWriter &w, const CompMorphBody &b);

struct DiffMorphBody {
  int32_t version = 20000110;
  std::optional<GfxRef> seq;
  int32_t seqNum = 0, steps = 0, verts = 0;
  std::vector<Vec3> scales;      // one per step
  std::vector<int32_t> seqList;  // first step of each sequence
  std::vector<Vec3> firstPhase;  // seqNum x verts
  std::vector<uint32_t> packed;  // steps x verts
};
void WriteDiffMorph(ChunkWriter &w, const DiffMorphBody &b);

// --- skeleton ---------------------------------------------------------------------------

struct BoneBody {
  std::optional<Vec3> pos;                      // "TRAN"
  std::vector<std::array<float, 4>> rots;       // "ROTS" when not empty: x, y, z, w per key
  std::vector<Vec3> verts;                      // "VERT" when not empty
  std::vector<int32_t> vids;
  std::vector<Vec3> norms;                      // "NORM" when not empty
  std::unique_ptr<BoneBody> child, brother;     // "CHLD", "BROT"
};

struct SkeletonBody {
  int32_t version = 19980703;
  int32_t reserved = 0;  // written for version 20000215
  std::vector<Vec3> trans;  // one per key; the key count is its size
  std::optional<int32_t> keyCount;  // another key count than trans.size()
  std::unique_ptr<BoneBody> root;
  std::string rootId = "BONE";
};
void WriteBone(ChunkWriter &w, const BoneBody &b, const std::string &id = "BONE");
void WriteSkeleton(ChunkWriter &w, const SkeletonBody &b);

// --- movie ------------------------------------------------------------------------------

struct MoviePacket {
  std::string type;  // four characters
  uint32_t target = 0;
  int32_t flags = 0;
  std::vector<uint8_t> payload;
  std::optional<int32_t> size;  // another size than 16 + payload

  MoviePacket &f(float v);                 // appends a float to the payload
  MoviePacket &fs(std::initializer_list<float> v);
  MoviePacket &name(const std::string &s); // a NUL-terminated name padded to four bytes
};

struct MovieFrame {
  int32_t unused = 0;
  std::vector<MoviePacket> packets;
};

struct MovieBody {
  int32_t version = 19991005;
  std::vector<MovieFrame> frames;
  bool writeFrames = true;  // the "FRML" chunk
};
std::vector<uint8_t> MovieFrameBytes(const MovieFrame &f);
void WriteMovie(ChunkWriter &w, const MovieBody &b);
