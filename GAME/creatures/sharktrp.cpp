// The shark trap set piece.
#include "GAME/creatures/sharktrp.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/creatures/movclass.h"
#include "GAME/creatures/shark.h"
#include "GAME/dialog/dialog.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkprim.h"
#include "VK/vksector.h"
#include "VK/vksfx.h"
#include "VK/vkskel.h"
#include "VK/vksstor.h"

// Runs a shark that guards the spot where its crystal was placed, chases the player, and can be
// lured through a passage into a trap. OnActivate checks the template and caches the boxes, areas
// and bones that later frames rely on. Each Execute tracks the player's way through the passage,
// then calls Control, which picks a velocity by state and moves and poses the body. The trap route
// runs CHASE, ENTER_N or ENTER_S, INTO_TRAP, CAUGHT, LEAVE, RELEASED and back to GUARD. Sonar
// messages and collisions leave flags such as sonatt and bekap, which the next Control reads. At
// zero health, Execute plays the death instead and ends in Die.
SharkTrapFactory SharkTrapFactoryInstance("SharkTrap", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(SharkTrap, SHARK_TRAP_FIELDS_A)
VK_PROP(SharkTrap, VKPropInt, Health)
VK_REGISTER_TEMPLATE_FIELDS(SharkTrap, SHARK_TRAP_FIELDS_B)

SharkTrapProps::SharkTrapProps() {
  SHARK_TRAP_FIELDS_A(VK_FIELD_DEFAULT)
  Health = 30;
  SHARK_TRAP_FIELDS_B(VK_FIELD_DEFAULT)
}
SharkTrap::SharkTrap() { Health = 30; }
SharkTrap::~SharkTrap() = default;

VKActFactory *SharkTrap::GetActFactory() { return &SharkTrapFactoryInstance; }
VKActFactory *SharkTrap::Factory() { return &SharkTrapFactoryInstance; }

namespace {

// An ANGLE spreads a full turn over the 32-bit range, so sums wrap by themselves and a cast to
// int32_t gives the signed turn: 1u << 30 is 90 degrees and 0u - (1u << 30) is -90.
constexpr float kAngleToRad = VK_2PI / 4294967296.0f;
constexpr ANGLE kPassageStep = 32768000u;  // heading and pitch step toward the passage
constexpr ANGLE kRateStep = 6553600u;      // decay of the rates there
constexpr ANGLE kQuarter = 1u << 30;
constexpr int32_t kRewardCollected = 2;    // bit of the second byte of "GeneralReward"

ANGLE Deg(float d) { return SharkDegrees(d); }
int32_t S(ANGLE a) { return (int32_t)a; }
// The negated signed value, in 64 bits (defined for -2^31 too).
int64_t Neg(ANGLE a) { return -(int64_t)S(a); }
float Len2(const VKVect &d) { return d.x * d.x + d.y * d.y + d.z * d.z; }
ANGLE Pitch(const VKVect &d) { return SharkPitch(d); }
ANGLE Heading(const VKVect &d) { return SharkHeading(d); }
VKVect Flat(VKVect d) {
  d.w = 0;
  return d;
}

bool PlayerControls() { return trZuvoAct && (trZuvoAct->m_flags & DF_CONTROLLABLE); }

// A signed angle moved toward a target by at most step (reaching it
// exactly within the step).
void Toward(ANGLE &a, ANGLE target, ANGLE step) {
  // The wrapped difference read as signed gives the shorter way round: from 350 to 10 degrees it
  // is +20, not -340.
  const int32_t d = S(target - a);
  if (d > S(step))
    a += step;
  else if (d < Neg(step))
    a -= step;
  else
    a = target;
}

// The attack and sensor bits of the body's primitives.
void PrimBits(VKBrick *body, int32_t count, int32_t attackFirst2, int32_t sensorFirst2, int32_t attackAll,
              int32_t sensorAll, bool on) {
  int32_t i = 0;
  for (VKPrim *q = body->GetFirstPrim(); q && i < count; q = q->GetNext(), i++) {
    int32_t a = (int32_t)q->m_AttackGroup, s = (int32_t)q->m_SensorGroup;
    // Bits for the first two primitives are added to those meant for the whole range. Switching
    // off clears just these bits, so groups set for other purposes survive.
    const int32_t ab = attackAll | (i < 2 ? attackFirst2 : 0), sb = sensorAll | (i < 2 ? sensorFirst2 : 0);
    a = on ? a | ab : a & ~ab;
    s = on ? s | sb : s & ~sb;
    q->m_AttackGroup = a;
    q->m_SensorGroup = s;
  }
  // The groups were changed on single primitives, so the body's combined groups have to be rebuilt
  // after the loop.
  body->CalcPrimGroups();
  body->InvalidatePos(0);
}

// Removes the set piece's brick for good: delete flag, and its template
// moved away and neither resident, automatic nor active.
void RemoveOwner(VKBrick *owner) {
  owner->SetFlag(VKF_DELETE);
  if (VKBrickProps *bt = owner->GetProps()) {
    bt->mtx.m_Value.t.z = 100000.0f;
    bt->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC | VKF_ACTIVE);
  }
}

}  // namespace

// --- sectors -----------------------------------------------------------------------------

