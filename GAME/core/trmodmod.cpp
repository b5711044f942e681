// The toolbox act and the water-surface model.
#include "GAME/core/trmodmod.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamemsg.h"
#include "GAME/core/trutil.h"
#include "GAME/player/player.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vklight.h"
#include "VK/vkmesh.h"

TRModModActFactory TRModModActFactoryInstance("TRModModAct");
TRSurfFactory TRSurfFactoryInstance("TRSurf");
TRSurfModelFactory TRSurfModelFactoryInstance("TRSurfModel", &VKModelFactoryInstance);

// Descriptor order; "m_CloneTarget" also lives in the instance.
VK_REGISTER_TEMPLATE_FIELDS(TRModModAct, TR_MODMOD_FIELDS)
VK_PROP(TRModModAct, VKPropID, m_CloneTarget)
VK_PROP_TEMPLATE(TRModModAct, VKPropIntList, m_HotWater)

TRModModActProps::TRModModActProps() {
  // The table sets the defaults of its own fields, but m_CloneTarget and m_HotWater stand outside
  // it. A field added outside the table needs its own line here.
  TR_MODMOD_FIELDS(VK_FIELD_DEFAULT)
  m_CloneTarget = 0;
  m_HotWater = 0;
}

VKActFactory *TRModModAct::GetActFactory() { return &TRModModActFactoryInstance; }
VKActFactory *TRSurf::GetActFactory() { return &TRSurfFactoryInstance; }
VKBrickFactory *TRSurfModel::GetBrickFactory() { return &TRSurfModelFactoryInstance; }

// These definitions have to stay above the TR_SURF_STATIC lines. Objects of one source file are
// initialised from top to bottom, so a property constructed after its default was assigned could
// lose that default.
VKPropIntList TRSurfModelProps::m_ShiftV;
VKPropReal TRSurfModelProps::m_Vspd;
VKPropReal TRSurfModelProps::m_Ytrans;

namespace {

// The class-wide surface properties with their defaults.
#define TR_SURF_STATIC(Kind, name, def)                                                                   \
  [[maybe_unused]] const bool trSurfDefault_##name = ((TRSurfModelProps::name = def), true);             \
  VKPropInfo trSurfStatic_##name(VKPI_STATIC, #name, &TRSurfModelFactoryInstance, &Kind##FactoryInstance, \
                                 &TRSurfModelProps::name);

// Each line creates a bool only so that its initialiser runs at start-up: the comma expression
// assigns the default and then yields true. The VKPropInfo after it binds the property's name to
// the static member.
TR_SURF_STATIC(VKPropIntList, m_ShiftV, 0)
TR_SURF_STATIC(VKPropReal, m_Vspd, 0.001f)
TR_SURF_STATIC(VKPropReal, m_Ytrans, 0.0f)

enum : int32_t {
  // These numbers are compared directly with m_OptList, so renumbering one changes what existing
  // level data do.
  kNone = 0, kForce = 1, kModelFade = 2, kKill = 3, kDynLights = 4, kHeal = 5, kAir = 6, kPainFade = 7,
  kCloneTemplate = 8, kInvisible = 9, kRemove = 10, kFarPlane = 11, kPoison = 12, kCure = 13,
  kLookOff = 14, kLookOn = 15,
};

// Null for a null brick or one of another class, so callers can pass GetOwner() straight in.
VKModel *ModelOwner(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}
VKLight *LightOwner(VKBrick *b) {
  return b && b->IsDerivedFrom(VKLightFactoryInstance.m_nType) ? static_cast<VKLight *>(b) : nullptr;
}

}  // namespace

// --- TRModModAct --------------------------------------------------------------------------

void TRModModAct::SetPainLight(VKLight *light, int v) {
  // ApplyFade passes null when the owner is not a light.
  if (!light) return;
  light->m_Red = v;
  light->m_Green = -v;
  light->m_Blue = -v;
  // The lookup by id may give nothing or an object of another class, so the type is tested before
  // the cast.
  VKBaseProps *t = vkpGame ? vkpGame->GetMapObj(light->GetID()) : nullptr;
  if (t && t->IsDerivedFrom(VKLightFactoryInstance.m_nType)) {
    auto *lp = static_cast<VKLightProps *>(t);
    lp->m_Red = v;
    lp->m_Green = -v;
    lp->m_Blue = -v;
  }
}

