// The General: controller, fire and cold dressing, missile and icicle.
#include "GAME/levels/hangingwater/qvgeneral.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvdetach.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvparticle.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkobjwiz.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

QVGeneralActFactory QVGeneralActFactoryInstance("QVGeneralAct", VKSkeletonModel::Factory);
QVGeneralsMissileActFactory QVGeneralsMissileActFactoryInstance("QVGeneralsMissileAct", VKBrick::Factory);
QVGeneralisIcicleActFactory QVGeneralisIcicleActFactoryInstance("QVGeneralisIcicleAct", VKBrick::Factory);

VK_REGISTER_FIELDS(QVGeneralAct, QV_GENERAL_FIELDS)

namespace {

// Key ranges on the skeleton's animation track: SetSwim loops 1 to 31 and LungeSetup plays 35 to
// 67 once. The single keys between them, 32 to 34, are the steering poses that Animate hands to
// QVSkinAnimate.
enum : int32_t { SWIM_FIRST = 1, SWIM_END = 31, LUNGE_FIRST = 35, LUNGE_END = 67 };
enum : int32_t { KEY_HEADING = 34, KEY_PITCHUP = 32, KEY_PITCHDOWN = 33 };
// Groups of the sensor primitives the General meets.
constexpr int32_t kIgnored = 0x20, kPlayerBody = 0x200, kFireSphere = 0x400, kIceSphere = 0x800,
                  kFragment = 0x1000, kInControl = 0x40000, kRam = 0x80000;
// The user id of the fire loop.
constexpr int kFireLoop = 0xF1BE;
// Shared by Intercept, which predicts with this speed, and FireIceNeedles, which gives it to the
// needle. If the two differed, the lead on a moving player would be wrong.
constexpr float kNeedleSpeed = 1.3f;

// Checks the type before the cast and gives null for null or for another kind of brick, so a list
// entry can be passed in unchecked.
QVParticle2000 *Particle(VKBrick *b) {
  return b && b->IsDerivedFrom(QVParticle2000FactoryInstance.m_nType) ? static_cast<QVParticle2000 *>(b) : nullptr;
}

const QVParticle2000Props *ParticleTemplate(QVParticle2000 *p) {
  return p ? static_cast<const QVParticle2000Props *>(p->GetProps()) : nullptr;
}

// The six colour bounds of a colour act, and those of its template.
float *Bounds(QVColorize *c, int i) {
  // The order here must match the array v in ResetBounds, which writes through the same indices.
  VKPropReal *b[6] = {&c->m_redmin, &c->m_redmax, &c->m_greenmin, &c->m_greenmax, &c->m_bluemin, &c->m_bluemax};
  return &b[i]->m_Value;
}

// Puts back the template's bounds. FadeBounds overwrites them on the live act, so a dressing that
// is put on again has to start from here.
void ResetBounds(QVColorize *c) {
  const auto &t = VKTemplateOf<QVColorizeProps>(c, QVColorizeFactoryInstance);
  const float v[6] = {t.m_redmin, t.m_redmax, t.m_greenmin, t.m_greenmax, t.m_bluemin, t.m_bluemax};
  for (int i = 0; i < 6; i++) *Bounds(c, i) = v[i];
}

void FadeBounds(QVColorize *c, float to) {
  for (int i = 0; i < 6; i++) QVToward(*Bounds(c, i), to, 0.05f);
}

// The particle rates as speed x template x 1.3 x f.
void Rates(QVParticle2000 *p, float v, float f) {
  // Both rates are computed from the template rather than from the current values, so calling this
  // every frame doesn't compound. At speed 0.5, template rate 2 and f 1 the rate is 1.3; at speed
  // 0 nothing is emitted.
  if (const QVParticle2000Props *t = ParticleTemplate(p)) {
    p->m_actrate = v * t->m_rate * 1.3f * f;
    p->m_raternd = v * t->m_raternd * 1.3f * f;
  }
}

// Scales the template's lifespans and cuts to whole frames: 25 at f 0.5 becomes 12. Passing 1
// undoes an earlier fade.
void Lifespans(QVParticle2000 *p, float f) {
  if (const QVParticle2000Props *t = ParticleTemplate(p)) {
    p->m_lifespan = (int32_t)((float)(int32_t)t->m_lifespan * f);
    p->m_lifespanrnd = (int32_t)((float)(int32_t)t->m_lifespanrnd * f);
  }
}

// The first primitive of a brick's list: its own copies, else its
// template's.
VKPrim *FirstPrim(VKBrick *b) { return b ? b->GetFirstPrim() : nullptr; }

// Rows x = unit((0, 1, 0) x z), y = z x x and z, at p.
void Frame(VKMatrix &M, const VKVect &z, const VKVect &p) {
  VKVect x;
  // The cross product with the up vector keeps x level, so the frame has no roll about z.
  x.CrossProduct(VKVect{0.0f, 1.0f, 0.0f, 0.0f}, z);
  x.Normalize();
  x.w = 0.0f;
  VKVect y;
  y.CrossProduct(z, x);
  VKVect zz = z;
  zz.w = 0.0f;
  y.w = 0.0f;
  M.MakeIdentity();
  M.Create(x, y, zz);
  M.t = VKVect{p.x, p.y, p.z, 1.0f};
}

// Accepts null, which lets ShowSlots pass a slot's first child without testing it.
void ShowBrick(VKBrick *b) {
  if (!b) return;
  b->ClrFlag(VKF_HIDDEN);
  b->Activate();
}

}  // namespace

QVGeneralAct::QVGeneralAct() { QV_GENERAL_FIELDS(VK_FIELD_DEFAULT) }
QVGeneralActProps::QVGeneralActProps() { QV_GENERAL_FIELDS(VK_FIELD_DEFAULT) }
QVGeneralAct::~QVGeneralAct() = default;
VKActFactory *QVGeneralAct::GetActFactory() { return &QVGeneralActFactoryInstance; }
VKActFactory *QVGeneralAct::Factory() { return &QVGeneralActFactoryInstance; }

// Only arg 0 refills the hit points, to the same 5 that OnActivate sets; other values leave them
// as they are.
void QVGeneralAct::OnRestore(int arg) {
  if (arg == 0) m_hp = 5.0f;
}

VKBrick *QVGeneralAct::Ref(int32_t id) const { return TRBrickOf(id); }

// Null when the list is shorter than i. By use, entry 0 is the colour act (fetched as an act in
// OnActivate), 1 the flame particles, 2 and 3 the smokes, and 4 the brick whose children make the
// burst.
VKBrick *QVGeneralAct::Fire(int i) const {
  return i < m_fireidlist.m_nCount ? TRBrickOf(m_fireidlist.m_pArray[i]) : nullptr;
}

// Same rule as Fire. Entry 0 is the colour act, 1 the cold particles, 2 the snow, 3 the needle
// prototype, 4 the needles' container, 5 the first of three burst bricks, and 6 the parent of the
// effects cloned when a fragment puts the fire out.
VKBrick *QVGeneralAct::Cold(int i) const {
  return i < m_coldidlist.m_nCount ? TRBrickOf(m_coldidlist.m_pArray[i]) : nullptr;
}

// Called whenever a lunge ends or is broken off by a collision. The movers then set Speed from the
// velocity each frame, so the strokes follow the swimming speed.
void QVGeneralAct::SetSwim() {
  m_anim = QVAnim{(float)SWIM_FIRST, (float)SWIM_END, (float)SWIM_FIRST, 1.0f, 4.0f, QVAnim::LOOP};
}