void SharkTrap::InitSSector(VKSector *sector, SSector *out) {
  // The world box is the sector's local extents shifted by its world position. Rotation is not
  // applied, so it fits sectors aligned with the axes.
  out->pos = Flat(TRWorldPos(sector));
  out->xl = sector->minx + out->pos.x;
  out->xh = sector->maxx + out->pos.x;
  out->yl = sector->miny + out->pos.y;
  out->yh = sector->maxy + out->pos.y;
  out->zl = sector->minz + out->pos.z;
  out->zh = sector->maxz + out->pos.z;
}

int SharkTrap::ChkSSector(SSector *s, VKVect *p) {
  // The comparisons are strict, so a point lying exactly on a face counts as outside.
  return s->xl < p->x && p->x < s->xh && s->yl < p->y && p->y < s->yh && s->zl < p->z && p->z < s->zh;
}

int SharkTrap::ColliAtt(int group) {
  return vkpGame && GetOwner() ? vkpGame->CheckColliAttacking(GetOwner(), group, VKCOLI_SEARCH, 14) : 0;
}

// --- activation --------------------------------------------------------------------------

void SharkTrap::OnActivate() {
  m_taskfinished = 0;
  br = GetOwner();
  VKActProps *t = GetProps();
  // GP stays null for a template of another type, and Execute and OnAutoCollision test it before
  // doing anything.
  GP = t && t->IsDerivedFrom(SharkTrapFactoryInstance.m_nType) ? static_cast<SharkTrapProps *>(t) : nullptr;
  if (!GP) {
    TRRefuse(this, "no trap template");
    return;
  }
  if (!br || !br->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  // A reward collected before: the set piece is gone for good. The block
  // is read by bytes, whatever its stored length.
  uint8_t reward[32] = {};
  if (vkStorage.Restore("GeneralReward", 2, reward, (int32_t)sizeof reward) && (reward[1] & kRewardCollected)) {
    RemoveOwner(br);
    TRTrace("SharkTrap %d: reward collected, removed", (int)GetID());
    Deactivate(0);
    return;
  }
  SharkTrapProps &p = *GP;
  VKSkeletonModel *m = VKSkeletonModelOf(br->GetFirstChild());
  if (!m || !m->m_pBones) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  // MouthPoint reads bone 11 and the jaw is bone 8, while the turn layers in Control use keys 21
  // and 23. These two checks keep a smaller skeleton from getting that far.
  if (m->m_nBoneNum < kMinBones) {
    TRRefuse(this, "skeleton with fewer than 12 bones");
    return;
  }
  VKSkeleton *skel = m->GetSkeleton();
  if (!skel || skel->m_nNumKey < kMinKeys) {
    TRRefuse(this, "skeleton with fewer than 24 keys");
    return;
  }
  VKBrick *trap = TRBrickOf(p.TrapID);
  if (!trap) {
    TRRefuse(this, "\"TrapID\" names no brick");
    return;
  }
  VKBrick *sn = TRBrickOf(p.SW_North), *ss = TRBrickOf(p.SW_South), *sm = TRBrickOf(p.SW_Midle);
  if (!sn || !ss || !sm) {
    TRRefuse(this, "a trigger box (\"SW_North\", \"SW_Midle\", \"SW_South\") names no brick");
    return;
  }
  auto *an = static_cast<VKSector *>(TRBrickOf(p.Area_North, VKSectorFactoryInstance.m_nType));
  auto *as = static_cast<VKSector *>(TRBrickOf(p.Area_South, VKSectorFactoryInstance.m_nType));
  if (!an || !as) {
    TRRefuse(this, "an area (\"Area_North\", \"Area_South\") names no sector");
    return;
  }
  om = &br->mtx.m_Value;
  mod = br->GetFirstChild();
  TRLinkMainAct(br, this, nullptr);
  anglez = 0;
  primdel = m_PainFramesLeft = m_ChargeFrames = 0;
  // The value is written back to the template. With 0 here, m_ChargeFrames would stay 0 after a
  // hit and every further contact of the same charge would cost health.
  if (p.m_ChargeIgnore < 1) p.m_ChargeIgnore = 5;
  if (p.m_VibrationPeriod < 2) {
    TRTrace("SharkTrap %d: m_VibrationPeriod %d taken as 2", (int)GetID(), (int)p.m_VibrationPeriod);
    p.m_VibrationPeriod = 2;
  }
  m_Sonared = trZuvoAct && trZuvoAct->HasGift(4) ? 1 : 0;
  br->SetMessageHandler(TRBigSharkSonared);

  const VKPropID *centres[3] = {&p.Explcenter_0, &p.Explcenter_1, &p.Explcenter_2};
  int32_t *armed[3] = {&shutter0, &shutter1, &shutter2};
  VKVect *at[3] = {&shutc0, &shutc1, &shutc2};
  for (int i = 0; i < 3; i++) {
    // A centre that names no brick leaves its charge unarmed, and Control then skips it. Positions
    // are read once, so a centre moved later has no effect.
    VKBrick *c = TRBrickOf(*centres[i]);
    *armed[i] = c ? 1 : 0;
    if (c) *at[i] = Flat(TRWorldPos(c));
  }
  SharkTrapexp1 = expcfg{};
  SharkTrapexp1.speedx = p.Exp_speedx;
  SharkTrapexp1.speedy = p.Exp_speedy;
  SharkTrapexp1.grav = p.Exp_grav;
  SharkTrapexp1.life = p.Exp_life;
  SharkTrapexp1.rot = p.Exp_rot;
  SharkTrapexp1.fustemit = nullptr;
  SharkTrapexp1.nocolli = 0;
  SharkTrapexp1.exptype = 3;
  SharkTrapexp1.explink = 0;
  SharkTrapexp1.rootremains = 0;
  SharkTrapexp1.putprim = (int8_t)255;

  cristB = TRBrickOf(p.CristalID);
  cristM = nullptr;
  if (cristB) {
    cristB->InvalidatePos(0);
    cristM = &cristB->GetAbsMatrix();
    cristB->ClrFlag(VKF_ACTIVE);
  }
  trapB = trap;
  trapB->InvalidatePos(0);
  trapM = &trapB->GetAbsMatrix();
  // The guard centre comes from the crystal's template, not from its brick, because Control
  // carries the brick along in the mouth. Without a brick template the centre is the world origin.
  cristinipos = VKVect{};
  if (VKBaseProps *ct = vkpGame ? vkpGame->GetMapObj(p.CristalID) : nullptr)
    if (ct->GetMainType() == VK_MAINTYPE_BRICK) cristinipos = Flat(static_cast<VKBrickProps *>(ct)->mtx.m_Value.t);

  restriction = 0.003f;
  br->InvalidatePos(0);
  // The start position and matrix are kept as the base of the motion: Control adds each frame's
  // velocity to abs and takes o_t + abs as the intended position.
  o_t = trans = Flat(TRWorldPos(br));
  o_m = *om;
  c0 = c4 = bekap = kanyar = catt = tat = 0;
  TRSetState(this, state, GUARD, "state");
  velo = 0;
  acc = restriction;
  ay = ax = tax = day = dax = 0;
  v = abs = VKVect{};
  frame = 1.0f;
  // Squared once here so that the guard can compare it with Len2 without a square root.
  Radius2 = p.Radius * p.Radius;
  powerup = trZuvoAct && trZuvoAct->m_ExtraStrength ? 1 : 0;
  const float k = powerup ? 2.0f : 1.0f;
  TAMV2 = Deg(k * p.SensingConeVert);
  TAMH2 = Deg(k * p.SensingConeHor);
  TAMV1 = 0u - TAMV2;
  TAMH1 = 0u - TAMH2;

  csont = m;
  m->m_rpFract = 0;
  m->m_npKey2 = 0;
  m->BeginSkel();
  m->m_MovingPart.MovingInit(m, br, VKVect{}, VKVect{}, 3);
  m->m_MovingPart.SetMMFlag(VKMM_NOROT);

  alter = 0;
  cay = cax = 0;
  colf = VKVect{};
  col1 = trans;
  // The steering limits are converted to ANGLE units once, since Steer works wholly in wrapped
  // integers.
  AslimHA = Deg(p.AslimH);
  AslimLA = Deg(p.AslimL);
  AslimXA = Deg(p.AslimX);
  AaccHA = Deg(p.AaccH);
  AaccLA = Deg(p.AaccL);
  tun_target = tun_time = tun_seq = 0;
  // The trigger boxes are copied at activation, so Execute tests the player against where the
  // bricks stood then.
  sn->GetBoundingBox(boxn);
  ss->GetBoundingBox(boxs);
  sm->GetBoundingBox(boxm);
  InitSSector(an, &are_n);
  InitSSector(as, &are_s);
  TRSetState(this, m_ZuvoMove, 0, "m_ZuvoMove");
  m_ZuvoDir = bekapta = 0;

  // The jaws attack (0x10) on the first two primitives; the first seven
  // feel the charge (0x80000) and the player (0x200).
  int32_t i = 0;
  for (VKPrim *q = m->GetFirstPrim(); q && i < 7; q = q->GetNext(), i++) {
    if (i < 2) q->m_AttackGroup = (int32_t)q->m_AttackGroup | 0x10;
    q->m_SensorGroup = (int32_t)q->m_SensorGroup | 0x80000 | 0x200;
  }
  m->CalcPrimGroups();
  m->InvalidatePos(0);
  sonatt = 0;
}

void SharkTrap::OnDeactivate() {}

// --- messages and collisions -------------------------------------------------------------

int32_t TRBigSharkSonared(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  // Without this bit in m_SongsFriends the message counts as handled but changes nothing. Codes
  // other than TRMSG_SONR return -1 above.
  if (!trZuvoAct || !(trZuvoAct->m_SongsFriends & 4)) return 0;
  args = TRPayload(brick, code, args, TRSONR_TARGET + 1);
  // The struck brick's parent carries the trap.
  VKBrick *parent = TRStruckParent(args, TRActorFactoryInstance.m_nType);
  SharkTrap *t = TRMainActAs<SharkTrap>(parent, SharkTrapFactoryInstance.m_nType);
  if (!t) return 0;
  // m_Sonared stays set and allows later chases by distance. Clearing catt cancels the pause after
  // a lost chase, and sonatt lets the guard start a chase at any distance, but just for the next
  // Control, which clears it at its end.
  t->m_Sonared = 1;
  t->catt = 0;
  t->sonatt = 1;
  return 0;
}

void SharkTrap::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || !GP) return;
  const int32_t g = info->common_group;
  // Marks a bite for the follow step, which turns it into Swallow. It is worked out anew on each
  // collision, so a later contact without 0x10 clears it, and c4 == 0 keeps a swallow in progress
  // from being started again.
  bekap = state == CHASE && c4 == 0 && (g & 0x10) ? 1 : 0;
  // A hit costs one health, and m_ChargeFrames then blocks further hits until Execute has counted
  // it down, so one charge touching several primitives counts once.
  if (trZuvoAct && trZuvoAct->m_ExtraStrength && (g & 0x80000) && m_ChargeFrames == 0) {
    Health = (int32_t)Health - 1;
    TRPlaySound((int32_t)Health <= 0 ? GP->sharkdsnd : GP->m_PainSndID, 0);
    m_ChargeFrames = GP->m_ChargeIgnore;
    m_PainFramesLeft = GP->m_VibrationTime;
  }
  if (g & 0x200) {
    VKBrick *o = GetOwner();
    if (VKMovingPart *mp = o ? o->GetMovingPart() : nullptr) mp->OnCollision(info, side);
  }
}

