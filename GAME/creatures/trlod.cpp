// Distance level of detail of single creatures and of clone populations.
#include "GAME/creatures/trlod.h"

#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/levelscript.h"
#include "GAME/core/trutil.h"
#include "VK/diag.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"
#include "VK/vkres.h"

// Shows a creature as a model up close, as a sprite further off, and not at all beyond the far
// plane. Activation resolves the pair, takes it out of the tree and runs three virtual steps in a
// fixed order: Inits prepares the bricks, SetRender attaches what the status names, and SwapSpr
// changes the choice. The population act reuses that activation and overrides the three steps to
// loop over a clone table, so its count and box must be set before the base activation runs.
// Deactivation undoes the work under the control of m_Holding, and the population act also writes
// deaths and the frame count into the owner's template for later regrowth.
TRLODActFactory TRLODActFactoryInstance("TRLODAct", VKBrick::Factory);
TRMultiLODActFactory TRMultiLODActFactoryInstance("TRMultiLODAct", VKBrick::Factory, &TRLODActFactoryInstance);
TRMultiReferenceFactory TRMultiReferenceFactoryInstance("TRMultiReference", &VKReferenceFactoryInstance);

VK_REGISTER_FIELDS(TRLODAct, TR_LOD_FIELDS)
VK_REGISTER_TEMPLATE_FIELDS(TRLODAct, TR_LOD_TEMPLATE_FIELDS)
VK_PROP_TEMPLATE(TRMultiLODAct, VKPropReal, m_ScaleRange)
VK_REGISTER_TEMPLATE_FIELDS(TRMultiReference, TR_MULTIREFERENCE_FIELDS)

VKActFactory *TRLODAct::GetActFactory() { return &TRLODActFactoryInstance; }
VKActFactory *TRLODAct::Factory() { return &TRLODActFactoryInstance; }
VKActFactory *TRMultiLODAct::GetActFactory() { return &TRMultiLODActFactoryInstance; }
VKActFactory *TRMultiLODAct::Factory() { return &TRMultiLODActFactoryInstance; }
VKBrickFactory *TRMultiReference::GetBrickFactory() { return &TRMultiReferenceFactoryInstance; }
VKBrickFactory *TRMultiReference::Factory() { return &TRMultiReferenceFactoryInstance; }

TRLODActProps::TRLODActProps() {
  TR_LOD_FIELDS(VK_FIELD_DEFAULT)
  TR_LOD_TEMPLATE_FIELDS(VK_FIELD_DEFAULT)
}
// A range of 0.5 lets a clone's scale differ from the prototype's by up to half of it either way.
TRMultiLODActProps::TRMultiLODActProps() { m_ScaleRange = 0.5f; }
TRMultiReferenceProps::TRMultiReferenceProps() {
  m_RegTick = 0;
  m_NumberMax = -1;
  TR_MULTIREFERENCE_FIELDS(VK_FIELD_DEFAULT)
}

TRLODAct::TRLODAct() {
  TR_LOD_FIELDS(VK_FIELD_DEFAULT)
}
TRMultiLODAct::TRMultiLODAct() = default;

namespace {

float RowLength(const VKVect &v) { return v.GetLength(); }

// Writes the translation alone and leaves rotation and scale as they are. It does not invalidate
// the position, so callers follow it with InvalidatePos.
void SetTrans(VKBrick *b, const VKVect &t) {
  b->mtx.m_Value.t.x = t.x;
  b->mtx.m_Value.t.y = t.y;
  b->mtx.m_Value.t.z = t.z;
}

}  // namespace

TRLODActProps *TRLODAct::LODProps() { return &TRTemplateRef<TRLODActProps>(this, TRLODActFactoryInstance); }

// Stays squared to spare a square root, so it must be compared with squared limits such as
// m_Farp2. The 0 returned without a camera counts as very near, which favours the model.
float TRLODAct::CameraDist2() {
  VKBrick *cam = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!cam || !m_Parent) return 0.0f;
  VKVect d = m_Parent->GetAbsMatrix().t - cam->GetAbsMatrix().t;
  return d.GetLength2();
}

