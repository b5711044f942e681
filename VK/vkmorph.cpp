/*
 * Bends, recolours or steps the texture phase of the model that owns the act, on each Execute. The
 * snake and the recolour take a mesh clone with BeginMorph on activation, write only to what that
 * clone owns and give it up with EndMorph. The snake rebuilds its positions from the parent mesh
 * at each visible update, with bones built from the angles the previous update left. The phase
 * animation makes no clone and writes into the mesh's material directly.
 */
#include "VK/vkmorph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VK/vkgame.h"
#include "VK/vkmat.h"
#include "VK/vkmodel.h"
#include "VK/vkmorani.h"

namespace {
VKBrickFactory *ModelFactory() { return VKModel::Factory(); }
}  // namespace

VKMorphSnakeFactory VKMorphSnakeFactoryInstance("VKMorphSnake", ModelFactory);
VKRecolorFactory VKRecolorFactoryInstance("VKRecolor", ModelFactory);
VKMatAnimFactory VKMatAnimFactoryInstance("VKMatAnim", ModelFactory);

VK_REGISTER_FIELDS(VKMorphSnake, VK_SNAKE_FIELDS)
VK_REGISTER_FIELDS(VKRecolor, VK_RECOLOR_FIELDS)
VK_REGISTER_FIELDS(VKMatAnim, VK_MATANIM_FIELDS)

VKActFactory *VKMorphSnake::GetActFactory() { return &VKMorphSnakeFactoryInstance; }
VKActFactory *VKRecolor::GetActFactory() { return &VKRecolorFactoryInstance; }
VKActFactory *VKMatAnim::GetActFactory() { return &VKMatAnimFactoryInstance; }

// --- snake wave ---------------------------------------------------------------------

namespace {
template <class T>
void SnakeDefaults(T &o) {
  o.m_YAmpl = 0.5f;
  o.m_ZStep = 5.0f;
}
template <class T>
void MatAnimDefaults(T &o) {
  o.m_PhaseNum = 1;
  o.m_PhaseStep = 1.0f;
  o.m_Looped = 1;
}
}  // namespace

// The angles start at zero, so the first spine is unbent; bone needs no start values because Move
// writes every entry before Execute reads one.
VKMorphSnake::VKMorphSnake() : bone(new VKVect[kSegments]), boneAngleX(new float[kSegments]()),
                               boneAngleY(new float[kSegments]()) {
  SnakeDefaults(*this);
}
VKMorphSnake::~VKMorphSnake() {
  delete[] bone;
  delete[] boneAngleX;
  delete[] boneAngleY;
}
VKMorphSnakeProps::VKMorphSnakeProps() { SnakeDefaults(*this); }

void VKMorphSnake::OnActivate() {
  VKModel *model = VKAnimOwnerModel(this);
  if (!model) return;
  model->BeginMorph(0);
  VKMesh *mesh = model->GetMesh();
  if (!mesh) return;
  VKAnimOwnVertPos(mesh);
  const VKBox &e = model->GetModelExtent();
  // The z extent is cut into 64 equal slices, one per bone: a model from -32 to 96 has Zsize 128
  // and slice 2.
  min = e.minz;
  max = e.maxz;
  Zsize = max - min;
  slice = Zsize / 64.0f;
}

void VKMorphSnake::OnDeactivate() {
  if (VKModel *model = VKAnimOwnerModel(this)) model->EndMorph();
}

void VKMorphSnake::Execute() {
  VKModel *model = VKAnimOwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  VKMesh *parent = mesh ? mesh->GetMorphParent() : nullptr;
  // Only a clone with its own positions is bent (never the parent's shape).
  if (!parent || !parent->m_pVertPos || !mesh->m_pVertPos || !mesh->OwnsChannel(VKMESH_POS) ||
      mesh->m_pVertPos == parent->m_pVertPos)
    return;
  // An unseen model returns before Move, so its wave stands still until it is visible again.
  if (vkpGame && !vkpGame->IsVisible(model->GetModelExtent(), model->GetAbsMatrix())) return;
  int32_t n = std::min(mesh->m_nNumVert, parent->m_nNumVert);
  // Displacements are added below, so without this fresh copy they would pile up from update to
  // update.
  std::memcpy(mesh->m_pVertPos, parent->m_pVertPos, sizeof(VKVect) * (size_t)std::max(n, 0));
  Move(slice);
  for (int32_t i = 0; i < n; i++) {
    VKVect &v = mesh->m_pVertPos[i];
    // With min -32 and slice 2, a vertex at z 0 takes bone 16; one at z 96 gives 64 and is clamped
    // to bone 63.
    int32_t k = std::clamp(VKTruncToInt((v.z - min) / slice), 0, kSegments - 1);
    v.x += bone[k].x;
    v.y += bone[k].y;
    v.z += bone[k].z;
  }
}

