// The camera-following swarm.
#include "GAME/creatures/trfademodel.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/creatures/trfishmove.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmorani.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksector.h"

// --- registration -------------------------------------------------------------------

namespace {
VKBrickFactory *SectorOwner() { return &VKSectorFactoryInstance; }
}  // namespace

TRFadeModelFactory TRFadeModelFactoryInstance("TRFadeModel", SectorOwner);

VK_REGISTER_TEMPLATE_FIELDS(TRFadeModel, TR_FADEMODEL_FIELDS)
VK_PROP(TRFadeModel, VKPropID, m_DieID)
VK_PROP_TEMPLATE(TRFadeModel, VKPropID, m_DieSndID)

VKActFactory *TRFadeModel::GetActFactory() { return &TRFadeModelFactoryInstance; }

TRFadeModelProps::TRFadeModelProps() {
  TR_FADEMODEL_FIELDS(VK_FIELD_DEFAULT)
  m_DieID = 0;
  m_DieSndID = 0;
}

// --- the act ------------------------------------------------------------------------

namespace {

// The camera's axes applied to v.
VKVect Rot(VKCamera *camera, const VKVect &v) {
  // Trf3x3 leaves out the translation, so the result is an offset in world axes; callers add the
  // camera position themselves.
  VKVect out;
  camera->GetAbsMatrix().Trf3x3(v, out);
  return out;
}

float Yaw(const VKMatrix &m) { return std::atan2(-m.vz.x, m.vz.z); }

// Strict comparisons: a point lying exactly on a face counts as outside.
bool Inside(const VKBox &b, const VKVect &p) {
  return p.x > b.minx && p.x < b.maxx && p.y > b.miny && p.y < b.maxy && p.z > b.minz && p.z < b.maxz;
}

}  // namespace

// A copy with a parent belongs to the tree, so only the loose ones need a home here. After
// OnDeactivate the list is empty and nothing is left to do.
TRFadeModel::~TRFadeModel() {
  // Copies taken out of the tree still go with the world.
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  for (VKMovingModel *m : m_Models) {
    if (!m || m->GetParent()) continue;
    if (root)
      root->AddChildLast(m);
    else
      VKBrick::DeleteTree(m);
  }
}

const TRFadeModelProps &TRFadeModel::Props() const {
  return VKTemplateOf<TRFadeModelProps>(this, TRFadeModelFactoryInstance);
}

// Scales the template's speed rather than the copy's current one, so repeated calls do not
// compound. Nothing happens when the template had no morph act or a speed of 0.
void TRFadeModel::SetMorphSpeed(VKMovingModel *m, float f) {
  VKAct *a = m->GetFirstAct();
  if (m_MorphSpeed != 0.0f && a && a->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType))
    static_cast<VKCompMorph *>(a)->m_Speed = m_MorphSpeed * f;
}

VKMovingModel *TRFadeModel::Copy() {
  const TRFadeModelProps &t = Props();
  VKBrick *root = vkpGame->GetRoot();
  auto *m = static_cast<VKMovingModel *>(root->Clone(m_Model, 0, VKCREATE_OWNPRIMS));
  if (!m) return nullptr;
  m->Remove();
  float s = (1.0f + t.m_ScaleRange * (2.0f * TRRandFrac() - 1.0f)) * m_Model->mtx.m_Value.vx.GetLength();
  m->mtx.m_Value.Scale(s);
  return m;
}

// For type 0, m_Aux is the direction (0 rises, 1 sinks); for type 1 it is the turn per frame.
// Sinking runs at a fifth of the speed for five times the frames, so equal base legs cover equal
// distances. Call it after SetMorphSpeed, because a sinking leg replaces the morph speed with half
// the template's.
void TRFadeModel::NewLeg(int i, bool turn) {
  const TRFadeModelProps &t = Props();
  // With a range of 0.5 a leg lasts from 31 to 91 frames. The added 1 keeps the count from
  // starting at 0, which the decrement-then-test in Execute would step past.
  auto leg = [&] { return (int32_t)(60.0f * (1.0f + t.m_ScaleRange * (2.0f * TRRandFrac() - 1.0f))) + 1; };
  if (t.m_Type == 0) {
    m_Aux[(size_t)i] = (float)(VKNextRandom() % 2);
    m_Steps[(size_t)i] = leg();
    if (m_Aux[(size_t)i] == 1.0f) {
      m_Steps[(size_t)i] *= 5;
      SetMorphSpeed(m_Models[(size_t)i], 0.5f);
    }
  } else if (t.m_Type == 1) {
    m_Aux[(size_t)i] = 0.0628318f * TRRandFrac() - 0.0314159f;
    m_Steps[(size_t)i] = leg();
    if (turn) m_Models[(size_t)i]->mtx.m_Value.YRot(VK_2PI_5 * TRRandFrac() - VK_PI_5);
  }
}