// --- the frame ---------------------------------------------------------------------------

void SharkTrap::Execute() {
  if (!GP || !csont || !br) return;
  SharkTrapProps &p = *GP;
  if (!m_taskfinished && trZuvoAct && trZuvoAct->HasGift(4)) {
    if (taskmanp) taskmanp->TaskDone(7, -1);
    m_taskfinished = 1;
  }
  // Once bekapta is set, the chase state and a nonzero c4 are restored every frame, so a GiveUp
  // cannot break off the swallowing.
  if (bekapta) {
    TRSetState(this, state, CHASE, "state");
    if (c4 < 1) c4 = 1;
  }

  // The player's way through the passage.
  if (trZuvo) {
    const VKVect P = TRWorldPos(trZuvo);
    // Direction 0 means the player came in from the north box, 1 from the south. m_ZuvoMove is 0
    // outside, 1 in the entry box, 2 in the middle and 3 in the exit box, with at most one step
    // per frame.
    const VKBox &entry = m_ZuvoDir == 0 ? boxn : boxs;
    const VKBox &exit = m_ZuvoDir == 0 ? boxs : boxn;
    switch (m_ZuvoMove) {
      case 0:
        if (boxn.Inside(P)) {
          m_ZuvoDir = 0;
          TRSetState(this, m_ZuvoMove, 1, "m_ZuvoMove");
        } else if (boxs.Inside(P)) {
          m_ZuvoDir = 1;
          TRSetState(this, m_ZuvoMove, 1, "m_ZuvoMove");
        }
        break;
      case 1:
        if (boxm.Inside(P)) {
          TRSetState(this, m_ZuvoMove, 2, "m_ZuvoMove");
        } else if (!entry.Inside(P)) {
          TRSetState(this, m_ZuvoMove, 0, "m_ZuvoMove");
          m_ZuvoDir = 0;
        }
        break;
      // There is no fallback to 0 here: a player between boxes still counts as being in the
      // passage until the entry or exit box is touched.
      case 2:
        if (entry.Inside(P))
          TRSetState(this, m_ZuvoMove, 1, "m_ZuvoMove");
        else if (exit.Inside(P))
          TRSetState(this, m_ZuvoMove, 3, "m_ZuvoMove");
        break;
      case 3:
        if (boxm.Inside(P)) {
          TRSetState(this, m_ZuvoMove, 2, "m_ZuvoMove");
        } else if (!exit.Inside(P)) {
          TRSetState(this, m_ZuvoMove, 0, "m_ZuvoMove");
          m_ZuvoDir = 0;
        }
        break;
      default:
        break;
    }
  }

  if (m_ChargeFrames > 0) m_ChargeFrames -= 1;
  // Read back from the brick each frame, so decisions start from where the body really is and not
  // from the sum kept in Control.
  trans = Flat(TRWorldPos(br));
  if ((int32_t)Health > 0) {
    Control();
  } else {
    // Control no longer runs, so the body just rolls, faster as anglez grows. At 0.2 a frame,
    // fading starts after about 25 frames with an alpha near 0.74 and reaches zero near frame 100,
    // when Die is called.
    anglez += 0.2f;
    om->XRot(0.02f * anglez);
    br->InvalidatePos(0);
    if (anglez > 5.0f) {
      const float a = 1.0f - 0.05f * anglez;
      if (a < 0) {
        Die();
        // Die has deleted the brick and deactivated the act, so the pain flash below must be
        // skipped.
        return;
      }
      csont->m_ModelAlpha = a;
    }
  }
  SharkPainFlash(csont, m_PainFramesLeft, p.m_VibrationTime, p.m_VibrationPeriod);
}

