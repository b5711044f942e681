// Detached flying parts.
#include "GAME/fx/qvdetach.h"

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvmodel.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"

// Tears a brick into parts and flies each of them until it fades out. The act placed in the level
// has m_state -1; activating it moves the owner's children to the game's root, gives each a copy
// of the act and sets that copy's m_state to 0. Activating an act in state 0 prepares its effect,
// and from then on Execute moves the part, bounces it, runs the effect and, after the frame in
// m_adc, fades and deletes it. Initialise must run before a copy is activated, or the part would
// be treated as a placed act.
QVDetachActFactory QVDetachActFactoryInstance("QVDetachAct");

// The one field list declares, registers and defaults the properties, so a property added to
// QV_DETACH_FIELDS reaches the act and its template together.
VK_REGISTER_FIELDS(QVDetachAct, QV_DETACH_FIELDS)

QVDetachAct::QVDetachAct() { QV_DETACH_FIELDS(VK_FIELD_DEFAULT) }
QVDetachActProps::QVDetachActProps() { QV_DETACH_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *QVDetachAct::GetActFactory() { return &QVDetachActFactoryInstance; }
VKActFactory *QVDetachAct::Factory() { return &QVDetachActFactoryInstance; }

namespace {

// base + width * (r - 0.5), r a fresh draw.
float Spread(float base, float width) { return base + width * (TRRandFrac() - 0.5f); }

// The owner as a model, or null.
VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

// Copies of the acts after `from` in its owner's list, added to `to` and
// activated.
void CopyFollowers(VKAct *from, VKBrick *to) {
  for (VKAct *a = from->GetNext(); a; a = a->GetNext()) {
    VKAct *copy = vkObjWizard.CreateAct(a->GetActFactory()->m_nType);
    if (!copy) continue;
    // Properties and owner are in place before activation, so the copy's activation code can use
    // both.
    copy->Copy(a);
    to->AddActLast(copy);
    copy->Activate(0);
  }
}

}  // namespace

void QVDetachAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  VKBrick *world = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (m_state == -1) {
    // Without a game or a root the loop does not run and the children stay on the owner.
    for (VKBrick *child = owner->GetFirstChild(), *next = nullptr; child && world; child = next) {
      // The sibling is read before Link, because linking to the root changes the child's place in
      // the tree and the walk would leave the owner's list.
      next = child->GetNext();
      child->Link(world);
      child->ClrFlag(VKF_HIDDEN);
      child->SetFlag(VKF_ACTIVE);
      auto *act = static_cast<QVDetachAct *>(vkObjWizard.CreateAct(QVDetachActFactoryInstance.m_nType));
      if (!act) continue;
      child->AddActLast(act);
      act->Copy(this);
      // Sets m_state to 0 in the copy, which makes the Activate below start the effect instead of
      // tearing the part's own children off.
      Initialise(owner, child, act);
      CopyFollowers(this, child);
      act->Activate(0);
    }
    // The children have already left the owner here, so deleting it does not take them along. In
    // case 1 the owner flies as well: its later acts are activated in place, not copied, and
    // Initialise sets m_state to 0, so the check after the switch starts its effect.
    switch ((int32_t)m_rootparts) {
      case 0:
        owner->SetFlag(VKF_DELETE);
        return;
      case 1:
        for (VKAct *a = GetNext(); a; a = a->GetNext()) a->Activate(0);
        if (world) owner->Link(world);
        Initialise(owner, owner, this);
        break;
      case 2:
        Deactivate(0);
        return;
      default:
        // Kept where it is, the act stays active without motion.
        return;
    }
  }
  if (m_state == 0) AtTheBeginning();
}

// Reads the properties and draws from this act and writes only to `target`, which is this act
// itself when the root flies.
void QVDetachAct::Initialise(VKBrick *root, VKBrick *part, QVDetachAct *target) {
  const VKMatrix &rm = root->GetAbsMatrix();
  const VKMatrix &pm = part->GetAbsMatrix();
  VKVect d = pm.t - rm.t;
  d.w = 0.0f;
  const float len = d.GetLength();
  // The push away from the root has the same strength at any distance: an offset of (0, 3, 4)
  // becomes (0, 0.6, 0.8), which with m_centerforce 0.1 gives (0, 0.06, 0.08). A part at the
  // root's own position gets no such push, and the division by zero is avoided.
  if (len > 0.0f) d = d * (1.0f / len);
  VKVect base = d * (float)m_centerforce + pm.vz * (float)m_zforce;
  VKVect v{Spread(m_vx, m_vxrnd), 0, 0, 0};
  v.y = Spread(m_vy, m_vyrnd);
  v.z = Spread(m_vz, m_vzrnd);
  // Only the drawn velocity is turned by the root's rotation; `base` comes from absolute matrices
  // and is in world axes already.
  if (m_parentmatrix) {
    VKVect turned;
    rm.Trf3x3(v, turned);
    v = turned;
  }
  target->m_v = VKVect{v.x + base.x, v.y + base.y, v.z + base.z, 0.0f};
  target->m_rot.x = Spread(m_rotx, m_rotxrnd);
  target->m_rot.y = Spread(m_roty, m_rotyrnd);
  target->m_rot.z = Spread(m_rotz, m_rotzrnd);
  target->m_alpha = 1.0f;
  uint32_t life = (uint32_t)(int32_t)m_lifespan;
  // The test keeps the modulo from dividing by zero. With 50 and 50, a draw of 130 adds 30 and the
  // life is 80 frames.
  if (m_lifespanrnd != 0) life += (uint32_t)(VKNextRandom() % (int32_t)m_lifespanrnd);
  target->m_adc = (uint32_t)TRExecFrame() + life;
  target->m_state = 0;
}

