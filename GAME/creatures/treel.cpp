// The eel boss: the chase act, its message handler and the skeleton
// animation.
#include "GAME/creatures/treel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/creatures/trfallbreak.h"
#include "GAME/core/trmicro.h"
#include "VK/diag.h"
#include "VK/vkbox.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmoving.h"
#include "VK/vkpath.h"
#include "VK/vkskel.h"
#include "VK/vktypes.h"

// Runs a chase in which the eel follows the player along guide paths, charges up and fires bolts,
// and grabs a player who lets it come too near. TREelAct::Execute is the frame loop: it measures
// the player's motion, lets Shot and Lightning advance the bolt through the shared counters
// m_shot, m_fartick and m_ltcnt, then has Middway3 place the creature before the steering force
// and camera are derived from that place. InitDirLen must have built the path tables before any of
// this runs. Execute also writes speed and bend values into TREelAnim, which turns them into a
// skeleton pose. TREelHnd receives the actor's messages and decides which of them hurt it.
TREelActFactory TREelActFactoryInstance("TREelAct", TRActor::Factory);
TREelAnimFactory TREelAnimFactoryInstance("TREelAnim", VKSkeletonModel::Factory);

VK_REGISTER_TEMPLATE_FIELDS(TREelAct, TR_EEL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TREelAct, TR_EEL_FIELDS2)
VK_PROP(TREelAct, VKPropID, m_ShotOnWall)
VK_PROP_TEMPLATE(TREelAct, VKPropReal, m_ChargeDist)

VK_REGISTER_FIELDS(TREelAnim, TR_EELANIM_FIELDS)

VKActFactory *TREelAct::GetActFactory() { return &TREelActFactoryInstance; }
VKActFactory *TREelAct::Factory() { return &TREelActFactoryInstance; }
VKActFactory *TREelAnim::GetActFactory() { return &TREelAnimFactoryInstance; }
VKActFactory *TREelAnim::Factory() { return &TREelAnimFactoryInstance; }

namespace {

constexpr int32_t kChargeFrames = 68;   // the bolt fires when the charge counter gets here
// A float holds 2^127 but not 2^128, so the exponent has to stop here.
constexpr int32_t kMaxZapPower = 127;   // the doubling zap stops growing at 2^127
constexpr int32_t kBoneHead = 7, kBoneJaw = 4, kBoneThroat = 6, kBoneBendFirst = 8, kBoneBendLast = 16;

// Takes back the steering that Execute writes into the player's controller on chase frames. It
// runs at the start and at the end of a chase, so no pull is left on the player afterwards.
void ClearForcing(DolphCtrl *pc) {
  pc->m_ForceRate = 0;
  pc->m_ForceDir = VKVect{};
  pc->m_ForceDir.Normalize();
  pc->m_ForceAngle = 0;
  pc->m_ForceStrafe = 0;
}

}  // namespace

// Wraps an angle once by a full turn, which is enough for the difference of two angles that each
// lie within plus or minus pi. A difference of 3.5 becomes 3.5 - 6.283 = -2.783, the shorter way
// round.
float LimitAng(float a) {
  if (std::fabs(a) > VK_PI) return a > 0 ? a - 2 * VK_PI : a + 2 * VK_PI;
  return a;
}

// --- the chase act ------------------------------------------------------------------------

TREelActProps::TREelActProps() {
  TR_EEL_FIELDS(VK_FIELD_DEFAULT)
  m_idPath = 0;
  TR_EEL_FIELDS2(VK_FIELD_DEFAULT)
  m_ShotOnWall = 0;
  m_ChargeDist = 1.0f;
}

// Lightning reads this id from the act itself, not through Props().
TREelAct::TREelAct() { m_ShotOnWall = 0; }

const TREelActProps &TREelAct::Props() { return VKTemplateOf<TREelActProps>(this, TREelActFactoryInstance); }

// Returns null when the owner is missing or of another class, so callers have to test the result
// before using it.
TRActor *TREelAct::Actor() {
  VKBrick *o = GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

// Looks at the model's first act only. A TREelAnim further down the list is not found, and Execute
// then leaves the animation inputs alone.
TREelAnim *TREelAct::Anim(TRActor *actor) {
  VKBrick *model = actor->GetModel();
  VKAct *a = model ? model->GetFirstAct() : nullptr;
  return a && a->IsDerivedFrom(TREelAnimFactoryInstance.m_nType) ? static_cast<TREelAnim *>(a) : nullptr;
}

// The bolt clone is kept as a handle and looked up with a class test on each use, so a deleted
// clone gives null.
VKBrick *TREelAct::Lt() { return VKHandleGetAs<VKBrick>(m_pLt, VKBrick::Factory()->m_nType); }

// Finds the bolt's starting point by taking the head bone's position through the model's absolute
// matrix. Without that bone it falls back to the model's position, and without a model to the
// actor's.
VKVect TREelAct::Nose(TRActor *actor) {
  VKBrick *model = actor->GetModel();
  if (!model) return TRWorldPos(actor);
  const VKMatrix &mm = model->GetAbsMatrix();
  VKBone *bone = model->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType)
                     ? static_cast<VKSkeletonModel *>(model)->GetBone(kBoneHead)
                     : nullptr;
  if (!bone) return TRPoint(mm.t);
  VKVect out;
  mm.Trf(bone->m_mGlobal.t, out);
  return TRPoint(out);
}

