// The detention stage's liana and its movers.
#include "GAME/levels/detention/detentlian.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/trutil.h"
#include "GAME/fx/qvexplosion.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkresref.h"
#include "VK/vkskel.h"

// Runs a liana that shakes and fades, and two movers that act on it. The homing mover flies to its
// target and on arrival raises the kShake flag in the game state; the liana sees the flag, plays
// its shake keys and lowers it again. The fade is started by a message and takes the materials one
// after another. The bone-path mover follows a skeleton bone by bone and at the end sets m_candie
// on the liana above it. The liana deletes itself only when it has both faded and been given that
// mark.
VKActFactoryOf<JQLianAct, JQLianActProps> JQLianActFactoryInstance("JQLianAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQLianAct, JQ_LIAN_FIELDS)
VKActFactoryOf<JQFajoizeAct, JQFajoizeActProps> JQFajoizeActFactoryInstance("JQFajoizeAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQFajoizeAct, JQ_FAJOIZE_FIELDS)
VKActFactoryOf<JQGoskeletonAct, JQGoskeletonActProps> JQGoskeletonActFactoryInstance("JQGoskeletonAct",
                                                                                    TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQGoskeletonAct, JQ_GOSKELETON_FIELDS)

JQLianActProps::JQLianActProps() { JQ_LIAN_FIELDS(VK_FIELD_DEFAULT) }
JQFajoizeActProps::JQFajoizeActProps() { JQ_FAJOIZE_FIELDS(VK_FIELD_DEFAULT) }
JQGoskeletonActProps::JQGoskeletonActProps() { JQ_GOSKELETON_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQLianAct::GetActFactory() { return &JQLianActFactoryInstance; }
VKActFactory *JQLianAct::Factory() { return &JQLianActFactoryInstance; }
VKActFactory *JQFajoizeAct::GetActFactory() { return &JQFajoizeActFactoryInstance; }
VKActFactory *JQFajoizeAct::Factory() { return &JQFajoizeActFactoryInstance; }
VKActFactory *JQGoskeletonAct::GetActFactory() { return &JQGoskeletonActFactoryInstance; }
VKActFactory *JQGoskeletonAct::Factory() { return &JQGoskeletonActFactoryInstance; }

namespace {

constexpr int32_t kShake = 0x2000;    // game-state flag: the liana shakes
constexpr int32_t kSteerFrames = 600;  // the bone-path mover steers this long at most
constexpr float kGone = 0.000001f;    // the materials' transparency at rest

TRActor *ActorOf(VKBrick *b) {
  return b && b->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(b) : nullptr;
}

void SetTransparency(VKCacheID *mats, int32_t i, float v) {
  if (VKMaterial *m = mats ? VKMaterialOf(mats[i].GetRes()) : nullptr) m->SetTransparency(v);
}

// The liana model's skeleton animation: the first act of the model.
VKSkeletonAnim *ShakeAnim(VKBrick *owner) {
  VKBrick *model = owner ? owner->GetFirstChild() : nullptr;
  return model ? TRFirstActAs<VKSkeletonAnim>(model, VKSkeletonAnimFactoryInstance.m_nType) : nullptr;
}

VKSkeletonModel *SkeletonOf(int32_t id) {
  return TRBrickAs<VKSkeletonModel>(id, VKSkeletonModelFactoryInstance.m_nType);
}

// Bone i of the skeleton in world coordinates.
VKVect BoneWorld(VKSkeletonModel *skel, int32_t i) {
  VKVect out{};
  VKBone *b = skel->GetBone(i);
  // A missing bone falls back to the skeleton's own position, so callers always get a usable
  // point.
  if (!b) return TRWorldPos(skel);
  skel->GetAbsMatrix().Trf(b->m_mGlobal.t, out);
  out.w = 0;
  return out;
}

}  // namespace

// --- the liana ---------------------------------------------------------------------------

int32_t JQLianHnd(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_LIANFADE) return -1;
  auto *a = TRMainActAs<JQLianAct>(brick, JQLianActFactoryInstance.m_nType);
  if (a && a->m_state == 0) {
    a->m_state = 1;
    TRTrace("JQLianAct %d fades", (int)a->GetID());
  }
  return 0;
}

JQLianAct::~JQLianAct() {
  // The fade writes to the mesh's own materials, so they are put back to their rest value when the
  // act goes.
  if (m_mats && m_matnum > 0)
    for (int32_t i = 0; i < m_matnum; i++) SetTransparency(m_mats, i, kGone);
}

void JQLianAct::OnActivate() {
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, JQLianHnd);
  if (TRActor *actor = ActorOf(owner)) actor->m_Pos = TRWorldPos(owner);
  m_state = m_count = 0;
  VKBrick *child = owner ? owner->GetFirstChild() : nullptr;
  VKMesh *mesh = child ? VKModel::GetMesh(child) : nullptr;
  if (mesh) {
    m_matnum = mesh->GetMaterialNum();
    m_mats = mesh->GetMaterials();
  }
  // The fade works from the last material down to the first. With no materials this is -1: nothing
  // is changed, yet the fade still ends after one part time.
  m_actmat = m_matnum - 1;
  m_anim = m_anicou = m_candie = 0;
}

void JQLianAct::Execute() {
  const JQLianActProps &t = VKTemplateOf<JQLianActProps>(this, JQLianActFactoryInstance);
  const int32_t part = t.m_parttime;
  if (m_state == 1) {
    m_count++;
    const bool slot = m_actmat >= 0 && m_actmat < m_matnum;
    // With a part time of 50, frame 25 gives 0.5 and frame 50 takes the other branch, which sets
    // 1.0. A part time of 0 goes there at once, so the division never meets a zero.
    if (m_count < part) {
      if (slot) SetTransparency(m_mats, m_actmat, (float)m_count / (float)part);
    } else {
      m_count = 0;
      if (slot) SetTransparency(m_mats, m_actmat, 1.0f);
      TRTrace("JQLianAct %d: material %d gone", (int)GetID(), (int)m_actmat);
      if (--m_actmat < 0) {
        m_state = 2;
        TRTrace("JQLianAct %d faded", (int)GetID());
      }
    }
  }
  // The mark may come before the fade is over; it is then kept until state 2 is reached.
  if (m_state == 2 && m_candie != 0) {
    if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
    TRTrace("JQLianAct %d goes", (int)GetID());
    return;
  }
  VKSkeletonAnim *anim = ShakeAnim(GetOwner());
  if (m_anim == 1) {
    // A pass counts as done when the next step would reach the key after the last one: with
    // m_nLast 96 and a speed of 0.5, at time 96.5. The third pass ends the shake and brings back
    // keys 1 to 48.
    if (anim && (float)((int32_t)anim->m_nLast + 1) <= (float)anim->m_rSpeed + anim->m_rTime) {
      if (++m_anicou == 3) {
        anim->m_rTime = 1.0f;
        anim->m_nFirst = 1;
        anim->m_nLast = 48;
        m_anicou = 0;
        m_anim = 0;
        // The flag is lowered only here, so a mover that arrives during a shake neither prolongs
        // it nor starts another.
        if (gamestatep) gamestatep->m_flags &= ~kShake;
        TRTrace("JQLianAct %d: shake ends", (int)GetID());
      }
    }
  } else if (gamestatep && ((int32_t)gamestatep->m_flags & kShake)) {
    m_anim = 1;
    if (anim) {
      anim->m_rTime = 49.0f;
      anim->m_nFirst = 49;
      anim->m_nLast = 96;
    }
    TRTrace("JQLianAct %d shakes", (int)GetID());
  }
}

// --- the homing mover --------------------------------------------------------------------

void JQFajoizeAct::OnActivate() {
  const JQFajoizeActProps &t = VKTemplateOf<JQFajoizeActProps>(this, JQFajoizeActFactoryInstance);
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, nullptr);
  const float a = (float)(VKNextRandom() % 360) * (VK_PI / 180.0f);
  const float v = t.m_maxspeed;
  // The heading is random in the xz plane at full speed, and the vertical part comes on top. The
  // first step may therefore be longer than m_maxspeed; Execute limits the speed only after
  // moving.
  m_sp = VKVect{VKCos(a) * v, VKSin(t.m_initxang) * v, VKSin(a) * v, 0};
  if (TRActor *actor = ActorOf(owner)) actor->m_Pos = TRLocalPos(owner);
}

