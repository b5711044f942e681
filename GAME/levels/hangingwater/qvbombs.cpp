// The mid-general, the bomb containers and their generator, and the bombs.
#include "GAME/levels/hangingwater/qvbombs.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/fx/qvexplosion.h"
#include "GAME/fx/qvglow.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

QVMidGeneralActFactory QVMidGeneralActFactoryInstance("QVMidGeneralAct", VKSkeletonModel::Factory);
QVMidGeneralBombContainerGeneratorActFactory QVMidGeneralBombContainerGeneratorActFactoryInstance(
    "QVMidGeneralBombContainerGeneratorAct", VKBrick::Factory);
QVMidGeneralBombContainerActFactory QVMidGeneralBombContainerActFactoryInstance("QVMidGeneralBombContainerAct",
                                                                                VKBrick::Factory);
QVGeneralsBombActFactory QVGeneralsBombActFactoryInstance("QVGeneralsBombAct", VKBrick::Factory);

// The same field list macro is expanded for registration here and again in the constructors of the
// act and its props. A field added to the list therefore reaches all of them, and template and act
// start from the same defaults.
VK_REGISTER_FIELDS(QVMidGeneralAct, QV_MIDGENERAL_FIELDS)
VK_REGISTER_FIELDS(QVMidGeneralBombContainerGeneratorAct, QV_CONTAINERGEN_FIELDS)
VK_REGISTER_FIELDS(QVGeneralsBombAct, QV_BOMB_FIELDS)

namespace {

// Frame ranges of the skeleton animation. Frames 32 to 34 lie between the swim loop and the lunge
// and are never played by either range; Animate hands them over as the heading and pitch keys.
enum : int32_t { SWIM_FIRST = 1, SWIM_END = 31, LUNGE_FIRST = 35, LUNGE_END = 67 };
enum : int32_t { KEY_HEADING = 34, KEY_PITCHUP = 32, KEY_PITCHDOWN = 33 };
// Bits tested against m_SensorGroup of a touched primitive. A primitive may carry several, so test
// with & and not with equality.
constexpr int32_t kPlayerBody = 0x200, kBomb = 0x4000, kContainer = 0x80000;

// A brick flagged for deletion still exists for the moment, so a null test alone would let the
// general go on chasing a target that is about to go.
bool Vanishing(VKBrick *b) { return !b || (b->m_nFlags & VKF_DELETE); }

QVGeneralsBombAct *BombOf(VKBrick *b) {
  return TRFirstActAs<QVGeneralsBombAct>(b, QVGeneralsBombActFactoryInstance.m_nType);
}

QVMidGeneralBombContainerAct *ContainerOf(VKBrick *b) {
  return TRFirstActAs<QVMidGeneralBombContainerAct>(b, QVMidGeneralBombContainerActFactoryInstance.m_nType);
}

// The flare explosion k at a brick, its ray colour tinted and its aim scale
// multiplied.
void Flare(int k, VKBrick *at, float r, float g, float b, float aim) {
  VKBrick *f = QVExplosion::Explode(k, at);
  if (!f || !f->IsDerivedFrom(QVFlareFactoryInstance.m_nType)) return;
  auto *q = static_cast<QVFlare *>(f);
  q->m_raycolor = VKVect{r, g, b, 0.0f};
  q->m_aimscale = q->m_aimscale * aim;
  q->UpdateColors();
}

}  // namespace

// --- the mid-general ------------------------------------------------------------------------

QVMidGeneralAct::QVMidGeneralAct() { QV_MIDGENERAL_FIELDS(VK_FIELD_DEFAULT) }
QVMidGeneralActProps::QVMidGeneralActProps() { QV_MIDGENERAL_FIELDS(VK_FIELD_DEFAULT) }
QVMidGeneralAct::~QVMidGeneralAct() = default;
VKActFactory *QVMidGeneralAct::GetActFactory() { return &QVMidGeneralActFactoryInstance; }
VKActFactory *QVMidGeneralAct::Factory() { return &QVMidGeneralActFactoryInstance; }

void QVMidGeneralAct::OnRestore(int arg) {
  if (arg == 0) m_hp = 10.0f;
}

VKBrick *QVMidGeneralAct::Player() const { return TRBrickOf(m_targetid); }

void QVMidGeneralAct::SetSwim() {
  m_anim = QVAnim{(float)SWIM_FIRST, (float)SWIM_END, (float)SWIM_FIRST, 1.0f, 4.0f, QVAnim::LOOP};
}

// The swim animation has to be set before the pose is applied, because QVSkinPose reads m_anim.
// The first target is the centre brick, which WAIT steers by until the player comes near.
// BeginSkel is paired with EndSkel in OnDeactivate, and a refused skin leaves before it.
void QVMidGeneralAct::OnActivate() {
  VKSkeletonModel *m = QVSkinOrRefuse(this);
  if (!m) return;
  m_target = TRBrickOf(m_centerid);
  m->SetMessageHandler(QVMidGeneralActMessageHandler);
  m->BeginSkel();
  SetSwim();
  QVSkinPose(m, m_anim);
  m_move.Init(m, m_target, QVMove::INWATER, 0.6f, 0.1f, 0.02f, 0.92f, 0.8f, 0.08f, -0.03f, 0.0f);
  m_hp = 10.0f;
  m_chargead = m_ad = QVNow();
  m_charge = 0;
  TRSetState(this, m_state, WAIT, "m_state");
}

void QVMidGeneralAct::OnDeactivate() {
  if (VKSkeletonModel *m = QVSkinOf(this)) m->EndSkel();
}

int QVMidGeneralAct::Animate() {
  VKSkeletonModel *m = QVSkinOf(this);
  return m ? QVSkinAnimate(m, m_move, m_anim, KEY_HEADING, KEY_PITCHUP, KEY_PITCHDOWN) : 0;
}

