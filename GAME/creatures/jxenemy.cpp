// Trailing chain, bone attachment, bobbing and touch trigger.
#include "GAME/creatures/jxenemy.h"

#include <string>

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/creatures/trfishmove.h"
#include "VK/vkskel.h"

// --- registration -----------------------------------------------------------------------

JXVirtualChainFactory JXVirtualChainFactoryInstance("JXVirtualChain", VKBrick::Factory);
JXQuorinnakKellMasraNemJoFactory JXQuorinnakKellMasraNemJoFactoryInstance("JXQuorinnakKellMasraNemJo",
                                                                            VKBrick::Factory);
JXLibegActFactory JXLibegActFactoryInstance("JXLibegAct", VKBrick::Factory);
JXActivateFactory JXActivateFactoryInstance("JXActivate", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JXVirtualChain, JX_VIRTUALCHAIN_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JXQuorinnakKellMasraNemJo, JX_QUORINNAKKELLMASRANEMJO_FIELDS)

VK_REGISTER_TEMPLATE_FIELDS(JXLibegAct, JX_LIBEG_FIELDS)

VK_PROP_TEMPLATE(JXActivate, VKPropIDList, m_actlist)

VKActFactory *JXVirtualChain::GetActFactory() { return &JXVirtualChainFactoryInstance; }
VKActFactory *JXQuorinnakKellMasraNemJo::GetActFactory() { return &JXQuorinnakKellMasraNemJoFactoryInstance; }
VKActFactory *JXLibegAct::GetActFactory() { return &JXLibegActFactoryInstance; }
VKActFactory *JXActivate::GetActFactory() { return &JXActivateFactoryInstance; }

// --- JXVirtualChain ---------------------------------------------------------------------

JXVirtualChainProps::JXVirtualChainProps() {
  JX_VIRTUALCHAIN_FIELDS(VK_FIELD_DEFAULT)
}

void JXVirtualChain::OnActivate() {
  const JXVirtualChainProps &t = VKTemplateOf<JXVirtualChainProps>(this, JXVirtualChainFactoryInstance);
  // Clearing first means that a refused reactivation leaves no old chain behind; Execute takes the
  // empty array as its sign to do nothing.
  m_mtxarray.clear();
  m_target = nullptr;
  VKBrick *owner = GetOwner();
  const int32_t n = t.m_chaincount;
  if (!owner || n < 1 || n > kMaxLinks) {
    TRRefuse(this, !owner ? "no owner" : n < 1 ? "no links" : "too many links");
    return;
  }
  // The number of links is fixed here until the next activation, while the distances and the
  // smoothing are read from the template again each frame.
  m_mtxarray.resize((size_t)n);
  for (int32_t i = 0; i < n; i++) {
    VKMatrix &m = m_mtxarray[(size_t)i];
    m = owner->mtx.m_Value;
    // Links start in a straight line behind the owner. With both distances at 1, link 0 lies 1
    // unit back and link 9 lies 10 units back.
    m.Trans(VKVect{0, 0, -((float)t.m_firstzdist + (float)i * (float)t.m_chainlength), 0});
  }
  m_target = TRBrickOf(t.m_targetid);
}

void JXVirtualChain::Execute() {
  const JXVirtualChainProps &t = VKTemplateOf<JXVirtualChainProps>(this, JXVirtualChainFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner || m_mtxarray.empty()) return;
  const float smooth = t.m_yaxissmooth;
  // The chain is solved from head to tail: each link follows a leader already moved in this frame,
  // so the order of the loop matters.
  const VKMatrix *leader = &owner->mtx.m_Value;
  for (size_t i = 0; i < m_mtxarray.size(); i++) {
    VKMatrix &link = m_mtxarray[i];
    VKVect z = leader->t - link.t;
    z.Normalize();
    z.w = 0;
    const float d = i == 0 ? (float)t.m_firstzdist : (float)t.m_chainlength;
    // The link is drawn along the line to its leader until it is exactly d away. With the leader
    // at z 10, the link at z 7 and d 1, the link lands at z 9; sideways it only trails.
    const VKVect pos = leader->t - z * d;
    link.t.x = pos.x, link.t.y = pos.y, link.t.z = pos.z;
    // Each link takes over just a part of its leader's up axis per frame, so a roll of the owner
    // runs down the chain with a growing delay.
    VKVect y = link.vy + (leader->vy - link.vy) * smooth;
    y.w = 0;
    link.vz = z;
    link.vy = y;
    link.BuildFromZY();
    leader = &link;
  }
  if (VKBrick *target = m_target) {
    // Working on a copy keeps the height offset out of the last link, which would otherwise be
    // shifted again every frame.
    VKMatrix m = m_mtxarray.back();
    m.Trans(VKVect{0, (float)t.m_height, 0, 0});
    target->mtx.m_Value = m;
    target->InvalidatePos(0);
  }
}

