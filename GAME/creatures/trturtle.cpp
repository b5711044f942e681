// Sea turtles and their chains.
#include "GAME/creatures/trturtle.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelscript.h"
#include "GAME/player/ctrl.h"
#include "GAME/player/player.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkskel.h"
#include "VK/vktypes.h"

// Moves sea turtles around their home bricks and links them into chains behind the player or a
// larger turtle. Execute reads the position, picks model or sprite by camera distance, handles a
// pending sonar hit, runs the m_Status state and writes the position back. The sonar handler just
// sets m_Sonar, while collisions change the state directly. m_Posi is the current position, m_Posw
// the home base and m_Posf the target as an offset from that base. Chains are held as object ids
// in both directions, so links must be changed in pairs and looked up through Of.
TRHomeReferenceFactory TRHomeReferenceFactoryInstance("TRHomeReference", &VKReferenceFactoryInstance);
TRTurtleCtrlFactory TRTurtleCtrlFactoryInstance("TRTurtleCtrl", VKBrick::Factory, &TRLODActFactoryInstance);

VK_REGISTER_TEMPLATE_FIELDS(TRHomeReference, TR_HOMEREFERENCE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRTurtleCtrl, TR_TURTLECTRL_FIELDS)
VK_PROP(TRTurtleCtrl, VKPropInt, m_IsSmall)
VK_PROP_TEMPLATE(TRTurtleCtrl, VKPropInt, m_LifeTime)

VKBrickFactory *TRHomeReference::GetBrickFactory() { return &TRHomeReferenceFactoryInstance; }
VKBrickFactory *TRHomeReference::Factory() { return &TRHomeReferenceFactoryInstance; }
VKActFactory *TRTurtleCtrl::GetActFactory() { return &TRTurtleCtrlFactoryInstance; }
VKActFactory *TRTurtleCtrl::Factory() { return &TRTurtleCtrlFactoryInstance; }

TRHomeReferenceProps::TRHomeReferenceProps() {
  TR_HOMEREFERENCE_FIELDS(VK_FIELD_DEFAULT)
}

TRTurtleCtrlProps::TRTurtleCtrlProps() {
  TR_TURTLECTRL_FIELDS(VK_FIELD_DEFAULT)
  m_IsSmall = 0;
  // BeginFollow turns this into 30 * 60 + 1 = 1801, which Execute lowers by 2 a frame.
  m_LifeTime = 30;
}

TRTurtleCtrl::TRTurtleCtrl() {
  m_OnSonarHit = 0;
  m_IsSmall = 0;
}

namespace {

// A full turn is 2^32 angle units, so angle words wrap by plain integer overflow and 0x40000000 is
// a quarter turn.
constexpr float kAngleToRad = VK_2PI / 4294967296.0f;
constexpr float kRadToAngle = 4294967296.0f / VK_2PI;
constexpr int32_t kChainLimit = 256;  // longest chain a walk follows

// A float count of angle units, truncated and wrapped into an angle word.
ANGLE UnitsToANGLE(float units) {
  // Converting a NaN or a float outside the int64 range is undefined in C++, so these give 0.
  // Going through 64 bits lets larger counts wrap: 1.25 turns become a quarter turn.
  if (std::isnan(units) || !(units > -9.2233720e18f && units < 9.2233720e18f)) return 0;
  return (ANGLE)(uint64_t)(int64_t)units;
}
// The signed cast gives the range from -pi to pi: 0xC0000000 becomes minus a quarter turn.
float AngleRad(ANGLE a) { return (float)(int32_t)a * kAngleToRad; }

// Reads the brick's own matrix, not the world one. w is cleared so that it cannot leak into sums
// and lengths.
VKVect Trans(const VKBrick *b) {
  VKVect t = b->mtx.m_Value.t;
  t.w = 0.0f;
  return t;
}

void SetTrans(VKBrick *b, const VKVect &t) {
  b->mtx.m_Value.t.x = t.x;
  b->mtx.m_Value.t.y = t.y;
  b->mtx.m_Value.t.z = t.z;
}

// The world position of a chain leader: the player brick itself, or the
// shown brick of a turtle controller.
bool LeaderPos(VKBase *leader, VKVect &pos) {
  if (!leader) return false;
  if (leader->GetMainType() == VK_MAINTYPE_BRICK) {
    pos = static_cast<VKBrick *>(leader)->GetAbsMatrix().t;
    return true;
  }
  if (!leader->IsDerivedFrom(TRTurtleCtrlFactoryInstance.m_nType)) return false;
  auto *c = static_cast<TRTurtleCtrl *>(leader);
  VKBrick *shown = c->m_LODStatus == 1 ? static_cast<VKBrick *>(c->m_Model) : c->m_Sprite;
  if (!shown) return false;
  pos = shown->GetAbsMatrix().t;
  return true;
}

}  // namespace

