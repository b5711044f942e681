// The roaming fish and its capture.
#include "GAME/creatures/trfishact.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "VK/vkgame.h"
#include "VK/vkskel.h"
#include "VK/vksfx.h"
#include "VK/vktypes.h"

// Swims a fish around a box and lets a catcher carry it off, with two acts that share one creature
// brick. Each frame the swimming act compares the fish's heading with the wanted one, picks a
// state, sets speed and turn rates, and calls Move last so that they take effect. A charge makes
// the handler set the creature's m_OnDie to 1, which halts the swimming and starts the hold;
// Release sets 2, which the swimming act answers by sinking the fish out of sight, and the fish's
// return sets 0 again.
TRActEatenFactory TRActEatenFactoryInstance("TRActEaten", TRActor::Factory);
TRFishActFactory TRFishActFactoryInstance("TRFishAct", TRActor::Factory);

VK_PROP(TRFishAct, VKPropReal, m_speed)
VK_PROP(TRFishAct, VKPropReal, m_RangeX)
VK_PROP(TRFishAct, VKPropReal, m_RangeY)
VK_PROP(TRFishAct, VKPropReal, m_RangeZ)
VK_PROP(TRFishAct, VKPropID, m_OnDie)
VK_PROP(TRFishAct, VKPropReal, m_Freq)
VK_PROP(TRFishAct, VKPropReal, m_Ampl)
VK_PROP(TRFishAct, VKPropAngle, m_MaximAnimTurn)
VK_REGISTER_FIELDS(TRActEaten, TR_ACTEATEN_FIELDS)

VKActFactory *TRFishAct::GetActFactory() { return &TRFishActFactoryInstance; }
VKActFactory *TRFishAct::Factory() { return &TRFishActFactoryInstance; }
VKActFactory *TRActEaten::GetActFactory() { return &TRActEatenFactoryInstance; }
VKActFactory *TRActEaten::Factory() { return &TRActEatenFactoryInstance; }

namespace {

// The act and its props carry the same field names but no common base that holds them, so one
// template fills both and keeps their defaults equal.
template <class T>
void FishDefaults(T &p) {
  p.m_speed = 0.3f;
  p.m_RangeX = 3.0f;
  p.m_RangeY = 3.0f;
  p.m_RangeZ = 3.0f;
  p.m_OnDie = 0;
  p.m_Freq = 0.0f;
  p.m_Ampl = 0.0f;
  p.m_MaximAnimTurn = 0.0001f;
}

TRActor *Fish(VKAct *act) {
  VKBrick *o = act->GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

// The fish act of a creature brick, through its main act.
TRFishAct *FishActOf(VKBrick *brick) { return TRMainActAs<TRFishAct>(brick, TRFishActFactoryInstance.m_nType); }

// Null for id 0, for an object that is no brick and for a brick that is no sound, so the cast is
// made on a checked type.
VKSound *SoundOf(int32_t id) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  return o && o->GetMainType() == VK_MAINTYPE_BRICK && o->IsDerivedFrom(VKSound::Factory()->m_nType)
             ? static_cast<VKSound *>(o)
             : nullptr;
}

// The unit vector of v with y dropped (zero stays zero).
VKVect Flat(VKVect v) {
  v.y = 0.0f;
  v.w = 0.0f;
  v.Normalize2();
  return v;
}

}  // namespace

TRFishActProps::TRFishActProps() { FishDefaults(*this); }
TRFishAct::TRFishAct() { FishDefaults(*this); }
TRActEatenProps::TRActEatenProps() { TR_ACTEATEN_FIELDS(VK_FIELD_DEFAULT) }
TRActEaten::TRActEaten() { TR_ACTEATEN_FIELDS(VK_FIELD_DEFAULT) }

int32_t TRFishHnd(VKBrick *brick, int32_t code, float *args) {
  if (code == TRMSG_OFFS) {
    args = TRPayload(brick, code, args, TRVEC_WORDS);
    if (args && brick && brick->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
      auto *fish = static_cast<TRActor *>(brick);
      fish->m_Pos.x += args[0];
      fish->m_Pos.y += args[1];
      fish->m_Pos.z += args[2];
    }
    return 0;
  }
  if (code == TRMSG_CHRG) {
    if (brick && brick->IsDerivedFrom(TRActorFactoryInstance.m_nType)) static_cast<TRActor *>(brick)->m_OnDie = 1;
    return 0;
  }
  // Damage and sonar are answered as handled but change nothing; the fish is caught by a charge.
  if (code == TRMSG_DAMG || code == TRMSG_SONR) return 0;
  if (code == TRMSG_TARG) {
    if (TRFishAct *act = FishActOf(brick); act && (args = TRPayload(act, code, args, TRPOINT_WORDS))) {
      // The target must be stored along with the state, because Execute steers by it each frame.
      // The TARG state has no exit of its own there; being eaten ends it.
      act->m_vTarget = VKVect{args[0], args[1], args[2], args[3]};
      TRSetState(act, act->m_state, TRFishAct::TARG, "m_state");
    }
    return 0;
  }
  return -1;
}

