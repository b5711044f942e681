// The rippling fake wall.
#include "GAME/levels/pump/jqshell.h"

#include <algorithm>

#include "GAME/core/creaturekit.h"
#include "GAME/core/trmicro.h"
#include "GAME/core/tropical.h"
#include "GAME/core/trutil.h"
#include "VK/vkcoli.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkprim.h"

// Ripples a model by rewriting its vertex positions each frame from a saved rest copy. Activation
// clones the mesh, gives the clone a working position array and records the rest positions and
// their distances from m_origo; Execute reads both and writes the array. Collision reports only
// leave a value in m_trig, which the next Execute turns into ripple strength.
JQFakedWallActFactory JQFakedWallActFactoryInstance("JQFakedWallAct", VKModel::Factory);
VK_PROP_TEMPLATE(JQFakedWallAct, VKPropReal, m_range)
VK_PROP(JQFakedWallAct, VKPropVect, m_origo)
VK_REGISTER_TEMPLATE_FIELDS(JQFakedWallAct, JQ_FAKEDWALL_FIELDS)
JQFakedWallActProps::JQFakedWallActProps() {
  m_range = 1.0f;
  JQ_FAKEDWALL_FIELDS(VK_FIELD_DEFAULT)
}

VKActFactory *JQFakedWallAct::GetActFactory() { return &JQFakedWallActFactoryInstance; }
VKActFactory *JQFakedWallAct::Factory() { return &JQFakedWallActFactoryInstance; }

namespace {

constexpr int32_t kStrikeGroup = 0x20;

VKMesh *WallMesh(const JQFakedWallAct *a) {
  VKBrick *o = a->GetOwner();
  return o && o->IsDerivedFrom(VKModelFactoryInstance.m_nType) ? static_cast<VKModel *>(o)->GetMesh() : nullptr;
}

}  // namespace

void JQFakedWallAct::OnActivate() {
  VKBrick *o = GetOwner();
  if (!o || !o->IsDerivedFrom(VKModelFactoryInstance.m_nType) || !static_cast<VKModel *>(o)->CloneMesh(0)) {
    TRRefuse(this, "no model with a mesh");
    return;
  }
  VKMesh *mesh = WallMesh(this);
  const int32_t n = mesh ? std::max(mesh->GetNumVert(), 0) : 0;
  // The rest positions: the parent's when an earlier activation already
  // gave the clone its working array.
  const VKMesh *parent = mesh ? mesh->GetMorphParent() : nullptr;
  // The clone's own array may hold displaced positions by now, so the parent's serve as rest,
  // provided the vertex counts agree.
  const VKVect *rest = parent && parent->m_pVertPos && parent->GetNumVert() == n ? parent->m_pVertPos
                                                                                    : mesh ? mesh->m_pVertPos : nullptr;
  oldvp.assign((size_t)n, VKVect{});
  if (rest) std::copy(rest, rest + n, oldvp.begin());
  if (n > 0 && rest) {
    auto *work = static_cast<VKVect *>(VKMesh::AllocArray(sizeof(VKVect) * (size_t)n));
    std::copy(oldvp.begin(), oldvp.end(), work);
    // If the mesh refuses the new array, it is freed here and the rest positions go into the array
    // the mesh already has.
    if (!mesh->SetVertPos(work, n, 0)) {
      VKMesh::FreeArray(work);
      std::copy(oldvp.begin(), oldvp.end(), mesh->m_pVertPos);
    }
  }
  dist.assign((size_t)n, 0.0f);
  const VKVect &c = m_origo;
  for (int32_t i = 0; i < n; i++) {
    const VKVect d{oldvp[(size_t)i].x - c.x, oldvp[(size_t)i].y - c.y, oldvp[(size_t)i].z - c.z, 0};
    dist[(size_t)i] = d.GetLength();
  }
}

void JQFakedWallAct::Execute() {
  const JQFakedWallActProps &t = VKTemplateOf<JQFakedWallActProps>(this, JQFakedWallActFactoryInstance);
  if (m_trig) {
    m_zizz = std::min(m_zizz + (float)m_trig * 0.25f, 4.0f);
    m_trig = 0;
  }
  // The phase moves F whole turns per frame: at 0.5 the sine flips sign each frame, and a
  // whole-number frequency would stand still.
  const float time = (float)(uint32_t)TRExecFrame() * VK_2PI;
  VKMesh *mesh = WallMesh(this);
  // Limited to the vertices measured at activation, so dist and oldvp are not read past their
  // ends.
  const int32_t n = mesh && mesh->m_pVertPos ? std::min(mesh->GetNumVert(), (int32_t)dist.size()) : 0;
  const float W[3] = {t.xwavnum, t.ywavnum, t.zwavnum};
  const float F[3] = {t.xfreq, t.yfreq, t.zfreq};
  const float A[3] = {t.xampl, t.yampl, t.zampl};
  for (int32_t i = 0; i < n; i++) {
    const float d = dist[(size_t)i];
    // The lower bound keeps the division by d below from blowing up near the centre. With range 1,
    // strength 1 and d 0.5 the factor is 1, so an amplitude of 0.5 moves the vertex by up to 0.5.
    if (!(d > 0.001f && d < t.m_range)) continue;
    const float a = (t.m_range - d) * m_zizz / d;
    float *work = &mesh->m_pVertPos[i].x;
    const float *rest = &oldvp[(size_t)i].x;
    for (int k = 0; k < 3; k++)
      if (W[k] != 0.0f) work[k] = a * A[k] * VKSin(time * F[k] + d * VK_2PI * W[k]) + rest[k];
  }
  // m_zizz starts at 0, so a new wall's ripple swells in toward 1.
  AIMER(1.0f, m_zizz, 32, 0.1f);
}

void JQFakedWallAct::OnAutoCollision(VKColiInfo *cinfo, int kind) {
  if (!cinfo) return;
  if (kind == 1) {
    TRActor *who = cinfo->sensor.brick ? FindActor(cinfo->sensor.brick) : nullptr;
    if (who && who->m_Type == 0) m_trig = 1;
  } else if (kind == 2) {
    const VKPrim *p = cinfo->attack.prim;
    if (p && ((int32_t)p->m_AttackGroup & kStrikeGroup)) m_trig = 3;
  }
}

// With dist empty, Execute finds no vertices to move until the next activation.
void JQFakedWallAct::OnDeactivate() { dist.clear(); }
