// The sharks of the open levels.
#include "GAME/creatures/shark.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/jqenemy.h"
#include "GAME/creatures/movclass.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "VK/vkgame.h"
#include "VK/vkprim.h"
#include "VK/vkskel.h"

// Steers the sharks by a frame step over abs, an offset from the home point o_t; trans = o_t + abs
// is what reaches the owner brick. OnActivate checks the template and skeleton and sets GP and
// csont, without which Execute does nothing. Shark_1's Execute runs pr1 for state, speed and move,
// then corrects the position against player and walls, poses the skeleton and handles death and
// rebirth. Collisions and messages arrive through OnAutoCollision and TRShark_1Hnd; they change
// state, energy and counters that the next step picks up. Shark_2 reuses the cruise, turn and sink
// helpers with a shorter step.
Shark_1Factory Shark_1FactoryInstance("Shark_1", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(Shark_1, SHARK_1_FIELDS)
Shark_2Factory Shark_2FactoryInstance("Shark_2", TRActor::Factory);

Shark_1Props::Shark_1Props() { SHARK_1_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *Shark_1::GetActFactory() { return &Shark_1FactoryInstance; }
VKActFactory *Shark_1::Factory() { return &Shark_1FactoryInstance; }
VKActFactory *Shark_2::GetActFactory() { return &Shark_2FactoryInstance; }
VKActFactory *Shark_2::Factory() { return &Shark_2FactoryInstance; }

// OnDeactivate frees the same array and nulls the pointer, so this deletes only what is still
// held.
Shark_1::~Shark_1() { delete[] CSensors; }
Shark_2::~Shark_2() = default;

namespace {

constexpr float kDegToAngle = 4294967296.0f / 360.0f;
constexpr float kAngleToRad = VK_2PI / 4294967296.0f;
constexpr float kDegToRad = 0.01745329f;
constexpr int32_t kLightBit = 0x8000;        // the pain light of the dynamic light set
constexpr int32_t kColiNoSearch = 0x200000;  // left out of primitive descents

ANGLE Deg(float d) { return SharkDegrees(d); }
// Read as signed, a wrapped difference of two angle words is the shorter turn: a target of 10
// degrees less a heading of 350 gives +20, not -340. Divisions and comparisons of differences go
// through this for that reason.
int32_t S(ANGLE a) { return (int32_t)a; }
ANGLE Pitch(const VKVect &d) { return SharkPitch(d); }
ANGLE Heading(const VKVect &d) { return SharkHeading(d); }

// The result has unit length, so Move can multiply it by velo and get a step of exactly that
// length.
VKVect Forward(ANGLE ay, ANGLE ax) {
  const float cx = TRAngleCos(ax);
  return VKVect{cx * TRAngleCos(ay), TRAngleSin(ax), cx * TRAngleSin(ay), 0.0f};
}

float Len2(const VKVect &d) { return d.x * d.x + d.y * d.y + d.z * d.z; }

TRActor *Actor(VKBrick *b) {
  return b && b->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(b) : nullptr;
}

int Rnd(int n) { return VKNextRandom() % n; }

// A bone's rotation turned on the left by the unit quaternion of vector
// part (x, y, 0).
void TurnBone(VKSkeletonModel *m, int32_t bone, float x, float y) {
  VKBone *b = m->GetBone(bone);
  if (!b) return;
  VKQuaternion q(VKVect{x, y, 0, 0});
  b->m_qLocal = q * b->m_qLocal;
}

// Changes the one bit and keeps the other lights of the set.
void Light(VKModel *m, bool on) {
  if (!m) return;
  const int32_t set = (int32_t)m->m_DynamicLights;
  m->m_DynamicLights = on ? set | kLightBit : set & ~kLightBit;
}

}  // namespace

ANGLE SharkDegrees(float deg) { return TRTruncAngle(deg * kDegToAngle); }
ANGLE SharkPitch(const VKVect &d) { return RadToANGLE(atan2f(d.y, sqrtf(d.x * d.x + d.z * d.z))); }
ANGLE SharkHeading(const VKVect &d) { return RadToANGLE(atan2f(d.z, d.x)); }

// Each factory is tested by itself, and the cast holds for both because Shark_2 is a subclass of
// Shark_1.
Shark_1 *SharkOf(VKAct *act) {
  if (!act) return nullptr;
  if (act->IsDerivedFrom(Shark_1FactoryInstance.m_nType) || act->IsDerivedFrom(Shark_2FactoryInstance.m_nType))
    return static_cast<Shark_1 *>(act);
  return nullptr;
}

// --- the template ------------------------------------------------------------------------

void Shark_1Props::OnStart() {
  VKBaseProps *parent = GetParent();
  // Kept because the owner template's flags change during play; OnRestore needs to know which of
  // resident and automatic to set again.
  Automatic = parent && parent->IsOnFlag(VKF_AUTOMATIC) ? 1 : 0;
}

void Shark_1Props::OnRestore(int) {
  SharkEnergyBck = SharkEnergy;
  VKBaseProps *parent = GetParent();
  if (!parent) return;
  // Undoes the removal in Execute, which clears the active, resident and automatic flags of the
  // owner's template.
  parent->SetFlag(VKF_ACTIVE);
  if (Automatic) {
    parent->ClrFlag(VKF_RESIDENT);
    parent->SetFlag(VKF_AUTOMATIC);
  } else {
    parent->SetFlag(VKF_RESIDENT);
    parent->ClrFlag(VKF_AUTOMATIC);
  }
}

// The pain flash shared with the shark trap: the light on at the start,
// then on when (left - time) is a multiple of the period, off when left is
// a multiple of half the period; off when the count runs out.
void SharkPainFlash(VKModel *model, int32_t &left, int32_t time, int32_t period) {
  // With time 60 and period 10 the light goes on at left 60, off at 55, on at 50 and so on: five
  // frames lit, five dark. The last call, with left at 1, turns it off whatever the phase.
  if (left <= 0) return;
  if (period < 2) period = 2;
  if (left == time)
    Light(model, true);
  else if ((left - time) % period == 0)
    Light(model, true);
  else if (left % (period / 2) == 0)
    Light(model, false);
  if (--left == 0) Light(model, false);
}

// --- activation --------------------------------------------------------------------------

void Shark_1::OnActivate() {
  VKBrick *owner = GetOwner();
  VKActProps *t = GetProps();
  // Either template will do, since Shark_2Props derives from Shark_1Props and adds nothing.
  GP = t && (t->IsDerivedFrom(Shark_1FactoryInstance.m_nType) || t->IsDerivedFrom(Shark_2FactoryInstance.m_nType))
           ? static_cast<Shark_1Props *>(t)
           : nullptr;
  if (!GP) {
    TRRefuse(this, "no shark template");
    return;
  }
  if (!Actor(owner)) {
    TRRefuse(this, "not on a creature brick");
    return;
  }
  VKSkeletonModel *m = VKSkeletonModelOf(owner->GetFirstChild());
  if (!m || !m->m_pBones) {
    TRRefuse(this, "no skeleton model as the first child");
    return;
  }
  // Skeleton turns bones by index up to 8, hence nine bones; the bend reads key 21, hence the 22
  // keys tested next.
  if (m->m_nBoneNum < kMinBones) {
    TRRefuse(this, "skeleton with fewer than 9 bones");
    return;
  }
  VKSkeleton *skel = m->GetSkeleton();
  if (!skel || skel->m_nNumKey < kMinKeys) {
    TRRefuse(this, "skeleton with fewer than 22 keys");
    return;
  }
  Shark_1Props &p = *GP;
  // The energy belongs to the template, so an activation refills it for every shark that shares
  // it.
  p.SharkEnergyBck = p.SharkEnergy;
  sensingdist2 = p.sensingdist * p.sensingdist;
  o_t = trans = TRWorldPos(owner);
  // Restart reads the speeds through GP, so it must come after the template check.
  Restart();
  abs = VKVect{};
  frame = 11.0f;
  m_RebornCounter = 0;
  sharkrad2 = p.sharkrad * p.sharkrad;
  TAMV = Deg(p.vertsearch);
  TAMH = Deg(p.horisearch);
  // Set only once every refusal is past: Execute, OnDeactivate and the sensor helpers all take a
  // null csont as nothing to do.
  csont = m;
  m->m_npKey2 = 0;
  m->m_rpFract = 0;
  m->BeginSkel();
  TRLinkMainAct(owner, this, TRShark_1Hnd);
  surol_en = 0.5f * p.AttackEnergy;
  harap_en = 0.85f * p.AttackEnergy;
  // Must run before any ClearCSensors, or the emptied groups would be saved as the originals.
  BackupCSensors();
  freeze = 0;
  anglez = 0;
  m_IsAutomatic = m_PainFramesLeft = 0;
  Light(m, false);
  Vi = VKVect{};
  m_ChargeFrames = m_AutoCount = m_Attacked_n_frames_ago = m_Sense2Warning = 0;
  m_Szog_A = m_Szog_V = m_Szog_X = 0;
  // The wobble in Execute subtracts both the K and the B term, so they must be positive to pull
  // back and to damp; zero would leave it without a return or without decay. The corrected values
  // are written to the template and so hold for all its sharks.
  if (p.m_Szog_K < 0) p.m_Szog_K = -p.m_Szog_K;
  if (p.m_Szog_B < 0) p.m_Szog_B = -p.m_Szog_B;
  if (p.m_Szog_K == 0) p.m_Szog_K = 0.1f;
  if (p.m_Szog_B == 0) p.m_Szog_B = 0.075f;
  if (p.m_Szog_V0 == 0) p.m_Szog_V0 = 15.0f;
  if (p.m_ChargeIgnore < 1) p.m_ChargeIgnore = 5;
  if (p.m_Inertia_Eps <= 0) p.m_Inertia_Eps = 0.1f;
  // The flash's arithmetic halves the period: below 2 it would divide by 0.
  if (p.m_VibrationPeriod < 2) {
    TRTrace("%s %d: m_VibrationPeriod %d taken as 2", GetActFactory()->GetClassName(), (int)GetID(),
            (int)p.m_VibrationPeriod);
    p.m_VibrationPeriod = 2;
  }
  TRActor *pl = TRPlayerActor();
  m_Waterlevel = pl ? TRLocalPos(pl).y - pl->m_depth : 0.0f;
}

void Shark_1::OnDeactivate() {
  if (!csont) return;
  // The groups go back to the primitives before the array that holds them is freed.
  RestoreCSensors();
  delete[] CSensors;
  CSensors = nullptr;
  m_nSensors = 0;
  csont->EndSkel();
}

// --- sensor groups -----------------------------------------------------------------------

void Shark_1::BackupCSensors() {
  if (!csont) return;
  int32_t n = 0;
  for (VKPrim *q = csont->GetFirstPrim(); q; q = q->GetNext()) n++;
  // An array already held is reused with its old count, and the copy loop below stops at that
  // count, so a longer primitive list can't overrun it.
  if (!CSensors) {
    CSensors = new VKPropColliSet[n > 0 ? n : 1];
    m_nSensors = n;
  }
  int32_t i = 0;
  for (VKPrim *q = csont->GetFirstPrim(); q && i < m_nSensors; q = q->GetNext()) CSensors[i++] = (int32_t)q->m_SensorGroup;
}

// Groups are matched to primitives by list position alone, so the list must keep its order between
// backup and restore.
void Shark_1::RestoreCSensors() {
  if (!CSensors || !csont) return;
  int32_t i = 0;
  for (VKPrim *q = csont->GetFirstPrim(); q && i < m_nSensors; q = q->GetNext()) q->m_SensorGroup = (int32_t)CSensors[i++];
  csont->CalcPrimGroups();
  csont->InvalidatePos(0);
}

// Only three group bits are dropped and one is set; the rest stay. The copy in CSensors is
// untouched, which lets Execute bring the body back once the shark has faded.
void Shark_1::ClearCSensors() {
  if (!csont) return;
  for (VKPrim *q = csont->GetFirstPrim(); q; q = q->GetNext())
    q->m_SensorGroup = ((int32_t)q->m_SensorGroup & ~(0x4 | 0x200 | 0x80000)) | 0x200000;
  csont->CalcPrimGroups();
  csont->InvalidatePos(0);
}

// --- helpers of the step -----------------------------------------------------------------

bool Shark_1::OutOfView(const VKVect *at) const {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  // Without a camera or model the shark counts as out of view, so an expired lifetime or a rebirth
  // isn't held up.
  if (!cam || !csont) return true;
  VKBox box{};
  csont->GetBoundingBox(box);
  if (at) {
    // The box is where the model stands now, so it is shifted by the difference to `at`.
    VKVect s = *at - TRWorldPos(csont);
    box.Shift(s);
  }
  return cam->Clip(box, vkpGame->mtxView) != 0;
}

// The offset abs is left to the callers: activation zeroes it, rebirth sets it to the rebirth
// point. With the default speeds velo starts at (0.1 + 0.3) / 2 = 0.2.
void Shark_1::Restart() {
  catt = c0 = c4 = c4nyit = 0;
  linec = VKNextRandom() & 15;
  TRSetState(this, state, CRUISE, "state");
  TRSetState(this, menekul, ALIVE, "menekul");
  colivolt = 0;
  velo = (GP->velomin + GP->velomax) / 2;
  acc = GP->restriction;
  ay = ax = tax = 0;
  v = VKVect{};
}

// Turn adds day once for each count of c0, two more times than the gap was divided by, so the
// shark swings a little past tay. With r = 0 that is 23 steps of 1/21, about 98.6 degrees for a 90
// degree turn.
void Shark_1::SetUpTurn() {
  const int32_t r = Rnd(16);
  day = (ANGLE)(S(tay - ay) / (r + 21));
  c0 = r + 23;
}

// The dive band is measured from the home height, the sink limit from the water level. A sinking
// shark is not caught again, so velo is zeroed and the turn set up once per sink; the turn is what
// Sink plays out when the shark is back under the limit.
void Shark_1::Band(bool exclude11) {
  Shark_1Props &p = *GP;
  if (abs.y < -p.diveclimb)
    tax = RadToANGLE(0.25f);
  else if (abs.y > p.diveclimb)
    tax = RadToANGLE(-0.25f);
  if (trans.y > m_Waterlevel - p.m_UnderWaterLimit && state != SINK && !(exclude11 && state == KNOCKBACK)) {
    tax = RadToANGLE(-0.25f);
    TRSetState(this, state, SINK, "state");
    velo = 0;
    SetUpTurn();
  }
}

void Shark_1::Cruise(VKBrick *owner) {
  Shark_1Props &p = *GP;
  // m_AutoCount is 0 before the count starts and stays at 1 when it has run out, until the shark
  // is out of view. A lifetime of 30 at a frame rate of 30 starts at 901 and reaches 1 after 900
  // more cruising frames; other states don't count.
  if (m_IsAutomatic) {
    if (m_AutoCount == 0)
      m_AutoCount = VKTruncToInt((float)p.m_LifeTime * vkActFrameRate + 1.0f);
    else if (m_AutoCount > 1)
      m_AutoCount -= 1;
    else if (OutOfView(nullptr)) {
      TRResidentOwner(owner, false);
      m_AutoCount = m_IsAutomatic = 0;
    }
  }
  // c0 is 0 only at the start of a cruise leg, so each leg gets one pitch, from -0.2 to 0.15
  // radians.
  if (c0 == 0) tax = RadToANGLE((float)(Rnd(8) - 4) * 0.05f);
  // Tested before the leg's length, so a shark too far out heads home instead of taking a random
  // turn.
  if (Len2(abs) > sharkrad2) {
    tay = angletoy(trans, o_t);
    TRSetState(this, state, TURN, "state");
    SetUpTurn();
    iva = 0;
    return;
  }
  c0 += 1;
  if (c0 > linec) {
    // Radians: about 86 and 46 degrees one way, 80 and 40 the other.
    static const float kTurns[4] = {1.5f, -1.4f, 0.8f, -0.7f};
    tay = ay + RadToANGLE(kTurns[Rnd(4)]);
    TRSetState(this, state, TURN, "state");
    SetUpTurn();
    iva = 0;
  }
}

// Clearing catt here is what lets the trigger in pr1 fire again: after an attack that left catt
// set, the shark must first complete a turn.
void Shark_1::Turn(bool clearCatt) {
  if (c0 != 0) {
    ay += day;
    c0 -= 1;
    return;
  }
  if (clearCatt) catt = 0;
  TRSetState(this, state, CRUISE, "state");
  linec = 50 + Rnd(128);
}

void Shark_1::Sink(bool clearCatt) {
  Shark_1Props &p = *GP;
  // Band has zeroed velo, so above the limit the shark drops straight down by the gravity step
  // each frame. Below it the stored turn runs and ends in CRUISE.
  if (trans.y > m_Waterlevel - p.m_UnderWaterLimit) {
    abs.y -= p.m_Inertia_Gravity;
    acc = 0;
  } else {
    Turn(clearCatt);
  }
}

// Between velomin and velomax acc is left as it was, so the speed climbs until it passes the
// maximum, then falls until it is under the minimum, and never settles.
void Shark_1::Regulate() {
  Shark_1Props &p = *GP;
  if (velo > p.velomax)
    acc = -p.restriction;
  else if (velo < p.velomin)
    acc = 0.01f + (float)Rnd(16) * 0.001f;
}

void Shark_1::Move() {
  v = Forward(ay, ax) * velo;
  v.w = 0;
  abs += v;
  abs.w = 0;
  trans = o_t + abs;
  trans.w = 0;
  anglex = ax;
  angley = ay;
  // At velo 0.2 and acc 0.003 the cycle advances 0.12 + 0.4 + 0.5 = 1.02 keys a frame. Keys 1 to
  // 20 span 19, hence the wrap by 19. A shark backing off at -0.3 runs slightly backwards, which
  // the lower wrap catches.
  frame += 40.0f * acc + 2.0f * velo + 0.5f;
  if (frame >= 20.0f)
    frame -= 19.0f;
  else if (frame < 1.0f)
    frame += 19.0f;
}

void Shark_1::StartAttack(VKBrick *owner, float d2) {
  c0 = 0;
  iva = 0;
  acc = 0.025f;
  TRSetState(this, state, ATTACK, "state");
  // An automatic owner is made resident for the chase; m_IsAutomatic tells Cruise to hand it back
  // after the lifetime.
  if (owner && owner->IsOnFlag(VKF_AUTOMATIC)) {
    TRResidentOwner(owner, true);
    m_IsAutomatic = 1;
  }
  TRPlaySound(GP->chasingsnd, 0);
  // The close-range sound is armed only when the chase starts more than 20 units away; pr1 plays
  // it once inside about 14.
  m_Sense2Warning = d2 > 400.0f ? 1 : 0;
}

// A nonzero cattValue blocks the trigger in pr1 until Turn clears it; without it the shark would
// attack again in the same step.
void Shark_1::EndAttack(int32_t cattValue) {
  TRSetState(this, state, CRUISE, "state");
  c4 = c0 = freeze = 0;
  catt = cattValue;
  linec = 100;
}

// --- the state step ----------------------------------------------------------------------

void Shark_1::pr1(VKBrick *owner) {
  Shark_1Props &p = *GP;
  // Without a player the shark's own position stands in, which makes every offset below zero.
  const VKVect P = trZuvo ? TRWorldPos(trZuvo) : trans;
  Band(true);
  if (state != ATTACK && c4nyit > 0) c4nyit -= 1;

  switch (state) {
    case CRUISE:
      Cruise(owner);
      break;
    case TURN:
      Turn(true);
      break;
    case SINK:
      Sink(true);
      break;
    case KNOCKBACK:
      // The knock-back has died out. A living shark turns toward the player in 15 equal steps; one
      // without energy stays in this state and no longer steers.
      if (Vi.x == 0 && Vi.y == 0 && Vi.z == 0) {
        if (p.SharkEnergyBck > 0) {
          const VKVect d = P - trans;
          tax = Pitch(d);
          tay = Heading(d);
          TRSetState(this, state, TURN, "state");
          c0 = 15;
          day = (ANGLE)(S(tay - ay) / 15);
          iva = 0;
        }
      } else {
        if (trans.y < m_Waterlevel) {
          // Drag takes a fixed share of Vi each frame and so never reaches zero by itself; the Eps
          // test ends it. With resistance 0.01 and Eps 0.1 a component of 1.0 lasts about 230
          // frames.
          Vi = Vi - Vi * p.m_Inertia_Resistance;
          Vi.w = 0;
          acc = -p.m_Inertia_Resistance;
          if (velo < p.m_Inertia_Resistance) velo = p.m_Inertia_Resistance;
          const float e = p.m_Inertia_Eps;
          if (Vi.x > -e && Vi.x < e && Vi.y > -e && Vi.y < e && Vi.z > -e && Vi.z < e) Vi = VKVect{};
        } else {
          // Out of the water there is no drag, only gravity, until the shark falls back in.
          Vi.y -= p.m_Inertia_Gravity;
          acc = 0;
        }
        abs += Vi;
        abs.w = 0;
      }
      break;
    case ATTACK: {
      if (!TRPlayerControlled()) {
        EndAttack(1);
        break;
      }
      // c4 is 0 during the chase; OnAutoCollision sets it to 1 at a bite, which switches to the
      // back-off below.
      if (c4 == 0) {
        VKVect d = P + TRPlayerSpeed() - trans;
        d.w = 0;
        tax = Pitch(d);
        tay = Heading(d);
        // A player more than 30 degrees above or below is given up.
        const int32_t lim = S(Deg(30.0f));
        if (S(tax) < -lim || S(tax) > lim) {
          EndAttack(1);
          break;
        }
        const float d2 = Len2(d);
        if (m_Sense2Warning && d2 < 200.0f) {
          TRPlaySound(p.chasingClosesnd, 0);
          m_Sense2Warning = 0;
        }
        if (d2 < 80.0f && c4nyit < 5) c4nyit += 1;
        c0 += 1;
        // Dividing the remaining gap by the frames left closes it exactly: 1/9 of it at c0 = 1,
        // all of it at c0 = 9. From then on the shark is locked on the target until frame 120 ends
        // the chase.
        if (c0 < 10) {
          day = (ANGLE)(S(tay - ay) / (10 - c0));
          ay += day;
          dax = (ANGLE)(S(tax - ax) / (10 - c0));
          ax += dax;
        } else if (c0 < 120) {
          ay = tay;
          ax = tax;
        } else {
          EndAttack(1);
        }
      } else {
        if (c4nyit > 0) c4nyit -= 1;
        c4 += 1;
        // After a bite c4 shows 2 and 3 with the shark held still, then at 4 it is thrown back at
        // full cruise speed. Regulate brings it forward again over the next frames.
        if (c4 < 4) {
          velo = 0;
        } else {
          velo = -p.velomax;
          EndAttack(1);
        }
      }
      break;
    }
    default:
      break;
  }

  // The attack trigger.
  if (state != ATTACK) {
    TRActor *pl = TRPlayerActor();
    if (pl && !pl->m_Invisible && catt == 0 && menekul == ALIVE && m_Attacked_n_frames_ago == 0 &&
        state != SINK && state != KNOCKBACK && !(TRPlayerSongs() & 2) && TRPlayerControlled()) {
      VKVect d = P - trans;
      d.w = 0;
      const float d2 = Len2(d);
      const int32_t dh = S(Heading(d) - ay), dv = S(Pitch(d) - ax);
      // Bounds as 64-bit values: a half cone of half a turn or more stays defined.
      const int64_t h = S(TAMH), w = S(TAMV);
      if (d2 < sensingdist2 && dh > -h && dh < h && dv > -w && dv < w)
        StartAttack(owner, d2);
    }
  }

  // Dying.
  if (menekul == EMPTIED) TRSetState(this, menekul, ROLLING, "menekul");
  if (p.SharkEnergyBck <= 0) {
    acc = -p.m_Inertia_Resistance;
    if (velo < p.m_Inertia_Resistance) velo = p.m_Inertia_Resistance;
  }

  // Speed and pitch.
  if (freeze) {
    // A frozen shark keeps its speed and pitch, but Move still runs, so it drifts on.
    freeze -= 1;
    acc = 0;
  } else {
    // The new speed uses the acc of the previous step; Regulate then chooses the one for the next.
    velo += acc;
    if (state == ATTACK || menekul != ALIVE) {
      if (velo > p.chasespeed) velo = p.chasespeed;
    } else {
      Regulate();
    }
    PitchStep();
  }
  Move();
}

// The step is fixed, so the pitch hovers around tax by half a degree rather than resting on it.
// Reaching 0.25 radians from level takes 29 frames.
void Shark_1::PitchStep() {
  static const ANGLE kHalfDegree = TRTruncAngle(4294967296.0f / 720.0f);
  if (S(tax) < S(ax))
    ax -= kHalfDegree;
  else
    ax += kHalfDegree;
}

// --- the frame ---------------------------------------------------------------------------

void Shark_1::Skeleton(bool jaw) {
  VKSkeletonModel *m = csont;
  // The swim pose must come first: the jaw, bend and shake change the bones it has set, and the
  // matrices are built from the result.
  m->InterpolateTime(1, 20, frame);
  if (jaw && c4nyit) TurnBone(m, 8, -0.04f * (float)c4nyit, 0.0f);
  if (state == TURN) {
    // The bend is taken back over c0 = 9 to 0, ten frames of 2, so a full bend of 20 is straight
    // again as the turn ends.
    if (c0 < 10)
      iva -= 2;
    else if (iva < 20)
      iva += 2;
    JQLayerPose(m, 21, (float)S(day) * (float)iva * kAngleToRad);
  }
  if (state == ATTACK && c4) {
    // Folds the counter into 0 1 2 3 4 3 2 1, which swings the bone evenly to both sides, from
    // -0.08 to 0.08.
    int32_t k = c4 & 7;
    if (k >= 5) k = 8 - k;
    TurnBone(m, 5, 0.0f, 0.04f * (float)(k - 2));
  }
  m->SetMatrices();
  m->SetVertices();
}

void Shark_1::Execute() {
  VKBrick *owner = GetOwner();
  if (!GP || !csont || !owner) return;
  Shark_1Props &p = *GP;
  VKAct *toDeact = TRActOf(p.m_ToDeactivate);

  // Out of sight, a cruising shark rests.
  if (state == CRUISE) {
    VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
    if (cam) {
      // Sight ends at the nearer of far plane and fog end; a fog end of 0 counts as no fog. The
      // act named by m_ToDeactivate is switched off while the shark rests and on again when it
      // moves.
      float sight = cam->m_FarPlane;
      const VKVect c = TRWorldPos(cam);
      const bool upper = ((int32_t)cam->m_CameraFlags & VKCAMERA_WATER) && c.y > cam->m_WaterLevel;
      const float fog = upper ? VKFog::m_UpperFogEnd : VKFog::m_LowerFogEnd;
      if (fog != 0 && fog < sight) sight = fog;
      const VKVect d = TRWorldPos(owner) - c;
      if (Len2(d) > sight * sight) {
        if (toDeact && toDeact->IsOnFlag(VKF_ACTIVE)) toDeact->Deactivate(1);
        return;
      }
    }
  }
  if (toDeact && !toDeact->IsOnFlag(VKF_ACTIVE)) toDeact->Activate(1);
  if (TRActor *pl = TRPlayerActor()) m_Waterlevel = TRLocalPos(pl).y - pl->m_depth;
  if (m_ChargeFrames > 0) m_ChargeFrames -= 1;
  if (m_Attacked_n_frames_ago > 0) m_Attacked_n_frames_ago -= 1;
  if ((int32_t)p.Tank && csont->IsOnFlag(VKF_HIDDEN)) return;
  if (menekul == GONE) {
    csont->SetFlag(VKF_HIDDEN | kColiNoSearch);
    csont->m_ModelAlpha = 1.0f;
    return;
  }

  pr1(owner);

  // Keep clear of the player.
  if (trZuvo) {
    const VKVect q = TRLocalPos(trZuvo);
    VKVect d = trans - q;
    d.w = 0;
    const float d2 = Len2(d);
    // 1.69 is 1.3 squared. The shark is moved outward along the line to the player until it is 1.3
    // away: at distance 1.0 by 0.3. At distance 0 there is no direction, so nothing is done.
    if (d2 < 1.69f) {
      const float l = sqrtf(d2);
      if (l > 0) {
        const VKVect corr = d * (1.3f / l) - d;
        abs += corr;
        abs.w = 0;
        trans = o_t + abs;
        trans.w = 0;
      }
    }
  }

  // Pose.
  TRSetLocalPos(owner, trans);
  VKMatrix &lm = owner->mtx.m_Value;
  ROT_YZ(&lm, angley, anglex);
  // Both must be small to stop: at the ends of a swing V is near zero, in the middle X is.
  if (m_Szog_V > -p.m_Szog_Eps && m_Szog_V < p.m_Szog_Eps && m_Szog_X > -p.m_Szog_Eps && m_Szog_X < p.m_Szog_Eps) {
    m_Szog_V = m_Szog_X = 0;
  } else {
    // A damped spring in degrees. With V0 15, K 0.1 and B 0.075 the first frame gives A = -1.125
    // and V = X = 13.875.
    m_Szog_A = -p.m_Szog_K * m_Szog_X - p.m_Szog_B * m_Szog_V;
    m_Szog_V += m_Szog_A;
    m_Szog_X += m_Szog_V;
    lm.XRot(m_Szog_X * kDegToRad);
  }
  if (menekul == ROLLING) {
    // At 0.2 radians a frame fading starts past 5 radians at an alpha of about 0.74 and reaches
    // zero at 20, after some 100 frames and a little over three rolls.
    anglez += 0.2f;
    lm.XRot(anglez);
    if (anglez > 5.0f) {
      const float a = 1.0f - 0.05f * anglez;
      if (a < 0)
        TRSetState(this, menekul, FADED, "menekul");
      else
        csont->m_ModelAlpha = a;
    }
  }
  owner->InvalidatePos(0);

  // Walls.
  for (int round = 0; round < 8 && vkpGame && vkpGame->CheckColliAttacking(owner, 1, VKCOLI_SEARCH, 14); round++) {
    const VKVect n = vkpGame->m_cinfo.sensor.cnorm;
    // Counts down per wall contact, not per frame, so the next turn-around waits for 40 further
    // contacts.
    if (colivolt) colivolt -= 1;
    float L = velo;
    if (state == KNOCKBACK) {
      L = sqrtf(Len2(Vi));
      // A knocked-back shark bounces off along the wall's normal with a quarter of its speed.
      Vi = n * (0.25f * L);
      Vi.w = 0;
    }
    // The speed can be zero or negative after a bite; the minimum makes sure the push still leads
    // out of the wall.
    if (L < 0.1f) L = 0.1f;
    v = n * L;
    v.w = 0;
    abs += v;
    abs.w = 0;
    trans = o_t + abs;
    trans.w = 0;
    TRSetLocalPos(owner, trans);
    owner->InvalidatePos(0);
    if (state == ATTACK) {
      c4 = c0 = freeze = 0;
      catt = 100;
      linec = 100;
      TRSetState(this, state, CRUISE, "state");
    }
    // A normal this flat means a wall, not a floor. An attack just ended above arrives here as
    // CRUISE, so it turns around too. Subtracting half a turn from tay reverses the heading.
    if (state == CRUISE && n.y < 0.5f && colivolt == 0) {
      TRSetState(this, state, TURN, "state");
      tay -= 0x80000000u;
      c0 = 23;
      day = (ANGLE)(S(tay - ay) / 21);
      iva = 0;
      colivolt = 40;
    }
    if (n.y >= 0.5f) tax = RadToANGLE(0.25f);
  }

  Skeleton(true);

  // Faded out.
  if (menekul == FADED) {
    // The body's groups were emptied at death and must be back before a rebirth.
    RestoreCSensors();
    p.SharkEnergyBck = p.SharkEnergy;
    if ((int32_t)p.m_Reborn == 0) {
      owner->SetFlag(VKF_DELETE);
      if (VKBrickProps *bt = owner->GetProps()) bt->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC | VKF_ACTIVE);
      TRSetState(this, menekul, GONE, "menekul");
      TRTrace("Shark_1 %d removed", (int)GetID());
    } else if (p.m_RebornTime == 0) {
      TRSetState(this, menekul, GONE, "menekul");
    } else if (m_RebornCounter == 0) {
      // The counter is 0 before the wait, falls to 1 during it and stays there until the rebirth
      // point is clear.
      m_RebornCounter = p.m_RebornTime;
      if (VKBrick *c = csont->GetFirstChild()) c->Deactivate();
      csont->SetFlag(VKF_HIDDEN | kColiNoSearch);
    } else if (m_RebornCounter > 1) {
      m_RebornCounter -= 1;
    } else {
      const VKVect R{p.m_RebornX, p.m_RebornY, p.m_RebornZ, 0.0f};
      // Without a player the huge offset passes the distance test, which asks for more than 15
      // units.
      VKVect dp = trZuvo ? TRWorldPos(trZuvo) - R : VKVect{1e9f, 0, 0, 0};
      dp.w = 0;
      if (Len2(dp) > 225.0f && OutOfView(&R)) {
        m_RebornCounter = 0;
        // The home point stays, so sharkrad and diveclimb are still measured from the old o_t
        // after a rebirth elsewhere.
        abs = R - o_t;
        abs.w = 0;
        trans = o_t + abs;
        trans.w = 0;
        TRSetLocalPos(owner, trans);
        owner->InvalidatePos(0);
        if (VKBrick *c = csont->GetFirstChild()) c->Activate();
        csont->ClrFlag(VKF_DELETE | VKF_HIDDEN | kColiNoSearch);
        csont->m_ModelAlpha = 1.0f;
        p.SharkEnergyBck = p.SharkEnergy;
        // Sets menekul back to ALIVE, which ends this branch; the roll angle is cleared separately
        // for the next death.
        Restart();
        anglez = 0;
        TRTrace("Shark_1 %d reborn at %g %g %g", (int)GetID(), (double)R.x, (double)R.y, (double)R.z);
      }
    }
  }

  SharkPainFlash(csont, m_PainFramesLeft, p.m_VibrationTime, p.m_VibrationPeriod);
}

// --- collisions and messages -------------------------------------------------------------

void Shark_1::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || !GP || !trZuvoAct) return;
  VKColiSide *my = nullptr;
  // The shark's side is the one opposite the player's handler; contacts without the player are
  // ignored.
  if (info->attack.handler == trZuvoAct)
    my = &info->sensor;
  else if (info->sensor.handler == trZuvoAct)
    my = &info->attack;
  else
    return;
  Shark_1Props &p = *GP;
  const bool sphere = my->prim && my->prim->IsDerivedFrom(VKPrimSphereFactoryInstance.m_nType);
  // Only a sphere primitive bites. The knock-back case covers a charge taken during an attack in
  // this same frame, when m_ChargeFrames is still at its full value: the shark's bite counts as
  // well.
  if (m_Attacked_n_frames_ago == 0 && menekul != ROLLING && sphere &&
      (state == ATTACK || (state == KNOCKBACK && stateOLD == ATTACK && m_ChargeFrames == p.m_ChargeIgnore))) {
    c4 = 1;
    acc = 0;
    TRPlaySound(p.attacksnd, 0);
    TRSendDamage(trZuvo, harap_en);
    TRPlaySound(p.chasingendsnd, 0);
    if (p.harap_part) Request(p.harap_part, 1, 1, 0, 1);
    // For 30 frames the shark neither bites nor senses the player.
    m_Attacked_n_frames_ago = 30;
  }
  if (info->common_group & 0x80000) {
    // Goes through TRShark_1Hnd to Charged, so contact and message share one set of conditions.
    TRSend(GetOwner(), TRMSG_CHRG);
    return;
  }
  if (my->prim && my->prim->IsDerivedFrom(VKPrimBoxFactoryInstance.m_nType)) {
    // Changes only the offset; the brick moves with the next Execute.
    abs -= my->cnorm * 0.2f;
    abs.w = 0;
    trans = o_t + abs;
    trans.w = 0;
  }
}

