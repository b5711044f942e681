/*
 * Plays vertex animations stored as a first phase per sequence and packed steps, each of which is
 * added to the positions left by the one before. Load fills the arrays of a VKDiffMorphAnim, which
 * the act VKDiffMorph takes from its template, while the act keeps its own play position and work
 * arrays. OnActivate must come first, as it selects the sequence and prepares those arrays through
 * BeginMorph. Each Execute moves the shape from m_ActPhase to m_NewPhase and then sets the target
 * of the next call. Since steps only accumulate, every start or wrap returns to the first phase,
 * which m_bSetFirstPhase asks for.
 */
#include "VK/vkdmorph.h"

#include <algorithm>

#include "VK/vkmodel.h"

namespace {
constexpr int32_t kSQDR = VKChunkTag("SQDR");
constexpr int32_t kCMIL = VKChunkTag("CMIL");

VKBrickFactory *ModelFactory() { return VKModel::Factory(); }
int32_t Trunc(float t) { return VKTruncToInt(t); }
}  // namespace

VKDiffMorphAnimFactory VKDiffMorphAnimFactoryInstance;
VKDiffMorphFactory VKDiffMorphFactoryInstance("VKDiffMorph", ModelFactory);
VK_PROP_TEMPLATE(VKDiffMorph, VKPropResource, m_Morph)
VK_REGISTER_FIELDS(VKDiffMorph, VK_DIFFMORPH_FIELDS)

// --- resource ------------------------------------------------------------------

VKDiffMorphAnim::~VKDiffMorphAnim() { Free(); }

// Clears pointers and counts together, because the playing functions judge by them whether there
// is data. It can be called repeatedly, which Load needs as well as the destructor.
void VKDiffMorphAnim::Free() {
  delete[] m_Scale;
  delete[] m_SeqList;
  delete[] m_VertexList;
  delete[] m_FirstPhase;
  m_Scale = m_FirstPhase = nullptr;
  m_SeqList = nullptr;
  m_VertexList = nullptr;
  m_nSeqNum = m_nVertexNum = m_nStepNum = 0;
}

int VKDiffMorphAnim::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  int32_t id = 0;
  // A body of an old version is passed over chunk by chunk. Nothing is kept from it, yet loading
  // counts as successful.
  if (version <= VKDIFFMORPH_OLDVERSION) {
    while (file.ReadChunkID(id)) file.SkipChunk();
    return 1;
  }
  while (file.ReadChunkID(id)) {
    if (id == kSQDR) {
      m_SeqID.Load(file);
    } else if (id == kCMIL) {
      // A second body chunk would otherwise leak the arrays of the first.
      Free();
      int32_t S = 0, D = 0, V = 0;
      file.ReadInt(S);
      file.ReadInt(D);
      file.ReadInt(V);
      m_Scale = VKAnimReadVectors(file, D);
      if (S > 0) {
        m_SeqList = VKAnimReadInts(file, S);
        // The product is formed in 64 bits and handed to VKAnimCheckFits before it is narrowed:
        // 70000 sequences of 70000 vertices make 4900000000, which 32 bits cannot hold.
        int64_t n = V > 0 ? (int64_t)S * V : 0;
        VKAnimCheckFits(file, n, 12, "Bad vertex position.");
        m_FirstPhase = VKAnimReadVectors(file, (int32_t)n);
      }
      int64_t n = V > 0 && D > 0 ? (int64_t)V * D : 0;
      VKAnimCheckFits(file, n, 4, "Bad integer vector.");
      m_VertexList = VKAnimReadWords(file, (int32_t)n);
      // Negative counts become 0, so that the range checks of the playing functions reject every
      // index.
      m_nSeqNum = std::max(S, 0);
      // The vertex count sizes the acts' work arrays, so it is kept only
      // when the body holds vertices; a bare count could ask for gigabytes.
      m_nVertexNum = m_VertexList || m_FirstPhase ? std::max(V, 0) : 0;
      m_nStepNum = std::max(D, 0);
    }
    // Also passes unknown chunks and whatever a known one has left unread.
    file.SkipChunk();
  }
  return 1;
}

// The steps lie one after another with one word per vertex: with 100 vertices, step 3 begins at
// word 300. Null stands for a step that is not stored.
const VKCompVert *VKDiffMorphAnim::Step(int32_t d) const {
  return m_VertexList && d >= 0 && d < m_nStepNum ? m_VertexList + (int64_t)d * m_nVertexNum : nullptr;
}

