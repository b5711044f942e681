// The fog brick and the blend of the frame's fogs.
#include "VK/vkfog.h"

#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkrender.h"
#include "VK/vkviewport.h"

VKFogFactory VKFogFactoryInstance("VKFog", &VKBrickFactoryInstance);

VK_REGISTER_FIELDS(VKFog, VK_FOG_FIELDS)

VKFog::VKFog() { VK_FOG_FIELDS(VK_FIELD_DEFAULT) }
VKFogProps::VKFogProps() { VK_FOG_FIELDS(VK_FIELD_DEFAULT) }

float VKFog::m_LowerFogEnd = 0.0f;
float VKFog::m_UpperFogEnd = 0.0f;

namespace {

// The fog last handed to the render system.
VKFog *sHanded = nullptr;

void HandOver(VKFog *f) {
  sHanded = f;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->SetFog(f);
}

}  // namespace

// The render system may still hold the fog: it is given no fog instead,
// which is what it holds anyway once a frame has ended.
VKFog::~VKFog() {
  if (vkpGame) vkpGame->RemoveFog(this);
  if (sHanded == this) HandOver(nullptr);
}

void VKFog::Execute() {
  if (vkpGame) vkpGame->AddFog(this);
}

VKBrickFactory *VKFog::GetBrickFactory() { return &VKFogFactoryInstance; }
VKBrickFactory *VKFog::Factory() { return &VKFogFactoryInstance; }

VKFog *VKFog::GetResultantFog() {
  static VKFog resultant;
  return &resultant;
}

// --- the blend --------------------------------------------------------------------------

namespace {

// The sums of one weighing of the frame's fogs.
struct Weighing {
  float sum = 0.0f;   // weights of the local fogs (plus what they leave, with global fogs)
  float rest = 1.0f;  // the product of (1 - weight) over the local fogs
  int32_t g = 0;      // global fogs
  int32_t k = 0;      // fully weighing fogs
  VKFog *global = nullptr, *full = nullptr;
};

// Weighs every fog at the sensor point S and stores the weights in the
// fogs. With a water camera, fogs of the other side drop out: `under` says
// on which side the camera is taken to be. A range that is no number counts
// as negative.
Weighing Weigh(VKFog **fogs, int32_t n, bool water, bool under, const VKVect &S) {
  Weighing w;
  for (int32_t i = 0; i < n; i++) {
    VKFog *f = fogs[i];
    if (!f) continue;
    if (water && (((f->m_FogFlags & VKFOG_ABOVEWATER) && under) || ((f->m_FogFlags & VKFOG_UNDERWATER) && !under))) {
      f->m_weight = 0.0f;
      continue;
    }
    float range = f->m_Range;
    if (range == 0.0f) {
      f->m_weight = -1.0f;
      w.g++;
      w.global = f;
      continue;
    }
    if (!(range > 0.0f)) {
      f->m_weight = 0.0f;
      continue;
    }
    if (range < f->m_ConstRange) f->m_ConstRange = range;
    float d = (S - f->GetAbsMatrix().t).GetLength();
    float weight;
    if (d >= range) {
      weight = 0.0f;
    } else if (d <= f->m_ConstRange) {
      weight = 1.0f;
      w.k++;
      w.full = f;
    } else {
      weight = (range - d) / (range - f->m_ConstRange);
    }
    f->m_weight = weight;
    w.sum += weight;
    w.rest *= 1.0f - weight;
  }
  if (w.g > 0) w.sum += w.rest;
  return w;
}

// The fog a weighing hands over: the one global fog when no local fog
// weighs, the one full fog when it takes all, else the blend of all fogs
// with the far plane in the viewport's colour, written into `into` (only
// the end distance is computed when `into` is null). False when nothing
// weighs.
bool Resolve(Weighing &w, VKFog **fogs, int32_t n, const VKCamera *cam, VKFog *into, VKFog *&chosen, float &end) {
  chosen = nullptr;
  if (w.sum <= 0.0f) return false;
  if (w.g == 1 && w.rest == 1.0f) {
    chosen = w.global;
    end = chosen->m_FogEnd;
    return true;
  }
  if (w.k == 1 && w.sum == 1.0f) {
    chosen = w.full;
    end = chosen->m_FogEnd;
    return true;
  }
  float e = w.sum < 1.0f ? 1.0f - w.sum : 0.0f;
  w.sum += e;
  float start = e * cam->m_FarPlane;
  end = start;
  int32_t red = 0, green = 0, blue = 0;
  VKBrick *screen = vkpGame ? vkpGame->GetScreen() : nullptr;
  if (screen && screen->IsDerivedFrom(VKViewportFactoryInstance.m_nType)) {
    auto *vp = static_cast<VKViewport *>(screen);
    red = VKTruncToInt((float)vp->m_Red * e);
    green = VKTruncToInt((float)vp->m_Green * e);
    blue = VKTruncToInt((float)vp->m_Blue * e);
  }
  for (int32_t i = 0; i < n; i++) {
    VKFog *f = fogs[i];
    if (!f) continue;
    if (f->m_weight < 0.0f) f->m_weight = w.rest / (float)w.g;
    if (!(f->m_weight > 0.0f)) continue;
    float r = f->m_weight / w.sum;
    start += r * f->m_FogStart;
    end += r * f->m_FogEnd;
    red += VKTruncToInt((float)f->m_nFogRed * r);
    green += VKTruncToInt((float)f->m_nFogGreen * r);
    blue += VKTruncToInt((float)f->m_nFogBlue * r);
  }
  if (into) {
    into->m_FogFlags = 0;
    into->m_Range = 0.0f;
    into->m_ConstRange = 0.0f;
    into->m_Condens = 0.0f;
    into->m_FogDensity = 0.5f;
    into->m_nFogType = 1;
    into->m_FogStart = start;
    into->m_FogEnd = end;
    into->m_nFogRed = red;
    into->m_nFogGreen = green;
    into->m_nFogBlue = blue;
    chosen = into;
  }
  return true;
}

}  // namespace

