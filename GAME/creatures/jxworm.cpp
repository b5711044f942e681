// The worm boss of the round arena.
#include "GAME/creatures/jxworm.h"

#include <cstdio>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"

// Runs a boss that waits in one of four holes, slides out, hunts, carries a catch home and changes
// holes, until enough hits end it. Execute damps the velocity, runs the current state, moves the
// head, solves the JXSnakeMove chain and then places the skeleton, spheres, catch and camera.
// OnAutoCollision wounds the worm or makes a catch by setting flags and state that the next
// Execute acts on. Hit points and timers are counted in the template, so they outlast the act
// unless OnRestore puts them back.
JXWormFactory JXWormFactoryInstance("JXWorm", VKBrick::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JXWorm, JX_WORM_FIELDS)

JXWormBaitWriter jxWormBait = nullptr;

JXWormProps::JXWormProps() { JX_WORM_FIELDS(VK_FIELD_DEFAULT) }
JXWorm::JXWorm() { savmtx.MakeIdentity(); }
JXWorm::~JXWorm() = default;
VKActFactory *JXWorm::GetActFactory() { return &JXWormFactoryInstance; }
VKActFactory *JXWorm::Factory() { return &JXWormFactoryInstance; }

namespace {

// The template the act counts in; without one of its class, a template of
// the class defaults.
JXWormProps &Tpl(const JXWorm *a) { return TRTemplateRef<JXWormProps>(a, JXWormFactoryInstance); }

void Play(VKSound *s) {
  if (s) s->PlaySound(0);
}
void Stop(VKSound *s) {
  if (s) s->StopSound();
}

// A particle brick switched on with its system restarted.
void Puff(int32_t id) {
  VKBrick *b = TRBrickOf(id);
  if (!b) return;
  b->SetFlag(VKF_ACTIVE);
  if (b->IsDerivedFrom(JXParticle::Factory()->m_nType)) static_cast<JXParticle *>(b)->NewInit();
}

// The player camera takes the worm camera's position and rotation.
void PlayerCameraFrom(JXCamera &cam) {
  if (!trZuvoCameraControl) return;
  VKVect p = cam.cmtx.t;
  trZuvoCameraControl->SetPos(p, 1);
  trZuvoCameraControl->SetRotation(cam.cmtx);
}

// Control and air back to the player, or taken.
void PlayerControl(bool on) {
  if (!trZuvo) return;
  TRSend(trZuvo, on ? TRMSG_CTL1 : TRMSG_CTL0);
  TRSend(trZuvo, on ? TRMSG_AIN1 : TRMSG_AIN0);
}

// The ranges of the worm's skeleton.
constexpr int32_t kEmerge0 = 335, kEmerge1 = 435;
constexpr int32_t kCarry0 = 436, kCarry1 = 536;
constexpr int32_t kBack0 = 537, kBack1 = 637;
constexpr int32_t kHunt0 = 638, kHunt1 = 688, kHunt2 = 689, kHunt3 = 789, kHunt4 = 790, kHunt5 = 890;
constexpr int32_t kPain0 = 992, kPain1 = 1092;
constexpr int32_t kRetreat0 = 3, kRetreat1 = 113;

// A value eased toward a target by a fraction of the gap.
void Ease(float &v, float target, float k) { v += (target - v) * k; }

}  // namespace

// Keeps copies of the template values that play changes: hp drops with each hit and the three
// times shrink after each one survived.
void JXWormProps::OnStart() {
  tmphp = hp;
  tmpin = intime;
  tmpout = outtime;
  tmpeger = egerut;
}

void JXWorm::OnRestore(int) {
  JXWormProps &t = Tpl(this);
  t.egerut = t.tmpeger;
  t.intime = t.tmpin;
  t.outtime = t.tmpout;
  t.hp = t.tmphp;
}

VKSkeletonModel *JXWorm::Model() const {
  VKBrick *o = GetOwner();
  return o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
}

// Null covers both an index outside the list and an id without a brick, so callers need one test.
VKBrick *JXWorm::Door(int32_t i) const {
  const JXWormProps &t = Tpl(this);
  return i >= 0 && i < t.aid.GetCount() ? TRBrickOf(t.aid[i]) : nullptr;
}

VKBrick *JXWorm::Hole(int32_t i) const {
  const JXWormProps &t = Tpl(this);
  return i >= 0 && i < t.homeid.GetCount() ? TRBrickOf(t.homeid[i]) : nullptr;
}

// Climbs to the brick directly below the root, so touching a part yields the whole creature. In a
// tree of root, fish, model and sphere, the climb from the sphere ends at the fish.
VKBrick *JXWorm::FejKeres(VKBrick *b) {
  while (b && b->GetParent() && b->GetParent()->GetParent()) b = b->GetParent();
  return b;
}

// Follows later siblings as well as children, so a call on the model also covers what comes after
// it under the owner.
void JXWorm::SetAutoColliFlag(VKBrick *b, int on) {
  for (; b; b = b->GetNext()) {
    if (on)
      b->SetFlag(VKF_AUTOCOLLI);
    else
      b->ClrFlag(VKF_AUTOCOLLI);
    SetAutoColliFlag(b->GetFirstChild(), on);
  }
}

