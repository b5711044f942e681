// The player's animation driver: one loop playing, up to two changes
// queued, and three ways of changing loops (a blend from a snapshot of the
// pose, a cross-fade between loops of equal length, a change when the loop
// passes an exit frame). Frames are keys of the dolphin's sequence, speeds
// keys per 1/30 s.
#include <algorithm>
#include <cmath>

#include "GAME/player/ctrl.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"

namespace {
// Loops that begin here cross-fade into each other.
bool InFadeSet(int32_t first) { return first == 6 || first == 38 || first == 70; }
// The loop that turns on the spot.
constexpr int32_t kTurnLoop = 134;
float FadeRate(int32_t from, int32_t to) { return from == 70 && to == 38 ? 0.03f : 0.08f; }
}  // namespace

float DolphCtrl::AnimRate() const {
  bool autoRun = (m_flags & DF_AUTOMOVE) && m_am_charge_cnt == 0;
  return autoRun || (m_nState == DS_SWIM && m_ExtraStrength == 0) ? 0.75f : 1.0f;
}

void DolphCtrl::AnimTurnScale(int apply) {
  if (!apply) return;
  float t = std::max({std::fabs(m_rSideTurn), std::fabs(m_rVertTurn), std::fabs(m_rBackBoneTurn)});
  if (t < 1) m_pSkel->Ease(t);
}

namespace {
// A change slot: how the loop is reached (-1 nothing queued, -2 a blend,
// -3 a cross-fade, else an exit frame), the frame aimed at, the loop and
// its speed.
struct Slot {
  int32_t &how, &start, &first, &last;
  float &speed;
  void Fill(int32_t h, int32_t s, int32_t f, int32_t l, float sp) {
    how = h;
    start = s;
    first = f;
    last = l;
    speed = sp;
  }
};
Slot NextSlot(DolphCtrl &c) { return {c.m_neFrame, c.m_nsFrame, c.m_nf2Frame, c.m_nl2Frame, c.m_rs2Frame}; }
Slot SecondSlot(DolphCtrl &c) { return {c.m_ne2Frame, c.m_ns2Frame, c.m_nf3Frame, c.m_nl3Frame, c.m_rs3Frame}; }
}  // namespace

void DolphCtrl::AnimNow(int32_t start, int32_t first, int32_t last, float speed) {
  bool playing = m_nAnimState == 0;
  // The loop the request is compared with: the one playing, or the next.
  int32_t nf = playing ? m_nfFrame : m_nf2Frame, nl = playing ? m_nlFrame : m_nl2Frame;
  if (playing && first == nf && last == nl) {
    m_rsFrame = speed;
    return;
  }
  if (m_nAnimState == 2 && first == nf && last == nl) {
    m_rs2Frame = speed;
    return;
  }
  bool fade = InFadeSet(nf) && InFadeSet(first) && nf != first;
  (playing ? NextSlot(*this) : SecondSlot(*this)).Fill(fade ? -3 : -2, start, first, last, speed);
  if (fade) (playing ? m_rmFrame : m_rm2Frame) = FadeRate(nf, first);
}

void DolphCtrl::AnimChange(int32_t exit, int32_t start, int32_t first, int32_t last, float speed) {
  bool playing = m_nAnimState == 0;
  if (first == (playing ? m_nfFrame : m_nf2Frame) && last == (playing ? m_nlFrame : m_nl2Frame)) {
    (playing ? m_rsFrame : m_rs2Frame) = speed;
    return;
  }
  (playing ? NextSlot(*this) : SecondSlot(*this)).Fill(exit, start, first, last, speed);
}

void DolphCtrl::AnimSlip(int32_t first, int32_t last, float speed, float rate) {
  if (m_nAnimState == 0 && m_neFrame != -2) {
    NextSlot(*this).Fill(-3, m_nsFrame, first, last, speed);
    m_rmFrame = rate;
    return;
  }
  SecondSlot(*this).Fill(-3, m_ns2Frame, first, last, speed);
  m_rm2Frame = rate;
}

float &DolphCtrl::AnimSpeed() {
  if (m_neFrame == -1) return m_rsFrame;
  if (m_ne2Frame == -1) return m_rs2Frame;
  return m_rs3Frame;
}

namespace {
// The second slot becomes the next change.
void ShiftUp(DolphCtrl &c) {
  NextSlot(c).Fill(c.m_ne2Frame, c.m_ns2Frame, c.m_nf3Frame, c.m_nl3Frame, c.m_rs3Frame);
  c.m_rmFrame = c.m_rm2Frame;
  c.m_ne2Frame = -1;
}
}  // namespace

void DolphCtrl::AnimNext() {
  m_nfFrame = m_nf2Frame;
  m_nlFrame = m_nl2Frame;
  m_rsFrame = m_rs2Frame;
  m_nAnimState = 0;
  if (m_ne2Frame == -1)
    m_neFrame = -1;
  else
    ShiftUp(*this);
}

void DolphCtrl::AnimCalcSpeed() {
  float d = m_pSkel->GetDistSS(m_nsFrame);
  float prev = m_rmd;
  m_rmd = d;
  if (d == 0) {
    m_rmFrame = 1;
    m_rmaFrame = 0;
  } else {
    float s;
    if (m_nAnimState == 1) {
      s = prev * m_rmFrame;
    } else {
      int32_t k = (int32_t)m_rFrame;
      int32_t before = k - 1 < m_nfFrame ? m_nlFrame : k - 1;
      s = m_pSkel->GetDist(k, before) * m_rsFrame;
    }
    int32_t after = m_nsFrame + 1 > m_nl2Frame ? m_nf2Frame : m_nsFrame + 1;
    float e = m_pSkel->GetDist(m_nsFrame, after) * m_rs2Frame;
    s /= d;
    e /= d;
    m_rmFrame = s;
    m_rmaFrame = (e - s) * (s + e) / 2;
  }
  m_rFrame = 0;
}

