// The per-frame watch act of the game-layer fixtures: while active it
// writes one "game:" trace line in every executed frame with the watched
// brick's world position, hidden flag, the engine generator's word, its
// flags word and the values of chosen properties, and one in every drawn
// frame with the triangles its mesh draws (the sum over its triangle sets,
// -1 for a brick without mesh), those its visibility map lets through, and
// the transparency and active phase of its mesh's first material (-1 -1
// without one):
//   game: watch ID frame N pos X Y Z hidden H rnd XXXXXXXX flags 0xF [NAME=VALUE ..]
//   game: watch ID drawn N tris T visible V transp A phase P
// The watched brick is the owner, or its "m_Child"-th child (1 the first)
// when that template property is set, so that bricks made at run time under
// the owner (rings, emitter sprites) can be watched. "m_Props" (template
// text) names the properties to trace, separated by spaces; integer and
// real kinds of the brick's class and its bases are printed, from the
// instance or, for a template-only property, the brick's template.
// "m_Vertex" (template), when 1 or more, adds the position of that vertex
// (1 the first) of the watched model's mesh, as the mesh holds it:
//   ... vert X Y Z        (vert - when the mesh has no such vertex)
#pragma once
#include "VK/actlib.h"

class VKBrick;

class VKTestWatch : public VKAct {
 public:
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnRender() override;
  // The watched brick, or null.
  VKBrick *Watched() const;
};

class VKTestWatchProps : public VKActProps {
 public:
  VKPropInt m_Child;
  VKPropText m_Props;
  VKPropInt m_Vertex;
  VKTestWatchProps() { m_Child = 0, m_Vertex = 0; }
};

extern VKActFactoryOf<VKTestWatch, VKTestWatchProps> VKTestWatchFactoryInstance;