void TREelAct::OnActivate() {
  // OnDeactivate returns at once while this is 0, so the early exits below do not run the cleanup
  // of a chase that never began.
  m_Running = 0;
  TRActor *actor = Actor();
  if (!actor) {
    GameTrace("TREelAct %d without its creature: deactivated", (int)m_nID);
    Deactivate(0);
    return;
  }
  // Execute indexes the path tables without checking that they exist, so a chase without a usable
  // first path must not start.
  if (!InitDirLen()) {
    Deactivate(0);
    return;
  }
  const TREelActProps &p = Props();
  actor->Init();
  actor->m_SpeedMax = 2.0f;
  actor->m_SpeedMin = -2.0f;
  m_camx = 0;

  // The children of this brick are the bolt's frames. The clone is made only when no earlier one
  // is still alive, so restarting the chase does not pile up copies.
  VKBrick *lt = TRBrickOf(p.m_idLightning);
  m_ltnum = lt ? lt->GetNumChildren() : 0;
  if (lt && !Lt() && lt->GetProps()) m_pLt = VKHandleOf(lt->Clone(lt->GetProps(), 1, 0));
  if (m_ltnum < 2)
    GameTrace("TREelAct %d: %d bolt frames: no bolt is shown", (int)m_nID, (int)m_ltnum);

  // -1 means that no bolt sequence is running; 0 or more is the position in one.
  m_ltcnt = -1;
  m_tick = 0;
  m_shot = 0;
  // Messages sent to the actor reach TREelHnd through this link, and the handler finds this act
  // again as the actor's main act.
  TRLinkMainAct(actor, this, TREelHnd);
  m_NoForce = 0;
  DolphCtrl *pc = TRPlayerMainAct();
  if (pc) {
    ClearForcing(pc);
    pc->EndInvisibility();
  }
  m_fartick = -1;
  // The smoothed values start as if the player were fleeing at full speed. With m_cosaT at 1,
  // Middway3 keeps the full lag and does not draw the eel toward the player.
  m_speedT = pc ? pc->m_maxspeedinfo : 0.0f;
  m_cosaT = 1.0f;
  m_Charge = 0;
  m_Running = 1;
}

// m_Running is cleared first, so a second call does nothing. The cleanup drops the path tables,
// the player's steering and the lamp.
void TREelAct::OnDeactivate() {
  if (!m_Running) return;
  m_Running = 0;
  TRPlaySound(Props().m_idPain, 0);
  CloseDirLen();
  if (GetProps()) GetProps()->ClrFlag(VKF_ACTIVE);
  if (DolphCtrl *pc = TRPlayerMainAct()) ClearForcing(pc);
  HandleZLamp(0, 0);
}

