// Tube trails.
#include "GAME/fx/qvtrace.h"

#include <algorithm>
#include <cmath>

#include "GAME/core/creaturekit.h"
#include "VK/diag.h"
#include "VK/vkcamera.h"
#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"

namespace {

// The most sides and rings of a trail that level data gives.
constexpr int32_t kMaxSides = 32, kMaxRings = 128;

// Adds f times b to a; BuildModell passes -1 to take one ring's colour step away.
VKColorRGBfl Plus(const VKColorRGBfl &a, const VKColorRGBfl &b, float f) {
  return VKColorRGBfl{a.r + b.r * f, a.g + b.g * f, a.b + b.b * f};
}

}  // namespace

// --- the trail model --------------------------------------------------------------------------

QVTraceLineFactory QVTraceLineFactoryInstance("QVTraceLine", &QVVirtualModelFactoryInstance);

VKBrickFactory *QVTraceLine::GetBrickFactory() { return &QVTraceLineFactoryInstance; }
VKBrickFactory *QVTraceLine::Factory() { return &QVTraceLineFactoryInstance; }

QVTraceLine::QVTraceLine() {
  m_Alloc = QVALLOC_TRI | QVALLOC_VISMAP | QVALLOC_COLOR | QVALLOC_VERTNORM;
  m_notexture = 1;
  m_death.Clear();
}

// Allocates the mesh for S rings of V vertices and 2N triangles per segment, so 8 sides and 10
// rings make 160 triangles. The counts, m_notexture and m_Alloc must be final before the call. All
// triangles start invisible and the model hidden until OnActivate.
void QVTraceLine::Init() {
  const int32_t V = RingVerts();
  // Counts set in code are bounded by the act; a product beyond a mesh's
  // size makes no mesh.
  const int64_t tris = (int64_t)2 * m_polynum * m_segmentnum, verts = (int64_t)V * m_segmentnum;
  // When the sizes do not fit, both counts become 0 and the vertex test at the top of BuildModell
  // keeps it from writing rings.
  const bool fits = m_polynum >= 1 && m_segmentnum >= 1 && tris <= kTRMeshMax && verts <= kTRMeshMax;
  m_NumTri = fits ? (int32_t)tris : 0;
  m_NumVert = fits ? (int32_t)verts : 0;
  m_NumMaterial = 1;
  m_NumTriSet = 1;
  QVVirtualModel::CreateModell();
  if (m_pTriSet) {
    m_pTriSet[0] = VKTriSet{};
    m_pTriSet[0].m_nNumVert = m_NumVert;
    m_pTriSet[0].m_nNumTri = m_NumTri;
  }
  for (int32_t i = 0; m_pVertRGB && i < m_NumVert; i++) m_pVertRGB[i] = VKColorRGB{0, 0, 0, 128};
  for (int32_t i = 0; m_pVertPos && i < m_NumVert; i++) m_pVertPos[i] = VKVect{};
  for (int32_t i = 0; m_pVisMap && i < m_NumTri; i++) m_pVisMap[i] = 0;
  SetFlag(VKF_HIDDEN);
}

// Sets up the steps per side and per ring, then builds the first ring. It needs at least 1 side
// and 3 rings, since it divides by N and S - 2. BuildModell comes last because it reads everything
// set here; m_lastpos equals the current position, so the first displacement is zero.
void QVTraceLine::OnActivate() {
  ClrFlag(VKF_HIDDEN);
  const float n = (float)m_polynum, s2 = (float)(m_segmentnum - 2);
  if (m_closed) {
    if (!m_notexture) {
      m_uvadd.u = m_uvwrap.u / n;
      m_uvadd.v = m_uvwrap.v / s2;
    }
    m_angleadd = VK_2PI / n;
    m_index = m_segmentnum - 1;
  }
  // The colour reaches zero S - 2 rings behind the head: with 10 rings, 0.8 drops by 0.1 per ring.
  m_colorsub = VKColorRGBfl{m_color.r / s2, m_color.g / s2, m_color.b / s2};
  m_adc = (uint32_t)TRExecFrame() + 1;
  m_actualsegmentnum = 0;
  m_lastpos = mtx.m_Value.t;
  m_lastup = VKVect{0, 1, 0, 0};
  m_uv = VKTexPos{0, 0};
  m_dying = 0;
  m_dyingcolorindex = 0;
  BuildModell();
}

