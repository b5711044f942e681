// The temple level's creature acts.
#include "GAME/creatures/victim.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvservice.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkpath.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

namespace {
// Runs three kinds of acts on the temple level's creature bricks: one throws a sphere on a timer,
// one is a talking and fighting swimmer, and one drives a skinned body after a target brick. The
// swimmer is a state machine: Execute reads the player's matrix, StateStep steers, JQVictimSwim
// poses the skin and the owner's Move comes last. Messages reach it through JQVictimHnd, which
// changes the state between steps. Swimmers of kinds 0, 2 and 4 share progress through the game
// state, so one waits for the others at the temple and a restart resumes where each had got to.
VKBrickFactory *ActorOwner() { return &TRActorFactoryInstance; }
}  // namespace

JQUborkaActFactory JQUborkaActFactoryInstance("JQUborkaAct", ActorOwner, &VKMorphAnimFactoryInstance);
VK_REGISTER_TEMPLATE_FIELDS(JQUborkaAct, JQ_UBORKA_FIELDS)
JQUborkaActProps::JQUborkaActProps() { JQ_UBORKA_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *JQUborkaAct::GetActFactory() { return &JQUborkaActFactoryInstance; }

namespace {

// The thrown sphere: the model's first primitive when it is a sphere.
VKPrimSphere *SphereOf(VKModel *model) {
  // The factory is compared for identity, so a primitive of a type derived from the sphere is not
  // accepted. Callers must expect null and then run the act without a flight.
  VKPrim *p = model ? model->GetFirstPrim() : nullptr;
  return p && p->GetPrimFactory() == &VKPrimSphereFactoryInstance ? static_cast<VKPrimSphere *>(p) : nullptr;
}

}  // namespace

VKModel *JQUborkaAct::Model() {
  VKBrick *owner = GetOwner();
  VKBrick *c = owner ? owner->GetFirstChild() : nullptr;
  // Only the first child counts; a model placed later among the children is not found.
  return c && c->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(c) : nullptr;
}

void JQUborkaAct::OnActivate() {
  const JQUborkaActProps &t = VKTemplateOf<JQUborkaActProps>(this, JQUborkaActFactoryInstance);
  VKBrick *owner = GetOwner();
  if (!owner) return;
  owner->CalcAbsMatrix();
  if (owner->IsDerivedFrom(TRActorFactoryInstance.m_nType)) {
    auto *actor = static_cast<TRActor *>(owner);
    actor->m_Pos = TRWorldPos(actor);
    actor->m_pMainAct = this;
  }
  VKModel *model = Model();
  OnActivate2(model);
  TRSetState(this, m_state, 0, "m_state");
  m_count = (int32_t)(TRRandFrac() * (float)(int32_t)t.m_tamad);
  VKPrimSphere *s = SphereOf(model);
  // The sphere's height at activation is its rest height, to which the end of a flight and
  // OnDeactivate return it. Radius and x are not remembered, because at rest both are set to 0.
  m_oldspy = s ? s->c.m_Value.y : 0.0f;
  m_sptime = 0;
  m_dyNow = t.m_dy;
}

void JQUborkaAct::Execute() {
  const JQUborkaActProps &t = VKTemplateOf<JQUborkaActProps>(this, JQUborkaActFactoryInstance);
  VKModel *model = Model();
  if (m_state == 0) {
    const int32_t f = vkpGame ? vkpGame->GetExecFrames() : 0;
    // m_tamad is a bit mask, not a divisor: with 127 and m_mytam 5 the throw starts at frames 5,
    // 133 and 261. A m_mytam with a bit outside the mask never matches. Different m_mytam values
    // let creatures with the same mask take turns.
    if ((f & (int32_t)t.m_tamad) == (int32_t)t.m_mytam) {
      m_Sequence = 1;
      m_Time = 0;
      m_count = 0;
      TRSetState(this, m_state, 1, "m_state");
    }
  } else {
    // The fraction of the time is cut off, so the animation need not hit kSpitFrame exactly.
    if ((int32_t)m_Time == kSpitFrame) {
      if (VKAct *e = TRActOf(t.m_emitter)) e->Activate(1);
      m_sptime = kFlight;
      if (VKSound *s = TRBrickAs<VKSound>(t.m_sound, VKSound::Factory()->m_nType)) s->PlaySound(0);
    }
    if ((int32_t)m_Sequence == 0) TRSetState(this, m_state, 0, "m_state");
  }
  Execute2(model);
  if (m_sptime > 0) {
    // The count drops before the test, so a flight of 3 moves the sphere in two frames and puts it
    // back in the third.
    m_sptime--;
    VKPrimSphere *s = SphereOf(model);
    // The model's boxes follow the moved sphere.
    if (s) model->InvalidatePos(0);
    if (s && m_sptime > 0) {
      s->r = s->r + t.m_dr;
      s->c.m_Value.x += t.m_dx;
      // The vertical step is applied before the pull is taken off it. With m_dy 2 and m_gy 0.5 the
      // sphere rises by 2, 1.5, 1 and 0.5, then hangs for a frame and falls.
      s->c.m_Value.y += m_dyNow;
      m_dyNow -= t.m_gy;
    } else if (m_sptime == 0) {
      if (s) {
        s->r = 0.0f;
        s->c.m_Value.x = 0.0f;
        s->c.m_Value.y = m_oldspy;
      }
      // The vertical step has been worn down by the flight, so it is reloaded here for the next
      // throw.
      m_dyNow = t.m_dy;
    }
  }
}

void JQUborkaAct::OnDeactivate() {
  VKModel *model = Model();
  // A throw may be cut short in the air. Without this reset the next OnActivate would take the
  // displaced height for the rest height.
  if (VKPrimSphere *s = SphereOf(model)) {
    s->r = 0.0f;
    s->c.m_Value.x = 0.0f;
    s->c.m_Value.y = m_oldspy;
  }
  OnDeactivate2(model);
}

// --- the rescued creature -------------------------------------------------------------------

#define JQV_REG_C(Kind, name, ...) VK_PROP(JQVictimAct, Kind, name)
#define JQV_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQVictimAct, Kind, name)
JQVictimActFactory JQVictimActFactoryInstance("JQVictimAct", ActorOwner, &VKSkeletonAnimFactoryInstance);
namespace jqvictim_props {
JQ_VICTIM_FIELDS(JQV_REG_C, JQV_REG_T)
}  // namespace jqvictim_props

// Homes and aims in the temple area. Kinds 0 and 2 get places 5 to either side of the leader's in
// front of the temple, and 20 to either side after the singing. State 11 turns the creatures
// toward templevec, and vezeridlevec is the leader's home once he is beaten.
const VKVect templefrontvec{0, 30, -55, 0}, templefrontvec2{5, 30, -55, 0}, templefrontvec3{-5, 30, -55, 0},
    utanfrontvec{0, 30, -55, 0}, utanfrontvec2{20, 30, -55, 0}, utanfrontvec3{-20, 30, -55, 0},
    templevec{0, 17, -36, 0}, vezeridlevec{0, -95, -93, 0};

namespace {

// Talk codes of the dialogue driver: the creature's chatter and its grumble.
const char kChatter[] = {'@', 31, 0};
const char kGrumble[] = {'@', 33, 0};

// The leader's hunt ends at this height of z and above.
constexpr float kHuntLimitZ = -285.0f;
// The leader meets the player below this z.
constexpr float kMeetZ = -290.0f;

JQGameState *GS() { return gamestatep; }

VKVect Translation(const VKMatrix &m) { return VKVect{m.t.x, m.t.y, m.t.z, 0}; }

}  // namespace

JQVictimActProps::JQVictimActProps() {
  JQ_VICTIM_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT)
}

