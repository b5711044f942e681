// Rays and mantas.
#include "GAME/creatures/trray.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelscript.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/dclasses.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/fx/tremitter.h"
#include "GAME/core/trmicro.h"
#include "GAME/creatures/trschool.h"
#include "GAME/creatures/trturtle.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkprim.h"
#include "VK/vkrender.h"
#include "VK/vksstor.h"

// Drives rays and mantas, each as a detailed model that gives way to a sprite at a distance, and
// holds back a gift that lies near a ray. A ray rests in state 0, runs in state 1 and goes home in
// state 2; GenStep turns and moves it. A manta steers between random points around its home and
// can be led to a second one. Collisions and sonar pulses reach the same controllers through
// OnAutoCollision and the message handlers, which find the controller by the m_Act pointer its
// home brick holds between activation and Release. Health is kept in the template, not in the act.
TRRayReferenceFactory TRRayReferenceFactoryInstance("TRRayReference", &VKReferenceFactoryInstance);
VKActFactoryOf<TRRayCtrl, TRRayCtrlProps> TRRayCtrlFactoryInstance("TRRayCtrl", VKBrick::Factory,
                                                                   &TRLODActFactoryInstance);
VKActFactoryOf<TRRayPU, TRRayPUProps> TRRayPUFactoryInstance("TRRayPU", VKBrick::Factory);
VKActFactoryOf<TRMantaCtrl, TRMantaCtrlProps> TRMantaCtrlFactoryInstance("TRMantaCtrl", VKBrick::Factory,
                                                                         &TRLODActFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(TRRayCtrl, TR_RAYCTRL_FIELDS)
VK_PROP(TRRayCtrl, VKPropID, m_DieID)
VK_PROP_TEMPLATE(TRRayCtrl, VKPropID, m_DieSnd)
VK_PROP_TEMPLATE(TRRayCtrl, VKPropID, m_StartSnd)
VK_PROP(TRRayCtrl, VKPropID, m_Angry)
VK_PROP_TEMPLATE(TRRayPU, VKPropID, m_PUID)

VK_REGISTER_TEMPLATE_FIELDS(TRMantaCtrl, TR_MANTACTRL_FIELDS)
VK_PROP(TRMantaCtrl, VKPropID, m_DieID)
VK_PROP_TEMPLATE(TRMantaCtrl, VKPropID, m_DieSnd)
VK_PROP_TEMPLATE(TRMantaCtrl, VKPropInt, m_LifeTime)
VK_PROP(TRMantaCtrl, VKPropID, m_YSector)

VKBrickFactory *TRRayReference::GetBrickFactory() { return &TRRayReferenceFactoryInstance; }
VKBrickFactory *TRRayReference::Factory() { return &TRRayReferenceFactoryInstance; }
VKActFactory *TRRayCtrl::GetActFactory() { return &TRRayCtrlFactoryInstance; }
VKActFactory *TRRayCtrl::Factory() { return &TRRayCtrlFactoryInstance; }
VKActFactory *TRRayPU::GetActFactory() { return &TRRayPUFactoryInstance; }
VKActFactory *TRRayPU::Factory() { return &TRRayPUFactoryInstance; }
VKActFactory *TRMantaCtrl::GetActFactory() { return &TRMantaCtrlFactoryInstance; }
VKActFactory *TRMantaCtrl::Factory() { return &TRMantaCtrlFactoryInstance; }

TRRayCtrlProps::TRRayCtrlProps() {
  TR_RAYCTRL_FIELDS(VK_FIELD_DEFAULT)
  m_DieID = 0;
  m_DieSnd = 0;
  m_StartSnd = 0;
  m_Angry = 0;
}

TRRayPUProps::TRRayPUProps() { m_PUID = 0; }

TRMantaCtrlProps::TRMantaCtrlProps() {
  TR_MANTACTRL_FIELDS(VK_FIELD_DEFAULT)
  m_DieID = 0;
  m_DieSnd = 0;
  m_LifeTime = 30;
  m_YSector = 0;
}

TRRayCtrl::TRRayCtrl() {
  m_DieID = 0;
  m_Angry = 0;
}
TRMantaCtrl::TRMantaCtrl() {
  m_DieID = 0;
  m_YSector = 0;
}

namespace {

constexpr float kAngleUnits = 683565275.6f;  // angle units per radian, 2^32 / (2 pi)

// The sprite's template scale, or its own when it has no template.
float SpriteTemplateScale(VK3dSprite *s) {
  VKBrickProps *t = s->GetProps();
  // Reading the template keeps repeated activations from multiplying the scale again and again.
  if (t && t->IsDerivedFrom(VK3dSprite::Factory()->m_nType)) return static_cast<VK3dSpriteProps *>(t)->m_Scale;
  return s->m_Scale;
}

// The death model placed where a creature died: on the player 1.2 along its
// negative z, or in the world at the model's position; its rows turned as
// the death pose wants them, at the scales of the model's axes.
void PlaceDeath(VKBrick *die, VKModel *model, bool onPlayer) {
  float sx, sy, sz;
  model->mtx.m_Value.GetScale(sx, sy, sz);
  VKVect t{0, 0, -1.2f, 0};
  // The brick is taken from its present parent before it gets a new one. When the player is asked
  // for but absent, it goes into the world instead.
  die->Remove();
  if (onPlayer && trZuvo) {
    trZuvo->AddChildLast(die);
  } else {
    t = TRWorldPos(model);
    if (vkpGame && vkpGame->GetRoot()) vkpGame->GetRoot()->AddChild(die);
  }
  // With scales of 1 the rows are -y, -z and +x, a pure rotation without mirroring. Each row takes
  // the scale of the model axis it now stands for.
  die->mtx.m_Value.Create(0, -sy, 0, 0, 0, -sz, sx, 0, 0, t.x, t.y, t.z);
  die->InvalidatePos(0);
}

// The controller on a struck brick's parent, when it is of the class.
template <class Ref, class Ctrl>
Ctrl *ControllerOf(float *args, VKBrickFactory *refFactory, int32_t type) {
  // A home without an act, or with one of another class, gives null, and the sonar handlers then
  // ignore the pulse.
  VKBrick *parent = TRStruckParent(args, refFactory->m_nType);
  VKAct *a = parent ? static_cast<Ref *>(parent)->m_Act : nullptr;
  return a && a->IsDerivedFrom(type) ? static_cast<Ctrl *>(a) : nullptr;
}

// The home brick no longer names the controller.
template <class Ref>
void Forget(VKBrick *owner, VKBrickFactory *f, VKAct *act) {
  // The pointer is cleared only if it still names this act, so a controller that has since taken
  // over the home is kept.
  if (owner && owner->IsDerivedFrom(f->m_nType) && static_cast<Ref *>(owner)->m_Act == act)
    static_cast<Ref *>(owner)->m_Act = nullptr;
}

// The squared distance, to be compared with squared limits. The two local positions add up to a
// world position only while the owner has no parent offset and no rotation. A missing camera or
// brick gives 0, which counts as nearest.
float CameraDist2Of(VKBrick *shown, VKBrick *owner) {
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!cam || !shown || !owner) return 0.0f;
  return (TRLocalPos(shown) + TRLocalPos(owner) - TRWorldPos(cam)).GetLength2();
}

}  // namespace

