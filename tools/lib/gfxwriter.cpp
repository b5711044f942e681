// Writers of the graphics resource bodies.
#include "tools/lib/gfxwriter.h"

// An empty class id becomes a zero 32-bit word in the id's place, and the name and subname follow
// it even when blank, so a reference keeps the same sequence of fields whatever is set.
void WriteRef(ChunkWriter &w, const GfxRef &ref) {
  if (ref.cls.empty())
    w.i32(0);
  else
    w.id(ref.cls);
  // Empty strings go through str_empty instead of str, so a caller may leave name or subname
  // blank, as the material and mesh code does with the subname.
  auto text = [&w](const std::string &s) {
    if (s.empty())
      w.str_empty();
    else
      w.str(s);
  };
  text(ref.name);
  text(ref.subname);
}

// --- textures ----------------------------------------------------------------

void WriteZip(ChunkWriter &w, const std::vector<uint8_t> &zip, int32_t word) {
  // The second word counts the image bytes alone, without the two words in front. An empty image
  // still gives a chunk, with a size of 0.
  w.begin("ZIPT").i32(word).i32((int32_t)zip.size());
  if (!zip.empty()) w.raw(zip.data(), zip.size());
  w.end();
}

void WriteTexture(ChunkWriter &w, const TextureBody &t) {
  w.i32(t.version);
  if (t.tga) {
    w.begin("TGAF").i32(t.tga->mipmap).i32(t.tga->width).i32(t.tga->height).i32(t.tga->bitdepth);
    // The image size is written even when it is 0. A body can thus give width, height and depth
    // without carrying raw pixels.
    w.i32((int32_t)t.tga->image.size());
    if (!t.tga->image.empty()) w.raw(t.tga->image.data(), t.tga->image.size());
    w.end();
  }
  if (t.zip) WriteZip(w, *t.zip, t.zipWord);
}

std::vector<uint8_t> PackedImage(int32_t width, int32_t height, uint16_t psm, uint16_t flags,
                                 const std::vector<uint8_t> &palette, const std::vector<uint8_t> &pixels) {
  ChunkWriter w;
  // The header takes 16 bytes (4 + 4 + 2 + 2 + 4), so the palette starts at offset 16 and the
  // pixels right after it. Neither length is stored; a reader has to derive them from the storage
  // mode and the dimensions.
  w.i32(width).i32(height).u16(psm).u16(flags).i32(0);
  if (!palette.empty()) w.raw(palette.data(), palette.size());
  if (!pixels.empty()) w.raw(pixels.data(), pixels.size());
  return w.bytes();
}

std::vector<uint8_t> TgaImage(int width, int height, int depth, const std::vector<uint8_t> &pixels,
                              const std::string &imageId, int cmapLength, int cmapEntrySize,
                              const std::vector<uint8_t> &cmap) {
  ChunkWriter w;
  // The id length has one byte, so an id can hold at most 255 characters. cmapLength alone, not
  // the cmap vector, picks image type 1 (indexed) or 2 (true colour), so the two must agree.
  w.u8((uint8_t)imageId.size()).u8(cmapLength ? 1 : 0).u8(cmapLength ? 1 : 2);
  // The entry size is in bits while cmap is in bytes: 256 entries of 24 bits need 768 bytes of
  // cmap.
  w.u16(0).u16((uint16_t)cmapLength).u8((uint8_t)cmapEntrySize);
  // The last byte, the descriptor, is 0: no alpha bits are declared and the first row of pixels is
  // the bottom row of the picture.
  w.u16(0).u16(0).u16((uint16_t)width).u16((uint16_t)height).u8((uint8_t)depth).u8(0);
  if (!imageId.empty()) w.raw(imageId);
  if (!cmap.empty()) w.raw(cmap.data(), cmap.size());
  if (!pixels.empty()) w.raw(pixels.data(), pixels.size());
  return w.bytes();
}