JQVictimAct::JQVictimAct() {
  m_subtype = 0;
  m_maxspeed = 0.2f;
  m_maxford = 0.03490658f;
  m_target = 0;
  m_path = 0;
  m_templepoi = 0;
  m_afterspeak = 0;
  m_dialact = 0;
  m_move.m_forcelass = 0.99f;
  m_move.m_fordoszto = 4;
}

VKActFactory *JQVictimAct::GetActFactory() { return &JQVictimActFactoryInstance; }
VKActFactory *JQVictimAct::Factory() { return &JQVictimActFactoryInstance; }

// Filled once at the start of Execute, so every step of a frame sees the same player. Without a
// player the matrix is the identity and PlayerOffset returns the bare offset, so a step that needs
// a real player has to test hasPlayer, as MeetingTest does.
struct JQVictimAct::Frame {
  VKMatrix playerMtx;
  VKVect player;  // the player's world position (zero without one)
  bool hasPlayer = false;
};

// --- small services -----------------------------------------------------------------------

namespace {
// The creature brick an act sits on, and its skinned first child.
TRActor *CreatureOf(const VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}
VKSkeletonModel *SkinOf(const VKAct *a) {
  VKBrick *o = a->GetOwner();
  return o ? VKSkeletonModelOf(o->GetFirstChild()) : nullptr;
}
// The activation's start of both creature acts: the skin begun at the
// first key of the swim cycle and the creature's motion taken from its
// matrix; null after a refusal (no creature brick, no skinned model).
TRActor *StartSwimmer(VKSkeletonAnim *a) {
  TRActor *o = CreatureOf(a);
  VKSkeletonModel *m = SkinOf(a);
  // Both checks come before BeginSkel, so a refused activation has not begun the skin. Execute
  // makes the same two checks and does nothing for such an act.
  if (!o) {
    TRRefuse(a, "owner is no creature brick");
    return nullptr;
  }
  if (!m) {
    TRRefuse(a, "no skinned model");
    return nullptr;
  }
  m->BeginSkel();
  a->m_rTime = (float)(int32_t)a->m_nFirst;
  m->m_npKey2 = a->m_nFirst;
  m->m_rpFract = 0;
  return o;
}
}  // namespace

TRActor *JQVictimAct::Owner() const { return CreatureOf(this); }
VKSkeletonModel *JQVictimAct::Model() const { return SkinOf(this); }

const JQVictimActProps &JQVictimAct::T() const { return *static_cast<const JQVictimActProps *>(GetProps()); }
// Write access to the template. EndPain uses it to change m_idler, which the idle state then reads
// through T().
JQVictimActProps &JQVictimAct::TW() const { return *static_cast<JQVictimActProps *>(GetProps()); }

void JQVictimAct::SetState(int32_t s) { TRSetState(this, m_state, s, "m_state"); }

// Only kind 4 can be an enemy, and JQV_JOINED ends that for good within an activation, since no
// step clears the flag. Meeting, defeat and the strong reaction to a charge all depend on this
// test.
bool JQVictimAct::Hostile() const { return (int32_t)m_subtype == 4 && !(m_vicflags & JQV_JOINED); }

// Moves the creature in one jump. Matrix, m_Pos and m_PosOld are set together, so the jump leaves
// no difference between old and new position that would look like travel.
void JQVictimAct::Place(const VKVect &p) {
  TRActor *o = Owner();
  o->mtx.m_Value.t = VKVect{p.x, p.y, p.z, o->mtx.m_Value.t.w};
  o->SetOldMatrix(nullptr);
  o->InvalidatePos(0);
  o->m_Pos = VKVect{p.x, p.y, p.z, 0};
  o->m_PosOld = o->m_Pos;
}

void JQVictimAct::StopSpeeds() {
  TRActor *o = Owner();
  o->m_Speed = 0;
  o->m_rotx = 0;
  o->m_roty = 0;
}

// Takes control from the player for a talk; PlayerRelease answers CTL0 and AIN0 with CTL1 and
// AIN1. A state entered after this must lead to a release, as 6, 7 and 19 do through EndTalk.
void JQVictimAct::PlayerStop() {
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  TRSendPlayer(TRMSG_LEVEL);
}

void JQVictimAct::PlayerRelease() {
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
}

int JQVictimAct::FirstDial() const { return GS() ? (int32_t)GS()->m_firstdialact : 0; }

// Does nothing without a dialogue driver. The states that wait for a talk to end count a missing
// driver as a finished talk, so the player is not held forever.
void JQVictimAct::Dialog(int actor, bool goodbye) {
  if (!dlgactptr) return;
  dlgactptr->showtime = 0;
  if (goodbye) dlgactptr->goodbye = 1;
  dlgactptr->StartDlg(actor);
}

