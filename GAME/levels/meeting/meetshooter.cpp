// The meeting stage's shooting enemy and its snail shot.
#include "GAME/levels/meeting/meetshooter.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/dmisc.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "GAME/creatures/ballistic.h"
#include "GAME/creatures/jxparticle.h"
#include "GAME/fx/qvlocalsfx.h"
#include "GAME/levels/detention/detentstage.h"
#include "GAME/levels/mcountry/mcstep.h"
#include "GAME/player/player.h"
#include "VK/vkgame.h"
#include "VK/vkmoving.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Drives a creature that shoots from its resting place, chases and lunges at the player, and swims
// home again, together with the shot it clones. Each frame Execute runs the counters down,
// StateStep picks the state, speed and turning, and Tail poses the model and moves the actor.
// Messages and collisions come in outside that step: JQBarriHnd leaves flags, a push and the PAIN
// state for StateStep to act on. The chase states and the way home share m_count as their time
// limit. The shot's act merely counts frames until it bursts or vanishes.
JQBarriActFactory JQBarriActFactoryInstance("JQBarriAct", TRActor::Factory, &VKSkeletonAnimFactoryInstance);
JQCsigaActFactory JQCsigaActFactoryInstance("JQCsigaAct");

// C fields are members of the act as well, such as m_maxspeed; T fields exist in the template
// alone and have to be read through T().
#define JQB_REG_C(Kind, name, ...) VK_PROP(JQBarriAct, Kind, name)
#define JQB_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQBarriAct, Kind, name)
#define JQC_REG_C(Kind, name, ...) VK_PROP(JQCsigaAct, Kind, name)
#define JQC_REG_T(Kind, name, ...) VK_PROP_TEMPLATE(JQCsigaAct, Kind, name)
namespace jqbarri_props {
JQ_BARRI_FIELDS(JQB_REG_C, JQB_REG_T)
JQ_CSIGA_FIELDS(JQC_REG_C, JQC_REG_T)
}  // namespace jqbarri_props

namespace {

constexpr float kSpinRate = 0.34906584f;  // 20 degrees per frame
constexpr float kQuarterPi = 0.7853982f;  // the shot's view half-angle
constexpr float kShotSight = 50.0f, kShotSpeed = 45.0f, kShotLift = 3.0f;
constexpr int32_t kBiteGroup = 16;
// Keys of the lunge clip, which runs from 68 to 100. At one key a frame it speeds up at 85, can
// bite from 88 and stops biting at 99.
constexpr float kBiteFrom = 88.0f, kBiteTo = 99.0f, kLungeFast = 85.0f;
// Limits on m_count that move the creature on when it cannot reach its goal, so a blocked path
// does not hold it in one state.
constexpr int16_t kChaseFrames = 200, kHomeFrames = 1800;
// The burst of a snail shot.
constexpr int32_t kBurstSound = 7, kBurstPreset = 8;
constexpr float kBurstRange = 300.0f;

}  // namespace

JQBarriActProps::JQBarriActProps() { JQ_BARRI_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT) }

JQBarriAct::JQBarriAct() {
  JQ_BARRI_FIELDS(VK_FIELD_DEFAULT, JQ_BARRI_SKIP)
  m_nFirst = 101;
  m_nLast = 136;
  m_move.m_myflags = 0;
  m_move.m_kerulcou = 0;
  m_move.m_fordoszto = 4;
  m_move.m_forcelass = 0.99f;
}

VKActFactory *JQBarriAct::GetActFactory() { return &JQBarriActFactoryInstance; }
VKActFactory *JQBarriAct::Factory() { return &JQBarriActFactoryInstance; }
TRActor *JQBarriAct::Owner() const { return JQMcActor(GetOwner()); }
VKSkeletonModel *JQBarriAct::Model() const { return JQMcModel(GetOwner()); }
// Dereferences the props untested. Execute returns early without them, and Shoot, StateStep and
// Tail run only behind that test.
const JQBarriActProps &JQBarriAct::T() const { return *static_cast<const JQBarriActProps *>(GetProps()); }
void JQBarriAct::SetState(int32_t s) { TRSetState(this, m_state, (int16_t)s, "m_state"); }

