// The biting fish and its skeleton animation.
#include "GAME/creatures/qjfish.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ctrlconfig.h"
#include "GAME/player/player.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/creatures/jqferegact.h"
#include "GAME/creatures/movclass.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkinput.h"
#include "VK/vkskel.h"

// Drives a fish that leaves its home near a worm to chase, bite and sometimes grip the player, and
// plays its skeleton animation. QJFishAct picks a state from the worm's counter and the distance
// to the player, then steers and moves the actor; sonar and charge messages change that state
// through QJFishHnd. The two acts meet in QJFishAnim's fields: the fish act sets the key range,
// loop count and two pose weights, and reads the loop count back to learn that a bite has played
// out.
QJFishActFactory QJFishActFactoryInstance("QJFishAct", TRActor::Factory);
QJFishAnimFactory QJFishAnimFactoryInstance("QJFishAnim", VKBrick::Factory);

VK_PROP(QJFishAct, VKPropID, m_idTarget)
VK_PROP(QJFishAct, VKPropID, m_animid)
VK_PROP(QJFishAct, VKPropID, liteid)
VK_PROP(QJFishAct, VKPropID, feregid)
VK_PROP(QJFishAct, VKPropAngle, m_angaccel)
VK_PROP(QJFishAct, VKPropAngle, m_fordyang)
VK_PROP(QJFishAct, VKPropAngle, m_fordxang)
VK_PROP(QJFishAct, VKPropReal, m_rMinSpeed)
VK_PROP(QJFishAct, VKPropReal, m_rMaxSpeed)
VK_PROP(QJFishAct, VKPropReal, m_rDamage)
VK_PROP(QJFishAct, VKPropReal, m_rRange)
VK_PROP(QJFishAct, VKPropReal, m_rNoseDist)
VK_PROP(QJFishAct, VKPropReal, m_rLength)
VK_PROP(QJFishAct, VKPropReal, m_rharaptav)
VK_PROP(QJFishAct, VKPropInt, kapaszk)
VK_PROP(QJFishAnim, VKPropInt, m_nSide)
VK_PROP(QJFishAnim, VKPropInt, m_nUp)
VK_PROP(QJFishAnim, VKPropReal, m_rSideTime)
VK_PROP(QJFishAnim, VKPropReal, m_rUpTime)
VK_PROP(QJFishAnim, VKPropInt, uszfirst)
VK_PROP(QJFishAnim, VKPropInt, uszlast)
VK_PROP(QJFishAnim, VKPropInt, harapfirst)
VK_PROP(QJFishAnim, VKPropInt, haraplast)
VK_PROP(QJFishAnim, VKPropReal, m_rSpeed)

VKActFactory *QJFishAct::GetActFactory() { return &QJFishActFactoryInstance; }
VKActFactory *QJFishAct::Factory() { return &QJFishActFactoryInstance; }
VKActFactory *QJFishAnim::GetActFactory() { return &QJFishAnimFactoryInstance; }
VKActFactory *QJFishAnim::Factory() { return &QJFishAnimFactoryInstance; }

namespace {

// A template because the props class and the act carry the same fields and must start from the
// same values. In degrees, the turn limits are 3 per frame and m_angaccel is 0.3.
template <class T>
void FishDefaults(T &p) {
  p.m_idTarget = 0;
  p.m_animid = 0;
  p.liteid = 0;
  p.feregid = 0;
  p.m_angaccel = 0.0052360f;
  p.m_fordyang = 0.052360f;
  p.m_fordxang = 0.052360f;
  p.m_rMinSpeed = 0.0f;
  p.m_rMaxSpeed = 0.0f;
  p.m_rDamage = 0.0f;
  p.m_rRange = 20.0f;
  p.m_rNoseDist = 1.0f;
  p.m_rLength = 1.5f;
  p.m_rharaptav = 0.4f;
  p.kapaszk = 0;
  p.m_Accel = 0.05f;
}

template <class T>
void AnimDefaults(T &p) {
  p.m_nSide = -1;
  p.m_nUp = -1;
  p.m_rSideTime = 0.0f;
  p.m_rUpTime = 0.0f;
  p.uszfirst = 0;
  p.uszlast = 0;
  p.harapfirst = 0;
  p.haraplast = 0;
  p.m_rSpeed = 1.0f;
}

TRActor *Fish(VKAct *act) {
  VKBrick *o = act->GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

QJFishAct *FishActOf(VKBrick *brick) { return TRMainActAs<QJFishAct>(brick, QJFishActFactoryInstance.m_nType); }

// Gives the null handle for id 0, an unknown id, an object that is no act, or an act of another
// type, so callers need only test the resolved pointer.
template <class T>
VKHandle ActHandle(int32_t id, VKActFactory &f) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (!o || o->GetMainType() != VK_MAINTYPE_ACT || !o->IsDerivedFrom(f.m_nType)) return 0;
  return VKHandleOf(o);
}

void SendDamage(float damage) { TRSendDamage(trZuvo, damage); }

// +-1 by the sign of v beyond the limit, else v / limit; nothing for a
// limit of 0 or less.
void PoseWeight(VKPropReal &out, float v, float limit) {
  // Returning early avoids a division by zero and leaves the old weight in place.
  if (!(limit > 0.0f)) return;
  if (v > limit)
    out = 1.0f;
  else if (v < -limit)
    out = -1.0f;
  else
    out = v / limit;
}

}  // namespace