// Answer to a charge that strikes the general: the charger loses 1, is stopped and has its
// velocity reversed, with w kept. The general's m_hp is not touched here. Other messages return
// -1.
int32_t QVMidGeneralActMessageHandler(VKBrick *, int32_t code, float *) {
  if (code != TRMSG_CHRG) return -1;
  TRSendDamage(trZuvo, 1.0f);
  TRSendPlayer(TRMSG_STOP);
  if (trZuvoAct) trZuvoAct->m_v = VKVect{-trZuvoAct->m_v.x, -trZuvoAct->m_v.y, -trZuvoAct->m_v.z, trZuvoAct->m_v.w};
  return TRCHRG_STILL;
}

// A bomb's Explosion passes 1, so with 10 points the general goes to 8, 6, 4, 2 and is dying at
// the fifth blast. The test against DYING keeps later blasts from restarting the death timer, for
// which m_ad is reused from here on.
void QVMidGeneralAct::Hurt(float damage) {
  m_hp -= damage;
  QVLocalSfxOn(3, GetOwner(), 1000.0f, 1.0f);
  // A hit costs twice the damage passed.
  m_hp -= damage;
  TRTrace("QVMidGeneralAct %d hurt, hp %g", (int)GetID(), (double)m_hp);
  if (m_hp <= 0.0f && m_state != DYING) {
    QVLocalSfxOn(14, GetOwner(), 1000.0f, 1.0f);
    m_ad = QVNow() + 120;
    TRSetState(this, m_state, DYING, "m_state");
  }
}

// Picks a bomb to push. Primed bombs are skipped, as are those whose pulse has reached 0.1, since
// they are close to going off. A bomb must also lie within 80 of the centre (6400 is 80 squared),
// or of the general if there is no centre brick. Returns null when none fits, and exclude may be
// null.
VKBrick *QVMidGeneralAct::FindBomb(VKBrick *exclude) {
  VKBrick *chain = TRBrickOf(m_bombchainid);
  if (!chain) return nullptr;
  VKBrick *centre = TRBrickOf(m_centerid);
  const VKVect c = centre ? TRLocalPos(centre) : m_move.P0;
  VKBrick *best = nullptr;
  float score = 1000000.0f;
  for (VKBrick *b = chain->GetFirstChild(); b; b = b->GetNext()) {
    QVGeneralsBombAct *a = BombOf(b);
    if (!a || a->m_primed || !(a->m_pulse < 0.1f) || b == exclude) continue;
    const VKVect p = TRLocalPos(b);
    VKVect d = c - p;
    d.w = 0.0f;
    if (!(d.GetLength2() < 6400.0f)) continue;
    VKVect e = m_move.P0 - p;
    e.w = 0.0f;
    // The score is the squared distance plus a random part, so the nearest bomb is favoured but
    // not certain. Bombs 10 and 15 away start at 100 and 225, a gap the random part can turn
    // round.
    const float s = e.GetLength2() + TRRandFrac() * 400.0f;
    if (s < score) {
      score = s;
      best = b;
    }
  }
  return best;
}

// An index of -1 means that no container is active. The range test protects the array access, and
// the slot itself can be null, so the caller tests the result.
VKBrick *QVMidGeneralAct::FindContainer() {
  auto *gen = TRFirstActAs<QVMidGeneralBombContainerGeneratorAct>(
      TRBrickOf(m_containergenid), QVMidGeneralBombContainerGeneratorActFactoryInstance.m_nType);
  if (!gen || gen->m_activecontainer < 0 || gen->m_activecontainer > 2) return nullptr;
  return gen->m_containers[gen->m_activecontainer];
}

void QVMidGeneralAct::OnAutoCollision(VKColiInfo *ci, int) {
  // Contact hurts the player only while m_charge is set. It is cleared below, so one charge cannot
  // deal its 3 damage again on the following frames of the same contact.
  if (!ci || !m_charge || !ci->sensor.prim || !((int32_t)ci->sensor.prim->m_SensorGroup & kPlayerBody)) return;
  TRSendVector(trZuvo, TRMSG_PUSH, m_move.VZ);
  TRSendDamage(trZuvo, 3.0f);
  m_charge = 0;
  m_move.VN = ci->sensor.cnorm;
  m_move.VN.w = 0.0f;
  m_move.Velocity *= 0.8f;
  // Bringing the time forward to now drops what is left of the 50 ticks, and the lunge may end as
  // soon as its animation does.
  m_chargead = QVNow();
}

// Starts the lunge for three different states. The next state is the current one plus one, so in
// the state enum APPROACH, TOCONTAINER and LINEUP must each be followed directly by LUNGE,
// RAMCONTAINER and PUSHBOMB. m_chargead now holds the earliest normal end of the lunge, 50 ticks
// ahead.
void QVMidGeneralAct::LungeSetup() {
  m_chargead = QVNow() + 50;
  m_anim = QVAnim{(float)LUNGE_FIRST, (float)LUNGE_END, (float)LUNGE_FIRST, 0.8f, 1.0f, QVAnim::ONCE};
  TRSetState(this, m_state, m_state + 1, "m_state");
}

void QVMidGeneralAct::LungeAccel() {
  QVLungeThrust(m_move, m_anim, m_charge, !(m_anim.Frame < 53.15f), 4, GetOwner(), 0.03f, 67.0f);
}

void QVMidGeneralAct::Finish() {
  VKBrick *owner = GetOwner();
  m_move.Accel();
  m_move.SpinUp();
  m_move.Go(owner);
  QVScaleTwice(owner);
}

// For a target that has vanished or is no longer of use. The callers leave their state right after
// this, so the brick is moved here; otherwise the general would stand still for a frame.
void QVMidGeneralAct::BackToPlayer() {
  VKBrick *owner = GetOwner();
  m_target = Player();
  TRSetState(this, m_state, APPROACH, "m_state");
  m_move.Accel();
  m_move.Go(owner);
  QVScaleTwice(owner);
}