void TRLODAct::OnActivate() {
  m_Parent = GetOwner();
  m_Morph = nullptr;
  m_SpeedBck = 0;
  m_Model = TRBrickAs<VKModel>(m_ModelID, VKModel::Factory()->m_nType);
  m_Sprite = TRBrickAs<VK3dSprite>(m_SpriteID, VK3dSprite::Factory()->m_nType);
  if (!m_Parent || !m_Model || !m_Sprite) {
    GameTrace("%s %d without model or sprite: deactivated", GetActFactory()->GetClassName(), (int)m_nID);
    m_Model = nullptr;
    m_Sprite = nullptr;
    Deactivate(0);
    return;
  }
  m_Sprite->Activate();
  m_Resident = 0;
  m_SprMat = VKMaterialOf(vkCache->GetRes(m_Sprite->m_MaterialID.GetID()));
  // Kept so that OnDeactivate can undo transparency changes made while the act ran.
  if (m_SprMat) m_Transp = m_SprMat->GetTransparency();
  VKAct *first = m_Model->GetFirstAct();
  // Only the model's first act is looked at; a morph further down its list leaves m_Morph null.
  if (first && first->IsDerivedFrom(VKCompMorphFactoryInstance.m_nType)) {
    m_Morph = static_cast<VKCompMorph *>(first);
    m_SpeedBck = m_Morph->m_Speed;
  }
  m_Model->Remove();
  m_Sprite->Remove();
  // From here on both bricks are outside the tree, and GiveBack has to return them.
  m_Holding = 1;
  VKVect zero{};
  // The scale argument is measured before the call because Inits resets the model's matrix. In a
  // population act this virtual call builds the clones.
  Inits(m_Model, m_Sprite, zero, RowLength(m_Model->mtx.m_Value.vx));
  TRLODActProps *props = LODProps();
  // Limits are squared once to match CameraDist2: the defaults 50 and 100 become 2500 and 10000.
  m_LodFarp2 = props->m_LODFarPlane * props->m_LODFarPlane;
  m_Farp2 = props->m_FarPlane * props->m_FarPlane;
  float d = CameraDist2();
  int r = SetRender(d, props);
  // Inits left the status at 0, so SetRender has attached the sprite and only the near case needs
  // a swap. A camera 30 away gives 900, below 2500, and the model is shown.
  if (r == 1 && d < m_LodFarp2) SwapSpr(1, props, m_Model, m_Sprite, &m_LODStatus);
}

void TRLODAct::Inits(VKModel *model, VK3dSprite *sprite, VKVect &pos, float scale) {
  VKBox box{};
  model->GetBoundingBox(box);
  VKMatrix &mm = model->mtx.m_Value;
  // Drops any rotation and offset the model had; the uniform scale passed in is all that goes
  // back.
  mm.MakeIdentity();
  mm.Scale(scale);
  model->InvalidatePos(0);
  VKMatrix &sm = sprite->mtx.m_Value;
  sm.MakeIdentity();
  // Sizes the sprite to the model's width: sprite scale 1, model scale 2 and a box 3 wide give 6.
  sprite->m_Scale = sprite->m_Scale * (scale * (box.maxx - box.minx));
  SetTrans(sprite, pos);
  sprite->InvalidatePos(0);
  m_LODStatus = 0;
}

// Acts only when the far plane is crossed, with m_Resident remembering the side. A distance
// exactly on the plane counts as inside.
int TRLODAct::SetRender(float d, TRLODActProps *) {
  VKBrick *shown = m_LODStatus == 1 ? static_cast<VKBrick *>(m_Model) : m_Sprite;
  if (d > m_Farp2) {
    if (m_Resident == 1) {
      m_Resident = 0;
      if (shown) shown->Remove();
    }
    return 0;
  }
  if (m_Resident == 0) {
    m_Resident = 1;
    if (shown) {
      shown->Remove();
      m_Parent->AddChild(shown);
      shown->InvalidatePos(0);
    }
  }
  return 1;
}

// Attaches the chosen brick without looking at m_Resident, which is why activation calls it only
// after SetRender has returned 1.
void TRLODAct::SwapSpr(int toModel, TRLODActProps *props, VKModel *model, VK3dSprite *sprite, int32_t *status) {
  if (!model || !sprite || !m_Parent) return;
  float dy = props ? (float)props->m_DeltaY : 0.0f;
  if (toModel) {
    // The position comes from the brick being replaced, so movement applied to it carries over.
    // With m_DeltaY 0.5 and a model scale of 2, the model stands 1 higher than the sprite.
    VKVect t = sprite->mtx.m_Value.t;
    t.y += dy * RowLength(model->mtx.m_Value.vx);
    SetTrans(model, t);
    sprite->Remove();
    model->Remove();
    m_Parent->AddChild(model);
    model->InvalidatePos(0);
    // Written through the pointer because a clone keeps its own status, apart from m_LODStatus.
    SetLODStatus(status, toModel);
  } else {
    VKVect t = model->mtx.m_Value.t;
    t.y -= dy * (float)sprite->m_Scale;
    SetTrans(sprite, t);
    model->Remove();
    sprite->Remove();
    m_Parent->AddChild(sprite);
    sprite->InvalidatePos(0);
    SetLODStatus(status, 0);
  }
}