// --- ray -------------------------------------------------------------------------------------

TRRayCtrlProps *TRRayCtrl::Props() { return &TRTemplateRef<TRRayCtrlProps>(this, TRRayCtrlFactoryInstance); }

// Stepping and collision answers both go through here, so they reach the same part that OnActivate
// initialised, whether it is the model's or the act's own.
VKMovingPart *TRRayCtrl::Part() {
  VKMovingPart *mp = m_Model ? m_Model->GetMovingPart() : nullptr;
  return mp ? mp : &m_OwnPart;
}

void TRRayCtrl::OnActivate() {
  TRLODAct::OnActivate();
  VKBrick *owner = GetOwner();
  // Execute makes the same test, so a ray without these pieces stays idle and is not half set up.
  if (!m_Holding || !owner || !m_Model || !m_Sprite) return;
  TRRayCtrlProps *p = Props();
  m_Model->SetMessageHandler(TRRaySonared);
  VKMovingPart *mp = Part();
  mp->MovingInit(m_Model, m_Model, VKVect{}, VKVect{}, VKMM_MOVING);
  mp->SetMMFlag(VKMM_NOROT);
  if (owner->IsDerivedFrom(TRRayReferenceFactoryInstance.m_nType)) static_cast<TRRayReference *>(owner)->m_Act = this;
  // A factor from 0.5 to 1.5, so that rays near each other do not flap in unison.
  if (m_Morph) m_Morph->m_Speed = (float)m_Morph->m_Speed * (0.5f + TRRandFrac());
  const float s = p->m_Scale;
  m_Model->mtx.m_Value.Scale(s, s, s);
  m_Sprite->m_Scale = s * SpriteTemplateScale(m_Sprite);
  m_Model->InvalidatePos(0);
  m_Sprite->InvalidatePos(0);
  TRSetState(this, m_Stat, 0, "m_Stat");
  // Squared once here, because Execute compares squared lengths.
  m_RangeNear2 = (float)p->m_RangeNear * (float)p->m_RangeNear;
  m_RangeFar2 = (float)p->m_RangeFar * (float)p->m_RangeFar;
  m_CrtAng = 0;
  // State 0 counts down before it tests, so 1 lets the first Execute look for the player at once.
  m_WaitCnt = 1;
  m_ContColli = 0;
  m_Invul = 0;
  // The template holds radians per step here, unlike the manta's degrees per second.
  m_RotSpeed = TRTruncAngle((float)p->m_RotSpeed * kAngleUnits);
  // Remembers that the owner was resident from the start; StartRun and the return home then leave
  // that flag alone.
  m_IsColli = owner->IsOnFlag(VKF_RESIDENT) ? 1 : 0;
  if (m_Morph) m_Morph->Activate(1);
  m_Die = TRBrickOf(m_DieID);
  // The death model is taken out of the scene and held until PlaceDeath hangs it in again or
  // Release gives it back.
  if (m_Die) {
    m_Die->Activate();
    m_Die->Remove();
  }
  // With a turtle distance set, the ray starts at -1, which bars the attack on the player in state
  // 0 until a turtle wakes it.
  m_IsAngry = (float)p->m_TurtDist == 0 ? 0 : -1;
}

// Called by both deactivation and the destructor, so it has to bear a second pass.
void TRRayCtrl::Release() {
  VKBrick *owner = GetOwner();
  TRGiveBackBrick(m_Die, owner);
  Forget<TRRayReference>(owner, &TRRayReferenceFactoryInstance, this);
}

void TRRayCtrl::OnDeactivate() {
  TRLODAct::OnDeactivate();
  Release();
}

TRRayCtrl::~TRRayCtrl() { Release(); }

// Starts a chase of the player. Residency is set only if the owner did not have it already; state
// 2 undoes it by the same m_IsColli test.
void TRRayCtrl::StartRun() {
  m_WaitCnt = 1;
  TRSetState(this, m_Stat, 1, "m_Stat");
  m_AngDir = 0;
  m_Steps = 1;
  if (m_Morph) m_Morph->Activate(0);
  if (m_IsColli == 0) TRResidentOwner(GetOwner(), true);
  TRPlaySound(Props()->m_StartSnd, 0);
}

