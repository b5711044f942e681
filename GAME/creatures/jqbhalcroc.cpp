// The crocodile boss.
#include "GAME/creatures/jqbhalcroc.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/ddpmeter.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"
#include "VK/vksound.h"

// Drives a boss through wandering, chasing, biting, holding, throwing, pain and death. OnActivate
// checks the body, attaches the collision spheres and sets m_Ready last; until then Execute, the
// message handler and the contact handler do nothing. In a frame, Execute measures distances, Step
// chooses the state and steers mov, and Tail then moves the brick, poses the skeleton, carries a
// held player and puts the spheres back on the bones. Messages and contacts change state, force,
// flag and hitcount outside Step, which acts on them at its next run.
JQCrocodileFactory JQCrocodileFactoryInstance("JQCrocodile", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQCrocodile, JQ_CROCODILE_FIELDS)

const int32_t crocbones[12] = {8, 3, 2, 1, 12, 13, 18, 19, 20, 21, 22, 23};
const int32_t crocelb[3] = {2, 12, -1};

namespace {

// The explosion of the rammed wall, filled at every activation.
expcfg crdefexp;

// What the body needs: two primitives of its own, the bones of the spine
// and the key frames of the ranges played (163 .. 272).
constexpr int32_t kMinPrims = 2, kMinBones = 24, kMinKeys = 273;
// Jaw bone; the bones whose mean is the jaw point.
constexpr int32_t kJaw = 8;
constexpr int32_t kJawPoint[3] = {9, 10, 11};
// Belly spheres: pairs of spine entries.
constexpr int32_t kBelly[3][2] = {{1, 2}, {3, 4}, {4, 5}};
// Fight music and the quiet one, and their distances from home.
constexpr int kFightMusic = 43, kQuietMusic = 77;
// The gap between the two distances keeps the music from flipping: a player 120 units from home
// goes on hearing whichever track is playing.
constexpr float kFightNear = 80.0f, kFightFar = 170.0f;
// This is an angle, 20 degrees in radians (about 0.349), not a cosine; CHASE looks its cosine up
// through VKAngleIndex.
constexpr float kCos20 = 20.0f * 0.01745329f;
// Twelve degrees a frame. HURT adds it on 29 frames, 348 degrees in all, nearly a full roll.
constexpr float kRoll = 0.2094395f;

// The reference is written to during play: hitcount and tmphp live in these props and not in the
// act.
JQCrocodileProps &Tpl(const JQCrocodile *a) { return TRTemplateRef<JQCrocodileProps>(a, JQCrocodileFactoryInstance); }

// r % n from one draw of the game's generator (0 .. 32767).
int32_t Draw(int32_t n) { return (int32_t)((VKNextRandom() & 0x7FFF) % (uint32_t)n); }

void Sound(int32_t id) {
  if (id) TRPlaySound(id, 0);
}

void Music(int track) {
  if (vkSoundSystem) vkSoundSystem->FadeOutStartMusic(track);
}

void PlayerCamera(int32_t target, float dist, float height) {
  if (!trZuvoCameraControl) return;
  trZuvoCameraControl->m_idTarget = target;
  trZuvoCameraControl->m_Distance = dist;
  trZuvoCameraControl->m_Height = height;
}

// The act's id in m_Handler marks the spheres it made itself, so that they can be told from the
// body's own primitives and removed at the next activation.
bool IsOwnSphere(VKPrim *p, int32_t id) {
  return p->GetPrimFactory() == &VKPrimSphereFactoryInstance && (int32_t)p->m_Handler == id;
}

// The primitive after the first of the body's list (its own copies, else
// its template's); null when there is none.
VKPrim *JawPrim(VKBrick *body) {
  VKPrim *p = body->GetFirstPrim();
  return p ? p->GetNext() : nullptr;
}

// The result is in model space and only as fresh as the last pose; multiply by the model's world
// matrix to get a world position.
VKVect BonePos(VKSkeletonModel *m, int32_t bone) {
  VKVect t = m->m_pBones[bone].m_mGlobal.t;
  t.w = 0;
  return t;
}

}  // namespace

