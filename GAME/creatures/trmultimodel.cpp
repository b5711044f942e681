// Models drawn at many places, and the sprite that fades near the camera.
#include "GAME/creatures/trmultimodel.h"

#include <cmath>

#include "GAME/core/trutil.h"
#include "VK/vk3dsprite.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"
#include "VK/vkmorani.h"
#include "VK/vkrender.h"

// --- registration -------------------------------------------------------------------

namespace {
// Draws one model at many offsets by exchanging its mesh reference before each copy is queued, and
// fades a sprite by writing to a private copy of its material. Init makes one mesh per animation
// key, Render picks among them with a clock that it advances itself, and ReleasePoses has to run
// before the model is set up again or destroyed. The fading act prepares its material and a fixed
// inverse matrix on activation; Execute then derives the transparency from the camera's place in
// that frame.
VKBrickFactory *MultiModelOwner() { return &TRMultiModelFactoryInstance; }
VKBrickFactory *SpriteOwner() { return &VK3dSpriteFactoryInstance; }
}  // namespace

TRMultiModelFactory TRMultiModelFactoryInstance("TRMultiModel", &VKModelFactoryInstance);
TRMultiRenderFactory TRMultiRenderFactoryInstance("TRMultiRender", MultiModelOwner);
TRToTransparentFactory TRToTransparentFactoryInstance("TRToTransparent", SpriteOwner);

VK_REGISTER_TEMPLATE_FIELDS(TRMultiModel, TR_MULTIMODEL_FIELDS)
VK_PROP_TEMPLATE_FLAGS(TRMultiModel, VKPropResource, m_MorphAnimID, 8)

VK_REGISTER_TEMPLATE_FIELDS(TRToTransparent, TR_TOTRANSPARENT_FIELDS)

TRMultiModelProps::TRMultiModelProps() { TR_MULTIMODEL_FIELDS(VK_FIELD_DEFAULT) }

TRToTransparentProps::TRToTransparentProps() {
  TR_TOTRANSPARENT_FIELDS(VK_FIELD_DEFAULT)
}

VKBrickFactory *TRMultiModel::GetBrickFactory() { return &TRMultiModelFactoryInstance; }
VKBrickFactory *TRMultiModel::Factory() { return &TRMultiModelFactoryInstance; }
VKActFactory *TRMultiRender::GetActFactory() { return &TRMultiRenderFactoryInstance; }
VKActFactory *TRToTransparent::GetActFactory() { return &TRToTransparentFactoryInstance; }

// --- the multi-position model -------------------------------------------------------

const TRMultiModelProps *TRMultiModel::Props() const {
  VKBrickProps *t = GetProps();
  if (t && t->IsDerivedFrom(TRMultiModelFactoryInstance.m_nType)) return static_cast<const TRMultiModelProps *>(t);
  return nullptr;
}

void TRMultiModel::Init(VKBrickProps *props) {
  // Poses from an earlier Init go first, while m_OldMesh and ph still describe them.
  ReleasePoses();
  VKBrick::Init(props);
  pMesh = GetMesh();
  // This and the later early returns leave pRes null, so Render draws the model's own mesh.
  if (!pMesh || !props || !props->IsDerivedFrom(TRMultiModelFactoryInstance.m_nType)) return;
  auto *t = static_cast<TRMultiModelProps *>(props);
  VKResource *res = t->m_MorphAnimID.m_ID.GetRes();
  if (!res || res->GetClassId() != VKCLASS_GMOA) return;
  VKAnimSeq *seq = static_cast<VKMorphAnimRes *>(res)->GetSeq();
  const int32_t keys = seq ? seq->GetSeqLength(0) : 0;
  // Without a key there is no pose to show: the plain mesh is drawn.
  if (keys <= 0) return;
  // Set once keys is known to be positive, because Render divides by ph whenever pRes is set.
  pRes = static_cast<VKMorphAnimRes *>(res);
  ph = keys;
  m_MeshID.reset(new VKCacheID[(size_t)ph]);
  // Keeps the model's own mesh referenced while Render points m_3dModelID at the poses.
  m_OldMesh.Change(m_3dModelID.GetID());
  for (int32_t k = 0; k < ph; k++) {
    m_MeshID[(size_t)k].Change(pMesh->CreateClone());
    pRes->Morph(VKMeshOf(m_MeshID[(size_t)k].GetRes()), 0, k);
  }
}

void TRMultiModel::ReleasePoses() {
  if (!m_MeshID) return;
  // The model may still refer to the last pose drawn, so its own mesh goes back before the poses
  // are dropped.
  m_3dModelID.m_ID.Change(m_OldMesh.GetID());
  for (int32_t k = 0; k < ph; k++) {
    // The arrays belong to the animation.
    if (VKMesh *m = VKMeshOf(m_MeshID[(size_t)k].GetRes())) {
      // The pointers are cleared before the reference is dropped, so that freeing a pose mesh
      // cannot free arrays it shares.
      m->m_pVertPos = nullptr;
      m->m_pVertNorm = nullptr;
      m->m_pVertUV = nullptr;
      m->m_pVertColor = nullptr;
      m->m_pTri = nullptr;
      m->m_pTriNorm = nullptr;
    }
    m_MeshID[(size_t)k].Change(0);
  }
  m_MeshID.reset();
  m_OldMesh.Change(0);
  pRes = nullptr;
  ph = 0;
}

