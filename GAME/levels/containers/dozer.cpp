// The container stage's machines: dozer, containers, loading-bay door,
// whirl pusher and crane.
#include "GAME/levels/containers/dozer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/qvwhirl.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/switcher.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/fx/jqfixlight.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/tremitter.h"
#include "GAME/devices/jqpump.h"
#include "GAME/core/ctrlmisc.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmorph.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"
#include "VK/vksstor.h"

// Runs the machinery of the container stage as acts that drive one another. The crane waits for
// its switches, carries the dozer over and wakes it with TRMSG_WAKE; the dozer then follows sonar
// hits from cell to cell, asks a container through the TRMSG_DOZER block whether it can be pushed,
// and drags it along; the door polls the dozer's m_connectstate. The states live in the act
// templates. Dozer, containers and crane save themselves in records of fixed offsets, so Save and
// Load must change together, and activation has to resolve the part handles before a record is
// loaded.
JQDozerActFactory JQDozerActFactoryInstance("JQDozerAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQDozerAct, JQ_DOZER_FIELDS)
JQDozerActProps::JQDozerActProps() { JQ_DOZER_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQDozerAct::GetActFactory() { return &JQDozerActFactoryInstance; }
VKActFactory *JQDozerAct::Factory() { return &JQDozerActFactoryInstance; }

JQContainerActFactory JQContainerActFactoryInstance("JQContainerAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQContainerAct, JQ_CONTAINER_FIELDS)
JQContainerActProps::JQContainerActProps() { JQ_CONTAINER_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQContainerAct::GetActFactory() { return &JQContainerActFactoryInstance; }
VKActFactory *JQContainerAct::Factory() { return &JQContainerActFactoryInstance; }

JQLYDoorActFactory JQLYDoorActFactoryInstance("JQLYDoorAct", TRActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQLYDoorAct, JQ_LYDOOR_FIELDS)
JQLYDoorActProps::JQLYDoorActProps() { JQ_LYDOOR_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQLYDoorAct::GetActFactory() { return &JQLYDoorActFactoryInstance; }
VKActFactory *JQLYDoorAct::Factory() { return &JQLYDoorActFactoryInstance; }

JQQVWhirl2000ToszogatoActFactory JQQVWhirl2000ToszogatoActFactoryInstance("JQQVWhirl2000ToszogatoAct");
VK_REGISTER_TEMPLATE_FIELDS(JQQVWhirl2000ToszogatoAct, JQ_WHIRLPUSH_FIELDS)
JQQVWhirl2000ToszogatoActProps::JQQVWhirl2000ToszogatoActProps() { JQ_WHIRLPUSH_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQQVWhirl2000ToszogatoAct::GetActFactory() { return &JQQVWhirl2000ToszogatoActFactoryInstance; }
VKActFactory *JQQVWhirl2000ToszogatoAct::Factory() { return &JQQVWhirl2000ToszogatoActFactoryInstance; }

JQCraneActFactory JQCraneActFactoryInstance("JQCraneAct", VKActor::Factory);
VK_REGISTER_TEMPLATE_FIELDS(JQCraneAct, JQ_CRANE_FIELDS)
JQCraneActProps::JQCraneActProps() { JQ_CRANE_FIELDS(VK_FIELD_DEFAULT) }
VKActFactory *JQCraneAct::GetActFactory() { return &JQCraneActFactoryInstance; }
VKActFactory *JQCraneAct::Factory() { return &JQCraneActFactoryInstance; }

namespace {

constexpr float kTwoDeg = 0.0349066f;
constexpr float kTenDeg = 0.174533f;
constexpr float kTurbine = 1.39626f;  // 80 degrees a frame
constexpr float kAccel = 0.02f;
constexpr float kArmStep = 0.00872665f;
// Frames after an accepted hit in which further hits are dropped.
constexpr int32_t kSonarCooldown = 10;
// The blade is tested a thousandth of a unit past its tip: a contact pulls
// the dozer back until the tip lies on the contact, and the next test must
// still find it there (exactly on the boundary, rounding could lose the
// container and leave a push without its goal and block tests).
constexpr float kBladeReach = 0.001f;
// Bits of the game state's flag word, set when a waiting dozer accepts a hit and when it retires.
// The 0x20 here is unrelated to the 0x20 in m_restrict.
constexpr int32_t kFlagDriven = 0x10, kFlagRetired = 0x20;
// World position a pushed or pulled container has to reach. The test is a squared distance below
// 2, so about 1.41 units off still counts.
const VKVect kGoal{-7.5f, -200.0f, 180.0f, 0};

// --- records: fixed offsets, little-endian words ------------------------------------------

void PutI(uint8_t *r, int off, int32_t v) { std::memcpy(r + off, &v, 4); }
void PutF(uint8_t *r, int off, float v) { std::memcpy(r + off, &v, 4); }
void PutV(uint8_t *r, int off, const VKVect &v) {
  const float w[4] = {v.x, v.y, v.z, v.w};
  std::memcpy(r + off, w, 16);
}
void PutM(uint8_t *r, int off, const VKMatrix &m) {
  float w[16];
  MatrixToWords(m, w);
  std::memcpy(r + off, w, 64);
}
int32_t GetI(const uint8_t *r, int off) {
  int32_t v;
  std::memcpy(&v, r + off, 4);
  return v;
}
float GetF(const uint8_t *r, int off) {
  float v;
  std::memcpy(&v, r + off, 4);
  return v;
}
VKVect GetV(const uint8_t *r, int off) {
  float w[4];
  std::memcpy(w, r + off, 16);
  return VKVect{w[0], w[1], w[2], w[3]};
}
VKMatrix GetM(const uint8_t *r, int off) {
  float w[16];
  std::memcpy(w, r + off, 64);
  VKMatrix m;
  WordsToMatrix(w, m);
  return m;
}

// --- small shared steps ------------------------------------------------------------------

int32_t &GameFlags() {
  static int32_t none = 0;
  if (!gamestatep) return none = 0;
  return gamestatep->m_flags.m_Value;
}
// The level-progress flags changed by an act, and the trace line saying so.
void ChangeFlags(VKAct *a, int32_t set, int32_t clear) {
  int32_t &f = GameFlags();
  f = (f | set) & ~clear;
  TRTrace("%s %d: flags 0x%x", a->GetActFactory()->GetClassName(), (int)a->GetID(), (unsigned)f);
}
void TaskDone(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

// The first `n` sound children of a brick, in child order.
template <int N>
void CollectSounds(VKBrick *owner, VKHandleRef<VKSound> (&slots)[N], int32_t (&states)[N]) {
  // Walks on from each sound found, so bricks between the sounds are skipped. Sounds beyond N are
  // passed over without being stored.
  int n = 0;
  for (VKBrick *b = owner ? owner->GetFirstChild() : nullptr; b; b = b->GetNext()) {
    VKBase *s = FindNext(b, VKSound::Factory()->m_nType);
    if (!s) break;
    if (n < N) slots[n++] = static_cast<VKSound *>(s);
    b = static_cast<VKSound *>(s);
  }
  // Slots left over are emptied, and the play helpers accept an empty slot. The states are zeroed
  // as well, so a loop that is still running must be stopped before this call or nothing will stop
  // it later.
  for (int i = 0; i < N; i++) {
    if (i >= n) slots[i] = nullptr;
    states[i] = 0;
  }
}

void PlayOnce(VKHandleRef<VKSound> &s) {
  if (VKSound *p = s.Get()) p->PlaySound(0);
}
// The state guards the call, so it can be made every frame without restarting the loop. It stays 0
// when the sound is missing.
void LoopStart(VKHandleRef<VKSound> &s, int32_t &state) {
  VKSound *p = s.Get();
  if (p && !state) {
    p->PlaySound(1);
    state = 1;
  }
}
// The state is cleared even if the sound object has gone, so a later LoopStart is not held back by
// it.
void LoopStop(VKHandleRef<VKSound> &s, int32_t &state) {
  if (!state) return;
  if (VKSound *p = s.Get()) p->StopSound();
  state = 0;
}

template <class T>
T *Resolve(int32_t id, VKBrickFactory *f) {
  return TRBrickAs<T>(id, f ? f->m_nType : 0);
}
VKBrick *Part(int32_t id) { return TRBrickOf(id); }

// A brick's local translation set, the brick marked out of date.
void PlaceLocal(VKBrick *b, const VKVect &p) {
  // The components are written one by one to keep the matrix's own t.w, since callers pass vectors
  // whose w is 0.
  b->mtx.m_Value.t.x = p.x;
  b->mtx.m_Value.t.y = p.y;
  b->mtx.m_Value.t.z = p.z;
  b->InvalidatePos(0);
}

// The actor's x and z (motion position and local translation).
void SetXZ(TRActor *o, float x, float z) {
  o->m_Pos.x = x;
  o->m_Pos.z = z;
  PlaceLocal(o, o->m_Pos);
}

// The owner's first collision primitive: the first of its own copies, else
// of its template's list.
VKPrim *FirstPrim(VKBrick *b) {
  if (VKPrim *p = b->GetFirstClonePrim()) return p;
  return b->GetFirstPrim();
}

// The dozer calls this with 3 when it starts a turn on the spot and with 0 when the turn is
// finished.
void SetFirstSensor(TRActor *o, int32_t group) {
  if (VKPrim *p = FirstPrim(o)) p->m_SensorGroup = group;
  o->CalcPrimGroups();
  o->InvalidatePos(0);
}

// The previous-frame matrix, or the world matrix without one.
VKMatrix OldOrWorld(VKBrick *b) { return b->m_pOldMtx ? *b->m_pOldMtx : b->GetAbsMatrix(); }

}  // namespace

// --- dozer ------------------------------------------------------------------------------

float JQDozerCentre(float c) {
  // Cells are 15 wide and trunc rounds toward zero, so the half cell is added away from zero: 20
  // gives 15 + 7.5 = 22.5, and -20 gives -15 - 7.5 = -22.5. Without the sign case, -3 and 3 would
  // share one cell.
  const float cell = std::trunc(c / 15.0f) * 15.0f;
  return c >= 0 ? cell + 7.5f : cell - 7.5f;
}

// Turns a yaw in degrees into the opposite heading, rounded to a quarter turn. 585 is 180 for the
// opposite side, 45 for rounding and 360 to keep the remainder positive for yaws down to -585. A
// yaw of 30 gives 615, cut to 540, then 180; -100 gives 485, cut to 450, then 90.
int32_t JQDozerTargetDegrees(int32_t d) {
  const int32_t a = d + 585;
  return (a - a % 90) % 360;
}

// Waking works from any state and answers 0, the reply the crane waits for before it lets go. A
// sonar message is refused in state 0; otherwise it just sets a latch, and Execute decides what
// the hit means in the current state.
int32_t JQMesDozer(VKBrick *brick, int32_t code, float *) {
  JQDozerAct *a = TRMainActAs<JQDozerAct>(brick, JQDozerAct::Factory()->m_nType);
  if (!a) return -1;
  JQDozerActProps *t = JQTemplate<JQDozerActProps>(a, JQDozerActFactoryInstance);
  if (!t) return -1;
  if (code == TRMSG_WAKE) {
    TRSetState(a, t->m_state, 1, "m_state");
    return 0;
  }
  if (code == TRMSG_SONR) {
    if (t->m_state == 0) return -1;
    a->m_flash = 1;
    return 0;
  }
  return -1;
}

// Turns the heading into a unit axis vector with 10 degrees of tolerance. Negative headings are
// lifted by a full turn first: -pi/2 becomes 3pi/2 and gives +x. The -x case is what remains after
// the other three tests.
void JQDozerAct::getdir(TRActor *o) {
  float h = o->m_diry;
  if (h < 0) h += VK_2PI;
  m_vd.x = 0;
  m_vd.z = 0;
  if (h < kTenDeg)
    m_vd.z = 1;
  else if (std::fabs(h - VK_PI) < kTenDeg)
    m_vd.z = -1;
  else if (std::fabs(h - 1.5f * VK_PI) < kTenDeg)
    m_vd.x = 1;
  else
    m_vd.x = -1;
}

// The sign of the acceleration picks the direction: the pull starts with a negative one. The loops
// are guarded, so starting again while they run is harmless.
void JQDozerAct::start(TRActor *o, float accel) {
  o->m_Accel = accel;
  if (QVBubble2000 *b = m_bgen1.Get()) b->Start();
  if (QVBubble2000 *b = m_bgen2.Get()) b->Start();
  LoopStart(m_sfx[0], m_sfxstate[0]);
  LoopStart(m_sfx[1], m_sfxstate[1]);
}

// The stop sound plays when the engine loop was running, so repeated calls at rest stay silent.
// That also means it must be called while m_sfx still holds the sounds that were started.
void JQDozerAct::stop(TRActor *o) {
  o->m_Speed = 0;
  o->m_Accel = 0;
  if (QVBubble2000 *b = m_bgen1.Get()) b->Stop();
  if (QVBubble2000 *b = m_bgen2.Get()) b->Stop();
  if (m_sfxstate[0]) {
    LoopStop(m_sfx[0], m_sfxstate[0]);
    PlayOnce(m_sfx[2]);
  }
  LoopStop(m_sfx[1], m_sfxstate[1]);
  m_sfxstate[0] = m_sfxstate[1] = 0;
}

// Rebuilds the rotation from the absolute angle m_kar instead of turning the arm a bit further, so
// rounding does not add up. The translation is put back because the matrix is reset to identity.
// Load relies on this too, as the record holds the angle and not the arm's matrix.
void JQDozerAct::setarms() {
  VKBrick *arm = m_armp.Get();
  if (!arm) return;
  VKMatrix &m = arm->mtx.m_Value;
  const VKVect t = m.t;
  m.MakeIdentity();
  m.XRot(m_kar);
  m.t = t;
  arm->InvalidatePos(0);
}

// The heading the player asks for, opposite to the player's yaw and snapped to a quarter turn. The
// range test comes before the cast because converting a non-finite or too large float to int is
// undefined; such a value, or no player, counts as yaw 0 and yields 180 degrees.
float JQDozerAct::TargetHeading() {
  float ax = 0, ay = 0, az = 0;
  if (trZuvo) trZuvo->GetAbsMatrix().GetRotation(ax, ay, az);
  const float deg = ay * 57.2957795f;
  const int32_t d = std::isfinite(deg) && std::fabs(deg) < 1e6f ? (int32_t)deg : 0;
  return (float)JQDozerTargetDegrees(d) * 0.0174533f;
}

// Tests a line from above the dozer's origin to its blade tip. Something that is no creature, a
// refused block, or a container that moves along the other axis sends the dozer to state 9; a
// container movable along m_vd sets m_connected, which state 3 turns into coupling on the next
// frame. The result is 0x40 on a contact and 0 without one.
int JQDozerAct::CheckShield(TRActor *o, JQDozerActProps *t, int group) {
  VKVect a = o->m_Pos, off{0.2f, 0.4f, 6.4f, 0}, reach{0.2f, 0.4f, 6.4f + kBladeReach, 0};
  a.y += 0.4f;
  off.RotY(-o->m_diry);
  reach.RotY(-o->m_diry);
  const VKVect b{o->m_Pos.x + off.x, o->m_Pos.y + off.y, o->m_Pos.z + off.z, 0};
  const VKVect tested{o->m_Pos.x + reach.x, o->m_Pos.y + reach.y, o->m_Pos.z + reach.z, 0};
  // Cleared before the early return, so a frame without contact also ends the connection.
  m_connected = 0;
  if (!vkpGame || !vkpGame->CheckLineAttacking(a, tested, group, o, VKCOLI_SEARCH, 14)) return 0;
  const VKColiInfo *ci = vkpGame->GetLastColiInfo();
  const VKVect d{ci->sensor.cpos.x - b.x, ci->sensor.cpos.y - b.y, ci->sensor.cpos.z - b.z, 0};
  TRActor *cont = ci->sensor.brick ? FindActor(ci->sensor.brick) : nullptr;
  if (!cont) {
    TRSetState(this, t->m_state, 9, "m_state");
  } else {
    m_lastcont = cont;
    // A copy goes out with the direction filled in, and the answered copy becomes m_bmsg. From
    // then on it holds the container object that Execute drags and the axis flags read below.
    JQDozerBlock blk = m_bmsg;
    blk.w[TRDOZER_VD] = m_vd.x;
    blk.w[TRDOZER_VD + 1] = m_vd.y;
    blk.w[TRDOZER_VD + 2] = m_vd.z;
    blk.w[TRDOZER_VD + 3] = m_vd.w;
    m_lastmsg = TRSendBlock(cont, TRMSG_DOZER, blk.w, TRDOZER_WORDS);
    m_bmsg = blk;
    if (m_lastmsg == -1) {
      TRSetState(this, t->m_state, 9, "m_state");
    } else {
      const bool xm = VKArgGetInt(m_bmsg.w[TRDOZER_XMOV]) != 0, zm = VKArgGetInt(m_bmsg.w[TRDOZER_ZMOV]) != 0;
      if ((zm && m_vd.z != 0) || (xm && m_vd.x != 0))
        m_connected = 1;
      else
        TRSetState(this, t->m_state, 9, "m_state");
      // Moves the dozer by contact point minus tip: a contact 0.5 short of the tip pulls it back
      // by 0.5 so the blade just touches.
      o->m_Pos.x += d.x;
      o->m_Pos.y += d.y;
      o->m_Pos.z += d.z;
    }
  }
  if (!m_connected) m_lastcont = nullptr;
  o->m_Speed = 0;
  o->Move();
  return 0x40;
}

// The counterpart of CheckShield for pulling: the line ends 4.7 units behind the origin, and on a
// contact the dozer is shifted until its rear lies on the contact point.
int JQDozerAct::CheckBack(TRActor *o, JQDozerActProps *t, int group) {
  VKVect a = o->m_Pos, off{0.2f, 0.2f, -4.7f, 0};
  a.y += 0.2f;
  off.RotY(-o->m_diry);
  const VKVect b{o->m_Pos.x + off.x, o->m_Pos.y + off.y, o->m_Pos.z + off.z, 0};
  if (vkpGame && vkpGame->CheckLineAttacking(a, b, group, o, VKCOLI_SEARCH, 14)) {
    const VKColiInfo *ci = vkpGame->GetLastColiInfo();
    o->m_Pos.x += ci->sensor.cpos.x - b.x;
    o->m_Pos.y += ci->sensor.cpos.y - b.y;
    o->m_Pos.z += ci->sensor.cpos.z - b.z;
    // A requested state that is not negative makes case 6 skip its body, so the dozer merely rolls
    // forward until the stop step puts it at a centre and enters state 8.
    t->m_reqstate = 8;
    TRSetState(this, t->m_state, 6, "m_state");
    // The pull is over: from rest the dozer drives forward to the next
    // cell centre and couples there again (kept at the pulling speed it
    // would first back on into what it touched).
    o->m_Speed = 0;
    start(o, kAccel);
    m_needstop = 2;
  }
  return 0;
}

void JQDozerAct::OnActivate() {
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  JQDozerActProps *t = JQTemplate<JQDozerActProps>(this, JQDozerActFactoryInstance);
  if (!o || !t) {
    TRRefuse(this, "no creature owner or template");
    return;
  }
  // The handler doubles as a sign of life: Execute takes it away at the goal, and state 2 reads
  // its absence as the order to retire.
  TRLinkMainAct(o, this, JQMesDozer);
  o->Init();
  o->m_SpeedMax = t->m_maxspeed;
  o->m_SpeedMin = -t->m_maxspeed;
  o->m_Speed = o->m_Accel = 0;
  o->m_roty = 0;
  m_simi = 0;
  m_gombflash = 0;
  m_connectstate = 0;
  m_dozerm = Part(t->m_dozerid);
  m_shieldm = Part(t->m_shieldid);
  m_turbm1 = Part(t->m_turb1);
  m_turbm2 = Part(t->m_turb2);
  m_armp = Part(t->m_arm);
  m_bgen1 = Resolve<QVBubble2000>(t->m_bubid1, QVBubble2000::Factory());
  m_bgen2 = Resolve<QVBubble2000>(t->m_bubid2, QVBubble2000::Factory());
  m_porep1 = TRActAs<TREmitter>(t->m_pore1, TREmitter::Factory()->m_nType);
  m_porep2 = TRActAs<TREmitter>(t->m_pore2, TREmitter::Factory()->m_nType);
  m_blancp = TRActAs<VKMatAnim>(t->m_blanc, VKMatAnimFactoryInstance.m_nType);
  m_jlancp = TRActAs<VKMatAnim>(t->m_jlanc, VKMatAnimFactoryInstance.m_nType);
  m_brklightp = TRActAs<JQFixLight>(t->m_brklight, JQFixLight::Factory()->m_nType);
  if (QVBubble2000 *b = m_bgen1.Get()) b->Stop();
  if (QVBubble2000 *b = m_bgen2.Get()) b->Stop();
  m_kar = 0;
  if (VKMatAnim *m = m_blancp.Get()) m->m_PhaseStep = 0.0f;
  if (VKMatAnim *m = m_jlancp.Get()) m->m_PhaseStep = 0.0f;
  m_br = 255;
  m_bg = 0;
  m_bb = 0;
  // The dozer starts on a cell centre because the lane and stop steps work from centres. A
  // restored record overwrites this position further down.
  SetXZ(o, JQDozerCentre(o->m_Pos.x), JQDozerCentre(o->m_Pos.z));
  o->Move();
  m_lastmsg = -1;
  // Stopped with the slots of the last activation: a dozer switched on again
  // while driving ends its engine loops (and plays the stop) first.
  stop(o);
  getdir(o);
  CollectSounds(o, m_sfx, m_sfxstate);
  t->m_state = 0;
  m_lastdiry = o->m_diry;
  uint8_t rec[JQ_DOZER_RECORD];
  // The record is read after the defaults and handles are in place, so saved values win and
  // setarms inside Load already has its arm.
  if (vkStorage.Restore("LYDOZER", 2, rec, JQ_DOZER_RECORD)) {
    Load(rec);
    TRTrace("JQDozerAct %d: restored", (int)GetID());
  }
  // If this object exists the dozer wakes without the crane. The test follows the restore, so it
  // overrides a restored state as well.
  if (t->m_szirena && VKBase::GetObj(t->m_szirena)) TRSetState(this, t->m_state, 1, "m_state");
}

void JQDozerAct::Save(uint8_t *r) {
  // The layout has gaps, for example bytes 20 to 31, and without an owner everything from 224 on
  // stays unwritten. Clearing first gives those bytes a fixed value.
  std::memset(r, 0, JQ_DOZER_RECORD);
  JQDozerActProps *t = JQTemplate<JQDozerActProps>(this, JQDozerActFactoryInstance);
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  PutI(r, 0, m_time);
  PutI(r, 4, m_flash);
  PutI(r, 8, m_ftrig);
  PutI(r, 12, m_restrict);
  PutF(r, 16, m_desty);
  PutV(r, 32, m_vd);
  PutI(r, 48, m_lastmsg);
  // The block with its container as an object id (no handle outlives a
  // restore).
  JQDozerBlock blk = m_bmsg;
  VKBase *c = VKArgGetObj(blk.w[TRDOZER_CONT], TRActor::Factory()->m_nType);
  VKArgSetInt(blk.w[TRDOZER_CONT], c ? c->GetID() : 0);
  std::memcpy(r + 64, blk.w, 64);
  PutI(r, 128, m_connected);
  PutI(r, 136, m_connectstate);
  PutI(r, 140, m_sonarcnt);
  PutI(r, 144, m_lastflash);
  PutF(r, 148, m_simi);
  PutV(r, 160, m_vbub);
  PutF(r, 176, m_kar);
  PutI(r, 180, m_needstop);
  PutF(r, 184, m_br);
  PutF(r, 188, m_bg);
  PutF(r, 192, m_bb);
  PutF(r, 196, m_rotdir);
  PutI(r, 200, m_gombflash);
  PutF(r, 204, m_lastdiry);
  if (t) {
    PutI(r, 208, t->m_state);
    PutI(r, 212, t->m_reqstate);
    PutF(r, 216, t->m_desty);
  }
  if (!o) return;
  PutM(r, 224, o->mtx.m_Value);
  PutM(r, 288, OldOrWorld(o));
  PutF(r, 352, o->m_Speed);
  PutF(r, 356, o->m_Accel);
  PutF(r, 360, o->m_rotx);
  PutF(r, 364, o->m_roty);
  PutF(r, 368, o->m_rotz);
  PutF(r, 372, o->m_dirx);
  PutF(r, 376, o->m_diry);
  PutF(r, 380, o->m_dirz);
  PutV(r, 384, o->m_Pos);
  PutV(r, 400, o->m_PosOld);
  PutF(r, 416, o->m_DirXOld);
  PutF(r, 420, o->m_DirYOld);
  PutF(r, 424, o->m_DirZOld);
  PutF(r, 428, o->m_DirXBias);
  PutF(r, 432, o->m_DirYBias);
  PutF(r, 436, o->m_DirZBias);
}

void JQDozerAct::Load(const uint8_t *r) {
  JQDozerActProps *t = JQTemplate<JQDozerActProps>(this, JQDozerActFactoryInstance);
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  m_time = GetI(r, 0);
  m_flash = GetI(r, 4);
  m_ftrig = GetI(r, 8);
  m_restrict = GetI(r, 12);
  m_desty = GetF(r, 16);
  m_vd = GetV(r, 32);
  m_lastmsg = GetI(r, 48);
  std::memcpy(m_bmsg.w, r + 64, 64);
  // The saved word is an object id. It is resolved to the container brick and stored back as an
  // object argument, because Execute later reads it with VKArgGetObj.
  TRActor *c = TRBrickAs<TRActor>(VKArgGetInt(m_bmsg.w[TRDOZER_CONT]), TRActor::Factory()->m_nType);
  VKArgSetObj(m_bmsg.w[TRDOZER_CONT], c);
  m_connected = GetI(r, 128);
  // A push or pull saved in progress goes on with the container of the
  // same id, as its blade had found it.
  m_lastcont = m_connected ? c : nullptr;
  m_connectstate = GetI(r, 136);
  m_sonarcnt = GetI(r, 140);
  m_lastflash = GetI(r, 144);
  m_simi = GetF(r, 148);
  m_vbub = GetV(r, 160);
  m_kar = GetF(r, 176);
  m_needstop = GetI(r, 180);
  m_br = GetF(r, 184);
  m_bg = GetF(r, 188);
  m_bb = GetF(r, 192);
  m_rotdir = GetF(r, 196);
  m_gombflash = GetI(r, 200);
  m_lastdiry = GetF(r, 204);
  if (t) {
    TRSetState(this, t->m_state, GetI(r, 208), "m_state");
    t->m_reqstate = GetI(r, 212);
    t->m_desty = GetF(r, 216);
  }
  setarms();
  if (!o) return;
  o->mtx.m_Value = GetM(r, 224);
  VKMatrix old = GetM(r, 288);
  // The previous-frame matrix is restored with the current one, so the two belong to the same
  // moment.
  o->SetOldMatrix(&old);
  o->m_Speed = GetF(r, 352);
  o->m_Accel = GetF(r, 356);
  o->m_rotx = GetF(r, 360);
  o->m_roty = GetF(r, 364);
  o->m_rotz = GetF(r, 368);
  o->m_dirx = GetF(r, 372);
  o->m_diry = GetF(r, 376);
  o->m_dirz = GetF(r, 380);
  o->m_Pos = GetV(r, 384);
  o->m_PosOld = GetV(r, 400);
  o->m_DirXOld = GetF(r, 416);
  o->m_DirYOld = GetF(r, 420);
  o->m_DirZOld = GetF(r, 424);
  o->m_DirXBias = GetF(r, 428);
  o->m_DirYBias = GetF(r, 432);
  o->m_DirZBias = GetF(r, 436);
  o->InvalidatePos(0);
}

void JQDozerAct::OnBackup() {
  uint8_t rec[JQ_DOZER_RECORD];
  Save(rec);
  vkStorage.Backup("LYDOZER", 2, JQ_DOZER_RECORD, rec);
}

// One frame of the dozer: read the hit, run the state switch, then stop, move, drag the container
// and test contacts. The contact results are used by the switch of the following frame. s keeps
// the state from entry while t->m_state may already have changed, and later steps choose
// deliberately between the two.
void JQDozerAct::Execute() {
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  JQDozerActProps *t = JQTemplate<JQDozerActProps>(this, JQDozerActFactoryInstance);
  if (!o || !t) return;
  // 1. The sonar latch and its cool-down.
  bool hit = false;
  // A hit at count 0 sets the count to 10. The next ten runs take this branch and ignore the
  // latch, and the eleventh can accept a hit again.
  if (m_sonarcnt > 0) {
    m_sonarcnt--;
  } else if (m_flash) {
    m_sonarcnt = kSonarCooldown;
    hit = true;
  }
  const int32_t s = t->m_state;
  if (hit) TRTrace("JQDozerAct %d: sonar hit, state %d", (int)GetID(), (int)s);
  // 2. The cell centre, tracks cleared, the axis.
  const float cx = JQDozerCentre(o->m_Pos.x), cz = JQDozerCentre(o->m_Pos.z);
  m_trackl = m_trackr = 0;
  // Raised again by state 5 and by a push or pull under way. The door reads it to tell a coupled
  // dozer from one that drives alone.
  m_connectstate = 0;
  getdir(o);
  // 3. Heading hold.
  if (s != 4 && m_lastdiry != o->m_diry) Fordul(m_lastdiry, o->m_diry, kTwoDeg);
  const float maxs = o->m_SpeedMax;
  // 4. The state step.
  switch (s) {
    case 1:
      // State 1, just woken: the position left by the crane is squared to the cell before the
      // dozer starts to listen.
      stop(o);
      SetXZ(o, cx, cz);
      o->Move();
      m_lastmsg = -1;
      TRSetState(this, t->m_state, 2, "m_state");
      break;
    case 2:
      // The handler was removed when the container reached the goal. The dozer still released it
      // and came back to rest through state 9, and is switched off here.
      if (!o->GetMessageHandler()) {
        Deactivate(1);
        ChangeFlags(this, kFlagRetired, 0);
        TRTrace("JQDozerAct %d: retired", (int)GetID());
        m_flash = 0;
        return;
      }
      if (hit) {
        // The player's direction decides: if the dozer already faces that way it drives off,
        // otherwise it turns first. The sign of m_rotdir later picks which track runs backwards.
        // The equality is exact, so the turn has to land on m_desty itself.
        m_desty = TargetHeading();
        m_rotdir = AngleDist(m_desty, o->m_diry);
        if (o->m_diry == m_desty) {
          TRSetState(this, t->m_state, 3, "m_state");
          start(o, kAccel);
        } else {
          TRSetState(this, t->m_state, 4, "m_state");
          SetFirstSensor(o, 3);
        }
        PlayOnce(m_sfx[7]);
        ChangeFlags(this, kFlagDriven, 0);
      }
      break;
    case 3:
      m_simi = kTurbine;
      if (m_connected) {
        // The blade test of the previous frame found a movable container, so the dozer couples.
        TRSetState(this, t->m_state, 8, "m_state");
        stop(o);
        // The actor jumps to the cell centre, but the body must not be seen to jump. The body
        // brick gets the opposite offset: stopped at z 20 in the cell centred on 22.5, it is
        // placed -2.5 along world z, turned into the owner's axes by the inverse matrix. State 9
        // later works this offset off.
        const VKVect before = o->GetAbsMatrix().t;
        SetXZ(o, cx, cz);
        if (VKBrick *body = m_dozerm.Get()) {
          VKMatrix inv;
          inv.Invert(o->GetAbsMatrix());
          const VKVect d{before.x - o->m_Pos.x, before.y - o->m_Pos.y, before.z - o->m_Pos.z, 0};
          VKVect local;
          inv.Trf3x3(d, local);
          PlaceLocal(body, local);
        }
        PlaceLocal(o, o->m_Pos);
      } else if (m_restrict & ~0x20) {
        TRSetState(this, t->m_state, 2, "m_state");
        stop(o);
      } else if (hit) {
        // A hit while driving does not stop the dozer at once; it asks for state 2 at the next
        // centre.
        m_needstop = 1;
        t->m_reqstate = 2;
        PlayOnce(m_sfx[7]);
      }
      break;
    case 4:
      m_simi = kTurbine;
      Fordul(m_desty, o->m_diry, kTwoDeg);
      if (m_rotdir > 0) {
        m_trackl = 2 * maxs;
        m_trackr = -2 * maxs;
      } else {
        m_trackl = -2 * maxs;
        m_trackr = 2 * maxs;
      }
      if (o->m_diry == m_desty) {
        TRSetState(this, t->m_state, 3, "m_state");
        start(o, kAccel);
        // The heading hold above pulls m_diry back to this value in all other states, so the new
        // heading must be recorded as the turn ends or the dozer would turn back.
        m_lastdiry = o->m_diry;
        SetFirstSensor(o, 0);
      }
      break;
    case 5:
      m_connectstate = 1;
      if (hit) {
        m_bmsg.w[TRDOZER_VD] = m_vd.x;
        m_bmsg.w[TRDOZER_VD + 1] = m_vd.y;
        m_bmsg.w[TRDOZER_VD + 2] = m_vd.z;
        m_bmsg.w[TRDOZER_VD + 3] = m_vd.w;
        if (TRActor *c = m_lastcont.Get()) m_lastmsg = TRSendBlock(c, TRMSG_DOZER, m_bmsg.w, TRDOZER_WORDS);
        PlayOnce(m_sfx[7]);
        const float target = TargetHeading();
        // The player's direction against the dozer's heading gives the order: within 10 degrees it
        // pushes, unless the container answered 2 for blocked; within 10 degrees of the opposite
        // it pulls; anything else lets go. It stays coupled if the push is blocked.
        int32_t next = 5;
        if (std::fabs(AngleDist(target, o->m_diry)) <= kTenDeg) {
          if (m_lastmsg != 2) {
            next = 6;
            start(o, kAccel);
          }
        } else if (std::fabs(AngleDist(target + VK_PI, o->m_diry)) <= kTenDeg) {
          next = 7;
          start(o, -kAccel);
        } else {
          m_connected = 0;
          next = 9;
        }
        if (next == 6 || next == 7) {
          // A negative request marks the trip as under way; the body of cases 6 and 7 runs until a
          // stop is requested.
          t->m_reqstate = -1;
          if (VKBrickProps *area = TRBrickTemplateOf(t->m_maparea)) area->mtx.m_Value.t.y = -2000.0f;
        }
        TRSetState(this, t->m_state, next, "m_state");
      }
      break;
    case 6:
    case 7:
      if (t->m_reqstate < 0) {
        m_simi = kTurbine;
        m_connectstate = 1;
        const int32_t stopkind = s == 6 ? 2 : 3;
        if (hit) {
          PlayOnce(m_sfx[7]);
          // The stop leads back to coupling, not to free driving, so the next hit can push, pull
          // or let go.
          t->m_reqstate = 8;
          m_needstop = stopkind;
        }
        m_bmsg.w[TRDOZER_VD] = m_vd.x;
        m_bmsg.w[TRDOZER_VD + 1] = m_vd.y;
        m_bmsg.w[TRDOZER_VD + 2] = m_vd.z;
        m_bmsg.w[TRDOZER_VD + 3] = m_vd.w;
        if (TRActor *c = m_lastcont.Get()) {
          const VKVect p = c->GetAbsMatrix().t;
          const float dx = p.x - kGoal.x, dy = p.y - kGoal.y, dz = p.z - kGoal.z;
          if (dx * dx + dy * dy + dz * dz < 2.0f) {
            PlayOnce(m_sfx[7]);
            // Reaching the goal ends the dozer's service: without a handler it hears no more
            // sonar, and state 9 followed by state 2 takes it out of play.
            o->SetMessageHandler(nullptr);
            t->m_reqstate = 9;
            m_needstop = stopkind;
            TRTrace("JQDozerAct %d: goal", (int)GetID());
          } else if (s == 6) {
            // While pushing, the container is asked again each frame whether its way is free. A
            // pull is not checked here, since CheckBack watches the rear.
            m_lastmsg = TRSendBlock(c, TRMSG_DOZER, m_bmsg.w, TRDOZER_WORDS);
            if (m_lastmsg == 2) {
              t->m_reqstate = 8;
              m_needstop = stopkind;
            }
          }
        }
      }
      break;
    case 8: {
      if (!m_sfxstate[4]) {
        PlayOnce(m_sfx[4]);
        m_sfxstate[4] = 1;
      }
      // Swings the arm toward -90 degrees, and a rest of 0 means it has arrived. The angle is kept
      // through pushes and pulls, so coupling again after one of those is a matter of a single
      // frame. The two state slots serve as once-only marks for the sounds and are cleared on
      // arrival.
      const float rest = AIMER(-VK_HALF_PI, m_kar, 8, kArmStep);
      if (!m_sfxstate[5] && rest <= -1.22173f) {
        PlayOnce(m_sfx[5]);
        m_sfxstate[5] = 1;
      }
      if (rest == 0) {
        TRSetState(this, t->m_state, 5, "m_state");
        PlayOnce(m_sfx[5]);
        m_sfxstate[4] = m_sfxstate[5] = 0;
      }
      setarms();
      break;
    }
    case 9: {
      // Letting go happens in order while the arm swings back: first the body's offset is worked
      // off, x before z, then the actor itself creeps to the centre of the cell it stands in,
      // again x before z. Arrival leads to state 2.
      o->m_Speed = o->m_Accel = 0;
      if (m_kar != 0) {
        AIMER(0, m_kar, 8, kArmStep);
        setarms();
      }
      m_trackl = m_trackr = -2 * maxs;
      VKBrick *body = m_dozerm.Get();
      VKVect *bt = body ? &body->mtx.m_Value.t : nullptr;
      if (bt && (bt->x != 0 || bt->z != 0)) {
        if (bt->x != 0)
          AIMER(0, bt->x, 4, 0.01f, maxs);
        else
          AIMER(0, bt->z, 4, 0.01f, maxs);
        body->InvalidatePos(0);
      } else {
        bool arrived = false;
        if (o->m_Pos.x != cx)
          AIMER(cx, o->m_Pos.x, 4, 0.01f, maxs);
        else
          arrived = AIMER(cz, o->m_Pos.z, 4, 0.01f, maxs) == 0 && o->m_Pos.z == cz;
        PlaceLocal(o, o->m_Pos);
        if (arrived) {
          TRSetState(this, t->m_state, 2, "m_state");
          m_needstop = 0;
          stop(o);
          m_trackl = m_trackr = 0;
        }
      }
      o->InvalidatePos(0);
      break;
    }
    default:
      break;
  }
  // 5. A stop at the cell centre.
  if (m_needstop && std::fabs(o->m_Pos.x - cx) <= maxs && std::fabs(o->m_Pos.z - cz) <= maxs) {
    // A step is at most maxs long and the window reaches maxs to both sides of the centre, so the
    // dozer cannot step over it. It is then put exactly on the centre, which keeps errors from
    // adding up over several cells.
    SetXZ(o, cx, cz);
    TRTrace("JQDozerAct %d: stops at %g %g", (int)GetID(), (double)cx, (double)cz);
    stop(o);
    // Request 9 means letting go, so the link is dropped before the new state starts.
    if (t->m_reqstate == 9) m_connected = 0;
    TRSetState(this, t->m_state, t->m_reqstate, "m_state");
    m_needstop = 0;
  }
  // 6. The brake light.
  if (JQFixLight *l = m_brklightp.Get()) {
    // Lit while the dozer accelerates or turns and no stop is pending. m_gombflash remembers what
    // was written last, so the light's colour changes at the switch-over and not on each frame.
    if ((o->m_Accel != 0 || t->m_state == 4) && !m_needstop) {
      if (!m_gombflash) {
        l->colr = m_br;
        l->colg = m_bg;
        l->colb = m_bb;
        m_gombflash = 1;
      }
    } else if (m_gombflash) {
      l->colr = 128.0f;
      l->colg = 128.0f;
      l->colb = 128.0f;
      m_gombflash = 0;
    }
  }
  // 7. Turbines.
  if (m_simi > 0) {
    for (VKBrick *tb : {m_turbm1.Get(), m_turbm2.Get()}) {
      if (!tb) continue;
      tb->mtx.m_Value.YRot(m_simi);
      tb->InvalidatePos(0);
    }
    // The driving states set the angle to 80 degrees again each frame; in the others it decays
    // here, so the turbines run down instead of stopping dead.
    AIMER(0, m_simi, 8, 0.00523599f);
  }
  // 8. Motion; 9. the lane.
  o->Move();
  // Keeps the dozer in its lane: with a heading along z the x is reset to the cell centre,
  // otherwise z is. A heading that is slightly off would slowly carry it out of the lane.
  if (o->m_Speed != 0) {
    if (std::fabs(AngleDist(o->m_diry, VK_PI)) <= kTwoDeg || std::fabs(AngleDist(o->m_diry, 0)) <= kTwoDeg)
      SetXZ(o, cx, o->m_Pos.z);
    else
      SetXZ(o, o->m_Pos.x, cz);
  }
  // 10. The coupled container follows.
  if (s == 6 || s == 7 || t->m_state == 6 || t->m_state == 7) {
    // Both the entry state and the current one are tested above, so the container also follows in
    // the frame in which a push starts or ends. It gets the dozer's own displacement after the
    // lane correction: a dozer going from z 10 to 10.2 moves it by 0.2, and the gap to the blade
    // stays the same.
    if (TRActor *c = static_cast<TRActor *>(VKArgGetObj(m_bmsg.w[TRDOZER_CONT], TRActor::Factory()->m_nType))) {
      c->m_Pos.x += o->m_Pos.x - o->m_PosOld.x;
      c->m_Pos.y += o->m_Pos.y - o->m_PosOld.y;
      c->m_Pos.z += o->m_Pos.z - o->m_PosOld.z;
      PlaceLocal(c, c->m_Pos);
    }
  }
  // 11. The latch; 12. contact tests.
  m_flash = 0;
  // 0x20 is the resting value, and state 3 masks it out so that just the 0x40 of a blade contact
  // counts.
  m_restrict = 0x20;
  // The state reached in this frame picks the test: the rear line when pulling, none when coupled
  // or pushing, where the blade is meant to touch, and the blade line otherwise.
  const int32_t now = t->m_state;
  if (now == 7)
    m_restrict |= CheckBack(o, t, 1);
  else if (now != 5 && now != 6)
    m_restrict |= CheckShield(o, t, 1);
  // 13. Dust and tracks.
  if (o->m_Speed > 0) {
    // At zero speed the track values from the switch stay as they are, which is how the opposed
    // tracks of a turn reach the material animations below.
    m_trackl = m_trackr = 2 * maxs;
    for (TREmitter *e : {m_porep1.Get(), m_porep2.Get()})
      if (e) e->SetFlag(VKF_ACTIVE);
  } else {
    for (TREmitter *e : {m_porep1.Get(), m_porep2.Get()})
      if (e) e->ClrFlag(VKF_ACTIVE);
    if (o->m_Speed < 0) m_trackl = m_trackr = -2 * maxs;
  }
  if (VKMatAnim *m = m_jlancp.Get()) m->m_PhaseStep = m_trackr;
  if (VKMatAnim *m = m_blancp.Get()) m->m_PhaseStep = m_trackl;
}

// --- container --------------------------------------------------------------------------

namespace {

// The colour is the whole identity of a container in storage: colour 3 gives LYCNT3. Two
// containers of one colour would overwrite each other's record.
void ContainerKey(const VKAct *a, char *key, size_t n) {
  const JQContainerActProps &t = VKTemplateOf<JQContainerActProps>(a, JQContainerActFactoryInstance);
  std::snprintf(key, n, "LYCNT%d", (int)t.m_color);
}

}  // namespace

// Answers the dozer's question about this container: -1 refuses, 0 means the way ahead is free and
// 2 that it is blocked. It also fills in the container, its box and its axis, which the dozer
// keeps in m_bmsg.
int32_t JQMesContainer(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_DOZER) return -1;
  JQContainerAct *a = TRMainActAs<JQContainerAct>(brick, JQContainerAct::Factory()->m_nType);
  TRActor *c = brick && brick->IsDerivedFrom(TRActor::Factory()->m_nType) ? static_cast<TRActor *>(brick) : nullptr;
  if (!a || !c) return -1;
  // The block has to be long enough for the words written below. A negative count is let through.
  const int32_t words = TRMsgBlockWords(args);
  if (words >= 0 && words < TRDOZER_WORDS) {
    if (words == 0)
      TRTrace("JQContainerAct %d: message 4 without a block: -1", (int)a->GetID());
    else
      TRTrace("JQContainerAct %d: message 4 with %d words: -1", (int)a->GetID(), (int)words);
    return -1;
  }
  VKBrick *model = a->m_model.Get();
  if (!model) {
    TRTrace("JQContainerAct %d: no model: -1", (int)a->GetID());
    return -1;
  }
  VKArgSetObj(args[TRDOZER_CONT], c);
  VKBox box;
  model->GetBoundingBox(box);
  args[TRDOZER_BOX + 0] = box.minx;
  args[TRDOZER_BOX + 1] = box.miny;
  args[TRDOZER_BOX + 2] = box.minz;
  args[TRDOZER_BOX + 3] = box.maxx;
  args[TRDOZER_BOX + 4] = box.maxy;
  args[TRDOZER_BOX + 5] = box.maxz;
  // A container slides along its longer side: a box 12 by 6 in x and z sets XMOV, and a square one
  // counts as moving in z.
  const float xs = box.maxx - box.minx, zs = box.maxz - box.minz;
  VKArgSetInt(args[TRDOZER_XMOV], zs < xs ? 1 : 0);
  VKArgSetInt(args[TRDOZER_ZMOV], zs < xs ? 0 : 1);
  const VKVect vd{args[TRDOZER_VD], args[TRDOZER_VD + 1], args[TRDOZER_VD + 2], 0};
  VKVect s = c->m_Pos;
  s.y += 0.4f;
  // The probe leaves the centre along the drive direction and ends 1.4 beyond the side: with xs 12
  // and vd.x 1 it is 7.4 long. Its end is shifted 0.2 across the direction of travel, in x for a
  // push along z and in z for one along x.
  VKVect e{s.x + (xs / 2 + 1.4f) * vd.x, s.y, s.z + (zs / 2 + 1.4f) * vd.z, 0};
  if (std::fabs(vd.x) < 1)
    e.x -= 0.2f;
  else
    e.z -= 0.2f;
  const bool blocked = vkpGame && vkpGame->CheckLineAttacking(s, e, 1, model, VKCOLI_SEARCH, 14);
  return blocked ? 2 : 0;
}

void JQContainerAct::OnActivate() {
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  if (!o) {
    TRRefuse(this, "no creature owner");
    return;
  }
  TRLinkMainAct(o, this, JQMesContainer);
  // The dozer adds its displacement to m_Pos and places the brick from it, so it must match the
  // brick before the first push. The restore below sets it again from the saved matrix.
  o->m_Pos = o->GetAbsMatrix().t;
  m_model = o->GetFirstChild();
  char key[32];
  ContainerKey(this, key, sizeof key);
  uint8_t rec[JQ_CONTAINER_RECORD];
  if (vkStorage.Restore(key, 2, rec, JQ_CONTAINER_RECORD)) {
    o->mtx.m_Value = GetM(rec, 0);
    VKMatrix old = GetM(rec, 64);
    o->SetOldMatrix(&old);
    o->m_Pos = o->mtx.m_Value.t;
    o->m_PosOld = o->m_Pos;
    o->InvalidatePos(0);
  }
}

// Two matrices are enough: the position is taken from the first one when the record is read.
void JQContainerAct::OnBackup() {
  VKBrick *o = GetOwner();
  if (!o) return;
  char key[32];
  ContainerKey(this, key, sizeof key);
  uint8_t rec[JQ_CONTAINER_RECORD];
  PutM(rec, 0, o->mtx.m_Value);
  PutM(rec, 64, OldOrWorld(o));
  vkStorage.Backup(key, 2, JQ_CONTAINER_RECORD, rec);
}

// --- loading-bay door -------------------------------------------------------------------

void JQLYDoorAct::OnActivate() {
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  const JQLYDoorActProps &t = VKTemplateOf<JQLYDoorActProps>(this, JQLYDoorActFactoryInstance);
  if (!o) {
    TRRefuse(this, "no creature owner");
    return;
  }
  TRLinkMainAct(o, this, nullptr);
  o->Init();
  m_mover = TRBrickAs<TRActor>(t.m_moverid, TRActor::Factory()->m_nType);
  // The closed pose is taken once. On a second activation the leaves may stand open, and taking it
  // again would make the open pose the base for further turning.
  if (!m_leaves) {
    m_leaves = true;
    m_doorl = Part(t.m_doorlid);
    m_doorr = Part(t.m_doorrid);
    if (VKBrick *l = m_doorl.Get()) m_dlback = l->mtx.m_Value;
    if (VKBrick *r = m_doorr.Get()) m_drback = r->mtx.m_Value;
  }
  VKBase *s = o->GetFirstChild() ? FindNext(o->GetFirstChild(), VKSound::Factory()->m_nType) : nullptr;
  m_sfx = static_cast<VKSound *>(s);
  // The angle lives in the template: leaves rebuilt at their level pose by
  // a restore show the door as far open as it was.
  if (t.m_ang != 0) PoseLeaves(t.m_ang);
}

// Turns the leaves in opposite directions from their stored closed pose, so the angle is absolute
// and may be applied repeatedly.
void JQLYDoorAct::PoseLeaves(float ang) {
  if (VKBrick *l = m_doorl.Get()) {
    l->mtx.m_Value = m_dlback;
    l->mtx.m_Value.YRot(ang);
    l->InvalidatePos(0);
  }
  if (VKBrick *r = m_doorr.Get()) {
    r->mtx.m_Value = m_drback;
    r->mtx.m_Value.YRot(-ang);
    r->InvalidatePos(0);
  }
}

// State 3 waits, 0 opens and 1 is open; no step here closes the door. It opens for a coupled dozer
// within 50 in z and 20 in x, so one that drives up without a container leaves it shut.
void JQLYDoorAct::Execute() {
  JQLYDoorActProps *t = JQTemplate<JQLYDoorActProps>(this, JQLYDoorActFactoryInstance);
  TRActor *o = TRBrickAs<TRActor>(GetOwner() ? GetOwner()->GetID() : 0, TRActor::Factory()->m_nType);
  if (!t || !o) return;
  const int32_t s = t->m_state;
  bool near = false;
  if (TRActor *m = m_mover.Get()) {
    JQDozerAct *d = TRMainActAs<JQDozerAct>(m, JQDozerAct::Factory()->m_nType);
    near = d && (s == 3 || s == 1) && d->m_connectstate && std::fabs(o->m_Pos.z - m->m_Pos.z) < 50.0f &&
           std::fabs(o->m_Pos.x - m->m_Pos.x) < 20.0f;
  }
  if (s == 0) {
    // 2 degrees a frame, so about 45 frames for the quarter turn; the clamp removes any overshoot
    // before the leaves are posed.
    t->m_ang += 0.0349066f;
    if (t->m_ang >= 1.5708f) {
      t->m_ang = 1.5708f;
      TRSetState(this, t->m_state, 1, "m_state");
      if (VKSound *snd = m_sfx.Get()) snd->StopSound();
      TRTrace("JQLYDoorAct %d: open", (int)GetID());
    }
    PoseLeaves(t->m_ang);
    o->InvalidatePos(0);
  } else if (s == 3 && near) {
    TRSetState(this, t->m_state, 0, "m_state");
    if (VKSound *snd = m_sfx.Get()) snd->PlaySound(1);
    TaskDone(1);
    TRTrace("JQLYDoorAct %d: opens", (int)GetID());
  }
}

// --- whirl pusher -----------------------------------------------------------------------

void JQWhirlUpdatePos(QVWhirl2000 *w) {
  if (!w) return;
  const VKPathProps *t = static_cast<const VKPathProps *>(w->GetProps());
  const VKPropVectList &pts = t ? t->m_Points : w->m_Points;
  const int32_t n = pts.GetArray() ? pts.GetCount() : 0;
  if (n < 2 || (int32_t)w->m_points.size() < n + 2) return;
  const VKMatrix &W = w->GetAbsMatrix();
  std::vector<VKVect> &p = w->m_points;
  for (int32_t i = 0; i < n; i++) W.Trf(pts[i], p[(size_t)i + 1]);
  if ((int32_t)(t ? t->m_bClosed : w->m_bClosed)) {
    // A closed path wraps around through the extra entries. An open one is extended in a straight
    // line: first points at 10 and 14 give 2 * 10 - 14 = 6 in front.
    p[0] = p[(size_t)n];
    p[(size_t)n + 1] = p[1];
  } else {
    for (int k = 0; k < 3; k++) {
      (&p[0].x)[k] = 2 * (&p[1].x)[k] - (&p[2].x)[k];
      (&p[(size_t)n + 1].x)[k] = 2 * (&p[(size_t)n].x)[k] - (&p[(size_t)n - 1].x)[k];
    }
  }
}

// Repeated each frame for the owner, if it is a whirl, and for the listed ones, so the paths
// follow bricks that move. An id that yields no whirl is skipped by the null test in
// JQWhirlUpdatePos.
void JQQVWhirl2000ToszogatoAct::Execute() {
  const int32_t type = QVWhirl2000::Factory()->m_nType;
  VKBrick *o = GetOwner();
  if (o && o->IsDerivedFrom(type)) JQWhirlUpdatePos(static_cast<QVWhirl2000 *>(o));
  const JQQVWhirl2000ToszogatoActProps &t =
      VKTemplateOf<JQQVWhirl2000ToszogatoActProps>(this, JQQVWhirl2000ToszogatoActFactoryInstance);
  for (int32_t i = 0; i < (t.m_whirllist.GetArray() ? t.m_whirllist.GetCount() : 0); i++) JQWhirlUpdatePos(TRBrickAs<QVWhirl2000>(t.m_whirllist[i], type));
}

// --- crane ------------------------------------------------------------------------------

void JQCraneAct::setwire(float y) {
  // Puts the hook at world height y and stretches the wire to match. The wire is scaled from its
  // starting matrix, so scales do not multiply up: with 10 units between drum and hook at the
  // start, a hook 15 below gives a factor of 1.5. A starting length near 0 skips the scaling,
  // which would divide by it.
  VKBrick *hook = m_handlep.Get(), *wire = m_wirep.Get(), *big = m_bigp.Get();
  if (!hook || !wire || !big) return;
  hook->mtx.m_Value.TransR(VKVect{0, y - hook->GetAbsMatrix().t.y, 0, 0});
  hook->InvalidatePos(0);
  if (std::fabs(m_wireh0) >= 1e-6f) {
    wire->mtx.m_Value = m_wiremtx0;
    wire->mtx.m_Value.Scale(1, 1, (big->GetAbsMatrix().t.y - y) / m_wireh0);
  }
  m_handley = y;
  wire->InvalidatePos(0);
}

// Moves the claw a step between 0 and 15 degrees, closing for a negative dir. The result 0 means
// nothing moved because the limit is reached, and states 4 and 5 use it as their signal to go on.
int JQCraneAct::openhandle(float dir) {
  const float before = m_armrot;
  if (dir < 0)
    AIMER(0, m_armrot, 16, 0.00349066f);
  else
    AIMER(0.261799f, m_armrot, 16, 0.00349066f);
  if (m_armrot == before) return 0;
  if (VKBrick *l = m_leftp.Get()) {
    l->mtx.m_Value = m_leftmtx;
    l->mtx.m_Value.ZRot(-m_armrot);
    l->InvalidatePos(0);
  }
  if (VKBrick *r = m_rightp.Get()) {
    r->mtx.m_Value = m_rightmtx;
    r->mtx.m_Value.ZRot(-m_armrot);
    r->InvalidatePos(0);
  }
  return 1;
}

void JQCraneAct::OnActivate() {
  VKBrick *ob = GetOwner();
  VKActor *o = ob && ob->IsDerivedFrom(VKActor::Factory()->m_nType) ? static_cast<VKActor *>(ob) : nullptr;
  const JQCraneActProps &t = VKTemplateOf<JQCraneActProps>(this, JQCraneActFactoryInstance);
  if (!o) {
    TRRefuse(this, "no actor owner");
    return;
  }
  TRLinkMainAct(o, this, nullptr);
  o->Init();
  o->m_SpeedMax = 0.02f;
  o->m_SpeedMin = 0;
  m_mover = TRBrickAs<TRActor>(t.m_dozerid, TRActor::Factory()->m_nType);
  m_cranep = Part(t.m_craneid);
  m_smallp = Part(t.m_smallid);
  m_bigp = Part(t.m_bigid);
  m_leftp = Part(t.m_leftid);
  m_rightp = Part(t.m_rightid);
  m_wirep = Part(t.m_wireid);
  m_handlep = Part(t.m_handleid);
  m_mypropp = Part(t.m_mypropid);
  if (!m_wirep.Get() || !m_handlep.Get() || !m_bigp.Get()) {
    TRRefuse(this, "no wire, hook or big drum");
    return;
  }
  // The wire's matrix and length have to be taken before setwire moves the hook, since it scales
  // from these two.
  m_wiremtx0 = m_wirep.Get()->mtx.m_Value;
  m_wireh0 = m_bigp.Get()->GetAbsMatrix().t.y - m_handlep.Get()->GetAbsMatrix().t.y;
  setwire(-60.0f);
  if (VKBrick *l = m_leftp.Get()) m_leftmtx = l->mtx.m_Value;
  if (VKBrick *r = m_rightp.Get()) m_rightmtx = r->mtx.m_Value;
  CollectSounds(o, m_sfx, m_sfxstate);
  uint8_t rec[JQ_CRANE_RECORD];
  if (vkStorage.Restore("LYCRANE", 2, rec, JQ_CRANE_RECORD)) {
    Load(rec);
    // Travel steps from the owner's position, which the record does not
    // keep: it is the crane body's world position, as travelling keeps it.
    if (VKBrick *body = m_cranep.Get()) o->m_Pos = body->GetAbsMatrix().t;
    o->InvalidatePos(0);
  }
}

namespace {
// The part slots of the crane's record, in their order from offset 256.
VKHandleRef<VKBrick> *CraneParts(JQCraneAct *c, int i) {
  // The order fixes where each part's matrix lies in the record, so changing it would hand saved
  // matrices to the wrong parts.
  VKHandleRef<VKBrick> *parts[7] = {&c->m_cranep, &c->m_smallp, &c->m_bigp, &c->m_leftp,
                                    &c->m_rightp, &c->m_wirep,  &c->m_handlep};
  return parts[i];
}
}  // namespace

void JQCraneAct::Save(uint8_t *r) {
  std::memset(r, 0, JQ_CRANE_RECORD);
  const JQCraneActProps &t = VKTemplateOf<JQCraneActProps>(this, JQCraneActFactoryInstance);
  PutI(r, 0, m_timer);
  PutF(r, 4, m_wireh0);
  PutF(r, 8, m_handley);
  PutF(r, 12, m_targety);
  PutF(r, 16, m_targetx);
  PutM(r, 32, m_wiremtx0);
  PutV(r, 96, m_reldozer);
  PutM(r, 112, m_leftmtx);
  PutM(r, 176, m_rightmtx);
  PutI(r, 240, m_withdozer);
  PutF(r, 244, m_armrot);
  PutI(r, 248, t.m_state);
  for (int i = 0; i < 7; i++)
    if (VKBrick *p = CraneParts(this, i)->Get()) PutM(r, 256 + 64 * i, p->mtx.m_Value);
}

// Runs after activation has already moved the hook to -60, so it replaces both the base values
// taken there and the poses of the parts. The base matrices are needed because setwire and
// openhandle go on building from them.
void JQCraneAct::Load(const uint8_t *r) {
  JQCraneActProps *t = JQTemplate<JQCraneActProps>(this, JQCraneActFactoryInstance);
  m_timer = GetI(r, 0);
  m_wireh0 = GetF(r, 4);
  m_handley = GetF(r, 8);
  m_targety = GetF(r, 12);
  m_targetx = GetF(r, 16);
  m_wiremtx0 = GetM(r, 32);
  m_reldozer = GetV(r, 96);
  m_leftmtx = GetM(r, 112);
  m_rightmtx = GetM(r, 176);
  m_withdozer = GetI(r, 240);
  m_armrot = GetF(r, 244);
  if (t) TRSetState(this, t->m_state, GetI(r, 248), "m_state");
  for (int i = 0; i < 7; i++) {
    if (VKBrick *p = CraneParts(this, i)->Get()) {
      p->mtx.m_Value = GetM(r, 256 + 64 * i);
      p->InvalidatePos(0);
    }
  }
}

void JQCraneAct::OnBackup() {
  uint8_t rec[JQ_CRANE_RECORD];
  Save(rec);
  vkStorage.Backup("LYCRANE", 2, JQ_CRANE_RECORD, rec);
}

// The states run in the order 0, 1, 3, 4, 2, 1, 3, 5, 2, 6: wait for the switches, travel to the
// dozer, lower, grab, raise, travel to x 60, lower, release, raise, end. m_withdozer separates the
// repeated states: 0 before the grab, 1 while carrying, 2 after the release.
void JQCraneAct::Execute() {
  VKBrick *ob = GetOwner();
  VKActor *o = ob && ob->IsDerivedFrom(VKActor::Factory()->m_nType) ? static_cast<VKActor *>(ob) : nullptr;
  JQCraneActProps *t = JQTemplate<JQCraneActProps>(this, JQCraneActFactoryInstance);
  if (!o || !t) return;
  TRActor *dozer = m_mover.Get();
  const int32_t s = t->m_state;
  switch (s) {
    case 0:
      // An exact comparison: an additional bit holds the crane back just as a missing one does.
      if (getswitchers(o->GetFirstChild(), 0xFFFFFFFFu, 0) == (uint32_t)(int32_t)t->m_switchmask) {
        TRSetState(this, t->m_state, 1, "m_state");
        m_speed = 0;
        m_targetx = (dozer ? dozer->GetAbsMatrix().t.x : 0.0f) + 7.5f;
        m_targety = -73.0f;
        // The crane's progress is kept in four bits: 1 and 2 at the start, 4 while the dozer hangs
        // on the hook, 8 once it is awake. Bit 2 is cleared when the crane has finished.
        ChangeFlags(this, 1 | 2, 0);
        TaskDone(0);
      }
      break;
    case 1: {
      LoopStart(m_sfx[0], m_sfxstate[0]);
      const float before = o->m_Pos.x;
      float x = before;
      // The speed itself approaches 0.4 from 0 and then limits the step in x, so the crane pulls
      // away gently.
      AIMER(0.4f, m_speed, 32, 0.02f, 0.5f);
      AIMER(m_targetx, x, 16, 0.05f, m_speed);
      if (VKBrick *body = m_cranep.Get()) {
        // x comes from the owner's world position but is written to the body's local one, so the
        // body's parent must not be offset in x.
        body->mtx.m_Value.t.x = x;
        body->InvalidatePos(0);
        o->m_Pos = body->GetAbsMatrix().t;
      } else {
        o->m_Pos.x = x;
      }
      if (std::fabs(x - m_targetx) < 0.0001f) {
        TRSetState(this, t->m_state, 3, "m_state");
        if (m_withdozer) {
          if (VKBase *w = VKBase::GetObj(t->m_whirlid)) w->SetFlag(VKF_ACTIVE);
        }
        LoopStop(m_sfx[0], m_sfxstate[0]);
        TRTrace("JQCraneAct %d: at x %g", (int)GetID(), (double)x);
      }
      for (int32_t i = 0; i < (t->m_wheels.GetArray() ? t->m_wheels.GetCount() : 0); i++) {
        if (VKBrick *w = Part(t->m_wheels[i])) {
          // Turns the wheels by distance over 6.28319 and against the sign of the travel: a step
          // of 0.4 gives about 0.064 radians.
          w->mtx.m_Value.YRot((before - x) / 6.28319f);
          w->InvalidatePos(0);
        }
      }
      break;
    }
    case 2:
    case 3: {
      LoopStart(m_sfx[1], m_sfxstate[1]);
      float y = m_handley;
      AIMER(m_targety, y, 16, 0.25f, 0.2f);
      // The drum turns 6 degrees per unit of hook travel, so 0.2 units give 1.2 degrees; the small
      // one turns eight times as far. This must be worked out before setwire, which overwrites
      // m_handley with y.
      const float d = 6.0f * std::fabs(y - m_handley) * 0.0174533f;
      const float sign = s == 2 ? 1.0f : -1.0f;
      if (VKBrick *b = m_bigp.Get()) {
        b->mtx.m_Value.YRot(-sign * d);
        b->InvalidatePos(0);
      }
      if (VKBrick *b = m_smallp.Get()) {
        b->mtx.m_Value.ZRot(sign * 8.0f * d);
        b->InvalidatePos(0);
      }
      setwire(y);
      const bool arrived = std::fabs(y - m_targety) < 0.0001f;
      if (arrived) TRTrace("JQCraneAct %d: hook at %g", (int)GetID(), (double)y);
      if (s == 2 && arrived) {
        LoopStop(m_sfx[1], m_sfxstate[1]);
        PlayOnce(m_sfx[2]);
        // The hook came up empty after the release, so the crane is done. The return skips the
        // carrying and propeller steps.
        if (m_withdozer == 2) {
          TRSetState(this, t->m_state, 6, "m_state");
          Deactivate(1);
          ChangeFlags(this, 0, 2);
          return;
        }
        TRSetState(this, t->m_state, 1, "m_state");
        m_speed = 0;
        // The next trip, now with the dozer: x 60 is 7.5 beyond the cell centre 52.5, the same
        // lead the crane had over the dozer when it grabbed it.
        m_targetx = 60.0f;
        m_targety = -173.5f;
      } else if (s == 3) {
        if (arrived) {
          if (m_withdozer == 1) {
            TRSetState(this, t->m_state, 5, "m_state");
            PlayOnce(m_sfx[3]);
            if (VKBase *w = VKBase::GetObj(t->m_whirlid)) w->ClrFlag(VKF_ACTIVE);
          } else {
            TRSetState(this, t->m_state, 4, "m_state");
          }
          LoopStop(m_sfx[1], m_sfxstate[1]);
          PlayOnce(m_sfx[2]);
        }
        // On the way to the grab the claw opens during the last 8 units, so from -65 on for a
        // target of -73.
        if (m_withdozer == 0 && std::fabs(m_handley - m_targety) < 8.0f) openhandle(1);
      }
      break;
    }
    case 4:
      if (!openhandle(-1)) {
        TRSetState(this, t->m_state, 2, "m_state");
        m_targety = -60.0f;
        m_withdozer = 1;
        const VKVect dp = dozer ? dozer->GetAbsMatrix().t : VKVect{};
        // x and y are distances from dozer to hook, while z is the dozer's own coordinate, as the
        // crane does not move in z. Lowering the hook from -73 to -173.5 therefore takes the dozer
        // down by 100.5.
        m_reldozer = VKVect{o->m_Pos.x - dp.x, m_handley - dp.y, dp.z, 0};
        ChangeFlags(this, 4, 0);
      }
      break;
    case 5:
      if (!openhandle(1)) {
        const int32_t a = TRSend(dozer, TRMSG_WAKE);
        TRTrace("JQCraneAct %d: dozer woken: %d", (int)GetID(), (int)a);
        // If the dozer does not accept the wake-up the crane stays in this state and sends again
        // on the next frame, because a fully open claw keeps returning 0.
        if (a == 0) {
          m_targety = -60.0f;
          TRSetState(this, t->m_state, 2, "m_state");
          m_withdozer = 2;
          if (dozer) {
            // The dozer's motion position is matched to where the hook left it, so its own act
            // carries on from there. With m_withdozer at 2 the carrying step below no longer holds
            // it.
            dozer->m_Pos = dozer->m_PosOld = dozer->GetAbsMatrix().t;
            m_reldozer = dozer->mtx.m_Value.t;
            dozer->InvalidatePos(0);
          }
          o->m_Pos.y = -200.0f;
          o->mtx.m_Value.Trans(o->m_Pos);
          o->InvalidatePos(0);
          ChangeFlags(this, 8, 4);
        }
      }
      break;
    default:
      break;
  }
  // Step T: the carried dozer hangs on the hook; the propeller spins.
  if (m_withdozer == 1 && dozer) {
    // Placed after the switch, so the dozer follows this frame's travel and hook height and does
    // not lag a frame behind.
    PlaceLocal(dozer, VKVect{o->m_Pos.x - m_reldozer.x, m_handley - m_reldozer.y, m_reldozer.z, 0});
    dozer->m_Pos = dozer->GetAbsMatrix().t;
  }
  if (VKBrick *p = m_mypropp.Get()) {
    p->mtx.m_Value.YRot(0.436332f);
    p->InvalidatePos(0);
  }
}
