// The moray eel in a hole.
#include "GAME/creatures/jqenemymurena.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"

// Drives a chain of bones that lunges from a hole at the player, bites once and backs in again.
// OnActivate measures the rest lengths and the head's rest pose, which Execute needs before it
// does anything. Each Execute puts last frame's solved chain back over the body animation, lets
// the state move one end of it (the head in OUT, bone 1 in BACK), fits the other bones to that
// end, then updates the skin and the held player. OnAutoCollision moves no bones itself; it
// changes the state for a later Execute. count1 serves as cool-down, chase timer and hold timer in
// turn.
JQMurenaActFactory JQMurenaActFactoryInstance("JQMurenaAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQMurenaAct, JQ_MURENA_FIELDS)
// An angle loaded as the level gives it, under a descriptor of the real kind.
static VKPropInfo vkProp_JQMurenaAct_maxang(0, "maxang", &JQMurenaActFactoryInstance, &VKPropRealFactoryInstance,
                                            nullptr, VKPropsField<&JQMurenaActProps::maxang>);
VK_REGISTER_TEMPLATE_FIELDS(JQMurenaAct, JQ_MURENA_FIELDS2)

JQMurenaActProps::JQMurenaActProps() {
  JQ_MURENA_FIELDS(VK_FIELD_DEFAULT)
  maxang = 0.5235988f;
  JQ_MURENA_FIELDS2(VK_FIELD_DEFAULT)
}

VKActFactory *JQMurenaAct::GetActFactory() { return &JQMurenaActFactoryInstance; }
VKActFactory *JQMurenaAct::Factory() { return &JQMurenaActFactoryInstance; }

namespace {

// The head's largest turn off the hole's axis, in pitch and in heading.
constexpr float kHeadLimit = 1.047198f;
// Frames the bitten player stays in the mouth after the bite frame.
constexpr int32_t kHoldFrames = 5;
// The body animation's key ranges: mouth shut and mouth open.
constexpr int32_t kShutFirst = 0, kShutLast = 50, kOpenFirst = 51, kOpenLast = 65;

const JQMurenaActProps &Tpl(const JQMurenaAct *act) {
  return VKTemplateOf<JQMurenaActProps>(act, JQMurenaActFactoryInstance);
}

VKVect Pos(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// The direction d, limited to `maxang` from the axis z: when d . z < c it
// is z turned toward d by exactly maxang, else d itself.
VKVect LimitTo(const VKVect &z, const VKVect &d, float c, float maxang) {
  // Both vectors must have unit length and c must be cos(maxang). With maxang at 30 degrees c is
  // 0.866: a d 20 degrees off gives 0.94 and passes unchanged, one 45 degrees off gives 0.707 and
  // is limited.
  if (d * z >= c) return d;
  VKVect axis;
  axis.CrossProduct(d, z);
  axis.w = 0;
  if (axis.Normalize() == 0.0f) return z;  // d opposite z: no plane to turn in
  // The frame's Y row is the normal of the plane through d and z, so the turn about Y keeps the
  // result in that plane.
  VKMatrix f;
  f.MakeIdentity();
  VKVect x;
  x.CrossProduct(axis, z);
  x.w = 0;
  f.vx = x;
  f.vy = axis;
  f.vz = z;
  f.vz.w = 0;
  f.YRot(maxang);
  VKVect out = f.vz;
  out.w = 0;
  return out;
}

// The limit of a steering angle: the excess beyond +-kHeadLimit.
float Excess(float a) {
  // An angle of 1.3 gives 0.2528 and -1.3 gives -0.2528; subtracting the result from the angle
  // lands it exactly on the limit.
  if (a > kHeadLimit) return a - kHeadLimit;
  if (a < -kHeadLimit) return a + kHeadLimit;
  return 0.0f;
}

}  // namespace

JQMurenaAct::~JQMurenaAct() { Release(); }

void JQMurenaAct::Release() {
  delete[] bonlen;
  bonlen = nullptr;
}

VKSkeletonModel *JQMurenaAct::Model() const {
  VKBrick *o = GetOwner();
  return o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
}

void JQMurenaAct::OnActivate() {
  // Cleared first, so that a refusal below leaves 0 and the other callbacks do nothing.
  m_nBones = 0;
  VKSkeletonModel *model = Model();
  if (!model || !model->m_pBones || model->m_nBoneNum <= 0) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  const JQMurenaActProps &p = Tpl(this);
  const int32_t n = p.bonnum;
  if (n < 4 || n > model->m_nBoneNum) {
    char why[96];
    snprintf(why, sizeof why, "bonnum %d outside 4 .. %d bones", (int)n, (int)model->m_nBoneNum);
    TRRefuse(this, why);
    return;
  }
  m_nBones = n;
  VKBone *b = model->m_pBones;

  model->BeginSkel();
  model->InterpolateTime(0, 0, 0);
  model->SetMatrices();
  for (int32_t i = 0; i < model->m_nBoneNum; i++) model->WriteBone(&b[i]);
  if (VKMesh *mesh = model->GetMesh()) mesh->CalcBoundingBox();
  model->InvalidatePos(0);

  Release();
  bonlen = new float[n - 1];
  // The last entry, bonlen[n - 2], reaches from the head to bone n-1 and later places the mouth
  // sphere. Lengths use positions only, so clearing each rotation along the way does not disturb
  // the next one.
  for (int32_t i = 0; i <= n - 2; i++) {
    bonlen[i] = (Pos(b[i + 1].m_mGlobal) - Pos(b[i].m_mGlobal)).GetLength();
    b[i].m_mGlobal.SetRotation(0, 0, 0);
  }
  // Bone 1 may come out to 70 percent of the head's rest position: a head resting at z 10 gives a
  // limit of 7.
  farokmax = Pos(b[n - 2].m_mGlobal) * 0.7f;

  for (MovClass *m : {&movfej, &movfar}) {
    m->speed = 0;
    m->rotxspeed = m->rotyspeed = m->rotzspeed = 0;
    m->maxrotspeed = p.rotspeed;
    m->rotaccel = p.rotspeed / 10.0f;
  }
  movfej.maxspeed = p.tamadspeed;
  movfej.accel = p.tamadspeed / 10.0f;
  movfar.maxspeed = p.visszaspeed;
  movfar.accel = p.visszaspeed / 10.0f;

  TRSetState(this, state, IN, "state");
  count1 = 0;
  time = 0;
  afirst = kShutFirst;
  alast = kShutLast;
  flags = 0;
  mtxsave = b[n - 2].m_mGlobal;
  movfej.CalcAngles(mtxsave);
  savmtx.Transpose(mtxsave);
}

void JQMurenaAct::OnDeactivate() {
  if (VKSkeletonModel *model = Model()) {
    if (m_nBones) model->EndSkel();
  }
}

// count1 starts at exactly bentido, so the hold test in BACK fails at once and a player still in
// the mouth is dropped on the next step.
void JQMurenaAct::StartRetreat() {
  TRSetState(this, state, BACK, "state");
  count1 = Tpl(this).bentido;
  afirst = kShutFirst;
  alast = kShutLast;
  time = 0;
}

void JQMurenaAct::Execute() {
  VKSkeletonModel *model = Model();
  VKBrick *owner = GetOwner();
  const int32_t n = m_nBones;
  if (!model || !owner || n < 4 || n > model->m_nBoneNum || !bonlen) return;
  const JQMurenaActProps &p = Tpl(this);
  VKBone *b = model->m_pBones;

  // 1. The body animation poses bone 0 and the bones beyond the head only.
  std::vector<VKMatrix> saved((size_t)(n - 1));
  // SetMatrices below replaces the chain's matrices with animated ones. Without this copy the head
  // would start each frame from the animation's pose and never get any nearer to the player.
  for (int32_t i = 0; i <= n - 2; i++) saved[(size_t)i] = b[i].m_mGlobal;
  model->InterpolateTime(afirst, alast, time);
  time += 1.0f;
  if (time > (float)alast) time = (float)afirst;
  model->SetMatrices();
  for (int32_t i = 1; i <= n - 2; i++) b[i].m_mGlobal = saved[(size_t)i];

  // 2. The head in the world, the player in model space.
  VKMatrix &H = b[n - 2].m_mGlobal;
  const VKMatrix &mw = model->GetAbsMatrix();
  VKMatrix hw;
  hw.Multiply(H, mw);
  const VKVect playerw = trZuvo ? Pos(trZuvo->GetAbsMatrix()) : Pos(hw);
  const float dist = (Pos(hw) - playerw).GetLength();
  VKMatrix inv;
  inv.Invert(mw);
  VKVect pm;
  inv.Trf3x3(playerw - Pos(mw), pm);
  pm.w = 0;

  // 3. The state step.
  switch (state) {
    case IN:
      if (count1 > 0) count1--;
      if (dist < p.range && count1 == 0 && trZuvo) {
        if (auto *s = TRBrickAs<VKSound>(p.hang, VKSoundFactoryInstance.m_nType)) s->PlaySound(0);
        TRSetState(this, state, OUT, "state");
        // The frame of coming out is counted too. With kintido 60 count1 leaves here as 59, the
        // head then moves for 58 frames, and the 59th brings count1 to 0 and starts the retreat.
        count1 = p.kintido;
        movfej.Init();
        movfar.Init();
        count1--;
      }
      break;
    case OUT: {
      count1--;
      if (count1 <= 0) {
        StartRetreat();
        break;
      }
      VKVect head = Pos(H);
      movfej.GoToPos(head, pm, movfej.maxspeed);
      H.SetRotation(movfej.xang, movfej.yang, 0);
      VKMatrix rel;
      // The head's rotation is taken relative to its rest pose, so the limit is measured from the
      // hole's axis and not from the last heading.
      rel.Multiply(H, savmtx);
      float pitch = 0, heading = 0;
      rel.vz.GetAngle(pitch, heading);
      const float ex = Excess(pitch), ey = Excess(heading);
      if (ex != 0.0f || ey != 0.0f) {
        movfej.xang -= ex;
        movfej.yang -= ey;
        H.SetRotation(movfej.xang, movfej.yang, 0);
        // The steering angles are read back from the limited matrix so that the next GoToPos goes
        // on from the pose really shown.
        H.GetRotation(movfej.xang, movfej.yang, movfej.zang);
      }
      H.t += H.vz * movfej.speed;
      // The sway: none without a period or a divisor.
      const float s = dist > p.xmaxtav ? (float)p.xspeed : p.xspeed * p.xmaxtav / dist;
      // The sideways step peaks at 1 / s and shrinks as the player gets close. With xspeed 2 and
      // xmaxtav 10, a distance of 20 gives s 2 and a peak of 0.5, a distance of 5 gives s 4 and
      // 0.25. A full swing lasts 2 * xfreq frames.
      if (p.xfreq != 0.0f && s != 0.0f && std::isfinite(s)) {
        const float sway = sinf((float)count1 * VK_PI / p.xfreq) / s;
        if (std::isfinite(sway)) H.t += H.vx * sway;
      }
      H.t.w = 1.0f;
      // The key range doubles as the record of whether the mouth is open, so time is reset only on
      // a change; resetting it every frame would hold the animation on its first key.
      if (afirst == kShutFirst && alast == kShutLast && dist < p.xmaxtav) {
        afirst = kOpenFirst, alast = kOpenLast, time = (float)kOpenFirst;
      } else if (afirst == kOpenFirst && alast == kOpenLast && dist > p.xmaxtav) {
        afirst = kShutFirst, alast = kShutLast, time = 0;
      }
      break;
    }
    case BITE: {
      TRSendDamage(trZuvo, p.damage);
      TRSetState(this, state, BACK, "state");
      // BACK holds the player while count1 is above bentido: with 60 it runs from 65 to 60 in five
      // frames, and the sixth clears HOLDING.
      count1 = p.bentido + kHoldFrames;
      if (trZuvo) {
        VKMatrix hinv;
        hinv.Invert(hw);
        zuvosave.Multiply(trZuvo->mtx.m_Value, hinv);
      }
      movfar.speed = 2.0f * movfar.maxspeed;
      afirst = kShutFirst;
      alast = kShutLast;
      time = 0;
      flags |= HOLDING;
      TRTrace("JQMurenaAct %d bites", (int)GetID());
      break;
    }
    case BACK: {
      VKMatrix &tail = b[1].m_mGlobal;
      // The limit is as long as one full retreat step, so the tail end does not have to hit the
      // origin exactly.
      if (Pos(tail).GetLength() <= p.visszaspeed) {
        TRSetState(this, state, IN, "state");
        count1 = p.bentido;
        flags &= ~HOLDING;
        break;
      }
      if (count1 > p.bentido)
        count1--;
      else
        flags &= ~HOLDING;
      VKVect tp = Pos(tail), back = -tail.vz, origin{0, 0, 0, 0};
      back.w = 0;
      movfar.GoToPosDir(tp, back, origin, 0.0f);
      float ax = 0, ay = 0, az = 0;
      tail.GetRotation(ax, ay, az);
      // The steering was worked out for the reversed axis, tail.vz negated. Reversing a direction
      // flips the sign of its pitch but not the sense of its heading, hence the minus here and the
      // plus below.
      ax -= movfar.rotxspeed;
      ay += movfar.rotyspeed;
      Fordul(0.0f, az, p.rotspeed);
      tail.SetRotation(ax, ay, az);
      tail.t -= tail.vz * movfar.speed;
      tail.t.w = 1.0f;
      break;
    }
    default:
      break;
  }

  // 4. The chain.
  CalcPartPos(state == BACK ? 1 : 0);
  FarokVissza2();
  VKMatrix back, disp;
  // The bones beyond the head were posed for a head at rest. Undoing the rest matrix and applying
  // the present one carries them to where the head is now.
  back.Invert(mtxsave);
  disp.Multiply(back, H);
  FejHelyere(&b[n - 1], disp);

  // 5. Skin, mouth sphere, the held player.
  for (int32_t i = 0; i < model->m_nBoneNum; i++) model->WriteBone(&b[i]);
  VKPrim *prim = model->GetFirstPrim();
  if (prim && prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType)) {
    VKVect mouth = Pos(H) + H.vz * bonlen[n - 2];
    mouth.w = 0;
    static_cast<VKPrimSphere *>(prim)->c = mouth;
    model->CalcPrimGroups();
  }
  if ((flags & HOLDING) && trZuvo) {
    // The head has moved since step 2, so its world matrix is needed afresh; the old one would
    // leave the player a frame behind.
    hw.Multiply(H, mw);
    VKMatrix held;
    held.Multiply(zuvosave, hw);
    trZuvo->mtx.m_Value = held;
    trZuvo->InvalidatePos(0);
  }
  if (VKMesh *mesh = model->GetMesh()) mesh->CalcBoundingBox();
  model->InvalidatePos(0);
}

void JQMurenaAct::CalcPartPos(int mode) {
  const JQMurenaActProps &p = Tpl(this);
  VKSkeletonModel *model = Model();
  const int32_t n = m_nBones;
  VKBone *b = model->m_pBones;
  const float maxang = p.maxang;
  const float c = cosf(maxang);
  const int k = MelyCsontBent();
  if (mode == 0) {
    for (int32_t i = n - 3; i >= 1; i--) {
      VKMatrix &A = b[i + 1].m_mGlobal, &C = b[i].m_mGlobal;
      VKVect az = A.vz;
      az.w = 0;
      // The bone aims from its own old place at its leader's new one, so the body trails along the
      // path of the head.
      const VKVect d = TRUnitWLength(Pos(A) - Pos(C));
      C.vz = LimitTo(az, d, c, maxang);
      C.vx.CrossProduct(A.vy, C.vz);
      C.Normalize2();
      C.t = A.t - C.vz * bonlen[i];
      C.t.w = 1.0f;
      if (i == k) FejVissza(k);
    }
  } else {
    for (int32_t i = 2; i <= n - 2; i++) {
      VKMatrix &A = b[i - 1].m_mGlobal, &C = b[i].m_mGlobal;
      VKVect az = A.vz;
      az.w = 0;
      // Going up from the tail, each bone starts at the tip of the one before and aims at where
      // its own far end was, which draws the body back along the way it came.
      VKVect q = Pos(A) + az * bonlen[i - 1];
      const VKVect tip = Pos(C) + C.vz * bonlen[i];
      const VKVect d = TRUnitWLength(tip - q);
      C.vz = LimitTo(az, d, c, maxang);
      C.vx.CrossProduct(A.vy, C.vz);
      C.Normalize2();
      C.t = q;
      C.t.w = 1.0f;
      if (i == k) FejVissza(k);
    }
  }
}

int JQMurenaAct::MelyCsontBent() {
  VKSkeletonModel *model = Model();
  VKBrick *owner = GetOwner();
  const VKMatrix &mw = model->GetAbsMatrix();
  const float depth = (Pos(owner->mtx.m_Value) - Pos(mw)).GetLength();
  const float s = mw.GetScaleZ();
  // The scan runs from the head end inwards and stops at the first bone still inside. With n 6,
  // depth 6, scale 1 and bones 1 to 3 at z 2, 4 and 7, bone 2 is inside and the result is 3.
  for (int32_t i = m_nBones - 3; i >= 1; i--)
    if (model->m_pBones[i].m_mGlobal.t.z * s < depth) return i + 1;
  return 1;
}

void JQMurenaAct::FejVissza(int k) {
  VKBone *b = Model()->m_pBones;
  const VKVect v{-b[k].m_mGlobal.t.x, -b[k].m_mGlobal.t.y, 0, 0};
  for (int32_t i = k; i <= m_nBones - 2; i++) b[i].m_mGlobal.TransR(v);
}

void JQMurenaAct::FarokVissza2() {
  VKBone *b = Model()->m_pBones;
  // With farokmax.z 7, a bone 1 at z 9 pulls the whole chain back by 2, while one at z 5 is only
  // centred sideways.
  VKVect v = farokmax - Pos(b[1].m_mGlobal);
  v.w = 0;
  if (b[1].m_mGlobal.t.z < farokmax.z) v.z = 0;
  for (int32_t i = 0; i <= m_nBones - 2; i++) b[i].m_mGlobal.TransR(v);
}

void JQMurenaAct::FejHelyere(VKBone *bone, VKMatrix &m) {
  // Brothers iteratively, children recursively (the tree's depth is small).
  for (; bone; bone = bone->m_pBro) {
    VKMatrix moved;
    moved.Multiply(bone->m_mGlobal, m);
    bone->m_mGlobal = moved;
    if (bone->m_pChild) FejHelyere(bone->m_pChild, m);
  }
}

void JQMurenaAct::OnAutoCollision(VKColiInfo *cinfo, int role) {
  if (!cinfo || !cinfo->other || !trZuvo || !m_nBones) return;
  VKBrick *ob = cinfo->other->brick;
  if (!ob || FindActor(ob) != trZuvo) return;
  if (role == 1) {
    // Only a chasing head can bite, so further contacts during BITE or BACK do no more damage. The
    // damage itself waits for the next Execute.
    if (state == OUT && !TRPlayerCharging()) TRSetState(this, state, BITE, "state");
  } else if (role == 2) {
    StartRetreat();
  }
}