// Gives null for id 0, for an object that is gone and for one of another type. Chain code depends
// on this, since a stored id can outlive its turtle.
TRTurtleCtrl *TRTurtleCtrl::Of(int32_t id) {
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (!o || o->GetMainType() != VK_MAINTYPE_ACT || !o->IsDerivedFrom(TRTurtleCtrlFactoryInstance.m_nType))
    return nullptr;
  return static_cast<TRTurtleCtrl *>(o);
}

TRTurtleCtrlProps *TRTurtleCtrl::Props() { return &TRTemplateRef<TRTurtleCtrlProps>(this, TRTurtleCtrlFactoryInstance); }

VKSkeletonAnim *TRTurtleCtrl::Anim() const {
  return VKHandleGetAs<VKSkeletonAnim>(m_Anim, VKSkeletonAnimFactoryInstance.m_nType);
}

// Gives the model's moving part if it has one and otherwise the act's own, so callers get a usable
// part in both cases.
VKMovingPart *TRTurtleCtrl::Part() {
  VKMovingPart *p = m_Model ? m_Model->GetMovingPart() : nullptr;
  return p ? p : &m_OwnPart;
}

float TRTurtleCtrl::HomeHeight() const { return TemplateHome().y; }

// Takes the place from the home's props, not from where the brick is now, and falls back to m_Posw
// without a parent or props.
VKVect TRTurtleCtrl::TemplateHome() const {
  VKBrickProps *t = m_Parent ? m_Parent->GetProps() : nullptr;
  if (!t) return m_Posw;
  VKVect h = t->mtx.m_Value.t;
  h.w = 0.0f;
  return h;
}

// Returns -1 for codes it does not handle. A hit is just noted in m_Sonar; Execute acts on it
// later, after its distance and model checks.
int32_t TRTurtleSonared(VKBrick *brick, int32_t code, float *args) {
  if (code != TRMSG_SONR) return -1;
  // Without arguments (or with a block too short to name it) the struck
  // brick is the one holding the handler.
  args = TRPayload(brick, code, args, TRSONR_TARGET + 1);
  VKBrick *struck = args ? static_cast<VKBrick *>(VKArgGetObj(args[TRSONR_TARGET], VKBrick::Factory()->m_nType))
                         : brick;
  // The way from the struck brick to its turtle goes through the parent, which must be a home
  // reference, and that home's m_Act.
  VKBrick *home = struck ? struck->GetParent() : nullptr;
  if (!home || !home->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) return 0;
  VKAct *a = static_cast<TRHomeReference *>(home)->m_Act;
  if (a && a->IsDerivedFrom(TRTurtleCtrlFactoryInstance.m_nType)) static_cast<TRTurtleCtrl *>(a)->m_Sonar = 1;
  return 0;
}

// A negative speed plays the range backwards, so the caller passes the last frame as the start, as
// in 31 to 57 from 57. Execute reads m_nLoopsToGo at 0 as finished and m_nFirst at 0 as the
// swimming range.
void TRTurtleCtrl::SetSkelAnim(int first, int last, int loops, float speed, int start) {
  VKSkeletonAnim *a = Anim();
  if (!a) return;
  a->m_nFirst = first;
  a->m_nLast = last;
  a->m_nLoop = loops;
  a->m_nLoopsToGo = loops;
  a->m_rSpeed = speed;
  a->m_rTime = (float)start;
}

