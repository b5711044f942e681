// Texture animation: the texture list resource and the act that plays it.
#include "VK/vktexanim.h"

#include "VK/diag.h"
#include "VK/vkfile.h"
#include "VK/vkgame.h"

// Keeps a list of counted texture references and plays it on a material. Load, AddPhase and
// DeletePhase shape the list; the act turns its two properties into checked references in
// OnActivate, and Execute does nothing unless both are set. Each Execute advances a fractional
// position by rate and elapsed time, wraps it, and gives the material a new texture only when the
// whole-number phase changes.
VKTexAnimationFactory VKTexAnimationFactoryInstance;
VKTexAnimateFactory VKTexAnimateFactoryInstance;

VK_PROP(VKTexAnimate, VKPropResource, m_Tan)
VK_PROP(VKTexAnimate, VKPropResource, m_Mat)
VK_REGISTER_FIELDS(VKTexAnimate, VK_TEXANIMATE_FIELDS)

VKTexAnimation *VKTexAnimationOf(VKResource *res) { return dynamic_cast<VKTexAnimation *>(res); }

// --- the texture list -----------------------------------------------------------------

namespace {

constexpr int32_t kTXAN = VKChunkTag("TXAN");
// The smallest stored reference: class id and two string lengths.
constexpr int32_t kMinRefBytes = 12;

}  // namespace

VKTexAnimation::~VKTexAnimation() { Free(); }

void VKTexAnimation::Free() {
  delete[] m_TexRefs;
  m_TexRefs = nullptr;
  m_TexRefNum = 0;
}

// A count that more references than the chunk can hold would follow is a
// broken record; a reference to a resource that is not a texture refers to
// nothing.
int VKTexAnimation::Load(VKFile &file) {
  int32_t unused = 0;
  file.ReadInt(unused);
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kTXAN) {
      int32_t n = 0;
      file.ReadInt(n);
      // 100 references need at least 1200 bytes. The product is 64-bit, so a huge count cannot
      // wrap round to a small number and pass before the array is allocated.
      if (n >= 1 && (int64_t)n * kMinRefBytes > VKChunkBytesLeft(file))
        VKDiag__errorS("Load error: %s\n", "Bad resource reference.");
      Free();
      if (n >= 1) {
        m_TexRefs = new VKTextureRef[(size_t)n];
        m_TexRefNum = n;
        for (int32_t i = 0; i < n; i++) {
          m_TexRefs[i].Load(file);
          // Get() is also null for a resource of another class. The reference is dropped but its
          // slot stays, so later phases keep their numbers.
          if (!m_TexRefs[i].Get()) VKLetGo(m_TexRefs[i]);
        }
      }
    }
    file.SkipChunk();
  }
  return 1;
}

VKTexture *VKTexAnimation::GetPhase(int32_t i) const {
  return m_TexRefs && i >= 0 && i < m_TexRefNum ? m_TexRefs[i].Get() : nullptr;
}

// The new array refers to the textures before the old one lets go of them.
int32_t VKTexAnimation::AddPhase(VKTexture *t) {
  int32_t n = m_TexRefNum;
  auto *a = new VKTextureRef[(size_t)n + 1];
  for (int32_t i = 0; i < n; i++) a[i].Change(m_TexRefs[i].GetRes());
  a[n].Change(t);
  delete[] m_TexRefs;
  m_TexRefs = a;
  m_TexRefNum = n + 1;
  return m_TexRefNum;
}

int32_t VKTexAnimation::DeletePhase(int32_t i) {
  if (!m_TexRefs || i < 0 || i >= m_TexRefNum) return m_TexRefNum;
  // Deleting phase 0 of A, B, C gives B, C, C; the last slot is then emptied so that it no longer
  // holds C. The array itself is not shrunk.
  for (int32_t j = i; j + 1 < m_TexRefNum; j++) m_TexRefs[j].Change(m_TexRefs[j + 1].GetRes());
  m_TexRefs[m_TexRefNum - 1].Change(nullptr);
  return --m_TexRefNum;
}

// --- the act ----------------------------------------------------------------------------

VKTexAnimateProps::VKTexAnimateProps() { VK_TEXANIMATE_FIELDS(VK_FIELD_DEFAULT) }

VKTexAnimate::VKTexAnimate() {
  VK_TEXANIMATE_FIELDS(VK_FIELD_DEFAULT)
  if (!vkCache) return;
  // A cache id of 0 means that the entry was not added, so the animation still belongs to this
  // constructor and is deleted.
  auto *empty = new VKTexAnimation;
  int32_t id = vkCache->AddEntry(empty);
  if (id)
    m_Tan.m_ID.Change(id);
  else
    delete empty;
}

VKActFactory *VKTexAnimate::GetActFactory() { return &VKTexAnimateFactoryInstance; }
VKActFactory *VKTexAnimate::Factory() { return &VKTexAnimateFactoryInstance; }

void VKTexAnimate::SetTexAnimation(VKTexAnimation *tan) { m_Tan.m_ID.Change(tan ? tan->GetCacheID() : 0); }

void VKTexAnimate::OnActivate() {
  VKResource *mat = m_Mat.m_ID.GetRes();
  VKResource *tan = m_Tan.m_ID.GetRes();
  m_pMat.Change(VKMaterialOf(mat) ? mat : nullptr);
  m_pTan.Change(VKTexAnimationOf(tan) ? tan : nullptr);
  VKTexAnimation *anim = GetAnimation();
  int32_t count = anim ? anim->GetTexRefNum() : 0;
  float step = m_PhaseStep;
  // A range no longer than one step has nothing to play, and dropping the animation makes Execute
  // idle. From 2 to 3 at step 1 is dropped (1 <= 1); with m_To 0 the length of the list counts
  // instead.
  if (m_To != 0 ? (float)(m_To - m_From) <= step : (float)count <= step) m_pTan.Change(nullptr);
  if (m_From < 0) m_From = 0;
  if (anim && m_To > count - 1) m_To = count - 1;
  m_actphase = 0.0f;
}

void VKTexAnimate::Execute() {
  VKMaterial *mat = GetMaterial();
  VKTexAnimation *anim = GetAnimation();
  if (!mat || !anim) return;
  int32_t count = anim->GetTexRefNum();
  m_actphase += m_PhaseStep * vkActDTimeDiff;
  if (m_NoLoop && VKTruncToInt(m_actphase) >= count) {
    // The material is not touched here, so it keeps the last texture put into it.
    Deactivate(1);
    return;
  }
  // m_To is itself played, so the wrap takes off one more than the difference. From 2 to 5,
  // position 6.25 becomes 2 + 6.25 - 5 - 1 = 2.25, keeping the fraction.
  if (m_To != 0 && VKTruncToInt(m_actphase) > m_To)
    m_actphase = (float)m_From + m_actphase - (float)m_To - 1.0f;
  else if (m_To == 0 && m_actphase >= (float)count)
    m_actphase -= (float)count;
  int32_t p = VKTruncToInt(m_actphase);
  // m_was starts at -1, so the first phase, 0, counts as a change and is written.
  if (p != m_was) {
    VKTexture *t = anim->GetPhase(p);
    mat->SetIdText(0, t ? t->GetCacheID() : 0);
    m_was = p;
  }
}