QJFishActProps::QJFishActProps() { FishDefaults(*this); }
QJFishAct::QJFishAct() { FishDefaults(*this); }
QJFishAnimProps::QJFishAnimProps() { AnimDefaults(*this); }
QJFishAnim::QJFishAnim() { AnimDefaults(*this); }

// The handle is resolved on each call, so an animation that is gone reads as null; callers test
// for that and the fish goes on without it.
QJFishAnim *QJFishAct::Anim() const {
  return VKHandleGetAs<QJFishAnim>(m_pAnimAct, QJFishAnimFactoryInstance.m_nType);
}
JQFeregAct *QJFishAct::Worm() const { return VKHandleGetAs<JQFeregAct>(m_pWorm, JQFeregActFactoryInstance.m_nType); }

int32_t QJFishHnd(VKBrick *brick, int32_t code, float *args) {
  QJFishAct *act = FishActOf(brick);
  if (code == TRMSG_SONR) {
    // A fish already fleeing or knocked ignores the sonar, so repeated hits do not pick new flee
    // directions.
    if (act && act->m_state != QJFishAct::FLEE && act->m_state != QJFishAct::KNOCKED) {
      TRSetState(act, act->m_state, QJFishAct::FLEE, "m_state");
      act->NewFleeDirection(static_cast<TRActor *>(brick));
    }
    return 0;
  }
  if (code == TRMSG_CHRG) {
    if (act) {
      VKVect z = brick->mtx.m_Value.vz;
      z.y = -1.0f;
      z.w = 0.0f;
      z.Normalize2();
      act->m_pRandVect = z;
      TRSetState(act, act->m_state, QJFishAct::KNOCKED, "m_state");
      if ((args = TRPayload(act, code, args, TRCHRG_VECTOR + 4)))
        act->datav = VKVect{args[0], args[1], args[2], args[3]};
      // Execute counts this down by 1 per frame and adds datav each time: ten frames, so a datav
      // of (0.1, 0, 0) shifts m_Pos by 1.0 in x.
      act->datar = 10.0f;
    }
    return 0;
  }
  return -1;
}

void QJFishAct::NewFleeDirection(TRActor *fish) {
  int32_t r = VKNextRandom();
  VKVect v{0.0f, 0.0f, -1.0f};
  // Turns the backward axis by -45 to +44 degrees for a nonnegative r: 130 gives 40 - 45 = -5
  // degrees. The fish's matrix then carries the result out of its local frame.
  v.RotY((float)(r % 90) * 0.0174533f - 0.785398f);
  fish->mtx.m_Value.Trf3x3(v, m_pRandVect);
}

void QJFishAct::SwimRange() {
  if (QJFishAnim *a = Anim()) {
    a->m_nFirst = a->uszfirst;
    a->m_rTime = (float)(int32_t)a->uszfirst;
    a->m_nLast = a->uszlast;
  }
}

