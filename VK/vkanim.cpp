#include "VK/vkanim.h"

#include "VK/diag.h"

VKAnimSeqFactory VKAnimSeqFactoryInstance;

namespace {
constexpr int32_t kGSEQ = VKChunkTag("GSEQ");
}

void VKAnimLoadError(const char *text) { VKDiag__errorS("Load error: %s\n", text); }

// Compared by division: a product of two counts read from a file can be so
// large that multiplying it by the item size would overflow.
void VKAnimCheckFits(VKFile &file, int64_t n, int64_t bytes, const char *text) {
  if (n > 0 && n > (int64_t)VKChunkBytesLeft(file) / bytes) VKAnimLoadError(text);
}

namespace {
// n items of `bytes` bytes each, checked against the chunk, then read.
template <class T, class Read>
T *ReadArray(VKFile &file, int32_t n, int64_t bytes, const char *text, Read read) {
  if (n < 1) return nullptr;
  VKAnimCheckFits(file, n, bytes, text);
  T *a = new T[(size_t)n]();
  read(a, n);
  return a;
}
}  // namespace

int32_t *VKAnimReadInts(VKFile &file, int32_t n) {
  return ReadArray<int32_t>(file, n, 4, "Bad integer vector.", [&](int32_t *a, int32_t k) { file.ReadIntVect(a, k); });
}

int16_t *VKAnimReadShorts(VKFile &file, int32_t n) {
  return ReadArray<int16_t>(file, n, 2, "Bad short integer vector.",
                            [&](int16_t *a, int32_t k) { file.ReadShortVect(a, k); });
}

VKVect *VKAnimReadVectors(VKFile &file, int32_t n) {
  return ReadArray<VKVect>(file, n, 12, "Bad vertex position.", [&](VKVect *a, int32_t k) { file.ReadVertPos(a, k); });
}

VKMatrix3 *VKAnimReadMatrices(VKFile &file, int32_t n) {
  return ReadArray<VKMatrix3>(file, n, 36, "Bad real vector.", [&](VKMatrix3 *a, int32_t k) {
    for (int32_t i = 0; i < k; i++) {
      float f[9];
      file.ReadRealVect(f, 9);
      a[i].Create(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
    }
  });
}

uint32_t *VKAnimReadWords(VKFile &file, int32_t n) {
  return ReadArray<uint32_t>(file, n, 4, "Bad integer vector.",
                             [&](uint32_t *a, int32_t k) { file.ReadIntVect(reinterpret_cast<int *>(a), k); });
}

VKAnimSeq *VKAnimSeqOf(VKResource *res) { return dynamic_cast<VKAnimSeq *>(res); }

VKAnimSeq::~VKAnimSeq() { delete[] m_SeqLengths; }

int VKAnimSeq::Load(VKFile &file) {
  int32_t version = 0;
  file.ReadInt(version);
  if (version != VKANIMSEQ_VERSION) VKAnimLoadError("Invalid animation sequence version.");
  int32_t id = 0;
  while (file.ReadChunkID(id)) {
    if (id == kGSEQ) {
      int32_t n = 0;
      file.ReadInt(n);
      if (n > 0) {
        // A record is at least a length word and the sequence's length.
        VKAnimCheckFits(file, n, 8, "Bad integer value.");
        VKIndexType *lengths = new VKIndexType[(size_t)n];
        for (int32_t i = 0; i < n; i++) {
          delete[] file.ReadString();  // the sequence's name is not kept
          file.ReadInt(lengths[i]);
        }
        delete[] m_SeqLengths;
        m_SeqLengths = lengths;
        m_nSeqNum = n;
      }
    }
    file.SkipChunk();
  }
  return 1;
}
