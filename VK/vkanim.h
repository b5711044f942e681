// Animation sequences: the sequence table resource ("GSQD") that gives the
// number of keys of each named sequence, the base of the key-frame
// animation resources that play by such a table, the base of the animation
// acts, and the reading helpers the animation loaders share.
//
// Animation acts count time in keys (a float) and add their speed once per
// executed frame, whatever the frame time; a negative loop count plays for
// ever.
#pragma once
#include <cstdint>

#include "VK/vkact.h"
#include "VK/vkfile.h"
#include "VK/vkprop.h"
#include "VK/vkres.h"

typedef int32_t VKIndexType;

constexpr int32_t VKCLASS_GSQD = VKChunkTag("GSQD");
constexpr int32_t VKANIMSEQ_VERSION = 19980902;

class VKAnimSeq : public VKResource {
 public:
  VKIndexType *m_SeqLengths = nullptr;  // keys of each sequence; null until a "GSEQ" with sequences
  int32_t m_nSeqNum = 0;

  VKAnimSeq() = default;
  ~VKAnimSeq() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GSQD; }

  int32_t GetSeqNum() const { return m_nSeqNum; }
  // The keys of sequence s; 0 for a sequence the table does not have.
  int32_t GetSeqLength(int32_t s) const { return s >= 0 && s < m_nSeqNum && m_SeqLengths ? m_SeqLengths[s] : 0; }
  // Whether the table has sequence s.
  bool HasSeq(int32_t s) const { return s >= 0 && s < m_nSeqNum && m_SeqLengths; }
};

class VKAnimSeqFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return nullptr; }
  int32_t GetClassId() override { return VKCLASS_GSQD; }
  VKResource *Create() override { return new VKAnimSeq; }
};
extern VKAnimSeqFactory VKAnimSeqFactoryInstance;

// The sequence table of a resource, or null when it is none.
VKAnimSeq *VKAnimSeqOf(VKResource *res);

// The base of the animation resources: the sequence table they play by.
class VKAnimRes : public VKResource {
 public:
  VKCacheID m_SeqID;

  int32_t GetSeqID() const { return m_SeqID.GetID(); }
  VKAnimSeq *GetSeq() const { return VKAnimSeqOf(m_SeqID.GetRes()); }
};

// The base of the animation acts; it adds nothing to the act.
class VKAnim : public VKAct {};

// --- reading helpers of the animation loaders --------------------------------

// "Load error: <text>" and the end of the program.
[[noreturn]] void VKAnimLoadError(const char *text);

// Fatal (with the reader's own text for a short read) unless n items of
// `bytes` bytes each fit in what is left of the chunk being read.
void VKAnimCheckFits(VKFile &file, int64_t n, int64_t bytes, const char *text);

// New arrays of n items read from the file, null for n below 1. Each count
// is checked against the chunk first, so a bad count ends the load with the
// read's own error instead of allocating.
int32_t *VKAnimReadInts(VKFile &file, int32_t n);
int16_t *VKAnimReadShorts(VKFile &file, int32_t n);
// Three floats per vector; w is 0.
VKVect *VKAnimReadVectors(VKFile &file, int32_t n);
// Nine floats per matrix, three axis rows.
VKMatrix3 *VKAnimReadMatrices(VKFile &file, int32_t n);
// n packed 32-bit words.
uint32_t *VKAnimReadWords(VKFile &file, int32_t n);

// Acts of the animation files: the object of an id as a given class, or
// null (no object, or one of another class).
template <class T>
T *VKAnimObjAs(VKBase *obj, VKBaseFactory *f) {
  return obj && f && f->m_nType && obj->IsDerivedFrom(f->m_nType) ? static_cast<T *>(obj) : nullptr;
}
