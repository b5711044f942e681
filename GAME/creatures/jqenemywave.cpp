// The vertex wave.
#include "GAME/creatures/jqenemywave.h"

#include "GAME/creatures/trfishmove.h"
#include "VK/vkmesh.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"

// Shifts a model's vertices by sines of a frame count and of their distance from the origin.
// OnActivate has JQOwnMeshAtRest give the model its own mesh copy and fill oldvp and dist, which
// Execute reads while writing into the copy. Starting from the rest shape each time keeps offsets
// from piling up over the frames.
JQWaveActFactory JQWaveActFactoryInstance("JQWaveAct", VKModel::Factory);

VK_REGISTER_TEMPLATE_FIELDS(JQWaveAct, JQ_WAVE_FIELDS)

JQWaveActProps::JQWaveActProps() { JQ_WAVE_FIELDS(VK_FIELD_DEFAULT) }

JQWaveAct::~JQWaveAct() = default;

VKActFactory *JQWaveAct::GetActFactory() { return &JQWaveActFactoryInstance; }

const char *JQOwnMeshAtRest(VKModel *model, VKCacheID &m_Mesh, std::vector<VKVect> &oldvp, std::vector<float> &dist) {
  const char *refused = !model->GetMesh() ? "no mesh" : nullptr;
  if (!refused && !model->CloneMesh(0)) refused = "no copy of the mesh";
  if (refused) {
    m_Mesh.Change(0);
    oldvp.clear();
    dist.clear();
    return refused;
  }
  VKMesh *mesh = model->GetMesh();
  // A mesh without positions counts as 0 vertices: both arrays end up empty, activation still
  // succeeds and Execute moves nothing.
  const int32_t n = mesh->m_nNumVert > 0 && mesh->m_pVertPos ? mesh->m_nNumVert : 0;
  if (m_Mesh.GetID() != model->GetMeshID() || oldvp.size() != (size_t)n) {
    m_Mesh.Change(model->GetMeshID());
    oldvp.assign(mesh->m_pVertPos, mesh->m_pVertPos + n);
  }
  VKVect *pos = n ? VKAnimOwnVertPos(mesh) : nullptr;
  dist.assign((size_t)n, 0.0f);
  for (int32_t i = 0; i < n; i++) {
    if (pos) pos[i] = oldvp[(size_t)i];
    dist[(size_t)i] = oldvp[(size_t)i].GetLength();
  }
  return nullptr;
}

void JQWaveAct::OnActivate() {
  count = 0;
  VKModel *model = VKAnimOwnerModel(this);
  const char *refused = !model ? "owner is no model" : JQOwnMeshAtRest(model, m_Mesh, oldvp, dist);
  if (refused) {
    m_Mesh.Change(0);
    oldvp.clear();
    dist.clear();
    TRRefuse(this, refused);
  }
}

void JQWaveAct::Execute() {
  const JQWaveActProps &t = VKTemplateOf<JQWaveActProps>(this, JQWaveActFactoryInstance);
  VKMesh *mesh = VKMeshOf(m_Mesh.GetRes());
  VKVect *pos = mesh && mesh->OwnsChannel(VKMESH_POS) ? mesh->m_pVertPos : nullptr;
  // The arrays are indexed by vertex, so a position array that is not the mesh's own, or a changed
  // vertex count, stops the writing altogether.
  const size_t n = pos && (size_t)mesh->m_nNumVert == oldvp.size() ? oldvp.size() : 0;
  const float tt = (float)count;
  const bool grow = t.yesno != 0;
  // One axis: the rest coordinate plus the amplitude times the sine of
  // the phase (times the distance when the amplitude grows).
  auto axis = [&](float rest, float d, float w, float f, float a) {
    const float phase = VK_2PI_LOW * f * tt + VK_2PI_LOW * w * d;
    float v = a * VKSin(phase);
    if (grow) v *= d;
    // With growth on, an amplitude of 0.5 moves a vertex at distance 2 by up to 1.0 and leaves one
    // at the origin still.
    return rest + v;
  };
  for (size_t i = 0; i < n && i < dist.size(); i++) {
    const VKVect &r = oldvp[i];
    const float d = dist[i];
    pos[i].x = axis(r.x, d, t.xwavnum, t.xfreq, t.xampl);
    pos[i].y = axis(r.y, d, t.ywavnum, t.yfreq, t.yampl);
    pos[i].z = axis(r.z, d, t.zwavnum, t.zfreq, t.zampl);
  }
  count += 1;
}

void JQWaveAct::OnDeactivate() {
  // oldvp and m_Mesh stay, since the next activation needs them to restore the rest shape; dist is
  // worked out again then.
  dist.clear();
  if (VKModel *model = VKAnimOwnerModel(this)) model->EndMorph();
}
