// A bone chain made in code, for long creatures in fixtures: bone 0 at the
// origin and each further bone `step` beyond its parent along +Z, every
// bone carrying one box of the body (width and height step / 3, from the
// bone to 0.9 of the way to the next), and a skeleton of that chain whose
// bones rest unturned in every key (or a star of bones at the same
// places). A chain may end in a hand: from bone `from` on, the bones lie
// the hand's own step apart (a limb whose last bones crowd at its end).
#pragma once
#include <cstdint>

#include "tools/lib/animwriter.h"
#include "tools/lib/meshgen.h"

namespace tools {

// The hand of a chain: bones `from` and beyond lie `step` beyond their
// parents; none when `from` is 0.
struct ChainHand {
  int from = 0;
  float step = 0;
};

// Where bone i of the chain rests along +Z.
float ChainBoneZ(int i, float step, ChainHand hand = {});

// The body of `bones` boxes, vertex by vertex carried by its bone.
GenMesh ChainMesh(int bones, float step, ChainHand hand = {});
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
SkeletonBody ChainSkeletonBody(const GenMesh &body, int bones, float step, int keys, bool star = false,
                               ChainHand hand = {});

}  // namespace tools