// Without a skeleton model nothing is set up, and Execute and OnAutoCollision return early for the
// same reason. The BeginSkel here is paired with the EndSkel in OnDeactivate.
void QVGeneralAct::OnActivate() {
  VKSkeletonModel *m = QVSkinOrRefuse(this);
  if (!m) return;
  // The first goal is the fire sphere, although m_move is initialised with the player: Chase
  // replaces the target on the first frame.
  m_target = Ref(m_firesphereid);
  m->SetMessageHandler(QVGeneralActMessageHandler);
  m->BeginSkel();
  m_move.Init(m, trZuvo, QVMove::INWATER, 1.0f, 0.0f, 0.01f, 0.92f, 0.0f, 0.1f, -0.03f, 0.0f);
  SetSwim();
  QVSkinPose(m, m_anim);
  m_weaponslot[0] = Ref(m_weapon0id);
  m_weaponslot[1] = Ref(m_weapon1id);
  m_smoke = Particle(Ref(m_smokeid));
  if (VKBrick *c = m->GetFirstChild()) DeActivateNoRenderTree(c);
  InitIceWall();
  const int32_t colorize = QVColorizeFactoryInstance.m_nType;
  // Entry 0 of each list is the id of an act, not of a brick, so it is looked up by act type; an
  // empty list gives null.
  auto first = [&](const VKPropIDList &l) {
    return static_cast<QVColorize *>(l.m_nCount > 0 ? TRActOf(l.m_pArray[0], colorize) : nullptr);
  };
  m_fireact = first(m_fireidlist);
  m_coldact = first(m_coldidlist);
  m_phasefade = 0.0f;
  m_snowflakes = 0;
  VKBrick *wall = Ref(m_icewallid);
  auto *flight = TRFirstActAs<QVDetachAct>(wall, QVDetachActFactoryInstance.m_nType);
  // The longest flight a wall fragment can have. The snow is timed to run out over the same number
  // of frames.
  const int32_t life = flight ? (int32_t)flight->m_lifespan + (int32_t)flight->m_lifespanrnd : 0;
  // A wall without a lifespan ends its snow on its first frame.
  m_snowflakesub = life > 0 ? 4.0f / (float)life : 4.0f;
  m_iceneedlescale = 0.01f;
  m_needles = 0;
  m_hp = 5.0f;
  const uint32_t n = QVNow();
  // Set to the present, so the first burst and the first wound are accepted at once.
  m_chargead = m_burstad = m_hurtad = n;
  m_ad = n + 80;
  m_charge = m_helpless = m_firestate = m_coldstate = 0;
  m_firemissile = nullptr;
  TRSetState(this, m_state, WAIT, "m_state");
}

void QVGeneralAct::OnDeactivate() {
  if (VKSkeletonModel *m = QVSkinOf(this)) m->EndSkel();
}

// Lunge reads a nonzero result as the end of its one-shot animation. Without a skeleton the result
// is 0.
int QVGeneralAct::Animate() {
  VKSkeletonModel *m = QVSkinOf(this);
  return m ? QVSkinAnimate(m, m_move, m_anim, KEY_HEADING, KEY_PITCHUP, KEY_PITCHDOWN, true) : 0;
}

// One frame of steered swimming. The position is read from the brick before steering and written
// back by Go; the doubling of the scale comes after Go, and the background check works on the
// final place.
void QVGeneralAct::MoveStraight() {
  VKBrick *owner = GetOwner();
  m_move.UpdatePosition(owner);
  m_move.TurnToTarget();
  m_move.Thrust();
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2001003, nullptr, 0);
}

// As MoveStraight, but it thrusts before it turns and steers around obstacles. Used for the long
// trips to the fire and ice spheres.
void QVGeneralAct::MoveStraightAvoid() {
  VKBrick *owner = GetOwner();
  m_move.UpdatePosition(owner);
  m_move.Thrust();
  m_move.AvoidTurnToTarget(0.04f, 3.0f);
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2001003, nullptr, 1);
}

// If the target brick is gone, m_move keeps the last place it was given and the General goes on
// swimming there.
void QVGeneralAct::Chase(bool avoid) {
  if (VKBrick *t = m_target) m_move.UpdateTarget(t);
  m_move.UpdateTargetDir();
  if (avoid)
    MoveStraightAvoid();
  else
    MoveStraight();
  m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
  Animate();
}

// A point on the camera's vz axis, 20 further along than the player's depth. With the camera at
// the origin, vz (0, 0, 1) and the player at (1, 0, 10), the depth is 10 and the point is (0, 0,
// 30). Without a camera it is the player's place, and without a player the General's own.
VKVect QVGeneralAct::SightPoint() const {
  VKVect P = trZuvo ? TRLocalPos(trZuvo) : m_move.P0;
  VKBrick *cam = vkpGame ? reinterpret_cast<VKBrick *>(vkpGame->m_pCamera) : nullptr;
  if (!cam) return P;
  const VKMatrix &c = cam->GetAbsMatrix();
  VKVect E = c.t, Z = c.vz;
  E.w = Z.w = 0.0f;
  VKVect G = E + Z * (Z * (P - E) + 20.0f);
  G.w = 0.0f;
  return G;
}

// Moves the first primitive from the in-control sensor group to the ram group. CalcPrimGroups has
// to follow each change of a primitive's group so that the brick's own group data agrees.
void QVGeneralAct::SetHelpless() {
  VKBrick *owner = GetOwner();
  if (VKPrim *p = FirstPrim(owner)) {
    p->m_SensorGroup = ((int32_t)p->m_SensorGroup & ~kInControl) | kRam;
    owner->CalcPrimGroups();
  }
  m_helpless = 1;
  TRTrace("QVGeneralAct %d helpless", (int)GetID());
}

// Clears and sets fixed bits, so it may be called when the General isn't helpless, as happens on
// arrival at the ice sphere after the second missile.
void QVGeneralAct::EndHelpless() {
  VKBrick *owner = GetOwner();
  if (VKPrim *p = FirstPrim(owner)) {
    p->m_SensorGroup = ((int32_t)p->m_SensorGroup & ~kRam) | kInControl;
    owner->CalcPrimGroups();
  }
  m_helpless = 0;
}

// The 60 frames are a minimum: Lunge ends when the animation is over and this time has passed.
void QVGeneralAct::LungeSetup() {
  m_chargead = QVNow() + 60;
  m_anim = QVAnim{(float)LUNGE_FIRST, (float)LUNGE_END, (float)LUNGE_FIRST, 0.8f, 1.0f, QVAnim::ONCE};
}

// One frame of a lunge; returns 1 on the frame it ends, with the swim animation restored and the
// charge cleared. The caller picks the next state.
int QVGeneralAct::Lunge() {
  VKBrick *owner = GetOwner();
  // (the key compared in double precision)
  QVLungeThrust(m_move, m_anim, m_charge, !((double)m_anim.Frame < 53.15), 5, owner, 0.03f, 67.0f);
  if (VKBrick *t = m_target) m_move.UpdateTarget(t);
  m_move.UpdateTargetDir();
  m_move.UpdatePosition(owner);
  // Steers only while the target lies within about 26 degrees of straight ahead. Once past the
  // player it runs on straight instead of wheeling round in mid-lunge.
  if (m_move.TargetDirVZCos > 0.9f) m_move.TurnToTarget();
  m_move.Thrust();
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2000003, nullptr, 0);
  // Animate must stay the left operand. With the time test first, the animation would stand still
  // until m_chargead had passed.
  if (Animate() && QVNow() >= m_chargead) {
    SetSwim();
    m_charge = 0;
    return 1;
  }
  return 0;
}