TRMultiModel::~TRMultiModel() { ReleasePoses(); }

void TRMultiModel::Render(VKMatrix &m) {
  const TRMultiModelProps *t = Props();
  if (!t) {
    VKModel::Render(m);
    return;
  }
  VKMatrix at;
  if (t->m_Rotate) {
    at = m;
  } else {
    // Without m_Rotate the copies keep the model's scale and position but stay aligned with the
    // world axes.
    at.MakeIdentity();
    at.Scale(m.vx.GetLength(), m.vy.GetLength(), m.vz.GetLength());
    at.t = m.t;
  }
  const VKVect base = m.t;
  VKRenderSystem *r = VKGetRenderSystem();
  const int64_t clock = (int64_t)std::trunc(m_Time);
  for (int32_t i = 0; i < t->m_Positions.m_nCount; i++) {
    if (pRes) {
      // Neighbouring copies show neighbouring poses: with 4 poses and the clock at 2, copy 3 shows
      // pose 5 % 4 = 1. A negative clock gives a negative remainder, which the next line lifts
      // into range: -3 becomes 1.
      int64_t k = ((int64_t)i + clock) % ph;
      if (k < 0) k += ph;
      m_3dModelID.m_ID.Change(m_MeshID[(size_t)k].GetID());
    }
    const VKVect &off = t->m_Positions.m_pArray[i];
    // The offset is added to the world position as it stands, neither rotated nor scaled, even
    // when m_Rotate is set.
    at.t.x = base.x + off.x;
    at.t.y = base.y + off.y;
    at.t.z = base.z + off.z;
    if (r && GetMesh()) r->RenderModel(this, at);
  }
  // Advances once per call, after the copies, so they all share one clock value. A speed of 0.25
  // changes the pose every fourth draw, and a paused game holds it.
  if (!vkpGame || !vkpGame->IsPaused()) m_Time += t->m_Speed;
}

// --- the do-nothing act -------------------------------------------------------------

TRMultiRender::~TRMultiRender() = default;

void TRMultiRender::OnActivate() { Deactivate(1); }

// --- the fading sprite --------------------------------------------------------------

TRToTransparent::~TRToTransparent() = default;

void TRToTransparent::OnActivate() {
  const TRToTransparentProps &t = VKTemplateOf<TRToTransparentProps>(this, TRToTransparentFactoryInstance);
  // Cleared first, so that any early return below leaves Execute with nothing to do.
  m_SprMat = nullptr;
  m_MatID.reset();
  VKBrick *owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType)) return;
  auto *sprite = static_cast<VK3dSprite *>(owner);
  VKMaterial *mat = VKMaterialOf(sprite->m_MaterialID.m_ID.GetRes());
  // A sprite without a material has nothing to fade.
  if (!mat) return;
  // Fading a clone leaves other users of the original material unchanged.
  int32_t copy = mat->CreateClone();
  if (!copy) return;
  m_MatID = std::make_unique<VKCacheID>();
  m_MatID->Change(copy);
  m_SprMat = VKMaterialOf(m_MatID->GetRes());
  sprite->m_MaterialID.m_ID.Change(copy);
  if (m_SprMat) m_SprMat->SetTransparency(0.0f);
  m_Start2 = t.m_Start * t.m_Start;
  m_End2 = t.m_End * t.m_End;
  // Taken once, so the fade is measured from where the sprite stood at activation even if it moves
  // later.
  m_InvMx.Invert(sprite->GetAbsMatrix());
}

void TRToTransparent::Execute() {
  VKBrick *camera = vkpGame ? vkpGame->GetActiveCamera() : nullptr;
  if (!m_SprMat || !camera) return;
  const TRToTransparentProps &t = VKTemplateOf<TRToTransparentProps>(this, TRToTransparentFactoryInstance);
  VKVect q;
  m_InvMx.Trf(camera->GetAbsMatrix().t, q);
  // Measured in the sprite's own frame, so a scaled sprite also scales the distances at which it
  // fades.
  const float d2 = q.GetLength2();
  float a;
  // 0 is opaque and 1 is fully transparent; a camera at positive z is behind the sprite. With
  // m_Start 10 and m_End 2, a distance of 4 gives 1 - (4 - 2) / 8 = 0.75. The square root is
  // needed only inside the band.
  if (q.z > 0.0f)
    a = 1.0f;
  else if (d2 > m_Start2)
    a = 0.0f;
  else if (d2 < m_End2 || t.m_Start == t.m_End)  // a band without width has no fade
    a = 1.0f;
  else
    a = 1.0f - (std::sqrt(d2) - t.m_End) / (t.m_Start - t.m_End);
  m_SprMat->SetTransparency(a);
}

void TRToTransparent::OnDeactivate() {
  // The sprite's own reference keeps the copy in use; the raw pointer is cleared with the act's
  // reference so Execute stops writing to it.
  m_MatID.reset();
  m_SprMat = nullptr;
}