void JQVictimAct::Task(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

void JQVictimAct::Sfx(int n, float range) {
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  // A number past the end of the sound list is ignored, but n must not be negative.
  if (!s || s->m_sfx.m_nCount <= n) return;
  VKVect p = Owner()->m_Pos;
  s->Sfx(s->m_sfx.m_pArray[n], 0, p, range, 1.0f, 0, 0);
}

namespace {
VKCamera *CameraOf(int32_t id) { return TRBrickAs<VKCamera>(id, VKCameraFactoryInstance.m_nType); }
}  // namespace

void JQVictimAct::CamOn() {
  VKCamera *c = CameraOf(T().m_cam2);
  if (!c) return;
  c->m_nRatio = 1;
  if (JQGameState *gs = GS()) {
    // The camera's own matrix is used as an offset from the creature, so it is saved before being
    // multiplied. The game state has a single slot for it: a second CamOn before CamOff would save
    // the already moved matrix.
    gs->m_camold = c->mtx.m_Value;
    c->mtx.m_Value = gs->m_camold * GetOwner()->mtx.m_Value;
  }
  c->InvalidatePos(0);
}

void JQVictimAct::CamOff() {
  VKCamera *c = CameraOf(T().m_cam2);
  // A ratio of 0 means the camera is not on. Leaving here keeps a CamOff without a matching CamOn
  // from loading an old m_camold into the camera.
  if (!c || c->m_nRatio == 0) return;
  c->m_nRatio = 0;
  if (JQGameState *gs = GS()) c->mtx.m_Value = gs->m_camold;
  c->InvalidatePos(0);
}

int32_t JQVictimAct::PathCount(int32_t pathId) const {
  auto *p = TRBrickAs<VKPath>(pathId, VKPathFactoryInstance.m_nType);
  return p ? p->m_Points.m_nCount : 0;
}

bool JQVictimAct::PathPoint(int32_t pathId, int32_t i, VKVect &out) const {
  auto *p = TRBrickAs<VKPath>(pathId, VKPathFactoryInstance.m_nType);
  // A missing path, a negative index and one past the end all give false and leave out untouched.
  // The walks rely on this to end: forward runs past the last point, backward reaches -1.
  if (!p || i < 0 || i >= p->m_Points.m_nCount) return false;
  p->GetAbsMatrix().Trf(p->m_Points.m_pArray[i], out);
  out.w = 0;
  return true;
}

void JQVictimAct::NextAct(bool on) {
  VKAct *n = GetNext();
  if (!n) return;
  if (on)
    n->Activate(1);
  else
    n->Deactivate(1);
}

int JQVictimAct::Go(const VKVect &p, int flags, float arrive) {
  const float mf = m_maxford;
  return m_move.Gotopos(p.x, p.y, p.z, (unsigned short)flags, arrive, mf, mf, 0.01f, 0.01f);
}

int JQVictimAct::TurnTo(const VKVect &p, float step) {
  float d = 0;
  return m_move.Turntopos(p.x, p.y, p.z, d, 0, 1.5f, step, step);
}

void JQVictimAct::DrawOffsets(float sx, float sy, float sz) {
  // Each offset is centred on 0: a size of 20 gives -10 to 10, and a random fraction of 0.75 gives
  // 5.
  m_rndx = TRRandFrac() * sx - sx / 2;
  m_rndy = TRRandFrac() * sy - sy / 2;
  m_rndz = TRRandFrac() * sz - sz / 2;
}

VKVect JQVictimAct::PlayerOffset(const Frame &f, float x, float y, float z) const {
  VKVect out;
  // The offset is in the player's own axes, so the resulting point swings round as the player
  // turns.
  f.playerMtx.Trf(VKVect{x, y, z, 0}, out);
  out.w = 0;
  return out;
}

void JQVictimAct::Shoot(int bone, int type, float power) {
  if (auto *c = TRActAs<QVSonarConeAct>(T().m_sonaract, QVSonarConeAct::Factory()->m_nType))
    c->Shot(Model(), bone, type, power);
}

// --- activation -----------------------------------------------------------------------------

void JQVictimAct::OnActivate() {
  TRActor *o = StartSwimmer(this);
  if (!o) return;
  const JQVictimActProps &t = T();
  TRLinkMainAct(o, this, JQVictimHnd);
  o->Init();
  o->m_Speed = 0;
  o->m_SpeedMin = -(float)m_maxspeed;
  o->m_roty = 0;

  m_count = 0;
  m_vicflags = 0;
  // Idling is the default; the branches below replace it when the game state says the creature had
  // got further.
  SetState(8);
  DrawOffsets(t.m_idler, t.m_idler, t.m_idler);
  m_dialact = (int32_t)t.m_dialact;

  JQGameState *gs = GS();
  const float top = m_maxspeed;
  const int32_t first = FirstDial();
  auto atTemple = [&](const VKVect &front, int actor) {
    Place(front);
    SetState(9);
    DrawOffsets(20.0f, 10.0f, 20.0f);
    m_vicflags |= JQV_JOINED;
    Dialog(first + actor);
  };
  auto following = [&]() {
    SetState(5);
    m_vicflags |= JQV_JOINED;
    o->m_SpeedMax = 0.6f;
    NextAct(true);
  };
  switch ((int32_t)m_subtype) {
    case 0:
    case 2: {
      const bool resig = (int32_t)m_subtype == 0;
      o->m_SpeedMax = top * 0.5f;
      if (!gs) break;
      int32_t &megy = resig ? gs->m_resigmegy : gs->m_fanaticmegy;
      // Progress outlives the act in the game state. A creature that had reached the temple starts
      // there, with megy forced to 1 to match; one that was following takes that up again; any
      // other idles where it stands.
      if ((int32_t)(resig ? gs->m_tempresig : gs->m_tempfanatic)) {
        megy = 1;
        atTemple(resig ? templefrontvec3 : templefrontvec2, resig ? 15 : 13);
      } else if (megy == 1) {
        following();
      }
      break;
    }
    case 4:
      o->m_SpeedMax = top;
      if (!gs) {
        // Until he is beaten the leader is deaf to the song, so Sonar only answers with a grumble.
        // The way to him is MeetingTest and the fight.
        m_vicflags |= JQV_DEAF;
      } else if ((int32_t)gs->m_tempboss) {
        gs->m_rebelmegy = 1;
        atTemple(templefrontvec, 14);
      } else if ((int32_t)gs->m_bossdefeated) {
        // A beaten leader starts at vezeridlevec as a friend. If he was not following yet he idles
        // there, and the next talk makes him join through EndTalk.
        Place(vezeridlevec);
        if (gs->m_rebelmegy == 1) {
          following();
        } else {
          SetState(8);
        }
        DrawOffsets(20.0f, 10.0f, 20.0f);
        m_vicflags |= JQV_JOINED;
      } else {
        m_vicflags |= JQV_DEAF;
      }
      break;
    case 1: o->m_SpeedMax = top * 0.5f; break;
    case 3: o->m_SpeedMax = top * 0.75f; break;
    case 5: o->m_SpeedMax = top; break;
    default: break;
  }

  m_rotdir = 1;
  m_restrict = 0;
  m_point = 0;
  // This has to follow the switch, because Place may have moved the creature. The base is the home
  // that states 8 and 9 circle and from which BreathTest measures.
  m_move.SetBase(TRLocalPos(o));
  m_oldstate = m_state;
  m_sonaroldstate = m_state;
  // Counts as a breath just taken, so the first trip for air comes no sooner than kBreathEvery
  // frames from now.
  m_lastair = TRExecFrame();
  m_sonnum = 0;
}

void JQVictimAct::OnDeactivate() {
  // Cut short while it holds the player's control: the control and the
  // camera go back.
  const int32_t s = m_state;
  // These states hold the player's control or a camera. A new state that does so must be added
  // here, or a deactivation in the middle of it leaves the player stuck. The template is tested
  // first because CamOff reads it.
  if (GetProps() && (s == 6 || s == 7 || s == 19 || s == 21)) {
    PlayerRelease();
    SideCamOff();
    CamOff();
  }
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQVictimAct::OnRestore(int mode) {
  TRActor *o = Owner();
  if (mode == 0 && o && (int32_t)m_subtype == 4) o->m_health = (int32_t)o->m_healthmax;
}

void JQVictimAct::OnAutoCollision(VKColiInfo *info, int role) {
  if (role != 1 || !info || !info->attack.prim || !info->sensor.prim) return;
  TRActor *o = Owner();
  if (!o) return;
  // Both groups must share the bit of value 2: attack 6 with sensor 3 passes, attack 4 with sensor
  // 6 does not.
  if (!((int32_t)info->attack.prim->m_AttackGroup & (int32_t)info->sensor.prim->m_SensorGroup & 2)) return;
  VKVect v;
  if (!SphereExclude(&v)) return;
  o->m_Pos += v;
  // The pushed position goes into the brick first, so that BgrExclude starts from it and can
  // correct a push that ended inside the background.
  TRSetLocalPos(o, o->m_Pos);
  o->InvalidatePos(0);
  o->m_Pos = BgrExclude(o, 1);
}

// --- the steps the states share -------------------------------------------------------------

void JQVictimAct::BreathTest(float dist, int32_t airplace) {
  // Only the end of state 14 restarts this interval. A creature that is due but too far from home,
  // or has no air place, is therefore tested again each frame until it can go.
  if (TRExecFrame() - m_lastair < kBreathEvery) return;
  if ((m_move.m_base - Owner()->m_Pos).GetLength() > dist) return;
  m_actairplace = airplace;
  if (!TRBrickOf(airplace)) return;
  m_oldstate = m_state;
  SetState(14);
  m_count = 0;
}

bool JQVictimAct::MeetingTest(const Frame &f, bool onlyHunt) {
  TRActor *o = Owner();
  if (!Hostile() || !f.hasPlayer) return false;
  // A meeting needs the player within 40 and the leader's own z below kMeetZ; the player's z does
  // not matter.
  if ((f.player - o->m_Pos).GetLength() > 40.0f || !(o->m_Pos.z < kMeetZ)) return false;
  if (onlyHunt || (m_vicflags & JQV_MET)) {
    // Straight to the hunt: the count of the state left carries over.
    SetState(15);
    return true;
  }
  // The challenge is spoken once per activation. Later meetings, and those on the way to air, go
  // straight to the hunt.
  m_vicflags |= JQV_MET;
  Dialog(m_dialact, true);
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_LEVEL);
  TRSendPlayer(TRMSG_AIN0);
  CamOn();
  StopSpeeds();
  // With the speeds at 0 there is nothing to evade, and the flag keeps Execute from starting an
  // avoiding turn during the talk. State 21 clears it.
  m_vicflags |= JQV_NOSENSE;
  SetState(21);
  return true;
}

bool JQVictimAct::HuntEnds() {
  // The limit lies 5 above kMeetZ, which stops the leader from flickering between idling and
  // hunting: at z -287 a running hunt goes on but no new one starts. Hunting states call this
  // last, so its state 8 overrides their own choice.
  if (Owner()->m_Pos.z < kHuntLimitZ) return false;
  SetState(8);
  return true;
}

// Arrival at the temple front from following the player.
void JQVictimAct::Arrive() {
  if (dlgactptr) dlgactptr->Talk(kChatter);
  JQGameState *gs = GS();
  const int32_t first = FirstDial();
  switch ((int32_t)m_subtype) {
    case 2:
      Dialog(first + 13);
      if (gs) gs->m_tempfanatic = 1;
      // The three temple flags have two readers: state 9 waits until all are set, and OnActivate
      // uses them to put the creature back here.
      break;
    case 0:
      Dialog(first + 15);
      if (gs) gs->m_tempresig = 1;
      break;
    case 4:
      Dialog(first + 14);
      if (gs) gs->m_tempboss = 1;
      break;
    default: break;
  }
  m_move.SetBase(templefrontvec);
  Owner()->m_SpeedMax = m_maxspeed * 0.5f;
  DrawOffsets(20.0f, 10.0f, 20.0f);
  NextAct(false);
  SetState(9);
}

void JQVictimAct::EndTalk() {
  TRActor *o = Owner();
  m_vicflags &= ~JQV_NOSENSE;
  PlayerRelease();
  SideCamOff();
  CamOff();
  // The state from before the talk is restored first because the branches below may replace it
  // with following or a path walk.
  SetState(m_sonaroldstate);
  JQGameState *gs = GS();
  auto join = [&](int task, int32_t &megy) {
    Task(task);
    m_vicflags |= JQV_JOINED;
    o->m_SpeedMax = 0.6f;
    SetState(5);
    // Keeps the creature from joining twice and lets OnActivate resume the following.
    megy = 1;
    NextAct(true);
  };
  switch ((int32_t)m_subtype) {
    case 0:
      Task(0);
      if (gs && (int32_t)gs->m_csapzarva && !gs->m_resigmegy) join(8, gs->m_resigmegy);
      break;
    case 1: Task(5); break;
    case 2:
      Task(2);
      if (gs && (int32_t)gs->m_finred && !gs->m_fanaticmegy) join(9, gs->m_fanaticmegy);
      break;
    case 3:
      Task(6);
      Task(5);
      // Before the leader's defeat the guide sets off along m_path at full speed and cannot be
      // called while swimming. The end of the path clears JQV_DEAF and halves his speed.
      if (!(gs && (int32_t)gs->m_bossdefeated)) {
        o->m_SpeedMax = m_maxspeed;
        m_vicflags |= JQV_DEAF;
        SetState(3);
      }
      break;
    case 4:
      // First talk after the defeat: the leader becomes a friend and walks m_path from point 12
      // on. If the path has no such point, state 3 drops to idling round vezeridlevec. The
      // following talk finds him joined and makes him follow.
      if (!(m_vicflags & JQV_JOINED)) {
        m_vicflags |= JQV_JOINED;
        o->m_SpeedMax = m_maxspeed * 0.75f;
        m_point = 12;
        m_move.SetBase(vezeridlevec);
        SetState(3);
      } else if (gs && !gs->m_rebelmegy) {
        join(10, gs->m_rebelmegy);
      }
      break;
    default: break;
  }
  if ((int32_t)m_afterspeak != 0) Request(m_afterspeak, 1, 0, 0, 1);
}

void JQVictimAct::EndPain() {
  TRActor *o = Owner();
  // A hit that did not kill, or one on a friend, only interrupts: the creature returns to what it
  // was doing before the pain.
  if (!o->m_OnDie || !Hostile()) {
    o->m_roty = 0;
    SetState(m_statebefpain);
    return;
  }
  // The leader is defeated.
  TW().m_idler = 16.0f;
  // EndTalk restores this state but replaces it at once with 3, because the leader has not joined
  // yet.
  m_sonaroldstate = 17;
  SetState(6);
  m_count = 0;
  PlayerStop();
  if (JQGameState *gs = GS()) gs->m_bossdefeated = 1;
  Task(7);
  Dialog(FirstDial() + 11);
}

// --- the states -----------------------------------------------------------------------------

void JQVictimAct::StateStep(Frame &f) {
  TRActor *o = Owner();
  const JQVictimActProps &t = T();
  const int32_t kind = m_subtype;
  JQGameState *gs = GS();
  // A path walk that finds no path or no such point ends in the idle state.
  auto pathDone = [&]() {
    m_point = 0;
    m_vicflags &= ~(JQV_DEAF | JQV_NOSENSE);
    SetState(8);
  };
  // States 3, 4, 0 and 2 walk m_path; 5 follows the player; 6, 7 and 19 are a talk; 8 idles; 9 to
  // 13 are the temple scene; 14 fetches air; 15, 16, 1, 18 and 20 form the hunt's circle; 17 is
  // pain; 21 is the leader's challenge; 22 and 23 walk the second path. State 24 has no case: the
  // creature rests until a message changes its state.
  switch (m_state) {
    case 3:
    case 4:
      if (!PathPoint(m_path, m_point, m_pathvec)) {
        if (kind == 3) o->m_SpeedMax = m_maxspeed * 0.5f;
        pathDone();
        break;
      }
      // States 3 and 4 only load the next point and fall through, so no frame is lost between
      // points.
      SetState(m_state == 3 ? 0 : 2);
      [[fallthrough]];
    case 0:
    case 2:
      if (Go(m_pathvec, 2, 1.5f)) {
        const bool forward = m_state == 0;
        // On a path of 3 points the forward walk heads for 0, 1 and 2 and ends when m_point
        // becomes 3; the backward walk ends at -1.
        m_point += forward ? 1 : -1;
        if (forward ? m_point < PathCount(m_path) : m_point >= 0) {
          m_vicflags |= JQV_NOSENSE;
          SetState(forward ? 3 : 4);
        } else {
          if (forward && kind == 3) o->m_SpeedMax = m_maxspeed * 0.5f;
          pathDone();
        }
      }
      break;
    case 1:
      // State 16 enters with both counters at 0, so the shot comes in the first frame and the
      // state passes on to 18 at once.
      if (--m_count <= 0) {
        m_count = 10;
        Sfx(2, 500.0f);
        Shoot(4, 1, 3.0f);
        m_sonnum++;
      }
      if (m_sonnum >= 1) {
        SetState(18);
        m_count = 0;
      }
      HuntEnds();
      break;
    case 5: {
      // Each kind keeps its own place beside the player, so several followers do not crowd into
      // one spot.
      const VKVect target = kind == 4   ? PlayerOffset(f, -3, 0, -2)
                            : kind == 2 ? PlayerOffset(f, -5, 0, -5)
                                        : PlayerOffset(f, 3, 0, -2);
      Go(target, 1, 1.5f);
      const VKVect d = o->m_Pos - templefrontvec;
      // Arrival is tested per axis, a box of 30 to each side of the temple front, not a sphere.
      if (fabsf(d.x) <= 30.0f && fabsf(d.y) <= 30.0f && fabsf(d.z) <= 30.0f) Arrive();
      break;
    }
    case 6: {
      VKVect target = PlayerOffset(f, 0, 0, kind == 4 ? -5.0f : -2.5f);
      // The talking place is brought to the player's height, so a tilted player does not send the
      // creature above or below him. While something blocks the line to it, the player gets a
      // steer of -1; once it is clear, a steer of 0.
      target.y = f.player.y;
      const int blocked =
          vkpGame ? vkpGame->CheckLineAttacking(f.player, target, 1, nullptr, VKCOLI_SEARCH, 14) : 0;
      TRSendVector(trZuvo, TRMSG_STEER, VKVect{0, blocked ? -1.0f : 0.0f, 0, 0});
      const int arrived = Go(target, 0, 0.5f);
      VKVect here = o->m_Pos;
      SideCamOn(here);
      // The limit of 300 frames starts the talk even if the place cannot be reached, since the
      // player has no control meanwhile.
      if (arrived || ++m_count >= 300) {
        o->m_Speed = 0;
        m_vicflags |= JQV_NOSENSE;
        SetState(7);
        m_count = 0;
      }
      break;
    }
    case 7:
      if (TurnTo(f.player, 0.06981317f) || ++m_count >= 100) {
        o->m_rotx = 0;
        o->m_roty = 0;
        Dialog(m_dialact, true);
        SetState(19);
        m_count = 0;
      }
      break;
    case 8: {
      const VKVect home = m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0};
      // After 200 frames a new spot is drawn even without arrival, so an unreachable one does not
      // hold the creature.
      if (Go(home, 2, 1.5f) || ++m_count >= 200) {
        DrawOffsets(t.m_idler, t.m_idler, t.m_idler);
        m_count = 0;
      }
      const bool friendlyLeader = kind == 4 && (m_vicflags & JQV_JOINED);
      BreathTest(50.0f, friendlyLeader ? (int32_t)t.m_airplace2 : (int32_t)t.m_airplace);
      // BreathTest may just have switched to state 14; without this check a meeting in the same
      // frame would overwrite the trip.
      if (m_state == 8) MeetingTest(f, false);
      break;
    }
    case 9: {
      const VKVect home = m_move.m_base + VKVect{m_rndx, m_rndy, m_rndz, 0};
      if (Go(home, 2, 1.5f)) DrawOffsets(20.0f, 10.0f, 20.0f);
      if (gs && (int32_t)gs->m_tempresig && (int32_t)gs->m_tempfanatic && (int32_t)gs->m_tempboss) {
        Task(11);
        // 900 is 30 squared. A creature still farther from its base keeps circling and joins the
        // singing once it is back.
        if ((m_move.m_base - o->m_Pos).GetLength2() <= 900.0f) {
          m_vicflags |= JQV_DEAF;
          SetState(10);
          m_count = 0;
        }
      } else {
        BreathTest(15.0f, t.m_airplacetem);
      }
      break;
    }
    case 10: {
      VKBrick *poi = TRBrickOf(m_templepoi);
      if (!poi) {
        // Without a temple place the creature turns to the temple where it is.
        o->m_Speed = 0;
        SetState(11);
        m_count = 0;
        break;
      }
      if (Go(TRLocalPos(poi), 0, 1.5f) || ++m_count >= 180) {
        o->m_Speed = 0;
        SetState(11);
        m_count = 0;
      }
      break;
    }
    case 11:
      if (TurnTo(templevec, m_maxford) || ++m_count >= 180) {
        o->m_rotx = 0;
        o->m_roty = 0;
        // Each creature adds itself once, after it has turned to the temple. State 12 holds them
        // until the count reaches 3, so the last arrival opens the door and they sing together.
        if (gs) gs->m_singdolph += 1;
        SetState(12);
        m_count = 0;
      }
      break;
    case 12:
      if (gs && gs->m_singdolph >= 3) {
        gs->m_tempdoor = 1;
        m_sonnum = 0;
        SetState(13);
      }
      break;
    case 13:
      // Pulses come every 11 frames: one to shoot and load 10, then ten to count down to 0.
      if (m_count < 1) {
        Shoot(kind == 2 ? 15 : kind == 4 ? 4 : 7, 0, 2.0f);
        m_sonnum++;
        m_count = 10;
      } else {
        m_count--;
      }
      if (m_sonnum >= kPulses) {
        m_vicflags &= ~JQV_DEAF;
        SetState(8);
        if (kind == 2)
          m_move.SetBase(utanfrontvec2);
        else if (kind == 0)
          m_move.SetBase(utanfrontvec3);
        else if (kind == 4)
          m_move.SetBase(utanfrontvec);
      }
      break;
    case 14: {
      VKBrick *air = TRBrickOf(m_actairplace);
      const bool arrived = air && Go(TRLocalPos(air) + VKVect{0, 4, 0, 0}, 0, 4.5f);
      // This has to precede the arrival test, which would otherwise replace the hunt with
      // m_oldstate.
      if (MeetingTest(f, true)) break;
      if (!air || arrived || ++m_count >= 300) {
        SetState(m_oldstate);
        m_lastair = TRExecFrame();
      }
      break;
    }
    case 15: {
      m_count++;
      // The count may arrive already high from the idle state: with 150 carried over, the first
      // frame here passes the limit of 60 and goes on to state 16.
      if (Go(PlayerOffset(f, 0, 3, -30), 2, 6.0f) || m_count >= 60) {
        SetState(16);
        m_count = 0;
      }
      HuntEnds();
      break;
    }
    case 16:
      if (Go(f.player, 0, 8.0f)) {
        o->m_rotx = 0;
        o->m_roty = 0;
        m_sonnum = 0;
        SetState(1);
        m_count = 0;
      }
      HuntEnds();
      break;
    case 17:
      m_move.ForceHandle();
      o->m_Speed = 0;
      o->m_rotx = 0;
      o->m_roty = (o->m_Paining >= 12 ? 2.5f : 1.5f) * (float)m_maxford;
      // Execute lowers m_Paining before this step. From 60 the spin covers the values 59 down to
      // 48, twelve frames, and EndPain runs in the last.
      if (o->m_Paining <= 48) EndPain();
      break;
    case 18:
      m_count++;
      if (Go(f.player, 0, 5.0f) || m_count >= 30) {
        SetState(20);
        m_count = 0;
      }
      HuntEnds();
      break;
    case 19:
      if (!dlgactptr || dlgactptr->GetDlgState(m_dialact) == 0) EndTalk();
      break;
    case 20: {
      const VKVect a = PlayerOffset(f, -8, 0, 0), b = PlayerOffset(f, 8, 0, 0);
      // Breaks off toward the nearer side of the player, 8 away; at equal distance a wins.
      const VKVect target = (b - o->m_Pos).GetLength2() < (a - o->m_Pos).GetLength2() ? b : a;
      m_count++;
      if (Go(target, 2, 4.0f) || m_count >= 30) {
        SetState(15);
        m_count = 0;
      }
      HuntEnds();
      break;
    }
    case 21:
      if (!dlgactptr || dlgactptr->GetDlgState(m_dialact) == 0) {
        PlayerRelease();
        m_vicflags &= ~JQV_NOSENSE;
        CamOff();
        SetState(15);
      }
      break;
    case 22:
      if (!PathPoint(t.m_path2, m_point, m_pathvec)) {
        StopSpeeds();
        SetState(24);
        break;
      }
      SetState(23);
      [[fallthrough]];
    case 23: {
      // The last point is approached with flags 0 instead of 2, and the creature is brought to
      // rest there.
      const bool last = m_point >= PathCount(t.m_path2) - 1;
      if (Go(m_pathvec, last ? 0 : 2, 1.5f)) {
        m_point++;
        if (m_point < PathCount(t.m_path2)) {
          SetState(22);
        } else {
          StopSpeeds();
          SetState(24);
        }
      }
      break;
    }
    default: break;
  }
}

