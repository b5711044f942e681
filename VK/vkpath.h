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

#include "VK/actlib.h"

// An invisible brick holding the path points in its local frame.
class VKPath : public VKBrick {
 public:
  VKPropVectList m_Points;
  VKPropIntList m_bClosed;    // non-zero: the last point connects to the first
  VKPropIntList m_bAbsolute;  // non-zero: bake the world matrix into the points at activation

  VKPath();
  ~VKPath() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &) override {}
  // With m_bAbsolute: the points become the world-placed template points,
  // the local matrix the identity, and the flag is cleared.
  void OnActivate() override;
  // The box around the world-placed points; the brick default without points.
  void GetBoundingBox(VKBox &b) override;

  // The shape of the instance's points.
  VKPathShape Shape() const;
  // The world-placed point nearest to p (squared distance and index through
  // the pointers when given).
  VKVect GetClosest(VKVect p, float *dist2 = nullptr, int32_t *index = nullptr);
  // The spline at t in the local frame; see VKPathShape::SplinePosition.
  int GetSplinePosition(float &t, VKVect &out);
  // A distance step along the world-placed spline; see VKPathShape::SplineStep.
  int GetSplinePosition(float &t, float dist, VKVect &out);
  // Position and direction at t in 0..1 along the world-placed polyline;
  // returns 1.
  int GetPosition(float t, VKVect &pos, VKVect &dir);
  // Replace the template's points by points spaced evenly along the spline.
  void Divide(float step, float spacing);
  void Slice(float step, float spacing) { Divide(step, spacing); }
};

class VKPathProps : public VKBrickProps {
 public:
  VKPropVectList m_Points;
  VKPropIntList m_bClosed;
  VKPropIntList m_bAbsolute;
  VKPathProps();
};

class VKPathFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKPath"; }
  VKBrick *Create() override { return new VKPath; }
  VKBrickProps *CreateProps() override { return new VKPathProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

// Moves its owner along a path at a fixed parameter rate, repeating the
// path's shape from where the owner stood at activation.
class VKGoPath : public VKAct {
 public:
  VKPropInt m_nStep;        // executed frames for the whole path
  VKPropIntList m_bLoop;    // non-zero: keep looping
  VKPropIntList m_bRotate;  // non-zero: turn with the path direction
  VKPropID m_idPath;
  VKPropID m_OnFinish;
  VKPropInt m_InitPos;      // start this many steps into the path
  float m_Time = 0;               // path parameter
  float m_fTimeDelta = 1.0f / 100;  // parameter step per executed frame
  VKMatrix mtxOrig;               // the owner's local matrix at activation
  VKVect m_StartPos, m_StartDir;  // world position and direction of the path's start

  VKGoPath();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // Places the owner for the current parameter.
  void Step();

 private:
  VKPath *Path() const;
};

class VKGoPathProps : public VKActProps {
 public:
  VKPropInt m_nStep;
  VKPropIntList m_bLoop;
  VKPropIntList m_bRotate;
  VKPropID m_idPath;
  VKPropID m_OnFinish;
  VKPropInt m_InitPos;
  VKGoPathProps();
};

using VKGoPathFactory = VKActFactoryOf<VKGoPath, VKGoPathProps>;

// The path brick of an id, or null.
VKPath *VKGetPath(int32_t id);

extern VKPathFactory VKPathFactoryInstance;
extern VKGoPathFactory VKGoPathFactoryInstance;
