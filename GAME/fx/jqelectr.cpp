// The electric arc.
#include "GAME/fx/jqelectr.h"

#include "GAME/core/creaturekit.h"
#include "GAME/core/tropical.h"
#include "GAME/fx/qvmodel.h"
#include "VK/vkfields.h"
#include "VK/vkmat.h"
#include "VK/vkmesh.h"

// Builds the arc's strip once and then reshapes it by writing straight into the mesh vertices.
// OnActivate stores the finished model in elect and sizes sang as its last steps, so Execute can
// take a null elect or a wrong sang size as the sign that there is nothing to animate. Both
// methods use the same layout: cross-section i starts at vertex 5 * i. Execute reads the template
// again on each call, so width and jitter limits may change while the arc runs.
JQElectrFactory JQElectrFactoryInstance("JQElectr");

VK_REGISTER_TEMPLATE_FIELDS(JQElectr, JQ_ELECTR_FIELDS)

JQElectrProps::JQElectrProps() {
  JQ_ELECTR_FIELDS(VK_FIELD_DEFAULT)
}

JQElectr::~JQElectr() = default;

VKActFactory *JQElectr::GetActFactory() { return &JQElectrFactoryInstance; }
VKActFactory *JQElectr::Factory() { return &JQElectrFactoryInstance; }

namespace {
const JQElectrProps &Props(const JQElectr *a) { return VKTemplateOf<JQElectrProps>(a, JQElectrFactoryInstance); }

VKVect Span(const JQElectrProps &t) {
  VKVect d = t.end.m_Value;
  d -= t.beg.m_Value;
  return d;
}
}  // namespace

void JQElectr::OnActivate() {
  const JQElectrProps &t = Props(this);
  VKBrick *owner = GetOwner();
  // The old strip goes before the checks below, so a refused activation leaves no strip behind and
  // elect stays null.
  if (QVVirtualModel *old = elect) VKBrick::DeleteTree(old);
  elect = nullptr;
  sang.clear();
  ang = 0.0f;
  const int32_t segs = t.segnum;
  VKVect d = Span(t);
  if (segs < 1) return TRRefuse(this, "segnum below 1");
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return TRRefuse(this, "beg equals end");
  if (segs > 10000) return TRRefuse(this, "segnum above 10000");
  auto *model = static_cast<QVVirtualModel *>(QVCreateBrick(QVVirtualModel::Factory()));
  // Until Link the model has no parent, so a plain delete is enough here; after it the failure
  // path uses DeleteTree.
  if (!model || !owner) {
    delete model;
    return;
  }
  // 1. The strip model under the owner.
  model->SetFlag(VKF_MTXDIRTY);
  model->mtx.m_Value.MakeIdentity();
  model->InvalidatePos();
  owner->Link(model, 1);
  // 2. Its counts.
  model->m_RenderType = 0;
  model->m_Angle = 0.0f;
  model->m_NumMaterial = 1;
  // Five vertices across make four bands of two triangles per segment: segnum 5 gives 40 triangles
  // and 30 vertices.
  model->m_NumTri = 8 * segs;
  model->m_NumVert = 5 * segs + 5;
  model->m_NumTriSet = 1;
  model->m_RenderSetting = 0x2008060;
  model->m_Alloc = 74;
  model->CreateModell();
  VKMesh *mesh = model->GetMesh();
  if (!mesh || !mesh->m_pVertPos || !mesh->m_pTri) {
    VKBrick::DeleteTree(model);
    return TRRefuse(this, "no strip mesh");
  }
  // 3. X along the arc from beg.
  const float len = d.Normalize();
  VKMatrix &m = model->mtx.m_Value;
  m.vx = d;
  m.t.x = t.beg.m_Value.x;
  m.t.y = t.beg.m_Value.y;
  m.t.z = t.beg.m_Value.z;
  model->InvalidatePos();
  // 4., 5. The cross-sections.
  const float half = t.width / 2.0f, inner = t.innerwidth / 2.0f;
  const float across[5] = {-half, -inner, 0.0f, inner, half};
  const VKColorRGB colors[5] = {{0, 0, 0, 128}, {0, 0, 12, 128}, {128, 128, 128, 128}, {0, 0, 12, 128}, {0, 0, 0, 128}};
  for (int32_t i = 0; i <= segs; i++) {
    for (int k = 0; k < 5; k++) {
      VKVect &p = mesh->m_pVertPos[5 * i + k];
      p.x = (float)i * len / (float)segs;
      p.z = 0.0f;
      // Only the end sections get their y here, because Execute skips them; it writes x and y of
      // the inner ones itself.
      if (i == 0 || i == segs) p.y = across[k];
      if (mesh->m_pVertColor) mesh->m_pVertColor[5 * i + k] = colors[k];
    }
  }
  // 6. Two triangles per band and segment, facing -Z.
  for (int32_t s = 0; s < segs; s++)
    for (int32_t k = 0; k < 4; k++) {
      const int32_t a = 5 * s + k;
      mesh->m_pTri[8 * s + 2 * k] = VKTriangle{a, a + 5, a + 6};
      mesh->m_pTri[8 * s + 2 * k + 1] = VKTriangle{a, a + 6, a + 1};
      if (mesh->m_pTriNorm) {
        mesh->m_pTriNorm[8 * s + 2 * k] = VKVect{0, 0, -1, 0};
        mesh->m_pTriNorm[8 * s + 2 * k + 1] = VKVect{0, 0, -1, 0};
      }
    }
  if (VKTriSet *set = mesh->GetTriSet(0)) *set = VKTriSet{0, 0, mesh->m_nNumVert, 0, mesh->m_nNumTri};
  // 7. The material: made opaque and two-sided (the shared material itself).
  if (t.material.GetID() && mesh->m_idMats && mesh->m_nNumMaterial > 0) mesh->m_idMats[0].Change(t.material.GetID());
  if (VKMaterial *mat = mesh->GetMaterial(0)) {
    mat->transparency = 0.0f;
    mat->twosided = 1;
  }
  // 8.
  model->CalcBounding();
  elect = model;
  ang = 0.0f;
  sang.assign((size_t)segs + 1, 0.0f);
}

