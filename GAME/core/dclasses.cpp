// The game's model bricks: TRModel, JXEnvModel and TRGift.
#include "GAME/core/dclasses.h"

#include <cmath>
#include <cstring>

#include "GAME/core/gamemsg.h"
#include "GAME/core/fxzq.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/core/trutil.h"
#include "GAME/core/zuvogame.h"
#include "GAME/player/player.h"
#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkhandle.h"
#include "VK/vkmat.h"
#include "VK/vkprim.h"
#include "VK/vksfx.h"

// Three model bricks register here, each factory built on the one before, so a type test against
// TRModel also accepts the later two. TRModel turns sonar and charge messages into act
// activations. JXEnvModel's Init collects the vertex ranges of reflective materials, and Render
// has CalcUV rewrite their texture coordinates before the draw. TRGift fades around a hide time
// kept in its props, not in the brick: OnDaroderHit sets it, and OnActivate and Execute check it
// through CheckTime before using it.
VKBuiltinBrickFactory<TRModel, TRModelProps> TRModelFactoryInstance("TRModel", &VKModelFactoryInstance);
VKBuiltinBrickFactory<JXEnvModel, JXEnvModelProps> JXEnvModelFactoryInstance("JXEnvModel",
                                                                            &TRModelFactoryInstance);
VKBuiltinBrickFactory<TRGift, TRGiftProps> TRGiftFactoryInstance("TRGift", &JXEnvModelFactoryInstance);

VK_REGISTER_FIELDS(TRModel, TR_MODEL_FIELDS)
VK_PROP_TEMPLATE(TRModel, VKPropReal, m_Mass)
VK_REGISTER_TEMPLATE_FIELDS(JXEnvModel, JX_ENVMODEL_FIELDS)
VK_REGISTER_FIELDS(TRGift, TR_GIFT_FIELDS)
VK_PROP_TEMPLATE(TRGift, VKPropIntArray, m_tasknum)

// --- TRModel ----------------------------------------------------------------------------

TRModelProps::TRModelProps() { m_Mass = 0.0001f; }

TRModel::TRModel() { SetMessageHandler(TRModelHnd); }

VKBrickFactory *TRModel::GetBrickFactory() { return &TRModelFactoryInstance; }
VKBrickFactory *TRModel::Factory() { return &TRModelFactoryInstance; }

// The mass is read from the template on each call; without TRModel props it falls back to 0.0001,
// the same value the props start with.
float TRModel::GetMass() {
  VKBrickProps *t = GetProps();
  return t && t->IsDerivedFrom(TRModelFactoryInstance.m_nType) ? (float)static_cast<TRModelProps *>(t)->m_Mass
                                                               : 0.0001f;
}

int32_t TRModelHnd(VKBrick *brick, int32_t code, float *) {
  if (!brick || !brick->IsDerivedFrom(TRModelFactoryInstance.m_nType)) return 0;
  auto *m = static_cast<TRModel *>(brick);
  int32_t id = 0;
  if (code == TRMSG_CHRG)
    id = m->m_OnCharge;
  else if (code == TRMSG_SONR)
    id = TRPlayerPowerSonar() ? (int32_t)m->m_OnPowerSonarHit : (int32_t)m->m_OnSonarHit;
  // An unset link leaves id at 0 and skips the lookup. The main type is checked before the cast,
  // so an id that names something other than an act does nothing.
  VKBase *o = id ? VKBase::GetObj(id) : nullptr;
  if (o && o->GetMainType() == VK_MAINTYPE_ACT) static_cast<VKAct *>(o)->Activate(1);
  return 0;
}

// --- JXEnvModel -------------------------------------------------------------------------

JXEnvModelProps::JXEnvModelProps() {
  JX_ENVMODEL_FIELDS(VK_FIELD_DEFAULT)
}

VKBrickFactory *JXEnvModel::GetBrickFactory() { return &JXEnvModelFactoryInstance; }
VKBrickFactory *JXEnvModel::Factory() { return &JXEnvModelFactoryInstance; }

JXEnvModel::~JXEnvModel() {
  // The model's own mesh copy (and the materials cloned into it) goes with
  // the model's reference to it.
  m_bMorph = 0;
  delete[] m_pEnvList;
  m_pEnvList = nullptr;
  m_nEnvNum = 0;
}