// Checks the home, lets the base set up model and sprite, then resets all motion, animation and
// chain state. The turtle begins in RISING.
void TRTurtleCtrl::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrickProps *ot = owner ? owner->GetProps() : nullptr;
  if (!owner || !owner->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType) || !ot ||
      !ot->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) {
    GameTrace("TRTurtleCtrl %d without a home: deactivated", (int)m_nID);
    Deactivate(0);
    return;
  }
  TRLODAct::OnActivate();
  if (!m_Model || !m_Sprite) return;  // the base has deactivated the act
  TRTurtleCtrlProps *p = Props();
  VKMovingPart *part = Part();
  part->MovingInit(m_Model, m_Model, VKVect{}, VKVect{}, VKMM_MOVING);
  part->SetMMFlag(VKMM_NOROT);
  m_Model->SetMessageHandler(TRTurtleSonared);
  // The sonar handler and SeekPapa find the turtle through this pointer, so OnDeactivate and the
  // destructor clear it again.
  static_cast<TRHomeReference *>(owner)->m_Act = this;
  // Marks that there is something to undo; OnDeactivate and the destructor clear it after DelChain
  // so that the work is done once.
  m_InChain = 1;

  float scale = p->m_Scale;
  m_Model->mtx.m_Value.Scale(scale);
  VKBrickProps *st = m_Sprite->GetProps();
  float spriteScale = st && st->IsDerivedFrom(VK3dSprite::Factory()->m_nType)
                          ? (float)static_cast<VK3dSpriteProps *>(st)->m_Scale
                          : 1.0f;
  m_Sprite->m_Scale = scale * spriteScale;
  m_Model->InvalidatePos(0);
  m_Sprite->InvalidatePos(0);

  m_UpDown = 0;
  m_Range = p->m_Range;
  m_Range2 = m_Range * m_Range;
  m_Posw = m_Posi = Trans(owner);
  // A zero offset puts the target where the turtle already is, so the first pass of Execute draws
  // a real one.
  m_Posf = VKVect{};
  m_SumAng = 0.0f;
  m_CrtAng = 0;
  // Degrees per second become angle units per frame: 90 at 60 frames a second is 1.5 degrees,
  // about 17.9 million units.
  m_AngSpeed = UnitsToANGLE((float)p->m_RotSpeed * vkActFrameTime * (4294967296.0f / 360.0f));
  m_AngSpeedAdd = 0;
  m_SpeedAdd = 0.0f;
  TRSetState(this, m_Status, RISING, "m_Status");
  m_Anglim = 0;

  VKAct *first = m_Model->GetFirstAct();
  m_Anim = first && first->IsDerivedFrom(VKSkeletonAnimFactoryInstance.m_nType) ? VKHandleOf(first) : 0;
  if (VKSkeletonAnim *a = Anim()) {
    // An animation due to start in this frame starts now, so that its own
    // start does not overwrite the come-out range set here.
    if (a->IsOnFlag(VKF_ACTIVE)) a->Activate(0);
    // Saved before SetSkelAnim overwrites the speed; later ranges are played at multiples of this
    // value.
    m_rSpeed = a->m_rSpeed;
    SetSkelAnim(31, 57, 1, -0.5f * m_rSpeed, 57);
    m_AniSpeed = a->m_rSpeed;
  }
  m_Attacker = m_Sonar = m_Death = m_ChainNextID = m_ChainPrevID = 0;

  VKBox &hb = static_cast<TRHomeReferenceProps *>(ot)->m_HomeBox.m_Value;
  // The lengths are taken before an edge moves, so both ends lose a fifth of the same length: 0 to
  // 10 becomes 2 to 8.
  float ex = hb.maxx - hb.minx, ey = hb.maxy - hb.miny, ez = hb.maxz - hb.minz;
  hb.minx += 0.2f * ex, hb.maxx -= 0.2f * ex;
  hb.miny += 0.2f * ey, hb.maxy -= 0.2f * ey;
  hb.minz += 0.2f * ez, hb.maxz -= 0.2f * ez;
  m_HomeBox = hb;

  m_OldSpeed = VKVect{};
  m_OldPos = VKVect{};
  m_AutoCount = m_AtGround = m_Beg = 0;
  m_LegTime = vkActFrameTime;
  // Distance per frame, since m_LegTime is one frame. A m_SpeedRange of 0.2 spreads the speed
  // between 0.8 and 1.2 times m_Speed of the props.
  m_Speed = (1.0f + p->m_SpeedRange * (2.0f * TRRandFrac() - 1.0f)) * p->m_Speed * m_LegTime;
}

void TRTurtleCtrl::OnDeactivate() {
  if (m_InChain) {
    DelChain();
    m_InChain = 0;
    if (m_Parent && m_Parent->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType) &&
        static_cast<TRHomeReference *>(m_Parent)->m_Act == this)
      static_cast<TRHomeReference *>(m_Parent)->m_Act = nullptr;
  }
  TRLODAct::OnDeactivate();
}

// Covers an act destroyed without being deactivated. The home's pointer is cleared just when it
// still names this turtle.
TRTurtleCtrl::~TRTurtleCtrl() {
  if (m_InChain) {
    DelChain();
    m_InChain = 0;
  }
  VKBrick *owner = GetOwner();
  if (owner && owner->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType) &&
      static_cast<TRHomeReference *>(owner)->m_Act == this)
    static_cast<TRHomeReference *>(owner)->m_Act = nullptr;
}

// Leaves the chain, which also frees the turtles behind, and rushes the running animation to its
// end so that the SHELL state can play the next range. It zeroes m_Attacker, so a caller that
// knows the attacker has to store it afterwards.
void TRTurtleCtrl::Scared() {
  DelChain();
  m_Attacker = 0;
  if (VKSkeletonAnim *a = Anim()) {
    a->m_nLoopsToGo = 1;
    a->m_rSpeed = 10.0f * m_rSpeed;
  }
  TRSetState(this, m_Status, SHELL, "m_Status");
  m_Beg = 3;
}