// Goes from parent to child and fetches each absolute matrix before resetting the old one.
// Relocate uses it after the jump to another hole.
void JXWorm::SetOldMatrixHierarchy(VKBrick *b) {
  for (; b; b = b->GetNext()) {
    b->GetAbsMatrix();
    b->SetOldMatrix(nullptr);
    SetOldMatrixHierarchy(b->GetFirstChild());
  }
}

// --- spheres -------------------------------------------------------------------------------

void JXWorm::CreateSpheres() {
  const JXWormProps &t = Tpl(this);
  VKSkeletonModel *m = Model();
  const int32_t n = t.gerinc.GetCount();
  firstsphbrick = nullptr;
  nspheres = 0;
  // One sphere for each spine bone but the last, its radius taken from the gap to the next bone:
  // bones 5 apart with sphradmul 0.6 give radius 3. An early break leaves fewer spheres, and
  // nspheres counts those made.
  for (int32_t i = 0; i + 1 < n; i++) {
    auto *bt = static_cast<VKBrickProps *>(vkObjWizard.CreateBrickProps(VKBrick::Factory()->m_nType));
    if (!bt) break;
    // Until the list accepts the props they belong to this function, so a failure here deletes
    // them.
    if (!bt->AddToList(VKBase::m_nStaticObjNum)) {
      delete bt;
      break;
    }
    bt->m_nFlags = (bt->m_nFlags | VKF_ACTIVE | VKF_AUTOCOLLI | VKF_REPORTPARENT) & ~(VKF_AUTOMATIC | VKF_RESIDENT);
    if (VKBrickProps *mt = m->GetProps()) mt->AddChildLast(bt);
    VKBrick *b = bt->Create(0);
    if (!b) break;
    b->AddToList(bt->GetID());
    b->SetFlag(VKF_ACTIVE | VKF_AUTOCOLLI | VKF_REPORTPARENT);
    const VKVect a = TRPoint(m->m_pBones[t.gerinc[i]].m_mGlobal.t);
    const VKVect c = TRPoint(m->m_pBones[t.gerinc[i + 1]].m_mGlobal.t);
    auto *s = new VKPrimSphere;
    s->c = VKVect{};
    s->r = (c - a).GetLength() * t.sphradmul;
    s->damage = 1.0f;
    s->m_AttackGroup = 0;
    s->m_SensorGroup = 2;
    // The collision pass tells a primitive's handler only: the worm answers
    // for its body (a touch hurts, or the held player stays in the jaws).
    s->m_Handler = GetID();
    b->AddPrim(s);
    b->CalcPrimGroups();
    // Appending keeps the spheres adjacent and in spine order, which UpdateSpherePos and
    // DeleteSpheres need when they step with GetNext.
    m->AddChildLast(b);
    if (!firstsphbrick) firstsphbrick = b;
    nspheres++;
  }
  UpdateSpherePos();
}

void JXWorm::UpdateSpherePos() {
  const JXWormProps &t = Tpl(this);
  VKSkeletonModel *m = Model();
  VKBrick *b = firstsphbrick;
  for (int32_t i = 0; b && m && i < nspheres; i++, b = b->GetNext()) {
    const VKVect p = m->m_pBones[t.gerinc[i]].m_mGlobal.t;
    // The spheres are children of the model, so the bone's model-space position fits unchanged.
    // Execute calls this after Move3, when the bones are final.
    b->mtx.m_Value.t = VKVect{p.x, p.y, p.z, 1};
    b->InvalidatePos(0);
  }
}

void JXWorm::DeleteSpheres() {
  VKBrick *b = firstsphbrick;
  for (int32_t i = 0; b && i < nspheres; i++) {
    // Read before the deletion, since the link goes with the brick.
    VKBrick *next = b->GetNext();
    VKBrick::DeleteTreeProps(b);
    b = next;
  }
  firstsphbrick = nullptr;
  nspheres = 0;
}

// --- the chain's depth ---------------------------------------------------------------------

int32_t JXWorm::MelyCsontBent(float &depth) {
  VKBrick *door = Door(hole);
  VKBrick *owner = GetOwner();
  const int32_t n = smove.bonecount;
  if (!door || !owner || !smove.bonematrices) {
    depth = 0;
    return n;
  }
  // Tests elements from the head back in the door's space, where negative z is inside the hole.
  // Returns the first one still inside, or the count when all are out; depth is the distance of
  // the last one tested. Values of 12, 5 and -3 give 2 with depth 3, and a result of 0 means the
  // head itself is inside.
  VKMatrix inv;
  inv.Invert(door->GetAbsMatrix());
  const VKMatrix &om = owner->mtx.m_Value;
  for (int32_t i = 0; i < n; i++) {
    const VKVect c = smove.bonematrices[i].t;
    VKVect w, l;
    om.Trf(VKVect{c.x * smove.sclz, c.y * smove.sclz, c.z * smove.sclz, 1}, w);
    inv.Trf(VKVect{w.x, w.y, w.z, 1}, l);
    depth = l.z < 0 ? -l.z : l.z;
    if (l.z < 0) return i;
  }
  return n;
}

// --- activation ----------------------------------------------------------------------------

void JXWorm::RestPose() { anim.InitAnim(nullptr, kRest, kRest, 0.0f, 0, 1.0f); }