// The callers take the energy off first. A shark with none left loses its sensor groups and levels
// out for the roll; any other starts the wobble by its initial speed.
void Shark_1::HitOutcome() {
  Shark_1Props &p = *GP;
  if (p.SharkEnergyBck <= 0) {
    TRPlaySound(p.sharkdsnd, 0);
    ClearCSensors();
    TRSetState(this, menekul, EMPTIED, "menekul");
    acc = 0.03f;
    c0 = c4 = 0;
    linec = 100;
    ax = tax = 0;
    if (p.annyi_part) Request(p.annyi_part, 1, 1, 0, 1);
  } else {
    TRPlaySound(p.m_PainSndID, 0);
    m_Szog_X = 0;
    m_Szog_V = p.m_Szog_V0;
  }
}

int32_t Shark_1::Charged() {
  if (!GP || !trZuvoAct) return TRCHRG_STOPLIMIT;
  Shark_1Props &p = *GP;
  VKVect rel = v - TRPlayerSpeed();
  rel.w = 0;
  // A charge counts only outside the ignore time, at a relative speed above about 0.22 a frame,
  // and on a shark that is alive or frozen.
  if (m_ChargeFrames || Len2(rel) <= 0.05f || (menekul != ALIVE && freeze == 0)) return TRCHRG_STOPLIMIT;
  m_ChargeFrames = p.m_ChargeIgnore;
  // With the defaults a full shark falls to 65, 30 and -5, so the third charge kills; with extra
  // strength one charge takes 105 and is enough.
  p.SharkEnergyBck -= p.m_ChEnergyLoss;
  if (TRPlayerExtraStrength()) p.SharkEnergyBck -= 2.0f * p.m_ChEnergyLoss;
  m_PainFramesLeft = p.m_VibrationTime;
  Vi = TRPlayerSpeed() * (p.m_Inertia_n * 0.5f);
  Vi.w = 0;
  stateOLD = state;
  TRSetState(this, state, KNOCKBACK, "state");
  HitOutcome();
  return TRCHRG_STOPLIMIT;
}