// Ends the following. With m_instantdeath the trail is flagged for deletion at once; otherwise it
// enters state 2, where each ring step hides one more segment. The counter starts at the number of
// rings laid, so 10 rings with a delay of 2 take about 20 frames to go.
void QVTraceLine::Release() {
  if (m_instantdeath) {
    SetFlag(VKF_DELETE);
    TRTrace("QVTraceLine %d released deleted", (int)m_nID);
    return;
  }
  m_dying = 1;
  m_dyingcounter = m_actualsegmentnum;
  m_dyingcolorindex = m_index;
  m_state = 2;
  TRTrace("QVTraceLine %d released dying %d", (int)m_nID, (int)m_dyingcounter);
}

void QVTraceLine::Execute() {
  VKBrick *b = nullptr;
  switch (m_state) {
    case 0:
    case 1: {
      // An emptied reference also counts as died, which is how QVTraceLineAct::Stop releases a
      // trail. The test on b covers a brick that cannot be found.
      if (m_death.Died(b) || !b) {
        Release();
        return;
      }
      const VKMatrix &w = b->GetAbsMatrix();
      // Ring axes across the motion from the followed brick, in both states.
      if (m_usematrixrot) {
        m_vx = w.vx;
        m_vy = w.vy;
      }
      // State 0 takes over the position alone and leaves the rotation as it is. State 1 turns the
      // followed brick's world matrix into one relative to the parent, because the trail hangs
      // under a link brick.
      if (m_state == 0) {
        mtx.m_Value.t.x = w.t.x;
        mtx.m_Value.t.y = w.t.y;
        mtx.m_Value.t.z = w.t.z;
      } else {
        VKBrick *parent = GetParent();
        VKMatrix inv;
        if (parent)
          inv.Invert(parent->GetAbsMatrix());
        else
          inv.MakeIdentity();
        mtx.m_Value.Multiply(w, inv);
      }
      // The matrix was written directly, so the cached position must be invalidated. BuildModell
      // follows because it takes the displacement from the new position.
      InvalidatePos(0);
      BuildModell();
      return;
    }
    default:
      BuildModell();
      if (m_dyingcounter <= 0) {
        SetFlag(VKF_DELETE);
        TRTrace("QVTraceLine %d gone", (int)m_nID);
      }
      return;
  }
}

// Writes the 2N triangles joining ring k to the next ring, with ring S - 1 joining ring 0. A
// textured ring has a copy of vertex 0 at N, so the last side can end on its own texture
// coordinate; an untextured one goes back to vertex 0. With 4 sides the last side runs 3 to 4 in
// the first case and 3 to 0 in the second.
void QVTraceLine::WriteSegment(int32_t k) {
  if (!m_pTri) return;
  const int32_t N = m_polynum, V = RingVerts(), S = m_segmentnum;
  const int32_t c = k * V, n = ((k + 1) % S) * V;
  VKTriangle *t = m_pTri + 2 * N * k;
  const bool seam = !(m_closed && m_notexture);
  const int32_t pairs = seam ? N : N - 1;
  for (int32_t j = 0; j < pairs; j++) {
    *t++ = VKTriangle{n + j, n + j + 1, c + j};
    *t++ = VKTriangle{c + j, n + j + 1, c + j + 1};
  }
  if (!seam) {
    *t++ = VKTriangle{n + N - 1, n, c + N - 1};
    *t++ = VKTriangle{c + N - 1, n, c};
  }
}

void QVTraceLine::ShowSegment(int32_t k, unsigned char on) {
  if (!m_pVisMap) return;
  for (int32_t i = 0; i < 2 * m_polynum; i++) m_pVisMap[2 * m_polynum * k + i] = on;
}

// Includes vertex N, the copy that closes a textured ring.
void QVTraceLine::RingColor(int32_t slot, VKColorRGB c) {
  if (!m_pVertRGB) return;
  const int32_t V = RingVerts();
  for (int32_t j = 0; j <= m_polynum; j++) m_pVertRGB[slot * V + j] = c;
}

