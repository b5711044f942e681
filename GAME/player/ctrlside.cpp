// The side view's steering of the dolphin: eight directions in the plane
// z = 0, a twelve-step turn between them with a bend of the body, and a
// sideways nudge when the wanted direction is blocked.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"

const int32_t DolphCtrl::SideOct[3][3] = {{3, 4, 5}, {2, 8, 6}, {1, 0, 7}};

namespace {
int Wrap8(int o) { return ((o % 8) + 8) % 8; }
}  // namespace

int DolphCtrl::SSOctOK(VKBrick *brick, int oct) {
  if (!brick || !vkpGame || oct < 0 || oct > 7) return 0;
  const VKVect p = brick->mtx.m_Value.t;
  const VKVect d = SideDir[oct] * 6.0f;
  if (!vkpGame->CheckLineAttacking(p, p + d, 9, brick, VKCOLI_SEARCH, 14)) return 1;
  const float q1 = (vkpGame->m_cinfo.sensor.cpos - p).GetLength2();
  if (!vkpGame->CheckLineAttacking(p, p - d, 9, brick, VKCOLI_SEARCH, 14)) return 1;
  const float q2 = (vkpGame->m_cinfo.sensor.cpos - p).GetLength2();
  return q1 + q2 > 36.0f ? 1 : 0;
}

