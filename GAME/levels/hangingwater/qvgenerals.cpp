// The Generals family: the underling.
#include "GAME/levels/hangingwater/qvgenerals.h"

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "VK/vkskel.h"

QVUnderlingActFactory QVUnderlingActFactoryInstance("QVUnderlingAct", VKSkeletonModel::Factory);

VK_REGISTER_FIELDS(QVUnderlingAct, QV_UNDERLING_FIELDS)

QVUnderlingAct::QVUnderlingAct() { QV_UNDERLING_FIELDS(VK_FIELD_DEFAULT) }
QVUnderlingActProps::QVUnderlingActProps() { QV_UNDERLING_FIELDS(VK_FIELD_DEFAULT) }
QVUnderlingAct::~QVUnderlingAct() = default;
VKActFactory *QVUnderlingAct::GetActFactory() { return &QVUnderlingActFactoryInstance; }

VKSkeletonModel *QVUnderlingAct::Model() const {
  VKSkeletonModel *m = VKSkeletonModelOf(GetOwner());
  return m && m->m_pBones && m->m_nBoneNum > 0 ? m : nullptr;
}

void QVUnderlingAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (!VKSkeletonModelOf(owner)) {
    TRRefuse(this, "not on a skeleton model");
    return;
  }
  VKSkeletonModel *m = Model();
  if (!m) {
    TRRefuse(this, "skeleton model without bones");
    return;
  }
  m_target = TRBrickOf(m_targetid);
  m->BeginSkel();
  m_anim = QVAnim{(float)KEY_FIRST, (float)KEY_END, 1.0f, 1.0f, 2.0f, QVAnim::LOOP};
  m_anim.Interpolate(m);
  m->SetMatrices();
  m->SetVertices();
  m->SetNormals();
  // In water; the player is only the first target.
  m_move.Init(owner, trZuvo, QVMove::INWATER, 1.0f, 0.01f, 0.01f, 0.92f, 0.0f, 0.25f, -0.03f, 0.0f);
}

void QVUnderlingAct::OnDeactivate() {
  // (a refused act began nothing)
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void QVUnderlingAct::Execute() {
  VKSkeletonModel *m = Model();
  if (!m) return;
  VKBrick *target = m_target;
  m_move.UpdatePosition(m);
  if (target) m_move.UpdateTarget(target);
  m_move.CheckWater();
  if (m_move.Flags & QVMove::INWATER) {
    if (target) m_move.TurnToTarget();
  } else {
    m_move.TurnAhead();
    m_move.Fly();
  }
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(m);
  m_move.CalculateTurnCos();
  m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
  m_anim.Step();
  m_anim.Interpolate(m);
  QVTurnPoses(m, m_move, KEY_HEADING, KEY_PITCHUP, KEY_PITCHDOWN);
  m->SetMatrices();
  m->SetVertices();
}
