// Euler rotations: composing a rotation given in the frame of a first one,
// and the difference of two rotations. Angles are those of
// VKMatrix::SetRotation / GetRotation (x pitch, y heading, z roll).
#pragma once
#include "VK/vkmath.h"

// The rotation (x2, y2, z2) applied in the frame of (x1, y1, z1): an identity
// matrix turned by YRot(y1), XRot(x1), ZRot(z1), YRot(y2), XRot(x2),
// ZRot(z2), read back with GetRotation.
void VKCombineRot(float x1, float y1, float z1, float x2, float y2, float z2, float &ox, float &oy, float &oz);

// The rotation D with A*D = B, where A is built from (x2, y2, z2) and B from
// (x1, y1, z1) as above: D = inverse(A) followed by B, read back with
// GetRotation.
void VKRotDiff(float x1, float y1, float z1, float x2, float y2, float z2, float &ox, float &oy, float &oz);