void JXEnvModel::Init(VKBrickProps *props) {
  VKBrick::Init(props);
  // Without a mesh the range list stays empty, and Render then draws the model without calling
  // CalcUV.
  if (!GetMesh()) return;
  BeginMorph(0);
  m_bMorph = 1;
  // The mesh is fetched again because BeginMorph has given the model its own copy; the edits below
  // must go to that copy.
  VKMesh *mesh = GetMesh();
  int32_t n = mesh->m_nNumVert;
  if (n > 0) {
    auto *uv = static_cast<VKTexPos *>(VKMesh::AllocArray(sizeof(VKTexPos) * (size_t)n));
    if (mesh->m_pVertUV) std::memcpy(uv, mesh->m_pVertUV, sizeof(VKTexPos) * (size_t)n);
    else std::memset(uv, 0, sizeof(VKTexPos) * (size_t)n);
    // The mesh takes the array when SetVertUV succeeds; on failure it still belongs to this method
    // and is freed here.
    if (!mesh->SetVertUV(uv, n, 0)) VKMesh::FreeArray(uv);
  }
  VKMesh *parent = mesh->GetMorphParent();
  int32_t cap = 0;
  for (int32_t i = 0; i < mesh->GetMaterialNum(); i++) {
    VKMaterial *mat = mesh->GetMaterial(i);
    if (!mat) continue;
    int32_t refl = mat->GetIdRefl().GetID();
    if (!refl) continue;
    // A material that has phases qualifies only if its first phase already shows the reflection
    // texture; otherwise its authored coordinates are kept.
    if (mat->GetNumPhases() > 0 && mat->GetIdText(0) != refl) continue;
    // A material still shared with the parent mesh is cloned before its phases change, or other
    // users of the parent would change too. The clone replaces the entry, so the pointer is read
    // again afterwards.
    if (parent && parent->GetMaterialID(i) == mesh->GetMaterialID(i)) mesh->CloneMaterial(i, 0);
    mat = mesh->GetMaterial(i);
    if (!mat) continue;
    mat->DeletePhase(0);
    mat->SetNextPhase(refl);
    mat->SetActPhase(0);
    for (int32_t s = 0; s < mesh->GetNumTriSet(); s++) {
      VKTriSet *set = mesh->GetTriSet(s);
      if (!set || set->m_nMaterial != i) continue;
      // The list holds pairs, so a capacity of 8 ranges is 16 ints. The ninth range doubles it to
      // 16 ranges and copies the first eight over.
      if (m_nEnvNum == cap) {
        cap = cap ? cap * 2 : 8;
        auto *grown = new int32_t[(size_t)cap * 2];
        if (m_nEnvNum) std::memcpy(grown, m_pEnvList, sizeof(int32_t) * 2 * (size_t)m_nEnvNum);
        delete[] m_pEnvList;
        m_pEnvList = grown;
      }
      m_pEnvList[m_nEnvNum * 2] = set->m_nFirstVert;
      m_pEnvList[m_nEnvNum * 2 + 1] = set->m_nNumVert;
      m_nEnvNum++;
    }
  }
}

void JXEnvModel::Render(VKMatrix &m) {
  // The coordinates depend on the camera and the model's matrix, so they are worked out anew for
  // each draw.
  if (m_nEnvNum) CalcUV();
  VKModel::Render(m);
}

