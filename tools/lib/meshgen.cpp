#include "tools/lib/meshgen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "VK/vkmath.h"
#include "tools/lib/fontgen.h"
#include "tools/lib/texgen.h"

namespace tools {

namespace {

uint32_t Hash(uint32_t x) { return GenHash(x); }
float Unit(uint32_t h) { return GenUnit(h); }

// Value noise in 0..1 over 3D space, lattice spacing 1.
float Noise3(const V3 &p, uint32_t seed) {
  float fx = std::floor(p[0]), fy = std::floor(p[1]), fz = std::floor(p[2]);
  int ix = (int)fx, iy = (int)fy, iz = (int)fz;
  auto s = [](float t) { return t * t * (3 - 2 * t); };
  float tx = s(p[0] - fx), ty = s(p[1] - fy), tz = s(p[2] - fz);
  auto v = [&](int i, int j, int k) {
    return Unit(Hash((uint32_t)i * 73856093u ^ Hash((uint32_t)j * 19349663u ^ Hash((uint32_t)k * 83492791u ^ seed))));
  };
  float c[2][2];
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 2; k++) {
      float a = v(ix, iy + j, iz + k), b = v(ix + 1, iy + j, iz + k);
      c[j][k] = a + (b - a) * tx;
    }
  float d0 = c[0][0] + (c[1][0] - c[0][0]) * ty, d1 = c[0][1] + (c[1][1] - c[0][1]) * ty;
  return d0 + (d1 - d0) * tz;
}

}  // namespace

int32_t GenMesh::vertex(const V3 &p, float u, float v, int32_t boneIndex) {
  pos.push_back(p);
  uv.push_back({u, v});
  if (!bone.empty() || boneIndex != 0) {
    bone.resize(pos.size() - 1, 0);
    bone.push_back(boneIndex);
  }
  return (int32_t)pos.size() - 1;
}

void GenMesh::append(const GenMesh &m) {
  int32_t base = (int32_t)pos.size();
  bool bones = !bone.empty() || !m.bone.empty();
  if (bones) bone.resize(pos.size(), 0);
  pos.insert(pos.end(), m.pos.begin(), m.pos.end());
  uv.insert(uv.end(), m.uv.begin(), m.uv.end());
  if (!norm.empty() || !m.norm.empty()) {
    norm.resize((size_t)base, V3{0, 1, 0});
    if (m.norm.empty())
      norm.resize(pos.size(), V3{0, 1, 0});
    else
      norm.insert(norm.end(), m.norm.begin(), m.norm.end());
  }
  if (bones) {
    if (m.bone.empty())
      bone.resize(pos.size(), 0);
    else
      bone.insert(bone.end(), m.bone.begin(), m.bone.end());
  }
  for (const auto &t : m.tri) tri.push_back({t[0] + base, t[1] + base, t[2] + base});
}

void GenMesh::SmoothNormals() {
  norm.assign(pos.size(), V3{0, 0, 0});
  for (const auto &t : tri) {
    V3 n = Cross(pos[(size_t)t[1]] - pos[(size_t)t[0]], pos[(size_t)t[2]] - pos[(size_t)t[0]]);
    for (int k = 0; k < 3; k++) norm[(size_t)t[(size_t)k]] = norm[(size_t)t[(size_t)k]] + n;
  }
  for (V3 &n : norm) {
    n = Normalize(n);
    if (Length(n) == 0) n = {0, 1, 0};
  }
}

void GenMesh::Transform(const Mat34 &m) {
  for (V3 &p : pos) p = Apply(m, p);
  for (V3 &n : norm) n = Normalize(ApplyDir(m, n));
}

std::array<float, 6> GenMesh::Bounds() const {
  std::array<float, 6> b{0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < pos.size(); i++)
    for (size_t k = 0; k < 3; k++) {
      if (i == 0 || pos[i][k] < b[k]) b[k] = pos[i][k];
      if (i == 0 || pos[i][k] > b[k + 3]) b[k + 3] = pos[i][k];
    }
  return b;
}

bool GenMesh::HeightAt(float x, float z, float &y) const {
  bool found = false;
  for (const auto &t : tri) {
    const V3 &a = pos[(size_t)t[0]], &b = pos[(size_t)t[1]], &c = pos[(size_t)t[2]];
    // Barycentric weights of (x, z) in the triangle seen from above.
    float d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2]);
    if (d == 0) continue;
    float wa = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / d;
    float wb = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / d;
    float wc = 1 - wa - wb;
    if (wa < -1e-5f || wb < -1e-5f || wc < -1e-5f) continue;
    float h = wa * a[1] + wb * b[1] + wc * c[1];
    if (!found || h > y) y = h;
    found = true;
  }
  return found;
}