void SharkTrap::Die() {
  if (trZuvoAct) trZuvoAct->m_SongsFriends |= 0x4000000;
  // The reward is switched on through its map object. A zero m_Reward means there is none.
  VKBaseProps *reward = vkpGame && GP->m_Reward ? vkpGame->GetMapObj(GP->m_Reward) : nullptr;
  if (reward) reward->SetFlag(VKF_ACTIVE);
  RemoveOwner(br);
  TRTrace("SharkTrap %d dies", (int)GetID());
  Deactivate(0);
}

// --- behaviour ---------------------------------------------------------------------------

void SharkTrap::Steer(ANGLE target, ANGLE &angle, ANGLE &rate, ANGLE &change) {
  // The error is measured from where the angle will be four frames on at the present rate, so
  // braking starts early. With target 90, angle 80 and rate 3 degrees, the prediction is 92 and
  // the error -2, which already turns the change negative if it exceeds AslimLA.
  const int32_t err = S(target - (angle + 4u * rate));
  if (err > S(AslimHA))
    change = AaccHA;
  else if (err > S(AslimLA))
    change = AaccLA;
  else if (err < Neg(AslimHA))
    change = 0u - AaccHA;
  else if (err < Neg(AslimLA))
    change = 0u - AaccLA;
  else
    change = 0;
  // Inside the AslimLA band the change is 0 and the rate is kept, not damped. The rate is limited
  // to AslimXA either way before it is added to the angle.
  rate += change;
  if (S(rate) > S(AslimXA)) rate = AslimXA;
  if (S(rate) < Neg(AslimXA)) rate = 0u - AslimXA;
  angle += rate;
}