void VKDiffMorphAnim::BeginMorph(VKModel *model, VKMorphAnimInfo *info) { info->Begin(model, m_nVertexNum); }
void VKDiffMorphAnim::EndMorph(VKMorphAnimInfo *info) { info->End(); }

// m_SeqList[s] is the index of the sequence's first step. The first phase stores positions only,
// so the normals come from that step's words. Both arrays must have room for m_nVertexNum entries.
void VKDiffMorphAnim::SetFirstPhase(int32_t s, VKVect *pos, VKVect *norm) {
  if (s < 0 || s >= m_nSeqNum) return;
  if (m_FirstPhase)
    for (int32_t i = 0; i < m_nVertexNum; i++) pos[i] = m_FirstPhase[(int64_t)s * m_nVertexNum + i];
  if (const VKCompVert *v = Step(m_SeqList[s]))
    for (int32_t i = 0; i < m_nVertexNum; i++) norm[i] = VKCompNormal(v[i]);
}

void VKDiffMorphAnim::SetFirstPhase(VKMorphAnimInfo *info, int32_t s) {
  VKMesh *mesh = info->WorkMesh();
  // The work arrays were sized when the act was activated; if they are too small for this
  // resource, writing would run past their end.
  if (!mesh || info->m_nTmpNum < m_nVertexNum) return;
  SetFirstPhase(s, info->m_TmpVert, info->m_TmpNorm);
  info->Show(mesh);
}

// Adds the share t of step k of sequence s to the positions, which must already hold the shape the
// step starts from. The normals are not blended but replaced by the step's own, whatever t is.
void VKDiffMorphAnim::Morph(int32_t s, int32_t k, float t, VKVect *pos, VKVect *norm) {
  if (s < 0 || s >= m_nSeqNum || !m_Scale) return;
  // Summed in 64 bits so that a large index in the file cannot overflow before the range check.
  int64_t d = (int64_t)m_SeqList[s] + k;
  const VKCompVert *v = d >= 0 && d < m_nStepNum ? Step((int32_t)d) : nullptr;
  if (!v) return;
  const VKVect &sc = m_Scale[d];
  for (int32_t i = 0; i < m_nVertexNum; i++) {
    // Three signed bytes hold the offsets, scaled per axis by the step's vector. A byte of 0xF6 is
    // -10; with scale 0.5 and t 0.25 the vertex moves by -1.25.
    VKCompVert w = v[i];
    pos[i].x += (float)(int8_t)(w & 0xFF) * sc.x * t;
    pos[i].y += (float)(int8_t)(w >> 8 & 0xFF) * sc.y * t;
    pos[i].z += (float)(int8_t)(w >> 16 & 0xFF) * sc.z * t;
    norm[i] = VKCompNormal(w);
  }
}

void VKDiffMorphAnim::Morph(VKMorphAnimInfo *info, int32_t s, int32_t k, float t) {
  VKMesh *mesh = info->WorkMesh();
  if (!mesh || info->m_nTmpNum < m_nVertexNum) return;
  Morph(s, k, t, info->m_TmpVert, info->m_TmpNorm);
  info->Show(mesh);
}

// --- act ---------------------------------------------------------------------------

namespace {
template <class T>
void DiffMorphDefaults(T &o) {
  o.m_Nextseq = -1;
  o.m_LoopCount = -1;
  o.m_Speed = 1.0f;
  o.m_Cyclic = 1;
}
}  // namespace

VKDiffMorph::VKDiffMorph() { DiffMorphDefaults(*this); }
VKDiffMorph::~VKDiffMorph() = default;
VKDiffMorphProps::VKDiffMorphProps() { DiffMorphDefaults(*this); }
VKActFactory *VKDiffMorph::GetActFactory() { return &VKDiffMorphFactoryInstance; }

// Gives null when the template has no resource or one of another kind, so every caller checks the
// result.
VKDiffMorphAnim *VKDiffMorph::GetMorphAnim() const {
  const VKDiffMorphProps &t = VKTemplateOf<VKDiffMorphProps>(this, VKDiffMorphFactoryInstance);
  return dynamic_cast<VKDiffMorphAnim *>(t.m_Morph.m_ID.GetRes());
}

