// A bone chain made in code.
#include "tools/lib/chain.h"

namespace tools {

GenMesh ChainMesh(int bones, float step) {
  GenMesh m;
  for (int i = 0; i < bones; i++) {
    GenMesh box = BoxMesh(step / 3, step / 3, 0.9f * step);
    const V3 at{0, 0, step * (float)i + 0.45f * step};
    const int32_t base = (int32_t)m.pos.size();
    for (size_t v = 0; v < box.pos.size(); v++) {
      m.vertex(box.pos[v] + at, box.uv[v][0], box.uv[v][1], i);
      m.norm.push_back(box.norm[v]);
    }
    for (const auto &t : box.tri) m.triangle(base + t[0], base + t[1], base + t[2]);
  }
  return m;
}

SkeletonBody ChainSkeletonBody(const GenMesh &body, int bones, float step, int keys, bool star) {
  SkeletonBody s;
  s.trans.assign((size_t)keys, Vec3{0, 0, 0});
  std::unique_ptr<BoneBody> *slot = &s.root;
  for (int i = 0; i < bones; i++) {
    *slot = std::make_unique<BoneBody>();
    BoneBody &b = **slot;
    b.pos = Vec3{0, 0, i == 0 ? 0.0f : star ? step * (float)i : step};
    b.rots.assign((size_t)keys, {0, 0, 0, 1});
    const V3 rest{0, 0, step * (float)i};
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
