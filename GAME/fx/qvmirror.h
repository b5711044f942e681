// Two small level effects: ZuvoMirror, the player's mirror image across a
// plane (a skeleton model posed like the player, reflected and drawn with
// reversed winding), and the distance field: a Field brick whose
// FieldControlQV act sends a target brick every frame a strength that falls
// from the field's intensity to 0 with the camera's distance (message 33).
#pragma once
#include <cstdint>

#include "GAME/fx/qvservice.h"
#include "VK/vkact.h"
#include "VK/vkbricks.h"
#include "VK/vkprop.h"

class VKSkeletonModel;

class ZuvoMirror : public VKAct {
 public:
  VKBrick *Plane = nullptr;            // the mirror plane: local z its normal
  VKSkeletonModel *csont = nullptr;    // the image: the owner's first child
  VKBrick *Parent = nullptr;           // the owner
  VKAngle ax = 0.0f, ay = 0.0f;        // angles of the plane's normal
  VKMatrix mir;                        // the reflection (3x3)

  ZuvoMirror();
  ~ZuvoMirror() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Reflects the player's pose and place onto the image.
  void Execute() override;
  // Gives the image its own mesh with reversed winding.
  void OnActivate() override;
  void OnDeactivate() override;
  void OnAutoCollision(VKColiInfo *, int) override {}
  // The reflection from the plane's local matrix.
  void BuildMirror();

 private:
  // Plane and image looked up again: null members when gone or not of the
  // expected class.
  void Refresh();
};

#define ZUVOMIRROR_FIELDS(X)                                                          \
  X(VKPropInt, m_MobileMirror)  /* non-zero: the reflection is rebuilt every frame */ \
  X(VKPropID, m_TukorSik)       /* the mirror-plane brick */

class ZuvoMirrorProps : public VKActProps {
 public:
  ZUVOMIRROR_FIELDS(VK_FIELD_DECLARE)
};

#define QV_FIELD_FIELDS(X) X(VKPropReal, m_Intensity, 1.0f) X(VKPropReal, m_FarRange, 10.0f) X(VKPropReal, m_NearRange, 2.0f)

class Field : public VKBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
};

class FieldProps : public VKBrickProps {
 public:
  QV_FIELD_FIELDS(VK_FIELD_DECLARE)
  FieldProps();
};

class FieldControlQV : public VKAct {
 public:
  VKPropID m_Particle;  // the brick that receives the strength

  ~FieldControlQV() override = default;
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  // Sends message 33 with the strength to the target.
  void Execute() override;
  // Stops at once without a target, without a Field owner or with ranges
  // that give no strength.
  void OnActivate() override;
  // The strength at camera distance d.
  static float Strength(const FieldProps &f, float d);

 private:
  const FieldProps *Ranges() const;
};

class FieldControlQVProps : public VKActProps {
 public:
  VKPropID m_Particle;
};

using ZuvoMirrorFactory = VKActFactoryOf<ZuvoMirror, ZuvoMirrorProps>;
using FieldFactory = VKBuiltinBrickFactory<Field, FieldProps>;
using FieldControlQVFactory = VKActFactoryOf<FieldControlQV, FieldControlQVProps>;
extern ZuvoMirrorFactory ZuvoMirrorFactoryInstance;
extern FieldFactory FieldFactoryInstance;
extern FieldControlQVFactory FieldControlQVFactoryInstance;
