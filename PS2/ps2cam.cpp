// The console renderer's camera: field of view and aspect factors, near and
// far distances, the water test, fog distances, the frame's projection sets
// with their screen and clip matrices, and the VU0 box test against the far
// and fog clip volumes.
#include <cmath>

#include "PS2/ps2ren.h"
#include "PS2/ps2vu0.h"
#include "VK/vkcamera.h"
#include "VK/vkfog.h"
#include "platform/vif1/vif1.h"

namespace {

// out = a (affine rows: w column 0, 0, 0, 1) times b (full 4 x 4), rows.
VKMatrix mul_affine(const VKMatrix &a, const VKMatrix &b) {
  const VKVect *ar[4] = {&a.vx, &a.vy, &a.vz, &a.t};
  const VKVect *br[4] = {&b.vx, &b.vy, &b.vz, &b.t};
  VKMatrix out;
  VKVect *orow[4] = {&out.vx, &out.vy, &out.vz, &out.t};
  for (int r = 0; r < 4; r++) {
    // The w column is supplied here, 0 for the three axis rows and 1 for the translation row, so
    // whatever a stores in w has no effect.
    float w = r == 3 ? 1.0f : 0.0f;
    const float in[4] = {ar[r]->x, ar[r]->y, ar[r]->z, w};
    float res[4];
    for (int c = 0; c < 4; c++) {
      const float col[4] = {(&br[0]->x)[c], (&br[1]->x)[c], (&br[2]->x)[c], (&br[3]->x)[c]};
      float acc = in[0] * col[0];
      acc = acc + in[1] * col[1];
      acc = acc + in[2] * col[2];
      acc = acc + in[3] * col[3];
      res[c] = acc;
    }
    *orow[r] = VKVect{res[0], res[1], res[2], res[3]};
  }
  return out;
}

VKMatrix rows(float xx, float xy, float xz, float xw, float yx, float yy, float yz, float yw, float zx, float zy,
              float zz, float zw, float tx, float ty, float tz, float tw) {
  VKMatrix m;
  m.vx = VKVect{xx, xy, xz, xw};
  m.vy = VKVect{yx, yy, yz, yw};
  m.vz = VKVect{zx, zy, zz, zw};
  m.t = VKVect{tx, ty, tz, tw};
  return m;
}

// The clip projection: x and y scaled, z to clip z, z copied into w.
VKMatrix clip_projection(float ax, float ay, float n, float f) {
  // Maps z = n to -w and z = f to +w. With n = 1 and f = 3, a is 2 and b is -3: z = 1 gives -1
  // with w = 1, z = 3 gives 3 with w = 3. Equal distances give zeros instead of a division by
  // zero.
  float d = f - n;
  float a = d != 0.0f ? (f + n) / d : 0.0f;
  float b = d != 0.0f ? -2.0f * f * n / d : 0.0f;
  return rows(ax, 0, 0, 0, 0, -ay, 0, 0, 0, 0, a, 1, 0, 0, b, 0);
}

// Exact comparison of x, y and z in each row; the w column is left out, so views differing only
// there count as the same.
bool same_view(const VKMatrix &a, const VKMatrix &b) {
  const VKVect *ar[4] = {&a.vx, &a.vy, &a.vz, &a.t};
  const VKVect *br[4] = {&b.vx, &b.vy, &b.vz, &b.t};
  for (int r = 0; r < 4; r++)
    if (ar[r]->x != br[r]->x || ar[r]->y != br[r]->y || ar[r]->z != br[r]->z) return false;
  return true;
}

constexpr float kFourThirds = 1.3333334f;

}  // namespace

// The aspect factors of a field of view and ratio on the 4:3 screen.
static void camera_aspect(float fov, int ratio, float qx, float &ax, float &ay) {
  // a is the cotangent of half the angle. The ratio is in percent: 100 gives s = 0.866, which
  // narrows x by that factor and stretches y by 1.155. A ratio of 0 yields ay = 0 rather than a
  // division by zero.
  float a = VKRecip(tanf(fov / 2.0f));
  float s = sqrtf((float)ratio * 0.75f / 100.0f);
  ax = a * s / qx;
  ay = s != 0.0f ? a / s : 0.0f;
}