// The result steers the act's life: OnActivate keeps running only on true, and Execute stops on
// false.
bool TRModModAct::ApplyFade(int32_t option) {
  VKBrick *owner = GetOwner();
  if (option == kModelFade) {
    VKModel *m = ModelOwner(owner);
    if (m) m->m_ModelAlpha = m_Val;
    return m != nullptr;
  }
  VKLight *l = LightOwner(owner);
  // The fade value is scaled to 0..255 and truncated, so 0.5 gives red 127 and green and blue
  // -127.
  SetPainLight(l, (int)(m_Val * 255.0f));
  return l != nullptr;
}

// Does the one-shot options on the spot. An option sets keep only when it has work left for
// Execute; otherwise the act is deactivated at the bottom.
void TRModModAct::OnActivate() {
  const auto &t = VKTemplateOf<TRModModActProps>(this, TRModModActFactoryInstance);
  VKBrick *owner = GetOwner();
  const int32_t option = t.m_OptList;
  bool keep = false;
  switch (option) {
    case kForce:
      TRPlayerForce(t.m_ForcingRate, t.m_ForcingVect.m_Value, t.m_ForcingAng, t.m_ForcingStrafe);
      break;
    case kModelFade:
    case kPainFade:
      m_Val = t.m_AlphaStart;
      // ApplyFade stands first in the condition, so the start value reaches the owner even when
      // m_AlphaDelta is 0 and the act ends here.
      keep = ApplyFade(option) && (float)t.m_AlphaDelta != 0.0f;
      break;
    case kKill:
      if (trZuvo) TRSendPlayer(TRMSG_DIEM);
      break;
    case kDynLights:
      // Any non-zero setting becomes 0, and 0 becomes 1, so a setting of 3 comes back as 1 after
      // two toggles.
      if (VKModel *m = ModelOwner(owner)) m->m_DynamicLights = (int32_t)m->m_DynamicLights == 0 ? 1 : 0;
      break;
    case kHeal:
    case kAir:
      // Nothing is sent yet; the first portion goes out in Execute.
      keep = trZuvoAct != nullptr;
      break;
    case kCloneTemplate:
      if (m_CloneTarget != 0 && owner && vkpGame) {
        // The target is read from the act instance, not from its template t, and must be a brick
        // template before the cast.
        VKBaseProps *tp = vkpGame->GetMapObj(m_CloneTarget);
        if (tp && tp->GetMainType() == VK_MAINTYPE_BRICK) owner->Clone(static_cast<VKBrickProps *>(tp), 3, 0x800);
      }
      break;
    case kInvisible:
      if (TRActor *player = TRPlayerActor()) player->m_Invisible = 0x7FFFFFFF;
      break;
    case kRemove:
      if (owner) {
        // The template loses its flags first. The owner is only marked, and this act still runs on
        // to the trace and Deactivate below.
        if (VKBrickProps *op = owner->GetProps()) op->ClrFlag(VKF_ACTIVE | VKF_RESIDENT | VKF_AUTOMATIC);
        owner->SetFlag(VKF_DELETE);
      }
      break;
    case kFarPlane:
      {
        VKBrick *b = TRPlayerCameraBrick();
        if (b && b->IsDerivedFrom(VKCameraFactoryInstance.m_nType)) {
          // For this option m_ForcingRate holds the far plane distance.
          static_cast<VKCamera *>(b)->m_FarPlane = (float)t.m_ForcingRate;
          VKBaseProps *bp = vkpGame ? vkpGame->GetMapObj(b->GetID()) : nullptr;
          if (bp && bp->IsDerivedFrom(VKCameraFactoryInstance.m_nType))
            static_cast<VKCameraProps *>(bp)->m_FarPlane = (float)t.m_ForcingRate;
        }
      }
      break;
    case kPoison:
      if (trZuvo) {
        if (t.m_HotWater != 0) TRPlayerHotWater();
        TRSendAmount(trZuvo, TRMSG_POON, t.m_AlphaStart);
        TRSendAmount(trZuvo, TRMSG_POON, t.m_AlphaDelta);
      }
      break;
    case kCure:
      if (trZuvo) TRSendPlayer(TRMSG_REDY);
      break;
    case kLookOff:
      TRPlayerInvisibleLook(false);
      break;
    case kLookOn:
      TRPlayerInvisibleLook(true);
      break;
    default:
      break;
  }
  TRTrace("TRModModAct %d option %d%s", (int)m_nID, (int)option, keep ? " runs" : "");
  if (!keep) Deactivate(1);
}

