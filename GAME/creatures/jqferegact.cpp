// The hole worm.
#include "GAME/creatures/jqferegact.h"

#include <cmath>
#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/movclass.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmorani.h"
#include "VK/vkmesh.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Runs a worm that comes out of one of four holes, chases, bites and carries off the player, then
// moves to another hole, and also the act that works the holes' doors. Execute takes the head's
// pose, counts charge hits, steps the state, solves the chain from whichever end moved, and then
// places jaws, held player and spheres. The worm writes 1 or 3 into a door's state to open or
// close it, and the door answers through its flag. Execute does nothing until OnActivate has found
// its level references and set m_Ready.
JQFeregActFactory JQFeregActFactoryInstance("JQFeregAct", TRActor::Factory);
JQAjtoNyitActFactory JQAjtoNyitActFactoryInstance("JQAjtoNyitAct");

// "animid" is registered with the id-list kind; its template field (one id)
// decides how it loads.
VK_PROP_TEMPLATE(JQAjtoNyitAct, VKPropInt, offset)
VK_PROP_TEMPLATE(JQAjtoNyitAct, VKPropIDList, animid)

VK_REGISTER_TEMPLATE_FIELDS(JQFeregAct, JQ_FEREG_FIELDS)
VK_PROP(JQFeregAct, VKPropInt, counter)
VK_REGISTER_TEMPLATE_FIELDS(JQFeregAct, JQ_FEREG_FIELDS2)

JQFeregAct::JQFeregAct() {
  counter = 0;
  mtxsave.MakeIdentity();
}
JQFeregActProps::JQFeregActProps() {
  JQ_FEREG_FIELDS(VK_FIELD_DEFAULT)
  counter = 1000;
  JQ_FEREG_FIELDS2(VK_FIELD_DEFAULT)
}
VKActFactory *JQFeregAct::GetActFactory() { return &JQFeregActFactoryInstance; }
VKActFactory *JQFeregAct::Factory() { return &JQFeregActFactoryInstance; }
VKActFactory *JQAjtoNyitAct::GetActFactory() { return &JQAjtoNyitActFactoryInstance; }
VKActFactory *JQAjtoNyitAct::Factory() { return &JQAjtoNyitActFactoryInstance; }

expcfg defexp2 = {0.15f, 1.3f, 0.05f, 6000, 0.1745329f, nullptr, 1, 0, 1, 0, 0, 0, 0};

namespace {

// The chain from the tail end to the nose, and the bones the head carries.
constexpr int32_t bones[JQFeregAct::kChain] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr int32_t kHeadBone = 13;
constexpr int32_t utana[] = {15, 16, 17};
// These two are also in utana: CarryAttached first moves them with the head, and TurnJaws then
// turns them on top of that.
constexpr int32_t csap[] = {16, 17};
constexpr float kHalfDegree = 0.008726646f;
constexpr float kBiteCos = 0.984815f;  // 10 degrees
constexpr float kSixDegrees = 0.1047198f;
constexpr float kFiveDegrees = 0.08726646f;
constexpr float kTenDegrees = 0.1745329f;

// The template the act counts in; without one of its class, a template of
// the class defaults.
JQFeregActProps &Tpl(const JQFeregAct *a) { return TRTemplateRef<JQFeregActProps>(a, JQFeregActFactoryInstance); }


// The world matrix of a bone: its model matrix, then the model's.
VKMatrix BoneWorld(VKSkeletonModel *m, int32_t b) {
  VKMatrix w;
  w.Multiply(m->m_pBones[b].m_mGlobal, m->GetAbsMatrix());
  return w;
}

// Rows and translation of a bone's model matrix set from its Z axis, the
// leader's Y axis, and its position.
void SetFrame(VKMatrix &b, const VKVect &z, const VKVect &leaderY, const VKVect &pos) {
  b.vz = TRPoint(z);
  // Crossing with the leader's Y axis hands the leader's roll down the chain. X would vanish if z
  // were parallel to leaderY, so z has to stay well under 90 degrees from the leader's own Z.
  b.vx = TRCross(leaderY, z);
  b.vy = TRCross(z, b.vx);
  b.Normalize2();
  b.t = VKVect{pos.x, pos.y, pos.z, 1};
}

// A's Z axis turned toward u by at most `maxang`.
VKVect LimitedZ(const VKVect &az, const VKVect &u, float maxang) {
  const VKVect z = TRUnitWLength(az);
  if (z * u >= cosf(maxang)) return u;
  // n is the part of u at right angles to z. Mixing z and n by cosine and sine gives a direction
  // exactly maxang off z: for 30 degrees, 0.866 z + 0.5 n.
  VKVect n = u - z * (z * u);
  n.w = 0;
  if (n.GetLength2() < 1e-12f) return u;
  n.Normalize();
  return TRUnitWLength(z * cosf(maxang) + n * sinf(maxang));
}

}  // namespace