namespace {

// Strip entries are 16-bit: vertex numbers below 0x7FFF (the high bit is a
// flag, -1 ends a run) and runs no longer in all than a triangle's start
// position can name (15 bits).
constexpr size_t kStripMax = 0x7FFF;

// The triangles as index strips, in their own order: a triangle joins the
// run before it when it is the run's next triangle with its winding (the
// last two entries and one new vertex; every second triangle of a run
// turned the other way), else a new run begins. Each run ends with -1.
// Every triangle gets its start position in the strips, doubled, plus 1
// for the turned ones, and every run a record of its entry count (end mark
// included) and the box around its vertices. False when the mesh is too
// large for 16-bit strips; the body is then left without them.
bool AddStrips(MeshBody &body, const GenMesh &m, MeshSet &set) {
  if (m.pos.size() >= kStripMax) return false;
  std::vector<int16_t> strip;
  std::vector<uint16_t> triIx;
  std::vector<MeshSet::Box> boxes;
  size_t runStart = 0;
  auto endRun = [&]() {
    MeshSet::Box box{0, {0, 0, 0}, {0, 0, 0}};
    for (size_t i = runStart; i < strip.size(); i++) {
      const V3 &p = m.pos[(size_t)strip[i]];
      for (int k = 0; k < 3; k++) {
        if (i == runStart || p[(size_t)k] < box.a[(size_t)k]) box.a[(size_t)k] = p[(size_t)k];
        if (i == runStart || p[(size_t)k] > box.b[(size_t)k]) box.b[(size_t)k] = p[(size_t)k];
      }
    }
    strip.push_back(-1);
    box.num = (int32_t)(strip.size() - runStart);
    boxes.push_back(box);
  };
  for (const auto &t : m.tri) {
    size_t len = strip.size() - runStart;
    bool joined = false;
    if (len >= 3) {
      int32_t x = strip[strip.size() - 2], y = strip[strip.size() - 1];
      bool turned = (len - 2) % 2 == 1;
      for (int r = 0; r < 3 && !joined; r++) {
        int32_t t0 = t[(size_t)r], t1 = t[(size_t)((r + 1) % 3)], t2 = t[(size_t)((r + 2) % 3)];
        // A plain triangle reads (x, y, new); a turned one (x, new, y).
        int32_t next = !turned ? (t0 == x && t1 == y ? t2 : -1) : (t0 == x && t2 == y ? t1 : -1);
        if (next < 0) continue;
        triIx.push_back((uint16_t)((strip.size() - 2) << 1 | (turned ? 1 : 0)));
        strip.push_back((int16_t)next);
        joined = true;
      }
    }
    if (!joined) {
      if (len) endRun();
      runStart = strip.size();
      triIx.push_back((uint16_t)(strip.size() << 1));
      for (int32_t v : t) strip.push_back((int16_t)v);
    }
    if (strip.size() + 1 > kStripMax) return false;
  }
  if (strip.size() > runStart) endRun();
  set.numStrip = (int32_t)strip.size();
  set.boxes = std::move(boxes);
  body.strip = std::move(strip);
  body.triIx = std::move(triIx);
  return true;
}

}  // namespace

MeshBody ToMeshBody(const GenMesh &m, const std::string &material) {
  MeshBody body;
  body.vertices(m.pos);
  body.type = 0x8;  // normals are stored
  body.norm = m.norm;
  if (body.norm.size() != m.pos.size()) {
    GenMesh copy = m;
    copy.SmoothNormals();
    body.norm = copy.norm;
  }
  body.writeNorm = true;
  body.uv = m.uv;
  body.uv.resize(m.pos.size(), {0, 0});
  body.writeUV = true;
  body.triangles(m.tri);
  MeshSet set;
  set.numVert = (int32_t)m.pos.size();
  set.numTri = (int32_t)m.tri.size();
  // The strips are what the collision tests of faces read; a mesh too
  // large for them keeps only its triangle list.
  if (!m.tri.empty() && AddStrips(body, m, set))
    body.sset = std::vector<MeshSet>{set};
  else
    body.tset = std::vector<MeshSet>{set};
  if (!material.empty()) body.mats = std::vector<GfxRef>{{"GMAT", material, ""}};
  return body;
}

