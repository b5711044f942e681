// The bubble splash.
#include "GAME/fx/qvbubblesplash.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/fx/qvbubble.h"
#include "VK/vkgame.h"

// Creates bubble bursts where a brick dives through the water surface, and steers each burst while
// it runs. An act watches its owner's height in three states: under water, above it, and splash
// running. Going in from above kills any earlier splash and makes a new bubble system as a child
// of the owner. Each later frame the act reshapes that system's spawn disc from the owner's last
// movement and renews its emission, until the decaying rate runs low or the owner comes out again.
VKBrick *QVMakeBubbleSplash(VKBrick *parent, int material, int wave, float rate, int maxbubbles, float size,
                            float workingdist, float boundingrad, VKVect &pos, VKVect &prev) {
  auto *s = new QVBubble2000;
  if (parent) parent->AddChildLast(s);
  s->mtx.m_Value.MakeIdentity();
  s->InvalidatePos(0);
  s->m_materialid.m_ID.Change(material);
  s->m_materialidwave.m_ID.Change(wave);
  s->m_gentype = 6;
  // Rate 50, size 1 and a movement of 0.2 start at 10 bubbles per frame; without movement the rate
  // is zero.
  s->m_rate = rate * size * (pos - prev).GetLength();
  s->m_ratemul = 0.8f;
  s->m_maxbubbles = maxbubbles;
  s->m_slowdown = 0.9f;
  s->m_gravity = 0.01f;
  s->m_sizernd = 0.13f;
  s->m_sizeforcemul = 8.0f;
  s->m_followmul = 0.25f;
  s->m_wavefade = 0.125f;
  s->m_turbulencernd = 0.005f;
  s->m_workingdist = workingdist;
  s->m_boundingrad = boundingrad;
  s->Init(nullptr);
  // Must follow Init, which overwrites m_oldpos; the first frame then sees the owner's real
  // movement.
  s->m_oldpos = prev;
  // Resident and nothing else, but its world matrix still to be made.
  s->m_nFlags = VKF_RESIDENT;
  s->InvalidatePos(0);
  s->AddToList(VKBase::m_nStaticObjNum);
  s->Activate();
  return s;
}

QVBubbleSplashActFactory QVBubbleSplashActFactoryInstance("QVBubbleSplashAct");
VK_REGISTER_FIELDS(QVBubbleSplashAct, QV_BUBBLESPLASH_FIELDS)

#define QV_BUBBLESPLASH_DEFAULT(Kind, name, value) QVInstanceDefault(name, value);
QVBubbleSplashAct::QVBubbleSplashAct() { QV_BUBBLESPLASH_FIELDS(QV_BUBBLESPLASH_DEFAULT) }
QVBubbleSplashActProps::QVBubbleSplashActProps() { QV_BUBBLESPLASH_FIELDS(QV_BUBBLESPLASH_DEFAULT) }
#undef QV_BUBBLESPLASH_DEFAULT

QVBubbleSplashAct::~QVBubbleSplashAct() {
  m_materialid.m_ID.Change(0);
  m_materialidwave.m_ID.Change(0);
}

VKActFactory *QVBubbleSplashAct::GetActFactory() { return &QVBubbleSplashActFactoryInstance; }
VKActFactory *QVBubbleSplashAct::Factory() { return &QVBubbleSplashActFactoryInstance; }

void QVBubbleSplashAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o) return;
  VKVect P = o->GetAbsMatrix().t;
  const float wl = QVWaterLevel(P);
  VKSphere sphere;
  o->GetBoundingSphere(sphere);
  // A sphere of radius 2 with the default factors gives size 1.
  m_size = sphere.r * 0.5f * m_sizemul + m_sizeadd;
  m_vPrev = P;
  // An owner that starts under water has to surface before it can cause a splash.
  m_state = P.y < wl ? 0 : 1;
}

void QVBubbleSplashAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o) return;
  const VKMatrix &W = o->GetAbsMatrix();
  VKVect P = W.t;
  const float wl = QVWaterLevel(P);
  if (m_state == 0) {
    if (P.y >= wl) m_state = 1;
  } else if (m_state == 1 && P.y <= wl) {
    // The owner has gone in: a new splash in place of any older one.
    m_death.Kill();
    VKBrick *s = QVMakeBubbleSplash(o, m_materialid.GetID(), m_materialidwave.GetID(), m_rate, m_maxbubbles,
                                    m_size, m_workingdist, m_boundingrad, P, m_vPrev);
    m_death.Init(s);
    m_state = 2;
  }
  // A separate test, so a splash made just above is shaped in the same frame.
  if (m_state == 2) {
    auto *S = static_cast<QVBubble2000 *>(m_death.Live(QVBubble2000FactoryInstance.m_nType));
    if (!S) {
      m_state = 0;
    } else if (S->m_actrate <= 0.25f) {
      S->m_die = 1;
      m_state = 0;
    } else {
      // The spawn disc across the owner's last movement, reversed.
      VKVect d = m_vPrev - P;
      const float L = d.GetLength();
      VKVect z, x, y;
      // The splash is the owner's child, so the direction is needed in the owner's axes.
      W.TransposedTrf(d, z);
      z.Normalize();
      // Swapping components gives a helper direction; the two cross products then make x and y
      // perpendicular to z, the line of motion.
      x = VKVect{z.y, z.z, z.x, 0};
      y.CrossProduct(z, x);
      x.CrossProduct(y, z);
      VKMatrix &M = S->mtx.m_Value;
      M.MakeIdentity();
      M.vx = VKVect{x.x, x.y, x.z, 0};
      M.vy = VKVect{y.x, y.y, y.z, 0};
      M.vz = VKVect{z.x, z.y, z.z, 0};
      S->InvalidatePos(0);
      float px = (L + 1.0f) * m_size;
      if (m_dirsizemul != 0.0f) {
        d.Normalize();
        const float k = d * W.vz;
        // Movement across the owner's z axis (k = 0) adds all of m_dirsizemul, movement along it
        // (k = 1 or -1) none.
        px += (1.0f - k * k) * m_dirsizemul;
      }
      S->m_pxrnd = px;
      S->m_pyrnd = L;
      S->m_pzrnd = -0.5f * L;
      S->m_centerforce = 0.02f * L;
      // Keeps the period open one frame ahead; emission lapses once the act stops renewing it.
      S->m_durationad = (uint32_t)TRExecFrame() + 1;
      if (wl < P.y) {
        S->m_die = 1;
        m_state = 1;
      }
    }
  }
  m_vPrev = P;
}
