// The ambient fish school, and the clone record's level-of-detail switching
// shared by the ambient creatures.
#include "GAME/creatures/trfishmove.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/player/ctrl.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkdmorph.h"
#include "VK/vkgame.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkrender.h"
#include "VK/vkskel.h"

// --- shared by the ambient creatures ------------------------------------------------

VKCamera *TRActiveCamera() {
  if (!vkpGame) return nullptr;
  // Selects the camera named by m_idActualCamera before reading it back, so the result matches
  // that id.
  vkpGame->SetActiveCamera(vkpGame->m_idActualCamera);
  return vkpGame->GetActiveCamera();
}

// Returns the reason of the first check that fails, or null for a usable pair. The null test comes
// first because the later ones dereference both bricks.
const char *TRPairProblem(VKBrick *sprite, VKBrick *model) {
  if (!sprite || !model) return "model or sprite missing";
  if (!sprite->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType)) return "sprite is no 3D sprite";
  if (!model->IsDerivedFrom(VKModelFactoryInstance.m_nType)) return "model is no model";
  if (!TRAnimAct(model)) return "model without animation act";
  return nullptr;
}

// Width of the unscaled mesh along x. It becomes a factor of the sprite size, so a model without a
// mesh gives sprites of size 0.
float TRModelWidth(VKModel *model) {
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  return mesh ? mesh->GetBoundingBox().maxx - mesh->GetBoundingBox().minx : 0.0f;
}

// Clones are made from these bricks, so they are first made visible and stripped of rotation,
// scale and offset.
void TRResetSource(VKBrick *b) {
  b->mtx.m_Value.MakeIdentity();
  b->ClrFlag(VKF_HIDDEN);
  b->InvalidatePos(0);
}

// Looks at the first act only, so an animation placed behind another act is not found. The four
// kinds must match those in SpeedOf and ClockOf; a kind added here alone would report speed 0 and
// never rewind.
VKAct *TRAnimAct(VKBrick *model) {
  VKAct *a = model ? model->GetFirstAct() : nullptr;
  if (!a) return nullptr;
  if (a->IsDerivedFrom(VKMorphAnimFactoryInstance.m_nType) || a->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType) ||
      a->IsDerivedFrom(VKDiffMorphFactoryInstance.m_nType) || a->IsDerivedFrom(VKSkeletonAnimFactoryInstance.m_nType))
    return a;
  return nullptr;
}

namespace {

// The speed and clock fields of an animation act (null for another act).
float *SpeedOf(VKAct *a) {
  // Returning the field's address lets the getter and the setter share one type switch.
  if (!a) return nullptr;
  if (a->IsDerivedFrom(VKMorphAnimFactoryInstance.m_nType)) return &static_cast<VKMorphAnim *>(a)->m_Speed.m_Value;
  if (a->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType)) return &static_cast<VKCompMorph *>(a)->m_Speed.m_Value;
  if (a->IsDerivedFrom(VKDiffMorphFactoryInstance.m_nType)) return &static_cast<VKDiffMorph *>(a)->m_Speed.m_Value;
  if (a->IsDerivedFrom(VKSkeletonAnimFactoryInstance.m_nType))
    return &static_cast<VKSkeletonAnim *>(a)->m_rSpeed.m_Value;
  return nullptr;
}

float *ClockOf(VKAct *a) {
  if (!a) return nullptr;
  if (a->IsDerivedFrom(VKMorphAnimFactoryInstance.m_nType)) return &static_cast<VKMorphAnim *>(a)->m_Time;
  if (a->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType)) return &static_cast<VKCompMorph *>(a)->m_Time;
  if (a->IsDerivedFrom(VKDiffMorphFactoryInstance.m_nType)) return &static_cast<VKDiffMorph *>(a)->m_ActPhase;
  if (a->IsDerivedFrom(VKSkeletonAnimFactoryInstance.m_nType)) return &static_cast<VKSkeletonAnim *>(a)->m_rTime;
  return nullptr;
}

// TRCloneRender and OnDeactivate switch the owner's RESIDENT and AUTOMATIC flags for such acts
// alone.
bool IsFileAct(const VKAct *act) { return act->GetID() < VKBase::m_nStaticObjNum; }

}  // namespace

