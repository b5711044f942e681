// Difference morph ("DMOA"): per sequence one full first phase, then a
// chain of per-vertex differences of three signed bytes with one scale
// vector per step and a normal index into the shared normal table. The act
// VKDiffMorph integrates the differences over time into a work position
// array, each fractional step applied exactly once.
#pragma once
#include <cstdint>

#include "VK/vkmorani.h"

constexpr int32_t VKCLASS_DMOA = VKChunkTag("DMOA");
// Bodies of this version or older are skipped (the resource stays empty).
constexpr int32_t VKDIFFMORPH_OLDVERSION = 19991208;

class VKDiffMorphAnim : public VKAnimRes {
 public:
  VKVect *m_Scale = nullptr;          // one per difference step
  int32_t *m_SeqList = nullptr;       // first step of each sequence
  VKCompVert *m_VertexList = nullptr; // steps x m_nVertexNum records
  VKVect *m_FirstPhase = nullptr;     // m_nSeqNum x m_nVertexNum positions
  int32_t m_nSeqNum = 0;
  int32_t m_nVertexNum = 0;
  int32_t m_nStepNum = 0;             // difference steps stored

  VKDiffMorphAnim() = default;
  ~VKDiffMorphAnim() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_DMOA; }

  void BeginMorph(VKModel *model, VKMorphAnimInfo *info);
  void EndMorph(VKMorphAnimInfo *info);
  // The first phase of sequence s (positions, and the normals of its first
  // step); nothing for a sequence the resource does not have.
  void SetFirstPhase(int32_t s, VKVect *pos, VKVect *norm);
  void SetFirstPhase(VKMorphAnimInfo *info, int32_t s);
  // Adds the fraction t of step k of sequence s to the positions and takes
  // its normals; nothing for a step the resource does not have.
  void Morph(int32_t s, int32_t k, float t, VKVect *pos, VKVect *norm);
  void Morph(VKMorphAnimInfo *info, int32_t s, int32_t k, float t);
  int32_t GetVertexNum() const { return m_nVertexNum; }

 private:
  void Free();
  // The step's records, or null.
  const VKCompVert *Step(int32_t d) const;
};

#define VK_DIFFMORPH_FIELDS(X) \
  X(VKPropIntList, m_Sequence)  \
  X(VKPropInt, m_LoopCount)     \
  X(VKPropInt, m_Nextseq)       \
  X(VKPropReal, m_Speed)        \
  X(VKPropIntList, m_Cyclic)    \
  X(VKPropIntList, m_Freeze)    \
  X(VKPropID, m_OnFinish)

class VKDiffMorph : public VKAnim {
 public:
  VK_DIFFMORPH_FIELDS(VK_FIELD_DECLARE)
  float m_ActPhase = 0;
  float m_NewPhase = 0;
  int32_t m_LoopsToGo = 0;
  VKMorphAnimInfo m_MorphInfo;
  int32_t m_bSetFirstPhase = 0;
  int32_t m_nPhases = 0;

  VKDiffMorph();
  ~VKDiffMorph() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

  VKDiffMorphAnim *GetMorphAnim() const;
  int32_t GetPhases() const { return m_nPhases; }
  // Starts sequence s (loops, when not 0, as the passes to go); 0 without
  // the resource.
  int SetSeq(int32_t s, int32_t loops);
};

class VKDiffMorphProps : public VKActProps {
 public:
  VKPropResource m_Morph;  // template only
  VK_DIFFMORPH_FIELDS(VK_FIELD_DECLARE)
  VKDiffMorphProps();
};

class VKDiffMorphAnimFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKDiffMorphAnim"; }
  int32_t GetClassId() override { return VKCLASS_DMOA; }
  VKResource *Create() override { return new VKDiffMorphAnim; }
};
using VKDiffMorphFactory = VKActFactoryOf<VKDiffMorph, VKDiffMorphProps>;

extern VKDiffMorphAnimFactory VKDiffMorphAnimFactoryInstance;
extern VKDiffMorphFactory VKDiffMorphFactoryInstance;