// Advances the tube by one frame. The rings form a circular buffer with m_index as the head, which
// is rebuilt at the model's origin each frame while the older rings are shifted back by the
// displacement, so they stay behind as the model moves. Every m_delay frames the head is left
// where it is and the next slot takes over. Colours and texture coordinates are rewritten each
// time, and edge fading comes after them.
void QVTraceLine::BuildModell() {
  const int32_t N = m_polynum, S = m_segmentnum, V = RingVerts();
  if (m_closed && m_pVertPos && N >= 1 && S >= 3 && m_NumVert >= V * S) {
    const float s = m_notexture ? 255.0f : 128.0f;
    const uint32_t now = (uint32_t)TRExecFrame();
    const VKVect &here = mtx.m_Value.t;
    VKVect d{here.x - m_lastpos.x, here.y - m_lastpos.y, here.z - m_lastpos.z, 0.0f};
    if (now >= m_adc) {
      m_adc = now + (uint32_t)m_delay;
      const int32_t k = m_index;
      WriteSegment(k);
      m_index = (k + 1) % S;
      if (m_dying) {
        m_dyingcounter -= 1;
      } else {
        // The first step shows nothing, since the ring just left is not yet among those the loop
        // below shifts. After that each step shows one segment.
        if (m_actualsegmentnum != 0) ShowSegment(k, 1);
        if (m_actualsegmentnum < S) m_actualsegmentnum += 1;
      }
      // The new head's slot held the oldest ring, so its segment would stretch from the head to
      // the tail. A full trail of 10 rings shows 9 segments. While dying, this line alone shortens
      // the trail.
      ShowSegment(m_index, 0);
      int32_t shown = 0;
      for (int32_t i = 0; m_pVisMap && i < m_NumTri; i++) shown += m_pVisMap[i] != 0;
      TRTrace("QVTraceLine %d drop segments %d visible %d", (int)m_nID, (int)m_actualsegmentnum,
              (int)(shown / (2 * N)));
      if (!m_notexture) {
        m_uv.u = QVFrac(m_uv.u);
        m_uv.v = QVFrac(m_uv.v);
      }
    }
    // Without motion the direction stays zero instead of being divided by zero.
    const float L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    VKVect D = L > 0.0f ? VKVect{d.x / L, d.y / L, d.z / L, 0.0f} : VKVect{};
    VKVect X, Y;
    if (m_usematrixrot) {
      X = m_vx;
      Y = m_vy;
    } else {
      X.CrossProduct(m_lastup, D);
      X.Normalize();
      Y.CrossProduct(D, X);
      // The up vector follows the ring only on moves longer than 0.5, so tiny moves do not swing
      // the reference.
      if (L > 0.5f) m_lastup = Y;
    }
    const int32_t head = m_index * V;
    for (int32_t j = 0; j < N; j++) {
      const float th = m_angle + (float)j * m_angleadd;
      const float c = QVCos(th), sn = QVSin(th);
      VKVect &p = m_pVertPos[head + j];
      // The displacement is added here because the loop below subtracts it from every ring it
      // visits, the head included.
      p.x = X.x * c * m_sizex + Y.x * sn * m_sizey + d.x;
      p.y = X.y * c * m_sizex + Y.y * sn * m_sizey + d.y;
      p.z = X.z * c * m_sizex + Y.z * sn * m_sizey + d.z;
      if (m_pVertNorm) {
        VKVect &q = m_pVertNorm[head + j];
        q.x = X.x * c + Y.x * sn;
        q.y = X.y * c + Y.y * sn;
        q.z = X.z * c + Y.z * sn;
      }
    }
    if (!m_notexture) {
      m_pVertPos[head + N] = m_pVertPos[head];
      if (m_pVertNorm) m_pVertNorm[head + N] = m_pVertNorm[head];
    }
    // The last vertex of a ring is not on the rim; it is the point towards which the loop shrinks
    // that ring.
    m_pVertPos[head + V - 1] = VKVect{};
    const uint32_t left = m_adc - now - 1u;
    // Falls from just under 1 to 0 between ring steps: a delay of 4 gives 0.75, 0.5, 0.25, 0. Ring
    // i is coloured and mapped as if at i - f, so colours and texture slide evenly instead of
    // jumping when a new head starts.
    const float f = (float)left / (float)m_delay;
    VKColorRGBfl c = Plus(m_color, m_colorsub, f);
    const float v0 = m_uv.v - f * m_uvadd.v;
    const int32_t rim = m_notexture ? N : N + 1;
    int32_t slot = m_index, last = m_index;
    float g = 1.0f;
    for (int32_t i = 0; i < m_actualsegmentnum; i++) {
      VKVect *ring = m_pVertPos + slot * V;
      VKVect &Z = ring[V - 1];
      Z.x -= d.x;
      Z.y -= d.y;
      Z.z -= d.z;
      const VKColorRGB col = QVColorBytes(c, s);
      for (int32_t j = 0; j < rim; j++) {
        VKVect &p = ring[j];
        p.x = Z.x + (p.x - d.x - Z.x) * g;
        p.y = Z.y + (p.y - d.y - Z.y) * g;
        p.z = Z.z + (p.z - d.z - Z.z) * g;
        if (m_pVertRGB) m_pVertRGB[slot * V + j] = col;
        if (!m_notexture && m_pVertUV)
          m_pVertUV[slot * V + j] = VKTexPos{m_uv.u + (float)j * m_uvadd.u, v0 + (float)i * m_uvadd.v};
      }
      c = Plus(c, m_colorsub, -1.0f);
      last = slot;
      slot = slot == 0 ? S - 1 : slot - 1;
      // The factor grows with the distance from the head and is applied anew every frame, so
      // shrinking adds up. At a rate of 0.9, ring 2 is pulled to 0.81 of its current size each
      // frame.
      g *= m_shrinkrate;
    }
    const VKColorRGB black{0, 0, 0, 128};
    if (m_fadelead) {
      RingColor(m_dying ? m_dyingcolorindex : m_index, black);
      if (m_actualsegmentnum >= 2) {
        const VKColorRGBfl second = Plus(m_color, m_colorsub, -1.0f);
        // The ring behind the black head brightens as the head moves away: with a delay of 4 it
        // goes through 0.25, 0.5, 0.75 and 1 of its colour.
        const float k = 1.0f - f;
        RingColor(m_index == 0 ? S - 1 : m_index - 1, QVColorBytes(VKColorRGBfl{second.r * k, second.g * k, second.b * k}, s));
      }
    } else {
      RingColor(m_index, QVColorBytes(m_color, s));
    }
    if (!m_notexture && m_pVertUV)
      for (int32_t j = 0; j <= N; j++) m_pVertUV[head + j].v = m_uv.v;
    // Comes after the lead colours, so the tail is black even when it is also the head.
    RingColor(last, black);
    if (!m_notexture) {
      m_uv.u += m_uvspeed.u;
      m_uv.v += m_uvspeed.v;
    }
  }
  if ((m_edgefade == 1 || m_edgefade == 2) && m_pVertNorm && m_pVertRGB && vkpGame && vkpGame->m_pCamera) {
    VKVect e;
    // The camera's z axis is brought into the model's space, where the normals are.
    GetAbsMatrix().TransposedTrf(vkpGame->m_pCamera->GetAbsMatrix().vz, e);
    e.Normalize();
    for (int32_t i = 0; i < m_NumVert; i++) {
      const VKVect &n = m_pVertNorm[i];
      const float q = n.x * e.x + n.y * e.y + n.z * e.z;
      // Sides facing the camera keep their colour and those seen edge-on go black. At a cosine of
      // 0.5 a value of 200 becomes 50 in mode 1 and 100 in mode 2.
      const float w = m_edgefade == 1 ? q * q : std::fabs(q);
      VKColorRGB &col = m_pVertRGB[i];
      col.r = VKTruncToByte((float)col.r * w);
      col.g = VKTruncToByte((float)col.g * w);
      col.b = VKTruncToByte((float)col.b * w);
    }
  }
  // Only the head ring uses the angle, so rings already left keep theirs and the tube twists.
  m_angle += m_rotspeed;
  m_lastpos = mtx.m_Value.t;
}

