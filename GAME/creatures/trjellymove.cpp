// The ambient jellyfish.
#include "GAME/creatures/trjellymove.h"

#include "GAME/core/gamemsg.h"
#include "GAME/core/creaturekit.h"
#include "GAME/player/player.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/trutil.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkcoli.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vksector.h"

// --- registration -------------------------------------------------------------------

namespace {
// Fills a sector with clones of one model and one sprite and keeps them moving. OnActivate checks
// the data, builds the clones and takes the source bricks out of the sector; Execute then picks
// sprites or models by camera distance and moves each clone along a leg planned by GenStep.
// OnAutoCollision retires a touched clone by clearing its modelp, which Execute skips.
// OnDeactivate releases the clones and returns the source bricks. A set m_Sector marks a built
// act, and m_Stat tells which kind of brick is shown.
VKBrickFactory *SectorOwner() { return &VKSectorFactoryInstance; }
}  // namespace

TRJellyMoveFactory TRJellyMoveFactoryInstance("TRJellyMove", SectorOwner);

VK_PROP_TEMPLATE(TRJellyMove, VKPropInt, m_numClones)
VK_REGISTER_FIELDS(TRJellyMove, TR_JELLYMOVE_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRJellyMove, TR_JELLYMOVE_TEMPLATE_FIELDS)

VKActFactory *TRJellyMove::GetActFactory() { return &TRJellyMoveFactoryInstance; }

TRJellyMoveProps::TRJellyMoveProps() {
  // This field is in neither list, so its default is set by hand.
  m_numClones = 1;
  TR_JELLYMOVE_FIELDS(VK_FIELD_DEFAULT)
  TR_JELLYMOVE_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}

// --- the act ------------------------------------------------------------------------

namespace {
// Redraws of a grid cell taken by an earlier jellyfish, and plans of a leg
// without a step, before the draw is taken as it is.
constexpr int kRedraws = 64;
}  // namespace

// m_Sector is null after a refusal or OnDeactivate, so nothing is released twice.
TRJellyMove::~TRJellyMove() {
  // An owner deleted without deactivating its acts takes the clones and the
  // level's bricks with it.
  if (!m_Sector) return;
  TRCloneRelease(m_Sector, m_Clones.data(), (int)m_Clones.size(), m_Stat);
  TRAttachFront(m_Sector, m_Model);
  TRAttachFront(m_Sector, m_Sprite);
  TRAttachFront(m_Sector, m_Die);
}

const TRJellyMoveProps &TRJellyMove::Props() const {
  return VKTemplateOf<TRJellyMoveProps>(this, TRJellyMoveFactoryInstance);
}