void TRRayCtrl::Execute() {
  VKBrick *owner = GetOwner();
  // A negative m_DieID marks a dead ray; Die sets it.
  if (m_DieID < 0 || !owner || !m_Model || !m_Sprite || !m_Holding) return;
  TRRayCtrlProps *p = Props();
  if (m_Invul > 0) m_Invul--;
  VKBrick *shown = m_LODStatus == 1 ? static_cast<VKBrick *>(m_Model) : m_Sprite;
  const float camd = CameraDist2Of(shown, owner);
  if (!SetRender(camd, p)) return;
  // Crossing the squared limit swaps model and sprite once, since m_LODStatus then matches the
  // side the camera is on.
  if (camd < m_LodFarp2 && m_LODStatus != 1)
    SwapSpr(1, p, m_Model, m_Sprite, &m_LODStatus);
  else if (!(camd < m_LodFarp2) && m_LODStatus != 0)
    SwapSpr(0, p, m_Model, m_Sprite, &m_LODStatus);
  // As a sprite the ray is frozen: it neither looks for the player nor moves, and its state waits
  // for the model to return.
  if (m_LODStatus == 0) return;

  DolphCtrl *pl = trZuvoAct;
  const bool player = trZuvo && pl;
  const VKVect model = TRWorldPos(m_Model);
  VKVect off = player ? TRWorldPos(trZuvo) - model : VKVect{};

  switch (m_Stat) {
    case 0: {
      // A run that rose above the home has ended, so the mood is reset and the player is tested
      // again in this same frame.
      if (m_IsAngry == 1) {
        m_WaitCnt = 1;
        m_IsAngry = 0;
      }
      m_WaitCnt--;
      DolphCtrl *main = trZuvoAct;
      const bool visible = TRPlayerActor() && !TRPlayerInvisible();
      // Nearness is judged by the camera's distance, not the player's. The height test has only an
      // upper limit: a player far below the ray passes it.
      if (m_WaitCnt == 0 && m_IsAngry >= 0 && camd < m_RangeNear2 && player && off.y < (float)p->m_RangeY &&
          (pl->m_flags & 1) && visible && main && (main->m_flags & 1)) {
        StartRun();
        return;
      }
      VKBrick *home = TRBrickOf(m_Angry);
      if (home) {
        TRTurtleCtrl *turtle = nullptr;
        if (home->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) {
          VKAct *a = static_cast<TRHomeReference *>(home)->m_Act;
          if (a && a->IsDerivedFrom(TRTurtleCtrlFactoryInstance.m_nType)) turtle = static_cast<TRTurtleCtrl *>(a);
        }
        // With m_Angry naming a brick, the ray follows the turtle there, and this branch leaves
        // the function on each of its paths.
        if (!turtle || !turtle->m_Model) return;
        const VKVect t = TRWorldPos(turtle->m_Model) - model;
        if (m_IsAngry == 0) {
          if (t.GetLength2() < m_RangeNear2 && t.y < (float)p->m_RangeY) {
            // This run does not chase the turtle. A positive mood makes state 1 head for a point
            // just above the ray's own home.
            m_IsAngry = 1;
            m_WaitCnt = 1;
            TRSetState(this, m_Stat, 1, "m_Stat");
            m_AngDir = 0;
            m_Steps = 1;
            if (m_Morph) m_Morph->Activate(0);
          }
        } else if ((float)p->m_TurtDist != 0 && t.GetLength2() < (float)p->m_TurtDist * (float)p->m_TurtDist) {
          // The ray that started at -1 wakes when the turtle comes within m_TurtDist. Its mood
          // stays -1, so state 1 goes for the player.
          StartRun();
          turtle->Restart();
        }
        return;
      }
      if (m_Morph && m_Morph->IsOnFlag(VKF_ACTIVE)) m_Morph->Deactivate(0);
      // The next decrement reaches 0 again, so once the wait has run out the player is tested each
      // frame. After a return with m_Wait at 30, that begins on the 30th frame.
      if (m_WaitCnt == 0) m_WaitCnt = 1;
      break;
    }
    case 1:
      if (m_IsAngry > 0) {
        // The target lies 0.4 above the home brick.
        VKVect d = TRWorldPos(owner) + VKVect{0, 0.4f, 0, 0} - model;
        if (d.GetLength2() <= (float)p->m_Speed) {
          TRSetState(this, m_Stat, 2, "m_Stat");
          // The 2 set by a sonar pulse becomes the 1 that state 0 clears on arrival.
          if (m_IsAngry == 2) m_IsAngry = 1;
        } else {
          GenStep(&d, true);
        }
      } else if (!player || (TRWorldPos(trZuvo) - TRWorldPos(owner)).GetLength2() > m_RangeFar2) {
        // The leash is measured from the home to the player, not from the ray, so the ray gives up
        // when the player leaves the home's surroundings.
        TRSetState(this, m_Stat, 2, "m_Stat");
      } else {
        GenStep(&off, true);
      }
      break;
    case 2: {
      // For an owner without a parent the first two terms cancel, leaving the negated local
      // position of the model: the way back to the home.
      VKVect d = TRWorldPos(owner) - TRLocalPos(owner) - TRLocalPos(m_Model);
      if (d.GetLength2() <= (float)p->m_Speed * (float)p->m_Speed) {
        // Undoes the residency StartRun gave, but not one the owner had before.
        if (m_IsColli == 0) TRResidentOwner(owner, false);
        TRSetState(this, m_Stat, 0, "m_Stat");
        m_WaitCnt = p->m_Wait;
      } else {
        GenStep(&d, false);
      }
      break;
    }
    default:
      break;
  }
}

