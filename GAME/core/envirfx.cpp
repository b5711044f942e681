// Environment volumes, the act that applies them and the underwater
// surface effect.
#include "GAME/core/envirfx.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/player/player.h"
#include "PS2/ps2ren.h"
#include "VK/vkbox.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Volumes link themselves into one global list when built and leave it when destroyed, and the
// rest of the code finds them by walking that list. On each unpaused frame TREnvirFX collects the
// volumes around its owner, notes the depth for an actor or a camera, and averages the pushes of
// the currents into one vector, sent to a TRActor as a message and applied to other bricks as a
// move. TRColGen instead asks GetWaterLevel about the camera and switches its model's wave shadow
// accordingly. Depth is owner height minus surface height, hence negative under water.
VKBuiltinBrickFactory<TREnvirDef, TREnvirDefProps> TREnvirDefFactoryInstance("TREnvirDef",
                                                                             &VKStdBrickFactoryInstance);
VKActFactoryOf<TREnvirFX, TREnvirFXProps> TREnvirFXFactoryInstance("TREnvirFX", VKBrick::Factory);
VKActFactoryOf<TRColGen, TRColGenProps> TRColGenFactoryInstance("TRColGen", VKBrick::Factory);

VK_REGISTER_FIELDS(TREnvirDef, TR_ENVIRDEF_FIELDS)
VK_REGISTER_FIELDS(TREnvirFX, TR_ENVIRFX_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRColGen, TR_COLGEN_FIELDS)

TREnvirDef *TREnvirDef::m_ActiveList = nullptr;

// The list also holds volumes that are not active; TREnvirFX tests VKF_ACTIVE itself.
TREnvirDef::TREnvirDef() {
  TR_ENVIRDEF_FIELDS(VK_FIELD_DEFAULT)
  m_NextActive = m_ActiveList;
  m_ActiveList = this;
}

TREnvirDef::~TREnvirDef() {
  // Walking the links instead of the nodes makes the head no special case: for the first volume, p
  // points at m_ActiveList itself.
  for (TREnvirDef **p = &m_ActiveList; *p; p = &(*p)->m_NextActive) {
    if (*p == this) {
      *p = m_NextActive;
      break;
    }
  }
}

TREnvirDefProps::TREnvirDefProps() { TR_ENVIRDEF_FIELDS(VK_FIELD_DEFAULT) }

VKBrickFactory *TREnvirDef::GetBrickFactory() { return &TREnvirDefFactoryInstance; }
VKBrickFactory *TREnvirDef::Factory() { return &TREnvirDefFactoryInstance; }

// The sphere is centred on the brick's position, not on the middle of the box. With the full
// diagonal as radius it reaches every corner of an unscaled box that contains that position; a 6
// by 2 by 3 box gives 7.
void TREnvirDef::GetBoundingSphere(VKSphere &s) {
  s.c = GetAbsMatrix().t;
  if (IsBox()) {
    const VKBox &b = m_Box;
    VKVect diag{b.maxx - b.minx, b.maxy - b.miny, b.maxz - b.minz, 0};
    s.r = diag.GetLength();
  } else {
    s.r = m_Range;
  }
}

void TREnvirDef::GetBoundingBox(VKBox &b) {
  const VKMatrix &m = GetAbsMatrix();
  if (IsBox()) {
    m.Trf((const VKBox &)m_Box, b);
    return;
  }
  float r = m_Range;
  b = VKBox{m.t.x - r, m.t.y - r, m.t.z - r, m.t.x + r, m.t.y + r, m.t.z + r};
}

// Nearness is the squared distance to the centre over all three axes, not the height difference:
// centres 3 and 5 away compare as 9 and 25. On a tie the newer volume stays. When 0 is returned
// level is untouched, so test the result before using it.
int TREnvirDef::GetWaterLevel(const VKVect &point, float &level) {
  TREnvirDef *best = nullptr;
  float bestD2 = 0;
  for (TREnvirDef *v = m_ActiveList; v; v = v->m_NextActive) {
    if (!(v->m_Effect & TRENV_WATER)) continue;
    VKVect c = v->GetAbsMatrix().t;
    VKVect rel = point - c;
    float d2 = rel.GetLength2();
    bool inside = v->IsBox() ? ((const VKBox &)v->m_Box).Inside(rel) != 0 : d2 <= v->m_Range * v->m_Range;
    if (inside && (!best || d2 < bestD2)) {
      best = v;
      bestD2 = d2;
    }
  }
  if (!best) return 0;
  level = best->GetAbsMatrix().t.y;
  return 1;
}

