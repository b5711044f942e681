// Keyed splines: the property kind that holds the keys (position,
// orientation, tension, continuity, bias and a time along 0..1) and the
// Kochanek-Bartels curve through them.
#pragma once
#include <cstdint>

#include "VK/vkprop.h"
#include "VK/vkquat.h"

// One key.
struct VKSplineControl {
  VKQuaternion rot;  // orientation at the key
  VKVect pos;        // position in the spline brick's frame; w not used
  float tension = 0, continuity = 0, bias = 0;
  float time = 0;      // parameter of the key, increasing from key to key
  float keyframe = 0;  // carried and copied, not used by the curve
};

class VKPropSpline : public VKPropButton {
  VK_PROPKIND_BODY(VKPropSpline)
  int32_t closed = 1;
  int32_t num = 0;               // number of keys
  VKSplineControl *p = nullptr;  // owned; null while num < 1

  VKPropSpline() = default;
  ~VKPropSpline() override;

  // closed, num, then num records of twelve floats: quaternion x, y, z, w;
  // position x, y, z; tension; continuity; bias; time; keyframe.
  int Load(VKFile &file) override;
  int Copy(VKProperty *src) override;

  // The key segment and the fraction along it for a parameter: the fraction
  // part of t (t itself for exactly 1.0 on an open spline) is placed between
  // the key times.
  void TimeToIndex(float t, int &index, float &frac) const;
  // The spline frame at t: the key positions are placed by base, the
  // orientation interpolates the keys' rotations (base's rotation is not
  // applied to it). With fewer than 3 keys out is left unchanged.
  void GetPosition(float t, const VKMatrix &base, VKMatrix &out) const;

  // Editing helpers. a := pos + outgoing tangent of key i, b := pos -
  // incoming tangent, neighbours taken cyclically, in the keys' own frame.
  void GetControlPoint(int i, VKVect &a, VKVect &b) const;
  // Inserts a key with position pos before index (appends for a negative or
  // too large index); it takes the rotation of the key before it (the
  // identity at index 0), zero tension, continuity, bias, time and keyframe.
  // Returns the index, -1 when no memory is left.
  int AddPoint(const VKVect &pos, int index);
  // Removes key index when at least 4 keys exist.
  void DeletePoint(int index);

 private:
  void Free();
};

VK_PROPKIND_FACTORY(VKPropSpline)

#include "VK/actlib.h"

// A brick carrying a keyed spline; the keys are read from its template.
class VKSpline : public VKBrick {
 public:
  ~VKSpline() override;
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  void Render(VKMatrix &) override {}
  // The box around the world-placed key positions; the brick default
  // without keys.
  void GetBoundingBox(VKBox &b) override;
  // The spline frame at t placed by the brick's world matrix; out is left
  // unchanged without a template or with fewer than 3 keys.
  void GetPosition(float t, VKMatrix &out);
  // The keys of the brick's template, or null.
  const VKPropSpline *Keys() const;
};

class VKSplineProps : public VKBrickProps {
 public:
  VKPropSpline m_Points;
};

class VKSplineFactory : public VKBrickFactory {
 public:
  const char *GetClassName() override { return "VKSpline"; }
  VKBrick *Create() override { return new VKSpline; }
  VKBrickProps *CreateProps() override { return new VKSplineProps; }
  VKBrickFactory *GetBase() override { return &VKBrickFactoryInstance; }
};

// Moves its owner along a spline over a number of executed frames.
class VKGoSpline : public VKAct {
 public:
  VKPropInt m_nStep;          // frames for the run; negative runs backwards; 0 stands still
  VKPropIntList m_bLoop;      // non-zero: start again instead of finishing
  VKPropIntList m_bRelative;  // non-zero: repeat the spline from the owner's start placement
  VKPropIntList m_bRotate;    // 0 own orientation, 1 the keys', 2 face the travel
  VKPropID m_idSpline;
  VKPropReal m_StartPos;      // parameter at activation
  VKPropID m_OnFinish;
  float m_Time = 0;                 // current parameter
  float m_TimeDelta = 1.0f / 100;   // parameter step per executed frame
  float m_FinishTime = 0;           // end parameter
  VKMatrix m_mtxOffset;             // relative offset

  VKGoSpline();
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;

 protected:
  VKSpline *Spline() const;
};

class VKGoSplineProps : public VKActProps {
 public:
  VKPropInt m_nStep;
  VKPropIntList m_bLoop, m_bRelative, m_bRotate;
  VKPropID m_idSpline;
  VKPropReal m_StartPos;
  VKPropID m_OnFinish;
  VKGoSplineProps();
};

// VKGoSpline with four timed triggers fired when the parameter passes their
// times.
class VKGoSplinePlus : public VKGoSpline {
 public:
  float m_LastTime = 0;  // parameter at the previous frame
  VKActFactory *GetActFactory() override;
  void OnActivate() override;
  void Execute() override;
  // Whether this frame's step passed x (or wrapped past it).
  bool Crossed(float x) const;
};

class VKGoSplinePlusProps : public VKGoSplineProps {
 public:
  VKPropReal m_Time1, m_Time2, m_Time3, m_Time4;
  VKPropID m_Activate1, m_Activate2, m_Activate3, m_Activate4;
};

using VKGoSplineFactory = VKActFactoryOf<VKGoSpline, VKGoSplineProps>;
using VKGoSplinePlusFactory = VKActFactoryOf<VKGoSplinePlus, VKGoSplinePlusProps>;

extern VKSplineFactory VKSplineFactoryInstance;
extern VKGoSplineFactory VKGoSplineFactoryInstance;
extern VKGoSplinePlusFactory VKGoSplinePlusFactoryInstance;