void TRRayCtrl::GenStep(VKVect *dir, bool attack) {
  if (!m_Model) return;
  TRRayCtrlProps *p = Props();
  const ANGLE h = TRTruncAngle(atan2f(dir->z, dir->x) * kAngleUnits);
  // Unsigned subtraction read as signed gives the shorter way round. Heading 350 degrees and
  // target 10 degrees give -20, so the ray turns up through 0 instead of back by 340.
  const int32_t diff = (int32_t)(m_CrtAng - h);
  const int32_t turn = diff > 0 ? 1 : 0;
  // Widened to 64 bits because the most negative 32-bit value has no positive counterpart.
  const int64_t mag = diff < 0 ? -(int64_t)diff : (int64_t)diff;
  // A change of side starts the turn from its slowest step again.
  if (turn != m_AngDir) {
    m_Steps = 1;
    m_AngDir = turn;
  }
  // Within one basic step the heading snaps to the target, which ends the swinging about it.
  if (mag < (int64_t)(int32_t)m_RotSpeed) {
    m_Steps = 1;
    m_CrtAng = h;
  } else {
    // The step grows by m_RotSpeed each frame on the same side: at 1 degree it turns 1, then 2,
    // then 3.
    const ANGLE step = (ANGLE)m_Steps * m_RotSpeed;
    m_CrtAng = turn ? m_CrtAng - step : m_CrtAng + step;
    m_Steps++;
  }
  VKMatrix &m = m_Model->mtx.m_Value;
  ROT_Y(&m, m_CrtAng);
  m.Scale((float)p->m_Scale);
  const float len = dir->GetLength();
  // An attack speeds up as the gap closes. With m_RangeNear at 10, a distance of 9.9 gives a tenth
  // of m_Speed and 0.9 gives the full value. The added 0.1 keeps a distance of 0 from dividing by
  // zero.
  const float base = attack ? (float)p->m_Speed * (float)p->m_RangeNear / ((len + 0.1f) * 10.0f) : (float)p->m_Speed;
  // The climb gets its share of the speed by the slope of the way, plus a tenth.
  float vmax = std::fabs(dir->y) * base / (len + 0.1f) * 1.1f;
  if (m_IsAngry > 0 && dir->y > 0) vmax *= 0.01f;
  if (m_Stat == 2) vmax *= 0.3333f;
  // Capped by the height still to go, so one step does not pass the target's height.
  const float vy = std::fabs(dir->y) < vmax ? dir->y : (dir->y < 0 ? -vmax : vmax);
  // In an angry run the ray moves only up and down; together with the hundredth above, this makes
  // it rise slowly on the spot.
  const float hs = m_IsAngry > 0 ? 0.0f : base;
  VKMovingPart *mp = Part();
  mp->StepInit();
  // The values are distances per frame, and the frame rate turns them into distances per second.
  mp->SetSpeed(VKVect{hs * TRAngleCos(m_CrtAng), vy, hs * TRAngleSin(m_CrtAng), 0} * vkActFrameRate);
  mp->Step();

  const VKVect a = TRWorldPos(m_Model);
  const VKVect b = a - VKVect{0, 100, 0, 0};
  // Looks for ground straight below. The hit is left in the game's shared collision record, so it
  // is read before another query can replace it.
  if (vkpGame && vkpGame->CheckLineAttacking(a, b, 1, nullptr, VKCOLI_SEARCH, 12)) {
    const VKColiSide &s = vkpGame->m_cinfo.sensor;
    if (a.y - s.cpos.y < 0.3f) {
      if (TRPhysicDefProps *def = TRPhysicTemplateOf(m_Model))
        TRColliParticle(s.cpos + VKVect{0, 0.5f, 0, 0}, s.cnorm, def, 1.0f);
      // m_ContColli remembers the last setting, so TRSetGround is called on a change and not on
      // each frame.
      if (m_ContColli == 0) {
        m_ContColli = 1;
        TRSetGround(m_Model, false);
      }
    }
  } else if (m_ContColli == 1) {
    m_ContColli = 0;
    TRSetGround(m_Model, true);
  }
  // Holds the growing step to about a quarter turn per frame.
  if ((int32_t)(m_RotSpeed * (ANGLE)m_Steps) > 0x40000000) m_Steps--;
}

void TRRayCtrl::Die(TRRayCtrlProps *props, int onPlayer) {
  if (m_Die && m_Model) {
    // Must come before the model is removed below, because the position and scales are read from
    // it.
    PlaceDeath(m_Die, m_Model, onPlayer != 0);
    // The scene has the death model now; cleared, it is not given back by Release.
    m_Die = nullptr;
  }
  // From here on Execute, the collision handler and the sonar handler all ignore this ray.
  m_DieID = -1;
  TRPlaySound(props ? (int32_t)props->m_DieSnd : 0, 0);
  if (m_Model) m_Model->Remove();
  if (m_Sprite) m_Sprite->Remove();
}

void TRRayCtrl::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || m_DieID < 0) return;
  TRRayCtrlProps *p = Props();
  const int32_t group = info->common_group;
  if (group & 0x10) {
    // A ray that was just hit does no harm for the moment, though it still turns for home. The act
    // after this one is started only when damage is dealt.
    if (m_Invul == 0 && TRPlayerControlled() && trZuvo) {
      TRSendDamage(trZuvo, (float)p->m_Damage);
      if (VKAct *next = GetNext()) next->Activate(0);
    }
    // Applies to a resting ray too. Being home already, it falls back to state 0 with its m_Wait
    // pause running.
    TRSetState(this, m_Stat, 2, "m_Stat");
  }
  if (m_Invul == 0 && (group & 0x80000)) {
    p->m_Health = (float)p->m_Health - (float)p->m_Damaged;
    if ((float)p->m_Health <= 0) Die(p, 1);
    // About one second of frames without further damage, so one lasting contact counts once.
    m_Invul = (int32_t)vkActFrameRate;
  }
  // m_DieID is tested again because the hit above may have killed the ray. A resting ray is not
  // pushed.
  if (m_Stat != 0 && (group & 0x200) && m_DieID >= 0) Part()->OnCollision(info, side);
}

