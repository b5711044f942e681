/*
 * Builds small test levels in memory, runs the program on them and measures the pictures it shows.
 * Records gathers textures, materials, meshes and skeletons in one resource section, and the mesh
 * makers supply bodies for it. Level compiles the world text and splices that section into the
 * result, Disc writes it to a scratch directory, and Shots runs it and reads the pictures back. A
 * record must be added before Level is called, because Level closes the section. At, Near, Same
 * and ScreenOf then relate points in the world to pixel colours.
 */
#include "e2e/effectdisc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/testutil.h"
#include "tools/lib/discwriter.h"
#include "tools/lib/levelsource.h"
#include "tools/lib/sabwriter.h"

namespace fx {

// Calls texel once for each pixel, row by row from y = 0. Channels are narrowed to a byte, so
// texel has to stay within 0 to 255: 256 would be stored as 0. The fourth byte is the same for
// every pixel.
Records &Records::Texture(const std::string &name, int w, int h, const std::function<Rgb(int, int)> &texel) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Rgb c = texel(x, y);
      px.insert(px.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, 0x80});
    }
  TextureBody t;
  // The size record (without a picture) beside the packed image: screen
  // sprites and camera-facing quads take their size from it.
  t.tga = TgaChunk{0, w, h, 32, {}};
  t.zip = PackedImage(w, h, 0, 1, {}, px);
  return Raw("GTEX", name, [&](ChunkWriter &out) { WriteTexture(out, t); });
}

// An empty texture name leaves the phases unset, which gives a material of plain colour. The one
// colour fills the first two triples of the nine floats, and the third stays black.
Records &Records::Material(const std::string &name, const std::string &texture, float r, float g, float b) {
  MaterialBody m;
  if (!texture.empty()) m.phases = std::vector<GfxRef>{{"GTEX", texture, ""}};
  m.colors = std::array<float, 9>{r, g, b, r, g, b, 0, 0, 0};
  return Material(name, m);
}

// The phases keep the order of the list, so the first name becomes phase 0. An empty list still
// sets the phases, to none, whereas the single-texture form leaves them unset.
Records &Records::PhasedMaterial(const std::string &name, const std::vector<std::string> &textures) {
  MaterialBody m;
  std::vector<GfxRef> phases;
  for (const std::string &t : textures) phases.push_back(GfxRef{"GTEX", t, ""});
  m.phases = phases;
  m.colors = std::array<float, 9>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0};
  return Material(name, m);
}

// The other material makers end here, so each material is two-sided and a test need not care which
// way its mesh winds. The flag is set in the caller's own body, which stays changed afterwards.
Records &Records::Material(const std::string &name, MaterialBody &m) {
  m.twosided = 1;
  return Raw("GMAT", name, [&](ChunkWriter &out) { WriteMaterial(out, m); });
}

Records &Records::Mesh(const std::string &name, const MeshBody &mesh) {
  return Raw("GMDL", name, [&](ChunkWriter &out) { WriteMesh(out, mesh); });
}

Records &Records::Skeleton(const std::string &name, const SkeletonBody &skeleton) {
  return Raw("SKEL", name, [&](ChunkWriter &out) { WriteSkeleton(out, skeleton); });
}

// The record makers all pass through here. The body has to write between record and end_record, so
// that its chunks land inside this record. The name goes between quotes without escaping, so it
// must not hold a quote itself.
Records &Records::Raw(const std::string &classId, const std::string &name,
                      const std::function<void(ChunkWriter &)> &body) {
  // The section is opened by the first record rather than beforehand, so a set without records
  // writes no section at all.
  if (!m_open) m_r.begin(), m_open = true;
  m_r.record(classId, name, "", ResourceWriter::kCreate);
  m_supplied += "supplied " + classId + " \"" + name + "\"\n";
  body(m_w);
  m_r.end_record();
  return *this;
}

Records &Records::Sfx(const std::string &name, int bank, int fx) {
  tools::SfxBody body;
  body.bank = bank;
  body.fx = fx;
  return Raw("GSFX", name, [&](ChunkWriter &w) { tools::write_sfx(w, body); });
}

const std::vector<uint8_t> &Records::Bytes() {
  // Closing only while open lets Bytes be called again with the same result. A record added after
  // this call would begin a second section.
  if (m_open) m_r.end(), m_open = false;
  return m_w.bytes();
}

namespace {
// One set covers the whole mesh. The counts are read from the body, so the vertices and triangles
// must be in place before this call.
MeshBody WithSet(MeshBody m, const std::string &material) {
  MeshSet set;
  set.numVert = (int32_t)m.pos.size();
  set.numTri = (int32_t)m.tri.size();
  m.tset = std::vector<MeshSet>{set};
  m.mats = std::vector<GfxRef>{{"GMAT", material, ""}};
  return m;
}
}  // namespace

// Corners run top left, top right, bottom left, bottom right, with y up and the texture's v = 0 at
// y1. Both triangles share the edge 1-2 and wind the same way, and the order 0, 1, 2, 3 also
// serves as a triangle strip.
MeshBody Quad(float x0, float y0, float x1, float y1, float z, const std::string &material) {
  MeshBody m;
  m.vertices({{x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y0, z}});
  m.triangles({{0, 1, 2}, {1, 3, 2}});
  m.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  m.writeUV = true;
  return WithSet(m, material);
}