// --- activation ---------------------------------------------------------------------------

void JQBarriAct::OnActivate() {
  // The model starts in the lunge's keys; the idle clip follows at once.
  m_nFirst = 68;
  m_nLast = 100;
  // The lines below use the owner without testing it, so a failed start must leave here.
  if (!JQMcStart(this, JQBarriHnd, m_maxspeed)) return;
  TRActor *o = Owner();
  o->m_SpeedMax = m_maxspeed;
  SetState(IDLE);
  m_count = 0;
  // The place at activation becomes home: RETURN swims to it and the break-off distance is
  // measured from it.
  m_move.SetBase(TRLocalPos(o));
  // No clip has the number -1, so the ChangeAnim below cannot take its early return and really
  // sets the idle keys.
  m_anim = -1;
  ChangeAnim(ANIM_IDLE);
  m_barflags = 0;
  m_bitearmed = 0;
  JQMcMovingInit(o, Model());
}

void JQBarriAct::OnDeactivate() {
  if (VKSkeletonModel *m = Model()) m->EndSkel();
}

void JQBarriAct::ChangeAnim(int n) {
  // Asking for the running clip again does not restart it, so states may call this freely.
  if (n == m_anim) return;
  m_anim = n;
  switch (n) {
    case ANIM_SWIM:
      m_nFirst = 1;
      m_nLast = 32;
      // The rate is not set here because Tail derives it from the swimming speed each frame.
      m_rTime = 1.0f;
      break;
    case ANIM_IDLE:
      m_nFirst = 101;
      m_nLast = 136;
      m_rTime = 101.0f;
      m_rSpeed = 1.0f;
      break;
    case ANIM_LUNGE:
      m_nFirst = 68;
      m_nLast = 100;
      m_rTime = 68.0f;
      m_rSpeed = 1.0f;
      // Each new lunge may open the bite window once more.
      m_bitearmed = 0;
      break;
    default: break;
  }
}

// --- the frame ----------------------------------------------------------------------------

int JQBarriAct::GoTo(const VKVect &p, int flags, float arrive) {
  return m_move.Gotopos(p.x, p.y, p.z, (unsigned short)flags, arrive, m_maxford, m_maxford, 0.01f, 0.01f);
}

void JQBarriAct::Bite(int32_t group) {
  VKBrick *o = GetOwner();
  VKPrim *p = JQNthPrim(o, 0);
  if (!p) return;
  // This replaces the whole group value, unlike adding a bit: kBiteGroup opens the window and 0
  // closes it.
  p->m_AttackGroup = group;
  o->CalcPrimGroups();
  o->InvalidatePos(0);
}