// Works only from SHELL with m_AtGround not 0. The target is set to the present position, so a new
// one is drawn at once, and the range 31 to 57 is played backwards.
void TRTurtleCtrl::Restart() {
  if (m_Status != SHELL || m_AtGround == 0) return;
  m_Posw = TemplateHome();
  m_Posf = m_Posi - m_Posw;
  if (Anim()) SetSkelAnim(31, 57, 1, -0.5f * m_rSpeed, 57);
  TRSetState(this, m_Status, RISING, "m_Status");
  m_Attacker = 0;
  m_AtGround = 0;
}

// Starts with no speed and with both heading values at the present angle, so the turtle does not
// jerk round when it joins.
void TRTurtleCtrl::BeginFollow() {
  v = VKVect{};
  ax = tax = 0;
  ay = tay = m_CrtAng;
  if (m_Parent) {
    m_Parent->SetFlag(VKF_RESIDENT);
    m_Parent->ClrFlag(VKF_AUTOMATIC);
  }
  // The added 1 keeps the count odd. In steps of 2 it then goes from 1 to -1, which Execute waits
  // for, and cannot stop at 0, which means no count is running.
  m_AutoCount = (int32_t)((int64_t)Props()->m_LifeTime * 60 + 1);
  TRSetState(this, m_Status, FOLLOW, "m_Status");
  m_Anglim = 0;
}

// The flag is cleared first, so a hit is used up even without a player. Power sonar hurts; other
// sonar needs song bit 0x40 and wakes a turtle in SHELL or asks it to join the player's chain.
void TRTurtleCtrl::Sonared() {
  m_Sonar = 0;
  DolphCtrl *player = TRPlayerMainAct();
  if (!player) return;
  TRTurtleCtrlProps *p = Props();
  if (player->m_PowerSonar) {
    if (m_Status == SHELL) return;
    p->m_Health = p->m_Health - p->m_Damaged;
    if (p->m_Health <= 0.0f) {
      // Stops the timed restart in Execute, which runs down only while m_Death is 0.
      m_Death = 1;
      Scared();
    } else {
      m_Posf = m_Posi - m_Posw;
      // A hurt turtle bolts: a new target is drawn and the turn limit rises to three times
      // m_AngSpeed. Execute takes half of m_AngSpeed off the extra per frame.
      m_AngSpeedAdd = m_AngSpeed * 2u;
      m_SpeedAdd = 5.0f * m_Speed;
    }
    return;
  }
  if (!(player->m_SongsFriends & 0x40) || m_Status == FOLLOW) return;
  if (player->prop) TRPlayStaticSound(player->prop->m_idsTurtleSong, 0, 1000);
  if (m_Status == SHELL) {
    Restart();
  } else if (AddToChain()) {
    BeginFollow();
  }
}

// Solves v' = g - k * v exactly over one frame, so a long frame cannot overshoot. Density 1
// floats, more sinks, less rises: at density 2, g is -4.905 and k is 5, so the fall settles at
// 0.981 units a second.
void TRTurtleCtrl::Inertia() {
  VKPhysicDefProps *def = m_Model ? m_Model->GetPhysicDef() : nullptr;
  float d = def ? (float)def->m_Density : 1.0f;
  if (!(d > 0.0f)) return;  // no density, no step
  float g = 9.81f * (1.0f / d - 1.0f);
  float k = 10.0f / d;
  float e = expf(-k * vkActFrameTime);
  VKMovingPart *part = Part();
  part->StepInit();
  m_OldSpeed = part->m_ModelSpeed;
  VKVect s = part->m_ModelSpeed;
  s.x *= e;
  s.z *= e;
  s.y = (g - (g - k * s.y) * e) / k;
  part->m_ModelSpeed = s;
  part->m_ModelSpin = part->m_ModelSpin * e;
  part->Step();
  m_Posi = Trans(m_Model) + m_Posw;
}