// Chooses what follows a lunge: first a bomb, then the active container if the caller allows it,
// else the player. Only LUNGE allows the container, so a ram or a push is not followed directly by
// another ram. On the way back to the player, m_chargead becomes a pause of 50 ticks before the
// next lunge.
void QVMidGeneralAct::AfterLunge(VKBrick *exclude, bool container) {
  SetSwim();
  m_charge = 0;
  if (VKBrick *b = FindBomb(exclude)) {
    m_aimdist = 20.0f;
    m_target = b;
    TRSetState(this, m_state, BEHINDBOMB, "m_state");
    return;
  }
  if (container)
    if (VKBrick *c = FindContainer()) {
      m_target = c;
      TRSetState(this, m_state, TOCONTAINER, "m_state");
      return;
    }
  // (state 2 keeps its target, the player; the others take it back)
  if (!container) m_target = Player();
  m_chargead = QVNow() + 50;
  TRSetState(this, m_state, APPROACH, "m_state");
}

// Sends the charge message with direction times speed as its vector and the general as the
// charging brick. The bomb's handler compares that brick with the player to decide at whom the
// bomb flies.
void QVMidGeneralAct::Charge(VKBrick *hit) {
  if (!hit) return;
  float w[TRCHRG_WORDS] = {};
  const VKVect v = m_move.VN * m_move.Velocity;
  w[TRCHRG_VECTOR] = v.x;
  w[TRCHRG_VECTOR + 1] = v.y;
  w[TRCHRG_VECTOR + 2] = v.z;
  VKArgSetObj(w[TRCHRG_PLAYER], GetOwner());
  hit->Message(TRMSG_CHRG, w);
}

// One frame of steering to a spot behind the bomb as seen from the player. The target must be
// checked by the caller, as it is used here without a test. False means that the bomb was given up
// and the state is already APPROACH, so the caller must not set another state or go on with the
// old bomb.
bool QVMidGeneralAct::Herd(float rate, float k) {
  VKBrick *owner = GetOwner();
  VKBrick *bomb = m_target;
  VKBrick *player = Player();
  const float c = m_move.TargetDirVZCos + 1.0f;
  // Eases the acceleration 5% per frame towards a value that grows with how well the general faces
  // its goal. With rate 0.02 and k 0.7, facing it gives c = 2 and 0.02 * 1.4 * 1.4 = 0.0392;
  // facing away gives 0.
  m_move.Acceleration += (rate * (c * k) * (c * k) - m_move.Acceleration) * 0.05f;
  const VKVect bp = TRLocalPos(bomb);
  // The spot lies on the line from the player through the bomb, m_aimdist beyond it. With the
  // player at x = 0, the bomb at x = 30 and a distance of 20, the general heads for x = 50.
  const VKVect q = bp + TRUnitW0(bp - (player ? TRLocalPos(player) : bp)) * m_aimdist;
  m_move.UpdateTarget(q);
  m_move.UpdatePosition(owner);
  m_move.UpdateTargetDir();
  m_move.Thrust();
  m_move.AvoidTurnToTarget(0.04f, 3.0f);
  Finish();
  Animate();
  // Bumping into something on the way gives up this bomb for another one, with the current bomb
  // excluded from the search. The aim distance starts again at 20, since LINEUP may have shortened
  // it.
  if (m_move.CheckBackground(owner, 0x2004001, nullptr, 1)) {
    m_target = FindBomb(m_target);
    if (!m_target) {
      m_target = player;
      TRSetState(this, m_state, APPROACH, "m_state");
      return false;
    }
    m_aimdist = 20.0f;
  }
  return true;
}

