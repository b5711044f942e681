// The jellyfish field and its jellyfish.
//
// JQFieldAct fills a region (shape 0: the sphere of the owner's
// TRActivatorSphere template, "m_Range"; shape 1: "m_box" around the owner)
// with clones of the owner's first child template while the player is near:
// new ones appear where the camera's view is about to reveal them (at the
// edge toward which the camera turns, below a still camera, or ahead of a
// moving one). Jellyfish too far from the camera are deleted, those unseen
// for longer than their grace frames (the draw walk's "not drawn" flag,
// 0x8000000) too, and those that drift out of the region are told to die
// ('DIEM'). Now and then a new current (message 12) goes to all of them.
// On an owner of the wrong class for shape 0 the field refuses.
//
// JQMedusaAct is one jellyfish (a compressed-morph act on a model): it
// pulses upward or floats, spins slowly, leans and drifts with the current
// it was sent, fades with its camera distance, stings what touches it
// ('DAMG' 1.0, then 12 with a push away) and fades out after 'DIEM'.
// Random draws of both come from the engine generator in the order the
// code makes them.
#pragma once
#include <cstdint>
#include <vector>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmorani.h"

// --- the field --------------------------------------------------------------------------

#define JQ_FIELD_TEMPLATE_FIELDS_A(X) X(VKPropIntList, m_gentype, 0)
#define JQ_FIELD_BOX_FIELDS(X) X(VKPropBox, m_box)
#define JQ_FIELD_TEMPLATE_FIELDS_B(X)       \
  X(VKPropInt, m_delay, 0)                  \
  X(VKPropReal, m_tav, 50.0f)               \
  X(VKPropAngle, m_fov, 2.094395f)          \
  X(VKPropInt, m_maxnum, 30)                \
  X(VKPropReal, m_killtav, 55.0f)           \
  X(VKPropReal, m_sizex, 6.0f)              \
  X(VKPropReal, m_sizey, 7.0f)              \
  X(VKPropInt, m_suly, 0)                   \
  X(VKPropReal, m_aramrnd, 0.001f)          \
  X(VKPropReal, m_arammax, 0.2f)            \
  X(VKPropInt, m_surit, 0)

class JQFieldActProps;

class JQFieldAct : public VKAct {
 public:
  JQ_FIELD_BOX_FIELDS(VK_FIELD_DECLARE)
  // A slot: the jellyfish (a handle: a brick deleted by others frees it)
  // and its grace frames.
  struct Slot {
    VKHandleRef<VKBrick> br;
    int32_t frames = 0;
  };
  int32_t m_count = 0;  // frames since the last spawn pass
  int32_t m_num = 0;    // jellyfish in the slots
  int32_t m_max = 0;    // the slots: "m_maxnum" bounded (none below 1)
  std::vector<Slot> m_br;
  VKVect m_caxz, m_cvec, m_pos;
  float m_tavnegy = 0, m_killtavn = 0;

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;

  int PlaceOK(const VKVect &p) const;
  void BornAdmin(VKBrick *brick, int32_t frames);

 private:
  const JQFieldActProps &Props() const;
  void Free(Slot &s);
  bool PlayerNear() const;
  // The edge and view spawns; side 0 right, 1 left, 2 top, 3 bottom.
  void EdgeSpawn(int side, const VKMatrix &C, float h);
  void StillSpawn(const VKMatrix &C, float rx, float ry);
  void ForwardSpawn(const VKMatrix &C);
  // The search distance of the edge and still spawns: the candidates from
  // m_tav inward while they fail.
  template <class Point>
  float Search(const VKMatrix &C, Point point) const;
  void Spawn(const VKVect &p, int32_t frames);
};

class JQFieldActProps : public VKActProps {
 public:
  JQ_FIELD_TEMPLATE_FIELDS_A(VK_FIELD_DECLARE)
  JQ_FIELD_BOX_FIELDS(VK_FIELD_DECLARE)
  JQ_FIELD_TEMPLATE_FIELDS_B(VK_FIELD_DECLARE)
  JQFieldActProps();
};

// --- one jellyfish ----------------------------------------------------------------------

#define JQ_MEDUSA_FIELDS(X)                 \
  X(VKPropReal, m_tav1, 50.0f)              \
  X(VKPropReal, m_tav2, 40.0f)              \
  X(VKPropReal, m_anglerand, 0.5f)          \
  X(VKPropAngle, m_anglemax, 0.5235988f)    \
  X(VKPropReal, m_scalemin, 1.0f)           \
  X(VKPropReal, m_scalemax, 1.0f)           \
  X(VKPropReal, m_speedy, 0.05f)            \
  X(VKPropReal, m_speedyrnd, 0.01f)         \
  X(VKPropReal, m_lebspeedy, 0.01f)         \
  X(VKPropInt, m_dietime, 10)               \
  X(VKPropReal, m_sodr, 0.05f)              \
  X(VKPropAngle, m_forog, 0.00174533f)      \
  X(VKPropReal, m_fajlok, 0.5f)             \
  X(VKPropReal, m_dolszor, 2.0f)            \
  X(VKPropReal, m_lebegrnd, 0.5f)           \
  X(VKPropReal, m_valtrnd, 0.5f)

class JQMedusaActProps;

class JQMedusaAct : public VKCompMorph {
 public:
  VKVect m_speed;        // own motion in the body's axes
  int32_t m_state = 0;   // 0 alive, 1 dying
  float m_alphamin = 0;  // fade step while dying
  VKVect m_aramsp;       // the current as received, scaled
  VKVect m_speedsodr;    // drift in the parent frame
  float m_forog = 0;     // spin, radians per frame
  float m_scxz = 1, m_scy = 1;
  std::vector<int32_t> m_nphases;  // key counts of sequences 0..3; empty without resources

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int side) override;

 private:
  const JQMedusaActProps &Props() const;
};

class JQMedusaActProps : public VKCompMorphProps {
 public:
  JQ_MEDUSA_FIELDS(VK_FIELD_DECLARE)
  JQMedusaActProps();
};

// The jellyfish's handler: 12 (a current: three floats) and 'DIEM' answer 0,
// other codes -1. The sender's words are only read.
int32_t JQMedusaHnd(VKBrick *owner, int32_t code, float *args);

extern VKActFactoryOf<JQFieldAct, JQFieldActProps> JQFieldActFactoryInstance;
extern VKActFactoryOf<JQMedusaAct, JQMedusaActProps> JQMedusaActFactoryInstance;
