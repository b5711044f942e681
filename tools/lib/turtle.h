// The sea turtle of the demo disc, made in code: a skeleton of six bones
// (the shell, the head and four flippers), a body skinned to it and 58
// keys of movement.
//
// The model faces +Z with Y up; units are world units (the shell is about
// 1.3 long). Bones: 0 shell (root), 1 head, 2 left and 3 right front
// flipper, 4 left and 5 right rear flipper; every bone hangs on the shell.
// Keys: 0..31 a swimming stroke (the front flippers beat, the rear ones
// paddle, the head bobs), its key 31 the same as key 0; 31..57 drawing in:
// flippers folded under the shell, the head pulled down under its rim at
// key 57.
#pragma once
#include <vector>

#include "tools/lib/animwriter.h"
#include "tools/lib/geom.h"
#include "tools/lib/meshgen.h"

namespace tools {

constexpr int kTurtleBones = 6;
constexpr int kTurtleKeys = 58;

// The rest position of a bone in model space.
V3 TurtleBoneRest(int bone);
// The body in its rest pose, each vertex with its bone. u runs 0..0.5
// across the shell, 0.5..1 over the head and flippers.
GenMesh TurtleMesh();
// The rotation of every bone at a key.
std::vector<Quat> TurtlePose(int key);
// The skeleton resource body: the bones with every key's rotations and the
// vertices each bone carries (in its own frame); no root movement.
SkeletonBody TurtleSkeletonBody(const GenMesh &body);

}  // namespace tools