void QVMidGeneralAct::Execute() {
  VKSkeletonModel *owner = QVSkinOf(this);
  if (!owner) return;
  const uint32_t now = QVNow();
  VKColiSide side;
  switch (m_state) {
    case WAIT: {
      m_move.UpdatePosition(owner);
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdateTargetDir();
      m_move.TurnToTarget();
      m_move.Thrust();
      Finish();
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      VKBrick *player = Player();
      // The distance is squared, so the general notices the player at about 36 units.
      if (player && (TRWorldPos(player) - TRWorldPos(owner)).GetLength2() <= 1300.0f && now >= m_ad) {
        m_target = player;
        TRSetState(this, m_state, APPROACH, "m_state");
      }
      break;
    }
    case APPROACH: {
      const float c = m_move.TargetDirVZCos - 0.3f;
      // The acceleration eases by an eighth per frame towards 0.08 * c * c. A facing cosine of 1
      // gives 0.0392, 0.3 gives 0, and -1 gives 0.1352, so the general speeds up most when the
      // target is behind it.
      m_move.Acceleration += (0.08f * c * c - m_move.Acceleration) * 0.125f;
      m_move.UpdatePosition(owner);
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdateTargetDir();
      m_move.Thrust();
      m_move.AvoidTurnToTarget(0.04f, 3.0f);
      Finish();
      if (m_move.CheckBackground(owner, 0x2004011, &side, 1)) {
        const VKVect n = side.cnorm;
        // Mirrors the direction at the surface: VN (1, -1, 0) on a normal (0, 1, 0) becomes (1, 1,
        // 0).
        m_move.VN = m_move.VN - n * (2.0f * (m_move.VN * n));
        m_move.VN.w = 0.0f;
      }
      m_anim.Speed = m_move.Velocity * m_anim.SpeedRate;
      Animate();
      if (now >= m_chargead && m_move.CheckTargetDirDist(25.0f, 5.0f, 0.9f)) {
        m_charge = 0;
        LungeSetup();
      }
      break;
    }
    case LUNGE: {
      LungeAccel();
      if (VKBrick *t = m_target) m_move.UpdateTarget(t);
      m_move.UpdatePosition(owner);
      m_move.UpdateTargetDir();
      if (m_move.TargetDirVZCos > 0.9f) m_move.TurnToTarget();
      m_move.Thrust();
      m_move.TurnToTarget();
      Finish();
      bool ended;
      // A hit ends the lunge at once, without advancing the animation in this frame. Without a hit
      // the animation must have run out and the 50 ticks must have passed.
      if (m_move.CheckBackground(owner, 0x2004001, &side, 0)) {
        m_move.VN = side.cnorm;
        m_move.VN.w = 0.0f;
        m_move.Velocity *= 1.1f;
        m_chargead = now;
        m_charge = 0;
        ended = true;
      } else {
        ended = Animate() && now >= m_chargead;
      }
      if (ended) AfterLunge(nullptr, true);
      break;
    }
    case TOCONTAINER: {
      const float c = m_move.TargetDirVZCos - 0.3f;
      m_move.Acceleration += (0.08f * c * c - m_move.Acceleration) * 0.125f;
      if (Vanishing(m_target)) {
        BackToPlayer();
        break;
      }
      m_move.UpdateTarget(m_target);
      m_move.UpdatePosition(owner);
      m_move.UpdateTargetDir();
      m_move.Thrust();
      m_move.AvoidTurnToTarget(0.04f, 3.0f);
      Finish();
      if (m_move.CheckBackground(owner, 0x2004001, &side, 1)) {
        m_move.VN = side.cnorm;
        m_move.VN.w = 0.0f;
        m_move.Velocity *= 1.1f;
      }
      Animate();
      if (m_move.CheckTargetDist(20.0f)) LungeSetup();
      break;
    }
    case RAMCONTAINER: {
      if (Vanishing(m_target)) {
        BackToPlayer();
        break;
      }
      LungeAccel();
      m_move.UpdatePosition(owner);
      m_move.UpdateTarget(m_target);
      m_move.UpdateTargetDir();
      if (m_move.TargetDirVZCos > 0.9f) m_move.TurnToTarget();
      m_move.Thrust();
      Finish();
      bool ended;
      // CheckBackground has to come first, as it fills side for the tests after it. The mask is
      // that of LUNGE plus the kContainer bit. Contact with anything else, or without a charge,
      // does not end the ram.
      if (m_move.CheckBackground(owner, 0x2084001, &side, 0) && m_charge && side.prim &&
          ((int32_t)side.prim->m_SensorGroup & kContainer)) {
        m_move.VN = side.cnorm;
        m_move.VN.w = 0.0f;
        m_move.Velocity *= 1.3f;
        m_chargead = now;
        m_charge = 0;
        Charge(side.brick);
        m_target = Player();
        ended = true;
      } else {
        ended = Animate() && now >= m_chargead;
      }
      if (ended) AfterLunge(nullptr, false);
      break;
    }
    case BEHINDBOMB: {
      QVGeneralsBombAct *bomb = Vanishing(m_target) ? nullptr : BombOf(m_target);
      if (!bomb || bomb->m_primed) {
        BackToPlayer();
        break;
      }
      if (Herd(0.02f, 0.7f) && m_move.CheckTargetDist(4.0f)) TRSetState(this, m_state, LINEUP, "m_state");
      break;
    }
    case LINEUP: {
      if (Vanishing(m_target)) {
        BackToPlayer();
        break;
      }
      VKBrick *player = Player();
      const VKVect bp = TRLocalPos(m_target);
      // Both directions are taken before Herd, which moves the general and may replace m_target by
      // another bomb.
      const VKVect n = TRUnitW0(bp - (player ? TRLocalPos(player) : bp));
      const VKVect u = TRUnitW0(m_move.P0 - bp);
      if (!Herd(0.008f, 0.5f)) break;
      // Each time the spot is reached it is drawn closer to the bomb: 20, 18, 16.2 and so on.
      if (m_move.CheckTargetDist(4.0f)) m_aimdist *= 0.9f;
      // The first factor is near 1 when the general is right behind the bomb as seen from the
      // player, the second when it faces along the line towards the player. A product of 0.99
      // allows very little error in either.
      if ((n * u) * -(n * m_move.VZ) >= 0.99f) LungeSetup();
      break;
    }
    case PUSHBOMB: {
      if (Vanishing(m_target)) {
        m_target = Player();
        m_charge = 0;
        BackToPlayer();
        break;
      }
      LungeAccel();
      m_move.UpdateTarget(m_target);
      m_move.UpdatePosition(owner);
      m_move.UpdateTargetDir();
      m_move.TurnToTarget();
      m_move.Thrust();
      Finish();
      if (m_move.CheckBackground(owner, 0x2084001, &side, 0)) {
        // The charge goes out before VN is replaced by the surface normal, so the bomb receives
        // the direction of the lunge and not that of the rebound. Clearing m_charge below limits
        // this to one push per charge.
        if (m_charge && side.prim && ((int32_t)side.prim->m_SensorGroup & kBomb)) Charge(side.brick);
        m_move.VN = side.cnorm;
        m_move.VN.w = 0.0f;
        m_move.Velocity *= 1.3f;
        m_move.Acceleration = 0.0f;
        m_chargead = now;
        m_charge = 0;
      }
      // The bomb just pushed is excluded, so the general turns to a different one.
      if (Animate() && now >= m_chargead) AfterLunge(m_target, false);
      break;
    }
    case DYING:
      QVDyingStep(m_move, owner, now);
      QVDeathMovie(m_ad, now, 14, owner, m_movieid);
      break;
    default:
      break;
  }
}

// --- the container generator ----------------------------------------------------------------

QVMidGeneralBombContainerGeneratorAct::QVMidGeneralBombContainerGeneratorAct() {
  QV_CONTAINERGEN_FIELDS(VK_FIELD_DEFAULT)
}
QVMidGeneralBombContainerGeneratorActProps::QVMidGeneralBombContainerGeneratorActProps() {
  QV_CONTAINERGEN_FIELDS(VK_FIELD_DEFAULT)
}
QVMidGeneralBombContainerGeneratorAct::~QVMidGeneralBombContainerGeneratorAct() = default;
VKActFactory *QVMidGeneralBombContainerGeneratorAct::GetActFactory() {
  return &QVMidGeneralBombContainerGeneratorActFactoryInstance;
}
VKActFactory *QVMidGeneralBombContainerGeneratorAct::Factory() {
  return &QVMidGeneralBombContainerGeneratorActFactoryInstance;
}

void QVMidGeneralBombContainerGeneratorAct::OnActivate() {
  for (auto &c : m_containers) c = nullptr;
  m_containernum = 0;
  m_generateindex = 0;
  m_activecontainer = -1;
  const uint32_t now = QVNow();
  m_activecontainerad = now;
  m_ad = now + 1;
  m_state = 0;
}

