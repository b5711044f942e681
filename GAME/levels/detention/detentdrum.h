// The drummer of the detention stage.
//
// JQDoboloAct sits on a creature brick (TRActor) whose first child is the
// drummer's model. A sonar hit ('SONR') on an idle drummer starts a drum
// spell of "m_time" executed frames: the compressed morph plays on the
// model (its faces primitives follow the animated mesh), and on every frame
// whose truncated morph time equals "m_fireframe" the drummer fires a sonar
// pulse of its own through the sonar cone act "m_sonarfireact" (bone -1,
// type 0, power 2) and, within 100 units of the camera, starts its drum
// sound there. A playing drum sound follows the drummer while the camera is
// within 100 units and stops beyond. Between spells the model stands at its
// last key. The stage controller lists the drummers in "m_dobolok"; the
// guards read "m_state" (1 while drumming).
//
// Trace ("game:" lines):
//   JQDoboloAct ID drums in frame N
//   JQDoboloAct ID fires at key K in frame N
//   JQDoboloAct ID rests in frame N
//   JQDoboloAct ID: sound H started|stopped in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkmorani.h"

#define JQ_DOBOLO_FIELDS_A(X)  \
  X(VKPropResource, m_Sfx)     \
  X(VKPropInt, m_time, 900)
#define JQ_DOBOLO_FIELDS_FIRE(X) X(VKPropID, m_sonarfireact, 0)
#define JQ_DOBOLO_FIELDS_B(X) X(VKPropInt, m_fireframe, 0)

class JQDoboloActProps;

class JQDoboloAct : public VKCompMorph {
 public:
  int32_t m_count = 0;  // frames drummed so far
  int32_t m_state = 0;  // 0 idle, 1 drumming
  int32_t m_hsfx = 0;   // the playing drum sound, 0 for none
  JQ_DOBOLO_FIELDS_FIRE(VK_FIELD_DECLARE)

  JQDoboloAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override;
  void Execute() override;
  const JQDoboloActProps &Props() const;
};

class JQDoboloActProps : public VKCompMorphProps {
 public:
  JQ_DOBOLO_FIELDS_A(VK_FIELD_DECLARE)
  JQ_DOBOLO_FIELDS_FIRE(VK_FIELD_DECLARE)
  JQ_DOBOLO_FIELDS_B(VK_FIELD_DECLARE)
  JQDoboloActProps();
};

// The drummer's handler: 'SONR' starts an idle drummer and answers 1;
// other codes answer -1.
int32_t JQDoboloHnd(VKBrick *brick, int32_t code, float *args);

extern VKActFactoryOf<JQDoboloAct, JQDoboloActProps> JQDoboloActFactoryInstance;