void QVGeneralAct::ShowSlots() {
  for (auto &s : m_weaponslot)
    if (VKBrick *b = s) {
      ShowBrick(b);
      ShowBrick(b->GetFirstChild());
    }
}

// Deactivates the slot's whole tree, where ShowSlots wakes just the slot and its first child.
void QVGeneralAct::HideSlots() {
  for (auto &s : m_weaponslot)
    if (VKBrick *b = s) DeActivateNoRenderTree(b);
}

// The slot brick is the model carried on the body; what flies is a clone of its template. A slot
// without a brick or template fires nothing, and the state machine goes on regardless.
void QVGeneralAct::FireMissile(int k) {
  VKBrick *slot = m_weaponslot[k];
  VKBrickProps *tmpl = slot ? slot->GetProps() : nullptr;
  if (!tmpl) return;
  // The clone owns its primitives, so SetColdParams can change this missile's attack group without
  // touching the template.
  VKBrick *b = slot->Clone(tmpl, 3, VKCREATE_OWNPRIMS);
  if (!b) return;
  b->SetFlag(VKF_AUTOCOLLI);
  if (auto *missile = TRFirstActAs<QVGeneralsMissileAct>(b, QVGeneralsMissileActFactoryInstance.m_nType)) {
    m_firemissile = missile;
    // Parent and target must be set before the tree is activated, because the missile's OnActivate
    // hands m_target to its mover.
    missile->m_parent = this;
    missile->m_target = trZuvo;
  }
  ActivateRenderTree(b);
  QVLocalSfxOn(3, b, 400.0f, 1.0f);
  // The carried missile disappears as the clone departs and comes back with the next ShowSlots.
  DeActivateNoRenderTree(slot);
}

// Drifting while helpless: there is no thrust, so speed and acceleration run down while the body
// writhes. The cold stagger passes 2 animations and so plays twice as fast as the fire stagger.
void QVGeneralAct::Stagger(uint32_t n, int animations) {
  VKBrick *owner = GetOwner();
  if (VKBrick *t = m_target) m_move.UpdateTarget(t);
  m_move.UpdateTargetDir();
  QVToward(m_move.Velocity, 0.0f, 0.1f);
  QVToward(m_move.ActualAcceleration, 0.0f, 0.1f);
  QVWrithe(m_move, 0.1f, 0.11f, n);
  m_move.UpdatePosition(owner);
  m_move.Go(owner);
  QVScaleTwice(owner);
  m_move.CheckBackground(owner, 0x2001003, nullptr, 0);
  m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
  for (int i = 0; i < animations; i++) Animate();
}

void QVGeneralAct::Hurt(float amount) {
  VKBrick *owner = GetOwner();
  // A wound breaks off the bite: OnAutoCollision hurts the player only while m_charge is set.
  m_charge = 0;
  m_hp -= amount;
  TRTrace("QVGeneralAct %d wounded, hp %g", (int)GetID(), (double)m_hp);
  QVLocalSfxOn(4, owner, 1000.0f, 1.0f);
  // The state test keeps later wounds from restarting the death and its 120 frame delay.
  if (m_hp <= 0.0f && m_state != DYING) {
    QVLocalSfxOn(20, owner, 1000.0f, 1.0f);
    // The missile in flight is removed with its owner, and the reference is cleared here because
    // End isn't called on this path.
    if (QVGeneralsMissileAct *missile = m_firemissile)
      if (VKBrick *b = missile->GetOwner()) b->SetFlag(VKF_DELETE);
    m_firemissile = nullptr;
    m_ad = QVNow() + 120;
    TRSetState(this, m_state, DYING, "m_state");
  }
}

// Answers a ram. The player is stopped and thrown back every time, but a wound counts only once in
// 64 frames. At 1 point each, five rams use up the 5 hit points, fewer if its own missile has hit
// it. Other codes, or a brick without this act, return -1.
int32_t QVGeneralActMessageHandler(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_CHRG) return -1;
  auto *a = TRFirstActAs<QVGeneralAct>(brick, QVGeneralActFactoryInstance.m_nType);
  if (!a) return -1;
  TRSendPlayer(TRMSG_STOP);
  if (trZuvoAct) trZuvoAct->m_v = VKVect{-trZuvoAct->m_v.x, -trZuvoAct->m_v.y, -trZuvoAct->m_v.z, trZuvoAct->m_v.w};
  const uint32_t n = QVNow();
  if (n >= a->m_hurtad) {
    // Ends a stagger on the next Execute, which compares the time with m_ad. It must come before
    // Hurt, which on the last wound sets m_ad to the start of the death sequence.
    a->m_ad = n;
    VKVect push = trZuvo ? trZuvo->mtx.m_Value.vz * -2.0f : VKVect{};
    push.w = 0.0f;
    a->m_move.Push(push);
    a->m_hurtad = n + 64;
    a->Hurt(1.0f);
    QVExplosionManager(0, brick, 3, 0);
  }
  return TRCHRG_STILL;
}