void TRFadeModel::OnActivate() {
  const TRFadeModelProps &t = Props();
  m_Models.clear();
  VKBrick *model = TRBrickOf(t.m_Model);
  VKCamera *camera = TRActiveCamera();
  const char *refused = nullptr;
  if (t.m_Number <= 0)
    refused = "no copies";
  else if (!model || !model->IsDerivedFrom(VKMovingModel::Factory()->m_nType))
    refused = "model missing or not a moving model";
  else if (!camera || !vkpGame->GetRoot())
    refused = "no camera";
  // m_Models is already empty here, and that alone makes Execute return early.
  if (refused) {
    m_Model = nullptr;
    TRRefuse(this, refused);
    return;
  }
  m_Model = static_cast<VKMovingModel *>(model);
  VKAct *first = m_Model->GetFirstAct();
  m_MorphSpeed = first && first->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType)
                     ? (float)static_cast<VKCompMorph *>(first)->m_Speed
                     : 0.0f;
  const int n = TRBoundCount(this, "m_Number", t.m_Number);
  // Slots start null because the loop below stops at the first failed copy; later code has to skip
  // null entries.
  m_Models.assign((size_t)n, nullptr);
  m_Steps.assign((size_t)n, 0);
  m_Aux.assign((size_t)n, 0.0f);
  const float h = (float)camera->m_nFOV / 2.0f;
  float sh, ch;
  VKSinCos(h, sh, ch);
  // A field of view of nothing leaves no copy to place inside it.
  float in = (float)n / (1.0f + (4.0f - (1.0f + ch) * (1.0f + ch)) / sh);
  // Number of copies that start within the view's depth; the rest start at the full radius. For
  // 100 copies and a half angle of 30 degrees: 100 / (1 + 0.518 / 0.5) is about 49. A zero angle
  // gives 0/0, and that NaN must be caught before the integer cast.
  m_In = std::isfinite(in) && in > 0.0f ? (int32_t)in : 0;
  const float R = t.m_Radius;
  const VKVect pc = camera->GetAbsMatrix().t;
  for (int i = 0; i < n; i++) {
    VKMovingModel *m = Copy();
    if (!m) break;
    m_Models[(size_t)i] = m;
    VKVect v;
    if (i < m_In) {
      v = VKVect{0, 0, 0.2f * R + 0.8f * R * TRRandFrac(), 0};
      v.RotX(2.0f * h * TRRandFrac() - h);
      v.RotZ(VK_2PI_5 * TRRandFrac() - VK_PI_5);
    } else {
      v = VKVect{0, 0, R, 0};
      v.RotX(2.0f * h * TRRandFrac() - h);
      v.RotY(2.0f * h * TRRandFrac() - h);
    }
    SetMorphSpeed(m, 0.9f + 0.2f * TRRandFrac());
    // Starts invisible and outside the tree; Execute attaches it and works out its alpha from the
    // distance.
    m->m_ModelAlpha = 0.0f;
    m->SetFlag(VKF_ACTIVE);
    NewLeg(i, true);
    m->mtx.m_Value.t = pc + Rot(camera, v);
    m->InvalidatePos(0);
    m->m_MovingPart.MovingInit(m, m, VKVect(), VKVect(), VKMM_MOVING);
    m->m_MovingPart.SetMMFlag(VKMM_NOROT);
  }
  m_Radius2 = R * R;
  m_Near2 = t.m_Near * t.m_Near;
}

// Takes a point in view space and returns 0 to keep the copy, 1 to bring it back at the upper or
// lower view edge, 2 to bring it back at full radius. Overwrites q.z.
int TRFadeModel::Clip(VKCamera *camera, VKVect &q) {
  if (q.z < -0.5f) return 2;
  int code = q.z < 4.0f ? 2 : 1;
  // Stretching the depth widens the limits by a fifth, so a copy is well out of view before it is
  // moved: at depth 10 and a ratio of 0.5 the side limit is 6 instead of 5.
  q.z = 1.2f * q.z;
  const float z = q.z;
  if (q.x < -camera->m_RatioX * z || q.x > camera->m_RatioX * z || q.y < -camera->m_RatioY * z ||
      q.y > camera->m_RatioY * z)
    return code;
  return 0;
}

