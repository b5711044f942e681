// A many-armed skeleton made in code, for the giant octopus's fixtures: a
// root bone at the origin with nine bones below it (bone numbers 1 to 9)
// and one chain under each of those, in the engine's bone-list order
// (a bone, its brothers, then its first child), so that the chains take
// the bone numbers 10-13, 14-23, 24-33, 34-43, 44-53, 54-75, 76-99,
// 100-109 and 110-132: 133 bones. The arm chains run outward, level, one
// unit a bone, from their base bones near the root; the short chain 10-13
// stands up from bone 9. Every bone rests unturned in the one key; no
// bone carries vertices.
#pragma once

#include "tools/lib/animwriter.h"

namespace tools {

constexpr int kOctopusBones = 133;
SkeletonBody OctopusSkeletonBody();

}  // namespace tools
