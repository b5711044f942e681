#include "tools/lib/turtle.h"

#include <algorithm>
#include <cmath>

#include "VK/vkmath.h"

namespace tools {

namespace {

struct Bone {
  V3 offset;  // from the shell's centre (every bone hangs on the shell)
  float side; // -1 left, +1 right, 0 the middle
};
const Bone kBones[kTurtleBones] = {
    {{0, 0, 0}, 0},          {{0, 0.04f, 0.6f}, 0},     {{-0.42f, 0, 0.28f}, -1},
    {{0.42f, 0, 0.28f}, 1},  {{-0.3f, 0, -0.45f}, -1},  {{0.3f, 0, -0.45f}, 1},
};

// A flat blade with both faces, from `root` out along `dir` (in the X-Z
// plane), `length` long and `width` wide at its broadest, on `bone`.
void Flipper(GenMesh &m, const V3 &root, const V3 &dir, float length, float width, int bone) {
  V3 across{-dir[2], 0, dir[0]};
  const int n = 4;
  std::vector<V3> left, right;
  for (int i = 0; i <= n; i++) {
    float t = (float)i / (float)n;
    float w = width * std::sin(VK_PI * (0.2f + 0.8f * t)) * (i == n ? 0.2f : 1.0f);
    V3 c = root + dir * (length * t);
    left.push_back(c - across * (w * 0.5f));
    right.push_back(c + across * (w * 0.5f));
  }
  for (int face = 0; face < 2; face++) {
    int32_t first = (int32_t)m.pos.size();
    for (int i = 0; i <= n; i++) {
      float t = (float)i / (float)n;
      m.vertex(left[(size_t)i], 0.55f + 0.4f * t, 0.6f, bone);
      m.vertex(right[(size_t)i], 0.55f + 0.4f * t, 0.9f, bone);
    }
    for (int i = 0; i < n; i++) {
      int32_t a = first + 2 * i;
      if (face == 0) {
        m.triangle(a, a + 1, a + 2);
        m.triangle(a + 1, a + 3, a + 2);
      } else {
        m.triangle(a, a + 2, a + 1);
        m.triangle(a + 1, a + 2, a + 3);
      }
    }
  }
}

V3 Normalized(const V3 &v) { return Normalize(v); }

}  // namespace

V3 TurtleBoneRest(int bone) { return bone >= 0 && bone < kTurtleBones ? kBones[bone].offset : V3{0, 0, 0}; }

GenMesh TurtleMesh() {
  GenMesh m;
  // The shell: a sphere flattened into a dome above and a flatter plate
  // below, a little longer than wide.
  GenMesh shell = SphereMesh(1, 16, 8);
  for (V3 &p : shell.pos) p = {p[0] * 0.52f, p[1] * (p[1] > 0 ? 0.3f : 0.1f), p[2] * 0.66f};
  for (auto &uv : shell.uv) uv = {uv[0] * 0.5f, uv[1]};
  shell.norm.clear();
  m.append(shell);
  // The head: a small egg on its bone, pointing ahead.
  GenMesh head = SphereMesh(1, 8, 6);
  const V3 h = kBones[1].offset;
  for (V3 &p : head.pos) p = V3{p[0] * 0.13f, p[1] * 0.11f, p[2] * 0.19f + 0.12f} + h;
  for (auto &uv : head.uv) uv = {0.55f + uv[0] * 0.4f, uv[1] * 0.5f};
  head.norm.clear();
  head.bone.assign(head.pos.size(), 1);
  m.append(head);
  // The flippers: long front ones sweeping out and back, short rear ones.
  Flipper(m, kBones[2].offset, Normalized({-1, 0, -0.45f}), 0.62f, 0.24f, 2);
  Flipper(m, kBones[3].offset, Normalized({1, 0, -0.45f}), 0.62f, 0.24f, 3);
  Flipper(m, kBones[4].offset, Normalized({-1, 0, -0.9f}), 0.28f, 0.18f, 4);
  Flipper(m, kBones[5].offset, Normalized({1, 0, -0.9f}), 0.28f, 0.18f, 5);
  m.bone.resize(m.pos.size(), 0);
  m.SmoothNormals();
  return m;
}

std::vector<Quat> TurtlePose(int key) {
  key = std::clamp(key, 0, kTurtleKeys - 1);
  std::vector<Quat> q(kTurtleBones);
  if (key <= 31) {
    // The stroke: the front flippers beat up and down (about their own
    // length, the Z axis turned by the sweep) with a twist, the rear ones
    // paddle, the head bobs a little.
    float a = 2 * VK_PI * (float)key / 31.0f, s = std::sin(a), c = std::cos(a);
    for (int b : {2, 3}) {
      float side = kBones[b].side;
      q[(size_t)b] = AxisAngle({0, 0, 1}, side * 0.6f * s) * AxisAngle({0, 1, 0}, side * 0.25f * c);
    }
    for (int b : {4, 5}) q[(size_t)b] = AxisAngle({0, 1, 0}, kBones[b].side * 0.3f * s);
    q[1] = AxisAngle({1, 0, 0}, 0.08f * c);
    return q;
  }
  // Drawing in: from key 31 (out, as key 0) to key 57 (in).
  float t = (float)(key - 31) / 26.0f;
  t = t * t * (3 - 2 * t);
  for (int b = 2; b < kTurtleBones; b++) {
    float side = kBones[b].side;
    q[(size_t)b] = AxisAngle({0, 1, 0}, -side * 1.1f * t) * AxisAngle({0, 0, 1}, -side * 0.35f * t);
  }
  q[1] = AxisAngle({1, 0, 0}, 0.08f + 0.9f * t);
  return q;
}

SkeletonBody TurtleSkeletonBody(const GenMesh &body) {
  SkeletonBody s;
  s.trans.assign(kTurtleKeys, Vec3{0, 0, 0});
  std::vector<std::vector<Quat>> keys;
  for (int k = 0; k < kTurtleKeys; k++) keys.push_back(TurtlePose(k));
  auto bone = [&](int b) {
    auto out = std::make_unique<BoneBody>();
    const V3 &o = kBones[b].offset;
    out->pos = Vec3{o[0], o[1], o[2]};
    for (int k = 0; k < kTurtleKeys; k++) {
      const Quat &r = keys[(size_t)k][(size_t)b];
      out->rots.push_back({r.x, r.y, r.z, r.w});
    }
    for (size_t v = 0; v < body.pos.size(); v++) {
      if (body.bone[v] != b) continue;
      V3 local = body.pos[v] - o;
      out->verts.push_back({local[0], local[1], local[2]});
      out->vids.push_back((int32_t)v);
      out->norms.push_back({body.norm[v][0], body.norm[v][1], body.norm[v][2]});
    }
    return out;
  };
  // The shell, its first child the head, the flippers the head's brothers.
  s.root = bone(0);
  s.root->child = bone(1);
  BoneBody *last = s.root->child.get();
  for (int b = 2; b < kTurtleBones; b++) {
    last->brother = bone(b);
    last = last->brother.get();
  }
  return s;
}

}  // namespace tools