// The completion test of a blend: it ends when this call's progress
// reaches 1, and play goes on in the new loop by the part left over.
void DolphCtrl::AnimBlendEnd(float rate) {
  float s = rate * m_rmFrame * vkActDTimeDiff;
  if (m_rFrame + s < 1) return;
  m_pSkel->m_npKey2 = m_nsFrame;
  m_pSkel->m_rpFract = m_rFrame;
  if (m_rs2Frame > 0.02f && m_rmFrame > 0)
    m_rFrame = (float)m_nsFrame + (m_rFrame + s - 1) * m_rs2Frame / m_rmFrame;
  else
    m_rFrame = (float)m_nsFrame;
  AnimNext();
}

void DolphCtrl::AnimStartChange(float rate) {
  if (m_nf2Frame == m_nfFrame && m_nl2Frame == m_nlFrame) {
    m_rsFrame = m_rs2Frame;
    if (m_ne2Frame == -1)
      m_neFrame = -1;
    else
      ShiftUp(*this);
    return;
  }
  if (m_neFrame == -2) {
    m_pSkel->SnapShot();
    AnimCalcSpeed();
    m_nAnimState = 1;
    AnimBlendEnd(rate);
    return;
  }
  m_nAnimState = 2;
  m_rmaFrame = 0;
}

void DolphCtrl::Anim() {
  if (!m_pSkel) return;
  m_pSkel->m_vTrans = VKVect{};
  float rate = AnimRate();
  float dt = vkActDTimeDiff;
  if (m_nAnimState == 0) {
    if (m_nfFrame == m_nlFrame) {
      m_pSkel->SetKey(m_nfFrame);
    } else {
      m_rFrame += rate * m_rsFrame * dt;
      if (m_rFrame >= (float)m_nlFrame + 1) m_rFrame -= (float)(m_nlFrame - m_nfFrame + 1);
      m_pSkel->InterpolateTime(m_nfFrame, m_nlFrame, m_rFrame);
    }
    AnimTurnScale(m_nfFrame == kTurnLoop);
    if (m_neFrame == -1) return;
    bool start = m_neFrame == -2 || m_neFrame == -3;
    if (!start) {
      float e = (float)m_neFrame, len = (float)(m_nlFrame - m_nfFrame + 1);
      float end = m_rFrame + m_rsFrame;
      start = m_rsFrame < 0.02f || (e > m_rFrame && e <= end) || (e + len > m_rFrame && e + len < end);
    }
    if (start) AnimStartChange(rate);
    return;
  }
  if (m_nAnimState == 1) {
    if (m_rmFrame < 0.02f) m_rmFrame = 0.1f;
    m_rFrame += rate * m_rmFrame * dt;
    m_rmFrame += m_rmaFrame;
    int32_t aim = m_nsFrame;
    if (m_nf2Frame == 6 && m_rs2Frame >= 2 * m_rMobility) aim += 32;
    m_pSkel->InterpolateSS(aim, m_rFrame);
    AnimTurnScale(m_nf2Frame == kTurnLoop);
    if (m_ne2Frame == -2) {
      if (m_nf3Frame == m_nf2Frame && m_nl3Frame == m_nl2Frame) {
        if (m_rs2Frame != 0) {
          m_rmaFrame *= m_rs3Frame / m_rs2Frame;
          m_rmFrame *= m_rs3Frame / m_rs2Frame;
        }
        m_rs2Frame = m_rs3Frame;
        m_ne2Frame = -1;
      } else {
        m_pSkel->SnapShot();
        ShiftUp(*this);
        AnimCalcSpeed();
      }
    }
    AnimBlendEnd(rate);
    return;
  }
  if (m_nAnimState == 2) {
    float mix = m_rmaFrame;
    m_rFrame += ((1 - mix) * m_rsFrame + mix * m_rs2Frame) * rate * dt;
    if (m_rFrame >= (float)m_nlFrame + 1) m_rFrame -= (float)(m_nlFrame - m_nfFrame + 1);
    int32_t offset = m_nf2Frame - m_nfFrame;
    int32_t key = m_pSkel->m_npKey2;
    float fract = m_pSkel->m_rpFract;
    m_pSkel->m_npKey2 = key + offset;
    m_pSkel->InterpolateTime(m_nf2Frame, m_nl2Frame, m_rFrame + (float)offset);
    m_pSkel->SnapShot();
    VKVect next = m_pSkel->m_vTrans;
    m_pSkel->m_npKey2 = key;
    m_pSkel->m_rpFract = fract;
    m_pSkel->InterpolateTime(m_nfFrame, m_nlFrame, m_rFrame);
    m_pSkel->InterpolateSS(mix);
    m_pSkel->m_vTrans = m_pSkel->m_vTrans * (1 - mix) + next * mix;
    m_rmaFrame = mix + m_rmFrame;
    if (m_ne2Frame == -2) {
      m_pSkel->SnapShot();
      ShiftUp(*this);
      AnimCalcSpeed();
      m_nAnimState = 1;
      AnimBlendEnd(rate);
    } else if (m_rmaFrame >= 1) {
      AnimNext();
      m_pSkel->m_npKey2 += offset;
      m_rFrame += (float)offset;
    }
  }
}