// Each frame a copy is either moved to a new place around the camera or advanced one step, then
// faded by distance. Tree membership follows the owner's box, grown by the radius; while the
// camera is outside that box the copies stay as they are.
void TRFadeModel::Execute() {
  VKCamera *camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  VKBrick *owner = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (m_Models.empty() || !camera || !owner || !root) return;
  const TRFadeModelProps &t = Props();
  const float R = t.m_Radius;
  // Wider than half the field of view: 60 degrees gives 42 against a half angle of 30.
  const float F7 = 0.7f * (float)camera->m_nFOV;
  VKBox b;
  owner->GetBoundingBox(b);
  b.minx -= R, b.miny -= R, b.minz -= R;
  b.maxx += R, b.maxy += R, b.maxz += R;
  const VKVect pc = camera->GetAbsMatrix().t;
  if (!Inside(b, pc)) return;
  VKMatrix view;
  if (VKRenderSystem *r = VKGetRenderSystem())
    view = r->GetViewMatrix();
  else
    view.Invert(camera->GetAbsMatrix());
  for (size_t i = 0; i < m_Models.size(); i++) {
    VKMovingModel *m = m_Models[i];
    if (!m) continue;
    VKVect p = m->mtx.m_Value.t;
    VKVect d = p - pc;
    float d2 = d.GetLength2();
    // Too far away counts as code 1. The limit is 1.1 on the squared distance, about 1.05 radii,
    // so copies placed exactly at the radius are not moved again at once.
    int a = 1;
    if (d2 <= 1.1f * m_Radius2) {
      VKVect q;
      view.Trf(p, q);
      a = Clip(camera, q);
    }
    if (a != 0) {
      // Also revives a type 0 copy that OnAutoCollision switched off; its slot is reused instead
      // of cloning again.
      m->SetFlag(VKF_ACTIVE);
      SetMorphSpeed(m, 0.9f + 0.2f * TRRandFrac());
      NewLeg((int)i, false);
      VKVect v;
      if (a == 1) {
        v = VKVect{0, 0, (R - 2.0f) * TRRandFrac() + 2.0f, 0};
        // Taken before the rotations, which do not change the length; the fade below needs the new
        // distance.
        d2 = v.GetLength2();
        v.RotX(F7);
        v.RotZ(VK_2PI_5 * TRRandFrac() - VK_PI_5);
      } else {
        v = VKVect{0, 0, R, 0};
        v.RotX(2.0f * F7 * TRRandFrac() - F7);
        v.RotY(2.0f * F7 * TRRandFrac() - F7);
        d2 = R * R;
      }
      p = pc + Rot(camera, v);
      m->mtx.m_Value.t = p;
    }
    const bool inside = Inside(b, p);
    // Only a copy that was already attached, is still inside the box and was not just moved
    // reaches the stepping branch.
    if (!m->GetParent()) {
      if (inside) {
        root->AddChildLast(m);
        m->InvalidatePos(0);
        m->SetOldMatrix(nullptr);
      }
    } else if (!inside) {
      m->Remove();
    } else if (a != 0) {
      m->InvalidatePos(0);
      m->SetOldMatrix(nullptr);
    } else {
      VKMovingPart &mp = m->m_MovingPart;
      mp.StepInit();
      int32_t &steps = m_Steps[i];
      float &aux = m_Aux[i];
      if (t.m_Type == 0) {
        // Set before the countdown, so a change of direction takes effect on the next frame.
        mp.SetSpeed(VKVect{0, aux == 0.0f ? (float)t.m_Speed : -0.2f * t.m_Speed, 0, 0});
        if (--steps == 0) {
          steps = (int32_t)(60.0f * (1.0f + t.m_ScaleRange * (2.0f * TRRandFrac() - 1.0f))) + 1;
          if (aux == 0.0f) {
            aux = 1.0f;
            steps *= 5;
          } else {
            aux = 0.0f;
          }
        }
        mp.Step();
      } else if (t.m_Type == 1) {
        if (--steps == 0) {
          // Ten times the range NewLeg uses, so a copy moves gently until its first leg runs out.
          aux = 0.628318f * TRRandFrac() - 0.314159f;
          steps = (int32_t)(60.0f * (1.0f + t.m_ScaleRange * (2.0f * TRRandFrac() - 1.0f))) + 1;
        }
        if (Yaw(m->mtx.m_Value) - Yaw(camera->mtx.m_Value) > 0.314159f) m->mtx.m_Value.YRot(aux);
        VKVect sp;
        // Speed along the model's own X axis grows with the size of the turn: 0.1 gives 3, before
        // the matrix scale. m_Speed plays no part for this type.
        m->mtx.m_Value.Trf3x3(VKVect{30.0f * std::fabs(aux), 0, 0, 0}, sp);
        mp.SetSpeed(sp);
        mp.Step();
      }
    }
    // Linear fade: with near 5 and radius 25, a distance of 15 gives 0.5. The two outer cases also
    // keep the division away from zero when near equals the radius.
    if (d2 <= m_Near2)
      m->m_ModelAlpha = 1.0f;
    else if (d2 >= m_Radius2)
      m->m_ModelAlpha = 0.0f;
    else
      m->m_ModelAlpha = 1.0f - (std::sqrt(d2) - t.m_Near) / (R - t.m_Near);
  }
}

