// The cradle fish's brood, its gate guard and the ride camera.
#include "GAME/creatures/jqbhalbrood.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/statetrace.h"
#include "GAME/creatures/jxenemycradle.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkquat.h"
#include "VK/vkskel.h"

// Steers a few swimmers and a camera from the state of one cradle fish. In each frame a swimmer's
// Execute reads the fish, gives MovClass a goal, and SwimStep turns the resulting angles and speed
// into the owner's matrix. The fish is also the channel back: returning brood members lower its
// fkint, and the guard answers nyisdki 1 with 2. OnActivate must have found a skeleton model
// first, since posing works on that child. The camera only copies matrices and finds its fish
// through FindAction.
JQKisBhalActFactory JQKisBhalActFactoryInstance("JQKisBhalAct", VKBrick::Factory);
JQHalorActFactory JQHalorActFactoryInstance("JQHalorAct", VKBrick::Factory);
JQBhalCamActFactory JQBhalCamActFactoryInstance("JQBhalCamAct", VKCamera::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQKisBhalAct, JQ_KISBHAL_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQHalorAct, JQ_HALOR_FIELDS)
JQHalorActProps::JQHalorActProps() { JQ_HALOR_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQKisBhalAct::GetActFactory() { return &JQKisBhalActFactoryInstance; }
VKActFactory *JQHalorAct::GetActFactory() { return &JQHalorActFactoryInstance; }
VKActFactory *JQBhalCamAct::GetActFactory() { return &JQBhalCamActFactoryInstance; }

namespace {

// The first child as a skeleton model, or null.
VKSkeletonModel *SkinOf(VKBrick *b) {
  VKBrick *c = b ? b->GetFirstChild() : nullptr;
  return c && c->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(c) : nullptr;
}

// The local rotation rebuilt from the steering angles, then the forward
// step along the new Z axis.
void SwimStep(VKBrick *o, const MovClass &mov) {
  VKMatrix &m = o->mtx.m_Value;
  // The rotation is set first because the step reads m.vz from it, so a turn already bends the
  // path in the same frame.
  m.SetRotation(mov.xang, mov.yang, 0);
  m.t += m.vz * mov.speed;
  o->InvalidatePos(0);
}

// A random horizontal offset of the guard: x and z in [-5, 5).
VKVect GuardOffset() {
  VKVect v;
  v.x = TRRandFrac() * 10.0f - 5.0f;
  v.z = TRRandFrac() * 10.0f - 5.0f;
  return v;
}

}  // namespace

// --- the brood member -------------------------------------------------------------------

VKSkeletonModel *JQKisBhalAct::Body() const { return SkinOf(GetOwner()); }

void JQKisBhalAct::Leave(const char *why) {
  VKBrick *o = GetOwner();
  // A second call while the brick is already marked does nothing, so each departure is traced
  // once.
  if (o->IsOnFlag(VKF_DELETE)) return;
  TRTrace("JQKisBhalAct %d leaves: %s", (int)GetID(), why);
  o->SetFlag(VKF_DELETE);
}

void JQKisBhalAct::OnActivate() {
  const JQKisBhalActProps &t = VKTemplateOf<JQKisBhalActProps>(this, JQKisBhalActFactoryInstance);
  VKSkeletonModel *body = Body();
  if (!body) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  TRSetState(this, state, DART, "state");
  mov.Init();
  mov.CalcAngles(GetOwner());
  mov.maxspeed = t.maxspeed;
  mov.maxrotspeed = t.maxrotspeed;
  mov.accel = t.accel;
  mov.rotaccel = t.rotaccel;
  // Animate counts on from here, so the cycle starts exactly on the first frame of the range.
  animtime = (float)(int32_t)t.uszfirst;
  body->BeginSkel();
  body->m_npKey2 = t.uszfirst;
  body->m_rpFract = 0;
  count = 30;
  // This diagonal offset is what ROAM steers by until its first random draw, which comes on the
  // 60th roaming frame.
  irany = VKVect{1.0f, 1.0f, 1.0f, 0.0f};
}

void JQKisBhalAct::OnDeactivate() {
  if (VKSkeletonModel *body = Body()) body->EndSkel();
}

void JQKisBhalAct::Animate() {
  const JQKisBhalActProps &t = VKTemplateOf<JQKisBhalActProps>(this, JQKisBhalActFactoryInstance);
  VKSkeletonModel *body = Body();
  if (!body) return;
  const int32_t first = t.uszfirst, last = t.uszlast, ford = t.ford;
  animtime += 1.0f;
  // The cycle covers first up to, but not including, last + 1. With first 10 and last 19, a time
  // of 20.0 drops by 10 to 10.0, and a fraction is carried over.
  if (animtime >= (float)last + 1.0f) animtime -= (float)(last - first + 1);
  body->InterpolateTime(first, last, animtime);
  // The turning pose has to be mixed into the local rotations after the swim frame is interpolated
  // and before SetMatrices, or the skinned body would not show it.
  for (int32_t i = 0; i < body->m_nBoneNum; i++) {
    VKBone &b = body->m_pBones[i];
    b.m_qLocal = VKQuaternion::Step(b.m_qLocal, b.m_pData->Rot(ford), b.m_qLocal, fordtime);
  }
  body->SetMatrices();
  body->SetVertices();
  body->SetNormals();
  body->InvalidatePos(0);
}

void JQKisBhalAct::Execute() {
  const JQKisBhalActProps &t = VKTemplateOf<JQKisBhalActProps>(this, JQKisBhalActFactoryInstance);
  VKBrick *o = GetOwner();
  if (!o || !Body()) return;
  VKBrick *mother = TRBrickOf(anyu);
  if (!mother) {
    Leave("no mother");
    return;
  }
  JXCraddleFish *A = TRFirstActAs<JXCraddleFish>(mother, JXCraddleFishFactoryInstance.m_nType);
  const VKMatrix &M = mother->GetAbsMatrix();
  VKVect pos = TRLocalPos(o);
  switch (state) {
    // The goal lies 10 units along its own Z axis, so it holds the heading it was born with. With
    // count at 30, the 30th frame switches to ROAM.
    case DART: {
      VKVect aim = pos + o->mtx.m_Value.vz * 10.0f;
      mov.GoToPos(pos, aim, mov.maxspeed);
      if (--count <= 0) {
        TRSetState(this, state, ROAM, "state");
        count = 60;
      }
      break;
    }
    case ROAM: {
      if (--count <= 0) {
        // A new level heading is drawn every 20 frames, x and z each in [-1, 1). It is an offset
        // from the current position, so the goal moves along with the swimmer.
        count = 20;
        irany.x = TRRandFrac() * 2.0f - 1.0f;
        irany.y = 0;
        irany.z = TRRandFrac() * 2.0f - 1.0f;
      }
      VKVect home = M.t;
      home.w = 0;
      if ((pos - home).GetLength() > t.range) {
        // Beyond range the mother herself is the goal and the random offset waits, though its
        // countdown goes on.
        mov.GoToPos(pos, home, mov.maxspeed);
      } else {
        VKVect aim = pos + irany;
        mov.GoToPos(pos, aim, mov.maxspeed);
      }
      if (A && A->state == JXCraddleFish::WAIT_BROOD) {
        TRSetState(this, state, RETURN, "state");
        // In RETURN count is no timer but the leg of the trip: 0 means to the point ahead of the
        // mouth, 1 means into the mouth.
        count = 0;
        count2 = 200;
      }
      break;
    }
    case RETURN: {
      // Past this test A is never null, which the last leg relies on. A member that is called off
      // still lowers fkint, so the mother's count does not keep waiting for it.
      if (!A || A->state == JXCraddleFish::ROAM) {
        if (A) A->fkint -= 1;
        Leave("the mother roams again");
        return;
      }
      count2 -= 1;
      if (count == 0) {
        // For a mother at the origin with unrotated axes this goal is (0, -2, 15) and the next
        // leg's is (0, -2, 2), so the member lines up in front before it swims in. Coming within 1
        // unit starts the second leg.
        VKVect aim = M.t + M.vz * 15.0f - M.vy * 2.0f;
        aim.w = 0;
        mov.GoToPos(pos, aim, 0.0f);
        if ((aim - pos).GetLength() < 1.0f) count = 1;
      } else {
        VKVect aim = M.t + M.vz * 2.0f - M.vy * 2.0f;
        aim.w = 0;
        mov.GoToPos(pos, aim, mov.maxspeed);
        if ((aim - pos).GetLength() < 2.0f) {
          A->fkint -= 1;
          // The return skips the swim step and the animation, since the brick is now marked for
          // deletion.
          Leave("home in the mother");
          return;
        }
      }
      break;
    }
    default:
      break;
  }
  SwimStep(o, mov);
  const float rmax = t.maxrotspeed;
  // The weight keeps the sign of the turn: half the top turning speed gives 0.5 one way and -0.5
  // the other. A zero limit gives 0 instead of a division by zero. It must be set before Animate,
  // which uses it.
  fordtime = rmax != 0.0f ? mov.rotyspeed / rmax : 0.0f;
  Animate();
}

// --- the gate guard ---------------------------------------------------------------------

void JQHalorAct::OnActivate() {
  const JQHalorActProps &t = VKTemplateOf<JQHalorActProps>(this, JQHalorActFactoryInstance);
  VKBrick *o = GetOwner();
  VKSkeletonModel *body = SkinOf(o);
  if (!body) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  // Home is kept in local coordinates, the same space as the pos that Execute compares with it.
  home = TRLocalPos(o);
  TRSetState(this, state, PATROL, "state");
  irany = GuardOffset();
  count = 100;
  mov.Init();
  mov.CalcAngles(o);
  mov.maxspeed = t.maxspeed;
  mov.accel = t.accel;
  mov.rotaccel = t.rotaccel;
  anim.InitAnim(body, t.uszfirst, t.uszlast, 1.0f, 0, 1.0f);
}

void JQHalorAct::Execute() {
  const JQHalorActProps &t = VKTemplateOf<JQHalorActProps>(this, JQHalorActFactoryInstance);
  VKBrick *o = GetOwner();
  JXCraddleFish *fish = TRActAs<JXCraddleFish>(t.bhalact, JXCraddleFishFactoryInstance.m_nType);
  if (!o || !fish || !anim.model) return;
  VKVect pos = TRLocalPos(o);
  if (state == PATROL) {
    if ((home - pos).GetLength() > t.range) {
      // Outside the range the offset is the whole way home, and count is refilled each frame so
      // that no random draw replaces it before the guard is back inside.
      irany = home - pos;
      count = 100;
    }
    if (count == 0) {
      count = 100;
      irany = GuardOffset();
    } else {
      count--;
    }
    if (fish->nyisdki == 1) {
      // The patrol countdown is reused for the lift: 60 frames of 0.3 raise the gate by 18 units
      // in all.
      count = kLiftFrames;
      TRSetState(this, state, OPEN_GATE, "state");
    } else {
      VKVect aim = pos + irany;
      mov.GoToPos(pos, aim, mov.maxspeed);
    }
  } else if (state == OPEN_GATE) {
    if (VKBrick *fo = fish->GetOwner()) {
      VKVect d = TRWorldPos(fo) - TRWorldPos(o);
      mov.TurnToDir2(d);
    }
    // The guard coasts to a near stop while lifting; after 60 frames about 5 percent of its speed
    // is left.
    mov.speed *= 0.95f;
    if (count > 0) {
      count--;
      // A missing gate brick does not stop the countdown, so the fish is still told to go on.
      if (VKBrick *gate = TRBrickOf(t.racs)) {
        gate->mtx.m_Value.TransR(VKVect{0.0f, kLiftStep, 0.0f, 0.0f});
        gate->InvalidatePos(0);
      }
    } else {
      TRSetState(this, state, PATROL, "state");
      // The value 2 also keeps the patrol branch, which tests for 1, from starting another lift.
      fish->nyisdki = 2;
      count = 100;
      TRTrace("JQHalorAct %d has opened the gate", (int)GetID());
    }
  }
  // Full pose weight is reached at the turning speed that 20 frames of rotaccel would build up;
  // faster turns are clamped to -1 or 1.
  const float r = t.rotaccel * 20.0f;
  float w = r != 0.0f ? mov.rotyspeed / r : 0.0f;
  w = w < -1.0f ? -1.0f : w > 1.0f ? 1.0f : w;
  anim.Animate();
  anim.Interpolate(t.ford, w);
  anim.SetMatricesVerticesNormals();
  SwimStep(o, mov);
}

// --- the ride camera --------------------------------------------------------------------

void JQBhalCamAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o) return;
  if (!target && vkpGame) {
    VKAct *fish = FindAction(vkpGame->GetRoot(), JXCraddleFishFactoryInstance.m_nType);
    if (fish && fish->GetOwner()) target = fish->GetOwner();
  }
  VKBrick *tb = target;
  VKSkeletonModel *m = SkinOf(tb);
  VKBone *bone = m ? m->GetBone(3) : nullptr;
  if (!bone) return;
  const VKMatrix &T = tb->GetAbsMatrix();
  // The bone matrix is relative to the model, so the creature's world matrix is applied to it. The
  // drop of 2 units follows the bone's own Y axis and therefore tilts with it.
  VKMatrix c = bone->m_mGlobal * T;
  c.t -= c.vy * 2.0f;
  o->mtx.m_Value = c;
  o->InvalidatePos(0);
  if (trZuvo) {
    VKMatrix p = T;
    p.t -= p.vz * 2.0f;
    trZuvo->SetRelMatrix(p);
    trZuvo->InvalidatePos(0);
  }
}

// --- search -----------------------------------------------------------------------------

VKAct *FindAction(VKBrick *brick, int32_t type) {
  for (VKBrick *b = brick; b; b = b->GetNextPO(nullptr))
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) {
      // Equality with the act's own type word leaves out derived classes. The ride camera repeats
      // this walk every frame until it has a target.
      VKBaseFactory *f = a->GetBaseFactory();
      if (f && f->m_nType == type) return a;
    }
  return nullptr;
}
