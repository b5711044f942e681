// The non-player dolphins: the behaviour act with its animation, and the
// motion-driven animation with its switch.
#include "GAME/creatures/vollctrl.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/dclasses.h"
#include "GAME/core/envirfx.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/player/player.h"
#include "PS2/ps2vu0.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkpath.h"

namespace {
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
VKBrickFactory *SkelOwner() { return VKSkeletonModel::Factory(); }

constexpr float kHalfPi = 1.570796f;
// The jaw opened while carrying: a turn about X.
constexpr float kJawX = -0.0647f;
// The bones of the mouth, and the bone that shapes the take-off splash.
constexpr int32_t kJawBone = 12, kMouthBone2 = 14, kFinBone = 19;

// Clears w so that differences and lengths of two positions hold only x, y and z.
VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

TRActor *PlayerActor() {
  return trZuvo && trZuvo->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(trZuvo) : nullptr;
}

// The prototype of a player splash: the owner of the act the handle names.
VKBrick *SplashProto(VKHandle h) {
  // Null when the handle no longer resolves or names something other than an act; the splash
  // methods below then make nothing.
  VKBase *o = VKHandleGet(h);
  return o && o->GetMainType() == VK_MAINTYPE_ACT ? static_cast<VKAct *>(o)->GetOwner() : nullptr;
}

float Rand01() { return TRRandFrac(); }

// The tail-walk splash of a dolphin whose moving brick has the world matrix
// W (prev: its position in the previous frame) over the water surface
// `water`: thrown on every seventh call (the count falls by one per call;
// when it was already negative it becomes 5 and the splash is thrown). True
// when a splash was made.
bool TailWalkSplash(int32_t &count, VKBrick *proto, const VKMatrix &W, const VKVect &prev, float water) {
  // The old value is tested, so after a reset to 5 six calls return false (old values 5 down to 0)
  // and the next one, with -1, throws. A count set to 0 throws on the second call.
  const int32_t before = count--;
  if (before >= 0) return false;
  // Reset before the prototype is tested, so a dolphin without a splash keeps the same rhythm and
  // simply throws nothing.
  count = 5;
  if (!proto) return false;
  const VKVect Q = Pos(W);
  VKVect pos = Q;
  pos.y = water + Rand01() * 0.09f;
  // The movement is scaled by the height over the water, so a higher dolphin throws its splash
  // further; the floor of 0.01 keeps the factor positive at or under the surface. The vertical
  // part is replaced by one taken from the whole movement.
  const float e = std::max(Q.y - water, 0.01f);
  const VKVect d = Q - prev;
  VKVect p1 = d * e;
  p1.y = -0.4f * d.GetLength();
  VKVect z = W.vz;
  z.w = 0;
  VKVect a = z * 0.1f, b = z * -0.3f;
  a.y = b.y = 0;
  GlobalMakeSplash(proto, pos, p1, -z, a, 0.32f, b, 0.4f);
  return true;
}

}  // namespace