void SharkTrap::SetAngles() {
  Steer(tay, ay, day, dday);
  Steer(tax, ax, dax, ddax);
}

// Switches attack bit 1 on all primitives and sensor bit 0x200 on the first two. It is off during
// the trap route; primdel records that, and GUARD restores it.
void SharkTrap::PlayerCollisions(bool on) { PrimBits(csont, 1 << 30, 0, 0x200, 1, 0, on); }

void SharkTrap::GiveUp() {
  TRSetState(this, state, GUARD, "state");
  c4 = c0 = 0;
  // Blocks a chase by distance for about 150 guard frames. It also times the return of the player
  // collisions, which GUARD restores once catt has fallen to 100, some 50 frames later. A sonar
  // hit resets it to 0.
  catt = 150;
}

void SharkTrap::Swallow() {
  SharkTrapProps &p = *GP;
  bekapta = 1;
  TRPlaySound(p.attacksnd, 0);
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
  // Drops the bite and both sensor bits from all primitives, so the held player and further
  // charges no longer register on the body.
  PrimBits(csont, 1 << 30, 0, 0, 0x10, 0x80000 | 0x200, false);
  auto *cam = TRBrickAs<TRCamDrawPoint>(p.m_Campos, TRCamDrawPoint::Factory()->m_nType);
  // The camera is placed just once, at the body's pose moved 15 units down z, and left alone if it
  // is already drawing.
  if (cam && (int32_t)cam->m_Drawing == 0) {
    VKMatrix m = br->GetAbsMatrix();
    m.t.z -= 15.0f;
    cam->mtx.m_Value = m;
    cam->InvalidatePos(0);
    cam->m_Drawing = 1;
  }
  // A nonzero c4 moves CHASE from following to the swallowed branch from the next frame on.
  c4 = 1;
  velo *= 0.7f;
  acc = 0;
  TRTrace("SharkTrap %d swallows the player", (int)GetID());
}

void SharkTrap::TurnToPassage(ANGLE target) {
  // Turns straight toward the heading without Steer and lets the swim rates die away, so no
  // leftover turn is carried back into free swimming.
  Toward(ay, target, kPassageStep);
  Toward(day, 0, kRateStep);
  Toward(dax, 0, kRateStep);
  Toward(ax, 0, kPassageStep);
  colf = VKVect{};
}

void SharkTrap::FreeSwim() {
  SharkTrapProps &p = *GP;
  bool endChase = false;
  if (alter) alter -= 1;
  if (alter == 0) {
    // The probe runs from the body (its own world matrix, its own
    // primitives left out).
    const int mask = TRCheckBackground(mod, 0x401, p.CBForw, p.CBSize);
    if (mask) {
      // A nonzero alter keeps the chase from aiming at the player again next frame, so the turn
      // away from the obstacle is not overwritten. It then counts down to 0 and the probe runs
      // again.
      alter = 1;
      if (state == CHASE && !bekapta && !primdel) endChase = true;
      // In ANGLE units these heading steps are 5 degrees; the pitch steps below are 0.05 degrees.
      if (mask & 2)
        tay += 59652324u;
      else if (mask & 1)
        tay -= 59652324u;
      if (mask & 8)
        tax -= 596523u;
      else if (mask & 4)
        tax += 596523u;
    }
  }
  SetAngles();
  if (state == GUARD) {
    // More than 5 units above or below the guard centre, the pitch is pushed about 5.5 degrees a
    // frame toward its height, past Steer. The push stops once the pitch is about 27 degrees that
    // way.
    const float h = trans.y - cristinipos.y;
    if (h > 5.0f && S(ax) > -327680000) ax -= 65536000u;
    if (h < -5.0f && S(ax) < 327680000) ax += 65536000u;
  }
  if (S(ax) > (1 << 29)) ax = 1u << 29;
  if (S(ax) < -(1 << 29)) ax = 0u - (1u << 29);
  const float cx = TRAngleCos(ax);
  // Heading 0 points along +x and a quarter turn along +z; positive pitch rises. The length is
  // velo, in units per frame.
  v = VKVect{cx * TRAngleCos(ay), TRAngleSin(ax), cx * TRAngleSin(ay), 0.0f} * velo;
  v.w = 0;
  // The chase ends after the velocity is set, so this frame still swims away from the wall. The
  // pause is just 10 frames, against 150 in GiveUp.
  if (endChase) {
    TRSetState(this, state, GUARD, "state");
    c4 = c0 = 0;
    catt = 10;
  }
}

