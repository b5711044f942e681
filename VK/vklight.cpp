// The light brick, the preparation of lights for a model, and the choice of
// resident lights.
#include "VK/vklight.h"

#include <cmath>

#include "VK/vk3dsprite.h"
#include "VK/vkgame.h"
#include "VK/vkmodel.h"
#include "VK/vkrender.h"

VKLightFactory VKLightFactoryInstance("VKLight", &VKBrickFactoryInstance);

VK_REGISTER_FIELDS(VKLight, VK_LIGHT_FIELDS)

VKLight::VKLight() { VK_LIGHT_FIELDS(VK_FIELD_DEFAULT) }
VKLightProps::VKLightProps() { VK_LIGHT_FIELDS(VK_FIELD_DEFAULT) }

const float VKCos2Table0_90[91] = {
    1.0f,    0.9997f, 0.9988f, 0.9973f, 0.9951f, 0.9924f, 0.9891f, 0.9851f, 0.9806f, 0.9755f,
    0.9698f, 0.9636f, 0.9568f, 0.9494f, 0.9415f, 0.933f,  0.924f,  0.9145f, 0.9045f, 0.894f,
    0.883f,  0.8716f, 0.8597f, 0.8473f, 0.8346f, 0.8214f, 0.8078f, 0.7939f, 0.7796f, 0.765f,
    0.75f,   0.7347f, 0.7192f, 0.7034f, 0.6873f, 0.671f,  0.6545f, 0.6378f, 0.621f,  0.604f,
    0.5868f, 0.5696f, 0.5523f, 0.5349f, 0.5174f, 0.5f,    0.4826f, 0.4651f, 0.4477f, 0.4304f,
    0.4132f, 0.396f,  0.379f,  0.3622f, 0.3455f, 0.329f,  0.3127f, 0.2966f, 0.2808f, 0.2653f,
    0.25f,   0.235f,  0.2204f, 0.2061f, 0.1922f, 0.1786f, 0.1654f, 0.1527f, 0.1403f, 0.1284f,
    0.117f,  0.106f,  0.0955f, 0.0855f, 0.076f,  0.067f,  0.0585f, 0.0506f, 0.0432f, 0.0364f,
    0.0302f, 0.0245f, 0.0194f, 0.0149f, 0.0109f, 0.0076f, 0.0049f, 0.0027f, 0.0012f, 0.0003f,
    0.0f,
};

VKLight::~VKLight() {
  if (vkpGame) vkpGame->RemoveLight(this);
  FreeLight();
}

void VKLight::Execute() {
  if (vkpGame) vkpGame->AddLight(this);
}

VKBrickFactory *VKLight::GetBrickFactory() { return &VKLightFactoryInstance; }
VKBrickFactory *VKLight::Factory() { return &VKLightFactoryInstance; }

void VKLight::GetBoundingBox(VKBox &b) {
  if (!(m_EndRange > 0.0f)) {
    VKBrick::GetBoundingBox(b);
    return;
  }
  const VKMatrix &w = GetAbsMatrix();
  float h = m_EndRange * w.vz.GetLength();
  b = VKBox{w.t.x - h, w.t.y - h, w.t.z - h, w.t.x + h, w.t.y + h, w.t.z + h};
}

void VKLight::SetLight() {
  if (VKRenderSystem *r = VKGetRenderSystem()) r->CreateLight(this);
}

void VKLight::SwitchOffLight() {
  if (!m_bWorking) return;
  if (VKRenderSystem *r = VKGetRenderSystem()) r->RemoveLight(this);
  m_bWorking = 0;
}

void VKLight::FreeLight() {
  if (VKRenderSystem *r = VKGetRenderSystem()) r->DeleteLight(this);
  m_bWorking = 0;
}

// --- preparing lights for a model ---------------------------------------------------

namespace {

// The values of one light as its template (or the brick itself) holds them.
struct LightValues {
  int32_t type, red, green, blue, group;
  float start, end, hotSpot, fallOff;
};

template <class L>
LightValues ValuesOf(const L &l) {
  return LightValues{l.m_LightType, l.m_Red, l.m_Green, l.m_Blue, l.m_Group,
                     l.m_StartRange, l.m_EndRange, l.m_HotSpot, l.m_FallOff};
}

// The integer part of an angle in degrees, clamped to lo .. hi.
int32_t Degrees(float radians, int32_t lo, int32_t hi) {
  int32_t d = VKTruncToInt(radians * 57.29578f);
  return d < lo ? lo : (d > hi ? hi : d);
}

// Light (live, or its template t) when it exists and lies in one of the
// groups of groupMask: its values, and sr and er the nearer and the farther
// of its two ranges' sizes.
bool LightInGroups(const VKLight *live, const VKLightProps *t, int groupMask, LightValues &v, float &sr, float &er) {
  if (!t && !live) return false;
  v = t ? ValuesOf(*t) : ValuesOf(*live);
  if (!(v.group & groupMask)) return false;
  sr = fabsf(v.start);
  er = fabsf(v.end);
  if (er < sr) sr = er;
  return true;
}

}  // namespace

