// A bone chain made in code, for long creatures in fixtures: bone 0 at the
// origin and each further bone `step` beyond its parent along +Z, every
// bone carrying one box of the body (width and height step / 3, from the
// bone to 0.9 step beyond it), and a skeleton of that chain whose bones
// rest unturned in every key (or a star of bones at the same places).
#pragma once
#include <cstdint>

#include "tools/lib/animwriter.h"
#include "tools/lib/meshgen.h"

namespace tools {

// The body of `bones` boxes, vertex by vertex carried by its bone.
GenMesh ChainMesh(int bones, float step);
// A round body along the same chain, for a creature that bends: one tube
// of rings (two a bone, each carried by the bone it lies on, so that the
// tube bends smoothly where two bones meet), `radius` at its thickest,
// narrowing towards the tail at bone 0 and rounded off to a snout beyond
// the last bone; its cross-section a little narrower than it is high.
GenMesh RoundChainMesh(int bones, float step, float radius);
// The skeleton of the chain with `keys` keys (all at rest), the vertices
// of `body` each in its bone's frame. With `star` the bones rest at the
// same places but every bone after bone 0 hangs from bone 0 (turning one
// bone moves no other).
SkeletonBody ChainSkeletonBody(const GenMesh &body, int bones, float step, int keys, bool star = false);

}  // namespace tools