int32_t QVMidGeneralBombContainerGeneratorAct::CountBombs() {
  VKBrick *chain = TRBrickOf(m_bombchainid);
  return chain ? chain->GetNumChildren() : 0;
}

// Two separate timers: one wakes a waiting container while none is active, the other adds
// containers up to three. m_containernum and m_activecontainer are also written by the container's
// Die, which frees the slot.
void QVMidGeneralBombContainerGeneratorAct::Execute() {
  const uint32_t now = QVNow();
  if (m_activecontainer < 0 && now >= m_activecontainerad) ActivateOne(now);
  if (m_state == 0 && m_containernum < 3 && now >= m_ad) CreateOne(now);
}

// The timer is restarted first, so a failed attempt is repeated after 32 to 95 ticks and not in
// each frame. With four or more bombs left in the chain nothing is woken.
void QVMidGeneralBombContainerGeneratorAct::ActivateOne(uint32_t now) {
  m_activecontainerad = now + 32 + (uint32_t)VKNextRandom() % 64;
  if (CountBombs() >= 4) return;
  // k is how many ready containers to step over, the last one met being the choice. If k is larger
  // than the number of ready ones, the last ready one is still taken. A container is ready once
  // its m_ad, 768 ticks after its activation, has passed.
  int32_t k = 1 + (int32_t)((uint32_t)VKNextRandom() % (uint32_t)(m_containernum + 1));
  int32_t choice = -1;
  for (int32_t i = 0; i < 2 && k > 0; i++) {
    QVMidGeneralBombContainerAct *c = ContainerOf(m_containers[i]);
    if (c && c->m_ad <= now) {
      choice = i;
      k--;
    }
  }
  if (choice < 0) return;
  ContainerOf(m_containers[choice])->m_state = 1;
  m_activecontainer = choice;
  QVSfxOn(9, 0x5000, GetOwner(), 400.0f, 1.0f);
}

// Makes a container from the owner's children, whose order matters: the container's model first,
// then the path, then the bomb's model. The next attempt is timed 352 to 1055 ticks ahead before
// anything is checked, so a failure also waits.
void QVMidGeneralBombContainerGeneratorAct::CreateOne(uint32_t now) {
  m_ad = now + 352 + (uint32_t)VKNextRandom() % 704;
  VKBrick *owner = GetOwner();
  VKBrick *proto = owner ? owner->GetFirstChild() : nullptr;
  VKBrick *pathBrick = proto ? proto->GetNext() : nullptr;
  VKBrick *bomb = pathBrick ? pathBrick->GetNext() : nullptr;
  VKBrick *chain = TRBrickOf(m_containerchainid);
  VKPath *path = pathBrick && pathBrick->IsDerivedFrom(VKPathFactoryInstance.m_nType)
                     ? static_cast<VKPath *>(pathBrick)
                     : nullptr;
  const int32_t pairs = path ? path->m_Points.m_nCount / 2 : 0;
  // Without the pieces, or a path without a pair of points: none made.
  if (!proto || !bomb || !chain || !proto->GetProps() || pairs < 1) return;
  VKBrick *b = chain->Clone(proto->GetProps(), 1, VKCREATE_OWNPRIMS);
  if (!b) return;
  b->SetFlag(VKF_AUTOCOLLI);
  b->Activate();
  b->ClrFlag(VKF_HIDDEN);
  // Each pair of path points gives a start and a point to face, and the pairs are used in turn.
  // With 6 points the pairs are 0-1, 2-3, 4-5 and then 0-1 again.
  const int32_t i = m_generateindex % pairs;
  const VKVect p0 = path->m_Points.m_pArray[2 * i], p1 = path->m_Points.m_pArray[2 * i + 1];
  VKMatrix &M = b->mtx.m_Value;
  M.vz = TRUnitW0(p1 - p0);
  M.BuildFromZY();
  // The axes were rebuilt from a unit direction, so the model's scale has to be put back on them.
  const float s = proto->mtx.m_Value.GetScaleX();
  M.vx *= s;
  M.vy *= s;
  M.vz *= s;
  M.t = VKVect{p0.x, p0.y, p0.z, M.t.w};
  b->InvalidatePos(0);
  QVMidGeneralBombContainerAct *c = ContainerOf(b);
  // The act is activated only after the brick has been placed, because its OnActivate derives the
  // end height from the position.
  if (c) c->Activate(0);
  if (VKBrick *k = b->GetFirstChild()) {
    k->Activate();
    k->ClrFlag(VKF_HIDDEN);
    if (vkpGame && vkpGame->m_pRoot) k->Link(vkpGame->m_pRoot);
  }
  // Finds the first free slot. If the first two are taken the result is 2, which is free because
  // Execute calls this only with fewer than three containers.
  int32_t slot = 0;
  while (slot < 2 && m_containers[slot]) slot++;
  if (c) {
    c->m_parent = this;
    c->m_parentindex = slot;
    c->m_bomb = bomb;
  }
  m_containers[slot] = b;
  m_generateindex += 1;
  m_containernum += 1;
  QVSfxOn(10, 0x8000, owner, 800.0f, 1.0f);
}

// --- the container --------------------------------------------------------------------------

QVMidGeneralBombContainerAct::~QVMidGeneralBombContainerAct() = default;
VKActFactory *QVMidGeneralBombContainerAct::GetActFactory() { return &QVMidGeneralBombContainerActFactoryInstance; }
VKActFactory *QVMidGeneralBombContainerAct::Factory() { return &QVMidGeneralBombContainerActFactoryInstance; }

void QVMidGeneralBombContainerAct::OnActivate() {
  VKBrick *owner = GetOwner();
  // The container ends by itself once it has sunk 92 below its starting height.
  m_endy = TRLocalPos(owner).y - 92.0f;
  owner->SetMessageHandler(QVMidGeneralBombContainerActMessageHandler);
  m_move.Init(owner, nullptr, QVMove::INWATER, 0.0f, 0.0f, 0.02f, 0.995f, 0.995f, 0.0f, -0.0002f, 0.2f);
  m_move.VN.Normalize();
  m_move.VN.w = 0.0f;
  m_move.VZ.Normalize();
  m_move.VZ.w = 0.0f;
  m_move.ActualGravity = m_move.Gravity;
  m_ad = QVNow() + 768;
  m_state = 0;
}

