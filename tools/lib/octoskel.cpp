// The many-armed skeleton.
#include "tools/lib/octoskel.h"

#include <cmath>

namespace tools {

namespace {

struct Limb {
  float x, z;  // the base bone's place (level, around the root)
  int bones;   // the chain's length
  bool up;     // the chain stands up instead of running outward
};
// Bones 1 to 9 in order.
const Limb kLimbs[9] = {
    {-1.14f, 2.76f, 23, false}, {1.14f, -2.76f, 10, false}, {-1.14f, -2.76f, 24, false},
    {-2.76f, -1.14f, 22, false}, {-2.76f, 1.14f, 10, false}, {2.76f, -1.14f, 10, false},
    {1.14f, 2.76f, 10, false},   {2.76f, 1.14f, 10, false},  {0.0f, 0.0f, 4, true},
};

std::unique_ptr<BoneBody> Bone(Vec3 pos) {
  auto b = std::make_unique<BoneBody>();
  b->pos = pos;
  b->rots.assign(1, {0, 0, 0, 1});
  return b;
}

}  // namespace

SkeletonBody OctopusSkeletonBody() {
  SkeletonBody s;
  s.trans.assign(1, Vec3{0, 0, 0});
  s.root = Bone(Vec3{0, 0, 0});
  std::unique_ptr<BoneBody> *slot = &s.root->child;
  for (const Limb &l : kLimbs) {
    *slot = Bone(l.up ? Vec3{0, 1, 0} : Vec3{l.x, 0, l.z});
    BoneBody &base = **slot;
    const float len = std::sqrt(l.x * l.x + l.z * l.z);
    const Vec3 step = l.up ? Vec3{0, 0.5f, 0} : Vec3{l.x / len, 0, l.z / len};
    std::unique_ptr<BoneBody> *link = &base.child;
    for (int i = 0; i < l.bones; i++) {
      *link = Bone(step);
      link = &(*link)->child;
    }
    slot = &base.brother;
  }
  return s;
}

}  // namespace tools
