// Writers of the animation resource bodies.
#include "tools/lib/animwriter.h"

#include <cstring>

namespace {
// Writes bare floats with no count in front, so each caller has to put the count, or the fields it
// follows from, earlier in the chunk.
void Vectors(ChunkWriter &w, const std::vector<Vec3> &v) {
  for (const Vec3 &p : v) w.vector(p[0], p[1], p[2]);
}
// An absent reference leaves no placeholder: the next chunk then follows the version directly.
void OptionalSeq(ChunkWriter &w, const std::optional<GfxRef> &seq) {
  if (seq) WriteSeqRef(w, *seq);
}
}  // namespace

void WriteSeqRef(ChunkWriter &w, const GfxRef &ref) {
  w.begin("SQDR");
  WriteRef(w, ref);
  w.end();
}

void WriteSeqTable(ChunkWriter &w, const SeqTableBody &b) {
  w.i32(b.version);
  if (!b.writeSeq) return;
  w.begin("GSEQ").i32((int32_t)b.seqs.size());
  for (const auto &s : b.seqs) w.str(s.first).i32(s.second);
  w.end();
}

// The chunk holds the counts, then the 16-bit index block, then the float tables. The order of the
// index lists must stay as it is, because nothing in the data marks where one list ends.
void WriteMtxComp(ChunkWriter &w, const MtxCompBody &b) {
  w.i32(b.version);
  OptionalSeq(w, b.seq);
  // `keys` is left out of the sum. For 2 sequences and 3 bricks the four flat lists hold 2 + 2 + 6
  // + 6 = 16 entries; channel tables of 5 more make it 21.
  int32_t entries = (int32_t)(b.transdb.size() + b.rotdb.size() + b.baseTrans.size() + b.baseRot.size());
  for (const auto &t : b.transTables) entries += (int32_t)t.size();
  for (const auto &t : b.rotTables) entries += (int32_t)t.size();
  w.begin("GTMC").i32(b.shortSize ? *b.shortSize : entries);
  // These counts keep only their low 16 bits, so a list of 32768 entries would be stored as
  // -32768.
  w.i16((int16_t)b.keys.size());
  for (int16_t k : b.keys) w.i16(k);
  w.i16((int16_t)b.rots.size()).i16((int16_t)b.trans.size()).i16(b.bricks);
  for (const auto *list : {&b.transdb, &b.rotdb, &b.baseTrans, &b.baseRot})
    for (int16_t v : *list) w.i16(v);
  // The nested tables are flattened in sequence order, and their own lengths are not stored.
  for (const auto &t : b.transTables)
    for (int16_t v : t) w.i16(v);
  for (const auto &t : b.rotTables)
    for (int16_t v : t) w.i16(v);
  for (const Mat9 &m : b.rots)
    for (float f : m) w.real(f);
  Vectors(w, b.trans);
  w.end();
}

void WriteMtxRle(ChunkWriter &w, const MtxRleBody &b) {
  w.i32(b.version);
  OptionalSeq(w, b.seq);
  // The key count stands second here, but the keys themselves come last, after both float tables.
  w.begin("TMIR").i32((int32_t)b.seqs.size()).i32((int32_t)b.keys.size());
  w.i32((int32_t)b.rots.size()).i32((int32_t)b.trans.size());
  for (const auto &s : b.seqs) w.i32(s[0]).i32(s[1]);
  for (const Mat9 &m : b.rots)
    for (float f : m) w.real(f);
  Vectors(w, b.trans);
  for (const auto &k : b.keys) w.i32(k[0]).i32(k[1]);
  w.end();
}

// Each bit of `flags` adds one array, in ascending bit order: 0x05 writes positions, then texture
// coordinates. An array is written at its vector's own length, whatever `phases`, `verts` and
// `faces` say.
void WriteMorph(ChunkWriter &w, const MorphBody &b) {
  w.i32(b.version);
  OptionalSeq(w, b.seq);
  if (!b.writeList) return;
  w.begin("MOIL").i32((int32_t)b.seqList.size()).i32((int32_t)b.keyList.size());
  w.i32(b.phases).i32(b.verts).i32(b.faces).i32(b.flags);
  for (int32_t v : b.seqList) w.i32(v);
  for (int32_t v : b.keyList) w.i32(v);
  if (b.flags & 0x01) Vectors(w, b.pos);
  if (b.flags & 0x02) Vectors(w, b.norm);
  if (b.flags & 0x04)
    for (const auto &t : b.uv) w.texpos(t[0], t[1]);
  if (b.flags & 0x08)
    for (const Vec3 &c : b.color) w.color(c[0], c[1], c[2]);
  if (b.flags & 0x10)
    for (const auto &t : b.tri) w.i32(t[0]).i32(t[1]).i32(t[2]);
  if (b.flags & 0x20) Vectors(w, b.triNorm);
  w.end();
}

// Each value is cut to a byte before it is shifted, so a negative coordinate cannot spill its sign
// into the bytes above. PackVertex(1, -1, 2, 3) gives 0x0302FF01.
uint32_t PackVertex(int x, int y, int z, int normal) {
  return (uint32_t)(uint8_t)x | (uint32_t)(uint8_t)y << 8 | (uint32_t)(uint8_t)z << 16 | (uint32_t)(uint8_t)normal << 24;
}