int InBox(TREnvirDef *v, const VKVect &p) {
  const VKMatrix &m = v->GetAbsMatrix();
  VKVect r = p - m.t;
  // The dot products with the volume's axes give the point's local coordinates, which is exact
  // only while those axes have unit length.
  float a = r * m.vx, b = r * m.vy, e = r * m.vz;
  const VKBox &box = v->m_Box;
  // A box never set (all zero) holds nothing.
  if (box.minx == box.maxx && box.miny == box.maxy && box.minz == box.maxz) return 0;
  return box.minx <= a && a <= box.maxx && box.miny <= b && b <= box.maxy && box.minz <= e && e <= box.maxz;
}

void TRMove(VKBrick *brick, const VKVect &v) {
  if (brick->IsDerivedFrom(VKActorFactoryInstance.m_nType)) {
    VKActor *a = static_cast<VKActor *>(brick);
    // After the move m_Pos - m_PosOld is exactly v, whatever the old position held before.
    a->m_PosOld = a->m_Pos;
    a->m_Pos += v;
    return;
  }
  brick->mtx.m_Value.Trans(v);
  brick->InvalidatePos(0);
}

// --- the act that feels the volumes ----------------------------------------------------------

TREnvirFX::TREnvirFX() {
  TR_ENVIRFX_FIELDS(VK_FIELD_DEFAULT)
}

