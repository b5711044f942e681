// The player's idle behaviour on top of the key-frame animation: the sway,
// the slowly wandering wave of the body bones and the bursts of fin flaps
// while the dolphin rests; the paddling fins and bending tail of slow turns;
// the fins spread while braking; the eye blink.
#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkskel.h"

namespace {

// The body bones that wave.
constexpr int32_t kWaveBones[] = {9, 2, 1, 16, 17, 18, 19, 20, 21};

// The rotation whose vector part is v.
VKQuaternion Turn(float x, float y, float z) { return VKQuaternion(VKVect{x, y, z, 0}); }

// One axis of the wandering wave: position p moved by speed v; at a change
// of sign the speed is drawn anew (held within 0.95 and 1.05263 times the
// old one) with an acceleration against it; then v follows a.
void WaveAxis(float &p, float &v, float &a, float scale, float base, bool accelerates) {
  float old = p;
  p += v;
  bool crossed = (old < 0 && p >= 0) || (old > 0 && p <= 0);
  if (crossed) {
    float n = TRRandFrac() * scale + base;
    if (old > 0) n = -n;
    if (v != 0) {
      float q = n / v;
      if (q > 1.05263f)
        n = v * 1.05263f;
      else if (q < 0.95f)
        n = v * 0.95f;
    }
    v = n;
    a = accelerates ? -(0.005f + 0.01f * TRRandFrac()) * v : 0.0f;
  }
  v += a;
}

}  // namespace

void DolphCtrl::IdleAnim(VKQuaternion &left, VKQuaternion &right) {
  left = right = VKQuaternion();
  bool resting = m_nState == DS_REST && !(m_flags & (DF_NOIDLELOOK | DF_AUTOMOVE | DF_TAKEN));
  if (resting) {
    float t = (float)m_nIdleFor * 0.02f;
    m_IdleTrans += VKVect{sinf(t), sinf(3 * t), cosf(0.5f * t), 0} * (1.0f / 2000.0f);
  }
  if (m_rIdleRatio > 0.02f && m_pSkel) {
    // The wave.
    WaveAxis(m_vIdleWaveP.x, m_vIdleWaveV.x, m_vIdleWaveA.x, 0.0005f, 0.0001f, true);
    WaveAxis(m_vIdleWaveP.y, m_vIdleWaveV.y, m_vIdleWaveA.y, 0.0005f, 0.0001f, true);
    WaveAxis(m_vIdleWaveP.z, m_vIdleWaveV.z, m_vIdleWaveA.z, 0, 0, false);
    VKVect w = m_vIdleWaveP * m_rIdleRatio;
    w.w = 0;
    for (int32_t bone : kWaveBones) PreRotateBone(bone, w);
    for (int32_t bone = 1; bone <= 4; bone++) PreRotateBone(bone, w * -0.02f);
    // Fin-flap bursts.
    if (m_nIdleFlipper > 0 && m_nIdleFlipper == m_nIdleFor) {
      int32_t n = VKNextRandom() % 20;
      m_nIdleFlipper = -(m_nIdleFor + 20 + n);
      m_rIdleFlipperSpD = 0.03f + 0.02f * TRRandFrac();
    } else if (m_nIdleFlipper <= 0 && -m_nIdleFlipper == m_nIdleFor) {
      int32_t n = VKNextRandom() % 90;
      m_nIdleFlipper = m_nIdleFor + 150 + n;
      m_rIdleFlipperSpD = 0.005f + 0.01f * TRRandFrac();
    }
    PullValue(m_rIdleFlipperSp, m_rIdleFlipperSpD, 0.2f, 0, 10, 1);
    m_rIdleFlipper += m_rIdleFlipperSp;
    left = right = Turn(sinf(m_rIdleFlipper * 6.3f) * 0.0875f * m_rIdleRatio, 0, 0);
  }
  // The strength of the idle motion.
  bool still = std::fabs(m_rSideTurn) <= 0.02f && std::fabs(m_rVertTurn) <= 0.02f &&
               std::fabs(m_rBackBoneTurn) <= 0.02f;
  if (resting && still)
    PullValue(m_rIdleRatio, 1, 0.1f, 0, 0.03f, 1);
  else
    PullValue(m_rIdleRatio, 0, 0.1f, 0, 0.1f, 1);
  GameTrace("player idle %.6f %.6f %.6f ratio %.5f flipper %d", (double)m_IdleTrans.x, (double)m_IdleTrans.y,
            (double)m_IdleTrans.z, (double)m_rIdleRatio, (int)m_nIdleFlipper);
}