void TREelAct::Execute() {
  TRActor *actor = Actor();
  DolphCtrl *pc = TRPlayerMainAct();
  if (!m_Running || !actor || !pc) return;
  if (pc->m_Dead) {
    Deactivate(1);
    return;
  }
  const TREelActProps &p = Props();
  m_vP = TRWorldPos(actor);
  const VKMatrix &zm = trZuvo->GetAbsMatrix();
  const VKVect P = TRPoint(zm.t);
  // A point 3 units back along the player's z axis, which Middway3 turns the eel toward.
  const VKVect B = P - TRPoint(zm.vz) * 3.0f;
  const VKVect D = P - TRPoint(actor->m_Pos);
  // The player's movement since the last frame, used as a per-frame velocity when a shot is aimed
  // ahead.
  m_vZuvo = P - TRPoint(trZuvo->GetOldMatrix().t);

  m_zone = 3;
  // The first 40 chase frames are a grace period: no grab, no shot, and the smoothed values stay
  // as OnActivate set them. m_tick is raised further down, so this test still sees the previous
  // frame's count.
  if (m_tick >= 41) {
    // Once this is nonzero, the held branch below runs on each frame and nothing in it lets go;
    // OnActivate sets it back to 0.
    if (m_Charge == 0 && D.GetLength() < p.m_ChargeDist) {
      m_Charge = 1;
      TRTrace("TREelAct %d grabs the player", (int)m_nID);
    }
    m_speedT += (m_vZuvo.GetLength() - m_speedT) * 0.05f;
    // The part of the player's velocity that leads away from the eel, then taken as a share of top
    // speed from 0 to 1. Swimming toward the eel counts as 0.
    float f = TRUnitW0(D) * m_vZuvo;
    if (f < 0) f = 0;
    f = pc->m_maxspeedinfo > 0 ? f / pc->m_maxspeedinfo : 0.0f;
    if (f > 1) f = 1;
    // Turns the share into a zone from 0 (fast escape) to 3 (none): 1 gives 0.5, cut to 0; 0.8
    // gives 1.1, cut to 1; 0.5 gives 2; 0 gives 3.5, cut to 3.
    m_zone = (int32_t)((1 - f) * 3 + 0.5f);
    m_cosaT += (f - m_cosaT) * 0.05f;
  }
  TREelAnim *anim = Anim(actor);

  if (m_Charge != 0) {
    // Held: zap at every new bolt sequence, pull the player into the mouth.
    if (m_ltcnt < 0) {
      // Starts the next bolt sequence and doubles the damage: 2, then 4, then 8. Lightning needs
      // m_ltnum calls to finish a sequence, so with 6 bolt frames a zap comes every 6 frames.
      // Without a bolt to show, the sequence ends at once and a zap comes every frame.
      m_ltcnt = 0;
      TRSendDamage(trZuvo, std::ldexp(1.0f, std::min(m_Charge, kMaxZapPower)));
      if (m_Charge < kMaxZapPower) m_Charge += 1;
    }
    // Lightning does its hit test only when this is 0, so holding it at 1 keeps ordinary shot
    // damage from being added to the zaps.
    m_fartick = 1;
    m_vNose = Nose(actor);
    m_vShotTarget = P;
    Lightning();
    VKVect dir = P - m_vP;
    float dist = dir.Normalize();
    dir.w = 0;
    // The pull toward the eel is at most 0.1 per frame and never more than the distance left, so
    // the player is not pulled through to the far side.
    VKVect pull = dir * -std::min(dist, 0.1f);
    TRSendVector(trZuvo, TRMSG_PUSH, pull);
    if (dist > 0.07f) {
      float ax, ay, az, pitch, heading;
      actor->GetAbsMatrix().GetRotation(ax, ay, az);
      dir.GetAngle(pitch, heading);
      // Turns at most 0.0349 radians, about 2 degrees, per frame on each axis, taking the shorter
      // way round through LimitAng.
      float dy = std::clamp(LimitAng(heading - ay), -0.0349066f, 0.0349066f);
      float dx = std::clamp(LimitAng(pitch - ax), -0.0349066f, 0.0349066f);
      actor->mtx.m_Value.YRot(dy);
      actor->mtx.m_Value.XRot(dx);
      actor->mtx.m_Value.TransR(dir * m_speedT);
      actor->InvalidatePos(0);
      VKVect cam{m_camx, 1.4f, p.m_ChaseCamBase + m_speedT * p.m_ChaseCamMul, 0};
      actor->GetAbsMatrix().Trf(cam, cam);
      m_camx *= 0.98f;
      HandleMovModCamera(cam);
    } else {
      // A player drawn to within 0.07 takes this on every frame, on top of the zaps.
      TRSendDamage(trZuvo, 16.0f);
    }
    // The chase code is skipped while the player is held, so this act leaves the steering force as
    // the last chase frame wrote it until OnDeactivate clears it.
    return;
  }

  // Chase.
  m_tick += 1;
  // With m_rOralbon at 0 the animation opens the jaw by the full m_rMaxOral.
  if (anim) anim->m_rOralbon = anim->m_bendx = anim->m_bendy = 0;
  float pD, hD, pE, hE;
  D.GetAngle(pD, hD);
  actor->GetAbsMatrix().vz.GetAngle(pE, hE);
  const float a1 = std::fabs(TRDiffAngle(pD, pE)) + std::fabs(TRDiffAngle(hD, hE));
  // Every 32nd tick there is a one in eight chance of a cry, so about one in 256 frames on
  // average.
  if ((m_tick & 31) == 0) {
    VKNextRandom();
    if (((__vkrnd >> 16) & 7u) == 0) TRPlaySound(p.m_idCry, 0);
  }
  // Speed grows with the distance beyond m_FollowDist: 3 units beyond gives 1.2, and 5 or more
  // gives the limit of 2.
  float s = std::clamp((D.GetLength() - p.m_FollowDist) * 0.4f, 0.0f, 2.0f);
  if (a1 > VK_PI_5) {
    actor->m_Speed = 0;
    s = 0;
  } else {
    // Turning costs speed: an angle sum of 0.4 leaves 90 percent. Move uses this value, and
    // Middway3 sets it back to 0 afterwards.
    actor->m_Speed = s * (1 - a1 * 0.25f);
  }
  if (m_tick >= 41) {
    // m_fartick counts down to a fired shot's arrival. At 0 Lightning settles hit or miss, and
    // below 0 the bolt plays out and a new charge may begin. The floor keeps a long wait from
    // running the counter down without limit.
    if (m_fartick > -1000000) m_fartick -= 1;
    if (m_fartick <= 0) {
      m_vNose = Nose(actor);
      Lightning();
      // Halfway through the delay the aim is corrected once toward where the player would be on
      // arrival. With m_ShotFrameLate at 20 this happens at 10, looking 10 frames ahead, and
      // m_ShotPrecision sets how much of the error is removed.
      Shot();
    } else if (m_fartick == (int32_t)p.m_ShotFrameLate >> 1) {
      VKVect Q = P + m_vZuvo * (float)m_fartick;
      m_vShotTarget += (Q - m_vShotTarget) * p.m_ShotPrecision;
      TRTrace("TREelAct %d aims at %.3f %.3f %.3f", (int)m_nID, m_vShotTarget.x, m_vShotTarget.y, m_vShotTarget.z);
    }
  }
  Move(actor);
  // Has to follow Move, whose position it draws to the path, and precede the force and camera
  // code, which read the segment and matrix it sets.
  Middway3(actor, B, P);

  // Middway3 raises m_NoForce on a segment where paths part. The force is then weaker and its
  // angle wide, about 80 degrees, which leaves the player room to choose a path.
  if (m_NoForce != 0) {
    m_NoForce -= 1;
    pc->m_ForceRate = p.m_ForcingRate * 0.3f;
    pc->m_ForceDir = VKVect{1, 0, 0, 0};
    pc->m_ForceAngle = 1.39626f;
  } else {
    pc->m_ForceRate = p.m_ForcingRate;
    pc->m_ForceDir = Seg(m_CurPath, m_CurNode).dir;
    pc->m_ForceAngle = p.m_ForcingAng;
  }
  pc->m_ForceDir.Normalize();
  pc->m_ForceStrafe = p.m_ForcingStrafe;

  if (m_tick == 1) InitMovModCamera();
  VKVect cam{m_camx * 6, 1.4f, p.m_ChaseCamBase + m_speedT * p.m_ChaseCamMul, 0};
  if (trShakeCam > 0) {
    trShakeCam -= 1;
    float r = TRRandFrac() * 0.05f + 0.1f;
    // Odd and even counts put the camera above and below its usual height in turn, which makes the
    // shake.
    cam.y = (trShakeCam & 1) ? 1.4f + r : 1.4f - r;
  }
  actor->GetAbsMatrix().Trf(cam, cam);
  HandleMovModCamera(cam);
  // The view switches after the carrier has been set up and moved for the first time.
  if (m_tick == 1 && vkpGame && TRBrickAs<VKCamera>(p.m_idChaseCam, VKCameraFactoryInstance.m_nType)) {
    vkpGame->SetActiveCamera(p.m_idChaseCam);
    TRTrace("TREelAct %d chase camera %d", (int)m_nID, (int)p.m_idChaseCam);
  }
  if (anim) {
    anim->m_speed = VKClamp(s, 0.0f, p.m_Speed);
    anim->m_bendy = actor->m_roty;
    anim->m_bendx = actor->m_rotx;
    // For the first 19 ticks the swim cycle is held at its start with a fixed bend.
    if (m_tick < 20) {
      anim->m_bendy = -0.1309f;
      anim->m_rTime = 0;
    }
  }
}

// Advances along the body's z axis. The result is provisional, because Middway3 then eases it
// toward the path and builds the matrix from it.
void TREelAct::Move(TRActor *actor) {
  actor->m_Pos += TRUnitW0(actor->mtx.m_Value.vz) * actor->m_Speed;
  actor->m_dirx = std::clamp(actor->m_dirx, -0.523599f, 0.523599f);
  if (actor->m_Speed > actor->m_SpeedMax) actor->m_Speed = actor->m_SpeedMax;
  if (actor->m_depth > 0) actor->m_Pos.y -= actor->m_depth;
}

// --- bolts --------------------------------------------------------------------------------