std::vector<uint8_t> TexFile(const std::vector<uint8_t> &zip) {
  ChunkWriter w;
  w.header("GTEX", 2, 1, 12, 1);
  WriteZip(w, zip);
  return w.bytes();
}

// --- materials ---------------------------------------------------------------

void WriteMaterial(ChunkWriter &w, const MaterialBody &m) {
  w.i32(m.version);
  if (m.phases) {
    // The count comes first because references hold strings and have no fixed length from which a
    // reader could work it out.
    w.begin("TEXP").i32((int32_t)m.phases->size());
    for (const GfxRef &r : *m.phases) WriteRef(w, r);
    w.end();
  }
  if (m.refl) {
    w.begin("REFL");
    WriteRef(w, *m.refl);
    w.end();
  }
  if (m.bump) {
    w.begin("BUMP");
    WriteRef(w, *m.bump);
    w.end();
  }
  if (m.colors) {
    w.begin("COLS");
    for (float c : *m.colors) w.real(c);
    w.end();
  }
  if (m.shine) w.begin("SHIN").real((*m.shine)[0]).real((*m.shine)[1]).end();
  if (m.selfillum) w.begin("SILL").real(*m.selfillum).end();
  if (m.transparency) w.begin("TRAN").real(*m.transparency).end();
  // An optional that holds 0 still writes its chunk; an unset one writes nothing. "Off" and "not
  // given" therefore differ in the file.
  if (m.chromaKey) w.begin("CHRO").i32(*m.chromaKey).end();
  if (m.smooth) w.begin("SMOO").i32(*m.smooth).end();
  if (m.twosided) w.begin("TWOS").i32(*m.twosided).end();
  if (m.clamping) w.begin("CLAM").i32(*m.clamping).end();
  if (m.coliType) w.begin("COLT").i32(*m.coliType).end();
}

// --- meshes -------------------------------------------------------------------

MeshBody &MeshBody::vertices(const std::vector<std::array<float, 3>> &p) {
  // The count is stored apart from the positions, so whoever changes pos afterwards must set
  // vertCount too, or the count and the data disagree.
  vertCount = (int32_t)p.size();
  pos = p;
  writePos = true;
  return *this;
}

MeshBody &MeshBody::triangles(const std::vector<std::array<int32_t, 3>> &t) {
  triCount = (int32_t)t.size();
  tri = t;
  writeTri = true;
  return *this;
}

static void WriteSets(ChunkWriter &w, const char *id, const std::vector<MeshSet> &sets, bool strips) {
  w.begin(id).i32((int32_t)sets.size());
  for (const MeshSet &s : sets) {
    w.i32(s.material).i32(s.firstVert).i32(s.numVert).i32(s.firstTri).i32(s.numTri);
    // Triangle sets end after five words. The strip fields and boxes of a set are left out here
    // even if they are filled in.
    if (!strips) continue;
    w.i32(s.firstStrip).i32(s.numStrip).i32((int32_t)s.boxes.size());
    for (const MeshSet::Box &b : s.boxes) w.i32(b.num).vector(b.a[0], b.a[1], b.a[2]).vector(b.b[0], b.b[1], b.b[2]);
  }
  w.end();
}