int32_t Shark_1::Sonared(float *args) {
  if (!GP || !trZuvoAct) return 0;
  Shark_1Props &p = *GP;
  if (TRPlayerPowerSonar() && m_ChargeFrames == 0) {
    m_ChargeFrames = p.m_ChargeIgnore;
    p.SharkEnergyBck -= p.m_PSEnergyLoss;
    if (TRPlayerExtraStrength()) p.SharkEnergyBck -= p.m_PSEnergyLoss;
    m_PainFramesLeft = p.m_VibrationTime;
    if (args) {
      const float *w = args + TRSONR_MATRIX;
      const VKVect axis{w[8], w[9], w[10], 0.0f};
      VKVect q{w[12], w[13], w[14], 0.0f};
      VKVect d = q - trans;
      d.w = 0;
      // The push weakens with distance: with m_Inertia_n 1 it is 2.5 at the source and 0.5 at 4
      // units.
      Vi = axis * (5.0f / (sqrtf(Len2(d)) + 1.0f) * p.m_Inertia_n * 0.5f);
      Vi.w = 0;
    }
    stateOLD = state;
    TRSetState(this, state, KNOCKBACK, "state");
    HitOutcome();
    return 0;
  }
  if (TRPlayerSongs() & 4) {
    if (TRPlayerTuned()) TRPlayStaticSound(TRPlayerSongSound(2), 0, 1000);
    freeze = p.FreezeTime;
    // freeze holds the speed, so the cut to 30 percent lasts as long as the freeze.
    velo *= 0.3f;
    if (state == ATTACK) c4 = 10;
    return 0;
  }
  TRActor *pl = TRPlayerActor();
  VKBrick *owner = GetOwner();
  if (!pl || !owner) return 0;
  VKVect d = TRLocalPos(owner) - TRWorldPos(pl);
  d.w = 0;
  const float d2 = Len2(d);
  // Unlike the trigger in pr1 this tests neither the cone nor catt, so a ping also draws a shark
  // that faces away.
  if (d2 < sensingdist2 && !pl->m_Invisible && m_Attacked_n_frames_ago == 0 && state != SINK &&
      state != KNOCKBACK && !(TRPlayerSongs() & 2) && TRPlayerControlled())
    StartAttack(owner, d2);
  return 0;
}