// --- the frame ------------------------------------------------------------------------------

void JQVictimSwim(VKSkeletonModel *m, TRActor *o, float &time, float speed, int32_t first, int32_t last,
                  float maxford, int32_t side, int32_t up, int32_t down, bool trans) {
  time += speed;
  // Wraps into the cycle and keeps the fraction: with keys 0 to 32, a time of 33.4 becomes 0.4.
  // Only one cycle length is taken off, so speed must be smaller than that.
  if (time >= (float)(last + 1)) time -= (float)(last - first + 1);
  m->InterpolateTime(first, last, time);
  // Guards the divisions. The turn poses are blended over the swim pose by the share of the turn
  // limit in use; the side pose takes a signed weight, while up and down are separate poses with
  // positive weights. All blending must precede SetMatrices, and that SetVertices.
  if (maxford != 0) {
    m->InterpolateTo(side, o->m_roty / maxford);
    if (o->m_rotx > 0)
      m->InterpolateTo(up, o->m_rotx / maxford);
    else if (o->m_rotx < 0)
      m->InterpolateTo(down, -o->m_rotx / maxford);
  }
  m->SetMatrices();
  m->SetVertices();
  if (trans) m->mtx.m_Value.Trans(m->m_vTrans);
  m->InvalidatePos(0);
}

void JQVictimAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  if (!o || !m || !GetProps()) return;
  const JQVictimActProps &t = T();
  Frame f;
  if (trZuvo) {
    f.playerMtx = trZuvo->GetAbsMatrix();
    f.player = Translation(f.playerMtx);
    f.hasPlayer = true;
  } else {
    f.playerMtx.MakeIdentity();
  }
  // 1. near: within the camera's far plane (always so without a camera)
  bool nearCam = true;
  if (VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr)
    nearCam = (TRWorldPos(cam) - TRLocalPos(o)).GetLength() < (float)cam->m_FarPlane;

  // 2. countdowns
  if (o->m_Paining != 0) o->m_Paining--;
  // Counted before the obstacle check, so a turn started in this frame keeps its full m_kerultime.
  if (m_move.m_kerulcou > 0) m_move.m_kerulcou--;

  // 3. obstacles
  if (nearCam && !(m_vicflags & JQV_NOSENSE)) {
    const int r = o->CheckBackground(1, 4.0f, 2.0f);
    if (r) {
      const float mf = m_maxford;
      m_move.m_kerulcou = (int16_t)(int32_t)t.m_kerultime;
      if (r & TR_OBST_NX)
        Fordul2(-mf, o->m_roty, mf * 0.25f, mf, 4);
      else if (r & TR_OBST_PX)
        Fordul2(mf, o->m_roty, mf * 0.25f, mf, 4);
      if (r & TR_OBST_UP)
        Fordul2(-mf, o->m_rotx, mf * 0.25f, mf, 4);
      else if (r & TR_OBST_DOWN)
        Fordul2(mf, o->m_rotx, mf * 0.25f, mf, 4);
    }
  } else {
    // Also drops an avoiding turn begun earlier, so it does not disturb a talk or a guided walk.
    m_move.m_kerulcou = 0;
  }

  // 4. the guide's distance to the player
  if ((int32_t)m_subtype == 3 && GS()) GS()->m_kalauztav = m_move.GetDist(f.player);

  // 5. the state step
  StateStep(f);

  // 6. roll and animation
  if (nearCam) {
    m_move.ZRot(0, m_maxford);
    // The stroke follows the swimming speed: 0.2 advances 2 keys a frame, or 1 for the leader. The
    // floor of 0.2 keeps a resting creature gently moving.
    m_rSpeed = o->m_Speed * ((int32_t)m_subtype == 4 ? 5.0f : 10.0f);
    if (m_rSpeed < 0.2f) m_rSpeed = 0.2f;
    JQVictimSwim(m, o, m_rTime, m_rSpeed, m_nFirst, m_nLast, m_maxford, t.m_sideturn, t.m_upturn, t.m_downturn,
                 m_bTrans != 0);
  }

  // 7. the move
  o->Move();

  // 8. under the surface, out of the background
  if (nearCam) {
    // This value stands for no surface and turns the clamp off. A surface brick takes precedence
    // over the water level at the creature's position.
    float surface = 1000000.0f;
    if (VKBrick *air = TRSurfaceBrick()) {
      surface = TRLocalPos(air).y;
    } else {
      VKVect p = o->m_Pos;
      surface = QVWaterLevel(p);
    }
    if (surface != 1000000.0f && o->m_Pos.y > surface) {
      o->m_Pos.y = surface;
      o->mtx.m_Value.t.y = surface;
      o->InvalidatePos(0);
    }
    BgrExclude(o, 1);
    // BgrExclude may have moved the brick, so m_Pos is read back to match the matrix that the next
    // frame starts from.
    o->m_Pos = TRLocalPos(o);
  }
}

