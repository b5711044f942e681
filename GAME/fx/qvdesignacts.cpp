// Teleport, keyframe fades and the turbulence table.
#include "GAME/fx/qvdesignacts.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/gamestate.h"
#include "GAME/fx/qvmodel.h"
#include "GAME/player/player.h"
#include "VK/actlib.h"
#include "VK/vkbrick.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"

// Four small acts: one moves the player to a target brick, two animate their owner's field of view
// or model alpha, and one drives a shared noise table. The two fades work alike: OnActivate stores
// the start value and frame, and Execute feeds the elapsed frames to QVKeyframeValue until the
// last key has passed. The key index lives in the act and must start at 0. The turbulence state is
// static, so its acts share one table and one set of positions.
QVTeleportZuvoFactory QVTeleportZuvoFactoryInstance("QVTeleportZuvo");
QVFovFactory QVFovFactoryInstance("QVFov");
QVModelFadeFactory QVModelFadeFactoryInstance("QVModelFade");
QVTurbulenceFactory QVTurbulenceFactoryInstance("QVTurbulence");

VK_PROP(QVTeleportZuvo, VKPropID, m_teleportto)
VK_PROP(QVFov, VKPropIntArray, m_fovlist)
VK_REGISTER_FIELDS(QVModelFade, QV_MODELFADE_FIELDS)
VK_PROP(QVModelFade, VKPropIntArray, m_alphalist)
VK_REGISTER_FIELDS(QVTurbulence, QV_TURBULENCE_FIELDS)

VKActFactory *QVTeleportZuvo::GetActFactory() { return &QVTeleportZuvoFactoryInstance; }
VKActFactory *QVTeleportZuvo::Factory() { return &QVTeleportZuvoFactoryInstance; }
VKActFactory *QVFov::GetActFactory() { return &QVFovFactoryInstance; }
VKActFactory *QVFov::Factory() { return &QVFovFactoryInstance; }
VKActFactory *QVModelFade::GetActFactory() { return &QVModelFadeFactoryInstance; }
VKActFactory *QVModelFade::Factory() { return &QVModelFadeFactoryInstance; }
VKActFactory *QVTurbulence::GetActFactory() { return &QVTurbulenceFactoryInstance; }
VKActFactory *QVTurbulence::Factory() { return &QVTurbulenceFactoryInstance; }

QVModelFade::QVModelFade() { QV_MODELFADE_FIELDS(VK_FIELD_DEFAULT) }
QVModelFadeProps::QVModelFadeProps() { QV_MODELFADE_FIELDS(VK_FIELD_DEFAULT) }
QVTurbulence::QVTurbulence() { QV_TURBULENCE_FIELDS(VK_FIELD_DEFAULT) }
QVTurbulenceProps::QVTurbulenceProps() { QV_TURBULENCE_FIELDS(VK_FIELD_DEFAULT) }

namespace {

// The type test accepts derived classes and guards the cast. A null brick gives null, so callers
// need to test only the result.
VKModel *ModelOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(b) : nullptr;
}

VKCamera *CameraOf(VKBrick *b) {
  return b && b->IsDerivedFrom(VKCameraFactoryInstance.m_nType) ? static_cast<VKCamera *>(b) : nullptr;
}

// Walks the siblings from first and descends below each one. Bricks that are not models are passed
// through, so models beneath them are still reached.
void SubtreeAlpha(VKBrick *first, float alpha) {
  for (VKBrick *b = first; b; b = b->GetNext()) {
    if (VKModel *m = ModelOf(b)) m->m_ModelAlpha = alpha;
    SubtreeAlpha(b->GetFirstChild(), alpha);
  }
}

}  // namespace

// --- teleport ----------------------------------------------------------------------------

void QVTeleportZuvo::OnActivate() {
  const int32_t id = m_teleportto;
  VKBrick *target = TRBrickOf(id);
  // The target may not exist yet, so it is created by id and looked up once more.
  if (!target && id && vkpGame) {
    vkpGame->Create(id);
    target = TRBrickOf(id);
  }
  if (target && trZuvo) {
    TRTeleportPlayer(target->GetAbsMatrix());
    TRPlayerStop();
  }
  // The act is spent after one activation, whether or not a target was found.
  Deactivate(0);
  SetFlag(VKF_DELETE);
}

// --- keyframes ---------------------------------------------------------------------------

float QVKeyframeValue(const VKPropIntArray &list, float s, int32_t t, int32_t &index) {
  // The list holds pairs of time and value; an odd last entry is ignored.
  const int32_t n = list.m_nCount / 2;
  const int32_t *k = list.m_pArray;
  if (n < 1) return s;
  // The index counts the keys already passed and moves by one key per call at most, so the
  // function must be called repeatedly with rising times.
  if (index < n && t >= k[2 * index]) index++;
  const int32_t i = index;
  const float a = i >= 2 ? (float)k[2 * (i - 2) + 1] : s;
  // Before the first key the curve starts from s at time -1. With keys (10, 100) and (20, 50), s =
  // 90 and t = 4, it runs from 90 towards 100 at parameter 5 / 11.
  const float tb = i >= 1 ? (float)k[2 * (i - 1)] : -1.0f;
  const float b = i >= 1 ? (float)k[2 * (i - 1) + 1] : s;
  // After the last key the far end time keeps the parameter close to 0, so the result stays near
  // the last value.
  const float tc = i < n ? (float)k[2 * i] : (float)0x3fffffff;
  const float c = i < n ? (float)k[2 * i + 1] : (float)k[2 * (n - 1) + 1];
  const float d = (float)k[2 * (i + 1 < n ? i + 1 : n - 1) + 1];
  // Two keys at the same time would otherwise divide by zero.
  if (tc == tb) return c;
  return QVCalculateSpline(a, b, c, d, ((float)t - tb) / (tc - tb));
}