void TREelAct::Shot() {
  // A running bolt sequence has to finish before the next charge can begin.
  if (m_ltcnt >= 0) return;
  const TREelActProps &p = Props();
  if (m_shot == 0) {
    // A charge starts with a chance of about 1 in 30 per call. In zone 3 it also starts on any
    // tick that leaves 2 when divided by 5, so a player who is not getting away waits a few frames
    // at most.
    if (TRRandFrac() < 0.0333333f || (m_zone == 3 && m_tick % 5 == 2)) {
      m_shot = 1;
      TRTrace("TREelAct %d charge-up", (int)m_nID);
      TRPlaySound(p.m_idChrgSnd, 0);
      if (p.m_OnRecharge) Request(p.m_OnRecharge, 1, 0, 0, 1);
    }
    return;
  }
  m_shot += 1;
  // The counter starts at 1 and rises by one per call, so the bolt is released 67 calls after the
  // charge-up sound.
  if (m_shot < kChargeFrames) return;
  m_shot = 0;
  m_ltcnt = 0;
  TRActor *actor = Actor();
  if (!actor || !trZuvo) return;
  const VKVect P = TRWorldPos(trZuvo);
  const VKVect E = P - m_vP;
  const VKVect Z = TRUnitW0(actor->GetAbsMatrix().vz);
  m_vShotTarget = P;

  if (m_zone < 2 && vkpGame && vkpGame->GetRoot()) {
    // A hanging rock ahead of a fast player: the nearest to the head.
    VKSphere s;
    // The centre lies one radius ahead of the head, so the sphere begins at the head: a radius of
    // 10 searches from 0 to 20 units ahead.
    s.c = m_vNose + Z * p.m_SphereRadWithin;
    s.r = p.m_SphereRadWithin;
    VKBrick *rock = nullptr;
    VKAct *rockAct = nullptr;
    VKVect R;
    float best = FLT_MAX;
    for (VKBrick *b = vkpGame->GetRoot()->Within(s, nullptr); b; b = b->GetChain()) {
      VKAct *a = b->GetFirstAct();
      // Only bricks whose first act is a TRFallBreak that is not yet active qualify, which leaves
      // out rocks already set off.
      if (!a || (a->m_nFlags & VKF_ACTIVE) || !a->IsDerivedFrom(TRFallBreakFactoryInstance.m_nType)) continue;
      VKVect w = TRWorldPos(b);
      float d2 = (w - m_vNose).GetLength2();
      if (d2 < best) {
        best = d2;
        rock = b;
        rockAct = a;
        R = w;
      }
    }
    if (rock) {
      R.y -= 2.0f;
      VKVect toRock = R - m_vNose;
      // The rock is chosen only if nothing else blocks the line to it, it lies within 30 degrees
      // of the eel's forward axis, and the player is nearer than the rock, so that it is still
      // ahead of them.
      if (!vkpGame->CheckLineAttacking(m_vNose, R, 1, rock, VKCOLI_SEARCH, 12) &&
          VKClosedAngle(toRock, Z) <= 0.523599f && E.GetLength2() < toRock.GetLength2()) {
        m_vShotTarget = R;
        TRTrace("TREelAct %d shoots the rock %d", (int)m_nID, (int)rock->GetID());
        // Sets off the act that follows the TRFallBreak, or the TRFallBreak itself when it is the
        // last.
        VKAct *next = rockAct->GetNext() ? rockAct->GetNext() : rockAct;
        next->Activate(0);
        // m_fartick stays at or below 0 here, so the bolt to the rock shows from the next frame on
        // and is not tested against the player.
        return;
      }
    }
  }
  m_fartick = p.m_ShotFrameLate;
  // Aims where the player will be on arrival if they keep their velocity: 0.2 per frame over 20
  // frames gives 4 units ahead. If something stands in between, the aim stops at the point of
  // contact.
  m_vShotTarget = P + m_vZuvo * (float)m_fartick;
  if (vkpGame && vkpGame->CheckLineAttacking(P, m_vShotTarget, 1, nullptr, VKCOLI_SEARCH, 12))
    m_vShotTarget = TRPoint(vkpGame->m_cinfo.sensor.cpos);
  TRTrace("TREelAct %d fires at %.3f %.3f %.3f", (int)m_nID, m_vShotTarget.x, m_vShotTarget.y, m_vShotTarget.z);
}

