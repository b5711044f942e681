// The air-hammer machine and the spinning crystal.
#include "GAME/devices/jqlegkal.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/fx/qvmodel.h"
#include "PS2/ps2timer.h"
#include "VK/vkgame.h"
#include "VK/vksfx.h"

// Runs a machine of moving parts from three coupled state machines, and tumbles a crystal. Each
// Execute advances a clock, turns it into phases, lets Hammers, Drive and Emptying change the
// shared state, and then has Pose write the matrices. Drive starts the hammers near the end of a
// slow-down, Hammers restarts the spin while they rise, and Emptying waits until they rest before
// it tips the platforms. OnActivate must come first, as it saves the base poses that Pose builds
// on.
JQLegKalapacsActFactory JQLegKalapacsActFactoryInstance("JQLegKalapacsAct");
KZCristalActFactory KZCristalActFactoryInstance("KZCristalAct");

VK_REGISTER_TEMPLATE_FIELDS(JQLegKalapacsAct, JQ_LEGKALAPACS_FIELDS)
VK_PROP_TEMPLATE(KZCristalAct, VKPropID, cristalid)

JQLegKalapacsActProps::JQLegKalapacsActProps() {
  JQ_LEGKALAPACS_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQLegKalapacsAct::GetActFactory() { return &JQLegKalapacsActFactoryInstance; }
VKActFactory *JQLegKalapacsAct::Factory() { return &JQLegKalapacsActFactoryInstance; }
VKActFactory *KZCristalAct::GetActFactory() { return &KZCristalActFactoryInstance; }
VKActFactory *KZCristalAct::Factory() { return &KZCristalActFactoryInstance; }

// One clock for the whole class: Execute adds kStep and takes the difference to the act's own
// prevtime, and OnActivate sets the clock back to 0.
float JQLegKalapacsAct::legkaltimer = 0.0f;

namespace {

constexpr float kStep = 33.3333f;           // the clock's advance per execution, ms
constexpr float kFloorMax = 0.010472f;      // pi / 300
constexpr float kFloorStop = 0.00010472f;   // pi / 30000
constexpr float kFloorStep = 0.000392699f;  // pi / 8000
constexpr float kSpoke = 35.6056f;          // the platforms' ring while the floor poses them
constexpr float kRing = 27.5f;              // the ring of the activation
constexpr float kSixth = VK_PI / 3.0f;

const JQLegKalapacsActProps &Tpl(const JQLegKalapacsAct *a) {
  return VKTemplateOf<JQLegKalapacsActProps>(a, JQLegKalapacsActFactoryInstance);
}

// A platform's matrix: `base` moved in by `radius`, turned by -theta about
// its own y, tilted by `tilt` about its own z, and moved out along `spoke`.
void Spoke(VKMatrix &m, float radius, float theta, float tilt, const VKVect &spoke) {
  m.TransR(VKVect{-radius, 0, 0, 0});
  m.YRot(-theta);
  m.ZRot(tilt);
  m.TransR(spoke);
}

void SetLocal(VKBrick *b, const VKMatrix &m) {
  b->mtx.m_Value = m;
  b->InvalidatePos(0);
}

}  // namespace

void JQLegKalapacsAct::Play(int slot, int loop) {
  if (VKSound *s = m_sfx[slot]) s->PlaySound(loop);
}

void JQLegKalapacsAct::OnActivate() {
  const JQLegKalapacsActProps &t = Tpl(this);
  const int32_t ids[kSaved] = {t.forgoid,     t.tilitoliid,  t.forgopadloid, t.kalapacs1id, t.kalapacs2id,
                               t.kalapacs3id, t.suly1id,     t.suly2id,      t.suly3id};
  for (int i = 0; i < kSaved; i++) m_parts[i] = TRBrickOf(ids[i]);
  const int32_t pads[6] = {t.forgopad1id, t.forgopad2id, t.forgopad3id,
                           t.forgopad4id, t.forgopad5id, t.forgopad6id};
  for (int i = 0; i < 6; i++) forgopadmodell[i] = TRBrickOf(pads[i]);
  legkaltimer = 0.0f;
  m_padanglemax = kFloorMax;
  prevtime = (float)VKTimer::GetTime();
  for (int i = 0; i < kSaved; i++) {
    m_save[i].MakeIdentity();
    if (VKBrick *b = m_parts[i]) m_save[i] = b->mtx.m_Value;
  }
  mytime = kalaptime = lassit = expn = 0.0f;
  count = 0;
  for (int i = 0; i < 3; i++) kalapacs[i] = suly[i] = 0.0f;
  kiurit = 0.0f;
  kiuritcount = 0;
  padangle = 0.0f;
  TRSetState(this, state, 1, "state");
  TRSetState(this, kalapstate, 0, "kalapstate");
  TRSetState(this, kiuritstate, 0, "kiuritstate");
  m_padanglestop = m_enable = 0;
  for (int i = 0; i < 6; i++) {
    VKBrick *b = forgopadmodell[i];
    if (!b) continue;
    const float theta = (float)i * kSixth;
    VKVect spoke{kRing, 0, 0, 0};
    spoke.RotY(theta);
    VKMatrix m = b->mtx.m_Value;
    Spoke(m, kRing, theta, 0.0f, spoke);
    SetLocal(b, m);
  }
  VKBrick *s = GetOwner() ? GetOwner()->GetFirstChild() : nullptr;
  for (VKHandleRef<VKSound> &slot : m_sfx) {
    // Slots fill in the order the search meets the sounds, moving past each one found, so that
    // order decides what a slot number plays. When no sound is left the remaining slots are null
    // and Play skips them.
    s = s ? static_cast<VKBrick *>(FindNext(s, VKSoundFactoryInstance.m_nType)) : nullptr;
    slot = static_cast<VKSound *>(s);
    if (s) s = s->GetNext();
  }
  m_kalapsfx = 0;
  // These four are divisors in Execute, so a zero in one of them idles the machine for this
  // activation.
  m_idle = t.forgotime == 0.0f || t.tilitolitime == 0.0f || t.kalapacstime == 0.0f || t.expfact == 0.0f;
  if (m_idle) TRTrace("JQLegKalapacsAct %d: a time of 0: idle", (int)m_nID);
}

void JQLegKalapacsAct::Hammers(float h) {
  switch (kalapstate) {
    case 1:
      for (float &w : suly) w = -1.0f;
      kalaptime = 0.0f;
      TRSetState(this, kalapstate, 2, "kalapstate");
      break;
    case 2: {
      // Hammer k starts at 2 k pi and is down half a pi later. With kalapacstime 8000 the hammers
      // land at about 500, 2500 and 4500 ms and stay down, and the phase ends past 6500 ms, before
      // h wraps.
      const float p = h * 8.0f * VK_PI;
      for (int k = 0; k < 3; k++) {
        const float start = (float)k * 2.0f * VK_PI;
        if (k != 0 && !(p > start)) continue;
        const float q = p - start;
        float depth;
        if (q < VK_HALF_PI) {
          depth = 1.0f - VKCos(q);
        } else {
          depth = 1.0f;
          if (!(m_kalapsfx & (1 << k))) {
            Play(4, 0);
            m_kalapsfx |= 1 << k;
          }
        }
        kalapacs[k] = depth < 0.0f ? 0.0f : depth;
      }
      if (p > 6.5f * VK_PI) {
        kalaptime = 0.0f;
        m_kalapsfx = 0;
        TRSetState(this, kalapstate, 3, "kalapstate");
      }
      break;
    }
    case 3: {
      if (state == 0) {
        count = 0;
        expn = lassit = 0.0f;
        TRSetState(this, state, 2, "state");
        Play(2, 1);
      }
      const float p = h * VK_PI;
      const float depth = p < VK_HALF_PI ? std::max(1.0f - VKSin(p), 0.0f) : 0.0f;
      for (float &d : kalapacs) d = depth;
      if (p > VK_HALF_PI) {
        count = 0;
        kalaptime = 0.0f;
        for (float &d : kalapacs) d = 0.0f;
        TRSetState(this, kalapstate, 0, "kalapstate");
      }
      break;
    }
    default:
      break;
  }
}

void JQLegKalapacsAct::Drive() {
  switch (state) {
    case 0:
      // Restarts the spin when no hammer cycle has done so, as happens once kiuritstate has left
      // 0.
      if (count > 199) {
        count = 0;
        expn = lassit = 0.0f;
        TRSetState(this, state, 2, "state");
      }
      break;
    case 1:
      count = 0;
      expn = lassit = 0.0f;
      TRSetState(this, state, 2, "state");
      break;
    case 2:
      if (expn < 1.0f) {
        lassit = expn;
        // padangle is the floor's turn per execution. If the state lasts long enough, 27 steps of
        // pi / 8000 pass the starting limit of pi / 300, and the next execution sets the limit
        // exactly.
        padangle = padangle < m_padanglemax ? padangle + kFloorStep : m_padanglemax;
      } else {
        count = 0;
        lassit = 1.0f;
        TRSetState(this, state, 3, "state");
      }
      break;
    case 3:
      if (count >= 100) {
        count = 0;
        expn = 0.0f;
        TRSetState(this, state, 4, "state");
        if (VKSound *s = m_sfx[2]) s->StopSound();
        Play(3, 0);
      }
      break;
    case 4:
      // The hammers start just before the slow-down ends. A kiuritstate other than 0 holds them
      // back, so that Emptying can find them at rest.
      if (kalapstate == 0 && expn > 0.85f) {
        kalaptime = 0.0f;
        if (kiuritstate == 0) TRSetState(this, kalapstate, 1, "kalapstate");
      }
      if (expn < 1.0f) {
        lassit = 1.0f - expn;
        padangle = padangle > 0.0f ? padangle - kFloorStep : 0.0f;
      } else {
        count = 0;
        lassit = 0.0f;
        TRSetState(this, state, 0, "state");
      }
      break;
    default:
      break;
  }
}

void JQLegKalapacsAct::Emptying() {
  switch (kiuritstate) {
    case 0:
      // Execute holds kiuritcount at 1500 while m_enable is 0, so after a disabled spell this
      // passes on the 102nd enabled execution.
      if (kiuritcount > 1600) TRSetState(this, kiuritstate, 1, "kiuritstate");
      break;
    case 1:
      if (kalapstate == 0) {
        TRSetState(this, kiuritstate, 2, "kiuritstate");
        Play(0, 0);
      }
      break;
    case 2:
      if (kiurit > 0.9f) {
        kiuritcount = 0;
        TRSetState(this, kiuritstate, 3, "kiuritstate");
      } else {
        kiurit += 0.01f;
      }
      break;
    default:
      break;
  }
}

void JQLegKalapacsAct::Pose(float slide, float turn) {
  const JQLegKalapacsActProps &t = Tpl(this);
  if (VKBrick *b = m_parts[FORGO]) {
    // Parts with a saved pose are rebuilt from it each time, so rounding does not build up, and a
    // move made elsewhere is overwritten.
    VKMatrix m = m_save[FORGO];
    m.YRot(VK_2PI * turn);
    SetLocal(b, m);
  }
  if (VKBrick *b = m_parts[TILITOLI]) {
    VKMatrix m = m_save[TILITOLI];
    m.TransR(VKVect{0, 0, VKSin(VK_2PI * slide) * t.tilitoliamp, 0});
    SetLocal(b, m);
  }
  for (int k = 0; k < 3; k++) {
    if (VKBrick *b = m_parts[KALAPACS1 + k]) {
      VKMatrix m = m_save[KALAPACS1 + k];
      m.TransR(VKVect{0, -kalapacs[k] * t.kalapacsamp, 0, 0});
      SetLocal(b, m);
    }
    if (VKBrick *b = m_parts[SULY1 + k]) {
      VKMatrix m = m_save[SULY1 + k];
      m.TransR(VKVect{0, -suly[k] * t.sulyamp, 0, 0});
      SetLocal(b, m);
    }
  }
  if (VKBrick *b = m_parts[PADLO]) {
    // The floor turns on from its present matrix instead of the saved one, because padangle is a
    // speed and not an angle.
    b->mtx.m_Value.YRot(-padangle);
    b->InvalidatePos(0);
  }
  if (!forgopadmodell[0]) return;
  VKVect spoke{kSpoke, 0, 0, 0};
  for (int i = 0; i < 6; i++) {
    if (VKBrick *b = forgopadmodell[i]) {
      VKMatrix m = m_save[PADLO];
      // The platforms start from the floor's saved pose, not its present one. kiurit stops just
      // past 0.9, a tilt of a little over 81 degrees.
      Spoke(m, kSpoke, (float)i * kSixth, -kiurit * VK_HALF_PI, spoke);
      SetLocal(b, m);
    }
    // Turned even when a platform is missing, so that the others keep their places on the ring.
    spoke.RotY(kSixth);
  }
}

void JQLegKalapacsAct::Execute() {
  if (m_idle) return;
  const JQLegKalapacsActProps &t = Tpl(this);
  // 1. Outside inputs.
  if (!m_enable) kiuritcount = 1500;
  if (m_padanglestop) {
    // A sixteenth comes off per execution: from pi / 300 the limit drops below kFloorStop after 72
    // executions, and the next one makes it 0. Drive applies the limit only in its state 2.
    if (m_padanglemax < kFloorStop)
      m_padanglemax = 0.0f;
    else
      m_padanglemax -= m_padanglemax / 16.0f;
  }
  // 2. Clock.
  legkaltimer += kStep;
  const float d = legkaltimer - prevtime;
  // lassit scales the time of the turning and sliding parts, so they change speed without a jump
  // in phase, while kalaptime runs at the full rate.
  mytime += d * lassit;
  kalaptime += d;
  prevtime = legkaltimer;
  // 3. Phases.
  const float slide = QVFrac(mytime / t.tilitolitime);
  const float turn = QVFrac(mytime / t.forgotime);
  const float h = QVFrac(kalaptime / t.kalapacstime);
  // 4. Easing.
  expn += (1.0f - expn) / t.expfact;
  if (expn + 0.1f >= 1.0f) expn = 1.0f;
  // 5. - 7. The three state machines.
  Hammers(h);
  Drive();
  Emptying();
  // 8. Counters.
  count++;
  if (m_enable || kiuritstate == 3) kiuritcount++;
  // 9. The parts.
  Pose(slide, turn);
}

// --- the spinning crystal ---------------------------------------------------------------

void KZCristalAct::OnActivate() {
  VKBrick *o = GetOwner();
  cristalmodel = o;
  if (!o) return;
  const float x = (float)VKNextRandom() * 20.0f / 32768.0f;
  const float y = (float)VKNextRandom() * 20.0f / 32768.0f;
  const float z = (float)VKNextRandom() * 20.0f / 32768.0f;
  o->mtx.m_Value.Trans(VKVect{x, y, z, 0});
  o->InvalidatePos(0);
}

void KZCristalAct::Execute() {
  VKBrick *b = cristalmodel;
  if (!b) return;
  // This is pi / 100 per execution, so alone it would take 200 executions for a full turn. The
  // smaller turn about Z that follows makes it a tumble.
  b->mtx.m_Value.YRot(0.0314159f);
  b->mtx.m_Value.ZRot(0.009434f);
  b->InvalidatePos(0);
}