GenMesh BoxMesh(float sx, float sy, float sz) {
  GenMesh m;
  V3 h{sx / 2, sy / 2, sz / 2};
  for (int axis = 0; axis < 3; axis++)
    for (float side : {1.0f, -1.0f}) {
      int a = (axis + 1) % 3, b = (axis + 2) % 3;
      V3 n{0, 0, 0}, du{0, 0, 0}, dv{0, 0, 0};
      n[(size_t)axis] = side;
      du[(size_t)a] = h[(size_t)a];
      dv[(size_t)b] = h[(size_t)b];
      V3 c = V3{0, 0, 0};
      c[(size_t)axis] = side * h[(size_t)axis];
      int32_t base = (int32_t)m.pos.size();
      m.vertex(c - du - dv, 0, 0);
      m.vertex(c + du - dv, 1, 0);
      m.vertex(c - du + dv, 0, 1);
      m.vertex(c + du + dv, 1, 1);
      for (int k = 0; k < 4; k++) m.norm.push_back(n);
      // Counter-clockwise seen from outside.
      if (Dot(Cross(du, dv), n) > 0) {
        m.triangle(base, base + 1, base + 2);
        m.triangle(base + 1, base + 3, base + 2);
      } else {
        m.triangle(base, base + 2, base + 1);
        m.triangle(base + 1, base + 2, base + 3);
      }
    }
  return m;
}

namespace {

// Rings of a sphere from its top pole down to `end` radians from it; the
// bottom ring closes to a point when it is the other pole.
GenMesh SphereRings(float radius, int slices, int stacks, float end) {
  GenMesh m;
  bool pole = end >= VK_PI;
  for (int j = 0; j <= stacks; j++) {
    float phi = end * (float)j / (float)stacks;
    for (int i = 0; i <= slices; i++) {
      float th = 2 * VK_PI * (float)i / (float)slices;
      V3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
      m.vertex(n * radius, (float)i / (float)slices, (float)j / (float)stacks);
      m.norm.push_back(n);
    }
  }
  for (int j = 0; j < stacks; j++)
    for (int i = 0; i < slices; i++) {
      int32_t a = j * (slices + 1) + i, b = a + slices + 1;
      if (j > 0) m.triangle(a, a + 1, b);
      if (!pole || j < stacks - 1) m.triangle(a + 1, b + 1, b);
    }
  return m;
}

}  // namespace

GenMesh SphereMesh(float radius, int slices, int stacks) {
  return SphereRings(radius, std::max(slices, 3), std::max(stacks, 2), VK_PI);
}

GenMesh DomeMesh(float radius, int slices, int stacks, float below) {
  float rim = VK_PI / 2 + std::asin(std::clamp(below, 0.0f, 0.9f));  // from the pole
  return SphereRings(radius, std::max(slices, 3), std::max(stacks, 1), rim);
}

GenMesh CapsuleMesh(float radius, float length, int slices, int stacks) {
  slices = std::max(slices, 3);
  stacks = std::max(stacks / 2 * 2, 2);
  GenMesh m;
  int rows = stacks + 1;  // the equator ring is doubled: one for each cap
  for (int j = 0; j <= rows; j++) {
    int k = j <= stacks / 2 ? j : j - 1;
    float phi = VK_PI * (float)k / (float)stacks;
    float shift = j <= stacks / 2 ? length / 2 : -length / 2;
    for (int i = 0; i <= slices; i++) {
      float th = 2 * VK_PI * (float)i / (float)slices;
      V3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
      V3 p = n * radius;
      p[1] += shift;
      m.vertex(p, (float)i / (float)slices, (float)j / (float)rows);
      m.norm.push_back(n);
    }
  }
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < slices; i++) {
      int32_t a = j * (slices + 1) + i, b = a + slices + 1;
      if (j > 0) m.triangle(a, a + 1, b);
      if (j < rows - 1) m.triangle(a + 1, b + 1, b);
    }
  return m;
}