void TRFishAct::OnActivate() {
  TRActor *fish = Fish(this);
  if (!fish) return;
  fish->Init();
  fish->InvalidatePos(0);
  fish->m_SpeedMax = 200.0f;
  fish->m_SpeedMin = -2.0f;
  fish->m_Speed = m_speed;
  VKVect p = fish->GetAbsMatrix().t;
  // With a range of 3 the half size is 2.7, so a fish starting at x = 10 roams from 7.3 to 12.7.
  VKVect r{m_RangeX * 0.9f, m_RangeY * 0.9f, m_RangeZ * 0.9f};
  m_beg = VKVect{p.x - r.x, p.y - r.y, p.z - r.z};
  m_end = VKVect{p.x + r.x, p.y + r.y, p.z + r.z};
  // TRFishHnd finds this act through the brick's main act, so 'TARG' reaches the fish only after
  // this link.
  TRLinkMainAct(fish, this, TRFishHnd);
  m_side = 0;
  m_targetdir = m_beg;
  // A flat swimmer ignores z in the box tests, steers by the box centre instead of a face point,
  // and is put back on z = 0 each frame.
  m_D2 = m_RangeZ <= 1.0f ? 1 : 0;
  m_morph = 0;
}

void TRFishAct::OnDeactivate() {
  // The bending is never switched on, so there is no mesh copy to give back.
  m_morph = 0;
}

void TRFishAct::StartTurn(TRActor *fish, const VKVect &q, const VKVect &p) {
  // The fish turns at reduced speed; Execute restores m_speed when the turn ends.
  fish->m_Speed *= 0.6f;
  if (m_D2) {
    fish->m_roty = 0.3f;
  } else {
    // Half the draws flip to the opposite face (0 and 2, 1 and 3). The others take a neighbouring
    // face, the one on the far side of the centre from the old target: from face 0 with the target
    // left of centre, face 1.
    if (VKNextRandom() & 1)
      m_side ^= 2;
    else if ((m_side & 1) == 0)
      m_side = m_targetdir.x < q.x ? 1 : 3;
    else
      m_side = m_targetdir.z < q.z ? 2 : 0;
    // k runs from 0 to 9, giving ten even points from corner to corner: with range 3 the last lies
    // 9 * 3 / 5 = 5.4 from m_beg, which is exactly the box width of 2 * 2.7.
    float k = (float)(VKNextRandom() % 10);
    float fx = m_beg.x + k * m_RangeX / 5.0f, fz = m_beg.z + k * m_RangeZ / 5.0f;
    switch (m_side) {
      case 0: m_targetdir.x = fx, m_targetdir.z = m_beg.z; break;
      case 1: m_targetdir.x = m_end.x, m_targetdir.z = fz; break;
      case 2: m_targetdir.x = fx, m_targetdir.z = m_end.z; break;
      default: m_targetdir.x = m_beg.x, m_targetdir.z = fz; break;
    }
    VKVect fz3 = fish->GetAbsMatrix().vz;
    fz3.Normalize2();
    VKVect t = m_targetdir - p;
    float a = atan2f(-fz3.x, fz3.z), b = atan2f(-t.x, t.z);
    // Both angles lie within pi of zero, so d can reach almost a full turn, and the sign is chosen
    // for the shorter way. From a = -3 to b = 3, d is 6, above pi, so the fish turns by -0.1
    // instead of going the long way round.
    float d = b - a;
    if (d > 0.0f && d < TR_PI)
      fish->m_roty = 0.1f;
    else if (-d >= 0.0f && -d < TR_PI)
      fish->m_roty = -0.1f;
    else
      fish->m_roty = d >= TR_PI ? -0.1f : 0.1f;
  }
  // Lower than any cosine, so the first TURN frame cannot mistake its own alignment for a falling
  // one and end the turn.
  olddmz = -1.5f;
  fish->m_rotx = 0.0f;
}