void DolphCtrl::IdleMoves(VKQuaternion &left, VKQuaternion &right) {
  bool slow = m_v.GetLength() < 0.2f;
  float S = std::fabs(m_rSideTurn), V = std::fabs(m_rVertTurn), R = std::fabs(m_rBackBoneTurn);
  if (prop->m_bSS) {
    S = std::fabs(m_rJumpSide);
    V = std::fabs(m_rJumpVert);
    R = std::fabs(m_rJumpBBone);
  }
  left = right = VKQuaternion();
  auto both = [&](const VKQuaternion &q) {
    left = q * left;
    right = q * right;
  };
  // Side paddling.
  SetValue(m_rFlSr, slow && S > 0.02f ? S : 0, 0.1f, 1);
  SetValue(m_rTlSr, slow && S > 0.02f ? S : 0, 0.1f, 1);
  if (m_rFlSr > 0.02f) {
    m_rFlSv = std::clamp(m_rFlSv + (TRRandFrac() - 0.5f) * 0.075f, 0.125f, 0.375f);
    m_rFlSp += m_rFlSp > 0 ? m_rFlSv : 0.5f * m_rFlSv;
    if (m_rFlSp >= TR_PI)
      m_rFlSp -= 2 * TR_PI;
    else if (m_rFlSp < -TR_PI)
      m_rFlSp += 2 * TR_PI;
    both(Turn(0, 0, m_rFlSr * 0.08716f * cosf(m_rFlSp + TR_PI / 4)));
    both(Turn(0, m_rFlSr * 0.13053f * cosf(m_rFlSp), 0));
  } else {
    m_rFlSv = 0.25f;
  }
  // Vertical paddling.
  SetValue(m_rFlVr, slow && V > 0.02f ? V : 0, 0.1f, 1);
  if (m_rFlVr > 0.02f) {
    m_rFlVv = std::clamp(m_rFlVv + (TRRandFrac() - 0.5f) * 0.09f, 0.15f, 0.45f);
    m_rFlVp += m_rFlVv;
    both(Turn(m_rFlVr * -0.25882f * cosf(m_rFlVp), 0, 0));
  } else {
    m_rFlVv = 0.3f;
  }
  // Roll paddling.
  SetValue(m_rFlRr, slow && R > 0.02f ? R : 0, 0.1f, 1);
  if (m_rFlRr > 0.02f) {
    m_rFlRv = std::clamp(m_rFlRv + (TRRandFrac() - 0.5f) * 0.09f, 0.15f, 0.45f);
    m_rFlRp += m_rFlRv;
    left = Turn(m_rFlRr * 0.17365f * cosf(m_rFlRp), 0, 0) * left;
    right = Turn(m_rFlRr * 0.17365f * sinf(m_rFlRp), 0, 0) * right;
  } else {
    m_rFlRv = 0.3f;
  }
  // The tail bends with the turn.
  if (m_rTlSr > 0.02f && m_pSkel)
    for (int32_t bone = 17; bone <= 21; bone++)
      PreRotateBone(bone, VKVect{0, 0, S * m_rTlSr * m_rSideTurn * 0.05234f, 0});
  // The fins spread while braking, the right one mirrored.
  if (m_rBrake < -0.005f) {
    VKQuaternion q = Turn(m_rBrake * 0.1f, 0, m_rBrake * 0.23f);
    VKQuaternion mirror = q;
    mirror.z = -mirror.z;
    left = q * left;
    right = mirror * right;
  }
}

void DolphCtrl::Blink() {
  // The eye material: the mesh's third material, looked up when used.
  VKMesh *mesh = m_pSkel ? m_pSkel->GetMesh() : nullptr;
  m_pmEye = mesh && mesh->GetMaterialNum() >= 3 ? mesh->GetMaterial(2) : nullptr;
  if (!m_pmEye) return;
  if (++m_nBlink <= 0) return;
  int32_t k = m_nBlink / 2;
  if (k >= 3) k = 4 - k;
  if (k >= m_pmEye->GetNumPhases()) k = 0;
  m_pmEye->SetActPhase(k);
  if (m_nBlink >= 8) m_nBlink = (int32_t)(TRRandFrac() * 60) - 120;
}