GenMesh TerrainMesh(float sizeX, float sizeZ, int cellsX, int cellsZ, float uvRepeat,
                    const std::function<float(float, float)> &h) {
  cellsX = std::max(cellsX, 1);
  cellsZ = std::max(cellsZ, 1);
  GenMesh m;
  for (int j = 0; j <= cellsZ; j++)
    for (int i = 0; i <= cellsX; i++) {
      float u = (float)i / (float)cellsX, v = (float)j / (float)cellsZ;
      float x = (u - 0.5f) * sizeX, z = (v - 0.5f) * sizeZ;
      m.vertex({x, h(x, z), z}, u * uvRepeat, v * uvRepeat);
    }
  for (int j = 0; j < cellsZ; j++)
    for (int i = 0; i < cellsX; i++) {
      int32_t a = j * (cellsX + 1) + i, b = a + cellsX + 1;
      // Alternate the diagonal so that slopes do not all lean one way.
      if ((i + j) & 1) {
        m.triangle(a, b, a + 1);
        m.triangle(a + 1, b, b + 1);
      } else {
        m.triangle(a, b + 1, a + 1);
        m.triangle(a, b, b + 1);
      }
    }
  m.SmoothNormals();
  // The engine takes the side from which a triangle's corners turn the other
  // way as its front (its collision normal is (p1 - p3) x (p3 - p2)): turned
  // so, the ground faces up for the line and sphere tests, and a line down
  // a grid line meets the triangles on either side of it as the engine's
  // edge rule expects. The vertex normals above stay pointing up.
  for (auto &t : m.tri) std::swap(t[1], t[2]);
  return m;
}

GenMesh RockMesh(float radius, int detail, uint32_t seed) {
  detail = std::max(detail, 2);
  GenMesh m = SphereMesh(1.0f, detail * 2, detail);
  float stretch = 0.8f + 0.5f * Unit(Hash(seed + 7));
  for (size_t i = 0; i < m.pos.size(); i++) {
    V3 d = m.pos[i];
    float n = Noise3(d * 1.7f + V3{(float)(seed % 97), 0, 0}, seed) * 0.55f +
              Noise3(d * 3.9f, seed + 1) * 0.3f + Noise3(d * 8.1f, seed + 2) * 0.15f;
    float r = radius * (0.55f + 0.8f * n);
    V3 p = d * r;
    p[0] *= stretch;
    p[2] /= stretch;
    if (p[1] < -0.25f * radius) p[1] = -0.25f * radius + (p[1] + 0.25f * radius) * 0.15f;  // sits on its base
    m.pos[i] = p;
  }
  // The seam column of the sphere gets the same points as the first one.
  int slices = detail * 2;
  for (int j = 0; j <= detail; j++) m.pos[(size_t)(j * (slices + 1) + slices)] = m.pos[(size_t)(j * (slices + 1))];
  m.SmoothNormals();
  return m;
}

GenMesh ArchMesh(float span, float height, float thickness, int detail, uint32_t seed) {
  detail = std::max(detail, 2);
  const int rings = detail * 4, around = detail * 2;
  const float sink = 0.15f;  // of the half turn, below the ground at each foot
  GenMesh m;
  for (int j = 0; j <= rings; j++) {
    float t = -sink + (1 + 2 * sink) * (float)j / (float)rings;
    float a = VK_PI * (1 - t);
    V3 c{0.5f * span * std::cos(a), height * std::sin(a), 0};
    V3 along = Normalize(V3{0.5f * span * std::sin(a), -height * std::cos(a), 0});
    V3 side{0, 0, 1}, up = Cross(side, along);
    for (int i = 0; i <= around; i++) {
      float b = 2 * VK_PI * (float)(i % around) / (float)around;
      V3 d = up * std::cos(b) + side * std::sin(b);
      float n = Noise3(c * (1.3f / thickness) + d * 1.7f, seed) * 0.6f + Noise3(c * 0.9f + d * 4.1f, seed + 1) * 0.4f;
      m.vertex(c + d * (0.5f * thickness * (0.6f + 0.8f * n)), (float)i / (float)around, (float)j / (float)detail);
    }
  }
  for (int j = 0; j < rings; j++)
    for (int i = 0; i < around; i++) {
      int32_t a = j * (around + 1) + i, b = a + around + 1;
      m.triangle(a, a + 1, b);
      m.triangle(a + 1, b + 1, b);
    }
  m.SmoothNormals();
  return m;
}

