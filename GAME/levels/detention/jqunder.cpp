// The guard crew act: registration, activation, animation, speech, the
// message handler, the sight tests, the collision reaction and the area
// test. The frame step and the states are in jqunderstep.cpp and
// jqunderkinds*.cpp.
#include "GAME/levels/detention/jqunder.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/gamestate.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/core/xqtask.h"
#include "GAME/core/dmisc.h"
#include "GAME/creatures/jxcolorize.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/fx/qvtrace.h"
#include "GAME/levels/detention/jqunderlinks.h"
#include "GAME/player/camera.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/player/sonar.h"
#include "PS2/ps2timer.h"
#include "VK/vkbricks.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkpath.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Ties the guard crew act to its owner creature and turns outside events into state changes.
// OnActivate checks the owner and model, links the act with JQUnderHnd as the message handler,
// sets home and speeds and picks a first state from m_subtype. From then on a charge or a sonar
// shot arrives through JQUnderHnd, and touches arrive through OnAutoCollision. The reactions save
// the state to return to before they call SetState, so m_statebefpain, m_statebeffreeze and
// m_sonaroldstate must be written first. Speeches also share a flag in gamestatep, which keeps a
// second guard from starting one while it is set.
JQUnderActFactory JQUnderActFactoryInstance("JQUnderAct", TRActor::Factory, &VKSkeletonAnimFactoryInstance);

#define JQU_REG_C(Kind, name, ...) VK_PROP(JQUnderAct, Kind, name)
#define JQU_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQUnderAct, Kind, name)
namespace jqunder_props {
JQ_UNDER_FIELDS(JQU_REG_C, JQU_REG_T)
}  // namespace jqunder_props

namespace {

// The idle points of kind 0, offsets from home.
const float kIdleX[12] = {0, 8.66f, 8.66f, 0, 0, 8.66f, 8.66f, 0, 0, 8.66f, 8.66f, 0};
// The three tables form a closed loop in which each step, including the one from point 11 back to
// point 0, is about 10 long. From point 0 to 1 it is the root of 8.66 squared plus 5 squared.
// Changing one entry alters two steps.
const float kIdleY[12] = {0, 0, 0, 0, 0, 0, 0, 0, -8.66f, -8.66f, -8.66f, -8.66f};
const float kIdleZ[12] = {0, 5, -5, 0, -10, -5, -15, -10, -5, 0, -10, -5};

const char kChatter[] = {'@', 31, 0};

void DebugText(int x, int y, const char *text) {
  if (debugptr) debugptr->ShowAsc(x, y, text);
}

}  // namespace

float JQUDist(const VKVect &a, const VKVect &b) { return (a - b).GetLength(); }

VKVect JQUStepOf(VKBrick *b) {
  if (!b || !b->IsDerivedFrom(VKActor::Factory()->m_nType)) return VKVect{};
  auto *a = static_cast<VKActor *>(b);
  VKVect s = a->m_Pos - a->m_PosOld;
  s.w = 0;
  return s;
}

// The remainder of a negative number is negative in C++, so 12 is added before the second
// remainder: -1 gives -1, then 11, and stays 11, while 12 gives 0.
int JQUIdleIndex(int i) { return ((i % 12) + 12) % 12; }
VKVect JQUIdlePoint(int i) {
  i = JQUIdleIndex(i);
  return VKVect{kIdleX[i], kIdleY[i], kIdleZ[i], 0};
}

JQUnderActProps::JQUnderActProps() {
  // The field list covers only this class's own properties. The key range is inherited, so it is
  // set by hand afterwards, to the same 1 to 31 as in the act's constructor.
  JQ_UNDER_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT)
  m_nFirst = 1;
  m_nLast = 31;
}

JQUnderAct::JQUnderAct() {
  m_nFirst = 1;
  m_nLast = 31;
  m_path = 0;
  m_subtype = 0;
  m_maxspeed = 0.2f;
  // Radians: this is 2 degrees.
  m_maxford = 0.0349066f;
  m_path2 = 0;
  m_dialact = 0;
  // Until activation picks a kind's first state the guard idles in the
  // state without frame work (kinds without states stay there).
  m_state = 113;
  m_move.m_myflags = 0;
  m_move.m_kerulcou = 0;
  m_move.m_fordoszto = 4;
  m_move.m_forcelass = 0.99f;
}

VKActFactory *JQUnderAct::GetActFactory() { return &JQUnderActFactoryInstance; }
VKActFactory *JQUnderAct::Factory() { return &JQUnderActFactoryInstance; }

// --- small services -----------------------------------------------------------------------

TRActor *JQUnderAct::Owner() const {
  VKBrick *o = GetOwner();
  return o && o->IsDerivedFrom(TRActorFactoryInstance.m_nType) ? static_cast<TRActor *>(o) : nullptr;
}

VKSkeletonModel *JQUnderAct::Model() const {
  VKBrick *o = GetOwner();
  VKBrick *m = o ? o->GetFirstChild() : nullptr;
  return m && m->IsDerivedFrom(VKSkeletonModel::Factory()->m_nType) ? static_cast<VKSkeletonModel *>(m) : nullptr;
}