void TRFishAct::Execute() {
  TRActor *fish = Fish(this);
  if (!fish || !fish->GetModel()) return;
  // While the fish is held, TRActEaten places it; moving it here as well would pull it out of the
  // catcher's mouth.
  if (fish->m_OnDie == 1) return;
  VKVect q = (m_beg + m_end) * 0.5f;
  VKVect p = fish->GetAbsMatrix().t;
  VKVect dn = q - p;
  dn.w = 0.0f;
  dn.Normalize2();
  VKVect f = Flat(fish->GetAbsMatrix().vz);
  VKVect h = Flat(m_D2 ? dn : m_targetdir - p);
  // Cosine between the level heading and the wanted level direction: 1 is straight at the goal,
  // below 0 is facing away. The states below compare it with the previous frame's value in olddmz.
  float c = h * f;
  if (fish->m_OnDie == 2 && m_state != EATEN) {
    TRSetState(this, m_state, EATEN, "m_state");
    Request(m_OnDie, 1, 0, 0, 1);
    // The fish is hidden by sinking it 10000 units. The state test above lets this run once per
    // death, and the return adds the same amount back.
    fish->m_Pos.y -= 10000.0f;
  }
  switch (m_state) {
    case ROAM: {
      bool out = p.x > m_end.x + 0.0001f || p.x < m_beg.x - 0.0001f ||
                 (!m_D2 && (p.z > m_end.z + 0.0001f || p.z < m_beg.z - 0.0001f));
      bool turn = out;
      if (!turn) {
        int32_t r = VKNextRandom() % 1000;
        // At m_speed 0.3 the limit is 15, a chance of 15 in 1000 per frame. The tests on dn hold
        // the turn back while the centre lies almost straight along one axis.
        turn = r < VKTruncToInt(m_speed * 50.0f) && fabsf(dn.x) > 0.1f && (m_D2 || fabsf(dn.z) > 0.1f);
      }
      if (turn) {
        TRSetState(this, m_state, TURN, "m_state");
        StartTurn(fish, q, p);
      } else {
        olddmz = c;
      }
      break;
    }
    case TURN:
      // Alignment grows while the fish turns toward the goal, so the first drop with c above 0
      // means the best heading has just been passed. The heading is then set exactly.
      if (c < olddmz && c > 0.0f) {
        TRSetState(this, m_state, BACK, "m_state");
        fish->m_Speed = m_speed;
        fish->m_roty = 0.0f;
        fish->m_diry = atan2f(-h.x, h.z);
      }
      olddmz = c;
      break;
    case BACK:
      // BACK lasts until the fish is inside the box again or has swum past its goal. Going
      // straight to ROAM from outside would trigger the next turn at once.
      if (c < 0.0f)
        TRSetState(this, m_state, ROAM, "m_state");
      else if (m_beg.x < p.x && p.x < m_end.x && (m_D2 || (m_beg.z < p.z && p.z < m_end.z)))
        TRSetState(this, m_state, ROAM, "m_state");
      olddmz = c;
      break;
    case TARG: {
      VKVect d = m_vTarget - p;
      fish->m_rotx = fish->m_roty = fish->m_rotz = 0.0f;
      fish->m_diry = atan2f(-d.x, d.z);
      // Each frame covers a tenth of what is left, so the fish slows as it nears: 10 away gives a
      // speed of 1, 5 away gives 0.5.
      fish->m_Speed = d.GetLength() * 0.1f;
      if (fish->m_Pos.y > -0.5f) fish->m_Pos.y = -0.5f;
      olddmz = c;
      break;
    }
    case EATEN: {
      VKBrick *player = trZuvo;
      if (player) {
        // Measured from the box centre, because the fish itself is far below. A negative
        // m_RebornDist keeps it away for good.
        float dist = (player->GetAbsMatrix().t - q).GetLength();
        if (dist > fish->m_RebornDist && fish->m_RebornDist >= 0.0f) {
          fish->m_Pos.y += 10000.0f;
          fish->m_health = 100;
          fish->m_OnDie = 0;
          TRSetState(this, m_state, ROAM, "m_state");
        }
      }
      olddmz = c;
      break;
    }
    default:
      olddmz = c;
      break;
  }
  fish->m_dirx = 0.0f;
  fish->m_dirz = 0.0f;
  fish->m_rotx = 0.0f;
  if (m_D2) fish->m_Pos.z = 0.0f;
  fish->Move();
}

// --- the catch ----------------------------------------------------------------------------

