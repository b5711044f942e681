#include "tools/lib/dolphin.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "VK/vkmath.h"

namespace tools {

// The tree is laid out so that the engine's bone order (a bone, its
// brothers, then its first child; children kept in ascending number) gives
// every bone the number it has here: the root's children are 1 to 4, the
// shoulders' subtrees come first (5..8), then the front body's (9..15),
// then the rear body's (16..27).
const DolphinBone kDolphinSkeleton[kDolphinBones] = {
    {"root", -1, {0, 0, 0}},
    {"rear body", 0, {0, 0, 0.15f}},
    {"front body", 0, {0, 0, -0.2f}},
    {"right shoulder", 0, {0.2f, -0.15f, -0.45f}},
    {"left shoulder", 0, {-0.2f, -0.15f, -0.45f}},
    {"left flipper", 4, {-0.06f, -0.03f, 0.02f}},
    {"left flipper tip", 5, {-0.28f, -0.12f, 0.22f}},
    {"right flipper", 3, {0.06f, -0.03f, 0.02f}},
    {"right flipper tip", 7, {0.28f, -0.12f, 0.22f}},
    {"neck", 2, {0, 0.02f, -0.3f}},
    {"head", 9, {0, 0.06f, -0.25f}},
    {"upper jaw", 10, {0, -0.04f, -0.23f}},
    {"lower jaw", 10, {0, -0.12f, -0.12f}},
    {"lower jaw tip", 12, {0, 0, -0.42f}},
    {"nose", 11, {0, -0.03f, -0.36f}},
    {"melon", 11, {0, 0.14f, 0.06f}},
    {"dorsal fin", 1, {0, 0.28f, 0.05f}},
    {"tail 1", 1, {0, 0, 0.25f}},
    {"tail 2", 17, {0, 0, 0.22f}},
    {"tail 3", 18, {0, 0, 0.2f}},
    {"tail 4", 19, {0, 0, 0.18f}},
    {"tail 5", 20, {0, 0, 0.15f}},
    {"tail stock", 21, {0, 0, 0.13f}},
    {"left fluke", 22, {-0.04f, 0, 0.03f}},
    {"right fluke", 22, {0.04f, 0, 0.03f}},
    {"right fluke tip", 24, {0.32f, 0, 0.16f}},
    {"left fluke tip", 23, {-0.32f, 0, 0.16f}},
    {"dorsal fin tip", 16, {0, 0.22f, 0.2f}},
};

namespace {

// Bones that bend the body: the front chain from the middle to the head and
// the rear chain from the middle to the tail stock.
constexpr int kFrontBody = 2;
constexpr int kFront[] = {kFrontBody, 9, 10};
constexpr int kRear[] = {1, 17, 18, 19, 20, 21, 22};

struct Angles {
  float pitch = 0, yaw = 0, roll = 0;  // about the bone's X, Y and Z axes
};
using Pose = std::array<Angles, kDolphinBones>;

// One body station of the loft: its place along the body, half height,
// half width and the height of its centre.
struct Station {
  float z, ry, rx, yc;
};
constexpr Station kStations[] = {
    {-1.3f, 0.025f, 0.03f, 0.0f},  {-1.2f, 0.045f, 0.05f, 0.0f},  {-1.08f, 0.065f, 0.07f, 0.01f},
    {-1.0f, 0.1f, 0.1f, 0.03f},    {-0.92f, 0.19f, 0.16f, 0.07f}, {-0.8f, 0.25f, 0.21f, 0.06f},
    {-0.64f, 0.3f, 0.25f, 0.04f},  {-0.46f, 0.33f, 0.28f, 0.02f}, {-0.25f, 0.35f, 0.3f, 0.01f},
    {-0.05f, 0.35f, 0.3f, 0.0f},   {0.15f, 0.33f, 0.28f, 0.0f},   {0.32f, 0.28f, 0.23f, 0.0f},
    {0.48f, 0.22f, 0.17f, 0.0f},   {0.64f, 0.16f, 0.115f, 0.0f},  {0.8f, 0.115f, 0.075f, 0.0f},
    {0.96f, 0.085f, 0.05f, 0.0f},  {1.1f, 0.065f, 0.035f, 0.0f},  {1.22f, 0.05f, 0.028f, 0.0f},
    {1.3f, 0.04f, 0.025f, 0.0f},
};
constexpr float kNoseZ = -1.34f, kTailZ = 1.34f;
constexpr int kRing = 12;

// Texture coordinates stay off the picture's edges, where the repeating
// texture would blend in the opposite edge.
float U(float z) { return 0.02f + 0.96f * (z - kNoseZ) / (kTailZ - kNoseZ); }
float V(float c) { return 0.03f + 0.94f * (1 - c) / 2; }

// The bone that carries a body vertex at z; below the mouth line the jaw.
int BodyBone(float z, bool lower) {
  if (z < -1.15f) return lower ? 13 : 14;
  if (z < -0.93f) return lower ? 12 : 11;
  if (z < -0.7f) return 10;
  if (z < -0.45f) return 9;
  if (z < -0.1f) return 2;
  if (z < 0.15f) return 0;
  if (z < 0.4f) return 1;
  if (z < 0.62f) return 17;
  if (z < 0.82f) return 18;
  if (z < 1.0f) return 19;
  if (z < 1.15f) return 20;
  if (z < 1.28f) return 21;
  return 22;
}

// A thin two-sided blade through the points (a fan of triangles given by
// index triples), thickened along `side`, each point with its bone and
// texture coordinates.
void Blade(GenMesh &m, const std::vector<V3> &pts, const std::vector<int> &bones,
           const std::vector<std::array<int, 3>> &tris, const V3 &side, float v) {
  for (float s : {1.0f, -1.0f}) {
    int32_t base = (int32_t)m.pos.size();
    for (size_t i = 0; i < pts.size(); i++) {
      m.vertex(pts[i] + side * (0.012f * s), U(pts[i][2]), v, bones[i]);
      m.norm.push_back(Normalize(side * s));
    }
    for (const auto &t : tris) {
      if (s > 0)
        m.triangle(base + t[0], base + t[1], base + t[2]);
      else
        m.triangle(base + t[0], base + t[2], base + t[1]);
    }
  }
}

V3 Mirror(const V3 &p) { return {-p[0], p[1], p[2]}; }

Quat Rotation(const Angles &a) {
  return AxisAngle({1, 0, 0}, a.pitch) * AxisAngle({0, 1, 0}, a.yaw) * AxisAngle({0, 0, 1}, a.roll);
}

float Smoothstep(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// --- poses --------------------------------------------------------------------

// The body curved in a C: the front chain turned one way, the rear chain
// the same way seen from the middle (both ends toward the inside).
void Curve(Pose &p, float Angles::*axis, float front, float rear) {
  for (int b : kFront) p[(size_t)b].*axis += front;
  for (size_t i = 0; i < std::size(kRear); i++) p[(size_t)kRear[i]].*axis += rear * (i == 0 ? 0.6f : 1.0f);
}

// One beat of the flukes: an up-and-down wave running from the middle to
// the tail, phase in radians, strength the bend of the tail joints.
void Stroke(Pose &p, float phase, float strength) {
  static const float kShare[] = {0.25f, 0.5f, 0.7f, 0.85f, 1.0f, 1.0f, 1.1f};
  for (size_t i = 0; i < std::size(kRear); i++)
    p[(size_t)kRear[i]].pitch += strength * kShare[i] * std::sin(phase - 0.45f * (float)i);
  for (int f : {23, 24}) p[(size_t)f].pitch += strength * 0.9f * std::sin(phase - 0.45f * 7);
  for (int b : kFront) p[(size_t)b].pitch -= strength * 0.15f * std::sin(phase + 0.5f);
  p[0].pitch += strength * 0.1f * std::sin(phase + VK_PI);
  p[5].roll += strength * 0.6f * std::sin(phase);
  p[7].roll -= strength * 0.6f * std::sin(phase);
}

// Flippers laid back along the body (charging), 0..1.
void Tuck(Pose &p, float amount) {
  p[5].yaw += 0.45f * amount;
  p[7].yaw -= 0.45f * amount;
  p[5].roll += 0.2f * amount;
  p[7].roll -= 0.2f * amount;
}

// Flippers swung forward and spread, 0..1 (braking, paddling).
void Spread(Pose &p, float amount) {
  p[5].yaw -= 0.7f * amount;
  p[7].yaw += 0.7f * amount;
  p[5].roll -= 0.35f * amount;
  p[7].roll += 0.35f * amount;
}

Pose PoseAt(int key) {
  Pose p{};
  auto loop = [key](int first, int length) { return 2 * VK_PI * (float)(key - first) / (float)length; };
  if (key <= 0) {
    // The still pose: every bone at rest.
  } else if (key == 1) {
    Curve(p, &Angles::yaw, 0.14f, -0.14f);
  } else if (key == 2) {
    Curve(p, &Angles::pitch, -0.12f, 0.12f);
  } else if (key == 3) {
    Curve(p, &Angles::pitch, 0.12f, -0.12f);
  } else if (key == 4) {
    Curve(p, &Angles::roll, 0.1f, -0.1f);
  } else if (key == 5) {
    Spread(p, 1.0f);
    Curve(p, &Angles::pitch, 0.05f, 0.06f);
  } else if (key >= 6 && key <= 101) {
    // Three strokes of one length and phase: slow, fast, strongest.
    int first = key < 38 ? 6 : (key < 70 ? 38 : 70);
    float strength = key < 38 ? 0.09f : (key < 70 ? 0.13f : 0.17f);
    Stroke(p, loop(first, 32), strength);
    if (first == 70) Tuck(p, 0.3f);
  } else if (key <= 133) {
    // Tail-walk: head held back, flippers out, two quick beats a loop.
    Curve(p, &Angles::pitch, 0.08f, 0.0f);
    Spread(p, 0.4f);
    Stroke(p, 2 * loop(102, 32), 0.1f);
  } else if (key <= 165) {
    // Turning on the spot: the tail sweeps sideways, the flippers paddle
    // in turn.
    float a = loop(134, 32);
    for (size_t i = 1; i < std::size(kRear); i++) p[(size_t)kRear[i]].yaw += 0.08f * std::sin(a - 0.4f * (float)i);
    p[5].pitch += 0.5f * std::sin(a);
    p[7].pitch += 0.5f * std::sin(a + VK_PI);
  } else if (key <= 196) {
    // Charge: coil (166..174), strong beats (175..190), stretch out to
    // glide (191..196).
    float coil = key <= 174 ? Smoothstep((float)(key - 166) / 8.0f)
                            : (key <= 190 ? 1.0f : 1.0f - Smoothstep((float)(key - 190) / 6.0f));
    Curve(p, &Angles::pitch, 0.04f * coil, 0.1f * coil);
    Tuck(p, key <= 174 ? coil : 1.0f);
    if (key >= 175 && key <= 190) Stroke(p, 1.5f * 2 * VK_PI * (float)(key - 175) / 16.0f, 0.2f * coil);
  } else if (key <= 213) {
    // Paddling backwards: the flippers swing forward, then push back from
    // key 205.
    float swing = key <= 205 ? Smoothstep((float)(key - 197) / 8.0f) : 1.0f - Smoothstep((float)(key - 205) / 8.0f);
    Spread(p, swing);
    Curve(p, &Angles::pitch, 0.04f, 0.03f);
  } else if (key <= 285) {
    // Quick turn: the body curls to the side and unrolls, the tail flicks.
    bool right = key >= 250;
    float t = (float)(key - (right ? 250 : 214)) / 35.0f;
    float c = std::sin(VK_PI * t);
    float s = right ? -1.0f : 1.0f;
    Curve(p, &Angles::yaw, 0.3f * c * s, -0.26f * c * s);
    p[0].roll += 0.25f * c * s;
    Stroke(p, 2 * VK_PI * t, 0.08f);
    Tuck(p, c);
  } else {
    // Super charge: a long wind-up with the tail raised (286..309), then
    // one hard beat out to a straight glide (310..318).
    if (key <= 309) {
      float w = Smoothstep((float)(key - 286) / 14.0f);
      Curve(p, &Angles::pitch, 0.06f * w, -0.14f * w);
      Tuck(p, 0.5f * w);
      Stroke(p, 4 * VK_PI * (float)(key - 286) / 23.0f, 0.03f * w);
    } else {
      float t = (float)(key - 310) / 8.0f;
      float w = 1.0f - Smoothstep(t);
      Curve(p, &Angles::pitch, 0.06f * w, -0.14f * w);
      Stroke(p, VK_PI * 0.5f + VK_PI * t, 0.25f * w);
      Tuck(p, 0.5f + 0.5f * Smoothstep(t));
    }
  }
  return p;
}

// The bone's first child and next brother in the tree the skeleton is
// written as: children in ascending number.
int FirstChild(int b) {
  for (int i = 0; i < kDolphinBones; i++)
    if (kDolphinSkeleton[i].parent == b) return i;
  return -1;
}
int NextBrother(int b) {
  for (int i = b + 1; i < kDolphinBones; i++)
    if (kDolphinSkeleton[i].parent == kDolphinSkeleton[b].parent) return i;
  return -1;
}

void Collect(int b, std::vector<int> &out) {
  out.push_back(b);
  if (int bro = NextBrother(b); bro >= 0 && kDolphinSkeleton[b].parent >= 0) Collect(bro, out);
  if (int child = FirstChild(b); child >= 0) Collect(child, out);
}

}  // namespace

V3 DolphinBoneRest(int bone) {
  V3 p{0, 0, 0};
  for (int b = bone; b >= 0; b = kDolphinSkeleton[b].parent) p = p + kDolphinSkeleton[b].offset;
  return p;
}

GenMesh DolphinMesh() {
  GenMesh m;
  // Nose point, the rings, the tail point.
  int32_t nose = m.vertex({0, 0, kNoseZ}, U(kNoseZ), 0.5f, 14);
  m.norm.push_back({0, 0, -1});
  for (const Station &s : kStations) {
    for (int i = 0; i < kRing; i++) {
      float th = 2 * VK_PI * (float)i / (float)kRing;  // 0 at the top, then over the right side
      float c = std::cos(th), sn = std::sin(th);
      bool lower = c < -0.05f;
      m.vertex({s.rx * sn, s.yc + s.ry * c, s.z}, U(s.z), V(c), BodyBone(s.z, lower));
      m.norm.push_back(Normalize({sn / s.rx, c / s.ry, 0}));
    }
  }
  int32_t tail = m.vertex({0, 0, kTailZ}, U(kTailZ), 0.5f, 22);
  m.norm.push_back({0, 0, 1});
  int rings = (int)std::size(kStations);
  auto ring = [](int r, int i) { return (int32_t)(1 + r * kRing + (i % kRing)); };
  for (int i = 0; i < kRing; i++) m.triangle(nose, ring(0, i), ring(0, i + 1));
  for (int r = 0; r + 1 < rings; r++)
    for (int i = 0; i < kRing; i++) {
      m.triangle(ring(r, i), ring(r + 1, i), ring(r, i + 1));
      m.triangle(ring(r, i + 1), ring(r + 1, i), ring(r + 1, i + 1));
    }
  for (int i = 0; i < kRing; i++) m.triangle(tail, ring(rings - 1, i + 1), ring(rings - 1, i));
  // Flippers (left, then the right as its mirror), the dorsal fin, flukes.
  std::vector<V3> fin = {{-0.2f, -0.17f, -0.55f}, {-0.22f, -0.19f, -0.36f}, {-0.38f, -0.25f, -0.44f},
                         {-0.36f, -0.26f, -0.3f}, {-0.56f, -0.32f, -0.24f}};
  std::vector<std::array<int, 3>> finTris = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}};
  Blade(m, fin, {5, 5, 5, 5, 6}, finTris, {0, 1, 0}, 0.3f);
  std::vector<V3> right;
  for (const V3 &p : fin) right.push_back(Mirror(p));
  Blade(m, right, {7, 7, 7, 7, 8}, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}, {0, 1, 0}, 0.3f);
  Blade(m, {{0, 0.27f, 0.02f}, {0, 0.25f, 0.42f}, {0, 0.4f, 0.28f}, {0, 0.52f, 0.46f}}, {16, 16, 16, 27},
        {{0, 1, 2}, {2, 1, 3}}, {1, 0, 0}, 0.05f);
  std::vector<V3> fluke = {{0, 0, 1.27f}, {-0.22f, 0, 1.33f}, {-0.38f, 0, 1.49f}, {-0.16f, 0, 1.45f}, {0, 0, 1.41f}};
  std::vector<std::array<int, 3>> flukeTris = {{0, 1, 3}, {1, 2, 3}, {0, 3, 4}};
  Blade(m, fluke, {22, 23, 26, 23, 22}, flukeTris, {0, 1, 0}, 0.2f);
  std::vector<V3> flukeR;
  for (const V3 &p : fluke) flukeR.push_back(Mirror(p));
  Blade(m, flukeR, {22, 24, 25, 24, 22}, {{0, 3, 1}, {1, 3, 2}, {0, 4, 3}}, {0, 1, 0}, 0.2f);
  return m;
}