void WriteMesh(ChunkWriter &w, const MeshBody &m) {
  w.i32(m.version);
  if (m.parent) {
    w.begin("MPAR");
    WriteRef(w, *m.parent);
    if (m.version >= 19991110) w.i32(m.parentMask);
    w.end();
  }
  if (m.type) w.begin("MTYP").i32(*m.type).end();
  // The count is the gate for the whole chunk: without vertCount the write flags below have no
  // effect. The sub-chunks are nested, as the end that closes VERT comes after theirs.
  if (m.vertCount) {
    w.begin("VERT").i32(*m.vertCount);
    // The flag decides, not the size of the array, so a test can ask for an empty sub-chunk or one
    // shorter than the count.
    if (m.writePos) {
      w.begin("POSI");
      for (auto &p : m.pos) w.vector(p[0], p[1], p[2]);
      w.end();
    }
    if (m.writeNorm) {
      w.begin("NORM");
      for (auto &p : m.norm) w.vector(p[0], p[1], p[2]);
      w.end();
    }
    if (m.writeUV) {
      w.begin("UVUV");
      for (auto &p : m.uv) w.texpos(p[0], p[1]);
      w.end();
    }
    if (m.writeColor) {
      w.begin("VCOL");
      for (auto &p : m.color) w.color(p[0], p[1], p[2]);
      w.end();
    }
    if (m.writeAlpha) {
      w.begin("VALP");
      for (float a : m.alpha) w.real(a);
      w.end();
    }
    w.end();
  }
  if (m.triCount) {
    w.begin("TANG").i32(*m.triCount);
    if (m.writeTri) {
      w.begin("VIND");
      for (auto &t : m.tri) w.i32(t[0]).i32(t[1]).i32(t[2]);
      w.end();
    }
    if (m.writeTriNorm) {
      w.begin("TNOR");
      for (auto &p : m.triNorm) w.vector(p[0], p[1], p[2]);
      w.end();
    }
    w.end();
  }
  if (m.strip) {
    w.begin("STRP").i32((int32_t)m.strip->size());
    for (int16_t e : *m.strip) w.i16(e);
    w.end();
  }
  if (m.triIx) {
    w.begin("STTA").i32((int32_t)m.triIx->size());
    for (uint16_t e : *m.triIx) w.u16(e);
    w.end();
  }
  if (m.tset) WriteSets(w, "TSET", *m.tset, false);
  if (m.sset) WriteSets(w, "SSET", *m.sset, true);
  if (m.mats) {
    w.begin("MATS").i32((int32_t)m.mats->size());
    for (const GfxRef &r : *m.mats) WriteRef(w, r);
    w.end();
  }
}

// --- level-of-detail lists ---------------------------------------------------

void WriteLod(ChunkWriter &w, const LodBody &l) {
  // No count is written; a reader finds the levels by walking the MLEV chunks. They keep the order
  // of the list, without sorting by distance.
  for (const auto &[ref, distance] : l.levels) {
    w.begin("MLEV");
    WriteRef(w, ref);
    w.real(distance);
    w.end();
  }
}

// Corners are not shared, so n = 2 gives 4 squares, 8 triangles and 24 vertices.
MeshBody GridMeshBody(int n) {
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<int32_t, 3>> idx;
  std::vector<int16_t> strip;
  std::vector<uint16_t> triIx;
  auto tri = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    // Taken before the insert, so v is the number of the first new corner. One strip entry is
    // added per vertex, so v is also the triangle's start in the strip.
    int32_t v = (int32_t)pos.size();
    pos.insert(pos.end(), {a, b, c});
    idx.push_back({v, v + 1, v + 2});
    // Strip entries are signed 16-bit, which holds up to n = 73: 6 * 73 * 73 = 31974 vertices, the
    // last numbered 31973.
    for (int k = 0; k < 3; k++) strip.push_back((int16_t)(v + k));
    triIx.push_back((uint16_t)(v << 1));
  };
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      float x = (float)i, z = (float)j;
      // Both triangles wind the same way: the cross product of their first two edges points
      // towards negative y in each.
      tri({x, 0, z}, {x + 1, 0, z}, {x, 0, z + 1});
      tri({x + 1, 0, z}, {x + 1, 0, z + 1}, {x, 0, z + 1});
    }
  MeshBody body;
  body.vertices(pos);
  body.triangles(idx);
  body.strip = strip;
  body.triIx = triIx;
  MeshSet set;
  // The first-vertex and first-triangle fields stay 0, so this one set covers the whole mesh.
  set.numVert = (int32_t)pos.size();
  set.numTri = (int32_t)idx.size();
  body.tset = std::vector<MeshSet>{set};
  return body;
}