void TRModModAct::Execute() {
  const auto &t = VKTemplateOf<TRModModActProps>(this, TRModModActFactoryInstance);
  const int32_t option = t.m_OptList;
  switch (option) {
    case kModelFade:
    case kPainFade: {
      // With start 1 and delta -0.25 the values are 0.75, 0.5, 0.25 and 0. Exactly 0 does not end
      // the fade; the fifth step gives -0.25, which is clamped to 0 and ends it.
      m_Val += t.m_AlphaDelta;
      bool end = false;
      if (m_Val < 0.0f) m_Val = 0.0f, end = true;
      if (m_Val > 1.0f) m_Val = 1.0f, end = true;
      // ApplyFade comes before the test of end, so the clamped value still reaches the owner.
      if (!ApplyFade(option) || end) Deactivate(1);
      break;
    }
    case kHeal:
    case kAir: {
      // The control act can disappear while this one runs, so it is tested each frame.
      if (!trZuvoAct) {
        Deactivate(1);
        break;
      }
      const float have = option == kHeal ? TRPlayerHealth() : TRPlayerAir();
      const int32_t code = option == kHeal ? TRMSG_HEAL : TRMSG_AIRF;
      // At health 60, d is 10 and 'HEAL' 0.8 is sent; at air 60, 'AIRF' 10. A quarter of what is
      // missing keeps shrinking and would never quite fill up, so above 96 a fixed 10 finishes the
      // job.
      const float d = (100.0f - have) * 0.25f;
      if (d < 1.0f) {
        TRSendAmount(trZuvo, code, 10.0f);
        Deactivate(1);
      } else {
        TRSendAmount(trZuvo, code, option == kHeal ? d * 0.08f : d);
      }
      break;
    }
    default:
      break;
  }
}

// --- TRSurfModel --------------------------------------------------------------------------

float TRSurfModel::Fract(float f) { return f - std::trunc(f); }

void TRSurfModel::OnActivate() {
  VKModel::OnActivate();
  if ((int32_t)TRSurfModelProps::m_ShiftV == 0) return;
  // The model gets its own mesh because Execute rewrites V coordinates every frame. The morph
  // parent remains the unmoved reference.
  CloneMesh(0);
  VKMesh *mesh = GetMesh();
  VKMesh *parent = mesh ? mesh->GetMorphParent() : nullptr;
  if (mesh && parent && parent->m_pVertUV) mesh->SetVertUV(parent->m_pVertUV, parent->GetNumVert(), 1);
  // The state starts as below, so a camera already above the surface counts as a crossing in the
  // first Execute that reaches the side test.
  m_State = 0;
}

void TRSurfModel::Execute() {
  VKModel::Execute();
  if ((int32_t)TRSurfModelProps::m_ShiftV == 0 || !vkpGame) return;
  VKMesh *mesh = GetMesh();
  VKMesh *parent = mesh ? mesh->GetMorphParent() : nullptr;
  // If mesh and parent were the same, each frame would add its swing to the previous result and
  // the texture would drift.
  if (mesh && parent && mesh != parent && mesh->m_pVertUV && parent->m_pVertUV) {
    const float a = (float)vkpGame->GetTick() * 0.0736311f;
    const float s = 0.1f * VKSin(a);
    const float c = -0.5f * VKCos(a) + s;
    const int32_t n = std::min(mesh->GetNumVert(), parent->GetNumVert());
    // At tick 0, s is 0 and c is -0.5, so even vertices rest while odd ones are shifted by -0.5.
    for (int32_t i = 0; i < n; i++) mesh->m_pVertUV[i].v = parent->m_pVertUV[i].v + ((i & 1) ? c : s);
  }
  VKCamera *cam = vkpGame->GetActiveCamera();
  if (!cam) return;
  const float top = TRWorldPos(this).y + GetModelExtent().maxy;
  const int32_t above = top < TRWorldPos(cam).y ? 1 : 0;
  // The move below is relative, so without this exit the model would shift by m_Ytrans every
  // frame.
  if (above == m_State) return;
  if (above)
    m_ExtRenderSetting = (int32_t)m_ExtRenderSetting | 0x4000;
  else
    m_ExtRenderSetting = (int32_t)m_ExtRenderSetting & ~0x4000;
  const float y = TRSurfModelProps::m_Ytrans;
  mtx.m_Value.TransR(VKVect{0.0f, above ? y : -y, 0.0f});
  InvalidatePos(0);
  m_State = above;
  TRTrace("TRSurfModel %d camera %s", (int)m_nID, above ? "above" : "below");
}