void QJFishAct::OnActivate() {
  TRActor *fish = Fish(this);
  m_pWorm = ActHandle<JQFeregAct>(feregid, JQFeregActFactoryInstance);
  JQFeregAct *worm = Worm();
  VKBrick *wormBrick = worm ? worm->GetOwner() : nullptr;
  if (!fish || !wormBrick) {
    GameTrace("QJFishAct %d without its worm: deactivated", (int)m_nID);
    m_pWorm = 0;
    Deactivate(0);
    return;
  }
  TRLinkMainAct(fish, this, QJFishHnd);
  fish->Init();
  m_pAnimAct = ActHandle<QJFishAnim>(m_animid, QJFishAnimFactoryInstance);
  fish->m_Speed = 0.0f;
  fish->m_SpeedMax = 100.0f;
  fish->m_SpeedMin = -100.0f;
  fish->m_Accel = 0.0f;
  fish->m_rotx = fish->m_roty = fish->m_rotz = 0.0f;
  TRSetState(this, m_state, WAIT, "m_state");
  m_count = 0;
  m_oldrot = 0.0698132f;
  // Home is kept in the worm's own frame. Execute transforms it back each frame, so the home point
  // follows the worm when it moves or turns.
  VKVect rel = fish->GetAbsMatrix().t - wormBrick->mtx.m_Value.t;
  wormBrick->mtx.m_Value.TransposedTrf(rel, m_home);
  m_home.w = 0.0f;
  vvv = 1.5f;
  SwimRange();
}

void QJFishAct::TurnTo(TRActor *actor, VKVect v) { JQNudgeToward(actor, v, m_angaccel, m_fordxang, m_fordyang); }

// Reads venemy as the probe position, so Execute sets venemy and clears m_flags before calling
// this. The push vector, wall normal and side flags come back in members that the steering uses.
int QJFishAct::JQEnemyExclude(TRActor *actor) {
  return JQProbeWalls(actor, venemy, m_rLength, 0x11, m_pForcVect, glob_norm, m_flags);
}

