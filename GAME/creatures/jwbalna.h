// Endless slow motion of background animals and props, stepped once per
// executed frame on the owner's local matrix (no frame time, no steering):
//  - JWBalna drifts the owner along a smooth looping path around where it
//    was at activation;
//  - JWKisBalna moves the owner along a wandering path at a set speed,
//    facing the direction of travel relative to its placement at
//    activation;
//  - JWRot spins the owner about its own axes at the template's rates.
#pragma once
#include "VK/actlib.h"
#include "VK/vkmath.h"

class JWBalna : public VKAct {
 public:
  VKVect m_orig;      // the owner's local position at activation
  float m_phase = 0;  // path parameter: +0.02 a frame

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JWKisBalna : public VKAct {
 public:
  VKMatrix mato;      // the owner's local matrix at activation, advanced each frame
  VKVect m_orig;
  VKVect oldv;
  float m_phase = 0;  // path parameter: +0.01 a frame
  VKPropReal m_rSpeed;

  JWKisBalna();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void Execute() override;
};

class JWKisBalnaProps : public VKActProps {
 public:
  VKPropReal m_rSpeed;
  JWKisBalnaProps() { m_rSpeed = 0.1f; }
};

class JWRotProps;

class JWRot : public VKAct {
 public:
  JWRotProps *GP = nullptr;  // the template, taken again every frame

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void Execute() override;
};

// The rates live in the template only, so that a change shows at once:
// radians per frame about the own axes.
#define JW_ROT_FIELDS(X)       \
  X(VKPropAngle, AngleX, 0.0f) \
  X(VKPropAngle, AngleY, 0.0f) \
  X(VKPropAngle, AngleZ, 0.0f)

class JWRotProps : public VKActProps {
 public:
  JW_ROT_FIELDS(VK_FIELD_DECLARE)
  JWRotProps() { JW_ROT_FIELDS(VK_FIELD_DEFAULT) }
};

using JWBalnaFactory = VKActFactoryOf<JWBalna, VKActProps>;
using JWKisBalnaFactory = VKActFactoryOf<JWKisBalna, JWKisBalnaProps>;
using JWRotFactory = VKActFactoryOf<JWRot, JWRotProps>;
extern JWBalnaFactory JWBalnaFactoryInstance;
extern JWKisBalnaFactory JWKisBalnaFactoryInstance;
extern JWRotFactory JWRotFactoryInstance;
