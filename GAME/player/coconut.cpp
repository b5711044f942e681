// The coconut of the water-volleyball mini-game.
#include "GAME/player/coconut.h"

#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/vkcounter.h"
#include "VK/vkgame.h"
#include "VK/vksstor.h"

// Flies the ball back and forth between the two halves of a court and scores where it comes down.
// OnActivate has to run first: it turns the template's net line into the centres and axes HitP
// works with, and looks up the ball and counter bricks. Hit chooses a landing point and start
// velocity, then Execute advances that flight one frame per call until it reaches the water. Both
// share m_nSteps, the frames left, from which Hit works out the next arc.
TRCoconutFactory TRCoconutFactoryInstance("TRCoconut", TRActor::Factory);

VK_REGISTER_TEMPLATE_FIELDS(TRCoconut, TR_COCONUT_FIELDS)

VKActFactory *TRCoconut::GetActFactory() { return &TRCoconutFactoryInstance; }

namespace {

const TRCoconutProps &Props(const TRCoconut *c) { return VKTemplateOf<TRCoconutProps>(c, TRCoconutFactoryInstance); }

// Identity turned about Z by r1 * scale - offset, then about X by
// r2 * scale - offset (two fresh draws).
void Wobble(VKMatrix &m, float scale, float offset) {
  m.MakeIdentity();
  m.ZRot(TRRandFrac() * scale - offset);
  m.XRot(TRRandFrac() * scale - offset);
}

}  // namespace

TRCoconut::TRCoconut() { m_mRot.MakeIdentity(); }

TRCoconut::~TRCoconut() { delete[] m_SaveString; }

void TRCoconut::OnActivate() {
  const TRCoconutProps &t = Props(this);
  // Frees the copy of an earlier activation. With an empty key the pointer stays null, and Execute
  // then skips the backup on a win.
  delete[] m_SaveString;
  m_SaveString = nullptr;
  if (const char *key = t.m_SaveString.GetText(); *key) {
    m_SaveString = new char[std::strlen(key) + 1];
    std::strcpy(m_SaveString, key);
  }
  // The court. A net line of no length leaves both halves at its middle.
  VKVect d{t.m_rP1x - t.m_rP2x, 0.0f, t.m_rP1z - t.m_rP2z};
  VKVect n = d;
  n.Normalize();
  float midx = (t.m_rP1x + t.m_rP2x) * 0.5f, midz = (t.m_rP1z + t.m_rP2z) * 0.5f;
  m_vIK = VKVect{-n.z, 0.0f, n.x};
  float w = t.m_rPW;
  // Each centre lies m_rPW from the net and HitP adds up to m_rPW more. For P1 (4, 0), P2 (-4, 0)
  // and m_rPW 3, half 0 is centred on (0, 3) and its point (1, 1) is (4, 6).
  m_rHCx[0] = midx + m_vIK.x * w;
  m_rHCz[0] = midz + m_vIK.z * w;
  m_rHCx[1] = midx - m_vIK.x * w;
  m_rHCz[1] = midz - m_vIK.z * w;
  m_rHSx[0] = d.x * 0.5f;
  m_rHSz[0] = d.z * 0.5f;
  m_rHSx[1] = m_vIK.x * w;
  m_rHSz[1] = m_vIK.z * w;

  VKBrick *owner = GetOwner();
  VKBrick *ball = t.m_idCoconut != 0 ? TRBrickOf(t.m_idCoconut) : (owner ? owner->GetFirstChild() : nullptr);
  m_bCoco = VKHandleOf(ball);
  if (owner) m_p = owner->mtx.m_Value.t;
  m_nSteps = 0;
  m_mRot.MakeIdentity();
  m_mRot.ZRot(TRRandFrac() * 0.1f - 0.05f);
  m_iGST = 0;
  VKBrick *counter = TRBrickOf(t.m_idCounter, VKCounter::Factory()->m_nType);
  m_pRCnt = VKHandleOf(counter);
  // The score is not reset here, so it carries over a reactivation.
  if (counter) static_cast<VKCounter *>(counter)->m_nValue = (float)m_iResult;
  // Five returns in ten, so HitLH starts at 0.5.
  for (int i = 0; i < kHistory; i++) m_iPH[i] = i % 2;
}

void TRCoconut::HitP(VKVect &out, float a, float b, int half) {
  out.x = m_rHCx[half] + a * m_rHSx[0] + b * m_rHSx[1];
  out.y = Props(this).m_rWLy;
  out.z = m_rHCz[half] + a * m_rHSz[0] + b * m_rHSz[1];
}