// The states form a ring. Fire half: TOFIRE, FIRSTMISSILE, then TOSIGHT, CLOSEIN and LUNGE
// repeated, SECONDMISSILE, TOICE. Cold half: SETTLE, ICEWALL, then COLDSIGHT, COLDCLOSEIN and
// COLDLUNGE repeated, VOLLEY, and back to TOFIRE. OnAutoCollision can cut either half short with a
// stagger that leads to the other sphere, and Hurt leaves the ring for DYING.
void QVGeneralAct::Execute() {
  VKSkeletonModel *owner = QVSkinOf(this);
  if (!owner) return;
  const uint32_t n = QVNow();
  CheckSmoke();
  if (m_snowflakes) MaintainSnowFlakes();
  switch (m_state) {
    case WAIT: {
      Chase(false);
      VKBrick *player = Ref(m_targetid);
      // Squared distance: the fight starts when the player comes within 100.
      if (player && (TRWorldPos(player) - TRWorldPos(owner)).GetLength2() <= 10000.0f) {
        m_move.Acceleration = 0.06f;
        TRSetState(this, m_state, TOFIRE, "m_state");
      }
      break;
    }
    case TOFIRE:
      // Nonzero covers both worn (1) and fading (-1), so the cold dressing goes on fading during
      // the whole trip.
      if (m_coldstate) FadeColdParams();
      QVToward(m_move.Acceleration, 0.06f, 0.01f);
      Chase(true);
      if (m_move.CheckTargetDist(8.0f)) {
        if (m_helpless) EndHelpless();
        m_target = Ref(m_targetid);
        ShowSlots();
        // The old dressing is shut down before the new one is lit, here and in TOICE.
        EndColdState();
        SetFireState();
        m_move.Velocity = m_move.ActualAcceleration = 0.0f;
        TRSetState(this, m_state, FIRSTMISSILE, "m_state");
      }
      break;
    case FIRSTMISSILE:
      QVToward(m_move.Acceleration, 0.04f, 0.1f);
      SetFireParams(0);
      Chase(false);
      if (m_move.CheckTargetDirDist(25.0f, 0.8f)) {
        FireMissile(0);
        m_chargead = n;
        // The fire lunges go on for at least 500 frames, measured from the first missile.
        m_ad = n + 500;
        TRSetState(this, m_state, TOSIGHT, "m_state");
      }
      break;
    case TOSIGHT:
    case COLDSIGHT:
      QVToward(m_move.Acceleration, 0.06f, 0.01f);
      if (m_state == TOSIGHT) SetFireParams(1);
      m_move.UpdateTarget(SightPoint());
      m_move.UpdateTargetDir();
      MoveStraight();
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      // TOSIGHT and COLDSIGHT share this code and differ in the fire parameters, the arrival
      // distance (15 or 20) and the next state.
      if (m_move.CheckTargetDist(m_state == TOSIGHT ? 15.0f : 20.0f))
        TRSetState(this, m_state, m_state == TOSIGHT ? CLOSEIN : COLDCLOSEIN, "m_state");
      break;
    case CLOSEIN:
    case COLDCLOSEIN: {
      const bool fire = m_state == CLOSEIN;
      QVToward(m_move.Acceleration, 0.04f, 0.1f);
      if (fire) SetFireParams(1);
      Chase(false);
      if (!fire) MaintainIceNeedles();
      const int32_t next = fire ? LUNGE : COLDLUNGE;
      // More than 20 from the view point, the state changes without LungeSetup: the swim animation
      // and the old m_chargead stay in force. The real attack is prepared in the branch below.
      if ((SightPoint() - m_move.P0).GetLength() > 20.0f) {
        TRSetState(this, m_state, next, "m_state");
      } else if (m_move.CheckTargetDirDist(24.0f, 8.0f, 0.9f)) {
        LungeSetup();
        TRSetState(this, m_state, next, "m_state");
      }
      break;
    }
    case LUNGE:
      SetFireParams(1);
      if (Lunge()) {
        // The second missile waits until the first has ended, since m_firemissile holds one at a
        // time and SetColdParams works on that one. Otherwise another round of lunges follows.
        if (!m_firemissile && n >= m_ad) {
          m_target = Ref(m_centerid);
          TRSetState(this, m_state, TOCENTRE, "m_state");
        } else {
          m_chargead = n + 60;
          TRSetState(this, m_state, TOSIGHT, "m_state");
        }
      }
      break;
    // A state of one instant: it is entered for the trace and falls through in the same frame, as
    // FACEPLAYER does.
    case TOCENTRE:
      TRSetState(this, m_state, SECONDMISSILE, "m_state");
      [[fallthrough]];
    case SECONDMISSILE:
      QVToward(m_move.Acceleration, 0.005f, 0.05f);
      SetFireParams(0);
      Chase(false);
      // Fires when the target is within about 26 degrees of straight ahead or closer than 4, so
      // that being very near, where the direction swings quickly, can't hold up the shot.
      if (m_move.TargetDirVZCos >= 0.9f || m_move.CheckTargetDist(4.0f)) {
        FireMissile(1);
        m_target = Ref(m_icesphereid);
        // Minus one means fading: the ice sphere no longer makes it stagger, since that test asks
        // for 1 or more, while a wall fragment still does, since that one asks for nonzero.
        m_firestate = -1;
        QVSfxStop(kFireLoop, 2);
        TRSetState(this, m_state, TOICE, "m_state");
      }
      break;
    case FIRESTAGGER:
    case COLDSTAGGER: {
      const bool fire = m_state == FIRESTAGGER;
      if (fire)
        FadeFireParams();
      else
        FadeColdParams();
      Stagger(n, fire ? 1 : 2);
      if (n >= m_ad) {
        // The stagger drives it on to the opposite element: fire put out goes to the ice sphere,
        // cold broken goes to the fire sphere.
        m_target = Ref(fire ? m_icesphereid : m_firesphereid);
        (fire ? m_firestate : m_coldstate) = -1;
        TRSetState(this, m_state, fire ? TOICE : TOFIRE, "m_state");
      }
      break;
    }
    case TOICE:
      FadeFireParams();
      QVToward(m_move.Acceleration, 0.08f, 0.01f);
      Chase(true);
      if (m_move.CheckTargetDist(4.0f)) {
        EndHelpless();
        m_target = Ref(m_centerid);
        m_move.Acceleration = 0.1f;
        m_move.Velocity = 0.0f;
        m_phasefade = 0.0f;
        EndFireState();
        SetColdState();
        // Turns a missile that is still flying against the General itself.
        SetColdParams();
        TRSetState(this, m_state, SETTLE, "m_state");
      }
      break;
    case SETTLE:
      QVToward(m_move.Acceleration, 0.0f, 0.015f);
      Chase(false);
      // The wall is begun only after the push towards the centre, started at 0.1 in TOICE, has
      // died down, so the General is nearly at rest while it grows.
      if (m_move.Acceleration <= 0.01f) {
        m_target = Ref(m_targetid);
        m_phasefade = 0.0f;
        BeginIceWall();
        TRSetState(this, m_state, ICEWALL, "m_state");
      }
      break;
    case ICEWALL:
      QVToward(m_move.Acceleration, 0.0f, 0.25f);
      m_move.Thrust();
      m_move.Accel();
      m_move.Go(owner);
      QVScaleTwice(owner);
      owner->InvalidatePos(0);
      if (BuildIceWall()) {
        StartIceNeedles();
        // Length of the cold lunges. The time is tested only when a lunge ends, so a lunge under
        // way is finished first.
        m_ad = n + 640;
        TRSetState(this, m_state, COLDSIGHT, "m_state");
      }
      break;
    case COLDLUNGE:
      if (Lunge()) {
        if (n < m_ad) {
          TRSetState(this, m_state, COLDSIGHT, "m_state");
        } else {
          m_target = Ref(m_centerid);
          TRSetState(this, m_state, FACEPLAYER, "m_state");
        }
      }
      // Runs after Lunge has animated the skin, because the needles are placed on the vertices of
      // the mesh.
      MaintainIceNeedles();
      break;
    case FACEPLAYER:
      m_phasefade = 0.0f;
      m_target = Ref(m_targetid);
      TRSetState(this, m_state, VOLLEY, "m_state");
      [[fallthrough]];
    case VOLLEY:
      QVToward(m_move.Acceleration, 0.005f, 0.05f);
      m_move.UpdatePosition(owner);
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdateTargetDir();
      m_move.TurnToTarget();
      m_move.Thrust();
      m_move.Accel();
      m_move.SpinUp();
      m_move.Go(owner);
      QVScaleTwice(owner);
      m_move.CheckBackground(owner, 0x2000003, nullptr, 0);
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      MaintainIceNeedles();
      // Much narrower than the missile's test: about 8 degrees, or closer than 4.
      if (m_move.TargetDirVZCos >= 0.99f || m_move.CheckTargetDist(4.0f)) {
        FireIceNeedles();
        m_target = Ref(m_firesphereid);
        // Fading from here on, so touching the fire sphere on the way there makes a burst but no
        // second stagger.
        m_coldstate = -1;
        TRSetState(this, m_state, TOFIRE, "m_state");
      }
      break;
    case DYING:
      if (m_firestate)
        FadeFireParams();
      else if (m_coldstate)
        FadeColdParams();
      MaintainIceNeedles();
      QVDyingStep(m_move, owner, n);
      QVDeathMovie(m_ad, n, 20, owner, m_movieid);
      break;
    default:
      break;
  }
}