VKVect SharkTrap::MouthPoint() {
  VKBone *b9 = csont->GetBone(9), *b11 = csont->GetBone(11);
  VKVect m{};
  if (b9 && b11) {
    // A factor of 0.5 would give the midpoint of the two bones; 0.4 puts the point at four fifths
    // of the way to it from the model's origin. The bone matrices must be those of this frame, so
    // call this after SetMatrices.
    m = (Flat(b9->m_mGlobal.t) + Flat(b11->m_mGlobal.t)) * 0.4f;
    m.w = 1;
  }
  VKVect a, w;
  csont->mtx.m_Value.Trf(m, a);
  om->Trf(a, w);
  return Flat(w);
}

void SharkTrap::Pull(const VKVect &w) {
  if (!trZuvo) return;
  VKMatrix &pm = trZuvo->mtx.m_Value;
  const VKVect q = Flat(pm.t);
  // The share of the remaining distance covered grows with c4: 0.1 at 1, 0.3 at 3, and from 10 on
  // the player sits exactly at the mouth point.
  const float k = (float)(c4 < 10 ? c4 : 10) * 0.1f;
  const VKVect nq = q + (w - q) * k;
  pm.t.x = nq.x;
  pm.t.y = nq.y;
  pm.t.z = nq.z;
  VKMatrix F;
  F.MakeIdentity();
  F.YRot(1.570796f);
  TREaseAxes(pm, Flat(F.vz), Flat(F.vy));
  trZuvo->InvalidatePos(0);
}

