// The matrix door: JQMTXDoorAct opens and closes a door by playing its
// animation forward and backward at an eased speed (AIMER toward the first
// or the last key). The door is a morphing model (its own mesh copy blended
// between two neighbouring keys of a morph-animation resource, "m_modeltype"
// GMOA) or a list of bricks moved between key positions ("m_modeltype"
// GTMA: "m_trans" holds "m_maxfrm" keys per existing brick). The model type
// compares the resource class word as the resource chunks store it, first
// character in the low byte (unlike message codes).
//
// Triggers by "m_swmode": 0 follows the switches (the named one, or all
// mask bits on among the owner's children), 1 toggles on a newly pressed
// switch bit (or Switch()), 2 only Open()/Close() from other code. In modes
// 1 and 2 an open door closes by itself when "m_opentime" counts down to
// exactly 0 (never with the default -1).
//
// The state (0 closed, 3 opening, 2 open, 1 closing) lives in the template,
// so GetStatus reads it and it outlasts the act. A door with fewer than two
// keys, an easing divisor below 1 or (brick mode) too few keys in "m_trans"
// for its bricks refuses at activation with a "game:" line; Open and Close
// then answer 0.
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkmesh.h"
#include "VK/vkmorani.h"
#include "VK/vkmtxani.h"

class JQMTXDoorAct : public VKAct {
 public:
  int32_t m_time = 0;        // open-time countdown
  int32_t m_sw = 0;          // switch bits seen last frame (mode 1); request flag (mode 2)
  int32_t m_direct = 0;      // a toggle asked for by Switch()
  float m_chg = 0;           // distance to the target left after the last step
  float m_interpol = 0;      // frame position, 0 .. m_maxfrm - 1
  int32_t m_refused = 0;     // the last activation refused the data
  VKMorphInfo m_MorphInfo{};

  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;

  // Mode 2: a closed door is asked to open (1), an open one to close (1);
  // otherwise 0.
  int Open();
  int Close();
  // The state held in the template (0 without one).
  int GetStatus();
  // A toggle for mode 1; 1.
  int Switch();

 private:
  int Trigger();
  void Step(float target);
};

#define JQ_MTXDOOR_FIELDS(X)         \
  X(VKPropID, m_swid)                \
  X(VKPropInt, m_swmask, 1)          \
  X(VKPropIntList, m_swmode)         \
  X(VKPropInt, m_opentime, -1)       \
  X(VKPropInt, m_decc, 16)           \
  X(VKPropReal, m_maxspeed, 0.1f)    \
  X(VKPropReal, m_endepsilon, 0.01f)

#define JQ_MTXDOOR_FIELDS2(X) \
  X(VKPropID, m_sfxopen)      \
  X(VKPropID, m_sfxclose)

class JQMTXDoorActProps : public VKActProps {
 public:
  JQ_MTXDOOR_FIELDS(VK_FIELD_DECLARE)
  VKPropResource m_morphres;
  VKPropIDList m_mtxbricklist;
  VKPropVectList m_trans;
  VKPropInt m_meshnum;
  VKPropInt m_maxfrm;
  VKPropInt m_modeltype;
  JQ_MTXDOOR_FIELDS2(VK_FIELD_DECLARE)
  int32_t m_state = 0;  // 0 closed, 3 opening, 2 open, 1 closing
  JQMTXDoorActProps();

  // The resource class words as the resource chunks store them, first
  // character in the low byte.
  static constexpr int32_t kMorph = VKCLASS_GMOA;
  static constexpr int32_t kBricks = VKCLASS_GTMA;
};

using JQMTXDoorActFactory = VKActFactoryOf<JQMTXDoorAct, JQMTXDoorActProps>;
extern JQMTXDoorActFactory JQMTXDoorActFactoryInstance;
