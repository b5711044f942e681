// The player's scene collision: once per frame the five body spheres on the
// skeleton are tested against what lies around them. Touched creatures are
// told, harmful prims hurt, air sources refill air, gifts are collected, the
// pectoral fins bend where they brush the scene, and the dolphin is pushed
// out of the static scene (group 9) in up to m_nExcStep passes; when the
// passes cannot free it, it goes back toward its pose of the last frame.
#include <algorithm>
#include <cmath>

#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/dclasses.h"
#include "GAME/fx/tremitter.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkmodel.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

namespace {

constexpr int32_t kCandidates = 0x85011b;  // sensor groups collected around the spheres
constexpr int32_t kTouch = 0x800000;
constexpr int32_t kDamage = 0x4000b, kDamageCommon = 0x40000;
constexpr int32_t kAir = 0x10000;
constexpr int32_t kGift = 0x10b, kGiftCommon = 0x100;
constexpr int32_t kScene = 9;
constexpr int32_t kQuery = VKCOLI_ALL | VKCOLI_WORLDPOS | VKCOLI_WORLDNORM;

// The flexibility of a brick's physic definition; 0 for a brick that names
// none.
float Flexibility(VKBrick *b) {
  VKModel *m = b && b->IsModel() ? static_cast<VKModel *>(b) : nullptr;
  if (!m || !m->m_PhysicDef) return 0;
  VKPhysicDefProps *d = m->GetPhysicDef();
  return d == &DefPhysicDef ? 0.0f : d->GetFlexibility();
}

// The game's physic definition of a brick, when it names one.
TRPhysicDefProps *GamePhysicDef(VKBrick *b) {
  VKModel *m = b && b->IsModel() ? static_cast<VKModel *>(b) : nullptr;
  if (!m || !m->m_PhysicDef) return nullptr;
  VKPhysicDefProps *d = m->GetPhysicDef();
  if (d == &DefPhysicDef || !VKObjWizard::IsDerivedFrom(d->m_nType, TRPhysicDefFactoryInstance.m_nType))
    return nullptr;
  return static_cast<TRPhysicDefProps *>(d);
}

// The pose of a matrix t of the way from a to b: rotation interpolated and
// normalised, position linear.
VKMatrix Between(const VKMatrix &a, const VKMatrix &b, float t) {
  VKQuaternion qa, qb, q;
  qa.FromMatrix(a);
  qb.FromMatrix(b);
  q.Interpolate(qa, qb, t);
  q.Normalize();
  VKMatrix m;
  m.MakeIdentity();
  q.ToMatrix(m, a.t + (b.t - a.t) * t);
  m.t.w = 1;
  return m;
}

}  // namespace

void DolphCtrl::SetLastColli(VKBrick *brick, VKPrim *prim, int32_t group) {
  m_LCBrick = VKHandleOf(brick);
  m_LCPrim = VKHandleOf(prim);
  m_LCGroup = group;
}

VKBrick *DolphCtrl::LastColliBrick() const {
  return VKHandleGetAs<VKBrick>(m_LCBrick, VKBrick::Factory()->m_nType);
}

VKPrim *DolphCtrl::LastColliPrim() const { return static_cast<VKPrim *>(VKHandleGet(m_LCPrim)); }

bool DolphCtrl::SphereBox(VKBox &box) {
  bool any = false;
  for (int i = 0; i < 5; i++) {
    VKBrick *b = ColBrick(i);
    VKBox *pb = b ? b->GetPrimBound() : nullptr;
    if (!pb) continue;
    if (any)
      box.Union(*pb);
    else
      box = *pb;
    any = true;
  }
  return any;
}

void DolphCtrl::HitMe(VKVect r, VKVect f) {
  float l2 = r.GetLength2();
  if (l2 == 0) return;
  VKVect w = TRCross(r, f) * (1.0f / l2);
  const VKMatrix &m = GetOwner()->mtx.m_Value;
  float g = 0.3f;
  if (m_nState == DS_JUMP) {
    VKVect fn = f;
    fn.Normalize();
    g = std::fabs(fn * m.vz) * 0.2f + 0.01f;
  }
  float lim = std::fabs((float)prop->m_aHitMax);
  m_arx = std::clamp(m_arx + (w * m.vx) * g, -lim, lim);
  m_ary = std::clamp(m_ary + (w * m.vy) * g, -lim, lim);
}