void QVMidGeneralBombContainerAct::Drift() {
  VKBrick *owner = GetOwner();
  m_move.UpdatePosition(owner);
  m_move.TurnAhead();
  m_move.Accel();
  VKMatrix &M = owner->mtx.m_Value;
  M.TransR(m_move.VN * m_move.Velocity);
  const float s = M.GetScaleX();
  // (a flattened container keeps its axes)
  if (s != 0.0f) {
    // Brings the scale 0.5% of the way to 1 in each frame, by one factor for the three axes so
    // that the proportions stay. A scale of 0.5 becomes 0.5025, a factor of 1.005.
    const float f = (s + (1.0f - s) * 0.005f) / s;
    M.vx *= f;
    M.vy *= f;
    M.vz *= f;
  }
  owner->InvalidatePos(0);
}

// State 0 waits, 1 is the generator's request to become active, and 2 is active. The request is
// handled once: the glow's minimum is raised to its maximum, the following acts are started, and
// from then on the minimum is drawn back to the template's values. The glow must be the act
// directly after this one, or it is left out.
void QVMidGeneralBombContainerAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || (owner->m_nFlags & VKF_DELETE) || (m_nFlags & VKF_DELETE)) return;
  VKAct *next = GetNext();
  QVColorize *glow =
      next && next->IsDerivedFrom(QVColorizeFactoryInstance.m_nType) ? static_cast<QVColorize *>(next) : nullptr;
  if (m_state == 1) {
    if (glow) {
      glow->m_redmin = (float)glow->m_redmax;
      glow->m_greenmin = (float)glow->m_greenmax;
      glow->m_bluemin = (float)glow->m_bluemax;
    }
    if (next) {
      next->Activate(0);
      if (VKAct *after = next->GetNext()) after->Activate(0);
    }
    m_state = 2;
  }
  Drift();
  if (m_state == 2 && glow) {
    const auto &t = VKTemplateOf<QVColorizeProps>(glow, QVColorizeFactoryInstance);
    QVToward(glow->m_redmin.m_Value, t.m_redmin, 0.0625f);
    QVToward(glow->m_greenmin.m_Value, t.m_greenmin, 0.0625f);
    QVToward(glow->m_bluemin.m_Value, t.m_bluemin, 0.0625f);
  }
  if (TRLocalPos(owner).y <= m_endy) Die();
}

void QVMidGeneralBombContainerAct::Explode() {
  for (int p : {0, 0, 1, 5, 5, 11}) QVExplosionManager(p, GetOwner(), 3, 0);
}

// Also used when the container breaks, not just when it reaches its end height. An active one
// makes the generator wait 1408 ticks before waking another; a waiting one lets it try at once.
// The slot and the count are released together, as CreateOne relies on their agreeing.
void QVMidGeneralBombContainerAct::Die() {
  VKBrick *owner = GetOwner();
  const uint32_t now = QVNow();
  Explode();
  if (QVMidGeneralBombContainerGeneratorAct *gen = m_parent) {
    if (m_state != 0) {
      gen->m_activecontainer = -1;
      gen->m_activecontainerad = now + 1408;
    } else {
      gen->m_activecontainerad = now;
    }
    gen->m_containernum -= 1;
    if (m_parentindex >= 0 && m_parentindex < 3) gen->m_containers[m_parentindex] = nullptr;
  }
  if (VKBrick *k = owner->GetFirstChild()) {
    k->Activate();
    k->ClrFlag(VKF_HIDDEN);
    if (vkpGame && vkpGame->m_pRoot) k->Link(vkpGame->m_pRoot);
    if (VKAct *a = k->GetFirstAct()) a->Activate(0);
  }
  SetFlag(VKF_DELETE);
  owner->SetFlag(VKF_DELETE);
}

void QVMidGeneralBombContainerAct::GenerateBombs() {
  QVMidGeneralBombContainerGeneratorAct *gen = m_parent;
  VKBrick *chain = gen ? TRBrickOf(gen->m_bombchainid) : nullptr;
  VKBrick *proto = m_bomb;
  VKBrickProps *t = proto ? proto->GetProps() : nullptr;
  if (!chain || !t) return;
  const VKVect p = TRWorldPos(GetOwner());
  for (int i = 0; i < 10; i++) {
    VKBrick *b = chain->Clone(t, 1, VKCREATE_OWNPRIMS);
    if (!b) continue;
    b->SetFlag(VKF_AUTOCOLLI);
    b->Activate();
    b->ClrFlag(VKF_HIDDEN);
    VKVect o;
    o.x = TRRandFrac() * 4.0f - 2.0f;
    o.y = TRRandFrac() * 4.0f - 2.0f;
    o.z = TRRandFrac() * 4.0f - 2.0f;
    o.w = 0.0f;
    // A world position is set as a local one, so the chain's brick is expected to have no
    // transform of its own.
    TRSetLocalPos(b, p + o);
    b->InvalidatePos(0);
    for (VKAct *a = b->GetFirstAct(); a; a = a->GetNext()) a->Activate(0);
    if (QVGeneralsBombAct *bomb = BombOf(b)) {
      // Set after the acts are activated, as the bomb's OnActivate initialises m_move and would
      // overwrite it. Bombs fly outwards from the centre, faster the farther out they start: an
      // offset of length 2 gives a speed of 1.
      bomb->m_move.VZ = bomb->m_move.VN = TRUnitW0(o);
      bomb->m_move.Velocity = o.GetLength() * 0.5f;
    }
  }
  TRTrace("QVMidGeneralBombContainerAct %d breaks: 10 bombs", (int)GetID());
}