// --- the handler ----------------------------------------------------------------------------

namespace {

int Charged(JQVictimAct *a, TRActor *o, float *args) {
  // args[3] is written as well as read, so the block must hold at least four words. The factor of
  // 2 goes back to the sender there and also scales the push. Without such a block the charge
  // still does damage, but gives no push.
  if (args && TRBlockWords(TRMSG_CHRG, args) >= 4) {
    args[3] = 2.0f;
    a->m_move.m_force = VKVect{args[0] * args[3], args[1] * args[3], args[2] * args[3], 0};
  }
  if (a->Hostile()) {
    // When Damage returns 0 the message is still answered with 1, but no pain state, sound or
    // flash follows.
    if (!o->Damage(40)) return 1;
    a->Sfx(5, 200.0f);
    JXPainFlash(a->Model(), 60);
    o->m_Paining = 60;
    a->m_statebefpain = a->m_state;
    a->SetState(17);
    a->m_count = 0;
    return 1;
  }
  if (!o->Damage(40)) return 1;
  a->m_statebefpain = a->m_state;
  a->SetState(17);
  a->m_count = 0;
  TRSendPlayer(TRMSG_AIN0);
  if (!dlgactptr) return 1;
  a->Dialog((int32_t)a->m_dialact + 5);
  return 1;
}

int SecondPath(JQVictimAct *a, TRActor *o) {
  const int32_t path = a->T().m_path2;
  VKVect p0, p1;
  // Both points are checked before anything changes, so a refused message leaves the creature as
  // it was. It jumps to the first point and starts at once for the second, already at full walking
  // speed.
  if (!a->PathPoint(path, 0, p0) || !a->PathPoint(path, 1, p1)) {
    TRTrace("JQVictimAct %d: second path %d has fewer than 2 points, message 20 ignored", (int)a->GetID(),
            (int)path);
    return 0;
  }
  a->SetState(23);
  o->m_Speed = o->m_SpeedMax = a->m_maxspeed * 0.75f;
  a->m_point = 0;
  a->Place(p0);
  a->m_point = 1;
  a->m_pathvec = p1;
  // Deaf and without obstacle checks during the walk. State 24 at its end leaves both flags set.
  a->m_vicflags |= JQV_DEAF | JQV_NOSENSE;
  return 0;
}

int Sonar(JQVictimAct *a, TRActor *o) {
  const int32_t s = a->m_state;
  if ((a->m_vicflags & JQV_DEAF) || s == 6 || s == 7 || s == 19) {
    if (dlgactptr) dlgactptr->Talk(kGrumble);
    return 0;
  }
  if (dlgactptr) dlgactptr->Talk(kChatter);
  // EndTalk returns to this state, so it must be saved before the state changes below.
  a->m_sonaroldstate = s;
  const VKVect player = trZuvo ? TRLocalPos(trZuvo) : VKVect{};
  // 1600 is 40 squared. Beyond 40 the creature talks from where it is, shown by its own camera;
  // closer, it first swims to the player through state 6.
  if ((player - o->m_Pos).GetLength2() > 1600.0f) {
    a->CamOn();
    a->SetState(19);
    a->Dialog(a->m_dialact, true);
    a->StopSpeeds();
    a->m_vicflags |= JQV_NOSENSE;
  } else {
    a->SetState(6);
  }
  if (trZuvo) a->PlayerStop();
  a->m_count = 0;
  return 0;
}

}  // namespace