void TRLODAct::GiveBack() {
  if (!m_Holding) return;
  // Cleared first so that the destructor does nothing after a normal deactivation.
  m_Holding = 0;
  if (!m_Parent) return;
  if (m_Model) {
    m_Model->Remove();
    m_Parent->AddChild(m_Model);
    m_Model->InvalidatePos(0);
  }
  if (m_Sprite) {
    m_Sprite->Remove();
    m_Parent->AddChild(m_Sprite);
    m_Sprite->InvalidatePos(0);
  }
}

void TRLODAct::OnDeactivate() {
  // Must come before GiveBack, which clears m_Holding. An activation that failed has no saved
  // transparency to restore.
  if (m_SprMat && m_Holding) m_SprMat->SetTransparency(m_Transp);
  GiveBack();
  m_Resident = 0;
}

TRLODAct::~TRLODAct() { GiveBack(); }

// --- populations ---------------------------------------------------------------------------

void TRMultiLODAct::OnActivate() {
  VKBrick *owner = GetOwner();
  VKBrickProps *tp = owner ? owner->GetProps() : nullptr;
  if (!tp || !tp->IsDerivedFrom(TRMultiReferenceFactoryInstance.m_nType)) {
    GameTrace("%s %d without a population: deactivated", GetActFactory()->GetClassName(), (int)m_nID);
    Deactivate(0);
    return;
  }
  auto *ref = static_cast<TRMultiReferenceProps *>(tp);
  // The first activation fixes the authored number as the ceiling for later regrowth.
  if (ref->m_NumberMax == -1) ref->m_NumberMax = (int32_t)ref->m_Number;
  if (ref->m_BornFreq > 0.0f && ref->m_Number < ref->m_NumberMax) {
    // Frames since the last deactivation times frame time, divided by the seconds one birth takes.
    // 9000 frames of 0.04 s are 360 s; at 2 minutes per birth, 3 are born.
    float born = (float)(TRDrawnFrame() - ref->m_RegTick) * vkActFrameTime /
                 ((float)ref->m_BornFreq * 60.0f);
    if (born > 0.0f) {
      // The float is capped before conversion, as an out-of-range cast is undefined, and the
      // 64-bit sum cannot overflow before the ceiling is applied.
      int64_t n = (int64_t)ref->m_Number + (born < 2147483647.0f ? (int64_t)born : (int64_t)INT32_MAX);
      ref->m_Number = (int32_t)(n < ref->m_NumberMax ? n : (int64_t)ref->m_NumberMax);
    }
  }
  m_Number = ref->m_Number < 0 ? 0 : (int32_t)ref->m_Number;
  m_Box = &ref->m_Box.m_Value;
  m_Sonar = -1;
  // Comes last because it calls the Inits override, which reads m_Number and m_Box.
  TRLODAct::OnActivate();
}

void TRMultiLODAct::Inits(VKModel *model, VK3dSprite *sprite, VKVect &, float) {
  if (m_Number <= 0 || !m_Box) return;
  VKBrick *owner = GetOwner();
  if (owner && owner->IsDerivedFrom(TRMultiReferenceFactoryInstance.m_nType))
    static_cast<TRMultiReference *>(owner)->m_Act = this;
  // The bounded count is stored back so that later loops over m_Number match the table's length.
  const int32_t N = m_Number = TRBoundCount(this, "m_Number", m_Number);
  m_Clones = new LODclone[N];
  VKVect *placed = new VKVect[N];
  const VKBox &box = *m_Box;
  // Splits each side into N steps: a side from 0 to 100 with N = 4 gives 0, 25, 50 or 75, so the
  // upper edge is not used.
  float cx = (box.maxx - box.minx) / (float)N, cy = (box.maxy - box.miny) / (float)N,
        cz = (box.maxz - box.minz) / (float)N;
  // A box flat in x and z has a single (x, z) cell: the clones share it.
  bool distinct = box.maxx != box.minx || box.maxz != box.minz;
  float range = VKTemplateOf<TRMultiLODActProps>(this, TRMultiLODActFactoryInstance).m_ScaleRange;
  VKBrickProps *spriteTemplate = sprite->GetProps();
  for (int32_t i = 0; i < N; i++) {
    LODclone &c = m_Clones[i];
    c.modelp = static_cast<VKModel *>(m_Parent->Clone(model, 1, 0x800));
    c.spritep = static_cast<VK3dSprite *>(spriteTemplate ? m_Parent->Clone(spriteTemplate, 1, 0)
                                                         : m_Parent->Clone(sprite, 1, 0));
    if (c.modelp) {
      c.modelp->Activate();
      c.modelp->Remove();
    }
    if (c.spritep) {
      c.spritep->Activate();
      c.spritep->Remove();
    }
    c.LODstatus = 0;
    VKVect p;
    // Draws again while another clone has the same x and z, whatever its height. After 64 * N
    // retries a shared cell is accepted, so the loop ends.
    for (int32_t tries = 0;; tries++) {
      p.x = box.minx + (float)(VKNextRandom() % N) * cx;
      p.y = box.miny + (float)(VKNextRandom() % N) * cy;
      p.z = box.minz + (float)(VKNextRandom() % N) * cz;
      if (!distinct || tries >= 64 * N) break;
      bool taken = false;
      // Exact float comparison works here because equal cell numbers go through the same
      // arithmetic.
      for (int32_t j = 0; j < i && !taken; j++) taken = placed[j].x == p.x && placed[j].z == p.z;
      if (!taken) break;
    }
    placed[i] = p;
    float s0 = RowLength(model->mtx.m_Value.vx);
    float u = TRRandFrac();
    // With s0 = 2, range 0.5 and u = 0.25 this gives 2 + 2 * (0.25 - 0.5) = 1.5.
    c.scale = s0 + s0 * (2.0f * range * u - range);
    c.posi = p;
    // The qualified name selects the base version; a virtual call would re-enter this method.
    if (c.modelp && c.spritep) TRLODAct::Inits(c.modelp, c.spritep, c.posi, c.scale);
  }
  delete[] placed;
}