void TRTurtleCtrl::Execute() {
  VKBrick *owner = m_Parent;
  if (!owner || !m_Model || !m_Sprite) return;
  TRTurtleCtrlProps *p = Props();

  // Residence after joining a chain, then waiting to leave the view.
  if (m_AutoCount > 0) {
    m_AutoCount -= 2;
    if (m_AutoCount < 0) m_AutoCount = -1;
  }
  if (m_AutoCount == -1 && vkpGame) {
    VKCamera *cam = vkpGame->GetActiveCamera();
    VKBox box{};
    m_Model->GetBoundingBox(box);
    if (cam && cam->Clip(box, vkpGame->mtxView) != 0) {
      owner->ClrFlag(VKF_RESIDENT);
      owner->SetFlag(VKF_AUTOMATIC);
      m_AutoCount = 0;
    }
  }

  // While the model is shown its matrix holds the true position, since the moving part steps it;
  // with the sprite, m_Posi is carried over from the last frame.
  if (m_LODStatus == 1) {
    m_OldPos = Trans(m_Model);
    m_Posi = m_OldPos + m_Posw;
  }

  VKBrick *shown = m_LODStatus == 1 ? static_cast<VKBrick *>(m_Model) : m_Sprite;
  VKCamera *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  float d = 0.0f;
  if (cam) d = (Trans(shown) + Trans(owner) - cam->GetAbsMatrix().t).GetLength2();
  // Skips the rest of the frame, movement included. A sonar hit stays noted in m_Sonar until the
  // update gets past this point.
  if (!SetRender(d, p)) return;
  if (d < m_LodFarp2) {
    if (m_LODStatus != 1) SwapSpr(1, p, m_Model, m_Sprite, &m_LODStatus);
  } else if (m_LODStatus != 0) {
    SwapSpr(0, p, m_Model, m_Sprite, &m_LODStatus);
  }

  if (m_Sonar) Sonared();

  // Kept to turn this frame's move into a speed for the moving part below.
  VKVect start = m_Posi;
  bool physics = false;
  // DelChain on another turtle clears this link without touching the state, so a freed follower
  // notices it here and wanders on from where it is.
  if (m_Status == FOLLOW && m_ChainPrevID == 0) {
    m_Posf = m_Posi - m_Posw;
    TRSetState(this, m_Status, WANDER, "m_Status");
  }

  switch (m_Status) {
    case WANDER:
    case RISING: {
      VKVect t = m_Posw + m_Posf - m_Posi;
      // The limit on the summed turning ends a leg when the turtle keeps circling a target that it
      // cannot reach.
      if (t.GetLength2() <= p->m_Speed || m_SumAng > VK_2PI_5) {
        m_SumAng = 0.0f;
        VKVect w = owner->GetAbsMatrix().t;
        if (w.x > m_HomeBox.minx && w.x < m_HomeBox.maxx && w.y > m_HomeBox.miny && w.y < m_HomeBox.maxy &&
            w.z > m_HomeBox.minz && w.z < m_HomeBox.maxz) {
          owner->ClrFlag(VKF_RESIDENT);
          owner->SetFlag(VKF_AUTOMATIC);
        }
        float hx = (m_HomeBox.maxx - m_HomeBox.minx) * 0.5f, hz = (m_HomeBox.maxz - m_HomeBox.minz) * 0.5f;
        float r1 = TRRandFrac();
        float r2 = TRRandFrac();
        // Targets alternate between the two halves of the box, so the turtle keeps crossing it.
        // For x from -10 to 10 and a draw of 0.3, the upper half gives 3 and the lower half -3.
        if (m_UpDown == 1) {
          m_Posf.x = m_HomeBox.minx + hx - hx * r1;
          m_Posf.z = m_HomeBox.minz + hz - hz * r2;
        } else {
          m_Posf.x = m_HomeBox.minx + hx + hx * r1;
          m_Posf.z = m_HomeBox.minz + hz + hz * r2;
        }
        m_UpDown ^= 1;
        m_Speed = (1.0f + p->m_SpeedRange * (2.0f * TRRandFrac() - 1.0f)) * p->m_Speed * m_LegTime;
        t = m_Posw + m_Posf - m_Posi;
      }
      // After a hit m_SpeedAdd is 5 times m_Speed and loses 2 per frame, so s runs 6, 4, 2, 0 and
      // then 1 times m_Speed.
      float s = m_Speed + m_SpeedAdd;
      if (m_SpeedAdd > 0.0f)
        m_SpeedAdd -= 2.0f * m_Speed;
      else
        m_SpeedAdd = 0.0f;
      // The signed difference picks the shorter way round: from 350 to 10 degrees it is +20, not
      // -340.
      int32_t turn = (int32_t)(RadToANGLE(atan2f(t.z, t.x)) - m_CrtAng);
      int64_t lim = (int32_t)(m_AngSpeed + m_AngSpeedAdd);
      if (turn > lim)
        turn = (int32_t)lim;
      else if (turn < -lim)
        turn = (int32_t)-lim;
      m_SumAng += fabsf(AngleRad((ANGLE)turn));
      if ((int32_t)m_AngSpeedAdd > 0) m_AngSpeedAdd = (ANGLE)((int64_t)(int32_t)m_AngSpeedAdd - (int32_t)m_AngSpeed / 2);
      VKSkeletonAnim *a = Anim();
      // While the range 31 to 57 still plays in RISING, the turtle neither turns nor moves;
      // without an animation it swims off at once.
      bool comingOut = m_Status == RISING && a && a->m_nLoopsToGo != 0 && a->m_nFirst != 0;
      if (!comingOut) {
        m_CrtAng += (ANGLE)turn;
        float sn = 0, cs = 0;
        VKSinCos(AngleRad(m_CrtAng), sn, cs);
        m_Posi.x += s * cs;
        m_Posi.z += s * sn;
        // Closes 0.5 percent of the height gap per frame: 10 units below home height, the first
        // step is 0.05.
        m_Posi.y += (HomeHeight() - m_Posi.y) * 0.005f;
      }
      if (m_Status == RISING) {
        if (a && a->m_nFirst != 0) {
          if (a->m_nLoopsToGo != 0) break;
          SetSkelAnim(0, 31, -1, m_rSpeed, 0);
        }
        if (HomeHeight() <= m_Posi.y) {
          m_Posi.y = HomeHeight();
          TRSetState(this, m_Status, WANDER, "m_Status");
        }
      }
      break;
    }
    case SHELL: {
      VKSkeletonAnim *a = Anim();
      // Waits for the hurried swimming range to end; the new range starts at 31, so this test does
      // not fire again.
      if (a && a->m_nLoopsToGo == 0 && a->m_nFirst == 0) SetSkelAnim(31, 57, 1, 10.0f * m_rSpeed, 31);
      if (m_LODStatus == 1) {
        // Within 10 units of the camera a floor is taken for granted; farther away a line of 100
        // units downwards looks for one.
        bool floor = d < 100.0f && m_AtGround == 0;
        if (!floor && vkpGame) {
          VKVect from = m_Model->GetAbsMatrix().t;
          VKVect to = from;
          to.y -= 100.0f;
          floor = vkpGame->CheckLineAttacking(from, to, 1, nullptr, VKCOLI_SEARCH, 12) != 0;
        }
        VKMovingPart *part = Part();
        // The five seconds begin once the turtle no longer sinks. m_Beg must have run out first,
        // because the speed can still be 0 right after the scare and would look like a landing.
        if (floor && m_AtGround == 0 && m_Beg == 0 && part->m_ModelSpeed.y >= 0.0f)
          m_AtGround = VKTruncToInt(vkActFrameRate * 5.0f);
        Inertia();
        physics = true;
        if (m_Beg != 0 && part->m_ModelSpeed.y <= 0.0f) m_Beg -= 1;
      }
      // The wait runs just while the attacker exists. Restart is called at 1 because it does
      // nothing when m_AtGround is 0.
      if (m_Death == 0 && m_Attacker && VKBase::GetObj(m_Attacker) && m_AtGround != 0) {
        m_AtGround -= 1;
        if (m_AtGround == 1) Restart();
      }
      break;
    }
    case FOLLOW: {
      VKBase *leader = m_ChainPrevID ? VKBase::GetObj(m_ChainPrevID) : nullptr;
      bool live = leader && (leader == trZuvo || TRTurtleCtrl::Of(m_ChainPrevID) == leader);
      if (live) {
        FollowStep(leader);
      } else {
        // The one in front is gone: the link is cleared and the turtle
        // wanders from here in its next frame.
        m_ChainPrevID = 0;
      }
      break;
    }
    default:
      break;
  }

  if (m_IsSmall != 0 && m_Status == WANDER) SeekPapa();

  // Inertia has already stepped the model, and a second step would move it twice.
  if (physics) return;
  if (m_LODStatus == 1) {
    VKMovingPart *part = Part();
    part->StepInit();
    VKVect sp = part->m_ModelSpeed;
    // A speed other than the one stored last frame means that something pushed the turtle, so the
    // old target is dropped and the next pass draws a new one.
    if (m_Status == WANDER && (sp.x != m_OldSpeed.x || sp.y != m_OldSpeed.y || sp.z != m_OldSpeed.z))
      m_Posf = m_Posi - m_Posw;
    VKVect ns = (m_Posi - start) * vkActFrameRate;
    ns.w = 0.0f;
    part->m_ModelSpeed = ns;
    m_OldSpeed = ns;
    // Rotation and scale are rebuilt from scratch each frame so that rounding cannot build up. The
    // translation is saved because MakeIdentity would wipe it.
    VKMatrix &m = m_Model->mtx.m_Value;
    VKVect keep = m.t;
    m.MakeIdentity();
    m.Scale((float)p->m_Scale);
    m.YRot(AngleRad(m_CrtAng - 0x40000000u));
    m.t = keep;
    m_Model->InvalidatePos(0);
    part->Step();
  } else {
    // The sprite hangs under the home brick, so the base is taken off again.
    SetTrans(m_Sprite, m_Posi - m_Posw);
    m_Sprite->InvalidatePos(0);
  }
}