// --- the trail act ----------------------------------------------------------------------------

QVTraceLineActFactory QVTraceLineActFactoryInstance("QVTraceLineAct");

VK_PROP(QVTraceLineAct, VKPropResource, m_MaterialID)
VK_REGISTER_FIELDS(QVTraceLineAct, QV_TRACELINEACT_FIELDS)

QVTraceLineAct::QVTraceLineAct() { QV_TRACELINEACT_FIELDS(VK_FIELD_DEFAULT) }
QVTraceLineActProps::QVTraceLineActProps() { QV_TRACELINEACT_FIELDS(VK_FIELD_DEFAULT) }

VKActFactory *QVTraceLineAct::GetActFactory() { return &QVTraceLineActFactoryInstance; }
VKActFactory *QVTraceLineAct::Factory() { return &QVTraceLineActFactoryInstance; }

QVTraceLine *QVTraceLineAct::Child() const {
  return static_cast<QVTraceLine *>(m_child.Live(QVTraceLine::Factory()->m_nType));
}

// Cuts the trail loose without deleting it: with its reference emptied, its next Execute in state
// 0 or 1 calls Release, which lets it fade or vanish as m_instantdeath says. Does nothing to a
// trail that is already gone.
void QVTraceLineAct::Stop() {
  if (QVTraceLine *t = Child()) t->m_death.Clear();
  m_child.Clear();
}