GenMesh CaveMesh(float radius, int detail, uint32_t seed, float mouth) {
  detail = std::max(detail, 2);
  const int slices = detail * 4, stacks = detail * 2;
  const float cosMouth = std::cos(std::clamp(mouth, 0.0f, 170.0f) * VK_PI / 180.0f);
  GenMesh m;
  // Rings from the top (j 0) down to the ground (j stacks).
  for (int j = 0; j <= stacks; j++) {
    float phi = 0.5f * VK_PI * (float)j / (float)stacks;
    for (int i = 0; i <= slices; i++) {
      float th = 2 * VK_PI * (float)(i % slices) / (float)slices;
      V3 d{std::sin(phi) * std::sin(th), std::cos(phi), -std::sin(phi) * std::cos(th)};
      float n = Noise3(d * 1.9f, seed) * 0.6f + Noise3(d * 4.3f, seed + 1) * 0.4f;
      V3 p = d * (radius * (0.8f + 0.4f * n));
      if (j == stacks) p[1] = -0.1f * radius;  // into the ground
      m.vertex(p, (float)i / (float)slices * 4, (float)j / (float)stacks * 2);
    }
  }
  for (int j = 0; j < stacks; j++)
    for (int i = 0; i < slices; i++) {
      int32_t a = j * (slices + 1) + i, b = a + slices + 1;
      // The mouth: quads whose middle lies within the angle of -Z.
      float phi = 0.5f * VK_PI * ((float)j + 0.5f) / (float)stacks;
      float th = 2 * VK_PI * ((float)i + 0.5f) / (float)slices;
      if (std::sin(phi) * std::cos(th) > cosMouth) continue;
      m.triangle(a, b, a + 1);
      m.triangle(a + 1, b, b + 1);
    }
  m.SmoothNormals();
  return m;
}

namespace {

// A ribbon of `segments` quads: at each step t from 0 to 1 the centre c and
// the half width `across` from edge(t), its two edge vertices with u 0 and
// 1 and v t.
void Ribbon(GenMesh &m, int segments, const std::function<std::pair<V3, V3>(float)> &edge) {
  int32_t first = (int32_t)m.pos.size();
  for (int i = 0; i <= segments; i++) {
    float t = (float)i / (float)segments;
    auto [c, across] = edge(t);
    m.vertex(c - across, 0, t);
    m.vertex(c + across, 1, t);
  }
  for (int i = 0; i < segments; i++) {
    int32_t a = first + 2 * i;
    m.triangle(a, a + 2, a + 1);
    m.triangle(a + 1, a + 2, a + 3);
  }
}

}  // namespace

GenMesh KelpMesh(float height, float width, int strands, int segments, uint32_t seed) {
  GenMesh m;
  strands = std::max(strands, 1);
  segments = std::max(segments, 1);
  for (int s = 0; s < strands; s++) {
    uint32_t k = Hash(seed * 977u + (uint32_t)s);
    float ang = 2 * VK_PI * Unit(k);
    float root = strands > 1 ? 0.35f * Unit(Hash(k + 1)) : 0.0f;
    V3 base{root * std::cos(ang), 0, root * std::sin(ang)};
    float h = height * (0.6f + 0.4f * Unit(Hash(k + 2)));
    float lean = 0.25f * h * Unit(Hash(k + 3));
    float leanAng = 2 * VK_PI * Unit(Hash(k + 4));
    float twist = 2.5f * (Unit(Hash(k + 5)) - 0.5f);
    float face = 2 * VK_PI * Unit(Hash(k + 6));
    Ribbon(m, segments, [&](float t) {
      float wig = 0.12f * h * std::sin(t * 5.0f + ang) * t;
      V3 c = base + V3{(lean * t * t + wig) * std::cos(leanAng), h * t, (lean * t * t + wig) * std::sin(leanAng)};
      float a = face + twist * t;
      float w = width * (0.35f + 0.65f * std::sin(VK_PI * (0.15f + 0.8f * t)));
      return std::make_pair(c, V3{std::cos(a) * w * 0.5f, 0, std::sin(a) * w * 0.5f});
    });
  }
  m.SmoothNormals();
  return m;
}

std::vector<V3> KelpSway(const GenMesh &kelp, float height, float amplitude, int phase, int phases) {
  std::vector<V3> out = kelp.pos;
  float a = phases > 0 ? 2 * VK_PI * (float)phase / (float)phases : 0.0f;
  for (V3 &p : out) {
    float t = height > 0 ? std::clamp(p[1] / height, 0.0f, 1.5f) : 0.0f;
    float w = t * t;
    p[0] += amplitude * w * std::sin(a + t * 2.2f);
    p[2] += amplitude * 0.5f * w * std::cos(a * 2.0f + t * 1.3f);
  }
  return out;
}

