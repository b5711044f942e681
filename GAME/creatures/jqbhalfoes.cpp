// The serpent-like attacker and the ink-squirting squid.
#include "GAME/creatures/jqbhalfoes.h"

#include <algorithm>
#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkskel.h"

// Two skeleton-bodied creatures, each a state machine run once a frame. Execute measures where the
// player, the home and the creature are, lets the state steer a MovClass, writes the resulting
// rotation and step into the owner's matrix, pushes the owner out of obstacles and then poses the
// body. Messages and contacts arrive outside that step and leave their effect in state, force,
// count or irany for the next frame. Nothing runs until activation has set m_bReady. The attacker
// also drags two bone chains, which need the owner's matrix of the frame before.
JQSzalagosActFactory JQSzalagosActFactoryInstance("JQSzalagosAct", TRActor::Factory);
JQKalmarActFactory JQKalmarActFactoryInstance("JQKalmarAct", TRActor::Factory);
VK_REGISTER_FIELDS(JQSzalagosAct, JQ_SZALAGOS_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQKalmarAct, JQ_KALMAR_FIELDS)

JQSzalagosAct::JQSzalagosAct() { JQ_SZALAGOS_FIELDS(VK_FIELD_DEFAULT) }
JQSzalagosActProps::JQSzalagosActProps() { JQ_SZALAGOS_FIELDS(VK_FIELD_DEFAULT) }
JQKalmarAct::JQKalmarAct() = default;
JQKalmarActProps::JQKalmarActProps() { JQ_KALMAR_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQSzalagosAct::GetActFactory() { return &JQSzalagosActFactoryInstance; }
VKActFactory *JQSzalagosAct::Factory() { return &JQSzalagosActFactoryInstance; }
VKActFactory *JQKalmarAct::GetActFactory() { return &JQKalmarActFactoryInstance; }
VKActFactory *JQKalmarAct::Factory() { return &JQKalmarActFactoryInstance; }

namespace {

// The attacker's body chain, the chain trailing behind bone 2, and an elbow
// list that names no bone.
constexpr int32_t szalbones[] = {1, 2, 6, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr int32_t aramszedobones[] = {2, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int32_t res[] = {99, -1};
// These must match the lengths of the two lists above. Bone 26 is the highest index used, so the
// body check at activation must guarantee at least 27 bones.
constexpr int32_t kBodyBones = 14, kTrailBones = 10;
// Frames of the death fade.
constexpr int32_t kFade = 60;

// The hit points are written into the template.
JQSzalagosActProps &SzTpl(const JQSzalagosAct *act) {
  return TRTemplateRef<JQSzalagosActProps>(act, JQSzalagosActFactoryInstance);
}

const JQKalmarActProps &KTpl(const JQKalmarAct *act) {
  return VKTemplateOf<JQKalmarActProps>(act, JQKalmarActFactoryInstance);
}

VKVect Flat(VKVect v) {
  v.w = 0;
  return v;
}

// One draw: 0 .. 32767.
int32_t Rnd() { return (int32_t)VKNextRandom(); }

// A value eased toward a target by a fraction of the gap.
void Ease(float &v, float target, float k) { v += (target - v) * k; }

// Null when the act has no owner or the first child gives no skeleton model; callers test for it.
VKSkeletonModel *BodyOf(const VKAct *act) {
  VKBrick *o = act->GetOwner();
  return o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
}

}  // namespace

// --- the serpent-like attacker -----------------------------------------------------------

VKSkeletonModel *JQSzalagosAct::Model() const { return BodyOf(this); }

// Answers 0 for a message it took, 1 for a charge that did no harm and -1 for other codes or when
// the act is not found.
int32_t JQSzMsgHnd(VKBrick *brick, int32_t code, float *args) {
  JQSzalagosAct *a = TRFirstActAs<JQSzalagosAct>(brick, JQSzalagosActFactoryInstance.m_nType);
  if (!a) return -1;
  VKBrick *owner = a->GetOwner();
  if (code == TRMSG_SONR) {
    // The pulse's travel axis.
    const float *w = TRPayload(a, code, args, (int32_t)TRSONR_MATRIX + TRMATRIX_Z + 3);
    // Replaces any push still running. For a unit axis this is 3 units a frame; Execute scales by
    // 0.92 before moving, so the first step is 2.76 and the whole push about 34.5 units.
    if (w) a->force = VKVect{w[12], w[13], w[14], 0} * 3.0f;
    return 0;
  }
  if (code == TRMSG_CHRG) {
    // The charge vector and the word after it, which the answer overwrites.
    args = TRPayload(a, code, args, TRCHRG_VECTOR + 4);
    if (!args) return 1;
    // The answer is written before the strength test, so a charge too weak to hurt gets it as
    // well.
    args[3] = 2.0f;
    const VKVect v{args[0], args[1], args[2], 0};
    // The limit is on the squared length, so a charge vector shorter than about 0.71 does nothing.
    // A dying attacker is left out too, as another hit would set count back and restart the fade.
    if (v.GetLength2() < 0.5f || a->state == JQSzalagosAct::DYING) return 1;
    a->force = v * 2.0f;
    JQSzalagosActProps &t = SzTpl(a);
    t.hp -= 1;
    if ((int32_t)t.hp <= 0) {
      TRSetState(a, a->state, JQSzalagosAct::DYING, "state");
      a->count = kFade;
    }
    return 0;
  }
  if (code == TRMSG_HOLD) {
    args = TRPayload(a, code, args, TRMATRIX_POS + 3);
    if (args && owner) {
      const VKVect fwd{args[TRMATRIX_Z], args[TRMATRIX_Z + 1], args[TRMATRIX_Z + 2], 0};
      const VKVect at{args[TRMATRIX_POS], args[TRMATRIX_POS + 1], args[TRMATRIX_POS + 2], 0};
      const VKVect pull = at + fwd * (float)SzTpl(a).sonartav;
      // The pull is set afresh from the remaining gap at each message, so it weakens as the
      // attacker nears the point. Its own speed is zeroed so that it does not swim against the
      // pull.
      a->force = Flat(pull - TRWorldPos(owner)) * (float)SzTpl(a).sonarsmooth;
      a->mov.speed = 0;
    }
    return 0;
  }
  return -1;
}

// Takes the part along n out of the heading, which needs n at unit length: heading (3, -4, 0)
// against n (0, 1, 0) leaves (3, 0, 0), normalized to (1, 0, 0). The new heading holds for 15 to
// 44 frames before roaming picks another.
void JQSzalagosAct::SlideAlong(const VKVect &n) {
  irany = Flat(irany - n * (irany * n));
  irany.Normalize();
  count = 15 + Rnd() % 30;
}

void JQSzalagosAct::OnActivate() {
  // Cleared first, so an activation that is refused below leaves Execute and OnAutoCollision idle.
  m_bReady = 0;
  VKBrick *owner = GetOwner();
  if (owner && !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) owner = nullptr;
  VKSkeletonModel *model = Model();
  if (!owner) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  if (!model || model->m_nBoneNum < kBones) {
    char why[80];
    snprintf(why, sizeof why, "body needs %d bones, has %d", (int)kBones, model ? (int)model->m_nBoneNum : 0);
    TRRefuse(this, why);
    return;
  }
  const JQSzalagosActProps &t = SzTpl(this);
  owner->SetMessageHandler(JQSzMsgHnd);
  bones = szalbones;
  mov.Init();
  mov.CalcAngles(owner);
  mov.maxspeed = t.maxspeed;
  mov.accel = t.accel;
  mov.rotaccel = t.rotaccel;
  anim.InitAnim(model, 0, 30, 2.0f, 0, 1.0f);
  home = TRWorldPos(owner);
  irany = Flat(owner->GetAbsMatrix().vz * 10.0f);
  irany.y = 0;
  TRSetState(this, state, ROAM, "state");
  count = 15 + Rnd() % 30;
  // The pose is reset and the clip's matrices are built before the chains are set up on the model,
  // so they start from a current body.
  model->ResetPose();
  anim.SetMatricesVerticesNormals();
  aramszedo.Init(model, aramszedobones, res, kTrailBones, t.fma, 0, 0);
  smove.Init(model, szalbones, res, kBodyBones, t.maxangle, 0, 0);
  xbias = 0;
  count2 = 0;
  an = 0;
  force = VKVect{};
  // Equal to the present matrix, so the chains see no motion in the first frame.
  oldmtx = owner->GetAbsMatrix();
  m_bReady = 1;
}

void JQSzalagosAct::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!m_bReady || !owner || !model) return;
  JQSzalagosActProps &t = SzTpl(this);
  const VKVect own = TRWorldPos(owner);
  const VKVect player = trZuvo ? TRWorldPos(trZuvo) : own;
  // This distance and the two below are squared, and so are the template ranges they meet: a reach
  // of 50 units is written as 2500.
  const float dp = (player - own).GetLength2();
  const float ph = (home - player).GetLength2();
  const float oh = (home - own).GetLength2();
  VKVect u = Flat(player - own);
  u.Normalize();
  VKVect z = Flat(owner->GetAbsMatrix().vz);
  const float c = u * z;
  const bool controlled = TRPlayerControlled();

  force *= 0.92f;
  force.w = 0;
  VKMatrix &local = owner->mtx.m_Value;
  // The angles are read back from the matrix, so what last frame wrote, the weave included, is the
  // base of this frame's turn.
  local.GetRotation(mov.xang, mov.yang, mov.zang);

  // Easing the speed toward a target while turning toward the player.
  auto closeIn = [&](float target, float k) {
    VKVect to = Flat(player - own);
    mov.TurnToDir2(to);
    Ease(mov.speed, target, k);
  };
  auto giveUp = [&]() {
    // Roaming must count this down to zero before the next lunge. Meanwhile the attacker heads
    // away from the player for 30 to 59 frames, unless something turns it sooner.
    count2 = t.attackfreq;
    irany = -u;
    count = 30 + Rnd() % 30;
    TRSetState(this, state, ROAM, "state");
  };

  switch (state) {
    case ROAM:
      // The player's distance is taken from home, not from the attacker, and the player must be in
      // the half space ahead of it.
      if (ph < t.tamadtav && c > -0.0f && count2 == 0 && controlled) {
        TRSetState(this, state, LUNGE, "state");
        // Here count2 changes its role from the pause between attacks to the time limit of the
        // lunge.
        count2 = t.attackfreq;
        break;
      }
      if (count2 > 0) count2--;
      Ease(mov.speed, mov.maxspeed, 0.08f);
      xbias += t.wavefreq;
      if (VKBrick *feared = TRBrickOf(t.felek);
          feared && (own - TRWorldPos(feared)).GetLength2() < t.feltav) {
        // Renewed in each frame spent near the feared brick, so it keeps fleeing. The changed
        // maxspeed takes effect from the next frame, as the speed was eased above.
        irany = own - TRWorldPos(feared);
        mov.maxspeed = t.felspeed;
      } else {
        mov.maxspeed = t.maxspeed;
      }
      count--;
      // Comes after the flight so that it wins over it. Resetting count also keeps the random
      // choice below from replacing the way home.
      if (oh > t.range) {
        irany = home - own;
        count = 30 + Rnd() % 30;
      }
      if (count <= 0) {
        VKVect r;
        r.x = TRRandFrac() * 10.0f - 5.0f;
        r.y = TRRandFrac() * 10.0f - 5.0f;
        r.z = TRRandFrac() * 10.0f - 5.0f;
        r.w = 0;
        r.Normalize();
        irany = r;
        count = 30 + Rnd() % 30;
      }
      mov.TurnToDir2(irany);
      break;
    case LUNGE: {
      // The target speed shrinks with the angle to the player: straight ahead it is tamadspeed, at
      // 60 degrees half of it, and from the side or behind zero, so the attacker turns before it
      // rushes.
      closeIn(std::max(c, 0.0f) * t.tamadspeed, 0.1f);
      count2--;
      if (count2 <= 0 || ph > t.range || !controlled) {
        giveUp();
      } else if (dp < t.felhuztav) {
        TRSetState(this, state, WINDUP, "state");
        anim.InitAnim(nullptr, 31, 45, 1.0f, 0, 1.0f);
      }
      break;
    }
    case WINDUP: {
      closeIn(t.maxspeed, 0.15f);
      // Holds the result of last frame's Animate. A state change starts its clip before Animate
      // runs, so in the next frame the value already speaks of the new clip.
      if (an) {
        TRSetState(this, state, BITE, "state");
        anim.InitAnim(nullptr, 46, 55, 1.0f, 0, 1.0f);
      }
      break;
    }
    case BITE: {
      closeIn(t.harapspeed, 0.2f);
      if (an) {
        anim.InitAnim(nullptr, 0, 30, 1.0f, 0, 1.0f);
        giveUp();
      }
      break;
    }
    case DYING:
      // Runs from 60/60 down to 1/60; the frame that brings count to zero marks the brick for
      // deletion. It is just a mark, and the rest of this function still uses the brick.
      model->m_ModelAlpha = (float)count / (float)kFade;
      count--;
      if (count <= 0) {
        if (VKBrickProps *bt = owner->GetProps()) bt->SetResident();
        owner->SetFlag(VKF_DELETE);
      }
      break;
    default:
      break;
  }

  // Rotation with the weave, motion and push.
  local.SetRotation(mov.xang, mov.yang + VKSin(xbias) * t.maxbias, mov.zang);
  Ease(mov.zang, 0.0f, 0.1f);
  local.t += local.vz * mov.speed;
  local.t += force;
  local.t.w = 1.0f;
  // The collision test below has to see the position just written.
  owner->InvalidatePos(0);

  if (MovClass::BgrExclude(owner, 0) && vkpGame) SlideAlong(Flat(vkpGame->GetLastColiInfo()->sensor.cnorm));

  an = anim.Animate();
  model->SetMatrices();
  VKMatrix now = owner->GetAbsMatrix();
  // The body chain goes first because the trailing chain hangs on bone 2, which the body chain
  // also moves.
  smove.MakeaStep(now, oldmtx, -1, 1);
  smove.Move3();
  // The trailing chain's step: the owner's matrices followed by bone 2's,
  // so that the step carries the chain as the owner moved (bone 2 cancels
  // out of the motion), like the body chain's.
  const VKMatrix &b2 = model->m_pBones[2].m_mGlobal;
  VKMatrix bnow, bold;
  bnow.Multiply(now, b2);
  bold.Multiply(oldmtx, b2);
  aramszedo.MakeaStep(bnow, bold, -1, 1);
  aramszedo.MoveNotAnimate();
  owner->InvalidatePos(0);
  // Skipped when not drawn; the matrices and chains above still run, so the pose stays current for
  // when it shows again.
  if (!model->IsOnFlag(VKF_NOTDRAWN)) model->SetVertices();
  // Taken after the push out of the background, so the next chain step starts from where the brick
  // really ended.
  oldmtx = owner->GetAbsMatrix();
}

void JQSzalagosAct::OnAutoCollision(VKColiInfo *cinfo, int side) {
  if (!cinfo || !m_bReady) return;
  if (side == 2) {
    // Damage is sent for each such contact during the bite, and contacts in the other states do
    // nothing.
    if (state == BITE && (cinfo->common_group & 0x200)) TRSendDamage(trZuvo, SzTpl(this).damage);
  } else if (side == 1 && (cinfo->common_group & 2)) {
    if (VKBrick *owner = GetOwner()) MovClass::Exclude(owner, 1, 0);
    SlideAlong(Flat(cinfo->sensor.cnorm));
  }
}

// --- the squid ---------------------------------------------------------------------------

VKSkeletonModel *JQKalmarAct::Model() const { return BodyOf(this); }

// The fixed part is cntrnd and the random spread is cnt: with 60 and 30 the result is 60 to 89.
// The test for zero avoids a division by zero in the remainder.
int32_t JQKalmarAct::Timer() const {
  const JQKalmarActProps &t = KTpl(this);
  if (t.cnt == 0) return t.cntrnd;
  return t.cntrnd + Rnd() % t.cnt;
}

int32_t JQKalmarMsgHnd(VKBrick *brick, int32_t code, float *) {
  JQKalmarAct *a = TRMainActAs<JQKalmarAct>(brick, JQKalmarActFactoryInstance.m_nType);
  if (!a || code != TRMSG_SONR) return 1;
  // A pulse is ignored while it is squirting or while the last cloud is still active, so neither
  // is restarted halfway.
  if (a->state == JQKalmarAct::INK || (a->fust && a->fust->IsOnFlag(VKF_ACTIVE))) return 1;
  TRSetState(a, a->state, JQKalmarAct::INK, "state");
  a->count = 100 + Rnd() % 100;
  // Without an ink child the squid still goes through the INK state, just without a cloud.
  if (a->fust) {
    a->fust->Activate();
    a->fust->NewInit();
  }
  TRTrace("JQKalmarAct %d squirts ink for %d frames", (int)a->GetID(), (int)a->count);
  return 1;
}

void JQKalmarAct::OnActivate() {
  m_bReady = 0;
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!owner || !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  if (!model) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  const JQKalmarActProps &t = KTpl(this);
  TRLinkMainAct(owner, this, JQKalmarMsgHnd);
  VKBrick *ink = model->GetFirstChild();
  // The cast needs this type check; any other first child counts as no ink.
  fust = ink && ink->IsDerivedFrom(JXParticleFactoryInstance.m_nType) ? static_cast<JXParticle *>(ink) : nullptr;
  anim.InitAnim(model, t.uszfirst, t.uszlast, 1.0f, 0, 1.0f);
  mov.Init();
  mov.maxspeed = t.maxspeed;
  mov.accel = t.accel;
  mov.rotaccel = t.rotaccel;
  mov.CalcAngles(owner);
  TRSetState(this, state, DRIFT, "state");
  count = Timer();
  count2 = 0;
  irany = Flat(owner->GetAbsMatrix().vz * 10.0f);
  home = TRWorldPos(owner);
  m_bReady = 1;
}

void JQKalmarAct::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *model = Model();
  if (!m_bReady || !owner || !model) return;
  const JQKalmarActProps &t = KTpl(this);
  const VKVect own = TRWorldPos(owner);
  const VKVect player = trZuvo ? TRWorldPos(trZuvo) : home;
  // Plain distances, unlike the attacker's squared ones, so range is in world units here.
  const float p = (player - home).GetLength();
  const float o = (own - home).GetLength();
  VKVect u = Flat(player - own);
  u.Normalize();
  VKMatrix &local = owner->mtx.m_Value;
  const VKVect z = Flat(owner->GetAbsMatrix().vz);
  const float c = u * z;
  if (count2 > 0) count2--;
  // Compares cosines, so szogrange is the angle to either side of the view axis: at 60 degrees c
  // must exceed 0.5. The player's distance is again measured from home.
  const bool inView = trZuvo && p < t.range && c > VKCos(t.szogrange);

  VKVect here = own;
  switch (state) {
    case DRIFT: {
      count--;
      // The goal moves along with the squid, so irany acts as a heading and is never reached.
      VKVect to = own + irany;
      mov.GoToPos(here, to, mov.maxspeed);
      if (count <= 0) {
        if (o > t.range) {
          TRSetState(this, state, HOME, "state");
        } else {
          irany.x = TRRandFrac() * 100.0f - 50.0f;
          irany.y = TRRandFrac() * 100.0f - 50.0f;
          irany.z = TRRandFrac() * 100.0f - 50.0f;
          irany.w = 0;
        }
        count = Timer();
      }
      // The state is tested again because the block above may just have chosen HOME, which this
      // must not overwrite.
      if (state == DRIFT && inView) TRSetState(this, state, FOLLOW, "state");
      break;
    }
    case FOLLOW: {
      mov.maxspeed = 2.0f * t.maxspeed;
      VKVect to = player;
      mov.GoToPos(here, to, mov.maxspeed);
      if (o > t.range) {
        TRSetState(this, state, HOME, "state");
        // Takes back the doubled limit that FOLLOW sets in each of its frames.
        mov.maxspeed = t.maxspeed;
      }
      break;
    }
    case HOME: {
      mov.GoToPos(here, home, 0.0f);
      // The squid itself must be back within range, or FOLLOW would send it home again in the next
      // frame.
      if (inView && o < t.range) {
        TRSetState(this, state, FOLLOW, "state");
      } else if (o < 5.0f) {
        count = Timer();
        TRSetState(this, state, DRIFT, "state");
      }
      break;
    }
    case INK: {
      count--;
      // A goal straight ahead keeps it from turning, while the step below uses the negated speed:
      // it backs away from its ink.
      VKVect to = own + z * 10.0f;
      mov.GoToPos(here, to, mov.maxspeed);
      if (count <= 0) TRSetState(this, state, HOME, "state");
      break;
    }
    default:
      break;
  }

  local.SetRotation(mov.xang, mov.yang, 0);
  local.t += local.vz * (state == INK ? -mov.speed : mov.speed);
  local.t.w = 1.0f;
  owner->InvalidatePos(0);

  // Pushing out of one contact can leave or cause another, so the test is repeated, with eight
  // rounds as the bound on a squid wedged in a corner.
  for (int round = 0; round < 8 && vkpGame && vkpGame->CheckColliAttacking(owner, 0x2000000, VKCOLI_SEARCH, 14);
       round++) {
    const VKVect n = Flat(vkpGame->GetLastColiInfo()->sensor.cnorm);
    MovClass::Exclude(owner, 1, 0);
    if (count2 == 0) {
      const VKVect zz = Flat(owner->GetAbsMatrix().vz);
      // Mirrors the view axis on the surface: (0.6, -0.8, 0) against n (0, 1, 0) becomes (0.6,
      // 0.8, 0), times 10. The count2 set below holds off further bounces for a while, so the
      // heading does not flip in every frame of contact.
      irany = Flat(zz - n * (2.0f * (zz * n))) * 10.0f;
      count = count2 = Timer();
    }
  }
  MovClass::BgrExclude(owner, 0);

  anim.Animate();
  const float scale = t.rotaccel * 40.0f;
  // Turns the yaw speed into a blend weight from -1 to 1: with rotaccel 0.01 the scale is 0.4, and
  // a yaw speed of 0.2 gives -0.5. A zero rotaccel gives no lean instead of a division by zero.
  const float w = scale != 0.0f ? std::clamp(-mov.rotyspeed / scale, -1.0f, 1.0f) : 0.0f;
  anim.Interpolate(t.ford, w);
  // Last, so that the matrices and vertices include the lean blended in above.
  anim.SetMatricesVerticesNormals();
}