void JXWorm::OnActivate() {
  // Stays 0 on each refused path, which keeps Execute, the collision handler and OnDeactivate
  // idle.
  m_Ready = 0;
  JXWormProps &t = Tpl(this);
  VKBrick *owner = GetOwner();
  VKSkeletonModel *m = Model();
  char why[96] = "";
  const int32_t n = t.gerinc.GetCount();
  if (!owner) {
    snprintf(why, sizeof why, "no owner");
  } else if (n < 2) {
    snprintf(why, sizeof why, "under 2 gerinc");
  } else if (!m || m->m_nBoneNum <= kJawBone || !JXSnakeMove::SpineValid(m, &t.gerinc[0], n)) {
    snprintf(why, sizeof why, "no skeleton with the spine and jaw bones");
  } else if (!TRBrickOf(t.teremkozep)) {
    snprintf(why, sizeof why, "no centre");
  } else {
    for (int32_t i = 0; i < t.wormelb.GetCount() && !why[0]; i++)
      if (t.wormelb[i] >= m->m_nBoneNum) snprintf(why, sizeof why, "wormelb bone %d missing", (int)t.wormelb[i]);
    for (int32_t i = 0; i < 4 && !why[0]; i++) {
      if (!Hole(i))
        snprintf(why, sizeof why, "hole %d missing", (int)i);
      else if (!Door(i))
        snprintf(why, sizeof why, "door %d missing", (int)i);
    }
  }
  if (why[0]) {
    TRRefuse(this, why);
    return;
  }
  // The dust at the hole's mouth is a copy of "porid": the worm's own owner
  // or a parent of it would copy the worm along, and every copy would come
  // out and copy again.
  if (!TRCopyAllowed(this, "porid", TRBrickTemplateOf(t.porid))) return;

  an = 0;
  egyed = nullptr;
  TRSetState(this, state, HIDDEN, "state");
  speed = VKVect{};
  anim.InitAnim(m, kRest, kRest, 0.0f, 0, 1.0f);
  // Comes before smove.Init, which measures the bone lengths from the current pose.
  m->ResetPose();
  m->SetNormals();
  const int32_t ne = t.wormelb.GetCount();
  // With 99 as the first reversed element, a spine of up to 99 bones has none reversed. Passing ne
  // means the elbow list needs no end mark.
  smove.Init(m, &t.gerinc[0], ne ? &t.wormelb[0] : nullptr, n, t.maxboneangle, 99, 0, ne);

  // Three draws the worm does not use, then the hole.
  VKNextRandom();
  VKNextRandom();
  VKNextRandom();
  hole = (int32_t)(VKNextRandom() & 3);
  acthome = Hole(hole);
  owner->mtx.m_Value = acthome->GetAbsMatrix();
  owner->InvalidatePos(0);
  mov.Init();
  mov.CalcAngles(owner);
  mov.rotaccel = t.rotaccel;
  flags = 0;

  VKBrick *centre = TRBrickOf(t.teremkozep);
  const VKMatrix &cm = centre->GetAbsMatrix();
  teremkozep = TRPoint(cm.t);
  if (VKBrick *school = TRBrickOf(t.halrajid)) {
    const VKVect A = teremkozep, P = TRWorldPos(school);
    const float R = t.mozograd;
    // Four points at radius R, a quarter turn apart and relative to the school's position; Bait
    // picks one by hole number.
    halhely[0] = A + TRPoint(cm.vz) * R - P;
    halhely[1] = A - TRPoint(cm.vx) * R - P;
    halhely[2] = A - TRPoint(cm.vz) * R - P;
    halhely[3] = A + TRPoint(cm.vx) * R - P;
  }
  irany = TRUnitWLength(acthome->GetAbsMatrix().vz);
  rspeed = 0;
  CreateSpheres();
  s_salap1 = TRSoundOf(t.salap1);
  s_studo = TRSoundOf(t.studo);
  s_sfaj = TRSoundOf(t.sfaj);
  s_selkap = TRSoundOf(t.selkap);
  s_sagon = TRSoundOf(t.sagon);
  s_skijon = TRSoundOf(t.skijon);
  TRSoundOf(t.salap2);  // looked up, never played
  tudocount = t.fustfreq;

  if (!t.movie) {
    // Quiet time plus warning time: intime 200 and egerut 60 start the count at 260, warn at 60
    // and emerge at 0. Relocate passes intime alone, so on later rounds the warning comes after
    // 140 frames.
    count = t.intime + t.egerut;
    cam.Init();
    cam.state = 0;
    cam.target = trZuvo;
  } else {
    if (vkSoundSystem) vkSoundSystem->FadeOutStartMusic(41);
    if (trZuvo && trZuvo->GetFirstChild()) trZuvo->GetFirstChild()->SetFlag(VKF_HIDDEN);
    count = 0;
    cam.Init();
    cam.cmtx = cm;
    cam.cmtx.vz = TRUnitWLength(TRWorldPos(owner) - teremkozep);
    cam.cmtx.BuildFromZY();
    cam.state = 4;
    cam.target = owner;
    cam.rotrate = 0.5f;
    cam.posrate = 1.0f;
    if (trZuvo) {
      TRSend(trZuvo, TRMSG_CTL0);
      TRSend(trZuvo, TRMSG_AIN0);
      TRSend(trZuvo, TRMSG_STOP);
    }
    if (gamestatep) gamestatep->m_flags = (int32_t)gamestatep->m_flags | 0x2;
    // Hidden with nothing left to wait: the first frame leaves for the
    // emerging state, which runs from the next one.
  }
  TRTrace("JXWorm %d in hole %d", (int)m_nID, (int)hole);
  m_Ready = 1;
}