int32_t QVMidGeneralBombContainerActMessageHandler(VKBrick *brick, int32_t code, float *) {
  if (code != TRMSG_CHRG || !brick || (brick->m_nFlags & VKF_DELETE)) return -1;
  QVMidGeneralBombContainerAct *c = ContainerOf(brick);
  if (!c) return -1;
  QVMidGeneralBombContainerGeneratorAct *gen = c->m_parent;
  // (a container without its generator only sounds)
  if (!gen || c->m_state == 0 || gen->CountBombs() >= 3) {
    QVSfxOn(1, 0x8000, brick, 800.0f, 1.0f);
    return TRCHRG_STILL;
  }
  // The bombs are made before Die, while the container is still in its generator's list and not
  // yet marked for deletion.
  c->GenerateBombs();
  c->Die();
  const VKVect p = TRWorldPos(brick);
  QVSfxAt(8, 0xA000, p, 800.0f, 1.0f);
  QVSfxAt(6, 0xA001, p, 800.0f, 1.0f);
  return TRCHRG_STILL;
}

// --- the bomb -------------------------------------------------------------------------------

QVGeneralsBombAct::QVGeneralsBombAct() { QV_BOMB_FIELDS(VK_FIELD_DEFAULT) }
QVGeneralsBombActProps::QVGeneralsBombActProps() { QV_BOMB_FIELDS(VK_FIELD_DEFAULT) }
QVGeneralsBombAct::~QVGeneralsBombAct() = default;
VKActFactory *QVGeneralsBombAct::GetActFactory() { return &QVGeneralsBombActFactoryInstance; }
VKActFactory *QVGeneralsBombAct::Factory() { return &QVGeneralsBombActFactoryInstance; }

// Falls off with the square of the closeness: 8 at the centre, 2 at a distance of 5, nothing from
// 10 on. Explosion uses the same value as the strength of the push.
float QVGeneralsBombAct::Damage(float d) {
  if (!(d < 10.0f)) return 0.0f;
  const float k = (10.0f - d) / 10.0f;
  return k * k * 8.0f;
}

void QVGeneralsBombAct::OnActivate() {
  VKBrick *owner = GetOwner();
  owner->SetMessageHandler(QVGeneralsBombMessageHandler);
  m_move.Init(owner, owner, QVMove::INWATER, 0.0f, 0.0f, 0.0f, 0.95f, 0.95f, 0.125f, -0.03f, 0.0f);
  m_pulse = 0.0f;
  m_primed = 0;
  m_midgeneral = TRBrickOf(m_midgeneralid);
  QVSfxOn(5, (int)GetID() + 4096, owner, 20.0f, 1.0f, 1);
  const uint32_t now = QVNow();
  // An untouched bomb goes off by itself after 1408 to 1759 ticks. For its first 16 ticks a charge
  // moves it but does not prime it, see m_bornad in the handler.
  m_ad = now + 1408 + (uint32_t)VKNextRandom() % 352;
  m_bornad = now + 16;
  m_state = 0;
}

// Lights the fuse: 88 ticks to the explosion and the pulse at full strength. A second call does
// nothing, so the fuse cannot be extended this way. The sound ids are built from the act's ID,
// which lets this bomb stop its own sound and no other's.
void QVGeneralsBombAct::Prime() {
  if (m_primed) return;
  QVSfxStop((int)GetID() + 4096, 0);
  QVSfxOn(2, (int)GetID() + 8192, GetOwner(), 30.0f, 1.0f, 1);
  m_primed = 1;
  const uint32_t now = QVNow();
  m_ad = now + 88;
  m_primead = now + 1;
  m_pulse = 1.0f;
}

void QVGeneralsBombAct::SetExplode() {
  const uint32_t now = QVNow();
  // A bomb cannot be set off in the tick in which it was primed. Otherwise two touching bombs
  // could prime and explode in one tick, when the second one runs its own Contact.
  if (now >= m_primead) m_ad = now;
}

void QVGeneralsBombAct::Contact() {
  VKBrick *owner = GetOwner();
  VKColiSide side;
  if (!m_move.CheckBackground(owner, 0x2005011, &side, 0)) return;
  const int32_t g = side.prim ? (int32_t)side.prim->m_SensorGroup : 0;
  VKVect n = side.cnorm;
  n.w = 0.0f;
  if (g & 0x1200) {
    if (m_primed) m_ad = QVNow();
    m_move.VN = n;
    m_move.Velocity = side.move.GetLength();
  }
  if (!(g & kBomb)) {
    m_move.VN = n;
    m_move.Velocity *= 1.01f;
    return;
  }
  VKAct *first = side.brick ? side.brick->GetFirstAct() : nullptr;
  // The bomb's act must be the first on its brick for this contact to count; the factory is
  // compared before the cast.
  if (!first || first->GetActFactory() != &QVGeneralsBombActFactoryInstance) return;
  auto *other = static_cast<QVGeneralsBombAct *>(first);
  // A primed bomb primes the other one, and two primed bombs set each other off. Two unprimed
  // bombs only bounce.
  if (!m_primed && other->m_primed) {
    Prime();
  } else if (m_primed && !other->m_primed) {
    other->Prime();
  } else if (m_primed && other->m_primed) {
    SetExplode();
    other->SetExplode();
  }
  m_move.VN = n;
  other->m_move.VN = n * -1.0f;
  // Both leave with the mean speed plus 0.01, in opposite directions: 0.4 and 0.2 become 0.31
  // each.
  const float v = (m_move.Velocity + other->m_move.Velocity) / 2.0f + 0.01f;
  m_move.Velocity = other->m_move.Velocity = v;
  QVSfxOn(7, 0x4000, owner, 300.0f, 1.0f);
}

void QVGeneralsBombAct::Pulse() {
  VKBrick *owner = GetOwner();
  const uint32_t left = m_ad - QVNow();
  // In the last 422 ticks the pulse creeps up by 1% of what is missing to 1. An unprimed bomb
  // passes 0.1 in the eleventh such frame, and FindBomb no longer picks it.
  if ((float)left < 422.4f) m_pulse += (1.0f - m_pulse) * 0.01f;
  const float p2 = m_pulse * m_pulse, p4 = p2 * p2;
  // The eighth power keeps the throbbing slow until late: a pulse of 0.5 adds about 0.004 per
  // frame to the phase, a full one adds 1.
  m_pulsesin += p4 * p4;
  VKMatrix &M = owner->mtx.m_Value;
  // Removes the scale of the last frame, which would otherwise multiply up. The size then stays
  // between 0.8 and 1.2.
  M.Normalize();
  const float s = 1.0f + 0.2f * VKSin((float)m_ad + m_pulsesin);
  M.Scale(s, s, s);
  owner->InvalidatePos(0);
}

