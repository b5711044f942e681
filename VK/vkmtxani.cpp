/*
 * Loads two forms of keyed rotation and translation tables and plays the compressed one over a
 * list of bricks. On each Execute the act takes the sequence length from the sequence table, has
 * SetPhase pose the bricks for the current key, then moves its time on and handles the end of a
 * pass. SetPhase goes through GetMatrix, which asks Index for one rotation and one translation
 * entry per brick. The run-length form is read by its own Load and looked up through cursors that
 * the caller keeps.
 */
#include "VK/vkmtxani.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "VK/vkmodel.h"

namespace {
// Both resource forms take their sequence table id from an SQDR chunk; the tables themselves are
// in GTMC for the compressed form and TMIR for the run-length one.
constexpr int32_t kSQDR = VKChunkTag("SQDR");
constexpr int32_t kGTMC = VKChunkTag("GTMC");
constexpr int32_t kTMIR = VKChunkTag("TMIR");

VKBrickFactory *ModelFactory() { return VKModel::Factory(); }

// v starts at 0, so a read that stores nothing yields an empty count.
int16_t ReadShort(VKFile &file) {
  short v = 0;
  file.ReadShort(v);
  return v;
}
}  // namespace

// --- registration -----------------------------------------------------------------

VKMtxAnimResFactory VKMtxAnimResFactoryInstance;
VKMtxCompAnimResFactory VKMtxCompAnimResFactoryInstance;
VKMtxAnimFactory VKMtxAnimFactoryInstance("VKMtxAnim", ModelFactory);

// m_Nextseq is absent from this list on purpose of its role: it is set from code and keeps -1
// otherwise.
VK_PROP(VKMtxAnim, VKPropResource, m_MtxAnimID)
VK_PROP(VKMtxAnim, VKPropIntList, m_Sequence)
VK_PROP(VKMtxAnim, VKPropReal, m_Speed)
VK_PROP(VKMtxAnim, VKPropInt, m_LoopCount)
VK_PROP(VKMtxAnim, VKPropIntList, m_bAnimateRoot)
VK_PROP(VKMtxAnim, VKPropID, m_OnFinish)
VK_PROP_FLAGS(VKMtxAnim, VKPropIDList, m_MeshList, 4)

// --- compressed resource -------------------------------------------------------------

VKMtxCompAnimRes::~VKMtxCompAnimRes() { Release(); }

// The four per-sequence and base lists point into m_pBlock, as do the channel pointers inside the
// two id lists, so they are cleared but not deleted on their own. m_SeqID is left as it is.
void VKMtxCompAnimRes::Release() {
  delete[] m_RotList;
  delete[] m_TransList;
  delete[] m_TransIdList;
  delete[] m_RotIdList;
  delete[] m_pBlock;
  delete[] m_SeqKeys;
  m_RotList = nullptr;
  m_TransList = nullptr;
  m_TransIdList = m_RotIdList = nullptr;
  m_pBlock = nullptr;
  m_SeqKeys = nullptr;
  m_SeqTransdb = m_SeqRotdb = m_BaseTransIdList = m_BaseRotIdList = nullptr;
  m_nSeqNum = m_nRotNum = m_nTransNum = m_nBrickNum = 0;
  ShortSize = 0;
}