// A light without a template is described by the brick itself, which holds
// the same properties.
int VKPrepareLights(VKLocalLight *out, int max, int groupMask, VKMatrix &world, VKMatrix &inverse, VKBox *box,
                    int n, VKLight **lights, VKLightProps **props) {
  int k = 0;
  for (int i = 0; i < n && k < max; i++) {
    VKLight *live = lights ? lights[i] : nullptr;
    VKLightProps *t = props ? props[i] : nullptr;
    LightValues v;
    float sr, er;
    if (!LightInGroups(live, t, groupMask, v, sr, er)) continue;
    if (er > 0.0f) {
      float a, b, c;
      inverse.GetScale2(a, b, c);
      if (a == 1.0f && b == 1.0f && c == 1.0f) {
      } else if (a == b && b == c) {
        float s = sqrtf(a);
        sr *= s;
        er *= s;
      } else {
        float s = inverse.GetScale();
        sr *= s;
        er *= s;
      }
    }

    VKMatrix lm;
    if (live)
      lm = live->GetAbsMatrix();
    else
      t->CopyAbsMatrix(lm);
    VKVect wp = lm.t, lp;
    wp.w = 0.0f;
    inverse.Trf(wp, lp);
    if (er > 0.0f && box && v.type != VK_LIGHT_DIRECTIONAL) {
      bool overlaps = box->minx < lp.x + er && lp.x - er < box->maxx && box->miny < lp.y + er &&
                      lp.y - er < box->maxy && box->minz < lp.z + er && lp.z - er < box->maxz;
      if (!overlaps) continue;
    }

    VKLocalLight &r = out[k++];
    r = VKLocalLight{};
    r.global = live;
    r.type = (VKLightType)v.type;
    r.wp = wp;
    r.sr = sr;
    r.er = er;
    r.ir = sr < er ? 1.0f / (er - sr) : 0.0f;
    r.lp = lp;
    r.lc[0] = (float)v.red * 0.502f;
    r.lc[1] = (float)v.green * 0.502f;
    r.lc[2] = (float)v.blue * 0.502f;
    if (v.type == VK_LIGHT_SPOT || v.type == VK_LIGHT_DIRECTIONAL) {
      VKVect dir = -lm.vz;
      dir.w = 0.0f;
      world.TransposedTrf(dir, r.ln);
      r.ln.w = 0.0f;
      if (r.ln.Normalize() == 0.0f) r.ln = VKVect{0.0f, 0.0f, -1.0f, 0.0f};
      r.ln.w = 0.0f;
    }
    if (v.type == VK_LIGHT_SPOT) {
      int32_t a = Degrees(v.fallOff, 0, 90);
      int32_t b = Degrees(v.hotSpot, 0, a);
      r.fo = VKCos2Table0_90[a];
      r.hs = VKCos2Table0_90[b];
    }
  }
  return k;
}

namespace {

// The bound of VKLightsMayReach for a matrix whose rows are at right angles
// and of one length (to within a hundredth), as an object's rotation and
// scale are: its model-space test takes the cube of half-size er times the
// inverse's scale (about 1 / the rows' length) about the light, and that
// cube lies inside the world-space sphere of radius sqrt(3) er (about 1.74
// er, here at most 1.8 er with the hundredths). The bound doubles that, and
// the margin stands for the rounding of the coordinates' magnitudes.
struct WorldReach {
  bool usable = false;
  double cx = 0, cy = 0, cz = 0;  // the box's centre in world space
  double hx = 0, hy = 0, hz = 0;  // the half-sizes of its world-space box
  double scale = 0;               // of the coordinates, for the margin
};

WorldReach WorldReachOf(const VKMatrix &w, const VKBox &b) {
  WorldReach r;
  const VKVect *rows[3] = {&w.vx, &w.vy, &w.vz};
  double l[3], m[3][3];
  for (int i = 0; i < 3; i++) {
    m[i][0] = rows[i]->x;
    m[i][1] = rows[i]->y;
    m[i][2] = rows[i]->z;
    l[i] = m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2];
    if (!(l[i] > 0.0) || !std::isfinite(l[i])) return r;
  }
  const double lmin = std::fmin(l[0], std::fmin(l[1], l[2])), lmax = std::fmax(l[0], std::fmax(l[1], l[2]));
  if (!(lmax <= lmin * 1.02)) return r;
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 3; j++) {
      const double d = m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2];
      if (!(d * d <= 1e-4 * l[i] * l[j])) return r;
    }
  const double bmin[3] = {b.minx, b.miny, b.minz}, bmax[3] = {b.maxx, b.maxy, b.maxz};
  double c[3] = {w.t.x, w.t.y, w.t.z}, h[3] = {0, 0, 0};
  double reach = std::fabs(w.t.x) + std::fabs(w.t.y) + std::fabs(w.t.z);
  for (int i = 0; i < 3; i++) {
    const double mid = (bmin[i] + bmax[i]) * 0.5, half = std::fabs(bmax[i] - bmin[i]) * 0.5;
    reach += (std::fabs(mid) + half) * std::sqrt(lmax);
    for (int k = 0; k < 3; k++) {
      c[k] += mid * m[i][k];
      h[k] += half * std::fabs(m[i][k]);
    }
  }
  if (!std::isfinite(reach)) return r;
  r.usable = true;
  r.cx = c[0], r.cy = c[1], r.cz = c[2];
  r.hx = h[0], r.hy = h[1], r.hz = h[2];
  r.scale = reach;
  return r;
}