GenMesh LetterMesh(char c, float dot) {
  GenMesh m;
  for (int row = 0; row < 7; row++)
    for (int col = 0; col < 5; col++)
      if (FontGlyphDot(c, col, row))
        m.vertex({(float)col * dot, 0, (float)(6 - row) * dot}, (float)col / 4.0f, (float)row / 6.0f);
  for (int32_t i = 1; i + 1 < (int32_t)m.pos.size(); i++) m.triangle(0, i, i + 1);
  m.norm.assign(m.pos.size(), V3{0, -1, 0});
  return m;
}

GenMesh FishMesh(float length) {
  GenMesh m;
  const float L = length, half = L / 2;
  const int rings = 10, around = 10;
  // The body: rings across X from the root of the tail to the nose, each an
  // ellipse taller than wide; the nose ring closes on one point.
  for (int j = 0; j <= rings; j++) {
    float t = (float)j / (float)rings;
    float x = -half + L * 0.8f * t;
    float h = L * 0.16f * std::pow(std::sin(VK_PI * (0.12f + 0.83f * t)), 0.7f);
    if (j == rings) h = 0;
    for (int i = 0; i <= around; i++) {
      float th = 2 * VK_PI * (float)i / (float)around;
      m.vertex({x, h * std::cos(th), 0.45f * h * std::sin(th)}, 0.8f * t, (1 - std::cos(th)) / 2);
    }
  }
  for (int j = 0; j < rings; j++)
    for (int i = 0; i < around; i++) {
      int32_t a = j * (around + 1) + i, b = a + around + 1;
      m.triangle(a, a + 1, b);
      if (j + 1 < rings) m.triangle(a + 1, b + 1, b);
    }
  // The fins: flat in the X-Y plane, each face with its own vertices so that
  // both sides are lit.
  auto fin = [&](const std::vector<std::array<float, 4>> &pts, const std::vector<std::array<int, 3>> &tris) {
    for (int side = 0; side < 2; side++) {
      int32_t first = (int32_t)m.pos.size();
      for (const auto &p : pts) m.vertex({p[0], p[1], 0}, p[2], p[3]);
      for (const auto &t : tris) {
        if (side == 0)
          m.triangle(first + t[0], first + t[1], first + t[2]);
        else
          m.triangle(first + t[0], first + t[2], first + t[1]);
      }
    }
  };
  const float root = -half, tip = -half - L * 0.24f;
  fin({{root, 0.03f * L, 0, 0.4f}, {root, -0.03f * L, 0, 0.6f}, {tip, 0.2f * L, 0, 0}, {tip + 0.09f * L, 0, 0, 0.5f},
       {tip, -0.2f * L, 0, 1}},
      {{0, 2, 3}, {0, 3, 1}, {1, 3, 4}});
  const float top = L * 0.15f;
  fin({{-0.05f * L, top, 0.45f, 0}, {0.15f * L, top, 0.6f, 0}, {-0.12f * L, top + 0.14f * L, 0.4f, 0}}, {{0, 1, 2}});
  m.SmoothNormals();
  return m;
}

std::vector<V3> FishSwim(const GenMesh &fish, float amplitude, int phase, int phases) {
  std::vector<V3> out = fish.pos;
  if (out.empty()) return out;
  auto b = fish.Bounds();
  float nose = b[3], len = b[3] - b[0];
  float a = phases > 0 ? 2 * VK_PI * (float)phase / (float)phases : 0.0f;
  for (V3 &p : out) {
    float t = len > 0 ? (nose - p[0]) / len : 0.0f;  // 0 at the nose, 1 at the tail fin
    p[2] += amplitude * t * t * std::sin(a - 2.5f * t);
  }
  return out;
}