void JQFajoizeAct::Execute() {
  const JQFajoizeActProps &t = VKTemplateOf<JQFajoizeActProps>(this, JQFajoizeActFactoryInstance);
  VKBrick *target = TRBrickOf(t.m_target);
  TRActor *actor = ActorOf(GetOwner());
  if (!target || !actor || actor->IsOnFlag(VKF_DELETE)) return;
  const VKVect T = TRWorldPos(target);
  actor->m_Pos += m_sp;
  actor->m_Pos.w = 0;
  TRSetLocalPos(actor, actor->m_Pos);
  actor->InvalidatePos(0);
  const VKVect d = T - actor->m_Pos;
  const float eps = t.m_epsz;
  if (d.GetLength2() <= eps * eps) {
    QVExplosionManager(t.m_exptype, actor, 3, 0);
    if (gamestatep) gamestatep->m_flags |= kShake;
    actor->SetFlag(VKF_DELETE);
    TRTrace("JQFajoizeAct %d arrives", (int)GetID());
    return;
  }
  // A zero divisor leaves its term out.
  VKVect sp{};
  // The new speed mixes the old one with the way to the target. With divisors 2 and 100, a speed
  // of 1 along x and a target 50 ahead give 0.5 + 0.5 = 1. Larger divisors weaken their term.
  if ((float)t.m_sposzto != 0.0f) sp += m_sp / t.m_sposzto;
  if ((float)t.m_reloszto != 0.0f) sp += d / t.m_reloszto;
  sp.w = 0;
  const float len = sp.GetLength();
  // Shortens the speed to the limit and keeps its direction; slower speeds stay as they are.
  if (len > (float)t.m_maxspeed) sp = sp * ((float)t.m_maxspeed / len);
  m_sp = sp;
}