void JQElectr::Execute() {
  QVVirtualModel *model = elect;
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  const JQElectrProps &t = Props(this);
  const int32_t segs = t.segnum;
  // A segnum changed since activation no longer matches sang or the mesh, and the indices below
  // would run past them.
  if (!mesh || !mesh->m_pVertPos || segs < 1 || sang.size() != (size_t)segs + 1 ||
      mesh->m_nNumVert < 5 * segs + 5)
    return;
  ang = VKClamp(ang + (2.0f * TRRandFrac() - 1.0f) * t.ampl, -t.maxampl, t.maxampl);
  const float len = Span(t).GetLength();
  const float step = len / (float)segs;
  const float half = t.width / 2.0f, inner = t.innerwidth / 2.0f;
  for (int32_t i = 1; i < segs; i++) {
    // The sine is zero at both ends and 1 in the middle, where ang 0.5 on a length of 4 lifts the
    // arc by 2.
    const float bend = VKSin(VK_PI * (float)i / (float)segs) * ang * len;
    sang[(size_t)i] = VKClamp(sang[(size_t)i] + (2.0f * TRRandFrac() - 1.0f) * t.sampl, -t.maxsampl, t.maxsampl);
    const float r = TRRandFrac();
    // With segnum 5 and r 0.5 the width factor falls from 1.0 at section 1 to 0.52 at section 4; r
    // shifts it by up to one section's worth.
    const float w = ((float)(segs + 1) - ((float)i + 2.0f * r - 1.0f)) / (float)segs * 0.8f + 0.2f;
    const float y0 = bend + sang[(size_t)i];
    const float across[5] = {-w * half, -w * inner, 0.0f, w * inner, w * half};
    const float x = (float)i * step + (TRRandFrac() - 0.5f) * step;
    for (int k = 0; k < 5; k++) {
      VKVect &p = mesh->m_pVertPos[5 * i + k];
      p.y = y0 + across[k];
      p.x = x;
    }
  }
  TurnXToCam(model);
  model->InvalidatePos();
}