Image DolphinSkin(int w, int h) {
  Image img(w, h);
  const float eyeU = U(-0.9f), eyeV = V(std::cos(1.15f));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float u = ((float)x + 0.5f) / (float)w, v = ((float)y + 0.5f) / (float)h;
      // Back to belly: slate, a lighter flank, a pale belly.
      float cape = 0.28f + 0.05f * std::sin(u * 9.0f);
      Rgba back{0.24f, 0.3f, 0.38f, 1}, flank{0.5f, 0.56f, 0.62f, 1}, belly{0.88f, 0.88f, 0.85f, 1};
      Rgba c;
      float t1 = Smoothstep((v - cape + 0.06f) / 0.12f), t2 = Smoothstep((v - 0.62f) / 0.12f);
      for (size_t i = 0; i < 3; i++) c[i] = back[i] + (flank[i] - back[i]) * t1 + (belly[i] - flank[i]) * t2;
      c[3] = 1;
      // Eye: a dark spot with a light rim; the mouth: a dark line.
      float du = (u - eyeU) * 2.7f / 0.6f, dv = (v - eyeV) * 1.0f;
      float d = std::sqrt(du * du + dv * dv);
      if (d < 0.035f) {
        c = {0.05f, 0.05f, 0.07f, 1};
      } else if (d < 0.05f) {
        for (size_t i = 0; i < 3; i++) c[i] *= 0.6f;
      }
      if (u < U(-0.96f) && std::fabs(v - 0.5f) < 0.02f) c = {0.15f, 0.16f, 0.2f, 1};
      img.set(x, y, c);
    }
  return img;
}