// --- the bone-path mover -----------------------------------------------------------------

void JQGoskeletonAct::OnActivate() {
  const JQGoskeletonActProps &t = VKTemplateOf<JQGoskeletonActProps>(this, JQGoskeletonActFactoryInstance);
  VKBrick *owner = GetOwner();
  TRLinkMainAct(owner, this, nullptr);
  m_bone = 0;
  if (!owner) return;
  m_oldmat = owner->mtx.m_Value;
  if (VKSkeletonModel *skel = SkeletonOf(t.m_target)) {
    const VKVect p0 = BoneWorld(skel, 0);
    TRSetLocalPos(owner, p0);
    if (skel->m_nBoneNum >= 2) {
      const VKVect d = BoneWorld(skel, 1) - p0;
      // Turns the mover toward the second bone, which is why two bones are needed. A bone straight
      // along +z gives a yaw of 0, one along -x gives a quarter turn.
      owner->mtx.m_Value.SetRotation(t.m_initxang, atan2f(-d.x, d.z), 0.0f);
    }
  }
  owner->InvalidatePos(0);
  if (TRActor *actor = ActorOf(owner)) {
    actor->Init();
    actor->m_Speed = actor->m_SpeedMax = t.m_maxspeed;
    actor->m_SpeedMin = -(float)t.m_maxspeed;
  }
  m_count = 0;
  m_move.m_fordoszto = 1;
}

void JQGoskeletonAct::Execute() {
  const JQGoskeletonActProps &t = VKTemplateOf<JQGoskeletonActProps>(this, JQGoskeletonActFactoryInstance);
  VKSkeletonModel *skel = SkeletonOf(t.m_target);
  TRActor *actor = ActorOf(GetOwner());
  if (!skel || !actor || actor->IsOnFlag(VKF_DELETE)) return;
  const VKVect goal = BoneWorld(skel, m_bone);
  m_count++;
  // m_count runs over the whole path and is not reset at a bone. From frame 600 on, steering is
  // skipped and one bone is ticked off per frame, so the mover comes to its end even if it cannot
  // get to some bone; 20 bones left take 20 more frames.
  if (m_count < kSteerFrames) {
    const float eps = t.m_epsz;
    // While this returns zero the same bone stays the goal; otherwise the code below goes on to
    // the next.
    if (!m_move.Gotopos(goal.x, goal.y, goal.z, 2, eps * 0.5f, t.m_maxford, t.m_maxford, 0.01f, 0.01f)) {
      actor->Move();
      return;
    }
  }
  m_bone++;
  TRTrace("JQGoskeletonAct %d at bone %d", (int)GetID(), (int)m_bone - 1);
  if (m_bone < skel->m_nBoneNum) {
    actor->Move();
    return;
  }
  QVExplosionManager(t.m_exptype, actor, 3, 0);
  actor->SetFlag(VKF_DELETE);
  // The liana's act is looked for on the skeleton's parent; without one there the mover simply
  // ends.
  if (auto *lian = TRFirstActAs<JQLianAct>(skel->GetParent(), JQLianActFactoryInstance.m_nType)) lian->m_candie = 1;
  TRTrace("JQGoskeletonAct %d ends", (int)GetID());
}
