// Mesh regions: the triangles of one mesh split into a binary tree of
// axis-aligned boxes (resource class "MREG"), so that the regions primitive
// visits only the triangles a moving shape can reach.
//
// The tree is stored like a heap: node i has the children 2i + 1 and 2i + 2
// and covers a contiguous run of m_trivect; a node covering n triangles gives
// its left child the first LeftNum(n) of them and its right child the rest.
// A node is a leaf when 2i + 1 >= m_region_num; a tree built with a
// "perfection" below 1 is cut short and its leaves hold several triangles.
//
// Stored form inside the resource record: the mesh reference, an int (0 or
// above: no tree follows), then child chunks in any order: "BREG" (int count,
// then count boxes as two vectors min, max), "PERF" (real), "STRI" (int
// count, then count triangle indices).
#pragma once
#include <cstdint>

#include "VK/vkbox.h"
#include "VK/vkres.h"

class VKMesh;
struct VKTriangle;

constexpr int32_t VKCLASS_MREG = VKChunkTag("MREG");

class VKMeshRegions : public VKResource {
 public:
  VKCacheID m_meshref;       // the mesh whose triangles are split
  float m_perfection = 0;    // the fraction of the full tree that was built
  int32_t m_region_num = 0;  // node boxes
  int32_t m_triang_num = 0;  // triangles
  VKBox *m_regions = nullptr;   // owned, m_region_num boxes, index 0 the root
  int32_t *m_trivect = nullptr; // owned, m_triang_num triangle indices in tree order

  VKMeshRegions() = default;
  ~VKMeshRegions() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_MREG; }
  const char *GetPath(const char *) { return ""; }

  // A new tree for the mesh, cached; vertexBoxes (one box per vertex, or
  // null) replace the vertex positions in the node boxes. Null when the
  // cache cannot take it.
  static VKMeshRegions *CreateRegions(VKMesh *mesh, VKBox *vertexBoxes);
  // Builds the tree from the mesh with VKPrimRegions::sperfect; nothing when
  // there is no mesh or it lacks triangles or vertex positions.
  void GenerateRegions();
  // Frees the tree and builds it again.
  void UpdateRegions();
  // Frees both arrays; counts and perfection 0.
  void FreeRegions();
  VKMesh *GetMesh() const;
  // The left child's share of a node of n triangles.
  static int32_t LeftNum(int32_t n);

 private:
  void SplitRegion(int32_t node, float *keys, int32_t first, int32_t count, VKMesh *mesh);
  static VKBox *s_pVertexBoxes;  // the boxes of the build under way
};

class VKMeshRegionsFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMeshRegions"; }
  int32_t GetClassId() override { return VKCLASS_MREG; }
  VKResource *Create() override { return new VKMeshRegions; }
};

extern VKMeshRegionsFactory VKMeshRegionsFactoryInstance;