// Advances the bolt by one frame per call. It plays the sound at the start of a sequence, settles
// hit or miss on the arrival frame, and shows one child of the clone stretched from head to
// target. m_vNose and m_vShotTarget must be up to date before the call.
void TREelAct::Lightning() {
  const TREelActProps &p = Props();
  if (m_ltcnt == 0) TRPlaySound(p.m_idShotSnd, 0);
  if (m_fartick == 0 && trZuvo) {
    const VKVect P = TRWorldPos(trZuvo);
    const VKVect d = TRUnitW0(m_vShotTarget - m_vNose);
    const VKVect v = P - m_vNose;
    const float along = v * d;
    // The player's distance from the bolt's line, by Pythagoras: 5 units away with 4 along the
    // line gives a miss of 3. The lower limit of 0 keeps a rounding error from giving a negative
    // root.
    const float miss = std::sqrt(std::max(0.0f, v.GetLength2() - along * along));
    if (miss > p.m_ShotNearing) {
      // A missed bolt runs on in the same direction for m_SphereRadWithin, or until it meets
      // something, where a copy of the wall effect is set facing along the surface normal.
      m_vShotTarget = m_vNose + d * p.m_SphereRadWithin;
      if (vkpGame && vkpGame->CheckLineAttacking(m_vNose, m_vShotTarget, 1, nullptr, VKCOLI_SEARCH, 12)) {
        const VKColiSide &side = vkpGame->m_cinfo.sensor;
        m_vShotTarget = TRPoint(side.cpos);
        VKBrickProps *fx = m_ShotOnWall ? VKGetBrickProps(m_ShotOnWall) : nullptr;
        TRActor *actor = Actor();
        VKBrick *copy = fx && actor ? actor->Clone(fx, 0, VKCREATE_OWNPRIMS) : nullptr;
        if (copy) {
          copy->mtx.m_Value.ClearRotation();
          copy->mtx.m_Value.LookAt(side.cnorm);
          copy->mtx.m_Value.t.x = side.cpos.x;
          copy->mtx.m_Value.t.y = side.cpos.y;
          copy->mtx.m_Value.t.z = side.cpos.z;
          copy->InvalidatePos(0);
        }
      }
    } else {
      // In zones 0 to 2 damage falls off with the miss: 0.5 out of a limit of 2 gives a factor of
      // 0.75. In zone 3 any hit counts three times, however close.
      const float factor = m_zone < 3 ? 1 - miss / p.m_ShotNearing : 3.0f;
      TRTrace("TREelAct %d hits the player, miss %.3f", (int)m_nID, miss);
      TRSendDamage(trZuvo, p.m_ShotDamage * factor);
      if (p.m_OnZuvoHit) Request(p.m_OnZuvoHit, 1, 0, 0, 1);
    }
  }
  VKBrick *lt = Lt();
  if (m_ltnum < 2 || !lt) {
    // Without two bolt frames nothing is shown: the bolt ends on arrival.
    m_ltcnt = -1;
    HandleZLamp(0, 0);
    return;
  }
  if (m_ltcnt < 0) {
    HandleZLamp(0, 0);
    return;
  }
  // Counting comes before showing, so child 0 is never displayed. The call that reaches m_ltnum
  // sets -1, which matches no child and so switches them all off.
  m_ltcnt += 1;
  if (m_ltcnt >= m_ltnum) m_ltcnt = -1;
  const VKVect V = m_vShotTarget - m_vNose;
  const float L = V.GetLength();
  float pitch, heading;
  V.GetAngle(pitch, heading);
  int32_t i = 0;
  for (VKBrick *c = lt->GetFirstChild(); c && i < m_ltnum; c = c->GetNext(), i++) {
    if (i == m_ltcnt) {
      VKMatrix &m = c->mtx.m_Value;
      m.MakeIdentity();
      // The bolt is placed at the midpoint and scaled by its length: 10 units gives a width of 1.7
      // and a length scale of 2.5. The scale is uneven, so changing the order of the rotations
      // around it would distort the shape.
      m.t = TRPoint((m_vShotTarget + m_vNose) * 0.5f);
      m.t.w = 1;
      m.YRot(heading);
      m.XRot(pitch);
      const float w = std::min(L * 0.12f + 0.5f, 2.5f);
      m.Scale(w, w, L * 0.25f);
      m.ZRot(0.785398f);
      m.YRot(1.5708f);
      c->Activate();
      // The lamp flickers: odd frames are black and even ones fade, so frame 2 gives 191 * 0.502,
      // cut to 95.
      const float level = (m_ltcnt & 1) ? 0.0f : (float)(255 - 32 * m_ltcnt) * 0.502f;
      HandleZLamp(L * 8, level);
      TRTrace("TREelAct %d bolt frame %d length %.3f light %d", (int)m_nID, (int)m_ltcnt, L, (int)VKTruncToInt(level));
    } else {
      c->Deactivate();
    }
    c->InvalidatePos(0);
  }
}

// The intensity only decides between on and off; level is the grey value for all three colours.
// Light and template are written together so that they agree.
void TREelAct::HandleZLamp(float intensity, float level) {
  VKLight *light = TRBrickAs<VKLight>(Props().m_idZLamp, VKLightFactoryInstance.m_nType);
  if (!light) return;
  VKBrickProps *tp = light->GetProps();
  VKLightProps *t = tp && tp->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? static_cast<VKLightProps *>(tp) : nullptr;
  if (intensity > 0) {
    const int32_t c = VKTruncToInt(level);
    light->SetFlag(VKF_ACTIVE);
    light->m_Red = c;
    light->m_Green = c;
    light->m_Blue = c;
    if (t) {
      t->SetFlag(VKF_ACTIVE);
      t->m_Red = c;
      t->m_Green = c;
      t->m_Blue = c;
    }
  } else {
    light->ClrFlag(VKF_ACTIVE);
    if (t) t->ClrFlag(VKF_ACTIVE);
  }
}

void TREelAct::Pain(TRActor *actor) {
  if (!actor || !actor->m_Paining) return;
  VKBrick *child = actor->GetFirstChild();
  VKBrick *grandchild = child ? child->GetFirstChild() : nullptr;
  VKBrickProps *tp = grandchild ? grandchild->GetProps() : nullptr;
  if (tp && tp->IsDerivedFrom(VKLightFactoryInstance.m_nType)) {
    auto *t = static_cast<VKLightProps *>(tp);
    // The light changes every two counts: 20 is white, 19 and 18 are black, 17 and 16 are white
    // again. The last count, 1, leaves it white.
    const int32_t c = (actor->m_Paining & 2) ? 0 : 255;
    t->m_Red = c;
    t->m_Green = c;
    t->m_Blue = c;
  }
  actor->m_Paining -= 1;
}

// --- guide paths --------------------------------------------------------------------------

int TREelAct::InitDirLen() {
  // Builds flat tables of points and unit directions for up to three paths and returns 0 if the
  // first cannot be used. Old tables are dropped first, so it can be called again.
  CloseDirLen();
  const TREelActProps &p = Props();
  const int32_t ids[3] = {p.m_idChasePth, p.m_idChasePth2, p.m_idChasePth3};
  VKPath *paths[3] = {};
  m_nPath = 0;
  for (int k = 0; k < 3; k++) {
    paths[k] = TRBrickAs<VKPath>(ids[k], VKPathFactoryInstance.m_nType);
    m_Path[k] = paths[k] ? VKHandleOf(paths[k]) : 0;
  }
  const int32_t count = paths[0] ? paths[0]->m_Points.m_nCount : 0;
  if (count < 2 || !paths[0]->m_Points.m_pArray) {
    GameTrace("TREelAct %d without a guide path of two points or more: deactivated", (int)m_nID);
    return 0;
  }
  // Every path is read with the first path's point count: one with fewer
  // points would be read past its end, so it and the paths after it are
  // not used; one with more has its extra points left unread.
  for (m_nPath = 1; m_nPath < 3 && paths[m_nPath]; m_nPath++) {
    if (paths[m_nPath]->m_Points.m_nCount < count || !paths[m_nPath]->m_Points.m_pArray) {
      GameTrace("TREelAct %d: guide path %d has %d points, fewer than %d: not used", (int)m_nID, (int)m_nPath,
                (int)paths[m_nPath]->m_Points.m_nCount, (int)count);
      break;
    }
  }
  m_PntNum = count - 1;
  // Segments are stored m_PntNum per path and points one more. With 30 points, segment 3 of path 1
  // is entry 32, while point 3 of path 1 is entry 33.
  m_pDirInfo.assign((size_t)(m_nPath * m_PntNum), DirLenInfo{});
  m_Points.assign((size_t)(m_nPath * count), VKVect{});
  float sum = 0;
  for (int k = 0; k < m_nPath; k++) {
    for (int i = 0; i < count; i++) m_Points[(size_t)(k * count + i)] = TRPoint(paths[k]->m_Points.m_pArray[i]);
    for (int i = 0; i < m_PntNum; i++) {
      DirLenInfo &s = m_pDirInfo[(size_t)(k * m_PntNum + i)];
      s.dir = Point(k, i + 1) - Point(k, i);
      s.len = s.dir.Normalize();
      s.dir.w = 0;
      sum += s.len;
    }
  }
  // The lag behind the player and the camera's look-ahead are shares of the average path length:
  // 0.01 of 400 units is 4.
  m_PathLength = sum / (float)m_nPath;
  m_4m = p.m_EelBackward * m_PathLength;
  m_40m = p.m_CamForward * m_PathLength;
  m_CurPath = 0;
  // -1 makes the next Middway3 call look up the player's segment and place the eel there.
  m_CurNode = -1;
  for (MinInfo &mi : m_MinInfo) mi = MinInfo{};
  return 1;
}