float QVDetachAct::Remaining() const {
  // The signed difference goes below zero once the frame has passed m_adc: end 150 at frame 160
  // gives -10, reported as 0.
  const int32_t left = (int32_t)(m_adc - (uint32_t)TRExecFrame());
  return left > 0 ? (float)left : 0.0f;
}

// Stores the whole life in m_data0 as the divisor for InProgress. Type 3 without a model or mesh
// turns into type 0, which has no effect.
void QVDetachAct::AtTheBeginning() {
  if (m_type == 2) {
    m_data0 = Remaining();
  } else if (m_type == 3) {
    m_data0 = Remaining();
    VKModel *model = ModelOf(GetOwner());
    if (model && model->GetMesh())
      model->m_ModelAlpha = 1.0f;
    else
      m_type = 0;
  }
}

void QVDetachAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || m_state != 0 || (owner->m_nFlags & VKF_DELETE)) return;
  // Gravity is added before damping, so the fall speed has a limit: with 0.1 and 0.98 it settles
  // at 0.1 * 0.98 / 0.02 = 4.9 per frame.
  m_v.y -= m_gravity;
  m_v.x *= m_slowdown;
  m_v.y *= m_slowdown;
  m_v.z *= m_slowdown;
  m_rot.x *= m_rotslowdown;
  m_rot.y *= m_rotslowdown;
  m_rot.z *= m_rotslowdown;
  VKMatrix r;
  r.MakeIdentity();
  r.SetRotation(m_rot.x, m_rot.y, m_rot.z);
  const VKMatrix previous = owner->mtx.m_Value;
  owner->mtx.m_Value.Multiply3x3(r, previous);
  // m_minvtocollide is compared with the squared speed, so 0.005 means a speed of about 0.07. The
  // test comes before the move so that a bounce already steers this frame's step.
  if (m_colligroups != 0 && m_v.x * m_v.x + m_v.y * m_v.y + m_v.z * m_v.z >= m_minvtocollide) CheckBackground();
  owner->mtx.m_Value.TransR(m_v);
  owner->InvalidatePos(0);
  InProgress();
  owner->InvalidatePos(0);
  if ((uint32_t)TRExecFrame() < m_adc) return;
  // Fading starts when the life is over. A factor of 0.5 takes five frames to fall below 0.05
  // (0.0625, then 0.03125); the default 0 removes the part on the first one.
  m_alpha *= m_fadeout;
  if (VKModel *model = ModelOf(owner)) model->m_ModelAlpha = m_alpha;
  if (m_alpha < 0.05f) {
    AtTheEnd();
    owner->SetFlag(VKF_DELETE);
  }
}

void QVDetachAct::CheckBackground() {
  VKBrick *owner = GetOwner();
  if (!vkpGame || !owner || !vkpGame->CheckColliAttacking(owner, m_colligroups, VKCOLI_SEARCH, 14)) return;
  const VKColiInfo &c = vkpGame->m_cinfo;
  const VKVect &n = c.sensor.cnorm, &m = c.attack.move;
  // Mirrors the velocity at the surface: v (0, -2, 0) on normal (0, 1, 0) has dot -2 and becomes
  // (0, 2, 0). The `back` term then adds a share of the attack move, 0.52 of it for a contact time
  // of 0.5.
  const float dot = m_v.x * n.x + m_v.y * n.y + m_v.z * n.z, back = c.time - 1.02f;
  m_v.x = m_v.x - 2.0f * dot * n.x - m.x * back;
  m_v.y = m_v.y - 2.0f * dot * n.y - m.y * back;
  m_v.z = m_v.z - 2.0f * dot * n.z - m.z * back;
}

void QVDetachAct::InProgress() {
  VKBrick *owner = GetOwner();
  switch ((int32_t)m_type) {
    case 1: {
      static const int kBurst[3] = {0, 2, 3};
      // One preset per frame over the part's first three frames, counted by m_substate.
      if (m_substate < 3) QVExplosionManager(kBurst[m_substate++], owner, 3, 0);
      break;
    }
    case 2: {
      // The part's first act must be a colour act placed with it in the
      // level (with its template); without one there is nothing to scale.
      VKAct *first = owner->GetFirstAct();
      if (!first || first->GetActFactory() != QVColorize::Factory() || !first->m_pProps) break;
      auto *c = static_cast<QVColorize *>(first);
      auto *t = static_cast<QVColorizeProps *>(first->m_pProps);
      // Full colour for the first two thirds of the life, then a straight fall to 0: of 90 frames,
      // 60 left gives 1 and 15 left gives 0.5. The template's colours are scaled, not the current
      // ones, so the factor does not build up from frame to frame.
      const float s = m_data0 != 0.0f ? 3.0f * Remaining() / m_data0 : 1.0f, k = s < 1.0f ? s : 1.0f;
      c->m_redmin = k * t->m_redmin;
      c->m_redmax = k * t->m_redmax;
      c->m_greenmin = k * t->m_greenmin;
      c->m_greenmax = k * t->m_greenmax;
      c->m_bluemin = k * t->m_bluemin;
      c->m_bluemax = k * t->m_bluemax;
      break;
    }
    case 3: {
      // Opaque for the first half of the life, then fading evenly: of 80 frames, 20 left gives
      // alpha 0.5.
      const float s = m_data0 != 0.0f ? 2.0f * Remaining() / m_data0 : 2.0f;
      if (VKModel *model = ModelOf(owner)) model->m_ModelAlpha = s < 1.0f ? s : 1.0f;
      break;
    }
    default:
      break;
  }
}

void QVDetachAct::AtTheEnd() {
  if (m_type != 1) return;
  QVExplosionManager(0, GetOwner(), 3, 0);
  QVExplosionManager(14, GetOwner(), 3, 0);
}