int VKMtxCompAnimRes::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKMTXANIM_VERSION) VKAnimLoadError("Invalid compressed matrix animation version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kSQDR) {
      m_SeqID.Load(file);
    } else if (id == kGTMC) {
      // Drops tables from an earlier chunk, so a repeated chunk replaces them without leaking.
      Release();
      int32_t size = 0;
      file.ReadInt(size);
      int32_t A = std::max<int32_t>(ReadShort(file), 0);
      m_SeqKeys = VKAnimReadShorts(file, A);
      int32_t B = std::max<int32_t>(ReadShort(file), 0);
      int32_t C = std::max<int32_t>(ReadShort(file), 0);
      int32_t D = std::max<int32_t>(ReadShort(file), 0);
      // The channel counts decide the size of the channel tables: read the
      // fixed part first, then size the block to hold everything.
      std::unique_ptr<int16_t[]> head(VKAnimReadShorts(file, 2 * A + 2 * D * A));
      // Counts come from shorts, so a single product fits 32 bits, but the sum over the sequences
      // may not; hence the 64-bit totals.
      int64_t need = 2 * (int64_t)A + 2 * (int64_t)D * A;
      int64_t transNeed = 0, rotNeed = 0;
      for (int32_t s = 0; s < A; s++) {
        int32_t keys = std::max<int32_t>(m_SeqKeys[s], 0);
        if (head[s] >= 1) transNeed += (int64_t)keys * head[s];
        if (head[A + s] >= 1) rotNeed += (int64_t)keys * head[A + s];
      }
      need += transNeed + rotNeed;
      VKAnimCheckFits(file, transNeed + rotNeed, 2, "Bad short integer vector.");
      ShortSize = size;
      // At least one entry is allocated, so the block pointers are valid even for empty tables.
      int64_t entries = std::max<int64_t>(need, 1);
      m_pBlock = new int16_t[(size_t)entries]();
      if (head) std::memcpy(m_pBlock, head.get(), sizeof(int16_t) * (size_t)(2 * A + 2 * D * A));
      m_nSeqNum = A;
      m_nRotNum = B;
      m_nTransNum = C;
      m_nBrickNum = D;
      // Block layout: two channel counts per sequence, the base translation entries, the base
      // rotation entries, then the channels. With A = 2 and D = 3 the base lists start at 4 and 10
      // and the channels at 16.
      m_SeqTransdb = m_pBlock;
      m_SeqRotdb = m_pBlock + A;
      m_BaseTransIdList = m_pBlock + 2 * A;
      m_BaseRotIdList = m_pBlock + 2 * A + D * A;
      int16_t *at = m_pBlock + 2 * A + 2 * D * A;
      m_TransIdList = A ? new int16_t *[(size_t)A]() : nullptr;
      m_RotIdList = A ? new int16_t *[(size_t)A]() : nullptr;
      // The translation channels of all sequences come before any rotation channels in the file,
      // so the two loops must stay separate and in this order. A sequence without channels keeps a
      // null pointer, which Index checks.
      for (int32_t s = 0; s < A; s++) {
        int32_t n = std::max<int32_t>(m_SeqKeys[s], 0) * m_SeqTransdb[s];
        if (m_SeqTransdb[s] < 1) continue;
        m_TransIdList[s] = at;
        if (n > 0) file.ReadShortVect(at, n);
        at += n;
      }
      for (int32_t s = 0; s < A; s++) {
        int32_t n = std::max<int32_t>(m_SeqKeys[s], 0) * m_SeqRotdb[s];
        if (m_SeqRotdb[s] < 1) continue;
        m_RotIdList[s] = at;
        if (n > 0) file.ReadShortVect(at, n);
        at += n;
      }
      m_RotList = VKAnimReadMatrices(file, B);
      m_TransList = VKAnimReadVectors(file, C);
    }
    file.SkipChunk();
  }
  return 1;
}

// An entry of -5 means table index 5 at any key. An entry of 2 with 3 channels reads, at key 4,
// position 4 * 3 + 2 - 1 = 13 of the sequence's channel data.
int32_t VKMtxCompAnimRes::Index(const int16_t *base, const int16_t *db, int16_t *const *channels, int32_t e,
                                int32_t s, int32_t k) const {
  if (!base || e < 0 || e >= m_nBrickNum * m_nSeqNum || s < 0 || s >= m_nSeqNum) return -1;
  int32_t v = base[e];
  if (v <= 0) return -v;
  int32_t keys = m_SeqKeys[s];
  if (!channels || !channels[s] || v > db[s] || k < 0 || k >= keys) return -1;
  return channels[s][k * db[s] + v - 1];
}

int VKMtxCompAnimRes::GetMatrix(VKBrick *b, int32_t i, int32_t n, int32_t s, int32_t k) {
  // The list length serves as the row stride, so for sequences after the first it must equal the
  // brick count of the tables: s = 2, n = 3, i = 1 gives entry 7.
  int32_t e = s * n + i;
  int32_t r = Index(m_BaseRotIdList, m_SeqRotdb, m_RotIdList, e, s, k);
  int32_t t = Index(m_BaseTransIdList, m_SeqTransdb, m_TransIdList, e, s, k);
  if (!b || r < 0 || r >= m_nRotNum || t < 0 || t >= m_nTransNum) return 0;
  VKMatrix m = b->mtx.m_Value;
  m.Create(m_RotList[r], m_TransList[t]);
  b->SetRelMatrix(m);
  return 1;
}