// Creates a trail, copies the settings into it and switches itself off, as the trail then runs by
// itself. Every setting that affects the mesh size is copied before the trail's Init, and
// materials are set after it, when the mesh exists.
void QVTraceLineAct::OnActivate() {
  VKBrick *owner = GetOwner();
  auto *trail = static_cast<QVTraceLine *>(QVCreateBrick(QVTraceLine::Factory()));
  if (!owner || !trail) {
    delete trail;
    Deactivate(0);
    return;
  }
  trail->SetFlag(VKF_MTXDIRTY);
  // A link brick that does not exist puts the trail in the world.
  VKBrick *link = (int32_t)m_linkbrick ? TRBrickOf(m_linkbrick) : nullptr;
  if (link) {
    link->Link(trail, 1);
    trail->m_state = 1;
  } else {
    owner->Link(trail, 3);
    trail->m_state = 0;
  }
  // Texture coordinates are allocated only for a trail with a material.
  if (m_MaterialID.GetID()) {
    trail->m_notexture = 0;
    trail->m_Alloc |= QVALLOC_UV;
  }
  trail->m_instantdeath = m_instantdeath;
  trail->m_angle = m_angle;
  trail->m_closed = (int32_t)m_tracetype;
  // BuildModell divides by the delay, so it is at least 1.
  trail->m_delay = (int32_t)m_delay < 1 ? 1 : (int32_t)m_delay;
  // The steps divide by N and S - 2. Every frame rewrites N + 2 vertices
  // of each of the S rings.
  m_polynum = TRBoundCount(this, "m_polynum", m_polynum, kMaxSides);
  m_segmentnum = TRBoundCount(this, "m_segmentnum", m_segmentnum, kMaxRings);
  trail->m_polynum = std::max<int32_t>(m_polynum, 1);
  trail->m_segmentnum = std::max<int32_t>(m_segmentnum, 3);
  trail->m_color = VKColorRGBfl{m_colorR, m_colorG, m_colorB};
  trail->m_fadelead = m_fadelead;
  trail->m_edgefade = m_edgefade;
  trail->m_sizex = m_sizex;
  trail->m_sizey = m_sizey;
  trail->m_usematrixrot = m_usematrixrot;
  trail->m_shrinkrate = m_shrinkrate;
  trail->m_BoundingRad = m_boundingrad;
  trail->m_uvwrap = VKTexPos{m_Uvwrap, m_uVwrap};
  const float r1 = TRRandFrac();
  // Spreads the speed evenly around its base: a base of 2 with a spread of 1 gives 1.5 to 2.5. The
  // v speed and the rotation speed work the same way.
  trail->m_uvspeed.u = r1 * m_Uvspeedrnd - m_Uvspeedrnd / 2.0f + m_Uvspeed;
  const float r2 = TRRandFrac();
  trail->m_uvspeed.v = r2 * m_uVspeedrnd - m_uVspeedrnd / 2.0f + m_uVspeed;
  const float r3 = TRRandFrac();
  trail->m_rotspeed = r3 * m_rotspeedrnd - m_rotspeedrnd / 2.0f + m_rotspeed;
  trail->m_RenderType = 0;
  trail->m_RenderSetting = (int32_t)m_RenderSetting;
  trail->m_DynamicLights = (int32_t)m_DynamicLights;
  trail->m_Transparency = 0.0f;
  trail->mtx.m_Value.ClearRotation();
  trail->InvalidatePos(0);
  // The trail follows the owner through a weak reference, even when it is linked under another
  // brick.
  trail->m_death.Init(owner);
  trail->Init();
  VKMesh *mesh = trail->GetMesh();
  if (mesh && mesh->m_idMats && mesh->m_nNumMaterial > 0) {
    if (m_MaterialID.GetID()) {
      mesh->m_idMats[0].Change(m_MaterialID.GetID());
      // This sets the flag on the material resource itself, not on a copy made for the trail.
      if (VKMaterial *mat = VKMaterialOf(m_MaterialID.m_ID.GetRes())) mat->twosided = m_twosided;
    }
    if (VKMaterial *mat = vkCache ? VKMaterialOf(vkCache->GetRes(mesh->GetMaterialID(0))) : nullptr)
      mat->transparency = trail->m_Transparency;
  }
  // Kept as a weak reference, since the trail may delete itself before Child or Stop is called.
  m_child.Init(trail);
  GameTrace("QVTraceLineAct %d trail %d state %d vertices %d triangles %d", (int)m_nID,
              (int)trail->GetID(), (int)trail->m_state, (int)trail->m_NumVert, (int)trail->m_NumTri);
  Deactivate(0);
}
