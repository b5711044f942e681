// The dolphin of the demo disc, made in code: a skeleton of 28 bones, a
// body skinned to it (every vertex carried by one bone) and one animation
// sequence of 319 keys holding every movement as a loop of keys.
//
// The model faces -Z with Y up and its right side on +X; units are world
// units (the body is about 2.8 long). Bone numbers, in the skeleton's bone
// order (a bone, its brothers, then its first child):
//
//    0 root (mid-body)        1 rear body      2 front body
//    3 right shoulder         4 left shoulder  5 left flipper   6 its tip
//    7 right flipper          8 its tip        9 neck          10 head (blowhole)
//   11 upper jaw             12 lower jaw     13 lower jaw tip 14 nose (beak tip)
//   15 melon (forehead)      16 dorsal fin    17..21 tail      22 tail stock
//   23 left fluke            24 right fluke   25 right fluke tip
//   26 left fluke tip        27 dorsal fin tip
//
// Keys (first..last, the key a loop is entered at in brackets):
//    0 still pose; 1 side bend (a turn to the left), 2 bend down, 3 bend up,
//    4 roll bend, 5 brake pose (flippers spread)
//    6..37 [15] slow stroke, 38..69 [50] fast stroke, 70..101 [82] strongest
//    stroke (the three are one stroke each, in phase, for cross-fading)
//    102..133 tail-walk, 134..165 [152] turning on the spot, 166..196 charge
//    (the push from key 175, gliding on key 196), 197..213 paddling
//    backwards (the push at key 205), 214..249 quick turn to the left,
//    250..285 quick turn to the right, 286..318 super charge from rest (the
//    push from key 310).
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/animwriter.h"
#include "tools/lib/geom.h"
#include "tools/lib/meshgen.h"
#include "tools/lib/texgen.h"

namespace tools {

constexpr int kDolphinBones = 28;
constexpr int kDolphinKeys = 319;

struct DolphinBone {
  const char *name;
  int parent;  // -1 for the root
  V3 offset;   // rest position in the parent's frame (rest rotations are the identity)
};
extern const DolphinBone kDolphinSkeleton[kDolphinBones];

// The rest position of a bone in model space.
V3 DolphinBoneRest(int bone);

// The body in its rest pose (key 0), each vertex with its bone.
GenMesh DolphinMesh();
// The skin picture for the body's texture coordinates: dark back, light
// belly, eyes; w x h.
Image DolphinSkin(int w, int h);

// The rotation of every bone at a key.
std::vector<Quat> DolphinPose(int key);

// The skeleton resource body: the bone tree with every key's rotations, the
// vertices each bone carries (in its own frame) and the per-key root
// movement (none). The pose and offsets above are in frames that all face
// as the model does; in the resource the front body (bone 2) and the bones
// before it have their frames turned half round about Y, so that the Z axes
// of the front chain point to the nose and those of the rear chain to the
// tail. The posed body is the same either way.
SkeletonBody DolphinSkeletonBody(const GenMesh &body);

// The named loops of the sequence, in key order, with their lengths (they
// add up to kDolphinKeys).
std::vector<std::pair<std::string, int32_t>> DolphinLoops();

// The bone numbers the engine gives a bone tree: a bone, then its brother
// chain (each with its own brothers and children), then its first child.
std::vector<int> DolphinBoneOrder();

}  // namespace tools