void TRAttachFront(VKBrick *owner, VKBrick *b) {
  // A brick that already has a parent is left where it is, so callers may pass one without knowing
  // whether it is still in the tree.
  if (!owner || !b || b->GetParent()) return;
  owner->AddChild(b);
  b->InvalidatePos(0);
}

VKBrick *TRAttachDieEffect(VKBrick *die) {
  if (!trZuvo || !die || !die->GetProps()) return nullptr;
  VKBrick *fx = trZuvo->Clone(die->GetProps(), 1, VKCREATE_OWNPRIMS);
  if (!fx) return nullptr;
  const VKMatrix &d = die->mtx.m_Value;
  // The lengths of the axes are the source's scale; they are carried into the new matrix because
  // Create overwrites whatever the clone had.
  float sx = d.vx.GetLength(), sy = d.vy.GetLength(), sz = d.vz.GetLength();
  fx->mtx.m_Value.Create(0, -sy, 0, 0, 0, -sz, sx, 0, 0, 0, 0, -1.2f);
  fx->InvalidatePos(0);
  return fx;
}

float GetAnimSpeed(VKAct *anim) {
  float *s = SpeedOf(anim);
  return s ? *s : 0.0f;
}

void SetAnimSpeed(VKAct *anim, float speed) {
  if (float *s = SpeedOf(anim)) *s = speed;
}

void RewindAnim(VKAct *anim) {
  if (float *t = ClockOf(anim)) *t = 0.0f;
}