void JQBarriAct::Shoot(const VKVect &P) {
  TRActor *o = Owner();
  const JQBarriActProps &t = T();
  VKVect rel = P - TRWorldPos(o);
  rel.w = 0;
  const float d = rel.GetLength();
  // Beyond m_workdist nothing happens at all: no sound, no shot and no particles.
  if (d > (float)t.m_workdist) return;
  TRPlaySoundOf(t.m_soundlo);

  VKMatrix mine = o->GetAbsMatrix();
  const int seen = DetectSomething(mine, rel, kShotSight, kQuarterPi, 0, nullptr);
  VKBrickProps *tpl = TRBrickTemplateOf(t.m_csiga);
  // The shot is cloned whether or not the player was seen; an unseen player just leaves it with
  // its template's own launch values.
  VKBrick *shot = tpl ? o->Clone(tpl, 0, VKCREATE_OWNPRIMS) : nullptr;
  if (!shot) {
    TRTrace("JQBarriAct %d: no shot template", (int)GetID());
  } else if (seen) {
    VKAct *first = shot->GetFirstAct();
    if (first && first->IsDerivedFrom(TRInertia::Factory()->m_nType)) {
      auto *in = static_cast<TRInertia *>(first);
      const VKMatrix &w = shot->GetAbsMatrix();
      VKVect v = P - w.t;
      v.w = 0;
      v.Normalize();
      // The lift is added after scaling, in world axes. For a player straight ahead at the same
      // height that gives 45 forward and 3 up.
      v = v * kShotSpeed;
      v.y += kShotLift;
      VKVect local;
      // The velocity is turned from world axes into the shot's own before it is stored as the
      // start speed.
      w.TransposedTrf(v, local);
      local.w = 0;
      in->m_InitSpeed = local;
      // The random parts are cleared so that an aimed shot keeps to its direction.
      in->m_Rndx = 0.0f;
      in->m_Rndy = 0.0f;
      in->m_Rndz = 0.0f;
    } else {
      TRTrace("JQBarriAct %d: shot without inertia act", (int)GetID());
    }
  }
  if (shot) TRTrace("JQBarriAct %d shot %d (aimed %d)", (int)GetID(), (int)shot->GetID(), seen ? 1 : 0);
  // A player who is near but not seen starts the chase. This does not depend on the clone having
  // succeeded.
  if (!seen && d <= (float)t.m_range) {
    JQMcChirp(21);
    SetState(APPROACH);
    m_barflags |= JQB_AGITATED;
    ChangeAnim(ANIM_SWIM);
  }
  if (auto *fx = TRBrickAs<JXModelParticle>(t.m_parti, JXModelParticleFactoryInstance.m_nType)) {
    fx->Activate();
    fx->NewInit(0);
  }
}