int32_t JQVictimHnd(VKBrick *brick, int32_t code, float *args) {
  JQVictimAct *a = TRMainActAs<JQVictimAct>(brick, JQVictimActFactoryInstance.m_nType);
  TRActor *o = a ? a->Owner() : nullptr;
  // The answer -1 means not handled and covers a wrong main act, a missing owner and unknown codes
  // alike. A charge is answered with 1, the other two messages with 0.
  if (!a || !o || !a->GetProps()) return -1;
  if (code == TRMSG_CHRG) return Charged(a, o, args);
  if (code == TRMSG_TAKE) return SecondPath(a, o);
  if (code == TRMSG_SONR) return Sonar(a, o);
  return -1;
}

// --- the skeletal follower ------------------------------------------------------------------

#define JQA_REG_C(Kind, name, ...) VK_PROP(JQVictimAutomoveAct, Kind, name)
#define JQA_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQVictimAutomoveAct, Kind, name)
JQVictimAutomoveActFactory JQVictimAutomoveActFactoryInstance("JQVictimAutomoveAct", ActorOwner,
                                                              &VKSkeletonAnimFactoryInstance);
namespace jqautomove_props {
JQ_AUTOMOVE_FIELDS(JQA_REG_C, JQA_REG_T)
}  // namespace jqautomove_props