std::vector<Quat> DolphinPose(int key) {
  Pose p = PoseAt(key);
  std::vector<Quat> q;
  for (const Angles &a : p) q.push_back(Rotation(a));
  return q;
}

std::vector<std::pair<std::string, int32_t>> DolphinLoops() {
  return {{"still", 1},       {"bends", 5},        {"slow stroke", 32}, {"fast stroke", 32}, {"strong stroke", 32},
          {"tail-walk", 32},  {"turn", 32},        {"charge", 31},      {"paddle back", 17}, {"quick turn left", 36},
          {"quick turn right", 36}, {"super charge", 33}};
}

std::vector<int> DolphinBoneOrder() {
  std::vector<int> order;
  Collect(0, order);
  return order;
}

SkeletonBody DolphinSkeletonBody(const GenMesh &body) {
  std::vector<int> order = DolphinBoneOrder();
  for (int i = 0; i < kDolphinBones; i++)
    if (order[(size_t)i] != i) throw std::logic_error("the dolphin's bone tree does not number its bones in order");
  std::vector<std::vector<Quat>> keys;
  for (int k = 0; k < kDolphinKeys; k++) keys.push_back(DolphinPose(k));
  SkeletonBody s;
  s.trans.assign(kDolphinKeys, Vec3{0, 0, 0});
  // The front body and every bone before it (neck, head, jaws, nose,
  // melon) are written in frames turned half round about Y, so that their
  // Z axes point to the nose as the rear chain's point to the tail: the
  // sonar leaves along the front body's Z axis, the head's collision
  // sphere sits ahead of the head on its Z axis, and a roll about each
  // half's own Z axis turns both halves the same way. Positions and the
  // posed body stay as the generator builds them: a turned bone's
  // rotations become y q y^-1 (the front body's y q, its parent being
  // unturned), its offset and vertices (-x, y, -z).
  auto turned = [](int b) {
    for (; b >= 0; b = kDolphinSkeleton[b].parent)
      if (b == kFrontBody) return true;
    return false;
  };
  const Quat half{0, 1, 0, 0}, halfBack{0, -1, 0, 0};
  auto flip = [](const V3 &v) { return Vec3{-v[0], v[1], -v[2]}; };
  std::function<std::unique_ptr<BoneBody>(int)> build = [&](int b) {
    auto bone = std::make_unique<BoneBody>();
    const V3 &o = kDolphinSkeleton[b].offset;
    const bool turn = turned(b), turnParent = turn && b != kFrontBody;
    bone->pos = turnParent ? flip(o) : Vec3{o[0], o[1], o[2]};
    for (int k = 0; k < kDolphinKeys; k++) {
      Quat q = keys[(size_t)k][(size_t)b];
      if (turnParent) q = half * q * halfBack;
      else if (turn) q = half * q;
      bone->rots.push_back({q.x, q.y, q.z, q.w});
    }
    V3 rest = DolphinBoneRest(b);
    for (size_t v = 0; v < body.pos.size(); v++) {
      if (body.bone[v] != b) continue;
      V3 local = body.pos[v] - rest;
      bone->verts.push_back(turn ? flip(local) : Vec3{local[0], local[1], local[2]});
      bone->vids.push_back((int32_t)v);
      const V3 &n = body.norm[v];
      bone->norms.push_back(turn ? flip(n) : Vec3{n[0], n[1], n[2]});
    }
    if (int c = FirstChild(b); c >= 0) bone->child = build(c);
    if (kDolphinSkeleton[b].parent >= 0)
      if (int bro = NextBrother(b); bro >= 0) bone->brother = build(bro);
    return bone;
  };
  s.root = build(0);
  return s;
}

}  // namespace tools
