// The detention stage's acts and bricks as the guard crew (jqunder.h) reads
// them: the stage controller (the first act of the game-state brick), the
// signal doors between the stage's areas, the drummers, the gate switch and
// the ball game's stage act. Their behaviour is the stage's own; the guards
// only read and write the fields declared here, and find the objects by the
// class names the registry knows them by (JQUClassType), so that a guard
// never depends on a stage class being linked in: where a class is missing,
// no object of it exists and the guard steps that need one do nothing.
#pragma once
#include <cstdint>

#include "VK/vkact.h"
#include "VK/vkbrick.h"
#include "VK/vkmath.h"
#include "VK/vkmorani.h"
#include "VK/vkprop.h"

// The stage controller of the detention stage.
class JQStageDetentAct : public VKAct {
 public:
  int32_t m_oldalert = 0;
  int32_t m_movie = 0;  // 1 while a catch scene runs; the guards end it
  int32_t m_state = 0;
  int32_t m_okvolt = 0;
  VKPropID m_kiusz;     // an act a guard activates after the leader's speech
};
class JQStageDetentActProps : public VKActProps {
 public:
  VKPropIDList m_dobolok;  // drummers: bricks whose first child carries a drummer act
  VKPropID m_swi;
  VKPropIDList m_ajtok;    // the signal doors, in the order they are asked
  VKPropID m_bhalid, m_alertsnd, m_kiusz, m_belsoterkep, m_kulsoterkep;
};

// A signal door: a doorway between areas.
class JQJelzoAjto : public VKBrick {
 public:
  // 1 inside the reach on the m_dir side (or on the door plane; the door's
  // tasks are then marked done), -1 inside the reach on the other side, 0
  // outside the reach.
  int GetDir(VKVect &pos);
};
class JQJelzoAjtoProps : public VKBrickProps {
 public:
  VKPropReal m_range;    // compared with the squared distance
  VKPropVect m_dir;
  VKPropInt m_flag;      // the area bits the door sets or clears
  VKPropIntArray m_tasknum;
};

// A drummer (the first act of a drummer brick's first child).
class JQDoboloAct : public VKCompMorph {
 public:
  int32_t m_count = 0;  // frames drummed so far
  int32_t m_state = 0;  // 1 while drumming
  int32_t m_hsfx = 0;
  VKPropID m_sonarfireact;
};
class JQDoboloActProps : public VKCompMorphProps {
 public:
  VKPropResource m_Sfx;
  VKPropInt m_time;     // frames of drumming after a sonar hit
  VKPropID m_sonarfireact;
  VKPropInt m_fireframe;
};

// The gate switch a door guard works.
class JQSwitchKAct : public VKAct {
 public:
  int16_t m_state = 0;  // 1 open (on)
  int16_t m_count = 0;
};
class JQSwitchKActProps : public VKActProps {
 public:
  VKPropID m_kapu, m_rotpart;
  VKPropVect m_posvec;  // the guards' operating point, relative to the switch brick
};

// The ball game's stage act.
class JQStageFociAct : public VKAct {
 public:
  int16_t m_zuvoscore = 0, m_enemyscore = 0, m_state = 0, m_wait = 0, m_count = 0;
  VKMatrix m_zuvoini;
  VKVect m_labdaini;
  int32_t m_time = 0;
};

// The class type word of the act or brick class registered under `name`; 0
// when no such class is registered (IsDerivedFrom(0) then answers for no
// object of the game).
int32_t JQUClassType(const char *name);
// An act (a brick) when its class derives from the named class; else null.
VKAct *JQUActNamed(VKAct *act, const char *name);
VKBrick *JQUBrickNamed(VKBrick *brick, const char *name);
template <class T>
T *JQUAct(VKAct *act, const char *name) {
  return static_cast<T *>(JQUActNamed(act, name));
}

// The stage act at the head of the game-state brick's act list when it is
// a detention stage controller (a ball-game act); null otherwise.
JQStageDetentAct *JQUStageDetent();
JQStageFociAct *JQUStageFoci();