void VKMorphSnake::Move(float dz) {
  VKMatrix m;
  m.MakeIdentity();
  VKVect step{0, 0, dz, 0};
  for (int32_t i = 0; i < kSegments; i++) {
    m.Trans(step);
    m.XRot(boneAngleY[i]);
    m.YRot(boneAngleX[i]);
    bone[i].x = m.t.x;
    bone[i].y = m.t.y;
    bone[i].z = m.t.z - (float)i * dz;
  }
  float stepAngle = VK_2PI_LOW * m_ZStep / 64.0f;
  // Segments before first keep the angles they have: an m_Z0 of 0.5 gives 31, so only segments 31
  // to 63 are waved.
  int32_t first = std::clamp(VKTruncToInt(63.0f * m_Z0), 0, kSegments);
  float offset = 0;
  float L = m_WaveLen;
  if (L > 0) {
    VKBrick *owner = GetOwner();
    const VKMatrix &w = owner ? owner->GetAbsMatrix() : m;
    VKVect pos = owner ? w.t : VKVect{};
    offset = VK_PI_LOW * (std::fmod(pos.x, L) + std::fmod(pos.z, L)) / 2.0f;
  }
  for (int32_t i = first; i < kSegments; i++) {
    float a = stepAngle * (float)(i + phase) + offset;
    // The weight grows from 0 at segment 0 through 0.5 at 32 to about 0.66 at 63, so the wave
    // starts from a still end.
    float w = VKSin(a) * (1.0f - 32.0f / (float)(i + 32));
    boneAngleY[i] = w * m_YAmpl;
    boneAngleX[i] = w * m_XAmpl;
  }
  // Counting down carries the wave towards higher segments. The wrap of the 16-bit value shifts
  // the angle by m_ZStep x 1024 turns, which does not show when that is a whole number.
  phase = (int16_t)(phase - 1);
}

// --- recolour --------------------------------------------------------------------------

void VKRecolor::OnActivate() {
  // Cleared first, so an activation that stops early leaves Execute with nothing to write.
  m_idClone = 0;
  VKModel *model = VKAnimOwnerModel(this);
  if (!model) return;
  model->BeginMorph(0);
  VKMesh *mesh = model->GetMesh();
  VKMesh *parent = mesh ? mesh->GetMorphParent() : nullptr;
  if (!parent) return;
  if (m_MatNum < 0 || m_MatNum >= parent->GetMaterialNum()) m_MatNum = 0;
  m_idClone = mesh->CloneMaterial(m_MatNum);
  if (!m_idClone) return;
  Execute();
}

void VKRecolor::OnDeactivate() {
  if (VKModel *model = VKAnimOwnerModel(this)) model->EndMorph();
}

void VKRecolor::Execute() {
  VKModel *model = VKAnimOwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  // Only the slot's own copy is written, never a material others share.
  if (!mesh || !m_idClone || mesh->GetMaterialID(m_MatNum) != m_idClone) return;
  VKMaterial *mat = mesh->GetMaterial(m_MatNum);
  if (!mat) return;
  auto c = [](int32_t v) { return (float)v / 255.0f; };
  mat->SetAmbient(c(m_AmbientR), c(m_AmbientG), c(m_AmbientB));
  mat->SetDiffuse(c(m_DiffuseR), c(m_DiffuseG), c(m_DiffuseB));
  mat->SetSpecular(c(m_SpecularR), c(m_SpecularG), c(m_SpecularB));
  mat->SetSelfIllum(0);
}

// --- material phases --------------------------------------------------------------------

VKMatAnim::VKMatAnim() { MatAnimDefaults(*this); }
VKMatAnimProps::VKMatAnimProps() { MatAnimDefaults(*this); }

void VKMatAnim::Execute() {
  VKModel *model = VKAnimOwnerModel(this);
  VKMesh *mesh = model ? model->GetMesh() : nullptr;
  if (m_PhaseStep == 0 || !mesh) return;
  if (m_AnimatedMat < 0 || m_AnimatedMat >= mesh->GetMaterialNum()) m_AnimatedMat = 0;
  VKMaterial *mat = mesh->GetMaterial(m_AnimatedMat);
  if (!mat) return;
  int32_t n = mat->GetNumPhases();
  int32_t k = VKTruncToInt(m_Phase);
  mat->act_phase = k >= 0 && k < n ? k : 0;
  m_Phase += m_PhaseStep;
  // With step 0.5 and four phases, each phase shows for two updates and the eighth brings m_Phase
  // to 4 and back to 0. With step -1 the first update goes from 0 to -1 and on to 3.
  if (VKTruncToInt(m_Phase) >= n)
    m_Phase -= (float)n;
  else if (m_Phase < 0)
    m_Phase += (float)n;
  else
    return;
  // Reached only when the phase has wrapped; a run that does not loop ends here, as the zero step
  // makes later calls return at once.
  if (m_Looped) return;
  m_PhaseStep = 0;
  if (m_Die && model) model->SetFlag(VKF_HIDDEN | VKF_DELETE);
}