// Bit 0x80000 scares the turtle whatever the speed. Bit 0x200 goes to the moving part and scares
// only when the player is fast enough, a squared speed of 0.08 or about 0.28. Neither scares it
// again while the stored attacker exists.
void TRTurtleCtrl::OnAutoCollision(VKColiInfo *ci, int side) {
  if (!ci) return;
  DolphCtrl *player = TRPlayerMainAct();
  VKBrick *other = ci->other ? ci->other->brick : nullptr;
  auto attackerId = [other]() -> int32_t {
    if (!other) return 0;
    if (other->GetID() != 0) return other->GetID();
    return other->GetParent() ? other->GetParent()->GetID() : 0;
  };
  bool attackerLives = m_Attacker && VKBase::GetObj(m_Attacker);
  if (ci->common_group & 0x80000) {
    if (player && player->m_nChargeCnt >= 5) player->m_nChargeCnt = 4;
    if (!attackerLives && m_Status != SHELL) {
      m_Posf = m_Posi - m_Posw;
      Scared();
      // Must follow Scared, which sets m_Attacker to 0.
      m_Attacker = attackerId();
      attackerLives = m_Attacker && VKBase::GetObj(m_Attacker);
    }
  }
  if (ci->common_group & 0x200) {
    Part()->OnCollision(ci, side);
    VKBrick *op = other ? other->GetParent() : nullptr;
    bool creature = op && op->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType);
    if (m_Status != RISING && !creature && !attackerLives && m_Status != SHELL && player &&
        player->m_v.GetLength2() >= 0.08f) {
      Scared();
      m_Attacker = attackerId();
    }
  }
}

