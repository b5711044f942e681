// Static vertex lighting: the baking of a model's per-vertex colours
// (VKModel::GenerateSVLights) from the lights of its static light groups,
// with diffuse, range and spot terms and optional shadows cast through the
// scene. Nothing in the running game calls these; they belong to the baking
// of a level's lighting.
#pragma once
#include "VK/vkmath.h"

class VKBrick;
class VKMesh;

// 1 when some model in the subtree of brick with the blocking render bit
// (0x4) has a face that the segment from `from` to 0.999 of the way to `to`
// passes through; else 0.
int VKCastShadow(VKBrick *brick, VKVect from, VKVect to);

// GenerateSVLights of every model of the world tree, in pre-order, with the
// frame's registered lights.
void VKGenerateSVLights();
