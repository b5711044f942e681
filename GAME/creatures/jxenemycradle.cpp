// The cradle fish: roaming, the brood, the swallow and the ride.
#include "GAME/creatures/jxenemycradle.h"

#include <cfloat>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/creatures/jqbhalbrood.h"
#include "GAME/creatures/object.h"
#include "GAME/player/camera.h"
#include "GAME/player/player.h"
#include "VK/vkbricks.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Drives a fish that roams near its home, releases a brood, waits for it, and can carry the player
// along a path in its mouth. Execute runs the states from ROAM through BROOD_OUT to WAIT_BROOD,
// then back to ROAM or on to CARRY. After that it moves the fish, poses the skeleton, draws the
// player to the mouth and moves the camera, each step using the result of the one before. IN_MOUTH
// is kept apart from the state: a contact or an activation sets it, and it decides where
// WAIT_BROOD leads. kRideFlag in the game state hands the ride over between stages.
JXCraddleFishFactory JXCraddleFishFactoryInstance("JXCraddleFish", VKBrick::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JXCraddleFish, JX_CRADDLE_FIELDS)
JXCraddleFishProps::JXCraddleFishProps() { JX_CRADDLE_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JXCraddleFish::GetActFactory() { return &JXCraddleFishFactoryInstance; }

namespace {

const JXCraddleFishProps &Tpl(const JXCraddleFish *a) {
  return VKTemplateOf<JXCraddleFishProps>(a, JXCraddleFishFactoryInstance);
}

constexpr float kDegree = 0.017453292f;
constexpr int32_t kHiddenModel = 0x8000000;  // a model flag: not drawn, not skinned

// The stage number of the world root (0 without a world root).
int32_t WorldStage() {
  VKBrick *r = vkpGame ? vkpGame->GetRoot() : nullptr;
  return r && r->IsDerivedFrom(VKWorld::Factory()->m_nType) ? (int32_t) static_cast<VKWorld *>(r)->m_stage : 0;
}

// The ride's path when "pathid" names one with points; null otherwise.
VKPath *RidePath(const JXCraddleFish *a) {
  VKPath *p = TRBrickAs<VKPath>(Tpl(a).pathid, VKPath::Factory()->m_nType);
  return p && p->m_Points.m_nCount > 0 ? p : nullptr;
}

// One count down that never overflows (a count left at 0 after a ride runs
// below zero and stays there in effect).
void CountDown(int32_t &c) { c = (int32_t)((uint32_t)c - 1u); }

}  // namespace

VKSkeletonModel *JXCraddleFish::Body() const {
  VKBrick *o = GetOwner();
  VKBrick *c = o ? o->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(c) : nullptr;
}

// Bone 3's matrix times the owner's gives the mouth in the owner's parent frame; without that bone
// the owner's matrix stands in. The owner is used untested, so callers must have checked it.
VKMatrix JXCraddleFish::MouthMatrix() {
  VKSkeletonModel *m = Body();
  VKBone *b = m ? m->GetBone(3) : nullptr;
  VKMatrix out = GetOwner()->mtx.m_Value;
  if (b) out = b->m_mGlobal * GetOwner()->mtx.m_Value;
  return out;
}

// Switches the group of the body's first primitive: 0 while the player is inside, 2 again after
// release. The model's groups are recalculated because they depend on its primitives.
void JXCraddleFish::MouthSensor(int32_t group) {
  VKSkeletonModel *m = Body();
  VKPrim *p = m ? m->GetFirstPrim() : nullptr;
  if (!p) return;
  p->m_SensorGroup = group;
  m->CalcPrimGroups();
}

void JXCraddleFish::OnActivate() {
  const JXCraddleFishProps &t = Tpl(this);
  VKBrick *o = GetOwner();
  VKSkeletonModel *body = Body();
  // MouthMatrix reads bone index 3, hence the minimum of four bones.
  if (!body || body->m_nBoneNum < 4) {
    TRRefuse(this, "no skeleton model of four bones as the first child");
    return;
  }
  if (!RidePath(this)) {
    TRRefuse(this, "\"pathid\" names no path with points");
    return;
  }
  fproto = TRBrickTemplateOf(t.fproto);
  if (!fproto) {
    TRRefuse(this, "\"fproto\" names no brick");
    return;
  }
  mov.Init();
  mov.CalcAngles(o);
  mov.maxspeed = t.speed;
  mov.rotaccel = t.rotaccel;
  anim.InitAnim(body, 1, 30, 0.3f, 0, 1.0f);
  fnum = t.fnum;
  fkint = 0;
  irany.x = TRRandFrac() * 20.0f - 10.0f;
  irany.y = 0;
  irany.z = TRRandFrac() * 20.0f - 10.0f;
  tattime = 0;
  nextp = 0;
  const bool ride = gamestatep && ((int32_t)gamestatep->m_flags & kRideFlag);
  // Arriving with the flag on the target stage resumes the ride with a held camera, and clearing
  // the flag lets that happen once. With the flag set on another stage neither branch runs, and
  // state, flags and count keep their values.
  if (ride && WorldStage() == kRideToStage) {
    TRSendPlayer(TRMSG_CTL0);
    TRSendPlayer(TRMSG_AIN0);
    flags = IN_MOUTH;
    gamestatep->m_flags = (int32_t)gamestatep->m_flags & ~kRideFlag;
    cam.state = 3;
    cam.target = o;
    TRSetState(this, state, CARRY, "state");
    count = 0;
    MouthSensor(0);
    TRTrace("JXCraddleFish %d carries the player on", (int)GetID());
  } else if (!ride) {
    flags = 0;
    cam.state = 0;
    TRSetState(this, state, ROAM, "state");
    count = 50 + VKNextRandom() % 100;
  }
  home = TRLocalPos(o);
  nyisdki = 0;
}

void JXCraddleFish::ReleaseBrood() {
  VKBrick *o = GetOwner();
  int32_t made = 0;
  for (int32_t i = 0; i < fnum && fproto; i++) {
    VKBrick *copy = o->Clone(fproto, 3, VKCREATE_OWNPRIMS);
    // The first failed clone ends the release. Only copies really made are added to fkint, the
    // number WAIT_BROOD waits to see at 0.
    if (!copy) break;
    if (JQKisBhalAct *kid = TRFirstActAs<JQKisBhalAct>(copy, JQKisBhalActFactoryInstance.m_nType))
      kid->anyu = o->GetID();
    VKMatrix &m = copy->mtx.m_Value;
    // Each copy starts 5 units ahead and 2 down along its own axes, then gets a random turn so
    // that the brood fans out: a fraction of 0.5 gives no turn, 0 gives -15 degrees.
    m.t += m.vz * 5.0f - m.vy * 2.0f;
    const float ay = (TRRandFrac() * 30.0f - 15.0f) * kDegree;
    const float ax = (TRRandFrac() * 30.0f - 15.0f) * kDegree;
    m.YRot(ay);
    m.XRot(ax);
    copy->InvalidatePos(0);
    copy->Activate();
    fkint += 1;
    made++;
  }
  TRTrace("JXCraddleFish %d releases %d brood", (int)GetID(), (int)made);
}

void JXCraddleFish::Flee(const VKVect &O, const VKVect &P) {
  // The heading points from the player to the fish; without its height the fish flees level.
  irany = O - P;
  irany.y = 0;
}

void JXCraddleFish::EndRide() {
  TRSendPlayer(TRMSG_AIN1);
  nextp = 0;
  flags &= ~IN_MOUTH;
  TRSendVector(trZuvo, TRMSG_PUSH, GetOwner()->mtx.m_Value.vz * 2.0f);
  TRSetState(this, state, ROAM, "state");
  cam.state = 0;
  // The player camera takes over from the last ride matrix, so the view does not jump when the
  // ride camera is switched off.
  if (trZuvoCameraControl) {
    VKVect p = cam.cmtx.t;
    trZuvoCameraControl->SetPos(p, 1);
    trZuvoCameraControl->SetRotation(cam.cmtx);
  }
  MouthSensor(2);
  TRTrace("JXCraddleFish %d spits the player out", (int)GetID());
}

void JXCraddleFish::Execute() {
  VKBrick *o = GetOwner();
  VKSkeletonModel *body = Body();
  if (!o || !body) return;
  const JXCraddleFishProps &t = Tpl(this);
  const VKVect O = TRLocalPos(o);
  const VKVect P = trZuvo ? TRLocalPos(trZuvo) : O;
  // With no player the distance is as large as possible, so the nearness tests below fail.
  const float dP = trZuvo ? (P - O).GetLength2() : FLT_MAX;
  const float dH = (home - O).GetLength2();
  const bool invisible = TRPlayerInvisible();
  const bool inMouth = flags & IN_MOUTH;

  switch (state) {
    case ROAM:
      CountDown(count);
      if (count == 0) {
        ReleaseBrood();
        TRSetState(this, state, BROOD_OUT, "state");
        count = 150;
        break;
      }
      mov.speed += (mov.maxspeed - mov.speed) * 0.05f;
      mov.TurnToDir2(irany);
      tattime += (0.0f - tattime) * 0.1f;
      // Distances are compared squared, and the way home takes precedence over fleeing. A range2
      // of 400 means turning home beyond 20 units and fleeing within the root of 200, about 14.1
      // units.
      if (dH > t.range2)
        irany = home - O;
      else if (dP < t.range2 * 0.5f && !invisible && !inMouth)
        Flee(O, P);
      break;
    case BROOD_OUT:
    case WAIT_BROOD:
      CountDown(count);
      mov.speed += (0.0f - mov.speed) * 0.05f;
      tattime += (1.0f - tattime) * 0.1f;
      mov.TurnToDir2(irany);
      if (state == BROOD_OUT) {
        // A player in the mouth cuts this phase short; otherwise it lasts until the count of 150
        // set in ROAM runs out.
        if (count == 0 || inMouth) {
          TRSetState(this, state, WAIT_BROOD, "state");
          count = 250;
        } else if (dP < t.range2 && !invisible) {
          Flee(O, P);
        }
      } else if (count == 0 || fkint == 0) {
        // The wait ends after 250 frames or as soon as no brood is left, and only here does a
        // swallowed player start the ride proper.
        if (!inMouth) {
          TRSetState(this, state, ROAM, "state");
          count = 100 + VKNextRandom() % 200;
        } else {
          TRSetState(this, state, CARRY, "state");
          nextp = 0;
          count = 100;
        }
      } else if (dP < t.range2 && !invisible && !inMouth) {
        Flee(O, P);
      }
      break;
    case CARRY: {
      // On the first stage the orbiting camera gets 100 frames before it is held in the mouth. The
      // flag is set every frame, so a stage change at any moment of the ride can be picked up by
      // the next activation.
      if (WorldStage() == kRideFromStage) {
        if (count != 0) count--;
        if (count == 0) cam.state = 3;
        if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | kRideFlag;
      }
      tattime += (0.25f - tattime) * 0.1f;
      mov.speed += (t.viszspeed - mov.speed) * 0.05f;
      VKPath *path = RidePath(this);
      if (!path) break;
      if (nextp >= 0 && nextp < path->m_Points.m_nCount) {
        VKVect d = path->m_Points.m_pArray[nextp] - O;
        mov.TurnToDir2(d);
        // A point counts as reached within 3 units. The step past the last one makes nextp equal
        // to the count, so the ride ends in the same frame.
        if (d.GetLength() < 3.0f) nextp += 1;
      }
      if (nextp == path->m_Points.m_nCount) EndRide();
      break;
    }
    default:
      break;
  }

  // Common motion.
  VKMatrix &m = o->mtx.m_Value;
  m.SetRotation(mov.xang, mov.yang, 0);
  // At a gate the fish stops advancing but goes on turning and animating.
  if (nyisdki != 1) m.t += m.vz * mov.speed;
  anim.Animate();
  anim.Interpolate(32, tattime);
  // The bones are posed even for a hidden model, because MouthMatrix reads them below; only the
  // skinning is saved.
  body->SetMatrices();
  if (!(body->m_nFlags & kHiddenModel)) body->SetVertices();
  body->InvalidatePos(0);
  // The flag is read again here because EndRide may have cleared it in this frame, and the
  // released player must not be pulled back.
  if ((flags & IN_MOUTH) && trZuvo) {
    VKMatrix B = MouthMatrix();
    B.Trans(VKVect{-1.0f, 0.0f, 0.0f, 0.0f});
    B.YRot(VK_PI);
    // While the camera is held the player sits exactly in the mouth; before that, a tenth of the
    // gap is closed per frame, which draws the player in.
    const float r = cam.state == 3 ? 1.0f : 0.1f;
    VKMatrix L = trZuvo->mtx.m_Value;
    L.vz += (B.vz - L.vz) * r;
    L.vy += (B.vy - L.vy) * r;
    L.t += (B.t - L.t) * r;
    // Blending spoils the right angles and lengths of the axes, so they are rebuilt around the
    // forward axis.
    L.vz = TRUnitWKept(L.vz);
    L.vx.CrossProduct(TRUnitWKept(L.vy), L.vz);
    L.vy.CrossProduct(L.vz, L.vx);
    trZuvo->SetRelMatrix(L);
    trZuvo->InvalidatePos(0);
    trZuvo->SetOldMatrix(&L);
  }
  o->InvalidatePos(0);
  // In hold, cam.Move places cmtx as it is, so the mouth view, one unit forward and one down, must
  // be written before that call and after the fish has moved.
  if (state == CARRY && count == 0) {
    VKMatrix c = MouthMatrix();
    c.t += c.vz - c.vy;
    cam.cmtx = c;
  }
  cam.Move();
}

void JXCraddleFish::OnAutoCollision(VKColiInfo *info, int) {
  VKBrick *o = GetOwner();
  if (!info || !o || !trZuvo || !Body()) return;
  const JXCraddleFishProps &t = Tpl(this);
  const VKVect D = TRUnitWKept(TRLocalPos(trZuvo) - TRLocalPos(o));
  // A gate stops the fish only while nyisdki is 0; at 1 Execute holds its position, and any other
  // value lets it swim on without being stopped again.
  if ((info->common_group & 0x800) && nyisdki == 0 && (flags & IN_MOUTH)) {
    nyisdki = 1;
    TRTrace("JXCraddleFish %d waits at a gate", (int)GetID());
    return;
  }
  if (!TRPlayerInvisible() || (state != BROOD_OUT && state != WAIT_BROOD)) return;
  const VKVect &fz = o->mtx.m_Value.vz;
  // Both products compare a cosine: the player must lie within the first angle of the fish's
  // forward axis and face the same way within the second. For a limit of 60 degrees the bound is
  // 0.5, so 45 degrees off, 0.707, passes.
  if (!(D * fz > VKCos(t.szajbaszog1) && trZuvo->mtx.m_Value.vz * fz > VKCos(t.szajbaszog2))) return;
  flags |= IN_MOUTH;
  // Init takes over the active camera's matrix and zeroes the easings, so the orbit grows out of
  // the present view. The state is left alone: Execute sees IN_MOUTH and moves on by itself.
  cam.Init();
  cam.target = o;
  cam.state = 2;
  cam.dist = 15.0f;
  cam.y = 10.0f;
  cam.posrate = cam.rotrate = 0.15f;
  cam.rotspeed = t.camrotspeed;
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  MouthSensor(0);
  TRTrace("JXCraddleFish %d swallows the player", (int)GetID());
}
