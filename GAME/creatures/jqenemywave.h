// The vertex wave: JQWaveAct makes its owner model's mesh undulate. In every
// executed frame each vertex moves away from its rest position by three
// sine waves, one per axis, that run outward with the vertex's distance
// from the model's origin; the phase steps once per executed frame.
//
// The model draws a copy of its mesh whose own position array the act
// writes; the rest positions are the mesh's positions at the first
// activation and stay the same through later activations on that mesh, so
// a wave switched off and on again starts from the same shape.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkresref.h"

class VKModel;

// Gives the model its own copy of its mesh (the shared mesh is never
// written) and sets the copy back to its rest shape: the rest positions
// are read into `oldvp` once per mesh (after an earlier activation the
// copy holds the last shape), `dist` gets each one's distance from the
// model's origin, and `mesh` holds the copy. Null when done, else why not
// ("no mesh", "no copy of the mesh"), with all three emptied.
const char *JQOwnMeshAtRest(VKModel *model, VKCacheID &mesh, std::vector<VKVect> &oldvp, std::vector<float> &dist);

// Per axis: waves per unit of distance, cycles per frame, amplitude.
#define JQ_WAVE_FIELDS(X)                                                             \
  X(VKPropIntList, yesno, 1)    /* non-zero: the amplitude grows with the distance */ \
  X(VKPropReal, xwavnum, 1.0f)                                                        \
  X(VKPropReal, xfreq, 0.5f)                                                          \
  X(VKPropReal, xampl, 0.5f)                                                          \
  X(VKPropReal, ywavnum, 1.0f)                                                        \
  X(VKPropReal, yfreq, 0.5f)                                                          \
  X(VKPropReal, yampl, 0.5f)                                                          \
  X(VKPropReal, zwavnum, 1.0f)                                                        \
  X(VKPropReal, zfreq, 0.5f)                                                          \
  X(VKPropReal, zampl, 0.5f)

class JQWaveActProps : public VKActProps {
 public:
  JQ_WAVE_FIELDS(VK_FIELD_DECLARE)
  JQWaveActProps();
};

class JQWaveAct : public VKAct {
 public:
  std::vector<float> dist;    // per vertex: the length of its rest position
  std::vector<VKVect> oldvp;  // the rest positions
  int32_t count = 0;          // executed frames since activation

  ~JQWaveAct() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  // Refused (one trace line, the act ends) on an owner that is no model or
  // a model without a mesh.
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  VKCacheID m_Mesh;  // the mesh copy the act writes, held while the act lives
};

using JQWaveActFactory = VKActFactoryOf<JQWaveAct, JQWaveActProps>;
extern JQWaveActFactory JQWaveActFactoryInstance;
