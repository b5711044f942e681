// A bone chain made in code.
#include "tools/lib/chain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tools {

namespace {

// The distance from bone i - 1 to bone i (i >= 1).
float Link(int i, float step, ChainHand hand) { return hand.from > 0 && i >= hand.from ? hand.step : step; }

}  // namespace

float ChainBoneZ(int i, float step, ChainHand hand) {
  if (hand.from <= 0 || i < hand.from) return step * (float)i;
  return step * (float)(hand.from - 1) + hand.step * (float)(i - hand.from + 1);
}

GenMesh ChainMesh(int bones, float step, ChainHand hand) {
  GenMesh m;
  for (int i = 0; i < bones; i++) {
    // Each box reaches toward the next bone; the last is as long as the
    // link that leads to it.
    const float length = Link(i + 1 < bones ? i + 1 : std::max(i, 1), step, hand);
    GenMesh box = BoxMesh(step / 3, step / 3, 0.9f * length);
    const V3 at{0, 0, ChainBoneZ(i, step, hand) + 0.45f * length};
    const int32_t base = (int32_t)m.pos.size();
    for (size_t v = 0; v < box.pos.size(); v++) {
      m.vertex(box.pos[v] + at, box.uv[v][0], box.uv[v][1], i);
      m.norm.push_back(box.norm[v]);
    }
    for (const auto &t : box.tri) m.triangle(base + t[0], base + t[1], base + t[2]);
  }
  return m;
}

GenMesh RoundChainMesh(int bones, float step, float radius) {
  constexpr int kSides = 10;
  constexpr float kPi = 3.14159265f;
  const float length = step * (float)bones;
  // The rings: where each lies, the bone that carries it and its radius.
  // Two a bone along the body, thin at the tail and full from about half
  // its length; the head (the last bone) swells a little; beyond it the
  // snout closes in two more rings.
  struct Ring {
    float z;
    int bone;
    float r;
  };
  std::vector<Ring> rings;
  for (int k = 0; k <= 2 * bones; k++) {
    const float z = step * 0.5f * (float)k;
    const float t = z / length;
    float r = radius * (0.25f + 0.75f * std::sqrt(std::min(1.0f, t / 0.5f)));
    const float head = (z - (length - step)) / step;
    if (head > 0) r *= 1.0f + 0.3f * std::sin(kPi * 0.8f * head);
    rings.push_back({z, std::min(k / 2, bones - 1), r});
  }
  rings.push_back({length + 0.2f * step, bones - 1, radius * 0.95f});
  rings.push_back({length + 0.36f * step, bones - 1, radius * 0.6f});
  GenMesh m;
  for (const Ring &ring : rings)
    for (int i = 0; i <= kSides; i++) {
      const float a = 2.0f * kPi * (float)i / (float)kSides;
      m.vertex({0.8f * ring.r * std::cos(a), ring.r * std::sin(a), ring.z}, (float)i / (float)kSides, ring.z / step * 0.5f,
               ring.bone);
    }
  // The tail's tip and the snout's.
  const float tip = length + 0.45f * step;
  const int32_t tail = m.vertex({0, 0, -0.15f * step}, 0.5f, 0, 0);
  const int32_t snout = m.vertex({0, 0, tip}, 0.5f, tip / step * 0.5f, bones - 1);
  const int n = (int)rings.size();
  auto at = [&](int k, int i) { return (int32_t)(k * (kSides + 1) + i); };
  for (int k = 0; k + 1 < n; k++)
    for (int i = 0; i < kSides; i++) {
      m.triangle(at(k, i), at(k, i + 1), at(k + 1, i + 1));
      m.triangle(at(k, i), at(k + 1, i + 1), at(k + 1, i));
    }
  for (int i = 0; i < kSides; i++) {
    m.triangle(tail, at(0, i + 1), at(0, i));
    m.triangle(snout, at(n - 1, i), at(n - 1, i + 1));
  }
  m.SmoothNormals();
  return m;
}

SkeletonBody ChainSkeletonBody(const GenMesh &body, int bones, float step, int keys, bool star, ChainHand hand) {
  SkeletonBody s;
  s.trans.assign((size_t)keys, Vec3{0, 0, 0});
  std::unique_ptr<BoneBody> *slot = &s.root;
  for (int i = 0; i < bones; i++) {
    *slot = std::make_unique<BoneBody>();
    BoneBody &b = **slot;
    b.pos = Vec3{0, 0, i == 0 ? 0.0f : star ? ChainBoneZ(i, step, hand) : Link(i, step, hand)};
    b.rots.assign((size_t)keys, {0, 0, 0, 1});
    const V3 rest{0, 0, ChainBoneZ(i, step, hand)};
    for (size_t v = 0; v < body.pos.size(); v++) {
      if (v >= body.bone.size() || body.bone[v] != i) continue;
      const V3 local = body.pos[v] - rest;
      b.verts.push_back(Vec3{local[0], local[1], local[2]});
      b.vids.push_back((int32_t)v);
      if (v < body.norm.size()) b.norms.push_back(Vec3{body.norm[v][0], body.norm[v][1], body.norm[v][2]});
    }
    slot = star && i > 0 ? &b.brother : &b.child;
  }
  return s;
}

}  // namespace tools