void JXWorm::OnDeactivate() {
  if (!m_Ready) return;
  if (VKSkeletonModel *m = Model()) m->EndSkel();
  DeleteSpheres();
  m_Ready = 0;
}

// --- the frame -----------------------------------------------------------------------------

void JXWorm::Bait() {
  const JXWormProps &t = Tpl(this);
  VKBrick *school = TRBrickOf(t.halrajid);
  VKAct *a = school ? school->GetFirstAct() : nullptr;
  if (a && (a->m_nFlags & VKF_ACTIVE) && jxWormBait) jxWormBait(a, halhely[hole & 3]);
}

void JXWorm::HandCameraBack() {
  cam.state = 0;
  PlayerCameraFrom(cam);
}

void JXWorm::Relocate(int32_t newcount) {
  VKBrick *owner = GetOwner();
  const int32_t r = (int32_t)VKNextRandom();
  // Adds 1 to 3 so that the hole changes: from hole 2, remainders 0, 1 and 2 lead to 3, 0 and 1.
  hole = (hole + 1 + r % 3) % 4;
  // Ends the chain solving by clearing OUTSIDE, and lets the next outing take a hit and raise dust
  // again.
  flags = 0;
  acthome = Hole(hole);
  if (VKBrick *h = acthome) owner->mtx.m_Value = h->GetAbsMatrix();
  owner->InvalidatePos(0);
  SetOldMatrixHierarchy(owner);
  mov.CalcAngles(owner);
  rspeed = 0;
  speed = VKVect{};
  RestPose();
  TRSetState(this, state, HIDDEN, "state");
  count = newcount;
  TRTrace("JXWorm %d moves to hole %d", (int)m_nID, (int)hole);
}

// The hunt's target: the creature kept while it is inside the arena, else
// the player (during the introduction the first other prey) or, when that
// one is outside, the nearest other prey nearer to the worm than it; the
// goal point is the target or, outside the arena, the arena's edge on the
// first choice's side.
void JXWorm::Hunt() {
  const JXWormProps &t = Tpl(this);
  const VKVect A = teremkozep;
  const float R = t.mozograd;
  VKBrick *owner = GetOwner();
  const VKVect head = TRWorldPos(owner);
  VKBrick *e = egyed;
  auto inside = [&](VKBrick *b) { return b && (TRWorldPos(b) - A).GetLength() <= R; };
  VKBrick *first = e;
  if (!inside(e)) {
    first = t.movie ? (t.otgt.GetCount() ? TRBrickOf(t.otgt[0]) : nullptr) : trZuvo;
    e = first;
    if (first && !inside(first)) {
      float best = (TRWorldPos(first) - head).GetLength();
      for (int32_t i = 0; i < t.otgt.GetCount(); i++) {
        VKBrick *o = TRBrickOf(t.otgt[i]);
        if (!o) continue;
        const float d = (TRWorldPos(o) - head).GetLength();
        if (d < best) {
          best = d;
          e = o;
        }
      }
    }
    // Stored even when it lies outside the arena; the inside test then fails next frame and the
    // choice is made again.
    egyed = e;
  }
  if (!e) return;
  // With the centre at the origin and R 100, a first choice at (300, 0, 0) gives the goal (100, 0,
  // 0).
  cel = inside(e) ? TRWorldPos(e) : A + TRUnitWLength(TRWorldPos(first) - A) * R;
  irany = TRUnitWLength(cel - head);
  VKVect to = TRWorldPos(e) - head;
  mov.TurnToDir2(to);
  // Execute damps this velocity each frame, so the pace settles instead of growing: fspeed 0.2
  // with smoothi 0.9 approaches 2 per frame on a steady heading.
  speed += irany * (float)t.fspeed;
}

