// Drift and spin acts of background animals.
#include "GAME/creatures/jwbalna.h"

#include "GAME/core/trutil.h"

JWBalnaFactory JWBalnaFactoryInstance("JWBalna", VKBrick::Factory);
JWRotFactory JWRotFactoryInstance("JWRot", VKBrick::Factory);
JWKisBalnaFactory JWKisBalnaFactoryInstance("JWKisBalna", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JWRot, JW_ROT_FIELDS)
VK_PROP(JWKisBalna, VKPropReal, m_rSpeed)

VKActFactory *JWBalna::GetActFactory() { return &JWBalnaFactoryInstance; }
VKActFactory *JWBalna::Factory() { return &JWBalnaFactoryInstance; }
VKActFactory *JWKisBalna::GetActFactory() { return &JWKisBalnaFactoryInstance; }
VKActFactory *JWKisBalna::Factory() { return &JWKisBalnaFactoryInstance; }
VKActFactory *JWRot::GetActFactory() { return &JWRotFactoryInstance; }
VKActFactory *JWRot::Factory() { return &JWRotFactoryInstance; }

namespace {


}  // namespace

void JWBalna::OnActivate() {
  VKBrick *owner = GetOwner();
  if (owner) m_orig = owner->mtx.m_Value.t;
  m_phase = 0.0f;
}

void JWBalna::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  float p = m_phase;
  // A step added to the brick's matrix each frame, not an absolute position. No component exceeds
  // 1/16; at phase 0 the step is (0, 0, 1/16).
  VKVect d{VKSin(p) / 16.0f, VKSin(3.0f * p) / 16.0f, VKCos(p / 2.0f) / 16.0f};
  owner->mtx.m_Value.TransR(d);
  // X repeats after about 314 executed frames (2π / 0.02), Y three times as fast, Z half as fast.
  m_phase += 0.02f;
  owner->InvalidatePos(0);
}

JWKisBalna::JWKisBalna() { m_rSpeed = 0.1f; }

void JWKisBalna::OnActivate() {
  VKBrick *owner = GetOwner();
  // Without an owner, mato keeps its earlier value and m_orig is taken from that.
  if (owner) mato = owner->mtx.m_Value;
  m_orig = mato.t;
  oldv = VKVect{};
  m_phase = 0.0f;
}

void JWKisBalna::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  float p = m_phase;
  float s = m_rSpeed;
  VKVect v{(VKSin(p) + VKSin(0.75f * p)) * s, VKSin(1.5f * p) * s, VKCos(p / 3.14f) * s};
  // The path accumulates in mato, which never receives the LookAt turn below; stepping the brick's
  // own matrix instead would feed each frame's turn into the next.
  mato.TransR(v);
  owner->mtx.m_Value = mato;
  owner->mtx.m_Value.LookAt(v);
  m_phase += 0.01f;
  owner->InvalidatePos(0);
}

void JWRot::Execute() {
  VKActProps *t = GetProps();
  // GP stays null for a missing or foreign template, so the cast is only made on a matching type.
  GP = t && t->IsDerivedFrom(JWRotFactoryInstance.m_nType) ? static_cast<JWRotProps *>(t) : nullptr;
  VKBrick *owner = GetOwner();
  if (!owner) return;
  if (GP) {
    VKMatrix &m = owner->mtx.m_Value;
    // The turns add up frame by frame, and their X, Y, Z order affects the result.
    m.XRot(GP->AngleX);
    m.YRot(GP->AngleY);
    m.ZRot(GP->AngleZ);
  }
  owner->InvalidatePos(0);
}