void QVFov::OnActivate() {
  VKCamera *cam = CameraOf(GetOwner());
  if (m_fovlist.m_nCount < 2 || !cam) {
    Deactivate(0);
    return;
  }
  m_index = 0;
  // The camera stores radians while the key list is in degrees, so a quarter turn becomes about 90
  // here and is converted back in Execute.
  m_lastfov = (float)cam->m_nFOV * 180.0f / VK_PI_LOW;
  m_startad = (uint32_t)TRExecFrame();
}

void QVFov::Execute() {
  VKCamera *cam = CameraOf(GetOwner());
  if (!cam) return;
  const float v = QVKeyframeValue(m_fovlist, m_lastfov, TRExecFrame() - (int32_t)m_startad, m_index);
  cam->m_nFOV = v * VK_PI_LOW / 180.0f;
  // The value is written before this test, so the camera keeps the one computed in the frame that
  // passes the last key.
  if (m_index > m_fovlist.m_nCount / 2 - 1) Deactivate(0);
}

void QVModelFade::OnActivate() {
  VKModel *model = ModelOf(GetOwner());
  if (m_alphalist.m_nCount < 2 || !model) {
    Deactivate(0);
    return;
  }
  m_index = 0;
  m_lastalpha = (float)(int32_t)m_startalpha;
  // Alpha is given on a scale to 255, so 51 becomes 0.2. It is applied at once to the owner; the
  // models below it follow in Execute.
  model->m_ModelAlpha = m_lastalpha / 255.0f;
  m_startad = (uint32_t)TRExecFrame();
}

void QVModelFade::Execute() {
  VKModel *model = ModelOf(GetOwner());
  if (!model) return;
  float alpha = QVKeyframeValue(m_alphalist, m_lastalpha, TRExecFrame() - (int32_t)m_startad, m_index) / 255.0f;
  // A spline can overshoot its keys, so the result is clamped.
  alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  if (m_recursive) SubtreeAlpha(model->GetFirstChild(), alpha);
  model->m_ModelAlpha = alpha;
  if (m_index > m_alphalist.m_nCount / 2 - 1) Deactivate(0);
}

// --- turbulence --------------------------------------------------------------------------

float QVTurbulence::m_fractal[QVTurbulence::kSize];
VKVect QVTurbulence::m_fractalindex{};
float QVTurbulence::m_wfractalindex = 0.0f;
VKVect QVTurbulence::m_fractalindexadd{};
float QVTurbulence::m_wfractalindexadd = 0.0f;
int32_t QVTurbulence::m_fractalflag = 0;

void QVTurbulence::BuildTable() {
  float *e = m_fractal;
  // Masking wraps neighbours round the ends, so the table joins up without a seam: for k = 0, k -
  // 3 becomes kSize - 3. This needs kSize to be a power of two.
  constexpr int32_t mask = kSize - 1;
  for (int32_t k = 0; k < kSize; k++) e[k] = 2.0f * TRRandFrac() - 1.0f;
  // The seven weights add up to 1, so smoothing keeps the level. It works in place, so the lower
  // neighbours mostly hold values from the current pass already.
  for (int pass = 0; pass < 7; pass++)
    for (int32_t k = 0; k < kSize; k++)
      e[k] = 0.05f * (e[(k - 3) & mask] + e[(k + 3) & mask]) + 0.1f * (e[(k - 2) & mask] + e[(k + 2) & mask]) +
             0.2f * (e[(k - 1) & mask] + e[(k + 1) & mask]) + 0.3f * e[k];
  float lo = e[0], hi = e[0];
  for (int32_t k = 1; k < kSize; k++) {
    lo = e[k] < lo ? e[k] : lo;
    hi = e[k] > hi ? e[k] : hi;
  }
  const float span = hi - lo;
  // Stretches the range to -1 to 1: with lo = -0.2 and hi = 0.3, an entry of 0.05 becomes 0. A
  // flat table becomes zeros.
  for (int32_t k = 0; k < kSize; k++) e[k] = span > 0.0f ? (e[k] - lo) / span * 2.0f - 1.0f : 0.0f;
}

void QVTurbulence::OnActivate() {
  // The table is built on the first activation and then kept, while the positions and steps are
  // drawn anew each time.
  if (!m_fractalflag) {
    BuildTable();
    m_fractalflag = 1;
  }
  m_fractalindex.x = TRRandFrac() * (float)kSize;
  m_fractalindex.y = TRRandFrac() * (float)kSize;
  m_fractalindex.z = TRRandFrac() * (float)kSize;
  m_wfractalindex = TRRandFrac() * (float)kSize;
  const VKVect a = m_fractalindexaddrnd;
  const float w = m_wfractalindexaddrnd;
  // The step is centred on zero: a setting of 4 gives a value from -2 to 2, so a position can also
  // run backwards.
  m_fractalindexadd.x = a.x * TRRandFrac() - a.x / 2.0f;
  m_fractalindexadd.y = a.y * TRRandFrac() - a.y / 2.0f;
  m_fractalindexadd.z = a.z * TRRandFrac() - a.z / 2.0f;
  m_wfractalindexadd = w * TRRandFrac() - w / 2.0f;
}

void QVTurbulence::Execute() {
  // The positions are shared, so two active acts advance them twice in a frame. They are not
  // wrapped here and may leave the table's range.
  m_fractalindex.x += m_fractalindexadd.x;
  m_fractalindex.y += m_fractalindexadd.y;
  m_fractalindex.z += m_fractalindexadd.z;
  m_wfractalindex += m_wfractalindexadd;
}