void TRJellyMove::OnActivate() {
  m_Clones.clear();
  const TRJellyMoveProps &t = Props();
  VKBrick *camera = TRActiveCamera();
  VKBrick *owner = GetOwner();
  VKBrick *sprite = TRBrickOf(m_SpriteID), *model = TRBrickOf(m_ModelID);
  const char *refused = nullptr;
  // The first problem found wins, and the order matters: the pair is checked before its templates
  // are read. Speeds of 0 are refused because GenStep divides by them.
  if (!camera)
    refused = "no camera";
  else if (!owner || !owner->IsDerivedFrom(VKSectorFactoryInstance.m_nType))
    refused = "owner is no sector";
  else if ((refused = TRPairProblem(sprite, model)))
    ;
  else if (!model->GetProps() || !sprite->GetProps())
    refused = "model or sprite without template";
  else if (t.m_StepUp == 0.0f || t.m_StepDown == 0.0f)
    refused = "rising or sinking speed 0";
  if (refused) {
    m_Sector = nullptr;
    TRRefuse(this, refused);
    return;
  }
  m_Sector = static_cast<VKSector *>(owner);
  m_Sprite = static_cast<VK3dSprite *>(sprite);
  m_Model = static_cast<VKModel *>(model);

  m_Sector->SetFlag(VKF_RESIDENT);
  m_Sector->ClrFlag(VKF_AUTOMATIC);
  TRResetSource(m_Model);
  TRResetSource(m_Sprite);
  const int n = t.m_numClones > 0 ? TRBoundCount(this, "m_numClones", t.m_numClones) : 0;
  std::vector<VKVect> base((size_t)n);
  m_Clones.assign((size_t)n, TRClone());
  const float boxX = TRModelWidth(m_Model);
  const VKSector &s = *m_Sector;
  // The box is cut into n by n cells: a width of 100 with 5 jellyfish gives homes at 0, 20, 40, 60
  // and 80 from the low edge. The test for 0 avoids a division by zero.
  const float cellX = n ? (s.maxx - s.minx) / (float)n : 0.0f;
  const float cellZ = n ? (s.maxz - s.minz) / (float)n : 0.0f;
  for (int i = 0; i < n; i++) {
    TRClone &c = m_Clones[(size_t)i];
    c.modelp = static_cast<VKModel *>(m_Sector->Clone(m_Model->GetProps(), 1, VKCREATE_OWNPRIMS));
    c.spritep = static_cast<VK3dSprite *>(m_Sector->Clone(m_Sprite->GetProps(), 1, 0));
    c.steps = 0;
    VKVect &p = base[(size_t)i];
    for (int tries = 0;; tries++) {
      p.y = s.miny + (s.maxy - s.miny) * TRRandFrac();
      p.x = s.minx + (float)(VKNextRandom() % n) * cellX;
      p.z = s.minz + (float)(VKNextRandom() % n) * cellZ;
      bool same = false;
      // Exact comparison works because equal cell numbers give equal floats. Height is ignored, so
      // two jellyfish share a column only when the redraws run out.
      for (int j = 0; j < i && !same; j++) same = base[(size_t)j].x == p.x && base[(size_t)j].z == p.z;
      if (!same || tries + 1 >= kRedraws) break;
    }
    if (!TRCloneMade(c)) continue;
    c.modelp->SetFlag(VKF_AUTOCOLLI);
    // With m_Scale 1, m_ScaleAmpl 0.5 and a draw of 0.4 the scale is 1.2.
    c.scale = t.m_Scale * (1.0f + t.m_ScaleAmpl * TRRandFrac());
    // dvi keeps the home for later legs, while dv is the end of the current one; both start at the
    // same place.
    c.dvi = c.dv = p;
    VKMatrix &m = c.modelp->mtx.m_Value;
    m.Scale(c.scale);
    m.t = p;
    VKAct *anim = TRAnimAct(c.modelp);
    c.speed = GetAnimSpeed(anim) * (0.5f + TRRandFrac());
    SetAnimSpeed(anim, c.speed);
    // The clones start as sprites, matching m_Stat = false below; SwapSpr brings the models in
    // when the camera is near.
    c.modelp->Remove();
    c.spritep->m_Scale = c.spritep->m_Scale * boxX * c.scale;
    c.spritep->mtx.m_Value.t = p;
    c.spritep->InvalidatePos(0);
  }
  camera->InvalidatePos(0);
  // Both planes are squared because TRDist2 returns a squared distance.
  m_LodFarp = t.m_LODFarPlane * t.m_LODFarPlane;
  m_Farp = t.m_FarPlane * t.m_FarPlane;
  m_Stat = false;
  float d2 = TRDist2(m_Sector, camera);
  if (SetRender(d2, nullptr) != 0 && d2 < m_LodFarp) SwapSpr(true, nullptr);
  m_Model->Remove();
  m_Sprite->Remove();
  m_Die = TRBrickOf(t.m_Die);
  if (m_Die) {
    m_Die->SetFlag(VKF_HIDDEN);
    m_Die->Remove();
  }
}

int TRJellyMove::SetRender(float d2, TRJellyMoveProps *) {
  return TRCloneRender(this, m_Sector, m_Clones.data(), (int)m_Clones.size(), d2, m_Farp);
}

void TRJellyMove::SwapSpr(bool toModels, TRJellyMoveProps *) {
  TRCloneSwap(m_Sector, m_Clones.data(), (int)m_Clones.size(), toModels, Props().m_DeltaY);
  m_Stat = toModels;
}