// Builds the bones and the skin together, one quad per bone, with each bone the child of the one
// before. The root is left in the caller's slot, which owns the whole chain; a count of 0 leaves
// the slot untouched.
MeshBody QuadChain(std::unique_ptr<BoneBody> *slot, int count, float step, float h, float z0, float z1,
                   const std::string &material) {
  MeshBody m;
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<int32_t, 3>> tri;
  for (int i = 0; i < count; i++) {
    *slot = std::make_unique<BoneBody>();
    BoneBody &b = **slot;
    // A bone's position is relative to its parent, so each one after the root is just one step
    // along z.
    b.pos = Vec3{0, 0, i == 0 ? 0.0f : step};
    b.rots = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    b.verts = {Vec3{0, h, z0}, Vec3{0, h, z1}, Vec3{0, -h, z0}, Vec3{0, -h, z1}};
    const int32_t v = (int32_t)pos.size();
    b.vids = {v, v + 1, v + 2, v + 3};
    // The bone keeps its corners in its own space, while the mesh needs them in the model's. With
    // step 2, the third bone (i = 2) has its corners moved by 4 along z and owns vertices 8 to 11.
    for (const Vec3 &p : b.verts) pos.push_back({p[0], p[1], p[2] + step * (float)i});
    for (auto uv : {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) m.uv.push_back(uv);
    tri.push_back({v, v + 1, v + 2});
    tri.push_back({v + 1, v + 3, v + 2});
    // The next bone goes into this one's child. The bone lives on the heap, so the address stays
    // good when the loop moves on.
    slot = &b.child;
  }
  m.vertices(pos);
  m.triangles(tri);
  m.writeUV = true;
  return WithSet(m, material);
}

// Makes a fan from the first point: five points give (0,1,2), (0,2,3) and (0,3,4). This fills the
// outline properly only if the first point sees all the others, as in a convex shape. Fewer than
// three points give no triangle.
MeshBody Outline(const std::vector<std::array<float, 3>> &points, const std::string &material) {
  std::vector<std::array<int32_t, 3>> tri;
  for (int32_t i = 1; i + 1 < (int32_t)points.size(); i++) tri.push_back({0, i, i + 1});
  MeshBody m;
  m.vertices(points);
  m.triangles(tri);
  return WithSet(m, material);
}

// Makes n by n cells from (n + 1) squared shared vertices in the plane z = 0. The texture spans
// the whole grid once, with v = 1 on the lowest row for a positive step. n must be at least 1, as
// the texture coordinates divide by it.
MeshBody Grid(int n, const std::string &material, float x0, float y0, float step) {
  MeshBody m;
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<int32_t, 3>> tri;
  for (int y = 0; y <= n; y++)
    for (int x = 0; x <= n; x++) {
      pos.push_back({x0 + (float)x * step, y0 + (float)y * step, 0});
      m.uv.push_back({(float)x / (float)n, 1.0f - (float)y / (float)n});
    }
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // A row holds n + 1 vertices. For n = 2 the cell x = 1, y = 1 starts at vertex 4 and gives
      // the triangles (4,5,7) and (5,8,7).
      int32_t a = y * (n + 1) + x;
      tri.push_back({a, a + 1, a + n + 1});
      tri.push_back({a + 1, a + n + 2, a + n + 1});
    }
  m.vertices(pos);
  m.triangles(tri);
  m.writeUV = true;
  return WithSet(m, material);
}

MeshBody Box(float h, const std::string &material) {
  // Every triangle with corners of its own and a strip of its own, as the
  // collision faces read triangles.
  const int corners[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 7, 5}, {4, 6, 7}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<int32_t, 3>> tri;
  std::vector<int16_t> strip;
  std::vector<uint16_t> triIx;
  for (const auto &c : corners) {
    int32_t v = (int32_t)pos.size();
    for (int k = 0; k < 3; k++) {
      int i = c[k];
      // The bits of a corner number choose its signs: 1 for x, 2 for y, 4 for z. Corner 5 is
      // therefore (h, -h, h).
      pos.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
      strip.push_back((int16_t)(v + k));
    }
    tri.push_back({v, v + 1, v + 2});
    // The strip has one entry per vertex, so v is also where this triangle starts in it. The index
    // keeps that start above its lowest bit, which is 0 here: the second triangle starts at 3 and
    // is stored as 6.
    triIx.push_back((uint16_t)(v << 1));
  }
  MeshBody m;
  m.vertices(pos);
  m.triangles(tri);
  m.strip = strip;
  m.triIx = triIx;
  return WithSet(m, material);
}

std::vector<uint8_t> Level(const std::string &text, Records &records) {
  // The supplied lines come before the world text, which refers to those resources by name.
  std::vector<uint8_t> level = compile_levels("level fx\n" + records.Supplied() + text).at(0).bytes;
  ChunkWriter header;
  // This header is written only to measure its length, and its bytes are not used. The records go
  // in at that offset, which is right only while the compiled level starts with a header of the
  // same size.
  header.header("VKED", 2, 1, 12, 1);
  const std::vector<uint8_t> &rsrc = records.Bytes();
  level.insert(level.begin() + (std::ptrdiff_t)header.size(), rsrc.begin(), rsrc.end());
  return level;
}