const JQUnderActProps &JQUnderAct::T() const { return *static_cast<const JQUnderActProps *>(GetProps()); }
JQUnderActProps &JQUnderAct::TW() const { return *static_cast<JQUnderActProps *>(GetProps()); }

// State changes go through TRSetState with the field's name so that they appear in the trace; a
// direct write to m_state would not.
void JQUnderAct::SetState(int32_t s) { TRSetState(this, m_state, s, "m_state"); }

// Gives three quarters of m_optime plus a random part. With 1800, q is 450 and h is 900, so a draw
// of 0 gives 1350 and a draw of 899 gives 2249. Values below 2 make h zero, and the draw is then
// skipped.
int JQUnderAct::TimeToOpen() const {
  const int32_t op = T().m_optime;
  const int32_t q = op / 4, h = op / 2;
  const int32_t r = h ? VKRandomMod(h) : 0;
  return op + r - q;
}

// Each axis gets its own draw, centred on zero: with w = 10 a fraction of 0.5 gives 0 and a
// fraction of 0.1 gives -4.
void JQUnderAct::DrawOffsets(float w) {
  m_rndx = TRRandFrac() * w - w / 2;
  m_rndy = TRRandFrac() * w - w / 2;
  m_rndz = TRRandFrac() * w - w / 2;
}

void JQUnderAct::SearchOffsets() {
  DrawOffsets(100.0f);
  // Caps the search height at m_airy, which is valid only with JQU_CEILING. With home at y 90, a
  // cap of 100 and a drawn offset of 30, the offset becomes 10. If home lies above the cap, the
  // offset turns negative.
  if ((m_undflags & JQU_CEILING) && m_move.m_base.y + m_rndy > m_airy) m_rndy = m_airy - m_move.m_base.y;
}

void JQUnderAct::StopSpeeds() {
  if (TRActor *o = Owner()) {
    o->m_Speed = 0;
    o->m_rotx = 0;
    o->m_roty = 0;
  }
}

// PlayerRelease sends CTL1 and AIN1 as the counterparts of CTL0 and AIN0, so a speech that begins
// with this call needs that one at its end.
void JQUnderAct::PlayerStop() {
  TRSendPlayer(TRMSG_STOP);
  TRSendPlayer(TRMSG_CTL0);
  TRSendPlayer(TRMSG_AIN0);
  TRSendPlayer(TRMSG_LEVEL);
}

void JQUnderAct::PlayerRelease() {
  TRSendPlayer(TRMSG_CTL1);
  TRSendPlayer(TRMSG_AIN1);
}

int JQUnderAct::FirstDial() const { return gamestatep ? (int)gamestatep->m_firstdialact : 0; }

void JQUnderAct::Dialog(int n, bool goodbye) {
  if (!dlgactptr) return;
  dlgactptr->showtime = 0;
  // The flag is only set here; passing false leaves it as it was rather than clearing it.
  if (goodbye) dlgactptr->goodbye = 1;
  dlgactptr->StartDlg(FirstDial() + n);
}

void JQUnderAct::DialogAct(bool goodbye) {
  if (!dlgactptr) return;
  dlgactptr->showtime = 0;
  if (goodbye) dlgactptr->goodbye = 1;
  dlgactptr->StartDlg(m_dialact);
}

int JQUnderAct::DialogRuns(int actor) const { return dlgactptr ? dlgactptr->GetDlgState(actor) : 0; }

void JQUnderAct::Task(int n) {
  if (taskmanp) taskmanp->TaskDone(n, -1);
}

void JQUnderAct::Sfx(int n, float range, bool atLeader) {
  QVLocalSfx *s = QVLocalSfx::QVSfx;
  // A sound list shorter than the index makes the call do nothing, so a level may supply fewer
  // sounds than the states ask for.
  if (!s || s->m_sfx.m_nCount <= n) return;
  if (atLeader) {
    VKBrick *l = TRBrickOf(T().m_rleader);
    VKVect p = l ? TRWorldPos(l) : VKVect{};
    s->Sfx(s->m_sfx.m_pArray[n], 0, p, range, 1.0f, 0, 0);
  } else {
    s->Sfx(s->m_sfx.m_pArray[n], 0, GetOwner(), range, 1.0f, 0, 0);
  }
}

void JQUnderAct::PlayBrick(int32_t id) {
  if (VKSound *s = TRBrickAs<VKSound>(id, VKSoundFactoryInstance.m_nType)) s->PlaySound(0);
}

void JQUnderAct::Shoot(int bone, int type, float power) {
  if (auto *c = TRActAs<QVSonarConeAct>(T().m_sonarfireact, QVSonarConeAct::Factory()->m_nType))
    c->Shot(Model(), bone, type, power);
}

void JQUnderAct::DrawPoint(int32_t id, int on) {
  if (auto *p = TRBrickAs<TRCamDrawPoint>(id, TRCamDrawPoint::Factory()->m_nType)) p->m_Drawing = on;
}