// Rewinds to phase 0 and leaves the drawing to the next Execute. A loops value of 0 keeps the
// loops still to go, and a sequence without a known length counts as one phase.
int VKDiffMorph::SetSeq(int32_t s, int32_t loops) {
  m_Sequence = s;
  VKDiffMorphAnim *res = GetMorphAnim();
  if (!res) return 0;
  int32_t L = 1;
  m_nPhases = VKAnimSeqLength(res, s, L) ? L : 1;
  m_ActPhase = m_NewPhase = 0;
  m_bSetFirstPhase = 1;
  if (loops != 0) m_LoopsToGo = loops;
  return 1;
}

void VKDiffMorph::OnActivate() {
  VKDiffMorphAnim *res = GetMorphAnim();
  if (!res) return;
  SetSeq(m_Sequence, m_LoopCount);
  // SetSeq ignores a count of 0, so it is stored here once more; the act then ends at its first
  // Execute.
  m_LoopsToGo = m_LoopCount;
  res->BeginMorph(VKAnimOwnerModel(this), &m_MorphInfo);
}

void VKDiffMorph::OnDeactivate() {
  if (VKDiffMorphAnim *res = GetMorphAnim()) res->EndMorph(&m_MorphInfo);
}

void VKDiffMorph::Execute() {
  // Only positive counts are ever reduced, so a negative one plays endlessly. With m_Freeze set
  // the act stays active in its last shape and can still start a sequence queued later.
  if (m_LoopsToGo == 0) {
    if (m_Freeze == 0) Deactivate(1);
    if (m_Nextseq >= 0) {
      SetSeq(m_Nextseq, m_LoopCount);
      m_Nextseq = -1;
    }
    return;
  }
  VKDiffMorphAnim *res = GetMorphAnim();
  if (!res) return;
  if (m_bSetFirstPhase) {
    res->SetFirstPhase(&m_MorphInfo, m_Sequence);
    m_bSetFirstPhase = 0;
    m_ActPhase = 0;
  }
  // From the phase shown to the phase to reach, one step at most at a time.
  float p = m_ActPhase;
  // Each step has its own offsets and scale, so a move is split at whole phases. From 1.25 to 3.5
  // this first part applies 0.75 of step 1, the loop all of step 2 and the last call half of step
  // 3.
  float w = std::min(m_NewPhase - p, 1.0f - (p - (float)Trunc(p)));
  if (w > 0) res->Morph(&m_MorphInfo, m_Sequence, Trunc(p), w);
  m_ActPhase += w;
  while (m_ActPhase < (float)Trunc(m_NewPhase)) {
    // Steps past the stored ones change nothing; stop walking there.
    if (Trunc(m_ActPhase) >= res->m_nStepNum) break;
    res->Morph(&m_MorphInfo, m_Sequence, Trunc(m_ActPhase), 1.0f);
    m_ActPhase += 1.0f;
  }
  if (m_ActPhase < m_NewPhase) res->Morph(&m_MorphInfo, m_Sequence, Trunc(m_ActPhase), m_NewPhase - m_ActPhase);
  // Assigned outright, because the loop may have stopped early at the end of the stored steps.
  m_ActPhase = m_NewPhase;

  // A cyclic sequence has one more step, leading back to its start. With 10 phases and speed 1 the
  // cyclic one wraps on reaching 10, which is phase 0 again; the other still shows phase 9 and
  // wraps only beyond it.
  float end = (float)(m_Cyclic ? m_nPhases : m_nPhases - 1);
  m_NewPhase += m_Speed;
  if (m_NewPhase > end || (m_Cyclic && m_NewPhase == end)) {
    // The overshoot is kept, so the speed stays even across the wrap; the next call starts from
    // the first phase and moves on by this remainder.
    m_NewPhase -= end;
    m_bSetFirstPhase = 1;
    if (m_LoopsToGo > 0) m_LoopsToGo--;
    if (m_Nextseq >= 0) {
      // The 0 keeps the remaining loops. A queued sequence takes the place of the m_OnFinish
      // request, which is otherwise made at every wrap and not just after the last loop.
      SetSeq(m_Nextseq, 0);
      m_Nextseq = -1;
    } else {
      Request(m_OnFinish, 1, 0, 0, 1);
    }
  }
}