int32_t TRRaySonared(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  args = TRPayload(brick, code, args, TRSONR_TARGET + 1);
  TRRayCtrl *act = ControllerOf<TRRayReference, TRRayCtrl>(args, &TRRayReferenceFactoryInstance,
                                                           TRRayCtrlFactoryInstance.m_nType);
  // The pause after a hit also blocks further pulses. The answer is 0 for a handled message, even
  // when nothing happens, and -1 for other codes.
  if (!act || act->m_Invul != 0 || act->m_DieID < 0) return 0;
  TRRayCtrlProps *p = act->Props();
  act->m_Invul = (int32_t)vkActFrameRate;
  DolphCtrl *main = trZuvoAct;
  if (main && main->m_PowerSonar != 0) {
    // A power pulse wounds. A survivor that was attacking turns home and one that was resting
    // attacks, by a plain change of state without StartRun's sound or residency.
    p->m_Health = (float)p->m_Health - (float)p->m_Damaged;
    if ((float)p->m_Health <= 0)
      act->Die(p, 0);
    else if (act->m_Stat == 1)
      TRSetState(act, act->m_Stat, 2, "m_Stat");
    else if (act->m_Stat == 0)
      TRSetState(act, act->m_Stat, 1, "m_Stat");
    return 0;
  }
  // A ray that waits for the turtle does not react to an ordinary pulse.
  if ((float)p->m_TurtDist != 0) return 0;
  DolphCtrl *pl = trZuvoAct;
  const bool song = pl && (pl->m_SongsFriends & 0x10);
  if (act->m_Stat == 0) {
    // Mood 2 makes the resting ray rise above its home whether or not the player knows the song;
    // the song only adds the sound.
    act->m_IsAngry = 2;
    TRSetState(act, act->m_Stat, 1, "m_Stat");
    if (song && pl->prop) TRPlayStaticSound(pl->prop->m_idsRaySong, 0, 1000);
  } else if (song) {
    // On the move, only the song turns the ray back; an ordinary pulse leaves its state alone.
    TRSetState(act, act->m_Stat, 2, "m_Stat");
    if (pl->prop) TRPlayStaticSound(pl->prop->m_idsRaySong, 0, 1000);
  }
  return 0;
}

// --- gift under the ray ---------------------------------------------------------------------

void TRRayPU::OnActivate() {
  m_id = 0;
  VKBrick *owner = GetOwner();
  VKBrick *root = vkpGame ? vkpGame->GetRoot() : nullptr;
  if (owner && root) {
    VKSphere s;
    s.c = TRWorldPos(owner);
    s.r = 4.0f;
    // The first gift within 4 units is taken. Its ID is kept, not a pointer, because Execute
    // deletes the object and works on its map template.
    for (VKBrick *b = root->Within(s, nullptr); b; b = b->GetChain())
      if (b->IsDerivedFrom(TRGiftFactoryInstance.m_nType)) {
        m_id = b->GetID();
        break;
      }
  }
  if (m_id) {
    VKRenderConsole__PutText("Found %d\n", (int)m_id);
  } else {
    VKRenderConsole__PutText("Not Found\n");
    Deactivate(1);
  }
}

void TRRayPU::Execute() {
  VKBrick *owner = GetOwner();
  if (!m_id || !owner || !vkpGame) return;
  VKAct *first = owner->GetFirstAct();
  // The ray controller must be the owner's first act, or the gift is left as it is.
  if (!first || !first->IsDerivedFrom(TRRayCtrlFactoryInstance.m_nType)) return;
  VKBaseProps *t = vkpGame->GetMapObj(m_id);
  // While the ray is away, the template is switched on so the gift can appear. While it rests, the
  // object is marked for deletion and the template switched off.
  if (static_cast<TRRayCtrl *>(first)->m_Stat != 0) {
    if (t) {
      t->SetFlag(VKF_ACTIVE | VKF_AUTOMATIC);
      t->ClrFlag(VKF_RESIDENT);
    }
  } else {
    if (VKBase *gift = VKBase::GetObj(m_id)) gift->SetFlag(VKF_DELETE);
    if (t) t->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC | VKF_ACTIVE);
  }
}

// Leaves the gift's template switched on, so the gift does not stay held back once this act has
// stopped.
void TRRayPU::OnDeactivate() {
  if (!m_id || !vkpGame) return;
  if (VKBaseProps *t = vkpGame->GetMapObj(m_id)) {
    t->SetFlag(VKF_ACTIVE | VKF_AUTOMATIC);
    t->ClrFlag(VKF_RESIDENT);
  }
}

// --- manta -----------------------------------------------------------------------------------

TRMantaCtrlProps *TRMantaCtrl::Props() { return &TRTemplateRef<TRMantaCtrlProps>(this, TRMantaCtrlFactoryInstance); }

namespace {
// Null for an owner without a template or with one of another class; OnActivate then gives up and
// Execute skips the frame.
TRHomeReferenceProps *HomeProps(VKBrick *owner) {
  VKBrickProps *t = owner ? owner->GetProps() : nullptr;
  if (!t || !t->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) return nullptr;
  return static_cast<TRHomeReferenceProps *>(t);
}
}  // namespace