// The speech camera behind the guard: on, placed by the game state's
// camera offset from the guard.
void JQUnderAct::SpeechCamOn() {
  auto *p = TRBrickAs<TRCamDrawPoint>(T().m_cam2, TRCamDrawPoint::Factory()->m_nType);
  if (!p) return;
  p->m_Drawing = 1;
  if (gamestatep) {
    // The stored camera matrix is an offset in the guard's frame, so it is multiplied by the
    // owner's matrix to stand behind the guard wherever he is. SpeechCamOff puts the bare offset
    // back.
    p->mtx.m_Value = gamestatep->m_camold * GetOwner()->mtx.m_Value;
    p->InvalidatePos(0);
  }
}

void JQUnderAct::SpeechCamOff() {
  auto *p = TRBrickAs<TRCamDrawPoint>(T().m_cam2, TRCamDrawPoint::Factory()->m_nType);
  // A camera that is not drawing is left alone, so its matrix is not overwritten when no speech
  // camera was on.
  if (!p || !(int32_t)p->m_Drawing) return;
  p->m_Drawing = 0;
  if (gamestatep) {
    p->mtx.m_Value = gamestatep->m_camold;
    p->InvalidatePos(0);
  }
}

void JQUnderAct::NextAct(bool on) {
  VKAct *n = GetNext();
  if (!n) return;
  if (on)
    n->Activate(1);
  else
    n->Deactivate(1);
}

void JQUnderAct::Trail(bool start) {
  VKSkeletonModel *m = Model();
  // The trace line is looked for on the brick right after the model, not on the model itself, so
  // the order of the owner's children matters.
  VKBrick *b = m ? m->GetNext() : nullptr;
  auto *t = TRFirstActAs<QVTraceLineAct>(b, QVTraceLineAct::Factory()->m_nType);
  if (!t) return;
  if (start)
    t->Start();
  else
    t->Stop();
}

// The owner at home (or at the activation position): local matrix and
// position; with `old` the previous position and matrix as well.
void JQUnderAct::PlaceAtHome(bool old) {
  TRActor *o = Owner();
  // Only x, y and z are replaced; the w of the translation row is kept. The owner is used
  // unchecked, so callers must have made sure there is one.
  o->mtx.m_Value.t = VKVect{m_move.m_base.x, m_move.m_base.y, m_move.m_base.z, o->mtx.m_Value.t.w};
  o->InvalidatePos(0);
  o->m_Pos = m_move.m_base;
  if (old) {
    // With the old position equal to the new one, the jump does not count as movement: JQUStepOf
    // then gives zero for this owner.
    o->m_PosOld = m_move.m_base;
    o->SetOldMatrix(nullptr);
  }
}

// The limits themselves count as inside. The box is in absolute coordinates here, because
// OnActivate has added the owner's position to it.
bool JQUnderAct::InBox(const VKVect &p) const {
  const VKBox &b = m_box;
  return p.x >= b.minx && p.x <= b.maxx && p.y >= b.miny && p.y <= b.maxy && p.z >= b.minz && p.z <= b.maxz;
}

// --- activation -----------------------------------------------------------------------------