GenMesh RayMesh(float span) {
  GenMesh m;
  const float h = span / 2;
  const int across = 8, along = 4;  // across: an even count, so the middle line is a column
  for (int j = 0; j <= along; j++) {
    float t = (float)j / (float)along;  // 0 at the front edge, 1 at the back edge
    for (int i = 0; i <= across; i++) {
      float z = -1 + 2 * (float)i / (float)across, az = std::fabs(z);
      float front = h * (0.9f * (1 - az) - 0.1f * az), back = h * (-0.6f * (1 - az) - 0.1f * az);
      float x = front + (back - front) * t;
      float y = 0.12f * h * (1 - az) * std::sin(VK_PI * t);
      m.vertex({x, y, z * h}, (float)i / (float)across, t * 0.8f);
    }
  }
  for (int j = 0; j < along; j++)
    for (int i = 0; i < across; i++) {
      int32_t a = j * (across + 1) + i, b = a + across + 1;
      m.triangle(a, a + 1, b);
      m.triangle(a + 1, b + 1, b);
    }
  // The tail: a thin ribbon from the back of the body.
  const float w = 0.04f * h;
  int32_t first = (int32_t)m.pos.size();
  for (int i = 0; i <= 3; i++) {
    float x = -0.6f * h - 1.4f * h * (float)i / 3.0f;
    float ww = w * (1 - 0.7f * (float)i / 3.0f);
    m.vertex({x, 0, -ww}, 0.45f, 0.8f + 0.2f * (float)i / 3.0f);
    m.vertex({x, 0, ww}, 0.55f, 0.8f + 0.2f * (float)i / 3.0f);
  }
  for (int i = 0; i < 3; i++) {
    int32_t a = first + 2 * i;
    m.triangle(a, a + 1, a + 2);
    m.triangle(a + 1, a + 3, a + 2);
  }
  m.SmoothNormals();
  return m;
}

std::vector<V3> RayFlap(const GenMesh &ray, float span, float amplitude, int phase, int phases) {
  std::vector<V3> out = ray.pos;
  float h = span / 2;
  float a = phases > 0 ? 2 * VK_PI * (float)phase / (float)phases : 0.0f;
  for (V3 &p : out) {
    if (h <= 0) break;
    float az = std::fabs(p[2]) / h, x = p[0] / h;
    p[1] += amplitude * az * std::sqrt(az) * std::sin(a + 1.2f * x);
    if (x < -0.6f) p[2] += 0.1f * h * (-0.6f - x) * std::sin(a * 2 + x);  // the tail whips a little
  }
  return out;
}

GenMesh JellyfishMesh(float radius, int tentacles) {
  GenMesh m = SphereRings(radius, 14, 5, VK_PI / 2 + 0.15f);
  for (V3 &p : m.pos) p[1] = 0.7f * (p[1] + radius * std::sin(0.15f));  // flatter, rim at 0
  const int segments = 6;
  tentacles = std::clamp(tentacles, 0, 32);
  for (int k = 0; k < tentacles; k++) {
    float a = 2 * VK_PI * ((float)k + 0.5f) / (float)tentacles;
    float len = radius * (1.6f + 0.6f * Unit(Hash(0x7e11u + (uint32_t)k)));
    float r0 = 0.55f * radius, w = 0.07f * radius;
    V3 across{-std::sin(a) * w, 0, std::cos(a) * w};
    Ribbon(m, segments, [&](float t) {
      V3 c{r0 * (1 - 0.3f * t) * std::cos(a), -len * t, r0 * (1 - 0.3f * t) * std::sin(a)};
      return std::make_pair(c, across * (1 - 0.6f * t));
    });
  }
  m.SmoothNormals();
  return m;
}

std::vector<V3> JellyfishPulse(const GenMesh &jelly, float radius, float amplitude, int phase, int phases) {
  std::vector<V3> out = jelly.pos;
  float a = phases > 0 ? 2 * VK_PI * (float)phase / (float)phases : 0.0f;
  float squeeze = amplitude * (0.5f + 0.5f * std::sin(a));
  for (V3 &p : out) {
    if (p[1] >= 0) {  // the bell: narrower and a little taller when it squeezes
      p[0] *= 1 - squeeze;
      p[2] *= 1 - squeeze;
      p[1] *= 1 + 0.6f * squeeze;
    } else {  // a tentacle: follows the rim, then trails in a slow wave
      float d = radius > 0 ? -p[1] / radius : 0.0f;
      float follow = std::max(0.0f, 1 - 0.5f * d);
      p[0] *= 1 - squeeze * follow;
      p[2] *= 1 - squeeze * follow;
      p[0] += 0.12f * radius * d * std::sin(a - 1.2f * d);
      p[1] += 0.25f * radius * squeeze * d;
    }
  }
  return out;
}

}  // namespace tools