// Answers each message with 1 and changes nothing; OnActivate registers it for the owner.
int32_t JQFeregMsgHnd(VKBrick *, int32_t, float *) { return 1; }

VKSkeletonModel *JQFeregAct::Model() const {
  VKBrick *o = GetOwner();
  return o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
}

// Neither the model nor the index is checked here. Callers rely on OnActivate having found a
// skeleton with at least kBones bones.
VKMatrix &JQFeregAct::Bone(int32_t b) const { return Model()->m_pBones[b].m_mGlobal; }

JQAjtoNyitAct *JQFeregAct::Door(int32_t i) const {
  const JQFeregActProps &t = Tpl(this);
  // An index outside the list gives null, so callers test the door before they use it.
  if (i < 0 || i >= t.ajtok.GetCount()) return nullptr;
  return TRActAs<JQAjtoNyitAct>(t.ajtok[i], JQAjtoNyitAct::Factory()->m_nType);
}

void JQFeregAct::ShakeCamera(int n) {
  if (!vkpGame) return;
  // Odd n turns the view half a degree one way and even n the other, so a counter that steps by
  // one rocks it to and fro.
  vkpGame->mtxCamera.XRot((n & 1) ? kHalfDegree : -kHalfDegree);
}

// --- activation ----------------------------------------------------------------------------

void JQFeregAct::BuildSpheres(VKSkeletonModel *m) {
  JQFeregActProps &t = Tpl(this);
  VKBrickProps *mt = m->GetProps();
  // The spheres and the widened box belong to the model's template: a
  // second activation finds them there.
  bool found = false;
  // A matching template is not enough: the remembered first sphere must also still be in its list,
  // or the spheres are built again.
  if (mt && t.spheresOn == mt)
    for (VKPrim *p = mt->GetFirstPrim(); p; p = p->GetNext())
      if (p == t.firstSphere) found = true;
  if (!found) {
    VKMesh *mesh = m->GetMesh();
    if (mesh) {
      VKBox &b = mesh->m_Extent;
      b.minx *= 2.0f;
      b.maxx *= 2.0f;
      b.miny *= 2.0f;
      b.maxy *= 2.0f;
    }
    VKPrim *first = nullptr;
    for (int32_t i = 0; i < kChain; i++) {
      // A radius of half the bone's length makes the sphere span its bone: a length of 2 gives
      // radius 1, and 1.1 for the outer sphere. The last chain bone has no length of its own and
      // takes a quarter of bonlen[12].
      float r = i < kChain - 1 ? bonlen[i] / 2.0f : bonlen[12] / 4.0f;
      if (i < 6) {
        auto *o = new VKPrimSphere;
        o->r = 1.1f * r;
        o->damage = 1.0f;
        // Execute looks for a charging player through this group, so only the six outer spheres
        // can cost the worm a hit.
        o->m_AttackGroup = 0x10;
        o->m_SensorGroup = 0;
        m->AddPrim(o);
        if (!first) first = o;
      }
      auto *s = new VKPrimSphere;
      s->r = r;
      s->damage = 1.0f;
      s->m_AttackGroup = i < kChain - 1 ? 0 : 0x401;
      s->m_SensorGroup = 1;
      m->AddPrim(s);
      if (!first) first = s;
    }
    m->CalcPrimGroups();
    t.spheresOn = mt;
    t.firstSphere = first;
  }
  // The spheres in the order they were added.
  VKPrim *p = t.firstSphere;
  // This walk must mirror the order of adding above: outer then inner sphere for the first six
  // bones, only an inner one after that. A change to one loop needs the same change in the other.
  for (int32_t i = 0; i < kChain && p; i++) {
    if (i < 6) {
      outer[i] = static_cast<VKPrimSphere *>(p);
      p = p->GetNext();
    }
    sph[i] = p ? static_cast<VKPrimSphere *>(p) : nullptr;
    p = p ? p->GetNext() : nullptr;
  }
  // The last sphere has attack group 0x401 and is swept against the walls in OUT. PlaceSpheres
  // stops one short of it and leaves its centre alone.
  fejsphere = sph[kChain - 1];
}