// The sensor groups decide what was met, in the order fragment, fire sphere, ice sphere, player.
// The first two return; an ice contact goes on to the bite test.
void QVGeneralAct::OnAutoCollision(VKColiInfo *ci, int) {
  VKBrick *owner = GetOwner();
  if (!ci || !owner || !QVSkinOf(this)) return;
  const int32_t attack = ci->attack.prim ? (int32_t)ci->attack.prim->m_AttackGroup : 0;
  const int32_t g = ci->sensor.prim ? (int32_t)ci->sensor.prim->m_SensorGroup : 0;
  if (attack & kIgnored) return;
  const uint32_t n = QVNow();
  VKVect normal = ci->sensor.cnorm;
  normal.w = 0.0f;
  const VKVect p = ci->sensor.cpos;
  if (g & kFragment) {
    auto *frag = static_cast<QVDetachAct *>(ci->sensor.brick ? ci->sensor.brick->GetLastAct() : nullptr);
    if (frag && !frag->IsDerivedFrom(QVDetachActFactoryInstance.m_nType)) frag = nullptr;
    // Grown needles shield it: the fragment is knocked off and the General only loses its
    // acceleration. The scale starts at 0.01 and gains 0.001 per MaintainIceNeedles call, so the
    // shield holds after about 90 calls.
    if (m_needles && m_iceneedlescale > 0.1f) {
      QVLocalSfxOn(14, owner, 400.0f, 1.0f);
      m_move.VN = normal;
      m_move.Acceleration = 0.0f;
      if (frag) frag->m_v -= normal;
      return;
    }
    // Without needles a fragment matters only while the fire is worn or fading: it puts the fire
    // out and leaves the General helpless for up to 300 frames.
    if (!m_firestate) return;
    for (int k : {8, 6, 13}) QVLocalSfxOn(k, owner, 400.0f, 1.0f);
    m_move.VN = normal;
    m_move.Velocity *= 2.0f;
    m_move.Acceleration = 0.0f;
    if (frag) frag->m_adc = n;
    if (VKBrick *melt = Cold(6)) {
      VKMatrix M = ci->sensor.brick->GetAbsMatrix();
      CloneAndActivateAllChild(melt, M);
    }
    HideSlots();
    SetHelpless();
    SetSwim();
    m_target = Ref(m_centerid);
    m_ad = n + 300;
    TRSetState(this, m_state, FIRESTAGGER, "m_state");
    QVSfxStop(kFireLoop, 2);
    return;
  }
  if (g & kFireSphere) {
    // One timer serves both spheres. A body that stays in contact makes one burst per 60 frames,
    // not one per frame.
    if (n < m_burstad) return;
    m_burstad = n + 60;
    FireBurst(p, normal);
    // Only a fully worn cold dressing (1) is broken by fire; unworn (0) or fading (-1) gives just
    // the burst.
    if (m_coldstate >= 1) {
      SetHelpless();
      // Lets the needles go before the stagger, which also clears m_needles and so ends the
      // shield.
      if (m_needles) FireIceNeedles();
      QVLocalSfxOn(13, owner, 400.0f, 1.0f);
      m_move.VN = normal;
      m_move.Velocity *= 4.0f;
      m_move.Acceleration = 0.0f;
      SetSwim();
      m_target = Ref(m_centerid);
      m_ad = n + 300;
      TRSetState(this, m_state, COLDSTAGGER, "m_state");
    }
    return;
  }
  if ((g & kIceSphere) && n >= m_burstad) {
    m_burstad = n + 60;
    IceBurst(p, normal);
    if (m_firestate >= 1) {
      SetHelpless();
      for (int k : {12, 14, 8}) QVLocalSfxOn(k, owner, 400.0f, 1.0f);
      m_move.VN = normal;
      m_move.Velocity *= 4.0f;
      m_move.Acceleration = 0.0f;
      HideSlots();
      SetSwim();
      m_target = Ref(m_centerid);
      m_ad = n + 300;
      TRSetState(this, m_state, FIRESTAGGER, "m_state");
      QVSfxStop(kFireLoop, 2);
    }
  }
  if (m_charge && (g & kPlayerBody)) {
    TRSendVector(trZuvo, TRMSG_PUSH, m_move.VZ * 2.0f);
    TRSendDamage(trZuvo, 1.0f);
    // One bite for each time the charge is set: clearing it here keeps the following contacts from
    // hurting again, and the reversed velocity carries the General back from the player.
    m_charge = 0;
    m_move.Velocity = -m_move.Velocity;
    m_move.ActualAcceleration = 0.0f;
  }
}

// --- the dressing ---------------------------------------------------------------------------

void QVGeneralAct::SetFireState() {
  VKBrick *owner = GetOwner();
  QVSfxFadeOn(9, kFireLoop, owner, 200.0f, 1.0f, 0, 150, 1000000, 1);
  // The last fade left these bounds away from the template's values, so they are reset before the
  // act runs.
  if (QVColorize *c = m_fireact) {
    ResetBounds(c);
    c->Activate(0);
  }
  m_fire = Particle(Fire(1));
  m_smoke0 = Particle(Fire(2));
  m_smoke1 = Particle(Fire(3));
  for (QVParticle2000 *p : {m_fire.Get(), m_smoke0.Get(), m_smoke1.Get()})
    if (p) {
      p->Activate();
      p->ClrFlag(VKF_HIDDEN);
      Lifespans(p, 1.0f);
    }
  SetFireParams(0);
  m_firestate = 1;
}

// Mode 0 lets the flames follow with the template's factor, mode 1 sets that factor to 0. All
// rates scale with the velocity, so a General at rest gives off neither flame nor smoke.
void QVGeneralAct::SetFireParams(int mode) {
  const float v = m_move.Velocity;
  if (QVParticle2000 *f = m_fire; f && (mode == 0 || mode == 1)) {
    const QVParticle2000Props *t = ParticleTemplate(f);
    if (t) f->m_followmul = mode == 0 ? (float)t->m_followmul : 0.0f;
    Rates(f, v, 1.0f);
  }
  for (QVParticle2000 *s : {m_smoke0.Get(), m_smoke1.Get()})
    if (s) Rates(s, v, 1.0f);
}

void QVGeneralAct::FadeFireParams() {
  QVToward(m_phasefade, 1.0f, 0.01f);
  if (QVColorize *c = m_fireact) FadeBounds(c, m_phasefade);
  // Squared, so the smoke thins quickly at first: at half of the fade a quarter is left. The
  // flames get no such ramp; their rates go to 0 at once.
  const float f = (1.0f - m_phasefade) * (1.0f - m_phasefade);
  if (QVParticle2000 *p = m_fire) {
    if (const QVParticle2000Props *t = ParticleTemplate(p)) p->m_followmul = (float)t->m_followmul;
    p->m_actrate = 0.0f;
    p->m_raternd = 0.0f;
  }
  for (QVParticle2000 *s : {m_smoke0.Get(), m_smoke1.Get()})
    if (s) {
      Rates(s, m_move.Velocity, f);
      Lifespans(s, f);
    }
}

void QVGeneralAct::EndFireState() {
  if (QVColorize *c = m_fireact) c->Deactivate(0);
  m_fire = Particle(Fire(1));
  m_smoke0 = Particle(Fire(2));
  m_smoke1 = Particle(Fire(3));
  for (QVParticle2000 *p : {m_fire.Get(), m_smoke0.Get(), m_smoke1.Get()})
    if (p) {
      p->Deactivate();
      p->ClrFlag(VKF_HIDDEN);
    }
  m_firestate = 0;
}