// --- chains ---------------------------------------------------------------------------------

TRTurtleCtrl *TRTurtleCtrl::LastMember() {
  // A turtle without followers returns itself. The step limit also stops the walk on a ring that
  // does not lead back to this turtle.
  TRTurtleCtrl *last = this;
  for (int32_t n = 0; n < kChainLimit && last->m_ChainNextID; n++) {
    TRTurtleCtrl *next = Of(last->m_ChainNextID);
    if (!next || next == this) {
      last->m_ChainNextID = 0;  // a stale or circular link ends the chain
      break;
    }
    last = next;
  }
  return last;
}

// Cuts the link to the one in front on both sides and breaks up all that follows, up to the limit.
// In a chain A, B, C, a call on B clears A's next link and both links of B and C, while A stays
// with its leader.
void TRTurtleCtrl::DelChain() {
  if (m_ChainPrevID != 0) {
    // The player's head id is cleared just when it names this turtle, so a newer head is not lost.
    if (trZuvo && m_ChainPrevID == trZuvo->GetID()) {
      if (DolphCtrl *player = TRPlayerMainAct(); player && player->m_ChainHeadID == (int32_t)m_nID)
        player->m_ChainHeadID = 0;
    } else if (TRTurtleCtrl *prev = Of(m_ChainPrevID); prev && prev->m_ChainNextID == (int32_t)m_nID) {
      prev->m_ChainNextID = 0;
    }
    m_ChainPrevID = 0;
  }
  int32_t id = m_ChainNextID;
  m_ChainNextID = 0;
  for (int32_t n = 0; n < kChainLimit && id; n++) {
    TRTurtleCtrl *c = Of(id);
    if (!c || c == this) break;
    id = c->m_ChainNextID;
    c->m_ChainNextID = 0;
    c->m_ChainPrevID = 0;
  }
}

// Drops its own links and followers first, then joins behind the last member of the big turtle's
// chain.
void TRTurtleCtrl::AddToPapaChain(int papa) {
  DelChain();
  TRTurtleCtrl *big = Of(papa);
  if (!big || big == this) return;
  TRTurtleCtrl *last = big->LastMember();
  if (last == this) return;
  last->m_ChainNextID = (int32_t)m_nID;
  m_ChainPrevID = (int32_t)last->m_nID;
  m_ChainNextID = 0;
}

// Returns 0 without a player or when the turtle already swims behind the head, and 1 once it is
// linked. The caller starts to follow on 1.
int TRTurtleCtrl::AddToChain() {
  DolphCtrl *player = TRPlayerMainAct();
  if (!player) return 0;
  TRTurtleCtrl *head = Of(player->m_ChainHeadID);
  if (!head) player->m_ChainHeadID = 0;  // a stale head is no head
  if (head) {
    TRTurtleCtrl *c = head;
    for (int32_t n = 0; n < kChainLimit && c->m_ChainNextID && c->m_ChainNextID != (int32_t)m_nID; n++) {
      TRTurtleCtrl *next = Of(c->m_ChainNextID);
      if (!next) {
        c->m_ChainNextID = 0;
        break;
      }
      c = next;
    }
    if (c->m_ChainNextID == (int32_t)m_nID) return 0;
  }
  DelChain();
  // Read again because DelChain clears the head id when this turtle was the head.
  head = Of(player->m_ChainHeadID);
  bool becomeHead = true;
  // A large turtle breaks up the present chain and becomes its head. A small one lines up behind a
  // large head but replaces a small one.
  if (Props()->m_IsSmall == 0) {
    if (head) head->DelChain();
  } else if (head) {
    if (head->m_IsSmall != 0) {
      head->DelChain();
    } else {
      TRTurtleCtrl *last = head->LastMember();
      if (last != this) {
        last->m_ChainNextID = (int32_t)m_nID;
        m_ChainPrevID = (int32_t)last->m_nID;
        m_ChainNextID = 0;
        becomeHead = false;
      }
    }
  }
  if (becomeHead) {
    player->m_ChainHeadID = (int32_t)m_nID;
    m_ChainPrevID = trZuvo->GetID();
    m_ChainNextID = 0;
  }
  return 1;
}