void QJFishAct::Execute() {
  TRActor *fish = Fish(this);
  JQFeregAct *worm = Worm();
  VKBrick *wormBrick = worm ? worm->GetOwner() : nullptr;
  if (!fish || !wormBrick) {
    // The worm went away: the fish has no home any more.
    Deactivate(0);
    return;
  }
  VKVect h;
  wormBrick->mtx.m_Value.Trf(m_home, h);
  h.w = 0.0f;
  int32_t counter = worm->counter;
  QJFishAnim *anim = Anim();
  // Overrides whatever state the fish is in, a grip included. m_Pos is reloaded from the matrix
  // because GRIP moves the matrix alone. A counter of exactly 100 neither sends the fish home nor
  // starts a chase, which needs 101.
  if (counter < 100) {
    SwimRange();
    TRSetState(this, m_state, HOME, "m_state");
    fish->m_Pos = fish->mtx.m_Value.t;
    fish->m_Pos.w = 0.0f;
    fish->m_Speed = m_rMaxSpeed;
  }
  if (!trZuvo) return;  // nobody to chase: the fish holds still
  VKMatrix w = fish->GetAbsMatrix();
  VKVect f = w.t;
  f.w = 0.0f;
  VKVect p = trZuvo->GetAbsMatrix().t;
  p.w = 0.0f;
  venemy = f;
  m_flags = 0;
  // Distance is measured from the nose, not the centre: with m_rNoseDist 1 and the player 2 units
  // straight ahead, d is 1, close enough to start a bite.
  VKVect d3 = p - (f + w.vz * (float)m_rNoseDist);
  d3.w = 0.0f;
  float d = d3.GetLength();
  // Chosen before the switch, so a state entered in this frame steers by its own aim only from the
  // next frame on.
  VKVect aim = m_state == CHASE ? d3 : (m_state == FLEE || m_state == KNOCKED) ? m_pRandVect : h - f;
  float pitch = 0, heading = 0;
  aim.GetAngle(pitch, heading);

  switch (m_state) {
    case WAIT:
      if (counter >= 101) {
        TRSetState(this, m_state, CHASE, "m_state");
        fish->m_Speed = 0.0f;
      }
      break;
    case CHASE:
      Kozelit(d > m_rRange ? (float)m_rMinSpeed : (float)m_rMaxSpeed, fish->m_Speed, m_Accel);
      if (d < 1.2f) {
        TRSetState(this, m_state, BITE, "m_state");
        if (anim) {
          // One pass of the bite keys: QJFishAnim::Execute lowers this to 0 when the range wraps,
          // which is what BITE waits for. A value of -1 later restores endless looping.
          anim->m_nLoop = 1;
          anim->m_nFirst = anim->harapfirst;
          anim->m_rTime = (float)(int32_t)anim->harapfirst;
          anim->m_nLast = anim->haraplast;
          fish->m_Speed *= 1.5f;
        }
      }
      break;
    case FLEE:
      if (d > 6.0f) TRSetState(this, m_state, CHASE, "m_state");
      break;
    case HOME:
      if ((f - h).GetLength() < 1.0f) {
        TRSetState(this, m_state, WAIT, "m_state");
        fish->m_Speed = 0.0f;
      }
      if (counter >= 101) TRSetState(this, m_state, CHASE, "m_state");
      break;
    // The bite is settled when its animation ends or the nose comes within 0.4. With kapaszk 0, a
    // d of 0.3 hurts the player and the fish flees; a d of 0.9 at the end of the animation is a
    // miss and it flees without damage.
    case BITE: {
      // Without an animation the bite is decided at once.
      if (anim && anim->m_nLoop != 0 && d > 0.4f) break;
      if (kapaszk != 0 && d < 0.4f) {
        if (anim) anim->m_nLoop = -1;
        const VKMatrix &pl = trZuvo->mtx.m_Value;
        const VKMatrix &own = fish->mtx.m_Value;
        // Stores the fish's pose relative to the player, rotation first and then offset. GRIP
        // multiplies it by the player's current matrix, so the fish stays attached as the player
        // moves and turns.
        mtxsave.TransposedTrf(own, pl);
        VKVect rel = own.t - pl.t;
        pl.TransposedTrf(rel, mtxsave.t);
        mtxsave.t.w = 1.0f;
        m_rcount = 0.0523599f;
        TRSetState(this, m_state, GRIP, "m_state");
      } else {
        if (d < 0.4f) SendDamage(m_rDamage);
        fish->m_Speed /= 1.5f;
        if (anim) anim->m_nLoop = -1;
        SwimRange();
        TRSetState(this, m_state, FLEE, "m_state");
        NewFleeDirection(fish);
      }
      break;
    }
    case GRIP: {
      VKMatrix m;
      m.Multiply(mtxsave, trZuvo->mtx.m_Value);
      m.YRot(2.0f * fish->m_roty);
      fish->mtx.m_Value = m;
      fish->InvalidatePos(0);
      // Damage is sent on every gripped frame, including the one in which the charge button shakes
      // the fish off.
      SendDamage(m_rDamage);
      VKInput *in = vkpGame ? vkpGame->GetInput(0) : nullptr;
      if (in && (in->button & CC_CHARGE)) {
        // The grip wrote only the matrix, so m_Pos is brought up to date before Move2 runs again
        // later in this same frame.
        fish->m_Pos = fish->mtx.m_Value.t;
        fish->m_Pos.w = 0.0f;
        TRSetState(this, m_state, FLEE, "m_state");
        NewFleeDirection(fish);
        fish->m_Speed = m_rMinSpeed;
        SwimRange();
      }
      fish->m_roty += m_rcount;
      // Makes the gripping fish wriggle. With the default limit and m_roty starting at 0, it steps
      // to 0.0524 and 0.1047, passes the limit, turns round and swings to -0.1047.
      if (fish->m_roty > m_fordyang || fish->m_roty < -m_fordyang) m_rcount = -m_rcount;
      break;
    }
    // The switch has no way out of this state; the fish leaves it when the worm's counter drops
    // below 100 and sends it HOME.
    case KNOCKED:
      if (datar != 0.0f) {
        datar -= 1.0f;
        fish->m_Pos += datav;
        fish->m_Pos.w = 0.0f;
      }
      break;
    default:
      break;
  }

  if (m_state != GRIP) {
    if (JQEnemyExclude(fish)) {
      if (m_state != KNOCKED) Kozelit(m_rMinSpeed * 0.5f, fish->m_Speed, m_Accel);
      if (m_state == FLEE) {
        VKVect z = w.vz;
        // Removes the part of the heading that points along the wall normal, so the fish slides
        // along the wall. For z (0.6, 0, 0.8) and normal (0, 0, -1), s is (0.6, 0, 0). Storing it
        // as the flee direction keeps later frames on that course.
        VKVect s = z - glob_norm * (z * glob_norm);
        s.w = 0.0f;
        m_pRandVect = s;
        TurnTo(fish, s);
      } else if (m_state == KNOCKED) {
        if (fish->m_Speed != 0.0f) fish->m_Speed = 0.0f;
        VKVect z = fish->mtx.m_Value.vz;
        z.y = 0.0f;
        TurnTo(fish, z);
      } else {
        // One vertical and one sideways turn can both apply in a frame; within each pair the first
        // flag wins.
        if (m_flags & 0x40)
          TurnTo(fish, -w.vy);
        else if (m_flags & 0x80)
          TurnTo(fish, w.vy);
        if (m_flags & 0x10)
          TurnTo(fish, w.vx);
        else if (m_flags & 0x20)
          TurnTo(fish, -w.vx);
      }
    } else if (fish->m_Speed == 0.0f) {
      if (m_state == KNOCKED) {
        VKVect z = fish->mtx.m_Value.vz;
        z.y = 0.0f;
        TurnTo(fish, z);
      }
    } else {
      float pd = AngleDist(fish->m_dirx, pitch), hd = AngleDist(fish->m_diry, heading);
      if (m_fordyang > 0.0f) {
        // The wanted turn rate grows with the heading error up to the limit. With the defaults the
        // factor is 1.5 * 0.005236 / 0.05236 = 0.15, so an error of 0.2 asks for 0.03 and errors
        // above about 0.35 are clamped. Pitch works the same way below.
        float ty = vvv * hd * m_angaccel / m_fordyang;
        if (ty > m_fordyang) ty = m_fordyang;
        if (ty < -m_fordyang) ty = -m_fordyang;
        Fordul(ty, fish->m_roty, m_angaccel);
      }
      if (m_fordxang > 0.0f) {
        float tx = vvv * pd * m_angaccel / m_fordxang;
        if (tx > m_fordxang) tx = m_fordxang;
        if (tx < -m_fordxang) tx = -m_fordxang;
        Fordul(tx, fish->m_rotx, m_angaccel);
      }
    }
    fish->m_Pos += m_pForcVect;
    fish->m_Pos.w = 0.0f;
  }

  if (anim) {
    // The current turn rates become pose weights from -1 to 1: m_roty at half its limit gives 0.5.
    PoseWeight(anim->m_rUpTime, fish->m_rotx, m_fordxang);
    PoseWeight(anim->m_rSideTime, fish->m_roty, m_fordyang);
  }
  if (m_state != GRIP) fish->Move2();
}