void JQFeregAct::OnActivate() {
  // Cleared first, so that after a refusal the frame, render and deactivation callbacks return at
  // once.
  m_Ready = 0;
  const JQFeregActProps &t = Tpl(this);
  VKBrick *owner = GetOwner();
  VKSkeletonModel *m = Model();
  char why[96] = "";
  if (!owner || !owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    snprintf(why, sizeof why, "not on a creature brick");
  } else if (!m || m->m_nBoneNum < kBones || !m->GetFirstChild()) {
    snprintf(why, sizeof why, "skeleton needs %d bones and a head brick", (int)kBones);
  } else {
    // Relocate may pick any of the four holes, so each needs its brick and its door from the
    // start. The loop stops at the first gap, which is the one reported.
    for (int32_t i = 0; i < 4 && !why[0]; i++) {
      if (i >= t.hely.GetCount() || !TRBrickOf(t.hely[i]))
        snprintf(why, sizeof why, "hole %d missing", (int)i);
      else if (!Door(i))
        snprintf(why, sizeof why, "door %d missing", (int)i);
    }
    if (!why[0]) {
      VKBrick *rob = TRBrickOf(t.robmodel);
      if (!rob || !rob->IsModel())
        snprintf(why, sizeof why, "no robmodel");
      else if (!TRBrickOf(t.vegcam, TRCamDrawPoint::Factory()->m_nType))
        snprintf(why, sizeof why, "no vegcam");
    }
  }
  if (why[0]) {
    TRRefuse(this, why);
    return;
  }

  if (trZuvoAct) trZuvoAct->m_SonarType = 2;
  m->BeginSkel();
  m->InterpolateTime(0, 0, 0);
  TRLinkMainAct(owner, this, JQFeregMsgHnd);
  m->SetMatrices();
  m->SetVertices();

  szam = 0;
  csapall = -1;
  m_rcount = 0;
  TRSetState(this, m_state, WAIT, "m_state");
  count = 0;
  flags = 0;
  count2 = 0;
  hitc = 0;

  // The lengths come from the rest pose, so SetMatrices has to run before this, and BuildSpheres,
  // which derives its radii from them, after it.
  for (int32_t i = 0; i < kChain - 1; i++)
    bonlen[i] = (TRPoint(Bone(bones[i + 1]).t) - TRPoint(Bone(bones[i]).t)).GetLength();
  BuildSpheres(m);

  counter = (int32_t)t.counter;
  speed = 0;
  const float z1 = Bone(1).t.z;
  if (VKMesh *mesh = m->GetMesh()) {
    bbox = mesh->m_Extent;
    // The z bounds are kept relative to bone 1, so that step 7 of Execute can move them along with
    // it. A minz of -2 with bone 1 at 3 is stored as -5, and gives 5 once bone 1 is at 10.
    bbox.minz -= z1;
    bbox.maxz -= z1;
  }
  PlaceSpheres();
  m_Ready = 1;
}

void JQFeregAct::OnDeactivate() {
  VKSkeletonModel *m = Model();
  if (!m || !m_Ready) return;
  // The mesh is left in its rest pose rather than in the last one drawn.
  m->InterpolateTime(0, 0, 0);
  m->SetMatrices();
  m->SetVertices();
}

void JQFeregAct::OnRender() {
  VKSkeletonModel *m = Model();
  if (!m || !m_Ready) return;
  // Execute only moves bone matrices; the vertices and normals are worked out from them here, when
  // the model is drawn.
  m->SetVertices();
  m->SetNormals();
}

// --- the chain -----------------------------------------------------------------------------

int32_t JQFeregAct::MelyCsontBent() const {
  const float lim = ((VKVect)Tpl(this).farokmax).z;
  // The result is an index into the chain, not a bone number: the first bone past the farokmax
  // plane. With the head itself still inside it is kHead + 1, which no step of CalcPartPos
  // matches, so nothing is centred.
  for (int32_t i = kHead; i >= 0; i--)
    if (Bone(bones[i]).t.z < lim) return i + 1;
  return 0;
}

// The head's attached bones and everything below them keep their pose
// relative to the head: each is carried once even when one hangs below
// another.
void JQFeregAct::CarryAttached(const VKMatrix &S) {
  VKSkeletonModel *m = Model();
  VKMatrix inv, rel;
  // S must be the head's matrix from the start of the frame. rel is then the head's whole movement
  // since, and applying it keeps the attached bones fixed to the head.
  inv.Invert(S);
  rel.Multiply(inv, Bone(kHeadBone));
  bool mark[256] = {};
  for (int32_t b : utana) {
    if (b >= m->m_nBoneNum) continue;
    // The bone and its descendants (its child's whole sub-tree).
    VKBone *stack[256];
    int n = 0;
    VKBone *root = &m->m_pBones[b];
    auto push = [&](VKBone *x) {
      if (x && n < 256) stack[n++] = x;
    };
    const int32_t ri = (int32_t)(root - m->m_pBones);
    if (ri < 256 && !mark[ri]) {
      mark[ri] = true;
      root->m_mGlobal.Multiply(root->m_mGlobal, rel);
    }
    // Only the child is pushed for the root, because the root's brothers do not hang below it.
    // Bones popped later push their brothers too, as those share a parent inside the sub-tree.
    push(root->m_pChild);
    while (n > 0) {
      VKBone *x = stack[--n];
      const int32_t xi = (int32_t)(x - m->m_pBones);
      if (xi >= 0 && xi < 256 && !mark[xi]) {
        mark[xi] = true;
        x->m_mGlobal.Multiply(x->m_mGlobal, rel);
      }
      push(x->m_pBro);
      push(x->m_pChild);
    }
  }
}