int TRMultiLODAct::SetRender(float d, TRLODActProps *) {
  bool far = d > m_Farp2;
  bool change = far ? m_Resident == 1 : m_Resident == 0;
  // One flag serves the whole population, so the clones come and go together by the one distance
  // passed in.
  m_Resident = far ? 0 : 1;
  if (change && m_Clones) {
    for (int32_t i = 0; i < m_Number; i++) {
      LODclone &c = m_Clones[i];
      if (!c.modelp) continue;
      VKBrick *shown = c.LODstatus == 1 ? static_cast<VKBrick *>(c.modelp) : c.spritep;
      if (!shown) continue;
      shown->Remove();
      if (!far) {
        m_Parent->AddChild(shown);
        shown->InvalidatePos(0);
      }
    }
  }
  return far ? 0 : 1;
}

void TRMultiLODAct::SwapSpr(int toModel, TRLODActProps *props, VKModel *, VK3dSprite *, int32_t *) {
  for (int32_t i = 0; m_Clones && i < m_Number; i++) {
    LODclone &c = m_Clones[i];
    // Also qualified to reach the base swap. The pair and status passed by the caller are ignored
    // in favour of the table's.
    if (c.modelp) TRLODAct::SwapSpr(toModel, props, c.modelp, c.spritep, &c.LODstatus);
  }
  m_Sonar = -1;
}

int32_t TRMultiLODAct::ReleaseClones() {
  int32_t dead = 0;
  if (!m_Clones) return 0;
  for (int32_t i = 0; i < m_Number; i++) {
    LODclone &c = m_Clones[i];
    VKBrick *bricks[2] = {c.spritep, c.modelp};
    // The sprite of a dead clone is handed over too, although its model pointer is null.
    for (VKBrick *b : bricks) {
      if (!b) continue;
      b->Remove();
      b->SetFlag(0x101);
      if (m_Parent) m_Parent->AddChild(b);
    }
    if (!c.modelp) dead++;
  }
  delete[] m_Clones;
  m_Clones = nullptr;
  return dead;
}

void TRMultiLODAct::OnDeactivate() {
  // Read before the base call, which clears m_Holding.
  bool built = m_Holding;  // an activation that found no population built nothing
  TRLODAct::OnDeactivate();
  if (!built) return;
  VKBrick *owner = GetOwner();
  VKBrickProps *tp = owner ? owner->GetProps() : nullptr;
  auto *ref = tp && tp->IsDerivedFrom(TRMultiReferenceFactoryInstance.m_nType) ? static_cast<TRMultiReferenceProps *>(tp)
                                                                                 : nullptr;
  if (ref) ref->m_RegTick = TRDrawnFrame();
  if (owner) owner->SetFlag(1);
  if (m_Clones && m_Number != 0) {
    int32_t dead = ReleaseClones();
    // A population of 5 with 2 dead is stored as 3, the number the next activation starts from.
    if (ref && ref->m_Number != 0) ref->m_Number = ref->m_Number - dead;
  }
  delete[] m_Clones;
  m_Clones = nullptr;
}

TRMultiLODAct::~TRMultiLODAct() {
  ReleaseClones();
  if (VKBrick *owner = GetOwner()) {
    // The link is cleared only if it still names this act, so an act that has since taken over the
    // group stays linked.
    if (owner->IsDerivedFrom(TRMultiReferenceFactoryInstance.m_nType) &&
        static_cast<TRMultiReference *>(owner)->m_Act == this)
      static_cast<TRMultiReference *>(owner)->m_Act = nullptr;
  }
}
