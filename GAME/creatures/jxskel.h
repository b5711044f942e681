// Frame-range skeletal animation: a record that creature acts embed to play
// a looping range of a skeleton model's key frames at a speed, cross-fade
// to another range over a number of calls, take the root motion of the
// frames played, lay a fixed key over the pose and skin the mesh.
#pragma once
#include <cstdint>

#include "VK/vkmath.h"

class VKSkeletonModel;

class JXSkelAnim {
 public:
  VKSkeletonModel *model = nullptr;  // not owned
  float time = 0;       // position in the running range: first <= time < last + 1
  float lasttime = 0;   // root-motion bookkeeping of the running range
  int32_t first = 0, last = 0;
  int32_t chtime = 0;   // cross-fade length in calls; 0 when none runs
  int32_t timeleft = 0;
  int32_t newfirst = 0, newlast = 0;
  float newtime = 0;
  float lastnewtime = 0;
  float maxrate = 1.0f;     // weight of the running range over the base pose
  float maxnewrate = 1.0f;  // weight of the range faded in
  float speed = 1.0f;       // key frames per Animate call
  float newspeed = 1.0f;
  VKVect trans;             // root motion of the last GetTrans
  int32_t base = 0;         // key frame restored before every blend

  // A model (null keeps the current one, without restarting its skeleton),
  // the key range (limited to the skeleton's keys, first <= last), the speed
  // in keys per call, the cross-fade length (0 switches at once) and the
  // weight of the range's pose.
  void InitAnim(VKSkeletonModel *m, int32_t first, int32_t last, float speed, int32_t chtime, float rate);
  // One step: base pose, then the range (or both ranges of a cross-fade)
  // blended over it; 1 when the running range wrapped (the range faded in,
  // during a cross-fade), else 0; 0 without a model.
  int Animate();
  // The root translation covered since the last call into `trans`.
  void GetTrans();
  // Every bone's rotation moved toward its rotation at the key by the weight.
  void Interpolate(int32_t frame, float weight);
  // Bone matrices, skinned positions and the model's position mark.
  void SetMatricesVerticesNormals();

 private:
  // Keeps a position inside lo .. hi + 1 by whole range lengths; 1 when it
  // wrapped.
  static int Wrap(float &t, int32_t lo, int32_t hi);
  VKVect Segment(float t, float &L, int32_t lo, int32_t hi) const;
};