int JQBarriAct::StateStep(const VKVect &P) {
  TRActor *o = Owner();
  const JQBarriActProps &t = T();
  const float ms = m_maxspeed;
  const VKVect H = m_move.m_base;
  VKVect home = o->m_Pos - H;
  home.w = 0;
  const float D2 = home.GetLength2();
  // D2 is a squared distance and is compared with m_brange as it stands, so a value of 400 breaks
  // off 20 units from home. A sonar hit breaks off at any distance.
  const bool breakOff = D2 >= (float)t.m_brange || (m_barflags & JQB_SONARHIT);
  // LUNGE is not in this test: it plays to its end, and the APPROACH that may follow is caught
  // here on the next frame.
  if (!trZuvo && (m_state == APPROACH || m_state == CLOSE)) {
    // Nobody to attack: back home.
    TRTrace("JQBarriAct %d: no player: home", (int)GetID());
    SetState(RETURN);
    return 0;
  }
  switch (m_state) {
    case IDLE:
      // An exact comparison works because the idle clip starts at 101 and runs at rate 1, so its
      // time stays on whole numbers. A fractional rate could step over the shot key.
      if (m_rTime == kShotTime) {
        Shoot(P);
      } else if ((m_barflags & JQB_SONARHIT) && m_rTime + m_rSpeed >= (float)(int32_t)m_nLast + 1) {
        m_barflags &= ~(JQB_SONARHIT | JQB_AGITATED);
        SetState(STUNNED);
        ChangeAnim(ANIM_SWIM);
        o->m_rotx = 0;
        o->m_roty = 0;
        o->m_Speed = 0;
      }
      return 0;
    case PAIN:
      m_move.ForceHandle();
      o->m_Speed = 0;
      o->m_rotx = 0;
      o->m_roty = kSpinRate;
      // Execute counts m_Paining down before this step, so the spin ends on the very frame the
      // counter reaches 0.
      if (o->m_Paining == 0) {
        o->m_roty = 0;
        if (o->m_OnDie) {
          m_pusztul.InitPusztul(Model(), 0.1f);
          SetState(DYING);
        } else if (m_statebefpain == IDLE || m_statebefpain == STUNNED || m_statebefpain == FACE) {
          SetState(APPROACH);
          ChangeAnim(ANIM_SWIM);
        } else {
          SetState(m_statebefpain);
        }
      }
      return 0;
    case DYING:
      if (!m_pusztul.Pusztul()) return 0;
      // The template flags are cleared together with the deletion so that the template does not
      // bring the creature back.
      if (VKBrickProps *tp = o->GetProps()) tp->ClrFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC);
      o->SetFlag(VKF_DELETE);
      TRTrace("JQBarriAct %d died", (int)GetID());
      // The only nonzero result: Execute then skips Tail, and a deleted owner is not posed or
      // moved.
      return 1;
    case APPROACH: {
      if (breakOff) {
        SetState(RETURN);
        return 0;
      }
      VKVect A{};
      // m_attpos is relative to the player, so the goal moves and turns with him.
      if (trZuvo) trZuvo->GetAbsMatrix().Trf(t.m_attpos.m_Value, A);
      A.w = 0;
      m_count++;
      // The count is tested first, so at 199 the creature still steers, while at 200 GoTo is
      // skipped and CLOSE begins without arrival.
      const int arrived = m_count < kChaseFrames && GoTo(A, 2, 2.0f);
      if (arrived || m_count >= kChaseFrames) {
        m_count = 0;
        SetState(CLOSE);
      }
      return 0;
    }
    case CLOSE: {
      if (breakOff) {
        SetState(RETURN);
        return 0;
      }
      m_count++;
      const int arrived = m_count < kChaseFrames && GoTo(P, 2, 5.0f);
      if (arrived || m_count >= kChaseFrames) {
        m_count = 0;
        SetState(LUNGE);
        // Turning is stopped so that the lunge runs straight along the heading reached in CLOSE.
        o->m_rotx = 0;
        o->m_roty = 0;
        ChangeAnim(ANIM_LUNGE);
        o->m_Speed = 0.25f * ms;
      }
      return 0;
    }
    case LUNGE:
      if (m_rTime >= kLungeFast) o->m_Speed = 0.75f * ms;
      // Tested before the bite keys, so the last frame changes state instead. The break-off
      // conditions count only now, not during the lunge.
      if (m_rTime + m_rSpeed >= (float)(int32_t)m_nLast + 1) {
        ChangeAnim(ANIM_SWIM);
        m_count = 0;
        SetState(breakOff ? RETURN : APPROACH);
        o->m_SpeedMax = ms;
      } else if (m_rTime >= kBiteTo) {
        VKPrim *p = JQNthPrim(o, 0);
        if (p && (int32_t)p->m_AttackGroup != 0) Bite(0);
      } else if (m_rTime >= kBiteFrom && !m_bitearmed) {
        // The window opens once a lunge: a bite clears it for the rest.
        m_bitearmed = 1;
        Bite(kBiteGroup);
      }
      return 0;
    case RETURN: {
      m_count++;
      const int arrived = m_count < kHomeFrames && GoTo(H, 1, 0.5f);
      // After the limit it goes on to FACE wherever it is, even away from home.
      if (arrived || m_count >= kHomeFrames) {
        SetState(FACE);
        o->m_Speed = 0;
      }
      return 0;
    }
    case FACE: {
      VKBrick *fx = TRBrickOf(t.m_parti);
      int settled = 1;
      // Without a particle brick there is nothing to turn to, and settled stays 1 so that the
      // state ends at once.
      if (fx) {
        const VKVect q = TRLocalPos(fx);
        float dist = 0;
        settled = m_move.Turntopos(q.x, q.y, q.z, dist, 0, 1.5f, m_maxford, m_maxford);
      } else {
        TRTrace("JQBarriAct %d: no particle brick: home", (int)GetID());
      }
      if (settled) {
        o->m_rotx = 0;
        o->m_roty = 0;
        o->m_rotz = 0;
        m_barflags &= ~JQB_AGITATED;
        // The sonar flag has been kept through RETURN to make this choice. The stunned creature
        // keeps its swimming clip; only IDLE gets the idle one and shoots again.
        if (m_barflags & JQB_SONARHIT) {
          m_barflags &= ~JQB_SONARHIT;
          SetState(STUNNED);
        } else {
          SetState(IDLE);
          ChangeAnim(ANIM_IDLE);
        }
      }
      return 0;
    }
    default: return 0;
  }
}

