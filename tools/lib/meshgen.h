// Procedural meshes for the demo disc: boxes, spheres, capsules, terrain
// from a height field, rocks, kelp strands and flat sheets, as vertex and
// triangle lists with normals and texture coordinates, and their mesh
// resource body (gfxwriter.h). Deterministic for given parameters.
//
// Sizes are in world units; Y is up. Texture coordinates run 0..1 across a
// shape unless a scale repeats the texture.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/geom.h"
#include "tools/lib/gfxwriter.h"

namespace tools {

struct GenMesh {
  std::vector<V3> pos, norm;
  std::vector<std::array<float, 2>> uv;
  std::vector<std::array<int32_t, 3>> tri;
  std::vector<int32_t> bone;  // the bone carrying each vertex (skinned meshes)

  int32_t vertex(const V3 &p, float u, float v, int32_t boneIndex = 0);
  void triangle(int32_t a, int32_t b, int32_t c) { tri.push_back({a, b, c}); }
  // Appends another mesh (its indices shifted).
  void append(const GenMesh &m);
  // Smooth vertex normals from the triangles (area-weighted).
  void SmoothNormals();
  // Every position moved through m, normals turned.
  void Transform(const Mat34 &m);
  // The box around the positions: min x, y, z, max x, y, z.
  std::array<float, 6> Bounds() const;
  // The height of the highest triangle under (x, z) seen from above, in y;
  // false when no triangle lies under the point.
  bool HeightAt(float x, float z, float &y) const;
};

// The mesh resource body: positions, normals, texture coordinates, the
// triangle list and one triangle set of material slot 0 naming `material`
// (no material slot for an empty name).
MeshBody ToMeshBody(const GenMesh &m, const std::string &material);

// A box centred on the origin, each face with its own corners.
GenMesh BoxMesh(float sx, float sy, float sz);
// A sphere of `slices` around Y and `stacks` from pole to pole.
GenMesh SphereMesh(float radius, int slices, int stacks);
// The upper half of a sphere (a sky seen from inside it), reaching `below`
// of the radius under its rim; `stacks` from the pole to the rim.
GenMesh DomeMesh(float radius, int slices, int stacks, float below);
// A cylinder of `length` along Y (centred) with half-sphere caps.
GenMesh CapsuleMesh(float radius, float length, int slices, int stacks);
// A grid of cells x cells squares `size` wide in the x-z plane, centred,
// at height h(x, z); texture coordinates repeat `uvRepeat` times across.
GenMesh TerrainMesh(float sizeX, float sizeZ, int cellsX, int cellsZ, float uvRepeat,
                    const std::function<float(float, float)> &h);
// A lumpy stone of about `radius`, flattened below, from a sphere pushed
// in and out by noise of the seed.
GenMesh RockMesh(float radius, int detail, uint32_t seed);
// A rock arch: a lumpy tube `thickness` across along a half ellipse from
// (-span/2, 0, 0) over (0, height, 0) to (span/2, 0, 0), its feet reaching
// a little below 0 (to stand in the ground), pushed in and out by noise of
// the seed; `detail` sets the rings along it and the points round each.
GenMesh ArchMesh(float span, float height, float thickness, int detail, uint32_t seed);
// A cave: a lumpy half shell of about `radius` over the ground (y 0),
// hollow, with a mouth of `mouth` degrees (from the shell's axis, about
// -Z) cut out of its side, so that the inside can be swum into. Its faces
// look outwards; a two-sided material shows the inside too.
GenMesh CaveMesh(float radius, int detail, uint32_t seed, float mouth);
// `strands` ribbons of kelp rising from the origin to about `height`, each
// `segments` long and `width` wide, leaning and twisting by the seed;
// v runs 0 at the root to 1 at the tip.
GenMesh KelpMesh(float height, float width, int strands, int segments, uint32_t seed);
// The kelp bent by the current: frame `phase` of `phases` of a sway that
// grows from the root to the tip (positions only; same vertex order).
std::vector<V3> KelpSway(const GenMesh &kelp, float height, float amplitude, int phase, int phases);
// A letter of the project's 5 x 7 dot font as a cloud of points, lying in
// the x-z plane as a letter of a page seen from above (its top towards
// +Z): a vertex for every dot of the glyph, `dot` apart, the glyph's
// bottom row at z 0 and its left column at x 0 (a fan of triangles joins
// them, so the mesh also draws); no vertex for a character without a
// glyph or a blank one.
GenMesh LetterMesh(char c, float dot);
// A small fish `length` long, nose towards +X, back up: a body of rings
// with a forked tail fin and a fin on the back (both faces of each fin).
// u runs 0 at the tail to 1 at the nose, v 0 along the back to 1 under
// the belly.
GenMesh FishMesh(float length);
// The fish swimming: frame `phase` of `phases` of a side-to-side wave that
// grows from the head to the tail, `amplitude` at the tail fin's tips
// (positions only; same vertex order).
std::vector<V3> FishSwim(const GenMesh &fish, float amplitude, int phase, int phases);
// A ray `span` from wing tip to wing tip, flat in the X-Z plane with its
// nose towards +X and a thin tail behind; u runs across the wings, v from
// the nose back.
GenMesh RayMesh(float span);
// The ray flying: frame `phase` of `phases` of its wings beating up and
// down by `amplitude` at the tips, the wave running from the nose back
// (positions only; same vertex order).
std::vector<V3> RayFlap(const GenMesh &ray, float span, float amplitude, int phase, int phases);
// A jellyfish: a bell `radius` wide over `tentacles` ribbons hanging about
// two radii below its rim (the rim at height 0, the bell above it).
GenMesh JellyfishMesh(float radius, int tentacles);
// The jellyfish pulsing: frame `phase` of `phases`; the bell narrows by
// `amplitude` of its width and the tentacles trail and sway (positions
// only; same vertex order).
std::vector<V3> JellyfishPulse(const GenMesh &jelly, float radius, float amplitude, int phase, int phases);

}  // namespace tools