void WriteCompMorph(ChunkWriter &w, const CompMorphBody &b) {
  w.i32(b.version);
  OptionalSeq(w, b.seq);
  w.begin("CMIL").i32((int32_t)b.seqList.size()).i32((int32_t)b.keyList.size()).i32(b.phases).i32(b.verts);
  w.vector(b.trans[0], b.trans[1], b.trans[2]).vector(b.scale[0], b.scale[1], b.scale[2]);
  for (int32_t v : b.seqList) w.i32(v);
  for (int32_t v : b.keyList) w.i32(v);
  for (uint32_t v : b.packed) w.u32(v);
  w.end();
}

// Shares the chunk id of WriteCompMorph but not its layout. The list lengths follow from the three
// numbers in front: seqNum 2, steps 5 and verts 10 call for 5 scales, 2 first steps, 20 positions
// and 50 packed vertices.
void WriteDiffMorph(ChunkWriter &w, const DiffMorphBody &b) {
  w.i32(b.version);
  OptionalSeq(w, b.seq);
  w.begin("CMIL").i32(b.seqNum).i32(b.steps).i32(b.verts);
  Vectors(w, b.scales);
  for (int32_t v : b.seqList) w.i32(v);
  Vectors(w, b.firstPhase);
  for (uint32_t v : b.packed) w.u32(v);
  w.end();
}

// Recursive: child and brother are both nested inside this bone's chunk, so a long chain of
// brothers nests as deeply as a chain of children. Parts that are not set leave no chunk.
void WriteBone(ChunkWriter &w, const BoneBody &b, const std::string &id) {
  w.begin(id);
  if (b.pos) w.begin("TRAN").vector((*b.pos)[0], (*b.pos)[1], (*b.pos)[2]).end();
  if (!b.rots.empty()) {
    w.begin("ROTS");
    for (const auto &q : b.rots) w.real(q[0]).real(q[1]).real(q[2]).real(q[3]);
    w.end();
  }
  if (!b.verts.empty()) {
    // This one count serves the positions and the ids after them, so `vids` needs one entry per
    // vertex.
    w.begin("VERT").i32((int32_t)b.verts.size());
    Vectors(w, b.verts);
    for (int32_t v : b.vids) w.i32(v);
    w.end();
  }
  if (!b.norms.empty()) {
    w.begin("NORM");
    Vectors(w, b.norms);
    w.end();
  }
  if (b.child) WriteBone(w, *b.child, "CHLD");
  if (b.brother) WriteBone(w, *b.brother, "BROT");
  w.end();
}

void WriteSkeleton(ChunkWriter &w, const SkeletonBody &b) {
  w.i32(b.version);
  if (b.version == 20000215) w.i32(b.reserved);
  // An overriding key count changes this number only; the translations below still follow `trans`.
  w.i32(b.keyCount ? *b.keyCount : (int32_t)b.trans.size());
  Vectors(w, b.trans);
  if (b.root) WriteBone(w, *b.root, b.rootId);
}

MoviePacket &MoviePacket::f(float v) {
  uint8_t bytes[4];
  std::memcpy(bytes, &v, 4);
  payload.insert(payload.end(), bytes, bytes + 4);
  return *this;
}

MoviePacket &MoviePacket::fs(std::initializer_list<float> v) {
  for (float x : v) f(x);
  return *this;
}

MoviePacket &MoviePacket::name(const std::string &s) {
  payload.insert(payload.end(), s.begin(), s.end());
  // `n` counts the terminator, and the fill adds up to three zeros more. "abc" takes 4 bytes and
  // "abcd" takes 8.
  size_t n = s.size() + 1;
  payload.insert(payload.end(), (4 - n % 4) % 4 + 1, 0);
  return *this;
}

std::vector<uint8_t> MovieFrameBytes(const MovieFrame &f) {
  ChunkWriter w;
  // The leading zero holds the place of the frame's size, which is known only once the packets are
  // written.
  w.i32(0).i32(f.unused).i32((int32_t)f.packets.size());
  for (const MoviePacket &p : f.packets) {
    // The 16 covers the packet's own size, type, target and flags, so an 8-byte payload gives 24.
    w.i32(p.size ? *p.size : (int32_t)(16 + p.payload.size()));
    w.id(p.type).u32(p.target).i32(p.flags);
    if (!p.payload.empty()) w.raw(p.payload.data(), p.payload.size());
  }
  std::vector<uint8_t> bytes = w.bytes();
  int32_t size = (int32_t)bytes.size();
  // Unlike a chunk's length, this size includes its own four bytes: a frame without packets is 12.
  std::memcpy(bytes.data(), &size, 4);
  return bytes;
}

void WriteMovie(ChunkWriter &w, const MovieBody &b) {
  w.i32(b.version);
  if (!b.writeFrames) return;
  w.begin("FRML").i32((int32_t)b.frames.size());
  for (const MovieFrame &f : b.frames) {
    std::vector<uint8_t> bytes = MovieFrameBytes(f);
    w.raw(bytes.data(), bytes.size());
  }
  w.end();
}