void TRMantaCtrl::OnActivate() {
  VKBrick *owner = GetOwner();
  TRHomeReferenceProps *home = HomeProps(owner);
  TRMantaCtrlProps *p = Props();
  if (!home) {
    GameTrace("TRMantaCtrl %d without a home: deactivated", (int)m_nID);
    Deactivate(1);
    return;
  }
  VKBrick *second = TRBrickOf(home->m_SecondHome);
  DolphCtrl *main = trZuvoAct;
  VKBrick *model = TRBrickOf(p->m_ModelID);
  // Runs before the base class's activation, so the model is looked up from the template. A manta
  // placed within 50 units of the second home (2500 is 50 squared) counts as having arrived.
  if (second && model && (TRWorldPos(model) - TRWorldPos(second)).GetLength2() < 2500.0f && main) {
    main->m_SongsFriends |= 0x40000000;
    TRStoreSongs(main);
  }
  TRLODAct::OnActivate();
  if (!m_Holding || !m_Model || !m_Sprite) return;
  // Unlike the ray, the manta has no part of its own to fall back on, so a model that does not
  // move switches the act off.
  VKMovingPart *mp = m_Model->IsDerivedFrom(VKMovingModel::Factory()->m_nType) ? m_Model->GetMovingPart() : nullptr;
  if (!mp) {
    Deactivate(1);
    return;
  }
  m_Model->SetMessageHandler(TRMantaSonared);
  mp->MovingInit(m_Model, m_Model, VKVect{}, VKVect{}, VKMM_MOVING);
  mp->SetMMFlag(VKMM_NOROT);
  if (owner->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) static_cast<TRHomeReference *>(owner)->m_Act = this;
  m_IsResid = owner->IsOnFlag(VKF_RESIDENT) ? 1 : 0;
  if (m_Morph) m_Morph->m_Speed = (float)m_Morph->m_Speed * (0.5f + TRRandFrac());
  const float s = p->m_Scale;
  m_Model->mtx.m_Value.Scale(s, s, s);
  m_Sprite->m_Scale = s * SpriteTemplateScale(m_Sprite);
  m_Model->InvalidatePos(0);
  m_Sprite->InvalidatePos(0);
  m_UpDown = 0;
  m_SecHome = 0;
  // Once the arrival has been stored, the manta starts at the second home.
  if (second && main && (main->m_SongsFriends & 0x40000000)) {
    TRSetLocalPos(owner, TRLocalPos(second));
    owner->InvalidatePos(0);
    owner->SetOldMatrix(nullptr);
    m_SecHome = 1;
  }
  // m_Posw is the home, m_Posi the current position and m_Posf the target as an offset from the
  // home. All start level, so the first Execute counts as an arrival and picks a target.
  m_Posw = m_Posi = TRLocalPos(owner);
  m_Posf = VKVect{};
  m_CrtAng = 0;
  m_ActTime = vkActFrameTime;
  // Degrees per second become angle units per frame: 90 degrees per second at 30 frames is 3
  // degrees, or 35791395 units.
  m_AngSpeed = TRTruncAngle((float)p->m_RotSpeed * m_ActTime * 11930465.0f);
  m_AngSpeedAdd = 0;
  m_SpeedAdd = 0;
  VKBox &box = home->m_HomeBox.m_Value;
  // Each side is drawn in by a fifth of the width, which keeps targets off the edges: -10 to 10
  // becomes -6 to 6.
  const float wx = 0.2f * (box.maxx - box.minx), wy = 0.2f * (box.maxy - box.miny), wz = 0.2f * (box.maxz - box.minz);
  box.minx += wx, box.maxx -= wx, box.miny += wy, box.maxy -= wy, box.minz += wz, box.maxz -= wz;
  m_HomeBox = box;
  if (m_Morph) m_Morph->Activate(1);
  m_Die = TRBrickOf(m_DieID);
  if (m_Die) m_Die->Remove();
  m_AutoCount = 0;
  // -1 stands for practically without end.
  if (p->m_LifeTime == -1) p->m_LifeTime = 100000;
  m_IsColli = 0;
}

void TRMantaCtrl::Release() {
  VKBrick *owner = GetOwner();
  TRGiveBackBrick(m_Die, owner);
  Forget<TRHomeReference>(owner, &TRHomeReferenceFactoryInstance, this);
}

void TRMantaCtrl::OnDeactivate() {
  TRLODAct::OnDeactivate();
  Release();
}

TRMantaCtrl::~TRMantaCtrl() { Release(); }

// Sets the extra turn and speed instead of adding to them, so a second boost starts over. Execute
// takes both away bit by bit: with m_SpeedTime at 20, a twentieth goes each frame.
void TRMantaCtrl::Boost() {
  TRMantaCtrlProps *p = Props();
  m_AngSpeedAdd = TRTruncAngle((float)(int32_t)m_AngSpeed * (float)p->m_AngSpeedFactor);
  m_SpeedAdd = (float)p->m_SpeedFactor * m_Speed;
}