// Steers to a spot 5 units short of the leader, turns at a limited rate and swims along its own
// heading. It changes m_Posi; Execute writes that to the model or sprite.
void TRTurtleCtrl::FollowStep(VKBase *leader) {
  VKVect target;
  if (trZuvo && leader == trZuvo) {
    DolphCtrl *player = TRPlayerMainAct();
    // A squared speed above 0.049, about 0.22, shakes the head off, and DelChain frees the turtles
    // behind it too.
    if (player && player->m_v.GetLength2() > 0.049f) {
      m_Posw = TemplateHome();
      m_Posf = m_Posi - m_Posw;
      DelChain();
      TRSetState(this, m_Status, WANDER, "m_Status");
      return;
    }
    target = trZuvo->GetAbsMatrix().t;
  } else if (!LeaderPos(leader, target)) {
    return;
  }
  VKVect dd = target - m_Posi;
  dd.w = 0.0f;
  VKVect n = dd;
  n.Normalize2();
  // What remains after the 5 units is the error: 8 units away gives 3, which is cut to a push of
  // 1, while 3 units away gives 2 in the other direction.
  VKVect e = dd - n * 5.0f;
  e.w = 0.0f;
  float len = e.GetLength();
  if (len > 1.0f) e.Normalize2();
  v += e * 0.1f;
  v.w = 0.0f;
  if (len > 0.2f) tay = RadToANGLE(atan2f(n.z, n.x));
  // Damps the speed near the spot: an error of 2 keeps 0.4 of it, and an error of 0 stops the
  // turtle.
  if (len < 5.0f) v *= 0.2f * len;
  float vl = v.GetLength();
  if (vl > 0.25f) {
    v *= 0.25f / vl;
    vl = v.GetLength();
  }
  int32_t dy = (int32_t)(tay - ay);
  // Beyond about 33 degrees of error the turn limit grows by about 0.55 degrees per frame up to
  // about 5.5, then shrinks again, so turns start and end softly.
  if (dy > 393216000 || dy < -393216000) {
    if (m_Anglim <= 65535999) m_Anglim += 6553600;
  } else if (m_Anglim > 6553600) {
    m_Anglim -= 6553600;
  }
  if (dy > m_Anglim)
    dy = m_Anglim;
  else if (dy < -m_Anglim)
    dy = -m_Anglim;
  ay += (ANGLE)dy;
  m_CrtAng = ay;
  float sn = 0, cs = 0;
  VKSinCos(AngleRad(m_CrtAng), sn, cs);
  // The horizontal step uses the length of v along the heading, not the direction of v, so the
  // turtle swims in curves; the height follows v.y directly.
  m_Posi.x += vl * cs;
  m_Posi.z += vl * sn;
  m_Posi.y += v.y;
  if (m_Speed != 0.0f && vl / m_Speed > 0.2f) {
    if (VKSkeletonAnim *a = Anim()) a->m_rSpeed = 2.0f * m_AniSpeed * vl / m_Speed;
  }
}

// Searches a cube with sides of m_Range around the turtle, so a range of 20 reaches 10 units each
// way. Joining needs a large turtle that is not in SHELL, and with several matches the last one
// found is the one followed.
void TRTurtleCtrl::SeekPapa() {
  if (!vkpGame || !vkpGame->GetRoot()) return;
  VKBrick *own = m_LODStatus == 1 ? static_cast<VKBrick *>(m_Model) : m_Sprite;
  float h = m_Range * 0.5f;
  VKBox box{};
  box.minx = m_Posi.x - h, box.maxx = m_Posi.x + h;
  box.miny = m_Posi.y - h, box.maxy = m_Posi.y + h;
  box.minz = m_Posi.z - h, box.maxz = m_Posi.z + h;
  VKBrick *found = vkpGame->GetRoot()->AttackPrimsWithin(box, 0x800, own, nullptr);
  int32_t n = 0;
  for (VKBrick *b = found; b && n < kChainLimit; b = b->GetChain(), n++) {
    VKBrick *parent = b->GetParent();
    if (parent && parent->IsDerivedFrom(TRHomeReferenceFactoryInstance.m_nType)) {
      VKAct *a = static_cast<TRHomeReference *>(parent)->m_Act;
      TRTurtleCtrl *other = a ? Of(a->GetID()) : nullptr;
      if (other == a && other && other != this && other->m_IsSmall == 0 && other->m_Status != SHELL)
        AddToPapaChain(other->GetID());
    }
    BeginFollow();
  }
}
