// The temple level's stage acts around the rescued creatures.
//
// JQLiftAct (on a creature brick, TRActor) is a lift the harnessed player
// calls with sonar. From its start (state 5) a 'SONR' brings it out: its
// parent brick moves 0.2 a frame along -x for 100 frames (state 6), then it
// waits closed (0); a second 'SONR' opens its doors ("m_ajtol" turns +2
// degrees a frame about its Y axis, "m_ajtor" -2, for 45 frames: state 1)
// and it waits (2) until the player's distances to the world positions of
// "m_point1" and "m_point2" add up to 10 or less. Then the player's control
// is taken, message 20 sends the pilot "m_pilot" along its second path,
// task 13 is done and the cameras switch ("m_camact" off, "m_camactnew" and
// the act after it on); 240 frames later (8) the doors close (3, 45 frames)
// and the lift travels 50 frames (4), its speed growing by 0.1 a frame,
// sending its world displacement of each frame to the player as 'OFFS' and
// shifting its pilot with it; then its parent moves back 0.4 a frame along
// +x for 50 frames (7) and "m_load" is switched on. Without a game state or
// without the harness ("m_hamon") a 'SONR' does nothing; every other code
// is answered -1. A lift without both inside points never boards.
//
// JQHamAct (on a creature brick) is the harness pick-up: when its attack
// primitives touch a sensor of group 16 (the player) it reports task 12,
// plays "m_sound", switches "m_fade" on, sets the game state's "m_hamon",
// and dresses the player: the harness model "m_zuvoham" takes the place of
// the player's first child (made active, moved under the player as its first
// child, the old model's children moved to its end in order, the old model
// ended and deleted), the player's sonar cone fires from it and the player's
// control act poses and moves it. Its template loses the resident and
// automatic flags and its brick is deleted.
//
// JQIszapAct (on a creature brick) is a mud bed: while the player touches it
// the mud cloud "m_emitter" (its first act) runs at the player's x and z with
// "m_sound" looping; the first touch turns the player's fin material
// (material "Zuvo.gdm"/"ZUVOsum") into "ZuvoTex_Redszarny.TGA", reports tasks
// 4 and 2, starts dialogue actor first + 12 and sets "m_finred". The fins
// get their material back when the act is deactivated. The fin slot is
// kept as the model's handle and slot index, so a model deleted since is
// left alone.
//
// JQStageTempleAct (on any brick) runs the temple scene once the three
// prisoners are at the temple: it takes the player's control and turns the
// camera "m_cam" on, switches on the act after it, plays the temple sound
// (sound 3 of the positional sound list, user id 3) once three singers are
// in place, stops it 150 frames after the door opened, and after 210
// frames of open door gives the control back, switches the camera off and
// the act two places after it on. Deactivated while it holds the control,
// it gives the control back and switches the camera off.
//
// Trace: the state changes (statetrace.h: field "m_state") and the messages
// (gamemsg.h).
#pragma once
#include <cstdint>

#include "VK/actlib.h"
#include "VK/vkfields.h"
#include "VK/vkhandle.h"
#include "VK/vkmath.h"

class TRActor;

#define JQ_LIFT_FIELDS(X)      \
  X(VKPropID, m_ajtol, 0)      \
  X(VKPropID, m_ajtor, 0)      \
  X(VKPropID, m_point1, 0)     \
  X(VKPropID, m_point2, 0)     \
  X(VKPropID, m_camact, 0)     \
  X(VKPropID, m_camactnew, 0)  \
  X(VKPropID, m_soundopen, 0)  \
  X(VKPropID, m_soundmegy, 0)  \
  X(VKPropID, m_soundkijon, 0) \
  X(VKPropID, m_load, 0)       \
  X(VKPropID, m_pilot, 0)      \
  X(VKPropID, m_emitter, 0)

class JQLiftAct : public VKAct {
 public:
  // States (m_state).
  enum : int32_t { OUT = 0, OPENING = 1, WAITING = 2, CLOSING = 3, TRAVEL = 4, START = 5, COMING = 6,
                   SETTLING = 7, BOARDING = 8 };
  static constexpr float kDoorStep = 0.03490658f;  // 2 degrees a frame

  int32_t m_state = START;
  VKHandleRef<VKBrick> m_ajtolp, m_ajtorp;  // the door bricks
  int32_t m_count = 0;
  VKVect m_vec1, m_vec2;  // world positions of the inside points

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}

  void SetState(int32_t s);
  void Play(int32_t id, int loop);
  void Stop(int32_t id);

 private:
  void Doors(float step);
  void MoveParent(float dx);
  bool Inside();
  void Board();
  void Depart();
  void Travel();
};

class JQLiftActProps : public VKActProps {
 public:
  JQ_LIFT_FIELDS(VK_FIELD_DECLARE)
};

// The lift's handler: 'SONR' (0); -1 for every other code.
int32_t JQLiftHnd(VKBrick *brick, int32_t code, float *args);

#define JQ_HAM_FIELDS(X)     \
  X(VKPropID, m_fade, 0)     \
  X(VKPropID, m_zuvo, 0)     \
  X(VKPropID, m_zuvoham, 0)  \
  X(VKPropID, m_sound, 0)

class JQHamAct : public VKAct {
 public:
  int32_t m_change = 0;  // 1 once picked up

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override {}

 private:
  void Dress();
};

class JQHamActProps : public VKActProps {
 public:
  JQ_HAM_FIELDS(VK_FIELD_DECLARE)
};

#define JQ_ISZAP_FIELDS(X)    \
  X(VKPropID, m_target, 0)    \
  X(VKPropID, m_emitter, 0)   \
  X(VKPropID, m_sound, 0)

class JQIszapAct : public VKAct {
 public:
  // The fin slot: the player model's handle and the slot's index (-1 none).
  VKHandle m_bal1p = 0;
  int32_t m_bal1slot = -1;
  int32_t m_tidbal1 = 0;    // the fin material the player starts with
  int32_t m_tidpiros1 = 0;  // the red fin material
  int32_t m_change = 0;     // 1 once the fins are red
  int32_t m_init = 1;       // 1 until the slot has been looked up

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;

 private:
  // The fin slot's material set to the cache index; false without the slot.
  bool SetFin(int32_t id);
};

class JQIszapActProps : public VKActProps {
 public:
  JQ_ISZAP_FIELDS(VK_FIELD_DECLARE)
};

#define JQ_STAGETEMPLE_FIELDS(X) X(VKPropID, m_cam, 0)

class JQStageTempleAct : public VKAct {
 public:
  static constexpr int32_t kVoice = 3;  // the temple sound's user id

  int32_t m_state = 0;
  int32_t m_count = 0;

  VKActFactory *GetActFactory() override;
  void Execute() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnBackup() override {}

 private:
  void SetState(int32_t s);
  void CamMark(int32_t on);
};

class JQStageTempleActProps : public VKActProps {
 public:
  JQ_STAGETEMPLE_FIELDS(VK_FIELD_DECLARE)
};

using JQLiftActFactory = VKActFactoryOf<JQLiftAct, JQLiftActProps>;
using JQHamActFactory = VKActFactoryOf<JQHamAct, JQHamActProps>;
using JQIszapActFactory = VKActFactoryOf<JQIszapAct, JQIszapActProps>;
using JQStageTempleActFactory = VKActFactoryOf<JQStageTempleAct, JQStageTempleActProps>;
extern JQLiftActFactory JQLiftActFactoryInstance;
extern JQHamActFactory JQHamActFactoryInstance;
extern JQIszapActFactory JQIszapActFactoryInstance;
extern JQStageTempleActFactory JQStageTempleActFactoryInstance;