JQCrocodileProps::JQCrocodileProps() { JQ_CROCODILE_FIELDS(VK_FIELD_DEFAULT) }
// The starting hit count is saved here, and Execute puts it back when the player dies.
void JQCrocodileProps::OnStart() { tmphp = (int32_t)hitcount; }

JQCrocodile::JQCrocodile() {
  savemat.MakeIdentity();
  oldmat.MakeIdentity();
}
JQCrocodile::~JQCrocodile() = default;
VKActFactory *JQCrocodile::GetActFactory() { return &JQCrocodileFactoryInstance; }
VKActFactory *JQCrocodile::Factory() { return &JQCrocodileFactoryInstance; }

VKSkeletonModel *JQCrocodile::Body() const {
  VKBrick *o = GetOwner();
  return o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
}

// --- messages ----------------------------------------------------------------------------

int32_t JQCrocodileMsgHnd(VKBrick *brick, int32_t code, float *args) {
  JQCrocodile *a = TRFirstActAs<JQCrocodile>(brick, JQCrocodileFactoryInstance.m_nType);
  if (!a || !a->m_Ready) return 0;
  const JQCrocodileProps &p = Tpl(a);
  if (code == TRMSG_SONR) {
    const float *w = TRPayload(a, code, args, TRSONR_TYPE + 1);
    if (a->state == JQCrocodile::CHASE && w && VKArgGetInt(w[TRSONR_TYPE]) == 1) {
      // A sonar call of type 1 breaks off a chase. The crocodile swims on ahead and upward at
      // normal speed, and tcount bars a new attack for 50 to 99 frames.
      a->anim.InitAnim(nullptr, 4, 35, 1.0f, 0, 1.0f);
      a->mov.maxspeed = p.maxspeed;
      TRSetState(a, a->state, JQCrocodile::WANDER, "state");
      VKBrick *o = a->GetOwner();
      a->irany = o->GetAbsMatrix().vz + VKVect{0, 5, 0, 0};
      a->irany.w = 0;
      a->tcount = 50 + Draw(50);
    } else if (trZuvo) {
      // Any other call makes the way to the player the new wandering offset, which steers only
      // while the state is WANDER.
      a->irany = TRWorldPos(trZuvo) - TRWorldPos(a->GetOwner());
      a->count = 50 + Draw(50);
    }
  } else if (code == TRMSG_CHRG) {
    // The charge vector and the word after it, which the answer overwrites.
    float *w = TRPayload(a, code, args, TRCHRG_VECTOR + 4);
    if (!w) return 0;
    // The answer is written before the tests, so the sender gets it even when the charge is too
    // weak or comes in a state that ignores it.
    w[3] = 2.0f;
    const VKVect v{w[0], w[1], w[2], 0};
    // The limit is on the squared length, so a charge counts from a length of about 0.71.
    if (a->state <= JQCrocodile::CHASE && v.GetLength2() >= 0.5f) {
      a->force = v * 2.0f;
      JQCrocodileProps &t = Tpl(a);
      t.hitcount -= 1;
      a->Hurt();
      if (VKSkeletonModel *m = a->Body()) JXPainFlash(m, 40);
    }
  }
  return 0;
}

// Death is not decided here: the caller lowers hitcount first, and Step reads it when the 30
// frames of pain are over.
void JQCrocodile::Hurt() {
  TRSetState(this, state, HURT, "state");
  count = 30;
  mov.speed = 0;
  tcount = 0;
  Sound(Tpl(this).sfaj);
}

// --- activation --------------------------------------------------------------------------