// --- the animation ----------------------------------------------------------------------------

namespace {

VKSkeletonModel *SkelOf(VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType) ? static_cast<VKSkeletonModel *>(o) : nullptr;
}

// Blends in place on top of each bone's current rotation, so the up pose starts from the result of
// the side pose. Bones without key data are left as they are.
void Overlay(VKSkeletonModel *m, int32_t key, float weight) {
  for (int32_t i = 0; i < m->m_nBoneNum; i++) {
    VKBone &b = m->m_pBones[i];
    if (b.m_pData) b.m_qLocal = VKQuaternion::Step(b.m_qLocal, b.m_pData->Rot(key), b.m_qLocal, weight);
  }
}

}  // namespace

void QJFishAnim::OnActivate() {
  VKSkeletonModel *m = SkelOf(this);
  if (m) m->BeginSkel();
  m_rTime = (float)m_nFirst;
  if (m) {
    m->m_npKey2 = 0;
    m->m_rpFract = 0.0f;
  }
}

void QJFishAnim::OnDeactivate() {
  // Pairs with the BeginSkel call in OnActivate.
  if (VKSkeletonModel *m = SkelOf(this)) m->EndSkel();
}

void QJFishAnim::Execute() {
  VKSkeletonModel *m = SkelOf(this);
  if (m_nLoop != 0) {
    m_rTime += m_rSpeed;
    // The last key lasts a full unit of time: for keys 10 to 19, time wraps on reaching 20 and
    // becomes 10, keeping any fraction. A positive loop count drops at each wrap, and at 0 time
    // stands still.
    if (m_rTime >= (float)(m_nLast + 1)) {
      m_rTime -= (float)(m_nLast - m_nFirst + 1);
      if (m_nLoop > 0) m_nLoop -= 1;
    }
  }
  // Tested only after time has advanced, so the loop count still runs out without a usable
  // skeleton and a waiting bite can end.
  if (!m || !m->m_pBones) return;
  m->InterpolateTime(m_nFirst, m_nLast, m_rTime);
  if (m_nSide != -1) Overlay(m, m_nSide, m_rSideTime);
  if (m_nUp != -1) Overlay(m, m_nUp, m_rUpTime);
  m->SetMatrices();
  m->SetVertices();
  m->mtx.m_Value.Trans(m->m_vTrans);
  m->InvalidatePos(0);
}