void JQFeregAct::CalcPartPos(const VKMatrix &S) {
  const JQFeregActProps &t = Tpl(this);
  // Taken before the loop moves anything, so the choice of the bone at the mouth rests on one
  // consistent pose.
  const int32_t m = MelyCsontBent();
  for (int32_t k = kHead - 1; k >= 0; k--) {
    VKMatrix &A = Bone(bones[k + 1]);
    VKMatrix &B = Bone(bones[k]);
    // Each bone points from its old place to its leader's new one and is then set bonlen[k] behind
    // it, so lengths stay exact while the body trails the head.
    const VKVect u = TRUnitWLength(TRPoint(A.t) - TRPoint(B.t));
    const VKVect z = LimitedZ(A.vz, u, t.maxang);
    SetFrame(B, z, A.vy, TRPoint(A.t) - z * bonlen[k]);
    if (k == m) {
      // The bone at the hole mouth goes onto the hole's axis, the bones
      // ahead of it with it.
      const VKVect off{B.t.x, B.t.y, 0, 0};
      // The offset was copied beforehand, since the first pass already changes B. Bones nearer the
      // tail are solved afterwards and follow the shifted leader by themselves.
      for (int32_t i = k; i <= kHead; i++) {
        VKMatrix &C = Bone(bones[i]);
        C.t = VKVect{C.t.x - off.x, C.t.y - off.y, C.t.z, 1};
      }
    }
  }
  CarryAttached(S);
}

void JQFeregAct::FarokVisszaTail(const VKMatrix &S) {
  const JQFeregActProps &t = Tpl(this);
  for (int32_t i = 1; i <= kHead; i++) {
    VKMatrix &A = Bone(bones[i - 1]);
    VKMatrix &B = Bone(bones[i]);
    // J is the tip of the bone nearer the tail. Each bone starts there and aims at its own old far
    // end, so the head is drawn in along the body's path.
    const VKVect J = TRPoint(A.t) + TRPoint(A.vz) * bonlen[i - 1];
    const VKVect far = TRPoint(B.t) + TRPoint(B.vz) * bonlen[i];
    const VKVect u = TRUnitWLength(far - J);
    const VKVect z = LimitedZ(A.vz, u, t.maxang);
    SetFrame(B, z, A.vy, J);
  }
  CarryAttached(S);
}

void JQFeregAct::FarokVisszaHold(const VKMatrix &S) {
  // origf is where OUT last saw bone 1 beyond the limit. Moving the whole chain by the difference
  // pins the tail there, so the head can go no farther than the body reaches.
  const VKVect d = origf - TRPoint(Bone(1).t);
  for (int32_t i = 0; i < kChain; i++) {
    VKMatrix &C = Bone(bones[i]);
    C.t = VKVect{C.t.x + d.x, C.t.y + d.y, C.t.z + d.z, 1};
  }
  CarryAttached(S);
}

void JQFeregAct::PlaceSpheres() {
  for (int32_t i = 0; i < kChain - 1; i++) {
    const VKMatrix &b = Bone(bones[i]);
    // Bone positions and sphere centres are both in model space, so the middle of the bone needs
    // no further transform.
    const VKVect c = TRPoint(b.t) + TRPoint(b.vz) * (bonlen[i] / 2.0f);
    if (sph[i]) sph[i]->c = c;
    if (i < 6 && outer[i]) outer[i]->c = c;
  }
  Model()->InvalidatePos(0);
}

// Turning a jaw bone with the bones below it.
void JQFeregAct::TurnJaws(float a) {
  VKSkeletonModel *m = Model();
  for (int32_t j = 0; j < 2; j++) {
    if (csap[j] >= m->m_nBoneNum) continue;
    VKBone &b = m->m_pBones[csap[j]];
    VKMatrix old = b.m_mGlobal, inv, rel;
    b.m_mGlobal.YRot(j == 0 ? a : -a);
    inv.Invert(old);
    // rel is the jaw's own turn as a matrix on global poses. The bones below hold global matrices
    // as well and would stay behind unless it were applied to each of them.
    rel.Multiply(inv, b.m_mGlobal);
    VKBone *stack[256];
    int n = 0;
    if (b.m_pChild) stack[n++] = b.m_pChild;
    while (n > 0) {
      VKBone *x = stack[--n];
      x->m_mGlobal.Multiply(x->m_mGlobal, rel);
      if (x->m_pBro && n < 256) stack[n++] = x->m_pBro;
      if (x->m_pChild && n < 256) stack[n++] = x->m_pChild;
    }
  }
}

// The escape count of a bite: one a frame, but on the 15-frame marks only
// while the player charges; below 0 the player is let go.
void JQFeregAct::LetGoCounting(bool) {
  const bool charging = TRPlayerCharging();
  // A bite starts at 30, which is a mark, so the count waits there for a charge, runs down to 15
  // and waits again, then to 0 and waits once more. Three well-timed charges thus free the player
  // when it reaches -1.
  if (hitc % 15 != 0 || charging) hitc--;
  if (hitc < 0) flags &= ~HELD;
}