void TRMantaCtrl::Execute() {
  VKBrick *owner = GetOwner();
  TRHomeReferenceProps *home = HomeProps(owner);
  if (!owner || !home || !m_Model || !m_Sprite || !m_Holding) return;
  TRMantaCtrlProps *p = Props();
  VKMovingPart *mp = m_Model->GetMovingPart();
  if (!mp) return;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;

  if (m_AutoCount > 0) {
    // The count starts odd and drops by 2, so it passes 1 and ends at -1, which means the time is
    // up.
    m_AutoCount -= 2;
    if (m_AutoCount < 0) m_AutoCount = -1;
  }
  if (m_AutoCount == -1 && cam) {
    VKBox box;
    m_Model->GetBoundingBox(box);
    if (cam->Clip(box, vkpGame->mtxView) != 0) {
      // Residency is given up only after the camera's clip test reports a nonzero result for the
      // model's box, and not for an owner that was resident from the start.
      if (m_IsResid == 1) TRResidentOwner(owner, false);
      m_AutoCount = 0;
    }
  }

  VKBrick *second = TRBrickOf(home->m_SecondHome);
  if (second && m_SecHome == 0 && (TRWorldPos(m_Model) - TRWorldPos(second)).GetLength2() < 2500.0f) {
    m_Posw = TRLocalPos(second);
    // The model's world position must be read before the owner moves. Rewritten relative to the
    // new home, it leaves the manta where it is while the owner jumps.
    TRSetLocalPos(m_Model, TRWorldPos(m_Model) - m_Posw);
    TRSetLocalPos(owner, m_Posw);
    owner->InvalidatePos(0);
    m_Model->InvalidatePos(0);
    m_Model->SetOldMatrix(nullptr);
    // Makes the current position the target, so the arrival test below picks a new one around the
    // new home.
    m_Posf = m_Posi - m_Posw;
    m_SecHome = 1;
    if (DolphCtrl *main = trZuvoAct) {
      // Stored with the player's songs, so a later activation begins at the second home.
      main->m_SongsFriends |= 0x40000000;
      TRStoreSongs(main);
    }
  }

  VKBrick *shown = m_LODStatus == 1 ? static_cast<VKBrick *>(m_Model) : m_Sprite;
  const float camd = CameraDist2Of(shown, owner);
  if (m_LODStatus == 1)
    if (VKBrick *marker = TRBrickOf(home->m_MapActor)) {
      TRSetLocalPos(marker, TRWorldPos(m_Model));
      marker->InvalidatePos(0);
    }
  if (!SetRender(camd, p)) return;
  if (m_LODStatus == 1) {
    m_Model->InvalidatePos(0);
    const VKVect a = TRWorldPos(m_Model);
    // With no ground within 1000 units below, the manta does not move in this frame.
    if (!vkpGame || !vkpGame->CheckLineAttacking(a, a - VKVect{0, 1000, 0, 0}, 1, nullptr, VKCOLI_SEARCH, 12)) return;
  }
  if (camd < m_LodFarp2 && m_LODStatus != 1)
    SwapSpr(1, p, m_Model, m_Sprite, &m_LODStatus);
  else if (!(camd < m_LodFarp2) && m_LODStatus != 0)
    SwapSpr(0, p, m_Model, m_Sprite, &m_LODStatus);

  VKVect t = m_Posw + m_Posf - m_Posi;
  if (t.GetLength2() <= (float)p->m_Speed) {
    if (m_IsResid == 1 && m_HomeBox.Inside(TRWorldPos(owner))) TRResidentOwner(owner, false);
    const float hx = 0.5f * (m_HomeBox.maxx - m_HomeBox.minx), hz = 0.5f * (m_HomeBox.maxz - m_HomeBox.minz);
    const float r1 = TRRandFrac(), r2 = TRRandFrac();
    // Targets alternate between the upper and lower halves of the box in x and z, so each leg
    // leads across the middle. For x from -6 to 6, the first lies between 0 and 6 and the next
    // between -6 and 0.
    if (m_UpDown == 1) {
      m_Posf.x = m_HomeBox.minx + hx - hx * r1;
      m_Posf.z = m_HomeBox.minz + hz - hz * r2;
    } else {
      m_Posf.x = m_HomeBox.minx + hx + hx * r1;
      m_Posf.z = m_HomeBox.minz + hz + hz * r2;
    }
    m_UpDown = m_UpDown == 1 ? 0 : 1;
    // Drawn anew for each leg. With m_SpeedRange at 0.2 the factor lies between 0.8 and 1.2; the
    // result is a distance per frame.
    m_Speed = (1.0f + (float)p->m_SpeedRange * (2.0f * TRRandFrac() - 1.0f)) * (float)p->m_Speed * vkActFrameTime;
    t = m_Posw + m_Posf - m_Posi;
  }

  // The signed 32-bit difference takes the shorter way round, and the 64-bit copy lets the limit
  // be negated without overflow.
  int64_t turn = (int32_t)(TRTruncAngle(atan2f(t.z, t.x) * kAngleUnits) - m_CrtAng);
  int64_t lim = (int32_t)(m_AngSpeed + m_AngSpeedAdd);
  if (lim < 0) lim = 0;
  if (turn > lim) turn = lim;
  if (turn < -lim) turn = -lim;
  if ((int32_t)m_AngSpeedAdd > 0) {
    if ((float)p->m_AngSpeedTime > 0)
      m_AngSpeedAdd -= TRTruncAngle((float)(int32_t)m_AngSpeed * (float)p->m_AngSpeedFactor / (float)p->m_AngSpeedTime);
  } else {
    m_AngSpeedAdd = 0;
  }
  m_CrtAng += (ANGLE)turn;

  mp->StepInit();
  const float speed = m_Speed + m_SpeedAdd;
  // The height closes a tenth of its gap to the home each frame, easing in without a jump.
  VKVect v{speed * TRAngleCos(m_CrtAng), (TRWorldPos(owner).y - TRWorldPos(m_Model).y) * 0.1f,
           speed * TRAngleSin(m_CrtAng), 0};
  if (VKBrick *zone = TRBrickOf(m_YSector)) {
    VKBox zb;
    zone->GetBoundingBox(zb);
    const VKVect mw = TRWorldPos(m_Model);
    // Inside the zone its height overrides the home's: 0.05 per frame towards it, with a band of
    // 0.05 on either side where the usual height rule holds.
    if (zb.Inside(mw)) {
      const float zy = TRWorldPos(zone).y;
      if (mw.y - zy > 0.05f)
        v.y = -0.05f;
      else if (zy - mw.y > 0.05f)
        v.y = 0.05f;
    }
  }
  if (m_SpeedAdd > 0) {
    if ((float)p->m_SpeedTime > 0) m_SpeedAdd -= m_Speed * (float)p->m_SpeedFactor / (float)p->m_SpeedTime;
  } else {
    m_SpeedAdd = 0;
  }
  // 0 is free flight, -1 a contact just reported, 1 a contact the moving part has solved. After a
  // solved contact the manta stands for two frames, and the second drops the old target.
  if (m_IsColli == 0) {
    // m_Posi takes the step per frame before v is turned into a speed per second.
    m_Posi += v;
    v = v * vkActFrameRate;
  } else {
    if (m_IsColli == 1) m_Posf = m_Posi - m_Posw;
    v = VKVect{};
  }
  if (m_IsColli > 0) m_IsColli--;

  VKMatrix &m = m_Model->mtx.m_Value;
  if (m_LODStatus == 1) {
    ROT_Y(&m, m_CrtAng);
    m.Scale((float)p->m_Scale);
    m_Model->InvalidatePos(0);
    mp->SetSpeed(v);
    mp->Step();
    // The step just made shows whether the contact was solved; if it was not, flight resumes in
    // the next frame.
    if (m_IsColli < 0) m_IsColli = mp->IsOnMMFlag(VKMM_SOLVED) ? 1 : 0;
  } else {
    ROT_Y(&m, m_CrtAng);
    // m_Posi advances in sprite form too, so the manta keeps to its course at a distance, unlike
    // the ray.
    TRSetLocalPos(m_Sprite, m_Posi - m_Posw);
    m_Sprite->InvalidatePos(0);
    if (m_IsColli < 0) m_IsColli = 0;
  }
}