// Type 3 projects the turned normal onto axes facing the camera; the other types reflect the view
// ray at each vertex and map its x and z, with types 1 and 2 rescaling them first.
void JXEnvModel::CalcUV() {
  VKMesh *mesh = GetMesh();
  VKBrickProps *t = GetProps();
  if (!mesh || !vkpGame || !t || !t->IsDerivedFrom(JXEnvModelFactoryInstance.m_nType)) return;
  auto *p = static_cast<JXEnvModelProps *>(t);
  VKMatrix cam;
  vkpGame->GetCameraMatrix(cam);
  const VKMatrix &M = GetAbsMatrix();
  const int32_t nv = mesh->m_nNumVert;
  const float tu = p->tileu, tv = p->tilev;
  const int32_t kind = p->type;
  VKVect d, right, up;
  // The axes for type 3 come from the line between camera and model origin, so one set serves all
  // vertices of the model.
  if (kind == 3) {
    d = M.t - cam.t;
    d.Normalize();
    right.CrossProduct(cam.vy, d);
    right.Normalize();
    up.CrossProduct(d, right);
  }
  for (int32_t e = 0; e < m_nEnvNum; e++) {
    int32_t first = m_pEnvList[e * 2], count = m_pEnvList[e * 2 + 1];
    for (int32_t v = first; v < first + count; v++) {
      if (v < 0 || v >= nv || !mesh->m_pVertPos || !mesh->m_pVertNorm) continue;
      VKTexPos *uv = mesh->GetVertUV(v);
      VKVect pos = mesh->m_pVertPos[v], nrm = mesh->m_pVertNorm[v];
      if (kind == 3) {
        VKVect n = nrm;
        // On a flat face with equal normals every vertex would get the same coordinates; adding
        // the direction of the vertex from the model's origin spreads them out.
        if (p->usevertpos) {
          n = pos;
          n.Normalize();
          n += nrm;
        }
        VKVect w;
        M.Trf3x3(n, w);
        VKVect tt{w * right, w * up, w * d, 0};
        tt.Normalize();
        // With tiling 1 the unit vector covers the texture once: x = 1 gives u = 0, x = -1 gives u
        // = 1, and y = 1 gives v = 1.
        if (uv) *uv = VKTexPos{0.5f - 0.5f * tu * tt.x, 0.5f + 0.5f * tv * tt.y};
        continue;
      }
      VKVect wp;
      M.Trf(pos, wp);
      VKVect eye = cam.t - wp;
      VKVect n;
      M.Trf3x3(nrm, n);
      n.Normalize();
      // Mirrors the vertex-to-camera vector about the normal. For eye (3, 4, 0) and normal (0, 1,
      // 0) this gives (-3, 4, 0), normalized to (-0.6, 0.8, 0), so the camera's distance drops
      // out.
      VKVect r = n * (2 * (eye * n)) - eye;
      r.Normalize();
      if (kind == 1) {
        // The factor 0.95 keeps the root above zero even for r.y = -1, where k is about 0.32. At
        // r.y = 0, k is about 1.41 and x = 1 shrinks to about 0.71.
        float k = sqrtf(2 * (0.95f * r.y + 1));
        if (k != 0) {
          r.x /= k;
          r.z /= k;
        }
      } else if (kind == 2) {
        float den = 0.95f * r.y + 1;
        // A ray straight up (r.y = 1) gives k = 0, the texture's centre; a level ray gives k =
        // 0.5. The fmaxf keeps rounding above 1 from producing the root of a negative number.
        float k = den != 0 ? 0.5f * sqrtf(fmaxf(0.0f, (1 - r.y) / den)) : 0;
        r.x *= k;
        r.z *= k;
      }
      if (uv) *uv = VKTexPos{0.5f - 0.5f * tu * r.x, 0.5f + 0.5f * tv * r.z};
    }
  }
}

// --- TRGift -----------------------------------------------------------------------------

TRGiftProps::TRGiftProps() {
  TR_GIFT_FIELDS(VK_FIELD_DEFAULT)
}

// The base constructor has already installed TRModelHnd; setting GiftHnd here replaces it, so a
// gift does not run the model's sonar and charge links itself.
TRGift::TRGift() {
  TR_GIFT_FIELDS(VK_FIELD_DEFAULT)
  SetMessageHandler(GiftHnd);
}

VKBrickFactory *TRGift::GetBrickFactory() { return &TRGiftFactoryInstance; }
VKBrickFactory *TRGift::Factory() { return &TRGiftFactoryInstance; }

namespace {
TRGiftProps *GiftProps(VKBrick *b) {
  VKBrickProps *t = b->GetProps();
  return t && t->IsDerivedFrom(TRGiftFactoryInstance.m_nType) ? static_cast<TRGiftProps *>(t) : nullptr;
}
int32_t Now() { return vkpGame ? vkpGame->GetTime() : 0; }
}  // namespace

int32_t GiftHnd(VKBrick *brick, int32_t code, float *args) {
  if (code == TRMSG_SONR) {
    TRSendObject(trZuvo, TRMSG_SONARGIFT, brick);
    return 0;
  }
  // Without a parent the message is answered with -1; sonar was already answered with 0 above.
  VKBrick *parent = brick ? brick->GetParent() : nullptr;
  return parent ? parent->Message(code, args) : -1;
}

void TRGift::CheckTime(int32_t now) {
  TRGiftProps *t = GiftProps(this);
  // With a 30 s effect at time 5000 the latest accepted hide time is 35000; a stored 100000 is cut
  // back to 5000 and the gift may show again at once.
  if (t && (float)now + m_EffectTime * 1000.0f < (float)t->m_InvisibleTo) t->m_InvisibleTo = now;
}

void TRGift::OnActivate() {
  int32_t now = Now();
  CheckTime(now);
  TRGiftProps *t = GiftProps(this);
  // A gift activated inside its hide time starts fully hidden, instead of showing for the frames
  // Execute would need to fade it out.
  if (t && now < t->m_InvisibleTo) {
    m_Invisible = 1.0f;
    SetModelAlphaTree(0);
  }
}