void DolphCtrl::StaticExclude() {
  VKBrick *owner = GetOwner();
  TRActor *actor = Actor();
  if (!owner || !actor || !m_pSkel || !vkpGame || !vkpGame->GetRoot()) return;
  VKGame &game = *vkpGame;
  VKColiInfo &ci = *game.GetLastColiInfo();
  const bool air = m_nState == DS_JUMP;
  VKBrick *col[5];
  for (int i = 0; i < 5; i++) col[i] = ColBrick(i);

  // 1. Bones up to date; the previous-frame and local matrices kept.
  m_pSkel->SetMatrices();
  const VKMatrix savedOld = owner->GetOldMatrix();
  const VKMatrix savedLocal = owner->mtx.m_Value;
  VKMatrix sphereOld[5];
  VKVect sphereLocal[5];
  for (int i = 0; i < 5; i++)
    if (col[i]) {
      sphereOld[i] = col[i]->GetOldMatrix();
      sphereLocal[i] = col[i]->mtx.m_Value.t;
    }

  // 2. Sphere size.
  int32_t loop = m_nAnimState == 1 ? m_nf2Frame : m_nfFrame;
  if (loop == 197)
    SetValue(m_rMinification, 0.6f, 0.02f, 1);
  else if (air && m_StickInCnt > 30)
    SetValue(m_rMinification, 0.9f, 0.01f, 1);
  else
    SetValue(m_rMinification, 1.0f, 0.02f, 1);

  bool collided = false, stuck = false;
  float s = 0;
  VKBrick *candidates = nullptr;
  for (bool again = true; again;) {
    again = false;
    // 3. The spheres on their bones.
    for (int i = 0; i < 5; i++) {
      if (!col[i]) continue;
      PlaceColBrick(col[i], m_iCB[i], m_rCBz[i], 0);
      VKPrim *p = col[i]->GetFirstPrim();
      if ((i < 2 || air) && p && p->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType))
        static_cast<VKPrimSphere *>(p)->r = m_rMinification * m_rCBr[i];
    }
    owner->InvalidatePos(0);

    // 4. The candidates around the spheres.
    VKBox box;
    candidates = nullptr;
    if (!m_ColliOff && SphereBox(box)) candidates = game.GetRoot()->SensorPrimsWithin(box, kCandidates, m_pSkel, nullptr);

    // 5. Touch: the first creature above the touched brick is told.
    if (candidates && game.CheckColliAttacking(m_pSkel, kTouch, candidates, kQuery)) {
      VKBrick *b = ci.sensor.brick ? ci.sensor.brick->GetParent() : nullptr;
      while (b && !b->IsDerivedFrom(TRActorFactoryInstance.m_nType)) b = b->GetParent();
      if (b) TellTouched(static_cast<TRActor *>(b), &ci);
    }

    // 6. Damage, not while charging.
    VKBrick *charge = ColBrick(5);
    bool charging = charge && (charge->m_nFlags & VKF_ACTIVE);
    if (!charging && candidates && game.CheckColliAttacking(m_pSkel, kDamage, candidates, kQuery) &&
        (ci.common_group & kDamageCommon)) {
      VKPrim *p = ci.sensor.prim;
      if (p && p->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType)) {
        float d = static_cast<VKPrimSphere *>(p)->damage;
        if (d < 0)
          Hurt(actor, -d * vkActFrameTime, 1);
        else if (d > 0)
          Hurt(actor, d, 0);
      } else {
        Hurt(actor, 1, 0);
      }
      if (prop->m_bSS) {
        VKVect d = m_pSkel->GetAbsMatrix().t - candidates->GetAbsMatrix().t;
        d = TRPoint(d);
        d.Normalize();
        m_v = d * 0.1f;
        if (m_Immunity == 0) m_Immunity = 60;
      }
    }

    // 7. Air.
    if (candidates && game.CheckColliAttacking(m_pSkel, kAir, candidates, kQuery))
      AirIncrease(actor, 4 * vkActDTimeDiff, 0);

    // 8. Gift.
    if (candidates && game.CheckColliAttacking(m_pSkel, kGift, candidates, kQuery) &&
        (ci.common_group & kGiftCommon) && ci.sensor.brick)
      GiftTouched(ci.sensor.brick, charging ? 7 : 6);

    // 9. Fin feelers.
    const VKMatrix &sk = m_pSkel->GetAbsMatrix();
    VKVect p[4];
    for (int i = 0; i < 4; i++) sk.Trf(BonePos(m_iFSB[i]), p[i]);
    auto feel = [&](const VKVect &a, const VKVect &b, float &bend) {
      bool hit = !m_ColliOff && candidates && game.CheckLineAttacking(a, b, kScene, nullptr, candidates, kQuery);
      if (!hit) {
        SetValue(bend, 0, 0.05f, 1);
        return;
      }
      VKVect n = TRPoint(ci.sensor.cnorm);
      VKVect c = TRCross(n, TRCross(n, TRPoint(p[1] - p[3])));
      SetValue(bend, c * (b - a) > 0 ? 1.0f : -1.0f, 0.25f, 1);
    };
    feel(p[0], p[1], m_rCFSl);
    feel(p[2], p[3], m_rCFSr);

    // 10. Pushes out of the static scene.
    m_LastCollis = 0;
    SetLastColli(nullptr, nullptr, 0);
    s = 0;
    while (candidates && game.CheckColliAttacking(m_pSkel, kScene, candidates, kQuery)) {
      if (air && m_LastCollis == 0) m_arx = m_ary = 0;
      if (m_nState == DS_SROLL) {
        AbortSRoll(owner);
        again = true;
        break;
      }
      collided = true;
      if (m_LastCollis >= prop->m_nExcStep) {
        stuck = true;
        break;
      }
      VKBrick *hit = ci.attack.brick;
      SetLastColli(ci.sensor.brick, ci.sensor.prim, ci.common_group);
      float t = ci.time * 0.99f;
      VKVect n = TRPoint(ci.sensor.cnorm);
      float k = air ? 0.4f : 0.1f;
      float flex = Flexibility(ci.sensor.brick);
      // The previous-frame matrices moved to the moment of contact.
      VKMatrix now = owner->GetAbsMatrix();
      VKMatrix before = Between(owner->GetOldMatrix(), now, t);
      owner->SetOldMatrix(&before);
      for (VKBrick *c : col) {
        if (!c) continue;
        VKMatrix cnow = c->GetAbsMatrix(), cold = c->GetOldMatrix();
        VKMatrix m = before;
        m.t = cold.t + (cnow.t - cold.t) * t;
        m.t.w = 1;
        c->SetOldMatrix(&m);
      }
      VKVect V = hit ? TRPoint(hit->GetOldMatrix().t - hit->GetAbsMatrix().t) : VKVect{};
      VKVect Vn = n * (V * n), Vt = V - Vn;
      s = std::max(s, -(m_v * n));
      if (!prop->m_bSS)
        HitMe(TRPoint(ci.attack.rori - ci.attack.cpos), (Vn * flex + Vt * k) * vkActDRateDiff);
      VKVect P = Vt * k + Vn * (1 - t) + n * 0.01f + TRPoint(ci.sensor.cpos - ci.attack.cpos);
      if (TRPhysicDefProps *def = GamePhysicDef(ci.sensor.brick))
        if (def->m_Particle) TRColliParticle(ci.sensor.cpos, n, def, m_v.GetLength());
      if (air) {
        const VKMatrix &m = owner->mtx.m_Value;
        P += TRCross(n, TRPoint(m.vz)) * (m_aBackBoneSpin * 0.3f * vkActDTimeDiff);
        if (std::fabs(n * m.vx) < 0.75f) m_bUDWriggle = 0;
        if (std::fabs(n * m.vy) < 0.75f) m_bLRWriggle = 0;
      }
      VKVect &tr = owner->mtx.m_Value.t;
      tr.x += P.x;
      tr.y += P.y;
      tr.z += P.z;
      owner->InvalidatePos(0);
      m_LastCollis++;
    }
  }
  if (!stuck) m_StickInCnt = 0;

  // 11. Stuck: back toward the pose of the last frame.
  if (stuck) {
    m_StickInCnt++;
    VKMatrix old = savedOld;
    owner->SetOldMatrix(&old);
    owner->mtx.m_Value = savedLocal;
    for (int i = 0; i < 5; i++) {
      if (!col[i]) continue;
      col[i]->SetOldMatrix(&sphereOld[i]);
      col[i]->mtx.m_Value.t = sphereLocal[i];
      col[i]->InvalidatePos(0);
    }
    owner->InvalidatePos(0);
    for (int k = 0; k < 3 && game.CheckColliAttacking(m_pSkel, kScene, candidates, kQuery); k++) {
      float t = ci.time;
      if (k == 2 || t <= (float)k * 0.05f) {
        owner->mtx.m_Value = owner->GetOldMatrix();
        owner->InvalidatePos(0);
        break;
      }
      owner->mtx.m_Value = Between(owner->GetOldMatrix(), owner->mtx.m_Value, t * (1 - 0.5f * (float)k));
      owner->InvalidatePos(0);
    }
  }

  // 12. Scene contact out of the water hurts after a while.
  if (air && collided) {
    if (++m_CoastCollis >= 300) {
      Hurt(actor, 0.5f, 0);
      m_CoastCollis = 210;
    }
  } else if (!air) {
    m_CoastCollis = 0;
  }

  // 13. Sound, vibration and the loss of speed.
  if (collided) {
    if (m_SCSoundCnt == 0 && !air && s > 0.2f) {
      TRPlayStaticSound(prop->m_idsStatColli, 0, std::min(1000, (int)(s * 900)));
      m_SCSoundCnt = 15;
      Vibrate(10, 0, std::clamp((int)((s - 0.2f) * 300), 0, 255), 1, 5);
    }
    m_v *= prop->m_rExcVRatio;
  }

  // 14.
  if (collided)
    m_flags &= ~(uint64_t)DF_AIRSTEER;
  else
    m_flags |= DF_AIRSTEER;
  if (collided)
    GameTrace("player exclude pushes %d stuck %d sound %d s %.5f v %.6f %.6f %.6f", (int)m_LastCollis, (int)m_StickInCnt,
            (int)m_SCSoundCnt, (double)s, (double)m_v.x, (double)m_v.y, (double)m_v.z);
}