void QVGeneralAct::SetColdState() {
  if (QVColorize *c = m_coldact) c->Activate(0);
  m_cold = Particle(Cold(1));
  if (QVParticle2000 *p = m_cold) {
    p->ClrFlag(VKF_HIDDEN);
    p->Activate();
  }
  if (QVColorize *c = m_coldact) {
    ResetBounds(c);
    c->Activate(0);
  }
  if (QVParticle2000 *p = m_cold)
    if (const QVParticle2000Props *t = ParticleTemplate(p)) {
      // Unlike the fire, the cold takes the template's rates as they are, whatever the speed.
      p->m_actrate = t->m_rate;
      p->m_raternd = (float)t->m_raternd;
      Lifespans(p, 1.0f);
    }
  m_coldstate = 1;
}

// Redirects the live missile at the General; without one it does nothing. The added attack bit
// 0x4000 matches the sensor bit that the missile's OnAutoCollision tests before taking a hit point
// from its parent. The sharper turning and eightfold acceleration let it catch up.
void QVGeneralAct::SetColdParams() {
  QVGeneralsMissileAct *missile = m_firemissile;
  VKBrick *b = missile ? missile->GetOwner() : nullptr;
  if (!b) return;
  missile->m_target = GetOwner();
  VKBrick *body = b->GetFirstChild();
  if (VKPrim *p = FirstPrim(body)) {
    p->m_AttackGroup = (int32_t)p->m_AttackGroup | 0x4000;
    body->CalcPrimGroups();
  }
  missile->m_move.TurnRate = 0.25f;
  missile->m_move.Acceleration *= 8.0f;
}

void QVGeneralAct::FadeColdParams() {
  QVToward(m_phasefade, 1.0f, 0.01f);
  if (QVColorize *c = m_coldact) FadeBounds(c, m_phasefade);
  const float f = (1.0f - m_phasefade) * (1.0f - m_phasefade);
  m_cold = Particle(Cold(1));
  if (QVParticle2000 *p = m_cold)
    if (const QVParticle2000Props *t = ParticleTemplate(p)) {
      p->m_actrate = f * t->m_rate;
      p->m_raternd = f * t->m_raternd;
      Lifespans(p, f);
    }
}

void QVGeneralAct::EndColdState() {
  if (QVColorize *c = m_coldact) c->Deactivate(0);
  m_cold = Particle(Cold(1));
  if (QVParticle2000 *p = m_cold) {
    p->Deactivate();
    p->ClrFlag(VKF_HIDDEN);
  }
  m_coldstate = 0;
}

// Tests every fourth particle of the smoke against the player to keep the loop cheap: of ten,
// numbers 0, 4 and 8. Each one closer than 4 sends its own point of damage, so thick smoke hurts
// more.
void QVGeneralAct::CheckSmoke() {
  QVParticle2000 *smoke = m_smoke;
  if (!smoke || !trZuvo) return;
  const VKVect S = TRWorldPos(smoke), P = TRWorldPos(trZuvo);
  int i = 0;
  for (QVParticleStruct *q = smoke->m_chain; q; q = q->m_next, i++) {
    if (i % 4) continue;
    VKVect d = q->m_vp + S - P;
    d.w = 0.0f;
    if (d.GetLength2() < 16.0f) TRSendDamage(trZuvo, 1.0f);
  }
}

void QVGeneralAct::FireBurst(const VKVect &p, const VKVect &m) {
  VKBrick *b = Fire(4);
  VKBrick *sphere = Ref(m_firesphereid);
  if (!b || !sphere) return;
  const VKVect S = TRWorldPos(sphere);
  // Chooses the sign that points away from the sphere's centre. With the centre at the origin, p
  // at (0, 0, 5) and m (0, 0, 1), the product is -5 and m is kept, so the fire bursts outward.
  // IceBurst takes the opposite sign and bursts inward.
  const VKVect z = (S - p) * m < 0.0f ? m : m * -1.0f;
  Frame(b->mtx.m_Value, z, p);
  b->InvalidatePos(0);
  QVLocalSfxOn(1, b, 400.0f, 1.0f);
  for (VKBrick *k = b->GetFirstChild(); k; k = k->GetNext())
    if (QVParticle2000 *q = Particle(k)) q->Start();
}

void QVGeneralAct::IceBurst(const VKVect &p, const VKVect &m) {
  VKBrick *b = Cold(5);
  VKBrick *sphere = Ref(m_icesphereid);
  // The copies hang under the root, so the frame built from world positions can be used directly
  // as their relative matrix.
  VKBrick *root = vkpGame ? vkpGame->m_pRoot : nullptr;
  if (!b || !sphere || !root) return;
  const VKVect S = TRWorldPos(sphere);
  const VKVect z = (S - p) * m < 0.0f ? m * -1.0f : m;
  VKMatrix M;
  Frame(M, z, p);
  for (int i = 0; i < 3; i++) QVLocalSfxOn(8, b, 400.0f, 1.0f);
  VKBrick *src = b;
  // Uses the listed brick and its next two siblings. The first is a model, shrunk to a fifth and
  // driven by its first act; the other two are started as particles. A shorter sibling chain ends
  // the loop early.
  for (int i = 0; i < 3 && src; i++, src = src->GetNext()) {
    VKBrickProps *t = src->GetProps();
    VKBrick *copy = t ? root->Clone(t, 3, 0) : nullptr;
    if (!copy) continue;
    copy->SetRelMatrix(M);
    if (i == 0) {
      copy->mtx.m_Value.Scale(0.2f, 0.2f, 0.2f);
      copy->InvalidatePos(0);
      ActivateRenderBrickTree(copy);
      if (VKAct *a = copy->GetFirstAct()) a->Activate(0);
    } else {
      copy->InvalidatePos(0);
      if (QVParticle2000 *q = Particle(copy)) q->Start();
    }
  }
}

// Hides the prototype wall and gives its pieces per-vertex alpha. BuildIceWall ripples that alpha
// and skips pieces that have none; 0.8 is the lower end of its range.
void QVGeneralAct::InitIceWall() {
  VKBrick *wall = Ref(m_icewallid);
  if (!wall) return;
  for (VKBrick *k = wall->GetFirstChild(); k; k = k->GetNext()) {
    k->SetFlag(VKF_HIDDEN);
    if (k->m_nFlags & VKF_ACTIVE) k->Deactivate();
    VKMesh *mesh = VKModel::GetMesh(k);
    if (!mesh || mesh->m_nNumVert <= 0) continue;
    if (!mesh->m_pVertAlpha) mesh->SetVertAlpha(nullptr, mesh->m_nNumVert, 1);
    if (mesh->m_pVertAlpha)
      for (int32_t i = 0; i < mesh->m_nNumVert; i++) mesh->m_pVertAlpha[i] = 0.8f;
  }
}