void TRGift::Execute() {
  int32_t now = Now();
  CheckTime(now);
  TRGiftProps *t = GiftProps(this);
  int32_t until = t ? t->m_InvisibleTo : 0;
  if (TRPlayerActivated()) {
    // A gift the player no longer needs is removed only when fully hidden or past its hide time,
    // so one just taken finishes fading first.
    if (!TRPlayerNeedsGift(m_nCode) && (m_Invisible >= 1 || now >= until)) {
      SetFlag(VKF_DELETE);
      ClrFlag(VKF_ACTIVE);
      // The flags are cleared in the props as well, since those outlast this brick's own flag
      // changes.
      if (t) t->m_nFlags = t->m_nFlags & ~(VKF_RESIDENT | VKF_AUTOMATIC);
      GameTrace("gift %d removed", (int)GetID());
      return;
    }
    int active = TRPlayerGiftActive(m_nCode) ? 1 : 0;
    // m_ActiveGift starts at -1, which matches neither 0 nor 1, so the first pass with an active
    // player sets the appearance.
    if (active != m_ActiveGift) SetGiftAppearance(active);
    m_ActiveGift = active;
  }
  float before = m_Invisible;
  // Hiding takes about 10 frames at 0.1 each and returning about 50 at 0.02; the limits stop
  // rounding from leaving the 0..1 range.
  if (now < until && m_Invisible < 1)
    m_Invisible = fminf(m_Invisible + 0.1f, 1.0f);
  else if (now >= until && m_Invisible > 0)
    m_Invisible = fmaxf(m_Invisible - 0.02f, 0.0f);
  if (m_Invisible != before) SetModelAlphaTree(1 - m_Invisible);
  // The flag stays set through the whole fade back in and clears only when the gift is fully
  // shown.
  if (m_Invisible > 0)
    SetFlag(VKF_NOSEARCH);
  else
    ClrFlag(VKF_NOSEARCH);
}

void TRGift::OnDaroderHit(TRActor *actor, int code) {
  if (!TRPlayerGiftAvailable(m_nCode) || !actor) return;
  TRSendObject(actor, code, this);
  // A hit at time 10000 with a 30 s effect hides the gift until 38335, which is inside the limit
  // CheckTime allows.
  if (TRGiftProps *t = GiftProps(this)) t->m_InvisibleTo = Now() + (int32_t)(m_EffectTime * 1000.0f - 1665.0f);
  SetFlag(VKF_NOSEARCH);
  if (m_idOnHit) VKRequest(m_idOnHit, 1, 1);
  VKBase *s = VKBase::GetObj(m_idSound);
  if (s && s->IsDerivedFrom(VKSoundFactoryInstance.m_nType)) static_cast<VKSound *>(s)->PlaySound(0);
}

// Only direct children are reached; sprites keep their alpha in a field of their own, and children
// of other kinds are left alone.
void TRGift::SetModelAlphaTree(float alpha) {
  m_ModelAlpha = alpha;
  for (VKBrick *c = GetFirstChild(); c; c = c->GetNext()) {
    if (c->IsDerivedFrom(VK3dSprite::Factory()->m_nType))
      static_cast<VK3dSprite *>(c)->m_SpriteAlpha = alpha;
    else if (c->IsModel())
      static_cast<VKModel *>(c)->m_ModelAlpha = alpha;
  }
}

void TRGift::SetGiftAppearance(int active) {
  for (VKAct *a = GetFirstAct(); a; a = a->GetNext()) {
    if (a->IsDerivedFrom(QVColorizeFactoryInstance.m_nType)) {
      auto *c = static_cast<QVColorize *>(a);
      VKActProps *pt = a->GetProps();
      auto *t = pt && pt->IsDerivedFrom(QVColorizeFactoryInstance.m_nType) ? static_cast<QVColorizeProps *>(pt)
                                                                           : nullptr;
      // An inactive gift gets zero colour ranges; an active one gets them back from the act's
      // template, which is never written here.
      c->m_redmin = active && t ? (float)t->m_redmin : 0.0f;
      c->m_redmax = active && t ? (float)t->m_redmax : 0.0f;
      c->m_greenmin = active && t ? (float)t->m_greenmin : 0.0f;
      c->m_greenmax = active && t ? (float)t->m_greenmax : 0.0f;
      c->m_bluemin = active && t ? (float)t->m_bluemin : 0.0f;
      c->m_bluemax = active && t ? (float)t->m_bluemax : 0.0f;
    } else if (a->IsDerivedFrom(JQLibegActFactoryInstance.m_nType)) {
      if (active)
        a->Activate(1);
      else
        a->Deactivate(1);
    }
  }
  // The brick's own cloned primitive is preferred, with the template's first as fallback. Only
  // that one primitive has bit 0 of its sensor group changed: clear while active, set while
  // inactive.
  VKPrim *p = GetFirstClonePrim();
  if (!p && GetProps()) p = GetProps()->GetFirstPrim();
  if (!p) return;
  if (active)
    p->m_SensorGroup = p->m_SensorGroup & ~1;
  else
    p->m_SensorGroup = p->m_SensorGroup | 1;
  // The groups are recalculated after the bit has changed, so they take in its new value.
  CalcPrimGroups();
  InvalidatePos(0);
}