void JXVirtualChain::OnDeactivate() {
  m_mtxarray.clear();
  // Clearing alone keeps the capacity, so this asks for the memory of a long chain to be given
  // back.
  m_mtxarray.shrink_to_fit();
}

// --- JXQuorinnakKellMasraNemJo ----------------------------------------------------------

VKSkeletonModel *JXQuorinnakKellMasraNemJo::Model() {
  VKBrick *owner = GetOwner();
  return owner && owner->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType) ? static_cast<VKSkeletonModel *>(owner)
                                                                               : nullptr;
}

void JXQuorinnakKellMasraNemJo::OnActivate() {
  if (!Model()) TRRefuse(this, "owner is no skeleton model");
}

void JXQuorinnakKellMasraNemJo::Execute() {
  VKSkeletonModel *model = Model();
  if (!model) return;
  const JXQuorinnakKellMasraNemJoProps &t =
      VKTemplateOf<JXQuorinnakKellMasraNemJoProps>(this, JXQuorinnakKellMasraNemJoFactoryInstance);
  // The two lists are paired by index; a brick beyond the end of numlist has no bone and is passed
  // over.
  for (int32_t i = 0; i < t.bricklist.GetCount(); i++) {
    VKBrick *driver = TRBrickOf(t.bricklist[i]);
    VKBone *bone = driver && i < t.numlist.GetCount() ? model->GetBone(t.numlist[i]) : nullptr;
    if (!bone) continue;
    VKMatrix r = driver->mtx.m_Value;
    // Only the driver's rotation may count, so its position is removed; otherwise the bone would
    // be carried away as well as turned.
    r.t.x = r.t.y = r.t.z = 0;
    // The bone matrix is both source and destination of the product, hence the copy. With r as the
    // first factor the turn happens in the bone's own frame and its origin stays put.
    const VKMatrix old = bone->m_mGlobal;
    bone->m_mGlobal.Multiply(r, old);
  }
  // Called once after the loop, so that the skin is built from all the turned bones together.
  model->SetVertices();
}

// --- JXLibegAct -------------------------------------------------------------------------

void JXLibegAct::OnActivate() {
  if (VKBrick *owner = GetOwner()) owner->mtx.m_Value.GetRotation(m_x, m_y, m_z);
}

void JXLibegAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  const JXLibegActProps &p = VKTemplateOf<JXLibegActProps>(this, JXLibegActFactoryInstance);
  // The angles are worked out afresh from the saved ones and the frame counter, so no error builds
  // up. With speed 0.1 and amplitude 0.2 the offset is 0 at frame 0 and about 0.2 at frame 16. The
  // counter does not restart at activation, so the swing can begin at any phase.
  const float t = (float)TRExecFrame();
  owner->mtx.m_Value.SetRotation(m_x + VKSin(t * p.m_speedx) * p.m_maxx, m_y + VKSin(t * p.m_speedy) * p.m_maxy,
                                 m_z + VKSin(t * p.m_speedz) * p.m_maxz);
  owner->InvalidatePos(0);
}

// --- JXActivate -------------------------------------------------------------------------

void JXActivate::OnAutoCollision(VKColiInfo *, int) {
  VKActProps *props = GetProps();
  // The type is checked by hand because the cast below needs write access to the template, where
  // the fired state is kept.
  if (!props || !props->IsDerivedFrom(JXActivateFactoryInstance.m_nType)) return;
  auto *t = static_cast<JXActivateProps *>(props);
  if (t->m_state != 0) return;
  TRSetState(this, t->m_state, 1, "m_state");
  for (int32_t i = 0; i < t->m_actlist.GetCount(); i++)
    if (VKBase *obj = VKBase::GetObj(t->m_actlist[i])) obj->SetFlag(VKF_ACTIVE);
}
