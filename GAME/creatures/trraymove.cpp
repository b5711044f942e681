// The ambient ray.
#include "GAME/creatures/trraymove.h"

#include <cmath>

#include "GAME/core/gamemsg.h"
#include "GAME/core/statetrace.h"
#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/fx/qvbubble.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// --- registration -------------------------------------------------------------------

namespace {
// Drives one ray that exists as a model and an impostor sprite, both placed by world matrices.
// Execute first asks by camera distance whether the ray is drawn at all, then runs one of three
// phases: resting at home, chasing, or going home. The two swimming phases move the model through
// GenStep, which turns the heading, takes a step and undoes the step on a collision.
// OnAutoCollision either hurts the player and sends the ray home, or ends the act. OnActivate must
// have succeeded first: while m_Stat is -1 the per-frame, collision and deactivation methods
// return at once.
VKBrickFactory *ContainerOwner() { return &VKContainerFactoryInstance; }
}  // namespace

TRRayMoveFactory TRRayMoveFactoryInstance("TRRayMove", ContainerOwner);

VK_REGISTER_FIELDS(TRRayMove, TR_RAYMOVE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRRayMove, TR_RAYMOVE_TEMPLATE_FIELDS)

VKActFactory *TRRayMove::GetActFactory() { return &TRRayMoveFactoryInstance; }

