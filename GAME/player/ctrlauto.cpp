// The player's auto-move: scripted movement that takes control away and
// moves the dolphin to a brick, a matrix or a position and orientation in
// one of five modes (0 hold the target pose, 1 put it on the target facing
// the way it came, 2 drag it 1.6 short of the target, 3 swim there and
// brake to stop on it, 4 swim through it at full speed and coast), on
// request inside the frame of the target's parent, with the chirp, charge
// and somersault a script can ask for on the way. A running auto-move ends
// only when the script switches it off.
#include <algorithm>
#include <cmath>

#include "GAME/player/ctrl.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"

namespace {

// The pose of a rotation at a position.
VKMatrix Pose(const VKQuaternion &q, const VKVect &p) {
  VKMatrix m;
  m.MakeIdentity();
  q.ToMatrix(m, p);
  m.t.w = 1;
  return m;
}

VKQuaternion Rotation(const VKMatrix &m) {
  VKQuaternion q;
  q.FromMatrix(m);
  return q;
}

// The facing rotation of a direction: its Z axis along dir.
VKQuaternion Facing(const VKVect &dir) {
  VKQuaternion q;
  q.FromDir(dir, 0);
  return q;
}

bool Same(const VKVect &a, const VKVect &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

VKBrick *DolphCtrl::AutoMoveTarget() const {
  VKBase *o = m_am_brick ? VKBase::GetObj(m_am_brick) : nullptr;
  if (!o || o->GetSerialNum() != m_am_serial || o->GetMainType() != VK_MAINTYPE_BRICK) return nullptr;
  return static_cast<VKBrick *>(o);
}

void DolphCtrl::AutoMoveB(VKBrick *target, int mode, int local, int colli, int movie) {
  if (!target) return;
  m_am_src = 1;
  m_am_mode = mode;
  m_am_brick = target->GetID();
  m_am_serial = target->GetSerialNum();
  m_am_local = local;
  m_am_colli = colli;
  m_am_movie = movie;
  SetAutoMoveDefs();
}

void DolphCtrl::AutoMoveM(VKMatrix *m, int mode) {
  m_am_src = 2;
  m_am_mode = mode;
  if (m) m_am_matrix = *m;
  m_am_local = m_am_colli = 0;
  SetAutoMoveDefs();
}

void DolphCtrl::AutoMoveVQ(VKVect *pos, VKQuaternion *rot, int mode) {
  m_am_src = 3;
  m_am_mode = mode;
  if (pos) m_am_vect = *pos;
  if (rot) m_am_quat = *rot;
  m_am_local = m_am_colli = 0;
  SetAutoMoveDefs();
}

void DolphCtrl::AutoMoveOff() {
  if (!m_bActivated) {
    m_am_req = 0;
    return;
  }
  m_flags = (m_flags | DF_CONTROLLABLE) & ~(uint64_t)DF_AUTOMOVE;
  m_am_src = 0;
  if (m_nState != DS_SWIM) {
    m_nState = DS_SWIM;
    m_nState2 = 0;
  }
}

void DolphCtrl::SetAutoMoveDefs() {
  if (!m_bActivated) {
    m_am_req = 1;
    return;
  }
  VKBrick *target = m_am_src == 1 ? AutoMoveTarget() : nullptr;
  if (!(m_flags & DF_AUTOMOVE)) {
    m_am_effect = m_am_rest_cnt = m_am_chirp_cnt = m_am_charge_cnt = m_am_sup_charge = 0;
    m_am_spinang = 0;
    m_am_max_speed = 0.6f;
    // Modes 0 to 2 start on the target; 3 and 4 from where the dolphin is.
    VKMatrix m;
    bool place = m_am_mode >= 0 && m_am_mode <= 2 && trZuvo;
    if (m_am_src == 1 && target)
      m = target->GetAbsMatrix();
    else if (m_am_src == 2)
      m = m_am_matrix;
    else if (m_am_src == 3)
      m = Pose(m_am_quat, m_am_vect);
    else
      place = false;
    if (place) {
      if (m_am_mode == 2) {
        m.t.x += m.vz.x * 1.6f;
        m.t.y += m.vz.y * 1.6f;
        m.t.z += m.vz.z * 1.6f;
      }
      trZuvo->mtx.m_Value = m;
      trZuvo->InvalidatePos(0);
      trZuvo->SetOldMatrixTree();
      m_RealOldSpeed = VKVect{};
      m_RealOldMatrix = trZuvo->GetAbsMatrix();
    }
  }
  if (m_am_local && target) m_am_locmtx = m_am_oldloc = target->mtx.m_Value;
  m_flags = (m_flags & ~(uint64_t)DF_CONTROLLABLE) | DF_AUTOMOVE;
  m_nState = DS_REST;
  m_am_req = 0;
}

void DolphCtrl::StepAutoMove() {
  if (m_am_src == 0 || !trZuvo) return;
  float dt = vkActDTimeDiff;
  // 1. The pose now, the somersault taken out.
  VKMatrix cur = m_am_local ? m_am_locmtx : m_RealOldMatrix;
  cur.XRot(-m_am_spinang);
  VKVect cpos = cur.t;
  VKQuaternion cq = Rotation(cur);
  // 2. The target.
  VKBrick *target = m_am_src == 1 ? AutoMoveTarget() : nullptr;
  VKVect tpos = cpos;
  VKQuaternion tq = cq;
  if (m_am_src == 1 && target) {
    const VKMatrix &tm = m_am_local ? target->mtx.m_Value : target->GetAbsMatrix();
    tpos = tm.t;
    tq = Rotation(tm);
  } else if (m_am_src == 2) {
    tpos = m_am_matrix.t;
    tq = Rotation(m_am_matrix);
  } else if (m_am_src == 3) {
    tpos = m_am_vect;
    tq = m_am_quat;
  }
  tpos.w = 1;
  VKVect npos = cpos;
  VKQuaternion nq = cq;
  switch (m_am_mode) {
    case 0:
      npos = tpos;
      nq = tq;
      break;
    case 1:
      npos = tpos;
      if (!Same(cpos, tpos)) nq = Facing(cpos - tpos);
      break;
    case 2:
      if (!Same(cpos, tpos)) {
        VKVect d = tpos - cpos;
        d.w = 0;
        d.Normalize();
        npos = tpos - d * 1.6f;
        nq = Facing(-d);
      }
      break;
    case 3:
    case 4: {
      VKVect to = tpos - cpos;
      to.w = 0;
      float dist = to.GetLength();
      if (m_am_rest_cnt > 0) {
        npos = cpos + m_RealOldSpeed;
        m_am_effect |= 0x1;
        m_am_rest_cnt--;
        break;
      }
      if (dist <= 0.01f) {
        npos = tpos;
        nq = tq;
        m_am_effect |= 0x1;
        break;
      }
      // Turn toward the target, at most 0.01 a frame.
      VKQuaternion wanted = Facing(cpos - tpos);
      float diff = cq.GetDiffLen(wanted);
      float most = 0.01f * dt;
      if (diff > most)
        nq.Interpolate(wanted, cq, 1 - most / diff);
      else
        nq = wanted;
      VKVect f = -Pose(nq, VKVect{}).vz;
      f.w = 0;
      // Speed limits.
      float turn = diff < 0.5f ? 1 - 2 * diff : 0;
      float acc = 0.005f, dec = 0.02f, top = m_am_max_speed;
      if (m_am_charge_cnt != 0) {
        turn = 1;
        top = m_am_max_speed + 0.25f;
        acc = m_am_sup_charge && m_am_charge_cnt > prop->m_nSupChargePeriod - 40 ? 0.001f : 0.06f;
      }
      float step = top;
      if (m_am_mode == 3) {
        const float a = 0.008f;
        float t = sqrtf(2 * dist / a);
        float r = std::max(t - dt, 0.0f);
        step = dist - a / 2 * r * r;
      }
      float want = step * turn * vkActDRateDiff;
      float c = std::min(m_RealOldSpeed.GetLength(), top);
      float speed = std::max(std::min(want, c + acc * dt), c - dec * dt);
      float travel = speed * dt;
      npos = cpos + f * travel;
      if (m_am_mode == 4 && dist < travel) {
        m_am_rest_cnt = 15;
        m_am_effect |= 0x1;
      } else {
        m_am_effect &= ~0x1;
      }
      break;
    }
    default:
      break;
  }
  npos.w = 1;
  // 7. The somersault above the water.
  TRActor *actor = Actor();
  if ((actor && actor->m_depth > 0 && (m_am_effect & 0x8)) || m_am_spinang > 0) {
    m_am_effect &= ~0x8;
    m_am_spinang += 0.139626f;
    if (m_am_spinang > VK_2PI_5) m_am_spinang = 0;
  }
  // 8. The new pose.
  VKMatrix m = Pose(nq, npos);
  m.XRot(m_am_spinang);
  trZuvo->mtx.m_Value = m;
  if (m_am_local) {
    m_am_locmtx = m;
    if (target) {
      VKBrick *parent = target->GetParent();
      if (parent) trZuvo->mtx.m_Value.Multiply(m, parent->GetAbsMatrix());
    }
  }
  trZuvo->InvalidatePos(0);
}

void DolphCtrl::AutoMoveInput() {
  TRActor *actor = Actor();
  float speed = m_v.GetLength();
  if ((m_flags & DF_AUTOMOVE) && (m_am_effect & 0x4) && m_am_charge_cnt == 0) {
    m_am_effect &= ~0x4;
    if (speed < 0.02f || m_nDir == 1) {
      AnimNow(286, 286, 318, prop->m_rSupChargeAnimSpeed);
      m_am_charge_cnt = prop->m_nSupChargePeriod - 30;
      m_am_sup_charge = 1;
    } else {
      AnimNow(166, 166, 196, prop->m_rChargeLoopAnimSpeed);
      m_am_charge_cnt = prop->m_nChargePeriod - 10;
      m_am_sup_charge = 0;
    }
  }
  if (actor && actor->m_depth > 0) {
    GoStill();
  } else if (m_am_charge_cnt == 0) {
    SetSpeedVector(m_v, 0, 0);
  } else if (m_nAnimState == 0 && (m_nfFrame == 166 || m_nfFrame == 286) &&
             m_rFrame + m_rsFrame * vkActDTimeDiff >= (float)m_nlFrame) {
    m_rFrame = (float)m_nlFrame;
    m_rsFrame = 0;
    GoStill();
    m_am_charge_cnt--;
  }
}
