// The per-frame watch act of the game-layer fixtures: while active it
// writes one "game:" trace line in every executed frame with its owner's
// world position, hidden flag and the engine generator's word, and one in
// every drawn frame with the triangles its owner's mesh draws (the sum over
// its triangle sets, -1 for a brick without mesh):
//   game: watch ID frame N pos X Y Z hidden H rnd XXXXXXXX
//   game: watch ID drawn N tris T
#pragma once
#include "VK/actlib.h"

class VKTestWatch : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnRender() override;
};

class VKTestWatchProps : public VKActProps {};

extern VKActFactoryOf<VKTestWatch, VKTestWatchProps> VKTestWatchFactoryInstance;