// Squared, so callers compare it with squared limits and no root is needed.
float TRDist2(VKBrick *a, VKBrick *b) {
  VKVect d = a->GetAbsMatrix().t - b->GetAbsMatrix().t;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Callers write the result into the matrix of a fish linked to the player, so it serves as a
// position relative to the player. Without a skeleton it is the zero vector.
VKVect TRMouthPoint() {
  if (trZuvoAct && trZuvoAct->m_pSkel) return trZuvoAct->GetMouth();
  return VKVect();
}

// Answers -1 when no clone is left, 0 beyond the far distance and 1 within it. The owner's flags
// are switched before the test for survivors, so they follow the distance even for an empty
// school.
int TRCloneRender(VKAct *act, VKBrick *owner, TRClone *c, int n, float d2, float far2) {
  TRClone *first = nullptr;
  for (int i = 0; i < n && !first; i++)
    if (c[i].modelp) first = &c[i];
  if (d2 <= far2) {
    if (IsFileAct(act) && !owner->IsOnFlag(VKF_RESIDENT)) {
      owner->SetFlag(VKF_RESIDENT);
      owner->ClrFlag(VKF_AUTOMATIC);
    }
    if (!first) return -1;
    // The first living clone stands for all of them, as the hidden flag is set and cleared for the
    // whole group. The loop therefore runs only when the far distance is crossed.
    if (first->modelp->IsOnFlag(VKF_HIDDEN)) {
      for (int i = 0; i < n; i++) {
        if (!c[i].modelp) continue;
        c[i].modelp->ClrFlag(VKF_HIDDEN);
        // Sprite and model are both switched although one of them is out of the tree, so a later
        // swap needs no flag change.
        c[i].spritep->ClrFlag(VKF_HIDDEN);
      }
    }
    return 1;
  }
  if (IsFileAct(act) && owner->IsOnFlag(VKF_RESIDENT)) {
    owner->ClrFlag(VKF_RESIDENT);
    owner->SetFlag(VKF_AUTOMATIC);
  }
  if (!first) return -1;
  if (!first->modelp->IsOnFlag(VKF_HIDDEN)) {
    for (int i = 0; i < n; i++) {
      if (!c[i].modelp) continue;
      c[i].modelp->SetFlag(VKF_HIDDEN);
      c[i].spritep->SetFlag(VKF_HIDDEN);
    }
  }
  return 0;
}

void TRCloneSwap(VKBrick *owner, TRClone *c, int n, bool toModels, float deltaY) {
  for (int i = 0; i < n; i++) {
    TRClone &k = c[i];
    if (!k.modelp) continue;
    VKMatrix &m = k.modelp->mtx.m_Value;
    VKMatrix &s = k.spritep->mtx.m_Value;
    if (toModels) {
      // The animation starts from the beginning when its model comes back into view.
      RewindAnim(TRAnimAct(k.modelp));
      m.t = s.t;
      // The offset grows with the fish: deltaY 0.5 at scale 1.2 puts the model 0.6 above its
      // sprite. The other branch subtracts the same amount, so repeated swaps do not move the
      // fish.
      m.t.y += deltaY * k.scale;
      k.modelp->InvalidatePos(0);
      // Both are taken out before one is added, so exactly one of the pair ends up under the owner
      // whichever was there before.
      k.spritep->Remove();
      k.modelp->Remove();
      owner->AddChild(k.modelp);
    } else {
      s.t = m.t;
      s.t.y -= deltaY * k.scale;
      k.spritep->InvalidatePos(0);
      k.modelp->Remove();
      k.spritep->Remove();
      owner->AddChild(k.spritep);
    }
  }
}

// Matches the model brick alone; an eaten fish has a null modelp and cannot be found again.
TRClone *TRCloneHit(std::vector<TRClone> &clones, const VKColiInfo *info) {
  if (!info) return nullptr;
  for (TRClone &c : clones)
    if (c.modelp && (VKBrick *)c.modelp == info->sensor.brick) return &c;
  return nullptr;
}

// Keeps the rule the other functions rely on: a clone with a modelp also has a spritep, so they
// test only the first. A half-made pair is deleted and its slot left empty.
bool TRCloneMade(TRClone &c) {
  if (c.modelp && c.spritep) return true;
  if (c.modelp) VKBrick::DeleteTree(c.modelp);
  if (c.spritep) VKBrick::DeleteTree(c.spritep);
  c.modelp = nullptr;
  c.spritep = nullptr;
  return false;
}

// Flags the clones' bricks for deletion instead of deleting them here, and hangs detached ones
// under the owner so that they go with it. Returns the number of empty slots. The pointers stay in
// the array, so the caller must not use it for a second release.
int TRCloneRelease(VKBrick *owner, TRClone *c, int n, bool modelsShown) {
  int dead = 0;
  for (int i = 0; i < n; i++) {
    TRClone &k = c[i];
    if (!k.modelp) {
      dead++;
      continue;
    }
    VKBrick *shown = modelsShown ? (VKBrick *)k.modelp : (VKBrick *)k.spritep;
    VKBrick *other = modelsShown ? (VKBrick *)k.spritep : (VKBrick *)k.modelp;
    shown->SetFlag(VKF_DELETE);
    other->SetFlag(VKF_DELETE | VKF_HIDDEN);
    TRAttachFront(owner, other);
    // A shown brick taken out of the tree meanwhile still goes with the owner.
    TRAttachFront(owner, shown);
  }
  return dead;
}

// --- registration -------------------------------------------------------------------

namespace {
VKBrickFactory *BrickOwner() { return &VKBrickFactoryInstance; }
}  // namespace

TRFishMoveFactory TRFishMoveFactoryInstance("TRFishMove", BrickOwner);

VK_PROP_TEMPLATE(TRFishMove, VKPropInt, m_Number)
VK_REGISTER_FIELDS(TRFishMove, TR_FISHMOVE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRFishMove, TR_FISHMOVE_TEMPLATE_FIELDS)

VKActFactory *TRFishMove::GetActFactory() { return &TRFishMoveFactoryInstance; }

TRFishMoveProps::TRFishMoveProps() {
  // The count stands in neither field list, so its default is set by hand.
  m_Number = 0;
  TR_FISHMOVE_FIELDS(VK_FIELD_DEFAULT)
  TR_FISHMOVE_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

// --- the act ------------------------------------------------------------------------

namespace {

// Redraws of a position equal to an earlier one before it is taken as it is.
constexpr int kRedraws = 64;

float Cos(float a) {
  float s, c;
  VKSinCos(a, s, c);
  return c;
}

float Sin(float a) {
  float s, c;
  VKSinCos(a, s, c);
  return s;
}

}  // namespace

TRFishMove::~TRFishMove() {
  // An owner deleted without deactivating its acts takes the clones and the
  // level's bricks with it.
  if (m_Clones.empty() || !m_Sector) return;
  TRCloneRelease(m_Sector, m_Clones.data(), (int)m_Clones.size(), m_Stat);
  TRAttachFront(m_Sector, m_Model);
  TRAttachFront(m_Sector, m_Sprite);
}

// Callers also write through this pointer: the speed changes of a flight and the reduced fish
// count are kept in the props, not in the act.
TRFishMoveProps *TRFishMove::Props() const {
  VKActProps *t = GetProps();
  if (t && t->IsDerivedFrom(TRFishMoveFactoryInstance.m_nType)) return static_cast<TRFishMoveProps *>(t);
  return nullptr;
}

void TRFishMove::OnActivate() {
  m_Clones.clear();
  m_EatenID = 0;
  VKBrick *camera = TRActiveCamera();
  m_Sector = GetOwner();
  VKBrick *sprite = TRBrickOf(m_SpriteID), *model = TRBrickOf(m_ModelID);
  TRFishMoveProps *t = Props();
  const char *refused = nullptr;
  if (!camera)
    refused = "no camera";
  else if (!m_Sector || !m_Sector->IsDerivedFrom(VKContainerFactoryInstance.m_nType))
    refused = "owner is no container";
  else if ((refused = TRPairProblem(sprite, model)))
    ;
  else if (!t || t->m_Number <= 0)
    refused = "no fish";
  else if (!(t->m_Speed > 0.0f))
    refused = "speed not above 0";
  // The first failed check gives the reason. The speed test is written so that a NaN is refused
  // too, because StartLeg divides by the speed. With m_Clones empty, the other methods leave at
  // once.
  if (refused) {
    m_Sprite = nullptr;
    m_Model = nullptr;
    TRRefuse(this, refused);
    return;
  }
  m_Sprite = static_cast<VK3dSprite *>(sprite);
  m_Model = static_cast<VKModel *>(model);

  m_Sector->SetFlag(VKF_RESIDENT);
  m_Sector->ClrFlag(VKF_AUTOMATIC);
  TRResetSource(m_Model);
  TRResetSource(m_Sprite);

  const int n = TRBoundCount(this, "m_Number", t->m_Number);
  std::vector<VKVect> base((size_t)n);
  m_Clones.assign((size_t)n, TRClone());
  m_CrtAng = VK_2PI_5 * TRRandFrac() - VK_PI_5;
  m_CrtPos = VKVect();
  m_Steps = 0;
  m_EatenID = 0;
  const float boxX = TRModelWidth(m_Model);
  const float sp = t->m_Spacing;
  for (int i = 0; i < n; i++) {
    TRClone &c = m_Clones[(size_t)i];
    c.modelp = static_cast<VKModel *>(m_Sector->Clone(m_Model, 1, VKCREATE_OWNPRIMS));
    c.spritep = static_cast<VK3dSprite *>(m_Sector->Clone(m_Sprite, 1, 0));
    c.steps = 0;
    if (c.modelp) c.modelp->SetFlag(VKF_AUTOCOLLI);
    VKVect &p = base[(size_t)i];
    // Draws a point in a cube of half size m_Spacing until it differs from the earlier ones. With
    // a spacing of 0 every draw is the same, and the limit on tries is what ends the loop.
    for (int tries = 0;; tries++) {
      p.x = 2.0f * sp * TRRandFrac() - sp;
      p.y = 2.0f * sp * TRRandFrac() - sp;
      p.z = 2.0f * sp * TRRandFrac() - sp;
      bool same = false;
      for (int j = 0; j < i && !same; j++)
        same = base[(size_t)j].x == p.x && base[(size_t)j].y == p.y && base[(size_t)j].z == p.z;
      if (!same || tries + 1 >= kRedraws) break;
    }
    // A failed pair keeps its slot with null pointers; the loops over the school skip it.
    if (!TRCloneMade(c)) continue;
    VKMatrix &m = c.modelp->mtx.m_Value;
    m.YRot(m_CrtAng);
    // Between 0.8 and 1.2 times m_Scale, so the fish differ in size.
    c.scale = t->m_Scale * (0.8f + 0.4f * TRRandFrac());
    m.Scale(c.scale);
    VKAct *anim = TRAnimAct(c.modelp);
    // Between half and one and a half times the source's speed, which keeps the fish from beating
    // their tails in step.
    c.speed = GetAnimSpeed(anim) * (0.5f + TRRandFrac());
    SetAnimSpeed(anim, c.speed);
    c.spritep->Remove();
    // Makes the sprite as wide as its model: a sprite scale of 1 with a model 2 wide at clone
    // scale 0.9 becomes 1.8.
    c.spritep->m_Scale = c.spritep->m_Scale * boxX * c.scale;
    m.t.x = p.x * (0.6f + 0.8f * TRRandFrac());
    m.t.y = p.y * (0.6f + 0.8f * TRRandFrac());
    m.t.z = p.z * (0.6f + 0.8f * TRRandFrac());
    c.modelp->InvalidatePos(0);
  }
  m_LodFarp = t->m_LODFarPlane * t->m_LODFarPlane;
  m_Farp = t->m_FarPlane * t->m_FarPlane;
  // The models are in the tree and the sprites are not, so this must be true before the first
  // swap. A school that starts beyond the far plane is swapped later by Execute.
  m_Stat = true;
  float d2 = TRDist2(m_Sector, camera);
  if (SetRender(d2, t) != 0 && d2 >= m_LodFarp) SwapSpr(false, t);
  // The sources leave the tree once the clones exist, so they are not seen among the fish;
  // OnDeactivate or the destructor hangs them back.
  m_Model->Remove();
  m_Sprite->Remove();
  m_limX = 0.8f * t->m_RangeX;
  m_limY = 0.8f * t->m_RangeY;
  m_limZ = 0.8f * t->m_RangeZ;
  float r = std::fmax(std::fmax((float)t->m_RangeX, (float)t->m_RangeY), (float)t->m_RangeZ);
  // The player alarms the school within twice the largest range: ranges 5, 3 and 4 give a distance
  // of 10, stored as 100.
  m_range2 = (2.0f * r) * (2.0f * r);
  m_stat = 0;
}

int TRFishMove::SetRender(float d2, TRFishMoveProps *) {
  return TRCloneRender(this, m_Sector, m_Clones.data(), (int)m_Clones.size(), d2, m_Farp);
}

void TRFishMove::SwapSpr(bool toModels, TRFishMoveProps *props) {
  TRCloneSwap(m_Sector, m_Clones.data(), (int)m_Clones.size(), toModels, props->m_DeltaY);
  m_Stat = toModels;
}

void TRFishMove::Execute() {
  TRFishMoveProps *t = Props();
  if (m_Clones.empty() || !t || !vkpGame) return;
  // Handled before the distance tests, so a caught fish follows the mouth and runs out its time
  // even when the school is hidden or gone.
  if (m_EatenID) {
    VKBrick *fish = TRBrickOf(m_EatenID);
    if (!fish) {
      m_EatenID = 0;
    } else {
      fish->mtx.m_Value.t = TRMouthPoint();
      fish->InvalidatePos(0);
      if (m_DieCount++ >= 60) fish->SetFlag(VKF_DELETE);
    }
  }
  VKBrick *camera = vkpGame->GetActiveCamera();
  if (!camera) return;
  camera->InvalidatePos(0);
  float d2 = TRDist2(m_Sector, camera);
  int shown = SetRender(d2, t);
  if (shown == -1) {
    // Every clone is gone. The act waits for the caught fish to be deleted, as ending now would
    // cut its time short.
    if (!m_EatenID) Deactivate(1);
    return;
  }
  // Beyond the far plane the school is hidden and also stands still; its leg goes on where it
  // stopped.
  if (shown == 0) return;
  if (d2 < m_LodFarp && !m_Stat) SwapSpr(true, t);
  if (d2 >= m_LodFarp && m_Stat) SwapSpr(false, t);

  // A flight under way is not interrupted; the player is looked for again when its leg is over. At
  // activation m_CrtPos is zero, so the product below is 0 and no alarm can start before the
  // school has moved.
  if (trZuvo && (m_stat == 0 || (m_stat == 1 && m_Steps == 0))) {
    VKVect d = m_Sector->GetAbsMatrix().t - trZuvo->GetAbsMatrix().t;
    if (d.GetLength2() < m_range2 && d * m_CrtPos > 0.0f) {
      // Takes back the factor of the last flight, because StartLeg multiplies again. Speed 1 goes
      // to 1.5, back to 1 and to 1.5; without this it would grow with each alarm.
      if (m_stat == 1) t->m_Speed = t->m_Speed / 1.5f;
      m_stat = 2;
      m_Steps = 0;
    }
  }
  if (m_Steps <= 0) StartLeg(*t);
  Move(*t);
}

void TRFishMove::StartLeg(TRFishMoveProps &t) {
  const int n = (int)m_Clones.size();
  if (m_stat == 2 && trZuvo) {
    m_stat = 1;
    VKMatrix inv, rel;
    // m_CrtPos is relative to the sector, so the player's position is brought into the same space
    // before the angles are compared.
    inv.Invert(m_Sector->GetAbsMatrix());
    rel.Multiply(trZuvo->GetAbsMatrix(), inv);
    const VKVect &p = rel.t;
    float s = t.m_Speed;
    m_Y = 0.5f * s * (1.0f + TRRandFrac());
    if (p.y < 0.0f) m_Y = -m_Y;
    m_DAng = t.m_RotSpeed * VK_PI_5 * (2.0f + TRRandFrac());
    float ac = std::atan2(m_CrtPos.z, m_CrtPos.x), ap = std::atan2(p.z, p.x);
    if (ac < ap) m_DAng = -m_DAng;
    // The leg lasts as long as the turn rate needs to cover the angle between school and player:
    // 1.2 at 0.5 per frame gives 2 frames. A result of 0 is raised to 1.
    m_Steps = (int32_t)(std::fabs(ac - ap) / std::fabs(m_DAng));
    if (m_Steps < 1) m_Steps = 1;
    t.m_Speed = t.m_Speed * 1.5f;
  } else {
    // A flight has ended with no new alarm: its speed factor is removed and the school is calm
    // again.
    if (m_stat != 0) {
      t.m_Speed = t.m_Speed / 1.5f;
      m_stat = 0;
    }
    float s = t.m_Speed;
    m_Y = s * (TRRandFrac() - 0.5f);
    // Below the centre a downward drift is turned upward, which keeps the school from settling at
    // the bottom.
    if (m_CrtPos.y < 0.0f && m_Y < 0.0f) m_Y = -m_Y;
    // At speed 3 or more, 3 / speed times a fraction would be cut to 0 and the loop below could
    // not end. At 2 a fraction of 0.8 gives 1.2, so one step.
    if (s >= 3.0f) t.m_Speed = 2.0f;
    // The speed was checked above 0 at activation and only ever scaled.
    do {
      m_Steps = (int32_t)((3.0f / t.m_Speed) * TRRandFrac());
    } while (m_Steps == 0);
    m_DAng = t.m_RotSpeed * VK_PI_5 * (2.0f * TRRandFrac() - 1.0f);
  }
  m_first = VKNextRandom() % n;
}

void TRFishMove::Move(TRFishMoveProps &t) {
  m_CrtAng += m_DAng;
  m_Steps -= 1;
  const float s = t.m_Speed;
  VKVect v{Cos(m_CrtAng) * s, m_Y, Sin(m_CrtAng) * s, 0};
  m_CrtPos += v;
  // Past a limit the step is taken back on that axis and cleared, so the fish below, which move by
  // v, stop along with m_CrtPos.
  if (m_CrtPos.x < -m_limX || m_CrtPos.x > m_limX) {
    m_CrtPos.x -= v.x;
    v.x = 0;
  }
  if (m_CrtPos.z < -m_limZ || m_CrtPos.z > m_limZ) {
    m_CrtPos.z -= v.z;
    v.z = 0;
  }
  if (m_CrtPos.y < -m_limY || m_CrtPos.y > m_limY) {
    m_CrtPos.y -= v.y;
    v.y = 0;
    // Vertical motion simply reverses at the limit; the horizontal axes get out by turning, below.
    m_Y = -m_Y;
  }
  if (v.x == 0.0f || v.z == 0.0f) {
    // A blocked school gets its frame back and a faster turn, so the leg lasts until it faces away
    // from the wall. With q = 0.3 a rate of 0.1 becomes 0.4 and then stays, since it is no longer
    // below q.
    m_Steps += 1;
    float q = t.m_RotSpeed * VK_PI_5 / 2.0f;
    if (-q < m_DAng && m_DAng < 0.0f)
      m_DAng -= q;
    else if (0.0f <= m_DAng && m_DAng < q)
      m_DAng += q;
  }
  const int n = (int)m_Clones.size();
  for (int i = 0; i < n; i++) {
    int k = (m_first + 1 + i) % n;
    TRClone &c = m_Clones[(size_t)k];
    if (!c.modelp) continue;
    // The factor depends on the slot and not on the visiting order, so each fish keeps its own:
    // with 4 fish 0.5, 0.75, 1 and 1.25. A fish's offset from its start is thus its factor times
    // m_CrtPos, and the school spreads and closes without drifting apart.
    float w = 0.5f + (float)k / (float)n;
    VKMatrix &m = c.modelp->mtx.m_Value;
    // Read before MakeIdentity wipes the old position.
    VKVect at = m.t + v * w;
    m.MakeIdentity();
    if (m_Stat) {
      m.Scale(c.scale);
      m.YRot(m_CrtAng);
      m.t = at;
      c.modelp->InvalidatePos(0);
    } else {
      // With sprites shown the model's matrix still carries the position, and the sprite's is
      // derived from it. The scale is left out here; after a swap to models the Move in the same
      // Execute puts it back.
      m.YRot(m_CrtAng);
      m.t = at;
      VKMatrix &sm = c.spritep->mtx.m_Value;
      sm = m;
      sm.t.y -= t.m_DeltaY * c.scale;
      c.spritep->InvalidatePos(0);
    }
  }
}

void TRFishMove::OnAutoCollision(VKColiInfo *info, int) {
  // One fish is held at a time; touches are ignored until it has been deleted.
  if (m_EatenID || !trZuvo) return;
  TRClone *hit = TRCloneHit(m_Clones, info);
  if (!hit) return;
  VKModel *fish = hit->modelp;
  fish->Link(trZuvo);
  VKMatrix &m = fish->mtx.m_Value;
  // The scale is read from the axes before Create replaces them with the pose in the mouth.
  float sx = m.vx.GetLength(), sy = m.vy.GetLength(), sz = m.vz.GetLength();
  m.Create(sx, 0, 0, 0, 0, sz, 0, sy, 0, 0, 0, 0);
  m.t = TRMouthPoint();
  fish->InvalidatePos(0);
  // Kept as an id, because the fish may be deleted between frames; Execute then finds nothing and
  // clears it.
  m_EatenID = fish->GetID();
  m_DieCount = 0;
  // The slot is emptied, not erased, so the other fish keep their index and with it their share of
  // the motion.
  hit->modelp = nullptr;
  hit->spritep->SetFlag(VKF_DELETE | VKF_HIDDEN);
  TRAttachFront(m_Sector, hit->spritep);
  if (TRFishMoveProps *t = Props()) TRPlaySound(t->m_DieSnd, 0);
}

void TRFishMove::OnDeactivate() {
  if (m_Clones.empty()) return;
  if (m_EatenID) {
    // The caught fish hangs under the player and is no longer in m_Clones, so the release below
    // would miss it.
    if (VKBrick *fish = TRBrickOf(m_EatenID)) fish->SetFlag(VKF_DELETE);
    m_EatenID = 0;
  }
  int dead = TRCloneRelease(m_Sector, m_Clones.data(), (int)m_Clones.size(), m_Stat);
  // The eaten fish and those that could not be made come off the count: 20 with 3 empty slots
  // leaves 17 for the next activation.
  if (TRFishMoveProps *t = Props()) t->m_Number = t->m_Number - dead;
  // Also tells the destructor that the bricks have been released.
  m_Clones.clear();
  for (VKBrick *b : {(VKBrick *)m_Model, (VKBrick *)m_Sprite}) {
    // The sources go back into the sector hidden; TRResetSource shows them again at the next
    // activation.
    b->SetFlag(VKF_HIDDEN);
    TRAttachFront(m_Sector, b);
  }
  if (IsFileAct(this)) {
    m_Sector->ClrFlag(VKF_RESIDENT);
    m_Sector->SetFlag(VKF_AUTOMATIC);
  }
}