void JQFeregAct::Relocate() {
  const JQFeregActProps &t = Tpl(this);
  const int32_t r = VKNextRandom() % 3;
  // Values from szam upwards are moved up by one, so the same hole is not picked twice running:
  // from hole 1 the draws 0, 1 and 2 give holes 0, 2 and 3.
  szam = (int8_t)(r < szam ? r : r + 1);
  VKBrick *owner = GetOwner();
  if (VKBrick *h = TRBrickOf(t.hely[szam])) {
    owner->mtx.m_Value = h->mtx.m_Value;
    owner->InvalidatePos(0);
  }
  TRTrace("JQFeregAct %d moves to hole %d", (int)m_nID, (int)szam);
}

// --- the frame -----------------------------------------------------------------------------

void JQFeregAct::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *m = Model();
  if (!m_Ready || !owner || !m || !trZuvo) return;
  JQFeregActProps &t = Tpl(this);
  const bool charging = TRPlayerCharging();
  TRDaroderCamera *cam = trZuvoCameraControl;
  TRCamDrawPoint *vegcam = TRBrickAs<TRCamDrawPoint>(t.vegcam, TRCamDrawPoint::Factory()->m_nType);
  const VKVect fejkint = t.fejkint;
  const VKVect farokmax = t.farokmax;

  // 1. The hole's outside point and the head at the start of the frame.
  VKVect H;
  owner->GetAbsMatrix().Trf(VKVect{fejkint.x, fejkint.y, fejkint.z, 1}, H);
  H = TRPoint(H);
  // S and Wh are copies on purpose: the state step changes the head bone, while the chain solver
  // and the wall sweep still need its pose from before.
  const VKMatrix S = Bone(kHeadBone);
  const VKMatrix Wh = BoneWorld(m, kHeadBone);
  const VKVect Th = TRPoint(Wh.t);
  const VKVect headpt = Th + TRPoint(Wh.vz) * (bonlen[11] / 2.0f);
  const VKVect P = TRWorldPos(trZuvo);
  const float d = (TRPoint(P) - headpt).GetLength();
  VKMatrix minv;
  minv.Invert(m->GetAbsMatrix());

  // 2. Charge hits on the outer spheres.
  if (vkpGame && m_state != HURT && m_state != DEFEATED && charging &&
      vkpGame->CheckColliAttacking(m, 0x10, VKCOLI_SEARCH, 14)) {
    // The charges left are counted in the template, apart from the act's own hitc, which counts a
    // held player's escape. HURT and DEFEATED skip this test, so a long contact does not cost a
    // hit every frame.
    t.hitc -= 1;
    TRTrace("JQFeregAct %d charged, hitc %d", (int)m_nID, (int)t.hitc);
    if ((int32_t)t.hitc <= 0) {
      TRSetState(this, m_state, DEFEATED, "m_state");
      counter = (int32_t)t.counter;
      if (cam) {
        cam->m_Distance = 3.0f;
        cam->m_idEnemy = 0;
      }
      if (vegcam) vegcam->m_Drawing = 1;
    } else {
      TRSetState(this, m_state, HURT, "m_state");
      // HURT counts this same counter upwards, so it has to start from 0.
      counter = 0;
    }
  }

  // 3. The player camera's distance.
  if (cam) cam->m_Distance = (m_state == WAIT || m_state == DEFEATED) ? 3.0f : 10.0f;

  // 4. The state step.
  VKMatrix &head = Bone(kHeadBone);
  switch (m_state) {
    case WAIT:
      counter = counter - 1;
      if ((int32_t)counter == 0) {
        TRSetState(this, m_state, OUT, "m_state");
        speedx = 0;
        count = t.kint;
        // OUT steers by these three angles and rewrites the head's rotation from them, so they
        // must start from the pose the head has now.
        head.GetRotation(fangx, fangy, fangz);
      }
      // With a counter of 1000 the shaking starts at 99, on the 901st frame of waiting.
      if ((int32_t)counter < 100) ShakeCamera(counter);
      break;

    case OUT: {
      // Before the head is out it swims to the point outside the hole.
      const VKVect goal = (flags & HEADOUT) ? TRPoint(P) : H;
      VKVect v;
      // The goal direction is turned into model space, because the head's angles and matrix are
      // kept there.
      minv.Trf3x3(goal - headpt, v);
      v.w = 0;
      if (!(flags & HEADOUT)) {
        JQAjtoNyitAct *door = Door(szam);
        const float dh = (Th - H).GetLength();
        // The door is asked to open while the head is still up to four full steps away, and only
        // while its flag is 0, so one already opened for the worm is left alone.
        if (door && dh < 4.0f * t.tamadspeed && door->flag == 0) door->state = 1;
        if (dh < t.tamadspeed) {
          flags |= HEADOUT;
          TRTrace("JQFeregAct %d head out", (int)m_nID);
        } else {
          // The flag itself is the argument: its value is even either way.
          ShakeCamera(flags & ROCK);
          flags ^= ROCK;
        }
      } else if (--count <= 0) {
        // The count runs only once the head is out, so the way up through the hole does not use up
        // the chase time.
        TRSetState(this, m_state, RETREAT, "m_state");
        flags &= ~TAILLIMIT;
        break;
      }
      // The tail end at the hole mouth.
      VKVect b1;
      m->mtx.m_Value.Trf3x3(TRPoint(Bone(1).t), b1);
      if (b1.z > farokmax.z) {
        flags |= TAILLIMIT;
        origf = TRPoint(Bone(1).t);
      }
      VKVect toP = TRPoint(P) - headpt;
      // At distance 0 there is no direction to divide out, so the player counts as straight ahead.
      const float cosang = d > 0 ? (TRUnitWLength(Wh.vz) * (toP / d)) : 1.0f;
      if (d < 3.0f && cosang > kBiteCos) {
        TRSetState(this, m_state, BITE, "m_state");
        hitc = 30;
        VKMatrix winv;
        winv.Invert(Wh);
        // The player's matrix relative to the head; step 6 multiplies it by the head's new world
        // matrix to carry the player along.
        mtxsave.Multiply(trZuvo->mtx.m_Value, winv);
        m_rcount = 0.5f;
        count = 0;
        count2 = 50;
        flags |= HELD;
        speed = 0;
        TRTrace("JQFeregAct %d bites", (int)m_nID);
        break;
      }
      Kozelit((flags & TAILLIMIT) ? t.menetspeed : t.tamadspeed, speed, t.accel);
      float pitch = 0, heading = 0;
      v.GetAngle(pitch, heading);
      Fordul(pitch, fangx, t.fordang);
      Fordul(heading, fangy, t.fordang);
      Fordul(0.0f, fangz, t.fordang);
      head.SetRotation(fangx, fangy, fangz);
      head.t = VKVect{head.t.x + head.vz.x * speed, head.t.y + head.vz.y * speed, head.t.z + head.vz.z * speed, 1};
      if (flags & HEADOUT) {
        const float phase = speedx * VK_PI / t.xfreq;
        // The sway peaks at 1 / k and fades as the player gets close: with xspeed 4 the peak is
        // 0.25 beyond xmaxtav and 0.125 at half that distance.
        const float k = d > t.xmaxtav ? (float)t.xspeed : t.xspeed * t.xmaxtav / d;
        const float s = sinf(phase) / k;
        head.t = VKVect{head.t.x + head.vx.x * s, head.t.y + head.vx.y * s, head.t.z + head.vx.z * s, 1};
        // Once out, the head may not sink back below the outside point while it is chasing.
        if (head.t.z < fejkint.z) head.t.z = fejkint.z;
        speedx += 1.0f;
      }
      // The head's sweep against the walls.
      VKMatrix nw;
      nw.Multiply(head, m->GetAbsMatrix());
      VKMatrix wh = Wh;
      if (vkpGame && fejsphere &&
          vkpGame->CheckColliAttacking(fejsphere, 1, &wh, &nw, 0x401, m, VKCOLI_SEARCH, 14)) {
        const float tt = vkpGame->m_cinfo.time;
        VKVect back;
        // The hit time is the share of the step covered before the wall. A value of 0.25 undoes
        // three quarters of the step, turned into model space to match the head.
        minv.Trf3x3((Th - TRPoint(nw.t)) * (1.0f - tt), back);
        head.t = VKVect{head.t.x + back.x, head.t.y + back.y, head.t.z + back.z, 1};
      }
      break;
    }

    case BITE: {
      head.t = VKVect{head.t.x + head.vx.x * m_rcount, head.t.y + head.vx.y * m_rcount,
                      head.t.z + head.vx.z * m_rcount, 1};
      if (m_rcount < 0) {
        head.YRot(kSixDegrees);
        count += 6;
      } else {
        head.YRot(-kSixDegrees);
        count -= 6;
      }
      // count follows the turn in degrees, six a frame. It goes from 0 to -42 in seven frames,
      // where the direction flips, then up to 42 in fourteen more, so the head shakes the player
      // from side to side.
      if (count >= 41) m_rcount = 0.5f;
      if (count < -40) m_rcount = -0.5f;
      head.Normalize2();
      if (trZuvo) TRSendDamage(trZuvo, t.damage);
      LetGoCounting(true);
      count2--;
      // When count2 runs out first, HELD stays set and the player is dragged along in the retreat;
      // a hitc below 0 means that LetGoCounting has already let go.
      if (count2 <= 0 || hitc < 0) {
        TRSetState(this, m_state, RETREAT, "m_state");
        flags &= ~TAILLIMIT;
        if (hitc < 0) TRTrace("JQFeregAct %d lets go", (int)m_nID);
      }
      break;
    }

    case DEFEATED: {
      VKVect goal;
      // The defeated worm makes two trips: to robmodel, which it blows up, and after that to the
      // vegcel point, where it switches itself off.
      if (!(flags & BLOWN)) {
        VKBrick *rob = TRBrickOf(t.robmodel);
        goal = rob ? TRWorldPos(rob) : Th;
        if (rob && rob->IsModel() && (goal - Th).GetLength() < t.tamadspeed) {
          ExplodeToParts(static_cast<VKModel *>(rob), &defexp2);
          flags |= BLOWN;
          TRTrace("JQFeregAct %d blows up the charge", (int)m_nID);
        }
      } else {
        const VKVect vc = t.vegcel;
        owner->GetAbsMatrix().Trf(VKVect{vc.x, vc.y, vc.z, 1}, goal);
        goal = TRPoint(goal);
        if ((goal - Th).GetLength() < t.tamadspeed) {
          owner->ClrFlag(VKF_ACTIVE);
          m->SetFlag(VKF_HIDDEN);
          if (vegcam) vegcam->m_Drawing = 0;
          TRTrace("JQFeregAct %d gone", (int)m_nID);
        }
      }
      VKMatrix winv;
      winv.Invert(Wh);
      VKVect g;
      winv.Trf3x3(goal - Th, g);
      g.w = 0;
      float pitch = 0, heading = 0;
      g.GetAngle(pitch, heading);
      // The goal was turned into the head's own axes, so heading and pitch are the turns still
      // missing; each is limited to fordang a frame.
      head.YRot(VKClamp(heading, -t.fordang, t.fordang));
      head.XRot(VKClamp(pitch, -t.fordang, t.fordang));
      head.t = VKVect{head.t.x + head.vz.x * t.menetspeed, head.t.y + head.vz.y * t.menetspeed,
                      head.t.z + head.vz.z * t.menetspeed, 1};
      break;
    }

    case RETREAT: {
      Kozelit(t.visszaspeed, speed, t.accel);
      LetGoCounting(false);
      VKMatrix &b1 = Bone(1);
      // The tail end turns away from the hole centre and backs into it.
      VKVect own;
      // In bone 1's own axes this is the direction from the model's origin to the bone. Turning Z
      // toward it makes the tail face away from the origin, so a step along minus Z leads back in.
      b1.TransposedTrf(TRPoint(b1.t), own);
      own.w = 0;
      float pitch = 0, heading = 0;
      own.GetAngle(pitch, heading);
      b1.YRot(VKClamp(heading, -t.fordang, t.fordang));
      b1.XRot(VKClamp(pitch, -t.fordang, t.fordang));
      float rx = 0, ry = 0, rz = 0;
      b1.GetRotation(rx, ry, rz);
      b1.ZRot(-VKClamp(rz, -t.fordang, t.fordang));
      const VKVect z1 = TRUnitWLength(b1.vz);
      // The place is measured from bone 2, one bone length behind it plus this frame's step, so
      // the first joint does not stretch.
      const VKVect p1 = TRPoint(Bone(2).t) - z1 * bonlen[0] - z1 * speed;
      b1.t = VKVect{p1.x, p1.y, p1.z, 1};
      VKVect hz;
      m->mtx.m_Value.Trf3x3(TRPoint(head.t), hz);
      JQAjtoNyitAct *door = Door(szam);
      // The door may close only when the head is back inside the limit. A player still held is set
      // down in that same frame, 4 units farther along the head's Z.
      if (hz.z < farokmax.z && door && door->flag == 1) {
        counter = (int32_t)t.counter;
        door->state = 3;
        if ((flags & HELD) && trZuvo) {
          mtxsave.t.z += 4.0f;
          trZuvo->mtx.m_Value.Multiply(mtxsave, BoneWorld(m, kHeadBone));
          trZuvo->InvalidatePos(0);
          flags &= ~HELD;
          TRTrace("JQFeregAct %d sets the player down", (int)m_nID);
        }
      }
      if (TRPoint(b1.t).GetLength() < t.visszaspeed) {
        TRSetState(this, m_state, WAIT, "m_state");
        counter = (int32_t)t.counter;
        speed = 0;
        // Clearing all flags together matters: a HEADOUT left over would send the next lunge
        // straight at the player without passing the point outside the hole.
        flags = 0;
        Relocate();
      }
      if ((flags & HELD) && trZuvo) TRSendDamage(trZuvo, t.damage);
      break;
    }

    case HURT: {
      // One more bone joins every two frames: at counter 10 the loop covers chain indices 0 to 5.
      const int32_t n = counter / 2;
      for (int32_t i = 0; i <= n && i < kChain; i++) {
        VKMatrix &b = Bone(bones[i]);
        const float s = ((counter + i) & 1) ? 1.0f : -1.0f;
        b.t = VKVect{b.vy.x * s, b.vy.y * s, b.vy.z * s, 1};
      }
      counter = counter + 1;
      if ((int32_t)counter >= 24) {
        TRSetState(this, m_state, RETREAT, "m_state");
        flags &= ~TAILLIMIT;
        CalcPartPos(S);
      }
      break;
    }
    default:
      break;
  }
  // 5. The chain.
  if (m_state == RETREAT) {
    // The solver has to start from the end that the state step moved, which is bone 1 in a retreat
    // and the head otherwise.
    FarokVisszaTail(S);
  } else {
    CalcPartPos(S);
    if (m_state == OUT && (flags & TAILLIMIT)) FarokVisszaHold(S);
  }

  // 6. Jaws and the held player.
  if (!(flags & HELD)) {
    if (cam) cam->m_idEnemy = 0;
    // csapall is the jaw opening in degrees. From -1 it grows by 5 a frame to 74, passes the 71
    // mark and shrinks back to -1, so each way takes 15 frames.
    if (csapall >= 71) flags &= ~JAWSOPEN;
    if (csapall < 0) flags |= JAWSOPEN;
    if (flags & JAWSOPEN) {
      TurnJaws(kFiveDegrees);
      csapall = (int8_t)(csapall + 5);
    } else {
      TurnJaws(-kFiveDegrees);
      csapall = (int8_t)(csapall - 5);
    }
  } else {
    if (cam) cam->m_idEnemy = m->GetFirstChild() ? m->GetFirstChild()->m_nID : 0;
    float y = mtxsave.t.y;
    Kozelit(-0.5f, y, 0.4f);
    // Written back into mtxsave, so the shift of the player within the mouth carries over to the
    // next frame.
    mtxsave.t.y = y;
    if (trZuvo) {
      trZuvo->mtx.m_Value.Multiply(mtxsave, BoneWorld(m, kHeadBone));
      trZuvo->InvalidatePos(0);
    }
    // While holding, the jaws only open: from -1 they reach 69 in seven frames and stay, as
    // another step would pass 70.
    if (csapall + 10 < 70) {
      TurnJaws(kTenDegrees);
      csapall = (int8_t)(csapall + 10);
    }
  }

  // 7. The mesh box, the head brick and the spheres.
  if (VKMesh *mesh = m->GetMesh()) {
    mesh->m_Extent.minz = Bone(1).t.z + bbox.minz;
    mesh->m_Extent.maxz = Bone(1).t.z + bbox.maxz;
  }
  if (VKBrick *hb = m->GetFirstChild()) {
    hb->mtx.m_Value = Bone(kHeadBone);
    hb->InvalidatePos(0);
  }
  PlaceSpheres();
}