void JQUnderAct::OnActivate() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  // Both refusals come before the skeleton is started and the handler linked, so a refused act
  // leaves its brick untouched.
  if (!o) {
    TRRefuse(this, "owner is no creature brick");
    return;
  }
  if (!m) {
    TRRefuse(this, "no skinned model");
    return;
  }
  const JQUnderActProps &t = T();
  JQGameState *gs = gamestatep;
  m->BeginSkel();
  m_rTime = (float)(int32_t)m_nFirst;
  m->m_npKey2 = m_nFirst;
  m->m_rpFract = 0;

  TRLinkMainAct(o, this, JQUnderHnd);
  o->Init();

  // Must be saved before m_roty is cleared a few lines below, or the starting turn would be lost.
  m_initroty = o->m_roty;
  o->m_Speed = 0;
  o->m_SpeedMin = -(float)m_maxspeed;
  // The property is an offset from where the guard stands at activation; it is turned into an
  // absolute position once, here.
  m_absdiedpos = o->m_Pos + (VKVect)t.m_diedpos.m_Value;
  o->m_roty = 0;

  m_count = 0;
  m_anim = 0;
  m_undflags = 0;
  m_saveflag = 0;
  m_timetoopen = TimeToOpen();
  m_waitopen = 0;

  m_move.SetBase(TRLocalPos(o));
  m_oldbase = m_move.m_base;
  m_point = 0;
  if (VKBrick *d = TRBrickOf(t.m_door)) m_doorpos = TRLocalPos(d);
  // The default for kinds that set no top speed below. With m_maxspeed 0.2 the range is -0.2 to
  // 0.1, so reverse may be faster than forward.
  o->m_SpeedMax = m_maxspeed / 2;

  const int32_t stage = vkpGame && vkpGame->m_pRoot && vkpGame->m_pRoot->IsDerivedFrom(VKWorld::Factory()->m_nType)
                            ? (int32_t) static_cast<VKWorld *>(vkpGame->m_pRoot)->m_stage
                            : 0;
  switch ((int32_t)m_subtype) {
    case 0: {
      SetState(0);
      // Spreads the idle guards over the loop: ids 0, 1 and 2 start at points 0, 4 and 8, and id 3
      // wraps to 0 again. The guard is placed on his point and the index then moves on, so id 1
      // stands at 4 with 5 stored.
      m_idlepos = JQUIdleIndex(4 * t.m_id);
      const VKVect p = m_move.m_base + JQUIdlePoint(m_idlepos);
      TRSetLocalPos(o, p);
      o->InvalidatePos(0);
      o->m_Pos = p;
      m_idlepos = JQUIdleIndex(m_idlepos + 1);
      break;
    }
    case 1:
      SetState(2);
      // Cleared while the door guard is active; OnDeactivate sets it again for this kind.
      if (gs) gs->m_doorgkilled = 0;
      break;
    case 2: SetState(11); break;
    case 3: SetState(44); break;
    case 5: SetState(17); break;
    case 7:
      SetState(37);
      m_undflags |= JQU_OWNROUTE;
      break;
    case 15:
    case 16: SetState(113); break;
    case 17: SetState(121); break;
    case 18: SetState((int32_t)t.m_prpstate == 1 ? 127 : 124); break;
    case 20:
      SetState(113);
      m_undflags |= JQU_NOSONAR;
      break;
    case 4:
      // This kind depends on the stage number. On a stage other than 10 or 12 no state is set
      // here, so the act keeps the one it had, which is 113 after construction.
      if (stage == 10) {
        m_myarea = 3;
        o->m_SpeedMax = m_maxspeed / 2;
        m_anim = 4;
        if (gs && ((int32_t)gs->m_flags & 0x80)) {
          // Flag 0x400 chooses the window as the post instead of the leader's brick. Charged makes
          // the same choice when it sends the guard back to state 62, so keep the two in step.
          VKBrick *post = TRBrickOf(((int32_t)gs->m_flags & 0x400) ? (int32_t)t.m_window : (int32_t)t.m_rleader);
          if (post) {
            m_move.SetBase(TRWorldPos(post));
            PlaceAtHome(true);
          }
          SetState(62);
          o->m_SpeedMax = m_maxspeed;
          // m_anim was set to 4 above, so ChangeAnim does not drop this call as a repeat, and the
          // key range really changes to the one from 97.
          ChangeAnim(this, 0);
        } else {
          SetState(15);
        }
      } else if (stage == 12) {
        o->m_SpeedMax = m_maxspeed;
        m_anim = 0;
        if ((int32_t)t.m_debug) {
          SetState(26);
          m_point = NearestPoint(o->m_Pos);
        } else {
          SetState(64);
        }
      }
      break;
    case 6:
      SetState(69);
      m_undflags |= JQU_OWNROUTE;
      o->m_SpeedMax = m_maxspeed;
      break;
    case 8:
      SetState(59);
      o->m_SpeedMax = 0.75f * m_maxspeed;
      m_undflags |= JQU_OWNROUTE;
      m_point = NearestPoint(o->m_Pos);
      break;
    case 9:
    case 14:
      SetState(65);
      o->m_SpeedMax = m_maxspeed;
      break;
    case 10:
      SetState(74);
      m_undflags |= JQU_OWNROUTE;
      o->m_SpeedMax = m_maxspeed / 2;
      m_point = 0;
      break;
    case 11:
      SetState(gs && (int32_t)gs->m_hamon ? 85 : 83);
      o->m_SpeedMax = m_maxspeed;
      // Poses the model at its first key right away, in the order of dependence: keys, then
      // matrices, then vertices and normals.
      m->InterpolateTime(m_nFirst, m_nLast, m_rTime);
      m->SetMatrices();
      m->SetVertices();
      m->SetNormals();
      m->InvalidatePos(0);
      break;
    case 12:
      SetState(95);
      m_undflags |= JQU_OWNROUTE | JQU_NOSONAR;
      o->m_SpeedMax = m_maxspeed;
      break;
    case 13:
      __vkrnd = (uint32_t)VKTimer::GetTime() * 214013u + 2531011u;
      // Raises m_maxspeed itself, so later code that reads it, such as SetSpeed, uses the raised
      // value too. A draw of 16384 adds 0.025, turning 0.2 into 0.225. m_SpeedMin was computed
      // earlier and keeps the value without the bonus.
      m_maxspeed = m_maxspeed + 0.05f * ((float)VKNextRandom() / 32768.0f);
      o->m_SpeedMax = m_maxspeed;
      SetState(101);
      break;
    case 19: SetState(gs && (int32_t)gs->m_hamon ? 137 : 113); break;
    default: break;
  }

  // Done after the switch because some kinds are moved there: the box is shifted by the final
  // position, which for kind 0 is the idle point and not home.
  VKBox b = m_box;
  b.minx += o->m_Pos.x;
  b.miny += o->m_Pos.y;
  b.minz += o->m_Pos.z;
  b.maxx += o->m_Pos.x;
  b.maxy += o->m_Pos.y;
  b.maxz += o->m_Pos.z;
  m_box = b;

  DrawOffsets(10.0f);

  m_nofreezetime = 0;
  // Holds the range squared, 400 for the default of 20, so it belongs with squared distances, not
  // plain ones.
  m_attrangen = (float)t.m_attrange * (float)t.m_attrange;
  m_kerescou = 0;
  m_panic = 0;
  m_needbias = 0;
  m_tracecou = 0;
  // Also read after the switch. ChangeAnim puts the owner back at this position whenever animation
  // 4 or 5 starts.
  m_initpos = TRLocalPos(o);

  if (VKBrick *air = TRSurfaceBrick()) {
    m_airy = TRWorldPos(air).y;
    m_undflags |= JQU_CEILING;
  }
  m_focact = nullptr;

  m_soncount = 0;
  m_dobcou = 0;
  m_spcou = 0;
  if (VKMovingPart *mp = m->GetMovingPart()) mp->MovingInit(m, o, VKVect{}, VKVect{}, 3);
}