void JQBarriAct::Tail() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  const JQBarriActProps &t = T();
  if (m_barflags & JQB_AGITATED) m_move.ZRot(0, m_maxford);
  // A speed of 0.15 plays the swim at 1.5 keys a frame. The floor of 0.2 below keeps the clip
  // moving when the creature stands still.
  if (m_anim == ANIM_SWIM) m_rSpeed = 10 * o->m_Speed;
  if (m_rSpeed < 0.2f) m_rSpeed = 0.2f;
  JQMcTail how;
  how.maxford = m_maxford;
  how.side = t.m_sideturn;
  how.up = t.m_upturn;
  how.down = t.m_downturn;
  JQMcPose(this, m, o->m_roty, o->m_rotx, how);

  // Root motion in the owner's axes, then the actor's own move.
  const VKVect root = m->m_vTrans;
  o->mtx.m_Value.Trans(root);
  // m_Pos is read back from the matrix so that Move starts from the place the root motion has
  // reached.
  o->m_Pos = TRLocalPos(o);
  o->InvalidatePos(0);
  o->Move();
  // A further way from APPROACH to CLOSE besides arrival and the frame limit; the count restarts
  // so CLOSE gets its full time.
  if ((m_barflags & JQB_AGITATED) && m_move.Vizszint() && m_state == APPROACH) {
    m_count = 0;
    SetState(CLOSE);
  }
  BgrExclude(o, 1);
  o->m_Pos = TRLocalPos(o);
  TRMovingPartFollows(m, o, root);
}

void JQBarriAct::Execute() {
  TRActor *o = Owner();
  VKSkeletonModel *m = Model();
  if (!o || !m || !GetProps()) return;
  const JQBarriActProps &t = T();
  const VKVect P = JQMcPlayerPos();
  if (m_move.m_kerulcou > 0) m_move.m_kerulcou--;
  if (o->m_Paining != 0) o->m_Paining--;
  // Avoidance comes before the state step and is left out in FACE, where the creature only turns
  // on the spot.
  if ((m_barflags & JQB_AGITATED) && m_state != FACE) JQMcAvoid(o, m_move, t.m_kerultime, m_maxford, 2.0f, 1.0f);
  if (StateStep(P)) return;
  Tail();
  if (debugptr) {
    if (m_state == APPROACH) debugptr->ShowAsc(30, 60, "LOKDOS");
    if (m_state == PAIN) debugptr->ShowAsc(20, 40, "PAIN");
  }
}

// --- collisions and messages --------------------------------------------------------------

void JQBarriAct::OnAutoCollision(VKColiInfo *info, int side) {
  if (side != 1 || !info || !info->attack.prim || !info->sensor.prim) return;
  TRActor *o = Owner();
  if (!o) return;
  VKPrim *ap = info->attack.prim;
  // Worked out before the bite, so a change of the attack group during it cannot affect the second
  // test below.
  const int32_t common = (int32_t)ap->m_AttackGroup & (int32_t)info->sensor.prim->m_SensorGroup;
  if (common & kBiteGroup) {
    if (TRActor *hit = info->sensor.brick ? FindActor(info->sensor.brick) : nullptr) {
      TRTrace("JQBarriAct %d bite", (int)GetID());
      JQMcBite(o, ap, hit);
    }
  }
  if (common & 0x2) {
    VKVect v;
    if (SphereExclude(&v)) {
      o->m_Pos += v;
      // The matrix has to follow m_Pos before the background check, and m_Pos is read again after
      // it to keep the two equal.
      TRSetLocalPos(o, o->m_Pos);
      o->InvalidatePos(0);
      BgrExclude(o, 1);
      o->m_Pos = TRLocalPos(o);
    }
  }
}