void TRMantaCtrl::Die(TRMantaCtrlProps *props, int onPlayer) {
  if (m_Die && m_Model) {
    m_Die->Activate();
    PlaceDeath(m_Die, m_Model, onPlayer != 0);
    // Cleared before Deactivate, since Release would otherwise give the placed model back to the
    // owner.
    m_Die = nullptr;
  }
  m_DieID = 0;
  TRPlaySound(props ? (int32_t)props->m_DieSnd : 0, 0);
  // Death is marked by the cleared active flags, which the collision and sonar handlers test, and
  // not by a negative m_DieID as for the ray.
  if (VKBrick *owner = GetOwner()) owner->ClrFlag(VKF_ACTIVE);
  Deactivate(1);
}

void TRMantaCtrl::OnAutoCollision(VKColiInfo *info, int side) {
  if (!info || !m_Model || !IsOnFlag(VKF_ACTIVE)) return;
  TRMantaCtrlProps *p = Props();
  const int32_t group = info->common_group;
  if (group & 0x80000) {
    // Only a free manta enters the contact state; one still working through a contact keeps its
    // count.
    if (m_IsColli == 0) m_IsColli = -1;
    p->m_Health = (float)p->m_Health - (float)p->m_Damaged;
    if ((float)p->m_Health <= 0) {
      Die(p, 1);
      return;
    }
    // Drops the target, so the next Execute chooses another way.
    m_Posf = m_Posi - m_Posw;
  }
  if (group & 0x200)
    if (VKMovingPart *mp = m_Model->GetMovingPart()) mp->OnCollision(info, side);
}

int32_t TRMantaSonared(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  // The struck brick and the pulse's travel axis.
  args = TRPayload(brick, code, args, (int32_t)TRSONR_MATRIX + TRMATRIX_Z + 3);
  TRMantaCtrl *act = ControllerOf<TRHomeReference, TRMantaCtrl>(args, &TRHomeReferenceFactoryInstance,
                                                                TRMantaCtrlFactoryInstance.m_nType);
  if (!act || !act->IsOnFlag(VKF_ACTIVE) || !act->m_Model) return 0;
  TRMantaCtrlProps *p = act->Props();
  VKVect dir{args[12], args[13], args[14], 0};
  DolphCtrl *main = trZuvoAct;
  if (main && main->m_PowerSonar != 0) {
    p->m_Health = (float)p->m_Health - (float)p->m_Damaged;
    if ((float)p->m_Health <= 0) {
      act->Die(p, 1);
      return 0;
    }
    act->m_Posf = act->m_Posi - act->m_Posw;
    act->Boost();
    dir.Normalize();
    const VKVect push = dir * 0.5f;
    // The position and the model's matrix get the same push of half a unit along the pulse, or the
    // two would drift apart.
    act->m_Posi += push;
    act->m_Model->mtx.m_Value.TransR(push);
    act->m_Model->InvalidatePos(0);
    return 0;
  }
  DolphCtrl *pl = trZuvoAct;
  if (pl && (pl->m_SongsFriends & 0x10)) {
    if (pl->prop) TRPlayStaticSound(pl->prop->m_idsRaySong, 0, 1000);
    dir.Normalize();
    // The song sends the manta 20 units along the pulse, so the player steers it by aim. It is
    // made resident for the journey.
    act->m_Posf = act->m_Posi + dir * 20.0f - act->m_Posw;
    TRResidentOwner(act->GetOwner(), true);
    // Execute takes off 2 per frame, so a life time of 30 gives 1801 and lasts 901 frames, about
    // 30 seconds at 30 frames.
    act->m_AutoCount = (int32_t)p->m_LifeTime * 60 + 1;
    act->Boost();
  } else {
    // Without the song the manta only drops its target and hurries off to a new random one.
    act->m_Posf = act->m_Posi - act->m_Posw;
    act->Boost();
  }
  return 0;
}