DelfinAnimFactory DelfinAnimFactoryInstance("DelfinAnim", ActorOwner, &VKSkeletonAnimFactoryInstance);
DelfinMtxFactory DelfinMtxFactoryInstance("DelfinMtx", SkelOwner);
DelfinMtxChangeAnimFactory DelfinMtxChangeAnimFactoryInstance("DelfinMtxChangeAnim", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(DelfinAnim, TR_DELFIN_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(DelfinMtx, TR_DELFINMTX_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(DelfinMtxChangeAnim, TR_DELFINMTXCHANGE_FIELDS)

DelfinAnimProps::DelfinAnimProps() { TR_DELFIN_FIELDS(VK_FIELD_DEFAULT) }
DelfinMtxProps::DelfinMtxProps() { TR_DELFINMTX_FIELDS(VK_FIELD_DEFAULT) }
DelfinMtxChangeAnimProps::DelfinMtxChangeAnimProps() { TR_DELFINMTXCHANGE_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *DelfinAnim::GetActFactory() { return &DelfinAnimFactoryInstance; }
VKActFactory *DelfinAnim::Factory() { return &DelfinAnimFactoryInstance; }
VKActFactory *DelfinMtx::GetActFactory() { return &DelfinMtxFactoryInstance; }
VKActFactory *DelfinMtx::Factory() { return &DelfinMtxFactoryInstance; }
VKActFactory *DelfinMtxChangeAnim::GetActFactory() { return &DelfinMtxChangeAnimFactoryInstance; }
VKActFactory *DelfinMtxChangeAnim::Factory() { return &DelfinMtxChangeAnimFactoryInstance; }

// Deactivation leaves the recording arrays allocated; they are freed here or by EndRecording at
// the next activation.
DelfinAnim::~DelfinAnim() {
  delete[] bones;
  delete[] bonestar;
  delete[] mtxtar;
}

int32_t DelfinAnim::DialogActor() const { return props ? (int32_t)props->dialogact : 0; }

// Only sets the range and the key time; the model is posed by the next MakeAnim. A range of one
// key, such as 0..0, holds a single pose.
void DelfinAnim::SetRange(int32_t first, int32_t last, float time) {
  m_nFirst = first;
  m_nLast = last;
  m_rTime = time;
}

// --- activation -----------------------------------------------------------------------

void DelfinAnim::OnActivate() {
  // Everything that Execute and the interface rely on is set up here, in dependent order: the
  // template and the actor first, then the model, then the speeds, and the first goal near the
  // end. Whatever is missing ends the activation before the model's BeginSkel.
  VKActProps *t = GetProps();
  props = t && t->IsDerivedFrom(DelfinAnimFactoryInstance.m_nType) ? static_cast<DelfinAnimProps *>(t) : nullptr;
  VKBrick *owner = GetOwner();
  parent = owner && owner->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(owner) : nullptr;
  if (!parent || !props) {
    GameTrace("DelfinAnim %d without its creature brick: deactivated", (int)GetID());
    Deactivate(1);
    return;
  }
  // The link and handler are taken only while the creature has no main
  // act; they stay when the act is deactivated.
  TRLinkMainAct(parent, this, DelfinAnimHnd, true);
  parent->Init();
  VKSkeletonModel *m = props->model ? VKSkeletonModelOf(VKBase::GetObj(props->model)) : nullptr;
  if (!m) {
    GameTrace("DelfinAnim %d: no model: deactivated", (int)GetID());
    Deactivate(1);
    return;
  }
  chargedFlag = 0;
  model = m;
  m->BeginSkel();
  m->m_npKey2 = m_nFirst;
  m->m_rpFract = 0;
  SetRange(6, 37, 15);
  parent->Init();
  parent->m_Speed = 0;
  parent->m_SpeedMax = props->maxspeed;
  parent->m_SpeedMin = props->minspeed;
  maxspeed = props->maxspeed;
  // Starts from 0 so that SetSpeed sees a crossing when the template's speed lies above
  // speedchange, and switches to the fast keys 38..69. maxspeed has to be set before, because
  // SetSpeed clamps to it.
  speed = 0;
  SetSpeed(props->speed);
  // The place of activation becomes the home around which the idle goals are drawn.
  move.SetBase(TRLocalPos(parent));
  pathPoint = 0;
  TRSetState(this, status, (int32_t)props->status, "status");
  moveFlag = 3;
  airstatus = 0;
  status2 = 0;
  tailwalk = 0;
  kerulFlag = 1;
  getairCounter = 0;
  maxfordY = props->maxford;
  residentflag = 0;
  twspalshcount = 0;
  // SetTailWalk does nothing unless tailwalk is 0, so the reset above has to come first.
  if (props->tailwalk) SetTailWalk();
  m_inMouth = nullptr;
  m_inMouthCounter = 0;
  // A negative value means that no speed is saved; Talk relies on it to save the old limit only
  // once.
  oldspeed = -1;
  EndRecording();
  chirpCount = props->chirpCount;
  // Kept squared because the chirp test compares squared distances.
  chirpRange2 = props->chirpRange * props->chirpRange;
  idleSpecial = 0;
  epszilon = 1.5f;
  waitCount = props->waitCount;
  speekWaitCount = props->speekWaitCount;
  oldtr = TRWorldPos(parent);
  // Needs status, airstatus, waitCount and the home, so it follows them. On a path the point index
  // is raised before use: from 0 the first goal is point 1, not point 0.
  SetGoal();
  if (props->stars == 1)
    if (VKMesh *mesh = m->GetMesh())
      for (int32_t i = 4; i <= 8 && i < mesh->GetMaterialNum(); i++)
        if (VKMaterial *mat = mesh->GetMaterial(i)) mat->SetTransparency(1.0f);
  wasfollow = 0;
}

// Balances the BeginSkel of the activation.
void DelfinAnim::OnDeactivate() {
  if (VKSkeletonModel *m = model) m->EndSkel();
}

// --- the interface ---------------------------------------------------------------------

float DelfinAnim::SetMaxSpeed(float v) {
  // The current speed is not touched here; the new limit reaches it at the next SetSpeed. The old
  // limit is returned so that a caller can restore it.
  const float old = maxspeed;
  maxspeed = v;
  if (parent) parent->m_SpeedMax = v;
  return old;
}

int DelfinAnim::SetInMouth(VKModel *m, int32_t counter) {
  // An empty mouth takes the model and the counter and returns 1. A full mouth refuses another
  // model, but a null model changes the counter of the one already carried. A positive counter is
  // the number of executed frames until Execute deletes the object; with 0 or less it is carried
  // without end.
  if (!m_inMouth) {
    if (m) {
      m_inMouth = m;
      if (VKSkeletonModel *own = model) m->Link(own);
    }
    m_inMouthCounter = counter;
    return 1;
  }
  if (m) return 0;
  m_inMouthCounter = counter;
  return 0;
}

void DelfinAnim::SetNothing() {
  // In this state Execute neither steers nor moves the dolphin, but it still animates it while it
  // is in sight.
  TRSetState(this, status, STILL, "status");
  SetRange(6, 37, 15);
  maxspeed = 0;
  if (parent) parent->m_Speed = 0;
}

void DelfinAnim::SetTailWalk() {
  // A walk already under way is not restarted. The value -1 starts the stages in Execute: turn
  // (-1), swim to height 0 (1), then walk (3).
  if (tailwalk != 0) return;
  twspalshcount = 0;
  gy = 0;
  tailwalk = -1;
}

void DelfinAnim::ClearTailWalk() {
  if (tailwalk == 0) return;
  tailwalk = 0;
  // Undoes the quarter turn that the start of the walk gave the model, leaving only its half turn
  // about Y. The actor's own matrix is not changed here.
  if (VKSkeletonModel *m = model) {
    m->mtx.m_Value.ClearRotation();
    m->mtx.m_Value.SetRotation(0, -VK_PI, 0);
    m->InvalidatePos(0);
  }
  SetRange(6, 37, 15);
  if (parent) parent->m_SpeedMax = maxspeed;
}

void DelfinAnim::SetSpeed(float v) {
  if (!props) return;
  // The lower limit is applied last, so minspeed wins when maxspeed lies below it.
  v = std::min(v, maxspeed);
  v = std::max(v, (float)props->minspeed);
  VKSkeletonModel *m = model;
  const float change = props->speedchange;
  if (tailwalk == 0 && m) {
    // The range changes only when the speed crosses speedchange, so calls on one side leave the
    // running cycle alone. Both cycles have 32 keys, so the model's key is shifted by 32 to the
    // matching place, for example 20 to 52 when speeding up; a key of 0 takes the first key of the
    // new range.
    if (v <= change && speed > change) {
      m->m_npKey2 = m->m_npKey2 == 0 ? 6 : m->m_npKey2 - 32;
      SetRange(6, 37, 15);
    } else if (v > change && speed <= change) {
      m->m_npKey2 = m->m_npKey2 == 0 ? 38 : m->m_npKey2 + 32;
      SetRange(38, 69, 50);
    }
  }
  speed = v;
}

int DelfinAnim::GetSonar() {
  // Starts a talk when the dolphin has a dialogue actor and is not yet talking, and the player is
  // active, visible and within speakrange; a speakrange of 0 or less sets no limit. The answer is
  // -1 whether or not a talk began.
  if (status == TALK || DialogActor() <= 0 || !trZuvoAct || !(trZuvoAct->m_flags & 1)) return -1;
  if (TRActor *pa = PlayerActor(); pa && pa->m_Invisible) return -1;
  if (trZuvo && parent && props && props->speakrange > 0) {
    const VKVect d = TRWorldPos(parent) - TRWorldPos(trZuvo);
    const float r = props->speakrange;
    if (d.GetLength2() > r * r) return -1;
  }
  // Saved before the change, because Talk returns to this status at its end. The player's control
  // taken away here is also given back there.
  oldstatus = status;
  TRSetState(this, status, TALK, "status");
  status2 = 0;
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
  return -1;
}

void DelfinAnim::SetGoal() {
  // Chooses the next goal: the far side of a leap while in the air, else a target or box point
  // when idle, else a path point. Other statuses keep their goal, which Execute, Imitate or Talk
  // sets; for them only the wait is renewed.
  if (!props) return;
  const VKVect &home = move.m_base;
  // Spreads the draw evenly between -b and b: with b = 10 a draw of 0.25 gives -5.
  auto offset = [](float b) { return (2.0f * b) * Rand01() - b; };
  if (airstatus == 1) {
    moveFlag |= 2;
    // At the top of a leap the goal is the top and airmov the take-off point, so this mirrors one
    // in the other: take-off at x 10 and top at 14 give 18. The height of -3 also tells Execute
    // that the dolphin is now falling.
    gx = 2 * gx - airmov.x;
    gz = 2 * gz - airmov.z;
    gy = -3.0f;
  } else if (status == IDLE) {
    bool special = false;
    // Counts the goal requests for which a special target is kept. With idleSpecCount 3 the next
    // two requests keep it, and the third brings the count to 0 and draws a box goal in the same
    // call.
    if (idleSpecial != 0) {
      idleSpecial--;
    } else if (props->idleSpecial == 1 && props->idleTargets.m_nCount > 0) {
      // The draw runs from -100 to 100, not from 0, so a probability of 0 is met by about half of
      // the draws and 100 by practically all.
      const float r = (float)VKNextRandom() * 200.0f / 32768.0f - 100.0f;
      if (r < (float)props->idleProbability) {
        const int32_t i = (int32_t)(VKNextRandom() % props->idleTargets.m_nCount);
        if (VKBrick *b = TRBrickOf(props->idleTargets.m_pArray[i])) {
          const VKVect p = TRWorldPos(b);
          gx = p.x;
          gy = p.y;
          gz = p.z;
          idleSpecial = std::max(1, (int32_t)props->idleSpecCount);
          // The arrival distance belongs to this target; the next box goal sets it back to 1.5.
          epszilon = props->idleRange;
          special = true;
        }
      }
    }
    if (!special && idleSpecial == 0) {
      epszilon = 1.5f;
      // Once the frames counted exceed getairtime * 60 * vkActFrameRate, the goal height becomes
      // 15 to send the dolphin up for air. The counter is cleared when it dives back after leaving
      // the water, so until then every new box goal is a high one.
      if (props->getairtime > 0 && (float)props->getairtime * 60.0f * vkActFrameRate < (float)getairCounter)
        gy = 15.0f;
      else
        gy = home.y + offset(props->boxy);
      gx = home.x + offset(props->boxx);
      gz = home.z + offset(props->boxz);
      TRTrace("DelfinAnim %d goal %.3f %.3f %.3f", (int)GetID(), gx, gy, gz);
    }
  } else if (status == PATH || status == RANDPATH) {
    VKPath *p = TRBrickAs<VKPath>(props->path, VKPathFactoryInstance.m_nType);
    const int32_t n = p ? p->m_Points.m_nCount : 0;
    if (n > 0) {
      if (status == PATH) {
        // On an open path, passing the last point ends the walk; a closed one goes on at point 0.
        // A path of one point therefore ends at once when open and stays on point 0 when closed.
        if (++pathPoint >= n) {
          // The path template's flag is preferred; the path's own is used only when there is no
          // template.
          const auto *pt = static_cast<const VKPathProps *>(p->GetProps());
          if (pt ? (int32_t)pt->m_bClosed : (int32_t)p->m_bClosed) {
            pathPoint = 0;
          } else {
            TRSetState(this, status, IDLE, "status");
            // The home moves to the end of the path, so the dolphin wanders there and does not
            // swim back. The call below runs once with the idle status, which draws a goal and
            // renews the wait.
            if (parent) move.SetBase(TRLocalPos(parent));
            SetGoal();
            return;
          }
        }
      } else {
        pathPoint = (int32_t)(VKNextRandom() % n);
      }
      VKVect g;
      // Path points are stored in the path brick's space, so they are taken to the world through
      // its matrix.
      p->GetAbsMatrix().Trf(p->m_Points.m_pArray[pathPoint], g);
      gx = g.x;
      gy = g.y;
      gz = g.z;
    }
  }
  // A negative count means no time limit and is left alone. At 0 Execute asks for a new goal even
  // if the old one was not reached.
  if (waitCount >= 0) waitCount = props->waitCount;
  if (tailwalk != 0) gy = 0;
}

// --- the frame --------------------------------------------------------------------------

void DelfinAnim::Execute() {
  if (!parent || !props || !model) return;
  VKVect P = TRWorldPos(parent);
  const float maxford = props->maxford;
  // 1: resting and wandering dolphins out of sight skip the frame.
  if (status == STILL || status == IDLE) {
    // Skipping the frame also holds the air, wait, chirp and mouth counters, so these count
    // executed frames, not elapsed time. Without a camera nothing is skipped.
    if (VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr) {
      const VKVect c = TRWorldPos(cam);
      float limit = cam->m_FarPlane;
      // The upper fog counts only when the camera has this flag and is above its water level. A
      // fog end of 0 means no limit from the fog.
      const bool high = ((int32_t)cam->m_CameraFlags & 0x400000) && c.y > cam->m_WaterLevel;
      const float fog = high ? VKFog::m_UpperFogEnd : VKFog::m_LowerFogEnd;
      if (fog != 0 && fog < limit) limit = fog;
      if ((c - P).GetLength2() > limit * limit) return;
    }
  }
  // 2: the escort's limits are restored.
  if (wasfollow == 1 && status != ESCORT && status != TALK) {
    // Done on the first frame after an escort. A talk in between keeps the escort's limits, since
    // Talk usually returns to that status.
    wasfollow = 0;
    moveFlag |= 2;
    maxspeed = props->maxspeed;
    maxfordY = maxford;
  }
  // 3.
  waterlevel = P.y - parent->m_depth;
  if (props->getairtime > 0) getairCounter++;
  if (move.m_kerulcou > 0) move.m_kerulcou--;
  // 4: obstacles.
  if (kerulFlag == 1) {
    // While imitating, the dolphin has to come close to the player, so shorter fixed sensing
    // values replace those of the template.
    const bool close = status == IMITATE;
    const int r = parent->CheckBackground(1, close ? 1.5f : (float)props->kerultav, close ? 0.5f : (float)props->kerulrange);
    if (r) {
      move.m_kerulcou = 4;
      // Bits 1 and 2 turn the dolphin about Y and bits 4 and 8 about X, independently of each
      // other. When both bits of a pair are set, the negative turn wins.
      if (r & 2) Fordul2(-maxford, parent->m_roty, maxford / 4, maxford, 4);
      else if (r & 1) Fordul2(maxford, parent->m_roty, maxford / 4, maxford, 4);
      if (r & 8) Fordul2(-maxford, parent->m_rotx, maxford / 4, maxford, 4);
      else if (r & 4) Fordul2(maxford, parent->m_rotx, maxford / 4, maxford, 4);
    }
  }
  bool arrived = false, noMove = false;
  if (status == IMITATE) {
    Imitate(P, noMove);
  } else if (status == RIDE) {
    // Sensing stays off when the ride ends; in this file only activation and the end of a talk
    // switch it on.
    kerulFlag = 0;
    if (VKBrick *tb = TRBrickOf(props->target)) {
      // The actor takes the target's matrix with a half turn about Y. Steering, motion and the
      // surface handling are all skipped for a riding dolphin.
      VKMatrix m = tb->GetAbsMatrix();
      m.YRot(VK_PI);
      parent->mtx.m_Value = m;
    }
    MakeAnim();
    SetMatrix();
    parent->InvalidatePos(0);
  } else {
    // 6: targets.
    if ((status == TOTARGET || status == ESCORT) && airstatus == 0) {
      VKMatrix tm;
      bool have = false;
      if (props->target) {
        // The target is looked for as a live brick, then through its template's matrix, and if
        // neither exists the player serves as the target.
        if (VKBrick *tb = TRBrickOf(props->target)) {
          tm = tb->GetAbsMatrix();
          have = true;
        } else if (VKBrickProps *tp = TRBrickTemplateOf(props->target)) {
          tm = tp->mtx.m_Value;
          have = true;
        }
      }
      if (!have && trZuvo) {
        tm = trZuvo->GetAbsMatrix();
        have = true;
      }
      if (have && status == TOTARGET) {
        gx = tm.t.x;
        gy = tm.t.y;
        gz = tm.t.z;
        // Within targetr the dolphin stops: arrived holds back both the steering and the move of
        // this frame. The test is made anew each frame, so it sets off again when the target moves
        // away.
        if ((Pos(tm) - P).GetLength() < props->targetr) {
          parent->m_Speed = 0;
          arrived = true;
        }
      } else if (have) {
        wasfollow = 1;
        moveFlag &= ~2;
        // The escort's place lies one X axis aside of the target and targetr along its Z axis, so
        // it turns with the target.
        const VKVect g = Pos(tm) + tm.vx + tm.vz * (float)props->targetr;
        gx = g.x;
        gy = g.y;
        gz = g.z;
        const float d = (g - P).GetLength(), r = props->targetr;
        if (d > r) {
          // The speed grows with the distance beyond r: with maxspeed 0.4, r 5 and d 10 it is 0.4
          // * 0.7 * 5 / 5 = 0.28. Very small values become 0, so the dolphin rests near its place.
          float s = props->maxspeed * 0.7f * (d - r) / r;
          parent->m_Speed = s < 0.005f ? 0.0f : s;
        } else {
          parent->m_Speed = 0;
        }
        // Lets the escort turn sideways much faster. MakeAnim divides the turn rate by this limit
        // too, so the same turn bends the body 40 times less.
        maxfordY = maxford * 40.0f;
      }
    }
    // 7: the tail walk.
    bool steered = false;
    VKSkeletonModel *m = model;
    // Gives the model and the actor opposite quarter turns about X, so the actor's axes change
    // while the model is turned back against them. Stage 3 needs no steering of its own, so the
    // status steering goes on, with its goals held at height 0.
    auto startWalk = [&] {
      SetRange(102, 133, 102);
      float ax = 0, ay = 0, az = 0;
      m->mtx.m_Value.GetRotation(ax, ay, az);
      m->mtx.m_Value.ClearRotation();
      m->mtx.m_Value.SetRotation(-kHalfPi, ay, az);
      m->InvalidatePos(0);
      parent->mtx.m_Value.GetRotation(ax, ay, az);
      parent->mtx.m_Value.ClearRotation();
      parent->mtx.m_Value.SetRotation(kHalfPi, ay, az);
      parent->InvalidatePos(0);
      m_rSpeed = (float)props->twanimspeed;
      parent->m_SpeedMax = props->twmaxspeed;
      tailwalk = 3;
    };
    if (tailwalk == -1) {
      steered = true;
      // A maximum speed of 0 keeps the dolphin in place while it turns; the limit comes back as
      // soon as the turn is done.
      parent->m_SpeedMax = 0;
      float dist = 0;
      if (move.Turntopos(P.x, 0, P.z, dist, 1, 1.5f, maxford, maxford)) {
        tailwalk = 1;
        parent->m_SpeedMax = maxspeed;
      }
    } else if (tailwalk == 1) {
      steered = true;
      // The target is its own x and z at height 0, read anew each frame, so this stage only brings
      // it up or down.
      if (move.Gotopos(P.x, 0, P.z, 0, 0.5f, maxford, maxford, 0.01f, 0.01f)) {
        gy = 0;
        startWalk();
      }
    } else if (tailwalk == 2) {
      steered = true;
      float ax = 0, ay = 0, az = 0;
      m->mtx.m_Value.GetRotation(ax, ay, az);
      // The model is tilted by maxford per frame; being within one step counts as done, so it
      // cannot swing back and forth around the quarter turn.
      if (std::fabs(ax + kHalfPi) <= maxford) {
        startWalk();
      } else {
        ax += ax > -kHalfPi ? -maxford : maxford;
        m->mtx.m_Value.ClearRotation();
        m->mtx.m_Value.SetRotation(ax, ay, az);
        m->InvalidatePos(0);
      }
    }
    if (!steered) {
      // A dolphin in the air first finishes its leap with the ordinary steering and begins to talk
      // when it is back in the water.
      if (status == TALK && airstatus == 0) {
        Talk();
      } else {
        // 9: status steering.
        float eps = epszilon;
        // Keeps the arrival distance inside the target's radius: a targetr of 2 gives 1 and not
        // 1.5.
        if (status == TOTARGET || status == ESCORT) eps = std::min(eps, props->targetr * 0.5f);
        // Only turns, because the escort's speed was already set from its distance above.
        if (status == ESCORT) {
          float dist = 0;
          move.Turntopos(gx, gy, gz, dist, 1, 1.5f, maxford, maxfordY);
        } else if (status != STILL && !(status == TOTARGET && arrived)) {
          // A new goal is drawn on arrival or when the wait has run out, so an unreachable goal
          // does not hold the dolphin for ever.
          const int got = move.Gotopos(gx, gy, gz, (uint16_t)moveFlag, eps, maxford, maxfordY, 0.01f, 0.01f);
          if (got || waitCount == 0) SetGoal();
        }
      }
    }
    // 10.
    if (parent->m_Speed != speed) SetSpeed(parent->m_Speed);
    move.ZRot(0, maxford);
    if (m_nLoop != 0) {
      MakeAnim();
      SetMatrix();
    }
    // 11: the surface.
    if (tailwalk >= 2) {
      MakeTWSplash(P);
    } else if (parent->m_depth != TR_NO_WATER && tailwalk == 0) {
      if (parent->m_depth >= 0) {
        if (airstatus == 0) {
          airstatus = 1;
          moveFlag &= ~2;
          SetRange(0, 0, 0);
          airmov = P - oldtr;
          const float g = props->gravity;
          // The number of frames in which gravity uses up the upward movement: 0.5 per frame with
          // gravity 0.0625 gives 8. The top is put that many movements ahead; with no gravity it
          // is the present position.
          const float n = g != 0 ? std::trunc(airmov.y / g) : 0.0f;
          const VKVect top = P + airmov * n;
          gx = top.x;
          gy = top.y;
          gz = top.z;
          // Until here airmov was the movement of one frame; from now on it is the take-off point
          // that SetGoal mirrors. It must not be set before the top is computed.
          airmov = P;
          MakeSplish(oldtr);
          TRTrace("DelfinAnim %d leaps", (int)GetID());
        }
        // A positive goal height means rising. When the speed is down to three steps of gravity,
        // SetGoal sets a height of -3, and from the next frame the speed grows again.
        if (gy > 0) {
          parent->m_Speed -= props->gravity;
          if (parent->m_Speed <= 3 * props->gravity) SetGoal();
        } else {
          parent->m_Speed += props->gravity;
        }
      } else if (airstatus == 1) {
        // Cleared before SetGoal, which would otherwise mirror the leap once more instead of
        // choosing a goal in the water.
        airstatus = 0;
        getairCounter = 0;
        moveFlag |= 2;
        SetRange(6, 37, m_rTime);
        MakeSplash(oldtr);
        SetGoal();
        TRTrace("DelfinAnim %d dives", (int)GetID());
      }
    }
  }
  if (status != RIDE) {
    // 12: motion.
    if (!(status == STILL || (status == TOTARGET && arrived) || noMove)) parent->Move();
    BgrExclude(parent, 1);
    if (status != IMITATE || BgrExcludeFlag) parent->m_Pos = TRLocalPos(parent);
    if (status == IMITATE) {
      // The surface handling of the imitation.
      VKVect r = TRWorldPos(parent);
      r = Pos(parent->GetOldMatrix());
      if (parent->m_depth >= 0 && parent->m_depth != TR_NO_WATER) {
        // The imitating dolphin gets no leap goal and no change of key range, since its path and
        // pose come from the player; only the splashes and the air counter are handled.
        if (trZuvoAct && trZuvoAct->m_nState == 4) {
          MakeTWSplash(r);
        } else if (airstatus == 0) {
          airstatus = 1;
          MakeSplish(r);
        }
      } else if (airstatus == 1) {
        airstatus = 0;
        getairCounter = 0;
        MakeSplash(r);
      }
      // When the time runs out, the approach is cut short whatever its stage. Stage 3 then passes
      // straight on to the copying, because it also tests for a wait of 0.
      if (waitCount == 0 && status2 < 3) status2 = 3;
    }
  }
  // 13: the mouth.
  if (VKModel *carried = m_inMouth) {
    VKSkeletonModel *m = model;
    VKBone *a = m ? m->GetBone(kJawBone) : nullptr, *b = m ? m->GetBone(kMouthBone2) : nullptr;
    if (a && b) {
      // The carried model is linked to the dolphin's model, so the midpoint of the two mouth bones
      // in model space can be used as its local position. It is read after the pose was made, so
      // it follows this frame's mouth.
      const VKVect mid = (Pos(a->m_mGlobal) + Pos(b->m_mGlobal)) * 0.5f;
      carried->mtx.m_Value.t = VKVect{mid.x, mid.y, mid.z, carried->mtx.m_Value.t.w};
      carried->InvalidatePos(0);
    }
    if (m_inMouthCounter > 0 && --m_inMouthCounter == 0) {
      carried->SetFlag(VKF_DELETE);
      m_inMouth = nullptr;
      TRTrace("DelfinAnim %d: the carried object is gone", (int)GetID());
    }
  }
  // 14: chirps.
  if (status == IDLE && props->chirp == 1) {
    // The count goes on below 0 while the player is away, so the dolphin chirps as soon as he
    // comes into range. A chirpCount of 3 gives at least three silent frames, with 3, 2 and 1,
    // before the next chirp.
    const int32_t before = chirpCount--;
    if (before <= 0 && trZuvo && (TRWorldPos(trZuvo) - P).GetLength2() < chirpRange2) {
      chirpCount = props->chirpCount;
      TRPlaySound(props->chirpSound, 0);
      TRTrace("DelfinAnim %d chirps", (int)GetID());
    }
  }
  // 15.
  if (waitCount > 0) waitCount--;
  // The position from the start of the frame, or the copied one when imitating, so that the next P
  // - oldtr is the movement of one frame.
  oldtr = P;
}

void DelfinAnim::Imitate(VKVect &P, bool &noMove) {
  // Runs through stages in status2: 0 stops the player and sets a goal beside him, 1 swims there,
  // 2 turns to the closer place, 3 swims to it, and from 4 on the player's motion is copied with a
  // delay. P is updated when copying, because the caller goes on using it.
  const float maxford = props->maxford;
  if (!trZuvo) return;
  const VKMatrix &pm = trZuvo->GetAbsMatrix();
  auto besides = [&](bool z5) {
    // The offset is rotated by the player's matrix before it is added, so the place turns with
    // him. With z5 the point lies 5 along his Z axis, which gives a first goal for the approach.
    VKVect off = props->targetVect.m_Value;
    if (z5) off.z = 5.0f;
    VKVect g;
    pm.Trf3x3(off, g);
    g = g + Pos(pm);
    gx = g.x;
    gy = g.y;
    gz = g.z;
  };
  switch (status2) {
    case 0:
      if (waitCount > 0) waitCount = props->waitCount;
      if (airstatus) SetRange(6, 37, 15);
      TRSendPlayer(TRMSG_CTL0);
      TRSendPlayer(TRMSG_STOP);
      besides(true);
      status2 = 1;
      break;
    case 1:
      TRSendPlayer(TRMSG_CTL0);
      if (move.Gotopos(gx, gy, gz, 1, 0.5f, maxford, maxford, 0.01f, 0.01f)) {
        // Sensing would push the dolphin away from the place close to the player. It is not
        // switched on again by the imitation.
        kerulFlag = 0;
        parent->m_Speed = 0;
        besides(false);
        status2 = 2;
      }
      break;
    case 2: {
      TRSendPlayer(TRMSG_CTL0);
      besides(false);
      float dist = 0;
      if (move.Turntopos(gx, gy, gz, dist, 1, 1.5f, maxford, maxford)) {
        // The goal set just above stays fixed for stage 3. The dolphin takes over the player's
        // rotation here, before the copying starts.
        status2 = 3;
        float ax = 0, ay = 0, az = 0;
        pm.GetRotation(ax, ay, az);
        parent->mtx.m_Value.ClearRotation();
        parent->mtx.m_Value.SetRotation(ax, ay, az);
      }
      break;
    }
    case 3:
      TRSendPlayer(TRMSG_CTL0);
      if (waitCount == 0 || move.Gotopos(gx, gy, gz, 1, 0.1f, maxford, maxford, 0.01f, 0.01f)) {
        status2 = 4;
        // The player keeps waiting when a dialogue still runs, since his control is then not given
        // back here.
        if (!(dlgactptr && dlgactptr->GetDlgState(DialogActor()))) TRSendPlayer(TRMSG_CTL1);
      }
      break;
    default: {
      // Reads the oldest recorded matrix; this has to happen before MakeAnim, which replaces that
      // slot with the present one. Before a recording exists, the player's present matrix is used.
      const VKMatrix M = bonesFlag && mtxtar ? mtxtar[boneAktFrameNum] : pm;
      float ax = 0, ay = 0, az = 0;
      M.GetRotation(ax, ay, az);
      VKMatrix o;
      o.MakeIdentity();
      // Only the yaw is used to lay out the offset, so the dolphin does not swing around the
      // player when he pitches or rolls. His pitch and roll are put back afterwards, and the half
      // turn fits the model's direction.
      o.SetRotation(0, ay, 0);
      o.t = VKVect{M.t.x, M.t.y, M.t.z, 1};
      o.Trans(props->targetVect.m_Value);
      float hx = 0, hy = 0, hz = 0;
      o.GetRotation(hx, hy, hz);
      o.ClearRotation();
      o.SetRotation(ax, hy, az);
      o.YRot(VK_PI);
      parent->mtx.m_Value = o;
      parent->InvalidatePos(0);
      P = TRWorldPos(parent);
      noMove = true;
      break;
    }
  }
  if (status2 != 4 || !noMove) move.ZRot(0, maxford);
  MakeAnim();
  SetMatrix();
  parent->InvalidatePos(0);
}

void DelfinAnim::Talk() {
  const float maxford = props->maxford;
  // A negative count sets no limit. At 0 an unfinished approach jumps to stage 2, where no
  // dialogue is running, so the talk ends at once and everything is given back.
  if (speekWaitCount > 0) speekWaitCount--;
  if (speekWaitCount == 0 && status2 == 0) {
    status2 = 2;
    TRTrace("DelfinAnim %d: the talk's approach ran out", (int)GetID());
  }
  VKBrick *drawPoint = TRBrickOf(props->camdrawpoint, TRCamDrawPoint::Factory()->m_nType);
  if (status2 == 0) {
    TRSendPlayer(TRMSG_CTL0);
    if (parent->IsOnFlag(VKF_AUTOMATIC)) {
      // The flag is swapped for the length of the talk, and residentflag remembers that it was, so
      // a dolphin that had no automatic flag is left as it was at the end.
      parent->ClrFlag(VKF_AUTOMATIC);
      parent->SetFlag(VKF_RESIDENT);
      residentflag = 1;
    }
    if (!trZuvo) return;
    const VKMatrix &pm = trZuvo->GetAbsMatrix();
    VKVect q;
    // The meeting place lies 2.5 along the player's negative Z axis but at his own height,
    // whatever his pitch.
    pm.Trf(VKVect{0, 0, -2.5f, 0}, q);
    q.y = pm.t.y;
    const VKVect pp = Pos(pm);
    const int hit = vkpGame ? vkpGame->CheckLineAttacking(pp, q, 1, nullptr, VKCOLI_SEARCH, 14) : 0;
    // While the background blocks the line to the meeting place, the player is steered until it is
    // free; a zero vector is sent when it is.
    TRSendVector(trZuvo, TRMSG_STEER, hit ? VKVect{0, -1, 0, 0} : VKVect{0, 0, 0, 0});
    // Only the first frame may save the limit; later ones would save the talking speed itself as
    // the old one.
    if (props->speakspeed > 0 && oldspeed < 0) {
      oldspeed = maxspeed;
      SetMaxSpeed(props->speakspeed);
    }
    // Sensing is switched off when it would reach about as far as the gap to the player: with a
    // kerultav of 2.5 the limit is 3.125, more than the usual 2.5.
    if ((q - pp).GetLength() < 1.25f * props->kerultav) kerulFlag = 0;
    if (move.Gotopos(q.x, q.y, q.z, 1, 0.7f, maxford, maxford, 0.01f, 0.01f)) {
      if (drawPoint) static_cast<TRCamDrawPoint *>(drawPoint)->m_Drawing = 1;
      kerulFlag = 0;
      parent->m_Speed = 0;
      status2 = 1;
    }
  } else if (status2 == 1) {
    TRSendPlayer(TRMSG_CTL0);
    const VKVect pp = trZuvo ? TRWorldPos(trZuvo) : TRWorldPos(parent);
    float dist = 0;
    if (move.Turntopos(pp.x, pp.y, pp.z, dist, 1, 1.5f, maxford, maxford)) {
      status2 = 2;
      // MakeAnim bends the body by these rates, so clearing them straightens the dolphin for the
      // dialogue.
      parent->m_roty = 0;
      parent->m_rotx = 0;
      if (dlgactptr) {
        dlgactptr->showtime = 0;
        dlgactptr->goodbye = 1;
        dlgactptr->StartDlg(DialogActor());
      }
    }
  } else {
    // While the dialogue runs nothing changes. Afterwards all that the talk took is put back:
    // control, drawing, status, sensing, flags, speed and wait.
    if (dlgactptr && dlgactptr->GetDlgState(DialogActor())) return;
    TRSendPlayer(TRMSG_CTL1);
    if (drawPoint) static_cast<TRCamDrawPoint *>(drawPoint)->m_Drawing = 0;
    TRSetState(this, status, oldstatus, "status");
    kerulFlag = 1;
    if (residentflag == 1) {
      residentflag = 0;
      parent->ClrFlag(VKF_RESIDENT);
      parent->SetFlag(VKF_AUTOMATIC);
    }
    if (props->speakspeed > 0 && oldspeed >= 0) {
      SetMaxSpeed(oldspeed);
      oldspeed = -1;
    }
    speekWaitCount = props->speekWaitCount;
  }
}

// --- animation ------------------------------------------------------------------------------

void DelfinAnim::EndRecording() {
  delete[] bonestar;
  delete[] mtxtar;
  bonestar = nullptr;
  mtxtar = nullptr;
  // Imitation overwrites only the first m_RecBones bones, so only these are restored, and this has
  // to come before the saved bones are freed. All pointers and counts are cleared, so a second
  // call does nothing.
  if (bonesFlag && bones) {
    if (VKSkeletonModel *m = model)
      for (int32_t i = 0; i < std::min(m->m_nBoneNum, m_RecBones); i++) m->m_pBones[i] = bones[i];
  }
  delete[] bones;
  bones = nullptr;
  bonesFlag = 0;
  m_RecBones = m_Delay = 0;
}

namespace {
// The recorded pose of a bone put on one of the dolphin's: the rotations
// and the global matrix; the dolphin keeps its own bone data and links.
void TakePose(VKBone &dst, const VKBone &src) {
  dst.m_qLocal = src.m_qLocal;
  dst.m_qSnapShot = src.m_qSnapShot;
  dst.m_mGlobal = src.m_mGlobal;
}
}  // namespace

void DelfinAnim::MakeAnim() {
  // Poses the model in one of two ways: from the player's recorded bones while imitating, or from
  // its own keys with bends for the turns. The first imitating frame sets the recording up and the
  // first other frame ends it.
  VKSkeletonModel *m = model;
  if (!m || !props) return;
  VKSkeletonModel *pl = trZuvoAct ? trZuvoAct->m_pSkel : nullptr;
  if (status == IMITATE && status2 >= 3 && trZuvo) {
    if (!bonesFlag) {
      bonesFlag = 1;
      // At least one frame, so that the matrix array and the ring index below are valid.
      m_Delay = std::max(1, TRBoundCount(this, "zuvodelay", props->zuvodelay));
      // The smaller of the two skeletons, so neither the player's nor the dolphin's bones are read
      // past their end.
      m_RecBones = pl ? std::min(m->m_nBoneNum, pl->m_nBoneNum) : 0;
      bones = new VKBone[(size_t)std::max(1, m->m_nBoneNum)];
      for (int32_t i = 0; i < m->m_nBoneNum; i++) bones[i] = m->m_pBones[i];
      // One block of bones per frame: with 20 bones, bone 5 of frame 3 is at index 65.
      bonestar = new VKBone[(size_t)std::max(1, m_Delay * m_RecBones)];
      mtxtar = new VKMatrix[(size_t)m_Delay];
      boneFrameNum = boneAktFrameNum = 0;
      TRTrace("DelfinAnim %d records %d frames of %d bones", (int)GetID(), (int)m_Delay, (int)m_RecBones);
    }
    // Recorded bones only while the player's skeleton is there.
    const int32_t nb = pl ? std::min(m_RecBones, pl->m_nBoneNum) : 0;
    // Until the ring is full the dolphin holds the first recorded pose. With a delay of 10 the
    // frames 0 to 9 fill the ring, and frame 10 shows frame 0.
    if (boneFrameNum < m_Delay) {
      boneAktFrameNum = 0;
      for (int32_t i = 0; i < nb; i++) {
        bonestar[boneFrameNum * m_RecBones + i] = pl->m_pBones[i];
        TakePose(m->m_pBones[i], bonestar[i]);
      }
      mtxtar[boneFrameNum] = trZuvo->GetAbsMatrix();
      boneFrameNum++;
    } else {
      for (int32_t i = 0; i < nb; i++) {
        VKBone &slot = bonestar[boneAktFrameNum * m_RecBones + i];
        // The slot holds the oldest pose; it has to be shown before the present one is stored over
        // it.
        TakePose(m->m_pBones[i], slot);
        slot = pl->m_pBones[i];
      }
      mtxtar[boneAktFrameNum] = trZuvo->GetAbsMatrix();
      if (++boneAktFrameNum >= m_Delay) boneAktFrameNum = 0;
    }
  } else {
    if (bonesFlag) {
      EndRecording();
      if (parent) parent->Init();
    }
    if (m_nLast < m_nFirst) std::swap(m_nLast.m_Value, m_nFirst.m_Value);
    const float sp = parent ? parent->m_Speed * 10.0f : 0.0f;
    // The key step follows the swimming speed: 0.3 gives 3 keys per frame. A resting dolphin still
    // moves on by 0.2.
    m_rSpeed = std::max(std::min(sp, 6.0f), 0.2f);
    const int32_t first = m_nFirst, last = m_nLast;
    const float span = (float)(last - first + 1);
    // In the air the key time stands still, so the leap keeps the pose set at take-off.
    if (airstatus == 0) {
      m_rTime += m_rSpeed;
      if (m_nLoop != 0) {
        if (m_rTime >= (float)last + 1) {
          // A negative loop count runs for ever. A positive one falls at each wrap, and at 0 the
          // time stays on the end key. Otherwise the rest is carried over: in 6..37 a time of 38.5
          // becomes 6.5.
          if (m_nLoop > 0) m_nLoop = m_nLoop - 1;
          m_rTime = m_nLoop != 0 ? m_rTime - span : (float)last;
        } else if (m_rTime < (float)first) {
          if (m_nLoop > 0) m_nLoop = m_nLoop - 1;
          m_rTime = m_nLoop != 0 ? m_rTime + span : (float)first;
        }
      }
    }
    m->InterpolateTime(first, last, m_rTime);
    const float maxford = props->maxford;
    if (tailwalk == 0 && parent && maxford > 0) {
      // Lays the difference between rest key 0 and the given key over the present pose, with
      // weight w. Bones without key data are left alone.
      auto bend = [m](int32_t key, float w) {
        for (int32_t i = 0; i < m->m_nBoneNum; i++) {
          VKBone &b = m->m_pBones[i];
          if (b.m_pData) b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(key), b.m_qLocal, w);
        }
      };
      // The weight keeps its sign, so one key serves both directions of the turn.
      if (maxfordY > 0) bend(1, parent->m_roty / maxfordY);
      if (parent->m_rotx > 0) bend(airstatus ? 3 : 2, parent->m_rotx / maxford);
      else if (parent->m_rotx < 0) bend(airstatus ? 3 : 2, -parent->m_rotx / maxford);
    }
  }
  if (m_inMouth)
    if (VKBone *jaw = m->GetBone(kJawBone)) {
      // A unit quaternion with x = -0.0647 turns by about 0.13 radians. It is applied after either
      // way of posing, so the mouth also opens while imitating.
      const float x = kJawX;
      const VKQuaternion q{x, 0, 0, std::sqrt(1.0f - x * x)};
      jaw->m_qLocal = q * jaw->m_qLocal;
    }
}

void DelfinAnim::SetMatrix() {
  VKSkeletonModel *m = model;
  if (!m) return;
  // The bone matrices have to be made from the new pose before the vertices are skinned with them.
  m->SetMatrices();
  m->SetVertices();
  // The root movement is left out while recording, because the dolphin is then placed from the
  // player's matrix.
  if (!bonesFlag && m_bTrans) m->mtx.m_Value.Trans(m->m_vTrans);
  m->InvalidatePos(0);
}

void DelfinAnim::MakeSplish(VKVect r) {
  if (!trZuvoAct || !parent) return;
  VKBrick *proto = SplashProto(trZuvoAct->m_pSplish);
  if (!proto) return;
  const VKVect P = TRWorldPos(parent);
  const VKMatrix &lm = parent->mtx.m_Value;
  VKVect pos = Pos(lm);
  pos.y = waterlevel;
  VKVect p1 = P - r;
  // The vertical movement is turned round, the horizontal part keeps its direction.
  p1.y = -p1.y;
  VKVect o{0, 0, 0, 0};
  VKSkeletonModel *m = model;
  // The bone's position is turned into the actor's axes and flattened; without the bone the offset
  // is zero. The small extra in the call keeps the two points apart even then.
  if (VKBone *fin = m ? m->GetBone(kFinBone) : nullptr) lm.Trf3x3(Pos(fin->m_mGlobal), o);
  o.y = 0;
  GlobalMakeSplash(proto, pos, p1, lm.vz, o, 0.05f, o + VKVect{0.01f, 0, 0.01f, 0}, 0.05f);
}

void DelfinAnim::MakeSplash(VKVect r) {
  if (!trZuvoAct || !parent) return;
  VKBrick *proto = SplashProto(trZuvoAct->m_pSplash);
  if (!proto) return;
  const VKVect P = TRWorldPos(parent);
  const VKMatrix &lm = parent->mtx.m_Value;
  VKVect pos = Pos(lm);
  pos.y = waterlevel;
  VKVect h = lm.vz;
  h.y = 0;
  h.w = 0;
  // In a nearly vertical dive the Z axis has no useful horizontal part, so a small fixed direction
  // replaces it.
  if (h.GetLength2() < 0.0002f) h = VKVect{0.01f, 0, 0.01f, 0};
  GlobalMakeSplash(proto, pos, P - r, -lm.vz, h * 0.8f, 0.32f, h * 0.9f, 0.4f);
}

void DelfinAnim::MakeTWSplash(VKVect r) {
  VKSkeletonModel *m = model;
  VKBrick *mp = m ? m->GetParent() : nullptr;
  VKBrick *proto = mp && trZuvoAct ? SplashProto(trZuvoAct->m_pSplishTW) : nullptr;
  VKMatrix W;
  W.MakeIdentity();
  if (mp) W = mp->GetAbsMatrix();
  if (TailWalkSplash(twspalshcount, proto, W, r, waterlevel)) TRTrace("DelfinAnim %d tail-walk splash", (int)GetID());
}

// --- the handler ----------------------------------------------------------------------------

int32_t DelfinAnimHnd(VKBrick *brick, int32_t code, float *args) {
  // Answers -1 for a brick whose main act is another one, the same as for an unknown code.
  DelfinAnim *d = TRMainActAs<DelfinAnim>(brick, DelfinAnimFactoryInstance.m_nType);
  if (!d) return -1;
  switch (code) {
    case TRMSG_CARRY: {
      // A missing or too short payload is answered with 0 and leaves the mouth unchanged.
      args = TRPayload(d, code, args, TRCARRY_WORDS);
      if (!args) return 0;
      VKModel *m = static_cast<VKModel *>(VKArgGetObj(args[0], VKModel::Factory()->m_nType));
      d->SetInMouth(m, VKArgGetInt(args[1]));
      return 0;
    }
    case TRMSG_CARRIED: {
      VKModel *m = d->GetInMouth();
      args = m ? TRPayload(d, code, args, TRINT_WORDS) : nullptr;
      if (!m || !args || !m->IsDerivedFrom(TRModelFactoryInstance.m_nType)) return 0;
      // The two values compared as 32-bit patterns.
      return static_cast<TRModel *>(m)->m_SonarGroup.m_Value == VKArgGetInt(args[0]) ? -3 : 0;
    }
    case TRMSG_MOUTH:
      return d->GetInMouth() ? 1 : 0;
    case TRMSG_CHRG:
      d->chargedFlag = 1;
      return 0;
    case TRMSG_SONR:
      return d->GetSonar();
    default:
      return -1;
  }
}

// --- the motion-driven dolphin --------------------------------------------------------------

void DelfinMtx::SetAnimation(int32_t anim, float speedFactor) {
  // Loads the main slot. An unknown number changes only the number and the factor, and the range
  // already running goes on.
  m_nAnim1 = anim;
  m_rSpf1 = speedFactor;
  switch (anim) {
    case 0:
      m_nFirst1 = m_nLast1 = 0;
      m_rTime1 = 0;
      m_rSpeed1 = 0;
      m_rEase1 = 1;
      break;
    case 1:
      m_nFirst1 = 6;
      m_nLast1 = 37;
      m_rTime1 = 6;
      m_rSpeed1 = 1;
      m_rEase1 = 1;
      break;
    case 2:
      m_nFirst1 = 102;
      m_nLast1 = 133;
      m_rTime1 = 102;
      m_rSpeed1 = 1;
      m_rEase1 = 1;
      // Lets the first tail-walk splash come on the second call.
      m_TWCount = 0;
      break;
    case 3: {
      const DelfinMtxProps &t = VKTemplateOf<DelfinMtxProps>(this, DelfinMtxFactoryInstance);
      m_nFirst1 = t.m_nFreeFirst;
      m_nLast1 = t.m_nFreeLast;
      m_rTime1 = (float)m_nFirst1;
      m_rSpeed1 = 1;
      m_rEase1 = 1;
      break;
    }
    default:
      break;
  }
}

void DelfinMtx::ChangeAnimation(int32_t anim, int32_t fadeFrames, float speedFactor) {
  // Asking for the running animation does nothing, so a new speed factor or free range is not
  // taken over in that case.
  if (anim == m_nAnim1) return;
  // The main slot is moved to the second one, which then fades out, before SetAnimation overwrites
  // it. A fade still in progress is dropped in favour of the new one.
  m_nAnim2 = m_nAnim1;
  m_nFirst2 = m_nFirst1;
  m_nLast2 = m_nLast1;
  m_rTime2 = m_rTime1;
  m_rSpeed2 = m_rSpeed1;
  m_rEase2 = m_rEase1;
  m_rSpf2 = m_rSpf1;
  m_rAnim2Rate = 1;
  // The share lost per frame: 10 frames give 0.1, and 0 or less ends the fade in the first frame.
  m_rAnim2Fade = fadeFrames > 0 ? 1.0f / (float)fadeFrames : 1.0f;
  if (m_model) {
    const VKVect &t = m_model->mtx.m_Value.t;
    m_vAnim2Trans = VKVect{-t.x, t.y, -t.z, 0};
  }
  SetAnimation(anim, speedFactor);
  TRTrace("DelfinMtx %d animation %d", (int)GetID(), (int)anim);
}

int DelfinMtx::AddAnimation(int32_t first, int32_t last, float speed, int32_t fade, int32_t onFinish) {
  // Takes the first of four slots that is free. When all are busy it returns 0, and the request,
  // with its onFinish, is dropped.
  for (int i = 0; i < 4; i++) {
    if (m_nAddAnim[i] != 0) continue;
    m_nAddAnim[i] = 3;
    m_rAddTime[i] = (float)first;
    m_nAddFirst[i] = first;
    m_nAddLast[i] = last;
    m_rAddSpeed[i] = speed;
    m_nAddFade[i] = fade;
    m_idOnFinish[i] = onFinish;
    return 1;
  }
  return 0;
}

void DelfinMtx::SetAnimSpeed(int32_t anim, float speed, float weight) {
  // Both slots are tested, so an animation that is fading out keeps following the motion too.
  if (m_nAnim1 == anim) {
    m_rSpeed1 = speed;
    m_rEase1 = weight;
  }
  if (m_nAnim2 == anim) {
    m_rSpeed2 = speed;
    m_rEase2 = weight;
  }
}

void DelfinMtx::OnActivate() {
  VKActProps *t = GetProps();
  props = t && t->IsDerivedFrom(DelfinMtxFactoryInstance.m_nType) ? static_cast<DelfinMtxProps *>(t) : nullptr;
  m_model = VKSkeletonModelOf(GetOwner());
  if (!m_model || !props || !m_model->GetParent()) {
    TRRefuse(this, "no skeleton model with a parent");
    return;
  }
  m_model->BeginSkel();
  m_nAnim1 = m_nAnim2 = 0;
  // Unknown until the first frame, so a dolphin activated above the water makes no splash by that
  // alone.
  m_AboveW = -1;
  m_rAnim2Rate = 0;
  m_rVertTurn = m_rSideTurn = 0;
  m_rAirSwim = 1.0f;
  m_rAnim2Fade = 0.1f;
  m_vAnim2Trans = VKVect{};
  // The rest pose goes into the main slot so that the first animation has something to fade from,
  // over 10 frames.
  SetAnimation(0, 1.0f);
  ChangeAnimation(props->animacio, 10, props->m_rSpeedFactor);
  for (int i = 0; i < 4; i++) m_nAddAnim[i] = 0;
  m_model->m_npKey2 = m_nFirst1;
  m_model->m_rpFract = 0;
  // Starting from the present matrix makes the first frame's movement zero.
  m_oldMtx = m_model->GetParent()->GetAbsMatrix();
}

void DelfinMtx::OnDeactivate() {
  if (m_model) m_model->EndSkel();
}

namespace {
// Every bone: rotation = R(key a, b, c, t) with the three given per bone.
template <class F>
void EachBone(VKSkeletonModel *m, F f) {
  for (int32_t i = 0; i < m->m_nBoneNum; i++)
    if (m->m_pBones[i].m_pData) f(m->m_pBones[i]);
}

void Advance(float &time, float step, int32_t first, int32_t last) {
  time += step;
  // Takes off one length only: in 6..37 a time of 38.5 becomes 6.5. It wraps forwards and not
  // backwards.
  if (time >= (float)last + 1) time -= (float)(last - first + 1);
}
}  // namespace

void DelfinMtx::Execute() {
  // Derives everything from how the parent brick moved since the last frame: swim speed, body
  // bends, splashes. The poses are then layered in order: main animation, cross-fade, one-shots,
  // bends.
  VKSkeletonModel *m = m_model;
  VKBrick *parent = m ? m->GetParent() : nullptr;
  if (!m || !parent || !props) return;
  const VKMatrix W = parent->GetAbsMatrix();
  const VKMatrix &O = m_oldMtx;
  const float r = vkActDRateDiff;
  // 1: motion.
  const float v = (Pos(W) - Pos(O)).GetLength() * r;
  // Dividing by the distance turns the change of direction into a curvature; the cap of 10 keeps
  // slow movement from blowing it up.
  const float i = v > 0.1f ? 1.0f / v : 10.0f;
  // The old Z axis measured along the new X axis shows the turn. With a distance of 0.5, a product
  // of 0.05 and r = 1 the result is 3 * 2 * 0.05 = 0.3.
  const float s = std::clamp(3.0f * i * (O.vz * W.vx) * r, -1.2f, 1.2f);
  const float u = std::clamp(3.0f * i * (O.vz * W.vy) * r, -2.0f, 2.0f);
  PullValue(m_rVertTurn, u, 0.1f, 0.1f, 1.0f, 1);
  PullValue(m_rSideTurn, s, 0.1f, 0.1f, 1.0f, 1);
  // 2: water.
  const VKVect T = Pos(W);
  const int found = TREnvirDef::GetWaterLevel(T, m_rWater);
  const int above = found && m_rWater < T.y ? 1 : 0;
  // On the first frame the present side also counts as the former one, so no crossing is seen.
  const int before = m_AboveW < 0 ? above : m_AboveW;
  m_AboveW = above;
  // Fades the swim stroke out in five frames above the water (0.8, 0.6, 0.4, 0.2, 0.05) and back
  // in below it.
  m_rAirSwim = above ? std::max(m_rAirSwim - 0.2f, 0.05f) : std::min(m_rAirSwim + 0.2f, 1.0f);
  // 3: splashes.
  if (m_nAnim1 == 2) {
    if (found && std::fabs(T.y - m_rWater) <= 1.3f) MakeTWSplash(W);
  } else if (above != before && found) {
    MakeSplash(W, above != 0);
  }
  // 4: speeds.
  SetAnimSpeed(1, std::min(4 * v + 1, 4.0f), std::min(1.5f * v + 0.6f, 1.0f) * m_rAirSwim);
  // The speed of either animation rises with the movement and is capped: at 0.2 per frame the tail
  // walk runs at 1.6 with a weight of 0.72.
  SetAnimSpeed(2, std::min(3 * v, 2.0f) + 1, std::min(0.6f * v, 0.4f) + 0.6f);
  // 5: the main animation.
  Advance(m_rTime1, m_rSpeed1 * m_rSpf1, m_nFirst1, m_nLast1);
  m->InterpolateTime(m_nFirst1, m_nLast1, m_rTime1);
  const float e1 = m_rEase1;
  // Draws the pose towards rest key 0 by the weight; the root movement is scaled alike to match
  // the smaller stroke.
  EachBone(m, [e1](VKBone &b) { b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_qLocal, b.m_pData->Rot(0), e1); });
  m->m_vTrans = m->m_vTrans * m_rEase1;
  const VKVect Ta = m->m_vTrans;
  VKVect apply = Ta;
  // 6: the cross-fade.
  if (m_rAnim2Rate > 0) {
    m_rAnim2Rate = std::max(m_rAnim2Rate - m_rAnim2Fade, 0.0f);
    const float w = 1 - m_rAnim2Rate;
    Advance(m_rTime2, m_rSpeed2 * m_rSpf2, m_nFirst2, m_nLast2);
    // InterpolateTime overwrites the local rotations, so the main pose is kept in the snapshot
    // while the old animation is posed, and then blended in with weight w.
    EachBone(m, [](VKBone &b) { b.m_qSnapShot = b.m_qLocal; });
    m->InterpolateTime(m_nFirst2, m_nLast2, m_rTime2);
    const float e2 = m_rEase2;
    EachBone(m, [e2](VKBone &b) { b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_qLocal, b.m_pData->Rot(0), e2); });
    m->m_vTrans = m->m_vTrans * m_rEase2;
    const VKVect Tb = m->m_vTrans;
    EachBone(m, [w](VKBone &b) { b.m_qLocal = vu0_quat_interpolate(b.m_qLocal, b.m_qSnapShot, b.m_qLocal, w); });
    const float q = m_rAnim2Rate;
    const VKVect A = m_vAnim2Trans;
    // A + D equals (A + Tb * q) * q, so the offset left over from the old animation shrinks with
    // the fade and is 0 when it ends.
    const VKVect D = Tb * q - (A + Tb * q) * w;
    apply = Ta * w + D;
    m_vAnim2Trans = A + D;
  }
  // 7: the additive slots.
  for (int k = 0; k < 4; k++) {
    if (m_nAddAnim[k] != 3) continue;
    const float time = m_rAddTime[k];
    const int32_t first = m_nAddFirst[k], last = m_nAddLast[k];
    // The fade in keys: 5 frames at a speed of 2 give 10. A one-shot from key 10 then has a weight
    // of 0.4 at key 14. In a short one both ramps can apply, and their weights are multiplied.
    const float F = (float)m_nAddFade[k] * m_rAddSpeed[k];
    float w = 1;
    if (F > 0) {
      if (time - (float)first < F) w = (time - (float)first) / F;
      if ((float)last + 1 - time < F) w *= ((float)last + 1 - time) / F;
    }
    EachBone(m, [](VKBone &b) { b.m_qSnapShot = b.m_qLocal; });
    m->InterpolateTime(first, last, time);
    EachBone(m, [w](VKBone &b) {
      const VKQuaternion P = b.m_qLocal;
      b.m_qLocal = b.m_qSnapShot;
      // Lays the one-shot's difference from the rest pose over what was there. Its root movement
      // is not used, because apply was fixed before.
      b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), P, b.m_qLocal, w);
    });
    m_rAddTime[k] += m_rAddSpeed[k];
    if (m_rAddTime[k] >= (float)last + 1) {
      // The slot is freed before the request is made, so it can be taken again at once.
      m_nAddAnim[k] = 0;
      if (m_idOnFinish[k]) {
        TRTrace("DelfinMtx %d one-shot %d..%d ends", (int)GetID(), (int)first, (int)last);
        VKRequest(m_idOnFinish[k], 1, 1);
      }
    }
  }
  // 8: curvature bends.
  const float side = m_rSideTurn, vert = m_rVertTurn;
  // Small curvatures are ignored. The side bend uses one key with a signed weight, the vertical
  // one key 3 for positive and key 2 for negative values.
  if (std::fabs(side) > 0.02f)
    EachBone(m, [side](VKBone &b) { b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(1), b.m_qLocal, side); });
  if (vert > 0.02f)
    EachBone(m, [vert](VKBone &b) { b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(3), b.m_qLocal, vert); });
  else if (vert < -0.02f)
    EachBone(m, [vert](VKBone &b) { b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(2), b.m_qLocal, -vert); });
  // 9.
  m->SetMatrices();
  m->SetVertices();
  m->mtx.m_Value.Trans(apply);
  m->InvalidatePos(0);
  // Replaced last, because the motion and both splashes read the former matrix.
  m_oldMtx = W;
}

