// The generic chasing enemy and its skeleton animation.
#include "GAME/creatures/jqenemy.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/gamestate.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/creatures/movclass.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/player/player.h"
#include "PS2/ps2vu0.h"
#include "VK/diag.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkskel.h"

// Drives a creature that guards its home point, a generator that releases fish, those fish, and
// the skeleton animation they carry. Handlers turn hits into state changes or flag bits, and each
// Execute acts on them in its next run. The chaser steers through the rates and speed of its
// TRActor, while a fish writes its brick's local matrix from its MovClass. Fish and generator
// share the counters fkint and fnum: a fish lowers them as it vanishes, and the generator reads
// them to release, rest or remove itself. A fish also sets key range, loops and pose weights on
// its JQEnemyAnim, which applies them to the bones.
JQEnemyActFactory JQEnemyActFactoryInstance("JQEnemyAct", TRActor::Factory);
JQEnemyAnimFactory JQEnemyAnimFactoryInstance("JQEnemyAnim", VKBrick::Factory);
VK_REGISTER_FIELDS(JQEnemyAct, JQ_ENEMY_FIELDS)
VK_REGISTER_FIELDS(JQEnemyAnim, JQ_ENEMY_ANIM_FIELDS)

JQEnemyAct::JQEnemyAct() {
  // The macro gives defaults to the listed fields only; m_Accel is not in that list, so it needs
  // its own assignment.
  JQ_ENEMY_FIELDS(VK_FIELD_DEFAULT)
  m_Accel = 0.05f;
}
JQEnemyActProps::JQEnemyActProps() { JQ_ENEMY_FIELDS(VK_FIELD_DEFAULT) }
JQEnemyAnim::JQEnemyAnim() { JQ_ENEMY_ANIM_FIELDS(VK_FIELD_DEFAULT) }
JQEnemyAnimProps::JQEnemyAnimProps() { JQ_ENEMY_ANIM_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQEnemyAct::GetActFactory() { return &JQEnemyActFactoryInstance; }
VKActFactory *JQEnemyAct::Factory() { return &JQEnemyActFactoryInstance; }
VKActFactory *JQEnemyAnim::GetActFactory() { return &JQEnemyAnimFactoryInstance; }
VKActFactory *JQEnemyAnim::Factory() { return &JQEnemyAnimFactoryInstance; }

namespace {

constexpr float kHalfPi = 1.570796f;
constexpr float kDegree = 0.01745329f;
// The chase's speed bands of the nose distance.
constexpr float kFar = 20.0f, kNear = 6.0f;
// Nose distance of a bite; distance from home that ends the way home.
constexpr float kBite = 1.0f, kAtHome = 1.0f;

// Checks the factory type before the downcast, so callers get null for an act on some other kind
// of brick and have to test for it.
TRActor *ActorOf(VKAct *act) {
  VKBrick *o = act->GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

const JQEnemyActProps &Tpl(const JQEnemyAct *act) {
  return VKTemplateOf<JQEnemyActProps>(act, JQEnemyActFactoryInstance);
}

// Sets w to 0 so that differences and lengths of these points carry no fourth component.
VKVect Position(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

// The target rate of a steering axis: gain times the angle difference,
// scaled by step / limit and clamped to +-limit; 0 for a limit of 0 or
// less (no turning about that axis).
float SteerRate(float gain, float diff, float step, float limit) {
  // With gain 1.5 and the default step and limit (0.3 and 3 degrees), the gain times step / limit
  // is 0.15: a 10 degree difference asks for 1.5 degrees per frame, and from 20 degrees on the
  // clamp holds it at 3.
  if (!(limit > 0.0f)) return 0.0f;
  return std::clamp(gain * diff * step / limit, -limit, limit);
}

// A rate raised by the step up to the limit for a positive difference, else
// lowered by it down to -limit.
void Nudge(float &rate, float diff, float step, float limit) {
  // A difference of exactly 0 takes the lowering branch, so the rate moves on each call unless it
  // already sits at its limit.
  rate = diff > 0.0f ? std::min(rate + step, limit) : std::max(rate - step, -limit);
}

}  // namespace

// --- the enemy ---------------------------------------------------------------------------

int32_t JQEnemyHnd(VKBrick *brick, int32_t code, float *) {
  JQEnemyAct *a = TRMainActAs<JQEnemyAct>(brick, JQEnemyActFactoryInstance.m_nType);
  if (!a || (code != TRMSG_CHRG && code != TRMSG_SONR)) return -1;
  if (code == TRMSG_CHRG) {
    // A charge on an enemy already knocked out changes nothing but still counts as handled and
    // returns 0. The same goes for a sonar in KNOCKED, which reaches no branch below.
    if (a->m_state != JQEnemyAct::KNOCKED && a->m_state != JQEnemyAct::REMOVE)
      TRSetState(a, a->m_state, JQEnemyAct::KNOCKED, "m_state");
  } else if (a->m_state == JQEnemyAct::REMOVE) {
    TRSetState(a, a->m_state, JQEnemyAct::CHASE, "m_state");
  } else if (a->m_state != JQEnemyAct::KNOCKED) {
    TRSetState(a, a->m_state, JQEnemyAct::KNOCKED, "m_state");
  }
  return 0;
}

void JQEnemyAct::OnActivate() {
  TRActor *self = ActorOf(this);
  if (!self) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  TRLinkMainAct(self, this, JQEnemyHnd);
  self->Init();
  // These values are written after Init so that they are the ones that stand. The actor's own
  // speed bounds are set wide and its acceleration to 0, because Execute changes m_Speed itself,
  // using the act's separate m_Accel as the step.
  self->m_Speed = 0.0f;
  self->m_SpeedMax = 100.0f;
  self->m_SpeedMin = -100.0f;
  self->m_Accel = 0.0f;
  self->m_rotx = self->m_roty = self->m_rotz = 0.0f;
  TRSetState(this, m_state, IDLE, "m_state");
  m_home = Position(self->GetAbsMatrix());
  vvv = 1.5f;
}

int JQProbeWalls(TRActor *actor, const VKVect &pos, float length, int32_t mask, VKVect &push, VKVect &normal,
                 int32_t &flags) {
  const VKMatrix &w = actor->GetAbsMatrix();
  const VKVect ends[5] = {pos + w.vz * length, pos + w.vy * length, pos - w.vy * length, pos - w.vx * length,
                          pos + w.vx * length};
  // Cleared before the early return, so the caller can add the push to its position even when
  // nothing was probed. flags and normal are left as they were unless the forward line hits.
  push = VKVect{};
  if (!vkpGame) return 0;
  int forward = 0;
  for (int i = 0; i < 5; i++) {
    if (!vkpGame->CheckLineAttacking(pos, ends[i], mask, nullptr, VKCOLI_SEARCH, 0xE)) continue;
    // Has to be read before the next pass, whose line test may replace the last collision info.
    const VKColiInfo *ci = vkpGame->GetLastColiInfo();
    const float t = ci->time;
    // For a line of 1.5 hit at t = 0.2 the push is 0.3 of the line, 0.45 units back from the wall.
    // A hit at 0.5 or later adds no push, yet on the forward line it still turns the actor.
    if (t < 0.5f) push -= (ends[i] - pos) * (0.5f - t);
    // Index 0 is the forward line; the order of ends matters because only that entry sets the
    // normal, the turn bits and the result.
    if (i != 0) continue;
    forward = 1;
    normal = ci->sensor.cnorm;
    float pitch = 0, heading = 0;
    normal.GetAngle(pitch, heading);
    flags |= AngleDist(actor->m_dirx, pitch) > 0.0f ? JQEnemyAct::TURN_Y : JQEnemyAct::TURN_MINUS_Y;
    flags |= AngleDist(actor->m_diry, heading) > 0.0f ? JQEnemyAct::TURN_MINUS_X : JQEnemyAct::TURN_X;
  }
  push.w = 0.0f;
  return forward;
}

void JQNudgeToward(TRActor *actor, VKVect dir, float step, float pitchLimit, float headingLimit) {
  float pitch = 0, heading = 0;
  dir.GetAngle(pitch, heading);
  Nudge(actor->m_rotx, AngleDist(actor->m_dirx, pitch), step, pitchLimit);
  Nudge(actor->m_roty, AngleDist(actor->m_diry, heading), step, headingLimit);
}

void JQEnemyAct::TurnTo(TRActor *actor, VKVect dir) {
  const JQEnemyActProps &p = Tpl(this);
  JQNudgeToward(actor, dir, p.m_angaccel, p.m_fordxang, p.m_fordyang);
}

int JQEnemyAct::JQEnemyExclude(TRActor *actor) {
  return JQProbeWalls(actor, venemy, Tpl(this).m_rLength, 1, m_pForcVect, glob_norm, m_flags);
}

void JQEnemyAct::Execute() {
  if (!trZuvo) return;
  TRActor *self = ActorOf(this);
  if (!self) return;
  const JQEnemyActProps &p = Tpl(this);
  const VKMatrix w = self->GetAbsMatrix();
  const VKVect e = Position(w);
  venemy = e;
  const VKVect x = w.vx, y = w.vy, z = w.vz;
  const VKVect pl = Position(trZuvo->GetAbsMatrix());
  // JQProbeWalls only ORs bits in, so last frame's turn bits must go first.
  m_flags = 0;

  // Measured from the nose and not the brick's centre: with m_rNoseDist at 1, a player 4 units
  // straight ahead is at distance 3.
  VKVect d = pl - (e + z * (float)p.m_rNoseDist);
  d.w = 0.0f;
  const float dn = d.GetLength();
  const float dh = (m_home - pl).GetLength();
  // Chosen from the state before the switch below. In the frame of a state change the enemy
  // therefore still steers by its old aim; a new back-off direction normally takes effect one
  // frame later.
  VKVect aim = m_state == CHASE ? d : m_state == BACKOFF ? m_pRandVect : m_home - e;
  aim.w = 0.0f;
  float pitch = 0, heading = 0;
  aim.GetAngle(pitch, heading);

  float &speed = self->m_Speed;
  switch (m_state) {
    case IDLE:
      if (dh < p.m_rRange) {
        TRSetState(this, m_state, CHASE, "m_state");
        speed = 0.0f;
      }
      break;
    case CHASE:
      if (dn > kFar) {
        if (speed < p.m_rMaxSpeed)
          speed += m_Accel;
        else
          speed = p.m_rMaxSpeed;
      } else if (dn < kNear) {
        if (speed > p.m_rMinSpeed)
          speed -= m_Accel;
        else
          speed = p.m_rMinSpeed;
      } else {
        // Between the two bands the target speed grows linearly with distance. With speeds 0.1 to
        // 0.5 and a nose distance of 13, it is 0.1 + 0.4 * 7 / 14 = 0.3.
        Kozelit(p.m_rMinSpeed + (p.m_rMaxSpeed - p.m_rMinSpeed) * (dn - kNear) / (kFar - kNear), speed, m_Accel);
      }
      // Leaving the range is tested first, so a player outside it is not bitten even when the nose
      // is close enough.
      if (dh > p.m_rRange) {
        TRSetState(this, m_state, HOME, "m_state");
      } else if (dn < kBite) {
        // Leaving CHASE in the same step makes this one hit per bite; the next one needs the nose
        // to get more than kNear away first.
        TRSendDamage(trZuvo, p.m_rDamage);
        TRSetState(this, m_state, BACKOFF, "m_state");
        // Backward: 91 to 179 degrees or -180 to -90 degrees off +z.
        float a = (float)(VKNextRandom() % 180) * kDegree - kHalfPi;
        // A draw of 0 gives -90 degrees and becomes -180; a draw of 120 gives 30 and becomes 120.
        // The front half circle around +z is thereby left out.
        a += a > 0.0f ? kHalfPi : -kHalfPi;
        VKVect v{0.0f, 0.0f, 1.0f, 0.0f};
        v.RotY(a);
        m_pRandVect = v;
        GameTrace("JQEnemyAct %d backs off toward %g %g %g in frame %d", (int)GetID(), (double)v.x, (double)v.y,
                  (double)v.z, (int)TRExecFrame());
      }
      break;
    case BACKOFF:
      if (dn > kNear) TRSetState(this, m_state, CHASE, "m_state");
      break;
    case KNOCKED:
      // This case runs for a single frame, since it moves on to REMOVE itself. The steering block
      // below is then skipped, so nothing overwrites the zeroed rates.
      speed = 0.0f;
      self->m_rotx = self->m_roty = self->m_rotz = 0.0f;
      Fordul(VK_PI, self->m_dirz, p.m_fordyang);
      Fordul(0.0f, self->m_dirx, p.m_fordxang);
      TRSetState(this, m_state, REMOVE, "m_state");
      break;
    case REMOVE:
      self->SetFlag(VKF_DELETE);
      break;
    case HOME:
      if (dh < p.m_rRange) {
        TRSetState(this, m_state, CHASE, "m_state");
      } else if ((e - m_home).GetLength() < kAtHome) {
        TRSetState(this, m_state, IDLE, "m_state");
        speed = 0.0f;
      }
      break;
    default:
      break;
  }

  if (m_state != KNOCKED && m_state != REMOVE) {
    // The call is needed for more than its result: it fills m_pForcVect, which is added to the
    // position below in both branches, and the turn bits and glob_norm used when the forward line
    // hit.
    if (!JQEnemyExclude(self)) {
      Fordul(SteerRate(vvv, AngleDist(self->m_diry, heading), p.m_angaccel, p.m_fordyang), self->m_roty,
             p.m_angaccel);
      Fordul(SteerRate(vvv, AngleDist(self->m_dirx, pitch), p.m_angaccel, p.m_fordxang), self->m_rotx,
             p.m_angaccel);
    } else {
      Kozelit(0.5f * p.m_rMinSpeed, speed, m_Accel);
      if (m_state == BACKOFF) {
        // Takes the part along the wall normal out of the forward axis, leaving a direction along
        // the wall. Forward (0.6, 0, 0.8) against normal (0, 0, -1) gives (0.6, 0, 0). Storing it
        // in m_pRandVect keeps the enemy on that course once the wall is clear.
        VKVect slid = z - glob_norm * (z * glob_norm);
        slid.w = 0.0f;
        m_pRandVect = slid;
        TurnTo(self, slid);
      } else {
        // A forward hit sets one bit of each pair, so two TurnTo calls run here. Each call nudges
        // both pitch and heading, so a rate can move by two steps in one frame or have the first
        // step undone.
        if (m_flags & TURN_MINUS_Y)
          TurnTo(self, -y);
        else if (m_flags & TURN_Y)
          TurnTo(self, y);
        if (m_flags & TURN_X)
          TurnTo(self, x);
        else if (m_flags & TURN_MINUS_X)
          TurnTo(self, -x);
      }
    }
    self->m_Pos += m_pForcVect;
    self->m_Pos.w = 0.0f;
  }
  self->Move2();
}

// --- the attacking fish and their generator ----------------------------------------------

JQFishEnemyGenFactory JQFishEnemyGenFactoryInstance("JQFishEnemyGen", VKBrick::Factory);
JQFishEnemyFactory JQFishEnemyFactoryInstance("JQFishEnemy", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQFishEnemyGen, JQ_FISH_GEN_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(JQFishEnemy, JQ_FISH_FIELDS)

JQFishEnemyGenProps::JQFishEnemyGenProps() { JQ_FISH_GEN_FIELDS(VK_FIELD_DEFAULT) }
JQFishEnemyProps::JQFishEnemyProps() { JQ_FISH_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQFishEnemyGen::GetActFactory() { return &JQFishEnemyGenFactoryInstance; }
VKActFactory *JQFishEnemyGen::Factory() { return &JQFishEnemyGenFactoryInstance; }
VKActFactory *JQFishEnemy::GetActFactory() { return &JQFishEnemyFactoryInstance; }
VKActFactory *JQFishEnemy::Factory() { return &JQFishEnemyFactoryInstance; }

namespace {

constexpr float kTwentyDegrees = 0.3490658f;
// Frames of rest after a scare, and of dying.
constexpr int32_t kScaredRest = 180, kDyingFrames = 180;

const JQFishEnemyGenProps &GenTpl(const JQFishEnemyGen *g) {
  return VKTemplateOf<JQFishEnemyGenProps>(g, JQFishEnemyGenFactoryInstance);
}
const JQFishEnemyProps &FishTpl(const JQFishEnemy *f) {
  return VKTemplateOf<JQFishEnemyProps>(f, JQFishEnemyFactoryInstance);
}

// The first act template of a brick template when it derives from `type`.
bool FirstActTemplateIs(VKBrickProps *b, int32_t type) {
  VKActProps *a = b ? b->GetFirstAct() : nullptr;
  return a && a->IsDerivedFrom(type);
}

// Why a prototype cannot make fish: null when it can.
const char *ProtoFault(VKBrickProps *proto) {
  // The order matters: the null test guards the later uses of proto. A model child that does not
  // exist is reported by the last test, because FirstActTemplateIs accepts null.
  if (!proto) return "no prototype brick";
  if (!proto->IsDerivedFrom(TRActorFactoryInstance.m_nType)) return "prototype is no creature brick";
  if (!FirstActTemplateIs(proto, JQFishEnemyFactoryInstance.m_nType)) return "prototype's first act is no fish";
  if (!FirstActTemplateIs(proto->GetFirstChild(), JQEnemyAnimFactoryInstance.m_nType))
    return "prototype's model has no fish animation first";
  return nullptr;
}

bool DialogRunning() { return dlgactptr && dlgactptr->GetDlgState(talkeractor) != 0; }

VKPath *GenPath(const JQFishEnemyGen *g) { return TRBrickAs<VKPath>(GenTpl(g).pathid, VKPathFactoryInstance.m_nType); }

}  // namespace

JQFishEnemyGen::~JQFishEnemyGen() { FreePoints(); }

void JQFishEnemyGen::FreePoints() {
  // Null pointers and a zero count make a repeated call harmless; activation, deactivation and the
  // destructor all come through here.
  delete[] points;
  delete[] times;
  points = nullptr;
  times = nullptr;
  m_nPoints = 0;
}

void JQFishEnemyGen::OnActivate() {
  FreePoints();
  const JQFishEnemyGenProps &p = GenTpl(this);
  VKPath *path = GenPath(this);
  if (!path) {
    TRRefuse(this, "\"pathid\" names no path");
    return;
  }
  if (const char *why = ProtoFault(TRBrickTemplateOf(p.fishproto))) {
    TRRefuse(this, why);
    return;
  }
  // The stock is a plain count; the points along the path are a table, of
  // a bounded size (a fish past the table starts at the generator).
  const int32_t stock = std::max<int32_t>(p.fishnum, 0);
  const int32_t held = std::max<int32_t>(TRBoundCount(this, "fishnum", p.fishnum), 0);
  const VKPathProps *pt = static_cast<const VKPathProps *>(path->GetProps());
  const int32_t pathPoints = pt ? pt->m_Points.m_nCount : 0;
  m_nPoints = held;
  // Allocates at least one element, so points is non-null after a successful activation even with
  // no fish; m_nPoints still says how many are valid.
  points = new VKVect[held > 0 ? held : 1];
  times = new float[held > 0 ? held : 1];
  for (int32_t i = 0; i < held; i++) {
    // Spreads the start parameters unevenly along the path: with 12 path points, three fish start
    // at 12, 6 and 4. The casts keep the division from dropping fractions.
    times[i] = (float)pathPoints / (float)(i + 1);
    VKVect dir;
    path->GetPosition(times[i], points[i], dir);
    points[i].w = 0;
  }
  // A fishnum of 0 or less leaves a stock of 0, and the first Execute then removes the brick.
  fnum = stock;
  TRSetState(this, state, ASLEEP, "state");
  fkint = 0;
  count = 0;
}

void JQFishEnemyGen::OnDeactivate() { FreePoints(); }

VKVect JQFishEnemyGen::Point(int32_t i) {
  if (points && i >= 0 && i < m_nPoints) return points[i];
  return GetOwner() ? TRWorldPos(GetOwner()) : VKVect{};
}

void JQFishEnemyGen::Release() {
  const JQFishEnemyGenProps &p = GenTpl(this);
  VKBrick *owner = GetOwner();
  VKBrickProps *proto = TRBrickTemplateOf(p.fishproto);
  // The prototype is checked again on each release, as its template is looked up anew and need not
  // be the one seen at activation.
  VKBrick *fish = proto && !ProtoFault(proto) ? owner->Clone(proto, p.GenOwnChild ? 1 : 3, VKCREATE_OWNPRIMS)
                                              : nullptr;
  // Set before the test for a clone, so a failed release also waits the full interval before the
  // next try. With szulfreq 5, five frames count down and the sixth releases.
  count = p.szulfreq;
  if (!fish) return;
  fish->Activate();
  // The generator link and number are given after Activate; the fish's OnActivate sets neither, so
  // they are not lost.
  if (JQFishEnemy *f = TRFirstActAs<JQFishEnemy>(fish, JQFishEnemyFactoryInstance.m_nType)) {
    f->gen = this;
    f->sorsz = fkint;
  }
  TRTrace("JQFishEnemyGen %d releases fish %d as number %d", (int)GetID(), (int)fish->GetID(), (int)fkint);
  fkint += 1;
}

void JQFishEnemyGen::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner) return;
  // Tested before the player check, so a spent generator is removed even when there is no player
  // brick. fnum falls only when a killed fish reaches REMOVAL, not when one swims home.
  if (fnum == 0) {
    if (!owner->IsOnFlag(VKF_DELETE))
      TRTrace("JQFishEnemyGen %d: stock spent, brick removed", (int)GetID());
    if (VKBrickProps *t = owner->GetProps()) t->ClrFlag(VKF_ACTIVE);
    owner->SetFlag(VKF_DELETE);
    return;
  }
  if (!trZuvo) return;
  const JQFishEnemyGenProps &p = GenTpl(this);
  const float dist = (TRWorldPos(owner) - TRWorldPos(trZuvo)).GetLength();
  if (VKPath *path = GenPath(this)) {
    for (int32_t i = 0; i < m_nPoints; i++) {
      // The parameters advance in every state, asleep included, so the points a fish cruises after
      // keep moving: one path unit takes five frames.
      times[i] += 0.2f;
      VKVect dir;
      path->GetPosition(times[i], points[i], dir);
      points[i].w = 0;
    }
  }
  switch (state) {
    case ASLEEP:
      if (dist < p.range) {
        TRSetState(this, state, RELEASING, "state");
        count = 0;
      }
      break;
    case RELEASING:
      if (count > 0)
        count -= 1;
      else
        Release();
      // A killed fish lowers both counters together, which keeps the comparison right: stock 3
      // with 1 out becomes stock 2 with 0 out. ALL_OUT has no case here and ends only through the
      // distance test below.
      if (fkint >= fnum) TRSetState(this, state, ALL_OUT, "state");
      break;
    case RECALLING:
      // Release can start again only after every counted fish has vanished, even if the player
      // comes back earlier.
      if (fkint <= 0) TRSetState(this, state, ASLEEP, "state");
      break;
    default:
      break;
  }
  // Waking needs a distance below range and the recall one beyond twice that, 30 and 60 by
  // default. The gap keeps a player near the border from switching the generator back and forth.
  if ((state == RELEASING || state == ALL_OUT) && dist > 2.0f * p.range) TRSetState(this, state, RECALLING, "state");
}

// --- a fish

JQEnemyAnim *JQFishEnemy::Anim() const {
  VKBrick *o = GetOwner();
  return TRFirstActAs<JQEnemyAnim>(o ? o->GetFirstChild() : nullptr, JQEnemyAnimFactoryInstance.m_nType);
}

void JQFishEnemy::SwimRange(JQEnemyAnim *anim) {
  if (!anim) return;
  anim->m_nFirst = (int32_t)anim->uszfirst;
  anim->m_nLast = (int32_t)anim->uszlast;
  // The key time moves along with the range; otherwise it could lie outside the new keys.
  anim->m_rTime = (float)anim->uszfirst;
}

void JQFishEnemy::OnActivate() {
  TRActor *self = ActorOf(this);
  if (!self) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  TRLinkMainAct(self, this, JQFishEnemyHnd);
  const JQFishEnemyProps &p = FishTpl(this);
  TRSetState(this, state, CRUISE, "state");
  // Init comes before the limits so that they stand. The limits are copied once here, whereas
  // Execute reads maxspeed from the template in each frame.
  mov.Init();
  mov.maxspeed = p.maxspeed;
  mov.maxrotspeed = p.maxrotspeed;
  mov.accel = p.accel;
  mov.rotaccel = p.rotaccel;
  mov.CalcAngles(self);
  count1 = 0;
  SwimRange(Anim());
  flags = harapflag = 0;
  razang = 0;
  m_lastPos = TRLocalPos(self);
}

int32_t JQFishEnemyHnd(VKBrick *brick, int32_t code, float *args) {
  JQFishEnemy *f = TRMainActAs<JQFishEnemy>(brick, JQFishEnemyFactoryInstance.m_nType);
  if (!f) return -1;
  // The handler only leaves a bit and a vector; Execute makes the state change, so its order of
  // checks decides between several messages of one frame. A further hit on a dying fish replaces
  // vect but does not restart the timer.
  if (code == TRMSG_CHRG) {
    f->flags |= JQFishEnemy::KILLED;
    args = TRPayload(f, code, args, TRCHRG_VECTOR + 3);
    f->vect = args ? VKVect{args[0], args[1], args[2], 0} * 2.0f : VKVect{};
    return 0;
  }
  if (code == TRMSG_SONR) {
    if (TRPowerSonar(f, code, args)) {
      f->flags |= JQFishEnemy::KILLED;
      // Normalizing makes the knock-back one unit per frame at any distance from the player.
      VKVect away = TRLocalPos(brick) - (trZuvo ? TRLocalPos(trZuvo) : VKVect{});
      away.Normalize();
      away.w = 0;
      f->vect = away;
    } else {
      f->flags |= JQFishEnemy::SCARED;
    }
    return 0;
  }
  return -1;
}

void JQFishEnemy::Execute() {
  TRActor *self = ActorOf(this);
  if (!self || !trZuvo) return;
  const JQFishEnemyProps &p = FishTpl(this);
  JQFishEnemyGen *g = gen.Get();
  JQEnemyAnim *anim = Anim();
  VKMatrix &m = self->mtx.m_Value;
  m_lastPos = TRLocalPos(self);
  VKVect F = TRWorldPos(self);
  VKVect P = TRWorldPos(trZuvo);
  const bool dying = state == DYING || state == REMOVAL;

  // Repeated while the recall lasts, so it overrides cruising, attacking and a bite in progress.
  // The kill check comes later and wins over it, and RETURN itself has no way back to CRUISE.
  if (g && g->state == JQFishEnemyGen::RECALLING && !dying) TRSetState(this, state, RETURN, "state");
  if (flags & SCARED) {
    flags &= ~SCARED;
    // The bit is taken in any state but has an effect only on an attacking fish; a fish that is
    // already biting goes on.
    if (state == ATTACK) {
      TRSetState(this, state, CRUISE, "state");
      count1 = kScaredRest;
    }
  }
  if (flags & KILLED) {
    flags &= ~KILLED;
    if (state != DYING && state != REMOVAL) {
      QVExplosionManager(0, self, 1, 0);
      TRSetState(this, state, DYING, "state");
      count1 = kDyingFrames;
    }
  }

  const float toPlayer = (F - P).GetLength();
  switch (state) {
    case CRUISE: {
      // Without a generator the target is the fish's own position.
      VKVect target = g ? g->Point(sorsz) : F;
      mov.GoToPos(F, target, p.maxspeed / 5.0f);
      // While count1 runs down, the fish ignores the player. It holds the rest after a scare or,
      // after a bite, idletime.
      if (count1 > 0) {
        count1 -= 1;
      } else if (toPlayer < p.range && !DialogRunning() && !TRPlayerInvisible()) {
        TRSetState(this, state, ATTACK, "state");
      }
      break;
    }
    case ATTACK:
      mov.GoToPos(F, P, 2.0f * p.maxspeed);
      // Attack starts below range and ends beyond range + 1, so a player at the edge does not make
      // the state flicker. count1 stays 0 here, so a new attack needs no rest.
      if (toPlayer > p.range + 1.0f || TRPlayerInvisible()) TRSetState(this, state, CRUISE, "state");
      break;
    case HOLD:
      // The flag comes from OnAutoCollision since the previous Execute, so several contacts in
      // that time still cost the player one hit.
      if (harapflag) TRSendDamage(trZuvo, p.damage);
      // count1 is 1 or -1 here and serves as the swing's side: razang heads for 2 or -2, that is
      // 40 degrees to either side, and the sign flips on arrival.
      if (Kozelit(2.0f * (float)count1, razang, 1.0f)) count1 = -count1;
      if (!anim || anim->m_nLoop == 0 || TRPlayerInvisible()) {
        TRSetState(this, state, CRUISE, "state");
        count1 = p.idletime;
        SwimRange(anim);
        if (anim) {
          // The bite left the loop count at 0, which stops the animation, so endless looping must
          // be set again along with the swim range.
          anim->m_nLoop = -1;
          anim->m_rSpeed = 1.0f;
        }
        mov.speed = 2.0f * p.maxspeed;
      }
      break;
    case RETURN: {
      if (!g) {
        // No generator to go home to: the fish vanishes where it is.
        self->SetFlag(VKF_DELETE);
        break;
      }
      VKVect G = TRWorldPos(g->GetOwner());
      mov.GoToPos(F, G, 0.0f);
      // The delete flag guards the counter: a fish that stays for further frames after this must
      // not be subtracted twice. fnum is untouched, so the generator can release this fish's place
      // again.
      if ((F - G).GetLength() < GenTpl(g).killrange && !self->IsOnFlag(VKF_DELETE)) {
        self->SetFlag(VKF_DELETE);
        g->fkint -= 1;
      }
      break;
    }
    case DYING:
      if (--count1 <= 0) {
        count1 = 0;
        TRSetState(this, state, REMOVAL, "state");
      } else {
        // Pulls down by 0.04 and damps by 3 percent per frame, so an unhindered fall levels off
        // near -0.04 * 0.97 / 0.03, about -1.29 per frame.
        vect.y -= 0.04f;
        vect *= 0.97f;
        vect.w = 0;
        m.TransR(vect);
        m.YRot(kTwentyDegrees);
      }
      break;
    case REMOVAL:
      if (!self->IsOnFlag(VKF_DELETE)) {
        // Out count and stock drop together, once, under the same delete flag guard as in RETURN.
        if (g) {
          g->fkint -= 1;
          g->fnum -= 1;
        }
        self->SetFlag(VKF_DELETE);
        QVExplosionManager(0, self, 3, 0);
      }
      break;
    default:
      break;
  }

  // A dying fish has already been moved by vect and spun; rebuilding its rotation from mov would
  // undo the spin.
  if (state != DYING) {
    m.SetRotation(mov.xang, mov.yang, 0.0f);
    m.Trans(VKVect{0.0f, 0.0f, mov.speed, 0.0f});
  }
  if (VKBrick *air = TRSurfaceBrick()) m.t.y = std::min(m.t.y, TRWorldPos(air).y);
  // The swing goes into the matrix and not into mov.yang, so the next SetRotation starts from the
  // unswung heading and the angles do not add up.
  if (state == HOLD) m.YRot(razang * kTwentyDegrees);
  self->InvalidatePos(0);
  if (anim) {
    // (a fish that cannot turn has no bend)
    const float rate = mov.maxrotspeed != 0.0f ? 1.0f / mov.maxrotspeed : 0.0f;
    // Dividing by the maximum turns the rotation speed into a pose weight: half of maxrotspeed
    // gives 0.5. A pose key of -1 means that pose is not used.
    if (anim->m_nUp != -1) anim->m_rUpTime = mov.rotxspeed * rate;
    if (anim->m_nSide != -1) anim->m_rSideTime = mov.rotyspeed * rate;
  }
  MovClass::BgrExclude(self, 0);
  if (state == DYING) {
    // Takes the movement that really happened, after BgrExclude had its say, as the new velocity;
    // whatever that call held back is gone from the knock-back.
    vect = TRLocalPos(self) - m_lastPos;
    vect.w = 0;
  }
  harapflag = 0;
}

// Expects a valid trZuvo, which its caller has tested. It deals no damage itself: that begins in
// Execute after a later contact in HOLD.
void JQFishEnemy::Bite() {
  TRSetState(this, state, HOLD, "state");
  // From here count1 is the side of the swing and no longer a rest timer.
  count1 = 1;
  mov.speed = 0;
  if (JQEnemyAnim *anim = Anim()) {
    anim->m_nLoop = 3;
    anim->m_nFirst = (int32_t)anim->harapfirst;
    anim->m_nLast = (int32_t)anim->haraplast;
    anim->m_rTime = (float)anim->harapfirst;
    anim->m_rSpeed = 2.0f;
  }
  VKBrickProps *blood = TRBrickTemplateOf(FishTpl(this).verid);
  VKBrick *fx = blood ? trZuvo->Clone(blood, 1, 0) : nullptr;
  if (!fx) return;
  VKMatrix inv, rel;
  inv.Invert(trZuvo->GetAbsMatrix());
  // Expresses the fish's orientation in the player's space, because the effect is a child of the
  // player brick. The translation is then cleared, putting the effect at the player's origin.
  rel.Multiply(GetOwner()->GetAbsMatrix(), inv);
  rel.t = VKVect{0, 0, 0, 1};
  // Negating both x and z axes is a half turn about y, so the effect faces the opposite way to the
  // fish without being mirrored.
  rel.vx = -rel.vx;
  rel.vz = -rel.vz;
  fx->mtx.m_Value = rel;
  fx->Activate();
  fx->InvalidatePos(0);
}

void JQFishEnemy::OnAutoCollision(VKColiInfo *ci, int role) {
  TRActor *self = ActorOf(this);
  if (!ci || !self) return;
  VKMatrix &m = self->mtx.m_Value;
  if (role == 1) {
    VKVect sep;
    if (SphereExclude(&sep)) {
      sep.w = 0;
      m.TransR(sep);
    } else {
      const float t = ci->time;
      const VKVect &n = ci->sensor.cnorm;
      const VKVect old = TRLocalPos(self);
      // Corrects only along the contact normal, so sliding along the surface is kept. With t = 0.5
      // and an attacker move of -0.3 along the normal, the first term is -0.3 * -0.52 = 0.156
      // outward; 1.02 and 1.05 leave a small gap beyond the exact contact.
      VKVect pos = (ci->attack.brick ? TRWorldPos(ci->attack.brick) : old) +
                   n * ((ci->attack.move * (t - 1.02f)) * n) + n * ((ci->sensor.move * (1.05f - t)) * n);
      pos.w = 0;
      TRSetLocalPos(self, pos);
      // A fish standing still, as during a bite, keeps its heading.
      if (mov.speed != 0.0f) {
        VKVect fwd = m.vz, step = pos - old;
        fwd.w = step.w = 0;
        mov.TurnToDir(fwd, step);
      }
    }
    VKBrick *s = ci->sensor.brick;
    // Contact counts for the player brick itself and for a part whose root it is. The first touch
    // in ATTACK starts the bite; touches during HOLD only raise the flag that Execute turns into
    // damage.
    if (trZuvo && s && (s == trZuvo || ci->sensor.root == trZuvo)) {
      if (state == HOLD)
        harapflag = 1;
      else if (state == ATTACK && !TRPlayerInvisible())
        Bite();
    }
  }
  self->InvalidatePos(0);
  MovClass::BgrExclude(self, 1);
  if (state == DYING) {
    vect = TRLocalPos(self) - m_lastPos;
    vect.w = 0;
  }
}

// --- the animation -----------------------------------------------------------------------

void JQLayerPose(VKSkeletonModel *model, int32_t key, float weight) {
  for (int32_t i = 0; i < model->m_nBoneNum; i++) {
    VKBone &b = model->m_pBones[i];
    // Starts from the bone's current m_qLocal, so the base pose must be set anew before each
    // frame's layers or the turns would pile up. Bones without key data keep their pose. The key
    // is not range checked here.
    if (b.m_pData) b.m_qLocal = vu0_quat_interpolate(b.m_pData->Rot(0), b.m_pData->Rot(key), b.m_qLocal, weight);
  }
}

VKSkeletonModel *JQEnemyAnim::Model() const {
  VKSkeletonModel *m = VKSkeletonModelOf(GetOwner());
  return m && m->m_pBones && m->m_nBoneNum > 0 ? m : nullptr;
}

void JQEnemyAnim::OnActivate() {
  VKSkeletonModel *m = VKSkeletonModelOf(GetOwner());
  if (!m) {
    TRRefuse(this, "not on a skeleton model");
    return;
  }
  // Model() also returns null for a missing skeleton, so the separate test above is what tells the
  // two refusals apart.
  if (!Model()) {
    TRRefuse(this, "skeleton model without bones");
    return;
  }
  // Paired with EndSkel in OnDeactivate, which uses Model() so that a brick refused here is
  // skipped there too.
  m->BeginSkel();
  m_rTime = (float)m_nFirst;
  m->ResetPose();
  m->SetVertices();
}

void JQEnemyAnim::OnDeactivate() {
  // (a refused act began nothing)
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQEnemyAnim::Execute() {
  if (m_nLoop != 0) {
    m_rTime += m_rSpeed;
    if (m_rTime >= (float)(m_nLast + 1)) {
      // Subtracts the range length and keeps the fraction: for keys 10 to 19 at speed 2, a time of
      // 20.5 becomes 10.5. One length is taken off per frame, and only running past the end wraps
      // and uses up a loop.
      m_rTime -= (float)(m_nLast - m_nFirst + 1);
      if (m_nLoop > 0) m_nLoop -= 1;
    }
  }
  VKSkeletonModel *m = Model();
  if (!m) return;
  m->InterpolateTime(m_nFirst, m_nLast, m_rTime);
  // The layers go between InterpolateTime, which supplies the pose they turn, and SetMatrices,
  // which has to see the finished rotations. Side comes before up, and rotations applied in the
  // other order would give another pose.
  if (m_nSide != -1) JQLayerPose(m, m_nSide, m_rSideTime);
  if (m_nUp != -1) JQLayerPose(m, m_nUp, m_rUpTime);
  m->SetMatrices();
  // Vertices are skipped for a model that is not drawn, but its matrices are still kept up to
  // date.
  if (!m->IsOnFlag(VKF_NOTDRAWN)) m->SetVertices();
  m->InvalidatePos();
}