int32_t TRShark_1Hnd(VKBrick *brick, int32_t code, float *args) {
  TRActor *a = Actor(brick);
  Shark_1 *s = a ? SharkOf(a->m_pMainAct.Get()) : nullptr;
  if (code == TRMSG_CHRG) return s ? s->Charged() : TRCHRG_STOPLIMIT;
  // The pulse's travel axis and position.
  if (code == TRMSG_SONR)
    return s ? s->Sonared(TRPayload(s, code, args, (int32_t)TRSONR_MATRIX + TRMATRIX_POS + 3)) : 0;
  return -1;
}

// --- the ambient shark -------------------------------------------------------------------

void Shark_2::pr1(VKBrick *owner) {
  // This shark is never knocked back, so Band needs no exception, and with no attack trigger catt
  // can stay as it is.
  Band(false);
  switch (state) {
    case CRUISE:
      Cruise(owner);
      break;
    case TURN:
      Turn(false);
      break;
    case SINK:
      Sink(false);
      break;
    default:
      break;
  }
  velo += acc;
  Regulate();
  PitchStep();
  Move();
}

// There is no sight test, so it swims at any distance, and the water level stays the one read at
// activation.
void Shark_2::Execute() {
  VKBrick *owner = GetOwner();
  if (!GP || !csont || !owner) return;
  pr1(owner);
  TRSetLocalPos(owner, trans);
  ROT_YZ(&owner->mtx.m_Value, angley, anglex);
  owner->InvalidatePos(0);
  Skeleton(false);
}