void JXWorm::Execute() {
  VKBrick *owner = GetOwner();
  VKSkeletonModel *m = Model();
  if (!m_Ready || !owner || !m) return;
  JXWormProps &t = Tpl(this);
  const int32_t bc = smove.bonecount;
  VKBrick *home = acthome;
  const VKVect holepos = home ? TRWorldPos(home) : TRWorldPos(owner);
  const VKVect holez = home ? TRUnitWLength(home->GetAbsMatrix().vz) : VKVect{0, 0, 1, 0};

  // Before the state step: the player dead in the jaws is let go; the
  // velocity is damped along and across the heading; the breath puffs.
  if (trZuvoAct && trZuvoAct->m_Dead && (flags & PLAYERHELD)) {
    flags &= ~(PLAYERHELD | HOLDING);
    cam.state = 0;
  }
  {
    // Splits the velocity so that forward drive and sideways drift fade at their own rates. irany
    // is still the direction chosen in the last frame.
    const float d = speed * irany;
    const VKVect along = irany * d;
    speed = along * (float)t.smoothi + (speed - along) * (float)t.smoothm;
    speed.w = 0;
  }
  float depth = 0;
  tailbone = MelyCsontBent(depth);
  // Counts only while the head is out. A fustfreq of 0 leaves the counter at 0, which turns the
  // breath off.
  if (tailbone != 0 && tudocount != 0 && --tudocount == 0) {
    tudocount = t.fustfreq;
    Play(s_studo);
    Puff(t.fustid);
  }

  const VKVect head = TRWorldPos(owner);
  switch (state) {
    case HIDDEN:
      if (count > 0) count--;
      // A count that starts below egerut never equals it, so that round has bait but no warning
      // sound.
      if (count == (int32_t)t.egerut) {
        Play(s_skijon);
        TRTrace("JXWorm %d warns", (int)m_nID);
      }
      if (count < (int32_t)t.egerut) Bait();
      if (count == 0) TRSetState(this, state, EMERGING, "state");
      break;

    case EMERGING: {
      Bait();
      // OUTSIDE is not set yet, so the chain is not solved and the worm slides along the hole's
      // axis as one stiff body.
      VKVect step = holez * rspeed;
      owner->mtx.m_Value.t = VKVect{owner->mtx.m_Value.t.x + step.x, owner->mtx.m_Value.t.y + step.y,
                                    owner->mtx.m_Value.t.z + step.z, 1};
      owner->InvalidatePos(0);
      // The head is still inside but within ajtotav of the door. DUSTOUT limits this to one copy
      // per outing.
      if (tailbone == 0 && depth < t.ajtotav && !(flags & DUSTOUT)) {
        flags |= DUSTOUT;
        if (VKBrickProps *pt = TRBrickTemplateOf(t.porid))
          if (VKBrick *c = owner->Clone(pt, 3, 0)) {
            c->mtx.m_Value = owner->mtx.m_Value;
            c->InvalidatePos(0);
          }
      }
      if (tailbone == 1 && anim.first == kEmerge0) anim.InitAnim(nullptr, kEmerge0, kEmerge1, 1.5f, 0, 1.0f);
      if (tailbone < 6) {
        // Closes 6 percent of the gap each frame: from rest the speed becomes 0.09, then about
        // 0.17.
        Ease(rspeed, 1.5f, 0.06f);
      } else {
        // an is the result of the last frame's Animate, which runs after this switch. The hunt
        // starts only when six elements are out and the range has ended.
        if (anim.first == kEmerge0 && an) {
          anim.speed = 0;
          anim.InitAnim(nullptr, kHunt0, kHunt1, 1.0f, 20, 1.0f);
          Play(s_salap1);
          TRSetState(this, state, HUNTING, "state");
          // From here the chain is solved, so the body bends behind the head.
          flags |= OUTSIDE;
          count = t.movie ? 150 : (int32_t)t.outtime;
        }
        // Only the last element is still inside, and the hunt uses it as its anchor.
        if (tailbone == bc - 1)
          rspeed = 0;
        else
          Ease(rspeed, 0.2f, 0.06f);
      }
      break;
    }

    case HUNTING:
      // Replaces the depth test's result: the last element is what the chain solve below holds in
      // place.
      tailbone = bc - 1;
      // The collision handler may have made the catch while the worm was still emerging; it is
      // acted on here.
      if (flags & HOLDING) {
        Stop(s_salap1);
        TRSetState(this, state, CARRYING, "state");
        cel = holepos + holez * 130.0f;
        anim.speed = 0;
        anim.InitAnim(nullptr, kCarry0, kCarry1, 1.0f, 20, 0.5f);
        break;
      }
      if (an) {
        Stop(s_salap1);
        Play(s_salap1);
        if (anim.first == kHunt0)
          anim.InitAnim(nullptr, kHunt2, kHunt3, 2.0f, 0, 1.0f);
        else if (anim.first == kHunt2)
          anim.InitAnim(nullptr, kHunt4, kHunt5, 2.0f, 0, 1.0f);
        else if (anim.first == kHunt4)
          anim.InitAnim(nullptr, kHunt0, kHunt1, 2.0f, 0, 1.0f);
      }
      Bait();
      rspeed = 0;
      Hunt();
      if (--count <= 0) {
        Stop(s_salap1);
        Play(s_sagon);
        TRSetState(this, state, RETURNING, "state");
        cel = holepos + holez * 130.0f;
        anim.time = (float)anim.last;
        anim.speed = 0;
        anim.InitAnim(nullptr, kBack0, kBack1, 1.0f, 30, 1.0f);
      }
      break;

    case CARRYING:
      Bait();
      tailbone = bc - 1;
      // Drives the velocity toward cel but leaves the turning angles alone, unlike RETURNING.
      irany = TRUnitWLength(cel - head);
      speed += irany * (float)t.fspeed;
      if (an) {
        TRSetState(this, state, RETREATING, "state");
        anim.time = (float)anim.last;
        anim.speed = 0;
        anim.InitAnim(nullptr, kRetreat0, kRetreat1, 0.5f, 20, 1.0f);
      }
      break;

    case HIT:
      Ease(rspeed, 0.0f, 0.1f);
      if (an) {
        t.hp -= 1;
        TRTrace("JXWorm %d hit, hp %d", (int)m_nID, (int)t.hp);
        if ((int32_t)t.hp <= 0) {
          TRSetState(this, state, DYING, "state");
          flags |= DEAD;
          RestPose();
          count = t.camcount;
          Play(s_sagon);
        } else {
          // No part collides during the escape; FLEEING switches this back on before it relocates.
          SetAutoColliFlag(m, 0);
          TRSetState(this, state, FLEEING, "state");
          // The escape leads into the next hole, so from the next frame holepos and the door test
          // refer to that one.
          hole = (hole + 1) % 4;
          acthome = Hole(hole);
          RestPose();
          rspeed = 0;
          // The template itself is changed, so the shortening builds up over hits. The fraction is
          // dropped: a factor of 0.5 takes 75 to 37.
          t.outtime = (int32_t)((float)(int32_t)t.outtime * t.idoszorzo);
          t.intime = (int32_t)((float)(int32_t)t.intime * t.idoszorzo);
          t.egerut = (int32_t)((float)(int32_t)t.egerut * t.idoszorzo);
        }
      }
      break;

    case DYING: {
      if (count > 0 && --count == 0) cam.state = 3;
      VKBrick *centre = TRBrickOf(t.teremkozep);
      const VKVect cy = centre ? TRUnitWLength(centre->GetAbsMatrix().vy) : VKVect{0, 1, 0, 0};
      const VKVect G = teremkozep - cy * 70.0f;
      const VKVect v = G - head;
      // Arrival means within 2 units, compared as a square. The return skips the chain and camera
      // work for an owner already marked for deletion.
      if (v.GetLength2() < 4.0f) {
        cam.state = 0;
        cam.target = nullptr;
        PlayerControl(true);
        PlayerCameraFrom(cam);
        owner->SetFlag(VKF_DELETE);
        if (vkSoundSystem) vkSoundSystem->FadeOutStartMusic(42);
        if (taskmanp) taskmanp->TaskDone(5, -1);
        TRTrace("JXWorm %d finished", (int)m_nID);
        return;
      }
      // Cuts the vertical part to a tenth, so the worm first moves over the centre and then sinks:
      // 30 sideways and 70 down is steered as 30 and 7.
      const VKVect vpar = cy * (v * cy);
      irany = TRUnitWLength((v - vpar) + vpar * 0.1f);
      VKVect turn = irany + TRUnitWLength(holepos - teremkozep) * 0.3f;
      mov.TurnToDir2(turn);
      speed += irany * (float)t.tspeed;
      break;
    }

    case RETREATING: {
      Bait();
      if (flags & HURT)
        Ease(rspeed, -(float)t.rspeedfaj, 0.1f);
      else
        Ease(rspeed, (flags & HOLDING) ? -(float)t.rspeedl : -(float)t.rspeed, 0.05f);
      // rspeed was eased toward a negative value, so this draws the head back along the hole's
      // axis.
      VKVect step = holez * rspeed;
      owner->mtx.m_Value.t = VKVect{owner->mtx.m_Value.t.x + step.x, owner->mtx.m_Value.t.y + step.y,
                                    owner->mtx.m_Value.t.z + step.z, 1};
      owner->InvalidatePos(0);
      irany = TRUnitWLength(cel - head);
      mov.TurnToDir2(irany);
      speed += irany * (float)t.fspeed;
      // Both flags have to go together, since HOLDING alone would keep egyed fixed to the jaws.
      if ((flags & PLAYERHELD) && trZuvoAct && trZuvoAct->m_nState == DS_CHARGE) {
        flags &= ~(PLAYERHELD | HOLDING);
        HandCameraBack();
        TRTrace("JXWorm %d: the player breaks free", (int)m_nID);
      }
      tailbone = bc - 1;
      float d = 0;
      // A second depth test, because tailbone has to stay the anchor while out tells whether the
      // head has passed the door.
      const int32_t out = MelyCsontBent(d);
      // The state stays RETREATING, so with movie cleared the following frames carry on as a
      // normal retreat and end in Relocate.
      if (out == 0 && t.movie) {
        t.movie = 0;
        PlayerControl(true);
        if (trZuvo && trZuvo->GetFirstChild()) trZuvo->GetFirstChild()->ClrFlag(VKF_HIDDEN);
        HandCameraBack();
        TRTrace("JXWorm %d introduction over", (int)m_nID);
        return;
      }
      if (out == 0) {
        if (flags & HOLDING) {
          flags &= ~HOLDING;
          egyed = nullptr;
          cam.Move();
          cam.state = 0;
          if (flags & PLAYERHELD) {
            PlayerCameraFrom(cam);
            flags &= ~PLAYERHELD;
          }
        }
        // Deep enough inside the door: off to another hole.
        if (d > 40.0f) Relocate(t.intime);
      }
      break;
    }

    case RETURNING:
      Bait();
      tailbone = bc - 1;
      if (an) {
        TRSetState(this, state, RETREATING, "state");
        anim.time = (float)anim.last;
        anim.speed = 0;
        anim.InitAnim(nullptr, kRest, kRest, 0.0f, 30, 1.0f);
      } else {
        irany = TRUnitWLength(cel - head);
        mov.TurnToDir2(irany);
        speed += irany * (float)t.fspeed;
      }
      break;

    case FLEEING: {
      Bait();
      float d = 0;
      const int32_t out = MelyCsontBent(d);
      tailbone = bc - 1;
      const VKVect w = holepos - head;
      // Cuts the part along the hole's axis to a tenth, so the worm lines up with the axis before
      // it goes in.
      const VKVect wpar = holez * (w * holez);
      irany = TRUnitWLength((w - wpar) + wpar * 0.1f);
      mov.TurnToDir2(irany);
      speed += irany * (2.0f * t.tspeed);
      if (out == 0 && !(flags & DUSTIN)) {
        flags |= DUSTIN;
        if (VKBrickProps *pt = TRBrickTemplateOf(t.porid))
          if (VKBrick *c = owner->Clone(pt, 3, 0)) {
            VKMatrix mm = owner->mtx.m_Value;
            // A half turn about Y, so the dust faces against the worm, which enters head first.
            mm.vx = -mm.vx;
            mm.vz = -mm.vz;
            c->mtx.m_Value = mm;
            c->InvalidatePos(0);
          }
      }
      if (out == 0 && d > 43.0f) {
        SetAutoColliFlag(m, 1);
        cam.state = 0;
        PlayerControl(true);
        PlayerCameraFrom(cam);
        Relocate(t.intime);
      }
      break;
    }
    default:
      break;
  }

  // After the state step: the owner turned and moved, the chain stepped
  // and anchored at its tail bone, the skeleton posed and skinned.
  const VKMatrix oldm = owner->mtx.m_Value;
  VKMatrix Mt;
  if (flags & OUTSIDE) {
    // Notes where the anchor element stands in the world before the head moves. The index is
    // clamped because the depth test can return bc.
    VKMatrix c = smove.bonematrices[tailbone < bc ? tailbone : bc - 1];
    c.t = VKVect{c.t.x * smove.sclz, c.t.y * smove.sclz, c.t.z * smove.sclz, 1};
    Mt.Multiply(c, oldm);
  }
  VKMatrix &om = owner->mtx.m_Value;
  om.SetRotation(mov.xang, mov.yang, mov.zang);
  om.t = VKVect{om.t.x + speed.x, om.t.y + speed.y, om.t.z + speed.z, 1};
  owner->InvalidatePos(0);
  if (flags & OUTSIDE) {
    VKMatrix newm = om, oldc = oldm;
    smove.MakeaStep(newm, oldc, tailbone, 1);
    // The first pass let the body follow the head; this one pins the anchor to its noted place and
    // solves back to the head, which draws the head in when it went too far. A dead or fleeing
    // worm skips it, so its whole body trails freely.
    if (!(flags & DEAD) && state != FLEEING) {
      VKMatrix inv, D, out;
      inv.Invert(newm);
      D.Multiply(Mt, inv);
      if (smove.sclz != 0.0f) D.t = VKVect{D.t.x / smove.sclz, D.t.y / smove.sclz, D.t.z / smove.sclz, 1};
      VKMatrix D2 = D;
      smove.MakeaStepBackward(D, D2, out, tailbone);
      // out is the corrected head in newm's space. The angles are read back so that the next turn
      // starts from the pose really reached.
      om.Multiply(out, newm);
      mov.CalcAngles(om);
    }
    owner->InvalidatePos(0);
  }
  // Roll fades by a tenth each frame, for example from 0.5 to 0.45.
  if (!(flags & DEAD)) mov.zang *= 0.9f;
  an = anim.Animate();
  m->SetMatrices();
  // Reads the animated bones from SetMatrices, and both the skinning and the spheres need what it
  // writes.
  smove.Move3();
  if (!(m->m_nFlags & VKF_NOTDRAWN)) m->SetVertices();
  m->InvalidatePos(0);
  UpdateSpherePos();

  // The catch hangs at the jaws.
  if (flags & HOLDING) {
    if (VKBrick *e = egyed) {
      VKMatrix J;
      J.Multiply(m->m_pBones[kJawBone].m_mGlobal, m->GetAbsMatrix());
      J.t = VKVect{J.t.x + J.vx.x * 0.8f + J.vz.x * 4.0f, J.t.y + J.vx.y * 0.8f + J.vz.y * 4.0f,
                   J.t.z + J.vx.z * 0.8f + J.vz.z * 4.0f, 1};
      const bool player = (flags & PLAYERHELD) != 0;
      const VKVect wz = player ? -TRPoint(J.vx) : -TRPoint(J.vz);
      const VKVect wy = TRPoint(J.vy);
      // Draws the catch from where it was into the jaws. smoothrate starts at 0 for the player and
      // 0.1 for other prey; from 0 it climbs through 0.2, 0.36 and 0.49 toward 1, where the catch
      // follows the jaws exactly.
      savmtx.vy = TRPoint(savmtx.vy) + (wy - TRPoint(savmtx.vy)) * smoothrate;
      savmtx.vz = TRPoint(savmtx.vz) + (wz - TRPoint(savmtx.vz)) * smoothrate;
      savmtx.t = VKVect{savmtx.t.x + (J.t.x - savmtx.t.x) * smoothrate, savmtx.t.y + (J.t.y - savmtx.t.y) * smoothrate,
                        savmtx.t.z + (J.t.z - savmtx.t.z) * smoothrate, 1};
      // Axes blended one by one are no longer perpendicular, so the frame is rebuilt from Z and Y.
      VKVect z = TRUnitWLength(savmtx.vz), x, y;
      x.CrossProduct(savmtx.vy, z);
      x = TRUnitWLength(x);
      y.CrossProduct(z, x);
      savmtx.vx = TRPoint(x);
      savmtx.vy = TRPoint(y);
      savmtx.vz = z;
      Ease(smoothrate, 1.0f, 0.2f);
      savmtx.Normalize();
      e->mtx.m_Value = savmtx;
      e->InvalidatePos(0);
      e->SetOldMatrix(&savmtx);
      if (player) TRSendDamage(e, t.dam);
    }
  }

  // The cut-scene camera.
  if (flags & (DEAD | PLAYERHELD)) {
    // The camera eases toward the door two places on from the worm's hole, covering 6 percent of
    // the remaining way each frame.
    if (VKBrick *door = Door((hole + 2) % 4)) {
      const VKVect dp = TRWorldPos(door);
      cam.cmtx.t = VKVect{cam.cmtx.t.x + (dp.x - cam.cmtx.t.x) * 0.06f, cam.cmtx.t.y + (dp.y - cam.cmtx.t.y) * 0.06f,
                          cam.cmtx.t.z + (dp.z - cam.cmtx.t.z) * 0.06f, 1};
    }
  }
  if (t.movie) {
    VKVect h = TRUnitWLength(teremkozep - TRWorldPos(owner));
    h.y = 0;
    // A point up to 20 past the centre on the side away from the worm and 10 higher, so the view
    // crosses the arena toward it.
    const VKVect g = teremkozep + h * 20.0f + VKVect{0, 10, 0, 0};
    cam.cmtx.t = VKVect{cam.cmtx.t.x + (g.x - cam.cmtx.t.x) * 0.04f, cam.cmtx.t.y + (g.y - cam.cmtx.t.y) * 0.04f,
                        cam.cmtx.t.z + (g.z - cam.cmtx.t.z) * 0.04f, 1};
  }
  cam.Move();
}