TRRayMoveProps::TRRayMoveProps() {
  TR_RAYMOVE_FIELDS(VK_FIELD_DEFAULT)
  TR_RAYMOVE_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

// --- integer headings ---------------------------------------------------------------

namespace {

// Radians to heading units (2^32 / 2 pi) and back, in single precision.
constexpr float kToHeading = 683565248.0f;
constexpr float kToRadians = 1.4629181e-09f;

// Wrap-around arithmetic on headings.
int32_t Sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
int32_t Add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
// Negating in unsigned arithmetic avoids signed overflow; 0x80000000 comes back unchanged.
int32_t Neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
int32_t Mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// |a|; half a turn stays negative.
int32_t Abs(int32_t a) { return a < 0 ? Neg(a) : a; }

// A float already truncated toward zero, taken modulo 2^32.
int32_t Wrap(float f) {
  // An infinity or NaN cannot be converted to an integer, so it becomes heading 0.
  if (!std::isfinite(f)) return 0;
  // fmod brings the value within 2^32 of zero, so it fits int64_t before the cast to 32 bits wraps
  // it. Example: 3221225472, three quarters of a turn, becomes -1073741824, a quarter turn the
  // other way.
  return (int32_t)(uint32_t)(int64_t)std::fmod(f, 4294967296.0f);
}

}  // namespace

// The height of d is ignored, so a vector straight up or down gives 0. A vector along +z gives
// about 1.5708 * 683565248 = 2^30.
int32_t TRHeading(const VKVect &d) { return Wrap(std::trunc(std::atan2(d.z, d.x) * kToHeading)); }

// --- the act ------------------------------------------------------------------------

TRRayMove::~TRRayMove() {
  // An owner deleted without deactivating its acts takes the bricks the
  // act took out of the tree.
  if (m_Stat == -1 || !m_Sector) return;
  TRAttachFront(m_Sector, m_Model);
  TRAttachFront(m_Sector, m_Sprite);
  TRAttachFront(m_Sector, m_Die);
}

const TRRayMoveProps &TRRayMove::Props() const {
  return VKTemplateOf<TRRayMoveProps>(this, TRRayMoveFactoryInstance);
}

// Wraps the ray as a group of one, the form that TRCloneRender and TRCloneSwap work on.
TRClone TRRayMove::Pair() const {
  TRClone c;
  c.modelp = m_Model;
  c.spritep = m_Sprite;
  c.scale = Props().m_Scale;
  return c;
}

// Both d2 and m_Farp are squared distances. Execute treats a return of 0 as nothing to do this
// frame.
int TRRayMove::SetRender(float d2, TRRayMoveProps *) {
  TRClone c = Pair();
  return TRCloneRender(this, m_Sector, &c, 1, d2, m_Farp);
}

// m_Stat has to change together with the swap, since Execute and OnDeactivate read from it which
// brick is shown.
void TRRayMove::SwapSpr(bool toModels, TRRayMoveProps *) {
  TRClone c = Pair();
  TRCloneSwap(m_Sector, &c, 1, toModels, Props().m_DeltaY);
  m_Stat = toModels ? 1 : 0;
}

void TRRayMove::Face() {
  VKMatrix &m = m_Model->mtx.m_Value;
  ROT_Y(&m, m_CrtAng);
  m.Scale(Props().m_Scale);
  m_Model->InvalidatePos(0);
}

// Every check is made before the first member is set, so a refused activation leaves m_Stat at -1.
void TRRayMove::OnActivate() {
  const TRRayMoveProps &t = Props();
  VKBrick *camera = TRActiveCamera();
  VKBrick *owner = GetOwner();
  VKBrick *sprite = TRBrickOf(m_SpriteID), *model = TRBrickOf(m_ModelID);
  const char *refused = nullptr;
  if (m_Spent)
    refused = "its bricks are gone";
  else if (!camera || !owner)
    refused = "no camera";
  else if ((sprite && sprite->IsOnFlag(VKF_DELETE)) || (model && model->IsOnFlag(VKF_DELETE)))
    refused = "model or sprite deleted";
  else
    refused = TRPairProblem(sprite, model);
  if (refused) {
    TRRefuse(this, refused);
    return;
  }
  m_Sector = owner;
  m_Sprite = static_cast<VK3dSprite *>(sprite);
  m_Model = static_cast<VKModel *>(model);

  m_Sector->SetFlag(VKF_RESIDENT);
  m_Sector->ClrFlag(VKF_AUTOMATIC);
  // With an identity local matrix the absolute matrix is the frame the model hangs in, which
  // becomes the start position. It has to be read before Remove takes the model out of the tree.
  m_Model->mtx.m_Value.MakeIdentity();
  m_Model->InvalidatePos(0);
  VKMatrix home = m_Model->GetAbsMatrix();
  ROT_Y(&home, 0);
  home.Scale(t.m_Scale);
  m_Model->mtx.m_Value = home;
  m_Sprite->mtx.m_Value = home;
  const float boxX = TRModelWidth(m_Model);
  VKAct *anim = TRAnimAct(m_Model);
  // Varies the animation speed between rays; a random value of 0.25 gives 0.75 times the model's
  // own speed.
  SetAnimSpeed(anim, GetAnimSpeed(anim) * (0.5f + TRRandFrac()));
  m_Model->Remove();
  m_Sprite->m_Scale = m_Sprite->m_Scale * boxX * t.m_Scale;
  m_Sprite->InvalidatePos(0);
  for (VKBrick *b : {(VKBrick *)m_Model, (VKBrick *)m_Sprite}) {
    // From here on mtx holds world coordinates, which lets Execute subtract the model's
    // translation directly from absolute positions.
    b->SetFlag(VKF_ABSOLUTE);
    b->ClrFlag(VKF_HIDDEN);
    b->InvalidatePos(0);
  }
  camera->InvalidatePos(0);
  m_LodFarp = t.m_LODFarPlane * t.m_LODFarPlane;
  m_Farp = t.m_FarPlane * t.m_FarPlane;
  m_Stat = 0;
  float d2 = TRDist2(m_Sector, camera);
  if (SetRender(d2, nullptr) != 0 && d2 < m_LodFarp) SwapSpr(true, nullptr);
  m_Die = TRBrickOf(t.m_Die);
  if (m_Die) {
    m_Die->SetFlag(VKF_HIDDEN);
    m_Die->Remove();
  }
  m_RangeNear2 = t.m_RangeNear * t.m_RangeNear;
  m_RangeFar2 = t.m_RangeFar * t.m_RangeFar;
  TRSetState(this, m_phase, 0, "m_phase");
  m_CrtAng = 0;
  // The first Execute counts this down to 0, so a new ray may start a chase without waiting.
  m_WaitCnt = 1;
  // Radians per step become heading units: 0.01 gives about 6835652.
  m_RotSpeed = Wrap(std::trunc(t.m_RotSpeed * kToHeading));
  m_iscolli = 0;
  anim->Activate(1);
}

void TRRayMove::Execute() {
  if (m_Stat == -1 || !vkpGame) return;
  VKBrick *camera = vkpGame->GetActiveCamera();
  if (!camera || !trZuvo) return;
  const TRRayMoveProps &t = Props();
  camera->InvalidatePos(0);
  // Measured from the camera to the home, not to the ray, so a ray far out on a chase is still
  // drawn or dropped by its home's distance.
  float d2 = TRDist2(m_Sector, camera);
  if (SetRender(d2, nullptr) == 0) return;
  const bool invisible = TRPlayerInvisible();
  // Set again in each drawn frame while the player is invisible, so a ray already at home keeps
  // refilling its wait and cannot start a chase.
  if (invisible) TRSetState(this, m_phase, 2, "m_phase");
  const VKVect p = trZuvo->GetAbsMatrix().t;
  VKVect dirP = p - m_Model->mtx.m_Value.t;
  const VKVect o = m_Sector->GetAbsMatrix().t;
  switch (m_phase) {
    case 0: {
      m_WaitCnt -= 1;
      if (m_WaitCnt == 0 && d2 < m_RangeNear2 && !invisible) {
        // GenStep moves and collides the model alone, so the model has to be the shown brick
        // before a chase begins.
        if (m_Stat == 0) SwapSpr(true, nullptr);
        m_WaitCnt = 1;
        TRSetState(this, m_phase, 1, "m_phase");
        m_AngDir = 0;
        m_Steps = 1;
        TRPlaySound(t.m_StartSnd, 0);
        return;
      }
      int32_t to = TRHeading(dirP);
      if (to != 0) {
        // The signed difference picks the shorter way round. With heading 100, target 30 and turn
        // 50, the first frame gives 50 and the next snaps to 30.
        int32_t diff = Sub(m_CrtAng, to), turn = Mul(10, m_RotSpeed);
        if (diff > 0)
          m_CrtAng = turn < diff ? Sub(m_CrtAng, turn) : to;
        else
          m_CrtAng = turn < Neg(diff) ? Add(m_CrtAng, turn) : to;
        Face();
      }
      // Holding the counter at 1 makes it reach 0 again next frame, so the chase test is repeated
      // until the player comes near.
      if (m_WaitCnt == 0) m_WaitCnt = 1;
      if (d2 < m_LodFarp && m_Stat == 0) SwapSpr(true, nullptr);
      if (d2 >= m_LodFarp && m_Stat == 1) SwapSpr(false, nullptr);
      break;
    }
    case 1: {
      VKVect away = p - o;
      if (away.GetLength2() > m_RangeFar2)
        TRSetState(this, m_phase, 2, "m_phase");
      else
        GenStep(&dirP, true);
      break;
    }
    default: {
      VKVect dirH = o - m_Model->mtx.m_Value.t;
      // A squared distance against half the speed: 0.1 gives 0.05, so home counts as reached
      // within about 0.22 units.
      if (dirH.GetLength2() <= 0.5f * t.m_Speed) {
        TRSetState(this, m_phase, 0, "m_phase");
        m_WaitCnt = t.m_Wait;
      } else {
        GenStep(&dirH, false);
      }
      break;
    }
  }
}

void TRRayMove::GenStep(VKVect *dir, bool near) {
  const TRRayMoveProps &t = Props();
  int32_t to = TRHeading(*dir);
  int32_t diff = Sub(m_CrtAng, to);
  int32_t turn = diff > 0 ? 1 : 0;
  int32_t a = Abs(diff);
  // After a collision the turn direction is held for the avoidance steps, and the ray is sent home
  // whatever it was doing.
  if (m_iscolli) {
    m_iscolli -= 1;
    turn = m_AngDir;
    TRSetState(this, m_phase, 2, "m_phase");
  }
  if (turn != m_AngDir) {
    m_Steps = 1;
    m_AngDir = turn;
  }
  if (a < m_RotSpeed) {
    m_Steps = 1;
    m_CrtAng = to;
  } else {
    // The turn grows while the direction stays the same: with 0.01 radians the first three steps
    // turn 0.01, 0.02 and 0.03.
    int32_t step = Mul(m_RotSpeed, m_Steps);
    m_CrtAng = turn ? Sub(m_CrtAng, step) : Add(m_CrtAng, step);
    m_Steps += 1;
  }
  VKMatrix &m = m_Model->mtx.m_Value;
  const VKVect pos = m.t;
  Face();
  const float len = dir->GetLength();
  // A chasing ray lunges faster the closer it gets. With speed 0.1 and near range 10 it swims 0.1
  // at distance 4.9 and 0.5 at distance 0.9; the added 0.1 keeps the divisor above zero.
  const float speed = near && !m_iscolli ? t.m_Speed * t.m_RangeNear / (2.0f * (len + 0.1f)) : (float)t.m_Speed;
  // Limits the climb to slightly more than the direction's vertical share of the speed, and the
  // next line never lets it pass the target height.
  const float h = 1.1f * speed * std::fabs(dir->y) / (len + 0.1f);
  const float vy = std::fabs(dir->y) < h ? dir->y : std::copysign(h, dir->y);
  float s, c;
  VKSinCos((float)m_CrtAng * kToRadians, s, c);
  m.t = pos + VKVect{speed * c, vy, speed * s, 0};
  m_Model->InvalidatePos(0);
  if (vkpGame && vkpGame->CheckColliAttacking(m_Model, 1, VKCOLI_SEARCH, 14)) {
    // The turn is flipped just at the first hit; flipping again during avoidance would make the
    // ray swing back and forth against the obstacle.
    if (!m_iscolli) {
      m_AngDir = m_AngDir ? 0 : 1;
      m_iscolli = 60;
    }
    m.t = pos;
    m_Model->InvalidatePos(0);
  }
  // A turn of more than a quarter per step stops accelerating.
  if ((int64_t)m_RotSpeed * m_Steps > 0x40000000) m_Steps -= 1;
}

void TRRayMove::OnAutoCollision(VKColiInfo *info, int) {
  if (!info || m_Stat == -1) return;
  const TRRayMoveProps &t = Props();
  if (info->common_group & 0x10) {
    TRSendDamage(trZuvo, t.m_Damage);
    TRSetState(this, m_phase, 2, "m_phase");
    m_Model->mtx.m_Value.t += info->attack.cnorm * -0.1f;
    m_Model->InvalidatePos(0);
    return;
  }
  if (m_Die && trZuvo) {
    trZuvo->AddChild(m_Die);
    const VKMatrix &r = m_Model->mtx.m_Value;
    float sx = r.vx.GetLength(), sy = r.vy.GetLength(), sz = r.vz.GetLength();
    m_Die->mtx.m_Value.Create(0, -sy, 0, 0, 0, -sz, sx, 0, 0, 0, 0, -1.2f);
    m_Die->ClrFlag(VKF_HIDDEN | VKF_DELETE);
    m_Die->InvalidatePos(0);
    // The effect now hangs on the player. Clearing the pointer before Deactivate keeps
    // OnDeactivate from hiding it and moving it back to the home.
    m_Die = nullptr;
  }
  TRPlaySound(t.m_DieSnd, 0);
  Deactivate(1);
}

void TRRayMove::OnDeactivate() {
  if (m_Stat == -1) return;
  VKBrick *shown = m_Stat == 1 ? (VKBrick *)m_Model : (VKBrick *)m_Sprite;
  VKBrick *other = m_Stat == 1 ? (VKBrick *)m_Sprite : (VKBrick *)m_Model;
  shown->SetFlag(VKF_DELETE);
  other->SetFlag(VKF_DELETE | VKF_HIDDEN);
  // Both bricks live outside the tree's normal order while the act runs, so they are attached to
  // the home with their deletion flags already set.
  TRAttachFront(m_Sector, other);
  TRAttachFront(m_Sector, shown);
  if (m_Die) {
    m_Die->SetFlag(VKF_HIDDEN);
    TRAttachFront(m_Sector, m_Die);
  }
  m_Sector->Deactivate();
  m_Sector->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
  if (VKAct *a = m_Model->GetFirstAct()) a->Deactivate(1);
  m_Stat = -1;
  m_Spent = true;
}