void VKFog::SetResultantFog() {
  m_LowerFogEnd = m_UpperFogEnd = 0.0f;
  if (!vkpGame) return;
  int32_t n = vkpGame->GetFogNum();
  VKFog **fogs = vkpGame->GetFogs();
  if (n <= 0 || !fogs) return;

  VKFog *only = fogs[0];
  if (n == 1 && only && only->m_Range == 0.0f && !(only->m_FogFlags & (VKFOG_UNDERWATER | VKFOG_ABOVEWATER))) {
    m_LowerFogEnd = m_UpperFogEnd = only->m_FogEnd;
    HandOver(only);
    return;
  }

  VKCamera *cam = vkpGame->GetCamera(vkpGame->GetRoot());
  if (!cam) return;
  const VKMatrix &cm = cam->GetAbsMatrix();
  VKVect S = cm.t + cm.vz * (float)cam->m_FogSensor;
  bool water = cam->WaterCamera() != 0;
  bool under = cm.t.y <= cam->m_WaterLevel;

  Weighing w = Weigh(fogs, n, water, under, S);
  VKFog *F = nullptr;
  float end = 0.0f;
  if (Resolve(w, fogs, n, cam, GetResultantFog(), F, end)) {
    if (!(water && !under)) m_LowerFogEnd = F->m_FogEnd;
    if (!(water && under)) m_UpperFogEnd = F->m_FogEnd;
    HandOver(F);
  }

  // The other side of the water surface: only its end distance is kept.
  if (!water) return;
  Weighing other = Weigh(fogs, n, water, !under, S);
  if (!Resolve(other, fogs, n, cam, nullptr, F, end)) return;
  if (under)
    m_UpperFogEnd = end;
  else
    m_LowerFogEnd = end;
}