void DelfinMtx::MakeSplash(const VKMatrix &W, bool above) {
  VKAct *a = TRActOf(props->m_idSplash);
  VKBrick *proto = a ? a->GetOwner() : nullptr;
  if (!proto) return;
  VKVect pos = Pos(W);
  pos.y = m_rWater;
  VKVect d = Pos(W) - Pos(m_oldMtx);
  // When rising out of the water the movement is reversed for the splash.
  if (above) d = -d;
  VKVect z = W.vz;
  z.w = 0;
  VKVect a3 = z * 0.8f, a4 = z * 0.9f;
  a3.y = a4.y = 0;
  GlobalMakeSplash(proto, pos, d, -z, a3, 0.32f, a4, 0.4f);
  TRTrace("DelfinMtx %d surface splash, %s", (int)GetID(), above ? "up" : "down");
}

void DelfinMtx::MakeTWSplash(const VKMatrix &W) {
  VKAct *a = TRActOf(props->m_idSplashTW);
  if (TailWalkSplash(m_TWCount, a ? a->GetOwner() : nullptr, W, Pos(m_oldMtx), m_rWater))
    TRTrace("DelfinMtx %d tail-walk splash", (int)GetID());
}

void DelfinMtxChangeAnim::Execute() {
  const DelfinMtxChangeAnimProps &t = VKTemplateOf<DelfinMtxChangeAnimProps>(this, DelfinMtxChangeAnimFactoryInstance);
  DelfinMtx *target = TRActAs<DelfinMtx>(t.action, DelfinMtxFactoryInstance.m_nType);
  // Stays active and tries again next frame until the target is active now and was so before; its
  // activation resets the animations and would undo a change made too early.
  if (!target || !target->IsOnFlag(VKF_ACTIVE) || !target->IsOnOldFlag(VKF_ACTIVE)) return;
  const int32_t anim = t.animacio;
  if (t.task == 0) {
    if (anim == 3)
      if (DelfinMtxProps *tp = target->props) {
        // Written before ChangeAnimation, since SetAnimation reads the free range from the
        // template.
        tp->m_nFreeFirst = (int32_t)t.first;
        tp->m_nFreeLast = (int32_t)t.last;
      }
    target->ChangeAnimation(anim, t.fade, t.speed);
  } else if (t.task == 1) {
    // For animations 0, 1 and 2 the template's own range is replaced by the one SetAnimation uses.
    int32_t first = t.first, last = t.last;
    if (anim == 1) first = 6, last = 37;
    else if (anim == 0) first = 0, last = 0;
    else if (anim == 2) first = 102, last = 133;
    target->AddAnimation(first, last, t.speed, t.fade, t.onfinish);
  }
  // The switch works once per activation, also when the request was refused or the task is
  // unknown.
  Deactivate(1);
}