void JQCrocodile::OnActivate() {
  // Cleared first, so that each refusal below leaves the act idle even if an earlier activation
  // had succeeded.
  m_Ready = 0;
  VKBrick *o = GetOwner();
  VKSkeletonModel *m = Body();
  if (!o || !o->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  if (!m || !m->m_pBones || !m->GetProps()) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  // Spheres left by an earlier activation are not counted, or they could hide a body that lacks
  // the second primitive JawPrim needs.
  int32_t prims = 0;
  for (VKPrim *q = m->GetFirstPrim(); q; q = q->GetNext())
    if (!IsOwnSphere(q, GetID())) prims++;
  if (prims < kMinPrims) {
    TRRefuse(this, "body with fewer than 2 primitives");
    return;
  }
  if (m->m_nBoneNum < kMinBones) {
    TRRefuse(this, "skeleton with fewer than 24 bones");
    return;
  }
  VKSkeleton *skel = m->GetSkeleton();
  if (!skel || skel->m_nNumKey < kMinKeys) {
    TRRefuse(this, "skeleton with fewer than 273 keys");
    return;
  }
  const JQCrocodileProps &p = Tpl(this);
  if (vkpGame && !vkpGame->IsMovie())
    if (VKAct *next = GetNext()) next->Activate(1);

  crdefexp = expcfg{0.4f, 0.4f, 0.03f, 10000, 0.1745329f, nullptr, 0, 0, 3, 1, 0, (int8_t)0xFF, 1};
  o->SetMessageHandler(JQCrocodileMsgHnd);

  mlcam.state = 0;
  mlcam.target = o;
  force = VKVect{};
  TRSetState(this, state, WANDER, "state");
  home = TRWorldPos(o);

  mov.Init();
  mov.maxspeed = p.maxspeed;
  mov.accel = p.accel;
  mov.rotaccel = p.rotaccel;
  mov.CalcAngles(o);

  // Rest pose, skinned, and the swim range.
  anim.InitAnim(m, 4, 35, 1.0f, 0, 1.0f);
  smove.Init(m, crocbones, crocelb, 12, p.maxangle, 3, 0);

  irany = o->GetAbsMatrix().vz * 10.0f;
  irany.w = 0;
  count = 50 + Draw(100);
  tcount = 0;
  flag = 0;

  // The spheres of an earlier activation go; 13 new ones follow the bones.
  VKBrickProps *bt = m->GetProps();
  for (VKPrim *q = bt->GetFirstPrim(), *next = nullptr; q; q = next) {
    // The successor is fetched before q is unlinked and deleted.
    next = q->GetNext();
    if (IsOwnSphere(q, GetID())) {
      bt->RemovePrim(m, q);
      delete q;
    }
  }
  VKPrimSphere *spheres[kSpheres];
  for (int i = 0; i < kSpheres; i++) {
    auto *s = new VKPrimSphere;
    s->damage = 1.0f;
    s->m_Handler = GetID();
    if (i < kChain) {
      const VKVect a = BonePos(m, crocbones[i]), b = BonePos(m, crocbones[i + 1]);
      s->c = a;
      // The radius is two thirds of the way to the next bone, so 3 units give 2. It is measured
      // once in the starting pose; later frames move only the centres.
      s->r = (b - a).GetLength() * 2.0f / 3.0f;
      // The first three spheres carry bit 0x800, which Ram asks for when it tests for the wall.
      s->m_AttackGroup = i < 3 ? 0x801 : 0;
      s->m_SensorGroup = 0x422;
    } else {
      const int32_t ba = crocbones[kBelly[i - kChain][0]], bb = crocbones[kBelly[i - kChain][1]];
      const VKVect a = BonePos(m, ba), b = BonePos(m, bb);
      VKVect c = a - m->m_pBones[ba].m_mGlobal.vy;
      c.w = 0;
      s->c = c;
      s->r = (b - a).GetLength() * 0.5f;
      s->m_AttackGroup = 0;
      s->m_SensorGroup = 0x80000;
    }
    spheres[i] = s;
    m->AddPrim(s);
  }
  m->CalcPrimGroups();
  // PlaceSpheres walks on from this primitive through GetNext, so the new spheres must stay
  // together in the list and in this order.
  firstasph = spheres[0];
  soundflag = 0;
  oldmat = o->GetAbsMatrix();
  m_Ready = 1;
}

// --- the frame ---------------------------------------------------------------------------

void JQCrocodile::Anim(int32_t first, int32_t last, float speed, int32_t blend) {
  // The model was handed over in OnActivate, so a change of range passes null for it.
  anim.InitAnim(nullptr, first, last, speed, blend, 1.0f);
}

// This undoes what an attack changed: swim range, speed limits and camera. tcount then holds off
// the next attack for 50 to 99 frames. It leaves HELD alone, so a caller holding the player must
// clear that flag first.
void JQCrocodile::BackToHome() {
  const JQCrocodileProps &p = Tpl(this);
  TRSetState(this, state, HOME, "state");
  Anim(4, 35, 1.0f, 10);
  mov.maxspeed = p.maxspeed;
  mov.rotaccel = p.rotaccel;
  tcount = 50 + Draw(50);
  if (trZuvo) PlayerCamera(trZuvo->GetID(), 4.0f, 0.8f);
}

void JQCrocodile::Grab() {
  const JQCrocodileProps &p = Tpl(this);
  VKSkeletonModel *m = Body();
  PlayerCamera(GetOwner()->GetID(), p.camdist, p.camheight);
  TRSetState(this, state, HOLD, "state");
  if (VKNextRandom() & 1)
    anim.InitAnim(nullptr, 163, 203, 0.75f, 0, 1.0f);
  else
    anim.InitAnim(nullptr, 204, 244, 0.75f, 0, 1.0f);
  VKMatrix jaw = m->m_pBones[kJaw].m_mGlobal * m->GetAbsMatrix();
  VKMatrix inv;
  inv.Invert(jaw);
  // The player's place is expressed relative to the jaw bone, so the hold starts where the player
  // is. Tail then draws this offset toward the jaw point without a jump.
  savemat = trZuvo->GetAbsMatrix() * inv;
  savemat.ClearRotation();
  flag |= HELD;
  Sound(p.seszik);
}

void JQCrocodile::StartDeath() {
  if (taskmanp) taskmanp->TaskDone(8, -1);
  TRSetState(this, state, DEATHRUN, "state");
  // These two messages have their counterparts at the end of Ram, after the body has faded.
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  mlcam.Init();
  mlcam.state = 1;
  mlcam.dist = 20.0f;
  mlcam.y = 4.0f;
  mlcam.posrate = 0.3f;
  mlcam.rotrate = 0.1f;
}

void JQCrocodile::Execute() {
  if (!m_Ready || !trZuvo) return;
  VKBrick *o = GetOwner();
  VKSkeletonModel *m = Body();
  if (!m) return;
  pmeters[6].watch.Start();
  JQCrocodileProps &p = Tpl(this);
  const VKVect pos = TRWorldPos(o), pl = TRWorldPos(trZuvo);
  VKVect dv = pl - pos;
  const float d = dv.GetLength();
  VKVect u = dv;
  u.Normalize();
  const float h = (pos - home).GetLength(), ph = (pl - home).GetLength();
  // The dot product of two unit vectors: 1 with the player straight ahead, 0 at the side, -1
  // behind.
  const float c = o->GetAbsMatrix().vz * u;
  // Saved before Tail moves the brick, because the spine chain is driven by the difference between
  // this matrix and the new one.
  oldmat = o->GetAbsMatrix();

  if (soundflag == 0 && ph < kFightNear) {
    Music(kFightMusic);
    soundflag = 1;
  } else if (soundflag == 1 && ph > kFightFar) {
    Music(kQuietMusic);
    soundflag = 0;
  }
  // A push fades by 7 percent a frame and is down to about half after 10 frames.
  force *= 0.93f;
  if (tcount > 0 && state != HURT) tcount--;
  // The player's death restores the saved hit count, except at 0, so a beaten crocodile still goes
  // on to its death.
  if (TRPlayerDead() && (int32_t)p.hitcount != 0) p.hitcount = (int32_t)p.tmphp;

  if (Step(pos, pl, d, h, ph, c)) return;  // the brick is gone
  Tail();
}

// Here d is the distance to the player, h the crocodile's distance from home, p the player's
// distance from home and c the facing cosine. The result is nonzero only when Ram has marked the
// brick for deletion, and then Tail must not run.
int JQCrocodile::Step(const VKVect &pos, const VKVect &pl, float d, float h, float p, float c) {
  static const char *const names[] = {"VAN", "HAZA", "TAMAD", "HARAP", nullptr, nullptr, "ELDOB"};
  if (debugptr && state >= 0 && state <= THROW && names[state]) debugptr->ShowAsc(30, 100, names[state]);
  const JQCrocodileProps &t = Tpl(this);
  VKBrick *o = GetOwner();
  // A greater cosine means a smaller angle: with latoszog at 60 degrees the player is seen while c
  // is above 0.5.
  const bool attack = tcount == 0 && d < t.attackrange && c > VKCosTable[VKAngleIndex(t.latoszog)] && !TRPlayerDead();
  VKVect here = pos;
  switch (state) {
    case WANDER: {
      // The goal is renewed from the current position each frame, so the crocodile holds one
      // heading until count runs out after 50 to 149 frames.
      VKVect goal = pos + irany;
      mov.GoToPos(here, goal, mov.maxspeed);
      if (--count <= 0) {
        if (h > t.range) {
          TRSetState(this, state, HOME, "state");
        } else {
          // The 15-bit draw is spread over [-50, 50); 16384 gives 0.
          const float x = (float)(VKNextRandom() & 0x7FFF) * 100.0f / 32768.0f - 50.0f;
          const float z = (float)(VKNextRandom() & 0x7FFF) * 100.0f / 32768.0f - 50.0f;
          irany = VKVect{x, 0, z, 0};
        }
        count = 50 + Draw(100);
        Sound(t.smorog);
      }
      if (attack) {
        TRSetState(this, state, CHASE, "state");
        count = 200;
        Anim(4, 35, 1.5f, 45);
        Sound(t.smorog);
      }
      break;
    }
    case HOME:
      mov.maxspeed = t.maxspeed;
      mov.rotaccel = t.rotaccel;
      mov.GoToPos(here, home, mov.maxspeed);
      // Turning home starts beyond range but ends only within half of it: with range 40 it turns
      // back past 40 and wanders again below 20, so it does not waver at the edge.
      if (h < 0.5f * t.range) {
        count = 50 + Draw(100);
        TRSetState(this, state, WANDER, "state");
        const float x = (float)(VKNextRandom() & 0x7FFF) * 100.0f / 32768.0f - 50.0f;
        const float z = (float)(VKNextRandom() & 0x7FFF) * 100.0f / 32768.0f - 50.0f;
        irany = VKVect{x, 0, z, 0};
      } else if (attack && p < t.range + t.attackrange) {
        // The bound on the player's distance from home is the one at which CHASE gives up, so a
        // chase is not started only to be dropped in the next frame.
        TRSetState(this, state, CHASE, "state");
        count = 180;
        Anim(4, 35, 1.5f, 45);
      }
      break;
    case CHASE: {
      count--;
      VKMatrix &mx = o->mtx.m_Value;
      Kozelit(pl.y, mx.t.y, 0.4f * mov.speed);
      o->InvalidatePos(0);
      mov.maxspeed = t.tamadspeed;
      mov.rotaccel = 3.0f * t.rotaccel;
      VKVect target = pl;
      mov.GoToPos(here, target, mov.maxspeed);
      // A chase ends when its time is up, when the player is too far from home or when the player
      // dies. The pause in tcount keeps HOME from attacking again at once.
      if (count <= 0 || p > t.range + t.attackrange || TRPlayerDead()) {
        TRSetState(this, state, HOME, "state");
        Anim(4, 35, 1.0f, 45);
        tcount = 50 + Draw(50);
      } else if (d < t.haraptav && c > VKCosTable[VKAngleIndex(kCos20)]) {
        TRSetState(this, state, BITE, "state");
        count = 36;
        Anim(36, 55, 1.0f, 4);
      }
      break;
    }
    case BITE: {
      VKVect target = pl;
      mov.GoToPos(here, target, mov.maxspeed);
      count++;
      // The flag an comes from the Animate call in the previous Tail, which already played the
      // bite range. The end of the snap is tested first, so a contact noticed in that same frame
      // no longer leads to a grab.
      if (an || TRPlayerDead())
        BackToHome();
      else if ((flag & BITTEN) && !(flag & HELD))
        Grab();
      break;
    }
    case HOLD:
      // Damage is sent in every frame of the hold, while the crocodile swims home with its catch.
      TRSendDamage(trZuvo, t.damage);
      mov.GoToPos(here, home, mov.maxspeed);
      if (TRPlayerDead()) {
        flag &= ~HELD;
        BackToHome();
      } else if (an) {
        TRSetState(this, state, THROW, "state");
        // The counter starts at the first key of the throw and keeps pace with it at speed 1, so
        // 260 comes on the 15th frame.
        count = 245;
        Anim(245, 272, 1.0f, 0);
      }
      break;
    case THROW:
      mov.speed *= 0.98f;
      if (++count == 260) {
        // The hold is released before the push, since Tail would otherwise write the jaw's matrix
        // over the player again in this frame.
        flag &= ~HELD;
        TRSendVector(trZuvo, TRMSG_PUSH, o->GetAbsMatrix().vx * -3.0f);
        PlayerCamera(trZuvo->GetID(), 4.0f, 0.8f);
      }
      if (an || TRPlayerDead()) {
        // This also frees a player who was not let go at 260, for example one who dies earlier in
        // the throw.
        flag &= ~HELD;
        if (VKSkeletonModel *m = Body())
          if (VKPrim *first = m->GetFirstPrim()) {
            first->m_AttackGroup = (int32_t)first->m_AttackGroup & ~1;
            m->CalcPrimGroups();
            m->InvalidatePos(0);
          }
        BackToHome();
      }
      break;
    case HURT:
      // The roll runs until count reaches 0; only then does hitcount decide between dying and a
      // new chase with the roll set back to 0.
      if (--count > 0) {
        mov.zang += kRoll;
      } else if ((int32_t)t.hitcount == 0) {
        StartDeath();
      } else {
        TRSetState(this, state, CHASE, "state");
        count = 200;
        Anim(4, 35, 1.5f, 45);
        mov.zang = 0;
      }
      break;
    case DEATHRUN: {
      VKBrick *first = TRBrickOf(t.firstid);
      // Without a first waypoint the run is skipped and the ramming starts in the next frame.
      if (!first) {
        TRSetState(this, state, RAM, "state");
        break;
      }
      VKVect dir = TRWorldPos(first) - pos;
      const float dist2 = dir.GetLength2();
      VKVect n = dir;
      n.Normalize();
      mov.TurnToDir2(dir);
      // Speed moves 2 percent of the way to its goal each frame. The goal is full tamadspeed when
      // facing the waypoint, half of it at a right angle and 0 when facing away, so the crocodile
      // turns before it speeds up.
      mov.speed += (((o->GetAbsMatrix().vz * n) + 1.0f) / 2.0f * t.tamadspeed - mov.speed) * 0.02f;
      if (dist2 < 4.0f) TRSetState(this, state, RAM, "state");
      break;
    }
    case RAM:
      return Ram(pos);
    default:
      break;
  }
  return 0;
}

int JQCrocodile::Ram(const VKVect &pos) {
  const JQCrocodileProps &t = Tpl(this);
  VKBrick *o = GetOwner();
  mov.maxspeed = t.tamadspeed;
  // Until WALLHIT is set each frame steers at the wall and tests for contact; after that this part
  // is skipped and each frame only advances the fade.
  if (!(flag & WALLHIT)) {
    VKModel *wall = static_cast<VKModel *>(TRBrickOf(t.falid, VKModel::Factory()->m_nType));
    bool hit = !wall;  // without a wall the crocodile only fades
    if (wall) {
      VKVect here = pos, target = TRWorldPos(wall);
      mov.GoToPos(here, target, mov.maxspeed);
      Kozelit(target.y, o->mtx.m_Value.t.y, 0.4f * mov.speed);
      o->InvalidatePos(0);
      hit = vkpGame && vkpGame->CheckColliAttacking(o, 0x800, VKCOLI_SEARCH, 14);
    }
    if (hit) {
      if (wall) {
        // The parts are made from the wall while it still exists; only afterwards is it marked for
        // deletion.
        ExplodeToParts(wall, &crdefexp);
        if (wall->GetProps()) wall->GetProps()->SetControlled();
        wall->SetFlag(VKF_DELETE);
      }
      hal.InitPusztul(Body(), 0.02f);
      flag |= WALLHIT;
      mlcam.state = 3;
      QVLocalSfx *sfx = QVLocalSfx::QVSfx;
      // The effect used is entry 4, hence the test for more than four entries.
      if (sfx && sfx->m_sfx.m_nCount > 4) sfx->Sfx(sfx->m_sfx.m_pArray[4], 0, o, 100.0f, 1.0f, 0, 0);
    }
    return 0;
  }
  if (!hal.Pusztul()) return 0;
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
  mlcam.state = 0;
  if (trZuvoCameraControl) {
    // The player's camera takes over the position and rotation of the death camera, so the view
    // does not jump when control returns.
    VKVect cp = mlcam.cmtx.t;
    trZuvoCameraControl->SetPos(cp, 1);
    trZuvoCameraControl->SetRotation(mlcam.cmtx);
  }
  if (o->GetProps()) o->GetProps()->SetResident();
  o->SetFlag(VKF_DELETE);
  Music(kQuietMusic);
  return 1;
}

// Centres are set in model space from the current bones, so this must follow the posing. The first
// kChain spheres sit on spine bones; the rest are shifted against the bone's Y axis by belly times
// its length.
void JQCrocodile::PlaceSpheres(float belly) {
  VKSkeletonModel *m = Body();
  VKPrim *q = firstasph;
  for (int i = 0; i < kSpheres && q; i++, q = q->GetNext()) {
    auto *s = static_cast<VKPrimSphere *>(q);
    if (i < kChain) {
      s->c = BonePos(m, crocbones[i]);
    } else {
      const int32_t ba = crocbones[kBelly[i - kChain][0]];
      VKVect c = BonePos(m, ba) - m->m_pBones[ba].m_mGlobal.vy * belly;
      c.w = 0;
      s->c = c;
    }
  }
}

void JQCrocodile::Tail() {
  VKBrick *o = GetOwner();
  VKSkeletonModel *m = Body();
  // 1. Motion.
  VKMatrix &mx = o->mtx.m_Value;
  // The step uses the heading from before this frame's SetRotation, so a turn changes the path one
  // frame later. A push in force is added whatever the heading.
  VKVect step = mx.vz * mov.speed + force;
  step.w = 0;
  mx.TransR(step);
  mx.SetRotation(mov.xang, mov.yang, mov.zang);
  o->InvalidatePos(0);
  // 2. Out of the background.
  if (state != DEATHRUN && state != RAM && MovClass::BgrExclude(o, 0) && state == WANDER && vkpGame) {
    // Background exclusion is not run in DEATHRUN and RAM. In WANDER the offset is mirrored at the
    // surface, but only if it points into it: (3, 0, -4) against the normal (0, 0, 1) becomes (3,
    // 0, 4).
    VKVect n = vkpGame->GetLastColiInfo()->sensor.cnorm;
    if (irany * n < -0.0f) {
      count = 50 + Draw(100);
      irany = irany - n * (2.0f * (irany * n));
      irany.w = 0;
    }
  }
  // 3. Pose and chain.
  an = anim.Animate();
  // The order matters: key frame, bone matrices, spine chain, then vertices, so the skin shows the
  // bent spine. An undrawn body skips only the skinning, since the jaw and the spheres still need
  // its bones.
  m->SetMatrices();
  VKMatrix now = o->GetAbsMatrix();
  smove.MakeaStep(now, oldmat, -1, 1);
  smove.Move3();
  if (!m->IsOnFlag(VKF_NOTDRAWN)) m->SetVertices();
  // 4. The jaw point.
  VKPrim *jp = JawPrim(m);
  if (jp && jp->GetPrimFactory() == &VKPrimSphereFactoryInstance) {
    VKVect c{};
    for (int32_t b : kJawPoint) c += BonePos(m, b);
    c = c * (1.0f / 3.0f);
    c.w = 0;
    static_cast<VKPrimSphere *>(jp)->c = c;
  }
  // 5. The held player.
  flag &= ~BITTEN;
  // BITTEN is dropped in every frame after Step has read it, so a grab needs a contact made since
  // the last Tail.
  if ((flag & HELD) && TRPlayerDead()) flag &= ~HELD;
  if ((flag & HELD) && jp) {
    VKVect c{};
    jp->GetCenter(c);
    const VKMatrix &jb = m->m_pBones[kJaw].m_mGlobal;
    VKVect rel = c - jb.t, local;
    // The transposed matrix turns the model-space offset into the jaw bone's own axes, the space
    // savemat is kept in.
    jb.TransposedTrf(rel, local);
    // Each frame closes 30 percent of the gap, so an offset of 1 unit shrinks to 0.7, then to
    // 0.49.
    savemat.t.x += (local.x - savemat.t.x) * 0.3f;
    savemat.t.y += (local.y - savemat.t.y) * 0.3f;
    savemat.t.z += (local.z - savemat.t.z) * 0.3f;
    // Read from left to right: the offset in the jaw, the jaw in the model, the model in the
    // world.
    VKMatrix held = savemat * (jb * m->GetAbsMatrix());
    held.Normalize2();
    trZuvo->mtx.m_Value = held;
    trZuvo->InvalidatePos(0);
  }
  // 6. Spheres on the bones.
  PlaceSpheres(1.5f);
  m->InvalidatePos(0);
  // 7.
  pmeters[6].watch.Stop();
  if (debugptr) debugptr->ShowDec(100, 100, (int)pmeters[6].lastmicro);
  mlcam.Move();
}

// --- contacts ----------------------------------------------------------------------------

void JQCrocodile::OnAutoCollision(VKColiInfo *ci, int side) {
  if (!m_Ready || !ci || !ci->other || !ci->other->prim) return;
  VKPrim *op = ci->other->prim;
  // Depending on the side, it is the other primitive's sensor group or its attack group that
  // decides what was touched.
  const int32_t group = side == 1 ? (int32_t)op->m_SensorGroup : (int32_t)op->m_AttackGroup;
  if ((group & 0x10) && state == BITE && !TRPlayerDead()) {
    TRSendDamage(trZuvo, Tpl(this).damage);
    // Step turns this mark into a grab at its next run, unless the snap has ended by then.
    flag |= BITTEN;
  } else if ((group & 0x400) && state <= CHASE) {
    force += VKVect{0, -3, 0, 0};
    // This contact takes all remaining hits at once, so the pain that follows ends in StartDeath.
    Tpl(this).hitcount = 0;
    Hurt();
  }
}