int32_t JQBarriHnd(VKBrick *owner, int32_t code, float *args) {
  auto *a = TRMainActAs<JQBarriAct>(owner, JQBarriAct::Factory()->m_nType);
  TRActor *o = a ? a->Owner() : nullptr;
  if (code == TRMSG_CHRG) {
    if (debugptr) debugptr->ShowAsc(120, 40, "CHARGE MESSAGE");
    if (!a || !o) return -1;
    // A refused hit is still answered with 1, but leaves the state, the flags and the push alone.
    if (!o->Damage(40)) return 1;
    a->m_barflags |= JQB_AGITATED;
    if (TRBlockWords(code, args) >= 3) {
      // The payload is the sender's: the push is worked out in a copy.
      const VKVect c{args[0], args[1], args[2], 0};
      // A payload of (0.1, 0, 0.2) gives a push of (0.2, 0, 0.4); PAIN works it off through
      // ForceHandle.
      a->m_move.m_force = c * 2.0f;
    }
    // The old state has to be saved before PAIN replaces it, as the end of PAIN decides by it.
    a->m_statebefpain = a->m_state;
    a->SetState(JQBarriAct::PAIN);
    a->m_count = 0;
    return 1;
  }
  if (code == TRMSG_SONR) {
    if (debugptr) debugptr->ShowAsc(120, 40, "SONAR MESSAGE");
    if (a && a->m_state != JQBarriAct::STUNNED) {
      // Only a flag is set: APPROACH and CLOSE turn home on it, LUNGE and IDLE finish their clip
      // first.
      a->m_barflags |= JQB_SONARHIT;
      JQMcChirp(31);
    }
    return 0;
  }
  return -1;
}

// --- the snail shot -----------------------------------------------------------------------

JQCsigaActProps::JQCsigaActProps() { JQ_CSIGA_FIELDS(VK_FIELD_DEFAULT, VK_FIELD_DEFAULT) }
JQCsigaAct::JQCsigaAct() { JQ_CSIGA_FIELDS(VK_FIELD_DEFAULT, JQ_BARRI_SKIP) }
VKActFactory *JQCsigaAct::GetActFactory() { return &JQCsigaActFactoryInstance; }
VKActFactory *JQCsigaAct::Factory() { return &JQCsigaActFactoryInstance; }

void JQCsigaAct::OnActivate() { m_count = 0; }

void JQCsigaAct::Execute() {
  VKBrick *o = GetOwner();
  if (!o) return;
  m_count++;
  VKMovingPart *mp = o->GetMovingPart();
  VKBrick *snail = o->GetFirstChild();
  // Before kBurstFrame the moving part's flag is ignored. The burst is tested before the lifetime,
  // so it wins when both fall on one frame.
  if (m_count >= kBurstFrame && mp && mp->IsOnMMFlag(0x1) && snail) {
    QVLocalSfx *s = QVLocalSfx::QVSfx;
    // The count is checked because the sound is fetched by a fixed index, which needs at least 8
    // entries.
    if (s && s->m_sfx.m_nCount > kBurstSound) {
      VKVect p = TRWorldPos(o);
      s->Sfx(s->m_sfx.m_pArray[kBurstSound], 0, p, kBurstRange, 1.0f, 0, 0);
    }
    expcfg cfg = defexp;
    cfg.speedx = 0.6f;
    cfg.speedy = 0.2f;
    cfg.collieff = kBurstPreset;
    // Walks the snail and everything below it, so the whole subtree is active before it is broken
    // up.
    for (VKBrick *b = snail; b; b = b->GetNextPO(snail)) b->Activate();
    if (snail->IsDerivedFrom(VKModel::Factory()->m_nType)) ExplodeToParts(static_cast<VKModel *>(snail), &cfg);
    o->SetFlag(VKF_DELETE);
    TRTrace("JQCsigaAct %d burst", (int)GetID());
  } else if (m_count >= kLastFrame) {
    o->SetFlag(VKF_DELETE);
    TRTrace("JQCsigaAct %d vanished", (int)GetID());
  }
}