// After this Seg and Point have nothing to index, so path code may run again only after InitDirLen
// has succeeded.
void TREelAct::CloseDirLen() {
  m_pDirInfo.clear();
  m_pDirInfo.shrink_to_fit();
  m_Points.clear();
  m_Points.shrink_to_fit();
}

// Stores the segment nearest to p in m_MinInfo[path]. A segment counts only if p projects between
// its ends and lies within 100 units of its line, since best holds a squared distance.
void TREelAct::TROnPath2(int path, const VKVect &p) {
  float best = 10000.0f;
  bool found = false;
  for (int i = 0; i < m_PntNum; i++) {
    const DirLenInfo &s = Seg(path, i);
    const VKVect v = p - Point(path, i);
    const float t = v * s.dir;
    const float d2 = v.GetLength2() - t * t;
    if (t > 0 && t < s.len && d2 < best) {
      best = d2;
      m_MinInfo[path] = MinInfo{i, d2, t};
      found = true;
    }
  }
  if (found) return;
  // On no segment: the nearest segment end.
  float nearest = FLT_MAX;
  for (int i = 0; i <= m_PntNum; i++) {
    const float d2 = (p - Point(path, i)).GetLength2();
    if (d2 < nearest) {
      nearest = d2;
      // The last point starts no segment, so it is recorded as the far end of the segment before
      // it.
      const int node = i < m_PntNum ? i : m_PntNum - 1;
      m_MinInfo[path] = MinInfo{node, d2, i < m_PntNum ? 0.0f : Seg(path, node).len};
    }
  }
}

// Signed distance along the current segment: negative before its start, larger than its length
// past its end. m_CurNode must not be -1 here.
float TREelAct::GetT(const VKVect &p) { return (p - Point(m_CurPath, m_CurNode)) * Seg(m_CurPath, m_CurNode).dir; }

// Gives the distance along the segment, the squared distance from its line and the part of v that
// runs along it. Middway3 compares two paths with these at the same segment number.
void TREelAct::GetPathParams(int path, const VKVect &p, const VKVect &v, float &t, float &d2, float &vt) {
  const VKVect d = p - Point(path, m_CurNode);
  const VKVect &dir = Seg(path, m_CurNode).dir;
  t = d * dir;
  d2 = d.GetLength2() - t * t;
  vt = v * dir;
}

void TREelAct::GetPos(int path, int node, float t, VKVect &out) {
  out = Point(path, node) + Seg(path, node).dir * t;
  out.w = 0;
}

// Steps back into the previous segment when t is negative: -2 with a previous length of 10 becomes
// 8 there. It goes back one segment at most; beyond that, GetPos extends the line.
void TREelAct::GetPos2(int path, int node, float t, VKVect &out) {
  if (t < 0 && node > 0) {
    node -= 1;
    t += Seg(path, node).len;
  }
  GetPos(path, node, t, out);
}

// The forward counterpart: 14 on a segment of length 10 becomes 4 on the next. It also moves one
// segment at most.
void TREelAct::GetPos3(int path, int node, float t, VKVect &out) {
  if (t - Seg(path, node).len > 0 && node + 1 < m_PntNum) {
    t -= Seg(path, node).len;
    node += 1;
  }
  GetPos(path, node, t, out);
}