// --- the door opener ---------------------------------------------------------------------

namespace {

VKMorphAnim *DoorMorph(JQAjtoNyitAct *a) {
  const JQAjtoNyitActProps &t = VKTemplateOf<JQAjtoNyitActProps>(a, JQAjtoNyitActFactoryInstance);
  return TRActAs<VKMorphAnim>(t.animid, VKMorphAnimFactoryInstance.m_nType);
}

}  // namespace

void JQAjtoNyitAct::OnActivate() {
  state = 128;
  flag = 0;
  m_closing = false;
}

void JQAjtoNyitAct::Execute() {
  // The first frame only turns 128 into 0, so the door opens by itself on the second one.
  if (state == 128) {
    state = 0;
    return;
  }
  // Opening from 0 leaves flag at 0, so the worm can still ask with 1 later. Only that request
  // sets flag, and closing needs it set.
  const bool open = state == 0 || (state == 1 && flag == 0);
  const bool close = state == 3 && flag == 1;
  if (!open && !close && !m_closing) return;
  VKMorphAnim *morph = DoorMorph(this);
  if (!morph) {
    TRRefuse(this, "no morph animation");
    return;
  }
  if (open) {
    morph->m_Time = 0.0f;
    morph->m_Sequence = 0;
    morph->m_Speed = 1.0f;
    morph->m_LoopsToGo = -1;
    if (state == 1) flag = 1;
    state = -1;
    TRTrace("JQAjtoNyitAct %d opens", (int)GetID());
    return;
  }
  if (close) {
    morph->m_LoopsToGo = 0;
    m_closing = true;
    TRTrace("JQAjtoNyitAct %d closes", (int)GetID());
  }
  // The door has finished once its morph stands still; `state` then goes
  // to -1, as 0 would open it again.
  if (m_closing && (morph->m_LoopsToGo == 0 || !morph->IsOnFlag(VKF_ACTIVE))) {
    m_closing = false;
    // OUT tests for a flag of 0 before it asks for the door, so this lets the next lunge from the
    // same hole open it again.
    flag = 0;
    state = -1;
    TRTrace("JQAjtoNyitAct %d closed", (int)GetID());
  }
}