int VKMtxCompAnimRes::SetPhase(const int32_t *ids, int32_t n, int32_t s, int32_t k, int32_t animateRoot) {
  if (n < 1 || !ids) return 0;
  VKBrick *first = nullptr;
  // A missing brick is skipped but still uses up its position, which keeps the later bricks
  // matched to their table entries.
  for (int32_t i = 0; i < n; i++) {
    VKBrick *b = VKAnimObjAs<VKBrick>(VKBase::GetObj(ids[i]), &VKBrickFactoryInstance);
    if (i == 0) first = b;
    if (b && (animateRoot || i > 0)) GetMatrix(b, i, n, s, k);
  }
  // Done once after all matrices are set, and also when the first brick itself was not animated.
  if (first) first->InvalidatePos(0);
  return 1;
}

// --- run-length resource -------------------------------------------------------------

VKMtxAnimRes::~VKMtxAnimRes() { Free(); }

void VKMtxAnimRes::Free() {
  delete[] m_SeqList;
  delete[] m_KeyList;
  delete[] m_RotList;
  delete[] m_TrnList;
  m_SeqList = nullptr;
  m_KeyList = nullptr;
  m_RotList = nullptr;
  m_TrnList = nullptr;
  m_nSeqNum = m_nKeyNum = m_nRotNum = m_nTrnNum = 0;
}

int VKMtxAnimRes::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKMTXANIM_VERSION) VKAnimLoadError("Invalid matrix animation version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kSQDR) {
      m_SeqID.Load(file);
    } else if (id == kTMIR) {
      Free();
      int32_t S = 0, K = 0, R = 0, T = 0;
      file.ReadInt(S);
      file.ReadInt(K);
      file.ReadInt(R);
      file.ReadInt(T);
      // The file order is sequences, rotations, translations, keys; these reads cannot be
      // rearranged.
      int32_t *seqs = VKAnimReadInts(file, S > 0 ? 2 * S : 0);
      m_RotList = VKAnimReadMatrices(file, R);
      m_TrnList = VKAnimReadVectors(file, T);
      int32_t *keys = VKAnimReadInts(file, K > 0 ? 2 * K : 0);
      if (seqs) {
        m_SeqList = new RLESequence[(size_t)S];
        for (int32_t i = 0; i < S; i++) m_SeqList[i] = {seqs[2 * i], seqs[2 * i + 1]};
      }
      if (keys) {
        m_KeyList = new RLEKey[(size_t)K];
        for (int32_t i = 0; i < K; i++) m_KeyList[i] = {keys[2 * i], keys[2 * i + 1]};
      }
      delete[] seqs;
      delete[] keys;
      m_nSeqNum = std::max(S, 0);
      m_nKeyNum = std::max(K, 0);
      m_nRotNum = std::max(R, 0);
      m_nTrnNum = std::max(T, 0);
    }
    file.SkipChunk();
  }
  return 1;
}

// Run ends are exclusive: with ends 10 and 25, time 10 already selects the second run. The cursor
// is bounded only by the whole key list, so t has to lie within the sequence, and the caller must
// reset the cursor to -1 to go back or change sequence.
bool VKMtxAnimRes::Advance(int32_t first, int32_t t, int32_t &c) const {
  if (c < 0) c = first;
  if (c < 0 || c >= m_nKeyNum) return false;
  while (c + 1 < m_nKeyNum && t >= m_KeyList[c].end) c++;
  return true;
}

void VKMtxAnimRes::GetMatrix(VKMatrix &m, int32_t s, int32_t t, int32_t &rc, int32_t &tc) {
  VKVect tr;
  GetTrans(tr, s, t, tc);
  m.MakeIdentity();
  if (s >= 0 && s < m_nSeqNum && Advance(m_SeqList[s].rot, t, rc)) {
    int32_t r = m_KeyList[rc].index;
    if (r >= 0 && r < m_nRotNum) m.Create(m_RotList[r], tr);
  }
  // Written again outside the branch, so the translation holds even when the rotation falls back
  // to identity.
  m.t.x = tr.x;
  m.t.y = tr.y;
  m.t.z = tr.z;
}