void TREelAct::Middway3(TRActor *actor, const VKVect &B, const VKVect &P) {
  // The slower the escape, the closer the eel: m_cosaT of 0.25 gives k = 0.5, which halves the lag
  // and moves the eel half the remaining way to the player on each frame.
  const float k = std::sqrt(std::max(0.0f, m_cosaT));
  const float lag = k * m_4m;
  float w = 0.05f;
  if (m_CurNode < 0) {
    TROnPath2(m_CurPath, P);
    m_CurNode = m_MinInfo[m_CurPath].node;
    GetPos2(m_CurPath, m_CurNode, m_MinInfo[m_CurPath].t - lag, actor->m_Pos);
    w = 0;
  }
  // Switch segments between path 0 and its alternatives.
  int alt = -1;
  if (m_CurNode == 8 || m_CurNode == 28)
    alt = 1;
  else if (m_CurNode == 12 && m_CurPath != 1)
    alt = 2;
  // When the alternative path was not loaded, the eel keeps to its current path.
  if (alt >= m_nPath) alt = -1;
  float t0 = 0, d0 = 0, vt0 = 0, t1 = 0, d1 = 0, vt1 = 0;
  if (alt > 0) {
    const VKVect v = TRUnitW0(m_vZuvo);
    GetPathParams(0, P, v, t0, d0, vt0);
    GetPathParams(alt, P, v, t1, d1, vt1);
    // Prefers the path that the player follows more directly and closely, comparing speed along it
    // over squared distance. Multiplying crosswise avoids dividing by a zero distance: 0.9 at 4
    // against 0.6 at 1 compares 0.9 with 2.4 and picks the alternative.
    m_CurPath = vt0 * d1 < vt1 * d0 ? alt : 0;
    m_NoForce += 1;
  }
  float t = GetT(P);
  // Moves on by one segment per call at most, never back, and stays on the last one.
  if (t > Seg(m_CurPath, m_CurNode).len && m_CurNode < m_PntNum - 1) {
    m_CurNode += 1;
    t = GetT(P);
    // Ends the weaker steering and also selects the plain target below, since t0 and t1 were
    // measured on the segment just left.
    m_NoForce = 0;
  }
  VKVect T;
  if (m_NoForce == 0 || alt < 0) {
    GetPos2(m_CurPath, m_CurNode, t - lag, T);
  } else {
    // The target slides from the other path to the chosen one while the
    // player crosses the switch segment; before or past the segment it
    // stays on one of the two (segment 28 is the last of a 30-point path: a
    // player past its end would throw an unbounded slide far off both
    // paths).
    VKVect A0, A1;
    GetPos2(0, m_CurNode, t0 - lag, A0);
    GetPos2(alt, m_CurNode, t1 - lag, A1);
    const bool first = m_CurPath == 0;
    const VKVect &c = first ? A0 : A1;
    const VKVect &o = first ? A1 : A0;
    const float tc = first ? t0 : t1;
    const float len = Seg(m_CurPath, m_CurNode).len;
    // A quarter of the way along, the target is still three quarters of the way over to the other
    // path; at the end it lies on the chosen one.
    T = c + (o - c) * (len > 0 ? 1 - std::clamp(tc / len, 0.0f, 1.0f) : 0.0f);
  }
  actor->m_Pos += (T - actor->m_Pos) * w;
  // Comes after the easing toward the path, so a player who stalls is closed in on whatever the
  // path says; this is what brings the eel within grabbing range.
  actor->m_Pos += (P - actor->m_Pos) * (1 - k);
  actor->m_Pos.w = 0;
  VKVect toB = B - actor->m_Pos;
  toB.GetAngle(actor->m_dirx, actor->m_diry);
  VKMatrix &m = actor->mtx.m_Value;
  m.MakeIdentity();
  m.t = actor->m_Pos;
  m.t.w = 1;
  m.YRot(actor->m_diry);
  m.XRot(actor->m_dirx);
  actor->InvalidatePos(0);
  actor->m_rotx = actor->m_roty = actor->m_rotz = 0;
  actor->m_Speed = 0;
  if (m_NoForce == 0) {
    VKVect H = m.vz;
    H.y = 0;
    H = TRUnitW0(H);
    VKVect F;
    GetPos3(m_CurPath, m_CurNode, t + m_40m, F);
    F = F - T;
    F.y = 0;
    F = TRUnitW0(F);
    // The sideways camera offset follows the difference between the eel's heading and the path's
    // direction further ahead, smoothed over frames. On a switch segment it fades out instead.
    m_camx = m_camx * 0.8f + (H.z - F.z) * 0.05f;
  } else {
    m_camx *= 0.98f;
  }
}

// --- chase camera -------------------------------------------------------------------------

void TREelAct::InitMovModCamera() {
  VKBrick *carrier = TRBrickOf(Props().m_OnBeginChase);
  if (!carrier) return;
  // The absolute matrix is copied into the local one once; the flag set here keeps a later chase
  // from doing it again.
  if (!(carrier->m_nFlags & 0x20000000)) {
    carrier->mtx.m_Value = carrier->GetAbsMatrix();
    carrier->SetFlag(0x20000000);
    carrier->InvalidatePos(0);
  }
  if (VKMovingPart *part = carrier->GetMovingPart()) {
    part->MovingInit(carrier, carrier, VKVect{}, VKVect{}, VKMM_MOVING);
    part->SetMMFlag(VKMM_NOROT);
  }
}

void TREelAct::HandleMovModCamera(const VKVect &target) {
  VKBrick *carrier = TRBrickOf(Props().m_OnBeginChase);
  TRActor *actor = Actor();
  if (!carrier || !actor) return;
  carrier->mtx.m_Value.CopyRotation(actor->GetAbsMatrix());
  carrier->mtx.m_Value.XRot(-0.392699f);
  carrier->InvalidatePos(0);
  VKMovingPart *part = carrier->GetMovingPart();
  if (!part) return;
  // Turns the whole gap into a velocity so that a single step covers it: 0.5 units at 60 frames
  // per second asks for 30 units per second.
  part->m_ModelSpeed = (target - TRWorldPos(carrier)) * vkActFrameRate;
  part->m_ModelSpeed.w = 0;
  part->StepInit();
  part->Step();
}

// --- messages -----------------------------------------------------------------------------