int PS2RenderSystem::SetCamera(VKCamera *c) {
  if (!c) return 1;
  m_nFOV = c->m_nFOV;
  m_nRatio = c->m_nRatio;
  // Only the factors change here; the matrices built from them stay as they are until
  // SetProjMatrix runs.
  camera_aspect(m_nFOV, m_nRatio, m_QAspectX, m_aspect_x, m_aspect_y);
  m_NearPlane = c->m_NearPlane;
  m_FarPlane = c->m_FarPlane;
  m_ForceFogged = c->IsUnderWater() ? 1 : 0;
  return 1;
}

float PS2RenderSystem::ChangeFOV(float fov) {
  // The old angle is returned so that a caller can restore it with a second call.
  float prev = m_nFOV;
  m_nFOV = fov;
  camera_aspect(m_nFOV, m_nRatio, m_QAspectX, m_aspect_x, m_aspect_y);
  SetProjMatrix(mtx, m_aspect_x, m_aspect_y, m_nFOV);
  return prev;
}

void PS2RenderSystem::ChangeMatrix(VKMatrix &m) {
  SetMatrix(m);
  SetProjMatrix(m, m_aspect_x, m_aspect_y, m_nFOV);
}

void PS2RenderSystem::GetAspect(float fov, float &ax, float &ay, float ratio) {
  VKRenderSystem::GetAspect(fov, ax, ay, ratio);
  ax = ax * m_QAspectX;
}

int PS2RenderSystem::SetFog(VKFog *f) {
  m_pFog = f;
  if (f) {
    m_FogEnable = 1;
    m_RealFogStart = f->m_FogStart;
    m_RealFogEnd = f->m_FogEnd;
  } else {
    m_FogEnable = 0;
    // Start and end stay one unit apart, so their difference is not zero. The end is also the far
    // distance of m_ClipFog, which therefore reaches a million units without fog.
    m_RealFogStart = 1000000.0f;
    m_RealFogEnd = 1000001.0f;
  }
  return 1;
}

int PS2RenderSystem::SetProjMatrix(const VKMatrix &view, float ax, float ay, float fov) {
  // Runs on every call, before any early return, so m_proj_mtx and the clip matrices follow the
  // newest view even when no slot is written.
  CalcData(view, ax, ay);
  auto store = [&](int i) {
    PDSBuff[i].pmtx = view;
    PDSBuff[i].xscale = ax;
    PDSBuff[i].yscale = ay;
    PDSBuff[i].FOV = fov;
  };
  // Outside rendering the screen matrices are rebuilt and the list restarts with this view in slot
  // 0. During rendering those matrices stay fixed and only slots are added.
  if (!m_IsRendering) {
    CalcMatrices(view, ax, ay, fov);
    PDS_act = PDS_last = PDS_sent = 0;
    store(0);
    return 0;
  }
  // Only slot 0 is compared, so going back to the frame's first view reuses it, while any other
  // view takes a new slot. PDS_act is kept on reuse, so slots already handed out are not
  // overwritten.
  const ProjData &p0 = PDSBuff[0];
  if (same_view(view, p0.pmtx) && ax == p0.xscale && ay == p0.yscale && fov == p0.FOV) {
    PDS_last = 0;
  } else if (PDS_act < VK_MAX_PDS - 1) {
    PDS_act = PDS_last = PDS_act + 1;
    store(PDS_act);
  }
  return PDS_last;
}

void PS2RenderSystem::CalcData(const VKMatrix &view, float ax, float ay) {
  m_proj_mtx = view;
  m_cam_mtx.Invert(view);
  // The inverse of the view holds the camera in world space: its translation row is the position,
  // its z row the viewing axis.
  m_camv = m_cam_mtx.t;
  m_cama = m_cam_mtx.vz;
  // Both volumes share the near distance and the aspect factors and differ only in how far they
  // reach.
  m_ClipFar = mul_affine(view, clip_projection(ax, ay, m_NearZ, m_FarPlane));
  m_ClipFog = mul_affine(view, clip_projection(ax, ay, m_NearZ, m_RealFogEnd));
}