// Handles only hits whose sensor is one of the copies. A type 0 copy can die or hurt the player; a
// type 1 copy can be handed to an attacker that answers TRMSG_MOUTH with 0.
void TRFadeModel::OnAutoCollision(VKColiInfo *info, int kind) {
  if (!info) return;
  int slot = -1;
  for (size_t i = 0; i < m_Models.size(); i++)
    if (m_Models[i] && (VKBrick *)m_Models[i] == info->sensor.brick) slot = (int)i;
  if (slot < 0) return;
  const TRFadeModelProps &t = Props();
  VKMovingModel *m = m_Models[(size_t)slot];
  if (t.m_Type == 0) {
    VKBrick *die = TRBrickOf(t.m_DieID);
    if ((info->common_group & 0x80000) && die) {
      if (VKBrick *fx = TRAttachDieEffect(die)) fx->SetFlag(VKF_ACTIVE);
      TRPlaySound(t.m_DieSndID, 0);
      // The model keeps its slot, and Execute goes on moving it until it leaves the view and is
      // recycled.
      m->ClrFlag(VKF_ACTIVE);
    } else if (info->common_group & 0x10) {
      TRSendDamage(trZuvo, t.m_Damage);
    }
  } else if (t.m_Type == 1 && (info->common_group & 0x80000) && info->attack.brick &&
             TRSend(info->attack.brick, TRMSG_MOUTH) == 0) {
    VKBrick *biter = info->attack.brick;
    TRSendCarry(biter, m, 60);
    TRSendDamage(biter, t.m_Damage);
    VKMatrix &mx = m->mtx.m_Value;
    // The axis lengths must be read before Create overwrites them; heading and position are
    // dropped.
    float sx = mx.vx.GetLength(), sy = mx.vy.GetLength(), sz = mx.vz.GetLength();
    mx.Create(sx, 0, 0, 0, 0, sz, 0, sy, 0, 0, 0, 0);
    m->ClrFlag(VKF_ABSOLUTE);
    for (VKPrim *p = m->GetFirstPrim(); p; p = p->GetNext()) {
      // The carried model must no longer hit or be hit through its own prims; the model's groups
      // are recalculated once all of them are cleared.
      p->m_AttackGroup = 0;
      p->m_SensorGroup = 0;
    }
    m->CalcPrimGroups();
    m->InvalidatePos(0);
    // The mouth has it now; a fresh copy takes its place at the view's edge.
    VKMovingModel *fresh = Copy();
    // Overwriting the slot gives up the carried model, so neither OnDeactivate nor the destructor
    // touches it. A failed copy leaves a null slot.
    m_Models[(size_t)slot] = fresh;
    if (fresh) {
      SetMorphSpeed(fresh, 0.9f + 0.2f * TRRandFrac());
      // Far beyond the radius, so the next full Execute pass recycles it, which also gives the
      // slot a new leg.
      fresh->mtx.m_Value.t = VKVect{0, 0, 100000.0f, 0};
      fresh->m_ModelAlpha = 0.0f;
      fresh->SetFlag(VKF_ACTIVE);
      fresh->InvalidatePos(0);
      fresh->m_MovingPart.MovingInit(fresh, fresh, VKVect(), VKVect(), VKMM_MOVING);
      fresh->m_MovingPart.SetMMFlag(VKMM_NOROT);
    }
    TRPlaySound(t.m_DieSndID, 0);
    return;
  }
  // Ordinary contacts are left to the moving part. The return above keeps a model that was just
  // handed over from getting here.
  if (info->common_group & 0x200) m->m_MovingPart.OnCollision(info, kind);
}

void TRFadeModel::OnDeactivate() {
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  for (VKMovingModel *m : m_Models) {
    if (!m) continue;
    // Loose copies are attached first, so the ones flagged for deletion are all in the tree when a
    // root exists.
    if (!m->GetParent() && root) root->AddChildLast(m);
    m->SetFlag(VKF_DELETE | VKF_HIDDEN);
  }
  m_Models.clear();
  m_Steps.clear();
  m_Aux.clear();
}
