// The detention stage's controller and its signal doors.
//
// JQStageDetentAct is the first act of the game-state brick (gamestatep);
// the guard crew and the area test reach it there (JQDetentStage). At
// activation it restores the level-progress word from the "GameState"
// block (flag 2, its first four bytes), gives the player the special sonar
// when the word or the player's friends word says so, and wakes the
// "m_bhalid" brick under bit 0x40000. Every executed frame it holds the
// alert at 600 under the permanent-alarm bit 0x80 (and disarms its catch
// primitives once), hands control back once the guards end a catch scene
// ("m_movie" cleared), works out the player's area mask through the
// signal doors, shows the inner or the outer map, and keeps the alarm
// sound and the alarm switch in step with the alert counter: the alert
// falls by one a frame, the sound loops from its first frame and stops at
// 0, the switch is off during an alarm and on otherwise (both can happen
// in one frame when the alert was 1).
//
// The catch: the owner's first two primitives attack the player. A touch
// through group 0x10 counts only in area 1 and shows the owner's first
// child (a camera draw point); a touch through other groups shows that
// child's next sibling. The primitive loses bits 0x211, control and air
// consumption are taken from the player ('STOP', 'CTL0', 'AIN0', 17) and
// the scene runs until the guards clear "m_movie".
//
// JQJelzoAjto is a brick that marks a doorway. GetDir tells on which side
// of it a position lies, within "m_range" of its local position (a squared
// distance): 1 on the "m_dir" side or on the plane (then its "m_tasknum"
// tasks are marked done, every time), -1 on the other side, 0 out of
// reach. GetArea folds the answers of the controller's "m_ajtok" doors into
// an area mask: 1 sets the door's "m_flag" bits, -1 clears them.
//
// Trace ("game:" lines):
//   JQStageDetentAct ID: flags F restored in frame N
//   JQStageDetentAct ID: area A in frame N          (the player's mask changed)
//   JQStageDetentAct ID: alarm on|off in frame N    (the sound starts / stops)
//   JQStageDetentAct ID: switch on|off in frame N   (the alarm switch toggled)
//   JQStageDetentAct ID: catch G in frame N         (G the common group)
//   JQStageDetentAct ID: control back in frame N
//   JQStageDetentAct ID: catch primitives disarmed in frame N
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkbricks.h"
#include "VK/vkfields.h"
#include "VK/vkmath.h"

class VKPrim;

#define JQ_STAGEDETENT_FIELDS_A(X) \
  X(VKPropIDList, m_dobolok)       \
  X(VKPropID, m_swi, 0)            \
  X(VKPropIDList, m_ajtok)         \
  X(VKPropID, m_bhalid, 0)         \
  X(VKPropID, m_alertsnd, 0)
#define JQ_STAGEDETENT_FIELDS_KIUSZ(X) X(VKPropID, m_kiusz, 0)
#define JQ_STAGEDETENT_FIELDS_B(X) \
  X(VKPropID, m_belsoterkep, 0)    \
  X(VKPropID, m_kulsoterkep, 0)

class JQStageDetentActProps;

class JQStageDetentAct : public VKAct {
 public:
  int32_t m_oldalert = 0;  // the alert counter as the last Execute left it
  int32_t m_movie = 0;     // 1 while a catch scene runs; the guards clear it
  int32_t m_state = 0;     // 1 while a catch holds the player's control
  int32_t m_okvolt = 0;    // 1 once the catch primitives were disarmed
  JQ_STAGEDETENT_FIELDS_KIUSZ(VK_FIELD_DECLARE)

  JQStageDetentAct();
  VKActFactory *GetActFactory() override;
  static VKActFactory *Factory();
  void OnActivate() override;
  void OnDeactivate() override {}
  void Execute() override;
  void OnAutoCollision(VKColiInfo *info, int role) override;

  const JQStageDetentActProps &Props() const;

 private:
  void SetDrawing(int which, int32_t value);
};

class JQStageDetentActProps : public VKActProps {
 public:
  JQ_STAGEDETENT_FIELDS_A(VK_FIELD_DECLARE)
  JQ_STAGEDETENT_FIELDS_KIUSZ(VK_FIELD_DECLARE)
  JQ_STAGEDETENT_FIELDS_B(VK_FIELD_DECLARE)
  JQStageDetentActProps();
};

#define JQ_JELZOAJTO_FIELDS(X)              \
  X(VKPropReal, m_range, 20.0f)             \
  X(VKPropVect, m_dir, VKVect{1, 0, 0, 0})  \
  X(VKPropInt, m_flag, 1)                   \
  X(VKPropIntArray, m_tasknum)

class JQJelzoAjtoProps;

// Its properties live in its template only.
class JQJelzoAjto : public VKStdBrick {
 public:
  VKBrickFactory *GetBrickFactory() override;
  static VKBrickFactory *Factory();
  // 1: within reach on the "m_dir" side or on the door's plane (the door's
  // tasks are marked done); -1: within reach on the other side; 0: out of
  // reach. Reach and sides are the template's, measured from the door's
  // local position.
  int GetDir(const VKVect &pos);
  // The template; null for a brick without one.
  JQJelzoAjtoProps *Props() const;
};

class JQJelzoAjtoProps : public VKBrickProps {
 public:
  JQ_JELZOAJTO_FIELDS(VK_FIELD_DECLARE)
  JQJelzoAjtoProps();
};

// The detention stage's controller: the first act of the game-state brick
// when it is a JQStageDetentAct, else null.
JQStageDetentAct *JQDetentStage();

// The area mask of a position: `mask` changed by the answer of each signal
// door of the controller's "m_ajtok" list in order; unchanged without a
// game state or a controller.
int GetArea(const VKVect &pos, int mask);

// The first or second collision primitive of a brick: its own copies, or
// its template's list when it has none.
VKPrim *JQNthPrim(VKBrick *brick, int n);

extern VKActFactoryOf<JQStageDetentAct, JQStageDetentActProps> JQStageDetentActFactoryInstance;
extern VKBuiltinBrickFactory<JQJelzoAjto, JQJelzoAjtoProps> JQJelzoAjtoFactoryInstance;