void JQUnderAct::OnDeactivate() {
  if (VKSkeletonModel *m = Model()) m->EndSkel();
  // The counterpart of the clearing in OnActivate: the mark is set whenever the door guard's act
  // goes off, whatever the cause.
  if ((int32_t)m_subtype == 1 && gamestatep) gamestatep->m_doorgkilled = 1;
}

// --- animation, speed, speech ---------------------------------------------------------------

void JQUnderAct::ChangeAnim(JQUnderAct *a, int anim) {
  if (anim == a->m_anim) return;
  const int32_t kind = a->m_subtype;
  int32_t first = 1, last = 31;
  switch (anim) {
    case 0:
    case 3:
      // Kinds 4 and 20 have their own keys for these two animations; the other kinds stay on the
      // default 1 to 31.
      if (kind == 4 || kind == 20) first = 97, last = 128;
      break;
    case 2: first = 35, last = 67; break;
    case 4: first = 1, last = 48; break;
    case 5: first = 49, last = 96; break;
    default: break;
  }
  // A skeleton with fewer keys keeps the range within its keys.
  VKSkeletonModel *m = a->Model();
  VKSkeleton *s = m ? m->GetSkeleton() : nullptr;
  if (s && s->m_nNumKey > 0) {
    const int32_t top = s->m_nNumKey - 1;
    // With 40 keys the top is 39: animation 2 then plays 35 to 39, while animation 5, which wants
    // 49 to 96, has both ends cut to 39 and holds that single key.
    if (last > top) last = top;
    if (first > last) first = last;
  }
  a->m_nFirst = first;
  a->m_nLast = last;
  a->m_rTime = (float)first;
  a->m_anim = anim;
  if (anim == 2) {
    a->m_rSpeed = 1.0f;
    a->Sfx(3, 200.0f);
  } else if (anim == 4 || anim == 5) {
    TRActor *o = a->Owner();
    if (o) {
      // Animations 4 and 5 start from the activation position, so the local matrix and m_Pos are
      // both set back to it and stay in agreement.
      TRSetLocalPos(o, a->m_initpos);
      o->InvalidatePos(0);
      o->m_Pos = a->m_initpos;
    }
  }
}

void JQUnderAct::SetSpeed() {
  const int32_t p = m_point;
  // The points left at normal speed are 8, 9, 14, 15, 17, 19, 20, 22 and 24 to 26; the others run
  // at double speed. The numbers belong to one particular route, so changing its points means
  // changing this list.
  const bool fast = p < 8 || p > 26 || (p >= 10 && p <= 13) || p == 16 || p == 18 || p == 21 || p == 23;
  Owner()->m_SpeedMax = fast ? 2 * (float)m_maxspeed : (float)m_maxspeed;
}

void JQUnderAct::StartSpeak() {
  // Marks a speech as running for all guards: Busy and SpeechRuns test this bit before another is
  // started.
  if (gamestatep) gamestatep->m_flags |= 0x400000;
  // Saved before either SetState below, which would overwrite it.
  m_sonaroldstate = m_state;
  if (dlgactptr) dlgactptr->Talk(kChatter);
  TRActor *o = Owner();
  const float d2 = trZuvo ? (TRWorldPos(trZuvo) - o->m_Pos).GetLength2() : 0.0f;
  // The distance is squared, so the limit is 40. Farther away the dialogue starts at once through
  // the speech camera in state 90; nearer, or with no player, state 88 comes first and no dialogue
  // is started here.
  if (d2 > 1600.0f) {
    SpeechCamOn();
    SetState(90);
    DialogAct(true);
    StopSpeeds();
    // Keeps just the route bit as it was, because the next line forces it on for the speech and
    // the old value must still be known afterwards.
    m_saveflag = m_undflags & JQU_OWNROUTE;
    m_undflags |= JQU_OWNROUTE;
  } else {
    SetState(88);
  }
  PlayerStop();
  m_count = 0;
}