void QVGeneralsBombAct::Explosion() {
  VKBrick *owner = GetOwner();
  const uint32_t now = QVNow();
  QVExplosionManager(0, owner, 3, 0);
  QVExplosion::Explode(0, owner);
  QVExplosion::Explode(1, owner);
  const VKVect p = TRWorldPos(owner);
  QVSfxAt(8, 0x3000, p, 400.0f, 1.0f);
  QVSfxAt(6, 0x3002, p, 400.0f, 1.0f);
  TRTrace("QVGeneralsBombAct %d explodes", (int)GetID());
  if (trZuvo) {
    VKVect d = TRWorldPos(trZuvo) - p;
    d.w = 0.0f;
    const float len = d.GetLength();
    if (len < 10.0f) {
      const float k = Damage(len);
      TRSendDamage(trZuvo, k);
      TRSendVector(trZuvo, TRMSG_PUSH, TRUnitW0(d) * k);
      Flare(0, trZuvo, 0.5f, 0.1f, 0.1f, 1.0f);
      Flare(1, trZuvo, 0.8f, 0.0f, 0.0f, 0.5f);
    }
  }
  m_midgeneral = TRBrickOf(m_midgeneralid);
  if (VKBrick *mid = m_midgeneral) {
    VKVect e = TRWorldPos(mid) - p;
    e.w = 0.0f;
    if (e.GetLength() < 10.0f) {
      if (auto *m = TRFirstActAs<QVMidGeneralAct>(mid, QVMidGeneralActFactoryInstance.m_nType)) {
        m->Hurt(1.0f);
        VKVect push = TRUnitW0(e) * 2.0f;
        m->m_move.Push(push);
      }
      Flare(0, mid, 0.8f, 0.1f, 0.1f, 8.0f);
      Flare(1, mid, 1.0f, 0.1f, 0.1f, 2.0f);
    }
    // The chain reaction: the bombs of the chain within 10, in child order.
    const VKVect here = TRLocalPos(owner);
    if (VKBrick *parent = owner->m_pParent)
      for (VKBrick *b = parent->GetFirstChild(); b; b = b->GetNext()) {
        if (b == owner) continue;
        QVGeneralsBombAct *other = BombOf(b);
        if (!other) continue;
        VKVect d = TRLocalPos(b) - here;
        d.w = 0.0f;
        // The fuse is set 4 to 19 ticks ahead, whatever it held before, so neighbours go off one
        // after another and not in the same frame. Siblings share a parent, which makes their
        // local positions comparable.
        if (d.GetLength2() <= 100.0f) other->m_ad = now + 4 + (uint32_t)VKNextRandom() % 16;
      }
  }
  owner->SetFlag(VKF_DELETE);
}

// Contact runs before the time test, so a bomb set off by a touch explodes in the same frame.
void QVGeneralsBombAct::Execute() {
  VKBrick *owner = GetOwner();
  if (!owner || (owner->m_nFlags & VKF_DELETE)) return;
  m_move.Acceleration -= m_move.Acceleration * 0.05f;
  m_move.UpdatePosition(owner);
  m_move.Thrust();
  m_move.Accel();
  m_move.Go(owner);
  Contact();
  Pulse();
  if (QVNow() >= m_ad) Explosion();
}

// A charge on an unprimed bomb throws it and normally primes it; on a primed one it sets it off.
// The bomb flies at the party that did not charge: the general if the player struck, otherwise the
// player.
int32_t QVGeneralsBombMessageHandler(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_CHRG) return -1;
  QVGeneralsBombAct *a = BombOf(brick);
  if (!a) return -1;
  if (a->m_primed) {
    a->SetExplode();
    return 1;
  }
  // The charge vector and the charging brick.
  args = TRPayload(a, code, args, TRCHRG_PLAYER + 1);
  VKBrick *s = args ? static_cast<VKBrick *>(VKArgGetObj(args[TRCHRG_PLAYER], VKBrick::Factory()->m_nType)) : nullptr;
  VKVect v = args ? VKVect{args[0], args[1], args[2], 0.0f} : VKVect{};
  VKBrick *R = s && s == trZuvo ? static_cast<VKBrick *>(a->m_midgeneral) : trZuvo;
  const VKVect bomb = TRWorldPos(brick);
  bool aimed = false;
  if (R && s) {
    VKVect d1 = TRWorldPos(R) - bomb;
    d1.w = 0.0f;
    const float dist = d1.Normalize();
    d1.w = 0.0f;
    const VKVect d2 = TRUnitW0(bomb - TRWorldPos(s));
    // Compares the line from charger to bomb with that from bomb to target. Within about 37
    // degrees the throw is turned onto the target, with a slight scatter; outside it the bomb just
    // follows the charge.
    if (d1 * d2 > 0.8f) {
      aimed = true;
      VKVect vn = d1;
      vn.x += TRRandFrac() * 0.01f - 0.005f;
      vn.y += TRRandFrac() * 0.01f - 0.005f;
      vn.z += TRRandFrac() * 0.01f - 0.005f;
      a->m_move.VN = vn;
      // The speed grows with the distance so that far targets are reached against the drag. At a
      // distance of 20, a charge of length 1 gives 1.36.
      a->m_move.Velocity = dist * 0.068f * v.GetLength();
    }
  }
  // (without the other party the unaimed rule)
  if (!aimed) {
    a->m_move.VN = TRUnitW0(v);
    a->m_move.Velocity = v.GetLength();
  }
  if (QVNow() >= a->m_bornad) a->Prime();
  QVExplosionManager(5, brick, 3, 0);
  return 1;
}