// The wall that grows is a clone, so the prototype stays whole for the next cold half. If cloning
// fails, m_icewall is null and BuildIceWall still runs its full time, so the fight goes on without
// a wall.
void QVGeneralAct::BeginIceWall() {
  VKBrick *owner = GetOwner();
  VKBrick *wall = Ref(m_icewallid);
  VKBrick *parent = wall ? wall->m_pParent : nullptr;
  VKBrickProps *t = wall ? wall->GetProps() : nullptr;
  VKBrick *copy = parent && t ? parent->Clone(t, 3, VKCREATE_OWNPRIMS) : nullptr;
  m_icewall = copy;
  if (!copy) return;
  copy->SetFlag(VKF_AUTOCOLLI);
  VKMatrix M = owner->GetAbsMatrix();
  M.ClearRotation();
  copy->SetRelMatrix(M);
  QVLocalSfxOn(6, owner, 400.0f, 1.0f);
  copy->ClrFlag(VKF_HIDDEN);
  // The flag is set directly, which shows the wall without starting its acts; BuildIceWall starts
  // the first one when the wall is complete.
  copy->SetFlag(VKF_ACTIVE);
  for (VKBrick *k = copy->GetFirstChild(); k; k = k->GetNext()) {
    k->ClrFlag(VKF_HIDDEN);
    k->SetFlag(VKF_ACTIVE);
  }
  m_icewallscale = 0.05f;
  copy->mtx.m_Value.Normalize();
  copy->mtx.m_Value.Scale(0.05f, 0.05f, 0.05f);
  copy->InvalidatePos(0);
}

// One frame of growth; returns 1 once the fade reaches 0.99. Scale and opacity rise together while
// the wall stays at the General's place.
int QVGeneralAct::BuildIceWall() {
  VKBrick *owner = GetOwner();
  VKBrick *copy = m_icewall;
  const uint32_t n = QVNow();
  if (copy) copy->mtx.m_Value.t = owner->GetAbsMatrix().t;
  QVToward(m_phasefade, 1.0f, 0.04f);
  QVToward(m_icewallscale, 4.0f, 0.04f);
  if (copy) {
    float q = 0.0f;
    for (VKBrick *k = copy->GetFirstChild(); k; k = k->GetNext()) {
      VKMesh *mesh = VKModel::GetMesh(k);
      if (!mesh || !mesh->m_pVertAlpha) continue;
      for (int32_t i = 0; i < mesh->m_nNumVert; i++, q += 0.13f) {
        float &a = mesh->m_pVertAlpha[i];
        // A wave over the vertices: it repeats every 80 frames, since 80 x 0.025 is two half
        // turns, and q shifts it by 0.13 from vertex to vertex, carrying on from piece to piece.
        // The rising fade lifts it until the clamp holds it at 1.
        QVToward(a, 0.25f * VKSin((float)n * VK_PI * 0.025f + q) + m_phasefade, 0.125f);
        a = std::clamp(a, 0.8f, 1.0f);
      }
    }
    // Normalising first removes the previous frame's scale; otherwise the factors would multiply
    // up.
    copy->mtx.m_Value.Normalize();
    copy->mtx.m_Value.Scale(m_icewallscale, m_icewallscale, m_icewallscale);
    copy->InvalidatePos(0);
  }
  if (m_phasefade < 0.99f) return 0;
  if (VKBrick *snow = Cold(2)) snow->Activate();
  m_snowflakes = 1;
  m_snowflakestime = 4.0f;
  if (copy)
    if (VKAct *a = copy->GetFirstAct()) a->Activate(0);
  QVSfxOn(8, 0x8880, owner, 800.0f, 1.0f);
  QVSfxOn(8, 0x8880, owner, 800.0f, 1.0f);
  return 1;
}

void QVGeneralAct::MaintainSnowFlakes() {
  // Counts down from 4 by 4 / life per frame. With a life of 200 that is 0.02: full snow for 150
  // frames, then a linear fade over the last 50.
  m_snowflakestime -= m_snowflakesub;
  QVParticle2000 *snow = Particle(Cold(2));
  const QVParticle2000Props *t = ParticleTemplate(snow);
  if (snow && t) snow->m_actrate = std::min(m_snowflakestime, 1.0f) * t->m_rate;
  if (m_snowflakestime <= 0.0f) {
    if (snow) {
      snow->Deactivate();
      snow->m_actrate = 0.0f;
    }
    m_snowflakes = 0;
  }
}

// One needle for every 16 vertices of the skin, so a mesh of 500 gets 31. m_needles is set even
// when no needle could be made, and the later steps cope with an empty container.
void QVGeneralAct::StartIceNeedles() {
  VKSkeletonModel *m = QVSkinOf(this);
  VKMesh *mesh = m ? m->GetMesh() : nullptr;
  VKBrick *needle = Cold(3), *container = Cold(4);
  const int32_t k = mesh ? mesh->m_nNumVert / 16 : 0;
  if (needle && container && k > 0) {
    // The prototype is made active and visible just for the copying and hidden again afterwards.
    needle->SetFlag(VKF_ACTIVE);
    needle->ClrFlag(VKF_HIDDEN);
    for (int32_t i = 0; i < k; i++) container->Clone(needle, 1, VKCREATE_CHILDREN);
    needle->ClrFlag(VKF_ACTIVE);
    needle->SetFlag(VKF_HIDDEN);
  }
  m_needles = 1;
}

// Grows the needles and sets needle i on vertex 16 x i, pointing along its normal. Growth depends
// on the calls made: COLDSIGHT makes none, so the needles pause there.
void QVGeneralAct::MaintainIceNeedles() {
  if (!m_needles) return;
  m_iceneedlescale = std::min(m_iceneedlescale + 0.001f, 0.8f);
  VKSkeletonModel *m = QVSkinOf(this);
  VKMesh *mesh = m ? m->GetMesh() : nullptr;
  VKBrick *container = Cold(4);
  if (!mesh || !container || !mesh->m_pVertPos || !mesh->m_pVertNorm) return;
  int32_t i = 0;
  for (VKBrick *s = container->GetFirstChild(); s; s = s->GetNext(), i++) {
    // Only needles that have a vertex of their own.
    if (16 * i >= mesh->m_nNumVert) break;
    VKVect z = mesh->m_pVertNorm[16 * i];
    z.w = 0.0f;
    VKMatrix &M = s->mtx.m_Value;
    Frame(M, z, mesh->m_pVertPos[16 * i]);
    M.Scale(m_iceneedlescale, m_iceneedlescale, m_iceneedlescale);
    s->InvalidatePos(0);
  }
}

// Finds the time t at which a needle from T, flying at kNeedleSpeed, meets the player at P + V t.
// For T at the origin, P (12, 0, 0) and V (0, 0, 0.5): b is 0, a is -1.44, c is 144; the first
// root is -10, so the second, 10, is taken. The aim is (12, 0, 5), which is 13 away, or 10 frames
// at 1.3.
VKVect QVGeneralAct::Intercept(const VKVect &T, const VKVect &P, const VKVect &V) {
  VKVect D = T - P;
  D.w = 0.0f;
  const float b = D * V, a = V * V - kNeedleSpeed * kNeedleSpeed, c = D * D;
  // Speeds equal: no prediction, the player's place.
  if (a == 0.0f) return P;
  // Negative when no needle can catch the player; clamped to 0 so the root stays real and t
  // becomes b / a.
  const float r = std::max(b * b - a * c, 0.0f);
  float t = (b + std::sqrt(r)) / a;
  if (t < 0.0f) t = (b - std::sqrt(r)) / a;
  VKVect aim = P + V * t;
  aim.w = 0.0f;
  return aim;
}