void DolphCtrl::SideSteer(TRActor *actor, float speed) {
  VKBrick *owner = GetOwner();
  if (!actor || !owner) return;
  const float dirx0 = actor->m_dirx, diry0 = actor->m_diry;
  // Pushes the dolphin by the part of 0.1 x speed along octant u that is
  // perpendicular to octant w.
  auto nudge = [&](int u, int w) {
    const VKVect a = SideDir[u] * (speed * 0.1f);
    const VKVect &b = SideDir[w];
    m_v += a - b * (a * b);
  };
  auto take = [&](int t) {
    if (m_SideTurn != 0) {
      m_SideOct = m_LastOct;
      m_SideTurn = 6;
      actor->m_SideOctX0 = actor->m_SideOctX;
      actor->m_SideOctY0 = actor->m_SideOctY;
    }
    m_LastOct = t;
  };

  // 1. Keep the heading free.
  const int o = Wrap8(m_LastOct);
  if (!SSOctOK(owner, o)) {
    const bool up = SSOctOK(owner, Wrap8(o + 1)) != 0, down = SSOctOK(owner, Wrap8(o - 1)) != 0;
    if (up) take(Wrap8(o + 1));
    if (down) take(Wrap8(o - 1));
    if (!up && !down) nudge(Wrap8(o - 1), o);
  }

  // 2. The stick's octant; three steps away becomes the full reversal.
  int s = SideOct[std::clamp<int32_t>(bUD, -1, 1) + 1][std::clamp<int32_t>(bLR, -1, 1) + 1];
  if (s < 8) {
    if (s == Wrap8(m_LastOct + 3) && SSOctOK(owner, Wrap8(s + 1)))
      s = Wrap8(s + 1);
    else if (s == Wrap8(m_LastOct - 3) && SSOctOK(owner, Wrap8(s - 1)))
      s = Wrap8(s - 1);
  }

  // 3. A new heading starts a turn from the current angles.
  if (s < 8 && s != m_LastOct) {
    if (SSOctOK(owner, s)) {
      m_SideOct = m_LastOct;
      actor->m_SideOctX0 = actor->m_SideOctX;
      actor->m_SideOctY0 = actor->m_SideOctY;
      m_SideTurn = 0;
      m_LastOct = s;
    } else {
      nudge(s, m_LastOct);
    }
  }

  if (m_SideOct != m_LastOct && !m_AirFlg) {
    // 4. Turning.
    int n = std::abs(m_SideOct - m_LastOct);
    if (n >= 5) n = 8 - n;
    if (n >= 3 && m_nState == DS_SWIM) {
      m_v *= 0.95f;
      SwimKeepSpeed(m_v.GetLength(), 1);
    }
    if (m_SideTurn == 0) m_SideTurn = 1;
    float X0 = actor->m_SideOctX0, Y0 = actor->m_SideOctY0;
    float X1 = SideDirX[m_LastOct], Y1 = SideDirY[m_LastOct];
    if (X1 - X0 > TR_PI)
      X0 += TR_2PI;
    else if (X0 - X1 > TR_PI)
      X1 += TR_2PI;
    if (Y1 - Y0 > TR_PI)
      Y0 += TR_2PI;
    else if (Y0 - Y1 > TR_PI)
      Y1 += TR_2PI;
    float t = (float)m_SideTurn / 12.0f;
    // The vertical reversals pitch first, then turn the heading.
    const bool fromDown = m_SideOct == 0 && (m_LastOct >= 3 && m_LastOct <= 5);
    const bool fromUp = m_SideOct == 4 && (m_LastOct == 7 || m_LastOct == 0 || m_LastOct == 1);
    if (fromDown || fromUp) {
      if (t < 0.5f) {
        Y1 = Y0;
        t = 2 * t;
      } else {
        X0 = X1;
        t = 2 * t - 1;
      }
    }
    actor->m_SideOctX = t * X1 + (1 - t) * X0;
    actor->m_SideOctY = t * Y1 + (1 - t) * Y0;
    actor->m_dirx = actor->m_SideOctX;
    actor->m_diry = actor->m_SideOctY + actor->m_SideDirY;
    m_SideTurn++;
    const float k = t < 0.2f ? 7.5f * t : t > 0.5f ? 3 * (1 - t) : 1.5f;
    SetValue(m_rJumpVert, k * std::fabs(X0 - X1) / TR_PI, 0.2f, 1);
    const float k2 = k * (Y0 - Y1) / TR_PI;
    SetValue(m_rJumpSide, cosf(actor->m_SideOctX) * k2, 0.2f, 1);
    SetValue(m_rJumpBBone, sinf(actor->m_SideOctX) * k2, 0.2f, 1);
    m_flags |= DF_BENDSET;
    if (m_SideTurn >= 12) {
      m_SideTurn = 0;
      m_SideOct = m_LastOct;
      actor->m_SideOctX0 = SideDirX[m_LastOct];
      actor->m_SideOctY0 = SideDirY[m_LastOct];
    }
  } else {
    // 5. Holding the octant; the stick bends the body toward a blocked one.
    // (8, the state after a re-entry, indexes no table.)
    if (m_nState != DS_JUMP && m_SideOct >= 0 && m_SideOct < 8) {
      actor->m_diry = SideDirY[m_SideOct] + actor->m_SideDirY;
      actor->m_dirx = SideDirX[m_SideOct];
    }
    int d = s - m_LastOct;
    if (d > 4) d -= 8;
    if (d < -4) d += 8;
    if (s < 8 && s != m_LastOct && std::abs(d) <= 2) {
      float f = 2.5f * speed * (d < 0 ? -1.0f : 1.0f);
      if (m_LastOct == 0 || m_LastOct == 4) {
        SetValue(m_rJumpVert, 0, 0.1f, 1);
        PullValue(m_rJumpSide, -f, 0.1f, 0.001f, 0.1f, 1);
      } else {
        if (m_LastOct < 4) f = -f;
        PullValue(m_rJumpVert, f, 0.1f, 0.001f, 0.1f, 1);
        SetValue(m_rJumpSide, 0, 0.1f, 1);
      }
    } else {
      SetValue(m_rJumpVert, 0, 0.1f, 1);
      SetValue(m_rJumpSide, 0, 0.1f, 1);
    }
    m_flags |= DF_BENDSET;
  }

  // 6. The brick's rotation.
  VKMatrix &m = owner->mtx.m_Value;
  m.SetRotation(-actor->m_dirx, -actor->m_diry, 0);
  owner->InvalidatePos(0);

  // 7. The velocity turns with the body.
  if (speed > 0.02f) {
    const float dp = actor->m_dirx - dirx0, dh = actor->m_diry - diry0;
    if (dh != 0) {
      VKMatrix r;
      r.MakeIdentity();
      r.YRot(-dh);
      r.Trf3x3(m_v, m_v);
    }
    if (dp != 0) {
      VKMatrix r;
      VKQuaternion(m.vx * sinf(-dp / 2)).ToMatrix(r, VKVect{});
      r.Trf3x3(m_v, m_v);
    }
  }
}