// --- collisions ----------------------------------------------------------------------------

void JXWorm::OnAutoCollision(VKColiInfo *cinfo, int) {
  if (!cinfo || !m_Ready) return;
  const JXWormProps &t = Tpl(this);
  VKBrick *owner = GetOwner();
  VKSkeletonModel *m = Model();
  const int32_t g = cinfo->common_group;
  const bool held = (flags & PLAYERHELD) != 0;

  // One contact can carry several bits, so the order of these tests matters: a branch that returns
  // shuts out those below it.
  if (g & 0x80000) {
    // HURT stays set until Relocate clears the flags, so one outing costs at most one hit point.
    if (!held && (state == EMERGING || state == HUNTING || state == RETREATING) && !(flags & HURT)) {
      // A hit can land while the worm is emerging, before OUTSIDE is set, and the escape needs the
      // chain solved.
      flags = (flags | OUTSIDE | HURT) & ~HOLDING;
      VKBrick *d3 = Door((hole + 3) % 4), *d2 = Door((hole + 2) % 4);
      cam.Init();
      if (d3) cam.cmtx = d3->GetAbsMatrix();
      if (d3 && d2) {
        const VKVect mid = (TRWorldPos(d3) + TRWorldPos(d2)) * 0.5f;
        cam.cmtx.t = VKVect{mid.x, mid.y, mid.z, 1};
      }
      cam.state = 4;
      cam.rotrate = 1.0f;
      cam.target = owner;
      Stop(s_salap1);
      Play(s_sfaj);
      Puff(t.fustfajid);
      TRSetState(this, state, HIT, "state");
      PlayerControl(false);
      anim.InitAnim(nullptr, kPain0, kPain1, 2.0f, 0, 1.0f);
      // An end mark left by the previous range would finish HIT on its first frame.
      an = 0;
      if (m) JXPainFlash(m, 60);
      return;
    }
    // With the player held, the contact goes on, so the test that keeps the player in the jaws
    // still runs.
    if (!held) return;
  }
  if ((g & 0x10) && !(flags & HOLDING) && (state == EMERGING || state == HUNTING) && trZuvo &&
      !(trZuvoAct && trZuvoAct->m_Dead) && !t.movie) {
    egyed = trZuvo;
    flags |= PLAYERHELD | HOLDING;
    cam.Init();
    cam.state = 4;
    cam.rotrate = 1.0f;
    cam.posrate = 0.3f;
    cam.dist = 20.0f;
    cam.y = 0.0f;
    // A rate of 0 and the player's own matrix make the carry start without a jump.
    smoothrate = 0;
    savmtx = trZuvo->mtx.m_Value;
    Play(s_selkap);
    TRTrace("JXWorm %d catches the player", (int)m_nID);
    return;
  }
  if ((g & 0x400) && !(flags & HOLDING) && (state == EMERGING || state == HUNTING)) {
    // The sensor may be only a part of the prey, while the whole creature is carried.
    VKBrick *e = FejKeres(cinfo->sensor.brick);
    if (e) {
      egyed = e;
      flags |= HOLDING;
      smoothrate = 0.1f;
      savmtx = e->mtx.m_Value;
      Play(s_selkap);
      TRTrace("JXWorm %d catches brick %d", (int)m_nID, (int)e->m_nID);
      return;
    }
  }
  if (g & 0x02) {
    if (!held) {
      if (cinfo->attack.brick) TRSendDamage(cinfo->attack.brick, 3.0f);
    } else if (trZuvo) {
      // Puts the held player back on the carry frame if something else moved them.
      trZuvo->mtx.m_Value = savmtx;
      trZuvo->InvalidatePos(0);
      trZuvo->SetOldMatrix(&savmtx);
    }
    return;
  }
  if ((g & 0x4000) && (flags & DEAD)) {
    if (VKAct *x = TRActOf(t.expid)) x->Activate(0);
    Play(TRSoundOf(t.m_idkotor));
  }
}