// The charge's target: the prim marked 0x80000 (and not 0x200000) whose
// centre lies 3 to 30 units from the nose and most nearly straight ahead,
// within 14 degrees; the first of equally aligned ones.
void DolphCtrl::SelectTarget(VKBrick *player) {
  m_idTarget = 0;
  if (!player || !vkpGame || !vkpGame->GetRoot()) return;
  const VKMatrix &m = player->mtx.m_Value;
  VKVect nose;
  m.Trf(BonePos(14), nose);
  nose = TRPoint(nose);
  VKVect forward = -TRPoint(m.vz);
  VKVect c = nose + forward * 30;
  VKBox box{c.x - 30, c.y - 30, c.z - 30, c.x + 30, c.y + 30, c.z + 30};
  float best = VKCos(0.2443461f);  // cos 14 degrees from the table
  for (VKBrick *b = vkpGame->GetRoot()->SensorPrimsWithin(box, 0x80000, nullptr, nullptr); b; b = b->GetChain()) {
    VKPrim *p = b->GetFirstPrim();
    if (!p && b->GetProps()) p = b->GetProps()->GetFirstPrim();
    for (; p; p = p->GetNext()) {
      if (!(p->m_SensorGroup & 0x80000) || (p->m_SensorGroup & 0x200000)) continue;
      VKVect local, world;
      p->GetCenter(local);
      b->GetAbsMatrix().Trf(local, world);
      VKVect d = TRPoint(world) - nose;
      float l = d.GetLength();
      if (!(l > 3 && l < 30)) continue;
      float a = (d * forward) / l;
      if (a > best) {
        best = a;
        m_idTarget = b->GetID();
        m_TargetSerial = b->GetSerialNum();
        m_TargetCenter = local;
      }
    }
  }
}

void DolphCtrl::GiftTouched(VKBrick *gift, int code) {
  if (gift && gift->IsDerivedFrom(TRGiftFactoryInstance.m_nType))
    static_cast<TRGift *>(gift)->OnDaroderHit(Actor(), code);
}

void DolphCtrl::TellTouched(TRActor *creature, VKColiInfo *ci) {
  if (!creature || !ci) return;
  TRSendCollision(creature, *ci);
}