void PS2RenderSystem::CalcMatrices(const VKMatrix &, float, float, float fov) {
  // The same factors as camera_aspect at a ratio of 100: x uses 0.866 times the cotangent, and y
  // uses that times 4/3, or 1.155 times it.
  float s = sqrtf(0.75f) * VKRecip(tanf(fov / 2.0f));
  float hx = m_ScreenXper2, hy = m_ScreenYper2, n = m_NearZ, f = m_FarZ, Z = ZMAX;
  float nf = n - f;
  // After the divide by w, depth runs backwards: z = n gives ZMAX and z = f gives 0.
  PRMTX = rows(s * hx / m_QAspectX, 0, 0, 0,                                //
               0, -s * hy * kFourThirds, 0, 0,                              //
               (float)X_OFFSET + hx, (float)Y_OFFSET + hy, Z * n / nf, 1,   //
               0, 0, -Z * n * f / nf, 0);
  float fn = f - n;
  SCmtx = rows(s / m_QAspectX, 0, 0, 0,           //
               0, s * kFourThirds, 0, 0,          //
               0, 0, (f + n) / fn, 1,             //
               0, 0, -2.0f * f * n / fn, 0);
  // Takes SCmtx's clip space to the screen after the divide: depth -1 becomes Z and +1 becomes 0,
  // the same direction as PRMTX.
  CSmtx = rows(hx, 0, 0, 0,                //
               0, -hy, 0, 0,               //
               0, 0, -Z / 2.0f, 0,         //
               2048.0f, 2048.0f, Z / 2.0f, 1);
}

void PS2RenderSystem::VU1_putprojmtx() {
  using namespace plat;
  if (!pm_open(3)) return;
  a_viftag[0] = (uint64_t)vif_code(VIF_NOP, 0, 0) | ((uint64_t)vif_code(VIF_NOP, 0, 0) << 32);
  // FLUSHE waits for the running VU1 program to end before its data is overwritten. The 17
  // quadwords are one of fog, four of view and twelve for the three matrices; the count must match
  // the put4 calls below.
  a_viftag[1] = (uint64_t)vif_code(VIF_FLUSHE, 0, 0) |
                ((uint64_t)vif_unpack(VIF_V4_32, 17, VU1_FOGSE, false, false) << 32);
  *dma_size += 1;
  auto fb = [](float f) { return (uint64_t)__builtin_bit_cast(uint32_t, f); };
  auto put4 = [&](float a, float b, float c, float d) { pm_put(fb(a) | fb(b) << 32, fb(c) | fb(d) << 32); };
  put4(m_RealFogStart, m_RealFogEnd, 0.0f, 0.0f);
  const VKMatrix &v = m_proj_mtx;
  put4(v.vx.x, v.vx.y, v.vx.z, 0.0f);
  put4(v.vy.x, v.vy.y, v.vy.z, 0.0f);
  put4(v.vz.x, v.vz.y, v.vz.z, 0.0f);
  put4(v.t.x, v.t.y, v.t.z, 1.0f);
  for (const VKMatrix *m : {&PRMTX, &SCmtx, &CSmtx})
    for (const VKVect *r : {&m->vx, &m->vy, &m->vz, &m->t}) put4(r->x, r->y, r->z, r->w);
  // The program address is given in 8-byte instructions, hence the division.
  pm_put((uint64_t)vif_code(VIF_MSCAL, 0, VU1_FOGA / 8), 0);
  pm_close();
}

// Both setters write the same m_ClipModel, so the last one called decides which volume
// ClipperStart tests. They need the clip matrices from CalcData first.
void PS2RenderSystem::ClipperSetMtxFar(const VKMatrix &model) { m_ClipModel = mul_affine(model, m_ClipFar); }
void PS2RenderSystem::ClipperSetMtxFog(const VKMatrix &model) { m_ClipModel = mul_affine(model, m_ClipFog); }

void PS2RenderSystem::ClipperStart(const VKBox &box) {
  VKVect mn{box.minx, box.miny, box.minz, 0.0f}, mx{box.maxx, box.maxy, box.maxz, 0.0f};
  vu0_preselect(mn, mx, m_ClipModel, &m_ClipAnd, &m_ClipOr);
}

int PS2RenderSystem::ClipperResult(int mask) const {
  // The mask limits only the rejection test; the answer 2 needs m_ClipOr to be entirely zero,
  // whatever the mask.
  if (m_ClipAnd & mask) return 1;
  return m_ClipOr == 0 ? 2 : 4;
}