std::string Disc(const std::string &name, const std::vector<uint8_t> &level) {
  std::string dir = testutil::scratch_dir(name);
  DiscWriter disc(dir);
  disc.config("#start\nfx\n#loader\nfx\n#levels\nEffects:fx\n");
  disc.level("fx", level);
  return dir;
}

std::string World(const std::string &children, float fov, const std::string &cameraChildren) {
  char camera[256];
  std::snprintf(camera, sizeof camera,
                "  child VKCamera 2\n"
                "    flags 0x32\n"
                "    prop VKCamera.m_nFOV real %.7f\n",
                fov);
  return "general\nworld VKWorld 1\n  flags 0x12\n" + std::string(camera) + cameraChildren + "  end\n" + children +
         "end\n";
}

// The matrix is an identity rotation followed by the position. Only the fixed part passes through
// the buffer, so the class and mesh names must be short enough to fit; more is appended afterwards
// and can be of any length.
std::string ModelBrick(int id, const std::string &mesh, float x, float y, float z, const std::string &cls, int rs,
                       const std::string &more) {
  char text[512];
  std::snprintf(text, sizeof text,
                "  child %s %d\n"
                "    flags 0x32\n"
                "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n"
                "    prop VKModel.m_3dModelID resource GMDL \"%s\" \"\"\n"
                "    prop VKModel.m_RenderSetting int %d\n",
                cls.c_str(), id, x, y, z, mesh.c_str(), rs);
  return text + more + "  end\n";
}

std::string Brick(int id, float x, float y, float z, const std::string &inside, int flags, const std::string &cls) {
  char text[256];
  std::snprintf(text, sizeof text,
                "  child %s %d\n"
                "    flags 0x%x\n"
                "    prop VKBrick.mtx matrix 1 0 0 0 1 0 0 0 1 %g %g %g\n",
                cls.c_str(), id, flags, x, y, z);
  return text + inside + "  end\n";
}

std::string Act(const std::string &cls, int id, const std::string &props, int flags) {
  char head[128];
  std::snprintf(head, sizeof head, "    act %s %d\n      flags 0x%x\n", cls.c_str(), id, flags);
  return head + props + "    end\n";
}

// Takes all the pictures in one run, so frames has to reach past the last one wanted: the callers
// ask for frame 6 with 7 frames. A picture that can't be read fails the test but still gets an
// entry in the map.
std::map<int, e2e::Png> Shots(const std::string &disc, const std::vector<int> &shots, int frames, e2e::ZuvoRun *run) {
  std::string list;
  for (int f : shots) list += (list.empty() ? "" : ",") + std::to_string(f);
  std::string dir = disc + "/shots";
  e2e::ZuvoRun r = e2e::RunZuvo(disc, {"--shot-dir", dir, "--shot-frames", list}, frames);
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  std::map<int, e2e::Png> out;
  for (int f : shots) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", f);
    e2e::Png p;
    EXPECT_TRUE(e2e::ReadPng(dir + name, p)) << name;
    out[f] = p;
  }
  if (run) *run = r;
  return out;
}

// Red is in the lowest byte and the fourth byte is dropped: 0x80FF0040 gives (64, 0, 255).
Rgb At(const e2e::Png &p, int x, int y) {
  uint32_t c = p.at(x, y);
  return {(int)(c & 0xFF), (int)(c >> 8 & 0xFF), (int)(c >> 16 & 0xFF)};
}

::testing::AssertionResult Near(const e2e::Png &p, int x, int y, Rgb want, int steps) {
  Rgb got = At(p, x, y);
  // Each step allows a difference of 8 per channel, limits included: with one step, a wanted 128
  // accepts 120 to 136.
  auto off = [steps](int g, int w) { return std::abs(g - w) > 8 * steps; };
  if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                                         << got.b << "), expected (" << want.r << ", " << want.g << ", " << want.b
                                         << ")";
  return ::testing::AssertionSuccess();
}

bool Same(const e2e::Png &a, const e2e::Png &b, int x, int y) {
  Rgb p = At(a, x, y), q = At(b, x, y);
  return std::abs(p.r - q.r) <= 8 && std::abs(p.g - q.g) <= 8 && std::abs(p.b - q.b) <= 8;
}

// Projects a point as seen by a camera at the origin looking along +z, onto a picture of 640 by
// 512 whose rows count downwards. z must not be 0. With a fov of 60 degrees s is 1.5, so (1, 1,
// 10) lands at pixel (368, 205).
std::array<int, 2> ScreenOf(float x, float y, float z, float fov) {
  float s = std::sqrt(0.75f) / std::tan(fov / 2.0f);
  float px = 320.0f + x / z * s * 319.9f;
  float py = 256.0f - y / z * s * (4.0f / 3.0f) * 255.9f;
  return {(int)std::lround(px), (int)std::lround(py)};
}

}  // namespace fx