// --- sight tests ----------------------------------------------------------------------------

int JQUnderAct::AttackZuvo(VKVect target, TRActor *actor, float range, int32_t sound) {
  if (!trZuvo) return 0;
  VKVect rel = target - actor->m_Pos;
  // Within 6 the player is noticed in any direction and even when invisible. Beyond that an
  // invisible player is missed, and others must pass the sight test with an angle of 45 degrees,
  // or 65 during an alert.
  int seen = rel.GetLength() <= 6.0f;
  if (!seen) {
    const float half = gamestatep && (int32_t)gamestatep->m_alert ? 1.1344640f : 0.7853982f;
    if (!TRPlayerInvisible()) seen = DetectSomething(actor->GetAbsMatrix(), rel, range, half, 1, actor);
  }
  if (seen) PlayBrick(sound);
  return seen;
}

int JQUnderAct::AttackRleader(VKVect target, TRActor *actor, float range) {
  // The leader can be noticed only once flag 0x80 is set; without a game state the test still
  // runs. Within 4 direction does not matter, beyond it the angle is 33 degrees.
  if (gamestatep && !((int32_t)gamestatep->m_flags & 0x80)) return 0;
  VKVect rel = target - actor->m_Pos;
  if (rel.GetLength() <= 4.0f) return 1;
  return DetectSomething(actor->GetAbsMatrix(), rel, range, 0.5759587f, 1, actor);
}

int JQUnderAct::AttackDobolo(VKVect a, VKVect b, TRActor *actor, float range) {
  // A guard already within 4 of either given point ignores the drummers.
  if ((a - actor->m_Pos).GetLength() <= 4.0f || (b - actor->m_Pos).GetLength() <= 4.0f) return 0;
  JQStageDetentAct *stage = JQUStageDetent();
  if (!gamestatep || !stage) return 0;
  const auto &st = *static_cast<const JQStageDetentActProps *>(stage->GetProps());
  int result = 0;
  float limit = range;
  for (int32_t i = 0; i < st.m_dobolok.m_nCount; i++) {
    VKBrick *d = TRBrickOf(st.m_dobolok.m_pArray[i]);
    VKBrick *child = d ? d->GetFirstChild() : nullptr;
    auto *drum = child ? JQUAct<JQDoboloAct>(child->GetFirstAct(), "JQDoboloAct") : nullptr;
    if (!drum || drum->m_state != 1) continue;
    const VKVect p = TRWorldPos(child);
    const float dist = (p - actor->m_Pos).GetLength();
    // The limit shrinks to each drummer found, so the nearest wins: with range 100 and distances
    // 80, 50 and 60, the first two are taken in turn and the third is rejected. If none qualifies,
    // m_dobvec and m_dobcou keep their old values.
    if (dist < limit) {
      m_dobvec = p + VKVect{0, 10, 0, 0};
      m_dobcou = (int32_t) static_cast<const JQDoboloActProps *>(drum->GetProps())->m_time - drum->m_count;
      result = 1;
      limit = dist;
    }
  }
  return result;
}

// --- collision reaction ---------------------------------------------------------------------

void JQUnderAct::OnAutoCollision(VKColiInfo *info, int role) {
  if (role != 1 || !info || !info->attack.prim || !info->sensor.prim) return;
  TRActor *o = Owner();
  if (!o) return;
  VKPrim *ap = info->attack.prim;
  // Only groups that both primitives share count. Attack 0x32 against sensor 0x12 leaves 0x12, so
  // the exclusion and the hit run but the charge does not.
  const int32_t g = (int32_t)ap->m_AttackGroup & (int32_t)info->sensor.prim->m_SensorGroup;
  auto dropGroup = [&](int32_t bit) {
    // Clearing the bit makes the attack land once until the group is set again. The brick's
    // combined groups are recalculated to match. The mask g was read earlier, so the branches
    // below are not affected.
    ap->m_AttackGroup = (int32_t)ap->m_AttackGroup & ~bit;
    if (VKBrick *b = info->attack.brick) {
      b->CalcPrimGroups();
      b->InvalidatePos(0);
    }
  };
  if (g & 2) {
    VKVect v;
    if (SphereExclude(&v)) {
      o->m_Pos += v;
      TRSetLocalPos(o, o->m_Pos);
      o->InvalidatePos(0);
      o->m_Pos = BgrExclude(o, 1);
    }
  }
  TRActor *touched = info->sensor.brick ? FindActor(info->sensor.brick) : nullptr;
  const VKMatrix &lm = o->mtx.m_Value;
  if ((g & 0x10) && touched) {
    const int32_t kind = m_subtype;
    VKVect push;
    // These kinds push gently and keep their attack group, so they can hit again on a later
    // contact. The rest push four times as hard and only once: at speed 0.2 the push is 0.1
    // against 0.4 along the owner's z axis.
    if (kind == 5 || kind == 7 || kind == 17) {
      lm.Trf3x3(VKVect{0, 0, 0.5f * o->m_Speed, 0}, push);
    } else {
      lm.Trf3x3(VKVect{0, 0, 2 * o->m_Speed, 0}, push);
      dropGroup(0x10);
    }
    TRSendVector(touched, TRMSG_PUSH, push);
    m_undflags |= JQU_HIT;
    float damage = 2.0f;
    if (ap->GetPrimFactory() == &VKPrimSphereFactoryInstance) {
      const float d = static_cast<VKPrimSphere *>(ap)->damage;
      // A sphere's damage of exactly 1 counts as not set and leaves the 2 above: 5 deals 5, but 1
      // deals 2.
      if (d != 1.0f) damage = d;
    }
    TRSendDamage(touched, damage);
  }
  if (g & 0x20) {
    dropGroup(0x20);
    if (touched) {
      // The charge carries the owner's movement direction in the first three words; the rest stay
      // zero. The array has the full message length because a receiver may write into it, as
      // Charged does with the fourth word.
      float words[TRCHRG_WORDS] = {};
      VKVect c;
      lm.Trf3x3(VKVect{0, 0, o->m_Speed, 0}, c);
      words[0] = c.x;
      words[1] = c.y;
      words[2] = c.z;
      touched->Message(TRMSG_CHRG, words);
    }
  }
}