JQVictimAutomoveActProps::JQVictimAutomoveActProps() {
  JQ_AUTOMOVE_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT)
  m_nFirst = 0;
  m_nLast = 32;
}

JQVictimAutomoveAct::JQVictimAutomoveAct() {
  m_nFirst = 0;
  m_nLast = 32;
  m_maxspeed = 0.4f;
  m_maxford = 0.1396263f;
  m_target = 0;
  m_move.m_forcelass = 0.99f;
  m_move.m_fordoszto = 4;
}

VKActFactory *JQVictimAutomoveAct::GetActFactory() { return &JQVictimAutomoveActFactoryInstance; }
VKActFactory *JQVictimAutomoveAct::Factory() { return &JQVictimAutomoveActFactoryInstance; }

TRActor *JQVictimAutomoveAct::Owner() const { return CreatureOf(this); }
VKSkeletonModel *JQVictimAutomoveAct::Model() const { return SkinOf(this); }

void JQVictimAutomoveAct::OnActivate() {
  TRActor *o = StartSwimmer(this);
  if (!o) return;
  o->Init();
  o->m_Speed = 0;
  o->m_SpeedMin = -(float)m_maxspeed;
  o->m_SpeedMax = m_maxspeed;
  o->m_roty = 0;
}

void JQVictimAutomoveAct::OnDeactivate() {
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQVictimAutomoveAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  if (!o || !m || !GetProps()) return;
  const auto &t = *static_cast<const JQVictimAutomoveActProps *>(GetProps());
  // A rider takes over the target's matrix each frame, and its speed and turns are worked out only
  // for the animation. The other type steers toward the target and really swims. Without a target
  // neither is steered, but the body is still posed and moved.
  const bool riding = (int32_t)t.m_type == 1;
  const float mf = m_maxford;
  if (VKBrick *target = TRBrickOf(m_target)) {
    const VKMatrix tm = target->GetAbsMatrix();
    const VKVect p = Translation(tm);
    if (riding) {
      const float d = (p - o->m_Pos).GetLength();
      // The distance to the target stands in for a speed, capped so that a jump does not race the
      // animation: with a limit of 0.4, a gap of 0.1 gives 0.1 and a gap of 5 gives 0.4.
      o->m_Speed = d < (float)m_maxspeed ? d : (float)m_maxspeed;
      if (o->m_Speed <= 0.01f) {
        o->m_Speed = 0;
        o->m_rotx = 0;
        o->m_roty = 0;
      } else {
        VKVect local;
        // The direction is turned into the creature's old axes, so this must come before its
        // matrix is replaced by the target's. Pitch and heading are then limited to mf, which
        // keeps the pose weights within -1 to 1.
        o->mtx.m_Value.TransposedTrf(p - o->m_Pos, local);
        float pitch, heading;
        local.GetAngle(pitch, heading);
        o->m_rotx = pitch > mf ? mf : pitch < -mf ? -mf : pitch;
        o->m_roty = heading > mf ? mf : heading < -mf ? -mf : heading;
      }
      o->mtx.m_Value = tm;
      o->InvalidatePos(0);
      o->m_Pos = p;
    } else {
      m_move.Gotopos(p.x, p.y, p.z, 1, (float)t.m_epsz * 0.5f, mf, mf, 0.01f, 0.01f);
    }
  }
  m_move.ZRot(0, mf);
  m_rSpeed = o->m_Speed * 10.0f;
  if (m_rSpeed < 0.2f) m_rSpeed = 0.2f;
  if (m_rSpeed > 4.0f) m_rSpeed = 4.0f;
  JQVictimSwim(m, o, m_rTime, m_rSpeed, m_nFirst, m_nLast, mf, t.m_sideturn, t.m_upturn, t.m_downturn,
               m_bTrans != 0);
  // The rider already stands at its target; without this Move would carry it further by the speed
  // meant for the animation.
  if (riding) o->m_Speed = 0;
  o->Move();
}
