// Paths: a list of points, open or closed, with the position and direction
// along the polyline, the nearest point, and a uniform Catmull-Rom spline
// through the points.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/vkbox.h"
#include "VK/vkmath.h"

// A point list with its closed flag; the operations of the path brick run on
// it. Points are in the path's local frame; W is the frame they are placed
// in where an operation takes one.
struct VKPathShape {
  const VKVect *pts = nullptr;
  int32_t n = 0;
  bool closed = false;

  // The spline at t in the local frame (the integer part of t picks the
  // segment, the fraction the place on it). t is rewritten when it was
  // wrapped (closed) or clamped (open); returns 1 then, else 0. Nothing is
  // written without points.
  int SplinePosition(float &t, VKVect &out) const;
  // One distance step of about dist along the spline placed by W from out
  // (the current point on entry), starting at parameter t; out and t are
  // rewritten. Returns 1 when an index was wrapped or clamped in the last
  // evaluation.
  int SplineStep(float &t, float dist, VKVect &out, const VKMatrix &W) const;
  // The position along the polyline placed by W at t in 0..1 and the blended
  // segment direction (not normalised). x, y, z of pos and dir are written.
  void Position(float t, const VKMatrix &W, VKVect &pos, VKVect &dir) const;
  // The placed point nearest to p with a squared distance below 10,000,000;
  // ties keep the lower index. When none is that near, the first point (index
  // 0); without points, W's origin with index -1.
  VKVect Closest(const VKMatrix &W, const VKVect &p, float *dist2, int32_t *index) const;
  // The box around the placed points; false (box unchanged) without points.
  bool Bound(const VKMatrix &W, VKBox &box) const;
  // The length of the local-frame spline sampled every step from 0 to the
  // end parameter (N - 1 open, N closed).
  float SplineLength(float step) const;
  // Points spaced evenly (about spacing apart) along the local-frame spline,
  // sampled every step; count new points after the first (n + 1 for an open
  // path, n for a closed one, where n = length / spacing). Empty when there
  // is nothing to do (fewer than 2 points, or a step or spacing not above 0).
  std::vector<VKVect> Resample(float step, float spacing, bool closedCount) const;
};
