// Shared helpers of the collision tests: primitives made in one call, the
// object-model fixture with the pair tables filled, and record checks.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "VK/gfxtest.h"
#include "VK/vectest.h"
#include "VK/vkcoli.h"
#include "VK/vkcone.h"
#include "VK/vkpairs.h"
#include "VK/vkprim.h"

using PrimPtr = std::shared_ptr<VKPrim>;

inline PrimPtr Pt(float x, float y, float z) {
  auto p = std::make_shared<VKPrimPoint>();
  p->p1 = V(x, y, z);
  return p;
}
inline PrimPtr Sph(float x, float y, float z, float r) {
  auto p = std::make_shared<VKPrimSphere>();
  p->c = V(x, y, z);
  p->r = r;
  return p;
}
inline PrimPtr Sec(VKVect a, VKVect b) {
  auto p = std::make_shared<VKPrimSection>();
  p->p1 = a;
  p->p2 = b;
  return p;
}
inline PrimPtr Tri(VKVect a, VKVect b, VKVect c) {
  auto p = std::make_shared<VKPrimTriangle>();
  p->p1 = a;
  p->p2 = b;
  p->p3 = c;
  return p;
}
inline PrimPtr Bx(float x0, float y0, float z0, float x1, float y1, float z1) {
  auto p = std::make_shared<VKPrimBox>();
  p->bound = VKBox{x0, y0, z0, x1, y1, z1};
  return p;
}
// The triangle (0, 0, 1), (-1, 0, -1), (1, 0, -1) with the normal (0, 1, 0).
inline PrimPtr FlatTri() { return Tri(V(0, 0, 1), V(-1, 0, -1), V(1, 0, -1)); }

// The object-model fixture (with the graphics resources' set-up) with the
// swept pair table filled.
class Coli : public Gfx {
 protected:
  void SetUp() override {
    Gfx::SetUp();
    VKPrim::AddDefaultPrimChecks();
  }
  // The region build's perfection is the program's: a test that sets it
  // gives back the default.
  void TearDown() override {
    VKPrimRegions::sperfect = 1.0f;
    Gfx::TearDown();
  }
};

// A mesh body of separate triangles given by their corners: three vertices
// per triangle, the triangle array, a strip of every corner in order with
// one entry per triangle, and one set of all triangles with material slot
// `material` (the caller adds the slots).
using Corners = std::array<std::array<float, 3>, 3>;
inline MeshBody Soup(const std::vector<Corners> &tris, int32_t material = 0) {
  MeshBody m;
  std::vector<std::array<float, 3>> pos;
  std::vector<std::array<int32_t, 3>> idx;
  std::vector<int16_t> strip;
  std::vector<uint16_t> triIx;
  for (size_t i = 0; i < tris.size(); i++) {
    int32_t v = (int32_t)pos.size();
    for (const auto &c : tris[i]) pos.push_back(c);
    idx.push_back({v, v + 1, v + 2});
    for (int k = 0; k < 3; k++) strip.push_back((int16_t)(v + k));
    triIx.push_back((uint16_t)(v << 1));
  }
  m.vertices(pos);
  m.triangles(idx);
  m.strip = strip;
  m.triIx = triIx;
  MeshSet set;
  set.material = material;
  set.numVert = (int32_t)pos.size();
  set.numTri = (int32_t)tris.size();
  m.tset = std::vector<MeshSet>{set};
  return m;
}

// A record with no hit yet and the given request bits.
inline VKColiInfo Fresh(int32_t flags = 0) {
  VKColiInfo info;
  info.flags = flags;
  return info;
}