// Whether the light at wp with end range er may meet the box.
bool WorldMayMeet(const WorldReach &r, const VKVect &wp, float er) {
  auto out = [](double p, double c, double h) {
    const double d = std::fabs(p - c) - h;
    return d > 0.0 ? d : 0.0;
  };
  const double dx = out(wp.x, r.cx, r.hx), dy = out(wp.y, r.cy, r.hy), dz = out(wp.z, r.cz, r.hz);
  const double margin =
      1e-3 * (r.scale + std::fabs((double)wp.x) + std::fabs((double)wp.y) + std::fabs((double)wp.z)) + 1e-3;
  const double bound = 4.0 * (double)er + margin;
  // (NaN coordinates compare false: the light may reach)
  return !(dx * dx + dy * dy + dz * dz > bound * bound);
}

}  // namespace

bool VKLightsMayReach(int groupMask, const VKMatrix &world, const VKBox *box, int n, VKLight **lights,
                      VKLightProps **props) {
  WorldReach reach;
  bool reach_made = false;
  for (int i = 0; i < n; i++) {
    VKLight *live = lights ? lights[i] : nullptr;
    VKLightProps *t = props ? props[i] : nullptr;
    LightValues v;
    float sr, er;
    if (!LightInGroups(live, t, groupMask, v, sr, er)) continue;
    if (!(er > 0.0f) || !box || v.type == VK_LIGHT_DIRECTIONAL) return true;
    if (!reach_made) {
      reach = WorldReachOf(world, *box);
      reach_made = true;
    }
    if (!reach.usable) return true;
    VKMatrix lm;
    if (live)
      lm = live->GetAbsMatrix();
    else
      t->CopyAbsMatrix(lm);
    if (WorldMayMeet(reach, lm.t, er)) return true;
  }
  return false;
}

// --- resident lights ------------------------------------------------------------------

namespace {

VKLocalLight sControlledRecords[256];

void MarkByGroup(int n, VKLight **lights, int32_t mask, bool staticOnly) {
  for (int i = 0; i < n; i++) {
    VKLight *l = lights[i];
    if (!l || (staticOnly && (l->m_nFlags & VKF_NOSWEEP))) continue;
    if (l->m_Group & mask) l->m_bUsedLight = 1;
  }
}

}  // namespace

void VKControlledStaticLights() {
  if (!vkpGame) return;
  int n = vkpGame->GetLightNum();
  VKLight **lights = vkpGame->GetLights();
  VKLightProps **props = vkpGame->GetLightProps();
  for (int i = 0; i < n; i++)
    if (lights[i]) lights[i]->m_bUsedLight = 0;

  VKBrick *root = vkpGame->GetRoot();
  for (VKBrick *b = root; b; b = b->GetNextPO(root)) {
    if (b->IsDerivedFrom(VKModelFactoryInstance.m_nType)) {
      auto *m = static_cast<VKModel *>(b);
      int32_t mask = m->m_DynamicLights;
      if (!(m->m_RenderSetting & VKRS_STATICLIGHT) || !mask) continue;
      VKMesh *mesh = m->GetMesh();
      if (m->m_nFlags & VKF_NOSWEEP) {
        if (!mesh) continue;
        VKMatrix world = m->GetAbsMatrix(), inverse;
        inverse.Invert(world);
        int k = VKPrepareLights(sControlledRecords, 256, mask, world, inverse, &mesh->m_Extent, n, lights, props);
        for (int j = 0; j < k; j++)
          if (sControlledRecords[j].global) sControlledRecords[j].global->m_bUsedLight = 1;
        MarkByGroup(n, lights, mask, true);
      } else {
        MarkByGroup(n, lights, mask, false);
      }
    } else if (b->IsDerivedFrom(VK3dSpriteFactoryInstance.m_nType)) {
      auto *s = static_cast<VK3dSprite *>(b);
      if ((s->m_RenderSetting & VKRS_STATICLIGHT) && s->m_DynamicLights) MarkByGroup(n, lights, s->m_DynamicLights, false);
    }
  }

  for (int i = 0; i < n; i++) {
    VKLight *l = lights[i];
    if (!l) continue;
    if (l->m_bUsedLight && !(l->m_nFlags & (VKF_RESIDENT | VKF_AUTOMATIC)))
      l->SetFlag(VKF_RESIDENT);
    else if (!l->m_bUsedLight && (l->m_nFlags & VKF_RESIDENT))
      l->ClrFlag(VKF_RESIDENT | VKF_AUTOMATIC);
    if (props && props[i]) props[i]->m_nFlags.Copy(&l->m_nFlags);
  }
}
