// The plankton field around the camera.
#include "GAME/creatures/trplancton.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/creatures/trfishmove.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"

// --- registration -------------------------------------------------------------------

namespace {
// Fills a sphere around the active camera with copies of the owner model and keeps it filled.
// Activation scatters the copies with GenPoint and poses them with Orient. Execute then updates
// the offsets from the camera, moves the models by the current, pulses them, and ends in Localize,
// which sets their visibility. A particle is held twice, as an offset from the camera and as a
// translation in its model's matrix; the two advance in separate loops, so a change to the drift
// must reach both.
VKBrickFactory *ModelOwner() { return &VKModelFactoryInstance; }
}  // namespace

TRPlanctonFactory TRPlanctonFactoryInstance("TRPlancton", ModelOwner);

VK_REGISTER_TEMPLATE_FIELDS(TRPlancton, TR_PLANCTON_FIELDS)

VKActFactory *TRPlancton::GetActFactory() { return &TRPlanctonFactoryInstance; }

TRPlanctonProps::TRPlanctonProps() { TR_PLANCTON_FIELDS(VK_FIELD_DEFAULT) }

namespace {

float Len2(const VKVect &v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

VKVect GenPoint(float r2) {
  float f = std::sqrt(r2);
  VKVect p;
  // Points of the cube outside the sphere are thrown away, which keeps the density even. The
  // sphere fills about 52% of the cube, so two draws are usual. With r2 at 0 the origin passes at
  // once.
  do {
    p.z = 2.0f * f * TRRandFrac() - f;
    p.x = 2.0f * f * TRRandFrac() - f;
    p.y = 2.0f * f * TRRandFrac() - f;
  } while (Len2(p) > r2);
  return p;
}

// --- the act ------------------------------------------------------------------------

TRPlancton::~TRPlancton() = default;

const TRPlanctonProps &TRPlancton::Props() const {
  return VKTemplateOf<TRPlanctonProps>(this, TRPlanctonFactoryInstance);
}

// The sign s shifts off.z before the yaw is taken, so neighbours given +1 and -1 do not line up.
// The whole matrix is replaced, and a random number is drawn only when rotation is on.
void TRPlancton::Orient(VKModel *m, const VKVect &off, const VKVect &at, float s) {
  const TRPlanctonProps &t = Props();
  VKMatrix mx;
  mx.MakeIdentity();
  mx.t = at;
  if (t.m_bRotate) {
    mx.YRot(-std::atan2(off.x, off.z + s * VK_PI_5 / 4.0f));
    mx.XRot(std::atan2(off.y, std::sqrt(off.x * off.x + off.z * off.z)) + VK_PI_5 / 2.0f);
    mx.YRot(VK_PI_5 * TRRandFrac());
  }
  float sc = t.m_Scale;
  mx.Scale(sc, sc, sc);
  m->SetRelMatrix(mx);
  m->InvalidatePos();
}

void TRPlancton::OnActivate() {
  const TRPlanctonProps &t = Props();
  VKBrick *owner = GetOwner();
  m_Speed = VKVect();
  m_Speed.x = t.m_SpeedX, m_Speed.y = t.m_SpeedY, m_Speed.z = t.m_SpeedZ;
  m_Plancton.clear();
  if (vkpGame) vkpGame->SetActiveCamera(vkpGame->m_idActualCamera);
  m_camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!m_camera || !owner || !owner->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
    ClrFlag(VKF_ACTIVE);
    return;
  }
  VKMatrix id;
  id.MakeIdentity();
  // The copies become children of the owner but get world positions as their relative ones, so the
  // owner must add no transform of its own.
  owner->SetRelMatrix(id);
  owner->InvalidatePos();
  m_camera->InvalidatePos();
  m_OldPos = m_camera->GetAbsMatrix().t;

  const float far = t.m_FarPlane;
  const int32_t cycle = (int32_t)(t.m_Period * 30.0f);
  // The particles carry a copy of the owner's first act, but never a copy
  // of a plankton field: each copy would fill a sphere of its own.
  VKAct *first = owner->GetFirstAct();
  if (first && first->GetActFactory()->m_nType == TRPlanctonFactoryInstance.m_nType) first = nullptr;
  int32_t n = t.m_Density > 0 ? TRBoundCount(this, "m_Density", t.m_Density) : 0;
  m_Plancton.resize((size_t)n);
  float s = 1.0f;
  for (plancton &p : m_Plancton) {
    VKBrickProps *tp = vkObjWizard.CreateBrickProps(VKModelFactoryInstance.m_nType);
    auto *m = tp ? static_cast<VKModel *>(vkObjWizard.CreateBrick(VKModelFactoryInstance.m_nType)) : nullptr;
    if (!m) {
      // A failed creation ends the filling. The remaining entries keep a null model, which the
      // other loops skip.
      delete tp;
      break;
    }
    p.props.reset(tp);
    m->SetProps(tp);
    tp->SetCreated(m);
    m->Copy(owner);
    m->BeginMorph(0);
    m->AddToList(VKBase::m_nStaticObjNum);
    owner->AddChildLast(m);
    if (first) {
      if (VKAct *a = vkObjWizard.CreateAct(first->GetActFactory()->m_nType)) {
        a->Copy(first);
        m->AddActLast(a);
        a->Activate(1);
      }
    }
    m->SetFlag(VKF_RESIDENT);
    m->ClrFlag(VKF_AUTOMATIC);
    p.ptrTmpModel = m;
    p.pos = GenPoint(far * far);
    VKVect at = p.pos;
    at.x += m_OldPos.x, at.y += m_OldPos.y, at.z += m_OldPos.z;
    Orient(m, p.pos, at, s);
    // A random starting phase keeps the copies from pulsing in step; the test on cycle avoids a
    // division by zero.
    p.phase = cycle > 0 ? VKNextRandom() % cycle : 0;
    p.scale = 1.0f;
    s = -s;
  }
  Localize();
  owner->SetFlag(VKF_HIDDEN);
}

void TRPlancton::Execute() {
  if (!m_camera) return;
  const TRPlanctonProps &t = Props();
  const float far = t.m_FarPlane;
  m_camera->InvalidatePos();
  VKVect c = m_camera->GetAbsMatrix().t;
  VKVect d;
  // How far the camera moved relative to the water. If the camera moves 0.1 along x and the
  // current is 0, each offset loses 0.1 in x.
  d.x = (c.x - m_OldPos.x) - m_Speed.x;
  d.y = (c.y - m_OldPos.y) - m_Speed.y;
  d.z = (c.z - m_OldPos.z) - m_Speed.z;
  m_OldPos = c;

  if (Len2(d) > 1e-8f) {
    float s = 1.0f;
    for (plancton &p : m_Plancton) {
      if (!p.ptrTmpModel) continue;
      p.pos.x -= d.x, p.pos.y -= d.y, p.pos.z -= d.z;
      if (Len2(p.pos) <= far * far) continue;
      // This equals the negated offset from before the step, which lay inside the sphere. With
      // radius 4, an offset of 3.95 and d of -0.1 give 4.05, which wraps to -3.95.
      p.pos.x = -p.pos.x - d.x, p.pos.y = -p.pos.y - d.y, p.pos.z = -p.pos.z - d.z;
      VKVect at = p.pos;
      at.x += c.x, at.y += c.y, at.z += c.z;
      Orient(p.ptrTmpModel, p.pos, at, s);
      s = -s;
    }
  }

  if (Len2(m_Speed) > 1e-8f || t.m_Period != 0.0f) {
    const float T = t.m_Period * 15.0f;
    const float M = t.m_MaxPulse;
    const float twoT = t.m_Period * 30.0f;
    for (plancton &p : m_Plancton) {
      VKModel *m = p.ptrTmpModel;
      if (!m) continue;
      m->mtx.m_Value.t.x += m_Speed.x;
      m->mtx.m_Value.t.y += m_Speed.y;
      m->mtx.m_Value.t.z += m_Speed.z;
      if (t.m_Period != 0.0f) {
        float k = (M - 1.0f) / T;
        // A triangle wave. With a period of 5 and a peak of 1.1, T is 75 frames: phase 0 gives 1,
        // phase 75 gives 1.1, and the factor falls back to 1 towards phase 150.
        float f = (float)p.phase < T ? 1.0f + k * (float)p.phase : 1.0f + 2.0f * (M - 1.0f) - k * (float)p.phase;
        float g = f / p.scale;
        m->mtx.m_Value.Scale(g, g, g);
        // A period whose 2T is not a whole number of frames still wraps: at
        // the first phase that reaches it.
        p.phase += 1;
        if ((float)p.phase >= twoT) p.phase = 0;
        p.scale = f;
      }
      m->InvalidatePos();
    }
  }
  Localize();
}

void TRPlancton::Localize() {
  const TRPlanctonProps &t = Props();
  if (!t.m_idCenter) return;
  VKBase *o = VKBase::GetObj(t.m_idCenter);
  if (!o || o->GetMainType() != VK_MAINTYPE_BRICK) return;
  auto *centre = static_cast<VKBrick *>(o);
  centre->InvalidatePos();
  // Compared directly with the matrix translations below, which works because the owner sits at
  // identity.
  VKVect k = centre->GetAbsMatrix().t;
  const float range = t.m_Range;
  for (plancton &p : m_Plancton) {
    VKModel *m = p.ptrTmpModel;
    if (!m) continue;
    const VKVect &at = m->mtx.m_Value.t;
    VKVect d;
    d.x = at.x - k.x, d.y = at.y - k.y, d.z = at.z - k.z;
    if (at.y > t.m_Level || std::sqrt(Len2(d)) > range)
      m->SetFlag(VKF_HIDDEN);
    else
      m->ClrFlag(VKF_HIDDEN);
  }
}

void TRPlancton::OnDeactivate() {
  for (plancton &p : m_Plancton) {
    VKModel *m = p.ptrTmpModel;
    if (!m) continue;
    if (VKAct *a = m->GetFirstAct()) a->Deactivate(1);
    m->SetFlag(VKF_DELETE);
  }
  m_Plancton.clear();
  // Execute tests the camera first, so it does nothing from here on.
  m_camera = nullptr;
}