int32_t TREelHnd(VKBrick *brick, int32_t code, float *args) {
  // Returns 0 for the codes handled here and -1 for the rest. The eel act may be absent, in which
  // case the actor stands in for it when the payload is checked.
  if (!brick || !brick->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return -1;
  auto *actor = static_cast<TRActor *>(brick);
  TREelAct *eel = TRMainActAs<TREelAct>(actor, TREelActFactoryInstance.m_nType);
  if (code == TRMSG_OFFS) {
    if ((args = TRPayload(eel ? static_cast<VKBase *>(eel) : actor, code, args, TRVEC_WORDS))) {
      actor->m_Pos.x += args[0];
      actor->m_Pos.y += args[1];
      actor->m_Pos.z += args[2];
    }
    return 0;
  }
  // Ordinary damage is accepted and ignored; the rock and sonar messages below are what hurt the
  // eel.
  if (code == TRMSG_DAMG) return 0;
  if (code == TRMSG_ROCK) {
    if ((args = TRPayload(eel ? static_cast<VKBase *>(eel) : actor, code, args, TRAMOUNT_WORDS))) {
      actor->Damage(VKTruncToInt(args[0]));
      // Starts the countdown that Pain uses for blinking, and mutes the sonar pain sound while it
      // is above 0.
      actor->m_Paining = 20;
    }
    return 0;
  }
  if (code == TRMSG_SONR) {
    if (TRPowerSonar(eel ? static_cast<VKBase *>(eel) : actor, code, args)) {
      if (actor->m_Paining == 0 && eel)
        TRPlaySound(VKTemplateOf<TREelActProps>(eel, TREelActFactoryInstance).m_idPain, 0);
      const int32_t power = VKTruncToInt(args[TRSONR_POWER]);
      // The product is formed unsigned, because signed overflow would be undefined. A power of 10
      // does 50 damage.
      actor->Damage((int)(int32_t)((uint32_t)power * 5u));
    }
    return 0;
  }
  return -1;
}

// --- the skeleton animation ---------------------------------------------------------------

namespace {

VKSkeletonModel *SkelOf(VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(VKSkeletonModelFactoryInstance.m_nType) ? static_cast<VKSkeletonModel *>(o) : nullptr;
}

void RotBone(VKSkeletonModel *m, int32_t i, float x, float y) {
  if (VKBone *b = m->GetBone(i)) b->Rot(x, y, 0);
}

}  // namespace

TREelAnimProps::TREelAnimProps() { TR_EELANIM_FIELDS(VK_FIELD_DEFAULT) }
TREelAnim::TREelAnim() { TR_EELANIM_FIELDS(VK_FIELD_DEFAULT) }

// Prepares the skeleton in its first pose and lays the path points in a straight line along the
// model's z axis, m_BoneLength apart. Without a skinned model the act switches itself off.
void TREelAnim::OnActivate() {
  m_pSkel = SkelOf(this);
  if (!m_pSkel) {
    GameTrace("TREelAnim %d without its skinned model: deactivated", (int)m_nID);
    Deactivate(0);
    return;
  }
  if (m_nFrames < 1) GameTrace("TREelAnim %d: %d swim frames: key 0 is posed", (int)m_nID, (int)m_nFrames);
  m_bendx = m_bendy = 0;
  m_pSkel->BeginSkel();
  if (m_pSkel->m_pBones) {
    m_pSkel->InterpolateTime(0, 0, 0.0f);
    m_pSkel->SetMatrices();
  }
  m_rTime = 0;
  m_pSkel->m_npKey2 = 0;
  m_pSkel->m_rpFract = 0;
  const size_t n = (size_t)m_PATHPOINTS_MAX + 1;
  m_ChargOffset.assign(n, VKVect{});
  m_ChargMo = m_SonaredMo = 0;
  m_PathPoints.assign(n, VKVect{});
  const VKMatrix &w = m_pSkel->GetAbsMatrix();
  m_PathPoints[0] = TRPoint(w.t);
  for (size_t i = 1; i < n; i++) m_PathPoints[i] = m_PathPoints[i - 1] + TRPoint(w.vz) * (float)m_BoneLength;
}

void TREelAnim::OnDeactivate() {
  if (m_pSkel) m_pSkel->EndSkel();
  m_PathPoints.clear();
  m_ChargOffset.clear();
  // Execute returns on a null skeleton, so nothing is posed after EndSkel.
  m_pSkel = nullptr;
}

void TREelAnim::Execute() {
  VKSkeletonModel *m = m_pSkel;
  if (!m) return;
  VKSkeleton *skel = m->GetSkeleton();
  const int32_t keys = skel ? skel->m_nNumKey : 0;
  if (m_nFrames < 1 || keys < 1) {
    m_rTime = 0;
  } else {
    const int64_t n = m_nFrames;
    // TREelAct supplies m_speed, so the swim cycle quickens with the chase. The time is cut to a
    // whole number and wrapped: with 20 frames, 18 plus 3.5 becomes 21 and then 1. A negative
    // remainder is lifted back into range.
    const float x = (float)m_rSpeed0 + (float)m_rSpeedD * m_speed + m_rTime;
    int64_t r = (int64_t)VKTruncToInt(x) % n;
    if (r < 0) r += n;
    m_rTime = (float)r;
  }
  if (!m->m_pBones) return;
  // Keeps the last key within those the skeleton has, and at 0 when there are none.
  const int32_t last = std::max(0, std::min((int32_t)m_nFrames, keys - 1));
  m->InterpolateTime(0, last, m_rTime);
  m->m_vTrans = VKVect{};
  // The extra rotations go on top of the interpolated pose, so they must come after
  // InterpolateTime and before SetMatrices.
  for (int32_t i = kBoneBendFirst; i <= kBoneBendLast; i++)
    RotBone(m, i, m_bendy * m_BendFactor, m_bendx * m_BendFactor);
  // m_rOralbon of 0 opens the jaw fully and 1 closes it. An opening of 0.6 turns the jaw bone by
  // 0.4 and the throat by -0.58.
  const float jaw = m_rMaxOral * std::fabs(1 - m_rOralbon);
  RotBone(m, kBoneJaw, 0, jaw - 0.2f);
  RotBone(m, kBoneThroat, 0, -0.4f - 0.3f * jaw);
  m->SetMatrices();
  m->SetVertices();
  m->mtx.m_Value.Trans(m->m_vTrans);
  m->InvalidatePos(0);
}

// Pushes the path points near centre along dir, fading evenly with distance: with a reach of 4, a
// point 1 unit away gets 0.75 of dir. Before activation and after deactivation the tables are
// empty and the call does nothing.
void TREelAnim::Charged(VKVect centre, VKVect dir) {
  if (m_PathPoints.size() < (size_t)m_PATHPOINTS_MAX + 1 || m_ChargOffset.size() < m_PathPoints.size()) return;
  m_ChargMo = m_ChargMorphStep;
  for (int32_t i = 1; i <= m_PATHPOINTS_MAX; i++) {
    const float d = (m_PathPoints[(size_t)i] - centre).GetLength();
    // The negated test also catches a reach of 0, which would otherwise be divided by.
    m_ChargOffset[(size_t)i] =
        d > m_ChargMorphDist || !(m_ChargMorphDist > 0) ? VKVect{} : TRPoint(dir * ((m_ChargMorphDist - d) / m_ChargMorphDist));
  }
}

void TREelAnim::Charg_slow() {
  if (m_ChargMo <= 0) return;
  // Shrinks the offsets in equal steps: from 4 the factors are 3/4, 2/3, 1/2 and 0, which leaves
  // 75, 50, 25 and 0 percent of the start.
  const float f = (float)(m_ChargMo - 1) / (float)m_ChargMo;
  for (VKVect &o : m_ChargOffset) o *= f;
  m_ChargMo -= 1;
}

void TREelAnim::Sonared() { m_SonaredMo = m_SonaredMorphStep; }
