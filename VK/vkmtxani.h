// Matrix animation: rigid parts (a list of bricks) animated by replacing
// each brick's local matrix, key by key, with a rotation and a translation
// from shared tables. The compressed form ("GTMC") keeps, per sequence and
// brick, either one constant table index or a channel of per-key indices;
// the act VKMtxAnim plays it over the bricks of its list. The run-length
// form ("GTMA") is loadable and offers its lookups; no act plays it.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkanim.h"

constexpr int32_t VKCLASS_GTMC = VKChunkTag("GTMC");
constexpr int32_t VKCLASS_GTMA = VKChunkTag("GTMA");
constexpr int32_t VKMTXANIM_VERSION = 19980902;

class VKMtxCompAnimRes : public VKResource {
 public:
  VKCacheID m_SeqID;
  VKMatrix3 *m_RotList = nullptr;
  VKVect *m_TransList = nullptr;
  int16_t *m_SeqTransdb = nullptr;      // animated translation channels per sequence
  int16_t *m_SeqRotdb = nullptr;        // animated rotation channels per sequence
  int16_t *m_BaseTransIdList = nullptr; // entry s x D + i: <= 0 constant index -v, >= 1 channel v - 1
  int16_t *m_BaseRotIdList = nullptr;
  int16_t **m_TransIdList = nullptr;    // per sequence: keys x channels indices, key-major; null without channels
  int16_t **m_RotIdList = nullptr;
  int32_t ShortSize = 0;                // entries of the index block
  // Counts of the loaded tables: sequences, rotations, translations, bricks,
  // and the keys of each sequence as the resource stores them.
  int32_t m_nSeqNum = 0, m_nRotNum = 0, m_nTransNum = 0, m_nBrickNum = 0;
  int16_t *m_SeqKeys = nullptr;

  VKMtxCompAnimRes() = default;
  ~VKMtxCompAnimRes() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GTMC; }

  // Brick i of a list of n takes its local matrix for key k of sequence s;
  // 1 when done, 0 (the brick untouched) for a part the tables do not hold.
  int GetMatrix(VKBrick *b, int32_t i, int32_t n, int32_t s, int32_t k);
  // Every existing brick of the list (the first only with animateRoot),
  // then the first brick invalidated; 0 for an empty list.
  int SetPhase(const int32_t *ids, int32_t n, int32_t s, int32_t k, int32_t animateRoot);
  void Release();

  int32_t GetSeqID() const { return m_SeqID.GetID(); }
  VKAnimSeq *GetSeq() const { return VKAnimSeqOf(m_SeqID.GetRes()); }
  void SetSeqID(int32_t id) { m_SeqID.Change(id); }

 private:
  int16_t *m_pBlock = nullptr;
  // The table index of brick e's part (base lists) at key k; -1 when the
  // tables do not hold it.
  int32_t Index(const int16_t *base, const int16_t *db, int16_t *const *channels, int32_t e, int32_t s,
                int32_t k) const;
};

struct RLESequence {
  int32_t rot, trans;  // first rotation and translation key in the key list
};
struct RLEKey {
  int32_t end;    // end time of the run, exclusive
  int32_t index;  // table index shown; -1 rotation: identity
};

class VKMtxAnimRes : public VKAnimRes {
 public:
  RLESequence *m_SeqList = nullptr;
  RLEKey *m_KeyList = nullptr;
  VKMatrix3 *m_RotList = nullptr;
  VKVect *m_TrnList = nullptr;
  int32_t m_nSeqNum = 0, m_nKeyNum = 0, m_nRotNum = 0, m_nTrnNum = 0;

  VKMtxAnimRes() = default;
  ~VKMtxAnimRes() override;
  int Load(VKFile &file) override;
  int32_t GetClassId() override { return VKCLASS_GTMA; }

  // The matrix at time t of sequence s. rc and tc are the caller's cursors
  // (-1 to start); they move forwards only. Identity rotation and zero
  // translation for indices the tables do not hold.
  void GetMatrix(VKMatrix &m, int32_t s, int32_t t, int32_t &rc, int32_t &tc);
  void GetTrans(VKVect &v, int32_t s, int32_t t, int32_t &tc);

 private:
  void Free();
  // Moves a cursor to the run of time t; false when it cannot start.
  bool Advance(int32_t first, int32_t t, int32_t &c) const;
};

#define VK_MTXANIM_FIELDS(X)          \
  X(VKPropResource, m_MtxAnimID)      \
  X(VKPropIntList, m_Sequence)        \
  X(VKPropReal, m_Speed)              \
  X(VKPropInt, m_LoopCount)           \
  X(VKPropIntList, m_bAnimateRoot)    \
  X(VKPropID, m_OnFinish)             \
  X(VKPropIDList, m_MeshList)

class VKMtxAnim : public VKAnim {
 public:
  VK_MTXANIM_FIELDS(VK_FIELD_DECLARE)
  VKPropInt m_Nextseq;  // not read from level files; -1
  float m_Time = 0;
  int32_t m_LoopsToGo = 0;

  VKMtxAnim();
  ~VKMtxAnim() override;
  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;

  VKMtxCompAnimRes *GetRes() const;
  // 1 when the next step ends a pass.
  int WillEnd();
  // The time as a fraction of a pass, and back.
  float WhatTimeisit();
  void SetTime(float f);

 private:
  // The length of the sequence played; false without resource, table or
  // that sequence.
  bool SeqLength(int32_t &L);
};

class VKMtxAnimProps : public VKActProps {
 public:
  VK_MTXANIM_FIELDS(VK_FIELD_DECLARE)
  VKMtxAnimProps();
};

class VKMtxCompAnimResFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMtxCompAnimRes"; }
  int32_t GetClassId() override { return VKCLASS_GTMC; }
  VKResource *Create() override { return new VKMtxCompAnimRes; }
};
class VKMtxAnimResFactory : public VKResourceFactory {
 public:
  const char *GetClassName() override { return "VKMtxAnimRes"; }
  int32_t GetClassId() override { return VKCLASS_GTMA; }
  VKResource *Create() override { return new VKMtxAnimRes; }
};
using VKMtxAnimFactory = VKActFactoryOf<VKMtxAnim, VKMtxAnimProps>;

extern VKMtxAnimResFactory VKMtxAnimResFactoryInstance;
extern VKMtxCompAnimResFactory VKMtxCompAnimResFactoryInstance;
extern VKMtxAnimFactory VKMtxAnimFactoryInstance;