void TRActEaten::OnActivate() {
  TRActor *fish = Fish(this);
  // Both bricks are kept as handles and looked up again each frame, since either may be deleted
  // during the hold.
  pOwner = VKHandleOf(fish);
  // The counter drops before it is tested, so with m_Frame 20 it starts at 21, holds through 20
  // frames and releases on the next.
  m_actframe = m_Frame + 1;
  VKBase *k = m_Killer ? VKBase::GetObj(m_Killer) : nullptr;
  VKBrick *killer = k && k->GetMainType() == VK_MAINTYPE_BRICK ? static_cast<VKBrick *>(k) : nullptr;
  pKiller = VKHandleOf(killer);
  if (fish) fish->m_OnDie = 0;
  m_act = 0;
  if (!killer || !fish) Deactivate(1);
}

void TRActEaten::Release(TRActor *fish) {
  for (int32_t id : {(int32_t)m_DeActStop1, (int32_t)m_DeActStop2, (int32_t)m_DeActStop3})
    if (id) VKRequest(id, 0, 1);
  if (VKSound *s = SoundOf(m_soDie)) s->StopSound();
  if (vkpGame && vkpGame->GetRoot() && fish->GetParent() != vkpGame->GetRoot()) fish->Link(vkpGame->GetRoot());
  // This value hands the fish back to TRFishAct, which sees it in its next Execute, requests its
  // own m_OnDie and hides the fish.
  fish->m_OnDie = 2;
  // Undoes the factor of the catch: 2.5 * 0.4 = 1.
  if (TRFishAct *f = FishActOf(fish)) f->m_Freq = f->m_Freq * 0.4f;
  m_act = 0;
  m_actframe = m_Frame + 1;
}

void TRActEaten::Execute() {
  auto *fish = static_cast<TRActor *>(VKHandleGet(pOwner, TRActorFactoryInstance.m_nType));
  if (!fish) return;
  auto *killer = static_cast<VKBrick *>(VKHandleGet(pKiller, VKBrick::Factory()->m_nType));
  if (m_act == 0) {
    if (fish->m_OnDie != 1) return;
    if (!killer) {
      // The catcher is gone: nothing holds the fish, it is let go at once.
      Release(fish);
      return;
    }
    m_act = 1;
    for (int32_t id : {(int32_t)m_DeActStart1, (int32_t)m_DeActStart2, (int32_t)m_DeActStart3})
      if (id) VKRequest(id, 0, 1);
    float sx = 0, sy = 0, sz = 0;
    fish->mtx.m_Value.GetScale(sx, sy, sz);
    fish->Link(killer);
    VKMatrix &m = fish->mtx.m_Value;
    // Written after Link, so the rows are relative to the catcher. The fish's forward axis vz
    // points along the catcher's x, which lays it crosswise.
    m.vx = VKVect{0.0f, -sy, 0.0f, 0.0f};
    m.vy = VKVect{0.0f, 0.0f, -sz, 0.0f};
    m.vz = VKVect{sx, 0.0f, 0.0f, 0.0f};
    m.t = VKVect{0.0f, (float)m_YDist, (float)m_ZDist, 1.0f};
    fish->InvalidatePos(0);
    if (VKSound *s = SoundOf(m_soDie)) s->PlaySound(1);
    if (TRFishAct *f = FishActOf(fish)) f->m_Freq = f->m_Freq * 2.5f;
  } else if (!killer) {
    Release(fish);
    return;
  }
  m_actframe -= 1;
  if (m_actframe > 0) {
    VKAct *first = killer->GetFirstAct();
    if (first && first->IsDerivedFrom(DolphCtrlFactoryInstance.m_nType)) {
      VKSkeletonModel *skel = static_cast<DolphCtrl *>(first)->m_pSkel;
      VKBone *b11 = skel ? skel->GetBone(11) : nullptr;
      VKBone *b13 = skel ? skel->GetBone(13) : nullptr;
      if (b11 && b13) {
        // Under player control the mouth moves with the skeleton, so the position follows two
        // bones each frame while the orientation from the catch stays. The weights add up to 1.1,
        // which puts the point a little beyond the weighted mean.
        VKVect t = b11->m_mGlobal.t * 0.45f + b13->m_mGlobal.t * 0.65f;
        fish->mtx.m_Value.t.x = t.x;
        fish->mtx.m_Value.t.y = t.y;
        fish->mtx.m_Value.t.z = t.z;
        fish->InvalidatePos(0);
      }
    }
    return;
  }
  Release(fish);
}