void QVGeneralAct::FireIceNeedles() {
  VKBrick *owner = GetOwner();
  QVLocalSfxOn(7, owner, 400.0f, 1.0f);
  QVLocalSfxOn(16, owner, 400.0f, 1.0f);
  VKBrick *container = Cold(4);
  VKBrick *s = container ? container->GetFirstChild() : nullptr;
  // No needle on the skin: no volley.
  if (s) {
    // Only the container's first needle becomes a projectile: it gets the icicle act and a damage
    // sphere whose contacts are routed to that act by its id.
    if (VKAct *icicle = vkObjWizard.CreateAct(QVGeneralisIcicleActFactoryInstance.m_nType)) {
      s->AddAct(icicle);
      icicle->AddToList(VKBase::m_nStaticObjNum);
      icicle->Activate(0);
      if (auto *sphere = static_cast<VKPrimSphere *>(vkObjWizard.CreatePrim(VKPrimSphereFactoryInstance.m_nType))) {
        sphere->c = VKVect{};
        sphere->r = 0.5f;
        sphere->damage = 1.0f;
        sphere->m_AttackGroup = 0x1011;
        sphere->m_SensorGroup = 0;
        sphere->m_Handler = icicle->GetID();
        s->AddClonePrim(sphere);
      }
      s->SetFlag(VKF_AUTOCOLLI);
    }
    const VKMatrix &M = container->GetAbsMatrix();
    VKVect T = M.t;
    T.w = 0.0f;
    const VKVect P = trZuvo ? TRLocalPos(trZuvo) : T;
    VKVect V = TRPlayerSpeed();
    V.w = 0.0f;
    VKVect u;
    // The aim is a world direction while the needle's matrix is relative to the container, so it
    // is turned into the container's space; normalising then removes any scale.
    M.TransposedTrf(Intercept(T, P, V) - T, u);
    u.Normalize();
    u.w = 0.0f;
    VKMatrix &L = s->mtx.m_Value;
    L.MakeIdentity();
    L.vz = u;
    L.vy = VKVect{0.0f, 1.0f, 0.0f, 0.0f};
    L.BuildFromZY();
    s->InvalidatePos(0);
    // Must follow the orientation above. The flight act looked up next keeps its direction but
    // gets exactly kNeedleSpeed, which Intercept counted on.
    if (VKAct *release = container->GetFirstAct()) release->Activate(0);
    VKAct *last = s->GetLastAct();
    if (last && last->IsDerivedFrom(QVDetachActFactoryInstance.m_nType)) {
      auto *flight = static_cast<QVDetachAct *>(last);
      flight->m_v.Normalize();
      flight->m_v.w = 0.0f;
      flight->m_v *= kNeedleSpeed;
    }
  }
  // Reset even if nothing was fired, so the next cold half starts with small needles.
  m_iceneedlescale = 0.01f;
  m_needles = 0;
}

// --- the missile ----------------------------------------------------------------------------

QVGeneralsMissileAct::~QVGeneralsMissileAct() = default;
VKActFactory *QVGeneralsMissileAct::GetActFactory() { return &QVGeneralsMissileActFactoryInstance; }
VKActFactory *QVGeneralsMissileAct::Factory() { return &QVGeneralsMissileActFactoryInstance; }

void QVGeneralsMissileAct::OnActivate() {
  VKBrick *owner = GetOwner();
  if (VKBrick *body = owner->GetFirstChild()) {
    body->mtx.m_Value.Scale(2.5f, 2.5f, 2.5f);
    body->InvalidatePos(0);
  }
  // The engine sound is requested twice, as it always was: two voices.
  QVSfxFadeOn(9, 0x5000, owner, 20.0f, 1.0f, 0, 30, 1000000, 1);
  QVSfxFadeOn(9, 0x5000, owner, 20.0f, 1.0f, 0, 30, 1000000, 1);
  m_move.Init(owner, m_target, QVMove::INWATER, 0.5f, 0.4f, 0.01f, 0.95f, 0.25f, 0.05f, -0.03f, 0.0f);
  m_ad = QVNow() + 1024;
  m_state = 0;
  m_colligroups = 0x2004013;
}

// Clearing the parent's reference is what lets the General leave its fire lunges for the second
// missile. The brick is flagged for deletion rather than destroyed, as the callers are still
// running in its act.
void QVGeneralsMissileAct::End() {
  if (QVGeneralAct *g = m_parent) g->m_firemissile = nullptr;
  if (VKBrick *owner = GetOwner()) owner->SetFlag(VKF_DELETE);
}

void QVGeneralsMissileAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || !vkpGame || (owner->m_nFlags & VKF_DELETE)) return;
  QVToward(m_move.Acceleration, 0.02f, 0.25f);
  m_move.UpdatePosition(owner);
  if (VKBrick *t = m_target) m_move.UpdateTarget(t);
  // State 0 flies straight ahead, clear of the launcher, and homing starts at 40 percent of the
  // top speed.
  if (m_state == 0)
    m_move.TurnAhead();
  else
    m_move.TurnToTarget();
  m_move.Thrust();
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  if (m_state == 0 && m_move.Velocity >= 0.4f * m_move.MaxVelocity) m_state = 1;
  VKBrick *body = owner->GetFirstChild();
  // With the groups OnActivate sets, 0x2004013, the mask leaves just 0x1 for this search. A hit
  // here ends the missile with five explosions; body contacts go through OnAutoCollision and make
  // two.
  if (body && vkpGame->CheckColliAttacking(body, m_colligroups & 0x1C01, VKCOLI_SEARCH, 14)) {
    for (int p = 0; p < 5; p++) QVExplosionManager(p, owner, 3, 0);
    QVLocalSfxOn(2, owner, 400.0f, 1.0f);
    End();
  }
}

void QVGeneralsMissileAct::OnAutoCollision(VKColiInfo *ci, int) {
  VKBrick *owner = GetOwner();
  // (one end per missile: a second contact of the same pass finds it gone)
  if (!ci || !owner || (owner->m_nFlags & VKF_DELETE)) return;
  QVExplosionManager(0, owner, 3, 0);
  QVExplosionManager(4, owner, 3, 0);
  QVLocalSfxOn(2, owner, 400.0f, 1.0f);
  const int32_t g = ci->sensor.prim ? (int32_t)ci->sensor.prim->m_SensorGroup : 0;
  // The player takes 4 damage, is stopped and is pushed along the missile's path. Whatever was
  // hit, the missile ends.
  if (g & kPlayerBody) {
    TRSendDamage(trZuvo, 4.0f);
    TRSendPlayer(TRMSG_STOP);
    TRSendVector(trZuvo, TRMSG_PUSH, m_move.VZ * 3.0f);
  } else if (g & 0x4000) {
    // (no death test: the next wound through Hurt ends it)
    if (QVGeneralAct *gen = m_parent) gen->m_hp -= 1.0f;
  }
  End();
}

// --- the icicle -----------------------------------------------------------------------------

QVGeneralisIcicleAct::~QVGeneralisIcicleAct() = default;
VKActFactory *QVGeneralisIcicleAct::GetActFactory() { return &QVGeneralisIcicleActFactoryInstance; }
VKActFactory *QVGeneralisIcicleAct::Factory() { return &QVGeneralisIcicleActFactoryInstance; }

// The delete flag doubles as the guard against a second contact in the same pass, so one icicle
// deals its 3 damage once, to whichever brick it met first.
void QVGeneralisIcicleAct::OnAutoCollision(VKColiInfo *ci, int) {
  VKBrick *owner = GetOwner();
  if (!ci || !owner || (owner->m_nFlags & VKF_DELETE)) return;
  TRSendDamage(ci->sensor.brick, 3.0f);
  QVExplosionManager(0, owner, 3, 0);
  owner->SetFlag(VKF_DELETE);
}
