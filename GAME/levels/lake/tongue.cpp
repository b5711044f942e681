// The tongue act of the lake's grabbing creatures.
#include "GAME/levels/lake/tongue.h"

#include <cmath>
#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "VK/vkmesh.h"
#include "VK/vkquat.h"

TRTongueActFactory TRTongueActFactoryInstance("TRTongueAct");
VK_REGISTER_FIELDS(TRTongueAct, TR_TONGUE_FIELDS)

TRTongueAct::TRTongueAct() { TR_TONGUE_FIELDS(VK_FIELD_DEFAULT) }
TRTongueActProps::TRTongueActProps() { TR_TONGUE_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *TRTongueAct::GetActFactory() { return &TRTongueActFactoryInstance; }
VKActFactory *TRTongueAct::Factory() { return &TRTongueActFactoryInstance; }

namespace {

// The reach's constants: the close range, the steps before giving up, the
// bend's limit between neighbouring bones, the tip's dead angle (1 degree)
// and its correction gain, the slide and bend gains of the two speeds.
constexpr float kCloseRange = 6.0f;
constexpr int32_t kGiveUpSteps = 41;
constexpr float kBendLimit = VK_PI / 4;
constexpr float kTipDeadAngle = 0.0174533f;
constexpr float kTipGain = 0.05f;
constexpr float kFastSlide = 0.25f, kSlowSlideDiv = 6.0f;
constexpr float kFastBend = 0.04f, kSlowBend = 0.005f;
// The pull-back's easing factor grows by m_vBack times this a step.
constexpr float kEaseRate = 0.02f;

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// A bone turned by the unit rotation with vector part v (w computed),
// applied before its rotation.
void TurnBone(VKBone &bone, const VKVect &v) {
  VKQuaternion q(v);
  bone.m_qLocal = q * bone.m_qLocal;
}

}  // namespace

float TRTongueAct::LimitAng(float a) {
  if (a > VK_PI_5) return a - VK_2PI_5;
  if (a < -VK_PI_5) return a + VK_2PI_5;
  return a;
}

void TRTongueAct::StraightenBones(VKSkeletonModel *model) {
  for (int32_t i = 0; i < m_BoneNum; i++) model->m_pBones[i].m_qLocal = VKQuaternion(VKVect{});
}

void TRTongueAct::OnActivate() {
  m_pNyelv = nullptr;
  VKSkeletonModel *model = VKSkeletonModelOf(TRBrickOf(m_NyelvID));
  if (!model) {
    TRRefuse(this, "m_NyelvID names no skeletal model");
    return;
  }
  const int32_t n = model->m_pBones ? model->m_nBoneNum : 0;
  const int32_t f1 = m_VillaCsont1, f2 = m_VillaCsont2, bones = m_BoneNum;
  if (bones < 0 || bones > n || f1 < 0 || f1 >= n || f2 < 0 || f2 >= n) {
    char why[128];
    snprintf(why, sizeof why, "bones %d, fork bones %d and %d outside the tongue's %d bones", (int)bones, (int)f1,
             (int)f2, (int)n);
    TRRefuse(this, why);
    return;
  }
  m_pNyelv = model;
  model->m_npKey2 = 0;
  model->m_rpFract = 0;
  model->BeginSkel();

  m_Phase = 0;
  m_timer = 0;
  m_InitCorr = 0;
  m_QuatInterpolate = 0;
  model->InterpolateTime(0, 0, 0.0f);
  StraightenBones(model);
  m_TongueStartZ = model->mtx.m_Value.t.z;
  if (VKMesh *mesh = model->GetMesh()) mesh->m_pHwAddr |= VKMTYP_SKINNED;
  UpdateSkeleton();
}

void TRTongueAct::OnDeactivate() {
  if (VKSkeletonModel *model = m_pNyelv) model->EndSkel();
}

void TRTongueAct::UpdateSkeleton() {
  VKSkeletonModel *model = m_pNyelv;
  if (!model) return;
  model->SetMatrices();
  model->SetVertices();
  if (VKMesh *mesh = model->GetMesh()) mesh->CalcBoundingBox();
}

int TRTongueAct::TongueCatch(int speed) {
  VKSkeletonModel *model = m_pNyelv;
  if (!model || !trZuvo) return REACHING;
  const bool fast = speed == 1;
  const VKVect P = Pos(trZuvo->mtx.m_Value);
  VKBone *bones = model->m_pBones;

  // 1. The fork midpoint in the world and the model's world axes.
  const VKMatrix &world = model->GetAbsMatrix();
  VKVect mid = (Pos(bones[(int32_t)m_VillaCsont1].m_mGlobal) + Pos(bones[(int32_t)m_VillaCsont2].m_mGlobal)) * 0.5f;
  VKVect midw;
  world.Trf(mid, midw);
  midw.w = 0;
  const VKVect toPlayer = P - midw;
  const float dist = toPlayer.GetLength();
  const VKVect Z = TRUnitWLength(world.vz);

  // 2. The slide along the local Z axis.
  VKMatrix &local = model->mtx.m_Value;
  const float s = toPlayer * Z;
  float z = local.t.z + (fast ? s * kFastSlide : s / kSlowSlideDiv);
  if (z < m_TongueStartZ) z = m_TongueStartZ;
  if (z > m_TongueMaxZ) z = m_TongueMaxZ;
  local.t.z = z;
  const VKVect T = Pos(local);

  // 3. The first bone outside the mouth.
  float sx, sy, sz;
  local.GetScale(sx, sy, sz);
  int32_t b = 0;
  for (; b < m_BoneNum; b++) {
    const VKVect p = Pos(bones[b].m_mGlobal);
    if (p.z * sz + T.z >= m_MouthZ) break;
  }
  if (b < m_BoneNum) {
    const float gain = fast ? kFastBend : kSlowBend;
    // 4. The bend of that bone toward the player, against the previous one.
    if (b > 0) {
      float ax, ay, az, px, py, pz;
      bones[b].m_mGlobal.GetRotation(ax, ay, az);
      bones[b - 1].m_mGlobal.GetRotation(px, py, pz);
      const float share = (float)(m_BoneNum - b);
      if (std::fabs(LimitAng(px - ax)) < kBendLimit) {
        const float k = (toPlayer * TRUnitWLength(world.vy)) * gain / share;
        TurnBone(bones[b], VKVect{k, 0, 0, 0});
      }
      if (std::fabs(LimitAng(py - ay)) < kBendLimit) {
        const float k = -(toPlayer * TRUnitWLength(world.vx)) * gain / share;
        TurnBone(bones[b], VKVect{0, k, 0, 0});
      }
    }
    // 5. The tip turned back toward the player once it passed him.
    VKBone &tip = bones[m_BoneNum - 1];
    VKVect tipw;
    world.Trf(Pos(tip.m_mGlobal), tipw);
    tipw.w = 0;
    const VKVect d = P - tipw;
    VKMatrix frame;
    frame.Multiply(tip.m_mGlobal, world);
    const VKVect dl{d * TRUnitWLength(frame.vx), d * TRUnitWLength(frame.vy), d * TRUnitWLength(frame.vz), 0};
    float pitch, heading;
    dl.GetAngle(pitch, heading);
    if (!m_InitCorr) {
      m_updown = std::fabs(pitch) <= kTipDeadAngle ? 0.0f : pitch;
      m_leftright = std::fabs(heading) <= kTipDeadAngle ? 0.0f : heading;
      m_InitCorr = 1;
    }
    if (heading * m_leftright < 0) TurnBone(tip, VKVect{0, heading * kTipGain, 0, 0});
    if (pitch * m_updown < 0) TurnBone(tip, VKVect{pitch * kTipGain, 0, 0, 0});
  }

  // 6. The step counted.
  model->InvalidatePos(0);
  m_timer++;

  // 7. The answer, by the distance before the slide.
  if (dist < m_CatchDistance) {
    m_InitCorr = 0;
    m_timer = 0;
    return CAUGHT;
  }
  if (dist < kCloseRange) return CLOSE;
  if (m_timer >= kGiveUpSteps) {
    m_InitCorr = 0;
    m_timer = 0;
    return GAVE_UP;
  }
  return REACHING;
}

int TRTongueAct::TongueBack() {
  VKSkeletonModel *model = m_pNyelv;
  if (!model) return 0;
  VKMatrix &local = model->mtx.m_Value;
  if (local.t.z <= m_TongueStartZ) {
    StraightenBones(model);
    local.t.z = m_TongueStartZ;
    model->InvalidatePos(0);
    m_QuatInterpolate = 0;
    return 1;
  }
  if (m_QuatInterpolate <= 1.0f) {
    const VKQuaternion rest;
    for (int32_t i = 0; i < m_BoneNum; i++) model->m_pBones[i].m_qLocal.Interpolate(rest, m_QuatInterpolate);
    m_QuatInterpolate += m_vBack * kEaseRate;
    local.t.z -= m_vBack;
    model->InvalidatePos(0);
  }
  return 0;
}