// --- message handler ------------------------------------------------------------------------

namespace {

// 'CHRG': pain, or death when the damage kills.
int Charged(JQUnderAct *a, TRActor *o, float *args) {
  DebugText(120, 40, "CHARGE MESSAGE");
  const int32_t kind = a->m_subtype;
  auto push = [&](float f) {
    if (!args) return;
    args[3] = f;
    a->m_move.m_force = VKVect{args[0] * args[3], args[1] * args[3], args[2] * args[3], 0};
  };
  if (kind != 4) {
    push(kind == 17 ? 1.3f : 2.0f);
    if (!o->Damage(40)) return 1;
    JXPainFlash(a->Model(), 59);
    o->m_Paining = 60;
    // A guard hit while frozen returns to what he did before the freeze, not to the freeze itself.
    a->m_statebefpain = a->m_state == 25 ? a->m_statebeffreeze : a->m_state;
    if (a->m_statebefpain == 105) a->m_statebefpain = 103;
    a->SetState(144);
    a->m_needbias = 0;
    a->m_count = 0;
    if (TRBrickOf(a->T().m_soundpain, VKSoundFactoryInstance.m_nType))
      a->PlayBrick(a->T().m_soundpain);
    else
      a->Sfx(1, 200.0f);
    return 1;
  }
  // In this state the charge is swallowed before the push and the damage, so the guard can be
  // neither moved nor hurt by it.
  if (a->m_state == 15) return 1;
  push(1.5f);
  if (!o->Damage(40)) return 1;
  const int32_t s = a->m_state;
  // On these route states the guard resumes in state 28, one point back (5 becomes 4, 0 stays), at
  // three times his speed, with home moved to where he was hit.
  if (s == 27 || s == 116 || s == 117) {
    a->m_statebefpain = 28;
    if (a->m_point > 0) a->m_point--;
    o->m_SpeedMax = 3 * (float)a->m_maxspeed;
    a->m_move.SetBase(o->m_Pos);
    a->m_panic = 30;
  } else if (s == 56 || s == 57 || s == 62) {
    const bool window = gamestatep && ((int32_t)gamestatep->m_flags & 0x400);
    if (VKBrick *post = TRBrickOf(window ? (int32_t)a->T().m_window : (int32_t)a->T().m_rleader))
      a->m_move.SetBase(TRWorldPos(post));
    a->m_statebefpain = 62;
    o->m_SpeedMax = a->m_maxspeed;
    // Sonar switches the next act off when it enters state 57, so leaving that state through pain
    // has to switch it on again.
    if (s == 57) a->NextAct(true);
  } else {
    a->m_statebefpain = s;
  }
  a->SetState(6);
  a->m_count = 0;
  a->PlayBrick(a->T().m_soundpain);
  return 1;
}

// Covers both this guard's own speech states and a speech by anyone else, which shows only in the
// shared flag.
bool Busy(JQUnderAct *a) {
  return (a->m_state >= 88 && a->m_state <= 90) || (gamestatep && ((int32_t)gamestatep->m_flags & 0x400000));
}
bool SpeechRuns() { return gamestatep && ((int32_t)gamestatep->m_flags & 0x400000); }
bool Stamped() { return trZuvoAct && trZuvoAct->m_stampflags; }

// A speech unless one runs or the guard is in its approach; true when
// started.
bool SpeakUnlessBusy(JQUnderAct *a) {
  if (Busy(a)) return false;
  a->StartSpeak();
  return true;
}

void Freeze(JQUnderAct *a, TRActor *o) {
  // Pain is not interrupted, and a guard released from a freeze cannot be frozen again until the
  // counter armed below is back at zero.
  if (a->m_nofreezetime != 0 || a->m_state == 6 || a->m_state == 144) return;
  const int32_t kind = a->m_subtype;
  if (kind == 0 || kind == 8) {
    if (a->m_state >= 3 && a->m_state <= 5) {
      a->m_statebeffreeze = a->m_state;
    } else {
      // For these kinds only states 3 to 5 are resumed as they were; from another one the guard
      // comes back in state 5, at full speed and off his fixed route.
      a->m_statebeffreeze = 5;
      o->m_SpeedMax = a->m_maxspeed;
      a->m_undflags &= ~JQU_OWNROUTE;
    }
  } else {
    a->m_statebeffreeze = a->m_state;
  }
  a->SetState(25);
  a->m_count = 0;
  a->m_nofreezetime = a->T().m_nofreeze;
  a->StopSpeeds();
}

// 'SONR': freeze or speech; chatter when nothing answered.
int Sonar(JQUnderAct *a, TRActor *o, float *args) {
  DebugText(120, 40, "SONAR MESSAGE");
  const int32_t type = args ? VKArgGetInt(args[TRSONR_TYPE]) : 0;
  const int32_t kind = a->m_subtype;
  const int32_t s = a->m_state;
  bool answered = false;
  switch (kind) {
    case 4:
      // Returns before the closing chatter, so this type gets no reaction at all from kind 4.
      if (type == 6) return -1;
      if (s == 15) {
        TRSendPlayer(TRMSG_AIN0);
        if (dlgactptr) dlgactptr->Talk(kChatter);
        a->DialogAct(true);
        answered = true;
      } else if (s == 58 || s == 64 || (s == 27 && a->m_point < 4)) {
        // States 57 and 56 below swap on each sonar shot; the else chain keeps one shot from
        // swapping them twice.
        answered = SpeakUnlessBusy(a);
      } else if (s == 57) {
        a->NextAct(true);
        a->SetState(56);
      } else if (s == 56) {
        a->SetState(57);
        a->StopSpeeds();
        a->NextAct(false);
      } else if (s == 29 && a->m_panic == 0 && !(a->m_undflags & JQU_NOSONAR)) {
        a->SetState(26);
        // The point must advance before SetSpeed, which reads it: going from 9 to 10 doubles the
        // top speed.
        a->m_point++;
        a->SetSpeed();
      }
      break;
    case 10:
      if (Stamped()) answered = SpeakUnlessBusy(a);
      break;
    case 11:
    case 19:
      if (!(a->m_undflags & JQU_NOSONAR) && !Busy(a)) {
        if (s == 94)
          a->DialogAct(true);
        else
          a->StartSpeak();
        answered = true;
      }
      break;
    case 15:
      if (s == 113 && !SpeechRuns()) {
        a->StartSpeak();
        answered = true;
      }
      break;
    case 16:
      if (s == 113 && !SpeechRuns()) {
        // The player's distance is measured from the guard's home, not from the guard. Beyond
        // m_attrange the dialogue runs without stopping the player.
        if (trZuvo && (TRWorldPos(trZuvo) - a->m_move.m_base).GetLength() > (float)a->T().m_attrange)
          a->DialogAct(true);
        else
          a->StartSpeak();
        answered = true;
      }
      break;
    case 18:
      if ((s == 124 || s == 127) && (Stamped() || (int32_t)a->T().m_debug) && !Busy(a)) {
        a->StartSpeak();
        // Written to the properties, not the act, so a later activation that reads them starts in
        // 127 instead of 124.
        a->TW().m_prpstate = 1;
        answered = true;
      }
      break;
    case 20:
      if (!(a->m_undflags & JQU_NOSONAR)) answered = SpeakUnlessBusy(a);
      break;
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 12: case 13: case 14: case 17:
      Freeze(a, o);
      break;
    default: break;
  }
  // Freezing and the state changes of kind 4 do not count as answers, so this line is spoken after
  // them as well.
  if (!answered && dlgactptr) dlgactptr->Talk("@!");
  return 0;
}

}  // namespace

int JQUnderHnd(VKBrick *brick, int code, float *args) {
  JQUnderAct *a = TRMainActAs<JQUnderAct>(brick, JQUnderActFactoryInstance.m_nType);
  TRActor *o = a ? a->Owner() : nullptr;
  // The properties are checked too, because the reactions read them through T() without a test of
  // their own.
  if (!a || !o || !a->GetProps()) return -1;
  // The charge vector and the word after it (the push writes it); the
  // sonar's type.
  if (code == TRMSG_CHRG) return Charged(a, o, TRPayload(a, code, args, TRCHRG_VECTOR + 4));
  if (code == TRMSG_ANSWER) {
    a->SetState(109);
    return 0;
  }
  if (code == TRMSG_SONR) return Sonar(a, o, TRPayload(a, code, args, TRSONR_TYPE + 1));
  return -1;
}