void VKMtxAnimRes::GetTrans(VKVect &v, int32_t s, int32_t t, int32_t &tc) {
  v.x = v.y = v.z = 0;
  if (s < 0 || s >= m_nSeqNum || !Advance(m_SeqList[s].trans, t, tc)) return;
  int32_t i = m_KeyList[tc].index;
  if (i >= 0 && i < m_nTrnNum) {
    v.x = m_TrnList[i].x;
    v.y = m_TrnList[i].y;
    v.z = m_TrnList[i].z;
  }
}

// --- act ------------------------------------------------------------------------------

namespace {
// Shared by the act and its props so their defaults agree. A loop count of -1 never reaches 0 and
// plays endlessly.
template <class T>
void MtxAnimDefaults(T &o) {
  o.m_Speed = 1.0f;
  o.m_LoopCount = -1;
}
}  // namespace

VKMtxAnim::VKMtxAnim() {
  MtxAnimDefaults(*this);
  m_Nextseq = -1;
}
VKMtxAnim::~VKMtxAnim() = default;
VKMtxAnimProps::VKMtxAnimProps() { MtxAnimDefaults(*this); }
VKActFactory *VKMtxAnim::GetActFactory() { return &VKMtxAnimFactoryInstance; }

// The cast yields null for any other resource type, the run-length form included.
VKMtxCompAnimRes *VKMtxAnim::GetRes() const { return dynamic_cast<VKMtxCompAnimRes *>(m_MtxAnimID.m_ID.GetRes()); }

bool VKMtxAnim::SeqLength(int32_t &L) {
  VKMtxCompAnimRes *res = GetRes();
  VKAnimSeq *seq = res ? res->GetSeq() : nullptr;
  if (!seq || !seq->HasSeq(m_Sequence)) return false;
  L = seq->GetSeqLength(m_Sequence);
  return true;
}

void VKMtxAnim::OnActivate() {
  m_Time = 0;
  m_LoopsToGo = m_LoopCount;
  int32_t L = 0;
  // Backward playback starts on the last key: length 20 gives time 19.
  if (SeqLength(L) && m_Speed < 0 && L >= 1) m_Time = (float)(L - 1);
}

void VKMtxAnim::Execute() {
  // A loop count of 0 finishes here without posing any brick; otherwise the request comes on the
  // Execute after the last pass ended.
  if (m_LoopsToGo == 0) {
    Request(m_OnFinish, 1, 0, 1, 1);
    return;
  }
  int32_t L = 0;
  if (!SeqLength(L)) return;
  // GetRes cannot be null here, because SeqLength has just succeeded through it.
  GetRes()->SetPhase(m_MeshList.GetArray(), m_MeshList.GetCount(), m_Sequence, VKTruncToInt(m_Time), m_bAnimateRoot);
  // The overshoot is kept when wrapping: length 10 at speed 3 shows keys 0, 3, 6, 9, then time 12
  // becomes 2.
  m_Time += m_Speed;
  int32_t k = VKTruncToInt(m_Time);
  if (k >= L)
    m_Time -= (float)L;
  else if (k < 0)
    m_Time += (float)L;
  else
    return;
  if (m_LoopsToGo > 0) m_LoopsToGo--;
  // A queued sequence takes over only at the end of a pass, and m_Nextseq keeps its value
  // afterwards.
  if (m_Nextseq != -1) m_Sequence = (int32_t)m_Nextseq;
}

// Makes the same end test as Execute without changing the time.
int VKMtxAnim::WillEnd() {
  int32_t L = 0;
  if (!SeqLength(L)) return 0;
  int32_t k = VKTruncToInt(m_Time + m_Speed);
  return k >= L || k < 0;
}

float VKMtxAnim::WhatTimeisit() {
  int32_t L = 0;
  if (!SeqLength(L)) return 0;
  float d = (float)L * m_Speed;
  // Zero speed or length would divide by zero, so the answer is 0.
  return d != 0 ? m_Time / d : 0;
}

// Inverse of WhatTimeisit, using the same scale: at speed 1 and length 20, 0.25 sets time 5.
// Without a playable sequence the time stays unchanged.
void VKMtxAnim::SetTime(float f) {
  int32_t L = 0;
  if (SeqLength(L)) m_Time = f * ((float)L * m_Speed);
}
