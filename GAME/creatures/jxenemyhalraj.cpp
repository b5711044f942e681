// The fish school that flees and can be eaten.
#include "GAME/creatures/jxenemyhalraj.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/creatures/jxworm.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksfx.h"
#include "VK/vksound.h"
#include "VK/vkskel.h"

// Moves a school of fish as plain matrices and draws one shared model once per matrix. OnActivate
// sizes four parallel arrays indexed by fish; Execute steers the leader first, because the
// followers aim at slots carried by its new matrix, and ends with Eat. An empty mmtx marks a
// school that is not running: OnActivate clears it before it can refuse, and Execute, PutLeader
// and OnRender then do nothing. Fish positions stay in the owner's frame, so distances to the
// player and to feared bricks are taken only after the owner's absolute matrix has been applied.
JXHalRajFactory JXHalRajFactoryInstance("JXHalRaj", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JXHalRaj, JX_HALRAJ_FIELDS)

JXHalRajProps::JXHalRajProps() { JX_HALRAJ_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXHalRaj::GetActFactory() { return &JXHalRajFactoryInstance; }
VKActFactory *JXHalRaj::Factory() { return &JXHalRajFactoryInstance; }

namespace {

// The player's mouth: a bone of its skeleton model.
constexpr int32_t kMouthBone = 14;
// Frames of the carry counter a fish spends in the player's mouth.
constexpr int32_t kCarryFrames = 100;
// The range of the eating sound.
constexpr float kEatRange = 100000.0f;

const JXHalRajProps &Tpl(const JXHalRaj *act) { return VKTemplateOf<JXHalRajProps>(act, JXHalRajFactoryInstance); }

VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

// A random heading in the horizontal square of half side 10.
VKVect RandomHeading() {
  const float x = TRRandFrac() * 20.0f - 10.0f;
  const float z = TRRandFrac() * 20.0f - 10.0f;
  return VKVect{x, 0, z, 0};
}

// "ccount" + r mod "ccountrnd" (one draw; no addition for 0).
int32_t Period(const JXHalRajProps &t) {
  const int32_t r = VKNextRandom();
  // With the defaults 30 and 30, a draw of 47 gives 30 + 17 = 47 frames. The test keeps a zero
  // "ccountrnd" out of the modulo.
  return (int32_t)t.ccount + (t.ccountrnd != 0 ? r % (int32_t)t.ccountrnd : 0);
}

// Closes a fixed share of the gap per call, so v nears the target without passing it: from 0
// toward 0.1 at rate 0.02 it goes 0.002, then 0.00396, and is about halfway after 35 calls.
void Approach(float &v, float target, float rate) { v += (target - v) * rate; }

// The steering angles into the matrix, then one step along its z axis.
void Swim(MovClass &m, VKMatrix &mtx) {
  // The rotation must be written before the step, which reads the new z axis; w is then put back
  // to 1 so that the translation stays a point.
  mtx.SetRotation(m.xang, m.yang, m.zang);
  mtx.t += mtx.vz * m.speed;
  mtx.t.w = 1.0f;
}

// The world position of the player's mouth; false without a skeleton
// model carrying the mouth bone.
bool MouthPos(VKVect &out) {
  VKSkeletonModel *skel = trZuvo ? VKSkeletonModelOf(trZuvo->GetFirstChild()) : nullptr;
  VKBone *bone = skel ? skel->GetBone(kMouthBone) : nullptr;
  if (!bone) return false;
  skel->GetAbsMatrix().Trf(bone->m_mGlobal.t, out);
  out.w = 0;
  return true;
}

}  // namespace

VKModel *JXHalRaj::Model() const {
  VKBrick *o = GetOwner();
  return o ? ModelOf(o->GetFirstChild()) : nullptr;
}

VKModel *JXHalRaj::Drawn() const {
  VKModel *m = Model();
  if (m && flag) return ModelOf(m->GetFirstChild());
  return m;
}

// Restarts the wandering countdown. Fleeing and turning back call it too, so that the heading they
// set lasts a full period before a random one replaces it.
void JXHalRaj::Reload() { count = Period(Tpl(this)); }

void JXHalRaj::OnActivate() {
  const JXHalRajProps &t = Tpl(this);
  mov.clear(), pos.clear(), num.clear(), mmtx.clear();
  VKModel *model = Model();
  if (!model) {
    TRRefuse(this, "no fish model as the first child");
    return;
  }
  const int32_t n = TRBoundCount(this, "mnum", t.mnum);
  if (n < 1) {
    TRRefuse(this, "mnum below 1");
    return;
  }
  zaj = t.zaj;
  mov.resize((size_t)n);
  pos.resize((size_t)n);
  num.resize((size_t)n);
  mmtx.resize((size_t)n);

  model->ClrFlag(VKF_AUTOCOLLI);
  model->SetFlag(VKF_NOSEARCH);
  VKModel *inner = ModelOf(model->GetFirstChild());
  if (inner) {
    // Copied once here; OnRender places the inner model under each fish by this copy, so later
    // changes to the inner model's own matrix do not show.
    pmtx = inner->mtx.m_Value;
    inner->ClrFlag(VKF_AUTOCOLLI);
    inner->SetFlag(VKF_NOSEARCH);
    inner->m_RenderSetting.m_Value |= (int32_t)0x80000000;
    flag = 1;
  } else {
    model->m_RenderSetting.m_Value |= (int32_t)0x80000000;
    flag = 0;
  }

  MovClass &lead = mov[0];
  lead.Init();
  lead.CalcAngles(model);
  lead.maxspeed = t.maxspeed;
  lead.rotaccel = t.rotaccel;
  pos[0] = VKVect{};
  num[0] = 0;
  mmtx[0] = model->mtx.m_Value;

  const float fr = t.frange;
  // A "rangez" of exactly -1 means that the slots reach as far back as "frange". With frange 2.5,
  // r1 = 0.1 gives x = 0.25 - 1.25 = -1, and r3 = 0.5 gives z = -1.25, behind a leader that swims
  // along +z.
  const float depth = t.rangez != -1.0f ? (float)t.rangez : fr;
  for (int32_t i = 1; i < n; i++) {
    const float r1 = TRRandFrac();
    const float r2 = TRRandFrac();
    const float r3 = TRRandFrac();
    const float r4 = TRRandFrac();
    pos[(size_t)i] = VKVect{r1 * fr - fr / 2.0f, r2 * fr - fr / 2.0f, -r3 * depth, 0};
    VKMatrix &m = mmtx[(size_t)i];
    m = model->mtx.m_Value;
    // The slot offset serves here as a start position around the owner's origin; only Execute
    // measures it from the leader.
    m.t = VKVect{pos[(size_t)i].x, pos[(size_t)i].y, pos[(size_t)i].z, 1.0f};
    MovClass &f = mov[(size_t)i];
    f.Init();
    f.CalcAngles(m);
    // The draw can only slow a fish for positive settings: with 0.5 and 0.1, r4 = 0.4 gives 0.8 *
    // 0.1 = 0.08.
    f.maxspeed = (1.0f - r4 * t.maxspeedmulrnd) * t.maxspeed;
    f.rotaccel = t.rotaccel;
    num[(size_t)i] = i;
  }
  irany = RandomHeading();
  count = 100;
  count2 = Period(t);
  model->SetFlag(VKF_HIDDEN);
  if (inner) inner->SetFlag(VKF_HIDDEN);
}

void JXHalRaj::OnDeactivate() {
  mov.clear(), pos.clear(), num.clear(), mmtx.clear();
  // clear() alone keeps the capacity, so shrink_to_fit asks for the memory back.
  mov.shrink_to_fit(), pos.shrink_to_fit(), num.shrink_to_fit(), mmtx.shrink_to_fit();
}

// Only the translation changes; the angles and speed in mov[0] stay, so the leader swims on from
// the new place as before.
int JXHalRaj::PutLeader(const VKVect &p) {
  if (mmtx.empty() || !IsOnFlag(VKF_ACTIVE)) return 0;
  mmtx[0].t = VKVect{p.x, p.y, p.z, 1.0f};
  return 1;
}

namespace {

// The worm boss's bait: a running school's leader goes where the worm
// wants it; any other act is left alone.
int HalRajBait(VKAct *school, const VKVect &pos) {
  // The type test has to come before the cast, since the worm may pass any act.
  if (!school || !school->IsDerivedFrom(JXHalRajFactoryInstance.m_nType)) return 0;
  return static_cast<JXHalRaj *>(school)->PutLeader(pos);
}

// Installed at start-up, before any level runs.
const bool kBaitInstalled = [] {
  jxWormBait = HalRajBait;
  return true;
}();

}  // namespace

void JXHalRaj::Execute() {
  VKBrick *owner = GetOwner();
  const int32_t n = (int32_t)mmtx.size();
  if (!owner || n < 1) return;
  const JXHalRajProps &t = Tpl(this);

  // 1. The leader.
  MovClass &lead = mov[0];
  // Steps 3 to 5 come later, so a heading they choose is first followed in the next frame. Among
  // them the last writer wins: the bounds override fleeing, and fleeing overrides wandering.
  lead.TurnToDir2(irany);
  Approach(lead.speed, lead.maxspeed, 0.02f);
  Swim(lead, mmtx[0]);

  // 2. Reshuffle: a run of slot entries rotated by one place.
  if (count2 > 0) count2--;
  if (count2 <= 0) {
    // Up to the share "fp" of the school takes part: 80 fish, fp 0.4 and a draw of 0.5 give k =
    // 16. When k is 0, count2 is not reloaded and the next frame draws again.
    const int32_t k = (int32_t)((float)n * (float)t.fp * TRRandFrac());
    if (k != 0) {
      const int32_t s = (int32_t)((float)(n - k) * TRRandFrac());
      if (k > 0 && s >= 0 && s + k <= n) {
        // Entries 4, 5, 6 become 5, 6, 4, so num stays a permutation and no slot is lost or
        // doubled. The run may start at index 0, so a follower can get slot 0, whose zero offset
        // is the leader's own position.
        const int32_t first = num[(size_t)s];
        for (int32_t j = s; j < s + k - 1; j++) num[(size_t)j] = num[(size_t)j + 1];
        num[(size_t)(s + k - 1)] = first;
      }
      count2 = Period(t);
    }
  }

  // 3. Wandering.
  if (--count <= 0) {
    Reload();
    irany = RandomHeading();
  }

  // 4. Fleeing.
  const VKMatrix &W = owner->GetAbsMatrix();
  VKVect L;
  W.Trf(mmtx[0].t, L);
  L.w = 0;
  // Squared, like the lengths it is compared with: the default 100 means 10 units.
  const float near2 = t.zuvonear;
  if (trZuvo) {
    const VKVect pl = TRWorldPos(trZuvo);
    if ((L - pl).GetLength2() < near2) {
      irany = L - pl;
      Reload();
    }
  }
  for (int32_t j = 0; j < t.felid.GetCount(); j++) {
    VKBrick *f = TRBrickOf(t.felid[j]);
    if (!f) continue;
    const VKVect fp = TRWorldPos(f);
    if ((L - fp).GetLength2() < near2) {
      irany = L - fp;
      Reload();
    }
  }

  // 5. Bounds.
  const VKVect p = TRPoint(mmtx[0].t);
  bool out;
  if (t.mrange == 0.0f)
    out = std::fabs(p.x) > t.boxx || std::fabs(p.y) > t.boxy || std::fabs(p.z) > t.boxz;
  else
    out = p.GetLength2() > t.mrange;
  if (out) {
    // The vector from the leader to the owner's origin, which is the centre of both the sphere and
    // the box.
    irany = -p;
    Reload();
  }

  // 6. Followers.
  const VKVect player = trZuvo ? TRWorldPos(trZuvo) : VKVect{100, 100, 100, 0};
  for (int32_t i = 1; i < n; i++) {
    MovClass &m = mov[(size_t)i];
    VKMatrix &fm = mmtx[(size_t)i];
    VKVect Wp, S;
    W.Trf(fm.t, Wp);
    Wp.w = 0;
    const int32_t slot = num[(size_t)i];
    mmtx[0].Trf(pos[(size_t)(slot >= 0 && slot < n ? slot : 0)], S);
    // The pull toward the slot is measured in the owner's frame, while the fear distances use the
    // world position Wp.
    const VKVect D = TRPoint(S) - TRPoint(fm.t);
    const VKVect E = Wp - player;
    VKVect dir;
    // Tested before any danger: a follower more than 30 units from its slot (900 squared) hurries
    // back even with the player close by.
    if (D.GetLength2() > t.maxleader) {
      Approach(m.speed, t.fast, 0.02f);
      m.rotaccel = t.escaccel;
      dir = D;
    } else if (E.GetLength2() < near2) {
      dir = E;
      m.rotaccel = t.escaccel;
      // Fright gathers speed five times faster than catching up: from 0.1 toward 0.6, one frame
      // gives 0.15 here and 0.11 above.
      Approach(m.speed, t.fast, 0.1f);
    } else {
      VKBrick *feared = nullptr;
      VKVect away;
      // The loop ends at the first near brick, so "away" still holds the vector that belongs to
      // "feared".
      for (int32_t j = 0; j < t.felid.GetCount() && !feared; j++) {
        VKBrick *f = TRBrickOf(t.felid[j]);
        if (!f) continue;
        away = Wp - TRWorldPos(f);
        if (away.GetLength2() < near2) feared = f;
      }
      if (feared) {
        dir = away;
        // This is the leader's countdown: a frightened follower prolongs the heading the whole
        // school is following.
        Reload();
        m.rotaccel = t.escaccel;
        Approach(m.speed, t.fast, 0.1f);
      } else {
        m.rotaccel = t.rotaccel;
        Approach(m.speed, m.maxspeed, 0.02f);
        dir = D;
      }
    }
    dir.w = 0;
    // Within 0.1 units of the goal the direction means little, so the fish keeps its heading and
    // simply swims on.
    if (dir.GetLength2() > 0.01f) m.TurnToDir2(dir);
    Swim(m, fm);
  }

  // 7. Eating.
  Eat();
}

void JXHalRaj::Eat() {
  if (!trZuvo || !TRPlayerCharging()) return;
  if (TRSend(trZuvo, TRMSG_MOUTH) != 0) return;
  VKVect mouth;
  if (!MouthPos(mouth)) return;
  VKBrick *owner = GetOwner();
  VKModel *drawn = Drawn();
  if (!owner || !drawn) return;
  const JXHalRajProps &t = Tpl(this);
  const VKMatrix &W = owner->GetAbsMatrix();
  const int32_t n = (int32_t)mmtx.size();
  for (int32_t i = 0; i < n; i++) {
    VKVect w;
    W.Trf(mmtx[(size_t)i].t, w);
    w.w = 0;
    if ((w - mouth).GetLength2() >= 1.0f) continue;
    // Without a copy the carry message passes null, while the sound, the healing and the
    // reappearance still take place.
    VKModel *copy = drawn->GetProps() ? ModelOf(drawn->Clone(drawn->GetProps(), 3, 0)) : nullptr;
    if (copy) {
      copy->mtx.m_Value.Normalize();
      copy->mtx.m_Value.Scale(t.eatscale);
      // The source model is hidden because OnRender draws it by hand; the copy is an ordinary
      // brick and has to show itself.
      copy->ClrFlag(VKF_HIDDEN | VKF_AUTOCOLLI);
      copy->SetFlag(VKF_NOSEARCH);
      copy->InvalidatePos(0);
    }
    auto *snd = static_cast<VKSoundProps *>(TRBrickTemplateOf(zaj, VKSoundFactoryInstance.m_nType));
    if (snd) {
      VKSfx *sfx = VKGetSfx(snd->m_SfxID.m_ID);
      if (vkSoundSystem) {
        VKVect at;
        VKMatrix view;
        // The sound position is given in view space; without a game object the identity leaves it
        // in world space.
        view.MakeIdentity();
        if (vkpGame) view = vkpGame->mtxView;
        view.Trf(TRWorldPos(trZuvo), at);
        vkSoundSystem->Play(sfx, at, kEatRange, 0, 1.0f);
      }
    } else if (QVLocalSfx *s = QVLocalSfx::QVSfx; s && s->m_sfx.m_nCount > 0) {
      s->Sfx(s->m_sfx.m_pArray[0], 0, trZuvo, kEatRange, 1.0f, 0, 0);
    }
    TRTrace("JXHalRaj %d feeds fish %d", (int)GetID(), (int)i);
    TRSendCarry(trZuvo, copy, kCarryFrames);
    TRSendAmount(trZuvo, TRMSG_HEAL, t.damage);
    // Only the matrix is copied. The next Swim rebuilds the rotation from the fish's own angles,
    // so just the place carries over.
    if (i > 0)
      mmtx[(size_t)i] = mmtx[0];
    else if (n > 1)
      mmtx[0] = mmtx[1];
    // Leaving here limits the meal to one fish per frame.
    return;
  }
}

void JXHalRaj::OnRender() {
  VKBrick *owner = GetOwner();
  VKModel *drawn = Drawn();
  if (!owner || !drawn) return;
  const VKMatrix &W = owner->GetAbsMatrix();
  for (const VKMatrix &f : mmtx) {
    VKMatrix M;
    // Row order: the fish's matrix applies first, then the owner's. The inner model adds its local
    // matrix in front, giving pmtx * fish * owner.
    M.Multiply(f, W);
    if (flag) {
      VKMatrix I;
      I.Multiply(pmtx, M);
      drawn->Render(I);
    } else {
      drawn->Render(M);
    }
  }
}