TREnvirFXProps::TREnvirFXProps() {
  TR_ENVIRFX_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *TREnvirFX::GetActFactory() { return &TREnvirFXFactoryInstance; }

namespace {
// Whether the player has its extra strength.
bool PlayerStrong() {
  return TRPlayerActor() && TRPlayerExtraStrength() != 0;
}

// The push of one current on an owner at p, rel = centre - p, L the
// volume's reach.
VKVect CurrentPush(TREnvirDef *v, const VKVect &rel, float L, float &dist) {
  // The flow runs along the volume's local z axis with the strength as its length, so a negative
  // strength reverses it.
  float s = PlayerStrong() ? v->m_Sstrng : v->m_Strng;
  VKVect raw;
  v->mtx.m_Value.Trf3x3(VKVect{0, 0, s, 0}, raw);
  if (raw.GetLength2() == 0) return VKVect{};  // no flow, no push
  VKVect dir = raw;
  dir.Normalize();
  // Signed distance along the flow from the owner to the centre: positive upstream of it, negative
  // once past it.
  float q = dir * rel;
  int32_t shape = v->m_Param;
  // Shape 3 is the plain flow. Shape 2 adds a pull towards the flow's axis, 0.5 for an owner 10
  // units off it. Other shapes weaken the flow upstream and strengthen it downstream: at strength
  // 1, q = 10 gives 0.5 and q = -10 gives 1.5.
  VKVect push = shape == 3 ? raw : shape == 2 ? raw + (rel - dir * q) * 0.05f : raw - dir * (0.05f * q);
  if (shape != 0 && shape != 3) {
    if (v->IsBox()) dist = std::fabs(dir * rel);
    // A push leading away from the centre fades towards the edge: at distance 5 of a reach of 20
    // it keeps 0.75. The tests on L and dist prevent a division by almost nothing and a negative
    // factor.
    if (push * rel < 0 && L > 0.01f && dist < L) push *= 1 - dist / L;
  }
  return push;
}

// The influence cylinder of the current's model around the player.
float ModelScale(TREnvirDef *v) {
  // The factor is 1, leaving the push as it is, when the template, the player or the model is
  // missing or the player is outside the cylinder.
  VKBrickProps *t = v->GetProps();
  if (!t || !VKObjWizard::IsDerivedFrom(t->m_nType, TREnvirDefFactoryInstance.m_nType) || !trZuvo) return 1;
  TREnvirDefProps *vt = static_cast<TREnvirDefProps *>(t);
  VKBase *model = VKBase::GetObj(vt->m_Model);
  if (!model || model->GetMainType() != VK_MAINTYPE_BRICK) return 1;
  VKVect r = trZuvo->GetAbsMatrix().t - static_cast<VKBrick *>(model)->GetAbsMatrix().t;
  float height = vt->m_Height, radius = vt->m_Radius;
  if (r.y <= 0 || height <= 0 || radius <= 0) return 1;
  float h = r.y, w = sqrtf(r.x * r.x + r.z * r.z);
  // With height 10 and radius 4, a player 5 above the model and 2 aside gets 0.5 * 0.5 = 0.25; on
  // the axis the factor is 0.
  return h <= height && w <= radius ? (h / height) * (w / radius) : 1;
}
}  // namespace

void TREnvirFX::Execute() {
  if (vkpGame && (vkpGame->GetFlags() & VKGAME_PAUSED)) return;
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKVect p = owner->GetAbsMatrix().t;
  VKSphere search{p, m_Range};
  VKVect sum;
  int n = 0;
  TRActor *actor = owner->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(owner) : nullptr;
  VKCamera *camera =
      owner->IsDerivedFrom(VKCameraFactoryInstance.m_nType) ? static_cast<VKCamera *>(owner) : nullptr;
  // Reset before the scan, so that an actor which has left all water does not keep its last depth.
  if (actor) actor->m_depth = TR_NO_WATER;
  for (TREnvirDef *v = TREnvirDef::m_ActiveList; v; v = v->m_NextActive) {
    if (!v->Intersect(search) || !v->IsOnFlag(VKF_ACTIVE)) continue;
    VKVect c = v->GetAbsMatrix().t;
    VKVect rel = c - p;
    float L;
    bool inside;
    if (v->IsBox()) {
      inside = InBox(v, p) != 0;
      // For a box the reach is its extent along local z, the axis of the flow.
      L = ((const VKBox &)v->m_Box).maxz;
    } else {
      m_dist = rel.GetLength();
      L = v->m_Range;
      inside = m_dist < L;
    }
    if (!inside) continue;
    // The current bit must be set in both the act and the volume; the water test below looks at
    // the volume alone.
    if (m_Effect & v->m_Effect & TRENV_CURRENT) {
      VKVect push = CurrentPush(v, rel, L, m_dist);
      if (actor) push *= actor->m_CurrFX;
      push *= ModelScale(v);
      sum += push;
      n++;
      if (v->m_Param == 3 && n >= 2) break;
    }
    if (v->m_Effect & TRENV_WATER) {
      float depth = p.y - c.y;
      if (actor)
        actor->m_depth = depth;
      else if (camera)
        camera->m_WaterLevel = depth;
    }
  }
  if (!(m_Effect & TRENV_CURRENT) || n == 0) return;
  // The mean, not the sum: pushes of 1 and 3 in the same direction give 2. The return above keeps
  // n from being 0 here.
  sum *= 1.0f / (float)n;
  if (actor) {
    TRSendVector(actor, TRMSG_CURR, sum);
  } else {
    TRMove(owner, sum);
  }
}

// --- the underwater surface effect ---------------------------------------------------------

VKActFactory *TRColGen::GetActFactory() { return &TRColGenFactoryInstance; }
TRColGenProps::TRColGenProps() { TR_COLGEN_FIELDS(VK_FIELD_DEFAULT) }

namespace {
// Only the first child is examined; a model further along the children is not found.
VKModel *FirstModel(VKBrick *owner) {
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(c) : nullptr;
}
// The sign is kept: -1.25 gives -0.25.
float Frac(float a) { return a - truncf(a); }
}  // namespace

void TRColGen::OnActivate() {
  if (VKModel *m = FirstModel(GetOwner()))
    m->m_RenderSetting = m->m_RenderSetting | VKRS_WSMODELSPACE | VKRS_WAVESHADOW;
}

void TRColGen::OnRender() {
  VKModel *model = FirstModel(GetOwner());
  if (!model) return;
  VKVect c = QVCameraPos();
  float level = 0;
  // Switches the effect off while the camera is in a water volume but at or above its surface. A
  // camera in no water volume leaves it on.
  if (TREnvirDef::GetWaterLevel(c, level) && level <= c.y) {
    model->m_RenderSetting = model->m_RenderSetting & ~VKRS_WAVESHADOW;
    return;
  }
  model->m_RenderSetting = model->m_RenderSetting | VKRS_WAVESHADOW;
  VKMatrix inv;
  inv.Invert(GetOwner()->GetAbsMatrix());
  // Whole repeats of the texture are dropped from the offset: a translation of 5 gives 1.5 and
  // then 0.5.
  if (PS2RenderSystem *r = PS2GameRender()) r->SetUVOffset(Frac(0.3f * inv.t.x), Frac(-0.3f * inv.t.z));
}