void SharkTrap::Control() {
  SharkTrapProps &p = *GP;
  // Without a player the distance becomes zero, which would look like a player at close range;
  // PlayerControls keeps the guard from acting on it.
  const VKVect P = trZuvo ? Flat(TRWorldPos(trZuvo)) : trans;
  const VKVect d = P - trans;
  cristB = TRBrickOf(p.CristalID);
  if (powerup && tat && state == CAUGHT) tat -= 1;
  if (trZuvoAct && trZuvoAct->m_ExtraStrength) {
    powerup = 1;
    TAMV2 = Deg(2.0f * p.SensingConeVert);
    TAMH2 = Deg(2.0f * p.SensingConeHor);
    TAMV1 = 0u - TAMV2;
    TAMH1 = 0u - TAMH2;
  }
  // Models blown apart as the shark passes their centres.
  int32_t *armed[3] = {&shutter0, &shutter1, &shutter2};
  const VKVect *at[3] = {&shutc0, &shutc1, &shutc2};
  const VKPropID *models[3] = {&p.Explode_0, &p.Explode_1, &p.Explode_2};
  for (int i = 0; i < 3; i++) {
    if (!*armed[i]) continue;
    const double dx = (double)trans.x - at[i]->x, dy = (double)trans.y - at[i]->y, dz = (double)trans.z - at[i]->z;
    // Squared distance, so a charge goes off within about 3.2 units. It is disarmed even if its
    // model is not found.
    if (dx * dx + dy * dy + dz * dz < 10.0) {
      if (auto *m = TRBrickAs<VKModel>(*models[i], VKModel::Factory()->m_nType)) ExplodeToParts(m, &SharkTrapexp1);
      *armed[i] = 0;
    }
  }
  if (state != CAUGHT && cristB) cristB->ClrFlag(VKF_ACTIVE);
  // A bite mark is dropped once the player is 10 units or more away, so an old contact cannot lead
  // to a swallow.
  if (Len2(d) >= 100.0f) bekap = 0;

  bool followStep = false;
  switch (state) {
    case TO_CRYSTAL: {
      const VKVect g = cristinipos - trans;
      if (velo == 0 && (Len2(d) < 1900.0f || Len2(P - cristinipos) < 1900.0f)) velo = p.MaxSpeed;
      if (alter == 0) {
        tax = Pitch(g);
        tay = Heading(g);
      }
      if (Len2(g) < 5.0f) {
        tax = 0;
        TRSetState(this, state, GUARD, "state");
      }
      if (cristB) {
        cristB->mtx.m_Value.YRot(0.1f);
        cristB->InvalidatePos(0);
      }
      break;
    }
    case GUARD: {
      if (primdel && catt <= 100) {
        primdel = 0;
        PlayerCollisions(true);
      }
      if (tat > 0) tat -= 1;
      if (catt > 0) catt -= 1;
      float R = p.SenseDistance;
      if (trZuvoAct && trZuvoAct->m_ExtraStrength) R *= 2.0f;
      // The range is compared with a squared distance: a SenseDistance of 400 reaches 20 units,
      // and doubled to 800 about 28. A sonar hit needs neither range nor an expired pause.
      if (PlayerControls() && (sonatt || (m_Sonared && Len2(d) < R && catt == 0))) {
        TRPlaySound(p.chasingsnd, 0);
        kanyar = c4 = c0 = 0;
        acc = 0.01f;
        TRSetState(this, state, CHASE, "state");
        bekap = 0;
        adist = p.FollowDistance;
      } else {
        const VKVect g = cristinipos - trans;
        if (Len2(g) > Radius2) {
          tax = Pitch(g);
          tay = Heading(g);
          kanyar = 1;
        } else {
          kanyar = 0;
        }
        velo += acc;
        // Between the two limits acc is left as it is, so the speed drifts down by 0.003 a frame
        // below MaxSpeed until it passes MinSpeed, then climbs again by a random 0.02 to 0.051.
        if (velo > p.MaxSpeed)
          acc = -restriction;
        else if (velo < p.MinSpeed)
          acc = 0.02f + (float)(VKNextRandom() % 32) * 0.001f;
      }
      break;
    }
    case CHASE: {
      if (c4 == 0 && !bekapta) {
        if (!PlayerControls()) {
          GiveUp();
          break;
        }
        followStep = true;
        if (m_ZuvoMove >= 2) {
          acc = -velo * p.Accelerate;
          VKBrick *mid = TRBrickOf(p.SW_Midle);
          const VKVect e = mid ? Flat(TRWorldPos(mid)) - trans : VKVect{};
          const float e2 = Len2(e), n2 = p.m_NearPos * p.m_NearPos, f2 = p.m_FarPos * p.m_FarPos;
          // The shark enters only from within the m_NearPos to m_FarPos band around the middle box
          // and with its body's z axis along the passage. Too close or badly aligned, it gives up;
          // farther out it goes on following.
          if (n2 <= e2 && e2 <= f2) {
            const VKVect u{0.0f, 0.0f, m_ZuvoDir == 0 ? 1.0f : -1.0f, 0.0f};
            VKVect a = Flat(csont->GetAbsMatrix().vz);
            a.Normalize();
            if (a.x * u.x + a.y * u.y + a.z * u.z > p.m_DirRange) {
              c0 = 0;
              if (!primdel) {
                primdel = 1;
                PlayerCollisions(false);
              }
              // Remembers the end used for entry, 0 for north. LEAVE goes out by the other end
              // with the same heading, so the shark passes straight through.
              tun_target = m_ZuvoDir == 0 ? 0 : 1;
              TRSetState(this, state, m_ZuvoDir == 0 ? ENTER_N : ENTER_S, "state");
              followStep = false;
              break;
            }
            GiveUp();
          } else if (e2 < n2) {
            GiveUp();
          }
        }
      }
      if (!followStep && (c4 || bekapta)) {
        // Swallowed.
        if (tat > 0) tat -= 1;
        c4 += 1;
        // Swallow set c4 to 1, so the speed decays over the first frames. Counts 10 to 50 deal 2
        // damage each, 82 in all, and from 51 on each frame deals 100000.
        if (c4 < 10) velo *= 0.9f;
        if (c4 >= 10 && c4 <= 50) {
          TRSendPlayer(TRMSG_CTL1);
          TRSendDamage(trZuvo, 2.0f);
        } else if (c4 > 50) {
          TRSendPlayer(TRMSG_CTL1);
          TRSendDamage(trZuvo, 100000.0f);
        }
      }
      break;
    }
    case CAUGHT: {
      if (cristB && c0 > (int32_t)p.TrapTime / 10) cristB->SetFlag(VKF_ACTIVE);
      if (tat < 5) tat += 1;
      const VKVect e = Flat(trapM ? trapM->t : trans) - trans;
      // Covers a tenth of the remaining way to the trap brick each frame, so the body eases in
      // instead of jumping.
      v = Len2(e) > 0.1f ? e * 0.1f : VKVect{};
      v.w = 0;
      c0 += 1;
      if (c0 > (int32_t)p.TrapTime && (!dlgactptr || dlgactptr->GetDlgState(talkeractor) == 0))
        TRSetState(this, state, LEAVE, "state");
      // The velocity is already set, so acc only drives the swim animation here. Phases last 16
      // frames and repeat after 128, giving an uneven thrashing: at c0 = 100 the phase is 6, the
      // strongest.
      switch ((c0 / 16) & 7) {
        case 0:
        case 1:
          acc += 0.006f;
          break;
        case 2:
        case 4:
          acc += 0.003f;
          break;
        case 6:
          acc += 0.009f;
          break;
        default:
          acc = 0.002f;
          break;
      }
      acc *= 0.3f;
      break;
    }
    case ENTER_N:
    case ENTER_S: {
      const bool north = state == ENTER_N;
      TurnToPassage(north ? 0u - kQuarter : kQuarter);
      v = (north ? are_n.pos : are_s.pos) - trans;
      v.w = 0;
      velo = p.MaxSpeed;
      const float l2 = Len2(v);
      // Beyond one unit the speed is constant. Closer in, v keeps its short length, so at half a
      // unit the step is half of MaxSpeed, and the state changes within about 0.3 units.
      if (l2 > 1.0f)
        v.Normalize();
      else if (l2 < 0.1f)
        TRSetState(this, state, INTO_TRAP, "state");
      v = v * p.MaxSpeed;
      v.w = 0;
      break;
    }
    case INTO_TRAP: {
      VKBrick *mid = TRBrickOf(p.SW_Midle);
      // Without a middle brick the distance is zero and the shark counts as caught at once.
      v = mid ? Flat(TRWorldPos(mid)) - trans : VKVect{};
      const float l2 = Len2(v);
      if (l2 > 1.0f) {
        v.Normalize();
      } else if (l2 < 0.1f) {
        c0 = 0;
        TRSetState(this, state, CAUGHT, "state");
        TRPlaySound(p.sharkdsnd, 1);
      }
      v = v * p.MaxSpeed;
      v.w = 0;
      break;
    }
    case LEAVE: {
      if (auto *snd = TRBrickAs<VKSound>(p.sharkdsnd, VKSoundFactoryInstance.m_nType)) snd->StopSound();
      const bool north = tun_target == 1;
      TurnToPassage(north ? kQuarter : 0u - kQuarter);
      velo = p.MaxSpeed;
      v = (north ? are_n.pos : are_s.pos) - trans;
      v.w = 0;
      const float l2 = Len2(v);
      if (l2 > 1.0f) v.Normalize();
      if (l2 < 0.1f) TRSetState(this, state, RELEASED, "state");
      v = v * (3.0f * p.MaxSpeed);
      v.w = 0;
      if (cristB) cristB->ClrFlag(VKF_ACTIVE);
      break;
    }
    case RELEASED:
      GiveUp();
      break;
    default:
      break;
  }

  // The follow step of the chase (before the swallow).
  if (followStep) {
    if (alter == 0) {
      tax = Pitch(d);
      tay = Heading(d);
    }
    if (adist > p.BrakeDist) adist -= p.FollowDistance / p.FollowTime;
    acc = p.MaxSpeed * p.Accelerate * 0.1f;
    velo += acc;
    if (velo < p.MinSpeed) velo = p.MinSpeed;
    if (velo > p.MaxSpeed) velo = p.MaxSpeed;
    // GapeDist is compared with a squared distance too. tat opens the jaws one step a frame up to
    // 5 and closes them again when the player gets away.
    if (Len2(d) < p.GapeDist) {
      if (tat < 5) tat += 1;
    } else if (tat > 0) {
      tat -= 1;
    }
    if (bekap) Swallow();
    c0 += 1;
    // c0 counts the frames of this chase, so an unsuccessful one ends after FollowTime frames.
    if ((float)c0 > p.FollowTime) {
      if (bekap) TRSendDamage(trZuvo, 100000.0f);
      if (auto *cam = TRBrickAs<TRCamDrawPoint>(p.m_Campos, TRCamDrawPoint::Factory()->m_nType)) cam->m_Drawing = 0;
      GiveUp();
    }
  }

  // The other states set v themselves, and FreeSwim would overwrite it.
  if (state == TO_CRYSTAL || state == GUARD || state == CHASE) FreeSwim();

  // Never above height 0.
  if (v.y > 0.1f) v.y = 0.1f;
  if (v.y < -0.1f) v.y = -0.1f;
  // With the summed height at -0.05, a climb of 0.1 is cut to 0.05. This follows the 0.1 limit on
  // purpose of order: a sum already above 0 is brought back in a single step, however large.
  if (o_t.y + abs.y + v.y > 0) v.y = -(o_t.y + abs.y);
  abs += v;
  abs.w = 0;
  trans = o_t + abs;
  trans.w = 0;
  mat = o_m;

  // Keys 1 to 20 form the swim cycle, 19 keys long, so 20.5 wraps to 1.5. Faster swimming and
  // stronger acceleration advance it quicker.
  frame += 30.0f * acc + velo + 0.3f;
  if (frame >= 20.0f)
    frame -= 19.0f;
  else if (frame < 1.0f)
    frame += 19.0f;

  ROT_YZ(om, ay, ax);
  VKMovingPart &mp = csont->m_MovingPart;
  mp.StepInit();
  // v is in units per frame, while the moving part is given a speed scaled by the frame rate.
  VKVect speed = v * vkActFrameRate;
  speed.w = 0;
  mp.SetSpeed(speed);
  mp.Step();

  csont->InterpolateTime(1, 20, frame);
  // The turn rates bend the body: a heading rate of one degree a frame gives a weight of about
  // 0.35, and the same pitch rate about 0.7.
  JQLayerPose(csont, 21, (float)S(day) * kAngleToRad * 20.0f);
  JQLayerPose(csont, 23, (float)S(dax) * kAngleToRad * 40.0f);
  if (tat) {
    if (VKBone *b = csont->GetBone(8)) {
      // The jaw turn is laid over the pose just interpolated, so it has to come after the layers
      // and before SetMatrices.
      VKQuaternion q(VKVect{-0.08f * (float)tat, 0, 0, 0});
      b->m_qLocal = q * b->m_qLocal;
    }
  }
  csont->SetMatrices();
  csont->SetVertices();

  const VKVect w = MouthPoint();
  // While active, which CAUGHT brings about, the crystal is carried at the mouth.
  if (cristB && cristB->IsOnFlag(VKF_ACTIVE)) {
    TRSetLocalPos(cristB, w);
    cristB->InvalidatePos(0);
  }
  if (bekapta) Pull(w);
  sonatt = 0;
}