float TRCoconut::HitLH() {
  int returns = 0;
  for (int i = 0; i < kHistory; i++)
    if (m_iPH[i] == 1) returns++;
  if (returns < 5) returns = 5;
  if (returns > 9) returns = 9;
  return (float)returns / 10.0f;
}

void TRCoconut::Hit(float a, float b) {
  const TRCoconutProps &t = Props(this);
  int32_t s = m_nSteps;
  // Only a ball caught while flying to half 1 is a return; a serve from rest adds no entry.
  if (m_bTH && m_bIM) {
    m_iPH[m_iPHP] = 1;
    m_iPHP = (m_iPHP + 1) % kHistory;
  }
  m_bTH = !m_bTH;
  HitP(m_d, a, b, m_bTH);
  // With m_nTime 100, a serve from rest (s = 0) takes 201 frames and rises at 100 * m_rGravi. A
  // hit with 10 frames left takes 191 and rises at 90 * m_rGravi, which again ends at water
  // height.
  m_nSteps = 2 * t.m_nTime - (s - 1);
  // A flight takes at least one frame (a return in the very frame of a
  // serve would otherwise divide by zero).
  if (m_nSteps < 1) m_nSteps = 1;
  m_v = (m_d - m_p) * (1.0f / (float)m_nSteps);
  m_v.y = (float)(t.m_nTime - s) * t.m_rGravi;
  m_hd = m_p;
  VKVect v = m_v;
  // Must step in the same order as Execute, position before velocity, or the prediction drifts off
  // the real arc.
  for (int i = 0; i < m_nSteps - t.m_nHitAt; i++) {
    m_hd += v;
    v.y -= t.m_rGravi;
  }
  Wobble(m_mRot, 0.1f, 0.05f);
  m_bIM = 1;
  TRPlaySound(t.m_idHitSound, 0);
}

void TRCoconut::Execute() {
  const TRCoconutProps &t = Props(this);
  VKBrick *owner = GetOwner();
  auto *ball = static_cast<VKBrick *>(VKHandleGet(m_bCoco));
  if (ball && ball->GetMainType() != VK_MAINTYPE_BRICK) ball = nullptr;
  if (m_bIM) {
    m_p += m_v;
    m_v.y -= t.m_rGravi;
    // The margin absorbs rounding, which could otherwise delay the landing by a frame.
    if (m_p.y < t.m_rWLy + 0.01f) {
      m_p.y = t.m_rWLy;
      if (m_iGST) {
        VKVect at = owner ? owner->mtx.m_Value.t : VKVect{};
        VKVect down{0.0f, -1.0f, 0.0f};
        GlobalMakeSplash(TRBrickOf(t.m_idSplashRoot), VKVect{at.x, 0.0f, at.z}, down, down, VKVect{}, 0.52f,
                         VKVect{}, 0.52f);
        TRPlaySound(t.m_idPlaccsSound, 0);
        if (m_bTH) {
          if (m_iResult > 0) m_iResult--;
          m_iPH[m_iPHP] = 0;
          m_iPHP = (m_iPHP + 1) % kHistory;
        } else if (++m_iResult >= t.m_iGoal) {
          m_iResult = 0;
          if (m_SaveString) {
            const char one = '1';
            vkStorage.Backup(m_SaveString, 2, 1, &one);
          }
          m_iGST = 0;
          VKRequest(t.m_idGoalAct, 1, 1);
        }
      }
      auto *counter = static_cast<VKCounter *>(VKHandleGet(m_pRCnt));
      if (counter && counter->GetMainType() == VK_MAINTYPE_BRICK) counter->m_nValue = (float)m_iResult;
      m_bIM = 0;
    }
    if (owner) {
      owner->mtx.m_Value.t = VKVect{m_p.x, t.m_rWLy, m_p.z};
    }
    if (ball) {
      ball->mtx.m_Value.t = VKVect{0.0f, m_p.y, 0.0f};
    }
    // Also runs on the landing frame, bringing a full flight to 0 for the next serve.
    m_nSteps--;
  } else {
    Wobble(m_mRot, 0.05f, 0.02f);
  }
  if (ball) {
    VKMatrix &m = ball->mtx.m_Value;
    // The spin accumulates in the ball's matrix: constant during a flight, redrawn every frame at
    // rest.
    m.Multiply3x3(m, m_mRot);
    ball->InvalidatePos(0);
  }
  if (owner) owner->InvalidatePos(0);
}