// Plans a leg from dvp to dv as a number of equal steps dvs, one for each Execute call that moves
// the clone.
void TRJellyMove::GenStep(TRClone *c) {
  const TRJellyMoveProps &t = Props();
  const VKSector &s = *m_Sector;
  c->dvp = c->dv;
  c->dv.x = c->dvi.x + t.m_AmplHoriz * (2.0f * TRRandFrac() - 1.0f);
  c->dv.z = c->dvi.z + t.m_AmplHoriz * (2.0f * TRRandFrac() - 1.0f);
  c->dv.y = s.miny + c->dvi.y + (s.maxy - s.miny) * TRRandFrac();
  VKAct *anim = m_Stat ? TRAnimAct(c->modelp) : nullptr;
  if (c->dvp.y < c->dv.y) {
    c->dvs.y = t.m_StepUp * (0.5f + TRRandFrac());
    if (anim) SetAnimSpeed(anim, c->speed);
  } else {
    c->dvs.y = -t.m_StepDown * (0.5f + TRRandFrac());
    c->dv.x = c->dv.x * (t.m_StepDown / t.m_StepUp);
    c->dv.z = c->dv.z * (t.m_StepDown / t.m_StepUp);
    // Sinking plays at half speed. It is taken from the stored speed, so repeated legs do not slow
    // the animation further.
    if (anim) SetAnimSpeed(anim, 0.5f * c->speed);
  }
  // The count is cut to a whole number and the end height is pulled back to match: a rise of 1.0
  // at 0.3 per step takes 3 steps and ends at 0.9.
  c->steps = (int32_t)((c->dv.y - c->dvp.y) / c->dvs.y);
  c->dv.y = c->dvp.y + (float)c->steps * c->dvs.y;
  if (c->steps != 0) {
    c->dvs.x = (c->dv.x - c->dvp.x) / (float)c->steps;
    c->dvs.z = (c->dv.z - c->dvp.z) / (float)c->steps;
  }
}

void TRJellyMove::Execute() {
  const TRJellyMoveProps &t = Props();
  if (t.m_numClones == 0) {
    Deactivate(1);
    return;
  }
  VKBrick *camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (m_Clones.empty() || !camera) return;
  camera->InvalidatePos(0);
  float d2 = TRDist2(m_Sector, camera);
  // Nothing is rendered, so the legs pause with their remaining steps and go on later.
  if (SetRender(d2, nullptr) <= 0) return;
  // All clones swap together by the sector's distance, and testing m_Stat makes the swap happen
  // only when the plane is crossed.
  if (d2 < m_LodFarp && !m_Stat) SwapSpr(true, nullptr);
  if (d2 >= m_LodFarp && m_Stat) SwapSpr(false, nullptr);
  for (TRClone &c : m_Clones) {
    if (!c.modelp) continue;
    // A sector without height plans legs without a step: after a bounded
    // number of plans the jellyfish waits for the next frame.
    for (int k = 0; c.steps == 0 && k < kRedraws; k++) GenStep(&c);
    if (c.steps == 0) continue;
    // Only the brick on show is moved; the hidden one is not kept in step here.
    VKBrick *shown = m_Stat ? (VKBrick *)c.modelp : (VKBrick *)c.spritep;
    shown->mtx.m_Value.t += c.dvs;
    shown->InvalidatePos(0);
    c.steps -= 1;
  }
}

void TRJellyMove::OnAutoCollision(VKColiInfo *info, int) {
  TRClone *hit = TRCloneHit(m_Clones, info);
  if (!hit) return;
  const TRJellyMoveProps &t = Props();
  // Damage depends on this group bit, but the jellyfish dies whatever touched it.
  if (info->common_group & 0x100000) TRSendDamage(trZuvo, t.m_Damage);
  if (m_Die) TRAttachDieEffect(m_Die);
  // Deletion is only flagged, so both pointers can still be used for the attach calls below.
  hit->modelp->SetFlag(VKF_DELETE | VKF_HIDDEN);
  hit->spritep->SetFlag(VKF_DELETE | VKF_HIDDEN);
  TRAttachFront(m_Sector, hit->spritep);
  TRAttachFront(m_Sector, hit->modelp);
  // The empty modelp marks the slot as dead; the vector keeps its size.
  hit->modelp = nullptr;
  TRPlaySound(t.m_DieSnd, 0);
}

void TRJellyMove::OnDeactivate() {
  // Only a built act (even one of no jellyfish) has bricks to give back.
  if (!m_Sector) return;
  TRCloneRelease(m_Sector, m_Clones.data(), (int)m_Clones.size(), m_Stat);
  m_Clones.clear();
  for (VKBrick *b : {(VKBrick *)m_Model, (VKBrick *)m_Sprite, m_Die}) {
    if (!b) continue;
    // Hidden before being attached, so the source bricks do not appear in the sector.
    b->SetFlag(VKF_HIDDEN);
    TRAttachFront(m_Sector, b);
  }
  // Undoes the flag change of OnActivate, but only for acts whose id is below the static object
  // count.
  if (GetID() < VKBase::m_nStaticObjNum) {
    m_Sector->ClrFlag(VKF_RESIDENT);
    m_Sector->SetFlag(VKF_AUTOMATIC);
  }
  // Marks the act as not built, so the destructor leaves the bricks alone.
  m_Sector = nullptr;
  m_Die = nullptr;
}
